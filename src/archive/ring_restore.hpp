#pragma once

// Ring records back into ring information for a topology of known size:
// every list bounded and every index checked before the tables are used.

#include <cstdint>
#include <span>

#include "archive/payload.hpp"
#include "archive/records/ring.hpp"
#include "model/bond.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::archive {

// `bonds` are the topology's: their count bounds the record's bond extent,
// and a decomposition must have been computed on their graph.
ArchiveResult<rings::RingInfo> ring_info_from_record(records::RingRecord record, uint64_t atom_count,
                                                     std::span<const model::Bond> bonds);

ArchiveResult<ringdecomposer::RingDecomposition> decomposition_from_record(records::RdlRecord record,
                                                                           uint64_t atom_count);

// Rows beyond the row limit, outer or inner, fail.
ArchiveResult<void> check_bounded_rows(const records::IndexRows& rows);

ArchiveError row_limit_exceeded();
ArchiveError invalid_molecule_text(std::string_view text);

}  // namespace brevantis::archive
