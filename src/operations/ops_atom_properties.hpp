#pragma once

// User metadata on atoms as a molecule operation: one typed value under a
// key that is not reserved for the system's own annotations.

#include <cstdint>
#include <expected>
#include <string_view>

#include "model/property_value.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {

namespace ops::atom_properties {

// The body of "with_atom_property".
std::expected<void, OperationError> with_atom_property_impl(OperationContext& context, uint64_t atom,
                                                            std::string_view key, const model::PropertyValue& value);

}  // namespace ops::atom_properties

// Copy and in-place forms.
std::expected<Molecule, OperationError> with_atom_property(const Molecule& source, uint64_t atom,
                                                           std::string_view key, const model::PropertyValue& value);
std::expected<void, OperationError> set_atom_property_(Molecule& target, uint64_t atom, std::string_view key,
                                                       const model::PropertyValue& value);

}  // namespace brevantis::operations
