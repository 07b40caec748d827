/*
 * Chooses which bonds carry wedges, first one single bond per tetrahedral centre and then the
 * bonds that mark atropisomer axes. Centres are visited in an order set by their crowding, and
 * each takes the lowest-scored bond that no earlier centre has taken. The choices gather in one
 * result map, which the atropisomer step reads to keep off those bonds. Centre wedges are only
 * recorded there, while atropisomer edits are also written into the topology. Ring data is shared
 * by both steps and is perceived only when a step needs it and the record at hand lacks smallest
 * rings.
 */
#include "stereo/wedges/wedge_select.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>

#include "diagnostics/try.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "stereo/atropisomer/wedge_choice.hpp"
#include "stereo/wedges/source_sort.hpp"

namespace brevantis::stereo::wedges {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

// Both values lie above any real priority, which is at most 0, so centres sort first, then
// untagged atoms, then centres already wedged.
constexpr int32_t kNotCentre = 100;
constexpr int32_t kAlreadyWedged = 101;

bool is_wedge_like(BondDirection d) {
  return d == BondDirection::BeginWedge || d == BondDirection::BeginDash || d == BondDirection::Unknown;
}

// Per atom: 100 when not a centre to wedge, 101 when it already carries a
// wedge, otherwise 0 less 10 per hydrogen and 1 per tagged neighbour, so that
// the ascending order visits the most crowded centres first.
std::vector<int32_t> centre_priorities(const model::TopologyBlock& topology, bool& any_centre) {
  const auto& atoms = topology.atoms();
  std::vector<int32_t> nbrs(atoms.size(), kNotCentre);
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_wedge_like(bond.direction)) continue;
    // The begin atom claims the mark; the end atom gets it only when the begin atom is not
    // tetrahedral, so one bond marks at most one centre.
    if (is_tetrahedral(atoms[bond.begin.value].properties.chiral_tag)) {
      nbrs[bond.begin.value] = kAlreadyWedged;
    } else if (is_tetrahedral(atoms[bond.end.value].properties.chiral_tag)) {
      nbrs[bond.end.value] = kAlreadyWedged;
    }
  }
  any_centre = false;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (nbrs[i] > kNotCentre || !is_tetrahedral(atoms[i].properties.chiral_tag)) continue;
    any_centre = true;
    // Two hydrogen neighbours and one tagged neighbour give -21. A tagged hydrogen counts only as
    // a hydrogen.
    int32_t value = 0;
    for (const auto& entry : topology.adjacency().neighbors(i)) {
      const model::Atom& other = atoms[entry.neighbor.value];
      if (other.element == 1) {
        value -= 10;
      } else if (is_tetrahedral(other.properties.chiral_tag)) {
        value -= 1;
      }
    }
    nbrs[i] = value;
  }
  return nbrs;
}

// Rates the bond from a centre to the neighbour `other`; the lowest score wins. Penalties steer
// wedges away from other centres, rings, double bonds and attachment points. A carbon with three
// neighbours and none of these scores 6 + 300 = 306.
std::expected<int32_t, WedgeError> bond_score(const model::TopologyBlock& topology,
                                              const rings::RingInfo& rings, std::span<const int32_t> nbrs,
                                              BondId bond, AtomId other) {
  const model::Atom& atom = topology.atom(other);
  // The other terms only add to a score, so a bond to hydrogen beats them.
  if (atom.element == 1) return -1000000;
  const auto row = topology.adjacency().neighbors(other);
  int32_t score = static_cast<int32_t>(atom.element) + 100 * static_cast<int32_t>(row.size());
  if (atom.properties.chiral_tag != ChiralTag::Unspecified) score += 1000;
  const int32_t own = nbrs[other.value];
  // The priority is zero or negative, so subtracting the product raises the score: -21 adds
  // 2100000. A neighbour that is already wedged skips this and keeps only the 1000 for its tag.
  if (own < kNotCentre) {
    int32_t penalty = 0;
    if (__builtin_mul_overflow(100000, own, &penalty)) {
      return std::unexpected(WedgeError::SourceSignedScoreOverflow{other, "100000 * nChiralNbrs"});
    }
    if (__builtin_sub_overflow(score, penalty, &score)) {
      return std::unexpected(
          WedgeError::SourceSignedScoreOverflow{other, "nbrScore -= chiral neighbor penalty"});
    }
  }
  // Rows missing from the ring record count as no rings. An atom and a bond in one ring each add
  // 30000 together.
  const size_t atom_rings = other.value < rings.atom_members.size() ? rings.num_atom_rings(other.value) : 0;
  const size_t bond_rings = bond.value < rings.bond_members.size() ? rings.num_bond_rings(bond.value) : 0;
  score += 10000 * static_cast<int32_t>(atom_rings) + 20000 * static_cast<int32_t>(bond_rings);
  for (const auto& entry : row) {
    const model::Bond& b = topology.bond(entry.bond);
    if (b.order != BondOrder::Double) continue;
    // Each double bond on the neighbour costs 11000 without stereo, 23000 with a definite stereo
    // value and 34000 with Any.
    score += 11000;
    if (b.stereo == BondStereo::Any) {
      score += 23000;
    } else if (b.stereo != BondStereo::None) {
      score += 12000;
    }
  }
  if (atom.properties.props.contains("_fromAttchpt") && __builtin_add_overflow(score, 500000, &score)) {
    return std::unexpected(
        WedgeError::SourceSignedScoreOverflow{other, "nbrScore += attachment point penalty"});
  }
  return score;
}

