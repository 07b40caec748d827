/*
 * Obtains valence tables for the aromaticity models and checks tables that already exist. One
 * function runs the strict valence update and rewraps its failure; the other tests the row counts
 * first and the signs of the entries second, so its reads by atom index stay in range.
 */
#include "core/aromaticity_valences.hpp"

#include <utility>

#include "core/valence_errors.hpp"

namespace brevantis::core::aromaticity {

std::expected<ValenceCache, AromaticityError> strict_valences(valence::TopologyRef topology) {
  auto cache = ::brevantis::core::valence::update_property_cache_strict(topology);
  if (!cache) return std::unexpected(AromaticityError::Valence{std::move(cache).error()});
  return std::move(*cache);
}

std::expected<void, AromaticityError> check_valence_rows(const ValenceCache& v, size_t atom_count) {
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
  const int32_t* ev = v.explicit_valence.data();
  const int32_t* ih = v.implicit_hydrogens.data();
  // A bitwise OR keeps a sign bit found in either operand, so the result is negative exactly when
  // some entry is: 4 | 1 gives 5, while 4 | 0 | -1 gives -1.
  int32_t any_sign = 0;
  size_t i = 0;
  for (; i + 4 <= atom_count; i += 4)
    any_sign |= ev[i] | ev[i + 1] | ev[i + 2] | ev[i + 3] | ih[i] | ih[i + 1] | ih[i + 2] | ih[i + 3];
  for (; i < atom_count; ++i) any_sign |= ev[i] | ih[i];
  if (any_sign >= 0) return {};
  // The scan reports the lowest atom with a negative entry, and for that atom the explicit valence
  // ahead of the hydrogens.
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

}  // namespace brevantis::core::aromaticity
