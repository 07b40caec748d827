/*
 * Turns the predicate trees of query atoms and bonds into the symbols, element lists, type codes
 * and count fields of a MOL block, and checks whether those forms can hold a tree. An atom's
 * predicate is split into its element test, found by following first children through
 * conjunctions, and the conditions joined to it; a bond's is split into an order test and a ring
 * constraint. The checks and the field functions share the same small helpers, so a form accepted
 * by a check has to stay one that the matching field function encodes. No state is kept between
 * calls.
 */
#include "formats/mol_write/query_form.hpp"

#include <fmt/format.h>

#include <variant>

namespace brevantis::formats::mol_write {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::PredicateOp;

// Null when the node is no leaf as well as when its leaf holds another kind of test, so callers
// can probe a node without looking at its shape first.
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
        // Only the number is kept of an AtomType, so its aromaticity is lost here;
        // `names_aromaticity` is what finds such leaves for the check.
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
    // Pushed in reverse so that the first child is popped first: Or(6, Or(7, 8)) gives 6, 7, 8.
    for (size_t k = kids.size(); k-- > 0;) stack.push_back(&kids[k]);
  }
  return numbers;
}

// Matches the negated test for hydrogen, Not(1), which is written as "A". An `Any` leaf is another
// form and is written as "*".
bool is_any_atom(const AtomQuery& q) {
  return q.op() == PredicateOp::Not && is_atomic_number(q.children()[0], 1);
}

// Both forms of "neither carbon nor hydrogen": the list leaf, and the
// negated alternative the "Q" symbol reads as.
bool is_heteroatom(const AtomQuery& q) {
  // The comparison depends on order: a list leaf of {1, 6} does not match and is written as an
  // ordinary negated list instead.
  if (const auto* out = atom_leaf<AtomPredicate::AtomicNumberNotIn>(q))
    return out->value == std::vector<uint8_t>{6, 1};
  if (q.op() != PredicateOp::Not) return false;
  const AtomQuery& kid = q.children()[0];
  if (kid.op() != PredicateOp::Or || kid.children().size() != 2) return false;
  return is_atomic_number(kid.children()[0], 6) && is_atomic_number(kid.children()[1], 1);
}

const BondPredicate::IsInRing* ring_leaf(const BondQuery& q) {
  const BondPredicate* l = q.leaf_value();
  return l == nullptr ? nullptr : std::get_if<BondPredicate::IsInRing>(&l->leaf);
}

// 1 for a bond that must lie in a ring, 2 for one that must not.
std::optional<int> ring_constraint(const BondQuery& q) {
  if (const auto* ring = ring_leaf(q)) return ring->value ? 1 : 2;
  if (q.op() == PredicateOp::Not) {
    // Negation swaps the codes: Not(IsInRing true) gives 2 and Not(IsInRing false) gives 1.
    if (const auto* ring = ring_leaf(q.children()[0])) return ring->value ? 2 : 1;
  }
  return std::nullopt;
}

// The two orders may come in either sequence. A pair outside the three named ones, such as Single
// with Single, falls to 8, the type for a bond of any order.
int pair_type(model::BondOrder a, model::BondOrder b) {
  using model::BondOrder;
  const auto is = [&](BondOrder x, BondOrder y) { return (a == x && b == y) || (a == y && b == x); };
  if (is(BondOrder::Single, BondOrder::Double)) return 5;
  if (is(BondOrder::Single, BondOrder::Aromatic)) return 6;
  if (is(BondOrder::Double, BondOrder::Aromatic)) return 7;
  return 8;
}

// Gives 0 when a single order is tested, which leaves the type to the bond's own order, and 5 to 7
// for the pairs. The 8 is also the answer for tests that have no type, so `written_order_test`
// must tell those from a real `Any`.
int order_type(const BondQuery& q) {
  if (const BondPredicate* l = q.leaf_value()) {
    if (std::holds_alternative<BondPredicate::Order>(l->leaf)) return 0;
    // A list of two orders means the same as an Or of two order leaves and gets the same type:
    // {Single, Aromatic} gives 6 in both forms.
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
    // Reverse pushing keeps the sequence of the tests, so And(And(a, b), c) gives a, b, c. The
    // check relies on this, as it accepts an element test only in first place.
    for (size_t k = kids.size(); k-- > 0;) stack.push_back(&kids[k]);
  }
  return out;
}

