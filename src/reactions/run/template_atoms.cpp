/*
 * Reads map numbers and inversion flags from template atoms, preferring the dedicated field over
 * the property store.
 */
#include "reactions/run/template_atoms.hpp"

#include <string>

#include "model/properties/property_numeric.hpp"
#include "reactions/atom_map.hpp"

namespace brevantis::reactions::run {

std::expected<std::optional<int32_t>, TemplatePropertyError> template_map_number(
    const model::AtomProperties& atom, AtomId id, ReactionRole role, size_t template_index) {
  return template_atom_map(atom, role, template_index, id.value);
}

// The field wins even if the store holds another value. A stored value that does not convert to a
// signed 32-bit integer is an error, so a malformed flag is not mistaken for an absent one.
std::expected<std::optional<int32_t>, ReactionProductError> inversion_flag_of(const model::AtomProperties& atom,
                                                                              AtomId id) {
  if (atom.rare().mol_inversion_flag) return *atom.rare().mol_inversion_flag;
  const model::properties::PropertyValue* v = atom.props.get(kInversionFlagKey);
  if (v == nullptr) return std::nullopt;
  auto n = model::properties::property_numeric::as_i32(*v);
  if (!n) {
    return std::unexpected(ReactionProductError::PropertyInt{id, std::string(kInversionFlagKey), std::move(n).error()});
  }
  return *n;
}

// An unset field does not settle the answer: the three special keys still fall through to the
// store, where the value may be kept instead.
bool atom_has_property(const model::AtomProperties& atom, std::string_view key) {
  if (key == "_chiralPermutation" && atom.rare().chiral_permutation) return true;
  if (key == kInversionFlagKey && atom.rare().mol_inversion_flag) return true;
  if (key == kAtomMapKey && atom.rare().atom_map) return true;
  return atom.props.contains(key);
}

}  // namespace brevantis::reactions::run
