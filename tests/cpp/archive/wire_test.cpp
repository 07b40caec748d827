/*
 * Checks two byte encodings of the same value types against exact bytes and exact error texts. In
 * the wire form a value starts with a tag byte: the top two bits give its kind, the low six a
 * small value or length. The storage form has no tags, so the requested type decides how the bytes
 * are read. Skipping and nesting limits are tested on the wire form.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/records/value_codec.hpp"
#include "archive_test_util.hpp"

namespace brevantis::archive::records {
namespace {

using namespace testing;

TEST(WireEncoding, WritesEveryValueKindInItsShortestForm) {
  EXPECT_EQ(wire_hex(uint64_t{0}), "C0");
  // The low six bits hold 0 to 62 directly. 63 marks the long form, where a varint with the whole
  // value follows, low seven bits first: 300 is 2 * 128 + 44, so 44 + 0x80 gives AC, then 02.
  EXPECT_EQ(wire_hex(uint64_t{62}), "FE");
  EXPECT_EQ(wire_hex(uint64_t{63}), "FF 3F");
  EXPECT_EQ(wire_hex(uint32_t{300}), "FF AC 02");
  EXPECT_EQ(wire_hex(uint32_t{4294967295u}), "FF FF FF FF FF 0F");
  // Signed numbers are first folded to unsigned ones: -1, 1, -2 become 1, 2, 3. So 31 becomes 62
  // and still fits the tag, while -32 becomes 63 and needs the long form.
  EXPECT_EQ(wire_hex(int32_t{-1}), "C1");
  EXPECT_EQ(wire_hex(int32_t{1}), "C2");
  EXPECT_EQ(wire_hex(int32_t{-2}), "C3");
  EXPECT_EQ(wire_hex(int32_t{31}), "FE");
  EXPECT_EQ(wire_hex(int32_t{-32}), "FF 3F");
  EXPECT_EQ(wire_hex(0.0), "C0");
  // A double travels as the integer made of its 64 bits, so 0.0 fits in the tag and 1.0, which is
  // 0x3FF0000000000000, takes nine varint bytes.
  EXPECT_EQ(wire_hex(1.0), "FF 80 80 80 80 80 80 80 F8 3F");
  EXPECT_EQ(wire_hex(true), "C1");
  EXPECT_EQ(wire_hex(std::string("abc")), "43 61 62 63");
  EXPECT_EQ(wire_hex(std::string()), "40");
  // Bytes are a sequence of separately tagged numbers, not one block like a string, so 200 costs
  // three bytes here.
  EXPECT_EQ(wire_hex(Bytes{1, 200}), "82 C1 FF C8 01");
  EXPECT_EQ(wire_hex(Bytes{}), "80");
  EXPECT_EQ(wire_hex(std::pair<uint8_t, uint8_t>{3, 4}), "82 C3 C4");
  EXPECT_EQ(wire_hex(std::optional<uint8_t>()), "80");
  EXPECT_EQ(wire_hex(std::optional<uint8_t>(7)), "81 C7");
  EXPECT_EQ(wire_hex(std::string(63, 'a')).substr(0, 5), "7F 3F");
  EXPECT_EQ(wire_hex(std::vector<bool>(63, false)).substr(0, 5), "BF 3F");
}

TEST(WireDecoding, AcceptsLongFormsAndDropsSurplusBitsOfTheLastByte) {
  EXPECT_EQ(read_wire<uint8_t>(hex("FF 05")).value(), 5);
  EXPECT_EQ(read_wire<uint8_t>(hex("FF C8 01")).value(), 200);
  EXPECT_EQ(read_wire<uint32_t>(hex("FF FF FF FF FF 0F")).value(), 4294967295u);
  // The fifth varint byte has four bits left to give to a 32-bit value, and the tenth has one for
  // a 64-bit value. Bits above these are dropped, so 0F and 7F read the same.
  EXPECT_EQ(read_wire<uint32_t>(hex("FF FF FF FF FF 7F")).value(), 4294967295u);
  EXPECT_EQ(read_wire<uint64_t>(hex("FF 80 80 80 80 80 80 80 80 80 7F")).value(), uint64_t{1} << 63);
  EXPECT_EQ(read_wire<int32_t>(hex("FF FE FF FF FF 0F")).value(), 2147483647);
  EXPECT_EQ(read_wire<uint64_t>(hex("FF 3F")).value(), 63u);
  // A pair takes its two elements and steps over the rest, here a nested sequence of three. The
  // array cases below and the storage form refuse a surplus instead.
  EXPECT_EQ((read_wire<std::pair<uint8_t, uint8_t>>(hex("83 C3 C4 83 C0 C0 C0")).value()),
            (std::pair<uint8_t, uint8_t>{3, 4}));
  const auto nan_bits = uint64_t{0x7FF8000000000123};
  const Bytes nan_bytes = hex(wire_hex(std::bit_cast<double>(nan_bits)));
  // NaN is unequal to itself and -0.0 equals 0.0, so the bits have to be compared to show that
  // payload and sign survive.
  EXPECT_EQ(std::bit_cast<uint64_t>(read_wire<double>(nan_bytes).value()), nan_bits);
  EXPECT_EQ(std::bit_cast<uint64_t>(read_wire<double>(hex(wire_hex(-0.0))).value()), uint64_t{1} << 63);
}

TEST(WireDecoding, RefusesMalformedValuesWithTheirMessages) {
  // The varint overflows come from the last byte the type has room for, when it still announces
  // another. A bool has to sit in the tag, so FF 01 is refused though it spells 1. ED A0 would
  // begin a surrogate, which UTF-8 forbids, so ED alone is the invalid byte.
  const std::pair<std::string, std::string> cases[] = {
      {wire_outcome<uint32_t>("FF FF FF FF FF 80"), "Bits overflow"},
      {wire_outcome<uint8_t>("FF 80 80"), "Bits overflow"},
      {wire_outcome<uint8_t>(""), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {wire_outcome<uint64_t>("FF 80"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {wire_outcome<Bytes>("81"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {wire_outcome<uint8_t>("83"), "Expected continuation"},
      {wire_outcome<uint8_t>("00"), "Expected continuation"},
      {wire_outcome<std::optional<uint8_t>>("82"),
       "Expected zero-to-single sequence, was Tag { kind: Sequence, data: Some(2) }"},
      {wire_outcome<bool>("C2"), "Bad boolean tag Tag { kind: Continuation, data: Some(2) }"},
      {wire_outcome<bool>("FF 01"), "Bad boolean tag Tag { kind: Continuation, data: None }"},
      {wire_outcome<std::string>("83"), "Expected length prefix for bytes, but got Sequence"},
      {wire_outcome<std::string>("43 61 62"), "Tried to read 3 bytes from slice, with 2 byte remaining"},
      {wire_outcome<std::string>("42 C3 28"), "invalid utf-8 sequence of 1 bytes from index 0"},
      {wire_outcome<std::string>("44 61 E2 82 28"), "invalid utf-8 sequence of 2 bytes from index 1"},
      {wire_outcome<std::string>("44 F0 90 80 28"), "invalid utf-8 sequence of 3 bytes from index 0"},
      {wire_outcome<std::string>("42 ED A0"), "invalid utf-8 sequence of 1 bytes from index 0"},
      {wire_outcome<std::string>("41 C3"), "incomplete utf-8 byte sequence from index 0"},
      {wire_outcome<std::string>("43 61 E2 82"), "incomplete utf-8 byte sequence from index 1"},
      {wire_outcome<Bytes>("C1"), "Expected Sequence but was Tag { kind: Continuation, data: Some(1) }"},
      {wire_outcome<std::pair<uint8_t, uint8_t>>("81 C3"), "No more tuple elements to decode"},
      {wire_outcome<std::pair<uint8_t, uint8_t>>("80"), "No more tuple elements to decode"},
      {wire_outcome<std::array<uint8_t, 2>>("83 C0 C1 C2"), "Out of capacity when constructing array"},
      {wire_outcome<std::array<uint8_t, 2>>("81 C0"),
       "Array with length 1 does not have the expected 2 number of elements"},
      {wire_outcome<uint8_t>("C1 C1"), "Trailing input"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

Result<void> skip_all(std::string_view bytes) {
  const Bytes b = hex(bytes);
  NestingGuard guard = NestingGuard::for_block();
  WireReader r(b, guard);
  if (auto e = r.skip(); !e) return e;
  if (r.remaining() != 0) return fail("left over");
  return {};
}

TEST(WireSkipping, StepsOverAnyValueWithoutRecursion) {
  std::string nested;
  // A skip that called itself for each level would need 5000 stack frames here.
  for (int i = 0; i < 5000; ++i) nested += "81 ";
  nested += "43 61 62 63";
  EXPECT_TRUE(skip_all(nested));
  // Six elements: 0, the long form of 300, a string and a two-element sequence with long-form
  // lengths, a short string, and 0. Both 00 bytes are string content and must not be read as tags.
  EXPECT_TRUE(skip_all("86 C0 FF AC 02 7F 01 00 BF 02 C1 C2 41 00 C0"));
  // Skipping accepts 19 varint bytes, enough for 128 bits. A 19th byte that announces another one
  // overflows, as a case below shows.
  std::string long_varint = "FF";
  for (int i = 0; i < 18; ++i) long_varint += " 80";
  EXPECT_TRUE(skip_all(long_varint + " 00"));
  // In the last case the inner sequence claims 2^64 - 1 elements while the outer one still owes
  // one more, so the number of values left to skip no longer fits.
  const std::pair<Result<void>, std::string> failures[] = {
      {skip_all("00"), "Cannot skip over kind Reserved"},
      {skip_all("82 C0 3F"), "Cannot skip over kind Reserved"},
      {skip_all("45 00"), "Tried to read 5 bytes from slice, with 1 byte remaining"},
      {skip_all("82 C0"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {skip_all(long_varint + " 80"), "Bits overflow"},
      {skip_all("82 BF FF FF FF FF FF FF FF FF FF 01"), "Overflow while skipping over value"},
  };
  for (const auto& [got, want] : failures) EXPECT_EQ(got ? "ok" : got.error().text, want);
}

TEST(WireNesting, FailsWhenALevelBeyondTheLimitIsEntered) {
  using Deep = std::vector<std::vector<std::vector<uint8_t>>>;
  // The guard holds whether it is on, the limit, and the depth already used. Three nested
  // sequences starting from 125 end at 128, which is allowed; from 126 the third would be level
  // 129.
  EXPECT_TRUE(read_wire<Deep>(hex("81 81 80"), NestingGuard{true, 128, 125}));
  EXPECT_EQ(outcome(read_wire<Deep>(hex("81 81 80"), NestingGuard{true, 128, 126})),
            "Recursion limit exceeded, input may be nested at most 128 levels deep");
  // A present optional takes a level of its own on top of its value's.
  using Opt = std::optional<std::vector<uint8_t>>;
  EXPECT_TRUE(read_wire<Opt>(hex("81 80"), NestingGuard{true, 128, 126}));
  EXPECT_FALSE(read_wire<Opt>(hex("81 80"), NestingGuard{true, 128, 127}));
  // A guard that is off never fails.
  EXPECT_TRUE(read_wire<Deep>(hex("81 81 80"), NestingGuard{false, 128, 500}));
}

TEST(CodecFailures, AFailureTextThatCannotBeAllocatedReadsTheFixedText) {
  EXPECT_EQ(fail_with([] { return std::string("Trailing input"); }).error().text, "Trailing input");
  EXPECT_EQ(fail_with([]() -> std::string { throw std::bad_alloc(); }).error().text,
            "Failed to allocate memory");
}

TEST(StorageDecoding, ReadsTheTaglessForms) {
  EXPECT_EQ(read_storage<uint64_t>(hex("80 80 80 80 80 80 80 80 80 01")).value(), uint64_t{1} << 63);
  EXPECT_EQ(read_storage<uint64_t>(hex("80 80 80 80 80 80 80 80 80 7F")).value(), uint64_t{1} << 63);
  EXPECT_EQ(read_storage<uint32_t>(hex("FF FF FF FF 0F")).value(), 4294967295u);
  EXPECT_EQ(read_storage<uint32_t>(hex("FF FF FF FF 7F")).value(), 4294967295u);
  EXPECT_EQ(read_storage<uint16_t>(hex("AC 02")).value(), 300);
  EXPECT_EQ(read_storage<uint32_t>(hex("85 00")).value(), 5u);
  // A uint8_t is one raw byte. Read as a varint, C8 would announce a second byte and fail.
  EXPECT_EQ(read_storage<uint8_t>(hex("C8")).value(), 200);
  EXPECT_EQ(read_storage<int32_t>(hex("03")).value(), -2);
  EXPECT_EQ(read_storage<double>(hex("80 80 80 80 80 80 80 F8 3F")).value(), 1.0);
  EXPECT_EQ(read_storage<std::string>(hex("03 61 62 63")).value(), "abc");
  EXPECT_EQ(read_storage<Bytes>(hex("02 C3 28")).value(), (Bytes{0xC3, 0x28}));
  EXPECT_EQ(read_storage<std::optional<uint32_t>>(hex("01 07")).value(), 7u);
  // 02 and FF read as an empty optional, unlike in the wire form, where a count of two is an
  // error.
  EXPECT_EQ(read_storage<std::optional<uint32_t>>(hex("02")).value(), std::nullopt);
  EXPECT_EQ(read_storage<std::optional<uint32_t>>(hex("FF")).value(), std::nullopt);
  EXPECT_EQ((read_storage<std::pair<Bytes, Bytes>>(hex("02 01 61 00")).value()),
            (std::pair<Bytes, Bytes>{{0x61}, {}}));
  EXPECT_EQ((read_storage<std::array<double, 2>>(hex("02 00 00")).value()), (std::array<double, 2>{0, 0}));
}

TEST(StorageDecoding, RefusesMalformedValuesWithTheirMessages) {
  using Pair = std::pair<Bytes, Bytes>;
  // A string is taken as one block, so a short one reports all 5 bytes it asked for. Bytes are
  // read element by element and fail on the one byte missing after three. A pair demands exactly
  // two entries.
  const std::pair<std::string, std::string> cases[] = {
      {storage_outcome<uint64_t>("80 80 80 80 80 80 80 80 80 80"), "Bits overflow"},
      {storage_outcome<uint32_t>("FF FF FF FF 80"), "Bits overflow"},
      {storage_outcome<uint16_t>("FF FF 80"), "Bits overflow"},
      {storage_outcome<uint32_t>("80"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {storage_outcome<std::optional<uint32_t>>("01"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {storage_outcome<std::string>("05 61 62 63"), "Tried to read 5 bytes from slice, with 3 byte remaining"},
      {storage_outcome<Bytes>("05 61 62 63"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {storage_outcome<std::string>("02 C3 28"), "invalid utf-8 sequence of 1 bytes from index 0"},
      {storage_outcome<std::string>("01 C3"), "incomplete utf-8 byte sequence from index 0"},
      {storage_outcome<bool>("02"), "Bad boolean byte 0x02"},
      {storage_outcome<bool>("FF"), "Bad boolean byte 0xff"},
      {storage_outcome<Pair>("01 01 61"), "No remaining elements"},
      {storage_outcome<Pair>("03 01 61 00 00"), "Caller did not decode all available map entries"},
      {storage_outcome<std::array<uint8_t, 2>>("03 00 00 00"), "Out of capacity when constructing array"},
      {storage_outcome<std::array<uint8_t, 2>>("01 00"),
       "Array with length 1 does not have the expected 2 number of elements"},
      {storage_outcome<uint8_t>("00 00"), "Trailing input"},
      // 2^40 elements declared, one present: the input runs out, and the
      // reservation stayed within its cap.
      {storage_outcome<std::vector<uint64_t>>("80 80 80 80 80 20 05"),
       "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {wire_outcome<std::vector<uint64_t>>("BF 80 80 80 80 80 20 C5 C6 C7"),
       "Tried to read 1 bytes from slice, with 0 byte remaining"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace brevantis::archive::records
