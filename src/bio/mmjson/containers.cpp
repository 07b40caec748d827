/*
 * Steps through the arrays and objects of the text and stores each one when it closes. Children
 * wait in one pending list shared by all open containers, where the innermost owns the run from
 * its pending_start to the end, with keys and values alternating inside an object.
 * continue_container reads the punctuation and tells the caller what comes next; at a closing
 * bracket it has close_container turn the run into one arena value.
 */
#include "bio/mmjson/parser.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmjson::parser {
namespace {

// Moves the innermost container's pending children into the element or
// member list as one value. A pending run that does not fit the container's
// kind means the parse state broke, which is reported as OutOfMemory.
std::expected<uint64_t, JsonError> close_container(State& s) {
  // There must be an open container; continue_container checks that first.
  const OpenContainer top = s.open.back();
  Arena& a = s.arena;
  // The size before the push is the index the closed container will get, and also the bound for
  // its children, which must already be stored.
  const uint64_t value_count = a.values.size();
  auto broken = [&] { return std::unexpected(error_at(s, JsonErrorKind::OutOfMemory, s.pos)); };
  Value closed;
  if (!top.object) {
    closed.kind = ValueKind::Array;
    closed.start = a.elements.size();
    // Inner containers have written their runs by now, so this one stays unbroken: for [1,[2,3]]
    // the inner array writes 1, 2 and the outer one then 0, 3.
    for (size_t i = top.pending_start; i < s.pending.size(); ++i) {
      const Pending& p = s.pending[i];
      if (p.is_key || p.start >= value_count) return broken();
      a.elements.push_back(p.start);
    }
    closed.end = a.elements.size();
  } else {
    if ((s.pending.size() - top.pending_start) % 2 != 0) return broken();
    closed.kind = ValueKind::Object;
    closed.start = a.members.size();
    for (size_t i = top.pending_start; i < s.pending.size(); i += 2) {
      const Pending& key = s.pending[i];
      const Pending& value = s.pending[i + 1];
      if (!key.is_key || key.start > key.end || key.end > s.size()) return broken();
      if (value.is_key || value.start >= value_count) return broken();
      a.members.push_back({key.start, key.end, value.start});
    }
    closed.end = a.members.size();
  }
  a.values.push_back(closed);
  // Children of the outer containers stand before pending_start and stay.
  s.pending.resize(top.pending_start);
  s.open.pop_back();
  return value_count;
}

}  // namespace

bool push_key(State& s, Span key) {
  if (s.open.empty() || !s.open.back().object) return false;
  s.pending.push_back({true, key.start, key.end});
  return true;
}

std::expected<Step, JsonError> continue_container(State& s, bool just_opened) {
  const size_t n = s.size();
  if (s.open.empty()) return std::unexpected(error_at(s, JsonErrorKind::ExpectedValue, s.pos));
  const bool object = s.open.back().object;
  const Step follows{object ? Step::MemberFollows : Step::ElementFollows, 0};
  if (just_opened) ++s.pos;
  skip_blanks(s);
  if (s.pos == n) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, n));
  const uint8_t c = s.at(s.pos);
  // Tested right after opening too, so [] and {} close with an empty range.
  if (c == (object ? '}' : ']')) {
    ++s.pos;
    return Step{Step::Closed, BV_TRY(close_container(s))};
  }
  if (just_opened) return follows;
  // A wrong closing bracket ends here as well: "[1}" gives ExpectedComma.
  if (c != ',') return std::unexpected(error_at(s, JsonErrorKind::ExpectedComma, s.pos));
  ++s.pos;
  // What follows the comma is left to parse_key, so {"a":1,} fails there with MissingObjectKey.
  if (object) return follows;
  skip_blanks(s);
  if (s.pos == n) return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, n));
  const uint8_t next = s.at(s.pos);
  if (next == '\0') return std::unexpected(error_at(s, JsonErrorKind::UnexpectedEnd, s.pos));
  if (next == ',') return std::unexpected(error_at(s, JsonErrorKind::UnexpectedComma, s.pos));
  if (next == ']' || next == '}') return std::unexpected(error_at(s, JsonErrorKind::ExpectedValue, s.pos));
  return follows;
}

}  // namespace brevantis::bio::mmjson::parser
