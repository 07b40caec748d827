/*
 * Perceives aromaticity by the MMFF94 rules on a kekulized copy of the topology. Rings are scanned
 * in repeated rounds over shared state: which atoms lie in a settled ring, which rings passed, and
 * the atoms' aromatic flags, which later scans read back. Bond orders change only after the last
 * round, because the scans count pi electrons from Double bonds. The heteroatom hydrogens are then
 * fixed from valences taken before any marking, the rings are counted, and the working rows are
 * closed into the result. A failure at any step ends the perception with its error.
 */
#include "aromaticity/aromaticity_mmff94.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "aromaticity/aromaticity_graph.hpp"
#include "aromaticity/aromaticity_valences.hpp"
#include "diagnostics/try.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_working_rows.hpp"

namespace brevantis::aromaticity {
namespace {

AromaticityError mmff94_overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

AromaticityError valence_error(valence::ValenceError e) { return AromaticityError::Valence{std::move(e)}; }

// The bond from `from` to `to`, as the first matching entry of `from`'s row.
std::expected<size_t, AromaticityError> ring_bond(valence::TopologyRef t, size_t from, size_t to) {
  for (const auto& e : aromaticity::detail::row(t, from)) {
    if (rings::detail::entry_atom(e) != to) continue;
    const size_t b = rings::detail::entry_bond(e);
    // Callers index the bonds with the result unchecked, so the range is tested here.
    if (b >= aromaticity::detail::bond_count(t)) {
      return std::unexpected(AromaticityError::BondOutOfRange{BondId(b), aromaticity::detail::bond_count(t)});
    }
    return b;
  }
  // Reached when two successive atoms of a ring row have no adjacency entry joining them.
  return std::unexpected(AromaticityError::ExpectedRingBondNotFound{AtomId(from), AtomId(to)});
}

// GivenUp means that the ring hangs on a neighbouring ring no scan has settled yet; it is tried
// again if another round runs.
enum class RingScan : uint8_t { GivenUp, Settled };

// What one ring scan found. The pi count leaves out a heteroatom's lone pair, which
// mark_rings_once adds. After GivenUp the other fields are partial and are not read.
struct RingCount {
  RingScan scan = RingScan::Settled;
  uint32_t pi = 0;
  bool hetero = false;
  bool exocyclic_double = false;
};

// Walks the ring bond by bond. A Double ring bond gives 2 electrons; at other steps the bonds
// leaving the ring are looked at, and a Double one to an aromatic atom gives 1. Benzene gives
// 2+2+2=6. A naphthalene ring with two double bonds of its own, whose fusion atoms are double
// bonded into the other ring, gives 2+2+1+1=6 once that other ring is aromatic. The valence rows
// must already be checked against the atom count, as they are indexed directly.
std::expected<RingCount, AromaticityError> scan_ring(valence::TopologyRef t, const rings::RingInfo& rings,
                                                     rings::RingRow ring,
                                                     const valence::ValenceCache& valences,
                                                     const std::vector<uint8_t>& visited) {
  const size_t n = aromaticity::detail::atom_count(t);
  RingCount out;
  auto add_pi = [&](uint32_t v) -> std::expected<void, AromaticityError> {
    // Tested before the addition, since an unsigned sum would wrap silently.
    if (out.pi > std::numeric_limits<uint32_t>::max() - v)
      return std::unexpected(mmff94_overflow("MMFF94 pi electron count"));
    out.pi += v;
    return {};
  };
  for (size_t k = 0; k < ring.size(); ++k) {
    const size_t a = ring[k];
    if (a >= n) return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(a), n});
    const model::Atom& atom = t.atoms[a];
    const auto entries = aromaticity::detail::row(t, a);
    // Sulfur counts only with exactly two neighbours, so one carrying a further substituent offers
    // no lone pair to the ring.
    if (atom.element == 7 || atom.element == 8 || (atom.element == 16 && entries.size() == 2))
      out.hetero = true;
    // The modulo closes the ring: the last atom is paired with the first.
    const size_t b = BV_TRY(ring_bond(t, a, ring[(k + 1) % ring.size()]));
    if (t.bonds[b].order == model::BondOrder::Double) {
      BV_TRY(add_pi(2));
      continue;
    }
    bool examine = atom.element == 6;
    // A nitrogen is looked at beyond the ring only with a total valence of 4, hydrogens included.
    // The sum is formed in 64 bits because two int32_t values may exceed that type.
    if (atom.element == 7) {
      const int64_t total =
          static_cast<int64_t>(valences.explicit_valence[a]) + valences.implicit_hydrogens[a];
      if (total > std::numeric_limits<int32_t>::max())
        return std::unexpected(mmff94_overflow("MMFF94 nitrogen total valence"));
      examine = total == 4;
    }
    if (!examine) continue;
    for (const auto& e : entries) {
      const size_t x = rings::detail::entry_atom(e);
      // Neighbours that are members of this ring are skipped, so only bonds leading out of it are
      // judged.
      if (std::find(ring.begin(), ring.end(), x) != ring.end()) continue;
      const size_t xb = rings::detail::entry_bond(e);
      if (xb >= aromaticity::detail::bond_count(t)) {
        return std::unexpected(AromaticityError::BondOutOfRange{BondId(xb), aromaticity::detail::bond_count(t)});
      }
      const model::BondOrder order = t.bonds[xb].order;
      if (order == model::BondOrder::Single) continue;
      const bool x_in_ring = x < rings.atom_members.size() && !rings.atom_members[x].empty();
      // The neighbour's aromatic flag is not final while no ring holding it has settled, so the
      // count cannot be decided yet.
      if (x_in_ring && (x >= visited.size() || visited[x] == 0)) {
        out.scan = RingScan::GivenUp;
        return out;
      }
      if (order == model::BondOrder::Double) {
        if (x < n && t.atoms[x].properties.is_aromatic) {
          BV_TRY(add_pi(1));
        } else {
          // A double bond to an atom not flagged aromatic, such as a carbonyl oxygen, adds nothing
          // here and later bars the lone pair.
          out.exocyclic_double = true;
        }
      }
    }
  }
  return out;
}

