/*
 * Checks how parsed selection filters are matched against chain and atom records. Chain tests take
 * the coordinate format as well, since the same row can match under one format and not the other.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bio/relationships.hpp"

namespace brevantis::bio {
namespace {

// The trailing blank in the chain name does not stop a match under Pdb. A default list sets no
// condition, so the answer is nullopt and not true.
TEST(SelectionIdentifierTests, ChainNames) {
  BioChainRow chain;
  chain.source.auth_chain_id = *PdbChainId::from_ascii("A ");
  const CidList ab{"A,B", false, false};
  EXPECT_EQ(chain_filter_matches(ab, chain, BioCoordinateFormat::Pdb), true);
  EXPECT_EQ(chain_filter_matches(ab, chain, BioCoordinateFormat::Mmcif), false);
  EXPECT_EQ(chain_filter_matches({"A,B", false, true}, chain, BioCoordinateFormat::Pdb), false);
  BioChainRow label_only;
  label_only.source.label_asym_id = "C";
  EXPECT_EQ(chain_filter_matches(ab, label_only, BioCoordinateFormat::Mmcif), false);
  EXPECT_EQ(chain_filter_matches(CidList{}, BioChainRow{}, BioCoordinateFormat::Pdb), std::nullopt);
}

// The filter is changed step by step and keeps earlier settings, so the order of the steps
// matters.
TEST(SelectionIdentifierTests, AtomFilterSteps) {
  const BioAtomRecordView ca{"CA", 0.5f, 30.0f, 6, 'A', 0};
  BioAtomFilter filter;
  EXPECT_TRUE(atom_filter_matches(filter, ca));
  filter.names = {"CA,CB", false, false};
  EXPECT_TRUE(atom_filter_matches(filter, ca));
  filter.names.negate = true;
  EXPECT_FALSE(atom_filter_matches(filter, ca));
  filter.names = {};
  // An element table that is present but all false lets no atom through, unlike an absent one.
  filter.elements.emplace();
  EXPECT_FALSE(atom_filter_matches(filter, ca));
  (*filter.elements)[6] = true;
  EXPECT_TRUE(atom_filter_matches(filter, ca));
  filter.altlocs = {"B", false, false};
  EXPECT_FALSE(atom_filter_matches(filter, ca));
  filter.altlocs = {"A", false, false};
  filter.flags = "!x";
  EXPECT_TRUE(atom_filter_matches(filter, ca));
  // The middle number is the sign of the comparison: 30 > 20 for b and 0.5 < 0.6 for q. All
  // conditions must hold.
  filter.conditions = {{20.0, 1, 'b'}, {0.6, -1, 'q'}};
  EXPECT_TRUE(atom_filter_matches(filter, ca));
  filter.conditions.push_back({1.0, 0, 'z'});  // other properties read 0
  EXPECT_FALSE(atom_filter_matches(filter, ca));
  filter.conditions = {{0.0, 0, 'b'}};
  // A NaN must not count as equal to 0.
  EXPECT_FALSE(atom_filter_matches(filter, {"CA", 0.5f, std::nanf(""), 6, 'A', 0}));
}

}  // namespace
}  // namespace brevantis::bio
