/*
 * Runs stereo perception on copies of the writer's components and carries the outcome back into
 * the shared rows, which the copies never alias. Control enters at `perceive_fragment_stereo`,
 * which decides whether a component needs perceiving; `perceived_copy` then computes valences,
 * rings and stereo in that order, and `take_back_stereo` maps the result through the copy's source
 * ids. One decoder serves both the early check of ring-stereo lists and their renumbering, so both
 * accept the same values. `assign_unperceived_stereo` is a separate path that works on a topology
 * in place. Failures of the perception stages become `SmilesError` values before they leave these
 * entry points.
 */
#include "smiles/write/stereo_preparation.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/write/writer_kekule.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles::writer {

using stereo::potential_stereo::kRingStereoAtomsKey;
namespace {

using model::BondStereo;
using model::ChiralTag;

// "_ringStereoAtoms" of a copy atom in the numbering of the rows: each entry
// is an atom id + 1, negated for the opposite side.
std::expected<model::properties::PropertyValue, SmilesError> renumbered_ring_stereo(
    const model::properties::PropertyValue& value, std::span<const size_t> source_atoms) {
  // Decoding against the size of `source_atoms` bounds each entry, so the lookup in the loop
  // cannot run past the map.
  const std::vector<RingStereoEntry> entries = BV_TRY(decode_ring_stereo_atoms(value, source_atoms.size()));
  std::vector<int32_t> out;
  out.reserve(entries.size());
  for (const RingStereoEntry& entry : entries) {
    const size_t source = source_atoms[entry.atom];
    // The list stores id + 1 in 32 signed bits, so the largest id that fits is INT32_MAX - 1; the
    // test comes before the cast that relies on it.
    if (source >= static_cast<size_t>(INT32_MAX))
      return std::unexpected(SmilesError::WriterStereo{"`_ringStereoAtoms` index is out of range"});
    const auto mapped = static_cast<int32_t>(source + 1);
    // With `source_atoms` {4, 7, 9}, a copy entry of -2 means atom 1 on the opposite side; its
    // source is 7, so -8 is stored.
    out.push_back(entry.same_side ? mapped : -mapped);
  }
  return model::properties::PropertyValue::from_int_vector(std::move(out));
}

// Replaces the computed properties of `target` by those `from` lists.
// `source_atoms`, when given, renumbers the ring-stereo lists of a component
// copy into the rows.
std::expected<void, SmilesError> take_computed(model::properties::PropertyStore& target,
                                               const model::properties::PropertyStore& from,
                                               const std::span<const size_t>* source_atoms) {
  auto fail = [](const auto& e) { return std::unexpected(SmilesError::WriterStereo{e.message()}); };
  // Clearing before copying makes a computed property that perception dropped disappear from the
  // target too, instead of surviving beside the new ones.
  if (auto r = target.clear_computed(); !r) return fail(r.error());
  auto names = from.computed_names();
  if (!names) return std::unexpected(SmilesError::PropertyKind{std::move(names).error()});
  // Sorting makes the order of insertion into the target independent of the order in which the
  // source lists its names.
  std::sort(names->begin(), names->end());
  for (const auto& key : *names) {
    const model::properties::PropertyValue* value = from.get(key.view());
    // A name listed as computed but without a value is passed over, not treated as an error.
    if (value == nullptr) continue;
    // Ring-stereo lists hold atom ids and so need the rows' numbering; other values are copied
    // unchanged. Without a map the ids already agree and the list is copied as well.
    if (source_atoms != nullptr && key.view() == kRingStereoAtomsKey) {
      model::properties::PropertyValue renumbered = BV_TRY(renumbered_ring_stereo(*value, *source_atoms));
      if (auto r = target.set_computed(key.view(), std::move(renumbered)); !r) return fail(r.error());
    } else if (auto r = target.set_computed(key.view(), *value); !r) {
      return fail(r.error());
    }
  }
  return {};
}

}  // namespace

