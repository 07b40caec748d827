// Arbitrary bytes as generator settings in JSON: the Morgan generator
// document and the parameter record either read or fail with an error
// value, and whatever reads writes back to text that reads to the same
// settings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fingerprints/json/json_metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::fingerprints;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto args = json::read_morgan_generator(text)) {
    // A feature pattern the SMARTS writer refuses fails with an error value.
    if (auto written = json::morgan_generator_json(*args)) {
      auto again = json::read_morgan_generator(*written);
      if (!again) std::abort();
      auto rewritten = json::morgan_generator_json(*again);
      if (!rewritten || *rewritten != *written) std::abort();
    }
  } else if (args.error().message().empty()) {
    std::abort();
  }

  if (auto params = json::morgan_params_with_json(morgan::MorganParams{}, text)) {
    const std::string written = json::morgan_params_json(*params);
    auto again = json::morgan_params_with_json(morgan::MorganParams{}, written);
    if (!again || json::morgan_params_json(*again) != written) std::abort();
  } else if (params.error().message().empty()) {
    std::abort();
  }
  return 0;
}
