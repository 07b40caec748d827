#pragma once

// The line and cell readers shared by every embedded MMFF parameter text:
// LF-separated lines, TAB-separated cells, unsigned integers and decimal
// floats.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brevantis::mmff::params_text {

// The next line of `cursor`, without its LF and one CR before it; the cursor
// moves past the LF. Text after the last LF is not a line: it is dropped and
// the cursor left empty.
std::optional<std::string_view> processed_lines(std::string_view& cursor);

// The non-empty pieces of `line` between TABs, appended to `out` (cleared
// first). Spaces belong to the cell.
void split_fields(std::string_view line, std::vector<std::string_view>& out);
std::vector<std::string_view> split_fields(std::string_view line);

// One optional sign and one or more ASCII digits whose value fits in 32
// bits; a leading '-' negates the value modulo 2^32.
std::optional<uint32_t> parse_unsigned(std::string_view cell);

// A decimal number (a trailing point as in "12." included), or nan, inf,
// infinity, nan(...) in any letter case, each with an optional sign. A
// number too large to be finite is refused.
std::optional<double> parse_float(std::string_view cell);

}  // namespace brevantis::mmff::params_text
