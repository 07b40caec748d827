#include "fingerprints/morgan/morgan.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/features.hpp"
#include "fingerprints/invariants.hpp"
#include "matrices/matrix_errors.hpp"
#include "model/property_errors.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::fingerprints::morgan {

MorganGeneratorError MorganKind::wrap(FingerprintError e) { return MorganGeneratorError::Fingerprint{std::move(e)}; }
MorganGeneratorError MorganKind::wrap(stereo::legacy_stereo::StereoError e) {
  return MorganGeneratorError::LegacyStereo{std::move(e)};
}
MorganGeneratorError MorganKind::wrap(model::PropertyError e) {
  return MorganGeneratorError::MoleculeProperty{std::move(e)};
}

std::expected<void, MorganGeneratorError> MorganKind::atom_invariants(const MorganArguments& args,
                                                                      const FingerprintMoleculeContext& ctx,
                                                                      std::vector<uint32_t>& out) {
  switch (args.atomInvariants.kind) {
    case AtomInvariantsKind::None:
      out.clear();
      return {};
    case AtomInvariantsKind::Connectivity:
      return invariants::connectivity_invariants(args.atomInvariants.includeRingMembership, *ctx.topology,
                                                 ctx.valences, ctx.rings, out);
    case AtomInvariantsKind::Features:
      if (args.atomInvariants.featurePatterns) {
        return invariants::feature_invariants_with_patterns(*args.atomInvariants.featurePatterns, *ctx.topology,
                                                            ctx.rings, ctx.valences, out);
      }
      return invariants::feature_invariants(*ctx.topology, ctx.rings, ctx.valences, out);
    case AtomInvariantsKind::AtomPair:
      break;
  }
  if (ctx.rings == nullptr) {
    return std::unexpected<MorganGeneratorError>(
        MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{"RingInfo not initialized"}});
  }
  auto codes = atom_pair::atom_pair_codes(args.atomInvariants.includeChirality,
                                          args.atomInvariants.topologicalTorsionCorrection, ctx, out);
  if (!codes) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::AtomPair{std::move(codes.error())});
  return {};
}

bool MorganKind::bond_invariants(const MorganArguments& args, const FingerprintMoleculeContext& ctx,
                                 std::vector<uint32_t>& out) {
  if (!args.hasBondInvariants) return false;
  invariants::morgan_bond_invariants(args.useBondTypes, args.bondChirality, *ctx.topology, out);
  return true;
}

namespace {

std::unexpected<MorganGeneratorError> precondition(std::string what) {
  return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{std::move(what)}});
}

// An environment of one layer with the highest word of its bond set, which
// alone decides most comparisons.
struct Record {
  uint64_t top;
  uint32_t atom;
  uint32_t code;
};

// Bond sets of every environment emitted so far, by content.
class SeenSets {
 public:
  void reset(size_t words, size_t expected) {
    words_ = words;
    storage_.clear();
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_.assign(cap, kEmpty);
  }
  bool contains(const uint64_t* set) const {
    for (size_t i = hash(set) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == kEmpty) return false;
      if (std::equal(set, set + words_, storage_.data() + size_t{slots_[i]} * words_)) return true;
    }
  }
  void insert(const uint64_t* set) {
    if ((storage_.size() / words_ + 1) * 2 > slots_.size()) grow();
    place(set, static_cast<uint32_t>(storage_.size() / words_));
    storage_.insert(storage_.end(), set, set + words_);
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  size_t hash(const uint64_t* set) const {
    uint64_t h = words_;
    for (size_t w = 0; w < words_; ++w) h = (h ^ set[w]) * 0x9e3779b97f4a7c15ull, h ^= h >> 29;
    return static_cast<size_t>(h);
  }
  void place(const uint64_t* set, uint32_t index) {
    size_t i = hash(set) & (slots_.size() - 1);
    while (slots_[i] != kEmpty) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = index;
  }
  void grow() {
    slots_.assign(slots_.size() * 2, kEmpty);
    for (uint32_t k = 0; k < storage_.size() / words_; ++k) place(storage_.data() + size_t{k} * words_, k);
  }
  size_t words_ = 1;
  std::vector<uint64_t> storage_;
  std::vector<uint32_t> slots_;
};

struct Scratch {
  std::vector<uint32_t> current;
  std::vector<uint32_t> next;
  std::vector<uint64_t> previous_sets;
  std::vector<uint64_t> sets;
  std::vector<uint8_t> dead;
  std::vector<uint8_t> chiral;
  std::vector<uint8_t> start;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<Record> records;
  SeenSets seen;
};

