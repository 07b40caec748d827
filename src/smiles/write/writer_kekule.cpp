/*
 * Computes Kekulé forms on a topology separate from the writer's rows, then carries the results
 * back. The fragment route works on a small copy whose atoms and bonds have their own numbering,
 * so each transfer goes through `source_atoms` or `source_bonds`; the selection route copies the
 * whole molecule and keeps the indices. A kept copy is refreshed from the rows before it is
 * kekulized. Rows and valences change only after the kekulizer has succeeded, so an error leaves
 * both as they were.
 */
#include "smiles/write/writer_kekule.hpp"

#include <algorithm>

#include "diagnostics/try.hpp"
#include "kekulize/kekulize.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::smiles::writer {

std::expected<void, SmilesError> refresh_kekule_copy(FragmentCopy& copy, const WriterRows& rows,
                                                     std::span<const std::optional<uint32_t>> atom_maps,
                                                     bool keep_stereo_groups) {
  // Copied out before the next line moves the topology away. No bond's ends change below, so it
  // still fits when the block is rebuilt.
  model::Adjacency adjacency = copy.topology.adjacency();
  model::TopologyBlock::Parts parts = std::move(copy.topology).into_parts();
  for (size_t j = 0; j < parts.bonds.size(); ++j) {
    const model::Bond& source = rows.bonds[copy.source_bonds[j]];
    model::Bond& bond = parts.bonds[j];
    // Read through `rows.direction`, because the stereo step may keep directions apart from the
    // bond records, and `source.direction` would then be out of date.
    bond.direction = rows.direction(copy.source_bonds[j]);
    bond.stereo = source.stereo;
    bond.order = source.order;
    // The reference atoms tested are the copy's own, which this loop does not refresh; only the
    // configuration comes from the source.
    if ((bond.stereo == model::BondStereo::Cis || bond.stereo == model::BondStereo::Trans) &&
        bond.stereo_atoms.size() != 2) {
      return std::unexpected(SmilesError::WriterStereoBond{model::properties::BondPropertyError::StereoAtomsRequired{}});
    }
  }
  // `atom_maps` is indexed by source atom: with `source_atoms[0]` equal to 7, the copy's atom 0
  // takes `atom_maps[7]`.
  if (!atom_maps.empty()) {
    for (size_t i = 0; i < parts.atoms.size(); ++i)
      parts.atoms[i].properties.set_rare(&model::AtomRareFields::atom_map, atom_maps[copy.source_atoms[i]]);
  }
  if (!keep_stereo_groups) parts.stereo_groups.clear();
  copy.topology = model::TopologyBlock::from_valid_parts(
      std::move(parts.atoms), std::move(parts.bonds), std::move(adjacency), std::move(parts.substance_groups),
      std::move(parts.stereo_groups));
  return {};
}

std::expected<void, SmilesError> copy_back_fragment_valences(
    valence::ValenceCache& working, const std::optional<valence::ValenceCache>& copied,
    std::span<const size_t> atom_sources) {
  if (!copied) {
    return std::unexpected(
        SmilesError::WriterValence{"nonempty kekulized writer fragment returned no valence cache"});
  }
  const size_t n = working.explicit_valence.size();
  // The last test keeps each source index inside both working tables, whose equal length the third
  // test establishes.
  const bool valid = copied->explicit_valence.size() == atom_sources.size() &&
                     copied->implicit_hydrogens.size() == atom_sources.size() &&
                     working.implicit_hydrogens.size() == n &&
                     std::all_of(atom_sources.begin(), atom_sources.end(), [&](size_t s) { return s < n; });
  if (!valid) {
    return std::unexpected(SmilesError::WriterValence{
        "kekulized writer fragment valence dimensions or source mapping are invalid"});
  }
  // With sources {4, 7}, entry 0 goes to atom 4 and entry 1 to atom 7; atoms outside the fragment
  // keep their values.
  for (size_t j = 0; j < atom_sources.size(); ++j) {
    working.explicit_valence[atom_sources[j]] = copied->explicit_valence[j];
    working.implicit_hydrogens[atom_sources[j]] = copied->implicit_hydrogens[j];
  }
  return {};
}

