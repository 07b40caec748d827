#include "kekulize/kekulize.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "canon/canon.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "kekulize/kekulize_search.hpp"
#include "kekulize/search_ranks.hpp"
#include "model/query/query_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/rings_sssr.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::kekulize {

void debug_fmt(DebugWriter& w, const KekulizeParams& p) {
  debug_record(w, "KekulizeParams", "max_backtracks", p.max_backtracks, "mark_atoms_bonds",
               p.mark_atoms_bonds, "canonical", p.canonical);
}

const rings::RingInfo* RingInfoSource::get() const {
  switch (kind_) {
    case Kind::None:
      return nullptr;
    case Kind::Borrowed:
      return borrowed_;
    case Kind::BorrowedMut:
      return borrowed_mut_;
    case Kind::Owned:
      return &*owned_;
  }
  return nullptr;
}

using detail::bond_stereo_codes;
using detail::RankFacts;
using detail::ranking_can_wait;
using detail::RanksOnRequest;

namespace {

using model::BondOrder;

bool is_aromatic_bond(const model::Bond& b) { return b.is_aromatic || b.order == BondOrder::Aromatic; }

KekulizeError valence_error(valence::ValenceError e) { return KekulizeError::Valence{std::move(e)}; }

// Whether an atom's two cache slots may stand as the computation left them:
// an explicit valence that reads non-negative as a signed byte and a
// hydrogen count in 0..INT8_MAX - 1 (INT8_MAX may be a clamped cell).
bool slots_settled(int32_t explicit_valence, int32_t hydrogens) {
  return (static_cast<int8_t>(explicit_valence) >= 0) & (static_cast<uint32_t>(hydrogens) < uint32_t{INT8_MAX});
}

// An explicit valence slot that reads negative as a signed byte without being
// the unfilled mark (-1): no computation left it, and none is asked for it,
// so the total's check reports the atom.
bool bad_explicit_slot(int32_t explicit_valence) {
  return static_cast<int8_t>(explicit_valence) < -1;
}

// The atom's explicit valence plus implicit hydrogens as the cache holds
// them; slots are read as signed 8-bit values.
std::expected<int32_t, KekulizeError> total_valence(const model::Atom& atom,
                                                    const valence::ValenceCache& cache, size_t i) {
  const int32_t ev = static_cast<int8_t>(cache.explicit_valence[i]);
  if (ev < 0)
    return std::unexpected(valence_error(valence::ValenceError::ExplicitValenceCacheNotInitialized{AtomId(i)}));
  if (atom.properties.no_implicit) return ev;
  const int32_t iv = static_cast<int8_t>(cache.implicit_hydrogens[i]);
  if (iv < 0)
    return std::unexpected(valence_error(valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(i)}));
  return ev + iv;
}

std::expected<void, KekulizeError> recompute_valences(valence::TopologyRef view, valence::ValenceCache& cache,
                                                      size_t i, bool recompute_explicit) {
  if (recompute_explicit || static_cast<int8_t>(cache.explicit_valence[i]) == -1) {
    auto ev = valence::calc_explicit_valence(view, i, false, false);
    if (!ev) return std::unexpected(valence_error(std::move(ev).error()));
    cache.explicit_valence[i] = *ev;
  }
  auto iv =
      valence::calc_implicit_valence(view, i, static_cast<int8_t>(cache.explicit_valence[i]), false, false);
  if (!iv) return std::unexpected(valence_error(std::move(iv).error()));
  cache.implicit_hydrogens[i] = *iv;
  return {};
}

// Fills the atom's cache slots. With `cache_current` the caller guarantees that
// the slots were filled for the topology as it is now, so a stored count
// that no clamping could have changed is the one a new computation gives.
std::expected<void, KekulizeError> compute_valences(valence::TopologyRef view, valence::ValenceCache& cache,
                                                    size_t i, bool recompute_explicit,
                                                    bool cache_current = false) {
  if (cache_current && !recompute_explicit) {
    const int32_t ev = cache.explicit_valence[i];
    const int32_t h = cache.implicit_hydrogens[i];
    if (slots_settled(ev, h) || (bad_explicit_slot(ev) && slots_settled(0, h))) return {};
  }
  return recompute_valences(view, cache, i, recompute_explicit);
}

// The ring information the search walks: the source's own, or the
// symmetrized smallest rings computed now and kept in the source.
std::expected<const rings::RingInfo*, KekulizeError> search_rings(const KekulizeRows& rows, RingInfoSource& source,
                                                           bool* computed_here = nullptr,
                                                           bool blank_slot = false) {
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  const rings::RingInfo* rings = source.get();
  const bool usable = source.kind() == RingInfoSource::Kind::Borrowed ||
                      source.kind() == RingInfoSource::Kind::Owned ||
                      (source.kind() == RingInfoSource::Kind::BorrowedMut && rings->initialized);
  if (!usable && blank_slot && source.kind() == RingInfoSource::Kind::BorrowedMut) {
    // A slot made blank for this step is filled where it lies, as a new
    // record would be; a failure leaves it blank again.
    rings::RingInfo& slot = *source.get_mut();
    // A block's rows were built from its bonds, which the run leaves in place.
    auto filled = rings::find_ring_families(
        rings::RingGraphView::of_molecule(n, rows.bonds, rows.adjacency, rows.from_block), slot, true, false);
    if (!filled) {
      slot = rings::RingInfo();
      return std::unexpected(KekulizeError::RingFinding{std::move(filled).error()});
    }
    rings = &slot;
    if (computed_here != nullptr) *computed_here = true;
  } else if (!usable) {
    auto computed = rings::ring_info_with_families_raw(n, rows.bonds, m, rows.adjacency);
    if (!computed) return std::unexpected(KekulizeError::RingFinding{std::move(computed).error()});
    if (source.kind() == RingInfoSource::Kind::BorrowedMut) {
      *source.get_mut() = std::move(*computed);
    } else {
      source = RingInfoSource::owned(std::move(*computed));
    }
    rings = source.get();
    if (computed_here != nullptr) *computed_here = true;
  }
  if (rings->atom_members.size() > n || rings->bond_members.size() > m) {
    return std::unexpected(KekulizeError::CanonicalRank{canon::CanonicalRankError::PreparedRingLength{
        n, rings->atom_members.size(), m, rings->bond_members.size()}});
  }
  return rings;
}

// A kekulization writes bond orders and directions, aromatic flags and
// atoms' hydrogen fields: never a row's id, a bond's ends or its stereo
// references, nor an atom's attachment order, which are all that closing
// rows checks. The rows of a block valid when opened close as they stand,
// whatever the run did or where it stopped.
model::TopologyBlock close_kekulized(model::TopologyFieldRows&& rows) { return std::move(rows).close_flags(); }

