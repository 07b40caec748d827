#include "canon/canon_ring_counts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::canon {
namespace {

model::TopologyBlock parse(const std::string& text) {
  smiles::SmilesParseParams params;
  params.sanitize = false;
  auto parts = smiles::parse_smiles(text, params, false);
  EXPECT_TRUE(parts) << text;
  return parts ? std::move(parts->topology) : model::TopologyBlock::empty();
}

std::vector<uint32_t> full_search_counts(const model::TopologyBlock& t) {
  auto full = rings::ring_info_with_sssr(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
  EXPECT_TRUE(full);
  std::vector<uint32_t> counts(t.atom_count());
  for (size_t a = 0; full && a < counts.size(); ++a)
    counts[a] = static_cast<uint32_t>(full->num_atom_rings(a));
  return counts;
}

bool counted(model::BondOrder order) {
  using model::BondOrder;
  return order != BondOrder::Zero && order != BondOrder::Hydrogen && order != BondOrder::DativeOne &&
         order != BondOrder::Dative && order != BondOrder::DativeLeft && order != BondOrder::DativeRight;
}

// A counted bond lies on a cycle when its ends stay joined without it.
std::vector<uint8_t> cycle_flags(const model::TopologyBlock& t) {
  std::vector<uint8_t> flags(t.bond_count(), 0);
  for (size_t b = 0; b < t.bond_count(); ++b) {
    if (!counted(t.bonds()[b].order)) continue;
    std::vector<uint8_t> seen(t.atom_count(), 0);
    std::vector<size_t> stack{t.bonds()[b].begin.value};
    seen[stack[0]] = 1;
    while (!stack.empty()) {
      const size_t a = stack.back();
      stack.pop_back();
      for (const auto& e : t.adjacency().neighbors(a)) {
        if (e.bond.value == b || !counted(t.bonds()[e.bond.value].order) || seen[e.neighbor.value]) continue;
        seen[e.neighbor.value] = 1;
        stack.push_back(e.neighbor.value);
      }
    }
    flags[b] = seen[t.bonds()[b].end.value];
  }
  return flags;
}

// The ring record perception leaves on the molecule, decomposition included.
rings::RingInfo own_ring_record(const model::TopologyBlock& t) {
  rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Other, t.atom_count(), t.bond_count());
  EXPECT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(t), info, false, false));
  return info;
}

// The smallest rings perception reads from the ring families, sharing their
// decomposition.
rings::RingInfo own_smallest_rings(const model::TopologyBlock& t, const rings::RingInfo& families) {
  rings::RingInfo info;
  EXPECT_TRUE(rings::assign_sssr_from_families(rings::RingGraphView::of_topology(t), families, info));
  return info;
}

// Counts from the cycle flags where they are given, else by blocks, and
// with the molecule's own ring records: its ring families to take large
// fused systems from, and its smallest rings, read as they stand where they
// are the only smallest set.
void expect_full_search_counts(const model::TopologyBlock& t, const std::string& label) {
  const std::vector<uint32_t> expected = full_search_counts(t);
  auto counts = sssr_atom_ring_counts(t);
  ASSERT_TRUE(counts) << label;
  EXPECT_EQ(*counts, expected) << label;
  std::vector<uint32_t> flagged{7, 7};  // storage is reused
  ASSERT_TRUE(sssr_atom_ring_counts_into(t, flagged, cycle_flags(t))) << label;
  EXPECT_EQ(flagged, expected) << label << " (cycle flags)";
  const rings::RingInfo record = own_ring_record(t);
  std::vector<uint32_t> known;
  ASSERT_TRUE(sssr_atom_ring_counts_into(t, known, cycle_flags(t), &record)) << label;
  EXPECT_EQ(known, expected) << label << " (ring record)";
  const rings::RingInfo smallest = own_smallest_rings(t, record);
  std::vector<uint32_t> from_smallest;
  ASSERT_TRUE(sssr_atom_ring_counts_into(t, from_smallest, cycle_flags(t), &smallest)) << label;
  EXPECT_EQ(from_smallest, expected) << label << " (smallest-ring record)";
  // A record asked to serve its own counts instead of copying them.
  for (const rings::RingInfo* own : {&record, &smallest}) {
    std::vector<uint32_t> served;
    const rings::RingInfo* serving = nullptr;
    ASSERT_TRUE(sssr_atom_ring_counts_into(t, served, cycle_flags(t), own, &serving)) << label;
    if (serving != nullptr) {
      EXPECT_EQ(serving, own) << label;
      served.clear();
      for (size_t a = 0; a < t.atom_count(); ++a) {
        served.push_back(static_cast<uint32_t>(own->num_atom_rings(a)));
      }
    }
    EXPECT_EQ(served, expected) << label << " (served)";
  }
}