std::expected<void, WedgeError> ensure_smallest_rings(const model::TopologyBlock& topology,
                                                      WedgeRings& rings) {
  const rings::RingInfo& current = rings.get();
  if (current.initialized && rings::has_smallest_rings(current.find_type)) return {};
  // Reached only when the record is uninitialized or of a kind without smallest rings; the new one
  // then serves the later steps too.
  auto perceived = rings::ring_info_with_families(topology, false);
  if (!perceived) return std::unexpected(WedgeError::RingFinding{std::move(perceived).error()});
  rings.replace(std::move(*perceived));
  return {};
}

bool any_tetrahedral_atom(std::span<const model::Atom> atoms) {
  return std::any_of(atoms.begin(), atoms.end(),
                     [](const model::Atom& a) { return is_tetrahedral(a.properties.chiral_tag); });
}

bool any_atropisomer_axis(std::span<const model::Bond> bonds) {
  return std::any_of(bonds.begin(), bonds.end(), [](const model::Bond& b) {
    return b.stereo == BondStereo::AtropCw || b.stereo == BondStereo::AtropCcw;
  });
}

}  // namespace

std::expected<void, WedgeError> wedge_atropisomers(model::TopologyBlock& topology,
                                                   const ConformerChoice& conformer, WedgeRings& rings,
                                                   WedgeResult& out) {
  // Without an axis there is nothing to mark, and no rings to perceive.
  if (!any_atropisomer_axis(topology.bonds())) return {};
  // Bonds already chosen for centres are passed on as taken.
  std::set<BondId> taken;
  for (const auto& [bond, info] : out.wedges) taken.insert(bond);
  std::optional<rings::RingInfo> slot;
  const rings::RingInfo& current = rings.get();
  // A usable record is read as it stands and no slot is offered; otherwise the slot can bring back
  // newly perceived rings, which replace the old record after the call.
  const bool usable = current.initialized && rings::has_smallest_rings(current.find_type);
  auto marks =
      atropisomer::wedge_atropisomer_bonds(topology, usable ? nullptr : &slot, &current, conformer, taken);
  if (!marks) return std::unexpected(WedgeError::Atropisomer{std::move(marks).error()});
  if (slot) rings.replace(std::move(*slot));
  for (const auto& edit : marks->edits) {
    // Edits can cover bonds that are not new wedges. Those stay out of the result map but are
    // still applied to the topology below.
    if (std::find(marks->new_wedges.begin(), marks->new_wedges.end(), edit.bond) == marks->new_wedges.end()) {
      continue;
    }
    out.wedges[edit.bond] =
        WedgeInfo{WedgeInfo::Atropisomer{edit.direction, edit.bond, edit.begin, edit.end, edit.axis}};
  }
  out.atropisomers.insert(out.atropisomers.end(), marks->unassigned.begin(), marks->unassigned.end());
  if (marks->edits.empty()) return {};
  // The topology is assigned back only once the rows close successfully, so after an error the
  // caller must not go on using it.
  model::TopologyFieldRows rows(std::move(topology));
  for (const auto& edit : marks->edits) {
    model::Bond& bond = rows.bonds()[edit.bond.value];
    // A wedge is read from its begin atom, so the ends are set together with the direction.
    bond.begin = edit.begin;
    bond.end = edit.end;
    bond.direction = edit.direction;
  }
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(WedgeError::Topology{std::move(closed).error()});
  topology = std::move(*closed);
  return {};
}

