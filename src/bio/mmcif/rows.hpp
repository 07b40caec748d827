#pragma once

// Small readers shared by the mmCIF category readers: values of one row of
// a tag table (raw, unquoted, non-null tests, integers, reals), the twelve
// items of a 3x4 transform, identity columns with a fallback, and the
// sequence number with insertion code of a residue.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/values.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"

namespace brevantis::bio::mmcif {

// The sequence number of a residue address the source leaves out.
inline constexpr int32_t kNoSequenceNumber = std::numeric_limits<int32_t>::min();

// The raw value, quotes included; empty when the column or the cell is absent.
std::string raw_value(const CifTagTable& table, size_t row, size_t column);
// Unquoted; empty for an absent column or cell and for "." and "?".
std::string unquoted_value(const CifTagTable& table, size_t row, size_t column);
// The column is present and the raw value is not "." or "?".
bool has_value(const CifTagTable& table, size_t row, size_t column);
// None for "." and "?"; otherwise the raw text (a missing cell reads as
// empty) as a 32-bit integer.
std::expected<std::optional<int32_t>, CifReadError> optional_int(const CifTagTable& table, size_t row,
                                                                  size_t column);
// A real number: NaN for an absent column or cell and for "." and "?"; a
// text that is no number fails.
std::expected<double, CifReadError> read_real(std::string_view raw);
std::expected<double, CifReadError> read_real(const CifTagTable& table, size_t row, size_t column);
// The same, with NaN for a text that is no number.
double row_real(const CifTagTable& table, size_t row, size_t column);

// M[1][1], M[1][2], M[1][3], V[1], M[2][1], ... V[3].
std::vector<std::string> transform_tags(std::string_view matrix, std::string_view vector);
// Columns 0 to 11 of the row as matrix rows and translation; NaN for null.
std::expected<BioTransform, CifReadError> read_transform_row(const CifTagTable& table, size_t row);

// The column pair of one identity: the author item, then the label item.
struct IdentityColumns {
  size_t primary = 0;
  size_t fallback = 0;
  bool has_fallback = false;
};
// The primary raw value, or the fallback's when the primary is null.
std::string value_with_fallback(const IdentityColumns& pair, const CifTagTable& table, size_t row);

// A sequence-number text (unquoted, empty for null) with an optional raw
// insertion-code value. A letter ending the number is its insertion code.
std::expected<PdbSeqId, InsertionCodeError> parse_sequence_id(std::string_view number,
                                                              std::optional<std::string_view> insertion_code);
// The residue address part of a parsed sequence identifier.
void set_sequence(ResidueAddress& address, const PdbSeqId& seq);

// Texts of at most 4 bytes below 0x80 fit the short identifiers.
bool is_short_id(std::string_view text);

}  // namespace brevantis::bio::mmcif
