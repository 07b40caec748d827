#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v3000_block.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "support/hex_float.hpp"
#include "support/try.hpp"

namespace brevantis::formats::mol_read {

using model::query::AtomPredicate;
using model::query::AtomQuery;
namespace {


std::string decimal(int64_t v) { return std::to_string(v); }

MolReadError unsupported(std::string_view text) { return MolReadError::Unsupported{std::string(text)}; }

// An optional sign and digits only, within the signed 32-bit range.
std::optional<int64_t> strict_decimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return value;
}

bool is_rgroup_token(std::string_view t) {
  return t == "R" || t == "R#" || (t.size() >= 2 && t >= "R0" && t <= "R99");
}

// A list or a negated list: either way a query atom of element 0.
std::expected<ParsedMolAtom, MolReadError> atom_list(std::string_view token, bool negated, size_t line_number) {
  if (!token.ends_with(']')) {
    return std::unexpected(parse_error(fmt::format("Bad atom token '{}' on line: {}", token, line_number)));
  }
  std::string_view inner = token.substr(1, token.size() - 2);
  std::vector<uint8_t> elements;
  while (true) {
    const size_t comma = inner.find(',');
    const std::string_view piece = trim_white(inner.substr(0, comma));
    if (!piece.empty()) {
      const std::optional<uint8_t> z = element_of_symbol(piece);
      if (!z) {
        return std::unexpected(parse_error(fmt::format("Element '{}' not found on line {}", piece, line_number)));
      }
      elements.push_back(*z);
    }
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  if (elements.empty()) {
    return std::unexpected(parse_error(fmt::format("Empty atom list '{}' on line: {}", token, line_number)));
  }
  ParsedMolAtom atom;
  atom.query = true;
  atom.predicate = negated ? AtomQuery::leaf(AtomPredicate::AtomicNumberNotIn{std::move(elements)})
                           : AtomQuery::leaf(AtomPredicate::AtomicNumberIn{std::move(elements)});
  return atom;
}

std::expected<void, MolReadError> read_mass(ParsedMolAtom& atom, std::string_view value, size_t position,
                                            size_t line_number) {
  const std::string_view text = value.substr(0, value.find('\0'));
  auto bad = [&] {
    return std::unexpected(parse_error(
        fmt::format("Bad value for MASS :{} for atom {} on line {}", value, position + 1, line_number)));
  };
  int64_t mass = 0;
  if (text.find_first_not_of("0123456789 +-") == std::string_view::npos) {
    mass = BV_TRY(parse_v3000_int_value(text, "V3000 mass", line_number));
  } else {
    if (text.find_first_not_of("0123456789+,-. ") != std::string_view::npos) return bad();
    const double v = std::floor(support::hex_float::parse_hex_float(text.data(), text.size()).value);
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) {
      return std::unexpected(unsupported("V3000 fractional MASS outside the defined source int-conversion range"));
    }
    mass = static_cast<int64_t>(v);
  }
  if (mass < 0) return bad();
  if (atom.query) {
    join_atom_query(atom, AtomQuery::leaf(AtomPredicate::Isotope{static_cast<int32_t>(mass)}));
    return {};
  }
  if (mass > 65535) return std::unexpected(unsupported("V3000 isotope mass outside the detached u16 isotope model"));
  if (mass == 0) {
    atom.properties.isotope.reset();
  } else {
    atom.properties.isotope = static_cast<uint16_t>(mass);
  }
  return {};
}

std::expected<void, MolReadError> read_rgroups(ParsedMolAtom& atom, std::string_view value, size_t line_number) {
  if (value.size() < 2 || value.front() != '(' || value.back() != ')') {
    return std::unexpected(
        parse_error(fmt::format("Bad RGROUPS specification '{}' on line {}. Missing parens.", value, line_number)));
  }
  std::vector<std::string_view> items;
  std::string_view inner = value.substr(1, value.size() - 2);
  while (true) {
    const size_t space = inner.find(' ');
    items.push_back(inner.substr(0, space));
    if (space == std::string_view::npos) break;
    inner.remove_prefix(space + 1);
  }
  // An optional sign and digits, a 32-bit magnitude negated in 32 bits.
  auto list_int = [&](std::string_view item) -> std::expected<uint32_t, MolReadError> {
    std::string_view digits = item;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    uint64_t v = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      if (!is_digit(c) || (v = v * 10 + static_cast<uint64_t>(c - '0')) > std::numeric_limits<uint32_t>::max()) {
        ok = false;
        break;
      }
    }
    if (!ok) return std::unexpected(parse_error(fmt::format("Cannot convert '{}' to int on line{}", item, line_number)));
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  };
  const uint32_t n = BV_TRY(list_int(items[0]));
  if (n >= items.size()) {
    return std::unexpected(parse_error(
        fmt::format("Bad RGROUPS specification '{}' on line {}. Not enough values.", value, line_number)));
  }
  for (size_t k = 1; k <= n; ++k) {
    const uint32_t label = BV_TRY(list_int(items[k]));
    if (label > 65535) {
      return std::unexpected(unsupported("V3000 R-group labels outside the detached u16 isotope model"));
    }
    BV_TRY(set_atom_property(atom, "_MolFileRLabel", decimal(label)));
    BV_TRY(set_atom_property(atom, "dummyLabel", fmt::format("R{}", label)));
    if (label == 0) {
      atom.properties.isotope.reset();
    } else {
      atom.properties.isotope = static_cast<uint16_t>(label);
    }
    atom.query = true;
    atom.predicate = AtomQuery::leaf(AtomPredicate::Any{});
  }
  return {};
}

