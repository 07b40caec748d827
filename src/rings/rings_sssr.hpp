#pragma once

// The smallest set of smallest rings, chosen from the ring decomposition's
// unique ring families (smallest first), and the steps every
// decomposition-based perception shares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rings/ring_errors.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::ringdecomposer {
struct RingEdge;
}  // namespace brevantis::ringdecomposer

namespace brevantis::rings {

// A fresh record holding the smallest set of smallest rings of a molecule.
std::expected<RingInfo, RingFindingError> ring_info_with_sssr(size_t atom_count,
                                                              std::span<const model::Bond> bonds,
                                                              size_t bond_count,
                                                              const model::Adjacency& adjacency);

// Fills `info` with the smallest set of smallest rings (find type `Sssr`):
// sorted by size, then by atom lists, each in canonical orientation. Returns
// the ring count.
std::expected<size_t, RingFindingError> assign_sssr(const RingGraphView& view, RingInfo& info);
// The same; `rings` also receives the rings as atom lists.
std::expected<size_t, RingFindingError> assign_sssr(const RingGraphView& view, RingInfo& info,
                                                    IndexTable& rings);

// Replaces `info` by the smallest rings of the view read from `families`, the
// symmetrized rings perceived on the same graph (without dative bonds): the
// two records share the decomposition, and `info` holds no ring families or
// relevant-cycle count of its own. Where the relevant cycles are exactly as
// many as the independent cycles they are the smallest rings, and are taken
// as they stand.
std::expected<size_t, RingFindingError> assign_sssr_from_families(const RingGraphView& view,
                                                                  const RingInfo& families, RingInfo& info);

// Whether `families`, symmetrized rings with their decomposition, are exactly
// as many as the independent cycles: then they are the one minimum cycle
// basis, which every choice of smallest rings is.
bool rings_form_the_basis(const RingInfo& families);

// Whether the graph of `decomposition` has one smallest set of smallest rings
// only: its relevant cycles, from which every such set is drawn, are no more
// than its independent cycles.
bool smallest_rings_unique(const ringdecomposer::KeptDecomposition& decomposition);

// Computes the ring decomposition of the view unless `info` holds one, keeps
// it in `info` and installs its unique ring families and relevant-cycle
// count. Zero-order bonds never take part; hydrogen and dative bonds only
// when asked.
std::expected<void, RingFindingError> ensure_ring_decomposition(const RingGraphView& view, RingInfo& info,
                                                                bool include_dative,
                                                                bool include_hydrogen_bonds);
// The same; `edges_are_bonds` tells whether the decomposition was computed
// here from a molecule view every bond of which is an edge, so that graph
// edge e is bond e and the ring of two atoms' edge is their one bond.
std::expected<void, RingFindingError> ensure_ring_decomposition(const RingGraphView& view, RingInfo& info,
                                                                bool include_dative,
                                                                bool include_hydrogen_bonds,
                                                                bool& edges_are_bonds);

// The bond orders whose bonds are not edges of the decomposer graph, one bit
// per order: zero-order bonds never take part, hydrogen and dative bonds
// only when asked.
constexpr uint32_t orders_left_out(bool include_dative, bool include_hydrogen_bonds) {
  const auto bit = [](model::BondOrder order) { return uint32_t{1} << static_cast<unsigned>(order); };
  uint32_t out = bit(model::BondOrder::Zero);
  if (!include_hydrogen_bonds) out |= bit(model::BondOrder::Hydrogen);
  if (!include_dative) {
    out |= bit(model::BondOrder::DativeOne) | bit(model::BondOrder::Dative) |
           bit(model::BondOrder::DativeLeft) | bit(model::BondOrder::DativeRight);
  }
  return out;
}

// Whether a bond of this order is in a set made by orders_left_out.
inline bool is_left_out(uint32_t left_out, model::BondOrder order) {
  const auto code = static_cast<unsigned>(order);
  return code < 32 && ((left_out >> code) & 1) != 0;
}

// Whether a bond of this order is an edge of the decomposer graph.
inline bool bond_takes_part(model::BondOrder order, bool include_dative, bool include_hydrogen_bonds) {
  return !is_left_out(orders_left_out(include_dative, include_hydrogen_bonds), order);
}

// The sets of left-out orders a kept decomposition names, in the order in
// which a graph is matched against them: of two that give a molecule the
// same graph (no bond of the orders between them), the first is the one
// kept, so that a decomposition computed on it and one read back from an
// archive name the same set.
constexpr std::array<uint32_t, 4> graph_choices() {
  return {orders_left_out(false, false), orders_left_out(true, false), orders_left_out(false, true),
          orders_left_out(true, true)};
}

// The decomposer graph of a molecule as its bonds: edge e stands for the
// e-th bond, in bond order, whose order `left_out` does not name, and joins
// that bond's atoms. This is the graph a kept decomposition was computed on,
// for those that write it out or check a restored one against the molecule.
std::vector<size_t> graph_edge_bonds(std::span<const model::Bond> bonds, uint32_t left_out);

// A cycle given by its graph edges as an atom ring: starting at its smallest
// atom and running towards the smaller of that atom's two ring neighbours.
IndexList cycle_edges_to_atom_ring(std::span<const ringdecomposer::RingEdge> edges,
                                   std::span<const size_t> cycle);

}  // namespace brevantis::rings
