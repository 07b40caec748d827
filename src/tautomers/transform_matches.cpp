/*
 * Reduces the raw mappings of a transform to those that change the molecule differently, and puts
 * mappings into an order based on atom ranks. distinct_edits flattens each mapping into a
 * comparable list of numbers through edit_of, which asks edited_bond_order for the resulting bond
 * orders. Nothing here modifies the target.
 */
#include "tautomers/transform_matches.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace brevantis::tautomers {

search::SubstructMatchParams transform_match_params() {
  search::SubstructMatchParams p;
  // The search itself is not capped here; distinct_edits applies the limit later, counting atom
  // sets rather than mappings.
  p.max_matches = 0;
  p.max_recursive_matches = 1000;
  p.uniquify = false;
  p.recursion_possible = true;
  p.num_threads = 1;
  return p;
}

model::BondOrder edited_bond_order(const TautomerTransform& transform, size_t i, model::BondOrder current) {
  // A non-empty code list turns swapping off altogether: with two codes, a third matched bond
  // keeps its current order.
  if (!transform.bond_orders.empty())
    return i < transform.bond_orders.size() ? transform.bond_orders[i] : current;
  if (current == model::BondOrder::Single) return model::BondOrder::Double;
  if (current == model::BondOrder::Double) return model::BondOrder::Single;
  return current;
}

namespace {

// What applying the mapping does: donor, acceptor, each matched bond with
// the order it takes and each matched atom with its charge change, the
// last two sorted so that two walks over the same atoms compare equal.
// A query bond without a target bond (the caller reports it) is kept as -1.
std::vector<int64_t> edit_of(const std::vector<int64_t>& map, const model::TopologyBlock& target,
                             const TautomerTransform& transform) {
  std::vector<int64_t> edit;
  if (map.empty()) return edit;
  edit.push_back(map.front());
  edit.push_back(map.back());
  const size_t n = target.atom_count();
  const auto& adjacency = target.adjacency();
  std::vector<std::pair<int64_t, int64_t>> bonds;
  const auto& qbonds = transform.query.query.bonds;
  for (size_t q = 0; q < qbonds.size(); ++q) {
    const size_t q1 = qbonds[q].bond.begin.value;
    const size_t q2 = qbonds[q].bond.end.value;
    int64_t found = -1;
    // The bounds checks come before the neighbor lookup, so a negative or out-of-range atom leaves
    // the bond at -1 instead of indexing outside the adjacency.
    if (q1 < map.size() && q2 < map.size() && map[q1] >= 0 && static_cast<size_t>(map[q1]) < n) {
      for (const auto& entry : adjacency.neighbors(static_cast<size_t>(map[q1]))) {
        if (static_cast<int64_t>(entry.neighbor.value) == map[q2]) {
          found = entry.bond.value;
          break;
        }
      }
    }
    const model::BondOrder current =
        found >= 0 ? target.bonds()[static_cast<size_t>(found)].order : model::BondOrder::Unspecified;
    bonds.emplace_back(found, static_cast<int64_t>(edited_bond_order(transform, q, current)));
  }
  // Sorting removes the direction of the walk. Path 3-4-5 over bonds 7 and 8 lists the same bonds
  // as 5-4-3, but the two edits still differ in their first two entries, donor and acceptor.
  std::sort(bonds.begin(), bonds.end());
  for (const auto& [bond, order] : bonds) {
    edit.push_back(bond);
    edit.push_back(order);
  }
  std::vector<std::pair<int64_t, int64_t>> charges;
  for (size_t i = 0; i < map.size() && i < transform.charges.size(); ++i) {
    // Zero changes are left out because they have no effect on the result.
    if (transform.charges[i] != 0) charges.emplace_back(map[i], transform.charges[i]);
  }
  std::sort(charges.begin(), charges.end());
  for (const auto& [atom, change] : charges) {
    edit.push_back(atom);
    edit.push_back(change);
  }
  return edit;
}

}  // namespace

std::vector<std::vector<int64_t>> distinct_edits(std::vector<std::vector<int64_t>> maps,
                                                 const model::TopologyBlock& target,
                                                 const TautomerTransform& transform, uint64_t max_atom_sets) {
  std::set<std::vector<int64_t>> atom_sets;
  std::set<std::vector<int64_t>> edits;
  std::vector<std::vector<int64_t>> out;
  for (auto& map : maps) {
    std::vector<int64_t> atoms = map;
    std::sort(atoms.begin(), atoms.end());
    if (!atom_sets.contains(atoms)) {
      // Skips rather than stops: once the limit is reached, a later mapping over an atom set
      // already admitted can still add a new edit.
      if (atom_sets.size() >= max_atom_sets) continue;
      atom_sets.insert(std::move(atoms));
    }
    // The edit is read from the mapping before the mapping is moved to the output, and the first
    // mapping found for an edit is the one kept.
    if (!edits.insert(edit_of(map, target, transform)).second) continue;
    out.push_back(std::move(map));
  }
  return out;
}

void order_by_ranks(std::vector<std::vector<int64_t>>& maps, std::span<const int64_t> ranks) {
  const auto rank_of = [&](int64_t atom) {
    // An atom without a rank falls back to its own index.
    return atom >= 0 && static_cast<size_t>(atom) < ranks.size() ? ranks[static_cast<size_t>(atom)] : atom;
  };
  // With ranks 2, 0, 1 the mapping {2, 1} reads as 1, 0 and goes before {0, 1}, which reads as 2,
  // 0. Stability keeps mappings with equal ranks in their incoming order.
  std::stable_sort(
      maps.begin(), maps.end(), [&](const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](int64_t x, int64_t y) { return rank_of(x) < rank_of(y); });
      });
}

}  // namespace brevantis::tautomers
