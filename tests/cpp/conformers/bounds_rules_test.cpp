// The rules that fill a distance-bounds matrix from a molecule's graph:
// 1-2 bounds from rest lengths, 1-3 from angles, 1-4 from torsions, 1-5
// from pairs of torsions, and van der Waals lower bounds for the rest.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "bounds_fixtures.hpp"
#include "elements/periodic_table.hpp"

namespace brevantis::conformers::testing {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

double vdw(uint8_t element) { return elements::periodic_table::row_radius(element).value(); }

// The same topology with one bond of another order.
model::TopologyBlock with_bond_order(const model::TopologyBlock& t, size_t bond, model::BondOrder order) {
  auto atoms = t.atoms();
  auto bonds = t.bonds();
  bonds[bond].order = order;
  return model::TopologyBlock::from_parts({atoms.begin(), atoms.end()}, {bonds.begin(), bonds.end()}, {}, {})
      .value();
}

TEST(TopologyBounds, BondBoundsFromRestLengthsOrRadii) {
  // Ethane: the UFF rest length of C_3-C_3, 2 x 0.757, within 0.01.
  const auto ethane = topology_bounds(Prepared::read("CC"));
  EXPECT_DOUBLE_EQ(ethane.matrix.upper(0, 1), 1.514 + 0.01);
  EXPECT_DOUBLE_EQ(ethane.matrix.lower(0, 1), 1.514 - 0.01);

  // Thiophene: the conjugated bonds of a five-membered ring with a sulfur
  // mark their atoms; a bond between two marked atoms gets 0.2 more slack.
  const auto thiophene_molecule = Prepared::read("c1ccsc1");
  const auto thiophene = topology_bounds(thiophene_molecule);
  const double width[] = {0.02, 0.02, 0.42, 0.42, 0.02};  // c0c1 c1c2 c2s3 s3c4 c4c0
  for (size_t b = 0; b < 5; ++b) {
    const auto& bond = thiophene_molecule.topology.bonds()[b];
    const uint64_t a = bond.begin.value, c = bond.end.value;
    EXPECT_NEAR(thiophene.matrix.upper(a, c) - thiophene.matrix.lower(a, c), width[b], 1e-12) << "bond " << b;
  }

  // A bond whose order UFF cannot read: half the van der Waals sum, 0.75x to 1.5x.
  const auto ionic = Prepared::of(with_bond_order(Prepared::read("CC").topology, 0, model::BondOrder::Ionic));
  const auto ionic_bounds = topology_bounds(ionic);
  EXPECT_DOUBLE_EQ(ionic_bounds.matrix.lower(0, 1), 0.75 * vdw(6));
  EXPECT_DOUBLE_EQ(ionic_bounds.matrix.upper(0, 1), 1.5 * vdw(6));
}

// The 1-3 bound of a-b-c for angle theta with the default tolerance.
void expect_angle(const TopologyBounds& t, uint64_t a, uint64_t b, uint64_t c, double theta,
                  const char* name) {
  const double tol = 0.035;
  const double lo = theta + tol >= kPi ? kPi - tol : theta - tol;
  const double hi = theta + tol >= kPi ? kPi : theta + tol;
  const auto& m = t.matrix;
  auto side = [](double x, double y, double angle) {
    return std::sqrt(x * x + y * y - 2 * x * y * std::cos(angle));
  };
  EXPECT_NEAR(m.lower(a, c), side(m.lower(a, b), m.lower(b, c), lo), 1e-12) << name;
  EXPECT_NEAR(m.upper(a, c), side(m.upper(a, b), m.upper(b, c), hi), 1e-12) << name;
}

TEST(TopologyBounds, AngleBoundsFromHybridizationAndRings) {
  struct Case {
    const char* name;
    const char* smiles;
    uint64_t a, b, c;
    double degrees;
  };
  const Case cases[] = {
      {"sp3", "CCC", 0, 1, 2, 109.5},
      {"sp2", "C=CC", 0, 1, 2, 120},
      {"sp", "CC#CC", 0, 1, 2, 180},
      {"six-ring of sp2 atoms: the polygon", "c1ccccc1", 5, 0, 1, 120},
      {"six-ring of sp3 atoms: tetrahedral", "C1CCCCC1", 5, 0, 1, 109.5},
      {"five-ring of sp3 atoms", "C1CCCC1", 4, 0, 1, 104},
      {"four-ring: the polygon", "C1CCC1", 3, 0, 1, 90},
      {"beside a three-ring", "CC1CC1", 0, 1, 2, 116},
      {"beside a four-ring", "CC1CCC1", 0, 1, 2, 112},
      {"sp2 beside a five-ring shares out the rest of the turn", "O=C1CCCC1", 0, 1, 2, (360 - 108) / 2.0},
  };
  for (const auto& c : cases) {
    const auto t = topology_bounds(Prepared::read(c.smiles));
    expect_angle(t, c.a, c.b, c.c, c.degrees * kDeg, c.name);
  }
}

TEST(TopologyBounds, CrowdedCentreOfUnstatedGeometryGetsALooseWindow) {
  // Sulfur hexafluoride: every F-F pair, cis or trans, between 1.0 and
  // 1.2 x the two bond lengths.
  const auto t = topology_bounds(Prepared::read("FS(F)(F)(F)(F)F"));
  const double bond = 0.5 * (t.matrix.upper(0, 1) + t.matrix.lower(0, 1));
  for (uint64_t f : {2, 3, 4, 5, 6}) {
    EXPECT_EQ(t.matrix.lower(0, f), 1.0);
    EXPECT_NEAR(t.matrix.upper(0, f), 1.2 * 2 * bond, 1e-12);
  }
}

TEST(TopologyBounds, TorsionClassification) {
  using K = PathKind;
  using T = TorsionType;
  struct Case {
    const char* name;
    const char* smiles;
    uint64_t i, l;
    TopologyBoundsOptions options;
    K kind;
    T type;
    bool forced;
  };
  const TopologyBoundsOptions plain{}, no_trans{.force_trans_amides = false},
      macro{.use_macrocycle14config = true};
  const Case cases[] = {
      {"butane", "CCCC", 0, 3, plain, K::Chain, T::Any, false},
      {"Z double bond", "C/C=C\\C", 0, 3, plain, K::Chain, T::Cis, false},
      {"E double bond", "C/C=C/C", 0, 3, plain, K::Chain, T::Trans, false},
      {"one stereo atom of the path: the code is read from the other side", "F/C(C)=C/C", 2, 4, plain,
       K::Chain, T::Cis, false},
      {"double bond without stereo between planar atoms", "CC=CC", 0, 3, plain, K::Chain, T::CisOrTrans,
       false},
      {"disulfide", "CSSC", 0, 3, plain, K::Chain, T::CustomAngle, false},
      // N-methylacetamide, C0 N1 H2 C3 C4 O5: held trans.
      {"amide H to methyl", "CN([H])C(C)=O", 2, 4, plain, K::Chain, T::Cis, true},
      {"amide methyl to methyl", "CN([H])C(C)=O", 0, 4, plain, K::Chain, T::Trans, true},
      {"amide H to oxygen", "CN([H])C(C)=O", 2, 5, plain, K::Chain, T::Trans, true},
      {"amide methyl to oxygen", "CN([H])C(C)=O", 0, 5, plain, K::Chain, T::Cis, true},
      {"amide left free", "CN([H])C(C)=O", 0, 4, no_trans, K::Chain, T::CisOrTrans, false},
      // Methyl acetate, C0 O1 C2 C3 O4: the Z ester.
      {"ester methyl to methyl", "COC(C)=O", 0, 3, plain, K::Chain, T::Trans, true},
      {"ester methyl to oxygen", "COC(C)=O", 0, 4, plain, K::Chain, T::Cis, true},
      {"six-ring of sp2 atoms", "c1ccccc1", 0, 3, plain, K::InRing, T::Cis, false},
      {"six-ring of sp3 atoms", "C1CCCCC1", 0, 3, plain, K::InRing, T::Any, false},
      {"five-ring, recorded only", "C1CCCC1", 0, 3, plain, K::InRing, T::Any, false},
      {"five-ring of sp2 atoms, recorded only", "c1ccoc1", 0, 3, plain, K::InRing, T::Cis, false},
      {"substituent to the ring beyond", "Cc1ccccc1", 0, 3, plain, K::RingPair, T::Trans, false},
      {"ortho substituents", "Cc1ccccc1C", 0, 7, plain, K::RingMiddle, T::Cis, false},
      {"from one ring through a spiro atom into the other", "C1CCC2(CC1)C(C)CCCC2", 2, 7, plain, K::TwoRings,
       T::Any, false},
      // A twelve-membered lactam, O0 C1 N2 H3 C4 ... C13: the amide in the ring.
      {"macrocyclic amide, ring rule", "O=C1N([H])CCCCCCCCCC1", 4, 13, plain, K::InRing, T::CisOrTrans,
       false},
      {"macrocyclic amide, macrocycle rule", "O=C1N([H])CCCCCCCCCC1", 4, 13, macro, K::InMacrocycle, T::Trans,
       true},
  };
  for (const auto& c : cases) {
    const auto t = topology_bounds(Prepared::read(c.smiles), c.options);
    const auto* p = t.path(c.i, c.l);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->path_kind, c.kind) << c.name;
    EXPECT_EQ(p->torsion_type, c.type) << c.name;
    EXPECT_EQ(p->forced, c.forced) << c.name;
    if (p->forced) {
      EXPECT_TRUE(p->torsion_type == T::Cis || p->torsion_type == T::Trans) << c.name;
    }
  }
}

