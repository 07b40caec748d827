/*
 * Decodes the old raw molecule payload, versions 1 to 3, into an ArchiveState plus one
 * computed-name record for each atom, each bond and the molecule. read_legacy_payload checks the
 * version and passes the remaining bytes to a Reader, whose methods share one cursor and so must
 * be called in exactly the order the fields were written. A failed read leaves the whole decode
 * through BV_TRY, so no partial state is returned. Once the bytes are consumed, the parts are
 * joined into a topology and the finished state goes through check_archive_state.
 */
#include "archive/legacy_payload.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "archive/derived1.hpp"
#include "archive/records/bond.hpp"
#include "archive/ring_restore.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::archive {

namespace {

using TextMap = std::map<std::string, std::string>;

// The smallest encodings of the records, which cap what a list reserves:
// every count of this payload is checked at one byte per element only.
constexpr uint64_t kMinAtom = 26;
constexpr uint64_t kMinBond = 21;
constexpr uint64_t kMinGroup = 45;

// Reports a stored u32 that the model keeps in 16 bits, such as an isotope of 65536.
ArchiveError too_large() { return invalid_molecule_text("number too large to fit in target type"); }

model::properties::PropertyText text_of(std::string s) {
  return model::properties::PropertyText(std::move(s));
}

// Every count of this payload is bounded by the bytes left at one byte per
// element, whatever the element's real size.
ArchiveResult<uint64_t> count(PayloadReader& r) { return r.read_bounded_count(1); }

// An absent value consumes the flag alone; a present one consumes the flag and four bytes.
ArchiveResult<std::optional<uint32_t>> optional_u32(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return BV_TRY(r.read_u32());
}

ArchiveResult<std::optional<int32_t>> optional_i32(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return BV_TRY(r.read_i32());
}

ArchiveResult<std::optional<model::properties::PropertyText>> optional_text(PayloadReader& r) {
  if (!BV_TRY(r.read_bool())) return std::nullopt;
  return text_of(BV_TRY(r.read_text()));
}

template <class Id>
ArchiveResult<std::vector<Id>> u32_ids(PayloadReader& r) {
  const uint64_t n = BV_TRY(count(r));
  std::vector<Id> out;
  // The count is limited only at one byte per id while an id takes four, so the reservation is
  // worked out from the real size. A count that is too high then fails in read_u32 instead of
  // claiming memory first.
  out.reserve(r.reservable(n, 4));
  for (uint64_t i = 0; i < n; ++i) out.emplace_back(static_cast<size_t>(BV_TRY(r.read_u32())));
  return out;
}

ArchiveResult<std::vector<std::string>> read_computed_names(PayloadReader& r) {
  const uint32_t n = BV_TRY(r.read_u32());
  // This count is read as a plain u32, not through count(), so it needs its own limit before the
  // loop.
  if (n > kMaxElements) {
    return std::unexpected(invalid_archive(fmt::format("unreasonable computed-property count: {}", n)));
  }
  std::set<std::string> names;
  for (uint32_t i = 0; i < n; ++i) {
    // insert() returns false in `second` for a name already present, so a repeated name is an
    // error and is not merged.
    if (!names.insert(BV_TRY(r.read_text())).second) {
      return std::unexpected(invalid_archive("duplicate computed property name"));
    }
  }
  // Names leave in sorted order whatever their order in the payload; the encoder relies on this
  // when it compares them with its own sorted list.
  return std::vector<std::string>(names.begin(), names.end());
}

// The map's entries as text values, merged with the computed names; the
// record remembers how the payload stated them.
ArchiveResult<LegacyComputedRecord> restore_properties(model::properties::PropertyStore& store,
                                                       const TextMap& map, std::vector<std::string> names,
                                                       std::string label, PropertyOwner owner) {
  // Each computed name must have a value in the same map: a map with only a and the names a, b is
  // refused because of b.
  for (const auto& name : names) {
    if (!map.contains(name)) return std::unexpected(invalid_archive("computed property name without value"));
  }
  std::vector<std::pair<std::string, model::properties::PropertyValue>> entries;
  entries.reserve(map.size());
  for (const auto& [key, value] : map)
    entries.emplace_back(key, model::properties::PropertyValue::from_text(text_of(value)));
  // `names` is only read here and must stay intact, as it is moved into the record at the end.
  auto merged = attach_computed_prop_names(std::move(entries), names, std::monostate{});
  for (auto& [key, value] : merged.props) {
    // The key is tested before the insert so that the error can name the kind of owner.
    if (key.empty()) return std::unexpected(empty_property_key(owner));
    if (auto ok = store.insert(key, std::move(value)); !ok)
      return std::unexpected(invalid_molecule(ok.error()));
  }
  // Keeps what the merge replaced and whether the map had a list entry of its own; the encoder
  // needs both to write the map as it was.
  return LegacyComputedRecord{std::move(label), std::move(names), std::move(merged.previous), merged.found};
}

// One cursor and the payload version. Each method consumes its own fields and leaves the cursor at
// the first byte after them, so a skipped or repeated call shifts every later read.
struct Reader {
  PayloadReader r;
  uint8_t version;

