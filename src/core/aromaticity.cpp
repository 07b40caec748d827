/*
 * Perceives aromaticity by screening rings for atoms that can all take part, then searching the
 * rings that remain, and returns a topology together with a count of aromatic rings. Ring tables
 * are checked first because the later steps index by them; donor classes, candidate rings and
 * their bond cycles then come from the unchanged topology, and only after that does it move into
 * working rows for the search to mark. Candidate rings are renumbered as they are kept, and the
 * search uses that new numbering throughout. The dispatcher picks a model and holds its result
 * against the input, while the sanitizing step runs the Standard settings on a topology it
 * consumes.
 */
#include "core/aromaticity.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/aromaticity_fused.hpp"
#include "core/aromaticity_graph.hpp"
#include "core/aromaticity_mmff94.hpp"
#include "core/aromaticity_valences.hpp"
#include "core/valence_errors.hpp"
#include "core/valence_working_rows.hpp"
#include "support/try.hpp"

namespace brevantis::core::aromaticity {
namespace {

AromaticityError overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

// How the candidate rings are chosen: the Standard/Simple rules or the Mdl ones.
struct CandidateMode {
  // Both bounds are inclusive and count ring atoms; a zero maximum means no upper bound. With 5
  // and 6 a seven-membered ring is skipped, with 0 and 0 any non-empty ring is examined.
  size_t min_ring_size = 0;
  size_t max_ring_size = 0;
  // Besides choosing the candidate rules, this admits only atoms of donor class One and leaves the
  // macrocycle rule out.
  bool mdl = false;
};

// The two members are indexed differently: rings by their place among the kept ones, donors by
// atom id. If ring 1 of rings 0, 1 and 2 is dropped, kept ring 1 is ring 2 of the ring info, so
// the ring info's own bond rows cannot be read with these numbers.
struct Candidates {
  IndexTable ring_atoms;  // kept rings, atoms in ring order
  std::vector<PiDonorClass> donors;
};

// A neutral two-connected O or S with no multiple bond, first met in a large
// ring, is an ether-like link in a macrocycle rather than a donor.
std::expected<bool, AromaticityError> macrocycle_ether(valence::TopologyRef t, size_t atom) {
  // The caller must have bounded `atom`, which is used here without a test.
  const model::Atom& a = t.atoms[atom];
  if (a.element != 8 && a.element != 16) return false;
  if (a.properties.formal_charge != 0) return false;
  const auto entries = detail::row(t, atom);
  if (entries.size() != 2) return false;
  const auto& bonds = t.bonds;
  for (const auto& e : entries) {
    const size_t b = detail::entry_bond(e);
    // The id comes from an adjacency entry, so it is bounded before it indexes the bond list.
    if (b >= bonds.size()) return std::unexpected(AromaticityError::BondOutOfRange{BondId(b), bonds.size()});
    if (bonds[b].order == model::BondOrder::Double || bonds[b].order == model::BondOrder::Triple)
      return false;
  }
  return true;
}

// An atom is judged once, at the first ring within the size bounds that holds it, and later rings
// reuse that verdict. Ring order therefore matters: an ether oxygen shared by a 6-ring and a
// 12-ring keeps class Two if the 6-ring comes first, but becomes NotDonor if the 12-ring does.
std::expected<Candidates, AromaticityError> candidate_rings(valence::TopologyRef t, const RingInfo& rings,
                                                            const ValenceCache& valences, CandidateMode mode,
                                                            QueryBondRows query_bonds) {
  // Query rows are read by bond id, so they must stand for every bond.
  if (query_bonds && query_bonds->size() != detail::bond_count(t)) {
    return std::unexpected(AromaticityError::InvalidQueryState{
        model::QueryStateError::BondCount{query_bonds->size(), detail::bond_count(t)}});
  }
  const size_t n = detail::atom_count(t);
  Candidates out;
  // Atoms that no examined ring reaches keep this class, so the table can be read for any atom id.
  out.donors.assign(n, PiDonorClass::NotDonor);
  std::vector<uint8_t> evaluated(n, 0);
  std::vector<uint8_t> candidate(n, 0);
  for (const IndexList& ring : rings.atom_rings) {
    if (ring.empty() || ring.size() < mode.min_ring_size) continue;
    if (mode.max_ring_size != 0 && ring.size() > mode.max_ring_size) continue;
    // Element 0 marks a dummy atom. One real atom is enough to clear this flag; a ring of dummies
    // alone is dropped even when each of them qualifies.
    bool all_dummy = true;
    bool all_candidates = true;
    for (size_t atom : ring) {
      if (atom >= n) return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(atom), n});
      if (t.atoms[atom].element != 0) all_dummy = false;
      if (evaluated[atom] == 0) {
        evaluated[atom] = 1;
        PiDonorClass donor =
            BV_TRY(electron_donor_class(t, rings.bond_members, valences, atom, !mode.mdl, query_bonds));
        bool is_candidate = false;
        if (mode.mdl) {
          // Any other class leaves the atom a non-candidate without asking the rules, though its
          // class is still recorded below.
          if (donor == PiDonorClass::One) {
            is_candidate = BV_TRY(valence::is_aromatic_candidate(t, rings.bond_members, valences, atom, donor,
                                                                 kMdlCandidateRules));
          }
        } else {
          // The demotion comes before the candidate test, so the rules judge the atom as NotDonor,
          // and the search later reads that same class from `donors`.
          if (ring.size() >= 9 && donor == PiDonorClass::Two) {
            const bool ether = BV_TRY(macrocycle_ether(t, atom));
            if (ether) donor = PiDonorClass::NotDonor;
          }
          is_candidate = BV_TRY(valence::is_aromatic_candidate(t, rings.bond_members, valences, atom, donor,
                                                               kStandardCandidateRules));
        }
        out.donors[atom] = donor;
        candidate[atom] = is_candidate ? 1 : 0;
      }
      // There is no early exit here: the remaining atoms still get their range test and their
      // verdict from this ring. Stopping early would leave them to a later ring, whose size could
      // change the macrocycle outcome.
      if (candidate[atom] == 0) all_candidates = false;
    }
    if (all_candidates && !all_dummy) out.ring_atoms.push_back(ring);
  }
  return out;
}