// The per-molecule rows of one kekulization, kept per thread.
struct CoreScratch {
  std::vector<uint8_t> bonds;
  std::vector<int32_t> totals;  // of the adjusted atoms, before the change
  std::vector<Flag> dummy;
  std::vector<Flag> zeros;  // never written
  std::vector<uint8_t> wedge_begin;
  std::vector<uint8_t> aromatic;
  std::vector<uint32_t> ranks;
  std::vector<uint64_t> wide_ranks;
};

// Selections of every atom and bond: rows of ones kept at length, only ever
// read.
struct AllSelected {
  std::vector<uint8_t> atom_row;
  std::vector<uint8_t> bond_row;

  std::span<const uint8_t> atoms(size_t n) {
    if (atom_row.size() < n) atom_row.resize(n, 1);
    return std::span<const uint8_t>(atom_row).first(n);
  }
  std::span<const uint8_t> bonds(size_t m) {
    if (bond_row.size() < m) bond_row.resize(m, 1);
    return std::span<const uint8_t>(bond_row).first(m);
  }
};

// The rows the sanitization step keeps between its two attempts.
struct StepScratch {
  // Every entry is written by the sweep that reads the rows.
  containers::detail::PodBuffer<uint8_t> aromatic_atoms;
  containers::detail::PodBuffer<uint8_t> aromatic_bonds;
  AllSelected all;
};

std::expected<void, KekulizeError> check_cache_lengths(
    const valence::ValenceCache& valences, size_t n) {
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        KekulizeError::MatchingStateLength{"explicit valence", n, valences.explicit_valence.size()});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(
        KekulizeError::MatchingStateLength{"implicit valence", n, valences.implicit_hydrogens.size()});
  }
  return {};
}

// What kekulize_core does for a molecule without aromatic atoms or bonds
// with everything selected: check the cache and fill it. The topology is
// read where it lies instead of being opened for changes it will not get.
std::expected<void, KekulizeError> refresh_valences(const model::TopologyBlock& topology,
                                                    valence::ValenceCache& valences, QueryBonds query_bonds,
                                                    bool valences_current) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  if (query_bonds && query_bonds->size() != m) {
    return std::unexpected(
        KekulizeError::InvalidQueryState{model::query::QueryStateError::BondCount{query_bonds->size(), m}});
  }
  if (n == 0) return {};
  BV_TRY(check_cache_lengths(valences, n));
  if (valences_current && cached_valences_complete(valences, n)) return {};
  const valence::TopologyRef view(topology);
  for (size_t i = 0; i < n; ++i) {
    if (auto r = compute_valences(view, valences, i, false, valences_current); !r)
      return std::unexpected(std::move(r).error());
    auto total = total_valence(topology.atoms()[i], valences, i);
    if (!total) return std::unexpected(std::move(total).error());
  }
  return {};
}

// The failures after which the sanitization step tries again in canonical
// order.
bool step_retries(const KekulizeError& e) {
  bool retry = std::holds_alternative<KekulizeError::AromaticAtomOutsideRing>(e.var) ||
               std::holds_alternative<KekulizeError::NotKekulizable>(e.var) ||
               std::holds_alternative<KekulizeError::PostconditionValenceMismatch>(e.var);
  if (const auto* v = std::get_if<KekulizeError::Valence>(&e.var)) {
    retry = std::holds_alternative<valence::ValenceError::InvalidValence>(v->_0->var);
  }
  return retry;
}

}  // namespace

bool cached_valences_complete(const valence::ValenceCache& valences, size_t atom_count) {
  const int32_t* const ev = valences.explicit_valence.data();
  const int32_t* const h = valences.implicit_hydrogens.data();
  // One sweep without early exit, so that it vectorizes; the usual table
  // passes.
  bool complete = true;
  for (size_t i = 0; i < atom_count; ++i) {
    complete &= slots_settled(ev[i], h[i]);
  }
  return complete;
}

bool query_fixes_bond_order(const KekulizeQueryBond& query) {
  if (!query.explicit_origin || query.predicate == nullptr) return false;
  std::vector<const model::query::BondQuery*> stack{query.predicate};
  while (!stack.empty()) {
    const model::query::BondQuery* node = stack.back();
    stack.pop_back();
    if (const auto* leaf = node->leaf_value()) {
      if (std::holds_alternative<model::query::BondPredicate::Order>(leaf->leaf) ||
          std::holds_alternative<model::query::BondPredicate::OrderIn>(leaf->leaf)) {
        return true;
      }
      continue;
    }
    for (const auto& child : node->children()) stack.push_back(&child);
  }
  return false;
}

