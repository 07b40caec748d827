#include "aromaticity/aromaticity_fused.hpp"

#include "diagnostics/try.hpp"
#include "scratch/scratch_lease.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace brevantis::aromaticity {
namespace {

AromaticityError unsupported(std::string_view field, std::string_view detail) {
  return AromaticityError::UnsupportedState{std::string(field), std::string(detail)};
}

AromaticityError fused_overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

// Lists here are a ring's few entries: a plain loop, inlined, beats a call.
bool holds(std::span<const size_t> list, size_t value) {
  for (const size_t x : list) {
    if (x == value) return true;
  }
  return false;
}

constexpr uint32_t kNoRing = std::numeric_limits<uint32_t>::max();

// Buffers of the neighbour search and of the subset tests, kept per thread
// between molecules. The counters are all zero between uses; the stamps say
// "seen in the current system" by holding its generation.
struct FusedScratch {
  // fused_ring_neighbors
  std::vector<uint32_t> holder_count, last_holder, shared;
  std::vector<size_t> holder_offsets, holders, touched_rings;
  std::vector<std::pair<size_t, size_t>> edges;
  // huckel_fused_system
  std::vector<uint32_t> atom_hits, bond_hits, bond_seen, bond_done, ring_done;
  std::vector<size_t> touched_atoms, touched_bonds, extensions, subset;
  uint32_t generation = 0;
};

// The depth-first stack of collect_fused_system.
struct StackScratch {
  std::vector<std::pair<size_t, size_t>> stack;
};

// Grows a zero-filled counter row to cover `size` entries.
void cover(std::vector<uint32_t>& row, size_t size) {
  if (row.size() < size) row.resize(size, 0);
}

// Grows `subset` to `k` rings by every extension in extensions[begin, end),
// calling `visit` once for each connected set of `k` rings whose lowest ring
// is `root`. Each extension ring only brings neighbours not adjacent to the
// subset grown so far, so no set is met twice. The depth is at most k; each
// level keeps its extensions on the shared stack above its parent's.
template <class Visit>
std::expected<void, AromaticityError> extend_subset(const RingRows& neighbors, size_t k, size_t root,
                                                    std::vector<size_t>& subset,
                                                    std::vector<size_t>& extensions, size_t begin,
                                                    Visit& visit) {
  if (subset.size() == k) return visit(std::span<const size_t>(subset));
  size_t end = extensions.size();
  while (end > begin) {
    const size_t w = extensions[--end];
    if (w >= neighbors.size()) {
      return std::unexpected(unsupported("fused ring subset", "selected ring index is out of range"));
    }
    const size_t next = extensions.size();
    for (size_t i = begin; i < end; ++i) {
      const size_t kept = extensions[i];
      extensions.push_back(kept);
    }
    for (size_t u : neighbors[w]) {
      if (u <= root || holds(subset, u)) continue;
      if (holds(std::span<const size_t>(extensions).subspan(next), u)) continue;
      const bool touches_subset =
          std::any_of(subset.begin(), subset.end(), [&](size_t s) { return holds(neighbors[s], u); });
      if (!touches_subset) extensions.push_back(u);
    }
    subset.push_back(w);
    BV_TRY(extend_subset(neighbors, k, root, subset, extensions, next, visit));
    subset.pop_back();
    extensions.resize(next);
  }
  return {};
}

// Every connected set of `k` rings of the system, each once.
template <class Visit>
std::expected<void, AromaticityError> for_each_connected_subset(std::span<const size_t> system,
                                                                const RingRows& neighbors, size_t k,
                                                                std::vector<size_t>& subset,
                                                                std::vector<size_t>& extensions,
                                                                Visit&& visit) {
  for (size_t root : system) {
    if (root >= neighbors.size()) {
      return std::unexpected(unsupported("fused ring subset", "selected ring index is out of range"));
    }
    extensions.clear();
    for (size_t u : neighbors[root]) {
      if (u > root) extensions.push_back(u);
    }
    subset.assign(1, root);
    BV_TRY(extend_subset(neighbors, k, root, subset, extensions, 0, visit));
  }
  return {};
}

// The subset tests of one fused system: a subset passes on the electrons of
// the atoms held by one or two of its rings, and marks the bonds held by
// exactly one of its rings. Counts the bonds and rings marked so far.
class SubsetSearch {
 public:
  SubsetSearch(FusedScratch& sc, uint32_t generation, std::span<model::Atom> atoms,
               std::span<model::Bond> bonds, const RingRows& ring_atoms, const RingRows& ring_bonds,
               std::span<const PiDonorClass> donors, size_t min_atoms)
      : sc(sc),
        generation(generation),
        atoms(atoms),
        bonds(bonds),
        ring_atoms(ring_atoms),
        ring_bonds(ring_bonds),
        donors(donors),
        min_atoms(min_atoms) {}

