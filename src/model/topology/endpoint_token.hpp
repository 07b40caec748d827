#pragma once

// Why one token of a bond's endpoint list could not be read as an atom number.

#include <cstdint>
#include <string>
#include <string_view>

namespace brevantis::model::topology {

enum class EndpointTokenErrorKind : uint8_t { InvalidArgument = 0, OutOfRange, UnrepresentableEndpoint };

constexpr std::string_view enum_name(EndpointTokenErrorKind k) {
  switch (k) {
    case EndpointTokenErrorKind::InvalidArgument:
      return "InvalidArgument";
    case EndpointTokenErrorKind::OutOfRange:
      return "OutOfRange";
    case EndpointTokenErrorKind::UnrepresentableEndpoint:
      return "UnrepresentableEndpoint";
  }
  return "InvalidArgument";
}

// Messages show the reason in words; the Debug form keeps the name.
constexpr std::string_view endpoint_token_error_text(EndpointTokenErrorKind k) {
  switch (k) {
    case EndpointTokenErrorKind::InvalidArgument:
      return "no decimal prefix was found";
    case EndpointTokenErrorKind::OutOfRange:
      return "decimal value is outside the binary64 range";
    case EndpointTokenErrorKind::UnrepresentableEndpoint:
      return "truncated decimal value is outside the u32 range";
  }
  return "no decimal prefix was found";
}
inline void display(std::string& out, EndpointTokenErrorKind k) { out += endpoint_token_error_text(k); }

}  // namespace brevantis::model::topology
