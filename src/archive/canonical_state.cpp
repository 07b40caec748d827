/*
 * Reads the canonical-state payload front to back and lays its exact values over a state already
 * filled from the legacy payload. Small readers for property values, lists and ids feed the
 * appliers, each of which handles one part of the state. They share one PayloadReader, so the
 * calls must follow the payload's order and consume exactly what belongs to them. An applier
 * assigns its part only at its end, the ring and topology ones through a validating factory.
 */
#include "archive/canonical_state.hpp"

#include <set>
#include <string>
#include <variant>

#include "archive/derived1.hpp"
#include "archive/ring_restore.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::archive {

namespace {

// One property as read, before the marks are merged; computed says whether the name also goes into
// the list of computed names.
struct CanonicalEntry {
  std::string name;
  model::properties::PropertyValue value;
  bool computed = false;
};

// The tag byte picks the type, so a signed 5 (tag 1) and an unsigned 5 (tag 2) come back as
// different types.
ArchiveResult<model::properties::PropertyValue> read_property_value(PayloadReader& r) {
  const uint8_t tag = BV_TRY(r.read_u8());
  switch (tag) {
    case 0:
      return model::properties::PropertyValue::from_text(model::properties::PropertyText(BV_TRY(r.read_text())));
    case 1:
      return model::properties::PropertyValue::from_int(BV_TRY(r.read_i32()));
    case 2:
      return model::properties::PropertyValue::from_uint(BV_TRY(r.read_u32()));
    case 3: {
      const uint64_t n = BV_TRY(r.read_bounded_count(4));
      std::vector<int32_t> values;
      values.reserve(n);
      for (uint64_t i = 0; i < n; ++i) values.push_back(BV_TRY(r.read_i32()));
      return model::properties::PropertyValue::from_int_vector(std::move(values));
    }
    case 4:
      return model::properties::PropertyValue::from_double(BV_TRY(r.read_f64()));
    case 5:
      return model::properties::PropertyValue::from_bool(BV_TRY(r.read_bool()));
    default:
      return std::unexpected(ArchiveError(ArchiveError::InvalidEnumValue{tag, "PropertyValue"}));
  }
}

ArchiveResult<std::vector<CanonicalEntry>> read_canonical_property_list(PayloadReader& r) {
  const uint64_t n = BV_TRY(r.read_bounded_count(6));
  std::vector<CanonicalEntry> out;
  out.reserve(n);
  std::set<std::string> seen;
  for (uint64_t i = 0; i < n; ++i) {
    std::string name = BV_TRY(r.read_text());
    // The insert copies the name, so it can still be moved into the entry below. For the names a,
    // b, a the third fails here, before its value is read.
    if (name.empty() || !seen.insert(name).second) {
      return std::unexpected(invalid_archive("empty or duplicate ordered property name"));
    }
    auto value = BV_TRY(read_property_value(r));
    out.push_back({std::move(name), std::move(value), BV_TRY(r.read_bool())});
  }
  return out;
}

// The entries as a fresh store, the computed names merged into the
// "__computedProps" entry as the legacy reader merges them.
ArchiveResult<model::properties::PropertyStore> canonical_store(std::vector<CanonicalEntry> entries,
                                                    std::string_view empty_key_text) {
  std::vector<std::string> computed;
  std::vector<std::pair<std::string, model::properties::PropertyValue>> pairs;
  pairs.reserve(entries.size());
  for (auto& e : entries) {
    // Copied before the next line moves the name away.
    if (e.computed) computed.push_back(e.name);
    pairs.emplace_back(std::move(e.name), std::move(e.value));
  }
  auto merged = attach_computed_prop_names(std::move(pairs), computed, std::monostate{});
  model::properties::PropertyStore store;
  for (auto& [key, value] : merged.props) {
    if (key.empty()) return std::unexpected(invalid_molecule_text(empty_key_text));
    if (auto ok = store.insert(key, std::move(value)); !ok)
      return std::unexpected(invalid_molecule(ok.error()));
  }
  return store;
}

// Replaces the atom and bond counts of a held ring cache. decode_ring_info fills in the counts of
// the whole molecule, so a cache with smaller ones gets them back here. An empty slot reads
// nothing: the payload holds two numbers per filled slot, and reading them for an empty one would
// shift everything that follows.
ArchiveResult<void> apply_ring_extents(PayloadReader& r, std::optional<rings::RingInfo>& slot, size_t atoms,
                                       size_t bonds) {
  if (!slot) return {};
  const uint32_t a = BV_TRY(r.read_u32());
  const uint32_t b = BV_TRY(r.read_u32());
  // With 6 atoms and 6 bonds, the pair 5, 6 passes for an initialized cache and 7, 6 fails; an
  // uninitialized cache must carry 0, 0.
  if (a > atoms || b > bonds || ((a != 0 || b != 0) && !slot->initialized)) {
    return std::unexpected(invalid_archive("ring cache extents exceed topology or uninitialized state"));
  }
  // The parts are validated again under the new counts, and the slot keeps its old cache until
  // that succeeds.
  rings::RingInfo::StoredParts parts;
  parts.initialized = slot->initialized;
  parts.find_type = slot->find_type;
  parts.atom_count = a;
  parts.bond_count = b;
  parts.atom_rings = slot->atom_rings.to_table();
  parts.bond_rings = slot->bond_rings.to_table();
  parts.atom_ring_families = slot->atom_ring_families.to_table();
  parts.bond_ring_families = slot->bond_ring_families.to_table();
  parts.relevant_cycle_count = slot->relevant_cycle_count;
  parts.fused_rings = slot->fused_rings;
  parts.num_fused_bonds = slot->num_fused_bonds;
  auto info = rings::RingInfo::validate(std::move(parts));
  if (!info) return std::unexpected(invalid_molecule_text(info.error()));
  slot = std::move(*info);
  return {};
}

ArchiveResult<std::optional<model::TemplateAttachmentOrder>> read_template_order(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  const uint64_t n = BV_TRY(r.read_bounded_count(8));
  std::vector<model::TemplateAttachment> entries;
  entries.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t target = BV_TRY(r.read_u32());
    entries.push_back({AtomId(target), BV_TRY(r.read_text())});
  }
  auto order = model::TemplateAttachmentOrder::new_(std::move(entries));
  if (!order) return std::unexpected(invalid_molecule(order.error()));
  return std::move(*order);
}

