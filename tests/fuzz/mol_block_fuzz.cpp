// Arbitrary bytes into the MOL block reader and finalization: every input
// reads or fails with an error value that has a message. The first byte picks
// strict or lenient reading, whether the chemistry runs and whether
// attachment points are expanded. Seeds of both
// connection-table versions are in seeds/mol_block/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "model/topology_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::formats::mol_read;
  using namespace brevantis::formats::mol_finalize;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  bool saw_bond_direction = false;
  MolLineCursor cursor;
  auto parsed = parse_mol_block(text, (flags & 1) != 0, saw_bond_direction, cursor);
  if (!parsed) {
    if (parsed.error().message().empty()) std::abort();
    return 0;
  }
  // The rows a reader guarantees pass the check they skip.
  if (!brevantis::model::detail::check_atoms(parsed->topology.atoms())) std::abort();
  const auto& c = parsed->coordinates;
  if (c.conformers_2d.size() + c.conformers_3d.size() != 1) std::abort();
  MolPostOptions post{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
  auto finished = finalize_mol_block(std::move(*parsed), saw_bond_direction, SdfCoordinateMode::Preserve, post);
  if (!finished && finished.error().message().empty()) std::abort();
  return 0;
}
