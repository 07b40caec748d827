#pragma once

// The perception operations: sanitization, kekulization, aromaticity,
// radicals, ring membership and ring families,
// chiral tags read from a 3D conformer, and the symmetrized ring set of
// tautomer scoring. Each body runs inside an operation context; the copy and
// in-place fronts are members of Molecule.

#include <cstdint>
#include <expected>

#include "aromaticity/aromaticity_model.hpp"
#include "kekulize/kekulize.hpp"
#include "operations/context.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"

namespace brevantis::operations {

// Which bonds besides ordinary ones close a ring family (Python
// `RingSearchParams`). Zero-order bonds never do.
struct RingSearchParams {
  bool include_dative_bonds = false;
  bool include_hydrogen_bonds = false;
};

// Every defined sanitization step.
inline constexpr uint32_t kSanitizeAllOperations = sanitize::SanitizeOperations::kAllBits;

// The selected sanitization steps (Python `SanitizeParams`).
struct SanitizeParams {
  uint32_t operations = kSanitizeAllOperations;
};

namespace ops::sanitize {
std::expected<void, OperationError> sanitize_impl(OperationContext& context, uint32_t operations);
}  // namespace ops::sanitize

namespace ops::aromaticity {
std::expected<void, OperationError> assign_aromaticity_impl(OperationContext& context,
                                                            ::brevantis::aromaticity::AromaticityModel model);
}  // namespace ops::aromaticity

namespace ops::kekulize {
std::expected<void, OperationError> kekulize_bonds_impl(OperationContext& context,
                                                        const ::brevantis::kekulize::KekulizeParams& params);
}  // namespace ops::kekulize

namespace ops::radicals {
std::expected<void, OperationError> assign_radicals_impl(OperationContext& context);
}  // namespace ops::radicals

namespace ops::rings {
// Ring membership from the one-pass ring search, in the ordinary ring slot.
std::expected<void, OperationError> assign_rings_impl(OperationContext& context);
std::expected<void, OperationError> assign_ring_families_impl(OperationContext& context,
                                                              bool include_dative_bonds,
                                                              bool include_hydrogen_bonds);
}  // namespace ops::rings

namespace ops::structure_tags {
std::expected<void, OperationError> assign_chiral_tags_from_structure_impl(OperationContext& context,
                                                                           int32_t conformer_id,
                                                                           bool replace_existing_tags);
}  // namespace ops::structure_tags

namespace ops::tautomer {
// Installs the symmetrized ring set in the molecule's ordinary ring slot, in
// place; the molecule is unchanged on failure.
std::expected<void, OperationError> assign_symm_sssr_impl(Molecule& molecule);
}  // namespace ops::tautomer

}  // namespace brevantis::operations
