#pragma once

// The pieces of CID selection text that the parser and the writer share:
// list parts, residue-number bounds and the written form of a list.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "bio/relationships.hpp"
#include "bio/selection.hpp"
#include "bio/selection_errors.hpp"

namespace brevantis::bio {

// The bytes a chain list refuses; every other list refuses "-" as well.
inline constexpr std::string_view kCidChainRefused = "[]()!/*.:;";
inline constexpr std::string_view kCidListRefused = "-[]()!/*.:;";

// The list part written in text[start, end): a leading "*" or "!" is its
// marker, the rest its text, which must hold none of `refused`.
std::expected<CidList, BioSelectionParseError> parse_cid_list(std::string_view text, size_t start, size_t end,
                                                              std::string_view refused);

struct CidSeqRead {
  CidSeqBound bound;
  size_t position = 0;  // just past what was read
};
// A residue-number bound at `position`; `default_number` where no number
// is written.
std::expected<CidSeqRead, CidSequenceError> parse_cid_seq_bound(std::string_view text, size_t position,
                                                                int32_t default_number);

std::string write_cid_list(const CidList& list);

}  // namespace brevantis::bio
