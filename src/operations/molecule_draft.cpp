/*
 * Edits a molecule's topology, coordinates and properties as plain values and joins them into a
 * molecule at the end. Topology changes run on a copy, either through the block's parts and their
 * validating constructor or through an editor whose edit is then applied, and the stored block is
 * replaced on success. Edits that add an atom, or add or remove a bond, also remap the property
 * lists to the new indexes. Atom and bond indexes from the caller are checked before they are used
 * as subscripts.
 */
#include "operations/molecule_draft.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology/editor.hpp"
#include "model/topology/mapping.hpp"
#include "operations/molecule_builder.hpp"

namespace brevantis::operations {
namespace {

// Valid indexes run from 0 to the atom count minus one, so with 5 atoms index 5 is refused, and an
// empty topology refuses every index.
std::expected<void, OperationError> check_atom(const model::TopologyBlock& t, uint64_t atom) {
  if (atom < t.atom_count()) return {};
  return std::unexpected(OperationError::InvalidTopologyEdit{
      model::topology::TopologyEditError::AtomOutOfRange{GivenAtomId(atom), t.atom_count()}});
}

// Rebuilds the block from edited copies of its lists; the stored block is
// replaced only when the rebuilt one is valid.
template <class Edit>
std::expected<void, OperationError> revalidate(model::TopologyBlock& topology, Edit&& edit) {
  // The inner copy is what gets taken apart, so the stored block stays whole if the edit yields an
  // invalid graph.
  model::TopologyBlock::Parts parts = model::TopologyBlock(topology).into_parts();
  std::forward<Edit>(edit)(parts);
  auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                  std::move(parts.substance_groups), std::move(parts.stereo_groups));
  if (!rebuilt) return std::unexpected(OperationError::InvalidTopology{std::move(rebuilt).error()});
  topology = std::move(*rebuilt);
  return {};
}

}  // namespace

MoleculeDraft MoleculeDraft::from_molecule(const Molecule& molecule) {
  return MoleculeDraft{model::TopologyBlock(molecule.topology()), molecule.coordinates(), molecule.properties()};
}

std::expected<uint64_t, OperationError> MoleculeDraft::add_atom(model::Atom atom) {
  // Both counts are read before the edit, since a successful revalidation replaces the topology
  // and the mapping needs the old sizes.
  const size_t atoms = topology.atom_count(), bonds = topology.bond_count();
  // An id set by the caller is overwritten, so the new atom's id equals its position in the list.
  atom.id = AtomId(atoms);
  BV_TRY(revalidate(topology, [&](model::TopologyBlock::Parts& p) { p.atoms.push_back(std::move(atom)); }));
  // One atom and no bond are appended, so the existing indexes map to themselves. This runs after
  // the topology is accepted; an earlier remap would leave the properties changed when the atom is
  // refused.
  const auto mapping = model::topology::TopologyMapping::identity_with_appended(atoms, bonds, 1, 0);
  model::topology::remap_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  return atoms;
}

std::expected<uint64_t, OperationError> MoleculeDraft::add_bond(uint64_t begin, uint64_t end,
                                                                model::BondOrder order) {
  BV_TRY(check_atom(topology, begin));
  BV_TRY(check_atom(topology, end));
  model::Bond bond = model::Bond::new_(BondId(topology.bond_count()), AtomId(begin), AtomId(end), order);
  auto editor = model::topology::TopologyEditor::from_topology(model::TopologyBlock(topology));
  // The flags go on the editor's copy of the atoms, so a bond refused further down leaves the
  // draft's atoms unmarked. The endpoint checks above make these subscripts valid.
  if (bond.order == model::BondOrder::Aromatic) {
    bond.is_aromatic = true;
    editor.atoms[bond.begin.value].properties.is_aromatic = true;
    editor.atoms[bond.end.value].properties.is_aromatic = true;
  }
  auto added = editor.add_bond(std::move(bond));
  if (!added) return std::unexpected(OperationError::InvalidTopologyEdit{std::move(added).error()});
  auto applied = model::topology::apply_edit(std::move(editor));
  if (!applied) return std::unexpected(OperationError::InvalidTopologyEdit{std::move(applied).error()});
  auto& [block, mapping] = *applied;
  model::topology::remap_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  topology = std::move(block);
  // The editor's result is one above the id of the new bond: with 4 bonds before the call it is 5,
  // and the caller gets 4.
  return *added - 1;
}

std::expected<void, OperationError> MoleculeDraft::set_atom_formal_charge(uint64_t atom, int8_t charge) {
  BV_TRY(check_atom(topology, atom));
  // The subscript relies on the check above, because the parts come from a copy of the checked
  // topology. No list changes length, so the properties need no remapping.
  return revalidate(topology, [&](model::TopologyBlock::Parts& p) { p.atoms[atom].properties.formal_charge = charge; });
}

std::expected<void, OperationError> MoleculeDraft::set_bond_order(uint64_t bond, model::BondOrder order) {
  if (bond >= topology.bond_count()) {
    return std::unexpected(OperationError::InvalidTopologyEdit{
        model::topology::TopologyEditError::BondOutOfRange{GivenBondId(bond), topology.bond_count()}});
  }
  return revalidate(topology, [&](model::TopologyBlock::Parts& p) { p.bonds[bond].order = order; });
}

