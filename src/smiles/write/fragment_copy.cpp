/*
 * Copies one component, a selection of atoms or all the rows into a topology block of its own,
 * along with lists that lead from each copied row back to its source row. `copy_component` chooses
 * between a row-by-row copy, a direct copy that follows the rules of an atom removal, and the
 * topology editor itself. These routes differ in which groups survive, in what happens to bond
 * stereo that lost a reference, and in how failures are reported, so they cannot stand in for one
 * another. Component copies number their rows through the maps of the index, which hold only until
 * its next `maps_of` call.
 */
#include "smiles/write/fragment_copy.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology/editor.hpp"
#include "model/topology/endpoint_lists.hpp"
#include "model/topology/remap.hpp"
#include "paths/path_errors.hpp"
#include "paths/subset_stereo.hpp"

namespace brevantis::smiles::writer {
namespace {

using model::BondStereo;
using model::ChiralTag;
using IndexMap = std::vector<std::optional<size_t>>;

// The row-by-row copy of several atoms reports what failed in the terms of
// subset copies; the writer carries that text, a stereo-group failure apart.
SmilesError subset_failure(paths::PathError e) {
  // Taken out before the error becomes text, as the message alone would lose the stereo group
  // error it carries.
  if (const auto* group = e.get<paths::PathError::StereoGroup>()) return SmilesError::StereoGroup{group->_0};
  return SmilesError::WriterStereo{e.message()};
}

// Property failures of the editor keep their kind; anything else is a
// failed edit.
SmilesError edit_failure(model::topology::TopologyEditError e) {
  using model::topology::TopologyEditError;
  if (auto* p = e.get<TopologyEditError::MoleculeProperty>()) return SmilesError::MoleculeProperty{p->_0};
  if (auto* p = e.get<TopologyEditError::AtomProperty>()) return SmilesError::AtomProperty{p->_0};
  if (auto* p = e.get<TopologyEditError::InvalidBond>()) return SmilesError::BondProperty{p->_0};
  // Moved from only here, after the lookups above that point into it have failed.
  return SmilesError::TopologyEdit{std::move(e)};
}

// Per source atom its copy id, in the form attachment orders are remapped
// with.
std::vector<std::optional<AtomId>> atom_id_map(const IndexMap& atom_map) {
  // Atoms without a copy stay empty, and an empty map gives an empty result, which is what a
  // single atom without groups or attachment order passes.
  std::vector<std::optional<AtomId>> ids(atom_map.size());
  for (size_t a = 0; a < atom_map.size(); ++a) {
    if (atom_map[a]) ids[a] = AtomId(static_cast<uint32_t>(*atom_map[a]));
  }
  return ids;
}

// The rows as a block of their own, groups included.
model::TopologyBlock rows_block(const WriterRows& rows) {
  // The parts are copied, so `rows` stays as it was. No error comes back from this call, so the
  // rows and their adjacency must already fit together.
  return model::TopologyBlock::from_valid_parts({rows.atoms.begin(), rows.atoms.end()},
                                                {rows.bonds.begin(), rows.bonds.end()}, model::Adjacency(rows.adjacency()),
                                                std::vector<model::SubstanceGroup>(rows.substance_groups),
                                                std::vector<model::StereoGroup>(rows.stereo_groups));
}

// The rows a row-by-row copy takes, ascending, and per row of the whole
// rows its number in the copy (none for rows left out).
struct CopiedRows {
  // All members are views: the lists and maps behind them must outlive the copy call that reads
  // them.
  std::span<const size_t> atoms;
  std::span<const size_t> bonds;
  std::span<const std::optional<size_t>> atom_map;
  std::span<const std::optional<AtomId>> atom_ids;
  std::span<const std::optional<size_t>> bond_map;
};

// The row-by-row copy of the one atom `a`. The maps are read only where the
// rows hold groups or the atom an attachment order; `substance_groups`
// holds every group that may survive, `stereo_groups_of` gives the copy's.
template <class StereoGroupsOf>
std::expected<FragmentCopy, SmilesError> copy_single_atom(const WriterRows& rows, size_t a,
                                                          std::span<const std::optional<size_t>> atom_map,
                                                          std::span<const std::optional<AtomId>> atom_ids,
                                                          std::span<const model::SubstanceGroup> substance_groups,
                                                          StereoGroupsOf stereo_groups_of) {
  model::Atom atom = rows.atoms[a];
  // The atom is the only row of the copy, so its number is 0 whatever `a` was.
  atom.id = AtomId(0);
  if (!atom.properties.props.empty()) {
    if (auto r = atom.properties.props.clear_computed(); !r)
      return std::unexpected(SmilesError::AtomProperty{model::properties::to_atom_property_error(r.error())});
  }
  if (atom.properties.rare().template_attachment_order) {
    if (auto r = atom.properties.remap_template_attachment_order(atom_ids); !r)
      return std::unexpected(SmilesError::WriterStereo{r.error().message()});
  }
  std::vector<model::StereoGroup> stereo_groups;
  // The callable reads the maps, which may be empty when the rows hold no groups, so it is called
  // only when there are some.
  if (!rows.stereo_groups.empty()) {
    auto kept = stereo_groups_of();
    if (!kept) return std::unexpected(SmilesError::StereoGroup{std::move(kept).error()});
    stereo_groups = std::move(*kept);
  }
  std::vector<model::SubstanceGroup> kept_substance_groups;
  if (!substance_groups.empty()) {
    size_t unmapped = 0;
    // The bond map is empty because the copy has no bonds. A non-zero count of unmapped groups
    // fails this copy, while the copy of several atoms does not ask for the count.
    kept_substance_groups = model::topology::remap_substance_groups(substance_groups, atom_map, {}, &unmapped);
    if (unmapped != 0)
      return std::unexpected(SmilesError::WriterStereo{"selected singleton SGroup could not be remapped"});
  }
  std::vector<model::Atom> atoms;
  atoms.push_back(std::move(atom));
  // `from_parts` checks the assembled rows and can fail; a stereo group failure keeps its own
  // kind, anything else is passed on as text.
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), {}, std::move(kept_substance_groups),
                                                   std::move(stereo_groups));
  if (!topology) {
    model::TopologyError e = std::move(topology).error();
    if (const auto* group = e.get<model::TopologyError::StereoGroup>())
      return std::unexpected(SmilesError::StereoGroup{group->_0});
    return std::unexpected(SmilesError::WriterStereo{e.message()});
  }
  // For atom 7 the copy has one row 0 and `source_atoms` {7}, with no source bonds.
  return FragmentCopy{std::move(*topology), {a}, {}};
}

