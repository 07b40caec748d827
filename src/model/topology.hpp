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
  static TopologyBlock from_valid_parts(std::vector<Atom> atoms, std::vector<Bond> bonds, Adjacency adjacency,
                                        std::vector<SubstanceGroup> substance_groups,
                                        std::vector<StereoGroup> stereo_groups);

  TopologyBlock(const TopologyBlock& other);
  TopologyBlock(TopologyBlock&& other) noexcept
      : atoms_(std::move(other.atoms_)),
        bonds_(std::move(other.bonds_)),
        adjacency_(std::move(other.adjacency_)),
        substance_groups_(std::move(other.substance_groups_)),
        stereo_groups_(std::move(other.stereo_groups_)),
        holds_(std::exchange(other.holds_, false)) {}
  TopologyBlock& operator=(const TopologyBlock& other);
  TopologyBlock& operator=(TopologyBlock&& other) noexcept {
    if (this != &other) {
      if (holds_) release();
      std::construct_at(this, std::move(other));
    }
    return *this;
  }
  // A block that was moved from, the most common one to drop, holds no
  // storage and is dropped without a call. Otherwise gives the storage of the
  // atom, bond and adjacency lists to the thread's shelf of spare lists (see
  // `atom_rows`).
  ~TopologyBlock() {
    if (holds_) release();
  }

  // Empty lists with room for `capacity` rows, taken from the storage that
  // blocks dropped on this thread gave back. Molecules are read and dropped
  // one after another, and their lists are too large for the allocator's
  // cheap paths; reusing them saves the large allocations of a molecule.
  // The shelf keeps a few lists of moderate size, so memory stays flat.
  static std::vector<Atom> atom_rows(size_t capacity);
  static std::vector<Bond> bond_rows(size_t capacity);

  // A deep copy; nothing is shared between the two blocks.
  TopologyBlock clone() const { return *this; }

  const std::vector<Atom>& atoms() const { return atoms_; }
  const std::vector<Bond>& bonds() const { return bonds_; }
  const Adjacency& adjacency() const { return adjacency_; }
  const std::vector<SubstanceGroup>& substance_groups() const { return substance_groups_; }
  const std::vector<StereoGroup>& stereo_groups() const { return stereo_groups_; }

  size_t atom_count() const { return atoms_.size(); }
  size_t bond_count() const { return bonds_.size(); }
  const Atom& atom(AtomId id) const { return atoms_[id.value]; }
  const Bond& bond(BondId id) const { return bonds_[id.value]; }
  // The bond joining two atoms, if any (a scan of the first atom's row).
  std::optional<BondId> bond_between(AtomId a, AtomId b) const;

  // Hands the lists back to a caller that rebuilds the block (the editor);
  // the adjacency is derived and is not returned.
  struct Parts {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    std::vector<SubstanceGroup> substance_groups;
    std::vector<StereoGroup> stereo_groups;
  };
  Parts into_parts() &&;

  bool operator==(const TopologyBlock& other) const;

 private:
  // The empty adjacency holds its one offset.
  TopologyBlock() : atoms_(), bonds_(), adjacency_(), substance_groups_(), stereo_groups_(), holds_(true) {}
  // Takes the lists over as they are; no empty adjacency is made first.
  TopologyBlock(std::vector<Atom>&& atoms, std::vector<Bond>&& bonds, Adjacency&& adjacency,
                std::vector<SubstanceGroup>&& substance_groups, std::vector<StereoGroup>&& stereo_groups)
      : atoms_(std::move(atoms)),
        bonds_(std::move(bonds)),
        adjacency_(std::move(adjacency)),
        substance_groups_(std::move(substance_groups)),
        stereo_groups_(std::move(stereo_groups)),
        holds_(true) {}
  friend class TopologyFieldRows;

  // Hands the storage on and ends the lists' lifetime.
  void release() noexcept;

  // Each list sits in its own union so that its destructor runs only from
  // `release`: a block whose lists own no storage (moved from, or empty) is
  // dropped by testing `holds_` alone.
  union {
    std::vector<Atom> atoms_;
  };
  union {
    std::vector<Bond> bonds_;
  };
  union {
    Adjacency adjacency_;
  };
  union {
    std::vector<SubstanceGroup> substance_groups_;
  };
  union {
    std::vector<StereoGroup> stereo_groups_;
  };
  // False only while no list owns storage: set by every path that can put
  // storage in the lists, cleared by moving the block away.
  bool holds_ = false;
};

void debug_fmt(DebugWriter& w, const TopologyBlock& t);

}  // namespace brevantis::model
