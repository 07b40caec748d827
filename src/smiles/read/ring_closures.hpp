#pragma once

// Ring closures become bonds, and chirality read relative to the order in
// which the text lists an atom's neighbours is re-expressed relative to
// storage order (the atom's adjacency row, increasing bond id).

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "ids/ids.hpp"
#include "model/adjacency.hpp"
#include "smiles/read/scanner.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// Working buffers of the two steps, kept across parses.
struct RingClosureWork {
  // Ring number and record position of each record, sorted into the order
  // ring bonds are stored.
  std::vector<uint64_t> ring_order;
  // (atom pair key, stored position), sorted to find repeated ring bonds
  // among many.
  std::vector<std::pair<uint64_t, uint32_t>> ring_pairs;
  std::vector<uint32_t> placeholder_offsets;  // per atom, into `placeholder_order`
  std::vector<uint32_t> placeholder_order;    // placeholder indices grouped by atom
  std::vector<BondId> smiles_order;
  std::vector<uint32_t> positions;
  std::vector<uint8_t> visited;
};

// Appends one bond per ring-closure record to `scan.bonds`: records in
// ascending ring number (equal numbers in closing order), each refused when
// it bonds an atom to itself or repeats an existing bond. The records stay
// in closing order.
std::expected<void, SmilesError> resolve_ring_closures(ScanResult& scan, RingClosureWork& work);

// X's bonds in the order the text lists its neighbours: the bond to the
// preceding neighbour, X's ring bonds in the order their numbers were
// written, then the bonds to later neighbours. Written into `work.smiles_order`;
// returns the number of X's ring placeholders.
std::expected<size_t, SmilesError> smiles_bond_order(uint32_t atom, const ScanResult& scan,
                                                     const model::Adjacency& adjacency,
                                                     RingClosureWork& work);

// Rewrites the chiral tags and permutations of `scan.atoms` relative to
// storage order. Expects resolved ring closures and the adjacency of all
// bonds; does nothing when the scan met no chiral tag.
std::expected<void, SmilesError> adjust_chirality_to_storage_order(ScanResult& scan,
                                                                   const model::Adjacency& adjacency,
                                                                   RingClosureWork& work);

}  // namespace brevantis::smiles
