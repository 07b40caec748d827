/*
 * Parses a whole mmJSON text with one loop in place of recursion. parse opens the root, then asks
 * continue_container in each round what follows, reads a key or value for it and queues the
 * finished value until its container closes. Values are passed on by arena index, and children are
 * stored before the container that holds them. The first error ends the parse.
 */
#include "bio/mmjson/parser.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmjson::parser {
namespace {

// Leaves the bracket unread; continue_container steps over it when told `just_opened`.
std::expected<void, JsonError> open_container(State& s, bool object) {
  // Tested before the push, so 10000 open containers are accepted and the next one fails.
  if (s.open.size() >= kMaxJsonNesting) {
    return std::unexpected(error_at(s, JsonErrorKind::NestingTooDeep, s.pos));
  }
  s.open.push_back({object, s.pending.size()});
  return {};
}

uint64_t add_value(State& s, ValueKind kind, uint8_t flag, Span span) {
  s.arena.values.push_back({kind, flag, span.start, span.end});
  return s.arena.values.size() - 1;
}

// A key and its colon, where the innermost object expects a member.
std::expected<void, JsonError> parse_key(State& s) {
  skip_blanks(s);
  if (s.pos == s.size()) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
  if (s.at(s.pos) != '"') return std::unexpected(error_at(s, JsonErrorKind::MissingObjectKey, s.pos));
  const Span key = BV_TRY(read_string(s));
  // The key is queued now and its value comes next, which gives the key and value pairs that
  // closing an object relies on.
  if (!push_key(s, key)) return std::unexpected(error_at(s, JsonErrorKind::OutOfMemory, s.pos));
  skip_blanks(s);
  if (s.pos == s.size()) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
  if (s.at(s.pos) != ':') return std::unexpected(error_at(s, JsonErrorKind::ExpectedColon, s.pos));
  ++s.pos;
  return {};
}

// A value that holds no children, or the opening of a container (then none
// is given and the container is the innermost).
std::expected<std::optional<uint64_t>, JsonError> parse_value(State& s) {
  skip_blanks(s);
  if (s.pos == s.size()) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
  const uint8_t c = s.at(s.pos);
  switch (c) {
    case '"':
      return add_value(s, ValueKind::String, 0, BV_TRY(read_string(s)));
    case '[':
    case '{':
      BV_TRY(open_container(s, c == '{'));
      return std::nullopt;
    case 'n':
      BV_TRY(parse_null(s));
      return add_value(s, ValueKind::Null, 0, {});
    case 'f':
    case 't':
      BV_TRY(c == 't' ? parse_true(s) : parse_false(s));
      return add_value(s, ValueKind::Boolean, c == 't' ? 1 : 0, {});
    case ',':
      return std::unexpected(error_at(s, JsonErrorKind::UnexpectedComma, s.pos));
    case '\0':
      return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) return add_value(s, ValueKind::Number, 0, BV_TRY(parse_number(s)));
  return std::unexpected(error_at(s, JsonErrorKind::ExpectedValue, s.pos));
}

}  // namespace

JsonError error_at(const State& s, JsonErrorKind kind, size_t offset, std::optional<uint32_t> argument) {
  uint64_t line = 1, column = 1;
  // Counts over the text as given, because decoding strings rewrites the buffer and could change
  // its line breaks.
  const std::string_view t = s.text;
  const size_t end = offset < t.size() ? offset : t.size();
  for (size_t i = 0; i < end; ++i) {
    if (t[i] == '\r' || t[i] == '\n') {
      if (t[i] == '\r' && i + 1 < end && t[i + 1] == '\n') ++i;
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return JsonError(kind, offset, line, column, argument);
}

void skip_blanks(State& s) {
  while (s.pos < s.size() && is_blank(s.at(s.pos))) ++s.pos;
}

std::expected<uint64_t, JsonError> parse(State& s) {
  skip_blanks(s);
  if (s.pos == s.size()) return std::unexpected(error_at(s, JsonErrorKind::MissingRootElement, s.pos));
  const uint8_t first = s.at(s.pos);
  if (first != '[' && first != '{') return std::unexpected(error_at(s, JsonErrorKind::BadRoot, s.pos));
  BV_TRY(open_container(s, first == '{'));
  bool just_opened = true;
  while (true) {
    const Step step = BV_TRY(continue_container(s, just_opened));
    just_opened = false;
    std::optional<uint64_t> value;
    if (step.outcome == Step::Closed) {
      // No container is left open, so this was the root and only blanks may follow.
      if (s.open.empty()) {
        skip_blanks(s);
        if (s.pos != s.size()) return std::unexpected(error_at(s, JsonErrorKind::ExpectedEndOfInput, s.pos));
        return step.value;
      }
      // A closed inner container is queued below as a child of the one around it.
      value = step.value;
    } else {
      if (step.outcome == Step::MemberFollows) BV_TRY(parse_key(s));
      value = BV_TRY(parse_value(s));
      // No value means that a bracket was just opened, and the next round must step over it.
      just_opened = !value;
    }
    // The root's own index never gets here, since it is returned above.
    if (value) s.pending.push_back({false, *value, 0});
  }
}

}  // namespace brevantis::bio::mmjson::parser
