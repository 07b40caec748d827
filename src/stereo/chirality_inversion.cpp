/*
 * Mirrors one atom's configuration in place, either by swapping its clockwise and counterclockwise
 * tags or by mapping a permutation number through a table. The number may be held in a property,
 * in a typed field or in both, and `invert_permutation_chirality` keeps the two in step by
 * finishing its reads and checks before the first write.
 */
#include "stereo/chirality_inversion.hpp"

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "stereo/structure_tags/structure_tags.hpp"

namespace brevantis::stereo {

std::expected<bool, StereoOrderError> invert_chirality(model::Atom& atom) {
  model::AtomProperties& p = atom.properties;
  switch (p.chiral_tag) {
    case model::ChiralTag::TetrahedralCw:
      p.chiral_tag = model::ChiralTag::TetrahedralCcw;
      return true;
    case model::ChiralTag::TetrahedralCcw:
      p.chiral_tag = model::ChiralTag::TetrahedralCw;
      return true;
    case model::ChiralTag::Tetrahedral:
      return invert_permutation_chirality(atom, kTetrahedralInversion);
    case model::ChiralTag::TrigonalBipyramidal:
      return invert_permutation_chirality(atom, kTrigonalBipyramidalInversion);
    case model::ChiralTag::Octahedral:
      return invert_permutation_chirality(atom, kOctahedralInversion);
    default:
      return false;
  }
}

std::expected<bool, StereoOrderError> invert_permutation_chirality(model::Atom& atom,
                                                                         std::span<const uint32_t> table) {
  model::AtomProperties& p = atom.properties;
  // With the tetrahedral table 1 becomes 2 and 2 becomes 1, while 0 or a number such as 7 gives 0,
  // which the callers see as false.
  auto inverted = [&](uint32_t n) { return n < table.size() ? table[n] : 0u; };
  const model::properties::PropertyValue* stored = p.props.get(structure_tags::kChiralPermutationKey);
  if (stored == nullptr) {
    // Neither place holds a number, so there is nothing to invert.
    if (!p.rare().chiral_permutation) return false;
    p.rare_for_edit().chiral_permutation = inverted(*p.rare().chiral_permutation);
    return *p.rare().chiral_permutation != 0;
  }
  auto raw = model::properties::property_numeric::as_u32(*stored);
  if (!raw) return std::unexpected(StereoOrderError::ChiralPermutationRead{std::move(raw).error()});
  // Checked before any write, so a conflict leaves both numbers as they were.
  if (p.rare().chiral_permutation && *p.rare().chiral_permutation != *raw) {
    return std::unexpected(
        StereoOrderError::ConflictingChiralPermutation{atom.id, *p.rare().chiral_permutation, *raw});
  }
  const uint32_t next = inverted(*raw);
  if (auto r = p.props.insert(structure_tags::kChiralPermutationKey, model::properties::PropertyValue::from_uint(next)); !r) {
    return std::unexpected(StereoOrderError::ChiralPermutationWrite{model::properties::to_atom_property_error(r.error())});
  }
  // Written only after the property insert succeeded, and only when the field already held a
  // number; it is not created here.
  if (p.rare().chiral_permutation) p.rare_for_edit().chiral_permutation = next;
  return next != 0;
}

}  // namespace brevantis::stereo
