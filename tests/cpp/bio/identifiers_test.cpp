/*
 * Checks the small value types that name atoms, chains and residues: which text they accept, when
 * two of them are equal, and how raw source fields and comma-separated lists are read.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/source_ids.hpp"

namespace brevantis::bio {
namespace {

// Five characters are refused and not cut off. Blanks are kept in the stored bytes and are trimmed
// on reading in the PDB format alone, so "A" and "A " stay different.
TEST(BioIdentifiers, FromAsciiKeepsBytesAndRefusesWideOrNonAscii) {
  EXPECT_FALSE(AtomName::from_ascii("ABCDE"));
  EXPECT_FALSE(AtomName::from_ascii("\xC3"));
  EXPECT_EQ(AtomName::from_ascii("")->len, 0);
  const AtomName ca = *AtomName::from_ascii(" CA ");
  EXPECT_EQ(ca.raw(), " CA ");
  EXPECT_EQ(ca.as_str(BioCoordinateFormat::Pdb), "CA");
  EXPECT_EQ(ca.as_str(BioCoordinateFormat::Mmcif), " CA ");
  EXPECT_NE(*PdbChainId::from_ascii("A"), *PdbChainId::from_ascii("A "));
}

TEST(BioIdentifiers, TrimSourceField) {
  // The explicit length keeps the zero byte and the B in the string; the field is expected to end
  // at that zero byte.
  EXPECT_EQ(trim_source_field(std::string("  A\0B", 5)), "A");
  EXPECT_EQ(trim_source_field(std::string("\0AB", 3)), "");
  EXPECT_EQ(trim_source_field("AB \r\n"), "AB");
  EXPECT_EQ(trim_source_field("\xFF"), "");
}

// Builds an address from its parts. The segment must fit the fixed array, and the name must be one
// from_ascii accepts, since its result is dereferenced at once.
ResidueAddress address(int32_t seq, std::optional<uint8_t> code, std::string_view segment,
                       std::string_view name) {
  ResidueAddress a;
  a.sequence_number = seq;
  a.insertion_code = code;
  std::copy(segment.begin(), segment.end(), a.segment.begin());
  a.segment_len = static_cast<uint8_t>(segment.size());
  a.name = *ResidueName::from_ascii(name);
  return a;
}

TEST(BioIdentifiers, ResidueAddressEqualityAndHash) {
  const ResidueAddress lower = address(10, 'a', "", "ALA");
  const ResidueAddress upper = address(10, 'A', "", "ALA");
  EXPECT_EQ(lower, upper);
  // Insertion codes compare without regard to case, so the hash must ignore case too, or equal
  // addresses would land in different buckets.
  EXPECT_EQ(lower.hash(), upper.hash());
  EXPECT_NE(address(10, std::nullopt, "", "ALA"), upper);
  EXPECT_NE(address(1, std::nullopt, "AB", "ALA"), address(1, std::nullopt, "AB  ", "ALA"));
  // Passing true leaves the segment out of the comparison.
  EXPECT_TRUE(address(1, std::nullopt, "AB", "ALA").eq(address(1, std::nullopt, "XY", "ALA"), true));
}

TEST(BioIdentifiers, NameInList) {
  struct Case {
    std::string_view name, list;
    bool expected;
  };
  // An empty name matches the empty item between two commas, and a name equal to the whole list
  // matches as well.
  for (const Case& c : {Case{"A", "A,B", true}, Case{"", "A,,B", true}, Case{"AB", "A", false},
                        Case{"A,B", "A,B", true}, Case{"C", "A,B", false}}) {
    EXPECT_EQ(name_in_list(c.name, c.list), c.expected) << c.name << " in " << c.list;
  }
  EXPECT_EQ(first_list_item("x,y"), "x");
}

}  // namespace
}  // namespace brevantis::bio
