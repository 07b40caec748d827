#pragma once

// Kekulé forms of the written fragments: each fragment is kekulized on a copy
// of its own, so that one fragment's Kekulé form never depends on another,
// and the bond orders, aromatic flags and hydrogen data are written back into
// the working copy before the fragment is walked.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

// A fragment cut out of the working copy: copy atom i is source atom
// `source_atoms[i]`, copy bond j is source bond `source_bonds[j]`.
struct FragmentCopy {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<size_t> source_atoms;
  std::vector<size_t> source_bonds;
};

// The selected atoms (ascending) with the bonds between them.
FragmentCopy extract_fragment(const WriterRows& rows, std::span<const size_t> fragment);
// The whole working copy.
FragmentCopy whole_copy(const WriterRows& rows);

// Kekulizes the copy with the writer valences of its source atoms and writes
// bond orders, aromatic flags, hydrogen counts and valences back into `rows`
// and `valences`.
std::expected<void, SmilesError> kekulize_fragment_into(WriterRows& rows, valence::ValenceCache& valences,
                                                        const FragmentCopy& copy,
                                                        const rings::RingInfo* ring_info);

}  // namespace brevantis::smiles::writer