// Bond invariants compare as signed values, neighbour invariants as
// unsigned ones.
bool neighbor_pair_before(const std::pair<uint32_t, uint32_t>& x, const std::pair<uint32_t, uint32_t>& y) {
  const int32_t bx = static_cast<int32_t>(x.first), by = static_cast<int32_t>(y.first);
  return bx != by ? bx < by : x.second < y.second;
}

uint32_t cip_term(const model::Atom& atom) {
  const model::PropertyValue* code = atom.properties.props.get("_CIPCode");
  if (code != nullptr) {
    if (auto text = code->as_string()) {
      if ((*text)->view() == "R") return 3;
      if ((*text)->view() == "S") return 2;
    }
  }
  return 1;
}

// The layers of every environment. `Words` fixes the width of the bond
// sets at compile time (0: `words` at run time); a molecule of at most 64
// bonds, nearly every one, takes the one-word form.
template <size_t Words>
void grow_layers(const model::TopologyBlock& topology, const MorganArguments& args,
                 std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>& bond_inv,
                 size_t run_words, Scratch& s, std::vector<MorganEnvironment>& out) {
  const size_t words = Words != 0 ? Words : run_words;
  const size_t n = topology.atom_count();
  const bool only_nonzero = args.onlyNonzeroInvariants;
  s.current.assign(atom_invariants.begin(), atom_invariants.begin() + n);
  s.next.resize(n);
  s.previous_sets.assign(n * words, 0);
  s.sets.assign(n * words, 0);
  s.dead.assign(n, 0);
  s.chiral.assign(n, 0);
  s.seen.reset(words, (size_t{args.radius} + 1) * n);
  const auto& adjacency = topology.adjacency();
  const auto& atoms = topology.atoms();

  for (uint32_t layer = 0; layer < args.radius; ++layer) {
    std::fill(s.next.begin(), s.next.end(), 0);
    s.records.clear();
    for (size_t a = 0; a < n; ++a) {
      if (s.dead[a]) continue;
      const auto neighbors = adjacency.neighbors(a);
      if (neighbors.empty()) {
        s.dead[a] = 1;
        continue;
      }
      uint64_t* set = s.sets.data() + a * words;
      std::copy_n(s.previous_sets.data() + a * words, words, set);
      s.pairs.clear();
      for (const auto& e : neighbors) {
        const size_t b = e.bond.value;
        const size_t nbr = e.neighbor.value;
        set[b / 64] |= uint64_t{1} << (b % 64);
        const uint64_t* nbr_set = s.previous_sets.data() + nbr * words;
        for (size_t w = 0; w < words; ++w) set[w] |= nbr_set[w];
        // An atom has few neighbours: each pair goes straight to its place.
        const std::pair<uint32_t, uint32_t> pair{bond_inv[b], s.current[nbr]};
        size_t k = s.pairs.size();
        s.pairs.push_back(pair);
        for (; k > 0 && neighbor_pair_before(pair, s.pairs[k - 1]); --k) s.pairs[k] = s.pairs[k - 1];
        s.pairs[k] = pair;
      }
      uint32_t h = hash_combine(layer, s.current[a]);
      for (const auto& [b, v] : s.pairs) h = hash_combine(h, hash_combine(hash_combine(0, b), v));
      if (args.common.includeChirality && atoms[a].properties.chiral_tag != model::ChiralTag::Unspecified) {
        bool looks_chiral = s.chiral[a] != 0;
        if (!looks_chiral) {
          looks_chiral = true;
          for (size_t k = 0; k < s.pairs.size() && looks_chiral; ++k) {
            if (s.pairs[k].first != 1 || (k > 0 && s.pairs[k].second == s.pairs[k - 1].second)) looks_chiral = false;
          }
        }
        if (looks_chiral) {
          s.chiral[a] = 1;
          h = hash_combine(h, cip_term(atoms[a]));
        }
      }
      s.next[a] = h;
      s.records.push_back({set[words - 1], static_cast<uint32_t>(a), h});
    }

    // Bond sets order as numbers in which bond i weighs 2^i.
    const uint64_t* sets = s.sets.data();
    std::sort(s.records.begin(), s.records.end(), [&](const Record& x, const Record& y) {
      if (x.top != y.top) return x.top < y.top;
      const uint64_t* sx = sets + size_t{x.atom} * words;
      const uint64_t* sy = sets + size_t{y.atom} * words;
      for (size_t w = words - 1; w-- > 0;) {
        if (sx[w] != sy[w]) return sx[w] < sy[w];
      }
      if (x.code != y.code) return x.code < y.code;
      return x.atom < y.atom;
    });
    for (const Record& r : s.records) {
      const uint64_t* set = sets + size_t{r.atom} * words;
      if (!args.includeRedundantEnvironments && s.seen.contains(set)) {
        s.dead[r.atom] = 1;
        continue;
      }
      if (only_nonzero && atom_invariants[r.atom] == 0) continue;
      if (!s.start[r.atom]) continue;
      out.push_back({r.code, r.atom, layer + 1});
      s.seen.insert(set);
    }
    s.current.swap(s.next);
    // Atoms dead before this iteration keep their last bond set.
    for (const Record& r : s.records) {
      std::copy_n(sets + size_t{r.atom} * words, words, s.previous_sets.data() + size_t{r.atom} * words);
    }
  }
}

}  // namespace

