// Arbitrary bytes as Mol2 text, read with the options the first byte picks:
// the reader gives a molecule whose conformer has a row per atom, or an error
// with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/mol2/mol2_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats;
  if (size == 0) return 0;
  mol2::Mol2ReadParams params;
  params.sanitize = (data[0] & 1) != 0;
  params.remove_hs = (data[0] & 2) != 0;
  params.cleanup_substructures = (data[0] & 4) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto read = mol2::read_mol2(text, params);
  if (!read) {
    if (read.error().message().empty()) std::abort();
    return 0;
  }
  if (read->coordinates.conformers_3d.size() != 1 ||
      read->coordinates.conformers_3d[0].coordinates.size() != read->topology.atoms().size()) {
    std::abort();
  }
  return 0;
}