// Overwrites the data of atoms and bonds that already exist, adding and removing no rows. The
// topology is assigned only when from_parts accepts the result; substance and stereo groups pass
// through unchanged.
ArchiveResult<void> apply_atoms_and_bonds(PayloadReader& r, model::TopologyBlock& topology) {
  auto atoms = topology.atoms();
  auto bonds = topology.bonds();
  BV_TRY(r.read_exact_count(atoms.size()));
  for (auto& atom : atoms) {
    auto& p = atom.properties;
    // The new store replaces the old one whole, so a property held only by the legacy state does
    // not survive.
    p.props =
        BV_TRY(canonical_store(BV_TRY(read_canonical_property_list(r)), "atom property key cannot be empty"));
    p.set_rare(&model::AtomRareFields::temporary_flags, BV_TRY(r.read_u64()));
    if (auto pdb = BV_TRY(r.read_pdb_residue_info())) {
      p.set_rare(&model::AtomRareFields::pdb_residue_info, std::move(*pdb));
    } else {
      // Absence is written out as well, otherwise a residue record from the legacy state would
      // remain.
      p.set_rare(&model::AtomRareFields::pdb_residue_info, std::nullopt);
    }
    p.set_template_attachment_order(BV_TRY(read_template_order(r)));
  }
  BV_TRY(r.read_exact_count(bonds.size()));
  for (auto& bond : bonds) {
    bond.properties =
        BV_TRY(canonical_store(BV_TRY(read_canonical_property_list(r)), "bond property key cannot be empty"));
    bond.set_rare(&model::BondRareFields::temporary_flags, BV_TRY(r.read_u64()));
  }
  auto rebuilt = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds),
                                                  topology.substance_groups(), topology.stereo_groups());
  if (!rebuilt) return std::unexpected(invalid_molecule(rebuilt.error()));
  topology = std::move(*rebuilt);
  return {};
}

