/*
 * Checks conformer, stereo group and sgroup records against literal bytes in two encodings, and
 * against the exact message when bytes are refused. In the wire form a byte from 80 up holds an
 * item count, one from C0 up a small integer, and FF announces a varint; a record is a sequence of
 * tag and value pairs, so its count is twice its number of fields. The storage form is an entry
 * count followed by bare tags and values. The wire reader skips unknown tags, while the storage
 * reader refuses them. Storage is only read here; wire is also written.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "archive/records/conformer.hpp"
#include "archive/records/sgroup.hpp"
#include "archive/records/stereo_group.hpp"
#include "archive_test_util.hpp"

namespace brevantis::archive::records {
namespace {

using namespace testing;

using Cases = std::vector<std::pair<std::string, std::string>>;

// The got strings are computed while the braced list is built, before the first comparison.
// EXPECT_EQ does not end the loop, so one run reports all mismatches.
void expect_all(const Cases& cases) {
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ConformerRecordCodec, HasItsBytesInAnyEntryOrder) {
  // On the wire this is 88 for four pairs, C0 C1 for tag 0 with value 1, and C1 81 83 C0 C0 C0 for
  // tag 1 with a list of one point of three zeros. C2 C1 is the true flag and C3 80 the empty
  // list.
  const Conformer3 c3{1, {{0.0, 0.0, 0.0}}, true, {}};
  EXPECT_EQ(wire_hex(c3), "88 C0 C1 C1 81 83 C0 C0 C0 C2 C1 C3 80");
  // The tags come in the order 3, 1, 0, 2 in both strings, so a reader that assumed ascending tags
  // would fail.
  EXPECT_EQ(read_wire<Conformer3>(hex("88 C3 80 C1 81 83 C0 C0 C0 C0 C1 C2 C1")).value(), c3);
  EXPECT_EQ(read_storage<Conformer3>(hex("04 03 00 01 01 03 00 00 00 00 01 02 01")).value(), c3);
  const Conformer2 c2{0, {{0.0, 1.5}}, {}};
  // A double travels as a varint of its 64 bits: 1.5 is 3FF8000000000000, which gives seven 80
  // bytes for the low 49 zero bits, then FC and 3F. On the wire the same varint follows an FF
  // prefix.
  EXPECT_EQ(read_storage<Conformer2>(hex("03 00 00 01 01 02 00 80 80 80 80 80 80 80 FC 3F 02 00")).value(), c2);

  // NaN is unequal to itself under the built-in ==, so the round trip below can pass only if
  // record equality does not rest on plain double comparison.
  const double nan = std::bit_cast<double>(uint64_t{0x7FF0000000000001});
  const Conformer2 odd{7, {{-0.0, nan}, {1e300, -2.25}}, {{Bytes{'a'}, Bytes{0xFF}}, {Bytes{}, Bytes{'z'}}}};
  EXPECT_EQ(read_wire<Conformer2>(hex(wire_hex(odd))).value(), odd);
  // Tag 1 twice: the second list is kept.
  EXPECT_EQ(read_wire<Conformer2>(hex("88 C0 C0 C1 81 82 C0 C0 C1 81 82 C0 FF 80 80 80 80 80 80 80 FC 3F C2 80"))
                .value(),
            c2);
  const Conformer2 empty{};
  EXPECT_EQ(read_wire<Conformer2>(hex("86 C0 C0 C1 80 C2 80")).value(), empty);
}

TEST(ConformerRecordCodec, RefusesMissingFieldsWrongPointsAndDimensions) {
  // A missing field is reported by the lowest absent tag, so an empty map fails at tag 0. A point
  // with too few coordinates gives the length message, one with too many the capacity message. Key
  // and value pairs carry their own item count in storage: 01 runs out before the value and 03
  // leaves an item unread, and both are refused.
  expect_all({
      {storage_outcome<Conformer2>("04 00 00 01 00 02 00 03 00"), "Type Conformer2 is missing invalid field tag 3"},
      {wire_outcome<Conformer2>("88 C0 C0 C1 80 C2 80 C3 80"), "ok"},
      {storage_outcome<Conformer2>("00"), "Type Conformer2 expected tag 0"},
      {wire_outcome<Conformer2>("84 C0 C0 C2 80"), "Type Conformer2 expected tag 1"},
      {storage_outcome<Conformer3>("04 00 00 01 01 02 00 00 02 00 03 00"),
       "Array with length 2 does not have the expected 3 number of elements"},
      {storage_outcome<Conformer3>("04 00 00 01 01 04 00 00 00 00 02 00 03 00"), "Out of capacity when constructing array"},
      {storage_outcome<Conformer3>("04 00 00 01 00 02 02 03 00"), "Bad boolean byte 0x02"},
      {storage_outcome<Conformer2>("03 00 00 01 00 02 01 01 01 61"), "No remaining elements"},
      {storage_outcome<Conformer2>("03 00 00 01 00 02 01 03 00 00 00"), "Caller did not decode all available map entries"},
      {wire_outcome<Conformer2>("86 C0 C0 C1 80 C2 81 81 80"), "No more tuple elements to decode"},
      {wire_outcome<DimensionRecord>("C0"), "Type DimensionRecord received invalid variant tag 0"},
      {storage_outcome<DimensionRecord>("01"), "Type DimensionRecord received invalid variant tag 1"},
      {storage_outcome<DimensionRecord>("03"), "ok"},
  });
  EXPECT_EQ(wire_hex(DimensionRecord::TwoD), "C2");
}

TEST(StereoRecordCodec, HasItsBytesAndJudgesItsFields) {
  const StereoRecord g{std::nullopt, 1, StereoGroupKindRecord::And, {2, 5}, {}};
  // An absent optional is written as the empty sequence 80, so its tag stays and the count is 8A,
  // ten items for five fields. And is variant 2, and the list {2, 5} becomes 82 C2 C5.
  EXPECT_EQ(wire_hex(g), "8A C0 80 C1 C1 C2 C2 C3 82 C2 C5 C4 80");
  EXPECT_EQ(read_storage<StereoRecord>(hex("05 00 00 01 01 02 02 03 02 02 05 04 00")).value(), g);
  // The tags run from 4 down to 0. The last byte is the presence byte of tag 0, and 02 reads as
  // absent just as 00 does.
  EXPECT_EQ(read_storage<StereoRecord>(hex("05 04 00 03 02 02 05 02 02 01 01 00 02")).value(), g);
  const StereoRecord h{7, 300, StereoGroupKindRecord::Or, {}, {1, 200}};
  EXPECT_EQ(read_wire<StereoRecord>(hex(wire_hex(h))).value(), h);
  // Leaving out tag 0 is an error although the field is optional: absence has to be spelled out as
  // C0 80. The last case is a varint whose fifth byte still has its continuation bit set.
  expect_all({
      {wire_outcome<StereoRecord>("88 C1 C1 C2 C2 C3 80 C4 80"), "Type StereoRecord expected tag 0"},
      {storage_outcome<StereoRecord>("05 00 00 01 01 02 03 03 00 04 00"),
       "Type StereoGroupKindRecord received invalid variant tag 3"},
      {storage_outcome<StereoRecord>("06 00 00 01 01 02 02 03 00 04 00 05 00"),
       "Type StereoRecord is missing invalid field tag 5"},
      {wire_outcome<StereoRecord>("8C C0 80 C1 C1 C2 C2 C3 80 C4 80 C5 80"), "ok"},
      {storage_outcome<StereoRecord>("05 00 00 01 FF FF FF FF 80"), "Bits overflow"},
  });
}

// Every optional absent, every list empty.
constexpr std::string_view kDataGroup =
    "B0 C0 C0 C1 80 C2 80 C3 82 C0 80 C5 80 C6 80 C7 80 C8 80 C9 80 CA 80 CB 80 CC 80 CD 80 CE 80 CF 80 D0 80 D1 80 "
    "D2 80 D3 80 D4 80 D5 80 D6 80 D7 80 D8 80";

// Only the first match is replaced, and callers rely on that: in the storage string 18 is both the
// leading entry count and the last tag, and the count is the one to patch. A pattern that is not
// found is reported by EXPECT_NE, and then replace throws std::out_of_range for npos.
std::string with(std::string_view base, std::string_view from, std::string_view to) {
  std::string s(base);
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

// The label byte E9 is not valid UTF-8 by itself, so the round trip needs text to be carried as
// raw bytes. Absent and present members are mixed inside data and attach_points.
SGroup full_group() {
  SGroup g;
  g.id = 3;
  g.sequence_id = 9;
  g.kind = SGroupKindRecord{14, Bytes{'a', 'b', 'c'}};
  g.atoms = {0, 1, 2};
  g.bonds = {4};
  g.bond_roles = {{4, BondRoleRecord::Crossing}, {6, BondRoleRecord::Contained}};
  g.parent_atoms = {1};
  g.parent = 0;
  g.label = Bytes{0xE9};
  g.connection = ConnectionRecord{3, Bytes{'x'}};
  g.subtype = Bytes{'A', 'L', 'T'};
  g.bracket_style = BracketRecord{2, {}};
  g.class_ = Bytes{'A', 'A'};
  g.component_number = 2;
  g.display = GroupDisplay{{{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}}, std::array<double, 2>{0.5, -0.5}, Bytes{'t'}};
  g.data = GroupData{Bytes{'M', 'W'}, std::nullopt, std::nullopt, Bytes{'F'}, Bytes{'g'}, std::nullopt,
                     Bytes{'<'}, {Bytes{'1', '8'}, Bytes{}}};
  g.attach_points = {{2, std::nullopt, Bytes{'1'}, std::nullopt}, {5, 7, std::nullopt, 2}};
  g.cstates = {{5, {0, 0, 1}}};
  g.props = {{Bytes{'k'}, Value{std::vector<int32_t>{-1}}}};
  g.data_fields = {Bytes{'d'}};
  g.head_crossing_bonds = {4};
  g.crossing_bond_correspondence = {4, 6};
  return g;
}

TEST(SGroupRecordCodec, HasItsBytesAndRoundTripsEveryField) {
  // B0 is 48 items, so 24 pairs: tags 0 to 3 and 5 to 24, with no tag 4. The default kind is 82 C0
  // 80, variant 0 with an empty payload.
  SGroup data;
  EXPECT_EQ(wire_hex(data), kDataGroup);
  EXPECT_EQ(read_wire<SGroup>(hex(kDataGroup)).value(), data);
  // Variant 14 carries its bytes as a pack: 44 announces four bytes, which are the storage form 03
  // 61 62 63 of the string. An empty string still takes a pack, 41 00.
  EXPECT_EQ(wire_hex(SGroupKindRecord{14, Bytes{'a', 'b', 'c'}}), "82 CE 44 03 61 62 63");
  EXPECT_EQ(wire_hex(SGroupKindRecord{14, {}}), "82 CE 41 00");
  const SGroup full = full_group();
  EXPECT_EQ(read_wire<SGroup>(hex(wire_hex(full))).value(), full);
  // Label bytes travel as a list of integers, and E9 (233) is too large for the one-byte form: FF,
  // then the varint E9 01.
  EXPECT_NE(wire_hex(full).find("FF E9 01"), std::string::npos);
  // 18 is 24 entries. The kind under tag 3 takes two zero bytes, the variant and its payload
  // count; the loop adds tags 5 to 24 with one zero byte apiece.
  std::string storage = "18 00 00 01 00 02 00 03 00 00";
  for (int tag = 5; tag <= 24; ++tag) storage += fmt::format(" {:02X} 00", tag);
  EXPECT_EQ(read_storage<SGroup>(hex(storage)).value(), data);
}

TEST(SGroupRecordCodec, JudgesTagsKindsConnectionsAndRoles) {
  // The edits for superatom, generic and roles add data that the wire reader must pass over: an
  // unknown tag 7 in a variant's payload map, a fifth byte inside a pack, and a third item in a
  // bond role tuple.
  SGroup superatom;
  superatom.kind.variant = 1;
  EXPECT_EQ(read_wire<SGroup>(hex(with(kDataGroup, "C3 82 C0 80", "C3 82 C1 82 C7 C0"))).value(), superatom);
  SGroup generic;
  generic.kind = SGroupKindRecord{14, Bytes{'a', 'b', 'c'}};
  EXPECT_EQ(read_wire<SGroup>(hex(with(kDataGroup, "C3 82 C0 80", "C3 82 CE 45 03 61 62 63 00"))).value(), generic);
  SGroup connected;
  connected.connection = ConnectionRecord{3, Bytes{'A', 'B', 'C'}};
  EXPECT_EQ(read_wire<SGroup>(hex(with(kDataGroup, "CB 80", "CB 81 82 C3 44 03 41 42 43"))).value(), connected);
  SGroup roles;
  roles.bond_roles = {{5, BondRoleRecord::Contained}};
  EXPECT_EQ(read_wire<SGroup>(hex(with(kDataGroup, "C7 80", "C7 81 83 C5 C1 C7"))).value(), roles);
  SGroup labelled;
  labelled.label = Bytes{'b'};
  // B2 is 50 items, which makes room for the appended pair. Tag 10 now occurs twice, first absent
  // and then 'b', and the later value wins.
  EXPECT_EQ(read_wire<SGroup>(hex(with(kDataGroup, "B0", "B2") + " CA 81 81 FF 62")).value(), labelled);
  std::string storage = "18 00 00 01 00 02 00 03 00 00";
  for (int tag = 5; tag <= 24; ++tag) storage += fmt::format(" {:02X} 00", tag);
  // Where a whole field is added or removed, the count changes with it (B2 or AE on the wire, 19
  // in storage), so the tag itself decides the outcome. BF 02 spells the same count as 82, but
  // outside the tag byte, and the kind reader takes only the inline form.
  expect_all({
      {wire_outcome<SGroup>(with(kDataGroup, "B0", "AE").substr(0, kDataGroup.size() - 6)), "Type SGroup expected tag 24"},
      {wire_outcome<SGroup>(with(with(kDataGroup, "B0", "AE"), " D4 80", "")), "Type SGroup expected tag 20"},
      {wire_outcome<SGroup>("84 C0 C0 C5 80"), "Type SGroup expected tag 1"},
      {wire_outcome<SGroup>(with(kDataGroup, "B0", "B2") + " C4 81 C0"), "ok"},
      {wire_outcome<SGroup>(with(kDataGroup, "B0", "B2") + " D9 80"), "ok"},
      {storage_outcome<SGroup>(with(storage, "18", "19") + " 04 00"), "Type SGroup is missing invalid field tag 4"},
      {storage_outcome<SGroup>(with(storage, "18", "19") + " 19 00"), "Type SGroup is missing invalid field tag 25"},
      {wire_outcome<SGroup>(with(kDataGroup, "C3 82 C0 80", "C3 82 CF 80")),
       "Type SGroupKindRecord received invalid variant tag 15"},
      {wire_outcome<SGroup>(with(kDataGroup, "C3 82 C0 80", "C3 82 C1 81 C0")),
       "Expected even length for pair sequence, but got 1"},
      {wire_outcome<SGroup>(with(kDataGroup, "C3 82 C0 80", "C3 BF 02 C0 80")),
       "Expected Sequence but was Tag { kind: Sequence, data: None }"},
      {wire_outcome<SGroup>(with(kDataGroup, "C3 82 C0 80", "C3 82 CE 80")),
       "Expected length prefix for pack, but got Sequence"},
      {wire_outcome<SGroup>(with(kDataGroup, "CB 80", "CB 81 82 C4 80")),
       "Type ConnectionRecord received invalid variant tag 4"},
      {wire_outcome<SGroup>(with(kDataGroup, "C7 80", "C7 81 82 C5 C2")), "Type BondRoleRecord received invalid variant tag 2"},
      {wire_outcome<SGroup>(with(kDataGroup, "C7 80", "C7 81 81 C5")), "No more tuple elements to decode"},
      {storage_outcome<SGroup>(with(storage, "03 00 00", "03 00 01")), "Caller did not decode all available map entries"},
      {storage_outcome<SGroup>(with(storage, "03 00 00", "03 0F 00")), "Type SGroupKindRecord received invalid variant tag 15"},
      {storage_outcome<SGroup>(with(storage, "07 00", "07 01 03 05 01 00")),
       "Caller did not decode all available map entries"},
      {storage_outcome<SGroup>(with(storage, "07 00", "07 01 01 05")), "No remaining elements"},
  });
}

TEST(SGroupDetailCodec, HasItsBytesInBothEncodings) {
  const GroupDisplay none{};
  EXPECT_EQ(wire_hex(none), "86 C0 80 C1 80 C2 80");
  EXPECT_EQ(read_storage<GroupDisplay>(hex("03 00 00 01 00 02 00")).value(), none);
  EXPECT_EQ(read_storage<GroupDisplay>(hex("03 02 00 00 00 01 00")).value(), none);
  GroupDisplay bracket;
  bracket.brackets.push_back({});
  // The nested arrays carry their own counts: 83 for three points, then 83 C0 C0 C0 for the
  // coordinates of one point.
  EXPECT_EQ(wire_hex(bracket), "86 C0 81 83 83 C0 C0 C0 83 C0 C0 C0 83 C0 C0 C0 C1 80 C2 80");
  EXPECT_EQ(read_storage<GroupDisplay>(hex("03 00 01 03 03 00 00 00 03 00 00 00 03 00 00 00 01 00 02 00")).value(),
            bracket);
  GroupDisplay tagged;
  tagged.display_tag = Bytes{'b'};
  EXPECT_EQ(read_wire<GroupDisplay>(hex("88 C0 80 C1 80 C2 81 81 FF 61 C2 81 81 FF 62")).value(), tagged);
  const GroupData data{};
  EXPECT_EQ(wire_hex(data), "90 C0 80 C1 80 C2 80 C3 80 C4 80 C5 80 C6 80 C7 80");
  EXPECT_EQ(read_storage<GroupData>(hex("08 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00")).value(), data);
  const CState cs{5, {0, 0, 0}};
  EXPECT_EQ(wire_hex(cs), "84 C0 C5 C1 83 C0 C0 C0");
  EXPECT_EQ(read_storage<CState>(hex("02 00 05 01 03 00 00 00")).value(), cs);
  const AttachPoint ap{2, std::nullopt, Bytes{'1'}, std::nullopt};
  // The character '1' is 31 in hex and fits the one-byte form as F1, C0 plus 31, while 61 and 62
  // above need the FF prefix.
  EXPECT_EQ(wire_hex(ap), "88 C0 C2 C1 80 C2 81 81 F1 C3 80");
  EXPECT_EQ(read_storage<AttachPoint>(hex("04 00 02 01 00 02 01 01 31 03 00")).value(), ap);
  const AttachPoint odd{0, std::nullopt, Bytes{0xFF}, std::nullopt};
  EXPECT_EQ(read_storage<AttachPoint>(hex("04 00 00 01 00 02 01 01 FF 03 00")).value(), odd);
  EXPECT_EQ(read_wire<AttachPoint>(hex(wire_hex(odd))).value(), odd);

  using Bracket = std::optional<BracketRecord>;
  EXPECT_EQ(wire_hex(Bracket(BracketRecord{1, {}})), "81 82 C1 80");
  EXPECT_EQ(wire_hex(Bracket(BracketRecord{3, Bytes{'a', 'b'}})), "81 82 C3 43 02 61 62");
  EXPECT_EQ(read_storage<Bracket>(hex("01 01 00")).value(), (BracketRecord{1, {}}));
  EXPECT_EQ(read_storage<Bracket>(hex("01 03 02 61 62")).value(), (BracketRecord{3, Bytes{'a', 'b'}}));
  // A variant without content has a map as payload, so the unknown pair C0 C0 is skipped. In the
  // next check the pack length 4 covers one byte more than the string needs, and the rest is
  // dropped.
  EXPECT_EQ(read_wire<Bracket>(hex("81 82 C0 82 C0 C0")).value(), (BracketRecord{0, {}}));
  EXPECT_EQ(read_wire<Bracket>(hex("81 82 C3 44 02 61 62 00")).value(), (BracketRecord{3, Bytes{'a', 'b'}}));
  EXPECT_EQ(read_storage<Bracket>(hex("02")).value(), std::nullopt);
}

TEST(SGroupDetailCodec, RefusesMalformedDetails) {
  using Bracket = std::optional<BracketRecord>;
  // In 42 02 61 the pack holds two bytes, but its string claims two characters with only one left.
  // Variant 4 is refused from its number alone in storage, where no payload byte follows it.
  expect_all({
      {storage_outcome<GroupDisplay>("02 00 00 02 00"), "Type GroupDisplay expected tag 1"},
      {storage_outcome<GroupDisplay>("00"), "Type GroupDisplay expected tag 0"},
      {storage_outcome<GroupDisplay>("04 00 00 01 00 02 00 03 00"), "Type GroupDisplay is missing invalid field tag 3"},
      {wire_outcome<GroupDisplay>("88 C0 80 C1 80 C2 80 C3 83 C0 C0 C0"), "ok"},
      {storage_outcome<GroupDisplay>("03 00 01 02 03 00 00 00 03 00 00 00 01 00 02 00"),
       "Array with length 2 does not have the expected 3 number of elements"},
      {storage_outcome<GroupDisplay>("03 00 01 04 03 00 00 00 03 00 00 00 03 00 00 00 03 00 00 00 01 00 02 00"),
       "Out of capacity when constructing array"},
      {storage_outcome<GroupDisplay>("03 00 00 01 01 03 00 00 00 02 00"), "Out of capacity when constructing array"},
      {storage_outcome<GroupDisplay>("03 00 00 01 01 01 00 02 00"),
       "Array with length 1 does not have the expected 2 number of elements"},
      {storage_outcome<Bracket>("01 04"), "Type BracketRecord received invalid variant tag 4"},
      {storage_outcome<Bracket>("01 00 01"), "Caller did not decode all available map entries"},
      {wire_outcome<Bracket>("81 82 C3 42 02 61"), "Reader out of bounds"},
      {wire_outcome<Bracket>("81 82 C3 C0"), "Expected length prefix for pack, but got Continuation"},
      {wire_outcome<Bracket>("81 82 C4 80"), "Type BracketRecord received invalid variant tag 4"},
      {storage_outcome<CState>("02 00 05 01 02 00 00"), "Array with length 2 does not have the expected 3 number of elements"},
      {wire_outcome<AttachPoint>("89"), "Expected even length for pair sequence, but got 9"},
      {storage_outcome<AttachPoint>("03 00 02 01 00 02 00"), "Type AttachPoint expected tag 3"},
  });
}

}  // namespace
}  // namespace brevantis::archive::records
