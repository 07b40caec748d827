/*
 * Finds atoms and bonds that carry or could carry stereo, and drops those whose substituents turn
 * out to be equivalent. find_potential_stereo scans a clone of the molecule into a
 * PotentialStereoState, counts ring stereo, then lets refine_stereo rank atoms and test candidates
 * until a round changes nothing. Invariants and bond symbols in the state feed the ranking, the
 * ranking decides the candidates, and the decisions rewrite invariants and symbols. Marked
 * elements are specified or unknown, possible ones are merely allowed, and confirmed ones passed
 * their test. Ring counts must exist before refinement, since they excuse certain ties.
 */
#include "stereo/potential_stereo/potential_stereo.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "canon/canon.hpp"
#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "stereo/potential_stereo/potential_stereo_candidates.hpp"

namespace brevantis::stereo::potential_stereo {

namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;
using Descriptor = PotentialStereoDescriptor;

// Stereo codes occupy the upper 32 bits of an atom's second invariant word. The lower half is free
// for an atom index: an unknown centre at atom 7 gets 0x100000007, which no other atom shares.
constexpr uint64_t kUnknownCode = uint64_t{1} << 32;
constexpr uint64_t kPossibleCode = uint64_t{2} << 32;
constexpr uint64_t kCounterclockwiseCode = uint64_t{3} << 32;
constexpr uint64_t kClockwiseCode = uint64_t{4} << 32;
constexpr uint64_t kOtherSpecifiedCode = uint64_t{5} << 32;

// These codes carry no atom index, so two centres with the same descriptor can still tie in the
// ranking. Descriptors other than the two tetrahedral ones share one code.
uint64_t specified_code(Descriptor d) {
  if (d == Descriptor::tetrahedral_clockwise) return kClockwiseCode;
  if (d == Descriptor::tetrahedral_counterclockwise) return kCounterclockwiseCode;
  return kOtherSpecifiedCode;
}

// Descriptors without a handed counterpart come back unchanged, so callers can pass unspecified
// and unknown ones through it.
Descriptor mirror_tetrahedral(Descriptor d) {
  if (d == Descriptor::tetrahedral_clockwise) return Descriptor::tetrahedral_counterclockwise;
  if (d == Descriptor::tetrahedral_counterclockwise) return Descriptor::tetrahedral_clockwise;
  return d;
}

Descriptor mirror_bond(Descriptor d) {
  if (d == Descriptor::bond_cis) return Descriptor::bond_trans;
  if (d == Descriptor::bond_trans) return Descriptor::bond_cis;
  return d;
}

// Odd when sorting `values` ascending takes an odd number of exchanges.
bool odd_sort_parity(std::span<const uint32_t> values) {
  // Counts the pairs that stand in the wrong order, whose parity is that of the exchanges needed.
  // In 1, 3, 2 one pair is wrong, so the result is odd; in 3, 1, 2 two are, so it is even.
  size_t inversions = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t j = i + 1; j < values.size(); ++j) inversions += values[i] > values[j] ? 1 : 0;
  }
  return inversions % 2 == 1;
}

// A shorter symbol sorts before a longer one it begins ("C" < "Cl"), which
// plain byte order already gives.
std::vector<uint64_t> element_ranks(const model::TopologyBlock& topology) {
  // Element 0 is written as an asterisk, and numbers without a symbol share a question mark, so
  // the latter all get the same rank.
  auto symbol = [](uint8_t z) -> std::string_view {
    if (z == 0) return "*";
    return elements::vocabulary::element_symbol(z).value_or("?");
  };
  std::vector<std::string_view> symbols;
  for (const model::Atom& a : topology.atoms()) symbols.push_back(symbol(a.element));
  std::vector<std::string_view> distinct = symbols;
  // Ranks are positions among the distinct symbols present, so they can be compared within this
  // molecule only. Atoms C, Cl, N, C get 0, 1, 2, 0. lower_bound finds an exact match because
  // `distinct` is sorted and was built from the same symbols.
  std::ranges::sort(distinct);
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<uint64_t> ranks;
  ranks.reserve(symbols.size());
  for (std::string_view s : symbols) {
    ranks.push_back(static_cast<uint64_t>(std::ranges::lower_bound(distinct, s) - distinct.begin()));
  }
  return ranks;
}

// A null set counts as having no flags; any other set must have an entry for i.
bool in_set(const std::vector<bool>* set, size_t i) { return set != nullptr && (*set)[i]; }

