/*
 * Reads the substance groups of a V3000 block, one logical line per group, and returns them
 * renumbered by ascending group number. Each line is split into a head (number, type, external
 * number) and a run of KEY=VALUE fields, which a cursor walks and a keyword dispatch applies to
 * the group. A DEFAULT line, if there is one, is applied after a group's own fields and fills in
 * just the keys the group left out. Parent references are collected on the way and resolved at the
 * end, since a group may name a parent that comes later. Strict reading returns the first error;
 * lenient reading drops the groups whose fields fail.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/sgroup_codes.hpp"
#include "formats/mol_read/v3000_block.hpp"
#include "formats/mol_read/v3000_cursor.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::formats::mol_read {
namespace {


// The values CLASS accepts, compared with their exact case: "dAA" passes and "DAA" is an error.
constexpr std::string_view kTemplateClasses[] = {
    "AA",     "dAA",    "DNA",    "RNA",      "BASE",    "CHEM",   "LGRP",     "SUGAR",    "MODAA",
    "PHOSPHATE", "LINKER", "MODdAA", "MODDNA", "MODRNA", "XLINKAA", "XLINKdAA", "XLINKDNA", "XLINKRNA"};

// A data value kept in strict mode: at most 200 bytes, cut at a character
// boundary.
constexpr size_t kDataValueBytes = 200;

// What the field readers share while one line is applied. The members are references, so a const
// GroupLine still lets the readers change the group and its links, and it must not outlive what it
// refers to.
struct GroupLine {
  const V3000SGroupBlock& block;
  model::SubstanceGroup& group;
  std::map<uint32_t, uint32_t>& parent_links;
  size_t line_number;
};

MolReadError error(std::string text) { return parse_error(std::move(text)); }

// The setters wrap a refused insert as a molecule property error, so a property store failure
// travels the same way as a syntax error.
std::expected<void, MolReadError> set_text(model::SubstanceGroup& g, std::string_view key, std::string_view value) {
  auto r = g.props.insert(key, model::properties::PropertyValue::from_str(value));
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  return {};
}

std::expected<void, MolReadError> set_unsigned(model::SubstanceGroup& g, std::string_view key, uint32_t value) {
  auto r = g.props.insert(key, model::properties::PropertyValue::from_uint(value));
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  return {};
}

std::expected<void, MolReadError> set_text_list(model::SubstanceGroup& g, std::vector<model::properties::PropertyText> texts) {
  auto r = g.props.insert("DATAFIELDS", model::properties::PropertyValue::from_texts(std::move(texts)));
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  return {};
}

// The position a number in a group line names; a negative number names none.
std::optional<uint32_t> bookmark(const NumberIndex& index, int64_t number) {
  // Casting a negative number would wrap it, -1 to 4294967295, and could then match an entry that
  // really has that number.
  if (number < 0) return std::nullopt;
  return index.find(static_cast<uint32_t>(number));
}

// Data is created on first use, so a group without data fields keeps `data` empty, which the block
// reader tests before copying the values.
model::SGroupData& data_of(model::SubstanceGroup& g) {
  if (!g.data) g.data.emplace();
  return *g.data;
}

// Translates a number written in the file into the atom's position in the block; `what` just words
// the error.
std::expected<AtomId, MolReadError> atom_of(const GroupLine& l, int64_t number, std::string_view what) {
  const std::optional<uint32_t> found = bookmark(l.block.atom_bookmarks, number);
  if (!found) {
    return std::unexpected(error(fmt::format("SGroup {} index {} out of range on line {}", what, number, l.line_number)));
  }
  return AtomId(*found);
}

std::expected<BondId, MolReadError> bond_of(const GroupLine& l, int64_t number) {
  const std::optional<uint32_t> found = bookmark(l.block.bond_bookmarks, number);
  if (!found) {
    return std::unexpected(error(fmt::format("SGroup bond index {} out of range on line {}", number, l.line_number)));
  }
  return BondId(*found);
}

// Position, count and the 1-based bond-row values of XBHEAD and XBCORR.
std::expected<std::vector<BondId>, MolReadError> bond_rows(const GroupLine& l, V3000Cursor& c, std::string_view key) {
  // These values count rows and are not bond numbers, so they bypass the number lookup. With 3
  // bonds, 1 to 3 become rows 0 to 2, while 0 and 4 are errors.
  const size_t bonds = l.block.bond_bookmarks.size();
  std::vector<BondId> out;
  for (const int32_t value : BV_TRY(read_v3000_int_array(c, bonds))) {
    if (value == 0) {
      return std::unexpected(
          error(fmt::format("SGroup {} bond-row position 0 is invalid on line {}", key, l.line_number)));
    }
    // Going through the unsigned type turns a negative value into a very large row, -1 into
    // 4294967294, so the single upper test below rejects it too.
    const int64_t row = int64_t{static_cast<uint32_t>(value)} - 1;
    if (row >= static_cast<int64_t>(bonds)) {
      return std::unexpected(error(
          fmt::format("SGroup {} bond-row position {} out of range on line {}", key, value, l.line_number)));
    }
    out.push_back(BondId(static_cast<uint32_t>(row)));
  }
  return out;
}

// Reads "(4 bond x y z)" for a superatom and "(1 bond)" for other kinds. The bond is checked
// against the atoms and bonds gathered so far, so ATOMS and XBONDS have to come before CSTATE on
// the line.
std::expected<void, MolReadError> read_cstate(const GroupLine& l, V3000Cursor& c) {
  model::SubstanceGroup& g = l.group;
  if (c.failed || c.at_end() || c.peek() != '(') {
    return std::unexpected(error(fmt::format("Missing parentheses for CSTATE field on line {}", l.line_number)));
  }
  ++c.position;
  auto fields = [&] {
    return std::unexpected(error(fmt::format("Unexpected number of fields for CSTATE field on line {}", l.line_number)));
  };
  uint32_t n = 0;
  if (!read_v3000_unsigned(c, n) || c.failed) return fields();
  uint32_t number = 0;
  read_v3000_unsigned(c, number);
  // An unreadable bond number is looked up as 0, so the failure surfaces as a field count or bond
  // index error.
  if (c.failed) number = 0;
  const bool superatom = g.kind.code == model::SubstanceGroupKindCode::Superatom;
  if (n != (superatom ? 4u : 1u)) return fields();
  const BondId bond = BV_TRY(bond_of(l, number));
  model::Point3 vector{0.0, 0.0, 0.0};
  if (superatom) {
    for (double& v : vector) {
      // A component that cannot be read counts as 0, and because the cursor stays failed, those
      // after it become 0 as well.
      if (!read_v3000_real(c, v) || c.failed) v = 0.0;
    }
  }
  const auto not_crossing = [&] {
    return std::unexpected(
        error(fmt::format("Bond with index {} is not an XBOND for current SubstanceGroup", bond.value)));
  };
  // The position comes from the number index, so it is checked against the rows before it is used
  // to index them.
  if (bond.value >= l.block.bonds.size()) return std::unexpected(error(fmt::format(
      "SGroup bond index {} out of range on line {}", number, l.line_number)));
  if (std::find(g.bonds.begin(), g.bonds.end(), bond) == g.bonds.end()) return not_crossing();
  const model::Bond& row = l.block.bonds.rows[bond.value];
  const auto in_group = [&](AtomId a) { return std::find(g.atoms.begin(), g.atoms.end(), a) != g.atoms.end(); };
  // A bond crosses the group when exactly one of its ends is a member. With atoms 0 and 1 in the
  // group, a bond 1-2 crosses, while 0-1 and 2-3 do not.
  if (in_group(row.begin) == in_group(row.end)) return not_crossing();
  g.cstates.push_back({bond, vector});
  if (c.failed || c.at_end() || c.peek() != ')') {
    std::fprintf(stderr, "WARNING: final character of CSTATE field is not ')'\n");
  } else {
    ++c.position;
  }
  return {};
}

// Reads "(3 attach leaving id)". For "(3 1 2 A)" the point sits on atom number 1, its leaving atom
// is number 2 and its label is "A".
std::expected<void, MolReadError> read_attachment_point(const GroupLine& l, V3000Cursor& c) {
  if (c.failed || c.at_end() || c.peek() != '(') return std::unexpected(error("Missing parentheses for SAP field"));
  ++c.position;
  uint32_t count = 0;
  uint32_t atom_number = 0;
  // The results of these two reads can be ignored because a failure sticks to the cursor and is
  // caught by the test after the words. The count is read to get past it and is not compared with
  // anything.
  read_v3000_unsigned(c, count);
  read_v3000_unsigned(c, atom_number);
  const std::optional<std::string_view> leaving = read_v3000_word(c);
  const std::optional<std::string_view> id = read_v3000_word(c);
  // The closing parenthesis arrives as the tail of the last word, so it has to touch the id: "A)"
  // is accepted and "A )" is not.
  if (!leaving || !id || c.failed || !id->ends_with(')')) return std::unexpected(error("Invalid SAP field"));
  const std::optional<uint32_t> attach = l.block.atom_bookmarks.find(atom_number);
  if (!attach) {
    return std::unexpected(
        error(fmt::format("SGroup attach atom index {} out of range on line {}", atom_number, l.line_number)));
  }
  model::SGroupAttachPoint point;
  point.atom = AtomId(*attach);
  // AIDX, in upper or lower case, names the attachment atom itself as the leaving atom. A number 0
  // leaves the leaving atom unset, and other numbers must belong to an atom of the block.
  if (ascii_upper(*leaving) == "AIDX") {
    point.leaving_atom = point.atom;
  } else {
    const std::optional<int32_t> value = optional_int_field(*leaving);
    if (!value) {
      return std::unexpected(error(fmt::format("Cannot convert '{}' to int on line {}", *leaving, l.line_number)));
    }
    if (*value != 0) {
      const std::optional<uint32_t> found = bookmark(l.block.atom_bookmarks, *value);
      if (!found) {
        return std::unexpected(
            error(fmt::format("SGroup leaving atom index {} out of range on line {}", *value, l.line_number)));
      }
      point.leaving_atom = AtomId(*found);
    }
  }
  point.label = model::properties::PropertyText(id->substr(0, id->size() - 1));
  point.order = 0;
  l.group.attach_points.push_back(std::move(point));
  return {};
}

// PATOMS entries must already be members, so ATOMS has to come earlier on the line. Repeated
// keywords add to the lists and do not replace them.
std::expected<void, MolReadError> read_member_atoms(const GroupLine& l, std::string_view key, V3000Cursor& c) {
  model::SubstanceGroup& g = l.group;
  for (const int32_t number : BV_TRY(read_v3000_int_array(c, l.block.atom_bookmarks.size()))) {
    const AtomId atom = BV_TRY(atom_of(l, number, "atom"));
    if (key == "ATOMS") {
      g.atoms.push_back(atom);
    } else if (std::find(g.atoms.begin(), g.atoms.end(), atom) == g.atoms.end()) {
      return std::unexpected(error(fmt::format(
          "Atom with bookmark {} is not a member of current SubstanceGroup on line {}", number, l.line_number)));
    } else {
      g.parent_atoms.push_back(atom);
    }
  }
  return {};
}

std::expected<void, MolReadError> read_member_bonds(const GroupLine& l, std::string_view key, V3000Cursor& c) {
  for (const int32_t number : BV_TRY(read_v3000_int_array(c, l.block.bond_bookmarks.size()))) {
    const BondId bond = BV_TRY(bond_of(l, number));
    l.group.bonds.push_back(bond);
    // Bonds from XBONDS and CBONDS share one list; the role entry is what tells a contained bond
    // from a crossing one.
    if (key == "CBONDS") l.group.bond_roles[bond] = model::SGroupBondRole::Contained;
  }
  return {};
}

std::expected<void, MolReadError> read_bracket(const GroupLine& l, V3000Cursor& c) {
  const std::vector<double> values = BV_TRY(read_v3000_real_array(c));
  // The array reader allows up to nine values, but a bracket takes all nine: three points of x, y
  // and z, so values 3 to 5 form the second point. Each BRKXYZ field adds another bracket.
  if (values.size() != 9) {
    return std::unexpected(
        error(fmt::format("Unexpected number of coordinates for BRKXYZ on line {}", l.line_number)));
  }
  model::SGroupBracket bracket;
  for (size_t k = 0; k < 3; ++k) bracket.points.push_back({values[3 * k], values[3 * k + 1], values[3 * k + 2]});
  if (!l.group.display) l.group.display.emplace();
  l.group.display->brackets.push_back(std::move(bracket));
  return {};
}

std::expected<void, MolReadError> read_parent(const GroupLine& l, V3000Cursor& c) {
  if (c.failed || c.at_end()) {
    return std::unexpected(error(fmt::format("PARENT label not found on line {}", l.line_number)));
  }
  uint32_t parent = 0;
  read_v3000_unsigned(c, parent);
  if (c.failed) return std::unexpected(error(fmt::format("Invalid PARENT label found on line {}", l.line_number)));
  BV_TRY(set_unsigned(l.group, "PARENT", parent));
  // The link holds the numbers as written, to be resolved when the block is complete.
  // Dereferencing relies on the block reader setting `sequence_id` before it applies fields.
  l.parent_links[*l.group.sequence_id] = parent;
  return {};
}

std::expected<void, MolReadError> read_component_number(const GroupLine& l, V3000Cursor& c) {
  uint32_t number = 0;
  if (!read_v3000_unsigned(c, number) || c.failed) {
    return std::unexpected(error(fmt::format("Invalid COMPNO label found on line {}", l.line_number)));
  }
  // A negative number is caught here as well, since "-1" was read as 4294967295.
  if (number > 256) {
    return std::unexpected(error(fmt::format("SGroup SNC value over 256: '{}' on line {}", number, l.line_number)));
  }
  l.group.component_number = number;
  return set_unsigned(l.group, "COMPNO", number);
}

// Text that is not recognized is no error: it is kept beside the Unknown code, while an empty
// value means no bracket style.
model::SGroupBracketStyle bracket_style_of(const std::string& text) {
  model::SGroupBracketStyle style;
  if (text == "BRACKET") {
    style.code = model::SGroupBracketStyleCode::Bracket;
  } else if (text == "PAREN") {
    style.code = model::SGroupBracketStyleCode::Parenthesis;
  } else if (text.empty()) {
    style.code = model::SGroupBracketStyleCode::None;
  } else {
    style.code = model::SGroupBracketStyleCode::Unknown;
    style.unknown = model::properties::PropertyText(text);
  }
  return style;
}

// A FIELDDATA value joins the group's data values, cut to the kept length in
// strict mode; it is no property of its own.
void add_field_data(model::SubstanceGroup& g, std::string text, bool strict) {
  if (strict && text.size() > kDataValueBytes) {
    size_t cut = kDataValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // `text[cut]` was a valid index because the text is longer than the limit.
    text.resize(cut);
  }
  data_of(g).values.push_back(model::properties::PropertyText(std::move(text)));
}

void set_data_field(model::SubstanceGroup& g, std::string_view key, const std::string& text) {
  using DataField = std::optional<model::properties::PropertyText> model::SGroupData::*;
  static constexpr std::pair<std::string_view, DataField> kDataFields[] = {
      {"FIELDNAME", &model::SGroupData::field_name}, {"FIELDTYPE", &model::SGroupData::field_type},
      {"FIELDINFO", &model::SGroupData::field_info}, {"FIELDDISP", &model::SGroupData::field_display},
      {"QUERYTYPE", &model::SGroupData::query_type}, {"QUERYOP", &model::SGroupData::query_op}};
  // A key outside the table changes nothing here and creates no data; the caller still stores it
  // as a property.
  for (const auto& [name, field] : kDataFields) {
    if (key == name) data_of(g).*field = model::properties::PropertyText(text);
  }
}

// The keywords whose value is one text, kept as a property of the group
// besides the field it sets.
std::expected<void, MolReadError> apply_text_keyword(const GroupLine& l, std::string_view key, V3000Cursor& c,
                                                     bool strict) {
  model::SubstanceGroup& g = l.group;
  const size_t line = l.line_number;
  // The value is read before the key is examined, so the cursor stands after it whichever branch
  // follows.
  std::string text = read_v3000_text(c);
  if (key == "ESTATE") {
    g.expansion_state = model::properties::PropertyText(text);
  } else if (key == "BRKTYP") {
    g.bracket_style = bracket_style_of(text);
  } else if (key == "CLASS") {
    // The checked keywords return before their field or property is set, so a rejected value
    // leaves no trace in the group.
    if (std::find(std::begin(kTemplateClasses), std::end(kTemplateClasses), text) == std::end(kTemplateClasses)) {
      return std::unexpected(error(fmt::format("Unsupported SGroup template class '{}' on line {}", text, line)));
    }
    g.class_ = model::properties::PropertyText(text);
  } else if (key == "LABEL") {
    g.label = model::properties::PropertyText(text);
  } else if (key == "SUBTYPE") {
    if (text != "ALT" && text != "RAN" && text != "BLO") {
      return std::unexpected(error(fmt::format("Unsupported SGroup subtype '{}' on line {}", text, line)));
    }
    g.subtype = model::properties::PropertyText(text);
  } else if (key == "CONNECT") {
    const std::optional<model::SGroupConnectionCode> code = connection_code_of(text);
    if (!code) {
      return std::unexpected(error(fmt::format("Unsupported SGroup connection type '{}' on line {}", text, line)));
    }
    model::SGroupConnection connection;
    connection.code = *code;
    g.connection = std::move(connection);
  } else if (key == "FIELDDATA") {
    add_field_data(g, std::move(text), strict);
    // Returning here skips the property; the block reader later gathers the values under
    // DATAFIELDS.
    return {};
  } else {
    set_data_field(g, key, text);
  }
  // Keys without a branch of their own end here too and are kept as text properties under the name
  // the line gives them.
  return set_text(g, key, text);
}

// Keys are compared as written, so a lower-case "atoms" is not a member list but falls through to
// the text keywords.
std::expected<void, MolReadError> apply_keyword(const GroupLine& l, std::string_view key, V3000Cursor& c,
                                                bool strict) {
  if (key == "ATOMS" || key == "PATOMS") return read_member_atoms(l, key, c);
  if (key == "XBONDS" || key == "CBONDS") return read_member_bonds(l, key, c);
  if (key == "XBHEAD") {
    for (const BondId b : BV_TRY(bond_rows(l, c, key))) l.group.head_crossing_bonds.push_back(b);
    return {};
  }
  if (key == "XBCORR") {
    for (const BondId b : BV_TRY(bond_rows(l, c, key))) l.group.crossing_bond_correspondence.push_back(b);
    return {};
  }
  if (key == "BRKXYZ") return read_bracket(l, c);
  if (key == "CSTATE") return read_cstate(l, c);
  if (key == "SAP") return read_attachment_point(l, c);
  if (key == "PARENT") return read_parent(l, c);
  if (key == "COMPNO") return read_component_number(l, c);
  return apply_text_keyword(l, key, c, strict);
}

// Skips the value of a DEFAULT field the group set itself.
bool skip_value(V3000Cursor& c) {
  // The cursor stands right after the "=". A space there means the value is missing, which the
  // caller treats as an error.
  const char first = c.peek();
  if (first == ' ') return false;
  if (first == '"' || first == '(') {
    const size_t close = c.text.find(first == '"' ? '"' : ')', c.position + 1);
    // An unclosed quote or parenthesis uses up the rest of the line.
    c.position = close == std::string_view::npos ? c.text.size() : close + 1;
    return true;
  }
  while (!c.at_end() && c.peek() != ' ') ++c.position;
  return true;
}

// Applies the fields of a group line (or of the DEFAULT line); false when
// lenient reading abandoned the line.
std::expected<bool, MolReadError> apply_fields(const GroupLine& l, std::string_view text, std::set<std::string>& seen,
                                               bool default_pass, bool strict) {
  V3000Cursor c{text};
  // Strict reading passes the error on, and lenient reading answers false so that the block reader
  // drops the group. Keyword errors are printed in that case; separator errors are not.
  auto abandon = [&](MolReadError e, bool report) -> std::expected<bool, MolReadError> {
    if (strict) return std::unexpected(std::move(e));
    if (report) std::fprintf(stderr, "%s\n", e.message().c_str());
    return false;
  };
  while (!c.failed && !c.at_end()) {
    // Each value reader must leave the cursor at the end of the text or on the space before the
    // next key. Text stuck to a value, as in "ATOMS=(1 1)x", is caught here.
    if (c.peek() != ' ') {
      return abandon(
          error(fmt::format("Found character when expecting a separator (space) on line {}", l.line_number)), false);
    }
    const size_t start = c.position + 1;
    // A single trailing space is the end of the line and not an empty key.
    if (start >= text.size()) return true;
    const size_t eq = text.find('=', start);
    const std::string key(text.substr(start, (eq == std::string_view::npos ? text.size() : eq) - start));
    // Without a further "=" the rest of the line is the key and its value is empty.
    c.position = eq == std::string_view::npos ? text.size() : eq + 1;
    if (key.empty()) continue;
    // The group's own fields win over the defaults, so a default with the same key is stepped over
    // without being applied.
    if (default_pass && seen.contains(key)) {
      if (!skip_value(c)) {
        return abandon(error(fmt::format("Found unexpected whitespace at DEFAULT label {} on line {}", key,
                                         l.line_number)),
                       false);
      }
      continue;
    }
    if (auto applied = apply_keyword(l, key, c, strict); !applied) return abandon(std::move(applied).error(), true);
    // Keys are recorded in the first pass alone, so a DEFAULT line may repeat a key, such as two
    // BRKXYZ fields, and have both applied.
    if (!default_pass) seen.insert(key);
  }
  return true;
}

// The views point into the line's text, so a head is of use just until the next line is read.
struct GroupHead {
  uint32_t index = 0;
  std::string_view type;
  uint32_t external = 0;
  std::string_view fields;
};

// Sign and digits as an unsigned 32-bit value; nullopt without digits,
// and the largest value on overflow (which also ends the line).
std::optional<uint32_t> head_number(std::string_view text, size_t& i, bool& overflow) {
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t v = 0;
  const size_t start = i;
  while (i < text.size() && is_digit(text[i])) {
    v = v * 10 + static_cast<uint64_t>(text[i++] - '0');
    if (v > 0xFFFFFFFFull) {
      overflow = true;
      return 0xFFFFFFFFu;
    }
  }
  if (i == start) return std::nullopt;
  return negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// "1 SUP 1 ATOMS=(2 1 2)" gives index 1, type "SUP", external number 1 and the fields " ATOMS=(2 1
// 2)". Their leading space stays because the field loop expects a separator before each key.
GroupHead read_head(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  GroupHead head;
  bool overflow = false;
  const std::optional<uint32_t> index = head_number(text, i, overflow);
  // A line without a leading number yields index 0 and an empty type, which the type check then
  // judges in strict mode.
  if (!index) return head;
  head.index = *index;
  if (overflow) return head;
  while (i < text.size() && is_space(text[i])) ++i;
  const size_t type_start = i;
  while (i < text.size() && !is_space(text[i])) ++i;
  head.type = text.substr(type_start, i - type_start);
  while (i < text.size() && is_space(text[i])) ++i;
  const std::optional<uint32_t> external = head_number(text, i, overflow);
  // Fields are taken just after a readable external number; otherwise they stay empty and the
  // group gets nothing but its head.
  if (!external || overflow) {
    head.external = external.value_or(0);
    return head;
  }
  head.external = *external;
  head.fields = text.substr(i);
  return head;
}

}  // namespace

std::expected<std::vector<model::SubstanceGroup>, MolReadError> read_v3000_sgroup_block(
    const V3000SGroupBlock& block, std::span<const std::string_view> lines, size_t& index, MolLineCursor& cursor,
    uint64_t expected, bool strict) {
  // Keyed by group number, so that walking the map at the end gives the ascending order of the
  // result.
  std::map<uint32_t, model::SubstanceGroup> groups;
  std::set<uint32_t> invalid;
  std::map<uint32_t, uint32_t> parent_links;
  V3000Line current = BV_TRY(read_v3000_line(lines, index, cursor));
  std::optional<V3000Line> defaults;
  if (current.text.size() >= 9 && current.text.starts_with("DEFAULT")) {
    defaults = std::move(current);
    // Cutting the seven letters of the keyword leaves the space after it: "DEFAULT CLASS=AA"
    // becomes " CLASS=AA", the form the field loop reads.
    std::string_view rest = std::string_view(defaults->text).substr(7);
    while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
    defaults->text = std::string(rest);
    current = BV_TRY(read_v3000_line(lines, index, cursor));
  }
  auto is_end = [](const V3000Line& l) { return ascii_upper(l.text).starts_with("END SGROUP"); };
  // Either the declared count or the END line stops the loop, and the checks after it tell the two
  // cases apart.
  for (uint64_t n = 0; n < expected && !is_end(current); ++n) {
    const GroupHead head = read_head(current.text);
    if (strict && !is_known_sgroup_type(head.type)) {
      return std::unexpected(
          error(fmt::format("Unsupported SGroup type '{}' on line {}", head.type, current.line)));
    }
    // This id is provisional; the final one is given once the invalid groups are gone.
    model::SubstanceGroup group =
        model::SubstanceGroup::new_(SubstanceGroupId(static_cast<uint32_t>(groups.size())), parse_sgroup_kind(head.type));
    group.sequence_id = head.index;
    BV_TRY(set_text(group, "TYPE", head.type));
    BV_TRY(set_unsigned(group, "index", head.index));
    // An external number of 0 counts as none, so neither the field nor the property is set.
    if (head.external != 0) {
      group.external_id = head.external;
      BV_TRY(set_unsigned(group, "ID", head.external));
    }
    // Links are held per line, so that the PARENT of a group that is not kept does not reach the
    // block's links.
    std::map<uint32_t, uint32_t> line_links;
    std::set<std::string> seen;
    // An error leaves the function at once. False comes from lenient reading alone, and then the
    // defaults are not applied either.
    bool completed = BV_TRY(apply_fields({block, group, line_links, current.line}, head.fields, seen, false, strict));
    if (completed && defaults) {
      completed = BV_TRY(apply_fields({block, group, line_links, defaults->line}, defaults->text, seen, true, strict));
    }
    // Done after the defaults, which may add values of their own. A group without data gets an
    // empty list.
    std::vector<model::properties::PropertyText> values;
    if (group.data) values = group.data->values;
    BV_TRY(set_text_list(group, std::move(values)));
    // The first group with a number is kept. A later one is dropped with its links and its
    // failure, though in strict mode the count check below then reports the difference.
    if (!groups.contains(head.index)) {
      groups.emplace(head.index, std::move(group));
      for (const auto& [child, parent] : line_links) parent_links[child] = parent;
      if (!completed) invalid.insert(head.index);
    }
    current = BV_TRY(read_v3000_line(lines, index, cursor));
  }
  if (!is_end(current)) {
    if (strict) return std::unexpected(error(fmt::format("END SGROUP line not found on line {}", current.line)));
    // Lenient reading steps back one line, so that the caller meets the line that was not END
    // SGROUP again.
    index = index > 0 ? index - 1 : 0;
  } else if (strict && groups.size() != expected) {
    return std::unexpected(error(fmt::format("Found {} SGroups when {} were expected.", groups.size(), expected)));
  }
  // Removal comes before numbering, which keeps the final ids equal to positions in the result,
  // without gaps.
  for (const uint32_t bad : invalid) {
    std::fprintf(stderr, "SGroup %u is invalid and will be ignored\n", bad);
    groups.erase(bad);
  }
  std::map<uint32_t, uint32_t> position_of;
  std::vector<model::SubstanceGroup> out;
  out.reserve(groups.size());
  for (auto& [number, group] : groups) {
    // Groups numbered 5 and 9 get positions 0 and 1; the map remembers that for the parent links.
    position_of[number] = static_cast<uint32_t>(out.size());
    group.id = SubstanceGroupId(static_cast<uint32_t>(out.size()));
    out.push_back(std::move(group));
  }
  for (const auto& [child, parent] : parent_links) {
    const auto c = position_of.find(child);
    const auto p = position_of.find(parent);
    // A link to a number that was not read, or whose group was dropped, leaves `parent` unset,
    // while the PARENT property still shows the number as written.
    if (c != position_of.end() && p != position_of.end()) out[c->second].parent = SubstanceGroupId(p->second);
  }
  return out;
}

}  // namespace brevantis::formats::mol_read
