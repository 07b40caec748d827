/*
 * Checks how rows of text turn into compiled tautomer transforms. Single rows go through
 * parse_transform_smarts, which reads the bond and charge texts into lists, compiles the SMARTS
 * into a query and returns a typed error on failure. Lists of rows go through compile_transforms,
 * which yields one transform per row or the first error. The built-in table is compiled as a whole
 * and one of its queries is run on a molecule. Score terms follow another rule: a pattern that
 * fails to parse leaves a null pointer and no error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../search/search_fixtures.hpp"
#include "model/property_string.hpp"
#include "reactions/tautomer/catalog.hpp"
#include "reactions/tautomer/transform.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::reactions::tautomer {
namespace {

TEST(TautomerTransform, CodeTextsBecomeLists) {
  struct Case {
    std::string_view bonds;
    std::vector<model::BondOrder> expected;
  };
  using B = model::BondOrder;
  // Characters that are not bond symbols add no entry: "- =" and "-=" give the same list, and
  // "=x#" gives Double, Triple with the x dropped.
  const Case cases[] = {{"-=", {B::Single, B::Double}},
                        {"- =", {B::Single, B::Double}},
                        {":", {B::Aromatic}},
                        {"=x#", {B::Double, B::Triple}},
                        {"", {}}};
  for (const auto& c : cases) {
    auto t = parse_transform_smarts("t", "[#6]=[#8]", c.bonds, "");
    ASSERT_TRUE(t.has_value()) << c.bonds;
    EXPECT_EQ(t->bond_orders, c.expected) << c.bonds;
  }
  auto charged = parse_transform_smarts("t", "[#6]=[#8]", "", "+-0");
  ASSERT_TRUE(charged.has_value());
  EXPECT_EQ(charged->charges, (std::vector<int32_t>{1, -1, 0}));

  // The charge text is read before the SMARTS.
  for (const std::string_view smarts : {"[#6]=[#8]", "[#6"}) {
    // The plus sign is accepted but the digit is not, so charge text is strict where bond text
    // skips. "[#6" would fail by itself, so getting the charge message for it proves the order.
    auto bad = parse_transform_smarts("t", smarts, "", "+1");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "Charge symbol not recognised.");
  }
}

TEST(TautomerTransform, DefinitionNameWinsAndQueryIsCompiled) {
  // The text after the SMARTS would otherwise serve as a name. Three atoms in the pattern give a
  // matching order of three.
  auto t = parse_transform_smarts("keto enol", "[CX4!H0]-[C]=[O] word", "", "");
  ASSERT_TRUE(t.has_value()) << t.error().message();
  EXPECT_EQ(model::property_string::property_value_text(*t->query.query.props.get("_Name")), "keto enol");
  EXPECT_EQ(t->query.matching_order.size(), 3u);
}

TEST(TautomerTransform, SmartsFailuresNameTheText) {
  for (const std::string_view smarts : {"[C", "CC |$A"}) {
    auto bad = parse_transform_smarts("t", smarts, "", "");
    ASSERT_FALSE(bad.has_value()) << smarts;
    EXPECT_EQ(bad.error().message(), "cannot parse tautomer SMARTS: " + std::string(smarts));
    const auto* variant = bad.error().get<TautomerTransformError::CannotParseSmarts>();
    ASSERT_NE(variant, nullptr);
    // Compares addresses: cause() must hand out the very error held in the variant, not a copy.
    EXPECT_EQ(bad.error().cause(), static_cast<const Error*>(&*variant->source));
  }
  // "CC" parses alone; the extension opened by the bar never closes, so the inner error must be
  // the CxSmiles kind.
  auto unclosed = parse_transform_smarts("t", "CC |$A", "", "");
  const auto& source = *unclosed.error().get<TautomerTransformError::CannotParseSmarts>()->source;
  EXPECT_NE(source.get<smarts::SmartsParseError::CxSmiles>(), nullptr) << source.message();
}

TEST(TautomerTransform, CompilationStopsAtTheFirstBadRow) {
  // Row b fails on its charge and row c on its SMARTS, so the message tells which was met first.
  const std::vector<TautomerTransformRow> rows{
      {"a", "[#6]=[#8]", "", ""}, {"b", "[#7]", "", "x"}, {"c", "[C", "", ""}};
  auto first_two = compile_transforms(std::span(rows).first(1));
  ASSERT_TRUE(first_two.has_value());
  EXPECT_EQ(first_two->size(), 1u);
  auto all = compile_transforms(rows);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().message(), "Charge symbol not recognised.");
  EXPECT_TRUE(compile_transforms({})->empty());
}

TEST(TautomerTransform, BuiltInDefinitionsCompileAndMatch) {
  auto compiled = compile_transforms(default_transform_rows());
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message() << ": "
                                    << (compiled.error().cause() ? compiled.error().cause()->message() : "");
  ASSERT_EQ(compiled->size(), 37u);
  // These checks go by position, so a row inserted earlier in the table shifts them. The trailing
  // space belongs to the name.
  EXPECT_EQ(model::property_string::property_value_text(*(*compiled)[10].query.query.props.get("_Name")),
            "1,3 aromatic heteroatom H shift ");
  EXPECT_EQ((*compiled)[33].charges, (std::vector<int32_t>{-1, 1}));
  // Keto form: each methyl of acetone can give up a hydrogen.
  const auto acetone = search::testing::target("CC(C)=O");
  auto found = search::matcher::substruct_matches_compiled(acetone->view(), (*compiled)[0].query, {});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 2u);
}

TEST(TautomerScoreTerm, UnparsablePatternsAreLeftOut) {
  const auto good = score_term_from_smarts("C=O", "[#6]=,:[#8]", 2, {6, 8}, "[#6]~[#8]");
  EXPECT_NE(good.pattern, nullptr);
  EXPECT_NE(good.relaxed_pattern, nullptr);
  // The score survives the failed parse, so the null pattern is what marks the term as unusable.
  const auto bad = score_term_from_smarts("broken", "[#6", 1);
  EXPECT_EQ(bad.pattern, nullptr);
  EXPECT_EQ(bad.relaxed_pattern, nullptr);
  EXPECT_EQ(bad.score, 1);
}

}  // namespace
}  // namespace brevantis::reactions::tautomer
