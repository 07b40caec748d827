#include "paths/enumeration.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "matrices/distance_matrix.hpp"
#include "support/try.hpp"

namespace brevantis::paths {
namespace {

constexpr size_t kFar = std::numeric_limits<size_t>::max();

// What the enumerations read of a molecule graph.
struct TopologyGraph {
  const model::TopologyBlock& t;
  size_t atom_count() const { return t.atom_count(); }
  bool is_hydrogen(size_t a) const { return t.atoms()[a].element == 1; }
  size_t bond_count() const { return t.bond_count(); }
  std::pair<size_t, size_t> ends(size_t b) const {
    return {t.bonds()[b].begin.value, t.bonds()[b].end.value};
  }
  template <class F>
  void neighbours(size_t a, F&& visit) const {
    for (const model::AdjacencyEntry& e : t.adjacency().neighbors(a)) visit(e.neighbor.value, e.bond.value);
  }
};

// ... and of a query graph.
struct QueryGraphView {
  const model::query::QueryGraph& g;
  size_t atom_count() const { return g.atoms.size(); }
  bool is_hydrogen(size_t a) const { return g.atoms[a].identity.atomic_number() == 1; }
  size_t bond_count() const { return g.bonds.size(); }
  std::pair<size_t, size_t> ends(size_t b) const {
    return {g.bonds[b].bond.begin.value, g.bonds[b].bond.end.value};
  }
  template <class F>
  void neighbours(size_t a, F&& visit) const {
    if (a >= g.adjacency.size()) return;
    for (const auto& [x, bond] : g.adjacency[a]) visit(x, bond);
  }
};

template <class Graph>
size_t bond_between(const Graph& graph, size_t a, size_t b) {
  size_t found = kFar;
  graph.neighbours(a, [&](size_t x, size_t bond) {
    if (x == b && found == kFar) found = bond;
  });
  return found;
}

bool ignored(const std::optional<std::vector<bool>>& flags, size_t a) { return flags && (*flags)[a]; }

// Paths of one level, each of `width` atoms and the `width` - 1 bonds
// between them, in flat lists.
struct Level {
  size_t width = 0;
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;
  size_t size() const { return width == 0 ? 0 : atoms.size() / width; }
  std::span<const size_t> path(size_t i) const { return std::span(atoms).subspan(i * width, width); }
  std::span<const size_t> path_bonds(size_t i) const {
    return std::span(bonds).subspan(i * (width - 1), width - 1);
  }
};

// A path's way on from an atom: the neighbour and the bond the path takes.
struct Step {
  size_t atom;
  size_t bond;
};

// Positions of the first path of each set of paths over the same bonds (a
// path and its reverse, or ring closures), in path order.
std::vector<size_t> first_of_each_bond_set(const Level& level) {
  const size_t count = level.size(), w = level.width - 1;
  std::vector<size_t> keys(level.bonds);
  for (size_t i = 0; i < count; ++i) std::sort(keys.begin() + i * w, keys.begin() + (i + 1) * w);
  const auto key = [&](size_t i) { return std::span<const size_t>(keys).subspan(i * w, w); };
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return std::ranges::lexicographical_compare(key(a), key(b)); });
  std::vector<size_t> firsts;
  for (size_t i = 0; i < count; ++i) {
    if (i == 0 || !std::ranges::equal(key(order[i - 1]), key(order[i]))) firsts.push_back(order[i]);
  }
  std::sort(firsts.begin(), firsts.end());
  return firsts;
}

