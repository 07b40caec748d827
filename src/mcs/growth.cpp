/*
 * Grows query fragments by the bonds at their edge and keeps the children that enough targets
 * hold. `grow_seed` first tries the child that takes the whole frontier, then `partial_children`
 * tries smaller parts of it, at once if the whole child failed and otherwise at the seed's next
 * turn. `match_seed` judges a child target by target, stretching the mapping cached from its
 * parent and falling back to a search when that fails. Children that matched go into the shared
 * list in descending bond count. Size bounds run ahead of these tests, because a bound costs far
 * less than a mapping search.
 */
#include "mcs/growth.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "mcs/state_error.hpp"

namespace brevantis::mcs {
namespace {

// Extends a cached mapping over the seed's bonds it does not cover yet,
// greedily; false when some bond finds no image.
std::expected<bool, McsError> extend_match(TargetMatch& e, const McsSeed& seed, const McsInputView& query,
                                           const McsInputView& target, const McsMatchTables& tables,
                                           const McsParameters* check) {
  const model::TopologyBlock& tm = *target.topology;
  const size_t n_atoms = seed.atoms.size();
  // Image of the seed atom at a position; an unmapped atom here is reported as an error and not as
  // a failed match, since the callers below ask only for atoms that count as placed.
  auto image = [&](size_t position) -> std::expected<size_t, McsError> {
    const size_t atom = seed.atoms[position];
    const size_t t = e.image(atom);
    if (t == kUnmapped) return std::unexpected(state_error(McsStateError::TargetAtomMappingMissing{atom}));
    return t;
  };
  // `matched_bonds` doubles as the index of the next bond to place: a child with 5 bonds whose
  // cached mapping covers 3 resumes at k = 3. This needs the covered bonds to be the first ones in
  // `seed.bonds`, in the same order.
  for (size_t k = e.matched_bonds; k < seed.bonds.size(); ++k) {
    const SeedEdge& edge = seed.edges[k];
    if (edge.a >= n_atoms || edge.b >= n_atoms)
      return std::unexpected(
          state_error(McsStateError::AtomOutOfRange{"seed", edge.a >= n_atoms ? edge.a : edge.b}));
    // Positions below `matched_atoms` count as placed. With 4 placed, edge (2, 4) gives src 2 and
    // other 4, while edge (1, 3) has both ends placed and must close a ring. The boundary holds
    // only if new atoms are met in position order.
    const size_t src = edge.a < e.matched_atoms ? edge.a : edge.b;
    const size_t other = edge.a < e.matched_atoms ? edge.b : edge.a;
    const size_t s = BV_TRY(image(src));
    const size_t qb = seed.bonds[k];
    size_t tb = kUnmapped;
    // With both ends placed there is no choice left: the target bond between the two images has to
    // exist, be unused and be allowed by the bond table.
    if (other < e.matched_atoms) {
      const size_t o = BV_TRY(image(other));
      if (auto id = tm.bond_between(AtomId(static_cast<uint32_t>(s)), AtomId(static_cast<uint32_t>(o))))
        tb = id->value;
      if (tb == kUnmapped || e.bond_used(tb) || !BV_TRY(table_cell(tables.bonds, "bond", qb, tb)))
        return false;
    } else {
      // The first free neighbour that fits both tables is taken and never reconsidered. A false
      // result therefore does not show that the target lacks the seed; `match_seed` then searches
      // in full.
      const size_t x = seed.atoms[other];
      for (const AdjacencyEntry& a : tm.adjacency().neighbors(s)) {
        const size_t ta = a.neighbor.value;
        if (e.bond_used(a.bond.value) || e.atom_used(ta)) continue;
        if (BV_TRY(table_cell(tables.atoms, "atom", x, ta)) &&
            BV_TRY(table_cell(tables.bonds, "bond", qb, a.bond.value))) {
          tb = a.bond.value;
          // Counting the atom at once lets a later bond to the same atom take the ring-closing
          // branch instead of placing it a second time.
          ++e.matched_atoms;
          e.set_image(x, ta);
          e.use_atom(ta);
          break;
        }
      }
      if (tb == kUnmapped) return false;
    }
    ++e.matched_bonds;
    e.use_bond(tb);
  }
  // A seed atom that no bond led to has no image, so covering the bonds alone does not complete
  // the mapping.
  if (e.matched_atoms != n_atoms) return false;
  if (check == nullptr) return true;
  MappingPairs pairs;
  pairs.reserve(n_atoms);
  // The final check takes (seed position, target atom) pairs in position order. If it rejects this
  // mapping, another one in the same target may still pass, which is again left to the full
  // search.
  for (size_t p = 0; p < n_atoms; ++p) pairs.emplace_back(p, BV_TRY(image(p)));
  return final_mapping_check(seed, query, target, *check, pairs);
}

// Turns a mapping found by a search into the cached form that `extend_match` continues. Seed
// positions are translated to query atoms, because the cache is read by query atom.
std::expected<TargetMatch, McsError> new_entry(const McsSeed& seed, const McsInputView& query,
                                               const McsInputView& target, const MappingPairs& pairs) {
  TargetMatch e;
  e.reset(query.atom_count(), target.bond_count(), target.atom_count());
  e.empty = false;
  for (const auto& [p, a] : pairs) {
    e.set_image(seed.atoms[p], a);
    e.use_atom(a);
  }
  e.matched_atoms = pairs.size();
  const model::TopologyBlock& qm = *query.topology;
  const model::TopologyBlock& tm = *target.topology;
  // The search reports atoms only, so the target bonds in use are worked out from the images of
  // each query bond's two ends. Without them a later extension could take the same target bond
  // twice.
  for (size_t qb : seed.bonds) {
    const model::Bond& b = qm.bonds()[qb];
    const size_t u = e.image(b.begin.value);
    const size_t v = e.image(b.end.value);
    if (u == kUnmapped)
      return std::unexpected(state_error(McsStateError::TargetAtomMappingMissing{b.begin.value}));
    if (v == kUnmapped)
      return std::unexpected(state_error(McsStateError::TargetAtomMappingMissing{b.end.value}));
    if (auto tb = tm.bond_between(AtomId(static_cast<uint32_t>(u)), AtomId(static_cast<uint32_t>(v)))) {
      e.use_bond(tb->value);
      ++e.matched_bonds;
    }
  }
  return e;
}

// The frontier entry for `bond` reached from seed atom `from`.
std::expected<NewBond, McsError> frontier_entry(const McsSeed& seed, const McsInputView& query, size_t from,
                                                size_t bond) {
  const model::Bond& b = query.topology->bonds()[bond];
  if (b.begin.value != from && b.end.value != from)
    return std::unexpected(state_error(McsStateError::SeedAtomNotBondEndpoint{from, bond}));
  const size_t w = b.begin.value == from ? b.end.value : b.begin.value;
  // A far atom already in the seed makes a ring-closing entry with `end_position` set; otherwise
  // `new_atom` is set. `add_entry` and `combination_child` tell the two kinds apart by
  // `end_position`.
  for (size_t p = 0; p < seed.atoms.size(); ++p)
    if (seed.atoms[p] == w) return NewBond{p, std::nullopt, bond, w};
  return NewBond{std::nullopt, w, bond, w};
}

// Whether the seed, `bond` and the rest of its only ring, taken together,
// still match enough targets; bonds of rings that a result could only cut
// are not offered to growth.
std::expected<bool, McsError> ring_closes(const McsSeed& s, size_t from, size_t bond,
                                          const SearchContext& ctx) {
  const McsInputView& query = *ctx.query;
  const rings::RingInfo& info = *query.ring_info;
  const auto rings_of = info.bond_rings_of(query.topology->bonds()[bond].id.value);
  if (rings_of.empty()) return std::unexpected(McsError::RingMembershipMissing{bond});
  // The first ring stands for the only one: `enumerate_frontier` asks just about bonds that lie in
  // exactly one ring.
  const size_t r = rings_of[0];
  if (r >= info.num_rings()) return std::unexpected(McsError::RingOutOfRange{r});
  // Ring bonds shared with another ring are left out, so what is tested is the part that belongs
  // to this ring alone. The set is ordered, which makes the walk below take the lowest usable bond
  // each time.
  std::set<size_t> candidates;
  for (size_t b : info.bond_rings[r])
    if (b != bond && info.num_bond_rings(b) == 1) candidates.insert(b);
  McsSeed t = McsSeed::create_from_parent(s);
  std::vector<uint8_t> reached(query.atom_count(), 0);
  t.new_bonds.push_back(BV_TRY(frontier_entry(t, query, from, bond)));
  const model::Bond& first = query.topology->bonds()[bond];
  reached[first.begin.value] = reached[first.end.value] = 1;
  // The scan restarts from the lowest candidate after each bond taken, because the new bond may
  // have brought a lower one within reach. It ends when no remaining candidate touches a reached
  // atom.
  for (;;) {
    auto it = candidates.begin();
    for (; it != candidates.end(); ++it) {
      const model::Bond& c = query.topology->bonds()[*it];
      if (reached[c.begin.value] || reached[c.end.value]) break;
    }
    if (it == candidates.end()) break;
    const size_t c = *it;
    candidates.erase(it);
    // An excluded bond is dropped before its ends are marked, so the walk does not pass through
    // it; the rest of the ring may still be reached from the other side.
    if (t.excluded[c]) continue;
    const model::Bond& cb = query.topology->bonds()[c];
    const size_t source = reached[cb.begin.value] ? cb.begin.value : cb.end.value;
    reached[cb.begin.value] = reached[cb.end.value] = 1;
    t.new_bonds.push_back(BV_TRY(frontier_entry(t, query, source, c)));
  }
  // The entries are taken out of `t` before it is grown by them, so the tested fragment carries no
  // frontier of its own. A moved-from vector has no guaranteed contents, hence the explicit clear.
  const std::vector<NewBond> entries = std::move(t.new_bonds);
  t.new_bonds.clear();
  BV_TRY(apply_frontier(t, entries, s.remaining_bonds, s.remaining_atoms, query));
  t.target_matches = s.target_matches;
  // Ring fusion is not judged on this trial fragment, which may hold only part of a ring system.
  // The switches are turned off in a copy, so the search's own parameters stay as they are.
  McsParameters unfused = *ctx.params;
  unfused.bond_compare_parameters.match_fused_rings = false;
  unfused.bond_compare_parameters.match_fused_rings_strict = false;
  return match_seed(t, ctx, &unfused);
}

// Collects into `new_bonds` the bonds leaving the atoms from `last_added_start` on; older atoms
// are not walked again.
std::expected<void, McsError> enumerate_frontier(McsSeed& s, const SearchContext& ctx) {
  const McsInputView& query = *ctx.query;
  const bool complete_rings = ctx.params->bond_compare_parameters.complete_rings_only;
  // Marks go into a copy, leaving the seed's own exclusions untouched. They make a bond between
  // two newly added atoms yield one entry, and keep a bond that `ring_closes` turned down from
  // being tested again from its other end.
  std::vector<uint8_t> work = s.excluded;
  for (size_t i = s.last_added_start; i < s.atoms.size(); ++i) {
    const size_t u = s.atoms[i];
    for (const AdjacencyEntry& e : query.topology->adjacency().neighbors(u)) {
      const size_t b = e.bond.value;
      if (work[b]) continue;
      work[b] = 1;
      if (complete_rings) {
        if (query.ring_info == nullptr)
          return std::unexpected(state_error(McsStateError::MissingRingInfo{"query"}));
        const size_t id = query.topology->bonds()[b].id.value;
        // Bonds in no ring or in several rings are offered without this test.
        if (query.ring_info->num_bond_rings(id) == 1 && !BV_TRY(ring_closes(s, u, b, ctx))) continue;
      }
      s.new_bonds.push_back(BV_TRY(frontier_entry(s, query, u, b)));
    }
  }
  return {};
}

// Adds one frontier entry. The new atom goes in first, so that both ends belong to the seed when
// the bond is added.
std::expected<void, McsError> add_entry(McsSeed& c, const NewBond& nb, const McsInputView& query) {
  if (!nb.end_position) {
    if (!nb.new_atom) return std::unexpected(state_error(McsStateError::SeedNewAtomMissing{nb.far_atom}));
    c.add_atom(*nb.new_atom);
  }
  BV_TRY(c.add_bond(query, nb.bond));
  return {};
}

// The child of `s` holding the frontier entries of mask `m`, with the
// bounds `child_bounds` found for it.
std::expected<McsSeed, McsError> combination_child(const McsSeed& s, uint64_t m, const SeedBounds& bounds,
                                                   const SearchContext& ctx) {
  const McsInputView& query = *ctx.query;
  McsSeed child = McsSeed::create_from_parent(s);
  std::vector<size_t> far_added;
  for (size_t k = 0; k < s.new_bonds.size(); ++k) {
    if (!(m >> k & 1)) continue;
    const NewBond& nb = s.new_bonds[k];
    // Two entries of one frontier may lead to the same new atom. If entries 0 and 2 both reach
    // atom 9, mask 0b101 adds atom 9 once, and the second bond then closes a ring on it.
    if (!nb.end_position && std::ranges::find(far_added, nb.far_atom) == far_added.end()) {
      if (!nb.new_atom) return std::unexpected(state_error(McsStateError::SeedNewAtomMissing{nb.far_atom}));
      child.add_atom(*nb.new_atom);
      far_added.push_back(nb.far_atom);
    }
    BV_TRY(child.add_bond(query, nb.bond));
  }
  child.remaining_bonds = bounds.remaining_bonds;
  child.remaining_atoms = bounds.remaining_atoms;
  child.ceiling = bounds.ceiling;
  return child;
}

// Works out the bounds of the child for mask `m` before that child is built, so a hopeless
// combination costs no seed copy.
std::expected<SeedBounds, McsError> bounds_of_child(const McsSeed& s, uint64_t m, const SearchContext& ctx) {
  return child_bounds(s, s.new_bonds, m, *ctx.query, ctx.label_bound, ctx.walk);
}

// Inserts behind the entries with at least as many bonds: a 5-bond child entering 7, 5, 5, 3 lands
// just before the 3. Inserting into a std::list leaves references to its other elements valid, so
// the seed being grown may itself be in the list.
void insert_matched(McsSeed child, SeedList& list) {
  child.inserted = true;
  auto it = list.begin();
  while (it != list.end() && it->bonds.size() >= child.bonds.size()) ++it;
  list.insert(it, std::move(child));
}

// `check_and_append` for a child made by growth.
std::expected<bool, McsError> append_grown(McsSeed child, SeedList& list, const SearchContext& ctx) {
  if (!BV_TRY(match_seed(child, ctx, ctx.params))) return false;
  insert_matched(std::move(child), list);
  return true;
}

// The two-entry children of a frontier, tested ahead of the combination
// loop: those that matched wait for their turn, and the masks that failed
// rule out every combination holding them.
struct PairOutcomes {
  // Tells "no pair failed" from "pairs were not tried"; in the second case the two empty
  // containers say nothing and the combination loop has to test the pairs itself.
  bool tested = false;
  std::map<uint64_t, McsSeed> matched;
  std::vector<uint64_t> failed;
};

// Tries the masks with exactly two bits, six of them for n = 4. With n = 2 and no entry removed,
// the one pair is the full mask, which `tried` refuses because `grow_seed` has already judged it.
std::expected<PairOutcomes, McsError> test_pairs(const McsSeed& s, size_t n, auto&& tried, size_t best_bonds,
                                                 size_t best_atoms, const SearchContext& ctx) {
  PairOutcomes out;
  out.tested = true;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const uint64_t m = uint64_t{1} << i | uint64_t{1} << j;
      if (!tried(m)) continue;
      const SeedBounds bounds = BV_TRY(bounds_of_child(s, m, ctx));
      // A pair stopped by its bound is not recorded as failed: the bound says nothing about what
      // the targets hold, so it must not rule out larger combinations.
      if (!passes_bound(bounds, s.store_all, best_bonds, best_atoms)) continue;
      McsSeed child = BV_TRY(combination_child(s, m, bounds, ctx));
      child.target_matches = s.target_matches;
      // Untested, the pair rules out no combination.
      if (ctx.restorable != nullptr && ctx.restorable->some_restorable(child)) continue;
      if (BV_TRY(match_seed(child, ctx, ctx.params)))
        out.matched.emplace(m, std::move(child));
      else
        out.failed.push_back(m);
    }
  }
  return out;
}

