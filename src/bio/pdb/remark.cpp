// The walk over the REMARK lines: dispatch by REMARK number, REMARK 2
// (resolution), REMARK 300 (assembly detail text) and the resolution taken
// from the refinement when no REMARK 2 gave one.

#include <cmath>

#include "bio/pdb/remark.hpp"

namespace brevantis::bio::pdb {
namespace {

using MetaError = PdbRemarkMetadataError;

// Bytes 0x80 to 0xBF stand only inside a multi-byte UTF-8 character, so finding one at a cut
// offset means the cut would split a character.
bool is_continuation_byte(uint8_t c) { return c >= 0x80 && c <= 0xBF; }

// Columns 8 to 10: up to two whitespace bytes, one sign, then digits.
int32_t remark_number_of(std::string_view line) {
  // There is no length check here because read_remarks passes on only lines longer than 11 bytes.
  // "REMARK 350" gives 350, "REMARK   2" skips two blanks and gives 2, and a field without digits
  // gives 0, which read_line ignores.
  size_t i = 7;
  const size_t end = 10;
  for (int k = 0; k < 2 && i < end && is_space(static_cast<uint8_t>(line[i])); ++k) ++i;
  bool negative = false;
  if (i < end && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int32_t value = 0;
  for (; i < end && line[i] >= '0' && line[i] <= '9'; ++i) value = value * 10 + (line[i] - '0');
  return negative ? -value : value;
}

std::expected<void, MetaError> read_remark2(std::string_view line, PdbReaderState& state) {
  // A resolution of 0.0 means not set yet, so the first value found is kept, whether it came from
  // here or from a refinement.
  if (state.resolution != 0.0 || line.size() <= 7) return {};
  if (line.find("ANGSTROM") == std::string_view::npos) return {};
  // The number is taken from offsets 23 to 29, so the line must hold at least 30 bytes.
  if (line.size() < 30) return std::unexpected(MetaError::UndefinedResolutionField{line.size()});
  set_number(state.resolution, line.substr(23, 7));
  return {};
}

std::expected<void, MetaError> read_remark300(std::string_view line, PdbReaderState& state) {
  std::string& detail = state.metadata.remark_300_detail;
  // While the detail is empty, lines are skipped until one has "REMARK:" at offset 11; once it
  // holds text, later lines are appended.
  if (detail.empty()) {
    if (line.size() <= 17 || line.substr(11, 7) != "REMARK:") return {};
    if (line.size() > 18 && is_continuation_byte(static_cast<uint8_t>(line[18])))
      return std::unexpected(MetaError::TextBoundaryNotUtf8{18});
    detail = std::string(trim_blanks(line.substr(std::min<size_t>(18, line.size()))));
    return {};
  }
  if (is_continuation_byte(static_cast<uint8_t>(line[11])))
    return std::unexpected(MetaError::TextBoundaryNotUtf8{11});
  std::string_view text = line.substr(11);
  // Only the end is trimmed, so the indentation of a continued line survives.
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  detail.push_back('\n');
  detail.append(text);
  return {};
}

// This runs after each line read, so a high limit from REMARK 3 sets the resolution at once and a
// later REMARK 2 line no longer changes it. Zero and NaN limits are passed over in favour of the
// next refinement.
void resolution_from_refinement(PdbReaderState& state) {
  if (state.resolution != 0.0) return;
  for (const BioRefinementInfo& r : state.metadata.refinement) {
    const double high = r.basic.resolution_high;
    if (high != 0.0 && !std::isnan(high)) {
      state.resolution = high;
      return;
    }
  }
}

std::expected<void, PdbRemarksError> read_line(std::string_view line, PdbReaderState& state) {
  using E = PdbRemarksError;
  const int32_t number = remark_number_of(line);
  switch (number) {
    case 2:
      if (auto r = read_remark2(line, state); !r) return std::unexpected(E::RemarkMetadata{r.error()});
      return {};
    case 3:
      if (auto r = read_remark3(line, state); !r) return std::unexpected(E::Remark3{r.error()});
      return {};
    case 200:
    case 230:
    case 240:
      if (auto r = read_remark_experiment(line, number, state); !r)
        return std::unexpected(E::Remark200{std::move(r).error()});
      return {};
    case 300:
      if (auto r = read_remark300(line, state); !r) return std::unexpected(E::RemarkMetadata{r.error()});
      return {};
    case 350:
      if (auto r = read_remark350(line, state); !r) return std::unexpected(E::Remark350{r.error()});
      return {};
    default:
      return {};
  }
}

}  // namespace

std::expected<void, PdbRemarksError> read_remarks(const std::vector<std::string>& remarks,
                                                  PdbReaderState& state) {
  for (const std::string& text : remarks) {
    std::string_view line(text);
    // Text from the first NUL on is dropped before the length is tested.
    if (const size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    if (line.size() <= 11) continue;
    if (auto r = read_line(line, state); !r) return r;
    resolution_from_refinement(state);
  }
  return {};
}

}  // namespace brevantis::bio::pdb
