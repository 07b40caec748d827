// Arbitrary bytes into the SMILES parser: every input parses or fails with an
// error value, and a parsed topology is consistent. The first byte picks the
// parse options so that every path of the driver is reached.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "smiles/read/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  smiles::SmilesParseParams params;
  params.allow_cxsmiles = (flags & 1) != 0;
  params.parse_name = (flags & 2) != 0;
  params.strict_cxsmiles = (flags & 4) != 0;
  params.skip_cleanup = (flags & 8) != 0;
  if (flags & 16) params.replacements = {{"[R]", "C(C)"}, {"X", "c1cc[R]cc1"}, {"Y", "N"}};
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto parsed = smiles::parse_smiles(text, params, false);
  if (!parsed) {
    if (parsed.error().message().empty()) std::abort();
    return 0;
  }
  const model::TopologyBlock& t = parsed->topology;
  size_t entries = 0;
  for (const model::Bond& b : t.bonds()) {
    if (b.begin.value >= t.atom_count() || b.end.value >= t.atom_count() || b.begin == b.end) std::abort();
  }
  for (size_t i = 0; i < t.atom_count(); ++i) entries += t.adjacency().neighbors(i).size();
  if (entries != 2 * t.bond_count()) std::abort();
  return 0;
}
