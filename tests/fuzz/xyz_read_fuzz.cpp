// Arbitrary bytes as XYZ text: the reader gives a molecule's parts whose one
// conformer has a row per atom, or an error with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/xyz/xyz_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parts = xyz::read_xyz_block(text);
  if (!parts) {
    if (parts.error().message().empty()) std::abort();
    return 0;
  }
  if (parts->atoms.empty() != parts->coordinates.conformers_3d.empty()) std::abort();
  if (!parts->atoms.empty() && parts->coordinates.conformers_3d[0].coordinates.size() != parts->atoms.size()) {
    std::abort();
  }
  return 0;
}