std::expected<void, MolReadError> read_attachment_order(ParsedMolAtom& atom, std::string_view value,
                                                        size_t position, size_t line_number) {
  if (value.empty()) return set_atom_property(atom, "molAttachOrder", "0");
  if (value.front() != '(') {
    const int32_t v = BV_TRY(parse_v3000_int_value(value, "V3000 attachment order", line_number));
    return set_atom_property(atom, "molAttachOrder", decimal(v));
  }
  auto bad = [&] {
    return std::unexpected(parse_error(
        fmt::format("Invalid ATTCHORD value: '{}' for atom {} on line {}", value, position + 1, line_number)));
  };
  if (value.size() < 2) return bad();
  std::vector<std::string_view> items;
  std::string_view inner = value.substr(1, value.size() - 2);
  while (true) {
    const size_t sep = inner.find_first_of(" \t");
    items.push_back(inner.substr(0, sep));
    if (sep == std::string_view::npos) break;
    inner.remove_prefix(sep + 1);
  }
  // A positive number: leading white space, then digits up to the first other byte.
  auto positive = [](std::string_view item) -> std::optional<int64_t> {
    if (item.find_first_not_of("0123456789 +-") != std::string_view::npos) return std::nullopt;
    const std::string_view t = trim_white(item);
    if (t.empty() || !is_digit(t.front())) return std::nullopt;
    int64_t v = 0;
    for (size_t i = 0; i < t.size() && is_digit(t[i]); ++i) {
      v = v * 10 + (t[i] - '0');
      if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return v;
  };
  const std::optional<int64_t> n = positive(items[0]);
  if (!n || *n <= 0 || *n % 2 != 0 || items.size() != static_cast<size_t>(*n) + 1) return bad();
  std::vector<model::TemplateAttachment> entries;
  for (size_t k = 0; k < static_cast<size_t>(*n) / 2; ++k) {
    const std::optional<int64_t> neighbour = positive(items[2 * k + 1]);
    if (!neighbour || *neighbour < 1) return bad();
    const AtomId target(static_cast<uint32_t>(*neighbour - 1));
    for (const model::TemplateAttachment& e : entries) {
      if (e.target == target) return bad();
    }
    entries.push_back({target, std::string(items[2 * k + 2])});
  }
  auto order = model::TemplateAttachmentOrder::new_(std::move(entries));
  if (!order) return bad();
  atom.properties.set_template_attachment_order(std::move(*order));
  return {};
}

}  // namespace

