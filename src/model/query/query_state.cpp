/*
 * Ties query rows to a topology by position: row i stands for atom or bond i, so ids and endpoints
 * have to agree at the same index. check_state_alignment compares counts and then rows, and
 * returns the borrowed view that from_topology takes as its starting state. from_topology walks
 * the new topology in index order, picks a source row for each atom and bond, and puts its result
 * through the same row checks. Both report the first mismatch as an error value, while
 * copy_carrier_atom_properties edits rows in place and passes over a mismatch silently.
 */
#include <algorithm>

#include "diagnostics/try.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "model/topology/mapping.hpp"

namespace brevantis::model::query {

namespace {

// Identities of every row first, then ids, then bonds.
std::expected<void, QueryStateError> check_rows(std::span<const QueryAtom> atoms,
                                                std::span<const QueryBond> bonds,
                                                const TopologyBlock& topology) {
  // Both callers compare the counts first, so i also indexes the topology lists below. With
  // separate passes, a non-element row at position 5 is reported before a wrong id at position 0.
  for (size_t i = 0; i < atoms.size(); ++i) {
    const QueryAtom& row = atoms[i];
    if (!row.identity.is_element()) {
      return std::unexpected(
          QueryStateError::NonElementAtomIdentity{i, row.id, row.identity.atomic_number()});
    }
  }
  for (size_t i = 0; i < atoms.size(); ++i) {
    const AtomId expected = topology.atoms()[i].id;
    if (atoms[i].id != expected) return std::unexpected(QueryStateError::AtomId{i, atoms[i].id, expected});
  }
  for (size_t i = 0; i < bonds.size(); ++i) {
    const Bond& row = bonds[i].bond;
    const Bond& bond = topology.bonds()[i];
    if (row.id != bond.id) return std::unexpected(QueryStateError::BondId{i, row.id, bond.id});
    // Direction counts: a row from 1 to 2 does not match a bond from 2 to 1.
    if (row.begin != bond.begin || row.end != bond.end) {
      return std::unexpected(QueryStateError::BondEndpoints{i, {row.begin, row.end}, {bond.begin, bond.end}});
    }
  }
  return {};
}

// New row 3 mapped to old row 7 of a 5-row state gives OutOfRange with row 3, mapped 7 and rows 5.
QueryStateError past_rows(std::string_view entity, size_t row, size_t mapped, size_t rows) {
  return QueryStateError::Mapping{
      model::topology::MappingError::OutOfRange{std::string(entity), "new-to-old", row, mapped, rows}};
}

}  // namespace

std::expected<AlignedQueryState, QueryStateError> QueryGraph::check_state_alignment(
    std::span<const QueryAtom> atoms, std::span<const QueryBond> bonds, const TopologyBlock& topology) {
  if (atoms.size() != topology.atom_count()) {
    return std::unexpected(QueryStateError::AtomCount{atoms.size(), topology.atom_count()});
  }
  if (bonds.size() != topology.bond_count()) {
    return std::unexpected(QueryStateError::BondCount{bonds.size(), topology.bond_count()});
  }
  BV_TRY(check_rows(atoms, bonds, topology));
  return AlignedQueryState{atoms, bonds};
}

std::expected<QueryRows, QueryStateError> QueryGraph::from_topology(
    AlignedQueryState state, const TopologyBlock& topology, const model::topology::TopologyMapping& mapping,
    std::span<const QueryAtom> appended_atoms, std::span<const QueryBond> appended_bonds) {
  QueryRows rows;
  // The smaller size keeps i valid in both lists. A mapping that is too short yields too few rows
  // and ends in the AtomCount error below.
  const size_t k_atoms = std::min(mapping.atom_new_to_old.size(), topology.atom_count());
  rows.atoms.reserve(k_atoms);
  size_t used_atoms = 0;
  for (size_t i = 0; i < k_atoms; ++i) {
    const Atom& atom = topology.atoms()[i];
    const QueryAtom* source = nullptr;
    if (const auto& old = mapping.atom_new_to_old[i]) {
      // Callers pass mappings checked against the aligned topology, so an
      // entry past its rows means the mapping belongs to another topology.
      if (*old >= state.atoms.size()) return std::unexpected(past_rows("atom", i, *old, state.atoms.size()));
      source = &state.atoms[*old];
    } else {
      if (used_atoms == appended_atoms.size())
        return std::unexpected(QueryStateError::AppendedRow{"atom", i});
      // Appended rows are consumed in order, one per unmapped atom, so the id check catches a list
      // given in another order.
      source = &appended_atoms[used_atoms++];
      if (source->id != atom.id) return std::unexpected(QueryStateError::AtomId{i, source->id, atom.id});
      if (!source->identity.is_element()) {
        return std::unexpected(
            QueryStateError::NonElementAtomIdentity{i, source->id, source->identity.atomic_number()});
      }
    }
    auto element = elements::Element::from_atomic_number(atom.element);
    // The identity follows the new topology while the predicate follows the source: an edit
    // turning atomic number 6 into 7 yields identity 7 with the old predicate.
    rows.atoms.push_back(QueryAtom{
        atom.id,
        element ? QueryAtomIdentity::element(*element) : QueryAtomIdentity::atomic_number_only(atom.element),
        source->predicate_origin, atom.properties, source->predicate});
  }
  // Leftover rows are an error too: three appended and two used reports 3 and 2.
  if (used_atoms != appended_atoms.size()) {
    return std::unexpected(QueryStateError::AppendedRowCount{"atom", appended_atoms.size(), used_atoms});
  }

  const size_t k_bonds = std::min(mapping.bond_new_to_old.size(), topology.bond_count());
  rows.bonds.reserve(k_bonds);
  size_t used_bonds = 0;
  for (size_t i = 0; i < k_bonds; ++i) {
    const Bond& bond = topology.bonds()[i];
    const QueryBond* source = nullptr;
    if (const auto& old = mapping.bond_new_to_old[i]) {
      if (*old >= state.bonds.size()) return std::unexpected(past_rows("bond", i, *old, state.bonds.size()));
      source = &state.bonds[*old];
    } else {
      if (used_bonds == appended_bonds.size())
        return std::unexpected(QueryStateError::AppendedRow{"bond", i});
      source = &appended_bonds[used_bonds++];
      const Bond& row = source->bond;
      if (row.id != bond.id) return std::unexpected(QueryStateError::BondId{i, row.id, bond.id});
      if (row.begin != bond.begin || row.end != bond.end) {
        return std::unexpected(
            QueryStateError::BondEndpoints{i, {row.begin, row.end}, {bond.begin, bond.end}});
      }
    }
    QueryBond out{bond, source->predicate_origin, source->predicate};
    // The row's predicate is the one that counts, so the copied record must not carry a second
    // query beside it.
    out.bond.rare_for_edit().query.reset();
    rows.bonds.push_back(std::move(out));
  }
  if (used_bonds != appended_bonds.size()) {
    return std::unexpected(QueryStateError::AppendedRowCount{"bond", appended_bonds.size(), used_bonds});
  }

  if (rows.atoms.size() != topology.atom_count()) {
    return std::unexpected(QueryStateError::AtomCount{rows.atoms.size(), topology.atom_count()});
  }
  if (rows.bonds.size() != topology.bond_count()) {
    return std::unexpected(QueryStateError::BondCount{rows.bonds.size(), topology.bond_count()});
  }
  // Ids and endpoints were copied from this topology and match by construction; what can still
  // fail here is an atomic number outside the element table.
  BV_TRY(check_rows(rows.atoms, rows.bonds, topology));
  return rows;
}

void QueryGraph::copy_carrier_atom_properties(QueryGraph& graph, const TopologyBlock& carrier) {
  const size_t n = std::min(graph.atoms.size(), carrier.atom_count());
  for (size_t i = 0; i < n; ++i) {
    QueryAtom& row = graph.atoms[i];
    const Atom& atom = carrier.atoms()[i];
    // Rows pair up by position with no lookup by id, so an atom that moved in the carrier is
    // skipped, not found elsewhere.
    if (row.id != atom.id || row.identity.atomic_number() != atom.element) continue;
    row.properties = atom.properties;
  }
}

}  // namespace brevantis::model::query
