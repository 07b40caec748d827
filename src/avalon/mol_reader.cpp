/*
 * Parses the text of a MolBlock into an AvalonMolecule, or returns the message of the first
 * failure. read_mol_block takes the four header lines in order, then hands the same LineCursor
 * either to read_v3000 or to the V2000 functions for atoms, bonds, atom lists, text blocks and
 * properties. The cursor is the shared state: some functions move to their line themselves and
 * others expect to be on it already, so the next_line calls between them matter. Counts and
 * coordinates are parsed strictly, while most other fixed-column fields read as zero when blank or
 * malformed.
 */
#include "avalon/mol_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "avalon/symbols.hpp"
#include "elements/element.hpp"

namespace brevantis::avalon {
namespace molfile {
namespace {

// A longer line is split, and its remainder is read as the next line.
constexpr size_t kMaxLineBytes = 4001;
constexpr size_t kMaxStoredChars = 200;
constexpr std::string_view kEndOfBlock = "unexpected end of MolBlock";
constexpr std::string_view kOutsideTable = "property atom index is outside the atom table";

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Tells whether cutting at byte i leaves UTF-8 characters whole; the end of the text counts as a
// boundary.
bool boundary(std::string_view s, size_t i) {
  return i >= s.size() || !continuation(static_cast<unsigned char>(s[i]));
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The byte length of a White_Space character other than ASCII ending at
// `end`, or 0.
size_t unicode_space_before(std::string_view s, size_t end) {
  auto ends_with = [&](std::string_view tail) {
    return end >= tail.size() && s.substr(end - tail.size(), tail.size()) == tail;
  };
  static constexpr std::string_view kSpaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view sp : kSpaces) {
    if (ends_with(sp)) return sp.size();
  }
  return 0;
}

// Reuses the backward test, so the match must have exactly the tried length; otherwise a two-byte
// space ending there would also pass when three bytes are tried.
size_t unicode_space_at(std::string_view s, size_t start) {
  for (size_t len : {size_t{2}, size_t{3}}) {
    if (start + len <= s.size() && unicode_space_before(s, start + len) == len) return len;
  }
  return 0;
}

// Splits at ASCII white space only. The results are views into `s` and hold no copy.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && ascii_space(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !ascii_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Scanf-like fields of the second header line (blanks already zeros).
struct HeaderScanner {
  std::string_view s;
  // Moves past a field once its digits are taken, so the next call goes on from there.
  size_t pos;

