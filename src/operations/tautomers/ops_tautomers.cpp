/*
 * Runs the tautomer engine on a molecule's blocks and turns its findings into new molecules or
 * scores. Enumeration builds one molecule per candidate, while the canonical path works on a copy
 * and stages the winner's blocks through an OperationContext. A choice among given molecules
 * clones them, scores the clones when there is more than one, and sends the selected clone down
 * the canonical path. The engine's view has a writable ring slot, so ring data is copied out of
 * the derived cache before it is lent.
 */
#include "operations/tautomers/ops_tautomers.hpp"

#include <utility>

#include <algorithm>

#include "model/coordinate_errors.hpp"
#include "operations/context.hpp"
#include "operations/op_spec.hpp"
#include "operations/perception/ops_perception.hpp"

namespace brevantis::operations {

namespace tt = tautomers;

namespace {

OperationError tautomer_error(tt::TautomerRunError error) { return OperationError::Tautomer{AnyError::of(std::move(error))}; }

// Pairs the conformer counts that the recorded order asks for with the counts the block holds. An
// order of two TwoD entries over a single 2D conformer reports 2 and 0 against 1 and 0.
tt::TautomerRunError order_error(size_t two_d, size_t three_d, const model::CoordinateBlock& in) {
  return tt::TautomerRunError::Coordinates{model::CoordinateError::SourceConformerOrder{
      two_d, three_d, in.conformers_2d.size(), in.conformers_3d.size()}};
}

// The conformers in their recorded order, ids renumbered from 0.
std::expected<model::CoordinateBlock, tt::TautomerRunError> renumbered(const model::CoordinateBlock& in) {
  model::CoordinateBlock out;
  if (!in.source_conformer_order) {
    // Without a recorded order, conformers of both kinds cannot be interleaved, so that is an
    // error; one kind alone keeps its list order.
    if (!in.conformers_2d.empty() && !in.conformers_3d.empty()) {
      return std::unexpected(tt::TautomerRunError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}});
    }
    out = in;
    // At most one of the two lists has elements here, so the ids run 0, 1, 2 along that list.
    uint64_t id = 0;
    for (auto& c : out.conformers_2d) c.id = id++;
    for (auto& c : out.conformers_3d) c.id = id++;
    return out;
  }
  size_t two_d = 0;
  size_t three_d = 0;
  uint64_t id = 0;
  // One id counter serves both lists, so an id is the conformer's place in the recorded order: 3D,
  // 2D, 3D gives the 3D conformers ids 0 and 2 and the 2D one id 1.
  for (const auto dimension : *in.source_conformer_order) {
    if (dimension == model::CoordinateDimension::TwoD) {
      // The count passed on is one more than was consumed, because this entry asks for a conformer
      // that the block does not hold.
      if (two_d >= in.conformers_2d.size()) return std::unexpected(order_error(two_d + 1, three_d, in));
      out.conformers_2d.push_back(in.conformers_2d[two_d++]);
      out.conformers_2d.back().id = id++;
    } else {
      if (three_d >= in.conformers_3d.size()) return std::unexpected(order_error(two_d, three_d + 1, in));
      out.conformers_3d.push_back(in.conformers_3d[three_d++]);
      out.conformers_3d.back().id = id++;
    }
  }
  // The opposite mismatch: the order ended while conformers were left over, which would otherwise
  // be dropped silently.
  if (two_d != in.conformers_2d.size() || three_d != in.conformers_3d.size()) {
    return std::unexpected(order_error(two_d, three_d, in));
  }
  out.source_conformer_order = in.source_conformer_order;
  return out;
}

