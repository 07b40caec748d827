#pragma once

// Distance bounds from a molecule's graph alone: 1-2 bounds from bond rest
// lengths, 1-3 bounds from bond angles, 1-4 bounds from torsion geometry,
// optionally 1-5 bounds, and van der Waals lower bounds for the rest.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "conformers/bounds_matrix.hpp"
#include "forcefield/uff/params.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::conformers {

enum class TorsionType : uint8_t { Cis = 0, Trans, Any, CisOrTrans, CustomAngle };
enum class PathKind : uint8_t {
  Chain = 0,
  InRing,
  RingPair,
  TwoRings,
  RingMiddle,
  MacrocyclePair,
  InMacrocycle
};

// One classified 1-4 path i-j-k-l over the bonds i-j, j-k, k-l.
struct Path14Record {
  std::optional<double> custom_angle;  // radians, for `CustomAngle`
  std::array<uint64_t, 3> bonds{};
  std::array<uint64_t, 4> atoms{};
  uint64_t ring_size = 0;
  bool forced = false;  // then the type is `Cis` or `Trans`
  TorsionType torsion_type = TorsionType::Any;
  PathKind path_kind = PathKind::Chain;
};

// What the topology rules read besides the topology and the matrix.
struct TopologyBoundsInputs {
  const rings::RingInfo& rings;
  const valence::ValenceCache& valences;
  std::span<const model::Hybridization> hybridization;  // one per atom
  const std::vector<bool>& conjugated;                  // one per bond
  // The UFF table for rest lengths; absent means the built-in one.
  std::shared_ptr<const forcefield::uff::UffParamTable> uff_table;
};

struct TopologyBoundsOptions {
  bool set15 = true;
  bool use_macrocycle14config = false;
  bool force_trans_amides = true;
};

namespace graph_bounds {

// The most bonds whose 1-4 paths the path keys (cubic in the bond count)
// can number in 64 bits.
inline constexpr uint64_t kMaxBoundsBonds = 2642244;

// What every bounds entry refuses before it writes a bound: a molecule
// without atoms, or one with more bonds than the 1-4 rule can number.
std::expected<void, TopologyBoundsError> check_bounds_size(const model::TopologyBlock& topology);

// Fills a reset matrix; returns the classified 1-4 paths.
std::expected<std::vector<Path14Record>, TopologyBoundsError> set_topol_bounds(
    const model::TopologyBlock& topology, const TopologyBoundsInputs& inputs, BoundsMatrix& matrix,
    const TopologyBoundsOptions& options);

// `check_bounds_size`, then the topology rules without the 1-5 bounds.
std::expected<std::vector<Path14Record>, TopologyBoundsError> set_topol_bounds_guarded(
    const model::TopologyBlock& topology, const TopologyBoundsInputs& inputs, BoundsMatrix& matrix,
    bool use_macrocycle14config, bool force_trans_amides);

struct MergedBounds {
  double lower = 0.0;
  double upper = 0.0;
  uint64_t i = 0;
  uint64_t l = 0;
};
// Overlapping candidates give their intersection, disjoint ones their hull.
std::expected<MergedBounds, TopologyBoundsError> merge_bounds(std::vector<MergedBounds> candidates);

// Planar 1-4 distances: bond lengths d1..d3, angles t1 at j and t2 at k.
double cis_distance(double d1, double d2, double d3, double t1, double t2);
double trans_distance(double d1, double d2, double d3, double t1, double t2);
double torsion_distance(double d1, double d2, double d3, double t1, double t2, double omega);

}  // namespace graph_bounds
}  // namespace brevantis::conformers
