#pragma once

// Reading a chemical-component block (one residue type of the component
// dictionary, its atoms in the "_chem_comp_atom." loop) into a structure
// of one model per coordinate set that holds values.

#include <expected>

#include "bio/chemcomp/chemcomp_errors.hpp"
#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"

namespace brevantis::bio::chemcomp {

// The sets are tried in the order plain x/y/z, model, ideal; each becomes
// one model holding one chain with one residue of all the atoms.
std::expected<BioStructure, ChemCompError> read_chem_comp(const cif::Block& block);

}  // namespace brevantis::bio::chemcomp
