#pragma once

// The bond paths the path and layered fingerprints hash: linear paths or
// branched subgraphs within a length range, over a whole graph or rooted at
// listed start atoms, gathered by length.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fingerprints/topological/path_errors.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "paths/enumeration.hpp"

namespace brevantis::fingerprints::topological {

// A molecule topology or a query graph; exactly one is set. Borrowed.
struct GraphView {
  const model::TopologyBlock* topology = nullptr;
  const model::query::QueryGraph* query = nullptr;

  static GraphView of(const model::TopologyBlock& t) { return {&t, nullptr}; }
  static GraphView of(const model::query::QueryGraph& q) { return {nullptr, &q}; }
  size_t atom_count() const { return topology ? topology->atom_count() : query->atoms.size(); }
  size_t bond_count() const { return topology ? topology->bond_count() : query->bonds.size(); }
  const model::Bond& bond(size_t b) const { return topology ? topology->bonds()[b] : query->bonds[b].bond; }
};

// The two atoms of every bond, in bond order: path hashing reads them for
// every bond of every path, and the full bond records are large.
std::vector<std::pair<uint32_t, uint32_t>> bond_ends(GraphView graph);

// Bond count -> bond paths in the order gathered, each length in one buffer.
using PathsByLength = paths::BondListsBySize;

struct PathRequest {
  uint32_t min_path = 1;
  uint32_t max_path = 7;
  bool use_hs = false;
  bool branched_paths = true;
  std::optional<std::vector<uint32_t>> from_atoms;
  std::optional<std::vector<bool>> ignore_atoms;
};

// With start atoms, each length lists the paths of the last start atom
// first; a path reached from two start atoms is listed twice.
std::expected<PathsByLength, FingerprintEngineError> enumerate_paths(GraphView graph,
                                                                     const PathRequest& request);

// Every path `enumerate_paths` lists, each passed to `visit` as it is
// found and none kept: lengths come mixed, but the paths of one length
// reach `visit` in the order `enumerate_paths` lists them.
std::expected<void, FingerprintEngineError> visit_paths(GraphView graph, const PathRequest& request,
                                                        const paths::BondListVisit& visit);

std::expected<PathsByLength, FingerprintEngineError> enumerate_paths_for_root(GraphView graph,
                                                                              const PathRequest& request,
                                                                              std::optional<uint32_t> root);

}  // namespace brevantis::fingerprints::topological
