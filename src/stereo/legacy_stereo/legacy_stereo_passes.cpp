#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"
#include "stereo/cip_ranks/early_order.hpp"
#include "stereo/double_stereo/double_stereo_directions.hpp"
#include "stereo/double_stereo/double_stereo_references.hpp"
#include "stereo/double_stereo/double_stereo_rings.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::stereo::legacy_stereo::detail {

using cip_ranks::CipRankError;
using cip_ranks::CipRankPropertyError;
using double_stereo::DoubleBondStereoError;

namespace {

constexpr std::string_view kCipCode = "_CIPCode";
constexpr std::string_view kChiralityPossible = "_ChiralityPossible";
constexpr std::string_view kCipRank = "_CIPRank";

StereoError atom_property_error(const model::properties::PropertyError& e) {
  return StereoError::AtomProperty{model::properties::to_atom_property_error(e)};
}

// Ranks at once and stores them on the atoms.
std::expected<void, StereoError> store_ranks(Run& run) {
  auto ranks = cip_ranks::assign_cip_rank_properties(run.topology, run.valences, run.query_atoms);
  if (!ranks) {
    const CipRankPropertyError& e = ranks.error();
    if (const auto* rank = e.get<CipRankPropertyError::CipRank>())
      return std::unexpected(StereoError::CipRank{*rank->_0});
    return std::unexpected(StereoError::AtomProperty{*e.get<CipRankPropertyError::AtomProperty>()->_0});
  }
  run.ranks = std::move(*ranks);
  run.ranked = true;
  return {};
}

}  // namespace

std::expected<void, StereoError> request_ranks(Run& run) {
  if (run.has_ranks()) return {};
  auto pending = cip_ranks::deferrable_cip_ranks(run.cip_inputs, run.topology, run.valences, run.query_atoms);
  if (!pending) return std::unexpected(StereoError::CipRank{std::move(pending).error()});
  if (!*pending) return store_ranks(run);
  run.pending = std::move(*pending);
  return {};
}

std::expected<void, StereoError> settle_ranks(Run& run, bool read) {
  if (!run.pending) return {};
  if (!read) {
    run.deferred = std::move(run.pending);
    cip_ranks::install_deferred_cip_ranks(run.topology, run.deferred);
    run.edited_since_deferral.clear();
    return {};
  }
  // Once ranked, the ranks answer what the early order answered: its rows
  // and the packed inputs go before the ranking lays out its own, and the
  // inputs after it.
  const cip_ranks::CipRankInputs& inputs = run.pending->unshared_inputs();
  run.pending.reset();
  inputs.release_rows_before_ranking();
  cip_ranks::rank_cip_inputs_into(inputs, run.ranks);
  run.cip_inputs = cip_ranks::CipRankInputs();
  if (auto stored = cip_ranks::store_cip_rank_properties(run.topology, run.ranks); !stored)
    return std::unexpected(StereoError::AtomProperty{*stored.error().get<CipRankPropertyError::AtomProperty>()->_0});
  run.ranked = true;
  return {};
}

std::expected<void, StereoError> ensure_ranks(Run& run) {
  BV_TRY(request_ranks(run));
  BV_TRY(settle_ranks(run, true));
  if (!run.ranked) {
    const std::vector<uint32_t>& known = run.deferred->ranks();
    run.ranks.assign(known.begin(), known.end());
    run.ranked = true;
  }
  return {};
}

namespace {

// The order of two atoms' ranks where it is known without ranking.
std::optional<std::strong_ordering> early_order(const Run& run, size_t a, size_t b) {
  if (run.pending) return cip_ranks::order_before_ranking(run.pending->unshared_inputs(), a, b);
  return run.deferred->order(a, b);
}

// Whether any two of the atoms' ranks tie, where it is known without
// ranking.
std::optional<bool> early_any_tie(const Run& run, std::span<const size_t> atoms) {
  if (run.pending) return cip_ranks::any_tie_before_ranking(run.pending->unshared_inputs(), atoms);
  bool unknown = false;
  for (size_t a = 0; a < atoms.size(); ++a) {
    for (size_t b = a + 1; b < atoms.size(); ++b) {
      const auto order = run.deferred->order(atoms[a], atoms[b]);
      if (!order) {
        unknown = true;
      } else if (*order == 0) {
        return true;
      }
    }
  }
  if (unknown) return std::nullopt;
  return false;
}

}  // namespace

