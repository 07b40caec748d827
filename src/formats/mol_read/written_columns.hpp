#pragma once

// The fixed columns of V2000 atom and bond lines as writers leave them, read
// together: the bytes of a line are classified at once, so a line costs one
// pass over its bytes instead of a scan per field. A line in any other form
// gives nothing and is read field by field.
//
// Coordinates: each field ten bytes, spaces, an optional "-", one to four
// integer digits, the point in its sixth byte and four decimals. Each is an
// exact integer of at most eight digits over 1e4, so one division gives the
// correctly rounded value `read_decimal_text` gives.

#include <array>
#include <bit>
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

constexpr uint32_t kRequired = kPoints | kDecimals | kUnits | kFirsts;

// Whether the byte classes make every field of the written form: the point
// and the decimals in place, integer digits that run up to the point from
// below the field's first byte, and before them only spaces and at most one
// "-" right before the digits. `blanks` holds the spaces of the integer
// columns and the points of the point columns; its other bits do not count.
// A field's non-digit integer columns must be a run from its first byte:
// adding one at that byte then carries past the run and leaves no bit of
// it, and lands just above its last byte, the one place a "-" may stand.
constexpr bool written_form(uint32_t digits, uint32_t blanks, uint32_t minuses) {
  const uint32_t others = kIntegers & ~digits;
  const uint32_t past = others + kFirsts;
  const uint32_t last_other = past >> 1;
  // The points, decimals and units are there and the first bytes are no
  // digits: those bits lie apart, so one comparison asks for all of them.
  const uint32_t fixed = (blanks & kPoints) | ((digits ^ kFirsts) & (kDecimals | kUnits | kFirsts));
  const uint32_t bad =
      (fixed ^ kRequired) | (past & others) | (others & ~(blanks | (last_other & minuses)));
  return bad == 0;
}

#if defined(__SSE2__)
// The sign bits to give the values of the three fields, for each set of
// negative fields (bit 0 the first field): the first two, then the third.
struct FieldSigns {
  alignas(16) double xy[2];
  alignas(16) double z[2];
};
inline constexpr std::array<FieldSigns, 8> kFieldSigns = [] {
  std::array<FieldSigns, 8> signs{};
  for (unsigned n = 0; n < 8; ++n) {
    signs[n] = {{(n & 1) != 0 ? -0.0 : 0.0, (n & 2) != 0 ? -0.0 : 0.0}, {(n & 4) != 0 ? -0.0 : 0.0, 0.0}};
  }
  return signs;
}();

// Which fields hold a "-" (bit 0 the first), from the bits of the line's
// minus bytes: in the written form they lie only in the integer columns,
// where adding all ones to a field's five bits carries into the point's bit
// exactly when one of them is set; one multiplication gathers the three
// carries.
constexpr unsigned negative_fields(uint32_t minuses) {
  const uint32_t carries = ((minuses & kIntegers) + kIntegers) & kPoints;
  return (((carries >> 5) * 0x40201u) >> 18) & 7u;
}

