// Properties every ring perception must have, checked on random
// molecule-like graphs (degree at most four, several components).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "rings/ring_families.hpp"
#include "rings/rings_fast.hpp"
#include "rings/rings_sssr.hpp"
#include "ring_test_molecules.hpp"

namespace brevantis::rings {
namespace {

// A bond is dropped silently when it would be a self-loop, a repeat or a fifth bond on an atom, so
// `extra` is only an upper bound on the ring-closing bonds and the forest may fall into more
// components than the draws alone suggest.
model::TopologyBlock random_molecule(std::mt19937& rng) {
  const size_t n = std::uniform_int_distribution<size_t>(1, 18)(rng);
  const size_t extra = std::uniform_int_distribution<size_t>(0, n)(rng);
  std::vector<testing::Edge> edges;
  std::set<std::pair<size_t, size_t>> seen;
  std::vector<size_t> degree(n, 0);
  auto add = [&](size_t a, size_t b) {
    if (a == b || degree[a] >= 4 || degree[b] >= 4) return;
    // The smaller index goes first so that 2-5 and 5-2 count as one pair; a doubled bond would
    // form a ring of two atoms, which the checks below rule out.
    if (!seen.insert({std::min(a, b), std::max(a, b)}).second) return;
    ++degree[a];
    ++degree[b];
    edges.push_back({a, b});
  };
  // A random forest, then chords that close rings.
  for (size_t i = 1; i < n; ++i) {
    // Nine draws in ten tie atom i to an earlier atom. Each such bond reaches a new atom, so none
    // of them can close a ring.
    if (std::uniform_int_distribution<int>(0, 9)(rng) > 0)
      add(std::uniform_int_distribution<size_t>(0, i - 1)(rng), i);
  }
  std::uniform_int_distribution<size_t> any(0, n - 1);
  for (size_t k = 0; k < extra; ++k) add(any(rng), any(rng));
  return testing::molecule(n, edges);
}

// Counts components by union-find and returns bonds + components - atoms, the size of every cycle
// basis. Cubane gives 12 + 1 - 8 = 5. Adding before subtracting keeps the unsigned result from
// wrapping.
size_t cyclomatic_number(const model::TopologyBlock& m) {
  std::vector<size_t> parent(m.atom_count());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto find = [&](size_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  size_t components = m.atom_count();
  for (const model::Bond& b : m.bonds()) {
    const size_t x = find(b.begin.value);
    const size_t y = find(b.end.value);
    // A bond whose ends already share a root closes a cycle and leaves the component count alone.
    if (x != y) {
      parent[x] = y;
      --components;
    }
  }
  return m.bond_count() + components - m.atom_count();
}

// Each ring is a simple cycle whose bond k joins its atoms k and k+1.
void expect_simple_closed_rings(const model::TopologyBlock& m, const RingInfo& info) {
  for (size_t r = 0; r < info.num_rings(); ++r) {
    const rings::RingRow atoms = info.atom_rings[r];
    ASSERT_GE(atoms.size(), 3u);
    ASSERT_EQ(std::set<size_t>(atoms.begin(), atoms.end()).size(), atoms.size());
    for (size_t k = 0; k < atoms.size(); ++k) {
      const model::Bond& bond = m.bonds()[info.bond_rings[r][k]];
      // The modulo makes the last bond lead back to the first atom.
      const size_t next = atoms[(k + 1) % atoms.size()];
      EXPECT_EQ(std::min(bond.begin.value, bond.end.value), std::min<size_t>(atoms[k], next));
      EXPECT_EQ(std::max(bond.begin.value, bond.end.value), std::max<size_t>(atoms[k], next));
    }
  }
}

// The GF(2) rank of the rings' bond sets.
size_t rank(const RingLists& bond_rings, size_t bond_count) {
  std::vector<std::vector<bool>> rows;
  for (const rings::RingRow ring : bond_rings) {
    std::vector<bool> v(bond_count);
    for (size_t b : ring) v[b] = !v[b];
    // A stored row is zero at the pivots of all rows before it, so a later XOR cannot set a pivot
    // that was already cleared, and one pass in order reduces `v` fully.
    for (const auto& row : rows) {
      const size_t pivot = static_cast<size_t>(std::ranges::find(row, true) - row.begin());
      if (v[pivot]) {
        for (size_t i = 0; i < bond_count; ++i) v[i] = v[i] != row[i];
      }
    }
    // What is left non-zero is independent of the stored rows; a ring that is a sum of earlier
    // ones ends as zero. The six faces of cubane give rank 5.
    if (std::ranges::find(v, true) != v.end()) rows.push_back(std::move(v));
  }
  return rows.size();
}

// Sorting drops a ring's starting point and direction, so two rings over the same bonds become one
// entry.
std::set<IndexList> bond_sets(const RingInfo& info) {
  std::set<IndexList> sets;
  for (IndexList ring : info.bond_rings.to_table()) {
    std::ranges::sort(ring);
    sets.insert(std::move(ring));
  }
  return sets;
}

TEST(RingPerceptionProperties, HoldOnRandomMolecules) {
  std::mt19937 rng(20261216);
  for (int trial = 0; trial < 400; ++trial) {
    const model::TopologyBlock m = random_molecule(rng);
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << ": " << m.atom_count() << " atoms, " << m.bond_count() << " bonds");
    const size_t cycles = cyclomatic_number(m);

    auto fast = rings::find_rings_fast(RingGraphView::of_topology(m));
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(fast->num_rings(), cycles);
    expect_simple_closed_rings(m, *fast);
    // As many rings as independent cycles, with full rank, means the rings form a cycle basis.
    EXPECT_EQ(rank(fast->bond_rings, m.bond_count()), cycles);

    auto sssr = rings::ring_info_with_sssr(m.atom_count(), m.bonds(), m.bond_count(), m.adjacency());
    ASSERT_TRUE(sssr.has_value());
    EXPECT_EQ(sssr->num_rings(), cycles);
    expect_simple_closed_rings(m, *sssr);
    EXPECT_EQ(rank(sssr->bond_rings, m.bond_count()), cycles);
    EXPECT_TRUE(
        std::ranges::is_sorted(sssr->atom_rings.to_table(), [](const IndexList& a, const IndexList& b) {
          return a.size() != b.size() ? a.size() < b.size() : a < b;
        }));
    // No basis of smaller total size exists than the smallest rings.
    size_t fast_total = 0;
    size_t sssr_total = 0;
    for (const auto& ring : fast->atom_rings) fast_total += ring.size();
    for (const auto& ring : sssr->atom_rings) sssr_total += ring.size();
    EXPECT_LE(sssr_total, fast_total);

    auto families = rings::ring_info_with_families(m, false);
    ASSERT_TRUE(families.has_value());
    expect_simple_closed_rings(m, *families);
    EXPECT_EQ(families->num_rings(), families->relevant_cycle_count.value());
    EXPECT_EQ(families->relevant_cycle_count, sssr->relevant_cycle_count);
    // The relevant cycles include every smallest basis, so they may outnumber the independent
    // cycles but not fall below them.
    EXPECT_GE(families->num_rings(), cycles);
    EXPECT_LE(families->atom_ring_families.size(), families->num_rings());
    EXPECT_GE(families->atom_ring_families.size(), cycles);
    const std::set<IndexList> relevant = bond_sets(*families);
    // Equal sizes show that no ring is listed twice.
    EXPECT_EQ(relevant.size(), families->num_rings());
    for (const IndexList& ring : bond_sets(*sssr)) EXPECT_TRUE(relevant.contains(ring));
  }
}

}  // namespace
}  // namespace brevantis::rings
