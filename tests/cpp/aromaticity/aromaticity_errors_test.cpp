/*
 * Pins the exact message and debug texts of the aromaticity, conjugation and hybridization errors,
 * and the names by which the aromaticity models are read and printed. A table covers errors that
 * stand alone; a second test wraps errors inside one another and follows message, debug text and
 * cause through the layers. Strings are compared whole, so a change of wording, field order or
 * quoting in the error types has to be repeated here.
 */
#include <gtest/gtest.h>

#include "aromaticity/aromaticity_errors.hpp"
#include "aromaticity/conjugation_errors.hpp"
#include "aromaticity/hybridization_errors.hpp"
#include "valence/valence_errors.hpp"
#include "model/errors.hpp"

namespace brevantis::aromaticity {
namespace {

TEST(AromaticityErrorTexts, MessagesAndDebugTexts) {
  // Pairs one error value with its sentence form and its structured debug form, in which strings
  // are quoted and identifiers keep their type, as in AtomId(3).
  struct Case {
    AromaticityError error;
    const char* message;
    const char* debug;
  };
  const Case cases[] = {
      {AromaticityError::UnsupportedModel{AromaticityModel::Custom, "x"},
       "unsupported aromaticity model Custom: x", "UnsupportedModel { model: Custom, detail: \"x\" }"},
      {AromaticityError::AromaticRingCountOutOfRange{AromaticityModel::Mmff94, 5, 4},
       "aromaticity model Mmff94 returned 5 aromatic rings; maximum source count is 4",
       "AromaticRingCountOutOfRange { model: Mmff94, actual: 5, maximum: 4 }"},
      {AromaticityError::InvalidValenceRow{AtomId(3), "f", -1}, "invalid valence row for atom 3: f=-1",
       "InvalidValenceRow { atom: AtomId(3), field: \"f\", value: -1 }"},
      {AromaticityError::RingInfoNotInitialized{}, "ring information is not initialized",
       "RingInfoNotInitialized"},
      {AromaticityError::RingInfoDimensionMismatch{7, 6, 6, 6},
       "ring information dimensions (7 atoms, 6 bonds) do not match topology (6 atoms, 6 bonds)",
       "RingInfoDimensionMismatch { ring_atom_count: 7, ring_bond_count: 6, topology_atom_count: 6, "
       "topology_bond_count: 6 }"},
      {AromaticityError::AtomIdentityChanged{2, AtomId(2), AtomId(5)},
       "aromaticity changed atom identity at row 2 from 2 to 5",
       "AtomIdentityChanged { row: 2, expected: AtomId(2), actual: AtomId(5) }"},
      {AromaticityError::UnexpectedTopologyShape{6, 6, 5, 6},
       "aromaticity changed topology shape from 6 atoms/6 bonds to 5 atoms/6 bonds",
       "UnexpectedTopologyShape { input_atoms: 6, input_bonds: 6, output_atoms: 5, output_bonds: 6 }"},
      {AromaticityError::IntegerOverflow{"aromatic ring count"},
       "integer overflow while computing aromatic ring count",
       "IntegerOverflow { field: \"aromatic ring count\" }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
    // These variants hold plain values and wrap no other error, so the cause chain has to end at
    // once.
    EXPECT_EQ(c.error.cause(), nullptr);
  }
}

TEST(AromaticityErrorTexts, WrappedErrorsAndCauses) {
  const model::TopologyError topology = model::TopologyError::AdjacencyMismatch{};
  const AromaticityError invalid = AromaticityError::InvalidTopology{topology};
  // The message puts its own prefix before the wrapped text, while the debug form below nests the
  // variant name in parentheses instead of braces.
  EXPECT_EQ(invalid.message(), "invalid topology: adjacency does not match topology");
  // Asserted, not just expected, because the next line dereferences the pointer.
  ASSERT_NE(invalid.cause(), nullptr);
  EXPECT_EQ(invalid.cause()->type_name(), "TopologyError");
  EXPECT_EQ(invalid.debug_text(), "InvalidTopology(AdjacencyMismatch)");

  // A wrapped valence error prints unchanged and has no cause of its own.
  const AromaticityError valence =
      AromaticityError::Valence{valence::ValenceError::PeriodicTableLookup{200, "valences"}};
  EXPECT_EQ(valence.message(), "periodic-table field valences is unavailable for atomic number 200");
  EXPECT_EQ(valence.cause(), nullptr);

  // Another wrapping layer must add no text and must not offer the wrapped valence error as a
  // cause.
  const ConjugationError conjugation = ConjugationError::Aromaticity{valence};
  EXPECT_EQ(conjugation.message(), valence.message());
  EXPECT_EQ(conjugation.cause(), nullptr);

  // The cause skips the AromaticityError in the middle: conjugation wraps aromaticity, which wraps
  // topology, and the type reported is TopologyError.
  const ConjugationError through = ConjugationError::Aromaticity{invalid};
  ASSERT_NE(through.cause(), nullptr);
  EXPECT_EQ(through.cause()->type_name(), "TopologyError");
}

TEST(AromaticityErrorTexts, OverflowMessagesDifferByType) {
  EXPECT_EQ(ConjugationError(ConjugationError::IntegerOverflow{"total valence"}).message(),
            "integer overflow while computing total valence");
  // The hybridization variant carries the atom as well as the field, so its text names both,
  // unlike the conjugation one above.
  const HybridizationError h = HybridizationError::IntegerOverflow{AtomId(4), "f"};
  EXPECT_EQ(h.message(), "integer overflow for atom 4 while computing f");
  EXPECT_EQ(h.debug_text(), "IntegerOverflow { atom: AtomId(4), field: \"f\" }");
  EXPECT_EQ(HybridizationError(HybridizationError::ConjugatedBondAssignmentLength{1, 2}).message(),
            "conjugated bond assignment has 1 rows; expected 2");
}

TEST(AromaticityModelNames, NamesAndAcceptedTexts) {
  const std::pair<AromaticityModel, const char*> cases[] = {{AromaticityModel::Standard, "standard"},
                                                            {AromaticityModel::Simple, "simple"},
                                                            {AromaticityModel::Mdl, "mdl"},
                                                            {AromaticityModel::Mmff94, "mmff_94"},
                                                            {AromaticityModel::Custom, "custom"}};
  // The lookup yields an optional, and the comparison holds only if it is filled and equal to the
  // model.
  for (auto [model, text] : cases) EXPECT_EQ(aromaticity_model_from_text(text), model);
  EXPECT_EQ(enum_name(AromaticityModel::Mmff94), "Mmff94");
  // Matching is case-sensitive: the capitalised name gives nullopt and does not fall back to the
  // default model.
  EXPECT_EQ(aromaticity_model_from_text("Standard"), std::nullopt);
  EXPECT_EQ(debug_string(AromaticityParams{}), "AromaticityParams { model: Standard }");
}

}  // namespace
}  // namespace brevantis::aromaticity