// The element test of a predicate: the first test of a conjunction, looking
// into nested ones, or the predicate itself.
const AtomQuery& element_test(const AtomQuery& q) {
  // An empty conjunction stops the walk and is returned itself, so the result can still be an And
  // node; none of the element forms matches one.
  const AtomQuery* first = &q;
  while (first->op() == PredicateOp::And && !first->children().empty()) first = &first->children()[0];
  return *first;
}

// Whether a test says which elements the atom may be: any, a list, a
// negated list, or one element.
bool is_element_test(const AtomQuery& q) {
  if (const AtomPredicate* l = q.leaf_value()) {
    return std::holds_alternative<AtomPredicate::Any>(l->leaf) ||
           std::holds_alternative<AtomPredicate::AtomicNumber>(l->leaf) ||
           std::holds_alternative<AtomPredicate::AtomicNumberIn>(l->leaf) ||
           std::holds_alternative<AtomPredicate::AtomicNumberNotIn>(l->leaf);
  }
  // `alternative_numbers` accepts AtomType leaves too, so a true result here does not mean that
  // the list keeps the whole test. The caller has to ask `names_aromaticity` as well.
  if (q.op() == PredicateOp::Not) return alternative_numbers(q.children()[0]).has_value();
  return q.op() == PredicateOp::Or && alternative_numbers(q).has_value();
}

// Whether a test names an element with its aromaticity, which a list of
// elements does not keep.
bool names_aromaticity(const AtomQuery& root) {
  std::vector<const AtomQuery*> stack{&root};
  while (!stack.empty()) {
    const AtomQuery* q = stack.back();
    stack.pop_back();
    if (atom_leaf<AtomPredicate::AtomType>(*q) != nullptr) return true;
    for (const AtomQuery& kid : q->children()) stack.push_back(&kid);
  }
  return false;
}

// Whether a test beside the element test is written: the atom's own charge,
// isotope or radicals, or a count condition the count fields hold.
bool written_condition(const AtomQuery& q, const model::Atom& atom, bool v2000) {
  const AtomPredicate* l = q.leaf_value();
  // The fields hold single tests only, so a compound condition such as Not(charge 1) counts as
  // unwritten.
  if (l == nullptr) return false;
  // Only the V2000 form has a line for a SMARTS condition that reads back.
  if (const auto* recursive = std::get_if<AtomPredicate::RecursiveSmarts>(&l->leaf))
    return v2000 && recursive->value->source_smarts.has_value();
  const model::AtomProperties& p = atom.properties;
  // `query_counts` has no field for charge, isotope or radicals; they can only be said by the
  // atom's own values. A test for charge 1 on an atom of charge 0 is therefore refused, and an
  // isotope test needs an atom that states an isotope.
  if (const auto* charge = std::get_if<AtomPredicate::FormalCharge>(&l->leaf))
    return charge->value == p.formal_charge;
  if (const auto* isotope = std::get_if<AtomPredicate::Isotope>(&l->leaf))
    return p.rare().isotope && *p.rare().isotope == isotope->value;
  if (const auto* radicals = std::get_if<AtomPredicate::NumRadicalElectrons>(&l->leaf))
    return radicals->value == p.radical_electrons;
  // The accepted values here and for the ring bonds below mirror those that `query_counts`
  // encodes. Widening one side alone would let a condition pass the check and then leave it out of
  // the block.
  if (const auto* degree = std::get_if<AtomPredicate::ExplicitDegree>(&l->leaf))
    return degree->value >= 0 && degree->value <= 6;
  if (const auto* ring = std::get_if<AtomPredicate::RingBondCount>(&l->leaf))
    return ring->value >= 0 && ring->value <= 3;
  if (const auto* at_least = std::get_if<AtomPredicate::RingBondCountLessEqual>(&l->leaf))
    return at_least->value == 4;
  return std::holds_alternative<AtomPredicate::IsUnsaturated>(l->leaf);
}

