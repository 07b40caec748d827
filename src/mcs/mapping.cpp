/*
 * Finds a one-to-one placement of seed nodes on target atoms by backtracking over the match
 * tables, and tests complete placements for ring fusion and stereo. `search_seed_mapping` fixes a
 * node order, walks it depth by depth and, when given parameters, hands each full assignment to
 * `final_mapping_check`; a rejected one sends the walk on to the next candidate. The adjacency
 * passed in must have been built from the same seed, since node positions index both. A plain "no"
 * is a value, while inconsistent input comes back as an error and ends the search.
 */
#include "mcs/mapping.hpp"

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "mcs/state_error.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::mcs {
namespace {

using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

// The id's value doubles as the bond's position in `bonds()`, which is why callers check it
// against the bond count before indexing.
std::optional<size_t> bond_to(const model::TopologyBlock& mol, size_t atom, size_t neighbor) {
  const std::optional<BondId> id =
      mol.bond_between(AtomId(static_cast<uint32_t>(atom)), AtomId(static_cast<uint32_t>(neighbor)));
  return id ? std::optional<size_t>(id->value) : std::nullopt;
}

// One side's view of the mapped bonds, ring by ring.
class FusedRingTable {
 public:
  // The fusion rules count how many rings share a bond, so they depend on which set of rings was
  // perceived; any other kind of ring set is refused as an error rather than judged.
  static std::expected<FusedRingTable, McsError> make(const McsInputView& view, const char* label) {
    const rings::RingInfo* info = view.ring_info;
    // Symmetrized perception is an SSSR with its symmetric equivalents added.
    if (info == nullptr || !info->initialized ||
        (info->find_type != rings::RingFindType::Sssr &&
         info->find_type != rings::RingFindType::SymmetrizedSssr))
      return std::unexpected(state_error(McsStateError::MissingRingInfo{label}));
    FusedRingTable t(view, *info, label);
    return t;
  }

  // Records one seed edge on this side. A bond in a single ring is that ring's own at once; a bond
  // in several rings is entered as fused in each of them, provisionally, until
  // `resolve_fused_bonds` has seen the whole mapping. A bond in no ring touches no row.
  std::expected<void, McsError> mark_edge(size_t a, size_t b) {
    const model::TopologyBlock& mol = *view_.topology;
    for (size_t atom : {a, b})
      if (atom >= mol.atom_count())
        return std::unexpected(state_error(McsStateError::AtomOutOfRange{label_, atom}));
    const std::optional<size_t> bond = bond_to(mol, a, b);
    if (!bond) return std::unexpected(McsError::MappedBondMissing{label_, a, b});
    if (*bond >= mol.bond_count())
      return std::unexpected(state_error(McsStateError::BondOutOfRange{label_, *bond}));
    mapped_[*bond] = 1;
    const auto rings_of = info_.bond_rings_of(mol.bonds()[*bond].id.value);
    for (size_t r : rings_of)
      if (r >= rows_.size()) return std::unexpected(McsError::RingOutOfRange{r});
    if (rings_of.size() == 1) {
      rows_[rings_of[0]].mapped[*bond] = 1;
      rows_[rings_of[0]].ring_only[*bond] = 1;
    } else {
      for (size_t r : rings_of) {
        rows_[r].mapped[*bond] = 1;
        rows_[r].fused[*bond] = 1;
      }
    }
    return {};
  }

