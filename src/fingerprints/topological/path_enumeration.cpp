#include "fingerprints/topological/path_enumeration.hpp"

#include <iterator>
#include <utility>

#include "paths/enumeration.hpp"

namespace brevantis::fingerprints::topological {

namespace {

LayeredFingerprintError invalid(const char* reason) {
  return LayeredFingerprintError::InvalidArguments{reason};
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

std::expected<PathsByLength, LayeredFingerprintError> enumerate_paths_for_root(GraphView graph,
                                                                               const PathRequest& request,
                                                                               std::optional<uint32_t> root) {
  PathsByLength out;
  const std::optional<size_t> rooted = root ? std::optional<size_t>(*root) : std::nullopt;
  if (request.branched_paths) {
    paths::SubgraphEnumerationOptions options{rooted, request.ignore_atoms, request.use_hs};
    auto found =
        graph.topology
            ? paths::find_subgraphs_of_length(*graph.topology, request.min_path, request.max_path, options)
            : paths::find_subgraphs_of_length(*graph.query, request.min_path, request.max_path, options);
    if (!found) return std::unexpected(LayeredFingerprintError::Paths{std::move(found.error())});
    for (auto& [length, list] : *found) {
      if (!list.empty()) out.emplace(length, std::move(list));
    }
    return out;
  }
  paths::PathEnumerationOptions options;
  options.rooted_at_atom = rooted;
  options.ignore_atoms = request.ignore_atoms;
  options.use_hs = request.use_hs;
  auto found = graph.topology
                   ? paths::find_paths_of_length(*graph.topology, request.min_path, request.max_path, options)
                   : paths::enumerate_paths(*graph.query, request.min_path, request.max_path, options);
  if (!found) return std::unexpected(LayeredFingerprintError::Paths{std::move(found.error())});
  for (auto& [length, list] : *found) {
    if (list.empty()) continue;
    auto& target = out[length];
    target.reserve(list.size());
    for (auto& path : list) {
      if (path.kind != paths::GraphPath::Kind::Bonds) {
        return std::unexpected(invalid("bond path enumeration returned atom path"));
      }
      target.push_back(std::move(path.indices));
    }
  }
  return out;
}

std::expected<PathsByLength, LayeredFingerprintError> enumerate_paths(GraphView graph,
                                                                      const PathRequest& request) {
  if (request.min_path - 1u >= request.max_path) return std::unexpected(invalid("invalid path lengths"));
  if (request.ignore_atoms && request.ignore_atoms->size() != graph.atom_count()) {
    return std::unexpected(invalid("bad ignoreAtoms size"));
  }
  if (!request.from_atoms) return enumerate_paths_for_root(graph, request, std::nullopt);
  PathsByLength gathered;
  for (uint32_t atom : *request.from_atoms) {
    auto rooted = enumerate_paths_for_root(graph, request, atom);
    if (!rooted) return std::unexpected(std::move(rooted.error()));
    for (auto& [length, list] : *rooted) {
      auto& target = gathered[length];
      // The newest start atom's paths go in front, as one block.
      list.insert(list.end(), std::make_move_iterator(target.begin()), std::make_move_iterator(target.end()));
      target = std::move(list);
    }
  }
  return gathered;
}

}  // namespace brevantis::fingerprints::topological
