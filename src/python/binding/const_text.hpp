#pragma once

// Text assembled at compile time, for families of declarations whose names
// and docstrings differ only by a number or a word: the family is written
// once and each member's text is built from its parameters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevantis::py {

struct ConstText {
  std::array<char, 192> chars{};
  size_t size = 0;

  constexpr const char* c_str() const { return chars.data(); }
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

namespace const_text_detail {
// Leaves room for the terminating zero; running past the end is not a
// constant expression, so an oversized text fails to compile.
constexpr void append(ConstText& t, std::string_view s) {
  for (char c : s) {
    if (t.size + 1 >= t.chars.size()) throw "text too long";
    t.chars[t.size++] = c;
  }
}
constexpr void append(ConstText& t, const ConstText& s) { append(t, s.view()); }
}  // namespace const_text_detail

template <class... P>
consteval ConstText text(const P&... parts) {
  ConstText t;
  (const_text_detail::append(t, parts), ...);
  return t;
}

// The decimal digits of `n`.
consteval ConstText number(uint64_t n) {
  char digits[20] = {};
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  ConstText t;
  while (count != 0) t.chars[t.size++] = digits[--count];
  return t;
}

}  // namespace brevantis::py