// The row-by-row copy of several atoms and the bonds among them.
template <class StereoGroupsOf>
std::expected<FragmentCopy, paths::PathError> copy_several_atoms(const WriterRows& rows, const CopiedRows& copied,
                                                                 std::span<const model::SubstanceGroup> substance_groups,
                                                                 StereoGroupsOf stereo_groups_of) {
  FragmentCopy copy;
  copy.source_atoms.assign(copied.atoms.begin(), copied.atoms.end());
  copy.source_bonds.assign(copied.bonds.begin(), copied.bonds.end());
  std::vector<model::Atom> atoms;
  atoms.reserve(copied.atoms.size());
  bool attachment_orders = false;
  for (size_t a : copied.atoms) {
    model::Atom atom = rows.atoms[a];
    // The number of atoms copied so far is the row this atom is about to take.
    atom.id = AtomId(static_cast<uint32_t>(atoms.size()));
    if (!atom.properties.props.empty()) {
      if (auto r = atom.properties.props.clear_computed(); !r)
        return std::unexpected(paths::PathError::AtomProperty{r.error()});
    }
    // Noted on the way, so that the remapping pass below is skipped for rows without attachment
    // orders.
    attachment_orders |= atom.properties.rare().template_attachment_order.has_value();
    atoms.push_back(std::move(atom));
  }

  std::vector<model::Bond> bonds;
  bonds.reserve(copied.bonds.size());
  for (size_t b : copied.bonds) {
    const model::Bond& source = rows.bonds[b];
    model::Bond bond = source;
    bond.id = BondId(static_cast<uint32_t>(bonds.size()));
    // Both ends are read from the map unchecked, so callers must pass only bonds whose two atoms
    // are copied. With atoms 2, 5, 7 copied as 0, 1, 2, a bond from 5 to 7 becomes one from 1 to
    // 2.
    bond.begin = AtomId(static_cast<uint32_t>(*copied.atom_map[source.begin.value]));
    bond.end = AtomId(static_cast<uint32_t>(*copied.atom_map[source.end.value]));
    if (!bond.properties.empty()) {
      if (auto r = bond.properties.clear_computed(); !r)
        return std::unexpected(paths::PathError::BondProperty{model::properties::to_bond_property_error(r.error())});
    }
    // Works on the source bonds, their adjacency and the source row `b`, not on the half-built
    // copy; the result is already in the copy's numbering.
    const paths::RemappedBondStereo stereo =
        paths::remap_bond_stereo(rows.bonds, rows.adjacency(), b, copied.atom_map);
    bond.stereo = stereo.stereo;
    // The bond was copied with references in source numbers, which must not stay when the remap
    // returns none.
    bond.stereo_atoms.clear();
    if (stereo.stereo_atoms) {
      bond.stereo_atoms = {AtomId(static_cast<uint32_t>(stereo.stereo_atoms->first)),
                           AtomId(static_cast<uint32_t>(stereo.stereo_atoms->second))};
    }
    // A Cis or Trans bond left without its two references is an error on this route, where
    // `copy_component_without_endpoint_lists` lowers it to None instead.
    if ((bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) && bond.stereo_atoms.size() != 2)
      return std::unexpected(paths::PathError::BondProperty{model::properties::BondPropertyError::StereoAtomsRequired{}});
    bonds.push_back(std::move(bond));
  }

  // Runs after the bonds, so when both a bond and an attachment order fail, the bond's error is
  // the one reported.
  if (attachment_orders) {
    for (size_t k = 0; k < atoms.size(); ++k) {
      if (auto r = atoms[k].properties.remap_template_attachment_order(copied.atom_ids); !r) {
        // `source_atoms` runs parallel to `atoms`, so the error names the atom by its row in the
        // source.
        return std::unexpected(paths::PathError::TemplateAttachmentRemap{
            AtomId(static_cast<uint32_t>(copy.source_atoms[k])), std::move(r).error()});
      }
    }
  }

  std::vector<model::SubstanceGroup> kept_substance_groups =
      model::topology::remap_substance_groups(substance_groups, copied.atom_map, copied.bond_map);
  std::vector<model::StereoGroup> stereo_groups;
  if (!rows.stereo_groups.empty()) {
    auto kept = stereo_groups_of();
    if (!kept) return std::unexpected(paths::PathError::StereoGroup{std::move(kept).error()});
    stereo_groups = std::move(*kept);
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds),
                                                   std::move(kept_substance_groups), std::move(stereo_groups));
  if (!topology) {
    model::TopologyError e = std::move(topology).error();
    if (const auto* group = e.get<model::TopologyError::StereoGroup>())
      return std::unexpected(paths::PathError::StereoGroup{group->_0});
    return std::unexpected(paths::PathError::InvalidSubsetTopology{std::move(e)});
  }
  copy.topology = std::move(*topology);
  return copy;
}