std::expected<ParsedMolAtom, MolReadError> parse_v3000_atom_type(std::string_view raw, size_t line_number,
                                                                 bool strict) {
  const std::string unquoted = unquote_v3000(trim_white(raw));
  std::string_view token = trim_white(unquoted);
  bool negated = false;
  if (token.size() >= 4 && ascii_upper(token.substr(0, 3)) == "NOT") {
    token = trim_white(token.substr(3));
    negated = true;
  }
  if (token.starts_with('[')) return atom_list(token, negated, line_number);
  if (negated) {
    return std::unexpected(parse_error(fmt::format("NOT tokens only supported for atom lists. line {}", line_number)));
  }
  ParsedMolAtom atom;
  model::AtomProperties& p = atom.properties;
  if (is_query_symbol(token) || token == "*") {
    atom.query = true;
    atom.predicate = query_symbol_predicate(token).value_or(AtomQuery::leaf(AtomPredicate::Any{}));
    p.no_implicit = true;
    return atom;
  }
  if (token == "D" || token == "T") {
    atom.element = 1;
    p.isotope = token == "D" ? 2 : 3;
    return atom;
  }
  if (is_rgroup_token(token)) {
    if (const std::optional<int64_t> number = strict_decimal(token.substr(1))) {
      if (*number >= 65536) {
        return std::unexpected(unsupported("V3000 R-group isotope is outside the detached isotope model"));
      }
      if (*number >= 1) p.isotope = static_cast<uint16_t>(*number);
    }
    BV_TRY(set_atom_property(atom, "dummyLabel", std::string(token)));
    return atom;
  }
  if (token == "Pol" || token == "Mod") {
    BV_TRY(set_atom_property(atom, "dummyLabel", std::string(token)));
    return atom;
  }
  // Element symbols are the common case and no generic-group label spells one.
  if (const std::optional<uint8_t> z = element_of_symbol(token)) {
    atom.element = *z;
    return atom;
  }
  if (is_generic_group_label(token)) {
    atom.query = true;
    atom.predicate = AtomQuery::leaf(AtomPredicate::AtomicNumber{0});
    BV_TRY(set_atom_property(atom, "atomLabel", std::string(token)));
    return atom;
  }
  if (token.empty() || strict) return std::unexpected(parse_error(fmt::format("Element '{}' not found", token)));
  BV_TRY(set_atom_property(atom, "dummyLabel", std::string(token)));
  return atom;
}