  // Before version 3 there is no name list in the payload, so nothing is consumed and the result
  // is empty.
  ArchiveResult<std::vector<std::string>> names() {
    if (version < 3) return std::vector<std::string>{};
    return read_computed_names(r);
  }

  // Reads one atom row. The id is the row's position, since the payload stores none, and `index`
  // also goes into the record's label for later messages.
  ArchiveResult<std::pair<model::Atom, LegacyComputedRecord>> atom(size_t index) {
    const uint8_t element = BV_TRY(r.read_u8());
    model::AtomProperties p;
    // The byte is reinterpreted as signed, so 255 becomes a charge of -1.
    p.formal_charge = static_cast<int8_t>(BV_TRY(r.read_u8()));
    if (auto isotope = BV_TRY(optional_u32(r))) {
      if (*isotope > 65535) return std::unexpected(too_large());
      // A stored isotope of 0 is treated like an absent one, so writing such an atom again gives
      // the absent flag.
      if (*isotope != 0) p.set_rare(&model::AtomRareFields::isotope, static_cast<uint16_t>(*isotope));
    }
    p.chiral_tag = static_cast<model::ChiralTag>(BV_TRY(r.read_enum(9, "ChiralTag")));
    p.set_rare(&model::AtomRareFields::chiral_permutation, BV_TRY(optional_u32(r)));
    p.unknown_stereo = BV_TRY(r.read_bool());
    p.set_rare(&model::AtomRareFields::mol_parity, BV_TRY(optional_i32(r)));
    p.set_rare(&model::AtomRareFields::mol_inversion_flag, BV_TRY(optional_i32(r)));
    p.radical_electrons = static_cast<int8_t>(BV_TRY(r.read_u8()));
    p.is_aromatic = BV_TRY(r.read_bool());
    p.hybridization = static_cast<model::Hybridization>(BV_TRY(r.read_enum(9, "Hybridization")));
    p.set_rare(&model::AtomRareFields::atom_map, BV_TRY(optional_u32(r)));
    p.no_implicit = BV_TRY(r.read_bool());
    p.implicit_hydrogen = BV_TRY(r.read_bool());
    p.explicit_hydrogens = BV_TRY(r.read_u8());
    const uint64_t tracked = BV_TRY(count(r));
    // The editable rare fields are asked for only when there are hydrogens to store.
    if (tracked != 0) p.rare_for_edit().tracked_isotopic_hydrogens.reserve(r.reservable(tracked, 4));
    for (uint64_t i = 0; i < tracked; ++i) {
      const uint32_t h = BV_TRY(r.read_u32());
      if (h > 65535) return std::unexpected(too_large());
      p.rare_for_edit().tracked_isotopic_hydrogens.push_back(static_cast<uint16_t>(h));
    }
    // Only concrete atoms can be represented here, so a set query flag ends the read.
    if (BV_TRY(r.read_bool()))
      return std::unexpected(invalid_molecule_text("query state in concrete molecule payload"));
    const TextMap map = BV_TRY(r.read_text_map());
    auto computed = BV_TRY(names());
    BV_TRY(r.read_bool());  // PDB residue marker: the residue itself was never stored
    // Checked after the row has been read, so a truncated row is reported as such before a bad
    // element is. Values 0 to 118 pass.
    if (element >= 119)
      return std::unexpected(ArchiveError(ArchiveError::InvalidEnumValue{element, "Element"}));
    // The properties go into `p` before it is moved into the atom below.
    auto record =
        BV_TRY(restore_properties(p.props, map, std::move(computed),
                                  fmt::format("raw{} atom {}", version, index), PropertyOwner::Atom));
    return std::pair{model::Atom(std::move(p), AtomId(index), element), std::move(record)};
  }

