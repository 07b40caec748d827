#pragma once

// The atom-map number of a template atom, as every reaction step reads it:
// the atom's map field when set, else its "molAtomMapNumber" property read
// as a signed 32-bit integer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "model/atom.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/role.hpp"

namespace brevantis::reactions {

// None for an unmapped atom. `role`, `template_index` and `index` only name
// the atom in an error; a field value of 2^31 or more is refused.
std::expected<std::optional<int32_t>, TemplatePropertyError> template_atom_map(
    const model::AtomProperties& atom, ReactionRole role, size_t template_index, size_t index);

}  // namespace brevantis::reactions
