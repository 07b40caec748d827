#pragma once

// What reaction steps read off template atoms: the atom-map number and the
// chirality inversion flag, each kept in a field or, failing that, in the
// atom's property store.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "model/atom.hpp"
#include "model/query/query_graph.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/role.hpp"
#include "reactions/run/run_errors.hpp"

namespace brevantis::reactions::run {

inline constexpr std::string_view kAtomMapKey = "molAtomMapNumber";
inline constexpr std::string_view kInversionFlagKey = "molInversionFlag";

// The map number of a template atom: the field (2^31 or more fails), else
// the property read as a signed 32-bit integer, else none. Any value,
// 0 included, is a map number.
std::expected<std::optional<int32_t>, TemplatePropertyError> template_map_number(
    const model::AtomProperties& atom, AtomId id, ReactionRole role, size_t template_index);

// As above, with an absent number read as 0.
inline std::expected<int32_t, TemplatePropertyError> template_map_number_or_zero(
    const model::AtomProperties& atom, AtomId id, ReactionRole role, size_t template_index) {
  auto m = template_map_number(atom, id, role, template_index);
  if (!m) return std::unexpected(std::move(m).error());
  return m->value_or(0);
}

// The inversion flag of an atom: the field, else the property read as a
// signed 32-bit integer, else none.
std::expected<std::optional<int32_t>, ReactionProductError> inversion_flag_of(const model::AtomProperties& atom,
                                                                              AtomId id);

// Whether the atom carries the key: the dedicated field for the keys kept
// in one, the property store for every key.
bool atom_has_property(const model::AtomProperties& atom, std::string_view key);

// Whether a chiral tag names a configuration.
constexpr bool is_specified_chirality(model::ChiralTag t) {
  return t != model::ChiralTag::Unspecified && t != model::ChiralTag::Other;
}

}  // namespace brevantis::reactions::run