// Searches the candidate rings system by system, marking the atoms and bonds.
std::expected<size_t, AromaticityError> search_systems(valence::WorkingRows& rows,
                                                       const Candidates& candidates,
                                                       const IndexTable& ring_bonds, bool fused,
                                                       size_t min_atoms) {
  size_t total = 0;
  auto add = [&](size_t count) -> std::expected<void, AromaticityError> {
    // Comparing against the room left avoids wrapping in the test itself: with a total of max - 2,
    // a count of 2 still fits and a count of 3 is refused.
    if (total > std::numeric_limits<size_t>::max() - count)
      return std::unexpected(overflow("aromatic ring count"));
    total += count;
    return {};
  };
  const size_t ring_count = candidates.ring_atoms.size();
  if (fused) {
    // Neighbours are numbered by position in `ring_bonds`, which must match the order of
    // `candidates.ring_atoms`.
    const IndexTable neighbors = fused_ring_neighbors(ring_bonds);
    std::vector<uint8_t> done(ring_count, 0);
    for (size_t start = 0; start < ring_count; ++start) {
      // Nothing in this loop writes `done`, so searching a system just once relies on
      // `collect_fused_system` marking the rings it gathers.
      if (done[start] != 0) continue;
      const std::vector<size_t> system = BV_TRY(collect_fused_system(start, neighbors, done));
      const size_t count =
          BV_TRY(huckel_fused_system(rows.atoms(), rows.bonds(), candidates.ring_atoms, ring_bonds, system,
                                     candidates.donors, neighbors, min_atoms));
      BV_TRY(add(count));
    }
  } else {
    // Unfused, each ring is a system of its own and has no neighbours: two rings sharing a bond
    // are searched in two separate calls, on the same working rows.
    const IndexTable no_neighbors;
    for (size_t r = 0; r < ring_count; ++r) {
      const size_t system[1] = {r};
      const size_t count =
          BV_TRY(huckel_fused_system(rows.atoms(), rows.bonds(), candidates.ring_atoms, ring_bonds, system,
                                     candidates.donors, no_neighbors, min_atoms));
      BV_TRY(add(count));
    }
  }
  return total;
}

// Uses up the rows, so they must not be read afterwards. A failure to close is reported as an
// invalid topology with the cause inside.
std::expected<model::TopologyBlock, AromaticityError> close_rows(valence::WorkingRows&& rows) {
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(AromaticityError::InvalidTopology{std::move(closed).error()});
  return std::move(*closed);
}

// Runs without ring size bounds, with fused systems and a minimum of 6 atoms passed to the search.
// It computes its own valences, so a cache given to the dispatcher plays no part under this model.
std::expected<AromaticityResult, AromaticityError> perceive_mdl(const model::TopologyBlock& topology,
                                                                const RingInfo& rings,
                                                                QueryBondRows query_bonds) {
  BV_TRY(check_ring_info(topology, rings));
  const ValenceCache valences = BV_TRY(strict_valences(topology));
  const Candidates candidates =
      BV_TRY(candidate_rings(topology, rings, valences, CandidateMode{0, 0, true}, query_bonds));
  const IndexTable ring_bonds = BV_TRY(ring_bond_cycles(topology, candidates.ring_atoms));
  // The input is const, so the marks go onto a clone, made only once the steps that can reject the
  // input have passed.
  valence::WorkingRows rows(topology.clone());
  const size_t count = BV_TRY(search_systems(rows, candidates, ring_bonds, true, 6));
  model::TopologyBlock perceived = BV_TRY(close_rows(std::move(rows)));
  return AromaticityResult{std::move(perceived), count};
}

