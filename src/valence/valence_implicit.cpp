/*
 * Works out how many hydrogens bring an atom up to an allowed valence, given an explicit valence
 * the caller has already computed for it. Atoms that take no hydrogens leave early with 0; the
 * rest get a list chosen by charge-shifted element, which is searched differently for aromatic and
 * other atoms. When nothing fits, strict mode returns an error, probe -1 and lenient mode 0. A
 * separate tree walk decides whether a bond's query makes the count meaningless.
 */
#include <string>
#include <vector>

#include "diagnostics/try.hpp"
#include "valence/valence.hpp"
#include "valence/valence_elements.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::valence {

namespace {

ValenceError implicit_invalid(const model::Atom& atom, int32_t calculated, std::string_view reason,
                              std::string message) {
  return ValenceError::InvalidValence{atom.id,
                                      atom.element,
                                      atom.properties.formal_charge,
                                      ValencePhase::Implicit,
                                      calculated,
                                      std::string(reason),
                                      std::move(message)};
}

}  // namespace

std::expected<int32_t, ValenceError> calc_implicit_valence(TopologyRef t, size_t i, int32_t ev, bool strict,
                                                           bool probe) {
  if (i >= t.atoms.size()) return std::unexpected(ValenceError::AtomOutOfRange{AtomId(i), t.atoms.size()});
  const model::Atom& atom = t.atoms[i];
  const auto& props = atom.properties;
  // These two exits come before the row check, so the adjacency of such atoms is not examined
  // here.
  if (props.no_implicit) return 0;
  if (atom.element == 0) return 0;

  if (!t.rows_match) BV_TRY(validate_adjacency_row(t, i));
  bool aromatic = props.is_aromatic;
  for (const auto& e : t.adjacency.neighbors(i)) {
    const model::Bond& bond = t.bonds[entry_bond(e)];
    if (bond.rare().query && has_complex_bond_order_query(*bond.rare().query)) return 0;
    aromatic = aromatic || bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
  }

  const int32_t radicals = props.radical_electrons;
  const int32_t charge = props.formal_charge;
  // Bare hydrogen is settled before any list is read: a neutral one takes another hydrogen, giving
  // H2, while H+ and H- take none.
  if (ev == 0 && radicals == 0 && atom.element == 1) {
    if (charge == 0) return 1;
    if (charge == 1 || charge == -1) return 0;
    if (strict) {
      return std::unexpected(
          implicit_invalid(atom, 0, "unreasonable hydrogen formal charge",
                           "Unreasonable formal charge on atom # " + std::to_string(i) + "."));
    }
    return probe ? -1 : 0;
  }

  const ValenceLists& lists = valence_lists();
  const std::span<const int32_t> own = lists[atom.element];
  if (own.empty()) return std::unexpected(ValenceError::PeriodicTableLookup{atom.element, "valences"});
  uint8_t effective = atom.element;
  if (!(own.size() == 1 && own[0] == -1)) {
    const int32_t raw = int32_t{atom.element} - charge;
    // Out of range, the call clamps, or fails when probe is set. Strict mode alone does not fail
    // here.
    effective =
        raw >= 0 && raw <= 118 ? static_cast<uint8_t>(raw) : BV_TRY(effective_atomic_number(atom, probe));
  }
  if (effective == 0) return 0;
  std::span<const int32_t> list = lists[effective];
  if (list.empty()) return std::unexpected(ValenceError::PeriodicTableLookup{effective, "valences"});
  const int32_t dv = list.front();
  if (dv == -1) return 0;

  // Unpaired electrons take up valence like bonds: carbon with ev 3 and one radical has e = 4 and
  // gets no hydrogen. The sum is 64-bit so that it cannot overflow.
  int64_t e = static_cast<int64_t>(ev) + radicals;
  const uint8_t z = atom.element;
  // Same exception as for the explicit valence: the own list is used and the charge is folded into
  // e. S with charge -1 and ev 0 has e = 1, and the first entry, 2, leaves one hydrogen.
  if ((effective > 16 && (z == 15 || z == 16)) || (effective > 34 && (z == 33 || z == 34))) {
    list = own;
    e -= charge;
  }

  // Aromatic atoms are filled only up to the default valence: carbon with ev 3 gets one hydrogen.
  // Above it, e must equal a listed valence exactly, and no hydrogens are added to reach a higher
  // one.
  if (aromatic) {
    if (dv >= e) return static_cast<int32_t>(dv - e);
    for (int32_t v : list) {
      if (v <= 0) break;
      if (v == e) return 0;
    }
    if (strict) {
      return std::unexpected(implicit_invalid(atom, static_cast<int32_t>(e),
                                              "aromatic valence is not accepted",
                                              "Explicit valence for aromatic atom # " + std::to_string(i) +
                                                  " not equal to any accepted valence\n"));
    }
    return probe ? -1 : 0;
  }

  // Relies on ascending order, so the first entry that fits gives the fewest hydrogens: with 2, 4,
  // 6 and e = 3 the answer is 1.
  for (int32_t v : list) {
    if (v < 0) break;
    if (v >= e) return static_cast<int32_t>(v - e);
  }
  if (!strict && !probe) return 0;
  // A list open to any further valence accepts the excess, so this is neither an error nor a -1.
  if (list.back() == -1 || own.back() <= 0) return 0;
  if (!strict) return -1;
  const std::optional<std::string_view> symbol = element_symbol(z);
  if (!symbol) return std::unexpected(ValenceError::PeriodicTableLookup{z, "symbol"});
  return std::unexpected(implicit_invalid(atom, static_cast<int32_t>(e), "greater than permitted",
                                          "Explicit valence for atom # " + std::to_string(i) + " " +
                                              std::string(*symbol) + " greater than permitted"));
}

bool has_complex_bond_order_query(const model::query::BondQuery& query) {
  // Any leaf that qualifies makes the whole tree complex, so the order of the
  // walk does not matter; each node carries whether an earlier sibling (at
  // any enclosing level) already constrained the order.
  struct Item {
    const model::query::BondQuery* node;
    bool mark;
  };
  // An explicit stack instead of recursion keeps deeply nested queries off the call stack.
  std::vector<Item> stack{{&query, false}};
  while (!stack.empty()) {
    auto [node, mark] = stack.back();
    stack.pop_back();
    bool negated = false;
    // Unwraps a chain of Not nodes. Any number of them counts as negated, so a double negation is
    // not cancelled out.
    while (node->op() == model::query::PredicateOp::Not && !node->children().empty()) {
      node = &node->children()[0];
      negated = true;
    }
    if (const model::query::BondPredicate* leaf = node->leaf_value()) {
      if (std::holds_alternative<model::query::BondPredicate::OrderIn>(leaf->leaf)) return true;
      // A single plain order is not complex. It becomes so when negated or when an earlier sibling
      // already named an order.
      if (std::holds_alternative<model::query::BondPredicate::Order>(leaf->leaf) && (negated || mark))
        return true;
      continue;
    }
    bool child_mark = mark;
    for (const model::query::BondQuery& child : node->children()) {
      // The child is pushed with the mark as it stood before it, so an order does not count
      // against itself. For two Order leaves under one node, the first carries false and the
      // second true, which makes the query complex.
      stack.push_back({&child, child_mark});
      const model::query::BondQuery* first = &child;
      while (first->op() == model::query::PredicateOp::Not && !first->children().empty())
        first = &first->children()[0];
      const model::query::BondPredicate* l = first->leaf_value();
      if (l != nullptr && std::holds_alternative<model::query::BondPredicate::Order>(l->leaf))
        child_mark = true;
    }
  }
  return false;
}

}  // namespace brevantis::valence