// Hands the ranker one text per atom and per bond and returns one rank per atom row. The tests
// read equal ranks as equivalent substituents, and stereo found in one round reaches the next
// ranking through these texts.
std::expected<std::vector<uint32_t>, PotentialStereoError> rank_atoms(const model::TopologyBlock& topology,
                                                                      const valence::ValenceCache& valences,
                                                                      const rings::RingInfo& rings,
                                                                      const PotentialStereoState& state) {
  const size_t n = topology.atom_count();
  if (n == 0) return std::vector<uint32_t>{};
  std::vector<std::string> symbols;
  symbols.reserve(n);
  for (const auto& w : state.atom_invariants) {
    std::string text;
    for (const uint64_t word : w) {
      // A 64-bit word needs at most 16 hexadecimal digits, so the buffer cannot run out. The dot
      // after each word keeps the boundaries visible: without it the words 0x1, 0x12 and the words
      // 0x11, 0x2 would read alike.
      char digits[20];
      const auto end = std::to_chars(digits, digits + sizeof digits, word, 16).ptr;
      text.append(digits, end);
      text.push_back('.');
    }
    symbols.push_back(std::move(text));
  }
  // Full masks make the ranked fragment the whole molecule.
  const std::vector<uint8_t> atom_mask(n, 1);
  const std::vector<uint8_t> bond_mask(topology.bond_count(), 1);
  auto ranked = canon::rank_fragment_atoms(topology, atom_mask, bond_mask, std::span<const std::string>(symbols),
                                           std::span<const std::string>(state.bond_symbols),
                                           canon::CanonicalRankOptions{}, valences, &rings);
  if (!ranked) return std::unexpected(PotentialStereoError::Rank{std::move(ranked).error()});
  std::vector<uint32_t> ranks(n);
  // Negative ranks are lifted to 0 first, since the cast would turn them into very large unsigned
  // values.
  for (size_t i = 0; i < n; ++i) ranks[i] = static_cast<uint32_t>(std::max<int64_t>((*ranked)[i], 0));
  return ranks;
}

bool ring_has_bond(rings::RingRow ring_bonds, size_t bond) {
  return std::ranges::find(ring_bonds, bond) != ring_bonds.end();
}

// A tie of two substituents at one end of a double bond means nothing when
// the ring they share carries stereo across from that end.
bool tie_rescued(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                 const PotentialStereoState& state, const model::Bond& bond, size_t p, size_t q) {
  // The two ring lists are walked like a merge to find the rings that hold both substituents. This
  // relies on both lists being in ascending order.
  const auto rp = rings.atom_rings_of(p);
  const auto rq = rings.atom_rings_of(q);
  if (rp.empty() || rq.empty()) return false;
  auto flagged_atom = [&](size_t a) { return state.marked_atoms[a] || state.possible_atoms[a]; };
  auto flagged_bond = [&](size_t b) { return state.marked_bonds[b] || state.possible_bonds[b]; };
  size_t i = 0;
  size_t j = 0;
  while (i < rp.size() && j < rq.size()) {
    if (rp[i] < rq[j]) {
      ++i;
      continue;
    }
    if (rq[j] < rp[i]) {
      ++j;
      continue;
    }
    const size_t r = rp[i];
    ++i;
    ++j;
    const auto ring = rings.atom_rings[r];
    const auto ring_bonds = rings.bond_rings[r];
    const size_t s = ring.size();
    // Only a ring of even size has an atom directly opposite another.
    if (s % 2 != 0) continue;
    for (const size_t end : {bond.begin.value, bond.end.value}) {
      const auto at = std::ranges::find(ring, end);
      if (at == ring.end()) continue;
      // Steps half the ring onward and wraps at the end. In a ring of six, a bond end at index 4
      // is opposite index (4 + 3) % 6 = 1.
      const size_t o = ring[(static_cast<size_t>(at - ring.begin()) + s / 2) % s];
      if (flagged_atom(o)) return true;
      const auto row = topology.adjacency().neighbors(o);
      // With three neighbours, two of them in the ring, exactly one bond is left that can carry
      // stereo out of it.
      if (row.size() != 3) continue;
      for (const model::AdjacencyEntry& e : row) {
        if (std::ranges::find(ring, e.neighbor.value) == ring.end() && !ring_has_bond(ring_bonds, e.bond.value) &&
            flagged_bond(e.bond.value)) {
          return true;
        }
      }
    }
  }
  return false;
}

// Withdraws a centre whose neighbours tie and takes back the ring stereo that leaned on it.
// `changed` is raised when a possible mark or a ring count was lost, because ties and ranks can
// then come out differently.
void remove_atom(const rings::RingInfo& rings, PotentialStereoState& state, size_t a, bool& changed) {
  const bool was_possible = state.possible_atoms[a];
  state.possible_atoms[a] = false;
  state.atom_invariants[a][1] = 0;
  if (state.atom_ring_counts[a] == 0) {
    if (was_possible) changed = true;
    return;
  }
  state.atom_ring_counts[a] = 0;
  changed = true;
  // The walk covers all rings, not just those of `a`, and reopens the confirmed atoms in them,
  // since their ties may have been excused by counts that now fall.
  for (size_t r = 0; r < rings.num_rings(); ++r) {
    const auto ring = rings.atom_rings[r];
    size_t counted = 0;
    std::optional<size_t> single;
    for (const size_t x : ring) {
      state.confirmed_atoms[x] = false;
      if (state.atom_ring_counts[x] != 0) {
        ++counted;
        single = x;
      }
    }
    // Ring stereo needs two counted atoms. If `a` and one other atom each had a count of 1 in a
    // ring, the other is now alone: its count drops to 0, and ring bonds with a count of 1 drop to
    // 0 as well.
    if (counted >= 2) continue;
    if (single) --state.atom_ring_counts[*single];
    for (const size_t b : rings.bond_rings[r]) {
      // A bond may already be at 0 when its ring never contributed, and the count must not go
      // below that.
      if (state.bond_ring_counts[b] != 0) --state.bond_ring_counts[b];
    }
  }
}

