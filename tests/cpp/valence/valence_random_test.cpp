#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>

#include "sanitize/cleanup.hpp"
#include "aromaticity/conjugation.hpp"
#include "valence/hcount.hpp"
#include "aromaticity/hybridization.hpp"
#include "valence/radicals.hpp"
#include "valence/valence.hpp"
#include "valence/valence_table.hpp"
#include "model/topology.hpp"
#include "model/topology_field_rows.hpp"

namespace brevantis::valence {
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
    for (size_t j = i + 1; j < n; ++j) {
      if (coin(rng) != 0) continue;
      const int o = order(rng);
      bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(i), AtomId(j),
                                        static_cast<BondOrder>(o % 3 == 0 ? o : 1 + o % 3)));
    }
  }
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

// Random small molecules of the common organic elements, mostly neutral,
// with single, double, triple and aromatic bonds and now and then an odd
// order: many of them have conjugated bonds.
model::TopologyBlock random_organic_molecule(std::mt19937& rng) {
  constexpr uint8_t kElements[] = {6, 6, 6, 6, 7, 7, 8, 8, 16, 15, 5, 17, 1, 0};
  constexpr BondOrder kOrders[] = {BondOrder::Single,   BondOrder::Single,   BondOrder::Single,
                                   BondOrder::Double,   BondOrder::Double,   BondOrder::Triple,
                                   BondOrder::Aromatic, BondOrder::Aromatic, BondOrder::Dative,
                                   BondOrder::Zero,     BondOrder::Hydrogen, BondOrder::OneAndHalf};
  std::uniform_int_distribution<int> count(2, 9), element(0, std::size(kElements) - 1), charge(-1, 1),
      hs(0, 2), coin(0, 5), order(0, std::size(kOrders) - 1);
  const size_t n = static_cast<size_t>(count(rng));
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < n; ++i) {
    model::Atom a = model::Atom::new_(AtomId(i), kElements[element(rng)]);
    a.properties.formal_charge = static_cast<int8_t>(coin(rng) == 0 ? charge(rng) : 0);
    a.properties.explicit_hydrogens = static_cast<uint8_t>(coin(rng) == 0 ? hs(rng) : 0);
    a.properties.no_implicit = coin(rng) == 0;
    a.properties.is_aromatic = coin(rng) == 0;
    atoms.push_back(std::move(a));
  }
  std::vector<model::Bond> bonds;
  for (size_t i = 1; i < n; ++i) {
    std::uniform_int_distribution<size_t> earlier(0, i - 1);
    const size_t links = coin(rng) == 0 ? 2 : 1;
    for (size_t k = 0; k < links; ++k) {
      const size_t j = earlier(rng);
      if (std::any_of(bonds.begin(), bonds.end(),
                      [&](const model::Bond& b) { return b.begin.value == j && b.end.value == i; }))
        continue;
      model::Bond b = model::Bond::new_(BondId(bonds.size()), AtomId(j), AtomId(i), kOrders[order(rng)]);
      b.is_aromatic = b.order == BondOrder::Aromatic && coin(rng) != 0;
      bonds.push_back(std::move(b));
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
    model::TopologyBlock copy = t.clone();
    if (!sanitize::cleanup::cleanup_mol(copy, true, true)) {
      EXPECT_EQ(copy, t);
    }
    if (auto cache = update_property_cache_lenient(t)) {
      auto adjusted = valence::hcount::adjust_hs(t.clone(), *cache, std::nullopt);
      EXPECT_TRUE(adjusted || adjusted.error().kind() != "ValenceAssignmentLength");
    }
  }
}

// The walk over one atom's row also tells, as the table sweep's visitors are
// told, whether a bond flagged aromatic touches the atom.
void expect_row_walk_tells_flagged_bonds(const model::TopologyBlock& t, size_t i, int round) {
  bool flagged = false;
  for (const model::AdjacencyEntry& e : t.adjacency().neighbors(i))
    flagged = flagged || t.bonds()[e.bond.index()].is_aromatic;
  uint32_t row_flags = 0;
  table_detail::neutral_valence_of_row(table_detail::neutral_valence_table(true), t.atoms()[i], i, t.bonds().data(),
                                   t.adjacency().neighbors(i), row_flags);
  EXPECT_EQ((row_flags & table_detail::kFlaggedAromatic) != 0, flagged) << "round " << round << " atom " << i;
}

