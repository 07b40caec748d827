#include "inchi/toolkit_steps.hpp"

#include <utility>

#include "hydrogens/chemistry_stage.hpp"
#include "inchi/toolkit.hpp"
#include "rings/ring_families.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::inchi::toolkit {

namespace {

std::expected<ValenceFacts, ToolkitFailure> required_facts(const AdapterGraph& graph) {
  auto facts = valence_facts(graph.atoms);
  if (!facts) return std::unexpected(ToolkitFailure{"InChI callback requires the source property cache"});
  return std::move(*facts);
}

// A failed step of the stage in the toolkit's words.
ToolkitFailure stage_failure(const hydrogens::ChemistryStageFailure& failure) {
  return std::visit(hydrogens::FailureHandlers{
                        [](const hydrogens::HydrogenError& e) { return ToolkitFailure{e.message()}; },
                        [](const sanitize::SanitizeError& e) {
                          return ToolkitFailure{e.message(), "MolSanitizeException"};
                        },
                        [](const model::properties::PropertyError& e) { return ToolkitFailure{e.message()}; },
                        [](const hydrogens::StereoStepError& e) { return ToolkitFailure{e.message()}; }},
                    failure.step);
}

// The readers' chemistry stage on the graph's blocks, with the removal's
// defaults; failures in the toolkit's words.
std::expected<hydrogens::ChemistryStageResult, ToolkitFailure> run_stage(
    std::pair<model::TopologyBlock, model::CoordinateBlock>& parts, bool remove_hs) {
  model::properties::MoleculeProperties properties;
  hydrogens::ChemistryStageOptions options;
  options.remove_hs = remove_hs;
  auto perceived = hydrogens::run_chemistry_stage({parts.first, parts.second, properties}, options);
  if (perceived) return std::move(*perceived);
  return std::unexpected(stage_failure(std::move(perceived).error()));
}

}  // namespace

std::expected<std::vector<int32_t>, ToolkitFailure> cip_ranks(AdapterGraph& graph) {
  auto parts = molecule_parts_from_graph(graph);
  if (!parts) return std::unexpected(std::move(parts).error());
  auto facts = required_facts(graph);
  if (!facts) return std::unexpected(std::move(facts).error());
  auto ranks = stereo::cip_ranks::rank_atoms_by_cip_invariants(parts->first, *facts);
  if (!ranks) return std::unexpected(ToolkitFailure{ranks.error().message()});
  std::vector<int32_t> out;
  out.reserve(ranks->size());
  for (size_t i = 0; i < ranks->size(); ++i) {
    if (i < graph.atoms.size()) graph.atoms[i].cip_rank = (*ranks)[i];
    out.push_back(static_cast<int32_t>((*ranks)[i]));
  }
  return out;
}

std::expected<void, ToolkitFailure> sanitize(AdapterGraph& graph, PerceptionRecord& record) {
  auto parts = molecule_parts_from_graph(graph);
  if (!parts) return std::unexpected(std::move(parts).error());
  auto perceived = run_stage(*parts, /*remove_hs=*/false);
  if (!perceived) return std::unexpected(std::move(perceived).error());
  if (auto r = graph.refresh_from_topology(parts->first, &*perceived->valences); !r) return r;
  record.derived = PerceptionRecord::Derived{std::move(perceived->rings), std::move(*perceived->valences)};
  return {};
}

std::expected<void, ToolkitFailure> remove_hydrogens(AdapterGraph& graph, PerceptionRecord& record) {
  auto parts = molecule_parts_from_graph(graph);
  if (!parts) return std::unexpected(std::move(parts).error());
  auto perceived = run_stage(*parts, /*remove_hs=*/true);
  if (!perceived) return std::unexpected(std::move(perceived).error());
  auto rebuilt = AdapterGraph::from_molecule_blocks(parts->first, parts->second, &*perceived->valences);
  if (!rebuilt) return std::unexpected(std::move(rebuilt).error());
  graph = std::move(*rebuilt);
  record.derived = PerceptionRecord::Derived{std::move(perceived->removal_rings), std::move(*perceived->valences)};
  return {};
}

std::expected<void, ToolkitFailure> assign_final_stereo(AdapterGraph& graph, PerceptionRecord& record) {
  auto parts = molecule_parts_from_graph(graph);
  if (!parts) return std::unexpected(std::move(parts).error());
  auto facts = required_facts(graph);
  if (!facts) return std::unexpected(std::move(facts).error());
  // The stage's stereo step on the graph's valences and the rings the last
  // step derived, lent to it and taken back; rings it has to perceive are
  // the step's own. The graph keeps no conformer the assignment would read
  // and no molecule properties.
  static constexpr hydrogens::ChemistryStep kStereo[] = {hydrogens::ChemistryStep::Stereo};
  hydrogens::ChemistryStageOptions options;
  options.steps = kStereo;
  // The layers of an InChI state which centres and double bonds are stereo,
  // so no possible stereo is flagged; a mark would go with the properties
  // the graph does not keep.
  options.stereo.read_conformer = false;
  options.stereo.flag_possible = false;
  options.stereo.mark_done = false;
  std::optional<valence::ValenceCache> valences(std::move(*facts));
  const bool derived_rings = record.derived && record.derived->rings;
  std::optional<rings::RingInfo> rings;
  if (derived_rings) rings = std::move(record.derived->rings);
  model::properties::MoleculeProperties properties;
  hydrogens::ReadParts read{parts->first, parts->second, properties};
  read.valences = &valences;
  read.rings = &rings;
  hydrogens::ChemistryStageResult perceived;
  auto done = hydrogens::run_chemistry_stage_into(read, options, perceived);
  if (derived_rings) record.derived->rings = std::move(rings);
  if (!done) return std::unexpected(stage_failure(std::move(done).error()));
  if (auto r = graph.refresh_from_topology(parts->first, &*valences); !r) return r;
  record.stereo = PerceptionRecord::Stereo{derived_rings ? std::nullopt : std::move(rings)};
  return {};
}

}  // namespace brevantis::inchi::toolkit
