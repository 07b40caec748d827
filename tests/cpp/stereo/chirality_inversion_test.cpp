/*
 * Inverts the chirality of single atoms and checks the tag, the permutation number and the return
 * value. An atom can hold its permutation in a typed field, in a property, or in both, and
 * invert_chirality has to keep the two in step. The first test goes through the tags using the
 * typed field alone; the second adds the property, including values that disagree or cannot be
 * read, which make the call fail.
 */
#include "model/properties/property_errors.hpp"
#include "stereo/chirality_inversion.hpp"

#include <gtest/gtest.h>

#include "stereo/structure_tags/structure_tags.hpp"

namespace brevantis::stereo {
namespace {

using model::Atom;
using model::ChiralTag;
using model::properties::PropertyValue;

Atom centre(ChiralTag tag, std::optional<uint32_t> permutation) {
  // Id 3 is the atom number that the conflict message below reports.
  Atom a = Atom::new_(AtomId(3), 26);
  a.properties.chiral_tag = tag;
  a.properties.rare_for_edit().chiral_permutation = permutation;
  return a;
}

TEST(ChiralityInversion, TagsAndTypedPermutations) {
  struct Case {
    const char* name;
    ChiralTag tag;
    std::optional<uint32_t> permutation;
    ChiralTag tag_after;
    std::optional<uint32_t> permutation_after;
    bool inverted;
  };
  // Clockwise and anticlockwise swap the tag and leave the permutation alone, so 1 stays 1. The
  // other invertible tags stay and the number moves through a table, such as octahedral 3 to 16. A
  // false result does not mean an untouched atom: octahedral 40 lies past the table and is reset
  // to 0.
  const Case cases[] = {
      {"clockwise", ChiralTag::TetrahedralCw, std::nullopt, ChiralTag::TetrahedralCcw, std::nullopt, true},
      {"anticlockwise", ChiralTag::TetrahedralCcw, 1, ChiralTag::TetrahedralCw, 1, true},
      {"tetrahedral permutation", ChiralTag::Tetrahedral, 1, ChiralTag::Tetrahedral, 2, true},
      {"trigonal bipyramid", ChiralTag::TrigonalBipyramidal, 15, ChiralTag::TrigonalBipyramidal, 20, true},
      {"octahedral", ChiralTag::Octahedral, 3, ChiralTag::Octahedral, 16, true},
      {"permutation 0 stays", ChiralTag::Octahedral, 0, ChiralTag::Octahedral, 0, false},
      {"beyond the table", ChiralTag::Octahedral, 40, ChiralTag::Octahedral, 0, false},
      {"no permutation", ChiralTag::Octahedral, std::nullopt, ChiralTag::Octahedral, std::nullopt, false},
      {"square planar", ChiralTag::SquarePlanar, 2, ChiralTag::SquarePlanar, 2, false},
      {"allene", ChiralTag::Allene, std::nullopt, ChiralTag::Allene, std::nullopt, false},
      {"unspecified", ChiralTag::Unspecified, std::nullopt, ChiralTag::Unspecified, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Atom a = centre(c.tag, c.permutation);
    auto r = invert_chirality(a);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.inverted) << c.name;
    EXPECT_EQ(a.properties.chiral_tag, c.tag_after) << c.name;
    EXPECT_EQ(a.properties.rare().chiral_permutation, c.permutation_after) << c.name;
    // A typed permutation must not cause a property to be created on an atom that had none.
    EXPECT_TRUE(a.properties.props.empty()) << c.name;
  }

  Atom twice = centre(ChiralTag::TetrahedralCw, std::nullopt);
  ASSERT_TRUE(invert_chirality(twice).value());
  ASSERT_TRUE(invert_chirality(twice).value());
  // Inverting twice has to restore the whole atom, not just its tag.
  EXPECT_EQ(twice, centre(ChiralTag::TetrahedralCw, std::nullopt));
}

TEST(ChiralityInversion, StoredPermutationProperty) {
  // Text "11", no typed field: the property becomes the unsigned 9.
  Atom text = centre(ChiralTag::TrigonalBipyramidal, std::nullopt);
  ASSERT_TRUE(text.properties.props.insert(stereo::structure_tags::kChiralPermutationKey,
                                           PropertyValue::from_str("11")));
  ASSERT_TRUE(invert_chirality(text).value());
  EXPECT_EQ(*text.properties.props.get(stereo::structure_tags::kChiralPermutationKey),
            PropertyValue::from_uint(9));
  // Only the form that was present is rewritten; the typed field is not filled in from the
  // property.
  EXPECT_FALSE(text.properties.rare().chiral_permutation);

  // Both agree: both move.
  Atom both = centre(ChiralTag::Octahedral, 4);
  ASSERT_TRUE(
      both.properties.props.insert(stereo::structure_tags::kChiralPermutationKey, PropertyValue::from_int(4)));
  // Octahedral 4 maps to 14 in both places. The property goes in as a signed integer and comes out
  // unsigned, as the text did above.
  ASSERT_TRUE(invert_chirality(both).value());
  EXPECT_EQ(both.properties.rare().chiral_permutation, 14u);
  EXPECT_EQ(*both.properties.props.get(stereo::structure_tags::kChiralPermutationKey),
            PropertyValue::from_uint(14));

  // They differ: nothing changes.
  Atom conflict = centre(ChiralTag::Octahedral, 6);
  ASSERT_TRUE(conflict.properties.props.insert(stereo::structure_tags::kChiralPermutationKey,
                                               PropertyValue::from_uint(5)));
  // The copy shows that a refused call has written nothing: the two values are compared before
  // either is changed.
  const Atom before = conflict;
  auto r = invert_chirality(conflict);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "atom 3 has conflicting typed (6) and raw (5) chiral permutation projections");
  EXPECT_EQ(conflict, before);

  // The text "-2" is a number but not a valid permutation, so reading it fails instead of counting
  // as no permutation.
  Atom unreadable = centre(ChiralTag::Tetrahedral, std::nullopt);
  ASSERT_TRUE(unreadable.properties.props.insert(stereo::structure_tags::kChiralPermutationKey,
                                                 PropertyValue::from_str("-2")));
  auto u = invert_chirality(unreadable);
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().kind(), "ChiralPermutationRead");
}

}  // namespace
}  // namespace brevantis::stereo
