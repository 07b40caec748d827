// Arbitrary bytes as a MOL block, drawn: every block that reads is drawn as a
// complete SVG document or fails with an error value that has a message. The
// first byte picks the reading options (as for the MOL block target) and the
// canvas size. Seeds are in seeds/draw_mol/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "draw/prepare.hpp"
#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats::mol_read;
  using namespace brevantis::formats::mol_finalize;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  bool saw_bond_direction = false;
  MolLineCursor cursor;
  auto parsed = parse_mol_block(text, (flags & 1) != 0, saw_bond_direction, cursor);
  if (!parsed) return 0;
  MolPostOptions post{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
  auto record = finalize_mol_block(std::move(*parsed), saw_bond_direction, SdfCoordinateMode::Preserve, post);
  if (!record || record->query_graph) return 0;
  const auto& block = record->block;
  const brevantis::draw::DrawingSource source{block.topology, block.coordinates, block.properties,
                                              record->valence_cache ? &*record->valence_cache : nullptr,
                                              record->ring_info ? &*record->ring_info : nullptr};
  const uint32_t side = 8u + 37u * (flags >> 4);
  auto svg = brevantis::draw::prepare_mol_for_drawing(source, side, side, true);
  if (!svg) {
    if (svg.error().message().empty()) std::abort();
    return 0;
  }
  if (!svg->ends_with("</svg>\n")) std::abort();
  return 0;
}
