#pragma once

// Small shared steps of the legacy stereo assignment's files.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "elements/element.hpp"
#include "model/topology.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_info.hpp"
#include "scratch/run_room.hpp"
#include "stereo/cip_ranks/deferred_cip_ranks.hpp"
#include "stereo/double_stereo/double_stereo_references.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence_cache.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::stereo::legacy_stereo::detail {

// An entry of a valence list, when the list has one and it is not negative
// read as a signed byte (the form the valences are recorded in).
inline std::optional<int32_t> usable_entry(std::span<const int32_t> list, size_t atom) {
  if (atom >= list.size() || static_cast<int8_t>(list[atom]) < 0) return std::nullopt;
  return list[atom];
}

// A bond that contributes to the atom's coordination: every order but none
// and zero, and a dative bond only at its acceptor end.
inline bool is_counted_bond(const model::Bond& bond, AtomId atom) {
  if (bond.order == model::BondOrder::Unspecified || bond.order == model::BondOrder::Zero) return false;
  return !(bond.order == model::BondOrder::Dative && bond.begin == atom);
}

// Explicit plus (unless suppressed) implicit hydrogens; nullopt where the
// implicit count is needed and the table holds none. Screens that only ask
// whether the count is known read this, with no error made to be dropped.
inline std::optional<uint32_t> known_hydrogen_count(const model::Atom& atom,
                                                    std::span<const int32_t> implicit_hydrogens) {
  const uint32_t count = atom.properties.explicit_hydrogens;
  if (atom.properties.no_implicit) return count;
  const auto implicit = usable_entry(implicit_hydrogens, atom.id.value);
  if (!implicit) return std::nullopt;
  return count + static_cast<uint32_t>(*implicit);
}

// The same count, failing where it is not known.
inline std::expected<uint32_t, valence::ValenceError> hydrogen_count(const model::Atom& atom,
                                                                  std::span<const int32_t> implicit_hydrogens) {
  const auto count = known_hydrogen_count(atom, implicit_hydrogens);
  if (!count) return std::unexpected(valence::ValenceError::ImplicitValenceCacheNotInitialized{atom.id});
  return *count;
}

// An atom with at most two bonds can be a centre only when it is phosphorus
// or arsenic, whatever the bonds and hydrogens are (the block's rows always
// touch their atom). Most atoms are answered here.
inline bool too_few_bonds_for_centre(uint64_t degree, uint8_t element) {
  return degree <= 2 && element != elements::kPhosphorus && element != elements::kArsenic;
}
inline bool has_too_few_bonds_for_centre(const model::TopologyBlock& topology, size_t atom) {
  return too_few_bonds_for_centre(topology.adjacency().neighbors(atom).size(),
                                  topology.atoms()[atom].element);
}

// Elements whose atoms can be centres with three bonds and no hydrogen, a
// lone pair taking the fourth place; any other atom needs four bonds.
inline bool has_pyramidal_centres(uint8_t element) {
  switch (element) {
    case elements::kNitrogen:
    case elements::kPhosphorus:
    case elements::kArsenic:
    case elements::kSulfur:
    case elements::kSelenium:
      return true;
    default:
      return false;
  }
}

// The centre test's first steps, for the atoms they answer: an atom with too
// few bonds, or one without hydrogens whose element needs four bonds and
// that has fewer, is no centre, once its hydrogen count is known (the test
// fails on an unknown one). They answer most atoms before any bond is read.
inline bool is_no_centre_by_bond_count(const model::TopologyBlock& topology,
                                       const valence::ValenceCache& valences, size_t atom) {
  const model::Atom& a = topology.atoms()[atom];
  const uint64_t degree = topology.adjacency().neighbors(atom).size();
  const auto hydrogens = known_hydrogen_count(a, valences.implicit_hydrogens);
  if (!hydrogens) return false;
  return too_few_bonds_for_centre(degree, a.element) ||
         (*hydrogens == 0 && degree < 4 && !has_pyramidal_centres(a.element));
}

