/*
 * Builds dense square matrices of distances between atoms, along bonds or straight through space.
 * The bond path maps atoms to rows and picks usable bonds, then writes their weights into a matrix
 * filled with kUnreachable and lets the all-pairs pass shorten it in place; diagonal atom weights
 * go in last. The spatial path picks one conformer and measures each pair once. Bad input comes
 * back as a MatrixError instead of a matrix.
 */
#include "matrices/distance_matrix.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/bond_order_values.hpp"

namespace brevantis::matrices {
namespace {

using model::BondOrder;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Dividing the limit by n tests for overflow without multiplying; zero can't be a divisor, so it
// skips the test and gives 0.
std::expected<size_t, MatrixError> square(size_t n) {
  if (n != 0 && n > std::numeric_limits<size_t>::max() / n)
    return std::unexpected(MatrixError::MatrixDimensionOverflow{n});
  return n * n;
}

// The weight 1/order of a bond whose aromatic flag is clear; nothing for the
// orders that have no weight.
std::optional<double> order_weight(BondOrder order) {
  const std::optional<double> number = bond_order_number(order);
  if (!number) return std::nullopt;
  // An order of zero: the bond is there, but no finite step.
  if (*number == 0.0) return kInfinity;
  return 1.0 / *number;
}

// Carbon weighs 1 and oxygen 6/8 = 0.75; element 0 gets infinity without a division by zero.
double atom_weight(const model::Atom& atom) {
  return atom.element == 0 ? kInfinity : 6.0 / static_cast<double>(atom.element);
}

constexpr size_t kNoPosition = std::numeric_limits<size_t>::max();

// Position of every atom in the active list (kNoPosition when inactive).
std::expected<std::vector<size_t>, MatrixError> atom_positions(size_t n,
                                                               const DistanceMatrixOptions& options) {
  // The inverse of the active list: {5, 2} gives position[5] = 0 and position[2] = 1, so atom 5
  // owns row 0.
  std::vector<size_t> position(n, kNoPosition);
  if (!options.active_atoms) {
    for (size_t a = 0; a < n; ++a) position[a] = a;
    return position;
  }
  const std::vector<size_t>& active = *options.active_atoms;
  for (size_t p = 0; p < active.size(); ++p) {
    const size_t a = active[p];
    if (a >= n) return std::unexpected(MatrixError::ActiveAtomOutOfRange{p, AtomId(a), n});
    // Accepting a repeat would overwrite the earlier position and leave that row without bonds.
    if (position[a] != kNoPosition)
      return std::unexpected(MatrixError::DuplicateActiveAtom{AtomId(a), position[a], p});
    position[a] = p;
  }
  return position;
}

// The bonds that join active atoms, in bond order.
std::expected<std::vector<size_t>, MatrixError> usable_bonds(const model::TopologyBlock& topology,
                                                             std::span<const size_t> position,
                                                             const DistanceMatrixOptions& options) {
  const std::span<const model::Bond> bonds = topology.bonds();
  std::vector<size_t> usable;
  // With no bond list, a bond with an inactive end is passed over; when the caller lists it, the
  // same bond is an error below.
  if (!options.active_bonds) {
    for (size_t b = 0; b < bonds.size(); ++b) {
      if (position[bonds[b].begin.value] != kNoPosition && position[bonds[b].end.value] != kNoPosition)
        usable.push_back(b);
    }
    return usable;
  }
  const std::vector<size_t>& active = *options.active_bonds;
  std::vector<size_t> selected_at(bonds.size(), kNoPosition);
  for (size_t p = 0; p < active.size(); ++p) {
    const size_t b = active[p];
    if (b >= bonds.size())
      return std::unexpected(MatrixError::ActiveBondOutOfRange{p, BondId(b), bonds.size()});
    if (selected_at[b] != kNoPosition)
      return std::unexpected(MatrixError::DuplicateActiveBond{BondId(b), selected_at[b], p});
    selected_at[b] = p;
  }
  // Walking by bond index, not list order, makes the result independent of how the caller ordered
  // the list.
  for (size_t b = 0; b < bonds.size(); ++b) {
    if (selected_at[b] == kNoPosition) continue;
    if (position[bonds[b].begin.value] == kNoPosition)
      return std::unexpected(MatrixError::ActiveBondEndpointMissing{BondId(b), "begin", bonds[b].begin});
    if (position[bonds[b].end.value] == kNoPosition)
      return std::unexpected(MatrixError::ActiveBondEndpointMissing{BondId(b), "end", bonds[b].end});
    usable.push_back(b);
  }
  return usable;
}

}  // namespace

std::optional<double> bond_order_number(BondOrder order) {
  // At its end atom a dative bond counts one, the order it has as a bond.
  return model::bond_valence_contribution(order, true);
}

std::expected<DistanceMatrix, MatrixError> distance_matrix(const model::TopologyBlock& topology,
                                                           const DistanceMatrixOptions& options) {
  if (options.active_bonds && !options.active_atoms)
    return std::unexpected(MatrixError::ActiveBondsWithoutAtoms{});
  const size_t n = topology.atom_count();
  const std::vector<size_t> position = BV_TRY(atom_positions(n, options));
  const std::vector<size_t> usable = BV_TRY(usable_bonds(topology, position, options));
  const size_t m = options.active_atoms ? options.active_atoms->size() : n;

  DistanceMatrix matrix{std::vector<double>(BV_TRY(square(m)), kUnreachable), m};
  for (size_t p = 0; p < m; ++p) matrix.values[p * m + p] = 0.0;
  for (size_t b : usable) {
    const model::Bond& bond = topology.bonds()[b];
    double weight = 1.0;
    if (options.use_bond_order) {
      // The aromatic flag outranks the stored order: such a bond weighs 2/3 even if its order has
      // no number.
      if (bond.is_aromatic) {
        weight = 1.0 / 1.5;
      } else if (const auto w = order_weight(bond.order)) {
        weight = *w;
      } else {
        return std::unexpected(MatrixError::UnsupportedBondOrder{bond.id, bond.order});
      }
    }
    const size_t pb = position[bond.begin.value], pe = position[bond.end.value];
    matrix.values[pb * m + pe] = weight;
    matrix.values[pe * m + pb] = weight;
  }
  // Rows are already compact, so the pass runs over positions 0 to m - 1, not over atom indices.
  std::vector<size_t> all(m);
  for (size_t p = 0; p < m; ++p) all[p] = p;
  BV_TRY(floyd_warshall(m, matrix.values, all));
  // Weights must wait until the paths are done. A hydrogen's 6 placed earlier would be replaced by
  // 1 + 1 = 2, the walk to a neighbour and back over unit bonds.
  if (options.use_atom_weights) {
    for (size_t p = 0; p < m; ++p) {
      const size_t a = options.active_atoms ? (*options.active_atoms)[p] : p;
      matrix.values[p * m + p] = atom_weight(topology.atoms()[a]);
    }
  }
  return matrix;
}

// Allows each listed index in turn as an intermediate stop. The caller must supply n x n distances
// and indices below n; neither is checked. Cells of unlisted indices keep their distance and a
// predecessor of 0.
std::expected<std::vector<int32_t>, MatrixError> floyd_warshall(size_t n, std::span<double> distances,
                                                                std::span<const size_t> indices) {
  const size_t cells = BV_TRY(square(n));
  std::vector<int32_t> predecessors(cells, 0);
  for (size_t i : indices) {
    // Indices beyond int32_t are clamped to its maximum, so none can wrap to a negative value such
    // as the -1 that means no predecessor.
    const int32_t from = static_cast<int32_t>(std::min<size_t>(i, std::numeric_limits<int32_t>::max()));
    for (size_t j : indices) {
      predecessors[i * n + j] = (i == j || distances[i * n + j] == kUnreachable) ? -1 : from;
    }
  }
  // Each pass reads what the previous one left, as the recurrence states it.
  std::vector<double> next_distances(distances.begin(), distances.end());
  std::vector<int32_t> next_predecessors = predecessors;
  for (size_t k : indices) {
    for (size_t i : indices) {
      const double to_k = distances[i * n + k];
      for (size_t j : indices) {
        const double through = to_k + distances[k * n + j];
        // On a chain 0-1-2 of unit bonds, k = 1 offers 1 + 1 = 2 for the pair (0, 2), below 1e8,
        // and its predecessor becomes that of (1, 2), which is 1. With non-negative weights a sum
        // with a kUnreachable leg is never below 1e8, so unjoined pairs keep the exact sentinel.
        if (through < distances[i * n + j]) {
          next_distances[i * n + j] = through;
          next_predecessors[i * n + j] = predecessors[k * n + j];
        }
      }
    }
    // Both buffers end the pass equal, so cells the next pass doesn't improve carry over.
    std::copy(next_distances.begin(), next_distances.end(), distances.begin());
    predecessors = next_predecessors;
  }
  return predecessors;
}

// The result points into the caller's conformers and is valid only as long as they are. If ids
// repeat, the first match wins.
std::expected<const model::Conformer3D*, MatrixError> conformer_for_distances(
    size_t atom_count, std::span<const model::Conformer3D> conformers, std::optional<uint64_t> conformer_id) {
  const model::Conformer3D* chosen = nullptr;
  for (const model::Conformer3D& c : conformers) {
    if (!conformer_id || c.id == *conformer_id) {
      chosen = &c;
      break;
    }
  }
  if (!chosen) {
    if (conformer_id) return std::unexpected(MatrixError::ConformerNotFound{*conformer_id});
    return std::unexpected(MatrixError::No3dConformer{});
  }
  // distance_matrix_3d indexes the coordinates by atom without a bounds check and relies on this
  // one.
  if (chosen->coordinates.size() != atom_count) {
    return std::unexpected(MatrixError::InvalidCoordinates{model::CoordinateError::RowCount{
        "3D", static_cast<size_t>(chosen->id), chosen->coordinates.size(), atom_count}});
  }
  return chosen;
}

std::expected<DistanceMatrix, MatrixError> distance_matrix_3d(std::span<const model::Atom> atoms,
                                                              std::span<const model::Conformer3D> conformers,
                                                              const DistanceMatrix3dOptions& options) {
  const size_t n = atoms.size();
  const model::Conformer3D* chosen = BV_TRY(conformer_for_distances(n, conformers, options.conformer_id));
  DistanceMatrix matrix{std::vector<double>(BV_TRY(square(n)), 0.0), n};
  for (size_t i = 0; i < n; ++i) {
    matrix.values[i * n + i] = options.use_atom_weights ? atom_weight(atoms[i]) : 0.0;
    const model::Point3D& p = chosen->coordinates[i];
    for (size_t j = i + 1; j < n; ++j) {
      const double d = point_distance(p, chosen->coordinates[j]);
      matrix.values[i * n + j] = d;
      matrix.values[j * n + i] = d;
    }
  }
  return matrix;
}

}  // namespace brevantis::matrices