  // Reads one bond row. The end atoms are taken as stored, with no comparison to the atom count at
  // this point; from_parts receives them later together with the atoms.
  ArchiveResult<std::pair<model::Bond, LegacyComputedRecord>> bond(size_t index) {
    const uint32_t begin = BV_TRY(r.read_u32());
    const uint32_t end = BV_TRY(r.read_u32());
    // Order and direction pass through record enums, because their stored numbers are those of the
    // archive and not necessarily those of the model.
    const auto order = records::model_bond_order(
        static_cast<records::BondOrderRecord>(BV_TRY(r.read_enum(22, "BondOrder"))));
    auto b = model::Bond::new_(BondId(index), AtomId(begin), AtomId(end), order);
    b.stereo = static_cast<model::BondStereo>(BV_TRY(r.read_enum(8, "BondStereo")));
    b.direction = records::model_bond_direction(
        static_cast<records::BondDirectionRecord>(BV_TRY(r.read_enum(7, "BondDirection"))));
    b.is_aromatic = BV_TRY(r.read_bool());
    b.is_conjugated = BV_TRY(r.read_bool());
    // Without the flag no ids follow and the bond keeps the stereo atoms it was created with.
    if (BV_TRY(r.read_bool())) {
      const uint32_t first = BV_TRY(r.read_u32());
      const uint32_t second = BV_TRY(r.read_u32());
      b.stereo_atoms = {AtomId(first), AtomId(second)};
    }
    b.unknown_stereo = BV_TRY(r.read_bool());
    if (BV_TRY(r.read_bool()))
      return std::unexpected(invalid_molecule_text("query state in concrete molecule payload"));
    const TextMap map = BV_TRY(r.read_text_map());
    auto computed = BV_TRY(names());
    auto record =
        BV_TRY(restore_properties(b.properties, map, std::move(computed),
                                  fmt::format("raw{} bond {}", version, index), PropertyOwner::Bond));
    return std::pair{std::move(b), std::move(record)};
  }

  // A code with 0 for absent and the last code followed by its text.
  template <class Code>
  ArchiveResult<std::optional<std::pair<Code, model::properties::PropertyText>>> text_code(
      std::string_view name) {
    // Accepts 0 to 4. A 2 becomes code 1 without text; a 4 becomes code 3 and is the only value
    // with a text after it, which must be consumed even if unused.
    const uint8_t code = BV_TRY(r.read_enum(5, name));
    if (code == 0) return std::nullopt;
    model::properties::PropertyText text;
    if (code == 4) text = text_of(BV_TRY(r.read_text()));
    return std::pair{static_cast<Code>(code - 1), std::move(text)};
  }

