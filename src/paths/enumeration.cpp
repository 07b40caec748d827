#include "paths/enumeration.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "diagnostics/try.hpp"
#include "matrices/distance_matrix.hpp"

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

// The levels of a path enumeration: width (atoms) -> the paths of that
// width, the largest width last; and the atoms the growth started from.
struct Levels {
  std::map<size_t, Level> by_width;
  std::vector<size_t> start;
  size_t min_atoms = 0;
};

// The size range of a path enumeration counted in atoms, after the checks
// of the range and the mask.
struct AtomRange {
  size_t min_atoms = 0;
  size_t max_atoms = 0;
};

std::expected<AtomRange, PathError> atom_range(size_t lower, size_t upper,
                                               const PathEnumerationOptions& options, size_t atom_count) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  if (options.ignore_atoms && options.ignore_atoms->size() != atom_count)
    return std::unexpected(PathError::IgnoredAtomMaskLength{options.ignore_atoms->size(), atom_count});
  if (options.atom_paths) return AtomRange{lower, upper};
  if (lower == kFar) return std::unexpected(PathError::LengthOverflow{lower});
  if (upper == kFar) return std::unexpected(PathError::LengthOverflow{upper});
  return AtomRange{lower + 1, upper + 1};
}

// Each atom's neighbours in increasing order, once each, with the bond a
// path takes to them (the first the graph lists between the two).
template <class Graph>
std::vector<std::vector<Step>> path_steps(const Graph& graph, const PathEnumerationOptions& options) {
  std::vector<std::vector<Step>> steps(graph.atom_count());
  const bool keep_hydrogen_bonds = options.use_hs || options.only_shortest_paths;
  for (size_t b = 0; b < graph.bond_count(); ++b) {
    const auto [begin, end] = graph.ends(b);
    if (!keep_hydrogen_bonds && (graph.is_hydrogen(begin) || graph.is_hydrogen(end))) continue;
    if (!ignored(options.ignore_atoms, end)) steps[begin].push_back({end, kFar});
    if (!ignored(options.ignore_atoms, begin)) steps[end].push_back({begin, kFar});
  }
  for (size_t a = 0; a < steps.size(); ++a) {
    std::vector<Step>& list = steps[a];
    std::ranges::sort(list, {}, &Step::atom);
    list.erase(std::ranges::unique(list, {}, &Step::atom).begin(), list.end());
    for (Step& s : list) s.bond = bond_between(graph, a, s.atom);
  }
  return steps;
}

// The one-atom paths every path grows from, in ascending order.
std::vector<size_t> start_atoms(size_t atom_count, const PathEnumerationOptions& options) {
  std::vector<size_t> start;
  if (options.rooted_at_atom) {
    const size_t root = *options.rooted_at_atom;
    if (root < atom_count && !ignored(options.ignore_atoms, root)) start.push_back(root);
    return start;
  }
  for (size_t a = 0; a < atom_count; ++a) {
    if (!ignored(options.ignore_atoms, a)) start.push_back(a);
  }
  return start;
}

// Whether a path of `path_atoms` atoms from `first`, whose last atom is
// preceded by `before_last`, grows by the neighbour `v` of its last atom
// (`repeats`: v lies on the path already).
bool takes_step(size_t first, size_t path_atoms, size_t before_last, size_t v, bool repeats, size_t max_atoms,
                std::span<const size_t> distances, size_t atom_count) {
  // With distances, each grown path is a shortest route from its first atom.
  if (!distances.empty() && distances[first * atom_count + v] < path_atoms) return false;
  // Only the last level may close a ring on an atom it passed.
  return !repeats || (max_atoms != 2 && path_atoms == max_atoms - 1 && v != before_last);
}

