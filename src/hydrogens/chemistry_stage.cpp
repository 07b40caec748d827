#include "hydrogens/chemistry_stage.hpp"

#include <memory>
#include <utility>

#include "hydrogens/hydrogens_remove.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_stage.hpp"

namespace brevantis::hydrogens {

namespace {

using Failure = std::unexpected<ChemistryStageFailure>;

template <class E>
Failure fail(E error) {
  return Failure(ChemistryStageFailure{std::move(error)});
}

// The removal's own record of what the reader learnt and where it keeps
// what the removal hands back.
RemovalResults removal_inputs(ReadParts& parts) {
  RemovalResults removed;
  removed.input_valences_known_valid = parts.facts.valences_known_valid;
  removed.input_hydrogen_free = parts.facts.hydrogen_free;
  removed.input_cleanup_settled = parts.facts.cleanup_settled;
  removed.input_rows_without_computed = parts.facts.rows_without_computed;
  removed.input_rings_perceived = parts.facts.rings_perceived;
  removed.rings_into = parts.rings;
  removed.first_explicit_valences = parts.explicit_valences;
  return removed;
}

std::expected<void, ChemistryStageFailure> remove(ReadParts& parts, const ChemistryStageOptions& options,
                                                  ChemistryStageResult& perceived) {
  RemoveHsParams removal = options.removal;
  removal.sanitize = options.sanitize;
  RemovalResults removed = removal_inputs(parts);
  // Removal reads only the rows of the query it is given; without a query
  // no graph is made.
  std::unique_ptr<model::query::QueryGraph> rows;
  if (parts.query != nullptr && *parts.query) {
    rows = std::make_unique<model::query::QueryGraph>();
    rows->atoms = std::move((*parts.query)->atoms);
    rows->bonds = std::move((*parts.query)->bonds);
    parts.query->reset();
  }
  rings::RingInfo* input_rings =
      parts.facts.rings_perceived && parts.rings != nullptr && *parts.rings ? &**parts.rings : nullptr;
  auto r = remove_hs_in_place(parts.topology, parts.coordinates, parts.properties, removal, removed,
                              rows.get(), input_rings);
  if (!r) return fail(std::move(r).error());
  if (parts.query != nullptr && removed.query_state) *parts.query = std::move(removed.query_state);
  perceived.valences = std::move(removed.valences);
  perceived.valences_strict = removed.valences_strict;
  perceived.removal_rings = std::move(removed.ring_info);
  if (!removed.mapping.is_identity()) perceived.removal_rows = std::move(removed.mapping);
  return {};
}

std::expected<void, ChemistryStageFailure> cleanup(ReadParts& parts) {
  auto outcome = sanitize::sanitize_mol(std::move(parts.topology),
                                        static_cast<uint32_t>(sanitize::SanitizeStage::Cleanup));
  if (!outcome) return fail(std::move(outcome).error());
  parts.topology = std::move(outcome->topology);
  return {};
}

std::expected<void, ChemistryStageFailure> sanitize_with(ReadParts& parts,
                                                         const ChemistryStageOptions& options,
                                                         ChemistryStageResult& perceived) {
  auto outcome =
      sanitize::sanitize_mol(std::move(parts.topology), options.sanitize_operations, options.query_bonds);
  if (!outcome) return fail(std::move(outcome).error());
  parts.topology = std::move(outcome->topology);
  if (options.record_aromatic_count) {
    if (auto r = parts.properties.props.clear_computed(); !r) return fail(std::move(r).error());
    if (outcome->aromatic_ring_count) {
      auto count = sanitize::num_arom_value(*outcome->aromatic_ring_count);
      if (!count) return fail(std::move(count).error());
      if (auto r = sanitize::set_num_arom_property(parts.properties, *count); !r)
        return fail(std::move(r).error());
    }
  }
  perceived.valences = outcome->valences();
  perceived.rings = std::move(outcome->ring_info);
  return {};
}

std::expected<void, ChemistryStageFailure> assign_stereo(ReadParts& parts,
                                                         const ChemistryStageOptions& options,
                                                         ChemistryStageResult& perceived) {
  std::optional<valence::ValenceCache>& valences =
      parts.valences != nullptr ? *parts.valences : perceived.valences;
  std::optional<rings::RingInfo>& rings = parts.rings != nullptr ? *parts.rings : perceived.rings;
  // The symmetrized rings the removal found describe the graph it left,
  // which no step since has changed: the assignment reads them instead of
  // perceiving them again, and they stay the molecule's rings.
  if (!rings && perceived.removal_rings) {
    rings = std::move(perceived.removal_rings);
    perceived.removal_rings.reset();
  }
  const rings::RingInfo* families = perceived.removal_rings ? &*perceived.removal_rings : nullptr;
  auto r = assign_read_stereo(
      {parts.topology, parts.coordinates, parts.properties, valences, rings, families, parts.query},
      options.stereo);
  if (!r) return fail(std::move(r).error());
  return {};
}

std::expected<void, ChemistryStageFailure> drop_bond_directions(ReadParts& parts) {
  if (auto r = clear_bond_directions(parts.topology); !r) return fail(std::move(r).error());
  return {};
}

// The rings go to the reader's slot, and stand for the topology the step
// hands to the next one.
std::expected<void, ChemistryStageFailure> detect_bond_stereo(ReadParts& parts,
                                                              ChemistryStageResult& perceived) {
  std::optional<rings::RingInfo>& rings = parts.rings != nullptr ? *parts.rings : perceived.rings;
  if (auto r = detect_drawn_bond_stereo(parts.topology, parts.coordinates, parts.properties, rings); !r)
    return fail(std::move(r).error());
  parts.facts.rings_perceived = parts.rings != nullptr && rings.has_value();
  return {};
}

// Whether a step reads what the step before it perceived, on the topology
// that step left.
bool reads_earlier_perception(ChemistryStep step) {
  return step == ChemistryStep::Stereo || step == ChemistryStep::ClearBondDirections;
}

// Whether what the reader learnt about the blocks still holds after a step.
bool keeps_read_facts(ChemistryStep step) { return step == ChemistryStep::DetectBondStereo; }

std::span<const ChemistryStep> steps_of(const ChemistryStageOptions& options) {
  static constexpr ChemistryStep kRemoval[] = {ChemistryStep::RemoveHydrogens};
  static constexpr ChemistryStep kSanitization[] = {ChemistryStep::Sanitize};
  if (!options.steps.empty()) return options.steps;
  if (options.remove_hs) return kRemoval;
  if (options.sanitize) return kSanitization;
  return {};
}

std::expected<void, ChemistryStageFailure> run_step(ChemistryStep step, ReadParts& parts,
                                                    const ChemistryStageOptions& options,
                                                    ChemistryStageResult& perceived) {
  switch (step) {
    case ChemistryStep::Cleanup:
      return cleanup(parts);
    case ChemistryStep::RemoveHydrogens:
      return remove(parts, options, perceived);
    case ChemistryStep::Sanitize:
      return sanitize_with(parts, options, perceived);
    case ChemistryStep::Stereo:
      return assign_stereo(parts, options, perceived);
    case ChemistryStep::ClearBondDirections:
      return drop_bond_directions(parts);
    case ChemistryStep::DetectBondStereo:
      return detect_bond_stereo(parts, perceived);
  }
  return {};
}

}  // namespace

void ChemistryStageResult::clear() {
  valences.reset();
  rings.reset();
  removal_rings.reset();
  valences_strict = false;
  removal_rows.reset();
}

std::expected<void, ChemistryStageFailure> run_chemistry_stage_into(ReadParts parts,
                                                                    const ChemistryStageOptions& options,
                                                                    ChemistryStageResult& perceived) {
  const std::span<const ChemistryStep> steps = steps_of(options);
  perceived.clear();
  for (size_t i = 0; i < steps.size(); ++i) {
    // What an earlier step perceived does not describe what this one leaves,
    // except for the steps that change no bond and read it.
    if (i > 0 && !reads_earlier_perception(steps[i])) perceived.clear();
    if (auto r = run_step(steps[i], parts, options, perceived); !r) {
      ChemistryStageFailure failure = std::move(r).error();
      failure.step_index = i;
      return std::unexpected(std::move(failure));
    }
    // The facts described the blocks as read, which the step may have changed.
    if (!keeps_read_facts(steps[i])) parts.facts = ReadFacts{};
  }
  return {};
}

std::expected<ChemistryStageResult, ChemistryStageFailure> run_chemistry_stage(
    ReadParts parts, const ChemistryStageOptions& options) {
  // Built where it is returned.
  std::expected<ChemistryStageResult, ChemistryStageFailure> result(std::in_place);
  if (auto r = run_chemistry_stage_into(parts, options, *result); !r)
    result = std::unexpected(std::move(r).error());
  return result;
}

}  // namespace brevantis::hydrogens