// Reads both conformer lists in full before assigning either, so a failure in the second leaves
// the coordinates as they were. The new lists replace the old ones, and a count of zero clears
// them.
ArchiveResult<void> apply_conformers(PayloadReader& r, model::CoordinateBlock& coordinates, size_t atoms) {
  std::vector<model::Conformer2D> flat;
  const uint64_t n2 = BV_TRY(r.read_bounded_count(12));
  flat.reserve(n2);
  for (uint64_t i = 0; i < n2; ++i) {
    model::Conformer2D c;
    c.id = BV_TRY(r.read_u64());
    // A 2D point is two 8-byte doubles. The point count has to equal the atom count: for 3 atoms,
    // a count of 2 is refused before a coordinate is read.
    const uint64_t points = BV_TRY(r.read_bounded_count(16));
    if (points != atoms)
      return std::unexpected(ArchiveError(ArchiveError::DataLengthMismatch{atoms, points}));
    c.coords.reserve(points);
    for (uint64_t k = 0; k < points; ++k) {
      const double x = BV_TRY(r.read_f64());
      c.coords.push_back({x, BV_TRY(r.read_f64())});
    }
    c.props = BV_TRY(r.read_text_map());
    flat.push_back(std::move(c));
  }
  std::vector<model::Conformer3D> spatial;
  const uint64_t n3 = BV_TRY(r.read_bounded_count(13));
  spatial.reserve(n3);
  for (uint64_t i = 0; i < n3; ++i) {
    model::Conformer3D c;
    c.id = BV_TRY(r.read_u64());
    const uint64_t points = BV_TRY(r.read_bounded_count(24));
    if (points != atoms)
      return std::unexpected(ArchiveError(ArchiveError::DataLengthMismatch{atoms, points}));
    c.coordinates.reserve(points);
    for (uint64_t k = 0; k < points; ++k) {
      model::Point3D p{};
      for (double& v : p) v = BV_TRY(r.read_f64());
      c.coordinates.push_back(p);
    }
    c.is_3d = BV_TRY(r.read_bool());
    c.props = BV_TRY(r.read_text_map());
    spatial.push_back(std::move(c));
  }
  coordinates.conformers_2d = std::move(flat);
  coordinates.conformers_3d = std::move(spatial);
  return {};
}

ArchiveResult<std::vector<BondId>> read_u32_bonds(PayloadReader& r) {
  const uint64_t n = BV_TRY(r.read_bounded_count(4));
  std::vector<BondId> out;
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) out.emplace_back(BV_TRY(r.read_u32()));
  return out;
}

// Fills in geometry, bond lists and write ids for groups that are already there, matched by
// position, so both counts must equal those held.
ArchiveResult<void> apply_groups(PayloadReader& r, model::TopologyBlock& topology) {
  auto groups = topology.substance_groups();
  auto stereo = topology.stereo_groups();
  BV_TRY(r.read_exact_count(groups.size()));
  for (auto& g : groups) {
    // Brackets live inside display, and the state read earlier decides whether that exists; a
    // differing flag means the two payloads disagree about the group.
    if (BV_TRY(r.read_bool()) != g.display.has_value()) {
      return std::unexpected(invalid_archive("display presence mismatch"));
    }
    if (g.display) {
      // One bracket is three points of three doubles, 3 * 3 * 8 = 72 bytes.
      const uint64_t n = BV_TRY(r.read_bounded_count(72));
      std::vector<model::SGroupBracket> brackets;
      brackets.reserve(n);
      for (uint64_t i = 0; i < n; ++i) {
        model::SGroupBracket bracket;
        bracket.points.resize(3);
        for (auto& point : bracket.points) {
          for (double& v : point) v = BV_TRY(r.read_f64());
        }
        brackets.push_back(std::move(bracket));
      }
      g.display->brackets = std::move(brackets);
    }
    // One state is a 4-byte bond id and a vector of three doubles, 4 + 24 = 28 bytes.
    const uint64_t states = BV_TRY(r.read_bounded_count(28));
    std::vector<model::SGroupCState> cstates;
    cstates.reserve(states);
    for (uint64_t i = 0; i < states; ++i) {
      model::SGroupCState c;
      c.bond = BondId(BV_TRY(r.read_u32()));
      for (double& v : c.vector) v = BV_TRY(r.read_f64());
      cstates.push_back(c);
    }
    g.cstates = std::move(cstates);
    g.head_crossing_bonds = BV_TRY(read_u32_bonds(r));
    g.crossing_bond_correspondence = BV_TRY(read_u32_bonds(r));
  }
  BV_TRY(r.read_exact_count(stereo.size()));
  for (auto& s : stereo) s.write_id = BV_TRY(r.read_u32());
  auto rebuilt = model::TopologyBlock::from_parts(topology.atoms(), topology.bonds(), std::move(groups),
                                                  std::move(stereo));
  if (!rebuilt) return std::unexpected(invalid_molecule(rebuilt.error()));
  topology = std::move(*rebuilt);
  return {};
}

