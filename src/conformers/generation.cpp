/*
 * Drives a whole run: it checks the input, splits the molecule, embeds the pieces one after the
 * other and numbers the conformers that survive. One Run record carries the slots, the alive
 * flags, the causes of failure, the warnings and the deadline from piece to piece. Storing waits
 * until the last piece is done, because a conformer counts only when each piece of it embedded.
 * Refused bounds and a passed deadline are successful results with a shortfall and no conformers,
 * while other failures come back as errors.
 */
#include "conformers/generation.hpp"

#include <algorithm>
#include <cmath>

#include "conformers/bond_chemistry.hpp"
#include "conformers/embedding_bounds.hpp"
#include "conformers/fragment_params.hpp"
#include "conformers/torsion_preferences/torsion_terms.hpp"
#include "diagnostics/try.hpp"
#include "forcefield/uff/uff_errors.hpp"
#include "fragments/fragments.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "threads/interrupt.hpp"
#include "valence/valence.hpp"

namespace brevantis::conformers::generation {

namespace {

using E = ConformerGenerationError;

std::unexpected<E> input(const char* text) { return std::unexpected(E{E::Input{text}}); }

// An absent deadline never passes.
bool past(const Deadline& deadline) { return deadline && std::chrono::steady_clock::now() > *deadline; }

std::expected<Deadline, E> deadline_after(uint32_t timeout) {
  // A timeout of 0 means no time limit.
  if (timeout == 0) return Deadline{};
  const auto now = std::chrono::steady_clock::now();
  const auto room = std::chrono::steady_clock::time_point::max() - now;
  // The room is measured before the addition, since adding first could overflow the clock's time
  // point.
  if (std::chrono::duration_cast<std::chrono::seconds>(room).count() < static_cast<int64_t>(timeout)) {
    return input("embedding deadline exceeds monotonic clock range");
  }
  return Deadline{now + std::chrono::seconds(timeout)};
}

std::unexpected<E> hydrogens_error(forcefield::uff::UffPreparationError e) {
  return std::unexpected(E{E::Hydrogens{forcefield::uff::MissingExplicitHydrogensError{std::move(e)}}});
}

// True when some atom carries hydrogens that are not atoms of their own.
// The scan stops at the first such atom, so later atoms are not checked.
std::expected<bool, E> lacks_explicit_hydrogens(const model::TopologyBlock& topology,
                                                const valence::ValenceCache& valences) {
  using Prep = forcefield::uff::UffPreparationError;
  const size_t n = topology.atom_count();
  // The loop below indexes this list by atom id, so its length must match the atom count first.
  if (valences.implicit_hydrogens.size() != n) {
    return hydrogens_error(Prep{Prep::ValenceAssignmentLengthMismatch{
        forcefield::ValenceField::ImplicitHydrogen, n, valences.implicit_hydrogens.size()}});
  }
  for (const auto& atom : topology.atoms()) {
    int32_t implicit = 0;
    // An atom marked no_implicit counts as having 0 implicit hydrogens, and its cached value is
    // not looked at or range-checked.
    if (!atom.properties.no_implicit) {
      implicit = valences.implicit_hydrogens[atom.id.value];
      // The error records carry the count as unsigned, so a cached -1 is reported as 4294967295.
      const auto value = static_cast<uint32_t>(implicit);
      if (implicit < 0) {
        return hydrogens_error(Prep{
            Prep::SourceValencePrecondition{atom.id, forcefield::ValenceField::ImplicitHydrogen, value}});
      }
      if (implicit > 127) {
        return hydrogens_error(
            Prep{Prep::SourceValenceOutOfRange{atom.id, forcefield::ValenceField::ImplicitHydrogen, value}});
      }
    }
    // Hydrogens recorded as a count on the atom matter just as much as implicit ones: either kind
    // has no point of its own to embed.
    if (implicit != 0 || atom.properties.explicit_hydrogens != 0) return true;
  }
  return false;
}

// The pieces embedded one after the other: only topology and properties.
struct FragmentMolecule {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::properties::MoleculeProperties properties;
};

struct Pieces {
  std::vector<FragmentMolecule> fragments;  // empty: the whole molecule is one piece
  std::vector<uint32_t> fragment_of_atom;   // one per atom
  uint32_t count = 1;
};

std::expected<Pieces, E> split_fragments(const model::TopologyBlock& topology,
                                         const model::CoordinateBlock& coordinates,
                                         const model::properties::MoleculeProperties& properties,
                                         const EmbedParams& params) {
  Pieces pieces;
  // Without a split, the atoms all belong to fragment 0, which agrees with the default count of 1.
  pieces.fragment_of_atom.assign(topology.atom_count(), 0);
  if (!params.embed_fragments_separately) return pieces;
  model::CoordinateView view = coordinates.to_view();
  // Conformers that are about to be dropped are kept out of the split.
  if (params.clear_conformers) view = view.without_3d();
  auto split = fragments::get_mol_frags(topology, view, properties, {});
  if (!split) return std::unexpected(E{E::Fragments{std::move(split).error()}});
  pieces.count = static_cast<uint32_t>(split->size());
  for (uint32_t k = 0; k < split->size(); ++k) {
    auto& parts = (*split)[k].first;
    // source_atoms holds atom numbers of the whole molecule. If fragment 1 comes from atoms 2 and
    // 5, entries 2 and 5 become 1.
    for (size_t a : parts.source_atoms) pieces.fragment_of_atom[a] = k;
    pieces.fragments.push_back({std::move(parts.topology), std::move(parts.properties)});
  }
  return pieces;
}

// The one-flag-per-atom form of a coordinate map in effect, its keys and
// coordinates checked in key order.
std::expected<std::vector<uint8_t>, E> fixed_atoms(const CoordMap* map, uint64_t atom_count) {
  // With no map in effect the result is still one zero per atom, not an empty list.
  std::vector<uint8_t> fixed(atom_count, 0);
  if (map == nullptr) return fixed;
  for (const auto& [index, xyz] : *map) {
    if (index < 0 || static_cast<uint64_t>(index) >= atom_count) {
      return std::unexpected(E{E::CoordinateMapIndex{index, atom_count}});
    }
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
      return std::unexpected(E{E::CoordinateMapNonFinite{index}});
    }
    fixed[static_cast<uint64_t>(index)] = 1;
  }
  return fixed;
}

// What the driver keeps across fragments.
struct Run {
  std::vector<ConformerSlot> slots;
  // Parallel to slots and ended_by: 0 marks a conformer whose attempt failed, which is neither
  // stored nor pruned.
  std::vector<uint8_t> alive;
  std::vector<std::optional<EmbeddingFailureCause>> ended_by;  // per conformer, once it failed
  std::vector<uint32_t> fragment_of_atom;
  std::vector<uint8_t> fixed;
  // Points into the caller's parameters. FragmentParams would move that map away, but it is built
  // only for several fragments, and then this stays null.
  const CoordMap* map = nullptr;               // the coordinate map in effect
  std::shared_ptr<const BoundsMatrix> bounds;  // the caller's matrix in effect
  Deadline deadline;
  std::vector<EmbedWarning> warnings;
};

// How a fragment ended: go on with the next, or end the run successfully now.
enum class FragmentEnd : uint8_t { Embedded, BoundsRefused, TimedOut };

// The caller's matrix, or the fragment's own smoothed one; none when the
// bounds did not smooth and embedding must not go on (a note says so). The
// caller's matrix is used as given, but the refinement still needs the
// bonds and angles of the topology to hold.
std::expected<std::optional<BoundsMatrix>, E> fragment_bounds(const model::TopologyBlock& topology,
                                                              const valence::ValenceCache& valences,
                                                              const BondChemistry& chemistry,
                                                              const EmbedParams& params, const Run& run,
                                                              EtkdgDetails& details,
                                                              std::vector<EmbedNote>& notes) {
  if (run.bounds) {
    // The caller's matrix is in effect only when the molecule is one piece, so the fragment's atom
    // count is that of the molecule.
    if (run.bounds->dimension() != topology.atom_count()) {
      return input("size of boundsMat provided does not match the number of atoms in the molecule.");
    }
    graph_bounds::details_bonds_and_angles(topology, details.bonds, details.angles);
    // The attempts get a copy of their own, and the caller's shared matrix stays as it was.
    return run.bounds->clone();
  }
  auto matrix = BoundsMatrix::new_(topology.atom_count());
  if (!matrix) return std::unexpected(E{E::Bounds{std::move(matrix).error()}});
  // The bounds stage expects a matrix that has been reset, so this has to precede the call below.
  matrix->reset();
  if (!BV_TRY(graph_bounds::embedding_bounds_matrix(*matrix, topology, chemistry.rings, valences,
                                                    chemistry.hybridization, chemistry.conjugated, run.map,
                                                    params, details, notes))) {
    return std::nullopt;
  }
  return std::move(*matrix);
}

// The order of the steps matters: valences feed the bond perception, both feed the bounds, and the
// bounds stage and the torsion stage fill the same details record before the attempts read it. The
// molecule is taken by value because stereo assignment replaces its topology.
std::expected<FragmentEnd, E> embed_fragment(FragmentMolecule molecule, uint32_t k, EmbedParams& params,
                                             Run& run) {
  const auto valences = BV_TRY_MAP(valence::update_property_cache_strict(molecule.topology),
                                   [](auto e) { return E{E::Valence{std::move(e)}}; });
  const auto chemistry = BV_TRY(perceive_bond_chemistry<E>(molecule.topology, valences));
  if (!params.use_legacy_implementation)
    return std::unexpected(E{E::UnsupportedImplementation{"distgeom.aio"}});
  EtkdgDetails details;
  // These flags cover the atoms of the whole molecule. With several fragments no map is in effect,
  // so they are all 0 and a fragment's smaller atom count does not matter.
  details.constrained_atoms = run.fixed;
  std::vector<EmbedNote> notes;
  const std::optional<BoundsMatrix> bounds =
      BV_TRY(fragment_bounds(molecule.topology, valences, chemistry, params, run, details, notes));
  if (!bounds) {
    // The note that explains the refusal has to reach the run's warnings before this early return,
    // or the caller would not learn the reason.
    append_notes(notes, run.warnings);
    return FragmentEnd::BoundsRefused;
  }
  // Either switch is enough to need the torsion stage; with both off, its lists in details are not
  // filled here.
  if (params.use_exp_torsion_angle_prefs || params.use_basic_knowledge) {
    auto terms = torsion_preferences::experimental_torsion_terms(
        molecule.topology, chemistry.rings, valences.explicit_valence, valences.implicit_hydrogens, params,
        details);
    if (!terms) {
      return std::unexpected(E{E::GenerationFailed{
          GenerationFailure{GenerationFailure::TorsionPreferences{std::move(terms).error()}}}});
    }
  }
  details.bounds_mat_force_scaling = params.bounds_mat_force_scaling;
  // A molecule that already carries this property keeps its stereo as it is. Otherwise the
  // topology is moved out and replaced, so the constraints below read the new assignment, while
  // the bounds and torsion terms above were built from the topology before it.
  if (!molecule.properties.props.contains("_StereochemDone")) {
    molecule.topology = BV_TRY_MAP(stereo::legacy_stereo::assign_stereochemistry_molecule(
                                       std::move(molecule.topology), valences, chemistry.rings, true, false),
                                   [](auto e) { return E{E::Stereo{std::move(e)}}; });
  }
  StereoConstraints constraints;
  BV_TRY(chiral_constraints(molecule.topology, chemistry.rings, run.map, constraints, notes));
  BV_TRY(double_bond_constraints(molecule.topology, constraints.double_bond_ends,
                                 constraints.stereo_double_bonds, run.map));
  // Passes on the notes of the bounds stage and of the chiral constraints together.
  append_notes(notes, run.warnings);

  // The handler is ours while the attempts run; an interrupt then stops
  // them and the run fails as interrupted.
  threads::interrupt::InterruptScope interrupts;
  if (!interrupts.installed()) return input("cannot install embedding SIGINT handler");
  // Random starting coordinates or at least one chiral set call for the fourth dimension.
  const bool use_4d = params.use_random_coords || !constraints.chiral_sets.empty();
  const EmbeddingInputs inputs{run.alive, run.ended_by,         run.slots, *bounds, constraints,
                               details,   run.fragment_of_atom, k,         use_4d};
  BV_TRY(embed_conformers_threaded(inputs, params, run.deadline));
  // Asked before the deadline, so a run that was both interrupted and late fails as interrupted.
  if (threads::interrupt::requested()) return std::unexpected(E{E::Interrupted{}});
  // The clock is read once more after the attempts have ended, so a fragment that finished late
  // counts as timed out even if its conformers embedded.
  if (past(run.deadline)) {
    BV_TRY(record_timeout(params));
    return FragmentEnd::TimedOut;
  }
  return FragmentEnd::Embedded;
}

// The conformers whose attempts failed, and what ended the last of them;
// none when every conformer embedded.
std::optional<EmbedShortfall> failed_attempts(const Run& run, uint32_t requested) {
  // Alive flags {1, 0, 0} give a failed count of 2 and the cause of conformer 2: the last one by
  // index, not by time. Pruned conformers stay alive and are not counted here.
  std::optional<EmbedShortfall> shortfall;
  for (size_t j = 0; j < run.alive.size(); ++j) {
    if (run.alive[j]) continue;
    if (!shortfall) shortfall = EmbedShortfall{EmbedShortfall::AttemptsFailed, requested, 0, {}};
    ++shortfall->failed;
    shortfall->last_cause = run.ended_by[j];
  }
  return shortfall;
}

// The existing 3D conformers a new one is compared with, unless cleared.
std::vector<const std::vector<model::Point3D>*> comparison_set(const model::CoordinateBlock& coordinates,
                                                               bool clear) {
  // The entries point into the molecule's coordinate block, so the set must not outlive it.
  std::vector<const std::vector<model::Point3D>*> set;
  if (clear) return set;
  for (const auto& c : coordinates.conformers_3d) set.push_back(&c.coordinates);
  return set;
}

// Numbers the live conformers after the existing ones and drops those that
// pruning finds within its threshold of a kept one.
std::expected<void, E> store(const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
                             const model::properties::MoleculeProperties& properties, EmbedParams& params,
                             ConformerPruner* pruner, Run& run, EmbedOutcome& outcome) {
  // A threshold of zero or below turns pruning off, and a null pruner is then accepted.
  const bool prune = params.prune_rms_thresh > 0.0;
  if (prune) {
    if (pruner == nullptr) return input("conformer pruning needs a conformer pruner");
    auto warnings = BV_TRY(pruner->prepare(topology, coordinates, properties, params));
    for (auto& w : warnings) run.warnings.push_back(std::move(w));
  }
  auto comparison = comparison_set(coordinates, params.clear_conformers);
  outcome.conformers.reserve(run.slots.size());  // the comparison set points into it
  std::optional<uint64_t> next;
  for (size_t j = 0; j < run.slots.size(); ++j) {
    if (!run.alive[j]) continue;
    auto& slot = run.slots[j];
    // Pruning comes before numbering, so a dropped conformer uses up no id and the new ids have no
    // gaps.
    if (prune && !BV_TRY(pruner->keep(comparison, slot.coordinates, params.prune_rms_thresh))) continue;
    // The first id is worked out only when a conformer is kept, so a run that stores nothing
    // cannot fail on the id range.
    if (!next) {
      next = 0;
      if (!params.clear_conformers && !coordinates.conformers_3d.empty()) {
        // The largest id counts, not the number of conformers: existing ids 0 and 7 make the first
        // new one 8.
        const uint64_t largest = std::ranges::max(coordinates.conformers_3d, {}, &model::Conformer3D::id).id;
        // Adding one to the largest 64-bit value would wrap round to 0.
        if (largest == UINT64_MAX) return input("conformer id exceeds model range");
        next = largest + 1;
      }
    }
    // conf_ids holds signed 32-bit numbers, so 2147483647 is the last id that can be given.
    if (*next > static_cast<uint64_t>(INT32_MAX)) return input("conformer id exceeds source signed range");
    // Replaces the slot index that the slot carried as its id during the run.
    slot.id = *next;
    outcome.conf_ids.push_back(static_cast<int32_t>(*next));
    ++*next;
    outcome.conformers.push_back(std::move(slot));
    // A kept conformer joins the set, so of two similar new ones the lower index stays. The
    // pointer is taken from the stored copy because the slot has just been moved from.
    comparison.push_back(&outcome.conformers.back().coordinates);
  }
  return {};
}

}  // namespace