// The 1-2 bounds and the 1-3 angles of a path i-j-k-l, low and high ends.
struct PathGeometry {
  double d_lo[3], d_hi[3], t1_lo, t1_hi, t2_lo, t2_hi;
};
PathGeometry path_geometry(const BoundsMatrix& m, const uint64_t (&a)[4], double t1, double t2) {
  const double tol = 0.035;
  return {{m.lower(a[0], a[1]), m.lower(a[1], a[2]), m.lower(a[2], a[3])},
          {m.upper(a[0], a[1]), m.upper(a[1], a[2]), m.upper(a[2], a[3])},
          t1 - tol,
          t1 + tol,
          t2 - tol,
          t2 + tol};
}

TEST(TopologyBounds, TorsionDistances) {
  using graph_bounds::cis_distance;
  using graph_bounds::torsion_distance;
  using graph_bounds::trans_distance;
  const double sp2 = 120 * kDeg, sp3 = 109.5 * kDeg;
  {
    const auto t = topology_bounds(Prepared::read("C/C=C\\C"));
    const auto g = path_geometry(t.matrix, {0, 1, 2, 3}, sp2, sp2);
    EXPECT_NEAR(t.matrix.lower(0, 3), cis_distance(g.d_lo[0], g.d_lo[1], g.d_lo[2], g.t1_lo, g.t2_lo), 1e-12);
    EXPECT_NEAR(t.matrix.upper(0, 3), cis_distance(g.d_hi[0], g.d_hi[1], g.d_hi[2], g.t1_hi, g.t2_hi), 1e-12);
  }
  {
    const auto t = topology_bounds(Prepared::read("C/C=C/C"));
    const auto g = path_geometry(t.matrix, {0, 1, 2, 3}, sp2, sp2);
    EXPECT_NEAR(t.matrix.lower(0, 3), trans_distance(g.d_lo[0], g.d_lo[1], g.d_lo[2], g.t1_lo, g.t2_lo),
                1e-12);
    EXPECT_NEAR(t.matrix.upper(0, 3), trans_distance(g.d_hi[0], g.d_hi[1], g.d_hi[2], g.t1_hi, g.t2_hi),
                1e-12);
  }
  {
    // Two-coordinate sulfurs hold the C-S-S-C torsion near 90 degrees.
    const auto t = topology_bounds(Prepared::read("CSSC"));
    const auto g = path_geometry(t.matrix, {0, 1, 2, 3}, sp3, sp3);
    EXPECT_NEAR(t.matrix.lower(0, 3),
                torsion_distance(g.d_lo[0], g.d_lo[1], g.d_lo[2], g.t1_lo, g.t2_lo, kPi / 2), 1e-12);
    EXPECT_NEAR(t.matrix.upper(0, 3),
                torsion_distance(g.d_hi[0], g.d_hi[1], g.d_hi[2], g.t1_hi, g.t2_hi, kPi / 2), 1e-12);
  }
  {
    // The macrocycle rule holds a ring amide trans and 0.1 further apart.
    const auto p = Prepared::read("O=C1N([H])CCCCCCCCCC1");
    const auto ring = topology_bounds(p, {.use_macrocycle14config = true});
    const auto g = path_geometry(ring.matrix, {4, 2, 1, 13}, sp2, sp2);
    EXPECT_NEAR(ring.matrix.lower(4, 13),
                trans_distance(g.d_lo[0], g.d_lo[1], g.d_lo[2], g.t1_lo, g.t2_lo) + 0.1, 1e-12);
  }
}

