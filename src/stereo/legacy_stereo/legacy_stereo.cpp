#include "stereo/legacy_stereo/legacy_stereo.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/cip_stored.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"
#include "stereo/atropisomer/atropisomer_groups.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"
#include "stereo/structure_tags/structure_tags.hpp"

namespace brevantis::stereo::legacy_stereo {

using atropisomer::AtropisomerError;
using potential_stereo::PotentialStereoError;

namespace {

StereoError ring_error(rings::RingFindingError e) { return StereoError::RingFinding{std::move(e)}; }

StereoError atom_property_error(const model::properties::PropertyError& e) {
  return StereoError::AtomProperty{model::properties::to_atom_property_error(e)};
}

bool is_end_direction(model::BondDirection d) {
  return d == model::BondDirection::EndUpRight || d == model::BondDirection::EndDownRight;
}

// Labels from an earlier run go before a cleaning run relabels. Freshly
// read atoms mostly hold no properties at all, and then the rows stay shut.
std::expected<void, StereoError> remove_atom_labels(model::TopologyBlock& topology) {
  static constexpr std::string_view kKeys[] = {"_CIPCode", "_ChiralityPossible", "_ringStereochemCand",
                                               "_ringStereoAtoms"};
  const auto& atoms = topology.atoms();
  if (std::all_of(atoms.begin(), atoms.end(),
                  [](const model::Atom& a) { return a.properties.props.empty(); }))
    return {};
  return detail::edit_topology(
      topology,
      [&](detail::RowEdit& parts, const model::Adjacency&) -> std::expected<void, StereoError> {
        for (model::Atom& atom : parts.atoms) {
          for (std::string_view key : kKeys) {
            auto removed = atom.properties.props.remove(key);
            if (!removed) return std::unexpected(atom_property_error(removed.error()));
          }
        }
        return {};
      });
}

// Drops bond labels and resets the double-bond stereo that only directions
// may set again; in small rings double bonds lose their stereo. Run where
// the bond survey found a bond that may need it: freshly read molecules
// mostly have none (the properties a file reader keeps on every bond are no
// labels), and then the rows stay shut.
std::expected<void, StereoError> clean_bond_stereo(model::TopologyBlock& topology,
                                                   const rings::RingInfo& rings) {
  return detail::edit_topology(
      topology,
      [&](detail::RowEdit& parts, const model::Adjacency&) -> std::expected<void, StereoError> {
        for (model::Bond& bond : parts.bonds) {
          if (detail::may_hold_bond_label(bond.properties)) {
            auto removed = bond.properties.remove(detail::kBondLabelKey);
            if (!removed)
              return std::unexpected(
                  StereoError::BondValue{model::properties::to_bond_property_error(removed.error())});
          }
          if (bond.order != model::BondOrder::Double && bond.order != model::BondOrder::Aromatic) continue;
          // An aromatic bond without stereo keeps everything wherever it lies.
          if (bond.order == model::BondOrder::Aromatic && bond.stereo == model::BondStereo::None &&
              bond.direction != model::BondDirection::EitherDouble)
            continue;
          if (detail::in_small_ring(rings, bond.id.value)) {
            if (bond.direction == model::BondDirection::EitherDouble)
              bond.direction = model::BondDirection::None;
            if (bond.stereo != model::BondStereo::None) {
              bond.stereo = model::BondStereo::None;
              bond.stereo_atoms.clear();
            }
          } else if (bond.order == model::BondOrder::Double) {
            if (bond.direction == model::BondDirection::EitherDouble) {
              bond.stereo = model::BondStereo::Any;
              bond.stereo_atoms.clear();
              bond.direction = model::BondDirection::None;
            } else if (bond.stereo != model::BondStereo::Any) {
              bond.stereo = model::BondStereo::None;
              bond.stereo_atoms.clear();
            }
          }
        }
        return {};
      });
}

bool is_families(const rings::RingInfo& info) {
  return info.initialized && info.find_type == rings::RingFindType::SymmetrizedSssr;
}

// Symmetrized rings a caller hands over, when their rows fit the topology;
// the caller guarantees that they were perceived on its graph.
bool fits_as_families(const rings::RingInfo* info, const model::TopologyBlock& topology) {
  return info != nullptr && is_families(*info) && info->atom_members.size() == topology.atom_count() &&
         info->bond_members.size() == topology.bond_count();
}

// Ring-stereo atoms keep their tags; the analysis's labels are written.
// `retained` receives, per atom, whether its tag is kept.
std::expected<void, StereoError> apply_ring_stereo(detail::Run& run, const rings::RingInfo& rings,
                                                   std::vector<bool>& retained) {
  // The analysis starts only from chiral tags without a label, and reads
  // ranks only there: without one it keeps no tag and writes nothing.
  const auto& atoms = run.topology.atoms();
  if (std::none_of(atoms.begin(), atoms.end(), [](const model::Atom& a) {
        return a.properties.chiral_tag != model::ChiralTag::Unspecified &&
               !a.properties.props.contains(model::properties::kCipCodeKey);
      })) {
    retained.assign(atoms.size(), false);
    return {};
  }
  // A tag the passes never rank for (`Other` without flagging) still
  // starts the analysis, so the ranks are made here if nothing asked yet.
  BV_TRY(detail::ensure_ranks(run));
  auto analysis =
      BV_TRY_MAP(potential_stereo::legacy_ring_stereo(run.topology, run.valences.implicit_hydrogens, rings,
                                                      run.ranks, false),
                 [](PotentialStereoError e) { return StereoError::PotentialStereo{std::move(e)}; });
  BV_TRY(detail::edit_topology(
      run.topology,
      [&](detail::RowEdit& parts, const model::Adjacency&) -> std::expected<void, StereoError> {
        for (const potential_stereo::RingStereoAssignment& assignment : analysis.assignments) {
          model::properties::PropertyStore& props = parts.atoms[assignment.atom.value].properties.props;
          const std::string_view key = assignment.key == potential_stereo::RingStereoKey::Candidate
                                           ? potential_stereo::kRingStereoCandidateKey
                                           : potential_stereo::kRingStereoAtomsKey;
          if (assignment.computed) {
            auto marked = props.mark_computed(key);
            if (!marked) return std::unexpected(atom_property_error(marked.error()));
          }
          model::properties::PropertyValue value =
              std::holds_alternative<bool>(assignment.value)
                  ? model::properties::PropertyValue::from_bool(std::get<bool>(assignment.value))
                  : model::properties::PropertyValue::from_int_vector(std::get<std::vector<int32_t>>(assignment.value));
          auto set = props.insert(key, std::move(value));
          if (!set) return std::unexpected(atom_property_error(set.error()));
        }
        return {};
      }));
  retained = std::move(analysis.retain);
  return {};
}

// The clean-up after the passes up to the stereo groups: ring-stereo
// centres and ring pairs kept, unconfirmed marks cleared, atropisomers
// perceived, directions no stereo needs dropped.
std::expected<void, StereoError> clean_marks(detail::Run& run, const rings::RingInfo& rings,
                                             std::optional<ConformerRef> conformer,
                                             std::vector<ValenceFactUpdate>& updates) {
  model::TopologyBlock& topology = run.topology;
  // Which atoms keep their tags.
  std::vector<bool> retained;
  BV_TRY(apply_ring_stereo(run, rings, retained));
  BV_TRY(detail::pair_ring_double_bonds(run, rings, retained));
  BV_TRY(detail::retain_dependent_centres(run, rings, retained));
  BV_TRY(detail::clear_unconfirmed_marks(run, retained, updates));
  BV_TRY(detail::atropisomer_pass(topology, conformer, rings, true, updates));
  clean_bond_directions(topology);
  return detail::regroup_atropisomers(topology);
}

}  // namespace

namespace detail {

std::expected<void, StereoError> regroup_atropisomers(model::TopologyBlock& topology) {
  const bool has_atropisomer =
      std::any_of(topology.bonds().begin(), topology.bonds().end(), [](const model::Bond& b) {
        return b.stereo == model::BondStereo::AtropCw || b.stereo == model::BondStereo::AtropCcw;
      });
  if (!has_atropisomer) return {};
  std::vector<model::StereoGroup> groups =
      BV_TRY_MAP(stereo::atropisomer::cleanup_atropisomer_stereo_groups(topology),
                 [](AtropisomerError e) { return StereoError::Atropisomer{std::move(e)}; });
  replace_stereo_groups(topology, std::move(groups));
  return {};
}

std::expected<void, StereoError> regroup_as_cleaned(model::TopologyBlock& topology,
                                                    std::vector<model::StereoGroup> given) {
  replace_stereo_groups(topology, std::move(given));
  BV_TRY(regroup_atropisomers(topology));
  BV_TRY_MAP(stereo::structure_tags::clean_stereo_groups(topology),
             [](model::StereoGroupError e) { return StereoError::StereoGroup{std::move(e)}; });
  return {};
}

namespace {

std::expected<void, StereoError> survey_atoms_with(Survey& survey, const model::TopologyBlock& topology,
                                                  const valence::ValenceCache& valences,
                                                  const rings::RingInfo& rings, HeldNitrogenRings& held,
                                                  bool collect) {
  const size_t n = topology.atom_count();
  const std::span<const model::Atom> atoms = topology.atoms();
  // Kept in locals over the walks and stored once: fields of the survey
  // would be written back at every atom.
  bool has_specified = false;
  bool possible = false;
  size_t tested_up_to = 0;
  // Every atom's tag, or'd in the walks that read them: an atom a walk
  // leaves unread comes after a specified one, which is tagged.
  static_assert(static_cast<uint8_t>(model::ChiralTag::Unspecified) == 0);
  uint8_t tags = 0;
  size_t i = 0;
  for (; i < n && !possible; ++i) {
    tags |= static_cast<uint8_t>(atoms[i].properties.chiral_tag);
    if (!has_specified && has_specified_tag(atoms[i])) {
      has_specified = true;
      survey.untested = i;
      continue;
    }
    tested_up_to = i + 1;
    if (is_no_centre_by_bond_count(topology, valences, i)) continue;
    possible = BV_TRY(is_chirality_possible_past_screen(topology, valences, rings, i, &held));
    if (possible) survey.centres.push_back(static_cast<uint32_t>(i));
  }
  if (collect) {
    // Every atom left may be a centre: one allocation instead of a list
    // grown centre by centre.
    survey.centres.reserve(survey.centres.size() + (n - i));
    for (; i < n; ++i) {
      tags |= static_cast<uint8_t>(atoms[i].properties.chiral_tag);
      has_specified = has_specified || has_specified_tag(atoms[i]);
      if (!is_no_centre_by_bond_count(topology, valences, i)) {
        const auto centre = is_chirality_possible_past_screen(topology, valences, rings, i, &held);
        // The atom part meets the failure again where the walk would.
        if (!centre) break;
        if (*centre) survey.centres.push_back(static_cast<uint32_t>(i));
      }
      tested_up_to = i + 1;
    }
  }
  for (; i < n && !has_specified; ++i) {
    tags |= static_cast<uint8_t>(atoms[i].properties.chiral_tag);
    has_specified = has_specified_tag(atoms[i]);
  }
  survey.has_specified_atom = has_specified;
  survey.tagged_atom = has_specified || tags != 0;
  survey.possible_atom = possible;
  survey.tested_up_to = tested_up_to;
  return {};
}

}  // namespace

std::expected<void, StereoError> survey_atoms_into(Survey& survey, const model::TopologyBlock& topology,
                                                  const valence::ValenceCache& valences,
                                                  const rings::RingInfo& rings, HeldNitrogenRings& held,
                                                  bool collect) {
  survey.untested.reset();
  survey.centres.clear();
  return survey_atoms_with(survey, topology, valences, rings, held, collect);
}

std::expected<Survey, StereoError> survey_atoms(const model::TopologyBlock& topology,
                                                const valence::ValenceCache& valences,
                                                const rings::RingInfo& rings, HeldNitrogenRings& held,
                                                bool collect) {
  Survey survey;
  BV_TRY(survey_atoms_into(survey, topology, valences, rings, held, collect));
  return survey;
}

bool has_stereo_marks(const model::TopologyBlock& topology) {
  const auto& bonds = topology.bonds();
  return has_atom_stereo_marks(topology) || std::any_of(bonds.begin(), bonds.end(), has_bond_stereo_mark);
}

bool has_atom_stereo_marks(const model::TopologyBlock& topology) {
  // Most molecules have no tag at all: the tags or'd together, with no
  // branch per atom, tell (no tag is the zero code).
  static_assert(static_cast<uint8_t>(model::ChiralTag::Unspecified) == 0);
  uint8_t tags = 0;
  for (const model::Atom& a : topology.atoms()) tags |= static_cast<uint8_t>(a.properties.chiral_tag);
  return tags != 0;
}

void directional_double_flags(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                              bool& directional, bool& possible) {
  auto has_end_direction = [&](AtomId atom) {
    for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(atom)) {
      if (is_end_direction(topology.bond(entry.bond).direction)) return true;
    }
    return false;
  };
  directional = possible = false;
  for (const model::Bond& bond : topology.bonds()) {
    if (bond.order != model::BondOrder::Double) continue;
    if (has_end_direction(bond.begin) || has_end_direction(bond.end)) {
      directional = true;
      return;
    }
    if (!in_small_ring(rings, bond.id.value)) possible = true;
  }
}

void survey_bonds(const model::TopologyBlock& topology, const rings::RingInfo& rings, Survey& survey) {
  survey.has_unspecified_double = survey.has_stale_stereo_atoms = false;
  survey.stereo_bonds.clear();
  bool to_clean = false;
  bool marked = false;
  // Where no bond carries an end direction, no double bond has one beside
  // it: the flags of the directions then follow from the double bonds
  // alone, and their rows need no walk. Directions are rare, and a bond
  // with one passes the walk's screen, which then notes it.
  bool end_direction = false;
  bool possible_double = false;
  for (const model::Bond& bond : topology.bonds()) {
    if (may_need_bond_survey(bond)) {
      to_clean = to_clean || may_need_bond_cleaning(bond);
      marked = marked || has_bond_stereo_mark(bond);
      end_direction = end_direction || is_end_direction(bond.direction);
    }
    if (bond.order != model::BondOrder::Double) continue;
    if (bond.stereo == model::BondStereo::None) {
      survey.has_unspecified_double = true;
      if (!bond.stereo_atoms.empty()) survey.has_stale_stereo_atoms = true;
    }
    if (is_stereo_bond_candidate(topology, rings, bond)) survey.stereo_bonds.push_back(bond.id.value);
    possible_double = possible_double || !in_small_ring(rings, bond.id.value);
  }
  survey.has_directional_double = false;
  survey.possible_double = possible_double;
  if (end_direction)
    directional_double_flags(topology, rings, survey.has_directional_double, survey.possible_double);
  survey.bond_to_clean = to_clean;
  survey.bond_marked = marked;
}

}  // namespace detail