// Stages the winner's blocks: its topology, the source's molecule
// properties, its coordinates or the source's, its rings and valences.
std::expected<void, OperationError> stage_winner(OperationContext& context, tt::TautomerCandidate winner) {
  // All checkouts come before the first staging call, so a failed checkout returns with nothing
  // staged.
  auto properties = context.checkout_properties();
  if (!properties) return std::unexpected(std::move(properties).error());
  auto source_coordinates = context.checkout_coordinates();
  if (!source_coordinates) return std::unexpected(std::move(source_coordinates).error());
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived).error());
  // Only the success of this checkout matters; the block staged below is the winner's own.
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology).error());
  // Both counts are read now because winner.topology is moved away before the mapping is recorded.
  const size_t atoms = winner.topology.atom_count();
  const size_t bonds = winner.topology.bond_count();
  // A winner without coordinates of its own falls back to the source's; either way the ids are
  // renumbered.
  auto coordinates = renumbered(winner.coordinates ? *winner.coordinates : *source_coordinates);
  if (!coordinates) return std::unexpected(tautomer_error(std::move(coordinates).error()));
  derived->ring_info_a = std::move(winner.ring_info);
  derived->set_valence_cache(std::move(winner.valences));
  if (auto r = context.stage_topology(std::move(winner.topology)); !r) return r;
  if (auto r = context.stage_properties(std::move(*properties)); !r) return r;
  if (auto r = context.stage_coordinates(std::move(*coordinates)); !r) return r;
  if (auto r = context.stage_derived_cache(std::move(*derived)); !r) return r;
  // Atom and bond indices of the winner stand for the same indices in the source, hence an
  // identity mapping over the winner's counts.
  context.record_mapping(model::topology::TopologyMapping::identity(atoms, bonds));
  // The invalidated value 0xda and the recomputed values 0x05 and 0x20 share no set bits and
  // together make 0xff, so a change to one of them has to be weighed against the other two.
  if (auto r = context.invalidate_derived(DerivedState{0xda}); !r) return r;
  if (auto r = context.mark_derived_recomputed(DerivedState{0x05}); !r) return r;
  if (auto r = context.clear_computed_props(); !r) return r;
  // Marked only after the computed properties were cleared, so a failure there returns without
  // this mark.
  return context.mark_derived_recomputed(DerivedState{0x20});
}

}  // namespace

// The view points into the molecule, which must outlive it. The const_cast is there only because
// the view's ring slot is a non-const pointer: the callers here put a copy in that slot before
// running the engine, and a new caller must do the same or the const molecule's cache could be
// written.
tt::TautomerMoleculeView tautomer_source_view(const Molecule& molecule) {
  const DerivedCache& derived = molecule.derived_cache();
  return {&molecule.topology(), &molecule.coordinates(), &molecule.properties(),
          const_cast<rings::RingInfo*>(derived.valid_ring_info_a()), derived.valid_valence_cache()};
}

std::expected<TautomerMolecules, OperationError> enumerate_tautomers_with_params(const Molecule& molecule,
                                                                                 const tt::TautomerParams& params) {
  const tt::TransformList& transforms = params.transforms ? params.transforms : tt::builtin_transform_catalog();
  // The engine never writes through the source view, so its ring slot is a
  // private copy.
  tt::TautomerMoleculeView view = tautomer_source_view(molecule);
  // Declared outside the engine call because the view points at this copy until the run ends; a
  // molecule without valid rings leaves the slot null.
  std::optional<rings::RingInfo> rings;
  if (view.ring_info) rings = *view.ring_info;
  view.ring_info = rings ? &*rings : nullptr;
  auto enumeration = tt::enumerate_tautomers(view, *transforms, params.limits, params.callback.get());
  if (!enumeration) return std::unexpected(tautomer_error(std::move(enumeration).error()));
  const MoleculeOpSpec& spec = operation_spec("enumerate_tautomers_with_params");
  TautomerMolecules out;
  for (auto& [key, candidate] : enumeration->entries) {
    OutputCandidate made;
    made.topology = std::move(candidate.topology);
    made.coordinates = std::move(candidate.coordinates);
    // A candidate brings no properties that are used here, so each output gets its own clone of
    // the source's.
    made.properties = molecule.properties().clone();
    made.derived = DerivedSeed{std::move(candidate.ring_info), std::move(candidate.valences)};
    // An uninitialised ring record is dropped, so the output is seeded with no rings instead of a
    // record that holds none.
    if (!made.derived->ring_info->initialized) made.derived->ring_info.reset();
    auto blocks = materialize_output_molecule(molecule, spec, std::move(made));
    // One candidate that cannot be materialized fails the whole call, and the molecules already
    // made are discarded.
    if (!blocks) return std::unexpected(std::move(blocks).error());
    out.entries.emplace_back(key, Molecule::from_block_set(std::move(*blocks)));
  }
  out.modified_atoms.assign(enumeration->modified_atoms.begin(), enumeration->modified_atoms.end());
  out.modified_bonds.assign(enumeration->modified_bonds.begin(), enumeration->modified_bonds.end());
  // The status is passed on and not turned into an error, so callers must read it to learn whether
  // the run completed.
  out.status = enumeration->status;
  return out;
}

std::expected<Molecule, OperationError> canonical_tautomer_with_params(const Molecule& molecule,
                                                                       const tt::TautomerParams& params) {
  // The engine reads the source molecule while the results are staged in the operation's context.
  // The ring copy lives inside the lambda, as long as the view that points at it.
  return run_copy_operation(molecule, operation_spec("canonical_tautomer_with_params"),
                            [&](OperationContext& context) -> std::expected<void, OperationError> {
                              tt::TautomerMoleculeView view = tautomer_source_view(molecule);
                              std::optional<rings::RingInfo> rings;
                              if (view.ring_info) rings = *view.ring_info;
                              view.ring_info = rings ? &*rings : nullptr;
                              auto winner = tt::canonical_tautomer(view, params);
                              if (!winner) return std::unexpected(tautomer_error(std::move(winner).error()));
                              return stage_winner(context, std::move(*winner));
                            });
}

