/*
 * Checks the conformer collections of a molecule: a CoordinateBlock that holds 2D and 3D rows, and
 * a CoordinateView that gives access to rows without copying them from the block. When both kinds
 * are present, a source conformer order records how they were interleaved. The tests follow that
 * order through validation, dropping atoms, storing new conformers and making a view, since it has
 * to stay in step with the two collections at each of these steps.
 */
#include "model/coordinates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace brevantis::model {
namespace {

using enum CoordinateDimension;

// The x value is the row number, so after rows are dropped the remaining x values tell which ones
// were kept.
Conformer2D flat(uint64_t id, size_t rows) {
  Conformer2D c{id, {}, {}};
  for (size_t i = 0; i < rows; ++i) c.coords.push_back({double(i), 0.0});
  return c;
}

Conformer3D solid(uint64_t id, size_t rows) {
  Conformer3D c{id, true, {}, {}};
  for (size_t i = 0; i < rows; ++i) c.coordinates.push_back({double(i), 1.0, 2.0});
  return c;
}

TEST(CoordinateBlock, ValidationReportsFirstViolation) {
  struct Case {
    const char* name;
    // Edits a fresh copy of the valid block, so the cases do not affect one another.
    std::function<void(CoordinateBlock&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"mixed collections without order", [](auto& b) { b.source_conformer_order.reset(); },
       "mixed coordinate collections lack their source conformer order"},
      {"order counts", [](auto& b) { b.source_conformer_order->push_back(TwoD); },
       "source conformer order contains 2 2D and 1 3D entries; expected 1 and 1"},
      {"repeated 3D id",
       [](auto& b) {
         b.conformers_3d.push_back(solid(4, 2));
         // Without this matching entry the block would break the rule on order counts too, and the
         // case would no longer single out the repeated id.
         b.source_conformer_order->push_back(ThreeD);
       },
       "duplicate 3D conformer id 4"},
      {"row count", [](auto& b) { b.conformers_2d[0].coords.pop_back(); },
       "2D conformer 7 has 1 coordinate rows, expected 2"},
      {"non-finite", [](auto& b) { b.conformers_3d[0].coordinates[1][2] = std::nan(""); },
       "3D conformer 4 atom row 1 has a non-finite z coordinate"},
      {"infinite 2D",
       [](auto& b) { b.conformers_2d[0].coords[0][1] = -std::numeric_limits<double>::infinity(); },
       "2D conformer 7 atom row 0 has a non-finite y coordinate"},
  };
  // Two atoms with one conformer of each kind. The extra TwoD entry in the order counts case
  // therefore gives 2 and 1 where 1 and 1 are expected.
  CoordinateBlock good{{flat(7, 2)}, {solid(4, 2)}, std::vector{ThreeD, TwoD}, ThreeD};
  EXPECT_TRUE(good.validate(2).has_value());
  for (const Case& c : cases) {
    CoordinateBlock b = good;
    c.change(b);
    auto r = b.validate(2);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
  // Ids repeat only within one dimension.
  CoordinateBlock both{{flat(1, 2)}, {solid(1, 2)}, std::vector{TwoD, ThreeD}, {}};
  EXPECT_TRUE(both.validate(2).has_value());
}

TEST(CoordinateBlock, SubsetRowsWalksTheSourceOrder) {
  // Maps old rows to new ones: row 0 is dropped, and rows 1 and 2 become 0 and 1. The count passed
  // beside it is the number of atoms afterwards.
  const std::vector<std::optional<size_t>> drop_first{std::nullopt, 0, 1};

  CoordinateBlock none;
  EXPECT_TRUE(none.subset_rows(drop_first, 2).has_value());
  EXPECT_EQ(none, CoordinateBlock{});

  CoordinateBlock planar{{flat(0, 3), flat(1, 3)}, {}, {}, {}};
  ASSERT_TRUE(planar.subset_rows(drop_first, 2).has_value());
  EXPECT_EQ(planar.conformers_2d[1].coords, (std::vector<Point2D>{{1, 0}, {2, 0}}));

  CoordinateBlock mixed{{flat(0, 3)}, {solid(0, 3)}, {}, {}};
  EXPECT_EQ(mixed.subset_rows(drop_first, 2).error().message(),
            "mixed coordinate collections lack their source conformer order");

  // The order names two 2D conformers and the block has one, so the second entry has nothing to
  // match. This is reported as a missing order.
  CoordinateBlock short_order{{flat(0, 3)}, {}, std::vector{TwoD, TwoD}, {}};
  EXPECT_TRUE(
      short_order.subset_rows(drop_first, 2).error().is<CoordinateError::MissingSourceConformerOrder>());

  CoordinateBlock four{{}, {solid(0, 4)}, {}, {}};
  // Three of the four rows are kept although the caller states 2 atoms. The error gives the 3 rows
  // left after the mapping, not the 4 at the start.
  auto r = four.subset_rows(std::vector<std::optional<size_t>>{0, 1, std::nullopt, 2}, 2);
  EXPECT_EQ(r.error().message(), "3D conformer 0 has 3 coordinate rows, expected 2");
  EXPECT_EQ(r.error().debug_text(), "RowCount { dimension: \"3D\", conformer: 0, rows: 3, atom_count: 2 }");
}

TEST(CoordinateBlock, StoreEmbeddedConformersKeepsTheOrder) {
  CoordinateBlock planar{{flat(0, 1), flat(1, 1)}, {}, {}, {}};
  // The flag tells whether stored 3D conformers are cleared first; false appends. With only 2D
  // conformers present the missing order can be worked out: the old ones, then the new.
  planar.store_embedded_conformers(false, {solid(0, 1), solid(1, 1)});
  EXPECT_EQ(planar.source_conformer_order, (std::vector{TwoD, TwoD, ThreeD, ThreeD}));
  EXPECT_EQ(planar.conformers_3d.size(), 2u);

  CoordinateBlock mixed{{flat(0, 1)}, {solid(0, 1)}, {}, {}};
  mixed.store_embedded_conformers(false, {solid(5, 1)});
  // Both kinds were already stored without an order, so their interleaving is unknown and the
  // order stays empty.
  EXPECT_FALSE(mixed.source_conformer_order.has_value());
  EXPECT_EQ(mixed.conformers_3d.back().id, 5u);

  CoordinateBlock ordered{{flat(0, 1)}, {solid(0, 1), solid(1, 1)}, std::vector{ThreeD, TwoD, ThreeD}, {}};
  // Clearing takes both ThreeD entries out of the order and leaves TwoD, then the new conformer
  // adds one ThreeD at the end.
  ordered.store_embedded_conformers(true, {solid(9, 1)});
  EXPECT_EQ(ordered.source_conformer_order, (std::vector{TwoD, ThreeD}));
  ASSERT_EQ(ordered.conformers_3d.size(), 1u);
  EXPECT_EQ(ordered.conformers_3d[0].id, 9u);
  EXPECT_EQ(debug_string(ordered.source_conformer_order), "Some([TwoD, ThreeD])");
}

TEST(Conformers, DebugTextsNameTheirFieldsInOrder) {
  Conformer3D solid3d{4, true, {Point3D{1.0, 0.5, -2.0}}, {{"k", "v"}}};
  // The text says coords although the field is called coordinates, and whole values keep their
  // ".0".
  EXPECT_EQ(debug_string(solid3d),
            "Conformer3D { id: 4, coords: [[1.0, 0.5, -2.0]], is_3d: true, props: {\"k\": \"v\"} }");
}

TEST(CoordinateView, BorrowsRowsAndDropsThreeD) {
  CoordinateBlock b{
      {flat(0, 2), flat(1, 2)}, {solid(0, 2), solid(1, 2)}, std::vector{ThreeD, TwoD, ThreeD, TwoD}, TwoD};
  CoordinateView v = b.to_view();
  ASSERT_EQ(v.conformers_3d.size(), 2u);
  // Equal addresses show that the view points into the block, so the block must outlive it.
  EXPECT_EQ(v.conformers_3d[1].rows.data(), b.conformers_3d[1].coordinates.data());
  CoordinateView planar = v.without_3d();
  EXPECT_TRUE(planar.conformers_3d.empty());
  // The order is filtered along with the conformers, from four entries to the two that remain.
  EXPECT_EQ(planar.source_conformer_order, (std::vector{TwoD, TwoD}));
  EXPECT_EQ(planar.source_coordinate_dim, TwoD);
}

TEST(CoordinateView, SelectedRowsMustHaveThreeValues) {
  std::vector<std::vector<double>> rows(6, std::vector<double>{1, 2, 3});
  auto ok = CoordinateView::with_selected_3d_rows({}, {}, {3, rows, nullptr, true}, {}, {}, {});
  ASSERT_TRUE(ok.has_value());
  CoordinateView copy = *ok;  // the copy shares the rows it points at
  // Overwriting the result destroys the first view, so the reads below show that the copy does not
  // depend on it.
  ok = std::unexpected(CoordinateViewError::SelectedConformerMissing{0});
  ASSERT_EQ(copy.conformers_3d.size(), 1u);
  EXPECT_EQ(copy.conformers_3d[0].rows[5], (Point3D{1, 2, 3}));

  rows[5] = {1, 2};
  auto bad = CoordinateView::with_selected_3d_rows({}, {}, {3, rows, nullptr, true}, {}, {}, {});
  EXPECT_EQ(bad.error().message(), "selected 3D conformer 3 row 5 has 2 values, expected 3");
}

TEST(CoordinateBlock, LooksUpThreeDConformersById) {
  CoordinateBlock b{{}, {solid(3, 1), solid(8, 1)}, {}, {}};
  // The lookup goes by id, not position: id 8 is at index 1. The result points into the block's
  // vector, so growing that vector can invalidate it.
  EXPECT_EQ(b.conformer_3d(8).value(), &b.conformers_3d[1]);
  auto missing = b.conformer_3d(7);
  EXPECT_EQ(missing.error().message(), "no 3D conformer present with ID 7 (2 stored)");
  EXPECT_EQ(missing.error().debug_text(), "ConformerNotFound { conformer_id: 7, count: 2 }");
}

}  // namespace
}  // namespace brevantis::model
