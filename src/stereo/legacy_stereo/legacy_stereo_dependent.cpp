// Centres whose neighbours tie in rank and that are stereogenic all the
// same: the ranks see constitution and the labels written so far, not the
// spatial order of ring atoms nor the relative configuration of ring-stereo
// centres. Their tags are kept for the CIP labeller, which tells whether a
// configuration results.

#include <algorithm>
#include <array>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/cip_stored.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"

namespace brevantis::stereo::legacy_stereo::detail {
namespace {

bool is_unlabelled_tetrahedral(const model::Atom& atom) {
  const model::AtomProperties& p = atom.properties;
  return (p.chiral_tag == model::ChiralTag::TetrahedralCw ||
          p.chiral_tag == model::ChiralTag::TetrahedralCcw) &&
         !p.props.contains(model::properties::kCipCodeKey);
}

// A kept centre that the ring-stereo analysis flagged.
bool is_kept_ring_stereo_centre(const model::TopologyBlock& topology, const std::vector<bool>& retained,
                                size_t atom) {
  if (atom >= retained.size() || !retained[atom] || !is_unlabelled_tetrahedral(topology.atoms()[atom]))
    return false;
  const auto* candidate =
      topology.atoms()[atom].properties.props.get(potential_stereo::kRingStereoCandidateKey);
  if (candidate == nullptr) return false;
  const auto flag = candidate->as_bool();
  return flag && *flag;
}

// A spiro-like centre with four ring neighbours in two tied pairs where no
// ring through the centre holds both atoms of a pair: each ring holds one
// atom of either pair, so neither ring is symmetric about the centre and
// exchanging two neighbours gives the other configuration.
bool is_split_spiro(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                    std::span<const uint32_t> ranks, size_t atom) {
  const auto neighbours = topology.adjacency().neighbors(AtomId(atom));
  if (neighbours.size() != 4 || rings.num_atom_rings(atom) == 0) return false;
  std::array<size_t, 4> around{};
  for (size_t i = 0; i < 4; ++i) {
    if (rings.num_bond_rings(neighbours[i].bond.value) == 0) return false;
    around[i] = neighbours[i].neighbor.value;
  }
  // Pair the neighbours by rank: two pairs, the ranks of the pairs differ.
  std::sort(around.begin(), around.end(), [&](size_t x, size_t y) { return ranks[x] < ranks[y]; });
  if (ranks[around[0]] != ranks[around[1]] || ranks[around[2]] != ranks[around[3]] ||
      ranks[around[1]] == ranks[around[2]])
    return false;
  for (const auto ring : rings.atom_rings_of(atom)) {
    const auto& members = rings.atom_rings[ring];
    auto holds = [&](size_t a) { return std::find(members.begin(), members.end(), a) != members.end(); };
    if ((holds(around[0]) && holds(around[1])) || (holds(around[2]) && holds(around[3]))) return false;
  }
  return true;
}

// A centre whose only ties are between kept ring-stereo centres: the
// relative configuration of each ring, which the ranks cannot see, may tell
// the tied neighbours apart. Two hydrogens counted on the atom are a tie
// too, and nothing tells them apart (the CH2 between two cage bridgeheads).
bool ties_ring_stereo_centres(const model::TopologyBlock& topology,
                              std::span<const int32_t> implicit_hydrogens, std::span<const uint32_t> ranks,
                              const std::vector<bool>& retained, size_t atom) {
  const auto hydrogens = known_hydrogen_count(topology.atoms()[atom], implicit_hydrogens);
  if (!hydrogens || *hydrogens > 1) return false;
  const auto neighbours = topology.adjacency().neighbors(AtomId(atom));
  bool tied = false;
  for (size_t i = 0; i < neighbours.size(); ++i) {
    for (size_t j = i + 1; j < neighbours.size(); ++j) {
      const size_t x = neighbours[i].neighbor.value;
      const size_t y = neighbours[j].neighbor.value;
      if (ranks[x] != ranks[y]) continue;
      if (!is_kept_ring_stereo_centre(topology, retained, x) ||
          !is_kept_ring_stereo_centre(topology, retained, y))
        return false;
      tied = true;
    }
  }
  return tied;
}

}  // namespace

std::expected<void, StereoError> retain_dependent_centres(Run& run, const rings::RingInfo& rings,
                                                          std::vector<bool>& retained) {
  const model::TopologyBlock& topology = run.topology;
  const auto& atoms = topology.atoms();
  auto waiting = [&](size_t a) {
    return (a >= retained.size() || !retained[a]) && is_unlabelled_tetrahedral(atoms[a]);
  };
  bool any = false;
  for (size_t a = 0; a < atoms.size() && !any; ++a) any = waiting(a);
  if (!any || !run.has_ranks()) return {};
  BV_TRY(ensure_ranks(run));
  const std::span<const uint32_t> ranks = run.ranks;
  if (ranks.size() != atoms.size()) return {};
  if (retained.size() < atoms.size()) retained.resize(atoms.size(), false);
  std::vector<size_t> kept;
  for (size_t a = 0; a < atoms.size(); ++a) {
    if (!waiting(a)) continue;
    if (is_split_spiro(topology, rings, ranks, a) ||
        ties_ring_stereo_centres(topology, run.valences.implicit_hydrogens, ranks, retained, a))
      kept.push_back(a);
  }
  for (const size_t a : kept) retained[a] = true;
  return {};
}

}  // namespace brevantis::stereo::legacy_stereo::detail