  // A fused bond that only one ring can still claim becomes that ring's own.
  std::expected<void, McsError> resolve_fused_bonds() {
    // The counts are taken once, before any claim is dropped, so the outcome does not depend on
    // the order in which bonds are visited below.
    for (Row& row : rows_) {
      row.ring_only_count = count(row.ring_only);
      row.fused_count = count(row.fused);
    }
    for (size_t i = 0; i < mapped_.size(); ++i) {
      if (!mapped_[i]) continue;
      size_t survivors = 0;
      size_t last = 0;
      for (size_t k = 0; k < rows_.size(); ++k) {
        Row& row = rows_[k];
        if (!row.fused[i]) continue;
        if (k >= info_.bond_rings.size()) return std::unexpected(McsError::RingOutOfRange{k});
        // A ring keeps its claim on a fused bond if it has a mapped bond of its own or if its
        // whole cycle is mapped as fused. Take two six-rings sharing a bond, with one ring fully
        // mapped: that ring has 5 own bonds and keeps the claim, the other has 0 own and 1 fused
        // of 6 and loses it, so the shared bond becomes the first ring's own.
        if (row.ring_only_count > 0 || row.fused_count >= info_.bond_rings[k].size()) {
          ++survivors;
          last = k;
        } else {
          row.fused[i] = 0;
        }
      }
      // With two or more claimants the bond stays fused in each; with none it belongs to no ring.
      if (survivors == 1) {
        rows_[last].fused[i] = 0;
        rows_[last].ring_only[i] = 1;
      }
    }
    return {};
  }

  // Fails on a partly mapped ring whose only missing bonds are fused ones.
  std::expected<bool, McsError> passes() const {
    const model::TopologyBlock& mol = *view_.topology;
    for (size_t r = 0; r < rows_.size(); ++r) {
      if (r >= info_.bond_rings.size()) return std::unexpected(McsError::RingOutOfRange{r});
      const Row& row = rows_[r];
      const size_t m = count(row.mapped);
      const auto ring = info_.bond_rings[r];
      const size_t s = ring.size();
      // Untouched rings and completely mapped ones cannot break fusion.
      if (m == 0 || m >= s) continue;
      size_t u = 0;
      for (size_t b : ring) {
        if (b >= mol.bond_count())
          return std::unexpected(state_error(McsStateError::BondOutOfRange{label_, b}));
        // Counts the shared bonds that this ring does not hold, whether unmapped or given up to
        // another ring.
        if (info_.num_bond_rings(b) >= 2 && !row.fused[b] && !row.ring_only[b]) ++u;
      }
      // Equality means that the held bonds and the missing shared ones make up the whole ring.
      // Mapping the outline of two fused six-rings without the shared bond gives 5 own + 0 fused +
      // 1 missing = 6, so the mapping fails. If just the shared bond of a ring is mapped and was
      // given up, the sum is 0 + 0 + 1, and the ring passes.
      if (s == count(row.fused) + count(row.ring_only) + u) return false;
    }
    return true;
  }

 private:
  // One ring's view: `mapped` keeps what was marked, while `ring_only` and `fused` change as
  // claims are resolved. The vectors are indexed by bond, the rows by ring.
  struct Row {
    std::vector<uint8_t> mapped, ring_only, fused;
    size_t ring_only_count = 0;
    size_t fused_count = 0;
  };

  FusedRingTable(const McsInputView& view, const rings::RingInfo& info, const char* label)
      : view_(view), info_(info), label_(label), mapped_(view.bond_count(), 0) {
    const size_t n = view.bond_count();
    // Rows are sized by the atom rings but later read beside the bond rings, hence the range
    // checks on the ring index in the other methods.
    rows_.resize(info.atom_rings.size(), Row{std::vector<uint8_t>(n, 0), std::vector<uint8_t>(n, 0),
                                             std::vector<uint8_t>(n, 0), 0, 0});
  }
  static size_t count(const std::vector<uint8_t>& set) {
    return static_cast<size_t>(std::ranges::count(set, 1));
  }

