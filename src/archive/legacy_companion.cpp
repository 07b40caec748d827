/*
 * Encodes an ArchiveState into the old raw molecule payload, byte for byte in the layout that
 * read_legacy_payload takes apart. encode_legacy_payload writes the version byte and then drives
 * one LegacyWriter through atoms, bonds, coordinates, substance groups, stereo groups and the
 * molecule; fields carry no tags, so this order is the format. The computed records, looked up by
 * position, tell the writer how each atom, bond and molecule map once stated its computed names.
 * Too many atoms, bonds or 2D points end the encoding at once, while other problems are recorded
 * in the shared PayloadWriter, whose finish() gives the result.
 */
#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "archive/legacy_payload.hpp"
#include "archive/records/bond.hpp"
#include "archive/ring_restore.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::archive {

namespace {

// The first value past 32 bits, 4294967296, so tests use >= and 4294967295 still passes.
constexpr uint64_t kU32Past = uint64_t{1} << 32;

// Appends to one PayloadWriter in call order. It keeps only a view of the computed records, so the
// caller's array must outlive the writer.
class LegacyWriter {
 public:
  LegacyWriter(uint8_t version, std::span<const LegacyComputedRecord> computed)
      : version_(version), computed_(computed) {}

  // Public because encode_legacy_payload writes single bytes straight to it and takes the finished
  // payload out of it.
  PayloadWriter w;

  // A count or index that does not fit is recorded and the encoding goes on.
  void field(uint64_t v) {
    // The cast keeps the low 32 bits, so 4294967296 goes out as 0 after its error is recorded.
    // Callers therefore need no check of their own.
    if (v >= kU32Past)
      w.record(invalid_archive(fmt::format("count or index does not fit legacy u32: {}", v)));
    w.write_u32(static_cast<uint32_t>(v));
  }
  void text(std::string_view t) { w.write_checked_text(t); }
  // A presence flag, then the value only when there is one; the reader decides from the flag
  // whether four more bytes follow.
  void optional_u32(const std::optional<uint32_t>& v) {
    w.write_bool(v.has_value());
    if (v) w.write_u32(*v);
  }
  void optional_text(const std::optional<model::properties::PropertyText>& t) {
    w.write_bool(t.has_value());
    if (t) text(t->view());
  }
  template <class Id>
  void ids(const std::vector<Id>& v) {
    field(v.size());
    for (const auto& id : v) field(id.value);
  }
  void texts(const std::vector<model::properties::PropertyText>& v) {
    field(v.size());
    for (const auto& t : v) text(t.view());
  }

  // The record of entity `index` (atoms, then bonds, then the molecule).
  const LegacyComputedRecord* record(size_t index) {
    // On null the caller carries on: properties() treats the map as having no record and
    // computed_names() writes nothing.
    if (index < computed_.size()) return &computed_[index];
    w.record(invalid_archive("legacy computed records do not cover the state"));
    return nullptr;
  }

  void properties(const model::properties::PropertyStore& store, const LegacyComputedRecord* r) {
    const model::properties::PropertyValue* list = store.get(model::properties::kComputedPropsKey);
    // A computed list that the old map did not hold as an entry of its own is left out of the map,
    // since its names belong in the separate name list. A list of another kind, or one without a
    // record, is written like any other entry.
    const bool rebuilt = list != nullptr && list->kind() == model::PropertyValueKind::StringVector &&
                         r != nullptr && !r->own_entry;
    // The count must leave out the entry skipped below, or the reader would take the bytes after
    // the map for another pair: three entries, one of them a rebuilt list, give 2.
    field(store.size() - (rebuilt ? 1 : 0));
    for (const auto* entry : store.sorted_entries()) {
      const bool is_list = entry->key.view() == model::properties::kComputedPropsKey;
      if (is_list && rebuilt) continue;
      text(entry->key.view());
      // When the record kept an earlier value for the list entry, that value is written in place
      // of the one now in the store, so the old text comes back.
      const model::properties::PropertyValue& value = is_list && r != nullptr && r->saved ? *r->saved : entry->value;
      text(model::properties::property_string::property_value_text(value));
    }
  }