  std::expected<bool, AromaticityError> subset_passes(std::span<const size_t> subset);
  std::expected<void, AromaticityError> mark_subset(std::span<const size_t> subset);
  std::expected<void, AromaticityError> test_subset(std::span<const size_t> subset) {
    const bool aromatic = BV_TRY(subset_passes(subset));
    if (aromatic) BV_TRY(mark_subset(subset));
    return {};
  }

  size_t done_bonds = 0;
  size_t aromatic_rings = 0;

 private:
  FusedScratch& sc;
  const uint32_t generation;
  std::span<model::Atom> atoms;
  std::span<model::Bond> bonds;
  const RingRows& ring_atoms;
  const RingRows& ring_bonds;
  std::span<const PiDonorClass> donors;
  const size_t min_atoms;
};

// Atoms held by three or more rings of the subset stay out of its electron
// count. The sums do not depend on the order the atoms are met in.
std::expected<bool, AromaticityError> SubsetSearch::subset_passes(std::span<const size_t> subset) {
  sc.touched_atoms.clear();
  auto release = [&] {
    for (size_t a : sc.touched_atoms) sc.atom_hits[a] = 0;
  };
  for (size_t r : subset) {
    if (r >= ring_atoms.size()) {
      release();
      return std::unexpected(unsupported("fused atom ring id", "ring index is out of range"));
    }
    for (size_t a : ring_atoms[r]) {
      if (a >= atoms.size()) {
        release();
        return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(a), atoms.size()});
      }
      if (sc.atom_hits[a]++ == 0) sc.touched_atoms.push_back(a);
    }
  }
  size_t counted = 0;
  bool crowded = false;
  bool open = true;
  size_t beyond_donors = std::numeric_limits<size_t>::max();
  ElectronTally tally;
  for (size_t a : sc.touched_atoms) {
    const uint32_t hits = sc.atom_hits[a];
    sc.atom_hits[a] = 0;
    if (hits > std::numeric_limits<uint8_t>::max()) crowded = true;
    if (hits > 2) continue;
    ++counted;
    if (a >= donors.size()) {
      beyond_donors = std::min(beyond_donors, a);
    } else if (open) {
      auto added = tally.add(donors[a]);
      if (!added) {
        for (size_t rest : sc.touched_atoms) sc.atom_hits[rest] = 0;
        return std::unexpected(std::move(added).error());
      }
      open = *added;
    }
  }
  if (crowded) return std::unexpected(fused_overflow("fused atom occurrence count"));
  if (counted == 0 || counted < min_atoms) return false;
  // Counted in ascending order, every atom with a donor class comes before
  // the first one without, so a second undetermined atom decides first.
  if (!open) return false;
  if (beyond_donors != std::numeric_limits<size_t>::max()) {
    return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(beyond_donors), donors.size()});
  }
  return tally.passes();
}

