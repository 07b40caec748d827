#include "fingerprints/morgan/morgan.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include "fingerprints/adjacency_rows.hpp"
#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/features.hpp"
#include "fingerprints/invariants.hpp"
#include "fingerprints/morgan/flat_layers.hpp"
#include "fingerprints/morgan/neighbor_keys.hpp"
#include "fingerprints/morgan/seen_sets.hpp"
#include "model/properties/property_errors.hpp"
#include "scratch/scratch_lease.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"

namespace brevantis::fingerprints::morgan {

MorganGeneratorError MorganKind::wrap(FingerprintError e) {
  return MorganGeneratorError::Fingerprint{std::move(e)};
}
MorganGeneratorError MorganKind::wrap(stereo::legacy_stereo::StereoError e) {
  return MorganGeneratorError::LegacyStereo{std::move(e)};
}
MorganGeneratorError MorganKind::wrap(model::properties::PropertyError e) {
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
        return invariants::feature_invariants_with_patterns(*args.atomInvariants.featurePatterns,
                                                            *ctx.topology, ctx.rings, ctx.valences, out);
      }
      return invariants::feature_invariants(*ctx.topology, ctx.rings, ctx.valences, out);
    case AtomInvariantsKind::AtomPair:
      break;
  }
  if (ctx.rings == nullptr) {
    return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Fingerprint{
        FingerprintError::PreconditionViolation{"RingInfo not initialized"}});
  }
  auto codes = atom_pair::atom_pair_codes(args.atomInvariants.includeChirality,
                                          args.atomInvariants.topologicalTorsionCorrection, ctx, out);
  if (!codes)
    return std::unexpected<MorganGeneratorError>(MorganGeneratorError::AtomPair{std::move(codes.error())});
  return {};
}

bool MorganKind::bond_invariants(const MorganArguments& args, const FingerprintMoleculeContext& ctx,
                                 std::vector<uint32_t>& out) {
  if (!args.hasBondInvariants) return false;
  invariants::morgan_bond_invariants(args.useBondTypes, args.bondChirality, *ctx.topology, out);
  return true;
}

namespace {

struct DirectBitsScratch {
  std::vector<uint32_t> atom_invariants;
};

}  // namespace

bool MorganKind::takes_direct_bits(const MorganArguments& args, const FingerprintCallArguments& call,
                                   const FingerprintMoleculeContext& ctx) {
  return flat_layers_apply(args, call, *ctx.topology);
}

std::expected<void, MorganGeneratorError> MorganKind::direct_bits(const MorganArguments& args,
                                                                  const FingerprintMoleculeContext& ctx,
                                                                  Fingerprint& fp) {
  ScratchLease<DirectBitsScratch> lease(ctx.topology->atom_count());
  std::vector<uint32_t>& codes = lease.get().atom_invariants;
  if (auto ok = atom_invariants(args, ctx, codes); !ok) return ok;
  flat_bits(*ctx.topology, codes, args.radius, args.useBondTypes, fp);
  return {};
}

namespace {

std::unexpected<MorganGeneratorError> precondition(std::string what) {
  return std::unexpected<MorganGeneratorError>(
      MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{std::move(what)}});
}

// An environment of one layer with the highest word of its bond set (in the
// list form, its highest bond), which alone decides most comparisons.
struct Record {
  uint64_t top;
  uint32_t atom;
  uint32_t code;
};

// A per-atom mark. Not a character type, so that its stores alias nothing
// else and the loops that set marks keep their other values in registers.
enum class Mark : uint8_t { Off, On };

// Lists of plain values whose every entry is written before it is read, so
// that they grow without clearing what comes in.
template <class T>
using WrittenList = containers::detail::PodBuffer<T>;

