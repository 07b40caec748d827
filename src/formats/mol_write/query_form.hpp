#pragma once
// How the rows of a query graph are written in a MOL block: the symbols of
// generic atoms, atom lists, query bond types, ring topology and the count
// conditions both forms have fields for. A row takes part only when a query
// graph is attached and the row states its own predicate; a row derived
// from its concrete record is written as that record.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/mol_write/mol_write_params.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::formats::mol_write {

const model::query::QueryAtom* query_atom_of(const PreparedMolBlock& mol, size_t atom);
const model::query::QueryBond* query_bond_of(const PreparedMolBlock& mol, size_t bond);

struct QueryAtomList {
  std::vector<uint8_t> numbers;
  bool negated = false;
};

// The elements the atom is limited to (or, negated, kept from), when its
// element test (its predicate, or the first test of a conjunction) is a
// plain list of them.
std::optional<QueryAtomList> query_atom_list(const model::query::QueryAtom& atom);

// The symbol of a query atom of atomic number 0, from its element test:
// "A", "Q", "R", "L" (a list follows in its own line) or "*".
std::string_view query_atom_symbol(const model::query::QueryAtom& atom);

// Whether the symbol or the list lines already say all of the atom's
// element test, so that no SMARTS value line is written for it.
bool element_test_written(const model::query::QueryAtom& atom);

// The first query atom or bond whose test the MOL forms cannot say in full
// (a condition beside the element test that no field holds, an alternative
// of bond orders without a type): writing it would read back as another
// query.
std::optional<size_t> unwritten_query_atom(const PreparedMolBlock& mol, bool v2000);
std::optional<size_t> unwritten_query_bond(const PreparedMolBlock& mol);
// Both checks, failing with the atom or bond named.
std::expected<void, MolWriteError> check_query_written_whole(const PreparedMolBlock& mol, bool v2000);

// The bond type field of a query bond: 0 when the bond's own order says it.
int query_bond_type(const model::query::QueryBond* bond);

// The ring topology field of a query bond: 1 ring, 2 chain, none without a
// ring constraint.
std::optional<int> query_bond_topology(const model::query::QueryBond& bond);

// The count conditions joined to an atom's element test, as the MOL count
// fields code them: substitution count (-1 for none, 1 to 6), ring bond
// count (-1 for none, 1 to 3, 4 for four or more), unsaturation, and the
// SMARTS conditions the V2000 form has a line for.
struct QueryCounts {
  std::optional<int32_t> substitution;
  std::optional<int32_t> ring_bonds;
  bool unsaturated = false;
  // SMARTS conditions, as their text was given.
  std::vector<std::string_view> smarts;
};
QueryCounts query_counts(const model::query::QueryAtom& atom);

}  // namespace brevantis::formats::mol_write
