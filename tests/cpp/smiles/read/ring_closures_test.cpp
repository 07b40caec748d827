/*
 * Checks how ring-closure numbers in SMILES text become stored bonds and how stereo marks are
 * rewritten to match. The tests rest on one storage order: chain bonds first, then ring bonds by
 * ring number and closing order. Whole texts go through parse_ok and the topology is inspected,
 * while one test drives Scanner::scan and then resolve_ring_closures by hand. Stereo tags and
 * permutation numbers come last, because they depend on how far a ring bond moves between text and
 * storage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order.hpp"
#include "parse_fixtures.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using testing::atom;
using testing::parse_ok;

// Bookkeeping properties stay visible when the clean-up is skipped.
SmilesParseParams keep_marks() {
  SmilesParseParams p;
  p.skip_cleanup = true;
  return p;
}

// An absent mark gives an empty optional, which keeps an unmarked bond apart from one marked with
// index 0.
std::optional<uint32_t> text_index(const model::Bond& b) {
  const model::properties::PropertyValue* v = b.properties.get("_cxsmilesBondIdx");
  if (v == nullptr) return std::nullopt;
  return *v->as_uint();
}

// A ring bond begins at the closing atom, so C1CCCCC1 gives 5 to 0, but a double-bond mark on the
// opening number turns it round: C=1CCCCC1 gives 0 to 5. When both ends carry a bond mark,
// C=1CCCCC-1 shows the opening one deciding the order. Slashes work differently: the bond keeps
// running from the closing atom, a slash at the opening is flipped, and in C/1CCCC/1 the closing
// slash decides.
TEST(RingClosures, RingBondsFollowChainBondsWithTheirEndsAndOrder) {
  struct Case {
    const char* smiles;
    size_t bond;
    uint32_t begin;
    uint32_t end;
    BondOrder order;
    BondDirection direction;
  };
  const Case cases[] = {
      {"C1CCCCC1", 5, 5, 0, BondOrder::Single, BondDirection::None},
      {"C=1CCCCC1", 5, 0, 5, BondOrder::Double, BondDirection::None},
      {"C1CCCCC=1", 5, 5, 0, BondOrder::Double, BondDirection::None},
      {"C=1CCCCC-1", 5, 0, 5, BondOrder::Double, BondDirection::None},
      {"C(C=1)CC1", 3, 1, 3, BondOrder::Double, BondDirection::None},
      {"c1ccccc1", 5, 5, 0, BondOrder::Aromatic, BondDirection::None},
      {"C->1CC1", 2, 0, 2, BondOrder::Dative, BondDirection::None},
      {"C<-1CC1", 2, 2, 0, BondOrder::Dative, BondDirection::None},
      {"C1CC->1", 2, 2, 0, BondOrder::Dative, BondDirection::None},
      {"C/1CCCC/1", 4, 4, 0, BondOrder::Single, BondDirection::EndUpRight},
      {"C/1CCCC1", 4, 4, 0, BondOrder::Single, BondDirection::EndDownRight},
      {"C\\1CCCC1", 4, 4, 0, BondOrder::Single, BondDirection::EndUpRight},
  };
  for (const Case& c : cases) {
    const MoleculeParts m = parse_ok(c.smiles);
    ASSERT_GT(m.topology.bond_count(), c.bond) << c.smiles;
    const model::Bond& b = m.topology.bonds()[c.bond];
    EXPECT_EQ(b.id.value, c.bond) << c.smiles;
    EXPECT_EQ(b.begin.value, c.begin) << c.smiles;
    EXPECT_EQ(b.end.value, c.end) << c.smiles;
    EXPECT_EQ(b.order, c.order) << c.smiles;
    EXPECT_EQ(b.is_aromatic, c.order == BondOrder::Aromatic) << c.smiles;
    EXPECT_EQ(b.direction, c.direction) << c.smiles;
  }
  const MoleculeParts any = parse_ok("C~1CC1");
  EXPECT_TRUE(any.topology.bonds()[2].rare().query.has_value());
  EXPECT_EQ(any.topology.bonds()[2].order, BondOrder::Unspecified);
}

// Ring bonds are stored by ascending ring number, equal numbers in the
// order they closed, whether the text has a few ring closures or many:
// numbers closed out of order and numbers used again, under and over the
// count at which the ordering changes method.
TEST(RingClosures, RingBondsAreStoredByRingNumberThenClosingOrder) {
  const auto ring_text = [](int rings) {
    // All rings open on the first atom, close in a scrambled order, and
    // then ring number 1 is used twice more.
    std::string text = "C";
    for (int r = 0; r < rings; ++r) text += "%" + std::to_string(10 + r);
    // This atom keeps the first closing atom away from atom 0. Without it that closure would join
    // two atoms that already share a chain bond, which the reader refuses.
    text += "C";
    // The step of 7 shares no factor with 5, 15 or 23, so each ring closes exactly once. For 5
    // rings the offsets run 0, 2, 4, 1, 3, which closes %10, %12, %14, %11, %13.
    for (int k = 0; k < rings; ++k) text += "C%" + std::to_string(10 + (k * 7) % rings);
    return text + "C1CC1C1CC1";
  };
  const std::string texts[] = {"C2CC1CC1C2", "C3CC2CC1CC1C2C3", ring_text(5), ring_text(15), ring_text(23)};
  Scanner scanner;
  ScanResult scan;
  RingClosureWork work;
  for (const std::string& text : texts) {
    ASSERT_TRUE(scanner.scan(text, scan)) << text;
    ASSERT_TRUE(resolve_ring_closures(scan, work)) << text;
    std::vector<RingClosureRecord> expected = scan.ring_closures;
    // The reference order needs a stable sort: ring number 1 closes twice in the generated texts,
    // and a plain sort could exchange the two records.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const RingClosureRecord& a, const RingClosureRecord& b) { return a.ring < b.ring; });
    ASSERT_EQ(scan.bonds.size(), scan.chain_bond_count + expected.size()) << text;
    for (size_t k = 0; k < expected.size(); ++k) {
      const model::Bond& bond = scan.bonds[scan.chain_bond_count + k];
      EXPECT_EQ(std::minmax(bond.begin.index(), bond.end.index()),
                std::minmax<size_t>(expected[k].opening.atom, expected[k].closing.atom))
          << text << " ring bond " << k;
      EXPECT_EQ(scan.ring_bond_index[k], expected[k].bond_index) << text << " ring bond " << k;
    }
  }
}

TEST(RingClosures, TextOrderIndexOfRingBonds) {
  const MoleculeParts m = parse_ok("C2CC1CC1C2", keep_marks());
  const auto& bonds = m.topology.bonds();
  ASSERT_EQ(bonds.size(), 7u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(text_index(bonds[i]), std::nullopt);
  EXPECT_EQ(bonds[5].begin.value, 4u);
  EXPECT_EQ(bonds[5].end.value, 2u);
  // Chain bonds are stored ahead of ring bonds, yet the index counts bonds as the text completes
  // them: four chain bonds take 0 to 3, ring 1 closes as 4, the last chain bond takes 5 and ring 2
  // closes as 6.
  EXPECT_EQ(text_index(bonds[5]), 4u);
  EXPECT_EQ(text_index(bonds[6]), 6u);
  EXPECT_EQ(text_index(parse_ok("C1CCCCC1", keep_marks()).topology.bonds()[5]), 5u);

  // Ring bonds are stored by ring number, equal numbers in closing order.
  const MoleculeParts reused = parse_ok("C2CC2C1CC1C2CC2", keep_marks());
  std::vector<uint32_t> ring_begins;
  for (size_t i = 8; i < reused.topology.bond_count(); ++i)
    ring_begins.push_back(reused.topology.bonds()[i].begin.value);
  // Ring 2 closes at atom 2, ring 1 at atom 5 and ring 2 again at atom 8, so sorting by number
  // puts 5 first and keeps 2 before 8.
  EXPECT_EQ(ring_begins, (std::vector<uint32_t>{5, 2, 8}));

  // The same order with few and with many ring closures (the two are sorted
  // apart): three-membered rings, each closing on its first atom, numbered
  // out of order with repeats.
  for (const size_t units : {size_t{5}, size_t{23}}) {
    std::string text;
    std::vector<std::pair<uint32_t, uint32_t>> expected;  // (ring, unit)
    for (uint32_t u = 0; u < units; ++u) {
      // Eleven numbers are in use, so repeats start at the twelfth unit: 5 units give 10, 17, 13,
      // 20, 16, while with 23 units number 10 serves units 0, 11 and 22.
      const uint32_t ring = 10 + (u * 7) % 11;
      const std::string label = "%" + std::to_string(ring);
      text += "C" + label + "CC" + label;
      expected.emplace_back(ring, u);
    }
    std::sort(expected.begin(), expected.end());
    const MoleculeParts rings = parse_ok(text);
    const auto& all = rings.topology.bonds();
    const size_t chain = 3 * units - 1;
    ASSERT_EQ(all.size(), chain + units) << text;
    for (size_t k = 0; k < units; ++k) {
      // Unit u owns atoms 3u to 3u+2 and closes on its last atom. With 5 units the second ring
      // bond is number 13 of unit 2, running from atom 8 to atom 6.
      EXPECT_EQ(all[chain + k].begin.value, 3 * expected[k].second + 2) << text << " ring bond " << k;
      EXPECT_EQ(all[chain + k].end.value, 3 * expected[k].second) << text << " ring bond " << k;
    }
  }

  // The default clean-up removes the marks again.
  const MoleculeParts cleaned = parse_ok("C2CC1CC1C2");
  for (const auto& b : cleaned.topology.bonds()) EXPECT_TRUE(b.properties.empty());
}

// Moving a ring bond from its place in the text to the end of storage flips the tag when it passes
// an odd number of neighbours. In C[C@]1(F)CCC1 it passes F and C and the tag stays; in
// [C@]1(F)(Cl)CCC1 it passes F, Cl and C and the tag turns.
TEST(RingClosures, ChiralTagsReferToStorageOrder) {
  struct Case {
    const char* smiles;
    size_t atom;
    ChiralTag tag;
  };
  const Case cases[] = {
      {"F[C@](Cl)(Br)I", 1, ChiralTag::TetrahedralCcw},   {"F[C@@](Cl)(Br)I", 1, ChiralTag::TetrahedralCw},
      {"[C@](F)(Cl)(Br)I", 0, ChiralTag::TetrahedralCcw}, {"F[C@H](Cl)Br", 1, ChiralTag::TetrahedralCcw},
      {"[C@H](F)(Cl)Br", 0, ChiralTag::TetrahedralCw},    {"[C@@H](F)(Cl)Br", 0, ChiralTag::TetrahedralCcw},
      {"C[C@]1(F)CCC1", 1, ChiralTag::TetrahedralCcw},    {"[C@]1(F)(Cl)CCC1", 0, ChiralTag::TetrahedralCw},
      {"[C@](F)1(Cl)CCC1", 0, ChiralTag::TetrahedralCcw}, {"[C@@]1(F)CCCC1", 0, ChiralTag::TetrahedralCcw},
      {"C[C@@H]1CCCC1", 1, ChiralTag::TetrahedralCcw},    {"N1CC[C@H]1C", 3, ChiralTag::TetrahedralCw},
      {"[C@@H]12CCC1CC2", 0, ChiralTag::TetrahedralCcw},  {"F[C@](Cl)(Br)I.C", 1, ChiralTag::TetrahedralCcw},
      // Ring numbers after a branch whose chiral atoms carry ring numbers
      // of their own, some reused.
      {"[C@]1([C@H]2CC2F)3CC1CC3", 0, ChiralTag::TetrahedralCw},
      {"[C@@]1([C@H]2CC2F)3CC1CC3", 0, ChiralTag::TetrahedralCcw},
      {"[C@@H]1([C@@]2(Cl)CC2)2CC1C2", 0, ChiralTag::TetrahedralCcw},
      {"[C@@H]1([C@@]2(Cl)CC2)2CC1C2", 1, ChiralTag::TetrahedralCw},
      {"C[C@](O)([C@@H]2CC2)1CC1", 1, ChiralTag::TetrahedralCw},
      {"C[C@@]12CC[C@]3(F)1CC3C2", 4, ChiralTag::TetrahedralCcw},
  };
  for (const Case& c : cases) EXPECT_EQ(atom(parse_ok(c.smiles), c.atom).chiral_tag, c.tag) << c.smiles;
}

TEST(RingClosures, NonTetrahedralPermutationsReferToStorageOrder) {
  struct Case {
    const char* smiles;
    size_t atom;
    model::ChiralTag tag;
    // 0 stands for a class written without a number, and it stays 0 even when the ring bond moves,
    // as in [Fe@SP]1(F)(Cl)CC1.
    uint32_t permutation;
  };
  const Case cases[] = {
      {"[Fe@SP1](F)(Cl)(Br)I", 0, ChiralTag::SquarePlanar, 1},
      {"F[Pt@SP1](Cl)(Br)I", 1, ChiralTag::SquarePlanar, 1},
      {"[Fe@TB1](F)(Cl)(Br)(I)N", 0, ChiralTag::TrigonalBipyramidal, 1},
      {"[Fe@SP]1(F)(Cl)CC1", 0, ChiralTag::SquarePlanar, 0},
      // The ring bond, written first, is stored last: it moves through
      // exchanges 0-1, 1-2, 2-3, ... and the number follows the swap tables.
      {"[Pt@SP1]1(F)(Cl)CC1", 0, ChiralTag::SquarePlanar, 1},
      {"[Fe@TB1]1(F)(Cl)(Br)CC1", 0, ChiralTag::TrigonalBipyramidal, 18},
      // Three ligands: the empty fourth position is padded after the first.
      {"F[Pt@SP2](Cl)Br", 1, ChiralTag::SquarePlanar, 3},
  };
  for (const Case& c : cases) {
    const MoleculeParts m = parse_ok(c.smiles);
    EXPECT_EQ(atom(m, c.atom).chiral_tag, c.tag) << c.smiles;
    EXPECT_EQ(atom(m, c.atom).rare().chiral_permutation, c.permutation) << c.smiles;
  }
}

TEST(RingClosures, PermutationMappingBetweenTextAndStorageOrder) {
  using stereo::parser_stereo_order::map_parser_neighbor_order;
  const std::vector<BondId> incident{BondId(0), BondId(1), BondId(2), BondId(3), BondId(4)};
  // The probe exchanges the first two bonds and leaves the rest, which turns trigonal bipyramidal
  // number 1 into 9. Number 0 has no arrangement to remap and comes back as 0.
  const std::vector<std::optional<BondId>> probe{BondId(1), BondId(0), BondId(2), BondId(3), BondId(4)};
  EXPECT_EQ(map_parser_neighbor_order(1, ChiralTag::TrigonalBipyramidal, 5, incident, probe, true), 9u);
  EXPECT_EQ(map_parser_neighbor_order(0, ChiralTag::TrigonalBipyramidal, 5, incident, probe, true), 0u);

  const std::vector<BondId> four{BondId(0), BondId(1), BondId(2), BondId(3)};
  const std::vector<std::optional<BondId>> three{BondId(0), BondId(1), BondId(2)};
  const auto mismatch = map_parser_neighbor_order(1, ChiralTag::SquarePlanar, 4, four, three, true);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message(), "probe vector length 3 does not match incident-bond length 4");

  std::vector<std::optional<BondId>> padded{BondId(5), BondId(7)};
  // An octahedral centre has six positions, so two ligands receive four empty slots. They go in
  // after the first ligand, which leaves bond 7 last.
  stereo::parser_stereo_order::insert_empty_ligand_slots(padded, ChiralTag::Octahedral, false);
  EXPECT_EQ(padded, (std::vector<std::optional<BondId>>{BondId(5), {}, {}, {}, {}, BondId(7)}));
}

}  // namespace
}  // namespace brevantis::smiles
