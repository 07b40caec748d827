#pragma once

#include "python/binding/binding.hpp"

namespace brevantis::operations {
struct FunctionStatus;
struct MoleculeOpSpec;
}

namespace brevantis::py {

// Each area of the interface adds its classes, exception classes and
// functions to the module.
using AreaInit = int (*)(PyObject* module);

int register_internal(PyObject* module);
int register_fingerprints_and_smiles(PyObject* module);
int register_valence(PyObject* module);
int register_sanitization(PyObject* module);
int register_atoms_and_bonds(PyObject* module);
int register_elements(PyObject* module);
int register_properties(PyObject* module);
int register_builder(PyObject* module);
int register_groups(PyObject* module);
int register_blocks(PyObject* module);
int register_vocabulary(PyObject* module);
int register_manifest(PyObject* module);

// The configuration document of the contract registry, and its installation
// through the embedded projection (the module body's last step).
PyObject* configuration_document();
int install_configuration_projection(PyObject* module);
// What the document leaves out, per entry in registry order: status, error
// type, operation, callable kind and effect (a list of dicts).
PyObject* registry_facts();
// A new FunctionStatus object (the manifest's class).
PyObject* function_status_object(const operations::FunctionStatus& status);
// The feature the support matrix files a molecule operation under.
const char* operation_feature(const operations::MoleculeOpSpec& op);

// The Python-text helpers: the batch validation exception (added to the
// module) and the accessors of the exception classes that read their
// context.
int define_batch_validation_error(PyObject* module);
int install_error_helpers();

// The Molecule methods of the atoms-and-bonds area.
extern const MethodEntry kMoleculeAtomBondMethods[5];
// The Molecule methods of the properties area.
extern const MethodEntry kMoleculePropertyMethods[7];
// The Molecule methods of the builder area.
extern const MethodEntry kMoleculeBuilderMethods[1];
// Molecule.topology and Molecule.from_parts.
extern const MethodEntry kMoleculeBlockMethods[2];
// Molecule.from_foreign.
extern const MethodEntry kMoleculeForeignMethods[1];
int register_perception(PyObject* module);
int register_sanitize_options(PyObject* module);
int register_coordinates(PyObject* module);
int register_hydrogens(PyObject* module);
int register_problems(PyObject* module);
int register_matrices(PyObject* module);
namespace cip {
int register_cip(PyObject* module);
// The CIP-label methods of Molecule.
extern const MethodEntry kMoleculeCipMethods[];
extern const size_t kMoleculeCipMethodCount;
// Stereoisomer enumeration and the tetrahedral listing (python/cip/).
int register_stereoisomers(PyObject* module);
extern const MethodEntry kMoleculeStereoisomerMethods[];
extern const size_t kMoleculeStereoisomerMethodCount;
int register_potential_stereo(PyObject* module);
extern const MethodEntry kMoleculePotentialStereoMethods[];
extern const size_t kMoleculePotentialStereoMethodCount;
}  // namespace cip
namespace tautomers {
// Tautomer parameters, enumeration and score (python/tautomers/).
int register_tautomers(PyObject* module);
extern const MethodEntry kMoleculeTautomerMethods[];
extern const size_t kMoleculeTautomerMethodCount;
}  // namespace tautomers
int register_fingerprints(PyObject* module);
namespace fingerprints {
// The path, layered, pattern and MACCS fingerprints and the molecule hash
// (python/fingerprints/path_fingerprints.cpp).
int register_path_fingerprints(PyObject* module);
extern const MethodEntry kMoleculePathFingerprintMethods[];
extern const size_t kMoleculePathFingerprintMethodCount;
// The Avalon fingerprint (python/fingerprints/avalon.cpp).
int register_avalon_fingerprints(PyObject* module);
extern const MethodEntry kMoleculeAvalonFingerprintMethods[];
extern const size_t kMoleculeAvalonFingerprintMethodCount;
}  // namespace fingerprints
// SMARTS parsing and writing (python/smarts/).
int register_smarts(PyObject* module);
namespace smarts {
// The SMARTS writer methods of Molecule.
extern const MethodEntry kMoleculeSmartsMethods[];
extern const size_t kMoleculeSmartsMethodCount;
}  // namespace smarts
namespace search {
// Substructure search (python/search/).
int register_search(PyObject* module);
// The substructure search methods of Molecule.
extern const MethodEntry kMoleculeSearchMethods[];
extern const size_t kMoleculeSearchMethodCount;
}  // namespace search
namespace mcs {
// The maximum common substructure (python/mcs/).
int register_mcs(PyObject* module);
}  // namespace mcs
namespace reactions {
// The Reaction class, its options and enumerations (python/reactions/).
int register_reactions(PyObject* module);
// The Molecule methods that run a reaction (python/reactions/).
extern const MethodEntry kMoleculeReactionMethods[];
extern const size_t kMoleculeReactionMethodCount;
}  // namespace reactions
namespace descriptors {
// The descriptor error classes (python/descriptors/).
int register_descriptors(PyObject* module);
// RotatableBondsOptions, CrippenTotals and LabuteAsaContributions, which the
// module body adds after Molecule.
int add_body_classes(PyObject* module);
// The descriptor methods of Molecule (python/descriptors/).
extern const MethodEntry kMoleculeDescriptorMethods[];
extern const size_t kMoleculeDescriptorMethodCount;
}  // namespace descriptors
namespace coordinates {
// Conformer2D and Conformer3D (python/coordinates/).
int register_conformers(PyObject* module);
// The Molecule methods that read stored coordinates and conformers.
extern const MethodEntry kMoleculeConformerMethods[];
extern const size_t kMoleculeConformerMethodCount;
}  // namespace coordinates
namespace depict {
// Coordinate2DParams (added by the module body) and the Molecule methods that
// generate 2D layouts (python/depict/).
int register_depict(PyObject* module);
extern const MethodEntry kMoleculeLayoutMethods[];
extern const size_t kMoleculeLayoutMethodCount;
}  // namespace depict
namespace alignment {
// The alignment option and result classes, AlignmentError, and the Molecule
// methods that align and compare conformers (python/alignment/).
int register_alignment(PyObject* module);
extern const MethodEntry kMoleculeAlignmentMethods[];
extern const size_t kMoleculeAlignmentMethodCount;
}  // namespace alignment

namespace mmff {
// MmffVariant, MmffProperties, MmffAtomProperties, MmffPropertiesParams and
// the Molecule methods that type a molecule for MMFF (python/mmff/).
int register_mmff(PyObject* module);
extern const MethodEntry kMoleculeMmffMethods[];
extern const size_t kMoleculeMmffMethodCount;
}  // namespace mmff

// The Molecule methods that draw SVG text and PNG images (python/draw/).
namespace drawing {
extern const MethodEntry kMoleculeDrawMethods[];
extern const size_t kMoleculeDrawMethodCount;
}  // namespace drawing
namespace forcefield_py {
// The UFF option and result classes and the Molecule UFF methods
// (python/forcefield/).
int register_uff(PyObject* module);
extern const MethodEntry kMoleculeUffMethods[];
extern const size_t kMoleculeUffMethodCount;
}  // namespace forcefield_py

// The Molecule methods of the perception area.
extern const MethodEntry kMoleculePerceptionMethods[];
extern const size_t kMoleculePerceptionMethodCount;
// The Molecule methods of the coordinate-editing area.
extern const MethodEntry kMoleculeCoordinateMethods[];
extern const size_t kMoleculeCoordinateMethodCount;
// The Molecule methods of fragments and scaffolds.
extern const MethodEntry kMoleculeFragmentMethods[];
extern const size_t kMoleculeFragmentMethodCount;
// The Molecule methods that add and remove hydrogens.
extern const MethodEntry kMoleculeHydrogenMethods[];
extern const size_t kMoleculeHydrogenMethodCount;
// The chemistry-problem methods of Molecule.
extern const MethodEntry kMoleculeProblemMethods[];
extern const size_t kMoleculeProblemMethodCount;
// The distance-matrix methods of Molecule.
extern const MethodEntry kMoleculeMatrixMethods[];
extern const size_t kMoleculeMatrixMethodCount;
// The CXSMILES writer methods of Molecule.
extern const MethodEntry kMoleculeCxSmilesMethods[];
extern const size_t kMoleculeCxSmilesMethodCount;
extern const MethodEntry kMoleculeFormatMethods[];
extern const size_t kMoleculeFormatMethodCount;

namespace formats {
int register_mol_write(PyObject* module);
int register_sdf_read(PyObject* module);
// SdfDataset, its iterator and metadata rows, and SdfRecordStream.
int register_sdf_dataset(PyObject* module);
// The Molecule methods that write MOL blocks and SDF records.
extern const MethodEntry kMoleculeMolWriteMethods[];
extern const size_t kMoleculeMolWriteMethodCount;
int register_xyz(PyObject* module);
// The Molecule methods that write XYZ text.
extern const MethodEntry kMoleculeXyzMethods[];
extern const size_t kMoleculeXyzMethodCount;
int register_mol2(PyObject* module);
// The Molecule methods that read Mol2 text and files.
extern const MethodEntry kMoleculeMol2Methods[];
extern const size_t kMoleculeMol2MethodCount;
int register_pdb(PyObject* module);
// The Molecule methods that write and read PDB blocks.
extern const MethodEntry kMoleculePdbMethods[];
extern const size_t kMoleculePdbMethodCount;
}  // namespace formats
namespace bio_binding {
// BioStructure read from PDB text, its reading and conversion options.
int register_bio(PyObject* module);
// The Molecule methods that read mmCIF text.
extern const MethodEntry kMoleculeMmcifMethods[];
extern const size_t kMoleculeMmcifMethodCount;
}  // namespace bio_binding
namespace archive {
// PickleError and the pickle reconstruction function.
int register_archive(PyObject* module);
// The Molecule methods that write and read archives and pickle.
extern const MethodEntry kMoleculeArchiveMethods[];
extern const size_t kMoleculeArchiveMethodCount;
}  // namespace archive
namespace conformers_py {
// EmbedParams (python/conformers/).
int register_conformers(PyObject* module);
// The distance-bounds method of Molecule.
extern const MethodEntry kMoleculeBoundsMethods[];
extern const size_t kMoleculeBoundsMethodCount;
}  // namespace conformers_py
namespace inchi_py {
// InchiError, InchiReadParams, InchiWriteParams and inchi_to_key.
int register_inchi(PyObject* module);
// The InChI methods of Molecule.
extern const MethodEntry kMoleculeInchiMethods[];
extern const size_t kMoleculeInchiMethodCount;
}  // namespace inchi_py
namespace batch_py {
// MoleculeBatch, its results and parameter classes (python/batch/).
int register_batch(PyObject* module);
}  // namespace batch_py
// An area's registration and the capability of the classes it registers
// that name none themselves.
struct Area {
  AreaInit init;
  const char* feature;
};

// In the order the module body runs them.
inline constexpr Area kAreas[] = {
    {register_fingerprints_and_smiles, "cap-smiles"},
    {register_valence, "cap-valence"},
    {register_sanitization, "cap-sanitize"},
    {register_atoms_and_bonds, "runtime"},
    {register_elements, "runtime"},
    {register_properties, "runtime"},
    {register_groups, "runtime"},
    {register_blocks, "runtime"},
    {coordinates::register_conformers, "cap-conformer"},
    {alignment::register_alignment, "cap-alignment"},
    {register_builder, "runtime"},
    {register_vocabulary, "runtime"},
    {register_manifest, "metadata"},
    {register_sanitize_options, "cap-sanitize"},
    {register_perception, "cap-rings"},
    {register_coordinates, "cap-transforms"},
    {register_hydrogens, "cap-hydrogens"},
    {register_problems, "cap-sanitize"},
    {register_matrices, "cap-matrices"},
    {conformers_py::register_conformers, "cap-conformer"},
    {formats::register_mol_write, "cap-io"},
    {formats::register_sdf_read, "cap-io"},
    {formats::register_sdf_dataset, "cap-io"},
    {formats::register_xyz, "cap-io"},
    {formats::register_mol2, "cap-io"},
    {formats::register_pdb, "cap-io"},
    {archive::register_archive, "cap-io"},
    {bio_binding::register_bio, "cap-bio"},
    {inchi_py::register_inchi, "cap-inchi"},
    {cip::register_cip, "cap-stereo"},
    {cip::register_stereoisomers, "cap-stereoisomers"},
    {cip::register_potential_stereo, "cap-stereo"},
    {tautomers::register_tautomers, "cap-tautomer"},
    {register_fingerprints, "cap-fingerprints"},
    {fingerprints::register_path_fingerprints, "cap-fingerprints"},
    {fingerprints::register_avalon_fingerprints, "cap-fingerprints"},
    {register_smarts, "cap-search"},
    {search::register_search, "cap-search"},
    {mcs::register_mcs, "cap-search"},
    {reactions::register_reactions, "cap-reaction"},
    {descriptors::register_descriptors, "cap-descriptors"},
    {mmff::register_mmff, "cap-forcefields"},
    {forcefield_py::register_uff, "cap-forcefields"},
    {batch_py::register_batch, "cap-batch"},
    {register_internal, "runtime"},
};

}  // namespace brevantis::py
