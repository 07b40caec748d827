/*
 * Rebuilds an ArchiveState from a NativeStateV2 byte payload, taking the sections in the order in
 * which the encoder writes them. One PayloadReader is passed by reference through the read
 * helpers, so its position is shared state and the sequence of reads is the format itself. BV_TRY
 * leaves the current function at the first failed read, and the error travels up to decode_state.
 * Adjacency and conformer order repeat facts found elsewhere in the payload and must agree with
 * them. The topology is built only after the last byte is consumed, and check_archive_state judges
 * the finished state.
 */
#include <set>

#include "archive/derived1.hpp"
#include "archive/native_state_v2/native_state_v2.hpp"
#include "archive/records/bond.hpp"
#include "archive/ring_restore.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::archive::native_state_v2 {

namespace {

// The smallest encodings of the records whose counts allow one byte each:
// reservations are capped by what the rest of the payload could hold.
constexpr uint64_t kMinAtomRecord = 43;
// The sum is 24 bytes of ids, 3 enum bytes, 4 flags, 8 bytes of temporary flags and a 4-byte count
// for an empty property store. These minimums only size reservations, so a value that is too high
// costs regrowth of a vector and does not reject a payload.
constexpr uint64_t kMinBondRecord = 43;
constexpr uint64_t kMinGroupRecord = 61;
// An absent id takes 1 byte, write_id 4, the kind 1, and the two empty member lists 4 bytes each
// for their counts.
constexpr uint64_t kMinStereoRecord = 14;

// Bytes are taken as they are; no encoding check happens here.
model::properties::PropertyText text_of(std::vector<uint8_t> bytes) {
  return model::properties::PropertyText(std::string(bytes.begin(), bytes.end()));
}

// Moves the decoded pairs into the store one at a time and stops at the first refused insert. An
// empty key gets the caller's wording, so that atom, bond and molecule errors differ; other
// refusals carry the store's own error. The key is not moved into insert because it is examined
// after a failure.
ArchiveResult<void> fill_store(model::properties::PropertyStore& store, PropertyPairs pairs,
                               std::string_view empty_key_text) {
  for (auto& [key, value] : pairs) {
    if (auto ok = store.insert(key, std::move(value)); !ok) {
      if (key.empty()) return std::unexpected(invalid_molecule_text(empty_key_text));
      return std::unexpected(invalid_molecule(ok.error()));
    }
  }
  return {};
}

// A presence byte comes first, and the value follows only when it is true: an absent value takes 1
// byte, a present one 3.
ArchiveResult<std::optional<uint16_t>> read_optional_u16(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return BV_TRY(r.read_u16());
}

ArchiveResult<std::optional<int32_t>> read_optional_i32(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return BV_TRY(r.read_i32());
}

// Mirrors write_atom field by field. A field added, dropped or moved here must change there too,
// and kMinAtomRecord with it, because the payload has no tags to resynchronise on.
ArchiveResult<model::Atom> read_atom(PayloadReader& r) {
  const uint64_t id = BV_TRY(r.read_u64());
  const uint8_t element = BV_TRY(r.read_enum(119, "Element"));
  model::AtomProperties p;
  // Signed bytes travel as unsigned ones, so a charge of -1 is stored as 255 and the cast brings
  // back -1. The radical count and both source valences work the same way.
  p.formal_charge = static_cast<int8_t>(BV_TRY(r.read_u8()));
  // A stored isotope of 0 is treated like an absent one and leaves the rare field unset.
  if (auto isotope = BV_TRY(read_optional_u16(r)); isotope && *isotope != 0)
    p.set_rare(&model::AtomRareFields::isotope, isotope);
  // The code is cast straight to the model enum, so renumbering ChiralTag would change the meaning
  // of existing payloads. Hybridization has the same tie.
  p.chiral_tag = static_cast<model::ChiralTag>(BV_TRY(r.read_enum(9, "ChiralTag")));
  p.set_rare(&model::AtomRareFields::chiral_permutation, BV_TRY(read_optional_u32(r)));
  p.unknown_stereo = BV_TRY(r.read_bool());
  p.set_rare(&model::AtomRareFields::mol_parity, BV_TRY(read_optional_i32(r)));
  p.set_rare(&model::AtomRareFields::mol_inversion_flag, BV_TRY(read_optional_i32(r)));
  p.radical_electrons = static_cast<int8_t>(BV_TRY(r.read_u8()));
  p.is_aromatic = BV_TRY(r.read_bool());
  p.hybridization = static_cast<model::Hybridization>(BV_TRY(r.read_enum(9, "Hybridization")));
  p.set_rare(&model::AtomRareFields::atom_map, BV_TRY(read_optional_u32(r)));
  p.no_implicit = BV_TRY(r.read_bool());
  p.implicit_hydrogen = BV_TRY(r.read_bool());
  p.explicit_hydrogens = BV_TRY(r.read_u8());
  // The argument is the smallest size of one entry, here a 16-bit number, which ties the count to
  // the bytes left and makes it fit for reserve.
  const uint64_t tracked = BV_TRY(r.read_bounded_count(2));
  if (tracked != 0) p.rare_for_edit().tracked_isotopic_hydrogens.reserve(tracked);
  for (uint64_t i = 0; i < tracked; ++i)
    p.rare_for_edit().tracked_isotopic_hydrogens.push_back(BV_TRY(r.read_u16()));
  p.source_valence_facts.explicit_valence = static_cast<int8_t>(BV_TRY(r.read_u8()));
  p.source_valence_facts.implicit_valence = static_cast<int8_t>(BV_TRY(r.read_u8()));
  p.set_rare(&model::AtomRareFields::temporary_flags, BV_TRY(r.read_u64()));
  BV_TRY(fill_store(p.props, BV_TRY(read_property_store(r)), "atom property key cannot be empty"));
  if (auto pdb = BV_TRY(r.read_pdb_residue_info()))
    p.set_rare(&model::AtomRareFields::pdb_residue_info, std::move(*pdb));
  // The flag keeps an absent attachment order apart from a present one with no entries. Each entry
  // needs at least 12 bytes: an 8-byte target and a 4-byte text length.
  if (BV_TRY(r.read_bool())) {
    const uint64_t count = BV_TRY(r.read_bounded_count(12));
    std::vector<model::TemplateAttachment> entries;
    entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t target = BV_TRY(r.read_u64());
      entries.push_back({AtomId(static_cast<size_t>(target)), BV_TRY(r.read_text())});
    }
    // The factory may refuse the entries, and its error then becomes an invalid-molecule error for
    // the whole payload.
    auto order = model::TemplateAttachmentOrder::new_(std::move(entries));
    if (!order) return std::unexpected(invalid_molecule(order.error()));
    p.set_template_attachment_order(std::move(*order));
  }
  return model::Atom(std::move(p), AtomId(static_cast<size_t>(id)), element);
}

