#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "diagnostics/try.hpp"
#include "scratch/scratch_lease.hpp"
#include "search/final_check.hpp"
#include "search/matcher.hpp"
#include "search/query_behavior.hpp"
#include "search/recursive_roots.hpp"
#include "search/start_order.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::search::matcher {
namespace {

using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;
using model::query::PredicateOrigin;
using model::query::QueryAtom;
using model::query::QueryBond;
using model::query::QueryGraph;

constexpr uint32_t kUnmapped = UINT32_MAX;

// Installing and restoring the interrupt handler costs two system calls,
// more than a whole search of a small query; the handler is installed once
// a search has tried this many candidates, which only long searches do.
constexpr uint32_t kCandidatesBeforeHandler = 4096;

// The interrupt handling of one search (or one set of root searches).
class InterruptWatch {
 public:
  // Whether to stop; counts one candidate.
  bool stop_requested() {
    if (++candidates_ == kCandidatesBeforeHandler) scope_.emplace();
    if (!threads::interrupt::requested()) return false;
    seen_ = true;
    return true;
  }
  // The search that saw the interrupt fails with `Interrupted`; the line
  // says what that cost. Only the watch that stopped a search has seen the
  // interrupt, so nested root searches do not repeat it.
  ~InterruptWatch() {
    scope_.reset();
    if (!seen_) return;
    std::fputs("Substructure search was interrupted, result may not include all matches\n", stderr);
    threads::interrupt::acknowledge();
  }

