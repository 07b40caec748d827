/*
 * Declares both hydrogen edits at two levels: steps that work on an already open operation
 * context, and entry points that take a molecule. The steps return only success or an error, so
 * their edits reach the caller through the context.
 */
#pragma once

// Explicit hydrogen atoms added to or removed from a molecule, as
// operations with copy and in-place forms.

#include <expected>

#include "hydrogens/hydrogens_add.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {

namespace ops::hydrogens {
// The parameter type is spelled from the global namespace because a plain `hydrogens::` here would
// find the enclosing `ops::hydrogens`, which has no such type.
std::expected<void, OperationError> add_hydrogens_impl(OperationContext& context,
                                                       const ::brevantis::hydrogens::AddHsParams& params);
std::expected<void, OperationError> remove_hydrogens_impl(
    OperationContext& context, const ::brevantis::hydrogens::RemoveHsParams& params);
}  // namespace ops::hydrogens

// The source is const and the result is a separate molecule; on failure the caller gets the error
// and no molecule.
std::expected<Molecule, OperationError> with_hydrogens_with_params(const Molecule& source,
                                                                   const hydrogens::AddHsParams& params);
std::expected<void, OperationError> add_hydrogens_with_params_(Molecule& receiver,
                                                               const hydrogens::AddHsParams& params);
std::expected<Molecule, OperationError> without_hydrogens_with_params(
    const Molecule& source, const hydrogens::RemoveHsParams& params);
// Success carries no value: the result is in `receiver`, so the returned error state must be
// checked.
std::expected<void, OperationError> remove_hydrogens_with_params_(Molecule& receiver,
                                                                  const hydrogens::RemoveHsParams& params);

}  // namespace brevantis::operations