// Tries the children that take part of the frontier: single entries first, then, after dropping
// the entries that failed alone, combinations of two or more from the highest mask down.
std::expected<void, McsError> partial_children(McsSeed& s, SeedList& list, size_t best_bonds,
                                               size_t best_atoms, const SearchContext& ctx,
                                               CombinationRule rule) {
  const McsInputView& query = *ctx.query;
  // A frontier of one entry has no smaller part, and its whole was tried by `grow_seed`.
  if (s.new_bonds.size() < 2) {
    s.stage = McsSeed::kFinished;
    return {};
  }
  std::vector<uint8_t> failed(s.new_bonds.size(), 0);
  bool any_failed = false;
  for (size_t k = 0; k < s.new_bonds.size(); ++k) {
    const SeedBounds bounds = BV_TRY(bounds_of_child(s, uint64_t{1} << k, ctx));
    // A single stopped by its bound is not marked failed and stays in the frontier, as it may
    // still be part of a larger combination.
    if (!passes_bound(bounds, s.store_all, best_bonds, best_atoms)) continue;
    McsSeed c = McsSeed::create_from_parent(s);
    BV_TRY(add_entry(c, s.new_bonds[k], query));
    c.remaining_bonds = bounds.remaining_bonds;
    c.remaining_atoms = bounds.remaining_atoms;
    c.ceiling = bounds.ceiling;
    c.target_matches = s.target_matches;
    if (!BV_TRY(append_grown(std::move(c), list, ctx))) {
      failed[k] = 1;
      any_failed = true;
    }
  }
  // Removing entries renumbers the mask bits. If entry 1 of 4 failed, mask 0b111 now means the old
  // entries 0, 2 and 3, a child not tried before; `any_failed` lets `tried` accept it.
  if (any_failed) {
    std::vector<NewBond> kept;
    for (size_t k = 0; k < s.new_bonds.size(); ++k)
      if (!failed[k]) kept.push_back(s.new_bonds[k]);
    s.new_bonds = std::move(kept);
    if (s.new_bonds.size() <= 1) {
      s.stage = McsSeed::kFinished;
      return {};
    }
  }
  const size_t n = s.new_bonds.size();
  // Shifting a 64-bit one by 64 is undefined, so 63 entries are the most a mask can serve here.
  if (n >= 64) return std::unexpected(McsError::TooManyNewBonds{n});
  const uint64_t full = (uint64_t{1} << n) - 1;
  // Masks from the full one down to 1; the singles were tried above and the
  // full mask is the biggest child unless an entry was removed.
  auto tried = [&](uint64_t m) { return std::popcount(m) >= 2 && (m != full || any_failed); };
  PairOutcomes pairs;
  // When chirality or ring fusion is checked, a larger mapping may pass where a pair did not. The
  // pairs then stay untested and each mask is judged by itself.
  if (rule == CombinationRule::kSkipSupersetsOfFailedPairs && mapping_check_is_inherited(*ctx.params))
    pairs = BV_TRY(test_pairs(s, n, tried, best_bonds, best_atoms, ctx));
  // Counting `c` up makes `m` count down. For n = 3 with nothing removed, 7 is skipped, 6, 5 and 3
  // are two-entry masks, and 4, 2 and 1 are the singles already done.
  for (uint64_t c = 0; c < full; ++c) {
    const uint64_t m = ~c & full;
    if (!tried(m)) continue;
    if (pairs.tested) {
      // A matched pair enters the list at the turn of its mask, not when it was tested, so
      // children of equal size keep the order of a plain loop. A pair missing from `matched` needs
      // no second test.
      if (std::popcount(m) == 2) {
        auto it = pairs.matched.find(m);
        if (it != pairs.matched.end()) insert_matched(std::move(it->second), list);
        continue;
      }
      // With 0b011 failed, 0b111 is skipped since it contains both bits, while 0b1101 shares only
      // one of them and goes on.
      if (std::ranges::any_of(pairs.failed, [&](uint64_t f) { return (m & f) == f; })) continue;
    }
    const SeedBounds bounds = BV_TRY(bounds_of_child(s, m, ctx));
    if (!passes_bound(bounds, s.store_all, best_bonds, best_atoms)) continue;
    McsSeed child = BV_TRY(combination_child(s, m, bounds, ctx));
    child.target_matches = s.target_matches;
    // A child that takes back a lower bond would be finished at its turn
    // unless it was better than the best, which it cannot be; whether it
    // matches decides nothing here, so it is not tested.
    if (ctx.restorable != nullptr && ctx.restorable->some_restorable(child)) continue;
    // A child that fails simply stays out of the list; nothing further depends on the result.
    BV_TRY(append_grown(std::move(child), list, ctx));
  }
  s.stage = McsSeed::kFinished;
  return {};
}

}  // namespace

