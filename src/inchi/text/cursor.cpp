/*
 * Turns the digits at a cursor into a bounded number, moving the cursor past them, or gives a
 * problem text. read_count is the optional form, which falls back to 1 and otherwise relies on
 * read_number.
 */
#include "inchi/text/cursor.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace brevantis::inchi::text {

namespace {

// The digits as the problem text shows them: long runs are cut.
std::string shown(std::string_view digits) {
  constexpr size_t kShown = 12;
  if (digits.size() <= kShown) return std::string(digits);
  return fmt::format("{}...", digits.substr(0, kShown));
}

}  // namespace

Checked<uint32_t> read_number(Cursor& c, uint32_t max, std::string_view what, bool zero) {
  const size_t start = c.at;
  uint64_t value = 0;
  while (c.digit()) {
    // Capping at 2^40 keeps a long run of digits from overflowing, while staying above any 32-bit
    // `max`, so the limit test still refuses it.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c.text[c.at] - '0'), uint64_t{1} << 40);
    ++c.at;
  }
  const std::string_view digits = c.text.substr(start, c.at - start);
  // A lone "0" gets past this and is left to the `zero` flag; "07" is refused.
  if (digits.size() > 1 && digits.front() == '0') {
    return std::unexpected(fmt::format("{} {} has a leading zero", what, shown(digits)));
  }
  if (value > max)
    return std::unexpected(fmt::format("{} is {}, above the limit of {}", what, shown(digits), max));
  if (value == 0 && !zero) return std::unexpected(fmt::format("{} is 0", what));
  return static_cast<uint32_t>(value);
}

Checked<uint32_t> read_count(Cursor& c, uint32_t max, std::string_view what) {
  if (!c.digit()) return 1u;
  return read_number(c, max, what);
}

}  // namespace brevantis::inchi::text