// Builds a full replacement and moves it in at the end. Name, properties and data fields are
// carried over from the held state; only the rows of the SDF lists take their values from the
// payload.
ArchiveResult<void> apply_molecule_properties(PayloadReader& r, model::properties::MoleculeProperties& properties) {
  BV_TRY(r.read_exact_count(properties.sdf_property_lists.size()));
  model::properties::MoleculeProperties out;
  out.name = properties.name;
  for (const auto& entry : properties.props.entries()) {
    if (entry.key.view().empty())
      return std::unexpected(invalid_molecule_text("property key must not be empty"));
    if (auto ok = out.props.insert(entry.key.view(), entry.value); !ok) {
      return std::unexpected(invalid_molecule(ok.error()));
    }
  }
  out.sdf_data_fields = properties.sdf_data_fields;
  for (const auto& held : properties.sdf_property_lists) {
    model::properties::SdfPropertyList list;
    list.target = static_cast<model::properties::SdfPropertyListTarget>(BV_TRY(r.read_enum(2, "SdfPropertyListTarget")));
    list.name = model::properties::PropertyText(BV_TRY(r.read_text()));
    const uint64_t rows = BV_TRY(r.read_bounded_count(1));
    // Target, name and row count must agree with the held list at the same position: a list of 4
    // rows cannot take a payload list of 3. Only then are the typed rows read.
    if (list.target != held.target || list.name != held.name || rows != held.values.size()) {
      return std::unexpected(invalid_archive("SDF property list carrier mismatch"));
    }
    list.values.reserve(rows);
    for (uint64_t i = 0; i < rows; ++i) {
      if (BV_TRY(r.read_bool())) {
        list.values.emplace_back(BV_TRY(read_property_value(r)));
      } else {
        list.values.emplace_back(std::nullopt);
      }
    }
    out.sdf_property_lists.push_back(std::move(list));
  }
  properties = std::move(out);
  return {};
}

// Bytes 2, 3, 3 give TwoD, ThreeD, ThreeD. A leading false gives no order, which differs from an
// order of length zero.
ArchiveResult<std::optional<std::vector<model::CoordinateDimension>>> read_source_order(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  const uint64_t n = BV_TRY(r.read_bounded_count(1));
  std::vector<model::CoordinateDimension> order;
  order.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t b = BV_TRY(r.read_u8());
    // Needed before the choice below, which takes anything but 2 as ThreeD.
    if (b != 2 && b != 3)
      return std::unexpected(ArchiveError(ArchiveError::InvalidEnumValue{b, "CoordinateDimension"}));
    order.push_back(b == 2 ? model::CoordinateDimension::TwoD : model::CoordinateDimension::ThreeD);
  }
  return order;
}

}  // namespace

ArchiveResult<void> apply_canonical_state(std::span<const uint8_t> payload, uint16_t version,
                                          ArchiveState& state) {
  PayloadReader r(payload);
  state.derived.explicit_validity = BV_TRY(r.read_u16());
  // Taken once, before the topology is replaced; apply_atoms_and_bonds insists on the same counts,
  // so they still hold for the conformers afterwards.
  const size_t atoms = state.topology.atom_count();
  const size_t bonds = state.topology.bond_count();
  BV_TRY(apply_ring_extents(r, state.derived.ring_info_a, atoms, bonds));
  BV_TRY(apply_ring_extents(r, state.derived.ring_info_b, atoms, bonds));
  BV_TRY(apply_atoms_and_bonds(r, state.topology));
  BV_TRY(apply_conformers(r, state.coordinates, atoms));
  BV_TRY(apply_groups(r, state.topology));
  BV_TRY(apply_molecule_properties(r, state.properties));
  // Cleared first so that a version 1 payload, which has no such part, ends without an order
  // whatever the state held before.
  state.coordinates.source_conformer_order.reset();
  if (version >= 2) state.coordinates.source_conformer_order = BV_TRY(read_source_order(r));
  // Leftover bytes are an error for either version; for example, an order appended to a version 1
  // payload is refused here.
  if (!r.at_end()) return std::unexpected(invalid_archive("trailing canonical state bytes"));
  return check_archive_state(state);
}

}  // namespace brevantis::archive
