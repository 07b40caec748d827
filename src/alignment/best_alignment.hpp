#pragma once

// The smallest RMSD over every way a probe's atoms can be paired with a
// reference's: candidate atom maps from substructure matches (or the
// caller's), one fit per map, the best kept; the same without fitting; and
// the best RMSD of every pair of a molecule's conformers. The searches over
// many maps or pairs may run on worker threads; their results never depend
// on the number of workers.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "alignment/alignment.hpp"

namespace brevantis::alignment {

struct BestAlignmentParameters {
  int32_t probe_conformer_id = -1;
  int32_t reference_conformer_id = -1;
  // Empty: the maps come from substructure matching.
  std::vector<AtomMap> atom_maps;
  // One per pair, the same list for every map.
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  uint32_t max_iterations = 50;
  // 0 or below: no limit.
  int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  int32_t num_threads = 1;
};

struct CoordinateRmsdParameters {
  int32_t probe_conformer_id = -1;
  int32_t reference_conformer_id = -1;
  std::vector<AtomMap> atom_maps;
  std::optional<std::vector<double>> weights;
  int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
};

struct AllConformerRmsdParameters {
  std::vector<AtomMap> atom_maps;
  std::optional<std::vector<double>> weights;
  int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  int32_t num_threads = 1;
};

struct ConformerRmsd {
  uint64_t probe_conformer_id = 0;
  uint64_t reference_conformer_id = 0;
  double rmsd = 0;
  bool operator==(const ConformerRmsd&) const = default;
};

// The candidate maps: the caller's own list, borrowed, or the ones found.
struct CandidateMaps {
  std::vector<AtomMap> found;
  std::span<const AtomMap> maps;
};

// The caller's maps when there are any (unchecked); otherwise one map per
// match of the probe's query in the reference, every symmetric assignment
// included, without the probe's hydrogens when `ignore_hydrogens`.
std::expected<CandidateMaps, AlignmentError> candidate_atom_maps(const MoleculeView& probe,
                                                                 const MoleculeView& reference,
                                                                 std::span<const AtomMap> explicit_maps,
                                                                 int32_t max_matches, bool symmetrize,
                                                                 bool ignore_hydrogens);

// The map with the smallest fitted deviation (the earliest among equals).
// Every map is checked before any is fitted.
std::expected<AlignmentResult, AlignmentError> best_alignment_over_maps(
    std::span<const model::Point3D> probe, std::span<const model::Point3D> reference,
    std::span<const AtomMap> maps, std::optional<std::span<const double>> weights, bool reflect,
    uint32_t max_iterations, int32_t num_threads);

std::expected<AlignmentResult, AlignmentError> best_rmsd_to(const MoleculeView& probe,
                                                            const MoleculeView& reference,
                                                            const BestAlignmentParameters& params);

// The smallest RMSD over the candidate maps with both conformers left in
// their own frames.
std::expected<double, AlignmentError> coordinate_rmsd_to(const MoleculeView& probe,
                                                         const MoleculeView& reference,
                                                         const CoordinateRmsdParameters& params);

// The best RMSD of each conformer pair (i, j), j < i, in the order (1, 0),
// (2, 0), (2, 1), (3, 0), ...
std::expected<std::vector<ConformerRmsd>, AlignmentError> all_conformer_best_rmsds(
    const MoleculeView& molecule, const AllConformerRmsdParameters& params);

}  // namespace brevantis::alignment
