#pragma once

// Atom and bond queries of a MOL block: the predicate of an atom without a
// query, the joining rule every query line uses, the query symbols, and the
// V2000 lines that make atoms into query atoms (atom lists, R-group labels,
// ring-bond, substitution and unsaturation counts).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "model/query/atom_predicate.hpp"
#include "model/query/bond_predicate.hpp"

namespace brevantis::formats::mol_read {

// Placeholder of a count the file asks for "as drawn"; the query graph
// assembly replaces it with the count of the drawn structure.
inline constexpr int32_t kAsDrawnPlaceholder = static_cast<int32_t>(0xDEADBEEFu);

// AtomicNumber, then And with Isotope, FormalCharge and NumRadicalElectrons
// where those are set and non-zero (two children per And, earlier first).
model::query::AtomQuery query_from_atom(uint8_t atomic_number, std::optional<uint16_t> isotope, int8_t formal_charge,
                                        uint8_t radical_electrons);
// The atom's own query, or the one of its fields as they are now.
model::query::AtomQuery base_query(ParsedMolAtomRef atom);
// Makes the atom a query atom (its base query first) and joins `term` to it.
void join_atom_query(ParsedMolAtomRef atom, model::query::AtomQuery term);
// `query` And `predicate`, with Any and Not(Any) absorbed.
model::query::AtomQuery and_atom_predicate(model::query::AtomQuery query, model::query::AtomQuery predicate);
// The predicate of the query symbols A, AH, Q, QH, X, XH, M and MH.
std::optional<model::query::AtomQuery> query_symbol_predicate(std::string_view symbol);

namespace detail {

// The codes files use; a bond of another code gets its texts written anew.
inline constexpr uint32_t kSharedBondTypeCodes = 11;
using BondTypeStores = std::array<model::properties::PropertyStore, kSharedBondTypeCodes>;
BondTypeStores make_bond_type_stores();

// The property stores of fresh bonds of the usual type codes, built once:
// a copied store shares its row until it is written, so a bond read takes
// its texts without building them (several allocations a bond otherwise).
// Their rows are lasting and never freed, so the stores are kept for the
// process too rather than destroyed at its exit.
inline const BondTypeStores& bond_type_stores() {
  static const BondTypeStores& stores = *new BondTypeStores(make_bond_type_stores());
  return stores;
}

// The position and ends of a bond row.
inline void place_bond(model::Bond& bond, uint32_t index, uint32_t begin, uint32_t end) {
  bond.id = BondId(index);
  bond.begin = AtomId(begin);
  bond.end = AtomId(end);
}

// The order of type codes 1 to 4: single, double, triple and aromatic.
inline void fill_order_of_codes_1_to_4(model::Bond& bond, uint32_t type) {
  static constexpr std::array<model::BondOrder, 4> kOrders{model::BondOrder::Single, model::BondOrder::Double,
                                                           model::BondOrder::Triple,
                                                           model::BondOrder::Aromatic};
  bond.order = kOrders[type - 1];
  bond.is_aromatic = type == 4;
}

// Every type code but the orders 1 to 4, which `fill_bond_of_type`
// fills inline.
std::expected<void, MolReadError> fill_bond_of_other_type(ParsedMolBondRef parsed, uint32_t index,
                                                          uint32_t begin, uint32_t end, uint32_t type,
                                                          bool hydrogen_bond_code);

// The rows `fill_bond_of_type` fills for the type codes 1 to 4 (at
// position 0, between atom 0 and itself), filled by it once: a bond line of
// such a code is its row copied and placed, which is one copy instead of a
// blank row and then its fields one by one.
using BondValueRows = std::array<model::Bond, 4>;
BondValueRows make_bond_value_rows();
inline const BondValueRows& bond_value_rows() {
  static const BondValueRows rows = make_bond_value_rows();
  return rows;
}

}  // namespace detail

// A bond line's bond, as both versions build it: the row at position
// `index` between two atom positions, the order or query of its type code
// (10, a hydrogen bond, only where `hydrogen_bond_code` is set), and the code
// kept as "_MolFileBondType", with "_MolFileBondQuery" for the codes that
// allow two orders. It is read into a fresh row the caller placed, so that a
// list is filled without moving each bond.
// Nearly every bond of a file has type code 1 to 4 and no query: those codes
// are filled inline, every other code by the general step. A loop over many
// bonds takes `stores` once, so that no bond asks whether they are built.
inline std::expected<void, MolReadError> fill_bond_of_type(
    ParsedMolBondRef parsed, uint32_t index, uint32_t begin, uint32_t end, uint32_t type, bool hydrogen_bond_code,
    const detail::BondTypeStores& stores = detail::bond_type_stores()) {
  if (type - 1 >= 4)
    return detail::fill_bond_of_other_type(parsed, index, begin, end, type, hydrogen_bond_code);
  model::Bond& bond = parsed.bond;
  detail::place_bond(bond, index, begin, end);
  detail::fill_order_of_codes_1_to_4(bond, type);
  // A fresh row holds no query, and these codes add none.
  parsed.query = false;
  bond.properties = stores[type];
  return {};
}

// Stores a text property of a bond being read.
std::expected<void, MolReadError> set_bond_text(model::Bond& bond, std::string_view key, std::string value);
// Joins IsInRing for the ring (1) or chain (2) topology field to the bond's
// query, or to its order when it has none; an Any query is replaced.
void add_bond_topology(ParsedMolBondRef parsed, bool in_ring);

std::expected<void, MolReadError> read_old_style_atom_list(std::string_view line, size_t line_number,
                                                           ParsedMolAtoms& atoms);
std::expected<void, MolReadError> read_atom_list_line(std::string_view line, size_t line_number,
                                                      ParsedMolAtoms& atoms);
std::expected<void, MolReadError> read_rgroup_line(std::string_view line, size_t line_number,
                                                   ParsedMolAtoms& atoms);
// "M  RBC", "M  SUB" and "M  UNS"; `degree_as_drawn` counts each atom's bond
// rows. Returns whether a count as drawn was asked for.
std::expected<bool, MolReadError> read_atom_count_query_line(std::string_view line, size_t line_number,
                                                             ParsedMolAtoms& atoms,
                                                             std::span<const int32_t> degree_as_drawn);
// "M  MRV SMA": a SMARTS text from column 16 joined to the atom's query.
// Lines with another word after "M  MRV" are not queries and are ignored.
std::expected<void, MolReadError> read_mrv_smarts_line(std::string_view line, size_t line_number,
                                                       ParsedMolAtoms& atoms);
// The query of a SMARTS text used as one atom's condition: the parsed
// atom's own predicate when the text holds one atom, a recursive query of
// the whole text otherwise. Nothing when the text does not parse or is empty.
std::optional<model::query::AtomQuery> smarts_atom_condition(std::string_view smarts,
                                                             bool single_atom_as_leaf);

}  // namespace brevantis::formats::mol_read
