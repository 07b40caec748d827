/*
 * Turns query information from MOL block lines and symbols into predicate trees on atoms and bonds
 * that have already been read. Atom helpers build a term and usually join it with what the atom
 * demands so far: its stored predicate if it has one, otherwise one derived from its element,
 * isotope, charge and radicals. The element lists merge with or replace that predicate instead,
 * and the R-group line replaces it outright. The line readers address atoms by 1-based number, so
 * the atom rows must exist before them. Bond helpers set an order or a query by type code, and a
 * ring condition can be added only after that.
 */
#include "formats/mol_read/query_lines.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "smarts/parse.hpp"

namespace brevantis::formats::mol_read {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::PredicateOp;

AtomQuery leaf(AtomPredicate p) { return AtomQuery::leaf(std::move(p)); }

// Children keep the order given, so the query built earlier stays in front of the term added to
// it.
AtomQuery pair_and(AtomQuery a, AtomQuery b) {
  AtomQuery::Children kids;
  kids.push_back(std::move(a));
  kids.push_back(std::move(b));
  return AtomQuery::and_(std::move(kids));
}

// leaf_value() is null for an operator node, so only a bare Any leaf counts; an And or Or that
// happens to contain Any does not.
bool is_any(const AtomQuery& q) {
  const AtomPredicate* l = q.leaf_value();
  return l != nullptr && std::holds_alternative<AtomPredicate::Any>(l->leaf);
}

// The op is tested first because children()[0] is read only once the node is known to be a Not.
// Such a query matches no atom.
bool is_not_any(const AtomQuery& q) { return q.op() == PredicateOp::Not && is_any(q.children()[0]); }

AtomQuery element_list(std::initializer_list<uint8_t> numbers) {
  AtomQuery::Children kids;
  for (uint8_t z : numbers) kids.push_back(leaf(AtomPredicate::AtomicNumber{z}));
  return AtomQuery::or_(std::move(kids));
}

// Looks through one Not, so that "not hydrogen" counts as an element test just as "carbon" does. A
// deeper tree, such as Not over an Or of elements, is not recognised here.
bool is_atomic_number_leaf(const AtomQuery& q) {
  const AtomQuery* node = &q;
  if (node->op() == PredicateOp::Not) node = &node->children()[0];
  const AtomPredicate* l = node->leaf_value();
  return l != nullptr && (std::holds_alternative<AtomPredicate::AtomicNumber>(l->leaf) ||
                          std::holds_alternative<AtomPredicate::AtomicNumberIn>(l->leaf) ||
                          std::holds_alternative<AtomPredicate::AtomicNumberNotIn>(l->leaf));
}

// Flattens a pure conjunction; false for anything a list line cannot
// merge into (alternatives, or an element list of two or more entries).
bool collect_conjuncts(const AtomQuery& q, std::vector<AtomQuery>& out) {
  // A one-entry list is as good as a single element test and may be collected. A longer one stops
  // the whole flattening, and the entries already put into out are then of no use to the caller.
  if (const AtomPredicate* l = q.leaf_value()) {
    if (const auto* in = std::get_if<AtomPredicate::AtomicNumberIn>(&l->leaf); in && in->value.size() >= 2) return false;
    if (const auto* out_of = std::get_if<AtomPredicate::AtomicNumberNotIn>(&l->leaf); out_of && out_of->value.size() >= 2)
      return false;
    out.push_back(q);
    return true;
  }
  switch (q.op()) {
    case PredicateOp::And:
      for (const AtomQuery& kid : q.children()) {
        if (!collect_conjuncts(kid, out)) return false;
      }
      return true;
    case PredicateOp::Not: {
      const AtomQuery& kid = q.children()[0];
      // The whole Not node is kept, not its child, so that the negation travels with the conjunct.
      if (kid.leaf_value() != nullptr || kid.op() == PredicateOp::Not) {
        out.push_back(q);
        return true;
      }
      if (kid.op() == PredicateOp::And) return collect_conjuncts(kid, out);
      return false;
    }
    default: return false;
  }
}

// The new list replaces every element test of the base; other tests stay.
AtomQuery merge_atom_list_query(const AtomQuery& base, AtomQuery list) {
  std::vector<AtomQuery> conjuncts;
  // When the base cannot be flattened, the list stands alone and every other test of the base goes
  // with it. The symbol Q, which is Not over an Or of 6 and 1, takes this path.
  if (!collect_conjuncts(base, conjuncts)) return list;
  AtomQuery result = std::move(list);
  for (AtomQuery& c : conjuncts) {
    // A carbon of charge +1 has the base And(AtomicNumber 6, FormalCharge 1). With a list of 7 and
    // 8, the carbon leaf is dropped and the result is And(AtomicNumberIn{7, 8}, FormalCharge 1).
    if (!is_atomic_number_leaf(c)) result = and_atom_predicate(std::move(result), std::move(c));
  }
  return result;
}

std::expected<void, MolReadError> mark_query_atom(ParsedMolAtomRef atom) {
  return set_atom_property(atom, "_MolFileAtomQuery", "1");
}

std::expected<void, MolReadError> bad_modifier(char c, size_t line_number) {
  return std::unexpected(
      parse_error(fmt::format("Unrecognized atom-list query modifier: '{}' on line {}", c, line_number)));
}

}  // namespace

