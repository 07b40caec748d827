#pragma once

// The bound reading and writing option classes of the molecule file
// formats, named by the file that defines each and by the area
// registrations.

#include "formats/mol2/mol2_read.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "formats/pdb/pdb_write.hpp"
#include "formats/xyz/xyz.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {
BV_PY_CLASS(::brevantis::formats::xyz::XyzWriteParams, "XyzWriteParams", WithDict);
BV_PY_CLASS(::brevantis::formats::pdb::PdbWriteParams, "PdbWriteParams", WithDict);
BV_PY_CLASS(::brevantis::formats::mol2::Mol2ReadParams, "Mol2ReadParams", WithDict);
BV_PY_CLASS(::brevantis::formats::mol_write::MolCoordinateSelection, "MolCoordinateSelection", Plain);
}  // namespace brevantis::py
