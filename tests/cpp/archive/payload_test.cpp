/*
 * Feeds hand-built byte strings to PayloadReader and compares the values or the exact error texts
 * that come back. The payload has no type marks, so reads must follow the order and widths of the
 * writes. Texts, byte strings and maps begin with a little-endian u32 length or count. Small
 * helpers build the input, and message() turns a result into text so that success and failure
 * compare alike. The writer tests go the other way: they write, finish, and then read the same
 * fields back in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/payload.hpp"
#include "model/atom.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::archive {
namespace {

// The casts keep the low eight bits of each shift, so 0xFFFFFFFE becomes FE FF FF FF whatever the
// host's byte order.
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A success gives "ok" whatever its value, so a test that wants an error shows "ok" when none
// came.
template <class T>
std::string message(const ArchiveResult<T>& r) {
  return r ? std::string("ok") : r.error().message();
}

TEST(PayloadReader, ReadsLittleEndianFieldsAndCheckedTexts) {
  // One byte for the bool, 34 12 for 0x1234, FE FF FF FF for -2 and eight bytes for 1.0: 15 in
  // all, which the four reads must use up exactly for at_end() to hold.
  const std::vector<uint8_t> bytes = cat(cat({0x01, 0x34, 0x12}, le32(0xFFFFFFFE)), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  PayloadReader r(bytes);
  EXPECT_EQ(r.read_bool().value(), true);
  EXPECT_EQ(r.read_u16().value(), 0x1234);
  EXPECT_EQ(r.read_i32().value(), -2);
  EXPECT_EQ(r.read_f64().value(), 1.0);
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(message(r.read_u8()), "unexpected end of data while reading pickle");

  const std::vector<uint8_t> empty_text = le32(0);
  PayloadReader e(empty_text);
  EXPECT_EQ(e.read_text().value(), "");
  EXPECT_TRUE(e.at_end());

  // No content follows the length, yet the error is about size and not about missing data: the
  // limit is checked before the bytes are looked for.
  const std::vector<uint8_t> too_long = le32(10'000'001);
  EXPECT_EQ(message(PayloadReader(too_long).read_text()), "string too long: 10000001");
  // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte (80 to BF). read_text
  // refuses it, while read_bytes returns the same two bytes unchecked.
  const std::vector<uint8_t> bad = cat(le32(2), {0xC3, 0x28});
  EXPECT_EQ(message(PayloadReader(bad).read_text()),
            "invalid molecule state after unpickling: invalid UTF-8 in pickle string");
  EXPECT_EQ(PayloadReader(bad).read_bytes().value(), (std::vector<uint8_t>{0xC3, 0x28}));
  EXPECT_EQ(message(PayloadReader(cat(le32(3), {'a'})).read_bytes()), "unexpected end of data while reading pickle");
  // The first argument of read_enum is an exclusive bound: with 2, the byte 2 is already out of
  // range.
  const std::vector<uint8_t> two = {2};
  EXPECT_EQ(message(PayloadReader(two).read_bool()), "invalid enum value: 2 for bool");
  EXPECT_EQ(message(PayloadReader(two).read_enum(2, "CoordinateDimension")), "invalid enum value: 2 for CoordinateDimension");
}

TEST(PayloadReader, CountsAreBoundedByTheBytesLeft) {
  // Three items of at least 4 bytes need 12 bytes, so 11 left is refused and 12 is accepted.
  EXPECT_EQ(message(PayloadReader(cat(le32(3), std::vector<uint8_t>(11))).read_bounded_count(4)),
            "invalid archive: invalid bounded count: 3");
  EXPECT_EQ(PayloadReader(cat(le32(3), std::vector<uint8_t>(12))).read_bounded_count(4).value(), 3u);
  // With 1,000,001 bytes at one byte per item, there is room for both counts. The refusal of
  // 1,000,001 therefore comes from the fixed cap and not from the bytes left.
  const std::vector<uint8_t> room(1'000'001);
  EXPECT_EQ(PayloadReader(cat(le32(1'000'000), room)).read_bounded_count(1).value(), 1'000'000u);
  EXPECT_EQ(message(PayloadReader(cat(le32(1'000'001), room)).read_bounded_count(1)),
            "invalid archive: invalid bounded count: 1000001");
  EXPECT_EQ(message(PayloadReader(cat(le32(2), {0, 0})).read_exact_count(3)),
            "data length mismatch: expected 3, got 2");
  EXPECT_TRUE(PayloadReader(cat(le32(2), {0, 0})).read_exact_count(2));
}

TEST(PayloadReader, TextMapsAreOrderedAndRefuseRepeatedKeys) {
  auto text = [](std::string_view s) { return cat(le32(static_cast<uint32_t>(s.size())), std::vector<uint8_t>(s.begin(), s.end())); };
  // Key b stands first in the bytes, but the map read from them begins with a: order comes from
  // the keys, not from the input.
  const auto map = cat(cat(cat(cat(le32(2), text("b")), text("1")), text("a")), text("2"));
  const auto read = PayloadReader(map).read_text_map().value();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.begin()->first, "a");
  const auto twice = cat(cat(cat(cat(le32(2), text("a")), text("1")), text("a")), text("2"));
  EXPECT_EQ(message(PayloadReader(twice).read_text_map()), "invalid archive: duplicate property name");
  // The count is refused before an entry is read, and with the wording used for strings.
  EXPECT_EQ(message(PayloadReader(le32(1'000'001)).read_text_map()), "string too long: 1000001");
  EXPECT_EQ(message(PayloadReader(cat(cat(le32(2), text("a")), text("1"))).read_text_map()),
            "unexpected end of data while reading pickle");
}

TEST(PayloadWriter, KeepsTheFirstFailureAndRoundTripsResidueInfo) {
  // Failed writes do not stop the caller; the failure is held until finish(). The oversized byte
  // string comes second, so its error must not replace the UTF-8 one.
  PayloadWriter w;
  w.write_checked_text("\xC3\x28");
  w.write_bytes(std::string(10'000'001, 'x'));
  EXPECT_EQ(message(std::move(w).finish()), "invalid molecule state after unpickling: invalid UTF-8 in pickle string");
  EXPECT_EQ(checked_u32(4294967295u, "atom count").value(), 4294967295u);
  EXPECT_EQ(message(checked_u32(4294967296u, "atom count")),
            "invalid archive: atom count exceeds the archive u32 boundary: 4294967296");

  model::AtomPdbResidueInfo info;
  info.atom_name = model::properties::PropertyText(" CA ");
  info.serial_number = -4;
  info.residue_name = model::properties::PropertyText("ALA");
  info.occupancy = 0.5;
  info.is_hetero_atom = true;
  info.segment_number = 9;
  PayloadWriter out;
  out.write_pdb_residue_info(info);
  out.write_pdb_residue_info(std::nullopt);
  // 2^40 has bits above the low 32, so a u64 cut to half its width would show. Placed after both
  // records, it also proves that reading them used exactly the bytes written.
  out.write_u64(uint64_t{1} << 40);
  const auto bytes = std::move(out).finish().value();
  PayloadReader r(bytes);
  EXPECT_EQ(r.read_pdb_residue_info().value(), info);
  EXPECT_EQ(r.read_pdb_residue_info().value(), std::nullopt);
  EXPECT_EQ(r.read_u64().value(), uint64_t{1} << 40);
  EXPECT_TRUE(r.at_end());
}

TEST(ModelErrors, BecomeInvalidMoleculeWithTheirOwnText) {
  const std::pair<ArchiveError, std::string> cases[] = {
      {invalid_molecule(model::properties::AtomPropertyError(model::properties::AtomPropertyError::EmptyKey{})), "atom property key cannot be empty"},
      {invalid_molecule(model::properties::PropertyError(model::properties::PropertyError::EmptyKey{})), "property key must not be empty"},
      {invalid_molecule(model::properties::BondPropertyError(model::properties::BondPropertyError::StereoAtomsRequired{})),
       "CIS/TRANS bond stereo requires two reference atoms"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_TRUE(error.is<ArchiveError::InvalidMolecule>());
    EXPECT_EQ(error.message(), "invalid molecule state after unpickling: " + text);
  }
}

}  // namespace
}  // namespace brevantis::archive
