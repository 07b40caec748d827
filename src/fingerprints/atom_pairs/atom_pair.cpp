/*
 * Turns each kept pair of atoms into a feature id made of their distance and their two reduced
 * codes. An entry point goes through run_pairs, which prepares the inputs, checks the arguments
 * and hands both to one output function of the generator; AtomPairKind supplies the atom codes and
 * the pair loop. In that loop each atom in turn is the first of its pairs: with graph distances a
 * breadth-first search fills one row, otherwise distances come from a conformer's coordinates. Ids
 * go to the bit tally and, when there is a sink, to the records it has allocated.
 */
#include "fingerprints/atom_pairs/atom_pair.hpp"

#include <algorithm>
#include <cmath>

#include "matrices/distance_matrix.hpp"
#include "matrices/matrix_errors.hpp"
#include "model/properties/property_errors.hpp"
#include "scratch/scratch_lease.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"

namespace brevantis::fingerprints::atom_pairs {

namespace {

using PairError = AtomPairGeneratorError;

constexpr uint32_t kApart = 100000000;  // distance of atoms in different fragments

std::unexpected<PairError> pair_fail(FingerprintError e) {
  return std::unexpected<PairError>(PairError::Fingerprint{std::move(e)});
}

struct PairScratch {
  // Graph distances from one atom at a time: bonds to each atom it reaches
  // (the atoms in `queue`), kApart to the others.
  std::vector<uint32_t> row;
  // Atoms in the order the search met them, nearest first; also the list of row entries to reset
  // before the next search.
  std::vector<uint32_t> queue;
  // The second atoms of the current first atom's pairs, ascending.
  std::vector<uint32_t> partners;
  std::vector<uint8_t> from;
  std::vector<uint8_t> ignore;
  std::vector<uint32_t> reduced;  // each atom's invariant reduced to a code
};

// Bonds from `root` to every atom, by breadth-first search. Only one row is
// held at a time, so that memory grows with the atoms, not with their
// square; the atoms the last search reached are all that need clearing.
void graph_distances_from(const model::TopologyBlock& topology, uint32_t root, PairScratch& s) {
  const auto& adjacency = topology.adjacency();
  for (const uint32_t a : s.queue) s.row[a] = kApart;
  uint32_t* row = s.row.data();
  row[root] = 0;
  s.queue.assign(1, root);
  // The queue grows while it is walked and nothing is taken off, hence the index instead of
  // iterators; at the end it holds the root and the atoms reached.
  for (size_t head = 0; head < s.queue.size(); ++head) {
    const uint32_t a = s.queue[head];
    for (const auto& e : adjacency.neighbors(a)) {
      const size_t b = e.neighbor.value;
      // kApart doubles as the mark of an unvisited atom, and as nearer atoms are expanded first,
      // the first distance written is the shortest.
      if (row[b] != kApart) continue;
      row[b] = row[a] + 1;
      s.queue.push_back(static_cast<uint32_t>(b));
    }
  }
}

// The atoms after `first` that may make a kept pair with it, ascending: every
// one, or with graph distances and no pairs across fragments kept, those its
// search reached.
void pair_partners(size_t first, size_t n, bool reached_only, PairScratch& s) {
  s.partners.clear();
  if (!reached_only) {
    for (size_t j = first + 1; j < n; ++j) s.partners.push_back(static_cast<uint32_t>(j));
    return;
  }
  for (const uint32_t j : s.queue) {
    if (j > first) s.partners.push_back(j);
  }
  // The search order follows distance, so for first atom 0 a queue of 0, 5, 2 must become 2, 5 to
  // give pairs in the same order as the branch above.
  std::sort(s.partners.begin(), s.partners.end());
}

uint32_t whole_distance(double d) {
  if (std::isnan(d)) return 0;
  const double floor = std::floor(d);
  if (floor <= 0) return 0;
  if (floor >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(floor);
}

// The conformer whose distances a 3D run reads, pair by pair as they are
// needed, so that memory grows with the atoms, not with their square.
std::expected<const model::Conformer3D*, PairError> conformer_3d(const FingerprintMoleculeContext& ctx,
                                                                 int32_t conformer_id) {
  // A negative id asks for no particular conformer and leaves the choice to
  // conformer_for_distances.
  std::optional<uint64_t> id;
  if (conformer_id >= 0) id = static_cast<uint64_t>(conformer_id);
  auto chosen = matrices::conformer_for_distances(ctx.topology->atom_count(), ctx.coordinates->conformers_3d, id);
  if (!chosen) return std::unexpected<PairError>(PairError::Matrix{std::move(chosen.error())});
  return *chosen;
}

// The whole-number distance of two atoms in that conformer; atoms the
// conformer has no row for stand at distance 0.
uint32_t distance_3d(const model::Conformer3D& conformer, size_t i, size_t j) {
  const auto& points = conformer.coordinates;
  if (i >= points.size() || j >= points.size()) return 0;
  return whole_distance(matrices::point_distance(points[i], points[j]));
}

}  // namespace

// The distances are only checked, not returned, so the caller has to carry them over itself. Equal
// bounds are accepted, and an error in the common settings is reported before one in the
// distances.
std::expected<FingerprintArguments, FingerprintError> check_atom_pair_arguments(const AtomPairParams& params,
                                                                                uint32_t bits_per_feature) {
  FingerprintArguments args;
  args.countBounds = params.count_bounds;
  args.fpSize = params.fp_size;
  args.numBitsPerFeature = bits_per_feature;
  args.countSimulation = params.count_simulation;
  args.includeChirality = params.include_chirality;
  if (auto ok = generator::check_common_arguments(args); !ok) return std::unexpected(std::move(ok.error()));
  if (params.min_distance > params.max_distance) {
    return std::unexpected(FingerprintError::PreconditionViolation{"bad distances provided"});
  }
  return args;
}

// A given generator replaces the arguments' chirality for the codes, while the id layout in
// features still follows args.common.includeChirality.
std::expected<void, PairError> AtomPairKind::atom_invariants(const Arguments& args,
                                                             const FingerprintMoleculeContext& ctx,
                                                             std::vector<uint32_t>& out) {
  const AtomPairAtomInvGenerator codes = args.atomInvariants.value_or(
      AtomPairAtomInvGenerator{args.common.includeChirality, false});
  return atom_pair::atom_pair_codes(codes.includeChirality, codes.topologicalTorsionCorrection, ctx, out);
}

std::expected<void, PairError> AtomPairKind::features(
    const Arguments& args, const FingerprintMoleculeContext& ctx, const PreparedFingerprintMolecule& prepared,
    const FingerprintCallArguments& call, std::span<const uint32_t> atom_invariants, uint64_t fold,
    FingerprintAdditionalOutput* sink, generator::BitTally& bits) {
  const model::TopologyBlock& topology = *prepared.topology;
  const size_t n = topology.atom_count();
  if (auto ok = generator::check_atom_selection(call, n); !ok) return pair_fail(std::move(ok.error()));
  ScratchLease<PairScratch> lease(n);
  PairScratch& s = lease.get();
  const model::Conformer3D* conformer = nullptr;
  if (args.use2D) {
    // graph_distances_from undoes only what its last search wrote, so the first search needs a row
    // full of kApart and an empty queue.
    s.row.assign(n, kApart);
    s.queue.clear();
  } else {
    auto chosen = conformer_3d(ctx, call.conformer_id);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    conformer = *chosen;
  }
  // Atoms in different fragments count as kApart bonds apart, so they pair only if the distance
  // window takes in that number. With the default window of 1 to 30 it does not, and the loop can
  // skip unreached atoms.
  const bool far_pairs_kept = args.minDistance <= kApart && kApart <= args.maxDistance;
  // Without a list every atom is marked; an empty list marks none, and then no pair is kept.
  s.from.assign(n, call.from_atoms ? 0 : 1);
  if (call.from_atoms) {
    for (uint32_t a : *call.from_atoms) s.from[a] = 1;
  }
  s.ignore.assign(n, 0);
  if (call.ignore_atoms) {
    for (uint32_t a : *call.ignore_atoms) s.ignore[a] = 1;
  }

  const bool chiral = args.common.includeChirality;
  // The remainder keeps a reduced code within 9 bits (0 to 510), or 11 with chirality (0 to 2046),
  // and also brings back values the torsion correction wrapped: 4294967295 becomes 31 without
  // chirality. The shift is the 5 distance bits plus the width of one such code.
  const uint32_t modulus = chiral ? 2047 : 511;
  const uint32_t high_shift = chiral ? 16 : 14;
  const uint32_t per_feature = args.common.numBitsPerFeature;
  s.reduced.resize(std::min(n, atom_invariants.size()));
  for (size_t i = 0; i < s.reduced.size(); ++i) s.reduced[i] = atom_invariants[i] % modulus;
  // Folded ids are hashes of 32 bits and every folded width fits 32 bits.
  const uint32_t fold32 = static_cast<uint32_t>(fold);
  for (size_t i = 0; i < n; ++i) {
    // Ignored atoms make no pairs, but the search still walks through them, so they go on counting
    // in the distances between others.
    if (s.ignore[i]) continue;
    if (args.use2D) graph_distances_from(topology, static_cast<uint32_t>(i), s);
    pair_partners(i, n, args.use2D && !far_pairs_kept, s);
    for (const size_t j : s.partners) {
      if (s.ignore[j] || (!s.from[i] && !s.from[j])) continue;
      const uint32_t d = args.use2D ? s.row[j] : distance_3d(*conformer, i, j);
      if (d < args.minDistance || d > args.maxDistance) continue;
      // A short invariant list is an error only once a kept pair touches an atom beyond it.
      if (i >= atom_invariants.size() || j >= atom_invariants.size()) {
        const size_t atom = i >= atom_invariants.size() ? i : j;
        return std::unexpected<PairError>(PairError::AtomInvariantLength{atom_invariants.size(), atom});
      }
      const uint32_t a = s.reduced[i];
      const uint32_t b = s.reduced[j];
      // Ordering the two codes makes the id the same whichever atom comes first.
      const uint32_t lo = std::min(a, b);
      const uint32_t hi = std::max(a, b);
      uint64_t id = 0;
      if (fold != 0) {
        id = hash_combine(hash_combine(lo + 0x9e3779b9u, d), hi);
      } else {
        // Unfolded ids give the distance 5 bits, and 31 itself is refused, so 30 is the longest.
        // Folded ids hash the distance and have no such limit.
        if (d >= atom_pair_layout::kMaxPathLength) {
          return pair_fail(FingerprintError::PreconditionViolation{"dist too long"});
        }
        // Two sp3 carbons with one neighbour each both have code 33; at distance 1 without
        // chirality they give 1 + 33 * 32 + 33 * 16384 = 541729.
        id = d | (uint64_t{lo} << 5) | (uint64_t{hi} << high_shift);
      }
      const auto record = [&](uint64_t bit) {
        bits.push_back(bit);
        if (sink == nullptr) return;
        if (sink->bitInfoMap) (*sink->bitInfoMap)[bit].emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
        // atomToBits and atomCounts are indexed by atom, so they must already have an entry for
        // each atom; the maps keyed by bit grow on their own.
        if (sink->atomToBits) {
          (*sink->atomToBits)[i].push_back(bit);
          (*sink->atomToBits)[j].push_back(bit);
        }
        if (sink->atomCounts) {
          ++(*sink->atomCounts)[i];
          ++(*sink->atomCounts)[j];
        }
        if (sink->atomsPerBit) {
          (*sink->atomsPerBit)[bit].push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
        }
      };
      record(fold != 0 ? uint64_t{static_cast<uint32_t>(id) % fold32} : id);
      // extra_bits starts from the whole id, not the folded one, and each bit it passes to record
      // is tallied the same way, raising atomCounts again for the same pair.
      if (per_feature > 1) generator::extra_bits(id, per_feature, fold, record);
    }
  }
  return {};
}

namespace {

// The result type is read off Output's own return type, so one body can serve entry points with
// different results.
template <auto Output>
auto run_pairs(const FingerprintSource& source, const AtomPairFingerprintParams& params,
               FingerprintAdditionalOutput* out)
    -> std::expected<typename decltype(Output(std::declval<const AtomPairRunArguments&>(),
                                              std::declval<const FingerprintMoleculeContext&>(),
                                              std::declval<const FingerprintCallArguments&>(),
                                              nullptr))::value_type,
                     AtomPairRunError> {
  auto inputs = morgan::facade::prepare_fingerprint_inputs(source);
  if (!inputs) return std::unexpected<AtomPairRunError>(AtomPairRunError::Preparation{std::move(inputs.error())});
  auto common = check_atom_pair_arguments(params.generator, params.generator.bits_per_feature);
  if (!common) {
    return std::unexpected<AtomPairRunError>(
        AtomPairRunError::Generator{PairError::Fingerprint{std::move(common.error())}});
  }
  AtomPairRunArguments args{std::move(*common), params.generator.min_distance, params.generator.max_distance,
                            params.generator.use_2d, params.atom_invariants_generator};
  // The context holds pointers taken from source and inputs, so inputs has to stay in scope until
  // Output has returned.
  const FingerprintMoleculeContext ctx{source.topology,   source.coordinates,
                                       source.properties, inputs->valences,
                                       inputs->rings(),   params.use_legacy_stereo_perception};
  const FingerprintCallArguments& call = params;
  auto result = Output(args, ctx, call, out);
  if (!result) return std::unexpected<AtomPairRunError>(AtomPairRunError::Generator{std::move(result.error())});
  return std::move(*result);
}

}  // namespace

std::expected<Fingerprint, AtomPairRunError> fingerprint_atom_pair(const FingerprintSource& source,
                                                                   const AtomPairFingerprintParams& params,
                                                                   FingerprintAdditionalOutput* out) {
  return run_pairs<&AtomPairGenerator::getFingerprint>(source, params, out);
}
std::expected<SparseCountFingerprint32, AtomPairRunError> fingerprint_atom_pair_count(
    const FingerprintSource& source, const AtomPairFingerprintParams& params, FingerprintAdditionalOutput* out) {
  return run_pairs<&AtomPairGenerator::getCountFingerprint>(source, params, out);
}
std::expected<SparseBitFingerprint, AtomPairRunError> fingerprint_atom_pair_sparse(
    const FingerprintSource& source, const AtomPairFingerprintParams& params, FingerprintAdditionalOutput* out) {
  return run_pairs<&AtomPairGenerator::getSparseFingerprint>(source, params, out);
}
std::expected<SparseCountFingerprint, AtomPairRunError> fingerprint_atom_pair_sparse_count(
    const FingerprintSource& source, const AtomPairFingerprintParams& params, FingerprintAdditionalOutput* out) {
  return run_pairs<&AtomPairGenerator::getSparseCountFingerprint>(source, params, out);
}

// Only the distance settings show in the text; parameters that differ just in chirality, count
// simulation or size read the same.
std::string info_string(const AtomPairParams& params) {
  return "AtomPairArguments use2D=" + std::string(params.use_2d ? "1" : "0") +
         " minDistance=" + std::to_string(params.min_distance) + " maxDistance=" + std::to_string(params.max_distance);
}

}  // namespace brevantis::fingerprints::atom_pairs
