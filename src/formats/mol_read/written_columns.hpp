#pragma once

// The fixed columns of V2000 atom and bond lines as writers leave them, read
// together: the bytes of a line are classified at once, so a line costs one
// pass over its bytes instead of a scan per field. A line in any other form
// gives nothing and is read field by field.
//
// Coordinates: each field ten bytes, spaces, an optional "-", one to four
// integer digits, the point in its sixth byte and four decimals. Each is the
// number `plain_decimal` reads (an exact integer over 1e4, at most eight
// significant digits).

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "formats/mol_read/fields.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevantis::formats::mol_read {

namespace written_columns {

// Bit i stands for byte i of the line; the fields start at bytes 0, 10, 20.
constexpr uint32_t kPoints = (1u << 5) | (1u << 15) | (1u << 25);
constexpr uint32_t kDecimals = (0xFu << 6) | (0xFu << 16) | (0xFu << 26);
constexpr uint32_t kIntegers = 0x1Fu | (0x1Fu << 10) | (0x1Fu << 20);
constexpr uint32_t kUnits = (1u << 4) | (1u << 14) | (1u << 24);
constexpr uint32_t kFirsts = 1u | (1u << 10) | (1u << 20);

// Whether the byte classes make every field of the written form: the point
// and the decimals in place, integer digits that run up to the point from
// below the field's first byte, and before them only spaces and at most one
// "-" right before the digits.
constexpr bool written_form(uint32_t digits, uint32_t spaces, uint32_t minuses, uint32_t points) {
  const uint32_t integer_digits = digits & kIntegers;
  const uint32_t integer_others = kIntegers & ~digits;
  const uint32_t integer_minuses = minuses & kIntegers;
  const uint32_t bad = ((points & kPoints) ^ kPoints) | ((digits & kDecimals) ^ kDecimals) |
                       ((integer_digits & kUnits) ^ kUnits) | (digits & kFirsts) |
                       (integer_digits & (integer_others >> 1)) | (integer_others & ~(spaces | minuses)) |
                       ((integer_minuses << 1) & ~integer_digits);
  return bad == 0;
}

// Eight digit values, one a byte, the first digit in the lowest byte, as
// one number.
inline uint32_t eight_digit_value(uint64_t digits) {
  digits = (digits * 10) + (digits >> 8);
  digits = (((digits & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((digits >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
           32;
  return static_cast<uint32_t>(digits);
}

// The value of a field from its four integer digit values after its first
// byte and its four decimals, each four one a byte (non-digits zero).
inline double field_value(uint32_t whole, uint32_t decimals, bool negative) {
  const double value =
      static_cast<double>(eight_digit_value(uint64_t{whole} | (uint64_t{decimals} << 32))) / 1e4;
  return negative ? -value : value;
}

}  // namespace written_columns

// The coordinates of a line of at least 32 bytes in the written form; other
// lines give nothing and are read field by field.
[[gnu::always_inline]] inline std::optional<std::array<double, 3>> written_coordinates(const char* line) {
  using namespace written_columns;
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16));
  const auto bits = [](__m128i a, __m128i b) {
    return static_cast<uint32_t>(_mm_movemask_epi8(a)) | (static_cast<uint32_t>(_mm_movemask_epi8(b)) << 16);
  };
  // Signed compares: a byte of 0x80 and above is below '0'.
  const auto digit_lanes = [](__m128i v) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  };
  const __m128i low_digits = digit_lanes(low);
  const __m128i high_digits = digit_lanes(high);
  const uint32_t digits = bits(low_digits, high_digits);
  const uint32_t spaces = bits(_mm_cmpeq_epi8(low, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(high, _mm_set1_epi8(' ')));
  const uint32_t minuses = bits(_mm_cmpeq_epi8(low, _mm_set1_epi8('-')), _mm_cmpeq_epi8(high, _mm_set1_epi8('-')));
  const uint32_t points = bits(_mm_cmpeq_epi8(low, _mm_set1_epi8('.')), _mm_cmpeq_epi8(high, _mm_set1_epi8('.')));
  if (!written_form(digits, spaces, minuses, points)) return std::nullopt;
  // The digit values, non-digits zero, taken four bytes at a time where
  // each field holds its integer digits and its decimals.
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i low_values = _mm_and_si128(_mm_sub_epi8(low, zero), low_digits);
  const __m128i high_values = _mm_and_si128(_mm_sub_epi8(high, zero), high_digits);
  const auto word = [](__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)); };
  const uint32_t field_minuses = minuses & kIntegers;
  return std::array<double, 3>{
      field_value(word(_mm_srli_si128(low_values, 1)), word(_mm_srli_si128(low_values, 6)),
                  (field_minuses & 0x1Fu) != 0),
      field_value(word(_mm_srli_si128(low_values, 11)), word(high_values), (field_minuses & (0x1Fu << 10)) != 0),
      field_value(word(_mm_srli_si128(high_values, 5)), word(_mm_srli_si128(high_values, 10)),
                  (field_minuses & (0x1Fu << 20)) != 0)};
#else
  const std::optional<double> x = four_place_coordinate(std::string_view(line, 10));
  const std::optional<double> y = four_place_coordinate(std::string_view(line + 10, 10));
  const std::optional<double> z = four_place_coordinate(std::string_view(line + 20, 10));
  if (!x || !y || !z) return std::nullopt;
  return std::array<double, 3>{*x, *y, *z};
#endif
}

namespace written_columns {

// Bit i stands for byte i of a bond line: three counts of three bytes.
constexpr uint32_t kCounts = 0x1FFu;
constexpr uint32_t kCountUnits = (1u << 2) | (1u << 5) | (1u << 8);
// The stereo field's two leading spaces.
constexpr uint32_t kStereoSpaces = (1u << 9) | (1u << 10);

// Whether the byte classes make three right-aligned counts, each digits
// after spaces with at least its last byte a digit, and the stereo field's
// spaces.
constexpr bool written_counts(uint32_t digits, uint32_t spaces) {
  const uint32_t count_digits = digits & kCounts;
  const uint32_t count_others = kCounts & ~digits;
  const uint32_t bad = ((count_digits & kCountUnits) ^ kCountUnits) |
                       (count_digits & (count_others >> 1) & ~kCountUnits) | (count_others & ~spaces) |
                       ((spaces & kStereoSpaces) ^ kStereoSpaces);
  return bad == 0;
}

}  // namespace written_columns

struct WrittenBondCounts {
  uint32_t first;
  uint32_t second;
  uint32_t type;
};

// A bond line of exactly twelve bytes as writers put it for a bond drawn
// plain: three counts as `right_aligned_count` reads them, then "  0".
[[gnu::always_inline]] inline std::optional<WrittenBondCounts> written_bond_counts(std::string_view line) {
  using namespace written_columns;
  if (line.size() != 12 || line[11] != '0') return std::nullopt;
#if defined(__SSE2__)
  // The twelve bytes, the last four lanes zero.
  uint32_t tail;
  std::memcpy(&tail, line.data() + 8, 4);
  const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line.data())),
                                           _mm_cvtsi32_si128(static_cast<int>(tail)));
  const __m128i digit_lanes =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const auto digits = static_cast<uint32_t>(_mm_movemask_epi8(digit_lanes));
  const auto spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
  if (!written_counts(digits, spaces)) return std::nullopt;
  // Every byte of a count that is not a digit is a space, whose low four
  // bits are zero, so the low four bits of each byte are its digit value.
  const auto count = [&](size_t start) {
    return uint32_t(line[start] & 0xF) * 100 + uint32_t(line[start + 1] & 0xF) * 10 + uint32_t(line[start + 2] & 0xF);
  };
  return WrittenBondCounts{count(0), count(3), count(6)};
#else
  if (line[9] != ' ' || line[10] != ' ') return std::nullopt;
  const std::optional<uint32_t> first = right_aligned_count(line.substr(0, 3));
  const std::optional<uint32_t> second = right_aligned_count(line.substr(3, 3));
  const std::optional<uint32_t> type = right_aligned_count(line.substr(6, 3));
  if (!first || !second || !type) return std::nullopt;
  return WrittenBondCounts{*first, *second, *type};
#endif
}

}  // namespace brevantis::formats::mol_read
