#include "kekulize/kekulize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../canon/canon_test_molecules.hpp"
#include "canon/canon.hpp"
#include "canon/canon_errors.hpp"
#include "kekulize/kekulize_search.hpp"
#include "model/topology_field_rows.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/read/parse_params.hpp"
#include "valence/valence.hpp"

namespace brevantis::kekulize {
namespace {

using model::BondOrder;
using model::TopologyBlock;
using testing::molecule;

KekulizeParams by_index() { return KekulizeParams{100, true, false}; }

int order_value(BondOrder o) {
  switch (o) {
    case BondOrder::Single:
      return 1;
    case BondOrder::Double:
      return 2;
    case BondOrder::Triple:
      return 3;
    default:
      return -100;
  }
}

// Bond orders plus hydrogens per atom.
std::vector<int> valence_sums(const KekulizedTopology& k) {
  const auto& topo = k.topology;
  std::vector<int> sums(topo.atom_count(), 0);
  for (const auto& b : topo.bonds()) {
    sums[b.begin.value] += order_value(b.order);
    sums[b.end.value] += order_value(b.order);
  }
  for (size_t i = 0; i < topo.atom_count(); ++i) {
    sums[i] += topo.atoms()[i].properties.explicit_hydrogens + k.valences->implicit_hydrogens[i];
  }
  return sums;
}

std::vector<std::pair<size_t, size_t>> double_bonds(const TopologyBlock& topo) {
  std::vector<std::pair<size_t, size_t>> out;
  for (const auto& b : topo.bonds()) {
    if (b.order == BondOrder::Double) out.emplace_back(b.begin.value, b.end.value);
  }
  return out;
}

TEST(Kekulize, AromaticSystemsGetAKekuleForm) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"benzene", "c1ccccc1"},
      {"naphthalene", "c1ccc2ccccc2c1"},
      {"anthracene", "c1ccc2cc3ccccc3cc2c1"},
      {"pyrene", "c1cc2ccc3cccc4ccc(c1)c2c34"},
      {"pyrrole", "c1cc[nH]c1"},
      {"indole", "c1ccc2[nH]ccc2c1"},
      {"pyridine", "c1ccncc1"},
      {"furan", "c1ccoc1"},
      {"thiophene", "c1ccsc1"},
      {"imidazole", "c1c[nH]cn1"},
      {"purine", "c1ncc2[nH]cnc2n1"},
      {"azulene", "c1ccc2cccc2cc1"},
      {"biphenyl", "c1ccccc1-c1ccccc1"},
      {"porphine", "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3"},
      {"pyridone", "O=c1cccc[nH]1"},
      {"pyridinium", "c1cc[nH+]cc1"},
      {"cyclopentadienide", "c1cc[cH-]c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto topo = molecule(c.text);
    const auto before = topo;
    auto k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
    ASSERT_TRUE(k.has_value()) << k.error().message();
    EXPECT_EQ(topo, before);
    const auto sums = valence_sums(*k);
    for (size_t i = 0; i < topo.atom_count(); ++i) {
      const auto& atom = k->topology.atoms()[i];
      EXPECT_FALSE(atom.properties.is_aromatic);
      int expected = atom.element == 6 ? 4 : atom.element == 7 ? 3 : 2;
      if (atom.element == 7 && atom.properties.formal_charge == 1) expected = 4;
      if (atom.element == 6 && atom.properties.formal_charge == -1) expected = 3;
      EXPECT_EQ(sums[i], expected) << "atom " << i;
    }
    for (const auto& b : k->topology.bonds()) {
      EXPECT_FALSE(b.is_aromatic);
      EXPECT_TRUE(b.order == BondOrder::Single || b.order == BondOrder::Double);
    }
  }
}

TEST(Kekulize, BenzeneInAtomOrderAlternatesFromTheFirstAtom) {
  const auto topo = molecule("c1ccccc1");
  auto k = kekulize::kekulize(topo, by_index(), std::nullopt);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(double_bonds(k->topology), (std::vector<std::pair<size_t, size_t>>{{0, 1}, {2, 3}, {4, 5}}));
}

TEST(Kekulize, PyrroleDoubleBondsAvoidTheNitrogen) {
  const auto topo = molecule("c1cc[nH]c1");
  auto k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
  ASSERT_TRUE(k.has_value());
  for (auto [a, b] : double_bonds(k->topology)) {
    EXPECT_NE(a, 3u);
    EXPECT_NE(b, 3u);
  }
  EXPECT_EQ(double_bonds(k->topology).size(), 2u);
  // The bracket hydrogen becomes an implicit one.
  const auto& n = k->topology.atoms()[3].properties;
  EXPECT_EQ(n.explicit_hydrogens, 0);
  EXPECT_FALSE(n.no_implicit);
  EXPECT_EQ(k->valences->implicit_hydrogens[3], 1);
  EXPECT_EQ(k->hydrogen_adjusted_atoms, (std::vector<AtomId>{AtomId(3)}));
}

TEST(Kekulize, AromaticNOxideTakesARingDoubleBond) {
  const auto topo = molecule("O=n1ccccc1");
  auto k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
  ASSERT_TRUE(k.has_value()) << k.error().message();
  EXPECT_EQ(valence_sums(*k)[1], 5);
}

TEST(Kekulize, FiveCarbonRingWithoutDonorFails) {
  const auto topo = molecule("c1cccc1");
  const auto before = topo;
  auto k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error().kind(), "NotKekulizable");
  EXPECT_EQ(k.error().message(),
            "could not kekulize molecule; remaining atoms: [AtomId(0), AtomId(1), AtomId(2), AtomId(3), "
            "AtomId(4)]");
  EXPECT_EQ(k.error().cause(), nullptr);
  EXPECT_EQ(topo, before);

  auto attempt = kekulize_if_possible(topo, KekulizeParams{}, std::nullopt, nullptr);
  const auto* unchanged = std::get_if<KekulizeAttempt::Unchanged>(&attempt.result);
  ASSERT_NE(unchanged, nullptr);
  EXPECT_EQ(unchanged->topology, before);
  EXPECT_EQ(unchanged->problem_atoms.size(), 5u);
}

TEST(Kekulize, MoleculeWithoutAromaticityComesBackWithValences) {
  const auto topo = molecule("CC=O");
  auto k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->topology, topo);
  ASSERT_TRUE(k->valences.has_value());
  EXPECT_EQ(k->valences->explicit_valence, (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(k->valences->implicit_hydrogens, (std::vector<int32_t>{3, 1, 0}));
}

TEST(Kekulize, SelectionsAndCacheLengths) {
  const auto topo = molecule("c1ccccc1");
  const std::vector<uint8_t> no_atoms(6, 0);
  const std::vector<uint8_t> all_bonds(6, 1);
  // Nothing selected: no checks of the cache, the copy unchanged, no valences.
  valence::ValenceCache odd{{1}, {}};
  auto k = kekulize_selected(topo, no_atoms, all_bonds, KekulizeParams{}, std::nullopt, nullptr, nullptr);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->topology, topo);
  EXPECT_FALSE(k->valences.has_value());
  k = kekulize_selected(topo, no_atoms, all_bonds, KekulizeParams{}, std::nullopt, nullptr, &odd);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->valences, odd);

  const std::vector<uint8_t> seven(7, 1);
  k = kekulize_selected(topo, seven, all_bonds, KekulizeParams{}, std::nullopt, nullptr, nullptr);
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error().message(), "atom selection length 7 does not match topology atom count 6");
  EXPECT_EQ(k.error().debug_text(), "AtomSelectionLength { expected: 6, actual: 7 }");

  const auto five = molecule("CCCCC");
  valence::ValenceCache short_cache{{1, 2, 2}, {3, 2, 2, 2, 3}};
  k = kekulize_with_ring_info(five, KekulizeParams{}, std::nullopt, nullptr, &short_cache);
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error().message(), "explicit valence length 3 does not match expected length 5");
}

TEST(Kekulize, MarkingCanBeLeftOff) {
  const auto topo = molecule("c1ccccc1");
  auto k = kekulize::kekulize(topo, KekulizeParams{100, false, true}, std::nullopt);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(double_bonds(k->topology).size(), 3u);
  for (const auto& b : k->topology.bonds()) EXPECT_TRUE(b.is_aromatic);
  for (const auto& a : k->topology.atoms()) EXPECT_TRUE(a.properties.is_aromatic);
}

TEST(Kekulize, AromaticAtomOutsideARing) {
  const auto topo = molecule("[cH3]C");
  auto k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error().message(), "aromatic atom 0 is not in a ring");
  // With a partial selection the flag is only cleared.
  const std::vector<uint8_t> atoms{1, 1};
  const std::vector<uint8_t> bonds{0};
  k = kekulize_selected(topo, atoms, bonds, KekulizeParams{}, std::nullopt, nullptr, nullptr);
  ASSERT_TRUE(k.has_value());
  EXPECT_FALSE(k->topology.atoms()[0].properties.is_aromatic);
}

TEST(Kekulize, QueryFixedBondKeepsItsOrder) {
  const auto topo = molecule("c1ccccc1");
  const auto single = model::query::BondQuery::leaf(model::query::BondPredicate::Order{BondOrder::Single});
  std::vector<KekulizeQueryBond> queries(6);
  queries[0] = KekulizeQueryBond{&single, true};
  auto k = kekulize::kekulize(topo, KekulizeParams{}, std::span<const KekulizeQueryBond>(queries));
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->topology.bonds()[0].order, BondOrder::Aromatic);
  EXPECT_TRUE(k->topology.bonds()[0].is_aromatic);
  // The ring holding it takes no part in the assignment.
  EXPECT_TRUE(double_bonds(k->topology).empty());
  // A derived predicate does not fix the order.
  queries[0].explicit_origin = false;
  k = kekulize::kekulize(topo, KekulizeParams{}, std::span<const KekulizeQueryBond>(queries));
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(double_bonds(k->topology).size(), 3u);
  // Rows that do not stand for every bond are refused.
  queries.pop_back();
  k = kekulize::kekulize(topo, KekulizeParams{}, std::span<const KekulizeQueryBond>(queries));
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error().kind(), "InvalidQueryState");
  EXPECT_EQ(k.error().message(), "query bond state has 5 rows, expected 6");
}

TEST(Kekulize, WedgedRingBondIsTriedLastAndLosesItsWedge) {
  auto parsed = testing::parse_molecule("c1ccccc1");
  // Bond 0 joins atoms 0 and 1; its wedge starts at atom 0.
  parsed.bonds[0].direction = model::BondDirection::BeginWedge;
  auto topo = TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {});
  ASSERT_TRUE(topo.has_value());
  auto k = kekulize::kekulize(*topo, by_index(), std::nullopt);
  ASSERT_TRUE(k.has_value());
  // Atom 1 (the wedge's end) is visited first and prefers atom 2.
  const auto doubles = double_bonds(k->topology);
  EXPECT_EQ(doubles, (std::vector<std::pair<size_t, size_t>>{{1, 2}, {3, 4}, {0, 5}}));
  EXPECT_EQ(k->topology.bonds()[0].direction, model::BondDirection::BeginWedge);

  auto fused = testing::parse_molecule("c1cccc2c1cccc2");
  fused.bonds[5].direction = model::BondDirection::BeginWedge;  // atom 5 to atom 6, in both rings' fusion
  auto ft = TopologyBlock::from_parts(std::move(fused.atoms), std::move(fused.bonds), {}, {});
  ASSERT_TRUE(ft.has_value());
  k = kekulize::kekulize(*ft, by_index(), std::nullopt);
  ASSERT_TRUE(k.has_value());
  for (const auto& b : k->topology.bonds()) {
    if (b.order == BondOrder::Double) {
      EXPECT_EQ(b.direction, model::BondDirection::None);
    }
  }
}