// The three fields' values from the digit values of the line's first 32
// bytes (non-digits zero), `low` bytes 0-15 and `high` bytes 16-31, each
// field's value negated where its bit of `negative` (1, 2, 4) is set. The
// eight digits of each field (four before the point, four after) are put
// side by side and paired up in three steps, ten, a hundred and ten
// thousand, into one exact integer per field, which a single division by
// 1e4 rounds as `read_decimal_text` does.
inline std::array<double, 3> field_values(__m128i low, __m128i high, unsigned negative) {
  const __m128i zero = _mm_setzero_si128();
  // Bytes 0-3 of each: a field's integer digits, then bytes 4-7 its decimals.
  const __m128i x = _mm_unpacklo_epi32(_mm_srli_si128(low, 1), _mm_srli_si128(low, 6));
  const __m128i y = _mm_unpacklo_epi32(_mm_srli_si128(low, 11), high);
  const __m128i z = _mm_unpacklo_epi32(_mm_srli_si128(high, 5), _mm_srli_si128(high, 10));
  const __m128i xy = _mm_unpacklo_epi64(x, y);
  const __m128i tens = _mm_set1_epi32(0x0001000A);
  const __m128i hundreds = _mm_set1_epi32(0x00010064);
  const __m128i ten_thousands = _mm_set1_epi32(0x00012710);
  const __m128i x_pairs = _mm_madd_epi16(_mm_unpacklo_epi8(xy, zero), tens);
  const __m128i y_pairs = _mm_madd_epi16(_mm_unpackhi_epi8(xy, zero), tens);
  const __m128i z_pairs = _mm_madd_epi16(_mm_unpacklo_epi8(z, zero), tens);
  // Every value up to the last step has at most four digits, so packing
  // to 16 bits keeps it.
  const __m128i xy_quads = _mm_madd_epi16(_mm_packs_epi32(x_pairs, y_pairs), hundreds);
  const __m128i z_quads = _mm_madd_epi16(_mm_packs_epi32(z_pairs, z_pairs), hundreds);
  const __m128i numbers = _mm_madd_epi16(_mm_packs_epi32(xy_quads, z_quads), ten_thousands);
  const __m128d scale = _mm_set1_pd(1e4);
  const FieldSigns& signs = kFieldSigns[negative];
  const __m128d xy_signs = _mm_load_pd(signs.xy);
  const __m128d z_signs = _mm_load_pd(signs.z);
  const __m128d xy_values = _mm_xor_pd(_mm_div_pd(_mm_cvtepi32_pd(numbers), scale), xy_signs);
  const __m128d z_value = _mm_xor_pd(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(numbers, 8)), scale), z_signs);
  return std::array<double, 3>{_mm_cvtsd_f64(xy_values), _mm_cvtsd_f64(_mm_unpackhi_pd(xy_values, xy_values)),
                               _mm_cvtsd_f64(z_value)};
}
#endif

}  // namespace written_columns

// The coordinates of a line of at least 32 bytes in the written form; other
// lines give nothing and are read field by field.
inline std::optional<std::array<double, 3>> written_coordinates(const char* line) {
  using namespace written_columns;
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16));
  const auto bits = [](__m128i a, __m128i b) {
    return static_cast<uint32_t>(_mm_movemask_epi8(a)) | (static_cast<uint32_t>(_mm_movemask_epi8(b)) << 16);
  };
  // A byte less '0' is a digit's value exactly when it is at most 9 read
  // unsigned: every other byte wraps past it.
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i low_less_zero = _mm_sub_epi8(low, zero);
  const __m128i high_less_zero = _mm_sub_epi8(high, zero);
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i low_digits = _mm_cmpeq_epi8(_mm_min_epu8(low_less_zero, nine), low_less_zero);
  const __m128i high_digits = _mm_cmpeq_epi8(_mm_min_epu8(high_less_zero, nine), high_less_zero);
  const uint32_t digits = bits(low_digits, high_digits);
  // The form asks for spaces only in the integer columns and for points only
  // in the columns between them and the decimals, so one compare, with the
  // point in those columns and the space in every other, finds both.
  const __m128i low_blanks = _mm_setr_epi8(' ', ' ', ' ', ' ', ' ', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                           ' ', '.');
  const __m128i high_blanks = _mm_setr_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '.', ' ', ' ', ' ', ' ',
                                            ' ', ' ');
  const uint32_t blanks_or_points = bits(_mm_cmpeq_epi8(low, low_blanks), _mm_cmpeq_epi8(high, high_blanks));
  const uint32_t minuses = bits(_mm_cmpeq_epi8(low, _mm_set1_epi8('-')), _mm_cmpeq_epi8(high, _mm_set1_epi8('-')));
  if (!written_form(digits, blanks_or_points, minuses)) return std::nullopt;
  // The digit values, non-digits zero.
  const __m128i low_values = _mm_and_si128(low_less_zero, low_digits);
  const __m128i high_values = _mm_and_si128(high_less_zero, high_digits);
  return field_values(low_values, high_values, negative_fields(minuses));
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

namespace written_columns {

// The first eight bytes of a line of at least eight, the first in the
// lowest byte.
inline uint64_t bytes_0_to_7(std::string_view line) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t word;
  std::memcpy(&word, line.data(), 8);
  return word;
}

