/*
 * Computes explicit valences, finds alternating bond paths and enumerates small ring patterns for
 * the clean-up rules. Both searches are recursive and keep their state in a struct built afresh
 * for each call, so nothing carries over to the next one. They only read the graph; the valence
 * calculation writes one cached value to it.
 */
#include "inchi/cleanup_primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "diagnostics/fatal.hpp"
#include "inchi/adapter_bond_order.hpp"

namespace brevantis::inchi {

namespace {

// Serves one search only: visited atoms are never released, so a second run on the same object
// would skip them.
struct Search {
  const AdapterGraph& g;
  uint32_t element;
  int32_t charge;
  std::unordered_set<uint32_t> visited;
  // Filled from the target side as the successful calls return.
  std::vector<uint32_t> path;

  // The target found from `atom`, entered at `depth` through `entered`
  // (none for the start atom).
  std::optional<uint32_t> visit(uint32_t atom, uint32_t depth, std::optional<uint32_t> entered,
                                uint8_t follow, uint8_t final_type, uint32_t max_bonds) {
    visited.insert(atom);
    if (entered) {
      const AdapterAtom& a = g.atoms[atom];
      // The start atom has no entering bond and so can't be its own target. A matching atom
      // entered by the wrong bond type is walked through like any other.
      if (a.atomic_number == element && a.formal_charge == charge && g.bonds[*entered].order == final_type) {
        // A target reached no deeper than the path already found is not taken.
        if (!path.empty() && path.size() <= depth) return std::nullopt;
        // Starting over drops a longer path found earlier: at the start atom, a three-bond path
        // gives way to a target at depth 1, since 3 is not at most 1.
        path.assign(1, *entered);
        return atom;
      }
    }
    // This comes after the target test, so an atom exactly max_bonds away can be the target but is
    // not expanded.
    if (depth >= max_bonds) return std::nullopt;
    std::optional<uint32_t> found;
    for (const auto& [next, bond] : g.adjacency[atom]) {
      if (visited.contains(next)) continue;
      const uint8_t order = g.bonds[bond].order;
      std::optional<uint32_t> r;
      if (order == follow) {
        r = visit(next, depth + 1, bond, follow == kSingle ? kDouble : kSingle, final_type, max_bonds);
      } else if (final_type == kTriple && order == kTriple) {
        // A limit of 0 lets the next atom be tested as the target and no more, so a triple bond
        // taken here can only end the run.
        r = visit(next, depth + 1, bond, kSingle, kTriple, 0);
      }
      if (r) found = r;
    }
    if (found && entered) path.push_back(*entered);
    return found;
  }
};

struct Enumeration {
  const AdapterGraph& g;
  const RingPattern& p;
  // One atom per slot, overwritten on backtracking and never cleared. A pattern's anchors and
  // differ lists may therefore name only the marked slot or slots filled by earlier steps.
  std::vector<uint32_t> chosen;
  std::set<std::vector<uint32_t>> keys;
  std::vector<std::vector<uint32_t>> matches;

  bool full() const { return matches.size() >= kMaxPatternMatches; }

  void complete() {
    const auto bond = AdapterGraph::bond_between(g.adjacency, chosen[p.closure_from], chosen[p.closure_to]);
    if (!bond || g.bonds[*bond].order != p.closure_bond) return;
    // The sorted copy serves as the key, so the same atoms in another slot order are dropped and
    // the first order found is kept.
    std::vector<uint32_t> key = chosen;
    std::sort(key.begin(), key.end());
    if (keys.insert(std::move(key)).second) matches.push_back(chosen);
  }

  // The pattern has at most seven atoms, so the nesting is as deep.
  void extend(size_t step) {
    if (full()) return;
    if (step == p.atoms.size()) {
      complete();
      return;
    }
    const PatternAtom& a = p.atoms[step];
    for (const auto& [candidate, bond] : g.adjacency[chosen[a.anchor]]) {
      if (full()) return;
      if (g.atoms[candidate].atomic_number != a.element) continue;
      if (a.bond && g.bonds[bond].order != *a.bond) continue;
      if (std::any_of(a.differ.begin(), a.differ.end(), [&](uint8_t s) { return chosen[s] == candidate; }))
        continue;
      chosen[a.slot] = candidate;
      extend(step + 1);
    }
  }
};

}  // namespace

// A bond without a defined contribution returns an error before the cached valence is written, so
// the old value stays.
std::expected<int32_t, AdapterValenceError> AdapterGraph::calc_explicit_valence(uint32_t atom) {
  double total = atoms[atom].explicit_hydrogens;
  for (const auto& [_, b] : adjacency[atom]) {
    const AdapterBond& bond = bonds[b];
    const auto add = valence_contribution(bond.order, bond.end == atom);
    if (!add) {
      return std::unexpected(AdapterValenceError("ValueErrorException", "Bad bond type", b,
                                                 static_cast<AdapterBondOrder>(bond.order)));
    }
    total += *add;
  }
  // The added 0.1 moves the rounding threshold down: 2.45 becomes 2.55 and rounds to 3, while 4.25
  // becomes 4.35 and rounds to 4.
  const double rounded = std::round(total + 0.1);
  const auto lo = static_cast<double>(std::numeric_limits<int32_t>::min());
  const auto hi = static_cast<double>(std::numeric_limits<int32_t>::max());
  // The clamp must precede the cast, because converting a double outside the int32_t range is
  // undefined behaviour.
  const auto v = static_cast<int32_t>(std::clamp(rounded, lo, hi));
  atoms[atom].explicit_valence = v;
  return v;
}

std::optional<AlternatingPath> find_alternating_path(const AdapterGraph& g, uint32_t start, uint32_t element,
                                                     int32_t charge, uint8_t first, uint8_t last,
                                                     uint32_t max_bonds) {
  Search search{g, element, charge, {}, {}};
  auto target = search.visit(start, 0, std::nullopt, first, last, max_bonds);
  if (!target) return std::nullopt;
  if (search.path.empty()) fatal("a found target has a path bond");
  return AlternatingPath{*target, std::move(search.path)};
}

std::vector<std::vector<uint32_t>> marked_pattern_matches(const AdapterGraph& g, const RingPattern& pattern) {
  Enumeration e{g, pattern, std::vector<uint32_t>(pattern.size), {}, {}};
  for (uint32_t atom = 0; atom < g.atoms.size() && !e.full(); ++atom) {
    if (g.atoms[atom].atomic_number != kMarker) continue;
    e.chosen[pattern.marked] = atom;
    e.extend(0);
  }
  // A member of a local object is not moved implicitly on return, so without std::move the list
  // would be copied.
  return std::move(e.matches);
}

}  // namespace brevantis::inchi
