/*
 * Rewrites one nitrogen of valence 4 and charge -1, or of valence 5 and charge 0, by changing bond
 * orders and charges in place. The entry point picks the case; the five-valent one tries a fixed
 * list of steps until one reports that it applied, then falls back to the element rule and last to
 * carbon. Ring steps mark the atom for a moment, match a table of slots and address bonds by slot;
 * the others follow alternating paths or inspect neighbours. A step that returns false leaves the
 * graph as it found it, so the next one sees the same input.
 */
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "diagnostics/fatal.hpp"
#include "inchi/cleanup.hpp"
#include "inchi/cleanup_primitives.hpp"
#include "inchi/cleanup_rules.hpp"

namespace brevantis::inchi {

namespace {

using namespace cleanup_rules;
using Done = std::expected<void, CleanupError>;
// Whether a step of the five-valent chain applied.
using Applied = std::expected<bool, CleanupError>;

constexpr uint32_t kCarbon = 6;
constexpr uint32_t kNitrogen = 7;
constexpr uint32_t kOxygen = 8;
constexpr uint32_t kFluorine = 9;
constexpr uint32_t kSilicon = 14;
constexpr uint32_t kSulfur = 16;
constexpr uint32_t kChlorine = 17;
// Bounds the work of shift_to_nitrogen_pair, which runs one path search for each collected N=N
// bond; further pairs are ignored.
constexpr size_t kMaxNitrogenPairs = 1000;

// p0-p1(N)=p2(marked)=p3(N)-p4(N)=p0(C): a tetrazolide anion.
const RingPattern kTetrazole{5,
                             2,
                             {{1, 2, kNitrogen, kDouble, {}},
                              {3, 2, kNitrogen, kDouble, {1}},
                              {0, 1, kCarbon, kSingle, {3, 2}},
                              {4, 3, kNitrogen, kSingle, {2, 0, 1}}},
                             4,
                             0,
                             kDouble};

// Slots 0 to 5 are the ring, with the marked atom at 2 and a nitrogen at 5; slot 6 is a carbon
// singly bonded to the marked atom. Bond 3-4 may have any order, and the rewrite leaves it as it
// is.
const RingPattern kPyrazine{7,
                            2,
                            {{1, 2, kCarbon, kDouble, {}},
                             {3, 2, kCarbon, kDouble, {1}},
                             {6, 2, kCarbon, kSingle, {1, 3}},
                             {0, 1, kCarbon, kSingle, {6, 2, 3}},
                             {4, 3, kCarbon, std::nullopt, {0, 1, 2, 6}},
                             {5, 4, kNitrogen, kSingle, {0, 1, 2, 3, 6}}},
                            5,
                            0,
                            kDouble};

// The ring again runs through slots 0 to 5, here with a nitrogen at 3 and an oxygen at 5. Only
// bond 0-1 may have any order.
const RingPattern kOxadiazine{7,
                              2,
                              {{1, 2, kCarbon, kDouble, {}},
                               {3, 2, kNitrogen, kDouble, {1}},
                               {6, 2, kCarbon, kSingle, {1, 3}},
                               {0, 1, kCarbon, std::nullopt, {2, 3, 6}},
                               {4, 3, kCarbon, kSingle, {0, 1, 2, 6}},
                               {5, 4, kOxygen, kSingle, {0, 1, 2, 3, 6}}},
                              5,
                              0,
                              kSingle};

// Five-membered rings p0..p4 with the marked atom p5 double-bonded to p0.
RingPattern five_ring(uint32_t p2, uint32_t p3, uint32_t p4) {
  // The ring double bonds are 1-2 and the closure 3-4, and slot 1 is a nitrogen in both uses. The
  // marked atom is listed last because it hangs outside the ring.
  return RingPattern{6,
                     5,
                     {{0, 5, kCarbon, kDouble, {}},
                      {1, 0, kNitrogen, kSingle, {5}},
                      {4, 0, p4, kSingle, {1, 5}},
                      {2, 1, p2, kDouble, {0, 4, 5}},
                      {3, 2, p3, kSingle, {0, 1, 4, 5}}},
                     3,
                     4,
                     kDouble};
}
// Ring nitrogens at slots 1, 3 and 4, with N1=C2 and N3=N4 as the double bonds.
const RingPattern kTriazole = five_ring(kCarbon, kNitrogen, kNitrogen);
// Ring nitrogens at slots 1 and 2, joined by a double bond; the other double bond is C3=C4.
const RingPattern kPyrazole = five_ring(kNitrogen, kCarbon, kCarbon);

// The matches of `pattern` with `atom` marked; the atom gets its element and
// charge back whatever the outcome.
std::vector<std::vector<uint32_t>> matches_around(AdapterGraph& g, uint32_t atom, const RingPattern& pattern,
                                                  bool neutral_mark) {
  AdapterAtom& a = g.atoms[atom];
  const AdapterAtom saved = a;
  // No pattern asks for the marker as an element, so this atom can fill only the marked slot. It
  // must be restored before the rules go on, since the path searches compare elements and charges.
  a.atomic_number = kMarker;
  if (neutral_mark) a.formal_charge = 0;
  auto matches = marked_pattern_matches(g, pattern);
  a.atomic_number = saved.atomic_number;
  a.formal_charge = saved.formal_charge;
  return matches;
}

// The single match of the pattern, if there is exactly one.
std::optional<std::vector<uint32_t>> unique_match(AdapterGraph& g, uint32_t atom, const RingPattern& pattern,
                                                  bool neutral_mark = false) {
  auto matches = matches_around(g, atom, pattern, neutral_mark);
  // Several matches count as none, because nothing tells which ring to rewrite. Matches are unique
  // by atom set, so one ring read in two directions still counts once.
  if (matches.size() != 1) return std::nullopt;
  return std::move(matches.front());
}

// Sets the bond between two matched atoms.
void set_order(AdapterGraph& g, const std::vector<uint32_t>& m, size_t a, size_t b, uint8_t order) {
  // Here a and b are slots of the match, not atom indices. Callers name only bonds the pattern
  // required, closure included, so a missing one is a broken invariant and not bad input.
  const auto bond = AdapterGraph::bond_between(g.adjacency, m[a], m[b]);
  if (!bond) fatal("the selected substructure match contains every query bond");
  g.bonds[*bond].order = order;
}

// A four-valent [N-]: a tetrazolide's ring bonds alternate around it, or a
// doubly bonded neutral neighbour takes the charge.
void anionic_nitrogen(AdapterGraph& g, uint32_t atom) {
  // All five ring bonds flip. The marked atom goes from two double bonds to two single ones,
  // valence 4 to 2, and keeps its -1; each other ring atom still has one single and one double
  // ring bond.
  if (const auto m = unique_match(g, atom, kTetrazole, true)) {
    set_order(g, *m, 0, 1, kDouble);
    set_order(g, *m, 1, 2, kSingle);
    set_order(g, *m, 2, 3, kSingle);
    set_order(g, *m, 3, 4, kDouble);
    set_order(g, *m, 4, 0, kSingle);
    return;
  }
  // With a limit of one bond, the path is that bond alone. The atom goes from valence 4 to 3 and
  // from -1 to 0 while the neighbour takes the -1, so the total charge is kept.
  if (const auto p = find_alternating_path(g, atom, kNitrogen, 0, kDouble, kDouble, 1)) {
    g.bonds[p->bonds.back()].order = kSingle;
    g.atoms[atom].formal_charge = 0;
    g.atoms[p->target].formal_charge = -1;
  }
}

// The marked atom keeps its double bond to slot 3 and loses the one to slot 1, going from valence
// 5 to 4 with charge +1. If bond 3-4 was single, the ring now alternates as 0=1, 2=3, 4=5.
Applied pyrazine(AdapterGraph& g, uint32_t atom) {
  const auto m = unique_match(g, atom, kPyrazine);
  if (!m) return false;
  set_order(g, *m, 0, 1, kDouble);
  set_order(g, *m, 1, 2, kSingle);
  set_order(g, *m, 4, 5, kDouble);
  set_order(g, *m, 5, 0, kSingle);
  g.atoms[atom].formal_charge = 1;
  return true;
}

// Two conditions must hold before anything changes: a neutral oxygen at the end of an alternating
// run of one, three or five bonds, and exactly one ring match.
Applied oxadiazine(AdapterGraph& g, uint32_t atom) {
  const auto p = find_alternating_path(g, atom, kOxygen, 0, kDouble, kDouble, 5);
  if (!p) return false;
  const auto m = unique_match(g, atom, kOxadiazine);
  if (!m) return false;
  const auto bond = AdapterGraph::bond_between(g.adjacency, (*m)[1], (*m)[2]);
  if (!bond) fatal("the selected substructure match contains query bond 1-2");
  // The order matters, since toggle_t1 makes any bond that is not double a double one. A path
  // leaving through bond 1-2 therefore ends with that bond double again, while a path leaving
  // through bond 2-3 ends with both of them single.
  g.bonds[*bond].order = kSingle;
  toggle_t1(g, p->bonds);
  g.atoms[p->target].formal_charge = -1;
  g.atoms[atom].formal_charge = 0;
  return true;
}

// Slot 1 is left with two single ring bonds and takes -1, which balances the +1 on the atom. Slot
// 0 keeps its four valences, its double bond now going to slot 4.
Applied triazole(AdapterGraph& g, uint32_t atom) {
  const auto m = unique_match(g, atom, kTriazole);
  if (!m) return false;
  set_order(g, *m, 1, 2, kSingle);
  set_order(g, *m, 2, 3, kDouble);
  set_order(g, *m, 3, 4, kSingle);
  set_order(g, *m, 4, 0, kDouble);
  set_order(g, *m, 5, 0, kSingle);
  g.atoms[(*m)[1]].formal_charge = -1;
  g.atoms[atom].formal_charge = 1;
  return true;
}

// The shift runs from the atom through slots 0, 1 and 2: 5=0-1=2 becomes 5-0=1-2, with -1 on slot
// 2 and +1 on the atom. Double bond 3-4 stays.
Applied pyrazole(AdapterGraph& g, uint32_t atom) {
  const auto m = unique_match(g, atom, kPyrazole);
  if (!m) return false;
  set_order(g, *m, 0, 1, kDouble);
  set_order(g, *m, 1, 2, kSingle);
  set_order(g, *m, 5, 0, kSingle);
  g.atoms[(*m)[2]].formal_charge = -1;
  g.atoms[atom].formal_charge = 1;
  return true;
}

// The charge separates along the shortest alternating run into an N=N pair
// elsewhere in the molecule.
Applied shift_to_nitrogen_pair(AdapterGraph& g, uint32_t atom) {
  // An N-oxide separates its own charge with the oxygen (the element rule);
  // moving the charge to a far pair would leave the N=O and break an N-oxide
  // ring whose pair nitrogen carries an oxygen too.
  if (find_alternating_path(g, atom, kOxygen, 0, kDouble, kDouble, 1)) return false;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (uint32_t i = 0; i < g.atoms.size() && pairs.size() < kMaxNitrogenPairs; ++i) {
    if (g.atoms[i].atomic_number != kNitrogen) continue;
    for (const auto& [j, b] : g.adjacency[i]) {
      if (pairs.size() >= kMaxNitrogenPairs) break;
      if (g.atoms[j].atomic_number != kNitrogen || g.bonds[b].order != kDouble) continue;
      // Each N=N bond is met from both its ends; the ordered index pair lets it into the list
      // once.
      if (seen.insert(std::minmax(i, j)).second) pairs.emplace_back(i, j);
    }
  }
  if (pairs.empty()) return false;
  std::optional<AlternatingPath> kept;
  for (const auto& [i, j] : pairs) {
    // A pair that includes the atom itself is left to later steps of the chain.
    if (i == atom || j == atom) continue;
    // The search tests for one element, so marking both nitrogens limits it to this pair. They are
    // restored at once, before the next pair is tried.
    g.atoms[i].atomic_number = kMarker;
    g.atoms[j].atomic_number = kMarker;
    auto p = find_alternating_path(g, atom, kMarker, 0, kDouble, kDouble, 9);
    g.atoms[i].atomic_number = kNitrogen;
    g.atoms[j].atomic_number = kNitrogen;
    // Only a strictly shorter path replaces the kept one, so on equal lengths the earlier pair
    // wins.
    if (p && (!kept || p->bonds.size() < kept->bonds.size())) kept = std::move(p);
  }
  if (!kept) return false;
  // For N=C-N=N the orders double, single, double become single, double, single, which gives
  // [N+]-C=N-[N-].
  toggle_t2(g, kept->bonds);
  g.atoms[atom].formal_charge = 1;
  BV_TRY(recompute(g, atom));
  // The path ends in a double bond that becomes single: the nitrogen it
  // enters takes the negative charge, or the molecule would gain a charge
  // and that nitrogen lose a bond.
  g.atoms[kept->target].formal_charge = -1;
  BV_TRY(recompute(g, kept->target));
  return true;
}

// An existing +1 moves to the atom, so no new pair of charges arises. Over a single bond, N=[N+]
// becomes [N+]-N and the atom goes from valence 5 to 4.
Applied shift_to_cationic_nitrogen(AdapterGraph& g, uint32_t atom) {
  const auto p = find_alternating_path(g, atom, kNitrogen, 1, kDouble, kDouble, 5);
  if (!p) return false;
  g.atoms[p->target].formal_charge = 0;
  BV_TRY(recompute(g, p->target));
  toggle_t1(g, p->bonds);
  g.atoms[atom].formal_charge = 1;
  return true;
}

// N#C-[N-] seen from a five-valent N: a triple bond, then a single bond into
// the anion.
Applied shift_triple_to_anionic_nitrogen(AdapterGraph& g, uint32_t atom) {
  // The first bond must be triple and the last single, so one bond can't satisfy both and a found
  // path has exactly two, listed from the target back to the atom.
  const auto p = find_alternating_path(g, atom, kNitrogen, -1, kTriple, kSingle, 2);
  if (!p) return false;
  if (p->bonds.size() < 2) fatal("a found target has a root-side bond");
  const uint32_t root_side = p->bonds.back();
  const uint32_t target_side = p->bonds.front();
  // N#C-[N-] becomes N-[C-]=N: the atom falls from valence 5 to 3 and stays neutral, the middle
  // atom takes the -1, and the former anion becomes neutral.
  g.bonds[root_side].order = kSingle;
  g.atoms[far_end(g, root_side, atom)].formal_charge = -1;
  g.bonds[target_side].order = kDouble;
  g.atoms[p->target].formal_charge = 0;
  BV_TRY(recompute(g, p->target));
  BV_TRY(recompute(g, atom));
  return true;
}

// A doubly bonded neutral nitrogen neighbour takes the negative charge,
// unless the atom also has a doubly bonded oxygen.
Applied shift_to_neighbour_nitrogen(AdapterGraph& g, uint32_t atom) {
  const auto p = find_alternating_path(g, atom, kNitrogen, 0, kDouble, kDouble, 1);
  if (!p) return false;
  // Returning true without a change ends the chain, so such an atom reaches neither the element
  // rule nor the carbon rule.
  if (find_alternating_path(g, atom, kOxygen, 0, kDouble, kDouble, 1)) return true;
  g.atoms[p->target].formal_charge = -1;
  BV_TRY(recompute(g, p->target));
  g.bonds[p->bonds.front()].order = kSingle;
  g.atoms[atom].formal_charge = 1;
  BV_TRY(recompute(g, atom));
  return true;
}

// Needs exactly two doubly bonded silicon anions and writes nothing until they are counted. Both
// bonds become single, so the atom falls from valence 5 to 3 and needs no charge.
Applied neutralize_silicon_pair(AdapterGraph& g, uint32_t atom) {
  std::vector<std::pair<uint32_t, uint32_t>> silicons;
  for (const auto& [n, b] : g.adjacency[atom]) {
    const AdapterAtom& a = g.atoms[n];
    if (a.atomic_number != kSilicon || a.formal_charge != -1 || g.bonds[b].order != kDouble) continue;
    silicons.emplace_back(n, b);
    if (silicons.size() > 2) return false;
  }
  if (silicons.size() != 2) return false;
  for (const auto& [n, b] : silicons) {
    g.atoms[n].formal_charge = 0;
    g.bonds[b].order = kSingle;
  }
  return true;
}

// Searches up to seven bonds away. element_rule passes just the four accepted elements, so the
// precondition error can only come from another caller.
std::expected<std::optional<AlternatingPath>, CleanupError> element_search(const AdapterGraph& g,
                                                                           uint32_t atom, uint32_t element,
                                                                           int32_t charge) {
  if (element != kOxygen && element != kSulfur && element != kFluorine && element != kChlorine) {
    return std::unexpected(CleanupError(CleanupError::Precondition{
        "Pre-condition Violation", "atomicNum == 8 || atomicNum == 16 || atomicNum == 9 || atomicNum == 17",
        "this cleanup looks for O or S or Cl or F"}));
  }
  return find_alternating_path(g, atom, element, charge, kDouble, kDouble, 7);
}

// A doubly bonded O, S, F or Cl takes the negative charge; one that is
// already cationic gives up its charge and hydrogen instead.
Applied element_rule(AdapterGraph& g, uint32_t atom) {
  // The first element with a neutral or cationic target is used, so oxygen goes before the rest.
  // For N(=O)=O one oxygen takes -1 over a bond made single, the other is left alone, and the atom
  // ends at valence 4 with +1.
  for (const uint32_t element : {kOxygen, kSulfur, kFluorine, kChlorine}) {
    const auto a = BV_TRY(element_search(g, atom, element, 0));
    const auto b = BV_TRY(element_search(g, atom, element, 1));
    if (!a && !b) continue;
    // With both kinds present, the neutral target receives a hydrogen in place of a charge, and
    // its path is the one that flips. The +1 moves from the cation to the atom, so the total
    // charge is kept.
    if (a && b) {
      g.atoms[b->target].formal_charge = 0;
      g.atoms[b->target].explicit_hydrogens = 0;
    }
    g.atoms[atom].formal_charge = 1;
    // Toggling comes before the recomputes below, so the targets' cached valences count the new
    // bond orders.
    toggle_t1(g, a ? a->bonds : b->bonds);
    if (a) {
      if (b) {
        g.atoms[a->target].explicit_hydrogens = 1;
        BV_TRY(recompute(g, b->target));
        BV_TRY(recompute(g, a->target));
      } else {
        g.atoms[a->target].formal_charge = -1;
        BV_TRY(recompute(g, a->target));
      }
    } else {
      g.atoms[b->target].formal_charge = 0;
      BV_TRY(recompute(g, b->target));
    }
    return true;
  }
  return false;
}

// The last resort. Without a doubly bonded neutral carbon the atom stays five-valent, which is not
// an error.
Done carbon_rule(AdapterGraph& g, uint32_t atom) {
  const auto p = find_alternating_path(g, atom, kCarbon, 0, kDouble, kDouble, 1);
  if (!p) return {};
  g.atoms[p->target].formal_charge = -1;
  BV_TRY(recompute(g, p->target));
  g.bonds[p->bonds.front()].order = kSingle;
  g.atoms[atom].formal_charge = 1;
  return recompute(g, atom);
}

Done five_valent_nitrogen(AdapterGraph& g, uint32_t atom) {
  using Step = Applied (*)(AdapterGraph&, uint32_t);
  static constexpr std::array<Step, 9> kChain{pyrazine,
                                              oxadiazine,
                                              triazole,
                                              pyrazole,
                                              shift_to_nitrogen_pair,
                                              shift_to_cationic_nitrogen,
                                              shift_triple_to_anionic_nitrogen,
                                              shift_to_neighbour_nitrogen,
                                              neutralize_silicon_pair};
  // The first step to return true ends the work, so the list order decides between rules that both
  // fit, and the ring patterns go before the path shifts. An error also stops the chain.
  for (const Step step : kChain) {
    if (BV_TRY(step(g, atom))) return {};
  }
  if (BV_TRY(element_rule(g, atom))) return {};
  return carbon_rule(g, atom);
}

}  // namespace

// The graph must already carry kMarker on the atom in question; without such an atom the result is
// empty.
std::vector<std::vector<uint32_t>> find_oxadiazine_matches(const AdapterGraph& g) {
  return marked_pattern_matches(g, kOxadiazine);
}

namespace cleanup_rules {

std::expected<void, CleanupError> nitrogen(AdapterGraph& g, uint32_t atom, int32_t v) {
  // Charge is part of the test: a five-valent nitrogen that is already charged is left alone, and
  // so is an [N-] of any valence but 4.
  const int32_t charge = g.atoms[atom].formal_charge;
  if (v == 4 && charge == -1) {
    anionic_nitrogen(g, atom);
    return {};
  }
  if (v == 5 && charge == 0) return five_valent_nitrogen(g, atom);
  return {};
}

}  // namespace cleanup_rules

}  // namespace brevantis::inchi
