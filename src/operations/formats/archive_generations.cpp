/*
 * Turns stored archive bytes of several layouts into one ArchiveState and refuses input whose
 * redundant copies disagree. read_archive_state picks a reader by the leading bytes. A sectioned
 * container goes through parse_sections, walk_sections and decode_state_envelope, then either to
 * read_container_1_3 or to the legacy payload reader with the companion sections merged on top.
 * Agreement is checked by encoding the decoded state again and comparing the result with the
 * stored bytes. Spans and section pointers borrow from the input or the parsed container, so both
 * must live until the state is built.
 */
#include "operations/formats/archive_generations.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "archive/canonical_state.hpp"
#include "archive/derived1.hpp"
#include "archive/format2.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/native_state_v2/native_state_v2.hpp"
#include "archive/sections.hpp"
#include "strings/utf8.hpp"

namespace brevantis::operations {

namespace {

using archive::ArchiveError;
using archive::ArchiveResult;
using archive::ArchiveSection;
using archive::invalid_archive;

// Failures of the compact variable-length records (manifest, state
// envelope), with the texts users see.
constexpr std::string_view kEndOfBuffer = "Hit the end of buffer, expected more data";
// Covers a last group above its limit too, so a number that ends properly but is too wide for its
// type gets this same text.
constexpr std::string_view kOverlongVarint =
    "Found a varint that didn't terminate. Is the usize too big for this platform?";
constexpr std::string_view kInvalidUtf8 = "Tried to parse invalid utf-8";
constexpr std::string_view kTrailingBytes = "The original data was not well encoded";

// The error is a view of one of the literals above, so it outlives both the reader and the input.
template <class T>
using CompactResult = std::expected<T, std::string_view>;

// Reads forward through a borrowed range. position_ never passes the end, which keeps the
// subtraction in run from wrapping. Spans handed out point into the input and stay valid after the
// reader is gone.
class CompactReader {
 public:
  explicit CompactReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  CompactResult<uint8_t> u8() {
    if (position_ == bytes_.size()) return std::unexpected(kEndOfBuffer);
    return bytes_[position_++];
  }
  // At most three groups; the third holds the top two bits of 16.
  CompactResult<uint16_t> u16() {
    // Three groups carry 21 bits where 16 are wanted, so the third byte may be at most 3: ff ff 03
    // reads as 65535 and ff ff 04 is refused. The cast below therefore drops nothing.
    auto v = varint(3, 3);
    if (!v) return std::unexpected(v.error());
    return static_cast<uint16_t>(*v);
  }
  // At most ten groups; the tenth holds the top bit of 64.
  CompactResult<uint64_t> length() { return varint(10, 1); }
  // A length, then that many bytes, as a range of the input.
  CompactResult<std::span<const uint8_t>> run() {
    auto n = length();
    if (!n) return std::unexpected(n.error());
    // Compared with what is left instead of being added to position_, because a length near the
    // 64-bit limit would wrap the sum and pass.
    if (*n > bytes_.size() - position_) return std::unexpected(kEndOfBuffer);
    const auto out = bytes_.subspan(position_, static_cast<size_t>(*n));
    position_ += static_cast<size_t>(*n);
    return out;
  }
  // Callers ask this after their last field; without it, extra bytes behind a well-formed record
  // would be accepted.
  CompactResult<void> finish() const {
    if (position_ != bytes_.size()) return std::unexpected(kTrailingBytes);
    return {};
  }

