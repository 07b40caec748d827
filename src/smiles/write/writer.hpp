#pragma once

// The SMILES writer: a molecule view to SMILES text. The molecule is never
// changed; every step works on a private copy of its topology. The text is a
// pure function of the view and the options, so identical molecules give
// identical text.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::smiles::writer {

// `keep_extension_data` is set by the CXSMILES writer only; `random_state`,
// given only by random SMILES, chooses start atoms and neighbour order.
std::expected<SmilesWriteOutput, SmilesError> write_detached_smiles(const DetachedMoleculeView& view,
                                                                    const SmilesWriteParams& params,
                                                                    bool keep_extension_data,
                                                                    uint32_t* random_state = nullptr);

// The text of `write_detached_smiles` without the extension data, for
// callers that read nothing else: no output order is recorded.
std::expected<std::string, SmilesError> write_detached_text(const DetachedMoleculeView& view,
                                                            const SmilesWriteParams& params,
                                                            uint32_t* random_state = nullptr);

// The identity key of a stereoisomer candidate: its canonical isomeric SMILES
// with the default options and without the extension data, so that two
// candidates share a key exactly when they are the same stereoisomer.
std::expected<std::string, SmilesError> write_detached_smiles_stereo(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties);

// The identity key of a tautomer: the same text as the stereoisomer key, so
// that two tautomers share a key exactly when they are the same molecule. It
// reads only the topology and the molecule properties; valences and rings
// are perceived afresh.
std::expected<std::string, SmilesError> write_detached_smiles_tautomer(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties);

}  // namespace brevantis::smiles::writer

namespace brevantis::smiles {

// The SMILES text of a molecule, as `Molecule.to_smiles` writes it.
std::expected<std::string, SmilesWriteError> to_smiles_with_params(const DetachedMoleculeView& view,
                                                                   const SmilesWriteParams& params);

// `count` non-canonical texts of a molecule, each starting its fragments at
// random atoms and visiting neighbours in random order, drawn from the
// process-wide generator (`seed` as its seeding rule says).
std::expected<std::vector<std::string>, SmilesWriteError> to_random_smiles_with_params(
    const DetachedMoleculeView& view, uint32_t count, uint32_t seed, const RandomSmilesWriteParams& params);

}  // namespace brevantis::smiles