// Whether a bond's order test has a bond type: its own order, any order, or
// one of the three pairs with a type of their own.
bool written_order_test(const BondQuery& q) {
  if (const BondPredicate* l = q.leaf_value()) {
    // `Any` has to be accepted by its leaf, because its type 8 is shared with tests that have no
    // type.
    if (std::holds_alternative<BondPredicate::Order>(l->leaf) ||
        std::holds_alternative<BondPredicate::Any>(l->leaf))
      return true;
  }
  const int type = order_type(q);
  return type >= 5 && type <= 7;
}

}  // namespace

// Null tells the caller to use the concrete record: no query is attached, the index lies past its
// rows, or the predicate was not stated explicitly. A result points into the query graph and lives
// no longer than it.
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
  const AtomQuery& q = element_test(atom.predicate);
  if (const AtomPredicate* l = q.leaf_value()) {
    if (const auto* out = std::get_if<AtomPredicate::AtomicNumberNotIn>(&l->leaf))
      return QueryAtomList{out->value, true};
    if (const auto* in = std::get_if<AtomPredicate::AtomicNumberIn>(&l->leaf))
      return QueryAtomList{in->value, false};
    // One number becomes a list only where it differs from the atom's own: a test for 7 on an atom
    // of number 0 gives {7}, while on an atom of number 7 the atom itself says it.
    if (const auto* n = std::get_if<AtomPredicate::AtomicNumber>(&l->leaf);
        n != nullptr && n->value != atom.identity.atomic_number()) {
      return QueryAtomList{{n->value}, false};
    }
    return std::nullopt;
  }
  // Not(7) gives the negated list {7} and Not(Or(7, 8)) gives {7, 8}; a negated conjunction gives
  // none.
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
  const AtomQuery& q = element_test(atom.predicate);
  // The sequence matters: Not(1) and Not(Or(6, 1)) also come out of `query_atom_list` as negated
  // lists, so "A" and "Q" must be tried before "L".
  if (is_any_atom(q)) return "A";
  if (is_heteroatom(q)) return "Q";
  if (is_atomic_number(q, atom.identity.atomic_number())) return "R";
  return query_atom_list(atom) ? "L" : "*";
}

bool element_test_written(const model::query::QueryAtom& atom) {
  // Follows the cases of `query_atom_symbol`. False is left for tests that end as "*" without
  // being `Any`, for instance a bare AtomType.
  const AtomQuery& q = element_test(atom.predicate);
  // "*" says all of a test that holds for any atom.
  return atom_leaf<AtomPredicate::Any>(q) != nullptr || is_any_atom(q) || is_heteroatom(q) ||
         is_atomic_number(q, atom.identity.atomic_number()) || query_atom_list(atom);
}

std::optional<size_t> unwritten_query_atom(const PreparedMolBlock& mol, bool v2000) {
  for (size_t i = 0; i < mol.topology.atom_count(); ++i) {
    const model::query::QueryAtom* query = query_atom_of(mol, i);
    if (query == nullptr) continue;
    const model::Atom& atom = mol.topology.atoms()[i];
    const std::vector<const AtomQuery*> tests = conjuncts(query->predicate);
    for (size_t k = 0; k < tests.size(); ++k) {
      const AtomQuery& test = *tests[k];
      // Only the first conjunct can pass as the element test, since `element_test` looks at no
      // other. And(6, Not(7)) is reported for its second test, which is no condition with a field.
      if (k == 0 && is_element_test(test) && !names_aromaticity(test)) {
        // Only an atom without an element of its own is written with a
        // generic symbol.
        const bool generic =
            atom_leaf<AtomPredicate::Any>(test) != nullptr || is_any_atom(test) || is_heteroatom(test);
        // `Any` on an atom of element 6 is reported: the element's symbol would narrow the query
        // to that element.
        if (generic && atom.element != 0) return i;
        continue;
      }
      if (!written_condition(test, atom, v2000)) return i;
    }
  }
  return std::nullopt;
}

