/*
 * A molecule is split into pieces or reduced to a scaffold, and the result's blocks are brought in
 * line with its derived data. The bodies that work on a context check blocks out, run the
 * algorithm, stage the blocks again, and then declare which derived states were recomputed and
 * which no longer hold. Valences and rings perceived along the way are kept for the result where
 * the algorithm returns them. Splitting into several molecules does not fit that one-result
 * scheme, so fragments_impl builds its outputs from the source directly.
 */
#include "operations/fragments/ops_fragments.hpp"

#include <optional>
#include <utility>

#include "diagnostics/try.hpp"
#include "fragments/fragments.hpp"
#include "operations/any_error.hpp"
#include "scaffolds/scaffolds.hpp"

namespace brevantis::operations {
namespace {

OperationError fragments_error(::brevantis::fragments::MoleculeFragmentsError error) {
  return OperationError::Fragments{AnyError::of(std::move(error))};
}

OperationError scaffold_error(::brevantis::scaffolds::ScaffoldError error) {
  return OperationError::Scaffold{AnyError::of(std::move(error))};
}

// Checks out the three blocks a scaffold step edits.
std::expected<::brevantis::scaffolds::ScaffoldMolecule, OperationError> checkout_scaffold(
    OperationContext& context) {
  ::brevantis::scaffolds::ScaffoldMolecule molecule;
  molecule.topology = BV_TRY(context.checkout_topology());
  molecule.coordinates = BV_TRY(context.checkout_coordinates());
  molecule.properties = BV_TRY(context.checkout_properties());
  return molecule;
}

// The counterpart of checkout_scaffold: it takes the molecule by value because its blocks are
// moved into the context, and the first block that fails to stage ends the call.
std::expected<void, OperationError> stage_scaffold(OperationContext& context,
                                                   ::brevantis::scaffolds::ScaffoldMolecule molecule) {
  BV_TRY(context.stage_topology(std::move(molecule.topology)));
  BV_TRY(context.stage_coordinates(std::move(molecule.coordinates)));
  return context.stage_properties(std::move(molecule.properties));
}

// The Murcko and net scaffolds: the source's cached valences and rings feed
// the selection, and the finishing perception becomes the result's.
template <class Select>
std::expected<void, OperationError> scaffold_body(OperationContext& context, Select&& select) {
  // The valences and rings are copied out, so they do not depend on the context's cache, which is
  // replaced further down. An entry that is missing or not valid leaves its optional empty, and
  // the selection is called without it.
  const DerivedCache* cache = BV_TRY(context.current_derived_cache());
  std::optional<valence::ValenceCache> valences;
  if (const auto* v = cache->valid_valence_cache()) valences = *v;
  std::optional<rings::RingInfo> ring_info;
  if (const auto* r = cache->valid_ring_info_a()) ring_info = *r;

  auto molecule = BV_TRY(checkout_scaffold(context));
  // The selection edits `molecule` in place; what it returns is the perception of the result, or
  // an error.
  auto perceived = std::forward<Select>(select)(molecule, valences, ring_info);
  // Staged before the outcome is looked at, so the three blocks are back in the context on the
  // error path too.
  BV_TRY(stage_scaffold(context, std::move(molecule)));
  if (!perceived) return std::unexpected(scaffold_error(std::move(perceived).error()));

  auto derived = BV_TRY(context.checkout_derived_cache());
  derived.ring_info_a = std::move(perceived->ring_info);
  derived.set_valence_cache(std::move(perceived->valences));
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  BV_TRY(context.mark_derived_recomputed(kRingInfo | kValenceCache));
  // The two states marked just above describe the new graph and are left out of the mask; the
  // others still describe the source and are dropped.
  BV_TRY(context.invalidate_derived(kAllDerivedStates - kRingInfo - kValenceCache));
  return context.clear_computed_props();
}

}  // namespace

namespace ops::fragments {

// The source is only read, and its coordinates are passed as a view, so it has to outlive the
// split. A split that yields no pieces gives an empty vector, not an error.
std::expected<std::vector<Molecule>, OperationError> fragments_impl(const Molecule& source) {
  const model::CoordinateView view = source.coordinates().to_view();
  auto pieces = ::brevantis::fragments::get_mol_frags(source.topology(), view, source.properties(), {});
  if (!pieces) return std::unexpected(fragments_error(std::move(pieces).error()));

  const MoleculeOpSpec& spec = operation_spec("fragments");
  std::vector<Molecule> molecules;
  molecules.reserve(pieces->size());
  for (auto& [parts, perception] : *pieces) {
    OutputCandidate candidate{
        .topology = std::move(parts.topology),
        .coordinates = std::move(parts.coordinates),
        .properties = std::move(parts.properties),
        .derived = std::nullopt,
        .mapping = std::move(parts.mapping),
    };
    // The state is a pair with the valences first and the rings second. Without it the candidate
    // carries no derived seed.
    if (perception.state) {
      candidate.derived = DerivedSeed{.ring_info = std::move(perception.state->second),
                                      .valences = std::move(perception.state->first)};
    }
    // One piece that fails to materialize ends the whole call, and the molecules already built are
    // dropped, so a caller never gets a partial list.
    auto blocks = BV_TRY(materialize_output_molecule(source, spec, std::move(candidate)));
    molecules.push_back(Molecule::from_block_set(std::move(blocks)));
  }
  return molecules;
}

std::expected<void, OperationError> largest_fragment_impl(OperationContext& context) {
  auto topology = BV_TRY(context.checkout_topology());
  auto coordinates = BV_TRY(context.checkout_coordinates());
  auto properties = BV_TRY(context.checkout_properties());
  auto derived = BV_TRY(context.checkout_derived_cache());

  // The view borrows from the local `coordinates`, which are not moved, so it stays valid during
  // the split. What gets staged later are the blocks of the chosen piece, not these.
  const model::CoordinateView view = coordinates.to_view();
  auto pieces = ::brevantis::fragments::get_mol_frags(topology, view, properties, {});
  if (!pieces) return std::unexpected(fragments_error(std::move(pieces).error()));
  // The search below takes piece 0 as its first candidate and so needs at least one.
  if (pieces->empty()) return std::unexpected(OperationError::EmptyFragments{});

  size_t best = 0;
  for (size_t i = 1; i < pieces->size(); ++i) {
    // The comparison is >= so that a later piece wins a tie. Atom counts of 3, 5, 5 move `best`
    // from 0 to 1 and then to 2.
    if ((*pieces)[i].first.topology.atom_count() >= (*pieces)[best].first.topology.atom_count()) best = i;
  }
  auto& [parts, perception] = (*pieces)[best];
  BV_TRY(context.stage_topology(std::move(parts.topology)));
  BV_TRY(context.stage_coordinates(std::move(parts.coordinates)));
  BV_TRY(context.stage_properties(std::move(parts.properties)));

  // Without a perceived state the cache is staged with the source's rings and valences still in
  // it, so the same flag later decides whether those two states are marked recomputed or
  // invalidated.
  const bool perceived = perception.state.has_value();
  if (perceived) {
    derived.ring_info_a = std::move(perception.state->second);
    derived.set_valence_cache(std::move(perception.state->first));
  }
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  BV_TRY(context.invalidate_derived(kAllDerivedStates - kRingInfo - kValenceCache));
  if (perceived) {
    BV_TRY(context.mark_derived_recomputed(kRingInfo | kValenceCache));
  } else {
    // The entries left in the cache were made for the molecule before the split and must not be
    // read as the piece's own.
    BV_TRY(context.invalidate_derived(kRingInfo | kValenceCache));
  }
  return context.clear_computed_props();
}

}  // namespace ops::fragments

namespace ops::scaffolds {

std::expected<void, OperationError> murcko_scaffold_impl(OperationContext& context) {
  // The two scaffolds differ in this call alone; the caching, staging and error handling are in
  // scaffold_body.
  return scaffold_body(context, [](auto& molecule, const auto& valences, const auto& ring_info) {
    return ::brevantis::scaffolds::murcko_scaffold(molecule, valences, ring_info);
  });
}

std::expected<void, OperationError> net_scaffold_impl(OperationContext& context) {
  return scaffold_body(context, [](auto& molecule, const auto& valences, const auto& ring_info) {
    return ::brevantis::scaffolds::net_scaffold(molecule, valences, ring_info);
  });
}

// Kept apart from scaffold_body because the decomposition's result is used just for its error: no
// perception comes back to store, so cached rings are an input and no new ones are cached.
std::expected<void, OperationError> murcko_decompose_impl(OperationContext& context) {
  const DerivedCache* cache = BV_TRY(context.current_derived_cache());
  std::optional<rings::RingInfo> ring_info;
  if (const auto* r = cache->valid_ring_info_a()) ring_info = *r;

  auto molecule = BV_TRY(checkout_scaffold(context));
  // An empty molecule has nothing to decompose and needs no rings.
  if (molecule.topology.atom_count() != 0) {
    auto decomposed = ::brevantis::scaffolds::murcko_decomposition(molecule, ring_info);
    if (!decomposed) {
      // As in scaffold_body, the blocks go back to the context before the error is returned.
      BV_TRY(stage_scaffold(context, std::move(molecule)));
      return std::unexpected(scaffold_error(std::move(decomposed).error()));
    }
  }
  BV_TRY(stage_scaffold(context, std::move(molecule)));
  // Also reached by an empty molecule. No derived state is exempt, since nothing was perceived for
  // the edited graph.
  BV_TRY(context.invalidate_derived(kAllDerivedStates));
  return context.clear_computed_props();
}

}  // namespace ops::scaffolds

// Calls the body directly, because run_copy_operation yields a single molecule and this operation
// yields a list.
std::expected<std::vector<Molecule>, OperationError> molecule_fragments(const Molecule& source) {
  return ops::fragments::fragments_impl(source);
}

std::expected<Molecule, OperationError> largest_fragment(const Molecule& source) {
  return run_copy_operation(source, operation_spec("largest_fragment"),
                            ops::fragments::largest_fragment_impl);
}

std::expected<Molecule, OperationError> murcko_scaffold(const Molecule& source) {
  return run_copy_operation(source, operation_spec("murcko_scaffold"), ops::scaffolds::murcko_scaffold_impl);
}

std::expected<Molecule, OperationError> net_scaffold(const Molecule& source) {
  return run_copy_operation(source, operation_spec("net_scaffold"), ops::scaffolds::net_scaffold_impl);
}

std::expected<Molecule, OperationError> murcko_decompose(const Molecule& source) {
  return run_copy_operation(source, operation_spec("murcko_decompose"),
                            ops::scaffolds::murcko_decompose_impl);
}

}  // namespace brevantis::operations
