#include "strings/hex_float.hpp"

#include <locale.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace brevantis::strings::hex_float {
namespace {

// The "C" locale, so that the decimal point is "." whatever the process set.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

ParsedFloat parse_hex_float(const char* text, size_t length) {
  // The conversion wants a terminated text, and must not read past `length`:
  // copy the field, on the stack when it is short.
  std::array<char, 128> small;
  std::string large;
  char* buffer = small.data();
  if (length >= small.size()) {
    large.assign(text, length);
    buffer = large.data();
  } else {
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  char* end = buffer;
  const double value = strtod_l(buffer, &end, c_locale());
  if (end == buffer) return {};
  return {static_cast<size_t>(end - buffer), value};
}

}  // namespace brevantis::strings::hex_float
