/*
 * Writes a molecule's topology, coordinates, properties and derived data into one untagged byte
 * payload that decode_state reads back in the same order. encode_state only unpacks an
 * ArchiveState for encode_parts, which does the work through a single PayloadWriter shared by the
 * write helpers. Some problems found along the way are handed to the writer with record while
 * writing continues, and the result of finish is what the caller gets. Query bonds and ring data
 * failures return at once instead.
 */
#include "archive/derived1.hpp"
#include "archive/native_state_v2/native_state_v2.hpp"
#include "archive/records/bond.hpp"
#include "archive/ring_restore.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::archive::native_state_v2 {

namespace {

// Writes a presence byte, then the value if there is one. T comes from the member function pointer
// alone, so the chosen write function fixes the stored width and the optional's value converts to
// it.
template <class Optional, class T>
void write_optional(PayloadWriter& w, const Optional& v, void (PayloadWriter::*write)(T)) {
  w.write_bool(v.has_value());
  if (v) (w.*write)(*v);
}

// The field order here is the format, and read_atom must match it exactly. Signed bytes are cast
// to unsigned, so a charge of -1 is written as 255.
void write_atom(PayloadWriter& w, const model::Atom& atom) {
  const auto& p = atom.properties;
  w.write_u64(atom.id.value);
  w.write_u8(atom.element);
  w.write_u8(static_cast<uint8_t>(p.formal_charge));
  write_optional(w, p.rare().isotope, &PayloadWriter::write_u16);
  w.write_u8(static_cast<uint8_t>(p.chiral_tag));
  write_optional(w, p.rare().chiral_permutation, &PayloadWriter::write_u32);
  w.write_bool(p.unknown_stereo);
  write_optional(w, p.rare().mol_parity, &PayloadWriter::write_i32);
  write_optional(w, p.rare().mol_inversion_flag, &PayloadWriter::write_i32);
  w.write_u8(static_cast<uint8_t>(p.radical_electrons));
  w.write_bool(p.is_aromatic);
  w.write_u8(static_cast<uint8_t>(p.hybridization));
  write_optional(w, p.rare().atom_map, &PayloadWriter::write_u32);
  w.write_bool(p.no_implicit);
  w.write_bool(p.implicit_hydrogen);
  w.write_u8(p.explicit_hydrogens);
  write_count(w, p.rare().tracked_isotopic_hydrogens.size());
  for (uint16_t h : p.rare().tracked_isotopic_hydrogens) w.write_u16(h);
  w.write_u8(static_cast<uint8_t>(p.source_valence_facts.explicit_valence));
  w.write_u8(static_cast<uint8_t>(p.source_valence_facts.implicit_valence));
  w.write_u64(p.rare().temporary_flags);
  write_property_store(w, p.props);
  // The writer takes an optional, so the residue info is copied out of its rare field into one.
  if (p.rare().pdb_residue_info) {
    w.write_pdb_residue_info(std::optional<model::AtomPdbResidueInfo>(*p.rare().pdb_residue_info));
  } else {
    w.write_pdb_residue_info(std::nullopt);
  }
  // An attachment order without entries still writes a true flag and a count of 0, which keeps it
  // distinct from an absent order.
  w.write_bool(static_cast<bool>(p.rare().template_attachment_order));
  if (p.rare().template_attachment_order) {
    const auto& entries = p.rare().template_attachment_order->entries;
    write_count(w, entries.size());
    for (const auto& e : entries) {
      w.write_u64(e.target.value);
      w.write_checked_text(e.label);
    }
  }
}

// Order and direction are translated to record codes, while stereo is written with the model's own
// number. read_bond undoes both in the same places.
void write_bond(PayloadWriter& w, const model::Bond& b) {
  w.write_u64(b.id.value);
  w.write_u64(b.begin.value);
  w.write_u64(b.end.value);
  w.write_u8(static_cast<uint8_t>(records::bond_order_record(b.order)));
  w.write_u8(static_cast<uint8_t>(b.stereo));
  w.write_u8(static_cast<uint8_t>(records::bond_direction_record(b.direction)));
  w.write_bool(b.is_aromatic);
  w.write_bool(b.is_conjugated);
  // Only a pair has a place in the payload; any other list reads back empty.
  const bool pair = b.stereo_atoms.size() == 2;
  w.write_bool(pair);
  if (pair) {
    w.write_u64(b.stereo_atoms[0].value);
    w.write_u64(b.stereo_atoms[1].value);
  }
  w.write_bool(b.unknown_stereo);
  w.write_u64(b.rare().temporary_flags);
  write_property_store(w, b.properties);
}

// The decoder demands strictly ascending keys, so the map's iteration order must stay byte order.
// An empty key is recorded as an error, and the loop still goes on.
void write_text_map(PayloadWriter& w, const model::ConformerProps& props) {
  write_count(w, props.size());
  for (const auto& [key, value] : props) {
    if (key.empty()) w.record(invalid_archive("empty native property key"));
    w.write_bytes(key);
    w.write_bytes(value);
  }
}

void write_coordinates(PayloadWriter& w, const model::CoordinateBlock& c) {
  // This is the same agreement test as in read_coordinates, made before the block is written so
  // that a mismatch is reported when encoding.
  if (c.source_conformer_order) {
    uint64_t two_d = 0;
    // The exclusive or turns code 0 (2D) into 1 and code 1 (3D) into 0, so the sum counts the 2D
    // entries. An order of 2D, 3D, 2D gives 2, leaving 1 for the 3D conformers.
    for (auto d : *c.source_conformer_order) two_d += static_cast<uint8_t>(d) ^ 1u;
    if (two_d != c.conformers_2d.size() ||
        c.source_conformer_order->size() - two_d != c.conformers_3d.size()) {
      w.record(invalid_archive("native conformer occurrence order disagreement"));
    }
  }
  write_count(w, c.conformers_2d.size());
  for (const auto& conformer : c.conformers_2d) {
    w.write_u64(conformer.id);
    write_count(w, conformer.coords.size());
    for (const auto& p : conformer.coords) {
      w.write_f64(p[0]);
      w.write_f64(p[1]);
    }
    write_text_map(w, conformer.props);
  }
  write_count(w, c.conformers_3d.size());
  for (const auto& conformer : c.conformers_3d) {
    w.write_u64(conformer.id);
    write_count(w, conformer.coordinates.size());
    for (const auto& p : conformer.coordinates) {
      for (double v : p) w.write_f64(v);
    }
    w.write_bool(conformer.is_3d);
    write_text_map(w, conformer.props);
  }
  w.write_bool(c.source_coordinate_dim.has_value());
  if (c.source_coordinate_dim) w.write_u8(static_cast<uint8_t>(*c.source_coordinate_dim));
  w.write_bool(c.source_conformer_order.has_value());
  if (c.source_conformer_order) {
    write_count(w, c.source_conformer_order->size());
    for (auto d : *c.source_conformer_order) w.write_u8(static_cast<uint8_t>(d));
  }
}

// Data fields and property lists are written in their stored sequence, without sorting, so that
// sequence survives a round trip.
void write_molecule_properties(PayloadWriter& w, const model::properties::MoleculeProperties& m) {
  write_optional_text(w, m.name);
  write_property_store(w, m.props);
  write_count(w, m.sdf_data_fields.size());
  for (const auto& [name, value] : m.sdf_data_fields) {
    w.write_bytes(name.view());
    w.write_bytes(value.view());
  }
  write_count(w, m.sdf_property_lists.size());
  for (const auto& list : m.sdf_property_lists) {
    w.write_u8(static_cast<uint8_t>(list.target));
    w.write_bytes(list.name.view());
    write_count(w, list.values.size());
    for (const auto& v : list.values) {
      // An empty row costs one false byte and holds its place in the list.
      w.write_bool(v.has_value());
      if (v) write_property_value(w, *v);
    }
  }
}

// Returns a result, unlike the other helpers here, because write_ring_info can fail and the
// failure must reach encode_parts.
ArchiveResult<void> write_derived(PayloadWriter& w, const ArchiveDerived& d) {
  w.write_bool(d.explicit_validity.has_value());
  if (d.explicit_validity) w.write_u16(*d.explicit_validity);
  // Pointers let one loop serve both slots without copying the ring data. The order matters:
  // read_derived_part fills ring_info_a from the first slot and ring_info_b from the second.
  for (const auto* slot : {&d.ring_info_a, &d.ring_info_b}) {
    w.write_bool(slot->has_value());
    if (!*slot) continue;
    // The extents go before the ring data because the decoder needs them as arguments to
    // decode_ring_info.
    write_count(w, (*slot)->atom_members.size());
    write_count(w, (*slot)->bond_members.size());
    BV_TRY(write_ring_info(w, **slot));
  }
  w.write_bool(d.valence_cache.has_value());
  if (d.valence_cache) {
    // Explicit valences come first, then implicit hydrogens. Each table carries its own count,
    // which the decoder compares with the number of atoms.
    for (const auto* table : {&d.valence_cache->explicit_valence, &d.valence_cache->implicit_hydrogens}) {
      write_count(w, table->size());
      for (int32_t v : *table) w.write_i32(v);
    }
  }
  w.write_bool(d.legacy_flag_3);
  w.write_bool(d.legacy_flag_4);
  return {};
}

}  // namespace

