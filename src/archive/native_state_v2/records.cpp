/*
 * Reads and writes the building blocks of the native payload: optional fields, text and index
 * lists, property values and stores, and whole substance groups. Readers pull fields from a
 * PayloadReader in a fixed order and hand back the first failure at once, while writers append to
 * a PayloadWriter that holds its first failure until the caller finishes it. The bytes carry no
 * field names or offsets, so the sequence of calls is the format, and a reader and its writer have
 * to change together. The substance group functions at the end are built from the smaller ones
 * before them.
 */
#include <algorithm>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "archive/native_state_v2/native_state_v2.hpp"
#include "archive/ring_restore.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::archive::native_state_v2 {

namespace {

// Copies the bytes as they stand. They come from read_bytes, which does not check for UTF-8, so
// text that is not valid UTF-8 still passes through here.
model::properties::PropertyText record_text_of(std::vector<uint8_t> bytes) {
  return model::properties::PropertyText(std::string(bytes.begin(), bytes.end()));
}

// Payload tags of property values against the model's kind numbering: the
// payload puts Double and Bool before StringVector.
constexpr uint8_t kModelKindOfTag[7] = {0, 1, 2, 3, 5, 6, 4};
// Inverse of the table above, so both must change together. Payload tag 4 is model kind 5, and
// kind 5 maps back to tag 4; tag 6 is kind 4, and kind 4 maps back to tag 6.
constexpr uint8_t kTagOfModelKind[7] = {0, 1, 2, 3, 6, 4, 5};

// Shared by both ways a role entry can be refused: out of order, or naming a bond outside the
// group.
ArchiveError sparse_role_error() { return invalid_archive("invalid native sparse role record"); }

// Reads a presence flag, then a code from 0 to 3, and a text only when the code is 3. For codes 0
// to 2 no text bytes follow and the returned text stays default, so reading one regardless would
// swallow the next field.
template <class Code>
ArchiveResult<std::optional<std::pair<Code, model::properties::PropertyText>>> read_text_code(PayloadReader& r,
                                                                                  std::string_view name) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  const uint8_t code = BV_TRY(r.read_enum(4, name));
  model::properties::PropertyText text;
  if (code == 3) text = record_text_of(BV_TRY(r.read_bytes()));
  return std::pair{static_cast<Code>(code), std::move(text)};
}

ArchiveResult<std::optional<model::SGroupDisplay>> read_sgroup_display(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  model::SGroupDisplay d;
  // A bracket takes exactly 72 bytes, three points of three 8-byte doubles. Bounding the count by
  // that keeps the reserve below in proportion to the bytes that are left.
  const uint64_t count = BV_TRY(r.read_bounded_count(72));
  d.brackets.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    model::SGroupBracket bracket;
    bracket.points.resize(3);
    for (auto& point : bracket.points) {
      for (double& v : point) v = BV_TRY(r.read_f64());
    }
    d.brackets.push_back(std::move(bracket));
  }
  if (BV_TRY(r.read_bool())) {
    // Only x and y are in the payload; z is set to zero here, and the writer leaves it out.
    const double x = BV_TRY(r.read_f64());
    const double y = BV_TRY(r.read_f64());
    d.field_position = model::Point3{x, y, 0.0};
  }
  d.display_tag = BV_TRY(read_optional_text(r));
  return d;
}

ArchiveResult<std::optional<model::SGroupData>> read_sgroup_data(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  model::SGroupData d;
  // The order of this list is the order of the fields in the payload. write_substance_group walks
  // the same seven in the same order, so a swap on one side alone would exchange texts without any
  // read failing.
  for (auto* field : {&d.field_name, &d.field_type, &d.field_info, &d.field_display, &d.units, &d.query_type,
                      &d.query_op}) {
    *field = BV_TRY(read_optional_text(r));
  }
  d.values = BV_TRY(read_text_list(r));
  return d;
}

