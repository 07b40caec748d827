// REMARK 350: biological assemblies, their chain lists and the BIOMT
// transformations applied to them. Fields stand at fixed offsets, and a
// line too short for the field about to be read is an error, not a miss.

#include <algorithm>
#include <limits>

#include "bio/numeric.hpp"
#include "bio/pdb/remark.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::pdb {
namespace {

using E = PdbRemark350Error;
using Result = std::expected<void, E>;

constexpr size_t kTextStart = 11;
// The widest read of a BIOMT row ends here; the line is padded with NULs
// to it so that the row reader can read whole fields.
constexpr size_t kPaddedLength = 128;

Result too_short(size_t offset, size_t width, size_t length) {
  return std::unexpected(E::SourceUndefinedAccess{offset, width, length});
}

// The trimmed text of bytes [a, b), cut at the line's end.
std::expected<std::string, E> field_text(std::string_view line, size_t a, size_t b) {
  if (a >= line.size()) return std::string();
  const std::string_view field = trim_field_bytes(line.substr(a, std::min(b, line.size()) - a));
  auto text = owned_text(field);
  if (!text) return std::unexpected(E::TextNotUtf8{a, text.error()});
  return std::move(*text);
}

BioAssembly new_assembly(std::string name) {
  BioAssembly a;
  a.name = std::move(name);
  a.buried_surface_area = a.surface_area = a.solvent_free_energy_change = kBioUnset;
  return a;
}

// Pieces of a chain list between commas and blanks.
std::vector<std::string> split_chain_list(std::string_view text) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || text[i] == ' ')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ',' && text[i] != ' ') ++i;
    if (i > start) pieces.emplace_back(text.substr(start, i - start));
  }
  return pieces;
}

Result read_biomt(std::string_view line, const char* padded, PdbReaderState& state) {
  const size_t length = line.size();
  const auto digit = static_cast<uint8_t>(line[18]);
  const bool row_digit = digit >= '1' && digit <= '3';
  // A row cut before its translation would leave the accumulator's old row
  // in the operator: a row line too short for all four numbers is refused,
  // however short it is.
  if (length <= 67 && row_digit) return too_short(58, 10, length);
  const int row = length < 59 ? 0 : parse_matrix_row(state.biomt_accumulator, padded + 13, length - 13);
  if (row != 3) return {};
  BioAssembly& assembly = state.assemblies.back();
  if (assembly.generators.empty()) return {};
  BioAssemblyOperator op;
  op.name = BV_TRY(field_text(line, 20, 23));
  op.transform = state.biomt_accumulator;
  assembly.generators.back().operators.push_back(std::move(op));
  state.biomt_accumulator = BioTransform::identity();
  return {};
}

Result read_chain_list(std::string_view line, bool opens_generator, BioAssembly& assembly) {
  if (!opens_generator && assembly.generators.empty()) return {};
  const std::string text = BV_TRY(field_text(line, 41, 80));
  if (opens_generator) assembly.generators.emplace_back();
  if (assembly.generators.empty()) return std::unexpected(E::StateInvariantLost{});
  std::vector<std::string>& chains = assembly.generators.back().chains;
  for (std::string& piece : split_chain_list(text)) chains.push_back(std::move(piece));
  return {};
}

enum class KeyAction : uint8_t {
  AuthorDetermined,
  SoftwareDetermined,
  SoftwareUsed,
  BuriedArea,
  SurfaceArea,
  FreeEnergy,
  ApplyChains,
  AndChains
};

struct AssemblyKey {
  std::string_view key;
  size_t colon;
  KeyAction action;
};

constexpr AssemblyKey kAssemblyKeys[] = {
    {"AUTHOR DETERMINED", 44, KeyAction::AuthorDetermined},
    {"SOFTWARE DETERMINED", 51, KeyAction::SoftwareDetermined},
    {"SOFTWARE USED", 24, KeyAction::SoftwareUsed},
    {"TOTAL BURIED SURFACE AREA", 36, KeyAction::BuriedArea},
    {"SURFACE AREA OF THE COMPLEX", 38, KeyAction::SurfaceArea},
    {"CHANGE IN SOLVENT FREE ENERGY", 40, KeyAction::FreeEnergy},
    {"APPLY THE FOLLOWING TO CHAINS", 40, KeyAction::ApplyChains},
    {"                   AND CHAINS", 40, KeyAction::AndChains},
};

// A number field [a, b) that needs the line to reach `needed` bytes.
Result area(std::string_view line, size_t a, size_t b, size_t needed, double& out) {
  if (line.size() < needed) return too_short(a, b - a, line.size());
  set_number(out, line.substr(a, b - a));
  return {};
}

Result apply_key(KeyAction action, std::string_view line, BioAssembly& assembly) {
  const size_t length = line.size();
  switch (action) {
    case KeyAction::AuthorDetermined:
      if (length < 45) return too_short(45, 35, length);
      assembly.oligomeric_details = BV_TRY(field_text(line, 45, 80));
      assembly.author_determined = true;
      return {};
    case KeyAction::SoftwareDetermined:
      if (length < 52) return too_short(52, 28, length);
      assembly.oligomeric_details = BV_TRY(field_text(line, 52, 80));
      assembly.software_determined = true;
      return {};
    case KeyAction::SoftwareUsed:
      assembly.software_name = BV_TRY(field_text(line, 25, 80));
      return {};
    case KeyAction::BuriedArea:
      return area(line, 37, 49, 49, assembly.buried_surface_area);
    case KeyAction::SurfaceArea:
      return area(line, 39, 51, 51, assembly.surface_area);
    case KeyAction::FreeEnergy:
      return area(line, 41, 53, 53, assembly.solvent_free_energy_change);
    case KeyAction::ApplyChains:
      return read_chain_list(line, true, assembly);
    case KeyAction::AndChains:
      return read_chain_list(line, false, assembly);
  }
  return {};
}

}  // namespace

std::expected<void, PdbRemark350Error> read_remark350(std::string_view line, PdbReaderState& state) {
  const size_t length = line.size();
  if (length < 21) return too_short(22, 0, length);
  std::string padded(line);
  padded.resize(std::max(padded.size(), kPaddedLength), '\0');
  const std::string_view text = line.substr(kTextStart);
  const size_t colon_in_text = text.find(':');
  const size_t colon = colon_in_text == std::string_view::npos ? std::numeric_limits<size_t>::max()
                                                               : colon_in_text + kTextStart;
  if (colon == 22 && text.starts_with("BIOMOLECULE")) {
    if (length < 23) return too_short(23, 20, length);
    state.assemblies.push_back(new_assembly(BV_TRY(field_text(line, 23, 43))));
    return {};
  }
  if (state.assemblies.empty()) return {};
  if (text.size() >= 7 && text.starts_with("  BIOMT")) return read_biomt(line, padded.data(), state);
  if (length < 43) return too_short(44, 0, length);
  for (const AssemblyKey& k : kAssemblyKeys) {
    if (k.colon > length + 1) return too_short(k.colon, 0, length);
    if (colon == k.colon && text.starts_with(k.key))
      return apply_key(k.action, line, state.assemblies.back());
  }
  return {};
}

}  // namespace brevantis::bio::pdb
