#include "aromaticity/aromaticity_valences.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "valence/valence_errors.hpp"

namespace brevantis::aromaticity {

std::expected<valence::ValenceCache, AromaticityError> strict_valences(valence::TopologyRef topology) {
  auto cache = ::brevantis::valence::update_property_cache_strict(topology);
  if (!cache) return std::unexpected(AromaticityError::Valence{std::move(cache).error()});
  return std::move(*cache);
}

std::expected<void, AromaticityError> check_valence_rows(const valence::ValenceCache& v, size_t atom_count) {
  if (v.explicit_valence.size() != atom_count) {
    return std::unexpected(
        AromaticityError::ValenceAssignmentLength{"explicit_valence", v.explicit_valence.size(), atom_count});
  }
  if (v.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(AromaticityError::ValenceAssignmentLength{
        "implicit_hydrogens", v.implicit_hydrogens.size(), atom_count});
  }
  // Rows are nearly always all valid: a sign bit in either row is looked
  // for in one pass first, and the first fault is found only when there is one.
  // Two rows' entries are read per word; a sign bit sits at bit 31 or 63.
  const int32_t* ev = v.explicit_valence.data();
  const int32_t* ih = v.implicit_hydrogens.data();
  uint64_t any_sign = 0;
  size_t i = 0;
  for (; i + 4 <= atom_count; i += 4) {
    uint64_t words[4];
    std::memcpy(&words[0], ev + i, sizeof(uint64_t));
    std::memcpy(&words[1], ev + i + 2, sizeof(uint64_t));
    std::memcpy(&words[2], ih + i, sizeof(uint64_t));
    std::memcpy(&words[3], ih + i + 2, sizeof(uint64_t));
    any_sign |= words[0] | words[1] | words[2] | words[3];
  }
  for (; i < atom_count; ++i) any_sign |= static_cast<uint32_t>(ev[i] | ih[i]);
  if ((any_sign & 0x8000000080000000ull) == 0) return {};
  for (size_t i = 0; i < atom_count; ++i) {
    if (v.explicit_valence[i] < 0) {
      return std::unexpected(
          AromaticityError::InvalidValenceRow{AtomId(i), "explicit_valence", v.explicit_valence[i]});
    }
    if (v.implicit_hydrogens[i] < 0) {
      return std::unexpected(
          AromaticityError::InvalidValenceRow{AtomId(i), "implicit_hydrogens", v.implicit_hydrogens[i]});
    }
  }
  return {};
}

}  // namespace brevantis::aromaticity
