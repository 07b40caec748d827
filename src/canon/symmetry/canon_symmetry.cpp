#include "canon/symmetry/canon_symmetry.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevantis::canon {

namespace {

// Sorts a level's few revisit counts in place: most levels of a ring system
// hold a handful, where a library sort costs more than its work.
void sort_level(int32_t* first, int32_t* last) {
  if (last - first > 16) {
    std::sort(first, last);
    return;
  }
  for (int32_t* i = first + (first != last ? 1 : 0); i < last; ++i) {
    const int32_t v = *i;
    int32_t* j = i;
    for (; j > first && *(j - 1) > v; --j) *j = *(j - 1);
    *j = v;
  }
}

}  // namespace

void build_symmetry_lists(CanonGraph& graph, std::span<const uint8_t> walked) {
  const auto n = static_cast<uint32_t>(graph.atoms.size());
  if (!walked.empty() && walked.size() != n) walked = {};
  // One walk per ring atom, each over the whole ring system: the walk is
  // kept to flat per-atom arrays (the atom records are large), and an atom
  // belongs to the current walk when it carries the walk's stamp, so that
  // nothing is cleared between walks.
  std::vector<uint8_t> in_ring(n, 0);
  std::vector<uint32_t> run_start(n, 0);
  std::vector<uint32_t> degree(n, 0);
  for (uint32_t a = 0; a < n; ++a) {
    in_ring[a] = graph.atoms[a].in_ring ? 1 : 0;
    run_start[a] = graph.atoms[a].run_start;
    degree[a] = graph.atoms[a].degree;
  }
  const uint32_t* const neighbor_buffer = graph.neighbor_buffer.data();
  const auto neighbors = [&](uint32_t atom) {
    return std::span<const uint32_t>(neighbor_buffer + run_start[atom], degree[atom]);
  };
  std::vector<uint32_t> stamp(n, 0);
  std::vector<uint32_t> depth(n, 0);
  std::vector<uint32_t> revisits(n, 0);
  std::vector<uint32_t> counted;  // atoms in the order their counter first rose
  std::vector<uint32_t> queue;
  std::vector<uint32_t> fresh;
  std::vector<int32_t> numbers;
  std::vector<int32_t> revisited;
  graph.neighbor_numbers.assign(n, {});
  graph.revisited_neighbors.assign(n, {});
  for (uint32_t r = 0; r < n; ++r) {
    if (!in_ring[r] || (!walked.empty() && !walked[r])) continue;
    const uint32_t walk = r + 1;
    numbers.clear();
    revisited.clear();
    stamp[r] = walk;
    depth[r] = 0;
    queue.assign(1, r);
    for (uint32_t d = 0; !queue.empty(); ++d) {
      fresh.clear();
      for (uint32_t u : queue) {
        // An atom outside rings is reached but not walked through.
        if (!in_ring[u]) continue;
        for (uint32_t v : neighbors(u)) {
          if (stamp[v] == walk) continue;
          stamp[v] = walk;
          depth[v] = d + 1;
          fresh.push_back(v);
        }
      }
      // Each atom of this level or the last, counted once per neighbour it
      // has in the new level; the counts go out sorted.
      for (uint32_t c : fresh) {
        for (uint32_t w : neighbors(c)) {
          if (stamp[w] != walk || depth[w] < d || depth[w] > d + 1) continue;
          if (revisits[w]++ == 0) counted.push_back(w);
        }
      }
      const size_t level_start = revisited.size();
      for (uint32_t a : counted) {
        revisited.push_back(static_cast<int32_t>(revisits[a]));
        revisits[a] = 0;
      }
      counted.clear();
      sort_level(revisited.data() + level_start, revisited.data() + revisited.size());
      revisited.push_back(-1);
      numbers.push_back(static_cast<int32_t>(fresh.size()));
      numbers.push_back(-1);
      queue.swap(fresh);
    }
    graph.neighbor_numbers[r].assign(numbers.begin(), numbers.end());
    graph.revisited_neighbors[r].assign(revisited.begin(), revisited.end());
  }
}

}  // namespace brevantis::canon
