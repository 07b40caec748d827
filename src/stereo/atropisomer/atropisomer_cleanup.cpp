/*
 * Walks the bonds once, lists the atropisomeric ones that may not keep their stereo, and clears
 * them together at the end. The topology is only read until that list and the rewritten stereo
 * groups are complete; then it is taken apart, edited and rebuilt. Ring information is settled at
 * the first atropisomeric bond and returned with the topology, whether the caller supplied it or
 * it was perceived here.
 */
#include "stereo/atropisomer/atropisomer_cleanup.hpp"

#include <utility>
#include <vector>

#include "stereo/atropisomer/atropisomer_groups.hpp"
#include "stereo/atropisomer/ring_checks.hpp"
#include "rings/ring_families.hpp"
#include "stereo/rebuild_topology.hpp"

namespace brevantis::stereo::atropisomer {

namespace {

using model::BondStereo;

// Rings of up to this many atoms are too strained to hold a twisted axis.
constexpr size_t kLargestRingWithoutAtropisomers = 7;

bool is_atropisomeric(BondStereo s) { return s == BondStereo::AtropCw || s == BondStereo::AtropCcw; }

bool has_smallest_ring_sets(const rings::RingInfo& info) {
  return info.initialized && has_smallest_rings(info.find_type);
}

// The size of the smallest ring holding the bond, 0 when it is in none.
// Membership entries naming no ring are passed over.
size_t smallest_ring_size(const rings::RingInfo& info, size_t bond) {
  size_t smallest = 0;
  for (size_t r : info.bond_members[bond]) {
    if (r >= info.atom_rings.size()) continue;
    const size_t size = info.atom_rings[r].size();
    if (smallest == 0 || size < smallest) smallest = size;
  }
  return smallest;
}

}  // namespace

std::expected<AtropisomerCleanup, AtropisomerCleanupError> cleanup_atropisomers(
    model::TopologyBlock topology, std::span<const model::Hybridization> hybridization,
    std::optional<rings::RingInfo> ring_info) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  if (hybridization.size() != n) {
    return std::unexpected(AtropisomerError::HybridizationAssignmentLength{hybridization.size(), n});
  }

  // Filled in ascending bond order by the loop below. The group clean-up looks bonds up here by
  // binary search, so that order has to be kept.
  std::vector<BondId> cleared;
  bool rings_ready = false;
  for (size_t b = 0; b < m; ++b) {
    const model::Bond& bond = topology.bonds()[b];
    if (!is_atropisomeric(bond.stereo)) continue;
    // Settled once per call, at the first atropisomeric bond. Rings perceived here go through
    // check_ring_info as well, before smallest_ring_size indexes bond_members by bond.
    if (!rings_ready) {
      if (!ring_info || !has_smallest_ring_sets(*ring_info)) {
        auto perceived = rings::ring_info_with_families(topology, false);
        if (!perceived) return std::unexpected(std::move(perceived).error());
        if (!has_smallest_ring_sets(*perceived)) return std::unexpected(AtropisomerError::RingInfoNotSssr{});
        ring_info = std::move(*perceived);
      }
      auto checked = check_ring_info(*ring_info, n, m);
      if (!checked) return std::unexpected(std::move(checked).error());
      rings_ready = true;
    }
    const bool sp2_ends = hybridization[bond.begin.value] == model::Hybridization::Sp2 &&
                          hybridization[bond.end.value] == model::Hybridization::Sp2;
    const size_t ring_size = smallest_ring_size(*ring_info, b);
    // Size 0 means the bond is in no ring and must not count as a small one. With both ends Sp2,
    // sizes 0 and 8 keep the stereo, while 6 and 7 lose it.
    if (!sp2_ends || (ring_size != 0 && ring_size <= kLargestRingWithoutAtropisomers))
      cleared.push_back(BondId(b));
  }
  // With nothing to clear, the stereo groups are returned as they came, not rewritten.
  if (cleared.empty()) return AtropisomerCleanup{std::move(topology), std::move(ring_info)};

  // The groups are rewritten as if the bonds were cleared already, so that the
  // block is rebuilt once.
  auto groups = cleanup_atropisomer_stereo_groups(topology, cleared);
  if (!groups) return std::unexpected(std::move(groups).error());
  // This consumes the topology, so the groups had to be worked out from it first.
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  for (BondId b : cleared) parts.bonds[b.value].stereo = BondStereo::None;
  parts.stereo_groups = std::move(*groups);
  return AtropisomerCleanup{stereo::detail::rebuild_topology(std::move(parts)), std::move(ring_info)};
}

}  // namespace brevantis::stereo::atropisomer
