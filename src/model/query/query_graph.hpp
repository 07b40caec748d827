#pragma once

// The query form of a molecule: atoms and bonds that carry predicate trees,
// beside the concrete records (the carrier) the query was built with.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "elements/element.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/properties/property_store.hpp"
#include "model/query/atom_predicate.hpp"
#include "model/query/query_adjacency.hpp"
#include "model/query/query_errors.hpp"
#include "model/rare_fields_box.hpp"
#include "model/source_ring_info.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"

namespace brevantis::model {
class TopologyBlock;
}  // namespace brevantis::model

namespace brevantis::model::topology {
struct TopologyMapping;
}  // namespace brevantis::model::topology

namespace brevantis::model::query {

enum class PredicateOrigin : uint8_t { Explicit = 0, CarrierDerived };
constexpr std::string_view enum_name(PredicateOrigin o) {
  return o == PredicateOrigin::Explicit ? "Explicit" : "CarrierDerived";
}

// The element a query atom stands for, or a bare atomic number outside the
// element table (such a row has no carrier atom).
class QueryAtomIdentity {
 public:
  static QueryAtomIdentity element(elements::Element e) { return QueryAtomIdentity(true, e.atomic_number()); }
  static QueryAtomIdentity atomic_number_only(uint8_t n) { return QueryAtomIdentity(false, n); }

  bool is_element() const { return is_element_; }
  uint8_t atomic_number() const { return atomic_number_; }

  bool operator==(const QueryAtomIdentity&) const = default;

 private:
  QueryAtomIdentity(bool is_element, uint8_t n) : is_element_(is_element), atomic_number_(n) {}
  bool is_element_;
  uint8_t atomic_number_;
};

struct QueryAtom {
  AtomId id;
  QueryAtomIdentity identity = QueryAtomIdentity::element(elements::Element::of(0));
  // Beside the identity, where the row has room for it.
  PredicateOrigin predicate_origin = PredicateOrigin::Explicit;
  AtomProperties properties;
  AtomQuery predicate = AtomQuery::leaf(AtomPredicate::Any{});

  // The concrete atom of this row: its properties and id, with the
  // identity's atomic number.
  std::expected<Atom, NonElementAtomicNumber> to_carrier_atom() const;

  bool operator==(const QueryAtom&) const = default;
};

struct QueryBond {
  // The origin may take the record's tail padding, so that the row does not
  // round up by a word for one byte.
  [[no_unique_address]] Bond bond;
  PredicateOrigin predicate_origin = PredicateOrigin::Explicit;
  BondQuery predicate = BondQuery::leaf(BondPredicate::Any{});

  bool operator==(const QueryBond&) const = default;
};

// Query rows that passed `QueryGraph::check_state_alignment` against one
// topology: one atom row per atom, with an element identity and the atom's
// id; one bond row per bond, with the bond's id and endpoints. Borrowed.
struct AlignedQueryState {
  std::span<const QueryAtom> atoms;
  std::span<const QueryBond> bonds;
};

// Owned query rows, as a rebuild produces them.
struct QueryRows {
  std::vector<QueryAtom> atoms;
  std::vector<QueryBond> bonds;

  AlignedQueryState view() const { return {atoms, bonds}; }
  bool operator==(const QueryRows&) const = default;
};

// The adjacency of `bonds` over `atom_count` atoms.
inline QueryAdjacency adjacency_of_bonds(size_t atom_count, std::span<const QueryBond> bonds) {
  return QueryAdjacency::of_bonds(atom_count, bonds.size(), [bonds](size_t k) {
    return std::pair(bonds[k].bond.begin.value, bonds[k].bond.end.value);
  });
}

struct QueryGraph {
  std::vector<QueryAtom> atoms;
  std::vector<QueryBond> bonds;
  QueryAdjacency adjacency;
  properties::PropertyStore props;
  std::vector<Conformer2D> conformers_2d;
  std::vector<Conformer3D> conformers_3d;
  std::optional<std::vector<CoordinateDimension>> source_conformer_order;
  std::vector<StereoGroup> stereo_groups;
  std::vector<SubstanceGroup> substance_groups;
  // Boxed, as most queries (every template of a reaction) carry none and
  // the record holding it would be as wide as all other members together.
  RareFieldsBox<SourceRingInfo> source_ring_info;

