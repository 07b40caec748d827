// Arbitrary text as embedding-parameter JSON: the reader gives parameters
// or an error with a message, and parameters it accepts are written to text
// that reads back to the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "conformers/embed_params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::conformers;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto params = params::embed_params_with_json(EmbedParams{}, text);
  if (!params) {
    if (params.error().message().empty()) std::abort();
    return 0;
  }
  const auto written = params::embed_params_to_json(*params);
  auto again = params::embed_params_with_json(EmbedParams{}, written);
  if (!again) std::abort();
  // Coordinates are written with six decimals, so only the rest must match.
  params->coord_map.reset();
  again->coord_map.reset();
  if (params::embed_params_to_json(*params) != params::embed_params_to_json(*again)) std::abort();
  return 0;
}
