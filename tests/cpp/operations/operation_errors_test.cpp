/*
 * Pins the exact texts of OperationError and CoordinateInputError, and which wrapped errors stay
 * reachable through cause(). Two tests walk tables that pair a built error with its expected
 * message() and, where given, its debug_text(). The others build wrappers around model errors or
 * an operation declaration and follow the chain by hand. The texts are compared literally, so a
 * change of wording, quoting or number format fails here.
 */
#include "operations/operation_errors.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/coordinate_errors.hpp"
#include "model/errors.hpp"
#include "model/topology/edit_errors.hpp"
#include "operations/op_spec.hpp"

namespace brevantis::operations {
namespace {

// One row per error shape. The two texts format the same fields differently: message() shows masks
// in hexadecimal, while debug_text() shows them as decimal field values. DerivedState{12}, for
// example, reads "mask 0xc" in the message and "DerivedState(12)" in the debug text.
TEST(OperationErrors, MessagesAndDebugTexts) {
  struct Case {
    OperationError error;
    const char* message;
    // Null where the row pins the message alone; the loop then skips the debug comparison.
    const char* debug;
  };
  // The contract rows put expected before actual in both the fields and the texts: 5 and 7 become
  // "expected mask 0x5, got 0x7". The property-list row stores its name as bytes, so "ab" prints
  // as [97, 98]. The two reconstruction rows differ just in their last field, which prints as None
  // when unset and as Some(4) when it holds 4.
  const Case cases[] = {
      {OperationError::AtomPropertyIndex{AtomId(7), 3}, "atom 7 is out of range for 3 atoms",
       "AtomPropertyIndex { atom: AtomId(7), atom_count: 3 }"},
      {OperationError::ReservedAtomPropertyKey{"_CIPCode"},
       "\"_CIPCode\" is a reserved atom property, not user metadata",
       "ReservedAtomPropertyKey { key: \"_CIPCode\" }"},
      {OperationError::OperationContract{"op", "access", "reads", 5, 7},
       "operation `op` has invalid access contract (reads): expected mask 0x5, got 0x7",
       "OperationContract { operation: \"op\", field: \"access\", issue: \"reads\", expected: 5, actual: 7 "
       "}"},
      {OperationError::OutputMismatch{"op", OperationOutput::Single, OperationOutput::Multiple},
       "operation `op` has output Multiple, expected Single",
       "OutputMismatch { operation: \"op\", expected: Single, actual: Multiple }"},
      {OperationError::MappingContract{"op", "no evidence", MappingRequirement::Required},
       "operation `op` violates mapping requirement Required: no evidence",
       "MappingContract { operation: \"op\", issue: \"no evidence\", requirement: Required }"},
      {OperationError::SemanticPreconditionContract{"op", SemanticPreconditionSet{6}, "none"},
       "operation `op` lacks semantic-precondition evidence for mask 0x6: none",
       "SemanticPreconditionContract { operation: \"op\", missing: SemanticPreconditionSet(6), issue: "
       "\"none\" }"},
      {OperationError::DerivedPreservationMismatch{"op", DerivedState{12}, "rings", "1", "2"},
       "operation `op` has invalid derived-effect preserve for mask 0xc: rings: expected 1, got 2",
       "DerivedPreservationMismatch { operation: \"op\", states: DerivedState(12), field: \"rings\", "
       "expected: "
       "\"1\", actual: \"2\" }"},
      {OperationError::InvalidPropertyList{"atom", model::properties::PropertyText("ab"), 2, 3},
       "atom SDF property list `PropertyText([97, 98])` has 2 rows, expected 3", nullptr},
      {OperationError::InvalidReconstructionOrigin{"op", "atom", 1, 2, 3, 4, std::nullopt},
       "operation `op` has invalid atom destination 1 origin input 2 row 3; 4 inputs, row count None",
       nullptr},
      {OperationError::InvalidReconstructionOrigin{"op", "atom", 1, 2, 3, 4, 4},
       "operation `op` has invalid atom destination 1 origin input 2 row 3; 4 inputs, row count Some(4)",
       nullptr},
      {OperationError::EmptyFragments{}, "largest_fragment requires at least one atom", "EmptyFragments"},
      {OperationError::CoordinateInput{CoordinateInputError::UnknownZPolicy{"abc"}},
       "coordinate input error: unsupported z_policy 'abc', expected one of: ignore, require_zero, error",
       "CoordinateInput(UnknownZPolicy { value: \"abc\" })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    // A null pointer must not reach the comparison, which would read it as a C string.
    if (c.debug != nullptr) {
      EXPECT_EQ(c.error.debug_text(), c.debug);
    }
  }
}

// A wrapper either repeats the inner message as it is or puts its own prefix before it. Whether it
// also exposes the inner error through cause() is a separate decision, so both are checked for
// each wrapper.
TEST(OperationErrors, WrappedErrorsKeepTheirMessageAndChainAsTheTablesSay) {
  const model::CoordinateError coordinate = model::CoordinateError::MissingSourceConformerOrder{};
  // No prefix is added here: the message is the coordinate error's own, and the same error is also
  // the cause.
  OperationError invalid = OperationError::InvalidCoordinates{coordinate};
  EXPECT_EQ(invalid.message(), "mixed coordinate collections lack their source conformer order");
  ASSERT_NE(invalid.cause(), nullptr);
  EXPECT_EQ(invalid.cause()->type_name(), "CoordinateError");

  // Only the stereo-group failures of a topology are chained.
  OperationError group = OperationError::InvalidTopology{
      model::TopologyError::StereoGroup{model::StereoGroupError::DuplicateAtom{}}};
  EXPECT_EQ(group.message(), "Duplicate atom in StereoGroup");
  ASSERT_NE(group.cause(), nullptr);
  EXPECT_EQ(group.cause()->type_name(), "TopologyError");
  // This is the same wrapper type as in the stereo-group case, so the chain depends on the variant
  // held and not on the wrapper alone. The message still passes through.
  OperationError mismatch = OperationError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}};
  EXPECT_EQ(mismatch.message(), "adjacency does not match topology");
  EXPECT_EQ(mismatch.cause(), nullptr);
  // A coordinate error inside a topology edit is not chained, although the same coordinate error
  // is when InvalidCoordinates holds it directly.
  OperationError edit =
      OperationError::InvalidTopologyEdit{model::topology::TopologyEditError::Coordinate{coordinate}};
  EXPECT_EQ(edit.cause(), nullptr);