 private:
  // Least significant group first, the high bit of a byte saying that another follows: ac 02 gives
  // 44 + (2 << 7) = 300.
  CompactResult<uint64_t> varint(unsigned max_groups, uint8_t last_group_max) {
    uint64_t value = 0;
    for (unsigned i = 0; i < max_groups; ++i) {
      auto b = u8();
      if (!b) return std::unexpected(b.error());
      // Both limits in use lie below 0x80, so this also refuses a continuation bit on the last
      // permitted byte, and the shift below pushes no set bit off the top.
      if (i + 1 == max_groups && *b > last_group_max) return std::unexpected(kOverlongVarint);
      value |= static_cast<uint64_t>(*b & 0x7f) << (7 * i);
      if ((*b & 0x80) == 0) return value;
    }
    return std::unexpected(kOverlongVarint);
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

struct Manifest {
  uint8_t state_codec = 0;
  uint16_t state_version = 0;
};

// Fields in stored order are the producer text, the state codec byte and the state version: 02 61
// 62 01 01 holds the text "ab", codec 1 and version 1.
CompactResult<Manifest> decode_manifest(std::span<const uint8_t> data) {
  CompactReader r(data);
  // The producer text is checked and then dropped.
  auto producer = r.run();
  if (!producer) return std::unexpected(producer.error());
  const std::string_view text(reinterpret_cast<const char*>(producer->data()), producer->size());
  if (!strings::is_valid_utf8(text)) return std::unexpected(kInvalidUtf8);
  Manifest m;
  auto codec = r.u8();
  if (!codec) return std::unexpected(codec.error());
  m.state_codec = *codec;
  auto version = r.u16();
  if (!version) return std::unexpected(version.error());
  m.state_version = *version;
  if (auto end = r.finish(); !end) return std::unexpected(end.error());
  return m;
}

struct StateEnvelope {
  uint8_t payload_version = 0;
  uint8_t encoding = 0;
  std::span<const uint8_t> payload;
};

// The encoding byte comes before the version, unlike the order of the struct's fields. For 00 02
// 03 02 aa bb the encoding is 0, the version 2 and the payload the three bytes 02 aa bb, still a
// range of the input.
CompactResult<StateEnvelope> decode_state_envelope(std::span<const uint8_t> data) {
  CompactReader r(data);
  StateEnvelope e;
  auto encoding = r.u8();
  if (!encoding) return std::unexpected(encoding.error());
  e.encoding = *encoding;
  auto version = r.u8();
  if (!version) return std::unexpected(version.error());
  e.payload_version = *version;
  auto payload = r.run();
  if (!payload) return std::unexpected(payload.error());
  e.payload = *payload;
  if (auto end = r.finish(); !end) return std::unexpected(end.error());
  return e;
}

// The companions a 1.x container carries, each a range of the input.
struct ContainerSections {
  // These point into the parsed container's section list, so the container must outlive them.
  // After a successful walk state is set, while canonical may be null, and derived too when the
  // minor version is 0.
  const ArchiveSection* state = nullptr;
  const ArchiveSection* derived = nullptr;
  const ArchiveSection* canonical = nullptr;
  bool manifest = false;
};

// Kinds 3 and 4 must be flagged only from the minor version that made them part of the format:
// kind 3 in a 1.0 container passes unflagged, in 1.1 it is refused.
bool needs_required_flag(uint16_t kind, uint16_t minor) {
  return kind == 2 || (kind == 3 && minor >= 1) || (kind == 4 && minor >= 2);
}

// With minor 0 or 1 no version passes, so a kind 4 section there is an error even when it is not
// flagged as required.
bool canonical_version_accepted(uint16_t minor, uint16_t version) {
  if (minor == 2) return version == 1 || version == 2;
  if (minor == 3) return version == 3;
  return false;
}

ArchiveResult<void> check_manifest(const ArchiveSection& s) {
  if (s.version != 1)
    return std::unexpected(ArchiveError(ArchiveError::UnsupportedSectionVersion{1, s.version}));
  if (s.codec != 1)
    return std::unexpected(invalid_archive(fmt::format("manifest uses unsupported codec {}", s.codec)));
  auto manifest = decode_manifest(s.payload);
  if (!manifest)
    return std::unexpected(invalid_archive(fmt::format("manifest decode failed: {}", manifest.error())));
  if (manifest->state_codec != 1) {
    return std::unexpected(invalid_archive(
        fmt::format("manifest declares unsupported molecule state codec {}", manifest->state_codec)));
  }
  // The version declared here is that of the molecule state, so the error names section 2, whereas
  // a wrong version of the manifest section itself is reported as section 1.
  if (manifest->state_version != 1) {
    return std::unexpected(ArchiveError(ArchiveError::UnsupportedSectionVersion{2, manifest->state_version}));
  }
  return {};
}

// Checks each section's flag, version and codec and records where the known ones are, without
// decoding the state, derived or canonical payloads. Presence is tested after the loop, so this
// walk depends on no section order.
ArchiveResult<ContainerSections> walk_sections(const archive::ArchiveSections& container) {
  const uint16_t minor = container.minor;
  ContainerSections found;
  std::set<uint16_t> seen;
  for (const ArchiveSection& s : container.sections) {
    // Unknown kinds are entered as well, so a repeated optional section fails just like a repeated
    // known one.
    if (!seen.insert(s.kind).second)
      return std::unexpected(ArchiveError(ArchiveError::DuplicateSection{s.kind}));
    if (needs_required_flag(s.kind, minor) && !s.required()) {
      return std::unexpected(invalid_archive("required section missing required flag"));
    }
    switch (s.kind) {
      case 1:
        if (auto ok = check_manifest(s); !ok) return std::unexpected(std::move(ok).error());
        found.manifest = true;
        break;
      case 2:
        if (s.version != 1)
          return std::unexpected(ArchiveError(ArchiveError::UnsupportedSectionVersion{2, s.version}));
        if (s.codec != 1) {
          return std::unexpected(
              invalid_archive(fmt::format("molecule state uses unsupported codec {}", s.codec)));
        }
        found.state = &s;
        break;
      case 3:
        if (s.version != 1)
          return std::unexpected(ArchiveError(ArchiveError::UnsupportedSectionVersion{3, s.version}));
        if (s.codec != 0) {
          return std::unexpected(
              invalid_archive(fmt::format("derived state uses unsupported codec {}", s.codec)));
        }
        found.derived = &s;
        break;
      case 4:
        if (!canonical_version_accepted(minor, s.version)) {
          return std::unexpected(ArchiveError(ArchiveError::UnsupportedSectionVersion{4, s.version}));
        }
        if (s.codec != 0) return std::unexpected(invalid_archive("canonical state codec"));
        found.canonical = &s;
        break;
      default:
        // An unknown section is skipped when optional; a required one means the archive can't be
        // understood without it.
        if (s.required()) return std::unexpected(ArchiveError(ArchiveError::UnknownRequiredSection{s.kind}));
        break;
    }
  }
  if (!found.manifest) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{1}));
  if (found.state == nullptr) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{2}));
  if (minor >= 1 && found.derived == nullptr) {
    return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{3}));
  }
  return found;
}

