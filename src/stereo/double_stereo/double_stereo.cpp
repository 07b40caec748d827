#include "stereo/double_stereo/double_stereo.hpp"

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/ring_families.hpp"
#include "scratch/run_room.hpp"

namespace brevantis::stereo::double_stereo {
namespace {

using model::BondDirection;
using model::BondOrder;

DoubleBondStereoError bond_value_error(model::properties::PropertyError e) {
  if (auto* kind = std::get_if<model::properties::PropertyError::ComputedListKind>(&e.var)) {
    return DoubleBondStereoError::BondValue{model::properties::BondPropertyError::ComputedListKind{std::move(*kind->_0)}};
  }
  return DoubleBondStereoError::BondValue{model::properties::BondPropertyError::EmptyPropertyKey{}};
}

std::expected<void, DoubleBondStereoError> check_ring_info(const model::TopologyBlock& topology,
                                                           const rings::RingInfo& info) {
  if (!info.initialized) return std::unexpected(DoubleBondStereoError::RingInfoNotInitialized{});
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  const size_t a = info.atom_members.size();
  const size_t b = info.bond_members.size();
  const bool accepted = (info.decomposition != nullptr && a <= n && b <= m) ||
                        (info.find_type == rings::RingFindType::SymmetrizedSssr && a == 0 && b == 0) ||
                        (a == n && b == m) || ring_info_valid_after_added_hydrogens(topology, info);
  if (accepted) return {};
  if (a != n) return std::unexpected(DoubleBondStereoError::RingRowCount{"atom", a, n});
  return std::unexpected(DoubleBondStereoError::RingRowCount{"bond", b, m});
}

// Rings of eight or more bonds are large enough for either configuration.
// The bond's rings are read in place, and the first smaller one answers:
// nearly every ring bond asked lies in a five- or six-membered ring.
bool in_ring_too_small_for_stereo(const rings::RingInfo& rings, size_t bond) {
  for (const size_t ring : rings.bond_rings_of(bond)) {
    if (rings.bond_rings[ring].size() < 8) return true;
  }
  return false;
}

// Whether the clearing of single-bond directions resets this bond's. The
// direction is tested first: nearly every bond has none, while single and
// double bonds alternate along a ring's rows.
bool clears_direction(const model::Bond& b, bool only_wedge_flags) {
  if (b.direction == BondDirection::None)
    return false;
  const bool slash = b.direction == BondDirection::EndDownRight || b.direction == BondDirection::EndUpRight;
  return b.order == BondOrder::Single && !(only_wedge_flags && slash);
}

// The detection's working rows. `reset` readies the first `bonds` rows;
// those past them are never read.
// Bytes of the detection's rows held in place: about 50 per bond.
constexpr size_t kDetectionRoomBytes = 4096;

struct DetectionScratch {
  explicit DetectionScratch(std::pmr::memory_resource* room)
      : single_bond_counts(room),
        neighbor_id_sums(room),
        double_bond_lists(room),
        candidates(room),
        order(room) {}

  std::pmr::vector<uint32_t> single_bond_counts;
  std::vector<bool> needs_direction;
  // Per double bond, the sum of the ids of the neighbour bonds that may
  // carry its direction: all the order of the candidates reads of them.
  std::pmr::vector<uint32_t> neighbor_id_sums;
  // Each inner list takes its storage from the room too.
  std::pmr::vector<std::pmr::vector<BondId>> double_bond_lists;
  std::pmr::vector<BondId> candidates;
  std::pmr::vector<std::pair<uint32_t, BondId>> order;