std::expected<bool, OperationError> MoleculeDraft::remove_bond_between_atoms(uint64_t begin, uint64_t end) {
  BV_TRY(check_atom(topology, begin));
  BV_TRY(check_atom(topology, end));
  bool found = false;
  for (const model::Bond& b : topology.bonds()) {
    // Direction doesn't matter: a bond stored as 3 to 7 is also found for the pair 7 and 3.
    if ((b.begin.value == begin && b.end.value == end) || (b.begin.value == end && b.end.value == begin)) {
      found = true;
      break;
    }
  }
  // This exit keeps a missing bond apart from an error, and it comes before the topology is copied
  // into an editor.
  if (!found) return false;
  auto editor = model::topology::TopologyEditor::from_topology(model::TopologyBlock(topology));
  if (auto r = editor.remove_bond_between(AtomId(begin), AtomId(end)); !r) {
    return std::unexpected(OperationError::InvalidTopologyEdit{std::move(r).error()});
  }
  auto applied = model::topology::apply_edit(std::move(editor));
  if (!applied) return std::unexpected(OperationError::InvalidTopologyEdit{std::move(applied).error()});
  auto& [block, mapping] = *applied;
  // The error exits all lie above this point, so the property lists are renumbered only when the
  // new topology is about to be stored.
  model::topology::remap_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  topology = std::move(block);
  return true;
}

std::expected<uint64_t, OperationError> MoleculeDraft::add_stereo_group(model::StereoGroup group) {
  // The size before the push is the position the appended group will have.
  const uint64_t index = topology.stereo_groups().size();
  BV_TRY(revalidate(topology, [&](model::TopologyBlock::Parts& p) { p.stereo_groups.push_back(std::move(group)); }));
  return index;
}

std::expected<uint64_t, OperationError> MoleculeDraft::add_substance_group(model::SubstanceGroup group) {
  const uint64_t index = topology.substance_groups().size();
  BV_TRY(revalidate(topology,
                    [&](model::TopologyBlock::Parts& p) { p.substance_groups.push_back(std::move(group)); }));
  return index;
}

std::expected<uint64_t, OperationError> MoleculeDraft::add_conformer(model::CoordinateDimension dimension,
                                                                     std::span<const model::Point3D> rows) {
  // The builder gets a copy of the coordinates. If it refuses the rows, the function returns
  // before that copy is taken back, and the draft keeps its conformers.
  MoleculeBuilder builder(topology.atom_count(), coordinates);
  const uint64_t id = BV_TRY(builder.add_conformer(dimension, rows));
  coordinates = std::move(builder).take_coordinates();
  return id;
}

std::expected<void, OperationError> MoleculeDraft::set_2d_coordinates(std::span<const model::Point2D> rows) {
  // The whole input is checked before the old conformers are cleared. Errors name conformer 0, the
  // id the replacement will have.
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t axis = 0; axis < 2; ++axis) {
      if (!std::isfinite(rows[row][axis])) {
        return std::unexpected(OperationError::InvalidCoordinates{
            model::CoordinateError::NonFiniteCoordinate{"2D", 0, row, std::string(1, "xy"[axis])}});
      }
    }
  }
  coordinates.conformers_2d.clear();
  // The entries of the removed conformers go too, or the list would name more 2D conformers than
  // are stored. An order of 2D, 3D, 2D shrinks to 3D and ends as 3D, 2D.
  if (auto& order = coordinates.source_conformer_order) {
    std::erase(*order, model::CoordinateDimension::TwoD);
  }
  coordinates.conformers_2d.push_back(
      model::Conformer2D{0, std::vector<model::Point2D>(rows.begin(), rows.end()), {}});
  // The new conformer must be stored by now, since an absent order is rebuilt by counting. Two 3D
  // conformers without an order give 3D, 3D, 2D.
  record_source_order(coordinates, model::CoordinateDimension::TwoD);
  return {};
}

std::expected<size_t, OperationError> MoleculeDraft::degree(uint64_t atom) const {
  BV_TRY(check_atom(topology, atom));
  return topology.adjacency().neighbors(atom).size();
}

std::expected<std::vector<uint64_t>, OperationError> MoleculeDraft::neighbor_bonds(uint64_t atom) const {
  BV_TRY(check_atom(topology, atom));
  std::vector<uint64_t> out;
  for (const AdjacencyEntry& e : topology.adjacency().neighbors(atom)) out.push_back(e.bond.value);
  return out;
}

std::expected<std::optional<uint64_t>, OperationError> MoleculeDraft::bond_between_atoms(uint64_t begin,
                                                                                         uint64_t end) const {
  BV_TRY(check_atom(topology, begin));
  BV_TRY(check_atom(topology, end));
  for (const AdjacencyEntry& e : topology.adjacency().neighbors(begin)) {
    if (e.neighbor.value == end) return e.bond.value;
  }
  // No bond is a normal answer, an empty value inside a success; an error is returned only for an
  // atom out of range.
  return std::nullopt;
}

std::expected<void, OperationError> MoleculeDraft::set_property(std::string_view key, std::string_view value) {
  // This writes straight to the draft's properties, without a candidate copy; a refusal by the
  // store comes back as InvalidProperty.
  if (auto r = properties.props.insert(key, model::properties::PropertyValue::from_str(value)); !r) {
    return std::unexpected(OperationError::InvalidProperty{std::move(r).error()});
  }
  return {};
}

Molecule MoleculeDraft::build() const {
  // The blocks are copied, not moved, so the draft can be edited further and built again.
  return Molecule::from_block_set(
      MoleculeBlocks::from_parts(model::TopologyBlock(topology), coordinates, properties));
}

}  // namespace brevantis::operations