// The ids are read into locals first because the evaluation order of call arguments is
// unspecified, and reading inside the Bond::new_ call could swap begin and end.
ArchiveResult<model::Bond> read_bond(PayloadReader& r) {
  const uint64_t id = BV_TRY(r.read_u64());
  const uint64_t begin = BV_TRY(r.read_u64());
  const uint64_t end = BV_TRY(r.read_u64());
  // Order and direction pass through record enums, which separates the stored codes from the
  // model's numbering. Stereo is cast directly and has no such layer.
  const auto order =
      records::model_bond_order(static_cast<records::BondOrderRecord>(BV_TRY(r.read_enum(22, "BondOrder"))));
  const auto stereo = static_cast<model::BondStereo>(BV_TRY(r.read_enum(8, "BondStereo")));
  const auto direction = records::model_bond_direction(
      static_cast<records::BondDirectionRecord>(BV_TRY(r.read_enum(7, "BondDirection"))));
  auto b = model::Bond::new_(BondId(static_cast<size_t>(id)), AtomId(static_cast<size_t>(begin)),
                             AtomId(static_cast<size_t>(end)), order);
  b.stereo = stereo;
  b.direction = direction;
  b.is_aromatic = BV_TRY(r.read_bool());
  b.is_conjugated = BV_TRY(r.read_bool());
  // Stereo atoms come as a pair or not at all; without the flag the list stays as Bond::new_ left
  // it.
  if (BV_TRY(r.read_bool())) {
    const uint64_t first = BV_TRY(r.read_u64());
    const uint64_t second = BV_TRY(r.read_u64());
    b.stereo_atoms = {AtomId(static_cast<size_t>(first)), AtomId(static_cast<size_t>(second))};
  }
  b.unknown_stereo = BV_TRY(r.read_bool());
  b.set_rare(&model::BondRareFields::temporary_flags, BV_TRY(r.read_u64()));
  BV_TRY(fill_store(b.properties, BV_TRY(read_property_store(r)), "bond property key cannot be empty"));
  return b;
}

