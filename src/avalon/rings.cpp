/*
 * Turns an edge list into rings, each kept as a sorted list of edge positions. A spanning forest
 * is grown edge by edge, and an edge whose ends already share a tree closes one cycle. Reduction
 * then swaps the larger of two overlapping rings for their symmetric difference, and a last step
 * derives outlines from ring pairs. These steps work through the set operations on AvalonRing,
 * which need both bond lists ascending and hold `size` equal to the list's length.
 */
#include "avalon/rings.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace brevantis::avalon::rings {
namespace {

// A bond from an atom to itself closes no ring of the forest; taking it
// would make the atom its own parent.
bool enabled(const std::pair<int32_t, int32_t>& e) {
  return e.first > 0 && e.second > 0 && e.first != e.second;
}

// The additive feedback generator of the classic C library random() with
// seed 1 (31 state words, separation 3).
class FeedbackRandom {
 public:
  // Seeding runs 16807 * previous mod 2147483647, so the words begin 1, 16807, 282475249; the
  // 64-bit product cannot overflow. The 310 discarded draws are part of the sequence, and changing
  // their number changes how ties fall in reduce_rings.
  FeedbackRandom() {
    state_[0] = 1;
    for (size_t i = 1; i < state_.size(); ++i) {
      state_[i] = static_cast<uint32_t>((uint64_t{16807} * state_[i - 1]) % 2147483647u);
    }
    for (int i = 0; i < 310; ++i) next();
  }
  uint32_t next() {
    state_[front_] += state_[rear_];
    const uint32_t out = state_[front_] >> 1;
    front_ = (front_ + 1) % state_.size();
    rear_ = (rear_ + 1) % state_.size();
    return out;
  }

 private:
  std::array<uint32_t, 31> state_{};
  size_t front_ = 3, rear_ = 0;
};

}  // namespace

bool AvalonRing::shares_bond_with(const AvalonRing& o) const {
  // A merge walk: the smaller head advances, so [1,4,7] against [2,4] passes 1, then 2, and meets
  // at 4.
  for (size_t i = 0, k = 0; i < bonds.size() && k < o.bonds.size();) {
    if (bonds[i] == o.bonds[k]) return true;
    if (bonds[i] < o.bonds[k]) {
      ++i;
    } else {
      ++k;
    }
  }
  return false;
}

AvalonRing AvalonRing::symmetric_difference(const AvalonRing& o) const {
  AvalonRing r;
  std::set_symmetric_difference(bonds.begin(), bonds.end(), o.bonds.begin(), o.bonds.end(),
                                std::back_inserter(r.bonds));
  // Two six-membered rings sharing one bond give 6 + 6 - 2 = 10 bonds. Rings that share several
  // separate stretches can give a set that is more than one cycle.
  r.size = static_cast<uint32_t>(r.bonds.size());
  return r;
}

AvalonRing AvalonRing::intersection(const AvalonRing& o) const {
  AvalonRing r;
  std::set_intersection(bonds.begin(), bonds.end(), o.bonds.begin(), o.bonds.end(),
                        std::back_inserter(r.bonds));
  r.size = static_cast<uint32_t>(r.bonds.size());
  return r;
}

