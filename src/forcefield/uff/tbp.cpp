/*
 * Adds up to ten angle terms around an SP3D atom with five neighbours. The two arms pointing most
 * nearly opposite ways become the axial pair and the other three the equatorial ones, and each
 * kind of pair gets its own angle form. As that split follows the coordinates, `UffTbpAngles`
 * keeps what is needed to repeat the choice for new positions: it runs the same routine on a
 * scratch force field and gives back just the terms.
 */
#include <cmath>
#include <limits>

#include "forcefield/uff/builder.hpp"

namespace brevantis::forcefield::uff::builder {

namespace {

using Prep = UffPreparationError;

struct Arm {
  size_t atom;
  const model::Bond* bond;
};

// One angle a-c-b of form `code`; `required` makes a centre without
// parameters an error once both ends have theirs.
std::expected<void, Prep> add_angle(ForceField& ff, std::span<const UffAtomParams* const> params, size_t c,
                                    const Arm& a, const Arm& b, uint32_t code, bool required) {
  // Ends are tested before the centre, so an untyped end drops the angle silently even at an
  // untyped centre.
  if (!params[a.atom] || !params[b.atom]) return {};
  if (!params[c]) {
    if (required) return std::unexpected(Prep::SourceTbpCenterParamsMissing{c});
    return {};
  }
  constexpr size_t kLimit = std::numeric_limits<uint32_t>::max();
  if (a.atom > kLimit || b.atom > kLimit || c > kLimit) {
    return std::unexpected(Prep::SourceAngleIndexOverflow{std::max({a.atom, b.atom, c})});
  }
  auto bo_a = bond_order_of(*a.bond);
  if (!bo_a) return std::unexpected(std::move(bo_a.error()));
  auto bo_b = bond_order_of(*b.bond);
  if (!bo_b) return std::unexpected(std::move(bo_b.error()));
  // The point count of `ff` goes in as the number of atoms, so its positions must be filled before
  // angles are added.
  auto term = make_angle_bend(ff.positions.size(), static_cast<uint32_t>(a.atom), static_cast<uint32_t>(c),
                              static_cast<uint32_t>(b.atom), *params[a.atom], *bo_a, *bo_b, *params[c],
                              *params[b.atom], code);
  if (!term) return std::unexpected(Prep::ForceFieldKernel{std::move(term.error())});
  ff.contribs.push_back(std::make_unique<UffAngleBendContrib>(std::move(*term)));
  return {};
}

}  // namespace

bool is_tbp_centre(const model::TopologyBlock& topology, size_t atom) {
  return topology.atoms()[atom].properties.hybridization == model::Hybridization::Sp3d &&
         topology.adjacency().neighbors(atom).size() == 5;
}

std::expected<void, UffPreparationError> add_tbp_angles(ForceField& ff, const model::TopologyBlock& topology,
                                                        std::span<const model::Point3D> rows,
                                                        std::span<const UffAtomParams* const> params) {
  for (size_t c = 0; c < topology.atom_count(); ++c) {
    if (!is_tbp_centre(topology, c)) continue;
    const auto row = topology.adjacency().neighbors(c);
    std::array<std::array<double, 3>, 5> dir{};
    for (size_t v = 0; v < 5; ++v) {
      const size_t atom = row[v].neighbor.value;
      double len_sq = 0.0;
      for (size_t k = 0; k < 3; ++k) {
        dir[v][k] = rows[atom][k] - rows[c][k];
        len_sq += dir[v][k] * dir[v][k];
      }
      const double len = std::sqrt(len_sq);
      // An arm of no length has no direction, and dividing by it would turn the cosines into NaN,
      // so the whole call fails and names both atoms.
      if (len < 1e-16) return std::unexpected(Prep::SourceDirectionVectorBelowTolerance{c, atom});
      for (double& x : dir[v]) x /= len;
    }
    double best = 100.0;
    std::optional<std::pair<size_t, size_t>> axial;
    for (size_t a = 0; a < 5; ++a) {
      for (size_t b = 0; b < 5; ++b) {
        // Comparing bond indices takes each pair once, lower bond first: 10 of the 25 combinations
        // remain.
        if (!(row[a].bond.value < row[b].bond.value)) continue;
        const double cos = dir[a][0] * dir[b][0] + dir[a][1] * dir[b][1] + dir[a][2] * dir[b][2];
        // The smallest cosine marks the widest angle. In an ideal bipyramid the pairs give -1
        // (axial), -0.5 (equatorial) and 0 (mixed), so -1 wins; on a tie the first pair found
        // stays.
        if (cos < best) {
          best = cos;
          axial = std::pair{a, b};
        }
      }
    }
    if (!axial) return std::unexpected(Prep::SourceTbpAxialBondNotFound{c});
    auto arm = [&](size_t slot) {
      return Arm{row[slot].neighbor.value, &topology.bonds()[row[slot].bond.value]};
    };
    const Arm ax1 = arm(axial->first), ax2 = arm(axial->second);
    std::vector<Arm> eq;
    for (size_t v = 0; v < 5; ++v) {
      if (v != axial->first && v != axial->second) eq.push_back(arm(v));
    }
    if (eq.size() < 3)
      return std::unexpected(Prep::SourceTbpEquatorialBondNotFound{c, static_cast<uint8_t>(eq.size() + 1)});
    // Order 2 has a minimum at 180 degrees and order 3 at 120, while mixed pairs take the general
    // form, code 0: 1 + 3 + 6 = 10 terms. The axial call lets an untyped centre pass; the later
    // ones report it.
    if (auto ok = add_angle(ff, params, c, ax1, ax2, 2, false); !ok) return ok;
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
      if (auto ok = add_angle(ff, params, c, eq[a], eq[b], 3, true); !ok) return ok;
    }
    for (const Arm& ax : {ax1, ax2}) {
      for (const Arm& e : eq) {
        if (auto ok = add_angle(ff, params, c, ax, e, 0, true); !ok) return ok;
      }
    }
  }
  return {};
}

UffTbpAngles::UffTbpAngles(const model::TopologyBlock& topology, std::shared_ptr<const UffParamTable> table,
                           std::vector<const UffAtomParams*> params)
    : topology_(&topology), table_(std::move(table)), params_(std::move(params)) {
  for (size_t c = 0; c < topology.atom_count(); ++c) {
    if (is_tbp_centre(topology, c)) centres_.push_back(c);
  }
}

std::expected<std::vector<std::unique_ptr<ForceFieldContrib>>, UffPreparationError> UffTbpAngles::in(
    std::span<const std::span<double>> positions) const {
  if (centres_.empty()) return {};
  std::vector<model::Point3D> rows(positions.size());
  for (size_t a = 0; a < positions.size(); ++a) rows[a] = {positions[a][0], positions[a][1], positions[a][2]};
  ForceField chosen(3);
  // `rows` got its full size above, so no reallocation can move the points under these views.
  for (auto& row : rows) chosen.positions.emplace_back(row.data(), 3);
  if (auto ok = add_tbp_angles(chosen, *topology_, rows, params_); !ok)
    return std::unexpected(std::move(ok.error()));
  // The scratch points end here, but the terms name atoms by index and read coordinates from the
  // context they are evaluated in. The move is needed because unique_ptrs cannot be copied.
  return std::move(chosen.contribs);
}

}  // namespace brevantis::forcefield::uff::builder