// Searches one target from scratch. An empty optional means the target does not hold the seed,
// while an error means an edge names a position the seed does not have.
std::expected<std::optional<MappingPairs>, McsError> match_seed_topology(
    const McsSeed& seed, const McsInputView& query, const McsInputView& target, const McsMatchTables& tables,
    const McsParameters* check, PlacementOrder order, MappingBuffers* buffers) {
  // Distinct seed atoms and bonds need distinct images, so a target with fewer of either cannot
  // hold the seed.
  if (seed.atoms.size() > target.atom_count() || seed.edges.size() > target.bond_count())
    return std::optional<MappingPairs>();
  const size_t n = seed.atoms.size();
  for (const SeedEdge& e : seed.edges)
    if (e.a >= n || e.b >= n)
      return std::unexpected(
          state_error(McsStateError::AtomOutOfRange{"seed topology", e.a >= n ? e.a : e.b}));
  // Buffers shared between searches still hold the previous seed, so the adjacency is rebuilt from
  // this one each time. The edges were checked first because the adjacency is built from them.
  MappingBuffers own;
  MappingBuffers& buf = buffers != nullptr ? *buffers : own;
  buf.adjacency.assign(seed);
  return search_seed_mapping(seed, query, target, tables, buf.adjacency, check, order, &buf);
}

