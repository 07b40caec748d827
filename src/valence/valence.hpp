#pragma once

// Explicit valence, implicit hydrogen counts and the property cache.
//
// Three modes: lenient (impossible valences are accepted), strict (they are
// `InvalidValence` errors) and probe (they are reported as -1 without
// failing). Every function reads the element table, which is loaded once per
// process on first use.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/query/bond_predicate.hpp"
#include "model/topology.hpp"
#include "valence/valence_cache.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::valence {

// The atoms, bonds and adjacency that valence perception reads. Built from a
// topology block, or over the rows of a working copy being rewritten.
struct TopologyRef {
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  const model::Adjacency& adjacency;
  // Set for a block, whose adjacency matches its rows by construction; rows
  // being rewritten are checked row by row as they are read.
  bool rows_match = false;

  TopologyRef(std::span<const model::Atom> a, std::span<const model::Bond> b, const model::Adjacency& adj)
      : atoms(a), bonds(b), adjacency(adj) {}
  // Implicit, so that a block can be passed wherever a view is asked for.
  TopologyRef(const model::TopologyBlock& t)
      : atoms(t.atoms()), bonds(t.bonds()), adjacency(t.adjacency()), rows_match(true) {}
};

// The element's allowed valences in ascending order; the first is the default,
// a trailing -1 means "any further valence", [-1] alone means no default.
std::expected<std::span<const int32_t>, ValenceError> valence_list(uint8_t element);
// As valence_list, refusing atomic numbers beyond the table before touching it.
std::expected<std::span<const int32_t>, ValenceError> valence_list_checked(uint32_t atomic_number);
std::expected<int32_t, ValenceError> default_valence(uint8_t element);

// Atomic number minus formal charge, clamped to 0..118; with `probe` a value
// outside that range is an `InvalidValence` error instead.
std::expected<uint8_t, ValenceError> effective_atomic_number(const model::Atom& atom, bool probe);
// Fails outside 0..118, never clamps.
std::expected<uint8_t, ValenceError> effective_atomic_number_strict(const model::Atom& atom);

// Whether the atom is aromatic or has an aromatic bond.
std::expected<bool, ValenceError> is_aromatic_atom(TopologyRef topology, size_t atom);

// The explicit valence of one atom; -1 when `probe` finds it too high.
std::expected<int32_t, ValenceError> calc_explicit_valence(TopologyRef topology, size_t atom, bool strict,
                                                           bool probe);

// The implicit hydrogen count for a given explicit valence; -1 when `probe`
// finds no allowed valence that fits.
std::expected<int32_t, ValenceError> calc_implicit_valence(TopologyRef topology, size_t atom,
                                                           int32_t explicit_valence, bool strict, bool probe);

// Both valences of one atom, also written (as 8-bit values, explicit first)
// into `cells`. On failure the cells keep what was written before it.
std::expected<std::pair<int32_t, int32_t>, ValenceError> calc_atom_valences(
    TopologyRef topology, size_t atom, model::SourceAtomValenceFacts& cells, bool strict);

// The valence table of every atom; the first error ends the computation.
std::expected<ValenceCache, ValenceError> update_property_cache(TopologyRef topology, bool strict);
inline std::expected<ValenceCache, ValenceError> update_property_cache_strict(TopologyRef topology) {
  return update_property_cache(topology, true);
}
inline std::expected<ValenceCache, ValenceError> update_property_cache_lenient(TopologyRef topology) {
  return update_property_cache(topology, false);
}

// Whether a bond query constrains the order in a way that makes implicit
// hydrogens meaningless (a set of orders, a negated order, or several orders).
bool has_complex_bond_order_query(const model::query::BondQuery& query);

// The text readers of stored valence facts report when the implicit count was
// never computed.
inline constexpr std::string_view kMissingImplicitHsMessage =
    "getNumImplicitHs() called without preceding call to calcImplicitValence()";

}  // namespace brevantis::valence
