#pragma once

// The writer's first look at a molecule: the stereo it refuses to write, and
// what the later steps may pass over because no atom or bond needs it.

#include <cstdint>
#include <expected>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::writer {

// What the first look at the molecule found besides refusals.
struct StereoScan {
  bool chiral_atoms = false;  // a chiral tag on some atom
  bool metal_atoms = false;   // some atom is outside the non-metals
  // Bonds, read only without the extension data: a direction or a
  // double-bond configuration, an "any" configuration, a dative bond.
  bool bond_marks = false;
  bool any_stereo_bonds = false;
  bool dative_bonds = false;
  // No atom needs a closer look to be written (`atom_needs_closer_look`).
  bool unmarked_organic_atoms = false;
  // Some atom's store holds a key its token reads (`holds_token_keys`).
  bool token_keys = false;
  // Some atom's store may hold a ring-stereo list; none does otherwise.
  bool ring_stereo_lists = false;
  // Every bond is a real edge (found only where the bonds are read), and
  // whether the scan marked them, or marked the ring record's ring bonds.
  bool all_edges = false;
  bool edges_marked = false;
  bool record_flags_marked = false;
};

// With `edges`, the bond loop also sets it to the bonds' "is a real edge"
// flags, or with `ring_record` too to the flags `cycle_flags_from_ring_record`
// gives, which the record must give for the topology (left unspecified with
// the extension data, which skips the loop).
std::expected<StereoScan, SmilesError> refuse_unwritable_stereo(const model::TopologyBlock& topology,
                                                                bool keep_extension_data,
                                                                std::vector<uint8_t>* edges,
                                                                const rings::RingInfo* ring_record);

}  // namespace brevantis::smiles::writer
