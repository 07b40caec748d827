/*
 * Turns atom paths of a set length into feature codes and the codes into bits. Each atom on a path
 * contributes a small code, and the list is read in the direction that makes the first differing
 * pair ascend, so a path and its reverse give the same feature. `features` filters and encodes the
 * enumerated paths into scratch buffers, then records their bits in a second pass. With a fold
 * size the codes are hashed and reduced to it; without one they are packed exactly, which limits
 * the path length. The public functions at the end build the arguments and differ only in the
 * output form they ask for.
 */
#include "fingerprints/torsions/torsion.hpp"

#include <algorithm>

#include "model/properties/property_errors.hpp"
#include "paths/enumeration.hpp"
#include "paths/path_errors.hpp"
#include "scratch/scratch_lease.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"

namespace brevantis::fingerprints::torsions {

namespace {

using Error = TopologicalTorsionGeneratorError;

std::unexpected<Error> invalid_torsion(std::string reason) {
  return std::unexpected<Error>(Error::Fingerprint{FingerprintError::InvalidArguments{std::move(reason)}});
}

// Whether the codes read backwards: decided by the first pair of positions,
// counted from both ends, whose codes differ.
bool reversed(std::span<const uint32_t> codes) {
  const size_t n = codes.size();
  // Stops before the middle, so the centre of an odd list is not compared with itself. The form of
  // the test also ends at once for an empty list, where n - 1 would wrap. For {5, 7, 3, 5} the
  // ends tie and 7 > 3 gives true; {5, 3, 7, 5} gives false, as does a list that reads the same
  // both ways.
  for (size_t j = 0; j + 1 < n - j; ++j) {
    if (codes[j] != codes[n - 1 - j]) return codes[j] > codes[n - 1 - j];
  }
  return false;
}

// Working buffers leased for one `features` call. They may hold values from earlier use, so each
// is cleared or assigned before it is read.
struct TorsionScratch {
  std::vector<uint8_t> from;
  std::vector<uint8_t> ignore;
  std::vector<uint8_t> seen;
  std::vector<uint32_t> codes;
  // The reading of a ring path (`ring_start`).
  std::vector<uint32_t> ring_inner;
  // The reading under trial; `best_codes` holds the lowest one so far, and is empty until there is
  // one.
  std::vector<uint32_t> ring_codes;
  std::vector<uint32_t> best_codes;
  // Ring atoms in the order of the chosen reading, with the start repeated at the end.
  std::vector<size_t> ring_path;
  // Kept paths, flat, with where each ends and its code.
  std::vector<uint32_t> atoms;
  // Offsets one past each path's last atom in `atoms`: path f starts at ends[f - 1], or at 0 for
  // the first.
  std::vector<size_t> ends;
  std::vector<uint64_t> feature_codes;
};

// The codes in the direction the code builders read them.
void orient(std::vector<uint32_t>& codes) {
  if (reversed(codes)) std::reverse(codes.begin(), codes.end());
}

// The codes of a ring path read from the ring atom at `start`: that atom at
// both ends (end code), the others inner, in the ring's direction.
void codes_from(std::span<const uint32_t> inner, size_t start, std::vector<uint32_t>& out) {
  // `inner` must not be empty and must not be the same buffer as `out`, which is cleared first.
  // With inner {4, 2, 3} and start 1 the result is {3, 3, 4, 3}: 2 + 1 at both ends, and 3 and 4
  // between them.
  const size_t m = inner.size();
  out.clear();
  out.push_back(inner[start] + 1);
  for (size_t i = 1; i < m; ++i) out.push_back(inner[(start + i) % m]);
  out.push_back(inner[start] + 1);
}

// A path that closes a ring onto its first atom is the whole ring, and the
// enumerator may enter the ring at any of its atoms, as the atom order has
// it; the atom that stands at both ends changes the codes. The feature reads
// the ring from an atom chosen by the ring alone: one with the most
// neighbours (where the ring is attached to the rest of the molecule, which
// is where a written molecule mostly enters it), and among those the one
// whose codes, in reading direction, come first. `s.ring_inner` holds the
// ring atoms' inner codes in path order (`ring`, without the closing repeat).
// With a from-atoms mask only its atoms may stand at the ends; among equal
// readings the first such one is taken. Gives the chosen start position, or
// nothing when no allowed atom gives the chosen reading.
std::optional<size_t> ring_start(std::span<const size_t> ring, const model::Adjacency& adjacency,
                                 std::span<const uint8_t> from, TorsionScratch& s) {
  const std::span<const uint32_t> inner(s.ring_inner);
  const size_t m = inner.size();
  size_t most = 0;
  // The closing repeat is not in `ring`, and neighbours are counted in the whole molecule, so an
  // atom with a substituent outranks a plain ring atom.
  for (size_t a : ring) most = std::max(most, adjacency.neighbors(a).size());
  s.best_codes.clear();
  std::optional<size_t> chosen;
  for (size_t k = 0; k < m; ++k) {
    if (adjacency.neighbors(ring[k]).size() != most) continue;
    codes_from(inner, k, s.ring_codes);
    // Candidates are compared in reading direction, so the direction in which the ring was walked
    // does not affect the choice. For inner codes {4, 2, 3} with equal neighbour counts the
    // readings are {5, 2, 3, 5}, {3, 3, 4, 3} and {4, 2, 4, 4}, and the second wins.
    orient(s.ring_codes);
    if (!s.best_codes.empty() && s.ring_codes > s.best_codes) continue;
    const bool tie = !s.best_codes.empty() && s.ring_codes == s.best_codes;
    if (!tie) {
      s.best_codes = s.ring_codes;
      // A lower reading discards the earlier start even when its own atom is not allowed by the
      // mask. The mask therefore decides whether the ring counts, not which codes it gets.
      chosen.reset();
    }
    if (!chosen && (from.empty() || from[ring[k]] != 0)) chosen = k;
  }
  return chosen;
}

}  // namespace

namespace packed_codes {

std::expected<uint64_t, FingerprintError> pack_torsion_code(std::span<const uint32_t> codes, bool include_chirality) {
  if (codes.empty()) {
    return std::unexpected(
        FingerprintError::InvalidArguments{"empty topological torsion code path is undefined in pinned source"});
  }
  // Width of one code's field in bits.
  const uint32_t w = include_chirality ? 11 : 9;
  // Keeps the last shift, w * (size - 1), below 64: at most 8 codes of 9 bits (shift 63) or 6
  // codes of 11 bits (shift 55).
  if (codes.size() > 63 / w + 1) {
    return std::unexpected(
        FingerprintError::InvalidArguments{"topological torsion code executes a shift outside source uint64 width"});
  }
  const bool back = reversed(codes);
  const size_t n = codes.size();
  uint64_t code = 0;
  // The first code in reading direction takes the lowest bits. With 9-bit fields {2, 5} becomes 2
  // + 5 * 512 = 2562. Nothing is masked, so a code wider than its field would run into the next
  // one.
  for (size_t i = 0; i < n; ++i) code |= uint64_t{back ? codes[n - 1 - i] : codes[i]} << (w * i);
  return code;
}

// Used when the result is folded: it has no length limit, unlike packing, but distinct paths can
// share a value. An empty list gives 0.
uint32_t canonical_torsion_code(std::span<const uint32_t> codes) {
  const bool back = reversed(codes);
  const size_t n = codes.size();
  uint32_t h = 0;
  for (size_t i = 0; i < n; ++i) h = hash_combine(h, back ? codes[n - 1 - i] : codes[i]);
  return h;
}

}  // namespace packed_codes

namespace topological_torsion {

// Bits needed to hold every packed code: 4 atoms take 36, or 44 with chirality. The result is
// below 64, so callers may shift a 64-bit one by it; that allows up to 7 atoms without chirality
// and 5 with it.
std::expected<uint32_t, FingerprintError> code_space_bits(const TopologicalTorsionArguments& args) {
  const uint64_t k = uint64_t{args.torsionAtomCount} * (args.common.includeChirality ? 11 : 9);
  if (k > UINT32_MAX) {
    return std::unexpected(FingerprintError::InvalidArguments{"topological torsion result-size width overflow"});
  }
  if (k >= 64) {
    return std::unexpected(
        FingerprintError::InvalidArguments{"topological torsion result-size shift must be less than 64 bits"});
  }
  return static_cast<uint32_t>(k);
}

// Packs the first `size` atoms of `path` into one code; further entries are ignored. Given
// `atom_codes` are used as the base values, and an empty span means that the codes are computed
// from the molecule.
std::expected<uint64_t, TopologicalTorsionPathScoreError> path_score(const FingerprintMoleculeContext& ctx,
                                                                     std::span<const uint64_t> path, uint64_t size,
                                                                     std::span<const uint32_t> atom_codes) {
  using ScoreError = TopologicalTorsionPathScoreError;
  if (size == 0) return std::unexpected<ScoreError>(ScoreError::ZeroSize{});
  if (path.size() < size) return std::unexpected<ScoreError>(ScoreError::ShortPath{path.size(), size});
  const size_t n = ctx.topology->atom_count();
  if (!atom_codes.empty() && atom_codes.size() < n) {
    return std::unexpected<ScoreError>(ScoreError::ShortAtomCodes{atom_codes.size(), n});
  }
  PreparedFingerprintMolecule molecule{std::nullopt, std::nullopt, ctx.topology, ctx.properties};
  std::vector<uint32_t> codes;
  for (uint64_t i = 0; i < size; ++i) {
    const uint64_t atom = path[i];
    // An end atom has one neighbour on the path and an inner atom two, so ends come out one higher
    // than inner atoms. `features` adds one at the ends to the same effect.
    const uint32_t subtract = i == 0 || i + 1 == size ? 1 : 2;
    if (atom >= n) return std::unexpected<ScoreError>(ScoreError::AtomIndexOutOfRange{atom, n});
    if (!atom_codes.empty()) {
      const uint32_t code = atom_codes[atom];
      // Checked before the unsigned subtraction, which would wrap to a huge code.
      if (code < subtract) return std::unexpected<ScoreError>(ScoreError::AtomCodeUnderflow{atom, code, subtract});
      codes.push_back(code - subtract);
      continue;
    }
    auto code = atom_code::atom_code(molecule, atom, atom_pair::cached_explicit_valence(ctx.valences, atom),
                                     {subtract, false, true});
    if (!code) return std::unexpected<ScoreError>(ScoreError::AtomCode{std::move(code.error())});
    codes.push_back(*code);
  }
  // Packed without chirality, so fields are 9 bits wide and a `size` above 8 ends in a PackedCode
  // error.
  auto packed = packed_codes::pack_torsion_code(codes, false);
  if (!packed) return std::unexpected<ScoreError>(ScoreError::PackedCode{std::move(packed.error())});
  return *packed;
}

}  // namespace topological_torsion

uint64_t TorsionKind::result_size(const Arguments& args) {
  auto k = topological_torsion::code_space_bits(args);
  // The return type has no room for an error, so a code space that is too wide shows as the
  // largest value. `features` and `sparse_output` report the error itself.
  if (!k) return UINT64_MAX;
  const uint64_t size = uint64_t{1} << *k;
  // For 4 atoms without chirality this is 2^36 = 68719476736, or one less in a legacy mode.
  return args.legacyMode != 0 ? size - 1 : size;
}

std::expected<void, Error> TorsionKind::atom_invariants(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                        std::vector<uint32_t>& out) {
  if (!args.atomInvariants) {
    // Without an invariants generator the list is left empty, and `features` then fails at the
    // first path atom it tries to encode.
    out.clear();
    return {};
  }
  auto ok = atom_pair::atom_pair_codes(args.atomInvariants->includeChirality,
                                       args.atomInvariants->topologicalTorsionCorrection, ctx, out);
  if (!ok) return std::unexpected<Error>(Error::AtomInvariants{std::move(ok.error())});
  return {};
}

std::expected<void, Error> TorsionKind::features(const Arguments& args, const FingerprintMoleculeContext&,
                                                 const PreparedFingerprintMolecule& prepared,
                                                 const FingerprintCallArguments& call,
                                                 std::span<const uint32_t> atom_invariants, uint64_t fold,
                                                 FingerprintAdditionalOutput* sink,
                                                 generator::BitTally& bits) {
  const model::TopologyBlock& topology = *prepared.topology;
  const size_t n = topology.atom_count();
  // Has to run before the masks are filled, as they are indexed by the given atoms with no bounds
  // test of their own.
  if (auto ok = generator::check_atom_selection(call, n); !ok) return std::unexpected<Error>(Error::Fingerprint{std::move(ok.error())});
  ScratchLease<TorsionScratch> lease(n);
  TorsionScratch& s = lease.get();
  const auto mask = [n](const std::optional<std::vector<uint32_t>>& list, std::vector<uint8_t>& out) {
    // Without a list the mask has no entries, which `ring_start` takes as every atom being
    // allowed. A list that is given but empty makes a mask of zeros, which allows none.
    out.assign(list ? n : 0, 0);
    if (list) {
      for (uint32_t a : *list) out[a] = 1;
    }
  };
  mask(call.from_atoms, s.from);
  mask(call.ignore_atoms, s.ignore);
  // All zero between paths; each path clears its own marks again.
  s.seen.assign(n, 0);
  s.atoms.clear();
  s.ends.clear();
  s.feature_codes.clear();

  paths::PathEnumerationOptions options;
  options.atom_paths = true;
  options.only_shortest_paths = args.onlyShortestPaths;
  auto found = paths::find_all_paths_of_length(topology, args.torsionAtomCount, options);
  if (!found) return std::unexpected<Error>(Error::Path{std::move(found.error())});

  for (const paths::GraphPath& path : *found) {
    const auto& atoms = path.indices;
    // The enumerated path repeats its first atom to close a ring, so a ring of m atoms has m + 1
    // entries.
    const bool ring = atoms.size() > 2 && atoms.front() == atoms.back();
    if (call.from_atoms) {
      if (atoms.empty()) return invalid_torsion("enumerated topological torsion path is empty");
      // A ring path may come to stand at any of its atoms (`ring_start`).
      const size_t candidates = ring ? atoms.size() - 1 : 0;
      // An open path qualifies only through its two ends. The loop adds the inner atoms for a ring
      // alone, since `candidates` is 0 otherwise.
      bool reaches = s.from[atoms.front()] || s.from[atoms.back()];
      for (size_t i = 1; i < candidates && !reaches; ++i) reaches = s.from[atoms[i]];
      if (!reaches) continue;
    }
    if (call.ignore_atoms) {
      bool dropped = false;
      // One ignored atom anywhere on the path, not just at an end, drops it.
      for (size_t a : atoms) dropped = dropped || s.ignore[a];
      if (dropped) continue;
    }
    s.codes.clear();
    bool kept = true;
    for (size_t i = 0; i < atoms.size(); ++i) {
      const size_t a = atoms[i];
      // A path may close a ring onto its first atom, not onto an inner one.
      if (i > 0 && a != atoms[0] && s.seen[a]) {
        kept = false;
        break;
      }
      s.seen[a] = 1;
      if (a >= atom_invariants.size()) {
        for (size_t b : atoms) s.seen[b] = 0;
        return invalid_torsion("bad atom invariants size");
      }
      // The remainder is at most 510, so even an end code, one higher, fits a 9-bit field as 511.
      // An invariant of 1000 becomes 489, or 490 at an end. Legacy mode 1 takes the invariant
      // unreduced.
      const uint32_t r = args.legacyMode == 1 ? atom_invariants[a] : atom_invariants[a] % 511;
      s.codes.push_back(i == 0 || i + 1 == atoms.size() ? r + 1 : r);
    }
    // Undoes only this path's marks, also after an early break, so the next path starts from zeros
    // without the whole array being refilled.
    for (size_t b : atoms) s.seen[b] = 0;
    if (!kept) continue;
    std::span<const size_t> read_path(atoms);
    if (ring) {
      const size_t m = atoms.size() - 1;
      // The end atom's code is its inner one plus one.
      s.ring_inner.assign(s.codes.begin(), s.codes.end() - 1);
      // Together with the dropped last entry this restores the plain inner codes: {5, 2, 3, 5}
      // becomes {4, 2, 3}. They can then be read from any start.
      s.ring_inner[0] -= 1;
      const std::optional<size_t> start =
          ring_start(std::span<const size_t>(atoms).first(m), topology.adjacency(), s.from, s);
      // No allowed atom gives the ring's chosen reading, so the ring sets no bits.
      if (!start) continue;
      codes_from(s.ring_inner, *start, s.codes);
      s.ring_path.clear();
      // Runs to m inclusive, so the start atom is pushed a second time at the end. The path
      // reported to the sink thus begins at the same atom as the codes.
      for (size_t i = 0; i <= m; ++i) s.ring_path.push_back(atoms[(*start + i) % m]);
      read_path = s.ring_path;
    }
    uint64_t code = 0;
    // A fold size asks for the hash, which works at any length; zero asks for the exact packed
    // code, which can fail.
    if (fold != 0) {
      code = packed_codes::canonical_torsion_code(s.codes);
    } else {
      auto packed = packed_codes::pack_torsion_code(s.codes, args.common.includeChirality);
      if (!packed) return std::unexpected<Error>(Error::Fingerprint{std::move(packed.error())});
      code = *packed;
    }
    for (size_t a : read_path) s.atoms.push_back(static_cast<uint32_t>(a));
    // `atoms`, `ends` and `feature_codes` grow together, one end and one code per kept path; the
    // second pass relies on that.
    s.ends.push_back(s.atoms.size());
    s.feature_codes.push_back(code);
  }
  // Applies even when no path was kept, and is stricter than the packing: eight 9-bit codes pass
  // there with a shift of 63 but need 72 bits here.
  if (fold == 0) {
    if (auto k = topological_torsion::code_space_bits(args); !k) {
      return std::unexpected<Error>(Error::Fingerprint{std::move(k.error())});
    }
  }

  const uint32_t per_feature = args.common.numBitsPerFeature;
  // Every error return lies above, so a failed call has recorded nothing in `bits` or the sink.
  for (size_t f = 0; f < s.feature_codes.size(); ++f) {
    const size_t begin = f == 0 ? 0 : s.ends[f - 1];
    const std::span<const uint32_t> path(s.atoms.data() + begin, s.ends[f] - begin);
    // Shared by the first bit and the extra ones, so each of them is listed for the whole path.
    const auto record = [&](uint64_t bit) {
      bits.push_back(bit);
      if (sink == nullptr) return;
      for (uint32_t a : path) {
        if (sink->atomToBits) (*sink->atomToBits)[a].push_back(bit);
        // Counts recorded bits, not paths: a second bit for the same path adds again. A ring's
        // start atom stands at both ends and is therefore counted twice per bit, and listed twice
        // in `atomToBits`.
        if (sink->atomCounts) ++(*sink->atomCounts)[a];
      }
      if (sink->bitPaths) (*sink->bitPaths)[bit].emplace_back(path.begin(), path.end());
      if (sink->atomsPerBit) (*sink->atomsPerBit)[bit].emplace_back(path.begin(), path.end());
    };
    const uint64_t code = s.feature_codes[f];
    // With a fold of 2048, code 5000 sets bit 904; without folding the code is the bit index.
    record(fold != 0 ? code % fold : code);
    if (per_feature > 1) generator::extra_bits(code, per_feature, fold, record);
  }
  return {};
}

// Fields not copied here keep their defaults; `run` adds the invariants generator afterwards.
TopologicalTorsionArguments torsion_arguments(const TopologicalTorsionParams& params) {
  TopologicalTorsionArguments args;
  args.common.countBounds = params.count_bounds;
  args.common.fpSize = params.fp_size;
  args.common.numBitsPerFeature = params.bits_per_feature;
  args.common.countSimulation = params.count_simulation;
  args.common.includeChirality = params.include_chirality;
  args.torsionAtomCount = params.torsion_atom_count;
  args.onlyShortestPaths = params.only_shortest_paths;
  return args;
}

namespace topological_torsion {

// This and its three siblings share one parameter list, so that `run` can take any of them as its
// template argument.
std::expected<Fingerprint, Error> bit_output(const TorsionRunArguments& args, const FingerprintMoleculeContext& ctx,
                                             const FingerprintCallArguments& call, FingerprintAdditionalOutput* out) {
  return TopologicalTorsionGenerator::getFingerprint(args, ctx, call, out);
}

std::expected<SparseCountFingerprint32, Error> count_output(const TorsionRunArguments& args,
                                                            const FingerprintMoleculeContext& ctx,
                                                            const FingerprintCallArguments& call,
                                                            FingerprintAdditionalOutput* out) {
  return TopologicalTorsionGenerator::getCountFingerprint(args, ctx, call, out);
}

std::expected<SparseBitFingerprint, Error> sparse_output(const TorsionRunArguments& args,
                                                         const FingerprintMoleculeContext& ctx,
                                                         const FingerprintCallArguments& call,
                                                         FingerprintAdditionalOutput* out) {
  // Refuses a code space that is too wide before any work is done, with the reason that
  // `result_size` cannot pass on.
  if (auto k = code_space_bits(args); !k) return std::unexpected<Error>(Error::Fingerprint{std::move(k.error())});
  return TopologicalTorsionGenerator::getSparseFingerprint(args, ctx, call, out);
}

std::expected<SparseCountFingerprint, Error> sparse_count_output(const TorsionRunArguments& args,
                                                                 const FingerprintMoleculeContext& ctx,
                                                                 const FingerprintCallArguments& call,
                                                                 FingerprintAdditionalOutput* out) {
  return TopologicalTorsionGenerator::getSparseCountFingerprint(args, ctx, call, out);
}

}  // namespace topological_torsion

namespace {

// Builds the arguments and hands them to the shared runner with the chosen output function. A
// failed argument check is passed along inside `args` rather than returned here, so both outcomes
// leave through the same call.
template <auto Output>
auto run(const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
         FingerprintAdditionalOutput* out) {
  std::expected<TorsionRunArguments, Error> args{std::in_place};
  // Assigns only the base part; the invariants generator belongs to the derived arguments and is
  // set below.
  static_cast<TopologicalTorsionArguments&>(*args) = torsion_arguments(params.generator);
  if (auto ok = generator::check_common_arguments(args->common); !ok) {
    args = std::unexpected<Error>(Error::Fingerprint{std::move(ok.error())});
  } else {
    // The caller's generator wins as it is, even if its chirality setting differs from the
    // fingerprint's; only the default follows `includeChirality`.
    args->atomInvariants =
        params.atom_invariants_generator.value_or(AtomPairAtomInvGenerator{args->common.includeChirality, true});
  }
  return topological_torsion::run_output<Output>(args, source, params.use_legacy_stereo_perception, params, out);
}

}  // namespace

std::expected<Fingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out) {
  // The four entry points vary only in this function, which also fixes the fingerprint type they
  // return.
  return run<&topological_torsion::bit_output>(source, params, out);
}
std::expected<SparseCountFingerprint32, TopologicalTorsionRunError> fingerprint_topological_torsion_count(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out) {
  return run<&topological_torsion::count_output>(source, params, out);
}
std::expected<SparseBitFingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion_sparse(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out) {
  return run<&topological_torsion::sparse_output>(source, params, out);
}
std::expected<SparseCountFingerprint, TopologicalTorsionRunError> fingerprint_topological_torsion_sparse_count(
    const FingerprintSource& source, const TopologicalTorsionFingerprintParams& params,
    FingerprintAdditionalOutput* out) {
  return run<&topological_torsion::sparse_count_output>(source, params, out);
}

// The flag is written as a digit: 4 and false give "TopologicalTorsionArguments torsionAtomCount=4
// onlyShortestPaths=0".
std::string torsion_arguments_text(uint32_t torsion_atom_count, bool only_shortest_paths) {
  return "TopologicalTorsionArguments torsionAtomCount=" + std::to_string(torsion_atom_count) +
         " onlyShortestPaths=" + (only_shortest_paths ? "1" : "0");
}

}  // namespace brevantis::fingerprints::torsions
