#include "mcs/find_mcs.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "mcs/enumerate.hpp"
#include "mcs/growth.hpp"
#include "mcs/result_query.hpp"
#include "mcs/state_error.hpp"

namespace brevantis::mcs {
namespace {

// The targets of h = ceiling(n x threshold) - 1, within 1 .. n - 1.
size_t threshold_count(size_t n, double threshold) {
  const double c = std::ceil(static_cast<double>(n) * threshold);
  int64_t ci = 0;
  if (std::isnan(c)) {
    ci = 0;
  } else if (c >= 9.2e18) {
    ci = INT64_MAX;
  } else if (c <= -9.2e18) {
    ci = INT64_MIN;
  } else {
    ci = static_cast<int64_t>(c);
  }
  int64_t h = ci == INT64_MIN ? INT64_MIN : ci - 1;
  h = std::max<int64_t>(h, 1);
  h = std::min<int64_t>(h, static_cast<int64_t>(n) - 1);
  return static_cast<size_t>(h);
}

McsParameters normalized(McsParameters p) {
  McsAtomCompareParameters& a = p.atom_compare_parameters;
  McsBondCompareParameters& b = p.bond_compare_parameters;
  if (a.match_chiral_tag) b.match_stereo = true;
  if (a.complete_rings_only) {
    b.ring_matches_ring_only = true;
    b.complete_rings_only = true;
    a.ring_matches_ring_only = true;
  } else if (b.complete_rings_only) {
    b.ring_matches_ring_only = true;
  }
  // The result query of a strict search holds every ring bond to a ring
  // bond; a search that paired ring bonds with chain bonds would report
  // queries that miss their own inputs.
  if (b.match_fused_rings_strict) b.ring_matches_ring_only = true;
  return p;
}

// Whether the fragment holds every ring it touches whole.
std::expected<bool, McsError> complete_rings_pass(const McsSeed& f, const McsInputView& query,
                                                  const McsParameters& params) {
  const rings::RingInfo& info = *query.ring_info;
  if (info.num_rings() == 0) return true;
  const model::TopologyBlock& qm = *query.topology;
  std::vector<uint8_t> touched(info.num_rings(), 0);
  std::vector<uint8_t> in_f(qm.bond_count(), 0);
  bool any_touched = false;
  for (size_t b : f.bonds) {
    if (b >= qm.bond_count()) return std::unexpected(state_error(McsStateError::BondOutOfRange{"query", b}));
    in_f[b] = 1;
    const auto rs = info.bond_rings_of(qm.bonds()[b].id.value);
    if (rs.size() != 1) continue;
    if (rs[0] >= info.num_rings()) return std::unexpected(McsError::RingOutOfRange{rs[0]});
    touched[rs[0]] = 1;
    any_touched = true;
  }
  for (size_t r = 0; r < info.num_rings(); ++r) {
    if (!touched[r]) continue;
    for (size_t b : info.bond_rings[r]) {
      bool other_touched = false;
      for (size_t s : info.bond_rings_of(b))
        other_touched = other_touched || (s != r && s < touched.size() && touched[s]);
      if (!other_touched && (b >= in_f.size() || !in_f[b])) return false;
    }
  }
  if (params.atom_compare_parameters.complete_rings_only) {
    for (size_t a : f.atoms) {
      if (a >= qm.atom_count())
        return std::unexpected(state_error(McsStateError::AtomOutOfRange{"query", a}));
      const auto rs = info.atom_rings_of(qm.atoms()[a].id.value);
      if (rs.empty()) continue;
      bool in_touched = false;
      for (size_t r : rs) in_touched = in_touched || (r < touched.size() && touched[r]);
      if (!in_touched) return false;
    }
  }
  if (!any_touched) {
    std::vector<uint8_t> marked(info.num_rings(), 0);
    bool any_marked = false;
    for (size_t b : f.bonds) {
      const auto rs = info.bond_rings_of(qm.bonds()[b].id.value);
      if (rs.size() < 2) continue;
      for (size_t r : rs) {
        if (r >= marked.size()) return std::unexpected(McsError::RingOutOfRange{r});
        marked[r] = 1;
        any_marked = true;
      }
    }
    if (any_marked) {
      bool one_whole = false;
      for (size_t r = 0; r < marked.size() && !one_whole; ++r) {
        if (!marked[r]) continue;
        bool all = true;
        for (size_t b : info.bond_rings[r]) all = all && b < in_f.size() && in_f[b];
        one_whole = all;
      }
      if (!one_whole) return false;
    }
  }
  return true;
}

// Growth steps after which `find_mcs` engages the aids of long searches:
// most searches end sooner, and would spend more on setting the aids up
// than they gain.
constexpr size_t kPlainSteps = 2048;

// What pays only in a long search: fragments remembered up to shape, the
// label ceiling, the twins of inserted seeds, the region test (which
// reads the memo) and the lower bonds seeds could take back. Each only
// prunes work whose outcome is already known,
// so engaging them midway changes nothing but the time; they need the
// final mapping check to be inherited, and the twins need equal results
// not to be collected.
struct LongSearchAids {
  std::optional<LabelBound> label_bound;
  std::optional<RestorableBonds> restorable;
  VisitedSeeds visited;

