#pragma once

// The CX-SMARTS block's own failures for what the shared CX field writers
// refuse. Each field's failures take the block's variant; where the field
// writer's error leaves the atom, bond or group unnamed, the row whose
// property cannot be read is found again here. The checks cover failures of
// the block that the shared writers pass over in silence.

#include <expected>
#include <span>

#include "model/properties/property_store.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/smiles_errors.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/wedge_state.hpp"

namespace brevantis::smarts {

SmartsWriteError coordinate_output_error(smiles::SmilesError e);
SmartsWriteError atom_label_error(const model::TopologyBlock& topology, std::span<const size_t> atom_order,
                                  smiles::SmilesError e);
SmartsWriteError atom_property_error(smiles::SmilesError e);
SmartsWriteError wedge_field_error(const model::TopologyBlock& topology, std::span<const size_t> bond_order,
                                   const stereo::atropisomer::WedgeMap& wedges,
                                   const stereo::atropisomer::ConformerChoice& conformer,
                                   smiles::SmilesError e);
SmartsWriteError bond_list_error(smiles::SmilesError e);
SmartsWriteError substance_group_error(const model::TopologyBlock& topology,
                                       std::span<const size_t> bond_order, smiles::SmilesError e);
// Link nodes, and whatever a field writer reports that the block has no
// variant of its own for.
SmartsWriteError field_error(smiles::SmilesError e);

// Cis and Trans double bonds of large rings need their reference atoms, and
// the neighbours they are compared with need output positions.
std::expected<void, SmartsWriteError> check_ring_bond_stereo(const model::TopologyBlock& topology,
                                                             std::span<const size_t> atom_order,
                                                             std::span<const size_t> bond_order,
                                                             const rings::RingInfo& rings);
// Crossing-bond lists stored as the properties "XBHEAD" and "XBCORR" cannot
// be written; the group's own lists are.
std::expected<void, SmartsWriteError> check_polymer_crossing_properties(const model::TopologyBlock& topology);
// The output-index counter the substance-group fields start from.
std::expected<void, SmartsWriteError> check_output_index(const model::properties::PropertyStore& properties);

}  // namespace brevantis::smarts