std::string ring_label(size_t j) { return j < 10 ? std::to_string(j) : "%" + std::to_string(j); }

// An acene of `k` rings written row by row: one large fused system.
std::string acene(size_t k) {
  std::string s = "c1ccc2";
  for (size_t j = 3; j <= k; ++j) s += "cc%" + std::to_string(10 + j);
  s += "cccc";
  for (size_t j = k; j >= 3; --j) s += "c%" + std::to_string(10 + j) + "c";
  return s + "c2c1";
}

// A chain of `2k` atoms folded in two, atom j joined to atom k + j: a
// ladder of squares, another large fused system.
std::string ladder(size_t k) {
  std::string s;
  for (int side = 0; side < 2; ++side) {
    for (size_t j = 1; j <= k; ++j) s += "C" + ring_label(j);
  }
  return s;
}

// The counts taken by blocks, and from the cycle flags, agree with the full
// smallest-ring search on every kind of ring system: none, single rings,
// spiro and linked rings, fused systems with every atom outside (peeled
// face by face) and with atoms inside, bridged and cage systems, rings
// closed only through bonds that do not count, and repeated ring systems
// (the second found in the memo).
TEST(SmallestRingCounts, MatchTheFullSearch) {
  const std::string cases[] = {
      "CCCC(C)C",
      "C1CCCCC1",
      "C1CC12CC2",
      "c1ccccc1-c1ccccc1",
      "c1ccc2ccccc2c1",
      "c1ccc2cc3ccccc3cc2c1",
      "C1CC2CCC1CC2",
      "C12C3C4C1C5C2C3C45",
      "C1CC2CC3CC1CC(C2)C3",
      "O=C1O[Al]23(OC1=O)(OC(=O)C(=O)O2)OC(=O)C(=O)O3",
      "C1CC[N]2->[Cu]<-[N]1CC2",
      "C1CCC2CC3CCCCC3CC2C1.c1ccc2ccccc2c1.C1CCC2CC3CCCCC3CC2C1",
      "CC1CCC2(CC1)OCC1(CCOC1)O2",
      "c1cc2ccc3cccc4ccc(c1)c2c34",
      "c1ccc2c(c1)ccc1ccccc12",
      "C1CC2CC3CCC4CCCCC4C3CC2C1",
      "C1CC2(C1)CC1CC12",
      "C1C2CC1C2",
      "C1CC2C1C1CC21",
      "C12C3C1C23",
      "C1(C2)(C3)CC123",
      "c1ccc2c(c1)[nH]c1ccccc12.C1CC2CCC1C2",
      "C1C2CC12",
      "C1CC1.c1ccc2[nH]ccc2c1",
      "C1CCC2(CC1)CC1CCCC12",
      acene(24),
      ladder(40),
  };
  for (const std::string& text : cases) expect_full_search_counts(parse(text), text);
}

// Random ring systems: a random tree with several closures, so fused,
// bridged and spiro systems of all shapes, some of them peelable.
TEST(SmallestRingCounts, RandomRingSystemsMatchTheFullSearch) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    const size_t n = std::uniform_int_distribution<size_t>(3, 30)(rng);
    std::vector<model::Atom> atoms;
    std::vector<model::Bond> bonds;
    std::set<std::pair<size_t, size_t>> edges;
    std::vector<int> degree(n, 0);
    for (size_t i = 0; i < n; ++i) atoms.push_back(model::Atom::new_(AtomId(static_cast<uint32_t>(i)), 6));
    const auto add = [&](size_t a, size_t b) {
      if (a == b || degree[a] >= 4 || degree[b] >= 4 ||
          !edges.insert({std::min(a, b), std::max(a, b)}).second)
        return;
      ++degree[a];
      ++degree[b];
      bonds.push_back(model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())),
                                        AtomId(static_cast<uint32_t>(a)), AtomId(static_cast<uint32_t>(b)),
                                        model::BondOrder::Single));
    };
    // Closures mostly between near atoms of a chain-like tree: rings of
    // drug-like sizes that share bonds.
    for (size_t i = 1; i < n; ++i) add(i - 1 - std::min<size_t>(i - 1, rng() % 3), i);
    const size_t closures = rng() % 6;
    for (size_t k = 0; k < closures; ++k) {
      const size_t a = rng() % n;
      add(a, std::min(n - 1, a + 2 + rng() % 5));
    }
    auto t = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    ASSERT_TRUE(t);
    expect_full_search_counts(*t, "trial " + std::to_string(trial));
  }
}

