#pragma once
// The method groups that other files of the biomolecular binding add to
// BioStructure; bio.cpp gathers them into the class's one method table.

#include <span>

#include "python/binding/binding.hpp"

namespace brevantis::py::bio_binding {

// mmcif_write.cpp: to_mmcif, write_mmcif and their forms with options; the
// option class BioMmcifWriteParams and the writer's exception.
extern const MethodEntry kStructureMmcifMethods[];
extern const size_t kStructureMmcifMethodCount;
int register_mmcif_write(PyObject* module);

}  // namespace brevantis::py::bio_binding
