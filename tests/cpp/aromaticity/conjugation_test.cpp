/*
 * Exercises the marking of conjugated bonds through three routes: the function returning one flag
 * per bond, the step returning a topology with the flags stored, and the full sanitize pipeline. A
 * test parses SMILES into a topology, derives valence rows for its atoms and hands both over
 * together, because the rows are matched to atoms by index. The error cases write those rows by
 * hand instead. The last test recomputes the marking independently and requires the pipeline and
 * the function to give the same result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "aromaticity_fixtures.hpp"
#include "aromaticity/conjugation.hpp"
#include "sanitize/sanitize.hpp"
#include "valence/valence.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::aromaticity {
namespace {

using testing::kekule;

// Returns the flags for a Kekule SMILES, using strict valences. A failed marking is recorded by
// EXPECT_TRUE and yields an empty vector, which cannot equal a non-empty expectation, so the case
// fails as well.
std::vector<bool> flags_of(const char* text) {
  const auto m = kekule(text);
  auto valences = valence::update_property_cache_strict(m.topology);
  EXPECT_TRUE(valences.has_value());
  auto flags = aromaticity::conjugation::set_conjugation(m.topology, *valences);
  EXPECT_TRUE(flags.has_value()) << flags.error().message();
  return flags.value_or(std::vector<bool>{});
}

TEST(Conjugation, BondsOfSimpleMolecules) {
  struct Case {
    const char* name;
    const char* kekule;
    std::vector<bool> flags;  // per bond, in bond order
  };
  // Marking works on pairs of bonds that share a centre. In CC(=O)N the carbonyl carbon joins bond
  // 1 (C=O) to bond 2 (C-N), so both are true, while bond 0 leads to a methyl carbon and stays
  // false. Ethene has just one bond, so there is nothing to pair it with.
  const Case cases[] = {
      {"butadiene", "C=CC=C", {true, true, true}},
      {"ethene", "C=C", {false}},
      {"acetamide: C=O pairs with C-N", "CC(=O)N", {false, true, true}},
      {"propenal", "C=CC=O", {true, true, true}},
      {"isolated alkene next to an alkane", "C=CCC", {false, false, false}},
      {"acetonitrile", "CC#N", {false, false}},
      {"thioether sulfur is not a partner", "C=CSC", {false, false, false}},
      {"thiocarbonyl sulfur is a partner", "CC(=S)C=C", {false, true, true, true}},
      {"phosphorus never is", "C=CP(C)C", {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flags_of(c.kekule), c.flags);
  }
}

TEST(Conjugation, AromaticBondsStayConjugatedAndStaleFlagsAreCleared) {
  auto m = kekule("C1=CC=CC=C1CC");
  auto parts = m.topology.clone();
  std::vector<model::Atom> atoms = parts.atoms();
  std::vector<model::Bond> bonds = parts.bonds();
  // Turns the Kekule ring into an aromatic one by hand. This relies on the six ring bonds, closure
  // included, being numbered before the two ethyl bonds.
  for (size_t b = 0; b < 6; ++b) {
    bonds[b].order = model::BondOrder::Aromatic;
    bonds[b].is_aromatic = true;
  }
  for (size_t a = 0; a < 6; ++a) atoms[a].properties.is_aromatic = true;
  bonds.back().is_conjugated = true;  // the ethyl C-C bond, stale
  // Rebuilding from parts keeps the edited fields, so the step receives a topology that already
  // carries a wrong flag.
  auto topology = *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  auto valences = valence::update_property_cache_strict(topology);
  ASSERT_TRUE(valences.has_value());
  auto stepped = aromaticity::set_conjugation_step(topology, *valences);
  ASSERT_TRUE(stepped.has_value());
  // Equality checks both directions: the six ring bonds must come out conjugated, and the two
  // chain bonds must not, including the one that went in marked.
  for (const model::Bond& b : stepped->bonds()) EXPECT_EQ(b.is_conjugated, b.is_aromatic) << b.id.value;
  EXPECT_TRUE(aromaticity::conjugation::has_conjugated_bond(*stepped, 0));
  EXPECT_FALSE(aromaticity::conjugation::has_conjugated_bond(*stepped, 7));
  // The molecule has atoms 0 to 7. An index beyond them answers false instead of failing.
  EXPECT_FALSE(aromaticity::conjugation::has_conjugated_bond(*stepped, 99));
}

TEST(Conjugation, EligibilityOfAtoms) {
  const auto m = kekule("C=CC(C)(C)C");
  auto valences = valence::update_property_cache_strict(m.topology);
  ASSERT_TRUE(valences.has_value());
  auto info = aromaticity::conjugation::conjugation_atom_info(m.topology, *valences);
  ASSERT_TRUE(info.has_value());
  // The second number counts hydrogens too: one neighbour plus two hydrogens here, two neighbours
  // plus one hydrogen for the next atom. The quaternary carbon reports 0 despite its four
  // neighbours, so the degree must be read together with the eligible flag.
  EXPECT_EQ((*info)[0], (ConjugationAtomInfo{true, 3}));
  EXPECT_EQ((*info)[1], (ConjugationAtomInfo{true, 3}));
  // Four neighbours: no pi electrons left.
  EXPECT_EQ((*info)[2], (ConjugationAtomInfo{false, 0}));
}

TEST(Conjugation, Errors) {
  const auto m = kekule("C=CC=C");
  // The first list holds explicit valences, the second implicit hydrogens, with one row per atom.
  // Two explicit rows for four atoms must be refused.
  valence::ValenceCache short_rows{{2, 3}, {2, 1, 1, 2}};
  auto result = aromaticity::conjugation::set_conjugation(m.topology, short_rows);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "valence assignment field explicit_valence has 2 rows; expected 4");

  // Row counts are right this time, so the check of the values is reached. The atom in the message
  // is a zero-based index.
  valence::ValenceCache negative{{2, 3, 3, 2}, {2, 1, -1, 2}};
  result = aromaticity::conjugation::set_conjugation(m.topology, negative);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "invalid valence row for atom 2: implicit_hydrogens=-1");

  // A three-centre bond at a centre of the pi system cannot be classified.
  auto parts = kekule("C=CC").topology;
  std::vector<model::Bond> bonds = parts.bonds();
  bonds[1].order = model::BondOrder::ThreeCenter;
  auto odd = *model::TopologyBlock::from_parts(parts.atoms(), std::move(bonds), {}, {});
  // Hand-written rows in which the altered bond contributes nothing: the last carbon has explicit
  // valence 0 and four hydrogens.
  valence::ValenceCache valences{{2, 2, 0}, {2, 1, 4}};
  result = aromaticity::conjugation::set_conjugation(odd, valences);
  ASSERT_FALSE(result.has_value());
  // The electron count of the atom meets it first.
  EXPECT_EQ(result.error().kind(), "Aromaticity");
  EXPECT_EQ(result.error().message(), "Bad bond type");
}

// The perception's marking, in the pipeline (conjugation and hybridization
// in one pass) and in the conjugation step, against the rule applied pair by
// pair: around each centre, a multiple bond to an eligible neighbour and
// every other bond to a low neighbour. Centres with two multiple bonds, with
// only one partner and with aromatic rows are the cases a shortcut can get
// wrong.
TEST(Conjugation, MarkingAgreesWithThePairwiseRule) {
  const char* const molecules[] = {
      "C=C=C",           "O=C=O",       "C=CC(=O)O",      "N#CC=C",       "C=CC=CC=C",
      "C=C[N+](=O)[O-]", "c1ccccc1C=O", "c1cc[nH]c1",     "CC(=O)N",      "C#CC#C",
      "OC(=O)C=CC(=O)O", "C=C=CC=O",    "c1ccc2ccccc2c1", "[O-]C(=O)C=C", "CC=C(C)C",
  };
  smiles::SmilesParser parser;
  for (const char* text : molecules) {
    SCOPED_TRACE(text);
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    ASSERT_TRUE(parsed.has_value());
    auto out = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::ALL.bits);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    const model::TopologyBlock& t = out->topology;
    // The valences kept by the pipeline are reused below, so both routes start from the same rows.
    const valence::ValenceCache& valences = *out->strict_valences;

    auto info = aromaticity::conjugation::conjugation_atom_info(t, valences);
    ASSERT_TRUE(info.has_value());
    std::vector<bool> pairwise(t.bond_count(), false);
    // Aromatic bonds start out marked; the loops below add marks and do not remove one.
    for (size_t b = 0; b < t.bond_count(); ++b) pairwise[b] = t.bonds()[b].is_aromatic;
    for (size_t c = 0; c < info->size(); ++c) {
      const ConjugationAtomInfo& centre = (*info)[c];
      if (!centre.eligible || centre.total_degree < 2 || centre.total_degree > 3) continue;
      for (const auto& e : t.adjacency().neighbors(AtomId(c))) {
        const model::BondOrder order = t.bonds()[e.bond.index()].order;
        // An Aromatic order counts as multiple here, so a ring bond can pair with a substituent
        // bond at the same ring atom.
        const bool multiple = order != model::BondOrder::Single && order != model::BondOrder::Unspecified;
        if (!multiple || !(*info)[e.neighbor.index()].eligible) continue;
        for (const auto& other : t.adjacency().neighbors(AtomId(c))) {
          const ConjugationAtomInfo& n = (*info)[other.neighbor.index()];
          // The two partners meet different limits: the neighbour across the multiple bond needs
          // eligibility alone, the other one also a total degree of at most 3.
          if (other.bond == e.bond || !n.eligible || n.total_degree > 3) continue;
          pairwise[e.bond.index()] = true;
          pairwise[other.bond.index()] = true;
        }
      }
    }

    std::vector<bool> pipeline;
    for (const model::Bond& b : t.bonds()) pipeline.push_back(b.is_conjugated);
    EXPECT_EQ(pipeline, pairwise);
    // The topology already stores the pipeline's flags, so this also shows that marking it again
    // changes nothing.
    auto step = aromaticity::conjugation::set_conjugation(t, valences);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(*step, pairwise);
  }
}

}  // namespace
}  // namespace brevantis::aromaticity