namespace {

// Atoms up to this many are compared pair by pair; more are sorted, so that
// the orders asked grow as k log k (the ends of a long polyene).
constexpr size_t kPairwiseStandIns = 8;

// Each atom's count of the others ordered below it.
bool pairwise_stand_ins(const Run& run, std::span<const size_t> atoms, std::span<uint32_t> out) {
  std::fill(out.begin(), out.end(), 0);
  for (size_t j = 0; j < atoms.size(); ++j) {
    for (size_t k = j + 1; k < atoms.size(); ++k) {
      const auto order = early_order(run, atoms[j], atoms[k]);
      if (!order) return false;
      if (*order != 0) ++out[*order < 0 ? k : j];
    }
  }
  return true;
}

// Dense ranks along the atoms merge-sorted by the early order. A merge
// stays sound whatever a comparison says, so an unknown order only ends
// the sort; the answers it had agree with the ranks, so the order found is
// theirs and neighbours in it tie exactly where the ranks do.
bool sorted_stand_ins(const Run& run, std::span<const size_t> atoms, std::span<uint32_t> out) {
  const size_t k = atoms.size();
  std::pmr::vector<uint32_t> order(k, run.room);
  std::pmr::vector<uint32_t> merged(k, run.room);
  for (size_t j = 0; j < k; ++j) order[j] = static_cast<uint32_t>(j);
  bool known = true;
  auto below = [&](uint32_t x, uint32_t y) {
    const auto o = early_order(run, atoms[y], atoms[x]);
    if (!o) known = false;
    return o && *o < 0;
  };
  for (size_t width = 1; width < k && known; width *= 2) {
    for (size_t lo = 0; lo < k && known; lo += 2 * width) {
      const size_t mid = std::min(lo + width, k);
      const size_t hi = std::min(lo + 2 * width, k);
      size_t a = lo;
      size_t b = mid;
      size_t to = lo;
      while (a < mid && b < hi) merged[to++] = below(order[a], order[b]) ? order[b++] : order[a++];
      while (a < mid) merged[to++] = order[a++];
      while (b < hi) merged[to++] = order[b++];
    }
    order.swap(merged);
  }
  if (!known) return false;
  uint32_t rank = 0;
  for (size_t p = 0; p < k; ++p) {
    if (p > 0) {
      const auto o = early_order(run, atoms[order[p - 1]], atoms[order[p]]);
      if (!o) return false;
      if (*o != 0) ++rank;
    }
    out[order[p]] = rank;
  }
  return true;
}

}  // namespace

bool early_ranks(const Run& run, std::span<const size_t> atoms, std::span<uint32_t> out) {
  if (!run.pending && !run.deferred) return false;
  if (atoms.size() <= kPairwiseStandIns) return pairwise_stand_ins(run, atoms, out);
  return sorted_stand_ins(run, atoms, out);
}

std::expected<void, StereoError> neighbour_ranks(Run& run, size_t atom, std::pmr::vector<uint32_t>& out) {
  const auto neighbors = run.topology.adjacency().neighbors(atom);
  out.assign(neighbors.size(), 0);
  if (!run.ranked) {
    std::array<size_t, cip_ranks::kMaxCipNeighbors + 1> around{};
    if (neighbors.size() <= around.size()) {
      for (size_t j = 0; j < neighbors.size(); ++j) around[j] = neighbors[j].neighbor.value;
      if (early_ranks(run, std::span<const size_t>(around.data(), neighbors.size()), out)) return {};
    }
  }
  BV_TRY(ensure_ranks(run));
  const auto ranked = run.topology.adjacency().neighbors(atom);
  for (size_t j = 0; j < ranked.size(); ++j) out[j] = run.ranks[ranked[j].neighbor.value];
  return {};
}

