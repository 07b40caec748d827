#pragma once

// Small builders for atom, bond and group rows in tests.

#include <utility>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::model::testing {

inline std::vector<Atom> atoms(size_t n) {
  std::vector<Atom> out;
  for (size_t i = 0; i < n; ++i) out.push_back(Atom::new_(AtomId(i), 6));
  return out;
}

inline Bond bond(size_t id, size_t begin, size_t end, BondOrder order = BondOrder::Single) {
  return Bond::new_(BondId(id), AtomId(begin), AtomId(end), order);
}

// Bonds numbered by position from (begin, end) pairs.
inline std::vector<Bond> bonds(std::initializer_list<std::pair<size_t, size_t>> pairs) {
  std::vector<Bond> out;
  for (auto [b, e] : pairs) out.push_back(bond(out.size(), b, e));
  return out;
}

inline std::vector<AtomId> atom_ids(std::initializer_list<size_t> ids) {
  std::vector<AtomId> out;
  for (size_t i : ids) out.emplace_back(i);
  return out;
}

inline std::vector<BondId> bond_ids(std::initializer_list<size_t> ids) {
  std::vector<BondId> out;
  for (size_t i : ids) out.emplace_back(i);
  return out;
}

}  // namespace brevantis::model::testing
