/*
 * Tests how AtomMetadata::rows joins a molecule with its valence cache into one row per atom, and
 * which atom it names when the cache lacks a value.
 */
#include <gtest/gtest.h>

#include "valence/valence.hpp"
#include "valence/valence_metadata.hpp"
#include "valence_fixtures.hpp"

namespace brevantis::valence {
namespace {

using testing::mol;

TEST(AtomMetadata, RowsFromTheValenceTable) {
  // Ethanol with its hydroxyl hydrogen on the oxygen record.
  const model::TopologyBlock ethanol = mol({{6}, {6}, {8, 0, 1}}, {{0, 1}, {1, 2}});
  const ValenceCache cache = *valence::update_property_cache_strict(ethanol);
  auto rows = AtomMetadata::rows(ethanol, &cache);
  ASSERT_TRUE(rows.has_value());
  // The fields follow the order of the debug text below. The oxygen has one bond and one explicit
  // hydrogen, so its explicit valence is 2; with no implicit hydrogens, its total is 2 as well.
  EXPECT_EQ(*rows, (std::vector<AtomMetadata>{{1, 1, 3, 3, 4}, {2, 2, 2, 2, 4}, {1, 2, 0, 1, 2}}));
  EXPECT_EQ(debug_string((*rows)[2]),
            "AtomMetadata { degree: 1, explicit_valence: 2, implicit_hydrogens: 0, total_hydrogens: 1, "
            "total_valence: "
            "2 }");

  // A bracket atom reports no implicit hydrogens whatever the table holds.
  const model::TopologyBlock bracket = mol({{7, 0, 2, true}});
  // The table claims five implicit hydrogens, so a row that copied it would show 5 instead of 0.
  const ValenceCache stale{{2}, {5}};
  EXPECT_EQ((*AtomMetadata::rows(bracket, &stale))[0].implicit_hydrogens, 0);
}

TEST(AtomMetadata, MissingValuesFailForTheFirstAtomLackingThem) {
  const model::TopologyBlock two = mol({{6}, {6}}, {{0, 1}});
  EXPECT_EQ(AtomMetadata::rows(two, nullptr).error().message(),
            "explicit valence is not available for atom 0");
  // A value of -1 counts as missing; atom 0 is complete, so the error names atom 1.
  const ValenceCache no_explicit{{1, -1}, {3, 3}};
  EXPECT_EQ(AtomMetadata::rows(two, &no_explicit).error().message(),
            "explicit valence is not available for atom 1");
  // A table that is too short is reported as a missing value for the first atom past its end.
  const ValenceCache no_implicit{{1, 1}, {3}};
  EXPECT_EQ(AtomMetadata::rows(two, &no_implicit).error().message(),
            "implicit valence is not available for atom 1");
  // With no atoms there is nothing to look up, so even a null cache succeeds.
  EXPECT_EQ(AtomMetadata::rows(model::TopologyBlock::empty(), nullptr), std::vector<AtomMetadata>{});
}

}  // namespace
}  // namespace brevantis::valence
