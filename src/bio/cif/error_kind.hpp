#pragma once

// What went wrong in CIF text or in reading one of its values.

#include <cstdint>
#include <string_view>

namespace brevantis::bio {

enum class CifErrorKind : uint8_t {
  Syntax,
  MissingValue,
  DuplicateName,
  InvalidLoop,
  InvalidValue,
  OutOfRange
};

constexpr std::string_view enum_name(CifErrorKind k) {
  switch (k) {
    case CifErrorKind::Syntax:
      return "Syntax";
    case CifErrorKind::MissingValue:
      return "MissingValue";
    case CifErrorKind::DuplicateName:
      return "DuplicateName";
    case CifErrorKind::InvalidLoop:
      return "InvalidLoop";
    case CifErrorKind::InvalidValue:
      return "InvalidValue";
    case CifErrorKind::OutOfRange:
      return "OutOfRange";
  }
  return "Syntax";
}

}  // namespace brevantis::bio
