/*
 * Declares molecule and SMILES parameter types as Python classes, leaving each `ClassSpec` to an
 * area's source. An area's source includes this before its `def` declarations, since `SelfTraits`
 * accepts a receiver only when its type is already `Bound`.
 */
#pragma once

// The bound classes that more than one area of the interface names.

#include "operations/molecule.hpp"
#include "operations/perception/ops_perception.hpp"
#include "python/binding/binding.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::py {

BV_PY_CLASS(operations::Molecule, "Molecule", Plain);
// The quoted name is the Python-visible one, which `add_class` appends to `__all__` and sets on
// the module.
BV_PY_CLASS(operations::SanitizeParams, "SanitizeParams", WithDict);
BV_PY_CLASS(smiles::SmilesParseParams, "SmilesParseParams", WithDict);
BV_PY_CLASS(smiles::SmilesWriteParams, "SmilesWriteParams", WithDict);
BV_PY_CLASS(smiles::RandomSmilesWriteParams, "RandomSmilesWriteParams", WithDict);
BV_PY_CLASS(smiles::CxSmilesFields, "CxSmilesFields", Plain);
BV_PY_CLASS(smiles::CxCoordinateSelection, "CxCoordinateSelection", Plain);
BV_PY_CLASS(smiles::CxSmilesWriteParams, "CxSmilesWriteParams", WithDict);
BV_PY_CLASS(smiles::FragmentSmilesWriteParams, "FragmentSmilesWriteParams", WithDict);
BV_PY_CLASS(smiles::FragmentCxSmilesWriteParams, "FragmentCxSmilesWriteParams", WithDict);

}  // namespace brevantis::py
