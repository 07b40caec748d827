/*
 * Builds, validates, copies, extends, compares and prints query graphs. Construction turns atom
 * and bond rows into query rows that carry a predicate each, derives the adjacency from the bonds,
 * then runs the checks and hands back either a whole graph or the first error found. Atoms and
 * bonds refer to each other by position, so validation insists that a row's id equals its index
 * and that references stay below the row counts. Substance groups and conformers attached later
 * are measured against the graph's current sizes before anything is stored.
 */
#include "model/query/query_graph.hpp"

#include <algorithm>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_checks.hpp"

namespace brevantis::model::query {

namespace {

// `rows` is the number of coordinate rows found and `n` the number of atoms they should match; the
// conformer's 64-bit id is converted to size_t for the error.
CoordinateError row_count_error(std::string_view dimension, uint64_t conformer, size_t rows, size_t n) {
  return CoordinateError::RowCount{std::string(dimension), static_cast<size_t>(conformer), rows, n};
}

// Counts how often `d` occurs in the order, for comparison with the number of conformers stored
// for that dimension.
size_t count_markers(const std::vector<CoordinateDimension>& order, CoordinateDimension d) {
  return static_cast<size_t>(std::count(order.begin(), order.end(), d));
}

// Compares field by field, and serves both graph equality and the test for blank information. A
// field added to SourceRingInfo has to be added here too: otherwise graphs differing only in it
// compare equal, and ring information in which only that field is set counts as blank and is
// dropped during construction.
bool same_ring_info(const SourceRingInfo& a, const SourceRingInfo& b) {
  return a.initialized == b.initialized && a.find_type == b.find_type && a.atom_members == b.atom_members &&
         a.bond_members == b.bond_members && a.atom_rings == b.atom_rings && a.bond_rings == b.bond_rings &&
         a.atom_ring_families == b.atom_ring_families && a.bond_ring_families == b.bond_ring_families &&
         a.relevant_cycle_count == b.relevant_cycle_count && a.decomposition == b.decomposition &&
         a.fused_rings == b.fused_rings && a.num_fused_bonds == b.num_fused_bonds;
}

// Blank ring information makes no box.
bool holds_no_rings(const SourceRingInfo& info) { return same_ring_info(info, SourceRingInfo{}); }

}  // namespace

// Succeeds only for an identity that is an element; a bare atomic number comes back as an error
// with the atom's id and that number. The predicate and its origin have no place in the result, so
// a query atom cannot be rebuilt from it.
std::expected<Atom, NonElementAtomicNumber> QueryAtom::to_carrier_atom() const {
  if (!identity.is_element()) return std::unexpected(NonElementAtomicNumber{id, identity.atomic_number()});
  return Atom{properties, id, identity.atomic_number()};
}

// Stops at the first failure, in the order atoms, bonds, conformers, substance groups, stereo
// groups, so a graph with several faults reports just one. It covers neither the adjacency nor the
// source conformer order; construction deals with those itself.
std::expected<void, QueryGraphError> QueryGraph::validate(const QueryGraph& graph) {
  const size_t n = graph.atoms.size();
  const size_t m = graph.bonds.size();
  for (size_t i = 0; i < n; ++i) {
    const QueryAtom& atom = graph.atoms[i];
    // Ids double as indices: an atom at position 2 with id 3 gives AtomIdMismatch{2, 3}.
    if (atom.id.value != i) return std::unexpected(QueryGraphError::AtomIdMismatch{i, atom.id});
    const auto& order = atom.properties.rare().template_attachment_order;
    if (!order) continue;
    for (size_t k = 0; k < order->entries.size(); ++k) {
      const AtomId target = order->entries[k].target;
      // The error names the owning atom by its index, which the id check above has just shown to
      // be its id, and the entry by its place `k` in the order.
      if (target.value >= n) {
        return std::unexpected(QueryGraphError::TemplateAttachmentOrder{
            AtomId(i), TemplateAttachmentOrderError::TargetOutOfRange{k, target, n}});
      }
    }
  }
  for (size_t i = 0; i < m; ++i) {
    const Bond& b = graph.bonds[i].bond;
    if (b.id.value != i) return std::unexpected(QueryGraphError::BondIdMismatch{i, b.id});
    if (b.begin.value >= n || b.end.value >= n)
      return std::unexpected(QueryGraphError::InvalidBondEndpoint{i});
    const auto& refs = b.stereo_atoms;
    // The range test applies to a full pair of reference atoms. With n = 4, the pair 1 and 4 is
    // refused, since 3 is the last valid index.
    if (refs.size() == 2 && (refs[0].value >= n || refs[1].value >= n)) {
      return std::unexpected(QueryGraphError::StereoAtomOutOfRange{BondId(i), refs[0], refs[1], n});
    }
  }
  // A conformer needs exactly one coordinate row per atom, so in a graph without atoms only an
  // empty conformer passes.
  for (const Conformer2D& c : graph.conformers_2d) {
    if (c.coords.size() != n) {
      return std::unexpected(
          QueryGraphError::CoordinateValidation{row_count_error("2D", c.id, c.coords.size(), n)});
    }
  }
  for (const Conformer3D& c : graph.conformers_3d) {
    if (c.coordinates.size() != n) {
      return std::unexpected(
          QueryGraphError::CoordinateValidation{row_count_error("3D", c.id, c.coordinates.size(), n)});
    }
  }
  BV_TRY(detail::check_substance_group_ranges<QueryGraphError>(graph.substance_groups, n, m));
  for (const StereoGroup& group : graph.stereo_groups) {
    for (AtomId a : group.atoms) {
      if (a.value >= n) return std::unexpected(QueryGraphError::StereoGroupAtomOutOfRange{a, n});
    }
    for (BondId b : group.bonds) {
      if (b.value >= m) return std::unexpected(QueryGraphError::StereoGroupBondOutOfRange{b, m});
    }
    // Runs after both range loops, so an id out of range is reported ahead of a duplicate in the
    // same group.
    if (auto dup = sgroup::find_stereo_group_duplicate(group.atoms, group.bonds)) {
      return std::unexpected(QueryGraphError::StereoGroup{std::move(*dup)});
    }
  }
  return {};
}

// Takes the parts by value and moves from them, except for the property store, which is copied.
// Any error discards the partly built graph.
std::expected<QueryGraph, QueryGraphError> QueryGraph::from_molecule_parts(
    std::vector<Atom> atoms, std::vector<Bond> bonds, const properties::PropertyStore& properties,
    std::vector<Conformer2D> conformers_2d, std::vector<Conformer3D> conformers_3d,
    std::optional<std::vector<CoordinateDimension>> source_conformer_order,
    std::vector<StereoGroup> stereo_groups, SourceRingInfo ring_info,
    std::vector<SubstanceGroup> substance_groups) {
  QueryGraph graph;
  const size_t n = atoms.size();
  graph.atoms.reserve(n);
  for (Atom& atom : atoms) {
    // Atomic numbers above the table come from unchecked sources; the row
    // then keeps the number without claiming an element.
    auto element = elements::Element::from_atomic_number(atom.element);
    // The id is kept as given and not renumbered; validate() later rejects one that differs from
    // its position. The predicate tests the raw atomic number, so it is also set for numbers that
    // are no element.
    graph.atoms.push_back(QueryAtom{
        atom.id,
        element ? QueryAtomIdentity::element(*element) : QueryAtomIdentity::atomic_number_only(atom.element),
        PredicateOrigin::CarrierDerived, std::move(atom.properties),
        AtomQuery::leaf(AtomPredicate::AtomicNumber{atom.element})});
  }
  graph.bonds.reserve(bonds.size());
  for (Bond& bond : bonds) {
    QueryBond row;
    // A query stored on the bond becomes the row's predicate, marked Explicit. Moving out of an
    // optional leaves it engaged, so it is reset as well; the row is then the one holder of the
    // predicate.
    if (bond.rare().query) {
      row.predicate = std::move(*bond.rare().query);
      row.predicate_origin = PredicateOrigin::Explicit;
      bond.rare_for_edit().query.reset();
    } else {
      // Without a query of its own, the bond is matched by its order. This is read before the bond
      // is moved into the row below.
      row.predicate = BondQuery::leaf(BondPredicate::Order{bond.order});
      row.predicate_origin = PredicateOrigin::CarrierDerived;
    }
    row.bond = std::move(bond);
    graph.bonds.push_back(std::move(row));
  }
  // Endpoints are checked ahead of building the adjacency, and so ahead of validate(): a bad
  // endpoint is reported even when an atom id is wrong too.
  for (size_t k = 0; k < graph.bonds.size(); ++k) {
    const Bond& b = graph.bonds[k].bond;
    if (b.begin.value >= n || b.end.value >= n)
      return std::unexpected(QueryGraphError::InvalidBondEndpoint{k});
  }
  graph.adjacency = adjacency_of_bonds(n, graph.bonds);
  graph.props = properties;
  graph.conformers_2d = std::move(conformers_2d);
  graph.conformers_3d = std::move(conformers_3d);
  graph.source_conformer_order = std::move(source_conformer_order);
  graph.stereo_groups = std::move(stereo_groups);
  if (!holds_no_rings(ring_info)) graph.source_ring_info.edit() = std::move(ring_info);
  // The substance groups are not in the graph yet, so this call sees an empty list;
  // set_substance_groups() checks the real one below.
  BV_TRY(validate(graph));
  // The order must hold one marker per conformer of each dimension. TwoD, ThreeD, TwoD fits two 2D
  // conformers and one 3D conformer; with a single 2D conformer it is refused. An absent order is
  // accepted.
  if (const auto& order = graph.source_conformer_order) {
    const size_t two_d = count_markers(*order, CoordinateDimension::TwoD);
    const size_t three_d = count_markers(*order, CoordinateDimension::ThreeD);
    if (two_d != graph.conformers_2d.size() || three_d != graph.conformers_3d.size()) {
      return std::unexpected(QueryGraphError::CoordinateValidation{CoordinateError::SourceConformerOrder{
          two_d, three_d, graph.conformers_2d.size(), graph.conformers_3d.size()}});
    }
  }
  BV_TRY(set_substance_groups(graph, std::move(substance_groups)));
  return graph;
}

// A quick copy keeps atoms, bonds, adjacency, stereo groups and ring information. It leaves out
// conformers, their order and substance groups, and its property store holds just an empty
// computed-property list.
QueryGraph QueryGraph::clone_graph(const QueryGraph& graph, bool quick) {
  QueryGraph copy;
  copy.atoms = graph.atoms;
  copy.bonds = graph.bonds;
  copy.adjacency = graph.adjacency;
  copy.stereo_groups = graph.stereo_groups;
  copy.source_ring_info = graph.source_ring_info;
  if (quick) {
    if (auto r = copy.props.insert(properties::kComputedPropsKey, properties::PropertyValue::from_texts({}));
        !r) {
      fatal("inserting the computed-property list into an empty store failed");
    }
    return copy;
  }
  copy.props = graph.props;
  copy.conformers_2d = graph.conformers_2d;
  copy.conformers_3d = graph.conformers_3d;
  copy.substance_groups = graph.substance_groups;
  if (graph.source_conformer_order) {
    // A marker without a conformer of its dimension has nothing to stand
    // for and is not copied; construction never leaves one.
    size_t two_d = 0;
    size_t three_d = 0;
    auto& order = copy.source_conformer_order.emplace();
    for (CoordinateDimension d : *graph.source_conformer_order) {
      size_t& taken = d == CoordinateDimension::TwoD ? two_d : three_d;
      const size_t available =
          d == CoordinateDimension::TwoD ? graph.conformers_2d.size() : graph.conformers_3d.size();
      // Surplus markers are dropped from the back: with one 2D and one 3D conformer, TwoD, TwoD,
      // ThreeD is copied as TwoD, ThreeD.
      if (taken == available) continue;
      ++taken;
      order.push_back(d);
    }
  }
  return copy;
}

std::expected<void, QueryGraphError> QueryGraph::set_3d_coordinates(QueryGraph& graph,
                                                                    Conformer3D conformer) {
  const size_t n = graph.atoms.size();
  // Tested before any change, so a refused conformer leaves the graph as it was.
  if (conformer.coordinates.size() != n) {
    return std::unexpected(QueryGraphError::CoordinateValidation{
        row_count_error("3D", conformer.id, conformer.coordinates.size(), n)});
  }
  // An existing order gains one marker. Without one, an order can be derived only while at most
  // one dimension is present: two 2D conformers and no 3D give TwoD, TwoD, ThreeD. When both are
  // present, how they interleave is unknown and the order stays unset.
  if (graph.source_conformer_order) {
    graph.source_conformer_order->push_back(CoordinateDimension::ThreeD);
  } else if (graph.conformers_2d.empty() || graph.conformers_3d.empty()) {
    std::vector<CoordinateDimension> order(graph.conformers_2d.size(), CoordinateDimension::TwoD);
    order.insert(order.end(), graph.conformers_3d.size(), CoordinateDimension::ThreeD);
    order.push_back(CoordinateDimension::ThreeD);
    graph.source_conformer_order = std::move(order);
  }
  // Appended last, because the derived order above counts the 3D conformers already there and adds
  // the new one's marker separately.
  graph.conformers_3d.push_back(std::move(conformer));
  return {};
}

// Replaces the whole list and does not append to it. The ranges are checked first, so on an error
// the earlier groups remain.
std::expected<void, QueryGraphError> QueryGraph::set_substance_groups(QueryGraph& graph,
                                                                      std::vector<SubstanceGroup> groups) {
  BV_TRY(
      detail::check_substance_group_ranges<QueryGraphError>(groups, graph.atoms.size(), graph.bonds.size()));
  graph.substance_groups = std::move(groups);
  return {};
}

std::expected<void, properties::PropertyError> QueryGraph::set_cxsmiles_data(QueryGraph& graph,
                                                                             std::string_view text) {
  return graph.props.insert("_CXSMILES_Data", properties::PropertyValue::from_str(text));
}

// Takes the graph by value and returns it, so a caller can move one through without a copy. A
// failed insert ends in fatal() and is not returned, unlike in set_cxsmiles_data().
QueryGraph QueryGraph::with_name(QueryGraph graph, std::string_view name) {
  if (auto r = graph.props.insert("_Name", properties::PropertyValue::from_str(name)); !r) {
    fatal("storing the name of a query graph failed");
  }
  return graph;
}

// Ring information is compared by content through get(). The order of atoms, bonds and conformers
// counts, so the same structure with renumbered atoms is not equal.
bool operator==(const QueryGraph& a, const QueryGraph& b) {
  return a.atoms == b.atoms && a.bonds == b.bonds && a.adjacency == b.adjacency && a.props == b.props &&
         a.conformers_2d == b.conformers_2d && a.conformers_3d == b.conformers_3d &&
         a.source_conformer_order == b.source_conformer_order && a.stereo_groups == b.stereo_groups &&
         a.substance_groups == b.substance_groups &&
         same_ring_info(a.source_ring_info.get(), b.source_ring_info.get());
}

void debug_fmt(DebugWriter& w, const QueryAtomIdentity& id) {
  if (id.is_element()) {
    // Looks the element up again from its number; value() relies on an element identity always
    // having a number the table knows.
    debug_tuple(w, "Element", elements::Element::from_atomic_number(id.atomic_number()).value());
  } else {
    debug_tuple(w, "AtomicNumber", id.atomic_number());
  }
}

void debug_fmt(DebugWriter& w, const QueryAtom& a) {
  debug_record(w, "QueryAtom", "id", a.id, "identity", a.identity, "properties", a.properties, "predicate",
               a.predicate, "predicate_origin", a.predicate_origin);
}

void debug_fmt(DebugWriter& w, const QueryBond& b) {
  debug_record(w, "QueryBond", "bond", b.bond, "predicate", b.predicate, "predicate_origin",
               b.predicate_origin);
}

void debug_fmt(DebugWriter& w, const QueryGraph& g) {
  debug_record(w, "QueryGraph", "atoms", g.atoms, "bonds", g.bonds, "adjacency", g.adjacency, "props",
               g.props, "conformers_2d", g.conformers_2d, "conformers_3d", g.conformers_3d,
               "source_conformer_order", g.source_conformer_order, "stereo_groups", g.stereo_groups,
               "substance_groups", g.substance_groups, "source_ring_info", g.source_ring_info.get());
}

}  // namespace brevantis::model::query
