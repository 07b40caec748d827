#include <gtest/gtest.h>

#include <string>

#include "conformers/conformers_errors.hpp"
#include "draw/draw_errors.hpp"
#include "operations/draw/draw_output_errors.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/writer_errors.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::operations {
namespace {

// The conformer operation's error shows the held error's message and
// reports that error, never the choice holding it, as its cause.
TEST(DeclaredErrors, ConformerRunErrorShowsAndReportsTheHeldError) {
  using conformers::ConformerGenerationError;
  using conformers::ConformerRunCause;
  using conformers::ConformerRunError;
  const ConformerRunError e(
      ConformerRunCause(ConformerRunCause::Generation{ConformerGenerationError::Seed{
          conformers::SeedError::InvalidRandomSeed{-5}}}));
  EXPECT_EQ(e.message(), "random seed must either be positive, zero, or negative one");
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->type_name(), "ConformerGenerationError");
  EXPECT_EQ(e.cause()->kind(), "Seed");
  EXPECT_EQ(e.debug_text(), "ConformerRunError(Generation(Seed(InvalidRandomSeed { seed: -5 })))");
}

TEST(DeclaredErrors, SmilesTraversalErrorPrefixesAndReportsItsCause) {
  using smiles::SmilesTraversalError;
  const SmilesTraversalError valence(SmilesTraversalError::Valence{
      valence::ValenceError::AtomOutOfRange{AtomId(4), 2}});
  EXPECT_EQ(valence.message(), "SMARTS traversal valence preparation: atom 4 is out of range for 2 atoms");
  ASSERT_NE(valence.cause(), nullptr);
  EXPECT_EQ(valence.cause()->type_name(), "ValenceError");
  const SmilesTraversalError traversal(SmilesTraversalError::Traversal{smiles::SmilesError::TraversalTooManyOpenRings{}});
  EXPECT_EQ(traversal.message(), "Too many rings open at once. SMILES cannot be generated.");
  ASSERT_NE(traversal.cause(), nullptr);
  EXPECT_EQ(traversal.cause()->type_name(), "SmilesError");
}

TEST(DeclaredErrors, DrawingOutputErrorNamesTheRefusedFormat) {
  const DrawingOutputError format(DrawingOutputError::InvalidFormat{"gif"});
  EXPECT_EQ(format.message(), "unsupported image format 'gif', expected 'png' or 'svg'");
  EXPECT_EQ(format.debug_text(), "InvalidFormat(\"gif\")");
  EXPECT_EQ(format.cause(), nullptr);
  const DrawingOutputError write(
      DrawingOutputError::Write{draw::DrawingWriteError::Io{"/x/a.png", "No such file or directory", 2}});
  EXPECT_EQ(write.message(), "drawing file /x/a.png: No such file or directory");
  ASSERT_NE(write.cause(), nullptr);
  EXPECT_EQ(write.cause()->type_name(), "DrawingWriteError");
}

}  // namespace
}  // namespace brevantis::operations