  // Held by reference, so the view and its ring info must outlive the table.
  const McsInputView& view_;
  const rings::RingInfo& info_;
  const char* label_;
  std::vector<uint8_t> mapped_;
  std::vector<Row> rows_;
};

// Marks every seed edge on both sides before either side is resolved and judged, since a claim
// depends on the full set of mapped bonds.
std::expected<bool, McsError> fused_rings_pass(const McsSeed& seed, const McsInputView& query,
                                               const McsInputView& target, bool strict,
                                               const std::vector<size_t>& map) {
  FusedRingTable q = BV_TRY(FusedRingTable::make(query, "query"));
  FusedRingTable t = BV_TRY(FusedRingTable::make(target, "target"));
  for (const SeedEdge& e : seed.edges) {
    BV_TRY(q.mark_edge(seed.atoms[e.a], seed.atoms[e.b]));
    BV_TRY(t.mark_edge(map[e.a], map[e.b]));
  }
  BV_TRY(q.resolve_fused_bonds());
  BV_TRY(t.resolve_fused_bonds());
  const bool qp = BV_TRY(q.passes());
  const bool tp = BV_TRY(t.passes());
  // Strict mode needs both molecules to keep their fusion, the loose mode one of them. Both were
  // evaluated above, so an error on either side is reported even when the other would settle the
  // answer.
  return strict ? qp && tp : qp || tp;
}

// Swaps that reorder `probe` into `reference`, each step taking the first
// later entry equal to the one wanted.
template <class T>
std::expected<size_t, McsError> swaps_to(std::vector<T> probe, const std::vector<T>& reference) {
  // Callers use the parity of the result, which tells whether two neighbour orders differ by an
  // odd permutation. From {5, 7, 9} to {9, 5, 7}: 9 swaps with 5, then 5 with 7, giving 2, an even
  // permutation.
  if (probe.size() != reference.size())
    return std::unexpected(
        McsError::StereoOrder{stereo::StereoOrderError::PermutationLength{reference.size(), probe.size()}});
  size_t swaps = 0;
  for (size_t i = 0; i < probe.size(); ++i) {
    if (probe[i] == reference[i]) continue;
    // Positions before `i` already agree, so the wanted value is sought only behind it; a missing
    // value is an error, not a mismatch.
    size_t j = i + 1;
    while (j < probe.size() && !(probe[j] == reference[i])) ++j;
    if (j == probe.size())
      return std::unexpected(McsError::StereoOrder{stereo::StereoOrderError::MissingProbeValue{i}});
    std::swap(probe[i], probe[j]);
    ++swaps;
  }
  return swaps;
}

std::expected<bool, McsError> centres_kept(const McsSeed& seed, const McsInputView& query,
                                           const McsInputView& target, const std::vector<size_t>& map) {
  const model::TopologyBlock& qm = *query.topology;
  const model::TopologyBlock& tm = *target.topology;
  const size_t n = seed.atoms.size();
  // Ranges are checked for the whole mapping up front, because the next loop indexes both
  // molecules through arbitrary nodes.
  for (size_t v = 0; v < n; ++v) {
    if (seed.atoms[v] >= qm.atom_count())
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"query molecule", seed.atoms[v]}));
    if (map[v] >= tm.atom_count())
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"target molecule", map[v]}));
  }
  for (size_t v = 0; v < n; ++v) {
    const size_t q = seed.atoms[v];
    const size_t t = map[v];
    const auto q_adj = qm.adjacency().neighbors(q);
    const auto t_adj = tm.adjacency().neighbors(t);
    // The query decides whether a centre is tested: one without a tetrahedral tag or with fewer
    // than three neighbours is free, whatever the target has. Once it is tested, a target atom
    // without such a tag fails.
    if (!model::is_tetrahedral(qm.atoms()[q].properties.chiral_tag) || q_adj.size() < 3) continue;
    if (!model::is_tetrahedral(tm.atoms()[t].properties.chiral_tag)) return false;
    size_t k = 0;
    // `k` is the node's number of seed edges; it limits how many query bonds are collected below.
    for (const SeedEdge& e : seed.edges) k += (e.a == v || e.b == v) ? 1 : 0;
    if (k > t_adj.size()) return false;
    // `l` lists the query bonds in seed node order, `m` the same bonds in the query's own
    // adjacency order, to which the chiral tag refers. The swap count between them carries the
    // query tag over to the seed order.
    std::vector<size_t> l;
    for (size_t w = 0; w < n && l.size() < k; ++w) {
      if (auto b = bond_to(qm, q, seed.atoms[w])) l.push_back(*b);
    }
    std::vector<size_t> m;
    for (const AdjacencyEntry& e : q_adj)
      if (std::ranges::find(l, e.bond.value) != l.end()) m.push_back(e.bond.value);
    const size_t sq = BV_TRY(swaps_to(l, m));
    // Present entries hold their bond; absent ones the all-bits value.
    std::vector<size_t> tt;
    for (size_t w = 0; w < n && tt.size() < t_adj.size(); ++w) {
      if (auto b = bond_to(tm, t, map[w])) tt.push_back(*b);
    }
    while (tt.size() < t_adj.size()) tt.push_back(kUnmapped);
    // The target counterpart: `tt` follows the images in seed node order, `r` the target's
    // adjacency order. Neighbours outside the mapping become `kUnmapped` in both, so the lists
    // have equal length and contents and can be compared.
    std::vector<size_t> r;
    for (const AdjacencyEntry& e : t_adj)
      r.push_back(std::ranges::find(tt, e.bond.value) != tt.end() ? e.bond.value : kUnmapped);
    const size_t st = BV_TRY(swaps_to(tt, r));
    const bool tags_differ = qm.atoms()[q].properties.chiral_tag != tm.atoms()[t].properties.chiral_tag;
    // Each odd reordering inverts the sense of a tag. With equal tags, sq = 1 and st = 0 the sum
    // is odd, so the centres are mirror images and the mapping fails; with different tags the same
    // sum would pass.
    if (tags_differ != ((sq + st) % 2 == 1)) return false;
  }
  return true;
}