// Keys strictly ascending in byte order; the first may be empty.
ArchiveResult<model::ConformerProps> read_text_map(PayloadReader& r) {
  // Each entry needs at least two 4-byte lengths, hence 8.
  const uint64_t count = BV_TRY(r.read_bounded_count(8));
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    auto key = BV_TRY(r.read_bytes());
    auto value = BV_TRY(r.read_bytes());
    entries.emplace_back(std::string(key.begin(), key.end()), std::string(value.begin(), value.end()));
  }
  // Comparing neighbours is enough to prove the whole list strictly ascending. Keys "a", "b", "b"
  // fail at i = 2, because "b" is not less than itself. This gives a map one accepted byte order
  // and keeps a duplicate from being silently dropped by the insertion below.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (!(entries[i - 1].first < entries[i].first)) {
      return std::unexpected(invalid_archive("unordered or duplicate native scalar map key"));
    }
  }
  model::ConformerProps out;
  // The keys are already sorted, so the hint at the end is always the right place and no search is
  // needed.
  for (auto& [key, value] : entries) out.emplace_hint(out.end(), std::move(key), std::move(value));
  return out;
}

// Callers first limit the code to 0 or 1 through read_enum, so the second branch stands for
// exactly 1.
model::CoordinateDimension dimension(uint8_t code) {
  return code == 0 ? model::CoordinateDimension::TwoD : model::CoordinateDimension::ThreeD;
}

