#pragma once

// A growable array of plain values for the ring tables: appends copy bytes
// and new entries are zeroed in one sweep. A moved-from buffer is empty and
// holds no storage.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace brevantis::containers::detail {

template <class T>
class PodBuffer {
  // Entries are made by copying or zeroing bytes, never by a constructor.
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodBuffer() = default;
  PodBuffer(const PodBuffer& other) { assign(other.data_, other.size_); }
  PodBuffer& operator=(const PodBuffer& other) {
    if (this != &other) assign(other.data_, other.size_);
    return *this;
  }
  PodBuffer(PodBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PodBuffer& operator=(PodBuffer&& other) noexcept {
    if (this != &other) {
      free_storage();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~PodBuffer() { free_storage(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void clear() { size_ = 0; }
  void reserve(size_t count) {
    if (count > capacity_) grow(count);
  }
  // Entries that come in are zero.
  void resize(size_t count) {
    if (count > size_) {
      reserve(count);
      std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
    }
    size_ = count;
  }
  // Entries that come in are left as they are: the caller writes them first.
  void resize_for_overwrite(size_t count) {
    reserve(count);
    size_ = count;
  }
  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void pop_back() { --size_; }
  void append(const T* values, size_t count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    if (count != 0) std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
    size_ += count;
  }

  // Keeps the first `count` entries (at most the size) in storage of exactly
  // that many: a buffer that is done growing and is kept for long frees the
  // room it grew beyond its entries.
  void fit(size_t count) {
    count = std::min(count, size_);
    if (capacity_ == count) {
      size_ = count;
      return;
    }
    PodBuffer old(std::move(*this));
    if (count != 0) {
      data_ = static_cast<T*>(::operator new(count * sizeof(T)));
      std::memcpy(static_cast<void*>(data_), old.data_, count * sizeof(T));
      capacity_ = count;
      size_ = count;
    }
  }

  friend void swap(PodBuffer& a, PodBuffer& b) noexcept {
    std::swap(a.data_, b.data_);
    std::swap(a.size_, b.size_);
    std::swap(a.capacity_, b.capacity_);
  }

  friend bool operator==(const PodBuffer& a, const PodBuffer& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void assign(const T* values, size_t count) {
    size_ = 0;
    append(values, count);
  }
  // Room for at least `count` entries, at least doubling the buffer. Kept
  // out of the appends, which then stay small enough to be inlined.
  void grow(size_t count) {
    const size_t capacity = std::max({count, 2 * capacity_, size_t{8}});
    T* const data = static_cast<T*>(::operator new(capacity * sizeof(T)));
    if (size_ != 0) std::memcpy(static_cast<void*>(data), data_, size_ * sizeof(T));
    free_storage();
    data_ = data;
    capacity_ = capacity;
  }
  void free_storage() noexcept {
    if (data_ != nullptr) ::operator delete(data_, capacity_ * sizeof(T));
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace brevantis::containers::detail