TEST(TopologyBounds, FiveAtomPathBounds) {
  // Toluene C0 c1..c6: the ring path c4-c3-c2-c1 is cis and c3-c2-c1-C0
  // trans, so the methyl and the para carbon are held within 0.08 of one
  // distance; without the 1-5 rule only the van der Waals bound is left.
  const auto toluene = Prepared::read("Cc1ccccc1");
  const auto with15 = topology_bounds(toluene);
  EXPECT_NEAR(with15.matrix.upper(0, 4) - with15.matrix.lower(0, 4), 0.16, 1e-12);
  EXPECT_GT(with15.matrix.lower(0, 4), 3.5);
  const auto without15 = topology_bounds(toluene, {.set15 = false});
  EXPECT_DOUBLE_EQ(without15.matrix.lower(0, 4), 0.7 * 2 * vdw(6));
  EXPECT_EQ(without15.matrix.upper(0, 4), 1000.0);

  // Pentane: no torsion is known, so the 1-5 rule sets a van der Waals bound.
  const auto pentane = topology_bounds(Prepared::read("CCCCC"));
  EXPECT_DOUBLE_EQ(pentane.matrix.lower(0, 4), 0.7 * 2 * vdw(6));
  EXPECT_EQ(pentane.matrix.upper(0, 4), 1000.0);
}

