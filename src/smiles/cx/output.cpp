/*
 * Builds the text pieces of a CXSMILES block from a molecule's coordinates, bonds, stereo groups
 * and substance groups. The list writers walk the atoms or bonds in output order and number them
 * by their place in it, because a reader sees only that order and not the molecule's own indices.
 * Row and bond indices are checked as they are used, and a bad one returns an error instead of
 * partial text. A bond list without matches comes back empty, and append_cx_field leaves empty
 * fields out when it joins the pieces. No state is kept between calls.
 */
#include "smiles/cx/output.hpp"

#include <cmath>
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "diagnostics/try.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::smiles::cx {

namespace {

// Plain ASCII ranges keep the answer independent of the locale, and bytes of multi-byte characters
// never count as letters.
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string text_of(const model::properties::PropertyValue& value) {
  return model::properties::property_string::property_value_text(value);
}

SmilesError not_finite(size_t atom, const char* axis) {
  return SmilesError::Model{fmt::format("CX coordinate {} of atom {} is not finite", axis, atom)};
}

// A coordinate the reader reads back as written: a value that is not
// finite has no such text and is refused, never dropped.
std::expected<void, SmilesError> append_coordinate(std::string& out, double v, size_t atom, const char* axis) {
  if (!std::isfinite(v)) return std::unexpected(not_finite(atom, axis));
  // The limit is where "%g" would turn to exponent form: 0.00005 is written as "0" and not
  // "5e-05", while 0.0001 still prints in full.
  if (std::fabs(v) < 0.0001) {
    out += '0';
  } else {
    out += format_cx_number(v);
  }
  return {};
}

}  // namespace

// Appends to `out` without clearing it. Escapes are made per byte, not per character, so ';'
// becomes "&#59;" when it is not in `safe`, and a two-byte UTF-8 letter becomes two escapes.
void escape_cx_text(std::string& out, std::string_view source, std::string_view safe) {
  for (const char c : source) {
    if (is_alnum(c) || safe.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += "&#";
      // Going through unsigned char keeps bytes above 127 positive: 0xE9 gives 233 even where char
      // is signed.
      out += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += ';';
    }
  }
}

std::string escape_cx_label(std::string_view source) {
  std::string out;
  escape_cx_text(out, source, kLabelSafe);
  return out;
}

std::string format_cx_number(double value) {
  // NaN and infinity are spelled out here so that their text does not depend on the C library.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[32];
  // "%g" keeps six significant digits, so 1.23456789 becomes "1.23457". Its longest result, such
  // as "-1.23457e+308", fits the buffer easily.
  const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
  std::string out(buffer, static_cast<size_t>(n));
  // The C library writes the locale's decimal point; the format has ".".
  for (char& c : out) {
    if (c == ',') c = '.';
  }
  return out;
}

std::expected<std::string, SmilesError> write_coordinates(std::span<const model::Point2D> rows,
                                                          std::span<const size_t> atom_order) {
  std::string out;
  for (size_t k = 0; k < atom_order.size(); ++k) {
    const size_t atom = atom_order[k];
    if (atom >= rows.size())
      return std::unexpected(SmilesError::CxCoordinateAtomOutOfRange{AtomId(atom), rows.size()});
    if (k) out += ';';
    BV_TRY(append_coordinate(out, rows[atom][0], atom, "x"));
    out += ',';
    BV_TRY(append_coordinate(out, rows[atom][1], atom, "y"));
    // The comma after y closes the field and leaves z empty: points (1.5, 0) and (-2, 0.25) give
    // "1.5,0,;-2,0.25,".
    out += ',';
  }
  return out;
}

std::expected<std::string, SmilesError> write_coordinates(std::span<const model::Point3D> rows, bool is_3d,
                                                          std::span<const size_t> atom_order) {
  std::string out;
  for (size_t k = 0; k < atom_order.size(); ++k) {
    const size_t atom = atom_order[k];
    if (atom >= rows.size())
      return std::unexpected(SmilesError::CxCoordinateAtomOutOfRange{AtomId(atom), rows.size()});
    if (k) out += ';';
    BV_TRY(append_coordinate(out, rows[atom][0], atom, "x"));
    out += ',';
    BV_TRY(append_coordinate(out, rows[atom][1], atom, "y"));
    out += ',';
    // Without is_3d the z value is not looked at, so even one that is not finite passes. With it,
    // a z below 0.0001 in size is left empty, unlike x and y, which get a "0".
    if (is_3d) {
      if (!std::isfinite(rows[atom][2]))
        return std::unexpected(not_finite(atom, "z"));
      if (std::fabs(rows[atom][2]) >= 0.0001) out += format_cx_number(rows[atom][2]);
    }
  }
  return out;
}

