#include "formats/mol_write/v2000.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "elements/element.hpp"
#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/query_form.hpp"
#include "model/properties/property_numeric.hpp"
#include "smarts/write.hpp"

namespace brevantis::formats::mol_write {
namespace {

using model::BondDirection;
using model::BondOrder;
using stereo::wedges::BondWedgeState;

int v2000_stereo(const PreparedMolBlock& mol, const model::Bond& bond, const BondWedgeState& state) {
  switch (state.direction) {
    case BondDirection::BeginWedge:
      return 1;
    case BondDirection::BeginDash:
      return 6;
    case BondDirection::EitherDouble:
      return mol.was_aromatic(bond.id) ? 0 : 3;
    case BondDirection::Unknown:
      return 4;
    default:
      return 0;
  }
}

// The atom properties the V2000 lines read; `any` tells the property lines
// whether some atom of the block has one of their keys at all. Keys are
// looked up by name rather than by a walk over the entries: a walk would
// fill in a store's deferred value (its CIP rank, a ranking of the whole
// molecule), which none of these keys is.
struct AtomKeys {
  const model::properties::PropertyValue* r_label = nullptr;
  const model::properties::PropertyValue* dummy_label = nullptr;
  const model::properties::PropertyValue* rxn_role = nullptr;
  const model::properties::PropertyValue* rxn_component = nullptr;
  bool property_line_key = false;  // "molFileValue", "molFileAlias" or "_MolFile_PXA"

  static constexpr model::properties::PropertyKeySet kKeys{"_MolFileRLabel",  "dummyLabel",   "molRxnRole",
                                                           "molRxnComponent", "molFileValue", "molFileAlias",
                                                           "_MolFile_PXA"};

