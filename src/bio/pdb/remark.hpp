#pragma once

// REMARK records: the walk over the kept REMARK lines that fills the
// metadata, resolution and assemblies, the readers of each REMARK number,
// and the small field readers they share.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"
#include "bio/pdb/state.hpp"

namespace brevantis::bio::pdb {

// Reads every REMARK line in order; the first failure ends the walk.
std::expected<void, PdbRemarksError> read_remarks(const std::vector<std::string>& remarks,
                                                  PdbReaderState& state);

std::expected<void, PdbRemark3Error> read_remark3(std::string_view line, PdbReaderState& state);
// REMARK 200, 230 and 240; `number` chooses the scattering type.
std::expected<void, PdbRemark200Error> read_remark_experiment(std::string_view line, int number,
                                                              PdbReaderState& state);
std::expected<void, PdbRemark350Error> read_remark350(std::string_view line, PdbReaderState& state);

bool is_space(uint8_t c);  // 0x09 to 0x0D and blank
// Values that hold no number leave their field at its start value (not
// reported) rather than reading as 0.

// Leading whitespace, one sign, digits up to the first other byte; none
// without a digit; a failure when the value does not fit 32 bits.
std::expected<std::optional<int32_t>, std::monostate> parse_remark_int(std::string_view text);
struct LeadingUnsigned {
  uint32_t value = 0;  // 0 without digits
  size_t end = 0;      // where reading stopped
  bool has_digits = false;
};
// Leading whitespace, then unsigned digits; none above 2147483647.
std::optional<LeadingUnsigned> parse_leading_unsigned(std::string_view text);
// Without TAB, LF, CR and blank at both ends.
std::string_view trim_blanks(std::string_view text);
std::string_view trim_trailing_space(std::string_view text);
// An owned copy of valid UTF-8, or the length of the valid prefix.
std::expected<std::string, size_t> owned_text(std::string_view bytes);
// `owned_text` failing with the reader's TextNotUtf8 variant.
template <class E>
std::expected<std::string, E> remark_text(std::string_view bytes) {
  auto text = owned_text(bytes);
  if (!text) return std::unexpected(E(typename E::TextNotUtf8{text.error()}));
  return std::move(*text);
}
// Stores the integer of `value` in `field` when there is one; a value that
// does not fit fails with the reader's range variant.
template <class E>
std::expected<void, E> set_remark_integer(int32_t& field, std::string_view value) {
  const auto n = parse_remark_int(value);
  if (!n) return std::unexpected(E(typename E::IntegerOutsideSourceDefinedRange{}));
  if (*n) field = **n;
  return {};
}
// The number at the start of `text`; none when there is none.
std::optional<double> remark_number(std::string_view text);
// Stores the number of `text` in `field` when there is one.
void set_number(double& field, std::string_view text);
// Non-empty pieces between runs of TAB and blank.
std::vector<std::string_view> split_words(std::string_view text);
// Appends the comma-separated programs of `value` to `metadata.software`.
std::expected<void, PdbRemark3Error> parse_software_list(std::string_view value,
                                                         BioSoftwareClassification classification,
                                                         BioMetadata& metadata);

// A "KEY : value" line of REMARK 3 and REMARK 200: the key starts after
// column 10 and runs to the first colon.
struct RemarkKeyLine {
  size_t key_start = 0;  // offset of the key's first byte
  std::string_view key;  // without trailing whitespace
  std::optional<size_t> colon;
  std::string_view value;  // after the colon, trimmed; empty without one
  std::string_view rest;   // from the value's start to the end of the line
};
RemarkKeyLine split_key_line(std::string_view line);

}  // namespace brevantis::bio::pdb
