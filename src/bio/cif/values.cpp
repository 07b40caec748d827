/*
 * Looks up tags in parsed CIF items and turns raw value text into strings, numbers and characters.
 * For repeated reads, find_column() gives a cursor that column_value() follows, and find_values()
 * builds a table that is read cell by cell. Both point into the Block and address it by index, so
 * the block must outlive them and keep its items in place. Lookups return values as written;
 * unquoting and conversion are separate steps.
 */
#include "bio/cif/values.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace brevantis::bio {
namespace cif {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_null(std::string_view raw) { return is_null_text(raw); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

CifReadError value_error(CifErrorKind kind, std::string message) {
  return CifReadError(kind, "cif-value", 1, 1, std::move(message));
}

// Optional sign, digits with at most one point and at least one digit,
// optional exponent; nothing else.
bool is_decimal(std::string_view s) {
  // So 5., .5 and -1.5E+3 pass, while a lone point, 1e and 1.2.3 do not.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
  }
  return true;
}

}  // namespace

bool tags_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// A null and a quoted empty string both come out empty, so a caller that must tell them apart has
// to test the raw text first.
std::string unquote_value(std::string_view raw) {
  if (raw.empty() || is_null(raw)) return {};
  if (raw[0] == '\'' || raw[0] == '"') {
    if (raw.size() < 2) return {};
    // Relies on the tokenizer having kept the matching quote as the last character.
    return std::string(raw.substr(1, raw.size() - 2));
  }
  if (raw.size() >= 3 && raw[0] == ';' && raw[raw.size() - 2] == '\n') {
    size_t end = raw.size() - 2;
    // A CR LF before the closing semicolon is one line end: for ;a\r\n; the end goes from 3 to 2,
    // which leaves the text a.
    if (end > 1 && raw[end - 1] == '\r') --end;
    return std::string(raw.substr(1, end - 1));
  }
  return std::string(raw);
}

// Pairs are tried first, even those after a matching loop. Then come loops with exactly one row,
// where values[k] is the cell under tags[k]; longer loops are passed over.
std::optional<CifValue> find_item(const std::vector<Item>& items, std::string_view tag) {
  for (const Item& item : items) {
    if (const Pair* p = item.pair(); p && tags_equal(p->tag, tag)) return p->value;
  }
  for (const Item& item : items) {
    const Loop* l = item.loop();
    if (!l || l->row_count() != 1) continue;
    for (size_t k = 0; k < l->tags.size(); ++k) {
      if (tags_equal(l->tags[k], tag)) return l->values[k];
    }
  }
  return std::nullopt;
}

// Unlike find_item(), takes the first match in file order, pair or loop, whatever the loop's row
// count. A pair's cursor has column 0, which column_value() does not use.
std::optional<ColumnCursor> find_column(const Block& block, std::string_view tag) {
  for (size_t i = 0; i < block.items.size(); ++i) {
    const Item& item = block.items[i];
    if (const Pair* p = item.pair(); p && tags_equal(p->tag, tag)) return ColumnCursor{&block, i, 0};
    if (const Loop* l = item.loop()) {
      for (size_t k = 0; k < l->tags.size(); ++k) {
        if (tags_equal(l->tags[k], tag)) return ColumnCursor{&block, i, k};
      }
    }
  }
  return std::nullopt;
}

std::optional<CifValue> column_value(const ColumnCursor& cursor, int64_t row) {
  if (!cursor.block || cursor.item >= cursor.block->items.size()) return std::nullopt;
  const Item& item = cursor.block->items[cursor.item];
  const Pair* p = item.pair();
  const Loop* l = item.loop();
  const int64_t rows = p ? (p->value ? 1 : 0) : l ? static_cast<int64_t>(l->row_count()) : 0;
  // Negative rows count from the end: with 4 rows, -1 becomes 3, while -5 becomes -1 and is
  // refused below.
  if (row < 0) row += rows;
  if (row < 0 || row >= rows) return std::nullopt;
  if (p) return p->value;
  // Values lie row after row: row 2, column 1 under 3 tags is index 7.
  const size_t index = static_cast<size_t>(row) * l->tags.size() + cursor.column;
  if (index >= l->values.size()) return std::nullopt;
  return l->values[index];
}