// The value of the three-byte count at byte `start` (at most 6) of a line
// whose first eight bytes are `head` and whose count holds only digits and
// spaces, its last byte `last`. A space's low four bits are zero, so the low
// four bits of each byte are its digit value; one multiplication makes each
// byte lane ten times its digit plus the next one (at most 99, so no lane
// carries), and a count is ten times its first lane plus its last digit.
inline uint32_t count_value(uint64_t head, unsigned start, char last) {
  const uint64_t digits = head & 0x0F0F0F0F0F0F0F0Full;
  const uint64_t pairs = digits * 10 + (digits >> 8);
  return 10 * static_cast<uint32_t>((pairs >> (8 * start)) & 0xFF) + (static_cast<uint32_t>(last) & 0xF);
}

}  // namespace written_columns

// Columns 35-69 of an atom line as a writer leaves them when every field
// after the symbol holds its default: each field would be skipped, so the
// line sets nothing past its symbol and its coordinates.
inline constexpr std::string_view kDefaultAtomFields = " 0  0  0  0  0  0  0  0  0  0  0  0";

// Whether the line holds `kDefaultAtomFields` from byte 34 on: nearly every
// atom line does, so its 35 bytes are compared sixteen at a time, the last
// sixteen overlapping the middle ones.
inline bool default_atom_fields(std::string_view line) {
  constexpr size_t kStart = 34;
  constexpr size_t kSize = kDefaultAtomFields.size();
  if (line.size() < kStart + kSize) return false;
#if defined(__SSE2__)
  static_assert(kSize > 32 && kSize <= 48);
  const char* s = line.data() + kStart;
  const char* d = kDefaultAtomFields.data();
  const auto same = [&](size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)));
  };
  return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(same(0), same(16)), same(kSize - 16))) == 0xFFFF;
#else
  return line.substr(kStart, kSize) == kDefaultAtomFields;
#endif
}

struct WrittenBondCounts {
  uint32_t first;
  uint32_t second;
  uint32_t type;
};

// A bond line of exactly twelve bytes as writers put it for a bond without
// stereo: three counts as `right_aligned_count` reads them, then "  0". Its
// counts go to `out`; false for any other line. A loop over many lines keeps
// the counts in registers this way, where an optional would be kept in memory.
inline bool read_written_bond_counts(std::string_view line, WrittenBondCounts& out) {
  using namespace written_columns;
  if (line.size() != 12 || line[11] != '0') return false;
#if defined(__SSE2__)
  // The twelve bytes, the last four lanes zero.
  const uint64_t head = bytes_0_to_7(line);
  uint32_t tail;
  std::memcpy(&tail, line.data() + 8, 4);
  const __m128i bytes = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(head)),
                                           _mm_cvtsi32_si128(static_cast<int>(tail)));
  // As for the coordinates: a digit less '0' is at most 9 read unsigned.
  const __m128i less_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i digit_lanes = _mm_cmpeq_epi8(_mm_min_epu8(less_zero, _mm_set1_epi8(9)), less_zero);
  const auto digits = static_cast<uint32_t>(_mm_movemask_epi8(digit_lanes));
  const auto spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
  if (!written_counts(digits, spaces)) return false;
  out = WrittenBondCounts{count_value(head, 0, line[2]), count_value(head, 3, line[5]),
                          count_value(head, 6, line[8])};
  return true;
#else
  if (line[9] != ' ' || line[10] != ' ') return false;
  const std::optional<uint32_t> first = right_aligned_count(line.substr(0, 3));
  const std::optional<uint32_t> second = right_aligned_count(line.substr(3, 3));
  const std::optional<uint32_t> type = right_aligned_count(line.substr(6, 3));
  if (!first || !second || !type) return false;
  out = WrittenBondCounts{*first, *second, *type};
  return true;
#endif
}

// The same counts as an optional, for a single line.
inline std::optional<WrittenBondCounts> written_bond_counts(std::string_view line) {
  WrittenBondCounts counts;
  if (!read_written_bond_counts(line, counts)) return std::nullopt;
  return counts;
}

}  // namespace brevantis::formats::mol_read
