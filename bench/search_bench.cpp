// Substructure screening: 20 queries, from a single atom to recursive ones,
// against the first 20,000 molecules of the screening collection, read and
// sanitized beforehand. Reports query-molecule pairs per second, asking
// whether each query occurs (the first match ends a search) and counting
// every match.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "perceived_molecules.hpp"
#include "search/matcher.hpp"

namespace {

using namespace brevantis;
using model::BondOrder;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::QueryGraph;
using P = AtomPredicate;

using Target = bench::PerceivedMolecule;

// Reads the collection on the first call and keeps it for the whole run, so the benchmarks share
// one set of molecules. Callers take the reference before their timed loop, which keeps the
// reading out of the measured time.
const std::vector<std::unique_ptr<Target>>& targets() {
  static const auto all = bench::read_perceived_molecules("muv.smi", 20000, 20000);
  return all;
}

// These one-line helpers let the query list below read close to the SMARTS beside it. `aliphatic`
// and `aromatic` fix the element and the aromaticity flag together, while `element` tests the
// atomic number alone: `aromatic(6)` is `c`, `element(6)` is `[#6]` and takes both kinds of
// carbon.
AtomQuery leaf(AtomPredicate p) { return AtomQuery::leaf(std::move(p)); }
AtomQuery aliphatic(uint8_t e) { return leaf(P::AtomType{e, false}); }
AtomQuery aromatic(uint8_t e) { return leaf(P::AtomType{e, true}); }
AtomQuery element(uint8_t e) { return leaf(P::AtomicNumber{e}); }
BondQuery order(BondOrder o) { return BondQuery::leaf(BondPredicate::Order{o}); }
// The meaning of a bond left unwritten in SMARTS: single or aromatic. It is the default of
// `Builder::bond`, so `cCl` finds its single bond and `c1ccccc1` its aromatic ones with the same
// predicate.
BondQuery plain() { return BondQuery::or_({order(BondOrder::Single), order(BondOrder::Aromatic)}); }

// Assembles a query graph by chained calls. Atoms are numbered from 0 in the order they are added,
// and bonds name them by that number without a range check, so a bond must only use numbers its
// graph really has. `build` comes last, since it moves the graph out of the builder.
class Builder {
 public:
  Builder& atom(AtomQuery p) {
    model::query::QueryAtom a;
    a.id = AtomId(static_cast<uint32_t>(g_.atoms.size()));
    a.predicate = std::move(p);
    g_.atoms.push_back(std::move(a));
    return *this;
  }
  Builder& bond(uint32_t b, uint32_t e, BondQuery p = plain()) {
    model::query::QueryBond q;
    // The bond's own order stays unspecified; what the query demands of the bond is carried by the
    // predicate alone.
    q.bond = model::Bond::new_(BondId(static_cast<uint32_t>(g_.bonds.size())), AtomId(b), AtomId(e),
                               BondOrder::Unspecified);
    q.predicate = std::move(p);
    g_.bonds.push_back(std::move(q));
    return *this;
  }
  // Adds only the bonds of a ring; its atoms are added separately. The modulo closes the cycle:
  // for `first` 0 and `count` 6 it gives 0-1, 1-2, 2-3, 3-4, 4-5 and, with (5 + 1) % 6 = 0, 5-0.
  // Each bond gets its own copy of the predicate.
  Builder& ring(uint32_t first, uint32_t count, BondQuery p) {
    for (uint32_t i = 0; i < count; ++i) bond(first + i, first + (i + 1) % count, p);
    return *this;
  }
  QueryGraph build() {
    // Adjacency is derived from the finished bond list, so a bond added after this point would be
    // absent from it.
    g_.adjacency = model::query::adjacency_of_bonds(g_.atoms.size(), g_.bonds);
    return std::move(g_);
  }