  void engage(SearchContext& ctx) {
    if (ctx.memo == nullptr) return;
    ctx.memo->remember_shapes();
    label_bound.emplace(*ctx.query, ctx.targets, ctx.tables, ctx.threshold);
    ctx.label_bound = &*label_bound;
    if (!ctx.params->store_all) ctx.visited = &visited;
    // A seed that takes back a lower bond is judged by fragments judged
    // before; that holds while the best only grows in the order the bounds
    // compare, and every larger fragment found would have replaced it.
    const McsParameters& p = *ctx.params;
    if (!p.store_all && p.maximize_bonds && !p.bond_compare_parameters.complete_rings_only) {
      restorable.emplace(*ctx.query, ctx.targets, ctx.tables);
      ctx.restorable = &*restorable;
    }
  }
};

// Where a retained result came from: the query's input position and its
// targets' positions in the iteration's order.
struct SourceContext {
  size_t query = 0;
  std::vector<size_t> targets;

  bool operator==(const SourceContext&) const = default;
};

struct Stored {
  McsFragment fragment;
  SourceContext source;
};

class Search {
 public:
  Search(std::span<const McsInputView> inputs, const McsParameters& params, size_t plain_steps)
      : inputs_(inputs.begin(), inputs.end()), params_(normalized(params)), plain_steps_(plain_steps) {}

  std::expected<McsResult, McsError> run() {
    const size_t n = inputs_.size();
    if (n < 2) return std::unexpected(state_error(McsStateError::TooFewInputs{n}));
    if (params_.threshold > 1.0) return std::unexpected(state_error(McsStateError::ThresholdAboveOne{}));
    const size_t h = threshold_count(n, params_.threshold);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](size_t i) { return inputs_[i].bond_count(); });
    size_t p0 = n - h;
    for (size_t p = 0; p < n - h; ++p) {
      if (inputs_[order[p]].atom_count() > 0) {
        p0 = p;
        break;
      }
    }
    start_ = std::chrono::steady_clock::now();
    // Every input is seen with ring information, empty where it has none.
    for (McsInputView& v : inputs_) {
      if (v.ring_info == nullptr || !v.ring_info->initialized) {
        empty_rings_.push_back(
            rings::RingInfo::new_(rings::RingFindType::Other, v.atom_count(), v.bond_count()));
        v.ring_info = &empty_rings_.back();
      }
    }
    McsResult result;
    if (p0 >= n - h) return result;