std::expected<void, MorganGeneratorError> get_environments(const model::TopologyBlock& topology,
                                                           const MorganArguments& args,
                                                           const FingerprintCallArguments& call,
                                                           std::span<const uint32_t> atom_invariants,
                                                           const std::vector<uint32_t>* bond_invariants,
                                                           std::vector<MorganEnvironment>& out, size_t min_words) {
  const size_t n = topology.atom_count();
  const size_t nb = topology.bond_count();
  if (atom_invariants.size() < n || (!args.hasAtomInvariants && !call.custom_atom_invariants)) {
    return precondition("bad atom invariants size");
  }
  if (bond_invariants == nullptr || bond_invariants->size() < nb) return precondition("bad bond invariants size");
  const std::vector<uint32_t>& bond_inv = *bond_invariants;

  ScratchLease<Scratch> lease(n);
  Scratch& s = lease.get();
  s.start.assign(n, call.from_atoms ? 0 : 1);
  if (call.from_atoms) {
    for (uint32_t a : *call.from_atoms) {
      if (a >= n) {
        return precondition("fromAtoms index " + std::to_string(a) + " is out of range for " + std::to_string(n) +
                            " atoms");
      }
      s.start[a] = 1;
    }
  }

  const bool only_nonzero = args.onlyNonzeroInvariants;
  for (size_t a = 0; a < n; ++a) {
    if (!s.start[a] || (only_nonzero && atom_invariants[a] == 0)) continue;
    out.push_back({atom_invariants[a], static_cast<uint32_t>(a), 0});
  }
  if (args.radius == 0 || n == 0) return {};

  const size_t words = std::max<size_t>(min_words, (nb + 63) / 64);
  if (words == 1) {
    grow_layers<1>(topology, args, atom_invariants, bond_inv, 1, s, out);
  } else {
    grow_layers<0>(topology, args, atom_invariants, bond_inv, words, s, out);
  }
  return {};
}

std::expected<void, MorganGeneratorError> environment_matrix_cache(FingerprintAdditionalOutput& out,
                                                                   const MorganEnvironment& env,
                                                                   const model::TopologyBlock& topology,
                                                                   uint64_t bit, MatrixScratch& scratch) {
  if (out.bitInfoMap) (*out.bitInfoMap)[bit].emplace_back(env.atom, env.layer);
  if (out.atomCounts && env.atom < out.atomCounts->size()) ++(*out.atomCounts)[env.atom];
  if (out.atomToBits && env.atom < out.atomToBits->size()) (*out.atomToBits)[env.atom].push_back(bit);
  if (out.atomsPerBit) {
    std::vector<uint32_t> atoms{env.atom};
    if (env.layer > 0) {
      if (scratch.topology != &topology) {
        auto matrix = matrices::distance_matrix(topology, matrices::DistanceMatrixOptions{});
        if (!matrix) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Matrix{std::move(matrix.error())});
        scratch.matrix = std::move(*matrix);
        scratch.topology = &topology;
      }
      for (size_t j = 0; j < topology.atom_count(); ++j) {
        if (j == env.atom) continue;
        const double d = std::min(std::max(scratch.matrix.at(env.atom, j) + 0.1, 0.0), 4294967295.0);
        if (std::trunc(d) <= env.layer) atoms.push_back(static_cast<uint32_t>(j));
      }
    }
    (*out.atomsPerBit)[bit].push_back(std::move(atoms));
  }
  return {};
}

}  // namespace brevantis::fingerprints::morgan
