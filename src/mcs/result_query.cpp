/*
 * Turns the best fragment into a query graph and its SMARTS text. The fragment is first rebuilt as
 * a seed, whose positions number the atoms and bonds of the result. That seed is then mapped into
 * each target, and where a target shows another element or bond order than the query, it is noted
 * with the place it came from. The row writer joins these alternatives to the query's own values
 * and adds ring conditions when the options ask for them. The finished graph is validated before
 * it is written as text, and a failure at any step ends the build with an error.
 */
#include "mcs/result_query.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "diagnostics/try.hpp"
#include "mcs/growth.hpp"
#include "mcs/state_error.hpp"
#include "model/query/combine.hpp"
#include "smarts/write.hpp"

namespace brevantis::mcs {
namespace {

using model::BondOrder;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::JoinOp;

AtomQuery atom_leaf(AtomPredicate p) { return AtomQuery::leaf(std::move(p)); }
BondQuery bond_leaf(BondPredicate p) { return BondQuery::leaf(std::move(p)); }

// Per result atom (bond), the other elements (orders) the targets showed
// there, with the target and the atom (bond) that showed them.
struct Alternatives {
  // Keyed by atomic number, so an element appears once however many targets show it. A later
  // target showing the same element replaces the pair, which therefore names the last one.
  std::vector<std::map<uint8_t, std::pair<size_t, size_t>>> elements;
  // Keyed by the bond order's numeric value, with the pair holding target index and target bond
  // index.
  std::vector<std::map<uint8_t, std::pair<size_t, size_t>>> orders;
};

// Rebuilds the seed from the fragment's lists, keeping their order, so position p is the p-th atom
// of the fragment. The excluded flags start at zero because add_bond refuses a bond that is
// already flagged; a bond listed twice fails for the same reason.
std::expected<McsSeed, McsError> fragment_seed(const McsFragment& fragment, const McsInputView& query,
                                               const McsParameters& params) {
  const model::TopologyBlock& qm = *query.topology;
  McsSeed seed = McsSeed::empty(qm.atom_count(), std::vector<uint8_t>(qm.bond_count(), 0), params.store_all);
  for (size_t a : fragment.atoms) {
    if (a >= qm.atom_count())
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"MCS result query", a}));
    seed.add_atom(a);
  }
  // Bonds come after all atoms, since add_bond looks up the positions of both ends and fails when
  // one is missing.
  for (size_t b : fragment.bonds) {
    if (b >= qm.bond_count())
      return std::unexpected(state_error(McsStateError::BondOutOfRange{"MCS result query", b}));
    BV_TRY(seed.add_bond(query, b));
  }
  return seed;
}

std::expected<Alternatives, McsError> target_alternatives(const McsSeed& seed, const McsInputView& query,
                                                          std::span<const McsInputView> targets,
                                                          std::span<const McsMatchTables> tables,
                                                          const McsParameters& params) {
  const model::TopologyBlock& qm = *query.topology;
  Alternatives alt{std::vector<std::map<uint8_t, std::pair<size_t, size_t>>>(seed.atoms.size()),
                   std::vector<std::map<uint8_t, std::pair<size_t, size_t>>>(seed.bonds.size())};
  for (size_t j = 0; j < targets.size(); ++j) {
    const model::TopologyBlock& tm = *targets[j].topology;
    // A search that fails ends the build, while a target that merely has no mapping adds no
    // alternatives.
    const auto mapping = BV_TRY(match_seed_topology(seed, query, targets[j], tables[j], &params));
    if (!mapping) continue;
    std::vector<size_t> image(seed.atoms.size(), kUnmapped);
    for (const auto& [p, a] : *mapping) {
      image[p] = a;
      // Only differing elements are noted, as atom_row starts from the query's own. A query carbon
      // mapped to a nitrogen gives the entry 7, and one mapped to a carbon gives none.
      if (tm.atoms()[a].element != qm.atoms()[seed.atoms[p]].element)
        alt.elements[p][tm.atoms()[a].element] = {j, a};
    }
    // The mapping pairs atoms only, so each target bond is found through the images of the query
    // bond's two ends.
    for (size_t k = 0; k < seed.bonds.size(); ++k) {
      const model::Bond& qb = qm.bonds()[seed.bonds[k]];
      const size_t u = image[seed.atom_position[qb.begin.value]];
      const size_t v = image[seed.atom_position[qb.end.value]];
      const std::optional<BondId> tb =
          tm.bond_between(AtomId(static_cast<uint32_t>(u)), AtomId(static_cast<uint32_t>(v)));
      if (!tb) continue;
      const BondOrder order = tm.bonds()[tb->value].order;
      if (order != qb.order) alt.orders[k][static_cast<uint8_t>(order)] = {j, tb->value};
    }
  }
  return alt;
}

