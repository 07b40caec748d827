/*
 * Checks what validate reports about a reaction and how with_initialized acts on the report.
 * Findings come back as warnings and errors, and only errors make a reaction invalid. The flag
 * passed to both functions silences the printed findings. Initialization returns an annotated copy
 * and leaves its argument as it was, so the tests look at both objects afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "reactions/run/validation.hpp"
#include "run_fixtures.hpp"

namespace brevantis::reactions::run {
namespace {

using testing::reaction_of;

// Reduces issues to their texts, so one comparison covers wording, number and order.
std::vector<std::string> details(const std::vector<ReactionValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.detail);
  return out;
}

struct ValidationCase {
  const char* name;
  std::vector<std::string_view> reactants;
  std::vector<std::string_view> products;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};

// Covers each finding once, along with near misses. Repeating a property on a product atom is
// reported only when the values differ: +1 with +2 gives a warning, +1 with +1 gives none.
TEST(ReactionValidation, FindingsInOrder) {
  const std::vector<ValidationCase> cases{
      {"no maps", {"C"}, {"C"}, {"reactant 0 has no mapped atoms.", "product 0 has no mapped atoms."}, {}},
      {"no templates", {}, {}, {}, {"reaction has no reactants", "reaction has no products"}},
      {"repeated reactant map", {"[C:1][O:1]"}, {"[C:1]"}, {}, {"reactant atom-mapping number 1 found multiple times."}},
      {"reactant map lost",
       {"[C:1]", "[O:2]"},
       {"[C:1]"},
       {"mapped atoms in the reactants were not mapped in the products.\n  unmapped numbers are: 2 "},
       {}},
      {"product map without reactant", {"[C:1]"}, {"[C:1]", "[N:2]"}, {"product atom-mapping number 2 not found in reactants."}, {}},
      {"repeated product map", {"[C:1]"}, {"[C:1][C:1]"}, {"product atom-mapping number 1 found multiple times."}, {}},
      {"two charges", {"[C:1]"}, {"[C+;+2:1]"}, {"atom 0 in product 0 has multiple charge specifications."}, {}},
      {"equal charges", {"[C:1]"}, {"[C+;+1:1]"}, {}, {}},
      {"equal H counts", {"[C:1]"}, {"[C;H1;H1:1]"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reaction r = reaction_of(c.reactants, c.products);
    auto report = validate(r, true);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(details(report->warnings), c.warnings);
    EXPECT_EQ(details(report->errors), c.errors);
    // Validity depends on errors alone: the row without maps has two warnings and is still valid.
    EXPECT_EQ(report->is_valid(), c.errors.empty());
  }
}

TEST(ReactionValidation, IssueFieldsAndDiagnostics) {
  Reaction r = reaction_of({"[C:1]", "[O:2]"}, {"[C:1]"});
  ::testing::internal::CaptureStderr();
  // With the flag false, each finding is also written to stderr as its detail and a newline; the
  // same call with true prints nothing and still returns the report.
  auto report = validate(r, false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->warnings.size(), 1u);
  const auto& w = report->warnings[0];
  EXPECT_EQ(w.kind, ReactionValidationIssueKind::UnmappedReactantMaps);
  // The numbers are also kept as data, so callers need not read them out of the message.
  EXPECT_EQ(w.maps, std::vector<int32_t>{2});
  EXPECT_EQ(err, w.detail + "\n");

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(validate(r, true).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A repeated product map is a warning as long as a reactant has that number. Here map 2 is in no
// reactant, so the repeat met at atom 1 has no reactant atom to refer to, and validate returns an
// error in place of a report.
TEST(ReactionValidation, ProductMapRepeatedWithoutReactantFails) {
  Reaction r = reaction_of({"[C:1]"}, {"[N:2][N:2]"});
  auto report = validate(r, true);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message(), "source invariant missing atom for product 0, atom 1, map 2");
}

TEST(ReactionInitialization, InvalidReactionFailsWithItsReport) {
  Reaction r = reaction_of({"[C:1][O:1]"}, {"[C:1]"});
  ::testing::internal::CaptureStderr();
  auto init = with_initialized(r, true);
  // The silent flag holds back the single findings but not this closing line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "initialization failed\n");
  ASSERT_FALSE(init.has_value());
  EXPECT_EQ(init.error().message(), "initialization failed with 1 validation errors");
  // The report travels inside the error, so the cause can be read even though nothing of it was
  // printed.
  const auto* invalid = init.error().get<ReactionInitializationError::Invalid>();
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->report.errors.size(), 1u);
  EXPECT_FALSE(r.is_initialized());
}

TEST(ReactionInitialization, AnnotatesTheCopyOnly) {
  // The product oxygen changes degree and fixes its charge.
  Reaction r = reaction_of({"[C:1][O:2]"}, {"[C:1].[O-:2]"});
  // Kept for comparison, to prove that the caller's templates are not annotated.
  const Reaction before = r;
  auto init = with_initialized(r, true);
  ASSERT_TRUE(init.has_value()) << init.error().message();
  EXPECT_TRUE(init->is_initialized());
  // Atom 1 is the oxygen. It has one neighbour in the reactant and none in the product, where the
  // two atoms are separate fragments of one template; its charge of -1 is stored as a property.
  const auto& oxygen = init->product_templates[0].atoms[1].properties.props;
  ASSERT_NE(oxygen.get("_QueryFormalCharge"), nullptr);
  EXPECT_EQ(*oxygen.get("_QueryFormalCharge")->as_int(), -1);
  EXPECT_TRUE(oxygen.contains("_ReactionDegreeChanged"));
  EXPECT_EQ(r.product_templates, before.product_templates);
  EXPECT_FALSE(r.is_initialized());
  // Annotations are rebuilt, not stacked, on a second pass.
  auto again = with_initialized(*init, true);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->product_templates, init->product_templates);
}

}  // namespace
}  // namespace brevantis::reactions::run
