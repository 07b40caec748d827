// Arbitrary bytes as XYZ text: the reader gives a molecule's parts whose one
// conformer has a row per atom, or an error with a message; what it reads,
// the writer writes, and that text reads back as as many atoms.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/xyz/xyz.hpp"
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
  const auto written = xyz::write_xyz_block(parts->atoms, parts->coordinates, parts->properties, {});
  if (!written) std::abort();
  const auto back = xyz::read_xyz_block(*written);
  if (!written->empty() && (!back || back->atoms.size() != parts->atoms.size())) std::abort();
  return 0;
}
