#pragma once

// What the two decoders of archive records share: the error value, the
// nesting guard of a block, and a forward-only byte cursor that may be bounded
// more tightly than its input (the content of a packed value).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/records/records_errors.hpp"

namespace brevantis::archive::records {

template <class T>
using Result = std::expected<T, CodecError>;

// A list of unsigned 8-bit values: the records' form of most texts, whose
// bytes neither codec checks.
using Bytes = std::vector<uint8_t>;

inline std::unexpected<CodecError> fail(std::string message) {
  return std::unexpected(CodecError(std::move(message)));
}

inline constexpr std::string_view kAllocationFailure = "Failed to allocate memory";

// A failure whose text `build` formats on the heap; when that allocation
// fails, the fixed allocation-failure text stands in for it.
template <class Build>
std::unexpected<CodecError> fail_with(Build build) {
  try {
    return fail(build());
  } catch (const std::bad_alloc&) {
    return fail(std::string(kAllocationFailure));
  }
}

// The messages that several decoders raise, formatted in one place.
std::unexpected<CodecError> fail_missing_tag(std::string_view type, uint32_t tag);
std::unexpected<CodecError> fail_unknown_tag(std::string_view type, uint32_t tag);
std::unexpected<CodecError> fail_variant(std::string_view type, uint64_t variant);
std::unexpected<CodecError> fail_short_array(uint64_t given, size_t length);
std::unexpected<CodecError> fail_read(size_t wanted, size_t left);
inline constexpr std::string_view kArrayOverflow = "Out of capacity when constructing array";
inline constexpr std::string_view kTrailingInput = "Trailing input";

// A decoder never reserves more than this many bytes of list elements before
// the elements have arrived, whatever count the input declares.
inline constexpr size_t kReserveBytes = size_t{1} << 20;

template <class T>
constexpr size_t reserve_cap(uint64_t declared) {
  constexpr size_t cap = kReserveBytes / sizeof(T);
  return declared < cap ? static_cast<size_t>(declared) : cap;
}

// Checks UTF-8 as the archive's format requires, naming the first bad
// sequence by its length and offset, or the unfinished one at the end.
Result<void> check_utf8(std::span<const uint8_t> bytes);

struct NestingGuard {
  bool on = false;
  uint32_t limit = 128;
  uint32_t depth = 0;

  // The guard of one archive block.
  static NestingGuard for_block() { return NestingGuard{true, 128, 0}; }

  Result<void> enter() {
    if (on && depth >= limit) return fail_recursion();
    ++depth;
    return {};
  }
  void leave() {
    if (depth > 0) --depth;
  }

 private:
  std::unexpected<CodecError> fail_recursion() const;
};

// Signed 32-bit values travel zigzag-coded, so that small magnitudes of
// either sign stay short as varints.
constexpr uint32_t zigzag(int32_t s) {
  return (static_cast<uint32_t>(s) << 1) ^ static_cast<uint32_t>(s >> 31);
}
constexpr int32_t unzigzag(uint32_t z) { return static_cast<int32_t>((z >> 1) ^ (0u - (z & 1u))); }

class ByteCursor {
 public:
  static constexpr size_t kUnbounded = SIZE_MAX;

  ByteCursor(std::span<const uint8_t> input, NestingGuard& guard, size_t bound = kUnbounded)
      : p_(input.data()), left_(input.size()), bound_(bound), guard_(&guard) {}

  // Bytes of the input not yet read.
  size_t remaining() const { return left_; }
  // Bytes the bound still allows (kUnbounded when there is none).
  size_t bound_left() const { return bound_; }
  const uint8_t* position() const { return p_; }
  NestingGuard& guard() const { return *guard_; }

  Result<uint8_t> byte() {
    if (bound_ == 0) return fail(std::string(kOutOfBounds));
    if (left_ == 0) return fail_read(1, 0);
    consume(1);
    return p_[-1];
  }
  Result<std::span<const uint8_t>> take(size_t n) {
    if (n > bound_) return fail(std::string(kOutOfBounds));
    if (n > left_) return fail_read(n, left_);
    const std::span<const uint8_t> out(p_, n);
    consume(n);
    return out;
  }
  // A varint of at most `max_bytes` bytes; the caller truncates it to its
  // width. Bits past 64 are dropped.
  Result<uint64_t> varint(unsigned max_bytes);

  Result<void> enter() { return guard_->enter(); }
  void leave() { guard_->leave(); }

 protected:
  static constexpr std::string_view kOutOfBounds = "Reader out of bounds";

  void consume(size_t n) {
    p_ += n;
    left_ -= n;
    if (bound_ != kUnbounded) bound_ -= n;
  }

 private:
  const uint8_t* p_;
  size_t left_;
  size_t bound_;
  NestingGuard* guard_;
};

}  // namespace brevantis::archive::records