// The steps of `is_chirality_possible` after the screen above, for an atom
// the screen did not answer: a walk that screened the atom already goes on
// here without screening it again.
std::expected<bool, StereoError> is_chirality_possible_past_screen(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    size_t atom_index, HeldNitrogenRings* held);

// A chiral tag other than none or other.
inline bool has_specified_tag(const model::Atom& atom) {
  const model::ChiralTag tag = atom.properties.chiral_tag;
  return tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other;
}

// The smallest ring through the bond has fewer than 8 members.
inline bool in_small_ring(const rings::RingInfo& rings, size_t bond) {
  const size_t size = rings.min_bond_ring_size(bond);
  return size != 0 && size < 8;
}

// The label a cleaning run takes off bonds.
inline constexpr std::string_view kBondLabelKey = "_CIPCode";

// The keys a bond label's removal reads. A constant: a set built at each
// call has its bits worked out again for every bond.
inline constexpr model::properties::PropertyKeySet kBondLabelKeys{kBondLabelKey,
                                                                  model::properties::kComputedPropsKey};

// False only where removing the bond label leaves the store as it is and
// cannot fail: a store that never held the label nor a computed list (the
// removal also drops the key from that list, and fails on one of the wrong
// kind). Most bonds with properties are of this kind.
inline bool may_hold_bond_label(const model::properties::PropertyStore& props) {
  return props.may_hold_any(kBondLabelKeys);
}

// The atom and bond rows an edit may change.
struct RowEdit {
  std::vector<model::Atom>& atoms;
  std::vector<model::Bond>& bonds;
};

// Applies `change` to the topology's atom and bond rows in place. Only
// changes that keep every invariant (flags, tags, stereo values,
// properties) are allowed, so the block keeps its adjacency and closes
// without checks.
template <class F>
decltype(auto) edit_topology(model::TopologyBlock& topology, F&& change) {
  model::TopologyFieldRows rows(std::move(topology));
  struct Restore {
    model::TopologyBlock& topology;
    model::TopologyFieldRows& rows;
    ~Restore() { topology = std::move(rows).close_flags(); }
  } restore{topology, rows};
  RowEdit edit{rows.atoms(), rows.bonds()};
  return change(edit, rows.adjacency());
}

// `assign_stereochemistry_impl` on the tags as given.
std::expected<void, StereoError> assign_as_given(
    model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool clean_it, bool flag_possible,
    std::optional<rings::RingInfo>& ring_slot, std::vector<ValenceFactUpdate>& updates,
    const rings::RingInfo* families);

// Replaces the topology's stereo groups; the adjacency is carried over.
void replace_stereo_groups(model::TopologyBlock& topology, std::vector<model::StereoGroup> groups);

// Members of a group on an atropisomeric axis are replaced by the axis bond.
std::expected<void, StereoError> regroup_atropisomers(model::TopologyBlock& topology);

// The groups `given` as cleaning leaves them for the marks the topology
// holds now: atropisomer members regrouped, members without a tag left out.
std::expected<void, StereoError> regroup_as_cleaned(model::TopologyBlock& topology,
                                                    std::vector<model::StereoGroup> given);

// What the surveys found, deciding which parts of the stereo passes run.
struct Survey {
  Survey() = default;
  explicit Survey(std::pmr::memory_resource* room) : centres(room), stereo_bonds(room) {}

  bool has_specified_atom = false;
  bool possible_atom = false;
  // The atoms the survey tested: those before `tested_up_to` except
  // `untested` (the atom that set `has_specified_atom` unseen). `centres`
  // lists, ascending, the tested atoms that can be centres. Atom lists of
  // a run hold 32-bit atoms, as the block's ids do.
  size_t tested_up_to = 0;
  std::optional<size_t> untested;
  std::pmr::vector<uint32_t> centres;

