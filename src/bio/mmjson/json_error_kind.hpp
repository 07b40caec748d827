/*
 * Lists the ways reading mmJSON can fail and gives each kind two fixed texts, its identifier and a
 * readable message. Both lookups are constexpr switches returning string literals, so nothing is
 * allocated and the views stay valid for the whole run. The nesting limit stands here too, as the
 * parser raises NestingTooDeep once that many containers are open and another one starts.
 */
#pragma once

// What went wrong in mmJSON text, with the message each kind shows.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevantis::bio {

// A new kind needs a case in both enum_name and kind_message; without one it would be shown as
// "NoError" and "no error".
enum class JsonErrorKind : uint8_t {
  NoError,
  // Also given when the parser's pending children do not fit their container, so it need not mean
  // that memory ran out.
  OutOfMemory,
  // A NUL byte where a value should start counts as the end too.
  UnexpectedEnd,
  // The text is empty or holds only blanks.
  MissingRootElement,
  // The first character after any blanks is neither "[" nor "{", so a lone 5 is refused.
  BadRoot,
  ExpectedComma,
  // A member does not start with a double quote, as after the last comma of {"a":1,}.
  MissingObjectKey,
  ExpectedColon,
  // Something other than blanks follows the closed root, as in "[] 1".
  ExpectedEndOfInput,
  // A comma stands where a value should start, as in [,1] or [1,,2].
  UnexpectedComma,
  // No value can start with the character found, as in [1,] or [+1].
  ExpectedValue,
  ExpectedNull,
  ExpectedFalse,
  ExpectedTrue,
  InvalidNumber,
  MissingExponent,
  // json_error_message adds the error's argument as a decimal number to this kind's message, or 0
  // when it has none.
  IllegalCodepoint,
  InvalidUnicodeEscape,
  UnexpectedEndOfUtf16,
  ExpectedU,
  InvalidUtf16TrailSurrogate,
  UnknownEscape,
  InvalidUtf8,
  // Containers nest deeper than the parser accepts.
  NestingTooDeep,
};

// The deepest nesting of arrays and objects a text may have.
inline constexpr size_t kMaxJsonNesting = 10000;

// There is no default label, so compilers that warn about unhandled enumerators can point out a
// missing case.
constexpr std::string_view enum_name(JsonErrorKind k) {
  switch (k) {
    case JsonErrorKind::NoError:
      return "NoError";
    case JsonErrorKind::OutOfMemory:
      return "OutOfMemory";
    case JsonErrorKind::UnexpectedEnd:
      return "UnexpectedEnd";
    case JsonErrorKind::MissingRootElement:
      return "MissingRootElement";
    case JsonErrorKind::BadRoot:
      return "BadRoot";
    case JsonErrorKind::ExpectedComma:
      return "ExpectedComma";
    case JsonErrorKind::MissingObjectKey:
      return "MissingObjectKey";
    case JsonErrorKind::ExpectedColon:
      return "ExpectedColon";
    case JsonErrorKind::ExpectedEndOfInput:
      return "ExpectedEndOfInput";
    case JsonErrorKind::UnexpectedComma:
      return "UnexpectedComma";
    case JsonErrorKind::ExpectedValue:
      return "ExpectedValue";
    case JsonErrorKind::ExpectedNull:
      return "ExpectedNull";
    case JsonErrorKind::ExpectedFalse:
      return "ExpectedFalse";
    case JsonErrorKind::ExpectedTrue:
      return "ExpectedTrue";
    case JsonErrorKind::InvalidNumber:
      return "InvalidNumber";
    case JsonErrorKind::MissingExponent:
      return "MissingExponent";
    case JsonErrorKind::IllegalCodepoint:
      return "IllegalCodepoint";
    case JsonErrorKind::InvalidUnicodeEscape:
      return "InvalidUnicodeEscape";
    case JsonErrorKind::UnexpectedEndOfUtf16:
      return "UnexpectedEndOfUtf16";
    case JsonErrorKind::ExpectedU:
      return "ExpectedU";
    case JsonErrorKind::InvalidUtf16TrailSurrogate:
      return "InvalidUtf16TrailSurrogate";
    case JsonErrorKind::UnknownEscape:
      return "UnknownEscape";
    case JsonErrorKind::InvalidUtf8:
      return "InvalidUtf8";
    case JsonErrorKind::NestingTooDeep:
      return "NestingTooDeep";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "NoError";
}

constexpr std::string_view kind_message(JsonErrorKind k) {
  switch (k) {
    case JsonErrorKind::NoError:
      return "no error";
    case JsonErrorKind::OutOfMemory:
      return "out of memory";
    case JsonErrorKind::UnexpectedEnd:
      return "unexpected end of input";
    case JsonErrorKind::MissingRootElement:
      return "missing root element";
    case JsonErrorKind::BadRoot:
      return "document root must be object or array";
    case JsonErrorKind::ExpectedComma:
      return "expected ,";
    case JsonErrorKind::MissingObjectKey:
      return "missing object key";
    case JsonErrorKind::ExpectedColon:
      return "expected :";
    case JsonErrorKind::ExpectedEndOfInput:
      return "expected end of input";
    case JsonErrorKind::UnexpectedComma:
      return "unexpected comma";
    case JsonErrorKind::ExpectedValue:
      return "expected value";
    case JsonErrorKind::ExpectedNull:
      return "expected 'null'";
    case JsonErrorKind::ExpectedFalse:
      return "expected 'false'";
    case JsonErrorKind::ExpectedTrue:
      return "expected 'true'";
    case JsonErrorKind::InvalidNumber:
      return "invalid number";
    case JsonErrorKind::MissingExponent:
      return "missing exponent";
    case JsonErrorKind::IllegalCodepoint:
      return "illegal unprintable codepoint in string";
    case JsonErrorKind::InvalidUnicodeEscape:
      return "invalid character in unicode escape";
    case JsonErrorKind::UnexpectedEndOfUtf16:
      return "unexpected end of input during UTF-16 surrogate pair";
    case JsonErrorKind::ExpectedU:
      return "expected \\u";
    case JsonErrorKind::InvalidUtf16TrailSurrogate:
      return "invalid UTF-16 trail surrogate";
    case JsonErrorKind::UnknownEscape:
      return "unknown escape";
    case JsonErrorKind::InvalidUtf8:
      return "invalid UTF-8";
    case JsonErrorKind::NestingTooDeep:
      return "nesting too deep";
  }
  return "no error";
}

}  // namespace brevantis::bio
