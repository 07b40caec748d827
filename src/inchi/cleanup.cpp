#include "inchi/cleanup.hpp"

#include <cmath>
#include <set>
#include <utility>

namespace brevantis::inchi {

namespace {

constexpr uint8_t kSingle = 1;
constexpr uint8_t kDouble = 2;
constexpr uint8_t kTriple = 3;
constexpr uint8_t kAromatic = 12;

struct Search {
  const AdapterGraph& g;
  uint32_t element;
  int32_t charge;
  uint8_t last;
  std::set<uint32_t> visited;
  std::vector<uint32_t> path;

  // Returns the target found below `atom`, entered at `depth` through
  // `entered` (none for the start atom).
  std::optional<uint32_t> visit(uint32_t atom, uint32_t depth, std::optional<uint32_t> entered, uint8_t follow,
                                uint8_t final_type, uint32_t max_bonds) {
    visited.insert(atom);
    if (entered) {
      const AdapterAtom& a = g.atoms[atom];
      if (a.atomic_number == element && a.formal_charge == charge && g.bonds[*entered].order == final_type) {
        if (!path.empty() && path.size() <= depth) return std::nullopt;
        path.assign(1, *entered);
        return atom;
      }
    }
    if (depth >= max_bonds) return std::nullopt;
    std::optional<uint32_t> found;
    for (const auto& [next, bond] : g.adjacency[atom]) {
      if (visited.contains(next)) continue;
      const uint8_t order = g.bonds[bond].order;
      std::optional<uint32_t> r;
      if (order == follow) {
        r = visit(next, depth + 1, bond, follow == kSingle ? kDouble : kSingle, final_type, max_bonds);
      } else if (final_type == kTriple && order == kTriple) {
        r = visit(next, depth + 1, bond, kSingle, kTriple, 0);
      }
      if (r) found = r;
    }
    if (found && entered) path.push_back(*entered);
    return found;
  }
};

// T1: double becomes single, anything else double.
void toggle_t1(AdapterGraph& g, const std::vector<uint32_t>& bonds) {
  for (const uint32_t b : bonds) g.bonds[b].order = g.bonds[b].order == kDouble ? kSingle : kDouble;
}
// T3: single and double swap, triple becomes double.
void toggle_t3(AdapterGraph& g, const std::vector<uint32_t>& bonds) {
  for (const uint32_t b : bonds) {
    uint8_t& o = g.bonds[b].order;
    o = o == kSingle ? kDouble : o == kDouble ? kSingle : o == kTriple ? kDouble : o;
  }
}

void set_single(AdapterGraph& g, uint32_t bond) { g.bonds[bond].order = kSingle; }

// Five-valent neutral nitrogen: charge moves to a cation along a path, to a
// doubly bonded neighbour nitrogen, to a doubly bonded O, S, F or Cl, or to a
// doubly bonded carbon.
void nitrogen(AdapterGraph& g, uint32_t atom) {
  AdapterAtom& n = g.atoms[atom];
  const int32_t v = graph_explicit_valence(g, atom);
  if (n.formal_charge != 0 || v != 5) return;
  if (auto p = find_alternating_path(g, atom, 7, 1, kDouble, kDouble, 5)) {
    g.atoms[p->target].formal_charge = 0;
    toggle_t1(g, p->bonds);
    n.formal_charge = 1;
    return;
  }
  if (auto p = find_alternating_path(g, atom, 7, 0, kDouble, kDouble, 1)) {
    if (find_alternating_path(g, atom, 8, 0, kDouble, kDouble, 1)) return;
    g.atoms[p->target].formal_charge = -1;
    set_single(g, p->bonds.front());
    n.formal_charge = 1;
    return;
  }
  for (const uint32_t element : {8u, 16u, 9u, 17u}) {
    auto a = find_alternating_path(g, atom, element, 0, kDouble, kDouble, 7);
    auto b = find_alternating_path(g, atom, element, 1, kDouble, kDouble, 7);
    if (!a && !b) continue;
    if (a && b) {
      g.atoms[b->target].formal_charge = 0;
      g.atoms[b->target].explicit_hydrogens = 0;
    }
    n.formal_charge = 1;
    toggle_t1(g, a ? a->bonds : b->bonds);
    if (a) {
      if (b) {
        g.atoms[a->target].explicit_hydrogens = 1;
      } else {
        g.atoms[a->target].formal_charge = -1;
      }
    } else {
      g.atoms[b->target].formal_charge = 0;
    }
    return;
  }
  if (auto p = find_alternating_path(g, atom, 6, 0, kDouble, kDouble, 1)) {
    g.atoms[p->target].formal_charge = -1;
    set_single(g, p->bonds.front());
    n.formal_charge = 1;
  }
}

// A seven-valent sulfur anion: a sulfonate takes the charge on one oxygen;
// otherwise a nitrile, an imine or a longer alternating run takes it.
void sulfur(AdapterGraph& g, uint32_t atom) {
  AdapterAtom& s = g.atoms[atom];
  if (s.formal_charge != -1 || graph_explicit_valence(g, atom) != 7) return;
  {
    int carbons = 0;
    int oxygens = 0;
    std::optional<std::pair<uint32_t, uint32_t>> last_oxygen;
    bool applies = false;
    bool stopped = false;
    for (const auto& [n, b] : g.adjacency[atom]) {
      const uint8_t order = g.bonds[b].order;
      const uint32_t z = g.atoms[n].atomic_number;
      if (z == 6 && order == kSingle) {
        ++carbons;
      } else if (z == 8 && order == kDouble) {
        ++oxygens;
        last_oxygen = {n, b};
      } else {
        applies = z == 8 ? (oxygens > 0 && carbons == 1) : oxygens == 3;
        stopped = true;
        break;
      }
    }
    if (!stopped) applies = oxygens > 0 && (carbons == 1 || oxygens == 3);
    if (applies && last_oxygen) {
      set_single(g, last_oxygen->second);
      g.atoms[last_oxygen->first].formal_charge = -1;
      s.formal_charge = 0;
      return;
    }
  }
  if (auto p = find_alternating_path(g, atom, 7, 0, kDouble, kTriple, 3)) {
    toggle_t3(g, p->bonds);
    s.formal_charge = 0;
    return;
  }
  if (auto p = find_alternating_path(g, atom, 7, 0, kDouble, kDouble, 1)) {
    set_single(g, p->bonds.front());
    g.atoms[p->target].formal_charge = -1;
    s.formal_charge = 0;
    return;
  }
  if (auto p = find_alternating_path(g, atom, 7, 0, kDouble, kDouble, 9)) {
    toggle_t1(g, p->bonds);
    g.atoms[p->target].formal_charge = -1;
    g.atoms[p->target].explicit_hydrogens = 0;
    s.formal_charge = 0;
  }
}

// A perchlorate written as [Cl-] with four double-bonded oxygens.
void chlorine(AdapterGraph& g, uint32_t atom) {
  AdapterAtom& cl = g.atoms[atom];
  if (cl.formal_charge != -1 || graph_explicit_valence(g, atom) != 8) return;
  for (const auto& [n, _] : g.adjacency[atom]) {
    if (g.atoms[n].atomic_number != 8) return;
  }
  cl.formal_charge = 3;
  for (const auto& [n, b] : g.adjacency[atom]) {
    if (g.bonds[b].order == kDouble) {
      g.bonds[b].order = kSingle;
      g.atoms[n].formal_charge = -1;
    }
  }
}

}  // namespace

int32_t graph_explicit_valence(const AdapterGraph& g, uint32_t atom) {
  double total = g.atoms[atom].explicit_hydrogens;
  for (const auto& [_, b] : g.adjacency[atom]) {
    const uint8_t o = g.bonds[b].order;
    total += o == kAromatic ? 1.5 : o <= kTriple ? o : 0;
  }
  return static_cast<int32_t>(std::lround(total));
}

std::optional<AlternatingPath> find_alternating_path(const AdapterGraph& g, uint32_t start, uint32_t element,
                                                     int32_t charge, uint8_t first, uint8_t last,
                                                     uint32_t max_bonds) {
  Search search{g, element, charge, last, {}, {}};
  auto target = search.visit(start, 0, std::nullopt, first, last, max_bonds);
  if (!target || search.path.empty()) return std::nullopt;
  return AlternatingPath{*target, std::move(search.path)};
}

void clean_up(AdapterGraph& g) {
  const auto n = static_cast<uint32_t>(g.atoms.size());
  for (uint32_t atom = 0; atom < n; ++atom) {
    switch (g.atoms[atom].atomic_number) {
      case 7: nitrogen(g, atom); break;
      case 16: sulfur(g, atom); break;
      case 17: chlorine(g, atom); break;
      default: break;
    }
  }
}

}  // namespace brevantis::inchi