  bool is_tested(size_t atom) const { return atom < tested_up_to && atom != untested; }
  // Some atom has a chiral tag, `Other` included. The passes only clear or
  // invert tags, so without one at the survey there is none after them.
  bool tagged_atom = false;
  bool has_unspecified_double = false;
  // Some double bond without stereo has stereo atoms. The passes never give
  // such a bond stereo atoms, so without one at the survey none comes later.
  bool has_stale_stereo_atoms = false;
  bool has_directional_double = false;
  bool possible_double = false;
  // The double bonds the bond part may label, ascending. The passes only
  // take bonds out of this set, so no other bond needs looking at.
  std::pmr::vector<size_t> stereo_bonds;
  // Some bond the bond clean-up may change (`may_need_bond_cleaning`).
  bool bond_to_clean = false;
  // Some bond with a mark (`has_bond_stereo_mark`). The passes give no bond
  // a mark it lacks (stereo comes from directions, which are marks), so
  // without one at the survey the clean-up after them finds none either.
  bool bond_marked = false;
};

// Tests the atoms for chiral tags and possible centres, stopping at the
// first possible one; with `collect`, the test goes on over every atom (the
// atom part, which would test them all, then visits only `centres`), up to
// the first atom whose test fails: that atom and those after it stay
// untested, for the atom part to test and fail on as it would.
std::expected<Survey, StereoError> survey_atoms(const model::TopologyBlock& topology,
                                                const valence::ValenceCache& valences,
                                                const rings::RingInfo& rings, HeldNitrogenRings& held,
                                                bool collect);
// The same into `survey`, whose rows' storage is reused; only its atom
// fields are set.
std::expected<void, StereoError> survey_atoms_into(Survey& survey, const model::TopologyBlock& topology,
                                                  const valence::ValenceCache& valences,
                                                  const rings::RingInfo& rings, HeldNitrogenRings& held,
                                                  bool collect);

// A DOUBLE bond the bond part labels from directions: stereo None, in no
// small ring, with two or three neighbours at each end.
bool is_stereo_bond_candidate(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                              const model::Bond& bond);

// The one bond property the clean-up after the passes reads (as a ring
// pair's mark); a constant, tested on every bond.
inline constexpr model::properties::PropertyKeySet kUnknownStereoKeys{double_stereo::kUnknownStereoKey};

// A direction, bond stereo or a store that may hold an unknown-stereo mark:
// what the clean-up after the passes reads of a bond.
inline bool has_bond_stereo_mark(const model::Bond& bond) {
  return bond.direction != model::BondDirection::None || bond.stereo != model::BondStereo::None ||
         bond.properties.may_hold_any(kUnknownStereoKeys);
}

// Whether the bond clean-up of a cleaning run may change the bond: one that
// may hold a label (its "_CIPCode" goes), or a double or aromatic bond with
// stereo, stereo atoms or the either-double direction.
inline bool may_need_bond_cleaning(const model::Bond& bond) {
  if (may_hold_bond_label(bond.properties)) return true;
  if (bond.order != model::BondOrder::Double && bond.order != model::BondOrder::Aromatic) return false;
  return bond.stereo != model::BondStereo::None || !bond.stereo_atoms.empty() ||
         bond.direction == model::BondDirection::EitherDouble;
}

// The keys either of the two tests above reads, for one test of a store.
inline constexpr model::properties::PropertyKeySet kSurveyedBondKeys{
    kBondLabelKey, model::properties::kComputedPropsKey, double_stereo::kUnknownStereoKey};

// False only where both tests above are: no direction, stereo or stereo
// atoms, and a store that holds none of their keys. Most bonds, with a store
// or without (a file reader notes other properties on every bond), are
// answered by this one test.
inline bool may_need_bond_survey(const model::Bond& bond) {
  return bond.direction != model::BondDirection::None || bond.stereo != model::BondStereo::None ||
         !bond.stereo_atoms.empty() || bond.properties.may_hold_any(kSurveyedBondKeys);
}

