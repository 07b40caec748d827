#pragma once

// A list of 32-bit ids that holds up to six of them in place and more on the
// heap: the atoms and bonds of a ring system, kept with every molecule's
// decomposition, are mostly those of one small ring, for which two heap lists
// per system would cost more than the ids themselves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace brevantis::ringdecomposer {

class IdList {
 public:
  static constexpr size_t kInPlace = 6;

  IdList() = default;
  IdList(std::initializer_list<uint32_t> ids) { assign(ids.begin(), ids.end()); }
  IdList(const std::vector<uint32_t>& ids) { assign(ids.begin(), ids.end()); }  // NOLINT
  // A copy holds its ids in storage of their count, in place when they fit.
  IdList(const IdList& other) { assign(other.begin(), other.end()); }
  IdList(IdList&& other) noexcept { take(other); }
  IdList& operator=(const IdList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  IdList& operator=(IdList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~IdList() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  uint32_t* data() { return on_heap() ? heap_ : in_place_; }
  const uint32_t* data() const { return on_heap() ? heap_ : in_place_; }
  uint32_t* begin() { return data(); }
  uint32_t* end() { return data() + size_; }
  const uint32_t* begin() const { return data(); }
  const uint32_t* end() const { return data() + size_; }
  uint32_t& operator[](size_t i) { return data()[i]; }
  uint32_t operator[](size_t i) const { return data()[i]; }
  uint32_t front() const { return data()[0]; }
  uint32_t back() const { return data()[size_ - 1]; }

  // Entries that come in are zero; storage is kept when the list shrinks.
  void resize(size_t count) {
    reserve(count);
    if (count > size_) std::fill(data() + size_, data() + count, 0u);
    size_ = static_cast<uint32_t>(count);
  }
  void reserve(size_t count) {
    if (count > capacity_) grow(count);
  }
  void push_back(uint32_t id) {
    if (size_ == capacity_) grow(2 * size_t{capacity_});
    data()[size_++] = id;
  }
  void clear() { size_ = 0; }
  template <class It>
  void assign(It first, It last) {
    const auto count = static_cast<size_t>(std::distance(first, last));
    size_ = 0;
    reserve(count);
    std::copy(first, last, data());
    size_ = static_cast<uint32_t>(count);
  }

  friend bool operator==(const IdList& a, const IdList& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const IdList& a, const std::vector<uint32_t>& b) { return std::ranges::equal(a, b); }

 private:
  bool on_heap() const { return capacity_ > kInPlace; }
  // Room for `count` ids or more, the held ones kept.
  void grow(size_t count) {
    if (count >= UINT32_MAX) throw std::bad_alloc();
    auto* const heap = static_cast<uint32_t*>(::operator new(count * sizeof(uint32_t)));
    if (size_ != 0) std::memcpy(heap, data(), size_ * sizeof(uint32_t));
    release();
    heap_ = heap;
    capacity_ = static_cast<uint32_t>(count);
  }
  void release() noexcept {
    if (on_heap()) ::operator delete(heap_, capacity_ * sizeof(uint32_t));
    capacity_ = kInPlace;
  }
  // Takes the ids of `other`, which is left empty.
  void take(IdList& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.on_heap()) {
      heap_ = other.heap_;
    } else {
      std::memcpy(in_place_, other.in_place_, sizeof(in_place_));
    }
    other.size_ = 0;
    other.capacity_ = kInPlace;
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = kInPlace;
  union {
    uint32_t in_place_[kInPlace] = {};
    uint32_t* heap_;
  };
};

}  // namespace brevantis::ringdecomposer
