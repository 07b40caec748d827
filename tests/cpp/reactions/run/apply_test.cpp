/*
 * Checks the application of a one-reactant, one-product reaction to a molecule by editing it along
 * a match. Each test builds a reaction and its input molecules, passes the first view to the call
 * and inspects the topology, the coordinates and the changed flag. Topologies from successful
 * edits are compared as canonical SMILES, so atom numbering does not matter there. Errors are
 * compared by their full message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactions/run/apply.hpp"
#include "run_fixtures.hpp"

namespace brevantis::reactions::run {
namespace {

using testing::canonical;
using testing::canonical_smiles;
using testing::Reactants;
using testing::reaction_of;

struct ApplyCase {
  const char* name;
  std::string_view reactant_template;
  std::string_view product_template;
  std::string_view molecule;
  bool remove_unmatched;
  std::string_view expected;
};

TEST(ReactionApply, EditsTheMoleculeAlongTheMatch) {
  // In the OCC.Cl rows the flag decides only about the separate Cl: the unmatched methyl carbon
  // stays in both because it hangs on a matched atom. In the ether row the C:1-O:2 bond is cut,
  // and CC.CO shows that the CH2 was matched as C:1; the other way round would give C.CCO.
  const std::vector<ApplyCase> cases{
      {"bond order raised", "[C:1][OH:2]", "[C:1]=[O:2]", "CC(O)C", true, "CC(=O)C"},
      {"unmapped reactant atom removed", "[C:1][Br]", "[C:1]", "CCBr", true, "CC"},
      {"untouched fragment removed", "[C:1][OH:2]", "[C:1]=[O:2]", "OCC.Cl", true, "CC=O"},
      {"untouched fragment kept", "[C:1][OH:2]", "[C:1]=[O:2]", "OCC.Cl", false, "CC=O.Cl"},
      {"substituent of a kept atom survives", "[C:1][O:2][C:3]", "[C:1].[O:2][C:3]", "CCOC", true, "CC.CO"},
      {"ring closed", "[C:1]=[C:2][C:3][C:4][C:5]=[C:6]", "[C:1]1-[C:2]-[C:3]-[C:4]-[C:5]-[C:6]-1", "C=CCCC=C",
       true, "C1CCCCC1"},
      {"charge set", "[N:1]", "[N+:1]", "CN(C)C", true, "C[NH+](C)C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reaction r = reaction_of({c.reactant_template}, {c.product_template});
    Reactants in({c.molecule});
    ReactionApplyParams params;
    params.remove_unmatched_atoms = c.remove_unmatched;
    auto applied = apply_reaction(r, in.views()[0], model::properties::MoleculeProperties{}, params);
    ASSERT_TRUE(applied.has_value()) << applied.error().message();
    EXPECT_TRUE(applied->changed);
    EXPECT_EQ(canonical(applied->topology), canonical_smiles(c.expected));
  }
}

// The template adds no other stereo change, so the flag alone decides what happens to the centre:
// 2 keeps it, 1 inverts it and 3 removes it.
TEST(ReactionApply, InversionFlagsOfTheProductTemplate) {
  Reactants in({"C[C@H](O)CC"});
  const auto applied = [&](int32_t flag) {
    Reaction r = reaction_of({"[C:1][OH:2]"}, {"[C:1][O:2]"});
    // The flag sits on the product template's atom 0, the mapped carbon. A new reaction is built
    // on each call, so no flag carries over to the next.
    r.product_templates[0].atoms[0].properties.rare_for_edit().mol_inversion_flag = flag;
    auto out = apply_reaction(r, in.views()[0], model::properties::MoleculeProperties{}, ReactionApplyParams{});
    EXPECT_TRUE(out.has_value()) << out.error().message();
    return out ? canonical(out->topology) : std::string();
  };
  EXPECT_EQ(applied(2), canonical_smiles("C[C@H](O)CC"));
  EXPECT_EQ(applied(1), canonical_smiles("C[C@@H](O)CC"));
  EXPECT_EQ(applied(3), canonical_smiles("CC(O)CC"));
}

// Finding no match is a success: the changed flag is false, and topology and coordinates come back
// equal to the input.
TEST(ReactionApply, NoMatchLeavesTheMoleculeAndCoordinates) {
  Reaction r = reaction_of({"[N:1]"}, {"[N+:1]"});
  Reactants in({"CCO"});
  model::Conformer2D flat;
  flat.coords = {{0, 0}, {1, 0}, {2, 0}};
  in.coordinates[0].conformers_2d.push_back(flat);
  auto applied = apply_reaction(r, in.views()[0], model::properties::MoleculeProperties{}, ReactionApplyParams{});
  ASSERT_TRUE(applied.has_value());
  EXPECT_FALSE(applied->changed);
  EXPECT_EQ(applied->topology, in.molecules[0]->topology);
  EXPECT_EQ(applied->coordinates, in.coordinates[0]);
}

TEST(ReactionApply, RemovedAtomsLeaveTheConformers) {
  Reaction r = reaction_of({"[C:1][Br]"}, {"[C:1]"});
  Reactants in({"CCBr"});
  model::Conformer2D flat;
  // One point for each atom in input order, so {2, 0} belongs to the bromine and must go when that
  // atom is removed.
  flat.coords = {{0, 0}, {1, 0}, {2, 0}};
  in.coordinates[0].conformers_2d.push_back(flat);
  auto applied = apply_reaction(r, in.views()[0], model::properties::MoleculeProperties{}, ReactionApplyParams{});
  ASSERT_TRUE(applied.has_value()) << applied.error().message();
  ASSERT_EQ(applied->coordinates.conformers_2d.size(), 1u);
  EXPECT_EQ(applied->coordinates.conformers_2d[0].coords, (std::vector<model::Point2D>{{0, 0}, {1, 0}}));
}

TEST(ReactionApply, RefusedReactions) {
  Reactants in({"CC"});
  // The mapping is complete, so it is the second product template alone that gets this reaction
  // refused.
  Reaction two = reaction_of({"[C:1][C:2]"}, {"[C:1]", "[C:2]"});
  auto arity = apply_reaction(two, in.views()[0], model::properties::MoleculeProperties{}, ReactionApplyParams{});
  ASSERT_FALSE(arity.has_value());
  EXPECT_EQ(arity.error().message(),
            "only single reactant - single product reactions can be applied; found 1 reactants and 2 products");

  // The product's O has no map number and so no counterpart in the reactant; the message names it
  // by its index in the template, 1.
  Reaction adds = reaction_of({"[C:1]"}, {"[C:1]O"});
  auto added = apply_reaction(adds, in.views()[0], model::properties::MoleculeProperties{}, ReactionApplyParams{});
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().message(), "restricted application cannot add unmapped or new product atom 1");
}

}  // namespace
}  // namespace brevantis::reactions::run
