/*
 * Turns a query graph into the compiled form a search reuses: as-drawn counts are filled in, atoms
 * are ordered for matching, and unsupported or recursive predicates are noted once. Compilation
 * works on a local query until the order and the predicate checks are done, then moves it into the
 * result, from which the screen and the recursive registry are built. The second half holds the
 * helpers for this: a predicate-tree classifier, a bridge search that finds ring bonds, and the
 * rewrite of placeholder leaves, which relies on that search.
 */
#include "search/compiled_query.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/query_behavior.hpp"

namespace brevantis::search {
namespace matcher {
namespace {

// The keys change meaning between the two sorts: at first both hold the degree, later key1 is
// twice the degree and key2 the number of atoms sharing that degree.
struct OrderRecord {
  size_t index;
  size_t key1;
  size_t key2;
};

// Small lists keep equal keys in their previous order; larger ones may not.
template <class Less>
void sort_records(std::vector<OrderRecord>& records, Less less) {
  if (records.size() <= 20) {
    for (size_t i = 1; i < records.size(); ++i) {
      OrderRecord r = records[i];
      size_t j = i;
      // The comparison has to be strict: a record stops behind its equals here, and std::sort
      // requires a strict weak ordering.
      while (j > 0 && less(r, records[j - 1])) {
        records[j] = records[j - 1];
        --j;
      }
      records[j] = r;
    }
  } else {
    std::sort(records.begin(), records.end(), less);
  }
}

}  // namespace

CompiledQuery compute_matching_order(model::query::QueryGraph query) {
  // Runs before anything reads the predicates, so the support checks, the screen and the registry
  // see real counts instead of placeholders.
  if (query_behavior::needs_query_scan(query)) query_behavior::resolve_as_drawn_counts(query);
  CompiledQuery out;
  CompiledAdjacency& adj = out.adjacency;
  adj.atom_count = query.atoms.size();
  adj.bond_count = query.bonds.size();
  for (const auto& qb : query.bonds) adj.endpoints.emplace_back(qb.bond.begin.value, qb.bond.end.value);
  adj.rows = model::query::adjacency_of_bonds(adj.atom_count, query.bonds);
  std::vector<OrderRecord> records;
  records.reserve(adj.atom_count);
  for (size_t i = 0; i < adj.atom_count; ++i) records.push_back({i, adj.rows[i].size(), adj.rows[i].size()});
  sort_records(records, [](const OrderRecord& a, const OrderRecord& b) {
    return std::pair(a.key2, a.key1) < std::pair(b.key2, b.key1);
  });
  // Each run of equal keys is one degree class, contiguous thanks to the first sort. For degrees
  // 1, 1, 1, 3 the runs have lengths 3 and 1, so the leaves become (key1 2, key2 3) and the centre
  // (6, 1), which puts the centre first in the second sort.
  for (size_t start = 0; start < records.size();) {
    size_t end = start;
    while (end < records.size() && records[end].key1 == records[start].key1 &&
           records[end].key2 == records[start].key2)
      ++end;
    for (size_t i = start; i < end; ++i) {
      // Doubling keeps the degree order and leaves zero at zero, so the next sort can still
      // recognise isolated atoms by key1. The run's end is already known, so changing the keys
      // cannot disturb the scan.
      records[i].key1 += records[i].key2;
      records[i].key2 = end - start;
    }
    start = end;
  }
  sort_records(records, [](const OrderRecord& a, const OrderRecord& b) {
    if ((a.key1 != 0) != (b.key1 != 0)) return a.key1 != 0;
    return std::pair(a.key2, a.key1) < std::pair(b.key2, b.key1);
  });
  for (const OrderRecord& r : records) out.matching_order.push_back(r.index);
  for (const auto& atom : query.atoms) {
    if (atom.predicate_origin != model::query::PredicateOrigin::Explicit) continue;
    // The first atom error is kept, but the loop goes on, because has_recursive_leaves must cover
    // the remaining explicit atoms too. Bonds are checked afterwards, so an atom error takes
    // precedence over a bond error.
    if (auto r = query_behavior::check_atom_predicate_supported(atom.predicate); !r && !out.unsupported)
      out.unsupported = std::move(r).error();
    out.has_recursive_leaves = out.has_recursive_leaves || query_behavior::has_recursive_leaf(atom.predicate);
  }
  for (const auto& bond : query.bonds) {
    if (bond.predicate_origin != model::query::PredicateOrigin::Explicit || out.unsupported) continue;
    if (auto r = query_behavior::check_bond_predicate_supported(bond.predicate); !r)
      out.unsupported = std::move(r).error();
  }
  // From here on `query` is moved from; later steps must read out.query.
  out.query = std::move(query);
  out.screen = screen::QueryScreen::of(out.query);
  if (out.has_recursive_leaves) out.recursive = RecursiveLeafRegistry::of(out.query, out.screen);
  return out;
}

}  // namespace matcher

namespace query_behavior {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOp;

bool is_complex_atom_query(const AtomQuery& tree, bool& names_element) {
  // Children of an And are visited in order; the first complex one decides.
  std::vector<const AtomQuery*> stack{&tree};
  // Depth-first walk with an explicit stack. `names_element` is set but never cleared, so the
  // caller initialises it, and it reflects just the leaves seen before a complex node ends the
  // walk: And(element, Or) sets it, And(Or, element) does not.
  while (!stack.empty()) {
    const AtomQuery* node = stack.back();
    stack.pop_back();
    switch (node->op()) {
      case PredicateOp::Or:
      case PredicateOp::Xor:
      case PredicateOp::Not:
        return true;
      case PredicateOp::And: {
        auto kids = node->children();
        // Pushed in reverse so that the first child is popped first.
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]);
        break;
      }
      case PredicateOp::Predicate: {
        const auto& leaf = node->leaf_value()->leaf;
        if (std::holds_alternative<AtomPredicate::AtomicNumberIn>(leaf) ||
            std::holds_alternative<AtomPredicate::AtomicNumberNotIn>(leaf))
          return true;
        if (std::holds_alternative<AtomPredicate::AtomicNumber>(leaf) ||
            std::holds_alternative<AtomPredicate::AtomType>(leaf))
          names_element = true;
        break;
      }
    }
  }
  return false;
}

