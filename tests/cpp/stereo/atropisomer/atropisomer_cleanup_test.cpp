/*
 * Runs cleanup_atropisomers on small molecules and checks which atropisomer axes survive, how
 * stereo groups are rewritten and which ring information comes back. An axis stays when both of
 * its ends are sp2 and its smallest ring, if it has one, holds more than seven atoms. Tests build
 * a Mol, change its bonds or groups, and pass it to cleaned() for results or to failure() for
 * error messages. Ring information is optional and is computed when an axis needs it and none
 * usable was given.
 */
#include "stereo/atropisomer/atropisomer_cleanup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "../stereo_fixtures.hpp"

namespace brevantis::stereo::atropisomer {
namespace {

using model::BondStereo;
using model::Hybridization;
using testing::Mol;

// Two six-membered sp2 rings joined by a single bond (the last bond).
Mol biaryl(BondStereo axis_stereo) {
  // Each ring adds six atoms and six bonds, so the molecule has 12 atoms and 13 bonds and the axis
  // is bond 12. The row counts in the rejection test rest on these totals.
  Mol mol;
  const std::vector<size_t> left = mol.ring(6);
  const std::vector<size_t> right = mol.ring(6);
  mol.bond(left[0], right[0], axis_stereo);
  return mol;
}

AtropisomerCleanup cleaned(const Mol& mol, std::optional<rings::RingInfo> rings = std::nullopt) {
  const std::vector<Hybridization> h = mol.hybridizations();
  auto out = cleanup_atropisomers(mol.build(), h, std::move(rings));
  EXPECT_TRUE(out.has_value());
  return std::move(*out);
}

// The caller supplies the hybridizations here, so that a test can pass a list of the wrong length.
// The error is a variant, and the visit reads the message of whichever alternative it holds.
std::string failure(const Mol& mol, std::optional<rings::RingInfo> rings, std::vector<Hybridization> h) {
  auto out = cleanup_atropisomers(mol.build(), h, std::move(rings));
  if (out.has_value()) return "no failure";
  return std::visit([](const auto& e) { return e.message(); }, out.error());
}

TEST(CleanupAtropisomers, KeepsABiarylAxisAndPerceivesRingsForIt) {
  const Mol mol = biaryl(BondStereo::AtropCw);
  const AtropisomerCleanup out = cleaned(mol);
  EXPECT_EQ(out.topology, mol.build());
  ASSERT_TRUE(out.ring_info.has_value());
  EXPECT_TRUE(out.ring_info->initialized);
  EXPECT_GE(static_cast<int>(out.ring_info->find_type), static_cast<int>(rings::RingFindType::Sssr));
  EXPECT_EQ(out.ring_info->num_rings(), 2u);
}

TEST(CleanupAtropisomers, ClearsAxesInsideRingsOfUpToSevenAtoms) {
  struct Case {
    size_t ring_size;
    bool kept;
  };
  // Seven is the last size that clears the axis and eight the first that keeps it, so the list
  // steps over the limit one atom at a time.
  const Case cases[] = {{5, false}, {6, false}, {7, false}, {8, true}, {9, true}};
  for (const Case& c : cases) {
    Mol mol;
    const std::vector<size_t> ring = mol.ring(c.ring_size);
    mol.bonds[2].stereo = BondStereo::AtropCcw;
    mol.bonds[2].stereo_atoms = {AtomId(ring[1]), AtomId(ring[4 % c.ring_size])};
    const AtropisomerCleanup out = cleaned(mol);
    const model::Bond& axis = out.topology.bond(BondId(2));
    EXPECT_EQ(axis.stereo, c.kept ? BondStereo::AtropCcw : BondStereo::None) << c.ring_size;
    EXPECT_EQ(axis.stereo_atoms, mol.bonds[2].stereo_atoms) << c.ring_size;  // references stay
  }
}

TEST(CleanupAtropisomers, ClearsAnAxisNextToAnSp3AtomAndRewritesItsGroups) {
  Mol mol = biaryl(BondStereo::AtropCw);
  const size_t kept_axis = mol.bonds.size() - 1;
  const size_t sp2 = mol.atom(6, Hybridization::Sp2);
  const size_t sp3 = mol.atom(6, Hybridization::Sp3);
  const size_t lost_axis = mol.bond(sp2, sp3, BondStereo::AtropCcw);
  // Ties the extra sp2 atom to the second ring, so this atom touches a plain bond and the lost
  // axis but not the kept one.
  mol.bond(mol.bonds[kept_axis].end.value, sp2);
  const size_t kept_begin = mol.bonds[kept_axis].begin.value;
  // Of these two atoms only kept_begin lies on an axis that survives. The group therefore trades
  // it for the bond, keeps sp2 as an atom and loses its two numbers, which become nullopt and 0.
  mol.group({sp2, kept_begin}, {}, 2, 5);
  // Its atom touches only the lost axis, so the group comes back whole, numbers included.
  mol.group({sp3}, {}, 3, 6);

  const AtropisomerCleanup out = cleaned(mol);
  EXPECT_EQ(out.topology.bond(BondId(kept_axis)).stereo, BondStereo::AtropCw);
  EXPECT_EQ(out.topology.bond(BondId(lost_axis)).stereo, BondStereo::None);
  ASSERT_EQ(out.topology.stereo_groups().size(), 2u);
  const model::StereoGroup& rebuilt = out.topology.stereo_groups()[0];
  EXPECT_EQ(rebuilt.atoms, std::vector<AtomId>{AtomId(sp2)});
  EXPECT_EQ(rebuilt.bonds, std::vector<BondId>{BondId(kept_axis)});
  EXPECT_EQ(rebuilt.id, std::nullopt);
  EXPECT_EQ(rebuilt.write_id, 0u);
  EXPECT_EQ(out.topology.stereo_groups()[1], mol.groups[1]);
}

TEST(CleanupAtropisomers, WithoutAxesChangesNothingAndPerceivesNoRings) {
  Mol mol = biaryl(BondStereo::None);
  // Any is bond stereo but marks no axis, so it must not trigger ring finding.
  mol.bonds[0].stereo = BondStereo::Any;
  EXPECT_FALSE(cleaned(mol).ring_info.has_value());
  // Fast rings would be replaced if there were an axis; without one the caller's record is handed
  // back as it came.
  const AtropisomerCleanup out = cleaned(mol, rings::RingInfo::new_(rings::RingFindType::Fast, 12, 13));
  EXPECT_EQ(out.topology, mol.build());
  ASSERT_TRUE(out.ring_info.has_value());
  EXPECT_EQ(out.ring_info->find_type, rings::RingFindType::Fast);
}

TEST(CleanupAtropisomers, ReplacesRingInformationThatIsNotOfSmallestRings) {
  Mol mol;
  mol.ring(6);
  mol.bonds[0].stereo = BondStereo::AtropCw;
  // An empty record of smallest rings is believed: the bond is in no ring.
  const AtropisomerCleanup believed = cleaned(mol, rings::RingInfo::new_(rings::RingFindType::Sssr, 6, 6));
  EXPECT_EQ(believed.topology.bond(BondId(0)).stereo, BondStereo::AtropCw);
  EXPECT_EQ(believed.ring_info->num_rings(), 0u);
  // An empty record of fast rings is not.
  const AtropisomerCleanup replaced = cleaned(mol, rings::RingInfo::new_(rings::RingFindType::Fast, 6, 6));
  EXPECT_EQ(replaced.topology.bond(BondId(0)).stereo, BondStereo::None);
  EXPECT_EQ(replaced.ring_info->num_rings(), 1u);
  EXPECT_TRUE(rings::has_smallest_rings(replaced.ring_info->find_type));
  // The type claims smallest rings, but a record not marked initialized is recomputed: it holds no
  // ring when passed in and one afterwards.
  rings::RingInfo uninitialized = rings::RingInfo::new_(rings::RingFindType::SymmetrizedSssr, 6, 6);
  uninitialized.initialized = false;
  EXPECT_EQ(cleaned(mol, uninitialized).ring_info->num_rings(), 1u);
}

TEST(CleanupAtropisomers, RandomMoleculesKeepOnlyPlausibleAxes) {
  std::mt19937 rng(4223);
  size_t kept_axes = 0;
  for (size_t round = 0; round < 300; ++round) {
    // Sizes cycle from 2 to 41 atoms, so small and large molecules both come up several times.
    const Mol mol = testing::random_stereo_molecule(rng, 2 + round % 40);
    const std::vector<Hybridization> h = mol.hybridizations();
    const model::TopologyBlock before = mol.build();
    const AtropisomerCleanup out = cleaned(mol);
    const model::TopologyBlock& after = out.topology;

    bool cleared = false;
    for (size_t b = 0; b < after.bond_count(); ++b) {
      const model::Bond& old = before.bonds()[b];
      const model::Bond& now = after.bonds()[b];
      EXPECT_EQ(now.stereo_atoms, old.stereo_atoms);
      if (now.stereo == BondStereo::AtropCw) {
        EXPECT_EQ(h[now.begin.value], Hybridization::Sp2);
        EXPECT_EQ(h[now.end.value], Hybridization::Sp2);
        const size_t ring = out.ring_info->min_bond_ring_size(b);
        EXPECT_TRUE(ring == 0 || ring > 7) << ring;
      } else if (now.stereo != old.stereo) {
        // The one change accepted is AtropCw to None, so every other stereo value must come
        // through untouched.
        EXPECT_EQ(old.stereo, BondStereo::AtropCw);
        EXPECT_EQ(now.stereo, BondStereo::None);
        cleared = true;
      }
    }
    EXPECT_EQ(after.atoms(), before.atoms());
    // Groups are rewritten only when an axis was lost; otherwise atoms on a surviving axis stay
    // listed as atoms.
    if (!cleared) {
      EXPECT_EQ(after.stereo_groups(), before.stereo_groups());
    } else {
      // Every group atom left on an axis has become the axis itself.
      for (const model::StereoGroup& g : after.stereo_groups()) {
        for (AtomId a : g.atoms) {
          for (const model::AdjacencyEntry& e : after.adjacency().neighbors(a)) {
            EXPECT_NE(after.bond(e.bond).stereo, BondStereo::AtropCw);
          }
        }
      }
    }
    kept_axes += static_cast<size_t>(
        std::count_if(after.bonds().begin(), after.bonds().end(),
                      [](const model::Bond& b) { return b.stereo == BondStereo::AtropCw; }));
    // A second pass over the result, with the ring information of the first, must find nothing
    // left to change.
    auto again = cleanup_atropisomers(after, h, out.ring_info);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->topology, after) << "round " << round;
  }
  EXPECT_GT(kept_axes, 0u);  // the molecules exercise both outcomes
}

TEST(CleanupAtropisomers, RejectsInputsThatDoNotMatchTheTopology) {
  const Mol mol = biaryl(BondStereo::AtropCw);
  const std::vector<Hybridization> h = mol.hybridizations();
  // Sssr records are believed rather than replaced, so their bad rows and indices reach the
  // checks. Valid atoms are 0 to 11 and valid bonds 0 to 12, which makes bond 13 the first id out
  // of range.
  rings::RingInfo stray_atom = rings::RingInfo::new_(rings::RingFindType::Sssr, 12, 13);
  stray_atom.atom_rings.push_back(rings::IndexList{0, 1, 40});
  rings::RingInfo stray_bond = rings::RingInfo::new_(rings::RingFindType::Sssr, 12, 13);
  stray_bond.bond_rings.push_back(rings::IndexList{0, 13});
  EXPECT_EQ(failure(mol, std::nullopt, {h.begin(), h.end() - 1}),
            "hybridization assignment has 11 rows; expected 12");
  EXPECT_EQ(failure(mol, rings::RingInfo::new_(rings::RingFindType::Sssr, 11, 13), h),
            "ring atom membership has 11 rows; expected 12");
  EXPECT_EQ(failure(mol, rings::RingInfo::new_(rings::RingFindType::Sssr, 12, 14), h),
            "ring bond membership has 14 rows; expected 13");
  EXPECT_EQ(failure(mol, stray_atom, h), "ring atom 40 is out of range for 12 atoms");
  EXPECT_EQ(failure(mol, stray_bond, h), "ring bond 13 is out of range for 13 bonds");
  // Without an axis the ring information is not looked at.
  EXPECT_EQ(failure(biaryl(BondStereo::None), rings::RingInfo::new_(rings::RingFindType::Sssr, 1, 1), h), "no failure");
}

}  // namespace
}  // namespace brevantis::stereo::atropisomer