std::expected<bool, SmilesError> take_back_stereo(WriterRows& rows, const model::TopologyBlock& perceived,
                                                  const FragmentCopy* copy) {
  // Without a copy the perceived block numbers its atoms as the rows do, so an id maps to itself.
  auto atom_source = [&](size_t i) { return copy != nullptr ? copy->source_atoms[i] : i; };
  const std::span<const size_t> sources =
      copy != nullptr ? std::span<const size_t>(copy->source_atoms) : std::span<const size_t>{};
  const std::span<const size_t>* renumber = copy != nullptr ? &sources : nullptr;
  std::vector<model::Atom>& atoms = rows.edit_atoms();
  bool hydrogens_changed = false;
  for (size_t i = 0; i < perceived.atom_count(); ++i) {
    const model::AtomProperties& from = perceived.atoms()[i].properties;
    model::AtomProperties& to = atoms[atom_source(i)].properties;
    // The comparison has to come before the assignments below, which make both sides equal. The
    // flag accumulates, so one changed atom is enough to report that valences are stale.
    hydrogens_changed |=
        to.explicit_hydrogens != from.explicit_hydrogens || to.no_implicit != from.no_implicit;
    to.chiral_tag = from.chiral_tag;
    to.explicit_hydrogens = from.explicit_hydrogens;
    to.no_implicit = from.no_implicit;
    // A target with properties is visited even when the perceived store is empty, because its old
    // computed values still have to be cleared.
    if (!from.props.empty() || !to.props.empty()) BV_TRY(take_computed(to.props, from.props, renumber));
  }
  std::vector<model::Bond>& bonds = rows.edit_bonds();
  for (size_t j = 0; j < perceived.bond_count(); ++j) {
    const model::Bond& from = perceived.bonds()[j];
    model::Bond& to = bonds[copy != nullptr ? copy->source_bonds[j] : j];
    to.direction = from.direction;
    // The reference atoms are rebuilt in the rows' numbering. A list of any length other than two
    // is not carried over, which leaves the bond with none.
    to.stereo_atoms.clear();
    if (from.stereo_atoms.size() == 2) {
      for (AtomId a : from.stereo_atoms)
        to.stereo_atoms.push_back(AtomId(static_cast<uint32_t>(atom_source(a.value))));
    }
    to.stereo = from.stereo;
    if (!from.properties.empty() || !to.properties.empty())
      BV_TRY(take_computed(to.properties, from.properties, nullptr));
  }
  return hydrogens_changed;
}

namespace {

// The writer's terms for a failure of perception.
SmilesError writer_error(PerceptionError e) {
  if (auto* valence = std::get_if<valence::ValenceError>(&e))
    return SmilesError::WriterValence{valence->message()};
  if (auto* ring = std::get_if<rings::RingFindingError>(&e))
    return SmilesError::WriterStereo{ring->message()};
  auto& stereo = std::get<stereo::legacy_stereo::StereoError>(e);
  // A stereo-group failure keeps its own error kind, so a caller can tell it from the other stereo
  // failures, which are reduced to their message.
  if (const auto* group = stereo.get<stereo::legacy_stereo::StereoError::StereoGroup>())
    return SmilesError::StereoGroup{group->_0};
  return SmilesError::WriterStereo{stereo.message()};
}

}  // namespace

std::expected<model::TopologyBlock, PerceptionError> perceived_copy(model::TopologyBlock copy,
                                                                    const valence::TopologyRef& valence_rows,
                                                                    const rings::RingInfo* ring_info,
                                                                    bool clean_stereo) {
  // Both the valences and the rings are taken before `copy` is moved into the assignment below.
  auto valences = valence::update_property_cache_lenient(valence_rows);
  if (!valences) return std::unexpected(std::move(valences).error());
  std::optional<rings::RingInfo> found;
  // A record that was never initialised counts as absent. `found` owns the replacement for the
  // rest of the function, so the pointer set to it stays valid through the assignment.
  if (ring_info == nullptr || !ring_info->initialized) {
    auto sssr =
        rings::ring_info_with_sssr(copy.atom_count(), copy.bonds(), copy.bond_count(), copy.adjacency());
    if (!sssr) return std::unexpected(std::move(sssr).error());
    found = std::move(*sssr);
    ring_info = &*found;
  }
  auto assigned = stereo::legacy_stereo::assign_stereochemistry(std::move(copy), *valences, *ring_info,
                                                                clean_stereo, clean_stereo);
  if (!assigned) return std::unexpected(std::move(assigned).error());
  return std::move(assigned->topology);
}

