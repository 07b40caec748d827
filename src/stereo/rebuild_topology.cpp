/*
 * Reassembles a topology block from its moved-out parts; a refusal by from_parts goes to fatal
 * instead of becoming an error value, so callers receive a plain block.
 */
#include "stereo/rebuild_topology.hpp"

#include <string>

#include "diagnostics/fatal.hpp"

namespace brevantis::stereo::detail {

model::TopologyBlock rebuild_topology(model::TopologyBlock::Parts parts) {
  auto rebuilt =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                       std::move(parts.substance_groups), std::move(parts.stereo_groups));
  if (!rebuilt) fatal("stereo clean-up broke a topology invariant: " + rebuilt.error().message());
  return std::move(*rebuilt);
}

}  // namespace brevantis::stereo::detail
