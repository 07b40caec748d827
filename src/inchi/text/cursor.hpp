#pragma once

// A reading position in the text of one InChI layer, and the failure of a
// layer check: a text that says what is wrong, in which layer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace brevantis::inchi::text {

// The most atoms the InChI library holds in one structure, and the most
// bonds it keeps at one atom.
inline constexpr uint32_t kMaxAtoms = 32766;
inline constexpr uint32_t kMaxBondsPerAtom = 20;

using Problem = std::string;
template <class T = void>
using Checked = std::expected<T, Problem>;

struct Cursor {
  std::string_view text;
  size_t at = 0;

  bool done() const { return at >= text.size(); }
  char peek() const { return done() ? '\0' : text[at]; }
  bool eat(char c) {
    if (done() || text[at] != c) return false;
    ++at;
    return true;
  }
  bool digit() const { return !done() && text[at] >= '0' && text[at] <= '9'; }
  bool upper() const { return !done() && text[at] >= 'A' && text[at] <= 'Z'; }
  bool lower() const { return !done() && text[at] >= 'a' && text[at] <= 'z'; }
};

// A decimal number at the cursor: digits without a leading zero, 1 to `max`
// (0 to `max` when `zero` is allowed). `what` names the number in the
// problem text. The cursor must stand on a digit.
Checked<uint32_t> read_number(Cursor& c, uint32_t max, std::string_view what, bool zero = false);

// The optional count after a symbol: the number when digits follow, else 1.
Checked<uint32_t> read_count(Cursor& c, uint32_t max, std::string_view what);

}  // namespace brevantis::inchi::text