// The descriptor of a tetrahedral row relative to the ranks, or none when
// two neighbours tie without ring stereo to explain it.
std::optional<Descriptor> ranked_tetrahedral(const model::TopologyBlock& topology, const PotentialStereoState& state,
                                             std::span<const uint32_t> ranks, size_t a,
                                             const PotentialStereoInfo& info) {
  // Collects each rank once, in the order of the controlling atoms. The parity of that sequence
  // tells whether the descriptor must be mirrored: ranks 1, 3, 2 turn clockwise into
  // counterclockwise, while 3, 1, 2 keep it.
  std::vector<uint32_t> distinct;
  for (const std::optional<AtomId>& slot : info.controlling_atoms) {
    if (!slot) continue;
    const size_t c = slot->value;
    if (std::ranges::find(distinct, ranks[c]) == distinct.end()) {
      distinct.push_back(ranks[c]);
      continue;
    }
    // A repeated rank is excused if the centre has a ring count and the bond to this neighbour
    // lies in a counted ring. The repeated value is not added again, so it has no effect on the
    // parity.
    const bool explained =
        state.atom_ring_counts[a] > 0 &&
        std::ranges::any_of(topology.adjacency().neighbors(a), [&](const model::AdjacencyEntry& e) {
          return e.neighbor.value == c && state.bond_ring_counts[e.bond.value] > 0;
        });
    if (!explained) return std::nullopt;
  }
  return odd_sort_parity(distinct) ? mirror_tetrahedral(info.descriptor) : info.descriptor;
}

// `info` is filled in either case, but its order and descriptor mean nothing when `not_stereo` is
// set.
struct RankedBond {
  PotentialStereoInfo info;
  bool not_stereo = false;
};

// Each end lists its higher-ranked substituent first; a swap at one end
// mirrors cis and trans.
RankedBond ranked_bond(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                       const PotentialStereoState& state, std::span<const uint32_t> ranks, const model::Bond& bond,
                       PotentialStereoInfo info) {
  RankedBond out;
  bool odd = false;
  // Slots 0 and 1 belong to one end of the bond, slots 2 and 3 to the other. The caller must have
  // checked that there are four.
  for (const size_t first : {size_t{0}, size_t{2}}) {
    auto& slots = info.controlling_atoms;
    // A lone substituent has nothing to tie with and nothing to be ordered against.
    if (!slots[first] || !slots[first + 1]) continue;
    const size_t p = slots[first]->value;
    const size_t q = slots[first + 1]->value;
    if (ranks[p] == ranks[q]) {
      if (!tie_rescued(topology, rings, state, bond, p, q)) out.not_stereo = true;
    } else if (ranks[p] < ranks[q]) {
      // Exchanges at both ends cancel: cis becomes trans after one and stays cis after two.
      std::swap(slots[first], slots[first + 1]);
      odd = !odd;
    }
  }
  if (odd) info.descriptor = mirror_bond(info.descriptor);
  out.info = std::move(info);
  return out;
}

// Values are looked up by the atom's id, while an error names its row. An id past the end reads as
// -1 and so fails like a value that was never computed. The array lengths are tested before the
// lookups that depend on them.
std::expected<void, PotentialStereoError> check_valences(const model::TopologyBlock& topology,
                                                         const valence::ValenceCache& valences) {
  const size_t n = topology.atom_count();
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        PotentialStereoError::InvalidValence{"explicit_valence", valences.explicit_valence.size(), n});
  }
  for (size_t a = 0; a < n; ++a) {
    const size_t id = topology.atoms()[a].id.value;
    const int32_t v = id < n ? valences.explicit_valence[id] : -1;
    if (v < 0) return std::unexpected(PotentialStereoError::InvalidValenceValue{"explicit_valence", AtomId(a), v});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(
        PotentialStereoError::InvalidValence{"implicit_hydrogens", valences.implicit_hydrogens.size(), n});
  }
  for (size_t a = 0; a < n; ++a) {
    const model::Atom& atom = topology.atoms()[a];
    // An atom that takes no implicit hydrogens may have a negative count, so it is not tested.
    if (atom.properties.no_implicit) continue;
    const size_t id = atom.id.value;
    const int32_t h = id < n ? valences.implicit_hydrogens[id] : -1;
    if (h < 0) {
      return std::unexpected(PotentialStereoError::InvalidValenceValue{"implicit_hydrogens", AtomId(a), h});
    }
  }
  return {};
}

