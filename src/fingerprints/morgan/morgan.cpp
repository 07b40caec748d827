#include "fingerprints/morgan/morgan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "fingerprints/adjacency_rows.hpp"
#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/features.hpp"
#include "fingerprints/invariants.hpp"
#include "matrices/matrix_errors.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::fingerprints::morgan {

MorganGeneratorError MorganKind::wrap(FingerprintError e) { return MorganGeneratorError::Fingerprint{std::move(e)}; }
MorganGeneratorError MorganKind::wrap(stereo::legacy_stereo::StereoError e) {
  return MorganGeneratorError::LegacyStereo{std::move(e)};
}
MorganGeneratorError MorganKind::wrap(model::properties::PropertyError e) {
  return MorganGeneratorError::MoleculeProperty{std::move(e)};
}

namespace {

// The bond records are read next, for the bond invariants: asking for their
// lines now lets that fetch overlap the pass over the atom records.
void prefetch_bond_orders(const model::TopologyBlock& topology) {
  for (const model::Bond& b : topology.bonds()) __builtin_prefetch(&b.order);
}

}  // namespace

std::expected<void, MorganGeneratorError> MorganKind::atom_invariants(const MorganArguments& args,
                                                                      const FingerprintMoleculeContext& ctx,
                                                                      std::vector<uint32_t>& out) {
  if (args.hasBondInvariants) prefetch_bond_orders(*ctx.topology);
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

// Bond sets of every environment emitted so far, by content, each with the
// position in the output of the environment that emitted it. `Words` fixes
// the width of a set at compile time (0: the width given to `reset`).
class SeenSets {
 public:
  void reset(size_t words, size_t expected) {
    words_ = words;
    count_ = 0;
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    clear_slots(cap);
  }
  // The slot that holds `set`, or the free slot where it would go; with
  // `insert_at` a set is looked up and added on one probe.
  template <size_t Words>
  size_t probe(const uint64_t* set, bool& found) const {
    const size_t words = Words != 0 ? Words : words_;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash<Words>(set) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) {
        found = false;
        return i;
      }
      if (std::equal(set, set + words, storage_.data() + size_t{slots_[i] - 1} * words)) {
        found = true;
        return i;
      }
    }
  }
  // Where the environment of the set `probe` found at `slot` stands in the
  // output.
  size_t emitted_at(size_t slot) const { return emitted_[slots_[slot] - 1]; }
  // `slot` is the free slot `probe` gave for `set`, with nothing inserted since.
  template <size_t Words>
  void insert_at(size_t slot, const uint64_t* set, size_t emitted) {
    const size_t words = Words != 0 ? Words : words_;
    std::copy_n(set, words, storage_.data() + count_ * words);
    emitted_[count_] = static_cast<uint32_t>(emitted);
    if ((count_ + 1) * 2 > slots_.size()) {
      ++count_;
      grow();
      return;
    }
    slots_[slot] = static_cast<uint32_t>(++count_);
  }

 private:
  // A slot holds its set's index plus one, so that an empty table is all
  // zero bytes and clears with one memset. The sets and their places in the
  // output have room for every set the slots may hold, and one more: the
  // one whose insertion grows the table.
  static constexpr uint32_t kEmpty = 0;
  void clear_slots(size_t cap) {
    slots_.resize(cap);
    std::memset(slots_.data(), 0, cap * sizeof(uint32_t));
    if (storage_.size() < (cap / 2 + 1) * words_) storage_.resize((cap / 2 + 1) * words_);
    if (emitted_.size() < cap / 2 + 1) emitted_.resize(cap / 2 + 1);
  }
  template <size_t Words>
  size_t hash(const uint64_t* set) const {
    const size_t words = Words != 0 ? Words : words_;
    uint64_t h = words;
    for (size_t w = 0; w < words; ++w) h = (h ^ set[w]) * 0x9e3779b97f4a7c15ull, h ^= h >> 29;
    return static_cast<size_t>(h);
  }
  void place(const uint64_t* set, uint32_t index) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash<0>(set) & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = index;
  }
  void grow() {
    clear_slots(slots_.size() * 2);
    for (uint32_t k = 0; k < count_; ++k) place(storage_.data() + size_t{k} * words_, k + 1);
  }
  size_t words_ = 1;
  size_t count_ = 0;
  std::vector<uint64_t> storage_;
  std::vector<uint32_t> emitted_;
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
  std::vector<uint64_t> keys;
  std::vector<Record> records;
  std::vector<Record> withheld;
  SeenSets seen;
};