namespace {

// What the sanitization step has already read of the rows it hands over:
// per atom, whether it is flagged aromatic or on an aromatic bond; whether
// some bond carries a direction; whether its selections hold every atom and
// bond; whether the ring slot is new.
struct KnownRows {
  std::span<const uint8_t> aromatic_atoms;
  bool any_direction = true;
  bool all_selected = false;
  // The ring slot was made blank for this step.
  bool blank_rings = false;
  // No atom is a dummy.
  bool no_dummies = false;
  // Some atom is flagged in `aromatic_atoms`.
  bool any_aromatic = false;
  // The caller knows every slot of the current cache to be in range (as
  // `cache_slots_settled` tells), so the slots need no sweep of their own.
  bool slots_settled = false;
};

// Makes the single explicit hydrogen of an aromatic N or P atom implicit,
// listing the atom in the outcome with its total from before in `totals`.
std::expected<void, KekulizeError> make_hydrogen_implicit(
    const KekulizeRows& rows, valence::ValenceCache& valences, size_t i, KekulizeOutcome& outcome,
    std::vector<int32_t>& totals) {
  if (rows.atoms_out == nullptr) fatal("kekulize: a hydrogen would move on lent atom rows");
  model::AtomProperties& p = rows.atoms_out[i].properties;
  auto before = total_valence(rows.atoms[i], valences, i);
  if (!before) return std::unexpected(std::move(before).error());
  p.no_implicit = false;
  p.explicit_hydrogens = 0;
  if (auto r = compute_valences(rows.view(), valences, i, true); !r) return std::unexpected(std::move(r).error());
  outcome.hydrogen_adjusted_atoms.push_back(AtomId(i));
  totals.push_back(*before);
  return {};
}

// Clears the aromatic flags of the selected atoms; an aromatic N or P atom
// with one explicit hydrogen and no charge has it made implicit. With the
// whole molecule selected an aromatic atom must lie in a ring. Apart from
// the kekulization's other work, and the rare hydrogen move apart from the
// loop, so that the loop keeps its rows in registers.
template <bool whole_molecule>
std::expected<void, KekulizeError> clear_atom_flags(const KekulizeRows& rows,
                                                    valence::ValenceCache& valences,
                                                    const rings::MemberRows& members,
                                                    std::span<const uint8_t> atom_selection,
                                                    KekulizeOutcome& outcome,
                                                    std::vector<int32_t>& totals) {
  const size_t n = rows.atoms.size();
  const size_t member_count = members.size();
  const model::Atom* const atom_in = rows.atoms.data();
  // Null for lent rows, whose flags the caller clears in its own copy.
  model::Atom* const atom_out = rows.atoms_out;
  const uint8_t* const selected = atom_selection.data();
  for (size_t i = 0; i < n; ++i) {
    if (!atom_in[i].properties.is_aromatic || (!whole_molecule && !selected[i])) continue;
    if (whole_molecule && (i >= member_count || members[i].empty())) {
      return std::unexpected(KekulizeError::AromaticAtomOutsideRing{AtomId(i)});
    }
    const bool moves = hydrogen_may_move(atom_in[i]);
    if (atom_out != nullptr) atom_out[i].properties.is_aromatic = false;
    if (moves) {
      if (auto r = make_hydrogen_implicit(rows, valences, i, outcome, totals); !r) return r;
    }
  }
  return {};
}

// Whether every cache slot of the first `n` atoms is in range: an explicit
// valence that reads non-negative as a signed byte and a hydrogen count below
// INT8_MAX. One branch-free pass over the slots.
bool cache_slots_settled(const valence::ValenceCache& valences, size_t n) {
  const int32_t* const ev = valences.explicit_valence.data();
  const int32_t* const ih = valences.implicit_hydrogens.data();
  // A slot is unsettled when its explicit valence reads negative as a
  // signed byte, or its hydrogen count, unsigned, is INT8_MAX or more: the
  // count or the count plus one then has a bit at 2^7 or above. Two slots
  // are read as one 64-bit word; a carry out of the lower count only comes
  // from a count of all ones, which the count itself already tells.
  constexpr uint64_t kSignBits = 0x0000008000000080u;
  constexpr uint64_t kHighBits = 0xFFFFFF80FFFFFF80u;
  constexpr uint64_t kOnes = 0x0000000100000001u;
  uint64_t explicit_bits = 0;
  uint64_t count_bits = 0;
  const auto word = [](const int32_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint64_t h0 = word(ih + i);
    const uint64_t h1 = word(ih + i + 2);
    explicit_bits |= word(ev + i) | word(ev + i + 2);
    count_bits |= h0 | (h0 + kOnes) | h1 | (h1 + kOnes);
  }
  for (; i < n; ++i) {
    const uint32_t h = static_cast<uint32_t>(ih[i]);
    explicit_bits |= static_cast<uint32_t>(ev[i]);
    count_bits |= h | static_cast<uint32_t>(h + 1);
  }
  return (explicit_bits & kSignBits) == 0 && (count_bits & kHighBits) == 0;
}

// Clears the aromatic flag of every selected bond (of every bond when
// `whole_molecule`).
void clear_aromatic_bonds(KekulizeRows rows, std::span<const uint8_t> bond_flags, bool whole_molecule) {
  model::Bond* const bond_out = rows.bonds.data();
  const size_t m = rows.bonds.size();
  if (whole_molecule) {
    // Four rows a step: the loop's own count and test cost as much as the
    // stores.
    size_t k = 0;
    for (; k + 4 <= m; k += 4) {
      bond_out[k].is_aromatic = false;
      bond_out[k + 1].is_aromatic = false;
      bond_out[k + 2].is_aromatic = false;
      bond_out[k + 3].is_aromatic = false;
    }
    for (; k < m; ++k) bond_out[k].is_aromatic = false;
  } else {
    for (size_t k = 0; k < m; ++k) {
      if (bond_flags[k]) bond_out[k].is_aromatic = false;
    }
  }
}

// Only the atoms whose hydrogens moved can have changed their total: the
// cache slots and flags of every other atom are as they were when the
// totals were checked. The adjusted atoms are ascending, so the first
// mismatch found is the lowest-numbered one.
std::expected<void, KekulizeError> check_adjusted_totals(KekulizeRows rows, const valence::ValenceCache& valences,
                                                         const KekulizeOutcome& outcome,
                                                         std::span<const int32_t> totals) {
  for (size_t k = 0; k < outcome.hydrogen_adjusted_atoms.size(); ++k) {
    const size_t i = outcome.hydrogen_adjusted_atoms[k].value;
    auto after = total_valence(rows.atoms[i], valences, i);
    if (!after) return std::unexpected(std::move(after).error());
    if (*after != totals[k]) {
      return std::unexpected(KekulizeError::PostconditionValenceMismatch{AtomId(i), totals[k], *after});
    }
  }
  return {};
}

// What the pass over the selected atoms found.
struct AtomScan {
  bool aromatic = false;
  bool all_selected = true;
  bool any_dummy = false;
};

// Brings the cache slots of each selected atom up to date, checking its total
// valence where they were not, and flags the dummy atoms in `dummy` (filled
// only when there is one).
std::expected<AtomScan, KekulizeError> scan_atoms(KekulizeRows rows, valence::ValenceCache& valences,
                                                  std::span<const uint8_t> atom_selection,
                                                  std::span<const uint8_t> aromatic, bool valences_current,
                                                  std::vector<Flag>& dummy) {
  const size_t n = rows.atoms.size();
  const valence::TopologyRef view = rows.view();
  AtomScan out;
  for (size_t i = 0; i < n; ++i) {
    if (!atom_selection[i]) {
      out.all_selected = false;
      continue;
    }
    const model::Atom& atom = rows.atoms[i];
    // A current cache with both slots in range needs neither a new
    // computation nor the total's checks; the total is taken again where
    // hydrogens move, and nothing in between changes it.
    const bool settled =
        valences_current && slots_settled(valences.explicit_valence[i], valences.implicit_hydrogens[i]);
    if (!settled) {
      if (auto r = compute_valences(view, valences, i, false, valences_current); !r)
        return std::unexpected(std::move(r).error());
      if (auto total = total_valence(atom, valences, i); !total)
        return std::unexpected(std::move(total).error());
    }
    out.aromatic = out.aromatic || aromatic[i] != 0;
    if (atom.element == 0) {
      if (!out.any_dummy) dummy.assign(n, Flag::Clear);
      dummy[i] = Flag::Set;
      out.any_dummy = true;
    }
  }
  return out;
}

// How a kekulization of rows is run: whether `valences` was filled for the
// rows as they are, and what the caller already knows of them.
struct RowsRun {
  bool valences_current = false;
  const KnownRows* known = nullptr;
  // Canonical ranks may wait until the search first needs them.
  bool defer_ranks = false;
  // The caller guarantees that a ring record handed in holds the rows' own
  // smallest rings, perceived for the rows as they are.
  bool rings_current = false;
};

// The lengths of the selections and the query rows against the rows.
std::expected<void, KekulizeError> check_inputs(KekulizeRows rows, std::span<const uint8_t> atom_selection,
                                                std::span<const uint8_t> bond_selection,
                                                QueryBonds query_bonds, bool step_selection) {
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  if (!step_selection && atom_selection.size() != n) {
    return std::unexpected(KekulizeError::AtomSelectionLength{n, atom_selection.size()});
  }
  if (!step_selection && bond_selection.size() != m) {
    return std::unexpected(KekulizeError::BondSelectionLength{m, bond_selection.size()});
  }
  // Query rows are read by bond id, so they must stand for every bond.
  if (query_bonds && query_bonds->size() != m) {
    return std::unexpected(
        KekulizeError::InvalidQueryState{model::query::QueryStateError::BondCount{query_bonds->size(), m}});
  }
  return {};
}

// What the pass over the bonds found.
struct BondScan {
  bool aromaticity = false;  // a selected bond is flagged aromatic
  bool any_wedge = false;
  bool all_selected = true;
  bool any_selected = false;
  // The selected bonds whose order the query does not fix.
  std::span<const uint8_t> selected;
};

// Reads the bonds: which are selected and left to change, which atoms are
// on an aromatic bond (into `aromatic_out` when given) and which begin a
// wedge (into `sc.wedge_begin`, filled only when a bond is wedged).
BondScan scan_bonds(KekulizeRows rows, std::span<const uint8_t> bond_selection, QueryBonds query_bonds,
                    uint8_t* aromatic_out, CoreScratch& sc) {
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  BondScan out;
  sc.bonds.assign(bond_selection.begin(), bond_selection.end());
  std::vector<uint8_t>& wedge_begin = sc.wedge_begin;
  wedge_begin.clear();
  // Raw pointers: the byte stores below would otherwise make every
  // vector's buffer be loaded again on each bond.
  uint8_t* const selected = sc.bonds.data();
  const model::Bond* const bond_rows = rows.bonds.data();
  for (size_t k = 0; k < m; ++k) {
    if (query_bonds && selected[k] && k < query_bonds->size() && query_fixes_bond_order((*query_bonds)[k]))
      selected[k] = 0;
    const model::Bond& bond = bond_rows[k];
    if (aromatic_out != nullptr && is_aromatic_bond(bond)) {
      aromatic_out[bond.begin.value] = 1;
      aromatic_out[bond.end.value] = 1;
    }
    const bool wedged = bond.direction == model::BondDirection::BeginWedge ||
                        bond.direction == model::BondDirection::BeginDash;
    if (wedged) {
      // Wedge begins are looked up only when some bond is wedged.
      out.any_wedge = true;
      if (selected[k]) {
        if (wedge_begin.empty()) wedge_begin.assign(n, 0);
        wedge_begin[bond.begin.value] = 1;
      }
    }
    if (!selected[k]) {
      out.all_selected = false;
      continue;
    }
    out.any_selected = true;
    out.aromaticity = out.aromaticity || bond.is_aromatic;
  }
  if (out.any_wedge && wedge_begin.empty()) wedge_begin.assign(n, 0);
  out.selected = sc.bonds;
  return out;
}

// Brings the cache up to date for the selected atoms and tells whether any of
// them is aromatic, filling `atoms` with what the pass found. Where every
// atom is selected and none is a dummy, a current cache whose slots are all
// in range leaves nothing to do but find an aromatic atom; one branch-free
// pass over the slots tells.
std::expected<bool, KekulizeError> scan_selected_atoms(KekulizeRows rows, valence::ValenceCache& valences,
                                                       std::span<const uint8_t> atom_selection,
                                                       std::span<const uint8_t> aromatic, const RowsRun& run,
                                                       CoreScratch& sc, AtomScan& atoms) {
  const size_t n = rows.atoms.size();
  const KnownRows* known = run.known;
  if (known != nullptr && known->all_selected && known->no_dummies && run.valences_current &&
      aromatic.size() == n && (known->slots_settled || cache_slots_settled(valences, n))) {
    atoms = AtomScan{};
    return known->any_aromatic ||
           std::any_of(aromatic.begin(), aromatic.end(), [](uint8_t f) { return f != 0; });
  }
  atoms = BV_TRY(scan_atoms(rows, valences, atom_selection, aromatic, run.valences_current, sc.dummy));
  return atoms.aromatic;
}

// Whether a record guaranteed as the rows' own may be trusted as rings found
// here: smallest rings (each a relevant cycle, so chordless) made from a
// decomposition, with one membership row per atom and bond of the rows. A
// record's rows cover every atom and bond its rings hold, so a record that
// is wrong after all still leads the search to atoms and bonds of the rows
// only, and gives a wrong form at worst.
bool known_rings_fit(const rings::RingInfo& rings, size_t n, size_t m) {
  return (rings.find_type == rings::RingFindType::Sssr || rings.find_type == rings::RingFindType::SymmetrizedSssr) &&
         rings.decomposition != nullptr && rings.atom_members.size() == n && rings.bond_members.size() == m;
}

// Gives the selected aromatic rings their Kekulé form.
std::expected<void, KekulizeError> search_kekule_form(
    KekulizeRows rows, valence::ValenceCache& valences, RingInfoSource& ring_info,
    std::span<const uint8_t> atom_selection, const BondScan& bonds, const AtomScan& atoms,
    std::span<const uint8_t> aromatic, const KekulizeParams& params, const RowsRun& run, CoreScratch& sc,
    DeferredRanks* deferred, const rings::RingInfo*& rings) {
  const size_t n = rows.atoms.size();
  bool rings_found_here = false;
  rings = BV_TRY(
      search_rings(rows, ring_info, &rings_found_here, run.known != nullptr && run.known->blank_rings));
  // Dummy flags are written only for a molecule that has a dummy atom; the
  // others read a row of zeros kept at length.
  if (sc.zeros.size() < n) sc.zeros.resize(n, Flag::Clear);
  const std::span<const Flag> dummy_flags =
      atoms.any_dummy ? std::span<const Flag>(sc.dummy) : std::span<const Flag>(sc.zeros).first(n);
  KekuleSearch search{rows,           *rings,   atom_selection, bonds.selected,       dummy_flags,
                      sc.wedge_begin, valences, sc.ranks,       params.max_backtracks};
  search.may_have_dummies = atoms.any_dummy;
  search.may_have_wedges = bonds.any_wedge;
  search.all_selected = atoms.all_selected && bonds.all_selected;
  search.aromatic = aromatic;
  search.rings_consistent =
      rings_found_here || (run.rings_current && known_rings_fit(*rings, n, rows.bonds.size()));
  search.rings_by_component = rings_found_here;
  search.deferred_ranks = deferred;
  KekuleSearchResult result = BV_TRY(assign_kekule_bonds(search));
  if (!result.success) return std::unexpected(KekulizeError::NotKekulizable{std::move(result.problem_atoms)});
  return {};
}

std::expected<KekulizeOutcome, KekulizeError> kekulize_rows(
    KekulizeRows rows, valence::ValenceCache& valences, RingInfoSource& ring_info,
    std::span<const uint8_t> atom_selection, std::span<const uint8_t> bond_selection,
    const KekulizeParams& params, QueryBonds query_bonds, const RowsRun& run) {
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  const KnownRows* const known = run.known;
  // The step hands over rows of ones cut to length for a molecule with an
  // aromatic atom, so neither the lengths nor an empty selection need a look.
  const bool step_selection = known != nullptr && known->all_selected;
  BV_TRY(check_inputs(rows, atom_selection, bond_selection, query_bonds, step_selection));
  KekulizeOutcome outcome;
  if (!step_selection &&
      std::none_of(atom_selection.begin(), atom_selection.end(), [](uint8_t s) { return s != 0; }))
    return outcome;

  ScratchLease<CoreScratch> lease(std::max(n, m));
  CoreScratch& sc = lease.get();
  sc.totals.clear();
  // Per atom: flagged aromatic or on an aromatic bond, as the rows are now;
  // the step that already knows passes it in.
  const bool flags_given = known != nullptr && known->aromatic_atoms.size() == n;
  if (!flags_given) sc.aromatic.assign(n, 0);
  // With everything selected, no query and no bond direction (so no wedge)
  // the bond pass finds nothing the atom pass does not: an aromatic bond
  // makes its ends aromatic.
  BondScan bonds;
  if (flags_given && !query_bonds && !known->any_direction && known->all_selected) {
    bonds.any_selected = m > 0;
    bonds.selected = bond_selection;
    sc.wedge_begin.clear();
  } else {
    bonds = scan_bonds(rows, bond_selection, query_bonds, flags_given ? nullptr : sc.aromatic.data(), sc);
  }
  std::span<const uint8_t> aromatic;
  if (flags_given) {
    aromatic = known->aromatic_atoms;
  } else {
    for (size_t i = 0; i < n; ++i) sc.aromatic[i] |= rows.atoms[i].properties.is_aromatic ? 1 : 0;
    aromatic = sc.aromatic;
  }
  BV_TRY(check_cache_lengths(valences, n));
  AtomScan atoms;
  const bool any_aromatic =
      BV_TRY(scan_selected_atoms(rows, valences, atom_selection, aromatic, run, sc, atoms));
  if (!bonds.aromaticity && !any_aromatic) return outcome;

  // Without canonical order the search ranks atoms by index.
  sc.ranks.clear();
  RankFacts facts;
  if (params.canonical) facts = {bond_stereo_codes(rows.bonds), atoms.all_selected && bonds.all_selected};
  RanksOnRequest on_request(rows, valences, ring_info, atom_selection, bonds.selected, facts, outcome, sc.ranks,
                            sc.wide_ranks);
  // Rows of a valid block number their atoms by index.
  const bool atoms_need_no_check = rows.from_block && !atoms.any_dummy;
  const bool deferred =
      params.canonical && run.defer_ranks &&
      ranking_can_wait(rows, valences, ring_info, atom_selection, facts, atoms_need_no_check);
  if (params.canonical && !deferred) BV_TRY(on_request.get());

  const rings::RingInfo* rings = nullptr;
  if (bonds.any_selected) {
    BV_TRY(search_kekule_form(rows, valences, ring_info, atom_selection, bonds, atoms, aromatic, params, run,
                              sc, deferred ? &on_request : nullptr, rings));
  }

  if (params.mark_atoms_bonds) {
    if (rings == nullptr)
      rings = BV_TRY(search_rings(rows, ring_info, nullptr, known != nullptr && known->blank_rings));
    const bool whole_molecule = atoms.all_selected && bonds.all_selected;
    clear_aromatic_bonds(rows, bonds.selected, whole_molecule);
    BV_TRY(whole_molecule ? clear_atom_flags<true>(rows, valences, rings->atom_members, atom_selection,
                                                   outcome, sc.totals)
                          : clear_atom_flags<false>(rows, valences, rings->atom_members, atom_selection,
                                                    outcome, sc.totals));
  }

  BV_TRY(check_adjusted_totals(rows, valences, outcome, sc.totals));
  return outcome;
}

// A row's rewritten fields, copied as the one run of bytes from `offset` on
// that its value fields hold them in: the records mirror that run field for
// field.
template <typename Kept, typename ValueFields>
Kept copy_run(const ValueFields& fields, size_t offset) {
  static_assert(std::is_standard_layout_v<ValueFields> && std::is_trivially_copyable_v<Kept>);
  Kept out;
  std::memcpy(&out, reinterpret_cast<const unsigned char*>(&fields) + offset, sizeof(Kept));
  return out;
}

#define BV_SAME_OFFSET(Kept, ValueFields, first, field) \
  static_assert(offsetof(Kept, field) == offsetof(ValueFields, field) - offsetof(ValueFields, first) && \
                sizeof(Kept::field) == sizeof(ValueFields::field))
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, formal_charge);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, explicit_hydrogens);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, chiral_tag);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, unknown_stereo);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, implicit_hydrogen);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, is_aromatic);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, no_implicit);
BV_SAME_OFFSET(RewrittenFields::Atom, model::AtomValueFields, formal_charge, radical_electrons);
static_assert(sizeof(RewrittenFields::Atom) == 8);
#undef BV_SAME_OFFSET