// Stereo marks the refinement did not confirm are removed.
std::expected<model::TopologyBlock, PotentialStereoError> clean_stereo(model::TopologyBlock topology,
                                                                       const PotentialStereoState& state) {
  // The rows own the topology while it is edited, and close() gives back either a usable block or
  // an error.
  model::TopologyFieldRows rows(std::move(topology));
  auto& atoms = rows.atoms();
  auto& bonds = rows.bonds();
  for (size_t a = 0; a < atoms.size(); ++a) {
    // Possible elements are passed over because they have no specified stereo to remove.
    if (!state.marked_atoms[a] || state.confirmed_atoms[a]) continue;
    model::AtomProperties& p = atoms[a].properties;
    switch (p.chiral_tag) {
      case ChiralTag::TetrahedralCw:
      case ChiralTag::TetrahedralCcw:
        p.chiral_tag = ChiralTag::Unspecified;
        // A wedge left on the atom's bonds would still depict the configuration just dropped.
        for (const model::AdjacencyEntry& e : rows.adjacency().neighbors(a)) {
          model::Bond& b = bonds[e.bond.value];
          if (b.direction == BondDirection::BeginWedge || b.direction == BondDirection::BeginDash) {
            b.direction = BondDirection::None;
          }
        }
        break;
      case ChiralTag::Tetrahedral:
      case ChiralTag::SquarePlanar:
      case ChiralTag::TrigonalBipyramidal:
      case ChiralTag::Octahedral:
        // These tags go on naming the shape; a permutation of 0 says that the arrangement is not
        // given.
        p.rare_for_edit().chiral_permutation = 0;
        break;
      default:
        break;
    }
  }
  bool bond_changed = false;
  for (size_t b = 0; b < bonds.size(); ++b) {
    if (!state.marked_bonds[b] || state.confirmed_bonds[b]) continue;
    bonds[b].stereo = BondStereo::None;
    bonds[b].stereo_atoms.clear();
    bonds[b].direction = BondDirection::None;
    bond_changed = true;
  }
  // This waits until the loop above has finished, because it reads the stereo of neighbouring
  // bonds and must see the removals. When no bond lost its stereo, directions stay as they were.
  if (bond_changed) {
    auto has_other_stereo = [&](size_t atom, size_t self) {
      return std::ranges::any_of(rows.adjacency().neighbors(atom), [&](const model::AdjacencyEntry& e) {
        return e.bond.value != self && bonds[e.bond.value].stereo != BondStereo::None;
      });
    };
    for (size_t b = 0; b < bonds.size(); ++b) {
      model::Bond& bond = bonds[b];
      if (bond.direction != BondDirection::EndDownRight && bond.direction != BondDirection::EndUpRight) continue;
      if (!has_other_stereo(bond.begin.value, b) || !has_other_stereo(bond.end.value, b)) {
        bond.direction = BondDirection::None;
      }
    }
  }
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(PotentialStereoError::InvalidTopology{std::move(closed).error()});
  return std::move(*closed);
}

}  // namespace

// Finds rings in which stereo at one place gives meaning to stereo at another, and raises the
// counts of the atoms involved and of the ring's bonds. It adds to the counts already in the state
// and does not reset them. Null sets restrict the search to marked elements.
void count_ring_stereo(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                       PotentialStereoState& state, const std::vector<bool>* possible_atoms,
                       const std::vector<bool>* possible_bonds) {
  auto atom_flag = [&](size_t a) { return state.marked_atoms[a] || in_set(possible_atoms, a); };
  auto bond_flag = [&](size_t b) { return state.marked_bonds[b] || in_set(possible_bonds, b); };
  std::vector<size_t> selected;
  for (size_t r = 0; r < rings.num_rings(); ++r) {
    const auto ring = rings.atom_rings[r];
    const auto ring_bonds = rings.bond_rings[r];
    const size_t s = ring.size();
    if (s == 0) continue;
    selected.clear();
    size_t total = 0;
    for (size_t j = 0; j < s; ++j) {
      const size_t a = ring[j];
      if (!atom_flag(a)) continue;
      // Looks at the positions that divide the ring into halves, then thirds. In a ring of six,
      // index 0 is compared with 3, then with 2 and 4; a ring of five fits neither division.
      for (const size_t d : {size_t{2}, size_t{3}}) {
        if (s % d != 0) continue;
        const size_t m = s / d;
        size_t outside = 0;
        size_t count = 0;
        for (size_t t = 1; t < d; ++t) {
          const size_t x = ring[(j + t * m) % s];
          const bool leaves = std::ranges::any_of(topology.adjacency().neighbors(x), [&](const model::AdjacencyEntry& e) {
            return !ring_has_bond(ring_bonds, e.bond.value) && bond_flag(e.bond.value);
          });
          // A partner qualifies through a flagged bond that leaves the ring or by being flagged
          // itself. Both kinds are counted apart, so a mixture among the two partners of a
          // division into thirds satisfies neither condition below.
          if (leaves) {
            ++outside;
          } else if (outside == 0) {
            count += atom_flag(x) ? 1 : 0;
          }
        }
        if (outside == d - 1 || count == d - 1) {
          // A flagged partner adds its own 1 when the loop reaches it, while a partner with a bond
          // leaving the ring is added here. Flagged atoms at 0 and 3 of a ring of six give 1 + 1,
          // and one flagged atom opposite such a bond gives 2 at once.
          total += outside + 1;
          selected.push_back(a);
          for (size_t t = 1; t < d; ++t) selected.push_back(ring[(j + t * m) % s]);
        }
      }
      // From an atom shared by two rings, the walk follows the fused edge for at most half the
      // ring, and stops at the first bond that lies in fewer than two rings. Reaching another
      // flagged atom makes both ends count.
      if (rings.num_atom_rings(a) < 2) continue;
      size_t prev = a;
      for (size_t k = 1; k <= (s + 1) / 2; ++k) {
        const size_t x = ring[(j + k) % s];
        const auto row = topology.adjacency().neighbors(prev);
        const auto hit = std::ranges::find_if(row, [&](const model::AdjacencyEntry& e) { return e.neighbor.value == x; });
        if (hit == row.end() || rings.num_bond_rings(hit->bond.value) < 2) break;
        if (atom_flag(x)) {
          selected.push_back(a);
          selected.push_back(x);
          total += 2;
          break;
        }
        prev = x;
      }
    }
    // A single contribution is not enough, since ring stereo relates one place to a second.
    if (total <= 1) continue;
    // An atom can be selected several times in one ring, but the ring must add just 1 to its
    // count, because remove_atom takes back 1 per ring.
    std::ranges::sort(selected);
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (const size_t a : selected) ++state.atom_ring_counts[a];
    for (const size_t b : ring_bonds) ++state.bond_ring_counts[b];
  }
}