std::expected<void, StereoError> detail::assign_as_given(
    model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool clean_it, bool flag_possible,
    std::optional<rings::RingInfo>& ring_slot, std::vector<ValenceFactUpdate>& updates,
    const rings::RingInfo* families) {
  const rings::RingInfo* in_use = nullptr;
  if (rings.initialized && rings.find_type != rings::RingFindType::Other) {
    in_use = ring_slot ? &*ring_slot : &rings;
  } else {
    ring_slot = BV_TRY_MAP(rings::ring_info_with_sssr(topology.atom_count(), topology.bonds(),
                                                            topology.bond_count(), topology.adjacency()),
                           ring_error);
    in_use = &*ring_slot;
  }
  if (clean_it) BV_TRY(remove_atom_labels(topology));

  HeldNitrogenRings held;
  if (fits_as_families(families, topology)) held.given = families;
  // With flag_possible the atom part tests every atom, so the survey may
  // test them all at once.
  detail::RunRows run_rows;
  detail::Survey& survey = run_rows.survey;
  BV_TRY(detail::survey_atoms_into(survey, topology, valences, *in_use, held, flag_possible));
  detail::survey_bonds(topology, *in_use, survey);
  // What the bond survey found is that of the cleaned bonds where cleaning
  // changes nothing; otherwise the bonds are surveyed again.
  if (clean_it && survey.bond_to_clean) {
    BV_TRY(clean_bond_stereo(topology, *in_use));
    detail::survey_bonds(topology, *in_use, survey);
  }

  detail::Run run{topology, valences, query_atoms, flag_possible, run_rows.ranks, &held, nullptr, nullptr,
                  run_rows.cip_inputs, run_rows.edited_since_deferral};
  run.room = run_rows.room.resource();
  // However the run ends, ranks it left deferred let go of the run's inputs
  // and are kept packed from then on.
  struct PackDeferredRanks {
    const detail::Run& run;
    ~PackDeferredRanks() {
      if (run.deferred) run.deferred->hold_packed();
    }
  } pack_deferred_ranks{run};
  const bool passes = survey.has_specified_atom || survey.has_directional_double ||
                      (flag_possible && (survey.possible_atom || survey.possible_double));
  if (passes) BV_TRY(detail::run_stereo_passes(run, *in_use, survey));

  if (!clean_it) return detail::atropisomer_pass(topology, conformer, *in_use, false, updates);

  if (!is_families(*in_use)) {
    if (fits_as_families(families, topology)) {
      in_use = families;
    } else if (held.perceived) {
      ring_slot = std::move(held.perceived);
      held.perceived.reset();
      in_use = held.given = &*ring_slot;
    } else {
      ring_slot = BV_TRY_MAP(rings::ring_info_with_families(topology, false), ring_error);
      in_use = &*ring_slot;
    }
  }
  // The passes only clear or invert tags: without one at the survey there is
  // none now.
  const bool marks = survey.bond_marked ? detail::has_stereo_marks(topology)
                                        : survey.tagged_atom && detail::has_atom_stereo_marks(topology);
  if (marks) {
    BV_TRY(clean_marks(run, *in_use, conformer, updates));
  } else if (conformer) {
    BV_TRY(detail::check_atropisomer_conformer(topology, conformer));
  }
  BV_TRY_MAP(stereo::structure_tags::clean_stereo_groups(topology),
             [](model::StereoGroupError e) { return StereoError::StereoGroup{std::move(e)}; });
  return {};
}

