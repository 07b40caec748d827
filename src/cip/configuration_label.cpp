// Reading a descriptor off the ranked ligands of a configuration's focus
// node(s): the permutation parity of the ranking against the stored
// carrier order, combined with the stored chirality or bond stereo.

#include <algorithm>

#include "cip/labels.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::cip {
namespace {

using model::BondStereo;

// Compares atoms, not nodes, so an edge to a duplicate of either atom matches too. Both directions
// are tried because change_root() can swap an edge's ends.
bool joins(const CipDigraph& graph, const Edge& e, uint32_t a, uint32_t b) {
  const auto x = graph.node(e.begin).atom_index();
  const auto y = graph.node(e.end).atom_index();
  return (x == a && y == b) || (x == b && y == a);
}

// Finds the edge between the two real focus nodes. A double bond also hangs duplicate nodes with
// the same atom indices on them; taking one would make label_bond() go on from a leaf.
std::optional<uint32_t> find_internal_edge(const CipDigraph& graph, std::span<const uint32_t> edges, uint32_t a,
                                           uint32_t b) {
  for (uint32_t i : edges) {
    const Edge& e = graph.edge(i);
    if (graph.node(e.begin).has(node_flags::DUPLICATE_MASK) || graph.node(e.end).has(node_flags::DUPLICATE_MASK)) {
      continue;
    }
    if (graph.node(e.begin).atom != kNoAtom && joins(graph, e, a, b)) return i;
  }
  return std::nullopt;
}

// Unlike find_internal_edge(), this drops the duplicate edges of the focus bond as well, so only
// substituents are left to rank.
void remove_internal_edges(const CipDigraph& graph, std::vector<uint32_t>& edges, uint32_t a, uint32_t b) {
  std::erase_if(edges, [&](uint32_t i) {
    const Edge& e = graph.edge(i);
    return graph.node(e.begin).atom != kNoAtom && joins(graph, e, a, b);
  });
}

void remove_non_atom_edges(const CipDigraph& graph, std::vector<uint32_t>& edges) {
  std::erase_if(edges, [&](uint32_t i) {
    const Edge& e = graph.edge(i);
    return graph.node(e.begin).has(node_flags::NON_ATOM_MASK) || graph.node(e.end).has(node_flags::NON_ATOM_MASK);
  });
}

std::expected<uint32_t, CipLabelerError> atom_index_of(const Node& node) {
  if (node.atom == kNoAtom) {
    // UINT32_MAX stands for a counted hydrogen, so callers of label_bond() can meet it in
    // `neighbor_order`.
    if (node.has(node_flags::IMPLICIT_HYDROGEN)) return UINT32_MAX;
    return std::unexpected(CipLabelerError::InvalidInternalState{"CIP node atom index requires non-null atom"});
  }
  return static_cast<uint32_t>(node.atom);
}

// Parity of a permutation given as positions (selection sort swap count).
int parity_of(std::array<int, 4> p) {
  int swaps = 0;
  for (int i = 0; i < 4; ++i) {
    // Each swap puts the value p[i] in its own slot, so the loop ends only if `p` is a permutation
    // of 0 to 3. {1,0,2,3} takes one swap and gives 1 (odd); {1,2,0,3} takes two and gives 2
    // (even).
    while (p[i] != i) {
      std::swap(p[i], p[p[i]]);
      ++swaps;
    }
  }
  return swaps % 2 == 0 ? 2 : 1;
}

// Maps each entry of `y` to its place in `x` and returns the parity of that mapping, or 0 when the
// two don't hold the same four entries. `x` must have at least four entries. `used` lets equal
// entries pair off with different places.
template <class T>
int parity_generic(std::span<const T> x, std::span<const T> y) {
  if (y.size() != 4) return 0;
  std::array<int, 4> positions{};
  std::array<bool, 4> used{};
  for (int i = 0; i < 4; ++i) {
    int found = -1;
    for (int j = 0; j < 4; ++j) {
      if (!used[j] && x[j] == y[i]) {
        found = j;
        break;
      }
    }
    if (found < 0) return 0;
    used[found] = true;
    positions[i] = found;
  }
  return parity_of(positions);
}

}  // namespace

std::expected<int, CipLabelerError> permutation_parity(std::span<const Carrier> x, std::span<const Carrier> y) {
  if (x.size() != 4) return std::unexpected(CipLabelerError::ParityVectorsMustHaveSize4{});
  return parity_generic(x, y);
}

