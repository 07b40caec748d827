#pragma once
// The selection and protein classes that selection.cpp and protein.cpp
// share.

#include <cstdint>
#include <memory>

#include "bio/protein.hpp"
#include "bio/selection.hpp"
#include "python/binding/binding.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::bio::BioSelection, "BioSelection", Plain);
BV_PY_CLASS(::brevantis::bio::Protein, "Protein", Plain);

namespace bio_binding {

// The selection and translation methods of Protein (selection.cpp).
extern const MethodEntry kProteinSelectionMethods[5];

// A view names one row of a protein's tables and shares them; it never
// borrows the Protein object, so later in-place changes of that object
// (which replace its tables) leave the view reading what it was made from.
struct ProteinChainRef {
  std::shared_ptr<const ::brevantis::bio::BioStructure> tables;
  uint32_t id;
};
struct ProteinResidueRef {
  std::shared_ptr<const ::brevantis::bio::BioStructure> tables;
  uint32_t id;
};
struct ProteinAtomRef {
  std::shared_ptr<const ::brevantis::bio::BioStructure> tables;
  uint32_t id;
};
struct ProteinSelectionSummary {
  uint64_t chains, residues, atoms;
};

}  // namespace bio_binding

BV_PY_CLASS(bio_binding::ProteinChainRef, "ProteinChainRef", Plain);
BV_PY_CLASS(bio_binding::ProteinResidueRef, "ProteinResidueRef", Plain);
BV_PY_CLASS(bio_binding::ProteinAtomRef, "ProteinAtomRef", Plain);
BV_PY_CLASS(bio_binding::ProteinSelectionSummary, "ProteinSelectionSummary", Plain);

}  // namespace brevantis::py
