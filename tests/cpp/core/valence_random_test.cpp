/*
 * Draws molecules from a seeded generator and compares the valence functions with themselves. For
 * each atom the explicit valence is taken in lenient, strict and probe mode, and the lenient value
 * then feeds the implicit count in the same three modes. Radicals, clean-up and hydrogen
 * adjustment follow on the whole molecule.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/cleanup.hpp"
#include "core/hcount.hpp"
#include "core/radicals.hpp"
#include "core/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::core::valence {
namespace {

using model::BondOrder;

// Random small molecules over every element, charge and bond order: nothing
// may crash, and the three modes must agree with each other.
model::TopologyBlock random_molecule(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(1, 8), element(0, 120), charge(-4, 4), hs(0, 4), coin(0, 3),
      order(0, 21);
  const size_t n = static_cast<size_t>(count(rng));
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < n; ++i) {
    // Of the 121 possible draws, 31 are multiples of four and become carbon. Otherwise a second
    // draw picks the element, which may be 0 or above 118.
    model::Atom a =
        model::Atom::new_(AtomId(i), static_cast<uint8_t>(element(rng) % 4 == 0 ? 6 : element(rng)));
    a.properties.formal_charge = static_cast<int8_t>(charge(rng));
    a.properties.explicit_hydrogens = static_cast<uint8_t>(hs(rng));
    a.properties.no_implicit = coin(rng) == 0;
    a.properties.is_aromatic = coin(rng) == 0;
    a.properties.radical_electrons = static_cast<int8_t>(coin(rng) == 0 ? 1 : 0);
    atoms.push_back(std::move(a));
  }
  std::vector<model::Bond> bonds;
  for (size_t i = 0; i < n; ++i) {
    // Starting at i + 1 rules out self-bonds and repeated pairs. About one pair in four is bonded,
    // so a molecule may be in several fragments.
    for (size_t j = i + 1; j < n; ++j) {
      if (coin(rng) != 0) continue;
      const int o = order(rng);
      // Multiples of three are kept as drawn and the rest become 2 or 3: 7 gives 2, 8 gives 3, 21
      // stays 21.
      bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(i), AtomId(j),
                                        static_cast<BondOrder>(o % 3 == 0 ? o : 1 + o % 3)));
    }
  }
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

TEST(ValenceRandom, ModesAgreeAndNothingCrashes) {
  std::mt19937 rng(20261216);
  for (int round = 0; round < 3000; ++round) {
    const model::TopologyBlock t = random_molecule(rng);
    for (size_t i = 0; i < t.atom_count(); ++i) {
      auto lenient = calc_explicit_valence(t, i, false, false);
      if (!lenient) {
        // Lenient perception fails only on undefined bond orders and unknown elements.
        EXPECT_TRUE(lenient.error().kind() == "BadBondType" ||
                    lenient.error().kind() == "PeriodicTableLookup")
            << lenient.error().message();
        continue;
      }
      auto strict = calc_explicit_valence(t, i, true, false);
      auto probe = calc_explicit_valence(t, i, false, true);
      // Strict mode may reject an atom but must not give a different number.
      if (strict) {
        EXPECT_EQ(*strict, *lenient);
      } else {
        EXPECT_EQ(strict.error().kind(), "InvalidValence");
      }
      if (probe) {
        // The probe flags exactly what strict mode rejects.
        EXPECT_EQ(*probe == -1, !strict.has_value()) << "atom " << i;
      }
      auto h_lenient = calc_implicit_valence(t, i, *lenient, false, false);
      ASSERT_TRUE(h_lenient.has_value()) << h_lenient.error().message();
      EXPECT_GE(*h_lenient, 0);
      auto h_strict = calc_implicit_valence(t, i, *lenient, true, false);
      auto h_probe = calc_implicit_valence(t, i, *lenient, false, true);
      // An accepted count must be the same in all modes; where strict mode fails, a probe that
      // returns a value must return -1.
      if (h_strict) {
        EXPECT_EQ(*h_strict, *h_lenient);
        if (h_probe) {
          EXPECT_EQ(*h_probe, *h_strict);
        }
      } else if (h_probe) {
        EXPECT_EQ(*h_probe, -1);
      }
    }
    (void)assign_radicals(t);
    // Clean-up works on a clone because `t` is the reference here and is used again below.
    model::TopologyBlock copy = t.clone();
    if (!cleanup::cleanup_mol(copy, true, true)) {
      EXPECT_EQ(copy, t);
    }
    if (auto cache = update_property_cache_lenient(t)) {
      auto adjusted = hcount::adjust_hs(t.clone(), *cache, std::nullopt);
      // Adjustment may fail on a random molecule, but not over the table's length, as the table
      // was made from this same `t`.
      EXPECT_TRUE(adjusted || adjusted.error().kind() != "ValenceAssignmentLength");
    }
  }
}

}  // namespace
}  // namespace brevantis::core::valence
