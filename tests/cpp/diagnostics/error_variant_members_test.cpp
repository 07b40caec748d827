/*
 * Compares the hand-written copy, move and comparison operations of an error class with those of
 * the variant it holds. The tests read the public var member directly, so the variant itself
 * serves as the reference. A set of seven sample errors is run through all pairings, covering
 * assignment within one alternative and between different ones.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/errors.hpp"

namespace brevantis::model {
namespace {

// Error classes copy, move and compare their held variant through switches
// of their own; each must give what the variant's own members give.
std::vector<TopologyError> samples() {
  // Some samples share an alternative and differ only in their contents, which catches a
  // comparison that looks at the alternative alone.
  return {
      TopologyError::AtomIdMismatch{1, AtomId(2)},
      TopologyError::AtomIdMismatch{1, AtomId(3)},
      TopologyError::BondEndpointOutOfRange{BondId(0), "end", AtomId(5), 2},
      TopologyError::StereoGroup{StereoGroupError::DuplicateAtom{}},
      TopologyError::StereoGroup{StereoGroupError::DuplicateBond{}},
      TopologyError::AdjacencyMismatch{},
      TopologyError::TemplateAttachmentOrder{AtomId(1),
                                             TemplateAttachmentOrderError::TargetOutOfRange{0, AtomId(7), 3}},
  };
}

TEST(ErrorVariantMembers, ComparisonAgreesWithTheVariants) {
  const auto values = samples();
  for (const auto& a : values) {
    for (const auto& b : values) {
      EXPECT_EQ(a == b, a.var == b.var) << a.debug_text() << " / " << b.debug_text();
    }
  }
}

TEST(ErrorVariantMembers, CopiesAndMovesHoldTheSourceVariant) {
  for (const auto& source : samples()) {
    TopologyError copy(source);
    EXPECT_TRUE(copy.var == source.var) << source.debug_text();
    TopologyError moved(std::move(copy));
    EXPECT_TRUE(moved.var == source.var) << source.debug_text();
    for (const auto& before : samples()) {
      TopologyError assigned = before;
      assigned = source;
      EXPECT_TRUE(assigned.var == source.var) << before.debug_text() << " <- " << source.debug_text();
      TopologyError move_assigned = before;
      // The move takes a separate copy, so source stays intact for the comparison and the later
      // rounds.
      TopologyError temporary = source;
      move_assigned = std::move(temporary);
      EXPECT_TRUE(move_assigned.var == source.var) << before.debug_text() << " <- " << source.debug_text();
    }
    TopologyError self = source;
    TopologyError& alias = self;
    // as_const selects copy assignment. Assigning an error to itself must keep its value, and so
    // must the self-move below.
    self = std::as_const(alias);
    EXPECT_TRUE(self.var == source.var);
    self = std::move(alias);
    EXPECT_TRUE(self.var == source.var);
  }
}

}  // namespace
}  // namespace brevantis::model