std::optional<size_t> unwritten_query_bond(const PreparedMolBlock& mol) {
  for (size_t j = 0; j < mol.topology.bond_count(); ++j) {
    const model::query::QueryBond* query = query_bond_of(mol, j);
    if (query == nullptr) continue;
    const BondQuery& q = query->predicate;
    // A ring constraint alone has no order test to check: it is written as type 8 beside its
    // topology code.
    if (ring_constraint(q)) continue;
    const BondQuery* order = &q;
    // Only a conjunction of exactly two is split, with the ring constraint on either side, just as
    // `query_bond_type` does. A longer one goes on whole and is reported, and so are two joined
    // ring constraints, as the one left over is no order test.
    if (q.op() == PredicateOp::And && q.children().size() == 2) {
      const auto kids = q.children();
      if (ring_constraint(kids[1])) order = &kids[0];
      if (ring_constraint(kids[0])) order = &kids[1];
    }
    if (!written_order_test(*order)) return j;
  }
  return std::nullopt;
}

std::expected<void, MolWriteError> check_query_written_whole(const PreparedMolBlock& mol, bool v2000) {
  if (mol.query == nullptr) return {};
  // Atoms come first, so a query that fails both checks names its atom. The messages add one
  // because MOL text numbers its rows from 1.
  if (const auto atom = unwritten_query_atom(mol, v2000)) {
    return std::unexpected(
        MolWriteError::Value{fmt::format("query atom {} has a condition MOL text cannot hold", *atom + 1)});
  }
  if (const auto bond = unwritten_query_bond(mol)) {
    return std::unexpected(
        MolWriteError::Value{fmt::format("query bond {} has an order test MOL text cannot hold", *bond + 1)});
  }
  return {};
}

int query_bond_type(const model::query::QueryBond* bond) {
  if (bond == nullptr) return 0;
  const BondQuery& q = bond->predicate;
  // A ring constraint alone holds for a bond of any order.
  if (ring_constraint(q)) return 8;
  // For And(Or(Single, Double), IsInRing true) this gives 5 from the first child, while
  // `query_bond_topology` gives 1 from the second.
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
  // Conjuncts without a count field are passed over without an error, as is a value out of range
  // such as a degree of 7. The refusal of those is the work of `unwritten_query_atom`.
  for (const AtomQuery* q : conjuncts(atom.predicate)) {
    if (const auto* degree = atom_leaf<AtomPredicate::ExplicitDegree>(*q)) {
      // Zero has to be coded as -1 because a 0 in a MOL count field means that no condition is
      // set.
      if (degree->value == 0) counts.substitution = -1;
      if (degree->value >= 1 && degree->value <= 6) counts.substitution = degree->value;
    } else if (const auto* ring = atom_leaf<AtomPredicate::RingBondCount>(*q)) {
      if (ring->value == 0) counts.ring_bonds = -1;
      if (ring->value >= 1 && ring->value <= 3) counts.ring_bonds = ring->value;
    } else if (const auto* at_least = atom_leaf<AtomPredicate::RingBondCountLessEqual>(*q)) {
      if (at_least->value == 4) counts.ring_bonds = 4;
    } else if (atom_leaf<AtomPredicate::IsUnsaturated>(*q) != nullptr) {
      counts.unsaturated = true;
    } else if (const auto* recursive = atom_leaf<AtomPredicate::RecursiveSmarts>(*q);
               recursive != nullptr && recursive->value->source_smarts) {
      // Stored as a view and not as a copy, so the counts must not outlive the text behind it.
      counts.smarts.push_back(*recursive->value->source_smarts);
    }
  }
  return counts;
}

}  // namespace brevantis::formats::mol_write
