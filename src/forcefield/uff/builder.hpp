#pragma once

// Building a UFF force field for one conformer: typing, then one point per
// atom and the bond, angle, trigonal-bipyramidal angle, van der Waals,
// torsion and inversion terms, in that order. The result is not yet
// initialised; its points are views onto the caller's coordinate rows.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "forcefield/force_field.hpp"
#include "forcefield/uff/atom_typer.hpp"
#include "forcefield/uff/terms.hpp"
#include "model/coordinates.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::forcefield::uff {

// The number of a bond's order; an order without one is a bad bond type.
std::expected<double, UffPreparationError> bond_order_of(const model::Bond& bond);

// r_i + r_j + r_BO - r_EN: the UFF rest length of a bond of order `bo`.
double rest_length(const UffAtomParams& a, const UffAtomParams& b, double bo);

// The position of pair (i, j) in the packed upper triangle of n atoms.
std::expected<uint32_t, UffPreparationError> neighbor_matrix_index(uint64_t n, uint64_t i, uint64_t j);

struct UffBuildOptions {
  double vdw_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
  // The built-in table when absent; tests and tools may pass their own.
  std::shared_ptr<const UffParamTable> table;
};

namespace builder {

// The van der Waals pairs of a typed molecule: which pairs may interact
// (both typed, three bonds or more apart, one fragment unless fragments
// interact) is settled once; `within` then takes those closer than the
// threshold times their rest distance in one geometry. It only reads what
// it prepared, so several threads may choose at once.
class UffVdwPairs {
 public:
  static std::expected<UffVdwPairs, UffNonbondedError> prepare(const model::TopologyBlock& topology,
                                                               std::span<const UffAtomParams* const> params,
                                                               bool ignore_interfragment_interactions);
  std::vector<std::unique_ptr<ForceFieldContrib>> within(std::span<const std::span<double>> positions,
                                                         double threshold) const;

 private:
  std::vector<double> x1_, well_depth_;  // per atom, 0 where untyped
  std::vector<bool> candidate_;          // pairs j < i, row by row
};

// The angles of the five-coordinate SP3D centres, which split into axial
// and equatorial ones by where the arms point: chosen again for each
// geometry. Holds the typing's rows (with the table they point into) and
// reads the caller's topology, which must outlive it.
class UffTbpAngles {
 public:
  UffTbpAngles() = default;
  UffTbpAngles(const model::TopologyBlock& topology, std::shared_ptr<const UffParamTable> table,
               std::vector<const UffAtomParams*> params);
  bool empty() const { return centres_.empty(); }
  std::expected<std::vector<std::unique_ptr<ForceFieldContrib>>, UffPreparationError> in(
      std::span<const std::span<double>> positions) const;

 private:
  const model::TopologyBlock* topology_ = nullptr;
  std::shared_ptr<const UffParamTable> table_;
  std::vector<const UffAtomParams*> params_;
  std::vector<size_t> centres_;
};

// Every term of one conformer but those that depend on its geometry (the
// van der Waals pairs and the angles of five-coordinate centres), and
// those ready to be chosen in each conformer's own geometry.
struct UffConformerTemplate {
  ForceField terms;
  UffVdwPairs vdw_pairs;
  UffTbpAngles tbp_angles;
};

// `rows` must outlive the returned force field.
std::expected<ForceField, UffForceFieldError> construct_uff_force_field_for_conformer(
    const model::TopologyBlock& topology, std::span<model::Point3D> rows, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics);

// The conformer whose id is `conformer_id`, the first of that id.
std::expected<ForceField, UffForceFieldError> construct_uff_force_field(
    const model::TopologyBlock& topology, std::span<model::Conformer3D> conformers, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics);

// The same terms without the van der Waals pairs, and the pairs prepared.
std::expected<UffConformerTemplate, UffForceFieldError> construct_uff_conformer_template(
    const model::TopologyBlock& topology, std::span<model::Conformer3D> conformers, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics);

// Points and terms into an empty force field of dimension 3.
std::expected<void, UffBuilderError> construct_uff_terms(
    ForceField& ff, const model::TopologyBlock& topology, std::span<model::Point3D> rows,
    uint64_t conformer_id, std::span<const UffAtomParams* const> params, const rings::RingInfo& rings,
    const UffMoleculeValence& valence, const UffBuildOptions& options);

// One angle term; `code` is an order (0-4) or a small-ring code (30, 35,
// 40, 45) that fixes theta0 and selects the general form.
std::expected<UffAngleBendContrib, ForceFieldKernelError> make_angle_bend(
    uint64_t n, uint32_t i, uint32_t j, uint32_t k, const UffAtomParams& pi, double bo_ij, double bo_jk,
    const UffAtomParams& pj, const UffAtomParams& pk, uint32_t code);

// The ten angles of each five-coordinate SP3D centre, split by the
// current geometry into axial, equatorial and axial-equatorial angles.
bool is_tbp_centre(const model::TopologyBlock& topology, size_t atom);
std::expected<void, UffPreparationError> add_tbp_angles(ForceField& ff, const model::TopologyBlock& topology,
                                                        std::span<const model::Point3D> rows,
                                                        std::span<const UffAtomParams* const> params);

}  // namespace builder

}  // namespace brevantis::forcefield::uff
