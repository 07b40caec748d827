// Arbitrary bytes as an extension block: the reader returns a result whose
// records, checkpoints and positions agree, and the records then lower onto a
// small molecule or fail with an error value. The first byte picks the atom
// window and whether the block follows a SMILES text (which adds the name
// and the strict or lenient hand-off).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "smiles/cx/lowering.hpp"
#include "smiles/cx/parse.hpp"
#include "smiles/read/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view block(reinterpret_cast<const char*>(data + 1), size - 1);

  std::optional<smiles::cx::CxAtomWindow> window;
  if (flags & 1) window = smiles::cx::CxAtomWindow{static_cast<uint32_t>(flags >> 4u), 8};
  const auto ext = smiles::cx::parse_cx_extensions(block, window);
  if (ext.consumed > block.size()) std::abort();
  if (ext.complete == ext.error.has_value()) std::abort();
  for (const auto& c : ext.checkpoints) {
    if (c.record >= ext.records.size() || c.position > block.size()) std::abort();
  }

  if (flags & 2) {
    smiles::SmilesParseParams params;
    params.strict_cxsmiles = (flags & 4) != 0;
    params.parse_name = (flags & 8) != 0;
    const std::string text = "CC(=O)C1CCCC=CCC1[C@H](F)Cl.[Na+] " + std::string(block);
    const auto parsed = smiles::parse_smiles(text, params, false);
    if (!parsed && parsed.error().message().empty()) std::abort();
    return 0;
  }
  if (!ext.complete) return 0;
  auto parts = smiles::parse_smiles("CC(=O)C1CCCC=CCC1[C@H](F)Cl", {}, false);
  if (!parts) std::abort();
  size_t slot = 0;
  const auto lowered = smiles::cx::lower_cxsmiles_extensions(*parts, ext.records, std::nullopt, slot);
  if (!lowered && lowered.error().message().empty()) std::abort();
  const model::TopologyBlock& t = parts->topology;
  for (const model::Bond& b : t.bonds()) {
    if (b.begin.value >= t.atom_count() || b.end.value >= t.atom_count()) std::abort();
  }
  return 0;
}
