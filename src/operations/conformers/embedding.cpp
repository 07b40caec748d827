/*
 * Runs conformer generation inside an operation transaction and offers it through copy and
 * in-place entry points. Each entry point picks a spec name and a front; run_embedding hands the
 * front a body that calls embed_conformers, which checks out the coordinates, generates, and
 * stages them again. The body's report leaves through a captured EmbeddingRun, since the fronts
 * return only success or an error. Entry points then read shortfall, ids and parameters from that
 * report, and the copy forms take the molecule from an optional that the front fills.
 */
#include "operations/conformers/embedding.hpp"

#include <algorithm>
#include <cstdio>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "operations/conformers/ops_conformers.hpp"

namespace brevantis::operations {

namespace ops::conformer {

namespace {

using ::brevantis::conformers::ConformerGenerationError;
using ::brevantis::conformers::ConformerRunCause;
using ::brevantis::conformers::ConformerRunError;

// Wraps the generator's error twice: as the generation cause of a run error, then type-erased into
// the form OperationError::Conformer holds.
OperationError conformer_error(ConformerGenerationError e) {
  return OperationError::Conformer{
      AnyError::of(ConformerRunError{ConformerRunCause::Generation{std::move(e)}})};
}

}  // namespace

std::expected<model::query::QueryGraph, model::query::QueryGraphError> query_graph_from_parts(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties) {
  // Works on a copy, so the "_Name" entry reaches the graph without showing up in the molecule's
  // own properties.
  model::properties::PropertyStore props = properties.props;
  // Inserting fails only for an empty key.
  if (properties.name &&
      !props.insert("_Name", model::properties::PropertyValue::from_text(*properties.name))) {
    fatal("the molecule name key is refused");
  }
  auto graph = model::query::QueryGraph::from_molecule_parts(
      topology.atoms(), topology.bonds(), props, coordinates.conformers_2d, coordinates.conformers_3d,
      coordinates.source_conformer_order, topology.stereo_groups(), model::SourceRingInfo{}, {});
  if (!graph) return graph;
  // Substance groups are attached once the graph exists; if that fails, the graph is discarded and
  // only the error is returned.
  if (auto groups = model::query::QueryGraph::set_substance_groups(*graph, topology.substance_groups());
      !groups) {
    return std::unexpected(std::move(groups).error());
  }
  return graph;
}

std::string embedding_warning_lines(std::span<const ::brevantis::conformers::EmbedWarning> warnings) {
  std::string out;
  for (const auto& w : warnings) {
    out += ::brevantis::conformers::warning_text(w);
    out += '\n';
  }
  return out;
}

void print_embedding_warnings(std::span<const ::brevantis::conformers::EmbedWarning> warnings) {
  const std::string lines = embedding_warning_lines(warnings);
  // One write for the joined lines, and none at all when there are no warnings.
  if (!lines.empty()) std::fwrite(lines.data(), 1, lines.size(), stderr);
}

std::expected<EmbeddingRun, OperationError> embed_conformers(OperationContext& context, uint32_t num_confs,
                                                             const EmbedParams& params) {
  // The generator works on a clone, so the caller's parameters stay as given while the report
  // shows what the run made of them.
  EmbeddingRun run{params.clone(), {}, std::nullopt};
  auto coordinates = BV_TRY(context.checkout_coordinates());
  // Puts the coordinates back before reporting an error, so that the slot is not left checked out.
  // If even that fails, the staging error is returned instead.
  auto fail = [&](OperationError e) -> std::expected<EmbeddingRun, OperationError> {
    BV_TRY(context.stage_coordinates(std::move(coordinates)));
    return std::unexpected(std::move(e));
  };
  // Both pointers borrow from the context. They hold until clear_computed_props below, which may
  // take topology and properties out of their slots, so generation has to come first.
  const model::TopologyBlock* topology = nullptr;
  if (auto t = context.current_topology(); t) {
    topology = *t;
  } else {
    return fail(std::move(t).error());
  }
  const model::properties::MoleculeProperties* properties = nullptr;
  if (auto p = context.current_properties(); p) {
    properties = *p;
  } else {
    return fail(std::move(p).error());
  }

  // The pruner lives in this stack frame and is lent to the generator for one run; the callback
  // lets it turn the hydrogen-free molecule into a query.
  ops::conformers::SymmetryPruner pruner(&query_graph_from_parts);
  auto outcome = ::brevantis::conformers::generation::embed_multiple_confs(
      *topology, coordinates, *properties, num_confs, run.params, &pruner);
  if (!outcome) return fail(conformer_error(std::move(outcome).error()));
  print_embedding_warnings(outcome->warnings);
  run.conf_ids = std::move(outcome->conf_ids);
  run.shortfall = outcome->shortfall;
  coordinates.store_embedded_conformers(outcome->clear_conformers, std::move(outcome->conformers));
  // From here on the coordinates are back in the context, so a plain early return is enough and
  // fail() is no longer needed.
  BV_TRY(context.stage_coordinates(std::move(coordinates)));
  BV_TRY(context.invalidate_derived(context.spec().derived_effects.invalidate));
  BV_TRY(context.clear_computed_props());
  return run;
}

std::expected<void, OperationError> with_3d_conformer_impl(OperationContext& context,
                                                           const EmbedParams& params) {
  BV_TRY(embed_conformers(context, 1, params));
  return {};
}

std::expected<void, OperationError> with_3d_conformers_impl(OperationContext& context, uint32_t num_confs,
                                                            const EmbedParams& params) {
  BV_TRY(embed_conformers(context, num_confs, params));
  return {};
}

}  // namespace ops::conformer

namespace {

using ops::conformer::EmbeddingRun;

// Runs the body under `method`, keeping what the run reports.
template <class Front>
std::expected<EmbeddingRun, OperationError> run_embedding(std::string_view method, uint32_t num_confs,
                                                          const EmbedParams& params, Front&& front) {
  // Filled by the body through the capture. If the front fails after the body has succeeded, as
  // with a refused commit, the report is dropped and only the error is returned.
  EmbeddingRun run;
  auto done =
      front(operation_spec(method), [&](OperationContext& context) -> std::expected<void, OperationError> {
        run = BV_TRY(ops::conformer::embed_conformers(context, num_confs, params));
        return {};
      });
  if (!done) return std::unexpected(std::move(done).error());
  return run;
}

// The closure holds references to source and out, so both must outlive the front. out is set only
// when the operation succeeds, which is why callers may dereference it once BV_TRY has let them
// pass.
auto copy_front(const Molecule& source, std::optional<Molecule>& out) {
  return [&source, &out](const MoleculeOpSpec& spec, auto&& body) -> std::expected<void, OperationError> {
    auto molecule = run_copy_operation(source, spec, body);
    if (!molecule) return std::unexpected(std::move(molecule).error());
    out.emplace(std::move(*molecule));
    return {};
  };
}

auto in_place_front(Molecule& receiver) {
  return [&receiver](const MoleculeOpSpec& spec, auto&& body) {
    return run_in_place_operation(receiver, spec, body);
  };
}

// Keys for operation_spec. The copy and in-place forms share a key and so run under the same spec.
constexpr std::string_view kSingle = "with_3d_conformer_with_params";
constexpr std::string_view kMultiple = "with_3d_conformers_with_params";
constexpr std::string_view kSingleResult = "with_3d_conformer_result_with_params";
constexpr std::string_view kMultipleResult = "with_3d_conformers_result_with_params";

// Gives -1 for an empty list and passes on a stored -1, so ok() is false in both cases.
int32_t first_id(const std::vector<int32_t>& ids) { return ids.empty() ? -1 : ids.front(); }

void report(EmbeddingRun& run, std::optional<EmbedShortfall>* shortfall) {
  // Written after a full success too: an empty optional then overwrites whatever the caller's
  // variable held.
  if (shortfall != nullptr) *shortfall = std::move(run.shortfall);
}

}  // namespace

std::expected<Molecule, OperationError> with_3d_conformer_with_params(
    const Molecule& source, const EmbedParams& params, std::optional<EmbedShortfall>* shortfall) {
  std::optional<Molecule> out;
  auto run = BV_TRY(run_embedding(kSingle, 1, params, copy_front(source, out)));
  report(run, shortfall);
  return std::move(*out);
}

std::expected<void, OperationError> embed_3d_conformer_with_params_(
    Molecule& receiver, const EmbedParams& params, std::optional<EmbedShortfall>* shortfall) {
  auto run = BV_TRY(run_embedding(kSingle, 1, params, in_place_front(receiver)));
  report(run, shortfall);
  return {};
}

std::expected<Molecule, OperationError> with_3d_conformers_with_params(
    const Molecule& source, uint32_t num_confs, const EmbedParams& params,
    std::optional<EmbedShortfall>* shortfall) {
  std::optional<Molecule> out;
  auto run = BV_TRY(run_embedding(kMultiple, num_confs, params, copy_front(source, out)));
  report(run, shortfall);
  return std::move(*out);
}

std::expected<void, OperationError> embed_3d_conformers_with_params_(
    Molecule& receiver, uint32_t num_confs, const EmbedParams& params,
    std::optional<EmbedShortfall>* shortfall) {
  auto run = BV_TRY(run_embedding(kMultiple, num_confs, params, in_place_front(receiver)));
  report(run, shortfall);
  return {};
}

std::expected<EmbedMoleculeResult, OperationError> with_3d_conformer_result_with_params(
    const Molecule& source, const EmbedParams& params) {
  std::optional<Molecule> out;
  auto run = BV_TRY(run_embedding(kSingleResult, 1, params, copy_front(source, out)));
  return EmbedMoleculeResult{std::move(run.params), std::move(*out), first_id(run.conf_ids),
                             std::move(run.shortfall)};
}

std::expected<EmbedMoleculeResult, OperationError> embed_3d_conformer_result_with_params_(
    Molecule& receiver, const EmbedParams& params) {
  auto run = BV_TRY(run_embedding(kSingleResult, 1, params, in_place_front(receiver)));
  // Cloned after the operation has returned, so the result holds the receiver with its new
  // conformer.
  return EmbedMoleculeResult{std::move(run.params), receiver.clone(), first_id(run.conf_ids),
                             std::move(run.shortfall)};
}

std::expected<EmbedMultipleConfsResult, OperationError> with_3d_conformers_result_with_params(
    const Molecule& source, uint32_t num_confs, const EmbedParams& params) {
  std::optional<Molecule> out;
  auto run = BV_TRY(run_embedding(kMultipleResult, num_confs, params, copy_front(source, out)));
  return EmbedMultipleConfsResult{std::move(run.params), std::move(run.conf_ids), std::move(*out), num_confs,
                                  std::move(run.shortfall)};
}

std::expected<EmbedMultipleConfsResult, OperationError> embed_3d_conformers_result_with_params_(
    Molecule& receiver, uint32_t num_confs, const EmbedParams& params) {
  auto run = BV_TRY(run_embedding(kMultipleResult, num_confs, params, in_place_front(receiver)));
  // num_confs is recorded as asked for: with 10 requested and 7 ids of 0 or more,
  // generated_count() gives 7 beside requested_num_confs 10.
  return EmbedMultipleConfsResult{std::move(run.params), std::move(run.conf_ids), receiver.clone(), num_confs,
                                  std::move(run.shortfall)};
}

}  // namespace brevantis::operations
