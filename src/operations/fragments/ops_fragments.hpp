#pragma once

// Splitting a molecule into its connected pieces and reducing it to its ring
// scaffold, as operations: each result is a new molecule and the source
// stays as it is.

#include <expected>
#include <vector>

#include "operations/context.hpp"

namespace brevantis::operations {

namespace ops::fragments {
// One sanitized molecule per connected piece, in the order of each piece's
// lowest atom; none for a molecule without atoms.
std::expected<std::vector<Molecule>, OperationError> fragments_impl(const Molecule& source);
// Keeps the piece with the most atoms, the last one on ties.
std::expected<void, OperationError> largest_fragment_impl(OperationContext& context);
}  // namespace ops::fragments

namespace ops::scaffolds {
std::expected<void, OperationError> murcko_scaffold_impl(OperationContext& context);
std::expected<void, OperationError> net_scaffold_impl(OperationContext& context);
std::expected<void, OperationError> murcko_decompose_impl(OperationContext& context);
}  // namespace ops::scaffolds

// The copy fronts of the operations above.
std::expected<std::vector<Molecule>, OperationError> molecule_fragments(const Molecule& source);
std::expected<Molecule, OperationError> largest_fragment(const Molecule& source);
std::expected<Molecule, OperationError> murcko_scaffold(const Molecule& source);
std::expected<Molecule, OperationError> net_scaffold(const Molecule& source);
std::expected<Molecule, OperationError> murcko_decompose(const Molecule& source);

}  // namespace brevantis::operations
