// Cleaning a molecule with "or" and "and" groups.
//
// Flipping every member of such a group describes the same molecule, yet
// whether a centre is a centre may read differently after the flip: a
// centre between two arms whose ends lie in different groups is a centre
// where the ends' configurations differ and none where they agree. The
// tags as given are one of the molecule's readings; clearing such a centre
// because of that reading would lose what the text says of it. Where
// cleaning the tags as given clears a tetrahedral tag, each group is
// flipped in turn, and the reading that keeps the most tags is taken, its
// group flipped back; a tag it clears that another reading tried keeps
// stays too (two copies of one chain, a group across both, may each need
// another flip).

#include <algorithm>
#include <optional>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/cip_stored.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/chirality_inversion.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"

namespace brevantis::stereo::legacy_stereo {

namespace {

// Groups past this many are not flipped: each flip cleans the molecule once
// more.
constexpr size_t kMostFlippedGroups = 8;

bool holds_tetrahedral_member(const model::TopologyBlock& topology, const model::StereoGroup& group) {
  return std::any_of(group.atoms.begin(), group.atoms.end(), [&](AtomId a) {
    return a.value < topology.atom_count() && model::is_tetrahedral(topology.atom(a).properties.chiral_tag);
  });
}

// Tetrahedral tags of `given` that `cleaned` no longer holds.
size_t cleared_tags(const model::TopologyBlock& given, const model::TopologyBlock& cleaned) {
  size_t cleared = 0;
  for (size_t a = 0; a < given.atom_count(); ++a) {
    cleared += model::is_tetrahedral(given.atoms()[a].properties.chiral_tag) &&
               !model::is_tetrahedral(cleaned.atoms()[a].properties.chiral_tag);
  }
  return cleared;
}

// The descriptor a centre takes when its tag is inverted.
std::optional<std::string_view> mirrored_descriptor(std::string_view code) {
  if (code == "R") return "S";
  if (code == "S") return "R";
  if (code == "r") return "s";
  if (code == "s") return "r";
  return std::nullopt;
}

// Inverts the tetrahedral tags of the group's members, and their
// descriptors where they have one.
std::expected<void, StereoError> flip_group(model::TopologyBlock& topology, const model::StereoGroup& group) {
  return detail::edit_topology(topology, [&](detail::RowEdit& parts,
                                             const model::Adjacency&) -> std::expected<void, StereoError> {
    for (AtomId a : group.atoms) {
      if (a.value >= parts.atoms.size() || !model::is_tetrahedral(parts.atoms[a.value].properties.chiral_tag)) {
        continue;
      }
      // A tetrahedral tag inverts without fail.
      (void)invert_chirality(parts.atoms[a.value]);
      model::AtomProperties& atom = parts.atoms[a.value].properties;
      const model::properties::PropertyValue* code = atom.props.get(model::properties::kCipCodeKey);
      if (code == nullptr) continue;
      const auto text = code->as_string();
      if (!text) continue;
      const auto mirrored = mirrored_descriptor((*text)->view());
      if (!mirrored) continue;
      auto set = atom.props.set_computed(model::properties::kCipCodeKey,
                                         model::properties::PropertyValue::from_str(*mirrored));
      if (!set) {
        return std::unexpected(StereoError::AtomProperty{model::properties::to_atom_property_error(set.error())});
      }
    }
    return {};
  });
}

}  // namespace

std::expected<void, StereoError> assign_stereochemistry_impl(
    model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    QueryAtoms query_atoms, std::optional<ConformerRef> conformer, bool clean_it, bool flag_possible,
    std::optional<rings::RingInfo>& ring_slot, std::vector<ValenceFactUpdate>& updates,
    const rings::RingInfo* families) {
  const auto as_given = [&](model::TopologyBlock& t, std::optional<rings::RingInfo>& slot,
                            std::vector<ValenceFactUpdate>& u) {
    return detail::assign_as_given(t, valences, rings, query_atoms, conformer, clean_it, flag_possible, slot,
                                   u, families);
  };
  // With a conformer the tags follow the coordinates.
  std::vector<size_t> flippable;
  if (clean_it && !conformer) {
    const std::vector<model::StereoGroup>& groups = topology.stereo_groups();
    for (size_t g = 0; g < groups.size() && flippable.size() < kMostFlippedGroups; ++g) {
      if (model::is_relative_configuration(groups[g].kind) && holds_tetrahedral_member(topology, groups[g])) {
        flippable.push_back(g);
      }
    }
  }
  if (flippable.empty()) return as_given(topology, ring_slot, updates);

  const model::TopologyBlock given = topology;
  const std::optional<rings::RingInfo> given_slot = ring_slot;
  const std::vector<ValenceFactUpdate> given_updates = updates;
  BV_TRY(as_given(topology, ring_slot, updates));
  size_t cleared = cleared_tags(given, topology);
  if (cleared == 0) return {};
  // Atoms some reading tried keeps a centre.
  std::vector<uint8_t> kept(given.atom_count(), 0);
  const auto mark_kept = [&](const model::TopologyBlock& cleaned) {
    for (size_t a = 0; a < kept.size(); ++a) {
      kept[a] |= model::is_tetrahedral(cleaned.atoms()[a].properties.chiral_tag);
    }
  };
  mark_kept(topology);
  for (size_t g : flippable) {
    if (cleared == 0) break;
    const model::StereoGroup& group = given.stereo_groups()[g];
    model::TopologyBlock flipped = given;
    BV_TRY(flip_group(flipped, group));
    std::optional<rings::RingInfo> slot = given_slot;
    std::vector<ValenceFactUpdate> flipped_updates = given_updates;
    // A reading that fails leaves the one as given.
    if (!as_given(flipped, slot, flipped_updates)) continue;
    mark_kept(flipped);
    const size_t flipped_cleared = cleared_tags(given, flipped);
    if (flipped_cleared >= cleared) continue;
    BV_TRY(flip_group(flipped, group));
    topology = std::move(flipped);
    ring_slot = std::move(slot);
    updates = std::move(flipped_updates);
    cleared = flipped_cleared;
  }
  // A centre that one reading keeps and another clears is a centre of the
  // molecule in some of its readings: it stays as given, with the hydrogen
  // that carries its tag and its place in its group, and the valences
  // clearing it recomputed are not taken.
  if (cleared == 0) return {};
  std::vector<uint8_t> restored(given.atom_count(), 0);
  BV_TRY(detail::edit_topology(topology, [&](detail::RowEdit& parts,
                                             const model::Adjacency&) -> std::expected<void, StereoError> {
    for (size_t a = 0; a < kept.size(); ++a) {
      const model::AtomProperties& as_given_atom = given.atoms()[a].properties;
      model::AtomProperties& cleaned = parts.atoms[a].properties;
      if (!kept[a] || !model::is_tetrahedral(as_given_atom.chiral_tag) ||
          model::is_tetrahedral(cleaned.chiral_tag)) {
        continue;
      }
      cleaned.chiral_tag = as_given_atom.chiral_tag;
      cleaned.explicit_hydrogens = as_given_atom.explicit_hydrogens;
      cleaned.no_implicit = as_given_atom.no_implicit;
      restored[a] = 1;
    }
    return {};
  }));
  const auto recomputed_for_restored = [&](const ValenceFactUpdate& u) {
    return u.atom.value < restored.size() && restored[u.atom.value] != 0;
  };
  const auto this_call = updates.begin() + static_cast<std::ptrdiff_t>(given_updates.size());
  updates.erase(std::remove_if(this_call, updates.end(), recomputed_for_restored), updates.end());
  return detail::regroup_as_cleaned(topology, given.stereo_groups());
}

}  // namespace brevantis::stereo::legacy_stereo
