/*
 * Turns the notes and warnings of a run into English text. A stage's notes go through
 * `append_notes`, which wraps each in a warning of kind `Note`; `warning_text` later hands such a
 * warning back to `note_text`.
 */
#include "conformers/embed_notes.hpp"

#include <fmt/format.h>

namespace brevantis::conformers {

std::string note_text(const EmbedNote& note) {
  switch (note.kind) {
    case EmbedNote::SmoothingFailed:
      return "Could not triangle bounds smooth molecule.";
    case EmbedNote::AtropisomerBondUnused:
      return fmt::format(
          "Atropisomer bond stereochemistry not used for bond {}, which does not have two exo substituents "
          "on "
          "at least one side.",
          note.bond);
  }
  // Reached only for a kind outside the enumerators, which gives an empty text; a new kind needs
  // its own case above.
  return {};
}

std::string warning_text(const EmbedWarning& warning) {
  switch (warning.kind) {
    case EmbedWarningKind::HydrogenRemoval:
      // Returned as stored, so a warning made with `of` instead of `hydrogen_removal` gives an
      // empty string.
      return warning.detail;
    case EmbedWarningKind::MissingExplicitHydrogens:
      return "Molecule does not have explicit Hs. Consider calling AddHs()";
    case EmbedWarningKind::CoordMapIgnored:
      return "Constrained conformer generation (via the coordMap argument) does not work with molecules that "
             "have multiple fragments.";
    case EmbedWarningKind::BoundsMatIgnored:
      return "Conformer generation using a user-provided boundsMat does not work with molecules that have "
             "multiple fragments. The boundsMat will be ignored.";
    case EmbedWarningKind::Note:
      return note_text(warning.note);
    case EmbedWarningKind::Interrupted:
      return "Interrupted, cancelling conformer generation";
  }
  return {};
}

namespace generation {

void append_notes(const std::vector<EmbedNote>& notes, std::vector<EmbedWarning>& warnings) {
  // Appends, so warnings already in the list keep their place.
  for (const auto& note : notes) warnings.push_back(EmbedWarning::of_note(note));
}

}  // namespace generation
}  // namespace brevantis::conformers