TEST(Kekulize, DummyQuestionAtomIsSwitchedOff) {
  const auto topo = molecule("*1cccc1");
  auto k = kekulize::kekulize(topo, by_index(), std::nullopt);
  ASSERT_TRUE(k.has_value()) << k.error().message();
  EXPECT_EQ(double_bonds(k->topology), (std::vector<std::pair<size_t, size_t>>{{1, 2}, {3, 4}}));
}

TEST(Kekulize, BacktrackingLimit) {
  // In this visiting order of naphthalene the first choices leave an atom
  // without a partner; one step back finds the assignment.
  auto parsed = testing::parse_molecule("c1ccc2ccccc2c1");
  auto adjacency = model::Adjacency::build(parsed.atoms.size(), parsed.bonds);
  ASSERT_TRUE(adjacency.has_value());
  const std::vector<rings::RingIndex> system{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<uint32_t> ranks{3, 1, 8, 0, 7, 6, 5, 4, 9, 2};
  for (auto& b : parsed.bonds) b.order = BondOrder::Single;
  const auto run_with = [&](uint32_t limit) {
    auto p = parsed;
    KekulizeRows rows{p.atoms, p.bonds, *adjacency};
    auto run = kekulize_worker(rows, system, std::vector<uint8_t>(10, 1), std::vector<uint8_t>(11, 0), {},
                               ranks, limit);
    EXPECT_TRUE(run.has_value());
    size_t doubles = 0;
    for (const auto& b : p.bonds) doubles += b.order == BondOrder::Double ? 1 : 0;
    return std::make_pair(*run, doubles);
  };
  auto [stuck, stuck_doubles] = run_with(0);
  EXPECT_FALSE(stuck.success);
  EXPECT_EQ(stuck_doubles, 0u);  // a failed run takes back what it added
  EXPECT_FALSE(stuck.remaining.empty());
  auto [solved, solved_doubles] = run_with(1);
  EXPECT_TRUE(solved.success);
  EXPECT_EQ(solved.backtracks, 1u);
  EXPECT_EQ(solved_doubles, 5u);
}

// A lone ring takes the form the matching run gives: rings of several sizes
// with their atoms numbered in shuffled ring order, all carbon (two forms)
// or with oxygens splitting the carbons into arcs (one form, or none when an
// arc is odd), compared with a run of the worker over the same ring.
TEST(Kekulize, LoneRingTakesTheRunsForm) {
  std::mt19937 rng(5);
  size_t solved = 0;
  for (size_t size : {4u, 5u, 6u, 7u, 8u, 10u}) {
    for (int trial = 0; trial < 40; ++trial) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " trial " << trial);
      std::vector<size_t> order(size);
      std::iota(order.begin(), order.end(), size_t{0});
      std::shuffle(order.begin(), order.end(), rng);
      std::vector<model::Atom> atoms;
      std::vector<uint8_t> candidates(size + 1, 0);
      for (size_t i = 0; i < size; ++i) {
        const bool oxygen = trial % 4 != 0 && rng() % 3 == 0;
        atoms.push_back(model::Atom::new_(AtomId(i), oxygen ? 8 : 6));
        atoms.back().properties.is_aromatic = true;
        candidates[i] = oxygen ? 0 : 1;
      }
      // A methyl on one ring atom puts an atom outside the ring.
      atoms.push_back(model::Atom::new_(AtomId(size), 6));
      std::vector<model::Bond> bonds;
      for (size_t k = 0; k < size; ++k) {
        bonds.push_back(model::Bond::new_(BondId(k), AtomId(order[k]), AtomId(order[(k + 1) % size]),
                                          BondOrder::Aromatic));
        bonds.back().is_aromatic = true;
      }
      size_t carbon = 0;
      while (atoms[carbon].element != 6 && carbon + 1 < size) ++carbon;
      bonds.push_back(model::Bond::new_(BondId(size), AtomId(carbon), AtomId(size), BondOrder::Single));
      auto topo = TopologyBlock::from_parts(atoms, bonds, {}, {});
      ASSERT_TRUE(topo.has_value());
      auto k = kekulize::kekulize(*topo, by_index(), std::nullopt);

      for (auto& b : bonds) {
        if (b.is_aromatic) b.order = BondOrder::Single;
      }
      KekulizeRows rows{atoms, bonds, topo->adjacency()};
      std::vector<rings::RingIndex> system(size);
      std::iota(system.begin(), system.end(), size_t{0});
      std::vector<uint32_t> ranks(size + 1);
      std::iota(ranks.begin(), ranks.end(), 0u);
      auto run = kekulize_worker(rows, system, candidates, std::vector<uint8_t>(size + 1, 0), {}, ranks, 100);
      ASSERT_TRUE(run.has_value());
      ASSERT_EQ(k.has_value(), run->success) << (k ? "" : k.error().message());
      if (!k) continue;
      ++solved;
      for (size_t b = 0; b < bonds.size(); ++b) {
        EXPECT_EQ(k->topology.bonds()[b].order, bonds[b].order) << "bond " << b;
      }
    }
  }
  EXPECT_GT(solved, 50u);
}

// A six-ring of aromatic carbons with a chord between opposite atoms, the
// chord of each order that ring perception may leave out of its graph (and
// of two it keeps), flagged aromatic or not: the ring's form comes out as
// the full matching run gives it. The ring is numbered so that an aromatic
// chord is the first atom's lowest option, which the run takes, leaving
// the ring bonds in a pairing no alternation of the ring gives. The
// terminal bond of an ethyl group, wedged, sends the molecule through the
// full run.
TEST(Kekulize, RingWithAChordOfAnyOrderTakesTheRunsForm) {
  const size_t ring[] = {0, 4, 2, 1, 3, 5};
  for (BondOrder order : {BondOrder::Zero, BondOrder::Hydrogen, BondOrder::Dative, BondOrder::DativeOne,
                          BondOrder::Ionic, BondOrder::Unspecified}) {
    for (bool aromatic_chord : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "order " << static_cast<int>(order) << " aromatic "
                                        << aromatic_chord);
      std::vector<model::Atom> atoms;
      for (size_t i = 0; i < 8; ++i) {
        atoms.push_back(model::Atom::new_(AtomId(i), 6));
        atoms.back().properties.is_aromatic = i < 6;
      }
      std::vector<model::Bond> bonds;
      for (size_t k = 0; k < 6; ++k) {
        bonds.push_back(
            model::Bond::new_(BondId(k), AtomId(ring[k]), AtomId(ring[(k + 1) % 6]), BondOrder::Aromatic));
        bonds.back().is_aromatic = true;
      }
      bonds.push_back(model::Bond::new_(BondId(6), AtomId(0), AtomId(1), order));
      bonds.back().is_aromatic = aromatic_chord;
      bonds.push_back(model::Bond::new_(BondId(7), AtomId(2), AtomId(6), BondOrder::Single));
      bonds.push_back(model::Bond::new_(BondId(8), AtomId(7), AtomId(6), BondOrder::Single));
      auto topo = TopologyBlock::from_parts(atoms, bonds, {}, {});
      ASSERT_TRUE(topo.has_value());
      bonds.back().direction = model::BondDirection::BeginWedge;
      auto wedged = TopologyBlock::from_parts(atoms, bonds, {}, {});
      ASSERT_TRUE(wedged.has_value());
      const std::vector<uint8_t> all_atoms(8, 1);
      const std::vector<uint8_t> all_bonds(9, 1);
      for (bool canonical : {false, true}) {
        const KekulizeParams params{100, true, canonical};
        auto shortcut = kekulize_selected(*topo, all_atoms, all_bonds, params, std::nullopt, nullptr, nullptr);
        auto full_run =
            kekulize_selected(*wedged, all_atoms, all_bonds, params, std::nullopt, nullptr, nullptr);
        ASSERT_EQ(shortcut.has_value(), full_run.has_value());
        if (!shortcut) {
          EXPECT_EQ(shortcut.error().message(), full_run.error().message());
          continue;
        }
        for (size_t k = 0; k < 8; ++k) {
          EXPECT_EQ(shortcut->topology.bonds()[k].order, full_run->topology.bonds()[k].order) << "bond " << k;
        }
      }
    }
  }
}

// The topology with its atoms and bonds numbered anew at random and bond
// ends swapped at random; `bond_of[k]` is the new index of old bond k.
TopologyBlock renumbered(const TopologyBlock& topo, std::mt19937& rng, std::vector<size_t>& bond_of) {
  const size_t n = topo.atom_count();
  const size_t m = topo.bond_count();
  std::vector<size_t> atom_of(n);
  std::iota(atom_of.begin(), atom_of.end(), size_t{0});
  std::shuffle(atom_of.begin(), atom_of.end(), rng);
  bond_of.resize(m);
  std::iota(bond_of.begin(), bond_of.end(), size_t{0});
  std::shuffle(bond_of.begin(), bond_of.end(), rng);
  std::vector<model::Atom> atoms(n);
  for (size_t i = 0; i < n; ++i) {
    atoms[atom_of[i]] = topo.atoms()[i];
    atoms[atom_of[i]].id = AtomId(atom_of[i]);
  }
  std::vector<model::Bond> bonds(m);
  for (size_t k = 0; k < m; ++k) {
    model::Bond b = topo.bonds()[k];
    b.id = BondId(bond_of[k]);
    b.begin = AtomId(atom_of[topo.bonds()[k].begin.value]);
    b.end = AtomId(atom_of[topo.bonds()[k].end.value]);
    if (rng() % 2) std::swap(b.begin, b.end);
    bonds[bond_of[k]] = std::move(b);
  }
  auto out = TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(out.has_value());
  return std::move(*out);
}