// The bond's flags share one byte with each other, so its fields are taken
// one by one.
RewrittenFields::Bond rewritten_fields(const model::Bond& bond) {
  return RewrittenFields::Bond{bond.order, bond.is_aromatic, bond.is_conjugated, bond.direction};
}

RewrittenFields::Atom rewritten_fields(const model::Atom& atom) {
  const model::AtomValueFields& fields = atom.properties;
  return copy_run<RewrittenFields::Atom>(fields, offsetof(model::AtomValueFields, formal_charge));
}

// What the sanitization step reads of the rows before its attempts.
struct StepFlags {
  bool any_aromatic = false;
  bool directed = false;
  bool any_dummy = false;
};

// Flags each atom that is aromatic or on an aromatic bond (every bond lies
// in its two ends' adjacency rows) and each bond flagged aromatic, into the
// scratch's rows. With `kKeep` the rewritten fields are copied into `kept`
// in the same sweep. Only a failed first attempt of the sanitizing step
// reads the bond flags back, to restore marks; `kBondRow` says where they go.
enum class BondRow : uint8_t {
  Step,  // the scratch's row, one byte per bond flagged aromatic
  Copy,  // `copy_row`, one byte per bond aromatic by flag or order: what a
         // copy's caller reads of the rows as they were
  None,  // nowhere: a copy restores no marks, and the step restores them
         // from the rewritten fields where it keeps those
};

