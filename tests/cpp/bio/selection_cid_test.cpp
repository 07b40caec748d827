/*
 * Checks the CID selection syntax: reading a text into a BioSelection, writing it back in
 * canonical form, and the messages for refused texts. Most tests go through canonical, which turns
 * either outcome into one string. Where different selections could be written alike, the parsed
 * fields are compared as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/cid.hpp"
#include "bio/selection.hpp"

namespace brevantis::bio {
namespace {

// A failure becomes "error: " plus the message, so accepted and refused texts can be checked with
// the same string comparison.
std::string canonical(std::string_view cid) {
  auto s = BioSelection::from_cid(cid);
  return s ? s->to_cid() : "error: " + s.error().message();
}

struct CidCase {
  const char* name;
  const char* cid;
  const char* written;
};

TEST(CidText, ReadsAndWritesTheCanonicalForm) {
  // The canonical form is /model/chains/residues/atoms, with model 0 left blank. In "//A/-" the
  // sign reads as residue 0 without being used up and then serves as the range dash, giving 0 to
  // an open end; "//A/--5" likewise gives 0 to -5. The largest and smallest 32-bit numbers stand
  // for open bounds, so they vanish when written.
  const CidCase cases[] = {
      {"empty selects everything", "", "//*//"},
      {"a star selects everything", "*", "//*//"},
      {"a bare word is a chain", "A", "//A//"},
      {"model alone", "/1", "/1/*//"},
      {"a slash alone", "/", "//*//"},
      {"model star ignores what follows", "/*1", "//*//"},
      {"signed and blank-led model numbers", "/+2", "/2/*//"},
      {"model zero is any model", "/-0", "//*//"},
      {"two slashes name chains without a name", "//", "////"},
      {"range with atoms", "A/10-20/CA", "//A/10.-20./CA"},
      {"full form comes back unchanged", "/1/A,B/10.A(ALA,GLY)-20.B/CA,CB[C,N]:A;q<0.5",
       "/1/A,B/10.A(ALA,GLY)-20.B/CA,CB[C,N]:A;q<0.5"},
      {"metals are listed as the non-metals left out", "[metals]",
       "//*//[!X,H,He,B,C,N,O,F,Ne,Si,P,S,Cl,Ar,As,Se,Br,Kr,Te,I,Xe,At,Rn,Ts,Og,D]"},
      {"elements alone", "[C,N]", "//*//[C,N]"},
      {"entity list before the conditions", ";q<1;polymer", "//*//;polymer;q<1"},
      {"a condition alone", ";b>30", "//*//;b>30"},
      {"any insertion code at one number", "//A/10.*", "//A/10.*/"},
      {"a lone sign is residue zero", "//A/-", "//A/0.-/"},
      {"a double sign", "//A/--5", "//A/0.--5./"},
      {"extreme numbers are no bound", "//A/2147483647", "//A//"},
      {"the lowest number is no bound", "//A/-2147483648", "//A//"},
      {"open start with an end", "A/*-10", "//A/*-10./"},
      {"insertion code on an open number", "//A/*.A", "//A/*.A/"},
      {"negative residue at the start", "-5", "//*/-5./"},
      {"insertion code without the dot", "/1/A/10X/", "/1/A/10.X/"},
      {"residue names in every chain", "(ALA,GLY)", "//*/(ALA,GLY)/"},
      {"names after a list close are skipped with dot and star", "//A/(ALA).*", "//A/(ALA)/"},
      {"negated chains", "!A", "//!A//"},
      {"blank and hyphen inside chain names", "A B,A-B", "//A B,A-B//"},
      {"atom part first", "CA:B", "//*//CA:B"},
      {"element spellings", "[ C]", "//*//[C]"},
      {"punctuation after a letter", "[C*]", "//*//[C]"},
      {"lower case symbol", "[fe,x,d]", "//*//[X,Fe,D]"},
      {"a star in the element list is no element test", "[*C]", "//*//"},
      {"text after the element list is ignored", "[C]x:A", "//*//[C]"},
      {"all non-metals and all metals", "[!metals,nonmetals]", "//*//[!metals,nonmetals]"},
      {"every element", "[metals,nonmetals]", "//*//[metals,nonmetals]"},
      {"spaces around a condition", ";b > 1 ;q<2", "//*//;b>1;q<2"},
      {"later entity list wins", ";polymer;solvent", "//*//;solvent"},
      {"negated entity list", ";!polymer", "//*//;!polymer"},
      {"trimmed entity section", "; polymer ", "//*//;polymer"},
      {"general number form", ";q<1.5e-7;b=1234567890", "//*//;q<1.5e-07;b=1.23456789e+09"},
  };
  for (const CidCase& c : cases) EXPECT_EQ(canonical(c.cid), c.written) << c.name;
}

