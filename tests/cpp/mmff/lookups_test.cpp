/*
 * Checks how MMFF parameters are found for typed molecules, against numbers written into the
 * tests. Some tests go through the molecule's properties, which derive the atom types and the
 * bond, angle or torsion class before the table is read; others call the table functions with
 * types directly. Two small tables parsed from text isolate search orders that would be hard to
 * reach with real molecules. The last tests cover the empirical rules, which compute a value
 * without a matching row. Throughout, a lookup that finds nothing is kept apart from one that
 * fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mmff_fixtures.hpp"

namespace brevantis::mmff {
namespace {

TEST(MmffLookups, BondAndAngleRowsFromTheTables) {
  const MmffMolProperties propane = testing::typed("CCC");
  auto bond = propane.bond_stretch_params(0, 1);
  ASSERT_TRUE(bond.has_value());
  ASSERT_TRUE(bond->has_value());
  EXPECT_EQ((*bond)->first, 0);
  EXPECT_EQ((*bond)->second, (MmffBondParams{4.258, 1.508}));
  // Atoms 0 and 2 are two bonds apart. The call succeeds with an empty optional, whereas an index
  // beyond the molecule is an error, so callers must test both levels before reading the row.
  auto not_bonded = propane.bond_stretch_params(0, 2);
  ASSERT_TRUE(not_bonded.has_value());
  EXPECT_FALSE(not_bonded->has_value());
  EXPECT_EQ(propane.bond_stretch_params(0, 99).error().kind(), "AtomIndexOutOfRange");

  auto angle = propane.angle_bend_params(0, 1, 2);
  ASSERT_TRUE(angle.has_value());
  ASSERT_TRUE(angle->has_value());
  EXPECT_EQ((*angle)->first, 0);
  EXPECT_EQ((*angle)->second, (MmffAngleParams{0.851, 109.608}));
  // The middle index is the centre of the angle. Atom 2 is not bonded to atom 0, so 0-2-1 is no
  // angle, although the same three atoms taken as 0-1-2 are one.
  EXPECT_FALSE(propane.angle_bend_params(0, 2, 1)->has_value());

  // Invalid properties answer nothing.
  const MmffMolProperties invalid = testing::typed("[H].CC");
  // Atoms 1 and 2 are bonded carbons, so the empty answer is due to the invalid properties and not
  // to a missing bond.
  EXPECT_FALSE(invalid.bond_stretch_params(1, 2)->has_value());
  EXPECT_FALSE(invalid.angle_bend_params(1, 2, 3)->has_value());
}

TEST(MmffLookups, SmallRingClasses) {
  const MmffMolProperties cyclopropane = testing::typed("C1CC1");
  EXPECT_EQ(cyclopropane.angle_ring_size(0, 1, 2), 3);
  const MmffMolProperties cyclobutane = testing::typed("C1CCC1");
  EXPECT_EQ(cyclobutane.angle_ring_size(0, 1, 2), 4);
  EXPECT_EQ(cyclobutane.torsion_ring_size(0, 1, 2, 3), 4);
  // The pair holds the torsion type and the alternative type to try, with 0 for no alternative.
  EXPECT_EQ(*cyclobutane.torsion_type(0, 1, 2, 3), (std::pair<uint8_t, uint8_t>{4, 0}));
  EXPECT_EQ((*cyclobutane.angle_bend_params(0, 1, 2))->first, 4);
  const MmffMolProperties cyclopentane = testing::typed("C1CCCC1");
  EXPECT_EQ(cyclopentane.torsion_ring_size(0, 1, 2, 3), 5);
  EXPECT_EQ(*cyclopentane.torsion_type(0, 1, 2, 3), (std::pair<uint8_t, uint8_t>{5, 0}));
  const MmffMolProperties butane = testing::typed("CCCC");
  EXPECT_EQ(*butane.torsion_type(0, 1, 2, 3), (std::pair<uint8_t, uint8_t>{0, 0}));
  EXPECT_FALSE(butane.torsion_ring_size(0, 1, 2, 3).has_value());
  // Biphenyl's ring-joining single bond is of bond type 1.
  const MmffMolProperties biphenyl = testing::typed("c1ccccc1-c1ccccc1");
  EXPECT_EQ(*biphenyl.torsion_type(4, 5, 6, 7), (std::pair<uint8_t, uint8_t>{1, 0}));
}

TEST(MmffLookups, StretchBendClasses) {
  struct Case {
    uint8_t angle_type, first, second, expected;
  };
  // For angle types 1 and 5 the class depends on which of the two bonds has type 1: (1, 1, 0)
  // gives 1 but (1, 0, 1) gives 2. Types 3 and 4 map crosswise to 5 and 4, and 9, which is no
  // angle type, falls back to 0.
  const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {1, 0, 1, 2}, {2, 1, 1, 3}, {3, 0, 0, 5}, {4, 0, 0, 4},
                        {5, 1, 0, 6}, {5, 0, 1, 7}, {6, 1, 1, 8}, {7, 0, 1, 10}, {8, 1, 1, 11}, {9, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(params::stretch_bend_type(c.angle_type, c.first, c.second), c.expected)
        << int(c.angle_type) << " " << int(c.first) << " " << int(c.second);
  }
  const MmffStretchBendTable& stbn = *params::mmff_stretch_bend_table();
  // The last three arguments are the atom types with the centre in the middle. Rows are stored for
  // one order of the outer types, so 1-1-1 needs no swap while 2-1-1 is looked up reversed and
  // flagged.
  const auto [swapped, row] = params::stretch_bend_params(stbn, 0, 0, 0, 1, 1, 1);
  EXPECT_FALSE(swapped);
  EXPECT_EQ(row, (MmffStretchBendParams{0.206, 0.206}));
  EXPECT_TRUE(params::stretch_bend_params(stbn, 0, 0, 0, 2, 1, 1).first);
  // The default table is keyed by periodic rows, and (1, 1, 0) is found as (0, 1, 1). The
  // constants come back in stored order, so a caller that ignores the flag would give each bond
  // the other one's constant.
  const auto [dswap, drow] =
      params::default_stretch_bend_params(*params::mmff_default_stretch_bend_table(), 1, 1, 0);
  EXPECT_TRUE(dswap);
  EXPECT_EQ(drow, (MmffStretchBendParams{0.10, 0.30}));
}

TEST(MmffLookups, DefinitionsAreCheckedOnlyWhenTheCentreHasRows) {
  const MmffDefinitionTable& defs = *params::mmff_definition_table();
  const MmffAngleTable& angles = *params::mmff_angle_table();
  // Central type 83 has no rows: nothing, whatever the outer types.
  EXPECT_FALSE(params::find_angle_params(angles, defs, 0, 84, 83, 85)->has_value());
  // Type 1 has rows as a centre, so the outer types must now be resolved. Both 84 and 85 lack a
  // definition, and the first one is reported.
  auto missing = params::find_angle_params(angles, defs, 0, 84, 1, 85);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "missing MMFF definition for atom type 84");

  const MmffOopTable& oop = *params::mmff_oop_table(MmffVariant::Mmff94);
  // The second type is the centre here. Type 1 has no out-of-plane rows, so the search ends before
  // the other types are looked at; centre 2 in the next call has rows, and type 84 then fails.
  EXPECT_FALSE(params::oop_params(oop, defs, 83, 1, 83, 83)->has_value());
  EXPECT_EQ(params::oop_params(oop, defs, 1, 2, 84, 1).error().message(), "missing MMFF definition for atom type 84");
  EXPECT_EQ(params::oop_params(oop, defs, 1, 2, 1, 2), 0.030);
}

TEST(MmffLookups, TorsionStepDown) {
  const MmffDefinitionTable& defs = *params::mmff_definition_table();
  // The rows checked here are the same in both variants, so one set of expected values serves for
  // both.
  for (MmffVariant v : {MmffVariant::Mmff94, MmffVariant::Mmff94s}) {
    const MmffTorsionTable& tor = *params::mmff_torsion_table(v);
    auto butane = params::torsion_params(tor, defs, 0, 0, 1, 1, 1, 1);
    ASSERT_TRUE(butane.has_value());
    EXPECT_EQ(butane->second, (MmffTorsionParams{0.103, 0.681, 0.332}));
    // Ring carbons (type 20) step down to the wildcard row (0; 0, 1, 1, 0).
    auto wild = params::torsion_params(tor, defs, 0, 0, 20, 1, 1, 20);
    ASSERT_TRUE(wild.has_value());
    EXPECT_EQ(wild->second, (MmffTorsionParams{0.0, 0.0, 0.300}));
    EXPECT_EQ(params::torsion_params(tor, defs, 0, 0, 84, 1, 1, 1).error().message(),
              "missing MMFF definition for atom type 84");
    // Stages run from 0 to 3. The upper bound in the message is exclusive, which is why 4 itself
    // is rejected.
    EXPECT_EQ(params::torsion_stage(tor, defs, 4, 0, 1, 1, 1, 1).error().message(),
              "MMFF torsion equivalence level 4 is outside 0..4");
  }
}

TEST(MmffLookups, TypeFiveTorsionFoundOnlyAtTheLastStageYieldsToTheAlternative) {
  // Definitions: types 10 and 11 step down to 1, then to the wildcard 0.
  auto defs = params::parse_definition_table("A\t1\t1\t1\t1\t0\nB\t10\t10\t1\t1\t0\nC\t11\t11\t1\t1\t0\n");
  ASSERT_TRUE(defs.has_value());
  // A type-5 row only for wildcard ends; a type-1 row for the exact types.
  auto both = params::parse_torsion_table("5\t0\t1\t1\t0\t1\t1\t1\n1\t10\t1\t1\t11\t2\t2\t2\n");
  ASSERT_TRUE(both.has_value());
  // With type 5, neither the exact types 10-1-1-11 nor their equivalents 1-1-1-1 have a row, and
  // only the wildcard form 0-1-1-0 matches. Such a late match is held back while the alternative
  // type 1 is tried, and that finds its exact row at once.
  auto r = params::torsion_params(*both, *defs, 5, 1, 10, 1, 1, 11);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->first, 1);
  EXPECT_EQ(r->second, (MmffTorsionParams{2, 2, 2}));
  // Without the alternative's row the stage-3 row is used after all.
  auto only5 = params::parse_torsion_table("5\t0\t1\t1\t0\t1\t1\t1\n");
  r = params::torsion_params(*only5, *defs, 5, 1, 10, 1, 1, 11);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->second, (MmffTorsionParams{1, 1, 1}));
  // With alternative type 0 the stage-3 row ends the search at once.
  r = params::torsion_params(*both, *defs, 5, 0, 10, 1, 1, 11);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->first, 5);
  // Found in neither pass: nothing.
  auto none = params::parse_torsion_table("0\t0\t2\t2\t0\t1\t1\t1\n");
  r = params::torsion_params(*none, *defs, 5, 1, 10, 1, 1, 11);
  // Finding no row is still a successful call; only the optional parameters are empty.
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->second.has_value());
}

TEST(MmffLookups, EmpiricalAngleRule) {
  const MmffMolProperties propane = testing::typed("CCC");
  const MmffPropRow centre = *propane.atom_type_properties(1);
  // Without a default row the rest angle comes from the centre and the ring: 109.45 for this
  // four-coordinate carbon, 60 in the three-membered ring below. The two lengths are the C-C rest
  // length from the bond table.
  MmffAngleParams p = mol_properties::empirical_angle_params(propane, std::nullopt, centre, 0, 1, 2, 1.508, 1.508);
  EXPECT_EQ(p.theta0, 109.45);
  EXPECT_NEAR(p.ka, 1.004863, 1e-6);
  // A default row gives theta0 even in a small ring.
  const MmffMolProperties cyclopropane = testing::typed("C1CC1");
  p = mol_properties::empirical_angle_params(cyclopropane, std::nullopt, centre, 0, 1, 2, 1.508, 1.508);
  EXPECT_EQ(p.theta0, 60.0);
  EXPECT_NEAR(p.ka, 0.167188, 1e-6);
  // Everything but the row is the same as in the call before, so 108.9 instead of 60.0 shows that
  // the row's angle takes precedence over the ring rule.
  p = mol_properties::empirical_angle_params(cyclopropane, MmffAngleParams{0.0, 108.9}, centre, 0, 1, 2, 1.508,
                                             1.508);
  EXPECT_EQ(p.theta0, 108.9);
}

TEST(MmffLookups, EmpiricalBondRule) {
  const MmffMolProperties methanol = testing::typed("CO");
  auto co = params::empirical_bond_params(methanol, 0, 1);
  ASSERT_TRUE(co.has_value());
  EXPECT_NEAR(co->r0, 1.405, 1e-12);
  EXPECT_NEAR(co->kb, 5.129116, 1e-6);
  EXPECT_EQ(params::empirical_bond_params(methanol, 0, 9).error().kind(), "AtomIndexOutOfRange");

  // Boron has no covalent radius row; the message names its position.
  const MmffMolProperties borane = testing::typed("CB");
  EXPECT_EQ(params::empirical_bond_params(borane, 1, 0).error().message(),
            "missing MMFF default data: defaultMMFFCovRadPauEle atom 1");
  EXPECT_EQ(params::empirical_bond_params(borane, 0, 1).error().message(),
            "missing MMFF default data: defaultMMFFCovRadPauEle atom 2");

  EXPECT_EQ(params::herschbach_laurie_row(1), 0);
  EXPECT_EQ(params::herschbach_laurie_row(6), 2);
  EXPECT_EQ(params::herschbach_laurie_row(11), 3);
  // Transition metals get ten times their periodic row, so copper in row 4 gives 40 and silver in
  // row 5 gives 50. This keeps them apart from main-group elements of the same row.
  EXPECT_EQ(params::herschbach_laurie_row(29), 40);
  EXPECT_EQ(params::herschbach_laurie_row(47), 50);
  const MmffHerschbachLaurieTable& hl = *params::mmff_herschbach_laurie_table();
  EXPECT_FALSE(params::find_herschbach_laurie_params(hl, 2, 40).has_value());
  EXPECT_EQ(params::find_herschbach_laurie_params(hl, 3, 2)->a_ij, 2.52);
}

TEST(MmffLookups, EmpiricalTorsionRule) {
  struct Case {
    const char* name;
    const char* smiles;
    size_t j, k;
    MmffTorsionParams expected;
  };
  // For ethane, both carbons contribute 2.12 and the bond carries (4 - 1) * (4 - 1) = 9 torsions,
  // so v3 is 2.12 / 9, about 0.236. The indices j and k are the two atoms of the central bond. In
  // the linear case atom 1 belongs to the triple bond, and all three terms are zero.
  const Case cases[] = {
      {"two sp3 carbons", "CC", 0, 1, {0.0, 0.0, 2.12 / 9.0}},
      {"C=C with mltb 2", "C=C", 0, 1, {0.0, 12.0, 0.0}},
      {"aromatic carbons", "c1ccccc1", 0, 1, {0.0, 6.0, 0.0}},
      {"two sp3 oxygens", "COOC", 1, 2, {0.0, -2.0, 0.0}},
      {"linear centre", "CC#CC", 0, 1, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MmffMolProperties p = testing::typed(c.smiles);
    auto t = p.empirical_torsion_params(c.j, c.k);
    ASSERT_TRUE(t.has_value()) << t.error().message();
    EXPECT_NEAR(t->v1, c.expected.v1, 1e-12);
    EXPECT_NEAR(t->v2, c.expected.v2, 1e-12);
    EXPECT_NEAR(t->v3, c.expected.v3, 1e-12);
  }
}

}  // namespace
}  // namespace brevantis::mmff