// A chiral tag, a bond direction, bond stereo or a bond store that may hold
// an unknown-stereo mark: what the clean-up after the passes reads, a
// conformer's rows aside. Without any the ring-stereo analysis finds no
// centre, no ring pair or unconfirmed mark is there, the atropisomer step
// sees no wedge and no direction is left to drop: most molecules, read
// from plain text or from a file whose reader notes other properties on
// every bond, skip all of it.
bool has_stereo_marks(const model::TopologyBlock& topology);
// Its atom half: some chiral tag.
bool has_atom_stereo_marks(const model::TopologyBlock& topology);

// What the clean-up still reads of a conformer where `has_stereo_marks`
// found nothing: that its rows number one per atom, with the atropisomer
// step's failure.
std::expected<void, StereoError> check_atropisomer_conformer(const model::TopologyBlock& topology,
                                                             std::optional<ConformerRef> conformer);

// Sets the bond flags of `survey` and lists its stereo bonds, replacing
// what an earlier survey of the bonds left.
void survey_bonds(const model::TopologyBlock& topology, const rings::RingInfo& rings, Survey& survey);
// The survey's two direction flags by the walk of every double bond's
// rows: `directional` when some double bond has an end direction beside it
// (the walk stops at the first), else `possible` when one lies outside the
// small rings; before the first directional bond, `possible` tells of the
// bonds walked.
void directional_double_flags(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                              bool& directional, bool& possible);

// Bytes of working rows a run holds in place: those of a molecule of a few
// dozen atoms, over all its passes, and its ranking's inputs.
inline constexpr size_t kRunRoomBytes = 8192;

// The rows one run owns: the room its passes lay out their working rows in,
// the survey, and the run's list of atoms edited since a deferral, which
// most molecules with a centre fill.
struct RunRows {
  scratch::RunRoom<kRunRoomBytes> room;
  Survey survey{room.resource()};
  std::pmr::vector<uint32_t> edited_since_deferral{room.resource()};
  // The run's ranks (`Run::ranks`): a molecule with stereo ranks its atoms
  // once or more, into this one list.
  std::vector<uint32_t> ranks;
  // The ranking's inputs (`Run::cip_inputs`), read once a run, in the
  // run's room when small.
  cip_ranks::CipRankInputs cip_inputs{room.resource()};
};

// The state one run shares between its steps.
struct Run {
  model::TopologyBlock& topology;
  const valence::ValenceCache& valences;
  QueryAtoms query_atoms;
  bool flag_possible;
  // CIP ranks, computed on first need and refined between passes; they
  // hold them only once `ranked`. Held in the run's rows (`RunRows`).
  std::vector<uint32_t>& ranks;
  HeldNitrogenRings* held = nullptr;
  // Ranks stored on the atoms whose ranking waits for a reader; `ranks`
  // takes them when a step reads them.
  std::shared_ptr<const cip_ranks::DeferredCipRanks> deferred;
  // Ranks whose inputs are read and checked but not yet stored: a part
  // decides first whether it reads them. Held here alone until stored.
  std::shared_ptr<cip_ranks::DeferredCipRanks> pending;
  // The inputs that `pending`, then `deferred`, borrow until the atom part
  // or the run ends and packs them; a question after that lays them out
  // here again. Held in the run's rows (`RunRows`), which outlast the
  // ranks' borrow.
  cip_ranks::CipRankInputs& cip_inputs;
  // The atoms whose stores took entries since the ranks were laid out as
  // deferred rows; every other atom's store holds the ranks alone. Refined
  // ranks keep the entries, so the list is only ever cleared by a new
  // deferral. Whatever writes an atom's store while ranks are deferred
  // (today only the atom part) appends the atom here: an atom missing from
  // the list would have its entries replaced by the shared row. Comparing
  // each store instead costs a store per atom on every refinement. Held in
  // the run's rows (`RunRows`).
  std::pmr::vector<uint32_t>& edited_since_deferral;
  bool ranked = false;
  // Where the passes lay out their working rows (`RunRows::room`).
  std::pmr::memory_resource* room = std::pmr::get_default_resource();

