/*
 * Parses SMILES without sanitizing them and asks which sanitize steps would fail, and on which
 * atoms. The operation mask decides which steps are tried, so several tests run one text under
 * different masks and compare the answers. Problems of the molecule come back as a list, while a
 * property that cannot be read makes the call itself fail.
 */
#include "model/properties/property_errors.hpp"
#include "sanitize/chemistry_problems.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sanitize/sanitize_operations.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::sanitize {
namespace {

constexpr uint32_t kAll = 0x0FFFFFFF;
constexpr uint32_t kCleanup = 1, kProperties = 2, kKekulize = 8;

model::TopologyBlock unsanitized(std::string_view text) {
  smiles::SmilesParser parser;
  auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(parsed->topology);
}

// A failed call is recorded as a test failure and then read as an empty list, so callers can look
// at the result without a check of their own.
std::vector<ChemistryProblem> problems(std::string_view text, uint32_t operations) {
  auto r = detect_chemistry_problems(unsanitized(text), operations);
  EXPECT_TRUE(r.has_value()) << text << ": " << r.error().message();
  return r.value_or(std::vector<ChemistryProblem>{});
}

// The atom of a valence problem.
AtomId valence_atom(const ChemistryProblem& p) {
  // `std::get` throws if the problem is of another kind, which ends the test instead of giving a
  // wrong atom.
  const auto& v = std::get<kekulize::KekulizeValenceError::Valence>(p.error.var);
  return std::get<valence::ValenceError::InvalidValence>(v._0->var).atom;
}

TEST(ChemistryProblems, EveryPentavalentCarbonIsReportedInAtomOrder) {
  // Atoms 1 and 5 each have five single bonds, one of them to the other.
  const std::string_view text = "CC(C)(C)(C)C(C)(C)(C)C";
  const auto found = problems(text, kAll);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].operation, SanitizeStage::Properties);
  EXPECT_EQ(valence_atom(found[0]), AtomId(1));
  EXPECT_EQ(found[1].operation, SanitizeStage::Properties);
  EXPECT_EQ(valence_atom(found[1]), AtomId(5));
  // Lenient valences accept them.
  EXPECT_TRUE(problems(text, kAll & ~kProperties).empty());
  EXPECT_TRUE(problems(text, 0).empty());
}

TEST(ChemistryProblems, CleanupRewritesANitroGroupFirst) {
  EXPECT_TRUE(problems("CN(=O)=O", kCleanup | kProperties).empty());
  // As written, the nitrogen has bonds adding up to 1 + 2 + 2 = 5. Without the cleanup bit that
  // valence stands and is reported.
  const auto found = problems("CN(=O)=O", kProperties);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(valence_atom(found[0]), AtomId(1));
}

TEST(ChemistryProblems, UnkekulizableRingIsOneKekulizeProblem) {
  // Five aromatic carbons cannot be paired off by double bonds, as one is left over.
  const auto found = problems("c1cccc1", kAll);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].operation, SanitizeStage::Kekulize);
  EXPECT_TRUE(found[0].error.is<kekulize::KekulizeValenceError::Kekulize>());
  EXPECT_TRUE(problems("c1cccc1", kProperties).empty());
}

TEST(ChemistryProblems, BrokenComputedListFailsTheInspection) {
  auto parts = unsanitized("CC").into_parts();
  // Puts an integer where the list of computed property names is kept, so the failure comes from
  // reading the atom's properties and not from its chemistry.
  ASSERT_TRUE(parts.atoms[1]
                  .properties.props.insert("__computedProps", model::properties::PropertyValue::from_int(1))
                  .has_value());
  auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  auto r = detect_chemistry_problems(t, kAll);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<SanitizeError::AtomProperty>());
}

TEST(ChemistryProblems, TheMoleculeIsOnlyRead) {
  // The cleanup step would rewrite this nitro group, so a change made to the caller's molecule
  // would show in the comparison.
  const auto t = unsanitized("CN(=O)=O");
  const auto before = t;
  ASSERT_TRUE(detect_chemistry_problems(t, kAll).has_value());
  EXPECT_EQ(t, before);
}

}  // namespace
}  // namespace brevantis::sanitize
