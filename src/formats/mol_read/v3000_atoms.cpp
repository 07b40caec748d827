/*
 * Turns the text of one V3000 atom line into a parsed atom: its type token, its atom-map number
 * and its KEY=VALUE tokens. The type parser settles whether the atom is a plain element, a
 * labelled dummy or a query, and the keyword parser then runs each token through one dispatcher
 * that writes to the same atom. That order matters, because the charge and mass readers look at
 * the atom's query flag: on a query atom they add a condition to the predicate, on a plain atom
 * they set a property. The flag can also change midway, since several keywords turn a plain atom
 * into a query. Failures come back as values and stop the reading, with whatever was already
 * written left on the atom.
 */
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v3000_block.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats::mol_read {

using model::query::AtomPredicate;
using model::query::AtomQuery;
namespace {


std::string decimal(int64_t v) { return std::to_string(v); }

// For input that reads well but whose value does not fit the model, such as an isotope above
// 65535; malformed text goes through parse_error instead.
MolReadError unsupported(std::string_view text) { return MolReadError::Unsupported{std::string(text)}; }

// An optional sign and digits only, within the signed 32-bit range.
std::optional<int64_t> strict_decimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Empty text and a lone sign hold no number, so the token "R", whose text after the letter is
  // empty, ends here.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The bound is one above the largest int32 so that -2147483648 can still pass; testing after
    // each digit also keeps the 64-bit value from overflowing on long input.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  value = negative ? -value : value;
  // Refuses +2147483648, which the loop let through for the sake of its negative twin.
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return value;
}

// The range test compares text, not numbers: "R100" and "R12345" sort between "R0" and "R99" and
// are accepted, while "R999" sorts after "R99" and is not. The caller must therefore still parse
// the digits and check their size.
bool is_rgroup_token(std::string_view t) {
  return t == "R" || t == "R#" || (t.size() >= 2 && t >= "R0" && t <= "R99");
}

// A list or a negated list: either way a query atom of element 0.
std::expected<void, MolReadError> atom_list(std::string_view token, bool negated, size_t line_number,
                                            ParsedMolAtomRef atom) {
  // The caller has seen the opening '[', so a token that also ends in ']' has at least two
  // characters and the substr below cannot wrap around.
  if (!token.ends_with(']')) {
    return std::unexpected(parse_error(fmt::format("Bad atom token '{}' on line: {}", token, line_number)));
  }
  std::string_view inner = token.substr(1, token.size() - 2);
  std::vector<uint8_t> elements;
  while (true) {
    const size_t comma = inner.find(',');
    const std::string_view piece = trim_white(inner.substr(0, comma));
    // Empty pieces are skipped, so "[C,,N]" gives two elements; "[]" and "[,]" give none and are
    // refused after the loop.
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
  atom.query = true;
  atom.predicate = negated ? AtomQuery::leaf(AtomPredicate::AtomicNumberNotIn{std::move(elements)})
                           : AtomQuery::leaf(AtomPredicate::AtomicNumberIn{std::move(elements)});
  return {};
}

// Whole numbers go to the shared integer parser, while text with a '.' or ',' is read as a
// floating value and rounded down. Both paths meet at the negative check, and the result becomes
// either a query condition or the isotope property.
std::expected<void, MolReadError> read_mass(ParsedMolAtomRef atom, std::string_view value, size_t position,
                                            size_t line_number) {
  // Text from the first NUL byte on is ignored, though the error message still shows the whole
  // value.
  const std::string_view text = value.substr(0, value.find('\0'));
  auto bad = [&] {
    return std::unexpected(parse_error(
        fmt::format("Bad value for MASS :{} for atom {} on line {}", value, position + 1, line_number)));
  };
  int64_t mass = 0;
  if (text.find_first_not_of("0123456789 +-") == std::string_view::npos) {
    mass = BV_TRY(parse_v3000_int_value(text, "V3000 mass", line_number));
  } else {
    // Keeps letters away from the float parser, so exponents, hex digits and spelled-out
    // infinities are refused even where that parser might take them.
    if (text.find_first_not_of("0123456789+,-. ") != std::string_view::npos) return bad();
    // Rounds towards minus infinity: 12.011 gives 12, and -0.5 gives -1, which the negative check
    // below then refuses.
    const double v = std::floor(strings::hex_float::parse_hex_float(text.data(), text.size()).value);
    // Must come before the cast, because converting a double that is not finite or does not fit
    // the integer type is undefined behaviour.
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) {
      return std::unexpected(unsupported("V3000 fractional MASS outside the defined source int-conversion range"));
    }
    mass = static_cast<int64_t>(v);
  }
  if (mass < 0) return bad();
  // A query atom takes the mass as one more condition, zero included, and is not held to the
  // 16-bit limit of the property.
  if (atom.query) {
    join_atom_query(atom, AtomQuery::leaf(AtomPredicate::Isotope{static_cast<int32_t>(mass)}));
    return {};
  }
  if (mass > 65535) return std::unexpected(unsupported("V3000 isotope mass outside the detached u16 isotope model"));
  // A mass of zero clears the isotope, including one that the type token set, as "D" does.
  if (mass == 0) {
    atom.properties.set_rare(&model::AtomRareFields::isotope, std::nullopt);
  } else {
    atom.properties.rare_for_edit().isotope = static_cast<uint16_t>(mass);
  }
  return {};
}

// Expects a count followed by that many labels in parentheses, as in "(2 1 3)". "(0)" is accepted
// and leaves the atom unchanged.
std::expected<void, MolReadError> read_rgroups(ParsedMolAtomRef atom, std::string_view value,
                                               size_t line_number) {
  if (value.size() < 2 || value.front() != '(' || value.back() != ')') {
    return std::unexpected(
        parse_error(fmt::format("Bad RGROUPS specification '{}' on line {}. Missing parens.", value, line_number)));
  }
  std::vector<std::string_view> items;
  std::string_view inner = value.substr(1, value.size() - 2);
  while (true) {
    // Splits at each single space, so two spaces in a row yield an empty item, which list_int
    // refuses if it is among the items read.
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
      // The limit is tested after each digit, so v is at most 32 bits wide before the next
      // multiplication and the 64-bit product cannot overflow.
      if (!is_digit(c) || (v = v * 10 + static_cast<uint64_t>(c - '0')) > std::numeric_limits<uint32_t>::max()) {
        ok = false;
        break;
      }
    }
    if (!ok) return std::unexpected(parse_error(fmt::format("Cannot convert '{}' to int on line{}", item, line_number)));
    // A negative number wraps: "-1" becomes 4294967295, which fails the size test when it is the
    // count and the 65535 test when it is a label.
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  };
  const uint32_t n = BV_TRY(list_int(items[0]));
  // The count itself is one of the items, so n labels need n + 1 of them. Items beyond the count
  // are ignored: "(1 5 6)" reads label 5 alone.
  if (n >= items.size()) {
    return std::unexpected(parse_error(
        fmt::format("Bad RGROUPS specification '{}' on line {}. Not enough values.", value, line_number)));
  }
  // Each label writes the same isotope field, so after "(2 1 3)" the isotope is 3.
  for (size_t k = 1; k <= n; ++k) {
    const uint32_t label = BV_TRY(list_int(items[k]));
    if (label > 65535) {
      return std::unexpected(unsupported("V3000 R-group labels outside the detached u16 isotope model"));
    }
    BV_TRY(set_atom_property(atom, "_MolFileRLabel", decimal(label)));
    BV_TRY(set_atom_property(atom, "dummyLabel", fmt::format("R{}", label)));
    if (label == 0) {
      atom.properties.set_rare(&model::AtomRareFields::isotope, std::nullopt);
    } else {
      atom.properties.rare_for_edit().isotope = static_cast<uint16_t>(label);
    }
    // Assigns the predicate instead of joining it, so conditions from keywords earlier on the line
    // are replaced, while those from later keywords are joined to this any-atom query.
    atom.query = true;
    atom.predicate = AtomQuery::leaf(AtomPredicate::Any{});
  }
  return {};
}