// Repeats ranking and testing until a round leaves the state alone. A centre whose descriptor
// reads differently under the new ranks rewrites its code, and a removed candidate loses its own;
// either can change the next ranking, and with it the ties.
std::expected<RefinedStereo, PotentialStereoError> refine_stereo(const model::TopologyBlock& topology,
                                                                 const valence::ValenceCache& valences,
                                                                 const rings::RingInfo& rings,
                                                                 bool allow_nontetrahedral,
                                                                 PotentialStereoState& state) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  // A cap on the rounds turns a state that never settles into an error instead of an endless loop.
  // A molecule with 10 atoms and 10 bonds gets 22 rounds.
  const size_t limit = n + m + 2;
  RefinedStereo out;
  for (size_t round = 0;; ) {
    // Rows start afresh each round, since earlier ones may list elements that were removed or were
    // ordered by outdated ranks.
    out.rows.clear();
    auto ranks = rank_atoms(topology, valences, rings, state);
    if (!ranks) return std::unexpected(std::move(ranks).error());
    out.ranks = std::move(*ranks);
    bool changed = false;
    for (size_t a = 0; a < n; ++a) {
      if (!state.marked_atoms[a] && !state.possible_atoms[a]) continue;
      auto info = atom_stereo_info(topology, valences.implicit_hydrogens, a, allow_nontetrahedral);
      if (!info) return std::unexpected(std::move(info).error());
      const bool tetrahedral = info->stereo_type == PotentialStereoType::atom_tetrahedral;
      // Only tetrahedral centres are compared with the ranks. Other shapes keep this descriptor,
      // so a tie cannot remove them.
      std::optional<Descriptor> ranked = info->descriptor;
      if (tetrahedral) ranked = ranked_tetrahedral(topology, state, out.ranks, a, *info);
      if (state.confirmed_atoms[a]) {
        // A confirmed centre is not tested again; its row still reads the
        // configuration relative to the current ranks when they allow it.
        if (ranked) info->descriptor = *ranked;
        out.rows.push_back(std::move(*info));
        continue;
      }
      if (!ranked) {
        remove_atom(rings, state, a, changed);
        continue;
      }
      // A possible centre has passed the tie test but has no configuration to fix. It is listed
      // without being confirmed, so later rounds test it again.
      if (state.possible_atoms[a]) {
        out.rows.push_back(std::move(*info));
        continue;
      }
      // The code moves from the descriptor relative to the controlling atoms as listed to the one
      // relative to their ranks, so that it no longer depends on the listing order. `changed` is
      // raised only for a real difference; otherwise the rounds would not end.
      uint64_t& w1 = state.atom_invariants[a][1];
      uint64_t next = w1;
      if (tetrahedral) {
        info->descriptor = *ranked;
        if (*ranked == Descriptor::tetrahedral_clockwise) next = kClockwiseCode;
        if (*ranked == Descriptor::tetrahedral_counterclockwise) next = kCounterclockwiseCode;
      }
      state.confirmed_atoms[a] = true;
      if (next != w1) {
        w1 = next;
        changed = true;
      }
      out.rows.push_back(std::move(*info));
    }
    for (size_t b = 0; b < m; ++b) {
      if (!state.marked_bonds[b] && !state.possible_bonds[b]) continue;
      const model::Bond& bond = topology.bonds()[b];
      const bool atrop = bond.order == BondOrder::Single &&
                         (bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw);
      if (bond.order != BondOrder::Double && !atrop) continue;
      auto info = bond_stereo_info(topology, b);
      if (!info) return std::unexpected(std::move(info).error());
      const auto& slots = info->controlling_atoms;
      // ranked_bond indexes slots 0 to 3 directly, so any other length has to stop here.
      if (slots.size() != 4) {
        return std::unexpected(PotentialStereoError::InvalidStereoReferences{
            BondId(b), "potential stereo bond must have four controlling slots"});
      }
      // An end without a controlling atom leaves nothing to rank. A bond that claims to be
      // specified is then an error, while others are confirmed as they stand.
      if ((!slots[0] && !slots[1]) || (!slots[2] && !slots[3])) {
        if (info->specified == PotentialStereoSpecified::specified) {
          return std::unexpected(PotentialStereoError::InvalidStereoReferences{
              BondId(b), "specified bond has no controlling atom on one endpoint"});
        }
        state.confirmed_bonds[b] = true;
      }
      if (state.confirmed_bonds[b]) {
        out.rows.push_back(std::move(*info));
        continue;
      }
      // Copied out because `info` is about to be moved from; `slots` refers into it and must not
      // be used afterwards either.
      const PotentialStereoSpecified specified = info->specified;
      RankedBond ranked = ranked_bond(topology, rings, state, out.ranks, bond, std::move(*info));
      std::string& symbol = state.bond_symbols[b];
      if (ranked.not_stereo) {
        // A possible bond loses its mark and its suffix, so "=_12" becomes "=". A marked bond
        // stays unconfirmed and gets no row, which is the state that clean_stereo and
        // reopen_unconfirmed look for.
        if (state.possible_bonds[b]) {
          state.possible_bonds[b] = false;
          symbol.resize(1);
          changed = true;
        }
        continue;
      }
      const Descriptor d = ranked.info.descriptor;
      std::string next = symbol;
      // The descriptor relative to the ranks is appended to what the scan wrote, so "=_cis" can
      // become "=_cis_trans".
      if (specified == PotentialStereoSpecified::specified && (d == Descriptor::bond_cis || d == Descriptor::bond_trans)) {
        next += d == Descriptor::bond_cis ? "_cis" : "_trans";
      } else if (specified == PotentialStereoSpecified::unknown) {
        next += "_unk";
      }
      if (next != symbol) {
        symbol = std::move(next);
        changed = true;
      }
      // Confirming a marked bond ends its tests, so its suffix is appended once. remove_atom
      // reopens confirmed atoms but leaves confirmed bonds alone.
      if (!state.possible_bonds[b]) state.confirmed_bonds[b] = true;
      out.rows.push_back(std::move(ranked.info));
    }
    // Rows and ranks belong together here, because nothing changed after this round's ranking.
    if (!changed) return out;
    if (++round >= limit) return std::unexpected(PotentialStereoError::RefinementDidNotConverge{limit});
  }
}

