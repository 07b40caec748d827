#include "formats/mol_write/query_form.hpp"

#include <variant>

namespace brevantis::formats::mol_write {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::PredicateOp;

template <class Leaf>
const Leaf* atom_leaf(const AtomQuery& q) {
  const AtomPredicate* l = q.leaf_value();
  return l == nullptr ? nullptr : std::get_if<Leaf>(&l->leaf);
}

bool is_atomic_number(const AtomQuery& q, uint8_t number) {
  const auto* n = atom_leaf<AtomPredicate::AtomicNumber>(q);
  return n != nullptr && n->value == number;
}

// The numbers of an alternative of elements, depth first; none when some
// node is no element test.
std::optional<std::vector<uint8_t>> alternative_numbers(const AtomQuery& root) {
  std::vector<uint8_t> numbers;
  std::vector<const AtomQuery*> stack{&root};
  while (!stack.empty()) {
    const AtomQuery* q = stack.back();
    stack.pop_back();
    if (const AtomPredicate* l = q->leaf_value()) {
      if (const auto* n = std::get_if<AtomPredicate::AtomicNumber>(&l->leaf)) {
        numbers.push_back(n->value);
      } else if (const auto* t = std::get_if<AtomPredicate::AtomType>(&l->leaf)) {
        numbers.push_back(t->atomic_number);
      } else if (const auto* in = std::get_if<AtomPredicate::AtomicNumberIn>(&l->leaf)) {
        numbers.insert(numbers.end(), in->value.begin(), in->value.end());
      } else {
        return std::nullopt;
      }
      continue;
    }
    if (q->op() != PredicateOp::Or) return std::nullopt;
    const auto kids = q->children();
    for (size_t k = kids.size(); k-- > 0;) stack.push_back(&kids[k]);
  }
  return numbers;
}

bool is_any_atom(const AtomQuery& q) {
  return q.op() == PredicateOp::Not && is_atomic_number(q.children()[0], 1);
}

// Both forms of "neither carbon nor hydrogen": the list leaf, and the
// negated alternative the "Q" symbol reads as.
bool is_heteroatom(const AtomQuery& q) {
  if (const auto* out = atom_leaf<AtomPredicate::AtomicNumberNotIn>(q))
    return out->value == std::vector<uint8_t>{6, 1};
  if (q.op() != PredicateOp::Not) return false;
  const AtomQuery& kid = q.children()[0];
  if (kid.op() != PredicateOp::Or || kid.children().size() != 2) return false;
  return is_atomic_number(kid.children()[0], 6) && is_atomic_number(kid.children()[1], 1);
}

// Whether the first test of a conjunction, looking into nested ones, is an
// element test.
bool leads_with_atomic_number(const AtomQuery& q) {
  if (q.op() != PredicateOp::And) return false;
  const AtomQuery* first = &q;
  while (first->op() == PredicateOp::And && !first->children().empty()) first = &first->children()[0];
  return atom_leaf<AtomPredicate::AtomicNumber>(*first) != nullptr;
}

const BondPredicate::IsInRing* ring_leaf(const BondQuery& q) {
  const BondPredicate* l = q.leaf_value();
  return l == nullptr ? nullptr : std::get_if<BondPredicate::IsInRing>(&l->leaf);
}

// 1 for a bond that must lie in a ring, 2 for one that must not.
std::optional<int> ring_constraint(const BondQuery& q) {
  if (const auto* ring = ring_leaf(q)) return ring->value ? 1 : 2;
  if (q.op() == PredicateOp::Not) {
    if (const auto* ring = ring_leaf(q.children()[0])) return ring->value ? 2 : 1;
  }
  return std::nullopt;
}

int pair_type(model::BondOrder a, model::BondOrder b) {
  using model::BondOrder;
  const auto is = [&](BondOrder x, BondOrder y) { return (a == x && b == y) || (a == y && b == x); };
  if (is(BondOrder::Single, BondOrder::Double)) return 5;
  if (is(BondOrder::Single, BondOrder::Aromatic)) return 6;
  if (is(BondOrder::Double, BondOrder::Aromatic)) return 7;
  return 8;
}

int order_type(const BondQuery& q) {
  if (const BondPredicate* l = q.leaf_value()) {
    if (std::holds_alternative<BondPredicate::Order>(l->leaf)) return 0;
    if (const auto* in = std::get_if<BondPredicate::OrderIn>(&l->leaf); in && in->orders.size() == 2)
      return pair_type(in->orders[0], in->orders[1]);
    return 8;
  }
  if (q.op() == PredicateOp::Or && q.children().size() == 2) {
    const BondPredicate* a = q.children()[0].leaf_value();
    const BondPredicate* b = q.children()[1].leaf_value();
    const auto* oa = a == nullptr ? nullptr : std::get_if<BondPredicate::Order>(&a->leaf);
    const auto* ob = b == nullptr ? nullptr : std::get_if<BondPredicate::Order>(&b->leaf);
    if (oa != nullptr && ob != nullptr) return pair_type(oa->order, ob->order);
  }
  return 8;
}

// The conjuncts of an atom's predicate: the leaves of its top-level
// conjunction, or the predicate itself.
std::vector<const AtomQuery*> conjuncts(const AtomQuery& root) {
  std::vector<const AtomQuery*> out;
  std::vector<const AtomQuery*> stack{&root};
  while (!stack.empty()) {
    const AtomQuery* q = stack.back();
    stack.pop_back();
    if (q->op() != PredicateOp::And) {
      out.push_back(q);
      continue;
    }
    const auto kids = q->children();
    for (size_t k = kids.size(); k-- > 0;) stack.push_back(&kids[k]);
  }
  return out;
}

}  // namespace