std::expected<bool, StereoError> has_tied_neighbours(Run& run, size_t atom) {
  // Only the first `k` are read: left unset, not cleared at every call.
  std::array<size_t, cip_ranks::kMaxCipNeighbors + 1> counted;
  size_t k = 0;
  bool fits = true;
  {
    const model::TopologyBlock& topology = run.topology;
    const AtomId id = topology.atoms()[atom].id;
    for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(atom)) {
      const model::Bond& bond = topology.bond(entry.bond);
      if (bond.begin != id && bond.end != id)
        return std::unexpected(
            StereoError::StereoOrder{stereo::StereoOrderError::BondNotIncident{entry.bond, id}});
      if (!is_counted_bond(bond, id)) continue;
      if (k < counted.size()) {
        counted[k++] = entry.neighbor.value;
      } else {
        fits = false;
      }
    }
  }
  if (fits && !run.ranked && (run.pending || run.deferred)) {
    const auto tied = early_any_tie(run, std::span<const size_t>(counted.data(), k));
    if (tied) return *tied;
  }
  BV_TRY(ensure_ranks(run));
  const std::vector<uint32_t>& ranks = run.ranks;
  auto any_equal = [](std::span<uint32_t> around) {
    std::sort(around.begin(), around.end());
    return std::adjacent_find(around.begin(), around.end()) != around.end();
  };
  // The counted neighbours are those listed above when they fit; storing
  // the ranks changes no bond.
  if (fits) {
    std::array<uint32_t, cip_ranks::kMaxCipNeighbors + 1> around;
    for (size_t j = 0; j < k; ++j) around[j] = ranks[counted[j]];
    return any_equal(std::span<uint32_t>(around.data(), k));
  }
  std::vector<uint32_t> around;
  const model::TopologyBlock& topology = run.topology;
  const AtomId id = topology.atoms()[atom].id;
  for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(atom)) {
    if (is_counted_bond(topology.bond(entry.bond), id)) around.push_back(ranks[entry.neighbor.value]);
  }
  return any_equal(around);
}

namespace {

// An atom the atom part labels or marks: tagged, or any with
// `flag_possible`, and not labelled yet. The first pass requests ranks for
// the atom part when one exists, so both ask this one question.
bool atom_part_reads(const Run& run, const model::Atom& atom) {
  const model::ChiralTag tag = atom.properties.chiral_tag;
  if (!run.flag_possible && (tag == model::ChiralTag::Unspecified || tag == model::ChiralTag::Other))
    return false;
  return !atom.properties.props.contains(kCipCode);
}

bool has_unlabelled_atom(const Run& run) {
  const auto& atoms = run.topology.atoms();
  return std::any_of(atoms.begin(), atoms.end(),
                     [&](const model::Atom& atom) { return atom_part_reads(run, atom); });
}

struct PassOutcome {
  bool unresolved_atom = false;
  bool unassigned_double = false;
  bool labelled = false;
  bool handled = false;
};

// The atom part's working rows.
struct AtomPartScratch {
  explicit AtomPartScratch(std::pmr::memory_resource* room)
      : possible(room),
        codes(room),
        pairs(room),
        counted_ranks(room),
        sorted_bonds(room),
        adjacency_bonds(room),
        ranks(room) {}

  std::pmr::vector<uint32_t> possible;
  std::pmr::vector<std::pair<size_t, std::string_view>> codes;
  std::pmr::vector<std::pair<uint32_t, size_t>> pairs;
  std::pmr::vector<uint32_t> counted_ranks;
  std::pmr::vector<size_t> sorted_bonds;
  std::pmr::vector<size_t> adjacency_bonds;
  std::pmr::vector<uint32_t> ranks;

  void clear() {
    possible.clear();
    codes.clear();
  }
};

// Once the atom part has asked its questions, ranks it left deferred keep
// their inputs packed and the run's rows of them go, before the marks take
// rows of their own: on a large molecule the inputs are several times the
// packed rows. The bond part lays them out again where it asks.
void let_go_of_inputs(Run& run) {
  if (!run.deferred) {
    run.cip_inputs.release_question_rows();
    return;
  }
  run.deferred->hold_packed();
  run.cip_inputs = cip_ranks::CipRankInputs();
}

// The atoms the atom part looks at, ascending: of those the survey tested,
// only the possible centres; every other atom. Walked from the survey
// itself: a list of them would take a row as long as the centres, which on
// a large molecule are a good part of its atoms.
class AtomsToVisit {
 public:
  AtomsToVisit(const Survey& survey, size_t atom_count)
      : tested_(std::min(survey.tested_up_to, atom_count)), atom_count_(atom_count), next_tail_(tested_) {
    // The centres are ascending: those tested come first.
    const std::span<const uint32_t> centres = survey.centres;
    centres_ = centres.first(
        static_cast<size_t>(std::lower_bound(centres.begin(), centres.end(), tested_) - centres.begin()));
    if (survey.untested && *survey.untested < tested_) untested_ = *survey.untested;
  }