// Text that does not read as a finite decimal gives the fallback, as does a null. A standard
// uncertainty in brackets is checked for form and then dropped: 1.234(5) gives 1.234.
double as_number(std::string_view raw, double fallback) {
  if (is_null(raw)) return fallback;
  std::string_view s = raw;
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '+') return fallback;
  }
  {
    const std::string_view body = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    if (!body.empty() && (fold(body[0]) == 'i' || fold(body[0]) == 'n')) return fallback;
  }
  if (const size_t open = s.find('('); open != std::string_view::npos) {
    if (s.size() < open + 2 || s.back() != ')') return fallback;
    for (size_t k = open + 1; k + 1 < s.size(); ++k) {
      if (!is_digit(s[k])) return fallback;
    }
    s = s.substr(0, open);
  }
  if (!is_decimal(s)) return fallback;
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return fallback;
  // A zero with a non-zero digit in its mantissa is an underflow: 1e-999 gives the fallback, while
  // 0e5 is a true zero. Cutting at the e keeps exponent digits out of the test.
  if (value == 0.0) {
    const std::string_view mantissa = s.substr(0, s.find_first_of("eE"));
    if (mantissa.find_first_of("123456789") != std::string_view::npos) return fallback;
  }
  return value;
}

// A null succeeds as NaN, so callers must expect it. NaN can also serve as the failure mark,
// because as_number() gives only finite values besides its fallback.
std::expected<double, CifReadError> as_real(std::string_view raw) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (is_null(raw)) return nan;
  const double value = as_number(raw, nan);
  if (std::isnan(value)) {
    return std::unexpected(value_error(CifErrorKind::InvalidValue, "not a number: " + std::string(raw)));
  }
  return value;
}

// Accepts blanks around the number but neither quotes nor a fraction, and a bare . or ? is an
// error here.
std::expected<int32_t, CifReadError> as_int(std::string_view raw) {
  auto not_integer = [&] {
    return std::unexpected(value_error(CifErrorKind::InvalidValue, "not an integer: " + std::string(raw)));
  };
  size_t i = 0;
  while (i < raw.size() && is_blank(raw[i])) ++i;
  bool negative = false;
  if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) negative = raw[i++] == '-';
  if (i >= raw.size() || !is_digit(raw[i])) return not_integer();
  int64_t magnitude = 0;
  // Scanning goes on after an overflow, so that trailing text is still reported as InvalidValue,
  // not OutOfRange.
  bool overflow = false;
  for (; i < raw.size() && is_digit(raw[i]); ++i) {
    // Tested before multiplying, because signed overflow is undefined behaviour.
    if (magnitude > (std::numeric_limits<int64_t>::max() - (raw[i] - '0')) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + (raw[i] - '0');
    }
  }
  while (i < raw.size() && is_blank(raw[i])) ++i;
  if (i != raw.size()) return not_integer();
  // The sign is applied before the range test, so -2147483648 passes and 2147483648 does not.
  const int64_t value = negative ? -magnitude : magnitude;
  if (overflow || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return std::unexpected(
        value_error(CifErrorKind::OutOfRange, "integer outside supported i32 range: " + std::string(raw)));
  }
  return static_cast<int32_t>(value);
}

// Both an empty raw text and a quoted empty string give '\0'; a quoted 'A' gives A, and 'AB' is an
// error.
std::expected<char, CifReadError> as_char(std::string_view raw, char fallback) {
  if (raw.empty()) return '\0';
  // Has to come before the one-character test, or a null of one character would be returned as
  // itself.
  if (is_null(raw)) return fallback;
  if (raw.size() == 1) return raw[0];
  const std::string text = unquote_value(raw);
  if (text.empty()) return '\0';
  if (text.size() == 1) return text[0];
  return std::unexpected(
      value_error(CifErrorKind::InvalidValue, "Not a single character: " + std::string(raw)));
}

