#pragma once

// The self-describing encoding "bv-wire-v1": every value opens with a tag
// byte whose top two bits give its kind (Reserved, Prefix, Sequence,
// Continuation) and whose low six bits its length, count or value (63: a
// varint follows). Every archive block is written in it.

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "archive/records/cursor.hpp"
#include "archive/records/storage.hpp"

namespace brevantis::archive::records {

inline void append_varint(Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// The tagless form, written into the scratch buffer of a packed value.
class TaglessWriter {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  void uint(uint64_t v) { append_varint(out_, v); }
  void i32(int32_t v) { uint(zigzag(v)); }
  void f64(double v) { uint(std::bit_cast<uint64_t>(v)); }
  void boolean(bool v) { out_.push_back(v ? 1 : 0); }
  void byte_string(std::span<const uint8_t> bytes) {
    uint(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
};

class WireWriter {
 public:
  void uint(uint64_t v) { header(0xC0, v); }
  void i32(int32_t v) { uint(zigzag(v)); }
  void f64(double v) { uint(std::bit_cast<uint64_t>(v)); }
  void boolean(bool v) { out_.push_back(v ? 0xC1 : 0xC0); }
  void text(std::string_view s) {
    header(0x40, s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void sequence(uint64_t count) { header(0x80, count); }
  void map(uint64_t entries) { sequence(2 * entries); }
  void absent() { out_.push_back(0x80); }
  // Opens a present optional value; the caller writes the value next.
  void present() { out_.push_back(0x81); }
  void variant(uint8_t number) { uint(number); }
  // Opens an enumeration variant with data; the caller writes the content.
  void variant_with_data(uint8_t number) {
    out_.push_back(0x82);
    uint(number);
  }
  void pack(std::span<const uint8_t> content) {
    header(0x40, content.size());
    out_.insert(out_.end(), content.begin(), content.end());
  }

  const Bytes& bytes() const { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  void header(uint8_t base, uint64_t v) {
    if (v <= 62) {
      out_.push_back(static_cast<uint8_t>(base + v));
      return;
    }
    out_.push_back(base | 0x3F);
    append_varint(out_, v);
  }

  Bytes out_;
};

class WireReader : public ByteCursor {
 public:
  using ByteCursor::ByteCursor;

  Result<uint8_t> u8() { return narrow<uint8_t>(number(2)); }
  Result<uint16_t> u16() { return narrow<uint16_t>(number(3)); }
  Result<uint32_t> u32() { return narrow<uint32_t>(number(5)); }
  Result<uint64_t> u64() { return number(10); }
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
  // A sequence header's count (lists, tuples, arrays).
  Result<uint64_t> sequence();
  // A map or record header: the number of entries; an odd count fails.
  Result<uint64_t> map();
  // True for a present optional value (0x81), false for an absent one (0x80).
  Result<bool> option();
  Result<uint32_t> field_tag() { return u32(); }
  Result<uint8_t> variant() { return u8(); }
  // The exact byte 0x82 that opens an enumeration variant with data.
  Result<void> variant_with_data();
  // Reads a packed value's header and gives a reader bounded by its length,
  // sharing this reader's guard; `end_pack` then steps this reader past the
  // content, skipping what the content decoder left.
  Result<StorageReader> begin_pack();
  Result<void> end_pack(const StorageReader& pack);
  // Steps over one value of any kind, however deeply nested, without
  // recursion and without touching the nesting depth.
  Result<void> skip();

 private:
  // A number of a width whose varint takes at most `max_bytes` bytes.
  Result<uint64_t> number(unsigned max_bytes);
  template <class T>
  static Result<T> narrow(Result<uint64_t> v) {
    if (!v) return std::unexpected(std::move(v).error());
    return static_cast<T>(*v);
  }
  // The length, count or value that a tag's data field gives.
  Result<uint64_t> tag_value(uint8_t tag) {
    if ((tag & 0x3F) != 0x3F) return tag & 0x3F;
    return varint(10);
  }
};

// The message form of a tag byte: Tag { kind: Sequence, data: Some(2) }.
std::string tag_text(uint8_t tag);

}  // namespace brevantis::archive::records