// Ranks the focus's ligands, compares that order with the stored carriers and turns parity and
// chiral tag into a descriptor. `neighbor_order` receives the ranked ligands that have an atom
// index, without counted hydrogens.
std::expected<Descriptor, CipLabelerError> label_tetrahedral(CipDigraph& graph, uint32_t node, uint32_t focus,
                                                             std::span<const Carrier> carriers,
                                                             std::vector<uint32_t>& neighbor_order,
                                                             const CipRuleList& rules, IterationBudget& budget) {
  auto edges = BV_TRY(graph.node_edges(node));
  neighbor_order.clear();
  if (carriers.size() != 4 || edges.size() < 3) return Descriptor::ns;
  Priority priority = BV_TRY(rules.prioritize(graph, budget, node, edges, true));
  if (!priority.unique) {
    if (edges.size() != 4 || rules.size() == 3) return Descriptor::Unknown;
    const CipSequenceRule* self = &rules;
    auto groups = BV_TRY(get_groups(RuleSorter(&self, 1), graph, budget, edges));
    auto resort = [&](std::optional<uint32_t> reference) -> std::expected<Priority, CipLabelerError> {
      BV_TRY(graph.set_rule6_reference(reference));
      // The result is kept unopened until the reference is cleared, so a failed sort doesn't leave
      // the reference set for later rankings.
      auto sorted = rules.prioritize(graph, budget, node, edges, true);
      BV_TRY(graph.set_rule6_reference(std::nullopt));
      return sorted;
    };
    auto end_atom = [&](uint32_t e) { return graph.node(graph.edge(e).end).atom_index(); };
    // Four ligands in two groups split 1+3, 2+2 or 3+1, so index 1 falls in a tied group each
    // time, and its atom can serve as the reference that breaks the tie.
    if (groups.size() == 2) {
      priority = BV_TRY(resort(end_atom(edges[1])));
    } else if (groups.size() == 1) {
      // All four tie: rank once with the first ligand as reference, then with the second ligand of
      // that new order. If the two orders differ by an odd permutation, such as {4,7,2,9} against
      // {7,4,2,9}, the handedness depends on the reference chosen and no label is given.
      BV_TRY(resort(end_atom(edges[0])));
      const std::vector<uint32_t> first = edges;
      priority = BV_TRY(resort(end_atom(first[1])));
      if (parity_generic<uint32_t>(first, edges) == 1) return Descriptor::Unknown;
    } else {
      return Descriptor::Unknown;
    }
    if (!priority.unique) return Descriptor::Unknown;
  }

  std::array<Carrier, 4> ordered{};
  size_t filled = 0;
  for (uint32_t e : edges) {
    const Node& end = graph.node(graph.edge(e).end);
    // A duplicate repeats a neighbour that already has its own entry and has no carrier to match.
    if (end.has(node_flags::MULTIPLE_BOND_DUPLICATE)) continue;
    if (filled == 4) {
      return std::unexpected(CipLabelerError::InvalidInternalState{"Could not calculate parity! invalid atom index"});
    }
    // The carriers stand the centre itself in for its implicit hydrogen. The
    // hydrogen takes the place its rank gives it: a dummy atom (atomic
    // number 0) ranks below it, so it is not always last.
    if (end.has(node_flags::IMPLICIT_HYDROGEN)) {
      ordered[filled++] = focus;
      continue;
    }
    ordered[filled++] = end.atom_index();
    if (end.atom != kNoAtom) neighbor_order.push_back(static_cast<uint32_t>(end.atom));
  }
  // With three ligands the focus takes the last, lowest place, matching the carrier entry that
  // names the centre itself.
  if (filled < 4) ordered[filled] = focus;
  const int parity = BV_TRY(permutation_parity(ordered, carriers));
  if (parity == 0) return std::unexpected(CipLabelerError::CarrierMismatch{});
  const auto tag = graph.view().topology().atoms()[focus].properties.chiral_tag;
  Descriptor d;
  // Ranked {5,2,7,3} against carriers {2,5,7,3} is one swap, parity 1, so a clockwise tag gives S;
  // an even order would give R.
  if (tag == model::ChiralTag::TetrahedralCw) {
    d = parity == 1 ? Descriptor::S : Descriptor::R;
  } else if (tag == model::ChiralTag::TetrahedralCcw) {
    d = parity == 1 ? Descriptor::R : Descriptor::S;
  } else {
    return Descriptor::Unknown;
  }
  if (priority.pseudo_asymmetric) d = d == Descriptor::R ? Descriptor::r : Descriptor::s;
  return d;
}