bool same_bytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A NativeStateV2 payload is taken only in the one spelling its encoder
// gives: re-encoding the decoded state must reproduce every byte. The bare
// form was always written with a validity value, so there an absent one is
// encoded as 0 and a payload without it is refused.
ArchiveResult<archive::ArchiveState> read_native_state(std::span<const uint8_t> payload,
                                                       std::string_view disagreement, bool validity_always_written) {
  auto state = archive::native_state_v2::decode_state(payload);
  if (!state) return std::unexpected(std::move(state).error());
  archive::ArchiveDerived derived = state->derived;
  // Filled in on the copy only; the state that is returned keeps what was decoded.
  if (validity_always_written && !derived.explicit_validity) derived.explicit_validity = 0;
  auto again = archive::native_state_v2::encode_parts(state->topology, state->coordinates, state->properties, derived);
  if (!again) return std::unexpected(std::move(again).error());
  if (!same_bytes(*again, payload)) return std::unexpected(invalid_archive(std::string(disagreement)));
  return state;
}

// In 1.3 the canonical3 section is authoritative; the raw4 state payload and
// the derived1 section are companions that must repeat it byte for byte.
ArchiveResult<archive::ArchiveState> read_container_1_3(const ContainerSections& found,
                                                        std::span<const uint8_t> state_payload) {
  // walk_sections lets a missing canonical section through, so its presence has to be tested
  // before the version and payload are read.
  if (found.canonical == nullptr) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{4}));
  if (found.canonical->version != 3) {
    return std::unexpected(ArchiveError(ArchiveError::UnsupportedSectionVersion{4, found.canonical->version}));
  }
  const auto canonical = found.canonical->payload;
  auto state = read_native_state(canonical, "canonical3 disagrees with validated native state", false);
  if (!state) return state;
  // The companion is the byte 4 followed by the canonical bytes, so 200 canonical bytes call for
  // 201 here. The size test comes first and guarantees that front() has a byte to read.
  if (state_payload.size() != canonical.size() + 1 || state_payload.front() != 4 ||
      !same_bytes(state_payload.subspan(1), canonical)) {
    return std::unexpected(invalid_archive("canonical state disagrees with raw4 companion"));
  }
  auto derived = archive::encode_derived1(*state);
  if (!derived) return std::unexpected(std::move(derived).error());
  if (found.derived == nullptr) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{3}));
  if (!same_bytes(*derived, found.derived->payload)) {
    return std::unexpected(invalid_archive("NativeStateV2 disagrees with derived1 companion"));
  }
  return state;
}

