#include "fingerprints/morgan/flat_layers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "containers/pod_buffer.hpp"
#include "fingerprints/morgan/neighbor_keys.hpp"
#include "fingerprints/morgan/seen_sets.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::fingerprints::morgan {

namespace {

constexpr size_t kMaxBonds = 64;

// An environment of a layer past the first: its code and centre.
struct Emitted {
  uint32_t code;
  uint32_t atom;
};

template <class T>
using WrittenList = containers::detail::PodBuffer<T>;

struct FlatScratch {
  // Per bond, the high half of the keys it makes.
  WrittenList<uint64_t> bond_keys;
  // Per atom, its own bonds: its set of the first layer.
  WrittenList<uint64_t> stars;
  // Codes and bond sets of the layer before and of the layer being grown.
  WrittenList<uint32_t> codes;
  WrittenList<uint32_t> next_codes;
  WrittenList<uint64_t> sets;
  WrittenList<uint64_t> next_sets;
  // Per atom, its neighbour count while it grows; 0 once it is dead.
  WrittenList<uint32_t> live;
  WrittenList<Emitted> emitted;
  SeenWords seen;
  LayerSets last_sets;
};

// What one layer reads and writes, as plain pointers that the loop keeps
// in registers.
struct LayerView {
  size_t n;
  const model::AdjacencyOffset* offsets;
  const AdjacencyEntry* entries;
  size_t rows;
  const uint64_t* bond_keys;
  const uint64_t* stars;
  const uint32_t* codes;
  uint32_t* next_codes;
  const uint64_t* sets;
  uint64_t* next_sets;
  uint32_t* live;
  Emitted* emitted;
  LayerSets* last_sets;
};

// The code of an atom of D neighbours, its keys sorted by a network; the
// steps are spelled out per neighbour so that no loop is left to unroll.
template <size_t D>
uint32_t fixed_degree_hash(uint32_t h, const AdjacencyEntry* row,
                           const uint64_t* bond_keys, const uint32_t* codes) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    std::array<uint64_t, D> k{(bond_keys[row[I].bond.value] | codes[row[I].neighbor.value])...};
    sort_network(k);
    ((h = hash_combine(h, pair_hash(k[I]))), ...);
    return h;
  }(std::make_index_sequence<D>{});
}

uint32_t any_degree_hash(uint32_t h, const AdjacencyEntry* row, size_t degree,
                         const uint64_t* bond_keys, const uint32_t* codes) {
  std::array<uint64_t, kMaxBonds> k;
  for (size_t i = 0; i < degree; ++i) k[i] = bond_keys[row[i].bond.value] | codes[row[i].neighbor.value];
  sort_keys(k.data(), degree);
  for (size_t i = 0; i < degree; ++i) h = hash_combine(h, pair_hash(k[i]));
  return h;
}

uint32_t neighborhood_hash(uint32_t h, const AdjacencyEntry* row, size_t degree,
                           const uint64_t* bond_keys, const uint32_t* codes) {
  switch (degree) {
    case 1:
      return fixed_degree_hash<1>(h, row, bond_keys, codes);
    case 2:
      return fixed_degree_hash<2>(h, row, bond_keys, codes);
    case 3:
      return fixed_degree_hash<3>(h, row, bond_keys, codes);
    case 4:
      return fixed_degree_hash<4>(h, row, bond_keys, codes);
    default:
      return any_degree_hash(h, row, degree, bond_keys, codes);
  }
}

// An atom's set grown by its neighbours' sets of the layer before, which
// hold the bonds to them.
template <size_t D>
uint64_t fixed_degree_set(uint64_t set, const AdjacencyEntry* row,
                          const uint64_t* sets) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return (set | ... | sets[row[I].neighbor.value]);
  }(std::make_index_sequence<D>{});
}

uint64_t grown_set(uint64_t set, const AdjacencyEntry* row, size_t degree,
                   const uint64_t* sets) {
  switch (degree) {
    case 1:
      return fixed_degree_set<1>(set, row, sets);
    case 2:
      return fixed_degree_set<2>(set, row, sets);
    case 3:
      return fixed_degree_set<3>(set, row, sets);
    case 4:
      return fixed_degree_set<4>(set, row, sets);
    default:
      for (size_t i = 0; i < degree; ++i) set |= sets[row[i].neighbor.value];
      return set;
  }
}