std::expected<model::TopologyBlock, AromaticityError> close_mmff94_rows(valence::WorkingRows&& rows) {
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(AromaticityError::InvalidTopology{std::move(closed).error()});
  return std::move(*closed);
}

// Only carbon and nitrogen must be Sp2; other elements pass whatever their hybridization. It is
// read as it stands on the atoms, and the indices rely on scan_ring having checked them first.
bool planar_ring(valence::TopologyRef t, rings::RingRow ring) {
  for (size_t a : ring) {
    const model::Atom& atom = t.atoms[a];
    if ((atom.element == 6 || atom.element == 7) &&
        atom.properties.hybridization != model::Hybridization::Sp2) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The explicit valence comes from the caller, so keep_heteroatom_hydrogens can pass the Kekulé
// value after the bonds have turned aromatic.
std::expected<int32_t, AromaticityError> mmff94_implicit_hydrogens(valence::TopologyRef topology, size_t atom,
                                                                   int32_t explicit_valence) {
  auto h = ::brevantis::valence::calc_implicit_valence(topology, atom, explicit_valence, false, false);
  if (!h) return std::unexpected(valence_error(std::move(h).error()));
  return *h;
}

namespace {

// The topology to perceive, kekulized first unless it is already; the
// aromatic flags stay on the Kekulé structure, as the ring pass reads them.
std::expected<model::TopologyBlock, AromaticityError> kekulized_copy(const model::TopologyBlock& topology,
                                                                     QueryBondRows query_bonds,
                                                                     bool already_kekulized) {
  const bool any_aromatic = std::any_of(topology.atoms().begin(), topology.atoms().end(),
                                        [](const model::Atom& a) { return a.properties.is_aromatic; });
  // Only atom flags decide whether kekulization runs. Either way the result is a separate block,
  // so the marking never touches the caller's topology.
  if (already_kekulized || !any_aromatic) return topology.clone();
  kekulize::KekulizeParams params;
  params.max_backtracks = 100;
  params.mark_atoms_bonds = false;
  params.canonical = true;
  auto kekulized = kekulize::kekulize(topology, params, query_bonds);
  if (!kekulized) return std::unexpected(AromaticityError::Kekulize{std::move(kekulized).error()});
  return std::move(kekulized->topology);
}

// One round over the rings: each ring whose scan settles has its atoms
// visited, and a planar one with 4n+2 pi electrons is marked aromatic.
std::expected<void, AromaticityError> mark_rings_once(valence::WorkingRows& rows,
                                                      const rings::RingInfo& rings,
                                                      std::vector<uint8_t>& visited,
                                                      std::vector<uint8_t>& ring_aromatic) {
  const size_t n = rows.atoms().size();
  const valence::ValenceCache valences = BV_TRY(strict_valences(rows.view()));
  BV_TRY(check_valence_rows(valences, n));
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    const rings::RingRow ring = rings.atom_rings[r];
    if (ring.empty()) continue;
    RingCount count = BV_TRY(scan_ring(rows.view(), rings, ring, valences, visited));
    if (count.scan == RingScan::GivenUp) continue;
    // Atoms are visited even if the ring then fails the tests below: a settled ring that is not
    // aromatic must still release the rings waiting on it.
    for (size_t a : ring) visited[a] = 1;
    if (!planar_ring(rows.view(), ring)) continue;
    // The lone pair of a heteroatom completes an odd ring's sextet.
    if (count.hetero && !count.exocyclic_double && ring.size() % 2 == 1) {
      if (count.pi > std::numeric_limits<uint32_t>::max() - 2) {
        return std::unexpected(mmff94_overflow("MMFF94 pi electron count"));
      }
      // Pyrrole, for example, has two double bonds and a nitrogen in a ring of five: 4+2=6.
      count.pi += 2;
    }
    // The lower bound rejects a count of 2, which the remainder alone would accept; 6, 10 and 14
    // pass.
    if (count.pi >= 3 && count.pi % 4 == 2) {
      ring_aromatic[r] = 1;
      for (size_t a : ring) rows.atoms()[a].properties.is_aromatic = true;
    }
  }
  return {};
}

// Rounds over the rings until every ring atom is visited or a round visits
// no new one; a ring given up in one round may settle in the next.
std::expected<std::vector<uint8_t>, AromaticityError> aromatic_rings_by_rounds(valence::WorkingRows& rows,
                                                                               const rings::RingInfo& rings) {
  std::vector<uint8_t> visited(rows.atoms().size(), 0);
  std::vector<uint8_t> ring_aromatic(rings.atom_rings.size(), 0);
  int64_t previous = 0;
  while (true) {
    BV_TRY(mark_rings_once(rows, rings, visited, ring_aromatic));
    // Counts ring entries, not distinct atoms: an atom shared by two rings adds two.
    int64_t visited_entries = 0;
    bool all_visited = true;
    for (const rings::RingRow ring : rings.atom_rings) {
      for (size_t a : ring) {
        if (visited[a] != 0) {
          if (++visited_entries > std::numeric_limits<int32_t>::max()) {
            return std::unexpected(mmff94_overflow("MMFF94 perceived aromatic atom row count"));
          }
        } else {
          all_visited = false;
        }
      }
    }
    // Visited marks are never cleared, so the number cannot fall, and a round that does not raise
    // it ends the loop.
    if (visited_entries <= previous || all_visited) break;
    previous = visited_entries;
  }
  return ring_aromatic;
}

// Runs once the rounds are over. Turning a shared Double bond Aromatic any earlier would take its
// 2 electrons from a fused ring still to be scanned.
std::expected<void, AromaticityError> mark_ring_bonds(valence::WorkingRows& rows,
                                                      const rings::RingInfo& rings,
                                                      const std::vector<uint8_t>& ring_aromatic) {
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    if (ring_aromatic[r] == 0) continue;
    const rings::RingRow ring = rings.atom_rings[r];
    for (size_t k = 0; k < ring.size(); ++k) {
      const size_t b = BV_TRY(ring_bond(rows.view(), ring[k], ring[(k + 1) % ring.size()]));
      rows.bonds()[b].order = model::BondOrder::Aromatic;
      rows.bonds()[b].is_aromatic = true;
    }
  }
  return {};
}

// Aromatic heteroatoms keep the hydrogens their Kekulé valence implied.
std::expected<void, AromaticityError> keep_heteroatom_hydrogens(valence::WorkingRows& rows,
                                                                const rings::RingInfo& rings,
                                                                const std::vector<uint8_t>& ring_aromatic,
                                                                std::vector<int32_t>& reference) {
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    if (ring_aromatic[r] == 0) continue;
    for (size_t a : rings.atom_rings[r]) {
      if (rows.atoms()[a].element == 6) continue;
      // The reference must still hold the Kekulé valence here; it is replaced by the valence under
      // aromatic orders just below.
      const int32_t h = BV_TRY(mmff94_implicit_hydrogens(rows.view(), a, reference[a]));
      auto ev = ::brevantis::valence::calc_explicit_valence(rows.view(), a, false, false);
      if (!ev) return std::unexpected(valence_error(std::move(ev).error()));
      reference[a] = *ev;
      if (h == 0) continue;
      // The count is stored in a uint8_t, so anything outside 0 to 255 is refused before the cast.
      if (h < 0 || h > std::numeric_limits<uint8_t>::max()) {
        return std::unexpected(AromaticityError::InvalidValenceRow{AtomId(a), "MMFF94 implicit valence", h});
      }
      rows.atoms()[a].properties.explicit_hydrogens = static_cast<uint8_t>(h);
      // The returned count is dropped; the call matters only for the error it may report.
      BV_TRY(mmff94_implicit_hydrogens(rows.view(), a, reference[a]));
    }
  }
  return {};
}