// Marks the bonds held by exactly one ring of the subset, and their atoms.
std::expected<void, AromaticityError> SubsetSearch::mark_subset(std::span<const size_t> subset) {
  sc.touched_bonds.clear();
  auto release = [&] {
    for (size_t b : sc.touched_bonds) sc.bond_hits[b] = 0;
  };
  for (size_t r : subset) {
    if (r >= ring_bonds.size()) {
      release();
      return std::unexpected(unsupported("aromatic ring id", "ring index is out of range"));
    }
    for (size_t b : ring_bonds[r]) {
      if (b >= bonds.size()) {
        release();
        return std::unexpected(AromaticityError::BondOutOfRange{BondId(b), bonds.size()});
      }
      if (sc.bond_hits[b]++ == 0) sc.touched_bonds.push_back(b);
    }
  }
  // The first fault in bond order is the one reported; nothing is marked then.
  size_t fault = std::numeric_limits<size_t>::max();
  for (size_t b : sc.touched_bonds) {
    const uint32_t hits = sc.bond_hits[b];
    if (hits > std::numeric_limits<uint8_t>::max()) {
      fault = std::min(fault, b);
    } else if (hits == 1) {
      const model::Bond& bond = bonds[b];
      const bool reordered = bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Double;
      if (reordered && (bond.begin.value >= atoms.size() || bond.end.value >= atoms.size())) {
        fault = std::min(fault, b);
      }
    }
  }
  if (fault != std::numeric_limits<size_t>::max()) {
    release();
    if (sc.bond_hits[fault] > std::numeric_limits<uint8_t>::max())
      return std::unexpected(fused_overflow("fused bond occurrence count"));
    const model::Bond& bond = bonds[fault];
    const size_t end = bond.begin.value >= atoms.size() ? bond.begin.value : bond.end.value;
    return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(end), atoms.size()});
  }
  for (size_t b : sc.touched_bonds) {
    const uint32_t hits = sc.bond_hits[b];
    sc.bond_hits[b] = 0;
    if (hits != 1) continue;
    mark_bond_aromatic(atoms, bonds[b]);
    if (sc.bond_done[b] != generation) {
      sc.bond_done[b] = generation;
      ++done_bonds;
    }
  }
  for (size_t r : subset) {
    if (sc.ring_done[r] == generation) continue;
    sc.ring_done[r] = generation;
    ++aromatic_rings;
  }
  return {};
}

// The distinct bonds of the system, stamped with the generation; once every
// one is marked, larger subsets cannot add anything. A lone ring with bonds
// is tried once whatever the count, which is then not needed.
std::expected<size_t, AromaticityError> system_bond_count(FusedScratch& sc, uint32_t generation,
                                                          size_t bond_count, const RingRows& ring_bonds,
                                                          std::span<const size_t> system) {
  const bool lone_ring =
      system.size() == 1 && system[0] < ring_bonds.size() && !ring_bonds[system[0]].empty();
  if (lone_ring) return std::numeric_limits<size_t>::max();
  cover(sc.bond_seen, bond_count);
  size_t system_bonds = 0;
  for (size_t r : system) {
    if (r >= ring_bonds.size())
      return std::unexpected(unsupported("fused ring id", "ring index is out of range"));
    for (size_t b : ring_bonds[r]) {
      // A bond beyond the rows can never be marked, so counting it at all
      // keeps the search from stopping early, as it must.
      if (b >= bond_count) {
        ++system_bonds;
        continue;
      }
      if (sc.bond_seen[b] == generation) continue;
      sc.bond_seen[b] = generation;
      ++system_bonds;
    }
  }
  return system_bonds;
}

}  // namespace

RingRows::RingRows(const rings::IndexTable& table) : RingRows() {
  for (const rings::IndexList& row : table) push_row(row);
}

rings::IndexTable RingRows::to_table() const {
  rings::IndexTable table;
  table.reserve(size());
  for (size_t r = 0; r < size(); ++r) table.emplace_back((*this)[r].begin(), (*this)[r].end());
  return table;
}

