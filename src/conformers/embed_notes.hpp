#pragma once

// What a conformer generation run tells its caller without failing: the
// notes the stages of one fragment leave, and the warnings of the whole run,
// which the callers print one per line.

#include <cstdint>
#include <string>
#include <vector>

namespace brevantis::conformers {

// A stage's remark on one fragment; the driver turns each into a warning.
struct EmbedNote {
  enum Kind : uint8_t { SmoothingFailed, AtropisomerBondUnused };
  Kind kind = SmoothingFailed;
  uint64_t bond = 0;  // the bond index of `AtropisomerBondUnused`

  EmbedNote(Kind k = SmoothingFailed, uint64_t bond_index = 0) : kind(k), bond(bond_index) {}
  bool operator==(const EmbedNote&) const = default;
};
std::string note_text(const EmbedNote& note);

enum class EmbedWarningKind : uint8_t {
  HydrogenRemoval,
  MissingExplicitHydrogens,
  CoordMapIgnored,
  BoundsMatIgnored,
  Note,
  Interrupted,
};

struct EmbedWarning {
  EmbedWarningKind kind = EmbedWarningKind::Note;
  EmbedNote note;      // for `Note`
  std::string detail;  // for `HydrogenRemoval`: the removal warning's debug form

  static EmbedWarning of(EmbedWarningKind kind) { return {kind, {}, {}}; }
  static EmbedWarning of_note(EmbedNote note) { return {EmbedWarningKind::Note, note, {}}; }
  static EmbedWarning hydrogen_removal(std::string debug_text) {
    return {EmbedWarningKind::HydrogenRemoval, {}, std::move(debug_text)};
  }
  bool operator==(const EmbedWarning&) const = default;
};
std::string warning_text(const EmbedWarning& warning);

namespace generation {

// One `Note` warning per note, in order.
void append_notes(const std::vector<EmbedNote>& notes, std::vector<EmbedWarning>& warnings);

}  // namespace generation
}  // namespace brevantis::conformers
