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

// The module's private probes, which tests reach by name (not in __all__).
int add_internal_probes(PyObject* module);
// The classes the module never adds: their type objects are built when the
// first such value is returned, yet they are entries of the registry.
std::span<const ClassSpec* const> classes_built_on_first_use();
// The module-level function `version` (the contract manifest's).
extern const MethodEntry kVersionFunction[1];

// The configuration document of the contract registry, and its installation
// through the embedded projection (the module body's last step).
PyObject* configuration_document();
int install_configuration_projection(PyObject* module);
// What the short form `semantic_id` means by a left-out configuration object
// where that is not its class's constructor defaults: a tuple (configuration
// parameter, new object holding the record), else None.
PyObject* default_record(std::string_view semantic_id);
// The type of the installed short forms, `_ShortForm` (private, not in
// __all__), which the projection makes its short forms of.
int add_short_form_type(PyObject* module);
// What the document leaves out, per entry in registry order: status, error
// type, operation, callable kind and effect (a list of dicts).
PyObject* registry_facts();
// A new FunctionStatus object (the manifest's class).
PyObject* function_status_object(const operations::FunctionStatus& status);
// The feature the support matrix files a molecule operation under.
const char* operation_feature(const operations::MoleculeOpSpec& op);

// The Python-text helpers: the batch validation exception (added to the
// module) and the accessors of the exception classes that read their
// context, each installed by the area of its classes.
int define_batch_validation_error(PyObject* module);
int install_uff_error_accessors();
int install_force_field_error_properties();
int install_property_value_error_accessors();
int install_property_string_error_accessors();
int install_residue_code_error_init();
int install_bio_read_error_accessors();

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
namespace cip {
// The CIP-label methods of Molecule.
extern const MethodEntry kMoleculeCipMethods[];
extern const size_t kMoleculeCipMethodCount;
extern const MethodEntry kMoleculeStereoisomerMethods[];
extern const size_t kMoleculeStereoisomerMethodCount;
extern const MethodEntry kMoleculePotentialStereoMethods[];
extern const size_t kMoleculePotentialStereoMethodCount;
}  // namespace cip
namespace tautomers {
extern const MethodEntry kMoleculeTautomerMethods[];
extern const size_t kMoleculeTautomerMethodCount;
}  // namespace tautomers
namespace fingerprints {
extern const MethodEntry kMoleculePathFingerprintMethods[];
extern const size_t kMoleculePathFingerprintMethodCount;
extern const MethodEntry kMoleculeAvalonFingerprintMethods[];
extern const size_t kMoleculeAvalonFingerprintMethodCount;
}  // namespace fingerprints
namespace smarts {
// The SMARTS writer methods of Molecule.
extern const MethodEntry kMoleculeSmartsMethods[];
extern const size_t kMoleculeSmartsMethodCount;
// parse_smarts and its _with_params form; write_smarts and write_cx_smarts.
extern const MethodEntry kSmartsParseFunctions[2];
extern const MethodEntry kSmartsWriteFunctions[2];
}  // namespace smarts
namespace search {
// The substructure search methods of Molecule.
extern const MethodEntry kMoleculeSearchMethods[];
extern const size_t kMoleculeSearchMethodCount;
// compile_query.
extern const MethodEntry kQueryCompileFunctions[1];
}  // namespace search
namespace reactions {
// The Molecule methods that run a reaction (python/reactions/).
extern const MethodEntry kMoleculeReactionMethods[];
extern const size_t kMoleculeReactionMethodCount;
}  // namespace reactions
namespace descriptors {
// RotatableBondsOptions, CrippenTotals and LabuteAsaContributions, which the
// module body adds after Molecule.
int add_body_classes(PyObject* module);
// The descriptor methods of Molecule (python/descriptors/).
extern const MethodEntry kMoleculeDescriptorMethods[];
extern const size_t kMoleculeDescriptorMethodCount;
}  // namespace descriptors
namespace coordinates {
// The Molecule methods that read stored coordinates and conformers.
extern const MethodEntry kMoleculeConformerMethods[];
extern const size_t kMoleculeConformerMethodCount;
}  // namespace coordinates
namespace depict {
// Adds Coordinate2DParams (the module body's last class).
int register_depict(PyObject* module);
// The Molecule methods that generate 2D layouts (python/depict/).
extern const MethodEntry kMoleculeLayoutMethods[];
extern const size_t kMoleculeLayoutMethodCount;
}  // namespace depict
namespace alignment {
// The Molecule methods that align and compare conformers (python/alignment/).
extern const MethodEntry kMoleculeAlignmentMethods[];
extern const size_t kMoleculeAlignmentMethodCount;
}  // namespace alignment

namespace mmff {
// The Molecule methods that type a molecule for MMFF (python/mmff/).
extern const MethodEntry kMoleculeMmffMethods[];
extern const size_t kMoleculeMmffMethodCount;
}  // namespace mmff

