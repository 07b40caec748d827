/*
 * Looks for a template atom's map number in the typed field first and in the named property
 * second, so the property is not consulted once the field is set. A number that does not fit a
 * signed 32-bit integer, or a property that does not convert, becomes an error carrying the atom's
 * position.
 */
#include "reactions/atom_map.hpp"

#include <string>

#include "model/properties/property_numeric.hpp"

namespace brevantis::reactions {

namespace {
constexpr const char* kMapProperty = "molAtomMapNumber";
}

std::expected<std::optional<int32_t>, TemplatePropertyError> template_atom_map(
    const model::AtomProperties& atom, ReactionRole role, size_t template_index, size_t index) {
  if (const auto field = atom.rare().atom_map) {
    // Checked while still unsigned: 2147483647 passes, while 2147483648 would turn negative in the
    // cast below.
    if (*field > static_cast<uint32_t>(INT32_MAX)) {
      return std::unexpected(TemplatePropertyError::MapOverflow{role, template_index, AtomId(index),
                                                                std::string(kMapProperty), *field});
    }
    return static_cast<int32_t>(*field);
  }
  const model::properties::PropertyValue* value = atom.props.get(kMapProperty);
  if (value == nullptr) return std::nullopt;
  auto number = model::properties::property_numeric::as_i32(*value);
  if (!number) {
    return std::unexpected(TemplatePropertyError::Property{
        role, template_index, AtomId(index), std::string(kMapProperty), std::move(number).error()});
  }
  // The sign is not checked here; neighbor_map_list treats zero and negative numbers as unmapped.
  return *number;
}

}  // namespace brevantis::reactions
