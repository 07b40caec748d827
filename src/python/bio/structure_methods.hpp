#pragma once
// The bound classes of the biomolecular binding that more than one of its
// files names, and the method groups that other files add to BioStructure;
// bio.cpp gathers the groups into the class's one method table.

#include <span>

#include "bio/hierarchy.hpp"
#include "bio/mmcif/stage.hpp"
#include "bio/mmcif_write/mmcif_write.hpp"
#include "bio/pdb/read.hpp"
#include "bio/pdb_write.hpp"
#include "bio/read/read_structure.hpp"
#include "bio/source_ids.hpp"
#include "bio/to_molecule.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::bio::BioStructure, "BioStructure", Plain);
BV_PY_CLASS(::brevantis::bio::pdb::BioPdbReadParams, "BioPdbReadParams", WithDict);
BV_PY_CLASS(::brevantis::bio::BioMoleculeParams, "BioMoleculeParams", WithDict);
BV_PY_CLASS(::brevantis::bio::pdb_write::BioPdbWriteParams, "BioPdbWriteParams", WithDict);
BV_PY_CLASS(::brevantis::bio::read::BioReadParams, "BioReadParams", WithDict);
BV_PY_CLASS(::brevantis::bio::mmcif::BioMmcifReadStage, "BioMmcifReadStage", Plain);
BV_PY_CLASS(::brevantis::bio::mmcif_write::BioMmcifWriteParams, "BioMmcifWriteParams", WithDict);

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
// Selections, translations and the protein projection (selection.cpp).
extern const MethodEntry kStructureSelectionMethods[6];
// BioStructure read from mmCIF text, from text of any format and from files.
extern const std::span<const MethodEntry> kStructureReadMethods;
// A BioCoordinateFormat member, code or lower-case name; codes 0 to 5.
bool coordinate_format_from(PyObject* value, ::brevantis::bio::BioCoordinateFormat& out);
// Metadata and the source-state shortcuts (metadata.cpp).
extern const std::span<const MethodEntry> kStructureMetadataMethods;
// Assemblies and the crystal (assemblies.cpp).
extern const std::span<const MethodEntry> kStructureAssemblyMethods;
// Helices, sheets, cis-peptides and modified residues (annotations.cpp).
extern const std::span<const MethodEntry> kStructureAnnotationMethods;

}  // namespace bio_binding

}  // namespace brevantis::py
