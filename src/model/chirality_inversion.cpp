/*
 * Turns an atom's chirality into its mirror image in place and reports whether a defined inverted
 * form resulted. Clockwise and counter-clockwise tags swap directly, while three other shapes keep
 * their tag and have a permutation number mapped through a table. That number may sit in a typed
 * field, in a property, or in both.
 */
#include "model/chirality_inversion.hpp"

#include "core/structure_tags.hpp"
#include "model/property_numeric.hpp"

namespace brevantis::model {

std::expected<bool, core::StereoOrderError> invert_chirality(Atom& atom) {
  AtomProperties& p = atom.properties;
  switch (p.chiral_tag) {
    case ChiralTag::TetrahedralCw:
      p.chiral_tag = ChiralTag::TetrahedralCcw;
      return true;
    case ChiralTag::TetrahedralCcw:
      p.chiral_tag = ChiralTag::TetrahedralCw;
      return true;
    case ChiralTag::Tetrahedral:
      return invert_permutation_chirality(atom, kTetrahedralInversion);
    case ChiralTag::TrigonalBipyramidal:
      return invert_permutation_chirality(atom, kTrigonalBipyramidalInversion);
    case ChiralTag::Octahedral:
      return invert_permutation_chirality(atom, kOctahedralInversion);
    default:
      return false;
  }
}

std::expected<bool, core::StereoOrderError> invert_permutation_chirality(Atom& atom,
                                                                         std::span<const uint32_t> table) {
  AtomProperties& p = atom.properties;
  // A number past the table's end maps to 0; a 0 is still stored, but the function then returns
  // false.
  auto inverted = [&](uint32_t n) { return n < table.size() ? table[n] : 0u; };
  const PropertyValue* stored = p.props.get(core::structure_tags::kChiralPermutationKey);
  if (stored == nullptr) {
    if (!p.chiral_permutation) return false;
    p.chiral_permutation = inverted(*p.chiral_permutation);
    return *p.chiral_permutation != 0;
  }
  auto raw = property_numeric::as_u32(*stored);
  if (!raw) return std::unexpected(core::StereoOrderError::ChiralPermutationRead{std::move(raw).error()});
  // Two differing copies are refused before either is written, so the atom stays unchanged.
  if (p.chiral_permutation && *p.chiral_permutation != *raw) {
    return std::unexpected(
        core::StereoOrderError::ConflictingChiralPermutation{atom.id, *p.chiral_permutation, *raw});
  }
  const uint32_t next = inverted(*raw);
  // This write can fail, so it comes before the typed field is touched; an absent field stays
  // absent.
  if (auto r = p.props.insert(core::structure_tags::kChiralPermutationKey, PropertyValue::from_uint(next)); !r) {
    return std::unexpected(core::StereoOrderError::ChiralPermutationWrite{to_atom_property_error(r.error())});
  }
  if (p.chiral_permutation) p.chiral_permutation = next;
  return next != 0;
}

}  // namespace brevantis::model
