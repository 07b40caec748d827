/*
 * Pins the texts and the layout of the SMILES error values. Each error is built directly from one
 * of its variants, without parsing, and asked for its message, its debug form or its cause. Errors
 * from the model layer arrive either wrapped, as with StereoGroup, whose inner error can be
 * reached through cause(), or as plain text inside the Model variant.
 */
#include <gtest/gtest.h>

#include "model/errors.hpp"
#include "model/properties/property_errors.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {
namespace {

// The debug form follows the shape of the variant: named fields in braces, a single value in
// parentheses, or the bare name when there is nothing to show. It escapes a quote character that
// the message prints as it is. Wrapped errors differ in their message too: StereoGroup passes the
// inner text on alone, while the property variants put a prefix in front.
TEST(SmilesErrorValues, MessagesAndDebugTexts) {
  struct Case {
    SmilesError error;
    const char* message;
    const char* debug;
  };
  const Case cases[] = {
      {SmilesError::Unsupported{TokenChar{"%"}, 4}, "unsupported SMILES token '%' at byte 4",
       "Unsupported { token: '%', offset: 4 }"},
      {SmilesError::Unsupported{TokenChar{"'"}, 0}, "unsupported SMILES token ''' at byte 0",
       "Unsupported { token: '\\'', offset: 0 }"},
      {SmilesError::Syntax{3, "unclosed branch"}, "invalid SMILES syntax at byte 3: unclosed branch",
       "Syntax { offset: 3, message: \"unclosed branch\" }"},
      {SmilesError::Atom{1, "L"}, "invalid atom at byte 1: L", "Atom { offset: 1, text: \"L\" }"},
      {SmilesError::UnclosedRing{3}, "unclosed ring index 3", "UnclosedRing { index: 3 }"},
      {SmilesError::TraversalTooManyOpenRings{}, "Too many rings open at once. SMILES cannot be generated.",
       "TraversalTooManyOpenRings"},
      {SmilesError::EmptyReplacementKey{}, "SMILES replacement key must not be empty", "EmptyReplacementKey"},
      {SmilesError::ReplacementCycle{"X"},
       "SMILES replacements do not converge; cyclic key 'X' remains active",
       "ReplacementCycle { key: \"X\" }"},
      {SmilesError::Cx{"bad"}, "invalid CX extension: bad", "Cx(\"bad\")"},
      {SmilesError::Model{"polymer SGroup bond 7 is outside the topology with 6 bonds"},
       "invalid detached model: polymer SGroup bond 7 is outside the topology with 6 bonds",
       "Model(\"polymer SGroup bond 7 is outside the topology with 6 bonds\")"},
      {SmilesError::StereoGroup{model::StereoGroupError::DuplicateAtom{}}, "Duplicate atom in StereoGroup",
       "StereoGroup(DuplicateAtom)"},
      {SmilesError::MoleculeProperty{model::properties::PropertyError::EmptyKey{}},
       "molecule property operation failed: property key must not be empty", "MoleculeProperty(EmptyKey)"},
      {SmilesError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}},
       "atom property operation failed: atom property key cannot be empty", "AtomProperty(EmptyKey)"},
      {SmilesError::WriterRootAtomOutOfRange{5, 3}, "root atom index 5 is out of range for 3 atoms",
       "WriterRootAtomOutOfRange { atom_index: 5, atom_count: 3 }"},
      {SmilesError::AmbiguousCoordinateSelection{1, 2},
       "CX coordinate selection is ambiguous (1 2D and 2 3D sets)",
       "AmbiguousCoordinateSelection { two_d_count: 1, three_d_count: 2 }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
}

TEST(SmilesErrorValues, VariantOrderAndCauses) {
  // The positions are part of what is checked. A variant added in front of a listed one moves the
  // later names and fails here, even if its own texts are right.
  EXPECT_EQ(SmilesError::variant_names.size(), 51u);
  EXPECT_EQ(SmilesError::variant_names[0], "StereoGroup");
  EXPECT_EQ(SmilesError::variant_names[28], "Unsupported");
  EXPECT_EQ(SmilesError::variant_names[29], "Syntax");
  EXPECT_EQ(SmilesError::variant_names[50], "ReplacementCycle");

  const SmilesError group = SmilesError::StereoGroup{model::StereoGroupError::DuplicateBond{}};
  ASSERT_NE(group.cause(), nullptr);
  EXPECT_EQ(group.cause()->kind(), "DuplicateBond");
  // An error that holds text and no inner error answers with a null cause, so callers must test
  // the pointer.
  EXPECT_EQ(SmilesError(SmilesError::Syntax{0, "x"}).cause(), nullptr);
}

TEST(SmilesErrorValues, PolymerChecksSurfaceAsModelErrors) {
  const PolymerSGroupError bond = PolymerSGroupError::BondOutOfRange{BondId(7), 6};
  // The polymer error is turned into its message first, so Model holds a finished sentence and
  // adds its own prefix.
  EXPECT_EQ(SmilesError(SmilesError::Model{bond.message()}).message(),
            "invalid detached model: polymer SGroup bond 7 is outside the topology with 6 bonds");
  EXPECT_EQ(PolymerSGroupError(PolymerSGroupError::AtomOutOfRange{AtomId(2), 1}).message(),
            "polymer SGroup atom 2 is outside the topology with 1 atoms");
  EXPECT_EQ(PolymerSGroupError(PolymerSGroupError::NoAtoms{}).message(), "no atoms in polymer sgroup");
  EXPECT_EQ(PolymerSGroupError(PolymerSGroupError::Property{model::properties::PropertyError::EmptyKey{}}).message(),
            "polymer SGroup property operation failed: property key must not be empty");
}

}  // namespace
}  // namespace brevantis::smiles