namespace {

// A search of target `j` for the whole seed; a seed shaped like one
// searched for before takes that search's answer.
std::expected<std::optional<MappingPairs>, McsError> search_target(
    const McsSeed& seed, const SearchContext& ctx, size_t j, const McsParameters* check,
    std::optional<FragmentMemo::Probe>& probe) {
  constexpr PlacementOrder kOrder = PlacementOrder::kMostConstrained;
  if (ctx.memo == nullptr)
    return match_seed_topology(seed, *ctx.query, ctx.targets[j], ctx.tables[j], check, kOrder, ctx.mapping);
  // The probe is made at the first target that needs a search and reused for the later ones, so a
  // seed whose cached mappings all extend never pays for it. It refers to the seed, which has to
  // outlive it with its atoms and bonds unchanged.
  if (!probe) probe.emplace(seed);
  FragmentMemo::Lookup known = ctx.memo->lookup(j, *probe);
  if (known.known == FragmentMemo::Known::Missing) return std::optional<MappingPairs>();
  if (known.known == FragmentMemo::Known::Held) return std::optional<MappingPairs>(std::move(known.pairs));
  auto mapping = BV_TRY(
      match_seed_topology(seed, *ctx.query, ctx.targets[j], ctx.tables[j], check, kOrder, ctx.mapping));
  if (mapping)
    ctx.memo->remember_held(j, *probe, *mapping);
  else
    ctx.memo->remember_missing(j, *probe);
  return mapping;
}

}  // namespace

