/*
 * Turns SMILES strings into targets and small hand-made graphs into queries, then runs the matcher
 * on the pair so that tests can compare plain lists of atom indices. A target goes through
 * parsing, sanitizing and ring perception, and the results are kept together because a view refers
 * to them jointly. Queries are composed from leaf predicates and chained through a builder, or
 * derived from a finished topology. Failures are recorded in gtest without stopping the test, and
 * an empty value is returned in place of the result.
 */
#pragma once

// Targets read from SMILES with their perceived facts, and query graphs
// built by hand leaf by leaf.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "rings/ring_families.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "search/matcher.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::search::testing {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::QueryGraph;

struct Target {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
  rings::RingInfo rings;

  // Passes the addresses of this object's own rings and valences, so the Target must stay alive
  // and in place while the view is in use.
  MatchTarget view() const { return MatchTarget::of(topology, &rings, &valences); }
};

// Sanitized, stereo finalised, hydrogens removed unless `keep_hs`.
inline std::unique_ptr<Target> target(std::string_view smiles, bool keep_hs = false) {
  smiles::SmilesParseParams params;
  params.remove_hs = !keep_hs;
  auto parsed = smiles::parse_smiles(smiles, params, true);
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    // An empty Target rather than null, because ADD_FAILURE lets the test run on and callers
    // dereference the result unchecked.
    return std::make_unique<Target>();
  }
  auto outcome = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::kAllBits);
  if (!outcome) {
    ADD_FAILURE() << smiles << ": " << outcome.error().message();
    return std::make_unique<Target>();
  }
  auto rings = rings::ring_info_with_families(outcome->topology, false);
  if (!rings) {
    ADD_FAILURE() << smiles << ": " << rings.error().message();
    return std::make_unique<Target>();
  }
  auto t = std::make_unique<Target>();
  // Valences are taken while the outcome still holds its topology; the next line moves that out.
  t->valences = outcome->valences();
  t->topology = std::move(outcome->topology);
  t->rings = std::move(*rings);
  return t;
}

inline AtomQuery leaf(AtomPredicate p) { return AtomQuery::leaf(std::move(p)); }
inline BondQuery bond_leaf(BondPredicate p) { return BondQuery::leaf(std::move(p)); }
inline AtomQuery all_of(std::initializer_list<AtomQuery> kids) { return AtomQuery::and_(kids); }
inline AtomQuery any_of(std::initializer_list<AtomQuery> kids) { return AtomQuery::or_(kids); }
inline AtomQuery aliphatic(uint8_t element) { return leaf(AtomPredicate::AtomType{element, false}); }
inline AtomQuery aromatic(uint8_t element) { return leaf(AtomPredicate::AtomType{element, true}); }
// Carries no aromatic flag, unlike the two helpers above.
inline AtomQuery element(uint8_t element) { return leaf(AtomPredicate::AtomicNumber{element}); }
inline BondQuery order(model::BondOrder o) { return bond_leaf(BondPredicate::Order{o}); }
// The bond written without a symbol: single or aromatic.
inline BondQuery single_or_aromatic() {
  return BondQuery::or_({order(model::BondOrder::Single), order(model::BondOrder::Aromatic)});
}

// Atoms and bonds in the order added; every predicate explicit.
class QueryBuilder {
 public:
  QueryBuilder& atom(AtomQuery predicate) {
    model::query::QueryAtom a;
    // The id is the atom's index, so the first atom added is 0 and bonds name their ends by that
    // count.
    a.id = AtomId(static_cast<uint32_t>(graph_.atoms.size()));
    a.predicate = std::move(predicate);
    graph_.atoms.push_back(std::move(a));
    return *this;
  }
  QueryBuilder& bond(uint32_t begin, uint32_t end, BondQuery predicate = single_or_aromatic()) {
    model::query::QueryBond b;
    // The bond's own order stays Unspecified; the order wanted is stated by the predicate alone.
    b.bond = model::Bond::new_(BondId(static_cast<uint32_t>(graph_.bonds.size())), AtomId(begin), AtomId(end),
                               model::BondOrder::Unspecified);
    b.predicate = std::move(predicate);
    graph_.bonds.push_back(std::move(b));
    return *this;
  }
  // Runs `edit` on the last atom added.
  template <class F>
  QueryBuilder& with_last_atom(F edit) {
    // Needs at least one atom added before, since back() on an empty vector is undefined.
    edit(graph_.atoms.back());
    return *this;
  }
  QueryGraph build() {
    // Adjacency is derived once here, after all atoms and bonds are in. The graph is then moved
    // out, so a builder is good for one build.
    graph_.adjacency = model::query::adjacency_of_bonds(graph_.atoms.size(), graph_.bonds);
    return std::move(graph_);
  }

 private:
  QueryGraph graph_;
};

inline AtomQuery recursive(QueryGraph graph, uint32_t serial = 0) {
  model::query::RecursiveStructureQuery r;
  r.query_graph = std::make_unique<QueryGraph>(std::move(graph));
  r.serial_number = serial;
  return leaf(AtomPredicate::RecursiveSmarts{std::move(r)});
}

// The query of a concrete molecule: every row carrier-derived.
inline QueryGraph query_of(const model::TopologyBlock& t) {
  auto parts = t.clone();
  auto g = QueryGraph::from_molecule_parts(parts.atoms(), parts.bonds(), model::properties::PropertyStore{}, {}, {},
                                           std::nullopt, parts.stereo_groups(), model::SourceRingInfo{}, {});
  if (!g) {
    ADD_FAILURE() << g.error().message();
    return QueryGraph{};
  }
  return std::move(*g);
}

using Mappings = std::vector<std::vector<int64_t>>;

// Orders whole rows lexicographically and keeps duplicates: {2,1},{0,1} becomes {0,1},{2,1}. Atom
// order within a row is untouched.
inline Mappings sorted(Mappings m) {
  std::sort(m.begin(), m.end());
  return m;
}

// Every accepted mapping of the query on the target, in the order found.
inline Mappings mappings(const Target& t, const QueryGraph& q, const SubstructMatchParams& params = {}) {
  // Facts are assembled afresh per call. With uniquify off and no limit, a six-membered aromatic
  // ring on phenol gives 12 rows: six starts times two directions.
  PreparedTarget facts;
  facts.assemble(t.view());
  auto r = matcher::substruct_atom_maps(facts, q, params);
  if (!r) {
    ADD_FAILURE() << r.error().message();
    return {};
  }
  return std::move(*r);
}

}  // namespace brevantis::search::testing