// The dispatcher's checks of a model's result against its input.
std::expected<void, AromaticityError> check_shape(size_t input_atoms, size_t input_bonds,
                                                  const model::TopologyBlock& output) {
  if (detail::atom_count(output) != input_atoms || detail::bond_count(output) != input_bonds) {
    return std::unexpected(AromaticityError::UnexpectedTopologyShape{
        input_atoms, input_bonds, detail::atom_count(output), detail::bond_count(output)});
  }
  return {};
}

// Reads the output at the input's positions, so `check_shape` must have passed first.
std::expected<void, AromaticityError> check_ids(const model::TopologyBlock& input,
                                                const model::TopologyBlock& output) {
  for (size_t i = 0; i < detail::atom_count(input); ++i) {
    if (input.atoms()[i].id != output.atoms()[i].id) {
      return std::unexpected(
          AromaticityError::AtomIdentityChanged{i, input.atoms()[i].id, output.atoms()[i].id});
    }
  }
  for (size_t i = 0; i < detail::bond_count(input); ++i) {
    if (input.bonds()[i].id != output.bonds()[i].id) {
      return std::unexpected(
          AromaticityError::BondIdentityChanged{i, input.bonds()[i].id, output.bonds()[i].id});
    }
  }
  return {};
}

// The count may not exceed the number of rings in the ring info, except that Mmff94 is allowed one
// more: with 3 rings the limit is 3, or 4 for Mmff94.
std::expected<void, AromaticityError> check_count(AromaticityModel model, uint64_t count,
                                                  const RingInfo& rings) {
  uint64_t maximum = rings.atom_rings.size();
  if (model == AromaticityModel::Mmff94) {
    // Tested before the increment, which would otherwise wrap the limit to 0 and refuse any
    // non-zero count.
    if (maximum == std::numeric_limits<uint64_t>::max()) {
      return std::unexpected(overflow("MMFF94 aromatic ring count upper bound"));
    }
    ++maximum;
  }
  if (count > maximum) {
    return std::unexpected(AromaticityError::AromaticRingCountOutOfRange{model, count, maximum});
  }
  return {};
}

}  // namespace

// Checks sizes and index ranges only. Whether consecutive ring atoms are really bonded comes out
// later, in `ring_bond_cycles`, and just for the rings kept as candidates.
std::expected<void, AromaticityError> check_ring_info(valence::TopologyRef topology, const RingInfo& rings) {
  if (!rings.initialized) return std::unexpected(AromaticityError::RingInfoNotInitialized{});
  const size_t atoms = detail::atom_count(topology);
  const size_t bonds = detail::bond_count(topology);
  // Member tables may be shorter than the topology's lists but not longer, so a row for a late
  // atom or bond may be absent.
  if (rings.atom_members.size() > atoms || rings.bond_members.size() > bonds) {
    return std::unexpected(AromaticityError::RingInfoDimensionMismatch{
        rings.atom_members.size(), rings.bond_members.size(), atoms, bonds});
  }
  if (rings.atom_rings.size() != rings.bond_rings.size()) {
    return std::unexpected(
        AromaticityError::RingTableLengthMismatch{rings.atom_rings.size(), rings.bond_rings.size()});
  }
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    const IndexList& ring_atoms = rings.atom_rings[r];
    const IndexList& ring_bonds = rings.bond_rings[r];
    // A closed ring has as many bonds as atoms, six of each in a six-membered ring.
    if (ring_atoms.size() != ring_bonds.size()) {
      return std::unexpected(
          AromaticityError::RingRowLengthMismatch{r, ring_atoms.size(), ring_bonds.size()});
    }
    for (size_t a : ring_atoms) {
      if (a >= atoms) return std::unexpected(AromaticityError::RingAtomOutOfRange{r, AtomId(a), atoms});
    }
    for (size_t b : ring_bonds) {
      if (b >= bonds) return std::unexpected(AromaticityError::RingBondOutOfRange{r, BondId(b), bonds});
    }
  }
  return {};
}

