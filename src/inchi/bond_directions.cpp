/*
 * Handles two parts of reading InChI stereo. One counts the swaps between two orderings of a
 * centre's bonds. The other spreads up and down directions over bonds through a queue, writing
 * them straight into the bond list, where a nonzero direction also serves as the mark of a visited
 * bond.
 */
#include "inchi/bond_directions.hpp"

#include <algorithm>
#include <deque>
#include <set>

#include "model/codes.hpp"

namespace brevantis::inchi {

namespace {

constexpr auto kUp = static_cast<uint8_t>(model::BondDirection::EndUpRight);
constexpr auto kDown = static_cast<uint8_t>(model::BondDirection::EndDownRight);

BondIndexRangeError out_of_range(uint32_t index, size_t count) {
  return BondIndexRangeError("Range Error", "idx", index, static_cast<uint32_t>(count));
}

}  // namespace

std::expected<uint32_t, std::string_view> bond_order_swap_count(
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& adjacency, uint32_t centre,
    const std::vector<uint32_t>& reference) {
  if (centre >= adjacency.size())
    return std::unexpected("tetrahedral central atom index is outside molecule");
  const auto& own = adjacency[centre];
  if (own.empty() && reference.empty()) return 0u;
  if (own.size() != reference.size()) return std::unexpected("tetrahedral bond ordering size mismatch");
  std::vector<uint32_t> r = reference;
  uint32_t swaps = 0;
  // Each position is fixed for good from left to right, so the search starts just past it. For own
  // bonds 4, 7, 9 and reference 7, 9, 4, the first swap gives 4, 9, 7 and the second 4, 7, 9: two
  // swaps, an even parity.
  for (size_t i = 0; i < r.size(); ++i) {
    const uint32_t wanted = own[i].second;
    if (r[i] == wanted) continue;
    const auto j = std::find(r.begin() + static_cast<std::ptrdiff_t>(i) + 1, r.end(), wanted);
    if (j == r.end()) return std::unexpected("tetrahedral bond ordering does not contain source bond");
    std::iter_swap(r.begin() + static_cast<std::ptrdiff_t>(i), j);
    ++swaps;
  }
  return swaps;
}

std::expected<bool, BondIndexRangeError> assign_bond_directions(std::vector<AdapterBond>& bonds,
                                                                const std::vector<BondPair>& same,
                                                                const std::vector<BondPair>& opposite) {
  std::set<uint32_t> pending;
  for (const auto* list : {&same, &opposite}) {
    for (const auto& [a, b] : *list) {
      if (a != -1) pending.insert(static_cast<uint32_t>(a));
      if (b != -1) pending.insert(static_cast<uint32_t>(b));
    }
  }
  std::deque<std::pair<uint32_t, uint8_t>> queue;
  while (true) {
    if (queue.empty()) {
      if (pending.empty()) return true;
      // An empty queue means a component is finished; the smallest bond left starts the next one.
      queue.emplace_back(*pending.begin(), kUp);
    }
    const auto [b, d] = queue.front();
    queue.pop_front();
    if (b >= bonds.size()) return std::unexpected(out_of_range(b, bonds.size()));
    if (bonds[b].direction != 0) {
      // A bond can be queued more than once before it is set, so a repeat must agree with the
      // direction already given.
      if (bonds[b].direction != d) return false;
      pending.erase(b);
      continue;
    }
    bonds[b].direction = d;
    pending.erase(b);
    // With `same` (0, 2) and `opposite` (2, 5), bond 0 goes up, 2 up and 5 down. Adding `same` (0,
    // 5) makes 5 go up as well, which contradicts (2, 5) and returns false.
    for (const auto& [list, dir] : {std::pair{&same, d}, std::pair{&opposite, d == kUp ? kDown : kUp}}) {
      for (const auto& [x, y] : *list) {
        const auto bi = static_cast<int32_t>(b);
        if (x != bi && y != bi) continue;
        const int32_t o = x == bi ? y : x;
        if (o == bi || o == -1) continue;
        if (o < 0 || static_cast<size_t>(o) >= bonds.size()) {
          return std::unexpected(out_of_range(static_cast<uint32_t>(o), bonds.size()));
        }
        const uint8_t have = bonds[static_cast<size_t>(o)].direction;
        if (have != 0) {
          if (have != dir) return false;
          continue;
        }
        queue.emplace_back(static_cast<uint32_t>(o), dir);
      }
    }
  }
}

}  // namespace brevantis::inchi
