#pragma once

// The one walk of a selection over a structure's rows, shared by the list
// of matched atoms and the selection copy: models, chains, residues and
// atoms in row order, each inside its parent's span, reported to a visitor
// as they are accepted.

#include <expected>

#include "bio/hierarchy.hpp"
#include "bio/selection.hpp"

namespace brevantis::bio {

class SelectionVisitor {
 public:
  virtual ~SelectionVisitor() = default;
  virtual void model(BioModelId) {}
  virtual void chain(BioChainId) {}
  virtual void residue(BioResidueId) {}
  virtual void atom(BioAtomId) = 0;
};

// Stops at the first model without a number or chain without a name.
std::expected<void, BioRowTraverseError> walk_selection(const BioStructure& structure,
                                                        const BioSelection& selection,
                                                        SelectionVisitor& visitor);

}  // namespace brevantis::bio
