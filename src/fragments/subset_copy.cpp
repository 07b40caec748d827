/*
 * Builds one fragment by copying just the selected atoms and bonds into new rows, then sanitizes
 * it. fast_subset_copy sets up a TopologyMapping that the helpers share: copying the atoms fills
 * its atom lists, copying the bonds reads those and fills the bond lists, and the groups are then
 * renumbered through both, so this order is fixed. The assembled topology and the mapping are
 * checked before sanitization. The perceived valences and rings travel in final_sanitization,
 * which spares the fragment a second pass.
 */
#include "fragments/subset_copy.hpp"

#include <algorithm>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "model/topology/endpoint_lists.hpp"
#include "model/topology_field_rows.hpp"
#include "paths/subset_stereo.hpp"
#include "sanitize/sanitize.hpp"

namespace brevantis::fragments {
namespace {

using model::BondStereo;
using Map = std::vector<std::optional<size_t>>;

// A mask shorter than the atom list selects none of the atoms past its end.
bool selected(const std::vector<bool>& mask, size_t atom) { return atom < mask.size() && mask[atom]; }

// An index past the end and an entry without a counterpart give the same empty result, so callers
// have one missing case to handle.
std::optional<size_t> mapped(std::span<const std::optional<size_t>> map, size_t index) {
  return index < map.size() ? map[index] : std::nullopt;
}

// A group travels only when all it names lies in the fragment.
bool group_inside(const model::SubstanceGroup& g, const std::vector<bool>& atom_mask,
                  const std::vector<bool>& bond_mask) {
  // An empty list passes its test, so a group that names no atoms and no bonds counts as inside.
  const auto atom_in = [&](AtomId a) { return selected(atom_mask, a.value); };
  const auto bond_in = [&](BondId b) { return b.value < bond_mask.size() && bond_mask[b.value]; };
  return std::all_of(g.atoms.begin(), g.atoms.end(), atom_in) &&
         std::all_of(g.parent_atoms.begin(), g.parent_atoms.end(), atom_in) &&
         std::all_of(g.bonds.begin(), g.bonds.end(), bond_in);
}

// The group's fields that name atoms, bonds or groups, in the fragment's
// numbering; entries without a counterpart there are dropped.
void remap_group_references(model::SubstanceGroup& g, const Map& atom_map, const Map& bond_map,
                            const Map& group_map) {
  // An attachment point lives or dies with its own atom. Losing the leaving atom just clears that
  // field, and the point itself stays.
  std::erase_if(g.attach_points, [&](model::SGroupAttachPoint& p) {
    const auto atom = mapped(atom_map, p.atom.value);
    if (!atom) return true;
    p.atom = AtomId(*atom);
    if (p.leaving_atom) {
      const auto leaving = mapped(atom_map, p.leaving_atom->value);
      p.leaving_atom = leaving ? std::optional(AtomId(*leaving)) : std::nullopt;
    }
    return false;
  });
  // A state is tied to its bond and has no meaning without it, so the whole entry goes when the
  // bond is not in the fragment.
  std::erase_if(g.cstates, [&](model::SGroupCState& c) {
    const auto bond = mapped(bond_map, c.bond.value);
    if (bond) c.bond = BondId(*bond);
    return !bond;
  });
  // Both lists may come out shorter than in the source, or empty. A bond missing here is dropped,
  // whereas one missing from the group's own bond list is an error in copied_group.
  for (std::vector<BondId>* list : {&g.head_crossing_bonds, &g.crossing_bond_correspondence}) {
    std::erase_if(*list, [&](BondId& b) {
      const auto bond = mapped(bond_map, b.value);
      if (bond) b = BondId(*bond);
      return !bond;
    });
  }
  // A parent that did not travel leaves the group without one. This lookup needs the finished
  // group map, since a parent may stand later in the list than its child.
  if (g.parent) {
    const auto parent = mapped(group_map, g.parent->value);
    g.parent = parent ? std::optional(SubstanceGroupId(*parent)) : std::nullopt;
  }
}

// Gives the group its new id, which is its position in the fragment's list, and renumbers its
// atoms, parent atoms and bonds. Here a missing counterpart is an error, not a reason to drop the
// entry, because group_inside has already accepted the group. The fields handled by
// remap_group_references still hold source numbers on return, so that call must follow.
std::expected<model::SubstanceGroup, SubstanceGroupCopyError> copied_group(
    const model::SubstanceGroup& source, size_t position, const Map& atom_map, const Map& bond_map,
    size_t atom_count, size_t bond_count) {
  const auto checked_atoms =
      [&](SubstanceGroupAtomList list,
          std::span<const AtomId> atoms) -> std::expected<std::vector<AtomId>, SubstanceGroupCopyError> {
    std::vector<AtomId> out = BV_TRY(remap_group_atoms(source.id, list, atoms, atom_map));
    // The remapped list has the order and length of its input, so position i names the same atom
    // in both and the error can give the old and the new id. The limit is the fragment's atom
    // count, not the source's.
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i].value >= atom_count)
        return std::unexpected(
            SubstanceGroupCopyError::AtomOutOfRange{source.id, list, atoms[i], out[i], atom_count});
    }
    return out;
  };
  std::vector<AtomId> atoms = BV_TRY(checked_atoms(SubstanceGroupAtomList::Atoms, source.atoms));
  std::vector<AtomId> parent_atoms =
      BV_TRY(checked_atoms(SubstanceGroupAtomList::ParentAtoms, source.parent_atoms));
  std::vector<BondId> bonds;
  bonds.reserve(source.bonds.size());
  // All bonds are renumbered and checked before the group is copied, so a failure leaves no
  // half-converted group behind.
  for (BondId b : source.bonds) {
    const auto m = mapped(bond_map, b.value);
    if (!m) return std::unexpected(SubstanceGroupCopyError::MissingBondMapping{source.id, b});
    if (*m >= bond_count)
      return std::unexpected(SubstanceGroupCopyError::BondOutOfRange{source.id, b, BondId(*m), bond_count});
    bonds.emplace_back(*m);
  }
  // The copy brings along every field of the source group; the ones that hold source numbers are
  // then overwritten here or in remap_group_references.
  model::SubstanceGroup group = source;
  group.id = SubstanceGroupId(position);
  group.atoms = std::move(atoms);
  group.parent_atoms = std::move(parent_atoms);
  group.set_bonds({});
  // Roles are keyed by bond id, so they are looked up under the source bond and written under the
  // new one. Only Contained is written; a bond with another role, or with none, gets no entry from
  // this loop.
  for (size_t i = 0; i < source.bonds.size(); ++i) {
    group.bonds.push_back(bonds[i]);
    const auto role = source.bond_roles.find(source.bonds[i]);
    if (role != source.bond_roles.end() && role->second == model::SGroupBondRole::Contained)
      group.bond_roles[bonds[i]] = model::SGroupBondRole::Contained;
  }
  return group;
}

}  // namespace

