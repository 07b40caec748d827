#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "depict/compute_2d.hpp"
#include "elements/element.hpp"
#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/v2000.hpp"
#include "formats/mol_write/v3000.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::formats::mol_write {
namespace {

std::string exact_fixed(double value, int width, int decimals) {
  char digits[400];
  const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  std::string text(digits, written.ptr);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// The scaled quick path either declines or gives the exact digits.
TEST(MolFields, ScaledRealsMatchExactDigits) {
  const double values[] = {0.0,     -0.0,    1.0,       -1.0,     0.00005,  -0.00005,  0.00004999,
                           1.23456, -1.2345, 9999.9999, 99999.99, 0.03125,  -0.03125,  2.5e-5,
                           1e-12,   -1e-12,  123.45675, 1e6,      -1e6 / 3, 0.1 + 0.2, 4.99995};
  for (const int decimals : {0, 1, 4, 6, 9}) {
    for (const double v : values) {
      std::string quick;
      if (append_real_scaled(quick, v, 10, decimals)) {
        EXPECT_EQ(quick, exact_fixed(v, 10, decimals)) << v << " with " << decimals << " decimals";
      }
      std::string general;
      append_real(general, v, 10, decimals);
      EXPECT_EQ(general, exact_fixed(v, 10, decimals)) << v << " with " << decimals << " decimals";
    }
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-20000.0, 20000.0);
  for (int k = 0; k < 200000; ++k) {
    const double v = spread(random) / static_cast<double>(1 + k % 1000);
    // Four decimals and six (the V3000 default) take their own digit paths.
    for (const int decimals : {4, 6}) {
      std::string quick;
      if (append_real_scaled(quick, v, 10, decimals)) {
        ASSERT_EQ(quick, exact_fixed(v, 10, decimals)) << v << " with " << decimals << " decimals";
      }
    }
  }
  // Padding narrower and wider than the digits' own buffer.
  for (const int width : {1, 10, 40, 63, 64, 70}) {
    for (const double v : {-1234.5678, 0.0, 98765.4321}) {
      std::string quick;
      ASSERT_TRUE(append_real_scaled(quick, v, width, 4)) << v;
      EXPECT_EQ(quick, exact_fixed(v, width, 4)) << v << " in " << width << " columns";
    }
  }
  std::string untouched;
  for (const double v : {std::numeric_limits<double>::infinity(), std::nan(""), 1e12, 0.00005}) {
    EXPECT_FALSE(append_real_scaled(untouched, v, 10, 4)) << v;
  }
  EXPECT_TRUE(untouched.empty());
}

// Coordinates for the field tests: ties and near-ties, negatives, -0.0,
// tiny and large magnitudes, values that are no number, and a spread of
// random ones.
std::vector<double> coordinate_test_values() {
  std::vector<double> values = {0.0,        -0.0,       1e-300,     -1e-300,   4.9e-324, 0.00005,   -0.00005,
                                0.000049999, 0.00015,   0.00025,    -0.00035,  1.23455,  -1.23455,  2.5,
                                9999.99994, 9999.99995, -9999.99995, 9999.9999, 1e4,     -1e4,      12345.678,
                                99999.9999, 1e300,      -1e300,     0.1 + 0.2, 4.99995,  -4.99995,  1.0 / 3.0,
                                0.0000005,  -0.0000005, 9999.9999995, 123.4567895, 1000.0, -100.0, 10.0,
                                -99.99994,  99.99995,   -9.99995,   -10.00004, -0.5,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::nan("")};
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> spread(-20000.0, 20000.0);
  for (int k = 0; k < 300000; ++k) values.push_back(spread(random) / static_cast<double>(1 + k % 997));
  // Values at and beside every tie of the four- and six-decimal grids in a
  // range.
  for (const double unit : {1e4, 1e6}) {
    for (int64_t units = -200000; units <= 200000; units += 7) {
      const double tie = (static_cast<double>(units) + 0.5) / unit;
      values.push_back(tie);
      values.push_back(std::nextafter(tie, 0.0));
      values.push_back(std::nextafter(tie, 1e9));
    }
  }
  return values;
}

// The coordinate fields of both forms, V2000's ten columns of four decimals
// and V3000's unpadded six, either decline, writing nothing, or give the
// exact digits: ties and near-ties, negatives, -0.0, tiny and large
// magnitudes.
TEST(MolFields, CoordinateFieldsMatchExactDigits) {
  const struct {
    const char* form;
    char* (*put)(char*, double);
    int width;
    int decimals;
  } forms[] = {{"V2000", put_coordinate, 10, 4}, {"V3000", put_v3000_coordinate, 0, 6}};
  const std::vector<double> values = coordinate_test_values();
  for (const auto& form : forms) {
    for (const double v : values) {
      char field[24];
      std::memset(field, '#', sizeof field);
      char* const end = form.put(field, v);
      if (end == nullptr) {
        EXPECT_EQ(std::string(field, sizeof field), std::string(sizeof field, '#')) << form.form << " " << v;
        continue;
      }
      ASSERT_EQ(std::string(field, end), exact_fixed(v, form.width, form.decimals)) << form.form << " " << v;
    }
    // Drawn coordinates take the shortcut.
    for (const double v : {0.0, -0.0, 1.2345, -0.75, -9876.54321, 0.866025403784}) {
      char field[24];
      EXPECT_NE(form.put(field, v), nullptr) << form.form << " " << v;
    }
    for (const double v : {1e4, 12345.678, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
      char field[24];
      EXPECT_EQ(form.put(field, v), nullptr) << form.form << " " << v;
    }
  }
}

// Unpadded counts are put_int's fields of width 0, on every digit count and
// at each step from one to the next.
TEST(MolFields, UnpaddedCountsAreUnpaddedInts) {
  std::vector<uint64_t> values;
  for (uint64_t v = 0; v <= 12000; ++v) values.push_back(v);
  for (uint64_t power = 10000; power <= 1000000000000000000u; power *= 10) {
    for (const uint64_t v : {power - 1, power, power + 1}) values.push_back(v);
  }
  values.push_back(static_cast<uint64_t>(INT64_MAX));
  for (const uint64_t v : values) {
    char quick[32];
    char general[32];
    char* const quick_end = put_unpadded_count(quick, v);
    char* const general_end = put_int(general, static_cast<int64_t>(v), 0);
    ASSERT_EQ(std::string(quick, quick_end), std::string(general, general_end)) << v;
  }
}

// The same on the drawings the writer makes for the test collections, at
// their own scale and blown up to magnitudes of thousands and more: every
// field the shortcuts write is the exact one, and nearly every field below
// their bound of 1e4 takes them.
TEST(MolFields, CoordinateFieldsOfDrawnCollectionsMatchExactDigits) {
  size_t fields = 0;
  size_t declined = 0;
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n) {
      const std::string text = line.substr(0, line.find_first_of(" \t"));
      smiles::SmilesParser parser;
      auto parsed = parser.parse(text, smiles::SmilesParseParams{}, true);
      if (!parsed) continue;
      auto layout = depict::compute_2d_coords(parsed->topology, model::properties::MoleculeProperties{},
                                              depict::Coordinate2DParams{});
      if (!layout) continue;
      for (const auto& point : layout->coords) {
        for (const double scale : {1.0, -37.25, 1234.5}) {
          for (const double v : {point[0] * scale, point[1] * scale}) {
            char field[24];
            if (char* end = put_coordinate(field, v)) {
              ASSERT_EQ(std::string(field, end), exact_fixed(v, 10, 4)) << text << " " << v;
            } else if (std::fabs(v) < 1e4) {
              ++declined;
            }
            if (char* end = put_v3000_coordinate(field, v)) {
              ASSERT_EQ(std::string(field, end), exact_fixed(v, 0, 6)) << text << " " << v;
            } else if (std::fabs(v) < 1e4) {
              ++declined;
            }
            if (std::fabs(v) < 1e4) fields += 2;
          }
        }
      }
    }
  }
  EXPECT_GT(fields, 100000u);
  EXPECT_LT(declined * 100, fields);
}

// The valence field's inline test gives the general path's value on every
// atom of the test collections, prepared as the writer prepares them, and on
// charged, radical and unusual atoms.
TEST(MolFields, ValenceFieldMatchesTheGeneralPath) {
  std::vector<std::string> texts = {"[CH3]", "[CH2]", "[NH4+]", "C[N+](C)(C)C", "[Fe]", "[SiH4]", "[O-]C=O",
                                    "[13CH4]", "B(F)(F)F", "[PH5]", "c1cc[nH]c1", "[Na+].[Cl-]"};
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  size_t checked = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, true);
    if (!parsed) continue;
    const MolWriteSource source{&parsed->topology};
    auto prepared =
        prepare_molecule(source, false, true, CoordinateRequest{CoordinateRequest::Mode::None, std::nullopt});
    if (!prepared) continue;
    for (size_t i = 0; i < prepared->topology.atom_count(); ++i) {
      const auto quick = valence_field(*prepared, i);
      const auto general = valence_field_general(*prepared, i);
      ASSERT_EQ(quick.has_value(), general.has_value()) << text << " atom " << i;
      if (quick) {
        ASSERT_EQ(*quick, *general) << text << " atom " << i;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 2900u);
}

// Checks every atom line that a plain form writes against the general
// rule's line, in both forms; counts the lines checked.
void expect_default_lines_are_general(const PreparedMolBlock& mol, const std::string& what, size_t& checked) {
  const std::vector<int32_t> parities = atom_parities(mol);
  for (size_t i = 0; i < mol.topology.atom_count(); ++i) {
    const model::Atom& atom = mol.topology.atoms()[i];
    const int32_t parity = parity_of(parities, i);
    const std::array<double, 3> point = mol.points ? (*mol.points)[i] : std::array<double, 3>{};
    char line[256];
    if (is_default_atom_line(atom, parity)) {
      std::string general;
      ASSERT_TRUE(append_atom_line(general, mol, i, parity)) << what << " atom " << i;
      if (char* end = put_default_atom_line(line, point, atom.element, parity)) {
        ASSERT_EQ(std::string(line, end), general) << what << " atom " << i;
        ++checked;
      }
    }
    if (is_default_v3000_atom_line(mol, atom, parity)) {
      std::string general;
      ASSERT_TRUE(append_v3000_atom_line(general, mol, i, parity, 6)) << what << " atom " << i;
      if (char* end = put_default_v3000_atom_line(line, i + 1, atom.element, point)) {
        ASSERT_EQ(std::string(line, end), general) << what << " atom " << i;
        ++checked;
      }
    }
  }
}

// Points for every atom: on a circle in the plane, or lifted to 3D (which
// gives chiral centres their parities).
std::vector<std::array<double, 3>> test_points(size_t n, bool lifted) {
  std::vector<std::array<double, 3>> points(n);
  for (size_t i = 0; i < n; ++i) {
    const double angle = 0.9 * static_cast<double>(i);
    const double z = lifted ? 0.35 * static_cast<double>(i % 5) - 0.6 : 0.0;
    points[i] = {3.1 * std::cos(angle), -2.7 * std::sin(angle), z};
  }
  return points;
}

// The plain atom lines of both forms are the general rule's lines on every
// atom of the test collections, prepared as the writer prepares them, in
// the plane and in 3D, and on hand-made atoms and coordinates the plain
// forms must leave alone or write alike: negative zero, ties of the last
// decimal, coordinates past the quick form's range, charges, isotopes,
// radicals, atom maps, dummies and metals.
TEST(MolFields, DefaultAtomLinesAreTheGeneralOnes) {
  std::vector<std::string> texts = {"[13CH4]",
                                    "[NH4+]",
                                    "[CH3:7]C",
                                    "[CH2]C",
                                    "*C",
                                    "[Fe]",
                                    "C[S](=O)(=O)[O-]",
                                    "[2H]C([2H])([2H])O",
                                    "N[C@@H](C)C(=O)O",
                                    "B(F)(F)F",
                                    "[Na+].[Cl-]",
                                    "[Uuo]"};
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  const double edges[] = {-0.0, 0.00005, -0.00005, 1.00005, 9999.99995, -9999.99994, 1e4, 1e5, -12345.6789};
  size_t checked = 0;
  for (size_t t = 0; t < texts.size(); ++t) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(texts[t], smiles::SmilesParseParams{}, true);
    if (!parsed) continue;
    const MolWriteSource source{&parsed->topology};
    auto prepared =
        prepare_molecule(source, false, true, CoordinateRequest{CoordinateRequest::Mode::None, std::nullopt});
    if (!prepared) continue;
    const size_t n = prepared->topology.atom_count();
    for (const bool lifted : {false, true}) {
      prepared->points = test_points(n, lifted);
      prepared->is_3d = lifted;
      expect_default_lines_are_general(*prepared, texts[t], checked);
    }
    if (t < 12 || t % 997 == 0) {
      for (const double v : edges) {
        for (size_t k = 0; k < 3 && n > 0; ++k) {
          prepared->points = test_points(n, true);
          (*prepared->points)[0][k] = v;
          expect_default_lines_are_general(*prepared, texts[t] + " at " + std::to_string(v), checked);
        }
      }
    }
  }
  EXPECT_GT(checked, 1000000u);
}