// Up to this many rings, the pairs are compared directly.
constexpr size_t kDirectPairRings = 8;

namespace {

bool may_fuse(const RingRows& ring_bonds, size_t r) { return ring_bonds[r].size() <= kMaxFusedRingBonds; }

// fused_ring_neighbors for a few rings, comparing each pair directly.
void direct_ring_neighbors(const RingRows& ring_bonds, RingRows& neighbors) {
  const size_t n = ring_bonds.size();
  // A bond listed twice in ring i counts twice, as in the indexed search.
  // Rings whose bonds fall in disjoint classes modulo 64 share none.
  std::array<std::array<bool, kDirectPairRings>, kDirectPairRings> fused{};
  std::array<uint64_t, kDirectPairRings> classes{};
  for (size_t r = 0; r < n; ++r) {
    for (size_t b : ring_bonds[r]) classes[r] |= uint64_t{1} << (b & 63);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!may_fuse(ring_bonds, i)) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (!may_fuse(ring_bonds, j) || (classes[i] & classes[j]) == 0) continue;
      size_t shared = 0;
      for (size_t b : ring_bonds[i]) shared += holds(ring_bonds[j], b) ? 1 : 0;
      fused[i][j] = fused[j][i] = shared == 1;
    }
  }
  neighbors.clear();
  for (size_t r = 0; r < n; ++r) {
    for (size_t s = 0; s < n; ++s) {
      if (fused[r][s]) neighbors.push(s);
    }
    neighbors.end_row();
  }
}

// The rings holding each bond (each ring once, ascending), among the rings
// that may have neighbours, as rows of `sc.holders` from `sc.holder_offsets`.
void index_bond_holders(const RingRows& ring_bonds, FusedScratch& sc) {
  const size_t n = ring_bonds.size();
  size_t bond_span = 0;
  for (size_t r = 0; r < n; ++r) {
    if (!may_fuse(ring_bonds, r)) continue;
    for (size_t b : ring_bonds[r]) bond_span = std::max(bond_span, b + 1);
  }
  sc.holder_count.assign(bond_span, 0);
  sc.last_holder.assign(bond_span, kNoRing);
  for (size_t r = 0; r < n; ++r) {
    if (!may_fuse(ring_bonds, r)) continue;
    for (size_t b : ring_bonds[r]) {
      if (sc.last_holder[b] == r) continue;
      sc.last_holder[b] = static_cast<uint32_t>(r);
      ++sc.holder_count[b];
    }
  }
  sc.holder_offsets.assign(bond_span + 1, 0);
  for (size_t b = 0; b < bond_span; ++b) sc.holder_offsets[b + 1] = sc.holder_offsets[b] + sc.holder_count[b];
  sc.holders.resize(sc.holder_offsets[bond_span]);
  std::fill(sc.last_holder.begin(), sc.last_holder.end(), kNoRing);
  for (size_t b = 0; b < bond_span; ++b) sc.holder_count[b] = 0;
  for (size_t r = 0; r < n; ++r) {
    if (!may_fuse(ring_bonds, r)) continue;
    for (size_t b : ring_bonds[r]) {
      if (sc.last_holder[b] == r) continue;
      sc.last_holder[b] = static_cast<uint32_t>(r);
      sc.holders[sc.holder_offsets[b] + sc.holder_count[b]++] = r;
    }
  }
}

// The pairs (i, j), i < j, sharing exactly one bond, into `sc.edges` by i
// then j; a bond listed twice in ring i counts twice.
void pairs_sharing_one_bond(const RingRows& ring_bonds, FusedScratch& sc) {
  const size_t n = ring_bonds.size();
  sc.edges.clear();
  sc.shared.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (ring_bonds[i].empty() || !may_fuse(ring_bonds, i)) continue;
    sc.touched_rings.clear();
    for (size_t b : ring_bonds[i]) {
      for (size_t h = sc.holder_offsets[b]; h < sc.holder_offsets[b + 1]; ++h) {
        const size_t j = sc.holders[h];
        if (j <= i) continue;
        if (sc.shared[j]++ == 0) sc.touched_rings.push_back(j);
      }
    }
    std::sort(sc.touched_rings.begin(), sc.touched_rings.end());
    for (size_t j : sc.touched_rings) {
      if (sc.shared[j] == 1) sc.edges.emplace_back(i, j);
      sc.shared[j] = 0;
    }
  }
}

