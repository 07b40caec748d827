#include "core/aromaticity_fused.hpp"
#include "support/try.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace brevantis::core::aromaticity {
namespace {

AromaticityError unsupported(std::string_view field, std::string_view detail) {
  return AromaticityError::UnsupportedState{std::string(field), std::string(detail)};
}

AromaticityError overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

// Inserts into a sorted vector of distinct values.
void insert_sorted(std::vector<size_t>& set, size_t value) {
  auto it = std::lower_bound(set.begin(), set.end(), value);
  if (it == set.end() || *it != value) set.insert(it, value);
}

bool holds(std::span<const size_t> list, size_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Grows `subset` to `k` rings by every extension in `extension`, calling
// `visit` once for each connected set of `k` rings whose lowest ring is
// `root`. Each extension ring only brings neighbours not adjacent to the
// subset grown so far, so no set is met twice. The depth is at most k.
template <class Visit>
std::expected<void, AromaticityError> extend_subset(const IndexTable& neighbors, size_t k, size_t root,
                                                    std::vector<size_t>& subset,
                                                    std::vector<size_t> extension, Visit& visit) {
  if (subset.size() == k) return visit(subset);
  while (!extension.empty()) {
    const size_t w = extension.back();
    extension.pop_back();
    if (w >= neighbors.size()) {
      return std::unexpected(unsupported("fused ring subset", "selected ring index is out of range"));
    }
    std::vector<size_t> next = extension;
    for (size_t u : neighbors[w]) {
      if (u <= root || holds(subset, u) || holds(next, u)) continue;
      const bool touches_subset =
          std::any_of(subset.begin(), subset.end(), [&](size_t s) { return holds(neighbors[s], u); });
      if (!touches_subset) next.push_back(u);
    }
    subset.push_back(w);
    BV_TRY(extend_subset(neighbors, k, root, subset, std::move(next), visit));
    subset.pop_back();
  }
  return {};
}

// Every connected set of `k` rings of the system, each once.
template <class Visit>
std::expected<void, AromaticityError> for_each_connected_subset(std::span<const size_t> system,
                                                                const IndexTable& neighbors, size_t k,
                                                                Visit&& visit) {
  std::vector<size_t> subset;
  for (size_t root : system) {
    if (root >= neighbors.size()) {
      return std::unexpected(unsupported("fused ring subset", "selected ring index is out of range"));
    }
    std::vector<size_t> extension;
    for (size_t u : neighbors[root]) {
      if (u > root) extension.push_back(u);
    }
    subset.assign(1, root);
    BV_TRY(extend_subset(neighbors, k, root, subset, std::move(extension), visit));
  }
  return {};
}

}  // namespace

IndexTable fused_ring_neighbors(const IndexTable& ring_bonds) {
  const size_t n = ring_bonds.size();
  IndexTable neighbors(n);
  // (bond, ring) pairs of the rings that may have neighbours, for lookups
  // of the rings holding a bond.
  std::vector<std::pair<size_t, size_t>> holders;
  for (size_t r = 0; r < n; ++r) {
    if (ring_bonds[r].size() > kMaxFusedRingBonds) continue;
    for (size_t b : ring_bonds[r]) holders.emplace_back(b, r);
  }
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());

  std::vector<std::pair<size_t, size_t>> shared;  // (ring j, bonds of ring i in it)
  for (size_t i = 0; i < n; ++i) {
    if (ring_bonds[i].empty() || ring_bonds[i].size() > kMaxFusedRingBonds) continue;
    shared.clear();
    for (size_t b : ring_bonds[i]) {
      auto it = std::lower_bound(holders.begin(), holders.end(), std::pair<size_t, size_t>(b, i + 1));
      for (; it != holders.end() && it->first == b; ++it) {
        auto s =
            std::find_if(shared.begin(), shared.end(), [&](const auto& p) { return p.first == it->second; });
        if (s == shared.end()) {
          shared.emplace_back(it->second, 1);
        } else {
          ++s->second;
        }
      }
    }
    std::sort(shared.begin(), shared.end());
    for (const auto& [j, count] : shared) {
      if (count != 1) continue;
      neighbors[i].push_back(j);
      neighbors[j].push_back(i);
    }
  }
  return neighbors;
}

std::expected<std::vector<size_t>, AromaticityError> collect_fused_system(size_t start,
                                                                          const IndexTable& neighbors,
                                                                          std::vector<uint8_t>& done) {
  if (start >= neighbors.size() || start >= done.size()) {
    return std::unexpected(unsupported("fused ring index", "ring neighbor map index is out of range"));
  }
  std::vector<size_t> system{start};
  done[start] = 1;
  std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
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
  return system;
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

std::expected<bool, AromaticityError> passes_huckel_rule(std::span<const size_t> atoms,
                                                         std::span<const PiDonorClass> donors,
                                                         size_t min_atoms) {
  if (atoms.empty() || atoms.size() < min_atoms) return false;
  uint32_t low = 0;
  uint32_t high = 0;
  bool seen_any = false;
  for (size_t atom : atoms) {
    if (atom >= donors.size()) {
      return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(atom), donors.size()});
    }
    uint32_t add_low = 0;
    uint32_t add_high = 0;
    switch (donors[atom]) {
      case PiDonorClass::One:
        add_low = add_high = 1;
        break;
      case PiDonorClass::Two:
        add_low = add_high = 2;
        break;
      case PiDonorClass::OneOrTwo:
        add_low = 1;
        add_high = 2;
        break;
      case PiDonorClass::Any:
        // An undetermined atom may adjust the count once per system.
        if (seen_any) return false;
        seen_any = true;
        add_low = 1;
        add_high = 2;
        break;
      case PiDonorClass::Vacant:
      case PiDonorClass::NotDonor:
        break;
    }
    if (low > std::numeric_limits<uint32_t>::max() - add_low) {
      return std::unexpected(overflow("minimum aromatic electrons"));
    }
    if (high > std::numeric_limits<uint32_t>::max() - add_high) {
      return std::unexpected(overflow("maximum aromatic electrons"));
    }
    low += add_low;
    high += add_high;
  }
  if (high < 6) return high == 2;
  for (uint32_t v = low; v <= high; ++v) {
    if (v % 4 == 2) return true;
    if (v == high) break;
  }
  return false;
}