std::expected<void, SmilesError> kekulize_fragment_into(WriterRows& rows, valence::ValenceCache& valences,
                                                        const FragmentCopy& copy,
                                                        const rings::RingInfo* ring_info) {
  const size_t k = copy.topology.atom_count();
  if (copy.source_atoms.size() != k ||
      valences.explicit_valence.size() != valences.implicit_hydrogens.size()) {
    return std::unexpected(
        SmilesError::WriterValence{"writer fragment valence dimensions or source mapping are invalid"});
  }
  // The kekulizer sees the copy's numbering, so the valences are gathered into a table of that
  // numbering: entry j comes from atom `source_atoms[j]`.
  valence::ValenceCache local;
  local.explicit_valence.resize(k);
  local.implicit_hydrogens.resize(k);
  for (size_t j = 0; j < k; ++j) {
    const size_t s = copy.source_atoms[j];
    if (s >= valences.explicit_valence.size()) {
      return std::unexpected(
          SmilesError::WriterValence{"writer fragment valence dimensions or source mapping are invalid"});
    }
    local.explicit_valence[j] = valences.explicit_valence[s];
    local.implicit_hydrogens[j] = valences.implicit_hydrogens[s];
  }
  kekulize::KekulizeParams params;
  params.max_backtracks = 100;
  params.mark_atoms_bonds = true;
  params.canonical = true;
  auto kekulized = kekulize::kekulize_with_ring_info(copy.topology, params, std::nullopt, ring_info, &local);
  if (!kekulized) return std::unexpected(SmilesError::WriterKekulize{std::move(kekulized).error()});

  const model::TopologyBlock& done = kekulized->topology;
  // Done before any row is edited, since this step can still fail.
  BV_TRY(copy_back_fragment_valences(valences, kekulized->valences, copy.source_atoms));
  std::vector<model::Atom>& atoms = rows.edit_atoms();
  std::vector<model::Bond>& bonds = rows.edit_bonds();
  // Just these three properties are taken over, so tags, charges and other data in the rows stay
  // as the writer has set them.
  for (size_t j = 0; j < k; ++j) {
    const model::AtomProperties& from = done.atoms()[j].properties;
    model::AtomProperties& to = atoms[copy.source_atoms[j]].properties;
    to.is_aromatic = from.is_aromatic;
    to.explicit_hydrogens = from.explicit_hydrogens;
    to.no_implicit = from.no_implicit;
  }
  for (size_t j = 0; j < done.bond_count() && j < copy.source_bonds.size(); ++j) {
    model::Bond& to = bonds[copy.source_bonds[j]];
    to.order = done.bonds()[j].order;
    to.is_aromatic = done.bonds()[j].is_aromatic;
  }
  return {};
}

std::expected<void, SmilesError> kekulize_selection_into(WriterRows& rows, valence::ValenceCache& valences,
                                                         std::span<const uint8_t> atom_selection,
                                                         std::span<const uint8_t> bond_selection,
                                                         const rings::RingInfo* ring_info) {
  // Built from the rows and not from the source block, so that edits already made to atoms and
  // bonds are seen. Indices stay the same, so results are read back without a map.
  const model::TopologyBlock working =
      model::TopologyBlock::from_valid_parts(std::vector<model::Atom>(rows.atoms.begin(), rows.atoms.end()),
                                             std::vector<model::Bond>(rows.bonds.begin(), rows.bonds.end()),
                                             model::Adjacency(rows.adjacency()),
                                             std::vector<model::SubstanceGroup>(rows.substance_groups),
                                             std::vector<model::StereoGroup>(rows.stereo_groups));
  kekulize::KekulizeParams params;
  params.max_backtracks = 100;
  params.mark_atoms_bonds = true;
  params.canonical = true;
  auto kekulized = kekulize::kekulize_selected(working, atom_selection, bond_selection, params, std::nullopt,
                                               ring_info, &valences);
  if (!kekulized) return std::unexpected(SmilesError::WriterKekulize{std::move(kekulized).error()});
  const model::TopologyBlock& done = kekulized->topology;
  // The table covers the whole molecule and is replaced as one. When none is returned the present
  // values stay, whereas the fragment route treats that as an error.
  if (kekulized->valences) valences = std::move(*kekulized->valences);
  std::vector<model::Atom>& atoms = rows.edit_atoms();
  std::vector<model::Bond>& bonds = rows.edit_bonds();
  // `atom_selection` needs an entry for every atom of the molecule, as it is read by atom index.
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (!atom_selection[i]) continue;
    const model::AtomProperties& from = done.atoms()[i].properties;
    model::AtomProperties& to = atoms[i].properties;
    to.is_aromatic = from.is_aromatic;
    to.explicit_hydrogens = from.explicit_hydrogens;
    to.no_implicit = from.no_implicit;
  }
  // Unlike the atoms, all bonds are written back, selected or not.
  for (size_t b = 0; b < bonds.size(); ++b) {
    bonds[b].order = done.bonds()[b].order;
    bonds[b].is_aromatic = done.bonds()[b].is_aromatic;
  }
  return {};
}

}  // namespace brevantis::smiles::writer
