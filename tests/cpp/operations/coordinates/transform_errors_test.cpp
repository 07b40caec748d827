/*
 * Checks the texts of TransformError: message() for reading, debug_text() with the variant and its
 * fields, and cause(). Variants without a held error go through one table and must report no
 * cause. The two variants that wrap a model error are tested apart, since they put a prefix before
 * the held message and report that error as their cause. Texts are compared whole, so a change of
 * wording in the wrapped model errors also shows up here.
 */
#include "operations/transform_errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/coordinate_errors.hpp"
#include "model/errors.hpp"

namespace brevantis::operations {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The two texts print the same value differently. An atom id is a bare 4 in the message but
// AtomId(4) in the debug text, and a sum of zero is 0 in the one and 0.0 in the other. NaN and inf
// read the same in both.
TEST(TransformErrors, MessagesAndDebugTexts) {
  struct Case {
    TransformError error;
    const char* message;
    // Fields stand in braces by name, with strings in quotes; a variant without fields is just its
    // name.
    const char* debug;
  };
  const Case cases[] = {
      // The atom comes before its role in the message although the role is declared first.
      {TransformError::AtomOutOfRange{"probe", AtomId(4), 3},
       "atom 4 in role probe is out of range for 3 atoms",
       "AtomOutOfRange { role: \"probe\", atom: AtomId(4), atom_count: 3 }"},
      {TransformError::WeightCount{2, 5}, "weight vector has 2 rows, but at least 5 are required",
       "WeightCount { actual: 2, required: 5 }"},
      {TransformError::NonFiniteWeight{AtomId(1), kNaN}, "atom 1 has non-finite weight NaN",
       "NonFiniteWeight { atom: AtomId(1), value: NaN }"},
      {TransformError::NonFiniteWeight{AtomId(2), kInf}, "atom 2 has non-finite weight inf",
       "NonFiniteWeight { atom: AtomId(2), value: inf }"},
      {TransformError::InvalidWeightSum{0.0}, "selected weights have invalid sum 0",
       "InvalidWeightSum { sum: 0.0 }"},
      {TransformError::NoSelectedAtoms{}, "no atoms remain after selection", "NoSelectedAtoms"},
      {TransformError::NonFinitePoint{"origin", "z"}, "point origin has a non-finite z coordinate",
       "NonFinitePoint { role: \"origin\", axis: \"z\" }"},
      {TransformError::NonFiniteTransform{1, 3}, "transform element (1, 3) is non-finite",
       "NonFiniteTransform { row: 1, column: 3 }"},
      {TransformError::EigenDecompositionDidNotConverge{},
       "symmetric eigenvalue calculation did not converge", "EigenDecompositionDidNotConverge"},
      {TransformError::No3dConformer{}, "coordinate block has no 3D conformer", "No3dConformer"},
      {TransformError::ConformerNotFound{7}, "3D conformer id 7 was not found",
       "ConformerNotFound { conformer_id: 7 }"},
      {TransformError::AtomsNotBonded{"begin", AtomId(0), "end", AtomId(5)},
       "atoms begin=0 and end=5 are not bonded",
       "AtomsNotBonded { first_role: \"begin\", first: AtomId(0), second_role: \"end\", second: AtomId(5) }"},
      {TransformError::RingBondNotMovable{BondId(2)}, "ring bond 2 cannot be moved",
       "RingBondNotMovable { bond: BondId(2) }"},
      {TransformError::BothAngleBondsInRing{BondId(1), BondId(4)}, "angle bonds 1 and 4 both belong to rings",
       "BothAngleBondsInRing { first_bond: BondId(1), second_bond: BondId(4) }"},
      {TransformError::CoincidentCoordinates{"first", AtomId(3), "second", AtomId(8)},
       "atoms first=3 and second=8 have coincident coordinates",
       "CoincidentCoordinates { first_role: \"first\", first: AtomId(3), second_role: \"second\", second: "
       "AtomId(8) "
       "}"},
      {TransformError::UndefinedRotationAxis{}, "rotation axis is undefined", "UndefinedRotationAxis"},
      {TransformError::InvalidTargetValue{"angle", -1.5}, "target angle value -1.5 is invalid",
       "InvalidTargetValue { quantity: \"angle\", value: -1.5 }"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row.
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
    // No variant in the table holds another error, so there is nothing to report. The message is
    // streamed to tell which row failed.
    EXPECT_EQ(c.error.cause(), nullptr) << c.message;
  }
}

TEST(TransformErrors, WrappedValidationErrorsArePrefixedAndAreTheCause) {
  const TransformError topology = TransformError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}};
  EXPECT_EQ(topology.message(), "invalid topology: adjacency does not match topology");
  // kind() names the variant of the outer error, while type_name() below names the class of the
  // held one.
  EXPECT_EQ(topology.kind(), "InvalidTopology");
  ASSERT_NE(topology.cause(), nullptr);
  EXPECT_EQ(topology.cause()->type_name(), "TopologyError");

  const TransformError coordinates =
      TransformError::InvalidCoordinates{model::CoordinateError::MissingSourceConformerOrder{}};
  EXPECT_EQ(coordinates.message(),
            "invalid coordinates: mixed coordinate collections lack their source conformer order");
  // ASSERT stops the test here, because the next line dereferences the pointer. The cause's own
  // message lacks the prefix that the outer error puts before it.
  ASSERT_NE(coordinates.cause(), nullptr);
  EXPECT_EQ(coordinates.cause()->message(), "mixed coordinate collections lack their source conformer order");
}

}  // namespace
}  // namespace brevantis::operations
