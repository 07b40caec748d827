#pragma once

// The flat record the fingerprint engine works on: a MOL block's header, its
// atom, bond, atom-list, S-text and property rows with every column as
// written, and the scratch fields that ring perception, preprocessing and the
// feature groups fill in later.
//
// Why this folder has a molecule, a MOL reader, rings and aromaticity of its
// own: the fingerprint's bits are defined on this perception, not on the
// shared one. Its rings are the ring bonds and ring sizes its own search
// finds, its two aromaticity models (alternating double bonds, and a 4n + 2
// count of pi electrons on those rings) differ from those of `aromaticity/`,
// and its preprocessing rewrites hydrogen counts and bond types that the
// shared sanitization keeps. Computed from the shared molecule the same
// features would set other bits, so the shared readers and perception serve
// only to write the MOL block this reader takes in.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brevantis::avalon {

struct AvalonAtom {
  std::string atom_symbol;
  std::string atom_text;
  float x = 0, y = 0, z = 0;
  int32_t mass_difference = 0;
  int32_t charge = 0;
  int32_t radical = 0;
  int32_t stereo_parity = 0;
  int32_t query_h_count = 0;
  int32_t stereo_box = 0;
  int32_t valence = 0;
  int32_t h0_designator = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t mapping = 0;
  int32_t inversion = 0;
  int32_t exact_change = 0;
  int32_t subst_count = 0;
  float value = 0;
  uint32_t ring_size_flags = 0;
  int32_t color = 0;
};

struct AvalonBond {
  std::array<int32_t, 2> atoms{0, 0};  // 1-based, as written
  int32_t bond_type = 0;
  int32_t stereo_symbol = 0;
  int32_t reserved = 0;
  uint32_t ring_size_flags = 0;
  int32_t topology = 0;
  int32_t reaction_mark = 0;
  int32_t spare1 = 0;
  int32_t spare2 = 0;
  int32_t color = 0;
};

struct AvalonSymbolList {
  std::string symbols;  // "C,N,O"
  int32_t atom = 0;     // 1-based
  bool inclusive = true;
};

struct AvalonSTextLine {
  std::string text;
  float x = 0, y = 0;
};

struct AvalonMolecule {
  std::string name;
  std::string user_initials;
  std::string program_name = "DUMMY";
  std::string date;
  std::string time;
  std::string dimensionality;
  std::string comment;
  std::string version;
  std::vector<AvalonAtom> atoms;
  std::vector<AvalonBond> bonds;
  std::vector<AvalonSymbolList> symbol_lists;  // lists read later come first
  std::vector<AvalonSTextLine> stext_lines;
  std::vector<std::string> prop_lines;
  int64_t registry_number = 0;
  int32_t scale1 = 0;
  float scale2 = 0;
  float energy = 0;
  int32_t reserved_count = 0;
  int32_t chiral_flag = 0;
};

}  // namespace brevantis::avalon