std::expected<std::string, SmilesError> write_bond_order_list(std::span<const model::Bond> bonds,
                                                              std::span<const size_t> atom_order,
                                                              std::span<const size_t> bond_order,
                                                              model::BondOrder order, char letter) {
  std::string out;
  for (size_t i = 0; i < bond_order.size(); ++i) {
    const size_t b = bond_order[i];
    if (b >= bonds.size())
      return std::unexpected(SmilesError::CxTypedBondOutOfRange{BondId(b), bonds.size()});
    if (bonds[b].order != order) continue;
    // The entry names the bond's begin atom by its place in the output, so the molecule's index
    // has to be searched for in atom_order.
    size_t position = atom_order.size();
    for (size_t k = 0; k < atom_order.size(); ++k) {
      if (atom_order[k] == bonds[b].begin.value) {
        position = k;
        break;
      }
    }
    // The letter prefix goes before the first match only. With letter 'C', matches at output bonds
    // 1 and 3 that begin at output atoms 0 and 2 give "C:0.1,C".split would be wrong here, as the
    // result is one text, "C:0.1,2.3".
    out += out.empty() ? std::string{letter, ':'} : std::string(",");
    out += std::to_string(position) + "." + std::to_string(i);
  }
  return out;
}

std::expected<std::string, SmilesError> write_zero_bond_list(std::span<const model::Bond> bonds,
                                                             std::span<const size_t> bond_order) {
  std::string out;
  for (size_t i = 0; i < bond_order.size(); ++i) {
    const size_t b = bond_order[i];
    if (b >= bonds.size()) return std::unexpected(SmilesError::CxZeroBondOutOfRange{BondId(b), bonds.size()});
    if (bonds[b].order != model::BondOrder::Zero) continue;
    out += out.empty() ? "Z:" : ",";
    // The number is the bond's place in the output, not its index in `bonds`, and no atom is
    // named.
    out += std::to_string(i);
  }
  return out;
}

// Turns "which atom is written at place i" into "at which place is this atom written". With order
// {2, 0} and three atoms the table is {1, none, 0}. Each entry of atom_order must be below
// atom_count, as it is used directly as an index.
std::vector<std::optional<size_t>> invert_output_order(std::span<const size_t> atom_order,
                                                       size_t atom_count) {
  std::vector<std::optional<size_t>> table(atom_count);
  for (size_t i = 0; i < atom_order.size(); ++i) table[atom_order[i]] = i;
  return table;
}

// Gives the groups of each kind distinct ids, where 0 stands for none yet. Ids 1, 1, 0, 3 within
// one kind become 1, 2, 4, 3. Absolute groups are left as they are.
void dedupe_stereo_group_ids(std::vector<StereoGroupWriteEntry>& entries) {
  std::set<uint32_t> taken[3];
  for (auto& e : entries) {
    if (e.kind == model::StereoGroupKind::Absolute || e.write_id == 0) continue;
    auto& space = taken[static_cast<size_t>(e.kind)];
    // The first group to claim an id keeps it, and a later one is reset to 0 for the second loop.
    // That loop must wait until all claims are in, or a fresh id could collide with one held
    // further on.
    if (!space.insert(e.write_id).second) {
      write_stderr_line("StereoGroup ID " + std::to_string(e.write_id) +
                        " is used by more than one group, and will be reassined");
      e.write_id = 0;
    }
  }
  uint32_t counter[3] = {0, 0, 0};
  for (auto& e : entries) {
    if (e.kind == model::StereoGroupKind::Absolute || e.write_id != 0) continue;
    const auto k = static_cast<size_t>(e.kind);
    do {
      // The counter only rises, so ids given out here differ from each other without being added
      // to `taken`.
      ++counter[k];
    } while (taken[k].contains(counter[k]));
    e.write_id = counter[k];
  }
}