// Stops as soon as the outcome is settled. With 10 targets and a threshold of 8, the eighth hit
// returns true and the third miss returns false. Targets not reached keep the mapping inherited
// from the parent, which stays usable because `extend_match` resumes from the bonds that mapping
// covers.
std::expected<bool, McsError> match_seed(McsSeed& seed, const SearchContext& ctx,
                                         const McsParameters* check) {
  const size_t n = ctx.targets.size();
  if (n != ctx.tables.size()) return std::unexpected(McsError::TargetTableCount{n, ctx.tables.size()});
  // Also keeps the unsigned subtraction below from wrapping.
  if (n < ctx.threshold) return std::unexpected(McsError::ThresholdCountOutOfRange{ctx.threshold, n});
  const size_t allowed = n - ctx.threshold;
  size_t passed = 0;
  size_t missing = 0;
  std::optional<FragmentMemo::Probe> probe;
  for (size_t j = 0; j < n; ++j) {
    bool found = false;
    if (!seed.target_matches.empty() && !seed.target_matches[j].empty) {
      // The entry is moved out and its slot reset, so an error that returns early from the
      // extension leaves a fresh entry behind and not a moved-from one.
      TargetMatch e = std::move(seed.target_matches[j]);
      seed.target_matches[j] = TargetMatch{};
      found = BV_TRY(extend_match(e, seed, *ctx.query, ctx.targets[j], ctx.tables[j], check));
      // A failed extension may have placed some atoms and bonds already, so the half-changed entry
      // is cleared and not offered to descendants.
      if (!found) e.clear();
      seed.target_matches[j] = std::move(e);
    }
    if (!found) {
      auto mapping = BV_TRY(search_target(seed, ctx, j, check, probe));
      if (!mapping) {
        if (!seed.target_matches.empty()) seed.target_matches[j].clear();
        if (++missing > allowed) return false;
        continue;
      }
      // The cache gets its slot per target at the first mapping found, so a seed no target has
      // matched yet carries none.
      if (seed.target_matches.empty()) seed.target_matches.resize(n);
      seed.target_matches[j] = BV_TRY(new_entry(seed, *ctx.query, ctx.targets[j], *mapping));
    }
    if (++passed >= ctx.threshold) return true;
  }
  // Each target has either passed or missed, so with a threshold of 1 or more the loop has
  // returned by now. This line answers for a threshold of 0, where no hit at all is enough.
  return missing <= allowed;
}