ArchiveResult<std::vector<model::SGroupAttachPoint>> read_attach_points(PayloadReader& r) {
  // The shortest attachment point is 11 bytes: 8 for the atom index and one each for the absent
  // flags of the leaving atom, label and order. Longer ones are caught by the reads themselves.
  const uint64_t count = BV_TRY(r.read_bounded_count(11));
  std::vector<model::SGroupAttachPoint> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    model::SGroupAttachPoint p;
    p.atom = AtomId(static_cast<size_t>(BV_TRY(r.read_u64())));
    if (auto leaving = BV_TRY(read_optional_u64(r))) p.leaving_atom = AtomId(static_cast<size_t>(*leaving));
    p.label = BV_TRY(read_optional_text(r));
    p.order = BV_TRY(read_optional_u32(r));
    out.push_back(std::move(p));
  }
  return out;
}

ArchiveResult<std::vector<model::SGroupCState>> read_cstates(PayloadReader& r) {
  // Each entry is an 8-byte bond index followed by the doubles of its vector, 32 bytes in all with
  // three of them.
  const uint64_t count = BV_TRY(r.read_bounded_count(32));
  std::vector<model::SGroupCState> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    model::SGroupCState c;
    c.bond = BondId(static_cast<size_t>(BV_TRY(r.read_u64())));
    for (double& v : c.vector) v = BV_TRY(r.read_f64());
    out.push_back(c);
  }
  return out;
}

// Keeps the order and any repeats of the list, as read_index_list does on the way back.
template <class Id>
void write_ids(PayloadWriter& w, const std::vector<Id>& values) {
  write_count(w, values.size());
  for (const auto& v : values) w.write_u64(v.value);
}

void write_optional_u32(PayloadWriter& w, const std::optional<uint32_t>& v) {
  w.write_bool(v.has_value());
  if (v) w.write_u32(*v);
}

// Counterpart of read_text_code without the presence flag, which the caller writes first. A text
// held alongside a code other than 3 is not written.
template <class Code>
void write_text_code(PayloadWriter& w, Code code, const model::properties::PropertyText& text) {
  w.write_u8(static_cast<uint8_t>(code));
  if (static_cast<uint8_t>(code) == 3) w.write_bytes(text.view());
}

}  // namespace

// The count is checked against 8 bytes per index before memory is reserved, so a count larger than
// the rest of the payload fails without an allocation.
ArchiveResult<std::vector<uint64_t>> read_index_list(PayloadReader& r) {
  const uint64_t count = BV_TRY(r.read_bounded_count(8));
  std::vector<uint64_t> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) out.push_back(BV_TRY(r.read_u64()));
  return out;
}

// Four bytes is the size of an empty text, whose length prefix is all there is of it.
ArchiveResult<std::vector<model::properties::PropertyText>> read_text_list(PayloadReader& r) {
  const uint64_t count = BV_TRY(r.read_bounded_count(4));
  std::vector<model::properties::PropertyText> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) out.push_back(record_text_of(BV_TRY(r.read_bytes())));
  return out;
}

ArchiveResult<std::optional<uint64_t>> read_optional_u64(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return BV_TRY(r.read_u64());
}

ArchiveResult<std::optional<uint32_t>> read_optional_u32(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return BV_TRY(r.read_u32());
}

ArchiveResult<std::optional<model::properties::PropertyText>> read_optional_text(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return record_text_of(BV_TRY(r.read_bytes()));
}

// The tag is translated to the model's kind before the switch, so the case labels are model kinds
// and not payload tags. For example, tag 6 becomes kind 4 and reads a text list. read_enum limits
// the tag to 0 through 6, which keeps the table index in range.
ArchiveResult<model::properties::PropertyValue> read_property_value(PayloadReader& r) {
  const uint8_t tag = BV_TRY(r.read_enum(7, "PropertyValue"));
  switch (kModelKindOfTag[tag]) {
    case 0:
      return model::properties::PropertyValue::from_text(record_text_of(BV_TRY(r.read_bytes())));
    case 1:
      return model::properties::PropertyValue::from_int(BV_TRY(r.read_i32()));
    case 2:
      return model::properties::PropertyValue::from_uint(BV_TRY(r.read_u32()));
    case 3: {
      const uint64_t count = BV_TRY(r.read_bounded_count(4));
      std::vector<int32_t> values;
      values.reserve(count);
      for (uint64_t i = 0; i < count; ++i) values.push_back(BV_TRY(r.read_i32()));
      return model::properties::PropertyValue::from_int_vector(std::move(values));
    }
    case 4:
      return model::properties::PropertyValue::from_texts(BV_TRY(read_text_list(r)));
    case 5:
      return model::properties::PropertyValue::from_double(BV_TRY(r.read_f64()));
    default:
      return model::properties::PropertyValue::from_bool(BV_TRY(r.read_bool()));
  }
}

