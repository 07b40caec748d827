#pragma once

// Topology reads and bond-order classes shared by aromaticity, conjugation
// and hybridization perception.

#include <cstddef>
#include <cstdint>
#include <span>

#include "rings/ring_graph_rows.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity::detail {

using valence::TopologyRef;

inline size_t atom_count(TopologyRef t) { return t.atoms.size(); }
inline size_t bond_count(TopologyRef t) { return t.bonds.size(); }
inline std::span<const model::AdjacencyEntry> row(TopologyRef t, size_t atom) {
  return t.adjacency.neighbors(atom);
}

constexpr bool has_endpoint(const model::Bond& b, size_t atom) {
  return b.begin.value == atom || b.end.value == atom;
}

// A bond is in a ring when its membership row exists and is not empty.
inline bool bond_in_ring(const rings::MemberRows& bond_members, size_t bond) {
  return bond < bond_members.size() && !bond_members[bond].empty();
}

// How the pi-electron scans see a bond order.
enum class ScanClass : uint8_t { Multiple, PassedOver, Refused };

constexpr ScanClass scan_class(model::BondOrder order) {
  using O = model::BondOrder;
  switch (order) {
    case O::Double:
    case O::Triple:
    case O::Quadruple:
    case O::Quintuple:
    case O::Hextuple:
    case O::TwoAndHalf:
    case O::ThreeAndHalf:
    case O::FourAndHalf:
    case O::FiveAndHalf:
      return ScanClass::Multiple;
    case O::ThreeCenter:
    case O::DativeLeft:
    case O::DativeRight:
    case O::Other:
      return ScanClass::Refused;
    default:
      return ScanClass::PassedOver;
  }
}

constexpr bool is_refused(model::BondOrder order) { return scan_class(order) == ScanClass::Refused; }

// Whether a bond counts towards the degree of `atom` (refused orders are
// checked by the caller first).
constexpr bool counted_in_degree(const model::Bond& b, size_t atom) {
  using O = model::BondOrder;
  if (!has_endpoint(b, atom)) return false;
  switch (b.order) {
    case O::Unspecified:
    case O::Ionic:
    case O::Hydrogen:
    case O::Zero:
      return false;
    case O::DativeOne:
    case O::Dative:
      return b.end.value == atom;
    default:
      return true;
  }
}

}  // namespace brevantis::aromaticity::detail
