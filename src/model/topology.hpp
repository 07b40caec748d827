#pragma once

// The topology of one molecule: atoms, bonds, their adjacency and the group
// annotations. Built only by `from_parts`, which checks every invariant, so
// code that holds a block may rely on them without checking again.

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/optional_box.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"

namespace brevantis::model {

class TopologyBlock {
 public:
  // Takes the lists over. Reports the first violated invariant: adjacency
  // first, then atoms, bonds, substance groups and stereo groups, each in
  // order; on failure the lists are dropped.
  static std::expected<TopologyBlock, TopologyError> from_parts(std::vector<Atom> atoms,
                                                                std::vector<Bond> bonds,
                                                                std::vector<SubstanceGroup> substance_groups,
                                                                std::vector<StereoGroup> stereo_groups);
  static TopologyBlock empty() { return TopologyBlock(); }
  // For readers whose rows are valid by construction (the SMILES parser):
  // takes the lists and the adjacency built from them over unchecked.
  // The lists are taken by reference, so a reader's own are moved once,
  // straight into the block.
  static TopologyBlock from_valid_parts(std::vector<Atom>&& atoms, std::vector<Bond>&& bonds,
                                        Adjacency&& adjacency, std::vector<SubstanceGroup>&& substance_groups,
                                        std::vector<StereoGroup>&& stereo_groups);

  // Empty lists with room for `capacity` rows.
  static std::vector<Atom> atom_rows(size_t capacity);
  static std::vector<Bond> bond_rows(size_t capacity);

  // A deep copy; nothing is shared between the two blocks.
  TopologyBlock clone() const { return *this; }

  const std::vector<Atom>& atoms() const { return atoms_; }
  const std::vector<Bond>& bonds() const { return bonds_; }
  const Adjacency& adjacency() const { return adjacency_; }
  const std::vector<SubstanceGroup>& substance_groups() const {
    return groups_ ? groups_->substance_groups : kNoSubstanceGroups;
  }
  const std::vector<StereoGroup>& stereo_groups() const { return groups_ ? groups_->stereo_groups : kNoStereoGroups; }

  size_t atom_count() const { return atoms_.size(); }
  size_t bond_count() const { return bonds_.size(); }
  const Atom& atom(AtomId id) const { return atoms_[id.value]; }
  const Bond& bond(BondId id) const { return bonds_[id.value]; }
  // The bond joining two atoms, if any (a scan of the first atom's row).
  std::optional<BondId> bond_between(AtomId a, AtomId b) const;

  // An atom's property store, written where it stands: properties take no
  // part in the block's invariants, so there is nothing to check again and
  // no need to open the rows.
  properties::PropertyStore& atom_store_for_edit(size_t atom) { return atoms_[atom].properties.props; }
  // An atom's valence cells as its source recorded them, written the same
  // way: readers store one value per atom, and opening the rows for that
  // would cost more than the writes.
  SourceAtomValenceFacts& source_valence_facts_for_edit(size_t atom) {
    return atoms_[atom].properties.source_valence_facts;
  }

  // Hands the lists back to a caller that rebuilds the block (the editor),
  // with the adjacency they were indexed by.
  struct Parts {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    std::vector<SubstanceGroup> substance_groups;
    std::vector<StereoGroup> stereo_groups;
    Adjacency adjacency;
  };
  Parts into_parts() &&;

  bool operator==(const TopologyBlock& other) const;

  TopologyBlock(const TopologyBlock&) = default;
  TopologyBlock(TopologyBlock&&) = default;
  TopologyBlock& operator=(const TopologyBlock&) = default;
  TopologyBlock& operator=(TopologyBlock&&) = default;
  // A dropped block's atoms mostly hold slots of one deferred column: they
  // leave it together, in one update instead of one per atom.
  ~TopologyBlock() {
    properties::PropertyStore::release_slots(
        atoms_.size(), [&](size_t i) -> properties::PropertyStore& { return atoms_[i].properties.props; });
  }

 private:
  TopologyBlock() = default;
  // Takes the lists over as they are; no empty adjacency is made first.
  TopologyBlock(std::vector<Atom>&& atoms, std::vector<Bond>&& bonds, Adjacency&& adjacency,
                std::vector<SubstanceGroup>&& substance_groups, std::vector<StereoGroup>&& stereo_groups)
      : atoms_(std::move(atoms)),
        bonds_(std::move(bonds)),
        adjacency_(std::move(adjacency)),
        groups_(Groups::of(std::move(substance_groups), std::move(stereo_groups))) {}
  friend class TopologyFieldRows;

  // The group annotations, which few molecules have. Boxed together, so
  // that a block (moved from step to step many times per molecule, and
  // dropped after each move) carries one word for both.
  struct Groups {
    std::vector<SubstanceGroup> substance_groups;
    std::vector<StereoGroup> stereo_groups;

    // Nothing when both lists are empty.
    static OptionalBox<Groups> of(std::vector<SubstanceGroup>&& substance_groups,
                                  std::vector<StereoGroup>&& stereo_groups) {
      if (substance_groups.empty() && stereo_groups.empty()) return std::nullopt;
      return Groups{std::move(substance_groups), std::move(stereo_groups)};
    }
    bool operator==(const Groups&) const = default;
  };
  // The lists handed out by a block that has no groups.
  inline static const std::vector<SubstanceGroup> kNoSubstanceGroups{};
  inline static const std::vector<StereoGroup> kNoStereoGroups{};

  // The list moved out (empty when there is none); the box goes once
  // neither list is left, so either may be taken first.
  std::vector<SubstanceGroup> take_substance_groups();
  std::vector<StereoGroup> take_stereo_groups();

  std::vector<Atom> atoms_;
  std::vector<Bond> bonds_;
  Adjacency adjacency_;
  OptionalBox<Groups> groups_;
};

void debug_fmt(DebugWriter& w, const TopologyBlock& t);

}  // namespace brevantis::model
