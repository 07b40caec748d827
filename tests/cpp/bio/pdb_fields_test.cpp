/*
 * Checks the decoders for single fixed-width PDB fields: numbers, element names, residue keys and
 * matrix rows. Most inputs go through a helper that adds trailing NULs, because the decoders take
 * a bare pointer and stop by field width or terminator. Expected values sit at the edges of the
 * encodings, where an offset error would show.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/pdb/fields.hpp"

namespace brevantis::bio::pdb {
namespace {

// A field padded with NULs, as the line buffer holds it.
std::string padded(std::string s) {
  // The returned string is often a temporary, so its data() pointer is valid only until the end of
  // the calling statement.
  s.resize(s.size() + 16, '\0');
  return s;
}

TEST(PdbFields, SerialField) {
  struct Case {
    const char* field;
    int32_t serial;
  };
  // Letter-led serials are base 36 and continue after 99999: A0000 is 100000, and B0000 is 100000
  // + 36^4 = 1779616.
  for (const Case& c :
       {Case{"   12", 12}, Case{"-1234", -1234}, Case{"     ", 0}, Case{"    -", 0}, Case{"A0000", 100000},
        Case{"a0000", 100000}, Case{"B0000", 1779616}, Case{"12a45", 12}, Case{"ZZZZZ", 43770015}}) {
    EXPECT_EQ(decode_serial_field(padded(c.field).data()), c.serial) << c.field;
  }
}

TEST(PdbFields, SequenceField) {
  // Four columns hold the number, so A000 follows 9999; the fifth holds the insertion code.
  auto number = [](const char* f) { return parse_seq_field(padded(f).data())->number; };
  EXPECT_EQ(number("A000 "), 10000);
  EXPECT_EQ(number("   7 "), 7);
  EXPECT_EQ(number("    "), std::nullopt);
  EXPECT_EQ(number("  -3 "), -3);
  EXPECT_EQ(number("ZZZZ "), 1223055);
  const auto coded = parse_seq_field(padded("  10A").data());
  EXPECT_TRUE(coded->has_insertion_code);
  EXPECT_EQ(coded->insertion_code, 'A');
}

TEST(PdbFields, ElementsFromAtomNamesAndSymbols) {
  struct Case {
    const char* name;
    uint8_t element;
    bool deuterium;
  };
  // Alignment decides the element: " CA " is carbon, "CA  " is calcium, and a full "HG21" is
  // hydrogen while "HG  " is mercury.
  for (const Case& c :
       {Case{" CA ", 6, false}, Case{"CA  ", 20, false}, Case{"CL1 ", 17, false}, Case{"C1  ", 6, false},
        Case{" D  ", 1, true}, Case{"HG21", 1, false}, Case{"HG  ", 80, false}, Case{"DG11", 1, true},
        Case{"1HG2", 1, false}, Case{" X  ", 0, false}, Case{" c  ", 0, false}}) {
    EXPECT_EQ(element_from_field(c.name), (ElementResult{c.element, c.deuterium})) << c.name;
  }
  EXPECT_EQ(element_from_symbol('F', 'E').element, 26);
  EXPECT_EQ(element_from_symbol('f', 'e').element, 26);
  EXPECT_EQ(element_from_symbol(' ', 'O').element, 8);
  EXPECT_EQ(element_from_symbol('O', ' ').element, 8);
  EXPECT_EQ(element_from_symbol('X', 'X').element, 0);
}

TEST(PdbFields, ResidueKeyAndMatrixRow) {
  const auto one_letter = parse_residue_key(padded("   1 ").data(), padded(" A ").data());
  ASSERT_TRUE(one_letter);
  EXPECT_EQ(one_letter->name.raw(), "A");
  // The literal is split so that the hex escape does not swallow the letters A and B.
  const auto bad = parse_residue_key(padded("   1 ").data(), padded("\xC3"
                                                                    "AB")
                                                                 .data());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "residue name contains non-ASCII byte 195");

  BioTransform t;
  std::string row4 = padded("SCALE4      0.010000  0.000000  0.000000        0.00000");
  // Row 4 is recognised but leaves the transform unchanged.
  EXPECT_EQ(parse_matrix_row(t, row4.data(), 55), 4);
  EXPECT_EQ(t, BioTransform::identity());
  std::string row2 = padded("SCALE2      0.000000  0.020000  0.000000        0.50000");
  EXPECT_EQ(parse_matrix_row(t, row2.data(), 55), 2);
  EXPECT_EQ(t.matrix[1][1], 0.02);
  EXPECT_EQ(t.translation[1], 0.5);
  // Length 45 excludes the translation, so the row is refused although the buffer still holds it.
  EXPECT_EQ(parse_matrix_row(t, row2.data(), 45), 0);
}

}  // namespace
}  // namespace brevantis::bio::pdb
