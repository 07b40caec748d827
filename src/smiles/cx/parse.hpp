#pragma once

// The extension-block reader, independent of what the block belongs to: the
// SMILES parser, the SMARTS parser and the reaction reader hand it the text
// that starts at the opening "|". Reading never recurses, and every failure
// is a value with the byte offset from the opening bar.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "smiles/cx/records.hpp"

namespace brevantis::smiles::cx {

// Reads the block at the start of `text`; text after the closing bar is not
// looked at. On failure the result keeps the records read so far.
CxExtensions parse_cx_extensions(std::string_view text, std::optional<CxAtomWindow> window = std::nullopt);

// The result as a plain success or failure, for callers that do not replay
// checkpoints; writes the diagnostic line, if any, to standard error.
std::expected<CxParsed, CxParseError> finish_cx_parse(CxExtensions extensions);

enum class CxFieldKind : uint8_t {
  Coordinates,
  AtomLabels,  // or atom values: the reader tells them apart
  AtomProperties,
  EnhancedStereo,
  CoordinateBonds,
  ZeroBonds,
  Radicals,
  RingBondCounts,
  LinkNodes,
  DataSGroup,
  SGroupHierarchy,
  PolymerSGroup,
  Unsaturation,
  SubstitutionCounts,
  VariableAttachments,
  Wedges,
  DoubleBondUnknown,
  DoubleBondCis,
  DoubleBondTrans,
  Unrecognised,
};

// The field that starts at `position` (which must be inside the text).
CxFieldKind classify_cx_field(std::string_view text, size_t position);

// Writes one whole line to standard error.
void write_stderr_line(std::string_view line);

namespace scan {

// Decoded bytes up to (not including) one of `terminators` or the end.
std::expected<std::string, CxParseError> read_cx_text(std::string_view text, size_t& position,
                                                      std::string_view terminators);
std::expected<uint32_t, CxParseError> read_cx_uint(std::string_view text, size_t& position);
// "N.N"
std::expected<std::pair<uint32_t, uint32_t>, CxParseError> read_cx_index_pair(std::string_view text,
                                                                              size_t& position);

}  // namespace scan

}  // namespace brevantis::smiles::cx
