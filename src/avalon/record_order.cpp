#include "avalon/record_order.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace brevantis::avalon {

namespace {

bool is_permutation_of_atoms(std::span<const uint32_t> ranks, size_t n) {
  if (ranks.size() != n) return false;
  std::vector<uint8_t> taken(n, 0);
  for (uint32_t r : ranks) {
    if (r >= n || taken[r]) return false;
    taken[r] = 1;
  }
  return true;
}

bool bond_ends_valid(const AvalonMolecule& m) {
  const auto n = static_cast<int64_t>(m.atoms.size());
  return std::all_of(m.bonds.begin(), m.bonds.end(), [n](const AvalonBond& b) {
    return b.atoms[0] >= 1 && b.atoms[0] <= n && b.atoms[1] >= 1 && b.atoms[1] <= n;
  });
}

// Each atom's neighbours and the bonds to them, in one buffer: the entries of
// atom a are those from `start[a]` to `start[a + 1]`. Bond ends must be valid.
struct NeighbourRows {
  std::vector<uint32_t> start;
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // neighbour, bond

  explicit NeighbourRows(const AvalonMolecule& m)
      : start(m.atoms.size() + 1, 0), entries(2 * m.bonds.size()) {
    for (const AvalonBond& b : m.bonds) {
      ++start[static_cast<size_t>(b.atoms[0])];
      ++start[static_cast<size_t>(b.atoms[1])];
    }
    for (size_t a = 1; a < start.size(); ++a) start[a] += start[a - 1];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t k = 0; k < m.bonds.size(); ++k) {
      const auto a = static_cast<uint32_t>(m.bonds[k].atoms[0] - 1),
                 c = static_cast<uint32_t>(m.bonds[k].atoms[1] - 1);
      entries[fill[a]++] = {c, static_cast<uint32_t>(k)};
      entries[fill[c]++] = {a, static_cast<uint32_t>(k)};
    }
  }
  std::span<std::pair<uint32_t, uint32_t>> of(size_t atom) {
    return std::span(entries).subspan(start[atom], start[atom + 1] - start[atom]);
  }
};

}  // namespace

bool some_bond_on_two_cycles(const AvalonMolecule& m) {
  const size_t n = m.atoms.size();
  if (!bond_ends_valid(m)) return true;
  for (const AvalonBond& b : m.bonds) {
    if (b.atoms[0] == b.atoms[1]) return true;
  }
  NeighbourRows around(m);
  // Depth-first: every other bond joins an atom to an ancestor and closes
  // the cycle of the tree path between them; a bond lies on two cycles
  // exactly when two such paths share a tree bond.
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> depth(n, kNone), parent(n, kNone), parent_bond(n, kNone);
  std::vector<uint8_t> covered(m.bonds.size(), 0);
  std::vector<std::pair<size_t, size_t>> stack;  // atom, next neighbour slot
  for (size_t root = 0; root < n; ++root) {
    if (depth[root] != kNone) continue;
    depth[root] = 0;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [v, next] = stack.back();
      const auto row = around.of(v);
      if (next == row.size()) {
        stack.pop_back();
        continue;
      }
      const auto [w, bond] = row[next++];
      if (bond == parent_bond[v]) continue;
      if (depth[w] == kNone) {
        depth[w] = depth[v] + 1;
        parent[w] = v;
        parent_bond[w] = bond;
        stack.emplace_back(w, 0);
        continue;
      }
      if (depth[w] > depth[v]) continue;  // the same cycle, met from its top
      for (size_t x = v; x != w; x = parent[x]) {
        if (covered[parent_bond[x]]) return true;
        covered[parent_bond[x]] = 1;
      }
    }
  }
  return false;
}

// New positions from the ranks: a depth-first walk from the lowest-ranked
// atom not yet reached, stepping to neighbours lowest rank first, numbers the
// atoms. It depends on the ranks alone and keeps bonded atoms close, as a
// written molecule does, which the walks over the record's paths run faster on.
std::vector<uint32_t> walk_positions(const AvalonMolecule& m, std::span<const uint32_t> ranks) {
  const size_t n = m.atoms.size();
  NeighbourRows around(m);
  for (size_t a = 0; a < n; ++a) {
    std::ranges::sort(around.of(a), {}, [&](const auto& entry) { return ranks[entry.first]; });
  }
  std::vector<uint32_t> by_rank(n);
  for (size_t i = 0; i < n; ++i) by_rank[ranks[i]] = static_cast<uint32_t>(i);
  constexpr uint32_t kUnreached = UINT32_MAX;
  std::vector<uint32_t> position(n, kUnreached);
  std::vector<std::pair<uint32_t, size_t>> stack;  // atom, next neighbour slot
  uint32_t next_position = 0;
  for (uint32_t root : by_rank) {
    if (position[root] != kUnreached) continue;
    position[root] = next_position++;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [v, slot] = stack.back();
      const auto row = around.of(v);
      if (slot == row.size()) {
        stack.pop_back();
        continue;
      }
      const uint32_t w = row[slot++].first;
      if (position[w] != kUnreached) continue;
      position[w] = next_position++;
      stack.emplace_back(w, 0);
    }
  }
  return position;
}

void reorder_record(AvalonMolecule& m, std::span<const uint32_t> atom_ranks) {
  const size_t n = m.atoms.size();
  if (!is_permutation_of_atoms(atom_ranks, n) || !bond_ends_valid(m)) return;
  const std::vector<uint32_t> ranks = walk_positions(m, atom_ranks);
  const auto renumbered = [&](int32_t number) { return static_cast<int32_t>(ranks[number - 1] + 1); };

  std::vector<AvalonAtom> atoms(n);
  for (size_t i = 0; i < n; ++i) atoms[ranks[i]] = std::move(m.atoms[i]);
  m.atoms = std::move(atoms);

  for (AvalonBond& b : m.bonds) {
    b.atoms = {renumbered(b.atoms[0]), renumbered(b.atoms[1])};
    if (b.atoms[0] > b.atoms[1]) std::swap(b.atoms[0], b.atoms[1]);
  }
  std::stable_sort(m.bonds.begin(), m.bonds.end(),
                   [](const AvalonBond& a, const AvalonBond& b) { return a.atoms < b.atoms; });

  for (AvalonSymbolList& list : m.symbol_lists) {
    if (list.atom >= 1 && static_cast<size_t>(list.atom) <= n) list.atom = renumbered(list.atom);
  }
}

}  // namespace brevantis::avalon
