// Arbitrary bytes as CID selection text: the parser gives a selection or an
// error with a message, and a selection's canonical text reads back as a
// selection whose canonical text is the same.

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
  const std::string written = selection->to_cid();
  auto again = BioSelection::from_cid(written);
  if (!again || again->to_cid() != written) std::abort();
  return 0;
}