template <bool kKeep, BondRow kBondRow = BondRow::Step>
StepFlags read_step_flags(const model::TopologyBlock& topology, StepScratch& sc, RewrittenFields* kept,
                          std::vector<uint8_t>* copy_row = nullptr) {
  constexpr bool kCopyRow = kBondRow == BondRow::Copy;
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  sc.aromatic_atoms.resize_for_overwrite(n);
  // Raw pointers, so that the flag stores do not make the rows' buffers be
  // loaded again on every pass.
  [[maybe_unused]] uint8_t* bond_flags = nullptr;
  if constexpr (kCopyRow) {
    copy_row->resize(m);
    bond_flags = copy_row->data();
  } else if constexpr (kBondRow == BondRow::Step) {
    sc.aromatic_bonds.resize_for_overwrite(m);
    bond_flags = sc.aromatic_bonds.data();
  }
  uint8_t* const atom_flags = sc.aromatic_atoms.data();
  const model::Atom* const atom_rows = topology.atoms().data();
  const model::Bond* const bond_rows = topology.bonds().data();
  RewrittenFields::Atom* kept_atoms = nullptr;
  RewrittenFields::Bond* kept_bonds = nullptr;
  if constexpr (kKeep) {
    kept->atoms.resize_for_overwrite(n);
    kept->bonds.resize_for_overwrite(m);
    kept_atoms = kept->atoms.data();
    kept_bonds = kept->bonds.data();
  }
  // Dummies and directions are told by the lowest element and the OR of
  // the direction codes (None is 0), without a branch per row.
  uint8_t lowest_element = UINT8_MAX;
  uint8_t directions = 0;
  // Two atoms a step: the loop's own count and test are a good part of the
  // work per atom.
  uint8_t aromatic_bits = 0;
  const auto read_atom = [&](size_t i) {
    const model::AtomProperties& p = atom_rows[i].properties;
    const uint8_t aromatic = p.is_aromatic ? 1 : 0;
    if constexpr (kKeep) kept_atoms[i] = rewritten_fields(atom_rows[i]);
    atom_flags[i] = aromatic;
    aromatic_bits |= aromatic;
    lowest_element = std::min(lowest_element, atom_rows[i].element);
  };
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    read_atom(i);
    read_atom(i + 1);
  }
  if (i < n) read_atom(i);
  StepFlags out;
  out.any_aromatic = aromatic_bits != 0;
  out.any_dummy = lowest_element == 0;
  uint8_t flagged_bits = 0;
  for (size_t k = 0; k < m; ++k) {
    const model::Bond& bond = bond_rows[k];
    // Read before the flag store, which the compiler must assume may change
    // the row.
    const bool flagged = bond.is_aromatic;
    const BondOrder order = bond.order;
    const model::BondDirection direction = bond.direction;
    const bool aromatic = flagged || order == BondOrder::Aromatic;
    directions |= static_cast<uint8_t>(direction);
    if constexpr (kKeep) {
      kept_bonds[k] = rewritten_fields(bond);
      flagged_bits |= flagged ? 1 : 0;
    }
    if constexpr (kBondRow != BondRow::None) bond_flags[k] = (kCopyRow ? aromatic : flagged) ? 1 : 0;
    if (!aromatic) continue;
    atom_flags[bond.begin.value] = 1;
    atom_flags[bond.end.value] = 1;
    out.any_aromatic = true;
  }
  if constexpr (kKeep) kept->any_aromatic_bond = flagged_bits != 0;
  out.directed = directions != 0;
  return out;
}

}  // namespace

