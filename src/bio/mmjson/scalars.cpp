/*
 * Recognises the JSON literals and numbers at the current position and moves the position past
 * them. Numbers are only checked against the grammar and returned as a byte span, so their digits
 * reach the reader exactly as written and no precision is lost here.
 */
#include <cstring>

#include "bio/mmjson/parser.hpp"

namespace brevantis::bio::mmjson::parser {
namespace {

// Nothing is required after the literal: a following letter is left for
// the container step to refuse.
std::expected<void, JsonError> parse_literal(State& s, std::string_view word, JsonErrorKind mismatch) {
  // A remainder shorter than the word is reported as a cut text, even if its bytes already differ.
  // The test also keeps memcmp inside the buffer.
  if (s.size() - s.pos < word.size()) {
    return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
  }
  if (std::memcmp(s.buffer.data() + s.pos, word.data(), word.size()) != 0) {
    return std::unexpected(error_at(s, mismatch, s.pos));
  }
  s.pos += word.size();
  return {};
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::expected<void, JsonError> parse_null(State& s) {
  return parse_literal(s, "null", JsonErrorKind::ExpectedNull);
}

std::expected<void, JsonError> parse_false(State& s) {
  return parse_literal(s, "false", JsonErrorKind::ExpectedFalse);
}

std::expected<void, JsonError> parse_true(State& s) {
  return parse_literal(s, "true", JsonErrorKind::ExpectedTrue);
}

// The position must be on a byte of the text, since the first test reads it without a bounds
// check.
std::expected<Span, JsonError> parse_number(State& s) {
  const size_t n = s.size();
  const uint64_t start = s.pos;
  // Every value lies inside a container, so a number that runs to the end of
  // the text is cut.
  auto cut = [&] { return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, n)); };
  auto digits = [&] {
    while (s.pos < n && is_digit(s.at(s.pos))) ++s.pos;
  };
  if (s.at(s.pos) == '-') ++s.pos;
  if (s.pos == n) return cut();
  if (!is_digit(s.at(s.pos))) return std::unexpected(error_at(s, JsonErrorKind::InvalidNumber, s.pos));
  // A leading zero stands alone: for 012 the span covers just the 0, and the position stays on the
  // 1 for the caller to deal with.
  if (s.at(s.pos) == '0') {
    ++s.pos;
  } else {
    digits();
  }
  if (s.pos == n) return cut();
  if (s.at(s.pos) == '.') {
    ++s.pos;
    if (s.pos == n) return cut();
    // A point needs a digit after it, so 1.e5 is refused at the e.
    if (!is_digit(s.at(s.pos))) return std::unexpected(error_at(s, JsonErrorKind::InvalidNumber, s.pos));
    digits();
    if (s.pos == n) return cut();
  }
  if (s.at(s.pos) == 'e' || s.at(s.pos) == 'E') {
    ++s.pos;
    if (s.pos < n && (s.at(s.pos) == '+' || s.at(s.pos) == '-')) ++s.pos;
    if (s.pos == n) return cut();
    // The sign is optional but a digit is not: 1e+, fails at the comma.
    if (!is_digit(s.at(s.pos))) return std::unexpected(error_at(s, JsonErrorKind::MissingExponent, s.pos));
    digits();
    if (s.pos == n) return cut();
  }
  return Span{start, s.pos};
}

}  // namespace brevantis::bio::mmjson::parser