 private:
  uint32_t candidates_ = 0;
  bool seen_ = false;
  std::optional<threads::interrupt::InterruptScope> scope_;
};

bool tetrahedral(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// What the atom and bond tests of one search read.
struct PairTests {
  const QueryGraph& query;
  const PreparedTarget& facts;
  const SubstructMatchParams& params;
  const RecursiveMatchTable* table;
  // Element requirements of the query atoms, checked before the predicate.
  const screen::QueryScreen* prefilter = nullptr;

  const model::TopologyBlock& topology() const { return *facts.target.topology; }

  uint8_t target_element(size_t t) const {
    const auto overrides = facts.target.element_overrides;
    if (t < overrides.size() && overrides[t].present != 0) return overrides[t].atomic_number;
    return topology().atoms()[t].element;
  }

  bool target_atom_explicit(size_t t) const {
    const auto& rows = facts.target.query_rows;
    return rows && t < rows->atoms.size() && rows->atoms[t].predicate_origin == PredicateOrigin::Explicit;
  }
  bool target_bond_explicit(size_t b) const {
    const auto& rows = facts.target.query_rows;
    return rows && b < rows->bonds.size() && rows->bonds[b].predicate_origin == PredicateOrigin::Explicit;
  }

  // The identity part of the atom test: the predicate, or the carrier
  // record's element, charge, isotope and radicals.
  std::expected<bool, MatchError> identity(size_t q, size_t t) const {
    const QueryAtom& qa = query.atoms[q];
    if (qa.predicate_origin == PredicateOrigin::Explicit) {
      if (params.use_query_query_matches && target_atom_explicit(t))
        return query_behavior::atom_predicates_compatible(qa.predicate,
                                                          facts.target.query_rows->atoms[t].predicate);
      // An unspecified target centre that a stereo query may match is
      // tested as if chirality were off.
      const bool chirality = params.use_chirality && !(params.specified_stereo_query_matches_unspecified &&
                                                       !tetrahedral(topology().atoms()[t].properties.chiral_tag));
      return query_behavior::atom_predicate_matches(qa.predicate, t, facts, chirality, table);
    }
    const uint8_t element = qa.identity.atomic_number();
    if (element != target_element(t)) return false;
    const model::AtomProperties& qp = qa.properties;
    const model::AtomProperties& tp = topology().atoms()[t].properties;
    const uint16_t q_iso = qp.rare().isotope.value_or(0);
    const uint16_t t_iso = tp.rare().isotope.value_or(0);
    if (element == 0) return q_iso == 0 || t_iso == 0 || q_iso == t_iso;
    if (qp.formal_charge != 0 && qp.formal_charge != tp.formal_charge) return false;
    if (q_iso != 0 && q_iso != t_iso) return false;
    if (qp.radical_electrons != 0 && qp.radical_electrons != tp.radical_electrons) return false;
    return true;
  }

  // The prefilter's element and aromaticity requirement, read straight
  // from the target atom before any predicate dispatch.
  bool passes_element_test(size_t q, const model::Atom& ta) const {
    if (prefilter == nullptr) return true;
    const int16_t e = prefilter->atom_elements[q];
    if (e < 0) return true;
    const int8_t aromatic = prefilter->atom_aromatic[q];
    return ta.element == e && (aromatic < 0 || ta.properties.is_aromatic == (aromatic == 1));
  }

  // The target atoms that can pass query atom `q`'s element test, when the
  // target's screen lists atoms by kind; false when every atom is a
  // candidate. Within an element, aromatic atoms come first.
  bool element_candidates(size_t q, std::span<const uint32_t>& out) const {
    if (prefilter == nullptr || facts.target.screen == nullptr) return false;
    return facts.target.screen->atoms_of(prefilter->atom_elements[q], prefilter->atom_aromatic[q], out);
  }

  std::expected<bool, MatchError> atoms(size_t q, size_t t) const {
    const QueryAtom& qa = query.atoms[q];
    const model::Atom& ta = topology().atoms()[t];
    if (params.use_chirality && tetrahedral(qa.properties.chiral_tag) &&
        !params.specified_stereo_query_matches_unspecified && !tetrahedral(ta.properties.chiral_tag))
      return false;
    if (params.extra_atom_check_overrides_default_check && params.extra_atom_check)
      return (*params.extra_atom_check)(query, qa, facts.target, ta);
    if (!passes_element_test(q, ta)) return false;
    if (!BV_TRY(identity(q, t))) return false;
    if (!params.atom_properties.empty() &&
        !query_behavior::properties_agree(qa.properties.props, ta.properties.props, params.atom_properties))
      return false;
    if (params.extra_atom_check && !(*params.extra_atom_check)(query, qa, facts.target, ta)) return false;
    return true;
  }

  std::expected<bool, MatchError> bonds(size_t qb, size_t tb) const {
    const model::Bond& t = topology().bonds()[tb];
    const QueryBond& q = query.bonds[qb];
    const model::Bond& qbond = q.bond;
    if (params.use_chirality && qbond.order == BondOrder::Double && qbond.stereo > BondStereo::Any &&
        t.order == BondOrder::Double && !params.specified_stereo_query_matches_unspecified &&
        t.stereo <= BondStereo::Any)
      return false;
    if (params.extra_bond_check_overrides_default_check && params.extra_bond_check)
      return (*params.extra_bond_check)(q, t);
    const bool target_explicit = target_bond_explicit(tb);
    if (q.predicate_origin == PredicateOrigin::Explicit) {
      const bool holds = params.use_query_query_matches && target_explicit
                             ? query_behavior::bond_predicates_compatible(
                                   q.predicate, facts.target.query_rows->bonds[tb].predicate)
                             : BV_TRY(query_behavior::bond_predicate_matches(q.predicate, tb, facts));
      if (!holds) return false;
    } else {
      const BondOrder qo = qbond.order;
      const BondOrder to = t.order;
      const bool q_single_or_double = qo == BondOrder::Single || qo == BondOrder::Double;
      const bool t_single_or_double = to == BondOrder::Single || to == BondOrder::Double;
      bool relaxed = false;
      if (params.aromatic_matches_conjugated && !target_explicit) {
        relaxed = (qo == BondOrder::Aromatic &&
                   (to == BondOrder::Aromatic || (t_single_or_double && t.is_conjugated))) ||
                  (q_single_or_double && qbond.is_conjugated && to == BondOrder::Aromatic);
      }
      if (!relaxed && params.aromatic_matches_single_or_double && !target_explicit) {
        relaxed = (qo == BondOrder::Aromatic && (t_single_or_double || to == BondOrder::Aromatic)) ||
                  (q_single_or_double && to == BondOrder::Aromatic);
      }
      if (!relaxed && !(qo == BondOrder::Unspecified || to == BondOrder::Unspecified || qo == to))
        return false;
      if (relaxed) return finish_bond(q, t);
    }
    if (qbond.order == BondOrder::Dative && t.order == BondOrder::Dative) {
      if (!BV_TRY(identity(qbond.begin.value, t.begin.value)) ||
          !BV_TRY(identity(qbond.end.value, t.end.value)))
        return false;
    }
    return finish_bond(q, t);
  }

  bool finish_bond(const QueryBond& q, const model::Bond& t) const {
    if (!params.bond_properties.empty() &&
        !query_behavior::properties_agree(q.bond.properties, t.properties, params.bond_properties))
      return false;
    return !params.extra_bond_check || (*params.extra_bond_check)(q, t);
  }
};

// Whether target atom `t` may take query atom `q` beside the pairs already
// mapped (`images`: per query atom, its target atom or kUnmapped): enough
// neighbours, the atom test, and a bond passing the bond test to the image
// of every mapped neighbour.
std::expected<bool, MatchError> pair_fits(const PairTests& tests, const model::query::QueryAdjacency& rows,
                                          const model::Adjacency& adjacency, const std::vector<uint32_t>& images,
                                          uint32_t q, uint32_t t) {
  const auto& q_row = rows[q];
  const auto t_row = adjacency.neighbors(t);
  if (q_row.size() > t_row.size()) return false;
  if (!BV_TRY(tests.atoms(q, t))) return false;
  for (auto [o, b] : q_row) {
    const uint32_t image = images[o];
    if (image == kUnmapped) continue;
    const AdjacencyEntry* entry = nullptr;
    for (const AdjacencyEntry& e : t_row)
      if (e.neighbor.value == image) {
        entry = &e;
        break;
      }
    if (entry == nullptr) return false;
    if (!BV_TRY(tests.bonds(b, entry->bond.value))) return false;
  }
  return true;
}

// One depth of the search: the query atom it maps and where its candidate
// generation stands.
struct Cursor {
  uint32_t query_atom = kUnmapped;
  bool anchored = false;
  uint32_t anchor = 0;
  uint32_t row_position = 0;
  uint32_t target_next = 0;
  uint32_t target_atom = kUnmapped;  // the pair added at this depth, if any
};

// Per-thread buffers of the state machine.
struct Vf2Scratch {
  std::vector<uint32_t> core_q;
  std::vector<uint32_t> core_t;
  std::vector<uint32_t> stamp_q;
  std::vector<uint32_t> stamp_t;
  std::vector<uint32_t> query_order;
  std::vector<uint32_t> target_list;
  // The order query atoms are taken in, when it is not their index order.
  std::vector<uint32_t> search_order;
  std::vector<uint32_t> order_cost;
  std::vector<uint8_t> order_frontier;
  std::vector<Cursor> stack;
  // The first-mapping walk's anchor and next row entry per position.
  std::vector<uint32_t> walk_anchor;
  std::vector<uint32_t> walk_cursor;
  size_t held_bytes() const {
    return (core_q.capacity() + core_t.capacity() + stamp_q.capacity() + stamp_t.capacity()) * 4;
  }
};

// The buffers of recursive root searches, a lease apart from the search
// they run within.
struct RootScratch : Vf2Scratch {};

class Vf2 {
 public:
  // `order`, when given, lists every query atom once: the search takes them
  // in that order instead of by index.
  Vf2(const PairTests& tests, const model::query::QueryAdjacency& rows, Vf2Scratch& s,
      const TargetGroupMap& groups, UniquenessSet& unique, MatchSink& sink, InterruptWatch& interrupts,
      const uint32_t* order = nullptr)
      : tests_(tests),
        rows_(rows),
        adjacency_(tests.topology().adjacency()),
        nq_(rows.size()),
        nt_(tests.topology().atom_count()),
        s_(s),
        groups_(groups),
        unique_(unique),
        sink_(sink),
        interrupts_(interrupts),
        order_(order) {
    s_.core_q.assign(nq_, kUnmapped);
    s_.stamp_q.assign(nq_, 0);
    // The target-sized rows are left clean by every search (see the
    // destructor), so only their growth is filled.
    if (s_.core_t.size() < nt_) {
      s_.core_t.resize(nt_, kUnmapped);
      s_.stamp_t.resize(nt_, 0);
    }
    s_.query_order.resize(nq_);
    for (size_t i = 0; i < nq_; ++i) s_.query_order[i] = static_cast<uint32_t>(i);
    s_.target_list.resize(nq_);
  }

  Vf2(const Vf2&) = delete;
  Vf2& operator=(const Vf2&) = delete;
  ~Vf2() { release_pairs(); }

  std::expected<void, MatchError> run(std::optional<Seed> seed) {
    std::vector<Cursor>& stack = s_.stack;
    stack.clear();
    if (seed) {
      const auto [q, t] = *seed;
      if (q >= nq_ || t >= nt_ || rows_[q].size() > adjacency_.neighbors(t).size()) return {};
      if (!BV_TRY(tests_.atoms(q, t))) return {};
      add_pair(q, t);
      seed_ = *seed;
      if (core_len_ == nq_) return complete();
    }
    stack.push_back(Cursor{});
    while (!stack.empty()) {
      Cursor& c = stack.back();
      if (c.target_atom != kUnmapped) {
        remove_pair(c.query_atom, c.target_atom);
        c.target_atom = kUnmapped;
      }
      if (stop_) break;
      bool found = false;
      uint32_t t = 0;
      while (next_pair(c, t)) {
        if (interrupts_.stop_requested()) {
          interrupted_ = true;
          stop_ = true;
          break;
        }
        auto ok = feasible(c.query_atom, t);
        if (!ok) return std::unexpected(std::move(ok).error());
        if (*ok) {
          found = true;
          break;
        }
      }
      if (!found || stop_) {
        stack.pop_back();
        continue;
      }
      c.target_atom = t;
      add_pair(c.query_atom, t);
      if (core_len_ == nq_) {
        if (auto r = complete(); !r) return r;
        continue;
      }
      if (t2_len_ < t1_len_) continue;
      stack.push_back(Cursor{});
    }
    if (interrupted_) return std::unexpected(MatchError::Interrupted{});
    return {};
  }

 private:
  // Takes back the pairs a stopped or failed search left mapped, newest
  // first, as the depth stamps require.
  void release_pairs() {
    for (size_t i = s_.stack.size(); i-- > 0;) {
      Cursor& c = s_.stack[i];
      if (c.target_atom == kUnmapped) continue;
      remove_pair(c.query_atom, c.target_atom);
      c.target_atom = kUnmapped;
    }
    if (seed_) remove_pair(seed_->first, seed_->second);
    seed_.reset();
  }

  std::expected<void, MatchError> complete() {
    for (size_t q = 0; q < nq_; ++q) s_.target_list[q] = s_.core_q[q];
    const Verdict v = BV_TRY(final_check(tests_.facts.target, tests_.query, tests_.params, s_.query_order,
                                         s_.target_list, groups_, unique_));
    if (v == Verdict::Accept) {
      ++sink_.count;
      if (!sink_.count_only)
        sink_.target_atoms.insert(sink_.target_atoms.end(), s_.target_list.begin(), s_.target_list.end());
      const uint64_t max = tests_.params.max_matches;
      if (max != 0 && sink_.count >= max) stop_ = true;
    }
    return {};
  }

  bool next_pair(Cursor& c, uint32_t& t) {
    if (c.query_atom == kUnmapped) {
      const bool unanchored = core_len_ >= t1_len_ || core_len_ >= t2_len_;
      uint32_t chosen = kUnmapped;
      for (uint32_t i = 0; i < nq_; ++i) {
        const uint32_t q = order_ != nullptr ? order_[i] : i;
        if (s_.core_q[q] != kUnmapped) continue;
        if (unanchored || s_.stamp_q[q] != 0) {
          chosen = q;
          break;
        }
      }
      if (chosen == kUnmapped) return false;
      c.query_atom = chosen;
      c.anchored = !unanchored;
      if (c.anchored) {
        for (auto [nbr, bond] : rows_[chosen]) {
          (void)bond;
          if (s_.core_q[nbr] != kUnmapped) {
            c.anchor = s_.core_q[nbr];
            break;
          }
        }
      }
    }
    if (c.anchored) {
      const auto row = adjacency_.neighbors(c.anchor);
      while (c.row_position < row.size()) {
        const uint32_t cand = row[c.row_position++].neighbor.value;
        if (s_.core_t[cand] == kUnmapped) {
          t = cand;
          return true;
        }
      }
      return false;
    }
    while (c.target_next < nt_) {
      const uint32_t cand = c.target_next++;
      if (s_.core_t[cand] == kUnmapped) {
        t = cand;
        return true;
      }
    }
    return false;
  }

  std::expected<bool, MatchError> feasible(uint32_t q, uint32_t t) const {
    return pair_fits(tests_, rows_, adjacency_, s_.core_q, q, t);
  }

  void add_pair(uint32_t q, uint32_t t) {
    const uint32_t d = static_cast<uint32_t>(++core_len_);
    if (s_.stamp_q[q] == 0) {
      s_.stamp_q[q] = d;
      ++t1_len_;
    }
    if (s_.stamp_t[t] == 0) {
      s_.stamp_t[t] = d;
      ++t2_len_;
    }
    s_.core_q[q] = t;
    s_.core_t[t] = q;
    for (auto [nbr, bond] : rows_[q]) {
      (void)bond;
      if (s_.stamp_q[nbr] == 0) {
        s_.stamp_q[nbr] = d;
        ++t1_len_;
      }
    }
    for (const AdjacencyEntry& e : adjacency_.neighbors(t)) {
      if (s_.stamp_t[e.neighbor.value] == 0) {
        s_.stamp_t[e.neighbor.value] = d;
        ++t2_len_;
      }
    }
  }

  void remove_pair(uint32_t q, uint32_t t) {
    const uint32_t d = static_cast<uint32_t>(core_len_);
    if (s_.stamp_q[q] == d) {
      s_.stamp_q[q] = 0;
      --t1_len_;
    }
    if (s_.stamp_t[t] == d) {
      s_.stamp_t[t] = 0;
      --t2_len_;
    }
    for (auto [nbr, bond] : rows_[q]) {
      (void)bond;
      if (s_.stamp_q[nbr] == d) {
        s_.stamp_q[nbr] = 0;
        --t1_len_;
      }
    }
    for (const AdjacencyEntry& e : adjacency_.neighbors(t)) {
      if (s_.stamp_t[e.neighbor.value] == d) {
        s_.stamp_t[e.neighbor.value] = 0;
        --t2_len_;
      }
    }
    s_.core_q[q] = kUnmapped;
    s_.core_t[t] = kUnmapped;
    --core_len_;
  }

  const PairTests& tests_;
  const model::query::QueryAdjacency& rows_;
  const model::Adjacency& adjacency_;
  size_t nq_;
  size_t nt_;
  Vf2Scratch& s_;
  const TargetGroupMap& groups_;
  UniquenessSet& unique_;
  MatchSink& sink_;
  InterruptWatch& interrupts_;
  const uint32_t* order_;
  size_t core_len_ = 0;
  size_t t1_len_ = 0;
  size_t t2_len_ = 0;
  bool stop_ = false;
  bool interrupted_ = false;
  std::optional<Seed> seed_;
};

// The whole acceptance of a one-atom mapping.
std::expected<bool, MatchError> accepts_alone(const PairTests& tests, uint32_t t, const TargetGroupMap& groups,
                                              UniquenessSet& unique) {
  const uint32_t query_atom = 0;
  const Verdict v = BV_TRY(final_check(tests.facts.target, tests.query, tests.params,
                                       std::span<const uint32_t>(&query_atom, 1),
                                       std::span<const uint32_t>(&t, 1), groups, unique));
  return v == Verdict::Accept;
}

// Whether the acceptance of a whole match holds for every one-atom mapping:
// each target atom is visited once, so none repeats an atom set, and
// without generic groups, a final callback or stereo nothing else rejects.
bool every_single_atom_accepted(const SubstructMatchParams& params) {
  return !params.use_chirality && !params.use_generic_matchers && !params.extra_final_check;
}

// A one-atom query needs no state machine: each target atom, in order, is a
// whole mapping of its own. Finds what the general search finds, in the same
// order.
std::expected<void, MatchError> match_single_atom(const PairTests& tests, const model::query::QueryAdjacency& rows,
                                                  const TargetGroupMap& groups, UniquenessSet& unique,
                                                  MatchSink& sink, InterruptWatch& interrupts) {
  const model::Adjacency& adjacency = tests.topology().adjacency();
  const size_t nt = tests.topology().atom_count();
  const size_t degree = rows.empty() ? 0 : rows[0].size();
  const uint64_t max = tests.params.max_matches;
  const bool accept_all = every_single_atom_accepted(tests.params);
  // Whether the search is done after target atom `t`.
  const auto take = [&](uint32_t t) -> std::expected<bool, MatchError> {
    if (interrupts.stop_requested()) return std::unexpected(MatchError::Interrupted{});
    if (degree > adjacency.neighbors(t).size()) return false;
    if (!BV_TRY(tests.atoms(0, t))) return false;
    if (!accept_all && !BV_TRY(accepts_alone(tests, t, groups, unique))) return false;
    ++sink.count;
    if (!sink.count_only) sink.target_atoms.push_back(t);
    return max != 0 && sink.count >= max;
  };
  // Each one-atom mapping stands alone, so a count does not depend on the
  // order in which the candidates come.
  std::span<const uint32_t> candidates;
  if (sink.count_only && tests.element_candidates(0, candidates)) {
    for (const uint32_t t : candidates)
      if (BV_TRY(take(t))) break;
    return {};
  }
  for (uint32_t t = 0; t < nt; ++t)
    if (BV_TRY(take(t))) break;
  return {};
}

// Whether the first complete mapping a search finds decides it: it counts
// at most one match, and nothing that judges a whole mapping can reject one
// (the uniqueness of a first match holds by itself). Without callbacks, so
// that no caller sees its tests asked in another order or number.
bool first_mapping_decides(const SubstructMatchParams& params, const MatchSink& sink) {
  return sink.count_only && params.max_matches == 1 && every_single_atom_accepted(params) &&
         !params.extra_atom_check && !params.extra_bond_check;
}

// Per position of `order` after the first, the earliest position of an atom
// bonded to it; false when a position has none (the query is in pieces).
bool anchor_positions(const model::query::QueryAdjacency& rows, std::span<const uint32_t> order,
                      std::vector<uint32_t>& anchor, std::vector<uint32_t>& position_of) {
  position_of.assign(order.size(), kUnmapped);
  for (size_t k = 0; k < order.size(); ++k) position_of[order[k]] = static_cast<uint32_t>(k);
  anchor.assign(order.size(), 0);
  for (size_t k = 1; k < order.size(); ++k) {
    uint32_t best = kUnmapped;
    for (auto [nbr, bond] : rows[order[k]]) {
      (void)bond;
      if (nbr < position_of.size() && position_of[nbr] < k) best = std::min(best, position_of[nbr]);
    }
    if (best == kUnmapped) return false;
    anchor[k] = best;
  }
  return true;
}

// Whether a connected query has one mapping, for a search that the first
// mapping decides: each atom of `order` after the first is taken among the
// unmapped neighbours of its anchor's image, with the pair test of the
// general search, and the first complete mapping ends the walk. The target
// rows are left clean, as the general search leaves them.
class FirstMappingWalk {
 public:
  FirstMappingWalk(const PairTests& tests, const model::query::QueryAdjacency& rows, Vf2Scratch& s,
                   std::span<const uint32_t> order, InterruptWatch& interrupts)
      : tests_(tests),
        rows_(rows),
        adjacency_(tests.topology().adjacency()),
        s_(s),
        order_(order),
        interrupts_(interrupts) {
    const size_t nt = tests.topology().atom_count();
    s_.core_q.assign(rows.size(), kUnmapped);
    if (s_.core_t.size() < nt) {
      s_.core_t.resize(nt, kUnmapped);
      s_.stamp_t.resize(nt, 0);
    }
    s_.walk_cursor.assign(order.size(), 0);
  }
  FirstMappingWalk(const FirstMappingWalk&) = delete;
  FirstMappingWalk& operator=(const FirstMappingWalk&) = delete;
  ~FirstMappingWalk() { unmap_from(0); }

  // Only whether a mapping exists is asked, so the root's candidates may
  // come in any order.
  std::expected<bool, MatchError> run() {
    const uint32_t root = order_[0];
    std::span<const uint32_t> candidates;
    if (tests_.element_candidates(root, candidates)) {
      for (const uint32_t t : candidates)
        if (BV_TRY(maps_from(root, t))) return true;
      return false;
    }
    const uint32_t nt = static_cast<uint32_t>(tests_.topology().atom_count());
    for (uint32_t t = 0; t < nt; ++t)
      if (BV_TRY(maps_from(root, t))) return true;
    return false;
  }

 private:
  // Whether a whole mapping grows from the root placed at `t`; the walk is
  // left clean when none does.
  std::expected<bool, MatchError> maps_from(uint32_t root, uint32_t t) {
    if (interrupts_.stop_requested()) return std::unexpected(MatchError::Interrupted{});
    if (!BV_TRY(pair_fits(tests_, rows_, adjacency_, s_.core_q, root, t))) return false;
    map(root, t);
    mapped_ = 1;
    if (BV_TRY(extend())) return true;
    unmap_from(0);
    return false;
  }

  // Places the positions after the root; true once all are placed.
  std::expected<bool, MatchError> extend() {
    const size_t n = order_.size();
    if (n == 1) return true;
    size_t k = 1;
    s_.walk_cursor[1] = 0;
    while (k > 0) {
      const uint32_t q = order_[k];
      const auto row = adjacency_.neighbors(s_.core_q[order_[s_.walk_anchor[k]]]);
      bool placed = false;
      while (!placed && s_.walk_cursor[k] < row.size()) {
        const uint32_t candidate = row[s_.walk_cursor[k]++].neighbor.value;
        if (s_.core_t[candidate] != kUnmapped) continue;
        if (interrupts_.stop_requested()) return std::unexpected(MatchError::Interrupted{});
        if (!BV_TRY(pair_fits(tests_, rows_, adjacency_, s_.core_q, q, candidate))) continue;
        map(q, candidate);
        mapped_ = k + 1;
        placed = true;
      }
      if (placed) {
        if (++k == n) return true;
        s_.walk_cursor[k] = 0;
        continue;
      }
      // Back to the previous position, which tries its next candidate.
      --k;
      if (k > 0) unmap_from(k);
    }
    return false;
  }

  void map(uint32_t q, uint32_t t) {
    s_.core_q[q] = t;
    s_.core_t[t] = q;
  }
  // Takes back the pairs of positions `from` onwards.
  void unmap_from(size_t from) {
    for (size_t k = from; k < mapped_; ++k) {
      const uint32_t q = order_[k];
      s_.core_t[s_.core_q[q]] = kUnmapped;
      s_.core_q[q] = kUnmapped;
    }
    mapped_ = std::min(mapped_, from);
  }

  const PairTests& tests_;
  const model::query::QueryAdjacency& rows_;
  const model::Adjacency& adjacency_;
  Vf2Scratch& s_;
  std::span<const uint32_t> order_;
  InterruptWatch& interrupts_;
  size_t mapped_ = 0;
};

// The rarest-first order from counts taken here, for a target whose caller
// keeps none; apart, so that searches given counts do not clear a screen.
void order_by_own_counts(const model::query::QueryAdjacency& rows,
                         const screen::QueryScreen& prefilter,
                         const model::TopologyBlock& topology, Vf2Scratch& scratch) {
  const screen::TargetScreen counts = screen::TargetScreen::of(topology);
  rarest_first_order(rows, prefilter, counts, scratch.search_order, scratch.order_cost, scratch.order_frontier);
}

}  // namespace

TargetGroupMap target_group_map(const PreparedTarget& facts, const SubstructMatchParams& params) {
  TargetGroupMap groups;
  if (params.use_enhanced_stereo) {
    const auto& target_groups = facts.target.topology->stereo_groups();
    for (size_t g = 0; g < target_groups.size(); ++g) {
      if (target_groups[g].kind == model::StereoGroupKind::Absolute) continue;
      for (AtomId a : target_groups[g].atoms) groups[a.value] = g;
    }
  }
  return groups;
}

std::expected<void, MatchError> run_match_search(const PreparedTarget& facts, const QueryGraph& query,
                                                 const SubstructMatchParams& params,
                                                 const RecursiveMatchTable* table,
                                                 const CompiledAdjacency* compiled, MatchSink& sink,
                                                 std::optional<Seed> seed,
                                                 const screen::QueryScreen* prefilter) {
  sink.query_atoms = query.atoms.size();
  sink.count = 0;
  sink.target_atoms.clear();
  const size_t nq = query.atoms.size();
  const size_t nt = facts.target.atom_count();
  if (nq == 0 || nq > nt) return {};
  const TargetGroupMap groups = target_group_map(facts, params);
  UniquenessSet unique;
  const PairTests tests{query, facts, params, table, prefilter};
  const model::query::QueryAdjacency& rows = compiled != nullptr ? compiled->rows : query.adjacency;
  InterruptWatch interrupts;
  if (nq == 1 && !seed) return match_single_atom(tests, rows, groups, unique, sink, interrupts);
  ScratchLease<Vf2Scratch> lease(nt);
  Vf2Scratch& scratch = lease.get();
  const uint32_t* order = nullptr;
  if (sink.count_only && !seed && prefilter != nullptr) {
    if (facts.target.screen != nullptr)
      rarest_first_order(rows, *prefilter, *facts.target.screen, scratch.search_order, scratch.order_cost,
                         scratch.order_frontier);
    else
      order_by_own_counts(rows, *prefilter, *facts.target.topology, scratch);
    order = scratch.search_order.data();
    const std::span<const uint32_t> walk_order(scratch.search_order);
    if (first_mapping_decides(params, sink) &&
        anchor_positions(rows, walk_order, scratch.walk_anchor, scratch.order_cost)) {
      FirstMappingWalk walk(tests, rows, scratch, walk_order, interrupts);
      sink.count = BV_TRY(walk.run()) ? 1 : 0;
      return {};
    }
  }
  Vf2 search(tests, rows, scratch, groups, unique, sink, interrupts, order);
  return search.run(seed);
}

std::expected<bool, MatchError> root_occurs_at(const PreparedTarget& facts, const QueryGraph& query,
                                               const SubstructMatchParams& params,
                                               const RecursiveMatchTable* table, uint32_t root, uint32_t t) {
  const size_t nq = query.atoms.size();
  const size_t nt = facts.target.atom_count();
  if (root >= nq || nq > nt || t >= nt) return false;
  // Most atoms fail the root's own test; only those that pass pay for a
  // search.
  const size_t root_degree = root < query.adjacency.size() ? query.adjacency[root].size() : 0;
  if (root_degree > facts.target.topology->adjacency().neighbors(t).size()) return false;
  const PairTests tests{query, facts, params, table};
  if (!BV_TRY(tests.atoms(root, t))) return false;
  const TargetGroupMap groups = target_group_map(facts, params);
  UniquenessSet unique;
  if (nq == 1) return accepts_alone(tests, t, groups, unique);
  MatchSink sink;
  sink.count_only = true;
  InterruptWatch interrupts;
  // Root searches run inside the outer search, whose lease holds the
  // ordinary buffers.
  ScratchLease<RootScratch> lease(nt);
  Vf2 search(tests, query.adjacency, lease.get(), groups, unique, sink, interrupts);
  BV_TRY(search.run(Seed{root, t}));
  return sink.count > 0;
}

std::expected<std::vector<uint32_t>, MatchError> find_roots(const PreparedTarget& facts,
                                                            const QueryGraph& query,
                                                            const SubstructMatchParams& params,
                                                            const RecursiveMatchTable* table, uint32_t root) {
  std::vector<uint32_t> roots;
  const size_t nt = facts.target.atom_count();
  if (root >= query.atoms.size() || query.atoms.size() > nt) return roots;
  InterruptWatch interrupts;
  for (uint32_t t = 0; t < nt; ++t) {
    if (interrupts.stop_requested()) return std::unexpected(MatchError::Interrupted{});
    if (BV_TRY(root_occurs_at(facts, query, params, table, root, t))) roots.push_back(t);
  }
  return roots;
}

}  // namespace brevantis::search::matcher
