#pragma once

// The built-in residue dictionary: 367 known component names and one
// not-found row, looked up by name; one-letter expansion; the two-letter
// element codes of selection text.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bio/hierarchy.hpp"

namespace brevantis::bio {

struct ResidueInfo {
  std::string_view name;
  float weight = 0.0f;
  char one_letter_code = ' ';
  uint16_t index = 0;
  uint8_t linking_type = 0;  // 1 peptide, 2 nucleic acid
  uint8_t hydrogen_count = 0;
  ResidueInfoKind kind = ResidueInfoKind::UNKNOWN;

  bool found() const { return kind != ResidueInfoKind::UNKNOWN; }
  bool is_amino_acid() const { return kind >= ResidueInfoKind::AA && kind <= ResidueInfoKind::MAA; }
  bool is_nucleic_acid() const { return kind == ResidueInfoKind::RNA || kind == ResidueInfoKind::DNA; }
  bool is_water() const { return kind == ResidueInfoKind::HOH; }
  bool is_buffer_or_water() const { return kind == ResidueInfoKind::BUF || kind == ResidueInfoKind::HOH; }
  bool is_standard() const { return (one_letter_code & 0x20) == 0; }
  bool is_modified_amino_acid() const { return is_amino_acid() && (one_letter_code & 0x20) != 0; }
  char fasta_code() const { return is_standard() ? one_letter_code : 'X'; }
  bool is_peptide_linking() const { return (linking_type & 1) != 0; }
  bool is_na_linking() const { return (linking_type & 2) != 0; }
};

inline constexpr size_t kResidueTableSize = 368;
inline constexpr uint16_t kResidueNotFound = 367;

extern const std::array<ResidueInfo, kResidueTableSize> RESIDUE_TABLE;

// A row index 0..367; 367 when the name is not in the dictionary.
uint16_t find_residue_info_index(std::string_view name);
inline const ResidueInfo& find_residue_info(std::string_view name) {
  return RESIDUE_TABLE[find_residue_info_index(name)];
}
// None above 367.
std::optional<ResidueInfo> residue_info_checked(size_t index);

std::string_view kind_name(ResidueInfoKind kind);
ResidueKind residue_kind_of(ResidueInfoKind kind);

// The residue name of a one-letter code for the kinds AA, RNA and DNA.
std::optional<std::string_view> expand_one_letter(char code, ResidueInfoKind kind);

// Element number of a two-letter code; 0 unknown, 119 deuterium.
uint8_t element_from_two_chars(uint8_t first, uint8_t second);

// Element number of an upper-case letter that is a whole element symbol; 0 for
// any other byte. 'D' is no symbol of the table: it reads as `deuterium`,
// which each format chooses (hydrogen, or a code of its own).
uint8_t one_letter_element(uint8_t upper, uint8_t deuterium);
// Element number of a two-letter symbol given as two upper-cased bytes; 0 unknown.
uint8_t two_letter_element(uint8_t upper_first, uint8_t upper_second);

}  // namespace brevantis::bio