// The element is always tested, while the other properties add a term only when they are set, so a
// neutral atom accepts charged matches too. An isotope of 0 counts as none. Element 7 with charge
// 1 gives And(AtomicNumber 7, FormalCharge 1); a radical count would wrap that in a further And.
AtomQuery query_from_atom(uint8_t atomic_number, std::optional<uint16_t> isotope, int8_t formal_charge,
                          uint8_t radical_electrons) {
  AtomQuery p = leaf(AtomPredicate::AtomicNumber{atomic_number});
  if (isotope && *isotope != 0) p = pair_and(std::move(p), leaf(AtomPredicate::Isotope{*isotope}));
  if (formal_charge != 0) p = pair_and(std::move(p), leaf(AtomPredicate::FormalCharge{formal_charge}));
  if (radical_electrons != 0) p = pair_and(std::move(p), leaf(AtomPredicate::NumRadicalElectrons{radical_electrons}));
  return p;
}

// A stored predicate wins over the row's fields, so a change to the charge or isotope after the
// first query line no longer reaches the query. The result is a copy, which callers may consume
// while the atom keeps its own.
AtomQuery base_query(ParsedMolAtomRef atom) {
  if (atom.predicate) return *atom.predicate;
  const model::AtomProperties& p = atom.properties;
  return query_from_atom(atom.element, p.rare().isotope, p.formal_charge, p.radical_electrons);
}

// The base is worked out before the assignment, so the first term joined to a plain atom also
// fixes its element and charge. Repeated calls narrow the query further and never widen it.
void join_atom_query(ParsedMolAtomRef atom, AtomQuery term) {
  atom.predicate = and_atom_predicate(base_query(atom), std::move(term));
  atom.query = true;
}

// Any is neutral and drops out, while Not Any absorbs the other side, which keeps trees small and
// lone leaves recognisable to the list code. An R-group atom holding Any that gets a degree term
// ends up with the degree leaf alone.
AtomQuery and_atom_predicate(AtomQuery query, AtomQuery predicate) {
  if (is_any(query)) return predicate;
  if (is_any(predicate)) return query;
  if (is_not_any(query)) return query;
  if (is_not_any(predicate)) return predicate;
  return pair_and(std::move(query), std::move(predicate));
}