  // Reads one group in stored order. The contained bonds come in the middle but are held back
  // until the end, where they are matched with the group's bonds.
  ArchiveResult<model::SubstanceGroup> substance_group() {
    const uint32_t id = BV_TRY(r.read_u32());
    const auto sequence_id = BV_TRY(optional_u32(r));
    const auto external_id = BV_TRY(optional_u32(r));
    const uint8_t kind_code = BV_TRY(r.read_enum(15, "SubstanceGroupKind"));
    // Kind 14 is the generic one, with its name directly behind the code; the other kinds have no
    // text.
    const auto kind =
        kind_code == 14
            ? model::SubstanceGroupKind::generic_text(text_of(BV_TRY(r.read_text())))
            : model::SubstanceGroupKind::of(static_cast<model::SubstanceGroupKindCode>(kind_code));
    auto g = model::SubstanceGroup::new_(SubstanceGroupId(id), kind);
    g.sequence_id = sequence_id;
    g.external_id = external_id;
    g.atoms = BV_TRY(u32_ids<AtomId>(r));
    g.set_bonds(BV_TRY(u32_ids<BondId>(r)));
    auto contained = BV_TRY(u32_ids<BondId>(r));
    g.parent_atoms = BV_TRY(u32_ids<AtomId>(r));
    if (auto parent = BV_TRY(optional_u32(r))) g.parent = SubstanceGroupId(*parent);
    g.label = BV_TRY(optional_text(r));
    if (auto c = BV_TRY(text_code<model::SGroupConnectionCode>("SGroupConnection"))) {
      g.connection = model::SGroupConnection{c->first, std::move(c->second)};
    }
    g.subtype = BV_TRY(optional_text(r));
    if (auto b = BV_TRY(text_code<model::SGroupBracketStyleCode>("SGroupBracketStyle"))) {
      g.bracket_style = model::SGroupBracketStyle{b->first, std::move(b->second)};
    }
    g.expansion_state = BV_TRY(optional_text(r));
    g.class_ = BV_TRY(optional_text(r));
    g.component_number = BV_TRY(optional_u32(r));
    if (BV_TRY(r.read_bool())) {
      model::SGroupDisplay d;
      const uint64_t brackets = BV_TRY(count(r));
      // A bracket is four doubles, 32 bytes.
      d.brackets.reserve(r.reservable(brackets, 32));
      for (uint64_t i = 0; i < brackets; ++i) {
        double v[4];
        for (double& x : v) x = BV_TRY(r.read_f64());
        // The payload has two flat points per bracket; z and the third point are filled with
        // zeros.
        d.brackets.push_back({{{v[0], v[1], 0.0}, {v[2], v[3], 0.0}, {0.0, 0.0, 0.0}}});
      }
      if (BV_TRY(r.read_bool())) {
        const double x = BV_TRY(r.read_f64());
        d.field_position = model::Point3{x, BV_TRY(r.read_f64()), 0.0};
      }
      d.display_tag = BV_TRY(optional_text(r));
      g.display = std::move(d);
    }
    if (BV_TRY(r.read_bool())) {
      model::SGroupData d;
      // The order of this list is the order of the fields in the payload. All seven are optional
      // texts, so a swap would go unnoticed by the reads.
      for (auto* field : {&d.field_name, &d.field_type, &d.field_info, &d.field_display, &d.units,
                          &d.query_type, &d.query_op}) {
        *field = BV_TRY(optional_text(r));
      }
      d.values = BV_TRY(texts());
      g.data = std::move(d);
    }
    const uint64_t points = BV_TRY(count(r));
    // The smallest attach point has 7 bytes: a four-byte atom id and three absent flags.
    g.attach_points.reserve(r.reservable(points, 7));
    for (uint64_t i = 0; i < points; ++i) {
      model::SGroupAttachPoint p;
      p.atom = AtomId(BV_TRY(r.read_u32()));
      if (auto leaving = BV_TRY(optional_u32(r))) p.leaving_atom = AtomId(*leaving);
      p.label = BV_TRY(optional_text(r));
      p.order = BV_TRY(optional_u32(r));
      g.attach_points.push_back(std::move(p));
    }
    const uint64_t states = BV_TRY(count(r));
    // Each entry has a fixed 20 bytes, a bond id and two doubles.
    g.cstates.reserve(r.reservable(states, 20));
    for (uint64_t i = 0; i < states; ++i) {
      model::SGroupCState c;
      c.bond = BondId(BV_TRY(r.read_u32()));
      c.vector[0] = BV_TRY(r.read_f64());
      c.vector[1] = BV_TRY(r.read_f64());
      g.cstates.push_back(c);
    }
    // Group properties have no computed names, so they go straight into the store as text and no
    // record is made.
    for (const auto& [key, value] : BV_TRY(r.read_text_map())) {
      if (key.empty()) return std::unexpected(empty_property_key(PropertyOwner::Molecule));
      if (auto ok = g.props.insert(key, model::properties::PropertyValue::from_text(text_of(value))); !ok) {
        return std::unexpected(invalid_molecule(ok.error()));
      }
    }
    g.data_fields = BV_TRY(texts());
    // Both lists are sorted for the binary search. The members are a copy, so g.bonds keeps its
    // stored order.
    std::sort(contained.begin(), contained.end());
    std::vector<BondId> members = g.bonds;
    std::sort(members.begin(), members.end());
    for (const BondId bond : contained) {
      // A contained id that is not among the group's bonds gets no role: bonds 9, 4 with contained
      // 4, 6 mark only 4. A repeated id just sets the same role again.
      if (std::binary_search(members.begin(), members.end(), bond)) {
        g.bond_roles[bond] = model::SGroupBondRole::Contained;
      }
    }
    return g;
  }