std::expected<std::vector<size_t>, AromaticityError> subset_system_atoms(size_t atom_count,
                                                                         const IndexTable& ring_atoms,
                                                                         std::span<const size_t> subset) {
  std::vector<size_t> all;
  for (size_t r : subset) {
    if (r >= ring_atoms.size())
      return std::unexpected(unsupported("fused atom ring id", "ring index is out of range"));
    for (size_t a : ring_atoms[r]) {
      if (a >= atom_count) return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(a), atom_count});
      all.push_back(a);
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<size_t> atoms;
  for (size_t i = 0; i < all.size();) {
    size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    if (j - i > std::numeric_limits<uint8_t>::max())
      return std::unexpected(overflow("fused atom occurrence count"));
    if (j - i <= 2) atoms.push_back(all[i]);
    i = j;
  }
  return atoms;
}

std::expected<void, AromaticityError> mark_subset_aromatic(std::span<model::Atom> atoms,
                                                           std::span<model::Bond> bonds,
                                                           const IndexTable& ring_bonds,
                                                           std::span<const size_t> subset,
                                                           std::vector<size_t>& done_bonds) {
  const size_t bond_count = bonds.size();
  const size_t atom_count = atoms.size();
  std::vector<size_t> all;
  for (size_t r : subset) {
    if (r >= ring_bonds.size())
      return std::unexpected(unsupported("aromatic ring id", "ring index is out of range"));
    for (size_t b : ring_bonds[r]) {
      if (b >= bond_count) return std::unexpected(AromaticityError::BondOutOfRange{BondId(b), bond_count});
      all.push_back(b);
    }
  }
  std::sort(all.begin(), all.end());
  for (size_t i = 0; i < all.size();) {
    size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    if (j - i > std::numeric_limits<uint8_t>::max())
      return std::unexpected(overflow("fused bond occurrence count"));
    if (j - i == 1) {
      const size_t b = all[i];
      model::Bond& bond = bonds[b];
      bond.is_aromatic = true;
      if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Double) {
        bond.order = model::BondOrder::Aromatic;
        for (size_t end : {bond.begin.value, bond.end.value}) {
          if (end >= atom_count)
            return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(end), atom_count});
          atoms[end].properties.is_aromatic = true;
        }
      }
      insert_sorted(done_bonds, b);
    }
    i = j;
  }
  return {};
}

void record_aromatic_rings(std::span<const size_t> subset, std::vector<size_t>& aromatic_rings) {
  for (size_t r : subset) insert_sorted(aromatic_rings, r);
}

std::expected<size_t, AromaticityError> huckel_fused_system(
    std::span<model::Atom> atoms, std::span<model::Bond> bonds, const IndexTable& ring_atoms,
    const IndexTable& ring_bonds, std::span<const size_t> system, std::span<const PiDonorClass> donors,
    const IndexTable& neighbors, size_t min_atoms) {
  const size_t n = system.size();
  if (n == 0) return 0;
  std::vector<size_t> system_bonds;
  for (size_t r : system) {
    if (r >= ring_bonds.size())
      return std::unexpected(unsupported("fused ring id", "ring index is out of range"));
    system_bonds.insert(system_bonds.end(), ring_bonds[r].begin(), ring_bonds[r].end());
  }
  std::sort(system_bonds.begin(), system_bonds.end());
  system_bonds.erase(std::unique(system_bonds.begin(), system_bonds.end()), system_bonds.end());

  std::vector<size_t> done_bonds;
  std::vector<size_t> aromatic_rings;
  auto test_subset = [&](std::span<const size_t> subset) -> std::expected<void, AromaticityError> {
    const std::vector<size_t> counted = BV_TRY(subset_system_atoms(atoms.size(), ring_atoms, subset));
    const bool aromatic = BV_TRY(passes_huckel_rule(counted, donors, min_atoms));
    if (!aromatic) return {};
    BV_TRY(mark_subset_aromatic(atoms, bonds, ring_bonds, subset, done_bonds));
    record_aromatic_rings(subset, aromatic_rings);
    return {};
  };
  // Marking only adds flags and the donor classes are fixed, so the order in
  // which the subsets of one size are tried does not matter; only connected
  // subsets count, and they are enumerated directly rather than filtered out
  // of all combinations, which keeps large fused systems linear.
  for (size_t k = 1; k <= std::min(n, kMaxSubsetRings); ++k) {
    if (n > kLargeSystemRings && k == 3) break;
    if (done_bonds.size() == system_bonds.size()) break;
    if (neighbors.empty() || k == 1) {
      std::vector<size_t> positions(k);
      std::vector<size_t> subset;
      for (size_t i = 0; i < k; ++i) positions[i] = i;
      do {
        subset.clear();
        for (size_t p : positions) subset.push_back(system[p]);
        BV_TRY(test_subset(subset));
      } while (next_ring_combination(positions, n));
    } else {
      BV_TRY(for_each_connected_subset(system, neighbors, k, test_subset));
    }
  }
  return aromatic_rings.size();
}

}  // namespace brevantis::core::aromaticity
