/*
 * Checks the XYZ writer's choice of conformer, its column layout and its refusals, then the parser
 * of single coordinate fields. The writer test changes one molecule step by step, so the order of
 * its blocks matters: each refusal is reached only after the cause of the one before has been
 * removed.
 */
#include "formats/xyz/xyz.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace brevantis::formats::xyz {
namespace {

struct Molecule {
  std::vector<model::Atom> atoms;
  model::CoordinateBlock coords;
  model::properties::MoleculeProperties props;
};

Molecule water() {
  Molecule m;
  m.atoms = {model::Atom::new_(AtomId(0), 8), model::Atom::new_(AtomId(1), 1),
             model::Atom::new_(AtomId(2), 1)};
  m.props.name = model::properties::PropertyText{"water"};
  return m;
}

TEST(XyzWrite, ChoosesTheConformerAndFormatsColumns) {
  Molecule m = water();
  // Atoms without any conformer give an empty text, not an error.
  EXPECT_EQ(*write_xyz_block(m.atoms, m.coords, m.props, {}), "");
  m.coords.conformers_2d.push_back({5, {{0.0, 0.0}, {0.96, 0.0}, {-0.24, 0.93}}, {}});
  m.coords.conformers_3d.push_back({9, true, {{0.0, 0.0, 0.1}, {0.96, 0.0, 0.1}, {-0.24, 0.93, -0.0}}, {}});
  // With the 2D collection listed first, the default options pick conformer 5, and its missing z
  // is written as zero.
  m.coords.source_conformer_order = {{model::CoordinateDimension::TwoD, model::CoordinateDimension::ThreeD}};
  EXPECT_EQ(*write_xyz_block(m.atoms, m.coords, m.props, {}),
            "3\nwater\n"
            "O      0.000000    0.000000    0.000000\n"
            "H      0.960000    0.000000    0.000000\n"
            "H     -0.240000    0.930000    0.000000\n");
  // Id 9 picks the 3D conformer. At zero decimals a coordinate column is 6 wide instead of 12,
  // -0.24 rounds to -0, and the stored -0.0 keeps its sign.
  EXPECT_EQ(*write_xyz_block(m.atoms, m.coords, m.props, {9, 0}),
            "3\nwater\nO       0     0     0\nH       1     0     0\nH      -0     1    -0\n");
  auto missing = write_xyz_block(m.atoms, m.coords, m.props, {7, 6});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "XYZ conformer id 7 was not found");
  m.coords.source_conformer_order.reset();
  auto mixed = write_xyz_block(m.atoms, m.coords, m.props, {});
  ASSERT_FALSE(mixed);
  EXPECT_EQ(
      mixed.error().message(),
      "detached XYZ coordinates are invalid: mixed coordinate collections lack their source conformer order");
  // With one collection left no order is needed, so the next call gets as far as the name.
  m.coords.conformers_2d.clear();
  m.props.name = model::properties::PropertyText{"water\nsecond line"};
  auto two_lines = write_xyz_block(m.atoms, m.coords, m.props, {});
  ASSERT_FALSE(two_lines);
  EXPECT_EQ(two_lines.error().message(),
            "XYZ molecule name contains a line feed and cannot be written as one comment line");
  m.props.name = model::properties::PropertyText{"water"};
  // Row 1 is reported as atom 1, so the message counts from zero.
  m.coords.conformers_3d[0].coordinates[1][2] = std::nan("");
  auto nan = write_xyz_block(m.atoms, m.coords, m.props, {});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().message(), "XYZ coordinate of atom 1 is not finite");
}

TEST(XyzRead, CoordinateFields) {
  EXPECT_EQ(*parse_coordinate("-12.50", 3), -12.5);
  EXPECT_EQ(*parse_coordinate("+7", 3), 7.0);
  // Digits past the range of a double would read as infinity.
  const std::string huge(400, '9');
  // Exponents, words, blanks, a lone sign, a comma and empty text are all refused with the field
  // quoted as given.
  for (const std::string& bad :
       {std::string("1.5e3"), std::string("inf"), std::string("NaN"), std::string(" 1.0"), std::string("-"),
        std::string("1,5"), std::string(), huge, "-" + huge}) {
    auto read = parse_coordinate(bad, 4);
    ASSERT_FALSE(read) << bad;
    EXPECT_EQ(read.error().message(), fmt::format("cannot convert '{}' to double on line 4", bad));
    ASSERT_NE(read.error().cause(), nullptr);
    EXPECT_EQ(read.error().cause()->message(), "invalid float literal");
  }
}

}  // namespace
}  // namespace brevantis::formats::xyz