ArchiveResult<archive::ArchiveState> read_sectioned_container(std::span<const uint8_t> bytes) {
  auto container = archive::parse_sections(bytes, archive::kSectionedMagic);
  if (!container) return std::unexpected(std::move(container).error());
  if (container->major != 1 || container->minor > 3) {
    return std::unexpected(
        ArchiveError(ArchiveError::UnsupportedArchiveVersion{container->major, container->minor}));
  }
  auto found = walk_sections(*container);
  if (!found) return std::unexpected(std::move(found).error());
  auto envelope = decode_state_envelope(found->state->payload);
  if (!envelope) {
    return std::unexpected(
        invalid_archive(fmt::format("molecule state decode failed: {}", envelope.error())));
  }
  if (envelope->encoding != 0) {
    return std::unexpected(
        invalid_archive(fmt::format("molecule state declares unsupported encoding {}", envelope->encoding)));
  }
  const uint8_t version = envelope->payload_version;
  // This range covers all minor versions together; which of the four fits the container is settled
  // further down.
  if (version < 1 || version > 4)
    return std::unexpected(ArchiveError(ArchiveError::UnsupportedVersion{version}));
  // The payload repeats its version in its first byte. The emptiness test must stay ahead of
  // front().
  if (envelope->payload.empty() || envelope->payload.front() != version) {
    return std::unexpected(invalid_archive("payload version disagrees with envelope"));
  }
  // Version 4 and minor 3 go only with each other: 1.3 takes nothing else, and 1.0 to 1.2 refuse
  // it, which leaves versions 1 to 3 for the legacy reader.
  if (container->minor == 3) {
    if (version != 4) return std::unexpected(invalid_archive("archive1.3 requires raw4"));
    return read_container_1_3(*found, envelope->payload);
  }
  if (version == 4) return std::unexpected(invalid_archive("old archive cannot contain raw4"));
  auto legacy = archive::read_legacy_payload(envelope->payload);
  if (!legacy) return std::unexpected(std::move(legacy).error());
  archive::ArchiveState& state = legacy->state;
  if (found->derived != nullptr) {
    // The atom and bond counts come from the topology just read, so the legacy payload has to be
    // decoded before this section. The result replaces the derived state whole.
    auto derived = archive::decode_derived1(found->derived->payload, state.topology.atom_count(),
                                            state.topology.bond_count());
    if (!derived) return std::unexpected(std::move(derived).error());
    state.derived = std::move(*derived);
  }
  if (container->minor == 2) {
    if (found->canonical == nullptr) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{4}));
    // Applied after the derived section is in place, because the comparison below encodes the
    // completed state. legacy->computed goes back into the encoder with the payload's own version
    // so that the same layout is written.
    if (auto ok = archive::apply_canonical_state(found->canonical->payload, found->canonical->version, state); !ok) {
      return std::unexpected(std::move(ok).error());
    }
    // The legacy payload is a companion: the completed state written back in
    // its layout must give the stored bytes.
    auto again = archive::encode_legacy_payload(state, version, legacy->computed);
    if (!again) return std::unexpected(std::move(again).error());
    if (!same_bytes(*again, envelope->payload)) {
      return std::unexpected(invalid_archive("canonical state disagrees with legacy companion"));
    }
  }
  // Comes after the merging, so the check sees the state exactly as it is handed out.
  if (auto ok = archive::check_archive_state(state); !ok) return std::unexpected(std::move(ok).error());
  return std::move(state);
}

}  // namespace

// The order of tests matters: the empty case precedes front(), and a leading 4 decides before
// either magic is compared. Whatever matches nothing counts as LegacyPayload, so unknown bytes get
// their error from that reader.
ArchiveGeneration archive_generation(std::span<const uint8_t> bytes) {
  const auto starts_with = [&](std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  if (bytes.empty()) return ArchiveGeneration::LegacyPayload;
  if (bytes.front() == 4) return ArchiveGeneration::BareRaw4;
  if (starts_with(archive::kFormat2Magic)) return ArchiveGeneration::Format2;
  if (starts_with(archive::kSectionedMagic)) return ArchiveGeneration::SectionedContainer;
  return ArchiveGeneration::LegacyPayload;
}

ArchiveResult<archive::ArchiveState> read_archive_state(std::span<const uint8_t> bytes) {
  switch (archive_generation(bytes)) {
    case ArchiveGeneration::Format2:
      return archive::read_archive2(bytes);
    case ArchiveGeneration::SectionedContainer:
      return read_sectioned_container(bytes);
    case ArchiveGeneration::BareRaw4:
      // BareRaw4 implies at least one byte, so dropping the leading 4 is in range; a lone 4 passes
      // an empty payload on.
      return read_native_state(bytes.subspan(1), "raw4 disagrees with validated native state", true);
    case ArchiveGeneration::LegacyPayload:
      break;
  }
  auto legacy = archive::read_legacy_payload(bytes);
  if (!legacy) return std::unexpected(std::move(legacy).error());
  return std::move(legacy->state);
}

}  // namespace brevantis::operations
