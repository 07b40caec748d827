// Arbitrary bytes into the fingerprint engine's own MOL-block reader: every
// input reads or fails with a message, and a small record that reads is
// fingerprinted in both modes without a crash. Seeds of both connection-table
// versions are in seeds/avalon_mol_block/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "avalon/fingerprint.hpp"
#include "avalon/mol_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::avalon;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = read_mol_block(text);
  if (!read) {
    if (read.error().empty()) std::abort();
    return 0;
  }
  // Path enumeration grows with ring density; small records keep runs fast.
  if (read->atoms.size() > 48) return 0;
  for (bool query : {false, true}) {
    AvalonMolecule m = *read;
    auto fp = fingerprint_record(m, {256, query, kDefinedFamilies});
    if (!fp && fp.error().text.empty()) std::abort();
    if (fp && fp->size() != 32) std::abort();
  }
  return 0;
}
