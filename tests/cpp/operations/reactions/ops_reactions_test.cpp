/*
 * Checks the molecule-level reaction operations against small reactions built from template
 * strings. Applying a reaction edits one molecule, as a copy with a changed flag or in place, and
 * is restricted to one reactant and one product template. Running a reaction builds new product
 * molecules, grouped in one set per combination of matches. The operations initialize the reaction
 * when needed, so several tests also look at its state after a call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../reactions/run/run_fixtures.hpp"
#include "model/properties/property_errors.hpp"
#include "operations/reactions/ops_reactions.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

using reactions::Reaction;
using reactions::run::ReactionApplyParams;
using reactions::run::ReactionCoordinateSelection;
using reactions::run::ReactionRunParams;
using reactions::run::testing::canonical;
using reactions::run::testing::canonical_smiles;
using reactions::run::testing::reaction_of;

Molecule molecule(std::string_view smiles) {
  auto m = Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

// The molecule with one 3D conformer whose x is the atom index, and a
// computed and a user property of its own.
Molecule with_extras(std::string_view smiles) {
  Molecule m = molecule(smiles);
  model::CoordinateBlock coordinates;
  model::Conformer3D conformer;
  conformer.is_3d = true;
  // The x values serve as row labels: if row 2 is removed from four atoms, the remaining values
  // read 0, 1, 3 and show which rows were kept.
  for (size_t i = 0; i < m.topology().atom_count(); ++i) conformer.coordinates.push_back({double(i), 0.0, 0.0});
  coordinates.conformers_3d.push_back(std::move(conformer));
  model::properties::MoleculeProperties properties;
  // Both kinds of property are needed because an edit drops computed values, which may no longer
  // hold, and keeps the user's own.
  EXPECT_TRUE(properties.props.set_computed("numArom", model::properties::PropertyValue::from_int(0)));
  EXPECT_TRUE(properties.props.insert("source", model::properties::PropertyValue::from_str("test")));
  return Molecule::from_blocks(m.topology().clone(), std::move(coordinates), std::move(properties), std::nullopt,
                               std::nullopt);
}

// Sets and products keep their order, so comparing the nested lists also checks enumeration order,
// and an empty set stays visible as an empty list.
std::vector<std::vector<std::string>> texts(const ReactionProductSets& sets) {
  std::vector<std::vector<std::string>> out;
  for (const auto& set : sets) {
    out.emplace_back();
    for (const auto& m : set) out.back().push_back(canonical(m.topology()));
  }
  return out;
}

std::string run_message(const OperationError& e) {
  EXPECT_NE(e.cause(), nullptr);
  return e.message();
}

TEST(ApplyReactionOperation, EditsTheMoleculeAndReportsAChange) {
  struct Case {
    const char* name;
    std::string_view reactant, product, smiles;
    bool remove_unmatched;
    std::string_view expected;
  };
  // In the ether cases the template matches atoms 1, 2 and 3 of CCOC(C)C, counted from 0, and atom
  // 3 is absent from the product. Deleting it cuts off its two methyls. They are part of no match,
  // so they go with remove_unmatched and otherwise remain as two separate fragments, giving
  // CCO.C.C.
  const std::vector<Case> cases{
      {"bond order raised", "[C:1][OH:2]", "[C:1]=[O:2]", "CC(O)C", true, "CC(=O)C"},
      {"counter-ion removed", "[C:1][OH:2]", "[C:1]=[O:2]", "OCC.[Na+].[Cl-]", true, "CC=O"},
      {"counter-ion kept", "[C:1][OH:2]", "[C:1]=[O:2]", "OCC.[Na+].[Cl-]", false, "CC=O.[Na+].[Cl-]"},
      {"substituent of a dropped atom removed", "[C:1][O:2][C:3]", "[C:1][O:2]", "CCOC(C)C", true, "CCO"},
      {"substituent of a dropped atom kept", "[C:1][O:2][C:3]", "[C:1][O:2]", "CCOC(C)C", false, "CCO.C.C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reaction r = reaction_of({c.reactant}, {c.product});
    const Molecule source = molecule(c.smiles);
    auto out = apply_reaction_with_params(source, r, ReactionApplyParams{.remove_unmatched_atoms = c.remove_unmatched});
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_TRUE(out->changed);
    EXPECT_TRUE(r.is_initialized());
    EXPECT_EQ(canonical(out->molecule.topology()), canonical_smiles(c.expected));
    EXPECT_EQ(canonical(source.topology()), canonical_smiles(c.smiles));
  }
}

TEST(ApplyReactionOperation, RemovedAtomsTakeTheirRowsAndComputedValuesAlong) {
  Reaction r = reaction_of({"[C:1][Br]"}, {"[C:1]"});
  // Atoms: C0 C1 Br2 O3; the bromine goes, the oxygen moves to row 2.
  Molecule source = with_extras("CC(Br)O");
  ASSERT_TRUE(source.with_assigned_rings().has_value());
  auto out = apply_reaction_with_params(source, r, ReactionApplyParams{});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  const Molecule& m = out->molecule;
  EXPECT_EQ(canonical(m.topology()), canonical_smiles("CCO"));
  ASSERT_EQ(m.coordinates().conformers_3d.size(), 1u);
  std::vector<double> xs;
  for (const auto& p : m.coordinates().conformers_3d[0].coordinates) xs.push_back(p[0]);
  // Row 2 held the bromine; the old row 3 now stands third, with its x still 3 because coordinates
  // move with their atoms.
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 3}));
  // The computed value described the unedited structure, so it goes, while the inserted one stays.
  EXPECT_FALSE(m.properties().props.contains("numArom"));
  EXPECT_TRUE(m.properties().props.contains("source"));
  // Rings and valences found before the edit would not describe the new graph, so no derived state
  // may be marked valid.
  EXPECT_EQ(m.derived_cache().validity, kNoDerivedStates);
  EXPECT_TRUE(source.properties().props.contains("numArom"));
}

TEST(ApplyReactionOperation, NoMatchSharesEveryBlock) {
  Reaction r = reaction_of({"[C:1][Br:2]"}, {"[C:1][Cl:2]"});
  const Molecule source = with_extras("CCO");
  // A value is stored so that the emptiness check below means something: the result shares the
  // source's blocks but starts with its own empty descriptor cache.
  ASSERT_TRUE(source.with_descriptor_query_cache(
      [](DescriptorQueryCache& c) { return *(c.crippen_logp_total = 1.0); }));
  auto out = apply_reaction_with_params(source, r, ReactionApplyParams{});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_FALSE(out->changed);
  EXPECT_EQ(out->molecule.blocks().topology, source.blocks().topology);
  EXPECT_EQ(out->molecule.blocks().coordinates, source.blocks().coordinates);
  EXPECT_EQ(out->molecule.blocks().properties, source.blocks().properties);
  EXPECT_EQ(out->molecule.blocks().derived_cache, source.blocks().derived_cache);
  EXPECT_TRUE(out->molecule.descriptor_query_cache().empty());

  Molecule receiver = with_extras("CCO");
  const MoleculeBlocks before = receiver.blocks();
  auto in_place = apply_reaction_with_params_(receiver, r, ReactionApplyParams{});
  ASSERT_TRUE(in_place.has_value());
  // The in-place form returns the changed flag itself, and false is a success, not an error.
  EXPECT_FALSE(*in_place);
  EXPECT_EQ(receiver.blocks().topology, before.topology);
}

TEST(ApplyReactionOperation, InPlaceFormMatchesTheCopy) {
  Reaction r = reaction_of({"[C:1][OH:2]"}, {"[C:1]=[O:2]"});
  const Molecule source = molecule("OCC.Cl");
  auto copy = apply_reaction_with_params(source, r, ReactionApplyParams{});
  ASSERT_TRUE(copy.has_value());
  Molecule receiver = molecule("OCC.Cl");
  auto changed = apply_reaction_with_params_(receiver, r, ReactionApplyParams{});
  ASSERT_TRUE(changed.has_value()) << changed.error().message();
  EXPECT_EQ(*changed, copy->changed);
  EXPECT_EQ(receiver.topology(), copy->molecule.topology());
}

TEST(ApplyReactionOperation, RefusedReactionsLeaveTheReceiverAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string_view> reactants, products;
    std::string_view message;
    // Tells at which point the refusal comes: a repeated map number fails validation and leaves
    // the reaction uninitialized, while the other cases pass it and are refused by the limits on
    // restricted application.
    bool initialized_after;
  };
  // Product atoms are numbered from 0 across the whole template, fragments included: in
  // [C:1][O:2].[N:3] the nitrogen is atom 2. It is refused because map number 3 has no reactant
  // atom to stand for it.
  const std::vector<Case> cases{
      {"two reactant templates", {"[C:1]", "[O:2]"}, {"[C:1][O:2]"},
       "only single reactant - single product reactions can be applied; found 2 reactants and 1 products", true},
      {"product atom without a map number", {"[C:1][O:2]"}, {"[C:1][O:2]N"},
       "restricted application cannot add unmapped or new product atom 2", true},
      {"product atom of a new map number", {"[C:1][O:2]"}, {"[C:1][O:2].[N:3]"},
       "restricted application cannot add unmapped or new product atom 2", true},
      {"map number used twice in the reactant", {"[C:1][O:1]"}, {"[C:1]"},
       "reaction match requires initialized templates", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reaction r = reaction_of(c.reactants, c.products);
    Molecule receiver = molecule("CCO");
    const MoleculeBlocks before = receiver.blocks();
    auto out = apply_reaction_with_params_(receiver, r, ReactionApplyParams{});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind(), "ReactionApply");
    EXPECT_EQ(run_message(out.error()), c.message);
    EXPECT_EQ(r.is_initialized(), c.initialized_after);
    EXPECT_EQ(receiver.blocks().topology, before.topology);
  }
}

TEST(ReactionProductsOperation, OneSetPerMatchOfTheChosenTemplate) {
  Reaction r = reaction_of({"[C:1]=[C:2]", "[Br:3][Br:4]"}, {"[Br:3][C:1][C:2][Br:4]"});
  const Molecule source = molecule("CC=C");
  // Index 0 selects the alkene template, and the molecule is matched to that one alone; the
  // bromine template gets no molecule.
  auto sets = reaction_products_with_params(source, r, 0, ReactionCoordinateSelection::auto_());
  ASSERT_TRUE(sets.has_value()) << sets.error().message();
  // The double bond matches in both directions; matches are not uniquified.
  ASSERT_EQ(sets->size(), 2u);
  for (const auto& set : *sets) {
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(set[0].descriptor_query_cache().empty());
    // Products arrive with valences already assigned, unlike the result of an edit, which has no
    // derived state.
    EXPECT_NE(set[0].derived_cache().valid_valence_cache(), nullptr);
  }
  EXPECT_TRUE(r.is_initialized());

  auto none = reaction_products_with_params(molecule("CCC"), r, 0, ReactionCoordinateSelection::auto_());
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(ReactionProductsOperation, RefusesBadIndicesAndInvalidReactions) {
  Reaction r = reaction_of({"[C:1]=[C:2]", "[Br:3][Br:4]"}, {"[Br:3][C:1][C:2][Br:4]"});
  auto outside = reaction_products_with_params(molecule("C=C"), r, 2, ReactionCoordinateSelection::auto_());
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().kind(), "ReactionRun");
  EXPECT_EQ(run_message(outside.error()), "reactant template 2 is outside 2 templates");

  // Without product templates: an initialized reaction has nothing to make,
  // whatever the index; an uninitialized one fails its validation.
  Reaction no_products = reaction_of({"[C:1]"}, {});
  auto invalid = reaction_products_with_params(molecule("C"), no_products, 5, ReactionCoordinateSelection::auto_());
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(run_message(invalid.error()), "reaction match requires initialized templates");
  EXPECT_FALSE(no_products.is_initialized());
  // Setting the flag by hand gets past the validation that has just failed. The same call with the
  // same index 5 then succeeds with no sets, because the lack of products settles the result
  // before the index matters.
  no_products.needs_initialization = false;
  auto empty = reaction_products_with_params(molecule("C"), no_products, 5, ReactionCoordinateSelection::auto_());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ReactionProductsOperation, ProductRowsMustComeFromTheChosenReactant) {
  using reactions::run::ProductRecord;
  using reactions::run::ReactantOrigin;
  const auto product = [](std::vector<std::optional<ReactantOrigin>> atoms,
                          std::vector<std::optional<ReactantOrigin>> bonds) {
    ProductRecord record;
    record.atom_origins = std::move(atoms);
    record.bond_origins = std::move(bonds);
    return record;
  };
  // The first number is the reactant index and the second the row inside that reactant. The check
  // below selects reactant 1, so chosen passes and the other two are foreign.
  const ReactantOrigin chosen{1, 0}, other_atom{0, 4}, other_bond{2, 6};
  struct Case {
    const char* name;
    std::vector<reactions::run::ProductSet> sets;
    std::string message;  // empty: accepted
  };
  // An origin of nullopt marks a row made by the template, and it is accepted. Atoms are checked
  // before bonds: the second case has a foreign atom and a foreign bond, but the atom is reported,
  // with its reactant row 4 and its product row 2. A bond error gives only the bond's reactant
  // row, here 6.
  const Case cases[] = {
      {"rows of the chosen reactant or of the template",
       {{product({chosen, std::nullopt}, {chosen, std::nullopt})}},
       ""},
      {"an atom of another reactant",
       {{product({chosen}, {})}, {product({}, {}), product({chosen, chosen, other_atom}, {other_bond})}},
       "product set 1, product template 1: run_Reactant: row came from an unselected empty reagent "
       "(reactant atom=Some(4), product atom=Some(2), bond=None)"},
      {"a bond of another reactant, after every atom",
       {{product({chosen, std::nullopt}, {std::nullopt, other_bond})}},
       "product set 0, product template 0: run_Reactant: bond came from an unselected empty reagent "
       "(reactant atom=None, product atom=None, bond=Some(BondId(6)))"},
  };
  for (const Case& c : cases) {
    auto checked = check_single_reactant_origins(c.sets, 1);
    if (c.message.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.name;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.name;
      EXPECT_EQ(checked.error().message(), c.message) << c.name;
    }
  }
}

TEST(ReactionRunOperations, ProductSetsInEnumerationOrder) {
  // Two matches of the acid, one of the amine: two sets of two products.
  Reaction r = reaction_of({"[C:1](=[O:2])[OH:3]", "[N:4]"}, {"[C:1](=[O:2])[N:4]", "[OH2:3]"});
  // The acid is symmetric, so whichever end reacts, the amide is the same and both expected sets
  // are equal.
  const Molecule acid = molecule("OC(=O)CC(=O)O");
  const Molecule amine = molecule("CN");
  // Order matters: reactant i is matched to template i. The list holds plain pointers, so acid and
  // amine must outlive it.
  const std::vector<const Molecule*> reactants{&acid, &amine};
  const std::vector<std::vector<std::string>> expected{
      {canonical_smiles("CNC(=O)CC(=O)O"), canonical_smiles("O")},
      {canonical_smiles("CNC(=O)CC(=O)O"), canonical_smiles("O")},
  };

  auto from_inputs = reaction_products_from_inputs(acid, r, reactants, ReactionRunParams{});
  ASSERT_TRUE(from_inputs.has_value()) << from_inputs.error().message();
  EXPECT_EQ(texts(*from_inputs), expected);
  EXPECT_EQ(canonical(acid.topology()), canonical_smiles("OC(=O)CC(=O)O"));

  auto run = run_reaction(r, reactants, ReactionRunParams{});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(texts(*run), expected);
  const DerivedCache& cache = (*run)[0][0].derived_cache();
  EXPECT_TRUE(cache.is_valid(kValenceCache));
  // Whether rings were perceived is left open; what must hold is that the flag and the stored ring
  // information agree.
  EXPECT_EQ(cache.is_valid(kRingInfo), cache.ring_info_a.has_value());

  // The number of molecules must equal the number of templates; a missing reactant is an error,
  // not an empty result.
  auto arity = run_reaction(r, std::vector<const Molecule*>{&acid}, ReactionRunParams{});
  ASSERT_FALSE(arity.has_value());
  EXPECT_EQ(run_message(arity.error()), "reaction has 2 reactant templates but received 1 reactants");
}

TEST(ReactionRunOperations, GroupingConsumesTheListExactly) {
  const auto grouped = [](size_t count, std::vector<size_t> lengths) {
    std::vector<Molecule> flat;
    for (size_t i = 0; i < count; ++i) flat.push_back(molecule("C"));
    // The lengths cut the flat list in order: with 3 products and {2, 0, 1}, the first set takes
    // two, the second none and the third the last one.
    return group_reaction_product_sets(std::move(flat), lengths);
  };
  auto ok = grouped(3, {2, 0, 1});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 3u);
  EXPECT_TRUE((*ok)[1].empty());
  auto short_list = grouped(1, {2});
  ASSERT_FALSE(short_list.has_value());
  EXPECT_EQ(short_list.error().message(), "operation `reaction_products` returned 2 product set length rows, expected 1");
  // The lengths must use up the list: taking 2 of 3 leaves 1 product without a set, which is an
  // error too.
  auto left_over = grouped(3, {2});
  ASSERT_FALSE(left_over.has_value());
  EXPECT_EQ(left_over.error().message(), "operation `reaction_products` returned 1 ungrouped products rows, expected 0");
}

}  // namespace
}  // namespace brevantis::operations
