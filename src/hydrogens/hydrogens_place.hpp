#pragma once
// Where a new terminal atom (a hydrogen, or an attachment dummy) goes in one
// conformer: a fixed rule per number of neighbours of its parent, read from
// the parent's geometry and hybridization, with fall-backs for coincident
// and collinear neighbours. Pure: the caller writes the point back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "hydrogens/hydrogens_errors.hpp"
#include "ids/ids.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "model/vector3.hpp"

namespace brevantis::hydrogens {

// One appended terminal atom and the bond that joins it to its parent.
struct HydrogenAddition {
  AtomId hydrogen;
  BondId bond;
  AtomId parent;
  // Replaced an implicit hydrogen count (rather than a stored one).
  bool implicit = false;
  bool operator==(const HydrogenAddition&) const = default;
};

void debug_fmt(DebugWriter& w, const HydrogenAddition& a);

using Vec3 = model::vec::Vector3;

// The neighbours of an atom whose bond id is at most a limit, in adjacency
// order. Additions append their bonds in order, so with the limit set to an
// addition's bond a placement sees its parent as it was when that atom was
// added. Placement reads at most four of them; the count is exact.
struct ActiveNeighbors {
  static constexpr size_t kKept = 5;
  std::array<AtomId, kKept> atoms{};
  size_t count = 0;
  AtomId operator[](size_t i) const { return atoms[i]; }
};

ActiveNeighbors active_neighbors(const model::TopologyBlock& topology, AtomId atom, BondId limit);

// The first active neighbour that is not `excluded`.
std::expected<AtomId, HydrogenError> first_active_neighbor_except(const model::TopologyBlock& topology,
                                                                  AtomId atom, AtomId excluded, BondId limit,
                                                                  size_t addition_index);

// A unit vector perpendicular to `v`; none for a zero vector.
std::optional<Vec3> perpendicular(const Vec3& v);
// `v` turned right-handedly by `angle` about `axis`; none for a zero axis.
std::optional<Vec3> rotate_about_axis(const Vec3& v, const Vec3& axis, double angle);
// The angle in [0, pi]; none when a vector is zero or not finite.
std::optional<double> angle_between(const Vec3& u, const Vec3& v);
// The bisector of `p` and `q` turned to the side of `r`; used to fill the
// widest gap around a flat three-neighbour centre.
Vec3 planar_gap_direction(const Vec3& r, const Vec3& p, const Vec3& q);

// The new atom's position. `rows` holds one row per atom of `topology`, z = 0
// for a 2D conformer, with earlier additions already placed. `is_3d` selects
// the element bond lengths and the rules that need real depth.
std::expected<model::Point3D, HydrogenError> place_hydrogen(const model::TopologyBlock& topology,
                                                            const HydrogenAddition& addition,
                                                            size_t addition_index, uint64_t conformer_id,
                                                            std::string_view dimension, bool is_3d,
                                                            std::span<const model::Point3D> rows);

// Places `addition` in every conformer of `coordinates`, 2D ones first, each
// in block order. `flat` holds one scratch row list per 2D conformer (z = 0),
// kept in step with the conformer across calls.
std::expected<void, HydrogenError> place_in_conformers(const model::TopologyBlock& topology,
                                                       const HydrogenAddition& addition,
                                                       size_t addition_index,
                                                       model::CoordinateBlock& coordinates,
                                                       std::span<std::vector<model::Point3D>> flat);

// The scratch rows `place_in_conformers` reads for the 2D conformers.
std::vector<std::vector<model::Point3D>> flat_rows(const model::CoordinateBlock& coordinates);

}  // namespace brevantis::hydrogens