namespace ops::tautomer {

namespace {

// Turns a failed check into an InvalidAlgorithmResult that names the running method, the field,
// and the actual and expected values.
std::expected<void, OperationError> check_installed(const OperationContext& context, bool ok,
                                                    std::string_view field, uint64_t actual,
                                                    uint64_t expected) {
  if (ok) return {};
  return std::unexpected(OperationError::InvalidAlgorithmResult{std::string(context.method()),
                                                                std::string(field), actual, expected});
}

}  // namespace

std::expected<void, OperationError> install_tautomer_score_cache_impl(OperationContext& context,
                                                                      ::brevantis::rings::RingInfo working) {
  // Nothing is checked out or staged until every check has passed, so a rejected record leaves the
  // entry's cache as it was.
  if (auto r = check_installed(context, working.initialized, "initialized-ring-info", 0, 1); !r) return r;
  if (auto r =
          check_installed(context, working.find_type == ::brevantis::rings::RingFindType::SymmetrizedSssr,
                          "symm-sssr-ring-info", static_cast<uint64_t>(working.find_type),
                          static_cast<uint64_t>(::brevantis::rings::RingFindType::SymmetrizedSssr));
      !r) {
    return r;
  }
  // The shorter length keeps the index inside both lists. A ring with 6 atoms but 5 bonds is
  // reported as actual 5, expected 6.
  const size_t rings_in_both = std::min(working.atom_rings.size(), working.bond_rings.size());
  for (size_t r = 0; r < rings_in_both; ++r) {
    const size_t atoms = working.atom_rings[r].size();
    const size_t bonds = working.bond_rings[r].size();
    if (auto ok = check_installed(context, atoms == bonds, "ring-bond", bonds, atoms); !ok) return ok;
  }
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived).error());
  derived->ring_info_a = std::move(working);
  if (auto r = context.stage_derived_cache(std::move(*derived)); !r) return r;
  // The wider ring-family state is invalidated first and the ring information marked afterwards;
  // in the reverse order the invalidation could undo the mark.
  if (auto r = context.invalidate_derived(kRingFamilies); !r) return r;
  return context.mark_derived_recomputed(kRingInfo);
}

}  // namespace ops::tautomer

namespace {

// Runs the install as an in-place operation on the entry. The lambda moves `working` out, so it
// must be called no more than once.
std::expected<void, OperationError> install_score_cache(Molecule& entry, rings::RingInfo working) {
  return run_in_place_operation(
      entry, operation_spec("with_installed_tautomer_score_cache"), [&](OperationContext& context) {
        return ops::tautomer::install_tautomer_score_cache_impl(context, std::move(working));
      });
}

}  // namespace

std::expected<int32_t, OperationError> with_installed_tautomer_score_cache(Molecule& entry,
                                                                           const tt::TautomerParams& params) {
  // Valid ring information need not include ring families, so a non-null `held` alone does not
  // count as retained.
  const rings::RingInfo* held = entry.derived_cache().valid_ring_info_a();
  const bool retained = held != nullptr && tt::holds_ring_families(*held);
  if (params.scorer && *params.scorer) {
    // The scorer works on a copy, so whatever it writes reaches the entry only through the install
    // below.
    rings::RingInfo working =
        held != nullptr ? *held
                        : rings::RingInfo::new_(rings::RingFindType::Other, entry.topology().atom_count(),
                                                entry.topology().bond_count());
    const tt::TautomerMoleculeView view{&entry.topology(), &entry.coordinates(), &entry.properties(),
                                        &working, entry.derived_cache().valid_valence_cache()};
    auto score = (*params.scorer)(view);
    if (!score) return std::unexpected(tautomer_error(std::move(score).error()));
    // Families the entry already had are never overwritten, and a scorer that perceived none
    // leaves the entry unchanged. The install comes after the score, so a failing scorer changes
    // nothing either.
    if (!retained && tt::holds_ring_families(working)) {
      if (auto r = install_score_cache(entry, std::move(working)); !r)
        return std::unexpected(std::move(r).error());
    }
    return *score;
  }
  // Without a scorer the families are put into the entry itself before scoring, so they stay there
  // even if a later step fails.
  if (!retained) {
    if (auto r = ops::tautomer::assign_symm_sssr_impl(entry); !r)
      return std::unexpected(std::move(r).error());
  }
  // The slot holds ring families now, so scoring perceives none; valences
  // the entry lacks are computed for the score alone.
  const rings::RingInfo* families = entry.derived_cache().valid_ring_info_a();
  // The pointer was fetched again after the assignment because `held` predates it; the copy gives
  // the view a writable slot apart from the entry.
  rings::RingInfo slot = families != nullptr ? *families : rings::RingInfo{};
  // The snapshot must stay alive through scoring, as the view points into it; it is not stored in
  // the entry.
  auto valences = tt::valence_snapshot(entry.topology(), entry.derived_cache().valid_valence_cache());
  if (!valences) return std::unexpected(tautomer_error(std::move(valences).error()));
  const tt::TautomerMoleculeView view{&entry.topology(), &entry.coordinates(), &entry.properties(), &slot,
                                      &*valences};
  auto score = tt::score::tautomer_score(
      view, params.score_terms ? *params.score_terms : tt::score::default_score_terms());
  if (!score) return std::unexpected(tautomer_error(std::move(score).error()));
  return score->total();
}

