// Arbitrary bytes as structure text of a detected format, and as mmCIF
// text: each read gives a structure that validates or an error with a
// message, whose stage, for mmCIF, names a stage of the reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bio/read/read_structure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::bio;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mmcif = read::read_mmcif_str(text);
  if (mmcif) {
    if (!mmcif->validate()) std::abort();
  } else if (mmcif.error().message().empty() || mmcif.error().cause() == nullptr ||
             static_cast<size_t>(mmcif.error().stage) >= mmcif::kMmcifStageCount) {
    std::abort();
  }
  auto detected = read::read_structure_text(text, read::BioReadParams{});
  if (detected) {
    if (!detected->validate()) std::abort();
  } else if (detected.error().message().empty()) {
    std::abort();
  }
  return 0;
}
