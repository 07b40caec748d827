#include "kekulize/kekulize_search.hpp"

#include <algorithm>
#include <string>

#include "diagnostics/try.hpp"
#include "kekulize/search_scratch.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::kekulize {
namespace {

using model::BondOrder;
using namespace detail;

// Questions are enumerated as subsets; the count is bounded so that a
// molecule full of dummy atoms cannot make the search run for ever.
constexpr uint32_t kQuestionCounterBits = 16;

// What holds for the whole of one search.
struct SearchFacts {
  bool dummies = false;
  bool may_have_wedges = false;
};

void reset_system_bonds_to_single(KekulizeRows rows, rings::RingRow system, SearchScratch& scratch) {
  for (size_t atom : system) scratch.in_system[atom] = Flag::Set;
  for (size_t atom : system) {
    for (const auto& e : rows.adjacency.neighbors(atom)) {
      model::Bond& bond = rows.bonds[e.bond.value];
      if (bond.is_aromatic && bond.order != BondOrder::Single &&
          is_set(scratch.in_system[bond.begin.value]) && is_set(scratch.in_system[bond.end.value])) {
        bond.order = BondOrder::Single;
      }
    }
  }
  for (size_t atom : system) scratch.in_system[atom] = Flag::Clear;
}

// Groups the selected rings into fused systems, and flags the rings dummy
// atoms ask about.
std::expected<void, KekulizeError> find_systems(const KekuleSearch& s, const SearchFacts& facts,
                                                SearchScratch& scratch) {
  const bool all_selected_without_wedges =
      scratch.aromatic != nullptr && s.all_selected && !facts.may_have_wedges;
  if (!all_selected_without_wedges || !systems_from_components(s, scratch)) {
    if (all_selected_without_wedges) {
      BV_TRY(systems_without_dummies_or_wedges(s, scratch));
    } else {
      BV_TRY(collect_rings(s, scratch));
      fused_systems(scratch, s.rows.bonds.size());
      scratch.ring_atom_view = scratch.ring_atoms;
      scratch.ring_bond_view = scratch.ring_bonds;
    }
  }
  if (facts.dummies) {
    flag_rings(s, scratch.flagged);
  } else {
    scratch.flagged.clear();
  }
  return {};
}

// Whether the system holds nothing to kekulize. Collected rings hold atoms in
// range only, so the systems do too.
bool nothing_aromatic(const KekuleSearch& s, const SearchScratch& scratch, rings::RingRow system) {
  if (scratch.aromatic != nullptr)
    return std::none_of(system.begin(), system.end(),
                        [&](size_t atom) { return scratch.aromatic[atom] != 0; });
  return std::all_of(system.begin(), system.end(),
                     [&](size_t atom) { return needs_no_kekule_work(s, atom); });
}

// One run on the system with the marked flags minus the switched-off atoms,
// starting from `done`; leaves the scratch's bond-added flags clear.
std::expected<bool, KekulizeError> run_from(const KekuleSearch& s, const SearchFacts& facts,
                                            SearchScratch& scratch, rings::RingRow system,
                                            std::span<const size_t> switched_off,
                                            std::span<const size_t> done) {
  for (size_t atom : system) scratch.working[atom] = scratch.marked[atom];
  for (size_t atom : switched_off) scratch.working[atom] = Flag::Clear;
  scratch.added_bonds.clear();
  scratch.done.assign(done.begin(), done.end());
  uint32_t backtracks = 0;
  const std::span<const uint32_t> ranks = BV_TRY(search_ranks(s));
  auto ok = run_worker(s.rows, system, scratch.working, scratch.added_bonds, scratch.done, ranks,
                       s.max_backtracks, scratch, backtracks, facts.may_have_wedges);
  for (size_t bond : scratch.added_bonds) scratch.added[bond] = Flag::Clear;
  return ok;
}

// The form the shapes of the rings decide, where no atom is a dummy and no
// bond is wedged: a lone ring's, the one pairing of candidates that have one
// partner each, or the matching run's where it never steps back. False
// where the run must decide.
std::expected<bool, KekulizeError> form_without_search(const KekuleSearch& s, const SearchFacts& facts,
                                                       SearchScratch& scratch,
                                                       const RingSystem& ring_system) {
  if (facts.dummies || facts.may_have_wedges) return false;
  const rings::RingRow system = ring_system.atoms;
  if (!ring_system.ring_bonds.empty() && BV_TRY(single_ring_form(s, scratch, ring_system))) return true;
  if (!by_index(s) && s.deferred_ranks != nullptr && forced_pairing(s, scratch, system)) return true;
  if (system.size() > kScannedSystem) return false;
  const std::span<const uint32_t> ranks = BV_TRY(search_ranks(s));
  return run_without_backtracking(s.rows, system, scratch, ranks);
}

// The marked atoms of a system that has no Kekulé form, ascending.
KekuleSearchResult no_form(const SearchScratch& scratch, rings::RingRow system) {
  std::vector<AtomId> out;
  for (size_t atom : system) {
    if (is_set(scratch.marked[atom])) out.push_back(AtomId(atom));
  }
  std::sort(out.begin(), out.end());
  return KekuleSearchResult{false, std::move(out)};
}

// After the run failed with every candidate: runs again with each subset of
// the dummy atoms that asked to take part switched off, until one succeeds.
std::expected<bool, KekulizeError> run_without_questions(const KekuleSearch& s, const SearchFacts& facts,
                                                         SearchScratch& scratch,
                                                         rings::RingRow system) {
  const size_t q = scratch.questions.size();
  if (q == 0) return false;
  if (q > kQuestionCounterBits)
    return std::unexpected(KekulizeError::QuestionSubsetOverflow{q, kQuestionCounterBits});
  std::vector<size_t>& switched_off = scratch.switched_off;
  const uint32_t subsets = (1u << q) - 1;
  for (uint32_t counter = 1; counter <= subsets; ++counter) {
    reset_system_bonds_to_single(s.rows, system, scratch);
    switched_off.clear();
    for (size_t i = 0; i < q; ++i) {
      if (counter & (1u << i)) switched_off.push_back(scratch.questions[i]);
    }
    if (BV_TRY(run_from(s, facts, scratch, system, switched_off, {}))) return true;
  }
  return false;
}

// Gives one fused system its Kekulé form; false where it has none.
std::expected<bool, KekulizeError> kekulize_system(const KekuleSearch& s, const SearchFacts& facts,
                                                   SearchScratch& scratch, const RingSystem& ring_system) {
  const rings::RingRow system = ring_system.atoms;
  BV_TRY(mark_candidates(s, system, scratch, facts.dummies));
  for (size_t k = 0; k < scratch.candidate_count; ++k) scratch.candidate_bonds[k]->order = BondOrder::Single;
  if (BV_TRY(form_without_search(s, facts, scratch, ring_system))) return true;
  if (BV_TRY(run_from(s, facts, scratch, system, {}, scratch.marked_done))) return true;
  return run_without_questions(s, facts, scratch, system);
}

// The facts that hold for the whole search, with the ring systems found
// into `scratch`.
std::expected<SearchFacts, KekulizeError> start_search(const KekuleSearch& s, SearchScratch& scratch) {
  const size_t n = s.rows.atoms.size();
  scratch.size_for(n, s.rows.bonds.size());
  SearchFacts facts;
  facts.dummies = s.may_have_dummies && std::any_of(s.dummy.begin(), s.dummy.end(), is_set);
  // Runs only ever clear a bond's wedge, so without one now none appears.
  facts.may_have_wedges =
      s.may_have_wedges && std::any_of(s.rows.bonds.begin(), s.rows.bonds.end(), is_wedged);
  // Without dummy atoms a run changes the order only of bonds flagged
  // aromatic, so which atoms are aromatic or on an aromatic bond holds
  // throughout.
  scratch.aromatic = !facts.dummies && s.aromatic.size() == n ? s.aromatic.data() : nullptr;
  scratch.candidate_rows.emplace(s, scratch.padded_slots);
  BV_TRY(find_systems(s, facts, scratch));
  return facts;
}

}  // namespace

