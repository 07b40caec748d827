// Arbitrary bytes as InChI text: reading gives a molecule's parts whose bonds
// join atoms of the molecule, or an error with a message; the key derivation
// gives a 27-character key or an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inchi/from_inchi.hpp"
#include "inchi/to_inchi.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::inchi;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = inchi_key_from_text(text, "inchi_to_inchi_key", "inchi_to_key");
  if (key ? key->size() != 27 : key.error().message().empty()) std::abort();
  auto parts = molecule_parts_from_inchi(text, InchiReadParams{});
  if (!parts) {
    if (parts.error().message().empty()) std::abort();
    return 0;
  }
  const size_t atoms = parts->topology.atom_count();
  for (const auto& bond : parts->topology.bonds()) {
    if (bond.begin.value >= atoms || bond.end.value >= atoms) std::abort();
  }
  return 0;
}