 private:
  QueryGraph g_;
};

// Wraps a whole graph as a test on one atom, the `$(...)` of SMARTS. The graph sits behind an
// owning pointer because the types nest: a graph holds atoms, whose predicates may hold a graph
// again.
AtomQuery recursive(QueryGraph g) {
  model::query::RecursiveStructureQuery r;
  r.query_graph = std::make_unique<QueryGraph>(std::move(g));
  return leaf(P::RecursiveSmarts{std::move(r)});
}

QueryGraph one(AtomQuery p) { return Builder().atom(std::move(p)).build(); }

// The position of a query in this list is its argument in the one-query benchmark and its place in
// the match digest. Reordering changes both, and a new query also needs the `DenseRange` at the
// end of the file extended.
const std::vector<search::CompiledQuery>& queries() {
  static const std::vector<search::CompiledQuery> all = [] {
    std::vector<QueryGraph> q;
    q.push_back(one(aromatic(6)));  // c
    q.push_back(one(element(7)));   // [#7]
    // Total degree counts hydrogens too: a hydroxyl oxygen has one heavy neighbour and one
    // hydrogen, which makes degree 2 with hydrogen count 1.
    q.push_back(
        one(AtomQuery::and_({aliphatic(8), leaf(P::TotalDegree{2}), leaf(P::HydrogenCount{1})})));  // [OX2H]
    q.push_back(
        one(AtomQuery::or_({aliphatic(9), aliphatic(17), aliphatic(35), aliphatic(53)})));  // [F,Cl,Br,I]
    q.push_back(one(AtomQuery::and_({element(7), leaf(P::InRing{})})));                     // [#7;R]
    q.push_back(one(leaf(P::SmallestRingSize{5})));                                         // [r5]
    q.push_back(
        Builder().atom(aliphatic(6)).atom(aliphatic(8)).bond(0, 1, order(BondOrder::Double)).build());  // C=O
    q.push_back(
        Builder().atom(aliphatic(6)).atom(aliphatic(7)).bond(0, 1, order(BondOrder::Triple)).build());  // C#N
    q.push_back(Builder().atom(aromatic(6)).atom(aliphatic(17)).bond(0, 1).build());                    // cCl
    q.push_back(Builder()
                    .atom(element(6))
                    .atom(element(6))
                    .bond(0, 1, BondQuery::leaf(BondPredicate::IsInRing{true}))
                    .build());  // [#6]@[#6]
    // Atom numbers follow the SMARTS from left to right, so the branch shows in the bonds: both
    // start at carbon 0.
    q.push_back(Builder()
                    .atom(aliphatic(6))
                    .atom(aliphatic(8))
                    .atom(aliphatic(7))
                    .bond(0, 1, order(BondOrder::Double))
                    .bond(0, 2)
                    .build());  // C(=O)N
    q.push_back(Builder()
                    .atom(aliphatic(6))
                    .atom(aliphatic(8))
                    .atom(aliphatic(8))
                    .bond(0, 1, order(BondOrder::Double))
                    .bond(0, 2)
                    .build());  // C(=O)O
    // The two oxygens are interchangeable, so one such group gives two mappings when matches are
    // not uniquified, as in the digest.
    q.push_back(Builder()
                    .atom(aliphatic(16))
                    .atom(aliphatic(8))
                    .atom(aliphatic(8))
                    .bond(0, 1, order(BondOrder::Double))
                    .bond(0, 2, order(BondOrder::Double))
                    .build());  // S(=O)=O
    q.push_back(Builder()
                    .atom(AtomQuery::and_({aliphatic(6), leaf(P::TotalDegree{4})}))
                    .atom(AtomQuery::and_({aliphatic(8), leaf(P::TotalDegree{2})}))
                    .atom(AtomQuery::and_({aliphatic(6), leaf(P::TotalDegree{4})}))
                    .bond(0, 1)
                    .bond(1, 2)
                    .build());  // [CX4][OX2][CX4]
    q.push_back(one(
        AtomQuery::and_({aliphatic(7), leaf(P::TotalDegree{3}), leaf(P::HydrogenCount{2})})));  // [NX3;H2]
    {
      Builder b;
      for (int i = 0; i < 6; ++i) b.atom(aromatic(6));
      q.push_back(b.ring(0, 6, plain()).build());  // c1ccccc1
    }
    {
      Builder b;
      b.atom(aromatic(6))
          .atom(aromatic(6))
          .atom(aromatic(6))
          .atom(aromatic(7))
          .atom(aromatic(6))
          .atom(aromatic(6));
      q.push_back(b.ring(0, 6, plain()).build());  // c1ccncc1
    }
    // Same pattern as the plain C=O query above, but the match is the carbon alone: the first atom
    // of the nested graph is the one being tested, and the oxygen is only its surroundings.
    q.push_back(one(recursive(Builder()
                                  .atom(aliphatic(6))
                                  .atom(aliphatic(8))
                                  .bond(0, 1, order(BondOrder::Double))
                                  .build())));  // [$(C=O)]
    q.push_back(one(AtomQuery::and_({aliphatic(7), recursive(Builder()
                                                                 .atom(aliphatic(7))
                                                                 .atom(aliphatic(6))
                                                                 .atom(aliphatic(8))
                                                                 .bond(0, 1)
                                                                 .bond(1, 2, order(BondOrder::Double))
                                                                 .build())})));  // [N;$(N-C=O)]
    // The bond inside the recursion is strictly single because the SMARTS writes `-`; the c-n bond
    // outside is unwritten and takes the default.
    q.push_back(Builder()
                    .atom(AtomQuery::and_({aromatic(6), recursive(Builder()
                                                                      .atom(aromatic(6))
                                                                      .atom(aliphatic(8))
                                                                      .bond(0, 1, order(BondOrder::Single))
                                                                      .build())}))
                    .atom(aromatic(7))
                    .bond(0, 1)
                    .build());  // [c;$(c-O)]n
    // Compiling happens once, inside the static's initialiser, so no benchmark times it. Each
    // graph is moved into its compiled query, which leaves `q` spent.
    std::vector<search::CompiledQuery> compiled;
    for (QueryGraph& g : q) compiled.push_back(search::matcher::compute_matching_order(std::move(g)));
    return compiled;
  }();
  return all;
}

// Shared body of the two pair benchmarks: a `max_matches` of 1 stops at the first match, 0 sets no
// limit.
void run_pairs(benchmark::State& state, uint64_t max_matches) {
  const auto& ts = targets();
  const auto& qs = queries();
  search::SubstructMatchParams params;
  params.max_matches = max_matches;
  uint64_t found = 0;
  uint64_t screened_out = 0;
  // An untimed pass that only counts the pairs the screen rules out, for the `screened_out`
  // counter.
  for (const auto& t : ts) {
    const search::screen::TargetScreen screen = search::screen::TargetScreen::of(t->topology);
    for (const auto& q : qs) screened_out += search::screen::could_match(q.screen, screen) ? 0 : 1;
  }
  for (auto _ : state) {
    for (const auto& t : ts) {
      // Screen and prepared facts are built inside the timed loop, once per molecule, and their
      // cost is spread over all queries. The screen is declared first so that it outlives the view
      // pointing to it, and is attached before `assemble` reads the view.
      const search::screen::TargetScreen screen = search::screen::TargetScreen::of(t->topology);
      search::MatchTarget view = search::MatchTarget::of(t->topology, &t->rings, &t->valences);
      view.screen = &screen;
      search::PreparedTarget facts;
      facts.assemble(view);
      for (const auto& q : qs) {
        auto n = search::matcher::substruct_count_compiled(facts, q, params);
        found += n ? *n : 0;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ts.size() * qs.size()));
  // `found` adds up over all iterations and is divided back to one pass; with a limit of 1 it is
  // the number of pairs that match. `screened_out` comes from a single pass, so dividing by the
  // pairs gives a share between 0 and 1.
  state.counters["matches_per_pass"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["screened_out"] = static_cast<double>(screened_out) / static_cast<double>(ts.size() * qs.size());
}

// Every match list of every query over the first 5,000 molecules, folded
// into one 48-bit number (exact in the counter's double): a change of speed
// work that alters any result shows as a different figure.
void BM_SubstructureMatchDigest(benchmark::State& state) {
  const auto& ts = targets();
  const auto& qs = queries();
  const size_t limit = std::min<size_t>(ts.size(), 5000);
  search::SubstructMatchParams params;
  params.max_matches = 0;
  // Symmetric mappings are kept apart, so a change in which of them are found, or in their order,
  // reaches the digest.
  params.uniquify = false;
  uint64_t digest = 0;
  for (auto _ : state) {
    // Starts afresh in every iteration, so the digest does not depend on how many are run.
    // Multiplying after each xor makes the result depend on order as well as on values.
    uint64_t h = 0xcbf29ce484222325ULL;
    const auto mix = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ULL; };
    for (size_t i = 0; i < limit; ++i) {
      const Target& t = *ts[i];
      const search::screen::TargetScreen screen = search::screen::TargetScreen::of(t.topology);
      search::MatchTarget view = search::MatchTarget::of(t.topology, &t.rings, &t.valences);
      view.screen = &screen;
      search::PreparedTarget facts;
      facts.assemble(view);
      for (const auto& q : qs) {
        auto maps = search::matcher::substruct_atom_maps_compiled(facts, q, params);
        // The list length goes in before its atoms, so the borders between lists count too, and -1
        // tells a failed search from an empty result.
        mix(maps ? static_cast<int64_t>(maps->size()) : -1);
        if (maps)
          for (const auto& m : *maps)
            for (int64_t a : m) mix(a);
      }
    }
    digest = h & ((uint64_t{1} << 48) - 1);
  }
  state.counters["digest"] = static_cast<double>(digest);
}

// "Does it occur" for one query alone, to show which queries the pairs'
// time goes to.
void BM_SubstructureHasMatchOneQuery(benchmark::State& state) {
  const auto& ts = targets();
  const search::CompiledQuery& q = queries()[static_cast<size_t>(state.range(0))];
  search::SubstructMatchParams params;
  params.max_matches = 1;
  // Unlike the pair benchmarks, this one builds the screens ahead of the timed loop. The vector is
  // complete before any pointer into it is taken, so those pointers stay valid.
  std::vector<search::screen::TargetScreen> screens;
  screens.reserve(ts.size());
  for (const auto& t : ts) screens.push_back(search::screen::TargetScreen::of(t->topology));
  uint64_t found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < ts.size(); ++i) {
      search::MatchTarget view = search::MatchTarget::of(ts[i]->topology, &ts[i]->rings, &ts[i]->valences);
      view.screen = &screens[i];
      search::PreparedTarget facts;
      facts.assemble(view);
      auto n = search::matcher::substruct_count_compiled(facts, q, params);
      found += n ? *n : 0;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ts.size()));
}

