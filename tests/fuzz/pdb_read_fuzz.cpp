// Arbitrary bytes as a molecule's PDB block: the reader gives atoms with one
// conformer row each and bonds between atoms it read, or an error with a
// message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/pdb/pdb_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parts = pdb::read_pdb_block(text);
  if (!parts) {
    if (parts.error().message().empty()) std::abort();
    return 0;
  }
  const size_t atoms = parts->atoms.size();
  if (atoms > 0 && parts->coordinates.conformers_3d.at(0).coordinates.size() != atoms) std::abort();
  for (const auto& bond : parts->bonds) {
    if (bond.begin.index() >= atoms || bond.end.index() >= atoms || bond.begin == bond.end) std::abort();
  }
  return 0;
}
