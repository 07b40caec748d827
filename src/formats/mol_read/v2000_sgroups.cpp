/*
 * Reads the substance group lines of a property block one at a time into numbered groups, and
 * turns them into a finished list when the block ends. `parse_v2000_sgroup_line` picks a reader by
 * the three letters of the line's kind. STY lines declare groups, and the other kinds change
 * groups already declared, so a line about an undeclared group has no effect. The shared state
 * also carries data text that spans several lines, parent links, unfinished attachment points and
 * the numbers of invalid groups. `close_substance_groups` settles these, drops the invalid groups
 * and replaces the file's numbers with list positions.
 */
#include "formats/mol_read/v2000_sgroups.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/sgroup_codes.hpp"
#include "model/properties/property_errors.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats::mol_read {
namespace {

using Result = std::expected<void, MolReadError>;

// A kind added here needs a branch in the dispatch below as well: what no branch claims ends up in
// `read_text_tail` and is read like an SCL line.
constexpr std::array<std::string_view, 20> kPrefixes{"M  STY", "M  SST", "M  SLB", "M  SCN", "M  SDS",
                                                     "M  SAL", "M  SBL", "M  SPA", "M  SMT", "M  SDI",
                                                     "M  SBV", "M  SDT", "M  SDD", "M  SCD", "M  SED",
                                                     "M  SPL", "M  SNC", "M  SAP", "M  SCL", "M  SBT"};

// Longest data value a group keeps, in bytes.
constexpr size_t kDataValueBytes = 200;

// True for the second and later bytes of a UTF-8 character, which have the form 10xxxxxx. In C3 A9
// it holds for A9 but not for C3. The readers use it to notice a column limit that falls inside a
// character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes [begin, begin + width) of the line, cut at its end.
std::string_view slice(std::string_view line, size_t begin, size_t width) {
  // The test is needed because `substr` throws when `begin` lies past the end; here such a field
  // is just empty.
  return begin >= line.size() ? std::string_view() : line.substr(begin, width);
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\v' ||
                        s.back() == '\f' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

MolReadError error(std::string text) { return parse_error(std::move(text)); }

// One line being read: its text, number and position.
struct Line {
  std::string_view text;
  size_t number;
  // Starts right after the six-byte prefix.
  size_t p = 6;

  MolReadError too_short(std::string_view kind = "") const {
    return error(kind.empty() ? fmt::format("SGroup line too short: '{}' on line {}", text, number)
                              : fmt::format("SGroup {} line too short: '{}' on line {}", kind, text, number));
  }

  // A separator, then a 3-byte field (2 for an entry count).
  std::expected<int32_t, MolReadError> int_field(bool narrow = false) {
    // In an STY line the count takes bytes 7 and 8 and leaves `p` at 9, the first group number
    // takes 10 to 12, and its type takes 14 to 16. The separator byte itself is not looked at.
    const size_t begin = p + 1;
    if (begin >= text.size()) return std::unexpected(too_short());
    const size_t width = narrow ? 2 : 3;
    std::string_view field = slice(text, begin, width);
    // Moves by the full width even when the line ends inside the field, so the next read finds the
    // line too short.
    p = begin + width;
    const std::string_view raw = field;
    field = field.substr(0, field.find('\0'));
    for (char c : field) {
      if (!is_digit(c) && c != ' ' && c != '+' && c != '-') {
        return std::unexpected(error(fmt::format("Cannot convert '{}' to int on line {}", raw, number)));
      }
    }
    // A blank field gives 0, and reading stops at the first byte after the digits, so "1 2" gives
    // 1. A field has at most three bytes, so the value cannot overflow.
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int32_t value = 0;
    for (; i < field.size() && is_digit(field[i]); ++i) value = value * 10 + (field[i] - '0');
    return negative ? -value : value;
  }

  // A 10-byte coordinate field with no separator before it.
  std::expected<double, MolReadError> coordinate_field() {
    if (p >= text.size()) return std::unexpected(too_short());
    std::string_view field = slice(text, p, 10);
    p += 10;
    const std::string_view raw = field;
    field = field.substr(0, field.find('\0'));
    // Letters are refused here, so a number written with an exponent fails the field.
    for (char c : field) {
      if (!is_digit(c) && c != ' ' && c != '+' && c != ',' && c != '-' && c != '.') {
        return std::unexpected(error(fmt::format("Cannot convert '{}' to double on line {}", raw, number)));
      }
    }
    return strings::hex_float::parse_hex_float(field.data(), field.size()).value;
  }

  // The text after the separator that follows the current position.
  std::string_view text_field(size_t width) {
    // A missing text comes back short or empty without an error, so callers that need it check the
    // line's length beforehand.
    const std::string_view out = slice(text, p + 1, width);
    p += 1 + width;
    return out;
  }
};

// Strict reading reports the failure; lenient reading drops the rest of the
// line, marking the group invalid when the failure is about it.
Result skip(const SGroupReadState& s, MolReadError e) {
  // Lenient reading reports success, so the caller must return at once to drop the rest of the
  // line. Groups named earlier on the line keep what they were given.
  if (s.strict) return std::unexpected(std::move(e));
  return {};
}
Result invalidate(SGroupReadState& s, uint32_t group, MolReadError e) {
  if (s.strict) return std::unexpected(std::move(e));
  // The group stays in `groups` until closing, so later lines still find it; only its number is
  // noted here.
  s.invalid.insert(group);
  return {};
}

Result set_text(model::SubstanceGroup& g, std::string_view key, std::string_view value) {
  auto r = g.props.insert(key, model::properties::PropertyValue::from_str(value));
  // A refusal by the property store is passed on in lenient reading too.
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  return {};
}
Result set_unsigned(model::SubstanceGroup& g, std::string_view key, uint32_t value) {
  auto r = g.props.insert(key, model::properties::PropertyValue::from_uint(value));
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  return {};
}

model::SGroupData& data_of(model::SubstanceGroup& g) {
  // Created on first use, so a group that no data line has filled keeps `data` empty.
  if (!g.data) g.data.emplace();
  return *g.data;
}

// The entries of a count line: `apply` reads one entry for an existing group.
template <class Apply>
Result count_line(SGroupReadState& s, Line& l, std::string_view kind, size_t entry_length, Apply apply) {
  auto count = l.int_field(true);
  if (!count) return skip(s, std::move(count).error());
  // A negative count wraps to a huge unsigned one, and the length test inside the loop then ends
  // the walk.
  for (uint32_t k = 0; k != static_cast<uint32_t>(*count); ++k) {
    // Entries are 8 bytes apart: with a first entry ending at byte 17, the second needs a line of
    // 25 bytes.
    if (l.text.size() < entry_length + 8 * size_t{k}) return skip(s, l.too_short(kind));
    auto number = l.int_field();
    if (!number) return skip(s, std::move(number).error());
    const auto found = s.groups.find(static_cast<uint32_t>(*number));
    // An undeclared group ends the line without an error, in strict reading as well, and the
    // entries after it are not read.
    if (found == s.groups.end()) return {};
    bool stop = false;
    BV_TRY(apply(found->second, static_cast<uint32_t>(*number), stop));
    // In lenient reading `apply` reports success even after a bad entry, so `stop` is what keeps
    // the loop from going on.
    if (stop) return {};
  }
  return {};
}

Result read_sty(SGroupReadState& s, Line& l) {
  auto count = l.int_field(true);
  if (!count) return skip(s, std::move(count).error());
  for (uint32_t k = 0; k != static_cast<uint32_t>(*count); ++k) {
    if (l.text.size() < 17 + 8 * size_t{k}) return skip(s, l.too_short("STY"));
    auto number = l.int_field();
    if (!number) return skip(s, std::move(number).error());
    const std::string_view type = l.text_field(3);
    if (!is_known_sgroup_type(type)) {
      if (s.strict) return std::unexpected(error(fmt::format("Unsupported SGroup type '{}' on line {}", type, l.number)));
      // The type's bytes are already consumed, so lenient reading can go on with the next entry.
      // The group stays undeclared, and later lines about it are ignored.
      continue;
    }
    const auto n = static_cast<uint32_t>(*number);
    // The first declaration of a number wins; a repeated one changes nothing.
    if (s.groups.contains(n)) continue;
    // This id is provisional, because closing may drop groups and numbers the rest afresh. The
    // file's own number is kept in `sequence_id` and in the "index" property.
    model::SubstanceGroup g =
        model::SubstanceGroup::new_(SubstanceGroupId(static_cast<uint32_t>(s.groups.size())), parse_sgroup_kind(type));
    g.sequence_id = n;
    BV_TRY(set_text(g, "TYPE", type));
    BV_TRY(set_unsigned(g, "index", n));
    s.groups.emplace(n, std::move(g));
  }
  return {};
}

// "M  SAL", "M  SBL" and "M  SPA": 1-based atom or bond indexes.
Result read_index_list(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n, std::string_view kind,
                       size_t limit) {
  auto count = l.int_field(true);
  if (!count) return invalidate(s, n, std::move(count).error());
  for (uint32_t k = 0; k != static_cast<uint32_t>(*count); ++k) {
    // After the group number and the count, each index takes 4 bytes with its separator: the first
    // ends at byte 17, the second at 21.
    if (l.text.size() < 17 + 4 * size_t{k}) return invalidate(s, n, l.too_short());
    auto index = l.int_field();
    if (!index) return invalidate(s, n, std::move(index).error());
    if (*index == 0) {
      return invalidate(s, n, error(fmt::format("SGroup {} index 0 out of range on line {}", kind, l.number)));
    }
    // The index still counts from 1 here: with a limit of 5, index 5 passes as position 4 and 6 is
    // refused. The sign is tested before the cast.
    if (*index < 0 || static_cast<size_t>(*index - 1) >= limit) {
      return invalidate(s, n, error(fmt::format("SGroup {} index {} out of range on line {}", kind, *index, l.number)));
    }
    const auto position = static_cast<uint32_t>(*index - 1);
    if (kind == "SAL") {
      g.atoms.push_back(AtomId(position));
    } else if (kind == "SBL") {
      // A parent atom must already be in the group's atom list, so the SAL lines that name it have
      // to come before the SPA line.
      g.bonds.push_back(BondId(position));
    } else if (std::find(g.atoms.begin(), g.atoms.end(), AtomId(position)) == g.atoms.end()) {
      return invalidate(s, n, error(fmt::format(
                                  "Atom with bookmark {} is not a member of current SubstanceGroup on line {}",
                                  *index, l.number)));
    } else {
      g.parent_atoms.push_back(AtomId(position));
    }
  }
  return {};
}

Result read_brackets(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n) {
  auto count = l.int_field(true);
  if (!count) return invalidate(s, n, std::move(count).error());
  // The four numbers are x and y of two points, and any other count makes the group invalid.
  if (*count != 4) {
    return invalidate(s, n, error(fmt::format("Unexpected number of coordinates for SDI on line {}", l.number)));
  }
  double v[4];
  for (double& x : v) {
    auto c = l.coordinate_field();
    if (!c) return invalidate(s, n, std::move(c).error());
    x = *c;
  }
  // The group is touched only after all four numbers were read, so a failing line adds no bracket.
  // Each SDI line adds one, with z at 0 and a third point of zeros.
  if (!g.display) g.display.emplace();
  g.display->brackets.push_back({{{v[0], v[1], 0.0}, {v[2], v[3], 0.0}, {0.0, 0.0, 0.0}}});
  return {};
}

bool crosses(const model::SubstanceGroup& g, BondId bond, std::span<const model::Bond> bonds) {
  // A crossing bond must be listed in the group and have exactly one end among its atoms. The
  // answer depends on what SAL and SBL lines have added so far, so those must come before the SBV
  // line.
  if (std::find(g.bonds.begin(), g.bonds.end(), bond) == g.bonds.end()) return false;
  const model::Bond& b = bonds[bond.value];
  const auto inside = [&](AtomId a) { return std::find(g.atoms.begin(), g.atoms.end(), a) != g.atoms.end(); };
  return inside(b.begin) != inside(b.end);
}

Result read_crossing_state(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n,
                           std::span<const model::Bond> bonds) {
  auto number = l.int_field();
  if (!number) return invalidate(s, n, std::move(number).error());
  if (*number == 0) return invalidate(s, n, error(fmt::format("SGroup bond index 0 out of range on line {}", l.number)));
  if (*number < 0 || static_cast<size_t>(*number - 1) >= bonds.size()) {
    return invalidate(s, n, error(fmt::format("SGroup bond index {} out of range on line {}", *number, l.number)));
  }
  const BondId bond(static_cast<uint32_t>(*number - 1));
  model::Point3 vector{0.0, 0.0, 0.0};
  // Only a superatom's line is read for a vector, as x and y; for other kinds the columns are not
  // looked at and the vector stays zero.
  if (g.kind.code == model::SubstanceGroupKindCode::Superatom) {
    for (size_t k = 0; k < 2; ++k) {
      auto c = l.coordinate_field();
      if (!c) return invalidate(s, n, std::move(c).error());
      vector[k] = *c;
    }
  }
  if (!crosses(g, bond, bonds)) {
    return invalidate(s, n, error(fmt::format("Bond with index {} is not an XBOND for current SubstanceGroup",
                                              bond.value)));
  }
  g.cstates.push_back({bond, vector});
  return {};
}

// The columns are fixed byte ranges, with the last one open to the end of the line. Each value
// goes both into the typed field, reached through a member pointer, and into the properties.
Result read_data_description(Line& l, model::SubstanceGroup& g) {
  using DataField = std::optional<model::properties::PropertyText> model::SGroupData::*;
  struct Column {
    std::string_view key;
    size_t begin, width;
    DataField field;
  };
  static constexpr Column kColumns[] = {{"FIELDNAME", 11, 30, &model::SGroupData::field_name},
                                        {"FIELDTYPE", 41, 2, &model::SGroupData::field_type},
                                        {"FIELDINFO", 43, 20, &model::SGroupData::field_info},
                                        {"QUERYTYPE", 63, 2, &model::SGroupData::query_type},
                                        {"QUERYOP", 65, std::string_view::npos, &model::SGroupData::query_op}};
  for (const Column& c : kColumns) {
    const std::string_view value = trim_right(slice(l.text, c.begin, c.width));
    // A blank column sets nothing, so a value from an earlier SDT line stays.
    if (value.empty()) continue;
    BV_TRY(set_text(g, c.key, value));
    data_of(g).*c.field = model::properties::PropertyText(value);
  }
  return {};
}

Result read_data_value(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n, bool finish) {
  // `data_group` is the group whose data text is still open, and 0 means none. A data line for
  // another group makes that other group invalid, not the open one.
  if (s.data_group != 0 && s.data_group != n) {
    return invalidate(s, n, error(fmt::format(
                                "Found a Data Field not matching the SGroup of the last Data Field at line {}",
                                l.number)));
  }
  if (s.data_group == 0) {
    // An SCD line opens the text and an SED line closes it; an SED line on its own is a whole
    // value and opens nothing.
    if (!finish) s.data_group = n;
  } else if (finish) {
    s.data_group = 0;
  }
  // Strict reading allows three SCD lines before the closing SED and refuses the fourth; lenient
  // reading sets no limit.
  if (!finish && s.strict && s.scd_count >= 3) {
    return std::unexpected(error(fmt::format("Found too many consecutive SCD lines, (#{} at line {}) for SGroup {}",
                                             s.scd_count + 1, l.number, n)));
  }
  if (l.text.size() <= 11) return {};
  // A line gives at most 69 bytes, from byte 11 to 79. Three SCD lines and an SED line can thus
  // bring 276 bytes, more than a group keeps.
  s.data_text += l.text.substr(11, 69);
  if (!finish) {
    ++s.scd_count;
    return {};
  }
  std::string_view value = trim_right(s.data_text);
  if (value.size() > kDataValueBytes) {
    // When byte 200 continues a character, the cut would split that character, and the whole value
    // becomes empty. Otherwise the first 200 bytes are kept.
    value = is_continuation(value[kDataValueBytes]) ? std::string_view() : value.substr(0, kDataValueBytes);
  }
  data_of(g).values.push_back(model::properties::PropertyText(value));
  // `value` is a view into this text, so the clearing has to come after the value was handed on.
  s.data_text.clear();
  s.scd_count = 0;
  return {};
}

Result read_parent_links(SGroupReadState& s, Line& l) {
  auto count = l.int_field(true);
  if (!count) return skip(s, std::move(count).error());
  for (uint32_t k = 0; k != static_cast<uint32_t>(*count); ++k) {
    if (l.text.size() < 17 + 8 * size_t{k}) return skip(s, l.too_short("SPL"));
    auto child = l.int_field();
    if (!child) return skip(s, std::move(child).error());
    const auto found = s.groups.find(static_cast<uint32_t>(*child));
    if (found == s.groups.end()) return {};
    // The length test above has ensured that the field is there, so just unreadable characters can
    // fail it, and that fails lenient reading too.
    const int32_t parent = BV_TRY(l.int_field());
    // The parent may be declared later in the block, so its number is only noted here and looked
    // up at closing. A child named twice keeps its last parent.
    s.parent_links[static_cast<uint32_t>(*child)] = static_cast<uint32_t>(parent);
    BV_TRY(set_unsigned(found->second, "PARENT", static_cast<uint32_t>(parent)));
  }
  return {};
}

Result read_attachment_points(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n, size_t atom_count) {
  auto count = l.int_field(true);
  if (!count) return invalidate(s, n, std::move(count).error());
  for (uint32_t k = 0; k != static_cast<uint32_t>(*count); ++k) {
    const size_t start = l.p;
    // A full entry takes 11 bytes: a separator and the atom, a separator and the leaving atom, a
    // separator and a two-byte label. From a start at 13 the line must have 24 bytes.
    const bool full = l.text.size() >= start + 11;
    if (!full) {
      if (s.strict) return std::unexpected(l.too_short("SAP"));
      // Lenient reading needs at least the atom field of a short entry; without it the group is
      // invalid.
      if (l.text.size() < start + 4) {
        s.invalid.insert(n);
        return {};
      }
    }
    auto atom = l.int_field();
    if (!atom) return invalidate(s, n, std::move(atom).error());
    // An atom index out of range fails the read in both modes and does not just make the group
    // invalid.
    if (*atom == 0) return std::unexpected(error(fmt::format("SGroup attach atom index 0 out of range on line {}", l.number)));
    if (*atom < 0 || static_cast<size_t>(*atom - 1) >= atom_count) {
      return std::unexpected(error(fmt::format("SGroup attach atom index out of range on line {}", l.number)));
    }
    const AtomId attach(static_cast<uint32_t>(*atom - 1));
    if (!full) {
      // A short entry names no leaving atom, so it waits for closing, when the group's bonds are
      // known.
      s.pending_attach_points.push_back({attach, n, ""});
      l.p = start + 4;
      continue;
    }
    auto leaving = l.int_field();
    if (!leaving) return invalidate(s, n, std::move(leaving).error());
    // 0 means no leaving atom, and the number still counts from 1, so it may equal the atom count.
    if (*leaving < 0 || static_cast<size_t>(*leaving) > atom_count) {
      return std::unexpected(error(fmt::format("SGroup attach atom index out of range on line {}", l.number)));
    }
    // The label's column pair is padded with blanks, which are not part of it.
    std::string_view label = l.text.substr(start + 9, 2);
    // If either edge of the two label bytes falls inside a character, the label is dropped,
    // because part of that character would be missing.
    if (is_continuation(label.front()) || (start + 11 < l.text.size() && is_continuation(l.text[start + 11]))) {
      label = {};
    }
    label = trim_right(label);
    model::SGroupAttachPoint point;
    point.atom = attach;
    if (*leaving != 0) point.leaving_atom = AtomId(static_cast<uint32_t>(*leaving - 1));
    point.label = model::properties::PropertyText(label);
    point.order = 0;
    g.attach_points.push_back(std::move(point));
    l.p = start + 11;
  }
  return {};
}

// Before any group is declared, a count line is only checked for its form.
Result probe_count_line(const SGroupReadState& s, const Line& l, std::string_view kind, size_t entry_length) {
  // Works on a copy, so the position of `l` does not move. Only the count and the first entry are
  // looked at, and a malformed line is an error just in strict reading.
  Line probe = l;
  auto count = probe.int_field(true);
  if (!count) return skip(s, std::move(count).error());
  if (l.text.size() < entry_length) return skip(s, l.too_short(kind));
  auto number = probe.int_field();
  if (!number) return skip(s, std::move(number).error());
  return {};
}

// "M  SDS EXP": the listed groups are drawn expanded.
Result read_expansion_states(SGroupReadState& s, Line& l) {
  auto count = l.int_field(true);
  if (!count) return skip(s, std::move(count).error());
  for (uint32_t k = 0; k != static_cast<uint32_t>(*count); ++k) {
    // Entries hold just a group number, so they are 4 bytes apart here and not 8, which is why
    // `count_line` is not used.
    if (l.text.size() < 17 + 4 * size_t{k}) return skip(s, l.too_short("SDS"));
    auto number = l.int_field();
    if (!number) return skip(s, std::move(number).error());
    const auto found = s.groups.find(static_cast<uint32_t>(*number));
    if (found == s.groups.end()) return {};
    found->second.expansion_state = model::properties::PropertyText("E");
  }
  return {};
}

Result read_subtype_entry(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n, bool& stop) {
  const std::string_view code = l.text_field(3);
  // The check comes before anything is stored, so a refused code leaves the group's earlier
  // subtype in place.
  if (code != "ALT" && code != "RAN" && code != "BLO") {
    stop = true;
    return invalidate(s, n, error(fmt::format("Unsupported SGroup subtype '{}' on line {}", code, l.number)));
  }
  g.subtype = model::properties::PropertyText(code);
  return set_text(g, "SUBTYPE", code);
}

Result read_connection_entry(SGroupReadState& s, Line& l, model::SubstanceGroup& g, uint32_t n, bool& stop) {
  const std::string_view code = l.text_field(2);
  const std::optional<model::SGroupConnectionCode> known = connection_code_of(code);
  if (!known) {
    stop = true;
    return invalidate(s, n, error(fmt::format("Unsupported SGroup connection type '{}' on line {}", code, l.number)));
  }
  model::SGroupConnection connection;
  connection.code = *known;
  g.connection = std::move(connection);
  l.p += 1;  // the entry's last column
  return set_text(g, "CONNECT", code);
}

// The numeric entries: SLB (external id), SNC (component number), SBT
// (bracket style).
Result read_numeric_entry(SGroupReadState& s, Line& l, std::string_view kind, model::SubstanceGroup& g, uint32_t n,
                          bool& stop) {
  auto value = l.int_field();
  if (!value) {
    stop = true;
    return invalidate(s, n, std::move(value).error());
  }
  // The cast also takes care of negative numbers: -1 becomes 4294967295 and fails the upper limits
  // for SNC and SBT below.
  const auto v = static_cast<uint32_t>(*value);
  if (kind == "SLB") {
    g.external_id = v;
    return set_unsigned(g, "ID", v);
  }
  if (kind == "SNC") {
    if (v > 256) {
      stop = true;
      return invalidate(s, n, error(fmt::format("SGroup SNC value over 256: '{}' on line {}", v, l.number)));
    }
    g.component_number = v;
    return set_unsigned(g, "COMPNO", v);
  }
  // SBT is what remains of the three kinds: 0 means square brackets and 1 parentheses.
  if (v > 1) {
    stop = true;
    return invalidate(s, n, error(fmt::format("Invalid SBT value '{}' on line {}", *value, l.number)));
  }
  model::SGroupBracketStyle style;
  style.code = v == 0 ? model::SGroupBracketStyleCode::Bracket : model::SGroupBracketStyleCode::Parenthesis;
  g.bracket_style = std::move(style);
  return set_text(g, "BRKTYP", v == 0 ? "BRACKET" : "PAREN");
}

bool is_count_line_kind(std::string_view kind) {
  return kind == "SST" || kind == "SLB" || kind == "SCN" || kind == "SDS" || kind == "SNC" || kind == "SBT";
}

// Count lines name their groups entry by entry.
Result read_count_line(SGroupReadState& s, Line& l, std::string_view kind) {
  // An SCN code is two bytes, so its first entry may end at byte 16. `read_connection_entry` steps
  // over a third column to keep the entries 8 bytes apart.
  const size_t entry_length = kind == "SCN" ? 16 : 17;
  // Without any declared group no entry could apply, so the line is only probed, which still lets
  // strict reading refuse a malformed one.
  if (s.groups.empty()) return probe_count_line(s, l, kind, entry_length);
  if (kind == "SDS") return read_expansion_states(s, l);
  return count_line(s, l, kind, entry_length, [&](model::SubstanceGroup& g, uint32_t n, bool& stop) -> Result {
    if (kind == "SST") return read_subtype_entry(s, l, g, n, stop);
    if (kind == "SCN") return read_connection_entry(s, l, g, n, stop);
    return read_numeric_entry(s, l, kind, g, n, stop);
  });
}

// SDD, SMT and SCL: the rest of the line after the group number.
Result read_text_tail(SGroupReadState& s, const Line& l, std::string_view kind, model::SubstanceGroup& g,
                      uint32_t n) {
  // The group number ends at byte 9 and a separator follows, so the text starts at 11. It is
  // stored with its trailing blanks.
  const std::string_view rest = slice(l.text, 11, std::string_view::npos);
  if (kind == "SDD") {
    // An SDD line without text is ignored, while SMT and SCL lines without text make the group
    // invalid.
    if (l.text.size() <= 11) return {};
    data_of(g).field_display = model::properties::PropertyText(rest);
    return set_text(g, "FIELDDISP", rest);
  }
  if (kind == "SMT") {
    if (l.text.size() <= 11) return invalidate(s, n, l.too_short());
    // For a multiple group the text goes only into "MULT" and the label stays unset. The choice
    // rests on the kind that the STY line declared.
    if (g.kind.code == model::SubstanceGroupKindCode::MultipleGroup) return set_text(g, "MULT", rest);
    g.label = model::properties::PropertyText(rest);
    return set_text(g, "LABEL", rest);
  }
  // "M  SCL"
  if (l.text.size() <= 11) return invalidate(s, n, l.too_short("SCL"));
  g.class_ = model::properties::PropertyText(rest);
  return set_text(g, "CLASS", rest);
}

// Lines that begin with one group number.
Result read_group_line(SGroupReadState& s, Line& l, std::string_view kind, size_t atom_count,
                       std::span<const model::Bond> bonds) {
  auto number = l.int_field();
  // With an unreadable number there is no group to mark as invalid, so lenient reading drops just
  // the line.
  if (!number) return skip(s, std::move(number).error());
  const auto n = static_cast<uint32_t>(*number);
  const auto found = s.groups.find(n);
  if (found == s.groups.end()) return {};
  model::SubstanceGroup& g = found->second;
  if (kind == "SAL") return read_index_list(s, l, g, n, kind, atom_count);
  if (kind == "SBL") return read_index_list(s, l, g, n, kind, bonds.size());
  if (kind == "SPA") return read_index_list(s, l, g, n, kind, atom_count);
  if (kind == "SDI") return read_brackets(s, l, g, n);
  if (kind == "SBV") return read_crossing_state(s, l, g, n, bonds);
  if (kind == "SDT") return read_data_description(l, g);
  if (kind == "SCD" || kind == "SED") return read_data_value(s, l, g, n, kind == "SED");
  if (kind == "SAP") return read_attachment_points(s, l, g, n, atom_count);
  return read_text_tail(s, l, kind, g, n);
}

}  // namespace

bool is_substance_group_prefix(std::string_view prefix) {
  return std::find(kPrefixes.begin(), kPrefixes.end(), prefix) != kPrefixes.end();
}

std::expected<void, MolReadError> parse_v2000_sgroup_line(SGroupReadState& s, std::string_view text,
                                                          size_t line_number, size_t atom_count,
                                                          std::span<const model::Bond> bonds) {
  // Byte 6 must not continue a character, or the six-byte prefix would end inside one. These
  // failures are reported in both modes.
  if (text.size() < 6 || (text.size() > 6 && is_continuation(text[6])) || !is_substance_group_prefix(text.substr(0, 6))) {
    return std::unexpected(
        error(fmt::format("Unknown SGroup line '{}' on line {}", text.substr(0, 6), line_number)));
  }
  const std::string_view kind = text.substr(3, 3);
  Line l{text, line_number};
  if (kind == "STY") return read_sty(s, l);
  if (kind == "SDS") {
    if (!text.starts_with("M  SDS EXP")) return std::unexpected(error(fmt::format("bad SDS line on line {}", line_number)));
    // "M  SDS EXP" is 10 bytes long, so the count that follows is read from byte 11. Any other SDS
    // line fails in both modes.
    l.p = 10;
  }
  if (is_count_line_kind(kind)) return read_count_line(s, l, kind);
  if (kind == "SPL") return read_parent_links(s, l);
  return read_group_line(s, l, kind, atom_count, bonds);
}

// Takes the state by value and uses it up. The steps build on each other: short attachment points
// can still make groups invalid, invalid groups must be gone before positions are given out, and
// parent links need the final positions.
std::expected<std::vector<model::SubstanceGroup>, MolReadError> close_substance_groups(
    SGroupReadState s, std::span<const model::Bond> bonds) {
  for (auto& [number, g] : s.groups) {
    if (s.invalid.contains(number)) continue;
    std::vector<model::properties::PropertyText> values;
    if (g.data) values = g.data->values;
    // Every group not yet marked invalid gets this property, with an empty list when it has no
    // data.
    auto r = g.props.insert("DATAFIELDS", model::properties::PropertyValue::from_texts(std::move(values)));
    if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  }
  for (PendingAttachPoint& pending : s.pending_attach_points) {
    if (s.invalid.contains(pending.group)) continue;
    const auto found = s.groups.find(pending.group);
    // The leaving atom can be worked out only if the group has exactly one bond and the attachment
    // atom is one of its ends. For a bond between atoms 4 and 7 with attachment atom 4, the
    // leaving atom is 7. Otherwise the group becomes invalid.
    if (found != s.groups.end() && found->second.bonds.size() == 1 && found->second.bonds[0].value < bonds.size()) {
      const model::Bond& bond = bonds[found->second.bonds[0].value];
      if (bond.begin == pending.atom || bond.end == pending.atom) {
        model::SGroupAttachPoint point;
        point.atom = pending.atom;
        point.leaving_atom = bond.begin == pending.atom ? bond.end : bond.begin;
        point.label = model::properties::PropertyText(std::move(pending.label));
        point.order = 0;
        found->second.attach_points.push_back(std::move(point));
        continue;
      }
    }
    s.invalid.insert(pending.group);
  }
  if (!s.invalid.empty()) {
    if (s.strict) return std::unexpected(error(fmt::format("SGroup {} is invalid", *s.invalid.begin())));
    // Parent links are not removed along with the group, so a link from or to a dropped group
    // fails below, in lenient reading as well.
    for (const uint32_t bad : s.invalid) s.groups.erase(bad);
  }
  std::map<uint32_t, uint32_t> position_of;
  std::vector<model::SubstanceGroup> out;
  for (auto& [number, g] : s.groups) {
    position_of[number] = static_cast<uint32_t>(out.size());
    // From here on a group's id equals its position in the returned list, whatever number the file
    // gave it.
    g.id = SubstanceGroupId(static_cast<uint32_t>(out.size()));
    out.push_back(std::move(g));
  }
  for (const auto& [child, parent] : s.parent_links) {
    const auto p = position_of.find(parent);
    if (p == position_of.end()) {
      return std::unexpected(error(fmt::format("SGroup {} referenced as parent not found.", parent)));
    }
    const auto c = position_of.find(child);
    if (c == position_of.end()) return std::unexpected(error(fmt::format("SGroup {} missing", child)));
    // Both numbers are translated to positions: if group 3 ended up at position 0 and group 8 at
    // 1, a link from child 8 to parent 3 sets the parent of `out[1]` to 0.
    out[c->second].parent = SubstanceGroupId(p->second);
  }
  return out;
}

}  // namespace brevantis::formats::mol_read