  static AtomKeys of(const model::properties::PropertyStore& props) {
    AtomKeys keys;
    // Nearly every store lacks all of them, ranks aside.
    if (!props.may_hold_any(kKeys)) return keys;
    keys.r_label = props.get("_MolFileRLabel");
    keys.dummy_label = props.get("dummyLabel");
    keys.rxn_role = props.get("molRxnRole");
    keys.rxn_component = props.get("molRxnComponent");
    keys.property_line_key =
        props.contains("molFileValue") || props.contains("molFileAlias") || props.contains("_MolFile_PXA");
    return keys;
  }
};

// A field of fixed columns at `p`: a wider number would shift the fields
// after it.
// Inlined at each atom line's three such fields, which nearly always hold
// a fitting value.
std::expected<void, MolWriteError> put_fixed_int(char*& p, int64_t value, int width, std::string_view field) {
  char* const end = put_int(p, value, width);
  if (end - p > width) return std::unexpected(fixed_int_error(value, width, field));
  p = end;
  return {};
}

std::expected<int32_t, MolWriteError> read_i32_field(const model::Atom& atom, std::string_view key,
                                                     const model::properties::PropertyValue* value) {
  auto read = atom_i32_value(atom, key, value);
  if (!read) return std::unexpected(MolWriteError::Detached{std::move(read).error()});
  return *read;
}

// The reaction fields are 0 for an atom without the property.
std::expected<int32_t, MolWriteError> i32_field(const model::Atom& atom, std::string_view key,
                                                const model::properties::PropertyValue* value) {
  if (value == nullptr) return 0;
  return read_i32_field(atom, key, value);
}

// Whether the fields after the symbol hold single digits only: no reaction
// role or component, no atom map, and parity and valence below 10.
bool single_digit_fields(int32_t parity, int32_t valence, const model::Atom& atom, const AtomKeys& keys) {
  return parity >= 0 && parity <= 9 && valence >= 0 && valence <= 9 && keys.rxn_role == nullptr &&
         keys.rxn_component == nullptr && !atom.properties.rare().atom_map;
}

// The line is written at `line`, which has room for kAtomLineRoom bytes. A
// symbol longer than kLongestSymbol is not copied: with the shortest coordinates
// and fields around it the line would pass 127 columns all the same.
constexpr size_t kLongestSymbol = 64;
// Three coordinates and the space after them; the format choice keeps
// coordinates below 1e5, so each takes 10 or 11 columns.
constexpr size_t kAtomLineRoom = 3 * 64 + 1 + kLongestSymbol + 96;

std::expected<char*, MolWriteError> put_atom_line(char* line, const PreparedMolBlock& mol, size_t i,
                                                  int32_t parity, const AtomKeys& keys) {
  const model::Atom& atom = mol.topology.atoms()[i];
  char* p = line;
  // The point is read once, not a test of the optional per coordinate.
  const std::array<double, 3> point = mol.points ? (*mol.points)[i] : std::array<double, 3>{};
  if (char* end = put_v2000_point(p, point)) {
    p = end;
  } else {
    for (const double v : point) {
      p = put_real(p, line + 3 * 64, v, 10, 4);
      if (p == nullptr) {
        return std::unexpected(MolWriteError::Value{fmt::format("coordinate of atom {} is too wide", i + 1)});
      }
    }
  }
  *p++ = ' ';
  std::string storage;
  const std::string_view symbol =
      BV_TRY(atom_symbol_text(atom, keys.r_label, keys.dummy_label, query_atom_of(mol, i), storage));
  const size_t symbol_columns = std::max<size_t>(symbol.size(), 3);
  if (symbol.size() <= 3) {
    std::memcpy(p, "   ", 3);
    put_short_text(p, symbol);
    p += 3;
  } else if (symbol.size() <= kLongestSymbol) {
    std::memcpy(p, symbol.data(), symbol.size());
    p += symbol_columns;
  }

  char* const tail = p;
  const int32_t valence = BV_TRY(valence_field(mol, i));
  if (single_digit_fields(parity, valence, atom, keys)) {
    p = put_default_atom_tail(p, parity, valence);
  } else {
    const AtomTailFields fields{parity, valence, BV_TRY(i32_field(atom, "molRxnRole", keys.rxn_role)),
                                BV_TRY(i32_field(atom, "molRxnComponent", keys.rxn_component)),
                                atom.properties.rare().atom_map.value_or(0)};
    p = BV_TRY(put_atom_tail(p, fields));
  }
  const size_t uncopied = symbol.size() <= kLongestSymbol ? 0 : symbol_columns;
  const auto width = static_cast<size_t>(tail - line) + uncopied + static_cast<size_t>(p - tail) - 1;
  if (width > 127) {
    return std::unexpected(
        MolWriteError::Value{fmt::format("atom line {} is wider than 127 columns", i + 1)});
  }
  return p;
}

// Per element, the four columns after the coordinates of a default atom
// line, a space and the symbol padded to three, as one word; all zero for
// the dummy atom, a number without a symbol and a symbol longer than three.
// One load gives both the test and the columns.
using SymbolColumns = std::array<char, 4>;
constexpr std::array<SymbolColumns, 256> kSymbolColumns = [] {
  std::array<SymbolColumns, 256> table{};
  for (size_t z = 1; z < table.size(); ++z) {
    const auto symbol = elements::vocabulary::element_symbol(static_cast<int64_t>(z));
    if (!symbol || symbol->empty() || symbol->size() > 3) continue;
    table[z] = {' ', ' ', ' ', ' '};
    for (size_t k = 0; k < symbol->size(); ++k) table[z][1 + k] = (*symbol)[k];
  }
  return table;
}();

// The element's columns as a word (0: no symbol a default line can take).
uint32_t symbol_columns(uint8_t element) {
  uint32_t word;
  std::memcpy(&word, kSymbolColumns[element].data(), sizeof word);
  return word;
}

// is_default_atom_line and put_default_atom_line, inlined into the loop over the
// atoms: as calls, with their arguments spilled, they cost more than the
// line's own tests.
bool atom_line_is_default(const model::Atom& atom, int32_t parity) {
  return !atom.properties.props.may_hold_any(AtomKeys::kKeys) && symbol_columns(atom.element) != 0 &&
         valence_field_zero_by_record(atom) && !atom.properties.rare().atom_map && parity >= 0 && parity <= 9;
}

char* put_default_line(char* p, const std::array<double, 3>& point, uint32_t columns, int32_t parity) {
  p = put_v2000_point(p, point);
  if (p == nullptr) return nullptr;
  std::memcpy(p, &columns, sizeof columns);
  return put_default_atom_tail(p + 4, parity, 0);
}

// A default atom line is 30 coordinate columns, a space, three symbol
// columns and the 36 bytes of the default tail.
constexpr size_t kDefaultAtomLine = 70;

// Which kinds of property line after the bond lines the atoms need,
// gathered as their lines are written; most blocks need none.
struct PropertyLineNeeds {
  bool charge = false;
  bool radical = false;
  bool isotope = false;

