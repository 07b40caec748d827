#pragma once

// Numeric fields of text formats read the way the C library reads them:
// the longest prefix that forms a decimal, hexadecimal, infinity or NaN
// number, correctly rounded to a double.

#include <cstddef>

namespace brevantis::strings::hex_float {

struct ParsedFloat {
  size_t consumed = 0;  // bytes of the recognised prefix, leading white space included
  double value = 0.0;
};

// Reads at most `length` bytes of `text`; no terminator is needed. No number
// gives {0, 0.0}; values out of range become infinities or zeros.
ParsedFloat parse_hex_float(const char* text, size_t length);

}  // namespace brevantis::strings::hex_float
