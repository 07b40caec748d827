#pragma once

#include <cstdint>
#include <initializer_list>
#include <tuple>

#include "inchi/adapter_graph.hpp"

namespace brevantis::inchi::testing {

// A graph of the given elements (no implicit hydrogens) and bonds
// (begin, end, order code), in order.
inline AdapterGraph graph_of(std::initializer_list<uint32_t> elements,
                             std::initializer_list<std::tuple<uint32_t, uint32_t, uint8_t>> bonds) {
  AdapterGraph g;
  for (const uint32_t z : elements) {
    AdapterAtom a;
    a.atomic_number = z;
    a.no_implicit = true;
    g.add_atom(a);
  }
  for (const auto& [b, e, order] : bonds) {
    AdapterBond bond;
    bond.begin = b;
    bond.end = e;
    bond.order = order;
    g.add_bond(bond);
  }
  return g;
}

}  // namespace brevantis::inchi::testing