// An open bound without a letter code selects the same whether its code is
// ' ' or '*'.
CidSeqBound settled(CidSeqBound b) {
  // Bounded numbers are left alone, because there the codes differ: 10 is written as "10." and
  // 10.* keeps its star.
  if (!b.bounded() && b.icode == ' ') b.icode = '*';
  return b;
}

// Bounds keep their insertion codes and an open start stays open, so the
// written text selects what the selection did.
TEST(CidText, CanonicalTextReadsBackAsTheSameSelection) {
  // Comparing the two written texts would miss a bound that to_cid drops both times, so the bounds
  // themselves are compared too.
  for (const char* cid : {"/3/A/5.-7.B/N,CA[!C,N]:B;!solvent;b<2", "//*/-10./", "[!metals,nonmetals]",
                          "//A/10.*", "//A/*-20", "//A/5-12.*", "//A/*.B-3", "//A/*.C"}) {
    auto first = BioSelection::from_cid(cid);
    ASSERT_TRUE(first) << cid;
    auto again = BioSelection::from_cid(first->to_cid());
    ASSERT_TRUE(again) << cid;
    EXPECT_EQ(settled(again->residue_start), settled(first->residue_start)) << cid;
    EXPECT_EQ(settled(again->residue_end), settled(first->residue_end)) << cid;
    EXPECT_EQ(again->to_cid(), first->to_cid()) << cid;
  }
}

// Parts that are left out select everything: model 0 is any model, and both residue bounds are
// open with '*' as insertion code.
TEST(CidText, DefaultsOfOmittedParts) {
  auto s = BioSelection::from_cid("A");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->model, 0);
  EXPECT_TRUE(s->residue_names.all);
  EXPECT_EQ(s->residue_start, (CidSeqBound{kSeqOpenBelow, '*'}));
  EXPECT_EQ(s->residue_end, (CidSeqBound{kSeqOpenAbove, '*'}));
  EXPECT_FALSE(s->elements);

  // Two slashes give a chain list that is present but empty. It names the blank chain and must
  // stay distinct from the list that accepts all chains.
  auto empty_chains = BioSelection::from_cid("//");
  ASSERT_TRUE(empty_chains);
  EXPECT_FALSE(empty_chains->chains.all);
  EXPECT_EQ(empty_chains->chains.text, "");

  auto kinds = BioSelection::from_cid(";!polymer");
  ASSERT_TRUE(kinds);
  // Polymer is entry 1 of the array, and the negated list sets the other five, including entry 0.
  EXPECT_EQ(kinds->entity_kinds, (std::array<bool, 6>{true, false, true, true, true, true}));
}

// The third argument, -7, is the number used when the text gives none, and end is the offset where
// reading stopped. "*.A" and ".A" both give {-7, 'A'}, while "+5" and "x" use no characters. "-"
// gives 0 but also stays at offset 0, so the caller can still read it as a range dash.
TEST(CidText, SequenceBounds) {
  struct Case {
    const char* text;
    CidSeqBound bound;
    size_t end;
  } cases[] = {
      {"10", {10, ' '}, 2}, {"10A", {10, 'A'}, 3},   {"10.A", {10, 'A'}, 4}, {"10.*", {10, '*'}, 4},
      {"*", {-7, '*'}, 1},  {"*.A", {-7, 'A'}, 3},   {".A", {-7, 'A'}, 2},   {"-", {0, ' '}, 0},
      {"+5", {-7, ' '}, 0}, {"-12/", {-12, ' '}, 3}, {"x", {-7, ' '}, 0},
  };
  for (const Case& c : cases) {
    auto read = parse_cid_seq_bound(c.text, 0, -7);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->bound, c.bound) << c.text;
    EXPECT_EQ(read->position, c.end) << c.text;
  }
  // A number outside the 32-bit range is an error and is not clamped to an open bound.
  auto too_large = parse_cid_seq_bound("99999999999", 0, 0);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), "CID sequence number out of representable range: 99999999999");
}

