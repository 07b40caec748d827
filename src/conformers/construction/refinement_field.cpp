/*
 * Assembles two force fields over embedded 3D coordinates: the refinement field from torsions,
 * impropers, bonds, 1-3 pairs and the remaining pairs, and a smaller planarity field from
 * impropers and linear angles. The refinement builders depend on their order because they pass
 * information through two shared tables: a set of point pairs already dealt with, and flags for
 * improper centres. The long-range builder comes last and covers the pairs that the set still
 * lacks. Held distances are measured from the copies while the field is built, so they describe
 * the geometry before minimisation.
 */
#include "conformers/construction/refinement_field.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "conformers/construction/experimental_torsion.hpp"
#include "conformers/construction/improper_torsion.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "forcefield/uff/terms.hpp"

namespace brevantis::conformers::construction {

namespace {

// Bond and 1-3 pairs are held at the embedded length within this.
constexpr double kHeldSlack = 0.01;
// Ten times the long-range constant when bounds_mat_force_scaling is 1, so held pairs outweigh
// ordinary bounds there.
constexpr double kHeldForceConstant = 100.0;

std::unexpected<CrystalForceFieldError> crystal_kernel_error(forcefield::ForceFieldKernelError e) {
  return std::unexpected(CrystalForceFieldError{CrystalForceFieldError::Kernel{std::move(e)}});
}

// A record's index, which must be in [0, n); `out_of_range` makes the error
// of one at or above n.
template <class OutOfRange>
std::expected<uint32_t, CrystalForceFieldError> point_index(int32_t index, uint64_t n,
                                                            OutOfRange&& out_of_range) {
  // The cast extends the sign, so an index of -1 is reported as 18446744073709551615.
  if (index < 0)
    return std::unexpected(
        CrystalForceFieldError{CrystalForceFieldError::IndexOverflow{static_cast<uint64_t>(index)}});
  if (static_cast<uint64_t>(index) >= n)
    return crystal_kernel_error(out_of_range(static_cast<uint32_t>(index)));
  return static_cast<uint32_t>(index);
}

// The builders below read the copies and the bounds without checks.
void require_shape(uint64_t n, const numeric::Points& copies, const BoundsMatrix* bounds) {
  // Spare coordinates beyond n points pass here, while the planarity field's constructor wants
  // exactly 3 * n.
  if (copies.dimension != 3 || copies.coords.size() < 3 * n)
    fatal("refinement copies do not hold n 3D points");
  if (bounds && bounds->dimension() != n) fatal("refinement bounds matrix is not n x n");
}

double copy_distance(const numeric::Points& copies, uint64_t a, uint64_t b) {
  const double* p = copies.point(a);
  const double* q = copies.point(b);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The pair held at its current length, or BadBounds when the length is no number.
std::expected<forcefield::DistanceConstraint, CrystalForceFieldError> held_distance(
    const numeric::Points& copies, uint32_t a, uint32_t b) {
  // A length of 1.54 gives the window 1.53 to 1.55; coinciding points give -0.01 to 0.01.
  const double d = copy_distance(copies, a, b);
  if (std::isnan(d)) return crystal_kernel_error(forcefield::ForceFieldKernelError::BadBounds{});
  return forcefield::DistanceConstraint{d - kHeldSlack, d + kHeldSlack, kHeldForceConstant, a, b};
}

// An empty list adds no term to the field, so callers need not test for one.
template <class Term, class Entry>
void add_collection(forcefield::ForceField& ff, std::vector<Entry> entries) {
  if (!entries.empty()) ff.contribs.push_back(std::make_unique<Term>(std::move(entries)));
}

// The positions refer to the storage of `copies`, which is how refine_3d_coordinates can read the
// minimised coordinates back from there. The copies must therefore outlive the field, and their
// coordinate vector must not be resized while the field is in use.
forcefield::ForceField field_over(numeric::Points& copies, uint64_t n) {
  forcefield::ForceField ff(3);
  ff.positions.reserve(n);
  for (uint64_t i = 0; i < n; ++i) ff.positions.emplace_back(copies.point(i), 3);
  return ff;
}

// Values that do not fit a byte become 0 instead of wrapping: 264 gives 0, not 8.
uint8_t atomic_number(int32_t z) { return z >= 0 && z <= 255 ? static_cast<uint8_t>(z) : 0; }

std::unexpected<ConformerOptimizerError> planarity_input(std::string_view text) {
  return std::unexpected(ConformerOptimizerError{ConformerOptimizerCause::Input{std::string(text)}});
}

std::unexpected<ConformerOptimizerError> planarity_construction(CrystalForceFieldError e) {
  return std::unexpected(ConformerOptimizerError{ConformerOptimizerCause::Construction{std::move(e)}});
}

// Only the first `count` entries are indices; the rest of a record holds other data, such as the
// linear flag of an angle, and must not be range-checked.
template <size_t N>
bool indices_in_range(const std::array<int32_t, N>& record, size_t count, uint64_t n) {
  for (size_t k = 0; k < count; ++k) {
    if (record[k] < 0 || static_cast<uint64_t>(record[k]) >= n) return false;
  }
  return true;
}

}  // namespace

// Keeps one series per central bond: the first record wins, and later ones are dropped once their
// indices have been checked. The bond has no direction, so torsions 0-1-2-3 and 5-2-1-4 compete
// for bond 1-2 and only the first is stored. A kept torsion marks its end pair as visited, which
// spares that pair a long-range bound; a dropped one marks nothing.
std::expected<void, CrystalForceFieldError> add_experimental_torsion_terms(forcefield::ForceField& ff,
                                                                           const EtkdgDetails& details,
                                                                           PairSet& visited, uint64_t n) {
  if (details.exp_torsion_atoms.size() != details.exp_torsion_angles.size())
    fatal("torsion atom/angle size mismatch");
  // Taking the smaller count keeps an index valid both for the pair tables and for the field's
  // positions.
  const uint64_t bound = std::min<uint64_t>(n, ff.positions.size());
  PairSet central_bonds(n);
  auto contrib = std::make_unique<ExperimentalTorsionContrib>();
  // Energy and gradient compare this count with their arrays and end in a fatal error if it is not
  // set.
  contrib->owner = ff.positions.size();
  for (size_t t = 0; t < details.exp_torsion_atoms.size(); ++t) {
    const auto& atoms = details.exp_torsion_atoms[t];
    std::array<uint32_t, 4> p{};
    for (size_t k = 0; k < 4; ++k) {
      p[k] = BV_TRY(point_index(atoms[k], bound, [&](uint32_t index) -> forcefield::ForceFieldKernelError {
        return forcefield::ForceFieldKernelError::TorsionIndexOutOfRange{
            static_cast<forcefield::TorsionTermArgument>(k), index, bound};
      }));
    }
    if (central_bonds.contains(p[1], p[2])) continue;
    visited.insert(p[0], p[3]);
    const auto& series = details.exp_torsion_angles[t];
    contrib->terms.push_back({series.force_constants, series.signs, {p[0], p[1], p[2], p[3]}});
    central_bonds.insert(p[1], p[2]);
  }
  if (!contrib->terms.empty()) ff.contribs.push_back(std::move(contrib));
  return {};
}

// Adds three inversion terms per record, one for each choice of the neighbour placed last. In a
// record, entry 1 is the centre, entries 0, 2 and 3 its neighbours, entry 4 an atomic number and
// entry 5 a flag. Neighbours 4, 5, 6 around centre 1 give (4,1,5,6), (4,1,6,5) and (5,1,6,4). The
// planarity tolerance in the refinement counts records, not these terms, so changing the number of
// terms per record shifts what that check accepts.
std::expected<void, CrystalForceFieldError> add_improper_terms(forcefield::ForceField& ff,
                                                               std::span<const ImproperAtoms> records,
                                                               std::vector<uint8_t>& centre_flags) {
  const uint64_t n = ff.positions.size();
  auto contrib = std::make_unique<ImproperTorsionContrib>();
  for (const ImproperAtoms& r : records) {
    const auto a = static_cast<uint32_t>(r[0]), c = static_cast<uint32_t>(r[1]);
    const auto b = static_cast<uint32_t>(r[2]), d = static_cast<uint32_t>(r[3]);
    // Each pair of the centre's neighbours spans a plane the third must lie in.
    for (const auto& [i, k, l] : {std::array{a, b, d}, std::array{a, d, b}, std::array{b, d, a}}) {
      auto term = forcefield::uff::UffInversionContrib::new_(n, i, c, k, l, atomic_number(r[4]), r[5] != 0);
      if (!term)
        return std::unexpected(
            CrystalForceFieldError{CrystalForceFieldError::Inversion{std::move(term).error()}});
      contrib->terms.push_back(std::move(*term));
    }
    // one_three_terms reads this flag to choose matrix bounds for angles at the centre, so the
    // impropers must be added before the angles.
    if (c < centre_flags.size()) centre_flags[c] = 1;
  }
  if (!contrib->terms.empty()) ff.contribs.push_back(std::move(contrib));
  return {};
}

// Holds each bonded pair at its present length and marks it visited. The set is only written here,
// not consulted, so a bond listed twice yields two terms.
std::expected<std::vector<forcefield::DistanceConstraint>, CrystalForceFieldError> one_two_distance_terms(
    uint64_t n, std::span<const std::array<int32_t, 2>> bonds, PairSet& visited,
    const numeric::Points& copies) {
  require_shape(n, copies, nullptr);
  std::vector<forcefield::DistanceConstraint> terms;
  terms.reserve(bonds.size());
  // This clamped count only goes into the error record; the range test itself uses n.
  const auto bound = static_cast<uint32_t>(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
  for (const auto& [first, second] : bonds) {
    const uint32_t a = BV_TRY(point_index(first, n, [&](uint32_t index) -> forcefield::ForceFieldKernelError {
      return forcefield::ForceFieldKernelError::IndexOutOfRange{forcefield::DistanceIndexArgument::I, index,
                                                                bound};
    }));
    const uint32_t b =
        BV_TRY(point_index(second, n, [&](uint32_t index) -> forcefield::ForceFieldKernelError {
          return forcefield::ForceFieldKernelError::IndexOutOfRange{forcefield::DistanceIndexArgument::J,
                                                                    index, bound};
        }));
    visited.insert(a, b);
    terms.push_back(BV_TRY(held_distance(copies, a, b)));
  }
  return terms;
}

// Gives each angle one constraint and marks its end pair visited whichever branch is taken. The
// linear flag is tested first, so a linear angle at a flagged centre still gets an angle
// constraint. With `linear_angles` false, linear angles fall through to the two distance cases.
std::expected<OneThreeTerms, CrystalForceFieldError> one_three_terms(
    uint64_t n, std::span<const DetailsAngle> angles, PairSet& visited, const numeric::Points& copies,
    const std::vector<uint8_t>& centre_flags, bool linear_angles, const BoundsMatrix& bounds) {
  require_shape(n, copies, &bounds);
  OneThreeTerms out;
  for (const DetailsAngle& angle : angles) {
    std::array<uint32_t, 3> p{};
    for (size_t k = 0; k < 3; ++k) {
      p[k] = BV_TRY(point_index(angle[k], n, [&](uint32_t index) -> forcefield::ForceFieldKernelError {
        return forcefield::ForceFieldKernelError::AngleIndexOutOfRange{
            static_cast<forcefield::AngleTermArgument>(k), index, n};
      }));
    }
    const auto [a, v, b] = p;
    visited.insert(a, b);
    if (linear_angles && angle[3] != 0) {
      out.angles.push_back(forcefield::AngleConstraint{179.0, 180.0, 1.0, a, v, b});
    } else if (v < centre_flags.size() && centre_flags[v]) {
      // Angles at an improper centre have to change while it flattens. Holding the end atoms
      // within 0.01 of their present distance would work against the inversion terms, so the wider
      // matrix bounds apply.
      const double lower = bounds.lower(a, b), upper = bounds.upper(a, b);
      if (lower > upper) return crystal_kernel_error(forcefield::ForceFieldKernelError::BadBounds{});
      out.distances.push_back(forcefield::DistanceConstraint{lower, upper, kHeldForceConstant, a, b});
    } else {
      out.distances.push_back(BV_TRY(held_distance(copies, a, b)));
    }
  }
  return out;
}

// Walks every unordered pair once and adds a term for those not yet visited, so the list grows
// with the square of n. In a chain of four atoms, three bonds and two angles cover five of the six
// pairs; pair 0-3 gets a term here unless a torsion has already marked it.
std::expected<std::vector<forcefield::DistanceConstraint>, CrystalForceFieldError> long_range_distance_terms(
    uint64_t n, const EtkdgDetails& details, const PairSet& visited, const numeric::Points& copies,
    const BoundsMatrix& bounds) {
  require_shape(n, copies, &bounds);
  const double k = 10.0 * details.bounds_mat_force_scaling;
  const auto& constrained = details.constrained_atoms;
  // A flag list shorter than n leaves the remaining atoms unconstrained.
  auto is_constrained = [&](uint64_t i) { return i < constrained.size() && constrained[i] != 0; };
  std::vector<forcefield::DistanceConstraint> terms;
  for (uint64_t j = 1; j < n; ++j) {
    // i stays below j, so this one test covers both narrowing casts in the loop below.
    if (j > std::numeric_limits<uint32_t>::max())
      return std::unexpected(CrystalForceFieldError{CrystalForceFieldError::IndexOverflow{j}});
    for (uint64_t i = 0; i < j; ++i) {
      if (visited.contains(i, j)) continue;
      forcefield::DistanceConstraint term{bounds.lower(i, j), bounds.upper(i, j), k, static_cast<uint32_t>(j),
                                          static_cast<uint32_t>(i)};
      // Two atoms of the coordinate map keep the distance the map gave them.
      if (is_constrained(i) && is_constrained(j)) {
        const double d = copy_distance(copies, i, j);
        term.min_len = d - kHeldSlack;
        term.max_len = d + kHeldSlack;
        term.force_constant = kHeldForceConstant;
      }
      // This fires only for bounds taken from the matrix; a held window never has its upper end
      // below its lower one.
      if (term.max_len < term.min_len)
        return crystal_kernel_error(forcefield::ForceFieldKernelError::BadBounds{});
      terms.push_back(term);
    }
  }
  return terms;
}

// The torsion, bond and angle steps must all precede the long-range step, which would otherwise
// add bounds for pairs they handle. Without basic knowledge the centre flags stay zero, so every
// 1-3 pair is held at its present length. The field is returned without initialisation; minimize
// does that with the fixed points before asking for an energy.
std::expected<forcefield::ForceField, CrystalForceFieldError> construct_3d_force_field(
    const BoundsMatrix& bounds, numeric::Points& copies, uint64_t n, const EtkdgDetails& details,
    bool basic_knowledge) {
  require_shape(n, copies, &bounds);
  forcefield::ForceField ff = field_over(copies, n);
  PairSet visited(n);
  std::vector<uint8_t> centre_flags(n, 0);
  BV_TRY(add_experimental_torsion_terms(ff, details, visited, n));
  if (basic_knowledge) BV_TRY(add_improper_terms(ff, details.improper_atoms, centre_flags));
  add_collection<forcefield::DistanceConstraintTerm>(
      ff, BV_TRY(one_two_distance_terms(n, details.bonds, visited, copies)));
  OneThreeTerms one_three =
      BV_TRY(one_three_terms(n, details.angles, visited, copies, centre_flags, basic_knowledge, bounds));
  add_collection<forcefield::AngleConstraintTerm>(ff, std::move(one_three.angles));
  add_collection<forcefield::DistanceConstraintTerm>(ff, std::move(one_three.distances));
  add_collection<forcefield::DistanceConstraintTerm>(
      ff, BV_TRY(long_range_distance_terms(n, details, visited, copies, bounds)));
  return ff;
}

// Builds the field whose energy decides whether the refined geometry is planar enough. Unlike the
// refinement field it reports mismatched shapes as input errors, contains no distance terms and is
// returned already initialised, so planarity_check can ask for the energy at once.
std::expected<forcefield::ForceField, ConformerOptimizerError> construct_3d_improper_force_field(
    numeric::Points& copies, uint64_t n, const EtkdgDetails& details,
    std::span<const uint64_t> fixed_points) {
  if (copies.count() != n) return planarity_input("Wrong size metric matrix");
  if (copies.dimension != 3 || copies.coords.size() != 3 * n)
    return planarity_input("inconsistent point dimension");
  for (uint64_t f : fixed_points) {
    if (f >= n || f >= (uint64_t{1} << 31)) return planarity_input("bad fixed point index");
  }
  // These checks must come before the terms are built, since the code below casts the indices to
  // unsigned without testing them.
  for (const ImproperAtoms& r : details.improper_atoms) {
    if (!indices_in_range(r, 4, n)) return planarity_input("point index out of range");
  }
  for (const DetailsAngle& a : details.angles) {
    if (!indices_in_range(a, 3, n)) return planarity_input("point index out of range");
  }
  forcefield::ForceField ff = field_over(copies, n);
  // add_improper_terms wants flags to fill, but no 1-3 step follows here to read them.
  std::vector<uint8_t> unused_centres(n, 0);
  if (auto ok = add_improper_terms(ff, details.improper_atoms, unused_centres); !ok)
    return planarity_construction(std::move(ok).error());
  std::vector<forcefield::AngleConstraint> linear;
  // The window matches the refinement field's, but the constant is 10 instead of 1, so a bent
  // linear angle weighs more in this check than it did during minimisation.
  for (const auto& [a, v, b, is_linear] : details.angles) {
    if (is_linear != 0)
      linear.push_back(forcefield::AngleConstraint{179.0, 180.0, 10.0, static_cast<uint32_t>(a),
                                                   static_cast<uint32_t>(v), static_cast<uint32_t>(b)});
  }
  add_collection<forcefield::AngleConstraintTerm>(ff, std::move(linear));
  if (auto ok = ff.initialize_in_place(fixed_points); !ok)
    return planarity_construction(
        CrystalForceFieldError{CrystalForceFieldError::Kernel{std::move(ok).error()}});
  return ff;
}

}  // namespace brevantis::conformers::construction
