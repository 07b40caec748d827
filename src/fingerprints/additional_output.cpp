/*
 * Manages optional result sinks, where an absent sink means that the caller did not ask for it.
 * The methods keep that choice: they make an empty copy with the same sinks, reset sinks for a
 * molecule, and carry entries from a temporary output to a final one under a new id.
 */
#include "fingerprints/additional_output.hpp"

#include <algorithm>

namespace brevantis::fingerprints {

// The result has matching sinks, so it passes the allocation checks of `merge_simulated` against
// this object.
FingerprintAdditionalOutput FingerprintAdditionalOutput::empty_like() const {
  FingerprintAdditionalOutput out;
  if (bitInfoMap) out.bitInfoMap.emplace();
  if (bitPaths) out.bitPaths.emplace();
  if (atomsPerBit) out.atomsPerBit.emplace();
  if (atomCounts) out.atomCounts.emplace();
  if (atomToBits) out.atomToBits.emplace();
  return out;
}

void FingerprintAdditionalOutput::resize_for_atoms(size_t atom_count) {
  if (atomCounts) atomCounts->assign(atom_count, 0);
  if (atomToBits) {
    atomToBits->resize(atom_count);
    // `resize` keeps the lists of atoms already present, so they must be emptied separately.
    for (auto& bits : *atomToBits) bits.clear();
  }
  if (bitInfoMap) bitInfoMap->clear();
  if (bitPaths) bitPaths->clear();
}

namespace {

// Overwrites an entry already stored under `simulated_id`. `to` must hold a sink whenever `from`
// does.
template <class Sink>
void copy_entry(const std::optional<Sink>& from, std::optional<Sink>& to, uint64_t feature_id,
                uint64_t simulated_id) {
  if (!from) return;
  auto it = from->find(feature_id);
  if (it == from->end()) return;
  (*to)[simulated_id] = it->second;
}

}  // namespace

std::expected<void, FingerprintError> FingerprintAdditionalOutput::merge_simulated(
    const FingerprintAdditionalOutput& temporary, FingerprintAdditionalOutput& output, uint64_t feature_id,
    uint64_t simulated_id) {
  // All three checks precede the first write, so a mismatch leaves `output` untouched.
  if (temporary.bitInfoMap.has_value() != output.bitInfoMap.has_value()) {
    return std::unexpected(FingerprintError::PreconditionViolation{"bitInfoMap not allocated"});
  }
  if (temporary.atomToBits.has_value() != output.atomToBits.has_value()) {
    return std::unexpected(FingerprintError::PreconditionViolation{"atomToBits not allocated"});
  }
  if (temporary.bitPaths.has_value() != output.bitPaths.has_value()) {
    return std::unexpected(FingerprintError::PreconditionViolation{"bitPaths not allocated"});
  }
  if (temporary.atomToBits) {
    const auto& from = *temporary.atomToBits;
    auto& to = *output.atomToBits;
    if (to.empty() && !from.empty()) to.resize(from.size());
    for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
      // With feature 5 and simulated id 20, an atom listing 3 and 5 gains 20. Repeating the call
      // appends 20 again.
      if (std::find(from[k].begin(), from[k].end(), feature_id) != from[k].end()) to[k].push_back(simulated_id);
    }
  }
  copy_entry(temporary.bitInfoMap, output.bitInfoMap, feature_id, simulated_id);
  copy_entry(temporary.bitPaths, output.bitPaths, feature_id, simulated_id);
  if (temporary.atomsPerBit && output.atomsPerBit) {
    copy_entry(temporary.atomsPerBit, output.atomsPerBit, feature_id, simulated_id);
  }
  return {};
}

}  // namespace brevantis::fingerprints