template <class Graph>
std::expected<PathsByLength, PathError> enumerate(const Graph& graph, size_t lower, size_t upper,
                                                  const PathEnumerationOptions& options,
                                                  std::span<const size_t> distances) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  const size_t n = graph.atom_count();
  if (options.ignore_atoms && options.ignore_atoms->size() != n)
    return std::unexpected(PathError::IgnoredAtomMaskLength{options.ignore_atoms->size(), n});

  // Each atom's neighbours in increasing order, once each, with the bond a
  // path takes to them (the first the graph lists between the two).
  std::vector<std::vector<Step>> steps(n);
  const bool keep_hydrogen_bonds = options.use_hs || options.only_shortest_paths;
  for (size_t b = 0; b < graph.bond_count(); ++b) {
    const auto [begin, end] = graph.ends(b);
    if (!keep_hydrogen_bonds && (graph.is_hydrogen(begin) || graph.is_hydrogen(end))) continue;
    if (!ignored(options.ignore_atoms, end)) steps[begin].push_back({end, kFar});
    if (!ignored(options.ignore_atoms, begin)) steps[end].push_back({begin, kFar});
  }
  for (size_t a = 0; a < n; ++a) {
    std::vector<Step>& list = steps[a];
    std::ranges::sort(list, {}, &Step::atom);
    list.erase(std::ranges::unique(list, {}, &Step::atom).begin(), list.end());
    for (Step& s : list) s.bond = bond_between(graph, a, s.atom);
  }

  size_t min_atoms = lower, max_atoms = upper;
  if (!options.atom_paths) {
    if (lower == kFar) return std::unexpected(PathError::LengthOverflow{lower});
    if (upper == kFar) return std::unexpected(PathError::LengthOverflow{upper});
    ++min_atoms;
    ++max_atoms;
  }

  Level current{1, {}, {}};
  if (options.rooted_at_atom) {
    const size_t root = *options.rooted_at_atom;
    if (root < n && !ignored(options.ignore_atoms, root)) current.atoms.push_back(root);
  } else {
    for (size_t a = 0; a < n; ++a) {
      if (!ignored(options.ignore_atoms, a)) current.atoms.push_back(a);
    }
  }
  const Level start = current;

  std::map<size_t, Level> levels;
  for (size_t width = 1; width < max_atoms; ++width) {
    if (width >= min_atoms) levels[width] = current;
    Level next{width + 1, {}, {}};
    for (size_t i = 0; i < current.size(); ++i) {
      const std::span<const size_t> p = current.path(i);
      const std::span<const size_t> pb = current.path_bonds(i);
      const size_t s = p.front(), t = p.back();
      const size_t before_t = p.size() >= 2 ? p[p.size() - 2] : kFar;
      for (const auto [v, bond] : steps[t]) {
        if (!distances.empty() && distances[s * n + v] < p.size()) continue;
        const bool repeats = std::find(p.begin(), p.end(), v) != p.end();
        // Only the last level may close a ring on an atom it passed.
        if (repeats && (max_atoms == 2 || p.size() != max_atoms - 1 || v == before_t)) continue;
        next.atoms.insert(next.atoms.end(), p.begin(), p.end());
        next.atoms.push_back(v);
        next.bonds.insert(next.bonds.end(), pb.begin(), pb.end());
        next.bonds.push_back(bond);
      }
    }
    current = std::move(next);
    // Nothing grows from an empty level; the levels left are empty too.
    if (current.size() == 0) break;
  }
  if (max_atoms >= 1) {
    current.width = std::max<size_t>(max_atoms, 1);
    levels[max_atoms] = std::move(current);
  }

  PathsByLength result;
  if (options.atom_paths && min_atoms >= 1) {
    std::vector<GraphPath>& singles = result[1];
    if (min_atoms == 1) {
      for (size_t a : start.atoms) singles.push_back(GraphPath::atoms({a}));
    }
  }
  for (const auto& [width, level] : levels) {
    if (width < std::max<size_t>(min_atoms, 2)) continue;
    const std::vector<size_t> kept = first_of_each_bond_set(level);
    if (kept.empty()) continue;
    std::vector<GraphPath>& out = result[options.atom_paths ? width : width - 1];
    out.reserve(kept.size());
    for (size_t i : kept) {
      const std::span<const size_t> p = options.atom_paths ? level.path(i) : level.path_bonds(i);
      out.push_back({options.atom_paths ? GraphPath::Kind::Atoms : GraphPath::Kind::Bonds,
                     std::vector<size_t>(p.begin(), p.end())});
    }
  }
  return result;
}