// Reads all 2D conformers, then all 3D ones, and last the optional order in which the two kinds
// were interleaved at the source. The 16-byte minimum is an id, a point count and a property
// count; a 3D conformer adds its is_3d byte, giving 17.
ArchiveResult<model::CoordinateBlock> read_coordinates(PayloadReader& r) {
  model::CoordinateBlock c;
  const uint64_t n2 = BV_TRY(r.read_bounded_count(16));
  c.conformers_2d.reserve(n2);
  for (uint64_t i = 0; i < n2; ++i) {
    model::Conformer2D conformer;
    conformer.id = BV_TRY(r.read_u64());
    const uint64_t points = BV_TRY(r.read_bounded_count(16));
    conformer.coords.reserve(points);
    for (uint64_t k = 0; k < points; ++k) {
      // x is read in its own statement so that it is plainly taken before y.
      const double x = BV_TRY(r.read_f64());
      conformer.coords.push_back({x, BV_TRY(r.read_f64())});
    }
    conformer.props = BV_TRY(read_text_map(r));
    c.conformers_2d.push_back(std::move(conformer));
  }
  const uint64_t n3 = BV_TRY(r.read_bounded_count(17));
  c.conformers_3d.reserve(n3);
  for (uint64_t i = 0; i < n3; ++i) {
    model::Conformer3D conformer;
    conformer.id = BV_TRY(r.read_u64());
    const uint64_t points = BV_TRY(r.read_bounded_count(24));
    conformer.coordinates.reserve(points);
    for (uint64_t k = 0; k < points; ++k) {
      model::Point3D p{};
      for (double& v : p) v = BV_TRY(r.read_f64());
      conformer.coordinates.push_back(p);
    }
    conformer.is_3d = BV_TRY(r.read_bool());
    conformer.props = BV_TRY(read_text_map(r));
    c.conformers_3d.push_back(std::move(conformer));
  }
  if (BV_TRY(r.read_bool()))
    c.source_coordinate_dim = dimension(BV_TRY(r.read_enum(2, "CoordinateDimension")));
  if (BV_TRY(r.read_bool())) {
    const uint64_t count = BV_TRY(r.read_bounded_count(1));
    std::vector<model::CoordinateDimension> order;
    order.reserve(count);
    uint64_t two_d = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t code = BV_TRY(r.read_enum(2, "CoordinateDimension"));
      two_d += code == 0 ? 1 : 0;
      order.push_back(dimension(code));
    }
    // The order list must name each conformer exactly once by kind. For 2D, 3D, 2D the count is 3
    // and two_d is 2, so the block must hold two 2D conformers and one 3D conformer.
    if (two_d != c.conformers_2d.size() || count - two_d != c.conformers_3d.size()) {
      return std::unexpected(invalid_archive("native conformer occurrence order disagreement"));
    }
    c.source_conformer_order = std::move(order);
  }
  return c;
}

ArchiveResult<std::vector<model::StereoGroup>> read_stereo_groups(PayloadReader& r) {
  const uint64_t count = BV_TRY(r.read_bounded_count(1));
  std::vector<model::StereoGroup> out;
  // The count was bounded at only one byte per group, so the reservation is capped separately. The
  // member lists below are bounded at their true 8 bytes per id and can reserve the count
  // directly.
  out.reserve(r.reservable(count, kMinStereoRecord));
  for (uint64_t i = 0; i < count; ++i) {
    const auto id = BV_TRY(read_optional_u32(r));
    const uint32_t write_id = BV_TRY(r.read_u32());
    const auto kind = static_cast<model::StereoGroupKind>(BV_TRY(r.read_enum(3, "StereoGroupKind")));
    std::vector<AtomId> atoms;
    const uint64_t atom_count = BV_TRY(r.read_bounded_count(8));
    atoms.reserve(atom_count);
    for (uint64_t k = 0; k < atom_count; ++k) atoms.emplace_back(static_cast<size_t>(BV_TRY(r.read_u64())));
    std::vector<BondId> bonds;
    const uint64_t bond_count = BV_TRY(r.read_bounded_count(8));
    bonds.reserve(bond_count);
    for (uint64_t k = 0; k < bond_count; ++k) bonds.emplace_back(static_cast<size_t>(BV_TRY(r.read_u64())));
    // The factory checks kind and members together and may refuse them. The two ids are not among
    // its arguments and are set afterwards.
    auto group = model::StereoGroup::new_(kind, std::move(atoms), std::move(bonds));
    if (!group) return std::unexpected(ArchiveError(ArchiveError::StereoGroup{std::move(group).error()}));
    group->id = id;
    group->write_id = write_id;
    out.push_back(std::move(*group));
  }
  return out;
}

