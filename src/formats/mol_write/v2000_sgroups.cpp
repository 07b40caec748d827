/*
 * Builds the property lines of all substance groups in one string, in two passes. The first
 * gathers values over the whole list and writes them tag by tag, several groups to a line; the
 * second writes the lines each group has to itself, in list order. A group's number is its
 * position in the list plus one, and both passes must count alike for the lines to refer to the
 * same group. A failure in either pass returns the error in place of the string, so half-written
 * text never reaches the caller.
 */
#include <fmt/format.h>

#include <cmath>

#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/sgroup_fields.hpp"
#include "formats/mol_write/v2000.hpp"

namespace brevantis::formats::mol_write {
namespace {

// Exactly `width` bytes: longer text is cut without an error, shorter text is filled with blanks,
// so "AB" at width 3 becomes "AB ". The width counts bytes, not characters, and the fill relies on
// utf8_prefix returning no more than `width` of them.
void text_field(std::string& out, std::string_view text, size_t width) {
  const std::string_view cut = utf8_prefix(text, width);
  out += cut;
  out.append(width - cut.size(), ' ');
}

// Summary lines of (group number, value) entries, `per_line` to a line.
template <class Entry, class WriteValue>
void summary_lines(std::string& out, std::string_view tag, const std::vector<Entry>& entries, size_t per_line,
                   WriteValue write_value) {
  // Ten entries at eight to a line give a line of 8 and a line of 2. No entries give no line at
  // all.
  for (size_t first = 0; first < entries.size(); first += per_line) {
    const size_t count = std::min(per_line, entries.size() - first);
    out += "M  ";
    out += tag;
    out += ' ';
    append_int(out, static_cast<int64_t>(count), 2);
    for (size_t k = first; k < first + count; ++k) {
      out += ' ';
      append_int(out, static_cast<int64_t>(entries[k].first), 3);
      // The callback writes its own leading blank, so one that writes nothing leaves a bare list
      // of group numbers.
      write_value(out, entries[k].second);
    }
    out += '\n';
  }
}

// The lines of one group's atom or bond ids, shifted from 0-based to 1-based. Each continued line
// repeats the tag and group number with its own count: 17 ids give counts of 15 and 2.
template <class Id>
void index_lines(std::string& out, std::string_view tag, size_t number, const std::vector<Id>& ids) {
  for (size_t first = 0; first < ids.size(); first += 15) {
    const size_t count = std::min<size_t>(15, ids.size() - first);
    out += "M  ";
    out += tag;
    out += ' ';
    append_int(out, static_cast<int64_t>(number), 3);
    out += ' ';
    append_int(out, static_cast<int64_t>(count), 2);
    for (size_t k = first; k < first + count; ++k) {
      out += ' ';
      append_int(out, static_cast<int64_t>(ids[k].value + 1), 3);
    }
    out += '\n';
  }
}

// Ends right after the number; the caller adds the blank before its first field.
void group_prefix(std::string& out, std::string_view tag, size_t number) {
  out += "M  ";
  out += tag;
  out += ' ';
  append_int(out, static_cast<int64_t>(number), 3);
}

// Entries of one tag share lines across groups, so every group is read before anything is written.
// An error therefore leaves `out` as it was.
std::expected<void, MolBlockWriteError> write_summary(std::string& out,
                                                      std::span<const model::SubstanceGroup> groups) {
  using Text = std::pair<size_t, std::string>;
  using Number = std::pair<size_t, uint32_t>;
  std::vector<Text> types, subtypes, connections;
  std::vector<Number> ids, parents, components, bracket_codes;
  std::vector<std::pair<size_t, int>> expanded;
  for (size_t g = 0; g < groups.size(); ++g) {
    const model::SubstanceGroup& group = groups[g];
    const size_t number = g + 1;
    types.emplace_back(number, type_code(group));
    // A failed read leaves the function here, while an absent value just gives the group no entry
    // under this tag.
    if (auto id = BV_TRY(unsigned_field(group, "ID", group.external_id))) ids.emplace_back(number, *id);
    if (auto subtype = property_text_or(group.props, "SUBTYPE", group.subtype))
      subtypes.emplace_back(number, *subtype);
    if (auto connection = connection_text(group)) connections.emplace_back(number, *connection);
    if (property_text_or(group.props, "ESTATE", group.expansion_state) == "E")
      expanded.emplace_back(number, 0);
    if (auto parent = BV_TRY(parent_number(group))) parents.emplace_back(number, *parent);
    if (auto component = BV_TRY(unsigned_field(group, "COMPNO", group.component_number))) {
      components.emplace_back(number, *component);
    }
    if (auto style = bracket_style_text(group)) {
      if (*style == "BRACKET") {
        bracket_codes.emplace_back(number, 0);
      } else if (*style == "PAREN") {
        bracket_codes.emplace_back(number, 1);
      } else {
        // The message shows the value as byte numbers, "AB" as PropertyText([65, 66]). The cast
        // keeps bytes above 127 from showing as negative.
        std::string shown = "PropertyText([";
        for (size_t k = 0; k < style->size(); ++k) {
          if (k > 0) shown += ", ";
          shown += std::to_string(static_cast<unsigned char>((*style)[k]));
        }
        shown += "])";
        return std::unexpected(MolBlockWriteError::SubstanceGroup{
            fmt::format("Invalid BRKTYP value {} for SGroup {}", shown, number)});
      }
    }
  }
  auto text3 = [](std::string& o, const std::string& v) {
    o += ' ';
    text_field(o, v, 3);
  };
  auto int3 = [](std::string& o, uint32_t v) {
    o += ' ';
    append_int(o, v, 3);
  };
  summary_lines(out, "STY", types, 8, text3);
  summary_lines(out, "SLB", ids, 8, int3);
  summary_lines(out, "SST", subtypes, 8, text3);
  summary_lines(out, "SCN", connections, 8, text3);
  // Without values an entry takes four columns rather than eight, hence 15 to a line.
  summary_lines(out, "SDS EXP", expanded, 15, [](std::string&, int) {});
  summary_lines(out, "SPL", parents, 8, int3);
  summary_lines(out, "SNC", components, 8, int3);
  summary_lines(out, "SBT", bracket_codes, 8, int3);
  return {};
}

// Appends as it goes, so an error can leave some of the group's lines in `out`; the caller then
// drops the whole string.
std::expected<void, MolBlockWriteError> write_group(std::string& out, const model::SubstanceGroup& group,
                                                    size_t number) {
  index_lines(out, "SAL", number, group.atoms);
  index_lines(out, "SPA", number, group.parent_atoms);
  index_lines(out, "SBL", number, group.bonds);
  if (group.display) {
    for (const model::SGroupBracket& bracket : group.display->brackets) {
      if (bracket.points.size() < 2) {
        return std::unexpected(MolBlockWriteError::SubstanceGroup{
            fmt::format("bracket of SGroup {} has fewer than two points", number)});
      }
      group_prefix(out, "SDI", number);
      out += ' ';
      // The 4 counts the numbers that follow: x and y of the bracket's first two points. Further
      // points are not written.
      append_int(out, 4, 2);
      for (const auto& p : {bracket.points[0], bracket.points[1]}) {
        append_real(out, p[0], 10, 4);
        append_real(out, p[1], 10, 4);
      }
      out += '\n';
    }
  }
  const std::string type = type_code(group);
  if (auto label = label_text(group, type)) {
    group_prefix(out, "SMT", number);
    out += ' ';
    out += utf8_prefix(*label, 69);
    out += '\n';
  }
  for (const model::SGroupCState& state : group.cstates) {
    group_prefix(out, "SBV", number);
    out += ' ';
    append_int(out, static_cast<int64_t>(state.bond.value + 1), 3);
    // Other kinds of group get the bond number alone.
    if (group.kind.code == model::SubstanceGroupKindCode::Superatom) {
      append_real(out, state.vector[0], 10, 4);
      append_real(out, state.vector[1], 10, 4);
    }
    out += '\n';
  }
  if (auto name = data_text(group, "FIELDNAME", &model::SGroupData::field_name)) {
    group_prefix(out, "SDT", number);
    out += ' ';
    text_field(out, *name, 30);
    if (auto type_text = data_text(group, "FIELDTYPE", &model::SGroupData::field_type)) {
      text_field(out, *type_text, 2);
    } else {
      // Two columns, as wide as a given type, so the fields after it start at the same place.
      out += " T";
    }
    if (auto info = data_text(group, "FIELDINFO", &model::SGroupData::field_info)) text_field(out, *info, 20);
    if (auto query = data_text(group, "QUERYTYPE", &model::SGroupData::query_type))
      text_field(out, *query, 2);
    if (auto op = data_text(group, "QUERYOP", &model::SGroupData::query_op)) text_field(out, *op, 15);
    out += '\n';
  }
  if (auto display = data_text(group, "FIELDDISP", &model::SGroupData::field_display)) {
    group_prefix(out, "SDD", number);
    out += ' ';
    out += *display;
    out += '\n';
  }
  for (const std::string& value : BV_TRY(data_field_values(group))) {
    // Counted in bytes over the whole value, before it is split: 200 pass, 201 fail the block.
    if (value.size() > 200) {
      return std::unexpected(MolBlockWriteError::SubstanceGroup{
          fmt::format("data field in SGroup {} is longer than 200 bytes", number)});
    }
    std::string_view rest = value;
    while (true) {
      const std::string_view piece = utf8_prefix(rest, 69);
      rest.remove_prefix(piece.size());
      // Chosen after the piece is taken off, so the last piece gets SED and those before it SCD.
      // An ASCII value of 150 bytes gives SCD, SCD and SED with 69, 69 and 12; one of 69 gives a
      // single SED. An empty value still gets one SED line, since the test for the end comes last.
      group_prefix(out, rest.empty() ? "SED" : "SCD", number);
      out += ' ';
      out += piece;
      out += '\n';
      if (rest.empty()) break;
    }
  }
  for (size_t first = 0; first < group.attach_points.size(); first += 6) {
    const size_t count = std::min<size_t>(6, group.attach_points.size() - first);
    group_prefix(out, "SAP", number);
    out += ' ';
    append_int(out, static_cast<int64_t>(count), 2);
    for (size_t k = first; k < first + count; ++k) {
      const model::SGroupAttachPoint& point = group.attach_points[k];
      out += ' ';
      append_int(out, static_cast<int64_t>(point.atom.value + 1), 3);
      out += ' ';
      // Atom numbers start at 1, so 0 can stand for no leaving atom.
      append_int(out, point.leaving_atom ? static_cast<int64_t>(point.leaving_atom->value + 1) : 0, 3);
      out += ' ';
      // A missing label becomes two blanks, which keeps the next entry in its columns.
      text_field(out, point.label ? point.label->bytes : std::string(), 2);
    }
    out += '\n';
  }
  if (auto class_text = property_text_or(group.props, "CLASS", group.class_)) {
    group_prefix(out, "SCL", number);
    out += ' ';
    out += *class_text;
    out += '\n';
  }
  return {};
}

}  // namespace

std::expected<std::string, MolBlockWriteError> write_v2000_sgroup_lines(
    const std::vector<model::SubstanceGroup>& groups) {
  std::string out;
  // No groups is not an error: the result is an empty string.
  if (groups.empty()) return out;
  BV_TRY(write_summary(out, groups));
  for (size_t g = 0; g < groups.size(); ++g) BV_TRY(write_group(out, groups[g], g + 1));
  return out;
}

}  // namespace brevantis::formats::mol_write