// Keeps the order and any repeats of the input. The first atom without a counterpart fails the
// whole list, and the error names it by its source id together with the group and the list.
std::expected<std::vector<AtomId>, SubstanceGroupCopyError> remap_group_atoms(
    SubstanceGroupId group, SubstanceGroupAtomList list, std::span<const AtomId> atoms,
    std::span<const std::optional<size_t>> atom_map) {
  std::vector<AtomId> out;
  out.reserve(atoms.size());
  for (AtomId a : atoms) {
    const auto m = mapped(atom_map, a.value);
    if (!m) return std::unexpected(SubstanceGroupCopyError::MissingAtomMapping{group, list, a});
    out.emplace_back(*m);
  }
  return out;
}

namespace {

// The bonds whose two ends are both selected, with the number of each kind.
struct Selection {
  // A reference to the caller's vector, which must outlive the selection. copied_topology holds
  // both for the length of the copy.
  std::vector<bool>& bond_mask;
  size_t atoms = 0;
  size_t bonds = 0;
};

// Counting comes before copying so that the row lists can be sized once. With atoms 0, 2 and 3 of
// four selected and bonds 0-1 and 2-3, the bond mask becomes false, true and the counts are 3
// atoms and 1 bond.
Selection select_rows(const model::TopologyBlock& source, const std::vector<bool>& atom_mask,
                      std::vector<bool>& bond_mask) {
  const size_t n = source.atom_count(), m = source.bond_count();
  bond_mask.assign(m, false);
  Selection selection{bond_mask};
  for (size_t b = 0; b < m; ++b) {
    const model::Bond& bond = source.bonds()[b];
    selection.bond_mask[b] = selected(atom_mask, bond.begin.value) && selected(atom_mask, bond.end.value);
    selection.bonds += selection.bond_mask[b] ? 1 : 0;
  }
  for (size_t a = 0; a < n; ++a) selection.atoms += selected(atom_mask, a) ? 1 : 0;
  return selection;
}

// The selected atoms renumbered in order, their computed properties cleared;
// fills the atom lists of `mapping`.
std::expected<std::vector<model::Atom>, FastSubsetError> copy_selected_atoms(
    const model::TopologyBlock& source, const std::vector<bool>& atom_mask, size_t count,
    model::topology::TopologyMapping& mapping) {
  mapping.atom_new_to_old.reserve(count);
  std::vector<model::Atom> atoms = model::TopologyBlock::atom_rows(count);
  // Walking the source in order keeps the fragment's atoms ascending by source number. With atoms
  // 1 and 2 of three selected, atom 1 becomes 0 and atom 2 becomes 1: the old-to-new list reads
  // none, 0, 1 and the new-to-old list reads 1, 2.
  for (size_t a = 0; a < source.atom_count(); ++a) {
    if (!selected(atom_mask, a)) continue;
    model::Atom copy = source.atoms()[a];
    BV_TRY_MAP(copy.properties.props.clear_computed(), [](model::properties::PropertyError e) {
      return FastSubsetError::AtomProperty{std::move(e)};
    });
    // The size before the push is the position the atom is about to take, so the id and the map
    // entry must both be set before it is added.
    copy.id = AtomId(atoms.size());
    mapping.atom_old_to_new[a] = atoms.size();
    mapping.atom_new_to_old.push_back(a);
    atoms.push_back(std::move(copy));
  }
  return atoms;
}

// Attachment targets name source atoms: they are carried into the
// fragment's numbering as the editor carries them, a target outside the
// fragment failing as it fails there.
std::expected<void, FastSubsetError> renumber_attachment_orders(
    std::vector<model::Atom>& atoms, const model::topology::TopologyMapping& mapping) {
  std::vector<std::optional<AtomId>> ids;
  for (size_t k = 0; k < atoms.size(); ++k) {
    model::AtomProperties& p = atoms[k].properties;
    if (!p.rare().template_attachment_order) continue;
    // The table of new ids covers every source atom, so it is built at the first atom that has an
    // attachment order and reused for later ones. A fragment without such atoms does not pay for
    // it.
    if (ids.empty()) {
      ids.reserve(mapping.atom_old_to_new.size());
      for (const std::optional<size_t>& to : mapping.atom_old_to_new)
        ids.push_back(to ? std::optional(AtomId(*to)) : std::nullopt);
    }
    // Errors name the atom by its source number, since the caller knows nothing of the fragment's
    // numbering yet.
    const AtomId source_atom(*mapping.atom_new_to_old[k]);
    const auto failed = [&](model::TemplateAttachmentOrderError e) {
      return FastSubsetError::AtomReferences{
          model::topology::TopologyEditError::TemplateAttachmentRemap{source_atom, std::move(e)}};
    };
    BV_TRY_MAP(p.remap_template_attachment_order(ids), failed);
  }
  return {};
}

// The source atoms left out of the fragment, highest first, once asked for.
class LeftOutAtoms {
 public:
  // Keeps a reference to the mask, which must outlive the object. The span that get returns points
  // into the object's own list and is valid only as long as the object is.
  LeftOutAtoms(const std::vector<bool>& atom_mask, size_t atom_count)
      : mask_(atom_mask), count_(atom_count) {}
  std::span<const size_t> get() {
    // A separate flag is needed because an empty list is a valid answer: with every atom selected
    // there is nothing to leave out, and testing for emptiness would repeat the scan on each call.
    if (!listed_) {
      // The test comes before the decrement takes effect in the body, so the unsigned counter
      // visits atom 0 and stops cleanly, even for a count of zero.
      for (size_t a = count_; a-- > 0;) {
        if (!selected(mask_, a)) atoms_.push_back(a);
      }
      listed_ = true;
    }
    return atoms_;
  }

