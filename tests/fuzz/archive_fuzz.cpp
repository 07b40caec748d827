// Arbitrary bytes as a molecule archive: the reader gives a molecule or an
// error with a message, and a molecule it accepts is written back to an
// archive that reads to a molecule written with the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "operations/formats/molecule_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::operations;
  auto molecule = molecule_from_binary(std::span<const uint8_t>(data, size));
  if (!molecule) {
    if (molecule.error().message().empty()) std::abort();
    return 0;
  }
  auto once = molecule_to_binary(*molecule);
  if (!once) std::abort();
  auto again = molecule_from_binary(*once);
  if (!again) std::abort();
  auto twice = molecule_to_binary(*again);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
