#pragma once

// The sectioned container that the 1.x archives and format 2 share: a
// magic, the major and minor version, a section count, then the sections,
// each a 10-byte header and its payload, back to back to the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "archive/payload.hpp"

namespace brevantis::archive {

inline constexpr std::string_view kSectionedMagic{"BRVNTPKL", 8};
inline constexpr std::string_view kFormat2Magic{"BREVAN\0\0", 8};
inline constexpr uint16_t kMaxSections = 1024;

struct ArchiveSection {
  uint16_t kind = 0;
  uint16_t version = 0;
  // Bit 0: the reader must know the section.
  uint8_t flags = 0;
  uint8_t codec = 0;
  // A range of the parsed input, never copied.
  std::span<const uint8_t> payload;

  bool required() const { return (flags & 1) != 0; }
};

struct ArchiveSections {
  uint16_t major = 0;
  uint16_t minor = 0;
  std::vector<ArchiveSection> sections;
};

// Checks the layout only; versions, kinds and codecs are each generation's
// to judge.
ArchiveResult<ArchiveSections> parse_sections(std::span<const uint8_t> input, std::string_view magic);

// The derived-validity bits a restored molecule starts with: the stored
// value's low byte when there is one, else one bit per derived item present
// (ring slots, valence cache) and the two legacy flags as bits 3 and 4.
struct DerivedPresence {
  std::optional<uint16_t> explicit_validity;
  bool first_ring_slot = false;
  bool second_ring_slot = false;
  bool valence_cache = false;
  bool legacy_flag_3 = false;
  bool legacy_flag_4 = false;
};
uint8_t restored_validity_bits(const DerivedPresence& derived);

}  // namespace brevantis::archive