// Whether a set grown past the first layer is one the first layer emitted.
// Every set an atom holds contains its own bonds and its neighbours' (a
// dead atom keeps a set that does), so the set equals the bonds of an atom
// `c` only if each bond of the atom is one of c's: c is the atom itself or,
// when all its bonds lead to one atom, that neighbour. The first layer
// emits every atom's bonds, so no first-layer set needs a table.
bool is_first_layer_set(uint64_t set, size_t atom, const AdjacencyEntry* row,
                        const uint64_t* stars) {
  return set == stars[atom] || set == stars[row[0].neighbor.value];
}

// Of equal sets in one layer the smaller code, then the smaller atom (the
// one met first), is emitted; the other atom stops growing. `holder` is
// where the record met first stands.
void settle_equal_sets(uint32_t h, uint32_t atom, size_t holder, Emitted* emitted, uint32_t* live) {
  if (h < emitted[holder].code) {
    live[emitted[holder].atom] = 0;
    emitted[holder] = {h, atom};
  } else {
    live[atom] = 0;
  }
}

// Two atoms bonded only to each other share their set of the first layer,
// and no other atoms do: an atom of more bonds shares its set with none. Called for the second of the pair, whose partner's
// record came before it.
void settle_first_layer_pair(uint32_t h, uint32_t atom, uint32_t partner, Emitted* emitted,
                             size_t count, uint32_t* live) {
  size_t holder = count;
  while (emitted[--holder].atom != partner) {
  }
  settle_equal_sets(h, atom, holder, emitted, live);
}

// One layer over the atoms still growing, pruned as its records come; the
// count of records still growing, which a later layer's last step leaves at
// 0 (the caller stops on the last layer either way). In the first layer each
// atom's set is its own bonds, which only the pair rule above prunes; past it, a set the first layer
// emitted is known without a look-up and the table holds the sets of the
// later layers. In the last no code or set is kept for a layer after it, and
// a record whose set an earlier layer emitted is pruned before its code is
// computed. `Filtered` is set for a second layer that is the last, whose
// table would hold its own sets alone: `last_sets` finds them instead.
// `count` is the number of environments emitted before the layer, and after
// it on return.
template <bool First, bool Last, bool Filtered = false>
size_t grow_layer(const LayerView& v, uint32_t layer, SeenWords::Cursor& table, size_t& count) {
  static_assert(!Filtered || (Last && !First));
  SeenWords::Cursor seen = table;
  const size_t layer_start = count;
  LayerSets::Cursor last_sets(*v.last_sets, layer_start);
  size_t emitted_count = count;
  size_t grown = 0;
  const size_t n = v.n;
  const size_t rows = v.rows;
  const model::AdjacencyOffset* offsets = v.offsets;
  const AdjacencyEntry* entries = v.entries;
  const uint64_t* bond_keys = v.bond_keys;
  const uint32_t* codes = v.codes;
  const uint64_t* sets = v.sets;
  const uint64_t* stars = v.stars;
  uint32_t* next_codes = v.next_codes;
  uint64_t* next_sets = v.next_sets;
  uint32_t* live = v.live;
  Emitted* emitted = v.emitted;
  // The first layer reads each degree from the rows; atoms past them have
  // no neighbours and are settled after the loop.
  const size_t end = First ? rows : n;
  for (size_t a = 0; a < end; ++a) {
    uint64_t set = 0;
    size_t degree = 0;
    if constexpr (First) {
      degree = offsets[a + 1] - offsets[a];
      live[a] = static_cast<uint32_t>(degree);
    } else {
      degree = live[a];
      set = sets[a];
    }
    // The first layer's sets are the stars themselves, which the next
    // layer reads.
    if (degree == 0) {
      if constexpr (!Last) {
        next_codes[a] = 0;
        if constexpr (!First) next_sets[a] = set;
      }
      continue;
    }
    // No layer follows the last, which needs no count; the first counts
    // its records instead, one at least when any atom has a neighbour.
    if constexpr (!Last && !First) ++grown;
    // An atom with neighbours has its row.
    const AdjacencyEntry* row = entries + offsets[a];
    const uint32_t atom = static_cast<uint32_t>(a);
    if constexpr (First) {
      const uint32_t start = hash_combine(layer, codes[a]);
      const auto record = [&](uint32_t h) {
        if constexpr (!Last) next_codes[a] = h;
        emitted[emitted_count++] = {h, atom};
      };
      // Only an atom of one neighbour can be one of a pair.
      switch (degree) {
        case 1: {
          const uint32_t h = fixed_degree_hash<1>(start, row, bond_keys, codes);
          const uint32_t partner = row[0].neighbor.value;
          if (partner < atom && stars[a] == stars[partner]) {
            if constexpr (!Last) next_codes[a] = h;
            settle_first_layer_pair(h, atom, partner, emitted, emitted_count, live);
          } else {
            record(h);
          }
          break;
        }
        case 2:
          record(fixed_degree_hash<2>(start, row, bond_keys, codes));
          break;
        case 3:
          record(fixed_degree_hash<3>(start, row, bond_keys, codes));
          break;
        case 4:
          record(fixed_degree_hash<4>(start, row, bond_keys, codes));
          break;
        default:
          record(any_degree_hash(start, row, degree, bond_keys, codes));
      }
      continue;
    } else if constexpr (Filtered) {
      // The set and the code of each degree in one branch on it. An end
      // atom's set is its neighbour's bonds, which the first layer emitted.
      // The set of an atom of more neighbours holds its own bonds, to two
      // atoms at least, which no other atom has both of: the only set of
      // the first layer it can equal is the atom's own.
      const auto record = [&](uint64_t grown_bonds, auto code) {
        if (grown_bonds == set) return;
        const uint32_t h = code(hash_combine(layer, codes[a]));
        const size_t same = last_sets.add_or_find(grown_bonds, emitted_count);
        if (same == LayerSets::kNew) {
          emitted[emitted_count++] = {h, atom};
        } else {
          settle_equal_sets(h, atom, same, emitted, live);
        }
      };
      const auto fixed = [&]<size_t D>(std::integral_constant<size_t, D>) {
        record(fixed_degree_set<D>(set, row, sets),
               [&](uint32_t h) { return fixed_degree_hash<D>(h, row, bond_keys, codes); });
      };
      switch (degree) {
        case 1:
          break;
        case 2:
          fixed(std::integral_constant<size_t, 2>{});
          break;
        case 3:
          fixed(std::integral_constant<size_t, 3>{});
          break;
        case 4:
          fixed(std::integral_constant<size_t, 4>{});
          break;
        default:
          record(grown_set(set, row, degree, sets),
                 [&](uint32_t h) { return any_degree_hash(h, row, degree, bond_keys, codes); });
      }
    } else {
      set = grown_set(set, row, degree, sets);
      const bool earlier = is_first_layer_set(set, a, row, stars);
      if (Last && earlier) continue;
      bool found = false;
      size_t slot = 0;
      if (!earlier) slot = seen.probe<1>(&set, found);
      const size_t holder = found ? seen.emitted_at(slot) : 0;
      if (Last && found && holder < layer_start) continue;
      const uint32_t h = neighborhood_hash(hash_combine(layer, codes[a]), row, degree, bond_keys, codes);
      if constexpr (!Last) {
        next_codes[a] = h;
        next_sets[a] = set;
      }
      if (!earlier && !found) {
        seen.insert_at<1>(slot, &set, emitted_count);
        emitted[emitted_count++] = {h, atom};
      } else if (found && holder >= layer_start) {
        settle_equal_sets(h, atom, holder, emitted, live);
      } else {
        live[a] = 0;
      }
    }
  }
  if constexpr (First) {
    for (size_t a = rows; a < n; ++a) {
      live[a] = 0;
      if constexpr (!Last) next_codes[a] = 0;
    }
  }
  table = seen;
  count = emitted_count;
  if constexpr (First) grown = emitted_count - layer_start;
  return grown;
}