// The row-by-row copy of component `c`, its maps and groups from the index.
std::expected<FragmentCopy, SmilesError> copy_component_row_by_row(const WriterRows& rows,
                                                                   const ComponentIndex& index, size_t c) {
  // These are views into the index; nothing further down may call `maps_of` for another component
  // while they are in use.
  const ComponentIndex::RowMaps maps = index.maps_of(c);
  // Only groups that touch the component or refer to no row are handed to the remap, which spares
  // a walk over those of other components.
  const std::vector<model::SubstanceGroup> substance_groups =
      rows.substance_groups.empty() ? std::vector<model::SubstanceGroup>{}
                                    : component_substance_candidates(rows, index, c);
  auto stereo_groups_of = [&] {
    // With the maps given, the groups come back in the copy's numbering, and a group that lost all
    // of one list is dropped whole.
    return component_stereo_groups(rows, index, c, GroupKeepRule::EveryListKeepsAnEntry, &maps);
  };
  const std::span<const size_t> atoms = index.atoms(c);
  // A lone atom takes the shorter route, whose failures are already writer errors; those of the
  // other route still need `subset_failure`.
  if (atoms.size() == 1)
    return copy_single_atom(rows, atoms.front(), maps.atoms, maps.atom_ids, substance_groups, stereo_groups_of);
  auto copy = copy_several_atoms(rows, CopiedRows{atoms, index.bonds(c), maps.atoms, maps.atom_ids, maps.bonds},
                                 substance_groups, stereo_groups_of);
  if (!copy) return std::unexpected(subset_failure(std::move(copy).error()));
  return std::move(*copy);
}

}  // namespace

