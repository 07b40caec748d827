#pragma once

// Kekulé forms of the written fragments: each fragment is kekulized on a copy
// of its own, so that one fragment's Kekulé form never depends on another,
// and the bond orders, aromatic flags and hydrogen data are written back into
// the working copy before the fragment is walked.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/fragment_copy.hpp"
#include "smiles/write/writer_rows.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles::writer {

// A copy kept from stereo perception, brought up to date for its Kekulé
// form: each bond takes its source bond's direction, configuration and
// order, each atom its atom map from `atom_maps` (when not empty); stereo
// groups stay only with `keep_stereo_groups`. A Cis or Trans bond without
// two reference atoms fails.
std::expected<void, SmilesError> refresh_kekule_copy(FragmentCopy& copy, const WriterRows& rows,
                                                     std::span<const std::optional<uint32_t>> atom_maps,
                                                     bool keep_stereo_groups);

// Writes the valences of a kekulized copy back to its source atoms in
// `working`; dimensions and sources are checked in full before anything is
// written.
std::expected<void, SmilesError> copy_back_fragment_valences(
    valence::ValenceCache& working, const std::optional<valence::ValenceCache>& copied,
    std::span<const size_t> atom_sources);

// Kekulizes the copy with the writer valences of its source atoms and writes
// bond orders, aromatic flags, hydrogen counts and valences back into `rows`
// and `valences`.
std::expected<void, SmilesError> kekulize_fragment_into(WriterRows& rows, valence::ValenceCache& valences,
                                                        const FragmentCopy& copy,
                                                        const rings::RingInfo* ring_info);

// Kekulizes the selected atoms and bonds in place of the whole working
// copy: a ring is assigned only when all of it is selected, and the
// selected atoms and bonds lose their aromatic flags. A partly selected ring
// is thus never asked to be a ring of its own.
std::expected<void, SmilesError> kekulize_selection_into(WriterRows& rows, valence::ValenceCache& valences,
                                                         std::span<const uint8_t> atom_selection,
                                                         std::span<const uint8_t> bond_selection,
                                                         const rings::RingInfo* ring_info);

}  // namespace brevantis::smiles::writer