namespace {

// Runs before the other steps so that they can index valences and ring rows directly. Ring stereo
// is counted ring by ring and thus depends on which rings are listed, so one particular ring set
// is required.
std::expected<void, PotentialStereoError> check_inputs(const model::TopologyBlock& topology,
                                                       const valence::ValenceCache& valences,
                                                       const rings::RingInfo& rings) {
  if (auto ok = check_valences(topology, valences); !ok) return std::unexpected(std::move(ok).error());
  if (!rings.initialized || rings.find_type != rings::RingFindType::SymmetrizedSssr) {
    return std::unexpected(PotentialStereoError::InvalidRingInfo{
        "ring information is not symmetric SSSR", 0, rings::ring_find_type_code(rings.find_type), 0});
  }
  return validate_ring_info(topology, rings);
}

void reset_state(PotentialStereoState& state, size_t n, size_t m) {
  // The three words hold isotope, element and charge; then the stereo code; then degree and map
  // number. Refinement rewrites the second word only.
  state.atom_invariants.assign(n, {0, 0, 0});
  state.bond_symbols.assign(m, std::string());
  state.marked_atoms.assign(n, false);
  state.possible_atoms.assign(n, false);
  state.confirmed_atoms.assign(n, false);
  state.marked_bonds.assign(m, false);
  state.possible_bonds.assign(m, false);
  state.confirmed_bonds.assign(m, false);
  state.atom_ring_counts.assign(n, 0);
  state.bond_ring_counts.assign(m, 0);
}

// Tags of atoms and bonds that cannot carry stereo. They are cleared in one
// pass after the scans, so that every test reads the molecule as given.
struct ClearedTags {
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;
};

// A dummy atom's map number, which tells dummies apart; zero elsewhere.
std::expected<uint64_t, PotentialStereoError> dummy_map_number(const model::Atom& atom) {
  if (atom.element != 0) return 0;
  const model::properties::PropertyValue* v = atom.properties.props.get("molAtomMapNumber");
  if (v == nullptr) return 0;
  if (v->kind() != model::PropertyValueKind::Int) {
    return std::unexpected(PotentialStereoError::InvalidPropertyKind{atom.id, "molAtomMapNumber", v->kind()});
  }
  // Going through uint32_t keeps a negative number in the lower half of the word: -1 becomes
  // 0xffffffff and does not spill into the degree stored above it.
  return static_cast<uint32_t>(v->as_int().value_or(0));
}

// The non-tetrahedral test is tried only when the tetrahedral one fails and the caller allows such
// shapes. `validated` is a reference, so its value carries over from one atom to the next.
std::expected<bool, PotentialStereoError> is_candidate_centre(const model::TopologyBlock& work,
                                                              const valence::ValenceCache& valences,
                                                              const rings::RingInfo& rings,
                                                              bool allow_nontetrahedral, bool& validated,
                                                              size_t a) {
  const bool tetrahedral = BV_TRY(is_potential_tetrahedral_center(work, valences, &rings, validated, a));
  if (tetrahedral || !allow_nontetrahedral) return tetrahedral;
  return is_potential_nontetrahedral_center(work, valences.implicit_hydrogens, a);
}

// The stereo word of an atom and its marks, from what is specified on it.
void record_atom_stereo(const PotentialStereoInfo& info, const PotentialStereoParams& params, size_t a,
                        PotentialStereoState& state) {
  uint64_t& code = state.atom_invariants[a][1];
  switch (info.specified) {
    case PotentialStereoSpecified::specified:
      state.marked_atoms[a] = true;
      // Two alike centres get the same code here, which lets the ranking find them equivalent.
      code = specified_code(info.descriptor);
      break;
    case PotentialStereoSpecified::unknown:
      state.marked_atoms[a] = true;
      // The index sets this atom apart, so two unknown centres never have equal words.
      code = kUnknownCode | a;
      break;
    case PotentialStereoSpecified::unspecified:
      if (params.flag_possible) {
        state.possible_atoms[a] = true;
        // In clean mode a possible centre stays at 0, so that it cannot tell atoms apart while the
        // marks are being checked. reopen_unconfirmed may give it a code later.
        if (!params.clean) code = kPossibleCode | a;
      }
      break;
  }
}

// Fills the atom invariants and marks the candidate centres.
std::expected<void, PotentialStereoError> scan_atoms(const model::TopologyBlock& work,
                                                     const valence::ValenceCache& valences,
                                                     const rings::RingInfo& rings,
                                                     const PotentialStereoParams& params,
                                                     PotentialStereoState& state, ClearedTags& cleared) {
  const std::vector<uint64_t> element = element_ranks(work);
  bool validated = true;
  for (size_t a = 0; a < work.atom_count(); ++a) {
    const model::Atom& atom = work.atoms()[a];
    const uint64_t isotope = atom.properties.rare().isotope.value_or(0);
    auto& w = state.atom_invariants[a];
    // Charge plus 128 fills the low 8 bits, the element rank starts at bit 8 and the isotope at
    // bit 40. Isotope 13, element rank 2 and charge -1 give 0xd000000027f, where 0x7f is the
    // charge.
    w[0] = (isotope << 40) | (element[a] << 8) |
           static_cast<uint64_t>(static_cast<uint8_t>(static_cast<int>(atom.properties.formal_charge) + 128));
    const uint64_t map = BV_TRY(dummy_map_number(atom));
    // A dummy atom with one neighbour and map number 5 gets 0x100000005.
    w[2] = (static_cast<uint64_t>(work.adjacency().neighbors(a).size()) << 32) | map;
    // An atom that fails the test gets no mark, so refinement passes over it, and its stereo word
    // stays 0.
    if (!BV_TRY(is_candidate_centre(work, valences, rings, params.allow_nontetrahedral, validated, a))) {
      if (params.clean) cleared.atoms.push_back(a);
      continue;
    }
    const PotentialStereoInfo info =
        BV_TRY(atom_stereo_info(work, valences.implicit_hydrogens, a, params.allow_nontetrahedral));
    record_atom_stereo(info, params, a, state);
  }
  return {};
}

// Each result is a single character, which refine_stereo relies on when it cuts a symbol back to
// length 1. The aromatic flag is tested first and overrides the order.
std::string bond_order_symbol(const model::Bond& bond) {
  if (bond.is_aromatic) return ":";
  switch (model::code(bond.order)) {
    case 1:
      return "-";
    case 2:
      return "=";
    case 3:
      return "#";
    case 12:
      return ":";
    default:
      return "?";
  }
}

// The suffix and marks of a bond that could carry stereo.
void record_bond_stereo(const PotentialStereoInfo& info, const PotentialStereoParams& params, size_t b,
                        PotentialStereoState& state) {
  // Appends to the order symbol, which the caller must have set. An unknown double bond 12 becomes
  // "=_12", unlike any other bond, while specified ones share "=_cis" or "=_trans" and can still
  // tie.
  std::string& symbol = state.bond_symbols[b];
  switch (info.specified) {
    case PotentialStereoSpecified::unspecified:
      if (params.flag_possible) {
        state.possible_bonds[b] = true;
        // In clean mode a possible bond keeps its plain symbol, so it does not influence the
        // ranking of the first refinement.
        if (!params.clean) symbol += "_" + std::to_string(b);
      }
      break;
    case PotentialStereoSpecified::specified:
      state.marked_bonds[b] = true;
      symbol += info.descriptor == Descriptor::bond_cis     ? "_cis"
                : info.descriptor == Descriptor::bond_trans ? "_trans"
                                                            : "_STEREO";
      break;
    case PotentialStereoSpecified::unknown:
      state.marked_bonds[b] = true;
      symbol += "_" + std::to_string(b);
      break;
  }
}

// Fills the bond symbols and marks the candidate bonds and atropisomers.
std::expected<void, PotentialStereoError> scan_bonds(const model::TopologyBlock& work,
                                                     const valence::ValenceCache& valences,
                                                     const rings::RingInfo& rings,
                                                     const PotentialStereoParams& params,
                                                     PotentialStereoState& state, ClearedTags& cleared) {
  RingExtensionCache extension;
  for (size_t b = 0; b < work.bond_count(); ++b) {
    const model::Bond& bond = work.bonds()[b];
    std::string& symbol = state.bond_symbols[b];
    symbol = bond_order_symbol(bond);
    if (BV_TRY(is_potential_stereo_bond(work, valences.implicit_hydrogens, rings, b, &extension))) {
      const PotentialStereoInfo info = BV_TRY(bond_stereo_info(work, b));
      record_bond_stereo(info, params, b, state);
    } else if (bond.stereo == BondStereo::AtropCw) {
      // Atropisomers are recognised by their stereo value, after the candidate test has turned the
      // bond down. refine_stereo later tests them only if the bond order is single.
      state.marked_bonds[b] = true;
      symbol += "_atropcw";
    } else if (bond.stereo == BondStereo::AtropCcw) {
      state.marked_bonds[b] = true;
      symbol += "_atropccw";
    } else if (params.clean) {
      cleared.bonds.push_back(b);
    }
  }
  return {};
}

std::expected<void, PotentialStereoError> clear_tags(model::TopologyBlock& work, const ClearedTags& cleared) {
  if (cleared.atoms.empty() && cleared.bonds.empty()) return {};
  // `work` is moved from until the final assignment, so it must not be used after an error.
  // find_potential_stereo returns at once in that case.
  model::TopologyFieldRows rows(std::move(work));
  for (const size_t a : cleared.atoms) rows.atoms()[a].properties.chiral_tag = ChiralTag::Unspecified;
  for (const size_t b : cleared.bonds) {
    rows.bonds()[b].stereo = BondStereo::None;
    rows.bonds()[b].stereo_atoms.clear();
  }
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(PotentialStereoError::InvalidTopology{std::move(closed).error()});
  work = std::move(*closed);
  return {};
}

// Marks that the first refinement did not confirm become possible again,
// and every possible element takes its own code, for a second refinement.
void reopen_unconfirmed(PotentialStereoState& state, std::vector<bool>& possible_atoms,
                        std::vector<bool>& possible_bonds) {
  // The two sets are the possible marks from before the first refinement, so candidates it struck
  // out get another chance. This time each possible element has a code of its own, which can
  // separate neighbours that tied before. Confirmed elements keep their marks.
  for (size_t a = 0; a < possible_atoms.size(); ++a) {
    if (state.marked_atoms[a] && !state.confirmed_atoms[a]) {
      state.marked_atoms[a] = false;
      possible_atoms[a] = true;
    }
    if (possible_atoms[a]) state.atom_invariants[a][1] = kPossibleCode | a;
  }
  for (size_t b = 0; b < possible_bonds.size(); ++b) {
    if (state.marked_bonds[b] && !state.confirmed_bonds[b]) {
      state.marked_bonds[b] = false;
      possible_bonds[b] = true;
    }
    if (possible_bonds[b]) state.bond_symbols[b] += "_" + std::to_string(b);
  }
}

}  // namespace