// Fused and linked ring systems, each behind an ethyl group, numbered at
// random: the search gives the same outcome whether it takes its shortcut
// for molecules with everything selected and nothing wedged, or its general
// path (reached by leaving the terminal ethyl bond unselected, or by
// wedging it away from every ring).
TEST(Kekulize, FusedSystemsTakeTheSameFormOnEitherPath) {
  const char* texts[] = {"CCc1ccc2ccccc2c1",
                         "CCc1ccc2[nH]ccc2c1",
                         "CCc1ccc2ncccc2c1",
                         "CCc1ncc2[nH]cnc2n1",
                         "CCc1ccc2[nH]cnc2c1",
                         "CCc1ccc2cccc2cc1",
                         "CCc1cc2ccc3cccc4ccc(c1)c2c34",
                         "CCc1ccc2c(c1)CCCC2",
                         "CCc1ccc2c(c1)Cc1ccccc1C2",
                         "CCc1ccc(cc1)-c1ccccc1",
                         "CCc1ccc2cc3ccccc3cc2c1",
                         "CCc1cc2ccccc2o1",
                         "CCc1ccc2c(c1)c1ccccc1n2C",
                         "CCc1ccc2-c3ccccc3-c2c1",
                         "CCc1ccc2nc3ccccc3cc2c1",
                         "CCc1ccc2sccc2c1",
                         "CCc1cccc2cccc12",
                         "CCc1ccc2ccccc2c1.c1cccc1",
                         "CCc1ccc2c3cc4ccccc4cc3ccc2c1",
                         "CCC1CCc2ccccc2C1c1ccncc1",
                         "CCc1ccc2cccc2c1",
                         "CCc1ccc2ccc1CCc1ccc(cc1)CC2",
                         "CCc1ccc2c(c1)C1(CCCC1)c1ccccc1-2",
                         "CCc1ccc2c(c1)CC21CC1",
                         "CCc1ccc2c(c1)C1(c3ccccc3-2)c2ccccc2-c2ccccc21",
                         "CCc1cc2ccc1cc2"};
  std::mt19937 rng(11);
  size_t solved = 0;
  for (const char* text : texts) {
    const auto base = molecule(text);
    for (int trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(::testing::Message() << text << " trial " << trial);
      std::vector<size_t> bond_of;
      const auto topo = renumbered(base, rng, bond_of);
      const size_t ethyl = bond_of[0];
      const std::vector<uint8_t> atoms(topo.atom_count(), 1);
      const std::vector<uint8_t> all(topo.bond_count(), 1);
      std::vector<uint8_t> partial = all;
      partial[ethyl] = 0;
      auto wedged_parts = topo;
      {
        model::TopologyFieldRows rows(std::move(wedged_parts));
        model::Bond& b = rows.bonds()[ethyl];
        // The terminal carbon begins the wedge, so neither end is in a ring.
        const size_t terminal =
            topo.adjacency().neighbors(b.begin.value).size() == 1 ? b.begin.value : b.end.value;
        if (terminal != b.begin.value) std::swap(b.begin, b.end);
        b.direction = model::BondDirection::BeginWedge;
        auto closed = std::move(rows).close();
        ASSERT_TRUE(closed.has_value());
        wedged_parts = std::move(*closed);
      }
      const auto same = [&](const auto& a, const auto& b) {
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a) {
          EXPECT_EQ(a.error().message(), b.error().message());
          return;
        }
        for (size_t k = 0; k < topo.bond_count(); ++k) {
          EXPECT_EQ(a->topology.bonds()[k].order, b->topology.bonds()[k].order) << "bond " << k;
        }
        EXPECT_EQ(a->hydrogen_adjusted_atoms, b->hydrogen_adjusted_atoms);
      };
      auto shortcut = kekulize_selected(topo, atoms, all, by_index(), std::nullopt, nullptr, nullptr);
      auto general = kekulize_selected(topo, atoms, partial, by_index(), std::nullopt, nullptr, nullptr);
      same(shortcut, general);
      // A wedge anywhere sends every system through the full matching run.
      auto full_run = kekulize_selected(wedged_parts, atoms, all, by_index(), std::nullopt, nullptr, nullptr);
      same(shortcut, full_run);
      solved += shortcut.has_value() ? 1 : 0;
      const KekulizeParams canonical{100, true, true};
      auto ranked = kekulize_selected(topo, atoms, all, canonical, std::nullopt, nullptr, nullptr);
      auto ranked_wedged =
          kekulize_selected(wedged_parts, atoms, all, canonical, std::nullopt, nullptr, nullptr);
      same(ranked, ranked_wedged);
    }
  }
  EXPECT_GT(solved, 150u);
}

// With usable rings supplied, the copy-making entries rank atoms only when
// a system's form turns on them (a ring of candidates, a fused system with a
// choice) and set forms that no tie-break decides without ranking; the core
// ranks first. Both give the same form for lone rings with and without
// ranks, fused systems with and without a choice, molecules mixing them and
// molecules with cis/trans bonds or centres beside them, numbered at random.
TEST(Kekulize, RanksMadeOnDemandGiveTheFormOfRanksMadeFirst) {
  const char* texts[] = {"Cc1ccccc1O",
                         "Cc1ccc[nH]1",
                         "c1ccoc1-c1ccsc1",
                         "Cc1ccc2ccccc2c1",
                         "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
                         "Cc1nc2ccccc2[nH]1",
                         "c1ccccc1-c1ccco1",
                         "C/C=C/c1ccncc1",
                         "Cc1cc2sccc2s1",
                         "O=c1cc[nH]c2ccccc12",
                         "c1cnc2[nH]ccc2c1",
                         "*c1ccc2ccccc2c1",
                         "F/C=C/c1ccc(/C=C\\Cl)cc1",
                         "C[C@H](F)c1ccc2cc[nH]c2c1"};
  std::mt19937 rng(5);
  for (const char* text : texts) {
    const auto base = molecule(text);
    for (int trial = 0; trial < 6; ++trial) {
      SCOPED_TRACE(::testing::Message() << text << " trial " << trial);
      std::vector<size_t> bond_of;
      const auto topo = renumbered(base, rng, bond_of);
      const size_t n = topo.atom_count();
      const size_t m = topo.bond_count();
      auto rings = rings::ring_info_with_sssr(n, topo.bonds(), m, topo.adjacency());
      ASSERT_TRUE(rings.has_value());
      const KekulizeParams canonical{100, true, true};
      auto on_demand = kekulize_with_ring_info(topo, canonical, std::nullopt, &*rings, nullptr);

      model::TopologyFieldRows parts(topo.clone());
      valence::ValenceCache cache{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
      RingInfoSource source = RingInfoSource::borrowed(*rings);
      const std::vector<uint8_t> atoms(n, 1);
      const std::vector<uint8_t> bonds(m, 1);
      auto first = kekulize_core(KekulizeRows{parts.atoms(), parts.bonds(), parts.adjacency(), true}, cache,
                                 source, atoms, bonds, canonical, std::nullopt);
      ASSERT_EQ(on_demand.has_value(), first.has_value());
      if (!first) {
        EXPECT_EQ(on_demand.error().message(), first.error().message());
        continue;
      }
      for (size_t k = 0; k < m; ++k) {
        EXPECT_EQ(on_demand->topology.bonds()[k].order, parts.bonds()[k].order) << "bond " << k;
        EXPECT_EQ(on_demand->topology.bonds()[k].direction, parts.bonds()[k].direction) << "bond " << k;
      }
    }
  }
}

// Supplied rings whose bond rows name the bond of every step are read where
// they lie; with the rows turned by one step the search copies each ring and
// looks its bonds up. Both give the same form, in atom order and canonical.
TEST(Kekulize, SuppliedRingsReadInPlaceGiveTheFormOfCopiedRings) {
  const char* texts[] = {"Cc1ccccc1O",          "c1ccc2ccccc2c1",     "Cc1nc2ccccc2[nH]1",
                         "c1ccccc1-c1ccco1",    "O=c1cc[nH]c2ccccc12", "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
                         "c1ccc2cc3ccccc3cc2c1", "C1CCc2ccccc2C1"};
  std::mt19937 rng(11);
  for (const char* text : texts) {
    const auto base = molecule(text);
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<size_t> bond_of;
      const auto topo = renumbered(base, rng, bond_of);
      const size_t n = topo.atom_count();
      const size_t m = topo.bond_count();
      auto rings = rings::ring_info_with_sssr(n, topo.bonds(), m, topo.adjacency());
      ASSERT_TRUE(rings.has_value());
      rings::RingInfo turned = *rings;
      rings::IndexTable bond_rows = rings->bond_rings.to_table();
      for (auto& row : bond_rows) std::rotate(row.begin(), row.begin() + 1, row.end());
      turned.bond_rings = bond_rows;
      for (bool canonical : {false, true}) {
        SCOPED_TRACE(::testing::Message() << text << " trial " << trial << " canonical " << canonical);
        const KekulizeParams params{100, true, canonical};
        auto in_place = kekulize_with_ring_info(topo, params, std::nullopt, &*rings, nullptr);
        auto copied = kekulize_with_ring_info(topo, params, std::nullopt, &turned, nullptr);
        ASSERT_TRUE(in_place.has_value());
        ASSERT_TRUE(copied.has_value());
        for (size_t k = 0; k < m; ++k)
          EXPECT_EQ(in_place->topology.bonds()[k].order, copied->topology.bonds()[k].order) << "bond " << k;
      }
    }
  }
}

// Kekulizing a copy of the whole molecule reads what the core needs of the
// rows in one pass beforehand; the copy is the one the core gives when it
// scans the rows itself: with a current cache and without, in either order,
// with dummy atoms, aromatic [nH] and a wedged bond.
TEST(Kekulize, WholeMoleculeCopyAgreesWithTheScanningCore) {
  const char* texts[] = {"Cc1ccccc1O", "c1ccc2[nH]ccc2c1", "*c1ccc2ccccc2c1", "C[C@H](N)c1ccncc1", "CCC"};
  for (const char* text : texts) {
    const auto topo = molecule(text);
    const size_t n = topo.atom_count();
    auto current = valence::update_property_cache(topo, false);
    ASSERT_TRUE(current.has_value());
    const std::vector<uint8_t> atoms(n, 1);
    const std::vector<uint8_t> bonds(topo.bond_count(), 1);
    for (const KekulizeParams& params : {by_index(), KekulizeParams{}}) {
      const valence::ValenceCache* caches[] = {nullptr, &*current};
      for (const valence::ValenceCache* cache : caches) {
        SCOPED_TRACE(::testing::Message() << text << " canonical " << params.canonical << " cache "
                                          << (cache != nullptr));
        auto whole = kekulize_with_ring_info(topo, params, std::nullopt, nullptr, cache, cache != nullptr);
        auto scanned = kekulize_selected(topo, atoms, bonds, params, std::nullopt, nullptr, cache, cache != nullptr);
        ASSERT_EQ(whole.has_value(), scanned.has_value());
        if (!whole) {
          EXPECT_EQ(whole.error().message(), scanned.error().message());
          continue;
        }
        for (size_t k = 0; k < topo.bond_count(); ++k) {
          EXPECT_EQ(whole->topology.bonds()[k].order, scanned->topology.bonds()[k].order) << "bond " << k;
          EXPECT_EQ(whole->topology.bonds()[k].is_aromatic, scanned->topology.bonds()[k].is_aromatic);
        }
        for (size_t i = 0; i < n; ++i) {
          EXPECT_EQ(whole->topology.atoms()[i].properties.is_aromatic,
                    scanned->topology.atoms()[i].properties.is_aromatic);
          EXPECT_EQ(whole->topology.atoms()[i].properties.explicit_hydrogens,
                    scanned->topology.atoms()[i].properties.explicit_hydrogens);
        }
        EXPECT_EQ(whole->hydrogen_adjusted_atoms, scanned->hydrogen_adjusted_atoms);
        EXPECT_EQ(whole->valences->implicit_hydrogens, scanned->valences->implicit_hydrogens);
      }
    }
  }
}

