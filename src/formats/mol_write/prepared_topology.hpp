#pragma once
// The rows a prepared MOL block is written from. Most blocks change nothing
// in their molecule's atoms: the rows then lend the source's atoms and
// adjacency and hold only the bonds that kekulization rewrote (or lend the
// source's bonds too), and the whole block that the wedge and stereo-group
// steps read is built from them on first need. Either way the rows read as
// the block the writer would otherwise copy.

#include <span>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::formats::mol_write {

class PreparedTopology {
 public:
  // The lists a block leaves for the next one, so that a thread writing one
  // molecule after another reuses their capacity.
  struct Storage {
    model::TopologyBlock block = model::TopologyBlock::empty();
    std::vector<model::Bond> bonds;
  };

  PreparedTopology() = default;
  explicit PreparedTopology(Storage&& storage)
      : block_(std::move(storage.block)), kekule_bonds_(std::move(storage.bonds)) {}
  Storage release() && { return {std::move(block_), std::move(kekule_bonds_)}; }

  // The rows are `block`, this topology's own.
  void own(model::TopologyBlock block);
  // The rows are the source's, which outlives this topology, as they stand.
  void lend(const model::TopologyBlock& source);
  // The rows are the source's atoms and adjacency with the bonds of
  // `bond_storage`, one per bond of the source: the Kekulé bonds of a run
  // that changed no atom field but the atoms' aromatic flags, which the
  // built block has cleared.
  void lend_atoms(const model::TopologyBlock& source);
  // The lists `lend_atoms` reads and `own` takes, for a run to write its
  // rows into.
  std::vector<model::Bond>& bond_storage() { return kekule_bonds_; }
  model::TopologyBlock& block_storage() { return block_; }

  std::span<const model::Atom> atoms() const { return atom_rows().atoms(); }
  std::span<const model::Bond> bonds() const {
    return backing_ == Backing::LentAtoms ? std::span<const model::Bond>(kekule_bonds_) : atom_rows().bonds();
  }
  const model::Adjacency& adjacency() const { return atom_rows().adjacency(); }
  size_t atom_count() const { return atom_rows().atom_count(); }
  size_t bond_count() const { return bonds().size(); }
  const model::Atom& atom(AtomId id) const { return atoms()[id.value]; }
  const model::Bond& bond(BondId id) const { return bonds()[id.value]; }
  const std::vector<model::SubstanceGroup>& substance_groups() const {
    return atom_rows().substance_groups();
  }
  const std::vector<model::StereoGroup>& stereo_groups() const { return atom_rows().stereo_groups(); }

  // The rows as one block, built from them the first time lent atoms need
  // one; from then on the rows are the block's.
  const model::TopologyBlock& block() const;
  // The same for a step that changes fields of the block.
  model::TopologyBlock& block_for_edit();

 private:
  enum class Backing : uint8_t { Own, Lent, LentAtoms };
  const model::TopologyBlock& atom_rows() const { return source_ != nullptr ? *source_ : block_; }
  void build_block() const;

  // Mutable: building the block on a reader's first need changes what
  // backs the rows, never what they read.
  mutable Backing backing_ = Backing::Own;
  mutable const model::TopologyBlock* source_ = nullptr;
  mutable model::TopologyBlock block_ = model::TopologyBlock::empty();
  std::vector<model::Bond> kekule_bonds_;
};

}  // namespace brevantis::formats::mol_write