std::expected<void, SmilesError> assign_unperceived_stereo(model::TopologyBlock& topology,
                                                           std::optional<stereo::ConformerRef> conformer) {
  // Valences and rings are always computed afresh here, from the topology as it stands before its
  // marks are changed.
  auto valences = valence::update_property_cache_lenient(topology);
  if (!valences) return std::unexpected(writer_error(std::move(valences).error()));
  auto sssr = rings::ring_info_with_sssr(topology.atom_count(), topology.bonds(), topology.bond_count(),
                                         topology.adjacency());
  if (!sssr) return std::unexpected(writer_error(std::move(sssr).error()));
  auto assigned = stereo::legacy_stereo::assign_stereochemistry_cleaning_in_place(
      topology, *valences, *sssr, std::nullopt, conformer, false);
  if (!assigned) return std::unexpected(writer_error(std::move(assigned).error()));
  return {};
}

std::expected<std::vector<RingStereoEntry>, SmilesError> decode_ring_stereo_atoms(
    const model::properties::PropertyValue& value, size_t atom_count) {
  if (value.kind() != model::PropertyValueKind::IntVector) {
    return std::unexpected(
        SmilesError::WriterStereo{"`_ringStereoAtoms` is not a signed source INT_VECT value (bad_any_cast)"});
  }
  const auto& entries = std::get<std::vector<int32_t>>(value.payload());
  std::vector<RingStereoEntry> decoded;
  decoded.reserve(entries.size());
  for (int32_t entry : entries) {
    // Zero names no atom under the id + 1 scheme. Tested here it gets its own message; otherwise
    // the subtraction below would wrap to a huge index and be reported as out of range.
    if (entry == 0)
      return std::unexpected(SmilesError::WriterStereo{"`_ringStereoAtoms` cannot contain zero"});
    // Widening before taking the absolute value keeps INT32_MIN from overflowing. An entry of -3
    // gives index 2 on the opposite side, and 3 gives the same index on the same side.
    const auto index = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(entry)) - 1);
    if (index >= atom_count)
      return std::unexpected(SmilesError::WriterStereo{"`_ringStereoAtoms` index is out of range"});
    decoded.push_back({entry > 0, static_cast<size_t>(index)});
  }
  return decoded;
}

std::expected<void, SmilesError> check_ring_stereo_atoms(const WriterRows& rows) {
  for (const model::Atom& atom : rows.atoms) {
    if (atom.properties.props.empty()) continue;
    if (const model::properties::PropertyValue* v = atom.properties.props.get(kRingStereoAtomsKey))
      BV_TRY(decode_ring_stereo_atoms(*v, rows.atoms.size()));
  }
  return {};
}

std::expected<StereochemDoneState, SmilesError> stereochem_done_state(
    const model::properties::MoleculeProperties* properties) {
  // Null properties and a missing mark are treated alike.
  if (properties == nullptr || !properties->props.contains("_StereochemDone"))
    return StereochemDoneState::Absent;
  auto computed = properties->props.is_computed("_StereochemDone");
  if (!computed) return std::unexpected(SmilesError::PropertyKind{std::move(computed).error()});
  return *computed ? StereochemDoneState::Computed : StereochemDoneState::Stored;
}

bool uses_fast_fragment_copy(const WriterRows& rows, const ComponentIndex& index, size_t c) {
  if (index.component_count() == 1) return false;
  // This test precedes the one on the component count, so with two or three components the lone
  // atoms still take the cheap copy while larger components do not.
  if (index.atoms(c).size() == 1) return true;
  if (index.component_count() < 4) return false;
  return !component_touches_stereo(rows, index, c);
}