const model::query::QueryAtom* query_atom_of(const PreparedMolBlock& mol, size_t atom) {
  if (mol.query == nullptr || atom >= mol.query->atoms.size()) return nullptr;
  const model::query::QueryAtom& row = mol.query->atoms[atom];
  return row.predicate_origin == model::query::PredicateOrigin::Explicit ? &row : nullptr;
}

const model::query::QueryBond* query_bond_of(const PreparedMolBlock& mol, size_t bond) {
  if (mol.query == nullptr || bond >= mol.query->bonds.size()) return nullptr;
  const model::query::QueryBond& row = mol.query->bonds[bond];
  return row.predicate_origin == model::query::PredicateOrigin::Explicit ? &row : nullptr;
}

std::optional<QueryAtomList> query_atom_list(const model::query::QueryAtom& atom) {
  const AtomQuery& q = atom.predicate;
  if (const AtomPredicate* l = q.leaf_value()) {
    if (const auto* out = std::get_if<AtomPredicate::AtomicNumberNotIn>(&l->leaf))
      return QueryAtomList{out->value, true};
    if (const auto* in = std::get_if<AtomPredicate::AtomicNumberIn>(&l->leaf))
      return QueryAtomList{in->value, false};
    if (const auto* n = std::get_if<AtomPredicate::AtomicNumber>(&l->leaf);
        n != nullptr && n->value != atom.identity.atomic_number()) {
      return QueryAtomList{{n->value}, false};
    }
    return std::nullopt;
  }
  if (q.op() == PredicateOp::Not) {
    auto numbers = alternative_numbers(q.children()[0]);
    if (!numbers) return std::nullopt;
    return QueryAtomList{std::move(*numbers), true};
  }
  if (q.op() == PredicateOp::Or) {
    auto numbers = alternative_numbers(q);
    if (!numbers) return std::nullopt;
    return QueryAtomList{std::move(*numbers), false};
  }
  return std::nullopt;
}

std::string_view query_atom_symbol(const model::query::QueryAtom& atom) {
  const AtomQuery& q = atom.predicate;
  if (is_any_atom(q)) return "A";
  if (is_heteroatom(q)) return "Q";
  if (is_atomic_number(q, atom.identity.atomic_number())) return "R";
  if (leads_with_atomic_number(q)) return "R";
  return query_atom_list(atom) ? "L" : "*";
}

bool element_test_written(const model::query::QueryAtom& atom) {
  const AtomQuery& q = atom.predicate;
  // "*" says all of a test that holds for any atom.
  return atom_leaf<AtomPredicate::Any>(q) != nullptr || is_any_atom(q) || is_heteroatom(q) ||
         query_atom_list(atom) || is_atomic_number(q, atom.identity.atomic_number()) ||
         leads_with_atomic_number(q);
}

int query_bond_type(const model::query::QueryBond* bond) {
  if (bond == nullptr) return 0;
  const BondQuery& q = bond->predicate;
  // A ring constraint alone holds for a bond of any order.
  if (ring_constraint(q)) return 8;
  if (q.op() == PredicateOp::And && q.children().size() == 2) {
    const auto kids = q.children();
    if (ring_constraint(kids[1])) return order_type(kids[0]);
    if (ring_constraint(kids[0])) return order_type(kids[1]);
  }
  return order_type(q);
}

std::optional<int> query_bond_topology(const model::query::QueryBond& bond) {
  const BondQuery& q = bond.predicate;
  if (auto ring = ring_constraint(q)) return ring;
  if (q.op() == PredicateOp::And && q.children().size() == 2) {
    for (const BondQuery& kid : q.children()) {
      if (auto ring = ring_constraint(kid)) return ring;
    }
  }
  return std::nullopt;
}

QueryCounts query_counts(const model::query::QueryAtom& atom) {
  QueryCounts counts;
  for (const AtomQuery* q : conjuncts(atom.predicate)) {
    if (const auto* degree = atom_leaf<AtomPredicate::ExplicitDegree>(*q)) {
      if (degree->value == 0) counts.substitution = -1;
      if (degree->value >= 1 && degree->value <= 6) counts.substitution = degree->value;
    } else if (const auto* ring = atom_leaf<AtomPredicate::RingBondCount>(*q)) {
      if (ring->value == 0) counts.ring_bonds = -1;
      if (ring->value >= 1 && ring->value <= 3) counts.ring_bonds = ring->value;
    } else if (const auto* at_least = atom_leaf<AtomPredicate::RingBondCountLessEqual>(*q)) {
      if (at_least->value == 4) counts.ring_bonds = 4;
    } else if (atom_leaf<AtomPredicate::IsUnsaturated>(*q) != nullptr) {
      counts.unsaturated = true;
    }
  }
  return counts;
}

}  // namespace brevantis::formats::mol_write
