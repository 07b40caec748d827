#pragma once

// Finding values of a CIF document by tag (single values, loop columns and
// tag tables) and reading raw values as texts, numbers and characters. Tags
// compare ASCII-case-insensitively; "." and "?" are the null values.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bio/cif/document.hpp"

namespace brevantis::bio {

namespace cif {

struct ColumnCursor {
  const Block* block = nullptr;
  size_t item = 0;
  size_t column = 0;  // 0 for a pair; the tag's position for a loop
};

bool tags_equal(std::string_view a, std::string_view b);
inline bool is_null_text(std::string_view raw) { return raw == "." || raw == "?"; }

// Quotes and text-field delimiters removed; null and empty give "".
std::string unquote_value(std::string_view raw);
// The pair with the tag decides; else the first one-row loop that has it.
std::optional<CifValue> find_item(const std::vector<Item>& items, std::string_view tag);
std::optional<ColumnCursor> find_column(const Block& block, std::string_view tag);
// A negative row counts from the end.
std::optional<CifValue> column_value(const ColumnCursor& cursor, int64_t row);

// Never fails: null, quoted and malformed texts give `fallback`.
double as_number(std::string_view raw, double fallback);
// Null gives NaN; any other text that `as_number` cannot read fails.
std::expected<double, CifReadError> as_real(std::string_view raw);
std::expected<int32_t, CifReadError> as_int(std::string_view raw);
std::expected<char, CifReadError> as_char(std::string_view raw, char fallback);

}  // namespace cif

using CifColumnCursor = cif::ColumnCursor;

struct CifTagTable {
  std::optional<size_t> loop;                    // absent in pair mode
  std::vector<std::pair<bool, size_t>> columns;  // (present, index) per requested tag
  const cif::Block* block = nullptr;
  size_t prefix_length = 0;

  size_t row_count() const;
  std::optional<CifValue> cell(size_t row, size_t column) const;
  // The same value in place, or nullptr; valid while the document lives.
  const CifValue* value_at(size_t row, size_t column) const;
  std::optional<std::string> unquoted(size_t row, size_t column) const;
  std::expected<std::string, CifReadError> first_present(size_t row, size_t first, size_t second) const;
  std::expected<size_t, CifReadError> find_row(std::string_view text) const;
};

namespace cif {
// A tag beginning with "?" is optional; a missing required tag gives an
// empty table, never an error.
std::expected<CifTagTable, CifReadError> find_values(const Block& block, std::string_view prefix,
                                                     const std::vector<std::string>& tags);
}  // namespace cif

}  // namespace brevantis::bio
