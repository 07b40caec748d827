#pragma once

// Translation between the slash directions of the single bonds next to a
// double bond and the double bond's configuration: reading neighbours with
// their directions, and setting directions from coordinates or from the Z/E
// label, along conjugated chains.

#include <array>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "model/coordinates.hpp"
#include "stereo/double_stereo/double_bond_errors.hpp"
#include "stereo/double_stereo/double_stereo_work.hpp"

namespace brevantis::stereo::double_stereo {

struct DirectionalNeighbor {
  AtomId neighbor;
  model::BondDirection direction;  // as seen from the atom
  bool operator==(const DirectionalNeighbor&) const = default;
};
void debug_fmt(DebugWriter& w, const DirectionalNeighbor& n);

// The list `directional_neighbors` gives: an end with up to `kHeld`
// neighbours listed (the two beside a carbon of a double bond) keeps them
// in place, and a longer list goes to the heap whole, in the same order.
class DirectionalNeighbors {
 public:
  static constexpr size_t kHeld = 2;

  void push_back(const DirectionalNeighbor& n) {
    if (size_ < kHeld) {
      held_[size_++] = n;
      return;
    }
    if (spilled_.empty()) spilled_.assign(held_.begin(), held_.end());
    spilled_.push_back(n);
    ++size_;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  DirectionalNeighbor* begin() { return spilled_.empty() ? held_.data() : spilled_.data(); }
  DirectionalNeighbor* end() { return begin() + size_; }
  const DirectionalNeighbor* begin() const { return spilled_.empty() ? held_.data() : spilled_.data(); }
  const DirectionalNeighbor* end() const { return begin() + size_; }
  DirectionalNeighbor& operator[](size_t i) { return begin()[i]; }
  const DirectionalNeighbor& operator[](size_t i) const { return begin()[i]; }

 private:
  std::array<DirectionalNeighbor, kHeld> held_{};
  size_t size_ = 0;
  std::vector<DirectionalNeighbor> spilled_;
};

// Whether a bond of `atom` other than `skip` carries a slash direction;
// without one `directional_neighbors` lists nothing at `atom`.
bool has_slash_beside(TopologyRows topology, AtomId atom, BondId skip);

// The neighbours of `atom` except across `skip`, with their directions seen
// from `atom`; empty when none is a slash direction or when two neighbours
// have equal ranks. With two neighbours and one direction, the other gets
// the opposite. Raises `unknown` for a wavy bond of the atom (the skipped
// one included).
std::expected<DirectionalNeighbors, DoubleBondStereoError> directional_neighbors(
    TopologyRows topology, AtomId atom, BondId skip, std::span<const uint32_t> cip_ranks, bool& unknown);

// The single bonds at one end of a double bond that may carry its
// direction, the preferred one first.
struct NeighborCarriers {
  std::optional<BondId> first;
  std::optional<BondId> second;
  bool squiggle = false;
  bool operator==(const NeighborCarriers&) const = default;
};

std::expected<NeighborCarriers, DoubleBondStereoError> find_neighbor_bonds(
    TopologyRows topology, const std::vector<bool>& needs_direction,
    std::span<const uint32_t> neighbor_bond_counts, BondId skip, AtomId atom, bool& double_seen);

// Sets slash directions on the single bonds next to `bond` that still need
// one, from `coordinates` when given, else from the bond's stereo and
// stereo atoms, then on the double bonds that share those single bonds.
// Directions set before an error stay set.
std::expected<void, DoubleBondStereoError> update_double_bond_neighbors(
    WorkingTopology& topology, BondId bond, std::optional<std::span<const model::Point3D>> coordinates,
    std::vector<bool>& needs_direction, std::span<const uint32_t> neighbor_bond_counts,
    std::span<const std::pmr::vector<BondId>> follow_up_bonds, bool& stereo_changed);

// Whether two vectors point in opposite directions (within about two
// degrees) or one of them is degenerate.
bool is_linear_arrangement(const model::Point3D& a, const model::Point3D& b);

// The angle between the planes (p1, p2, p3) and (p2, p3, p4), in radians
// from 0 (p1 and p4 on the same side) to pi (opposite sides).
double dihedral_angle(const model::Point3D& p1, const model::Point3D& p2, const model::Point3D& p3,
                      const model::Point3D& p4);

// Stores a direction on `bond` that reads `direction` from `atom`, or its
// opposite when `reverse`. Only the two slash directions are accepted.
std::expected<void, DoubleBondStereoError> set_direction_relative(std::span<model::Bond> bonds, BondId bond,
                                                                  AtomId atom, model::BondDirection direction,
                                                                  bool reverse);

}  // namespace brevantis::stereo::double_stereo