// Requires exactly two stereo atoms, as the caller indexes entries 0 and 1.
bool has_double_stereo(const model::Bond& b) {
  return b.order == BondOrder::Double && static_cast<uint8_t>(b.stereo) >= 2 && b.stereo_atoms.size() == 2;
}

std::expected<bool, McsError> double_bonds_kept(const McsSeed& seed, const McsInputView& query,
                                                const McsInputView& target, const std::vector<size_t>& map) {
  const model::TopologyBlock& qm = *query.topology;
  const model::TopologyBlock& tm = *target.topology;
  // A query atom outside the seed counts as node 0.
  auto image = [&](size_t query_atom) -> std::expected<size_t, McsError> {
    // Goes from query atom to seed node to target atom.
    size_t node = query_atom < seed.atom_position.size() ? seed.atom_position[query_atom] : kUnmapped;
    if (node == kUnmapped) node = 0;
    if (node >= map.size())
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"target seed mapping", node}));
    if (map[node] >= tm.atom_count())
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"target molecule", map[node]}));
    return map[node];
  };
  for (const SeedEdge& e : seed.edges) {
    if (e.bond >= qm.bond_count())
      return std::unexpected(state_error(McsStateError::BondOutOfRange{"query molecule", e.bond}));
    const model::Bond& qb = qm.bonds()[e.bond];
    // A bond that lacks stereo on either side is not compared, so it cannot reject the mapping.
    if (!has_double_stereo(qb)) continue;
    const size_t ta = BV_TRY(image(qb.begin.value));
    const size_t tb = BV_TRY(image(qb.end.value));
    const std::optional<size_t> tbond = bond_to(tm, ta, tb);
    if (!tbond) return std::unexpected(McsError::MappedBondMissing{"target", ta, tb});
    if (*tbond >= tm.bond_count())
      return std::unexpected(state_error(McsStateError::BondOutOfRange{"target molecule", *tbond}));
    const model::Bond& tbd = tm.bonds()[*tbond];
    if (!has_double_stereo(tbd)) continue;
    const size_t m0 = BV_TRY(image(qb.stereo_atoms[0].value));
    const size_t m1 = BV_TRY(image(qb.stereo_atoms[1].value));
    // The target may store the bond with its ends swapped relative to the query; its reference
    // atoms are then swapped as well, so that `x` lies on the side of `ta` and `y` on that of
    // `tb`.
    const bool begin_side = ta == tbd.begin.value;
    const size_t x = begin_side ? tbd.stereo_atoms[0].value : tbd.stereo_atoms[1].value;
    const size_t y = begin_side ? tbd.stereo_atoms[1].value : tbd.stereo_atoms[0].value;
    const bool c0 = m0 == x;
    const bool c1 = m1 == y;
    const bool same = qb.stereo == tbd.stereo;
    // Exchanging the reference atom on one end flips the label, and doing so on both ends restores
    // it. So equal labels need `c0` and `c1` to agree, and different labels need exactly one of
    // them to hold.
    if (same == (c0 != c1)) return false;
  }
  return true;
}

}  // namespace