  void add(const model::Atom& atom) {
    charge |= atom.properties.formal_charge != 0;
    radical |= has_radicals(atom);
    isotope |= atom.properties.rare().isotope.has_value();
  }
};

// The default lines of the atoms from `first`, written in place at the end of
// `out`, up to the first atom whose line is not default or whose coordinates
// leave the quick form, which is returned (the atom count when there is
// none) and left to the general line.
size_t append_default_atom_lines(std::string& out, const PreparedMolBlock& mol,
                                 std::span<const int32_t> parities, PropertyLineNeeds& needs, size_t first) {
  const auto& atoms = mol.topology.atoms();
  const std::array<double, 3>* const points = mol.points ? mol.points->data() : nullptr;
  return append_atom_lines_while(out, first, atoms.size(), kDefaultAtomLine, [&](char* p, size_t i) -> char* {
    const int32_t parity = parity_of(parities, i);
    const model::Atom& atom = atoms[i];
    if (!atom_line_is_default(atom, parity)) return nullptr;
    needs.add(atom);
    // Read where it lies: a copy would be stored on the stack for the call.
    static constexpr std::array<double, 3> kOrigin{};
    return put_default_line(p, points != nullptr ? points[i] : kOrigin, symbol_columns(atom.element), parity);
  });
}

// The atom lists of query atoms, then the count conditions their symbols
// cannot say.
std::expected<void, MolWriteError> write_query_atom_lines(std::string& out, const PreparedMolBlock& mol) {
  const size_t n = mol.topology.atom_count();
  for (size_t i = 0; i < n; ++i) {
    const model::query::QueryAtom* query = query_atom_of(mol, i);
    if (query == nullptr) continue;
    const std::string_view symbol = query_atom_symbol(*query);
    if (symbol == "A" || symbol == "Q") continue;
    const auto list = query_atom_list(*query);
    if (!list) continue;
    out += "M  ALS ";
    append_int(out, static_cast<int64_t>(i + 1), 3);
    out += ' ';
    BV_TRY(append_fixed_int(out, static_cast<int64_t>(list->numbers.size()), 2, "atom list length"));
    out += list->negated ? " T " : " F ";
    for (const uint8_t z : list->numbers) {
      const std::string_view element =
          z == 0 ? std::string_view("*") : elements::vocabulary::element_symbol(z).value_or("");
      if (element.empty()) return std::unexpected(unknown_element_error());
      out += element;
      out.append(4 - std::min<size_t>(element.size(), 4), ' ');
    }
    out += '\n';
  }
  std::vector<std::pair<size_t, int64_t>> substitution;
  std::vector<std::pair<size_t, int64_t>> ring_bonds;
  std::vector<std::pair<size_t, int64_t>> unsaturated;
  for (size_t i = 0; i < n; ++i) {
    const model::query::QueryAtom* query = query_atom_of(mol, i);
    if (query == nullptr) continue;
    const QueryCounts counts = query_counts(*query);
    if (counts.substitution) substitution.emplace_back(i, *counts.substitution);
    if (counts.ring_bonds) ring_bonds.emplace_back(i, *counts.ring_bonds);
    if (counts.unsaturated) unsaturated.emplace_back(i, 1);
  }
  BV_TRY(write_count_value_lines(out, "SUB", substitution));
  BV_TRY(write_count_value_lines(out, "RBC", ring_bonds));
  BV_TRY(write_count_value_lines(out, "UNS", unsaturated));
  for (size_t i = 0; i < n; ++i) {
    const model::query::QueryAtom* query = query_atom_of(mol, i);
    if (query == nullptr) continue;
    for (const std::string_view smarts : query_counts(*query).smarts) {
      BV_TRY(check_one_line(smarts, "SMARTS condition"));
      out += "M  MRV SMA";
      append_int(out, static_cast<int64_t>(i + 1), 4);
      out += ' ';
      out += smarts;
      out += '\n';
    }
  }
  return {};
}

std::expected<void, MolWriteError> write_atom_block_properties(std::string& out, const PreparedMolBlock& mol,
                                                               const PropertyLineNeeds& needs,
                                                               bool any_r_label, bool any_line_key) {
  const auto& atoms = mol.topology.atoms();
  std::vector<std::pair<size_t, int64_t>> pairs;
  if (needs.charge) {
    for (const model::Atom& atom : atoms) {
      if (atom.properties.formal_charge != 0)
        pairs.emplace_back(atom.id.value, atom.properties.formal_charge);
    }
    BV_TRY(write_count_value_lines(out, "CHG", pairs));
    pairs.clear();
  }
  if (needs.radical) {
    for (size_t i = 0; i < atoms.size(); ++i) {
      // Only an atom with radicals has a code: the inline test spares the call.
      if (!has_radicals(atoms[i])) continue;
      if (const auto code = radical_code(mol, i)) pairs.emplace_back(i, *code);
    }
    BV_TRY(write_count_value_lines(out, "RAD", pairs));
    pairs.clear();
  }
  if (needs.isotope) {
    for (const model::Atom& atom : atoms) {
      if (!atom.properties.rare().isotope) continue;
      if (atom.element == 0 && any_r_label && atom.properties.props.contains("_MolFileRLabel")) continue;
      pairs.emplace_back(atom.id.value, *atom.properties.rare().isotope);
    }
    BV_TRY(write_count_value_lines(out, "ISO", pairs));
  }

  if (!any_r_label && !any_line_key && mol.query == nullptr) return {};
  std::vector<std::pair<size_t, uint32_t>> rlabels;
  for (const model::Atom& atom : atoms) {
    const model::properties::PropertyValue* label = atom.properties.props.get("_MolFileRLabel");
    if (label == nullptr) continue;
    auto value = model::properties::property_numeric::as_u32(*label);
    if (!value) return std::unexpected(MolWriteError::UnsignedProperty{std::move(value).error()});
    rlabels.emplace_back(atom.id.value, *value);
  }
  if (!rlabels.empty()) {
    out += "M  RGP";
    BV_TRY(append_fixed_int(out, static_cast<int64_t>(rlabels.size()), 3, "R-group count"));
    for (const auto& [i, label] : rlabels) {
      out += ' ';
      append_int(out, static_cast<int64_t>(i + 1), 3);
      out += ' ';
      BV_TRY(append_fixed_int(out, label, 3, "R-group label"));
    }
    out += '\n';
  }
  for (const model::Atom& atom : atoms) {
    std::string text;
    const model::query::QueryAtom* query = query_atom_of(mol, atom.id.value);
    if (query != nullptr && !element_test_written(*query)) {
      bool chirality_written = false;
      auto smarts = smarts::write_atom_smarts(*query, smarts::SmartsWriteParams{}, chirality_written, true);
      if (!smarts) return std::unexpected(MolWriteError::QuerySmarts{std::move(smarts).error()});
      text = std::move(*smarts);
    } else {
      const model::properties::PropertyValue* value = atom.properties.props.get("molFileValue");
      if (value == nullptr) continue;
      text = property_text(*value);
    }
    BV_TRY(check_one_line(text, "atom value"));
    out += "V  ";
    append_int(out, static_cast<int64_t>(atom.id.value + 1), 3);
    out += ' ';
    out += text;
    out += '\n';
  }
  if (mol.query != nullptr) BV_TRY(write_query_atom_lines(out, mol));
  for (const model::Atom& atom : atoms) {
    const model::properties::PropertyValue* alias = atom.properties.props.get("molFileAlias");
    if (alias == nullptr) continue;
    std::string text = property_text(*alias);
    if (text.empty()) continue;
    BV_TRY(check_own_line(text, "atom alias"));
    out += "A  ";
    append_int(out, static_cast<int64_t>(atom.id.value + 1), 3);
    out += '\n';
    out += text;
    out += '\n';
  }
  return {};
}

// Whether the bond goes in the zero-order lines.
bool zero_order_bond(const model::Bond& bond) {
  return bond.order == BondOrder::Zero || bond.properties.contains("_ZBO");
}

// The zero-order lines; `any` tells whether the bond lines met such a bond,
// which most blocks have not.
std::expected<void, MolWriteError> write_zero_order_lines(std::string& out, const PreparedMolBlock& mol,
                                                          bool any) {
  if (!any) return {};
  std::vector<std::pair<size_t, int64_t>> bonds;
  for (const model::Bond& bond : mol.topology.bonds()) {
    if (zero_order_bond(bond)) bonds.emplace_back(bond.id.value, 0);
  }
  std::vector<bool> ends(mol.topology.atom_count(), false);
  for (const auto& [id, order] : bonds) {
    const model::Bond& bond = mol.topology.bonds()[id];
    ends[bond.begin.value] = true;
    ends[bond.end.value] = true;
  }
  BV_TRY(write_count_value_lines(out, "ZBO", bonds));
  std::vector<std::pair<size_t, int64_t>> hydrogens;
  std::vector<std::pair<size_t, int64_t>> charges;
  for (size_t i = 0; i < ends.size(); ++i) {
    if (!ends[i]) continue;
    const model::Atom& atom = mol.topology.atoms()[i];
    const int64_t h = hydrogen_count(mol, i);
    hydrogens.emplace_back(i, h);
    if (atom.properties.formal_charge != 0) charges.emplace_back(i, atom.properties.formal_charge);
  }
  BV_TRY(write_count_value_lines(out, "HYD", hydrogens));
  BV_TRY(write_count_value_lines(out, "ZCH", charges));
  return {};
}

// A bond line whose numbers leave the small form. Apart, and taking the
// fields as values: a record built for this call would be stored on the
// stack for every bond.
char* put_wide_bond_line(char* p, int64_t first, int64_t second, int type, int stereo) {
  return put_bond_fields(p, BondLineFields{first, second, type, stereo});
}

// The bond line at `p`: the two atom numbers, the type (one digit) and the
// stereo code (one digit).
char* put_bond_line(char* p, const PreparedMolBlock& mol, const model::Bond& bond, BondWedgeState state) {
  const bool swap = state.reversed;
  const BondLineFields fields{static_cast<int64_t>((swap ? bond.end : bond.begin).value + 1),
                              static_cast<int64_t>((swap ? bond.begin : bond.end).value + 1),
                              v2000_bond_type(bond), v2000_stereo(mol, bond, state)};
  if (small_bond_fields(fields)) return put_small_bond_fields(p, fields);
  return put_wide_bond_line(p, fields.first, fields.second, fields.type, fields.stereo);
}

// The bond lines, written in place at the end of `out`. Only the atom
// numbers vary in width, so the block's length is bounded up front; the
// last field's padding store reaches 24 bytes past its start.
// Returns whether some bond is of zero order.
// The bond lines of a block with query rows: a query bond writes its own
// type and, for a ring constraint, the topology field.
bool append_query_bond_lines(std::string& out, const PreparedMolBlock& mol, const WedgeStates& states) {
  bool any_zero_order = false;
  WedgeStates::Cursor state = states.cursor();
  for (const model::Bond& bond : mol.topology.bonds()) {
    const stereo::wedges::BondWedgeState* marked = state.marked(bond.id.value);
    const BondWedgeState wedge = marked != nullptr ? *marked : BondWedgeState{};
    const model::query::QueryBond* query = query_bond_of(mol, bond.id.value);
    const int query_type = query_bond_type(query);
    const bool swap = wedge.reversed;
    char line[4 * 25 + 8];
    char* p =
        put_bond_fields(line, BondLineFields{static_cast<int64_t>((swap ? bond.end : bond.begin).value + 1),
                                             static_cast<int64_t>((swap ? bond.begin : bond.end).value + 1),
                                             query_type != 0 ? query_type : v2000_bond_type(bond),
                                             v2000_stereo(mol, bond, wedge)});
    out.append(line, static_cast<size_t>(p - line));
    if (const auto topology = query != nullptr ? query_bond_topology(*query) : std::nullopt) {
      out.pop_back();
      out += "  0 ";
      append_int(out, *topology, 2);
      out += '\n';
    }
    any_zero_order = any_zero_order || zero_order_bond(bond);
  }
  return any_zero_order;
}

bool append_bond_lines(std::string& out, const PreparedMolBlock& mol, const WedgeStates& states) {
  if (mol.query != nullptr) return append_query_bond_lines(out, mol, states);
  const auto& bonds = mol.topology.bonds();
  size_t number_columns = 3;
  for (size_t n = mol.topology.atom_count(); n >= 1000; n /= 10) ++number_columns;
  const size_t bound = bonds.size() * (2 * number_columns + 7) + 24;
  // Below 100 atoms every atom number has two digits at most; a bond whose
  // state is the default one is then written as it stands, stereo code 0.
  const bool small_numbers = mol.topology.atom_count() < 100;
  const size_t start = out.size();
  bool any_zero_order = false;
  WedgeStates::Cursor state = states.cursor();
  out.resize_and_overwrite(start + bound, [&](char* data, size_t) {
    char* p = data + start;
    for (const model::Bond& bond : bonds) {
      const stereo::wedges::BondWedgeState* marked = state.marked(bond.id.value);
      if (marked == nullptr && small_numbers) {
        p = put_small_bond_fields(
            p, BondLineFields{static_cast<int64_t>(bond.begin.value + 1),
                              static_cast<int64_t>(bond.end.value + 1), v2000_bond_type(bond), 0});
      } else {
        p = put_bond_line(p, mol, bond, marked != nullptr ? *marked : stereo::wedges::BondWedgeState{});
      }
      any_zero_order = any_zero_order || zero_order_bond(bond);
    }
    return static_cast<size_t>(p - data);
  });
  return any_zero_order;
}

}  // namespace

bool is_default_atom_line(const model::Atom& atom, int32_t parity) {
  return atom_line_is_default(atom, parity);
}

char* put_default_atom_line(char* p, const std::array<double, 3>& point, uint8_t element, int32_t parity) {
  return put_default_line(p, point, symbol_columns(element), parity);
}

std::expected<void, MolWriteError> append_atom_line(std::string& out, const PreparedMolBlock& mol,
                                                    size_t atom, int32_t parity) {
  char line[kAtomLineRoom];
  const AtomKeys keys = AtomKeys::of(mol.topology.atoms()[atom].properties.props);
  const char* const end = BV_TRY(put_atom_line(line, mol, atom, parity, keys));
  out.append(line, static_cast<size_t>(end - line));
  return {};
}

std::expected<char*, MolWriteError> put_atom_tail(char* p, const AtomTailFields& fields) {
  std::memcpy(p, " 0  0", 5);
  p = put_int(p + 5, fields.parity, 3);
  std::memcpy(p, "  0  0", 6);
  p = put_int(p + 6, fields.valence, 3);
  std::memcpy(p, "  0", 3);
  p += 3;
  BV_TRY(put_fixed_int(p, fields.reaction_role, 3, "reaction role"));
  BV_TRY(put_fixed_int(p, fields.reaction_component, 3, "reaction component"));
  BV_TRY(put_fixed_int(p, fields.atom_map, 3, "atom map number"));
  std::memcpy(p, "  0  0\n", 7);
  return p + 7;
}

char* put_bond_fields(char* p, const BondLineFields& fields) {
  p = put_int(p, fields.first, 3);
  p = put_int(p, fields.second, 3);
  p = put_int(p, fields.type, 3);
  *p++ = ' ';
  p = put_int(p, fields.stereo, 2);
  *p++ = '\n';
  return p;
}

std::expected<void, MolWriteError> write_count_value_lines(
    std::string& out, std::string_view tag, std::span<const std::pair<size_t, int64_t>> pairs) {
  for (size_t first = 0; first < pairs.size(); first += 8) {
    const size_t count = std::min<size_t>(8, pairs.size() - first);
    out += "M  ";
    out += tag;
    append_int(out, static_cast<int64_t>(count), 3);
    for (size_t k = first; k < first + count; ++k) {
      out += ' ';
      append_int(out, static_cast<int64_t>(pairs[k].first + 1), 3);
      out += ' ';
      BV_TRY(append_fixed_int(out, pairs[k].second, 3, tag));
    }
    out += '\n';
  }
  return {};
}

std::expected<void, MolWriteError> write_v2000_block(std::string& out, const PreparedMolBlock& mol) {
  const auto states = BV_TRY(bond_wedge_states(mol));
  BV_TRY(check_query_written_whole(mol, true));
  const uint32_t chiral = BV_TRY(chiral_flag(*mol.properties));
  auto sgroups = write_v2000_sgroup_lines(mol.topology.substance_groups());
  if (!sgroups) return std::unexpected(MolWriteError::Detached{std::move(sgroups).error()});
  BV_TRY(check_finite_points(mol));
  // Atom lines take 70 bytes and bond lines 13: one allocation for most blocks.
  out.reserve(out.size() + 160 + 70 * mol.topology.atom_count() + 13 * mol.topology.bond_count() + 24 +
              sgroups->size());
  BV_TRY(append_header(out, mol));
  // The counts line goes in as one append: each field has room for
  // put_int's padding store.
  char counts[4 * 24 + 3 + 25];
  char* c = put_int(counts, static_cast<int64_t>(mol.topology.atom_count()), 3);
  c = put_int(c, static_cast<int64_t>(mol.topology.bond_count()), 3);
  std::memcpy(c, "  0", 3);
  c = put_int(c + 3, static_cast<int64_t>(mol.topology.substance_groups().size()), 3);
  BV_TRY(put_fixed_int(c, chiral, 3, "chiral flag"));
  std::memcpy(c, "  0  0  0  0  0999 V2000\n", 25);
  out.append(counts, static_cast<size_t>(c + 25 - counts));

  const std::vector<int32_t> parities = atom_parities(mol);
  // Nearly every block writes all its atom lines in the default form. An atom
  // whose line is not default (a charged or bracket atom, a label) takes the
  // general line, and the default lines go on after it. An atom of a default
  // line has none of the keys, so the flags below stay as they start.
  PropertyLineNeeds needs;
  bool any_r_label = false;
  bool any_line_key = false;
  const auto& atoms = mol.topology.atoms();
  // Query atoms take the general line, which writes their symbols.
  const auto default_lines_from = [&](size_t first) {
    return mol.query == nullptr ? append_default_atom_lines(out, mol, parities, needs, first) : first;
  };
  for (size_t i = default_lines_from(0); i < atoms.size(); i = default_lines_from(i + 1)) {
    const AtomKeys keys = AtomKeys::of(atoms[i].properties.props);
    any_r_label = any_r_label || keys.r_label != nullptr;
    any_line_key = any_line_key || keys.property_line_key;
    needs.add(atoms[i]);
    char line[kAtomLineRoom];
    const char* const end = BV_TRY(put_atom_line(line, mol, i, parity_of(parities, i), keys));
    out.append(line, static_cast<size_t>(end - line));
  }
  const bool any_zero_order = append_bond_lines(out, mol, states);
  BV_TRY(write_atom_block_properties(out, mol, needs, any_r_label, any_line_key));
  BV_TRY(write_zero_order_lines(out, mol, any_zero_order));
  // Only a block with a property line key has a PXA line to look for.
  const std::span<const model::Atom> pxa_atoms =
      any_line_key ? std::span<const model::Atom>(mol.topology.atoms()) : std::span<const model::Atom>();
  for (const model::Atom& atom : pxa_atoms) {
    const model::properties::PropertyValue* pxa = atom.properties.props.get("_MolFile_PXA");
    if (pxa == nullptr) continue;
    std::string text = property_text(*pxa);
    BV_TRY(check_one_line(text, "PXA text"));
    out += "M  PXA ";
    append_int(out, static_cast<int64_t>(atom.id.value + 1), 3);
    out += text;
    out += '\n';
  }
  out += *sgroups;
  out += "M  END\n";
  return {};
}

}  // namespace brevantis::formats::mol_write