// In each pair of symbols the trailing H admits hydrogen: Q excludes 6 and 1, QH only 6; X takes
// five elements, XH those and 1. The result is empty for any other text, and the comparison is
// case-sensitive.
std::optional<AtomQuery> query_symbol_predicate(std::string_view symbol) {
  const auto nonmetals = [](bool with_hydrogen) {
    // The list names what is not a metal, and the negation below turns it round. Because 0 is in
    // it, an atom of number 0 matches neither M nor MH; 1 is excluded only for M.
    AtomQuery list = element_list({0, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86});
    if (with_hydrogen) list = element_list({0, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54,
                                            85, 86, 1});
    return AtomQuery::not_(std::move(list));
  };
  if (symbol == "A") return AtomQuery::not_(leaf(AtomPredicate::AtomicNumber{1}));
  if (symbol == "AH") return leaf(AtomPredicate::Any{});
  if (symbol == "Q") return AtomQuery::not_(element_list({6, 1}));
  if (symbol == "QH") return AtomQuery::not_(leaf(AtomPredicate::AtomicNumber{6}));
  if (symbol == "X") return element_list({9, 17, 35, 53, 85});
  if (symbol == "XH") return element_list({9, 17, 35, 53, 85, 1});
  if (symbol == "M") return nonmetals(true);
  if (symbol == "MH") return nonmetals(false);
  return std::nullopt;
}

// A refused insert is reported as a bond value error and leaves the caller to stop.
std::expected<void, MolReadError> set_bond_text(model::Bond& bond, std::string_view key, std::string value) {
  auto r = bond.properties.insert(key, model::properties::PropertyValue::from_text(model::properties::PropertyText(std::move(value))));
  if (!r) return std::unexpected(MolReadError::BondValue{model::properties::to_bond_property_error(r.error())});
  return {};
}

namespace {

// The type texts every bond carries, for one type code.
std::expected<void, MolReadError> set_type_texts(model::Bond& bond, uint32_t type) {
  BV_TRY(set_bond_text(bond, "_MolFileBondType", std::to_string(type)));
  // Codes 5 to 7 carry a second text beside the type itself. Code 8 and other codes that become
  // Any queries get only the type text.
  if (type >= 5 && type <= 7) BV_TRY(set_bond_text(bond, "_MolFileBondQuery", "1"));
  return {};
}

}  // namespace

namespace detail {

// Builds each store once through the same function that serves codes beyond the table, so both
// ways give a bond the same texts. A failure is fatal because every bond of that code would
// otherwise lack them.
BondTypeStores make_bond_type_stores() {
  BondTypeStores out;
  for (uint32_t code = 0; code < kSharedBondTypeCodes; ++code) {
    model::Bond bond;
    if (!set_type_texts(bond, code)) fatal("bond type texts could not be stored");
    out[code] = std::move(bond.properties);
    // Copied onto nearly every bond read and dropped with it.
    out[code].make_lasting();
  }
  return out;
}

// Row type - 1 belongs to type code type, so code 1 sits in row 0. The index and both ends are
// filled with 0 as placeholders; a bond made from a row needs its own.
BondValueRows make_bond_value_rows() {
  BondValueRows rows;
  for (uint32_t type = 1; type <= rows.size(); ++type) {
    bool query = false;
    if (!fill_bond_of_type(ParsedMolBondRef(rows[type - 1], query), 0, 0, 0, type, false))
      fatal("plain bond rows could not be filled");
    // Bonds read are blank rows given these rows' value fields and stores.
    if (query || rows[type - 1].rare().query || !rows[type - 1].stereo_atoms.empty())
      fatal("plain bond rows hold more than plain fields and a store");
  }
  return rows;
}

// Meant for codes other than 1 to 4: those have no case here and would fall to the default,
// becoming Any queries. Codes 5 to 7 become a choice of two orders held in the query.
std::expected<void, MolReadError> fill_bond_of_other_type(ParsedMolBondRef parsed, uint32_t index,
                                                          uint32_t begin, uint32_t end, uint32_t type,
                                                          bool hydrogen_bond_code) {
  using model::BondOrder;
  model::Bond& bond = parsed.bond;
  place_bond(bond, index, begin, end);
  const auto order_in = [](BondOrder a, BondOrder b) { return BondQuery::leaf(BondPredicate::OrderIn{{a, b}}); };
  switch (type) {
    case 0: bond.order = BondOrder::Unspecified; break;
    case 5:
      bond.rare_for_edit().query = order_in(BondOrder::Single, BondOrder::Double);
      break;
    case 6:
      bond.rare_for_edit().query = order_in(BondOrder::Single, BondOrder::Aromatic);
      break;
    case 7:
      bond.rare_for_edit().query = order_in(BondOrder::Double, BondOrder::Aromatic);
      break;
    case 9: bond.order = BondOrder::Dative; break;
    default:
      // Code 10 is a hydrogen bond only when the caller says its format uses it so. Otherwise it
      // is treated like 8 or an unknown code, a query that accepts any bond.
      if (type == 10 && hydrogen_bond_code) {
        bond.order = BondOrder::Hydrogen;
      } else {
        bond.rare_for_edit().query = BondQuery::leaf(BondPredicate::Any{});
      }
      break;
  }
  // The mark follows from the query itself, so the two cannot disagree: code 0 gives an
  // unspecified order but no query mark, code 5 gives one.
  parsed.query = bond.rare().query.has_value();
  if (type < kSharedBondTypeCodes) {
    // This replaces the bond's whole property store, so further texts may be added only after the
    // bond has been filled.
    bond.properties = bond_type_stores()[type];
  } else {
    BV_TRY(set_type_texts(bond, type));
  }
  return {};
}

}  // namespace detail