// Returns at the first sign of stereo, testing atoms, bonds, substance groups and then stereo
// groups. Atoms tagged Other and bonds marked Any do not count.
bool component_touches_stereo(const WriterRows& rows, const ComponentIndex& index, size_t c) {
  for (size_t a : index.atoms(c)) {
    const ChiralTag tag = rows.atoms[a].properties.chiral_tag;
    if (tag != ChiralTag::Unspecified && tag != ChiralTag::Other) return true;
  }
  for (size_t b : index.bonds(c)) {
    const BondStereo s = rows.bonds[b].stereo;
    if (s != BondStereo::None && s != BondStereo::Any) return true;
  }
  const std::span<const ComponentIndex::SubstancePart> parts = index.substance_parts(c);
  // A group tied to the component only through a bond, a cstate or an attach point does not count,
  // as its part lists no atom.
  if (std::any_of(parts.begin(), parts.end(), [](const ComponentIndex::SubstancePart& p) { return p.lists_atom; }))
    return true;
  // Groups that list nothing have no part, so they do not make a component touch stereo.
  return !index.stereo_parts(c).empty();
}

// `mask` holds one byte per source atom, non-zero when selected, and must agree with `atoms`. For
// a single atom only `atoms` is read; otherwise its size picks the route and the mask decides the
// rest.
std::expected<FragmentCopy, SmilesError> copy_selected_submolecule(const WriterRows& rows,
                                                                   std::span<const size_t> atoms,
                                                                   std::span<const uint8_t> mask) {
  const size_t n = rows.atoms.size(), m = rows.bonds.size();
  if (atoms.size() == 1) {
    const size_t a = atoms.front();
    const bool groups = !rows.stereo_groups.empty() || !rows.substance_groups.empty();
    IndexMap atom_map;
    // The full-size map is built only when groups or an attachment order will read it; a plain
    // atom is copied without that cost.
    if (groups || rows.atoms[a].properties.rare().template_attachment_order) {
      atom_map.resize(n);
      atom_map[a] = 0;
    }
    const std::vector<std::optional<AtomId>> atom_ids = atom_id_map(atom_map);
    // All substance groups are passed, not candidates of one component, since a selection has no
    // index to draw them from.
    return copy_single_atom(rows, a, atom_map, atom_ids, rows.substance_groups,
                            [&] { return paths::subset_stereo_groups(rows.stereo_groups, atom_map, {}); });
  }
  // Only atoms at a bond inside the selection are copied; their copy ids
  // follow source order.
  auto selected = [&](AtomId a) { return mask[a.value] != 0; };
  IndexMap atom_map(n);
  for (const model::Bond& bond : rows.bonds) {
    // The 0 is only a mark that the atom sits at an inside bond; the next loop replaces it with
    // the real number. With atoms 1, 2, 4 selected and 1-2 the only bond among them, atoms 1 and 2
    // become 0 and 1 and atom 4 is left out.
    if (selected(bond.begin) && selected(bond.end)) atom_map[bond.begin.value] = atom_map[bond.end.value] = 0;
  }
  std::vector<size_t> copied_atoms;
  for (size_t a = 0; a < n; ++a) {
    if (!atom_map[a]) continue;
    atom_map[a] = copied_atoms.size();
    copied_atoms.push_back(a);
  }
  IndexMap bond_map(m);
  std::vector<size_t> copied_bonds;
  for (size_t b = 0; b < m; ++b) {
    // The same test that marked the atoms, so both ends of each bond copied have a number, as
    // `copy_several_atoms` requires.
    if (!selected(rows.bonds[b].begin) || !selected(rows.bonds[b].end)) continue;
    bond_map[b] = copied_bonds.size();
    copied_bonds.push_back(b);
  }
  const std::vector<std::optional<AtomId>> atom_ids = atom_id_map(atom_map);
  auto copy = copy_several_atoms(rows, CopiedRows{copied_atoms, copied_bonds, atom_map, atom_ids, bond_map},
                                 rows.substance_groups,
                                 [&] { return paths::subset_stereo_groups(rows.stereo_groups, atom_map, bond_map); });
  if (!copy) return std::unexpected(subset_failure(std::move(copy).error()));
  return std::move(*copy);
}