    for (size_t i = p0; i < n - h; ++i) {
      const size_t query_pos = order[p0];
      std::vector<size_t> target_pos;
      for (size_t p = 0; p < n; ++p)
        if (p != p0) target_pos.push_back(order[p]);
      std::vector<McsInputView> targets;
      for (size_t t : target_pos) targets.push_back(inputs_[t]);
      std::vector<McsMatchTables> tables;
      for (const McsInputView& t : targets)
        tables.push_back(BV_TRY(build_match_tables(params_, inputs_[query_pos], t)));
      const bool inherited = mapping_check_is_inherited(params_);
      FragmentMemo memo(inputs_[query_pos], tables);
      SearchContext ctx{&inputs_[query_pos], targets, tables, h, &params_, inherited ? &memo : nullptr};
      WalkBuffers walk;
      MappingBuffers mapping;
      ctx.walk = &walk;
      ctx.mapping = &mapping;
      LongSearchAids aids;
      McsSeedSet set = BV_TRY(enumerate_seeds(ctx, 0));
      last_single_atom_ = set.single_atom;
      const bool no_seeds = set.seeds.empty();
      found_ = false;
      if (!no_seeds) BV_TRY(seed_loop(set, ctx, aids, query_pos, target_pos));
      if (found_) source_ = SourceContext{query_pos, target_pos};
      bool fell_back = false;
      if (best_.bonds.empty()) {
        fell_back = true;
        BV_TRY(fallback(ctx, !no_seeds, query_pos, target_pos));
      }
      // The result query reads the tables of the iteration it came from;
      // nothing reads this iteration's after this point.
      if (source_ && *source_ == SourceContext{query_pos, target_pos}) {
        source_tables_ = std::move(tables);
        tables_source_ = source_;
      }
      if (!fell_back && i + 1 < n - h) std::swap(order[p0], order[i + 1]);
      if (no_seeds || timed_out_) break;
    }

    result.atom_count = best_.atoms.size();
    result.bond_count = best_.bonds.size();
    result.completed = !timed_out_;
    if (best_.bonds.empty() && !last_single_atom_) return result;
    if (!params_.store_all) {
      if (!source_) return std::unexpected(McsError::ResultContextMissing{});
      auto [graph, smarts] = BV_TRY(result_query(best_, *source_));
      result.query = std::move(graph);
      result.smarts = std::move(smarts);
      return result;
    }
    for (const auto& [key, stored] : degenerate_) {
      (void)key;
      auto [graph, smarts] = BV_TRY(result_query(stored.fragment, stored.source));
      result.degenerate.try_emplace(std::move(smarts), std::move(graph));
    }
    return result;
  }

 private:
  std::expected<std::pair<model::query::QueryGraph, std::string>, McsError> result_query(
      const McsFragment& fragment, const SourceContext& source) {
    std::vector<McsInputView> targets;
    for (size_t t : source.targets) targets.push_back(inputs_[t]);
    if (tables_source_ == source)
      return build_result_query(fragment, inputs_[source.query], targets, source_tables_, params_);
    std::vector<McsMatchTables> tables;
    for (const McsInputView& t : targets)
      tables.push_back(BV_TRY(build_match_tables(params_, inputs_[source.query], t)));
    return build_result_query(fragment, inputs_[source.query], targets, tables, params_);
  }

  bool out_of_time() const {
    if (params_.timeout == 0) return false;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const auto us =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    return static_cast<uint64_t>(us) > uint64_t{params_.timeout} * 1'000'000;
  }

  std::expected<void, McsError> seed_loop(McsSeedSet& set, SearchContext& ctx, LongSearchAids& aids,
                                          size_t query_pos, const std::vector<size_t>& target_pos) {
    SeedList& list = set.seeds;
    for (size_t steps = 0;; ++steps) {
      if (steps == plain_steps_) aids.engage(ctx);
      if (list.empty()) return {};
      // A bondless initial seed reports a bound of 0, which an empty best
      // must not be taken to have reached.
      if (!best_.atoms.empty() && best_.bonds.size() == set.bond_bound) return {};
      McsSeed s = std::move(list.front());
      list.pop_front();
      BV_TRY(grow_seed(s, list, best_.bonds.size(), best_.atoms.size(), ctx));
      auto it = list.begin();
      while (it != list.end() && it->bonds.size() > s.bonds.size()) ++it;
      const bool finished = s.stage == McsSeed::kFinished;
      const auto placed = list.insert(it, std::move(s));
      BV_TRY(best_check(list.front(), query_pos, target_pos));
      if (finished) list.erase(placed);
      if (out_of_time()) {
        timed_out_ = true;
        return {};
      }
    }
  }