std::expected<KekuleSearchResult, KekulizeError> assign_kekule_bonds(const KekuleSearch& s) {
  const size_t n = s.rows.atoms.size();
  ScratchLease<SearchScratch> lease(std::max(n, s.rows.bonds.size()));
  SearchScratch& scratch = lease.get();
  const SearchFacts facts = BV_TRY(start_search(s, scratch));
  for (const RingSystem& ring_system : scratch.systems) {
    const rings::RingRow system = ring_system.atoms;
    if (!ring_system.aromatic && nothing_aromatic(s, scratch, system)) continue;
    struct ClearMarks {
      std::vector<Flag>& marked;
      rings::RingRow atoms;
      ~ClearMarks() {
        for (size_t a : atoms) marked[a] = Flag::Clear;
      }
    } clear_marks{scratch.marked, system};
    if (!BV_TRY(kekulize_system(s, facts, scratch, ring_system))) return no_form(scratch, system);
  }
  return KekuleSearchResult{};
}

namespace {

SystemGroupings::Systems systems_as_taken(const SearchScratch& scratch) {
  SystemGroupings::Systems out;
  for (const RingSystem& system : scratch.systems) {
    std::vector<size_t> atoms(system.atoms.begin(), system.atoms.end());
    std::sort(atoms.begin(), atoms.end());
    out.emplace_back(std::move(atoms), std::vector<size_t>(system.ring_bonds.begin(), system.ring_bonds.end()));
  }
  return out;
}

}  // namespace

std::expected<SystemGroupings, KekulizeError> system_groupings(const KekuleSearch& s) {
  const size_t n = s.rows.atoms.size();
  ScratchLease<SearchScratch> lease(std::max(n, s.rows.bonds.size()));
  SearchScratch& scratch = lease.get();
  scratch.size_for(n, s.rows.bonds.size());
  if (s.aromatic.size() != n)
    return std::unexpected(KekulizeError::MatchingStateLength{"aromatic flags", n, s.aromatic.size()});
  scratch.aromatic = s.aromatic.data();
  SystemGroupings out;
  BV_TRY(systems_without_dummies_or_wedges(s, scratch));
  out.grouped = systems_as_taken(scratch);
  out.components_taken = systems_from_components(s, scratch);
  out.from_components = systems_as_taken(scratch);
  return out;
}

}  // namespace brevantis::kekulize