std::expected<KekulizeOutcome, KekulizeError> kekulize_core(KekulizeRows rows, valence::ValenceCache& valences,
                                                            RingInfoSource& ring_info,
                                                            std::span<const uint8_t> atom_selection,
                                                            std::span<const uint8_t> bond_selection,
                                                            const KekulizeParams& params,
                                                            QueryBonds query_bonds) {
  return kekulize_rows(rows, valences, ring_info, atom_selection, bond_selection, params, query_bonds,
                       RowsRun{});
}

namespace {

// A copy of `topology`, written into the lists of `storage` where given.
model::TopologyBlock copy_into(const model::TopologyBlock& topology, model::TopologyBlock* storage) {
  if (storage == nullptr) return topology.clone();
  model::TopologyBlock copy = std::move(*storage);
  copy = topology;
  return copy;
}

// The run's working valences: the caller's, or unset slots, written into
// the lists of `storage` where given.
valence::ValenceCache working_valences(const valence::ValenceCache* valences, size_t n,
                                       valence::ValenceCache* storage) {
  if (storage == nullptr) {
    return valences != nullptr
               ? *valences
               : valence::ValenceCache{std::vector<int32_t>(n, -1), std::vector<int32_t>(n, -1)};
  }
  valence::ValenceCache cache = std::move(*storage);
  if (valences != nullptr) {
    cache.explicit_valence.assign(valences->explicit_valence.begin(), valences->explicit_valence.end());
    cache.implicit_hydrogens.assign(valences->implicit_hydrogens.begin(), valences->implicit_hydrogens.end());
  } else {
    cache.explicit_valence.assign(n, -1);
    cache.implicit_hydrogens.assign(n, -1);
  }
  return cache;
}

// A kekulized copy; `known` is what the caller has read of the topology.
std::expected<KekulizedTopology, KekulizeError> kekulized_copy(
    const model::TopologyBlock& topology, std::span<const uint8_t> atom_selection,
    std::span<const uint8_t> bond_selection, const KekulizeParams& params, QueryBonds query_bonds,
    const rings::RingInfo* ring_info, const valence::ValenceCache* valences, bool valences_current,
    bool rings_current, const KnownRows* known, model::TopologyBlock* storage,
    valence::ValenceCache* valence_storage) {
  const size_t n = topology.atom_count();
  model::TopologyFieldRows parts(copy_into(topology, storage));
  RingInfoSource source = ring_info != nullptr && ring_info->initialized
                              ? RingInfoSource::borrowed(*ring_info)
                              : RingInfoSource::none();
  valence::ValenceCache cache = working_valences(valences, n, valence_storage);
  auto outcome = kekulize_rows(KekulizeRows{parts.atoms(), parts.bonds(), parts.adjacency(), true}, cache,
                               source, atom_selection, bond_selection, params, query_bonds,
                               RowsRun{valences_current && valences != nullptr, known, true, rings_current});
  if (!outcome) return std::unexpected(std::move(outcome).error());
  model::TopologyBlock kekulized = close_kekulized(std::move(parts));
  const bool none_selected =
      std::none_of(atom_selection.begin(), atom_selection.end(), [](uint8_t s) { return s != 0; });
  std::optional<valence::ValenceCache> out_valences;
  if (!none_selected || valences != nullptr) out_valences = std::move(cache);
  if (source.kind() != RingInfoSource::Kind::Owned && outcome->ring_info_reset) {
    source = RingInfoSource::owned(rings::RingInfo{});
  }
  return KekulizedTopology{std::move(source), std::move(kekulized), std::move(outcome->hydrogen_adjusted_atoms),
                           std::move(out_valences)};
}

}  // namespace

