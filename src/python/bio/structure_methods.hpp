#pragma once
// The method groups that other files of the biomolecular binding add to
// BioStructure; bio.cpp gathers them into the class's one method table.

#include <span>

#include "bio/hierarchy.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::bio::BioStructure, "BioStructure", Plain);

namespace bio_binding {

// Metadata and the source-state shortcuts (metadata.cpp).
extern const std::span<const MethodEntry> kStructureMetadataMethods;
// Assemblies and the crystal (assemblies.cpp).
extern const std::span<const MethodEntry> kStructureAssemblyMethods;
// Helices, sheets, cis-peptides and modified residues (annotations.cpp).
extern const std::span<const MethodEntry> kStructureAnnotationMethods;

// The classes of those files.
int register_bio_standins(PyObject* module);
int register_bio_metadata(PyObject* module);
int register_bio_refinement(PyObject* module);
int register_bio_assemblies(PyObject* module);
int register_bio_annotations(PyObject* module);

}  // namespace bio_binding

}  // namespace brevantis::py