ArchiveResult<model::properties::MoleculeProperties> read_molecule_properties(PayloadReader& r) {
  model::properties::MoleculeProperties m;
  m.name = BV_TRY(read_optional_text(r));
  BV_TRY(fill_store(m.props, BV_TRY(read_property_store(r)), "property key must not be empty"));
  // A data field is two byte strings, so two 4-byte lengths are its minimum. A property list below
  // needs 9: a target byte, a name length and a row count.
  const uint64_t fields = BV_TRY(r.read_bounded_count(8));
  m.sdf_data_fields.reserve(fields);
  for (uint64_t i = 0; i < fields; ++i) {
    // The name must be read before the emplace_back call, since its arguments could otherwise be
    // evaluated value first and exchange the two strings.
    auto name = text_of(BV_TRY(r.read_bytes()));
    m.sdf_data_fields.emplace_back(std::move(name), text_of(BV_TRY(r.read_bytes())));
  }
  const uint64_t lists = BV_TRY(r.read_bounded_count(9));
  m.sdf_property_lists.reserve(lists);
  for (uint64_t i = 0; i < lists; ++i) {
    model::properties::SdfPropertyList list;
    list.target = static_cast<model::properties::SdfPropertyListTarget>(BV_TRY(r.read_enum(2, "SdfPropertyListTarget")));
    list.name = text_of(BV_TRY(r.read_bytes()));
    const uint64_t rows = BV_TRY(r.read_bounded_count(1));
    list.values.reserve(rows);
    for (uint64_t k = 0; k < rows; ++k) {
      // Rows without a value are kept as empty optionals, so the position of each later row is
      // preserved.
      if (BV_TRY(r.read_bool())) {
        list.values.emplace_back(BV_TRY(read_property_value(r)));
      } else {
        list.values.emplace_back(std::nullopt);
      }
    }
    m.sdf_property_lists.push_back(std::move(list));
  }
  return m;
}

// The two extents say how many atom and bond rows the ring data covers. They may be smaller than
// the topology but not larger: with 6 atoms, 4 or 6 is accepted and 7 is refused before
// decode_ring_info uses it.
ArchiveResult<std::optional<rings::RingInfo>> read_ring_slot(PayloadReader& r, uint64_t atoms,
                                                             uint64_t bonds) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  const uint32_t a = BV_TRY(r.read_u32());
  const uint32_t b = BV_TRY(r.read_u32());
  if (a > atoms || b > bonds) return std::unexpected(invalid_archive("native ring extent exceeds topology"));
  return BV_TRY(decode_ring_info(r, a, b));
}

ArchiveResult<std::vector<int32_t>> read_i32_table(PayloadReader& r) {
  const uint64_t count = BV_TRY(r.read_bounded_count(4));
  std::vector<int32_t> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) out.push_back(BV_TRY(r.read_i32()));
  return out;
}

// Takes the atom and bond counts from the payload rather than from a topology, which does not
// exist yet at this point.
ArchiveResult<ArchiveDerived> read_derived_part(PayloadReader& r, uint64_t atoms, uint64_t bonds) {
  ArchiveDerived d;
  d.explicit_validity = BV_TRY(read_optional_u16(r));
  d.ring_info_a = BV_TRY(read_ring_slot(r, atoms, bonds));
  d.ring_info_b = BV_TRY(read_ring_slot(r, atoms, bonds));
  if (BV_TRY(r.read_bool())) {
    auto explicit_valence = BV_TRY(read_i32_table(r));
    auto implicit_hydrogens = BV_TRY(read_i32_table(r));
    // Both tables are indexed by atom, so each needs one row per atom; a shorter one would leave
    // atoms without an entry.
    if (explicit_valence.size() != atoms || implicit_hydrogens.size() != atoms) {
      return std::unexpected(invalid_archive("native valence row count disagreement"));
    }
    d.valence_cache = valence::ValenceCache{std::move(explicit_valence), std::move(implicit_hydrogens)};
  }
  d.legacy_flag_3 = BV_TRY(r.read_bool());
  d.legacy_flag_4 = BV_TRY(r.read_bool());
  return d;
}

}  // namespace

