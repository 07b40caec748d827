#include "stereo/parser_stereo_order/parser_stereo_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace brevantis::stereo::parser_stereo_order {
namespace {

using model::ChiralTag;
using Probe = std::vector<std::optional<BondId>>;

std::vector<BondId> bonds(std::initializer_list<size_t> ids) {
  std::vector<BondId> out;
  for (size_t i : ids) out.push_back(BondId(i));
  return out;
}

TEST(MapParserNeighborOrder, RoundTripsEveryOrderOfEveryShape) {
  // Mapping a text order to storage and back must give the number back,
  // for every permutation number and every order of the ligands.
  struct Shape {
    ChiralTag tag;
    size_t positions;
    uint32_t max;
  };
  for (const Shape s : {Shape{ChiralTag::SquarePlanar, 4, 3}, Shape{ChiralTag::TrigonalBipyramidal, 5, 20},
                        Shape{ChiralTag::Octahedral, 6, 30}}) {
    std::vector<BondId> incident;
    for (size_t i = 0; i < s.positions; ++i) incident.push_back(BondId(i));
    std::vector<size_t> order(s.positions);
    std::iota(order.begin(), order.end(), 0);
    do {
      Probe probe;
      for (size_t i : order) probe.push_back(BondId(i));
      for (uint32_t p = 1; p <= s.max; ++p) {
        auto stored = map_parser_neighbor_order(p, s.tag, s.positions, incident, probe, true);
        ASSERT_TRUE(stored.has_value());
        ASSERT_GE(*stored, 1u);
        ASSERT_LE(*stored, s.max);
        auto back = map_parser_neighbor_order(*stored, s.tag, s.positions, incident, probe, false);
        ASSERT_EQ(back, p) << model::enum_name(s.tag) << " p=" << p;
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(MapParserNeighborOrder, EmptyPositionsAreInterchangeable) {
  // Two ligands of a square-planar centre, written first and last with the
  // empty positions between them and stored first and second: one number
  // stands for them cis (1 or 2 as written, 1 or 3 as stored) and one for
  // them trans, whichever way the empties were moved.
  const auto two = bonds({0, 1});
  struct Case {
    bool to_storage;
    uint32_t given, expected;
  };
  const Case cases[] = {{true, 1, 1},  {true, 2, 1},  {true, 3, 2},
                        {false, 1, 1}, {false, 3, 1}, {false, 2, 3}};
  for (const Probe& probe : {Probe{BondId(0), std::nullopt, std::nullopt, BondId(1)},
                             Probe{BondId(1), std::nullopt, std::nullopt, BondId(0)}}) {
    for (const Case& c : cases) {
      EXPECT_EQ(map_parser_neighbor_order(c.given, ChiralTag::SquarePlanar, 2, two, probe, c.to_storage),
                c.expected)
          << c.to_storage << " " << c.given;
    }
  }
  // With empties, the number read and written back is stable after one trip.
  struct Shape {
    ChiralTag tag;
    size_t positions;
    uint32_t max;
  };
  for (const Shape s : {Shape{ChiralTag::SquarePlanar, 4, 3}, Shape{ChiralTag::TrigonalBipyramidal, 5, 20},
                        Shape{ChiralTag::Octahedral, 6, 30}}) {
    for (size_t ligands = 1; ligands + 2 <= s.positions; ++ligands) {
      std::vector<BondId> incident;
      for (size_t i = 0; i < ligands; ++i) incident.push_back(BondId(i));
      std::vector<size_t> order(ligands);
      std::iota(order.begin(), order.end(), 0);
      do {
        Probe probe;
        for (size_t i : order) probe.push_back(BondId(i));
        insert_empty_ligand_slots(probe, s.tag, false);
        for (uint32_t p = 1; p <= s.max; ++p) {
          const uint32_t stored = *map_parser_neighbor_order(p, s.tag, ligands, incident, probe, true);
          const uint32_t written = *map_parser_neighbor_order(stored, s.tag, ligands, incident, probe, false);
          EXPECT_EQ(*map_parser_neighbor_order(written, s.tag, ligands, incident, probe, true), stored)
              << model::enum_name(s.tag) << " ligands=" << ligands << " p=" << p;
        }
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
}

TEST(MapParserNeighborOrder, EdgeCases) {
  const auto b3 = bonds({0, 1, 2});
  const auto b4 = bonds({0, 1, 2, 3});
  const Probe same{BondId(0), BondId(1), BondId(2), BondId(3)};
  const Probe swapped{BondId(1), BondId(0), BondId(2), BondId(3)};
  // Nothing to exchange: even a number past the shape's maximum stays; one
  // exchange turns it into 0.
  for (bool to_storage : {true, false}) {
    EXPECT_EQ(map_parser_neighbor_order(7, ChiralTag::SquarePlanar, 4, b4, same, to_storage), 7u);
    EXPECT_EQ(map_parser_neighbor_order(7, ChiralTag::SquarePlanar, 4, b4, swapped, to_storage), 0u);
  }
  // Permutation 0, a non-shape tag or too long a probe: 0 without checks.
  const Probe outside{BondId(40), BondId(41)};
  EXPECT_EQ(map_parser_neighbor_order(0, ChiralTag::Octahedral, 4, b4, outside, true), 0u);
  EXPECT_EQ(map_parser_neighbor_order(1, ChiralTag::TetrahedralCw, 4, b4, outside, true), 0u);
  const Probe five{BondId(0), BondId(1), BondId(2), BondId(3), std::nullopt};
  EXPECT_EQ(map_parser_neighbor_order(1, ChiralTag::SquarePlanar, 4, b4, five, true), 0u);

  // The empty entry travels to the end through exchanges 0-1, 1-2, 2-3.
  const Probe leading_empty{std::nullopt, BondId(0), BondId(1), BondId(2)};
  EXPECT_EQ(map_parser_neighbor_order(1, ChiralTag::SquarePlanar, 3, b3, leading_empty, true), 1u);
  EXPECT_EQ(map_parser_neighbor_order(2, ChiralTag::SquarePlanar, 3, b3, leading_empty, true), 3u);

  // A bond that is not incident acts as an empty entry; here that leaves
  // bond 2 unmatched at position 2.
  const Probe stranger{BondId(0), BondId(1), BondId(3), std::nullopt};
  auto missing = map_parser_neighbor_order(1, ChiralTag::SquarePlanar, 4, b3, stranger, true);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "probe entry at position 2 is missing from the incident-bond order");
  auto out_of_range = map_parser_neighbor_order(1, ChiralTag::SquarePlanar, 3, b4, same, true);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message(), "bond index 3 is out of bounds for bond count 3");
}

TEST(InsertEmptyLigandSlots, PadsToTheShape) {
  Probe front{BondId(5), BondId(7)};
  insert_empty_ligand_slots(front, ChiralTag::Octahedral, true);
  EXPECT_EQ(front, (Probe{{}, {}, {}, {}, BondId(5), BondId(7)}));
  Probe empty;
  insert_empty_ligand_slots(empty, ChiralTag::TrigonalBipyramidal, false);
  EXPECT_EQ(empty, Probe(5));
  Probe tetrahedral{BondId(1)};
  insert_empty_ligand_slots(tetrahedral, ChiralTag::TetrahedralCcw, false);
  EXPECT_EQ(tetrahedral, Probe{BondId(1)});
}

}  // namespace
}  // namespace brevantis::stereo::parser_stereo_order
