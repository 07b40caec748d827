#pragma once

// The driver that runs the feature groups over a prepared record in a fixed
// order, recoding atoms and bonds between groups, and counts every feature
// into hashed counters.

#include <cstdint>
#include <span>

#include "avalon/molecule.hpp"
#include "avalon/preprocess.hpp"

namespace brevantis::avalon {

// Feature families (bits of the flag mask).
inline constexpr uint32_t kScreeningFamilies = 0x007FFFu;
inline constexpr uint32_t kSimilarityFamilies = 0xF00000u;
inline constexpr uint32_t kDefinedFamilies = kScreeningFamilies | kSimilarityFamilies;

struct FeatureRequest {
  std::span<int32_t> counters;  // at least 32
  uint32_t flags = kDefinedFamilies;
  bool is_query = false;
};

// Leaves the record's colours as the last step wrote them.
void set_feature_bits(AvalonMolecule& molecule, const FeatureRequest& request,
                      const AvalonFingerprintState& state);

}  // namespace brevantis::avalon
