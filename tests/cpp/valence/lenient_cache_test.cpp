#include <gtest/gtest.h>

#include "valence/explicit_valence_table.hpp"
#include "valence/lenient_cache.hpp"
#include "valence/valence.hpp"
#include "valence_fixtures.hpp"

namespace brevantis::valence {
namespace {

using model::BondOrder;
using testing::A;
using testing::mol;

// The guarantee against the computation it stands for: over every element
// slot, charges at and past the table's edges and every bond order, a
// molecule it guarantees has a lenient cache.
TEST(LenientCache, TrustsOnlyMoleculesWhoseCacheSucceeds) {
  size_t trusted = 0;
  size_t refused = 0;
  for (int z = 0; z < 256; ++z) {
    for (int8_t charge :
         {int8_t{-128}, int8_t{-3}, int8_t{-1}, int8_t{0}, int8_t{1}, int8_t{4}, int8_t{127}}) {
      for (uint8_t code = 0; code < model::kBondOrderNames.size(); ++code) {
        const model::TopologyBlock t =
            mol({{static_cast<uint8_t>(z), charge}, {6}}, {{0, 1, static_cast<BondOrder>(code)}});
        const bool sure = valences_cannot_fail(t);
        const bool computed = update_property_cache_lenient(t).has_value();
        if (sure) {
          EXPECT_TRUE(computed) << "element " << z << " charge " << int{charge} << " order " << int{code};
        }
        (sure ? trusted : refused) += 1;
      }
    }
  }
  EXPECT_GT(trusted, 0u);
  EXPECT_GT(refused, 0u);
}

// The table against the atom-by-atom computation it stands for, over every
// element slot, charges at and past the table's edges, hydrogen counts,
// aromatic flags and every bond order: the same values, or the same first
// error.
TEST(LenientExplicitValences, AgreeWithTheAtomByAtomComputation) {
  size_t failed = 0;
  for (int z = 0; z < 256; ++z) {
    for (int8_t charge : {int8_t{-128}, int8_t{-1}, int8_t{0}, int8_t{1}, int8_t{127}}) {
      for (uint8_t code = 0; code < model::kBondOrderNames.size(); ++code) {
        for (const A first :
             {A{static_cast<uint8_t>(z), charge}, A{static_cast<uint8_t>(z), charge, 3, false, true}}) {
          const model::TopologyBlock t = mol(
              {{6, 0, 200}, first, {7}}, {{1, 2, static_cast<BondOrder>(code)}, {0, 2, BondOrder::Aromatic}});
          std::vector<int32_t> table;
          const auto r = lenient_explicit_valences(t, table);
          std::expected<std::vector<int32_t>, ValenceError> expected = std::vector<int32_t>{};
          for (size_t i = 0; i < t.atom_count() && expected; ++i) {
            auto e = calc_explicit_valence(t, i, false, false);
            if (!e) {
              expected = std::unexpected(std::move(e).error());
            } else {
              expected->push_back(*e);
            }
          }
          const std::string where = "element " + std::to_string(z) + " charge " + std::to_string(charge) +
                                    " order " + std::to_string(code);
          ASSERT_EQ(r.has_value(), expected.has_value()) << where;
          if (r) {
            EXPECT_EQ(table, *expected) << where;
          } else {
            ++failed;
            EXPECT_TRUE(r.error() == expected.error()) << where << ": " << r.error().message();
          }
        }
      }
    }
  }
  EXPECT_GT(failed, 0u);
}

TEST(LenientCache, TrustsOrdinaryAndRefusesBrokenMolecules) {
  EXPECT_TRUE(valences_cannot_fail(model::TopologyBlock::empty()));
  // Pentavalent carbon and a charged nitrogen: lenient perception accepts them.
  EXPECT_TRUE(valences_cannot_fail(testing::star({6}, 5)));
  EXPECT_TRUE(valences_cannot_fail(mol({{7, 1, 0, true, true}, {6}}, {{0, 1, BondOrder::Aromatic}})));
  EXPECT_TRUE(valences_cannot_fail(mol({{0}, {6}}, {{0, 1, BondOrder::Dative}})));
  EXPECT_FALSE(valences_cannot_fail(mol({{6}, {6}}, {{0, 1, BondOrder::ThreeCenter}})));
  EXPECT_FALSE(valences_cannot_fail(mol({{200}})));
}

}  // namespace
}  // namespace brevantis::valence
