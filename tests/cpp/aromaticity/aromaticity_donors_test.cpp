/*
 * Checks how ring atoms are judged for aromaticity, from a single atom up to a system of fused
 * rings. A topology and its valence rows give an electron count, a donor class and a candidate
 * verdict for an atom. The one-pass reader BlockRingAtoms must agree with the separate checks
 * behind standard_ring_atom, on chosen molecules and on random ones. Donor classes then feed the
 * electron-count rule, first for one set of atoms and then for subsets of fused rings, where the
 * search marks atoms and bonds in place.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "aromaticity_fixtures.hpp"
#include "aromaticity/aromaticity_donors.hpp"
#include "aromaticity/aromaticity_fused.hpp"
#include "aromaticity/aromaticity_graph.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {
namespace {

using testing::kekule;

// Keeps a molecule together with the valence rows computed from it. Row i belongs to atom i, so
// both must come from the same topology.
struct Perceived {
  testing::TestMolecule molecule;
  valence::ValenceCache valences;
};

Perceived prepared(const char* text) {
  auto m = kekule(text);
  // The valences are read from m.topology before m is moved into the result; the other order would
  // read a moved-from molecule.
  auto valences = valence::update_property_cache_lenient(m.topology);
  EXPECT_TRUE(valences.has_value());
  return Perceived{std::move(m), *valences};
}

TEST(AromaticDonors, ElectronsAndClassesOfRingAtoms) {
  // electrons is what the atom could give to a ring, with -1 for none. The donor class also looks
  // at the bonds around the atom, so equal counts can end in different classes: benzene carbon and
  // the cation both count 1, yet the cation has no multiple bond and is Vacant.
  struct Case {
    const char* name;
    const char* kekule;
    size_t atom;
    int32_t electrons;
    PiDonorClass standard;  // exocyclic bonds steal electrons
    PiDonorClass mdl;       // they do not
  };
  using P = PiDonorClass;
  // The pyridine nitrogen counts 3 electrons but sits on a ring double bond and gives one, while
  // the pyrrole nitrogen counts 2 and gives both. An oxygen double-bonded from outside the ring
  // takes the carbon's electron in the standard reading, hence Vacant. An outside carbon is no
  // more electronegative than the ring carbon and takes nothing.
  const Case cases[] = {
      {"pyrrole nitrogen", "C1=CC=C[NH]1", 4, 2, P::Two, P::Two},
      {"pyridine nitrogen", "C1=CC=NC=C1", 3, 3, P::One, P::One},
      {"benzene carbon", "C1=CC=CC=C1", 0, 1, P::One, P::One},
      {"furan oxygen", "C1=CC=CO1", 4, 4, P::Two, P::Two},
      {"ring carbon with an exocyclic C=O", "O=C1C=CC=C[NH]1", 1, 1, P::Vacant, P::One},
      {"ring carbon with an exocyclic C=C", "C=C1C=CC=C1", 1, 1, P::One, P::One},
      {"saturated CH2", "C1=CC=CC1", 4, -1, P::NotDonor, P::NotDonor},
      {"carbocation without multiple bond", "C1=CC=CC=C[CH+]1", 6, 1, P::Vacant, P::Vacant},
      {"carbanion", "C1=CC=C[CH-]1", 4, 2, P::Two, P::Two},
      {"borane-type boron", "C1=CC=CB1", 4, 0, P::NotDonor, P::NotDonor},
      {"dummy atom without a ring multiple bond", "*1CC1", 0, -1, P::Any, P::Any},
      {"dummy atom on a ring double bond", "*1=CC1", 0, -1, P::One, P::One},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Perceived p = prepared(c.kekule);
    const auto& bond_members = p.molecule.rings.bond_members;
    auto pe = aromaticity::available_pi_electrons(p.molecule.topology, p.valences, c.atom);
    ASSERT_TRUE(pe.has_value());
    EXPECT_EQ(*pe, c.electrons);
    auto standard =
        aromaticity::electron_donor_class(p.molecule.topology, bond_members, p.valences, c.atom, true);
    auto mdl =
        aromaticity::electron_donor_class(p.molecule.topology, bond_members, p.valences, c.atom, false);
    ASSERT_TRUE(standard.has_value() && mdl.has_value());
    EXPECT_EQ(*standard, c.standard);
    EXPECT_EQ(*mdl, c.mdl);
  }
}

TEST(AromaticDonors, ElementsWithoutPiElectrons) {
  // Atom 4 is a carbon, an element that can give an electron elsewhere in these tests, but here
  // its four neighbours leave nothing for a ring. The four atoms before it are hydrogen, fluorine,
  // sodium and helium.
  const Perceived p = prepared("[H].F.[Na].[He].C(C)(C)(C)C");
  for (size_t atom : {0u, 1u, 2u, 3u, 4u}) {
    auto pe = aromaticity::available_pi_electrons(p.molecule.topology, p.valences, atom);
    ASSERT_TRUE(pe.has_value());
    EXPECT_EQ(*pe, -1) << atom;
  }
}

TEST(AromaticDonors, BondsThatAreNoNeighbours) {
  // A ring carbon with a zero-order bond: the bond is no neighbour, unless an
  // explicit query fixes its order.
  auto m = kekule("C1=CC=CC=C1C");
  std::vector<model::Bond> bonds = m.topology.bonds();
  bonds.back().order = model::BondOrder::Zero;
  // The topology is rebuilt from the changed bonds and gets valence rows of its own, because those
  // of m would still count the bond as single.
  const auto topology = *model::TopologyBlock::from_parts(m.topology.atoms(), std::move(bonds), {}, {});
  auto valences = valence::update_property_cache_lenient(topology);
  ASSERT_TRUE(valences.has_value());
  auto pe = aromaticity::available_pi_electrons(topology, *valences, 5);
  ASSERT_TRUE(pe.has_value());
  EXPECT_EQ(*pe, 1);

  const model::query::BondQuery order = model::query::BondQuery::leaf(
      model::query::BondPredicate{model::query::BondPredicate::Order{model::BondOrder::Zero}});
  // There is one row per bond, and the last row points to order, which therefore has to outlive
  // rows. With the explicit query the bond counts as a neighbour and the carbon drops from 1 to
  // -1; with explicit_origin off it is back to 1.
  std::vector<kekulize::KekulizeQueryBond> rows(topology.bond_count());
  rows.back() = kekulize::KekulizeQueryBond{&order, true};
  pe = aromaticity::available_pi_electrons(topology, *valences, 5, std::span<const kekulize::KekulizeQueryBond>(rows));
  ASSERT_TRUE(pe.has_value());
  EXPECT_EQ(*pe, -1);
  rows.back().explicit_origin = false;
  pe = aromaticity::available_pi_electrons(topology, *valences, 5, std::span<const kekulize::KekulizeQueryBond>(rows));
  EXPECT_EQ(pe.value_or(0), 1);
}

TEST(AromaticDonors, CandidateRules) {
  struct Case {
    const char* name;
    const char* kekule;
    size_t atom;
    CandidateRules rules;
    bool expected;
  };
  const CandidateRules standard = kStandardCandidateRules;
  const CandidateRules mdl = kMdlCandidateRules;
  // The same atom appears under different rules to show what each rule bit admits: sulfur passes
  // with the third row allowed, and selenium needs a further bit beyond that. The allene-type
  // centre is refused even by the standard rules, since both of its double bonds lie in the ring.
  const Case cases[] = {
      {"benzene carbon", "C1=CC=CC=C1", 0, standard, true},
      {"thiophene sulfur, third row allowed", "C1=CC=CS1", 4, standard, true},
      {"thiophene sulfur, carbon and nitrogen only", "C1=CC=CS1", 4, mdl, false},
      {"selenophene selenium", "C1=CC=C[Se]1", 4, standard, true},
      {"selenophene selenium without the heavy bit", "C1=CC=C[Se]1", 4,
       CandidateRules{CandidateRules::third_row | CandidateRules::exocyclic_multiple_bonds}, false},
      {"exocyclic C=O allowed", "O=C1C=CC=C[NH]1", 1, standard, true},
      {"exocyclic C=O refused", "O=C1C=CC=C[NH]1", 1, mdl, false},
      {"allene-type centre", "C1=C=CCC1", 1, standard, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Perceived p = prepared(c.kekule);
    const auto& bond_members = p.molecule.rings.bond_members;
    // The donor class is computed with stealing switched on for each case, MDL rules included, so
    // verdicts for the same atom differ through the rules and not through the class.
    auto donor =
        aromaticity::electron_donor_class(p.molecule.topology, bond_members, p.valences, c.atom, true);
    ASSERT_TRUE(donor.has_value());
    auto candidate = aromaticity::is_aromatic_candidate(p.molecule.topology, bond_members, p.valences, c.atom,
                                                    *donor, c.rules);
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(*candidate, c.expected);
  }
}

TEST(AromaticDonors, OnePassRingAtomClassesMatchTheSeparateChecks) {
  // Every ring atom here has a regular row, so the one-pass answer must be
  // given and must equal the one built from the separate checks, whether the
  // atom is first met in a small or a large ring.
  const char* molecules[] = {
      "C1=CC=CC=C1",         "C1=CC=C[NH]1",    "C1=CC=NC=C1",      "O=C1C=CC=C[NH]1",    "N=C1C=CC=C1",
      "C=C1C=CC=C1",         "C1=CC=CC1",       "C1=CC=CC=C[CH+]1", "C1=CC=C[CH-]1",      "C1=CC=CB1",
      "C1=CC=C[Se]1",        "C1=CC=C[Te]1",    "O=S1(=O)C=CC=C1",  "[O-][N+]1=CC=CC=C1", "C1#CC=CC=C1",
      "C1=C=CCC1",           "C1=COC=CC=CC=C1", "C1=CSC=CC=CC=C1",  "C1=C[O+]=CC=C1",     "C1=CC2=CC=CC2=C1",
      "[Cl]C1=CC=CC=C1[Si]", "C1=CC=C[Ge]1",    "C1=CC=C[N-]1",     "O=C1C=CC(=O)C=C1",
      // Two multiple bonds out of the ring at one atom, in either order.
      "C=S1(=O)C=CC=C1",     "O=S1(=C)C=CC=C1", "C=C1C(=C)C=CC=C1",
  };
  for (const char* text : molecules) {
    SCOPED_TRACE(text);
    const Perceived p = prepared(text);
    const auto& rings = p.molecule.rings;
    // One memo serves both readers, so an answer stored for one has to suit the other as well.
    aromaticity::RingAtomMemo memo;
    const auto plain = aromaticity::BlockRingAtoms::of(p.molecule.topology, rings.bond_members, p.valences,
                                                       std::nullopt, memo);
    ASSERT_TRUE(plain.has_value());
    // The same reader with the rows' facts gathered from the bonds.
    std::vector<uint64_t> facts(p.molecule.topology.atoms().size());
    const auto gathered = aromaticity::BlockRingAtoms::of(p.molecule.topology, rings.bond_members, p.valences,
                                                          std::nullopt, memo, facts);
    ASSERT_TRUE(gathered.has_value());
    for (const rings::RingRow ring : rings.atom_rings) {
      for (size_t atom : ring) {
        for (const bool large_ring : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "atom " << atom << (large_ring ? " in a large ring" : ""));
          const auto checked = aromaticity::standard_ring_atom(p.molecule.topology, rings.bond_members,
                                                               p.valences, atom, large_ring, std::nullopt);
          ASSERT_TRUE(checked.has_value());
          // classify gives an optional, and an empty one equals no class, so this comparison also
          // demands that an answer was given.
          EXPECT_EQ(plain->classify(atom, large_ring), *checked);
          EXPECT_EQ(gathered->classify(atom, large_ring), *checked);
        }
      }
    }
  }
}

TEST(AromaticDonors, OnePassAnswersFollowTheBondOrdersThatDoNotCount) {
  // The exocyclic bond of a ring carbon takes each order in turn: orders
  // that count at no end or only at the end atom change the electron count,
  // refused ones leave the answer to the checked path.
  const model::BondOrder orders[] = {
      model::BondOrder::Single,      model::BondOrder::Double,    model::BondOrder::Zero,
      model::BondOrder::Unspecified, model::BondOrder::Ionic,     model::BondOrder::Hydrogen,
      model::BondOrder::Dative,      model::BondOrder::DativeOne, model::BondOrder::DativeRight,
      model::BondOrder::ThreeCenter, model::BondOrder::Aromatic,  model::BondOrder::Triple,
  };
  auto m = kekule("C1=CC=CC=C1C");
  for (const model::BondOrder order : orders) {
    for (const bool ring_atom_is_end : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << enum_name(order) << (ring_atom_is_end ? ", ring atom at the end" : ""));
      std::vector<model::Bond> bonds = m.topology.bonds();
      bonds.back().order = order;
      // Swapping the ends keeps the bond but makes the ring atom its end instead of its begin.
      // This matters for dative orders, which can count at one end and not at the other.
      if (ring_atom_is_end) std::swap(bonds.back().begin, bonds.back().end);
      const auto topology = *model::TopologyBlock::from_parts(m.topology.atoms(), std::move(bonds), {}, {});
      // Orders without a valence leave the rows of the single-bonded molecule.
      auto valences = valence::update_property_cache_lenient(topology);
      if (!valences) valences = valence::update_property_cache_lenient(m.topology);
      ASSERT_TRUE(valences.has_value());
      const auto& members = m.rings.bond_members;
      aromaticity::RingAtomMemo memo;
      const auto plain = aromaticity::BlockRingAtoms::of(topology, members, *valences, std::nullopt, memo);
      ASSERT_TRUE(plain.has_value());
      const auto quick = plain->classify(5, false);
      std::vector<uint64_t> facts(topology.atoms().size());
      const auto gathered =
          aromaticity::BlockRingAtoms::of(topology, members, *valences, std::nullopt, memo, facts);
      ASSERT_TRUE(gathered.has_value());
      EXPECT_EQ(gathered->classify(5, false), quick);
      const auto checked =
          aromaticity::standard_ring_atom(topology, members, *valences, 5, false, std::nullopt);
      if (quick) {
        ASSERT_TRUE(checked.has_value());
        EXPECT_EQ(*quick, *checked);
      } else {
        // Declining is accepted for these two orders alone, and only if the checked path reports
        // an error too.
        const bool refused = order == model::BondOrder::DativeRight || order == model::BondOrder::ThreeCenter;
        EXPECT_TRUE(refused && !checked.has_value());
      }
    }
  }
}

TEST(AromaticDonors, OnePassAnswersMatchTheCheckedPathOnRandomRingAtoms) {
  // Random rings with chords and side atoms, of varied elements, charges,
  // radicals, hydrogens, bond orders and valence rows (some out of every
  // range the one-pass reader takes): where the reader answers, the checked
  // path must give the same class, and it declines only a dummy atom, one
  // with an order the scans refuse in its row, or one the checked path
  // reports a fault for. Each atom is asked twice, so the
  // second answer comes from the RingAtomMemo, which must agree with the
  // uncached rule.
  const uint8_t elements[] = {0, 5, 6, 6, 6, 7, 7, 8, 8, 14, 15, 16, 26, 34, 52, 53};
  const model::BondOrder orders[] = {
      model::BondOrder::Single, model::BondOrder::Single,   model::BondOrder::Single,
      model::BondOrder::Double, model::BondOrder::Double,   model::BondOrder::Triple,
      model::BondOrder::Aromatic, model::BondOrder::Zero,   model::BondOrder::Dative,
      model::BondOrder::DativeOne, model::BondOrder::Ionic, model::BondOrder::Unspecified,
      model::BondOrder::DativeRight,
  };
  // The engine's sequence is fixed by the C++ standard, and pick reduces it with a plain modulo
  // instead of a library distribution, whose results may differ between implementations, so the
  // same molecules come up everywhere. One more or one fewer call of pick changes everything drawn
  // after it. n must not be 0.
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // Shows in the end that the reader did not simply decline. Rings average 6.5 atoms, so 400
  // molecules with three questions per ring atom make about 7800 questions, and chords add more.
  size_t answered = 0;
  for (int molecule = 0; molecule < 400; ++molecule) {
    SCOPED_TRACE(::testing::Message() << "molecule " << molecule);
    const size_t ring_size = 3 + pick(8);
    const size_t side = pick(4);
    const size_t n = ring_size + side;
    std::vector<model::Atom> atoms;
    for (size_t i = 0; i < n; ++i) {
      model::Atom a = model::Atom::new_(AtomId(i), elements[pick(std::size(elements))]);
      if (pick(4) == 0) a.properties.formal_charge = static_cast<int8_t>(static_cast<int>(pick(5)) - 2);
      if (pick(8) == 0) a.properties.radical_electrons = static_cast<int8_t>(1 + pick(2));
      if (pick(4) == 0) a.properties.explicit_hydrogens = static_cast<uint8_t>(pick(3));
      atoms.push_back(a);
    }
    std::vector<model::Bond> bonds;
    std::vector<std::pair<size_t, size_t>> pairs;
    auto add = [&](size_t x, size_t y) {
      for (const auto& [p, q] : pairs) {
        if ((p == x && q == y) || (p == y && q == x)) return;
      }
      pairs.emplace_back(x, y);
      // Two times in three the order comes from the first three entries, all Single; otherwise
      // from the whole list, where 3 of 13 are Single. Single thus has a share of 2/3 + 1/13,
      // about 74%, and the rarer orders split the rest.
      const model::BondOrder order = pick(3) == 0 ? orders[pick(std::size(orders))] : orders[pick(3)];
      bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(x), AtomId(y), order));
    };
    for (size_t i = 0; i < ring_size; ++i) add(i, (i + 1) % ring_size);
    // The partner lies between 2 and ring_size - 2, never next to atom 0, so the chord really cuts
    // the ring in two: in a ring of 5 it is atom 2 or 3.
    if (ring_size > 4 && pick(2) == 0) add(0, 2 + pick(ring_size - 3));
    for (size_t i = ring_size; i < n; ++i) add(pick(ring_size), i);
    auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    ASSERT_TRUE(topology.has_value());
    // In a connected graph, bonds - atoms + 1 is the number of independent rings: 1 for the plain
    // ring and 2 with a chord. Side atoms do not change it, since each brings one atom and one
    // bond.
    const rings::RingInfo rings = testing::smallest_rings(*topology, topology->bond_count() - n + 1);
    valence::ValenceCache valences;
    for (size_t i = 0; i < n; ++i) {
      // One roll steers both rows: 0 and 1 spoil the explicit valence, 2 and 3 the hydrogens. An
      // atom therefore has at most one odd value, and six rolls in ten leave it with none.
      const size_t roll = pick(10);
      valences.explicit_valence.push_back(roll == 0 ? -1 : roll == 1 ? 40 : static_cast<int32_t>(pick(6)));
      valences.implicit_hydrogens.push_back(roll == 2 ? -1 : roll == 3 ? 17 : static_cast<int32_t>(pick(3)));
    }
    aromaticity::RingAtomMemo memo;
    const auto plain =
        aromaticity::BlockRingAtoms::of(*topology, rings.bond_members, valences, std::nullopt, memo);
    ASSERT_TRUE(plain.has_value());
    std::vector<uint64_t> facts(n);
    const auto gathered =
        aromaticity::BlockRingAtoms::of(*topology, rings.bond_members, valences, std::nullopt, memo, facts);
    ASSERT_TRUE(gathered.has_value());
    for (const rings::RingRow ring : rings.atom_rings) {
      for (size_t atom : ring) {
        // false is asked again after true, so the memo must both repeat its stored answer and keep
        // the two ring kinds apart.
        for (const bool large_ring : {false, true, false}) {
          SCOPED_TRACE(::testing::Message() << "atom " << atom << (large_ring ? " in a large ring" : ""));
          const auto mine = plain->classify(atom, large_ring);
          EXPECT_EQ(gathered->classify(atom, large_ring), mine);
          const auto checked = aromaticity::standard_ring_atom(*topology, rings.bond_members, valences, atom,
                                                               large_ring, std::nullopt);
          if (!mine) {
            // Looks at each bond of the atom, inside the ring or not. A refused order among them
            // lets the reader decline even where the checked path finds an answer.
            bool refused_row = false;
            for (const auto& e : topology->adjacency().neighbors(atom))
              refused_row |= aromaticity::detail::is_refused(topology->bonds()[e.bond.value].order);
            EXPECT_TRUE(!checked.has_value() || topology->atoms()[atom].element == 0 || refused_row);
            continue;
          }
          ++answered;
          ASSERT_TRUE(checked.has_value());
          EXPECT_EQ(*mine, *checked);
        }
      }
    }
  }
  // Most atoms are answered, so the comparison means something.
  EXPECT_GT(answered, 4000u);
}

TEST(AromaticDonors, ElectronegativityOrder) {
  // The * matters: without it these lines would test whether an answer exists and not what it is.
  EXPECT_TRUE(*aromaticity::more_electronegative(8, 6));
  EXPECT_FALSE(*aromaticity::more_electronegative(6, 8));
  EXPECT_TRUE(*aromaticity::more_electronegative(8, 16));  // same group: the lighter one
  auto bad = aromaticity::more_electronegative(6, 200);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "periodic-table field electronegativity is unavailable for atomic number 200");
}

TEST(AromaticDonors, AtomOutsideTheTopology) {
  const Perceived p = prepared("C=C");
  auto pe = aromaticity::available_pi_electrons(p.molecule.topology, p.valences, 5);
  ASSERT_FALSE(pe.has_value());
  EXPECT_EQ(pe.error().message(), "atom 5 is outside 2 topology atoms");
  // One row for two atoms: atom 1 exists in the topology but has no valence row, and the message
  // names the field and both counts.
  valence::ValenceCache short_rows{{2}, {2}};
  pe = aromaticity::available_pi_electrons(p.molecule.topology, short_rows, 1);
  ASSERT_FALSE(pe.has_value());
  EXPECT_EQ(pe.error().message(), "valence assignment field explicit_valence has 1 rows; expected 2");
}

TEST(HuckelRule, ElectronCountsOfSystems) {
  using P = PiDonorClass;
  struct Case {
    const char* name;
    std::vector<P> donors;
    size_t min_atoms;
    bool expected;
  };
  // The atoms give a range of possible electron counts, which must hold a number of the form 4n +
  // 2. Three One atoms and a OneOrTwo make 4 to 5, with no hit; five make 6 to 7, which holds 6.
  // Vacant adds 0, so the cyclopropenyl cation has 2, with n = 0. Six or ten electrons from lone
  // pairs alone are refused although both numbers fit, while one Vacant or One atom among the
  // pairs is enough to share them.
  const Case cases[] = {
      {"six one-electron atoms", {P::One, P::One, P::One, P::One, P::One, P::One}, 0, true},
      {"four electrons", {P::One, P::One, P::One, P::One}, 0, false},
      {"cyclopropenyl cation", {P::One, P::One, P::Vacant}, 0, true},
      {"range 4 to 5 holds no 4n+2", {P::One, P::One, P::One, P::OneOrTwo}, 0, false},
      {"range 6 to 7 holds 6", {P::One, P::One, P::One, P::One, P::One, P::OneOrTwo}, 0, true},
      {"one undetermined atom", {P::Any, P::One, P::One, P::One, P::One, P::One}, 0, true},
      {"two undetermined atoms", {P::Any, P::Any, P::One, P::One, P::One, P::One}, 0, false},
      {"fewer atoms than the minimum", {P::Two, P::One, P::One, P::One, P::One}, 6, false},
      {"no atoms", {}, 0, false},
      {"lone pairs alone: six electrons and nothing to share them", {P::Two, P::Two, P::Two}, 0, false},
      {"lone pairs alone: ten electrons", {P::Two, P::Two, P::Two, P::Two, P::Two}, 0, false},
      {"one lone pair and four one-electron atoms", {P::Two, P::One, P::One, P::One, P::One}, 0, true},
      {"lone pairs beside an empty orbital", {P::Two, P::Two, P::Vacant, P::One, P::One}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rule takes atom indices and looks up donors by them; here atom i has donor i.
    std::vector<size_t> atoms;
    for (size_t i = 0; i < c.donors.size(); ++i) atoms.push_back(i);
    auto passes = aromaticity::passes_huckel_rule(atoms, c.donors, c.min_atoms);
    ASSERT_TRUE(passes.has_value());
    EXPECT_EQ(*passes, c.expected);
  }
}

TEST(FusedSystems, CombinationsInLexicographicOrder) {
  // The function moves positions to the next choice in place and gives false after the last one,
  // so the first choice has to be stored by hand.
  std::vector<size_t> positions{0, 1};
  std::vector<std::vector<size_t>> seen{positions};
  while (aromaticity::next_ring_combination(positions, 4)) seen.push_back(positions);
  const std::vector<std::vector<size_t>> expected{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  EXPECT_EQ(seen, expected);
}

TEST(FusedSystems, NeighboursShareExactlyOneBond) {
  rings::IndexList big;
  for (size_t b = 100; b < 125; ++b) big.push_back(b);
  // Bond 1 is now the single bond that big shares with ring 0, which would make them neighbours if
  // size did not matter. Its empty row below therefore comes from its 25 bonds alone.
  big[0] = 1;
  // The last ring guards against bond numbers being confused modulo 64: there 73 to 76 would look
  // like 9 to 12, the bonds of ring 2.
  const rings::IndexTable rings{
      {0, 1, 2, 3, 4, 5},  // fused with ring 1 through bond 5
      {5, 6, 7, 8, 9},     // and with ring 2 through bond 9
      {9, 10, 11, 12},     //
      {20, 21, 22, 23},    // shares two bonds with ring 4: bridged, not fused
      {22, 23, 24, 25},    //
      big,                 // 25 bonds: never fused, though it holds bond 1
      {73, 74, 75, 76},    // ring 2's bonds plus 64: no bond in common
  };
  aromaticity::RingRows neighbors;
  aromaticity::fused_ring_neighbors(aromaticity::RingRows(rings), neighbors);
  const rings::IndexTable expected{{1}, {0, 2}, {1}, {}, {}, {}, {}};
  EXPECT_EQ(neighbors.to_table(), expected);
  {
    // Many rings take another route to the same answer; a fused pair at the
    // end shows the late rows are filled too.
    rings::IndexTable many = rings;
    // Six unconnected rings take places 7 to 12 with bonds 200 to 217, so the fused pair lands in
    // rows 13 and 14 and meets in bond 303.
    for (size_t r = 0; r < 6; ++r) many.push_back({200 + 3 * r, 201 + 3 * r, 202 + 3 * r});
    many.push_back({300, 301, 302, 303});
    many.push_back({303, 304, 305, 306});
    rings::IndexTable many_expected = expected;
    many_expected.resize(many.size());
    many_expected[13] = {14};
    many_expected[14] = {13};
    aromaticity::RingRows many_neighbors;
    aromaticity::fused_ring_neighbors(aromaticity::RingRows(many), many_neighbors);
    EXPECT_EQ(many_neighbors.to_table(), many_expected);
  }

  // The call fills both lists. The start ring comes first, then the rings reached from it through
  // shared bonds, so starting at 2 gives 2, 1, 0. Rings 3 to 6 are not reached and stay 0 in done,
  // free to start systems of their own.
  std::vector<uint8_t> done(rings.size(), 0);
  std::vector<size_t> system;
  ASSERT_TRUE(aromaticity::collect_fused_system(2, neighbors, done, system).has_value());
  EXPECT_EQ(system, (std::vector<size_t>{2, 1, 0}));
  EXPECT_EQ(done, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0}));

  auto bad = aromaticity::collect_fused_system(9, neighbors, done, system);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "unsupported aromaticity state at fused ring index: ring neighbor map index is out of range");
}

TEST(FusedSystems, OnlyConnectedSubsetsAreTested) {
  // Rings A and C are both fused to B but not to each other. Their ten
  // electrons together would pass; every connected subset fails.
  using P = PiDonorClass;
  const aromaticity::RingRows ring_atoms(rings::IndexTable{{0, 1, 2, 3, 4}, {3, 4, 5, 6, 7, 8}, {7, 8, 9, 10, 11}});
  const aromaticity::RingRows ring_bonds(
      rings::IndexTable{{0, 1, 2, 3, 4}, {3, 5, 6, 7, 8, 9}, {8, 10, 11, 12, 13}});
  // Each atom but number 6 gives one electron, so each ring has 5. A with B, like B with C, covers
  // 9 atoms and has 8 electrons; all three cover 12 atoms and have 11. None of these is 4n + 2,
  // while A with C would have 10.
  std::vector<P> donors(12, P::One);
  donors[6] = P::Vacant;
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < 12; ++i) atoms.push_back(model::Atom::new_(AtomId(i), 6));
  std::vector<model::Bond> bonds;
  for (size_t i = 0; i < 14; ++i) {
    // The rings are described by ring_atoms and ring_bonds, so the ends of these bonds need not
    // trace them.
    bonds.push_back(model::Bond::new_(BondId(i), AtomId(0), AtomId(1), model::BondOrder::Single));
  }
  aromaticity::RingRows neighbors;
  aromaticity::fused_ring_neighbors(ring_bonds, neighbors);
  ASSERT_EQ(neighbors.to_table(), (rings::IndexTable{{1}, {0, 2}, {1}}));
  const std::vector<size_t> system{0, 1, 2};
  auto fused =
      aromaticity::huckel_fused_system(atoms, bonds, ring_atoms, ring_bonds, system, donors, neighbors, 0);
  ASSERT_TRUE(fused.has_value());
  EXPECT_EQ(*fused, 0u);
  // Without neighbour lists every combination is a candidate.
  auto unconnected = aromaticity::huckel_fused_system(atoms, bonds, ring_atoms, ring_bonds, system, donors,
                                                      aromaticity::RingRows(), 0);
  ASSERT_TRUE(unconnected.has_value());
  // A and C pass together with ten electrons, and the result counts both rings.
  EXPECT_EQ(*unconnected, 2u);
}

TEST(FusedSystems, KnownLoneRingVerdictsMarkWhatTheFullSearchMarks) {
  // Three rings in a row, A-B-C, sharing bonds 3 and 8. Given whether each
  // ring passes alone, the search skips testing the rings one by one; it
  // must mark the same atoms and bonds and count the same rings as the
  // search that tests them, also when the verdicts cover only ring A.
  using P = PiDonorClass;
  const aromaticity::RingRows ring_atoms(rings::IndexTable{{0, 1, 2, 3, 4}, {3, 4, 5, 6, 7, 8}, {7, 8, 9, 10, 11}});
  const aromaticity::RingRows ring_bonds(
      rings::IndexTable{{0, 1, 2, 3, 4}, {3, 5, 6, 7, 8, 9}, {8, 10, 11, 12, 13}});
  // Entry j holds the ends of bond j, so the list has to follow the numbering in ring_bonds: entry
  // 3 joins atoms 3 and 4, the two atoms that rings A and B have in common.
  const std::pair<size_t, size_t> ends[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4},  {4, 0},   {4, 5},   {5, 6},
                                            {6, 7}, {7, 8}, {8, 3}, {8, 9}, {9, 10}, {10, 11}, {11, 7}};
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, P>> donors;  // every other atom gives one electron
  };
  // With one electron from each atom the rings have 5, 6 and 5. Two electrons at atoms 0 and 10
  // raise the outer rings to 6. Two at atom 5 give the middle ring 7, and each fused pair then
  // covers 9 atoms with 10 electrons, so it passes although no ring does alone.
  const Case cases[] = {
      {"no ring passes in any subset", {{6, P::Vacant}}},
      {"only the middle ring passes", {}},
      {"the outer rings pass alone", {{0, P::Two}, {10, P::Two}, {5, P::Vacant}}},
      {"every ring passes alone", {{0, P::Two}, {10, P::Two}}},
      {"both pairs pass where no ring does alone", {{5, P::Two}}},
      {"an undetermined atom in each outer ring", {{0, P::Any}, {11, P::Any}, {6, P::Two}}},
  };
  const std::vector<size_t> system{0, 1, 2};
  aromaticity::RingRows neighbors;
  aromaticity::fused_ring_neighbors(ring_bonds, neighbors);
  size_t marked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<P> donors(12, P::One);
    for (const auto& [atom, donor] : c.donors) donors[atom] = donor;
    // alone[r] is the verdict for ring r. It comes from the same donors and the same minimum of 0
    // that run uses, since a verdict from other inputs could change what the search marks.
    std::vector<uint8_t> alone;
    for (size_t r = 0; r < ring_atoms.size(); ++r) {
      auto passes = aromaticity::passes_huckel_rule(ring_atoms[r], donors, 0);
      ASSERT_TRUE(passes.has_value());
      alone.push_back(*passes ? 1 : 0);
    }
    struct Run {
      std::vector<model::Atom> atoms;
      std::vector<model::Bond> bonds;
      size_t count = 0;
    };
    // The search marks its atoms and bonds in place, so each run starts from a fresh set; marks
    // left by an earlier run could hide a difference.
    auto run = [&](std::span<const uint8_t> known) {
      Run out;
      for (size_t i = 0; i < 12; ++i) out.atoms.push_back(model::Atom::new_(AtomId(i), 6));
      for (size_t j = 0; j < std::size(ends); ++j) {
        const model::BondOrder order = j % 2 == 0 ? model::BondOrder::Double : model::BondOrder::Single;
        out.bonds.push_back(
            model::Bond::new_(BondId(j), AtomId(ends[j].first), AtomId(ends[j].second), order));
      }
      auto count = aromaticity::huckel_fused_system(out.atoms, out.bonds, ring_atoms, ring_bonds, system,
                                                    donors, neighbors, 0, known);
      EXPECT_TRUE(count.has_value());
      out.count = count.value_or(0);
      return out;
    };
    const Run full = run({});
    marked += full.count;
    // known is how many rings, counted from the front, come with a verdict. With 1, rings B and C
    // have none and must still be tested by the search itself.
    for (const size_t known : {size_t{3}, size_t{1}}) {
      SCOPED_TRACE(::testing::Message() << known << " verdicts given");
      const Run shortcut = run(std::span<const uint8_t>(alone).first(known));
      EXPECT_EQ(shortcut.count, full.count);
      EXPECT_EQ(shortcut.atoms, full.atoms);
      EXPECT_EQ(shortcut.bonds, full.bonds);
    }
  }
  // Equal runs would prove little if neither marked anything, so the counts of the full searches
  // are added up and must exceed a floor.
  EXPECT_GT(marked, 4u);
}

}  // namespace
}  // namespace brevantis::aromaticity