  // Writes the name list that follows each atom, bond and molecule map from version 3 on. Earlier
  // versions have no such list, so not even a zero count may be written for them.
  void computed_names(const model::properties::PropertyStore& store, const LegacyComputedRecord* r) {
    if (version_ < 3 || r == nullptr) return;
    // The map already carried the list as its own entry, so the store's list is no measure of the
    // separate names and the recorded ones are written unchanged.
    if (r->own_entry) {
      write_names(r->names);
      return;
    }
    std::vector<std::string> names;
    if (const model::properties::PropertyValue* list = store.get(model::properties::kComputedPropsKey)) {
      auto texts = list->as_string_vector();
      if (!texts) {
        w.record(invalid_molecule_text(fmt::format("property value has kind {}, expected {}",
                                                   enum_name(list->kind()),
                                                   enum_name(model::PropertyValueKind::StringVector))));
        return;
      }
      // The set sorts and removes duplicates, giving the form in which the reader stores names: a
      // list of b, a, b becomes a, b. Without it the comparison below would fail on order alone.
      std::set<std::string> unique;
      for (const auto& t : **texts) unique.emplace(t.view());
      names.assign(unique.begin(), unique.end());
    }
    // With no list in the store `names` is empty, so a record that still holds names also counts
    // as a disagreement.
    if (names != r->names) {
      w.record(invalid_archive(
          fmt::format("canonical computed membership disagrees with old wire in {}", r->label)));
      return;
    }
    write_names(names);
  }

  ArchiveResult<void> atoms(const model::TopologyBlock& topology) {
    if (topology.atom_count() >= kU32Past)
      return std::unexpected(ArchiveError(ArchiveError::TooManyAtoms{topology.atom_count()}));
    w.write_u32(static_cast<uint32_t>(topology.atom_count()));
    for (size_t i = 0; i < topology.atom_count(); ++i) {
      const auto& atom = topology.atoms()[i];
      const auto& p = atom.properties;
      w.write_u8(atom.element);
      // Signed values travel as their byte pattern: a charge of -1 is written as 255 and the
      // reader casts it back to int8_t.
      w.write_u8(static_cast<uint8_t>(p.formal_charge));
      optional_u32(p.rare().isotope ? std::optional<uint32_t>(*p.rare().isotope) : std::nullopt);
      w.write_u8(static_cast<uint8_t>(p.chiral_tag));
      optional_u32(p.rare().chiral_permutation);
      w.write_bool(p.unknown_stereo);
      // Two optional signed values in fixed order, parity before inversion flag; swapping them
      // would still decode, but into the wrong fields.
      for (const auto* v : {&p.rare().mol_parity, &p.rare().mol_inversion_flag}) {
        w.write_bool(v->has_value());
        if (*v) w.write_i32(**v);
      }
      w.write_u8(static_cast<uint8_t>(p.radical_electrons));
      w.write_bool(p.is_aromatic);
      w.write_u8(static_cast<uint8_t>(p.hybridization));
      optional_u32(p.rare().atom_map);
      w.write_bool(p.no_implicit);
      w.write_bool(p.implicit_hydrogen);
      w.write_u8(p.explicit_hydrogens);
      field(p.rare().tracked_isotopic_hydrogens.size());
      for (uint16_t h : p.rare().tracked_isotopic_hydrogens) w.write_u32(h);
      // The reader refuses a payload in which this flag is set.
      w.write_u8(0);  // query marker
      const auto* r = record(i);
      properties(p.props, r);
      computed_names(p.props, r);
      // Only the presence of residue data is written, not the data.
      w.write_bool(static_cast<bool>(p.rare().pdb_residue_info));
    }
    return {};
  }

