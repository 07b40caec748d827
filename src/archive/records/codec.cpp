/*
 * Holds the shared failure texts and the primitive reads of two decoders over a forward-only
 * cursor. StorageReader reads untagged values, while WireReader first reads a tag byte whose top
 * two bits give a kind and whose low six bits carry data. A packed value joins the two: begin_pack
 * hands out a bounded StorageReader and end_pack moves the wire reader past it. Failures return as
 * values, and bytes consumed before one are not given back.
 */
#include <fmt/format.h>

#include <string_view>

#include "archive/records/cursor.hpp"
#include "archive/records/storage.hpp"
#include "archive/records/wire.hpp"
#include "diagnostics/utf8_step.hpp"

namespace brevantis::archive::records {

std::unexpected<CodecError> fail_missing_tag(std::string_view type, uint32_t tag) {
  return fail_with([&] { return fmt::format("Type {} expected tag {}", type, tag); });
}

std::unexpected<CodecError> fail_unknown_tag(std::string_view type, uint32_t tag) {
  return fail_with([&] { return fmt::format("Type {} is missing invalid field tag {}", type, tag); });
}

std::unexpected<CodecError> fail_variant(std::string_view type, uint64_t variant) {
  return fail_with([&] { return fmt::format("Type {} received invalid variant tag {}", type, variant); });
}

std::unexpected<CodecError> fail_short_array(uint64_t given, size_t length) {
  return fail_with([&] {
    return fmt::format("Array with length {} does not have the expected {} number of elements", given,
                       length);
  });
}

std::unexpected<CodecError> fail_read(size_t wanted, size_t left) {
  return fail_with(
      [&] { return fmt::format("Tried to read {} bytes from slice, with {} byte remaining", wanted, left); });
}

std::unexpected<CodecError> NestingGuard::fail_recursion() const {
  return fail_with([&] {
    return fmt::format("Recursion limit exceeded, input may be nested at most {} levels deep", limit);
  });
}

// Walks the text one sequence at a time and stops at the first fault; empty input passes. The
// index in the message is a byte offset from the start of this text, not of the whole input.
Result<void> check_utf8(std::span<const uint8_t> v) {
  const std::string_view text(reinterpret_cast<const char*>(v.data()), v.size());
  size_t i = 0;
  while (i < text.size()) {
    const diagnostics::Utf8Step step = diagnostics::utf8_step(text, i);
    if (step.valid != 0) {
      // A valid step is the length of the sequence, so the next pass starts on a sequence
      // boundary.
      i += step.valid;
    } else if (step.incomplete) {
      return fail_with([&] { return fmt::format("incomplete utf-8 byte sequence from index {}", i); });
    } else {
      return fail_with(
          [&] { return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.invalid, i); });
    }
  }
  return {};
}

// Joins seven-bit groups, lowest first, until a byte has its top bit clear: 0xAC 0x02 gives 44 +
// (2 << 7) = 300. Padded forms such as 0x80 0x00 are accepted.
Result<uint64_t> ByteCursor::varint(unsigned max_bytes) {
  uint64_t value = 0;
  for (unsigned i = 0; i < max_bytes; ++i) {
    auto b = byte();
    if (!b) return std::unexpected(std::move(b).error());
    // The tenth byte shifts by 63 and keeps one bit. An eleventh would shift by 70, which is
    // undefined for 64 bits, so later groups are read but not added.
    if (i < 10) value |= static_cast<uint64_t>(*b & 0x7F) << (7 * i);
    if ((*b & 0x80) == 0) return value;
  }
  // Reached when all max_bytes bytes had their top bit set.
  return fail("Bits overflow");
}

Result<bool> StorageReader::boolean() {
  auto b = byte();
  if (!b) return std::unexpected(std::move(b).error());
  if (*b > 1) return fail_with([&] { return fmt::format("Bad boolean byte 0x{:02x}", *b); });
  return *b == 1;
}

Result<std::string> StorageReader::text() {
  auto n = u64();
  if (!n) return std::unexpected(std::move(n).error());
  // take() checks the declared length against bound and input before the string is built, so an
  // oversized length fails without a matching allocation.
  auto bytes = take(*n);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  if (auto ok = check_utf8(*bytes); !ok) return std::unexpected(std::move(ok).error());
  return std::string(bytes->begin(), bytes->end());
}

// Same layout as text(), but the content is not checked as UTF-8.
Result<Bytes> StorageReader::byte_string() {
  auto n = u64();
  if (!n) return std::unexpected(std::move(n).error());
  auto bytes = take(*n);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return Bytes(bytes->begin(), bytes->end());
}

namespace {

constexpr std::string_view kKindNames[4] = {"Reserved", "Prefix", "Sequence", "Continuation"};

// The shift leaves 0 to 3, which always fits the four names; their order must match Kind.
std::string_view kind_name(uint8_t tag) { return kKindNames[tag >> 6]; }

enum Kind : uint8_t { kReserved = 0, kPrefix = 1, kSequence = 2, kContinuation = 3 };

}  // namespace

std::string tag_text(uint8_t tag) {
  const unsigned data = tag & 0x3F;
  // Data 63 is the marker for a value too large for six bits, so no number is printed. 0xC5 prints
  // Continuation with Some(5).
  if (data == 63) return fmt::format("Tag {{ kind: {}, data: None }}", kind_name(tag));
  return fmt::format("Tag {{ kind: {}, data: Some({}) }}", kind_name(tag), data);
}

