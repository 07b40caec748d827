#include "hydrogens/chemistry_stage.hpp"

#include <utility>

#include "hydrogens/hydrogens_remove.hpp"
#include "sanitize/sanitize.hpp"

namespace brevantis::hydrogens {

namespace {

using Failure = std::unexpected<ChemistryStageFailure>;

template <class E>
Failure fail(E error) {
  return Failure(ChemistryStageFailure{std::move(error)});
}

std::expected<void, ChemistryStageFailure> remove(ReadParts& parts, const ChemistryStageOptions& options,
                                                  ChemistryStageResult& perceived) {
  RemoveHsParams removal = options.removal;
  removal.sanitize = options.sanitize;
  RemovalResults removed;
  removed.input_lenient_table_succeeds = parts.facts.lenient_table_succeeds;
  removed.input_untagged = parts.facts.untagged;
  removed.input_hydrogen_free = parts.facts.hydrogen_free;
  auto r = remove_hs_in_place(parts.topology, parts.coordinates, parts.properties, removal, removed);
  if (!r) return fail(std::move(r).error());
  perceived.valences = std::move(removed.valences);
  perceived.removal_rings = std::move(removed.ring_info);
  return {};
}

std::expected<void, ChemistryStageFailure> sanitize_all(ReadParts& parts, const ChemistryStageOptions& options,
                                                        ChemistryStageResult& perceived) {
  auto outcome = sanitize::sanitize_mol(std::move(parts.topology), sanitize::SanitizeOperations::kAllBits);
  if (!outcome) return fail(std::move(outcome).error());
  parts.topology = std::move(outcome->topology);
  if (options.record_aromatic_count) {
    if (auto r = parts.properties.props.clear_computed(); !r) return fail(std::move(r).error());
    if (outcome->aromatic_ring_count) {
      auto count = sanitize::num_arom_value(*outcome->aromatic_ring_count);
      if (!count) return fail(std::move(count).error());
      if (auto r = sanitize::set_num_arom_property(parts.properties, *count); !r) return fail(std::move(r).error());
    }
  }
  perceived.valences = outcome->valences();
  perceived.rings = std::move(outcome->ring_info);
  return {};
}

}  // namespace

std::expected<ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    ReadParts parts, const ChemistryStageOptions& options) {
  ChemistryStageResult perceived;
  if (options.remove_hs) {
    if (auto r = remove(parts, options, perceived); !r) return std::unexpected(std::move(r).error());
  } else if (options.sanitize) {
    if (auto r = sanitize_all(parts, options, perceived); !r) return std::unexpected(std::move(r).error());
  }
  return perceived;
}

}  // namespace brevantis::hydrogens
