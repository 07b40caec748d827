/*
 * Splits a sectioned archive into its version and section list in one forward pass, stopping at
 * the first fault, and separately packs a restored molecule's derived-validity bits into one byte.
 */
#include "archive/sections.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "diagnostics/try.hpp"

namespace brevantis::archive {

ArchiveResult<ArchiveSections> parse_sections(std::span<const uint8_t> input, std::string_view magic) {
  // The length test comes first so that the comparison stays inside the input.
  if (input.size() < magic.size() || !std::equal(magic.begin(), magic.end(), input.begin())) {
    return std::unexpected(invalid_archive("magic mismatch"));
  }
  // An 8-byte magic and three 16-bit fields make 14 bytes.
  if (input.size() < 14) return std::unexpected(ArchiveError(ArchiveError::UnexpectedEof{}));
  PayloadReader r(input.subspan(magic.size()));
  ArchiveSections out;
  out.major = BV_TRY(r.read_u16());
  out.minor = BV_TRY(r.read_u16());
  const uint16_t count = BV_TRY(r.read_u16());
  // Tested before the reserve; 1024 itself passes.
  if (count > kMaxSections) return std::unexpected(invalid_archive(fmt::format("unreasonable section count: {}", count)));
  out.sections.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    ArchiveSection s;
    s.kind = BV_TRY(r.read_u16());
    s.version = BV_TRY(r.read_u16());
    s.flags = BV_TRY(r.read_u8());
    if (s.flags > 1) return std::unexpected(invalid_archive("unknown section flags"));
    s.codec = BV_TRY(r.read_u8());
    const uint32_t length = BV_TRY(r.read_u32());
    // The payload views the input, whose buffer must outlive the result.
    s.payload = BV_TRY(r.read_run(length));
    out.sections.push_back(s);
  }
  if (!r.at_end()) {
    return std::unexpected(invalid_archive(fmt::format("trailing bytes after archive sections: {}", r.remaining())));
  }
  return out;
}

uint8_t restored_validity_bits(const DerivedPresence& d) {
  if (d.explicit_validity) return static_cast<uint8_t>(*d.explicit_validity & 0xFF);
  // First ring slot plus valence cache gives 1 | 4 = 5.
  return static_cast<uint8_t>((d.first_ring_slot ? 1 : 0) | (d.second_ring_slot ? 2 : 0) | (d.valence_cache ? 4 : 0) |
                              (d.legacy_flag_3 ? 8 : 0) | (d.legacy_flag_4 ? 16 : 0));
}

}  // namespace brevantis::archive