  ArchiveResult<std::vector<model::properties::PropertyText>> texts() {
    const uint64_t n = BV_TRY(count(r));
    std::vector<model::properties::PropertyText> out;
    out.reserve(r.reservable(n, 4));
    for (uint64_t i = 0; i < n; ++i) out.push_back(text_of(BV_TRY(r.read_text())));
    return out;
  }

  ArchiveResult<model::StereoGroup> stereo_group() {
    const auto id = BV_TRY(optional_u32(r));
    const auto kind = static_cast<model::StereoGroupKind>(BV_TRY(r.read_enum(3, "StereoGroupKind")));
    auto atoms = BV_TRY(u32_ids<AtomId>(r));
    auto bonds = BV_TRY(u32_ids<BondId>(r));
    auto group = model::StereoGroup::new_(kind, std::move(atoms), std::move(bonds));
    // The group constructor can refuse its members, and its error is passed on inside an
    // ArchiveError.
    if (!group) return std::unexpected(ArchiveError(ArchiveError::StereoGroup{std::move(group).error()}));
    if (id) group->id = id;
    return std::move(*group);
  }

  // The atom rows, each atom's computed-name record appended to `computed`.
  ArchiveResult<std::vector<model::Atom>> atoms(std::vector<LegacyComputedRecord>& computed) {
    const uint64_t atom_count = BV_TRY(count(r));
    std::vector<model::Atom> out = model::TopologyBlock::atom_rows(r.reservable(atom_count, kMinAtom));
    // Reserves for the atoms only; the bond and molecule records are appended to the same vector
    // later.
    computed.reserve(r.reservable(atom_count, kMinAtom));
    for (uint64_t i = 0; i < atom_count; ++i) {
      auto [a, record] = BV_TRY(atom(i));
      out.push_back(std::move(a));
      computed.push_back(std::move(record));
    }
    return out;
  }

  // Must run after atoms() with the same `computed`, because records are found by position: after
  // 3 atoms the first bond record has index 3.
  ArchiveResult<std::vector<model::Bond>> bonds(std::vector<LegacyComputedRecord>& computed) {
    const uint64_t bond_count = BV_TRY(count(r));
    std::vector<model::Bond> out = model::TopologyBlock::bond_rows(r.reservable(bond_count, kMinBond));
    for (uint64_t i = 0; i < bond_count; ++i) {
      auto [b, record] = BV_TRY(bond(i));
      out.push_back(std::move(b));
      computed.push_back(std::move(record));
    }
    return out;
  }

  ArchiveResult<model::Conformer2D> conformer_2d() {
    model::Conformer2D flat;
    const uint64_t n = BV_TRY(count(r));
    flat.coords.reserve(r.reservable(n, 16));
    for (uint64_t i = 0; i < n; ++i) {
      // x is read in a statement of its own, which fixes it as the first of the two doubles.
      const double x = BV_TRY(r.read_f64());
      flat.coords.push_back({x, BV_TRY(r.read_f64())});
    }
    return flat;
  }

