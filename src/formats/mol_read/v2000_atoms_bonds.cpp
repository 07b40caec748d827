#include <fmt/format.h>

#include <array>
#include <limits>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/written_columns.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::formats::mol_read {
namespace {

using model::BondDirection;
using model::query::AtomPredicate;
using model::query::AtomQuery;

// Whether `c` is a byte of `set`, a set of control and space bytes as a
// mask of their codes.
constexpr bool in_low_set(char c, uint64_t set) {
  const auto code = static_cast<unsigned char>(c);
  return code < 64 && ((set >> code) & 1) != 0;
}
constexpr uint64_t kLeadingBlanks = (uint64_t{1} << ' ') | (uint64_t{1} << '\t');
constexpr uint64_t kTrailingBlanks = kLeadingBlanks | (uint64_t{1} << '\r') | (uint64_t{1} << '\n');

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && in_low_set(s.front(), kLeadingBlanks)) s.remove_prefix(1);
  while (!s.empty() && in_low_set(s.back(), kTrailingBlanks)) s.remove_suffix(1);
  return s;
}

std::expected<std::optional<int32_t>, MolReadError> read_optional_int(std::string_view line,
                                                                      size_t column,
                                                                      size_t line_number) {
  return BV_TRY(parse_int_field(line, column, 3, line_number));
}

// An optional 3-byte field, read only when the line holds all of it and it
// is not the written default. An atom line holds a dozen such fields, nearly
// all at their default, so that test stays inline.
std::expected<std::optional<int32_t>, MolReadError> optional_int(
    std::string_view line, size_t column, size_t line_number) {
  if (line.size() < column + 3 || (line[column] == ' ' && line[column + 1] == ' ' && line[column + 2] == '0'))
    return std::nullopt;
  return read_optional_int(line, column, line_number);
}

std::expected<void, MolReadError> set_label(ParsedMolAtomRef atom, std::string_view key, std::string_view symbol) {
  return set_atom_property(atom, key, std::string(symbol));
}

// Element, isotope, labels and query flag from the symbol column.
std::expected<void, MolReadError> classify_symbol(ParsedMolAtomRef atom, std::string_view symbol, bool strict) {
  model::AtomProperties& p = atom.properties;
  // Element symbols are the common case, asked first: no query symbol, "R",
  // "D", "T" or label spells one, and "*" (the dummy's symbol) is a query.
  if (symbol != "*") {
    if (const std::optional<uint8_t> z = element_of_symbol(symbol)) {
      atom.element = *z;
      return {};
    }
  }
  if (is_query_symbol(symbol) || symbol == "*" || symbol == "R") {
    p.no_implicit = true;
    atom.query = true;
    atom.predicate = query_symbol_predicate(symbol).value_or(AtomQuery::leaf(AtomPredicate::Any{}));
    if (symbol == "R") BV_TRY(set_label(atom, "dummyLabel", "R"));
    return {};
  }
  if (symbol == "D" || symbol == "T") {
    atom.element = 1;
    p.rare_for_edit().isotope = symbol == "D" ? 2 : 3;
    return {};
  }
  if (symbol == "L" || symbol == "LP") return {};
  if (symbol == "R#") return set_label(atom, "dummyLabel", symbol);
  if (symbol >= "R0" && symbol <= "R99") {
    uint32_t number = 0;
    bool digits = true;
    for (char c : symbol.substr(1)) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (digits && number != 0 && number <= std::numeric_limits<uint16_t>::max())
      p.rare_for_edit().isotope = static_cast<uint16_t>(number);
    return set_label(atom, "dummyLabel", symbol);
  }
  if (symbol == "Pol" || symbol == "Mod") return set_label(atom, "dummyLabel", symbol);
  if (is_generic_group_label(symbol)) {
    atom.query = true;
    atom.predicate = AtomQuery::leaf(AtomPredicate::AtomicNumber{0});
    return set_label(atom, "atomLabel", symbol);
  }
  if (!strict && !symbol.empty()) return set_label(atom, "dummyLabel", symbol);
  return std::unexpected(parse_error(fmt::format("Element '{}' not found", symbol)));
}

std::string decimal(int64_t v) { return std::to_string(v); }

}  // namespace

