/*
 * Checks the residue table and the lookups on it: names to rows, one-letter codes to residue
 * names, and two characters to an element number. Unknown input gives the fallback row 367, an
 * empty optional or element 0, depending on the function.
 */
#include <gtest/gtest.h>

#include "bio/residue.hpp"

namespace brevantis::bio {
namespace {

// Case is ignored for names of one or three letters but not of two: AL is row 343, while Al falls
// back to 367. +A shares the row of DA.
TEST(ResidueDictionary, NameLookup) {
  struct Case {
    std::string_view name;
    uint16_t row;
  };
  for (const Case& c :
       {Case{"ala", 0}, Case{"Ala", 0}, Case{"ALA", 0}, Case{"WAT", 154}, Case{"TRY", 23}, Case{"AL", 343},
        Case{"Al", 367}, Case{"DA", 335}, Case{"+A", 335}, Case{"Da", 367}, Case{"", 367}, Case{"ALAX", 367},
        Case{"u", 331}, Case{"ZN", 366}, Case{"HOH", 154}}) {
    EXPECT_EQ(find_residue_info_index(c.name), c.row) << c.name;
  }
  EXPECT_EQ(RESIDUE_TABLE.back().index, 367);
  // Each row stores its own position, so an index found by lookup can be used directly on the
  // table; an inserted row must shift the later ones.
  for (size_t i = 0; i < RESIDUE_TABLE.size(); ++i) EXPECT_EQ(RESIDUE_TABLE[i].index, i);
  EXPECT_FALSE(find_residue_info("XYZ").found());
  const ResidueInfo& mse = find_residue_info("MSE");
  EXPECT_TRUE(mse.is_modified_amino_acid());
  EXPECT_EQ(mse.fasta_code(), 'X');
  EXPECT_EQ(residue_kind_of(find_residue_info("NAG").kind), ResidueKind::Saccharide);
  EXPECT_FALSE(residue_info_checked(368));
}

// T has no RNA residue, and DNA names get a leading D. The letter may be lower case, but the kind
// must have a one-letter alphabet.
TEST(ResidueDictionary, OneLetterExpansion) {
  EXPECT_EQ(expand_one_letter('a', ResidueInfoKind::AA), "ALA");
  EXPECT_FALSE(expand_one_letter('j', ResidueInfoKind::AA));
  EXPECT_FALSE(expand_one_letter('T', ResidueInfoKind::RNA));
  EXPECT_EQ(expand_one_letter('u', ResidueInfoKind::RNA), "U");
  EXPECT_EQ(expand_one_letter('t', ResidueInfoKind::DNA), "DT");
  EXPECT_FALSE(expand_one_letter('A', ResidueInfoKind::BUF));
}

// A blank on either side means a one-letter symbol. D has its own number, 119, apart from
// hydrogen.
TEST(ResidueDictionary, TwoLetterElementCodes) {
  EXPECT_EQ(element_from_two_chars(' ', 'C'), 6);
  EXPECT_EQ(element_from_two_chars('C', ' '), 6);
  EXPECT_EQ(element_from_two_chars('C', 'L'), 17);
  EXPECT_EQ(element_from_two_chars('c', 'l'), 17);
  EXPECT_EQ(element_from_two_chars('X', 'X'), 0);
  EXPECT_EQ(element_from_two_chars('D', 0), 119);
}

}  // namespace
}  // namespace brevantis::bio