// Builds the whole rows as a block and removes the unselected atoms with the editor, so the
// editor's own rules decide what becomes of bonds, stereo and groups. The cost follows the whole
// molecule, not the selection.
std::expected<FragmentCopy, SmilesError> copy_selection_by_removal(const WriterRows& rows,
                                                                   std::span<const uint8_t> mask) {
  auto editor = model::topology::TopologyEditor::from_topology(rows_block(rows));
  for (size_t a = 0; a < rows.atoms.size(); ++a) {
    if (mask[a] != 0) continue;
    // Source rows serve as ids for the whole loop, so it counts on the numbering staying put until
    // `apply_edit`.
    if (auto r = editor.remove_atom(AtomId(static_cast<uint32_t>(a))); !r)
      return std::unexpected(edit_failure(std::move(r).error()));
  }
  auto edited = model::topology::apply_edit(std::move(editor));
  if (!edited) return std::unexpected(edit_failure(std::move(edited).error()));
  auto& [topology, mapping] = *edited;

  FragmentCopy copy;
  // The editor's map from new to old rows is just what the source lists hold.
  copy.source_atoms = model::topology::TopologyMapping::kept_indices(mapping.atom_new_to_old);
  copy.source_bonds = model::topology::TopologyMapping::kept_indices(mapping.bond_new_to_old);
  // The editor drops computed properties only when it removed something.
  const bool computed =
      std::any_of(topology.atoms().begin(), topology.atoms().end(),
                  [](const model::Atom& a) { return !a.properties.props.empty(); }) ||
      std::any_of(topology.bonds().begin(), topology.bonds().end(),
                  [](const model::Bond& b) { return !b.properties.empty(); });
  // Without properties on any atom or bond there is nothing to clear, and the block need not be
  // taken apart.
  if (!computed) {
    copy.topology = std::move(topology);
    return copy;
  }
  // Copied before `into_parts` consumes the block. Clearing properties changes no bond, so it
  // still fits when the block is put together again.
  model::Adjacency adjacency = topology.adjacency();
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  for (model::Atom& atom : parts.atoms) {
    if (auto r = atom.properties.props.clear_computed(); !r)
      return std::unexpected(SmilesError::AtomProperty{model::properties::to_atom_property_error(r.error())});
  }
  for (model::Bond& bond : parts.bonds) {
    if (auto r = bond.properties.clear_computed(); !r)
      return std::unexpected(SmilesError::BondProperty{model::properties::to_bond_property_error(r.error())});
  }
  copy.topology = model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                         std::move(adjacency), std::move(parts.substance_groups),
                                                         std::move(parts.stereo_groups));
  return copy;
}

// Tells `copy_component` whether any bond of the component has an entry under the endpoint list
// key, in which case the copy is left to the editor.
bool component_holds_endpoint_lists(const WriterRows& rows, const ComponentIndex& index, size_t c) {
  const std::span<const size_t> bonds = index.bonds(c);
  return std::any_of(bonds.begin(), bonds.end(), [&](size_t b) {
    const model::properties::PropertyStore& props = rows.bonds[b].properties;
    return !props.empty() && props.contains(model::topology::kBondEndPointsKey);
  });
}