// Parsing comes first and model checks second, so a truncated or overlong payload is reported as
// such before the topology is examined.
ArchiveResult<ArchiveState> decode_state(std::span<const uint8_t> payload) {
  PayloadReader r(payload);
  const uint64_t atom_count = BV_TRY(r.read_bounded_count(1));
  // With 430 bytes left, a count of 400 passes the one-byte bound although at most 10 atoms of 43
  // bytes fit. Capping the reservation keeps a false count from claiming memory; the loop then
  // fails when the bytes run out.
  std::vector<model::Atom> atoms = model::TopologyBlock::atom_rows(r.reservable(atom_count, kMinAtomRecord));
  for (uint64_t i = 0; i < atom_count; ++i) atoms.push_back(BV_TRY(read_atom(r)));
  const uint64_t bond_count = BV_TRY(r.read_bounded_count(1));
  std::vector<model::Bond> bonds = model::TopologyBlock::bond_rows(r.reservable(bond_count, kMinBondRecord));
  for (uint64_t i = 0; i < bond_count; ++i) bonds.push_back(BV_TRY(read_bond(r)));

  // The stored adjacency is held aside until the topology exists to compare it with.
  const uint64_t row_count = BV_TRY(r.read_bounded_count(4));
  std::vector<std::vector<AdjacencyEntry>> rows;
  rows.reserve(row_count);
  for (uint64_t i = 0; i < row_count; ++i) {
    const uint64_t entries = BV_TRY(r.read_bounded_count(16));
    std::vector<AdjacencyEntry> row;
    row.reserve(entries);
    for (uint64_t k = 0; k < entries; ++k) {
      const uint64_t neighbor = BV_TRY(r.read_u64());
      const uint64_t bond = BV_TRY(r.read_u64());
      row.emplace_back(AtomId(static_cast<size_t>(neighbor)), BondId(static_cast<size_t>(bond)));
    }
    rows.push_back(std::move(row));
  }

  auto coordinates = BV_TRY(read_coordinates(r));
  const uint64_t group_count = BV_TRY(r.read_bounded_count(1));
  std::vector<model::SubstanceGroup> groups;
  groups.reserve(r.reservable(group_count, kMinGroupRecord));
  for (uint64_t i = 0; i < group_count; ++i) groups.push_back(BV_TRY(read_substance_group(r)));
  auto stereo_groups = BV_TRY(read_stereo_groups(r));
  auto properties = BV_TRY(read_molecule_properties(r));
  auto derived = BV_TRY(read_derived_part(r, atom_count, bond_count));
  // Leftover bytes are an error, so data appended to a valid payload is not silently ignored.
  if (!r.at_end()) return std::unexpected(invalid_archive("trailing NativeStateV2 bytes"));

  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(groups),
                                                   std::move(stereo_groups));
  if (!topology) return std::unexpected(invalid_molecule(topology.error()));
  // This must precede the loop, which uses the row index as an atom index; extra rows would ask
  // for neighbours of atoms that do not exist.
  if (rows.size() != topology->atom_count()) {
    return std::unexpected(invalid_archive("native adjacency row count disagreement"));
  }
  const auto& adjacency = topology->adjacency();
  for (size_t a = 0; a < rows.size(); ++a) {
    const auto validated = adjacency.neighbors(a);
    const auto& stored = rows[a];
    bool same = validated.size() == stored.size();
    // Entries are compared by position, so the right neighbours in another order still fail. The
    // test on same stops the loop at the first difference and skips it when the lengths differ,
    // which keeps both indexes in range.
    for (size_t k = 0; same && k < stored.size(); ++k) {
      same = validated[k].neighbor == stored[k].neighbor && validated[k].bond == stored[k].bond;
    }
    if (!same) return std::unexpected(invalid_archive("native adjacency disagrees with validated topology"));
  }
  // The adjacency reference points into the topology, so the comparison has to be finished before
  // the topology is moved away.
  ArchiveState state{std::move(*topology), std::move(coordinates), std::move(properties), std::move(derived)};
  BV_TRY(check_archive_state(state));
  return state;
}

}  // namespace brevantis::archive::native_state_v2
