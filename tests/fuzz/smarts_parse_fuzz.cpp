// Arbitrary bytes into the SMARTS parser: every input parses or fails with an
// error value, and a parsed query graph is consistent and can be written
// back. The first byte picks the parse options so that every path of the
// entry is reached; with bit 64 the bytes are the body of an extension block
// after a fixed query, so that block records meet atoms and bonds to act on.
// Seeds are in seeds/smarts_parse/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "smarts/parse.hpp"
#include "smarts/write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  smarts::SmartsParseParams params;
  params.allow_cxsmiles = (flags & 1) != 0;
  params.parse_name = (flags & 2) != 0;
  params.strict_cxsmiles = (flags & 4) != 0;
  params.skip_cleanup = (flags & 8) != 0;
  params.merge_hs = (flags & 16) != 0;
  if (flags & 32) params.replacements = {{"X", "[$(C=O)]"}, {"Y", "[#1]"}};
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (flags & 64) text = "[#6]1[#6@H](*)[#6][#8]1.[#7]-,=[#6]=[#6]* |" + text;

  const auto parsed = smarts::from_smarts_with_params(text, params);
  if (!parsed) {
    if (parsed.error().message().empty()) std::abort();
    return 0;
  }
  if (!model::query::QueryGraph::validate(*parsed)) std::abort();
  if (parsed->adjacency.size() != parsed->atoms.size()) std::abort();
  size_t entries = 0;
  for (const auto& row : parsed->adjacency) entries += row.size();
  if (entries != 2 * parsed->bonds.size()) std::abort();
  for (const auto& qb : parsed->bonds) {
    if (qb.bond.begin == qb.bond.end) std::abort();
  }
  const auto written = smarts::write_query_cx_smarts(*parsed, {});
  if (!written && written.error().message().empty()) std::abort();
  return 0;
}
