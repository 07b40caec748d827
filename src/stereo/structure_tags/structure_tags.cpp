/*
 * Drops chiral tags that an atom's hybridization or ligand count rules out, and trims stereo
 * groups to the members that still carry stereo. The atom clean-up has two phases: decide names an
 * action for each atom while the block is intact, then the block is taken apart, the actions are
 * applied and the block is rebuilt. That pass filters the stereo groups only when a tetrahedral
 * tag was removed. clean_stereo_groups runs the same filter on its own and rebuilds only if a
 * group changed.
 */
#include "stereo/structure_tags/structure_tags.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_value.hpp"
#include "stereo/rebuild_topology.hpp"

namespace brevantis::stereo::structure_tags {

namespace {

using model::ChiralTag;

bool is_atropisomeric(model::BondStereo s) {
  return s == model::BondStereo::AtropCw || s == model::BondStereo::AtropCcw;
}

// What the chirality clean-up does to one atom.
enum class TagAction : uint8_t {
  Keep,
  RemoveTetrahedral,     // counts towards the stereo-group clean-up
  RemoveNonTetrahedral,  // leaves the stereo groups alone
  // The tag stays; only its number goes back to 0.
  ResetPermutation,
};

// Largest permutation number and ligand positions of the non-tetrahedral shapes.
struct Shape {
  uint32_t max_permutation;
  int32_t positions;
};

std::optional<Shape> non_tetrahedral_shape(ChiralTag tag) {
  switch (tag) {
    case ChiralTag::SquarePlanar:
      return Shape{3, 4};
    case ChiralTag::TrigonalBipyramidal:
      return Shape{20, 5};
    case ChiralTag::Octahedral:
      return Shape{30, 6};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool ligands_fit_tag(ChiralTag tag, int32_t ligands) {
  const std::optional<Shape> shape = non_tetrahedral_shape(tag);
  // An octahedral tag passes with 2 to 6 ligands and fails with 7; a tag without a Shape passes
  // with any count.
  return !shape || (ligands >= 2 && ligands <= shape->positions);
}

namespace {

// Judges one atom without changing it. implicit_entry is looked at only for non-tetrahedral shapes
// on atoms that allow implicit hydrogens, so a negative entry for another atom raises no error
// here.
std::expected<TagAction, StereoNormalizationError> decide(const model::TopologyBlock& topology, size_t index,
                                                          int32_t implicit_entry) {
  const model::AtomProperties& p = topology.atoms()[index].properties;
  const bool sp3 = p.hybridization == model::Hybridization::Sp3;
  switch (p.chiral_tag) {
    case ChiralTag::TetrahedralCw:
    case ChiralTag::TetrahedralCcw:
      return sp3 ? TagAction::Keep : TagAction::RemoveTetrahedral;
    case ChiralTag::Tetrahedral:
      if (!sp3) return TagAction::RemoveTetrahedral;
      // A missing number counts as 0, so 0, 1 and 2 pass while 3 or more is reset.
      return p.rare().chiral_permutation.value_or(0) >= 3 ? TagAction::ResetPermutation : TagAction::Keep;
    default:
      break;
  }
  const std::optional<Shape> shape = non_tetrahedral_shape(p.chiral_tag);
  if (!shape) return TagAction::Keep;
  int32_t hydrogens = p.explicit_hydrogens;
  if (!p.no_implicit) {
    // The count is kept in a byte; an entry that does not fit is as unusable
    // as a negative one.
    const int8_t implicit = static_cast<int8_t>(implicit_entry);
    if (implicit < 0) {
      return std::unexpected(
          StereoNormalizationError::InvalidValenceValue{"implicit_hydrogens", AtomId(index), implicit_entry});
    }
    hydrogens += implicit;
  }
  const int32_t total = static_cast<int32_t>(topology.adjacency().degree(AtomId(index))) + hydrogens;
  // The ligand test comes first, since a tag about to go needs no number check. A square-planar
  // tag with four ligands and number 5 passes this test and is then reset, because 5 is above 3.
  if (!ligands_fit_tag(p.chiral_tag, total)) return TagAction::RemoveNonTetrahedral;
  if (p.rare().chiral_permutation.value_or(0) > shape->max_permutation) return TagAction::ResetPermutation;
  return TagAction::Keep;
}

// Both lengths are checked before any value, so a list of the wrong size is reported ahead of a
// negative entry in either list.
std::expected<void, StereoNormalizationError> check_valences(const valence::ValenceCache& valences,
                                                             size_t atom_count) {
  const std::pair<const char*, const std::vector<int32_t>*> fields[] = {
      {"explicit_valence", &valences.explicit_valence},
      {"implicit_hydrogens", &valences.implicit_hydrogens},
  };
  for (const auto& [name, list] : fields) {
    if (list->size() != atom_count) {
      return std::unexpected(StereoNormalizationError::InvalidValence{name, list->size(), atom_count});
    }
  }
  for (const auto& [name, list] : fields) {
    for (size_t i = 0; i < list->size(); ++i) {
      if ((*list)[i] < 0) {
        return std::unexpected(StereoNormalizationError::InvalidValenceValue{name, AtomId(i), (*list)[i]});
      }
    }
  }
  return {};
}

}  // namespace

std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> cleaned_stereo_groups(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    std::span<const model::StereoGroup> groups) {
  std::vector<model::StereoGroup> out;
  out.reserve(groups.size());
  std::vector<AtomId> kept_atoms;
  std::vector<BondId> kept_bonds;
  for (const model::StereoGroup& group : groups) {
    kept_atoms.clear();
    kept_bonds.clear();
    for (AtomId a : group.atoms) {
      // An id past the end of the atoms is left out like an untagged atom, not reported as an
      // error.
      if (a.value < atoms.size() && atoms[a.value].properties.chiral_tag != ChiralTag::Unspecified) {
        kept_atoms.push_back(a);
      }
    }
    for (BondId b : group.bonds) {
      if (b.value < bonds.size() && is_atropisomeric(bonds[b.value].stereo)) kept_bonds.push_back(b);
    }
    // Filtering only removes members, so equal counts prove that the group is unchanged and can be
    // copied whole, write id included.
    if (kept_atoms.size() == group.atoms.size() && kept_bonds.size() == group.bonds.size()) {
      out.push_back(group);
      continue;
    }
    // Dropped even when atropisomeric bonds remain.
    if (kept_atoms.empty()) continue;
    // new_ is given only the kind and the members, so the id has to be carried over separately.
    model::StereoGroup rebuilt = BV_TRY(model::StereoGroup::new_(group.kind, kept_atoms, kept_bonds));
    rebuilt.id = group.id;
    rebuilt.write_id = 0;
    out.push_back(std::move(rebuilt));
  }
  return out;
}

std::expected<void, model::StereoGroupError> clean_stereo_groups(model::TopologyBlock& topology) {
  // Most molecules have no group to clean.
  if (topology.stereo_groups().empty()) return {};
  // The cleaned groups are computed before the block is taken apart, so an error here returns with
  // the topology untouched.
  std::vector<model::StereoGroup> groups =
      BV_TRY(cleaned_stereo_groups(topology.atoms(), topology.bonds(), topology.stereo_groups()));
  if (groups == topology.stereo_groups()) return {};
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  parts.stereo_groups = std::move(groups);
  topology = stereo::detail::rebuild_topology(std::move(parts));
  return {};
}

std::expected<void, StereoNormalizationError> cleanup_chirality_in_place(model::TopologyBlock& topology,
                                                                         const valence::ValenceCache& valences,
                                                                         bool table_valid) {
  const size_t n = topology.atom_count();
  // Comes ahead of the exit for zero atoms, so a table of the wrong length is refused there too. A
  // caller that passes table_valid vouches for the length, because the loop below indexes
  // implicit_hydrogens without a check.
  if (!table_valid) BV_TRY(check_valences(valences, n));
  if (n == 0) return {};
  // An atom without a chiral tag is always kept; most molecules have no tag.
  const auto& atoms = topology.atoms();
  if (std::none_of(atoms.begin(), atoms.end(),
                   [](const model::Atom& a) { return a.properties.chiral_tag != ChiralTag::Unspecified; })) {
    return {};
  }

  // Decide on the unchanged block first, so that the common case of nothing
  // to clean costs no rebuild.
  std::vector<std::pair<size_t, TagAction>> actions;
  for (size_t i = 0; i < n; ++i) {
    const TagAction action = BV_TRY(decide(topology, i, valences.implicit_hydrogens[i]));
    if (action != TagAction::Keep) actions.emplace_back(i, action);
  }
  if (actions.empty()) return {};

  // From here until the rebuild the caller's block has given up its contents, and an error return
  // in between does not restore them.
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  bool removed_tetrahedral = false;
  for (const auto& [index, action] : actions) {
    model::AtomProperties& p = parts.atoms[index].properties;
    switch (action) {
      case TagAction::RemoveTetrahedral:
        removed_tetrahedral = true;
        p.chiral_tag = ChiralTag::Unspecified;
        break;
      case TagAction::RemoveNonTetrahedral:
        p.chiral_tag = ChiralTag::Unspecified;
        break;
      case TagAction::ResetPermutation: {
        // The number and the text property that mirrors it are changed together so that they do
        // not disagree.
        p.rare_for_edit().chiral_permutation = 0;
        auto stored = p.props.insert(kChiralPermutationKey, model::properties::PropertyValue::from_str("0"));
        if (!stored) {
          return std::unexpected(
              StereoNormalizationError::AtomProperty{model::properties::to_atom_property_error(stored.error())});
        }
        break;
      }
      case TagAction::Keep:
        break;
    }
  }
  // Waits for the end of the loop because the group filter reads the tags as they finally stand.
  if (removed_tetrahedral) {
    parts.stereo_groups = BV_TRY_MAP(
        cleaned_stereo_groups(parts.atoms, parts.bonds, parts.stereo_groups),
        [](model::StereoGroupError e) { return StereoNormalizationError::StereoGroup{std::move(e)}; });
  }
  topology = stereo::detail::rebuild_topology(std::move(parts));
  return {};
}

std::expected<model::TopologyBlock, StereoNormalizationError> cleanup_chirality(
    model::TopologyBlock topology, const valence::ValenceCache& valences) {
  // table_valid keeps its default of false, so the table is checked on this path.
  BV_TRY(cleanup_chirality_in_place(topology, valences));
  return topology;
}

}  // namespace brevantis::stereo::structure_tags
