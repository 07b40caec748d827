/*
 * Checks, filters, extends and views a molecule's conformers. The 2D and 3D ones sit in separate
 * vectors, and an optional list of dimensions records how they interleave, so code that adds or
 * drops conformers has to keep that list in step. Validation and row filtering both start from
 * this order and stop at the first error. Views borrow rows and props, so the block must outlive
 * them and its vectors must not change meanwhile.
 */
#include "model/coordinates.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "diagnostics/try.hpp"

namespace brevantis::model {

namespace {

constexpr std::string_view kAxes[] = {"x", "y", "z"};

std::string dimension_text(CoordinateDimension d) { return d == CoordinateDimension::TwoD ? "2D" : "3D"; }

template <class Conformer>
std::expected<void, CoordinateError> check_unique_ids(const std::vector<Conformer>& conformers,
                                                      CoordinateDimension d) {
  // Ids need not follow positions, so repeats are found with a set. Each dimension gets its own
  // call, which lets a 2D and a 3D conformer share an id.
  std::unordered_set<uint64_t> seen;
  seen.reserve(conformers.size());
  for (const Conformer& c : conformers) {
    if (!seen.insert(c.id).second) {
      return std::unexpected(CoordinateError::DuplicateConformerId{dimension_text(d), c.id});
    }
  }
  return {};
}

// The two conformer types name their row vector differently, so the caller passes `rows_of` to
// fetch it.
template <class Conformer, class Rows>
std::expected<void, CoordinateError> check_rows(const std::vector<Conformer>& conformers, Rows rows_of,
                                                CoordinateDimension d, size_t atom_count) {
  for (const Conformer& c : conformers) {
    const auto& rows = rows_of(c);
    if (rows.size() != atom_count) {
      return std::unexpected(CoordinateError::RowCount{dimension_text(d), c.id, rows.size(), atom_count});
    }
  }
  return {};
}

template <class Conformer, class Rows>
std::expected<void, CoordinateError> check_finite(const std::vector<Conformer>& conformers, Rows rows_of,
                                                  CoordinateDimension d) {
  for (const Conformer& c : conformers) {
    const auto& rows = rows_of(c);
    for (size_t i = 0; i < rows.size(); ++i) {
      // A row has two or three values by its type, so `axis` stays within `kAxes`.
      for (size_t axis = 0; axis < rows[i].size(); ++axis) {
        if (!std::isfinite(rows[i][axis])) {
          return std::unexpected(
              CoordinateError::NonFiniteCoordinate{dimension_text(d), c.id, i, std::string(kAxes[axis])});
        }
      }
    }
  }
  return {};
}

// The rows of the atoms that survive, in order; the count must match.
template <class Row>
std::expected<void, CoordinateError> keep_rows(std::vector<Row>& rows,
                                               std::span<const std::optional<size_t>> mapping,
                                               size_t new_atom_count, CoordinateDimension d, uint64_t id) {
  std::vector<Row> kept;
  kept.reserve(new_atom_count);
  // Only the presence of a new index matters here, not its value: kept rows stay in their old
  // order, so the mapping must number surviving atoms in ascending order. With three rows and the
  // mapping {0, none, 1}, rows 0 and 2 are kept, and `new_atom_count` must be 2.
  const size_t n = std::min(rows.size(), mapping.size());
  for (size_t i = 0; i < n; ++i) {
    if (mapping[i]) kept.push_back(rows[i]);
  }
  if (kept.size() != new_atom_count) {
    return std::unexpected(CoordinateError::RowCount{dimension_text(d), id, kept.size(), new_atom_count});
  }
  // The rows are replaced only after the count matched, so a failing conformer keeps its old ones.
  rows = std::move(kept);
  return {};
}

// Meant for blocks with at most one dimension filled, since `n3` is ignored once `n2` is above
// zero. Two zeros give an empty order.
std::vector<CoordinateDimension> uniform_order(size_t n2, size_t n3) {
  if (n2 > 0) return std::vector<CoordinateDimension>(n2, CoordinateDimension::TwoD);
  return std::vector<CoordinateDimension>(n3, CoordinateDimension::ThreeD);
}

}  // namespace

std::expected<std::vector<CoordinateDimension>, CoordinateError> CoordinateBlock::conformer_order() const {
  if (source_conformer_order) return *source_conformer_order;
  // With both collections filled, the interleaving cannot be worked out from the counts. A stored
  // order is returned above as it is; comparing it with the collections is left to `validate`.
  if (!conformers_2d.empty() && !conformers_3d.empty()) {
    return std::unexpected(CoordinateError::MissingSourceConformerOrder{});
  }
  return uniform_order(conformers_2d.size(), conformers_3d.size());
}

std::expected<void, CoordinateError> CoordinateBlock::validate(size_t atom_count) const {
  const auto order = BV_TRY(conformer_order());
  const size_t two_d = std::count(order.begin(), order.end(), CoordinateDimension::TwoD);
  // The enumeration has two members, so whatever is not TwoD counts as ThreeD. The order {TwoD,
  // ThreeD, TwoD} gives 2 and 1 and needs exactly two 2D conformers and one 3D conformer.
  const size_t three_d = order.size() - two_d;
  if (two_d != conformers_2d.size() || three_d != conformers_3d.size()) {
    return std::unexpected(
        CoordinateError::SourceConformerOrder{two_d, three_d, conformers_2d.size(), conformers_3d.size()});
  }
  // The `const auto&` return type matters: plain `auto` would copy each conformer's rows on every
  // call.
  auto rows_2d = [](const Conformer2D& c) -> const auto& { return c.coords; };
  auto rows_3d = [](const Conformer3D& c) -> const auto& { return c.coordinates; };
  BV_TRY(check_unique_ids(conformers_2d, CoordinateDimension::TwoD));
  BV_TRY(check_unique_ids(conformers_3d, CoordinateDimension::ThreeD));
  BV_TRY(check_rows(conformers_2d, rows_2d, CoordinateDimension::TwoD, atom_count));
  BV_TRY(check_rows(conformers_3d, rows_3d, CoordinateDimension::ThreeD, atom_count));
  BV_TRY(check_finite(conformers_2d, rows_2d, CoordinateDimension::TwoD));
  return check_finite(conformers_3d, rows_3d, CoordinateDimension::ThreeD);
}

CoordinateView CoordinateBlock::to_view() const {
  CoordinateView view;
  view.conformers_2d.reserve(conformers_2d.size());
  // The rows become a span into the block's vector and the props a plain pointer; only the order
  // is copied.
  for (const Conformer2D& c : conformers_2d) view.conformers_2d.push_back({c.id, c.coords, &c.props});
  view.conformers_3d.reserve(conformers_3d.size());
  for (const Conformer3D& c : conformers_3d) {
    view.conformers_3d.push_back({c.id, c.is_3d, c.coordinates, &c.props});
  }
  view.source_conformer_order = source_conformer_order;
  view.source_coordinate_dim = source_coordinate_dim;
  return view;
}

std::expected<void, CoordinateError> CoordinateBlock::subset_rows(
    std::span<const std::optional<size_t>> mapping, size_t new_atom_count) {
  const auto order = BV_TRY(conformer_order());
  size_t next_2d = 0;
  size_t next_3d = 0;
  // The order is walked with one cursor per dimension, so the k-th entry of a dimension reduces
  // the k-th conformer of that collection. An entry with no conformer left is an error.
  for (CoordinateDimension d : order) {
    if (d == CoordinateDimension::TwoD) {
      if (next_2d == conformers_2d.size())
        return std::unexpected(CoordinateError::MissingSourceConformerOrder{});
      Conformer2D& c = conformers_2d[next_2d++];
      BV_TRY(keep_rows(c.coords, mapping, new_atom_count, d, c.id));
    } else {
      if (next_3d == conformers_3d.size())
        return std::unexpected(CoordinateError::MissingSourceConformerOrder{});
      Conformer3D& c = conformers_3d[next_3d++];
      BV_TRY(keep_rows(c.coordinates, mapping, new_atom_count, d, c.id));
    }
  }
  return {};
}

void CoordinateBlock::store_embedded_conformers(bool clear, std::vector<Conformer3D> conformers) {
  if (clear) {
    conformers_3d.clear();
    // The ThreeD entries leave together with their conformers, otherwise the counts in the order
    // would no longer match.
    if (source_conformer_order) std::erase(*source_conformer_order, CoordinateDimension::ThreeD);
  }
  for (Conformer3D& c : conformers) {
    // An order is created only while it can still be inferred; a block with both collections
    // filled and no order stays without one.
    const bool mixed = !conformers_2d.empty() && !conformers_3d.empty();
    if (!source_conformer_order && !mixed) {
      // This runs before the new conformer is stored, so it covers just the existing ones. Two 2D
      // conformers and no order give {TwoD, TwoD}, and the push below makes it {TwoD, TwoD,
      // ThreeD}.
      source_conformer_order = uniform_order(conformers_2d.size(), conformers_3d.size());
    }
    if (source_conformer_order) source_conformer_order->push_back(CoordinateDimension::ThreeD);
    conformers_3d.push_back(std::move(c));
  }
}

std::expected<const Conformer3D*, ConformerLookupError> CoordinateBlock::conformer_3d(uint64_t id) const {
  for (const Conformer3D& c : conformers_3d) {
    // The pointer leads into `conformers_3d` and is invalid once that vector reallocates or drops
    // the element.
    if (c.id == id) return &c;
  }
  return std::unexpected(ConformerLookupError::ConformerNotFound{id, conformers_3d.size()});
}

CoordinateView CoordinateView::without_3d() const {
  // The copy also shares `owned_rows`, and its remaining spans still borrow from the same block.
  CoordinateView view = *this;
  view.conformers_3d.clear();
  if (view.source_conformer_order) std::erase(*view.source_conformer_order, CoordinateDimension::ThreeD);
  return view;
}

std::expected<CoordinateView, CoordinateViewError> CoordinateView::with_selected_3d_rows(
    std::vector<Conformer2DView> two_d, std::vector<Conformer3DView> before, SelectedConformerRows selected,
    std::vector<Conformer3DView> after, std::optional<std::vector<CoordinateDimension>> source_order,
    std::optional<CoordinateDimension> source_dim) {
  // The given rows have varying widths and separate storage, so they are packed into one heap
  // vector that a span of points can cover.
  auto rows = std::make_shared<std::vector<Point3D>>();
  rows->reserve(selected.rows.size());
  for (size_t i = 0; i < selected.rows.size(); ++i) {
    const std::vector<double>& row = selected.rows[i];
    if (row.size() != 3) {
      return std::unexpected(CoordinateViewError::KernelCoordinateRowWidth{selected.id, i, row.size()});
    }
    rows->push_back({row[0], row[1], row[2]});
  }
  CoordinateView view;
  view.conformers_2d = std::move(two_d);
  view.conformers_3d = std::move(before);
  // The span points into the heap vector's buffer. Moving the shared pointer into the view below
  // leaves that buffer in place, so the span stays valid for as long as the view or a copy holds
  // it.
  view.conformers_3d.push_back({selected.id, selected.is_3d, *rows, selected.props});
  view.conformers_3d.insert(view.conformers_3d.end(), after.begin(), after.end());
  view.source_conformer_order = std::move(source_order);
  view.source_coordinate_dim = source_dim;
  view.owned_rows = std::move(rows);
  return view;
}

void debug_fmt(DebugWriter& w, const Conformer2D& c) {
  debug_record(w, "Conformer2D", "id", c.id, "coords", c.coords, "props", c.props);
}

void debug_fmt(DebugWriter& w, const Conformer3D& c) {
  debug_record(w, "Conformer3D", "id", c.id, "coords", c.coordinates, "is_3d", c.is_3d, "props", c.props);
}

void debug_fmt(DebugWriter& w, const CoordinateBlock& b) {
  debug_record(w, "CoordinateBlock", "conformers_2d", b.conformers_2d, "conformers_3d", b.conformers_3d,
               "source_conformer_order", b.source_conformer_order, "source_coordinate_dim",
               b.source_coordinate_dim);
}

}  // namespace brevantis::model