// One pass tells both what the form choice and the finiteness test read: a
// value that is not a number is not finite and lies in no range, an infinite
// one is out of range too, and the bounds are those of the V2000 columns.
TEST(MolFields, PointFactsTellFinitenessAndTheV2000Range) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::array<double, 3> point;
    bool finite;
    bool exceed;
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, true, false},          {{-9999.9999, 99999.9999, 0.0}, true, false},
      {{-10000.0, 0.0, 0.0}, true, true},      {{0.0, 100000.0, 0.0}, true, true},
      {{0.0, 0.0, -10000.0}, true, true},      {{nan, 0.0, 0.0}, false, false},
      {{0.0, 0.0, nan}, false, false},         {{inf, 0.0, 0.0}, false, true},
      {{0.0, -inf, 0.0}, false, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::array<double, 3>> points = {{1.0, 2.0, 0.0}, c.point, {-3.0, 4.0, 0.0}};
    const PointFacts facts = point_facts(points);
    EXPECT_EQ(facts.finite, c.finite) << c.point[0] << " " << c.point[1] << " " << c.point[2];
    EXPECT_EQ(facts.exceed_v2000, c.exceed) << c.point[0] << " " << c.point[1] << " " << c.point[2];
  }
  // A value past the range stays found whichever value of its coordinate,
  // a NaN included, comes before or after it.
  const std::vector<std::vector<std::array<double, 3>>> runs = {
      {{-20000.0, 1.0, 0.0}, {nan, nan, 0.0}},
      {{nan, nan, 0.0}, {1.0, 200000.0, 0.0}},
      {{1.0, 150000.0, 0.0}, {nan, -nan, nan}, {2.0, 3.0, 0.0}},
  };
  for (const auto& run : runs) {
    const PointFacts facts = point_facts(run);
    EXPECT_FALSE(facts.finite) << run.size();
    EXPECT_TRUE(facts.exceed_v2000) << run.size();
  }
  const PointFacts none = point_facts({});
  EXPECT_TRUE(none.finite);
  EXPECT_FALSE(none.exceed_v2000);
}

