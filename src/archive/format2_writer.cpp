/*
 * Builds the bytes of a format 2 archive from a borrowed view of a molecule. write_archive2 runs
 * its checks first, because the record builders return plain records and have no way to report a
 * failure. It then converts the molecule and its derived data to records, encodes each as a block,
 * and lays the blocks out behind a short header. Ring records are also passed through the reader's
 * own conversion, so ring data that the reader would refuse ends the write.
 */
#include <fmt/format.h>

#include <algorithm>

#include "archive/format2.hpp"
#include "archive/ring_restore.hpp"
#include "archive/sections.hpp"
#include "ringdecomposer/kept_decomposition.hpp"

namespace brevantis::archive {

namespace {

using records::Bytes;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes bytes_of(const model::properties::PropertyText& t) { return bytes_of(t.view()); }
std::optional<Bytes> optional_bytes(const std::optional<model::properties::PropertyText>& t) {
  if (!t) return std::nullopt;
  return bytes_of(*t);
}

// Of any list of ids (a record's lists are not all of one kind).
template <class Ids>
std::vector<uint64_t> indices(const Ids& v) {
  std::vector<uint64_t> out;
  out.reserve(v.size());
  for (const auto& id : v) out.push_back(id.value);
  return out;
}

records::DimensionRecord dimension_record(model::CoordinateDimension d) {
  return d == model::CoordinateDimension::TwoD ? records::DimensionRecord::TwoD : records::DimensionRecord::ThreeD;
}

records::PdbInfo pdb_record(const model::AtomPdbResidueInfo& p) {
  return records::PdbInfo{bytes_of(p.atom_name),     p.serial_number,      bytes_of(p.alt_loc),
                          bytes_of(p.residue_name),  p.residue_number,     bytes_of(p.chain_id),
                          bytes_of(p.insertion_code), p.occupancy,         p.temp_factor,
                          p.is_hetero_atom,          p.secondary_structure, p.segment_number,
                          bytes_of(p.monomer_class)};
}

records::AtomRecord atom_record(const model::Atom& a) {
  const auto& p = a.properties;
  records::AtomRecord r;
  r.element = a.element;
  // The record holds an unsigned byte, so a charge of -1 is stored as 255; atom_from_record casts
  // it back. Both casts must change together.
  r.formal_charge = static_cast<uint8_t>(p.formal_charge);
  r.isotope = p.rare().isotope;
  r.chiral_tag = static_cast<records::ChiralRecord>(p.chiral_tag);
  r.chiral_permutation = p.rare().chiral_permutation;
  r.unknown_stereo = p.unknown_stereo;
  r.mol_parity = p.rare().mol_parity;
  r.mol_inversion_flag = p.rare().mol_inversion_flag;
  r.radical_electrons = static_cast<uint8_t>(p.radical_electrons);
  r.is_aromatic = p.is_aromatic;
  r.hybridization = static_cast<records::HybridRecord>(p.hybridization);
  r.atom_map = p.rare().atom_map;
  r.no_implicit = p.no_implicit;
  r.implicit_hydrogen = p.implicit_hydrogen;
  r.explicit_hydrogens = p.explicit_hydrogens;
  r.tracked_isotopic_hydrogens = p.rare().tracked_isotopic_hydrogens;
  r.props = records::Property::list_from_store(p.props);
  r.temporary_flags = p.rare().temporary_flags;
  if (p.rare().pdb_residue_info) r.pdb_residue_info = pdb_record(*p.rare().pdb_residue_info);
  if (p.rare().template_attachment_order) {
    // An order without entries is still written as a present, empty list, distinct from no order
    // at all.
    std::vector<records::Attachment> entries;
    for (const auto& e : p.rare().template_attachment_order->entries)
      entries.push_back({e.target.value, e.label});
    r.template_attachment_order = std::move(entries);
  }
  return r;
}

records::BondRecord bond_record(const model::Bond& b) {
  records::BondRecord r;
  r.begin = b.begin.value;
  r.end = b.end.value;
  r.order = records::bond_order_record(b.order);
  r.stereo = static_cast<records::BondStereoRecord>(b.stereo);
  r.direction = records::bond_direction_record(b.direction);
  r.is_aromatic = b.is_aromatic;
  r.is_conjugated = b.is_conjugated;
  r.unknown_stereo = b.unknown_stereo;
  r.properties = records::Property::list_from_store(b.properties);
  r.temporary_flags = b.rare().temporary_flags;
  // Handed to one setter instead of filling the pair or the list field here, because
  // bond_from_record refuses a bond that has both.
  r.set_stereo_atoms(indices(b.stereo_atoms));
  // write_archive2 has already turned away molecules with a query that has no record form, so the
  // conversion is expected to give one here.
  if (b.rare().query) r.query = records::bond_query_record(*b.rare().query);
  return r;
}

// The variant has to be set before has_text is asked. For a code that carries no text, the given
// text is dropped and the record's text stays empty.
template <class Enum, class Code>
Enum text_enum(Code code, const model::properties::PropertyText& text) {
  Enum out;
  out.variant = static_cast<uint8_t>(code);
  if (out.has_text()) out.text = bytes_of(text);
  return out;
}

records::SGroup sgroup_record(const model::SubstanceGroup& g) {
  records::SGroup r;
  r.id = g.id.value;
  r.sequence_id = g.sequence_id;
  r.external_id = g.external_id;
  r.kind = text_enum<records::SGroupKindRecord>(g.kind.code, g.kind.generic);
  r.atoms = indices(g.atoms);
  r.bonds = indices(g.bonds);
  for (const auto& [bond, role] : g.bond_roles) {
    r.bond_roles.emplace_back(bond.value, static_cast<records::BondRoleRecord>(role));
  }
  r.parent_atoms = indices(g.parent_atoms);
  if (g.parent) r.parent = g.parent->value;
  r.label = optional_bytes(g.label);
  if (g.connection) r.connection = text_enum<records::ConnectionRecord>(g.connection->code, g.connection->unknown);
  r.subtype = optional_bytes(g.subtype);
  if (g.bracket_style) {
    r.bracket_style = text_enum<records::BracketRecord>(g.bracket_style->code, g.bracket_style->unknown);
  }
  r.expansion_state = optional_bytes(g.expansion_state);
  r.class_ = optional_bytes(g.class_);
  r.component_number = g.component_number;
  if (g.display) {
    records::GroupDisplay d;
    // The record holds three corners per bracket and a planar field position.
    for (const auto& bracket : g.display->brackets) {
      // Corners start value-initialised, so a bracket with 2 points leaves the third corner at
      // that default, and of 4 points only the first 3 are written.
      std::array<records::Point3, 3> corners{};
      for (size_t i = 0; i < std::min<size_t>(3, bracket.points.size()); ++i) corners[i] = bracket.points[i];
      d.brackets.push_back(corners);
    }
    if (g.display->field_position) {
      // Only the first two coordinates are stored; the reader fills in 0.0 for the third.
      d.field_position = std::array<double, 2>{(*g.display->field_position)[0], (*g.display->field_position)[1]};
    }
    d.display_tag = optional_bytes(g.display->display_tag);
    r.display = std::move(d);
  }
  if (g.data) {
    records::GroupData d;
    d.field_name = optional_bytes(g.data->field_name);
    d.field_type = optional_bytes(g.data->field_type);
    d.field_info = optional_bytes(g.data->field_info);
    d.field_display = optional_bytes(g.data->field_display);
    d.units = optional_bytes(g.data->units);
    d.query_type = optional_bytes(g.data->query_type);
    d.query_op = optional_bytes(g.data->query_op);
    for (const auto& v : g.data->values) d.values.push_back(bytes_of(v));
    r.data = std::move(d);
  }
  for (const auto& a : g.attach_points) {
    records::AttachPoint p;
    p.atom = a.atom.value;
    if (a.leaving_atom) p.leaving_atom = a.leaving_atom->value;
    p.label = optional_bytes(a.label);
    p.order = a.order;
    r.attach_points.push_back(std::move(p));
  }
  for (const auto& c : g.cstates) r.cstates.push_back({c.bond.value, c.vector});
  // Only key and value are written, with no computed mark, which matches the reader storing group
  // properties as not computed.
  for (const auto& entry : g.props.entries()) {
    r.props.emplace_back(bytes_of(entry.key), records::Value::from_property_value(entry.value));
  }
  for (const auto& f : g.data_fields) r.data_fields.push_back(bytes_of(f));
  r.head_crossing_bonds = indices(g.head_crossing_bonds);
  r.crossing_bond_correspondence = indices(g.crossing_bond_correspondence);
  return r;
}

std::vector<records::TextPair> text_pairs(const model::ConformerProps& props) {
  std::vector<records::TextPair> out;
  out.reserve(props.size());
  for (const auto& [k, v] : props) out.emplace_back(bytes_of(k), bytes_of(v));
  return out;
}

// Has no error path, so whatever could make a molecule unfit for the archive must be refused by
// write_archive2 before this call. Atoms and bonds are written in row order, and that order
// carries their ids, since the reader numbers them by position.
records::MoleculeState molecule_state_record(const ArchiveWriteInput& in) {
  records::MoleculeState s;
  s.atoms.reserve(in.topology.atom_count());
  for (const auto& a : in.topology.atoms()) s.atoms.push_back(atom_record(a));
  s.bonds.reserve(in.topology.bond_count());
  for (const auto& b : in.topology.bonds()) s.bonds.push_back(bond_record(b));
  for (const auto& c : in.coordinates.conformers_2d) s.conformers_2d.push_back({c.id, c.coords, text_pairs(c.props)});
  for (const auto& c : in.coordinates.conformers_3d) {
    // The record takes the coordinates before the is_3d flag, while the model's conformer is built
    // with the flag first.
    s.conformers_3d.push_back({c.id, c.coordinates, c.is_3d, text_pairs(c.props)});
  }
  if (in.coordinates.source_coordinate_dim) {
    s.source_coordinate_dim = dimension_record(*in.coordinates.source_coordinate_dim);
  }
  if (in.coordinates.source_conformer_order) {
    std::vector<records::DimensionRecord> order;
    for (auto d : *in.coordinates.source_conformer_order) order.push_back(dimension_record(d));
    s.source_conformer_order = std::move(order);
  }
  for (const auto& g : in.topology.substance_groups()) s.substance_groups.push_back(sgroup_record(g));
  for (const auto& g : in.topology.stereo_groups()) {
    s.stereo_groups.push_back({g.id, g.write_id, static_cast<records::StereoGroupKindRecord>(g.kind),
                               indices(g.atoms), indices(g.bonds)});
  }
  if (in.properties.name) s.name = bytes_of(*in.properties.name);
  s.props = records::Property::list_from_store(in.properties.props);
  for (const auto& [name, value] : in.properties.sdf_data_fields) {
    s.sdf_data_fields.emplace_back(bytes_of(name), bytes_of(value));
  }
  for (const auto& list : in.properties.sdf_property_lists) {
    s.sdf_property_lists.push_back(records::PropertyList::from_sdf_property_list(list));
  }
  return s;
}

// Ring systems past this many atoms keep their decomposition out of the
// archive: its record holds tables of each system's size squared.
constexpr size_t kLargestArchivedRingSystem = 128;

// One large ring system is enough to leave out the decomposition of the whole slot: systems of 6
// and 128 atoms keep it, systems of 6 and 129 do not. With no components at all, all_of is true
// and it is kept.
bool archived_decomposition(const rings::RingInfo& info) {
  if (!info.decomposition || !info.describes_families(*info.decomposition)) return false;
  return std::ranges::all_of(info.decomposition->components, [](const ringdecomposer::RingComponent& c) {
    return c.graph().node_count() <= kLargestArchivedRingSystem;
  });
}

// A slot's decomposition is a memo, which readers that need it compute
// again. It is left out where the reader would refuse it (a slot can hold
// one shared from the family computation that its own family tables do not
// describe, as the ordinary ring slot keeps no families) and where its
// tables would outgrow the molecule; both are judged before they are built.
records::RingRecord ring_record(const rings::RingInfo& info, size_t atom_count,
                                std::span<const model::Bond> bonds) {
  auto record = records::RingRecord::from_ring_info(info, bonds, archived_decomposition(info));
  // A trial read with the reader's conversion, run only when a decomposition was included, since
  // that is the one part that may be left out.
  if (record.decomposition && !ring_info_from_record(record, atom_count, bonds)) {
    auto without = record;
    without.decomposition.reset();
    // The reduced record is used only if it reads back. If it fails too, the decomposition was not
    // the cause, and the full record is returned so that the later check in write_archive2 reports
    // the error.
    if (ring_info_from_record(without, atom_count, bonds)) return without;
  }
  return record;
}

// Writes the low byte first: 258 with width 2 gives the bytes 2 and 1. Bits beyond the width are
// cut off, so callers must make sure the value fits.
void write_le(std::vector<uint8_t>& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

ArchiveResult<std::vector<uint8_t>> write_archive2(const ArchiveWriteInput& in) {
  const size_t atom_count = in.topology.atom_count();
  const size_t bond_count = in.topology.bond_count();
  if (auto ok = check_coordinates(in.coordinates, atom_count); !ok) return std::unexpected(std::move(ok).error());
  // The field has 16 bits but only the low 8 may be used, so 255 is the largest value accepted.
  if (in.validity >= 256) return std::unexpected(invalid_archive("unknown native derived-validity bits"));
  // The legacy flags repeat bits 8 and 16 of the validity. A validity of 8 needs legacy_flag_3
  // true and legacy_flag_4 false; anything else is refused, because the reader derives both flags
  // from the stored value alone.
  if (((in.validity & 8) != 0) != in.legacy_flag_3 || ((in.validity & 16) != 0) != in.legacy_flag_4) {
    return std::unexpected(invalid_archive("native and legacy validity flags disagree"));
  }
  // Done before any record is built, as bond_record cannot report a query that has no record form.
  for (const auto& b : in.topology.bonds()) {
    if (b.rare().query && !records::bond_query_record(*b.rare().query)) {
      return std::unexpected(invalid_molecule_text("query state in concrete molecule archive"));
    }
  }
  // Judged from the counts before any record is built: a molecule past the
  // limit would otherwise cost its whole record, many times its own size,
  // before it is refused. Nothing built in between can fail, so the first
  // failure stays the same.
  if (past_row_limit(atom_count, bond_count)) return std::unexpected(row_limit_exceeded());
  const auto molecule = molecule_state_record(in);

  records::DerivedState derived;
  derived.validity = in.validity;
  const std::span<const model::Bond> bonds = in.topology.bonds();
  if (in.ring_info_a) derived.ring_info = ring_record(*in.ring_info_a, atom_count, bonds);
  if (in.ring_info_b) derived.secondary_ring_info = ring_record(*in.ring_info_b, atom_count, bonds);
  if (in.valence_cache) {
    derived.valence = records::ValenceRecord{in.valence_cache->explicit_valence, in.valence_cache->implicit_hydrogens};
  }
  // The same rule the reader applies, so a cache with a missing or extra row is refused here and
  // not when the archive is opened.
  if (derived.valence && (derived.valence->explicit_valence.size() != atom_count ||
                          derived.valence->implicit_hydrogens.size() != atom_count)) {
    return std::unexpected(invalid_archive("valence cache row count differs from topology"));
  }
  const Bytes derived_bytes = records::encode_wire_block(derived);
  // Never write ring data this reader would refuse.
  for (const auto* slot : {&derived.ring_info, &derived.secondary_ring_info}) {
    if (*slot) {
      if (auto ok = ring_info_from_record(**slot, atom_count, bonds); !ok) {
        return std::unexpected(std::move(ok).error());
      }
    }
  }
  const Bytes metadata_bytes = records::encode_wire_block(records::Metadata::for_writer(kProducerVersion));
  const Bytes molecule_bytes = records::MoleculeState::encode_block(molecule);

  std::vector<uint8_t> out;
  // 14 is the 8 bytes of magic plus three 2-byte numbers, and 30 is three block headers of 10
  // bytes each (2 + 2 + 1 + 1 + 4). The sum is the exact final size, so the buffer need not grow.
  out.reserve(14 + 30 + metadata_bytes.size() + molecule_bytes.size() + derived_bytes.size());
  out.insert(out.end(), kFormat2Magic.begin(), kFormat2Magic.end());
  // Major version 2, minor version 0, then the number of blocks, each in 2 bytes.
  write_le(out, 2, 2);
  write_le(out, 0, 2);
  write_le(out, 3, 2);
  uint16_t kind = 1;
  // The order of this list sets the kinds: `kind` counts up from 1, so metadata gets 1, the
  // molecule 2 and the derived state 3, as the reader expects.
  for (const Bytes* payload : {&metadata_bytes, &molecule_bytes, &derived_bytes}) {
    // The length field has 4 bytes, and write_le would cut a larger size without notice.
    if (payload->size() > UINT32_MAX) {
      return std::unexpected(ArchiveError(ArchiveError::DataLengthMismatch{UINT32_MAX, payload->size()}));
    }
    write_le(out, kind++, 2);
    // Together these give section version 1, the required mark and codec 3, the wire form, all of
    // which read_archive2 insists on for the known kinds.
    write_le(out, 1, 2);
    out.push_back(1);
    out.push_back(3);
    write_le(out, payload->size(), 4);
    out.insert(out.end(), payload->begin(), payload->end());
  }
  // Uses the reader's limit on the total size, headers included, so an archive that is returned is
  // never too long for read_archive2.
  if (out.size() > kFormat2ByteLimit) return std::unexpected(invalid_archive("archive 2 byte limit exceeded"));
  return out;
}

}  // namespace brevantis::archive
