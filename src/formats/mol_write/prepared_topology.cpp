/*
 * Moves the rows between three backings, owned, lent whole or lent with rewritten bonds, and turns
 * a lent one into an owned block by copying or kekulizing it on first need.
 */
#include "formats/mol_write/prepared_topology.hpp"

#include "kekulize/kekulize.hpp"

namespace brevantis::formats::mol_write {

void PreparedTopology::own(model::TopologyBlock block) {
  block_ = std::move(block);
  source_ = nullptr;
  backing_ = Backing::Own;
}

void PreparedTopology::lend(const model::TopologyBlock& source) {
  source_ = &source;
  backing_ = Backing::Lent;
}

void PreparedTopology::lend_atoms(const model::TopologyBlock& source) {
  source_ = &source;
  backing_ = Backing::LentAtoms;
}

void PreparedTopology::build_block() const {
  if (backing_ == Backing::LentAtoms) {
    block_ = kekulize::kekulized_block(*source_, kekule_bonds_, std::move(block_));
  } else {
    block_ = *source_;
  }
  // Cleared only after the block is filled, since both branches read through it; from here on
  // `atom_rows` answers from `block_`.
  source_ = nullptr;
  backing_ = Backing::Own;
}

const model::TopologyBlock& PreparedTopology::block() const {
  if (backing_ == Backing::Lent) return *source_;
  if (backing_ == Backing::LentAtoms) build_block();
  return block_;
}

model::TopologyBlock& PreparedTopology::block_for_edit() {
  if (backing_ != Backing::Own) build_block();
  return block_;
}

}  // namespace brevantis::formats::mol_write