 private:
  const std::vector<bool>& mask_;
  size_t count_;
  bool listed_ = false;
  std::vector<size_t> atoms_;
};

// A bond's endpoint list names source atoms: each atom left out of the
// fragment is taken out of it as the editor takes out a removed atom, from
// the highest down, so that both routes carry the list alike.
std::expected<void, FastSubsetError> renumber_endpoint_list(model::Bond& bond, LeftOutAtoms& left_out) {
  if (!bond.properties.get(model::topology::kBondEndPointsKey)) return {};
  // Going downwards keeps the numbers still to be removed valid. With atoms 1 and 3 left out,
  // taking out 3 first leaves 1 naming the same atom; the other way round, the old 3 would have
  // become 2.
  for (size_t atom : left_out.get()) {
    // Each removal may change or drop the property, so it is read afresh every time, and the loop
    // ends once there is no text to work on.
    const model::properties::PropertyValue* value = bond.properties.get(model::topology::kBondEndPointsKey);
    if (value == nullptr || value->kind() != model::PropertyValueKind::String) break;
    // The text is copied because the call below works on the bond that owns it.
    const std::string text = std::get<model::properties::PropertyText>(value->payload()).bytes;
    BV_TRY_MAP(
        model::topology::remap_molfile_endpoint_props(bond, atom, text),
        [](model::topology::TopologyEditError e) { return FastSubsetError::AtomReferences{std::move(e)}; });
  }
  return {};
}

// One selected bond on the fragment's atoms, its stereo carried over.
std::expected<model::Bond, FastSubsetError> copied_bond(const model::TopologyBlock& source, size_t b,
                                                        const Map& atom_map, size_t position) {
  const model::Bond& old = source.bonds()[b];
  // Both ends are checked first because the map entries are dereferenced further down without
  // another test.
  for (AtomId end : {old.begin, old.end}) {
    if (!atom_map[end.value])
      return std::unexpected(
          FastSubsetError::BondCopy{BondCopyError::MissingEndpointMapping{BondId(b), end}});
  }
  // The stereo is worked out from the source bond and the atom map, not from the copy, whose
  // stereo atoms would still carry source numbers.
  const paths::RemappedBondStereo stereo = paths::remap_bond_stereo(source, b, atom_map);
  model::Bond copy = old;
  copy.id = BondId(position);
  copy.begin = AtomId(*atom_map[old.begin.value]);
  copy.end = AtomId(*atom_map[old.end.value]);
  copy.stereo = stereo.stereo;
  // The copied stereo atoms are source ids, so they are cleared even when there is nothing to put
  // in their place.
  copy.stereo_atoms.clear();
  if (stereo.stereo_atoms)
    copy.stereo_atoms = {AtomId(stereo.stereo_atoms->first), AtomId(stereo.stereo_atoms->second)};
  // Cis and Trans are defined relative to two reference atoms. If the remapping kept such a label
  // without giving both, the bond is refused rather than passed on with an undefined geometry.
  if ((copy.stereo == BondStereo::Cis || copy.stereo == BondStereo::Trans) && copy.stereo_atoms.size() != 2) {
    return std::unexpected(FastSubsetError::BondCopy{
        BondCopyError::Stereo{model::properties::BondPropertyError::StereoAtomsRequired{}}});
  }
  return copy;
}

// The selected bonds renumbered in order; fills the bond lists of `mapping`.
std::expected<std::vector<model::Bond>, FastSubsetError> copy_selected_bonds(
    const model::TopologyBlock& source, const std::vector<bool>& atom_mask, const Selection& selection,
    model::topology::TopologyMapping& mapping) {
  mapping.bond_new_to_old.reserve(selection.bonds);
  std::vector<model::Bond> bonds = model::TopologyBlock::bond_rows(selection.bonds);
  // Shared by all bonds, so the atoms left out are listed at most once, and not at all if no bond
  // has an endpoint list.
  LeftOutAtoms left_out(atom_mask, source.atom_count());
  for (size_t b = 0; b < source.bond_count(); ++b) {
    if (!selection.bond_mask[b]) continue;
    bonds.push_back(BV_TRY(copied_bond(source, b, mapping.atom_old_to_new, bonds.size())));
    BV_TRY(renumber_endpoint_list(bonds.back(), left_out));
    // The bond is already in the list at this point, so its position is the size less one. The
    // position passed to copied_bond above was taken before the push and is the same number.
    mapping.bond_old_to_new[b] = bonds.size() - 1;
    mapping.bond_new_to_old.push_back(b);
  }
  return bonds;
}

// The groups lying wholly inside the fragment, with every reference in the
// fragment's numbering.
std::expected<std::vector<model::SubstanceGroup>, FastSubsetError> copy_inside_groups(
    const model::TopologyBlock& source, const std::vector<bool>& atom_mask, const Selection& selection,
    const model::topology::TopologyMapping& mapping) {
  const Map& atom_map = mapping.atom_old_to_new;
  const Map& bond_map = mapping.bond_old_to_new;
  std::vector<model::SubstanceGroup> groups;
  // Holds the new position of each source group, or nothing for one that stays behind. If the
  // second of three groups stays behind, the entries are 0, none, 1: a third group whose parent
  // was the first keeps it, and one whose parent was the second loses it.
  Map group_map(source.substance_groups().size());
  for (size_t g = 0; g < source.substance_groups().size(); ++g) {
    const model::SubstanceGroup& group = source.substance_groups()[g];
    if (!group_inside(group, atom_mask, selection.bond_mask)) continue;
    model::SubstanceGroup copy = BV_TRY_MAP(
        copied_group(group, groups.size(), atom_map, bond_map, selection.atoms, selection.bonds),
        [](SubstanceGroupCopyError e) { return FastSubsetError::SubstanceGroupCopy{std::move(e)}; });
    group_map[g] = groups.size();
    groups.push_back(std::move(copy));
  }
  // This second pass waits until every group has its place, because parent references can point
  // forwards as well as back.
  for (model::SubstanceGroup& g : groups) remap_group_references(g, atom_map, bond_map, group_map);
  return groups;
}

// The fragment's topology from its rows, checked, with its mapping checked
// against both row counts.
std::expected<model::TopologyBlock, FastSubsetError> assemble_topology(
    const model::TopologyBlock& source, const std::vector<bool>& atom_mask, const Selection& selection,
    const model::topology::TopologyMapping& mapping, std::vector<model::Atom> atoms,
    std::vector<model::Bond> bonds) {
  // Substance and stereo groups are both renumbered through the mapping, so its atom and bond
  // lists must be complete by now.
  std::vector<model::SubstanceGroup> groups =
      BV_TRY(copy_inside_groups(source, atom_mask, selection, mapping));
  std::vector<model::StereoGroup> stereo_groups = BV_TRY_MAP(
      paths::subset_stereo_groups(source.stereo_groups(), mapping.atom_old_to_new, mapping.bond_old_to_new),
      [](model::StereoGroupError e) { return FastSubsetError::StereoGroup{std::move(e)}; });
  model::TopologyBlock topology =
      BV_TRY_MAP(model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(groups),
                                                  std::move(stereo_groups)),
                 [](model::TopologyError e) { return FastSubsetError::TopologyValidation{std::move(e)}; });
  // The mapping was filled by hand alongside the rows, so it is checked against the counts of the
  // block that was really built, not against the counts taken beforehand.
  BV_TRY_MAP(
      mapping.validate(source.atom_count(), source.bond_count(), topology.atom_count(),
                       topology.bond_count()),
      [](model::topology::MappingError e) { return FastSubsetError::MappingValidation{std::move(e)}; });
  return topology;
}