  size_t size() const { return centres_.size() + (untested_ ? 1 : 0) + (atom_count_ - tested_); }

  // The next atom in ascending order; nullopt once every one is visited.
  std::optional<size_t> next() {
    if (untested_ && (next_centre_ == centres_.size() || *untested_ < centres_[next_centre_])) {
      const size_t atom = *untested_;
      untested_.reset();
      return atom;
    }
    if (next_centre_ < centres_.size()) return centres_[next_centre_++];
    if (next_tail_ < atom_count_) return next_tail_++;
    return std::nullopt;
  }

 private:
  std::span<const uint32_t> centres_;
  std::optional<size_t> untested_;
  size_t tested_;
  size_t atom_count_;
  size_t next_centre_ = 0;
  size_t next_tail_;
};

// Labels R or S on every tagged centre whose neighbours the ranks tell
// apart; with `flag_possible`, marks every such possible centre.
std::expected<void, StereoError> atom_part(Run& run, const rings::RingInfo& rings, const Survey& survey,
                                           PassOutcome& outcome) {
  AtomPartScratch scratch(run.room);
  scratch.clear();
  std::pmr::vector<uint32_t>& possible = scratch.possible;
  std::pmr::vector<std::pair<size_t, std::string_view>>& codes = scratch.codes;
  std::pmr::vector<std::pair<uint32_t, size_t>>& pairs = scratch.pairs;
  std::pmr::vector<uint32_t>& counted_ranks = scratch.counted_ranks;
  std::pmr::vector<size_t>& sorted_bonds = scratch.sorted_bonds;
  std::pmr::vector<size_t>& adjacency_bonds = scratch.adjacency_bonds;
  std::pmr::vector<uint32_t>& ranks = scratch.ranks;
  const model::TopologyBlock& topology = run.topology;
  AtomsToVisit visit(survey, topology.atom_count());
  if (run.flag_possible) possible.reserve(visit.size());
  while (const std::optional<size_t> next = visit.next()) {
    const size_t i = *next;
    const model::Atom& atom = topology.atoms()[i];
    if (!atom_part_reads(run, atom)) continue;
    const model::ChiralTag tag = atom.properties.chiral_tag;
    // The passes change no bond order, hydrogen or ring: what the survey
    // found stays so.
    if (!survey.is_tested(i)) {
      if (!BV_TRY(is_chirality_possible(run.topology, run.valences, rings, i, run.held))) continue;
    }
    if (!is_tetrahedral(tag)) {
      // Without a tetrahedral tag only whether neighbours tie matters.
      const bool tied = BV_TRY(has_tied_neighbours(run, i));
      if (!tied && run.flag_possible) possible.push_back(static_cast<uint32_t>(i));
      outcome.unresolved_atom = true;
      continue;
    }
    BV_TRY(neighbour_ranks(run, i, ranks));
    // Storing the ranks may have rewritten the block; read it again.
    const model::TopologyBlock& current = run.topology;
    const model::Atom& centre = current.atoms()[i];

    pairs.clear();
    counted_ranks.clear();
    const auto neighbors = current.adjacency().neighbors(i);
    for (size_t j = 0; j < neighbors.size(); ++j) {
      const model::AdjacencyEntry& entry = neighbors[j];
      const model::Bond& bond = current.bond(entry.bond);
      if (bond.begin != centre.id && bond.end != centre.id) {
        return std::unexpected(
            StereoError::StereoOrder{stereo::StereoOrderError::BondNotIncident{entry.bond, centre.id}});
      }
      const uint32_t rank = ranks[j];
      pairs.emplace_back(rank, entry.bond.value);
      if (is_counted_bond(bond, centre.id)) counted_ranks.push_back(rank);
    }
    std::sort(counted_ranks.begin(), counted_ranks.end());
    if (std::adjacent_find(counted_ranks.begin(), counted_ranks.end()) != counted_ranks.end()) {
      outcome.unresolved_atom = true;
      continue;
    }
    if (run.flag_possible) possible.push_back(static_cast<uint32_t>(i));
    adjacency_bonds.clear();
    for (const auto& [rank, bond] : pairs) adjacency_bonds.push_back(bond);
    std::sort(pairs.begin(), pairs.end());
    sorted_bonds.clear();
    for (const auto& [rank, bond] : pairs) sorted_bonds.push_back(bond);
    uint32_t swaps =
        BV_TRY_MAP(stereo_order::permutation_swap_count(sorted_bonds, adjacency_bonds),
                   [](stereo::StereoOrderError e) { return StereoError::StereoOrder{std::move(e)}; });
    if (pairs.size() == 3) {
      // The implicit hydrogen stands in the fourth place.
      const uint32_t hydrogens =
          BV_TRY_MAP(hydrogen_count(centre, run.valences.implicit_hydrogens),
                     [](valence::ValenceError e) { return StereoError::Valence{std::move(e)}; });
      if (hydrogens == 1) ++swaps;
    }
    const bool clockwise = tag == model::ChiralTag::TetrahedralCw;
    codes.emplace_back(i, (swaps % 2 == 0) == clockwise ? "R" : "S");
    outcome.labelled = true;
  }
  // Marks are written beside deferred ranks without reading them. The
  // part's questions are over: the rows only questions read go before the
  // marks take their rows, and a later question lays them out again.
  BV_TRY(settle_ranks(run, false));
  let_go_of_inputs(run);
  if (possible.empty() && codes.empty()) return {};
  if (run.deferred) {
    run.edited_since_deferral.insert(run.edited_since_deferral.end(), possible.begin(), possible.end());
    for (const auto& [atom, code] : codes) run.edited_since_deferral.push_back(static_cast<uint32_t>(atom));
  }
  return edit_topology(
      run.topology,
      [&](RowEdit& parts, const model::Adjacency&) -> std::expected<void, StereoError> {
        for (size_t atom : possible) {
          auto set = parts.atoms[atom].properties.props.insert_int(kChiralityPossible, 1);
          if (!set) return std::unexpected(atom_property_error(set.error()));
        }
        for (const auto& [atom, code] : codes) {
          auto set =
              parts.atoms[atom].properties.props.insert(kCipCode, model::properties::PropertyValue::from_str(code));
          if (!set) return std::unexpected(atom_property_error(set.error()));
        }
        return {};
      });
}

// Ring rows that describe this topology, or rows for it with terminal
// hydrogens appended.
// Inline: held out of line it costs the bond part more than it spares.
std::expected<void, StereoError> check_ring_rows(
    const model::TopologyBlock& topology, const rings::RingInfo& rings) {
  const size_t atoms = rings.atom_members.size();
  const size_t bonds = rings.bond_members.size();
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  if (atoms == n && bonds == m) return {};
  if (rings.decomposition && atoms <= n && bonds <= m) return {};
  if (rings.find_type == rings::RingFindType::SymmetrizedSssr && atoms == 0 && bonds == 0) return {};
  if (double_stereo::ring_info_extends_to_topology(topology, rings)) return {};
  if (atoms != n)
    return std::unexpected(StereoError::DoubleBond{DoubleBondStereoError::RingRowCount{"atom", atoms, n}});
  return std::unexpected(StereoError::DoubleBond{DoubleBondStereoError::RingRowCount{"bond", bonds, m}});
}

}  // namespace

