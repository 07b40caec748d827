/*
 * Checks the repairs made to a graph read from an InChI, and the helpers those repairs rest on.
 * The first tests cover explicit valence, the search for alternating double and single bonds, and
 * the match of a marked ring. The main table then runs clean_up on whole groups and compares every
 * charge and bond order afterwards. The last tests follow a failure from its own text into the
 * InchiError that wraps it. Atom and bond indices are positions in the lists passed to graph_of,
 * so the expected lists can be read against the graph beside them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph_fixture.hpp"
#include "inchi/adapter_bond_order.hpp"
#include "inchi/cleanup.hpp"
#include "inchi/cleanup_primitives.hpp"
#include "inchi/read_failure.hpp"

namespace brevantis::inchi {
namespace {

using testing::graph_of;

TEST(ExplicitValence, AddsEachBondsShareAndCachesTheResult) {
  // Atoms 0 to 2 test aromatic bonds. Atom 3 begins the bond of order 17 and ends the one of order
  // 20; the second is what makes its valence undefined.
  auto g = graph_of({6, 6, 6, 7, 8, 6}, {{0, 1, kAromatic}, {0, 2, kAromatic}, {3, 4, 17}, {5, 3, 20}});
  g.atoms[0].explicit_hydrogens = 1;
  EXPECT_EQ(g.calc_explicit_valence(0), 4);  // 1 + 1.5 + 1.5
  // The call also stores its result on the atom. The failed call further down stores nothing.
  EXPECT_EQ(g.atoms[0].explicit_valence, 4);
  g.atoms[1].explicit_hydrogens = 2;
  EXPECT_EQ(g.calc_explicit_valence(1), 4);  // 3.5 rounds up
  EXPECT_EQ(g.calc_explicit_valence(4), 1);  // the dative bond's end
  auto bad = g.calc_explicit_valence(3);     // its begin, and an "other" bond
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().debug_text(),
            "AdapterValenceError { kind: \"ValueErrorException\", message: \"Bad bond type\", bond_index: 3, "
            "bond_type: Other }");
  EXPECT_FALSE(g.atoms[3].explicit_valence.has_value());
}

TEST(AlternatingPath, FindsTargetsAlongAlternatingBonds) {
  // Nitro N: both oxygens are doubly bonded; the first one is taken.
  auto nitro = graph_of({7, 8, 8, 6}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kSingle}});
  // Arguments after the start atom are the element sought, its charge, the bond orders the path
  // may use, and the greatest number of bonds.
  auto p = find_alternating_path(nitro, 0, 8, 0, kDouble, kDouble, 1);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->target, 1u);
  EXPECT_EQ(p->bonds, std::vector<uint32_t>{0});

  // N=C-C=O: three bonds, listed from the target side.
  auto chain = graph_of({7, 6, 6, 8}, {{0, 1, kDouble}, {1, 2, kSingle}, {2, 3, kDouble}});
  p = find_alternating_path(chain, 0, 8, 0, kDouble, kDouble, 3);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->bonds, (std::vector<uint32_t>{2, 1, 0}));
  // The oxygen is three bonds away, so a limit of two ends the search before it.
  EXPECT_FALSE(find_alternating_path(chain, 0, 8, 0, kDouble, kDouble, 2).has_value());
  // The distance is fine here, but the oxygen is neutral and a charge of -1 was asked for.
  EXPECT_FALSE(find_alternating_path(chain, 0, 8, -1, kDouble, kDouble, 3).has_value());

  // A final triple bond ends an alternating run, or stands alone.
  auto nitrile = graph_of({16, 6, 6, 7}, {{0, 1, kDouble}, {1, 2, kSingle}, {2, 3, kTriple}});
  p = find_alternating_path(nitrile, 0, 7, 0, kDouble, kTriple, 3);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->bonds, (std::vector<uint32_t>{2, 1, 0}));
  auto direct = graph_of({16, 7}, {{0, 1, kTriple}});
  EXPECT_TRUE(find_alternating_path(direct, 0, 7, 0, kDouble, kTriple, 3).has_value());
  // Two double bonds in a row do not alternate, and there is no final triple bond, so the nitrogen
  // is not reached.
  auto cumulated = graph_of({16, 6, 7}, {{0, 1, kDouble}, {1, 2, kDouble}});
  EXPECT_FALSE(find_alternating_path(cumulated, 0, 7, 0, kDouble, kTriple, 3).has_value());
}

TEST(MarkedPattern, FindsTheRingAroundEveryMarkedAtom) {
  // Slots p0..p6 of the oxadiazine ring are the atom indices; p2 is marked.
  auto g = graph_of({6, 6, kMarker, 7, 6, 8, 6}, {{2, 1, kDouble},
                                                  {2, 3, kDouble},
                                                  {2, 6, kSingle},
                                                  {1, 0, kSingle},
                                                  {3, 4, kSingle},
                                                  {4, 5, kSingle},
                                                  {5, 0, kSingle}});
  const auto matches = find_oxadiazine_matches(g);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0], (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  // Bond 6 joins atoms 5 and 0. Changing its order alone is enough to lose the match.
  g.bonds[6].order = kDouble;  // the ring closure must be single
  EXPECT_TRUE(find_oxadiazine_matches(g).empty());
}

// The graph comes from a function, so each case starts from a newly built one. Both expected lists
// cover the whole graph, so an atom or bond changed by mistake fails the case too.
struct CleanupCase {
  const char* name;
  std::function<AdapterGraph()> graph;
  std::vector<int32_t> charges;  // per atom, after
  std::vector<uint8_t> orders;   // per bond, after
};

// Takes the graph by value, which lets a case wrap graph_of in a single expression.
AdapterGraph with_charge(AdapterGraph g, uint32_t atom, int32_t charge) {
  g.atoms[atom].formal_charge = charge;
  return g;
}

TEST(CleanUp, RewritesEachGroupIntoItsUsualForm) {
  const CleanupCase cases[] = {
      {"nitro: the first doubly bonded oxygen takes the charge",
       [] {
         // The nitrogen starts with 1 + 2 + 2 = 5. Bond 1 becomes single, the nitrogen gets +1 and
         // oxygen 2 gets -1, so the total charge stays 0.
         return graph_of({6, 7, 8, 8}, {{0, 1, kSingle}, {1, 2, kDouble}, {1, 3, kDouble}});
       },
       {0, 1, -1, 0},
       {kSingle, kSingle, kDouble}},
      {"tetrazolide: the ring bonds alternate around the anion",
       [] {
         // All five ring bonds swap between single and double. The charged nitrogen goes from two
         // double bonds to two single ones and keeps its -1.
         return with_charge(
             graph_of({6, 7, 7, 7, 7},
                      {{0, 1, kSingle}, {1, 2, kDouble}, {2, 3, kDouble}, {3, 4, kSingle}, {4, 0, kDouble}}),
             2, -1);
       },
       {0, 0, -1, 0, 0},
       {kDouble, kSingle, kSingle, kDouble, kSingle}},
      {"perchlorate",
       [] {
         // Four double bonds become single. Each puts -1 on its oxygen and +1 on the chlorine: -1
         // + 4 = 3, and the total is still 3 - 4 = -1.
         return with_charge(
             graph_of({17, 8, 8, 8, 8}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}, {0, 4, kDouble}}),
             0, -1);
       },
       {3, -1, -1, -1, -1},
       {kSingle, kSingle, kSingle, kSingle}},
      {"chlorate: each double bond to oxygen gives the chlorine a charge",
       [] {
         // Three double bonds this time: -1 + 3 = 2 on the chlorine, and 2 - 3 = -1 in total.
         return with_charge(graph_of({17, 8, 8, 8}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}}), 0,
                            -1);
       },
       {2, -1, -1, -1},
       {kSingle, kSingle, kSingle}},
      {"bromite",
       [] {
         // With two double bonds the bromine ends at -1 + 2 = 1.
         return with_charge(graph_of({35, 8, 8}, {{0, 1, kDouble}, {0, 2, kDouble}}), 0, -1);
       },
       {1, -1, -1},
       {kSingle, kSingle}},
      {"periodic acid keeps its charged and hydroxy oxygens",
       [] {
         // Two double bonds raise the iodine from +1 to +3. Oxygen 3 already has its charge and
         // oxygen 4 is a neutral hydroxy oxygen, so neither changes, and the total stays 0.
         auto g =
             graph_of({53, 8, 8, 8, 8}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kSingle}, {0, 4, kSingle}});
         g.atoms[0].formal_charge = 1;
         g.atoms[3].formal_charge = -1;
         return g;
       },
       {3, -1, -1, -1, 0},
       {kSingle, kSingle, kSingle, kSingle}},
      {"an eight-valent [Cl-] with single-bonded oxygens too keeps the group's charge",
       [] {
         // The chlorine has 3 x 2 + 2 = 8 in bonds. Just the three double bonds count towards its
         // charge, -1 + 3 = 2; the single-bonded oxygens stay neutral.
         return with_charge(
             graph_of({17, 8, 8, 8, 8, 8},
                      {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}, {0, 4, kSingle}, {0, 5, kSingle}}),
             0, -1);
       },
       {2, -1, -1, -1, 0, 0},
       {kSingle, kSingle, kSingle, kSingle, kSingle}},
      {"an iodine with a carbon neighbour keeps its double bonds",
       [] {
         // The expected lists equal the input: the carbon neighbour keeps the halogen repair from
         // applying.
         return graph_of({53, 8, 8, 6}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kSingle}});
       },
       {0, 0, 0, 0},
       {kDouble, kDouble, kSingle}},
      {"sulfonate",
       [] {
         // The charge moves from the sulfur to oxygen 4, the last doubly bonded one, unlike the
         // nitro case, where the first is taken.
         return with_charge(
             graph_of({6, 16, 8, 8, 8}, {{0, 1, kSingle}, {1, 2, kDouble}, {1, 3, kDouble}, {1, 4, kDouble}}),
             1, -1);
       },
       {0, 0, 0, 0, -1},
       {kSingle, kDouble, kDouble, kSingle}},
      {"sulfate ester with its ester oxygen first",
       [] {
         // Here the first neighbour of the sulfur is the ester oxygen, atom 1, which is singly
         // bonded. It must be passed over, and the charge goes to oxygen 5.
         return with_charge(
             graph_of({6, 8, 16, 8, 8, 8},
                      {{0, 1, kSingle}, {2, 1, kSingle}, {2, 3, kDouble}, {2, 4, kDouble}, {2, 5, kDouble}}),
             2, -1);
       },
       {0, 0, 0, 0, 0, -1},
       {kSingle, kSingle, kDouble, kDouble, kSingle}},
      {"ammonium ylide: the carbon takes the charge",
       [] {
         // Three single bonds and one double give the nitrogen 5. Making bond 3 single leaves +1
         // on the nitrogen and -1 on carbon 4.
         return graph_of({7, 6, 6, 6, 6},
                         {{0, 1, kSingle}, {0, 2, kSingle}, {0, 3, kSingle}, {0, 4, kDouble}});
       },
       {1, 0, 0, 0, -1},
       {kSingle, kSingle, kSingle, kSingle}},
      {"a doubly bonded nitrogen and oxygen on one atom leave it as it is",
       [] {
         // Atom 1 has 1 + 2 + 2 = 5, yet input and output are equal. The doubly bonded oxygen
         // alone does not bring in the nitro repair.
         return graph_of({6, 7, 7, 6, 8},
                         {{0, 1, kSingle}, {1, 2, kDouble}, {2, 3, kSingle}, {1, 4, kDouble}});
       },
       {0, 0, 0, 0, 0},
       {kSingle, kDouble, kSingle, kDouble}},
      {"nitrogen pair: the nitrogen the path ends at takes the negative charge",
       [] {
         // The path runs from nitrogen 0 over bonds 0, 1 and 2 to nitrogen 3. Its orders turn from
         // double, single, double into single, double, single, with +1 at the start and -1 at the
         // end.
         return graph_of({7, 6, 7, 7, 6, 6, 6, 6}, {{0, 1, kDouble},
                                                    {1, 2, kSingle},
                                                    {2, 3, kDouble},
                                                    {3, 4, kSingle},
                                                    {0, 5, kSingle},
                                                    {0, 6, kSingle},
                                                    {0, 7, kSingle}});
       },
       {1, 0, 0, -1, 0, 0, 0, 0},
       {kSingle, kDouble, kSingle, kSingle, kSingle, kSingle, kSingle}},
      {"chlorine triply bonded to sulfur",
       [] {
         // The triple bond drops straight to single, and no charge is set on either atom. The next
         // case does the same for bromine and selenium.
         return graph_of({17, 16}, {{0, 1, kTriple}});
       },
       {0, 0},
       {kSingle}},
      {"bromine triply bonded to selenium",
       [] {
         return graph_of({35, 34}, {{0, 1, kTriple}});
       },
       {0, 0},
       {kSingle}},
  };
  for (const CleanupCase& c : cases) {
    AdapterGraph g = c.graph();
    // clean_up edits the graph in place and its result just reports success, so charges and orders
    // are read from g afterwards.
    ASSERT_TRUE(clean_up(g).has_value()) << c.name;
    std::vector<int32_t> charges;
    for (const AdapterAtom& a : g.atoms) charges.push_back(a.formal_charge);
    std::vector<uint8_t> orders;
    for (const AdapterBond& b : g.bonds) orders.push_back(b.order);
    EXPECT_EQ(charges, c.charges) << c.name;
    EXPECT_EQ(orders, c.orders) << c.name;
  }
  // A graph without atoms is accepted and needs no special handling by the caller.
  AdapterGraph empty;
  EXPECT_TRUE(clean_up(empty).has_value());
}

TEST(CleanUp, UndefinedBondContributionFailsWithItsText) {
  // No rule would touch this nitrogen; its valence alone fails.
  auto g = graph_of({7, 6}, {{0, 1, 18}});
  auto r = clean_up(g);
  ASSERT_FALSE(r.has_value());
  const std::string text =
      "Valence(AdapterValenceError { kind: \"ValueErrorException\", message: \"Bad bond type\", bond_index: "
      "0, "
      "bond_type: DativeL })";
  EXPECT_EQ(r.error().debug_text(), text);
  // Wrapping keeps the whole inner text and puts the operation and the error kind in front of it.
  const InchiError e = InchiReadFailure{r.error()}.into_inchi_error();
  EXPECT_EQ(e.message(), "mol_from_inchi failed (InvalidSourceOutput): " + text);
}

TEST(CleanUp, PreconditionTextNamesItsParts) {
  // The three parts are given by position as kind, expression and message, and the text prints
  // each under its own name, in quotes.
  const CleanupError e(CleanupError::Precondition{"Pre-condition Violation", "atomicNum == 8",
                                                  "this cleanup looks for O or S or Cl or F"});
  EXPECT_EQ(
      e.debug_text(),
      "Precondition { kind: \"Pre-condition Violation\", expression: \"atomicNum == 8\", message: \"this "
      "cleanup looks for O or S or Cl or F\" }");
}

}  // namespace
}  // namespace brevantis::inchi
