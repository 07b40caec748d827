#pragma once

// The working form of a topology for one batch of edits: bonds are added
// and rows flagged for removal, then `apply_edit` compacts the rows,
// renumbers every reference and rebuilds a validated block together with
// the mapping of the edit.

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "model/topology.hpp"
#include "model/topology/edit_errors.hpp"
#include "model/topology/mapping.hpp"

namespace brevantis::model::topology {

struct TopologyEditor {
  // The working rows; bonds added by the editor are appended to `bonds`.
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  std::vector<SubstanceGroup> substance_groups;
  std::vector<StereoGroup> stereo_groups;
  // Describes the bonds present at the last rebuild; an atom appended since
  // has no row in it.
  Adjacency adjacency = Adjacency::build_valid(0, {});
  // Per atom, the bonds added since the last rebuild, entered at both ends.
  std::vector<std::vector<AdjacencyEntry>> pending_neighbors;
  // Whether some pending list is non-empty; kept by the editor's additions
  // so that a refresh per removed atom does not scan every list.
  bool has_pending = false;
  // A flag list may be shorter than its rows while editing (a missing flag
  // is clear); flags are only ever set.
  std::vector<bool> removed_atoms;
  std::vector<bool> removed_bonds;
  // Rows below these counts are source rows; the rest were appended.
  size_t source_atom_count = 0;
  size_t source_bond_count = 0;

  static TopologyEditor from_topology(TopologyBlock topology);
  static TopologyEditor from_shared_topology(const TopologyBlock& topology);

  // Appends an atom row (its id set to its index) with an empty pending list
  // and a clear flag; it has no source row in the mapping.
  AtomId append_atom(Atom atom);

  // Rebuilds the adjacency when bonds were added since the last rebuild.
  void refresh_adjacency();

  // The bond joining a and b: the adjacency row of a, then its pending list.
  // Removal flags are not consulted.
  std::expected<std::optional<BondId>, TopologyEditError> bond_between(AtomId a, AtomId b) const;

  // Appends a new bond of the given order; returns the new bond count.
  std::expected<size_t, TopologyEditError> add_bond_with_order(AtomId begin, AtomId end, BondOrder order);
  // Appends a copy of `bond` with its id set to its new index.
  std::expected<size_t, TopologyEditError> add_bond(Bond bond);

  // Flags the atom and every bond at it (the adjacency is refreshed first).
  std::expected<void, TopologyEditError> remove_atom(AtomId atom);
  // Flags the first bond row joining a and b, in `flags`; no bond, no change.
  std::expected<void, TopologyEditError> remove_bond_between(AtomId a, AtomId b, std::vector<bool>& flags);
  std::expected<void, TopologyEditError> remove_bond_between(AtomId a, AtomId b) {
    return remove_bond_between(a, b, removed_bonds);
  }

  bool atom_removed(size_t atom) const { return atom < removed_atoms.size() && removed_atoms[atom]; }
  bool bond_removed(size_t bond) const { return bond < removed_bonds.size() && removed_bonds[bond]; }
};

// Consumes the editor. On failure nothing of the batch survives.
std::expected<std::pair<TopologyBlock, TopologyMapping>, TopologyEditError> apply_edit(TopologyEditor editor);

// Before the batch is applied: a double bond with a Z, E, cis or trans label
// that stays but loses a stereo reference (the atom goes, or its bond to the
// double bond's end) takes as reference the one other neighbour that its end
// keeps. The end's two substituents lie on opposite sides, so the label
// becomes the cis or trans of the new references, and the configuration
// itself is unchanged. An end that keeps no such neighbour, or more than
// one, is left for the batch to clear.
void move_stereo_references_off_removals(TopologyEditor& editor);

// Before bond `bond` is deleted: every other bond at one of its ends that
// uses the far end as a stereo reference loses its references (Cis and
// Trans become None). `bond` must be below the number of rows.
void clear_adjacent_bond_stereo(std::span<Bond> bonds, size_t bond);

}  // namespace brevantis::model::topology
