/*
 * Checks the functions that edit a CIF block in place and those that turn values into CIF text.
 * The block tests set up a few items by hand, apply one edit after another and compare the result
 * through `layout`, which shows the order of the items as well as their content. Later steps in a
 * test build on the block left by earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

cif::Item pair(std::string tag, std::string value) {
  return cif::Item{cif::Pair{std::move(tag), CifValue{std::move(value), 0, 0}, 0}};
}

// "P:_cell.length_a" for a pair, "L:_cell.a,_cell.b" for a loop.
std::vector<std::string> layout(const cif::Block& block) {
  std::vector<std::string> out;
  for (const cif::Item& item : block.items) {
    if (const cif::Pair* p = item.pair()) {
      // Dereferences the value unchecked, so each pair in these blocks needs one.
      out.push_back("P:" + p->tag + "=" + p->value->text);
    } else if (const cif::Loop* l = item.loop()) {
      std::string text = "L:";
      for (size_t i = 0; i < l->tags.size(); ++i) text += (i ? "," : "") + l->tags[i];
      // The number after the slash counts values, not rows: one row under two tags is `/2`.
      out.push_back(text + "/" + std::to_string(l->values.size()));
    }
  }
  return out;
}

TEST(MmcifBlock, LoopTakesThePlaceOfItsCategoryPairsOrReusesItsLoop) {
  cif::Block block;
  block.items = {pair("_entry.id", "x"), pair("_cell.length_a", "1"), pair("_symmetry.entry_id", "x"),
                 pair("_CELL.length_b", "2")};
  // The loop goes where the first `_cell` pair stood, and the pair spelled `_CELL` is removed too,
  // since categories match without regard to case.
  auto loop = init_loop(block, "_cell", {"a", "b"});
  ASSERT_TRUE(loop);
  // The row shows up in the block's layout, so the returned pointer refers to the loop inside the
  // block, not to a copy.
  ASSERT_TRUE(add_row(**loop, {"1", "2"}));
  EXPECT_EQ(layout(block),
            (std::vector<std::string>{"P:_entry.id=x", "L:_cell.a,_cell.b/2", "P:_symmetry.entry_id=x"}));

  // The category may be given with or without its final dot. The existing loop keeps its place but
  // loses its old tags and rows.
  auto again = init_loop(block, "_cell.", {"c"});
  ASSERT_TRUE(again);
  EXPECT_EQ(layout(block),
            (std::vector<std::string>{"P:_entry.id=x", "L:_cell.c/0", "P:_symmetry.entry_id=x"}));

  // A category that the block does not have yet is added at the end.
  ASSERT_TRUE(init_loop(block, "_atom_type", {"symbol"}));
  EXPECT_EQ(layout(block).back(), "L:_atom_type.symbol/0");
}

TEST(MmcifBlock, LoopAndRowErrors) {
  cif::Block block;
  // The 7 is the loop's line, which the error message reports as `cif:7:1`.
  block.items.push_back(cif::Item{cif::Loop{{"_cell.a", "_other.b"}, {}, 7}});
  auto mixed = init_loop(block, "_Cell", {"a"});
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().message(), "cif:7:1: Tag _other.b in loop with _cell.");

  cif::Loop loop{{"_x.a", "_x.b"}, {}, 0};
  // Two tags need rows of exactly two values. One too few and one too many are both refused, and
  // the loop stays unchanged.
  for (std::vector<std::string> row :
       {std::vector<std::string>{"1"}, std::vector<std::string>{"1", "2", "3"}}) {
    auto r = add_row(loop, row);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cif:0:0: add_row(): wrong row length.");
  }
  EXPECT_TRUE(loop.values.empty());

  EXPECT_EQ(set_string_values(loop, {"1", "2", "3"}).error().message(),
            "cif:0:0: set_string_values(): value count not a multiple of the tag count.");
  // A loop without tags is refused even when there are no values to set.
  cif::Loop bare;
  EXPECT_EQ(set_string_values(bare, {}).error().message(),
            "cif:0:0: set_string_values(): loop without tags.");
  ASSERT_TRUE(set_string_values(loop, {"1", "2", "3", "4"}));
  EXPECT_EQ(loop.row_count(), 2u);
}

TEST(MmcifBlock, PairsJoinTheirCategoryAndReplaceByTag) {
  cif::Block block;
  set_pair(block, "_cell", "_cell.length_a", "1");
  set_pair(block, "", "_entry.id", "x");
  // The pair joins the other `_cell` pair instead of going to the end, so it comes before
  // `_entry.id`.
  set_pair(block, "_cell", "_cell.angle_beta", "90");
  // Replaces the value of `_cell.length_a` in its place, and the stored tag takes on the new
  // spelling.
  set_pair(block, "_cell", "_CELL.LENGTH_A", "2");
  EXPECT_EQ(layout(block),
            (std::vector<std::string>{"P:_CELL.LENGTH_A=2", "P:_cell.angle_beta=90", "P:_entry.id=x"}));

  block.items.push_back(cif::Item{cif::Loop{{"_exptl.entry_id", "_exptl.method"}, {}, 0}});
  set_pair(block, "", "_exptl.method", "'X-RAY DIFFRACTION'");
  EXPECT_EQ(layout(block).back(), "P:_exptl.method='X-RAY DIFFRACTION'");
}

TEST(MmcifBlock, RemovingACategoryTakesItsFirstLoopElseItsPairs) {
  cif::Block block;
  block.items = {pair("_a.x", "1"), cif::Item{cif::Loop{{"_a.y"}, {}, 0}}, pair("_a.z", "2")};
  remove_category_items(block, "_a.");
  EXPECT_EQ(layout(block), (std::vector<std::string>{"P:_a.x=1", "P:_a.z=2"}));
  // No loop of the category is left by now, so this second call removes both pairs at once.
  remove_category_items(block, "_A.");
  EXPECT_TRUE(block.items.empty());
}

TEST(MmcifValues, TextsAndNumbers) {
  // The three quoting functions are shown on empty text, where they give `''`, `.` and `?`.
  // `as_stored` leaves a lone `?` unquoted, so it keeps its meaning of unknown. `char_text` reads
  // a byte above 127 as Latin-1: 0xE9 becomes the two UTF-8 bytes C3 A9.
  const std::pair<std::string, std::string> cases[] = {
      {quoted(""), "''"},
      {quoted_or_dot(""), "."},
      {quoted_or_unknown(""), "?"},
      {quoted("a b"), "'a b'"},
      {as_stored("ALA"), "ALA"},
      {as_stored("?"), "?"},
      {as_stored(""), "''"},
      {as_stored("A B"), "'A B'"},
      {real9(1.0), "1"},
      {real9(90.0), "90"},
      {real9(12.5), "12.5"},
      {real_or(std::nan("")), "?"},
      {real_f32(0.3), "0.3"},
      {int_or(std::nullopt), "?"},
      {int_text(-2), "-2"},
      {char_text(0xE9), "'\xC3\xA9'"},
      {char_text('#'), "'#'"},
      {char_text('A'), "A"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Unlike `real_or`, which turns NaN into `?`, this one fails and names the tag, for columns that
  // must hold a number.
  auto nan = finite_real(std::nan(""), "_atom_site.Cartn_x");
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().message(), "mmCIF cannot represent the value of _atom_site.Cartn_x: NaN");
}

}  // namespace
}  // namespace brevantis::bio::mmcif_write
