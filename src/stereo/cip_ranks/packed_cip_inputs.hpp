#pragma once

// The CIP ranking's inputs in narrow rows, for ranks that wait for a reader
// long after the perception that read the inputs is done: a held molecule
// keeps about six bytes per atom and three per neighbour instead of the
// ranking's rows, and widens them again when its ranks are first asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::stereo::cip_ranks {

class PackedCipInputs {
 public:
  // The invariants, neighbour table and hydrogens of `inputs` in narrow
  // rows; nullopt where some value does not fit them (an invariant past 32
  // bits, more than 255 hydrogens or a weight past 255), which only unusual
  // inputs have.
  static std::optional<PackedCipInputs> pack(const CipRankInputs& inputs);

  // Fills `out` with the inputs packed, as their reading leaves them (no
  // screen rows or proofs kept): ranking `out` gives the ranks of the
  // inputs packed.
  void unpack(CipRankInputs& out) const;

 private:
  PackedCipInputs(uint32_t atoms, uint32_t slots, bool wide);
  size_t neighbor_bytes() const { return wide_ ? 4 : 2; }

  // One allocation: the invariants (4 bytes an atom), the neighbours (2
  // bytes a slot, 4 in a molecule of more than 65,536 atoms), then the
  // hydrogens and slot counts (a byte an atom each) and the weights (a byte
  // a slot).
  std::unique_ptr<uint8_t[]> rows_;
  uint32_t atoms_ = 0;
  uint32_t slots_ = 0;
  bool wide_ = false;
};

}  // namespace brevantis::stereo::cip_ranks