std::vector<bool> drawn_ring_bonds(const model::query::QueryGraph& graph) {
  const size_t n = graph.atoms.size();
  // Bonds start as ring bonds, and the search clears those proved to be bridges.
  std::vector<bool> in_ring(graph.bonds.size(), true);
  // `order` is the visiting number, with 0 for unvisited, which is why the counter is incremented
  // before use. `low` is the smallest number reachable from an atom's subtree without going back
  // over the bond that led into it.
  std::vector<uint32_t> order(n, 0), low(n, 0);
  uint32_t counter = 0;
  struct Frame {
    size_t atom;
    size_t via_bond;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  for (size_t root = 0; root < n; ++root) {
    if (order[root] != 0) continue;
    order[root] = low[root] = ++counter;
    stack.push_back({root, SIZE_MAX});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const auto& row = graph.adjacency[f.atom];
      if (f.next < row.size()) {
        const auto [other, bond] = row[f.next++];
        // Compares bonds, not atoms, so a second bond between the same two atoms still closes a
        // cycle. A root has SIZE_MAX here, which matches no bond.
        if (bond == f.via_bond) continue;
        if (order[other] == 0) {
          order[other] = low[other] = ++counter;
          // The push may reallocate the stack and leave `f` dangling, so nothing may use `f` after
          // it.
          stack.push_back({other, bond});
        } else {
          low[f.atom] = std::min(low[f.atom], order[other]);
        }
        continue;
      }
      const Frame done = f;
      stack.pop_back();
      if (!stack.empty()) {
        const size_t parent = stack.back().atom;
        low[parent] = std::min(low[parent], low[done.atom]);
        // A subtree that reaches nothing as early as the parent hangs on this bond alone. In a
        // triangle 0-1-2 with atom 3 attached to 2, the numbers are 1 to 4: low of atom 3 is 4,
        // above 3, so bond 2-3 is a bridge, while low of atom 2 is 1.
        if (low[done.atom] > order[parent]) in_ring[done.via_bond] = false;
      }
    }
  }
  return in_ring;
}

bool needs_query_scan(const model::query::QueryGraph& query) {
  return query.props.contains("_NeedsQueryScan");
}

void resolve_as_drawn_counts(model::query::QueryGraph& query) {
  constexpr uint32_t kPlaceholder = 0xDEADBEEF;
  const std::vector<bool> in_ring = drawn_ring_bonds(query);
  for (size_t i = 0; i < query.atoms.size(); ++i) {
    uint32_t heavy = 0;
    int32_t ring_bonds = 0;
    if (i < query.adjacency.size()) {
      for (auto [nbr, bond] : query.adjacency[i]) {
        const auto& a = query.atoms[nbr];
        const auto& iso = a.properties.rare().isotope;
        // Hydrogen with an isotope above 1 counts as heavy: neighbours C, H and deuterium give 2.
        if (a.identity.atomic_number() != 1 || (iso && *iso > 1)) ++heavy;
        if (bond < in_ring.size() && in_ring[bond]) ++ring_bonds;
      }
    }
    auto& atom = query.atoms[i];
    std::vector<AtomQuery*> stack{&atom.predicate};
    while (!stack.empty()) {
      AtomQuery* node = stack.back();
      stack.pop_back();
      if (AtomPredicate* mutable_leaf = node->mutable_leaf()) {
        if (auto* d = std::get_if<AtomPredicate::NonHydrogenDegree>(&mutable_leaf->leaf)) {
          if (d->value == kPlaceholder) d->value = heavy;
        } else if (auto* r = std::get_if<AtomPredicate::RingBondCount>(&mutable_leaf->leaf)) {
          // The marker exceeds the int32_t range, so it is compared as unsigned. Leaves holding
          // another number were set explicitly and stay as they are.
          if (static_cast<uint32_t>(r->value) == kPlaceholder) r->value = ring_bonds;
        }
        continue;
      }
      for (AtomQuery& c : node->mutable_children()) stack.push_back(&c);
    }
  }
}

}  // namespace query_behavior
}  // namespace brevantis::search