// Per ring of the query, whether the fragment holds all of its bonds.
std::vector<uint8_t> rings_in_fragment(const McsFragment& fragment, const model::TopologyBlock& qm,
                                       const rings::RingInfo& info) {
  // The fragment's bond indices are used unchecked here: build_result_query runs fragment_seed
  // first, which rejects any that are out of range.
  std::vector<uint8_t> in_fragment(qm.bond_count(), 0);
  for (size_t b : fragment.bonds) in_fragment[b] = 1;
  std::vector<uint8_t> complete;
  for (size_t r = 0; r < info.num_rings(); ++r) {
    bool all = true;
    // One bond outside the fragment makes the ring incomplete. A ring with five of its six bonds
    // in the fragment counts as 0.
    for (size_t b : info.bond_rings[r]) all = all && b < qm.bond_count() && in_fragment[b];
    complete.push_back(all ? 1 : 0);
  }
  return complete;
}

// Writes the result's atom and bond rows from the seed and what the
// targets showed.
struct ResultRows {
  // The references point to locals and parameters of build_result_query, so the rows must not
  // outlive that call.
  const model::TopologyBlock& qm;
  const McsSeed& seed;
  const Alternatives& alt;
  std::span<const McsInputView> targets;
  const McsParameters& params;
  // May be null when both ring flags are false, since it is read only behind them.
  const rings::RingInfo* info;
  bool atom_rings;
  bool bond_rings;
  // One flag per query ring, filled only when `atom_rings` is set; lookups by ring index check its
  // size first.
  std::vector<uint8_t> complete;

  // The ring condition of an atom: in a ring or not where no ring of it is
  // complete, else one ring of its size for a strict fused-ring match.
  std::expected<void, McsError> add_ring_condition(const model::Atom& q, AtomQuery& pred) const {
    const McsAtomCompareParameters& ap = params.atom_compare_parameters;
    const McsBondCompareParameters& bp = params.bond_compare_parameters;
    const auto ring_list = info->atom_rings_of(q.id.value);
    // Counts the complete rings through this atom. The plain in-ring test below is added only when
    // there are none.
    size_t c = 0;
    for (size_t r : ring_list) c += r < complete.size() && complete[r] ? 1 : 0;
    if (ap.ring_matches_ring_only && c == 0) {
      AtomQuery in_ring = atom_leaf(AtomPredicate::InRing{});
      // The test follows the query atom: one in no ring at all asks for a target atom outside
      // rings.
      if (ring_list.empty()) model::query::set_atom_negation(in_ring, true);
      model::query::combine_atom_predicates(pred, std::move(in_ring), JoinOp::And);
    } else if (bp.match_fused_rings_strict && ring_list.size() == 1 && ring_list[0] < complete.size() &&
               complete[ring_list[0]]) {
      const size_t r = ring_list[0];
      if (r >= info->atom_rings.size()) return std::unexpected(McsError::RingOutOfRange{r});
      const size_t s = info->atom_rings[r].size();
      // The size goes into a signed 32-bit predicate, and 2^31 is the first value that does not
      // fit.
      if (s >= (size_t{1} << 31)) return std::unexpected(McsError::ResultValueOutOfRange{"ring size", s});
      AtomQuery one_ring = atom_leaf(AtomPredicate::NumAtomRings{1});
      model::query::set_atom_negation(one_ring, true);
      AtomQuery size = atom_leaf(AtomPredicate::SmallestRingSize{static_cast<int32_t>(s)});
      // The size test binds only atoms in exactly one ring. For a six-membered ring the condition
      // reads "smallest ring size 6, or not in exactly one ring", which still admits an atom
      // shared by fused rings.
      model::query::combine_atom_predicates(size, std::move(one_ring), JoinOp::Or);
      model::query::combine_atom_predicates(pred, std::move(size), JoinOp::And);
    }
    return {};
  }

  std::expected<model::query::QueryAtom, McsError> atom_row(size_t p) const {
    const McsAtomCompareParameters& ap = params.atom_compare_parameters;
    const model::Atom& q = qm.atoms()[seed.atoms[p]];
    model::ChiralTag tag = model::ChiralTag::Unspecified;
    AtomQuery pred = atom_leaf(AtomPredicate::AtomicNumber{q.element});
    if (params.atom_comparator == McsAtomComparator::Isotopes || ap.match_isotope) {
      // The isotope test replaces the element test, and the elements seen in the targets are not
      // joined to it. An atom without an isotope label is tested for 0.
      pred = atom_leaf(AtomPredicate::Isotope{static_cast<int32_t>(q.properties.rare().isotope.value_or(0))});
    } else {
      // The map yields elements in rising order, so the predicate does not depend on the order of
      // the targets. For a query carbon with nitrogen and oxygen seen, it becomes 6 or 7 or 8.
      for (const auto& [element, where] : alt.elements[p]) {
        model::query::combine_atom_predicates(pred, atom_leaf(AtomPredicate::AtomicNumber{element}),
                                              JoinOp::Or);
        const model::ChiralTag t = targets[where.first].topology->atoms()[where.second].properties.chiral_tag;
        if (ap.match_chiral_tag && model::is_tetrahedral(t)) tag = t;
      }
    }
    // Comes after the alternatives are joined, so that the ring condition applies to them all: (6
    // or 7) and in a ring, not 6 or (7 and in a ring).
    if (atom_rings) BV_TRY(add_ring_condition(q, pred));
    model::query::QueryAtom row;
    row.id = AtomId(static_cast<uint32_t>(p));
    row.properties.chiral_tag = tag;
    row.predicate = std::move(pred);
    row.predicate_origin = model::query::PredicateOrigin::Explicit;
    return row;
  }