// Takes the child by value: a match moves it into the list, a failure drops it. The caller picks
// the final check, where `append_grown` uses the working parameters.
std::expected<bool, McsError> check_and_append(McsSeed child, SeedList& list, const SearchContext& ctx,
                                               const McsParameters* check) {
  if (!BV_TRY(match_seed(child, ctx, check))) return false;
  insert_matched(std::move(child), list);
  return true;
}

bool mapping_check_is_inherited(const McsParameters& params) {
  const McsBondCompareParameters& b = params.bond_compare_parameters;
  return !params.atom_compare_parameters.match_chiral_tag && !b.match_fused_rings &&
         !b.match_fused_rings_strict;
}

namespace {

// The seed together with all that its growth could still add: the bonds
// and atoms of the remaining-size walk.
std::expected<McsSeed, McsError> region_fragment(const McsSeed& s, const McsInputView& query) {
  McsSeed r = McsSeed::create_from_parent(s);
  const model::Adjacency& adj = query.topology->adjacency();
  // Starts from the atoms the seed's own frontier would start from. An atom is stacked again only
  // when it is new to the fragment, so the walk visits an atom at most once and ends.
  std::vector<size_t> stack(s.atoms.begin() + static_cast<std::ptrdiff_t>(s.last_added_start), s.atoms.end());
  while (!stack.empty()) {
    const size_t atom = stack.back();
    stack.pop_back();
    for (const AdjacencyEntry& e : adj.neighbors(atom)) {
      const size_t b = e.bond.value;
      if (b >= r.excluded.size() || r.excluded[b]) continue;
      const size_t n = e.neighbor.value;
      if (n >= r.atom_position.size() || r.atom_position[n] == kUnmapped) {
        r.add_atom(n);
        stack.push_back(n);
      }
      BV_TRY(r.add_bond(query, b));
    }
  }
  return r;
}

// Whether a seed whose remaining-size bound only just reaches the best can
// still beat it. A descendant with as many bonds as the bound counts holds
// the seed's whole region, so when too few targets hold the region, every
// descendant has a bond less. Only decided while the check is inherited
// and equal results are not collected; otherwise the bound stands.
std::expected<bool, McsError> region_can_win(const McsSeed& s, size_t best_bonds, size_t best_atoms,
                                             const SearchContext& ctx) {
  if (ctx.label_bound == nullptr || ctx.memo == nullptr || ctx.params->store_all) return true;
  const size_t b = s.bonds.size() + s.remaining_bonds;
  // With a best of 10 bonds, a region of 11 is worth testing, since one bond less no longer wins
  // by bonds. At 12, losing one still leaves 11, and above the ceiling the cap already lies below
  // the region's size, so a miss would change nothing.
  if (b > s.ceiling.bonds || b > best_bonds + 1 || b < best_bonds) return true;
  McsSeed region = BV_TRY(region_fragment(s, *ctx.query));
  // The argument needs the region to hold exactly the bonds that the bound counted; on any
  // difference the seed is kept.
  if (region.bonds.size() != b) return true;
  region.target_matches = s.target_matches;
  if (BV_TRY(match_seed(region, ctx, ctx.params))) return true;
  // The atom bound is left as it was, so a region of 11 that is missing leaves 10 bonds, and the
  // seed survives a best of 10 only if it can still have more atoms.
  const SeedBounds missing_one{s.bonds.size(), s.atoms.size(), s.remaining_bonds - 1, s.remaining_atoms,
                               s.ceiling};
  return passes_bound(missing_one, false, best_bonds, best_atoms);
}

}  // namespace

