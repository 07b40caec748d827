#include "mcs/restorable_bonds.hpp"

#include <algorithm>
#include <optional>

namespace brevantis::mcs {
namespace {

// Bonds whose removal disconnects their ends, by a depth-first walk with
// an explicit stack (low links over discovery times).
std::vector<uint8_t> bridges_of(const model::TopologyBlock& mol) {
  const model::Adjacency& adj = mol.adjacency();
  const size_t n = mol.atom_count();
  std::vector<uint8_t> bridge(mol.bond_count(), 0);
  std::vector<size_t> time(n, SIZE_MAX), low(n, 0);
  struct Frame {
    size_t atom, via, next;
  };
  std::vector<Frame> stack;
  size_t clock = 0;
  for (size_t root = 0; root < n; ++root) {
    if (time[root] != SIZE_MAX) continue;
    time[root] = low[root] = clock++;
    stack.push_back({root, SIZE_MAX, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto nbrs = adj.neighbors(f.atom);
      if (f.next < nbrs.size()) {
        const AdjacencyEntry& e = nbrs[f.next++];
        const size_t w = e.neighbor.value;
        if (e.bond.value == f.via) continue;
        if (time[w] == SIZE_MAX) {
          time[w] = low[w] = clock++;
          stack.push_back({w, e.bond.value, 0});
        } else {
          low[f.atom] = std::min(low[f.atom], time[w]);
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (stack.empty()) continue;
      const size_t parent = stack.back().atom;
      low[parent] = std::min(low[parent], low[done.atom]);
      if (low[done.atom] > time[parent]) bridge[done.via] = 1;
    }
  }
  return bridge;
}

bool in_seed(const McsSeed& s, size_t bond) {
  return bond < s.excluded.size() && s.excluded[bond] && std::ranges::find(s.bonds, bond) != s.bonds.end();
}

size_t seed_degree(const McsSeed& s, const model::Adjacency& adj, size_t atom) {
  size_t d = 0;
  for (const AdjacencyEntry& e : adj.neighbors(atom)) d += in_seed(s, e.bond.value) ? 1 : 0;
  return d;
}

}  // namespace

RestorableBonds::RestorableBonds(const McsInputView& query, std::span<const McsInputView> targets,
                                 std::span<const McsMatchTables> tables)
    : query_(query), targets_(targets), tables_(tables) {
  for (const McsInputView& t : targets) bridges_.push_back(bridges_of(*t.topology));
}

bool RestorableBonds::some_restorable(const McsSeed& s) const {
  if (s.bonds.empty() || targets_.empty()) return false;
  adjacency_filled_ = false;
  const model::TopologyBlock& qm = *query_.topology;
  const model::Adjacency& adj = qm.adjacency();
  const size_t first = s.bonds[0];
  for (size_t u : s.atoms) {
    for (const AdjacencyEntry& e : adj.neighbors(u)) {
      const size_t bond = e.bond.value, x = e.neighbor.value;
      if (bond >= first || !s.excluded[bond] || s.atom_position[x] != kUnmapped) continue;
      // The far atom must be out of reach of growth.
      bool reachable = false;
      for (const AdjacencyEntry& f : adj.neighbors(x)) reachable = reachable || !s.excluded[f.bond.value];
      if (!reachable && restorable(s, u, bond, x)) return true;
    }
  }
  return false;
}

const RestorableBonds::Unsure& RestorableBonds::unsure(const McsSeed& s, size_t u, size_t e, size_t x) const {
  const model::TopologyBlock& qm = *query_.topology;
  const model::Adjacency& adj = qm.adjacency();
  const auto nbrs = adj.neighbors(u);
  // The verdict reads the atom, the bond and, per neighbour of the atom,
  // whether its bond is in the seed, kept out or still open, and its
  // degree in the seed.
  std::optional<uint64_t> key;
  if (u < (uint64_t{1} << 20) && nbrs.size() <= 8) {
    uint64_t k = u;
    for (const AdjacencyEntry& n : nbrs) {
      const size_t b = n.bond.value;
      const uint64_t state = b == e ? 3 : in_seed(s, b) ? 2 : s.excluded[b] ? 1 : 0;
      const uint64_t degree = s.atom_position[n.neighbor.value] == kUnmapped
                                  ? 0
                                  : 1 + std::min<size_t>(seed_degree(s, adj, n.neighbor.value), 6);
      k = k << 5 | state << 3 | degree;
    }
    key = k ^ (uint64_t{nbrs.size()} << 60);
  }
  if (key) {
    if (auto it = known_.find(*key); it != known_.end()) return it->second;
  }
  Unsure out;
  for (size_t j = 0; j < targets_.size(); ++j) out.push_back(unsure_in(j, s, u, e, x));
  if (!key) {
    scratch_ = std::move(out);
    return scratch_;
  }
  return known_.emplace(*key, std::move(out)).first->second;
}

// A target atom that offers no sure place still leaves the bond restorable
// when no mapping of the seed gives it to `u`: the mappings of a grown
// fragment are mappings of the seed as well.
bool RestorableBonds::restorable(const McsSeed& s, size_t u, size_t e, size_t x) const {
  const Unsure& open = unsure(s, u, e, x);
  for (size_t j = 0; j < open.size(); ++j)
    if (!open[j].empty() && maps_to(s, j, u, open[j])) return false;
  return true;
}

bool RestorableBonds::maps_to(const McsSeed& s, size_t j, size_t u, std::span<const uint8_t> allowed) const {
  // The mapping the seed carries answers at once when it gives such an atom.
  if (j < s.target_matches.size() && !s.target_matches[j].empty) {
    const size_t image = s.target_matches[j].image(u);
    if (image < allowed.size() && allowed[image]) return true;
  }
  if (!adjacency_filled_) {
    adjacency_.assign(s);
    adjacency_filled_ = true;
  }
  const FixedNode fixed{s.atom_position[u], allowed};
  auto found = search_seed_mapping(s, query_, targets_[j], tables_[j], adjacency_, nullptr,
                                   PlacementOrder::kMostConstrained, &buffers_, &fixed);
  // A search that fails proves nothing either way.
  return !found || found->has_value();
}

// The target atoms that can hold `u` with its seed bonds and offer `x` a
// place across a bridge of its own no more often than the seed's
// neighbours of `u` could take those places. Any fragment atom mapped
// beyond such a bridge is reached through it from the image of `u`, so
// each place taken holds a neighbour of `u`.
std::vector<uint8_t> RestorableBonds::unsure_in(size_t j, const McsSeed& s, size_t u, size_t e,
                                                size_t x) const {
  std::vector<uint8_t> out;
  const model::TopologyBlock& qm = *query_.topology;
  const model::TopologyBlock& tm = *targets_[j].topology;
  const McsMatchTables& tables = tables_[j];
  const model::Adjacency& qadj = qm.adjacency();
  const model::Adjacency& tadj = tm.adjacency();
  const std::vector<uint8_t>& bridge = bridges_[j];
  for (size_t t = 0; t < tm.atom_count(); ++t) {
    if (!tables.atoms.at(u, t)) continue;
    bool holds = true;
    for (const AdjacencyEntry& q : qadj.neighbors(u)) {
      if (!in_seed(s, q.bond.value)) continue;
      bool some = false;
      for (const AdjacencyEntry& a : tadj.neighbors(t))
        some = some || (tables.atoms.at(q.neighbor.value, a.neighbor.value) &&
                        tables.bonds.at(q.bond.value, a.bond.value));
      holds = holds && some;
    }
    if (!holds) continue;
    size_t places = 0;
    for (const AdjacencyEntry& a : tadj.neighbors(t))
      places +=
          bridge[a.bond.value] && tables.atoms.at(x, a.neighbor.value) && tables.bonds.at(e, a.bond.value)
              ? 1
              : 0;
    size_t takers = 0;
    for (const AdjacencyEntry& q : qadj.neighbors(u)) {
      const size_t y = q.neighbor.value, b = q.bond.value;
      if (b == e || (s.excluded[b] && !in_seed(s, b))) continue;
      const bool y_in_seed = s.atom_position[y] != kUnmapped;
      const size_t y_degree = y_in_seed ? seed_degree(s, qadj, y) : 0;
      bool can_take = false;
      for (const AdjacencyEntry& a : tadj.neighbors(t)) {
        const size_t ta = a.neighbor.value;
        can_take = can_take || (bridge[a.bond.value] && tables.atoms.at(x, ta) &&
                                tables.bonds.at(e, a.bond.value) && tables.atoms.at(y, ta) &&
                                tables.bonds.at(b, a.bond.value) && y_degree <= tadj.neighbors(ta).size());
      }
      takers += can_take ? 1 : 0;
    }
    if (places > takers) continue;
    out.resize(tm.atom_count(), 0);
    out[t] = 1;
  }
  return out;
}

}  // namespace brevantis::mcs
