/*
 * Checks the messages and cause chains of the two CIP error types: a failure wrapped with context
 * exposes the inner error as its cause, while one passed through unchanged reports none.
 */
#include <gtest/gtest.h>

#include "cip/cip_errors.hpp"
#include "model/errors.hpp"
#include "strings/utf8.hpp"

namespace brevantis::cip {
namespace {

TEST(CipAssignmentError, LabelEncodingNamesTheAtomByItsIndex) {
  // 0xC3 opens a two-byte UTF-8 sequence and nothing follows it, so "S" at index 0 is valid and
  // the error starts at index 1.
  const CipAssignmentError error(
      CipAssignmentError::CipLabelEncoding{AtomId(3), *strings::utf8_error("S\xC3")});
  EXPECT_EQ(error.message(), "CIP label at 3 is not UTF-8: incomplete utf-8 byte sequence from index 1");
  ASSERT_NE(error.cause(), nullptr);
  EXPECT_EQ(error.cause()->type_name(), "FromUtf8Error");
}

TEST(CipAssignmentError, InvalidTopologyIsTheTopologyErrorItself) {
  const model::TopologyError topology(model::TopologyError::AtomIdMismatch{2, AtomId(5)});
  const CipAssignmentError error(CipAssignmentError::InvalidTopology{topology});
  EXPECT_EQ(error.message(), topology.message());
  // With the message already the topology error's own, a cause would make a walk of the chain
  // print it twice.
  EXPECT_EQ(error.cause(), nullptr);
}

TEST(CipLabelerError, WrappedFailuresTellWhatWasBeingDone) {
  const model::TopologyError topology(model::TopologyError::AtomIdMismatch{2, AtomId(5)});
  const CipLabelerError error(CipLabelerError::InvalidTopology{topology});
  EXPECT_EQ(error.message(), "invalid detached topology: " + topology.message());
  ASSERT_NE(error.cause(), nullptr);
  EXPECT_EQ(error.cause()->message(), topology.message());
  EXPECT_EQ(CipLabelerError(CipLabelerError::BadSp2BondFoci{}).message(), "CIPLabeler Sp2Bond received bad foci");
  EXPECT_EQ(CipLabelerError(CipLabelerError::BadSp2BondFoci{}).kind(), "BadSp2BondFoci");
}

}  // namespace
}  // namespace brevantis::cip
