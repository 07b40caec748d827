#pragma once

// The identifier tests that selections apply to chains and atoms: a chain
// name against a chain list, and an atom's name, element, altloc, flag and
// numeric values against an atom filter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/hierarchy.hpp"

namespace brevantis::bio {

// One list part of a selection: comma-separated names, or everything.
struct CidList {
  std::string text;
  bool all = true;
  bool negate = false;  // accepts what the list does not name
};

// value compared with the atom's occupancy ('q') or B ('b'); comparison
// -1 is "<", 0 "=", 1 ">".
struct CidCondition {
  double value = 0.0;
  int32_t comparison = 0;
  uint8_t property = 0;
};

struct BioAtomFilter {
  CidList names;
  std::optional<std::array<bool, 120>> elements;  // 119 stands for deuterium
  CidList altlocs;
  std::string flags;  // a leading "!" inverts
  std::vector<CidCondition> conditions;
};

struct BioAtomRecordView {
  std::string_view name;
  float occupancy = 0.0f;
  float b_iso = 0.0f;
  uint8_t element = 0;
  uint8_t altloc = 0;  // 0 none
  char flag = 0;
};

// None when the chain has neither an author nor a label identifier.
std::optional<bool> chain_filter_matches(const CidList& chains, const BioChainRow& chain,
                                         BioCoordinateFormat format);
bool atom_filter_matches(const BioAtomFilter& filter, const BioAtomRecordView& atom);

}  // namespace brevantis::bio