ArchiveResult<PropertyPairs> read_property_store(PayloadReader& r) {
  // Five bytes is a lower bound for an entry: 4 for the length of the key and 1 for the value's
  // tag.
  const uint64_t count = BV_TRY(r.read_bounded_count(5));
  PropertyPairs out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    // The key is read in its own statement because function arguments have no fixed order of
    // evaluation, and the key has to leave the reader before the value.
    auto key = BV_TRY(r.read_bytes());
    out.emplace_back(std::string(key.begin(), key.end()), BV_TRY(read_property_value(r)));
  }
  // The set holds views into the keys stored in out, so out must not change while it is in use.
  // Running after the loop also means that a malformed value is reported ahead of a bad key.
  std::set<std::string_view> seen;
  for (const auto& [key, value] : out) {
    if (key.empty() || !seen.insert(key).second) {
      return std::unexpected(invalid_archive("empty or duplicate native property key"));
    }
  }
  return out;
}

// Mirrors write_substance_group field by field. The two optional ids and the kind are read before
// the group is built because the constructor call needs the kind, which follows them in the
// payload.
ArchiveResult<model::SubstanceGroup> read_substance_group(PayloadReader& r) {
  const uint64_t id = BV_TRY(r.read_u64());
  const auto sequence_id = BV_TRY(read_optional_u32(r));
  const auto external_id = BV_TRY(read_optional_u32(r));
  const uint8_t kind_code = BV_TRY(r.read_enum(15, "SubstanceGroupKind"));
  // Kind 14 is the only one followed by a text, which the writer emits for Generic.
  const auto kind =
      kind_code == 14 ? model::SubstanceGroupKind::generic_text(record_text_of(BV_TRY(r.read_bytes())))
                      : model::SubstanceGroupKind::of(static_cast<model::SubstanceGroupKindCode>(kind_code));
  auto g = model::SubstanceGroup::new_(SubstanceGroupId(static_cast<size_t>(id)), kind);
  g.sequence_id = sequence_id;
  g.external_id = external_id;
  g.atoms = id_list<AtomId>(BV_TRY(read_index_list(r)));
  g.set_bonds(id_list<BondId>(BV_TRY(read_index_list(r))));

  // Roles are sparse: one pair per bond of the group that has a role, in
  // strictly ascending bond order, so each role has one spelling.
  const uint64_t role_count = BV_TRY(r.read_bounded_count(9));
  std::vector<std::pair<uint64_t, uint8_t>> roles;
  roles.reserve(role_count);
  for (uint64_t i = 0; i < role_count; ++i) {
    const uint64_t bond = BV_TRY(r.read_u64());
    roles.emplace_back(bond, BV_TRY(r.read_enum(2, "SGroupBondRole")));
  }
  // The search below needs sorted input, so a copy is sorted. g.bonds keeps its own order, which
  // write_substance_group writes out unchanged.
  std::vector<BondId> members = g.bonds;
  std::sort(members.begin(), members.end());
  std::optional<uint64_t> previous;
  for (const auto& [bond, role] : roles) {
    const BondId id_of_bond(static_cast<size_t>(bond));
    // With bonds 7 and 3 in the group, roles for 3 then 7 pass, while 7 then 3 fails on order, 3
    // twice fails as a repeat, and 5 fails because it is not a member. The encoder could not
    // reproduce any of the refused forms.
    if ((previous && bond <= *previous) || !std::binary_search(members.begin(), members.end(), id_of_bond)) {
      return std::unexpected(sparse_role_error());
    }
    previous = bond;
    g.bond_roles[id_of_bond] = static_cast<model::SGroupBondRole>(role);
  }

  g.head_crossing_bonds = id_list<BondId>(BV_TRY(read_index_list(r)));
  g.crossing_bond_correspondence = id_list<BondId>(BV_TRY(read_index_list(r)));
  g.parent_atoms = id_list<AtomId>(BV_TRY(read_index_list(r)));
  if (auto parent = BV_TRY(read_optional_u64(r))) g.parent = SubstanceGroupId(static_cast<size_t>(*parent));
  g.label = BV_TRY(read_optional_text(r));
  if (auto c = BV_TRY(read_text_code<model::SGroupConnectionCode>(r, "SGroupConnection"))) {
    g.connection = model::SGroupConnection{c->first, std::move(c->second)};
  }
  g.subtype = BV_TRY(read_optional_text(r));
  if (auto b = BV_TRY(read_text_code<model::SGroupBracketStyleCode>(r, "SGroupBracketStyle"))) {
    g.bracket_style = model::SGroupBracketStyle{b->first, std::move(b->second)};
  }
  g.expansion_state = BV_TRY(read_optional_text(r));
  g.class_ = BV_TRY(read_optional_text(r));
  g.component_number = BV_TRY(read_optional_u32(r));
  g.display = BV_TRY(read_sgroup_display(r));
  g.data = BV_TRY(read_sgroup_data(r));
  g.attach_points = BV_TRY(read_attach_points(r));
  g.cstates = BV_TRY(read_cstates(r));
  for (auto& [key, value] : BV_TRY(read_property_store(r))) {
    // read_property_store has already turned away empty and repeated keys by this point.
    if (auto ok = g.props.insert(key, std::move(value)); !ok) {
      return std::unexpected(invalid_molecule_text("property key must not be empty"));
    }
  }
  for (auto& field : BV_TRY(read_text_list(r))) g.data_fields.push_back(std::move(field));
  return g;
}

