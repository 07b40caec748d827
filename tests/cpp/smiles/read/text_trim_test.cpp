#include "smiles/read/text_trim.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace brevantis::smiles {
namespace {

// The inline shortcut returns a text that starts and ends with a printable
// ASCII byte untouched; every other text goes to the general trim. Both
// must agree on texts at the shortcut's edges.
TEST(TextTrim, ShortcutAgreesWithGeneralTrim) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view trimmed;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"plain", "CCO", "CCO"},
      {"one printable byte", "C", "C"},
      {"tilde and DEL at the ends", "~C\x7f", "~C\x7f"},
      {"empty", "", ""},
      {"only spaces", "  \t ", ""},
      {"leading space", " CCO", "CCO"},
      {"trailing tab and newline", "CCO\t\n", "CCO"},
      {"control byte that is not white space", "\x01" "CC\x1f", "\x01" "CC\x1f"},
      {"no-break space at the end", "CC\xc2\xa0", "CC"},
      {"em space at the start", "\xe2\x80\x83" "CC", "CC"},
      {"ideographic space at both ends", "\xe3\x80\x80" "C\xe3\x80\x80", "C"},
      {"non-breaking-like bytes that are not white space", "\xc2\xa9" "C\xc3\xa0", "\xc2\xa9" "C\xc3\xa0"},
      {"stray continuation byte", "C\xa0", "C\xa0"},
      {"inner white space stays", "C C", "C C"},
      {"NUL inside", "C\0C"sv, "C\0C"sv},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.name;
    EXPECT_EQ(detail::trim_unicode_whitespace_full(c.text), c.trimmed) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::smiles
