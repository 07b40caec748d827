/*
 * Checks the path from CIF text to a document tree, from raw values to C++ values, and back to
 * text. parse_document builds blocks whose items are pairs, loops or frames, and keeps values as
 * written, with their quotes and text-field semicolons. The value tests decode that raw text with
 * unquote_value, as_number, as_int and as_char, or look tags up with find_item, find_column and
 * find_values. The writer tests go the other way and feed quoted output to the parser again to see
 * that the text survives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/cif/values.hpp"
#include "bio/cif/writer.hpp"

namespace brevantis::bio::cif {
namespace {

// Returns the document for input that should be valid. ASSERT macros need a function returning
// void, so a failed parse is recorded with EXPECT and the parser's message, and an empty Document
// comes back.
Document parse(std::string_view text) {
  auto doc = parse_document(text, "t.cif");
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? *doc : Document{};
}

// Drops line and column so that a loop compares with a plain list of strings; quotes stay in the
// text.
std::vector<std::string> raw_values(const Loop& loop) {
  std::vector<std::string> out;
  for (const auto& v : loop.values) out.push_back(v.text);
  return out;
}

// Upper-case LOOP_ and STOP_ work as keywords. A quote mark does not end its string when a letter
// or another quote follows, so 'it''s one' is a single value, while a # straight after the closing
// quote starts a comment.
TEST(CifParser, BlocksPairsLoopsAndFramesKeepValuesAsWritten) {
  const Document doc = parse(
      "# leading comment\n"
      "data_first\n"
      "_cell.length_a 10.5(2)  # trailing comment\n"
      "_struct.title 'it''s one'\n"
      "_struct.note \"a 'b'\"#c\n"
      "_struct.text\n"
      ";line one\n"
      "line two\n"
      ";\n"
      "LOOP_\n"
      "_atom.id _atom.name\n"
      "1 ;x 2 'y z'\n"
      "STOP_\n"
      "save_frame1\n"
      "_item.name x\n"
      "save_\n"
      "data_\n"
      "_a.b loop_value\n"
      "global_\n");
  ASSERT_EQ(doc.blocks.size(), 3u);
  const Block& b = doc.blocks[0];
  EXPECT_EQ(b.name, "first");
  EXPECT_EQ(b.line, 2u);
  ASSERT_EQ(b.items.size(), 6u);
  EXPECT_EQ(b.items[0].pair()->value->text, "10.5(2)");
  // Value positions count from 1: the tag fills columns 1 to 14 and the space is column 15, so the
  // value starts at 16.
  EXPECT_EQ(b.items[0].pair()->value->column, 16u);
  EXPECT_EQ(b.items[1].pair()->value->text, "'it''s one'");
  EXPECT_EQ(b.items[2].pair()->value->text, "\"a 'b'\"");
  // A text field is one value from its opening semicolon to its closing one, and it reports the
  // line of the opening semicolon.
  EXPECT_EQ(b.items[3].pair()->value->text, ";line one\nline two\n;");
  EXPECT_EQ(b.items[3].pair()->value->line, 7u);
  const Loop* loop = b.items[4].loop();
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->line, 10u);
  EXPECT_EQ(loop->tags, (std::vector<std::string>{"_atom.id", "_atom.name"}));
  // Here ;x stands in column 3, so it is a word; a semicolon opens a text field in column 1.
  EXPECT_EQ(raw_values(*loop), (std::vector<std::string>{"1", ";x", "2", "'y z'"}));
  const Frame* frame = b.items[5].frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->name, "frame1");
  EXPECT_EQ(frame->items[0].pair()->tag, "_item.name");
  // A bare data_ gets a single blank as its name, which keeps it apart from global_, whose name is
  // empty.
  EXPECT_EQ(doc.blocks[1].name, " ");
  EXPECT_EQ(doc.blocks[2].name, "");
  EXPECT_EQ(doc.source, "t.cif");
}

// The v after _b is the twelfth character of its line but the thirteenth byte, so counting bytes
// would give 13. The carriage return must end a value and not become part of it, as the expected
// ;w shows.
TEST(CifParser, ColumnsCountCharactersInsideQuotesAndCrLfIsWhitespace) {
  const Document doc = parse("data_x\r\n_a 'h\xc3\xa9' _b v\r\n_c ;w\r\n");
  const auto& items = doc.blocks[0].items;
  EXPECT_EQ(items[0].pair()->value->text, "'h\xc3\xa9'");
  EXPECT_EQ(items[1].pair()->value->column, 12u);  // the two-byte letter counts once
  EXPECT_EQ(items[2].pair()->value->text, ";w");   // ";" not in column 1 is a word
  EXPECT_EQ(items[2].pair()->value->line, 3u);
  // The keywords loop_ and stop_ need to stand alone: with more letters attached, loop_x and
  // stop_y are ordinary values.
  EXPECT_EQ(parse("data_x\n_a loop_x\n_b stop_y\n").blocks[0].items[1].pair()->value->text, "stop_y");
}

// One malformed input and the error it must give; name labels the case in failure output.
struct ErrorCase {
  const char* name;
  const char* text;
  CifErrorKind kind;
  // Syntax errors count columns from 0, so a fault at the start of a line has column 0. The
  // missing-value and duplicate-name cases expect column 1 for an item that starts its line.
  uint64_t line, column;
  const char* message;
};

// The position is where parsing stopped, which may lie after the cause. In _a 'ab the quote is at
// column 3, but the search for its partner runs to the line end at column 6. An unterminated text
// field is reported at its opening semicolon, and a loop with a wrong value count at its loop_
// line. Duplicate names are compared without regard to case and quoted in the spelling of the
// second occurrence.
TEST(CifParser, ErrorsNameLineColumnAndMessage) {
  const ErrorCase cases[] = {
      {"empty", "", CifErrorKind::Syntax, 1, 0, "expected block header (data_)"},
      {"comments only", "  # c\n\n", CifErrorKind::Syntax, 1, 0, "expected block header (data_)"},
      {"no header", "\n  _a b\n", CifErrorKind::Syntax, 2, 2, "expected block header (data_)"},
      {"byte order mark",
       "\xef\xbb\xbf"
       "data_x\n",
       CifErrorKind::Syntax, 1, 0, "unexpected non-ASCII byte outside a quoted/text value"},
      {"non-ASCII in word", "data_x\n_a b\xc3\xa9\n", CifErrorKind::Syntax, 2, 4,
       "unexpected non-ASCII byte in unquoted value"},
      {"text field", "data_x\n_a\n;open\n", CifErrorKind::Syntax, 3, 0, "unterminated text field"},
      {"single quote", "data_x\n_a 'ab\n", CifErrorKind::Syntax, 2, 6, "unterminated 'string'"},
      {"double quote at end", "data_x\n_a \"ab", CifErrorKind::Syntax, 2, 6, "unterminated \"string\""},
      {"dollar", "data_x\n_a $x\n", CifErrorKind::Syntax, 2, 3, "invalid unquoted CIF token $x"},
      {"lone underscore", "data_x\n_a _\n", CifErrorKind::Syntax, 2, 3, "invalid unquoted CIF token _"},
      {"value at item level", "data_x\n_a b c\n", CifErrorKind::Syntax, 2, 5, "parse error"},
      {"stop at item level", "data_x\nstop_\n", CifErrorKind::Syntax, 2, 0, "parse error"},
      {"tag then tag", "data_x\n_a _b c\n", CifErrorKind::Syntax, 2, 3, "parse error after tag"},
      {"loop without tags", "data_x\nloop_ 1\n", CifErrorKind::Syntax, 2, 6, "loop_ without tags"},
      {"loop at end", "data_x\nloop_", CifErrorKind::Syntax, 2, 0, "loop_ without tags"},
      {"wrong value count", "data_x\nloop_\n_atom.ID\n_ATOM.name\n1 2 3\n", CifErrorKind::Syntax, 2, 0,
       "Wrong number of values in loop _atom.*"},
      {"nested frame", "data_x\nsave_a\nsave_b\n", CifErrorKind::Syntax, 3, 0,
       "nested or unnamed save_ frame"},
      {"bare save_ outside", "data_x\nsave_\n", CifErrorKind::Syntax, 2, 0, "parse error"},
      {"unterminated frame", "data_x\nsave_a\n_a b\n", CifErrorKind::Syntax, 3, 0,
       "unterminated save_ frame"},
      {"header inside frame", "data_x\nsave_a\ndata_y\n", CifErrorKind::Syntax, 3, 0, "parse error"},
      {"tag at end", "data_x\n_a b\n_c", CifErrorKind::MissingValue, 3, 1, "_c has no value"},
      {"tag before loop", "data_x\n_c\nloop_\n_d\n1\n", CifErrorKind::MissingValue, 2, 1, "_c has no value"},
      {"missing in frame", "data_x\nsave_f\n_q\nsave_\n", CifErrorKind::MissingValue, 3, 1,
       "_q has no value"},
      {"duplicate block", "data_AB\n_a 1\ndata_ab\n_a 1\n", CifErrorKind::DuplicateName, 3, 1,
       "duplicate block name: ab"},
      {"two bare data_", "data_\n_a 1\ndata_\n_a 1\n", CifErrorKind::DuplicateName, 3, 1,
       "duplicate block name:  "},
      {"pair and loop tag", "data_x\n_a.b 1\nloop_\n_A.B\n2\n", CifErrorKind::DuplicateName, 3, 1,
       "duplicate tag _A.B"},
      {"duplicate frame", "data_x\nsave_f\nsave_\nsave_F\nsave_\n", CifErrorKind::DuplicateName, 4, 1,
       "duplicate save_F"},
  };
  for (const auto& c : cases) {
    auto doc = parse_document(c.text, "in.cif");
    // A case that parses must end the test here, because error() is read next.
    ASSERT_FALSE(doc.has_value()) << c.name;
    const CifReadError& e = doc.error();
    EXPECT_EQ(e.kind_, c.kind) << c.name;
    EXPECT_EQ(e.message_, c.message) << c.name;
    EXPECT_EQ(e.line, c.line) << c.name;
    EXPECT_EQ(e.column, c.column) << c.name;
    EXPECT_EQ(e.source, "in.cif") << c.name;
  }
  // The full message joins source, line, column and text, and prints the stored column unchanged:
  // in _a 'b the line ends at offset 5.
  auto e = parse_document("data_x\n_a 'b\n", "model.cif").error();
  EXPECT_EQ(e.message(), "model.cif:2:5: unterminated 'string'");
}

// Repeated global_ blocks are exempt from the duplicate-name check, and so are repeated tags
// inside a frame. A loop with tags and no values also parses, since zero values fill zero rows.
TEST(CifParser, GlobalBlocksMayRepeatAndFramesAreNotCheckedForDuplicates) {
  EXPECT_TRUE(parse_document("global_\n_a 1\nglobal_\n_a 2\n", "s").has_value());
  EXPECT_TRUE(parse_document("data_x\nsave_f\n_a 1\n_a 2\nsave_\n", "s").has_value());
  EXPECT_TRUE(parse_document("data_x\nloop_\n_a\n_b\n", "s").has_value());
}

// The loop holds 200,000 values, so a parser that called itself once per value would nest that
// deep and could exhaust the stack.
TEST(CifParser, DeepOrLongInputNeedsNoRecursion) {
  std::string text = "data_x\nloop_\n_a\n";
  for (int i = 0; i < 200000; ++i) text += "v\n";
  auto doc = parse_document(text, "s");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->blocks[0].items[0].loop()->row_count(), 200000u);
}

// An unquoted . or ? is a null and becomes empty, while the quoted '.' is a real full stop. A text
// field loses its opening semicolon and its last line break with the closing semicolon, so a break
// right after the opening one stays: the result is a newline and then "line". A carriage return
// before the last break goes too.
TEST(CifValues, UnquoteValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {".", ""},
      {"?", ""},
      {"''", ""},
      {"'a b'", "a b"},
      {"\"x\"", "x"},
      {"word", "word"},
      {";\nline\n;", "\nline"},
      {";first\nsecond\r\n;", "first\nsecond"},
      {"'.'", "."},
  };
  for (const auto& [raw, text] : cases) EXPECT_EQ(unquote_value(raw), text) << raw;
}

TEST(CifValues, FindItemColumnAndRows) {
  const Document doc = parse(
      "data_x\n_pair.a 1\n_PAIR.B 'two'\n"
      "loop_\n_two.a\n_two.b\n1 x\n2 y\n"
      "loop_\n_one.a\n_one.b\n_one.c\n9 8 7\n"
      "save_f\n_inner.a 5\nsave_\n");
  const Block& b = doc.blocks[0];
  // Tags match without regard to case, and the returned value is still quoted. A loop can answer
  // as well as a pair, provided it has exactly one row, as _one.c does.
  EXPECT_EQ(find_item(b.items, "_pair.b")->text, "'two'");
  EXPECT_EQ(find_item(b.items, "_one.c")->text, "7");
  EXPECT_FALSE(find_item(b.items, "_two.b").has_value());
  // A two-row loop is passed over and a later one-row loop answers.
  std::vector<Item> items = b.items;
  Loop later;
  later.tags = {"_TWO.b"};
  later.values = {CifValue{"z", 1, 1}};
  items.push_back(Item{later});
  EXPECT_EQ(find_item(items, "_two.b")->text, "z");
  // The lookup does not descend into frames, so a tag inside save_f stays hidden.
  EXPECT_FALSE(find_item(b.items, "_inner.a").has_value());

  auto cursor = find_column(b, "_TWO.B");
  ASSERT_TRUE(cursor.has_value());
  // Items count from 0 in file order: two pairs come first, so the two-row loop is item 2, and
  // _two.b is its column 1.
  EXPECT_EQ(cursor->item, 2u);
  EXPECT_EQ(cursor->column, 1u);
  EXPECT_EQ(column_value(*cursor, 0)->text, "x");
  // Negative rows count back from the end, -1 being the last. With two rows, both -3 and 2 fall
  // outside and give no value.
  EXPECT_EQ(column_value(*cursor, -1)->text, "y");
  EXPECT_FALSE(column_value(*cursor, -3).has_value());
  EXPECT_FALSE(column_value(*cursor, 2).has_value());
  // A pair behaves as a column with one row, so row 0 answers and row 1 does not.
  auto pair_cursor = find_column(b, "_pair.a");
  EXPECT_EQ(column_value(*pair_cursor, 0)->text, "1");
  EXPECT_FALSE(column_value(*pair_cursor, 1).has_value());
  EXPECT_FALSE(find_column(b, "_inner.a").has_value());
}

TEST(CifValues, TagTables) {
  const Document doc = parse(
      "data_x\n_cell.a 1\n_cell.b ?\n"
      "loop_\n_atom.id\n_atom.Name\n_atom.alt\n1 N .\n2 CA 'B'\n3 'C' ?\n"
      "loop_\n_cell.c\n5\n");
  const Block& b = doc.blocks[0];
  // A leading question mark makes a tag optional. The absent ?missing still takes its place in the
  // table, so alt is column 3 and the width is 4.
  auto t = find_values(b, "_atom.", {"id", "name", "?missing", "alt"});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->loop, 2u);
  EXPECT_EQ(t->row_count(), 3u);
  EXPECT_EQ(t->cell(1, 1)->text, "CA");
  EXPECT_EQ(*t->unquoted(2, 1), "C");
  // Column 2 is the absent optional tag and row 3 is past the last of three rows; both give an
  // empty result and not an error.
  EXPECT_FALSE(t->cell(0, 2).has_value());
  EXPECT_FALSE(t->cell(3, 0).has_value());
  // The arguments are the row, the preferred column and the column to fall back on. Row 0 has a
  // null alt, so the name N answers; row 1 has 'B' and returns it still quoted. When the fallback
  // column is absent too, the null itself comes back.
  EXPECT_EQ(*t->first_present(0, 3, 1), "N");
  EXPECT_EQ(*t->first_present(1, 3, 1), "'B'");
  EXPECT_EQ(*t->first_present(0, 3, 2), ".");
  EXPECT_EQ(t->first_present(0, 4, 1).error().message(),
            "cif:1:1: CIF row column index 4 is outside width 4");
  // The fallback index is checked as well: 9 is an error although column 3 exists.
  EXPECT_EQ(t->first_present(0, 3, 9).error().kind_, CifErrorKind::OutOfRange);
  // Rows are found by the value in the first column, and the message for a failed search names
  // that column's tag.
  EXPECT_EQ(*t->find_row("3"), 2u);
  EXPECT_EQ(t->find_row("Q").error().message(), "cif:1:1: Not found in _atom.id: Q");

  // Pair mode: the first tag is only a pair; a required tag only in a loop
  // empties the table.
  auto pairs = find_values(b, "_cell.", {"a", "?b", "?zz"});
  EXPECT_FALSE(pairs->loop.has_value());
  EXPECT_EQ(pairs->row_count(), 1u);
  // In pair mode the row number has no effect, so row 7 still reads the pair. The unknown value
  // comes back as the raw question mark.
  EXPECT_EQ(pairs->cell(7, 1)->text, "?");
  EXPECT_FALSE(pairs->columns[2].first);
  auto emptied = find_values(b, "_cell.", {"a", "c"});
  EXPECT_EQ(emptied->row_count(), 0u);
  // An emptied table has no tag left to name, so the message shows <missing> instead.
  EXPECT_EQ(emptied->find_row("1").error().message(), "cif:1:1: Not found in <missing>: 1");
  // A missing required tag, or an empty tag list, gives a table without rows and not an error; a
  // wrongly placed optional marker does fail.
  EXPECT_EQ(find_values(b, "_atom.", {"id", "nothere"})->row_count(), 0u);
  EXPECT_EQ(find_values(b, "_atom.", {})->row_count(), 0u);
  auto misuse = find_values(b, "_atom.", {"?id"});
  EXPECT_EQ(misuse.error().message(), "cif:1:1: The first tag in find() cannot be ?optional.");
  EXPECT_EQ(misuse.error().kind_, CifErrorKind::InvalidValue);
}

// The second argument comes back when the text is no number. NaN serves here because it equals
// nothing, so a value wrongly refused in the first table fails its comparison. A bracketed
// uncertainty is dropped, even an empty one, but it must be closed and hold digits alone.
// Exponents too large or too small for a double, such as 1e400 and 1e-400, also give the fallback.
TEST(CifValues, AsNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<const char*, double> read[] = {
      {"1.234(5)", 1.234}, {"+2", 2.0},     {"-3.5e2", -350.0}, {".5", 0.5},  {"5.", 5.0},
      {"0.0e5", 0.0},      {"1E3", 1000.0}, {"7()", 7.0},       {"0.1", 0.1},
  };
  for (const auto& [raw, value] : read) EXPECT_EQ(as_number(raw, nan), value) << raw;
  const char* fallback[] = {".",      "?",     "++1",   "-inf", "nan", "Infinity", "1.2(3a)", "7(", "1.2(3",
                            "1e-400", "1e400", "'1.0'", "1 2",  "",    "1.2.3",    "e5",      "1e", "0x10"};
  for (const char* raw : fallback) EXPECT_TRUE(std::isnan(as_number(raw, nan))) << raw;
  // Minus zero compares equal to zero, so the sign bit has to be tested by itself.
  EXPECT_TRUE(std::signbit(as_number("-0.0", nan)));
}

// Blanks around the number are skipped, but quotes are not removed and a null has no default.
// Well-formed digits beyond 32 bits give OutOfRange, which callers can tell from the InvalidValue
// of malformed text.
TEST(CifValues, AsIntAndAsChar) {
  EXPECT_EQ(*as_int(" +42\t"), 42);
  EXPECT_EQ(*as_int("-2147483648"), std::numeric_limits<int32_t>::min());
  for (const char* raw : {"4 2", "+", "0x10", "", "  ", ".", "'1'", "1.0"}) {
    auto r = as_int(raw);
    ASSERT_FALSE(r.has_value()) << raw;
    EXPECT_EQ(r.error().kind_, CifErrorKind::InvalidValue) << raw;
    EXPECT_EQ(r.error().message(), "cif-value:1:1: not an integer: " + std::string(raw));
  }
  for (const char* raw : {"2147483648", "-2147483649", "99999999999999999999999"}) {
    auto r = as_int(raw);
    ASSERT_FALSE(r.has_value()) << raw;
    EXPECT_EQ(r.error().kind_, CifErrorKind::OutOfRange) << raw;
    // message_ holds the text alone, while message() puts source and position in front of it.
    EXPECT_EQ(r.error().message_, "integer outside supported i32 range: " + std::string(raw));
  }
  EXPECT_EQ(*as_char("'A'", '-'), 'A');
  EXPECT_EQ(*as_char("B", '-'), 'B');
  EXPECT_EQ(*as_char(".", '-'), '-');
  EXPECT_EQ(*as_char("?", '-'), '-');
  // An empty string is not a null: it gives the zero character, where . and ? give the fallback.
  EXPECT_EQ(*as_char("", '-'), '\0');
  EXPECT_EQ(*as_char("''", '-'), '\0');
  EXPECT_EQ(as_char("AB", '-').error().message(), "cif-value:1:1: Not a single character: AB");
  // The accented letter takes two bytes in UTF-8, so it does not fit one char and is refused.
  EXPECT_FALSE(as_char("'\xc3\xa9'", '-').has_value());
}

// Quoting takes the mildest form that works: bare, then single quotes, then double quotes if the
// text has a single one, then a text field if it has both or a line break. An underscore anywhere
// forces quotes, so x_y is quoted although it would parse as a plain word.
TEST(CifWriter, QuoteValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"CA", "CA"},
      {"", "''"},
      {".", "'.'"},
      {"?", "'?'"},
      {"a b", "'a b'"},
      {"it's x", "\"it's x\""},
      {"a'b\"c", ";a'b\"c\n;"},
      {"l1\nl2", ";l1\nl2\n;"},
      {"x_y", "'x_y'"},
      {"a#b", "'a#b'"},
      {"$x", "'$x'"},
      {"[1]", "'[1]'"},
      {"h\xc3\xa9", "'h\xc3\xa9'"},
      {"1.5(2)", "1.5(2)"},
      {"-", "-"},
      {";x", "';x'"},
  };
  for (const auto& [text, raw] : cases) EXPECT_EQ(quote_value(text), raw) << text;
}

// The texts cover what could be misread when bare: nulls, keywords, tags, comments, and quote
// marks followed by a blank, which would end a string early.
TEST(CifWriter, QuotedValuesParseBackToThemselves) {
  const char* texts[] = {"CA",     "",       ".",           "?",         "a b",  "it's x", "say \"hi\"",
                         "a'b\"c", "l1\nl2", "x_y",         "a#b",       "$x",   "data_x", "loop_",
                         "save_",  "_tag",   "stop_",       "global_",   "'",    "\"",     "' '",
                         "\" \"",  "#",      "h\xc3\xa9 z", "tab\there", "a' b", "x\"\ty", ";",
                         ";x y",   " lead",  "trail "};
  std::string text = "data_t\nloop_\n_v.text\n";
  // Each value starts a new line, which puts the semicolon of a text field in column 1 as the
  // parser needs.
  for (const char* t : texts) text += quote_value(t) + "\n";
  auto doc = parse_document(text, "round");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  const Loop* loop = doc->blocks[0].items[0].loop();
  // A value split in two would shift the later ones, so the count is checked before comparing by
  // index.
  ASSERT_EQ(loop->values.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(unquote_value(loop->values[i].text), texts[i]) << i;
  }
  // Also as pairs written by the item writer.
  std::string out = "data_p\n";
  for (size_t i = 0; i < std::size(texts); ++i) {
    writer::write_pair(out, "_p.v" + std::to_string(i), quote_value(texts[i]), 12);
  }
  auto pairs = parse_document(out, "pairs");
  ASSERT_TRUE(pairs.has_value()) << pairs.error().message();
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(unquote_value(pairs->blocks[0].items[i].pair()->value->text), texts[i]) << i;
  }
}

TEST(CifWriter, PairsLoopsAndFrames) {
  const Document doc = parse(
      "data_x\n_a.id 1\n"
      "loop_\n_b.x\n_b.y\n_b.z\nlongvalue s1 tail-long\n2\n;t\n;\nlast\n"
      "loop_\n_c.p\n_c.q\nv w\n"
      "loop_\n_d.e\n"
      "save_fr\n_f.g h\nsave_\n");
  const auto& items = doc.blocks[0].items;
  std::string out;
  // The first option pads the tag of a pair: _a.id has 5 characters, is filled to 8, and one
  // separating space follows.
  writer::write_item(out, items[0], {8, 0, false});
  EXPECT_EQ(out, "_a.id    1\n");
  out.clear();
  writer::write_item(out, items[1], {0, 5, false});
  // The second option caps the column width. The longest entry in column one has 9 characters, so
  // the cap of 5 applies and 2 gets four blanks. The text field does not widen column two, and the
  // last column is not padded.
  EXPECT_EQ(out, "loop_\n_b.x\n_b.y\n_b.z\nlongvalue s1 tail-long\n2    \n;t\n;\nlast\n");
  out.clear();
  writer::write_item(out, items[1], {0, 0, false});
  EXPECT_EQ(out, "loop_\n_b.x\n_b.y\n_b.z\nlongvalue s1 tail-long\n2\n;t\n;\nlast\n");
  out.clear();
  writer::write_item(out, items[2], {6, 10, true});
  // With the third option set, a one-row loop is written as pairs, and the first option then
  // aligns their values.
  EXPECT_EQ(out, "_c.p   v\n_c.q   w\n");
  out.clear();
  writer::write_item(out, items[2], {6, 10, false});
  EXPECT_EQ(out, "loop_\n_c.p\n_c.q\nv w\n");
  out.clear();
  writer::write_item(out, items[3], {});
  // A loop without rows writes nothing, not even its tags.
  EXPECT_EQ(out, "");
  writer::write_item(out, items[4], {});
  EXPECT_EQ(out, "save_fr\n_f.g h\nsave_\n");

  // A short text field in a middle column is padded; a word that begins
  // with ";" never lands in column 1, where it would open a text field.
  Loop fields;
  fields.tags = {"_g.a", "_g.b", "_g.c"};
  fields.values = {{"x", 1, 1},  {";t\n;", 1, 1},      {"end", 1, 1},
                   {";w", 1, 1}, {"long-value", 1, 1}, {"z", 1, 1}};
  out.clear();
  writer::write_item(out, Item{fields}, {0, 8, false});
  // The cap of 8 beats the 10 characters of long-value, so the text field, 4 characters with its
  // line break, gets 4 blanks. Column one is 2 wide because of ;w, so x gets one blank.
  EXPECT_EQ(out, "loop_\n_g.a\n_g.b\n_g.c\nx \n;t\n;    \nend\n ;w long-value z\n");
  auto reparsed = parse_document("data_r\n" + out, "r");
  ASSERT_TRUE(reparsed.has_value());
  EXPECT_EQ(reparsed->blocks[0].items[0].loop()->values[3].text, ";w");

  out.clear();
  const std::string long_value(118, 'v');
  writer::write_pair(out, "_abc", long_value, 0);
  // Tag and value together come to 122 characters here, so the value moves to its own line.
  EXPECT_EQ(out, "_abc\n" + long_value + "\n");
  out.clear();
  writer::write_pair(out, "_ab", long_value.substr(1), 40);
  // Now they come to 120 and stay on one line. The padding is not counted, since the line ends up
  // 158 long.
  EXPECT_EQ(out, "_ab" + std::string(38, ' ') + long_value.substr(1) + "\n");
  out.clear();
  writer::write_pair(out, "_t", ";a\r\nb\r\n;", 0);
  // A text field starts on a new line whatever its length, and its CRLF breaks are written as
  // plain newlines.
  EXPECT_EQ(out, "_t\n;a\nb\n;\n");
}

}  // namespace
}  // namespace brevantis::bio::cif
