/*
 * Writes one V3000 substance group as text, folded into lines that end in a "-" mark where the
 * entry goes on. write_v3000_sgroup builds the fields in a fixed order as tokens with a leading
 * space and hands each to append_v3000_token, which keeps the unfinished line in `pending` and
 * moves full ones to `out`. An empty list or keyword value gives an empty token, which adds
 * nothing, so those fields need no test at the call.
 */
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/sgroup_fields.hpp"
#include "formats/mol_write/v3000.hpp"

namespace brevantis::formats::mol_write {
namespace {

// A line that tokens are joined to may reach 77 bytes, which makes 79 with the " -" mark.
constexpr size_t kLineLimit = 77;
constexpr size_t kPiece = 72;

// The count comes first and the 0-based ids go out 1-based: ATOMS with ids 0, 1 and 4 gives "
// ATOMS=(3 1 2 5)".
template <class Id>
std::string index_list(std::string_view keyword, const std::vector<Id>& ids) {
  std::string token;
  if (ids.empty()) return token;
  fmt::format_to(std::back_inserter(token), " {}=({}", keyword, ids.size());
  for (const Id id : ids) fmt::format_to(std::back_inserter(token), " {}", id.value + 1);
  token += ')';
  return token;
}

std::string keyword_token(std::string_view keyword, const std::optional<std::string>& value) {
  std::string token;
  if (!value || value->empty()) return token;
  token += ' ';
  token += keyword;
  token += '=';
  append_v3000_value(token, *value);
  return token;
}

std::string real4(double v) { return fmt::format("{:.4f}", v); }

}  // namespace

void append_v3000_value(std::string& out, std::string_view value) {
  // An unquoted value goes out unchanged; the value 5" x goes out as "5"" x".
  if (value.find_first_of(" \"(") == std::string_view::npos) {
    out += value;
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_v3000_token(std::string_view token, std::string& pending, std::string& out) {
  const size_t n = token.size();
  if (n == 0) return;
  if (pending.size() + n <= kLineLimit) {
    pending += token;
    return;
  }
  out += pending;
  out += " -\n";
  // A token of up to 72 bytes moves whole to a new line, its own leading space parting it from the
  // prefix.
  if (n <= kPiece) {
    pending = "M  V30";
    pending += token;
    return;
  }
  // A longer token is cut into 72-byte pieces with no space before the "-", so the cut puts no
  // blank into the value. A 200-byte token gives two pieces of 72 bytes and leaves 56 pending.
  out += "M  V30";
  out += token.substr(0, kPiece);
  out += "-\n";
  std::string_view rest = token.substr(kPiece);
  // The comparison is strict, so the last piece, of 1 to 72 bytes, stays pending for later tokens
  // to join.
  while (rest.size() > kPiece) {
    out += "M  V30 ";
    out += rest.substr(0, kPiece);
    out += "-\n";
    rest.remove_prefix(kPiece);
  }
  pending = "M  V30 ";
  pending += rest;
}

std::expected<std::string, MolBlockWriteError> write_v3000_sgroup(size_t number,
                                                                  const model::SubstanceGroup& group,
                                                                  const model::TopologyBlock& topology) {
  const std::string type = type_code(group);
  const uint32_t id = BV_TRY(unsigned_field(group, "ID", group.external_id)).value_or(0);
  std::string out;
  std::string pending = fmt::format("M  V30 {} {} {}", number, type, id);
  auto add = [&](std::string_view token) { append_v3000_token(token, pending, out); };

  add(index_list("ATOMS", group.atoms));
  std::vector<BondId> crossing;
  std::vector<BondId> contained;
  // Bonds are sorted by how many of their ends are group atoms: with atoms 2 and 3, bond 2-3 is
  // contained and bond 3-4 is crossing. A bond with neither end in the group fails the whole
  // write.
  for (const BondId b : group.bonds) {
    const model::Bond& bond = topology.bond(b);
    const bool has_begin = std::find(group.atoms.begin(), group.atoms.end(), bond.begin) != group.atoms.end();
    const bool has_end = std::find(group.atoms.begin(), group.atoms.end(), bond.end) != group.atoms.end();
    if (has_begin && has_end) {
      contained.push_back(b);
    } else if (has_begin || has_end) {
      crossing.push_back(b);
    } else {
      return std::unexpected(MolBlockWriteError::SGroupBondMembership{group.id, bond.id});
    }
  }
  add(index_list("XBONDS", crossing));
  add(index_list("CBONDS", contained));
  add(index_list("XBHEAD", group.head_crossing_bonds));
  add(index_list("XBCORR", group.crossing_bond_correspondence));
  add(index_list("PATOMS", group.parent_atoms));
  add(keyword_token("SUBTYPE", property_text_or(group.props, "SUBTYPE", group.subtype)));
  add(keyword_token("MULT", property_text_or(group.props, "MULT", std::nullopt)));
  add(keyword_token("CONNECT", connection_text(group)));
  if (auto parent = BV_TRY(parent_number(group))) add(fmt::format(" PARENT={}", *parent));
  if (auto component = BV_TRY(unsigned_field(group, "COMPNO", group.component_number))) {
    add(fmt::format(" COMPNO={}", *component));
  }
  add(keyword_token("LABEL", property_text_or(group.props, "LABEL", group.label)));
  if (group.display) {
    for (const model::SGroupBracket& bracket : group.display->brackets) {
      // The token below reads points 0 and 1, so a shorter bracket must end the write here.
      if (bracket.points.size() < 2) {
        return std::unexpected(MolBlockWriteError::SubstanceGroup{
            fmt::format("bracket of SGroup {} has fewer than two points", number)});
      }
      // The nine numbers are three points: the two bracket points with z as 0, then one of zeros.
      add(fmt::format(" BRKXYZ=(9 {} {} 0 {} {} 0 0 0 0)", real4(bracket.points[0][0]),
                      real4(bracket.points[0][1]), real4(bracket.points[1][0]), real4(bracket.points[1][1])));
    }
  }
  add(keyword_token("ESTATE", property_text_or(group.props, "ESTATE", group.expansion_state)));
  for (const model::SGroupCState& state : group.cstates) {
    if (group.kind.code == model::SubstanceGroupKindCode::Superatom) {
      add(fmt::format(" CSTATE=(4 {} {} {} 0)", state.bond.value + 1, real4(state.vector[0]),
                      real4(state.vector[1])));
    } else {
      add(fmt::format(" CSTATE=(1 {})", state.bond.value + 1));
    }
  }
  add(keyword_token("FIELDNAME", data_text(group, "FIELDNAME", &model::SGroupData::field_name)));
  add(keyword_token("FIELDINFO", data_text(group, "FIELDINFO", &model::SGroupData::field_info)));
  add(keyword_token("FIELDDISP", data_text(group, "FIELDDISP", &model::SGroupData::field_display)));
  add(keyword_token("QUERYTYPE", data_text(group, "QUERYTYPE", &model::SGroupData::query_type)));
  add(keyword_token("QUERYOP", data_text(group, "QUERYOP", &model::SGroupData::query_op)));
  for (const std::string& value : BV_TRY(data_field_values(group))) {
    // Always quoted, so that an empty value or one with spaces reads back.
    std::string token = " FIELDDATA=\"";
    for (const char c : value) {
      if (c == '"') token += '"';
      token += c;
    }
    token += '"';
    add(token);
  }
  add(keyword_token("CLASS", property_text_or(group.props, "CLASS", group.class_)));
  for (const model::SGroupAttachPoint& point : group.attach_points) {
    // 0 means no leaving atom and "aidx" the attachment atom itself; any other leaving atom is
    // numbered from 1.
    std::string leaving = "0";
    if (point.leaving_atom) {
      leaving = *point.leaving_atom == point.atom ? "aidx" : std::to_string(point.leaving_atom->value + 1);
    }
    add(fmt::format(" SAP=(3 {} {} {})", point.atom.value + 1, leaving,
                    point.label ? point.label->view() : std::string_view()));
  }
  add(keyword_token("BRKTYP", bracket_style_text(group)));
  // The last line is still in `pending`, since a line moves out only when a later token does not
  // fit.
  out += pending;
  out += '\n';
  return out;
}

}  // namespace brevantis::formats::mol_write