bool is_stereo_bond_candidate(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                              const model::Bond& bond) {
  if (bond.order != model::BondOrder::Double || bond.stereo != model::BondStereo::None) return false;
  if (in_small_ring(rings, bond.id.value)) return false;
  const size_t begin_degree = topology.adjacency().degree(bond.begin);
  const size_t end_degree = topology.adjacency().degree(bond.end);
  return begin_degree >= 2 && begin_degree <= 3 && end_degree >= 2 && end_degree <= 3;
}

namespace {

// A double bond the bond part labels, with the neighbours its label refers
// to.
struct Assigned {
  size_t bond;
  model::BondStereo stereo;
  AtomId begin_side;
  AtomId end_side;
};

// The bond part's working rows.
struct BondPartScratch {
  explicit BondPartScratch(std::pmr::memory_resource* room)
      : read(room), stand_ins(room), rows(room), assigned(room) {}

  std::pmr::vector<size_t> read;
  std::pmr::vector<uint32_t> stand_ins;
  // The stand-ins by atom, empty where none were made.
  std::pmr::vector<uint32_t> rows;
  std::pmr::vector<Assigned> assigned;
};

// The ranks the bond part compares are those of the two neighbours at a
// double bond's end that has a directed bond besides the double bond. Where
// the early order knows how each such pair orders, the stand-ins (one row
// per atom, zero where unread) do instead of ranking, written to
// `scratch.rows`; false, with `scratch.rows` left empty, where it does not.
bool bond_part_stand_ins(const Run& run, const rings::RingInfo& rings, const Survey& survey,
                         BondPartScratch& scratch) {
  const model::TopologyBlock& topology = run.topology;
  std::pmr::vector<size_t>& read = scratch.read;
  read.clear();
  for (const size_t b : survey.stereo_bonds) {
    const model::Bond& bond = topology.bonds()[b];
    if (!is_stereo_bond_candidate(topology, rings, bond)) continue;
    for (const AtomId end : {bond.begin, bond.end}) {
      const auto around = topology.adjacency().neighbors(end);
      if (around.size() != 3) continue;
      const bool directed = std::any_of(around.begin(), around.end(), [&](const model::AdjacencyEntry& e) {
        const model::BondDirection d = topology.bond(e.bond).direction;
        return e.bond != bond.id &&
               (d == model::BondDirection::EndUpRight || d == model::BondDirection::EndDownRight);
      });
      if (!directed) continue;
      for (const model::AdjacencyEntry& e : around) {
        if (e.bond != bond.id) read.push_back(e.neighbor.value);
      }
    }
  }
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  std::pmr::vector<uint32_t>& stand_ins = scratch.stand_ins;
  stand_ins.assign(read.size(), 0);
  if (!early_ranks(run, read, stand_ins)) return false;
  scratch.rows.assign(topology.atom_count(), 0);
  for (size_t j = 0; j < read.size(); ++j) scratch.rows[read[j]] = stand_ins[j];
  return true;
}

// Z, E or Any for double bonds whose neighbours carry directions. The
// ranks have been requested.
std::expected<void, StereoError> bond_part(Run& run, const rings::RingInfo& rings, const Survey& survey,
                                           PassOutcome& outcome) {
  if (!rings.initialized) {
    return std::unexpected(StereoError::DoubleBond{DoubleBondStereoError::RingInfoNotInitialized{}});
  }
  BV_TRY(check_ring_rows(run.topology, rings));
  const size_t n = run.topology.atom_count();
  const size_t rank_count = run.ranked    ? run.ranks.size()
                            : run.pending ? run.pending->atom_count()
                                          : run.deferred->atom_count();
  if (rank_count != n) {
    return std::unexpected(StereoError::DoubleBond{DoubleBondStereoError::RankCount{rank_count, n}});
  }
  BondPartScratch scratch(run.room);
  scratch.rows.clear();
  scratch.assigned.clear();
  // Stand-ins are read from the inputs still pending where the atom part
  // left none, before the ranks are stored.
  if (!run.ranked && !survey.stereo_bonds.empty() && has_end_direction(run.topology)) {
    if (run.deferred) run.deferred->borrow_again(run.cip_inputs);
    if (!bond_part_stand_ins(run, rings, survey, scratch)) BV_TRY(ensure_ranks(run));
  }
  BV_TRY(settle_ranks(run, false));
  const std::span<const uint32_t> ranks =
      run.ranked ? std::span<const uint32_t>(run.ranks) : std::span<const uint32_t>(scratch.rows);
  auto wrap = [](DoubleBondStereoError e) { return StereoError::DoubleBond{std::move(e)}; };
  std::pmr::vector<Assigned>& assigned = scratch.assigned;
  // Sized on the first conflict: most molecules have none.
  std::vector<bool> marked;
  bool any_marked = false;
  const model::TopologyBlock& topology = run.topology;
  for (const size_t b : survey.stereo_bonds) {
    const model::Bond& bond = topology.bonds()[b];
    if (!is_stereo_bond_candidate(topology, rings, bond)) continue;
    bool unknown =
        BV_TRY_MAP(double_stereo::atom_has_unknown_stereo(topology.atoms(), bond.begin.value), wrap);
    if (!unknown)
      unknown = BV_TRY_MAP(double_stereo::atom_has_unknown_stereo(topology.atoms(), bond.end.value), wrap);
    const auto begin_list =
        BV_TRY_MAP(double_stereo::directional_neighbors(topology, bond.begin, bond.id, ranks, unknown), wrap);
    const auto end_list =
        BV_TRY_MAP(double_stereo::directional_neighbors(topology, bond.end, bond.id, ranks, unknown), wrap);
    if (begin_list.empty() || end_list.empty()) {
      outcome.unassigned_double = true;
      continue;
    }
    outcome.handled = true;
    // The higher-ranked neighbour on a side; two with one direction conflict.
    bool conflict = false;
    auto choose = [&](const auto& list, AtomId atom) {
      if (list.size() == 1) return list[0];
      if (list[0].direction == list[1].direction) {
        conflict = true;
        if (marked.empty()) marked.assign(topology.bond_count(), false);
        mark_other_bonds(topology, atom, bond.id, marked);
        any_marked = true;
      }
      return ranks[list[1].neighbor.value] > ranks[list[0].neighbor.value] ? list[1] : list[0];
    };
    const auto begin_choice = choose(begin_list, bond.begin);
    const auto end_choice = choose(end_list, bond.end);
    if (conflict) continue;
    model::BondStereo stereo = model::BondStereo::Any;
    if (!unknown)
      stereo = begin_choice.direction == end_choice.direction ? model::BondStereo::Z : model::BondStereo::E;
    assigned.push_back({bond.id.value, stereo, begin_choice.neighbor, end_choice.neighbor});
  }
  const auto& bonds = run.topology.bonds();
  const bool stale_atoms =
      survey.has_stale_stereo_atoms && std::any_of(bonds.begin(), bonds.end(), [](const model::Bond& bond) {
        return bond.order == model::BondOrder::Double && bond.stereo == model::BondStereo::None &&
               !bond.stereo_atoms.empty();
      });
  if (!stale_atoms && assigned.empty() && !any_marked) return {};
  edit_topology(run.topology, [&](RowEdit& parts, const model::Adjacency&) {
    for (model::Bond& bond : parts.bonds) {
      if (bond.order == model::BondOrder::Double && bond.stereo == model::BondStereo::None)
        bond.stereo_atoms.clear();
    }
    for (const Assigned& a : assigned) {
      parts.bonds[a.bond].stereo = a.stereo;
      parts.bonds[a.bond].stereo_atoms = {a.begin_side, a.end_side};
    }
    if (any_marked) {
      for (size_t b = 0; b < marked.size(); ++b) {
        if (marked[b]) parts.bonds[b].direction = model::BondDirection::None;
      }
    }
  });
  return {};
}

// Stores refined ranks over the ranks stored before. A store that holds the
// deferred ranks alone would, once the rank is replaced, hold what the
// refined rank laid out as a deferred row holds: such stores take a row of
// the refined ranks, shared by the block, instead of being worked out one
// by one; every other store has its rank replaced.
std::expected<void, StereoError> store_refined_ranks(Run& run, std::span<const uint32_t> refined,
                                                    std::pmr::vector<bool>& alone) {
  alone.clear();
  if (run.deferred) {
    alone.assign(run.topology.atom_count(), true);
    for (const size_t atom : run.edited_since_deferral) {
      if (atom < alone.size()) alone[atom] = false;
    }
  }
  std::vector<model::properties::PropertyStore> rows;
  if (std::find(alone.begin(), alone.end(), true) != alone.end()) {
    std::shared_ptr<const cip_ranks::DeferredCipRanks> known =
        std::make_shared<cip_ranks::DeferredCipRanks>(std::vector<uint32_t>(refined.begin(), refined.end()));
    rows = model::properties::PropertyStore::deferred_rows(std::move(known), alone.size());
  }
  BV_TRY(edit_topology(
      run.topology,
      [&](RowEdit& parts, const model::Adjacency&) -> std::expected<void, StereoError> {
        const size_t count = std::min(parts.atoms.size(), refined.size());
        for (size_t i = 0; i < count; ++i) {
          if (i < rows.size() && alone[i]) {
            parts.atoms[i].properties.props = std::move(rows[i]);
            continue;
          }
          auto set =
              parts.atoms[i].properties.props.insert(kCipRank, model::properties::PropertyValue::from_uint(refined[i]));
          if (!set) return std::unexpected(atom_property_error(set.error()));
        }
        return {};
      }));
  return {};
}

// The refinement's working rows.
struct RefineScratch {
  explicit RefineScratch(std::pmr::memory_resource* room) : invariants(room), alone(room) {}