std::optional<uint8_t> element_of_symbol(std::string_view symbol) {
  if (symbol.size() == 2 && symbol[1] >= 'A' && symbol[1] <= 'Z') {
    const std::array<char, 2> lowered{symbol[0], static_cast<char>(symbol[1] - 'A' + 'a')};
    return elements::vocabulary::atomic_number_from_symbol(std::string_view(lowered.data(), 2));
  }
  return elements::vocabulary::atomic_number_from_symbol(symbol);
}

bool is_query_symbol(std::string_view s) {
  return s == "A" || s == "AH" || s == "Q" || s == "QH" || s == "X" || s == "XH" || s == "M" || s == "MH";
}

std::span<const std::string_view> generic_group_labels() {
  static constexpr std::array<std::string_view, 68> kLabels{
      "Group", "Group*", "GroupH", "GroupH*", "G", "G*", "GH", "GH*",
      "Alkyl", "AlkylH", "ALK", "ALH", "Alkenyl", "AlkenylH", "AEL", "AEH",
      "Alkynyl", "AlkynylH", "AYL", "AYH", "Carbocyclic", "CarbocyclicH", "CBC", "CBH",
      "Carbocycloalkyl", "CarbocycloalkylH", "CAL", "CAH", "Carbocycloalkenyl", "CarbocycloalkenylH", "CEL", "CEH",
      "Carboaryl", "CarboarylH", "ARY", "ARH", "Cyclic", "CyclicH", "CYC", "CYH",
      "Acyclic", "AcyclicH", "ACY", "ACH", "Carboacyclic", "CarboacyclicH", "ABC", "ABH",
      "Heteroacyclic", "HeteroacyclicH", "AHC", "AHH", "Alkoxy", "AlkoxyH", "AOX", "AOH",
      "Heterocyclic", "HeterocyclicH", "CHC", "CHH", "Heteroaryl", "HeteroarylH", "HAR", "HAH",
      "NoCarbonRing", "NoCarbonRingH", "CXX", "CXH"};
  return kLabels;
}

bool is_generic_group_label(std::string_view s) {
  for (std::string_view label : generic_group_labels()) {
    if (label == s) return true;
  }
  return false;
}

std::expected<void, MolReadError> set_atom_property(ParsedMolAtomRef atom, std::string_view key, std::string value) {
  auto r = atom.properties.props.insert(key, model::properties::PropertyValue::from_text(model::properties::PropertyText(std::move(value))));
  if (!r) return std::unexpected(MolReadError::AtomProperty{std::move(r).error()});
  return {};
}

namespace {

struct WrittenAtom {
  std::array<double, 3> xyz;
  uint8_t element;
};

// The elements capital letters name alone, as `element_of_symbol` reads
// them, filled from that lookup once; nearly every atom of a file has such a
// symbol. No element has atomic number 0, so 0 stands for none.
const std::array<uint8_t, 26> kOneLetterElements = [] {
  std::array<uint8_t, 26> elements{};
  for (char c = 'A'; c <= 'Z'; ++c) {
    elements[static_cast<size_t>(c - 'A')] = element_of_symbol(std::string_view(&c, 1)).value_or(0);
  }
  return elements;
}();

std::optional<uint8_t> one_letter_element(char letter) {
  const uint8_t z = kOneLetterElements[static_cast<size_t>(letter - 'A')];
  if (z == 0) return std::nullopt;
  return z;
}

// An atom line as writers put it: four-place coordinates, a symbol of an
// element starting in its first column, and every field after it at its
// default. Such a line sets only the position and the element, which is what
// the field-by-field reading gives it; its values go to `out`, and any other
// line gives false.
bool read_written_atom_line(std::string_view line, WrittenAtom& out) {
  if (!default_atom_fields(line)) return false;
  const char first = line[31];
  if (first < 'A' || first > 'Z') return false;
  // Letters are never blanks, so a symbol that names an element is the one
  // the trimmed field holds.
  const size_t length = line[33] != ' ' ? 3 : line[32] != ' ' ? 2 : 1;
  const std::optional<uint8_t> element =
      length == 1 ? one_letter_element(first) : element_of_symbol(line.substr(31, length));
  if (!element) return false;
  out.element = *element;
  // The line holds the default fields, so its first 30 bytes are there.
  return read_written_coordinates(line.data(), out.xyz);
}

// The `count` atom lines at `lines` while each is in the written form,
// appended to `atoms`; returns how many were read. Such a line cannot fail,
// so the loop keeps nothing but the rows it fills, and a block's atoms are
// read in one run: the rows of every line are made at once, and those the
// run stops short of dropped.
size_t read_written_atom_run(const std::string_view* lines, size_t count, ParsedMolAtoms& atoms) {
  const size_t first_row = atoms.size();
  atoms.resize(first_row + count);
  size_t j = 0;
  for (WrittenAtom written; j < count && read_written_atom_line(lines[j], written); ++j)
    atoms.place_row(first_row + j, written.xyz[0], written.xyz[1], written.xyz[2]).element = written.element;
  atoms.resize(first_row + j);
  return j;
}

}  // namespace