  model::query::QueryBond bond_row(size_t k) const {
    const McsBondCompareParameters& bp = params.bond_compare_parameters;
    const model::Bond& qb = qm.bonds()[seed.bonds[k]];
    BondQuery pred = bond_leaf(BondPredicate::Order{qb.order});
    model::BondStereo stereo = model::BondStereo::None;
    for (const auto& [order, where] : alt.orders[k]) {
      model::query::combine_bond_predicates(
          pred, bond_leaf(BondPredicate::Order{static_cast<BondOrder>(order)}), JoinOp::Or);
      const model::BondStereo s = targets[where.first].topology->bonds()[where.second].stereo;
      if (bp.match_stereo && static_cast<uint8_t>(s) >= 2) stereo = s;
    }
    if (bond_rings) {
      // As with atoms, the condition is joined last and holds for every order. It is negated when
      // the query bond lies in no ring.
      BondQuery ring = bond_leaf(BondPredicate::IsInRing{true});
      if (info->num_bond_rings(qb.id.value) == 0) model::query::set_bond_negation(ring, true);
      model::query::combine_bond_predicates(pred, std::move(ring), JoinOp::And);
    }
    // The ends are renumbered from query atoms to seed positions, which are the ids that atom_row
    // gives.
    const auto u = static_cast<uint32_t>(seed.atom_position[qb.begin.value]);
    const auto v = static_cast<uint32_t>(seed.atom_position[qb.end.value]);
    model::query::QueryBond row;
    // The order stays unspecified because the predicate carries the test on it.
    row.bond =
        model::Bond::new_(BondId(static_cast<uint32_t>(k)), AtomId(u), AtomId(v), BondOrder::Unspecified);
    row.bond.stereo = stereo;
    row.predicate = std::move(pred);
    row.predicate_origin = model::query::PredicateOrigin::Explicit;
    return row;
  }
};

}  // namespace

std::expected<std::pair<model::query::QueryGraph, std::string>, McsError> build_result_query(
    const McsFragment& fragment, const McsInputView& query, std::span<const McsInputView> targets,
    std::span<const McsMatchTables> tables, const McsParameters& params) {
  const model::TopologyBlock& qm = *query.topology;
  const McsSeed seed = BV_TRY(fragment_seed(fragment, query, params));
  // target_alternatives reads `tables[j]` for each target index, so the counts must agree before
  // it runs.
  if (targets.size() != tables.size())
    return std::unexpected(McsError::TargetTableCount{targets.size(), tables.size()});
  const Alternatives alt = BV_TRY(target_alternatives(seed, query, targets, tables, params));

  const McsAtomCompareParameters& ap = params.atom_compare_parameters;
  const McsBondCompareParameters& bp = params.bond_compare_parameters;
  const bool atom_rings = ap.ring_matches_ring_only || bp.match_fused_rings_strict;
  const bool bond_rings = bp.ring_matches_ring_only || bp.match_fused_rings_strict;
  const rings::RingInfo* info = query.ring_info;
  // Checked before the ring info is dereferenced below and in the row writers.
  if ((atom_rings || bond_rings) && info == nullptr)
    return std::unexpected(state_error(McsStateError::MissingRingInfo{"query"}));
  ResultRows rows{qm, seed, alt, targets, params, info, atom_rings, bond_rings, {}};
  if (atom_rings) rows.complete = rings_in_fragment(fragment, qm, *info);

  model::query::QueryGraph graph;
  for (size_t p = 0; p < seed.atoms.size(); ++p) graph.atoms.push_back(BV_TRY(rows.atom_row(p)));
  for (size_t k = 0; k < seed.bonds.size(); ++k) graph.bonds.push_back(rows.bond_row(k));
  // Built from the finished bond rows, and needed in place before the graph is validated and
  // written.
  graph.adjacency = model::query::adjacency_of_bonds(graph.atoms.size(), graph.bonds);
  if (auto ok = model::query::QueryGraph::validate(graph); !ok)
    return std::unexpected(McsError::ResultQueryGraph{ok.error().message()});
  auto written = smarts::write_query_smarts(graph, smarts::SmartsWriteParams{});
  if (!written) return std::unexpected(McsError::ResultSmarts{written.error().message()});
  return std::pair(std::move(graph), std::move(written->text));
}

}  // namespace brevantis::mcs