  void reset(size_t bonds) {
    single_bond_counts.assign(bonds, 0);
    needs_direction.assign(bonds, false);
    neighbor_id_sums.assign(bonds, 0);
    if (double_bond_lists.size() < bonds) double_bond_lists.resize(bonds);
    for (size_t b = 0; b < bonds; ++b) double_bond_lists[b].clear();
    candidates.clear();
    order.clear();
  }
};

// Whether every ring of `rings` has fewer than eight bonds, as in nearly
// every molecule: a bond then lies in a ring too small for stereo exactly
// when it lies in any ring, which the length of its membership row tells
// without the rings being read.
bool all_rings_small(const rings::RingInfo& rings) {
  const rings::RingLists& lists = rings.bond_rings;
  for (size_t r = 0; r < lists.size(); ++r) {
    if (lists[r].size() >= 8) return false;
  }
  return true;
}

// How the scans below tell a bond in a ring too small for stereo: no rings
// known, or the rings read (`Rings`). Where all rings are small the scan
// reads the membership rows itself.
enum class RingTest { None, Rings };

// Whether `atom` has two neighbours or more: its adjacency row, read as the
// step between its offsets (`offsets` are the adjacency's), holds two
// entries or more. An atom past the rows has none.
bool is_not_terminal(std::span<const model::AdjacencyOffset> offsets,
                     AtomId atom) {
  const size_t a = atom.value;
  return a + 1 < offsets.size() && offsets[a + 1] - offsets[a] >= 2;
}

// The tests of `may_carry_double_stereo`, made inline in the scans below,
// which read the adjacency's offsets and the rings' tables once for all
// bonds.
template <RingTest kTest>
bool carries_double_stereo(std::span<const model::AdjacencyOffset> offsets,
                           const model::Bond& bond,
                           const rings::RingInfo* rings) {
  // Each group of tests is made as one: whether a bond is double, or has a
  // terminal end (a carbonyl's oxygen), follows no order along the rows
  // that a branch per test could learn.
  if ((bond.order != BondOrder::Double) | (bond.stereo == model::BondStereo::Any) |
      (bond.direction == BondDirection::EitherDouble)) {
    return false;
  }
  // Nearly every double bond asked with rings at hand lies in a small ring
  // (a drawing's aromatic rings come in alternating form): the ring answers
  // it before the degrees are read. Every test must pass, so their order
  // changes no answer.
  if constexpr (kTest == RingTest::Rings) {
    if (in_ring_too_small_for_stereo(*rings, bond.id.value)) return false;
  }
  return is_not_terminal(offsets, bond.begin) & is_not_terminal(offsets, bond.end);
}

template <RingTest kTest>
size_t next_candidate(const model::TopologyBlock& topology, const rings::RingInfo* rings, size_t from) {
  const model::Bond* const first = topology.bonds().data();
  const model::Bond* const last = first + topology.bond_count();
  const std::span<const model::AdjacencyOffset> offsets = topology.adjacency().offsets();
  // Most bonds are not double: their order, read first, spares them the
  // other tests.
  for (const model::Bond* b = first + from; b < last; ++b) {
    if (b->order == BondOrder::Double && carries_double_stereo<kTest>(offsets, *b, rings))
      return static_cast<size_t>(b - first);
  }
  return topology.bond_count();
}

// The scan where every ring is small, so that no bond in a ring is a
// candidate. The membership rows, one dense word per bond, are read first:
// a drawing's ring bonds come in runs along the rows, where their orders
// alternate, so the bonds left are mostly those outside rings, whose own
// rows are then read. Bonds past the rows lie in no ring.
size_t next_candidate_outside_rings(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                                    size_t from) {
  const model::Bond* const bonds = topology.bonds().data();
  const std::span<const model::AdjacencyOffset> offsets = topology.adjacency().offsets();
  const rings::MemberRows& members = rings.bond_members;
  const size_t m = topology.bond_count();
  const size_t listed = std::min(m, members.size());
  for (size_t i = from; i < listed; ++i) {
    // A ring bond is passed over by its row alone.
    if (members[i].size() != 0) continue;
    const model::Bond& bond = bonds[i];
    if (bond.order == BondOrder::Double && carries_double_stereo<RingTest::None>(offsets, bond, nullptr))
      return i;
  }
  return listed == m ? m : next_candidate<RingTest::None>(topology, nullptr, std::max(from, listed));
}

// The scan for the next candidate with `rings`, told once whether all of
// them are small.
size_t next_candidate_with_rings(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                                 bool small_rings, size_t from) {
  return small_rings ? next_candidate_outside_rings(topology, rings, from)
                     : next_candidate<RingTest::Rings>(topology, &rings, from);
}

}  // namespace

bool may_carry_double_stereo(const model::TopologyBlock& topology, const model::Bond& bond,
                             const rings::RingInfo* rings) {
  const std::span<const model::AdjacencyOffset> offsets = topology.adjacency().offsets();
  return rings == nullptr ? carries_double_stereo<RingTest::None>(offsets, bond, rings)
                          : carries_double_stereo<RingTest::Rings>(offsets, bond, rings);
}

size_t next_double_stereo_candidate(const model::TopologyBlock& topology, const rings::RingInfo* rings,
                                    size_t from) {
  if (rings == nullptr) return next_candidate<RingTest::None>(topology, rings, from);
  return next_candidate_with_rings(topology, *rings, all_rings_small(*rings), from);
}

std::expected<model::TopologyBlock, DoubleBondStereoError> clear_single_bond_dir_flags(
    model::TopologyBlock topology, bool only_wedge_flags) {
  WorkingTopology work = WorkingTopology::open(std::move(topology));
  for (model::Bond& bond : work.bonds) {
    if (!clears_direction(bond, only_wedge_flags)) continue;
    if (bond.direction == BondDirection::Unknown) {
      auto set = bond.properties.insert(kUnknownStereoKey, model::properties::PropertyValue::from_int(1));
      if (!set) return std::unexpected(bond_value_error(std::move(set).error()));
    }
    bond.direction = BondDirection::None;
  }
  return std::move(work).close();
}

std::expected<void, DoubleBondStereoError> clear_single_bond_dir_flags_in_place(model::TopologyBlock& topology,
                                                                                bool only_wedge_flags) {
  if (std::ranges::none_of(topology.bonds(),
                           [&](const model::Bond& b) { return clears_direction(b, only_wedge_flags); }))
    return {};
  topology = BV_TRY(clear_single_bond_dir_flags(std::move(topology), only_wedge_flags));
  return {};
}

std::expected<BondStereoDetection, DoubleBondStereoError> detect_bond_stereochemistry(
    model::TopologyBlock topology, const rings::RingInfo& ring_info, const model::Conformer3D* conformer) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  if (auto ok = check_ring_info(topology, ring_info); !ok) return std::unexpected(std::move(ok).error());
  if (conformer != nullptr && conformer->coordinates.size() != n) {
    return std::unexpected(DoubleBondStereoError::InvalidConformer{
        model::CoordinateError::RowCount{"3D", conformer->id, conformer->coordinates.size(), n}});
  }

