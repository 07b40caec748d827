#pragma once

// Rigid alignment as molecule operations: the probe's selected conformer
// laid onto a reference molecule, or a molecule's conformers laid onto its
// first selected one, in copy and in-place forms. Only the coordinate block
// changes.

#include <expected>
#include <utility>

#include "alignment/alignment.hpp"
#include "operations/context.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

// The molecule as the alignment reads it: its blocks and the ring and
// valence facts its derived cache holds as valid.
::brevantis::alignment::MoleculeView alignment_view(const Molecule& molecule);

std::expected<std::pair<Molecule, ::brevantis::alignment::AlignmentResult>, OperationError>
with_alignment_to_with_params(const Molecule& probe, const Molecule& reference,
                              const ::brevantis::alignment::AlignmentParameters& params);
std::expected<::brevantis::alignment::AlignmentResult, OperationError> align_to_with_params_(
    Molecule& probe, const Molecule& reference, const ::brevantis::alignment::AlignmentParameters& params);

std::expected<std::pair<Molecule, ::brevantis::alignment::ConformerAlignmentReport>, OperationError>
with_aligned_conformers_with_params(const Molecule& molecule,
                                    const ::brevantis::alignment::ConformerAlignmentParameters& params);
std::expected<::brevantis::alignment::ConformerAlignmentReport, OperationError> align_conformers_with_params_(
    Molecule& molecule, const ::brevantis::alignment::ConformerAlignmentParameters& params);

namespace ops::alignment {

std::expected<::brevantis::alignment::AlignmentResult, OperationError> with_alignment_to_impl(
    OperationContext& context, const Molecule& reference,
    const ::brevantis::alignment::AlignmentParameters& params);
std::expected<::brevantis::alignment::ConformerAlignmentReport, OperationError> with_aligned_conformers_impl(
    OperationContext& context, const ::brevantis::alignment::ConformerAlignmentParameters& params);

}  // namespace ops::alignment
}  // namespace brevantis::operations