struct Scratch {
  // The codes of the layer before (the atom invariants before the first
  // layer) and of the layer being grown, which takes turns between `next`
  // and `spare`.
  const uint32_t* current = nullptr;
  WrittenList<uint32_t> next;
  WrittenList<uint32_t> spare;
  // The bond sets of the layer before and of the layer being grown: `words`
  // words per atom (one for a molecule of at most 64 bonds, at most
  // `kMaxDenseWords`), or for a molecule past that, lists.
  size_t words = 1;
  WrittenList<uint64_t> previous_sets;
  WrittenList<uint64_t> sets;
  BondLists previous_lists;
  BondLists lists;
  // Per atom, its neighbour count while it grows; 0 once it is dead, and
  // from the start for an atom without bonds.
  WrittenList<uint32_t> live;
  std::vector<Mark> chiral;
  std::vector<Mark> start;
  WrittenList<uint64_t> keys;
  // The layer's records are the first `record_count`; only the ordered
  // pruning gathers them.
  WrittenList<Record> records;
  size_t record_count = 0;
  std::vector<Record> withheld;
  SeenLists seen_lists;
  SeenSets seen_sets;
  SeenWords seen_words;
  // No from_atoms and no zero-invariant rule: every atom may centre an
  // environment.
  bool every_atom_emits = true;
  // What the sets hold past one molecule, so that a very large one's are let
  // go.
  size_t held_bytes() const {
    return (previous_sets.capacity() + sets.capacity()) * sizeof(uint64_t) + seen_sets.held_bytes() +
           previous_lists.held_bytes() + lists.held_bytes() + seen_lists.held_bytes();
  }
};

// The forms of the bond sets, as `Words`: 1 for one word, which a molecule
// of at most 64 bonds (nearly every one) takes; `kMaxDenseWords` for dense
// sets of `Scratch::words` words, at most that many; 0 for lists of bond ids.
template <size_t Words>
constexpr bool kDense = Words == kMaxDenseWords;

// The seen table of the sets' form: one-word sets live in the slots.
template <size_t Words>
auto& seen_table(Scratch& s) {
  if constexpr (Words == 1) {
    return s.seen_words;
  } else if constexpr (kDense<Words>) {
    return s.seen_sets;
  } else {
    return s.seen_lists;
  }
}

// An atom's bond set of the layer being grown, as its seen table takes it.
template <size_t Words>
auto set_of(const Scratch& s, uint32_t atom) {
  if constexpr (Words == 1) {
    return s.sets.data() + atom;
  } else if constexpr (kDense<Words>) {
    return s.sets.data() + size_t{atom} * s.words;
  } else {
    return s.lists.of(atom);
  }
}

