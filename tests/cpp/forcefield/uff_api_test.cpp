/*
 * Checks the three top-level UFF calls: rest lengths per bond, the test whether a molecule has
 * parameters throughout, and optimisation of one conformer. Molecules come from SMILES fixtures or
 * from a hand-built two-atom topology, and a fixture parameter table is passed in most calls. The
 * calls take valence and hybridization as separate rows, so the failure cases feed in rows that do
 * not fit the topology. Expected lengths follow from the covalent radii in the table, such as
 * 0.757 for an sp3 carbon.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "forcefield/optimizer.hpp"
#include "forcefield/uff/api.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff::api {
namespace {

using model::Hybridization;

// Rows come out in atom order, which the callee relies on: entry i belongs to atom i, and the
// length must equal the atom count.
std::vector<Hybridization> stored_hybridization(const model::TopologyBlock& t) {
  std::vector<Hybridization> out;
  for (const auto& a : t.atoms()) out.push_back(a.properties.hybridization);
  return out;
}

// Results are indexed by bond id, one optional length per bond. Two sp3 carbons with a single bond
// need no correction, so the length is the plain sum 2 * 0.757 = 1.514.
TEST(UffBoundsParams, RestLengthsPerBond) {
  const testing::Molecule ethanol("[H]OC([H])([H])C([H])([H])[H]");
  const auto& t = ethanol.topology();
  std::vector<bool> conjugated(t.bond_count(), false);
  auto lengths =
      uff_bounds_params(t, ethanol.valence(), stored_hybridization(t), conjugated, testing::table());
  ASSERT_TRUE(lengths) << lengths.error().message();
  ASSERT_EQ(lengths->size(), t.bond_count());
  for (const auto& bond : t.bonds()) {
    const uint8_t a = t.atoms()[bond.begin.value].element, b = t.atoms()[bond.end.value].element;
    ASSERT_TRUE((*lengths)[bond.id.value].has_value());
    if (a == 6 && b == 6) {
      EXPECT_DOUBLE_EQ(*(*lengths)[bond.id.value], 2 * 0.757);
    }
    // Atomic numbers 6 + 8 make 14, and no other bond in ethanol has that sum (O-H gives 9, C-H 7,
    // C-C 12). The C-O length has to stay below the plain sum of radii, 1.415.
    if (a + b == 14) {
      EXPECT_LT(*(*lengths)[bond.id.value], 0.757 + 0.658);  // the electronegativity correction
    }
  }
}

// An ionic bond is a valid input without a length, so its slot is empty and the call succeeds; an
// order that cannot be interpreted fails the whole call.
TEST(UffBoundsParams, IonicBondsHaveNoLengthAndOtherBondsFail) {
  auto topology_with = [](model::BondOrder order) {
    std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 6), model::Atom::new_(AtomId(1), 6)};
    return model::TopologyBlock::from_parts(
               std::move(atoms), {model::Bond::new_(BondId(0), AtomId(0), AtomId(1), order)}, {}, {})
        .value();
  };
  const std::vector<int32_t> explicit_valence{4, 4}, implicit{0, 0};
  const std::vector<Hybridization> hyb(2, Hybridization::Sp3);
  const std::vector<bool> conjugated{false};
  auto ionic = uff_bounds_params(topology_with(model::BondOrder::Ionic), {explicit_valence, implicit}, hyb,
                                 conjugated, testing::table());
  ASSERT_TRUE(ionic);
  EXPECT_EQ(ionic->front(), std::nullopt);
  auto other = uff_bounds_params(topology_with(model::BondOrder::Other), {explicit_valence, implicit}, hyb,
                                 conjugated, testing::table());
  EXPECT_EQ(other.error().message(), "Bad bond type");
  // The span is cut to one row for two atoms. This error is raised by the call itself and has no
  // cause, unlike the valence error below, which passes on the text of the error it wraps.
  auto short_hyb = uff_bounds_params(topology_with(model::BondOrder::Single), {explicit_valence, implicit},
                                     std::span(hyb).first(1), conjugated, testing::table());
  EXPECT_EQ(short_hyb.error().message(), "hybridization assignment has 1 rows; expected 2");
  EXPECT_EQ(short_hyb.error().cause(), nullptr);
  const std::vector<int32_t> too_big{4, 200};
  auto valence = uff_bounds_params(topology_with(model::BondOrder::Single), {too_big, implicit}, hyb,
                                   conjugated, testing::table());
  EXPECT_EQ(valence.error().message(),
            "SourceValenceOutOfRange { atom_id: AtomId(1), field: Explicit, value: 200 }");
  EXPECT_EQ(valence.error().cause()->message(), valence.error().message());
}

// A missing row is an answer, false, and not an error. The last call leaves the table out and has
// to reach the same verdict for methane through the default.
TEST(UffHasAllMoleculeParams, FalseWhenALabelHasNoRow) {
  const testing::Molecule methane("[H]C([H])([H])[H]");
  EXPECT_TRUE(uff_has_all_molecule_params(methane.topology(), methane.valence(), testing::table()).value());
  const testing::Molecule methyl("[H]C([H])([H])*");
  EXPECT_FALSE(uff_has_all_molecule_params(methyl.topology(), methyl.valence(), testing::table()).value());
  EXPECT_TRUE(uff_has_all_molecule_params(methane.topology(), methane.valence()).value());
}

// The energy before the run comes from a separate field over the same rows, so it must be computed
// before the optimiser moves them. The two energies are comparable only if that field is built
// with the same threshold and fragment setting as the optimiser's.
TEST(UffOptimizeMolecule, MinimisesTheRowsInPlace) {
  testing::Molecule ethane("[H]C([H])([H])C([H])([H])[H]");
  const std::vector<model::Point3D> start = ethane.rows;
  UffOptimizeOptions options;
  options.table = testing::table();
  options.max_iterations = 1000;
  std::vector<UffDiagnostic> diagnostics;
  auto before_ff = builder::construct_uff_force_field_for_conformer(
      ethane.topology(), ethane.rows, 0, ethane.valence(), std::nullopt, ethane.rings(),
      UffBuildOptions{10.0, true, options.table}, diagnostics);
  ASSERT_TRUE(before_ff->initialize_in_place());
  const double before = before_ff->calc_energy().value();
  auto outcome =
      uff_optimize_molecule(ethane.topology(), ethane.rings(), ethane.valence(), ethane.rows, options);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(outcome->needs_more, 0u);
  EXPECT_LT(outcome->energy, before);
  EXPECT_NE(ethane.rows, start);
  // Atoms are numbered in SMILES order, hydrogens included: H0, C1, H2, H3, C4. The distance
  // between rows 1 and 4 is therefore the C-C bond, which should end close to its rest length of
  // 1.514; repulsion between the hydrogens may shift it a little.
  const auto& c1 = ethane.rows[1];
  const auto& c2 = ethane.rows[4];
  const double cc = std::hypot(c1[0] - c2[0], c1[1] - c2[1], c1[2] - c2[2]);
  EXPECT_NEAR(cc, 2 * 0.757, 0.05);
}

TEST(UffOptimizeMolecule, FailuresNameTheirStage) {
  testing::Molecule ethane("[H]C([H])([H])C([H])([H])[H]");
  UffOptimizeOptions options;
  options.table = testing::table();
  // The fixture only lends its valence rows, so they are copied before one entry is spoiled.
  std::vector<int32_t> explicit_valence(ethane.valence().explicit_valence.begin(),
                                        ethane.valence().explicit_valence.end());
  // The value is reported as unsigned, so -1 appears in the message as 2^32 - 1 = 4294967295.
  // Valence errors come out bare, while errors from building the field are nested in their stages,
  // as the second case shows.
  explicit_valence[2] = -1;
  auto bad =
      uff_optimize_molecule(ethane.topology(), ethane.rings(),
                            {explicit_valence, ethane.valence().implicit_hydrogens}, ethane.rows, options);
  EXPECT_EQ(bad.error().message(),
            "SourceValencePrecondition { atom_id: AtomId(2), field: Explicit, value: 4294967295 }");
  // Dropping one of the eight rows must be caught while the field is built, before coordinates are
  // read by atom index.
  ethane.rows.pop_back();
  auto short_rows =
      uff_optimize_molecule(ethane.topology(), ethane.rings(), ethane.valence(), ethane.rows, options);
  EXPECT_EQ(short_rows.error().message(),
            "Construction(Construction(Builder(SelectedConformerCoordinateCountMismatch { conformer_id: 0, "
            "atoms: 8, "
            "coordinates: 7 })))");
}

}  // namespace
}  // namespace brevantis::forcefield::uff::api