// A count over the limit is still written, cut to 32 bits, since writers do not stop on failure.
// Those bytes never reach a caller, because finish returns the recorded error in place of the
// buffer.
void write_count(PayloadWriter& w, uint64_t count) {
  if (count > kMaxElements) w.record(invalid_archive(fmt::format("native count exceeds {}", kMaxElements)));
  w.write_u32(static_cast<uint32_t>(count));
}

void write_optional_text(PayloadWriter& w, const std::optional<model::properties::PropertyText>& text) {
  w.write_bool(text.has_value());
  if (text) w.write_bytes(text->view());
}

void write_text_list(PayloadWriter& w, const std::vector<model::properties::PropertyText>& texts) {
  write_count(w, texts.size());
  for (const auto& t : texts) w.write_bytes(t.view());
}

// The tag comes from kind() and the body from the type held in the variant, so the two have to
// agree for read_property_value to pick the right reader.
void write_property_value(PayloadWriter& w, const model::properties::PropertyValue& value) {
  w.write_u8(kTagOfModelKind[static_cast<uint8_t>(value.kind())]);
  std::visit(
      [&]<class T>(const T& x) {
        if constexpr (std::is_same_v<T, model::properties::PropertyText>) {
          w.write_bytes(x.view());
        } else if constexpr (std::is_same_v<T, int32_t>) {
          w.write_i32(x);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
          w.write_u32(x);
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          write_count(w, x.size());
          for (int32_t v : x) w.write_i32(v);
        } else if constexpr (std::is_same_v<T, std::vector<model::properties::PropertyText>>) {
          write_text_list(w, x);
        } else if constexpr (std::is_same_v<T, double>) {
          w.write_f64(x);
        } else {
          // This branch takes whatever type is left, which is bool for the seven kinds. A new
          // payload type needs its own branch above, and its own entry in both tag tables.
          w.write_bool(x);
        }
      },
      value.payload());
}

void write_property_store(PayloadWriter& w, const model::properties::PropertyStore& store) {
  const auto entries = store.entries();
  write_count(w, entries.size());
  for (const auto& entry : entries) {
    // The reader refuses an empty key, so it is made a failure here too. Writing goes on, and the
    // error surfaces when the writer is finished.
    if (entry.key.view().empty()) w.record(invalid_archive("empty native property key"));
    w.write_bytes(entry.key.view());
    write_property_value(w, entry.value);
  }
}