// Builds directly what removing all other atoms would leave, at the cost of the component alone.
// It must be used only when `component_holds_endpoint_lists` is false, as it does not remap such
// lists.
std::expected<FragmentCopy, SmilesError> copy_component_without_endpoint_lists(const WriterRows& rows,
                                                                               const ComponentIndex& index,
                                                                               size_t c) {
  using model::topology::TopologyEditError;
  const ComponentIndex::RowMaps maps = index.maps_of(c);
  FragmentCopy copy;
  const std::span<const size_t> atom_list = index.atoms(c), bond_list = index.bonds(c);
  copy.source_atoms.assign(atom_list.begin(), atom_list.end());
  copy.source_bonds.assign(bond_list.begin(), bond_list.end());

  std::vector<model::Atom> atoms;
  atoms.reserve(atom_list.size());
  for (size_t i = 0; i < atom_list.size(); ++i) {
    model::Atom atom = rows.atoms[atom_list[i]];
    atom.id = AtomId(static_cast<uint32_t>(i));
    if (auto r = atom.properties.remap_template_attachment_order(maps.atom_ids); !r) {
      const AtomId source(static_cast<uint32_t>(atom_list[i]));
      // Failures are worded as editor errors and sent through `edit_failure`, so callers see the
      // same kinds on this route as from `copy_selection_by_removal`.
      return std::unexpected(
          edit_failure(TopologyEditError::TemplateAttachmentRemap{source, std::move(r).error()}));
    }
    atoms.push_back(std::move(atom));
  }

  // The editor keeps a double bond's two references only when both stay;
  // no bond at the bond's ends is removed, as none leaves the component.
  std::vector<model::Bond> bonds;
  bonds.reserve(bond_list.size());
  for (size_t j = 0; j < bond_list.size(); ++j) {
    model::Bond bond = rows.bonds[bond_list[j]];
    bond.id = BondId(static_cast<uint32_t>(j));
    // Neither lookup can be empty: the bond comes from this component, and both its atoms lie
    // there.
    bond.begin = AtomId(static_cast<uint32_t>(*maps.atoms[bond.begin.value]));
    bond.end = AtomId(static_cast<uint32_t>(*maps.atoms[bond.end.value]));
    // A reference past the last atom or into another component fails the test. Then both
    // references go, not just the lost one, and Cis or Trans becomes None, while other stereo
    // values stay as they are.
    const bool keep = bond.stereo_atoms.size() == 2 &&
                      std::all_of(bond.stereo_atoms.begin(), bond.stereo_atoms.end(), [&](AtomId ref) {
                        return ref.value < maps.atoms.size() && maps.atoms[ref.value].has_value();
                      });
    if (keep) {
      for (AtomId& ref : bond.stereo_atoms) ref = AtomId(static_cast<uint32_t>(*maps.atoms[ref.value]));
    } else {
      bond.stereo_atoms.clear();
      if (bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) bond.stereo = BondStereo::None;
    }
    bonds.push_back(std::move(bond));
  }

  std::vector<model::SubstanceGroup> substance_groups;
  if (!rows.substance_groups.empty()) {
    substance_groups = model::topology::remap_substance_groups(component_substance_candidates(rows, index, c),
                                                               maps.atoms, maps.bonds);
  }
  // One remaining entry is enough here, and groups that list nothing are dropped, unlike in the
  // row-by-row copy, which keeps those but drops a group that lost one of its lists.
  auto stereo_groups = component_stereo_groups(rows, index, c, GroupKeepRule::KeepsAnEntry, &maps);
  if (!stereo_groups)
    return std::unexpected(edit_failure(TopologyEditError::StereoGroup{std::move(stereo_groups).error()}));

  // Computed properties go as with any removal; a failure to drop them is
  // told only once the rows are known to make a block.
  std::optional<SmilesError> property_error;
  // Only the first failure is kept, so an atom's error comes before a bond's.
  for (model::Atom& atom : atoms) {
    if (auto r = atom.properties.props.clear_computed(); !r && !property_error)
      property_error = SmilesError::AtomProperty{model::properties::to_atom_property_error(r.error())};
  }
  for (model::Bond& bond : bonds) {
    if (auto r = bond.properties.clear_computed(); !r && !property_error)
      property_error = SmilesError::BondProperty{model::properties::to_bond_property_error(r.error())};
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds),
                                                   std::move(substance_groups), std::move(*stereo_groups));
  if (!topology) {
    model::TopologyError e = std::move(topology).error();
    if (const auto* group = e.get<model::TopologyError::StereoGroup>())
      return std::unexpected(edit_failure(TopologyEditError::StereoGroup{group->_0}));
    // Problems with the rows themselves return from here, ahead of a property error noted above.
    return std::unexpected(edit_failure(TopologyEditError::InvalidResult{std::move(e)}));
  }
  if (property_error) return std::unexpected(std::move(*property_error));
  copy.topology = std::move(*topology);
  return copy;
}

// `fast` selects the row-by-row rules; otherwise the rules of a removal apply, through the editor
// only when endpoint lists need it.
std::expected<FragmentCopy, SmilesError> copy_component(const WriterRows& rows, const ComponentIndex& index,
                                                        size_t c, bool fast) {
  if (fast) return copy_component_row_by_row(rows, index, c);
  if (!component_holds_endpoint_lists(rows, index, c)) return copy_component_without_endpoint_lists(rows, index, c);
  // The editor route takes a mask over all atoms of the rows, so it costs the whole molecule even
  // for a small component.
  std::vector<uint8_t> mask(rows.atoms.size(), 0);
  for (size_t a : index.atoms(c)) mask[a] = 1;
  return copy_selection_by_removal(rows, mask);
}

// Takes the rows as they are: nothing is renumbered, so the source lists map each row to itself,
// and computed properties are not cleared as they are in the other copies.
FragmentCopy whole_copy(const WriterRows& rows) {
  FragmentCopy copy;
  copy.topology = rows_block(rows);
  copy.source_atoms.resize(rows.atoms.size());
  copy.source_bonds.resize(rows.bonds.size());
  for (size_t i = 0; i < rows.atoms.size(); ++i) copy.source_atoms[i] = i;
  for (size_t i = 0; i < rows.bonds.size(); ++i) copy.source_bonds[i] = i;
  return copy;
}

}  // namespace brevantis::smiles::writer