// The fragment's topology, filling `mapping`.
std::expected<model::TopologyBlock, FastSubsetError> copied_topology(
    const model::TopologyBlock& source, const std::vector<bool>& atom_mask,
    model::topology::TopologyMapping& mapping) {
  std::vector<bool> bond_mask;
  // The selection refers to the mask declared above it, which therefore has to stay alive until
  // the topology is assembled.
  const Selection selection = select_rows(source, atom_mask, bond_mask);
  std::vector<model::Atom> atoms = BV_TRY(copy_selected_atoms(source, atom_mask, selection.atoms, mapping));
  BV_TRY(renumber_attachment_orders(atoms, mapping));
  std::vector<model::Bond> bonds = BV_TRY(copy_selected_bonds(source, atom_mask, selection, mapping));
  return assemble_topology(source, atom_mask, selection, mapping, std::move(atoms), std::move(bonds));
}

// Sanitization may leave computed properties on atoms and bonds; the
// fragment starts without any. Only property stores change, which no
// invariant of the block reads.
std::expected<model::TopologyBlock, FastSubsetError> without_computed_properties(
    model::TopologyBlock topology) {
  // The block is moved into an object that gives write access to its rows, and close_flags ends
  // that access and hands the block back. A failure in between returns early, and the topology is
  // lost with it.
  model::TopologyFieldRows rows(std::move(topology));
  for (model::Atom& atom : rows.atoms()) {
    BV_TRY_MAP(atom.properties.props.clear_computed(), [](model::properties::PropertyError e) {
      return FastSubsetError::ComputedProperties{
          model::topology::TopologyEditError::AtomProperty{model::properties::to_atom_property_error(e)}};
    });
  }
  for (model::Bond& bond : rows.bonds()) {
    BV_TRY_MAP(bond.properties.clear_computed(), [](model::properties::PropertyError e) {
      return FastSubsetError::ComputedProperties{
          model::topology::TopologyEditError::InvalidBond{model::properties::to_bond_property_error(e)}};
    });
  }
  return std::move(rows).close_flags();
}