  ArchiveResult<void> bonds(const model::TopologyBlock& topology) {
    if (topology.bond_count() >= kU32Past)
      return std::unexpected(ArchiveError(ArchiveError::TooManyBonds{topology.bond_count()}));
    w.write_u32(static_cast<uint32_t>(topology.bond_count()));
    for (size_t i = 0; i < topology.bond_count(); ++i) {
      const auto& b = topology.bonds()[i];
      field(b.begin.value);
      field(b.end.value);
      w.write_u8(static_cast<uint8_t>(records::bond_order_record(b.order)));
      w.write_u8(static_cast<uint8_t>(b.stereo));
      w.write_u8(static_cast<uint8_t>(records::bond_direction_record(b.direction)));
      w.write_bool(b.is_aromatic);
      w.write_bool(b.is_conjugated);
      // Stereo atoms are written only as an exact pair; any other number goes out as absent.
      const bool pair = b.stereo_atoms.size() == 2;
      w.write_bool(pair);
      if (pair) {
        field(b.stereo_atoms[0].value);
        field(b.stereo_atoms[1].value);
      }
      w.write_bool(b.unknown_stereo);
      w.write_u8(0);  // query marker
      // Bond records follow all atom records: with 3 atoms, bond 0 uses record 3.
      const auto* r = record(topology.atom_count() + i);
      properties(b.properties, r);
      computed_names(b.properties, r);
    }
    return {};
  }

  ArchiveResult<void> coordinates(const model::CoordinateBlock& c) {
    w.write_bool(!c.conformers_2d.empty());
    // The format has room for one 2D conformer, so only the first is written.
    if (!c.conformers_2d.empty()) {
      const auto& points = c.conformers_2d.front().coords;
      if (points.size() >= kU32Past)
        return std::unexpected(ArchiveError(ArchiveError::TooManyAtoms{points.size()}));
      w.write_u32(static_cast<uint32_t>(points.size()));
      for (const auto& p : points) {
        w.write_f64(p[0]);
        w.write_f64(p[1]);
      }
    }
    field(c.conformers_3d.size());
    for (size_t i = 0; i < c.conformers_3d.size(); ++i) {
      const auto& conformer = c.conformers_3d[i];
      // The position is written as the conformer's id, not the id it holds: two conformers get 0
      // and 1.
      field(i);
      field(conformer.coordinates.size());
      for (const auto& p : conformer.coordinates) {
        for (double v : p) w.write_f64(v);
      }
      w.write_bool(conformer.is_3d);
      field(conformer.props.size());
      for (const auto& [key, value] : conformer.props) {
        text(key);
        text(value);
      }
    }
    // 0 stands for no stated dimension, 1 for 2D and 2 for 3D.
    uint8_t dimension = 0;
    if (c.source_coordinate_dim)
      dimension = *c.source_coordinate_dim == model::CoordinateDimension::TwoD ? 1 : 2;
    w.write_u8(dimension);
    if (version_ >= 2) w.write_u8(1);  // topology trust
    return {};
  }

  // Shifts the code by one so that 0 can mean absent. Code 3 is the one that carries free text: it
  // goes out as 4 followed by the text, while code 1 is just the byte 2.
  template <class Code>
  void text_code(const std::optional<std::pair<Code, const model::properties::PropertyText*>>& c) {
    if (!c) {
      w.write_u8(0);
      return;
    }
    w.write_u8(static_cast<uint8_t>(static_cast<uint8_t>(c->first) + 1));
    if (static_cast<uint8_t>(c->first) == 3) text(c->second->view());
  }