  // The detection's rows for a molecule of a few dozen bonds fit in room
  // held here.
  scratch::RunRoom<kDetectionRoomBytes> room;
  DetectionScratch scratch(room.resource());
  scratch.reset(m);
  std::pmr::vector<uint32_t>& single_bond_counts = scratch.single_bond_counts;
  std::vector<bool>& needs_direction = scratch.needs_direction;
  std::pmr::vector<uint32_t>& neighbor_id_sums = scratch.neighbor_id_sums;
  const std::span<std::pmr::vector<BondId>> double_bond_lists = std::span(scratch.double_bond_lists).first(m);
  std::pmr::vector<BondId>& candidates = scratch.candidates;

  std::optional<rings::RingInfo> perceived;
  if (ring_info.find_type != rings::RingFindType::SymmetrizedSssr) {
    auto found = rings::ring_info_with_families(topology, false);
    if (!found) return std::unexpected(DoubleBondStereoError::Rings{std::move(found).error()});
    perceived = std::move(*found);
  }
  const rings::RingInfo& rings = perceived ? *perceived : ring_info;

  const bool small_rings = all_rings_small(rings);
  for (size_t i = next_candidate_with_rings(topology, rings, small_rings, 0); i < m;
       i = next_candidate_with_rings(topology, rings, small_rings, i + 1)) {
    const model::Bond& bond = topology.bonds()[i];
    bool abandoned = false;
    for (AtomId atom : {bond.begin, bond.end}) {
      for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
        const model::Bond& neighbor = topology.bond(e.bond);
        if (neighbor.order != BondOrder::Single && neighbor.order != BondOrder::Aromatic) continue;
        ++single_bond_counts[e.bond.value];
        // A wavy bond drawn from this end leaves the configuration open.
        if (neighbor.begin == atom && neighbor.direction == BondDirection::Unknown) {
          auto marked = bond_has_unknown_stereo_property(neighbor);
          if (!marked) return std::unexpected(std::move(marked).error());
          if (*marked) {
            abandoned = true;
            break;
          }
        }
        needs_direction[bond.id.value] = true;
        if (neighbor.direction == BondDirection::None || neighbor.direction == BondDirection::EndDownRight ||
            neighbor.direction == BondDirection::EndUpRight) {
          needs_direction[e.bond.value] = true;
          neighbor_id_sums[bond.id.value] += static_cast<uint32_t>(e.bond.value);
          auto& doubles = double_bond_lists[e.bond.value];
          if (std::ranges::find(doubles, bond.id) == doubles.end()) doubles.push_back(bond.id);
        }
      }
      if (abandoned) break;
    }
    if (!abandoned) candidates.push_back(bond.id);
  }
  if (candidates.empty()) return BondStereoDetection{std::move(topology), std::move(perceived), false};

  // Bonds with more (and higher-numbered) directed neighbours go first, and
  // chain bonds before ring bonds, so that a conjugated chain is entered at
  // the bond that fixes most of its neighbours.
  std::pmr::vector<std::pair<uint32_t, BondId>>& order = scratch.order;
  for (BondId bond : candidates) {
    uint32_t key = neighbor_id_sums[bond.value];
    if (rings.num_bond_rings(bond.value) == 0) key *= 10u;
    order.emplace_back(key, bond);
  }
  std::ranges::sort(order, [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first > y.first : x.second < y.second;
  });

  std::optional<std::span<const model::Point3D>> coordinates;
  if (conformer != nullptr) coordinates = std::span<const model::Point3D>(conformer->coordinates);
  WorkingTopology work = WorkingTopology::open(std::move(topology));
  bool stereo_any_set = false;
  for (const auto& [key, bond] : order) {
    auto done = update_double_bond_neighbors(work, bond, coordinates, needs_direction, single_bond_counts,
                                             double_bond_lists, stereo_any_set);
    if (!done) return std::unexpected(std::move(done).error());
  }
  return BondStereoDetection{std::move(work).close(), std::move(perceived), stereo_any_set};
}

}  // namespace brevantis::stereo::double_stereo