std::expected<PotentialStereoResult, PotentialStereoError> find_potential_stereo(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    const PotentialStereoParams& params) {
  BV_TRY(check_inputs(topology, valences, rings));
  // Edits go to the clone, so the caller's topology stays as given.
  model::TopologyBlock work = topology.clone();
  PotentialStereoState state;
  reset_state(state, work.atom_count(), work.bond_count());
  ClearedTags cleared;
  BV_TRY(scan_atoms(work, valences, rings, params, state, cleared));
  BV_TRY(scan_bonds(work, valences, rings, params, state, cleared));
  // Comes before counting and refining, so that both read the molecule without the rejected tags.
  BV_TRY(clear_tags(work, cleared));

  // Copied now because refinement strikes out possible marks as it goes.
  std::vector<bool> first_possible_atoms = state.possible_atoms;
  std::vector<bool> first_possible_bonds = state.possible_bonds;
  if (params.clean) {
    // In clean mode only marked elements are counted, so possible ones cannot raise the counts
    // that excuse ties at tetrahedral centres.
    count_ring_stereo(work, rings, state, nullptr, nullptr);
  } else {
    count_ring_stereo(work, rings, state, &state.possible_atoms, &state.possible_bonds);
  }
  RefinedStereo refined = BV_TRY(refine_stereo(work, valences, rings, params.allow_nontetrahedral, state));
  // Must come before the marks are reopened below: reopening turns an unconfirmed mark into a
  // possible one, and clean_stereo would then pass over it.
  if (params.clean) work = BV_TRY(clean_stereo(std::move(work), state));
  // A second refinement runs only if the first struck out a possible element; otherwise its rows
  // and ranks stand.
  if (params.flag_possible &&
      (state.possible_atoms != first_possible_atoms || state.possible_bonds != first_possible_bonds)) {
    reopen_unconfirmed(state, first_possible_atoms, first_possible_bonds);
    // Runs before the sets are moved into the state, since it reads them through pointers. The new
    // counts come on top of what the first refinement left.
    count_ring_stereo(work, rings, state, &first_possible_atoms, &first_possible_bonds);
    state.possible_atoms = std::move(first_possible_atoms);
    state.possible_bonds = std::move(first_possible_bonds);
    refined = BV_TRY(refine_stereo(work, valences, rings, params.allow_nontetrahedral, state));
  }

  PotentialStereoResult result;
  // Needs the final ranks, so it has to come before they are moved into the result.
  result.ring_relations =
      BV_TRY(ring_stereo_relations(work, valences.implicit_hydrogens, rings, refined.ranks));
  result.stereo = std::move(refined.rows);
  result.atom_ranks = std::move(refined.ranks);
  if (params.clean) result.cleaned_molecule = std::move(work);
  return result;
}

}  // namespace brevantis::stereo::potential_stereo
