#pragma once

// The columns of a PDB ATOM or HETATM record, one layout for the writers of
// molecules and of structures: each writer turns its values into the texts
// to place, and the record aligns them in their columns. A text longer than
// its columns is written whole (the writers refuse or cut such values
// first).

#include <array>
#include <string>
#include <string_view>

namespace brevantis::formats::pdb {

// Each field's columns, counted from 1.
struct AtomRecordFields {
  std::string_view record{};                      // 1-6: "ATOM  " or "HETATM"
  std::string_view serial{};                      // 7-11, right-aligned
  std::string_view name{};                        // 13-16, left-aligned
  char alt_loc = ' ';                             // 17
  std::string_view residue_name{};                // 18-20, right-aligned
  std::string_view chain{};                       // 21-22, right-aligned
  std::string_view sequence{};                    // 23-27: number and insertion code, right-aligned
  std::array<std::string_view, 3> coordinates{};  // 31-38, 39-46, 47-54, right-aligned
  std::string_view occupancy{};                   // 55-60, right-aligned
  std::string_view b_factor{};                    // 61-66, right-aligned
  std::string_view segment{};                     // 73-76, left-aligned
  std::string_view element{};                     // 77-78, right-aligned
  std::string_view charge{};                      // 79-80
};

// The record's line, without its line feed.
std::string atom_record_line(const AtomRecordFields& fields);

}  // namespace brevantis::formats::pdb