  std::pmr::vector<uint64_t> invariants;
  std::pmr::vector<bool> alone;
};

// Ranks again with each atom's label and its double bonds' labels folded
// into its invariant, so that labelled neighbours tell atoms apart.
std::expected<void, StereoError> refine_ranks(Run& run) {
  BV_TRY(ensure_ranks(run));
  const model::TopologyBlock& topology = run.topology;
  const size_t n = topology.atom_count();
  RefineScratch scratch(run.room);
  uint64_t factor = 100;
  if (n > 100) {
    factor = 1;
    while (factor < n) factor *= 10;
  }
  const std::vector<uint32_t>& ranks = run.ranks;
  std::pmr::vector<uint64_t>& invariants = scratch.invariants;
  invariants.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t invariant = static_cast<uint64_t>(i < ranks.size() ? ranks[i] : 0) * factor;
    if (const model::properties::PropertyValue* code = topology.atoms()[i].properties.props.get(kCipCode)) {
      if (auto text = code->as_string()) {
        if (**text == "R") invariant += 20;
        if (**text == "S") invariant += 10;
      }
    }
    for (const model::AdjacencyEntry& entry : topology.adjacency().neighbors(i)) {
      const model::Bond& bond = topology.bond(entry.bond);
      if (bond.order != model::BondOrder::Double) continue;
      if (bond.stereo == model::BondStereo::E) invariant += 1;
      if (bond.stereo == model::BondStereo::Z) invariant += 2;
    }
    invariants[i] = invariant;
  }
  // Only the order of the invariants matters to the ranking; on large
  // molecules rank x factor outgrows the ranking's 32-bit invariants, so
  // they are replaced by their dense positions in sorted order.
  if (std::any_of(invariants.begin(), invariants.end(), [](uint64_t v) {
        return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
      })) {
    std::pmr::vector<uint64_t> distinct(invariants, run.room);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (uint64_t& v : invariants)
      v = std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin();
  }
  auto wrap = [](CipRankError e) { return StereoError::CipRank{std::move(e)}; };
  BV_TRY_MAP(cip_ranks::validate_cip_inputs(topology, run.valences), wrap);
  // The ranks were read into the invariants: the refined ones take their
  // place.
  BV_TRY_MAP(cip_ranks::iterate_cip_ranks_into(topology, run.valences.implicit_hydrogens, invariants, true,
                                               run.query_atoms, run.ranks),
             wrap);
  BV_TRY(store_refined_ranks(run, run.ranks, scratch.alone));
  return {};
}

}  // namespace

