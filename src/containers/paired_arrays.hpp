#pragma once

// Two arrays of plain values sized once and held in one allocation, the
// second after the first: for a record whose two lists are always made,
// copied and dropped together (an adjacency's row offsets and entries), so
// that it costs the allocator one call rather than two. Values are left
// unset when the arrays are made; the maker writes them all. A record
// without arrays holds no storage.

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace brevantis::containers {

template <class First, class Second>
class PairedArrays {
  // Values are copied as bytes, never by a constructor.
  static_assert(std::is_trivially_copyable_v<First> && std::is_trivially_copyable_v<Second>);
  static_assert(alignof(First) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                alignof(Second) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  PairedArrays() = default;
  // Room for `first` and `second` values, unset.
  PairedArrays(size_t first, size_t second) : first_count_(first), second_count_(second) {
    if (bytes() != 0) storage_ = static_cast<std::byte*>(::operator new(bytes()));
  }
  PairedArrays(const PairedArrays& other) : PairedArrays(other.first_count_, other.second_count_) {
    if (storage_ != nullptr) std::memcpy(storage_, other.storage_, bytes());
  }
  PairedArrays& operator=(const PairedArrays& other) {
    if (this != &other) *this = PairedArrays(other);
    return *this;
  }
  PairedArrays(PairedArrays&& other) noexcept
      : storage_(std::exchange(other.storage_, nullptr)),
        first_count_(std::exchange(other.first_count_, 0)),
        second_count_(std::exchange(other.second_count_, 0)) {}
  PairedArrays& operator=(PairedArrays&& other) noexcept {
    if (this != &other) {
      free_storage();
      storage_ = std::exchange(other.storage_, nullptr);
      first_count_ = std::exchange(other.first_count_, 0);
      second_count_ = std::exchange(other.second_count_, 0);
    }
    return *this;
  }
  ~PairedArrays() { free_storage(); }

  std::span<First> first() { return {first_data(), first_count_}; }
  std::span<const First> first() const { return {first_data(), first_count_}; }
  std::span<Second> second() { return {second_data(), second_count_}; }
  std::span<const Second> second() const { return {second_data(), second_count_}; }

 private:
  // Where the second array starts: past the first, at its own alignment.
  size_t second_offset() const {
    const size_t end = first_count_ * sizeof(First);
    return (end + alignof(Second) - 1) / alignof(Second) * alignof(Second);
  }
  size_t bytes() const {
    return second_count_ == 0 ? first_count_ * sizeof(First) : second_offset() + second_count_ * sizeof(Second);
  }
  // The allocation holds both arrays as implicitly created objects.
  First* first_data() const { return storage_ == nullptr ? nullptr : std::launder(reinterpret_cast<First*>(storage_)); }
  Second* second_data() const {
    return storage_ == nullptr || second_count_ == 0
               ? nullptr
               : std::launder(reinterpret_cast<Second*>(storage_ + second_offset()));
  }
  void free_storage() noexcept {
    if (storage_ != nullptr) ::operator delete(storage_, bytes());
    storage_ = nullptr;
  }

  std::byte* storage_ = nullptr;
  size_t first_count_ = 0;
  size_t second_count_ = 0;
};

}  // namespace brevantis::containers