int32_t parse_v3000_atom_map(std::string_view token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || (token[i] >= 9 && token[i] <= 13))) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  uint64_t value = 0;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    const uint64_t digit = static_cast<uint64_t>(token[i] - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return negative ? 0 : -1;
    value = value * 10 + digit;
  }
  if (negative) value = 0 - value;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::expected<bool, MolReadError> parse_v3000_atom_keywords(ParsedMolAtom& atom,
                                                            std::span<const std::string_view> tokens,
                                                            size_t position, size_t line_number, bool strict) {
  bool needs_query_scan = false;
  bool attachment_point_seen = false;
  model::AtomProperties& p = atom.properties;
  for (const std::string_view token : tokens) {
    auto split = split_v3000_keyword(token);
    if (!split) {
      return std::unexpected(parse_error(
          fmt::format("Invalid atom property: '{}' for atom {} on line {}", token, position + 1, line_number)));
    }
    const std::string& key = split->first;
    const std::string_view value = split->second;
    auto int_value = [&](std::string_view field) { return parse_v3000_int_value(value, field, line_number); };
    // Fields whose value "0" means "not set".
    const bool zero = value == "0";
    if (key == "CHG") {
      const int32_t v = BV_TRY(int_value("V3000 atom charge"));
      if (atom.query) {
        join_atom_query(atom, AtomQuery::leaf(AtomPredicate::FormalCharge{v}));
        continue;
      }
      if (v < -128 || v > 127) {
        return std::unexpected(unsupported("V3000 atom charges outside the detached i8 charge model"));
      }
      p.formal_charge = static_cast<int8_t>(v);
    } else if (key == "RAD") {
      const int32_t v = BV_TRY(int_value("V3000 radical"));
      if (v < 0 || v > 3) {
        return std::unexpected(parse_error(
            fmt::format("Unrecognized RAD value {} for atom {} on line {}", v, position + 1, line_number)));
      }
      if (v != 0) p.radical_electrons = v == 2 ? 1 : 2;
    } else if (key == "CFG") {
      const int32_t v = BV_TRY(int_value("V3000 atom CFG"));
      if (v < 0 || v > 3) {
        return std::unexpected(parse_error(
            fmt::format("Unrecognized CFG value : {} for atom {} on line {}", v, position + 1, line_number)));
      }
      if (v != 0) {
        p.mol_parity = v;
        BV_TRY(set_atom_property(atom, "molParity", decimal(v)));
      }
    } else if (key == "MASS") {
      BV_TRY(read_mass(atom, value, position, line_number));
    } else if (key == "UNSAT") {
      if (value == "1") join_atom_query(atom, AtomQuery::leaf(AtomPredicate::IsUnsaturated{}));
    } else if (key == "RBCNT") {
      if (zero) continue;
      const int32_t v = BV_TRY(int_value("V3000 RBCNT"));
      BV_TRY(set_atom_property(atom, "molRingBondCount", decimal(v)));
      const int32_t count = v == -2 ? kAsDrawnPlaceholder : v == -1 ? 0 : std::min(v, 4);
      join_atom_query(atom, AtomQuery::leaf(AtomPredicate::RingBondCount{count}));
      if (v == -2) needs_query_scan = true;
    } else if (key == "HCOUNT") {
      if (zero) continue;
      const int32_t v = BV_TRY(int_value("V3000 HCOUNT"));
      if (v > 255) {
        return std::unexpected(unsupported(
            "V3000 HCOUNT values above 255 are outside the detached implicit-hydrogen-count query model"));
      }
      join_atom_query(atom, v <= 0 ? AtomQuery::leaf(AtomPredicate::ImplicitHydrogenCount{0})
                                   : AtomQuery::leaf(AtomPredicate::ImplicitHydrogenCountLessEqual{
                                         static_cast<uint8_t>(v)}));
    } else if (key == "INVRET") {
      if (zero) continue;
      p.mol_inversion_flag = BV_TRY(int_value("V3000 inversion flag"));
    } else if (key == "CLASS") {
      BV_TRY(set_atom_property(atom, "molAtomClass", std::string(value)));
    } else if (key == "SEQNAME") {
      if (!value.empty()) BV_TRY(set_atom_property(atom, "molAtomSeqName", std::string(value)));
    } else if (key == "RGROUPS") {
      BV_TRY(read_rgroups(atom, value, line_number));
    } else if (key == "ATTCHORD") {
      BV_TRY(read_attachment_order(atom, value, position, line_number));
    } else if (key == "SUBST") {
      if (zero) continue;
      const int32_t v = BV_TRY(int_value("V3000 substitution count"));
      BV_TRY(set_atom_property(atom, "molSubstCount", decimal(v)));
      // The count needs the atom's neighbours; the query graph joins it.
      if (v != 0 && !atom.predicate) atom.predicate = base_query(atom);
      atom.query = atom.query || v != 0;
    } else if (key == "ATTCHPT") {
      if (zero) continue;
      const int32_t v = BV_TRY(int_value("V3000 attachment point"));
      if (attachment_point_seen) {
        if (strict) {
          return std::unexpected(parse_error(
              fmt::format("Multiple ATTCHPT values for atom {} on line {}", position + 1, line_number)));
        }
        continue;
      }
      attachment_point_seen = true;
      BV_TRY(set_atom_property(atom, "molAttachPoint", decimal(v)));
    } else {
      // Keywords stored as decimal text, each skipped for the value "0".
      struct TextField {
        std::string_view key, field, property;
      };
      static constexpr TextField kTextFields[] = {
          {"VAL", "V3000 total valence", "molTotValence"},      {"STBOX", "V3000 stereo care", "molStereoCare"},
          {"SEQID", "V3000 sequence id", "molAtomSeqId"},
          {"EXACHG", "V3000 exact-change flag", "molRxnExachg"},
      };
      for (const TextField& f : kTextFields) {
        if (key != f.key) continue;
        if (zero) break;
        const int32_t v = BV_TRY(int_value(f.field));
        BV_TRY(set_atom_property(atom, f.property, decimal(v)));
        break;
      }
    }
  }
  return needs_query_scan;
}

}  // namespace brevantis::formats::mol_read
