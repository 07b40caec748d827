#pragma once

// A molecule's coordinates: 2D and 3D conformers, one row per atom in atom
// order, and the order in which the source appended them.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/coordinate_errors.hpp"

namespace brevantis::model {

enum class CoordinateDimension : uint8_t { TwoD = 0, ThreeD };
constexpr std::string_view enum_name(CoordinateDimension d) {
  return d == CoordinateDimension::TwoD ? "TwoD" : "ThreeD";
}

using Point2D = std::array<double, 2>;
using Point3D = std::array<double, 3>;
using ConformerProps = std::map<std::string, std::string>;

struct Conformer2D {
  uint64_t id = 0;  // need not equal the position
  std::vector<Point2D> coords;
  ConformerProps props;

  // An empty list of positions with room for `capacity` rows (for readers
  // that fill one per record).
  static std::vector<Point2D> position_rows(size_t capacity) {
    std::vector<Point2D> rows;
    rows.reserve(capacity);
    return rows;
  }

  bool operator==(const Conformer2D&) const = default;
};

struct Conformer3D {
  uint64_t id = 0;
  // A 3D conformer read from a flat source keeps false.
  bool is_3d = false;
  std::vector<Point3D> coordinates;  // angstroms
  ConformerProps props;
  bool operator==(const Conformer3D&) const = default;
};

struct Conformer2DView {
  uint64_t id = 0;
  std::span<const Point2D> rows;
  const ConformerProps* props = nullptr;
};

struct Conformer3DView {
  uint64_t id = 0;
  bool is_3d = false;
  std::span<const Point3D> rows;
  const ConformerProps* props = nullptr;
};

// Caller-supplied positions for one 3D conformer, each row of any width.
struct SelectedConformerRows {
  uint64_t id = 0;
  std::span<const std::vector<double>> rows;
  const ConformerProps* props = nullptr;
  bool is_3d = false;
};

// A read-only view of a block; rows and props are borrowed from it.
struct CoordinateView {
  std::vector<Conformer2DView> conformers_2d;
  std::vector<Conformer3DView> conformers_3d;
  std::optional<std::vector<CoordinateDimension>> source_conformer_order;
  std::optional<CoordinateDimension> source_coordinate_dim;
  // Rows the view owns itself (the selected conformer's given positions);
  // shared so that copies of the view stay valid.
  std::shared_ptr<const std::vector<Point3D>> owned_rows;

  // Only the planar conformers; the 2D entries of the order keep their order.
  CoordinateView without_3d() const;

  // The view with the selected 3D conformer's rows taken from `selected`,
  // placed between `before` and `after`. Every row needs exactly 3 values.
  static std::expected<CoordinateView, CoordinateViewError> with_selected_3d_rows(
      std::vector<Conformer2DView> two_d, std::vector<Conformer3DView> before, SelectedConformerRows selected,
      std::vector<Conformer3DView> after, std::optional<std::vector<CoordinateDimension>> source_order,
      std::optional<CoordinateDimension> source_dim);
};

struct CoordinateBlock {
  std::vector<Conformer2D> conformers_2d;
  std::vector<Conformer3D> conformers_3d;
  // One entry per stored conformer: the k-th TwoD entry stands for the k-th
  // 2D conformer, the k-th ThreeD entry for the k-th 3D conformer.
  std::optional<std::vector<CoordinateDimension>> source_conformer_order;
  std::optional<CoordinateDimension> source_coordinate_dim;

  // An empty list of 2D conformers with room for `capacity`.
  static std::vector<Conformer2D> conformer_2d_rows(size_t capacity) {
    std::vector<Conformer2D> rows;
    rows.reserve(capacity);
    return rows;
  }

  // Checks the block against a topology of `atom_count` atoms; reports the
  // first violation: order missing, order counts, repeated ids (2D, then
  // 3D), row counts, non-finite values.
  std::expected<void, CoordinateError> validate(size_t atom_count) const;

  // The stored order, or the one implied when only one collection is filled.
  std::expected<std::vector<CoordinateDimension>, CoordinateError> conformer_order() const;

  CoordinateView to_view() const;

  // Keeps the rows of the atoms that `mapping` (one entry per old atom) gives
  // a new index. On error the block is partly reduced and must be discarded.
  std::expected<void, CoordinateError> subset_rows(std::span<const std::optional<size_t>> mapping,
                                                   size_t new_atom_count);

  // Appends generated 3D conformers, first dropping the old ones when `clear`.
  void store_embedded_conformers(bool clear, std::vector<Conformer3D> conformers);

  std::expected<const Conformer3D*, ConformerLookupError> conformer_3d(uint64_t id) const;

  bool operator==(const CoordinateBlock&) const = default;
};

void debug_fmt(DebugWriter& w, const Conformer2D& c);
void debug_fmt(DebugWriter& w, const Conformer3D& c);
void debug_fmt(DebugWriter& w, const CoordinateBlock& b);

}  // namespace brevantis::model
