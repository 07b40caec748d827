#pragma once

// Rigid alignment and RMSD of 3D conformers: the records every entry shares,
// the conformer selection rule, the superposition of one atom map, the
// alignment of a probe onto a reference and of a molecule's conformers onto
// each other.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "alignment/align_points.hpp"
#include "alignment/alignment_errors.hpp"
#include "model/coordinates.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::alignment {

// One correspondence: a probe atom and the reference atom it is laid on.
struct AtomPair {
  uint64_t probe_atom = 0;
  uint64_t reference_atom = 0;
  bool operator==(const AtomPair&) const = default;
};
// The pairs in the order their points are handed to the fit.
using AtomMap = std::vector<AtomPair>;

// A molecule as the alignment reads it: its blocks, and the ring and
// valence facts it already holds as valid (either may be absent; matching
// then derives them itself).
struct MoleculeView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const rings::RingInfo* rings = nullptr;
  const valence::ValenceCache* valences = nullptr;
};

struct AlignmentParameters {
  // Negative: the first stored 3D conformer.
  int32_t probe_conformer_id = -1;
  int32_t reference_conformer_id = -1;
  // Absent: the first substructure match of the probe in the reference.
  std::optional<AtomMap> atom_map;
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  uint32_t max_iterations = 50;
};

struct ConformerAlignmentParameters {
  // Absent or empty: every atom in index order.
  std::optional<std::vector<uint64_t>> atom_indices;
  // Absent or empty: every 3D conformer in stored order.
  std::optional<std::vector<uint64_t>> conformer_ids;
  // One per selected atom.
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  uint32_t max_iterations = 50;
};

struct AlignmentResult {
  double rmsd = 0;
  AlignmentTransform transform = kIdentityTransform;
  AtomMap atom_map;
  bool operator==(const AlignmentResult&) const = default;
};

// One RMSD per moved conformer, in the order they were aligned.
struct ConformerAlignmentReport {
  std::vector<double> rmsds;
};

// The fit of one map (internal to the searches).
struct Superposition {
  double mean_squared_deviation = 0;
  double rmsd = 0;
  AlignmentTransform transform = kIdentityTransform;
};

// The 3D conformer a request names: negative `id` the first stored one. Its
// row count must be the atom count.
std::expected<const model::Conformer3D*, AlignmentError> select_conformer(const MoleculeView& molecule,
                                                                          int32_t id);

// The tests one map must pass before it is fitted: not empty, each pair's
// probe index below the probe's rows, then its reference index below the
// reference's.
std::expected<void, AlignmentError> check_atom_map(const AtomMap& map, size_t probe_rows,
                                                   size_t reference_rows);
// One weight per pair, each greater than zero (NaN is not).
std::expected<void, AlignmentError> check_weights(size_t pairs, std::span<const double> weights);

// The fit of `probe` onto `reference` through `map`. The mean squared
// deviation divides the (weighted) residual by the pair count.
std::expected<Superposition, AlignmentError> weighted_superposition(
    std::span<const model::Point3D> probe, std::span<const model::Point3D> reference, const AtomMap& map,
    std::optional<std::span<const double>> weights, bool reflect, uint32_t max_iterations);
// The same without the map tests, for maps already checked.
Superposition superpose_checked(std::span<const model::Point3D> probe,
                                std::span<const model::Point3D> reference, const AtomMap& map,
                                std::optional<std::span<const double>> weights, bool reflect,
                                uint32_t max_iterations);

// The query form of a molecule: query atom k is atom k, query bond k is
// bond k, each compared through its own record (a bond's own query, where it
// has one, is kept as its predicate).
std::expected<model::query::QueryGraph, AlignmentError> query_from_topology(
    const model::TopologyBlock& topology);

// Aligns the probe's selected conformer onto the reference's through the
// given map, or through the first substructure match of the probe in the
// reference. Neither molecule changes.
std::expected<AlignmentResult, AlignmentError> alignment_transform(const MoleculeView& probe,
                                                                   const MoleculeView& reference,
                                                                   const AlignmentParameters& params);

// Moves every selected conformer after the first onto the first, over the
// selected atoms; returns their RMSDs. On failure, conformers aligned before
// it have moved: callers work on a copy.
std::expected<ConformerAlignmentReport, AlignmentError> align_conformers(
    const model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    const ConformerAlignmentParameters& params);

}  // namespace brevantis::alignment
