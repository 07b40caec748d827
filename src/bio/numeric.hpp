#pragma once

// Every real number of a fixed-column field: the longest numeric prefix of
// the field, correctly rounded, with how far it reached and whether the
// value was representable.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevantis::bio::numeric {

enum class NumericPrefixStatus : uint8_t { NoNumber = 0, OutOfRange = 1, Valid = 2 };

struct NumericPrefix {
  double value = 0.0;
  size_t end = 0;
  NumericPrefixStatus status = NumericPrefixStatus::NoNumber;
  bool converted = false;
};

// Never fails and never allocates; the field ends at its first NUL.
NumericPrefix parse_f64_prefix(std::string_view field);

}  // namespace brevantis::bio::numeric
