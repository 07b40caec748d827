#pragma once
// The method groups that other files of the biomolecular binding add to
// BioStructure; bio.cpp gathers them into the class's one method table.

#include <span>

#include "bio/hierarchy.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::bio::BioStructure, "BioStructure", Plain);

namespace bio_binding {

// Counts, listings, lookups and validation of the hierarchy (hierarchy.cpp).
extern const std::span<const MethodEntry> kStructureHierarchyMethods;
// Detached parts, source state and NCS operators (parts.cpp).
extern const std::span<const MethodEntry> kStructurePartsMethods;
// Connections (connections.cpp).
extern const std::span<const MethodEntry> kStructureConnectionMethods;
// Length, model indexing and text representation (hierarchy.cpp).
extern const std::span<const PyType_Slot> kStructureSlots;
// mmcif_write.cpp: to_mmcif, write_mmcif and their forms with options; the
// option class BioMmcifWriteParams and the writer's exception.
extern const MethodEntry kStructureMmcifMethods[];
extern const size_t kStructureMmcifMethodCount;
int register_mmcif_write(PyObject* module);

}  // namespace bio_binding

}  // namespace brevantis::py