// Must run after the bond's type is set, since a bond without a query takes its order from there.
// A single bond becomes And(Order Single, IsInRing), and one with the order choice of code 5 keeps
// that choice as the first child.
void add_bond_topology(ParsedMolBondRef parsed, bool in_ring) {
  model::Bond& bond = parsed.bond;
  BondQuery ring = BondQuery::leaf(BondPredicate::IsInRing{in_ring});
  parsed.query = true;
  if (bond.rare().query) {
    const BondPredicate* l = (*bond.rare().query).leaf_value();
    // Any adds no condition, so the ring test replaces it instead of being joined to it.
    if (l != nullptr && std::holds_alternative<BondPredicate::Any>(l->leaf)) {
      bond.rare_for_edit().query = std::move(ring);
      return;
    }
  }
  BondQuery::Children kids;
  kids.push_back(bond.rare().query ? std::move(*bond.rare().query)
                                   : BondQuery::leaf(BondPredicate::Order{bond.order}));
  kids.push_back(std::move(ring));
  bond.rare_for_edit().query = BondQuery::and_(std::move(kids));
}

// The layout is fixed: atom number in columns 0 to 2, the letter in column 4, the count in column
// 9 and entries three wide from column 11 in steps of four. Everything is parsed and checked
// before an atom is touched. The list replaces an earlier predicate outright, unlike
// read_atom_list_line, which keeps the other tests.
std::expected<void, MolReadError> read_old_style_atom_list(std::string_view line, size_t line_number,
                                                           ParsedMolAtoms& atoms) {
  const int64_t number = BV_TRY(parse_strict_int_field(line, 0, 3, line_number));
  if (line.size() < 5) return std::unexpected(parse_error(fmt::format("Atom list line too short: '{}'", line)));
  const char modifier = line[4];
  if (modifier != 'F' && modifier != 'T') return bad_modifier(modifier, line_number);
  const int32_t count = BV_TRY(parse_int_field(line, 9, 1, line_number));
  if (count < 0 || count > 5) {
    return std::unexpected(
        parse_error(fmt::format("atom-list query count {} out of range on line {}", count, line_number)));
  }
  std::vector<uint8_t> list;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t z = BV_TRY(parse_int_field(line, 11 + 4 * static_cast<size_t>(k), 3, line_number));
    // The bound also keeps the cast to eight bits below free of loss.
    if (z < 0 || z > 200) {
      return std::unexpected(
          parse_error(fmt::format("atom-list atomic number {} out of range on line {}", z, line_number)));
    }
    list.push_back(static_cast<uint8_t>(z));
  }
  if (!list.empty() && list.front() >= 119) {
    return std::unexpected(
        MolReadError::Unsupported{"old-style V2000 atom-list element outside the detached periodic table"});
  }
  if (number < 1 || static_cast<uint64_t>(number) > atoms.size()) {
    return std::unexpected(parse_error(fmt::format("Atom index {} out of range on line {}", number, line_number)));
  }
  // Taking the handle first gives every atom a query record. The handle refers into the atom
  // lists, so it must not be kept across an append.
  const ParsedMolAtomRef atom = atoms[static_cast<size_t>(number - 1)];
  // The first entry stands in as the atom's element; with a count of 0 the atom keeps the element
  // it had.
  if (!list.empty()) atom.element = list.front();
  atom.properties.no_implicit = true;
  BV_TRY(mark_query_atom(atom));
  atom.query = true;
  atom.predicate = modifier == 'F' ? leaf(AtomPredicate::AtomicNumberIn{std::move(list)})
                                   : leaf(AtomPredicate::AtomicNumberNotIn{std::move(list)});
  return {};
}

