#include "formats/mol_write/v3000.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <span>
#include <iterator>
#include <set>

#include "elements/element.hpp"
#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/query_form.hpp"
#include "model/properties/property_numeric.hpp"
#include "stereo/atropisomer/stereo_group_atoms.hpp"

namespace brevantis::formats::mol_write {
namespace {

using model::BondDirection;
using model::BondOrder;

// Inlined so that each key's filter bit is a constant: most atoms lack the
// key, and the inline test spares the checked read.
std::expected<void, MolWriteError> int_keyword(std::string& line,
                                               const model::Atom& atom,
                                               std::string_view key,
                                               std::string_view keyword) {
  const model::properties::PropertyValue* stored = atom.properties.props.get(key);
  if (stored == nullptr) return {};
  auto value = atom_i32_value(atom, key, stored);
  if (!value) return std::unexpected(MolWriteError::Detached{std::move(value).error()});
  if (*value != 0) fmt::format_to(std::back_inserter(line), " {}={}", keyword, *value);
  return {};
}

std::expected<void, MolWriteError> text_keyword(std::string& line,
                                                const model::Atom& atom,
                                                std::string_view key,
                                                std::string_view keyword) {
  const model::properties::PropertyValue* value = atom.properties.props.get(key);
  if (value == nullptr) return {};
  const std::string text = property_text(*value);
  BV_TRY(check_one_line(text, keyword));
  line += ' ';
  line += keyword;
  line += '=';
  append_v3000_value(line, text);
  return {};
}

// Room for the fields of an atom line up to its keywords: the number and
// the longest symbol written in place, three coordinates the quick paths
// write, the atom map and the numeric keywords, each field with the 24
// bytes of padding put_int stores.
constexpr size_t kLongestBufferedSymbol = 64;
constexpr size_t kV3000AtomLineRoom = 512;

// An atom list as the symbol of its atom line: [C,N], or "NOT [C,N]" in
// quotes for a negated one.
std::expected<std::string, MolWriteError> v3000_atom_list(const QueryAtomList& list) {
  std::string text = list.negated ? "\"NOT [" : "[";
  for (size_t k = 0; k < list.numbers.size(); ++k) {
    if (k > 0) text += ',';
    const uint8_t z = list.numbers[k];
    const auto element =
        z == 0 ? std::optional<std::string_view>("*") : elements::vocabulary::element_symbol(z);
    if (!element || element->empty()) return std::unexpected(unknown_element_error());
    text += *element;
  }
  text += list.negated ? "]\"" : "]";
  return text;
}

// The fields every atom line has, up to its atom map, written at `buffer`
// (kV3000AtomLineRoom bytes); returns the end of what is left there to append.
// A symbol or coordinate too long for the buffer (a long dummy label, a
// huge magnitude or precision) is appended to `out` with what came before
// it.
std::expected<char*, MolWriteError> put_atom_fields(std::string& out, char* buffer,
                                                    const PreparedMolBlock& mol, size_t i,
                                                    uint64_t precision) {
  const model::Atom& atom = mol.topology.atoms()[i];
  const auto& props = atom.properties.props;
  std::string storage;
  std::string_view symbol;
  const model::query::QueryAtom* query = query_atom_of(mol, i);
  const model::properties::PropertyValue* r_label = props.empty() ? nullptr : props.get("_MolFileRLabel");
  const model::properties::PropertyValue* dummy_label = props.empty() ? nullptr : props.get("dummyLabel");
  if (query != nullptr && r_label == nullptr) {
    if (auto list = query_atom_list(*query); list && query_atom_symbol(*query) == "L") {
      storage = BV_TRY(v3000_atom_list(*list));
      symbol = storage;
    }
  }
  // A query atom's symbol goes before a dummy label here: this form reads
  // "R" as a plain dummy atom, not as one that stands for any atom.
  const model::properties::PropertyValue* label =
      query != nullptr && atom.element == 0 ? nullptr : dummy_label;
  if (symbol.empty()) symbol = BV_TRY(atom_symbol_text(atom, r_label, label, query, storage));
  char* p = buffer;
  std::memcpy(p, "M  V30 ", 7);
  p = put_int(p + 7, static_cast<int64_t>(i + 1), 0);
  *p++ = ' ';
  if (symbol.size() <= 3) {
    put_short_text(p, symbol);
    p += symbol.size();
  } else if (symbol.size() <= kLongestBufferedSymbol) {
    std::memcpy(p, symbol.data(), symbol.size());
    p += symbol.size();
  } else {
    out.append(buffer, static_cast<size_t>(p - buffer));
    out += symbol;
    p = buffer;
  }
  // The precision is checked to fit before any line is written. A
  // coordinate may reach the limit, leaving room for what follows it.
  const int decimals = static_cast<int>(precision);
  char* const limit = buffer + 256;
  for (int k = 0; k < 3; ++k) {
    const double v = mol.points ? (*mol.points)[i][k] : 0.0;
    *p++ = ' ';
    if (char* end = put_real(p, limit, v, 0, decimals)) {
      p = end;
    } else {
      out.append(buffer, static_cast<size_t>(p - buffer));
      append_real(out, v, 0, decimals);
      p = buffer;
    }
  }
  *p++ = ' ';
  return put_int(p, atom.properties.rare().atom_map.value_or(0), 0);
}

// A keyword with a number, " NAME=value", at `p`.
char* put_int_keyword(char* p, std::string_view keyword, int64_t value) {
  *p++ = ' ';
  std::memcpy(p, keyword.data(), keyword.size());
  p += keyword.size();
  *p++ = '=';
  return put_int(p, value, 0);
}

void append_inversion_keyword(std::string& out, const model::Atom& atom) {
  if (atom.properties.rare().mol_inversion_flag == 1 || atom.properties.rare().mol_inversion_flag == 2) {
    fmt::format_to(std::back_inserter(out), " INVRET={}", *atom.properties.rare().mol_inversion_flag);
  }
}

// The keywords read from the atom's properties, which most atoms have none of.
// A key read here must be in `kAtomLineKeys`, or atoms holding it would
// take the default line and lose its keyword.
std::expected<void, MolWriteError> append_property_keywords(std::string& out, const model::Atom& atom,
                                                            const model::query::QueryAtom* query) {
  BV_TRY(int_keyword(out, atom, "molAttachOrder", "ATTCHORD"));
  BV_TRY(int_keyword(out, atom, "molAttachPoint", "ATTCHPT"));
  BV_TRY(int_keyword(out, atom, "molAtomSeqId", "SEQID"));
  BV_TRY(text_keyword(out, atom, "molAtomSeqName", "SEQNAME"));
  BV_TRY(int_keyword(out, atom, "molRxnExactChange", "EXACHG"));
  append_inversion_keyword(out, atom);
  BV_TRY(int_keyword(out, atom, "molStereoCare", "STBOX"));
  // A query's count conditions are written from its predicate where no
  // property keeps the field as read.
  const QueryCounts counts = query != nullptr ? query_counts(*query) : QueryCounts{};
  if (counts.substitution && !atom.properties.props.contains("molSubstCount")) {
    fmt::format_to(std::back_inserter(out), " SUBST={}", *counts.substitution);
  } else {
    BV_TRY(int_keyword(out, atom, "molSubstCount", "SUBST"));
  }
  if (counts.ring_bonds && !atom.properties.props.contains("molRingBondCount")) {
    fmt::format_to(std::back_inserter(out), " RBCNT={}", *counts.ring_bonds);
  } else {
    BV_TRY(int_keyword(out, atom, "molRingBondCount", "RBCNT"));
  }
  if (counts.unsaturated) out += " UNSAT=1";
  BV_TRY(text_keyword(out, atom, "molAtomClass", "CLASS"));
  return {};
}

// Written straight into `out`: a failure fails the whole block, so a line
// left unfinished is never seen. The fields, the numeric keywords and the
// line feed go in as one append.
std::expected<void, MolWriteError> atom_line(std::string& out, const PreparedMolBlock& mol, size_t i,
                                             int32_t parity, uint64_t precision) {
  const model::Atom& atom = mol.topology.atoms()[i];
  char buffer[kV3000AtomLineRoom];
  char* p = BV_TRY(put_atom_fields(out, buffer, mol, i, precision));
  if (mol.points && mol.is_3d && parity != 0) p = put_int_keyword(p, "CFG", parity);
  if (atom.properties.formal_charge != 0) p = put_int_keyword(p, "CHG", atom.properties.formal_charge);
  const auto& props = atom.properties.props;
  if (atom.properties.rare().isotope && !(atom.element == 0 && props.contains("_MolFileRLabel"))) {
    p = put_int_keyword(p, "MASS", *atom.properties.rare().isotope);
  }
  // Only an atom with radicals has a code: the inline test spares the call.
  if (has_radicals(atom)) {
    if (const auto code = radical_code(mol, i)) p = put_int_keyword(p, "RAD", *code);
  }
  const int32_t valence = BV_TRY(valence_field(mol, i));
  if (valence != 0) p = put_int_keyword(p, "VAL", valence == 15 ? -1 : valence);
  *p++ = '\n';
  out.append(buffer, static_cast<size_t>(p - buffer));
  // The keywords read from the properties go before the line feed. Most
  // atoms have properties (ranks) but none of these keys, so they are
  // gathered apart and the line reopened only for some.
  std::string keywords;
  const model::query::QueryAtom* query = query_atom_of(mol, i);
  if (!props.empty() || query != nullptr) {
    if (const model::properties::PropertyValue* label = props.get("_MolFileRLabel")) {
      auto value = model::properties::property_numeric::as_u32(*label);
      if (!value) return std::unexpected(MolWriteError::UnsignedProperty{std::move(value).error()});
      fmt::format_to(std::back_inserter(keywords), " RGROUPS=(1 {})", *value);
    }
    BV_TRY(append_property_keywords(keywords, atom, query));
  } else {
    append_inversion_keyword(keywords, atom);
  }
  if (!keywords.empty()) {
    out.pop_back();
    out += keywords;
    out += '\n';
  }
  return {};
}

// The keys an atom line reads from the atom's properties. Nearly every atom
// holds its "_CIPRank" and the computed list: their bits stay out of the
// set, or every atom would leave the default line for the lookups.
constexpr model::properties::PropertyKeySet kAtomLineKeys{
    "_MolFileRLabel", "dummyLabel",    "molAttachOrder",   "molAttachPoint", "molAtomSeqId", "molAtomSeqName",
    "molRxnExactChange", "molStereoCare", "molSubstCount", "molRingBondCount", "molAtomClass"};
static_assert((kAtomLineKeys.bits() &
               model::properties::PropertyKeySet{"_CIPRank", model::properties::kComputedPropsKey}.bits()) == 0);

// Per element, the symbol of a default line and its length: the element's
// symbol of at most three letters; length 0 for the dummy atom, a number
// without a symbol and a longer symbol. One load gives both the test and
// the bytes.
struct DefaultLineSymbol {
  std::array<char, 3> text{};
  uint8_t size = 0;
};
constexpr std::array<DefaultLineSymbol, 256> kDefaultLineSymbols = [] {
  std::array<DefaultLineSymbol, 256> table{};
  for (size_t z = 1; z < table.size(); ++z) {
    const auto symbol = elements::vocabulary::element_symbol(static_cast<int64_t>(z));
    if (!symbol || symbol->empty() || symbol->size() > 3) continue;
    for (size_t k = 0; k < symbol->size(); ++k) table[z].text[k] = (*symbol)[k];
    table[z].size = static_cast<uint8_t>(symbol->size());
  }
  return table;
}();

// is_default_v3000_atom_line and put_default_v3000_atom_line, inlined into the
// loop over the atoms: as calls, with their arguments spilled, they cost
// more than the line's own tests.
bool v3000_atom_line_is_default(const PreparedMolBlock& mol,
                              const model::Atom& atom, int32_t parity) {
  const model::AtomProperties& a = atom.properties;
  if (kDefaultLineSymbols[atom.element].size == 0 || a.formal_charge != 0 || a.rare().isotope ||
      a.rare().atom_map || a.rare().mol_inversion_flag == 1 || a.rare().mol_inversion_flag == 2 ||
      (parity != 0 && mol.points && mol.is_3d) || !valence_field_zero_by_record(atom))
    return false;
  return !a.props.may_hold_any(kAtomLineKeys);
}

char* put_default_v3000_line(char* p, size_t number, uint8_t element,
                           const std::array<double, 3>& point) {
  const DefaultLineSymbol& symbol = kDefaultLineSymbols[element];
  std::memcpy(p, "M  V30 ", 7);
  p = put_unpadded_count(p + 7, number);
  *p = ' ';
  // All three bytes go in; those past the symbol are written over.
  std::memcpy(p + 1, symbol.text.data(), 3);
  p = put_v3000_point(p + 1 + symbol.size, point);
  if (p == nullptr) return nullptr;
  std::memcpy(p, " 0\n", 3);
  return p + 3;
}

// The default lines of the atoms from `first`, in the default precision,
// written in place at the end of `out`, up to the first atom whose line is
// not default or whose coordinates leave the quick form, which is returned
// (the atom count when there is none) and left to the general line.
size_t append_default_atom_lines(std::string& out, const PreparedMolBlock& mol,
                               std::span<const int32_t> parities, size_t first) {
  const auto& atoms = mol.topology.atoms();
  const std::array<double, 3>* const points = mol.points ? mol.points->data() : nullptr;
  return append_atom_lines_while(out, first, atoms.size(), kDefaultV3000AtomLineRoom, [&](char* p, size_t i) -> char* {
    const model::Atom& atom = atoms[i];
    if (!v3000_atom_line_is_default(mol, atom, parity_of(parities, i))) return nullptr;
    // Read where it lies: a copy would be stored on the stack for the call.
    static constexpr std::array<double, 3> kOrigin{};
    return put_default_v3000_line(p, i + 1, atom.element, points != nullptr ? points[i] : kOrigin);
  });
}

// A bond line up to its property keywords, at `p` (kBondFieldsRoom bytes);
// returns its end. The state comes by value, in registers: the writing
// loop makes it from its cursor for each bond.
constexpr size_t kBondFieldsRoom = 7 + 4 * 25 + 8 + 8;
// Inlined into both loops over the bonds: as a call, with the state spilled,
// it costs about as much as its fields.
char* put_bond_fields(char* p, const PreparedMolBlock& mol,
                      const model::Bond& bond,
                      stereo::wedges::BondWedgeState state) {
  const AtomId first = state.reversed ? bond.end : bond.begin;
  const AtomId second = state.reversed ? bond.begin : bond.end;
  std::memcpy(p, "M  V30 ", 7);
  p = put_unpadded_count(p + 7, bond.id.value + 1);
  *p++ = ' ';
  const int query_type = mol.query != nullptr ? query_bond_type(query_bond_of(mol, bond.id.value)) : 0;
  p = put_unpadded_count(p, static_cast<uint64_t>(query_type != 0 ? query_type : v3000_bond_type(bond)));
  *p++ = ' ';
  p = put_unpadded_count(p, first.value + 1);
  *p++ = ' ';
  p = put_unpadded_count(p, second.value + 1);
  const char* cfg = nullptr;
  switch (state.direction) {
    case BondDirection::BeginWedge:
      cfg = " CFG=1";
      break;
    case BondDirection::BeginDash:
      cfg = " CFG=3";
      break;
    case BondDirection::EitherDouble:
      if (!mol.was_aromatic(bond.id)) cfg = " CFG=2";
      break;
    case BondDirection::Unknown:
      cfg = " CFG=2";
      break;
    default:
      break;
  }
  if (cfg != nullptr) {
    std::memcpy(p, cfg, 6);
    p += 6;
  }
  return p;
}

// The digits of the widest atom or bond number of the block.
size_t number_digits(const PreparedMolBlock& mol) {
  size_t digits = 1;
  for (size_t n = std::max(mol.topology.atom_count(), mol.topology.bond_count()); n >= 10; n /= 10) ++digits;
  return digits;
}

// The most a bond line up to its keywords takes, line feed included, when
// its numbers have `digits` digits at most: three numbers, a type of at
// most two digits, the separators and a configuration keyword.
size_t bond_line_bound(size_t digits) { return 7 + 3 * digits + 2 + 3 + 6 + 1; }

// The lines of the bonds from the first that carry no properties, written
// in place at the end of `out`; returns how many were written. Only the
// numbers vary in width, so the lines are bounded by their digits; the
// last number's padding store (past 999) reaches 24 bytes past its start.
size_t append_bond_lines_without_properties(std::string& out, const PreparedMolBlock& mol,
                                            WedgeStates::Cursor state) {
  const auto& bonds = mol.topology.bonds();
  size_t k = 0;
  const size_t start = out.size();
  const size_t bound = bonds.size() * bond_line_bound(number_digits(mol)) + 24;
  out.resize_and_overwrite(start + bound, [&](char* data, size_t) {
    char* p = data + start;
    for (; k < bonds.size() && bonds[k].properties.empty(); ++k) {
      p = put_bond_fields(p, mol, bonds[k], state.of(bonds[k].id.value));
      *p++ = '\n';
    }
    return static_cast<size_t>(p - data);
  });
  return k;
}

std::expected<void, MolWriteError> bond_line(std::string& out, const PreparedMolBlock& mol,
                                             const model::Bond& bond, stereo::wedges::BondWedgeState state) {
  char buffer[kBondFieldsRoom];
  char* p = put_bond_fields(buffer, mol, bond, state);
  if (const model::query::QueryBond* query = query_bond_of(mol, bond.id.value)) {
    if (const auto topology = query_bond_topology(*query)) {
      std::memcpy(p, " TOPO=", 6);
      p = put_unpadded_count(p + 6, static_cast<uint64_t>(*topology));
    }
  }
  if (bond.properties.empty()) {
    *p++ = '\n';
    out.append(buffer, static_cast<size_t>(p - buffer));
    return {};
  }
  out.append(buffer, static_cast<size_t>(p - buffer));
  for (const auto& [key, keyword] : {std::pair<std::string_view, std::string_view>{"molReactStatus", "RXCTR"},
                                     {"molStereoCare", "STBOX"},
                                     {"_MolFileBondEndPts", "ENDPTS"},
                                     {"_MolFileBondAttach", "ATTACH"}}) {
    const model::properties::PropertyValue* value = bond.properties.get(key);
    if (value == nullptr) continue;
    const std::string text = property_text(*value);
    if (text == "0") continue;
    BV_TRY(check_one_line(text, keyword));
    out += ' ';
    out += keyword;
    out += '=';
    append_v3000_value(out, text);
  }
  out += '\n';
  return {};
}

// The three data groups that carry zero-order bonds and the hydrogen counts
// and charges of their atoms.
std::vector<model::SubstanceGroup> zero_order_groups(const PreparedMolBlock& mol) {
  std::vector<BondId> bonds;
  std::set<size_t> ends;
  for (const model::Bond& bond : mol.topology.bonds()) {
    if (bond.order != BondOrder::Zero) continue;
    bonds.push_back(bond.id);
    ends.insert(bond.begin.value);
    ends.insert(bond.end.value);
  }
  std::vector<model::SubstanceGroup> groups;
  if (bonds.empty()) return groups;
  std::vector<AtomId> atoms;
  std::string hydrogens;
  std::string charges;
  for (const size_t i : ends) {
    const model::Atom& atom = mol.topology.atoms()[i];
    atoms.push_back(atom.id);
    const int64_t h = hydrogen_count(mol, i);
    if (!hydrogens.empty()) hydrogens += ';';
    hydrogens += std::to_string(h);
    if (!charges.empty()) charges += ';';
    charges += std::to_string(atom.properties.formal_charge);
  }
  auto data_group = [&](std::string_view name, std::optional<std::string> value) {
    model::SubstanceGroup g;
    g.kind = model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::Data);
    g.atoms = atoms;
    model::SGroupData data;
    data.field_name = model::properties::PropertyText{name};
    if (value) data.values.push_back(model::properties::PropertyText{*value});
    g.data = std::move(data);
    return g;
  };
  groups.push_back(data_group("ZBO", std::nullopt));
  groups.back().bonds = bonds;
  groups.push_back(data_group("HYD", hydrogens));
  groups.push_back(data_group("ZCH", charges));
  return groups;
}

std::expected<void, MolWriteError> write_collections(std::string& out, const PreparedMolBlock& mol) {
  const auto& groups = mol.topology.stereo_groups();
  if (groups.empty()) return {};
  auto atom_lists =
      stereo::atropisomer::stereo_group_atom_ids(mol.topology.block(), groups, &mol.wedges.wedges);
  if (!atom_lists) return std::unexpected(MolWriteError::Atropisomer{std::move(atom_lists).error()});
  std::vector<uint32_t> ids(groups.size(), 0);
  for (const model::StereoGroupKind kind : {model::StereoGroupKind::Or, model::StereoGroupKind::And}) {
    std::set<uint32_t> used;
    std::vector<size_t> fresh;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].kind != kind) continue;
      if (groups[g].write_id != 0 && used.insert(groups[g].write_id).second) {
        ids[g] = groups[g].write_id;
      } else {
        fresh.push_back(g);
      }
    }
    uint32_t counter = 0;
    for (const size_t g : fresh) {
      do {
        ++counter;
      } while (used.contains(counter));
      ids[g] = counter;
    }
  }
  out += "M  V30 BEGIN COLLECTION\n";
  for (size_t g = 0; g < groups.size(); ++g) {
    const auto& atoms = (*atom_lists)[g];
    std::string pending = "M  V30 MDLV30/";
    switch (groups[g].kind) {
      case model::StereoGroupKind::Absolute:
        pending += "STEABS";
        break;
      case model::StereoGroupKind::Or:
        fmt::format_to(std::back_inserter(pending), "STEREL{}", ids[g]);
        break;
      case model::StereoGroupKind::And:
        fmt::format_to(std::back_inserter(pending), "STERAC{}", ids[g]);
        break;
    }
    fmt::format_to(std::back_inserter(pending), " ATOMS=({}", atoms.size());
    for (const AtomId atom : atoms) {
      pending += ' ';
      const std::string number = std::to_string(atom.value + 1);
      if (pending.size() + number.size() > 77) {
        out += pending;
        out += "-\n";
        pending = "M  V30 ";
      }
      pending += number;
    }
    out += pending;
    out += ")\n";
  }
  out += "M  V30 END COLLECTION\n";
  return {};
}

}  // namespace