std::vector<AvalonRing> ring_closure_cycles(const EdgeList& edges) {
  int32_t max_atom = 0;
  for (const auto& e : edges) max_atom = std::max({max_atom, e.first, e.second});
  const size_t n = static_cast<size_t>(max_atom) + 1;
  // Each entry is the edge leading towards the root, not an atom; -1 marks a root or an atom not
  // yet reached. In `label`, 0 means not reached and equal values mean the same tree.
  std::vector<int32_t> parent(n, -1);
  std::vector<int32_t> label(n, 0);
  int32_t next_label = 0;
  auto other = [&](int32_t edge, int32_t atom) {
    const auto& e = edges[static_cast<size_t>(edge)];
    return e.first == atom ? e.second : e.first;
  };
  auto depth = [&](int32_t atom) {
    size_t d = 0;
    for (int32_t e = parent[static_cast<size_t>(atom)]; e != -1; e = parent[static_cast<size_t>(atom)]) {
      atom = other(e, atom);
      ++d;
    }
    return d;
  };
  std::vector<AvalonRing> out;
  for (size_t j = 0; j < edges.size(); ++j) {
    const auto [a, b] = edges[j];
    if (!enabled(edges[j])) continue;
    const auto ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
    const int32_t edge = static_cast<int32_t>(j);
    if (label[ua] == 0 && label[ub] == 0) {
      label[ua] = label[ub] = ++next_label;
      parent[ub] = edge;
    } else if (label[ua] == 0) {
      label[ua] = label[ub];
      parent[ua] = edge;
    } else if (label[ub] == 0) {
      label[ub] = label[ua];
      parent[ub] = edge;
    } else if (label[ua] != label[ub]) {
      const int32_t old = label[ub];
      for (int32_t& l : label) {
        if (l == old) l = label[ua];
      }
      // Re-root b's tree at b, then hang it below a.
      int32_t cur = b;
      // Parent edges are turned round from b up to its old root. Each old link is saved before it
      // is overwritten, since the next step up needs it.
      int32_t e = parent[ub];
      while (e != -1) {
        const int32_t up = other(e, cur);
        const int32_t saved = parent[static_cast<size_t>(up)];
        parent[static_cast<size_t>(up)] = e;
        cur = up;
        e = saved;
      }
      parent[ub] = edge;
    } else {
      // Edges (1,2), (2,3), (1,3): the third finds both ends labelled 1, atom 1 at depth 0 and
      // atom 3 at depth 2. The climb from 3 adds edges 1 and 0, giving [0,1,2]. A repeated edge
      // gives a ring of size 2.
      AvalonRing ring;
      ring.bonds.push_back(static_cast<uint32_t>(j));
      uint32_t size = 1;
      int32_t x = a, y = b;
      size_t dx = depth(x), dy = depth(y);
      // The two climbs meet at the first shared ancestor, so no edge is
      // taken twice.
      auto climb = [&](int32_t& atom) {
        const int32_t pe = parent[static_cast<size_t>(atom)];
        ring.bonds.push_back(static_cast<uint32_t>(pe));
        ++size;
        atom = other(pe, atom);
      };
      for (; dx > dy; --dx) climb(x);
      for (; dy > dx; --dy) climb(y);
      while (x != y) {
        climb(x);
        climb(y);
      }
      // The climbs add edges in tree order, while the merge walks need them ascending.
      std::sort(ring.bonds.begin(), ring.bonds.end());
      ring.size = size;
      out.push_back(std::move(ring));
    }
  }
  return out;
}

void reduce_rings(std::vector<AvalonRing>& rings) {
  FeedbackRandom random;
  uint32_t equal_replacements = 0;
  for (;;) {
    // Smaller rings come first in each pass. The order also decides which pairs draw from the
    // generator, so another sorting method could change the outcome of ties.
    for (size_t i = 0; i < rings.size(); ++i) {
      for (size_t q = i + 1; q < rings.size(); ++q) {
        if (rings[q].size < rings[i].size) std::swap(rings[i], rings[q]);
      }
    }
    bool changed = false;
    for (size_t f = 0; f < rings.size(); ++f) {
      for (size_t j = f + 1; j < rings.size(); ++j) {
        if (!rings[f].shares_bond_with(rings[j])) continue;
        AvalonRing x = rings[f].symmetric_difference(rings[j]);
        const uint32_t h = x.size;
        // An empty difference means two identical rings, and both stay. Past this test h is at
        // most the larger ring's size: a ring of 6 and one of 10 sharing 5 bonds give 6, which
        // replaces the 10.
        if (h == 0 || (h > rings[f].size && h > rings[j].size)) continue;
        AvalonRing& target = rings[f].size > rings[j].size ? rings[f] : rings[j];
        bool replace = h < target.size;
        // The generator advances on ties only. Its first draw, 1804289383, gives 180428938 after
        // the division, which is even, so the first tie leaves the ring alone.
        if (h == target.size) replace = ((random.next() / 10) & 1u) != 0;
        if (!replace) continue;
        equal_replacements = h == target.size ? equal_replacements + 1 : 0;
        target = std::move(x);
        changed = true;
      }
    }
    // A shrinking replacement resets the count, so the loop ends after a pass without change or
    // once five equal-size swaps have followed the last shrink. The test waits for the end of a
    // pass.
    if (!changed || equal_replacements >= 5) break;
  }
}

std::vector<AvalonRing> envelope_rings(const std::vector<AvalonRing>& rings, size_t atom_count,
                                       const EdgeList& edges) {
  std::vector<AvalonRing> out;
  std::vector<uint32_t> touched(atom_count + 1, 0);
  for (size_t i = 0; i < rings.size(); ++i) {
    for (size_t k = i + 1; k < rings.size(); ++k) {
      if (!rings[i].shares_bond_with(rings[k])) continue;
      const AvalonRing shared = rings[i].intersection(rings[k]);
      std::fill(touched.begin(), touched.end(), 0);
      for (const uint32_t e : shared.bonds) {
        if (e >= edges.size()) continue;
        for (int32_t end : {edges[e].first, edges[e].second}) {
          if (end >= 0 && static_cast<size_t>(end) < touched.size()) ++touched[static_cast<size_t>(end)];
        }
      }
      // Inner atoms of a shared path are touched twice and its two ends once. Two separate shared
      // bonds leave four such ends, so that pair is passed over.
      if (std::count(touched.begin(), touched.end(), 1u) == 2) {
        out.push_back(rings[i].symmetric_difference(rings[k]));
      }
    }
  }
  return out;
}

}  // namespace brevantis::avalon::rings