// The rows of the n rings' neighbours from the pairs. Filling them in pair
// order keeps each row ascending: ring x first meets the pairs (i, x) with
// i < x, then its own pairs (x, j).
void neighbor_rows_from_pairs(size_t n, FusedScratch& sc, RingRows& neighbors) {
  neighbors.clear();
  std::vector<uint32_t>& degree = sc.shared;
  for (const auto& [i, j] : sc.edges) {
    ++degree[i];
    ++degree[j];
  }
  sc.holder_offsets.assign(n + 1, 0);
  for (size_t r = 0; r < n; ++r) sc.holder_offsets[r + 1] = sc.holder_offsets[r] + degree[r];
  sc.holders.resize(sc.holder_offsets[n]);
  std::fill(degree.begin(), degree.end(), 0);
  for (const auto& [i, j] : sc.edges) {
    sc.holders[sc.holder_offsets[i] + degree[i]++] = j;
    sc.holders[sc.holder_offsets[j] + degree[j]++] = i;
  }
  for (size_t r = 0; r < n; ++r) {
    for (size_t h = sc.holder_offsets[r]; h < sc.holder_offsets[r + 1]; ++h) neighbors.push(sc.holders[h]);
    neighbors.end_row();
  }
}

}  // namespace

void fused_ring_neighbors(const RingRows& ring_bonds, RingRows& neighbors) {
  const size_t n = ring_bonds.size();
  if (n <= kDirectPairRings) {
    direct_ring_neighbors(ring_bonds, neighbors);
    return;
  }
  ScratchLease<FusedScratch> lease(n);
  FusedScratch& sc = lease.get();
  index_bond_holders(ring_bonds, sc);
  pairs_sharing_one_bond(ring_bonds, sc);
  neighbor_rows_from_pairs(n, sc, neighbors);
}

std::expected<void, AromaticityError> collect_fused_system(size_t start, const RingRows& neighbors,
                                                           std::vector<uint8_t>& done,
                                                           std::vector<size_t>& system) {
  if (start >= neighbors.size() || start >= done.size()) {
    return std::unexpected(unsupported("fused ring index", "ring neighbor map index is out of range"));
  }
  ScratchLease<StackScratch> lease(neighbors.size());
  std::vector<std::pair<size_t, size_t>>& stack = lease.get().stack;
  system.push_back(start);
  done[start] = 1;
  stack.assign(1, {start, 0});
  while (!stack.empty()) {
    auto& [ring, pos] = stack.back();
    if (ring >= neighbors.size() || pos >= neighbors[ring].size()) {
      stack.pop_back();
      continue;
    }
    const size_t next = neighbors[ring][pos++];
    if (next >= done.size()) {
      return std::unexpected(unsupported("fused ring neighbor", "ring neighbor index is out of range"));
    }
    if (done[next] == 0) {
      done[next] = 1;
      system.push_back(next);
      stack.emplace_back(next, 0);
    }
  }
  return {};
}

bool next_ring_combination(std::span<size_t> positions, size_t n) {
  const size_t k = positions.size();
  if (k == 0 || k > n) return false;
  size_t i = k;
  while (i > 0) {
    --i;
    if (positions[i] < n - k + i) {
      ++positions[i];
      for (size_t j = i + 1; j < k; ++j) positions[j] = positions[j - 1] + 1;
      return true;
    }
  }
  return false;
}

