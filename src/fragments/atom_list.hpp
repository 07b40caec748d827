#pragma once

#include <cstdint>
#include <string_view>

namespace brevantis::fragments {

// Which atom list of a substance group a copy error refers to.
enum class SubstanceGroupAtomList : uint8_t { Atoms = 0, ParentAtoms };

constexpr std::string_view enum_name(SubstanceGroupAtomList l) {
  return l == SubstanceGroupAtomList::Atoms ? "Atoms" : "ParentAtoms";
}

}  // namespace brevantis::fragments
