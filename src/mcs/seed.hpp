#pragma once

// Seeds: connected fragments of the query molecule that the search grows,
// with their frontier, their cached mapping into each target and the bounds
// on what they can still gain.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "mcs/label_bound.hpp"
#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"

namespace brevantis::mcs {

inline constexpr size_t kUnmapped = std::numeric_limits<size_t>::max();

// A frontier bond and what lies at its far end: a seed atom (the bond
// closes a ring) or an atom still to add.
struct NewBond {
  std::optional<size_t> end_position;
  std::optional<size_t> new_atom;
  size_t bond = 0;
  size_t far_atom = 0;
};

// A seed's mapping into one target; a child extends a copy of its parent's.
// One store holds the target atom of each query atom, then whether the
// mapping uses each target bond, then each target atom.
struct TargetMatch {
  std::vector<uint32_t> cells;
  size_t query_atoms = 0;
  size_t target_bonds = 0;
  size_t matched_atoms = 0;
  size_t matched_bonds = 0;
  bool empty = true;

  // No query atom mapped, no target atom or bond used.
  void reset(size_t query_atom_count, size_t target_bond_count, size_t target_atom_count);
  void clear() { *this = TargetMatch{}; }

  size_t image(size_t atom) const {
    return atom < query_atoms && cells[atom] != kNoImage ? cells[atom] : kUnmapped;
  }
  void set_image(size_t atom, size_t target_atom) { cells[atom] = static_cast<uint32_t>(target_atom); }
  bool bond_used(size_t bond) const { return cells[query_atoms + bond] != 0; }
  void use_bond(size_t bond) { cells[query_atoms + bond] = 1; }
  bool atom_used(size_t atom) const { return cells[query_atoms + target_bonds + atom] != 0; }
  void use_atom(size_t atom) { cells[query_atoms + target_bonds + atom] = 1; }

  static constexpr uint32_t kNoImage = UINT32_MAX;
};

// One seed bond as (bond, seed position of its begin atom, of its end atom).
struct SeedEdge {
  size_t bond = 0;
  size_t a = 0;
  size_t b = 0;
};

// The buffers of the remaining-size walk. A search keeps one set for its
// many walks; marks carry the number of the walk that set them, so that a
// walk starts without clearing them.
struct WalkBuffers {
  std::vector<uint32_t> bond_walk, atom_walk;
  uint32_t walk = 0;
  std::vector<size_t> starts, stack, region_atoms, region_bonds;

  // Begins a walk with no bond and no atom marked.
  void begin(size_t atom_count, size_t bond_count);
};

struct McsSeed {
  static constexpr uint32_t kFinished = std::numeric_limits<uint32_t>::max();

  std::vector<NewBond> new_bonds;
  // Query atoms in the order added (a position here is a seed position);
  // they are also the seed's topology nodes.
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;
  // Per query atom, its seed position or kUnmapped.
  std::vector<size_t> atom_position;
  std::vector<SeedEdge> edges;
  // Per query bond: in the seed, or kept out of its growth.
  std::vector<uint8_t> excluded;
  std::vector<TargetMatch> target_matches;
  size_t last_added_start = 0;
  size_t remaining_bonds = 0;
  size_t remaining_atoms = 0;
  // What the targets allow a fragment grown from here at most.
  SizeCeiling ceiling;
  uint32_t stage = 0;
  bool store_all = false;
  bool inserted = false;

  // A seed of a query with `atom_count` atoms, `excluded` one flag per bond.
  static McsSeed empty(size_t atom_count, std::vector<uint8_t> excluded, bool store_all);
  // A copy of `parent` ready for growth: no frontier, no target matches,
  // stage 0, its new atoms counted from the parent's atom count.
  static McsSeed create_from_parent(const McsSeed& parent);

  size_t add_atom(size_t atom);
  std::expected<size_t, McsError> add_bond(const McsInputView& query, size_t bond);
  // Bonds and atoms reachable from the atoms added last without crossing an
  // excluded bond; with `bound`, the ceiling of the seed and those together.
  std::expected<void, McsError> compute_remaining_size(const McsInputView& query,
                                                       const LabelBound* bound = nullptr,
                                                       WalkBuffers* buffers = nullptr);
};

// A seed's size and the bounds on what it can still gain.
struct SeedBounds {
  size_t bonds = 0;
  size_t atoms = 0;
  size_t remaining_bonds = 0;
  size_t remaining_atoms = 0;
  SizeCeiling ceiling;
};

// The size and bounds of the child of `parent` that holds the frontier
// `entries` picked by `mask`, as the child's own `compute_remaining_size`
// would find them, without making the child: most children are judged by
// their bounds alone.
std::expected<SeedBounds, McsError> child_bounds(const McsSeed& parent, std::span<const NewBond> entries,
                                                 uint64_t mask, const McsInputView& query,
                                                 const LabelBound* bound = nullptr,
                                                 WalkBuffers* buffers = nullptr);

// Adds the frontier `entries` to `child`; its bounds become `remaining_bonds`
// and `remaining_atoms` less what was added.
std::expected<void, McsError> apply_frontier(McsSeed& child, std::span<const NewBond> entries,
                                             size_t remaining_bonds, size_t remaining_atoms,
                                             const McsInputView& query);
inline std::expected<void, McsError> apply_frontier(McsSeed& child, const McsSeed& parent,
                                                    const McsInputView& query) {
  return apply_frontier(child, parent.new_bonds, parent.remaining_bonds, parent.remaining_atoms, query);
}

// The best result: a copy of a seed's atoms and bonds.
struct McsFragment {
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;
};

}  // namespace brevantis::mcs
