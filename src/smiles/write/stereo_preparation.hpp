#pragma once

// Stereo perception on the writer's working copy. A molecule whose stereo was
// never perceived (no "_StereochemDone") has it perceived before it is
// written, so that the written marks are the ones perception confirms:
// `clean_stereo` drops the marks that describe no stereo element.

#include <cstdint>
#include <expected>

#include "model/molecule_properties.hpp"
#include "rings/ring_info.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

// What the molecule properties say of earlier stereo perception: its mark
// set by a caller, set by perception (listed as computed), or absent.
enum class StereochemDoneState : uint8_t { Stored, Computed, Absent };

std::expected<StereochemDoneState, SmilesError> stereochem_done_state(const model::MoleculeProperties* properties);

// Perceives stereo on a copy of `source`, the block the rows were taken from,
// and takes back into the rows the atoms' tags and hydrogen data, the bonds'
// directions and stereo, and the computed properties perception left on
// them.
std::expected<void, SmilesError> perceive_stereo_into(WriterRows& rows, const model::TopologyBlock& source,
                                                      const rings::RingInfo* ring_info, bool clean_stereo);

}  // namespace brevantis::smiles::writer