std::expected<EmbedOutcome, ConformerGenerationError> embed_multiple_confs(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, uint32_t num_confs, EmbedParams& params,
    ConformerPruner* pruner) {
  Run run;
  // The time limit starts here, so preparation and splitting use it up as well as the attempts.
  run.deadline = BV_TRY(deadline_after(params.timeout));
  // Cleared before the input checks, so a call refused below still leaves the counters reset.
  if (params.track_failures) reset_failure_counters(params);
  const uint64_t n = topology.atom_count();
  if (n == 0) return input("molecule has no atoms");
  if (params.et_version != 1 && params.et_version != 2) {
    return input("Only version 1 and 2 of the experimental torsion-angle preferences (ETversion) supported");
  }
  // These valences serve only the hydrogen check, as each fragment works out its own later.
  const auto valences = BV_TRY_MAP(valence::update_property_cache_strict(topology),
                                   [](auto e) { return E{E::Valence{std::move(e)}}; });
  if (BV_TRY(lacks_explicit_hydrogens(topology, valences))) {
    run.warnings.push_back(EmbedWarning::of(EmbedWarningKind::MissingExplicitHydrogens));
  }
  run.slots.resize(num_confs);
  for (uint32_t j = 0; j < num_confs; ++j) {
    // Each slot has room for all n atoms of the molecule, even when the fragments are embedded
    // separately.
    run.slots[j] = ConformerSlot{j, true, std::vector<model::Point3D>(n, model::Point3D{}), {}};
  }
  run.alive.assign(num_confs, 1);
  run.ended_by.assign(num_confs, std::nullopt);
  Pieces pieces = BV_TRY(split_fragments(topology, coordinates, properties, params));
  run.fragment_of_atom = std::move(pieces.fragment_of_atom);
  // The number of pieces decides, not the switch: a connected molecule split into one fragment
  // still uses the coordinate map and the caller's matrix.
  const bool several = pieces.count > 1;
  if (params.coord_map && several)
    run.warnings.push_back(EmbedWarning::of(EmbedWarningKind::CoordMapIgnored));
  if (params.coord_map && !several) run.map = &*params.coord_map;
  run.fixed = BV_TRY(fixed_atoms(run.map, n));
  std::optional<FragmentParams> fragment_params;
  // Has to follow the tests on coord_map above, since building it empties that field. Its
  // destructor puts the map and pairs back on each way out, errors included.
  if (several) fragment_params.emplace(params, run.fragment_of_atom);
  if (params.bounds_matrix && several)
    run.warnings.push_back(EmbedWarning::of(EmbedWarningKind::BoundsMatIgnored));
  if (!several) run.bounds = params.bounds_matrix;

  EmbedOutcome outcome;
  outcome.clear_conformers = params.clear_conformers;
  const uint32_t requested_iterations = params.max_iterations;
  for (uint32_t k = 0; k < pieces.count; ++k) {
    FragmentMolecule molecule = pieces.fragments.empty()
                                    ? FragmentMolecule{topology.clone(), properties.clone()}
                                    : std::move(pieces.fragments[k]);
    // A count left to the run (0) is derived from each fragment's own size,
    // so that a small fragment embedded first does not starve a large one
    // of attempts; the record keeps the count of the last fragment whose
    // attempts derived one.
    const uint32_t derived_before = params.max_iterations;
    // Undoes the count that the previous fragment may have written, so this one starts from the
    // caller's request.
    params.max_iterations = requested_iterations;
    if (fragment_params) fragment_params->select(k);
    auto fragment_end = embed_fragment(std::move(molecule), k, params, run);
    // With a request of 0, if the first fragment derived 50 and the second ended before deriving
    // any, 50 is put back. This happens before the result is unpacked, so it also holds when the
    // fragment failed.
    if (params.max_iterations == 0) params.max_iterations = derived_before;
    switch (BV_TRY(std::move(fragment_end))) {
      case FragmentEnd::Embedded:
        continue;
      case FragmentEnd::BoundsRefused:
        outcome.warnings = std::move(run.warnings);
        // A run asked for no conformers lacks none, so it reports no shortfall.
        if (num_confs > 0)
          outcome.shortfall = EmbedShortfall{EmbedShortfall::BoundsRefused, num_confs, 0, {}};
        return outcome;
      case FragmentEnd::TimedOut:
        // Nothing embedded so far counts: storing comes after the last fragment.
        outcome.warnings = std::move(run.warnings);
        outcome.conf_ids = {-1};
        outcome.shortfall =
            EmbedShortfall{EmbedShortfall::TimedOut, num_confs, 0, EmbeddingFailureCause::Timeout};
        return outcome;
    }
  }
  // Goes before the warnings are moved out, because preparing the pruner can add to them.
  BV_TRY(store(topology, coordinates, properties, params, pruner, run, outcome));
  outcome.warnings = std::move(run.warnings);
  // Reads only the alive flags and causes, so it does not matter that storing has moved the slots
  // away.
  outcome.shortfall = failed_attempts(run, num_confs);
  return outcome;
}

}  // namespace brevantis::conformers::generation
