#pragma once

// The built-in table of space-group settings, the lookup of a crystal's
// space group by name or number, and the symmetry images of a crystal.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bio/hall_symbol.hpp"
#include "bio/hierarchy.hpp"

namespace brevantis::bio::spacegroup {

struct SpaceGroupRow {
  std::string hm;         // "P 1 21 1", "F d -3 m"
  std::string qualifier;  // "b1", "cab", "-cba" or empty
  std::string hall;       // "-P 2ab 2bc"
  std::vector<SpaceGroupOp> operations;  // the identity first
  int32_t number = 0;                    // International Tables number, 1-230
  int32_t ccp4 = 0;                      // 0 when the setting has none
  char ext = 0;                          // '1', '2', 'H', 'R' or 0
};

// The 564 settings in table order, read from the embedded texts on first use.
std::span<const SpaceGroupRow> space_group_table();

// The texts the table is built from: the settings with their Hall symbols,
// and the operations of the settings that list them.
std::string_view builtin_settings_text();
std::string_view builtin_operations_text();

// The row a name or number stands for; `alpha` and `gamma` choose between
// the hexagonal and rhombohedral settings of an "R" name without ":H"/":R".
const SpaceGroupRow* find_space_group_by_name(std::string_view name, double alpha, double gamma);

// None for the placeholder cell or an absent or empty name.
const SpaceGroupRow* find_space_group(const BioCrystalInfo& crystal);

// Sets `cs_count` and the images: the crystallographic operations of the
// space group but the identity, then for each NCS operator that was not
// given, its image in fractional coordinates and its products with them.
void setup_symmetry_images(BioCrystalInfo& crystal, const std::vector<BioNcsOperator>& ncs_operators);

}  // namespace brevantis::bio::spacegroup