// A neighbour as the layer hash orders it: by bond invariant compared as a
// signed value, then by the neighbour's invariant compared as an unsigned
// one. Packed as the bond's half (sign bit flipped) over the neighbour's,
// one unsigned comparison of the keys gives that order.
uint64_t bond_key_high(uint32_t bond_invariant) { return uint64_t{bond_invariant ^ 0x80000000u} << 32; }
uint32_t key_bond(uint64_t key) { return static_cast<uint32_t>(key >> 32) ^ 0x80000000u; }
uint32_t key_neighbor(uint64_t key) { return static_cast<uint32_t>(key); }

uint32_t cip_term(const model::Atom& atom) {
  const model::properties::PropertyValue* code = atom.properties.props.get("_CIPCode");
  if (code != nullptr) {
    if (auto text = code->as_string()) {
      if ((*text)->view() == "R") return 3;
      if ((*text)->view() == "S") return 2;
    }
  }
  return 1;
}

// Atoms come in input order, whose bond sets mostly grow with it, so a
// layer's records are nearly sorted already: insertion sort finishes them
// in close to one pass. The order is total (atoms differ), so the result is
// the one any sort gives.
template <class Less>
void sort_records(std::vector<Record>& records, Less less) {
  constexpr size_t kInsertionLimit = 64;
  if (records.size() > kInsertionLimit) {
    std::sort(records.begin(), records.end(), less);
    return;
  }
  for (size_t i = 1; i < records.size(); ++i) {
    const Record r = records[i];
    size_t k = i;
    for (; k > 0 && less(r, records[k - 1]); --k) records[k] = records[k - 1];
    records[k] = r;
  }
}

// Of two records with equal bond sets the one with the smaller code, then
// the smaller atom, comes first.
bool settles_before(uint32_t code_x, uint32_t atom_x, uint32_t code_y, uint32_t atom_y) {
  return code_x != code_y ? code_x < code_y : atom_x < atom_y;
}

// One layer's step over the atoms not yet dead: each one's grown bond set
// and its next code, and its record. Every atom's set is written, a dead
// one's unchanged, so that the sets become the next layer's previous ones
// by a swap. In the first layer the previous sets are all empty, so an
// atom's set is its own bonds; after it, every set already holds the bonds
// of its atom and of each neighbour, so growing a set is the union of its
// neighbours' sets.
template <size_t Words, bool First, bool Chirality>
void layer_records(const model::TopologyBlock& topology, const std::vector<uint32_t>& bond_inv,
                   uint32_t layer, size_t run_words, Scratch& s) {
  // A width fixed at compile time lets the set loops unroll.
  const size_t words = Words != 0 ? Words : run_words;
  const size_t n = topology.atom_count();
  const auto& atoms = topology.atoms();
  const AdjacencyRows rows(topology.adjacency(), n);
  // The loop works on plain pointers: its byte stores (dead, chiral) could
  // otherwise alias every vector's own fields and force them to be read
  // again after each store.
  s.records.resize(n);
  Record* const records = s.records.data();
  Record* record = records;
  uint8_t* dead = s.dead.data();
  uint8_t* chiral = s.chiral.data();
  uint32_t* next = s.next.data();
  uint64_t* sets = s.sets.data();
  const uint64_t* previous = s.previous_sets.data();
  const uint32_t* current = s.current.data();
  const uint32_t* bond_invariants = bond_inv.data();
  uint64_t* keys = s.keys.data();
  for (size_t a = 0; a < n; ++a) {
    uint64_t* set = sets + a * words;
    const uint64_t* own = previous + a * words;
    const std::span<const AdjacencyEntry> neighbors = rows.of(a);
    if (dead[a] || neighbors.empty()) {
      dead[a] = 1;
      std::copy_n(own, words, set);
      next[a] = 0;
      continue;
    }
    // A set of fixed width is built in a local the compiler keeps in
    // registers, then stored once.
    std::array<uint64_t, Words != 0 ? Words : 1> local;
    uint64_t* built = Words != 0 ? local.data() : set;
    if constexpr (First) {
      std::fill_n(built, words, 0);
    } else {
      std::copy_n(own, words, built);
    }
    size_t placed = 0;
    for (const auto& e : neighbors) {
      const size_t b = e.bond.value;
      const size_t nbr = e.neighbor.value;
      if constexpr (First) {
        // One word holds every bond of a molecule that takes the one-word form.
        built[Words == 1 ? 0 : b / 64] |= uint64_t{1} << (b % 64);
      } else {
        const uint64_t* nbr_set = previous + nbr * words;
        for (size_t w = 0; w < words; ++w) built[w] |= nbr_set[w];
      }
      // An atom has few neighbours: each key goes straight to its place.
      const uint64_t key = bond_key_high(bond_invariants[b]) | current[nbr];
      size_t k = placed++;
      for (; k > 0 && key < keys[k - 1]; --k) keys[k] = keys[k - 1];
      keys[k] = key;
    }
    if constexpr (Words != 0) std::copy_n(built, Words, set);
    uint32_t h = hash_combine(layer, current[a]);
    for (size_t k = 0; k < placed; ++k) {
      h = hash_combine(h, hash_combine(hash_combine(0, key_bond(keys[k])), key_neighbor(keys[k])));
    }
    if (Chirality && atoms[a].properties.chiral_tag != model::ChiralTag::Unspecified) {
      bool looks_chiral = chiral[a] != 0;
      if (!looks_chiral) {
        looks_chiral = true;
        for (size_t k = 0; k < placed && looks_chiral; ++k) {
          if (key_bond(keys[k]) != 1 || (k > 0 && key_neighbor(keys[k]) == key_neighbor(keys[k - 1]))) {
            looks_chiral = false;
          }
        }
      }
      if (looks_chiral) {
        chiral[a] = 1;
        h = hash_combine(h, cip_term(atoms[a]));
      }
    }
    next[a] = h;
    *record++ = {set[words - 1], static_cast<uint32_t>(a), h};
  }
  s.records.resize(static_cast<size_t>(record - records));
}