// The copy that reads each bond's aromaticity on its way is the whole
// molecule's copy, and its row marks the bonds flagged aromatic or of
// aromatic order (one below carries the order without the flag); a
// topology with nothing aromatic comes back as it is.
TEST(Kekulize, AromaticCopyIsTheWholeCopyAndReadsTheBondRow) {
  const char* texts[] = {"Cc1ccccc1O", "c1ccc2[nH]ccc2c1", "*c1ccc2ccccc2c1", "C[C@H](N)c1ccncc1",
                         "CCC",        "C/C=C/C"};
  std::vector<uint8_t> row(40, 7);  // a longer, stale row is overwritten
  for (const char* text : texts) {
    for (bool order_only : {false, true}) {
      TopologyBlock topo = molecule(text);
      if (order_only) {
        model::TopologyFieldRows parts(std::move(topo));
        for (model::Bond& b : parts.bonds()) {
          if (b.order == BondOrder::Aromatic) {
            b.is_aromatic = false;
            break;
          }
        }
        topo = std::move(parts).close_flags();
      }
      SCOPED_TRACE(::testing::Message() << text << " order only " << order_only);
      auto current = valence::update_property_cache(topo, false);
      ASSERT_TRUE(current.has_value());
      auto whole = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, nullptr, &*current, true);
      auto read =
          kekulize_aromatic_copy(topo, KekulizeParams{}, nullptr, &*current, true, nullptr, nullptr, row);
      ASSERT_EQ(row.size(), topo.bond_count());
      bool any = false;
      for (size_t k = 0; k < topo.bond_count(); ++k) {
        const model::Bond& b = topo.bonds()[k];
        const bool aromatic = b.is_aromatic || b.order == BondOrder::Aromatic;
        EXPECT_EQ(row[k], aromatic ? 1 : 0) << "bond " << k;
        any = any || aromatic;
      }
      for (const model::Atom& a : topo.atoms()) any = any || a.properties.is_aromatic;
      ASSERT_EQ(read.has_value(), whole.has_value());
      if (!whole) {
        EXPECT_EQ(read.error().message(), whole.error().message());
        continue;
      }
      const KekulizedTopology& copy = *read;
      if (!any) {
        EXPECT_EQ(copy.topology, topo);
        EXPECT_FALSE(copy.valences.has_value());
        continue;
      }
      EXPECT_EQ(copy.topology, whole->topology);
      EXPECT_EQ(copy.hydrogen_adjusted_atoms, whole->hydrogen_adjusted_atoms);
      ASSERT_TRUE(copy.valences.has_value());
      EXPECT_EQ(copy.valences->implicit_hydrogens, whole->valences->implicit_hydrogens);
      EXPECT_EQ(copy.valences->explicit_valence, whole->valences->explicit_valence);
    }
  }
}

// Molecules whose components come in another order than their rings do in
// the smallest-ring record, sorted by size: a six-ring component before a
// five-ring one, lone or fused, joined by a bond or a chain.
const char* const kRingsOutOfComponentOrder[] = {
    "c1ccccc1-c1cc[nH]c1",
    "c1ccc2ccccc2c1Cc1ccc2[nH]ccc2c1",
    "c1ccccc1CCc1ccccc1-c1ccoc1",
    "c1ccccc1-c1ccsc1-c1ccncc1",
};

// The Kekulé copy a writer makes with a molecule's own smallest-ring record
// guaranteed gives the bond orders the copy checking that record gives,
// over the test collections, with and without canonical order.
TEST(Kekulize, TrustedRingRecordGivesTheCheckedCopy) {
  size_t trusted = 0;
  std::vector<uint8_t> row;
  const auto lines = [](const char* file) {
    std::vector<std::string> out;
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    std::string line;
    while (out.size() < 3000 && std::getline(in, line)) out.push_back(line.substr(0, line.find_first_of(" \t")));
    return out;
  };
  const std::pair<const char*, std::vector<std::string>> sets[] = {
      {"muv.smi", lines("muv.smi")},
      {"hiv.smi", lines("hiv.smi")},
      {"out of component order",
       std::vector<std::string>(std::begin(kRingsOutOfComponentOrder), std::end(kRingsOutOfComponentOrder))}};
  for (const auto& [file, texts] : sets) {
    ASSERT_FALSE(texts.empty()) << file;
    for (size_t read = 0; read < texts.size(); ++read) {
      const std::string& text = texts[read];
      auto m = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
      if (!m) continue;
      const rings::RingInfo* rings = m->derived_cache().valid_ring_info_a();
      const valence::ValenceCache* valences = m->derived_cache().valid_valence_cache();
      if (rings != nullptr && rings->decomposition != nullptr &&
          (rings->find_type == rings::RingFindType::Sssr ||
           rings->find_type == rings::RingFindType::SymmetrizedSssr) &&
          rings->atom_members.size() == m->topology().atom_count() &&
          rings->bond_members.size() == m->topology().bond_count())
        ++trusted;
      for (bool canonical : {true, false}) {
        SCOPED_TRACE(::testing::Message() << file << ":" << read + 1 << " canonical " << canonical);
        KekulizeParams params;
        params.canonical = canonical;
        auto checked = kekulize_aromatic_copy(m->topology(), params, rings, valences, valences != nullptr,
                                              nullptr, nullptr, row, false);
        auto trusted = kekulize_aromatic_copy(m->topology(), params, rings, valences, valences != nullptr,
                                              nullptr, nullptr, row, true);
        ASSERT_EQ(trusted.has_value(), checked.has_value());
        if (!checked) {
          EXPECT_EQ(trusted.error().message(), checked.error().message());
          continue;
        }
        EXPECT_EQ(trusted->topology, checked->topology);
        EXPECT_EQ(trusted->hydrogen_adjusted_atoms, checked->hydrogen_adjusted_atoms);
      }
    }
  }
  EXPECT_GT(trusted, 3000u);  // the trusted path is the one taken
}

// A search over every atom and bond of `rows`, none a dummy or wedged, with
// consistent rings and the given aromatic marks; it keeps the selections and
// dummy flags it reads.
struct WholeRowsSearch {
  std::vector<Flag> dummy;
  std::vector<uint8_t> atom_selection;
  std::vector<uint8_t> bond_selection;
  KekuleSearch search;

  WholeRowsSearch(const KekulizeRows& rows, const rings::RingInfo& rings, const valence::ValenceCache& cache,
                  std::span<const uint8_t> aromatic)
      : dummy(rows.atoms.size(), Flag::Clear),
        atom_selection(rows.atoms.size(), 1),
        bond_selection(rows.bonds.size(), 1),
        search{rows, rings, atom_selection, bond_selection, dummy, {}, cache, {}} {
    search.may_have_dummies = false;
    search.may_have_wedges = false;
    search.all_selected = true;
    search.aromatic = aromatic;
    search.rings_consistent = true;
  }
  WholeRowsSearch(const WholeRowsSearch&) = delete;
  WholeRowsSearch& operator=(const WholeRowsSearch&) = delete;
};

// The systems read from the decomposition behind a molecule's own
// smallest-ring record, whose rings come by size rather than component by
// component, are those the grouping of the rings gives, in its order.
TEST(Kekulize, SystemsFromTheRecordsComponentsComeInTheGroupingsOrder) {
  size_t taken = 0;
  size_t later_first = 0;
  const auto compare = [&](const operations::Molecule& m) {
    const model::TopologyBlock& topo = m.topology();
    const rings::RingInfo* rings = m.derived_cache().valid_ring_info_a();
    if (rings == nullptr) return;
    std::vector<model::Atom> atoms(topo.atoms().begin(), topo.atoms().end());
    std::vector<model::Bond> bonds(topo.bonds().begin(), topo.bonds().end());
    const KekulizeRows rows{atoms, bonds, topo.adjacency(), true};
    auto cache = valence::update_property_cache_lenient(rows.view());
    if (!cache) return;
    const size_t n = atoms.size();
    std::vector<uint8_t> aromatic(n, 0);
    for (size_t i = 0; i < n; ++i) aromatic[i] = atoms[i].properties.is_aromatic ? 1 : 0;
    for (const model::Bond& b : bonds) {
      if (b.is_aromatic || b.order == BondOrder::Aromatic) aromatic[b.begin.value] = aromatic[b.end.value] = 1;
    }
    const WholeRowsSearch whole(rows, *rings, *cache, aromatic);
    auto groupings = system_groupings(whole.search);
    ASSERT_TRUE(groupings.has_value()) << groupings.error().message();
    if (!groupings->components_taken) return;
    ++taken;
    EXPECT_EQ(groupings->from_components, groupings->grouped);
    const auto& grouped = groupings->grouped;
    if (grouped.size() > 1 && grouped[0].first.front() > grouped[1].first.front()) ++later_first;
  };
  for (const char* text : kRingsOutOfComponentOrder) {
    SCOPED_TRACE(text);
    auto m = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
    ASSERT_TRUE(m.has_value()) << m.error().message();
    const size_t before = later_first;
    compare(*m);
    EXPECT_EQ(later_first, before + 1);  // the grouping puts the later component first
  }
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t read = 0; read < 3000 && std::getline(in, line); ++read) {
      SCOPED_TRACE(::testing::Message() << file << ":" << read + 1);
      const std::string text = line.substr(0, line.find_first_of(" \t"));
      if (auto m = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{})) compare(*m);
    }
  }
  EXPECT_GT(taken, 5000u);
  EXPECT_GT(later_first, 500u);
}

