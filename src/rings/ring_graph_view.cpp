/*
 * Builds non-owning views over a molecule's or a working graph's bonds and adjacency; the pointer
 * and spans refer to the caller's storage, which must outlive the view.
 */
#include "rings/ring_graph_view.hpp"

#include "model/topology.hpp"

namespace brevantis::rings {

RingGraphView RingGraphView::of_molecule(size_t atom_count, std::span<const model::Bond> bonds,
                                         const model::Adjacency& adjacency, bool rows_match_bonds) {
  return RingGraphView{bonds, &adjacency, atom_count, rows_match_bonds};
}

RingGraphView RingGraphView::of_topology(const model::TopologyBlock& topology) {
  return of_molecule(topology.atom_count(), topology.bonds(), topology.adjacency(), true);
}

RingGraphView RingGraphView::of_working_graph(size_t atom_count, std::span<const WorkingBond> bonds,
                                              std::span<const std::vector<WorkingNeighbor>> adjacency) {
  // The row-match flag stays false here, since it vouches only for compressed rows.
  return RingGraphView{bonds, adjacency, atom_count};
}

}  // namespace brevantis::rings