// Accepts three forms: an empty value, stored as "0"; a bare integer, stored as text; and a
// parenthesised list of neighbour and label pairs, stored as a template attachment order.
std::expected<void, MolReadError> read_attachment_order(ParsedMolAtomRef atom, std::string_view value,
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
  // A lone "(" would make the size() - 2 below wrap around.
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
    // A sign passes the character test above but is refused here when it leads, so "+4" is no
    // number while "4" is.
    if (t.empty() || !is_digit(t.front())) return std::nullopt;
    int64_t v = 0;
    for (size_t i = 0; i < t.size() && is_digit(t[i]); ++i) {
      v = v * 10 + (t[i] - '0');
      if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return v;
  };
  const std::optional<int64_t> n = positive(items[0]);
  // The first number counts the items after it, two per pair, so it must be even and match
  // exactly: "(4 2 Al 3 Br)" has the count 4 and five items in all.
  if (!n || *n <= 0 || *n % 2 != 0 || items.size() != static_cast<size_t>(*n) + 1) return bad();
  std::vector<model::TemplateAttachment> entries;
  for (size_t k = 0; k < static_cast<size_t>(*n) / 2; ++k) {
    const std::optional<int64_t> neighbour = positive(items[2 * k + 1]);
    if (!neighbour || *neighbour < 1) return bad();
    // Atoms are numbered from 1 in the file and from 0 here, so neighbour 2 becomes 1; the test
    // above keeps the subtraction from going below zero.
    const AtomId target(static_cast<uint32_t>(*neighbour - 1));
    // A neighbour may appear once in the list; a second entry for it refuses the whole value.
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

// Tries the readings of a type token in a fixed order and returns at the first that fits, so a new
// kind of token must be placed with the earlier tests in mind. The strict flag matters only at the
// end, for a token that nothing recognised.
std::expected<void, MolReadError> parse_v3000_atom_type(std::string_view raw, size_t line_number,
                                                        bool strict, ParsedMolAtomRef atom) {
  // Nearly every type is bare; only a quoted one needs its own text.
  std::string unquoted;
  std::string_view token = trim_white(raw);
  if (quoted_v3000(token)) {
    // token becomes a view into this string, which is why the string is declared outside the
    // branch and has to live until the function returns.
    unquoted = unquote_v3000(token);
    token = trim_white(unquoted);
  }
  bool negated = false;
  // Needs at least one character after the word, in any letter case: "NOT[C,N]" and "not [C,N]"
  // are both negated lists, while a bare "NOT" falls through to the symbol tests.
  if (token.size() >= 4 && ascii_upper(token.substr(0, 3)) == "NOT") {
    token = trim_white(token.substr(3));
    negated = true;
  }
  if (token.starts_with('[')) return atom_list(token, negated, line_number, atom);
  if (negated) {
    return std::unexpected(parse_error(fmt::format("NOT tokens only supported for atom lists. line {}", line_number)));
  }
  model::AtomProperties& p = atom.properties;
  // Element symbols are the common case, asked first: no query symbol, "D",
  // "T", R-group, polymer or generic-group label spells one, and "*" (the
  // dummy's symbol) is a query.
  if (token != "*") {
    if (const std::optional<uint8_t> z = element_of_symbol(token)) {
      atom.element = *z;
      return {};
    }
  }
  if (is_query_symbol(token) || token == "*") {
    atom.query = true;
    // A query symbol without a predicate of its own matches any atom.
    atom.predicate = query_symbol_predicate(token).value_or(AtomQuery::leaf(AtomPredicate::Any{}));
    p.no_implicit = true;
    return {};
  }
  if (token == "D" || token == "T") {
    atom.element = 1;
    // Both are hydrogen, told apart by isotope 2 or 3.
    p.rare_for_edit().isotope = token == "D" ? 2 : 3;
    return {};
  }
  if (is_rgroup_token(token)) {
    // "R" and "R#" carry no number and get just the label below. "R5" also gets isotope 5, and
    // "R0" gets no isotope.
    if (const std::optional<int64_t> number = strict_decimal(token.substr(1))) {
      // The text comparison in is_rgroup_token lets longer numbers such as "R65536" through, which
      // would not fit the 16-bit isotope.
      if (*number >= 65536) {
        return std::unexpected(unsupported("V3000 R-group isotope is outside the detached isotope model"));
      }
      if (*number >= 1) p.rare_for_edit().isotope = static_cast<uint16_t>(*number);
    }
    BV_TRY(set_atom_property(atom, "dummyLabel", std::string(token)));
    return {};
  }
  if (token == "Pol" || token == "Mod") {
    BV_TRY(set_atom_property(atom, "dummyLabel", std::string(token)));
    return {};
  }
  if (is_generic_group_label(token)) {
    atom.query = true;
    atom.predicate = AtomQuery::leaf(AtomPredicate::AtomicNumber{0});
    BV_TRY(set_atom_property(atom, "atomLabel", std::string(token)));
    return {};
  }
  // Lenient reading keeps an unknown symbol as a dummy label, but an empty token is an error in
  // both modes.
  if (token.empty() || strict) return std::unexpected(parse_error(fmt::format("Element '{}' not found", token)));
  BV_TRY(set_atom_property(atom, "dummyLabel", std::string(token)));
  return {};
}

// Reads leading white space, an optional sign and digits up to the first other byte. It has no way
// to report an error: text without digits gives 0.
int32_t parse_v3000_atom_map(std::string_view token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || (token[i] >= 9 && token[i] <= 13))) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  uint64_t value = 0;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    const uint64_t digit = static_cast<uint64_t>(token[i] - '0');
    // Tests for 64-bit overflow before multiplying, since unsigned arithmetic would wrap silently.
    // Such a number gives -1, or 0 when it has a minus sign.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return negative ? 0 : -1;
    value = value * 10 + digit;
  }
  if (negative) value = 0 - value;
  // Keeps the low 32 bits, so "4294967297" gives 1 and "2147483648" gives -2147483648; "-1" wraps
  // in 64 bits and comes back as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