Result<uint64_t> WireReader::number(unsigned max_bytes) {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  if ((*tag >> 6) != kContinuation) return fail("Expected continuation");
  // Values 0 to 62 sit in the tag itself: 0xC5 is 5. With 63 a varint follows, so 0xFF 0x64 is
  // 100.
  if ((*tag & 0x3F) != 0x3F) return *tag & 0x3F;
  return varint(max_bytes);
}

Result<bool> WireReader::boolean() {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  // These are Continuation tags with data 0 and 1; other numbers are refused, not treated as true.
  if (*tag == 0xC0) return false;
  if (*tag == 0xC1) return true;
  return fail_with([&] { return fmt::format("Bad boolean tag {}", tag_text(*tag)); });
}

Result<std::string> WireReader::text() {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  if ((*tag >> 6) != kPrefix) {
    return fail_with(
        [&] { return fmt::format("Expected length prefix for bytes, but got {}", kind_name(*tag)); });
  }
  auto n = tag_value(*tag);
  if (!n) return std::unexpected(std::move(n).error());
  auto bytes = take(*n);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  if (auto ok = check_utf8(*bytes); !ok) return std::unexpected(std::move(ok).error());
  return std::string(bytes->begin(), bytes->end());
}

Result<uint64_t> WireReader::sequence() {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  if ((*tag >> 6) != kSequence)
    return fail_with([&] { return fmt::format("Expected Sequence but was {}", tag_text(*tag)); });
  // The count is only what the input declares; no element has been read yet.
  return tag_value(*tag);
}

// A map is a flat sequence of alternating keys and values, so a count of 6 means 3 pairs and an
// odd count fails.
Result<uint64_t> WireReader::map() {
  auto count = sequence();
  if (!count) return count;
  if (*count % 2 != 0)
    return fail_with(
        [&] { return fmt::format("Expected even length for pair sequence, but got {}", *count); });
  return *count / 2;
}

Result<bool> WireReader::option() {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  // An option is a sequence of no elements (0x80) or one (0x81); after true, the caller still has
  // to read the value.
  if (*tag == 0x80) return false;
  if (*tag == 0x81) return true;
  return fail_with([&] { return fmt::format("Expected zero-to-single sequence, was {}", tag_text(*tag)); });
}

Result<void> WireReader::variant_with_data() {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  // 0x82 is a sequence of exactly two elements, which remain unread.
  if (*tag != 0x82)
    return fail_with([&] { return fmt::format("Expected Sequence but was {}", tag_text(*tag)); });
  return {};
}

Result<StorageReader> WireReader::begin_pack() {
  auto tag = byte();
  if (!tag) return std::unexpected(std::move(tag).error());
  if ((*tag >> 6) != kPrefix)
    return fail_with(
        [&] { return fmt::format("Expected length prefix for pack, but got {}", kind_name(*tag)); });
  auto n = tag_value(*tag);
  if (!n) return std::unexpected(std::move(n).error());
  // The pack reader sees all the remaining input but is bounded to n bytes, and it shares this
  // reader's nesting guard. This reader stays at the start of the content, so it must not be read
  // again until end_pack.
  return StorageReader(std::span<const uint8_t>(position(), remaining()), guard(), static_cast<size_t>(*n));
}

Result<void> WireReader::end_pack(const StorageReader& pack) {
  // The pointer difference is what the pack reader consumed. After 6 of 10 bytes, this moves on 6
  // and the take below drops the other 4, failing if the input ends first.
  consume(static_cast<size_t>(pack.position() - position()));
  auto rest = take(pack.bound_left());
  if (!rest) return std::unexpected(std::move(rest).error());
  return {};
}

Result<void> WireReader::skip() {
  // Counts values still to be passed instead of recursing, so deep nesting uses neither the call
  // stack nor the guard. A sequence of 3 takes the count from 1 to 0, then to 3.
  uint64_t pending = 1;
  while (pending > 0) {
    auto tag = byte();
    if (!tag) return std::unexpected(std::move(tag).error());
    --pending;
    switch (*tag >> 6) {
      case kReserved:
        return fail("Cannot skip over kind Reserved");
      case kPrefix: {
        auto n = tag_value(*tag);
        if (!n) return std::unexpected(std::move(n).error());
        // A prefixed run is passed over whole, without looking at its content.
        auto run = take(*n);
        if (!run) return std::unexpected(std::move(run).error());
        break;
      }
      case kSequence: {
        auto n = tag_value(*tag);
        if (!n) return std::unexpected(std::move(n).error());
        // Tested before adding, since a wrapped count could end the loop early.
        if (*n > UINT64_MAX - pending) return fail("Overflow while skipping over value");
        pending += *n;
        break;
      }
      default:
        if ((*tag & 0x3F) == 0x3F) {
          // Nineteen groups of seven bits cover 128-bit integers too; the value is discarded, so
          // dropped high bits do not matter.
          auto v = varint(19);
          if (!v) return std::unexpected(std::move(v).error());
        }
        break;
    }
  }
  return {};
}

}  // namespace brevantis::archive::records