std::expected<KekulizedTopology, KekulizeError> kekulize_selected(
    const model::TopologyBlock& topology, std::span<const uint8_t> atom_selection,
    std::span<const uint8_t> bond_selection, const KekulizeParams& params, QueryBonds query_bonds,
    const rings::RingInfo* ring_info, const valence::ValenceCache* valences, bool valences_current) {
  return kekulized_copy(topology, atom_selection, bond_selection, params, query_bonds, ring_info, valences,
                        valences_current, false, nullptr, nullptr, nullptr);
}

namespace {

// The copy of every atom and bond once `flags` and the scratch's atom row
// were read of `topology`.
std::expected<KekulizedTopology, KekulizeError> copy_read_rows(
    const model::TopologyBlock& topology, const StepFlags& flags, StepScratch& sc,
    const KekulizeParams& params, QueryBonds query_bonds, const rings::RingInfo* ring_info,
    const valence::ValenceCache* valences, bool valences_current, bool rings_current,
    model::TopologyBlock* storage, valence::ValenceCache* valence_storage) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  const KnownRows known{sc.aromatic_atoms, flags.directed, true, false, !flags.any_dummy, flags.any_aromatic};
  return kekulized_copy(topology, sc.all.atoms(n), sc.all.bonds(m), params, query_bonds, ring_info, valences,
                        valences_current, rings_current, &known, storage, valence_storage);
}

}  // namespace

std::expected<KekulizedTopology, KekulizeError> kekulize_with_ring_info(
    const model::TopologyBlock& topology, const KekulizeParams& params, QueryBonds query_bonds,
    const rings::RingInfo* ring_info, const valence::ValenceCache* valences, bool valences_current,
    model::TopologyBlock* storage, valence::ValenceCache* valence_storage) {
  // One pass over the rows tells what the core would find by scanning the
  // atoms and bonds apart.
  ScratchLease<StepScratch> lease(std::max(topology.atom_count(), topology.bond_count()));
  StepScratch& sc = lease.get();
  const StepFlags flags = read_step_flags<false, BondRow::None>(topology, sc, nullptr);
  return copy_read_rows(topology, flags, sc, params, query_bonds, ring_info, valences, valences_current, false,
                        storage, valence_storage);
}

std::expected<KekulizedTopology, KekulizeError> kekulize_aromatic_copy(
    const model::TopologyBlock& topology, const KekulizeParams& params, const rings::RingInfo* ring_info,
    const valence::ValenceCache* valences, bool valences_current, model::TopologyBlock* storage,
    valence::ValenceCache* valence_storage, std::vector<uint8_t>& aromatic_bonds, bool rings_current) {
  ScratchLease<StepScratch> lease(std::max(topology.atom_count(), topology.bond_count()));
  StepScratch& sc = lease.get();
  const StepFlags flags = read_step_flags<false, BondRow::Copy>(topology, sc, nullptr, &aromatic_bonds);
  if (!flags.any_aromatic)
    return KekulizedTopology{RingInfoSource::none(), copy_into(topology, storage), {}, std::nullopt};
  return copy_read_rows(topology, flags, sc, params, std::nullopt, ring_info, valences, valences_current,
                        rings_current, storage, valence_storage);
}

std::expected<AromaticBondsRun, KekulizeError> kekulize_aromatic_bonds(
    const model::TopologyBlock& topology, const KekulizeParams& params, const rings::RingInfo* ring_info,
    const valence::ValenceCache* valences, bool valences_current, std::vector<model::Bond>& bonds,
    valence::ValenceCache* valence_storage, std::vector<uint8_t>& aromatic_bonds, bool rings_current) {
  using Outcome = AromaticBondsRun::Outcome;
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  ScratchLease<StepScratch> lease(std::max(n, m));
  StepScratch& sc = lease.get();
  const StepFlags flags = read_step_flags<false, BondRow::Copy>(topology, sc, nullptr, &aromatic_bonds);
  if (!flags.any_aromatic) return AromaticBondsRun{Outcome::Unchanged, std::nullopt};
  const auto& atoms = topology.atoms();
  if (std::any_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return hydrogen_may_move(a); }))
    return AromaticBondsRun{Outcome::NeedsAtomRows, std::nullopt};
  bonds.assign(topology.bonds().begin(), topology.bonds().end());
  KekulizeParams marking = params;
  marking.mark_atoms_bonds = true;
  RingInfoSource source = ring_info != nullptr && ring_info->initialized
                              ? RingInfoSource::borrowed(*ring_info)
                              : RingInfoSource::none();
  valence::ValenceCache cache = working_valences(valences, n, valence_storage);
  const KnownRows known{sc.aromatic_atoms, flags.directed, true, false, !flags.any_dummy, flags.any_aromatic};
  auto outcome = kekulize_rows(KekulizeRows::lent_atoms(atoms, bonds, topology.adjacency()), cache, source,
                               sc.all.atoms(n), sc.all.bonds(m), marking, std::nullopt,
                               RowsRun{valences_current && valences != nullptr, &known, true, rings_current});
  if (!outcome) return std::unexpected(std::move(outcome).error());
  return AromaticBondsRun{Outcome::Kekulized, std::move(cache)};
}

