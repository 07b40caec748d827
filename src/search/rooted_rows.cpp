#include "search/rooted_rows.hpp"

#include <algorithm>

#include "diagnostics/try.hpp"
#include "search/matcher.hpp"
#include "search/query_behavior.hpp"

namespace brevantis::search::matcher {
namespace {

using model::query::PredicateOrigin;

constexpr uint32_t kNoImage = UINT32_MAX;

// What a rooted search is asked: one mapping decides a root, and no cap of
// a whole search applies to it.
SubstructMatchParams rooted_params(const SubstructMatchParams& params) {
  SubstructMatchParams derived = params;
  derived.uniquify = false;
  derived.max_matches = 1;
  return derived;
}

// Rings and valences, which every leaf may read.
bool every_fact_at_hand(const PreparedTarget& facts) {
  return facts.rings != nullptr && facts.rings->initialized && facts.has_valences;
}

// The parts of the atom and bond tests and of the final check that the walk
// leaves out are all switched off.
bool walk_leaves_out_no_test(const SubstructMatchParams& p) {
  return !p.use_chirality && !p.use_enhanced_stereo && !p.use_generic_matchers && !p.extra_atom_check &&
         !p.extra_bond_check && !p.extra_final_check && p.atom_properties.empty() &&
         p.bond_properties.empty();
}

// A query every atom of which the walk reaches from `root`, tested by its
// explicit predicates alone, with the screen rows the tests read.
bool walkable_query(const CompiledQuery& compiled, uint32_t root, const std::vector<uint32_t>& order) {
  const model::query::QueryGraph& query = compiled.query;
  if (compiled.unsupported || order.size() != query.atoms.size() || root >= query.atoms.size()) return false;
  if (compiled.screen.atom_elements.size() != query.atoms.size() ||
      compiled.screen.bond_orders.size() != query.bonds.size())
    return false;
  const auto explicit_atom = [](const auto& a) { return a.predicate_origin == PredicateOrigin::Explicit; };
  // Dative bonds compare their ends' identities beyond the predicates.
  const auto explicit_bond = [](const auto& b) {
    return b.predicate_origin == PredicateOrigin::Explicit && b.bond.order != model::BondOrder::Dative;
  };
  return std::all_of(query.atoms.begin(), query.atoms.end(), explicit_atom) &&
         std::all_of(query.bonds.begin(), query.bonds.end(), explicit_bond);
}

}  // namespace

RootedQuery RootedQuery::of(const CompiledQuery& query, uint32_t root) {
  RootedQuery out;
  out.query = &query;
  out.root = root;
  const auto& rows = query.query.adjacency;
  const size_t n = query.query.atoms.size();
  if (root >= n || rows.size() != n) return out;
  // Breadth first from the root: each atom is reached from an earlier one.
  std::vector<uint32_t> position(n, kNoImage);
  out.order.push_back(root);
  out.anchor.push_back(0);
  position[root] = 0;
  for (size_t k = 0; k < out.order.size(); ++k)
    for (auto [neighbour, bond] : rows[out.order[k]]) {
      (void)bond;
      if (position[neighbour] != kNoImage) continue;
      position[neighbour] = static_cast<uint32_t>(out.order.size());
      out.order.push_back(static_cast<uint32_t>(neighbour));
      out.anchor.push_back(static_cast<uint32_t>(k));
    }
  out.walkable = walkable_query(query, root, out.order);
  return out;
}

RootedSearch::RootedSearch(const PreparedTarget& facts, const SubstructMatchParams& params)
    : facts_(facts), derived_(rooted_params(params)) {
  walk_applies_ = walk_applies();
}

bool RootedSearch::walk_applies() const {
  const MatchTarget& t = facts_.target;
  return every_fact_at_hand(facts_) && t.element_overrides.empty() && !t.query_rows &&
         walk_leaves_out_no_test(derived_);
}

std::expected<const RecursiveMatchTable*, MatchError> RootedSearch::table_for(const CompiledQuery& query) {
  if (!derived_.recursion_possible || !query.has_recursive_leaves) return nullptr;
  for (const auto& t : tables_)
    if (t->query == &query) return &t->table;
  // Kept only once every leaf is registered, so that a failure repeats.
  auto made = std::make_unique<QueryTable>();
  QueryTable& entry = *made;
  entry.query = &query;
  // With every fact at hand a root is decided only where a search asks;
  // otherwise every root of a leaf is found when it is registered.
  if (every_fact_at_hand(facts_)) {
    entry.lazy.emplace(facts_, derived_, entry.table);
    entry.table.set_lazy(&*entry.lazy);
  }
  if (entry.lazy && query.recursive.made_for(query.query)) {
    BV_TRY(entry.lazy->use_registry(query.recursive));
    tables_.push_back(std::move(made));
    return &entry.table;
  }
  for (const auto& atom : query.query.atoms) {
    if (atom.predicate_origin != PredicateOrigin::Explicit) continue;
    if (entry.lazy)
      BV_TRY(entry.lazy->add_leaves(atom.predicate));
    else
      BV_TRY(init_recursive_queries(facts_, atom.predicate, derived_, entry.table));
  }
  tables_.push_back(std::move(made));
  return &entry.table;
}

std::expected<bool, MatchError> RootedSearch::occurs_at(const RootedQuery& query, uint32_t t) {
  const CompiledQuery& compiled = *query.query;
  if (compiled.unsupported) return std::unexpected(*compiled.unsupported);
  const RecursiveMatchTable* table = BV_TRY(table_for(compiled));
  if (!walk_applies_ || !query.walkable)
    return root_occurs_at(facts_, compiled.query, derived_, table, query.root, t);
  const size_t nt = facts_.target.atom_count();
  if (compiled.query.atoms.size() > nt || t >= nt) return false;
  return walk(query, t, table);
}

// The atom test of the general search under the walk's assumptions: degree,
// then the screen's element requirement, then the predicate unless that
// requirement is all of it.
std::expected<bool, MatchError> RootedSearch::atom_holds(const CompiledQuery& query, uint32_t q, uint32_t t,
                                                         const RecursiveMatchTable* table) const {
  const model::TopologyBlock& topology = *facts_.target.topology;
  if (query.query.adjacency[q].size() > topology.adjacency().neighbors(t).size()) return false;
  const screen::QueryScreen& s = query.screen;
  const model::Atom& atom = topology.atoms()[t];
  if (const int16_t e = s.atom_elements[q]; e >= 0) {
    const int8_t aromatic = s.atom_aromatic[q];
    if (atom.element != e || (aromatic >= 0 && atom.properties.is_aromatic != (aromatic == 1))) return false;
    if (s.atom_element_only[q] != 0) return true;
  }
  return query_behavior::atom_predicate_matches(query.query.atoms[q].predicate, t, facts_, false, table);
}

// The bonds of query atom `q` to its mapped neighbours, each against the
// first target bond joining their images.
std::expected<bool, MatchError> RootedSearch::bonds_hold(const CompiledQuery& query, uint32_t q,
                                                         uint32_t t) const {
  const model::TopologyBlock& topology = *facts_.target.topology;
  const auto row = topology.adjacency().neighbors(t);
  for (auto [other, b] : query.query.adjacency[q]) {
    const uint32_t image = image_[other];
    if (image == kNoImage) continue;
    const auto entry = std::find_if(row.begin(), row.end(),
                                    [&](const AdjacencyEntry& e) { return e.neighbor.value == image; });
    if (entry == row.end()) return false;
    const size_t tb = entry->bond.value;
    if (const uint32_t orders = query.screen.bond_orders[b]; orders != 0) {
      if (((orders >> static_cast<unsigned>(topology.bonds()[tb].order)) & 1U) == 0) return false;
      continue;
    }
    if (!BV_TRY(query_behavior::bond_predicate_matches(query.query.bonds[b].predicate, tb, facts_)))
      return false;
  }
  return true;
}

std::expected<bool, MatchError> RootedSearch::walk(const RootedQuery& query, uint32_t t,
                                                   const RecursiveMatchTable* table) {
  const CompiledQuery& compiled = *query.query;
  const size_t n = query.order.size();
  if (!BV_TRY(atom_holds(compiled, query.root, t, table))) return false;
  if (n == 1) return true;
  const model::Adjacency& adjacency = facts_.target.topology->adjacency();
  // Every walk starts from clean rows, so a failed or found walk leaves
  // nothing to take back.
  image_.assign(n, kNoImage);
  cursor_.assign(n, 0);
  image_[query.root] = t;
  size_t k = 1;
  while (k > 0) {
    const uint32_t q = query.order[k];
    const auto row = adjacency.neighbors(image_[query.order[query.anchor[k]]]);
    bool placed = false;
    while (cursor_[k] < row.size() && !placed) {
      const uint32_t candidate = row[cursor_[k]++].neighbor.value;
      if (std::find(image_.begin(), image_.end(), candidate) != image_.end()) continue;
      if (!BV_TRY(atom_holds(compiled, q, candidate, table))) continue;
      image_[q] = candidate;
      placed = BV_TRY(bonds_hold(compiled, q, candidate));
      if (!placed) image_[q] = kNoImage;
    }
    if (placed) {
      if (++k == n) return true;
      cursor_[k] = 0;
      continue;
    }
    // Back to the previous position, which tries its next candidate.
    --k;
    if (k > 0) image_[query.order[k]] = kNoImage;
  }
  return false;
}

}  // namespace brevantis::search::matcher
