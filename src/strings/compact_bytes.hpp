#pragma once

// An immutable byte string in the footprint of the standard one that keeps
// up to 31 bytes in place, where the standard one keeps 15. Property keys
// and short texts (a reader's header keys, a perceived atom's marks, a file
// header's program line) mostly run from 16 to 31 bytes, and every record
// read or perceived makes and drops several: held in place, they cost no
// allocation. It reads as the standard string does for what its users ask
// (size, bytes, iteration, search, comparison) and converts to it and to a
// view; it is written only whole.
//
// Storage: 32 bytes. In place, the bytes lead, a zero follows them, and the
// last byte holds the room left (31 - size; zero when full, so it doubles as
// the terminator). Longer bytes live in an allocation of their exact size
// plus a terminator, its address and size leading the storage, the last byte
// then marked kOnHeap.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace brevantis::strings {

class CompactBytes {
 public:
  static constexpr size_t kInPlace = 31;
  static constexpr size_t npos = std::string_view::npos;

  CompactBytes() noexcept { make_empty(); }
  explicit CompactBytes(std::string_view bytes) { init(bytes.data(), bytes.size()); }
  explicit CompactBytes(const char* bytes) : CompactBytes(std::string_view(bytes)) {}
  CompactBytes(const CompactBytes& other) {
    if (other.in_place()) {
      std::memcpy(raw_, other.raw_, sizeof(raw_));
    } else {
      init(other.heap_data(), other.heap_size());
    }
  }
  CompactBytes(CompactBytes&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof(raw_));
    other.make_empty();
  }
  CompactBytes& operator=(const CompactBytes& other) {
    if (this != &other) *this = CompactBytes(other);
    return *this;
  }
  CompactBytes& operator=(CompactBytes&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof(raw_));
      other.make_empty();
    }
    return *this;
  }
  ~CompactBytes() { release(); }

  size_t size() const noexcept { return in_place() ? kInPlace - tag() : heap_size(); }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  // Followed by a zero byte.
  const char* data() const noexcept { return in_place() ? reinterpret_cast<const char*>(raw_) : heap_data(); }
  const char* c_str() const noexcept { return data(); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t i) const noexcept { return data()[i]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  operator std::string() const { return std::string(view()); }   // NOLINT(google-explicit-constructor)

  size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  std::string_view substr(size_t pos, size_t n = npos) const { return view().substr(pos, n); }

  // Bytewise, as unsigned bytes, a proper prefix first.
  friend bool operator==(const CompactBytes& a, const CompactBytes& b) noexcept { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const CompactBytes& a, const CompactBytes& b) noexcept {
    return a.view() <=> b.view();
  }
  friend bool operator==(const CompactBytes& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const CompactBytes& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::string operator+(const std::string& a, const CompactBytes& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out += a;
    out += b.view();
    return out;
  }
  friend std::string operator+(const CompactBytes& a, const std::string& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out += a.view();
    out += b;
    return out;
  }

 private:
  static constexpr unsigned char kOnHeap = 0xFF;
  static constexpr size_t kTag = sizeof(void*) * 4 - 1;

  unsigned char tag() const noexcept { return raw_[kTag]; }
  bool in_place() const noexcept { return tag() != kOnHeap; }
  const char* heap_data() const noexcept {
    const char* p;
    std::memcpy(&p, raw_, sizeof(p));
    return p;
  }
  size_t heap_size() const noexcept {
    size_t n;
    std::memcpy(&n, raw_ + sizeof(char*), sizeof(n));
    return n;
  }
  void make_empty() noexcept {
    raw_[0] = 0;
    raw_[kTag] = static_cast<unsigned char>(kInPlace);
  }
  void init(const char* bytes, size_t n) {
    if (n <= kInPlace) {
      if (n != 0) std::memcpy(raw_, bytes, n);
      raw_[n] = 0;
      raw_[kTag] = static_cast<unsigned char>(kInPlace - n);
      return;
    }
    char* p = new char[n + 1];
    std::memcpy(p, bytes, n);
    p[n] = 0;
    std::memcpy(raw_, &p, sizeof(p));
    std::memcpy(raw_ + sizeof(char*), &n, sizeof(n));
    raw_[kTag] = kOnHeap;
  }
  void release() noexcept {
    if (!in_place()) delete[] heap_data();
  }

  alignas(void*) unsigned char raw_[sizeof(void*) * 4];
};

static_assert(sizeof(CompactBytes) == sizeof(std::string));

}  // namespace brevantis::strings