std::expected<void, MolReadError> read_v2000_atom_line(std::string_view line, size_t line_number, bool strict,
                                                       ParsedMolAtoms& atoms) {
  if (read_written_atom_run(&line, 1, atoms) == 1) return {};
  return read_v2000_atom_fields(line, line_number, strict, atoms);
}

std::expected<void, MolReadError> read_v2000_atom_lines(std::span<const std::string_view> lines, size_t first,
                                                        size_t count, bool strict, ParsedMolAtoms& atoms,
                                                        MolLineCursor& cursor, bool& any_by_fields) {
  const size_t present = first < lines.size() ? std::min(count, lines.size() - first) : 0;
  for (size_t i = 0; i < present; ++i) {
    i += read_written_atom_run(lines.data() + first + i, present - i, atoms);
    if (i == present) break;
    // The run stopped at a line not in the written form.
    any_by_fields = true;
    if (auto read = read_v2000_atom_fields(lines[first + i], first + i + 1, strict, atoms); !read) {
      cursor.raise(first + i + 1);
      return read;
    }
  }
  if (present > 0) cursor.raise(first + present);
  if (present < count) {
    cursor.raise(lines.size());
    cursor.at_end = true;
    return std::unexpected(parse_error("EOF hit while reading atoms"));
  }
  return {};
}

std::expected<void, MolReadError> read_v2000_atom_fields(std::string_view line, size_t line_number, bool strict,
                                                         ParsedMolAtoms& atoms) {
  if (line.size() < 32 || (strict && line.size() < 34)) {
    return std::unexpected(parse_error(fmt::format("Atom line too short: '{}' on line {}", line, line_number)));
  }
  const double x = BV_TRY(parse_coordinate_field(line.substr(0, 10), line_number));
  const double y = BV_TRY(parse_coordinate_field(line.substr(10, 10), line_number));
  const double z = BV_TRY(parse_coordinate_field(line.substr(20, 10), line_number));
  // Built in place: a failure discards the whole list.
  const ParsedMolAtomRef atom = atoms.append(x, y, z);
  const std::string_view symbol = trim_spaces(field_at(line, 31, 3));
  if (default_atom_fields(line)) return classify_symbol(atom, symbol, strict);

  std::optional<int32_t> mass_difference;
  if (line.size() >= 36 && line.substr(34, 2) != " 0") mass_difference = BV_TRY(parse_int_field(line, 34, 2, line_number));
  const std::optional<int32_t> charge_code = BV_TRY(optional_int(line, 36, line_number));
  const std::optional<int32_t> hydrogen_count = BV_TRY(optional_int(line, 42, line_number));

  BV_TRY(classify_symbol(atom, symbol, strict));
  model::AtomProperties& p = atom.properties;

  if (charge_code && *charge_code != 0) {
    if (*charge_code < -123 || *charge_code > 132) {
      return std::unexpected(
          MolReadError::Unsupported{"V2000 charge code is outside the detached formal-charge model"});
    }
    p.formal_charge = static_cast<int8_t>(4 - *charge_code);
  }
  if (hydrogen_count && *hydrogen_count > 0) {
    if (*hydrogen_count > 256) {
      return std::unexpected(
          MolReadError::Unsupported{"V2000 hydrogen count is outside the detached query model"});
    }
    p.no_implicit = true;
    atom.query = true;
    AtomQuery term = *hydrogen_count == 1
                         ? AtomQuery::leaf(AtomPredicate::ImplicitHydrogenCount{0})
                         : AtomQuery::leaf(AtomPredicate::ImplicitHydrogenCountLessEqual{
                               static_cast<uint8_t>(*hydrogen_count - 1)});
    if (!atom.predicate) {
      atom.predicate = AtomQuery::and_({base_query(atom), std::move(term)});
    } else {
      atom.predicate = and_atom_predicate(std::move(*atom.predicate), std::move(term));
    }
  }
  if (mass_difference && *mass_difference != 0) {
    const int64_t isotope =
        int64_t{elements::periodic_table::most_common_isotope(elements::Element::from_atomic_number(atom.element).value())} +
        *mass_difference;
    if (isotope < 0 || isotope > 65535) {
      return std::unexpected(MolReadError::Unsupported{
          "V2000 negative isotope offset is not representable in the detached isotope model"});
    }
    if (isotope == 0) {
      p.set_rare(&model::AtomRareFields::isotope, std::nullopt);
    } else {
      p.rare_for_edit().isotope = static_cast<uint16_t>(isotope);
    }
  }
  if (const std::optional<int32_t> parity = BV_TRY(optional_int(line, 39, line_number))) {
    p.rare_for_edit().mol_parity = *parity;
    BV_TRY(set_atom_property(atom, "molParity", decimal(*parity)));
  }
  if (const std::optional<int32_t> care = BV_TRY(optional_int(line, 45, line_number))) {
    BV_TRY(set_atom_property(atom, "molStereoCare", decimal(*care)));
  }
  struct NonZeroField {
    size_t column;
    std::string_view key;
  };
  for (const NonZeroField f : {NonZeroField{48, "molTotValence"}, NonZeroField{54, "molRxnRole"},
                               NonZeroField{57, "molRxnComponent"}}) {
    const std::optional<int32_t> v = BV_TRY(optional_int(line, f.column, line_number));
    if (v && *v != 0) BV_TRY(set_atom_property(atom, f.key, decimal(*v)));
  }
  if (const std::optional<int32_t> map = BV_TRY(optional_int(line, 60, line_number))) {
    if (*map < 0) {
      return std::unexpected(MolReadError::Unsupported{
          "negative V2000 atom-map number is not representable in the detached atom model"});
    }
    p.rare_for_edit().atom_map = static_cast<uint32_t>(*map);
    BV_TRY(set_atom_property(atom, "molAtomMapNumber", decimal(*map)));
  }
  if (const std::optional<int32_t> inversion = BV_TRY(optional_int(line, 63, line_number))) {
    p.rare_for_edit().mol_inversion_flag = *inversion;
  }
  if (const std::optional<int32_t> exact = BV_TRY(optional_int(line, 66, line_number)); exact && *exact != 0) {
    BV_TRY(set_atom_property(atom, "molRxnExachg", decimal(*exact)));
  }
  return {};
}

