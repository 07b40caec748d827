#pragma once

// The owned blocks of a molecule under construction, handed from stage to
// stage of SMILES construction until the molecule is built. A failing stage
// drops them, so no partial molecule is ever returned.

#include <optional>
#include <string>

#include "model/property_store.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles {

// The molecule-level properties and name. (The coordinate block joins these
// parts with the CX extension stages, which are its only source here.)
struct ParsedProperties {
  model::PropertyStore props;
  std::optional<std::string> name;
  bool operator==(const ParsedProperties&) const = default;
};

struct MoleculeParts {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  ParsedProperties properties;
};

}  // namespace brevantis::smiles