// A block's rows are known to match its bonds, which lets ordinary atoms be
// computed in one pass; the values (as 8-bit cells for both at once) and the
// errors must be those of the stepwise computation over rows that are
// checked as they are read.
TEST(ValenceRandom, BlockValencesMatchTheCheckedRowComputation) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 6000; ++round) {
    const model::TopologyBlock t = round % 2 ? random_organic_molecule(rng) : random_molecule(rng);
    const TopologyRef checked(t.atoms(), t.bonds(), t.adjacency());
    for (size_t i = 0; i < t.atom_count(); ++i) {
      expect_row_walk_tells_flagged_bonds(t, i, round);
      for (const bool strict : {false, true}) {
        const auto ev = calc_explicit_valence(checked, i, strict, false);
        const auto block_ev = calc_explicit_valence(t, i, strict, false);
        ASSERT_EQ(block_ev.has_value(), ev.has_value()) << "atom " << i << " strict " << strict;
        if (ev) {
          EXPECT_EQ(*block_ev, *ev);
        } else {
          EXPECT_EQ(block_ev.error().message(), ev.error().message());
        }
        std::expected<int32_t, ValenceError> h = ev;
        if (ev) h = calc_implicit_valence(checked, i, *ev, strict, false);
        model::SourceAtomValenceFacts cells{-1, -1};
        const auto both = calc_atom_valences(t, i, cells, strict);
        if (!h) {
          ASSERT_FALSE(both.has_value()) << "atom " << i << " strict " << strict;
          EXPECT_EQ(both.error().message(), h.error().message());
          continue;
        }
        ASSERT_TRUE(both.has_value()) << both.error().message();
        auto cell = [](int32_t v) { return std::clamp<int32_t>(v, INT8_MIN, INT8_MAX); };
        EXPECT_EQ(both->first, cell(*ev)) << "atom " << i << " strict " << strict;
        EXPECT_EQ(both->second, cell(*h)) << "atom " << i << " strict " << strict;
        EXPECT_EQ(cells.explicit_valence, both->first);
        EXPECT_EQ(cells.implicit_valence, both->second);
      }
    }
    // The whole table of a block is summed bond by bond; it must be the one
    // the checked rows give atom by atom, or fail at the same atom.
    for (const bool strict : {false, true}) {
      const auto table = update_property_cache(t, strict);
      const auto reference = update_property_cache(checked, strict);
      ASSERT_EQ(table.has_value(), reference.has_value()) << "round " << round << " strict " << strict;
      if (table) {
        EXPECT_EQ(*table, *reference) << "round " << round << " strict " << strict;
      } else {
        EXPECT_EQ(table.error().message(), reference.error().message());
      }
    }
  }
}

// The table of plain atoms read through one atom's row, as the steps that
// recompute the atoms a change has touched read it, answers only with the
// values the checked rows give, and never for rows not known to match. The
// random molecules also get bonds flagged aromatic whatever their order, as
// a Kekulé form keeps them.
TEST(ValenceRandom, NeutralAtomReadMatchesTheCheckedRowComputation) {
  std::mt19937 rng(20261221);
  size_t answered = 0;
  for (int round = 0; round < 4000; ++round) {
    const model::TopologyBlock drawn = round % 2 ? random_organic_molecule(rng) : random_molecule(rng);
    std::vector<model::Bond> bonds = drawn.bonds();
    for (model::Bond& b : bonds) b.is_aromatic = b.is_aromatic || rng() % 4 == 0;
    const model::TopologyBlock t = *model::TopologyBlock::from_parts(drawn.atoms(), std::move(bonds), {}, {});
    const TopologyRef checked(t.atoms(), t.bonds(), t.adjacency());
    for (size_t i = 0; i < t.atom_count(); ++i) {
      expect_row_walk_tells_flagged_bonds(t, i, round);
      for (const bool strict : {false, true}) {
        int32_t ev = -1, h = -1;
        EXPECT_FALSE(neutral_atom_valences(checked, i, strict, ev, h));
        if (!neutral_atom_valences(t, i, strict, ev, h)) continue;
        ++answered;
        const auto reference_ev = calc_explicit_valence(checked, i, strict, false);
        ASSERT_TRUE(reference_ev.has_value()) << "round " << round << " atom " << i;
        const auto reference_h = calc_implicit_valence(checked, i, *reference_ev, strict, false);
        ASSERT_TRUE(reference_h.has_value()) << "round " << round << " atom " << i;
        EXPECT_EQ(ev, *reference_ev) << "round " << round << " atom " << i << " strict " << strict;
        EXPECT_EQ(h, *reference_h) << "round " << round << " atom " << i << " strict " << strict;
      }
    }
  }
  EXPECT_GT(answered, 5000u);
}