TEST(CidText, RejectedTextsSayWhatAndWhere) {
  // The message names the part that failed and, where there is a position, the text from there on.
  // In "**" the first star is a complete list, so the second one is refused. "[Qq]" has the form
  // of a symbol but names no element, whereas "[CAX]" fails on its form. 2147483648 is one past
  // the largest number, which itself is accepted as an open bound.
  const std::pair<const char*, const char*> cases[] = {
      {"/x/A", "Invalid selection syntax (at model number): /x/A"},
      {"/1a", "Invalid selection syntax (at model number): /1a"},
      {"/1 ", "Invalid selection syntax (at model number): /1 "},
      {"/1*", "Invalid selection syntax (at model number): /1*"},
      {"/1/A/10+/", "Invalid selection syntax (at residue): /1/A/10+/"},
      {"//A/ 10", "Invalid selection syntax (at residue): //A/ 10"},
      {"//A/+10", "Invalid selection syntax (at residue): //A/+10"},
      {"A(ALA)", "Invalid selection syntax (at residue): A(ALA)"},
      {"(ALA", "Invalid selection syntax (at residue): (ALA"},
      {"/1/A/(ALA", "Invalid selection syntax ('/' in a list): /1/A/(ALA"},
      {"/1/A/(AL-A)", "Invalid selection syntax ('-' in a list) near \"-A)\": /1/A/(AL-A)"},
      {"/1/A(x)/10", "Invalid selection syntax ('(' in a list) near \"(x)/10\": /1/A(x)/10"},
      {"A.B", "Invalid selection syntax ('.' in a list) near \".B\": A.B"},
      {"A,!B", "Invalid selection syntax ('!' in a list) near \"!B\": A,!B"},
      {"**", "Invalid selection syntax ('*' in a list) near \"*\": **"},
      {"[C,N", "Invalid selection syntax (no matching ']'): [C,N"},
      {"[Qq]", "Invalid selection syntax (invalid element in [...]): [Qq]"},
      {"[Xx]", "Invalid selection syntax (invalid element in [...]): [Xx]"},
      {"[]", "Invalid selection syntax in [...]: []"},
      {"[!]", "Invalid selection syntax in [...]: [!]"},
      {"[C,]", "Invalid selection syntax in [...]: [C,]"},
      {"[CAX]", "Invalid selection syntax in [...]: [CAX]"},
      {"[Uuo]", "Invalid selection syntax in [...]: [Uuo]"},
      {";q<x", "Invalid selection syntax (expected number) near \"x\": ;q<x"},
      {";b>=1", "Invalid selection syntax (expected number) near \"=1\": ;b>=1"},
      {";q<0.5x", "Invalid selection syntax near \"x\": ;q<0.5x"},
      {";Q<1", "Invalid selection syntax near \"Q<1\": ;Q<1"},
      {";q x<1", "Invalid selection syntax near \"x<1\": ;q x<1"},
      {";water", "Invalid selection syntax at water: ;water"},
      {";polymer ,solvent", "Invalid selection syntax at polymer : ;polymer ,solvent"},
      {";", "Invalid selection syntax at : ;"},
      {";q<1;", "Invalid selection syntax at : ;q<1;"},
      {"/-2147483649", "CID sequence number out of representable range: -2147483649"},
      {"/1/A/99999999999", "CID sequence number out of representable range: 99999999999"},
      {"//A/2147483648", "CID sequence number out of representable range: 2147483648"},
  };
  for (const auto& [cid, message] : cases) EXPECT_EQ(canonical(cid), std::string("error: ") + message) << cid;
}

TEST(CidText, NearPartShowsEightBytesAndReplacesACutCharacter) {
  // "é" is two bytes; the eighth byte from the refused one cuts it.
  const std::string cid = "A.bcdefg\xC3\xA9";
  // ".bcdefg" is seven bytes and the eighth is the first half of the last character, so the
  // excerpt ends in U+FFFD (EF BF BD). The full text after the colon is repeated unchanged.
  EXPECT_EQ(canonical(cid),
            "error: Invalid selection syntax ('.' in a list) near \".bcdefg\xEF\xBF\xBD\": " + cid);
  // A residue number takes one insertion code, so the second dot is refused.
  auto e = BioSelection::from_cid("//A/1.B.C");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind(), "Syntax");
}

}  // namespace
}  // namespace brevantis::bio