ArchiveResult<std::vector<uint8_t>> encode_parts(const model::TopologyBlock& topology,
                                                 const model::CoordinateBlock& coordinates,
                                                 const model::properties::MoleculeProperties& properties,
                                                 const ArchiveDerived& derived) {
  // The payload has no place for a bond query, so such a bond is refused before anything is
  // written rather than losing its query.
  for (const auto& b : topology.bonds()) {
    if (b.rare().query)
      return std::unexpected(invalid_molecule_text("concrete native state contains a query bond"));
  }
  PayloadWriter w;
  write_count(w, topology.atom_count());
  for (const auto& a : topology.atoms()) write_atom(w, a);
  write_count(w, topology.bond_count());
  for (const auto& b : topology.bonds()) write_bond(w, b);
  const auto& adjacency = topology.adjacency();
  // The atom count is repeated here as the number of adjacency rows. The decoder rebuilds
  // adjacency from atoms and bonds and compares it entry by entry, so rows must be written in
  // exactly the order neighbors gives.
  write_count(w, topology.atom_count());
  for (size_t a = 0; a < topology.atom_count(); ++a) {
    const auto row = adjacency.neighbors(a);
    write_count(w, row.size());
    for (const auto& e : row) {
      w.write_u64(e.neighbor.value);
      w.write_u64(e.bond.value);
    }
  }
  write_coordinates(w, coordinates);
  write_count(w, topology.substance_groups().size());
  for (const auto& g : topology.substance_groups()) write_substance_group(w, g);
  write_count(w, topology.stereo_groups().size());
  for (const auto& g : topology.stereo_groups()) {
    // The flag and number match read_optional_u32 on the reading side; write_id has no flag and is
    // always present.
    w.write_bool(g.id.has_value());
    if (g.id) w.write_u32(*g.id);
    w.write_u32(g.write_id);
    w.write_u8(static_cast<uint8_t>(g.kind));
    write_count(w, g.atoms.size());
    for (const auto& a : g.atoms) w.write_u64(a.value);
    write_count(w, g.bonds.size());
    for (const auto& b : g.bonds) w.write_u64(b.value);
  }
  write_molecule_properties(w, properties);
  BV_TRY(write_derived(w, derived));
  // finish is called on an rvalue, so the writer must not be used afterwards.
  return std::move(w).finish();
}

ArchiveResult<std::vector<uint8_t>> encode_state(const ArchiveState& state) {
  return encode_parts(state.topology, state.coordinates, state.properties, state.derived);
}

}  // namespace brevantis::archive::native_state_v2
