/*
 * Turns Data substance groups with one of five known field names into edits of bond orders, formal
 * charges and explicit hydrogen counts. apply_special_data_groups takes the topology apart, edits
 * the shared atom and bond lists in place according to each group's name, flags the group as
 * consumed and builds the topology anew from the groups left over. The edits get their text
 * through data_fields and convert it under number rules that differ in what fails and what reads
 * as 0 or as no change. Groups are handled in list order, so a later one works on what an earlier
 * one left.
 */
#include "formats/mol_finalize/special_groups.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::formats::mol_finalize {

using namespace mol_read;
namespace {

using Groups = std::vector<model::SubstanceGroup>;

// Unlike is_space of the field readers, this does not count '\v' as white.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

MolPostError representation(std::string_view text) { return MolPostError::Representation{std::string(text)}; }

// A FIELDNAME property that is not text is passed over here in favour of the data record, where
// sgroup_property_text would fail. With no name at all the caller leaves the group alone and keeps
// it.
std::optional<std::string> field_name(const model::SubstanceGroup& g) {
  if (const model::properties::PropertyValue* v = g.props.get("FIELDNAME")) {
    if (auto text = v->as_string()) return std::string((*text)->view());
  }
  if (g.data && g.data->field_name) return g.data->field_name->bytes;
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<std::string>, MolPostError> data_fields(const model::SubstanceGroup& g) {
  std::vector<std::string> out;
  // A DATAFIELDS property decides the result once it is present: an empty list gives no values,
  // and a value of another kind is an error rather than a reason to try the data record.
  if (const model::properties::PropertyValue* v = g.props.get("DATAFIELDS")) {
    auto list = v->as_string_vector();
    if (!list) {
      return std::unexpected(MolPostError::SGroupPropertyKind{g.id, "DATAFIELDS", v->kind()});
    }
    for (const model::properties::PropertyText& t : **list) out.push_back(t.bytes);
  } else if (g.data) {
    for (const model::properties::PropertyText& t : g.data->values) out.push_back(t.bytes);
  } else {
    for (const model::properties::PropertyText& t : g.data_fields) out.push_back(t.bytes);
  }
  return out;
}

std::expected<std::optional<std::string>, MolPostError> sgroup_property_text(
    const model::SubstanceGroup& g, std::string_view key,
    const std::optional<model::properties::PropertyText>& fallback) {
  if (const model::properties::PropertyValue* v = g.props.get(key)) {
    auto text = v->as_string();
    if (!text)
      return std::unexpected(
          MolPostError::Processing{MolProcessingError::PropertyString{std::move(text).error()}});
    return std::string((*text)->view());
  }
  if (fallback) return fallback->bytes;
  return std::nullopt;
}

namespace {

// A value piece: digits, spaces and signs only; empty, a leading "+" and an
// overflow read 0.
std::expected<int64_t, MolPostError> piece_value(std::string_view piece, std::string_view field) {
  // Only the text before a NUL is checked and converted, while the error below carries the whole
  // piece.
  const std::string_view text = piece.substr(0, piece.find('\0'));
  for (char c : text) {
    if (!is_digit(c) && c != ' ' && c != '+' && c != '-') {
      return std::unexpected(MolPostError::DataFieldNumber{std::string(field), model::properties::PropertyText(piece)});
    }
  }
  size_t i = 0;
  while (i < text.size() && is_white(text[i])) ++i;
  // The sign is looked at after the leading spaces, so " -2" gives -2 and " +2" gives 0.
  if (i == text.size() || text[i] == '+') return 0;
  const bool negative = text[i] == '-';
  if (negative) ++i;
  int64_t v = 0;
  // Stops at the first byte that is not a digit, so "3 4" and "3-4" both give 3, and "- 3" gives
  // 0.
  for (; i < text.size() && is_digit(text[i]); ++i) {
    v = v * 10 + (text[i] - '0');
    // Tested after every digit, which keeps v far below the int64_t limit however long the piece
    // is. The bound applies to the magnitude, so "-2147483648" also reads 0.
    if (v > std::numeric_limits<int32_t>::max()) return 0;
  }
  return negative ? -v : v;
}

// White space is trimmed from the ends of the whole field only; spaces around an inner semicolon
// stay in their pieces. The result has at least one piece: "" gives one empty piece, and "1;;2;"
// gives "1", "", "2" and "". The views point into the field, which must outlive them.
std::vector<std::string_view> pieces(std::string_view field) {
  while (!field.empty() && is_white(field.front())) field.remove_prefix(1);
  while (!field.empty() && is_white(field.back())) field.remove_suffix(1);
  std::vector<std::string_view> out;
  while (true) {
    const size_t semicolon = field.find(';');
    out.push_back(field.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return out;
    field.remove_prefix(semicolon + 1);
  }
}

// "ZCH" charges or "HYD" hydrogen counts, one piece per atom of the group.
std::expected<void, MolPostError> apply_atom_values(model::TopologyBlock::Parts& t, const model::SubstanceGroup& g,
                                                    std::string_view name) {
  for (const std::string& field : BV_TRY(data_fields(g))) {
    const std::vector<std::string_view> values = pieces(field);
    const bool one = field.find(';') == std::string::npos;
    // A field without a semicolon serves a group of at most one atom; otherwise there must be a
    // piece for each atom. With three atoms, "1" and "1;0" are skipped without an error, while
    // "1;0;-1;5" is used and its fourth piece ignored.
    if (one ? g.atoms.size() > 1 : values.size() < g.atoms.size()) continue;
    for (size_t i = 0; i < std::min(values.size(), g.atoms.size()); ++i) {
      const int64_t v = BV_TRY(piece_value(values[i], name));
      model::AtomProperties& atom = t.atoms[g.atoms[i].value].properties;
      if (name == "ZCH") {
        if (v < -128 || v > 127) return std::unexpected(representation("ZCH charge outside i8"));
        atom.formal_charge = static_cast<int8_t>(v);
        continue;
      }
      // The marker is set for a count of 0 too, so an atom named by a HYD group stays
      // distinguishable from one that was not. A ZCH value never gets here because of the continue
      // above.
      auto marked = atom.props.insert("_ZBO_H", model::properties::PropertyValue::from_bool(true));
      if (!marked) {
        return std::unexpected(MolPostError::Processing{MolProcessingError::AtomProperty{std::move(marked).error()}});
      }
      if (v < 0 || v > 255) return std::unexpected(representation("HYD count outside u8"));
      atom.explicit_hydrogens = static_cast<uint8_t>(v);
    }
  }
  return {};
}

// The first data value is a bond number counted from 1. Text with bytes other than digits, spaces
// and "+" fails; a blank, signed, overflowing or out-of-range number changes nothing and still
// returns success, so the group is consumed either way.
std::expected<void, MolPostError> apply_coordinate_bond(model::TopologyBlock::Parts& t,
                                                        const model::SubstanceGroup& g) {
  const std::vector<std::string> fields = BV_TRY(data_fields(g));
  if (fields.empty()) return {};
  const std::string_view field = std::string_view(fields.front()).substr(0, fields.front().find('\0'));
  for (char c : field) {
    if (!is_digit(c) && c != ' ' && c != '+') {
      return std::unexpected(
          MolPostError::DataFieldNumber{"MRV_COORDINATE_BOND_TYPE", model::properties::PropertyText(fields.front())});
    }
  }
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  // A "+" passes the byte check but does not start a number here, so "+4" changes no bond.
  if (i == field.size() || !is_digit(field[i])) return {};
  uint64_t n = 0;
  for (; i < field.size() && is_digit(field[i]); ++i) {
    n = n * 10 + static_cast<uint64_t>(field[i] - '0');
    if (n > std::numeric_limits<uint32_t>::max()) return {};
  }
  // The range tests come before the index n - 1: 0 would wrap around, and a number past the list
  // would read outside it. Text "3" names t.bonds[2], which is changed only while its order is
  // still Unspecified.
  if (n == 0 || n > t.bonds.size() || t.bonds[n - 1].order != model::BondOrder::Unspecified) return {};
  model::Bond& old = t.bonds[n - 1];
  // Built from a fresh Bond so that members not copied below go back to their defaults instead of
  // carrying over from the old bond.
  model::Bond dative;
  dative.id = old.id;
  dative.begin = old.begin;
  dative.end = old.end;
  dative.order = model::BondOrder::Dative;
  dative.properties = old.properties;
  // Each end gives up one explicit hydrogen for the new bond; the test for 0 keeps the unsigned
  // count from wrapping to 255.
  for (const AtomId end : {old.begin, old.end}) {
    uint8_t& h = t.atoms[end.value].properties.explicit_hydrogens;
    if (h > 0) --h;
  }
  old = std::move(dative);
  return {};
}

std::expected<void, MolPostError> apply_implicit_h(model::TopologyBlock::Parts& t, const model::SubstanceGroup& g) {
  for (const std::string& field : BV_TRY(data_fields(g))) {
    if (!field.starts_with("IMPL_H")) continue;
    // The number follows the six bytes of the prefix, so "IMPL_H1" gives 1 and a bare "IMPL_H"
    // gives 0. It is converted before any atom is looked at, so bad text fails even when no atom
    // would take the value.
    const int64_t v = BV_TRY(piece_value(std::string_view(field).substr(6), "MRV_IMPLICIT_H"));
    for (const AtomId atom : g.atoms) {
      if (atom.value >= t.atoms.size()) continue;
      bool aromatic = false;
      // All bonds are scanned for each atom of the group, stopping at the first aromatic one. Only
      // atoms with such a bond take the count, and the range of v is tested only once such an atom
      // is found.
      for (const model::Bond& b : t.bonds) {
        if ((b.begin == atom || b.end == atom) && (b.is_aromatic || b.order == model::BondOrder::Aromatic)) {
          aromatic = true;
          break;
        }
      }
      if (!aromatic) continue;
      if (v < 0 || v > 255) return std::unexpected(representation("MRV_IMPLICIT_H count outside u8"));
      t.atoms[atom.value].properties.explicit_hydrogens = static_cast<uint8_t>(v);
    }
  }
  return {};
}

}  // namespace

std::expected<void, MolPostError> apply_special_data_groups(model::TopologyBlock& topology) {
  const bool any = std::any_of(topology.substance_groups().begin(), topology.substance_groups().end(),
                               [](const model::SubstanceGroup& g) { return g.kind.code == model::SubstanceGroupKindCode::Data; });
  // Returns before the topology is taken apart, which spares a record without Data groups the
  // rebuild.
  if (!any) return {};
  // From here the caller's topology is moved from and gets a value again only at the end, so it
  // must not be used after an error.
  model::TopologyBlock::Parts t = std::move(topology).into_parts();
  std::vector<bool> consumed_flags(t.substance_groups.size(), false);
  for (size_t k = 0; k < t.substance_groups.size(); ++k) {
    // A reference into the group list, which stays valid because the edits below touch only atoms
    // and bonds.
    const model::SubstanceGroup& g = t.substance_groups[k];
    if (g.kind.code != model::SubstanceGroupKindCode::Data) continue;
    const std::optional<std::string> name = field_name(g);
    if (!name) continue;
    if (*name == "ZBO") {
      for (const BondId b : g.bonds) t.bonds[b.value].order = model::BondOrder::Zero;
    } else if (*name == "ZCH" || *name == "HYD") {
      BV_TRY(apply_atom_values(t, g, *name));
    } else if (*name == "MRV_COORDINATE_BOND_TYPE") {
      BV_TRY(apply_coordinate_bond(t, g));
    } else if (*name == "MRV_IMPLICIT_H") {
      BV_TRY(apply_implicit_h(t, g));
    } else {
      // Skips the flag below, so Data groups with other names are kept.
      continue;
    }
    consumed_flags[k] = true;
  }
  Groups kept = BV_TRY(remove_consumed_sgroups(std::move(t.substance_groups), consumed_flags));
  auto rebuilt = model::TopologyBlock::from_parts(std::move(t.atoms), std::move(t.bonds), std::move(kept),
                                                  std::move(t.stereo_groups));
  if (!rebuilt) {
    return std::unexpected(MolPostError::Processing{MolProcessingError::Topology{std::move(rebuilt).error()}});
  }
  topology = std::move(*rebuilt);
  return {};
}

// Works in two passes, since a parent may stand after its child in the list: the first gives each
// kept group its new position, the second rewrites ids and parents. With ids 0, 1, 2 and group 0
// consumed, groups 1 and 2 become 0 and 1, and a parent of 1 becomes 0. `consumed` must have an
// entry for each group.
std::expected<Groups, MolPostError> remove_consumed_sgroups(Groups groups, const std::vector<bool>& consumed) {
  size_t largest = 0;
  for (const model::SubstanceGroup& g : groups) largest = std::max(largest, g.id.index());
  // Indexed by old id, hence sized by the largest id and not by the number of groups; an entry
  // left empty marks an id that was consumed or never present.
  std::vector<std::optional<uint32_t>> position(groups.empty() ? 0 : largest + 1);
  Groups kept;
  std::vector<size_t> old_ids;
  for (size_t k = 0; k < groups.size(); ++k) {
    if (consumed[k]) continue;
    position[groups[k].id.value] = static_cast<uint32_t>(kept.size());
    old_ids.push_back(groups[k].id.value);
    kept.push_back(std::move(groups[k]));
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    model::SubstanceGroup& g = kept[k];
    if (!position[old_ids[k]]) return std::unexpected(representation("retained SGroup id was not mapped"));
    g.id = SubstanceGroupId(*position[old_ids[k]]);
    if (g.parent) {
      // A kept group may not hang from a consumed one: the link is neither dropped nor moved to a
      // grandparent, and the whole call fails.
      if (g.parent->value >= position.size() || !position[g.parent->value]) {
        return std::unexpected(representation("retained SGroup references a consumed parent"));
      }
      g.parent = SubstanceGroupId(*position[g.parent->value]);
    }
  }
  return kept;
}

}  // namespace brevantis::formats::mol_finalize
