/*
 * Feeds CX blocks straight to the reader, without a molecule, and checks the records and errors
 * that come out. parse_cx_extensions returns what it could read together with a completeness flag
 * and a diagnostic, and finish_cx_parse turns that into either a result or an error. Records keep
 * the order of the text, so the tests address them by index. Separators may become records of
 * their own, which shifts those indices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smiles/cx/parse.hpp"

namespace brevantis::smiles::cx {
namespace {

// Runs both steps, reading and finishing. A failure is recorded and an empty result returned, so a
// test that then indexes into records should check the error printed here first.
CxParsed parse_ok(std::string_view block, std::optional<CxAtomWindow> window = std::nullopt) {
  auto parsed = finish_cx_parse(parse_cx_extensions(block, window));
  EXPECT_TRUE(parsed) << block << ": " << (parsed ? "" : parsed.error().message());
  return parsed ? *parsed : CxParsed{};
}

struct Malformed {
  std::string_view block;
  std::string_view error;  // "{message} at byte {offset}"
};

TEST(CxParse, MalformedBlocksFailWithMessageAndOffset) {
  // The offset is not always the place where reading stopped. An unclosed coordinate list reports
  // its opening parenthesis, byte 1 of "|(1,2", while an unclosed label list reports the end of
  // the text, byte 5 of "|$a;b". The character code 4294967296 is one more than 32 bits can hold,
  // and its offset is the start of the escape.
  const Malformed cases[] = {
      {"|", "failure parsing CXSMILES extensions at byte 1"},
      {"(0,0)|", "CXSMILES extension does not start with | at byte 0"},
      {"|$a;b", "unterminated CX atom record at byte 5"},
      {"|(1,2", "unterminated CX coordinate record at byte 1"},
      {"|&1:1,2,1|", "failure parsing CXSMILES extensions at byte 9"},
      {"|^8:0|", "invalid CX radical marker at byte 2"},
      {"|^1:0,", "invalid CX integer at byte 6"},
      {"|rb:0:1|", "unrecognized CX ring-bond count at byte 7"},
      {"|$a&#59b$|", "failure parsing CXSMILES extensions: quoted block not terminated with ';' at byte 3"},
      {"|$&#4294967296;$|", "invalid CX character code at byte 2"},
      {"|atomProp:0.p.v", "unterminated CX atomProp record at byte 15"},
      {"|foo|", "expected ':', found CX syntax mismatch at byte 3"},
      {"|w:|", "invalid CX wedge record at byte 3"},
      {"|wX:0.1|", "invalid CX wedge marker at byte 2"},
      {"|c1|", "invalid CX double-bond stereo record at byte 1"},
      {"|C:1|", "expected '.', found CX syntax mismatch at byte 4"},
      {"|LN:1:1", "expected '.' in CX link node at byte 7"},
      {"|LN:1", "expected ':' in CX link node at byte 5"},
      {"|SgD:0:name", "parse_data_sgroup_attr: first >= last at byte 11"},
      {"|Sg:srs:1|", "unknown CX polymer SGroup type at byte 8"},
      {"|SgH:0:1,Sg:n:2|", "invalid CX integer at byte 9"},
      {"|m:0,3|", "improperly formatted m: block at byte 4"},
      {"|Z:1", "failure parsing CXSMILES extensions at byte 4"},
  };
  for (const auto& c : cases) {
    auto parsed = finish_cx_parse(parse_cx_extensions(c.block));
    ASSERT_FALSE(parsed) << c.block;
    EXPECT_EQ(parsed.error().message(), c.error) << c.block;
  }
}

TEST(CxParse, RepeatedStereoAtomCarriesItsDiagnostic) {
  // Without finish_cx_parse the partial result stays visible, with the repeated atom and a more
  // precise text than the general failure message.
  const auto ext = parse_cx_extensions("|&1:1,2,1|");
  EXPECT_EQ(ext.duplicate_stereo_atom, 1u);
  EXPECT_EQ(ext.diagnostic, "Atom 1 appears more than once in stereo group specification!");
  // Across records the reader does not check; the lowering does.
  EXPECT_TRUE(parse_cx_extensions("|&1:1,2,&2:1|").complete);
}

TEST(CxParse, AtomAndBondFields) {
  auto p = parse_ok(
      "|(1,2,;3,4,0.5),$;H$,$_AV:x&#59;y$,^3:0,2,^1:5,C:1.0,H:2.1,Z:3,o1:1,2,&:3,a:4,"
      "wU:1.2,wD:3.4,w:5.6,ctu:7|");
  // The count includes separators kept as Unparsed records, while the two neighbouring radical
  // markers share one record. Adding a field to the text therefore moves the indices below.
  ASSERT_EQ(p.records.size(), 17u);
  const auto& coords = std::get<Coordinates>(p.records[0]);
  ASSERT_EQ(coords.rows.size(), 2u);
  EXPECT_EQ(coords.rows[1], (CxCoordinateRow{true, 3, 4, 0.5}));
  // The height 0.5 in the second row is enough to make the whole set three-dimensional.
  EXPECT_TRUE(coords.is_3d);
  EXPECT_TRUE(std::holds_alternative<Unparsed>(p.records[1]));  // the "," after ")"
  EXPECT_EQ(std::get<AtomLabels>(p.records[2]).entries,
            (std::vector<std::optional<std::string>>{std::nullopt, "H"}));
  EXPECT_EQ(std::get<AtomValues>(p.records[4]).entries[0], "x;y");
  // The marker digit is not the electron count: ^3 gives atoms 0 and 2 two electrons each, and ^1
  // gives atom 5 one.
  EXPECT_EQ(std::get<Radicals>(p.records[6]).items, (std::vector<RadicalItem>{{0, 2}, {2, 2}, {5, 1}}));
  // C: and H: share a record type and differ in its last field, 0 for C: and 1 for H:.
  EXPECT_EQ(std::get<CoordinateBonds>(p.records[7]), (CoordinateBonds{{{1, 0}}, 0}));
  EXPECT_EQ(std::get<CoordinateBonds>(p.records[8]), (CoordinateBonds{{{2, 1}}, 1}));
  EXPECT_EQ(std::get<ZeroBonds>(p.records[9]).bonds, (std::vector<uint64_t>{3}));
  EXPECT_EQ(std::get<EnhancedStereo>(p.records[10]), (EnhancedStereo{{1, 2}, 1, 1}));
  // A stereo group written without a number gets 0. The last field holds the kind: 1 for o, 2 for
  // &, 0 for a.
  EXPECT_EQ(std::get<EnhancedStereo>(p.records[11]), (EnhancedStereo{{3}, 0, 2}));
  EXPECT_EQ(std::get<EnhancedStereo>(p.records[12]), (EnhancedStereo{{4}, 0, 0}));
  EXPECT_EQ(std::get<Wedges>(p.records[13]).items[0], (WedgeItem{1, 2, 1, 1}));
  EXPECT_EQ(std::get<Wedges>(p.records[14]).items[0], (WedgeItem{3, 4, 3, 2}));
  EXPECT_EQ(std::get<Wedges>(p.records[15]).items[0], (WedgeItem{5, 6, 2, 0}));
  EXPECT_EQ(std::get<DoubleBondStereo>(p.records[16]), (DoubleBondStereo{{7}, 0}));
  p = parse_ok("|c:8,t:9,atomProp:x0.p.v:1.q.&#46;:2..v|");
  EXPECT_EQ(std::get<DoubleBondStereo>(p.records[0]), (DoubleBondStereo{{8}, 1}));
  EXPECT_EQ(std::get<DoubleBondStereo>(p.records[1]), (DoubleBondStereo{{9}, 2}));
  // The entry "2..v" has an empty name and yields no item. The escape &#46; is decoded after the
  // split at dots, so it can stand for a dot inside a value.
  EXPECT_EQ(std::get<AtomProperties>(p.records[2]).items,
            (std::vector<AtomPropertyItem>{{"p", "v", 0}, {"q", ".", 1}}));
}

TEST(CxParse, CoordinateEntriesAndWindow) {
  // A height of 0.001 still counts as flat, so the test for three dimensions has a tolerance.
  EXPECT_FALSE(std::get<Coordinates>(parse_ok("|(1,2,0.001)|").records[0]).is_3d);
  // One semicolon alone gives a single row without coordinates, while empty parentheses give no
  // rows.
  EXPECT_EQ(std::get<Coordinates>(parse_ok("|(;)|").records[0]).rows, (std::vector<CxCoordinateRow>{{}}));
  EXPECT_TRUE(std::get<Coordinates>(parse_ok("|()|").records[0]).rows.empty());
  const auto windowed = parse_ok("|(1,2,;3,4,)|", CxAtomWindow{0, 1});
  // Atom 1 lies outside the window {0, 1}, but its row stays as an absent one, so later rows keep
  // their positions.
  EXPECT_FALSE(std::get<Coordinates>(windowed.records[0]).rows[1].present);
  const auto two = parse_ok("|(0,0,),(1,1,)|");
  // The ordinal counts coordinate sets, not records: the second set is record 2 and has ordinal 1.
  EXPECT_EQ(std::get<Coordinates>(two.records[2]).ordinal, 1u);
}

TEST(CxParse, GroupAndLinkNodeFields) {
  auto p =
      parse_ok("|LN:1:1.3,3:2.5.2.4,SgD:0,1:name:42::::,Sg:n:2,1,0::ht:3:4:,m:0:3.4.5,6:7,SgH:0:1.2,3:4|");
  EXPECT_EQ(std::get<LinkNodes>(p.records[0]).items,
            (std::vector<LinkNodeItem>{{false, 0, 0, 1, 1, 3}, {true, 2, 4, 3, 2, 5}}));
  const auto& data = std::get<DataSGroup>(p.records[1]);
  EXPECT_EQ(data.atoms, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(data.field_name, "name");
  EXPECT_EQ(data.data_fields, "42");
  const auto& poly = std::get<PolymerSGroup>(p.records[3]);
  // Atoms stay in the order of the text, 2, 1, 0, and are not sorted.
  EXPECT_EQ(poly, (PolymerSGroup{"n", {2, 1, 0}, "", "ht", {3}, {4}}));
  // Items hold the listed atoms first and the atom before the colon last.
  EXPECT_EQ(std::get<VariableAttachments>(p.records[5]).items,
            (std::vector<AttachmentItem>{{{3, 4, 5}, 0}, {{7}, 6}}));
  EXPECT_EQ(std::get<SGroupHierarchy>(p.records[6]).items,
            (std::vector<HierarchyItem>{{{1, 2}, 0}, {{4}, 3}}));
  EXPECT_EQ(std::get<DataSGroup>(parse_ok("|SgD:0:a:b:c:d:e:(1.0,2.0)|").records[0]).coords, "(1.0,2.0");
}

TEST(CxParse, UnknownTextBecomesUnparsedUpToTheNextField) {
  const auto p = parse_ok("|xyz,c:1|");
  ASSERT_EQ(p.records.size(), 2u);
  // The skipped text includes the comma, and reading resumes at "c:".
  EXPECT_EQ(std::get<Unparsed>(p.records[0]).text, "xyz,");
  // Both bars count as consumed, which makes 9 bytes here and 2 for an empty block.
  EXPECT_EQ(p.consumed, 9u);
  EXPECT_EQ(parse_ok("||").consumed, 2u);
}

}  // namespace
}  // namespace brevantis::smiles::cx