  // A held error of an area without its own variant type yet shows through.
  OperationError tautomer = OperationError::Tautomer{AnyError::of(coordinate)};
  // The held error appears in three ways: its message after the prefix, its kind through cause(),
  // and its debug text inside "Tautomer(...)".
  EXPECT_EQ(tautomer.message(),
            "tautomer operation failed: mixed coordinate collections lack their source "
            "conformer order");
  ASSERT_NE(tautomer.cause(), nullptr);
  EXPECT_EQ(tautomer.cause()->kind(), "MissingSourceConformerOrder");
  EXPECT_EQ(tautomer.debug_text(), "Tautomer(MissingSourceConformerOrder)");

  // The coordinate-input wrapper ends the chain.
  OperationError input =
      OperationError::CoordinateInput{CoordinateInputError::InvalidCoordinates{coordinate}};
  EXPECT_EQ(input.message(),
            "coordinate input error: mixed coordinate collections lack their source conformer order");
  // The chain is one step long: the operation error leads to the coordinate-input error, which
  // reports no cause although it wraps a coordinate error itself.
  ASSERT_NE(input.cause(), nullptr);
  EXPECT_EQ(input.cause()->cause(), nullptr);
}

// The error refers to the declaration by pointer and takes the operation name from its method
// field, so the declaration must outlive the error.
TEST(OperationErrors, UnsupportedFeatureNamesTheDeclaredMethodAndChainsNothing) {
  const MoleculeOpSpec& spec = operation_spec("sanitize_with_params");
  OperationError e = OperationError::UnsupportedFeature{OpSpecRef{&spec}, {"query bonds", "not kekulizable"}};
  EXPECT_EQ(e.message(),
            "operation `sanitize_with_params` cannot run because feature `query bonds` is unsupported: not "
            "kekulizable");
  EXPECT_EQ(e.cause(), nullptr);
  // The debug text prints the whole declaration in its middle. Checking the beginning and the end
  // leaves the other declaration fields free to change without breaking this test.
  const std::string debug = e.debug_text();
  EXPECT_TRUE(
      debug.starts_with("UnsupportedFeature { operation: MoleculeOpSpec { method: \"sanitize_with_params\""))
      << debug;
  EXPECT_TRUE(
      debug.ends_with("source: UnsupportedFeatureError { feature: \"query bonds\", reason: \"not "
                      "kekulizable\" } }"))
      << debug;
}

// Rows and columns appear in the texts as the numbers stored, with no shift to counting from one:
// row 1, column 0 stays "row 1, column 0". A NaN is printed as "NaN" in the debug text, while the
// message gives just its position.
TEST(CoordinateInputErrors, MessagesAndDebugTexts) {
  struct Case {
    CoordinateInputError error;
    const char* message;
    const char* debug;
  };
  const Case cases[] = {
      {CoordinateInputError::Shape{"3D", 4, 2, "3"},
       "3D coordinates must have shape (num_atoms, 3); row 4 has 2 columns",
       "Shape { dimension: \"3D\", row: 4, columns: 2, expected: \"3\" }"},
      {CoordinateInputError::NonFinite{"2D", 1, 0, std::numeric_limits<double>::quiet_NaN()},
       "2D coordinates contains a non-finite value at row 1, column 0",
       "NonFinite { dimension: \"2D\", row: 1, column: 0, value: NaN }"},
      {CoordinateInputError::NonZeroZ{2, 0.5}, "2D coordinates require zero z values but row 2 has z=0.5",
       nullptr},
      {CoordinateInputError::ConformerIdOverflow{7}, "3D conformer identifier overflow after 7",
       "ConformerIdOverflow { max_id: 7 }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    if (c.debug != nullptr) {
      EXPECT_EQ(c.error.debug_text(), c.debug);
    }
    // Each of these four variants holds plain values and no inner error, so there is nothing to
    // chain.
    EXPECT_EQ(c.error.cause(), nullptr);
  }
}

}  // namespace
}  // namespace brevantis::operations