SizeCeiling reachable(const SeedBounds& seed) {
  // For 4 atoms and 3 bonds with 5 of each remaining and a bond ceiling of 6, b is 6 and the atoms
  // are capped at 7. With 6 atoms and 7 bonds, a reach of 10 bonds allows at most 9 atoms. The
  // inner minimum keeps that subtraction from going below zero.
  const size_t b = std::min(seed.bonds + seed.remaining_bonds, seed.ceiling.bonds);
  size_t a = std::min(seed.atoms + seed.remaining_atoms, seed.ceiling.atoms);
  // Growth adds at most one new atom with each bond it adds, so no fragment
  // grown from the seed has more atoms beyond its bonds than the seed.
  if (seed.atoms >= seed.bonds)
    a = std::min(a, b + (seed.atoms - seed.bonds));
  else
    a = std::min(a, b - std::min(b, seed.bonds - seed.atoms));
  return {a, b};
}

bool passes_bound(const SeedBounds& seed, bool store_all, size_t best_bonds, size_t best_atoms) {
  const auto [a, b] = reachable(seed);
  // Bonds decide first and atoms break ties. Against a best of 10 bonds and 10 atoms, a reach of
  // 10 bonds and 11 atoms passes, while an exact tie passes only when equal results are collected.
  return b > best_bonds || (b == best_bonds && (a > best_atoms || (a == best_atoms && store_all)));
}

