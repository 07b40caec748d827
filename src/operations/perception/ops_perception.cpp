/*
 * Runs the perception algorithms on a molecule and records their results through an operation
 * context. A body takes the blocks it will change out of the context, calls the algorithm, stages
 * the new blocks, then marks derived states as recomputed or stale and clears the computed
 * properties. Bodies that only read the topology borrow it instead. When an algorithm fails,
 * blocks already checked out are staged again before the error is returned. The Molecule members
 * at the end wrap each body in a copy run or an in-place run under one shared operation spec.
 */
#include "operations/perception/ops_perception.hpp"

#include <optional>
#include <string>
#include <utility>

#include "aromaticity/aromaticity.hpp"
#include "diagnostics/try.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_fast.hpp"
#include "rings/rings_sssr.hpp"
#include "sanitize/sanitize.hpp"
#include "valence/radicals.hpp"
#include "valence/valence.hpp"

namespace brevantis::operations {
namespace {

// Molecule-level property that is removed once chiral tags have been assigned from a conformer.
constexpr std::string_view kStereochemDoneKey = "_StereochemDone";

// A check on a record a perception routine returned: truth values as 0 and
// 1, or the offending number against the bound.
std::expected<void, OperationError> check(const OperationContext& context, bool ok, std::string_view name,
                                          uint64_t actual = 0, uint64_t expected = 1) {
  // The defaults suit a plain truth check, where a failure reads as 0 against 1. Callers with real
  // numbers pass them: a ring of 6 atoms and 5 bonds reports 5 against 6.
  if (ok) return {};
  return std::unexpected(OperationError::InvalidAlgorithmResult{std::string(context.method()),
                                                                std::string(name), actual, expected});
}

// The first index of any list at or beyond `bound`, if there is one.
template <class Lists>
std::optional<size_t> first_out_of_range(const Lists& lists, size_t bound) {
  // Lists are scanned in order and the scan stops at the first hit. For {0, 3} and {7, 9} with
  // bound 5 the result is 7; an index equal to the bound counts as out of range, and empty lists
  // give no result.
  for (const auto& list : lists) {
    for (size_t index : list) {
      if (index >= bound) return index;
    }
  }
  return std::nullopt;
}

// Checks that every ring lists as many bonds as atoms, then installs the
// record in the ordinary ring slot; the ring-family slot goes stale.
std::expected<void, OperationError> install_ordinary_rings(OperationContext& context, rings::RingInfo info) {
  // The loop indexes both lists with one counter, so it stops at the shorter of the two.
  const size_t count = std::min(info.atom_rings.size(), info.bond_rings.size());
  for (size_t r = 0; r < count; ++r) {
    const size_t atoms = info.atom_rings[r].size(), bonds = info.bond_rings[r].size();
    BV_TRY(check(context, atoms == bonds, "ring-bond", bonds, atoms));
  }
  // The cache is checked out only after the rings have passed, so a rejected record leaves nothing
  // to give back.
  auto derived = BV_TRY(context.checkout_derived_cache());
  derived.ring_info_a = std::move(info);
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  // The two ring records live in separate slots. Replacing the ordinary one marks the family state
  // stale, while installing families does not mark the ordinary one stale.
  BV_TRY(context.invalidate_derived(kRingFamilies));
  BV_TRY(context.mark_derived_recomputed(kRingInfo));
  return context.clear_computed_props();
}

// Accepts a record only if it holds families and nothing else. The caller runs this before
// touching the derived cache, so a rejected record is never installed.
std::expected<void, OperationError> check_ring_families(const OperationContext& context,
                                                        const rings::RingInfo& info, size_t atom_count,
                                                        size_t bond_count) {
  BV_TRY(check(context, info.initialized && info.decomposition != nullptr, "initialized-ring-families"));
  BV_TRY(check(context, info.find_type == rings::RingFindType::Other, "ring-family-find-type"));
  // Atom and bond rings are added so that one test covers both lists. Two of each would report 4
  // against the expected 0.
  const size_t ordinary = info.atom_rings.size() + info.bond_rings.size();
  BV_TRY(check(context, ordinary == 0, "unexpected-ordinary-rings", ordinary, 0));
  BV_TRY(check(context, info.bond_ring_families.size() == info.atom_ring_families.size(), "ring-family-rows",
               info.bond_ring_families.size(), info.atom_ring_families.size()));
  if (!info.relevant_cycle_count) {
    return std::unexpected(OperationError::Rings{
        rings::RingFindingError::UnsupportedBranch{"URF relevant-cycle data is not modeled"}});
  }
  // The search has already found the offending id, so the check is called with false purely to
  // build the error with that id and the atom count.
  if (auto atom = first_out_of_range(info.atom_ring_families, atom_count)) {
    BV_TRY(check(context, false, "ring-family-atom-id", *atom, atom_count));
  }
  if (auto bond = first_out_of_range(info.bond_ring_families, bond_count)) {
    BV_TRY(check(context, false, "ring-family-bond-id", *bond, bond_count));
  }
  return {};
}

// The valence table after aromaticity was assigned: every atom keeps its
// hydrogens, and a model that stores an atom's implied hydrogens as explicit
// ones moves them from its implicit count to its explicit valence. None
// without a valid table to carry.
std::optional<valence::ValenceCache> carried_valences(const valence::ValenceCache* valid,
                                                      const model::TopologyBlock& before,
                                                      const model::TopologyBlock& after) {
  const size_t n = before.atom_count();
  // Besides a missing table, a changed atom count or a column of another length also gives up. The
  // loop below indexes both blocks and both columns with the same atom index.
  if (valid == nullptr || after.atom_count() != n || valid->explicit_valence.size() != n ||
      valid->implicit_hydrogens.size() != n) {
    return std::nullopt;
  }
  valence::ValenceCache carried = *valid;
  for (size_t a = 0; a < n; ++a) {
    // Positive when hydrogens became explicit, negative when they went the other way. Widening to
    // 32 bits first keeps the subtraction clear of the narrower field type.
    const int32_t moved = int32_t{after.atoms()[a].properties.explicit_hydrogens} -
                          int32_t{before.atoms()[a].properties.explicit_hydrogens};
    if (moved == 0) continue;
    int32_t& implicit = carried.implicit_hydrogens[a];
    // With an implicit count of 1 and one hydrogen moved, the count becomes 0 and an explicit
    // valence of 3 becomes 4. If more hydrogens moved than the table held, say 1 from a count of
    // 0, the entry becomes -1 instead of a made-up count.
    implicit = implicit >= moved ? implicit - moved : -1;
    int32_t& explicit_valence = carried.explicit_valence[a];
    // A negative explicit valence is not a number to add to, so it is left as it stands.
    if (explicit_valence >= 0) explicit_valence += moved;
  }
  return carried;
}

}  // namespace

namespace ops::sanitize {

// Replaces the topology with the sanitized one, then stores whichever by-products the run
// delivered. A valence table or ring record that the outcome lacks is marked stale, because the
// old one described the topology before the change.
std::expected<void, OperationError> sanitize_impl(OperationContext& context, uint32_t operations) {
  auto topology = BV_TRY(context.checkout_topology());
  auto outcome = ::brevantis::sanitize::sanitize_topology(topology, operations);
  if (!outcome) {
    // The algorithm delivers its result in a separate block, so on failure the block that was
    // checked out is the one staged again.
    BV_TRY(context.stage_topology(std::move(topology)));
    return std::unexpected(OperationError::Sanitize{std::move(outcome).error()});
  }
  BV_TRY(context.stage_topology(std::move(outcome->topology)));

  // The strict table wins when both are present; the lenient one is used only when there is no
  // strict one. If neither exists, the optional is empty and the cached table is invalidated
  // below.
  std::optional<valence::ValenceCache> valences =
      outcome->strict_valences ? std::move(outcome->strict_valences) : std::move(outcome->lenient_valences);
  if (valences) {
    auto derived = BV_TRY(context.checkout_derived_cache());
    derived.set_valence_cache(std::move(valences));
    BV_TRY(context.stage_derived_cache(std::move(derived)));
    BV_TRY(context.mark_derived_recomputed(kValenceCache));
  } else {
    BV_TRY(context.invalidate_derived(kValenceCache));
  }
  if (outcome->ring_info) {
    auto derived = BV_TRY(context.checkout_derived_cache());
    derived.ring_info_a = std::move(outcome->ring_info);
    BV_TRY(context.stage_derived_cache(std::move(derived)));
    BV_TRY(context.mark_derived_recomputed(kRingInfo));
  } else {
    BV_TRY(context.invalidate_derived(kRingInfo));
  }
  // This mask is invalidated on every run that gets this far, whether or not the outcome brought
  // valences or rings.
  BV_TRY(context.invalidate_derived(DerivedState{0xda}));
  BV_TRY(context.clear_computed_props());

  // The aromatic ring count is written after computed properties were
  // cleared, so it stays in the result.
  if (outcome->aromatic_ring_count) {
    // The count is converted before the properties are checked out, so a failed conversion can
    // return directly with nothing to give back.
    auto count = ::brevantis::sanitize::num_arom_value(*outcome->aromatic_ring_count);
    if (!count) return std::unexpected(OperationError::Sanitize{std::move(count).error()});
    auto properties = BV_TRY(context.checkout_properties());
    auto stored = ::brevantis::sanitize::set_num_arom_property(properties, *count);
    // The properties are staged before the result of the write is looked at, so they return to the
    // context even when the write failed.
    BV_TRY(context.stage_properties(std::move(properties)));
    if (!stored) return std::unexpected(OperationError::InvalidProperty{std::move(stored).error()});
  }
  return {};
}

}  // namespace ops::sanitize

namespace ops::aromaticity {

// Needs two blocks at once, the topology to rewrite and the derived cache for its rings and
// valences. Error paths therefore have to return both.
std::expected<void, OperationError> assign_aromaticity_impl(
    OperationContext& context, ::brevantis::aromaticity::AromaticityModel model) {
  auto topology = BV_TRY(context.checkout_topology());
  // The result is kept rather than unwrapped at once, because the topology is already checked out
  // and must be staged before the error can leave.
  auto derived = context.checkout_derived_cache();
  if (!derived) {
    BV_TRY(context.stage_topology(std::move(topology)));
    return std::unexpected(std::move(derived).error());
  }
  // Moves both blocks out, so it can run once, and the body has to return straight after it.
  auto give_back = [&]() -> std::expected<void, OperationError> {
    BV_TRY(context.stage_topology(std::move(topology)));
    return context.stage_derived_cache(std::move(*derived));
  };

  // A valid ordinary ring record is reused; otherwise rings are perceived.
  std::optional<::brevantis::rings::RingInfo> perceived;
  const ::brevantis::rings::RingInfo* ring_info = derived->valid_ring_info_a();
  if (ring_info == nullptr) {
    auto found = ::brevantis::rings::ring_info_with_families(topology, false);
    if (!found) {
      BV_TRY(give_back());
      return std::unexpected(OperationError::Rings{std::move(found).error()});
    }
    perceived = std::move(*found);
    // The pointer refers either into the checked-out cache or into `perceived`. Both must stay
    // where they are until the aromaticity call has finished, which is why the new record is moved
    // into the cache only afterwards.
    ring_info = &*perceived;
  }
  auto assigned = ::brevantis::aromaticity::assign_aromaticity(topology, *ring_info, model);
  if (!assigned) {
    BV_TRY(give_back());
    return std::unexpected(OperationError::Aromaticity{std::move(assigned).error()});
  }
  // This must come before the staging below: it compares the old and new topology and reads the
  // old table through a pointer into the cache, and all of these are moved or overwritten later.
  std::optional<valence::ValenceCache> valences =
      carried_valences(derived->valid_valence_cache(), topology, assigned->topology);
  const bool valences_carried = valences.has_value();
  BV_TRY(context.stage_topology(std::move(assigned->topology)));
  if (perceived) derived->ring_info_a = std::move(perceived);
  if (valences_carried) derived->set_valence_cache(std::move(valences));
  BV_TRY(context.stage_derived_cache(std::move(*derived)));
  // The ring record is current on either path, whether it was reused from the cache or just
  // perceived.
  BV_TRY(context.mark_derived_recomputed(kRingInfo));
  BV_TRY(context.invalidate_derived(kEmbeddedCoordinatesState | kCoordinatesState | kStereoPerceptionState));
  // Without a carried table the old one cannot be trusted to match the new hydrogen counts, so it
  // is marked stale.
  if (!valences_carried) BV_TRY(context.invalidate_derived(kValenceCache));
  BV_TRY(context.mark_derived_recomputed(kAromaticity));
  return context.clear_computed_props();
}

}  // namespace ops::aromaticity

namespace ops::kekulize {

// Passes the cached rings and valences to the algorithm when they are valid, then decides from
// what comes back which cached records stay usable.
std::expected<void, OperationError> kekulize_bonds_impl(OperationContext& context,
                                                        const ::brevantis::kekulize::KekulizeParams& params) {
  auto topology = BV_TRY(context.checkout_topology());
  auto derived = context.checkout_derived_cache();
  if (!derived) {
    BV_TRY(context.stage_topology(std::move(topology)));
    return std::unexpected(std::move(derived).error());
  }
  // Both cache arguments may be null, and otherwise they point into `derived`. The cache is
  // therefore staged only after this call, on the success path as on the failure path.
  auto kekulized = ::brevantis::kekulize::kekulize_with_ring_info(
      topology, params, std::nullopt, derived->valid_ring_info_a(), derived->valid_valence_cache());
  if (!kekulized) {
    BV_TRY(context.stage_topology(std::move(topology)));
    BV_TRY(context.stage_derived_cache(std::move(*derived)));
    return std::unexpected(OperationError::Kekulize{std::move(kekulized).error()});
  }
  BV_TRY(context.stage_topology(std::move(kekulized->topology)));

  const ::brevantis::rings::RingInfo* returned = kekulized->ring_info.get();
  const bool held_rings = derived->ring_info_a.has_value();
  // Three cases follow: an initialized record came back and is stored, none came back although a
  // record was held and that one becomes stale, or there was none on either side and the ring
  // state is left alone. The flags carry the choice past the staging, since the states are marked
  // after the cache is back in the context.
  bool rings_valid = false, rings_cleared = false;
  if (returned != nullptr && returned->initialized) {
    // The record is copied, not moved, out of the returned pointer.
    derived->ring_info_a = *returned;
    rings_valid = true;
  } else if (held_rings) {
    rings_cleared = true;
  }
  const bool has_valences = kekulized->valences.has_value();
  if (has_valences) derived->set_valence_cache(std::move(kekulized->valences));
  BV_TRY(context.stage_derived_cache(std::move(*derived)));
  if (rings_valid) BV_TRY(context.mark_derived_recomputed(kRingInfo));
  if (rings_cleared) BV_TRY(context.invalidate_derived(kRingInfo));
  if (has_valences) {
    BV_TRY(context.mark_derived_recomputed(kValenceCache));
  } else {
    BV_TRY(context.invalidate_derived(kValenceCache));
  }
  BV_TRY(context.invalidate_derived(DerivedState{0xd8}));
  return context.clear_computed_props();
}

}  // namespace ops::kekulize

namespace ops::radicals {

// Writes one radical electron count per atom into the topology.
std::expected<void, OperationError> assign_radicals_impl(OperationContext& context) {
  auto topology = BV_TRY(context.checkout_topology());
  auto give_back = [&](OperationError error) -> std::expected<void, OperationError> {
    BV_TRY(context.stage_topology(std::move(topology)));
    return std::unexpected(std::move(error));
  };
  auto counts = ::brevantis::valence::assign_radicals(topology);
  if (!counts) return give_back(OperationError::Radical{std::move(counts).error()});
  // The counts are applied by position, so a list of another length is refused before any atom is
  // written. The test also has to precede the move into `rows`, because the give-back path stages
  // `topology` itself.
  if (counts->size() != topology.atom_count()) {
    return give_back(OperationError::InvalidAlgorithmResult{std::string(context.method()), "radical-electron",
                                                            counts->size(), topology.atom_count()});
  }
  model::TopologyFieldRows rows(std::move(topology));
  for (size_t i = 0; i < counts->size(); ++i)
    rows.atoms()[i].properties.radical_electrons = static_cast<int8_t>((*counts)[i]);
  // The edited rows must be closed back into a topology block before they can be staged, and
  // closing can reject them.
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(OperationError::InvalidTopology{std::move(closed).error()});
  BV_TRY(context.stage_topology(std::move(*closed)));
  BV_TRY(context.invalidate_derived(kAromaticity | kEmbeddedCoordinatesState | kCoordinatesState | kStereoPerceptionState));
  return context.clear_computed_props();
}

}  // namespace ops::radicals

namespace ops::rings {

std::expected<void, OperationError> assign_rings_impl(OperationContext& context) {
  // The topology is borrowed here and not checked out, since ring search only reads it. That is
  // why the error returns below have nothing to stage first.
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  auto found = ::brevantis::rings::find_rings_fast(::brevantis::rings::RingGraphView::of_topology(*topology));
  if (!found) return std::unexpected(OperationError::Rings{std::move(found).error()});
  ::brevantis::rings::RingInfo info = std::move(*found);
  BV_TRY(check(context, info.initialized, "initialized-ring-info"));
  // The record must come from the fast search. A symmetrized set goes into the same slot, so the
  // find type is what tells the two apart.
  BV_TRY(check(context, info.find_type == ::brevantis::rings::RingFindType::Fast, "fast-ring-info"));
  BV_TRY(check(context, info.decomposition == nullptr && info.atom_ring_families.empty(), "unexpected-ring-family",
               1, 0));
  return install_ordinary_rings(context, std::move(info));
}

std::expected<void, OperationError> assign_ring_families_impl(OperationContext& context,
                                                              bool include_dative_bonds,
                                                              bool include_hydrogen_bonds) {
  const model::TopologyBlock* topology = BV_TRY(context.current_topology());
  // The record starts empty, sized for this molecule, and the decomposition call fills it in
  // place. The checks after it confirm that it was really filled.
  auto info = ::brevantis::rings::RingInfo::new_(::brevantis::rings::RingFindType::Other,
                                                 topology->atom_count(), topology->bond_count());
  auto perceived =
      ::brevantis::rings::ensure_ring_decomposition(::brevantis::rings::RingGraphView::of_topology(*topology),
                                                    info, include_dative_bonds, include_hydrogen_bonds);
  if (!perceived) return std::unexpected(OperationError::Rings{std::move(perceived).error()});
  BV_TRY(check_ring_families(context, info, topology->atom_count(), topology->bond_count()));

  auto derived = BV_TRY(context.checkout_derived_cache());
  // Families have their own slot, so an ordinary ring record already in the cache stays there.
  derived.ring_info_b = std::move(info);
  BV_TRY(context.stage_derived_cache(std::move(derived)));
  BV_TRY(context.mark_derived_recomputed(kRingFamilies));
  return context.clear_computed_props();
}

}  // namespace ops::rings

namespace ops::structure_tags {

// Reads the coordinates of the chosen conformer without checking them out and rewrites only the
// topology, plus one molecule property when tags were assigned.
std::expected<void, OperationError> assign_chiral_tags_from_structure_impl(OperationContext& context,
                                                                           int32_t conformer_id,
                                                                           bool replace_existing_tags) {
  auto topology = BV_TRY(context.checkout_topology());
  auto give_back = [&](OperationError error) -> std::expected<void, OperationError> {
    BV_TRY(context.stage_topology(std::move(topology)));
    return std::unexpected(std::move(error));
  };
  auto coordinates = context.current_coordinates();
  if (!coordinates) return give_back(std::move(coordinates).error());
  // These valences are computed for this call only. They are passed to the tagging step and are
  // not stored in the derived cache.
  auto valences = valence::update_property_cache(topology, false);
  if (!valences) return give_back(OperationError::Valence{std::move(valences).error()});
  auto tagged = stereo::structure_tags::assign_chiral_tags_from_structure(
      topology, (*coordinates)->conformers_3d, *valences, conformer_id, replace_existing_tags);
  if (!tagged) return give_back(OperationError::Stereo{std::move(tagged).error()});
  // Asked while the result is still whole, since the next line moves its topology out.
  const bool assigned = tagged->tags_assigned();
  BV_TRY(context.stage_topology(std::move(tagged->topology)));

  // Tags read from coordinates replace whatever stereo perception recorded.
  if (assigned) {
    auto properties = BV_TRY(context.checkout_properties());
    auto removed = properties.props.remove(kStereochemDoneKey);
    // As with the aromatic ring count above, the properties are staged first and the outcome of
    // the change is examined afterwards.
    BV_TRY(context.stage_properties(std::move(properties)));
    if (!removed) return std::unexpected(OperationError::InvalidProperty{std::move(removed).error()});
  }
  // Runs even when no tag was assigned, because the topology block has been replaced in both
  // cases.
  BV_TRY(context.invalidate_derived(DerivedState{0xd0}));
  return context.clear_computed_props();
}

}  // namespace ops::structure_tags

namespace ops::tautomer {

// Unlike the other bodies, this one takes a molecule and opens its own in-place operation, so
// callers need no context.
std::expected<void, OperationError> assign_symm_sssr_impl(Molecule& molecule) {
  return run_in_place_operation(
      molecule, operation_spec("with_assigned_symm_sssr"),
      [](OperationContext& context) -> std::expected<void, OperationError> {
        const model::TopologyBlock* topology = BV_TRY(context.current_topology());
        // The same call supplies rings to the aromaticity body when no valid record is cached.
        // Here the result is kept as the molecule's ordinary ring record.
        auto found = ::brevantis::rings::ring_info_with_families(*topology, false);
        if (!found) return std::unexpected(OperationError::Rings{std::move(found).error()});
        ::brevantis::rings::RingInfo info = std::move(*found);
        BV_TRY(check(context, info.initialized, "initialized-ring-info"));
        BV_TRY(check(context, info.find_type == ::brevantis::rings::RingFindType::SymmetrizedSssr,
                     "symm-sssr-ring-info"));
        return install_ordinary_rings(context, std::move(info));
      });
}

}  // namespace ops::tautomer

namespace {

// Both forms of an operation look up the name of the copy form, so they run under one spec.
const MoleculeOpSpec& spec_of(std::string_view method) { return operation_spec(method); }

}  // namespace

std::expected<Molecule, OperationError> Molecule::sanitize_with_params(uint32_t operations) const {
  return run_copy_operation(*this, spec_of("sanitize_with_params"), [&](OperationContext& ctx) {
    return ops::sanitize::sanitize_impl(ctx, operations);
  });
}

// Shares its body with the copy form; the two differ only in the runner and in whether a new
// molecule is returned.
std::expected<void, OperationError> Molecule::sanitize_with_params_(uint32_t operations) {
  return run_in_place_operation(*this, spec_of("sanitize_with_params"), [&](OperationContext& ctx) {
    return ops::sanitize::sanitize_impl(ctx, operations);
  });
}

std::expected<Molecule, OperationError> Molecule::with_assigned_aromaticity_with_params(
    const aromaticity::AromaticityParams& params) const {
  // Only the model is taken from the parameters; the body does not see the rest.
  return run_copy_operation(
      *this, spec_of("with_assigned_aromaticity_with_params"),
      [&](OperationContext& ctx) { return ops::aromaticity::assign_aromaticity_impl(ctx, params.model); });
}

std::expected<void, OperationError> Molecule::assign_aromaticity_with_params_(
    const aromaticity::AromaticityParams& params) {
  return run_in_place_operation(
      *this, spec_of("with_assigned_aromaticity_with_params"),
      [&](OperationContext& ctx) { return ops::aromaticity::assign_aromaticity_impl(ctx, params.model); });
}

std::expected<Molecule, OperationError> Molecule::with_kekulized_bonds_with_params(
    const kekulize::KekulizeParams& params) const {
  return run_copy_operation(*this, spec_of("with_kekulized_bonds_with_params"),
                            [&](OperationContext& ctx) { return ops::kekulize::kekulize_bonds_impl(ctx, params); });
}

std::expected<void, OperationError> Molecule::kekulize_bonds_with_params_(const kekulize::KekulizeParams& params) {
  return run_in_place_operation(*this, spec_of("with_kekulized_bonds_with_params"), [&](OperationContext& ctx) {
    return ops::kekulize::kekulize_bonds_impl(ctx, params);
  });
}

std::expected<Molecule, OperationError> Molecule::with_assigned_radicals() const {
  // This body takes nothing but the context, so it is passed directly without a lambda. The ring
  // membership pair below does the same.
  return run_copy_operation(*this, spec_of("with_assigned_radicals"), ops::radicals::assign_radicals_impl);
}

std::expected<void, OperationError> Molecule::assign_radicals_() {
  return run_in_place_operation(*this, spec_of("with_assigned_radicals"), ops::radicals::assign_radicals_impl);
}

std::expected<Molecule, OperationError> Molecule::with_assigned_rings() const {
  return run_copy_operation(*this, spec_of("with_assigned_rings"), ops::rings::assign_rings_impl);
}

std::expected<void, OperationError> Molecule::assign_rings_() {
  return run_in_place_operation(*this, spec_of("with_assigned_rings"), ops::rings::assign_rings_impl);
}

std::expected<Molecule, OperationError> Molecule::with_assigned_ring_families_with_params(
    const RingSearchParams& params) const {
  // The lambda unpacks the parameter struct, so the body receives two plain flags, dative bonds
  // first and hydrogen bonds second. Both are bool, so a swapped order would still compile.
  return run_copy_operation(*this, spec_of("with_assigned_ring_families_with_params"),
                            [&](OperationContext& ctx) {
                              return ops::rings::assign_ring_families_impl(ctx, params.include_dative_bonds,
                                                                           params.include_hydrogen_bonds);
                            });
}

std::expected<void, OperationError> Molecule::assign_ring_families_with_params_(
    const RingSearchParams& params) {
  return run_in_place_operation(*this, spec_of("with_assigned_ring_families_with_params"),
                                [&](OperationContext& ctx) {
                                  return ops::rings::assign_ring_families_impl(
                                      ctx, params.include_dative_bonds, params.include_hydrogen_bonds);
                                });
}

std::expected<Molecule, OperationError> Molecule::with_chiral_tags_from_structure_with_params(
    const stereo::structure_tags::StructureTagParams& params) const {
  return run_copy_operation(*this, spec_of("with_chiral_tags_from_structure_with_params"),
                            [&](OperationContext& ctx) {
                              return ops::structure_tags::assign_chiral_tags_from_structure_impl(
                                  ctx, params.conformer_id, params.replace_existing_tags);
                            });
}

std::expected<void, OperationError> Molecule::assign_chiral_tags_from_structure_with_params_(
    const stereo::structure_tags::StructureTagParams& params) {
  return run_in_place_operation(*this, spec_of("with_chiral_tags_from_structure_with_params"),
                                [&](OperationContext& ctx) {
                                  // The conformer id and the replace flag are forwarded unchanged,
                                  // exactly as in the copy form, so both forms select the same
                                  // conformer for the same parameters.
                                  return ops::structure_tags::assign_chiral_tags_from_structure_impl(
                                      ctx, params.conformer_id, params.replace_existing_tags);
                                });
}

}  // namespace brevantis::operations
