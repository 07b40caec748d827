#include "conformers/construction/refinement.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conformers/construction/refinement_field.hpp"
#include "conformers/construction/validate_details.hpp"
#include "conformers/run_records.hpp"
#include "diagnostics/try.hpp"
#include "forcefield/force_field.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "forcefield/optimizer.hpp"
#include "mmff/terms.hpp"

namespace brevantis::conformers::construction {

namespace {

using RefinementError = ConformerGenerationError;

constexpr uint32_t kMaxIterations = 300;
// A start this close to the minimum is left as it is.
constexpr double kMinimizationThreshold = 1e-5;
// The planarity energy allowed per term of the planarity field: per
// improper centre and per linear angle.
constexpr double kPlanarityTolerance = 0.7;
// The pair term stores its points in 16 bits.
constexpr uint64_t kPairTermPoints = 32768;

std::unexpected<RefinementError> refinement_input(std::string_view text) {
  return std::unexpected(RefinementError{RefinementError::Input{std::string(text)}});
}

std::unexpected<RefinementError> field_error(ConformerOptimizerError e) {
  return std::unexpected(RefinementError{RefinementError::ForceField{std::move(e)}});
}

std::unexpected<RefinementError> field_input(std::string_view text) {
  return field_error(ConformerOptimizerError{ConformerOptimizerCause::Input{std::string(text)}});
}

std::unexpected<RefinementError> refinement_construction(CrystalForceFieldError e) {
  return field_error(ConformerOptimizerError{ConformerOptimizerCause::Construction{std::move(e)}});
}

std::unexpected<RefinementError> refinement_kernel_error(forcefield::ForceFieldKernelError e) {
  return refinement_construction(CrystalForceFieldError{CrystalForceFieldError::Kernel{std::move(e)}});
}

// The first three coordinates of every point.
numeric::Points first_three_coordinates(const numeric::Points& points) {
  const uint64_t n = points.count();
  numeric::Points copies{std::vector<double>(3 * n), 3};
  for (uint64_t i = 0; i < n; ++i) std::copy_n(points.point(i), 3, copies.point(i));
  return copies;
}

// The custom pairs in ascending order of their points, in one electrostatic
// collection that is added even when the map is empty.
std::expected<void, RefinementError> add_custom_pair_terms(
    forcefield::ForceField& ff, const std::map<std::pair<uint32_t, uint32_t>, double>& cpci) {
  auto pairs = std::make_unique<mmff::MmffEleContrib>();
  // Points the term cannot store are refused as out of range instead of
  // being folded onto others.
  const uint64_t bound = std::min<uint64_t>(ff.positions.size(), kPairTermPoints);
  for (const auto& [key, value] : cpci) {
    if (auto ok = forcefield::kernel::push_pair_term(pairs->columns, bound, key.first, key.second, value);
        !ok)
      return refinement_kernel_error(std::move(ok).error());
  }
  ff.contribs.push_back(std::move(pairs));
  return {};
}

// `fixed` holds distinct points.
std::expected<void, RefinementError> minimize(forcefield::ForceField& ff, std::span<const uint64_t> fixed,
                                              double force_tolerance) {
  if (auto ok = ff.initialize_in_place(fixed); !ok) return refinement_kernel_error(std::move(ok).error());
  auto energy = ff.calc_energy();
  if (!energy) return refinement_kernel_error(std::move(energy).error());
  // With every point fixed the gradient vanishes, which the minimiser
  // refuses as a search direction; there is nothing to move anyway.
  const bool all_fixed = fixed.size() >= ff.positions.size();
  if (*energy > kMinimizationThreshold && !all_fixed) {
    // Whether the minimiser wanted more iterations does not matter here.
    auto outcome = forcefield::optimizer::bfgs_minimize(ff, kMaxIterations, force_tolerance);
    if (!outcome) return refinement_kernel_error(std::move(outcome).error());
  }
  return {};
}

// The terms the planarity field holds: one per improper record and one per
// linear angle. A molecule whose only planarity terms are linear angles (a
// cycloalkyne) is allowed the strain they carry like any other.
uint64_t planarity_term_count(const EtkdgDetails& details) {
  const auto linear = std::ranges::count_if(details.angles, [](const DetailsAngle& a) { return a[3] != 0; });
  return details.improper_atoms.size() + static_cast<uint64_t>(linear);
}

// False when the improper centres and linear angles left the minimum
// further than the tolerance allows; an energy that is no number passes.
std::expected<bool, RefinementError> planarity_check(numeric::Points& copies, const EtkdgDetails& details,
                                                     std::span<const uint64_t> fixed) {
  auto ff = construct_3d_improper_force_field(copies, copies.count(), details, fixed);
  if (!ff) return field_error(std::move(ff).error());
  auto energy = ff->calc_energy();
  if (!energy) return refinement_kernel_error(std::move(energy).error());
  return !(*energy > kPlanarityTolerance * static_cast<double>(planarity_term_count(details)));
}

}  // namespace

std::expected<bool, ConformerGenerationError> refine_3d_coordinates(numeric::Points& points,
                                                                    const BoundsMatrix& bounds,
                                                                    const EtkdgDetails* details,
                                                                    const EmbedParams& params) {
  if (!details) return refinement_input("bogus etkdgDetails pointer");
  if (points.dimension < 3 && !points.coords.empty())
    return refinement_input("point dimension less than three");
  const uint64_t n = points.count();
  numeric::Points copies = first_three_coordinates(points);
  const std::vector<uint64_t> fixed = BV_TRY(generation::fixed_points_from_coordinate_map(params, n));

  if (bounds.dimension() != n) return field_input("Wrong size metric matrix");
  if (n == 0) return field_input("bad vector");
  if (points.coords.size() != n * points.dimension) return field_input("inconsistent point dimension");
  for (uint64_t f : fixed) {
    if (f >= n || f >= (uint64_t{1} << 31)) return field_input("bad fixed point index");
  }
  if (auto ok = validate_etkdg_details(*details, n, params.use_basic_knowledge, true); !ok)
    return field_input(ok.error());

  {
    auto ff = construct_3d_force_field(bounds, copies, n, *details, params.use_basic_knowledge);
    if (!ff) return refinement_construction(std::move(ff).error());
    if (params.use_basic_knowledge && params.cpci) BV_TRY(add_custom_pair_terms(*ff, *params.cpci));
    BV_TRY(minimize(*ff, fixed, params.optimizer_force_tol));
  }

  bool verdict = true;
  if (params.use_basic_knowledge) verdict = BV_TRY(planarity_check(copies, *details, fixed));
  for (uint64_t i = 0; i < n; ++i) std::copy_n(copies.point(i), 3, points.point(i));
  return verdict;
}

}  // namespace brevantis::conformers::construction