bool passes_bound(const McsSeed& seed, size_t best_bonds, size_t best_atoms) {
  const SeedBounds bounds{seed.bonds.size(), seed.atoms.size(), seed.remaining_bonds, seed.remaining_atoms,
                          seed.ceiling};
  return passes_bound(bounds, seed.store_all, best_bonds, best_atoms);
}

std::expected<void, McsError> grow_seed(McsSeed& s, SeedList& list, size_t best_bonds, size_t best_atoms,
                                        const SearchContext& ctx, CombinationRule rule) {
  // Checked at each turn, since the best may have risen while the seed waited in the list.
  // `region_can_win` comes last because it may run mapping searches.
  if (!passes_bound(s, best_bonds, best_atoms) ||
      (ctx.restorable != nullptr && ctx.restorable->some_restorable(s)) ||
      !BV_TRY(region_can_win(s, best_bonds, best_atoms, ctx))) {
    s.stage = McsSeed::kFinished;
    return {};
  }
  // Asked only at stage 0: a seed returning for its second stage is already among the visited ones
  // and would be taken for its own twin.
  if (s.stage == 0 && ctx.visited != nullptr && !ctx.visited->insert(s)) {
    s.stage = McsSeed::kFinished;
    return {};
  }
  if (s.stage == 0) {
    BV_TRY(enumerate_frontier(s, ctx));
    if (s.new_bonds.empty()) {
      s.stage = McsSeed::kFinished;
      return {};
    }
    McsSeed c = McsSeed::create_from_parent(s);
    BV_TRY(apply_frontier(c, s, *ctx.query));
    // When even the child with the whole frontier cannot reach the best, the seed ends here and no
    // part of the frontier is tried.
    if (!passes_bound(c, best_bonds, best_atoms)) {
      s.stage = McsSeed::kFinished;
      return {};
    }
    c.target_matches = s.target_matches;
    const bool matched = BV_TRY(append_grown(std::move(c), list, ctx));
    s.stage = 1;
    // The whole child is now in the list, so the smaller parts wait for the next call, which may
    // bring a higher best to prune them with. With a single entry there is nothing to wait for,
    // and `partial_children` just finishes the seed.
    if (matched && s.new_bonds.size() >= 2) return {};
  }
  return partial_children(s, list, best_bonds, best_atoms, ctx, rule);
}

}  // namespace brevantis::mcs