// Bond k of a cycle joins atoms k and k + 1, so the atoms must come in ring order and already be
// in range. Output rows match input rows one for one.
std::expected<IndexTable, AromaticityError> ring_bond_cycles(valence::TopologyRef topology,
                                                             const IndexTable& ring_atoms) {
  IndexTable cycles;
  cycles.reserve(ring_atoms.size());
  for (const IndexList& ring : ring_atoms) {
    IndexList bonds;
    bonds.reserve(ring.size());
    for (size_t k = 0; k < ring.size(); ++k) {
      const size_t from = ring[k];
      // The remainder closes the ring: for atoms 4, 7, 9 the pairs are 4-7, 7-9 and, as (2 + 1) %
      // 3 is 0, 9-4.
      const size_t to = ring[(k + 1) % ring.size()];
      bool found = false;
      for (const auto& e : detail::row(topology, from)) {
        if (detail::entry_atom(e) == to) {
          bonds.push_back(detail::entry_bond(e));
          found = true;
          break;
        }
      }
      if (!found)
        return std::unexpected(AromaticityError::ExpectedRingBondNotFound{AtomId(from), AtomId(to)});
    }
    cycles.push_back(std::move(bonds));
  }
  return cycles;
}

std::expected<AromaticityResult, AromaticityError> perceive_aromaticity(
    model::TopologyBlock topology, const RingInfo& rings, size_t min_ring_size, size_t max_ring_size,
    bool fused, QueryBondRows query_bonds, const ValenceCache* valences) {
  BV_TRY(check_ring_info(topology, rings));
  // Declared outside the branch because `valences` may point to it until the candidate rings are
  // chosen.
  ValenceCache computed;
  if (valences == nullptr) {
    computed = BV_TRY(strict_valences(topology));
    valences = &computed;
  } else {
    // The check is given just the atom count, so the caller must pass valences that were computed
    // for this very topology.
    BV_TRY(check_valence_rows(*valences, detail::atom_count(topology)));
  }
  const Candidates candidates = BV_TRY(candidate_rings(
      topology, rings, *valences, CandidateMode{min_ring_size, max_ring_size, false}, query_bonds));
  const IndexTable ring_bonds = BV_TRY(ring_bond_cycles(topology, candidates.ring_atoms));
  // The topology is given up here; whatever reads it has to come before this line.
  valence::WorkingRows rows(std::move(topology));
  const size_t count = BV_TRY(search_systems(rows, candidates, ring_bonds, fused, 0));
  model::TopologyBlock perceived = BV_TRY(close_rows(std::move(rows)));
  return AromaticityResult{std::move(perceived), count};
}

std::expected<AromaticityResult, AromaticityError> assign_aromaticity(const model::TopologyBlock& topology,
                                                                      const RingInfo& rings,
                                                                      AromaticityModel model,
                                                                      QueryBondRows query_bonds,
                                                                      const ValenceCache* valences) {
  BV_TRY(check_ring_info(topology, rings));
  // Starts as the Custom error, so that case needs only to break, and a model value outside the
  // listed cases ends in the same error.
  std::expected<AromaticityResult, AromaticityError> result =
      std::unexpected(AromaticityError::UnsupportedModel{
          AromaticityModel::Custom,
          "custom aromaticity requires a human-approved cross-language callback contract"});
  switch (model) {
    case AromaticityModel::Standard:
      result = perceive_aromaticity(topology.clone(), rings, 0, 0, true, query_bonds, valences);
      break;
    case AromaticityModel::Simple:
      // Simple differs from Standard by taking only rings of 5 or 6 atoms and searching them one
      // at a time.
      result = perceive_aromaticity(topology.clone(), rings, 5, 6, false, query_bonds, valences);
      break;
    case AromaticityModel::Mdl:
      result = perceive_mdl(topology, rings, query_bonds);
      break;
    case AromaticityModel::Mmff94:
      result = assign_mmff94_aromaticity(topology, rings, query_bonds, false);
      break;
    case AromaticityModel::Custom:
      break;
  }
  if (!result) return result;
  // Shape comes before ids, since the id comparison walks both topologies by the input's counts.
  BV_TRY(check_shape(detail::atom_count(topology), detail::bond_count(topology), result->topology));
  BV_TRY(check_ids(topology, result->topology));
  BV_TRY(check_count(model, result->aromatic_ring_count, rings));
  return result;
}

}  // namespace brevantis::core::aromaticity

namespace brevantis::core::sanitize {

std::expected<AromaticityResult, AromaticityError> set_aromaticity_step(model::TopologyBlock topology,
                                                                        const RingInfo& rings,
                                                                        const ValenceCache* valences,
                                                                        QueryBondRows query_bonds) {
  // Both counts are taken before the topology is moved away. With the input gone, its ids can no
  // longer be compared, so only the shape and the ring count are checked here.
  const size_t atoms = detail::atom_count(topology);
  const size_t bonds = detail::bond_count(topology);
  AromaticityResult result = BV_TRY(
      aromaticity::perceive_aromaticity(std::move(topology), rings, 0, 0, true, query_bonds, valences));
  BV_TRY(aromaticity::check_shape(atoms, bonds, result.topology));
  BV_TRY(aromaticity::check_count(AromaticityModel::Standard, result.aromatic_ring_count, rings));
  return result;
}

}  // namespace brevantis::core::sanitize
