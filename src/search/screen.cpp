#include "search/screen.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace brevantis::search::screen {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOp;

uint16_t saturating_add(uint16_t a) { return a == UINT16_MAX ? a : static_cast<uint16_t>(a + 1); }

// The element the leaf requires, and its aromaticity when the leaf fixes it
// (-1: either).
bool leaf_element(const AtomPredicate& p, uint8_t& element, int& aromatic) {
  if (auto* n = std::get_if<AtomPredicate::AtomicNumber>(&p.leaf)) {
    element = n->value;
    aromatic = -1;
    return true;
  }
  if (auto* t = std::get_if<AtomPredicate::AtomType>(&p.leaf)) {
    element = t->atomic_number;
    aromatic = t->aromatic ? 1 : 0;
    return true;
  }
  return false;
}

// The depth to which `allowed_elements` reads a tree; deeper trees allow
// any element as far as the screen is concerned.
constexpr int kChoiceDepth = 8;

// Fills `out` with the elements outside of which `tree` cannot hold, when
// it says: an element leaf or list, an Or of trees that each say, or an And
// of which one child says (the first that does). Unsorted, with repeats.
bool allowed_elements(const AtomQuery& tree, std::vector<uint8_t>& out, int depth = 0) {
  if (depth > kChoiceDepth) return false;
  if (const AtomPredicate* leaf = tree.leaf_value()) {
    uint8_t element = 0;
    int aromatic = -1;
    if (leaf_element(*leaf, element, aromatic)) {
      out.push_back(element);
      return true;
    }
    if (const auto* in = std::get_if<AtomPredicate::AtomicNumberIn>(&leaf->leaf)) {
      out.insert(out.end(), in->value.begin(), in->value.end());
      return true;
    }
    return false;
  }
  if (tree.op() == PredicateOp::Or) {
    const size_t start = out.size();
    for (const AtomQuery& child : tree.children())
      if (!allowed_elements(child, out, depth + 1)) {
        out.resize(start);
        return false;
      }
    return true;
  }
  if (tree.op() == PredicateOp::And) {
    for (const AtomQuery& child : tree.children())
      if (allowed_elements(child, out, depth + 1)) return true;
  }
  return false;
}

// Counts one more atom needing one of `elements` (sorted, unique).
void add_element_choice(std::vector<QueryScreen::ElementChoice>& choices, std::vector<uint8_t> elements) {
  for (auto& choice : choices)
    if (choice.elements == elements) {
      ++choice.atoms;
      return;
    }
  choices.push_back({std::move(elements), 1});
}

// The graph of a recursive leaf: whichever atom is its root, the leaf
// holds only where the whole graph occurs.
const model::query::QueryGraph* recursive_graph(const AtomQuery& tree) {
  const AtomPredicate* leaf = tree.leaf_value();
  if (leaf == nullptr) return nullptr;
  const auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
  if (r == nullptr || !r->value->query_graph || r->value->query_graph->atoms.empty()) return nullptr;
  return r->value->query_graph.get();
}

// The graphs of an Or of recursive leaves, one per leaf; none for any other
// tree.
std::vector<const model::query::QueryGraph*> alternative_graphs(const AtomQuery& tree) {
  std::vector<const model::query::QueryGraph*> out;
  if (tree.op() != PredicateOp::Or) return out;
  for (const AtomQuery& child : tree.children()) {
    const auto* graph = recursive_graph(child);
    if (graph == nullptr) return {};
    out.push_back(graph);
  }
  return out;
}

// The orders an order leaf or order list accepts, as bits; 0 for any other
// leaf.
uint32_t leaf_orders(const model::query::BondPredicate& p) {
  using model::query::BondPredicate;
  if (auto* o = std::get_if<BondPredicate::Order>(&p.leaf))
    return uint32_t{1} << static_cast<unsigned>(o->order);
  uint32_t bits = 0;
  if (auto* in = std::get_if<BondPredicate::OrderIn>(&p.leaf))
    for (model::BondOrder order : in->orders) bits |= uint32_t{1} << static_cast<unsigned>(order);
  return bits;
}

// The orders a bond's predicate accepts when it says nothing but orders.
// The record's own order is read by the dative test, so a dative record
// keeps the general test.
uint32_t bond_order_bits(const model::query::QueryBond& bond) {
  if (bond.predicate_origin != model::query::PredicateOrigin::Explicit ||
      bond.bond.order == model::BondOrder::Dative)
    return 0;
  const model::query::BondQuery& tree = bond.predicate;
  if (const auto* leaf = tree.leaf_value()) return leaf_orders(*leaf);
  if (tree.op() != PredicateOp::Or) return 0;
  uint32_t bits = 0;
  for (const model::query::BondQuery& child : tree.children()) {
    const auto* leaf = child.leaf_value();
    const uint32_t own = leaf == nullptr ? 0 : leaf_orders(*leaf);
    if (own == 0) return 0;
    bits |= own;
  }
  return bits;
}

}  // namespace