// The Molecule methods that draw SVG text and PNG images (python/draw/).
namespace drawing {
extern const MethodEntry kMoleculeDrawMethods[];
extern const size_t kMoleculeDrawMethodCount;
}  // namespace drawing
namespace forcefield_py {
// The Molecule UFF methods (python/forcefield/).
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
// The Molecule methods that write MOL blocks and SDF records.
extern const MethodEntry kMoleculeMolWriteMethods[];
extern const size_t kMoleculeMolWriteMethodCount;
// The Molecule methods that write XYZ text.
extern const MethodEntry kMoleculeXyzMethods[];
extern const size_t kMoleculeXyzMethodCount;
// The Molecule methods that read Mol2 text and files.
extern const MethodEntry kMoleculeMol2Methods[];
extern const size_t kMoleculeMol2MethodCount;
// The Molecule methods that write and read PDB blocks.
extern const MethodEntry kMoleculePdbMethods[];
extern const size_t kMoleculePdbMethodCount;
}  // namespace formats
namespace bio_binding {
// The Molecule methods that read mmCIF text.
extern const MethodEntry kMoleculeMmcifMethods[];
extern const size_t kMoleculeMmcifMethodCount;
}  // namespace bio_binding
namespace archive {
// The Molecule methods that write and read archives and pickle.
extern const MethodEntry kMoleculeArchiveMethods[];
extern const size_t kMoleculeArchiveMethodCount;
}  // namespace archive
namespace conformers_py {
// The distance-bounds method of Molecule.
extern const MethodEntry kMoleculeBoundsMethods[];
extern const size_t kMoleculeBoundsMethodCount;
}  // namespace conformers_py
namespace inchi_py {
// The InChI methods of Molecule.
extern const MethodEntry kMoleculeInchiMethods[];
extern const size_t kMoleculeInchiMethodCount;
}  // namespace inchi_py
// The registration of one area of the interface: the classes, exception
// classes, functions and Python-built objects it adds, in its order.
int register_descriptor_errors(PyObject* module);
int register_fingerprints_and_smiles(PyObject* module);
int register_cxsmiles_writing(PyObject* module);
int register_valence(PyObject* module);
int register_sanitization(PyObject* module);
int register_torsion_path_score(PyObject* module);
int register_maccs(PyObject* module);
int register_layered_fingerprint(PyObject* module);
int register_avalon(PyObject* module);
int register_pattern_fingerprint(PyObject* module);
int register_topological_fingerprint(PyObject* module);
int register_elements(PyObject* module);
int register_contract_manifest(PyObject* module);
int register_mmff(PyObject* module);
int register_uff(PyObject* module);
int register_persistent_force_fields(PyObject* module);
int register_alignment(PyObject* module);
int register_search(PyObject* module);
int register_mcs(PyObject* module);
int register_reactions(PyObject* module);
int register_sdf_reading(PyObject* module);
int register_batch(PyObject* module);
int register_batch_params(PyObject* module);
int register_batch_fingerprints(PyObject* module);
int register_stereoisomers(PyObject* module);
int register_atoms_and_bonds(PyObject* module);
int register_potential_stereo(PyObject* module);
int register_pickle(PyObject* module);
int register_molecule_io(PyObject* module);
int register_inchi(PyObject* module);
int register_substance_groups(PyObject* module);
int register_sdf_record_stream(PyObject* module);
int register_hash_and_cip_rank_errors(PyObject* module);
int register_builder(PyObject* module);
int register_blocks(PyObject* module);
int register_coordinate_input(PyObject* module);
int register_stereo_reading(PyObject* module);
int register_tautomers(PyObject* module);
int register_properties(PyObject* module);
int register_residues(PyObject* module);
int register_bio_structures(PyObject* module);
int register_bio_rows(PyObject* module);
int register_embedding(PyObject* module);

// An area's registration and the capability of the classes it registers
// that name none themselves.
struct Area {
  AreaInit init;
  const char* feature;
};

// In the order the module body runs them.
inline constexpr Area kAreas[] = {
    {register_descriptor_errors, "cap-descriptors"},
    {register_fingerprints_and_smiles, "cap-fingerprints"},
    {register_cxsmiles_writing, "cap-smiles"},
    {register_valence, "cap-valence"},
    {register_sanitization, "cap-sanitize"},
    {register_torsion_path_score, "cap-fingerprints"},
    {register_maccs, "cap-fingerprints"},
    {register_layered_fingerprint, "cap-fingerprints"},
    {register_avalon, "cap-fingerprints"},
    {register_pattern_fingerprint, "cap-fingerprints"},
    {register_topological_fingerprint, "cap-fingerprints"},
    {register_elements, "runtime"},
    {register_contract_manifest, "metadata"},
    {register_mmff, "cap-forcefields"},
    {register_uff, "cap-forcefields"},
    {register_persistent_force_fields, "cap-forcefields"},
    {register_alignment, "cap-alignment"},
    {register_search, "cap-search"},
    {register_mcs, "cap-search"},
    {register_reactions, "cap-reaction"},
    {register_sdf_reading, "cap-io"},
    {register_batch, "cap-batch"},
    {register_batch_params, "cap-batch"},
    {register_batch_fingerprints, "cap-batch"},
    {register_stereoisomers, "cap-stereoisomers"},
    {register_atoms_and_bonds, "runtime"},
    {register_potential_stereo, "cap-stereo"},
    {register_pickle, "cap-io"},
    {register_molecule_io, "cap-io"},
    {register_inchi, "cap-inchi"},
    {register_substance_groups, "runtime"},
    {register_sdf_record_stream, "cap-io"},
    {register_hash_and_cip_rank_errors, "cap-fingerprints"},
    {register_builder, "runtime"},
    {register_blocks, "runtime"},
    {register_coordinate_input, "cap-transforms"},
    {register_stereo_reading, "runtime"},
    {register_tautomers, "cap-tautomer"},
    {register_properties, "runtime"},
    {register_residues, "cap-bio"},
    {register_bio_structures, "cap-bio"},
    {register_bio_rows, "cap-bio"},
    {register_embedding, "cap-conformer"},
};

}  // namespace brevantis::py
