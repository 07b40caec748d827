#include "rings/rings_fast.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "diagnostics/try.hpp"
#include "rings/ring_graph_rows.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::rings {

namespace {

enum : uint8_t { kUnvisited = 0, kOnPath = 1, kFinished = 2 };

constexpr size_t kNoParent = static_cast<size_t>(-1);

struct Frame {
  size_t atom;
  size_t parent;  // kNoParent at the start atom
  size_t next;    // index of the next neighbour entry to visit
};

// The search's working rows, kept per thread.
struct FastScratch {
  RingLists found;
  std::vector<uint8_t> state;
  std::vector<size_t> path_pos;
  std::vector<Frame> stack;
};

// The depth-first search, with an explicit stack standing for the recursion
// so that long chains cannot exhaust the call stack. The frames are the
// current search path; `path_pos` finds an atom's place on it. The rings
// found go into `found` back to back, so that a ring costs no allocation of
// its own.
template <class Rows>
void fast_rings(const Rows& rows, size_t atom_count, FastScratch& s) {
  RingLists& found = s.found;
  std::vector<uint8_t>& state = s.state;
  std::vector<size_t>& path_pos = s.path_pos;
  std::vector<Frame>& stack = s.stack;
  found.clear();
  state.assign(atom_count, kUnvisited);
  path_pos.assign(atom_count, 0);
  stack.clear();
  auto enter = [&](size_t atom, size_t parent) {
    state[atom] = kOnPath;
    path_pos[atom] = stack.size();
    stack.push_back({atom, parent, 0});
  };
  for (size_t start = 0; start < atom_count; ++start) {
    if (state[start] != kUnvisited) continue;
    if (rows.row(start).size() < 2) {
      state[start] = kFinished;
      continue;
    }
    enter(start, kNoParent);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto row = rows.row(frame.atom);
      if (frame.next == row.size()) {
        state[frame.atom] = kFinished;
        stack.pop_back();
        continue;
      }
      const size_t v = rings::detail::entry_atom(row[frame.next++]);
      if (v >= atom_count) continue;
      if (state[v] == kOnPath && frame.parent != kNoParent && v != frame.parent) {
        // The path read backwards from this atom down to v.
        const std::span<RingIndex> ring = found.append_row(stack.size() - path_pos[v]);
        size_t at = 0;
        for (size_t k = stack.size(); k-- > path_pos[v];) ring[at++] = stack[k].atom;
      } else if (state[v] == kUnvisited) {
        if (rows.row(v).size() < 2) {
          state[v] = kFinished;
        } else {
          enter(v, frame.atom);
        }
      }
    }
  }
}

}  // namespace

namespace {

std::expected<RingInfo, RingFindingError> fast_into(const RingGraphView& view, RingInfo info) {
  ScratchLease<FastScratch> lease(std::max(view.atom_count, view.bond_count()));
  FastScratch& s = lease.get();
  detail::with_rows(view, [&](const auto& rows) { fast_rings(rows, view.atom_count, s); });
  BV_TRY(store_ring_rows(view, s.found, info));
  return info;
}

}  // namespace

std::expected<RingInfo, RingFindingError> find_rings_fast(const RingGraphView& view) {
  return fast_into(view, RingInfo::new_(RingFindType::Fast, view.atom_count, view.bond_count()));
}

std::expected<RingInfo, RingFindingError> find_rings_fast(size_t atom_count,
                                                          std::span<const model::Bond> bonds,
                                                          size_t bond_count,
                                                          const model::Adjacency& adjacency) {
  return fast_into(RingGraphView::of_molecule(atom_count, bonds, adjacency),
                   RingInfo::new_(RingFindType::Fast, atom_count, bond_count));
}

namespace {

// Stores each ring of `rings` (rows of atoms) with the bonds joining its
// consecutive atoms, both written in place into the ring lists.
template <class Table>
std::expected<void, RingFindingError> store_rings(const RingGraphView& view, const Table& rings,
                                                  RingInfo& info) {
  return detail::with_rows(view, [&](const auto& rows) -> std::expected<void, RingFindingError> {
    // The membership rows are laid out once for all the rings, when the
    // batch ends (also on an early return), rather than ring by ring.
    RingInfo::RingBatch batch(info);
    for (const auto& ring : rings) {
      const size_t n = ring.size();
      const RingInfo::RingBatch::RingRows out = batch.add_for_writing(n);
      for (size_t k = 0; k < n; ++k) {
        const size_t a = ring[k];
        const size_t b = ring[k + 1 == n ? 0 : k + 1];
        const std::optional<size_t> bond = rings::detail::find_bond(rows, a, b);
        if (!bond) {
          batch.withdraw_last();
          return std::unexpected(RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)});
        }
        out.atoms[k] = a;
        out.bonds[k] = *bond;
      }
    }
    return {};
  });
}

}  // namespace

std::expected<void, RingFindingError> store_atom_rings(const RingGraphView& view, const IndexTable& rings,
                                                       RingInfo& info) {
  return store_rings(view, rings, info);
}

std::expected<void, RingFindingError> store_atom_rings(const RingGraphView& view,
                                                       std::span<const IndexList> rings, RingInfo& info) {
  return store_rings(view, rings, info);
}

std::expected<void, RingFindingError> store_ring_rows(const RingGraphView& view, const RingLists& rings,
                                                      RingInfo& info) {
  return store_rings(view, rings, info);
}

}  // namespace brevantis::rings