// Ranks the ligands at each end of the focus bond and flips `stereo`, a local copy, for each end
// where the stored carrier isn't the one the ranking picks. `foci` must hold two atoms, and `node`
// must be the node of one of them.
std::expected<Descriptor, CipLabelerError> label_bond(ConfigurationKind kind, CipDigraph& graph, uint32_t node,
                                                      std::span<const uint32_t> foci,
                                                      std::span<const Carrier> carriers, BondStereo stereo,
                                                      std::vector<uint32_t>& neighbor_order,
                                                      const CipRuleList& rules, IterationBudget& budget) {
  neighbor_order.clear();
  const uint32_t f0 = foci[0];
  const uint32_t f1 = foci[1];
  auto l1 = BV_TRY(graph.node_edges(node));
  const auto internal = find_internal_edge(graph, l1, f0, f1);
  if (!internal) return Descriptor::Unknown;
  // `e` refers into the graph's edge storage, which can move when node_edges(other) adds edges, so
  // the far node is read out before that call.
  const Edge& e = graph.edge(*internal);
  uint32_t other;
  if (e.begin == node) {
    other = e.end;
  } else if (e.end == node) {
    other = e.begin;
  } else {
    return std::unexpected(CipLabelerError::EdgeEndpointMismatch{*internal, node});
  }
  auto l2 = BV_TRY(graph.node_edges(other));
  remove_internal_edges(graph, l1, f0, f1);
  remove_internal_edges(graph, l2, f0, f1);
  const bool atropisomer = kind == ConfigurationKind::AtropisomerBond;
  if (atropisomer) {
    remove_non_atom_edges(graph, l1);
    remove_non_atom_edges(graph, l2);
  }
  if (carriers.size() != 2 || l1.empty() || l2.empty()) return Descriptor::ns;
  // Atoms as plain keys, absent as -1, so that absent equals absent.
  auto key = [](Carrier a) { return a ? static_cast<int64_t>(*a) : int64_t{-1}; };
  std::array<int64_t, 2> c{key(carriers[0]), key(carriers[1])};
  // Carriers are stored in focus order while `l1` belongs to `node`; after the swap c[0] goes with
  // `l1` and c[1] with `l2`.
  if (graph.node(node).atom_index() == f1) std::swap(c[0], c[1]);

  auto flip = [&]() {
    switch (stereo) {
      case BondStereo::Cis: stereo = BondStereo::Trans; break;
      case BondStereo::Trans: stereo = BondStereo::Cis; break;
      case BondStereo::AtropCw: stereo = BondStereo::AtropCcw; break;
      case BondStereo::AtropCcw: stereo = BondStereo::AtropCw; break;
      default: break;
    }
  };
  // A lone ligand needs no ranking and never flips. With ranked atoms {4,7} and carrier 7 both
  // kinds of bond flip, and a flip at each end cancels out. A counted hydrogen's atom is -1, so it
  // equals an absent carrier.
  auto side_test = [&](const std::vector<uint32_t>& sorted, int64_t carrier) {
    if (sorted.size() <= 1) return;
    if (atropisomer) {
      if (graph.node(graph.edge(sorted[1]).end).atom == carrier) flip();
    } else if (graph.node(graph.edge(sorted[0]).end).atom != carrier) {
      flip();
    }
  };

  // Rerooting makes the edges point away from the end being ranked, so it must come before each
  // prioritize() call.
  BV_TRY(graph.change_root(node));
  const Priority p1 = BV_TRY(rules.prioritize(graph, budget, node, l1, true));
  // With a three-rule list the second end is still ranked before Unknown is returned below.
  if (!p1.unique && rules.size() != 3) return Descriptor::Unknown;
  side_test(l1, c[0]);
  BV_TRY(graph.change_root(other));
  const Priority p2 = BV_TRY(rules.prioritize(graph, budget, other, l2, true));
  if (!p1.unique || !p2.unique) return Descriptor::Unknown;
  side_test(l2, c[1]);

  const uint32_t a = BV_TRY(atom_index_of(graph.node(graph.edge(l1[0]).end)));
  const uint32_t b = BV_TRY(atom_index_of(graph.node(graph.edge(l2[0]).end)));
  // Keeps `neighbor_order` in focus order. With foci 3 and 8 and `node` on atom 8, `l1` begins at
  // 8 and `l2` at 3, so the result is {b, a}.
  if (graph.node(graph.edge(l1[0]).begin).atom_index() == f0) {
    neighbor_order = {a, b};
  } else if (graph.node(graph.edge(l2[0]).begin).atom_index() == f0) {
    neighbor_order = {b, a};
  }
  // Only one pseudo-asymmetric end gives a lower-case label; with two, the label is upper-case
  // again.
  const bool lower = p1.pseudo_asymmetric != p2.pseudo_asymmetric;
  if (atropisomer) {
    if (stereo == BondStereo::AtropCw) return lower ? Descriptor::p : Descriptor::P;
    if (stereo == BondStereo::AtropCcw) return lower ? Descriptor::m : Descriptor::M;
    return Descriptor::Unknown;
  }
  if (stereo == BondStereo::Trans) return lower ? Descriptor::e : Descriptor::E;
  if (stereo == BondStereo::Cis) return lower ? Descriptor::z : Descriptor::Z;
  return Descriptor::Unknown;
}

}  // namespace brevantis::cip
