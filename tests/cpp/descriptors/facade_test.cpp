/*
 * Exercises the descriptor queries on a molecule: which derived state they demand, how they use
 * the cache held by the molecule, and a few numeric results underneath. Tests plant recognisable
 * values through with_descriptor_query_cache and then query; getting the planted value back proves
 * a cache hit, and getting the chemical value proves a recomputation. The Labute and Hall-Kier
 * tests call the lower-level functions directly, with a cache or sink of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "../model/fixtures.hpp"
#include "descriptor_fixtures.hpp"
#include "descriptors/connectivity.hpp"
#include "descriptors/labute.hpp"
#include "descriptors/tpsa.hpp"
#include "elements/periodic_table.hpp"
#include "operations/descriptors/ops_descriptors.hpp"

namespace brevantis::operations {
namespace {

using descriptors::DescriptorQueryCache;
using descriptors::testing::mol;

// The facade's error type hides the variant, so the tests compare kinds by name.
std::string_view kind_of(const DescriptorQueryError& e) { return e.kind(); }

// Rebuilds the molecule from topology, coordinates and properties alone, so that valence and ring
// state are left behind.
Molecule without_state(const Molecule& m) {
  return Molecule::from_owned_parts(m.topology().clone(), m.coordinates(), m.properties());
}
// Passes nullopt in place of the ring state and copies the valence state over. The source must
// already have a valid valence cache, since the pointer is dereferenced unchecked; molecules from
// mol() are sanitized and have one.
Molecule with_valence_only(const Molecule& m) {
  return Molecule::from_blocks(m.topology().clone(), m.coordinates(), m.properties(), std::nullopt,
                               *m.derived_cache().valid_valence_cache());
}

TEST(DescriptorFacade, ChecksValenceThenRingsThenPoison) {
  // Both valence and rings are absent here, yet valence is the one reported, which fixes the order
  // of the two checks.
  const Molecule bare = without_state(mol("CCO"));
  EXPECT_EQ(kind_of(tpsa_with_params(bare, false, false).error()), "MissingPreparedValence");
  EXPECT_EQ(kind_of(chi_n_with_params(bare, 2, false).error()), "MissingPreparedValence");
  EXPECT_EQ(kind_of(mqns(bare).error()), "MissingPreparedValence");

  const Molecule valence_only = with_valence_only(mol("CCCO"));
  EXPECT_EQ(kind_of(tpsa_with_params(valence_only, false, false).error()), "MissingInitializedRings");
  EXPECT_EQ(
      kind_of(
          num_rotatable_bonds_with_params(valence_only, descriptors::RotatableBondsOptions::Default).error()),
      "MissingInitializedRings");
  EXPECT_EQ(kind_of(qed(valence_only).error()), "MissingInitializedRings");
  // Chi-n needs valence but no rings, so the same molecule that fails above succeeds here.
  EXPECT_TRUE(chi_n_with_params(valence_only, 2, false).has_value());
}

TEST(DescriptorFacade, AnAbnormalExitPoisonsTheCacheForTheMoleculeAndLaterClones) {
  const Molecule m = mol("CCO");
  // The exception must reach the caller unchanged, and the poisoning is a side effect checked
  // afterwards.
  EXPECT_THROW(
      m.with_descriptor_query_cache([](DescriptorQueryCache&) -> int { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_EQ(kind_of(tpsa_with_params(m, false, false).error()), "CachePoisoned");
  EXPECT_EQ(kind_of(chi_v_with_params(m, 0, false).error()), "CachePoisoned");
  // The clone is taken after the failure and carries the poisoned state with it.
  EXPECT_EQ(kind_of(tpsa_with_params(m.clone(), false, false).error()), "CachePoisoned");
  // The uncached queries do not read the cache.
  EXPECT_EQ(*num_rotatable_bonds_with_params(m, descriptors::RotatableBondsOptions::Default), 0u);
  EXPECT_TRUE(qed(m).has_value());
}

TEST(DescriptorFacade, CachedTpsaIsReusedPerFlagUntilForced) {
  const Molecule m = mol("CCO");
  // 99.0 is deliberately not the real value for ethanol, so reading it back can only mean that the
  // cache was used.
  ASSERT_TRUE(m.with_descriptor_query_cache(
      [](DescriptorQueryCache& c) { return *(c.tpsa_without_sp.total = 99.0); }));
  EXPECT_EQ(*tpsa_with_params(m, false, false), 99.0);
  // The second argument forces a recomputation, which replaces the planted 99.0 by 20.23. The next
  // line sets the other flag instead, and its separate, still empty slot is computed without
  // forcing.
  EXPECT_NEAR(*tpsa_with_params(m, true, false), 20.23, 1e-9);
  EXPECT_NEAR(*tpsa_with_params(m, false, true), 20.23, 1e-9);
  const DescriptorQueryCache cache = m.descriptor_query_cache();
  // The contributions are per atom in input order: two carbons give nothing and the oxygen gives
  // the whole 20.23.
  EXPECT_EQ(cache.tpsa_with_sp.atom_contributions, (std::vector<double>{0.0, 0.0, 20.23}));

  const Molecule half = mol("O");
  // Plants contributions without a total. The query reports this inconsistent slot as an error and
  // does not sum the rows itself.
  ASSERT_TRUE(half.with_descriptor_query_cache([](DescriptorQueryCache& c) {
    return (c.tpsa_without_sp.atom_contributions = std::vector<double>{1.0}).has_value();
  }));
  auto missing = tpsa_with_params(half, false, false);
  ASSERT_FALSE(missing);
  ASSERT_NE(missing.error().cause(), nullptr);
  EXPECT_EQ(
      missing.error().cause()->message(),
      "descriptor `tpsa_contributions`: cached TPSA contributions exist but the scalar total is missing "
      "(include_sulfur_phosphorus=false)");
}

TEST(DescriptorFacade, ChiWeightsStayCachedUntilForced) {
  const Molecule m = mol("CCC");
  // The three carbons have 1, 2 and 1 neighbours. Each of the two bonds gives 1/sqrt(1*2), so the
  // sum is 2*sqrt(0.5).
  EXPECT_NEAR(*chi_n_with_params(m, 1, false), 2 * std::sqrt(0.5), 1e-12);
  ASSERT_TRUE(m.with_descriptor_query_cache([](DescriptorQueryCache& c) {
    return (c.chi_n_weights = std::vector<double>{1.0, 1.0, 1.0}).has_value();
  }));
  // Propane has one path of two bonds. With the planted weights its product is 1*1*1 = 1; forcing
  // restores the real weights and gives 1/sqrt(1*2*1) = sqrt(0.5).
  EXPECT_EQ(*chi_n_with_params(m, 2, false), 1.0);
  EXPECT_NEAR(*chi_n_with_params(m, 2, true), std::sqrt(0.5), 1e-12);
}

TEST(Labute, LoneAtomsBondOrdersAndCachedParts) {
  const auto& table = elements::periodic_table::ensure_loaded();
  const double rc = table.find(6)->rb0;
  auto atoms = model::testing::atoms(2);
  atoms[0].element = atoms[1].element = 6;
  DescriptorQueryCache cache;
  auto lone_topology = model::TopologyBlock::from_parts(std::vector<model::Atom>{atoms[0]}, {}, {}, {});
  auto lone = descriptors::labute::labute_asa(*lone_topology, false, false, cache);
  // With no neighbour to overlap, the atom exposes its full sphere, 4*pi*r^2.
  EXPECT_NEAR(*lone, 4 * std::numbers::pi * rc * rc, 1e-12);

  // An unspecified bond is shortened as an aromatic one.
  auto asa_with = [&](model::BondOrder order, bool aromatic) {
    auto bonds = model::testing::bonds({{0, 1}});
    bonds[0].order = order;
    bonds[0].is_aromatic = aromatic;
    auto t = model::TopologyBlock::from_parts(atoms, std::move(bonds), {}, {});
    // A fresh cache for every call matters: a shared one would return the first bond's area for
    // the others and make the comparisons meaningless.
    DescriptorQueryCache c;
    return *descriptors::labute::labute_asa(*t, true, false, c);
  };
  EXPECT_EQ(asa_with(model::BondOrder::Unspecified, false), asa_with(model::BondOrder::Single, true));
  EXPECT_NE(asa_with(model::BondOrder::Single, false), asa_with(model::BondOrder::Double, false));

  // The call above filled the cache. Dropping just the hydrogen part leaves the atom parts behind,
  // and an unforced read must reject that half-filled state.
  cache.labute_hydrogen_contribution.reset();
  EXPECT_EQ(descriptors::labute::labute_contributions(*lone_topology, true, false, cache).error().kind(),
            "MissingLabuteHydrogens");
}

TEST(Labute, BinsCountEdgesAtOrBelowTheProperty) {
  const double contributions[] = {1, 2, 4, 8};
  const double property[] = {-1.0, 0.0, 0.5, NAN};
  const double edges[] = {0.0, 0.5};
  // A row's bin is the number of edges not above its property, so two edges make three bins. -1.0
  // goes to bin 0, 0.0 to bin 1 and 0.5 to bin 2; NaN also ends in the last bin, giving 4+8 = 12.
  EXPECT_EQ(*descriptors::labute::vsa_bins(contributions, property, edges), (std::vector<double>{1, 2, 12}));
  // Without edges there is a single bin holding the whole sum, 1+2+4+8 = 15.
  EXPECT_EQ(*descriptors::labute::vsa_bins(contributions, property, {}), (std::vector<double>{15}));
  EXPECT_EQ(descriptors::labute::vsa_bins(contributions, std::span(property, 3), edges).error().message(),
            "descriptor binning: contribs has 4 rows, bin_prop has 3, res needs at least 2+1");
}

TEST(HallKierAlpha, ASinkShorterThanTheAtomsFailsBeforeAnyRowIsWritten) {
  const Molecule m = mol("C=C");
  std::vector<double> sink{7.0};
  auto a = descriptors::connectivity::hall_kier_alpha(m.topology().atoms(), std::span<double>(sink));
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(),
            "descriptor `hall_kier_alpha`: contribution sink has 1 rows; requires at least 2");
  // The one existing row keeps its 7.0, so a failed call leaves the caller's buffer as it was.
  EXPECT_EQ(sink[0], 7.0);
}

}  // namespace
}  // namespace brevantis::operations
