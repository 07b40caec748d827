#include "fingerprints/morgan/flat_layers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "fingerprints/morgan/neighbor_keys.hpp"
#include "fingerprints/morgan/seen_sets.hpp"
#include "support/pod_buffer.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::fingerprints::morgan {

namespace {

constexpr size_t kMaxBonds = 64;

// An environment of a layer past the first: its code and centre.
struct Emitted {
  uint32_t code;
  uint32_t atom;
};

template <class T>
using WrittenList = support::detail::PodBuffer<T>;

struct FlatScratch {
  // Per bond, the high half of the keys it makes.
  WrittenList<uint64_t> bond_keys;
  // Codes and bond sets of the layer before and of the layer being grown.
  WrittenList<uint32_t> codes;
  WrittenList<uint32_t> next_codes;
  WrittenList<uint64_t> sets;
  WrittenList<uint64_t> next_sets;
  // Per atom, its neighbour count while it grows; 0 once it is dead.
  WrittenList<uint32_t> live;
  WrittenList<Emitted> emitted;
  SeenWords seen;
};

// What one layer reads and writes, as plain pointers that the loop keeps
// in registers.
struct LayerView {
  size_t n;
  const uint64_t* offsets;
  const AdjacencyEntry* entries;
  size_t rows;
  const uint64_t* bond_keys;
  const uint32_t* codes;
  uint32_t* next_codes;
  const uint64_t* sets;
  uint64_t* next_sets;
  uint32_t* live;
  Emitted* emitted;
};

// The code of an atom of D neighbours, its keys sorted by a network; the
// steps are spelled out per neighbour so that no loop is left to unroll.
template <size_t D>
[[gnu::always_inline]] inline uint32_t fixed_degree_hash(uint32_t h, const AdjacencyEntry* row,
                                                         const uint64_t* bond_keys, const uint32_t* codes) {
  return [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    std::array<uint64_t, D> k{(bond_keys[row[I].bond.value] | codes[row[I].neighbor.value])...};
    sort_network(k);
    ((h = hash_combine(h, kSmallBondPairHashes(k[I]))), ...);
    return h;
  }(std::make_index_sequence<D>{});
}

[[gnu::noinline]] uint32_t any_degree_hash(uint32_t h, const AdjacencyEntry* row, size_t degree,
                                           const uint64_t* bond_keys, const uint32_t* codes) {
  std::array<uint64_t, kMaxBonds> k;
  for (size_t i = 0; i < degree; ++i) k[i] = bond_keys[row[i].bond.value] | codes[row[i].neighbor.value];
  sort_keys(k.data(), degree);
  for (size_t i = 0; i < degree; ++i) h = hash_combine(h, kSmallBondPairHashes(k[i]));
  return h;
}

[[gnu::always_inline]] inline uint32_t neighborhood_hash(uint32_t h, const AdjacencyEntry* row, size_t degree,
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
[[gnu::always_inline]] inline uint64_t fixed_degree_set(uint64_t set, const AdjacencyEntry* row,
                                                        const uint64_t* sets) {
  return [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    return (set | ... | sets[row[I].neighbor.value]);
  }(std::make_index_sequence<D>{});
}

[[gnu::always_inline]] inline uint64_t grown_set(uint64_t set, const AdjacencyEntry* row, size_t degree,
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

// One layer over the atoms still growing, pruned as its records come; the
// count of records. In the first layer the rows are read from the
// adjacency and each atom's set is its own bonds; in the last no code or
// set is kept for a layer after it, and a record whose set an earlier layer
// emitted is pruned before its code is computed. `count` is the number of
// environments emitted before the layer, and after it on return.
template <bool First, bool Last>
size_t grow_layer(const LayerView& v, uint32_t layer, SeenWords::Cursor& table, size_t& count) {
  SeenWords::Cursor seen = table;
  const size_t layer_start = count;
  size_t emitted_count = count;
  size_t grown = 0;
  const uint32_t* codes = v.codes;
  const uint64_t* sets = v.sets;
  uint32_t* next_codes = v.next_codes;
  uint64_t* next_sets = v.next_sets;
  uint32_t* live = v.live;
  Emitted* emitted = v.emitted;
  for (size_t a = 0; a < v.n; ++a) {
    uint64_t set = 0;
    size_t degree = 0;
    if constexpr (First) {
      if (a < v.rows) {
        const size_t begin = v.offsets[a];
        degree = v.offsets[a + 1] - begin;
        for (size_t i = 0; i < degree; ++i) set |= uint64_t{1} << v.entries[begin + i].bond.value;
      }
      live[a] = static_cast<uint32_t>(degree);
    } else {
      degree = live[a];
      set = sets[a];
    }
    if (degree == 0) {
      if constexpr (!Last) {
        next_codes[a] = 0;
        next_sets[a] = set;
      }
      continue;
    }
    ++grown;
    // An atom with neighbours has its row.
    const AdjacencyEntry* row = v.entries + v.offsets[a];
    if constexpr (!First) set = grown_set(set, row, degree, sets);
    bool found = false;
    const size_t slot = seen.probe<1>(&set, found);
    const size_t holder = found ? seen.emitted_at(slot) : 0;
    if (Last && found && holder < layer_start) continue;
    const uint32_t h = neighborhood_hash(hash_combine(layer, codes[a]), row, degree, v.bond_keys, codes);
    if constexpr (!Last) {
      next_codes[a] = h;
      next_sets[a] = set;
    }
    const uint32_t atom = static_cast<uint32_t>(a);
    if (!found) {
      seen.insert_at<1>(slot, &set, emitted_count);
      emitted[emitted_count++] = {h, atom};
    } else if (holder >= layer_start && h < emitted[holder].code) {
      // Of equal sets in one layer the smaller code, then the smaller atom
      // (the one met first), is emitted.
      live[emitted[holder].atom] = 0;
      emitted[holder] = {h, atom};
    } else {
      live[a] = 0;
    }
  }
  table = seen;
  count = emitted_count;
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
  for (size_t b = 0; b < bonds.size(); ++b) {
    s.bond_keys[b] = bond_key_high(BondTypes ? static_cast<uint32_t>(bonds[b].order) : 1u);
  }
  s.codes.resize_for_overwrite(n);
  s.next_codes.resize_for_overwrite(n);
  s.sets.resize_for_overwrite(n);
  s.next_sets.resize_for_overwrite(n);
  s.live.resize_for_overwrite(n);
  s.seen.reset(1, std::min<size_t>(radius, 4) * n);
  SeenWords::Cursor seen(s.seen);
  LayerView v{n,
              adjacency.offsets().data(),
              adjacency.entries().data(),
              std::min(n, adjacency.offsets().size() - 1),
              s.bond_keys.data(),
              atom_invariants.data(),
              s.next_codes.data(),
              s.sets.data(),
              s.next_sets.data(),
              s.live.data(),
              nullptr};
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
    } else if (last) {
      grown = grow_layer<false, true>(v, layer, seen, count);
    } else {
      grown = grow_layer<false, false>(v, layer, seen, count);
    }
    if (grown == 0 || last) break;
    swap(s.codes, s.next_codes);
    swap(s.sets, s.next_sets);
    v.codes = s.codes.data();
    v.next_codes = s.next_codes.data();
    v.sets = s.sets.data();
    v.next_sets = s.next_sets.data();
  }
  seen.keep();
  return count;
}

// Every code's folded bit set, the width's kind settled once for the run.
template <class Fold>
void set_folded(std::span<const uint32_t> atom_invariants, const Emitted* emitted, size_t count, Fold fold,
                Fingerprint& fp) {
  fp.fill_uncounted([&](auto set_bit) {
    for (const uint32_t code : atom_invariants) set_bit(fold(code));
    for (size_t i = 0; i < count; ++i) set_bit(fold(emitted[i].code));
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
