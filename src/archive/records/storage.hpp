#pragma once

// The reader of the tagless encoding: archive blocks in "bv-storage-v1", and
// the content of packed values inside the wire encoding. Nothing in the bytes
// names a value's kind, so every read states the type it expects; there is
// no skipping.

#include <bit>
#include <cstdint>
#include <string>

#include "archive/records/cursor.hpp"

namespace brevantis::archive::records {

class StorageReader : public ByteCursor {
 public:
  using ByteCursor::ByteCursor;

  Result<uint8_t> u8() { return byte(); }
  Result<uint16_t> u16() {
    auto v = varint(3);
    if (!v) return std::unexpected(std::move(v).error());
    return static_cast<uint16_t>(*v);
  }
  Result<uint32_t> u32() {
    auto v = varint(5);
    if (!v) return std::unexpected(std::move(v).error());
    return static_cast<uint32_t>(*v);
  }
  Result<uint64_t> u64() { return varint(10); }
  Result<int32_t> i32() {
    auto z = u32();
    if (!z) return std::unexpected(std::move(z).error());
    return unzigzag(*z);
  }
  Result<double> f64() {
    auto bits = u64();
    if (!bits) return std::unexpected(std::move(bits).error());
    return std::bit_cast<double>(*bits);
  }
  Result<bool> boolean();
  Result<std::string> text();
  // A length and that many bytes, taken in one piece and not checked.
  Result<Bytes> byte_string();
  // Counts of lists, tuples, arrays and record entries.
  Result<uint64_t> count() { return u64(); }
  // Only the marker 1 means present; every other byte means absent.
  Result<bool> option() {
    auto b = byte();
    if (!b) return std::unexpected(std::move(b).error());
    return *b == 1;
  }
  Result<uint32_t> field_tag() { return u32(); }
  Result<uint8_t> variant() { return byte(); }
};

}  // namespace brevantis::archive::records