namespace {

// Room for the ring information a run computes. An empty optional made on
// its own clears the whole ring record's room first; held in a record with
// a constructor of its own it is only marked empty.
struct RingSlot {
  std::optional<rings::RingInfo> rings;
  RingSlot() noexcept {}
};

}  // namespace

std::expected<StereoAssignment, StereoError> assign_stereochemistry_cleaning(
    model::TopologyBlock topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool flag_possible,
    const rings::RingInfo* families) {
  RingSlot slot;
  std::vector<ValenceFactUpdate> updates;
  BV_TRY(assign_stereochemistry_impl(topology, valences, rings, query_atoms, conformer, true, flag_possible,
                                     slot.rings, updates, families));
  return StereoAssignment{std::move(slot.rings), std::move(topology), std::move(updates)};
}

std::expected<void, StereoError> assign_stereochemistry_cleaning_in_place(
    model::TopologyBlock& topology, valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool flag_possible,
    const rings::RingInfo* families) {
  RingSlot slot;
  std::vector<ValenceFactUpdate> updates;
  // The run reads the table as it was given; the updates go in after it.
  BV_TRY(assign_stereochemistry_impl(topology, valences, rings, query_atoms, conformer, true, flag_possible,
                                     slot.rings, updates, families));
  apply_valence_updates(valences, updates);
  return {};
}