  ArchiveResult<model::Conformer3D> conformer_3d() {
    model::Conformer3D c;
    c.id = BV_TRY(r.read_u32());
    const uint64_t n = BV_TRY(count(r));
    c.coordinates.reserve(r.reservable(n, 24));
    for (uint64_t k = 0; k < n; ++k) {
      model::Point3D p{};
      for (double& v : p) v = BV_TRY(r.read_f64());
      c.coordinates.push_back(p);
    }
    c.is_3d = BV_TRY(r.read_bool());
    // These properties stay a plain text map and get neither a property store nor a computed
    // record.
    c.props = BV_TRY(r.read_text_map());
    return c;
  }

  // The optional 2D conformer, the 3D conformers and the source dimension.
  ArchiveResult<model::CoordinateBlock> coordinates() {
    model::CoordinateBlock out;
    // The flag allows at most one 2D conformer; without it the list stays empty.
    if (BV_TRY(r.read_bool())) out.conformers_2d.push_back(BV_TRY(conformer_2d()));
    const uint64_t conformers = BV_TRY(count(r));
    // The smallest 3D conformer takes 13 bytes: id, point count, the 3D flag and an empty map's
    // count.
    out.conformers_3d.reserve(r.reservable(conformers, 13));
    for (uint64_t i = 0; i < conformers; ++i) out.conformers_3d.push_back(BV_TRY(conformer_3d()));
    switch (BV_TRY(r.read_enum(3, "CoordinateDimension"))) {
      case 1:
        out.source_coordinate_dim = model::CoordinateDimension::TwoD;
        break;
      case 2:
        out.source_coordinate_dim = model::CoordinateDimension::ThreeD;
        break;
      // 0 means that the payload states no dimension, so the field stays unset.
      default:
        break;
    }
    return out;
  }

  ArchiveResult<std::vector<model::SubstanceGroup>> substance_groups() {
    const uint64_t group_count = BV_TRY(count(r));
    std::vector<model::SubstanceGroup> out;
    out.reserve(r.reservable(group_count, kMinGroup));
    for (uint64_t i = 0; i < group_count; ++i) out.push_back(BV_TRY(substance_group()));
    return out;
  }

  ArchiveResult<std::vector<model::StereoGroup>> stereo_groups() {
    const uint64_t stereo_count = BV_TRY(count(r));
    std::vector<model::StereoGroup> out;
    // The smallest stereo group takes 10 bytes: absent id flag, kind and two zero counts.
    out.reserve(r.reservable(stereo_count, 10));
    for (uint64_t i = 0; i < stereo_count; ++i) out.push_back(BV_TRY(stereo_group()));
    return out;
  }

  ArchiveResult<std::vector<std::pair<model::properties::PropertyText, model::properties::PropertyText>>>
  data_fields() {
    std::vector<std::pair<model::properties::PropertyText, model::properties::PropertyText>> out;
    const uint64_t field_count = BV_TRY(count(r));
    out.reserve(r.reservable(field_count, 8));
    for (uint64_t i = 0; i < field_count; ++i) {
      // The key needs its own statement: C++ does not fix the order in which function arguments
      // are evaluated, so two reads in one call could swap key and value.
      auto key = text_of(BV_TRY(r.read_text()));
      out.emplace_back(std::move(key), text_of(BV_TRY(r.read_text())));
    }
    return out;
  }

  ArchiveResult<model::properties::SdfPropertyList> property_list() {
    model::properties::SdfPropertyList list;
    list.target = static_cast<model::properties::SdfPropertyListTarget>(
        BV_TRY(r.read_enum(2, "SdfPropertyListTarget")));
    list.name = text_of(BV_TRY(r.read_text()));
    const uint64_t rows = BV_TRY(count(r));
    list.values.reserve(r.reservable(rows, 1));
    for (uint64_t k = 0; k < rows; ++k) {
      if (auto v = BV_TRY(optional_text(r))) {
        list.values.emplace_back(model::properties::PropertyValue::from_text(std::move(*v)));
      } else {
        // A row without a value keeps its place as an empty entry, so the later rows keep their
        // positions.
        list.values.emplace_back(std::nullopt);
      }
    }
    return list;
  }

