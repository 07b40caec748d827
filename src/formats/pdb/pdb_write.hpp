#pragma once

// A molecule as PDB text: one or several models of ATOM/HETATM lines with
// their CONECT records, optional TER and MASTER records, END. Only stored
// coordinates are written; bond orders are those of a Kekule form.

#include <cstdint>
#include <expected>
#include <string>

#include "formats/mol_write/mol_write_params.hpp"
#include "formats/pdb/pdb_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::formats::pdb {

// Flavor flags of the writer.
inline constexpr uint32_t kConectMultipleOnly = 2;
inline constexpr uint32_t kConectBothDirections = 4;
inline constexpr uint32_t kConectNoMultiplicity = 8;
inline constexpr uint32_t kMasterRecord = 16;
inline constexpr uint32_t kTerRecord = 32;

struct PdbWriteParams {
  mol_write::MolCoordinateSelection coordinate_selection;
  bool all_conformers = false;
  uint32_t flavor = 0;
};

std::expected<std::string, PdbWriteError> molecule_to_pdb_block(const model::TopologyBlock& topology,
                                                                const model::CoordinateBlock& coordinates,
                                                                const model::properties::MoleculeProperties& properties,
                                                                const PdbWriteParams& params);

// The two characters after the element in a generated atom name, for the
// `count`-th atom (from 1) of its element.
std::string default_atom_name(uint32_t count);

}  // namespace brevantis::formats::pdb
