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

std::expected<void, FingerprintError> count_bits(std::vector<uint64_t>& bits,
                                                 std::vector<std::pair<uint64_t, int32_t>>& counts) {
  std::sort(bits.begin(), bits.end());
  counts.clear();
  for (size_t i = 0; i < bits.size();) {
    size_t j = i + 1;
    while (j < bits.size() && bits[j] == bits[i]) ++j;
    if (j - i > 2147483647u) {
      return std::unexpected(
          FingerprintError::UndefinedArithmetic{"FingerprintGenerator::getFingerprintHelper count increment"});
    }
    counts.emplace_back(bits[i], static_cast<int32_t>(j - i));
    i = j;
  }
  return {};
}

}  // namespace brevantis::fingerprints::generator