std::expected<Molecule, OperationError> canonical_tautomer_of_entries(
    std::span<const std::pair<std::string, Molecule>> entries, const tt::TautomerParams& params) {
  // An empty input has nothing to choose from and is an error, which also covers an empty list
  // given to canonical_tautomer_from_molecules.
  if (entries.empty()) return std::unexpected(tautomer_error(tt::TautomerRunError::NoCanonicalTautomer{}));
  // Scoring may leave ring families in an entry; it does so in a copy, so
  // the caller's entries never change.
  std::vector<Molecule> copies;
  copies.reserve(entries.size());
  for (const auto& [key, m] : entries) copies.push_back(m.clone());
  size_t chosen = 0;
  // A single entry is chosen without scoring, so no scorer runs on it here and its key is not
  // read.
  if (copies.size() > 1) {
    tt::CanonicalSelection selection;
    for (size_t i = 0; i < copies.size(); ++i) {
      auto score = with_installed_tautomer_score_cache(copies[i], params);
      if (!score) return std::unexpected(std::move(score).error());
      // Copies and entries share their indices, so the score and topology of copy i go with the
      // key of entry i.
      selection.offer(i, *score, copies[i].topology(), entries[i].first);
    }
    if (!selection.best())
      return std::unexpected(tautomer_error(tt::TautomerRunError::NoCanonicalTautomer{}));
    chosen = *selection.best();
  }
  // The chosen molecule carries the ring families scoring left in it.
  tt::TautomerParams finish = params;
  // The choice is already made, so the final step only has to turn the chosen molecule into a
  // result and not search for another tautomer.
  finish.materialize_source_only = true;
  return canonical_tautomer_with_params(copies[chosen], finish);
}

// The pointers are dereferenced without a check, so none may be null. The caller's molecules are
// cloned into the entries and stay unchanged.
std::expected<Molecule, OperationError> canonical_tautomer_from_molecules(std::span<const Molecule* const> molecules,
                                                                         const tt::TautomerParams& params) {
  std::vector<std::pair<std::string, Molecule>> entries;
  entries.reserve(molecules.size());
  for (const Molecule* m : molecules) {
    // A lone candidate is chosen unseen, so it needs no key.
    std::string key;
    if (molecules.size() > 1) {
      auto written = tt::tautomer_key(m->topology(), m->properties());
      if (!written) return std::unexpected(tautomer_error(std::move(written).error()));
      key = std::move(*written);
    }
    entries.emplace_back(std::move(key), m->clone());
  }
  return canonical_tautomer_of_entries(entries, params);
}

std::expected<tt::score::TautomerScore, OperationError> tautomer_score_with_params(
    const Molecule& molecule, const std::optional<std::vector<tt::TautomerScoreTerm>>& terms) {
  tt::TautomerMoleculeView view = tautomer_source_view(molecule);
  std::optional<rings::RingInfo> rings;
  // Rings without families are not copied; the scorer then starts from an empty record in `slot`,
  // so the view's ring pointer is never null. Whatever is written to the slot is discarded on
  // return.
  if (view.ring_info && tt::holds_ring_families(*view.ring_info)) rings = *view.ring_info;
  rings::RingInfo slot = rings ? std::move(*rings) : rings::RingInfo{};
  view.ring_info = &slot;
  auto s = tt::score::tautomer_score(view, terms ? *terms : tt::score::default_score_terms());
  if (!s) return std::unexpected(tautomer_error(std::move(s).error()));
  return *s;
}

}  // namespace brevantis::operations
