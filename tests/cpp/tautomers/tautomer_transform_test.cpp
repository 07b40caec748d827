/*
 * Follows tautomer transforms from text to use. One row's SMARTS, bond codes and charge codes are
 * parsed into a transform; lists of rows, the built-in definitions and tab-separated files are
 * then turned into whole lists of them. The built-in list is also matched against a molecule,
 * while the filter for duplicate edits is fed hand-written atom maps and so is tested apart from
 * the matcher. Failures come back as error values, and their exact message texts are part of what
 * is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../search/search_fixtures.hpp"
#include "model/properties/property_string.hpp"
#include "smarts/smarts_errors.hpp"
#include "tautomer_fixtures.hpp"
#include "tautomers/catalog.hpp"
#include "tautomers/transform.hpp"
#include "tautomers/transform_matches.hpp"

#include <unistd.h>
#include <cstdio>
#include <fstream>

namespace brevantis::tautomers {
namespace {

TEST(TautomerTransform, CodeTextsBecomeLists) {
  struct Case {
    std::string_view bonds;
    std::vector<model::BondOrder> expected;
  };
  using B = model::BondOrder;
  // Each bond code adds one entry and any other character adds nothing, so "=x#" gives two entries
  // and an empty text gives an empty list.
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
  // Each character is a whole charge, so "+-0" is three charges and not a signed number.
  auto charged = parse_transform_smarts("t", "[#6]=[#8]", "", "+-0");
  ASSERT_TRUE(charged.has_value());
  EXPECT_EQ(charged->charges, (std::vector<int32_t>{1, -1, 0}));

  // The charge text is read before the SMARTS.
  for (const std::string_view smarts : {"[#6]=[#8]", "[#6"}) {
    // Unlike an unknown bond code, an unknown charge symbol is an error, here the digit in "+1".
    // The second SMARTS is broken as well, so getting the charge message for it is what shows the
    // order.
    auto bad = parse_transform_smarts("t", smarts, "", "+1");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "Charge symbol not recognised.");
  }
}

TEST(TautomerTransform, DefinitionNameWinsAndQueryIsCompiled) {
  // The trailing "word" stands where a SMARTS text can carry its own name; the name passed as the
  // first argument must be the one stored.
  auto t = parse_transform_smarts("keto enol", "[CX4!H0]-[C]=[O] word", "", "");
  ASSERT_TRUE(t.has_value()) << t.error().message();
  EXPECT_EQ(model::properties::property_string::property_value_text(*t->query.query.props.get("_Name")),
            "keto enol");
  // The matching order has one entry for each of the three query atoms.
  EXPECT_EQ(t->query.matching_order.size(), 3u);
}

TEST(TautomerTransform, SmartsFailuresNameTheText) {
  // The first text leaves an atom bracket open; the second has a good pattern followed by an
  // unclosed extension block. Both give the same message, which quotes the whole text.
  for (const std::string_view smarts : {"[C", "CC |$A"}) {
    auto bad = parse_transform_smarts("t", smarts, "", "");
    ASSERT_FALSE(bad.has_value()) << smarts;
    EXPECT_EQ(bad.error().message(), "cannot parse tautomer SMARTS: " + std::string(smarts));
    const auto* variant = bad.error().get<TautomerTransformError::CannotParseSmarts>();
    ASSERT_NE(variant, nullptr);
    // This compares addresses, so cause() must point to the very error the variant holds; an equal
    // copy would fail.
    EXPECT_EQ(bad.error().cause(), static_cast<const Error*>(&*variant->source));
  }
  auto unclosed = parse_transform_smarts("t", "CC |$A", "", "");
  // The outer message is the same for both kinds of failure, so only the held source tells an
  // extension error from a pattern error.
  const auto& source = *unclosed.error().get<TautomerTransformError::CannotParseSmarts>()->source;
  EXPECT_NE(source.get<smarts::SmartsParseError::CxSmiles>(), nullptr) << source.message();
}

TEST(TautomerTransform, CompilationStopsAtTheFirstBadRow) {
  // Rows b and c are both bad, in different ways. The charge message below can only come from b,
  // which shows that c did not replace the first error.
  const std::vector<TautomerTransformRow> rows{
      {"a", "[#6]=[#8]", "", ""}, {"b", "[#7]", "", "x"}, {"c", "[C", "", ""}};
  // The span covers row a alone, so the bad rows are not seen.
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
  // The indexes used below depend on the order of the built-in rows, so adding or moving a row can
  // break them as well as this count.
  ASSERT_EQ(compiled->size(), 37u);
  // The blank at the end belongs to the name: compiling rows keeps blanks in names, while reading
  // a file removes them.
  EXPECT_EQ(model::properties::property_string::property_value_text(
                *(*compiled)[10].query.query.props.get("_Name")),
            "1,3 aromatic heteroatom H shift ");
  EXPECT_EQ((*compiled)[33].charges, (std::vector<int32_t>{-1, 1}));
  // Keto form: each methyl of acetone can give up a hydrogen.
  const auto acetone = search::testing::target("CC(C)=O");
  auto found = search::matcher::substruct_matches_compiled(acetone->view(), (*compiled)[0].query, {});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 2u);
}

// Of several maps that make the same edit the first survives, and survivors keep their order. In
// the branch case {1, 0, 2, 3} and {1, 2, 0, 3} both end on atom 3, so the second goes. In the
// limit case {1, 2} would open a second atom set and is refused, yet the later {1, 0} is kept
// because its set is already admitted; the scan therefore cannot stop at the first refusal.
TEST(TransformMatches, EachDistinctEditOnce) {
  using Maps = std::vector<std::vector<int64_t>>;
  // Entry i of a map is the molecule atom matched by pattern atom i.
  const auto edits = [](std::string_view smiles, std::string_view smarts, Maps maps, uint64_t max_sets) {
    const auto m = testing::read(smiles);
    auto t = parse_transform_smarts("t", smarts, "", "");
    EXPECT_TRUE(t.has_value());
    return distinct_edits(std::move(maps), m.parts.topology, *t, max_sets);
  };
  // The same atoms walked from either end move the hydrogen to different
  // atoms: both are edits.
  EXPECT_EQ(edits("CCC", "CCC", {{0, 1, 2}, {2, 1, 0}}, 1000), (Maps{{0, 1, 2}, {2, 1, 0}}));
  // Around a branch point only the last atom, which takes the hydrogen,
  // tells the walks apart.
  EXPECT_EQ(edits("CC(C)C", "C(C)(C)C",
                  {{1, 0, 2, 3}, {1, 2, 0, 3}, {1, 0, 3, 2}, {1, 3, 0, 2}, {1, 2, 3, 0}, {1, 3, 2, 0}}, 1000),
            (Maps{{1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 3, 0}}));
  // The limit counts atom sets, the first ones found, with all their edits.
  EXPECT_EQ(edits("CCC", "CC", {{0, 1}, {1, 2}, {1, 0}, {2, 1}}, 1), (Maps{{0, 1}, {1, 0}}));
}

TEST(TautomerCatalog, BuiltInListsAndTheirSizes) {
  EXPECT_EQ(builtin_transform_catalog()->size(), 37u);
  // The list is held through a pointer, so this asks for the same list on both calls, not merely
  // equal contents.
  EXPECT_EQ(builtin_transform_catalog(), builtin_transform_catalog());
  auto v1 = v1_transform_catalog();
  ASSERT_TRUE(v1.has_value());
  EXPECT_EQ((*v1)->size(), 36u);
  auto named = [](const TautomerTransform& t) {
    return model::properties::property_string::property_value_text(*t.query.query.props.get("_Name"));
  };
  for (const auto& t : **v1) EXPECT_NE(named(t), "special imine r2");
  // An empty path selects the built-in list, whereas a path that cannot be opened is an error.
  auto from_empty_path = read_transform_file("");
  ASSERT_TRUE(from_empty_path.has_value());
  EXPECT_EQ(*from_empty_path, builtin_transform_catalog());
}

// Writes `bytes` to a fresh file and reads it as a transform file.
std::expected<TransformList, TautomerCatalogError> read_text(const std::string& bytes) {
  // mkstemp writes the chosen name over the X's, so the path has to be a writable array.
  char path[] = "/tmp/transformsXXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  auto out = read_transform_file(path);
  std::remove(path);
  return out;
}

TEST(TautomerCatalog, TransformFileLines) {
  auto name_of = [](const TautomerTransform& t) {
    return model::properties::property_string::property_value_text(*t.query.query.props.get("_Name"));
  };
  // Comments, empty lines and one-field lines are skipped.
  auto nothing = read_text("// a comment\n\nlonely\n//\tx\t\n");
  // The last line has enough tabs to make fields, so it is the leading slashes that exclude it. A
  // file without usable lines is still a success.
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE((*nothing)->empty());

  // Blanks go from every field, wherever they stand.
  auto spaced = read_text(" keto  enol \t [CX4!H0]-[C] = [O] \t = - \t 0 0 \n");
  ASSERT_TRUE(spaced.has_value()) << spaced.error().message();
  ASSERT_EQ((*spaced)->size(), 1u);
  EXPECT_EQ(name_of((**spaced)[0]), "ketoenol");
  EXPECT_EQ((**spaced)[0].bond_orders,
            (std::vector<model::BondOrder>{model::BondOrder::Double, model::BondOrder::Single}));
  EXPECT_EQ((**spaced)[0].charges, (std::vector<int32_t>{0, 0}));

  // A carriage return stays in the last field and is a charge symbol error.
  auto crlf = read_text("a\t[C]\t-\t0\r\n");
  ASSERT_FALSE(crlf.has_value());
  EXPECT_EQ(crlf.error().message(), "Charge symbol not recognised.");

  // A last line without a line feed is read; a letter among the bond codes
  // is passed over.
  auto last = read_text("a\t[C]=[O]\t=x-");
  // This row has no charge field, and the rows below lack bond codes too: a name and a SMARTS are
  // enough.
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ((**last)[0].bond_orders,
            (std::vector<model::BondOrder>{model::BondOrder::Double, model::BondOrder::Single}));

  // A line over 511 bytes: its first 511 bytes are a line, nothing after it
  // is read. 511 bytes exactly is an ordinary line.
  const std::string row = "a\t[C]";
  // The row takes 5 bytes and the tab 1, so 594 blanks make 600. Blanks are dropped from the bond
  // field, so the cut row still parses, and the missing row b shows that reading stopped.
  const std::string long_line = row + "\t" + std::string(600 - row.size() - 1, ' ');
  auto cut = read_text(long_line + "\nb\t[N]\n");
  ASSERT_TRUE(cut.has_value()) << cut.error().message();
  EXPECT_EQ((*cut)->size(), 1u);
  // Here 5 + 1 + 505 makes exactly 511, and row b is read.
  const std::string exact = row + "\t" + std::string(511 - row.size() - 1, ' ');
  auto whole = read_text(exact + "\nb\t[N]\n");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ((*whole)->size(), 2u);

  auto bad_utf8 = read_text("a\t[C]\xff\n");
  ASSERT_FALSE(bad_utf8.has_value());
  EXPECT_EQ(bad_utf8.error().message(), "tautomer catalog input is not UTF-8");

  auto missing = read_transform_file("/nonexistent/transforms.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "Bad input file /nonexistent/transforms.txt");
}

TEST(TautomerScoreTerm, UnparsablePatternsAreLeftOut) {
  const auto good = score_term_from_smarts("C=O", "[#6]=,:[#8]", 2, {6, 8}, "[#6]~[#8]");
  EXPECT_NE(good.pattern, nullptr);
  EXPECT_NE(good.relaxed_pattern, nullptr);
  // A bad pattern raises no error: the term comes back with its score and a null pattern, so code
  // that matches with it has to check for null first.
  const auto bad = score_term_from_smarts("broken", "[#6", 1);
  EXPECT_EQ(bad.pattern, nullptr);
  EXPECT_EQ(bad.relaxed_pattern, nullptr);
  EXPECT_EQ(bad.score, 1);
}

}  // namespace
}  // namespace brevantis::tautomers