// An unsigned value past the signed range names the atom it sits on and no
// bond, both in their Debug form.
TEST(MolFields, AnUnsignedPropertyPastTheSignedRangeNamesItsAtom) {
  const model::Atom atom = model::Atom::new_(AtomId(4), 6);
  const auto value = model::properties::PropertyValue::from_uint(3000000000u);
  const auto read = atom_i32_value(atom, "molAtomMapNumber", &value);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(),
            "property molAtomMapNumber UInt 3000000000 causes positive_overflow converting to signed int at atom "
            "Some(AtomId(4)) bond None");
  const auto fits = model::properties::PropertyValue::from_uint(2147483647u);
  EXPECT_EQ(atom_i32_value(atom, "molAtomMapNumber", &fits), 2147483647);
}

TEST(MolFields, IntegersAreRightAligned) {
  const struct {
    int64_t value;
    int width;
    const char* text;
  } cases[] = {{0, 3, "  0"},        {7, 3, "  7"},     {-7, 3, " -7"},
               {999, 3, "999"},      {1000, 3, "1000"}, {-1000, 2, "-1000"},
               {42, 0, "42"},        {5, 30, "                             5"},
               {INT64_MIN, 3, "-9223372036854775808"}};
  for (const auto& c : cases) {
    std::string out = "x";
    append_int(out, c.value, c.width);
    EXPECT_EQ(out, std::string("x") + c.text) << c.value << " in " << c.width;
  }
  // Single digits take their own path; numbers around them the general one.
  for (int64_t value = -12; value <= 120; ++value) {
    for (const int width : {0, 1, 2, 3, 24, 25}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%*lld", width, static_cast<long long>(value));
      std::string out;
      append_int(out, value, width);
      ASSERT_EQ(out, expected) << value << " in " << width;
    }
  }
}

}  // namespace
}  // namespace brevantis::formats::mol_write
