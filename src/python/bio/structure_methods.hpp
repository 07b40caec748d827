#pragma once
// The method groups that other files of the biomolecular binding add to
// BioStructure; bio.cpp gathers them into the class's one method table.

#include <span>

#include "bio/hierarchy.hpp"
#include "bio/read/read_structure.hpp"
#include "bio/source_ids.hpp"
#include "bio/to_molecule.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {
BV_PY_CLASS(::brevantis::bio::BioStructure, "BioStructure", Plain);
BV_PY_CLASS(::brevantis::bio::BioMoleculeParams, "BioMoleculeParams", WithDict);
BV_PY_CLASS(::brevantis::bio::read::BioReadParams, "BioReadParams", WithDict);
}  // namespace brevantis::py

namespace brevantis::py::bio_binding {

// BioStructure read from mmCIF text, from text of any format and from files.
extern const std::span<const MethodEntry> kStructureReadMethods;

// BioReadParams and the stage enumerations of read errors.
int register_bio_reading(PyObject* module);

// A BioCoordinateFormat member, code or lower-case name; codes 0 to 5.
bool coordinate_format_from(PyObject* value, ::brevantis::bio::BioCoordinateFormat& out);

}  // namespace brevantis::py::bio_binding