namespace {

// A tag found at `found` gives its column and a missing optional tag an
// absent one; a missing required tag leaves no table (false).
bool add_column(CifTagTable& table, std::optional<size_t> found, bool optional) {
  if (found) {
    // The flag says whether the tag exists; the number is a tag index in a loop table but an item
    // index in a pair table.
    table.columns.emplace_back(true, *found);
  } else if (optional) {
    table.columns.emplace_back(false, 0);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The first tag decides the source: the first loop that has it is used, and the other tags are
// sought in that loop alone. With no such loop, the tags are sought among the pairs. A missing
// required tag is no error: the table comes back without columns and row_count() gives 0.
std::expected<CifTagTable, CifReadError> find_values(const Block& block, std::string_view prefix,
                                                     const std::vector<std::string>& tags) {
  CifTagTable table;
  table.block = &block;
  table.prefix_length = prefix.size();
  if (tags.empty()) return table;
  // An optional first tag could not settle which loop to use.
  if (!tags[0].empty() && tags[0][0] == '?') {
    return std::unexpected(CifReadError(CifErrorKind::InvalidValue, "cif", block.line, 1,
                                        "The first tag in find() cannot be ?optional."));
  }
  // With prefix _cell. the tag ?volume becomes _cell.volume, optional.
  auto full_name = [&](const std::string& tag) {
    const bool optional = !tag.empty() && tag[0] == '?';
    return std::pair{std::string(prefix) + tag.substr(optional ? 1 : 0), optional};
  };
  const std::string first = full_name(tags[0]).first;
  for (size_t i = 0; i < block.items.size(); ++i) {
    const Loop* l = block.items[i].loop();
    if (!l) continue;
    bool has_first = false;
    for (const auto& t : l->tags) has_first = has_first || tags_equal(t, first);
    if (!has_first) continue;
    table.loop = i;
    for (const auto& tag : tags) {
      const auto [name, optional] = full_name(tag);
      std::optional<size_t> found;
      for (size_t k = 0; k < l->tags.size() && !found; ++k) {
        if (tags_equal(l->tags[k], name)) found = k;
      }
      if (!add_column(table, found, optional)) return CifTagTable{std::nullopt, {}, &block, prefix.size()};
    }
    return table;
  }
  for (const auto& tag : tags) {
    const auto [name, optional] = full_name(tag);
    std::optional<size_t> found;
    for (size_t i = 0; i < block.items.size() && !found; ++i) {
      if (const Pair* p = block.items[i].pair(); p && tags_equal(p->tag, name)) found = i;
    }
    if (!add_column(table, found, optional)) return CifTagTable{std::nullopt, {}, &block, prefix.size()};
  }
  return table;
}

}  // namespace cif

size_t CifTagTable::row_count() const {
  if (columns.empty() || !block) return 0;
  if (!loop) return 1;
  const cif::Loop* l = block->items[*loop].loop();
  return l ? l->row_count() : 0;
}

std::optional<CifValue> CifTagTable::cell(size_t row, size_t column) const {
  const CifValue* value = value_at(row, column);
  return value ? std::optional<CifValue>(*value) : std::nullopt;
}

// Points into the block, so a change to the block's items can invalidate the result; cell() copies
// instead. A table of pairs has one row, and the row argument is not looked at for it.
const CifValue* CifTagTable::value_at(size_t row, size_t column) const {
  if (column >= columns.size() || !columns[column].first || !block) return nullptr;
  const size_t index = columns[column].second;
  if (!loop) {
    const cif::Pair* p = block->items[index].pair();
    return p && p->value ? &*p->value : nullptr;
  }
  const cif::Loop* l = block->items[*loop].loop();
  if (!l || row >= l->row_count()) return nullptr;
  return &l->values[row * l->tags.size() + index];
}

std::optional<std::string> CifTagTable::unquoted(size_t row, size_t column) const {
  auto value = cell(row, column);
  if (!value) return std::nullopt;
  return cif::unquote_value(value->text);
}

// Returns raw text, quotes included. The second column is consulted if the first is absent or
// null, and a . stands in if the second is absent as well.
std::expected<std::string, CifReadError> CifTagTable::first_present(size_t row, size_t first,
                                                                    size_t second) const {
  auto outside = [&](size_t column) {
    return std::unexpected(CifReadError(CifErrorKind::OutOfRange, "cif", block ? block->line : 0, 1,
                                        "CIF row column index " + std::to_string(column) +
                                            " is outside width " + std::to_string(columns.size())));
  };
  if (first >= columns.size()) return outside(first);
  if (columns[first].first) {
    auto value = cell(row, first);
    // A row past the end stops here with an empty string; the second column is not tried.
    if (!value) return std::string();
    if (!cif::is_null_text(value->text)) return value->text;
  }
  if (second >= columns.size()) return outside(second);
  if (!columns[second].first) return std::string(".");
  auto value = cell(row, second);
  return value ? value->text : std::string();
}

// Scans column 0 from the top and compares unquoted text, so the first match wins and an empty
// text also matches a null cell.
std::expected<size_t, CifReadError> CifTagTable::find_row(std::string_view text) const {
  if (!columns.empty() && columns[0].first) {
    for (size_t row = 0; row < row_count(); ++row) {
      auto value = cell(row, 0);
      if (value && cif::unquote_value(value->text) == text) return row;
    }
  }
  std::string tag = "<missing>";
  if (!columns.empty() && columns[0].first && block) {
    const size_t index = columns[0].second;
    if (loop) {
      // find_values() stores in loop only the index of an item that is a loop, so loop() is not
      // null here.
      tag = block->items[*loop].loop()->tags[index];
    } else {
      tag = block->items[index].pair()->tag;
    }
  }
  return std::unexpected(CifReadError(CifErrorKind::InvalidValue, "cif", block ? block->line : 0, 1,
                                      "Not found in " + tag + ": " + std::string(text)));
}

}  // namespace brevantis::bio