  bool has_ranks() const { return ranked || deferred || pending; }
};

// Reads and checks the CIP ranking's inputs, kept pending for
// `settle_ranks`; where the ranks cannot be deferred, ranks and stores them.
std::expected<void, StereoError> request_ranks(Run& run);
// Stores pending ranks on the atoms: ranked at once when `read` (a reader
// follows), else deferred. The first pass requests ranks for both parts;
// each part settles them before it reads them.
std::expected<void, StereoError> settle_ranks(Run& run, bool read);
// Stores them, and makes `run.ranks` hold them.
std::expected<void, StereoError> ensure_ranks(Run& run);
// Stores them, and gives the ranks of the atom's neighbours in adjacency
// order, or stand-ins with the same order and ties when ranking can wait:
// neighbours that the first passes tell apart, or that are twins, need no
// ranking.
std::expected<void, StereoError> neighbour_ranks(Run& run, size_t atom, std::pmr::vector<uint32_t>& out);
// Stand-ins for the ranks of `atoms`, read before ranking, that order and
// tie among themselves as the ranks do. False when only ranking can tell.
bool early_ranks(const Run& run, std::span<const size_t> atoms, std::span<uint32_t> out);

// Whether two counted bonds of the atom lead to neighbours of one rank: the
// atom part's question for an atom without a tetrahedral tag. A tie that
// the early order finds answers it whatever the other pairs are, so the
// ranks are computed only where it finds none and leaves a pair unknown.
std::expected<bool, StereoError> has_tied_neighbours(Run& run, size_t atom);

// Some bond carries an end direction: without one no double bond takes
// stereo from directions, and no rank is read to choose between them.
inline bool has_end_direction(const model::TopologyBlock& topology) {
  return std::any_of(topology.bonds().begin(), topology.bonds().end(), [](const model::Bond& b) {
    return b.direction == model::BondDirection::EndUpRight || b.direction == model::BondDirection::EndDownRight;
  });
}

// Labels centres and double bonds, pass after pass while progress is made.
std::expected<void, StereoError> run_stereo_passes(Run& run, const rings::RingInfo& rings,
                                                   const Survey& survey);

// A double bond leaving a ring at an atom whose two ring neighbours tie is
// stereogenic only together with the ring-stereo centre across the ring
// (4-methylcyclohexylidene). Such a pair keeps its marks: the bond takes its
// stereo from the slash marks and the centre is set in `retained`.
std::expected<void, StereoError> pair_ring_double_bonds(Run& run, const rings::RingInfo& rings,
                                                        std::vector<bool>& retained);

// Centres whose neighbours tie in rank yet that can carry a configuration
// keep their tags: spiro centres whose two rings each hold one atom of both
// tied pairs, and centres tied only between kept ring-stereo centres. They
// are set in `retained`.
std::expected<void, StereoError> retain_dependent_centres(Run& run, const rings::RingInfo& rings,
                                                          std::vector<bool>& retained);

// Removes the atom-level marks the analysis did not confirm: chiral tags
// (with the hydrogen written only to carry them) and Any stereo at chain
// ends.
std::expected<void, StereoError> clear_unconfirmed_marks(Run& run, const std::vector<bool>& retained,
                                                         std::vector<ValenceFactUpdate>& updates);

// The atropisomer step of a run: perceives atropisomer bonds from wedges and
// the conformer (a cleaning run replaces the stereo it re-perceives) and
// appends the valences perception computed to `updates`; then, with cleaning
// and smallest-ring information, atropisomer stereo in rings of up to 8 atoms
// is removed and the stereo groups follow.
std::expected<void, StereoError> atropisomer_pass(model::TopologyBlock& topology,
                                                  std::optional<ConformerRef> conformer,
                                                  const rings::RingInfo& rings, bool cleaning,
                                                  std::vector<ValenceFactUpdate>& updates);

}  // namespace brevantis::stereo::legacy_stereo::detail
