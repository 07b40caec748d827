#pragma once

// How the mmCIF writer spells values: texts through CIF quoting, "?" for
// unknown and "." for inapplicable values, reals at 9 significant digits.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/hierarchy.hpp"
#include "bio/mmcif_write/mmcif_write_errors.hpp"

namespace brevantis::bio::mmcif_write {

std::string quoted(std::string_view text);
std::string quoted_or_dot(std::string_view text);
std::string quoted_or_unknown(std::string_view text);
// A text kept from the structure as it stands. One that is not a plain CIF
// word (empty, with a blank, a quote or a leading "_") is quoted, so that it
// can never shift the columns of a loop; "." and "?" stay null marks.
std::string as_stored(std::string_view text);

std::string real9(double x);
// "?" (or `null`) for NaN.
std::string real_or(double x, std::string_view null = "?");
// Rounded to single precision first, then 6 significant digits.
std::string real_f32(double x);
// A value without a null mark: NaN and the infinities cannot be written.
std::expected<std::string, BioMmcifWriteError> finite_real(double x, std::string_view field,
                                                           std::string (*spell)(double) = real9);

std::string int_text(int64_t v);
// The items joined with ",".
std::string joined(const std::vector<std::string>& items);
std::string ascii_lower(std::string_view text);
std::string int_or(std::optional<int32_t> v, std::string_view null = "?");
// A byte as its character, encoded as UTF-8 and quoted where CIF needs it
// (an altloc "#" would otherwise open a comment).
std::string char_text(uint8_t byte);
std::string char_or(std::optional<uint8_t> byte, std::string_view null = "?");

// The residue's author sequence number (the minimal number marks none).
std::optional<int32_t> author_seq_num(const BioResidueRow& residue);
std::optional<uint8_t> insertion_code(const BioResidueRow& residue);
std::string chain_auth_text(const BioChainRow& chain);

// The element symbol in upper case ("C", "CL"); "" for element 0 or past the table.
std::string upper_symbol(uint8_t element);

BioMmcifWriteError structure_error(BioStructureError e);
BioMmcifWriteError cif_error(CifReadError e);
std::expected<void, BioMmcifWriteError> cif_result(std::expected<void, CifReadError> r);

}  // namespace brevantis::bio::mmcif_write