template <class Graph>
std::expected<SubgraphsBySize, PathError> subgraphs(const Graph& graph, size_t lower, size_t upper,
                                                    const SubgraphEnumerationOptions& options) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  const size_t n = graph.atom_count();
  if (options.ignore_atoms && options.ignore_atoms->size() != n)
    return std::unexpected(PathError::IgnoredAtomMaskLength{options.ignore_atoms->size(), n});
  const auto skipped = [&](size_t a) { return !options.use_hs && graph.is_hydrogen(a); };

  // Each bond's list names the bonds that share an atom with it, those at
  // its lower-numbered atom first.
  std::map<size_t, std::vector<size_t>> touching;
  for (size_t a = 0; a < n; ++a) {
    if (skipped(a)) continue;
    graph.neighbours(a, [&](size_t x, size_t e) {
      if (skipped(x)) return;
      std::vector<size_t>& list = touching[e];
      graph.neighbours(a, [&](size_t y, size_t f) {
        if (f != e && !skipped(y)) list.push_back(f);
      });
    });
  }

  SubgraphsBySize result;
  for (size_t s = lower; s <= upper; ++s) {
    result[s];
    if (s == kFar) break;
  }
  std::vector<bool> forbidden(graph.bond_count(), false);
  for (size_t b = 0; b < graph.bond_count(); ++b) {
    const auto [begin, end] = graph.ends(b);
    if (ignored(options.ignore_atoms, begin) || ignored(options.ignore_atoms, end)) forbidden[b] = true;
  }

  // Depth-first growth over an explicit stack of frames; each frame owns its
  // candidate stack, as a recursive call would. The forbidden flags are one
  // array: a frame logs the bonds it marks and clears them when it ends, so
  // every frame sees the flags its recursive call would have had.
  struct Frame {
    std::vector<size_t> path;
    std::vector<size_t> stack;
    size_t marks_before = 0;
  };
  std::vector<size_t> marks;
  const auto record = [&](const std::vector<size_t>& path) {
    if (path.size() >= lower && path.size() <= upper) result[path.size()].push_back(path);
  };
  std::vector<Frame> frames;
  for (const auto& [b, list] : touching) {
    if (forbidden[b]) continue;
    if (options.rooted_at_atom) {
      const auto [begin, end] = graph.ends(b);
      if (*options.rooted_at_atom != begin && *options.rooted_at_atom != end) continue;
    }
    forbidden[b] = true;
    frames.push_back(Frame{{b}, list, marks.size()});
    record(frames.back().path);
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.path.size() >= upper || top.stack.empty()) {
        for (size_t i = top.marks_before; i < marks.size(); ++i) forbidden[marks[i]] = false;
        marks.resize(top.marks_before);
        frames.pop_back();
        continue;
      }
      const size_t t = top.stack.back();
      top.stack.pop_back();
      if (forbidden[t]) continue;
      forbidden[t] = true;
      marks.push_back(t);
      Frame child{top.path, top.stack, marks.size()};
      child.path.push_back(t);
      for (size_t f : touching[t]) {
        if (!forbidden[f]) child.stack.push_back(f);
      }
      record(child.path);
      frames.push_back(std::move(child));
    }
  }
  return result;
}

}  // namespace

std::expected<PathsByLength, PathError> enumerate_paths(const model::TopologyBlock& topology, size_t lower,
                                                        size_t upper, const PathEnumerationOptions& options,
                                                        std::span<const size_t> whole_distances) {
  return enumerate(TopologyGraph{topology}, lower, upper, options, whole_distances);
}

std::expected<PathsByLength, PathError> enumerate_paths(const model::query::QueryGraph& graph, size_t lower,
                                                        size_t upper, const PathEnumerationOptions& options,
                                                        std::span<const size_t> whole_distances) {
  return enumerate(QueryGraphView{graph}, lower, upper, options, whole_distances);
}

std::expected<PathsByLength, PathError> find_paths_of_length(const model::TopologyBlock& topology,
                                                             size_t lower, size_t upper,
                                                             const PathEnumerationOptions& options) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  std::vector<size_t> distances;
  if (options.only_shortest_paths) {
    const matrices::DistanceMatrix matrix =
        BV_TRY_MAP(matrices::distance_matrix(topology, {}),
                   [](matrices::MatrixError e) { return PathError::Matrix{std::move(e)}; });
    distances.reserve(matrix.values.size());
    for (double d : matrix.values)
      distances.push_back(d == matrices::kUnreachable ? kFar : static_cast<size_t>(d));
  }
  return enumerate_paths(topology, lower, upper, options, distances);
}

std::expected<std::vector<GraphPath>, PathError> find_all_paths_of_length(
    const model::TopologyBlock& topology, size_t length, const PathEnumerationOptions& options) {
  PathsByLength all = BV_TRY(find_paths_of_length(topology, length, length, options));
  const auto found = all.find(length);
  if (found == all.end()) return std::vector<GraphPath>{};
  return std::move(found->second);
}

std::expected<PathsByLength, PathError> find_query_paths_of_length(
    const model::query::QueryGraph& graph, size_t lower, size_t upper, std::optional<size_t> rooted_at_atom,
    std::optional<std::vector<bool>> ignore_atoms, bool use_hs) {
  PathEnumerationOptions options;
  options.rooted_at_atom = rooted_at_atom;
  options.ignore_atoms = std::move(ignore_atoms);
  options.atom_paths = true;
  options.use_hs = use_hs;
  return enumerate_paths(graph, lower, upper, options);
}

std::expected<SubgraphsBySize, PathError> find_subgraphs_of_length(
    const model::TopologyBlock& topology, size_t lower, size_t upper,
    const SubgraphEnumerationOptions& options) {
  return subgraphs(TopologyGraph{topology}, lower, upper, options);
}

std::expected<SubgraphsBySize, PathError> find_subgraphs_of_length(
    const model::query::QueryGraph& graph, size_t lower, size_t upper, const SubgraphEnumerationOptions& options) {
  return subgraphs(QueryGraphView{graph}, lower, upper, options);
}

}  // namespace brevantis::paths
