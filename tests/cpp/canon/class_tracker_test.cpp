#include "canon/refine/class_tracker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace brevantis::canon {
namespace {

// A random graph of atoms with at most four neighbours, as the tracker's
// molecules have.
CanonGraph random_graph(uint32_t n, std::mt19937& rng) {
  std::vector<std::vector<uint32_t>> adjacent(n);
  for (uint32_t tries = 0; tries < 2 * n; ++tries) {
    const uint32_t a = rng() % n;
    const uint32_t b = rng() % n;
    if (a == b || adjacent[a].size() == 4 || adjacent[b].size() == 4 ||
        std::ranges::find(adjacent[a], b) != adjacent[a].end())
      continue;
    adjacent[a].push_back(b);
    adjacent[b].push_back(a);
  }
  CanonGraph graph;
  graph.atoms.resize(n);
  for (uint32_t a = 0; a < n; ++a) {
    graph.atoms[a].run_start = static_cast<uint32_t>(graph.neighbor_buffer.size());
    graph.atoms[a].degree = static_cast<uint32_t>(adjacent[a].size());
    graph.neighbor_buffer.insert(graph.neighbor_buffer.end(), adjacent[a].begin(), adjacent[a].end());
  }
  return graph;
}

// The partition the tracker is told of, kept by hand: the order, the heads'
// counts and each atom's class start.
struct Partition {
  std::vector<uint32_t> order;
  std::vector<uint32_t> count;

  uint32_t start_of(uint32_t atom) const {
    const auto pos = static_cast<uint32_t>(std::ranges::find(order, atom) - order.begin());
    uint32_t start = 0;
    for (uint32_t p = 0; p <= pos; ++p) {
      if (count[order[p]] != 0) start = p;
    }
    return start;
  }
  uint32_t size_at(uint32_t start) const { return count[order[start]]; }
};

// Random splits of random classes, each class's pending atoms taken before
// it splits as the refiner takes them. After every split the tracker must
// touch exactly the classes of two atoms or more next to a part other than
// the first (classes of one atom it may touch or not; which the counts it keeps, not a walk of the largest
// part, tell it for that part), give every atom its class's start, and hand out as a class's pending atoms
// those next to a part that left the largest since the class was last taken. Splits into parts of one or two
// atoms with the largest part not first make the tracker read counts its small classes no longer keep.
TEST(ClassTracker, SplitsTouchAndMarkWhatAWalkOfThePartsFinds) {
  for (uint32_t seed = 0; seed < 40; ++seed) {
    std::mt19937 rng(seed);
    const uint32_t n = 20 + rng() % 120;
    const CanonGraph graph = random_graph(n, rng);
    Partition p;
    p.order.resize(n);
    std::iota(p.order.begin(), p.order.end(), 0u);
    std::ranges::shuffle(p.order, rng);
    p.count.assign(n, 0);
    // A few classes to start with, one of a single atom among them.
    for (uint32_t pos = 0; pos < n;) {
      const uint32_t len = pos == 0 ? 1 : std::min(n - pos, 1 + static_cast<uint32_t>(rng() % (n / 2)));
      p.count[p.order[pos]] = len;
      pos += len;
    }
    std::vector<uint8_t> pending(n);
    for (auto& flag : pending) flag = rng() % 4 == 0 ? 1 : 0;
    ClassTracker tracker;
    tracker.reset(graph, p.order, p.count.data(), pending.data());

    for (int step = 0; step < 200; ++step) {
      std::vector<uint32_t> starts;
      for (uint32_t pos = 0; pos < n; pos += p.count[p.order[pos]]) {
        if (p.count[p.order[pos]] >= 2) starts.push_back(pos);
      }
      if (starts.empty()) break;
      const uint32_t offset = starts[rng() % starts.size()];
      const uint32_t len = p.size_at(offset);
      uint32_t* const members = p.order.data() + offset;
      const uint32_t class_id = tracker.id(members[0]);

      std::vector<uint32_t> taken;
      tracker.take_pending(class_id, taken);
      std::set<uint32_t> expected_taken;
      for (uint32_t k = 0; k < len; ++k) {
        if (pending[members[k]]) expected_taken.insert(members[k]);
        pending[members[k]] = 0;
      }
      ASSERT_EQ(std::set<uint32_t>(taken.begin(), taken.end()), expected_taken) << seed << " " << step;

      p.count[members[0]] = 0;
      std::shuffle(members, members + len, rng);
      for (uint32_t k = 0; k < len; ++k) tracker.set_where(members[k], offset + k);
      std::vector<ClassTracker::Part> parts;
      for (uint32_t k = 0; k < len;) {
        // Mostly short parts, so that classes of one and two atoms abound.
        const uint32_t left = len - k;
        const uint32_t part =
            rng() % 3 == 0 ? 1 + rng() % left : std::min(left, 1 + static_cast<uint32_t>(rng() % 3));
        parts.push_back({k, part});
        k += part;
      }
      if (parts.size() == 1) parts = {{0, 1}, {1, len - 1}};
      for (const auto& part : parts) p.count[members[part.start]] = part.length;

      std::set<uint32_t> touched;
      tracker.split(graph, class_id, offset, members, parts,
                    [&](uint32_t pos) { return touched.insert(pos).second; });

      std::set<uint32_t> expected_touched;
      const size_t largest = ClassTracker::largest_part(parts);
      for (size_t i = 0; i < parts.size(); ++i) {
        for (uint32_t k = parts[i].start; k < parts[i].start + parts[i].length; ++k) {
          for (uint32_t v : graph.neighbors(members[k])) {
            const uint32_t start = p.start_of(v);
            if (i != 0 && p.size_at(start) >= 2) expected_touched.insert(start);
            if (i != largest) pending[v] = 1;
          }
        }
      }
      // A class of one atom may be touched or not: nothing sorts it.
      std::erase_if(touched, [&](uint32_t pos) { return p.count[p.order[pos]] == 1; });
      ASSERT_EQ(touched, expected_touched) << seed << " " << step;
      for (uint32_t a = 0; a < n; ++a)
        ASSERT_EQ(tracker.class_start(a), p.start_of(a)) << seed << " " << step << " " << a;
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
