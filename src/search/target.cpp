/*
 * Fills a PreparedTarget with the ring and valence facts a search reads, either unchecked from
 * what the target carries or after checking them against the topology. Checks run from cheap to
 * costly: row counts first, then the ring lists, which get a quick pass/fail scan and are walked
 * entry by entry only when that scan fails, to find the fault to report. A ring record can carry a
 * mark that its lists already passed, and validation then stops after the row counts. Ring tables
 * and supplied valences are borrowed, so they must outlive the prepared target; valences computed
 * here are owned by it.
 */
#include "search/target.hpp"

#include <algorithm>
#include <string>

#include "rings/ring_errors.hpp"
#include "valence/valence.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::search {

// Without valences on the target, the two spans and `has_valences` keep their earlier values, so
// this expects a freshly constructed object.
void PreparedTarget::assemble(const MatchTarget& t) {
  target = t;
  rings = t.ring_info;
  if (t.valences != nullptr) {
    explicit_valence = t.valences->explicit_valence;
    implicit_hydrogens = t.valences->implicit_hydrogens;
    has_valences = true;
  }
}

namespace target {
namespace {

MatchContextError rings_error(rings::RingFindingError e) { return MatchContextError::Rings{std::move(e)}; }

// Returns the first fault met. With `check_lengths`, each ring is finished (length, atoms, bonds)
// before the next, and `bonds` needs at least as many rows as `atoms` because both are indexed by
// `r`. Limits are exclusive: with `atom_limit` 6, index 5 passes and 6 is reported.
std::expected<void, MatchContextError> check_lists(const rings::RingLists& atoms,
                                                   const rings::RingLists& bonds, size_t atom_limit,
                                                   size_t bond_limit, bool check_lengths) {
  for (size_t r = 0; r < atoms.size(); ++r) {
    if (check_lengths && atoms[r].size() != bonds[r].size())
      return std::unexpected(rings_error(rings::RingFindingError::Value{"length mismatch"}));
    for (size_t a : atoms[r])
      if (a >= atom_limit)
        return std::unexpected(rings_error(rings::RingFindingError::RingAtomOutOfRange{a, atom_limit}));
    if (!check_lengths) continue;
    for (size_t b : bonds[r])
      if (b >= bond_limit)
        return std::unexpected(rings_error(rings::RingFindingError::RingBondOutOfRange{b, bond_limit}));
  }
  // Without paired rows the two tables may differ in row count, so the bonds get a loop of their
  // own.
  if (!check_lengths) {
    for (size_t r = 0; r < bonds.size(); ++r)
      for (size_t b : bonds[r])
        if (b >= bond_limit)
          return std::unexpected(rings_error(rings::RingFindingError::RingBondOutOfRange{b, bond_limit}));
  }
  return {};
}

// Whether every entry of the lists lies below `limit`. The entries lie back
// to back, so one walk over them all reads them, row ends unread.
bool entries_below(const rings::RingLists& lists, size_t limit) {
  // With no entries at all the test holds, so a molecule without rings passes even for a limit of
  // 0.
  const rings::RingRow values = lists.values_from(0);
  return std::all_of(values.begin(), values.end(), [&](size_t v) { return v < limit; });
}

// Whether the two tables have rows of equal lengths, row by row.
bool rows_pair_up(const rings::RingLists& atoms, const rings::RingLists& bonds) {
  // Comparing the row counts first keeps `bonds[r]` in range below.
  if (atoms.size() != bonds.size()) return false;
  for (size_t r = 0; r < atoms.size(); ++r) {
    if (atoms[r].size() != bonds[r].size()) return false;
  }
  return true;
}

// Whether the lists pass the walk below: nearly every record does, and its
// entries are then read in one walk per table; only a record with a fault
// is walked ring by ring, for the first fault in the walk's order.
bool ring_lists_pass(size_t atom_limit, size_t bond_limit, const rings::RingInfo& info) {
  // Must not accept anything the walk would reject, since success here skips the walk. Being too
  // strict would only cost time, as the walk then gives the verdict. Families are compared by row
  // count alone, just as the walk does.
  return rows_pair_up(info.atom_rings, info.bond_rings) &&
         info.atom_ring_families.size() == info.bond_ring_families.size() &&
         entries_below(info.atom_rings, atom_limit) && entries_below(info.bond_rings, bond_limit) &&
         entries_below(info.atom_ring_families, atom_limit) &&
         entries_below(info.bond_ring_families, bond_limit);
}

// The lists alone, against the membership rows' counts.
std::expected<void, MatchContextError> check_ring_lists(size_t atom_limit, size_t bond_limit,
                                                        const rings::RingInfo& info) {
  if (ring_lists_pass(atom_limit, bond_limit, info)) return {};
  if (info.atom_rings.size() != info.bond_rings.size())
    return std::unexpected(
        rings_error(rings::RingFindingError::Value{"ring atom/bond table length mismatch"}));
  // Relies on the row counts having been found equal just above.
  if (auto r = check_lists(info.atom_rings, info.bond_rings, atom_limit, bond_limit, true); !r) return r;
  if (info.atom_ring_families.size() != info.bond_ring_families.size())
    return std::unexpected(
        rings_error(rings::RingFindingError::Value{"ring-family atom/bond table length mismatch"}));
  // Families: every atom index first, then every bond index.
  return check_lists(info.atom_ring_families, info.bond_ring_families, atom_limit, bond_limit, false);
}

}  // namespace

std::expected<void, MatchContextError> validate_ring_tables(size_t atom_limit, size_t bond_limit,
                                                            const rings::RingInfo& info) {
  if (!info.initialized) return std::unexpected(MatchContextError::UninitializedRings{});
  if (info.atom_members.size() != atom_limit)
    return std::unexpected(
        MatchContextError::RingMembershipRows{"atoms", atom_limit, info.atom_members.size()});
  if (info.bond_members.size() != bond_limit)
    return std::unexpected(
        MatchContextError::RingMembershipRows{"bonds", bond_limit, info.bond_members.size()});
  // The limits are the rows' own counts here, which is what the mark
  // guarantees the lists were checked against.
  if (info.lists_within_rows) return {};
  return check_ring_lists(atom_limit, bond_limit, info);
}

// Calls the list check directly, because `validate_ring_tables` would return early on a mark that
// is already set. The mark goes stale if the lists or membership rows change afterwards; call this
// again then.
void mark_ring_lists_checked(rings::RingInfo& info) {
  info.lists_within_rows =
      info.initialized &&
      check_ring_lists(info.atom_members.size(), info.bond_members.size(), info).has_value();
}

// Read `out` only on success: a failed valence computation returns after its target, rings and
// `has_valences` have been set.
std::expected<void, MatchContextError> prepare_target(const MatchTarget& target, const rings::RingInfo& info,
                                                      const valence::ValenceCache* valences,
                                                      PreparedTarget& out) {
  const size_t atoms = target.topology->atom_count();
  const size_t bonds = target.topology->bond_count();
  if (valences != nullptr) {
    if (valences->explicit_valence.size() != atoms)
      return std::unexpected(
          MatchContextError::ValenceRows{"explicit_valence", atoms, valences->explicit_valence.size()});
    if (valences->implicit_hydrogens.size() != atoms)
      return std::unexpected(
          MatchContextError::ValenceRows{"implicit_hydrogens", atoms, valences->implicit_hydrogens.size()});
  }
  const size_t ra = info.atom_members.size();
  const size_t rb = info.bond_members.size();
  // Membership tables shorter than the topology are accepted in the other branch, but then the
  // lists are held to the tables' own counts: with 10 atoms and 8 atom rows, a ring naming atom 8
  // is rejected.
  if (valences != nullptr && ra == atoms && rb == bonds) {
    if (auto r = validate_ring_tables(atoms, bonds, info); !r) return r;
  } else {
    if (ra > atoms) return std::unexpected(MatchContextError::RingMembershipRows{"atoms", atoms, ra});
    if (rb > bonds) return std::unexpected(MatchContextError::RingMembershipRows{"bonds", bonds, rb});
    if (auto r = validate_ring_tables(ra, rb, info); !r) return r;
  }
  out.target = target;
  out.rings = &info;
  out.has_valences = true;
  if (valences == nullptr) {
    auto computed = valence::update_property_cache_lenient(*target.topology);
    if (!computed) return std::unexpected(MatchContextError::Valence{std::move(computed).error()});
    // Boxed before the spans are taken, so that they point at the cache's final place.
    out.owned_valences = std::make_unique<valence::ValenceCache>(std::move(*computed));
    valences = out.owned_valences.get();
  }
  out.explicit_valence = valences->explicit_valence;
  out.implicit_hydrogens = valences->implicit_hydrogens;
  return {};
}

}  // namespace target
}  // namespace brevantis::search
