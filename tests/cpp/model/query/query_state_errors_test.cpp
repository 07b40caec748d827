/*
 * Checks how the errors of four other modules present a query-state error that they wrap. Two
 * sample failures, one with a cause of its own and one without, are put into the wrappers, and
 * message and cause are compared.
 */
#include <gtest/gtest.h>

#include "aromaticity/aromaticity_errors.hpp"
#include "hydrogens/hydrogens_errors.hpp"
#include "kekulize/kekulize_errors.hpp"
#include "model/query/query_errors.hpp"
#include "model/topology/edit_errors.hpp"
#include "sanitize/sanitize_errors.hpp"

namespace brevantis::model::query {
namespace {

// A query-state failure that holds a mapping error (the only one with a
// cause of its own), and one that holds none.
model::query::QueryStateError mapping_failure() {
  return model::query::QueryStateError::Mapping{
      model::topology::MappingError::Length{"atom", "old-to-new", 2, 3}};
}
model::query::QueryStateError count_failure() { return model::query::QueryStateError::AtomCount{2, 3}; }

TEST(InvalidQueryState, MessagesAndCausesOfTheWrappingErrors) {
  const std::string inner = "query-state mapping is invalid: atom old-to-new mapping has 2 rows, expected 3";
  const kekulize::KekulizeError kekulize = kekulize::KekulizeError::InvalidQueryState{mapping_failure()};
  EXPECT_EQ(kekulize.message(), inner);
  // The message is the inner one unchanged, so the cause skips the wrapped state error and goes
  // straight to the mapping error below it. A count failure has nothing below it, hence the null.
  ASSERT_NE(kekulize.cause(), nullptr);
  EXPECT_EQ(kekulize.cause()->kind(), "Length");
  EXPECT_EQ(kekulize::KekulizeError(kekulize::KekulizeError::InvalidQueryState{count_failure()}).cause(),
            nullptr);

  const aromaticity::AromaticityError aromaticity =
      aromaticity::AromaticityError::InvalidQueryState{mapping_failure()};
  EXPECT_EQ(aromaticity.message(), inner);
  EXPECT_EQ(aromaticity.cause()->kind(), "Length");

  const sanitize::SanitizeError sanitize =
      sanitize::SanitizeError::InvalidQueryState{sanitize::SanitizeStage::Kekulize, count_failure()};
  EXPECT_EQ(sanitize.message(),
            "sanitization failed at Kekulize: invalid query state: query atom state has 2 rows, expected 3");
  // This wrapper adds its stage and text of its own, so here the cause is the wrapped state error
  // itself.
  ASSERT_NE(sanitize.cause(), nullptr);
  EXPECT_EQ(sanitize.cause()->kind(), "AtomCount");
  EXPECT_EQ(sanitize.debug_text(),
            "InvalidQueryState { stage: Kekulize, source: AtomCount { actual: 2, expected: 3 } }");

  const hydrogens::HydrogenError hydrogen = hydrogens::HydrogenError::InvalidQueryState{mapping_failure()};
  EXPECT_EQ(hydrogen.message(), "invalid detached hydrogen query state: " + inner);
  // The inner message is already part of the text, and no cause is given even though the mapping
  // failure has one.
  EXPECT_EQ(hydrogen.cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::model::query
