/*
 * Builds archive containers byte by byte and checks what parse_sections makes of them: the
 * headers, the payloads that point into the caller's buffer, and the text of each refusal.
 * container lays out the bytes and outcome turns a result into a string the cases can compare. The
 * last test covers restored_validity_bits, which takes no container.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/sections.hpp"

namespace brevantis::archive {
namespace {

// After the magic come three 16-bit numbers, low byte first: 2, read back as major, then 0, then
// the count. The count is not checked against body, so a case can announce sections it does not
// hold.
std::vector<uint8_t> container(std::string_view magic, uint16_t count, std::vector<uint8_t> body) {
  std::vector<uint8_t> out(magic.begin(), magic.end());
  for (uint16_t v : {uint16_t{2}, uint16_t{0}, count}) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::string outcome(const ArchiveResult<ArchiveSections>& r) { return r ? "ok" : r.error().message(); }

TEST(ArchiveSections, ParsesHeadersAndBorrowsPayloads) {
  // Kind 3 version 1 required codec 2 with "ab"; kind 9 optional and empty.
  const auto bytes = container(kFormat2Magic, 2, {3, 0, 1, 0, 1, 2, 2, 0, 0, 0, 'a', 'b', 9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const auto parsed = parse_sections(bytes, kFormat2Magic);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->major, 2);
  ASSERT_EQ(parsed->sections.size(), 2u);
  const ArchiveSection& first = parsed->sections[0];
  EXPECT_EQ(first.kind, 3);
  EXPECT_EQ(first.version, 1);
  EXPECT_TRUE(first.required());
  EXPECT_EQ(first.codec, 2);
  // The payload is a view, so bytes must outlive parsed. Offset 24 is 8 bytes of magic, 6 for the
  // three numbers and a 10-byte section header.
  EXPECT_EQ(first.payload.data(), bytes.data() + 24);
  EXPECT_EQ(first.payload.size(), 2u);
  EXPECT_FALSE(parsed->sections[1].required());
  EXPECT_TRUE(parsed->sections[1].payload.empty());
  EXPECT_TRUE(parse_sections(container(kSectionedMagic, 0, {}), kSectionedMagic)->sections.empty());
}

TEST(ArchiveSections, RefusesBrokenContainersInStepOrder) {
  // Count 1025 is refused with no section behind it, and flag value 2 with codec and length still
  // absent, so both checks come before the reads that would run out of data.
  const std::pair<std::string, std::string> cases[] = {
      {outcome(parse_sections(container(kSectionedMagic, 0, {}), kFormat2Magic)), "invalid archive: magic mismatch"},
      {outcome(parse_sections(std::vector<uint8_t>{'B', 'R'}, kFormat2Magic)), "invalid archive: magic mismatch"},
      {outcome(parse_sections(std::vector<uint8_t>(kFormat2Magic.begin(), kFormat2Magic.end()), kFormat2Magic)),
       "unexpected end of data while reading pickle"},
      {outcome(parse_sections(container(kFormat2Magic, 1025, {}), kFormat2Magic)),
       "invalid archive: unreasonable section count: 1025"},
      {outcome(parse_sections(container(kFormat2Magic, 1, {1, 0, 1, 0, 2}), kFormat2Magic)),
       "invalid archive: unknown section flags"},
      {outcome(parse_sections(container(kFormat2Magic, 1, {1, 0, 1, 0, 1, 0, 3, 0, 0, 0, 'a'}), kFormat2Magic)),
       "unexpected end of data while reading pickle"},
      {outcome(parse_sections(container(kFormat2Magic, 1, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7}), kFormat2Magic)),
       "invalid archive: trailing bytes after archive sections: 1"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ArchiveSections, RestoredValidityBitsFollowTheStoredValueOrWhatIsPresent) {
  // The stored 0x0105 wins over the flags and keeps its low byte. Without a stored value, flag i
  // sets bit i: 2 + 4 = 0x06, then 1 + 8 + 16 = 0x19.
  EXPECT_EQ(restored_validity_bits({0x0105, false, true, true, false, false}), 0x05);
  EXPECT_EQ(restored_validity_bits({std::nullopt, false, true, true, false, false}), 0x06);
  EXPECT_EQ(restored_validity_bits({std::nullopt, true, false, false, true, true}), 0x19);
}

}  // namespace
}  // namespace brevantis::archive