// The layer step instantiated for the first layer or a later one, with or
// without the chirality term.
template <size_t Words>
void run_layer(const model::TopologyBlock& topology, const MorganArguments& args,
               const std::vector<uint32_t>& bond_inv, uint32_t layer, size_t words, Scratch& s) {
  const bool chirality = args.common.includeChirality;
  if (layer == 0) {
    if (chirality) return layer_records<Words, true, true>(topology, bond_inv, layer, words, s);
    return layer_records<Words, true, false>(topology, bond_inv, layer, words, s);
  }
  if (chirality) return layer_records<Words, false, true>(topology, bond_inv, layer, words, s);
  layer_records<Words, false, false>(topology, bond_inv, layer, words, s);
}

// Whether an atom may centre an environment at all, read from locals that
// the dead marks' byte stores cannot alias.
class Emitters {
 public:
  Emitters(const MorganArguments& args, std::span<const uint32_t> atom_invariants, const Scratch& s)
      : start_(s.start.data()), invariants_(atom_invariants.data()), only_nonzero_(args.onlyNonzeroInvariants) {}
  bool may_emit(uint32_t atom) const { return start_[atom] && !(only_nonzero_ && invariants_[atom] == 0); }

 private:
  const uint8_t* start_;
  const uint32_t* invariants_;
  bool only_nonzero_;
};

// The layer's records in their defined order: each emitted unless its bond
// set was seen before, which ends its atom's growth.
template <size_t Words>
void prune_sorted(const MorganArguments& args, std::span<const uint32_t> atom_invariants, uint32_t layer,
                  size_t run_words, Scratch& s, std::vector<MorganEnvironment>& out) {
  // A width fixed at compile time lets the set loops unroll.
  const size_t words = Words != 0 ? Words : run_words;
  // Bond sets order as numbers in which bond i weighs 2^i.
  const uint64_t* sets = s.sets.data();
  sort_records(s.records, [&](const Record& x, const Record& y) {
    if (x.top != y.top) return x.top < y.top;
    const uint64_t* sx = sets + size_t{x.atom} * words;
    const uint64_t* sy = sets + size_t{y.atom} * words;
    for (size_t w = words - 1; w-- > 0;) {
      if (sx[w] != sy[w]) return sx[w] < sy[w];
    }
    return settles_before(x.code, x.atom, y.code, y.atom);
  });
  const bool redundant = args.includeRedundantEnvironments;
  const Emitters emitters(args, atom_invariants, s);
  for (const Record& r : s.records) {
    if (redundant) {
      if (emitters.may_emit(r.atom)) out.push_back({r.code, r.atom, layer + 1});
      continue;
    }
    const uint64_t* set = sets + size_t{r.atom} * words;
    bool seen = false;
    const size_t slot = s.seen.probe<Words>(set, seen);
    if (seen) {
      s.dead[r.atom] = 1;
      continue;
    }
    if (!emitters.may_emit(r.atom)) continue;
    s.seen.insert_at<Words>(slot, set, out.size());
    out.push_back({r.code, r.atom, layer + 1});
  }
}

