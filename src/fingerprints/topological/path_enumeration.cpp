/*
 * Passes a path request on to the subgraph or linear-path enumerator for a molecule or a query
 * graph, either collecting the results by length or handing each to a visitor. Both full-request
 * routes check the request first and then run once over the whole graph or once per start atom.
 * They take start atoms in opposite directions: collecting goes forwards and puts newer blocks in
 * front, visiting goes backwards, and so paths of one length arrive in the same order.
 */
#include "fingerprints/topological/path_enumeration.hpp"

#include <utility>

namespace brevantis::fingerprints::topological {

namespace {

FingerprintEngineError invalid_path_request(const char* reason) {
  return FingerprintEngineError::InvalidArguments{reason};
}

// What a request asks of the enumeration, for branched subgraphs and for
// linear paths, from one root or from every atom.
paths::SubgraphEnumerationOptions subgraph_options(const PathRequest& request, std::optional<uint32_t> root) {
  return {root ? std::optional<size_t>(*root) : std::nullopt, request.ignore_atoms, request.use_hs};
}

paths::PathEnumerationOptions linear_path_options(const PathRequest& request, std::optional<uint32_t> root) {
  paths::PathEnumerationOptions options;
  options.rooted_at_atom = root ? std::optional<size_t>(*root) : std::nullopt;
  options.ignore_atoms = request.ignore_atoms;
  options.use_hs = request.use_hs;
  return options;
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> bond_ends(GraphView graph) {
  std::vector<std::pair<uint32_t, uint32_t>> out(graph.bond_count());
  for (size_t b = 0; b < out.size(); ++b) {
    const model::Bond& bond = graph.bond(b);
    out[b] = {bond.begin.value, bond.end.value};
  }
  return out;
}

// The request is not checked here; enumerate_paths does that before it calls in. The from_atoms
// list is not read either, and root alone decides where paths start.
std::expected<PathsByLength, FingerprintEngineError> enumerate_paths_for_root(GraphView graph,
                                                                              const PathRequest& request,
                                                                              std::optional<uint32_t> root) {
  std::expected<PathsByLength, paths::PathError> found;
  if (request.branched_paths) {
    const auto options = subgraph_options(request, root);
    found = graph.topology
                ? paths::find_subgraph_lists(*graph.topology, request.min_path, request.max_path, options)
                : paths::find_subgraph_lists(*graph.query, request.min_path, request.max_path, options);
  } else {
    const auto options = linear_path_options(request, root);
    found = graph.topology
                ? paths::find_bond_path_lists(*graph.topology, request.min_path, request.max_path, options)
                : paths::find_bond_path_lists(*graph.query, request.min_path, request.max_path, options);
  }
  if (!found) return std::unexpected(FingerprintEngineError::Paths{std::move(found.error())});
  return std::move(*found);
}

namespace {

std::expected<void, FingerprintEngineError> check_path_request(GraphView graph, const PathRequest& request) {
  // The unsigned subtraction covers three cases in one test: a minimum of 0 wraps to 4294967295
  // and is refused, 1 with maximum 0 gives 0 >= 0, and 3 with maximum 2 gives 2 >= 2. Equal
  // lengths such as 2 and 2 pass, since 1 >= 2 is false.
  if (request.min_path - 1u >= request.max_path)
    return std::unexpected(invalid_path_request("invalid path lengths"));
  if (request.ignore_atoms && request.ignore_atoms->size() != graph.atom_count()) {
    return std::unexpected(invalid_path_request("bad ignoreAtoms size"));
  }
  return {};
}

std::expected<void, FingerprintEngineError> visit_paths_for_root(GraphView graph, const PathRequest& request,
                                                                 std::optional<uint32_t> root,
                                                                 const paths::BondListVisit& visit) {
  std::expected<void, paths::PathError> found;
  if (request.branched_paths) {
    const auto options = subgraph_options(request, root);
    found = graph.topology
                ? paths::visit_subgraphs(*graph.topology, request.min_path, request.max_path, options, visit)
                : paths::visit_subgraphs(*graph.query, request.min_path, request.max_path, options, visit);
  } else {
    const auto options = linear_path_options(request, root);
    found = graph.topology
                ? paths::visit_bond_paths(*graph.topology, request.min_path, request.max_path, options, visit)
                : paths::visit_bond_paths(*graph.query, request.min_path, request.max_path, options, visit);
  }
  if (!found) return std::unexpected(FingerprintEngineError::Paths{std::move(found.error())});
  return {};
}

}  // namespace

std::expected<void, FingerprintEngineError> visit_paths(GraphView graph, const PathRequest& request,
                                                        const paths::BondListVisit& visit) {
  if (auto ok = check_path_request(graph, request); !ok) return ok;
  // No list means the whole graph, while an empty list runs no enumeration and succeeds with no
  // paths.
  if (!request.from_atoms) return visit_paths_for_root(graph, request, std::nullopt, visit);
  // The listed order puts each length's paths of the last start atom first.
  for (auto atom = request.from_atoms->rbegin(); atom != request.from_atoms->rend(); ++atom) {
    // Paths already handed to visit are not taken back on an error, so a caller must discard what
    // it built from them.
    if (auto ok = visit_paths_for_root(graph, request, *atom, visit); !ok) return ok;
  }
  return {};
}

std::expected<PathsByLength, FingerprintEngineError> enumerate_paths(GraphView graph,
                                                                     const PathRequest& request) {
  if (auto ok = check_path_request(graph, request); !ok) return std::unexpected(std::move(ok.error()));
  if (!request.from_atoms) return enumerate_paths_for_root(graph, request, std::nullopt);
  PathsByLength gathered;
  for (uint32_t atom : *request.from_atoms) {
    auto rooted = enumerate_paths_for_root(graph, request, atom);
    if (!rooted) return std::unexpected(std::move(rooted.error()));
    // With start atoms 3 and then 5, if length 2 gave A, B from atom 3 and C from atom 5, the
    // result is C, A, B. Lengths that this root did not reach keep their earlier blocks.
    for (auto& [length, list] : *rooted) {
      auto& target = gathered[length];
      // The newest start atom's paths go in front, as one block.
      list.bonds.insert(list.bonds.end(), target.bonds.begin(), target.bonds.end());
      // By now list holds the new block followed by the old one, so it replaces the target as a
      // whole. Plain concatenation works because paths under one key have the same number of
      // bonds.
      target = std::move(list);
    }
  }
  return gathered;
}

}  // namespace brevantis::fingerprints::topological
