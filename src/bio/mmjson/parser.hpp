#pragma once

// The JSON parser of mmJSON text. It works in place on one copy of the
// text: strings are unescaped where they stand and every value is a flat
// record in an arena, numbers and strings by their byte span. Containers are
// kept on an explicit stack, so nesting costs no native stack.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/mmjson/mmjson_errors.hpp"

namespace brevantis::bio::mmjson {

enum class ValueKind : uint8_t { Null, Boolean, Number, String, Array, Object };

// A number or string: its byte span in the working copy; an array: its range
// in the element list; an object: its range in the member list.
struct Value {
  ValueKind kind = ValueKind::Null;
  uint8_t flag = 0;  // a boolean's value
  uint64_t start = 0;
  uint64_t end = 0;
};

struct Member {
  uint64_t key_start = 0;
  uint64_t key_end = 0;
  uint64_t value = 0;
};

struct Arena {
  std::vector<Value> values;
  std::vector<uint64_t> elements;  // value indices, each array's run in order
  std::vector<Member> members;     // each object's run in file order, duplicates kept
};

struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
};

namespace parser {

// A child of a still-open container: a key span or a value index.
struct Pending {
  bool is_key = false;
  uint64_t start = 0;  // key start, or the value index
  uint64_t end = 0;
};

struct OpenContainer {
  bool object = false;
  size_t pending_start = 0;
};

struct State {
  std::string_view text;  // as given, outliving the state: error positions count over it
  std::string buffer;     // the working copy, rewritten in place
  size_t pos = 0;
  Arena arena;
  std::vector<Pending> pending;
  std::vector<OpenContainer> open;

  explicit State(std::string_view input) : text(input), buffer(input) {}
  size_t size() const { return buffer.size(); }
  uint8_t at(size_t i) const { return static_cast<uint8_t>(buffer[i]); }
};

// The error at `offset`, with its line and column in the text as given.
JsonError error_at(const State& s, JsonErrorKind kind, size_t offset,
                   std::optional<uint32_t> argument = std::nullopt);

inline bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
void skip_blanks(State& s);

struct ScannedString {
  Span span;
  bool needs_unescape = false;  // the read position is on the first backslash
};

// From the opening quote: the whole string when it holds no escape, or the
// stop at its first backslash.
std::expected<ScannedString, JsonError> scan_string(State& s);
// From the first backslash to the closing quote, writing the decoded text
// over the source; ends it with a NUL and gives [span_start, write end).
std::expected<Span, JsonError> unescape_string(State& s, uint64_t span_start);
// Four hexadecimal digits at the read position.
std::expected<uint16_t, JsonError> read_hex4(State& s);
// A whole string from its opening quote, decoded.
std::expected<Span, JsonError> read_string(State& s);

std::expected<void, JsonError> parse_null(State& s);
std::expected<void, JsonError> parse_false(State& s);
std::expected<void, JsonError> parse_true(State& s);
// A number by the JSON grammar; its text is its span.
std::expected<Span, JsonError> parse_number(State& s);

// False, and nothing pushed, unless the innermost open container is an object.
bool push_key(State& s, Span key);

struct Step {
  enum Outcome : uint8_t { ElementFollows, MemberFollows, Closed };
  Outcome outcome = ElementFollows;
  uint64_t value = 0;  // the closed container's value index
};

// Called right after an opening bracket (`just_opened`, the read position on
// it) or after each value inside the innermost container.
std::expected<Step, JsonError> continue_container(State& s, bool just_opened);

// The whole text: the arena index of the root array or object.
std::expected<uint64_t, JsonError> parse(State& s);

}  // namespace parser

}  // namespace brevantis::bio::mmjson
