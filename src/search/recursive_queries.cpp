#include <cstdio>
#include <variant>

#include "model/property_numeric.hpp"
#include "search/matcher.hpp"
#include "search/query_behavior.hpp"
#include "support/try.hpp"

namespace brevantis::search::matcher {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOrigin;
using model::query::RecursiveStructureQuery;

// The recursive leaves of a tree and, before each, those nested in its
// graph: a post-order walk on an explicit stack, so that nesting depth
// costs heap, not call stack.
std::vector<const RecursiveStructureQuery*> recursive_leaves_nested_first(const AtomQuery& root) {
  struct Item {
    const AtomQuery* tree = nullptr;
    const RecursiveStructureQuery* finished = nullptr;  // emit once its graph is done
  };
  std::vector<const RecursiveStructureQuery*> out;
  std::vector<Item> stack{{&root, nullptr}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    if (item.finished != nullptr) {
      out.push_back(item.finished);
      continue;
    }
    const AtomQuery* node = item.tree;
    if (const AtomPredicate* leaf = node->leaf_value()) {
      const auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
      if (r == nullptr) continue;
      stack.push_back({nullptr, &r->value});
      if (r->value.query_graph) {
        const auto& atoms = r->value.query_graph->atoms;
        for (size_t i = atoms.size(); i-- > 0;)
          if (atoms[i].predicate_origin == PredicateOrigin::Explicit)
            stack.push_back({&atoms[i].predicate, nullptr});
      }
      continue;
    }
    auto kids = node->children();
    for (size_t i = kids.size(); i-- > 0;) stack.push_back({&kids[i], nullptr});
  }
  return out;
}

std::expected<size_t, MatchError> root_position(const model::query::QueryGraph& graph, bool& has_property) {
  const model::PropertyValue* stored = graph.props.get("_queryRootAtom");
  has_property = stored != nullptr;
  if (!has_property) return 0;
  auto value = model::property_numeric::as_i32(*stored);
  if (!value) return std::unexpected(MatchError::PropertyInteger{"_queryRootAtom", std::move(value).error()});
  return *value < 0 ? SIZE_MAX : static_cast<size_t>(*value);
}

}  // namespace

std::expected<void, MatchError> init_recursive_queries(const PreparedTarget& facts, const AtomQuery& tree,
                                                       const SubstructMatchParams& params,
                                                       RecursiveMatchTable& table) {
  const std::vector<const RecursiveStructureQuery*> leaves = recursive_leaves_nested_first(tree);
  if (leaves.empty()) return {};
  SubstructMatchParams derived = params;
  derived.uniquify = false;
  // One mapping per candidate root is all a root needs.
  derived.max_matches = 1;
  for (const RecursiveStructureQuery* leaf : leaves) {
    const RecursiveMatchTable::Key key = RecursiveMatchTable::key_of(*leaf);
    if (table.contains(key)) continue;
    std::vector<uint32_t> roots;
    if (leaf->query_graph && !leaf->query_graph->atoms.empty()) {
      const model::query::QueryGraph& graph = *leaf->query_graph;
      bool has_property = false;
      const size_t root = BV_TRY(root_position(graph, has_property));
      if (root >= graph.atoms.size()) {
        if (has_property) std::fputs("no match found for queryRootAtom\n", stderr);
      } else {
        roots = BV_TRY(find_roots(facts, graph, derived, &table, static_cast<uint32_t>(root)));
      }
    }
    table.insert(key, std::move(roots));
  }
  return {};
}

}  // namespace brevantis::search::matcher
