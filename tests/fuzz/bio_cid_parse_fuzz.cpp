// Arbitrary bytes as CID selection text: the parser gives a selection or an
// error with a message. A selection's canonical text reads back, and after
// one round (which settles the insertion codes that bounds drop) it reads
// back as itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bio/selection.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using brevantis::bio::BioSelection;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto selection = BioSelection::from_cid(text);
  if (!selection) {
    if (selection.error().message().empty()) std::abort();
    return 0;
  }
  auto again = BioSelection::from_cid(selection->to_cid());
  if (!again) std::abort();
  const std::string settled = again->to_cid();
  auto third = BioSelection::from_cid(settled);
  if (!third || third->to_cid() != settled) std::abort();
  return 0;
}