std::string link_node_issue_message(const LinkNodeIssue& issue) {
  const std::string quoted = "'" + issue.text + "'";
  switch (issue.kind) {
    case LinkNodeIssueKind::NotEnoughValues:
      return "not enough values in LINKNODE " + quoted;
    case LinkNodeIssueKind::BadCounts:
      return "bad counts in LINKNODE " + quoted;
    case LinkNodeIssueKind::NotTwoBonds:
      return "only link nodes with 2 bonds are currently supported";
    case LinkNodeIssueKind::DifferentStartAtoms:
      return "bonds don't start at the same atom for LINKNODE " + quoted;
    case LinkNodeIssueKind::AtomNotFound:
      return "atom index " + std::to_string(issue.atom) + " cannot be found in molecule for LINKNODE " +
             quoted;
    case LinkNodeIssueKind::BondNotFound:
      return "bond not found between atoms in LINKNODE " + quoted;
    case LinkNodeIssueKind::NotUnsigned:
      // This kind leaves the switch for the message at the end, which also serves a value outside
      // the listed ones.
      break;
  }
  return "Cannot convert values in LINKNODE " + quoted + " to unsigned ints";
}

void record_link_node_issue(std::vector<LinkNodeIssue>& issues, LinkNodeIssueKind kind, std::string_view text,
                            uint32_t atom) {
  issues.push_back(LinkNodeIssue{std::string(text), kind, atom});
}

std::optional<uint32_t> parse_unsigned_text(std::string_view text) {
  // White space anywhere refuses the text before conversion, so " 3" and "3 " give nothing.
  if (text.find_first_of("\t\n\v\f\r ") != std::string_view::npos) return std::nullopt;
  auto v = model::properties::property_numeric::as_u32(model::properties::PropertyValue::from_str(text));
  if (!v) return std::nullopt;
  return *v;
}

std::expected<std::optional<std::string>, SmilesError> polymer_type_label(
    const model::SubstanceGroup& group) {
  using K = model::SubstanceGroupKindCode;
  switch (group.kind.code) {
    case K::StructuralRepeatUnit:
      return "n";
    case K::Monomer:
      return "mon";
    case K::Copolymer: {
      std::string subtype;
      // The typed subtype wins over the SUBTYPE property. Any text other than "BLO" or "RAN",
      // including none at all, gives "alt".
      if (group.subtype) {
        subtype = std::string(group.subtype->view());
      } else if (const auto* v = group.props.get("SUBTYPE")) {
        subtype = text_of(*v);
      }
      if (subtype == "BLO") return "blk";
      if (subtype == "RAN") return "ran";
      return "alt";
    }
    case K::Crosslink:
      return "xl";
    case K::Graft:
      return "grf";
    case K::Modification:
      return "mod";
    case K::Mer:
      return "mer";
    case K::AnyPolymer:
      return "any";
    case K::MixtureComponent:
      return "c";
    case K::Mixture:
      return "mix";
    case K::Formulation:
      return "f";
    case K::Generic:
      // Generic groups have a label only for the two texts polymer_kind stores; others give
      // nothing, as do kinds such as Data.
      if (group.kind.generic.view() == "GEN") return "gen";
      if (group.kind.generic.view() == "COM") return "c";
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool is_data_sgroup(const model::SubstanceGroup& group) {
  // A TYPE property settles the question alone, so a group of kind Data with another TYPE is not a
  // data group.
  if (const auto* type = group.props.get("TYPE")) return text_of(*type) == "DAT";
  return group.kind.code == model::SubstanceGroupKindCode::Data;
}

std::string data_sgroup_field_text(const model::SubstanceGroup& group, std::string_view name) {
  // A property that is present wins even when its text is empty; the typed data is consulted only
  // when the key is missing.
  if (const auto* v = group.props.get(name)) return text_of(*v);
  if (!group.data) return {};
  const std::optional<model::properties::PropertyText>* field = nullptr;
  if (name == "FIELDNAME") field = &group.data->field_name;
  if (name == "FIELDINFO") field = &group.data->field_info;
  if (name == "QUERYOP") field = &group.data->query_op;
  // The first test covers names without a typed counterpart here, the second a field that was not
  // set. Both end in empty text.
  if (field && *field) return std::string((*field)->view());
  return {};
}

void append_cx_field(std::string field, std::string& block) {
  if (field.empty()) return;
  // The size test allows for one opening character already in the block: "|" takes its first field
  // without a comma, and "|Z:2" gets one before the next.
  if (block.size() > 1) block += ',';
  block += field;
}

}  // namespace brevantis::smiles::cx
