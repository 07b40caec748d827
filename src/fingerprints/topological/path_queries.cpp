/*
 * Reduces the query trees on atoms and bonds to one byte per bond, so that a path can be judged by
 * its bonds alone, with zero for a bond that element and order describe. The two flag builders
 * walk the bonds and put each tree to the tests above them. For a query graph the atoms are judged
 * first, and each verdict is then copied to the bonds that touch the atom.
 */
#include "fingerprints/topological/path_queries.hpp"

#include <variant>

#include "search/compiled_query.hpp"

namespace brevantis::fingerprints::topological::path_queries {

namespace {

using model::BondOrder;
using model::query::AtomPredicate;
using model::query::BondPredicate;
using model::query::PredicateOp;
using model::query::PredicateOrigin;

// A node without a leaf predicate fails, so nested operators are not looked into.
bool single_or_aromatic(const model::query::BondQuery& node) {
  const BondPredicate* leaf = node.leaf_value();
  if (leaf == nullptr) return false;
  const auto* order = std::get_if<BondPredicate::Order>(&leaf->leaf);
  return order != nullptr && (order->order == BondOrder::Single || order->order == BondOrder::Aromatic);
}

}  // namespace

bool is_complex_bond(const model::query::BondQuery& tree) {
  if (tree.op() == PredicateOp::Or) {
    // The two children may stand in either order; a third one, or any other order among them,
    // makes the bond complex.
    auto kids = tree.children();
    return !(kids.size() == 2 && single_or_aromatic(kids[0]) && single_or_aromatic(kids[1]));
  }
  const BondPredicate* leaf = tree.leaf_value();
  if (leaf == nullptr) return true;
  if (std::holds_alternative<BondPredicate::Order>(leaf->leaf)) return false;
  if (const auto* in = std::get_if<BondPredicate::OrderIn>(&leaf->leaf)) {
    // The list form is compared position by position, Single first, unlike the Or form.
    return !(in->orders.size() == 2 && in->orders[0] == BondOrder::Single &&
             in->orders[1] == BondOrder::Aromatic);
  }
  return true;
}

bool is_complex_atom(const model::query::AtomQuery& tree, bool any_is_simple) {
  switch (tree.op()) {
    case PredicateOp::Or:
    case PredicateOp::Xor:
    case PredicateOp::Not:
      return true;
    case PredicateOp::And: {
      bool names_element = false;
      // The call fills `names_element`, so it has to come first; `||` guarantees that order.
      return search::query_behavior::is_complex_atom_query(tree, names_element) || !names_element;
    }
    case PredicateOp::Predicate:
      break;
  }
  // The operators have returned above, so the leaf of a single predicate is read here.
  const auto& leaf = tree.leaf_value()->leaf;
  if (std::holds_alternative<AtomPredicate::AtomicNumber>(leaf) ||
      std::holds_alternative<AtomPredicate::AtomType>(leaf))
    return false;
  return !(any_is_simple && std::holds_alternative<AtomPredicate::Any>(leaf));
}

bool is_complex_query_atom(const model::query::QueryAtom& atom, bool any_is_simple) {
  // A predicate derived from the carrier is never complex, whatever its tree holds.
  return atom.predicate_origin != PredicateOrigin::CarrierDerived &&
         is_complex_atom(atom.predicate, any_is_simple);
}

std::vector<uint8_t> molecule_bond_flags(const model::TopologyBlock& topology) {
  std::vector<uint8_t> flags(topology.bond_count(), 0);
  const auto& bonds = topology.bonds();
  for (size_t b = 0; b < bonds.size(); ++b) {
    if (bonds[b].rare().query && is_complex_bond(*bonds[b].rare().query)) flags[b] = kComplexBond;
  }
  return flags;
}

std::vector<uint8_t> query_bond_flags(const model::query::QueryGraph& graph) {
  // Judged once per atom, as several bonds can share one.
  std::vector<uint8_t> atom_complex(graph.atoms.size(), 0);
  for (size_t a = 0; a < graph.atoms.size(); ++a)
    atom_complex[a] = is_complex_query_atom(graph.atoms[a], true);
  std::vector<uint8_t> flags(graph.bonds.size(), 0);
  for (size_t b = 0; b < graph.bonds.size(); ++b) {
    const auto& qb = graph.bonds[b];
    uint8_t f = 0;
    if (qb.predicate_origin != PredicateOrigin::CarrierDerived && is_complex_bond(qb.predicate))
      f |= kComplexBond;
    const size_t begin = qb.bond.begin.value;
    const size_t end = qb.bond.end.value;
    // An end index outside the atom list adds no flag.
    if (begin < atom_complex.size() && atom_complex[begin]) f |= kComplexBegin;
    if (end < atom_complex.size() && atom_complex[end]) f |= kComplexEnd;
    flags[b] = f;
  }
  return flags;
}

}  // namespace brevantis::fingerprints::topological::path_queries