std::expected<std::vector<model::StereoGroup>, SmilesError> fragment_stereo_groups(
    const WriterRows& rows, const ComponentIndex& index, size_t c, bool fast_copy,
    std::vector<size_t>* kept) {
  if (rows.stereo_groups.empty()) {
    // The caller's vector may hold positions from an earlier component, so it is emptied even when
    // there is nothing to report.
    if (kept != nullptr) kept->clear();
    return std::vector<model::StereoGroup>{};
  }
  // The rules differ for a group with an atom in the component and its only bond outside: the fast
  // rule drops it, since the bond list keeps no entry, while the other keeps it for the atom.
  const GroupKeepRule rule =
      fast_copy ? GroupKeepRule::EveryListKeepsAnEntry : GroupKeepRule::KeepsAnEntryOrHadNone;
  auto groups = component_stereo_groups(rows, index, c, rule, nullptr, kept);
  if (!groups) return std::unexpected(SmilesError::StereoGroup{std::move(groups).error()});
  return std::move(*groups);
}

std::expected<bool, SmilesError> perceive_fragment_stereo(WriterRows& rows,
                                                          const model::TopologyBlock& source,
                                                          StereochemDoneState state,
                                                          const rings::RingInfo* ring_info, bool clean_stereo,
                                                          const Components& components, ComponentIndex& index,
                                                          KekuleSlots* slots, bool regrouped) {
  if (components.size() == 0) return false;
  if (components.size() == 1) {
    // A molecule of one component is its own copy; perceived once, its
    // stereo stands as the caller left it, or as computed for the reading
    // it was computed for.
    const bool stands =
        state == StereochemDoneState::Stored || (state == StereochemDoneState::Computed && !regrouped);
    // Leaving here fills no slot, so a caller that passed `slots` finds its entry as it was.
    if (stands) return false;
    // A regrouped reading exists only in the rows, so the copy must come from them; otherwise the
    // source block is cloned.
    model::TopologyBlock copy = regrouped ? whole_copy(rows).topology : source.clone();
    auto perceived = perceived_copy(std::move(copy), rows.view(), ring_info, clean_stereo);
    if (!perceived) return std::unexpected(writer_error(std::move(perceived).error()));
    const bool hydrogens_changed = BV_TRY(take_back_stereo(rows, *perceived, nullptr));
    // The whole molecule is its own fragment, so its source maps are the identity. Their sizes are
    // read from the perceived block before it is moved into the slot.
    if (slots != nullptr) {
      FragmentCopy whole;
      whole.source_atoms.resize(perceived->atom_count());
      whole.source_bonds.resize(perceived->bond_count());
      for (size_t i = 0; i < whole.source_atoms.size(); ++i) whole.source_atoms[i] = i;
      for (size_t j = 0; j < whole.source_bonds.size(); ++j) whole.source_bonds[j] = j;
      whole.topology = std::move(*perceived);
      (*slots)[0] = std::move(whole);
    }
    return hydrogens_changed;
  }
  // The index must be built before the loop, since the choice of copy and the copying itself both
  // look components up in it.
  index.build(rows, components);
  bool hydrogens_changed = false;
  for (size_t k = 0; k < components.size(); ++k) {
    const bool fast = uses_fast_fragment_copy(rows, index, k);
    // A caller's own mark keeps its components as they stand, except those
    // the cheap copy serves.
    if (!fast && state == StereochemDoneState::Stored) continue;
    FragmentCopy copy = BV_TRY(copy_component(rows, index, k, fast));
    // The clone is consumed by perception while the original still supplies the valences. No ring
    // record is passed because the molecule's rings are not in the fragment's numbering, so they
    // are found on the copy.
    auto perceived = perceived_copy(copy.topology.clone(), copy.topology, nullptr, clean_stereo);
    // A failure here ends the walk with the results of earlier components already written into the
    // rows.
    if (!perceived) return std::unexpected(writer_error(std::move(perceived).error()));
    // The compound assignment does not short-circuit, so the take-back runs for this component
    // even when an earlier one has already set the flag.
    hydrogens_changed |= BV_TRY(take_back_stereo(rows, *perceived, &copy));
    if (slots != nullptr) {
      // The perceived topology replaces the unperceived one only after the take-back has read it;
      // the source maps stay with the fragment.
      copy.topology = std::move(*perceived);
      (*slots)[k] = std::move(copy);
    }
  }
  return hydrogens_changed;
}

}  // namespace brevantis::smiles::writer
