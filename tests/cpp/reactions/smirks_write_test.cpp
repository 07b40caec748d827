/*
 * Writes reactions back to text and checks the result against fixed strings. Most tests read a
 * reaction with read, write it with write, and in two of them read the output again to compare
 * templates, so a loss on either side shows up. Order is kept unless canonical output is asked
 * for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactions/parse/smirks.hpp"
#include "reactions/reaction.hpp"

namespace brevantis::reactions {
namespace {

// On failure the test is marked and an empty reaction is returned, so the caller still has an
// object to work with.
Reaction read(std::string_view text) {
  auto r = Reaction::from_smirks(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
  return r ? std::move(*r) : Reaction{};
}

// The cx switch picks the writer that may add an extension block; the parameters apply to both
// writers.
std::string write(const Reaction& r, const ReactionWriteParams& params = {}, bool cx = false) {
  auto text = cx ? r.to_cx_smirks_with_params(params) : r.to_smirks_with_params(params);
  EXPECT_TRUE(text.has_value()) << text.error().message();
  return text ? *text : std::string();
}

TEST(SmirksWrite, WritesSidesInTextOrder) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"[C:1]=[O:2]>>[C:1][O:2]", "[C:1]=[O:2]>>[C:1][O:2]"},
      {"C>N.O>S", "C>N.O>S"},
      {"([C:1].[O:2])>>[C:1][O:2]", "([C:1].[O:2])>>[C:1][O:2]"},
      {">>", ">>"},
      // Templates without atoms keep their places.
      {"C..>>.", "C..>>."},
      {".C>>C..N", ".C>>C..N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Reaction r = read(c.text);
    const std::string text = write(r);
    EXPECT_EQ(text, c.written);
    // Equal text alone could hide a template that was merged or dropped, so the templates are
    // compared too.
    const Reaction back = read(text);
    EXPECT_EQ(back.reactant_templates, r.reactant_templates);
    EXPECT_EQ(back.product_templates, r.product_templates);
  }
}

TEST(SmirksWrite, CanonicalSortsEachSide) {
  const Reaction r = read("N.C>S.O>P.F");
  EXPECT_EQ(write(r), "N.C>S.O>P.F");
  ReactionWriteParams params;
  params.canonical = true;
  // Sorting stays within a side: P.F becomes F.P, but no component crosses a separator.
  EXPECT_EQ(write(r, params), "C.N>O.S>F.P");
}

TEST(SmirksWrite, ExtensionBlockOnlyOnRequestAndWhenNonEmpty) {
  const Reaction labelled = read("C.N>O>S |$A;B;C;D$|");
  EXPECT_EQ(write(labelled), "C.N>O>S");
  const std::string cx = write(labelled, {}, true);
  EXPECT_EQ(cx, "C.N>O>S |$A;B;C;D$|");
  const Reaction back = read(cx);
  EXPECT_EQ(back.agent_templates, labelled.agent_templates);
  EXPECT_EQ(back.product_templates, labelled.product_templates);
  // With nothing to store, no empty pair of bars is added, even from the extension writer.
  EXPECT_EQ(write(read("C>>O"), {}, true), "C>>O");
  ReactionWriteParams none;
  // Turning all fields off has the same effect for a reaction that does carry labels.
  none.cx_fields = smiles::CxSmilesFields{smiles::CxSmilesFields::kNone};
  EXPECT_EQ(write(labelled, none, true), "C.N>O>S");
}

}  // namespace
}  // namespace brevantis::reactions