// The candidate test stops the search at the first atom it cannot decide,
// with the error of the check that failed there.
TEST(Kekulize, CandidateTestFaultsNameTheirAtomOrBond) {
  auto m = operations::Molecule::from_smiles_with_params("c1ccccc1C", smiles::SmilesParseParams{});
  ASSERT_TRUE(m.has_value());
  const rings::RingInfo* rings = m->derived_cache().valid_ring_info_a();
  ASSERT_NE(rings, nullptr);
  const model::TopologyBlock& topo = m->topology();
  using valence::ValenceError;
  struct Case {
    const char* name;
    std::function<void(std::vector<model::Atom>&, std::vector<model::Bond>&, valence::ValenceCache&)> change;
    KekulizeError expected;
  };
  const Case cases[] = {
      {"an unfilled explicit slot",
       [](auto&, auto&, auto& cache) { cache.explicit_valence[2] = -1; },
       KekulizeError::Valence{ValenceError::ExplicitValenceCacheNotInitialized{AtomId(2)}}},
      {"explicit slots that end before the ring does",
       [](auto&, auto&, auto& cache) { cache.explicit_valence.resize(4); },
       KekulizeError::Valence{ValenceError::ExplicitValenceCacheNotInitialized{AtomId(4)}}},
      {"an unfilled implicit slot",
       [](auto&, auto&, auto& cache) { cache.implicit_hydrogens[3] = -1; },
       KekulizeError::Valence{ValenceError::ImplicitValenceCacheNotInitialized{AtomId(3)}}},
      {"implicit slots that end before the ring does",
       [](auto&, auto&, auto& cache) { cache.implicit_hydrogens.resize(3); },
       KekulizeError::Valence{ValenceError::ImplicitValenceCacheNotInitialized{AtomId(3)}}},
      {"a ring bond of an order without a valence",
       [](auto&, auto& bonds, auto&) { bonds[2].order = BondOrder::Other; },
       KekulizeError::Valence{ValenceError::BadBondType{BondId(2), BondOrder::Other}}},
      {"an element without valences",
       [](auto& atoms, auto&, auto&) { atoms[1].element = 200; },
       KekulizeError::Valence{ValenceError::PeriodicTableLookup{200, "valences"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<model::Atom> atoms(topo.atoms().begin(), topo.atoms().end());
    std::vector<model::Bond> bonds(topo.bonds().begin(), topo.bonds().end());
    const KekulizeRows rows{atoms, bonds, topo.adjacency(), true};
    auto cache = valence::update_property_cache_lenient(rows.view());
    ASSERT_TRUE(cache.has_value());
    c.change(atoms, bonds, *cache);
    const size_t n = atoms.size();
    std::vector<uint8_t> aromatic(n, 0);
    for (size_t i = 0; i < n; ++i) aromatic[i] = atoms[i].properties.is_aromatic ? 1 : 0;
    const WholeRowsSearch whole(rows, *rings, *cache, aromatic);
    auto result = assign_kekule_bonds(whole.search);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().debug_text(), c.expected.debug_text());
  }
}

// A record guaranteed that fits the rows' sizes but belongs to another
// graph (another molecule of as many atoms, or the same one numbered
// otherwise) gives some answer, never a read outside the rows.
TEST(Kekulize, TrustedRecordOfAnotherGraphStaysInTheRows) {
  const struct {
    const char* target;
    const char* donor;
  } cases[] = {
      {"c1ccc2ccccc2c1", "c1ccc2cccc2cc1"},                // naphthalene given azulene's rings
      {"c1ccc2ccccc2c1", "c1cc2ccccc2cc1"},                // naphthalene numbered otherwise
      {"c1ccc2ccccc2c1", "C1CCC2(CC1)CCCC2"},              // a spiro pair of rings
      {"c1ccccc1", "C1CCC(C)C1"},                          // a five-ring and a tail
      {"c1cc[nH]c1", "C1CC1CC"},                           // a three-ring and a tail
      {"c1ccc2[nH]ccc2c1", "c1ccccc1C1CC1"},               // two separate rings
      {"c1ccc2[nH]ccc2c1", "c1cc2ccccc2[nH]1"},            // indole numbered otherwise
      {"c1ccccc1-c1ccccc1", "c1ccc2ccccc2c1CC"},           // fused rings on two lone ones
      {"c1ccc2cc3ccccc3cc2c1", "c1ccc2c(c1)ccc1ccccc12"},  // an angular system on a linear one
  };
  std::vector<uint8_t> row;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.target << " with the rings of " << c.donor);
    auto target = operations::Molecule::from_smiles_with_params(c.target, smiles::SmilesParseParams{});
    auto donor = operations::Molecule::from_smiles_with_params(c.donor, smiles::SmilesParseParams{});
    ASSERT_TRUE(target.has_value());
    ASSERT_TRUE(donor.has_value());
    ASSERT_EQ(donor->topology().atom_count(), target->topology().atom_count());
    ASSERT_EQ(donor->topology().bond_count(), target->topology().bond_count());
    const rings::RingInfo* rings = donor->derived_cache().valid_ring_info_a();
    ASSERT_NE(rings, nullptr);
    const valence::ValenceCache* valences = target->derived_cache().valid_valence_cache();
    auto copy = kekulize_aromatic_copy(target->topology(), KekulizeParams{}, rings, valences, true, nullptr,
                                       nullptr, row, true);
    if (copy) {
      EXPECT_EQ(copy->topology.bond_count(), target->topology().bond_count());
    }
  }
}

// A copy written into the lists of an earlier molecule's block and valences,
// larger or smaller, with hydrogens moved or not, with the caller's valences
// or without, is the copy made afresh.
TEST(Kekulize, CopyIntoKeptStorageIsTheFreshCopy) {
  const char* texts[] = {"c1ccc2ccccc2c1CC(=O)N[C@@H](C)c1ccncc1", "Cc1ccccc1O", "c1ccc2[nH]ccc2c1", "CCC",
                         "[13CH3]c1ccc(/C=C/c2ccco2)cc1", "c1ccccc1"};
  TopologyBlock storage = TopologyBlock::empty();
  valence::ValenceCache valence_storage;
  for (bool given : {false, true}) {
    for (const char* text : texts) {
      SCOPED_TRACE(::testing::Message() << text << " valences given " << given);
      const auto topo = molecule(text);
      auto current = valence::update_property_cache(topo, false);
      ASSERT_TRUE(current.has_value());
      const valence::ValenceCache* valences = given ? &*current : nullptr;
      auto fresh = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, nullptr, valences, given);
      auto kept = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, nullptr, valences, given,
                                          &storage, &valence_storage);
      ASSERT_TRUE(fresh.has_value());
      ASSERT_TRUE(kept.has_value());
      EXPECT_EQ(kept->topology, fresh->topology);
      EXPECT_EQ(kept->hydrogen_adjusted_atoms, fresh->hydrogen_adjusted_atoms);
      EXPECT_EQ(kept->valences, fresh->valences);
      storage = std::move(kept->topology);
      if (kept->valences) valence_storage = std::move(*kept->valences);
    }
  }
}

// The run that copies only the bonds gives the writer's Kekulé copy once
// its block is built from them, or declines where a hydrogen could move,
// over the test collections and molecules that fail, with kept lists
// reused from one molecule to the next.
TEST(Kekulize, BondsOnlyRunBuildsTheAromaticCopy) {
  using Outcome = AromaticBondsRun::Outcome;
  std::vector<std::string> texts = {"c1ccc2[nH]ccc2c1", "CCC", "c1cccc1", "C1=CC=CC=C1c1ccccc1",
                                    "[13CH3]c1ccc(/C=C/c2ccco2)cc1", "Cc1ccccc1O"};
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    std::string line;
    for (size_t read = 0; read < 1500 && std::getline(in, line); ++read)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  std::vector<model::Bond> bonds;
  TopologyBlock storage = TopologyBlock::empty();
  valence::ValenceCache valence_storage;
  std::vector<uint8_t> copy_row;
  std::vector<uint8_t> bonds_row;
  size_t seen[3] = {0, 0, 0};
  for (const std::string& text : texts) {
    smiles::SmilesParseParams params;
    params.sanitize = text != "c1cccc1";
    auto m = operations::Molecule::from_smiles_with_params(text, params);
    if (!m) continue;
    SCOPED_TRACE(text);
    const rings::RingInfo* rings = m->derived_cache().valid_ring_info_a();
    const valence::ValenceCache* valences = m->derived_cache().valid_valence_cache();
    const TopologyBlock& topo = m->topology();
    auto copy = kekulize_aromatic_copy(topo, KekulizeParams{}, rings, valences, valences != nullptr, nullptr,
                                       nullptr, copy_row, true);
    auto run = kekulize_aromatic_bonds(topo, KekulizeParams{}, rings, valences, valences != nullptr, bonds,
                                       &valence_storage, bonds_row, true);
    ASSERT_EQ(run.has_value(), copy.has_value());
    EXPECT_EQ(bonds_row, copy_row);
    if (!copy) {
      EXPECT_EQ(run.error().message(), copy.error().message());
      continue;
    }
    ++seen[static_cast<size_t>(run->outcome)];
    switch (run->outcome) {
      case Outcome::Unchanged:
        EXPECT_EQ(copy->topology, topo);
        break;
      case Outcome::NeedsAtomRows:
        EXPECT_TRUE(std::any_of(topo.atoms().begin(), topo.atoms().end(), hydrogen_may_move));
        break;
      case Outcome::Kekulized:
        EXPECT_TRUE(copy->hydrogen_adjusted_atoms.empty());
        storage = kekulized_block(topo, bonds, std::move(storage));
        EXPECT_EQ(storage, copy->topology);
        ASSERT_TRUE(run->valences.has_value());
        EXPECT_EQ(run->valences, copy->valences);
        valence_storage = std::move(*run->valences);
        break;
    }
  }
  EXPECT_GT(seen[static_cast<size_t>(Outcome::Kekulized)], 2000u);
  EXPECT_GT(seen[static_cast<size_t>(Outcome::NeedsAtomRows)], 100u);
  EXPECT_GT(seen[static_cast<size_t>(Outcome::Unchanged)], 10u);
}

// Kekulization ranks a molecule with everything selected and no cis/trans
// bond as a whole rather than as a fragment holding everything: the ranks
// agree, ties broken included, over symmetric molecules, stereo centres,
// isotopes, atom maps, charges and fused rings, numbered at random.
TEST(Kekulize, WholeMoleculeRanksAreTheFragmentRanks) {
  const char* texts[] = {"c1ccccc1",
                         "Cc1ccccc1",
                         "c1ccc2ccccc2c1",
                         "C[C@H](N)c1ccc(O)cc1",
                         "[13CH3]c1ccccc1",
                         "[CH3:2]c1ccc[nH]1",
                         "C[N+](C)(C)c1ccccc1",
                         "c1ccc2c(c1)Cc1ccccc1C2",
                         "OC(=O)[C@@H]1CCCN1C(=O)c1ccccc1"};
  canon::CanonicalRankOptions options;
  options.break_ties = true;
  options.include_chirality = true;
  options.include_isotopes = true;
  options.include_atom_maps = true;
  options.special_chirality = true;
  std::mt19937 rng(3);
  for (const char* text : texts) {
    const auto base = molecule(text);
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(::testing::Message() << text << " trial " << trial);
      std::vector<size_t> bond_of;
      const auto topo = renumbered(base, rng, bond_of);
      const size_t n = topo.atom_count();
      const size_t m = topo.bond_count();
      auto rings = rings::ring_info_with_sssr(n, topo.bonds(), m, topo.adjacency());
      ASSERT_TRUE(rings.has_value());
      auto valences = valence::update_property_cache(topo, false);
      ASSERT_TRUE(valences.has_value());
      const std::vector<uint8_t> atoms(n, 1);
      const std::vector<uint8_t> bonds(m, 1);
      auto fragment = canon::rank_fragment_atoms(valence::TopologyRef(topo), atoms, bonds, std::nullopt,
                                                 std::nullopt, options, *valences, &*rings);
      std::vector<uint64_t> whole;
      auto made = canon::rank_rows_into(valence::TopologyRef(topo), {}, options, *valences, &*rings, whole);
      ASSERT_TRUE(fragment.has_value());
      ASSERT_TRUE(made.has_value());
      ASSERT_EQ(whole.size(), n);
      for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(whole[i], static_cast<uint64_t>((*fragment)[i])) << "atom " << i;
    }
  }
}