// The smallest rings are the only smallest set where no two relevant cycles
// can stand in for each other: so for fused and spiro systems, not for cages
// and bridged rings, whose counts then come from a search of their own.
TEST(SmallestRingCounts, UniqueSmallestSets) {
  const std::pair<std::string, bool> cases[] = {
      {"CCCC", true},
      {"c1ccc2ccccc2c1", true},
      {"c1ccc2c(c1)[nH]c1ccccc12", true},
      {"CC1CCC2(CC1)OCC1(CCOC1)O2", true},
      {"C1CC2CCC1CC2", false},
      {"C12C3C4C1C5C2C3C45", false},
  };
  for (const auto& [text, unique] : cases) {
    const model::TopologyBlock t = parse(text);
    const rings::RingInfo record = own_ring_record(t);
    ASSERT_TRUE(record.decomposition) << text;
    EXPECT_EQ(rings::smallest_rings_unique(*record.decomposition), unique) << text;
  }
}

// A record of another graph (the same atoms bonded otherwise, or a dative
// bond the counts leave out taken in) is not read: the counts stay those of
// the full search.
TEST(SmallestRingCounts, RecordOfAnotherGraphIsIgnored) {
  const model::TopologyBlock t = parse(acene(24));
  std::string other_text = acene(23) + "CCCC";
  const model::TopologyBlock other = parse(other_text);
  ASSERT_EQ(other.atom_count(), t.atom_count());
  const rings::RingInfo foreign = own_ring_record(other);
  std::vector<uint32_t> counts;
  ASSERT_TRUE(sssr_atom_ring_counts_into(t, counts, cycle_flags(t), &foreign));
  EXPECT_EQ(counts, full_search_counts(t));

  // As many atoms and bonds, bonded otherwise: the ethyl group sits
  // elsewhere, so a record read as this graph's would put its atoms in rings.
  const model::TopologyBlock ethyl = parse("CCC1CCC2CCCCC2C1");
  const model::TopologyBlock moved = parse("C1CCC2CC(CC)CCC2C1");
  ASSERT_EQ(moved.bond_count(), ethyl.bond_count());
  const rings::RingInfo moved_rings = own_smallest_rings(moved, own_ring_record(moved));
  ASSERT_TRUE(sssr_atom_ring_counts_into(ethyl, counts, cycle_flags(ethyl), &moved_rings));
  EXPECT_EQ(counts, full_search_counts(ethyl));

  const model::TopologyBlock dative = parse(acene(24) + ".C1CC[N]2->[Cu]<-[N]1CC2");
  rings::RingInfo with_dative =
      rings::RingInfo::new_(rings::RingFindType::Other, dative.atom_count(), dative.bond_count());
  ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(dative), with_dative, false, true));
  ASSERT_TRUE(sssr_atom_ring_counts_into(dative, counts, cycle_flags(dative), &with_dative));
  EXPECT_EQ(counts, full_search_counts(dative));
}

// Two rings joined by one bond, that bond flagged as if it lay on a cycle:
// its ends have three flagged bonds each, as two fused rings' shared atoms
// have, but the walk from one of them comes back to it. Still two rings of
// one each.
TEST(SmallestRingCounts, FlaggedBridgeIsNoSharedBond) {
  const model::TopologyBlock t = parse("C1CC1C1CC1");
  std::vector<uint8_t> flags(t.bond_count(), 1);
  std::vector<uint32_t> counts;
  ASSERT_TRUE(sssr_atom_ring_counts_into(t, counts, flags));
  EXPECT_EQ(counts, full_search_counts(t));
}

// A ring of many thousand atoms is one block: counted without the full
// search, every atom once.
TEST(SmallestRingCounts, LongSingleRing) {
  std::string text = "C1";
  for (int i = 0; i < 20000; ++i) text += "C";
  text += "1";
  auto counts = sssr_atom_ring_counts(parse(text));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, std::vector<uint32_t>(20001, 1));
}

}  // namespace
}  // namespace brevantis::canon