// Columns are counted from 0: atom number at 7, count at 10, the letter at 14, symbols from 16 in
// steps of four. The letter and the atom number are checked only after all symbols, so a bad
// symbol is the error reported first.
std::expected<void, MolReadError> read_atom_list_line(std::string_view line, size_t line_number,
                                                      ParsedMolAtoms& atoms) {
  if (line.size() <= 14) return std::unexpected(parse_error(fmt::format("Atom list line too short: '{}'", line)));
  const int64_t number = BV_TRY(parse_strict_int_field(line, 7, 3, line_number));
  const int32_t count = BV_TRY(parse_int_field(line, 10, 3, line_number));
  // An empty list changes nothing, and the line ends here without its atom number or letter being
  // checked against anything.
  if (count == 0) return {};
  if (count < 0) {
    return std::unexpected(
        parse_error(fmt::format("negative length atom list: '{}' on line {}.", line, line_number)));
  }
  std::vector<uint8_t> list;
  for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
    // Each entry must be there at full width: the second, with k = 1, starts at column 20 and
    // needs a line of at least 24 characters. The check also stops a count larger than the line
    // can hold.
    if (line.size() < 20 + 4 * k) {
      return std::unexpected(
          parse_error(fmt::format("Atom list line too short: '{}' on line {}", line, line_number)));
    }
    std::string symbol(field_at(line, 16 + 4 * k, 4));
    if (const size_t space = symbol.find(' '); space != std::string::npos) symbol.resize(space);
    // Two capitals are read as one symbol, so "CL" becomes "Cl" before the lookup.
    if (symbol.size() == 2 && symbol[1] >= 'A' && symbol[1] <= 'Z') symbol[1] = static_cast<char>(symbol[1] - 'A' + 'a');
    const std::optional<uint8_t> z = symbol == "*" ? std::optional<uint8_t>(0) : element_of_symbol(symbol);
    if (!z) {
      return std::unexpected(
          parse_error(fmt::format("Element '{}' not found in atom list on line {}", symbol, line_number)));
    }
    list.push_back(*z);
  }
  const char modifier = line[14];
  if (modifier != 'F' && modifier != 'T') return bad_modifier(modifier, line_number);
  if (number < 1 || static_cast<uint64_t>(number) > atoms.size()) {
    return std::unexpected(parse_error(fmt::format("Atom index {} out of range on line {}", number, line_number)));
  }
  const ParsedMolAtomRef atom = atoms[static_cast<size_t>(number - 1)];
  // Copied before the element below is overwritten, because an atom without a predicate derives
  // its base from that element.
  const AtomQuery base = base_query(atom);
  // Only a list of one entry gives the atom a real element; with several entries it becomes 0 and
  // the predicate alone tells which elements fit.
  atom.element = list.size() == 1 && list.front() < 119 ? list.front() : 0;
  BV_TRY(mark_query_atom(atom));
  AtomQuery result = merge_atom_list_query(base, leaf(AtomPredicate::AtomicNumberIn{list}));
  if (modifier == 'T') {
    // A list that merged with no other test is still a single leaf and becomes the exclusion form
    // directly, which later list lines can recognise as an element test.
    const AtomPredicate* l = result.leaf_value();
    result = l != nullptr && std::holds_alternative<AtomPredicate::AtomicNumberIn>(l->leaf)
                 ? leaf(AtomPredicate::AtomicNumberNotIn{std::move(list)})
                 : AtomQuery::not_(std::move(result));
  }
  atom.query = true;
  atom.predicate = std::move(result);
  return {};
}