// A ring system numbered at random, given two methyl groups on the ends of
// one of its CH=CH bonds, and then a large saturated ring fused on that bond
// instead: the saturated atoms take no part in the matching but push the
// system past the size where the run finds its next atom by scanning rather
// than by sorting, so both ways of ordering the visits must give the same
// form on the shared atoms.
TEST(Kekulize, LargeSystemsVisitInTheSameOrderAsSmallOnes) {
  const char* texts[] = {"c1ccc2ccccc2c1",          "c1ccc2[nH]ccc2c1",       "c1cc2ccc3cccc4ccc(c1)c2c34",
                         "c1ccc2c(c1)c1ccccc1n2C", "c1ccc2nc3ccccc3cc2c1", "c1ccc2-c3ccccc3-c2c1",
                         "c1ccc2cc3ccccc3cc2c1",   "c1ccc2c(c1)sc1ccccc12"};
  std::mt19937 rng(5);
  for (const char* text : texts) {
    const auto base = molecule(text);
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE(::testing::Message() << text << " trial " << trial);
      std::vector<size_t> bond_of;
      const auto topo = renumbered(base, rng, bond_of);
      const size_t n = topo.atom_count();
      const auto plain_ch = [&](size_t atom) {
        return topo.atoms()[atom].element == 6 && topo.adjacency().neighbors(atom).size() == 2;
      };
      std::vector<size_t> sites;
      for (size_t k = 0; k < topo.bond_count(); ++k) {
        const auto& b = topo.bonds()[k];
        if (b.is_aromatic && plain_ch(b.begin.value) && plain_ch(b.end.value)) sites.push_back(k);
      }
      ASSERT_FALSE(sites.empty());
      const auto& site = topo.bonds()[sites[rng() % sites.size()]];
      const auto with_chains = [&](size_t ring_atoms) {
        std::vector<model::Atom> atoms(topo.atoms().begin(), topo.atoms().end());
        std::vector<model::Bond> bonds(topo.bonds().begin(), topo.bonds().end());
        const auto add_bond = [&](size_t a, size_t b) {
          bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), BondOrder::Single));
        };
        for (size_t k = 0; k < std::max<size_t>(ring_atoms, 2); ++k) {
          atoms.push_back(model::Atom::new_(AtomId(atoms.size()), 6));
        }
        if (ring_atoms == 0) {
          add_bond(site.begin.value, n);
          add_bond(site.end.value, n + 1);
        } else {
          add_bond(site.begin.value, n);
          for (size_t k = 1; k < ring_atoms; ++k) add_bond(n + k - 1, n + k);
          add_bond(n + ring_atoms - 1, site.end.value);
        }
        auto out = TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
        EXPECT_TRUE(out.has_value());
        return std::move(*out);
      };
      const auto methyls = with_chains(0);
      const auto fused = with_chains(30);
      const auto run = [&](const TopologyBlock& t) {
        return kekulize_selected(t, std::vector<uint8_t>(t.atom_count(), 1),
                                 std::vector<uint8_t>(t.bond_count(), 1), by_index(), std::nullopt, nullptr,
                                 nullptr);
      };
      const auto small = run(methyls);
      const auto large = run(fused);
      ASSERT_TRUE(small.has_value());
      ASSERT_TRUE(large.has_value());
      for (size_t k = 0; k < topo.bond_count(); ++k) {
        EXPECT_EQ(small->topology.bonds()[k].order, large->topology.bonds()[k].order) << "bond " << k;
      }
    }
  }
}

TEST(Kekulize, WorkerChecksItsState) {
  auto parsed = testing::parse_molecule("c1ccccc1");
  auto adjacency = model::Adjacency::build(parsed.atoms.size(), parsed.bonds);
  ASSERT_TRUE(adjacency.has_value());
  KekulizeRows rows{parsed.atoms, parsed.bonds, *adjacency};
  const std::vector<rings::RingIndex> system{0, 1, 2, 3, 4, 5};
  const std::vector<uint32_t> ranks{0, 1, 2, 3, 4, 5};
  auto run =
      kekulize_worker(rows, system, std::vector<uint8_t>(5, 1), std::vector<uint8_t>(6, 0), {}, ranks, 10);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "double-bond candidates length 5 does not match expected length 6");
  run = kekulize_worker(rows, std::vector<rings::RingIndex>{0, 1, 1}, std::vector<uint8_t>(6, 1),
                        std::vector<uint8_t>(6, 0), {}, ranks, 10);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "candidate atom 1 occurs more than once");
  run = kekulize_worker(rows, system, std::vector<uint8_t>(6, 1), std::vector<uint8_t>(6, 0), {2, 2}, ranks,
                        10);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message(), "matching state contains duplicate done atom 2");
  run = kekulize_worker(rows, system, std::vector<uint8_t>(6, 1), std::vector<uint8_t>(6, 0), {}, ranks, 10);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->success);
}

TEST(Kekulize, InPlaceAndSanitizeStep) {
  auto topo = molecule("c1ccc2ccccc2c1");
  auto valences = valence::update_property_cache_lenient(topo);
  ASSERT_TRUE(valences.has_value());
  rings::RingInfo rings;
  ASSERT_TRUE(kekulize_in_place(topo, *valences, rings, KekulizeParams{}).has_value());
  EXPECT_EQ(double_bonds(topo).size(), 5u);

  auto sanitized = molecule("c1ccc2ccccc2c1");
  valence::ValenceCache cache{std::vector<int32_t>(10, -1), std::vector<int32_t>(10, -1)};
  std::optional<rings::RingInfo> slot;
  ASSERT_TRUE(kekulize_sanitize_step(sanitized, cache, slot, std::nullopt).has_value());
  EXPECT_EQ(double_bonds(sanitized).size(), 5u);
  ASSERT_TRUE(slot.has_value());
  EXPECT_TRUE(slot->initialized);

  auto broken = molecule("c1cccc1");
  valence::ValenceCache broken_cache{std::vector<int32_t>(5, -1), std::vector<int32_t>(5, -1)};
  std::optional<rings::RingInfo> none;
  auto r = kekulize_sanitize_step(broken, broken_cache, none, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "NotKekulizable");
}

// Every entry closes its rows without checking them again: the block it
// hands back is the one a full build from its rows gives. Directions
// cleared, hydrogens moved, stereo references, a failed run (the rows as it
// left them) and the molecules of a collection.
TEST(Kekulize, KekulizedRowsAreTheBlockAFullBuildGives) {
  const auto expect_full_build = [](const TopologyBlock& block) {
    TopologyBlock copy = block;
    TopologyBlock::Parts parts = std::move(copy).into_parts();
    auto built = TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                           std::move(parts.substance_groups), std::move(parts.stereo_groups));
    ASSERT_TRUE(built.has_value()) << built.error().message();
    EXPECT_EQ(*built, block);
    EXPECT_TRUE(std::ranges::equal(built->adjacency().offsets(), block.adjacency().offsets()));
    EXPECT_TRUE(std::ranges::equal(built->adjacency().entries(), block.adjacency().entries()));
  };
  std::vector<std::string> texts = {"F/C=C/c1ccccc1",        "c1cc[nH]c1/C=C/F", "C[C@@H](N)c1cc[n+]([O-])cc1",
                                    "c1ccc2[nH]ccc2c1",      "c1cccc1C",         "F/C=C1/c2ccccc2-c2ccccc21",
                                    "[nH]1cccc1-c1cc[nH]c1", "C/C=C/C"};
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/hiv.smi");
  std::string line;
  while (texts.size() < 1500 && std::getline(in, line)) texts.push_back(line.substr(0, line.find_first_of(" \t")));
  std::vector<uint8_t> row;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto m = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
    if (!m) continue;
    const TopologyBlock& topo = m->topology();
    const valence::ValenceCache* valences = m->derived_cache().valid_valence_cache();
    if (auto copy = kekulize_aromatic_copy(topo, KekulizeParams{}, m->derived_cache().valid_ring_info_a(),
                                           valences, valences != nullptr, nullptr, nullptr, row)) {
      expect_full_build(copy->topology);
    }
    if (auto copy = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, nullptr, nullptr)) {
      expect_full_build(copy->topology);
    }
    TopologyBlock in_place = topo;
    auto cache = valence::update_property_cache_lenient(in_place);
    if (cache) {
      rings::RingInfo rings;
      (void)kekulize_in_place(in_place, *cache, rings, KekulizeParams{});
      expect_full_build(in_place);
    }
    TopologyBlock stepped = topo;
    const size_t n = stepped.atom_count();
    valence::ValenceCache blank{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
    std::optional<rings::RingInfo> slot;
    (void)kekulize_sanitize_step(stepped, blank, slot, std::nullopt);
    expect_full_build(stepped);
  }
}