// The probing steps of that table, for one layer's pruning.
template <size_t Words>
auto seen_cursor(Scratch& s) {
  return typename std::remove_reference_t<decltype(seen_table<Words>(s))>::Cursor(seen_table<Words>(s));
}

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
void sort_records(std::span<Record> records, Less less) {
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

// What the layer step reads of the previous layer, as plain pointers.
struct LayerView {
  const uint64_t* previous_sets;
  const uint32_t* current;
  const uint32_t* bond_invariants;
  size_t words;
};

// One neighbour's key. In the word forms its bonds are added into the set
// being built: in the first layer the bond itself, after it the neighbour's
// previous set, which already holds that bond. The list form builds its sets
// apart (`grow_list`).
template <size_t Words, bool First>
uint64_t take_neighbor(const AdjacencyEntry& e, const LayerView& v, uint64_t* built) {
  const size_t b = e.bond.value;
  const size_t nbr = e.neighbor.value;
  if constexpr (Words == 1) {
    if constexpr (First) {
      // One word holds every bond of a molecule that takes the one-word form.
      built[0] |= uint64_t{1} << (b % 64);
    } else {
      built[0] |= v.previous_sets[nbr];
    }
  } else if constexpr (kDense<Words>) {
    if constexpr (First) {
      built[b / 64] |= uint64_t{1} << (b % 64);
    } else {
      const uint64_t* nbr_set = v.previous_sets + nbr * v.words;
      for (size_t w = 0; w < v.words; ++w) built[w] |= nbr_set[w];
    }
  }
  return bond_key_high(v.bond_invariants[b]) | v.current[nbr];
}

// `h` combined with the atom's neighbour pairs in sorted order, the atom's
// bonds added into `built`; `keys` ends up holding the sorted keys, and has
// room for every neighbour.
template <size_t Words, bool First>
uint32_t neighborhood_code(uint32_t h, std::span<const AdjacencyEntry> neighbors, const LayerView& v,
                           uint64_t* built, uint64_t* keys) {
  size_t placed = 0;
  for (const auto& e : neighbors) keys[placed++] = take_neighbor<Words, First>(e, v, built);
  sort_keys(keys, placed);
  for (size_t k = 0; k < placed; ++k) h = hash_combine(h, pair_hash(keys[k]));
  return h;
}

// The atom's grown set in the list form, appended to the layer's lists: the
// same union the one-word form takes, of its own bonds in the first layer,
// after it of its own previous set and its neighbours'. Its highest bond.
template <bool First>
uint64_t grow_list(std::span<const AdjacencyEntry> neighbors, size_t atom, Scratch& s) {
  if constexpr (First) {
    for (const auto& e : neighbors) s.lists.add(static_cast<uint32_t>(e.bond.value));
  } else {
    s.lists.add(s.previous_lists.of(atom));
    for (const auto& e : neighbors) s.lists.add(s.previous_lists.of(e.neighbor.value));
  }
  s.lists.end_union();
  return s.lists.of(atom).front();
}

// One layer's step over the atoms not yet dead: each one's grown bond set
// and its next code, handed to `settle` as a record. Every atom's set is
// written, a dead one's unchanged, so that the sets become the next layer's
// previous ones by a swap. In the first layer the previous sets are all
// empty, so an atom's set is its own bonds; after it, every set already
// holds the bonds of its atom and of each neighbour, so growing a set is
// the union of its neighbours' sets.
template <size_t Words, bool First, bool Chirality, class Settle>
void layer_records(const model::TopologyBlock& topology, const std::vector<uint32_t>& bond_inv,
                   uint32_t layer, Scratch& s, Settle& settle) {
  const size_t n = topology.atom_count();
  const auto& atoms = topology.atoms();
  const AdjacencyRows rows(topology.adjacency(), n);
  // The loop works on plain pointers, read from the vectors once.
  const uint32_t* live = s.live.data();
  Mark* chiral = s.chiral.data();
  uint32_t* next = s.next.data();
  uint64_t* sets = s.sets.data();
  const uint64_t* previous = s.previous_sets.data();
  const uint32_t* current = s.current;
  uint64_t* keys = s.keys.data();
  const size_t words = s.words;
  const LayerView view{previous, current, bond_inv.data(), words};
  if constexpr (Words == 0) s.lists.clear(topology.bond_count());
  for (size_t a = 0; a < n; ++a) {
    const uint32_t degree = live[a];
    if (degree == 0) {
      // Before the first layer every set is empty.
      if constexpr (Words == 1) {
        sets[a] = First ? 0 : previous[a];
      } else if constexpr (kDense<Words>) {
        if constexpr (First) {
          std::fill_n(sets + a * words, words, 0);
        } else {
          std::copy_n(previous + a * words, words, sets + a * words);
        }
      } else if constexpr (First) {
        s.lists.append({});
      } else {
        s.lists.append(s.previous_lists.of(a));
      }
      next[a] = 0;
      continue;
    }
    const std::span<const AdjacencyEntry> neighbors(rows.row_start(a), degree);
    // The one-word set is built in a local the compiler keeps in a register,
    // then stored once; a dense set is built in place.
    uint64_t one = First || Words != 1 ? 0 : previous[a];
    uint64_t* built = &one;
    if constexpr (kDense<Words>) {
      built = sets + a * words;
      if constexpr (First) {
        std::fill_n(built, words, 0);
      } else {
        std::copy_n(previous + a * words, words, built);
      }
    }
    const uint32_t h0 = hash_combine(layer, current[a]);
    uint32_t h = neighborhood_code<Words, First>(h0, neighbors, view, built, keys);
    uint64_t top = 0;
    if constexpr (Words == 1) {
      sets[a] = top = one;
    } else if constexpr (kDense<Words>) {
      top = built[words - 1];
    } else {
      top = grow_list<First>(neighbors, a, s);
    }
    if (Chirality && atoms[a].properties.chiral_tag != model::ChiralTag::Unspecified) {
      bool looks_chiral = chiral[a] == Mark::On;
      if (!looks_chiral) {
        looks_chiral = true;
        for (size_t k = 0; k < degree && looks_chiral; ++k) {
          if (key_bond(keys[k]) != 1 || (k > 0 && key_neighbor(keys[k]) == key_neighbor(keys[k - 1]))) {
            looks_chiral = false;
          }
        }
      }
      if (looks_chiral) {
        chiral[a] = Mark::On;
        h = hash_combine(h, cip_term(atoms[a]));
      }
    }
    next[a] = h;
    settle(Record{top, static_cast<uint32_t>(a), h});
  }
}

// The layer step instantiated for the first layer or a later one, with or
// without the chirality term.
template <size_t Words, class Settle>
void run_layer(const model::TopologyBlock& topology, const MorganArguments& args,
               const std::vector<uint32_t>& bond_inv, uint32_t layer, Scratch& s, Settle& settle) {
  const bool chirality = args.common.includeChirality;
  if (layer == 0) {
    if (chirality) return layer_records<Words, true, true>(topology, bond_inv, layer, s, settle);
    return layer_records<Words, true, false>(topology, bond_inv, layer, s, settle);
  }
  if (chirality) return layer_records<Words, false, true>(topology, bond_inv, layer, s, settle);
  layer_records<Words, false, false>(topology, bond_inv, layer, s, settle);
}

// Whether an atom may centre an environment at all, from values read once.
class Emitters {
 public:
  Emitters(const MorganArguments& args, std::span<const uint32_t> atom_invariants, const Scratch& s)
      : start_(s.start.data()),
        invariants_(atom_invariants.data()),
        every_(s.every_atom_emits),
        only_nonzero_(args.onlyNonzeroInvariants) {}
  bool may_emit(uint32_t atom) const {
    return every_ || (start_[atom] == Mark::On && !(only_nonzero_ && invariants_[atom] == 0));
  }

 private:
  const Mark* start_;
  const uint32_t* invariants_;
  bool every_;
  bool only_nonzero_;
};

// The layer's records in their defined order: each emitted unless its bond
// set was seen before, which ends its atom's growth.
template <size_t Words>
void prune_sorted(const MorganArguments& args, std::span<const uint32_t> atom_invariants, uint32_t layer,
                  Scratch& s, EnvironmentList& out) {
  // Bond sets order as numbers in which bond i weighs 2^i; a one-word set is
  // its record's `top`.
  const std::span<Record> records(s.records.data(), s.record_count);
  if constexpr (Words == 1) {
    sort_records(records, [](const Record& x, const Record& y) {
      if (x.top != y.top) return x.top < y.top;
      return settles_before(x.code, x.atom, y.code, y.atom);
    });
  } else if constexpr (kDense<Words>) {
    const uint64_t* sets = s.sets.data();
    const size_t words = s.words;
    sort_records(records, [sets, words](const Record& x, const Record& y) {
      if (x.top != y.top) return x.top < y.top;
      const uint64_t* sx = sets + size_t{x.atom} * words;
      const uint64_t* sy = sets + size_t{y.atom} * words;
      for (size_t w = words - 1; w-- > 0;) {
        if (sx[w] != sy[w]) return sx[w] < sy[w];
      }
      return settles_before(x.code, x.atom, y.code, y.atom);
    });
  } else {
    sort_records(records, [&s](const Record& x, const Record& y) {
      if (x.top != y.top) return x.top < y.top;
      const std::span<const uint32_t> sx = s.lists.of(x.atom);
      const std::span<const uint32_t> sy = s.lists.of(y.atom);
      if (bond_list_less(sx, sy)) return true;
      if (bond_list_less(sy, sx)) return false;
      return settles_before(x.code, x.atom, y.code, y.atom);
    });
  }
  const bool redundant = args.includeRedundantEnvironments;
  const Emitters emitters(args, atom_invariants, s);
  auto seen = seen_cursor<Words>(s);
  for (const Record& r : records) {
    if (redundant) {
      if (emitters.may_emit(r.atom)) out.push_back({r.code, r.atom, layer + 1});
      continue;
    }
    const auto set = set_of<Words>(s, r.atom);
    bool found = false;
    const size_t slot = seen.template probe<Words>(set, found);
    if (found) {
      s.live[r.atom] = 0;
      continue;
    }
    if (!emitters.may_emit(r.atom)) continue;
    seen.template insert_at<Words>(slot, set, out.size());
    out.push_back({r.code, r.atom, layer + 1});
  }
  seen.keep();
}

// The same outcome as `prune_sorted` without ordering the records, each
// pruned as the layer step yields it: of the records sharing a new bond
// set, the first in the defined order that may emit does, those after it
// die and those before it (which may not emit) live on; a set from an
// earlier layer kills every record that has it. `EveryEmits` is set when
// every atom may emit and redundant environments are pruned, the usual
// call, which then asks neither per record.
template <size_t Words, bool EveryEmits>
class UnorderedPrune {
 public:
  UnorderedPrune(const MorganArguments& args, std::span<const uint32_t> atom_invariants, uint32_t layer,
                 Scratch& s, EnvironmentList& out)
      : emitters_(args, atom_invariants, s),
        seen_(seen_cursor<Words>(s)),
        s_(s),
        out_(out),
        layer_(layer + 1),
        redundant_(args.includeRedundantEnvironments),
        count_(out.size()) {
    s.withheld.clear();
    // Room for a record of every atom, written through a local cursor
    // instead of growing the list per entry.
    out.resize_for_overwrite(count_ + s.live.size());
    emitted_ = out.data();
  }

  // Ends the growth of the record's atom or of one the layer step yielded
  // before it, never of an atom still to come, whose neighbour count the
  // step has yet to read.
  void operator()(const Record& r) {
    ++yielded_;
    if constexpr (!EveryEmits) {
      if (!emitters_.may_emit(r.atom)) {
        if (!redundant_) s_.withheld.push_back(r);
        return;
      }
      if (redundant_) {
        emitted_[count_++] = {r.code, r.atom, layer_};
        return;
      }
    }
    // A one-word set is the record's own highest word.
    const auto set = [&] {
      if constexpr (Words == 1) {
        return &r.top;
      } else {
        return set_of<Words>(s_, r.atom);
      }
    }();
    bool found = false;
    const size_t slot = seen_.template probe<Words>(set, found);
    if (!found) {
      seen_.template insert_at<Words>(slot, set, count_);
      emitted_[count_++] = {r.code, r.atom, layer_};
      return;
    }
    MorganEnvironment& holder = emitted_[seen_.emitted_at(slot)];
    if (holder.layer == layer_ && settles_before(r.code, r.atom, holder.code, holder.atom)) {
      s_.live[holder.atom] = 0;
      holder = {r.code, r.atom, layer_};
    } else {
      s_.live[r.atom] = 0;
    }
  }

  // Records that may not emit die when a record of the same set emitted
  // before them in the defined order, which only the layer's end settles.
  void finish() {
    seen_.keep();
    out_.resize_for_overwrite(count_);
    for (const Record& r : s_.withheld) {
      bool found = false;
      const size_t slot = seen_.template probe<Words>(set_of<Words>(s_, r.atom), found);
      if (!found) continue;
      const MorganEnvironment& holder = out_[seen_.emitted_at(slot)];
      if (holder.layer != layer_ || settles_before(holder.code, holder.atom, r.code, r.atom)) {
        s_.live[r.atom] = 0;
      }
    }
  }
  // Records the layer step yielded, emitted or not.
  size_t yielded() const { return yielded_; }

 private:
  Emitters emitters_;
  typename std::remove_reference_t<decltype(seen_table<Words>(std::declval<Scratch&>()))>::Cursor seen_;
  Scratch& s_;
  EnvironmentList& out_;
  uint32_t layer_;
  bool redundant_;
  size_t count_;
  MorganEnvironment* emitted_ = nullptr;
  size_t yielded_ = 0;
};

// One layer grown and pruned as its records come; the count of records.
template <size_t Words, bool EveryEmits>
size_t grow_pruning(const model::TopologyBlock& topology, const MorganArguments& args,
                    std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>& bond_inv,
                    uint32_t layer, Scratch& s, EnvironmentList& out) {
  UnorderedPrune<Words, EveryEmits> prune(args, atom_invariants, layer, s, out);
  run_layer<Words>(topology, args, bond_inv, layer, s, prune);
  prune.finish();
  return prune.yielded();
}

// The layers of every environment, with bond sets of the form `Words`.
template <size_t Words>
void grow_layers(const model::TopologyBlock& topology, const MorganArguments& args,
                 std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>& bond_inv,
                 EnvironmentOrder order, Scratch& s, EnvironmentList& out) {
  static_assert(Words == 0 || Words == 1 || kDense<Words>);
  const size_t n = topology.atom_count();
  s.next.resize_for_overwrite(n);
  s.spare.resize_for_overwrite(n);
  if constexpr (Words != 0) {
    s.previous_sets.resize_for_overwrite(n * s.words);
    s.sets.resize_for_overwrite(n * s.words);
  } else {
    s.previous_lists.clear(topology.bond_count());
  }
  s.current = atom_invariants.data();
  const AdjacencyRows rows(topology.adjacency(), n);
  s.live.resize_for_overwrite(n);
  rows.sizes(std::span<uint32_t>(s.live.data(), n));
  if (args.common.includeChirality) s.chiral.assign(n, Mark::Off);
  // No atom has more neighbours than the adjacency has entries.
  s.keys.resize_for_overwrite(std::max<size_t>(1, topology.adjacency().entries().size()));
  seen_table<Words>(s).reset(s.words, std::min<size_t>(args.radius, 4) * n);
  s.records.resize_for_overwrite(n);

  for (uint32_t layer = 0; layer < args.radius; ++layer) {
    size_t yielded = 0;
    if (order == EnvironmentOrder::Defined) {
      Record* const records = s.records.data();
      Record* cursor = records;
      auto gather = [&cursor](const Record& r) { *cursor++ = r; };
      run_layer<Words>(topology, args, bond_inv, layer, s, gather);
      s.record_count = static_cast<size_t>(cursor - records);
      yielded = s.record_count;
      prune_sorted<Words>(args, atom_invariants, layer, s, out);
    } else if (s.every_atom_emits && !args.includeRedundantEnvironments) {
      yielded = grow_pruning<Words, true>(topology, args, atom_invariants, bond_inv, layer, s, out);
    } else {
      yielded = grow_pruning<Words, false>(topology, args, atom_invariants, bond_inv, layer, s, out);
    }
    // Every atom is dead and stays so: the layers left add nothing, however
    // large the radius.
    if (yielded == 0) break;
    s.current = s.next.data();
    swap(s.next, s.spare);
    if constexpr (Words != 0) {
      swap(s.previous_sets, s.sets);
    } else {
      std::swap(s.previous_lists, s.lists);
    }
  }
}

}  // namespace