namespace {

bool atom_has_stereo_care(const model::AtomProperties& atom) {
  const model::properties::PropertyValue* v = atom.props.get("molStereoCare");
  if (!v) return false;
  if (auto text = v->as_string()) {
    const std::optional<int32_t> n = optional_int_field((*text)->view());
    return n.value_or(0) != 0;
  }
  return false;
}

std::expected<void, MolReadError> mark_care_if_unmarked(model::Bond& bond) {
  if (bond.properties.contains("molStereoCare")) return {};
  return set_bond_text(bond, "molStereoCare", "1");
}

// A bond between two atoms that both ask for stereo care is marked so. Every
// bond line asks, and nearly every atom answers no, so the question stays
// inline.
std::expected<void, MolReadError> mark_stereo_care(const ParsedMolAtoms& atoms,
                                                   uint32_t first, uint32_t second,
                                                   model::Bond& bond) {
  // The atoms are asked first: they rarely hold any property, while every
  // bond holds its type.
  const model::AtomProperties& a = atoms.rows[first - 1].properties;
  const model::AtomProperties& b = atoms.rows[second - 1].properties;
  // A store without storage holds no property.
  if (a.props.storage_word() == 0 || b.props.storage_word() == 0 || !atom_has_stereo_care(a) ||
      !atom_has_stereo_care(b))
    return {};
  return mark_care_if_unmarked(bond);
}

// A bond of type code `type` (1 to 4) at position `index` between
// atom positions `begin` and `end`, appended as `fill_bond_of_type` fills it:
// a blank row taking the value fields and the store of the one that fill
// made, which holds no stereo atoms and no query.
model::Bond& append_bond_of_value_row(std::vector<model::Bond>& rows,
                                      const detail::BondValueRows& value_rows, uint32_t type,
                                      uint32_t index, uint32_t begin, uint32_t end) {
  const model::Bond& made = value_rows[type - 1];
  model::Bond& bond = rows.emplace_back();
  static_cast<model::BondValueFields&>(bond) = made;
  bond.properties = made.properties;
  detail::place_bond(bond, index, begin, end);
  return bond;
}

// Whether `number` is that of one of `count` atoms, 1 to `count`: 0 less one
// wraps past every count.
bool names_atom(uint32_t number, size_t count) {
  return size_t{number} - 1 < count;
}

// The written form in one pass, any other line field by field; inlined into
// the loop over a block's bond lines.
std::expected<void, MolReadError> read_bond_line(std::string_view line,
                                                 size_t line_number,
                                                 size_t bond_index,
                                                 const ParsedMolAtoms& atoms,
                                                 size_t atom_count,
                                                 ParsedMolBonds& bonds,
                                                 bool& saw_bond_direction,
                                                 const detail::BondTypeStores& stores,
                                                 const detail::BondValueRows& value_rows,
                                                 bool atoms_may_ask_care,
                                                 BondEndCounts* ends,
                                                 bool& any_other) {
  // A bond line as writers put it for a bond without stereo: two atoms read so
  // far, a type, the stereo field at its default and nothing after it. Such
  // a line sets only its atoms and its type, which is what the field-by-field
  // reading gives it.
  if (const std::optional<WrittenBondCounts> written = written_bond_counts(line);
      written && names_atom(written->first, atom_count) && names_atom(written->second, atom_count)) {
    // Built in place: a failure discards the whole list. Nearly every such
    // bond has type code 1 to 4 and so no query, and is copied from its
    // code's row; a query bond's mark is set only when it is one.
    // Counted from the numbers in hand; a failure below discards the
    // counts with the rows.
    if (ends != nullptr) ends->count(written->first - 1, written->second - 1);
    model::Bond* bond;
    if (written->type - 1 < value_rows.size()) {
      bond =
          &append_bond_of_value_row(bonds.rows, value_rows, written->type, static_cast<uint32_t>(bond_index),
                                    written->first - 1, written->second - 1);
    } else {
      any_other = true;
      bool query = false;
      const ParsedMolBondRef parsed(bonds.append_row(), query);
      BV_TRY(fill_bond_of_type(parsed, static_cast<uint32_t>(bond_index), written->first - 1, written->second - 1,
                               written->type, false, stores));
      if (query) bonds.mark_query(bonds.size() - 1);
      bond = &parsed.bond;
    }
    if (!atoms_may_ask_care) return {};
    return mark_stereo_care(atoms, written->first, written->second, *bond);
  }
  any_other = true;
  BV_TRY(read_v2000_bond_fields(line, line_number, bond_index, atoms, bonds, saw_bond_direction));
  // The field-by-field reading names only atoms below the count.
  if (ends != nullptr) ends->count(bonds.rows.back().begin.value, bonds.rows.back().end.value);
  return {};
}

// The bond lines from `j` on, up to `present`, while each is a line the
// written form reads with type code 1 to 4 between two atoms read so far,
// as `read_bond_line` reads them between atoms that hold no property; returns
// where the run stops. Such a line cannot fail, so the loop keeps nothing
// but the rows and counts it fills, and a block's bonds are read in one run.
size_t read_written_bond_run(const std::string_view* lines, size_t j, size_t present,
                             size_t atom_count, std::vector<model::Bond>& rows,
                             BondEndCounts& ends, const detail::BondValueRows& value_rows) {
  for (; j < present; ++j) {
    WrittenBondCounts written;
    if (!read_written_bond_counts(lines[j], written) || !names_atom(written.first, atom_count) ||
        !names_atom(written.second, atom_count) || written.type - 1 >= value_rows.size())
      break;
    const uint32_t begin = written.first - 1;
    const uint32_t end = written.second - 1;
    ends.count(begin, end);
    append_bond_of_value_row(rows, value_rows, written.type, static_cast<uint32_t>(j), begin, end);
  }
  return j;
}

}  // namespace