// The fields the step hands back are those of the rows as they came in,
// whether the step kekulizes, finds nothing aromatic or fails, and asking for
// them leaves the step as it is.
TEST(Kekulize, SanitizeStepKeepsTheFieldsItRewritesAsHandedIn) {
  // The last bond of each carries a direction mark.
  const auto marked = [](model::TopologyBlock t) {
    model::TopologyFieldRows rows(std::move(t));
    rows.bonds().back().direction = model::BondDirection::EndUpRight;
    auto closed = std::move(rows).close();
    EXPECT_TRUE(closed.has_value());
    return std::move(*closed);
  };
  for (const char* smiles : {"c1cc[nH]c1C=CF", "CC=CC1CC1", "c1ccc2ccccc2c1[2H]", "c1cccc1C",
                              "C[C@@H](N)c1cc[n+]([O-])cc1", "[CH2]c1cc[c-]c1"}) {
    const auto before = marked(molecule(smiles));
    const size_t n = before.atom_count();
    auto kept_run = before;
    auto plain_run = before;
    valence::ValenceCache kept_cache{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
    valence::ValenceCache plain_cache = kept_cache;
    std::optional<rings::RingInfo> kept_slot;
    std::optional<rings::RingInfo> plain_slot;
    RewrittenFields kept;
    kept.any_aromatic_bond = true;
    const auto with = kekulize_sanitize_step(kept_run, kept_cache, kept_slot, std::nullopt, false, false, &kept);
    const auto without = kekulize_sanitize_step(plain_run, plain_cache, plain_slot, std::nullopt);
    ASSERT_EQ(with.has_value(), without.has_value()) << smiles;
    // A failed first attempt puts the marks back from either copy of them.
    EXPECT_EQ(kept_run, plain_run) << smiles;
    if (with) {
      EXPECT_EQ(kept_cache, plain_cache) << smiles;
    }
    ASSERT_EQ(kept.atoms.size(), n) << smiles;
    ASSERT_EQ(kept.bonds.size(), before.bond_count()) << smiles;
    bool flagged = false;
    for (size_t i = 0; i < n; ++i) {
      const model::AtomProperties& p = before.atoms()[i].properties;
      EXPECT_EQ(kept.atoms[i].explicit_hydrogens, p.explicit_hydrogens) << smiles << " atom " << i;
      EXPECT_EQ(kept.atoms[i].is_aromatic, p.is_aromatic) << smiles << " atom " << i;
      EXPECT_EQ(kept.atoms[i].no_implicit, p.no_implicit) << smiles << " atom " << i;
    }
    for (size_t b = 0; b < before.bond_count(); ++b) {
      const model::Bond& bond = before.bonds()[b];
      EXPECT_EQ(kept.bonds[b].order, bond.order) << smiles << " bond " << b;
      EXPECT_EQ(kept.bonds[b].is_aromatic, bond.is_aromatic) << smiles << " bond " << b;
      EXPECT_EQ(kept.bonds[b].direction, bond.direction) << smiles << " bond " << b;
      flagged |= bond.is_aromatic;
    }
    EXPECT_EQ(kept.any_aromatic_bond, flagged) << smiles;
  }
}

// A caller that knows every value of a current table to lie in 0..15 spares
// the step its sweep of the table: the step must then do what it does after
// sweeping it, aromatic atoms to assign or not.
TEST(Kekulize, SmallTrustedValuesGiveWhatTheSweepGives) {
  for (const char* smiles : {"c1ccccc1O", "c1ccc2[nH]ccc2c1", "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
                             "c1ccncc1.[nH]1cccc1", "O=c1cc[nH]cc1", "CCO"}) {
    SCOPED_TRACE(smiles);
    const auto before = molecule(smiles);
    const valence::ValenceCache table = *valence::update_property_cache(before, true);
    for (const auto* row : {&table.explicit_valence, &table.implicit_hydrogens}) {
      ASSERT_TRUE(std::all_of(row->begin(), row->end(), [](int32_t v) { return v >= 0 && v <= 15; }));
    }
    auto trusted = before;
    auto swept = before;
    valence::ValenceCache trusted_cache = table;
    valence::ValenceCache swept_cache = table;
    std::optional<rings::RingInfo> trusted_slot;
    std::optional<rings::RingInfo> swept_slot;
    const auto a =
        kekulize_sanitize_step(trusted, trusted_cache, trusted_slot, std::nullopt, true, false, nullptr, true);
    const auto b = kekulize_sanitize_step(swept, swept_cache, swept_slot, std::nullopt, true);
    ASSERT_EQ(a.has_value(), b.has_value());
    EXPECT_EQ(trusted, swept);
    EXPECT_EQ(trusted_cache, swept_cache);
    EXPECT_EQ(trusted_slot.has_value(), swept_slot.has_value());
  }
}

// A table filled for the topology and read as it stands must give the step
// what recomputing it gives; a table with a cell the per-atom reading
// rejects or recomputes must not be taken as it stands.
TEST(Kekulize, CompleteCachedValencesAgreeWithRecomputingThem) {
  for (const char* smiles : {"C1CC=CC1C(=O)[O-]", "CC(=O)NC1CCN(C)CC1", "[NH4+].[Cl-]", "O=S(=O)(O)CCN",
                             "C[Si](C)(C)O[Na]", "[Fe+2].[O-]C=O", "FC(F)(F)P(=O)(O)O", "C=CC#N"}) {
    SCOPED_TRACE(smiles);
    const auto before = molecule(smiles);
    for (bool strict : {true, false}) {
      auto table = strict ? valence::update_property_cache(before, true) : valence::update_property_cache_lenient(before);
      if (!table) continue;
      ASSERT_TRUE(cached_valences_complete(*table, before.atom_count()));
      auto reused = before;
      auto recomputed = before;
      valence::ValenceCache reused_cache = *table;
      valence::ValenceCache recomputed_cache = *table;
      std::optional<rings::RingInfo> reused_slot;
      std::optional<rings::RingInfo> recomputed_slot;
      const auto a = kekulize_sanitize_step(reused, reused_cache, reused_slot, std::nullopt, true);
      const auto b = kekulize_sanitize_step(recomputed, recomputed_cache, recomputed_slot, std::nullopt, false);
      ASSERT_EQ(a.has_value(), b.has_value());
      EXPECT_EQ(reused, recomputed);
      EXPECT_EQ(reused_cache, recomputed_cache);
    }
  }

  // A cell left unfilled or too large is computed again; an explicit valence
  // whose low byte reads negative (other than the unfilled mark) is a bad
  // cell, reported as unfilled for its atom. The same holds whether the step
  // trusts the cache or not, and with or without aromatic atoms to assign
  // (the second molecule's atom 1 is aromatic).
  struct Cell {
    const char* name;
    bool implicit;
    int32_t value;
    const char* error;  // empty where the step succeeds
  };
  for (const char* smiles : {"CCO", "Cc1ccccc1"}) {
    const auto before = molecule(smiles);
    const valence::ValenceCache filled = *valence::update_property_cache(before, true);
    auto plain = before;
    valence::ValenceCache plain_cache = filled;
    std::optional<rings::RingInfo> plain_slot;
    ASSERT_TRUE(kekulize_sanitize_step(plain, plain_cache, plain_slot, std::nullopt, true).has_value());
    const char* const unfilled_explicit = "explicit valence is not available for atom 1";
    for (const Cell& c : {Cell{"explicit unset", false, -1, ""},
                          Cell{"explicit low byte negative", false, 254, unfilled_explicit},
                          Cell{"explicit low byte most negative", false, 128, unfilled_explicit},
                          Cell{"implicit unset", true, -1, ""}, Cell{"implicit too large", true, INT8_MAX, ""}}) {
      for (bool current : {true, false}) {
        SCOPED_TRACE(::testing::Message() << smiles << " " << c.name << " current " << current);
        valence::ValenceCache cache = filled;
        (c.implicit ? cache.implicit_hydrogens : cache.explicit_valence)[1] = c.value;
        EXPECT_FALSE(cached_valences_complete(cache, before.atom_count()));
        auto topo = before;
        std::optional<rings::RingInfo> slot;
        const auto r = kekulize_sanitize_step(topo, cache, slot, std::nullopt, current);
        if (*c.error != '\0') {
          ASSERT_FALSE(r.has_value());
          EXPECT_EQ(r.error().message(), c.error);
          continue;
        }
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(topo, plain);
        EXPECT_EQ(cache, plain_cache);
      }
    }
  }
}

TEST(Kekulize, SanitizeStepWithoutAromaticity) {
  // Nothing to assign: the cache is filled, the molecule and the ring slot
  // stay as they were.
  const auto before = molecule("C1CC=CC1C(=O)[O-]");
  auto topo = before;
  const size_t n = topo.atom_count();
  valence::ValenceCache cache{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
  std::optional<rings::RingInfo> slot;
  ASSERT_TRUE(kekulize_sanitize_step(topo, cache, slot, std::nullopt).has_value());
  EXPECT_EQ(topo, before);
  EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(cache.explicit_valence, (std::vector<int32_t>{2, 2, 3, 3, 3, 4, 2, 1}));
  EXPECT_EQ(cache.implicit_hydrogens, (std::vector<int32_t>{2, 2, 1, 1, 1, 0, 0, 0}));
  auto rings = rings::RingInfo::new_(rings::RingFindType::Sssr, n, topo.bond_count());
  slot = rings;
  ASSERT_TRUE(kekulize_sanitize_step(topo, cache, slot, std::nullopt).has_value());
  ASSERT_TRUE(slot.has_value());
  EXPECT_TRUE(slot->initialized);

  // The checks of the full step hold here too.
  valence::ValenceCache short_cache{std::vector<int32_t>(n - 1, -1), std::vector<int32_t>(n, -1)};
  auto r = kekulize_sanitize_step(topo, short_cache, slot, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "explicit valence length 7 does not match expected length 8");
  const std::vector<KekulizeQueryBond> queries(topo.bond_count() - 1);
  r = kekulize_sanitize_step(topo, cache, slot, std::span<const KekulizeQueryBond>(queries));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "InvalidQueryState");
}

TEST(Kekulize, SanitizeStepTrustsACurrentCacheOnlyWhereItMustAgree) {
  // A cache filled for the topology as it is gives what a recomputation
  // gives, with or without aromaticity, where a bracket hydrogen moves,
  // with a dummy atom, and with one slot left unfilled or out of range
  // (which the trusted reading must recompute): an explicit valence near the
  // front, the hydrogen count of the last atom (an odd one out in rows of odd
  // length), of the first atom (all ones, read in a word with the second's),
  // or a count of INT8_MAX on the third atom (outside the aromatic system
  // in the last molecule, where no later step would notice it).
  for (const char* text : {"c1ccc2ccccc2c1", "C1CC=CC1C(=O)[O-]", "c1cc[nH]c1", "O=n1ccccc1", "[nH]1cccc1C",
                           "*c1ccccc1", "c1ccc2[nH]ccc2c1", "CCCc1ccccc1"}) {
    for (int unfilled : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE(::testing::Message() << text << " unfilled " << unfilled);
      const auto fresh = molecule(text);
      auto cache = valence::update_property_cache_lenient(fresh);
      ASSERT_TRUE(cache.has_value());
      if (unfilled == 1) cache->explicit_valence[1] = -1;
      if (unfilled == 2) cache->implicit_hydrogens.back() = -1;
      if (unfilled == 3) cache->implicit_hydrogens[0] = -1;
      if (unfilled == 4) cache->implicit_hydrogens[2] = INT8_MAX;
      std::vector<TopologyBlock> topologies;
      std::vector<valence::ValenceCache> caches;
      for (bool current : {false, true}) {
        auto topo = fresh;
        valence::ValenceCache c = *cache;
        std::optional<rings::RingInfo> slot;
        ASSERT_TRUE(kekulize_sanitize_step(topo, c, slot, std::nullopt, current).has_value());
        topologies.push_back(std::move(topo));
        caches.push_back(std::move(c));
      }
      EXPECT_EQ(topologies[0], topologies[1]);
      EXPECT_EQ(caches[0], caches[1]);
    }
  }
}

TEST(Kekulize, CopyFromACurrentCacheAgreesWithARecomputation) {
  // The writer's kekulized copy trusts the molecule's cache and closes rows
  // that only changed flags and orders without checking them again: plain
  // rings, a bracket hydrogen that moves, a bond direction, a dummy atom.
  for (const char* text : {"c1ccc2ccccc2c1", "c1cc[nH]c1", "c1ccc2[nH]ccc2c1", "F/C=C/c1ccccc1", "*c1ccccc1",
                           "O=n1ccccc1", "CC(=O)O"}) {
    SCOPED_TRACE(text);
    const auto fresh = molecule(text);
    auto cache = valence::update_property_cache_lenient(fresh);
    ASSERT_TRUE(cache.has_value());
    const KekulizeParams params{100, true, true};
    auto recomputed = kekulize_with_ring_info(fresh, params, std::nullopt, nullptr, &*cache, false);
    auto trusted = kekulize_with_ring_info(fresh, params, std::nullopt, nullptr, &*cache, true);
    ASSERT_TRUE(recomputed.has_value());
    ASSERT_TRUE(trusted.has_value());
    EXPECT_EQ(recomputed->topology, trusted->topology);
    EXPECT_EQ(recomputed->valences, trusted->valences);
    EXPECT_EQ(recomputed->hydrogen_adjusted_atoms, trusted->hydrogen_adjusted_atoms);
    // Kekulization in place always checks the rows as it closes them.
    auto checked = fresh;
    valence::ValenceCache valences = *cache;
    rings::RingInfo ring_info;
    ASSERT_TRUE(kekulize_in_place(checked, valences, ring_info, params).has_value());
    EXPECT_EQ(checked, trusted->topology);
  }
}

TEST(Kekulize, SanitizeStepAgreesWithKekulizationInPlace) {
  // The step reads the rows once up front (aromatic atoms, dummies, bond
  // directions) and hands what it found to the kekulization; in atom order
  // its first attempt gives what kekulization in place finds for itself:
  // dummies first, last, in a ring or absent, with the first bond wedged
  // or not, from a blank cache or a current one.
  for (const char* text : {"*c1ccccc1", "c1ccccc1*", "*1cccc1", "c1cc*c1", "c1cc2ccccc2cc1",
                           "F/C=C/c1ccccc1", "c1ccccc1/C=C/*", "c1cc[nH]c1.[Na+].*"}) {
    for (bool wedge : {false, true}) {
      for (bool current : {false, true}) {
        SCOPED_TRACE(::testing::Message() << text << " wedge " << wedge << " current " << current);
        auto fresh = molecule(text);
        if (wedge) {
          model::TopologyFieldRows rows(std::move(fresh));
          rows.bonds()[0].direction = model::BondDirection::BeginWedge;
          auto closed = std::move(rows).close();
          ASSERT_TRUE(closed.has_value());
          fresh = std::move(*closed);
        }
        const size_t n = fresh.atom_count();
        valence::ValenceCache blank{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
        if (current) {
          auto filled = valence::update_property_cache_lenient(fresh);
          ASSERT_TRUE(filled.has_value());
          blank = *filled;
        }
        auto step = fresh;
        valence::ValenceCache step_cache = blank;
        std::optional<rings::RingInfo> slot;
        ASSERT_TRUE(kekulize_sanitize_step(step, step_cache, slot, std::nullopt, current).has_value());
        auto in_place = fresh;
        valence::ValenceCache cache = blank;
        rings::RingInfo rings;
        ASSERT_TRUE(kekulize_in_place(in_place, cache, rings, by_index()).has_value());
        EXPECT_EQ(step, in_place);
        EXPECT_EQ(step_cache, cache);
      }
    }
  }
}

TEST(Kekulize, ResultsDoNotDependOnEarlierMolecules) {
  // Working state carried from one molecule to the next, including one whose
  // search failed half-way, must not change what the next one gets.
  const char* texts[] = {
      "c1ccc2ccccc2c1", "c1cccc1",  "*1cccc1",   "c1ccccc1-c1ccccc1", "c1cc2ccc3cccc4ccc(c1)c2c34",
      "C1CC1",          "c1ccncc1", "c1cc[nH]c1"};
  const auto run_all = [&](bool reversed) {
    std::vector<std::string> out(std::size(texts));
    for (size_t k = 0; k < std::size(texts); ++k) {
      const size_t at = reversed ? std::size(texts) - 1 - k : k;
      for (bool canonical : {false, true}) {
        auto r = kekulize::kekulize(molecule(texts[at]), KekulizeParams{100, true, canonical}, std::nullopt);
        if (!r) {
          out[at] += r.error().message() + ";";
          continue;
        }
        for (const auto& b : r->topology.bonds()) out[at] += std::to_string(order_value(b.order));
        out[at] += ";";
      }
    }
    return out;
  };
  EXPECT_EQ(run_all(false), run_all(true));
}

TEST(KekulizeErrors, MessagesAndDebugTexts) {
  KekulizeError none = KekulizeError::NotKekulizable{{}};
  EXPECT_EQ(none.message(), "could not kekulize molecule; remaining atoms: []");
  KekulizeError two = KekulizeError::NotKekulizable{{AtomId(3), AtomId(5)}};
  EXPECT_EQ(two.debug_text(), "NotKekulizable { problem_atoms: [AtomId(3), AtomId(5)] }");
  KekulizeError state = KekulizeError::MatchingStateLength{"done", 6, 4};
  EXPECT_EQ(state.message(), "done length 4 does not match expected length 6");
  KekulizeError post = KekulizeError::PostconditionValenceMismatch{AtomId(2), -1, 4};
  EXPECT_EQ(post.message(), "kekulization changed total valence for atom 2 from -1 to 4");
  KekulizeError overflow = KekulizeError::IntegerOverflow{AtomId(1), "total degree"};
  EXPECT_EQ(overflow.message(), "integer overflow while computing total degree for atom 1");
  EXPECT_EQ(overflow.debug_text(), "IntegerOverflow { atom: AtomId(1), field: \"total degree\" }");
  KekulizeError questions = KekulizeError::QuestionSubsetOverflow{40, 16};
  EXPECT_EQ(questions.message(),
            "cannot enumerate 40 dummy-atom questions with the source 16-bit subset counter");
  KekulizeError rank = KekulizeError::CanonicalRank{canon::CanonicalRankError::PreparedValenceInvalid{4}};
  EXPECT_EQ(rank.message(), "prepared valence is invalid for atom 4");
  EXPECT_EQ(rank.cause(), nullptr);
  KekulizeValenceError wrapped = KekulizeValenceError::Kekulize{two};
  EXPECT_EQ(wrapped.message(), two.message());
  EXPECT_EQ(wrapped.cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::kekulize

namespace brevantis::kekulize {
namespace {

// Random ring systems with every ring bond written aromatic: whatever the
// outcome, no crash, the input unchanged, and a success leaves at most one
// double bond per atom among the bonds that were aromatic.
TEST(Kekulize, RandomAromaticSystems) {
  std::mt19937 rng(77);
  size_t kekulized = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const size_t n = std::uniform_int_distribution<size_t>(3, 30)(rng);
    std::vector<model::Atom> atoms;
    std::vector<model::Bond> bonds;
    std::vector<int> degree(n, 0);
    std::set<std::pair<size_t, size_t>> edges;
    for (size_t i = 0; i < n; ++i) atoms.push_back(model::Atom::new_(AtomId(i), rng() % 5 == 0 ? 7 : 6));
    const auto add = [&](size_t a, size_t b) {
      if (a == b || degree[a] >= 3 || degree[b] >= 3 ||
          !edges.insert({std::min(a, b), std::max(a, b)}).second) {
        return;
      }
      ++degree[a];
      ++degree[b];
      bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), BondOrder::Single));
    };
    for (size_t i = 1; i < n; ++i) add(std::uniform_int_distribution<size_t>(0, i - 1)(rng), i);
    for (size_t k = 0; k < 1 + rng() % 6; ++k) add(rng() % n, rng() % n);
    auto plain = TopologyBlock::from_parts(atoms, bonds, {}, {});
    ASSERT_TRUE(plain.has_value());
    auto rings = rings::ring_info_with_sssr(n, plain->bonds(), plain->bond_count(), plain->adjacency());
    ASSERT_TRUE(rings.has_value());
    for (size_t k = 0; k < bonds.size(); ++k) {
      if (rings->num_bond_rings(k) == 0) continue;
      bonds[k].order = BondOrder::Aromatic;
      bonds[k].is_aromatic = true;
      atoms[bonds[k].begin.value].properties.is_aromatic = true;
      atoms[bonds[k].end.value].properties.is_aromatic = true;
    }
    for (auto& a : atoms) {
      if (a.element == 7 && a.properties.is_aromatic && rng() % 2) {
        a.properties.explicit_hydrogens = 1;
        a.properties.no_implicit = true;
      }
    }
    auto topo = TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    ASSERT_TRUE(topo.has_value());
    const auto before = *topo;
    for (bool canonical : {false, true}) {
      auto k = kekulize::kekulize(*topo, KekulizeParams{100, true, canonical}, std::nullopt);
      ASSERT_EQ(*topo, before);
      if (!k) {
        EXPECT_TRUE(k.error().kind() == "NotKekulizable" ||
                    k.error().kind() == "PostconditionValenceMismatch")
            << k.error().message();
        continue;
      }
      ++kekulized;
      std::vector<int> doubles(n, 0);
      for (size_t b = 0; b < k->topology.bond_count(); ++b) {
        const auto& bond = k->topology.bonds()[b];
        EXPECT_FALSE(bond.is_aromatic);
        if (before.bonds()[b].is_aromatic && bond.order == BondOrder::Double) {
          ++doubles[bond.begin.value];
          ++doubles[bond.end.value];
        }
      }
      for (size_t i = 0; i < n; ++i) EXPECT_LE(doubles[i], 1) << trial;
    }
  }
  EXPECT_GT(kekulized, 0u);
}

}  // namespace
}  // namespace brevantis::kekulize