  std::expected<void, McsError> best_check(const McsSeed& f, size_t query_pos,
                                           const std::vector<size_t>& target_pos) {
    if (!f.inserted) return {};
    const size_t a = f.atoms.size(), b = f.bonds.size();
    const size_t ba = best_.atoms.size(), bb = best_.bonds.size();
    bool better = false, equal = a == ba && b == bb;
    if (params_.maximize_bonds) {
      better = b > bb || (b == bb && a > ba);
    } else {
      better = a > ba || (a == ba && b > bb);
    }
    if (!better && !(equal && params_.store_all)) return {};
    if (params_.bond_compare_parameters.complete_rings_only && (a > 0 || b > 0) &&
        !BV_TRY(complete_rings_pass(f, inputs_[query_pos], params_)))
      return {};
    best_ = McsFragment{f.atoms, f.bonds};
    found_ = true;
    if (params_.store_all) {
      if (better) degenerate_.clear();
      std::vector<size_t> key = f.bonds;
      std::ranges::sort(key);
      degenerate_.try_emplace(std::move(key), Stored{best_, SourceContext{query_pos, target_pos}});
    }
    return {};
  }

  std::expected<void, McsError> fallback(const SearchContext& ctx, bool pass0_had_seeds, size_t query_pos,
                                         const std::vector<size_t>& target_pos) {
    best_ = McsFragment{};
    source_.reset();
    McsSeedSet set = BV_TRY(enumerate_seeds(ctx, 1));
    last_single_atom_ = set.single_atom;
    if (pass0_had_seeds && !set.seeds.empty()) {
      const McsSeed& g = set.seeds.front();
      bool refused = false;
      if (params_.bond_compare_parameters.complete_rings_only && g.bonds.size() == 1) {
        const McsInputView& q = *ctx.query;
        refused = q.ring_info->num_bond_rings(q.topology->bonds()[g.bonds[0]].id.value) > 0;
      }
      if (!refused) {
        best_ = McsFragment{g.atoms, g.bonds};
        source_ = SourceContext{query_pos, target_pos};
      }
    }
    if (!source_ && set.single_atom) {
      best_ = McsFragment{{*set.single_atom}, {}};
      source_ = SourceContext{query_pos, target_pos};
    }
    return {};
  }

  std::vector<McsInputView> inputs_;
  McsParameters params_;
  size_t plain_steps_;
  std::deque<rings::RingInfo> empty_rings_;
  std::chrono::steady_clock::time_point start_;
  McsFragment best_;
  std::optional<SourceContext> source_;
  // The tables of the last iteration that set `source_`, and its context.
  std::vector<McsMatchTables> source_tables_;
  std::optional<SourceContext> tables_source_;
  std::map<std::vector<size_t>, Stored> degenerate_;
  std::optional<size_t> last_single_atom_;
  bool found_ = false;
  bool timed_out_ = false;
};

}  // namespace

std::expected<McsResult, McsError> find_mcs(std::span<const McsInputView> inputs,
                                            const McsParameters& parameters) {
  return Search(inputs, parameters, kPlainSteps).run();
}

std::expected<McsResult, McsError> find_mcs_with_aids_after(std::span<const McsInputView> inputs,
                                                            const McsParameters& parameters,
                                                            size_t plain_steps) {
  return Search(inputs, parameters, plain_steps).run();
}

}  // namespace brevantis::mcs