std::expected<void, StereoError> run_stereo_passes(Run& run, const rings::RingInfo& rings,
                                                   const Survey& survey) {
  PassOutcome previous;
  for (bool first = true;; first = false) {
    PassOutcome outcome;
    const bool atoms = first ? survey.has_specified_atom || survey.possible_atom
                             : previous.unresolved_atom || survey.possible_atom;
    const bool bonds = first ? survey.has_directional_double || survey.possible_double
                             : previous.unassigned_double || survey.possible_double;
    // Either part asks for ranks before anything else it does, the atom
    // part at its first unlabelled atom and the bond part once unspecified
    // double bonds or ranks exist; so the first pass asks once, up front.
    // A later pass follows progress, which was made with ranks.
    if (first && ((atoms && has_unlabelled_atom(run)) || (bonds && survey.has_unspecified_double)))
      BV_TRY(request_ranks(run));
    if (atoms) BV_TRY(atom_part(run, rings, survey, outcome));
    if (bonds && run.has_ranks()) BV_TRY(bond_part(run, rings, survey, outcome));
    const bool open = outcome.unresolved_atom || outcome.unassigned_double;
    const bool progress = outcome.labelled || outcome.handled;
    if (!open || !progress) return {};
    BV_TRY(refine_ranks(run));
    previous = outcome;
  }
}

}  // namespace brevantis::stereo::legacy_stereo::detail