std::expected<void, MolReadError> read_v2000_bond_line(std::string_view line, size_t line_number, size_t bond_index,
                                                       const ParsedMolAtoms& atoms,
                                                       ParsedMolBonds& bonds, bool& saw_bond_direction) {
  bool any_other = false;
  return read_bond_line(line, line_number, bond_index, atoms, atoms.size(), bonds, saw_bond_direction,
                        detail::bond_type_stores(), detail::bond_value_rows(), true, nullptr, any_other);
}

std::expected<void, MolReadError> read_v2000_bond_lines(std::span<const std::string_view> lines, size_t first,
                                                        size_t count, const ParsedMolAtoms& atoms,
                                                        ParsedMolBonds& bonds, BondEndCounts& ends,
                                                        bool& saw_bond_direction, MolLineCursor& cursor,
                                                        bool atoms_may_ask_care, bool& any_other) {
  const size_t present = first < lines.size() ? std::min(count, lines.size() - first) : 0;
  // Taken once: the compiler cannot tell that the bonds written never move
  // the atoms' rows.
  const size_t atom_count = atoms.size();
  const detail::BondTypeStores& stores = detail::bond_type_stores();
  const detail::BondValueRows& value_rows = detail::bond_value_rows();
  ends.start(atom_count);
  for (size_t j = 0; j < present; ++j) {
    if (!atoms_may_ask_care) {
      j = read_written_bond_run(lines.data() + first, j, present, atom_count, bonds.rows, ends, value_rows);
      if (j == present) break;
    }
    const size_t index = first + j;
    if (auto read = read_bond_line(lines[index], index + 1, j, atoms, atom_count, bonds, saw_bond_direction,
                                   stores, value_rows, atoms_may_ask_care, &ends, any_other);
        !read) {
      cursor.raise(index + 1);
      return read;
    }
  }
  if (present > 0) cursor.raise(first + present);
  if (present < count) {
    cursor.raise(lines.size());
    cursor.at_end = true;
    return std::unexpected(parse_error("EOF hit while reading bonds"));
  }
  return {};
}