static_assert(static_cast<unsigned>(model::BondOrder::Zero) < 32, "bond orders fit a 32-bit mask");

TargetScreen TargetScreen::of(const model::TopologyBlock& topology) {
  TargetScreen s;
  s.atom_count = static_cast<uint32_t>(topology.atom_count());
  s.bond_count = static_cast<uint32_t>(topology.bond_count());
  const auto& atoms = topology.atoms();
  const auto& offsets = topology.adjacency().offsets();
  for (size_t i = 0; i < atoms.size(); ++i) {
    const uint8_t e = atoms[i].element;
    if (e < kElements) {
      s.element_atoms[e] = saturating_add(s.element_atoms[e]);
      if (atoms[i].properties.is_aromatic) s.aromatic_atoms[e] = saturating_add(s.aromatic_atoms[e]);
    }
    const size_t degree = std::min<size_t>(offsets[i + 1] - offsets[i], kDegrees);
    for (size_t d = 0; d < degree; ++d) ++s.degree_at_least[d];
  }
  return s;
}

namespace {

uint32_t kind_of(uint8_t element, bool aromatic) { return uint32_t{element} * 2 + (aromatic ? 0 : 1); }

}  // namespace

TargetScreen TargetScreen::indexed(const model::TopologyBlock& topology) {
  TargetScreen s = of(topology);
  const auto& atoms = topology.atoms();
  // Per kind: its atoms' count, then where the next of them goes.
  std::array<uint32_t, 2 * kElements> next{};
  for (const model::Atom& atom : atoms)
    if (atom.element < kElements) ++next[kind_of(atom.element, atom.properties.is_aromatic)];
  uint32_t placed = 0;
  for (uint32_t kind = 0; kind < next.size(); ++kind) {
    if (next[kind] == 0) continue;
    s.kind_starts.push_back({kind, placed});
    placed += std::exchange(next[kind], placed);
  }
  s.kind_starts.push_back({UINT32_MAX, placed});
  s.atoms_by_kind.resize(placed);
  for (size_t i = 0; i < atoms.size(); ++i)
    if (atoms[i].element < kElements)
      s.atoms_by_kind[next[kind_of(atoms[i].element, atoms[i].properties.is_aromatic)]++] =
          static_cast<uint32_t>(i);
  return s;
}

bool TargetScreen::atoms_of(int16_t element, int8_t aromatic, std::span<const uint32_t>& out) const {
  if (kind_starts.empty() || element < 0 || static_cast<size_t>(element) >= kElements) return false;
  const uint32_t first = kind_of(static_cast<uint8_t>(element), aromatic != 0);
  const uint32_t last = kind_of(static_cast<uint8_t>(element), aromatic == 1) + 1;
  // The first entries at or past each bound; the end entry is past both.
  size_t k = 0;
  while (kind_starts[k].kind < first) ++k;
  const uint32_t begin = kind_starts[k].start;
  while (kind_starts[k].kind < last) ++k;
  out = std::span<const uint32_t>(atoms_by_kind).subspan(begin, kind_starts[k].start - begin);
  return true;
}

QueryScreen QueryScreen::of(const model::query::QueryGraph& query) { return of(query, true); }

std::vector<const AtomPredicate*> required_leaves(const AtomQuery& tree) {
  std::vector<const AtomPredicate*> out;
  std::vector<const AtomQuery*> stack{&tree};
  while (!stack.empty()) {
    const AtomQuery* node = stack.back();
    stack.pop_back();
    if (const AtomPredicate* leaf = node->leaf_value()) {
      out.push_back(leaf);
      continue;
    }
    if (node->op() != PredicateOp::And) continue;
    const auto children = node->children();
    for (size_t i = children.size(); i-- > 0;) stack.push_back(&children[i]);
  }
  return out;
}

