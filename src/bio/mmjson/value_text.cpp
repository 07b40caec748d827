/*
 * Turns a parsed value into the text a CIF file would hold for it. The kind decides how a value's
 * range is read: for numbers and strings it counts bytes of the buffer, for arrays it counts
 * entries of the arena's element list. Byte ranges go through one function that checks bounds and
 * UTF-8 before the text is used.
 */
#include "bio/mmjson/value_text.hpp"

#include "bio/cif/writer.hpp"
#include "diagnostics/try.hpp"
#include "strings/utf8.hpp"

namespace brevantis::bio::mmjson {
std::string type_name(const Value& v) {
  switch (v.kind) {
    case ValueKind::Null:
      return "<null>";
    case ValueKind::Boolean:
      return v.flag ? "<true>" : "<false>";
    case ValueKind::Number:
      return "<double>";
    case ValueKind::String:
      return "<string>";
    case ValueKind::Array:
      return "<array>";
    case ValueKind::Object:
      return "<object>";
  }
  return "<null>";
}

std::expected<std::string_view, MmjsonValueError> span_text(Span span, std::string_view buffer) {
  // With start <= end <= size established, neither the substr call nor the subtraction can go out
  // of range.
  if (span.start > span.end || span.end > buffer.size()) {
    return std::unexpected(MmjsonValueError::InvalidSpan{span.start, span.end});
  }
  const std::string_view text = buffer.substr(span.start, span.end - span.start);
  const size_t valid = strings::utf8_valid_up_to(text);
  // The offset is given relative to the whole buffer, not to the span.
  if (valid != text.size()) return std::unexpected(MmjsonValueError::InvalidUtf8{span.start + valid});
  return text;
}

// An array's text is its elements' texts joined by blanks, each element
// being a number or a string. (Columns of mmJSON hold scalars; this keeps
// every element of a nested array rather than repeating its first.)
std::expected<std::string, MmjsonValueError> cif_value_text(const Value& value, const Arena& arena,
                                                            std::string_view buffer) {
  switch (value.kind) {
    case ValueKind::Null:
      // Returned without quotes, which sets it apart from a string holding a question mark.
      return std::string("?");
    case ValueKind::Boolean:
      return std::string(value.flag ? "YES" : "NO");
    case ValueKind::Number:
      return std::string(BV_TRY(span_text({value.start, value.end}, buffer)));
    case ValueKind::String:
      return cif::quote_value(std::string(BV_TRY(span_text({value.start, value.end}, buffer))));
    case ValueKind::Object:
      return std::unexpected(MmjsonValueError::UnexpectedType{type_name(value)});
    case ValueKind::Array:
      break;
  }
  std::string joined;
  for (uint64_t i = value.start; i < value.end; ++i) {
    // Both index steps are checked, first into the element list and then into the values.
    if (i >= arena.elements.size() || arena.elements[i] >= arena.values.size()) {
      return std::unexpected(MmjsonValueError::MissingArrayFirstElement{});
    }
    const Value& element = arena.values[arena.elements[i]];
    if (element.kind != ValueKind::Number && element.kind != ValueKind::String) {
      return std::unexpected(MmjsonValueError::InvalidArrayElement{type_name(element)});
    }
    if (i > value.start) joined.push_back(' ');
    joined.append(BV_TRY(span_text({element.start, element.end}, buffer)));
  }
  // Quoting is applied once to the joined text, not per element, so the array [1, "a b"] is quoted
  // as the single text 1 a b. An empty array passes an empty text.
  return cif::quote_value(std::move(joined));
}

}  // namespace brevantis::bio::mmjson
