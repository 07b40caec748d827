// Arbitrary bytes as PDB text; every structure the PDB reader gives is
// written as mmCIF, and the text must parse as CIF into one block whose
// atom-site loop has a row per atom. A refusal must say why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bio/cif/document.hpp"
#include "bio/mmcif_write/mmcif_write.hpp"
#include "bio/pdb/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::bio;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto structure = pdb::read_pdb(text, "<fuzz>", {});
  if (!structure) return 0;
  mmcif_write::BioMmcifWriteParams params;
  params.misuse_hash = size % 2 == 0;
  params.prefer_pairs = size % 3 == 0;
  params.align_loops = static_cast<uint16_t>(size % 5);
  auto written = mmcif_write::write_mmcif_text(*structure, params);
  if (!written) {
    if (written.error().message().empty()) std::abort();
    return 0;
  }
  auto doc = cif::parse_document(*written, "<written>");
  if (!doc || doc->blocks.size() != 1) std::abort();
  if (structure->num_models() == 0 || structure->num_atoms() < 2) return 0;
  for (const cif::Item& item : doc->blocks[0].items) {
    const cif::Loop* loop = item.loop();
    if (loop == nullptr || loop->tags.empty() || loop->tags[0] != "_atom_site.group_PDB") continue;
    if (loop->row_count() != structure->num_atoms()) std::abort();
    return 0;
  }
  std::abort();
}