// One more than the number of rings whose atoms are all aromatic.
std::expected<uint64_t, AromaticityError> aromatic_ring_count(valence::WorkingRows& rows,
                                                              const rings::RingInfo& rings) {
  // Starts at 1, matching the value returned for a molecule without rings. Atom flags are tested,
  // not the per-ring results, so one aromatic ring gives 2.
  uint64_t count = 1;
  for (const rings::RingRow ring : rings.atom_rings) {
    const bool all = std::all_of(ring.begin(), ring.end(),
                                 [&](size_t a) { return rows.atoms()[a].properties.is_aromatic; });
    if (!all) continue;
    if (count == std::numeric_limits<uint64_t>::max())
      return std::unexpected(mmff94_overflow("MMFF94 aromatic ring count"));
    ++count;
  }
  return count;
}

}  // namespace

std::expected<AromaticityResult, AromaticityError> assign_mmff94_aromaticity(
    const model::TopologyBlock& topology, const rings::RingInfo& rings, QueryBondRows query_bonds,
    bool already_kekulized) {
  BV_TRY(check_ring_info(topology, rings));
  valence::WorkingRows rows(BV_TRY(kekulized_copy(topology, query_bonds, already_kekulized)));
  // Taken before any bond is marked, as the hydrogen step needs the Kekulé valences. A valence
  // failure is thus reported even for a molecule without rings.
  std::vector<int32_t> reference = BV_TRY(strict_valences(rows.view())).explicit_valence;
  if (rings.atom_rings.empty()) return AromaticityResult{BV_TRY(close_mmff94_rows(std::move(rows))), 1};
  const std::vector<uint8_t> ring_aromatic = BV_TRY(aromatic_rings_by_rounds(rows, rings));
  BV_TRY(mark_ring_bonds(rows, rings, ring_aromatic));
  BV_TRY(keep_heteroatom_hydrogens(rows, rings, ring_aromatic, reference));
  const uint64_t count = BV_TRY(aromatic_ring_count(rows, rings));
  return AromaticityResult{BV_TRY(close_mmff94_rows(std::move(rows))), count};
}

}  // namespace brevantis::aromaticity