QueryScreen QueryScreen::of(const model::query::QueryGraph& query, bool with_recursive) {
  QueryScreen s;
  s.atom_count = static_cast<uint32_t>(query.atoms.size());
  s.bond_count = static_cast<uint32_t>(query.bonds.size());
  // An uncompiled query is screened on every call: each row is sized once.
  s.atom_elements.reserve(query.atoms.size());
  s.atom_aromatic.reserve(query.atoms.size());
  s.atom_element_only.reserve(query.atoms.size());
  for (size_t i = 0; i < query.atoms.size(); ++i) {
    const auto& atom = query.atoms[i];
    const size_t degree =
        std::min<size_t>(i < query.adjacency.size() ? query.adjacency[i].size() : 0, kDegrees);
    for (size_t d = 0; d < degree; ++d) ++s.degree_at_least[d];
    // A carrier-derived atom is compared by element, and with element
    // overrides a target atom may stand for another element: only explicit
    // element leaves are used, and the caller skips the screen with overrides.
    s.atom_elements.push_back(-1);
    s.atom_aromatic.push_back(-1);
    s.atom_element_only.push_back(0);
    if (atom.predicate_origin != model::query::PredicateOrigin::Explicit) continue;
    uint8_t element = 0;
    int aromatic = -1;
    bool found = false;
    const AtomQuery& tree = atom.predicate;
    if (const auto* graph = with_recursive ? recursive_graph(tree) : nullptr) {
      s.recursive.push_back(QueryScreen::of(*graph, false));
    } else if (with_recursive && tree.op() == PredicateOp::And) {
      for (const AtomQuery& child : tree.children())
        if (const auto* nested = recursive_graph(child))
          s.recursive.push_back(QueryScreen::of(*nested, false));
    } else if (with_recursive && query.atoms.size() == 1) {
      for (const auto* graph : alternative_graphs(tree))
        s.alternatives.push_back(QueryScreen::of(*graph, false));
    }
    bool alone = false;
    if (const AtomPredicate* leaf = tree.leaf_value()) {
      found = leaf_element(*leaf, element, aromatic);
      alone = found;
    } else if (tree.op() == PredicateOp::And) {
      for (const AtomPredicate* leaf : required_leaves(tree)) {
        uint8_t e = 0;
        int a = -1;
        if (!leaf_element(*leaf, e, a)) continue;
        if (!found || (aromatic == -1 && a != -1)) {
          element = e;
          aromatic = a;
          found = true;
        }
      }
    }
    if (!found) {
      std::vector<uint8_t> allowed;
      if (!allowed_elements(tree, allowed)) continue;
      std::sort(allowed.begin(), allowed.end());
      allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
      // An element past the counted ones could be any atom's.
      if (!allowed.empty() && allowed.back() >= kElements) continue;
      add_element_choice(s.element_choices, std::move(allowed));
      continue;
    }
    s.atom_elements.back() = element;
    s.atom_aromatic.back() = static_cast<int8_t>(aromatic);
    s.atom_element_only.back() = alone ? 1 : 0;
    if (element >= kElements) continue;
    if (std::find(s.elements.begin(), s.elements.end(), element) == s.elements.end())
      s.elements.push_back(element);
    auto& counts = aromatic == -1 ? s.element_atoms : aromatic == 1 ? s.aromatic_atoms : s.aliphatic_atoms;
    counts[element] = saturating_add(counts[element]);
  }
  s.bond_orders.reserve(query.bonds.size());
  for (const auto& bond : query.bonds) s.bond_orders.push_back(bond_order_bits(bond));
  return s;
}

bool could_match(const QueryScreen& query, const TargetScreen& target, bool recursive_leaves_searched) {
  if (query.atom_count > target.atom_count || query.bond_count > target.bond_count) return false;
  for (size_t d = 0; d < kDegrees; ++d)
    if (query.degree_at_least[d] > target.degree_at_least[d]) return false;
  for (const uint8_t e : query.elements) {
    const uint32_t need =
        uint32_t{query.element_atoms[e]} + query.aromatic_atoms[e] + query.aliphatic_atoms[e];
    if (need > target.element_atoms[e] || query.aromatic_atoms[e] > target.aromatic_atoms[e] ||
        query.aliphatic_atoms[e] > uint32_t{target.element_atoms[e]} - target.aromatic_atoms[e])
      return false;
  }
  for (const QueryScreen::ElementChoice& choice : query.element_choices) {
    uint32_t have = 0;
    for (const uint8_t e : choice.elements) have += target.element_atoms[e];
    if (have < choice.atoms) return false;
  }
  if (recursive_leaves_searched) {
    for (const QueryScreen& nested : query.recursive)
      if (!could_match(nested, target, false)) return false;
    if (!query.alternatives.empty() &&
        std::none_of(query.alternatives.begin(), query.alternatives.end(),
                     [&](const QueryScreen& nested) { return could_match(nested, target, false); }))
      return false;
  }
  return true;
}

}  // namespace brevantis::search::screen