namespace brevantis::kekulize {
namespace {

TEST(Kekulize, SuppliedRingInformation) {
  const auto topo = molecule("c1ccccc1");
  // Usable rings are read, not replaced.
  auto sssr = rings::ring_info_with_sssr(6, topo.bonds(), 6, topo.adjacency());
  ASSERT_TRUE(sssr.has_value());
  auto k = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, &*sssr, nullptr);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->ring_info.kind(), RingInfoSource::Kind::Borrowed);
  EXPECT_EQ(k->ring_info.get(), &*sssr);
  // Without rings the search computes its own and hands them back.
  k = kekulize::kekulize(topo, KekulizeParams{}, std::nullopt);
  ASSERT_TRUE(k.has_value());
  ASSERT_EQ(k->ring_info.kind(), RingInfoSource::Kind::Owned);
  EXPECT_EQ(k->ring_info.get()->num_rings(), 1u);
  // Rings of find type Other serve the search, but canonical ranking computes
  // smallest rings and reports that the molecule's rings must be reset.
  auto other = rings::RingInfo::from_ring_lists(6, 6, sssr->atom_rings.to_table(), sssr->bond_rings.to_table());
  ASSERT_TRUE(other.has_value());
  ASSERT_EQ(other->find_type, rings::RingFindType::Other);
  k = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, &*other, nullptr);
  ASSERT_TRUE(k.has_value());
  ASSERT_EQ(k->ring_info.kind(), RingInfoSource::Kind::Owned);
  EXPECT_FALSE(k->ring_info.get()->initialized);
  // Rings with more rows than the molecule has atoms are refused.
  rings::RingInfo wide = rings::RingInfo::new_(rings::RingFindType::Sssr, 7, 6);
  k = kekulize_with_ring_info(topo, KekulizeParams{}, std::nullopt, &wide, nullptr);
  ASSERT_FALSE(k.has_value());
  EXPECT_EQ(k.error().message(),
            "prepared ring dimensions atoms=7, bonds=6 do not match topology atoms=6, bonds=6");
}

}  // namespace
}  // namespace brevantis::kekulize
