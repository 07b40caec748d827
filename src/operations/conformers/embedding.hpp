#pragma once

// Distance-geometry embedding as molecule operations: the generator sees the
// molecule's topology and its existing 3D conformers, its warnings go to
// standard error, and its conformers are stored with fresh ids. The copy
// forms return a new molecule; the in-place forms change the receiver only
// after a successful commit.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conformers/generation.hpp"
#include "model/query/query_graph.hpp"
#include "operations/context.hpp"

namespace brevantis::operations {

using ::brevantis::conformers::EmbedParams;
using ::brevantis::conformers::EmbedShortfall;

struct EmbedMoleculeResult {
  EmbedParams params;  // as the run left them
  Molecule molecule;
  int32_t conf_id = -1;                     // -1 when no conformer was stored
  std::optional<EmbedShortfall> shortfall;  // why, when the attempt failed
  bool ok() const { return conf_id >= 0; }
};

struct EmbedMultipleConfsResult {
  EmbedParams params;
  std::vector<int32_t> conf_ids;  // in generation order
  Molecule molecule;
  uint32_t requested_num_confs = 0;
  std::optional<EmbedShortfall> shortfall;  // why conformers other than pruned ones are missing
  // A timed-out run reports the id -1 alone, which stands for no conformer.
  size_t generated_count() const {
    return static_cast<size_t>(std::ranges::count_if(conf_ids, [](int32_t id) { return id >= 0; }));
  }
};

namespace ops::conformer {

// A molecule given as its blocks as a query graph: one atomic-number leaf per
// atom, each bond's own query or an order leaf, the properties with the
// molecule's name under "_Name", the conformers and groups.
std::expected<model::query::QueryGraph, model::query::QueryGraphError> query_graph_from_parts(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties);

// Each warning's line, in order, then the lines written to standard error.
std::string embedding_warning_lines(std::span<const ::brevantis::conformers::EmbedWarning> warnings);
void print_embedding_warnings(std::span<const ::brevantis::conformers::EmbedWarning> warnings);

// The ids of one run, the parameters as the generator left them, and why
// conformers are missing.
struct EmbeddingRun {
  EmbedParams params;
  std::vector<int32_t> conf_ids;
  std::optional<EmbedShortfall> shortfall;
};

// The body every embedding operation runs: embeds `num_confs` conformers
// into the checked-out coordinates and stages them.
std::expected<EmbeddingRun, OperationError> embed_conformers(OperationContext& context, uint32_t num_confs,
                                                             const EmbedParams& params);

std::expected<void, OperationError> with_3d_conformer_impl(OperationContext& context,
                                                           const EmbedParams& params);
std::expected<void, OperationError> with_3d_conformers_impl(OperationContext& context, uint32_t num_confs,
                                                            const EmbedParams& params);

}  // namespace ops::conformer

// The copy and in-place fronts of the four embedding operations. The plain
// ones write why conformers are missing into `shortfall` when given.
std::expected<Molecule, OperationError> with_3d_conformer_with_params(
    const Molecule& source, const EmbedParams& params, std::optional<EmbedShortfall>* shortfall = nullptr);
std::expected<void, OperationError> embed_3d_conformer_with_params_(
    Molecule& receiver, const EmbedParams& params, std::optional<EmbedShortfall>* shortfall = nullptr);
std::expected<Molecule, OperationError> with_3d_conformers_with_params(
    const Molecule& source, uint32_t num_confs, const EmbedParams& params,
    std::optional<EmbedShortfall>* shortfall = nullptr);
std::expected<void, OperationError> embed_3d_conformers_with_params_(
    Molecule& receiver, uint32_t num_confs, const EmbedParams& params,
    std::optional<EmbedShortfall>* shortfall = nullptr);
std::expected<EmbedMoleculeResult, OperationError> with_3d_conformer_result_with_params(
    const Molecule& source, const EmbedParams& params);
std::expected<EmbedMoleculeResult, OperationError> embed_3d_conformer_result_with_params_(
    Molecule& receiver, const EmbedParams& params);
std::expected<EmbedMultipleConfsResult, OperationError> with_3d_conformers_result_with_params(
    const Molecule& source, uint32_t num_confs, const EmbedParams& params);
std::expected<EmbedMultipleConfsResult, OperationError> embed_3d_conformers_result_with_params_(
    Molecule& receiver, uint32_t num_confs, const EmbedParams& params);

}  // namespace brevantis::operations