// A linear chain of fused benzene rings, written ring closure by ring closure.
std::string acene(int rings) {
  // Two-digit closures need the percent sign: `%12` is closure 12, while a bare `12` would be
  // closures 1 and 2.
  const auto label = [](int k) { return k < 10 ? std::to_string(k) : "%" + std::to_string(k); };
  std::string s = "c1ccc2";
  for (int k = 3; k <= rings; ++k) s += "cc" + label(k);
  s += "ccccc" + label(rings);
  for (int k = rings - 1; k >= 2; --k) s += "cc" + label(k);
  return s + "c1";
}

// Uniquified enumeration on symmetric targets, where most mappings found
// repeat an atom set already kept: a carbon and an ethane unit along a
// 200-carbon chain, and a benzene ring along a 20-ring acene.
void BM_SubstructureUniqueOnSymmetricTargets(benchmark::State& state) {
  struct Case {
    std::string target;
    QueryGraph query;
  };
  Case c;
  switch (state.range(0)) {
    case 0:
      // Each carbon is its own atom set, so 200 matches are unique.
      c = {std::string(200, 'C'), one(aliphatic(6))};
      break;
    case 1:
      // The chain has 199 bonds, each matched in both directions: 398 mappings for 199 atom sets.
      c = {std::string(200, 'C'), Builder().atom(aliphatic(6)).atom(aliphatic(6)).bond(0, 1).build()};
      break;
    default: {
      Builder b;
      for (int i = 0; i < 6; ++i) b.atom(aromatic(6));
      // A six-membered ring maps onto itself in 12 ways, six rotations in two directions, and all
      // 12 share one atom set.
      c = {acene(20), b.ring(0, 6, plain()).build()};
      break;
    }
  }
  const auto t = bench::perceive(c.target);
  if (!t) {
    state.SkipWithError("target did not perceive");
    return;
  }
  const search::CompiledQuery q = search::matcher::compute_matching_order(std::move(c.query));
  search::SubstructMatchParams params;
  params.max_matches = 0;
  // The target is prepared once, outside the loop, so the time is that of enumeration and
  // uniquifying. `uniquify` is left at its default.
  search::MatchTarget view = search::MatchTarget::of(t->topology, &t->rings, &t->valences);
  search::PreparedTarget facts;
  facts.assemble(view);
  size_t found = 0;
  for (auto _ : state) {
    auto maps = search::matcher::substruct_atom_maps_compiled(facts, q, params);
    // Overwritten in every iteration, not summed, so the counter is already the figure for one
    // pass.
    found = maps ? maps->size() : 0;
    benchmark::DoNotOptimize(maps);
  }
  state.counters["unique_matches"] = static_cast<double>(found);
}

void BM_SubstructureHasMatch(benchmark::State& state) { run_pairs(state, 1); }
void BM_SubstructureCountMatches(benchmark::State& state) { run_pairs(state, 0); }

BENCHMARK(BM_SubstructureHasMatch)->Unit(benchmark::kMillisecond);
// Both ends are included: 0 to 19 covers the 20 queries, and the index is used unchecked.
BENCHMARK(BM_SubstructureHasMatchOneQuery)->DenseRange(0, 19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstructureCountMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstructureUniqueOnSymmetricTargets)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubstructureMatchDigest)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
