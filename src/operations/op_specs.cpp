#include "operations/op_spec.hpp"

#include <algorithm>

#include "support/fatal.hpp"

namespace brevantis::operations {
namespace {

constexpr FunctionStatus kNative{FunctionStatus::Native{}};
constexpr FunctionStatus kExperimental{FunctionStatus::Experimental{}};

// `write` is also the `may_mutate` mask; no operation declares a semantic
// precondition.
constexpr MoleculeOpSpec spec(std::string_view method, std::string_view impl_fn, OperationOutput output,
                              std::string_view result_type, OperationDomain domain, OperationKind kind,
                              uint8_t read, uint8_t write, uint8_t auto_remap,
                              std::array<uint16_t, 4> derived, CipState cip_state,
                              MappingRequirement requires_mapping, FunctionStatus status, ParityPolicy parity,
                              bool io_roundtrip) {
  return MoleculeOpSpec{method,
                        impl_fn,
                        output,
                        result_type,
                        domain,
                        kind,
                        BlockAccess{BlockSet{read}, BlockSet{write}},
                        BlockSet{write},
                        BlockSet{auto_remap},
                        DerivedEffects{DerivedState{derived[0]}, DerivedState{derived[1]},
                                       DerivedState{derived[2]}, DerivedState{derived[3]}},
                        cip_state,
                        SemanticPreconditionSet{0},
                        requires_mapping,
                        status,
                        parity,
                        io_roundtrip};
}

// clang-format off
constexpr std::array kSpecs{
    spec("with_atom_property", "ops::atom_properties::with_atom_property_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0x9, 0x0, {0x0, 0x3f, 0xc0, 0x0}, CipState::Preserve, MappingRequirement::None, kNative, ParityPolicy::NotApplicable, true),
    spec("fragments", "ops::fragments::fragments_impl", OperationOutput::Multiple, "list[Molecule]", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x0, {0x5, 0x0, 0xfa, 0x0}, CipState::FragmentSourceTransition, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("largest_fragment", "ops::fragments::largest_fragment_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x0, {0x5, 0x0, 0xfa, 0x0}, CipState::FragmentSourceTransition, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("murcko_scaffold", "ops::scaffolds::murcko_scaffold_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x6, {0x5, 0x0, 0xfa, 0x0}, CipState::ScaffoldSourceTransition, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("net_scaffold", "ops::scaffolds::net_scaffold_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x6, {0x5, 0x0, 0xfa, 0x0}, CipState::ScaffoldSourceTransition, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("murcko_decompose", "ops::scaffolds::murcko_decompose_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x6, {0x0, 0x0, 0xff, 0x0}, CipState::ScaffoldSourceTransition, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("enumerate_stereoisomers_with_options", "ops::stereoisomers::enumerate_stereoisomers_impl", OperationOutput::LazyMultiple, "StereoisomerIterator", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xf, 0x0, {0x5, 0x2, 0xf8, 0x0}, CipState::StereoisomerSourceTransition, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("enumerate_stereoisomers_with_random_bits", "ops::stereoisomers::enumerate_stereoisomers_with_random_bits_impl", OperationOutput::LazyMultiple, "StereoisomerIterator", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xf, 0x0, {0x5, 0x2, 0xf8, 0x0}, CipState::StereoisomerSourceTransition, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("reaction_products_with_params", "ops::reaction::reaction_products_impl", OperationOutput::Multiple, "list[list[Molecule]]", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x0, {0x5, 0x0, 0xfa, 0x0}, CipState::ReactionSourceTransition, MappingRequirement::Reconstruction, kExperimental, ParityPolicy::RequiredNow, false),
    spec("run", "ops::reaction::run_impl", OperationOutput::Multiple, "list[list[Molecule]]", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x0, {0x5, 0x0, 0xfa, 0x0}, CipState::ReactionSourceTransition, MappingRequirement::Reconstruction, kExperimental, ParityPolicy::RequiredNow, false),
    spec("reaction_products_from_inputs", "ops::reaction::reaction_products_from_inputs_impl", OperationOutput::Multiple, "list[list[Molecule]]", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x0, {0x5, 0x0, 0xfa, 0x0}, CipState::ReactionSourceTransition, MappingRequirement::Reconstruction, kExperimental, ParityPolicy::RequiredNow, false),
    spec("apply_reaction_with_params", "ops::reaction::apply_reaction_impl", OperationOutput::Single, "ReactionApplyResult", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x6, {0x0, 0x0, 0xff, 0x0}, CipState::ReactionSourceTransition, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_alignment_to_with_params", "ops::alignment::with_alignment_to_impl", OperationOutput::Single, "tuple[Molecule, AlignmentResult]", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0xbf, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_aligned_conformers_with_params", "ops::alignment::with_aligned_conformers_impl", OperationOutput::Single, "tuple[Molecule, ConformerAlignmentReport]", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0xbf, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_3d_conformer_with_params", "ops::conformer::with_3d_conformer_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0x8f, 0x50, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredWhenSupported, false),
    spec("with_3d_conformer_result_with_params", "ops::conformer::with_3d_conformer_result_impl", OperationOutput::Single, "EmbedMoleculeResult", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0x8f, 0x50, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredWhenSupported, false),
    spec("with_3d_conformers_with_params", "ops::conformer::with_3d_conformers_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0x8f, 0x50, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredWhenSupported, false),
    spec("with_3d_conformers_result_with_params", "ops::conformer::with_3d_conformers_result_impl", OperationOutput::Single, "EmbedMultipleConfsResult", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0x8f, 0x50, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredWhenSupported, false),
    spec("enumerate_tautomers_with_params", "ops::tautomer::enumerate_tautomers_impl", OperationOutput::Multiple, "TautomerEnumeration", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xf, 0x0, {0x3d, 0x0, 0xc2, 0x0}, CipState::TautomerSourceTransition, MappingRequirement::Identity, kExperimental, ParityPolicy::RequiredNow, false),
    spec("canonical_tautomer_with_params", "ops::tautomer::canonical_tautomer_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xf, 0x0, {0x3d, 0x0, 0xc2, 0x0}, CipState::TautomerSourceTransition, MappingRequirement::Identity, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_mmff_optimized_with_params", "ops::mmff_optimization::with_mmff_optimized_impl", OperationOutput::Single, "MmffOptimizeMoleculeResult", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xf, 0x0, {0x9, 0x22, 0xd4, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_mmff_optimized_conformers_with_params", "ops::mmff_optimization::with_mmff_optimized_conformers_impl", OperationOutput::Single, "MmffOptimizeMoleculeConfsResult", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xf, 0x0, {0x9, 0x22, 0xd4, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_atom_pair_atom_code", "ops::atom_pair_atom_code::with_atom_pair_atom_code_impl", OperationOutput::Single, "AtomPairAtomCodeResult", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x0, 0x2f, 0xd0, 0x0}, CipState::Assign, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_uff_optimized_with_params", "ops::uff_optimization::with_uff_optimized_impl", OperationOutput::Single, "UffOptimizationResult", OperationDomain::Coordinate, OperationKind::Weak, 0xd, 0x2, 0x0, {0x0, 0xff, 0x0, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_uff_optimized_conformers_with_params", "ops::uff_optimization::with_uff_optimized_conformers_impl", OperationOutput::Single, "UffConformerOptimizationResult", OperationDomain::Coordinate, OperationKind::Weak, 0xd, 0x2, 0x0, {0x0, 0xff, 0x0, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("sanitize_with_params", "ops::sanitize::sanitize_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x1, 0x20, 0xda, 0x4}, CipState::ClearComputed, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, true),
    spec("with_kekulized_bonds_with_params", "ops::kekulize::kekulize_bonds_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x1, 0x22, 0xd8, 0x4}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_assigned_aromaticity_with_params", "ops::aromaticity::assign_aromaticity_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x9, 0x22, 0xd4, 0x0}, CipState::ClearComputed, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_assigned_valence_with_params", "ops::valence::assign_valence_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x1, 0x8, 0x0, {0x4, 0x11, 0x0, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_assigned_radicals", "ops::radicals::assign_radicals_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x0, 0x23, 0xdc, 0x0}, CipState::ClearComputed, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_assigned_rings", "ops::rings::assign_rings_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x1, 0x8, 0x0, {0x1, 0xfc, 0x2, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_assigned_symm_sssr", "ops::tautomer::assign_symm_sssr_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x1, 0x8, 0x0, {0x1, 0xfc, 0x2, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_installed_tautomer_score_cache", "ops::tautomer::install_tautomer_score_cache_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x1, 0x8, 0x0, {0x1, 0xfc, 0x2, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_assigned_ring_families_with_params", "ops::rings::assign_ring_families_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x1, 0x8, 0x0, {0x2, 0xfd, 0x0, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_chiral_tags_from_structure_with_params", "ops::structure_tags::assign_chiral_tags_from_structure_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x2, 0xd, 0x0, {0x0, 0x2f, 0xd0, 0x0}, CipState::ClearComputed, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, true),
    spec("potential_stereo_with_params", "ops::potential_stereo::potential_stereo_impl", OperationOutput::Single, "PotentialStereoResult", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x0, 0x2f, 0xd0, 0x0}, CipState::ClearComputed, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, true),
    spec("with_cip_labels_with_options", "ops::cip_labels::assign_cip_labels_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Weak, 0x0, 0xd, 0x0, {0x0, 0x2f, 0xd0, 0x0}, CipState::Assign, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_hydrogens_with_params", "ops::hydrogens::add_hydrogens_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x6, {0x0, 0x3, 0xd8, 0x4}, CipState::ClearComputed, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("without_hydrogens_with_params", "ops::hydrogens::remove_hydrogens_impl", OperationOutput::Single, "Molecule", OperationDomain::Topology, OperationKind::Strong, 0x0, 0xf, 0x6, {0x1, 0x0, 0xda, 0x4}, CipState::ClearComputed, MappingRequirement::Required, kExperimental, ParityPolicy::RequiredNow, false),
    spec("with_atom_position_with_params", "ops::transforms::with_atom_position_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x0, 0xf, 0x0, {0x0, 0x8f, 0x50, 0x0}, CipState::ClearComputed, MappingRequirement::None, kExperimental, ParityPolicy::RequiredNow, true),
    spec("with_2d_coordinate_block_with_params", "ops::coordinate_input::with_2d_coordinate_block_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x1, 0xa, 0x0, {0x0, 0x9f, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kNative, ParityPolicy::NotApplicable, true),
    spec("with_3d_coordinates_with_params", "ops::coordinate_input::with_3d_coordinates_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x1, 0xa, 0x0, {0x0, 0x9f, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kNative, ParityPolicy::NotApplicable, true),
    spec("with_added_3d_conformer_with_params", "ops::coordinate_input::with_added_3d_conformer_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x1, 0xa, 0x0, {0x0, 0x9f, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kNative, ParityPolicy::NotApplicable, true),
    spec("with_only_3d_conformer_with_params", "ops::coordinate_input::with_only_3d_conformer_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x1, 0xa, 0x0, {0x0, 0x9f, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kNative, ParityPolicy::NotApplicable, true),
    spec("with_cleared_3d_conformers", "ops::coordinate_input::with_cleared_3d_conformers_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x1, 0xa, 0x0, {0x0, 0x9f, 0x40, 0x0}, CipState::Preserve, MappingRequirement::None, kNative, ParityPolicy::NotApplicable, true),
    spec("with_2d_coordinates_with_params", "ops::depict::with_2d_coordinates_impl", OperationOutput::Single, "Molecule", OperationDomain::Coordinate, OperationKind::Weak, 0x5, 0xa, 0x0, {0x0, 0x8f, 0x50, 0x0}, CipState::Preserve, MappingRequirement::None, kExperimental, ParityPolicy::RequiredWhenSupported, true),
};
// clang-format on

}  // namespace

std::span<const MoleculeOpSpec> operation_specs() { return kSpecs; }

const MoleculeOpSpec* find_operation_spec(std::string_view method) {
  const auto it = std::ranges::find(kSpecs, method, &MoleculeOpSpec::method);
  return it == kSpecs.end() ? nullptr : &*it;
}

const MoleculeOpSpec& operation_spec(std::string_view method) {
  const MoleculeOpSpec* spec = find_operation_spec(method);
  if (spec == nullptr) fatal("operation declaration missing from the table");
  return *spec;
}

}  // namespace brevantis::operations