  // The first violated invariant: atom rows, bond rows, 2D and 3D row
  // counts, substance groups, stereo groups, each in order.
  static std::expected<void, QueryGraphError> validate(const QueryGraph& graph);

  // The query of a concrete molecule: every predicate is derived from its
  // row's record, except a bond's own query, which moves to the row.
  static std::expected<QueryGraph, QueryGraphError> from_molecule_parts(
      std::vector<Atom> atoms, std::vector<Bond> bonds, const properties::PropertyStore& properties,
      std::vector<Conformer2D> conformers_2d, std::vector<Conformer3D> conformers_3d,
      std::optional<std::vector<CoordinateDimension>> source_conformer_order,
      std::vector<StereoGroup> stereo_groups, SourceRingInfo ring_info,
      std::vector<SubstanceGroup> substance_groups);

  // A deep copy. `quick` keeps only the structure: rows, adjacency, stereo
  // groups and ring information, with a property store holding only an
  // empty computed list.
  static QueryGraph clone_graph(const QueryGraph& graph, bool quick);

  // Appends a 3D conformer after checking its row count, keeping the
  // source conformer order in step. On failure the graph is unchanged.
  static std::expected<void, QueryGraphError> set_3d_coordinates(QueryGraph& graph, Conformer3D conformer);
  // Replaces the substance groups when the new ones are valid for the
  // query's atoms and bonds; on failure the old ones stay.
  static std::expected<void, QueryGraphError> set_substance_groups(QueryGraph& graph,
                                                                   std::vector<SubstanceGroup> groups);
  // The CX extension text that followed a parsed query.
  static std::expected<void, properties::PropertyError> set_cxsmiles_data(QueryGraph& graph,
                                                                          std::string_view text);
  static QueryGraph with_name(QueryGraph graph, std::string_view name);

  // Whether query rows can stand for a topology's atoms and bonds: counts,
  // then every atom identity, then atom ids, then each bond's id and
  // endpoints. Only reads.
  static std::expected<AlignedQueryState, QueryStateError> check_state_alignment(
      std::span<const QueryAtom> atoms, std::span<const QueryBond> bonds, const TopologyBlock& topology);

  // The rows for `topology`, the result of an edit (described by `mapping`)
  // of the topology `state` is aligned with. Each new row takes its
  // properties or bond record from the new topology, and its predicate and
  // origin from its source row: the mapped old row, or, for an atom or bond
  // the edit created, the next appended row in ascending new index order.
  static std::expected<QueryRows, QueryStateError> from_topology(
      AlignedQueryState state, const TopologyBlock& topology, const model::topology::TopologyMapping& mapping,
      std::span<const QueryAtom> appended_atoms, std::span<const QueryBond> appended_bonds);

  // Copies perceived carrier properties back: each query atom takes the
  // properties of the carrier atom at its position. The carrier is built
  // from these rows; a row whose id or atomic number differs from its
  // carrier atom is left as it is.
  static void copy_carrier_atom_properties(QueryGraph& graph, const TopologyBlock& carrier);

  friend bool operator==(const QueryGraph& a, const QueryGraph& b);
};

void debug_fmt(DebugWriter& w, const QueryAtomIdentity& id);
void debug_fmt(DebugWriter& w, const QueryAtom& a);
void debug_fmt(DebugWriter& w, const QueryBond& b);
void debug_fmt(DebugWriter& w, const QueryGraph& g);

}  // namespace brevantis::model::query