bool is_default_v3000_atom_line(const PreparedMolBlock& mol, const model::Atom& atom, int32_t parity) {
  return v3000_atom_line_is_default(mol, atom, parity);
}

char* put_default_v3000_atom_line(char* p, size_t number, uint8_t element,
                                  const std::array<double, 3>& point) {
  return put_default_v3000_line(p, number, element, point);
}

std::expected<void, MolWriteError> append_v3000_atom_line(std::string& out, const PreparedMolBlock& mol,
                                                          size_t atom, int32_t parity, uint64_t precision) {
  return atom_line(out, mol, atom, parity, precision);
}

std::expected<void, MolWriteError> write_v3000_block(std::string& out, const PreparedMolBlock& mol,
                                                     uint64_t precision) {
  if (precision > 65535) {
    return std::unexpected(
        MolWriteError::Value{fmt::format("precision {} exceeds 65535 decimal places", precision)});
  }
  const auto states = BV_TRY(bond_wedge_states(mol));
  BV_TRY(check_query_written_whole(mol, false));
  const uint32_t chiral = BV_TRY(chiral_flag(*mol.properties));
  const std::vector<model::SubstanceGroup> extra = zero_order_groups(mol);
  BV_TRY(check_finite_points(mol));
  const auto& own = mol.topology.substance_groups();
  std::string sgroups;
  for (size_t g = 0; g < own.size() + extra.size(); ++g) {
    const model::SubstanceGroup& group = g < own.size() ? own[g] : extra[g - own.size()];
    auto record = write_v3000_sgroup(g + 1, group, mol.topology.block());
    if (!record) return std::unexpected(MolWriteError::Detached{std::move(record).error()});
    sgroups += *record;
  }

  // Room for what the default atom lines and the bond lines are written
  // into in place: one allocation for most blocks.
  out.reserve(out.size() + 300 + kDefaultV3000AtomLineRoom * mol.topology.atom_count() +
              bond_line_bound(number_digits(mol)) * mol.topology.bond_count() + 24 + sgroups.size());
  BV_TRY(append_header(out, mol));
  // The counts line goes in as one append, with the fixed lines around it.
  static constexpr std::string_view kCtabStart =
      "  0  0  0  0  0  0  0  0  0  0999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS ";
  static constexpr std::string_view kAtomsStart = "\nM  V30 BEGIN ATOM\n";
  char counts[kCtabStart.size() + 4 * 25 + 3 + kAtomsStart.size()];
  std::memcpy(counts, kCtabStart.data(), kCtabStart.size());
  char* c = put_unpadded_count(counts + kCtabStart.size(), mol.topology.atom_count());
  *c++ = ' ';
  c = put_unpadded_count(c, mol.topology.bond_count());
  *c++ = ' ';
  c = put_unpadded_count(c, own.size() + extra.size());
  std::memcpy(c, " 0 ", 3);
  c = put_unpadded_count(c + 3, chiral);
  std::memcpy(c, kAtomsStart.data(), kAtomsStart.size());
  out.append(counts, static_cast<size_t>(c + kAtomsStart.size() - counts));
  const std::vector<int32_t> parities = atom_parities(mol);
  // Nearly every block in the default precision writes all its atom lines
  // in the default form; an atom whose line is not default takes the general
  // line, and the default lines go on after it.
  const size_t n = mol.topology.atom_count();
  const auto default_lines_from = [&](size_t first) {
    return precision == 6 && mol.query == nullptr ? append_default_atom_lines(out, mol, parities, first)
                                                  : first;
  };
  for (size_t i = default_lines_from(0); i < n; i = default_lines_from(i + 1))
    BV_TRY(atom_line(out, mol, i, parity_of(parities, i), precision));
  out += std::string_view("M  V30 END ATOM\nM  V30 BEGIN BOND\n");
  // Nearly every bond carries no properties.
  const auto& bonds = mol.topology.bonds();
  WedgeStates::Cursor state = states.cursor();
  for (size_t k = mol.query == nullptr ? append_bond_lines_without_properties(out, mol, state) : 0;
       k < bonds.size(); ++k)
    BV_TRY(bond_line(out, mol, bonds[k], state.of(bonds[k].id.value)));
  out += std::string_view("M  V30 END BOND\n");
  if (!sgroups.empty()) {
    out += "M  V30 BEGIN SGROUP\n";
    out += sgroups;
    out += "M  V30 END SGROUP\n";
  }
  BV_TRY(write_collections(out, mol));
  out += std::string_view("M  V30 END CTAB\nM  END\n");
  return {};
}

}  // namespace brevantis::formats::mol_write
