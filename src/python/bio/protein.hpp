#pragma once
// The selection and protein classes that selection.cpp and protein.cpp
// share.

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
// Protein, its views and its summary (protein.cpp).
int register_protein(PyObject* module);

}  // namespace bio_binding
}  // namespace brevantis::py