  ArchiveResult<std::vector<model::properties::SdfPropertyList>> property_lists() {
    std::vector<model::properties::SdfPropertyList> out;
    const uint64_t list_count = BV_TRY(count(r));
    // The smallest list takes 9 bytes: target, the length of an empty name and a zero row count.
    out.reserve(r.reservable(list_count, 9));
    for (uint64_t i = 0; i < list_count; ++i) out.push_back(BV_TRY(property_list()));
    return out;
  }
};

}  // namespace

// Entry point of the decoder. The whole span has to be one payload, as both missing and surplus
// bytes are errors.
ArchiveResult<LegacyPayload> read_legacy_payload(std::span<const uint8_t> payload) {
  if (payload.empty()) return std::unexpected(ArchiveError(ArchiveError::UnexpectedEof{}));
  const uint8_t version = payload[0];
  // The version is tested before the length, so a single byte 9 is reported as an unsupported
  // version and a single byte 2 as an early end.
  if (version < 1 || version > 3)
    return std::unexpected(ArchiveError(ArchiveError::UnsupportedVersion{version}));
  // The least that can follow the version byte is the four-byte atom count.
  if (payload.size() < 5) return std::unexpected(ArchiveError(ArchiveError::UnexpectedEof{}));
  Reader in{PayloadReader(payload.subspan(1)), version};
  // A reference, not a copy: the direct reads below and the Reader's methods must advance the same
  // cursor.
  PayloadReader& r = in.r;
  std::vector<LegacyComputedRecord> computed;

  std::vector<model::Atom> atoms = BV_TRY(in.atoms(computed));
  std::vector<model::Bond> bonds = BV_TRY(in.bonds(computed));
  model::CoordinateBlock coordinates = BV_TRY(in.coordinates());
  // Present from version 2 on. The value is checked to be in range and then dropped, but it has to
  // be consumed or the group count would start one byte early.
  if (version >= 2) BV_TRY(r.read_enum(3, "legacy TopologyTrust"));
  std::vector<model::SubstanceGroup> groups = BV_TRY(in.substance_groups());
  std::vector<model::StereoGroup> stereo = BV_TRY(in.stereo_groups());

  const auto name = BV_TRY(optional_text(r));
  const TextMap molecule_map = BV_TRY(r.read_text_map());
  // The names follow the map directly, as they do for atoms and bonds.
  auto molecule_names = BV_TRY(in.names());
  auto data_fields = BV_TRY(in.data_fields());
  auto lists = BV_TRY(in.property_lists());

  // Built only after all fields have been read, so a broken field is reported before an
  // inconsistent topology.
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(groups),
                                                   std::move(stereo));
  if (!topology) return std::unexpected(invalid_molecule(topology.error()));

  model::properties::MoleculeProperties properties;
  // Pushed last, after all atom and bond records, because the encoder looks for the molecule's
  // record at atom count plus bond count: 2 atoms and 1 bond give index 3.
  computed.push_back(
      BV_TRY(restore_properties(properties.props, molecule_map, std::move(molecule_names),
                                fmt::format("raw{} molecule", version), PropertyOwner::Molecule)));
  properties.name = name;
  properties.sdf_data_fields = std::move(data_fields);
  properties.sdf_property_lists = std::move(lists);
  // Bytes left at this point mean that the payload does not match the layout of its version, so it
  // is refused even though every field could be read.
  if (!r.at_end()) return std::unexpected(invalid_archive("trailing raw molecule bytes"));

  LegacyPayload out{
      ArchiveState{std::move(*topology), std::move(coordinates), std::move(properties), ArchiveDerived{}},
      std::move(computed)};
  // The last check sees the assembled state, with coordinates, topology and properties together,
  // which the single reads above could not compare.
  BV_TRY(check_archive_state(out.state));
  return out;
}

}  // namespace brevantis::archive
