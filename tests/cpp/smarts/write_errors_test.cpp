/*
 * Checks the texts that SMARTS write errors turn into. A table pairs error values with the exact
 * message and debug form they must give, and a second test follows the cause link from a SMARTS
 * error to the SMILES error it carries. Texts are compared whole, so one changed word or space
 * fails here.
 */
#include <gtest/gtest.h>

#include "smarts/smarts_errors.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smarts {
namespace {

// Fields print in the order they are held, which the messages do not always
// follow; identifiers of groups print in their diagnostic form.
TEST(SmartsWriteErrorValues, MessagesAndDebugTexts) {
  struct Case {
    SmartsWriteError error;
    const char* message;
    const char* debug;
  };
  // Rows with two numbers hold different ones, so swapped fields show: BondAtomNotEndpoint{4, 9}
  // must name atom 9 and bond 4. Kinds without fields print their bare name in the debug form,
  // with no braces.
  const Case cases[] = {
      {SmartsWriteError::CxSgroupVectorCast{SubstanceGroupId(2), "P", model::PropertyValueKind::Int, "T"},
       "SGroup SubstanceGroupId(2) property P: bad_any_cast from Int to T",
       "CxSgroupVectorCast { group: SubstanceGroupId(2), property: \"P\", actual: Int, expected: \"T\" }"},
      {SmartsWriteError::CxCoordinateSelectionArity{2, 3},
       "received 3 coordinate selectors for 2 CX templates",
       "CxCoordinateSelectionArity { expected: 2, actual: 3 }"},
      {SmartsWriteError::BondAtomNotEndpoint{4, 9}, "atom 9 is not an endpoint of bond 4",
       "BondAtomNotEndpoint { bond: 4, atom: 9 }"},
      {SmartsWriteError::SourceBondDirection{model::BondDirection::EitherDouble},
       "Can't write smarts for this bond dir type: EitherDouble",
       "SourceBondDirection { direction: EitherDouble }"},
      {SmartsWriteError::CxBondConfigAtropMissingCarriers{BondId(5)},
       "Internal error - should not occur (atrop bond 5)",
       "CxBondConfigAtropMissingCarriers { bond: BondId(5) }"},
      {SmartsWriteError::CxMissingConformer{}, "No conformations available on the molecule",
       "CxMissingConformer"},
      {SmartsWriteError::EmptyBondSelection{}, "an explicit SMARTS fragment bond selection cannot be empty",
       "EmptyBondSelection"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
}

TEST(SmartsWriteErrorValues, WrappedWriterErrorsAreTheCause) {
  const SmartsWriteError selection =
      SmartsWriteError::CxCoordinateSelection{1, smiles::SmilesError::AmbiguousCoordinateSelection{1, 2}};
  // The wrapper puts its own prefix with the template number first, then repeats the inner message
  // in full.
  EXPECT_EQ(selection.message(),
            "template 1 coordinate selection: CX coordinate selection is ambiguous (1 2D and 2 3D sets)");
  ASSERT_NE(selection.cause(), nullptr);
  EXPECT_EQ(selection.cause()->kind(), "AmbiguousCoordinateSelection");
  // An error that wraps nothing gives a null cause, so callers have to test the pointer before
  // using it.
  EXPECT_EQ(SmartsWriteError(SmartsWriteError::CxRingStereoReferenceMissing{BondId(1), 0}).cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::smarts
