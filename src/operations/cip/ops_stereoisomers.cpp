/*
 * Enumerates the stereoisomers of a molecule one at a time, gives the exponent of their count, and
 * finds potential stereo. Enumeration works lazily: creating the iterator sets up the enumerator,
 * and each `next` call turns one set of isomer blocks into a finished molecule. Both `next` and
 * the potential stereo search first compute valences and then ring information from the topology
 * in hand, not from state stored on the input molecule.
 */
#include "operations/cip/ops_stereoisomers.hpp"

#include <utility>

#include "operations/cip/stereoisomer_embedding.hpp"
#include "operations/context.hpp"
#include "rings/ring_families.hpp"
#include "valence/valence.hpp"

namespace brevantis::operations {

namespace si = cip::stereoisomers;

std::expected<StereoisomerIterator, OperationError> enumerate_stereoisomers_with_options(
    const Molecule& molecule, const si::StereoisomerOptions& options, std::unique_ptr<si::RandomBitsProvider> callback) {
  // Must be read before `callback` is moved into the enumerator, because a moved-from `unique_ptr`
  // is null and the wrong spec would be chosen below.
  const bool random_bits = callback != nullptr;
  // The embedding check is null unless `try_embedding` is set.
  auto enumerator = si::StereoisomerEnumerator::create(
      molecule.topology(), molecule.coordinates(), molecule.properties(), options, std::move(callback),
      options.try_embedding ? stereoisomer_embedding_check() : nullptr);
  if (!enumerator) return std::unexpected(OperationError::Enumeration{AnyError::of(std::move(enumerator).error())});
  const MoleculeOpSpec& spec = operation_spec(random_bits ? "enumerate_stereoisomers_with_random_bits"
                                                          : "enumerate_stereoisomers_with_options");
  // The iterator gets its own clone of the source, so it does not depend on the caller's molecule
  // staying alive.
  return StereoisomerIterator(std::make_unique<si::StereoisomerEnumerator>(std::move(*enumerator)), molecule.clone(),
                              spec, options.try_embedding);
}

// Three outcomes: an error, an empty optional once no isomer is left, or the next molecule. An
// iterator without an enumerator counts as exhausted.
std::expected<std::optional<Molecule>, OperationError> StereoisomerIterator::next() {
  if (!enumerator_) return std::nullopt;
  auto isomer = enumerator_->next_isomer();
  if (!isomer) return std::unexpected(OperationError::Enumeration{AnyError::of(std::move(isomer).error())});
  if (!*isomer) return std::nullopt;
  si::IsomerBlocks& blocks = **isomer;
  // Valences and rings are read from `blocks.topology`, so both must be computed before the
  // topology is moved into the candidate.
  auto valences = valence::update_property_cache_lenient(blocks.topology);
  if (!valences) {
    return std::unexpected(OperationError::Enumeration{
        AnyError::of(si::EnumerationError(si::EnumerationError::Valence{std::move(valences).error()}))});
  }
  auto rings = rings::ring_info_with_families(blocks.topology, false);
  if (!rings) {
    return std::unexpected(OperationError::Enumeration{
        AnyError::of(si::EnumerationError(si::EnumerationError::Rings{std::move(rings).error()}))});
  }
  OutputCandidate candidate;
  candidate.topology = std::move(blocks.topology);
  // Without embedding the candidate's coordinates stay at their default, even if the enumerator
  // returned some.
  if (try_embedding_) candidate.coordinates = std::move(blocks.coordinates);
  candidate.properties = std::move(blocks.properties);
  // Passes on the values just computed as the derived state for this isomer's topology.
  candidate.derived = DerivedSeed{std::move(*rings), std::move(*valences)};
  auto made = materialize_output_molecule(source_, *spec_, std::move(candidate));
  if (!made) return std::unexpected(std::move(made).error());
  // Counted after the molecule has been built, so a failed isomer is not included.
  ++yielded_;
  return Molecule::from_block_set(std::move(*made));
}

// Reads the topology alone and creates no isomers. The result is an exponent, not a count, and
// errors come back as `EnumerationError` without the `OperationError` wrapping used by the other
// functions here.
std::expected<size_t, si::EnumerationError> stereoisomer_count_exponent(const Molecule& molecule,
                                                                       bool only_unassigned,
                                                                       bool only_stereo_groups) {
  return si::stereoisomer_count_exponent(molecule.topology(), only_unassigned, only_stereo_groups);
}

std::expected<PotentialStereoOutcome, OperationError> potential_stereo_with_params(
    const Molecule& molecule, const stereo::potential_stereo::PotentialStereoParams& params) {
  namespace ps = stereo::potential_stereo;
  // The operation callback can return just success or an error, so the perceived result leaves
  // through this captured variable.
  std::optional<ps::PotentialStereoResult> perceived;
  auto committed = run_copy_operation(
      molecule, operation_spec("potential_stereo_with_params"),
      [&](OperationContext& context) -> std::expected<void, OperationError> {
        auto topology = context.checkout_topology();
        if (!topology) return std::unexpected(std::move(topology).error());
        auto valences = valence::update_property_cache_lenient(*topology);
        if (!valences) return std::unexpected(OperationError::Valence{std::move(valences).error()});
        auto rings = rings::ring_info_with_families(*topology, false);
        if (!rings) return std::unexpected(OperationError::Rings{std::move(rings).error()});
        auto result = ps::find_potential_stereo(*topology, *valences, *rings, params);
        if (!result) return std::unexpected(OperationError::PotentialStereo{AnyError::of(std::move(result).error())});
        // This check and the next require a cleaned topology exactly when `clean` was asked for;
        // the dereference below relies on it.
        if (params.clean && !result->cleaned_molecule) {
          return std::unexpected(OperationError::InvalidAlgorithmResult{
              std::string(context.method()), "cleaned-topology", 0, 1});
        }
        if (!params.clean && result->cleaned_molecule) {
          return std::unexpected(OperationError::InvalidAlgorithmResult{
              std::string(context.method()), "unexpected-cleaned-topology", 1, 0});
        }
        // Something is staged in both cases: the cleaned topology, or the checked-out one when no
        // cleaning was asked for.
        model::TopologyBlock staged = params.clean ? std::move(*result->cleaned_molecule) : std::move(*topology);
        // A moved-from optional still counts as holding a value, so it is reset to keep an emptied
        // topology out of the returned result.
        result->cleaned_molecule.reset();
        if (auto r = context.stage_topology(std::move(staged)); !r) return r;
        if (auto r = context.invalidate_derived(DerivedState{0xd0}); !r) return r;
        if (auto r = context.clear_computed_props(); !r) return r;
        // Set as the last step, after every call that can fail, so a successful operation
        // guarantees that `perceived` holds a value.
        perceived = std::move(*result);
        return {};
      });
  if (!committed) return std::unexpected(std::move(committed).error());
  PotentialStereoOutcome out{std::move(*perceived), std::nullopt};
  // Without `clean` the committed copy is dropped and the caller receives the perceived result
  // alone.
  if (params.clean) out.cleaned_molecule = std::move(*committed);
  return out;
}

}  // namespace brevantis::operations
