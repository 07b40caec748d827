#include "avalon/record_order.hpp"

#include <algorithm>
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

}  // namespace

void reorder_record(AvalonMolecule& m, std::span<const uint32_t> ranks) {
  const size_t n = m.atoms.size();
  if (!is_permutation_of_atoms(ranks, n) || !bond_ends_valid(m)) return;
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