// Each entry is eight columns: the first has its atom number at 10 and label at 14, the second at
// 18 and 22. A count of zero or less reads nothing. Entries take effect one by one, so an error in
// a later one leaves the earlier atoms changed.
std::expected<void, MolReadError> read_rgroup_line(std::string_view line, size_t line_number,
                                                   ParsedMolAtoms& atoms) {
  const int32_t count = BV_TRY(parse_int_field(line, 6, 3, line_number));
  for (int32_t k = 0; k < count; ++k) {
    const size_t c = 10 + 8 * static_cast<size_t>(k);
    const int64_t number = BV_TRY(parse_strict_int_field(line, c, 3, line_number));
    const int64_t label = BV_TRY(parse_strict_int_field(line, c + 4, 3, line_number));
    if (number < 1 || static_cast<uint64_t>(number) > atoms.size()) {
      return std::unexpected(parse_error(fmt::format("Atom index {} out of range on line {}", number, line_number)));
    }
    const ParsedMolAtomRef atom = atoms[static_cast<size_t>(number - 1)];
    const uint32_t r = static_cast<uint32_t>(label);
    BV_TRY(set_atom_property(atom, "_MolFileRLabel", fmt::format("{}", r)));
    BV_TRY(set_atom_property(atom, "dummyLabel", fmt::format("R{}", r)));
    // The label doubles as the isotope only within this range; outside it the isotope stays as it
    // was and the label lives in the text properties alone.
    if (r >= 1 && r <= 998) atom.properties.rare_for_edit().isotope = static_cast<uint16_t>(r);
    atom.query = true;
    // Replaces any earlier predicate, so terms from lines read before this one are lost while
    // those from later lines still join.
    atom.predicate = leaf(AtomPredicate::Any{});
  }
  return {};
}

// Serves three line kinds with one layout. RBC and SUB are named below and any other kind is read
// as unsaturation, so the caller must pass only fitting lines, at least three characters long.
// degree_as_drawn needs an entry for each atom that a SUB value of -2 may name.
std::expected<bool, MolReadError> read_atom_count_query_line(std::string_view line, size_t line_number,
                                                             ParsedMolAtoms& atoms,
                                                             std::span<const int32_t> degree_as_drawn) {
  const std::string_view kind = line.substr(3, 3);
  // A negative count reads as its 32-bit pattern, so it fails at the first
  // entry the line does not hold.
  const uint32_t count = static_cast<uint32_t>(BV_TRY(parse_strict_int_field(line, 6, 3, line_number)));
  // Every entry is read before any atom changes; nothing is reserved for a
  // declared count the line may not hold.
  std::vector<std::pair<int64_t, int32_t>> entries;
  for (uint32_t k = 0; k < count; ++k) {
    const size_t c = 9 + 8 * static_cast<size_t>(k);
    const int64_t number = BV_TRY(parse_strict_int_field(line, c, 4, line_number));
    int32_t value = 0;
    // A value that is blank or cut short by the end of the line stays 0, which means no condition.
    if (line.size() >= c + 8 && line.substr(c + 4, 4) != "    ") value = BV_TRY(parse_int_field(line, c + 4, 4, line_number));
    entries.emplace_back(number, value);
  }
  bool as_drawn = false;
  for (const auto& [number, value] : entries) {
    if (number < 1 || static_cast<uint64_t>(number) > atoms.size()) {
      return std::unexpected(parse_error(fmt::format("Atom index {} out of range on line {}", number, line_number)));
    }
    // Comes after the range check, so an entry without a condition must still name an existing
    // atom.
    if (value == 0) continue;
    const size_t index = static_cast<size_t>(number - 1);
    std::optional<AtomQuery> term;
    if (kind == "RBC") {
      if (value == -2) {
        term = leaf(AtomPredicate::RingBondCount{kAsDrawnPlaceholder});
        // The stored count is only a placeholder, and the true result tells the caller that at
        // least one atom still needs its drawn ring-bond count. SUB needs no such second step, as
        // its drawn degrees are passed in.
        as_drawn = true;
      } else if (value == -1) {
        term = leaf(AtomPredicate::RingBondCount{0});
      } else if (value >= 1 && value <= 3) {
        term = leaf(AtomPredicate::RingBondCount{value});
      } else if (value == 4) {
        term = leaf(AtomPredicate::RingBondCountLessEqual{4});
      } else {
        return std::unexpected(parse_error(
            fmt::format("Value {} is not supported as a ring-bond count query. line: {}", value, line_number)));
      }
    } else if (kind == "SUB") {
      if (value == -2) {
        term = leaf(AtomPredicate::ExplicitDegree{degree_as_drawn[index]});
      } else if (value == -1) {
        term = leaf(AtomPredicate::ExplicitDegree{0});
      } else if (value >= 1 && value <= 6) {
        term = leaf(AtomPredicate::ExplicitDegree{value});
      } else {
        return std::unexpected(parse_error(
            fmt::format("Value {} is not supported as a degree query. line: {}", value, line_number)));
      }
    } else {
      if (value != 1) {
        return std::unexpected(parse_error(fmt::format(
            "Value {} is not supported as an unsaturation query (only 0 and 1 are allowed). line: {}", value,
            line_number)));
      }
      term = leaf(AtomPredicate::IsUnsaturated{});
    }
    // Two entries for one atom are both required, since each joins the query left by the one
    // before.
    join_atom_query(atoms[index], std::move(*term));
  }
  return as_drawn;
}

