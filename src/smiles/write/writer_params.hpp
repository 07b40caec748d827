#pragma once

// The values every SMILES writer entry shares: the options, the read-only
// view of the molecule it writes, and what a successful write returns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/debug.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::valence {
struct ValenceCache;
}  // namespace brevantis::valence

namespace brevantis::smiles {

// Taken by reference and never changed by a writer; the defaults are part of
// the interface.
struct SmilesWriteParams {
  bool isomeric_smiles = true;
  bool kekule = false;
  bool canonical = true;
  bool clean_stereo = true;
  std::optional<size_t> rooted_at_atom;
  bool all_bonds_explicit = false;
  bool all_hydrogens_explicit = false;
  bool include_dative_bonds = true;
  bool ignore_atom_map_numbers = false;

  bool operator==(const SmilesWriteParams&) const = default;
};

inline void debug_fmt(DebugWriter& w, const SmilesWriteParams& p) {
  debug_record(w, "SmilesWriteParams", "isomeric_smiles", p.isomeric_smiles, "kekule", p.kekule, "canonical",
               p.canonical, "clean_stereo", p.clean_stereo, "rooted_at_atom", p.rooted_at_atom,
               "all_bonds_explicit", p.all_bonds_explicit, "all_hydrogens_explicit", p.all_hydrogens_explicit,
               "include_dative_bonds", p.include_dative_bonds, "ignore_atom_map_numbers",
               p.ignore_atom_map_numbers);
}

// The borrowed input of every writer: the molecule's blocks and, when the
// molecule has perceived them, its rings. Coordinates join the view with the
// extension writer, the only one that reads them.
struct DetachedMoleculeView {
  const model::TopologyBlock& topology;
  const model::properties::MoleculeProperties* properties = nullptr;
  const rings::RingInfo* ring_info = nullptr;
  // The molecule's own valence table for this topology, where it holds one:
  // the writer reads it instead of computing the table again.
  const valence::ValenceCache* valences = nullptr;
};

struct SmilesWriteOutput {
  std::string smiles;
  // Atom indices in the order their tokens were written, fragments in
  // output order; bond indices likewise.
  std::vector<size_t> atom_output_order;
  std::vector<size_t> bond_output_order;

  bool operator==(const SmilesWriteOutput&) const = default;
};

}  // namespace brevantis::smiles