model::TopologyBlock kekulized_block(const model::TopologyBlock& topology, std::span<const model::Bond> bonds,
                                     model::TopologyBlock storage) {
  // Made from its parts, so that the bonds are copied once.
  model::TopologyBlock::Parts parts = std::move(storage).into_parts();
  parts.atoms.assign(topology.atoms().begin(), topology.atoms().end());
  // The run cleared the flag of every aromatic atom, and changed no other
  // atom field.
  for (model::Atom& atom : parts.atoms) atom.properties.is_aromatic = false;
  parts.bonds.assign(bonds.begin(), bonds.end());
  parts.adjacency = topology.adjacency();
  parts.substance_groups.assign(topology.substance_groups().begin(), topology.substance_groups().end());
  parts.stereo_groups.assign(topology.stereo_groups().begin(), topology.stereo_groups().end());
  return model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                std::move(parts.adjacency), std::move(parts.substance_groups),
                                                std::move(parts.stereo_groups));
}

std::expected<KekulizedTopology, KekulizeError> kekulize(const model::TopologyBlock& topology,
                                                         const KekulizeParams& params,
                                                         QueryBonds query_bonds) {
  return kekulize_with_ring_info(topology, params, query_bonds, nullptr, nullptr);
}

KekulizeAttempt kekulize_if_possible(const model::TopologyBlock& topology, const KekulizeParams& params,
                                     QueryBonds query_bonds, const rings::RingInfo* ring_info) {
  auto result = kekulize_with_ring_info(topology, params, query_bonds, ring_info, nullptr);
  if (result) return KekulizeAttempt{std::move(*result)};
  KekulizeError error = std::move(result).error();
  if (const auto* e = std::get_if<KekulizeError::NotKekulizable>(&error.var)) {
    return KekulizeAttempt{KekulizeAttempt::Unchanged{topology.clone(), e->problem_atoms}};
  }
  if (const auto* e = std::get_if<KekulizeError::AromaticAtomOutsideRing>(&error.var)) {
    return KekulizeAttempt{KekulizeAttempt::Unchanged{topology.clone(), {e->atom}}};
  }
  if (const auto* e = std::get_if<KekulizeError::PostconditionValenceMismatch>(&error.var)) {
    return KekulizeAttempt{KekulizeAttempt::Unchanged{topology.clone(), {e->atom}}};
  }
  return KekulizeAttempt{std::move(error)};
}

std::expected<void, KekulizeError> kekulize_in_place(model::TopologyBlock& topology, valence::ValenceCache& valences,
                                                     rings::RingInfo& ring_info, const KekulizeParams& params) {
  model::TopologyFieldRows parts(std::move(topology));
  const std::vector<uint8_t> atoms(parts.atoms().size(), 1);
  const std::vector<uint8_t> bonds(parts.bonds().size(), 1);
  RingInfoSource source = RingInfoSource::borrowed_mut(ring_info);
  auto outcome = kekulize_core(KekulizeRows{parts.atoms(), parts.bonds(), parts.adjacency(), true}, valences,
                               source, atoms, bonds, params, std::nullopt);
  // The working topology keeps what the run left, failed or not.
  topology = close_kekulized(std::move(parts));
  if (!outcome) return std::unexpected(std::move(outcome).error());
  return {};
}

namespace {

// Puts back the aromatic marks the rows had before a failed first attempt;
// whatever else it changed stays. The bonds' flags are read from `kept`
// where the sweep copied them there, else from the scratch's bond row.
void restore_aromatic_marks(KekulizeRows rows, const StepScratch& sc, const RewrittenFields* kept) {
  for (size_t k = 0; k < rows.bonds.size(); ++k) {
    if (!(kept != nullptr ? kept->bonds[k].is_aromatic : sc.aromatic_bonds[k] != 0)) continue;
    rows.bonds[k].is_aromatic = true;
    rows.bonds[k].order = BondOrder::Aromatic;
  }
  for (size_t i = 0; i < rows.atoms.size(); ++i) {
    if (sc.aromatic_atoms[i]) rows.atoms_out[i].properties.is_aromatic = true;
  }
}

}  // namespace

std::expected<void, KekulizeError> kekulize_sanitize_step(model::TopologyBlock& topology,
                                                          valence::ValenceCache& valences,
                                                          std::optional<rings::RingInfo>& ring_info,
                                                          QueryBonds query_bonds, bool valences_current,
                                                          bool canonical_first, RewrittenFields* kept,
                                                          bool values_small) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  ScratchLease<StepScratch> lease(std::max(n, m));
  StepScratch& sc = lease.get();
  // The rewritten fields hold each bond's aromatic flag, so the sweep that
  // copies them writes no bond row of its own.
  const StepFlags flags = kept != nullptr ? read_step_flags<true, BondRow::None>(topology, sc, kept)
                                          : read_step_flags<false>(topology, sc, nullptr);
  if (!flags.any_aromatic) {
    // Every bond has a selected end, so nothing here is aromatic and both
    // attempts stop after the valences; the ring slot stays as it was.
    auto refreshed = refresh_valences(topology, valences, query_bonds, valences_current);
    if (!refreshed && step_retries(refreshed.error()))
      refreshed = refresh_valences(topology, valences, query_bonds, false);
    return refreshed;
  }
  const bool had_rings = ring_info.has_value();
  if (!had_rings) ring_info.emplace();

  model::TopologyFieldRows parts(std::move(topology));
  KekulizeRows rows{parts.atoms(), parts.bonds(), parts.adjacency(), true};
  const std::span<const uint8_t> atoms = sc.all.atoms(n);
  const std::span<const uint8_t> bonds = sc.all.bonds(m);
  RingInfoSource source = RingInfoSource::borrowed_mut(*ring_info);
  const KnownRows known{sc.aromatic_atoms, flags.directed, true, !had_rings, !flags.any_dummy, true,
                        valences_current && values_small};
  auto outcome =
      kekulize_rows(rows, valences, source, atoms, bonds, KekulizeParams{100, true, canonical_first},
                    query_bonds, RowsRun{valences_current, &known, true});
  if (!outcome && step_retries(outcome.error())) {
    restore_aromatic_marks(rows, sc, kept);
    outcome =
        kekulize_core(rows, valences, source, atoms, bonds, KekulizeParams{100, true, true}, query_bonds);
  }
  topology = close_kekulized(std::move(parts));
  if (!had_rings && !ring_info->initialized) ring_info.reset();
  if (!outcome) return std::unexpected(std::move(outcome).error());
  return {};
}

}  // namespace brevantis::kekulize