// Every layer up to `radius`; the count of environments emitted.
template <bool BondTypes>
size_t grow_layers(const model::TopologyBlock& topology, std::span<const uint32_t> atom_invariants,
                   uint32_t radius, FlatScratch& s) {
  const size_t n = topology.atom_count();
  const model::Adjacency& adjacency = topology.adjacency();
  const std::vector<model::Bond>& bonds = topology.bonds();
  s.bond_keys.resize_for_overwrite(std::max<size_t>(1, bonds.size()));
  s.stars.resize_for_overwrite(n);
  uint64_t* stars = s.stars.data();
  std::fill_n(stars, n, 0);
  uint64_t bit = 1;
  for (size_t b = 0; b < bonds.size(); ++b, bit <<= 1) {
    s.bond_keys[b] = bond_key_high(BondTypes ? static_cast<uint32_t>(bonds[b].order) : 1u);
    stars[bonds[b].begin.value] |= bit;
    stars[bonds[b].end.value] |= bit;
  }
  s.codes.resize_for_overwrite(n);
  s.next_codes.resize_for_overwrite(n);
  s.sets.resize_for_overwrite(n);
  s.next_sets.resize_for_overwrite(n);
  s.live.resize_for_overwrite(n);
  // The table holds the sets of the layers past the first, unless the
  // second is the last, which finds its own in `last_sets`.
  if (radius > 2) s.seen.reset(1, std::min<size_t>(radius - 1, 3) * n);
  if (radius == 2) s.last_sets.reset(2 * n);
  SeenWords::Cursor seen(s.seen);
  LayerView v{n,
              adjacency.offsets().data(),
              adjacency.entries().data(),
              std::min(n, adjacency.offsets().size() - 1),
              s.bond_keys.data(),
              stars,
              atom_invariants.data(),
              s.next_codes.data(),
              s.sets.data(),
              s.next_sets.data(),
              s.live.data(),
              nullptr,
              &s.last_sets};
  uint64_t* written = s.next_sets.data();
  uint64_t* other = s.sets.data();
  size_t count = 0;
  // Each layer has room for a record of every atom; once every atom is
  // dead the layers left add nothing, however large the radius.
  for (uint32_t layer = 0; layer < radius; ++layer) {
    s.emitted.resize_for_overwrite(count + n);
    v.emitted = s.emitted.data();
    const bool first = layer == 0;
    const bool last = layer + 1 == radius;
    size_t grown = 0;
    if (first && last) {
      grown = grow_layer<true, true>(v, layer, seen, count);
    } else if (first) {
      grown = grow_layer<true, false>(v, layer, seen, count);
    } else if (last && layer == 1) {
      grown = grow_layer<false, true, true>(v, layer, seen, count);
    } else if (last) {
      grown = grow_layer<false, true>(v, layer, seen, count);
    } else {
      grown = grow_layer<false, false>(v, layer, seen, count);
    }
    if (grown == 0 || last) break;
    swap(s.codes, s.next_codes);
    v.codes = s.codes.data();
    v.next_codes = s.next_codes.data();
    // The sets written take turns between the two lists.
    if (first) {
      v.sets = stars;
    } else {
      v.sets = written;
      std::swap(written, other);
    }
    v.next_sets = written;
  }
  seen.keep();
  return count;
}