namespace {

// One wedge for each tetrahedral centre, in the centres' priority order.
std::expected<void, WedgeError> wedge_centres(model::TopologyBlock& topology, WedgeRings& rings, WedgeResult& out) {
  bool any_centre = false;
  const std::vector<int32_t> nbrs = centre_priorities(topology, any_centre);
  std::vector<size_t> order(nbrs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Without a centre the order does not matter, because the loop below then wedges nothing.
  if (any_centre && order.size() >= 2) source_sort::sort_indices_by_key(order, nbrs);
  bool rings_ready = false;
  for (const size_t index : order) {
    if (nbrs[index] > kNotCentre) continue;
    const model::Atom& centre = topology.atoms()[index];
    // Every tetrahedral atom holds either a priority or 101, so an untagged atom here means that
    // all centres still to be wedged have been visited.
    if (!is_tetrahedral(centre.properties.chiral_tag)) break;
    // Rings wait for the first real centre, so a molecule whose centres are all wedged already
    // does not pay for them.
    if (!rings_ready) {
      BV_TRY(ensure_smallest_rings(topology, rings));
      rings_ready = true;
    }
    std::optional<std::pair<int32_t, BondId>> best;
    for (const auto& entry : topology.adjacency().neighbors(index)) {
      if (topology.bond(entry.bond).order != BondOrder::Single || out.wedges.contains(entry.bond)) continue;
      const int32_t score = BV_TRY(bond_score(topology, rings.get(), nbrs, entry.bond, entry.neighbor));
      const std::pair<int32_t, BondId> candidate{score, entry.bond};
      // Equal scores go to the lower bond id, which makes the choice independent of the neighbour
      // order.
      if (!best || candidate.first < best->first ||
          (candidate.first == best->first && candidate.second.value < best->second.value)) {
        best = candidate;
      }
    }
    // A centre whose single bonds are all taken gets no wedge, and this is not an error.
    if (best) out.wedges[best->second] = WedgeInfo{WedgeInfo::Chiral{centre.id}};
  }
  return {};
}

}  // namespace

std::expected<WedgeResult, WedgeError> pick_bonds_to_wedge(model::TopologyBlock& topology,
                                                           const ConformerChoice& conformer,
                                                           WedgeRings& rings) {
  WedgeResult out;
  // Without a tetrahedral atom there is no centre to wedge: most molecules
  // skip the priorities and their rows.
  if (any_tetrahedral_atom(topology.atoms())) BV_TRY(wedge_centres(topology, rings, out));
  // Runs after the centres, because it must know which bonds they took.
  BV_TRY(wedge_atropisomers(topology, conformer, rings, out));
  return out;
}

// False means that picking would return an empty result without touching rings. True is no promise
// of a wedge, as when every centre already carries one.
bool may_pick_bonds(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds) {
  return any_tetrahedral_atom(atoms) || any_atropisomer_axis(bonds);
}

std::expected<void, WedgeError> borrow_wedge_rings(size_t atom_count, size_t bond_count,
                                                   const rings::RingInfo* given, WedgeRings& rings) {
  if (given == nullptr) {
    rings.replace(rings::RingInfo::new_(rings::RingFindType::Fast, atom_count, bond_count));
    return {};
  }
  // The record is not copied by this function, so it must outlive its use through `rings`.
  rings.borrow(*given);
  // Row counts are checked only for a record that would be used as it stands; any other is
  // perceived anew before centres are scored.
  if (given->initialized && rings::has_smallest_rings(given->find_type)) {
    if (given->atom_members.size() != atom_count) {
      return std::unexpected(WedgeError::Atropisomer{
          atropisomer::AtropisomerError::RingAtomRowCount{given->atom_members.size(), atom_count}});
    }
    if (given->bond_members.size() != bond_count) {
      return std::unexpected(WedgeError::Atropisomer{
          atropisomer::AtropisomerError::RingBondRowCount{given->bond_members.size(), bond_count}});
    }
  }
  return {};
}

std::expected<WedgeResult, WedgeError> wedge_bonds_reading(model::TopologyBlock& topology,
                                                           const ConformerChoice& conformer,
                                                           const rings::RingInfo* given, WedgeRings& rings) {
  BV_TRY(borrow_wedge_rings(topology.atom_count(), topology.bond_count(), given, rings));
  return pick_bonds_to_wedge(topology, conformer, rings);
}

std::expected<std::pair<WedgeResult, rings::RingInfo>, WedgeError> wedge_bonds(
    model::TopologyBlock& topology, const ConformerChoice& conformer, std::optional<rings::RingInfo> given) {
  WedgeRings rings;
  // The pointer refers to the by-value parameter, which lives until the return, so the borrowed
  // record stays valid throughout the call.
  auto result = BV_TRY(wedge_bonds_reading(topology, conformer, given ? &*given : nullptr, rings));
  // A record still borrowed is the given one, unchanged: it moves.
  rings::RingInfo used = rings.borrowed() ? std::move(*given) : std::move(rings).own();
  return std::pair{std::move(result), std::move(used)};
}

}  // namespace brevantis::stereo::wedges
