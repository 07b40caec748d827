/*
 * Checks the hybridization assigned to each atom from the topology, its valence rows and the
 * conjugated bond flags. The order matters: valences come first, conjugation is computed from
 * them, and hybridization takes both. The direct function receives the flags as a vector, whereas
 * the step version reads them from the bonds of the topology it is given. The error cases supply
 * rows or flags that do not fit the molecule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "aromaticity_fixtures.hpp"
#include "aromaticity/conjugation.hpp"
#include "aromaticity/hybridization.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {
namespace {

using model::Hybridization;
using testing::kekule;

// Rewrites atom fields the line notation cannot express.
model::TopologyBlock edited(const char* text, const std::function<void(std::vector<model::Atom>&)>& edit) {
  const auto m = kekule(text);
  std::vector<model::Atom> atoms = m.topology.atoms();
  // The bonds are reused unchanged and refer to atoms by index, so an edit may alter fields but
  // must keep the number and order of the atoms.
  edit(atoms);
  return *model::TopologyBlock::from_parts(std::move(atoms), m.topology.bonds(), {}, {});
}

// Runs the whole chain with lenient valences and returns one value per atom. If the last call
// fails, the failure is recorded and the empty vector matches no row of the table.
std::vector<Hybridization> hybridize(const model::TopologyBlock& t) {
  auto valences = valence::update_property_cache_lenient(t);
  EXPECT_TRUE(valences.has_value());
  auto conjugated = aromaticity::conjugation::set_conjugation(t, *valences);
  EXPECT_TRUE(conjugated.has_value());
  auto result = aromaticity::hybridization::set_hybridization(t, *valences, *conjugated);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return result.value_or(std::vector<Hybridization>{});
}

TEST(Hybridization, AtomsOfSimpleMolecules) {
  using H = Hybridization;
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    std::vector<H> expected;
  };
  // Expected values follow the order in which atoms are written, so a[1] in the edits is the
  // second atom. Acetamide and ethylamine show the effect of conjugation: the nitrogen is Sp2
  // beside the carbonyl and Sp3 on a plain chain. The octahedral and square-planar tags select
  // Sp3d2 and Sp2d, while the tetrahedral tag on the amide nitrogen gives the same result as no
  // tag.
  const Case cases[] = {
      {"methane", kekule("C").topology, {H::Sp3}},
      {"ethene", kekule("C=C").topology, {H::Sp2, H::Sp2}},
      {"ethyne", kekule("C#C").topology, {H::Sp, H::Sp}},
      {"acetonitrile", kekule("CC#N").topology, {H::Sp3, H::Sp, H::Sp}},
      {"water", kekule("O").topology, {H::Sp3}},
      {"acetone", kekule("CC(=O)C").topology, {H::Sp3, H::Sp2, H::Sp2, H::Sp3}},
      {"acetamide: the nitrogen joins the pi system",
       kekule("CC(=O)N").topology,
       {H::Sp3, H::Sp2, H::Sp2, H::Sp2}},
      {"ethylamine", kekule("CCN").topology, {H::Sp3, H::Sp3, H::Sp3}},
      {"pyrrole nitrogen", kekule("C1=CC=C[NH]1").topology, {H::Sp2, H::Sp2, H::Sp2, H::Sp2, H::Sp2}},
      {"hydrogen atoms", kekule("[H][H].[H]").topology, {H::S, H::S, H::S}},
      {"chloride ion", kekule("[Cl-]").topology, {H::Sp3}},
      {"dummy atom", kekule("*=C").topology, {H::Unspecified, H::Sp2}},
      {"iodine heptafluoride",
       kekule("FI(F)(F)(F)(F)(F)F").topology,
       {H::Sp3, H::Unspecified, H::Sp3, H::Sp3, H::Sp3, H::Sp3, H::Sp3, H::Sp3}},
      {"carbene below the octet",
       edited("C[C]C", [](auto& a) { a[1].properties.radical_electrons = 2; }),
       {H::Sp3, H::Sp3, H::Sp3}},
      {"octahedral sulfur",
       edited("FS(F)(F)(F)(F)F", [](auto& a) { a[1].properties.chiral_tag = model::ChiralTag::Octahedral; }),
       {H::Sp3, H::Sp3d2, H::Sp3, H::Sp3, H::Sp3, H::Sp3, H::Sp3}},
      {"square-planar platinum",
       edited("Cl[Pt](Cl)(Cl)Cl",
              [](auto& a) { a[1].properties.chiral_tag = model::ChiralTag::SquarePlanar; }),
       {H::Sp3, H::Sp2d, H::Sp3, H::Sp3, H::Sp3}},
      {"tetrahedral tag on three connections leaves the general rule",
       edited("CC(=O)N", [](auto& a) { a[3].properties.chiral_tag = model::ChiralTag::TetrahedralCw; }),
       {H::Sp3, H::Sp2, H::Sp2, H::Sp2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hybridize(c.topology), c.expected);
  }
}

TEST(Hybridization, StepReadsTheStoredConjugatedFlags) {
  const auto m = kekule("CC(=O)N");
  auto valences = valence::update_property_cache_strict(m.topology);
  ASSERT_TRUE(valences.has_value());
  // Without the SetConjugation step nothing is conjugated yet.
  auto plain = aromaticity::set_hybridization_step(m.topology, *valences);
  ASSERT_TRUE(plain.has_value());
  // Atom 3 is the amide nitrogen. With no stored flag on its bond it is treated like an amine.
  EXPECT_EQ((*plain)[3], Hybridization::Sp3);
  auto conjugated = aromaticity::set_conjugation_step(m.topology, *valences);
  ASSERT_TRUE(conjugated.has_value());
  // The topology returned by the conjugation step must be passed on here, since the flags live on
  // its bonds. The valence rows are the same as before, so the change from Sp3 to Sp2 comes from
  // the flags alone.
  auto stepped = aromaticity::set_hybridization_step(*conjugated, *valences);
  ASSERT_TRUE(stepped.has_value());
  EXPECT_EQ((*stepped)[3], Hybridization::Sp2);
}

TEST(Hybridization, Errors) {
  const auto m = kekule("C=CC");
  valence::ValenceCache valences{{2, 3, 1}, {2, 1, 3}};
  // The valence rows fit the three atoms, which leaves the flag vector as the mismatch: one entry
  // for two bonds.
  auto result = aromaticity::hybridization::set_hybridization(m.topology, valences, {true});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "conjugated bond assignment has 1 rows; expected 2");

  // Now the second list is short. The message names the field, so a caller can tell which of the
  // two lists is wrong.
  valence::ValenceCache short_rows{{2, 3, 1}, {2, 1}};
  result = aromaticity::set_hybridization_step(m.topology, short_rows);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "valence assignment field implicit_hydrogens has 2 rows; expected 3");

  valence::ValenceCache negative{{2, -3, 1}, {2, 1, 3}};
  result = aromaticity::set_hybridization_step(m.topology, negative);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "invalid valence row for atom 1: explicit_valence=-3");

  // The rows are valid again and the molecule has atoms 0 to 2, so index 7 is what fails. It is
  // reported as an error of kind Valence, not as a count of zero.
  auto count = aromaticity::hybridization::orbital_count(m.topology, valences, 7);
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().kind(), "Valence");
}

}  // namespace
}  // namespace brevantis::aromaticity
