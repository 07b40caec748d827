/*
 * Pins the byte forms of atom and bond records in the wire and storage encodings, together with
 * the messages given for input that is refused. Each record kind has one hand-written hex string
 * per encoding, and most variants are cut from those strings with replace_once, so a case shows
 * just the bytes that differ. Records built in code are encoded and compared with the hex, then
 * the hex is read back and compared with the record. The final test covers the conversion between
 * record codes and model codes for bonds.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "archive/records/atom.hpp"
#include "archive/records/bond.hpp"
#include "archive_test_util.hpp"

namespace brevantis::archive::records {
namespace {

using namespace testing;

// The pattern must occur exactly once, so an edit cannot land on the wrong field when the base hex
// changes; that is why callers pass neighbouring bytes too, as in "C1 C0 C2 80". A missing pattern
// fails the expectation and then makes replace throw std::out_of_range, since the position is
// npos.
std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The first byte counts items, 0x80 + 40 for 20 tag and value pairs. Small numbers are 0xC0 plus
// the number, so C0 C6 is tag 0 with element 6 and CA C4 is tag 10 with hybridization code 4
// (Sp3). A value of 80 is an empty sequence and stands for an absent option or an empty list.
constexpr std::string_view kCarbon =
    "A8 C0 C6 C1 C0 C2 80 C3 C0 C4 80 C5 C0 C6 80 C7 80 C8 C0 C9 C0 CA C4 CB 80 CC C0 CD C0 CE C0 CF 80 D0 80 D1 "
    "C0 D2 80 D3 80";
// The same record in the storage form: a plain field count (0x14 = 20), then tag and value bytes
// without any type marks. An absent option is the byte 00 here.
constexpr std::string_view kCarbonStorage =
    "14 00 06 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 04 0B 00 0C 00 0D 00 0E 00 0F 00 10 00 11 "
    "00 12 00 13 00";

AtomRecord carbon() {
  AtomRecord a;
  a.element = 6;
  a.hybridization = HybridRecord::Sp3;
  return a;
}

// Fills all 20 fields with values chosen to strain the codec: the largest 64-bit flags, an atom
// map above the signed 32-bit range, and bytes 0xFF and 0xE9 that are not UTF-8. Attachment labels
// are text and must stay valid UTF-8.
AtomRecord everything_set() {
  AtomRecord a;
  a.element = 7;
  a.formal_charge = static_cast<uint8_t>(-1);
  a.isotope = 15;
  a.chiral_tag = ChiralRecord::TrigonalBipyramidal;
  a.chiral_permutation = 20;
  a.unknown_stereo = true;
  a.mol_parity = 2;
  a.mol_inversion_flag = -1;
  a.radical_electrons = 2;
  a.is_aromatic = true;
  a.hybridization = HybridRecord::Sp3d;
  a.atom_map = 4000000000u;
  a.no_implicit = true;
  a.implicit_hydrogen = true;
  a.explicit_hydrogens = 3;
  a.tracked_isotopic_hydrogens = {2, 3, 2};
  a.props = {{Bytes{'q'}, Value{Bytes{0xFF}}, true}};
  a.temporary_flags = ~uint64_t{0};
  a.pdb_residue_info = PdbInfo{Bytes{' ', 'N', ' ', ' '}, -7, {}, {'G', 'L', 'Y'}, 12, {'A'}, {}, 1.0, 23.5, true,
                               5, 1, {0xE9}};
  a.template_attachment_order = std::vector<Attachment>{{3, "Al"}, {100, "\xc3\xa9"}};
  return a;
}

TEST(AtomRecordCodec, HasItsBytesAndRoundTrips) {
  EXPECT_EQ(wire_hex(carbon()), kCarbon);
  EXPECT_EQ(read_wire<AtomRecord>(hex(kCarbon)).value(), carbon());
  EXPECT_EQ(read_storage<AtomRecord>(hex(kCarbonStorage)).value(), carbon());

  AtomRecord anion = carbon();
  // The charge travels as an unsigned byte, so -1 is 255. FF announces 7-bit groups, low group
  // first: FF 01 gives 127 + 128 = 255. The isotope becomes 81 CD, a sequence of one holding 13.
  anion.formal_charge = 255;
  anion.isotope = 13;
  EXPECT_EQ(wire_hex(anion), replace_once(replace_once(std::string(kCarbon), "C1 C0 C2 80", "C1 FF FF 01 C2 80"),
                                          "C2 80 C3", "C2 81 CD C3"));
  AtomRecord cation = carbon();
  cation.formal_charge = 1;
  EXPECT_EQ(wire_hex(cation), replace_once(std::string(kCarbon), "C1 C0 C2", "C1 C1 C2"));

  const AtomRecord full = everything_set();
  EXPECT_EQ(read_wire<AtomRecord>(hex(wire_hex(full))).value(), full);
  // An absent attachment list and a present empty one stay apart.
  AtomRecord empty_list = carbon();
  // Present but empty is 81 80, a sequence of one that holds an empty sequence, against a bare 80
  // for absent.
  empty_list.template_attachment_order.emplace();
  EXPECT_EQ(wire_hex(empty_list), replace_once(std::string(kCarbon), "D3 80", "D3 81 80"));
  EXPECT_EQ(read_wire<AtomRecord>(hex(wire_hex(empty_list))).value(), empty_list);
  EXPECT_NE(empty_list, carbon());
  // Occupancy 1.0 in the storage form.
  const std::string pdb_storage =
      "0D 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 80 80 80 80 80 80 80 F8 3F 08 00 09 01 0A 00 0B 00 0C 00";
  // The double is stored as its 64-bit pattern in 7-bit groups, low group first. Seven 80 bytes
  // give 49 zero bits, F8 sets bits 52 to 55 and 3F sets bits 56 to 61, which makes
  // 0x3FF0000000000000, or 1.0.
  const auto pdb = read_storage<PdbInfo>(hex(pdb_storage)).value();
  EXPECT_EQ(pdb.occupancy, 1.0);
  EXPECT_TRUE(pdb.is_hetero_atom);
}

TEST(AtomRecordCodec, EntriesInAnyOrderTheLastOfARepeatedTagWins) {
  // Tag 19 first and tag 0 last.
  std::string reversed = "A8";
  const Bytes fwd = hex(kCarbon);
  std::vector<std::string> entries;
  // Starts at 1 to skip the count byte. Stepping by two works because every tag and every value in
  // kCarbon is a single byte.
  for (size_t i = 1; i < fwd.size(); i += 2) entries.push_back(fmt::format(" {:02X} {:02X}", fwd[i], fwd[i + 1]));
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) reversed += *it;
  EXPECT_EQ(read_wire<AtomRecord>(hex(reversed)).value(), carbon());
  AtomRecord nitrogen = carbon();
  nitrogen.element = 7;
  // The item count grows from 40 to 42 because tag 0 appears twice, first with 5 and then with 7.
  // The storage variant raises its field count from 20 to 21 in the same way.
  EXPECT_EQ(read_wire<AtomRecord>(hex(replace_once(std::string(kCarbon), "A8 C0 C6", "AA C0 C5 C0 C7"))).value(),
            nitrogen);
  EXPECT_EQ(read_storage<AtomRecord>(hex(replace_once(std::string(kCarbonStorage), "14 00 06", "15 00 01 00 07")))
                .value(),
            nitrogen);
}

TEST(AtomRecordCodec, RefusesWhatItsFieldsCannotHold) {
  const std::string w(kCarbon);
  const std::string s(kCarbonStorage);
  // The wire form marks the shape of each value, so the unknown tag 25 can be skipped along with
  // its nested value. The storage form has no such marks, so a reader cannot tell where an unknown
  // value ends and refuses the tag.
  EXPECT_EQ(outcome(read_wire<AtomRecord>(hex(replace_once(w, "A8", "AA") + " D9 82 81 80 41 00"))), "ok");
  EXPECT_EQ(outcome(read_storage<AtomRecord>(hex(replace_once(s, "14", "15") + " 19 00"))),
            "Type AtomRecord is missing invalid field tag 25");
  // Every known tag has to be present, even when its value would be absent: dropping D2 80 and
  // lowering the count to 38 is refused. 9B announces 27 items, which cannot form tag and value
  // pairs.
  const std::pair<std::string, std::string> cases[] = {
      {wire_outcome<AtomRecord>(replace_once(replace_once(w, "A8", "A6"), " D2 80", "")),
       "Type AtomRecord expected tag 18"},
      {wire_outcome<AtomRecord>("80"), "Type AtomRecord expected tag 0"},
      {wire_outcome<AtomRecord>(replace_once(w, "C3 C0", "C3 C9")), "Type ChiralRecord received invalid variant tag 9"},
      {wire_outcome<AtomRecord>(replace_once(w, "CA C4", "CA C9")), "Type HybridRecord received invalid variant tag 9"},
      {storage_outcome<AtomRecord>(replace_once(s, "0A 04", "0A 09")), "Type HybridRecord received invalid variant tag 9"},
      {wire_outcome<AtomRecord>(replace_once(w, "D2 80", "D2 81 9B")), "Expected even length for pair sequence, but got 27"},
      {wire_outcome<AtomRecord>(replace_once(w, "D2 80", "D2 81 80")), "Type PdbInfo expected tag 0"},
      {wire_outcome<AtomRecord>(replace_once(w, "D3 80", "D3 81 81 84 C0 C0 C1 41 FF")),
       "invalid utf-8 sequence of 1 bytes from index 0"},
      {wire_outcome<AtomRecord>(replace_once(w, "D3 80", "D3 81 81 82 C1 40")), "Type Attachment expected tag 0"},
      {storage_outcome<AtomRecord>(replace_once(s, "13 00", "13 01 01 03 00 00 01 00 07 00")),
       "Type Attachment is missing invalid field tag 7"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Residue names are byte lists: bytes that are not UTF-8 pass.
  EXPECT_TRUE(read_wire<AtomRecord>(hex(wire_hex(everything_set()))));
  // The storage option byte 02 reads as absent.
  EXPECT_EQ(read_storage<AtomRecord>(hex(replace_once(s, "02 00 03", "02 02 03"))).value(), carbon());
}

// 0x96 is 22 items, so 11 pairs with tags 0 to 10. Tag 7 is the stereo atom pair; tag 11, the
// stereo atom list, is left out altogether while it has nothing to say.
constexpr std::string_view kSingle = "96 C0 C0 C1 C1 C2 C1 C3 C0 C4 C0 C5 C0 C6 C0 C7 80 C8 C0 C9 80 CA C0";
constexpr std::string_view kSingleStorage = "0B 00 00 01 01 02 01 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00";

BondRecord single() {
  BondRecord b;
  b.begin = 0;
  b.end = 1;
  b.order = BondOrderRecord::Single;
  return b;
}

TEST(BondRecordCodec, HasItsBytesAndSplitsStereoAtomsByCount) {
  EXPECT_EQ(wire_hex(single()), kSingle);
  EXPECT_EQ(read_wire<BondRecord>(hex(kSingle)).value(), single());
  EXPECT_EQ(read_storage<BondRecord>(hex(kSingleStorage)).value(), single());
  EXPECT_EQ(read_storage<BondRecord>(hex(replace_once(std::string(kSingleStorage), "07 00", "07 02"))).value(), single());

  BondRecord e = single();
  e.stereo = BondStereoRecord::E;
  // Exactly two atoms go into the pair under tag 7, written as 81 82 C0 C3.
  e.set_stereo_atoms({0, 3});
  EXPECT_EQ(wire_hex(e), replace_once(replace_once(std::string(kSingle), "C3 C0", "C3 C3"), "C7 80", "C7 81 82 C0 C3"));
  BondRecord one = single();
  // A single atom does not fit the pair, so it goes into the list under tag 11 and the item count
  // rises from 22 to 24.
  one.set_stereo_atoms({5});
  EXPECT_EQ(wire_hex(one), replace_once(std::string(kSingle), "96", "98") + " CB 81 81 C5");
  BondRecord three = single();
  three.set_stereo_atoms({1, 2, 3});
  EXPECT_FALSE(three.stereo_atom_pair);

  BondRecord full = single();
  full.order = BondOrderRecord::Dative;
  full.direction = BondDirectionRecord::EndDownRight;
  full.is_aromatic = full.is_conjugated = full.unknown_stereo = true;
  full.properties = {{Bytes{'w'}, Value{2.5}, false}};
  full.temporary_flags = uint64_t{1} << 40;
  for (const BondRecord& b : {e, one, three, full}) EXPECT_EQ(read_wire<BondRecord>(hex(wire_hex(b))).value(), b);
}

TEST(BondRecordCodec, RefusesNumbersOutsideItsTablesAndJudgesFields) {
  const std::string w(kSingle);
  BondRecord zero = single();
  zero.order = BondOrderRecord::Zero;
  // FF 15 is the long form of 21, the code of Zero.
  EXPECT_EQ(read_wire<BondRecord>(hex(replace_once(w, "C2 C1", "C2 FF 15"))).value(), zero);
  EXPECT_EQ(read_wire<BondRecord>(hex(replace_once(w, "96", "94").substr(0, w.size() - 6))).error().text,
            "Type BondRecord expected tag 10");
  // Order codes end at 21, so 22 (0x16) is the first one refused. A pair must hold two atoms, and
  // three or one fail with different messages. A boolean has to be a one-byte number: FF 01 spells
  // 1 in the long form and is still refused.
  const std::pair<std::string, std::string> cases[] = {
      {wire_outcome<BondRecord>(replace_once(w, "C2 C1", "C2 FF 16")), "Type BondOrderRecord received invalid variant tag 22"},
      {wire_outcome<BondRecord>(replace_once(w, "C3 C0", "C3 C8")), "Type BondStereoRecord received invalid variant tag 8"},
      {wire_outcome<BondRecord>(replace_once(w, "C4 C0", "C4 C7")), "Type BondDirectionRecord received invalid variant tag 7"},
      {wire_outcome<BondRecord>(replace_once(w, "C7 80", "C7 81 83 C0 C1 C2")), "Out of capacity when constructing array"},
      {wire_outcome<BondRecord>(replace_once(w, "C7 80", "C7 81 81 C0")),
       "Array with length 1 does not have the expected 2 number of elements"},
      {wire_outcome<BondRecord>(replace_once(w, "C5 C0", "C5 FF 01")), "Bad boolean tag Tag { kind: Continuation, data: None }"},
      {wire_outcome<BondRecord>(replace_once(w, "96", "98") + " CC 80"), "ok"},
      {storage_outcome<BondRecord>(replace_once(std::string(kSingleStorage), "0B", "0C") + " 0C 00"),
       "Type BondRecord is missing invalid field tag 12"},
      {storage_outcome<BondRecord>(replace_once(std::string(kSingleStorage), "02 01", "02 16")),
       "Type BondOrderRecord received invalid variant tag 22"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(BondRecordCodec, OrderAndDirectionTablesConvertBothWays) {
  EXPECT_EQ(model_bond_order(BondOrderRecord{18}), model::BondOrder::Hydrogen);
  EXPECT_EQ(model_bond_order(BondOrderRecord{14}), model::BondOrder::Dative);
  EXPECT_EQ(model_bond_order(BondOrderRecord{15}), model::BondOrder::DativeOne);
  EXPECT_EQ(model_bond_order(BondOrderRecord{16}), model::BondOrder::DativeLeft);
  EXPECT_EQ(model_bond_order(BondOrderRecord{19}), model::BondOrder::ThreeCenter);
  EXPECT_EQ(model_bond_order(BondOrderRecord{21}), model::BondOrder::Zero);
  // A round trip alone would miss two codes swapped in both directions, which is why the fixed
  // pairs above pin single numbers. The loop then covers all 22 codes.
  for (uint8_t code = 0; code < 22; ++code) {
    const auto order = static_cast<model::BondOrder>(code);
    EXPECT_EQ(model_bond_order(bond_order_record(order)), order);
  }
  EXPECT_EQ(bond_direction_record(model::BondDirection::EndUpRight), BondDirectionRecord{3});
  EXPECT_EQ(model_bond_direction(BondDirectionRecord{4}), model::BondDirection::EndDownRight);
  EXPECT_EQ(bond_direction_record(model::BondDirection::BeginDash), BondDirectionRecord::BeginDash);
}

}  // namespace
}  // namespace brevantis::archive::records