std::expected<bool, McsError> final_mapping_check(const McsSeed& seed, const McsInputView& query,
                                                  const McsInputView& target, const McsParameters& params,
                                                  const MappingPairs& pairs) {
  // Rebuilds a node-indexed map from the pairs, which may come in any order; for a repeated node
  // the last pair wins. A node left without a target atom is an error, not a failed check.
  const size_t n = seed.atoms.size();
  std::vector<size_t> map(n, kUnmapped);
  for (const auto& [p, t] : pairs) {
    if (p >= n) return std::unexpected(state_error(McsStateError::AtomOutOfRange{"query seed mapping", p}));
    if (t >= target.atom_count())
      return std::unexpected(state_error(McsStateError::AtomOutOfRange{"target molecule", t}));
    map[p] = t;
  }
  for (size_t p = 0; p < n; ++p)
    if (map[p] == kUnmapped)
      return std::unexpected(state_error(McsStateError::TargetAtomMappingMissing{seed.atoms[p]}));

  const McsBondCompareParameters& bp = params.bond_compare_parameters;
  // The ring test is passed over when the target has fewer bonds than the seed has edges.
  if ((bp.match_fused_rings || bp.match_fused_rings_strict) && target.bond_count() >= seed.edges.size()) {
    if (!BV_TRY(fused_rings_pass(seed, query, target, bp.match_fused_rings_strict, map))) return false;
  }
  // This one flag governs both tetrahedral centres and double bonds.
  if (params.atom_compare_parameters.match_chiral_tag) {
    if (!BV_TRY(centres_kept(seed, query, target, map))) return false;
    if (!BV_TRY(double_bonds_kept(seed, query, target, map))) return false;
  }
  return true;
}

namespace {

// The nodes in the order `how` asks for (see `PlacementOrder`), into
// `order`; a node `first` (when a node position) leads.
void placement(const McsSeed& seed, const McsMatchTables& tables, const SeedAdjacency& adjacency,
               PlacementOrder how, MappingBuffers& buffers, size_t first) {
  const size_t n = adjacency.size();
  std::vector<size_t>& order = buffers.order;
  order.resize(n);
  std::iota(order.begin(), order.end(), 0);
  // Seed order with `first` = 2 and four nodes becomes 2, 0, 1, 3.
  if (how == PlacementOrder::kSeed || n < 2) {
    // A node asked to lead goes first; the others keep seed order.
    if (first < n) std::rotate(order.begin(), order.begin() + first, order.begin() + first + 1);
    return;
  }
  auto candidates = [&](size_t p) {
    const size_t q = seed.atoms[p];
    // A query atom beyond the table counts as having no candidates and so ranks as most
    // constrained.
    return q < tables.atom_candidates.size() ? tables.atom_candidates[q] : 0;
  };
  std::vector<size_t>& placed_neighbours = buffers.placed_neighbours;
  std::vector<uint8_t>& placed = buffers.placed;
  placed_neighbours.assign(n, 0);
  placed.assign(n, 0);
  // More placed neighbours, then fewer candidates, then more neighbours,
  // then the earlier node.
  auto before = [&](size_t a, size_t b) {
    // The final comparison by position makes this a strict total order, so the pick does not
    // depend on how `bonded` is arranged. In a chain 0-1-2 with 5, 2 and 9 candidates, node 1
    // leads, then 0 with 5, then 2.
    if (placed_neighbours[a] != placed_neighbours[b]) return placed_neighbours[a] > placed_neighbours[b];
    if (candidates(a) != candidates(b)) return candidates(a) < candidates(b);
    if (adjacency[a].size() != adjacency[b].size()) return adjacency[a].size() > adjacency[b].size();
    return a < b;
  };
  // A node bonded to a placed one ranks above every node that is not, so
  // while there are such nodes only they are compared.
  std::vector<size_t>& bonded = buffers.bonded;
  bonded.clear();
  for (size_t k = 0; k < n; ++k) {
    size_t pick = k == 0 && first < n ? first : kUnmapped;
    if (pick != kUnmapped) {
      // The node asked to lead.
    } else if (bonded.empty()) {
      // Reached at the start and again whenever a connected part of the seed is used up; the scan
      // then opens the next part.
      for (size_t p = 0; p < n; ++p)
        if (!placed[p] && (pick == kUnmapped || before(p, pick))) pick = p;
    } else {
      for (size_t p : bonded)
        if (pick == kUnmapped || before(p, pick)) pick = p;
      std::erase(bonded, pick);
    }
    order[k] = pick;
    placed[pick] = 1;
    for (const auto& [o, b] : adjacency[pick]) {
      (void)b;
      if (o >= n) continue;
      // A node joins `bonded` when its count leaves 0, hence at most once, and leaves when it is
      // picked.
      if (placed_neighbours[o]++ == 0 && !placed[o]) bonded.push_back(o);
    }
  }
}

}  // namespace

