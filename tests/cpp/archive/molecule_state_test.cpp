/*
 * Checks the wire and storage codecs of MoleculeState against whole molecules and hand-written
 * bytes. Two builders supply densely filled records, which are encoded, decoded and compared, and
 * whose blocks are also cut at every shorter length. The other tests mostly start from the hex of
 * an empty record, edit single entries by text replacement and compare the outcome as a string. An
 * edit that adds or drops an entry must also change the leading count byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "archive/records/molecule_state.hpp"
#include "archive_test_util.hpp"

namespace brevantis::archive::records {
namespace {

using namespace testing;

// A sequence of n items starts with hex 80 plus n, and a map counts keys and values separately, so
// twelve entries give 80 plus 24, which is 98. C0 to CB are the tags 0 to 11, and the 80 after a
// tag is an empty sequence. One entry more makes the header 9A, one fewer 96.
constexpr std::string_view kEmpty = "98 C0 80 C1 80 C2 80 C3 80 C4 80 C5 80 C6 80 C7 80 C8 80 C9 80 CA 80 CB 80";

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }

AtomRecord atom(uint8_t element, int8_t charge = 0) {
  AtomRecord a;
  a.element = element;
  // The signed charge is kept as its two's-complement byte, so -1 is stored as 255.
  a.formal_charge = static_cast<uint8_t>(charge);
  return a;
}

BondRecord bond(uint64_t begin, uint64_t end, BondOrderRecord order) {
  BondRecord r;
  r.begin = begin;
  r.end = end;
  r.order = order;
  return r;
}

// Acetate with a 13C carboxyl carbon, named, with a coordinate set in each
// dimension and SDF data.
MoleculeState acetate() {
  MoleculeState m;
  m.atoms = {atom(6), atom(6), atom(8), atom(8, -1)};
  m.atoms[1].isotope = 13;
  m.bonds = {bond(0, 1, BondOrderRecord::Single), bond(1, 2, BondOrderRecord::Double),
             bond(1, 3, BondOrderRecord::Single)};
  m.conformers_2d = {{0, {{0, 0}, {1.3, 0.75}, {2.6, 0}, {1.3, 2.25}}, {}}};
  m.conformers_3d = {{4, {{0, 0, 0}, {1.5, 0, 0}, {2.1, 1.1, 0}, {2.1, -1.1, 0}}, true, {{b("E"), b("-1.5")}}}};
  m.source_coordinate_dim = DimensionRecord::ThreeD;
  m.source_conformer_order = std::vector<DimensionRecord>{DimensionRecord::TwoD, DimensionRecord::ThreeD};
  m.name = b("acetate");
  // The count 4000000000 is above the int32_t maximum of 2147483647, so it survives only as
  // unsigned. The empty text in tags checks that a zero-length item keeps its place.
  m.props = {{b("_Name"), Value{b("acetate")}, false},
             {b("count"), Value{uint32_t{4000000000u}}, false},
             {b("mass"), Value{59.04}, false},
             {b("ok"), Value{true}, false},
             {b("ids"), Value{std::vector<int32_t>{-3, 0, 7}}, false},
             {b("tags"), Value{std::vector<Bytes>{b("a"), b("")}}, false},
             {b("__computedProps"), Value{std::vector<Bytes>{b("mass")}}, false},
             {b("charge"), Value{int32_t{-1}}, false}};
  m.sdf_data_fields = {{b("SOURCE"), b("made by hand")}, {b("SOURCE"), b("again")}};
  // One value per atom, with the third absent, so a gap between present values must survive.
  m.sdf_property_lists = {{PropertyTargetRecord::Atom, b("atom.dprop.PartialCharge"),
                           {Value{-0.1}, Value{0.7}, std::nullopt, Value{-0.8}}}};
  return m;
}

// A radical on a stereocentre with an enhanced-stereo group, a polymer
// bracket and a wedged bond.
MoleculeState radical_polymer() {
  MoleculeState m;
  m.atoms = {atom(6), atom(6), atom(17), atom(1), atom(0)};
  m.atoms[1].radical_electrons = 1;
  m.atoms[1].chiral_tag = ChiralRecord::TetrahedralCcw;
  m.atoms[1].props = {{b("molAtomMapNumber"), Value{int32_t{3}}, false}};
  m.atoms[4].template_attachment_order = std::vector<Attachment>{{0, "Al"}};
  m.bonds = {bond(0, 1, BondOrderRecord::Single), bond(1, 2, BondOrderRecord::Single),
             bond(1, 3, BondOrderRecord::Hydrogen), bond(0, 4, BondOrderRecord::Zero)};
  m.bonds[1].direction = BondDirectionRecord::BeginWedge;
  m.bonds[2].set_stereo_atoms({0, 2, 4});
  m.stereo_groups = {{std::nullopt, 1, StereoGroupKindRecord::Or, {1}, {}},
                     {2, 2, StereoGroupKindRecord::Absolute, {}, {0}}};
  SGroup sru;
  sru.kind.variant = 3;
  sru.atoms = {0, 1};
  sru.bonds = {3};
  // Bond 3 joins atoms 0 and 4, and only atom 0 is in the group, so the bond crosses its edge.
  sru.bond_roles = {{3, BondRoleRecord::Crossing}};
  sru.connection = ConnectionRecord{1, {}};
  sru.label = b("n");
  sru.props = {{b("k"), Value{1.0}}};
  SGroup data;
  data.id = 1;
  data.parent = 0;
  data.data = GroupData{b("pH"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        {b("7.4")}};
  m.substance_groups = {sru, data};
  return m;
}

TEST(MoleculeStateCodec, RoundTripsATableOfMolecules) {
  // A count of 70 does not fit the one-byte form: hex 80 plus 70 is C6, a tag byte. This molecule
  // therefore exercises the long length form.
  MoleculeState many_atoms;
  for (int i = 0; i < 70; ++i) many_atoms.atoms.push_back(atom(static_cast<uint8_t>(1 + i % 118), int8_t(i % 5 - 2)));
  for (uint64_t i = 0; i + 1 < 70; ++i) many_atoms.bonds.push_back(bond(i, i + 1, BondOrderRecord::Aromatic));
  for (const MoleculeState& m : {MoleculeState{}, acetate(), radical_polymer(), many_atoms}) {
    const Bytes block = MoleculeState::encode_block(m);
    auto back = MoleculeState::decode_wire_block(block);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, m);
  }
}

// The counts inside a block fix how much must follow, so no proper prefix may decode. The loop
// stops before the full size, the one length that would succeed.
TEST(MoleculeStateCodec, EveryTruncationOfABlockFails) {
  for (const MoleculeState& m : {acetate(), radical_polymer()}) {
    const Bytes block = MoleculeState::encode_block(m);
    for (size_t n = 0; n < block.size(); ++n) {
      const auto cut = MoleculeState::decode_wire_block(std::span<const uint8_t>(block.data(), n));
      EXPECT_FALSE(cut) << n;
    }
  }
}

TEST(MoleculeStateCodec, EmptyRecordHasItsBytes) {
  EXPECT_EQ(to_hex(MoleculeState::encode_block(MoleculeState{})), kEmpty);
  // encode_wire writes only the entries, so the caller has to write the map header first.
  WireWriter w;
  w.map(12);
  MoleculeState::encode_wire(w, MoleculeState{});
  EXPECT_EQ(to_hex(w.bytes()), kEmpty);
  MoleculeState three_d;
  three_d.source_coordinate_dim = DimensionRecord::ThreeD;
  EXPECT_NE(to_hex(MoleculeState::encode_block(three_d)).find("C4 81 C3"), std::string::npos);
  EXPECT_EQ(MoleculeState::decode_wire_block(hex(kEmpty)).value(), MoleculeState{});
  // The storage form is the entry count 0C, then a tag byte and a 00 for each empty field.
  std::string storage = "0C";
  for (int tag = 0; tag < 12; ++tag) storage += fmt::format(" {:02X} 00", tag);
  EXPECT_EQ(MoleculeState::decode_storage_block(hex(storage)).value(), MoleculeState{});
}

// Replaces the first match only, so the pattern must first occur at the entry meant. To remove an
// entry, include its trailing space and correct the header in another call.
std::string with(std::string_view base, std::string_view from, std::string_view to) {
  std::string s(base);
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

std::string block_outcome(std::string_view bytes) { return outcome(MoleculeState::decode_wire_block(hex(bytes))); }

TEST(MoleculeStateCodec, JudgesEntriesAndTrailingBytes) {
  const auto no_order = MoleculeState::decode_wire_block(hex(with(with(kEmpty, "98", "96"), "C5 80 ", "")));
  ASSERT_TRUE(no_order);
  EXPECT_FALSE(no_order->source_conformer_order);
  MoleculeState two_d;
  two_d.source_coordinate_dim = DimensionRecord::TwoD;
  // FF 02 is a longer spelling of variant 2 and must be accepted as well.
  EXPECT_EQ(MoleculeState::decode_wire_block(hex(with(kEmpty, "C4 80", "C4 81 FF 02"))).value(), two_d);
  // Tag 1 twice: the bonds of the second entry.
  const std::string two_bond_lists =
      with(with(kEmpty, "98", "9A"), "C1 80", "C1 80 C1 81 96 C0 C0 C1 C1 C2 C1 C3 C0 C4 C0 C5 C0 C6 C0 C7 80 C8 C0 C9 80 CA C0");
  const auto twice = MoleculeState::decode_wire_block(hex(two_bond_lists));
  ASSERT_TRUE(twice) << twice.error().text;
  EXPECT_EQ(twice->bonds.size(), 1u);
  // With tags 0 and 3 both gone, the error names tag 0. Entries of tag 10 are tuples: 81 runs out
  // after one element, 83 has enough. 97 announces 23 items, which cannot form pairs, and fails
  // before an entry is read. Tag 12 is skipped on the wire but refused in storage form.
  const std::pair<std::string, std::string> cases[] = {
      {block_outcome(with(with(kEmpty, "98", "96"), "C4 80 ", "")), "Type MoleculeState expected tag 4"},
      {block_outcome(with(with(kEmpty, "98", "94"), "C0 80 C1 80 C2 80 C3 80 ", "C1 80 C2 80 ")),
       "Type MoleculeState expected tag 0"},
      {block_outcome(with(kEmpty, "98", "9A") + " CC 83 81 80 41 00 C0"), "ok"},
      {block_outcome(with(kEmpty, "98", "9A") + " FF 64 80"), "ok"},
      {block_outcome(with(kEmpty, "C4 80", "C4 81 C4")), "Type DimensionRecord received invalid variant tag 4"},
      {block_outcome(with(kEmpty, "C5 80", "C5 81 81 C0")), "Type DimensionRecord received invalid variant tag 0"},
      {block_outcome(with(kEmpty, "CA 80", "CA 81 81 80")), "No more tuple elements to decode"},
      {block_outcome(with(kEmpty, "CA 80", "CA 81 83 80 80 80")), "ok"},
      {block_outcome(std::string(kEmpty) + " C0"), "Trailing input"},
      {block_outcome("97"), "Expected even length for pair sequence, but got 23"},
      {block_outcome(with(kEmpty, "C8 80", "C8 82")), "Expected zero-to-single sequence, was Tag { kind: Sequence, data: Some(2) }"},
      {outcome(MoleculeState::decode_storage_block(hex("0D 00 00 01 00 02 00 03 00 04 00 06 00 07 00 08 00 09 00 0A 00 0B 00 0C 00"))),
       "Type MoleculeState is missing invalid field tag 12"},
      {outcome(MoleculeState::decode_storage_block(hex("0B 00 00 01 00 02 00 03 00 04 07 06 00 07 00 08 00 09 00 0A 00 0B 00 00"))),
       "Trailing input"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// After BF the length comes in groups of seven bits, lowest first: eight bytes of 80 add nothing,
// and the final 10 is 16 shifted left by 56, or 2^60. The failure must come from reading the first
// atom, not from reserving room for the claimed count.
TEST(MoleculeStateCodec, ForgedCountsFailAndDeepUnknownEntriesAreSkipped) {
  // A list of atoms claiming 2^60 records, then one byte.
  EXPECT_EQ(block_outcome(with(kEmpty, "C0 80", "C0 BF 80 80 80 80 80 80 80 80 10 80")),
            "Type AtomRecord expected tag 0");
  EXPECT_EQ(block_outcome("98 C0 BF 80 80 80 80 80 80 80 80 10"),
            "Tried to read 1 bytes from slice, with 0 byte remaining");
  // An unknown entry nested far beyond the limit is only skipped.
  std::string deep = with(kEmpty, "98", "9A") + " CC";
  // The value of tag 12 becomes 300 one-element sequences inside each other, closed by an empty
  // one.
  for (int i = 0; i < 300; ++i) deep += " 81";
  deep += " 80";
  EXPECT_EQ(block_outcome(deep), "ok");
}

}  // namespace
}  // namespace brevantis::archive::records