std::expected<void, MolReadError> read_v2000_bond_fields(std::string_view line, size_t line_number,
                                                         size_t bond_index, const ParsedMolAtoms& atoms,
                                                         ParsedMolBonds& bonds, bool& saw_bond_direction) {
  if (line.size() < 9) {
    return std::unexpected(parse_error(fmt::format("Bond line too short: '{}' on line {}", line, line_number)));
  }
  const uint32_t first = BV_TRY(parse_counts_field(line, 0, line_number));
  const uint32_t second = BV_TRY(parse_counts_field(line, 3, line_number));
  for (const uint32_t number : {first, second}) {
    if (number == 0 || number > atoms.size()) {
      return std::unexpected(MolReadError::Field{"bond endpoint", line_number, std::string(line)});
    }
  }
  const uint32_t type = BV_TRY(parse_counts_field(line, 6, line_number));

  // Built in place: a failure discards the whole list.
  const ParsedMolBondRef parsed = bonds.append();
  BV_TRY(fill_bond_of_type(parsed, static_cast<uint32_t>(bond_index), first - 1, second - 1, type, false));
  model::Bond& bond = parsed.bond;

  if (line.size() >= 12 && line.substr(9, 3) != "  0") {
    if (const std::optional<uint32_t> s = parse_unsigned_field(line.substr(9, 3))) {
      BV_TRY(set_bond_text(bond, "_MolFileBondStereo", decimal(*s)));
      switch (*s) {
        case 0: bond.direction = BondDirection::None; break;
        case 1: bond.direction = BondDirection::BeginWedge; break;
        case 3:
          bond.direction = BondDirection::EitherDouble;
          bond.stereo = model::BondStereo::Any;
          break;
        case 4: bond.direction = BondDirection::Unknown; break;
        case 6: bond.direction = BondDirection::BeginDash; break;
        default: break;
      }
    }
  }
  if (line.size() >= 21 && line.substr(18, 3) != "  0") {
    if (const std::optional<int32_t> r = optional_int_field(line.substr(18, 3)))
      BV_TRY(set_bond_text(bond, "molReactStatus", decimal(*r)));
  }
  if (line.size() >= 18 && line.substr(15, 3) != "  0") {
    if (const std::optional<int32_t> g = optional_int_field(line.substr(15, 3))) {
      if (*g == 1 || *g == 2) {
        add_bond_topology(parsed, *g == 1);
      } else if (*g != 0) {
        return std::unexpected(
            parse_error(fmt::format("Unrecognized bond topology specifier: {} on line {}", *g, line_number)));
      }
    }
  }
  switch (bond.direction) {
    case BondDirection::BeginWedge:
    case BondDirection::BeginDash:
    case BondDirection::EndDownRight:
    case BondDirection::EndUpRight:
    case BondDirection::EitherDouble: saw_bond_direction = true; break;
    default: break;
  }
  return mark_stereo_care(atoms, first, second, bond);
}

}  // namespace brevantis::formats::mol_read