namespace {

// One KEY=VALUE token of an atom line, with what its reading sets besides
// the atom.
struct AtomKeyword {
  ParsedMolAtomRef atom;
  std::string_view key;
  std::string_view value;
  size_t position;
  size_t line_number;
  bool strict;
  // These two references point at locals of parse_v3000_atom_keywords, so what one token sets is
  // seen by the later tokens of the same atom; a keyword object must not outlive that call.
  bool& attachment_point_seen;
  bool& needs_query_scan;

  std::expected<int32_t, MolReadError> int_value(std::string_view field) const {
    return parse_v3000_int_value(value, field, line_number);
  }
  // Fields whose value "0" means "not set".
  bool zero() const { return value == "0"; }
};

// The query flag is read at this moment, so a keyword earlier on the line that made the atom a
// query turns the charge into a condition, which has no 8-bit limit.
std::expected<void, MolReadError> read_charge(const AtomKeyword& k) {
  const int32_t v = BV_TRY(k.int_value("V3000 atom charge"));
  if (k.atom.query) {
    join_atom_query(k.atom, AtomQuery::leaf(AtomPredicate::FormalCharge{v}));
    return {};
  }
  if (v < -128 || v > 127) {
    return std::unexpected(unsupported("V3000 atom charges outside the detached i8 charge model"));
  }
  k.atom.properties.formal_charge = static_cast<int8_t>(v);
  return {};
}

std::expected<void, MolReadError> read_radical(const AtomKeyword& k) {
  const int32_t v = BV_TRY(k.int_value("V3000 radical"));
  if (v < 0 || v > 3) {
    return std::unexpected(parse_error(
        fmt::format("Unrecognized RAD value {} for atom {} on line {}", v, k.position + 1, k.line_number)));
  }
  // RAD 2 means one unpaired electron, while 1 and 3 both mean two; 0 leaves the field as it was.
  if (v != 0) k.atom.properties.radical_electrons = v == 2 ? 1 : 2;
  return {};
}

std::expected<void, MolReadError> read_configuration(const AtomKeyword& k) {
  const int32_t v = BV_TRY(k.int_value("V3000 atom CFG"));
  if (v < 0 || v > 3) {
    return std::unexpected(parse_error(
        fmt::format("Unrecognized CFG value : {} for atom {} on line {}", v, k.position + 1, k.line_number)));
  }
  // Zero means no configuration and writes nothing; other values are kept both as a number and as
  // text.
  if (v == 0) return {};
  k.atom.properties.rare_for_edit().mol_parity = v;
  return set_atom_property(k.atom, "molParity", decimal(v));
}

std::expected<void, MolReadError> read_ring_bond_count(const AtomKeyword& k) {
  // zero() compares the text, so "0" stops here but "00" goes on and is read as a number.
  if (k.zero()) return {};
  const int32_t v = BV_TRY(k.int_value("V3000 RBCNT"));
  BV_TRY(set_atom_property(k.atom, "molRingBondCount", decimal(v)));
  // The property above keeps the number as written, while the query uses a converted one: -1 asks
  // for no ring bonds, and values above 4 are cut to 4, so 7 becomes 4.
  const int32_t count = v == -2 ? kAsDrawnPlaceholder : v == -1 ? 0 : std::min(v, 4);
  join_atom_query(k.atom, AtomQuery::leaf(AtomPredicate::RingBondCount{count}));
  // The as-drawn count depends on the atom's bonds, which are not at hand here, so a placeholder
  // goes into the query and the caller is told through this flag.
  if (v == -2) k.needs_query_scan = true;
  return {};
}

std::expected<void, MolReadError> read_hydrogen_count(const AtomKeyword& k) {
  if (k.zero()) return {};
  const int32_t v = BV_TRY(k.int_value("V3000 HCOUNT"));
  if (v > 255) {
    return std::unexpected(unsupported(
        "V3000 HCOUNT values above 255 are outside the detached implicit-hydrogen-count query model"));
  }
  // A plain "0" has already returned as not set, so a negative value such as -1 is how the file
  // asks for zero hydrogens. HCOUNT=2 puts 2 into the less-equal condition.
  join_atom_query(k.atom, v <= 0 ? AtomQuery::leaf(AtomPredicate::ImplicitHydrogenCount{0})
                                 : AtomQuery::leaf(AtomPredicate::ImplicitHydrogenCountLessEqual{
                                       static_cast<uint8_t>(v)}));
  return {};
}

std::expected<void, MolReadError> read_substitution_count(const AtomKeyword& k) {
  if (k.zero()) return {};
  const int32_t v = BV_TRY(k.int_value("V3000 substitution count"));
  BV_TRY(set_atom_property(k.atom, "molSubstCount", decimal(v)));
  // The count needs the atom's neighbours; the query graph joins it.
  if (v != 0 && !k.atom.predicate) k.atom.predicate = base_query(k.atom);
  // A nonzero count makes the atom a query for the rest of the line, so a CHG or MASS that follows
  // is joined to the predicate instead of being stored as a property.
  k.atom.query = k.atom.query || v != 0;
  return {};
}

// Only the first attachment point of an atom counts; strict reading refuses
// a second.
std::expected<void, MolReadError> read_attachment_point(const AtomKeyword& k) {
  if (k.zero()) return {};
  // Parsed before the repeat test, so a malformed second value is an error in lenient reading too.
  // A value of "0" has already returned and does not count as the first point.
  const int32_t v = BV_TRY(k.int_value("V3000 attachment point"));
  if (k.attachment_point_seen) {
    if (k.strict) {
      return std::unexpected(parse_error(
          fmt::format("Multiple ATTCHPT values for atom {} on line {}", k.position + 1, k.line_number)));
    }
    return {};
  }
  k.attachment_point_seen = true;
  return set_atom_property(k.atom, "molAttachPoint", decimal(v));
}

// Keywords stored as decimal text, each skipped for the value "0"; other
// keywords are passed over.
std::expected<void, MolReadError> read_text_field(const AtomKeyword& k) {
  struct TextField {
    std::string_view key, field, property;
  };
  static constexpr TextField kTextFields[] = {
      {"VAL", "V3000 total valence", "molTotValence"},
      {"STBOX", "V3000 stereo care", "molStereoCare"},
      {"SEQID", "V3000 sequence id", "molAtomSeqId"},
      {"EXACHG", "V3000 exact-change flag", "molRxnExachg"},
  };
  for (const TextField& f : kTextFields) {
    if (k.key != f.key) continue;
    if (k.zero()) return {};
    const int32_t v = BV_TRY(k.int_value(f.field));
    return set_atom_property(k.atom, f.property, decimal(v));
  }
  // An unknown keyword succeeds without its value being looked at.
  return {};
}

// Compares keys exactly, so case matters. A keyword that needs its own handling belongs before the
// final fallback, which accepts whatever it does not know.
std::expected<void, MolReadError> apply_atom_keyword(const AtomKeyword& k) {
  const ParsedMolAtomRef atom = k.atom;
  const std::string_view key = k.key;
  if (key == "CHG") return read_charge(k);
  if (key == "RAD") return read_radical(k);
  if (key == "CFG") return read_configuration(k);
  if (key == "MASS") return read_mass(atom, k.value, k.position, k.line_number);
  if (key == "UNSAT") {
    // Values other than "1" are ignored without an error.
    if (k.value == "1") join_atom_query(atom, AtomQuery::leaf(AtomPredicate::IsUnsaturated{}));
    return {};
  }
  if (key == "RBCNT") return read_ring_bond_count(k);
  if (key == "HCOUNT") return read_hydrogen_count(k);
  if (key == "INVRET") {
    if (!k.zero())
      atom.properties.rare_for_edit().mol_inversion_flag = BV_TRY(k.int_value("V3000 inversion flag"));
    return {};
  }
  // An empty class is stored as it is, whereas an empty SEQNAME below is skipped.
  if (key == "CLASS") return set_atom_property(atom, "molAtomClass", std::string(k.value));
  if (key == "SEQNAME") {
    if (!k.value.empty()) BV_TRY(set_atom_property(atom, "molAtomSeqName", std::string(k.value)));
    return {};
  }
  if (key == "RGROUPS") return read_rgroups(atom, k.value, k.line_number);
  if (key == "ATTCHORD") return read_attachment_order(atom, k.value, k.position, k.line_number);
  if (key == "SUBST") return read_substitution_count(k);
  if (key == "ATTCHPT") return read_attachment_point(k);
  return read_text_field(k);
}

}  // namespace

// Returns true when the query holds an as-drawn placeholder that still has to be filled in from
// the bonds.
std::expected<bool, MolReadError> parse_v3000_atom_keywords(ParsedMolAtomRef atom,
                                                            std::span<const std::string_view> tokens,
                                                            size_t position, size_t line_number, bool strict) {
  bool needs_query_scan = false;
  bool attachment_point_seen = false;
  // Tokens are applied in file order, and that order can change the result: in "SUBST=2 CHG=1" the
  // charge becomes a query condition, in "CHG=1 SUBST=2" a plain atom first gets it as its formal
  // charge.
  for (const std::string_view token : tokens) {
    auto split = split_v3000_keyword(token);
    if (!split) {
      return std::unexpected(parse_error(
          fmt::format("Invalid atom property: '{}' for atom {} on line {}", token, position + 1, line_number)));
    }
    BV_TRY(apply_atom_keyword(
        {atom, split->first, split->second, position, line_number, strict, attachment_point_seen, needs_query_scan}));
  }
  return needs_query_scan;
}

}  // namespace brevantis::formats::mol_read