void SeedAdjacency::assign(const McsSeed& seed) {
  const size_t n = seed.atoms.size();
  // Counts go one slot to the right so that the running sum yields list starts. Edges 0-1 and 1-2
  // give 0, 1, 2, 1 and then 0, 1, 3, 4.
  offsets_.assign(n + 1, 0);
  for (const SeedEdge& e : seed.edges) {
    ++offsets_[e.a + 1];
    ++offsets_[e.b + 1];
  }
  for (size_t i = 0; i < n; ++i) offsets_[i + 1] += offsets_[i];
  entries_.resize(offsets_[n]);
  // Each list fills from its start; `offsets_[i]` runs ahead and is then
  // moved back to where list i begins.
  for (const SeedEdge& e : seed.edges) {
    entries_[offsets_[e.a]++] = {e.b, e.bond};
    entries_[offsets_[e.b]++] = {e.a, e.bond};
  }
  // Must run downwards: going up would copy the first value into every slot. In the example,
  // filling leaves 1, 3, 4, 4, and the shift restores 0, 1, 3, 4.
  for (size_t i = n; i > 0; --i) offsets_[i] = offsets_[i - 1];
  offsets_[0] = 0;
}

std::expected<std::optional<MappingPairs>, McsError> search_seed_mapping(
    const McsSeed& seed, const McsInputView& query, const McsInputView& target, const McsMatchTables& tables,
    const SeedAdjacency& adjacency, const McsParameters* check, PlacementOrder how, MappingBuffers* buffers,
    const FixedNode* fixed) {
  MappingBuffers own;
  // The search leaves `buf.adjacency` alone, so a caller may pass that very member as `adjacency`;
  // the other buffers it uses are overwritten.
  MappingBuffers& buf = buffers != nullptr ? *buffers : own;
  const size_t n = seed.atoms.size();
  const size_t target_atoms = target.atom_count();
  const model::TopologyBlock& tm = *target.topology;
  std::vector<size_t>& assigned = buf.assigned;
  std::vector<uint8_t>& used = buf.used;
  assigned.assign(n, kUnmapped);
  used.assign(target_atoms, 0);
  placement(seed, tables, adjacency, how, buf, fixed != nullptr ? fixed->node : kUnmapped);
  const std::vector<size_t>& order = buf.order;
  // Per depth, the target atoms to try, ascending, and the next one's
  // position; the walk keeps its own stack so that deep seeds cannot
  // exhaust the call stack. The candidates are the sorted neighbours of an
  // assigned node's image (`from` names the node), or every target atom
  // when no node bonded to it is assigned.
  struct Candidates {
    std::span<const McsNeighbour> neighbours;
    size_t from = kUnmapped;
  };
  std::vector<Candidates> candidates(n);
  std::vector<size_t>& next = buf.next;
  next.assign(n + 1, 0);
  // An empty result means that the check turned this assignment down and the walk should go on; an
  // error ends the search.
  auto accepted = [&]() -> std::expected<std::optional<MappingPairs>, McsError> {
    MappingPairs pairs;
    pairs.reserve(n);
    for (size_t p = 0; p < n; ++p) pairs.emplace_back(p, assigned[p]);
    if (check != nullptr && !BV_TRY(final_mapping_check(seed, query, target, *check, pairs)))
      return std::optional<MappingPairs>();
    return std::optional<MappingPairs>(std::move(pairs));
  };
  // A node bonded to an assigned one can only go to a neighbour of that
  // one's image: only those are tried, in the ascending order the whole
  // list would give, so that the first accepted assignment is unchanged
  // while a failing seed no longer tries every target atom at every depth.
  // Each carries its bond to that image, which the fit test then need not
  // look up.
  auto enter = [&](size_t depth) {
    next[depth] = 0;
    candidates[depth] = {};
    // The first assigned neighbour supplies the candidates; bonds to further assigned neighbours
    // are left to the fit test.
    for (const auto& [o, b] : adjacency[order[depth]]) {
      (void)b;
      if (o >= n || assigned[o] == kUnmapped) continue;
      candidates[depth] = {tables.target_neighbours.of(assigned[o]), o};
      return;
    }
  };
  // A node goes only to a target atom with at least as many neighbours as
  // the node has in the seed; the others can only fail further down.
  const std::vector<size_t>& offsets = tables.target_neighbours.offsets;
  auto has_room = [&](size_t node, size_t t) {
    // A target atom without an offsets entry is let through here and judged by the tables alone.
    return t + 1 >= offsets.size() || offsets[t + 1] - offsets[t] >= adjacency[node].size();
  };
  // An empty seed has one assignment, the empty one, and it still goes through the check.
  if (n == 0) return accepted();
  if (target_atoms == 0) return std::optional<MappingPairs>();

  size_t d = 0;
  enter(0);
  for (;;) {
    if (d == n) {
      auto r = BV_TRY(accepted());
      if (r) return r;
      // After a rejection the last node is freed, but `next` at its depth stays, so the walk
      // resumes with the candidate after the rejected one.
      --d;
      used[assigned[order[d]]] = 0;
      assigned[order[d]] = kUnmapped;
      continue;
    }
    const size_t node = order[d];
    const size_t q = seed.atoms[node];
    bool placed = false;
    const Candidates& list = candidates[d];
    const bool all = list.from == kUnmapped;
    while (next[d] < (all ? target_atoms : list.neighbours.size())) {
      // Advanced before any test, so that a candidate which fails or is later undone is not tried
      // again in this visit to the depth.
      const size_t k = next[d]++;
      const size_t t = all ? k : list.neighbours[k].atom;
      if (t >= target_atoms || used[t] || !has_room(node, t)) continue;
      if (fixed != nullptr && node == fixed->node && (t >= fixed->allowed.size() || !fixed->allowed[t]))
        continue;
      if (!BV_TRY(table_cell(tables.atoms, "atom", q, t))) continue;
      bool fits = true;
      for (const auto& [o, b] : adjacency[node]) {
        // An edge to an unplaced node is tested when that node's turn comes, so each seed edge is
        // tested when its second end is placed.
        if (assigned[o] == kUnmapped) continue;
        const std::optional<size_t> tb =
            o == list.from ? std::optional<size_t>(list.neighbours[k].bond) : bond_to(tm, t, assigned[o]);
        if (!tb || !BV_TRY(table_cell(tables.bonds, "bond", b, *tb))) {
          fits = false;
          break;
        }
      }
      if (!fits) continue;
      // The assignment must be stored before `enter`, which reads `assigned` to choose the next
      // candidates.
      assigned[node] = t;
      used[t] = 1;
      ++d;
      if (d < n) enter(d);
      placed = true;
      break;
    }
    if (placed) continue;
    // With the first depth exhausted there is nothing left to undo, so no acceptable assignment
    // exists.
    if (d == 0) return std::optional<MappingPairs>();
    // Frees the previous node's target atom, and the loop then tries that node's next candidate.
    --d;
    used[assigned[order[d]]] = 0;
    assigned[order[d]] = kUnmapped;
  }
}

}  // namespace brevantis::mcs