// The same outcome as `prune_sorted` without ordering the records: of the
// records sharing a new bond set, the first in the defined order that may
// emit does, those after it die and those before it (which may not emit)
// live on; a set from an earlier layer kills every record that has it.
template <size_t Words>
void prune_unordered(const MorganArguments& args, std::span<const uint32_t> atom_invariants, uint32_t layer,
                     size_t run_words, Scratch& s, std::vector<MorganEnvironment>& out) {
  // A width fixed at compile time lets the set loops unroll.
  const size_t words = Words != 0 ? Words : run_words;
  const uint64_t* sets = s.sets.data();
  const bool redundant = args.includeRedundantEnvironments;
  const Emitters emitters(args, atom_invariants, s);
  s.withheld.clear();
  // Written through a local cursor: the byte stores of the dead marks could
  // otherwise alias the vector's own end and force it to be read again.
  size_t count = out.size();
  out.resize(count + s.records.size());
  MorganEnvironment* emitted = out.data();
  uint8_t* dead = s.dead.data();
  for (const Record& r : s.records) {
    if (!emitters.may_emit(r.atom)) {
      if (!redundant) s.withheld.push_back(r);
      continue;
    }
    if (redundant) {
      emitted[count++] = {r.code, r.atom, layer + 1};
      continue;
    }
    const uint64_t* set = sets + size_t{r.atom} * words;
    bool seen = false;
    const size_t slot = s.seen.probe<Words>(set, seen);
    if (!seen) {
      s.seen.insert_at<Words>(slot, set, count);
      emitted[count++] = {r.code, r.atom, layer + 1};
      continue;
    }
    MorganEnvironment& holder = emitted[s.seen.emitted_at(slot)];
    if (holder.layer == layer + 1 && settles_before(r.code, r.atom, holder.code, holder.atom)) {
      dead[holder.atom] = 1;
      holder = {r.code, r.atom, layer + 1};
    } else {
      dead[r.atom] = 1;
    }
  }
  out.resize(count);
  for (const Record& r : s.withheld) {
    bool seen = false;
    const size_t slot = s.seen.probe<Words>(sets + size_t{r.atom} * words, seen);
    if (!seen) continue;
    const MorganEnvironment& holder = out[s.seen.emitted_at(slot)];
    if (holder.layer != layer + 1 || settles_before(holder.code, holder.atom, r.code, r.atom)) dead[r.atom] = 1;
  }
}

// The layers of every environment. `Words` fixes the width of the bond
// sets at compile time (0: `words` at run time); a molecule of at most 64
// bonds, nearly every one, takes the one-word form.
template <size_t Words>
void grow_layers(const model::TopologyBlock& topology, const MorganArguments& args,
                 std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>& bond_inv,
                 size_t run_words, EnvironmentOrder order, Scratch& s, std::vector<MorganEnvironment>& out) {
  const size_t words = Words != 0 ? Words : run_words;
  const size_t n = topology.atom_count();
  s.current.assign(atom_invariants.begin(), atom_invariants.begin() + n);
  s.next.resize(n);
  s.previous_sets.assign(n * words, 0);
  s.sets.resize(n * words);
  s.dead.assign(n, 0);
  s.chiral.assign(n, 0);
  // No atom has more neighbours than the adjacency has entries.
  s.keys.resize(std::max<size_t>(1, topology.adjacency().entries().size()));
  s.seen.reset(words, std::min<size_t>(args.radius, 4) * n);

  for (uint32_t layer = 0; layer < args.radius; ++layer) {
    run_layer<Words>(topology, args, bond_inv, layer, words, s);
    // Every atom is dead and stays so: the layers left add nothing, however
    // large the radius.
    if (s.records.empty()) break;
    if (order == EnvironmentOrder::Defined) {
      prune_sorted<Words>(args, atom_invariants, layer, words, s, out);
    } else {
      prune_unordered<Words>(args, atom_invariants, layer, words, s, out);
    }
    s.current.swap(s.next);
    s.previous_sets.swap(s.sets);
  }
}

}  // namespace

std::expected<void, MorganGeneratorError> get_environments(const model::TopologyBlock& topology,
                                                           const MorganArguments& args,
                                                           const FingerprintCallArguments& call,
                                                           std::span<const uint32_t> atom_invariants,
                                                           const std::vector<uint32_t>* bond_invariants,
                                                           std::vector<MorganEnvironment>& out, EnvironmentOrder order,
                                                           size_t min_words) {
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
  size_t count = out.size();
  out.resize(count + n);
  MorganEnvironment* emitted = out.data();
  for (size_t a = 0; a < n; ++a) {
    if (!s.start[a] || (only_nonzero && atom_invariants[a] == 0)) continue;
    emitted[count++] = {atom_invariants[a], static_cast<uint32_t>(a), 0};
  }
  out.resize(count);
  if (args.radius == 0 || n == 0) return {};

  const size_t words = std::max<size_t>(min_words, (nb + 63) / 64);
  if (words == 1) {
    grow_layers<1>(topology, args, atom_invariants, bond_inv, 1, order, s, out);
  } else {
    grow_layers<0>(topology, args, atom_invariants, bond_inv, words, order, s, out);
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