template <class Graph>
std::expected<Levels, PathError> grow_levels(const Graph& graph, size_t lower, size_t upper,
                                             const PathEnumerationOptions& options,
                                             std::span<const size_t> distances) {
  const size_t n = graph.atom_count();
  const auto [min_atoms, max_atoms] = BV_TRY(atom_range(lower, upper, options, n));
  const std::vector<std::vector<Step>> steps = path_steps(graph, options);

  Levels out;
  out.min_atoms = min_atoms;
  Level current{1, start_atoms(n, options), {}};
  out.start = current.atoms;

  for (size_t width = 1; width < max_atoms; ++width) {
    if (width >= min_atoms) out.by_width[width] = current;
    Level next{width + 1, {}, {}};
    for (size_t i = 0; i < current.size(); ++i) {
      const std::span<const size_t> p = current.path(i);
      const std::span<const size_t> pb = current.path_bonds(i);
      const size_t before_t = p.size() >= 2 ? p[p.size() - 2] : kFar;
      for (const auto [v, bond] : steps[p.back()]) {
        const bool repeats = std::find(p.begin(), p.end(), v) != p.end();
        if (!takes_step(p.front(), p.size(), before_t, v, repeats, max_atoms, distances, n)) continue;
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
    out.by_width[max_atoms] = std::move(current);
  }
  return out;
}

// Whether a route is the one the levels list of all the routes they hold
// over its bonds: the first of them in lexicographic order of their atoms,
// so that no level need be held to find it. A path without a repeated atom
// has one other route, its reverse, which only a growth from every atom
// holds: the listed one starts at the smaller end. A route that ends by
// closing a ring on atom j has the route round the ring the other way: the
// listed one leaves j towards the smaller of j's ring neighbours. When j
// is the first atom, the ring can also be walked from each of its other
// atoms, again only from every atom: the listed one starts at the least.
bool listed_route(std::span<const size_t> atoms, bool closes_ring, bool rooted) {
  const size_t last = atoms.size() - 1;
  if (!closes_ring) return rooted || atoms.front() < atoms.back();
  const std::span<const size_t> open = atoms.first(last);
  const size_t j = static_cast<size_t>(std::ranges::find(open, atoms.back()) - open.begin());
  if (open[j + 1] > open.back()) return false;
  return j != 0 || rooted || std::ranges::min(open) == atoms.front();
}

// Calls `visit` with the bonds of every linear path the levels of
// `grow_levels` list, growing each path depth first from each start atom
// and taking the neighbours in ascending order, so that each length's
// paths come in the levels' order (lengths mixed).
template <class Graph, class Visit>
std::expected<void, PathError> each_bond_path(const Graph& graph, size_t lower, size_t upper,
                                              PathEnumerationOptions options,
                                              std::span<const size_t> distances, Visit&& visit) {
  options.atom_paths = false;
  const size_t n = graph.atom_count();
  const auto [min_atoms, max_atoms] = BV_TRY(atom_range(lower, upper, options, n));
  const std::vector<std::vector<Step>> steps = path_steps(graph, options);
  const bool rooted = options.rooted_at_atom.has_value();
  const size_t shortest = std::max<size_t>(min_atoms, 2);
  if (max_atoms < shortest) return {};

  // The path grown so far, `depth` atoms and the bonds between them, and
  // for each of its atoms the next neighbour to try. No path holds more
  // atoms than the graph and one closing the ring.
  const size_t room = std::min(max_atoms, n + 1);
  std::vector<size_t> atoms(room), next(room);
  std::vector<uint32_t> bonds(room);
  std::vector<uint8_t> on_path(n, 0);
  for (size_t s : start_atoms(n, options)) {
    size_t depth = 1;
    atoms[0] = s;
    next[0] = 0;
    on_path[s] = 1;
    while (depth > 0) {
      const size_t t = atoms[depth - 1];
      const std::vector<Step>& around = steps[t];
      if (next[depth - 1] == around.size()) {
        on_path[t] = 0;
        --depth;
        continue;
      }
      const auto [v, bond] = around[next[depth - 1]++];
      const size_t before_t = depth >= 2 ? atoms[depth - 2] : kFar;
      const bool repeats = on_path[v] != 0;
      if (!takes_step(s, depth, before_t, v, repeats, max_atoms, distances, n)) continue;
      atoms[depth] = v;
      bonds[depth - 1] = static_cast<uint32_t>(bond);
      const size_t grown = depth + 1;
      if (grown >= shortest && listed_route(std::span(atoms).first(grown), repeats, rooted))
        visit(std::span<const uint32_t>(bonds).first(depth));
      // A ring closure, or a path of the largest size, grows no further.
      if (repeats || grown == max_atoms) continue;
      on_path[v] = 1;
      next[depth] = 0;
      depth = grown;
    }
  }
  return {};
}

template <class Graph>
std::expected<PathsByLength, PathError> enumerate(const Graph& graph, size_t lower, size_t upper,
                                                  const PathEnumerationOptions& options,
                                                  std::span<const size_t> distances) {
  const Levels levels = BV_TRY(grow_levels(graph, lower, upper, options, distances));
  const size_t min_atoms = levels.min_atoms;
  PathsByLength result;
  if (options.atom_paths && min_atoms >= 1) {
    std::vector<GraphPath>& singles = result[1];
    if (min_atoms == 1) {
      for (size_t a : levels.start) singles.push_back(GraphPath::atoms({a}));
    }
  }
  for (const auto& [width, level] : levels.by_width) {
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

// The bond-mode result of `enumerate`, each length in one buffer.
template <class Graph>
std::expected<BondListsBySize, PathError> enumerate_bond_lists(const Graph& graph, size_t lower, size_t upper,
                                                               PathEnumerationOptions options,
                                                               std::span<const size_t> distances) {
  options.atom_paths = false;
  const Levels levels = BV_TRY(grow_levels(graph, lower, upper, options, distances));
  BondListsBySize result;
  for (const auto& [width, level] : levels.by_width) {
    if (width < std::max<size_t>(levels.min_atoms, 2)) continue;
    const std::vector<size_t> kept = first_of_each_bond_set(level);
    if (kept.empty()) continue;
    BondLists& out = result[width - 1];
    out.size = width - 1;
    out.bonds.reserve(kept.size() * out.size);
    for (size_t i : kept)
      for (size_t b : level.path_bonds(i)) out.bonds.push_back(static_cast<uint32_t>(b));
  }
  return result;
}

// Each bond's list of the bonds that share an atom with it, those at its
// lower-numbered atom first, in compressed rows. `listed` marks the bonds
// that have a list (both ends kept), the only ones a subgraph holds.
struct TouchingBonds {
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> bonds;
  std::vector<uint8_t> listed;
  std::span<const uint32_t> of(size_t b) const {
    return std::span<const uint32_t>(bonds).subspan(offsets[b], offsets[b + 1] - offsets[b]);
  }
};

template <class Graph, class Skipped>
TouchingBonds touching_bonds(const Graph& graph, const Skipped& skipped) {
  const size_t n = graph.atom_count(), nb = graph.bond_count();
  TouchingBonds t;
  t.offsets.assign(nb + 1, 0);
  t.listed.assign(nb, 0);
  // The same visits twice: the first counts the rows, the second fills
  // them in visiting order.
  const auto visit = [&](auto&& each) {
    for (size_t a = 0; a < n; ++a) {
      if (skipped(a)) continue;
      graph.neighbours(a, [&](size_t x, size_t e) {
        if (skipped(x) || e >= nb) return;
        t.listed[e] = 1;
        graph.neighbours(a, [&](size_t y, size_t f) {
          if (f != e && f < nb && !skipped(y)) each(e, f);
        });
      });
    }
  };
  visit([&](size_t e, size_t) { ++t.offsets[e + 1]; });
  for (size_t b = 0; b < nb; ++b) t.offsets[b + 1] += t.offsets[b];
  t.bonds.resize(t.offsets[nb]);
  std::vector<uint32_t> fill(t.offsets.begin(), t.offsets.end() - 1);
  visit([&](size_t e, size_t f) { t.bonds[fill[e]++] = static_cast<uint32_t>(f); });
  return t;
}

// Calls `visit` with the bonds of every subgraph of `lower`..`upper` bonds,
// in the order of the recursive growth: from each allowed start bond in
// ascending order, depth first, the candidates of a step taken from the
// back of its stack.
template <class Graph, class Visit>
std::expected<void, PathError> each_subgraph(const Graph& graph, size_t lower, size_t upper,
                                             const SubgraphEnumerationOptions& options, Visit&& visit) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  const size_t n = graph.atom_count();
  if (options.ignore_atoms && options.ignore_atoms->size() != n)
    return std::unexpected(PathError::IgnoredAtomMaskLength{options.ignore_atoms->size(), n});
  const auto skipped = [&](size_t a) { return !options.use_hs && graph.is_hydrogen(a); };
  const TouchingBonds touching = touching_bonds(graph, skipped);
  const size_t nb = graph.bond_count();
  std::vector<uint8_t> forbidden(nb, 0);
  for (size_t b = 0; b < nb; ++b) {
    const auto [begin, end] = graph.ends(b);
    if (ignored(options.ignore_atoms, begin) || ignored(options.ignore_atoms, end)) forbidden[b] = 1;
  }

  // A recursive step's state, kept without copies: the path is one list
  // grown and cut as steps begin and end; a step's candidate stack is a
  // range of one buffer, its parent's remaining candidates copied and its
  // own appended, as the recursive call's own stack would be; the forbidden
  // flags are one array, and a step clears the flags it set (logged in
  // `marks`) when it ends, so that every step sees the flags its recursive
  // call would have had.
  struct Growth {
    size_t begin;
    size_t end;
    size_t marks_before;
  };
  std::vector<uint32_t> path, candidates, marks;
  std::vector<Growth> steps;
  const auto in_range = [&] { return path.size() >= lower && path.size() <= upper; };
  for (size_t b = 0; b < nb; ++b) {
    if (!touching.listed[b] || forbidden[b]) continue;
    if (options.rooted_at_atom) {
      const auto [begin, end] = graph.ends(b);
      if (*options.rooted_at_atom != begin && *options.rooted_at_atom != end) continue;
    }
    forbidden[b] = 1;
    path.assign(1, static_cast<uint32_t>(b));
    const auto first = touching.of(b);
    candidates.assign(first.begin(), first.end());
    steps.push_back({0, candidates.size(), 0});
    if (in_range()) visit(std::span<const uint32_t>(path));
    while (!steps.empty()) {
      Growth& top = steps.back();
      if (path.size() >= upper || top.end == top.begin) {
        for (size_t i = top.marks_before; i < marks.size(); ++i) forbidden[marks[i]] = 0;
        marks.resize(top.marks_before);
        candidates.resize(top.begin);
        steps.pop_back();
        path.pop_back();
        continue;
      }
      const uint32_t t = candidates[--top.end];
      if (forbidden[t]) continue;
      forbidden[t] = 1;
      marks.push_back(t);
      path.push_back(t);
      // A step at the largest size only records its path.
      if (path.size() >= upper) {
        if (in_range()) visit(std::span<const uint32_t>(path));
        path.pop_back();
        continue;
      }
      const size_t parent_begin = top.begin, parent_end = top.end, begin = candidates.size();
      for (size_t i = parent_begin; i < parent_end; ++i) {
        const uint32_t kept = candidates[i];
        candidates.push_back(kept);
      }
      for (uint32_t f : touching.of(t))
        if (!forbidden[f]) candidates.push_back(f);
      steps.push_back({begin, candidates.size(), marks.size()});
      if (in_range()) visit(std::span<const uint32_t>(path));
    }
  }
  return {};
}

template <class Graph>
std::expected<SubgraphsBySize, PathError> subgraphs(const Graph& graph, size_t lower, size_t upper,
                                                    const SubgraphEnumerationOptions& options) {
  SubgraphsBySize result;
  if (upper >= lower) {
    for (size_t s = lower; s <= upper; ++s) {
      result[s];
      if (s == kFar) break;
    }
  }
  BV_TRY(each_subgraph(graph, lower, upper, options, [&](std::span<const uint32_t> path) {
    result[path.size()].emplace_back(path.begin(), path.end());
  }));
  return result;
}

template <class Graph>
std::expected<BondListsBySize, PathError> subgraph_lists(const Graph& graph, size_t lower, size_t upper,
                                                         const SubgraphEnumerationOptions& options) {
  // No subgraph has more bonds than the graph, so the sizes in use index a
  // short table.
  std::vector<BondLists> by_size(std::min<size_t>(upper, graph.bond_count()) + 1);
  BV_TRY(each_subgraph(graph, lower, upper, options, [&](std::span<const uint32_t> path) {
    by_size[path.size()].bonds.insert(by_size[path.size()].bonds.end(), path.begin(), path.end());
  }));
  BondListsBySize result;
  for (size_t s = 1; s < by_size.size(); ++s) {
    if (by_size[s].bonds.empty()) continue;
    by_size[s].size = s;
    result.emplace(s, std::move(by_size[s]));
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

namespace {

// The whole distances shortest paths are tested against; empty when they
// are not asked for.
std::expected<std::vector<size_t>, PathError> shortest_path_distances(const model::TopologyBlock& topology,
                                                                      const PathEnumerationOptions& options) {
  std::vector<size_t> distances;
  if (!options.only_shortest_paths) return distances;
  const matrices::DistanceMatrix matrix =
      BV_TRY_MAP(matrices::distance_matrix(topology, {}),
                 [](matrices::MatrixError e) { return PathError::Matrix{std::move(e)}; });
  distances.reserve(matrix.values.size());
  for (double d : matrix.values) distances.push_back(d == matrices::kUnreachable ? kFar : static_cast<size_t>(d));
  return distances;
}

}  // namespace

std::expected<PathsByLength, PathError> find_paths_of_length(const model::TopologyBlock& topology,
                                                             size_t lower, size_t upper,
                                                             const PathEnumerationOptions& options) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  const std::vector<size_t> distances = BV_TRY(shortest_path_distances(topology, options));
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


std::expected<BondListsBySize, PathError> find_subgraph_lists(const model::TopologyBlock& topology,
                                                              size_t lower, size_t upper,
                                                              const SubgraphEnumerationOptions& options) {
  return subgraph_lists(TopologyGraph{topology}, lower, upper, options);
}

std::expected<BondListsBySize, PathError> find_subgraph_lists(const model::query::QueryGraph& graph,
                                                              size_t lower, size_t upper,
                                                              const SubgraphEnumerationOptions& options) {
  return subgraph_lists(QueryGraphView{graph}, lower, upper, options);
}

std::expected<void, PathError> visit_subgraphs(const model::TopologyBlock& topology, size_t lower,
                                               size_t upper, const SubgraphEnumerationOptions& options,
                                               const BondListVisit& visit) {
  return each_subgraph(TopologyGraph{topology}, lower, upper, options, visit);
}

std::expected<void, PathError> visit_subgraphs(const model::query::QueryGraph& graph, size_t lower,
                                               size_t upper, const SubgraphEnumerationOptions& options,
                                               const BondListVisit& visit) {
  return each_subgraph(QueryGraphView{graph}, lower, upper, options, visit);
}

std::expected<BondListsBySize, PathError> find_bond_path_lists(const model::TopologyBlock& topology,
                                                               size_t lower, size_t upper,
                                                               const PathEnumerationOptions& options) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  const std::vector<size_t> distances = BV_TRY(shortest_path_distances(topology, options));
  return enumerate_bond_lists(TopologyGraph{topology}, lower, upper, options, distances);
}

std::expected<BondListsBySize, PathError> find_bond_path_lists(const model::query::QueryGraph& graph,
                                                               size_t lower, size_t upper,
                                                               const PathEnumerationOptions& options) {
  return enumerate_bond_lists(QueryGraphView{graph}, lower, upper, options, {});
}

std::expected<void, PathError> visit_bond_paths(const model::TopologyBlock& topology, size_t lower,
                                                size_t upper, const PathEnumerationOptions& options,
                                                const BondListVisit& visit) {
  if (upper < lower) return std::unexpected(PathError::InvalidLengthRange{lower, upper});
  const std::vector<size_t> distances = BV_TRY(shortest_path_distances(topology, options));
  return each_bond_path(TopologyGraph{topology}, lower, upper, options, distances, visit);
}

std::expected<void, PathError> visit_bond_paths(const model::query::QueryGraph& graph, size_t lower,
                                                size_t upper, const PathEnumerationOptions& options,
                                                const BondListVisit& visit) {
  return each_bond_path(QueryGraphView{graph}, lower, upper, options, {}, visit);
}

}  // namespace brevantis::paths
