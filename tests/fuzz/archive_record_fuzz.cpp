// Arbitrary bytes as a molecule-state block in both encodings: each decoder
// gives a record or an error with a message, and a record the wire decoder
// accepts encodes to bytes that decode to a record encoding the same way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "archive/records/molecule_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::archive::records;
  const std::span<const uint8_t> bytes(data, size);
  for (auto state : {MoleculeState::decode_wire_block(bytes), MoleculeState::decode_storage_block(bytes)}) {
    if (!state) {
      if (state.error().text.empty()) std::abort();
      continue;
    }
    const Bytes once = MoleculeState::encode_block(*state);
    auto again = MoleculeState::decode_wire_block(once);
    if (!again || MoleculeState::encode_block(*again) != once) std::abort();
  }
  return 0;
}
