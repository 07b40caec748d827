/*
 * Checks the UFF builder by constructing fields for small molecules and comparing their terms with
 * counts and constants derived by hand. The usual path is a fixture molecule, then build(), then
 * terms_of() to pick out one kind of term from the mixed list. The fields hold views into the
 * molecule's coordinate rows, so the molecule has to outlive the field. Further cases cover
 * diagnostics, input errors and the packed neighbour index. The last test compares the gradient of
 * whole fields with finite differences of their energy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "forcefield/optimizer.hpp"
#include "forcefield/uff/builder.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

using model::BondOrder;
using model::Hybridization;

// Selects by dynamic type and keeps the order of the field. The pointers are borrowed from the
// field's contribs: where a temporary field is passed in, they are valid only until the end of
// that full expression, which suffices for reading a size.
template <class T>
std::vector<const T*> terms_of(const ForceField& ff) {
  std::vector<const T*> out;
  for (const auto& c : ff.contribs) {
    if (const auto* t = dynamic_cast<const T*>(c.get())) out.push_back(t);
  }
  return out;
}

// A failed build records a test failure and returns an empty field, so the caller's counts then
// fail without the error value being dereferenced. Diagnostics go to a local list unless the
// caller wants them. The returned field points into m.rows, so m must stay alive and its rows must
// not be reallocated.
ForceField build(testing::Molecule& m, const UffBuildOptions& options,
                 std::vector<UffDiagnostic>* diag = nullptr) {
  std::vector<UffDiagnostic> local;
  auto ff = builder::construct_uff_force_field_for_conformer(
      m.topology(), m.rows, 0, m.valence(), std::nullopt, m.rings(), options, diag ? *diag : local);
  EXPECT_TRUE(ff) << (ff ? "" : ff.error().message());
  return ff ? std::move(*ff) : ForceField();
}

// Rows of the upper triangle are stored one after another: for i <= j the index is i * (2n - i -
// 1) / 2 + j, and swapped arguments give the same slot. With n = 4, (1, 3) gives 3 + 3 = 6. This
// is not the layout of the kernel's distance cache, where the same pair sits at 1 + 3 * 4 / 2 = 7,
// so an index from one must not be used in the other.
TEST(UffNeighborMatrix, PackedUpperTriangleIndex) {
  struct Case {
    uint64_t i, j;
    uint32_t index;
  };
  for (const Case& c :
       {Case{0, 0, 0}, Case{0, 3, 3}, Case{1, 1, 4}, Case{3, 1, 6}, Case{1, 3, 6}, Case{3, 3, 9}}) {
    EXPECT_EQ(neighbor_matrix_index(4, c.i, c.j).value(), c.index) << c.i << "," << c.j;
  }
  EXPECT_EQ(neighbor_matrix_index(4, 4, 0).error().message(),
            "NeighborMatrixIndexOutOfRange { n_atoms: 4, i: 4, j: 0 }");
  // The limit is on n * (n + 1) before it is halved. For 65535 the product is 4294901760 and still
  // fits in 32 bits; for 70000 it is 4900070000 and does not, although half of it would.
  EXPECT_EQ(neighbor_matrix_index(70000, 1, 2).error().message(),
            "NeighborMatrixIndexOverflow { n_atoms: 70000 }");
  EXPECT_EQ(neighbor_matrix_index(65535, 65534, 65534).value(), 65535u * 65536u / 2u - 1u);
}

// Each carbon has 4 neighbours and so 6 angles, 12 in total, and the central bond has 3 * 3 = 9
// torsions. Of the 28 atom pairs, 7 are bonded and 12 share a neighbour, which leaves 9 for van
// der Waals terms: the hydrogens on opposite carbons.
TEST(UffConstruction, EthaneTermsAndPoints) {
  testing::Molecule ethane("[H]C([H])([H])C([H])([H])[H]");
  std::vector<UffDiagnostic> diagnostics;
  ForceField ff = build(ethane, testing::options(), &diagnostics);
  EXPECT_TRUE(diagnostics.empty());
  EXPECT_EQ(ff.positions.size(), 8u);
  // Equal addresses prove that the field refers to the caller's rows and did not copy them. That
  // is how an optimiser can move the molecule in place.
  EXPECT_EQ(ff.positions[3].data(), ethane.rows[3].data());
  EXPECT_EQ(terms_of<UffBondStretchContrib>(ff).size(), 7u);
  EXPECT_EQ(terms_of<UffAngleBendContrib>(ff).size(), 12u);
  const auto torsions = terms_of<UffTorsionContrib>(ff);
  ASSERT_EQ(torsions.size(), 9u);
  for (const auto* t : torsions) {
    // The barrier belongs to the central bond and is divided by its 9 torsions, so their sum does
    // not grow with the number of substituents. A cosine term of -1 with order 3 puts the minimum
    // at the staggered arrangement.
    EXPECT_DOUBLE_EQ(t->force_constant, std::sqrt(2.119 * 2.119) / 9.0);
    EXPECT_EQ(t->order, 3u);
    EXPECT_EQ(t->cos_term, -1.0);
  }
  const auto vdw = terms_of<UffVdwContrib>(ff);
  ASSERT_EQ(vdw.size(), 9u);
  const auto& atoms = ethane.topology();
  for (const auto* v : vdw) {
    EXPECT_EQ(atoms.atoms()[v->idx1].element, 1);
    EXPECT_EQ(atoms.atoms()[v->idx2].element, 1);
    EXPECT_LT(v->idx1, v->idx2);
    EXPECT_DOUBLE_EQ(v->threshold, 10.0 * 2.886);
  }
  EXPECT_TRUE(terms_of<UffInversionContrib>(ff).empty());
  // Terms come in their fixed order: bonds, angles, vdW, torsions.
  EXPECT_NE(dynamic_cast<const UffBondStretchContrib*>(ff.contribs.front().get()), nullptr);
  EXPECT_NE(dynamic_cast<const UffTorsionContrib*>(ff.contribs.back().get()), nullptr);
}

// For the C-C bond the rest length is 1.514, and the force constant is 664.12 * Z1 * Z2 / r^3 with
// an effective charge of 1.912 on both sides, about 699.6. The rest length enters as a cube, so an
// error in it shows up threefold in the constant.
TEST(UffConstruction, BondRestLengthAndForceConstant) {
  testing::Molecule ethane("[H]C([H])([H])C([H])([H])[H]");
  ForceField ff = build(ethane, testing::options());
  for (const auto* b : terms_of<UffBondStretchContrib>(ff)) {
    const bool cc =
        ethane.topology().atoms()[b->idx1].element == 6 && ethane.topology().atoms()[b->idx2].element == 6;
    if (!cc) continue;
    EXPECT_DOUBLE_EQ(b->rest_length, 2 * 0.757);
    EXPECT_DOUBLE_EQ(b->force_constant, 664.12 * 1.912 * 1.912 / std::pow(2 * 0.757, 3));
  }
}

// The double bond has 2 * 2 = 4 torsions that share one barrier. The bond order enters through its
// logarithm: 10 * (1 + 4.18 * ln 2) is about 38.97, so each torsion gets about 9.74. Order 2 with
// a cosine term of +1 favours the planar form.
TEST(UffConstruction, EtheneAndFormaldehydePlanarTerms) {
  testing::Molecule ethene("[H]C([H])=C([H])[H]");
  ForceField ff = build(ethene, testing::options());
  const auto torsions = terms_of<UffTorsionContrib>(ff);
  ASSERT_EQ(torsions.size(), 4u);
  for (const auto* t : torsions) {
    EXPECT_NEAR(t->force_constant, 5.0 * 2.0 * (1.0 + 4.18 * std::log(2.0)) / 4.0, 1e-12);
    EXPECT_EQ(t->order, 2u);
    EXPECT_EQ(t->cos_term, 1.0);
  }
  // A trigonal centre gives three inversions, one for each neighbour taken out of the plane of the
  // others. Two such carbons make 6.
  const auto inversions = terms_of<UffInversionContrib>(ff);
  ASSERT_EQ(inversions.size(), 6u);
  for (const auto* inv : inversions) EXPECT_EQ(inv->force_constant, 2.0);

  testing::Molecule formaldehyde("[H]C([H])=O");
  ForceField ff2 = build(formaldehyde, testing::options());
  const auto carbonyl = terms_of<UffInversionContrib>(ff2);
  ASSERT_EQ(carbonyl.size(), 3u);
  // A carbon bound to oxygen is held much more stiffly, and its total of 50 is split over the
  // three terms. The second atom index is the centre, atom 1; the outer indices are permuted
  // between terms, so the second term takes as its third atom what was the fourth in the first.
  EXPECT_DOUBLE_EQ(carbonyl[0]->force_constant, 50.0 / 3.0);
  EXPECT_EQ(carbonyl[0]->idx2, 1u);
  EXPECT_EQ(carbonyl[1]->idx1, carbonyl[0]->idx1);
  EXPECT_EQ(carbonyl[1]->idx3, carbonyl[0]->idx4);
}

// Atom 1 is an sp2 carbon in a three-membered ring, where 120 degrees cannot be reached. Its ring
// angle rests at 60 degrees, and the two angles to the hydrogen share what remains of the circle:
// (360 - 60) / 2 = 150. Order 0 marks the general form, which can rest at any angle.
TEST(UffConstruction, SmallRingAnglesOfSp2Centres) {
  testing::Molecule cyclopropene("[H]C1=C([H])C1([H])[H]");
  ForceField ff = build(cyclopropene, testing::options());
  int ring = 0, exocyclic = 0;
  for (const auto* a : terms_of<UffAngleBendContrib>(ff)) {
    if (a->idx2 != 1) continue;
    EXPECT_EQ(a->order, 0u);
    // Checking for carbon at both ends is enough here, because the two carbon neighbours of atom 1
    // are its ring neighbours.
    const bool both_ring = cyclopropene.topology().atoms()[a->idx1].element == 6 &&
                           cyclopropene.topology().atoms()[a->idx3].element == 6;
    if (both_ring) {
      EXPECT_DOUBLE_EQ(a->theta0, std::numbers::pi / 3.0);
      ++ring;
    } else {
      EXPECT_DOUBLE_EQ(a->theta0, 5.0 * std::numbers::pi / 6.0);
      ++exocyclic;
    }
  }
  EXPECT_EQ(ring, 1);
  EXPECT_EQ(exocyclic, 2);
}

TEST(UffConstruction, SquarePlanarAndOctahedralCentresRestAtRightAngles) {
  // Ligands along the axes: every angle at the metal is 90 or 180 degrees,
  // which the four-fold form holds at zero energy.
  struct Case {
    const char* smiles;
    std::vector<model::Point3D> rows;
    // The number of ligand pairs: 4 * 3 / 2 = 6 for the square and 6 * 5 / 2 = 15 for the
    // octahedron.
    size_t angles;
  };
  const double a = 2.3;
  for (const Case& c :
       {Case{"Cl[Pt@SP1](Cl)(Cl)Cl", {{a, 0, 0}, {0, 0, 0}, {0, a, 0}, {-a, 0, 0}, {0, -a, 0}}, 6},
        Case{"F[Mo@OH1](F)(F)(F)(F)F",
             {{a, 0, 0}, {0, 0, 0}, {-a, 0, 0}, {0, a, 0}, {0, -a, 0}, {0, 0, a}, {0, 0, -a}},
             15}}) {
    testing::Molecule m(c.smiles);
    // The rows are replaced before the build, since the field takes views of them. Row 1 is the
    // metal, matching its place in the SMILES.
    m.rows = c.rows;
    ForceField ff = build(m, testing::options());
    ASSERT_TRUE(ff.initialize_in_place()) << c.smiles;
    std::vector<double> per_term;
    ASSERT_TRUE(ff.calc_energy(&per_term)) << c.smiles;
    size_t angles = 0;
    for (size_t t = 0; t < ff.contribs.size(); ++t) {
      // per_term has one entry for each contribution in list order, so the index t links an energy
      // to its term. The filter by type therefore has to skip entries and not renumber them.
      const auto* angle = dynamic_cast<const UffAngleBendContrib*>(ff.contribs[t].get());
      if (!angle) continue;
      ++angles;
      EXPECT_EQ(angle->order, 4u) << c.smiles;
      EXPECT_GT(angle->force_constant, 0.0) << c.smiles;
      EXPECT_NEAR(per_term[t], 0.0, 1e-9) << c.smiles << " angle " << angle->idx1 << "-" << angle->idx3;
    }
    EXPECT_EQ(angles, c.angles) << c.smiles;
  }
}

// Both H2 molecules are bonded inside, so the possible pairs are the 2 * 2 = 4 between them. With
// the option set to true, pairs across fragments are left out and nothing remains.
TEST(UffConstruction, FragmentsAndThresholdSelectVanDerWaalsPairs) {
  testing::Molecule pairs("[H][H].[H][H]");
  EXPECT_TRUE(terms_of<UffVdwContrib>(build(pairs, testing::options(10.0, true))).empty());
  EXPECT_EQ(terms_of<UffVdwContrib>(build(pairs, testing::options(10.0, false))).size(), 4u);

  testing::Molecule apart("[H].[H].[H]");
  const double x = 2.886;
  // Distances are given in units of the pair's xij, 2.886, to make the multiplier of 5 easy to
  // read. It decides at build time, from the current coordinates, which pairs become terms.
  apart.rows = {{0, 0, 0}, {4 * x, 0, 0}, {0, 7 * x, 0}};
  const ForceField ff = build(apart, testing::options(5.0, false));
  const auto vdw = terms_of<UffVdwContrib>(ff);
  ASSERT_EQ(vdw.size(), 1u);  // 0-1 at 4 xij; 0-2 at 7 xij and 1-2 at about 8.1 xij are out
  EXPECT_EQ(vdw[0]->idx1, 0u);
  EXPECT_EQ(vdw[0]->idx2, 1u);
  // The term's own cutoff is 10 xij even though the pairs were chosen with 5, so the option
  // selects pairs and does not shorten the reach of those it keeps.
  EXPECT_DOUBLE_EQ(vdw[0]->threshold, 10.0 * x);
}

TEST(UffConstruction, EveryBondOfALongChainGetsItsTorsion) {
  // 1,100 carbons (implicit hydrogens): 1,097 inner bonds, one torsion
  // each, more bonds than a capped match list would return.
  testing::Molecule chain(std::string(1100, 'C'));
  const ForceField ff = build(chain, testing::options());
  const auto torsions = terms_of<UffTorsionContrib>(ff);
  ASSERT_EQ(torsions.size(), 1097u);
  // The inner bonds run from 1-2 to 1097-1098, so the last torsion must be centred on the final
  // one. Comparing the sum of the two indices leaves the direction of the torsion open.
  EXPECT_EQ(torsions.back()->idx2 + torsions.back()->idx3, 1097u + 1098u);
}

// Both carbons lack explicit hydrogens, yet there is a single warning for the molecule, tied to no
// atom. It does not stop the build.
TEST(UffConstruction, ImplicitHydrogensAreReportedOnce) {
  testing::Molecule ethane("CC");
  std::vector<UffDiagnostic> diagnostics;
  build(ethane, testing::options(), &diagnostics);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].text, kMissingHydrogens);
  EXPECT_EQ(diagnostics[0].atom, std::nullopt);
  EXPECT_EQ(diagnostics[0].severity, UffDiagnosticSeverity::Warning);
}

// Only terms that touch atom 4 are lost: one of the 4 bonds, three of the 6 angles and the
// torsions. The warning names the atom, so a caller can tell which part of the molecule is not
// modelled.
TEST(UffConstruction, AtomsWithoutParametersLoseTheirTermsButNotTheBuild) {
  // The dummy atom's label "*_" has no row.
  testing::Molecule methyl("[H]C([H])([H])*");
  std::vector<UffDiagnostic> diagnostics;
  ForceField ff = build(methyl, testing::options(), &diagnostics);
  EXPECT_TRUE(terms_of<UffTorsionContrib>(ff).empty());
  EXPECT_EQ(terms_of<UffBondStretchContrib>(ff).size(), 3u);
  EXPECT_EQ(terms_of<UffAngleBendContrib>(ff).size(), 3u);
  EXPECT_EQ(diagnostics.back().text, kUnknownAtomType);
  EXPECT_EQ(diagnostics.back().atom, AtomId(4));
}

// Two sp3 carbons joined by a bond of the given code, with their own
// valence rows and an empty ring set.
struct Pair {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<int32_t> explicit_valence{4, 4}, implicit{0, 0};
  rings::RingInfo rings = rings::RingInfo::new_(rings::RingFindType::Other, 2, 1);
  std::vector<model::Point3D> rows{{0, 0, 0}, {1.5, 0, 0}};
  explicit Pair(BondOrder order) {
    std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 6), model::Atom::new_(AtomId(1), 6)};
    // The atoms are made by hand and no perception step runs on them, so the hybridization the
    // builder reads has to be set here.
    for (auto& a : atoms) a.properties.hybridization = Hybridization::Sp3;
    topology = model::TopologyBlock::from_parts(
                   std::move(atoms), {model::Bond::new_(BondId(0), AtomId(0), AtomId(1), order)}, {}, {})
                   .value();
  }
  std::expected<ForceField, UffForceFieldError> build() {
    std::vector<UffDiagnostic> diagnostics;
    return builder::construct_uff_force_field_for_conformer(topology, rows, 0, {explicit_valence, implicit},
                                                            std::nullopt, rings, testing::options(),
                                                            diagnostics);
  }
};

// The two codes fail at different stages. Ionic gets as far as the stretch term, which refuses its
// bond order; the three-centre code is already refused when the order is derived, and so the
// message can name the bond. Note that uff_bounds_params treats an ionic bond as a bond without a
// length and does not fail.
TEST(UffConstruction, BondCodesWithoutAUsableOrderFail) {
  EXPECT_EQ(Pair(BondOrder::Ionic).build().error().message(),
            "Construction(Builder(ForceFieldKernel(BadBondOrder)))");
  const auto three_centre = Pair(BondOrder::ThreeCenter).build().error();
  EXPECT_EQ(three_centre.message(),
            "Construction(Builder(Valence(BadBondType { bond: Some(BondId(0)), order: ThreeCenter })))");
  EXPECT_EQ(three_centre.cause()->message(),
            "Builder(Valence(BadBondType { bond: Some(BondId(0)), order: ThreeCenter }))");
}

// Rows must match the atom count and valences must not be negative; -1 is reported in unsigned
// form as 4294967295. Each case starts from a fresh Pair so that one defect cannot hide another.
TEST(UffConstruction, InputChecks) {
  Pair pair(BondOrder::Single);
  pair.implicit = {0};
  EXPECT_EQ(pair.build().error().message(),
            "Construction(Builder(ValenceAssignmentLengthMismatch { field: ImplicitHydrogen, expected: 2, "
            "actual: 1 }))");
  Pair negative(BondOrder::Single);
  negative.implicit = {0, -1};
  EXPECT_EQ(
      negative.build().error().message(),
      "Construction(Builder(SourceValencePrecondition { atom_id: AtomId(1), field: ImplicitHydrogen, value: "
      "4294967295 }))");
  Pair short_rows(BondOrder::Single);
  short_rows.rows.pop_back();
  EXPECT_EQ(short_rows.build().error().message(),
            "Construction(Builder(SelectedConformerCoordinateCountMismatch { conformer_id: 0, atoms: 2, "
            "coordinates: "
            "1 }))");

  Pair by_id(BondOrder::Single);
  std::vector<model::Conformer3D> conformers(1);
  // The single conformer sits at index 0 but has id 3. Asking for 5 fails and asking for 3
  // succeeds, which shows that the lookup goes by id and not by position.
  conformers[0].id = 3;
  conformers[0].coordinates = by_id.rows;
  std::vector<UffDiagnostic> diagnostics;
  auto missing = builder::construct_uff_force_field(by_id.topology, conformers, 5,
                                                    {by_id.explicit_valence, by_id.implicit}, std::nullopt,
                                                    by_id.rings, testing::options(), diagnostics);
  EXPECT_EQ(missing.error().message(),
            "Construction(Builder(SelectedThreeDimensionalConformerNotFound { conformer_id: 5 }))");
  auto found = builder::construct_uff_force_field(by_id.topology, conformers, 3,
                                                  {by_id.explicit_valence, by_id.implicit}, std::nullopt,
                                                  by_id.rings, testing::options(), diagnostics);
  ASSERT_TRUE(found);
  // The views lead into the chosen conformer and not into by_id.rows, from which its coordinates
  // were copied. The conformer list must therefore outlive the field.
  EXPECT_EQ(found->positions[1].data(), conformers[0].coordinates[1].data());

  // Without a table of the caller's, construction loads the built-in one.
  UffBuildOptions builtin = testing::options();
  builtin.table = nullptr;
  Pair plain(BondOrder::Single);
  std::vector<UffDiagnostic> d;
  auto with_builtin = builder::construct_uff_force_field_for_conformer(
      plain.topology, plain.rows, 0, {plain.explicit_valence, plain.implicit}, std::nullopt, plain.rings,
      builtin, d);
  ASSERT_TRUE(with_builtin) << with_builtin.error().message();
  EXPECT_EQ(terms_of<UffBondStretchContrib>(*with_builtin).size(), 1u);
}

// The first argument is the number of points, followed by the three atoms, the centre's
// parameters, the two bond orders, the end atoms' parameters and the angular order. The end atoms
// must differ, indices must be below the point count, and a bond order of 0 is refused.
TEST(UffConstruction, MakeAngleBendChecksItsPoints) {
  const auto table = testing::table();
  const UffAtomParams& c = table->at("C_3");
  EXPECT_EQ(builder::make_angle_bend(3, 0, 1, 0, c, 1, 1, c, c, 0).error().message(),
            "AngleDegeneratePoints");
  EXPECT_EQ(builder::make_angle_bend(3, 0, 1, 3, c, 1, 1, c, c, 0).error().message(),
            "AngleIndexOutOfRange { argument: Third, index: 3, upper_bound: 3 }");
  EXPECT_EQ(builder::make_angle_bend(3, 0, 1, 2, c, 0, 1, c, c, 0).error().message(), "BadBondOrder");
  const auto linear = builder::make_angle_bend(3, 0, 1, 2, c, 1, 1, c, c, 1).value();
  EXPECT_EQ(linear.c0, 0.0);
  EXPECT_EQ(linear.order, 1u);
  // The order argument can also select a special rest angle. The value 45 is not stored as an
  // order: the term gets order 0, the general form, and rests at 90 degrees instead of the angle
  // in the carbon's own parameters.
  const auto ring = builder::make_angle_bend(3, 0, 1, 2, c, 1, 1, c, c, 45).value();
  EXPECT_EQ(ring.order, 0u);
  EXPECT_DOUBLE_EQ(ring.theta0, std::numbers::pi / 2.0);
  EXPECT_GT(ring.force_constant, 0.0);
}

// Benzene drawn flat: ring carbon k and its hydrogen at 60k degrees, atoms
// in the order of "[H]c1c([H])c([H])c([H])c([H])c1[H]".
std::vector<model::Point3D> flat_benzene() {
  // Entry k of both tables names the atoms at the same angle, so each hydrogen lies on the ray
  // through its carbon. In a regular hexagon the side equals the radius, so neighbouring carbons
  // are 1.39 apart, and each C-H bond is 2.47 - 1.39 = 1.08 long.
  const size_t carbon[6] = {1, 2, 4, 6, 8, 10}, hydrogen[6] = {0, 3, 5, 7, 9, 11};
  std::vector<model::Point3D> rows(12);
  for (size_t k = 0; k < 6; ++k) {
    const double a = std::numbers::pi / 3.0 * static_cast<double>(k);
    rows[carbon[k]] = {1.39 * std::cos(a), 1.39 * std::sin(a), 0.0};
    rows[hydrogen[k]] = {2.47 * std::cos(a), 2.47 * std::sin(a), 0.0};
  }
  return rows;
}

TEST(UffConstruction, WholeFieldGradientMatchesItsEnergy) {
  // Every term kind: torsions of each hybridization pair, carbonyl and
  // amide inversions, an aromatic ring, hypervalent sulfur and phosphorus.
  // Molecules start on the helix, benzene flat: on the helix its ring
  // angles close to near zero, where the small-angle correction of the
  // trigonal form leaves energies far too large for a finite difference.
  for (const char* smiles :
       {"[H]OC([H])([H])C([H])=O", "[H]c1c([H])c([H])c([H])c([H])c1[H]", "[H]N([H])C([H])([H])[H]",
        "[H]C(=O)N([H])[H]", "[H]C([H])([H])S(=O)C([H])([H])[H]", "[H]OP(=O)(O[H])O[H]",
        "[H]C([H])=C([H])C([H])([H])[H]"}) {
    testing::Molecule m(smiles);
    // Benzene is recognised by its 12 atoms, the one molecule of that size in the list. Another
    // 12-atom molecule added here would be given benzene's coordinates.
    if (m.topology().atom_count() == 12) m.rows = flat_benzene();
    ForceField ff = build(m, testing::options());
    ASSERT_TRUE(ff.initialize_in_place()) << smiles;
    // Minimised first, then moved off the minimum so every term has a slope.
    ASSERT_TRUE(optimizer::bfgs_minimize(ff, 500, 1e-4)) << smiles;
    std::vector<double> x = ff.flatten_positions().value();
    // The sine gives each coordinate a different shift of at most 0.05, so the molecule is
    // distorted and not just moved as a whole, which would leave the internal energy unchanged.
    // The result is repeatable because no random numbers are involved.
    for (size_t i = 0; i < x.size(); ++i) x[i] += 0.05 * std::sin(static_cast<double>(i));
    for (size_t p = 0; p < ff.positions.size(); ++p) {
      for (size_t k = 0; k < 3; ++k) ff.positions[p][k] = x[3 * p + k];
    }
    // calc_grad reuses cached distances, and those still belong to the geometry before the shift.
    // Without the reset the analytic gradient would mix old distances with new coordinates and
    // disagree with the energies below.
    ASSERT_TRUE(ff.reset_distance_cache());
    std::vector<double> g(x.size(), 0.0);
    // The gradient is taken before the difference loop, because energy_at refills the shared cache
    // with distances of the displaced geometries.
    ASSERT_TRUE(ff.calc_grad(g, false));
    const double h = 1e-6;
    for (size_t i = 0; i < x.size(); ++i) {
      std::vector<double> plus = x, minus = x;
      plus[i] += h;
      minus[i] -= h;
      // A central difference cancels the first error term, so with a step of 1e-6 rounding
      // dominates. The tolerance is relative for large slopes and stays at 1e-4 for slopes below
      // 1, where a relative bound would ask for more digits than the difference has.
      const double numeric = (ff.energy_at(plus).value() - ff.energy_at(minus).value()) / (2 * h);
      EXPECT_NEAR(g[i], numeric, 1e-4 * std::max(1.0, std::fabs(numeric))) << smiles << " coordinate " << i;
    }
  }
}

}  // namespace
}  // namespace brevantis::forcefield::uff