std::expected<void, MorganGeneratorError> get_environments(
    const model::TopologyBlock& topology, const MorganArguments& args, const FingerprintCallArguments& call,
    std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>* bond_invariants,
    EnvironmentList& out, EnvironmentOrder order, BondSetForm form) {
  const size_t n = topology.atom_count();
  const size_t nb = topology.bond_count();
  if (atom_invariants.size() < n || (!args.hasAtomInvariants && !call.custom_atom_invariants)) {
    return precondition("bad atom invariants size");
  }
  if (bond_invariants == nullptr || bond_invariants->size() < nb)
    return precondition("bad bond invariants size");
  const std::vector<uint32_t>& bond_inv = *bond_invariants;

  ScratchLease<Scratch> lease(n);
  Scratch& s = lease.get();
  s.every_atom_emits = !call.from_atoms && !args.onlyNonzeroInvariants;
  if (!s.every_atom_emits) s.start.assign(n, call.from_atoms ? Mark::Off : Mark::On);
  if (call.from_atoms) {
    for (uint32_t a : *call.from_atoms) {
      if (a >= n) {
        return precondition("fromAtoms index " + std::to_string(a) + " is out of range for " +
                            std::to_string(n) + " atoms");
      }
      s.start[a] = Mark::On;
    }
  }

  size_t count = out.size();
  out.resize_for_overwrite(count + n);
  MorganEnvironment* emitted = out.data();
  if (s.every_atom_emits) {
    // The usual call: every atom's invariant is an environment, no atom asked.
    for (size_t a = 0; a < n; ++a) emitted[count + a] = {atom_invariants[a], static_cast<uint32_t>(a), 0};
    count += n;
  } else {
    const Emitters emitters(args, atom_invariants, s);
    for (size_t a = 0; a < n; ++a) {
      if (emitters.may_emit(static_cast<uint32_t>(a))) {
        emitted[count++] = {atom_invariants[a], static_cast<uint32_t>(a), 0};
      }
    }
  }
  out.resize_for_overwrite(count);
  if (args.radius == 0 || n == 0) return {};

  const size_t words = std::max<size_t>(1, (nb + 63) / 64);
  if (form == BondSetForm::Lists || words > kMaxDenseWords) {
    s.words = 0;
    grow_layers<0>(topology, args, atom_invariants, bond_inv, order, s, out);
  } else if (form == BondSetForm::Dense || words > 1) {
    s.words = words;
    grow_layers<kMaxDenseWords>(topology, args, atom_invariants, bond_inv, order, s, out);
  } else {
    s.words = 1;
    grow_layers<1>(topology, args, atom_invariants, bond_inv, order, s, out);
  }
  return {};
}

