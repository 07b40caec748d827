#pragma once

// The system's own decimal formatting of the numbers it writes to structure
// files and selection text, the same on every platform: a general form with
// P significant digits and a fixed form with d decimals, both rounding half
// up on a 19-digit approximation of the value.

#include <cstdint>
#include <string>

namespace brevantis::bio::cif {

struct DecimalDigits {
  bool finite = true;
  bool negative = false;
  std::string digits;   // no leading zero; empty when the value rounds to nothing
  int32_t point = 0;    // value = 0.d1d2d3... x 10^point
  std::string special;  // "Inf" or "NaN"
};

enum class DigitMode : uint8_t { Significant, Decimals };

DecimalDigits decimal_digits(double x, DigitMode mode, int32_t count);
std::string write_float_general(double x, int32_t significant);
std::string write_float_fixed(double x, int32_t decimals);

}  // namespace brevantis::bio::cif