// The bit of each of `count` items set, two a step: the loop's own count
// and test cost half as much as setting one bit.
template <class T, class Bit, class Set>
void set_each(const T* items, size_t count, Bit bit, Set& set_bit) {
  size_t i = 0;
  for (; i + 1 < count; i += 2) {
    set_bit(bit(items[i]));
    set_bit(bit(items[i + 1]));
  }
  if (i < count) set_bit(bit(items[i]));
}

// Every code's folded bit set, the width's kind settled once for the run.
template <class Fold>
void set_folded(std::span<const uint32_t> atom_invariants, const Emitted* emitted, size_t count, Fold fold,
                Fingerprint& fp) {
  fp.fill_unchecked([&](auto set_bit) {
    set_each(atom_invariants.data(), atom_invariants.size(), fold, set_bit);
    set_each(emitted, count, [&](const Emitted& e) { return fold(e.code); }, set_bit);
  });
}

}  // namespace

bool flat_layers_apply(const MorganArguments& args, const FingerprintCallArguments& call,
                       const model::TopologyBlock& topology) {
  const FingerprintArguments& common = args.common;
  return !common.countSimulation && common.numBitsPerFeature == 1 && common.fpSize != 0 &&
         !common.includeChirality && args.hasAtomInvariants && args.hasBondInvariants && !args.bondChirality &&
         args.atomInvariants.kind == AtomInvariantsKind::Connectivity && !args.onlyNonzeroInvariants &&
         !args.includeRedundantEnvironments && !call.from_atoms && !call.custom_atom_invariants &&
         !call.custom_bond_invariants && topology.bond_count() <= kMaxBonds;
}

void flat_bits(const model::TopologyBlock& topology, std::span<const uint32_t> atom_invariants, uint32_t radius,
               bool use_bond_types, Fingerprint& fp) {
  const size_t n = topology.atom_count();
  atom_invariants = atom_invariants.first(n);
  ScratchLease<FlatScratch> lease(n);
  FlatScratch& s = lease.get();
  size_t count = 0;
  if (radius != 0 && n != 0) {
    count = use_bond_types ? grow_layers<true>(topology, atom_invariants, radius, s)
                           : grow_layers<false>(topology, atom_invariants, radius, s);
  }
  const uint32_t width = fp.n_bits();
  const Emitted* emitted = s.emitted.data();
  if ((width & (width - 1)) == 0) {
    set_folded(atom_invariants, emitted, count, [mask = width - 1](uint32_t code) { return code & mask; }, fp);
  } else {
    set_folded(atom_invariants, emitted, count, [width](uint32_t code) { return code % width; }, fp);
  }
}

}  // namespace brevantis::fingerprints::morgan
