/*
 * Pins the text forms shared by diagnostics: display text for messages and debug text for
 * inspection, the latter on one line or pretty-printed. Floats, strings, ids, containers,
 * hand-written records, hex numbers and file paths are each compared with exact output. Error
 * messages and debug texts are built from such forms, so a change here shows up in them as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "diagnostics/debug.hpp"
#include "diagnostics/file_path.hpp"

namespace brevantis {
namespace {

TEST(FloatText, DisplayAndDebugForms) {
  struct Case {
    double value;
    const char* display;
    const char* debug;
  };
  // Display never switches to an exponent in these rows, while debug does so at 0.00001 and at
  // 1e16 and otherwise keeps a decimal point, so 1.0 does not read as an integer. 0.1 + 0.2 shows
  // that enough digits are written to recover the exact value.
  const Case cases[] = {
      {1.0, "1", "1.0"},
      {0.5, "0.5", "0.5"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "1e-5"},
      {0.25, "0.25", "0.25"},
      {-2.5, "-2.5", "-2.5"},
      {0.0, "0", "0.0"},
      {1e16, "10000000000000000", "1e16"},
      {1.5e16, "15000000000000000", "1.5e16"},
      {123456.789, "123456.789", "123456.789"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::nan(""), "NaN", "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_float_display(c.value), c.display) << c.debug;
    EXPECT_EQ(format_float_debug(c.value), c.debug) << c.display;
  }
  // The third decimal is rounded, not cut: 0.6666... becomes 0.667.
  EXPECT_EQ(format_float_fixed(2.0 / 3.0, 3), "0.667");
}

TEST(DebugText, TextsAreQuotedAndEscaped) {
  EXPECT_EQ(debug_string(std::string("a\"b")), "\"a\\\"b\"");
  EXPECT_EQ(debug_string(std::string("it's")), "\"it's\"");
  // The NUL is appended as a char because a string literal converted to std::string would end at
  // it.
  EXPECT_EQ(debug_string(std::string("t\tr\rn\nz") + '\0' + "\\"), "\"t\\tr\\rn\\nz\\0\\\\\"");
  EXPECT_EQ(debug_string(std::string("\x01\x7f")), "\"\\u{1}\\u{7f}\"");
  EXPECT_EQ(debug_string(std::string("\xc3\xa9")), "\"\xc3\xa9\"");  // printable UTF-8 stays
  // The quote that delimits the form is the one escaped: a char escapes the single quote, which a
  // string above leaves alone.
  EXPECT_EQ(debug_string('\''), "'\\''");
  std::string out;
  display(out, std::string("a\"b"));
  EXPECT_EQ(out, "a\"b");
}

TEST(DebugText, CompoundValuesPlainAndPretty) {
  EXPECT_EQ(debug_string(AtomId(3)), "AtomId(3)");
  EXPECT_EQ(display_string(AtomId(3)), "3");
  EXPECT_EQ(debug_string(std::optional<int>(4)), "Some(4)");
  EXPECT_EQ(debug_string(std::optional<int>()), "None");
  EXPECT_EQ(debug_string(std::vector<int>{1, 2}), "[1, 2]");
  EXPECT_EQ(debug_string(std::vector<int>{}), "[]");
  // An empty list stays on one line even in pretty mode.
  EXPECT_EQ(debug_string(std::vector<int>{}, true), "[]");
  EXPECT_EQ(debug_string(std::pair<int, int>(3, 7)), "(3, 7)");
  EXPECT_EQ(debug_string(std::map<int, bool>{{1, true}, {2, false}}), "{1: true, 2: false}");
  EXPECT_EQ(debug_string(SubstanceGroupId(3), true), "SubstanceGroupId(\n    3,\n)");

  std::string plain, pretty;
  // Both writers run the same calls, so the two layouts differ only by the pretty flag.
  DebugWriter pw(plain, false), qw(pretty, true);
  auto inner = [](DebugWriter& w) { debug_record(w, "Inner", "max_id", 7); };
  for (DebugWriter* w : {&pw, &qw}) {
    w->begin("Outer", '{');
    // Each field needs field_name, then its value, then item_end, which lets the writer place
    // separators. Nested values take the same writer and so indent one level deeper.
    w->field_name("inner");
    inner(*w);
    w->item_end();
    w->field_name("ids");
    debug_fmt(*w, std::vector<AtomId>{AtomId(1)});
    w->item_end();
    w->end('}');
  }
  EXPECT_EQ(plain, "Outer { inner: Inner { max_id: 7 }, ids: [AtomId(1)] }");
  // Pretty mode puts a comma after the last item too, whereas the plain form has none.
  EXPECT_EQ(pretty,
            "Outer {\n"
            "    inner: Inner {\n"
            "        max_id: 7,\n"
            "    },\n"
            "    ids: [\n"
            "        AtomId(\n"
            "            1,\n"
            "        ),\n"
            "    ],\n"
            "}");
  EXPECT_EQ(debug_string(std::string("x")), "\"x\"");
}

TEST(DisplayText, HexForms) {
  std::string out;
  // The third argument is the minimum digit count, padded with zeros, and the last one adds the 0x
  // prefix. Width 0 pads nothing, and 0xbeef at width 8 gains four zeros.
  append_hex(out, 255, 0, true);
  out += ' ';
  append_hex(out, 10, 2, false);
  out += ' ';
  append_hex(out, 0xbeef, 8, false);
  EXPECT_EQ(out, "0xff 0a 0000beef");
}

// A path's bytes reach the system as given; Debug text keeps each byte that
// is not UTF-8 as \xHH, a message replaces each broken sequence by U+FFFD.
TEST(DebugText, FilePathsKeepTheirBytes) {
  struct Case {
    const char* shows;
    std::string bytes;
    std::string debug;
    std::string display;
  };
  // The number of replacements depends on where decoding breaks. E2 82 is a valid start that was
  // cut short and becomes one U+FFFD. In ED A0 80 and E0 80 AF the second byte is already illegal
  // after the first, so the three bytes are replaced one by one.
  const Case cases[] = {
      {"text", "/tmp/a \"b\".sdf", "\"/tmp/a \\\"b\\\".sdf\"", "/tmp/a \"b\".sdf"},
      {"a stray byte", "/x/\xff.pdb", "\"/x/\\xFF.pdb\"", "/x/\xef\xbf\xbd.pdb"},
      {"a cut sequence is one replacement", "a\xe2\x82", "\"a\\xE2\\x82\"", "a\xef\xbf\xbd"},
      {"a surrogate is no text", "\xed\xa0\x80", "\"\\xED\\xA0\\x80\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"an overlong form is no text", "\xe0\x80\xaf", "\"\\xE0\\x80\\xAF\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"valid UTF-8 and controls", "\xc3\xa9\t\x01", "\"\xc3\xa9\\t\\u{1}\"", "\xc3\xa9\t\x01"},
  };
  for (const Case& c : cases) {
    const diagnostics::FilePath path(c.bytes);
    EXPECT_EQ(debug_string(path), c.debug) << c.shows;
    EXPECT_EQ(display_string(path), c.display) << c.shows;
  }
  // A text holding the same stray byte names it as a code point.
  EXPECT_EQ(debug_string(std::string("\xff")), "\"\\u{ff}\"");
}

}  // namespace
}  // namespace brevantis