// Starts from fresh properties, so the source's molecule-level ones do not reach a fragment built
// this way; slow_full_copy clones them instead.
std::expected<model::properties::MoleculeProperties, FastSubsetError> fragment_molecule_properties() {
  model::properties::MoleculeProperties properties;
  BV_TRY_MAP(properties.props.clear_computed(), [](model::properties::PropertyError e) {
    return FastSubsetError::ComputedProperties{
        model::topology::TopologyEditError::MoleculeProperty{std::move(e)}};
  });
  return properties;
}

}  // namespace

std::expected<FragmentParts, FastSubsetError> fast_subset_copy(const model::TopologyBlock& source,
                                                               const model::CoordinateView& coordinates,
                                                               const std::vector<bool>& atom_mask,
                                                               const FragmentDerivedRequest& request) {
  // The rows are sized from the selected counts, so each list is one
  // allocation; the mapping's lists are filled in place.
  model::topology::TopologyMapping mapping{Map(source.atom_count()), {}, Map(source.bond_count()), {}};
  // The mapping's old-to-new lists already have one empty entry per source row, because the
  // helpers write to them by source index, while the new-to-old lists start empty and grow.
  model::TopologyBlock topology = BV_TRY(copied_topology(source, atom_mask, mapping));
  // Rows are gathered before the topology is moved into sanitization, as its atom count is needed
  // here. The final argument leaves the conformers' own properties behind, in contrast to the
  // other two routes, which keep them.
  model::CoordinateBlock fragment_coordinates = gathered_coordinates(
      coordinates, topology.atom_count(), [&](size_t k) { return *mapping.atom_new_to_old[k]; }, false);

  sanitize::SanitizeOutcome sanitized =
      BV_TRY_MAP(sanitize::sanitize_mol(std::move(topology), sanitize::SanitizeOperations::kAllBits),
                 [](sanitize::SanitizeError e) { return FastSubsetError::Sanitize{std::move(e)}; });
  model::properties::MoleculeProperties properties = BV_TRY(fragment_molecule_properties());
  FragmentParts parts(BV_TRY(without_computed_properties(std::move(sanitized.topology))));
  parts.coordinates = std::move(fragment_coordinates);
  parts.properties = std::move(properties);
  // Sanitization settles: sanitizing what it gave, once the computed
  // properties are cleared as it clears them first, gives the same rows and
  // perceives the same valences and rings. So fragment building takes this
  // form as final rather than sanitizing it a second time.
  parts.final_sanitization =
      FinalSanitization{std::move(sanitized.strict_valences), std::move(sanitized.ring_info)};
  parts.mapping = std::move(mapping);
  // Empty values stand in for what was requested. get_mol_frags fills ring_info from the final
  // sanitization because it finds the field present, while the index groups stay empty: the
  // source's groups are not carried over on this route.
  if (request.ring_info) parts.ring_info = rings::RingInfo{};
  if (request.atom_index_groups) parts.atom_index_groups = IndexGroups{};
  if (request.bond_index_groups) parts.bond_index_groups = IndexGroups{};
  return parts;
}

}  // namespace brevantis::fragments
