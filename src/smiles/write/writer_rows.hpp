#pragma once

// The writer's working copy of a topology, editable field by field. The rows
// are read from the source block until the first edit, which copies them:
// most molecules are written without a single edit, and copying every atom
// and bond record would cost more than the rest of their preparation. Edits
// never add or remove atoms or bonds, so the adjacency of the source stays
// valid for the whole write.

#include <span>
#include <vector>

#include "valence/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles::writer {

struct WriterRows {
  // What every reader sees: the source's rows, or the edited copy.
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  std::vector<model::SubstanceGroup> substance_groups;
  std::vector<model::StereoGroup> stereo_groups;

  WriterRows() = default;
  WriterRows(const WriterRows& other) { *this = other; }
  WriterRows& operator=(const WriterRows& other) {
    if (this == &other) return *this;
    own_atoms_ = other.own_atoms_;
    own_bonds_ = other.own_bonds_;
    owns_atoms_ = other.owns_atoms_;
    owns_bonds_ = other.owns_bonds_;
    own_directions_ = other.own_directions_;
    atoms = owns_atoms_ ? std::span<const model::Atom>(own_atoms_) : other.atoms;
    bonds = owns_bonds_ ? std::span<const model::Bond>(own_bonds_) : other.bonds;
    adjacency_ = other.adjacency_;
    substance_groups = other.substance_groups;
    stereo_groups = other.stereo_groups;
    return *this;
  }

  // Rows over `topology`, which must outlive them.
  static WriterRows from_block(const model::TopologyBlock& topology) {
    WriterRows rows;
    rows.assign_from(topology);
    return rows;
  }

  // The same, in rows kept from an earlier write, reusing their storage.
  void assign_from(const model::TopologyBlock& topology) {
    atoms = topology.atoms();
    bonds = topology.bonds();
    owns_atoms_ = owns_bonds_ = false;
    own_directions_.clear();
    adjacency_ = &topology.adjacency();
    substance_groups.assign(topology.substance_groups().begin(), topology.substance_groups().end());
    stereo_groups.assign(topology.stereo_groups().begin(), topology.stereo_groups().end());
  }

  // The rows for writing, copied on first use. References taken from
  // `atoms` or `bonds` before the first edit still see the source.
  std::vector<model::Atom>& edit_atoms() {
    if (!owns_atoms_) {
      own_atoms_.assign(atoms.begin(), atoms.end());
      atoms = own_atoms_;
      owns_atoms_ = true;
    }
    return own_atoms_;
  }
  std::vector<model::Bond>& edit_bonds() {
    if (!owns_bonds_) {
      own_bonds_.assign(bonds.begin(), bonds.end());
      bonds = own_bonds_;
      owns_bonds_ = true;
    }
    return own_bonds_;
  }

  // A bond's direction as written. The stereo step rewrites no other bond
  // field on most molecules, so it keeps the directions a byte per bond
  // rather than copying every bond record; once kept, they stand over the
  // rows' own, so no edit of a direction through `edit_bonds` may follow.
  model::BondDirection direction(size_t bond) const {
    return own_directions_.empty() ? bonds[bond].direction : own_directions_[bond];
  }
  void set_direction(size_t bond, model::BondDirection d) {
    if (own_directions_.empty())
      keep_directions();
    own_directions_[bond] = d;
  }

  // The source block's adjacency, read in place: edits never add, remove or
  // reconnect bonds.
  const model::Adjacency& adjacency() const { return *adjacency_; }

  // The rows come from a block and no edit moves a bond's ends, so the
  // adjacency matches them as it did in the block.
  valence::TopologyRef view() const {
    valence::TopologyRef ref(atoms, bonds, *adjacency_);
    ref.rows_match = true;
    return ref;
  }
  std::span<const model::AdjacencyEntry> neighbors(size_t atom) const { return adjacency_->neighbors(atom); }

 private:
  void keep_directions() {
    own_directions_.resize(bonds.size());
    for (size_t b = 0; b < bonds.size(); ++b) own_directions_[b] = bonds[b].direction;
  }

  static const model::Adjacency* no_adjacency() {
    static const model::Adjacency empty = model::Adjacency::build_valid(0, {});
    return &empty;
  }

  const model::Adjacency* adjacency_ = no_adjacency();
  std::vector<model::Atom> own_atoms_;
  std::vector<model::Bond> own_bonds_;
  std::vector<model::BondDirection> own_directions_;
  bool owns_atoms_ = false;
  bool owns_bonds_ = false;
};

}  // namespace brevantis::smiles::writer
