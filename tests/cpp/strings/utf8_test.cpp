/*
 * Checks that utf8_error gives nothing for valid text and otherwise an error that keeps all the
 * input bytes and tells where the first bad sequence starts. A table covers the messages, and a
 * second test pins the debug text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/debug.hpp"
#include "strings/utf8.hpp"

namespace brevantis::strings {
namespace {

struct Case {
  std::string_view name;
  std::string_view bytes;
  std::optional<std::string_view> message;  // none: valid text
};

TEST(Utf8Error, NamesWhereAndHowTheBytesStopBeingText) {
  // The length counts the bytes that could still begin a character: E2 82 before "(" gives 2, but
  // ED A0 gives 1, because A0 cannot follow ED. Text that ends inside a sequence has an index and
  // no length.
  const Case cases[] = {
      {"ascii", "plain", std::nullopt},
      {"two-byte character", "caf\xC3\xA9", std::nullopt},
      {"lone continuation", "ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"lead then ascii", "a\xE2\x82(", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"surrogate", "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ends inside a sequence", "x\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
  };
  for (const Case& c : cases) {
    const auto error = utf8_error(c.bytes);
    ASSERT_EQ(error.has_value(), c.message.has_value()) << c.name;
    if (!error) continue;
    EXPECT_EQ(error->message(), *c.message) << c.name;
    EXPECT_EQ(std::string(error->bytes.begin(), error->bytes.end()), c.bytes) << c.name;
    EXPECT_EQ(error->cause(), nullptr) << c.name;
  }
}

TEST(Utf8Error, DebugTextNestsThePositionOfTheFailure) {
  EXPECT_EQ(debug_string(*utf8_error("a\x80")),
            "FromUtf8Error { bytes: [97, 128], error: Utf8Error { valid_up_to: 1, error_len: Some(1) } }");
  EXPECT_EQ(debug_string(*utf8_error("\xE2\x82")),
            "FromUtf8Error { bytes: [226, 130], error: Utf8Error { valid_up_to: 0, error_len: None } }");
}

}  // namespace
}  // namespace brevantis::strings
