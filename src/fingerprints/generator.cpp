/*
 * Holds the steps of fingerprint generation that do not depend on the environment kind: preparing
 * the molecule, checking arguments and counting bit ids. Preparation and checks report errors
 * before features are computed. The tally gathers ids unsorted, merges them in batches into a
 * sorted list of counts, and narrows those counts to 32 bits when they are read.
 */
#include "fingerprints/generator.hpp"
#include <fmt/format.h>

#include "model/properties/property_errors.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"

namespace brevantis::fingerprints::generator {

std::expected<void, PrepareError> prepare_molecule(const FingerprintMoleculeContext& ctx, bool include_chirality,
                                                   PreparedFingerprintMolecule& prepared) {
  prepared = PreparedFingerprintMolecule{};
  prepared.topology = ctx.topology;
  prepared.properties = ctx.properties;
  // Stereo is assigned only when chirality counts and the molecule is not marked as done;
  // otherwise the caller's own data is used and rings may be null. Without chirality, `properties`
  // is not dereferenced either.
  if (!include_chirality || ctx.properties->props.contains("_StereochemDone")) return {};
  if (ctx.rings == nullptr || !ctx.rings->initialized) {
    return std::unexpected(PrepareError{FingerprintError::PreconditionViolation{"RingInfo not initialized"}});
  }
  auto assigned = stereo::legacy_stereo::assign_stereochemistry_molecule(ctx.topology->clone(), *ctx.valences,
                                                                         *ctx.rings, false, false);
  if (!assigned) return std::unexpected(PrepareError{std::move(assigned.error())});
  prepared.owned_topology = std::move(*assigned);
  prepared.owned_properties = ctx.properties->clone();
  model::properties::PropertyStore& props = prepared.owned_properties->props;
  if (auto ok = props.mark_computed("_StereochemDone"); !ok) return std::unexpected(PrepareError{std::move(ok.error())});
  if (auto ok = props.insert("_StereochemDone", model::properties::PropertyValue::from_int(1)); !ok) {
    return std::unexpected(PrepareError{std::move(ok.error())});
  }
  // Redirected only now that both copies are complete, so a failure above leaves the pointers on
  // the caller's molecule.
  prepared.topology = &*prepared.owned_topology;
  prepared.properties = &*prepared.owned_properties;
  return {};
}

std::string common_arguments_text(const FingerprintArguments& common) {
  return fmt::format("Common arguments : countSimulation={} fpSize={} bitsPerFeature={} includeChirality={}",
                     common.countSimulation ? 1 : 0, common.fpSize, common.numBitsPerFeature,
                     common.includeChirality ? 1 : 0);
}

std::expected<void, FingerprintError> check_common_arguments(const FingerprintArguments& common) {
  if (common.countSimulation && common.countBounds.empty()) {
    return std::unexpected(FingerprintError::PreconditionViolation{"bad count bounds provided"});
  }
  if (common.numBitsPerFeature == 0) {
    return std::unexpected(FingerprintError::PreconditionViolation{"numBitsPerFeature must be >0"});
  }
  return {};
}

std::expected<void, FingerprintError> check_atom_selection(const FingerprintCallArguments& call, size_t atom_count) {
  for (const auto* list : {&call.from_atoms, &call.ignore_atoms}) {
    // An absent list is skipped and an empty one passes.
    if (!*list) continue;
    for (uint32_t a : **list) {
      if (a >= atom_count) {
        return std::unexpected(
            FingerprintError::InvalidArguments{"atom selection contains an atom index outside the molecule"});
      }
    }
  }
  return {};
}

// A linear merge of two sorted runs, with k moving only forward through `counts_`. Pending 7, 3, 7
// with counts (3,2), (5,1) gives (3,3), (5,1), (7,2). `counts_` stays sorted with distinct ids,
// which the next merge relies on.
void BitTally::merge_pending() {
  std::sort(pending_.begin(), pending_.end());
  merged_.clear();
  size_t k = 0;
  for (size_t i = 0; i < pending_.size();) {
    size_t j = i + 1;
    while (j < pending_.size() && pending_[j] == pending_[i]) ++j;
    for (; k < counts_.size() && counts_[k].first < pending_[i]; ++k) merged_.push_back(counts_[k]);
    uint64_t count = j - i;
    if (k < counts_.size() && counts_[k].first == pending_[i]) count += counts_[k++].second;
    merged_.emplace_back(pending_[i], count);
    i = j;
  }
  merged_.insert(merged_.end(), counts_.begin() + static_cast<std::ptrdiff_t>(k), counts_.end());
  pending_.clear();
  // Swapping keeps both buffers' capacity for the next batch.
  std::swap(counts_, merged_);
}

std::expected<void, FingerprintError> BitTally::counts(std::vector<std::pair<uint64_t, int32_t>>& out) {
  // Takes in the last ids, which had not filled a batch.
  merge_pending();
  out.clear();
  for (const auto& [bit, count] : counts_) {
    if (count > 2147483647u) {
      return std::unexpected(
          FingerprintError::UndefinedArithmetic{"FingerprintGenerator::getFingerprintHelper count increment"});
    }
    out.emplace_back(bit, static_cast<int32_t>(count));
  }
  return {};
}

// Elsewhere a fold width of 0 means raw ids, so a zero width has to be refused before it is passed
// on as one.
std::expected<void, FingerprintError> check_folded_width(uint64_t fp_size) {
  if (fp_size == 0) return std::unexpected(FingerprintError::EmptyFingerprint{});
  return {};
}

}  // namespace brevantis::fingerprints::generator
