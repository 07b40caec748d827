/*
 * Pins the text and structure of descriptor errors. Table rows pair a constructed variant with its
 * expected message, two further checks cover the debug form, and the last test follows a query
 * error down to the descriptor error it wraps. Expected strings are compared exactly, so a wording
 * change in a template has to be made here too.
 */
#include <gtest/gtest.h>

#include "descriptors/descriptor_errors.hpp"
#include "diagnostics/debug.hpp"

namespace brevantis::descriptors {
namespace {

TEST(DescriptorError, MessagesFillTheirTemplates) {
  struct Case {
    const char* name;
    DescriptorError error;
    const char* message;
  };
  // The first two rows differ just in the optional row count, which is printed in debug form: an
  // empty one reads None and 4 reads Some(4). The quoted cell goes in as x"y and comes out wrapped
  // in quotes with the inner quote escaped.
  const Case cases[] = {
      {"path rows absent", DescriptorError::InvalidConnectivityPath{"chi_2_n", 3, std::nullopt},
       "descriptor `chi_2_n`: connectivity path has None atom rows; expected 3"},
      {"path rows present", DescriptorError::InvalidConnectivityPath{"chi_2_n", 3, 4},
       "descriptor `chi_2_n`: connectivity path has Some(4) atom rows; expected 3"},
      {"scalar flag", DescriptorError::MissingComputedScalar{"tpsa_contributions", false},
       "descriptor `tpsa_contributions`: cached TPSA contributions exist but the scalar total is missing "
       "(include_sulfur_phosphorus=false)"},
      {"quoted cell", DescriptorError::CrippenParamNumeric{"logp", "x\"y"},
       "descriptor `crippen`: parameter logp cell \"x\\\"y\" is not a valid number"},
      {"bins", DescriptorError::MismatchedBinArrays{2, 3, 11},
       "descriptor binning: contribs has 2 rows, bin_prop has 3, res needs at least 11+1"},
      {"overflow", DescriptorError::CountOverflow{"qed", "HBA"},
       "descriptor `qed`: HBA accumulation exceeds its source integer domain"},
      {"final state", DescriptorError::MissingFinalHydrogenState{"valence"},
       "descriptor `qed`: default RemoveHs did not supply final valence"},
  };
  // The row name is streamed so that a mismatch inside the loop can be traced to its case.
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message) << c.name;
}

TEST(DescriptorError, DebugTextNamesVariantAndFields) {
  EXPECT_EQ(debug_string(DescriptorError(DescriptorError::MissingCrippenDefaultPattern{17})),
            "MissingCrippenDefaultPattern { row: 17 }");
  EXPECT_EQ(debug_string(DescriptorError(DescriptorError::InvalidHallKierContributionRows{2, 3})),
            "InvalidHallKierContributionRows { actual: 2, minimum: 3 }");
}

TEST(DescriptorQueryError, AlgorithmWrapsTheDescriptorErrorAsCause) {
  const DescriptorQueryError e =
      DescriptorQueryError::Algorithm{DescriptorError::MissingLabuteAsa{"labute_asa"}};
  EXPECT_EQ(e.message(), "descriptor query failed");
  // This must be an ASSERT because the next check dereferences the cause.
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->kind(), "MissingLabuteAsa");
  // CachePoisoned wraps no other error, so its cause is null.
  EXPECT_EQ(DescriptorQueryError(DescriptorQueryError::CachePoisoned{}).cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::descriptors
