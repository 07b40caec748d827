#include "model/topology/editor.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "model/topology/endpoint_lists.hpp"
#include "model/topology/remap.hpp"
#include "support/fatal.hpp"
#include "support/try.hpp"

namespace brevantis::model::topology {

TopologyEditor TopologyEditor::from_topology(TopologyBlock topology) {
  TopologyEditor e;
  e.adjacency = topology.adjacency();
  auto parts = std::move(topology).into_parts();
  e.atoms = std::move(parts.atoms);
  e.bonds = std::move(parts.bonds);
  e.substance_groups = std::move(parts.substance_groups);
  e.stereo_groups = std::move(parts.stereo_groups);
  e.pending_neighbors.resize(e.atoms.size());
  e.removed_atoms.assign(e.atoms.size(), false);
  e.removed_bonds.assign(e.bonds.size(), false);
  e.source_atom_count = e.atoms.size();
  e.source_bond_count = e.bonds.size();
  return e;
}

TopologyEditor TopologyEditor::from_shared_topology(const TopologyBlock& topology) {
  return from_topology(topology.clone());
}

AtomId TopologyEditor::append_atom(Atom atom) {
  const AtomId id(atoms.size());
  atom.id = id;
  atoms.push_back(std::move(atom));
  pending_neighbors.emplace_back();
  if (removed_atoms.size() < atoms.size()) removed_atoms.resize(atoms.size(), false);
  return id;
}

void TopologyEditor::refresh_adjacency() {
  if (!has_pending) return;
  // Bonds added through the editor were checked; a failure here is a bug.
  adjacency = Adjacency::build_valid(atoms.size(), bonds);
  for (auto& list : pending_neighbors) list.clear();
  has_pending = false;
}

std::expected<std::optional<BondId>, TopologyEditError> TopologyEditor::bond_between(AtomId a,
                                                                                     AtomId b) const {
  const size_t n = atoms.size();
  if (a.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{a, n});
  if (b.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{b, n});
  for (const AdjacencyEntry& e : adjacency.neighbors(a)) {
    if (e.neighbor == b) return e.bond;
  }
  if (a.value < pending_neighbors.size()) {
    for (const AdjacencyEntry& e : pending_neighbors[a.value]) {
      if (e.neighbor == b) return e.bond;
    }
  }
  return std::nullopt;
}

namespace {

// Checks shared by both ways of adding a bond, in their fixed order.
std::expected<void, TopologyEditError> check_new_bond(const TopologyEditor& e, AtomId begin, AtomId end) {
  const size_t n = e.atoms.size();
  if (begin.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{begin, n});
  if (end.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{end, n});
  if (begin == end) {
    return std::unexpected(
        TopologyEditError::InvalidResult{TopologyError::SelfLoopBond{BondId(e.bonds.size()), begin}});
  }
  if (e.pending_neighbors.size() != n) {
    return std::unexpected(TopologyEditError::InvalidSource{TopologyError::AdjacencyMismatch{}});
  }
  for (const AdjacencyEntry& x : e.adjacency.neighbors(begin)) {
    if (x.neighbor == end) return std::unexpected(TopologyEditError::DuplicateBond{begin, end});
  }
  for (const AdjacencyEntry& x : e.pending_neighbors[begin.value]) {
    if (x.neighbor == end) return std::unexpected(TopologyEditError::DuplicateBond{begin, end});
  }
  return {};
}

void push_pending(TopologyEditor& e, const Bond& b) {
  e.pending_neighbors[b.begin.value].push_back({b.end, b.id});
  e.pending_neighbors[b.end.value].push_back({b.begin, b.id});
  e.has_pending = true;
}

}  // namespace

std::expected<size_t, TopologyEditError> TopologyEditor::add_bond_with_order(AtomId begin, AtomId end,
                                                                             BondOrder order) {
  BV_TRY(check_new_bond(*this, begin, end));
  Bond b = Bond::new_(BondId(bonds.size()), begin, end, order);
  b.is_aromatic = order == BondOrder::Aromatic;
  if (b.is_aromatic) {
    atoms[begin.value].properties.is_aromatic = true;
    atoms[end.value].properties.is_aromatic = true;
  }
  push_pending(*this, b);
  for (AtomId a : {begin, end}) atoms[a.value].properties.source_valence_facts = SourceAtomValenceFacts{};
  const size_t index = b.id.value;
  bonds.push_back(std::move(b));
  if (removed_bonds.size() < bonds.size()) removed_bonds.resize(bonds.size(), false);
  // A bond to an atom already flagged goes with it.
  if (atom_removed(begin.value) || atom_removed(end.value)) removed_bonds[index] = true;
  return bonds.size();
}

std::expected<size_t, TopologyEditError> TopologyEditor::add_bond(Bond bond) {
  BV_TRY(check_new_bond(*this, bond.begin, bond.end));
  bond.id = BondId(bonds.size());
  push_pending(*this, bond);
  bonds.push_back(std::move(bond));
  if (removed_bonds.size() < bonds.size()) removed_bonds.resize(bonds.size(), false);
  return bonds.size();
}

namespace {

std::pair<size_t, size_t> ordered(AtomId a, AtomId b) {
  return {std::min(a.value, b.value), std::max(a.value, b.value)};
}

// Rewrites the endpoint list of every surviving bond that holds one as text,
// for every removed atom from the highest index down.
std::expected<void, TopologyEditError> remap_endpoint_lists(TopologyEditor& e) {
  std::vector<size_t> removed;
  for (size_t i = e.atoms.size(); i-- > 0;) {
    if (e.atom_removed(i)) removed.push_back(i);
  }
  if (removed.empty()) return {};
  for (size_t j = 0; j < e.bonds.size(); ++j) {
    if (e.bond_removed(j)) continue;
    Bond& bond = e.bonds[j];
    for (size_t atom : removed) {
      const properties::PropertyValue* value = bond.properties.get(topology::kBondEndPointsKey);
      if (value == nullptr || value->kind() != PropertyValueKind::String) break;
      const std::string text = std::get<properties::PropertyText>(value->payload()).bytes;
      BV_TRY(topology::remap_molfile_endpoint_props(bond, atom, text));
    }
  }
  return {};
}

TopologyEditError from_result_error(TopologyError e) {
  if (const auto* inner = e.get<TopologyError::StereoGroup>())
    return TopologyEditError::StereoGroup{inner->_0};
  return TopologyEditError::InvalidResult{std::move(e)};
}

}  // namespace

std::expected<std::pair<TopologyBlock, TopologyMapping>, TopologyEditError> apply_edit(TopologyEditor e) {
  const size_t atom_rows = e.atoms.size();
  const size_t bond_rows = e.bonds.size();
  if (e.removed_atoms.size() < atom_rows || e.removed_bonds.size() < bond_rows) {
    fatal("topology editor flag lists are shorter than its rows");
  }

  // 1-2. Bonds go with their atoms; remember which atom pairs lost a bond.
  // A sorted list rather than a hash set: one allocation for the whole edit.
  std::vector<std::pair<size_t, size_t>> removed_pairs;
  bool any_removed = false;
  for (size_t i = 0; i < atom_rows; ++i) any_removed = any_removed || e.removed_atoms[i];
  for (size_t j = 0; j < bond_rows; ++j) {
    const Bond& b = e.bonds[j];
    if (e.atom_removed(b.begin.value) || e.atom_removed(b.end.value)) e.removed_bonds[j] = true;
    if (e.removed_bonds[j]) {
      any_removed = true;
      removed_pairs.push_back(ordered(b.begin, b.end));
    }
  }
  std::sort(removed_pairs.begin(), removed_pairs.end());
  auto pair_removed = [&](AtomId x, AtomId y) {
    return std::binary_search(removed_pairs.begin(), removed_pairs.end(), ordered(x, y));
  };

  // 3. Endpoint lists follow the atom numbering.
  BV_TRY(remap_endpoint_lists(e));

  // 4. Atom numbering over every working row.
  TopologyMapping mapping;
  std::vector<std::optional<size_t>> atom_map(atom_rows);
  std::vector<std::optional<AtomId>> atom_id_map(atom_rows);
  size_t next_atom = 0;
  mapping.atom_new_to_old.reserve(atom_rows);
  for (size_t i = 0; i < atom_rows; ++i) {
    if (e.removed_atoms[i]) continue;
    atom_map[i] = next_atom;
    atom_id_map[i] = AtomId(next_atom);
    ++next_atom;
    mapping.atom_new_to_old.push_back(i < e.source_atom_count ? std::optional<size_t>(i) : std::nullopt);
  }
  mapping.atom_old_to_new.assign(atom_map.begin(),
                                 atom_map.begin() + std::min(e.source_atom_count, atom_rows));

  // 5. Atom rows.
  std::vector<Atom> atoms;
  atoms.reserve(next_atom);
  for (size_t i = 0; i < atom_rows; ++i) {
    if (!atom_map[i]) continue;
    Atom atom = std::move(e.atoms[i]);
    atom.id = AtomId(*atom_map[i]);
    auto remapped = atom.properties.remap_template_attachment_order(atom_id_map);
    if (!remapped) {
      return std::unexpected(
          TopologyEditError::TemplateAttachmentRemap{AtomId(i), std::move(remapped).error()});
    }
    atoms.push_back(std::move(atom));
  }

  // 6. Bond rows; stereo references stay only when nothing around them went.
  std::vector<std::optional<size_t>> bond_map(bond_rows);
  std::vector<Bond> bonds;
  bonds.reserve(bond_rows);
  mapping.bond_new_to_old.reserve(bond_rows);
  for (size_t j = 0; j < bond_rows; ++j) {
    Bond& src = e.bonds[j];
    if (e.removed_bonds[j] || !atom_map[src.begin.value] || !atom_map[src.end.value]) continue;
    Bond b = std::move(src);
    b.id = BondId(bonds.size());
    bond_map[j] = bonds.size();
    mapping.bond_new_to_old.push_back(j < e.source_bond_count ? std::optional<size_t>(j) : std::nullopt);
    const AtomId begin = b.begin;
    const AtomId end = b.end;
    b.begin = AtomId(*atom_map[begin.value]);
    b.end = AtomId(*atom_map[end.value]);
    bool keep = b.stereo_atoms.size() == 2;
    if (keep) {
      for (AtomId ref : b.stereo_atoms) {
        if (pair_removed(begin, ref) || pair_removed(end, ref) ||
            ref.value >= atom_rows || !atom_map[ref.value]) {
          keep = false;
        }
      }
    }
    if (keep) {
      for (AtomId& ref : b.stereo_atoms) ref = AtomId(*atom_map[ref.value]);
    } else {
      b.stereo_atoms.clear();
      if (b.stereo == BondStereo::Cis || b.stereo == BondStereo::Trans) b.stereo = BondStereo::None;
    }
    bonds.push_back(std::move(b));
  }
  mapping.bond_old_to_new.assign(bond_map.begin(),
                                 bond_map.begin() + std::min(e.source_bond_count, bond_rows));

  // 7-8. Groups.
  std::vector<SubstanceGroup> sgroups =
      topology::remap_substance_groups(e.substance_groups, atom_map, mapping.bond_old_to_new);
  std::vector<StereoGroup> stereo_groups;
  stereo_groups.reserve(e.stereo_groups.size());
  for (const StereoGroup& g : e.stereo_groups) {
    auto remapped =
        topology::remap_stereo_group(g, e.removed_atoms, e.removed_bonds, atom_map, mapping.bond_old_to_new);
    if (!remapped) return std::unexpected(TopologyEditError::StereoGroup{std::move(remapped).error()});
    if (*remapped) stereo_groups.push_back(std::move(**remapped));
  }

  // 10, done on the rows: clearing computed properties cannot change what
  // the constructor checks, and its failure is reported only after them.
  std::optional<TopologyEditError> property_error;
  if (any_removed) {
    for (Atom& atom : atoms) {
      if (auto r = atom.properties.props.clear_computed(); !r && !property_error) {
        property_error = TopologyEditError::AtomProperty{to_atom_property_error(r.error())};
      }
    }
    for (Bond& bond : bonds) {
      if (auto r = bond.properties.clear_computed(); !r && !property_error) {
        property_error = TopologyEditError::InvalidBond{to_bond_property_error(r.error())};
      }
    }
  }

  // 9. The validated block.
  auto block = TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(sgroups),
                                         std::move(stereo_groups));
  if (!block) return std::unexpected(from_result_error(std::move(block).error()));
  if (property_error) return std::unexpected(std::move(*property_error));
  return std::pair{std::move(*block), std::move(mapping)};
}

}  // namespace brevantis::model::topology
