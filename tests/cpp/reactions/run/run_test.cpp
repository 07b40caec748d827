/*
 * Runs small reactions end to end and checks product structures, set counts and order, stereo,
 * atom origins, coordinates and error texts. The usual path is reaction_of for the templates,
 * Reactants for the molecules, in.views() for the run, then canonical on the product topologies. A
 * run returns sets that hold one product per product template, so (*sets)[0][0] is the first
 * product of the first set. Some tests edit a reactant or template in place before a run; views
 * are pointers taken afresh for each call, so the run sees the edit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "reactions/run/matching.hpp"
#include "reactions/run/product_steps.hpp"
#include "run_fixtures.hpp"

namespace brevantis::reactions::run {
namespace {

using testing::canonical;
using testing::canonical_smiles;
using testing::Reactants;
using testing::reaction_of;

// One table row: templates, reactant SMILES, and what the run must give. With sets at 0 the
// products list stays empty and is not looked at.
struct RunCase {
  const char* name;
  std::vector<std::string_view> reactant_templates;
  std::vector<std::string_view> product_templates;
  std::vector<std::string_view> reactants;
  // Symmetric matches count separately. In the ether case C-O-C matches from either end, giving 2
  // sets; in the ring closure 2 directions of the diene times 2 of the dienophile give 4.
  size_t sets;
  // Products of the first set, in product-template order.
  std::vector<std::string_view> products;
};

TEST(ReactionRun, ProductsOfClassicReactions) {
  const std::vector<RunCase> cases{
      {"amide coupling", {"[C:1](=[O:2])[OH]", "[N;H2:3]"}, {"[C:1](=[O:2])[N:3]"}, {"CC(=O)O", "CN"}, 1, {"CNC(C)=O"}},
      {"ester hydrolysis (unmapped product atom)",
       {"[C:1](=[O:2])[O:3][C:4]"},
       {"[C:1](=[O:2])[O:3]", "O[C:4]"},
       {"CC(=O)OCC"},
       1,
       {"CC(=O)O", "CCO"}},
      {"substitution removes the leaving atom", {"[C:1][OH]"}, {"[C:1]Cl"}, {"CCO"}, 1, {"CCCl"}},
      {"ether cleavage drops the oxygen", {"[C:1][O][C:2]"}, {"[C:1].[C:2]"}, {"CCOC(C)C"}, 2, {"CC.CCC"}},
      // Both orders of the diene and of the dienophile match.
      {"ring closure",
       {"[C:1]=[C:2][C:3]=[C:4]", "[C:5]=[C:6]"},
       {"[C:1]1[C:2]=[C:3][C:4][C:5][C:6]1"},
       {"C=CC=C", "C=C"},
       4,
       {"C1=CCCCC1"}},
      {"wildcard takes the element", {"[*:1][OH]"}, {"[*:1]Cl"}, {"NO"}, 1, {"NCl"}},
      {"unmatched ring carried whole", {"[c:1][OH]"}, {"[c:1]N"}, {"Oc1ccccc1"}, 1, {"Nc1ccccc1"}},
      {"chirality retained",
       {"[C:1][OH:2]"},
       {"[C:1][O:2]C"},
       {"C[C@H](O)CC"},
       1,
       {"C[C@H](OC)CC"}},
      {"double bond made with stereo",
       {"[C:3][C:1][C:2][C:4]"},
       {"[C:3]/[C:1]=[C:2]/[C:4]"},
       {"CCCC"},
       2,
       {"C/C=C/C"}},
      {"reactant double bond keeps its stereo", {"[C:1][OH]"}, {"[C:1]Cl"}, {"C/C=C/CO"}, 1, {"C/C=C/CCl"}},
      // The bromine was the reference atom; the methyl left at that end is
      // on the other side.
      {"removed stereo reference flips the label", {"[C:1]Br"}, {"[C:1]"}, {"Br/C(C)=C/C"}, 1, {"C/C=C\\C"}},
      {"no match", {"[N:1]"}, {"[N:1]"}, {"C"}, 0, {}},
      {"walked centre keeps its configuration",
       {"[C:1][Br]"},
       {"[C:1]Cl"},
       {"C[C@H](O)CCBr"},
       1,
       {"C[C@H](O)CCCl"}},
      // Each copy of the mapped carbon gets its own copy of the methyl.
      {"map number twice in the product", {"[C:1][OH]"}, {"[C:1]O[C:1]"}, {"CCO"}, 1, {"CCOCC"}},
      {"any-bond takes the reactant order", {"[C:1]~[O:2]"}, {"[C:1]~[O:2]"}, {"CC=O"}, 1, {"CC=O"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, since the run changes the reaction it is given.
    Reaction r = reaction_of(c.reactant_templates, c.product_templates);
    Reactants in(c.reactants);
    auto sets = run_reactants(r, in.views(), ReactionRunParams{});
    ASSERT_TRUE(sets.has_value()) << sets.error().message();
    ASSERT_EQ(sets->size(), c.sets);
    // The run initializes its argument in place, also when nothing matches, so this check stands
    // before the exit for rows without sets.
    EXPECT_TRUE(r.is_initialized());
    // Without this exit the next lines would index the first set of an empty list.
    if (c.sets == 0) continue;
    std::vector<std::string> got, want;
    // Neither list is sorted, so this also pins products to the order of the product templates:
    // the hydrolysis row must give the acid before the alcohol.
    for (const auto& p : (*sets)[0]) got.push_back(canonical(p.topology));
    for (auto s : c.products) want.push_back(canonical_smiles(s));
    EXPECT_EQ(got, want);
  }
}

TEST(ReactionRun, StereoGroupsFromReactantAndTemplate) {
  Reactants in({"C[C@H](O)CC"});
  {
    // A stereo group is added by taking the topology apart and rebuilding it in the same place.
    // Atoms and bonds go back as they were, so the rings and valences kept beside the topology
    // still fit it.
    auto parts = std::move(in.molecules[0]->topology).into_parts();
    parts.stereo_groups.push_back(*model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(1)}, {}));
    in.molecules[0]->topology = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                                  {}, std::move(parts.stereo_groups));
  }
  Reaction r = reaction_of({"[C:1][OH:2]"}, {"[C:1][O:2]C"});
  auto carried = run_reactants(r, in.views(), ReactionRunParams{});
  ASSERT_TRUE(carried.has_value()) << carried.error().message();
  const auto& groups = (*carried)[0][0].topology.stereo_groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].kind, model::StereoGroupKind::Or);
  // Group members are renumbered for the product. The centre is atom 1 of the reactant but atom 0
  // of the product, because it matches the first atom of the product template.
  EXPECT_EQ(groups[0].atoms, std::vector<AtomId>{AtomId(0)});

  // A template group claims the atom: the reactant's group loses it and,
  // left empty, goes.
  r.product_templates[0].stereo_groups.push_back(
      *model::StereoGroup::new_(model::StereoGroupKind::And, {AtomId(0)}, {}));
  // The same reactant still carries its Or group on the centre, so both groups now compete for
  // product atom 0.
  auto claimed = run_reactants(r, in.views(), ReactionRunParams{});
  ASSERT_TRUE(claimed.has_value()) << claimed.error().message();
  const auto& after = (*claimed)[0][0].topology.stereo_groups();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].kind, model::StereoGroupKind::And);
  EXPECT_EQ(after[0].atoms, std::vector<AtomId>{AtomId(0)});
}

// Reads the flag's effect from the product: 1 gives the mirror image, 2 gives the same result as
// no flag, and 3 leaves the centre without a configuration.
TEST(ReactionRun, InversionFlagInvertsTheMatchedCentre) {
  Reaction r = reaction_of({"[C:1][Br]"}, {"[C:1]O"});
  Reactants in({"C[C@H](Br)CC"});
  const auto product = [&](std::optional<int32_t> flag) {
    // Each flag is set on its own copy, so neither the flag nor the initialization done by one run
    // carries over to the next.
    Reaction copy = r;
    copy.product_templates[0].atoms[0].properties.rare_for_edit().mol_inversion_flag = flag;
    auto sets = run_reactants(copy, in.views(), ReactionRunParams{});
    EXPECT_TRUE(sets.has_value()) << sets.error().message();
    // A failed run, or one with a set count other than 1, gives an empty string, which matches
    // none of the expected SMILES.
    return sets && sets->size() == 1 ? canonical((*sets)[0][0].topology) : std::string();
  };
  // Oxygen takes the place of bromine in the neighbour order of the text, so the same @ mark here
  // means the same arrangement in space.
  EXPECT_EQ(product(std::nullopt), canonical_smiles("C[C@H](O)CC"));
  EXPECT_EQ(product(2), canonical_smiles("C[C@H](O)CC"));
  EXPECT_EQ(product(1), canonical_smiles("C[C@@H](O)CC"));
  EXPECT_EQ(product(3), canonical_smiles("CC(O)CC"));
}

TEST(ReactionRun, CombinationsComeInOrderWithinTheLimit) {
  // Two acid groups and two amines: the amine varies fastest.
  Reaction r = reaction_of({"[C:1](=[O:2])[OH]", "[N;H2:3]"}, {"[C:1](=[O:2])[N:3]"});
  Reactants in({"OC(=O)C(=O)O", "NCCN"});
  // Names a set by the reactant atoms behind it: product atom 0 is the acyl carbon and product
  // atom 2 the nitrogen. In the diacid the acyl carbons are atoms 1 and 3, in the diamine the
  // nitrogens are atoms 0 and 3, so {1, 3} pairs the first acid group with the second amine.
  const auto origins = [](const std::vector<ProductSet>& sets) {
    std::vector<std::pair<size_t, size_t>> out;
    for (const auto& set : sets) out.emplace_back(set[0].atom_origins[0]->index, set[0].atom_origins[2]->index);
    return out;
  };
  auto all = run_reactants(r, in.views(), ReactionRunParams{});
  ASSERT_TRUE(all.has_value()) << all.error().message();
  using P = std::pair<size_t, size_t>;
  EXPECT_EQ(origins(*all), (std::vector<P>{{1, 0}, {1, 3}, {3, 0}, {3, 3}}));

  ReactionRunParams limited;
  // Four combinations exist, so a limit of 3 cuts off {3, 3}. Reaching the limit is not an error:
  // the run succeeds with the first three sets and reports the early stop on stderr.
  limited.max_products = 3;
  ::testing::internal::CaptureStderr();
  auto some = run_reactants(r, in.views(), limited);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Maximum product count hit 3, stopping reaction early...\n");
  ASSERT_TRUE(some.has_value());
  EXPECT_EQ(origins(*some), (std::vector<P>{{1, 0}, {1, 3}, {3, 0}}));

  // A limit equal to the number of combinations drops nothing, so no message may appear.
  limited.max_products = 4;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(run_reactants(r, in.views(), limited).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ReactionRun, ProvenanceAndCopiedProperties) {
  Reaction r = reaction_of({"[C:1][OH]"}, {"[C:1]Cl"});
  Reactants in({"CCO"});
  // atoms() gives a const reference, and the cast allows the edit in place. The molecule is owned
  // by in, so the views taken later point at the edited atoms.
  auto& atoms = const_cast<std::vector<model::Atom>&>(in.molecules[0]->topology.atoms());
  // Atom 0 becomes the walked methyl and atom 1 the matched carbon. Both get an ordinary name, a
  // name with a leading underscore and a map number; the last checks show which of these reach the
  // matched carbon.
  for (size_t a : {0, 1}) {
    auto& props = atoms[a].properties.props;
    ASSERT_TRUE(props.insert("label", model::properties::PropertyValue::from_str("x")).has_value());
    ASSERT_TRUE(props.insert("_private", model::properties::PropertyValue::from_int(1)).has_value());
    ASSERT_TRUE(props.insert("molAtomMapNumber", model::properties::PropertyValue::from_int(9)).has_value());
  }
  ReactionRunParams params;
  params.copy_atom_properties = true;
  auto sets = run_reactants(r, in.views(), params);
  ASSERT_TRUE(sets.has_value()) << sets.error().message();
  const auto& product = (*sets)[0][0];
  // Template atoms first: the mapped carbon, the chlorine; then the walk.
  ASSERT_EQ(product.topology.atom_count(), 3u);
  // An origin is the reactant's index followed by the atom's index in it: {0, 1} is atom 1 of
  // reactant 0. An atom that exists only in the template, like the chlorine, has no origin.
  EXPECT_EQ(product.atom_origins[0], (ReactantOrigin{0, 1}));
  EXPECT_FALSE(product.atom_origins[1].has_value());
  EXPECT_EQ(product.atom_origins[2], (ReactantOrigin{0, 0}));
  const auto& methyl = product.topology.atoms()[2].properties.props;
  EXPECT_EQ(*methyl.get("react_atom_idx")->as_uint(), 0u);
  EXPECT_EQ(*methyl.get("react_idx")->as_uint(), 0u);
  // The matched carbon starts from its template atom: only transferable
  // user properties are filled in from the reactant.
  const auto& carbon = product.topology.atoms()[0].properties.props;
  // The 1 comes from the template's map number, not from the 9 stored on the reactant atom, which
  // is not copied.
  EXPECT_EQ(*carbon.get("old_mapno")->as_int(), 1);
  EXPECT_EQ(*carbon.get("react_atom_idx")->as_uint(), 1u);
  ASSERT_NE(carbon.get("label"), nullptr);
  EXPECT_FALSE(carbon.contains("_private"));
  EXPECT_FALSE(carbon.contains("molAtomMapNumber"));
}

// The protected atom 2 is the hydroxyl oxygen. The template cannot match without it, so the run
// succeeds with no sets instead of failing.
TEST(ReactionRun, ProtectedAtomsTakeNoPart) {
  Reaction r = reaction_of({"[C:1][OH]"}, {"[C:1]Cl"});
  Reactants in({"CCO"});
  auto& atoms = const_cast<std::vector<model::Atom>&>(in.molecules[0]->topology.atoms());
  ASSERT_TRUE(atoms[2].properties.props.insert("_protected", model::properties::PropertyValue::from_str("")).has_value());
  auto sets = run_reactants(r, in.views(), ReactionRunParams{});
  ASSERT_TRUE(sets.has_value());
  EXPECT_TRUE(sets->empty());
}

TEST(ReactionRun, ReactantCoordinatesReachTheProduct) {
  Reaction r = reaction_of({"[C:1][OH]"}, {"[C:1]Cl"});
  Reactants in({"CCO"});
  model::Conformer2D flat;
  // The id matters for selection further down: asking for set 3 when the molecule has only 7 must
  // fail.
  flat.id = 7;
  flat.coords = {{0.0, 0.0}, {1.5, 0.0}, {2.0, 1.0}};
  in.coordinates[0].conformers_2d.push_back(flat);
  auto sets = run_reactants(r, in.views(), ReactionRunParams{});
  ASSERT_TRUE(sets.has_value()) << sets.error().message();
  const auto& c = (*sets)[0][0].coordinates;
  // A planar set comes out in the 3D list with is_3d false and z at 0. Rows follow product order,
  // so the first is the matched carbon's (1.5, 0.0), and the leaving oxygen's (2.0, 1.0) is gone.
  ASSERT_EQ(c.conformers_3d.size(), 1u);
  EXPECT_FALSE(c.conformers_3d[0].is_3d);
  // The new chlorine has no reactant atom and stays at the origin.
  EXPECT_EQ(c.conformers_3d[0].coordinates,
            (std::vector<model::Point3D>{{1.5, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}));

  ReactionRunParams missing;
  missing.coordinate_selections = {ReactionCoordinateSelection::two_d(3)};
  // The reactant matches, and the failure comes while the product is being built; the message
  // therefore starts with the set and the product template.
  auto failed = run_reactants(r, in.views(), missing);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "product set 0, product template 0: requested CX coordinate set TwoD { id: 3 } is unavailable");

  // The block now holds a planar and a 3D set. With default parameters this mixture is refused,
  // since the two lists do not tell which came first.
  in.coordinates[0].conformers_3d.push_back(model::Conformer3D{1, true, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}}, {}});
  auto mixed = run_reactants(r, in.views(), ReactionRunParams{});
  ASSERT_FALSE(mixed.has_value());
  EXPECT_EQ(mixed.error().message(),
            "product set 0, product template 0: mixed coordinate collections lack their source conformer order");
}

TEST(ReactionRun, Errors) {
  // Two templates against one molecule must be refused by count, before matching could say
  // anything about the missing partner.
  Reaction two = reaction_of({"[C:1]", "[N:2]"}, {"[C:1][N:2]"});
  Reactants one({"C"});
  auto arity = run_reactants(two, one.views(), ReactionRunParams{});
  ASSERT_FALSE(arity.has_value());
  EXPECT_EQ(arity.error().message(), "reaction has 2 reactant templates but received 1 reactants");

  Reactants both({"C", "N"});
  ReactionRunParams params;
  // A list of selectors that is not empty needs one entry per reactant; a single one is not spread
  // over both.
  params.coordinate_selections = {ReactionCoordinateSelection::auto_()};
  auto selections = run_reactants(two, both.views(), params);
  ASSERT_FALSE(selections.has_value());
  EXPECT_EQ(selections.error().message(), "received 1 coordinate selectors for 2 reactants");

  // Validation refuses a reaction without products, so only an already
  // initialized one reaches the run.
  Reaction productless = reaction_of({"[C:1]"}, {});
  // Clearing the flag by hand skips initialization and with it the validation. The run then gives
  // an empty list, not an error.
  productless.needs_initialization = false;
  auto none = run_reactants(productless, one.views(), ReactionRunParams{});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  // Map number 1 stands on two reactant atoms, which validation counts as an error, so
  // initialization cannot finish.
  Reaction invalid = reaction_of({"[C:1][O:1]"}, {"[C:1]"});
  Reactants alcohol({"CO"});
  ::testing::internal::CaptureStderr();
  // The finding and the failed initialization go to stderr in that order. The returned error
  // speaks only of uninitialized templates, so a caller who needs the cause has to call
  // with_initialized.
  auto uninitialized = run_reactants(invalid, alcohol.views(), ReactionRunParams{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "reactant atom-mapping number 1 found multiple times.\ninitialization failed\n");
  ASSERT_FALSE(uninitialized.has_value());
  EXPECT_EQ(uninitialized.error().message(), "reaction match requires initialized templates");
  EXPECT_FALSE(invalid.is_initialized());
}

// Calls the matching helpers directly, without initializing the reaction, to reach errors and a
// restriction that a whole run does not show.
TEST(ReactionMatching, CombinationErrorsAndRestriction) {
  std::vector<std::vector<ReactantMatch>> out;
  // The outer list has one entry per template, and each entry is a list of matches. Two templates
  // make two levels, so 0 and 1 are the valid starting levels.
  const ReactantMatchLists lists{{{0}}, {{1}}};
  auto level = combine_matches(lists, 2, out, 2, std::vector<ReactantMatch>(2), 0);
  ASSERT_FALSE(level.has_value());
  EXPECT_EQ(level.error().message(), "reactant combination level 2 is outside 2 levels");
  // The level is valid this time, but the partial combination has one slot where two templates
  // need two.
  auto size = combine_matches(lists, 2, out, 0, std::vector<ReactantMatch>(1), 0);
  ASSERT_FALSE(size.has_value());
  EXPECT_EQ(size.error().message(), "reactant combination has 1 slots; expected 2");

  Reaction r = reaction_of({"[C:1]", "[O:2]"}, {"[C:1][O:2]"});
  Reactants in({"CC", "C"});
  // The last argument limits matching to one template. Template 0 finds both carbons of CC, and
  // the list of template 1 stays in place but empty, so positions still agree with template
  // numbers.
  auto only_first = match_reactant_templates(in.views(), r, 0, 0);
  ASSERT_TRUE(only_first.has_value());
  ASSERT_TRUE(only_first->has_value());
  EXPECT_EQ((**only_first)[0].size(), 2u);
  EXPECT_TRUE((**only_first)[1].empty());
  auto only_second = match_reactant_templates(in.views(), r, 0, 1);
  ASSERT_TRUE(only_second.has_value());
  // Two layers have to be told apart: the call succeeded, but the optional is empty because no
  // oxygen was found in C.
  EXPECT_FALSE(only_second->has_value());
}

}  // namespace
}  // namespace brevantis::reactions::run

namespace brevantis::reactions::run {
namespace {

TEST(ReactionErrors, InvariantNamesItsRows) {
  EXPECT_EQ(invariant("stage", "detail").message(), "stage: detail (reactant atom=None, product atom=None, bond=None)");
  // The rows are reactant atom, product atom and bond, in that order. Atom rows print the bare
  // number, while a bond keeps its type name; a row left out prints as None.
  EXPECT_EQ(invariant("stage", "detail", 3, std::nullopt, 5).message(),
            "stage: detail (reactant atom=Some(3), product atom=None, bond=Some(BondId(5)))");
  const ReactionRunError wrapped = ReactionRunError::Product{2, 1, invariant("s", "d")};
  // The wrapper puts its set and template in front and leaves the inner message whole, so both
  // places can be read from one line.
  EXPECT_EQ(wrapped.message(), "product set 2, product template 1: s: d (reactant atom=None, product atom=None, bond=None)");
}

}  // namespace
}  // namespace brevantis::reactions::run