// Empty when the text does not parse or holds no atoms. With single_atom_as_leaf, a one-atom
// pattern yields that atom's own predicate; otherwise the whole graph is wrapped as a recursive
// condition together with its source text.
std::optional<AtomQuery> smarts_atom_condition(std::string_view smarts, bool single_atom_as_leaf) {
  auto parsed = smarts::from_smarts(smarts);
  if (!parsed || parsed->atoms.empty()) return std::nullopt;
  if (single_atom_as_leaf && parsed->atoms.size() == 1) return parsed->atoms.front().predicate;
  model::query::RecursiveStructureQuery recursive;
  recursive.query_graph = std::make_unique<model::query::QueryGraph>(std::move(*parsed));
  recursive.source_smarts = std::string(smarts);
  return leaf(AtomPredicate::RecursiveSmarts{std::move(recursive)});
}

std::expected<void, MolReadError> read_mrv_smarts_line(std::string_view line, size_t line_number,
                                                       ParsedMolAtoms& atoms) {
  // A line of another MRV kind is passed over without an error.
  if (line.size() <= 9 || line.substr(0, 10) != "M  MRV SMA") return {};
  const int64_t number = BV_TRY(parse_strict_int_field(line, 10, 5, line_number));
  if (number < 1 || static_cast<uint64_t>(number) > atoms.size()) {
    return std::unexpected(
        parse_error(fmt::format("Atom index {} out of range on line {}", number, line_number)));
  }
  const std::string_view smarts = line.size() > 15 ? line.substr(15) : std::string_view();
  std::optional<AtomQuery> condition = smarts_atom_condition(smarts, false);
  if (!condition) {
    // An empty text parses to no atoms, which is no condition either.
    return std::unexpected(
        parse_error(fmt::format("Cannot parse smarts: '{}' on line {}", smarts, line_number)));
  }
  const ParsedMolAtomRef atom = atoms[static_cast<size_t>(number - 1)];
  BV_TRY(set_atom_property(atom, "MRV SMA", std::string(smarts)));
  BV_TRY(set_atom_property(atom, "_MolFileAtomQuery", "1"));
  // The pattern is added to what the atom already demands, so a carbon with a pattern must still
  // match as carbon.
  join_atom_query(atom, std::move(*condition));
  return {};
}

}  // namespace brevantis::formats::mol_read
