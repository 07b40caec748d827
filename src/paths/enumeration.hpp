#pragma once

// Linear paths and branched subgraphs of a molecule graph or a query graph
// whose size lies in a range, listed in a fixed order without duplicates.
// Every bond counts as one step.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "paths/path_errors.hpp"

namespace brevantis::paths {

// One path: its atoms in order, or the bonds between consecutive atoms.
struct GraphPath {
  enum class Kind : uint8_t { Atoms, Bonds };
  Kind kind = Kind::Atoms;
  std::vector<size_t> indices;

  static GraphPath atoms(std::vector<size_t> a) { return {Kind::Atoms, std::move(a)}; }
  static GraphPath bonds(std::vector<size_t> b) { return {Kind::Bonds, std::move(b)}; }
  bool operator==(const GraphPath&) const = default;
};

// Length (atoms or bonds, as asked) -> the paths of that length.
using PathsByLength = std::map<size_t, std::vector<GraphPath>>;
// Size in bonds -> bond lists in the order the enumeration added them.
using SubgraphsBySize = std::map<size_t, std::vector<std::vector<size_t>>>;

// Bond lists of one size held in one buffer, `size` bonds each, in order.
struct BondLists {
  size_t size = 0;
  std::vector<uint32_t> bonds;

  size_t count() const { return size == 0 ? 0 : bonds.size() / size; }
  std::span<const uint32_t> operator[](size_t i) const {
    return std::span<const uint32_t>(bonds).subspan(i * size, size);
  }
  bool operator==(const BondLists&) const = default;
};
// Size in bonds -> the bond lists of that size; a size without lists has no
// entry.
using BondListsBySize = std::map<size_t, BondLists>;

struct PathEnumerationOptions {
  std::optional<size_t> rooted_at_atom;           // every path starts here
  std::optional<std::vector<bool>> ignore_atoms;  // one flag per atom; flagged atoms never occur
  bool atom_paths = false;                        // lengths count atoms and paths list atoms, else bonds
  bool use_hs = false;                            // keep bonds to hydrogen atoms
  bool only_shortest_paths = false;               // keep paths that are shortest routes between their ends
};

struct SubgraphEnumerationOptions {
  std::optional<size_t> rooted_at_atom;  // every subgraph holds a bond of this atom
  std::optional<std::vector<bool>> ignore_atoms;
  bool use_hs = false;
};

// Lower and upper are inclusive. A path never repeats an atom, except that
// one of the largest size may close a ring on an atom it passed.
std::expected<PathsByLength, PathError> find_paths_of_length(const model::TopologyBlock& topology,
                                                             size_t lower, size_t upper,
                                                             const PathEnumerationOptions& options);
std::expected<std::vector<GraphPath>, PathError> find_all_paths_of_length(
    const model::TopologyBlock& topology, size_t length, const PathEnumerationOptions& options);
std::expected<PathsByLength, PathError> find_query_paths_of_length(
    const model::query::QueryGraph& graph, size_t lower, size_t upper, std::optional<size_t> rooted_at_atom,
    std::optional<std::vector<bool>> ignore_atoms, bool use_hs);

// The enumeration itself. `whole_distances` (atom count squared entries,
// row-major, unreachable as the largest value) is given exactly when
// shortest paths are asked for.
std::expected<PathsByLength, PathError> enumerate_paths(const model::TopologyBlock& topology, size_t lower,
                                                        size_t upper, const PathEnumerationOptions& options,
                                                        std::span<const size_t> whole_distances = {});
std::expected<PathsByLength, PathError> enumerate_paths(const model::query::QueryGraph& graph, size_t lower,
                                                        size_t upper, const PathEnumerationOptions& options,
                                                        std::span<const size_t> whole_distances = {});

// Every connected set of bonds with a size in the range, recorded once,
// under the smallest of its bonds the options allow as a start.
std::expected<SubgraphsBySize, PathError> find_subgraphs_of_length(const model::TopologyBlock& topology,
                                                                   size_t lower, size_t upper,
                                                                   const SubgraphEnumerationOptions& options);
std::expected<SubgraphsBySize, PathError> find_subgraphs_of_length(const model::query::QueryGraph& graph,
                                                                   size_t lower, size_t upper,
                                                                   const SubgraphEnumerationOptions& options);

// The same subgraphs, and the linear bond paths of `enumerate_paths` in
// bond mode, each size in one buffer.
std::expected<BondListsBySize, PathError> find_subgraph_lists(const model::TopologyBlock& topology,
                                                              size_t lower, size_t upper,
                                                              const SubgraphEnumerationOptions& options);
std::expected<BondListsBySize, PathError> find_subgraph_lists(const model::query::QueryGraph& graph,
                                                              size_t lower, size_t upper,
                                                              const SubgraphEnumerationOptions& options);
// The subgraphs of `find_subgraph_lists`, each passed to `visit` as it is
// found (sizes mixed, in the order of the growth) instead of kept: a graph
// has far more subgraphs than atoms, and a caller that hashes each needs
// none of them afterwards.
using BondListVisit = std::function<void(std::span<const uint32_t>)>;
std::expected<void, PathError> visit_subgraphs(const model::TopologyBlock& topology, size_t lower,
                                               size_t upper, const SubgraphEnumerationOptions& options,
                                               const BondListVisit& visit);
std::expected<void, PathError> visit_subgraphs(const model::query::QueryGraph& graph, size_t lower,
                                               size_t upper, const SubgraphEnumerationOptions& options,
                                               const BondListVisit& visit);
std::expected<BondListsBySize, PathError> find_bond_path_lists(const model::TopologyBlock& topology,
                                                               size_t lower, size_t upper,
                                                               const PathEnumerationOptions& options);
std::expected<BondListsBySize, PathError> find_bond_path_lists(const model::query::QueryGraph& graph,
                                                               size_t lower, size_t upper,
                                                               const PathEnumerationOptions& options);
// The linear paths of `find_bond_path_lists`, each passed to `visit` as it
// is found (lengths mixed, each length's paths in their listed order)
// instead of kept: a path of every length is grown one atom at a time, so
// no level of paths is held. Of the routes over one set of bonds, the one
// listed is told from its own atoms.
std::expected<void, PathError> visit_bond_paths(const model::TopologyBlock& topology, size_t lower,
                                                size_t upper, const PathEnumerationOptions& options,
                                                const BondListVisit& visit);
std::expected<void, PathError> visit_bond_paths(const model::query::QueryGraph& graph, size_t lower,
                                                size_t upper, const PathEnumerationOptions& options,
                                                const BondListVisit& visit);

}  // namespace brevantis::paths
