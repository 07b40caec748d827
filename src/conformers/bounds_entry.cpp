/*
 * Turns a bare topology into smoothed distance bounds, each step working on the results of those
 * before it: valences, ring and bond chemistry, a blank matrix, the topology rules, then triangle
 * smoothing. A step that fails before smoothing ends the run, and its error is returned inside the
 * BoundsPreparationError variant for that step.
 */
#include "conformers/bounds_entry.hpp"

#include "conformers/bond_chemistry.hpp"
#include "conformers/graph_bounds.hpp"
#include "valence/valence.hpp"

namespace brevantis::conformers::bounds {

std::expected<BoundsMatrix, BoundsPreparationError> dg_bounds(
    const model::TopologyBlock& topology, std::shared_ptr<const forcefield::uff::UffParamTable> uff_table) {
  using E = BoundsPreparationError;
  auto valences = valence::update_property_cache(topology, true);
  if (!valences) return std::unexpected(E{E::Valence{std::move(valences).error()}});
  auto chemistry = perceive_bond_chemistry<E>(topology, *valences);
  if (!chemistry) return std::unexpected(std::move(chemistry).error());
  auto bounds_error = [](TopologyBoundsError e) { return std::unexpected(E{E::Bounds{std::move(e)}}); };
  auto matrix = BoundsMatrix::new_(topology.atom_count());
  if (!matrix)
    return bounds_error(TopologyBoundsError{TopologyBoundsError::Bounds{std::move(matrix).error()}});
  // new_ fills the cells with 0, which reads as a set upper bound, so the unset value 1000 has to
  // be in place before the rules run.
  matrix->reset();
  if (auto s = graph_bounds::check_bounds_size(topology); !s) return bounds_error(std::move(s).error());
  const TopologyBoundsInputs inputs{chemistry->rings, *valences, chemistry->hybridization,
                                    chemistry->conjugated, std::move(uff_table)};
  auto paths = graph_bounds::set_topol_bounds(
      topology, inputs, *matrix,
      {.set15 = true, .use_macrocycle14config = false, .force_trans_amides = true});
  if (!paths) return bounds_error(std::move(paths).error());
  // Smoothing problems are the caller's to see in the matrix itself.
  (void)triangle_smooth_bounds(*matrix, 0.0);
  // After a smoothing conflict the matrix is only partly smoothed and holds a lower bound above
  // the upper one at the pair that stopped it, so a returned matrix is not proof of consistent
  // bounds.
  return std::move(*matrix);
}

std::expected<std::vector<std::vector<double>>, BoundsPreparationError> dg_bounds_matrix(
    const model::TopologyBlock& topology, std::shared_ptr<const forcefield::uff::UffParamTable> uff_table) {
  auto matrix = dg_bounds(topology, std::move(uff_table));
  if (!matrix) return std::unexpected(std::move(matrix).error());
  return bounds_matrix_rows(*matrix);
}

}  // namespace brevantis::conformers::bounds