AromaticityError ElectronTally::overflow_error(uint32_t add_low) const {
  return low_ > std::numeric_limits<uint32_t>::max() - add_low ? fused_overflow("minimum aromatic electrons")
                                                               : fused_overflow("maximum aromatic electrons");
}

std::expected<bool, AromaticityError> passes_huckel_rule(std::span<const size_t> atoms,
                                                         std::span<const PiDonorClass> donors,
                                                         size_t min_atoms) {
  if (atoms.empty() || atoms.size() < min_atoms) return false;
  ElectronTally tally;
  for (size_t atom : atoms) {
    if (atom >= donors.size()) {
      return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(atom), donors.size()});
    }
    const bool open = BV_TRY(tally.add(donors[atom]));
    if (!open) return false;
  }
  return tally.passes();
}

std::expected<size_t, AromaticityError> huckel_fused_system(
    std::span<model::Atom> atoms, std::span<model::Bond> bonds, const RingRows& ring_atoms,
    const RingRows& ring_bonds, std::span<const size_t> system, std::span<const PiDonorClass> donors,
    const RingRows& neighbors, size_t min_atoms, std::span<const uint8_t> passes_alone) {
  const size_t n = system.size();
  if (n == 0) return 0;
  ScratchLease<FusedScratch> lease(std::max(atoms.size(), bonds.size()));
  FusedScratch& sc = lease.get();
  if (++sc.generation == 0) {
    // The stamps of an earlier generation could match again: start afresh.
    std::fill(sc.bond_seen.begin(), sc.bond_seen.end(), 0);
    std::fill(sc.bond_done.begin(), sc.bond_done.end(), 0);
    std::fill(sc.ring_done.begin(), sc.ring_done.end(), 0);
    sc.generation = 1;
  }
  const uint32_t generation = sc.generation;
  const size_t system_bonds = BV_TRY(system_bond_count(sc, generation, bonds.size(), ring_bonds, system));
  cover(sc.atom_hits, atoms.size());
  cover(sc.bond_hits, bonds.size());
  cover(sc.bond_done, bonds.size());
  cover(sc.ring_done, ring_bonds.size());
  SubsetSearch search(sc, generation, atoms, bonds, ring_atoms, ring_bonds, donors, min_atoms);
  auto test_subset = [&](std::span<const size_t> subset) { return search.test_subset(subset); };
  // Marking only adds flags and the donor classes are fixed, so the order in
  // which the subsets of one size are tried does not matter; only connected
  // subsets count, and they are enumerated directly rather than filtered out
  // of all combinations, which keeps large fused systems linear.
  for (size_t k = 1; k <= std::min(n, kMaxSubsetRings); ++k) {
    if (n > kLargeSystemRings && k == 3) break;
    if (search.done_bonds == system_bonds) break;
    if (k == 1 && !passes_alone.empty()) {
      // The rings alone in the order the combinations below take them.
      for (const size_t r : system) {
        const std::span<const size_t> alone(&r, 1);
        if (r >= passes_alone.size()) {
          BV_TRY(test_subset(alone));
        } else if (passes_alone[r] != 0) {
          BV_TRY(search.mark_subset(alone));
        }
      }
    } else if (neighbors.empty() || k == 1) {
      std::array<size_t, kMaxSubsetRings> positions{};
      std::array<size_t, kMaxSubsetRings> subset{};
      for (size_t i = 0; i < k; ++i) positions[i] = i;
      do {
        for (size_t i = 0; i < k; ++i) subset[i] = system[positions[i]];
        BV_TRY(test_subset(std::span<const size_t>(subset.data(), k)));
      } while (next_ring_combination(std::span<size_t>(positions.data(), k), n));
    } else {
      BV_TRY(for_each_connected_subset(system, neighbors, k, sc.subset, sc.extensions, test_subset));
    }
  }
  return search.aromatic_rings;
}

}  // namespace brevantis::aromaticity
