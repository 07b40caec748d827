#pragma once

// The connected pieces of a molecule graph or a query graph, and one
// shortest atom path between two atoms. Every bond is one step.

#include <cstddef>
#include <expected>
#include <vector>

#include "model/adjacency.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "paths/path_errors.hpp"

namespace brevantis::paths {

// Components are numbered in the order of their lowest atom; each lists its
// atoms ascending. The labelling cannot fail; the error type lets callers
// wrap the result uniformly.
struct ConnectedComponents {
  std::vector<size_t> labels;                   // one per atom
  std::vector<std::vector<size_t>> components;  // atoms of each component, ascending

  bool operator==(const ConnectedComponents&) const = default;
};

std::expected<ConnectedComponents, PathError> connected_components(const model::TopologyBlock& topology);
std::expected<ConnectedComponents, PathError> query_graph_components(const model::query::QueryGraph& graph);

// The labelling alone, into storage the caller keeps between calls: fills
// `labels` (one per atom) and returns the number of components. `stack` is
// working storage. Neighbours at or past `atom_count` are passed over.
size_t label_components(const model::Adjacency& adjacency, size_t atom_count, std::vector<size_t>& labels,
                        std::vector<size_t>& stack);

// One shortest path from `begin` to `end`, both included; empty when `end`
// cannot be reached. Of several shortest paths, the breadth-first search's
// first: earlier-queued atoms and earlier adjacency entries win.
std::expected<std::vector<size_t>, PathError> shortest_path(const model::TopologyBlock& topology,
                                                            size_t begin, size_t end);

}  // namespace brevantis::paths