  // False when only white space remains.
  bool skip_space() {
    while (pos < s.size() &&
           (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\f' || s[pos] == '\r')) {
      ++pos;
    }
    return pos < s.size();
  }
  // An integer of at most `width` characters; none when no digit is taken.
  std::optional<int64_t> integer(size_t width, int64_t lo, int64_t hi) {
    if (!skip_space()) return std::nullopt;
    // The width counts from the first character after the white space and includes the sign: with
    // width 2, "-12" reads as -1 and leaves the "2".
    size_t i = pos, limit = std::min(s.size(), pos + width);
    bool negative = false;
    if (i < limit && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t digits = i;
    while (i < limit && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return std::nullopt;
    pos = i;
    int64_t v = 0;
    for (size_t k = digits; k < i; ++k) {
      // Stops before the next step could overflow. The position has already moved past the digits,
      // so the following field is still read from the right place.
      if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) return 0;
      v = v * 10 + (s[k] - '0');
    }
    if (negative) v = -v;
    // A value out of range counts as 0, not as a missing field, so the caller keeps scanning.
    return v < lo || v > hi ? 0 : v;
  }
  std::optional<float> real(size_t width) {
    if (!skip_space()) return std::nullopt;
    size_t i = pos, limit = std::min(s.size(), pos + width);
    const size_t start = i;
    if (i < limit && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < limit && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < limit && s[i] == '.') {
      ++i;
      while (i < limit && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < limit && (s[i] == 'e' || s[i] == 'E')) {
      size_t j = i + 1;
      if (j < limit && (s[j] == '+' || s[j] == '-')) ++j;
      const size_t exp_digits = j;
      while (j < limit && s[j] >= '0' && s[j] <= '9') ++j;
      // An exponent is taken only with at least one digit; "1e" reads as 1 and leaves the "e".
      if (j > exp_digits) i = j;
    }
    pos = i;
    std::string_view token = s.substr(start, i - start);
    // std::from_chars does not accept a leading plus sign.
    if (!token.empty() && token[0] == '+') token.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec == std::errc::result_out_of_range) return token[0] == '-' ? -HUGE_VALF : HUGE_VALF;
    if (ec != std::errc() || p != token.data() + token.size()) return 0.0f;
    return static_cast<float>(v);
  }
};

// Reads scales, energy and registry number in that order and stops at the first field without
// digits, leaving the rest as they were. The caller ensures that the line reaches past byte 21.
void read_header_numbers(std::string_view line, AvalonMolecule& m) {
  std::string copy(line);
  for (size_t i = 22; i < copy.size(); ++i) {
    // Blanks become zeros so that the scanner cannot skip them and shift the columns; " 1" turns
    // into "01" and still reads as 1.
    if (copy[i] == ' ') copy[i] = '0';
  }
  HeaderScanner scan{copy, 22};
  auto scale1 = scan.integer(2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!scale1) return;
  m.scale1 = static_cast<int32_t>(*scale1);
  auto scale2 = scan.real(10);
  if (!scale2) return;
  m.scale2 = *scale2;
  auto energy = scan.real(12);
  if (!energy) return;
  m.energy = *energy;
  auto registry =
      scan.integer(6, std::numeric_limits<int64_t>::min() + 1, std::numeric_limits<int64_t>::max());
  if (registry) m.registry_number = *registry;
}

// Moves to each list line itself and ends on the last one read. The atom index is not compared
// with the atom table, and a count of zero or less reads nothing.
Status read_atom_lists(LineCursor& cursor, AvalonMolecule& m, int32_t count) {
  std::vector<AvalonSymbolList> lists;
  for (int32_t n = 0; n < count; ++n) {
    if (!cursor.next_line()) return fail(kEndOfBlock);
    const std::string_view line = cursor.line();
    const auto w = words(line);
    if (w.empty()) return fail("atom list is missing atom index");
    const auto atom = parse_int_strict(w[0], "atom-list index");
    if (!atom) return std::unexpected(std::move(atom.error()));
    const bool inclusive = w.size() >= 2 && w[1] == "F";
    if (w.size() < 3) return fail("atom list is missing element count");
    const auto elements = parse_unsigned(w[2]);
    // Entries past the line's end read as "*"; a line of at most 4001 bytes
    // holds fewer than 1000 of them, so larger counts cannot be real lists.
    if (!elements || *elements > 1000) return fail("invalid atom-list element count");
    AvalonSymbolList list;
    list.atom = *atom;
    list.inclusive = inclusive;
    for (uint64_t k = 0; k < *elements; ++k) {
      // The element count comes from the third word, but the entries sit in fixed columns four
      // bytes wide: the first in bytes 11 to 14, the third in 19 to 22.
      const int32_t z = int_field_or_zero(cursor.column(11 + 4 * k, 15 + 4 * k));
      if (z < 0 || z > 255) return fail("invalid atom-list atomic number");
      const auto symbol = elements::vocabulary::element_symbol(z);
      if (!symbol)
        return std::unexpected(
            fmt::format("periodic-table field symbol is unavailable for atomic number {}", z));
      if (k > 0) list.symbols += ',';
      list.symbols += *symbol;
    }
    lists.push_back(std::move(list));
  }
  if (count > 0) {
    // Lists are stored last line first.
    std::reverse(lists.begin(), lists.end());
    m.symbol_lists = std::move(lists);
  }
  return {};
}

// Expects the cursor on the first coordinate line and leaves it after the last text line. Each
// entry takes two lines, and coordinates missing from the first keep their defaults.
Status read_stext(LineCursor& cursor, AvalonMolecule& m, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    if (!cursor.has_line()) return fail(kEndOfBlock);
    const auto w = words(cursor.line());
    AvalonSTextLine entry;
    if (w.size() >= 1) {
      auto x = parse_real(w[0], "S-text x");
      if (!x) return std::unexpected(std::move(x.error()));
      entry.x = *x;
    }
    if (w.size() >= 2) {
      auto y = parse_real(w[1], "S-text y");
      if (!y) return std::unexpected(std::move(y.error()));
      entry.y = *y;
    }
    if (!cursor.next_line()) return fail(kEndOfBlock);
    entry.text = take_chars(cursor.line(), kMaxStoredChars);
    m.stext_lines.push_back(std::move(entry));
    // The result is not checked here because the input may end after the last entry; a later read
    // notices through has_line.
    cursor.next_line();
  }
  return {};
}

// Applies the (atom, value) entries of a CHG, RAD, SUB or ISO line.
template <class Apply>
Status property_entries(std::string_view line, size_t atom_count, Apply apply) {
  const auto w = words(line.size() > 6 ? line.substr(6) : std::string_view{});
  if (w.empty()) return fail("property line has no entry count");
  const auto n = parse_unsigned(w[0]);
  if (!n) return fail("invalid property entry count");
  // Two entries need five words, the count included. The limit of 8 is tested first, so doubling
  // the count cannot overflow.
  if (*n > 8 || 2 * *n >= w.size()) return fail("property line entry count exceeds its source fields");
  for (size_t i = 0; i < *n; ++i) {
    const auto atom = parse_unsigned(w[2 * i + 1]);
    if (!atom) return fail("invalid property atom index");
    const auto value = parse_int_strict(w[2 * i + 2], "property value");
    if (!value) return std::unexpected(std::move(value.error()));
    if (*atom < 1 || *atom > atom_count) return fail(kOutsideTable);
    // Entries take effect one by one, so those before a failing entry have already been applied.
    apply(static_cast<size_t>(*atom - 1), *value);
  }
  return {};
}

struct IsotopeRule {
  std::string_view symbol;
  // The accepted mass range, and the mass from which the difference is counted.
  int32_t lo, hi, base;
};
constexpr IsotopeRule kIsotopes[] = {
    {"H", 1, 3, 1},     {"Li", 6, 7, 7},    {"B", 10, 11, 11}, {"C", 12, 14, 12},    {"N", 13, 15, 14},
    {"O", 16, 18, 16},  {"F", 18, 19, 19},  {"P", 31, 33, 31}, {"S", 32, 36, 32},    {"Cl", 35, 37, 35},
    {"Co", 56, 61, 59}, {"Br", 79, 81, 80}, {"Y", 88, 90, 89}, {"I", 123, 131, 127},
};

// Turns an absolute mass into a difference: 13 on C gives 1, 6 on Li gives -1. Symbol "R" stores
// the value unchanged.
void apply_isotope(AvalonMolecule& m, size_t atom, int32_t v) {
  AvalonAtom& a = m.atoms[atom];
  if (a.atom_symbol == "R") {
    a.mass_difference = v;
    return;
  }
  for (const IsotopeRule& r : kIsotopes) {
    if (a.atom_symbol == r.symbol && v >= r.lo && v <= r.hi) {
      a.mass_difference = v - r.base;
      return;
    }
  }
  // A mass outside the table is kept as a property line with one entry; 15 on the fifth atom, a C,
  // becomes "M  ISO  1   5  15".
  m.prop_lines.push_back(fmt::format("M  ISO  1 {:>3} {:>3}", atom + 1, v));
}

// Lines with these tags are dropped, while other unrecognized lines are kept in prop_lines.
constexpr std::string_view kSkippedProperties[] = {"M  ALS", "M  SLB", "M  STY", "M  SAL", "M  SBL",
                                                   "M  SDI", "M  SMT", "M  SBV", "M  SCL", "M  SAP",
                                                   "M  SDT", "M  SDD", "M  SED", "M  SDS"};

}  // namespace

// Accepts CR, LF and CR LF endings. The current line is cleared first, so has_line reports a
// failed read.
bool LineCursor::next_line() {
  line_.reset();
  if (pos_ >= text_.size()) return false;
  const std::string_view rest = text_.substr(pos_);
  const size_t found = rest.find_first_of("\r\n");
  size_t end = std::min({found, rest.size(), kMaxLineBytes});
  // A line ending exactly at the limit is not cut, and its terminator is consumed below. A line of
  // 5000 ASCII bytes gives one of 4001 and one of 999.
  const bool cut = end == kMaxLineBytes && (found == std::string_view::npos || found > kMaxLineBytes);
  size_t next = end;
  if (next < rest.size() && rest[next] == '\r') {
    ++next;
    if (next < rest.size() && rest[next] == '\n') ++next;
  } else if (next < rest.size() && rest[next] == '\n') {
    ++next;
  }
  pos_ += next;
  ++line_number_;
  // A cut inside a character fails the read although the position and line number have moved on.
  if (cut && !boundary(rest, end)) return false;
  // Trailing white space is gone before callers test the length, so those tests measure real
  // content.
  line_ = trim_end(rest.substr(0, end));
  return true;
}

// Returns bytes a up to but not including b, clipped to the line. It is empty when there is no
// line, when a lies past its end, or when either edge would split a character.
std::string_view LineCursor::column(size_t a, size_t b) const {
  if (!line_) return {};
  const std::string_view s = *line_;
  if (a >= s.size()) return {};
  b = std::min(b, s.size());
  if (!boundary(s, a) || !boundary(s, b)) return {};
  return s.substr(a, b - a);
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    if (ascii_space(s.back())) {
      s.remove_suffix(1);
    } else if (size_t n = unicode_space_before(s, s.size())) {
      s.remove_suffix(n);
    } else {
      break;
    }
  }
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_end(s);
  while (!s.empty()) {
    if (ascii_space(s.front())) {
      s.remove_prefix(1);
    } else if (size_t n = unicode_space_at(s, 0)) {
      s.remove_prefix(n);
    } else {
      break;
    }
  }
  return s;
}

// Counts characters, not bytes, and never cuts one in half, so the result can be longer than n
// bytes.
std::string take_chars(std::string_view text, size_t n) {
  size_t i = 0, chars = 0;
  while (i < text.size() && chars < n) {
    ++i;
    while (i < text.size() && continuation(static_cast<unsigned char>(text[i]))) ++i;
    ++chars;
  }
  return std::string(text.substr(0, i));
}

namespace {
// Takes an optional sign and digits with outer white space trimmed; an empty field or any other
// character gives none.
std::optional<int32_t> parse_int(std::string_view field) {
  field = trim(field);
  bool negative = false;
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Lets 2147483648 through so that -2147483648 can be read; the range check after the sign
    // rejects the positive value. Stopping here also keeps long digit runs from overflowing.
    if (v > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}
}  // namespace

// For optional columns: blank, malformed and overflowing fields all read as 0 and cannot be told
// apart.
int32_t int_field_or_zero(std::string_view field) { return parse_int(field).value_or(0); }

std::expected<int32_t, std::string> parse_int_strict(std::string_view field, std::string_view name) {
  if (auto v = parse_int(field)) return *v;
  return std::unexpected("invalid " + std::string(name));
}

std::expected<float, std::string> parse_real(std::string_view field, std::string_view name) {
  field = trim(field);
  std::string_view body = field;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  // A second sign after the '+' would be accepted by the conversion.
  if (!body.empty() && body.size() < field.size() && body[0] == '-') body = {};
  if (!body.empty()) {
    double v = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole field must be consumed, so "1.5x" is an error.
    if (p == body.data() + body.size()) {
      if (ec == std::errc()) return static_cast<float>(v);
      if (ec == std::errc::result_out_of_range) {
        // Too large overflows to infinity, too small underflows to zero.
        const bool tiny = body.find_first_of("eE") != std::string_view::npos &&
                          body.find('-', body.find_first_of("eE")) != std::string_view::npos;
        // Keeps the sign of a value that underflows.
        if (tiny) return body[0] == '-' ? -0.0f : 0.0f;
        return body[0] == '-' ? -HUGE_VALF : HUGE_VALF;
      }
    }
  }
  return std::unexpected("invalid " + std::string(name));
}

// Accepts a plus sign but no minus, so a negative index or count gives none.
std::optional<uint64_t> parse_unsigned(std::string_view field) {
  field = trim(field);
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Expects the cursor on the first property line and reads at most `limit` lines. It ends early at
// "M  END", and reaching the limit without one is also a success.
Status read_v2000(LineCursor& cursor, AvalonMolecule& m, int32_t limit) {
  int32_t r = limit;
  while (r > 0) {
    if (!cursor.has_line()) return fail(kEndOfBlock);
    --r;
    const std::string_view line = cursor.line();
    const size_t atom_count = m.atoms.size();
    if (line.size() >= 6 && starts_with(line, "M  END")) {
      cursor.next_line();
      return {};
    }
    if (starts_with(line, "M  CHG")) {
      // Overwrites the charge from the atom table, but only for the atoms listed.
      if (auto s = property_entries(line, atom_count, [&](size_t a, int32_t v) { m.atoms[a].charge = v; });
          !s)
        return s;
    } else if (starts_with(line, "M  RAD")) {
      if (auto s = property_entries(line, atom_count, [&](size_t a, int32_t v) { m.atoms[a].radical = v; });
          !s)
        return s;
    } else if (starts_with(line, "M  SUB")) {
      if (auto s =
              property_entries(line, atom_count, [&](size_t a, int32_t v) { m.atoms[a].subst_count = v; });
          !s)
        return s;
    } else if (starts_with(line, "V  ")) {
      const auto w = words(line.substr(3));
      if (w.size() >= 2) {
        const auto atom = parse_unsigned(w[0]);
        if (!atom) return fail("invalid value atom index");
        const auto value = parse_real(w[1], "atom value");
        if (!value) return std::unexpected(std::move(value.error()));
        if (*atom < 1 || *atom > atom_count) return fail(kOutsideTable);
        m.atoms[*atom - 1].value = *value;
      }
    } else if (starts_with(line, "G  ")) {
      m.prop_lines.push_back(take_chars(line, kMaxStoredChars));
      if (!cursor.next_line()) return fail(kEndOfBlock);
      // The second line of the entry also counts towards the limit.
      r = std::max(r - 1, 0);
      m.prop_lines.push_back(take_chars(cursor.line(), kMaxStoredChars));
    } else if (starts_with(line, "A  ")) {
      const auto atom = parse_unsigned(line.substr(3));
      if (!atom) return fail("invalid atom-text index");
      const std::string header = take_chars(line, kMaxStoredChars);
      if (!cursor.next_line()) return fail(kEndOfBlock);
      r = std::max(r - 1, 0);
      std::string text = take_chars(cursor.line(), kMaxStoredChars);
      if (*atom < 1 || *atom > atom_count) return fail(kOutsideTable);
      AvalonAtom& a = m.atoms[*atom - 1];
      // Only an "R" atom takes the text itself, and its header is dropped; for others both lines
      // are kept as a pair.
      if (a.atom_symbol == "R") {
        a.atom_text = std::move(text);
      } else {
        m.prop_lines.push_back(header);
        m.prop_lines.push_back(std::move(text));
      }
    } else if (line.size() < 6) {
      m.prop_lines.push_back(take_chars(line, kMaxStoredChars));
    } else if (starts_with(line, "M  ISO")) {
      if (auto s = property_entries(line, atom_count, [&](size_t a, int32_t v) { apply_isotope(m, a, v); });
          !s)
        return s;
    } else if (std::find(std::begin(kSkippedProperties), std::end(kSkippedProperties), line.substr(0, 6)) ==
               std::end(kSkippedProperties)) {
      m.prop_lines.push_back(take_chars(line, kMaxStoredChars));
    }
    cursor.next_line();
  }
  return {};
}

namespace {

// The second header line: initials, program, date, time, dimensionality
// and the numbers after them, each read only as far as the line reaches.
void read_program_line(const LineCursor& cursor, AvalonMolecule& m) {
  const std::string_view line = cursor.line();
  const size_t len = line.size();
  m.user_initials.clear();
  m.program_name.clear();
  m.date.clear();
  m.time.clear();
  // Stays when the line is shorter than 21 bytes.
  m.dimensionality = "2D";
  m.user_initials = std::string(trim_end(cursor.column(0, 2)));
  if (len > 2) m.program_name = std::string(trim_end(cursor.column(2, 10)));
  if (len > 10) m.date = std::string(trim_end(cursor.column(10, 16)));
  if (len > 16) m.time = std::string(trim_end(cursor.column(16, 20)));
  if (len >= 21) m.dimensionality = std::string(trim_end(cursor.column(20, 22)));
  if (len > 21) read_header_numbers(line, m);
}

// The counts line's figures a V2000 block reads on.
struct V2000Counts {
  int32_t atoms = 0;
  int32_t bonds = 0;
  int32_t lists = 0;
  int32_t stexts = 0;
  int32_t property_limit = 0;
};

std::expected<V2000Counts, std::string> read_v2000_counts(const LineCursor& cursor, AvalonMolecule& m) {
  V2000Counts c;
  const auto atoms = parse_int_strict(cursor.column(0, 3), "V2000 atom count");
  if (!atoms) return std::unexpected(atoms.error());
  // "-1" fits in three columns and would become a huge size in the reserve calls.
  if (*atoms < 0) return fail("negative V2000 atom count");
  const auto bonds = parse_int_strict(cursor.column(3, 6), "V2000 bond count");
  if (!bonds) return std::unexpected(bonds.error());
  if (*bonds < 0) return fail("negative V2000 bond count");
  if (*atoms >= 1000 || *bonds >= 1000) return fail("V2000 atom or bond count exceeds Avalon limits");
  c.atoms = *atoms;
  c.bonds = *bonds;
  // A negative list or text count is harmless because the loops then run zero times.
  c.lists = int_field_or_zero(cursor.column(6, 9));
  m.reserved_count = int_field_or_zero(cursor.column(9, 12));
  m.chiral_flag = int_field_or_zero(cursor.column(12, 15));
  c.stexts = int_field_or_zero(cursor.column(15, 18));
  c.property_limit = std::max(int_field_or_zero(cursor.column(30, 33)), 0);
  return c;
}

// Blank coordinates are an error, unlike the integer columns, which read as 0. Byte 30 is a
// separator and is skipped.
std::expected<AvalonAtom, std::string> read_v2000_atom(const LineCursor& cursor) {
  AvalonAtom a;
  auto x = parse_real(cursor.column(0, 10), "V2000 atom x");
  if (!x) return std::unexpected(x.error());
  auto y = parse_real(cursor.column(10, 20), "V2000 atom y");
  if (!y) return std::unexpected(y.error());
  auto z = parse_real(cursor.column(20, 30), "V2000 atom z");
  if (!z) return std::unexpected(z.error());
  a.x = *x, a.y = *y, a.z = *z;
  a.atom_symbol = std::string(trim(cursor.column(31, 34)));
  if (a.atom_symbol.empty()) a.atom_symbol = "?";
  a.mass_difference = int_field_or_zero(cursor.column(34, 36));
  const int32_t charge_code = int_field_or_zero(cursor.column(36, 39));
  a.stereo_parity = int_field_or_zero(cursor.column(39, 42));
  a.query_h_count = int_field_or_zero(cursor.column(42, 45));
  a.stereo_box = int_field_or_zero(cursor.column(45, 48));
  a.valence = int_field_or_zero(cursor.column(48, 51));
  a.h0_designator = int_field_or_zero(cursor.column(51, 54));
  a.reserved1 = int_field_or_zero(cursor.column(54, 57));
  a.reserved2 = int_field_or_zero(cursor.column(57, 60));
  a.mapping = int_field_or_zero(cursor.column(60, 63));
  a.inversion = int_field_or_zero(cursor.column(63, 66));
  a.exact_change = int_field_or_zero(cursor.column(66, 69));
  // Charge code 4 is the doublet radical; the others count down from +3.
  if (charge_code == 4) {
    a.radical = 2;
  } else if (charge_code != 0) {
    // Code 3 gives +1, 5 gives -1 and 7 gives -3.
    a.charge = wrap32(4 - int64_t{charge_code});
  }
  return a;
}

std::expected<AvalonBond, std::string> read_v2000_bond(const LineCursor& cursor) {
  // Rounds up, so a partly filled last column counts: 7 bytes make three fields, 6 make two and
  // fail.
  const size_t fields = (cursor.line().size() + 2) / 3;
  if (fields < 3) return fail("V2000 bond line has fewer than three fields");
  AvalonBond b;
  // An unreadable atom number becomes 0, and numbers are not checked against the atom table here.
  b.atoms = {int_field_or_zero(cursor.column(0, 3)), int_field_or_zero(cursor.column(3, 6))};
  b.bond_type = int_field_or_zero(cursor.column(6, 9));
  if (fields >= 4) b.stereo_symbol = int_field_or_zero(cursor.column(9, 12));
  if (fields >= 5) b.reserved = int_field_or_zero(cursor.column(12, 15));
  if (fields >= 6) b.topology = int_field_or_zero(cursor.column(15, 18));
  if (fields >= 7) b.reaction_mark = int_field_or_zero(cursor.column(18, 21));
  return b;
}

// The atom and bond tables, the atom lists, the text blocks and the
// property lines that follow the counts line.
Status read_v2000_body(LineCursor& cursor, AvalonMolecule& m, const V2000Counts& counts) {
  m.atoms.reserve(static_cast<size_t>(counts.atoms));
  for (int32_t i = 0; i < counts.atoms; ++i) {
    if (!cursor.next_line()) return fail(kEndOfBlock);
    auto atom = read_v2000_atom(cursor);
    if (!atom) return std::unexpected(std::move(atom.error()));
    m.atoms.push_back(std::move(*atom));
  }
  m.bonds.reserve(static_cast<size_t>(counts.bonds));
  for (int32_t i = 0; i < counts.bonds; ++i) {
    if (!cursor.next_line()) return fail(kEndOfBlock);
    auto bond = read_v2000_bond(cursor);
    if (!bond) return std::unexpected(std::move(bond.error()));
    m.bonds.push_back(*bond);
  }
  if (auto s = read_atom_lists(cursor, m, counts.lists); !s) return s;
  // The lists end on a line already used, while read_stext and read_v2000 start on the current
  // one. Without this step the last bond or list line would be read again.
  cursor.next_line();
  if (auto s = read_stext(cursor, m, counts.stexts); !s) return s;
  return read_v2000(cursor, m, counts.property_limit);
}

}  // namespace
}  // namespace molfile

std::expected<AvalonMolecule, std::string> read_mol_block(std::string_view text) {
  using namespace molfile;
  AvalonMolecule m;
  LineCursor cursor(text);
  if (!cursor.next_line()) return fail(kEndOfBlock);
  {
    const std::string_view line = cursor.line();
    // A data header such as "> <NAME>" in place of a name yields an empty molecule, not an error.
    if (starts_with(line, ">") && line.find('<') != std::string_view::npos) return m;
    m.name = take_chars(line, 80);
  }
  if (!cursor.next_line()) return fail(kEndOfBlock);
  read_program_line(cursor, m);
  if (!cursor.next_line()) return fail(kEndOfBlock);
  m.comment = take_chars(cursor.line(), kMaxStoredChars);
  if (!cursor.next_line()) return fail(kEndOfBlock);
  if (cursor.line().size() >= 35) m.version = take_chars(cursor.column(34, 40), 5);
  // Also matches when the tag starts one byte late and the five-character cut leaves " V200".
  if (m.version.find("V200") != std::string::npos) m.version = "V2000";
  // The cursor is still on the counts line when read_v3000 takes over. Any other version,
  // including none, goes the V2000 way.
  if (m.version == "V3000") {
    if (auto s = read_v3000(cursor, m); !s) return std::unexpected(std::move(s.error()));
    return m;
  }
  auto counts = read_v2000_counts(cursor, m);
  if (!counts) return std::unexpected(std::move(counts.error()));
  // Set only after the counts have parsed, so a molecule read this way never has an empty version.
  if (m.version.empty()) m.version = " ";
  if (auto s = read_v2000_body(cursor, m, *counts); !s) return std::unexpected(std::move(s.error()));
  return m;
}

}  // namespace brevantis::avalon
