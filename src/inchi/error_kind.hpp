/*
 * Labels conversion failures with a category and gives its name as text, looked up by the enum's
 * numeric value.
 */
#pragma once

// The categories of InChI conversion failures.

#include <array>
#include <cstdint>
#include <string_view>

namespace brevantis::inchi {

enum class InchiErrorKind : uint8_t {
  AllocationFailed = 0,
  UnsupportedState,
  InvalidInput,
  InvalidSourceOutput,
  SanitizeFailed,
  Toolkit,
  SourcePort
};
// Entries follow the enumerators' order: Toolkit is 5 and reads the sixth name, so both lists
// change together.
inline constexpr std::array<std::string_view, 7> kInchiErrorKindNames{
    "AllocationFailed", "UnsupportedState", "InvalidInput", "InvalidSourceOutput",
    "SanitizeFailed",   "Toolkit",          "SourcePort"};
constexpr std::string_view enum_name(InchiErrorKind k) {
  return kInchiErrorKindNames[static_cast<uint8_t>(k)];
}

}  // namespace brevantis::inchi