// Conjugation reads each atom's eligibility only where the bond marking
// needs it; the flags (or the error) must be those of testing every atom
// first and marking from the full list.
TEST(ValenceRandom, ConjugationMatchesMarkingFromEveryAtom) {
  std::mt19937 rng(20261218);
  int marked = 0;
  for (int round = 0; round < 6000; ++round) {
    const model::TopologyBlock t = round % 2 ? random_organic_molecule(rng) : random_molecule(rng);
    const auto valences = update_property_cache_lenient(t);
    if (!valences) continue;
    const auto flags = aromaticity::conjugation::set_conjugation(t, *valences);
    auto reference = [&]() -> std::expected<std::vector<bool>, aromaticity::ConjugationError> {
      std::vector<bool> out;
      for (const model::Bond& b : t.bonds()) out.push_back(b.is_aromatic);
      auto info = aromaticity::conjugation::conjugation_atom_info(t, *valences);
      if (!info) return std::unexpected(info.error());
      if (auto r = aromaticity::conjugation::mark_conjugated_bonds(t.adjacency(), *info, t.bonds(), out); !r)
        return std::unexpected(r.error());
      return out;
    }();
    ASSERT_EQ(flags.has_value(), reference.has_value()) << "round " << round;
    if (!flags) {
      EXPECT_EQ(flags.error().message(), reference.error().message());
      continue;
    }
    EXPECT_EQ(*flags, *reference) << "round " << round;
    marked += std::count(flags->begin(), flags->end(), true) > 0;
  }
  EXPECT_GT(marked, 100);
}

// Ordinary molecules have conjugation and hybridization perceived in one
// pass, which itself tells the molecules it does not serve; on those it
// serves, the flags and hybridizations must be those of the two steps run
// one after the other.
TEST(ValenceRandom, ConjugationAndHybridizationTogetherMatchTheSeparateSteps) {
  std::mt19937 rng(20261219);
  int together = 0, refused = 0;
  for (int round = 0; round < 6000; ++round) {
    model::TopologyBlock t = round % 4 ? random_organic_molecule(rng) : random_molecule(rng);
    // Chiral tags fix the geometry of atoms whose degree fits them; radicals
    // change the electron counts.
    std::vector<model::Atom> atoms = t.atoms();
    for (model::Atom& a : atoms) {
      if (round % 3 == 0) a.properties.chiral_tag = static_cast<model::ChiralTag>(rng() % 9);
      if (rng() % 8 == 0) a.properties.radical_electrons = static_cast<int8_t>(1 + rng() % 2);
    }
    t = *model::TopologyBlock::from_parts(std::move(atoms), t.bonds(), {}, {});
    auto valences = update_property_cache_lenient(t);
    if (!valences) continue;
    // Values off the table: some the pass must refuse (-1, kOff), some it
    // takes by its slow path (9, 40).
    if (round % 5 == 0 && t.atom_count() != 0) {
      const size_t at = rng() % t.atom_count();
      constexpr int32_t kOff = aromaticity::conjugation::kOrdinaryValence + 1;
      const int32_t bad = std::array<int32_t, 4>{-1, 9, kOff, 40}[rng() % 4];
      (rng() % 2 ? valences->explicit_valence : valences->implicit_hydrogens)[at] = bad;
    }
    // The pass tests the atoms; the caller tests the bonds.
    if (!std::ranges::all_of(t.bonds(), [](const model::Bond& b) {
          return aromaticity::conjugation::ordinary_bond_order(b.order);
        }))
      continue;
    model::TopologyFieldRows rows(t.clone());
    containers::detail::PodBuffer<uint32_t> scratch;
    const bool served = aromaticity::conjugate_and_hybridize_ordinary_atoms(rows, *valences, scratch);
    ASSERT_EQ(served, aromaticity::conjugation::ordinary_atoms_throughout(t, *valences)) << "round " << round;
    if (!served) {
      ++refused;
      continue;
    }
    ++together;
    const auto flags = aromaticity::conjugation::set_conjugation(t, *valences);
    ASSERT_TRUE(flags.has_value()) << flags.error().message();
    const auto hybridizations = aromaticity::hybridization::set_hybridization(t, *valences, *flags);
    ASSERT_TRUE(hybridizations.has_value()) << hybridizations.error().message();
    for (size_t b = 0; b < t.bond_count(); ++b)
      EXPECT_EQ(rows.bonds()[b].is_conjugated, (*flags)[b]) << "round " << round << " bond " << b;
    for (size_t i = 0; i < t.atom_count(); ++i) {
      EXPECT_EQ(rows.atoms()[i].properties.hybridization, (*hybridizations)[i])
          << "round " << round << " atom " << i;
    }
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(together, 1000);
}

}  // namespace
}  // namespace brevantis::valence
