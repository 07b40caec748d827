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
  int32_t any_sign = 0;
  for (size_t i = 0; i < atom_count; ++i) any_sign |= v.explicit_valence[i] | v.implicit_hydrogens[i];
  if (any_sign >= 0) return {};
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