std::expected<void, MorganGeneratorError> get_environments(
    const model::TopologyBlock& topology, const MorganArguments& args, const FingerprintCallArguments& call,
    std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>* bond_invariants,
    std::vector<MorganEnvironment>& out, EnvironmentOrder order, BondSetForm form) {
  EnvironmentList list;
  auto ok = get_environments(topology, args, call, atom_invariants, bond_invariants, list, order, form);
  out.insert(out.end(), list.begin(), list.end());
  return ok;
}

namespace {

// Appends the atoms other than `centre` within `radius` bonds of it, in
// ascending order, by a search that stops at the radius: an environment's
// atoms without a table of every pair's distance.
void atoms_within(const model::TopologyBlock& topology, uint32_t centre, uint32_t radius,
                  EnvironmentAtomsScratch& s, std::vector<uint32_t>& atoms) {
  constexpr uint32_t kUnreached = UINT32_MAX;
  if (s.distance.size() < topology.atom_count()) s.distance.resize(topology.atom_count(), kUnreached);
  s.reached.assign(1, centre);
  s.distance[centre] = 0;
  for (size_t head = 0; head < s.reached.size(); ++head) {
    const uint32_t a = s.reached[head];
    if (s.distance[a] == radius) continue;
    for (const auto& e : topology.adjacency().neighbors(a)) {
      const uint32_t b = static_cast<uint32_t>(e.neighbor.value);
      if (s.distance[b] != kUnreached) continue;
      s.distance[b] = s.distance[a] + 1;
      s.reached.push_back(b);
    }
  }
  const size_t first = atoms.size();
  for (const uint32_t a : s.reached) {
    if (a != centre) atoms.push_back(a);
    s.distance[a] = kUnreached;
  }
  std::sort(atoms.begin() + static_cast<std::ptrdiff_t>(first), atoms.end());
}

}  // namespace

std::expected<void, MorganGeneratorError> environment_additional_output(FingerprintAdditionalOutput& out,
                                                                        const MorganEnvironment& env,
                                                                        const model::TopologyBlock& topology,
                                                                        uint64_t bit,
                                                                        EnvironmentAtomsScratch& scratch) {
  if (out.bitInfoMap) (*out.bitInfoMap)[bit].emplace_back(env.atom, env.layer);
  if (out.atomCounts && env.atom < out.atomCounts->size()) ++(*out.atomCounts)[env.atom];
  if (out.atomToBits && env.atom < out.atomToBits->size()) (*out.atomToBits)[env.atom].push_back(bit);
  if (out.atomsPerBit) {
    std::vector<uint32_t> atoms{env.atom};
    if (env.layer > 0) atoms_within(topology, env.atom, env.layer, scratch, atoms);
    (*out.atomsPerBit)[bit].push_back(std::move(atoms));
  }
  return {};
}

}  // namespace brevantis::fingerprints::morgan