TEST(TopologyBounds, VanDerWaalsLowerBounds) {
  // Heptane: four bonds apart 0.7 of the radius sum, five 0.85, six all of it.
  const auto heptane = topology_bounds(Prepared::read("CCCCCCC"), {.set15 = false});
  EXPECT_DOUBLE_EQ(heptane.matrix.lower(0, 4), 0.7 * 2 * vdw(6));
  EXPECT_DOUBLE_EQ(heptane.matrix.lower(0, 5), 0.85 * 2 * vdw(6));
  EXPECT_DOUBLE_EQ(heptane.matrix.lower(0, 6), 2 * vdw(6));
  EXPECT_EQ(heptane.matrix.upper(0, 6), 1000.0);
  // An O-H hydrogen may come as close as 1.8 to any N or O: H0 ... O7.
  const auto hydroxy = topology_bounds(Prepared::read("[H]OCCCCC=O"));
  EXPECT_EQ(hydroxy.matrix.lower(0, 7), 1.8);
  EXPECT_DOUBLE_EQ(hydroxy.matrix.lower(1, 7), 2 * vdw(8));
  // Atoms in separate pieces are bounded below only.
  const auto salt = topology_bounds(Prepared::read("[Na+].[Cl-]"));
  EXPECT_DOUBLE_EQ(salt.matrix.lower(0, 1), vdw(11) + vdw(17));
  EXPECT_EQ(salt.matrix.upper(0, 1), 1000.0);
}

TEST(TopologyBounds, SmallAndFaultyInputs) {
  // One atom: no paths, the matrix as it was.
  const auto methane = topology_bounds(Prepared::read("C"));
  EXPECT_TRUE(methane.paths.empty());
  EXPECT_EQ(methane.matrix.cells(), std::vector<double>{0.0});

  // A matrix of another size.
  const auto amide = Prepared::read("CNC(C)=O");
  auto small = reset_matrix(2);
  EXPECT_EQ(graph_bounds::set_topol_bounds(amide.topology, amide.inputs(), small, {}).error().message(),
            "Wrong size metric matrix");

  // The guarded form refuses what no bounds can be made of.
  const auto empty = Prepared::read("");
  auto none = reset_matrix(0);
  EXPECT_EQ(graph_bounds::set_topol_bounds_guarded(empty.topology, empty.inputs(), none, false, true)
                .error()
                .message(),
            "molecule has no atoms");
}

}  // namespace
}  // namespace brevantis::conformers::testing