  void substance_group(const model::SubstanceGroup& g) {
    field(g.id.value);
    optional_u32(g.sequence_id);
    optional_u32(g.external_id);
    w.write_u8(static_cast<uint8_t>(g.kind.code));
    if (g.kind.code == model::SubstanceGroupKindCode::Generic) text(g.kind.generic.view());
    ids(g.atoms);
    ids(g.bonds);
    // Contained bonds are a list of their own, picked in the order of g.bonds: bonds 4, 7, 9 with
    // only 7 marked give the list 7. Other roles are not written.
    std::vector<BondId> contained;
    for (const BondId b : g.bonds) {
      const auto it = g.bond_roles.find(b);
      if (it != g.bond_roles.end() && it->second == model::SGroupBondRole::Contained) contained.push_back(b);
    }
    ids(contained);
    ids(g.parent_atoms);
    w.write_bool(g.parent.has_value());
    if (g.parent) field(g.parent->value);
    optional_text(g.label);
    if (g.connection) {
      text_code(std::optional(std::pair{g.connection->code, &g.connection->unknown}));
    } else {
      // The template argument is spelled out because it cannot be deduced from nullopt.
      text_code<model::SGroupConnectionCode>(std::nullopt);
    }
    optional_text(g.subtype);
    if (g.bracket_style) {
      text_code(std::optional(std::pair{g.bracket_style->code, &g.bracket_style->unknown}));
    } else {
      text_code<model::SGroupBracketStyleCode>(std::nullopt);
    }
    optional_text(g.expansion_state);
    optional_text(g.class_);
    optional_u32(g.component_number);
    w.write_bool(g.display.has_value());
    if (g.display) {
      field(g.display->brackets.size());
      for (const auto& bracket : g.display->brackets) {
        for (size_t k = 0; k < 2; ++k) {
          // Each bracket takes two points of x and y, 32 bytes; a missing point is filled with a
          // default one to keep that size.
          const model::Point3 p = k < bracket.points.size() ? bracket.points[k] : model::Point3{};
          w.write_f64(p[0]);
          w.write_f64(p[1]);
        }
      }
      w.write_bool(g.display->field_position.has_value());
      if (g.display->field_position) {
        w.write_f64((*g.display->field_position)[0]);
        w.write_f64((*g.display->field_position)[1]);
      }
      optional_text(g.display->display_tag);
    }
    w.write_bool(g.data.has_value());
    if (g.data) {
      for (const auto* t : {&g.data->field_name, &g.data->field_type, &g.data->field_info,
                            &g.data->field_display, &g.data->units, &g.data->query_type, &g.data->query_op}) {
        optional_text(*t);
      }
      texts(g.data->values);
    }
    field(g.attach_points.size());
    for (const auto& a : g.attach_points) {
      field(a.atom.value);
      w.write_bool(a.leaving_atom.has_value());
      if (a.leaving_atom) field(a.leaving_atom->value);
      optional_text(a.label);
      optional_u32(a.order);
    }
    field(g.cstates.size());
    for (const auto& c : g.cstates) {
      field(c.bond.value);
      w.write_f64(c.vector[0]);
      w.write_f64(c.vector[1]);
    }
    // Groups have no computed record, so the map is written whole and no name list follows it.
    properties(g.props, nullptr);
    texts(g.data_fields);
  }

  void molecule(const model::properties::MoleculeProperties& m, size_t record_index) {
    optional_text(m.name);
    const auto* r = record(record_index);
    properties(m.props, r);
    computed_names(m.props, r);
    field(m.sdf_data_fields.size());
    for (const auto& [name, value] : m.sdf_data_fields) {
      text(name.view());
      text(value.view());
    }
    field(m.sdf_property_lists.size());
    for (const auto& list : m.sdf_property_lists) {
      w.write_u8(static_cast<uint8_t>(list.target));
      text(list.name.view());
      field(list.values.size());
      for (const auto& v : list.values) {
        w.write_bool(v.has_value());
        if (v) text(model::properties::property_string::property_value_text(*v));
      }
    }
  }

 private:
  void write_names(const std::vector<std::string>& names) {
    field(names.size());
    for (const auto& n : names) text(n);
  }

  uint8_t version_;
  std::span<const LegacyComputedRecord> computed_;
};

}  // namespace

ArchiveResult<std::vector<uint8_t>> encode_legacy_payload(const ArchiveState& state, uint8_t version,
                                                          std::span<const LegacyComputedRecord> computed) {
  LegacyWriter out(version, computed);
  out.w.write_u8(version);
  // Atoms, bonds and coordinates can fail outright; the calls after them only record errors, which
  // is why they are not checked.
  if (auto ok = out.atoms(state.topology); !ok) return std::unexpected(std::move(ok).error());
  if (auto ok = out.bonds(state.topology); !ok) return std::unexpected(std::move(ok).error());
  if (auto ok = out.coordinates(state.coordinates); !ok) return std::unexpected(std::move(ok).error());
  out.field(state.topology.substance_groups().size());
  for (const auto& g : state.topology.substance_groups()) out.substance_group(g);
  out.field(state.topology.stereo_groups().size());
  for (const auto& g : state.topology.stereo_groups()) {
    out.optional_u32(g.id);
    out.w.write_u8(static_cast<uint8_t>(g.kind));
    out.ids(g.atoms);
    out.ids(g.bonds);
  }
  // The molecule's record comes last: 3 atoms and 2 bonds put it at index 5.
  out.molecule(state.properties, state.topology.atom_count() + state.topology.bond_count());
  return std::move(out.w).finish();
}

}  // namespace brevantis::archive
