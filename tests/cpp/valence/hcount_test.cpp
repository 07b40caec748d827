#include <gtest/gtest.h>

#include "valence/hcount.hpp"
#include "valence/valence.hpp"
#include "valence_fixtures.hpp"

namespace brevantis::valence::hcount {
namespace {

using model::BondOrder;
using testing::mol;

constexpr BondOrder kSingle = BondOrder::Single, kDouble = BondOrder::Double, kAromatic = BondOrder::Aromatic;

// Pyrrole with the nitrogen as atom 4, in Kekule form or perceived aromatic.
model::TopologyBlock pyrrole(bool aromatic) {
  const BondOrder d = aromatic ? kAromatic : kDouble, s = aromatic ? kAromatic : kSingle;
  const bool a = aromatic;
  return mol({{6, 0, 0, false, a},
              {6, 0, 0, false, a},
              {6, 0, 0, false, a},
              {6, 0, 0, false, a},
              {7, 0, 0, false, a}},
             {{0, 1, d}, {1, 2, s}, {2, 3, d}, {3, 4, s}, {4, 0, s}});
}

TEST(AdjustHs, PyrroleNitrogenKeepsItsHydrogenThroughAromaticity) {
  const ValenceCache before = *valence::update_property_cache_lenient(pyrrole(false));
  EXPECT_EQ(before.explicit_valence[4], 2);
  EXPECT_EQ(before.implicit_hydrogens[4], 1);

  auto adjusted = adjust_hs(pyrrole(true), before, std::nullopt);
  ASSERT_TRUE(adjusted.has_value()) << adjusted.error().message();
  EXPECT_EQ(adjusted->topology.atoms()[4].properties.explicit_hydrogens, 1);
  EXPECT_EQ(adjusted->valences.explicit_valence, (std::vector<int32_t>{3, 3, 3, 3, 3}));
  EXPECT_EQ(adjusted->valences.implicit_hydrogens, (std::vector<int32_t>{1, 1, 1, 1, 0}));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(adjusted->topology.atoms()[i].properties.explicit_hydrogens, 0);
  // The result is a consistent table of the adjusted molecule.
  EXPECT_EQ(*valence::update_property_cache_strict(adjusted->topology), adjusted->valences);
}

TEST(AdjustHs, OnlyLostHydrogensOfEligibleAtomsBecomeExplicit) {
  const ValenceCache before = *valence::update_property_cache_lenient(pyrrole(false));

  // Outside the mask an atom keeps its old table entries exactly.
  const uint64_t carbons_only = 0b01111;
  auto masked = adjust_hs(pyrrole(true), before, std::span<const uint64_t>(&carbons_only, 1));
  ASSERT_TRUE(masked.has_value());
  EXPECT_EQ(masked->topology.atoms()[4].properties.explicit_hydrogens, 0);
  EXPECT_EQ(masked->valences.explicit_valence[4], 2);
  EXPECT_EQ(masked->valences.implicit_hydrogens[4], 1);

  // A bracket atom has no implicit hydrogens to lose.
  const model::TopologyBlock bracket = mol({{7, 0, 0, true}});
  auto kept = adjust_hs(bracket, ValenceCache{{0}, {3}}, std::nullopt);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->topology.atoms()[0].properties.explicit_hydrogens, 0);
  EXPECT_EQ(kept->valences, (ValenceCache{{0}, {0}}));

  // A count that grows is only recorded.
  auto grown = adjust_hs(mol({{6}}), ValenceCache{{0}, {1}}, std::nullopt);
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(grown->topology.atoms()[0].properties.explicit_hydrogens, 0);
  EXPECT_EQ(grown->valences, (ValenceCache{{0}, {4}}));
}

// A known table equal to the working one, with no unknown entry, settles
// every atom at once; an atom that differs, or whose entries are unknown,
// anywhere in the table (first, middle or last atoms) must still be seen.
TEST(AdjustHs, KnownTableSettlesEveryAtomOnlyWhenItMatchesEverywhere) {
  std::vector<testing::A> atoms(9, testing::A{6});
  std::vector<testing::B> bonds;
  for (size_t i = 0; i + 1 < atoms.size(); ++i) bonds.push_back({i, i + 1});
  const model::TopologyBlock chain = mol(atoms, bonds);
  const ValenceCache known = *valence::update_property_cache_strict(chain);

  for (size_t at : {size_t{1}, size_t{5}, size_t{8}}) {
    SCOPED_TRACE(at);
    // One implicit hydrogen more in the working table: it is lost, so made
    // explicit.
    model::TopologyBlock t = chain.clone();
    ValenceCache table = known;
    table.implicit_hydrogens[at] += 1;
    auto changed = adjust_hs_in_place(t, table, std::nullopt, &known);
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(*changed);
    for (size_t i = 0; i < atoms.size(); ++i)
      EXPECT_EQ(t.atoms()[i].properties.explicit_hydrogens, i == at ? 1 : 0) << i;

    // An unknown explicit valence in both tables is computed, not kept.
    ValenceCache unknown = known;
    unknown.explicit_valence[at] = -1;
    ValenceCache working = unknown;
    model::TopologyBlock same = chain.clone();
    auto kept = adjust_hs_in_place(same, working, std::nullopt, &unknown);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(*kept);
    EXPECT_EQ(working, known);
  }

  ValenceCache table = known;
  model::TopologyBlock t = chain.clone();
  auto kept = adjust_hs_in_place(t, table, std::nullopt, &known);
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(*kept);
  EXPECT_EQ(table, known);
}

TEST(AdjustHs, RejectsTablesThatDoNotFitAndCountsThatOverflow) {
  const model::TopologyBlock two = mol({{6}, {6}}, {{0, 1}});
  EXPECT_EQ(adjust_hs(two, ValenceCache{{1}, {3, 3}}, std::nullopt).error().message(),
            "valence assignment field explicit_valence has 1 rows; expected 2");
  EXPECT_EQ(adjust_hs(two, ValenceCache{{1, 1}, {3}}, std::nullopt).error().debug_text(),
            "ValenceAssignmentLength { field: \"implicit_hydrogens\", actual: 1, expected: 2 }");

  // Known valences equal to the table do not guarantee a missing count.
  const ValenceCache without_count{{1, 1}, {-1, 3}};
  for (const ValenceCache* known : {static_cast<const ValenceCache*>(nullptr), &without_count}) {
    auto missing = adjust_hs(two, without_count, std::nullopt, known);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), "Valence");
    EXPECT_EQ(missing.error().message(), "implicit valence is not available for atom 0");
  }

  auto overflow = adjust_hs(mol({{6, 0, 250}}), ValenceCache{{250}, {10}}, std::nullopt);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(
      overflow.error().message(),
      "explicit hydrogen adjustment overflows at atom 0: explicit=250, original implicit=10, recalculated "
      "implicit=0");

  AdjustHsError negative = AdjustHsError::ExplicitHydrogenOverflow{AtomId(2), 1, -1, -2};
  EXPECT_EQ(negative.debug_text(),
            "ExplicitHydrogenOverflow { atom: AtomId(2), original_explicit_hydrogens: 1, "
            "original_implicit_valence: "
            "-1, recalculated_implicit_valence: -2 }");
  AdjustHsError row = AdjustHsError::InvalidValenceRow{AtomId(3), "f", -1};
  EXPECT_EQ(row.message(), "invalid valence row for atom 3: f=-1");
}

}  // namespace
}  // namespace brevantis::valence::hcount
