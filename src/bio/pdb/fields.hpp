#pragma once

// Decoders of the fixed columns of PDB records. Each reads at most the
// columns it names from a pointer into the reader's line buffer, which
// holds the line followed by NUL bytes, so a full-width read is always safe.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"
#include "bio/source_ids.hpp"
#include "strings/utf8.hpp"

namespace brevantis::bio::pdb {

struct ElementResult {
  uint8_t element = 0;
  bool deuterium = false;  // a "D" that stood for hydrogen
  bool operator==(const ElementResult&) const = default;
};

struct SeqField {
  std::optional<int32_t> number;
  bool has_insertion_code = false;
  uint8_t insertion_code = 0;
};

bool is_blank(uint8_t c);
bool is_digit(uint8_t c);

// Columns 23-27 of an atom record (four of number, one insertion code).
std::expected<SeqField, std::monostate> parse_seq_field(const char* c);
std::expected<ResidueAddress, ResidueAddressError> parse_residue_key(const char* seq, const char* name);
int32_t decode_serial_field(const char* c);
ElementResult element_from_field(const char* name);
ElementResult element_from_symbol(uint8_t x, uint8_t y);
// Width 2 to 10; none when the value does not fit 32 bits.
std::optional<int32_t> parse_int_field(const char* c, size_t width);
std::expected<std::string, PdbSecondaryRecordError> parse_name_field(const char* line, size_t column);
// Replaces row d-1 of the transform and returns d (1 to 3); other digits
// change nothing and give their value, a short line gives 0.
int parse_matrix_row(BioTransform& transform, const char* line, size_t n);
using strings::utf8_valid_up_to;

}  // namespace brevantis::bio::pdb