void apply_valence_updates(valence::ValenceCache& valences, std::span<const ValenceFactUpdate> updates) {
  for (const ValenceFactUpdate& update : updates) {
    const size_t i = update.atom.value;
    if (i < valences.explicit_valence.size()) valences.explicit_valence[i] = update.explicit_valence;
    if (i < valences.implicit_hydrogens.size()) valences.implicit_hydrogens[i] = update.implicit_hydrogens;
  }
}

std::expected<StereoAssignment, StereoError> assign_stereochemistry(model::TopologyBlock topology,
                                                                    const valence::ValenceCache& valences,
                                                                    const rings::RingInfo& rings,
                                                                    bool clean_it, bool flag_possible) {
  RingSlot slot;
  std::vector<ValenceFactUpdate> updates;
  BV_TRY(assign_stereochemistry_impl(topology, valences, rings, std::nullopt, std::nullopt, clean_it,
                                     flag_possible, slot.rings, updates));
  return StereoAssignment{std::move(slot.rings), std::move(topology), std::move(updates)};
}

std::expected<model::TopologyBlock, StereoError> assign_stereochemistry_molecule(
    model::TopologyBlock topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    bool clean_it, bool flag_possible) {
  auto result = BV_TRY(assign_stereochemistry(std::move(topology), valences, rings, clean_it, flag_possible));
  return std::move(result.topology);
}

}  // namespace brevantis::stereo::legacy_stereo