// The order of the calls below is the layout that read_substance_group expects. Each optional part
// has its flag written even when it is absent, since the reader always consumes that byte.
void write_substance_group(PayloadWriter& w, const model::SubstanceGroup& g) {
  w.write_u64(g.id.value);
  write_optional_u32(w, g.sequence_id);
  write_optional_u32(w, g.external_id);
  w.write_u8(static_cast<uint8_t>(g.kind.code));
  if (g.kind.code == model::SubstanceGroupKindCode::Generic) w.write_bytes(g.kind.generic.view());
  write_ids(w, g.atoms);
  write_ids(w, g.bonds);
  // Roles are looked up through a sorted list of distinct bonds, which gives the strictly
  // ascending order the reader demands. With bonds 7, 3, 7 the list becomes 3, 7, so bond 7 gets
  // at most one role entry although it is written twice in the bond list itself.
  std::vector<uint64_t> bonds;
  bonds.reserve(g.bonds.size());
  for (const auto& b : g.bonds) bonds.push_back(b.value);
  std::sort(bonds.begin(), bonds.end());
  bonds.erase(std::unique(bonds.begin(), bonds.end()), bonds.end());
  std::vector<std::pair<uint64_t, uint8_t>> roles;
  for (uint64_t b : bonds) {
    // A bond without a role gets no entry, and the count is written only after this loop because
    // it is not known earlier.
    if (auto it = g.bond_roles.find(BondId(static_cast<size_t>(b))); it != g.bond_roles.end()) {
      roles.emplace_back(b, static_cast<uint8_t>(it->second));
    }
  }
  write_count(w, roles.size());
  for (const auto& [bond, role] : roles) {
    w.write_u64(bond);
    w.write_u8(role);
  }
  write_ids(w, g.head_crossing_bonds);
  write_ids(w, g.crossing_bond_correspondence);
  write_ids(w, g.parent_atoms);
  w.write_bool(g.parent.has_value());
  if (g.parent) w.write_u64(g.parent->value);
  write_optional_text(w, g.label);
  w.write_bool(g.connection.has_value());
  if (g.connection) write_text_code(w, g.connection->code, g.connection->unknown);
  write_optional_text(w, g.subtype);
  w.write_bool(g.bracket_style.has_value());
  if (g.bracket_style) write_text_code(w, g.bracket_style->code, g.bracket_style->unknown);
  write_optional_text(w, g.expansion_state);
  write_optional_text(w, g.class_);
  write_optional_u32(w, g.component_number);
  w.write_bool(g.display.has_value());
  if (g.display) {
    write_count(w, g.display->brackets.size());
    for (const auto& bracket : g.display->brackets) {
      // Three corners per bracket; missing corners are written as the origin.
      for (size_t i = 0; i < 3; ++i) {
        const model::Point3 p = i < bracket.points.size() ? bracket.points[i] : model::Point3{};
        for (double v : p) w.write_f64(v);
      }
    }
    w.write_bool(g.display->field_position.has_value());
    if (g.display->field_position) {
      w.write_f64((*g.display->field_position)[0]);
      w.write_f64((*g.display->field_position)[1]);
    }
    write_optional_text(w, g.display->display_tag);
  }
  w.write_bool(g.data.has_value());
  if (g.data) {
    // Same seven fields in the same order as in read_sgroup_data.
    for (const auto* field :
         {&g.data->field_name, &g.data->field_type, &g.data->field_info, &g.data->field_display,
          &g.data->units, &g.data->query_type, &g.data->query_op}) {
      write_optional_text(w, *field);
    }
    write_text_list(w, g.data->values);
  }
  write_count(w, g.attach_points.size());
  for (const auto& p : g.attach_points) {
    w.write_u64(p.atom.value);
    w.write_bool(p.leaving_atom.has_value());
    if (p.leaving_atom) w.write_u64(p.leaving_atom->value);
    write_optional_text(w, p.label);
    write_optional_u32(w, p.order);
  }
  write_count(w, g.cstates.size());
  for (const auto& c : g.cstates) {
    w.write_u64(c.bond.value);
    for (double v : c.vector) w.write_f64(v);
  }
  write_property_store(w, g.props);
  write_text_list(w, g.data_fields);
}

}  // namespace brevantis::archive::native_state_v2
