/*
 * Tries to build one 3D conformer for a stereoisomer candidate and answers with the conformer,
 * with none, or with an error naming the step that failed. The candidate goes through valence
 * perception, hydrogen addition and embedding in that order, each step using the result of the one
 * before. A candidate without a conformer comes back as an empty optional, so the enumerator can
 * tell it from a failed step.
 */
#include "operations/cip/stereoisomer_embedding.hpp"

#include <string>
#include <utility>

#include "conformers/embed_params.hpp"
#include "conformers/generation.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "conformers/conformers_errors.hpp"
#include "hydrogens/hydrogens_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::operations {

namespace si = cip::stereoisomers;

namespace {

std::expected<std::optional<model::Conformer3D>, si::EnumerationError> embed_candidate(
    const si::IsomerBlocks& candidate, uint32_t seed) {
  auto valences = valence::update_property_cache_lenient(candidate.topology);
  if (!valences) return std::unexpected(si::EnumerationError::Valence{std::move(valences).error()});
  auto with_hydrogens = hydrogens::add_hs(candidate.topology.clone(), candidate.coordinates,
                                          candidate.properties.clone(), hydrogens::AddHsParams{},
                                          std::nullopt, std::move(*valences));
  if (!with_hydrogens) return std::unexpected(si::EnumerationError::Hydrogens{std::move(with_hydrogens).error()});
  conformers::EmbedParams params = conformers::EmbedParams::etkdg_v3();
  // Clears the top bit so that the signed seed cannot be negative: 0x80000005 becomes 5.
  params.random_seed = static_cast<int32_t>(seed & 0x7fffffffu);
  auto outcome = conformers::generation::embed_multiple_confs(with_hydrogens->topology,
                                                              with_hydrogens->coordinates,
                                                              with_hydrogens->properties, 1, params, nullptr);
  if (!outcome) return std::unexpected(si::EnumerationError::Embedding{std::move(outcome).error()});
  // A front id of -1 counts as no conformer too; past this test the front element exists and can
  // be moved.
  if (outcome->conformers.empty() || outcome->conf_ids.empty() || outcome->conf_ids.front() < 0) {
    return std::nullopt;
  }
  return std::move(outcome->conformers.front());
}

}  // namespace

si::EmbeddingHook stereoisomer_embedding_check() { return embed_candidate; }

}  // namespace brevantis::operations
