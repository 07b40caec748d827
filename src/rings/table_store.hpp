#pragma once

// The storage of one ring table: a growable array of ring entries that may
// be a slice of a block shared with the other tables of its record. A ring
// record holds up to six tables; laid out together, with every size worked
// out first, they cost one allocation rather than one each. A slice is the
// table's own to write: sharing a block shares only its lifetime. Growing
// past a slice moves the table into storage of its own.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <utility>

namespace brevantis::rings {

using RingIndex = uint32_t;

class TableStore {
 public:
  TableStore() = default;
  TableStore(const TableStore& other) { assign(other.data_, other.size_); }
  TableStore& operator=(const TableStore& other) {
    if (this != &other) assign(other.data_, other.size_);
    return *this;
  }
  TableStore(TableStore&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  TableStore& operator=(TableStore&& other) noexcept {
    if (this != &other) {
      let_go();
      block_ = std::exchange(other.block_, nullptr);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~TableStore() { let_go(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  RingIndex* data() { return data_; }
  const RingIndex* data() const { return data_; }

  void clear() { size_ = 0; }
  void reserve(size_t count) {
    if (count > capacity_) grow(count);
  }
  // Entries that come in are zero.
  void resize(size_t count) {
    if (count > size_) {
      reserve(count);
      std::memset(data_ + size_, 0, (count - size_) * sizeof(RingIndex));
    }
    size_ = count;
  }
  // Entries that come in are left as they are: the caller writes them first.
  void resize_for_overwrite(size_t count) {
    reserve(count);
    size_ = count;
  }
  // `count` entries, none of them kept: the storage held when it is large
  // enough, else new storage of exactly that size, for a table that is laid
  // out whole from other rows.
  void start_over(size_t count) {
    size_ = 0;
    if (count > capacity_) take(allocate(count), count);
    size_ = count;
  }

  // Keeps the first `count` entries (at most the size) in storage of exactly
  // that many: a table that is done growing and is kept for long frees the
  // room it grew beyond its entries.
  void fit(size_t count) {
    count = std::min(count, size_);
    if (capacity_ == count) {
      size_ = count;
      return;
    }
    TableStore old(std::move(*this));
    if (count != 0) {
      take(allocate(count), count);
      std::memcpy(data_, old.data_, count * sizeof(RingIndex));
      size_ = count;
    }
  }

  // Gives each store a slice of one new block, `sizes[k]` entries of
  // unspecified value in storage of exactly that size; a store of size 0
  // holds no storage. What the stores held is let go.
  static void share_one_block(std::span<TableStore* const> stores, std::span<const size_t> sizes);

  friend void swap(TableStore& a, TableStore& b) noexcept {
    std::swap(a.block_, b.block_);
    std::swap(a.data_, b.data_);
    std::swap(a.size_, b.size_);
    std::swap(a.capacity_, b.capacity_);
  }

 private:
  // A block starts with the count of the stores holding a slice of it, and
  // its size for the sized delete.
  struct Block {
    std::atomic<size_t> holders;
    size_t bytes;
    RingIndex* entries() { return reinterpret_cast<RingIndex*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(RingIndex) == 0);

  static Block* allocate(size_t count, size_t holders = 1) {
    const size_t bytes = sizeof(Block) + count * sizeof(RingIndex);
    Block* const block = ::new (::operator new(bytes)) Block{{holders}, bytes};
    return block;
  }
  // Holds `count` entries at the start of `block`, which this store alone
  // holds; what it held is let go.
  void take(Block* block, size_t count) {
    let_go();
    block_ = block;
    data_ = block->entries();
    capacity_ = count;
  }
  void assign(const RingIndex* values, size_t count) {
    size_ = 0;
    reserve(count);
    if (count != 0) std::memcpy(data_, values, count * sizeof(RingIndex));
    size_ = count;
  }
  // Room for at least `count` entries, at least doubling the storage.
  void grow(size_t count) {
    const size_t capacity = std::max({count, 2 * capacity_, size_t{8}});
    Block* const block = allocate(capacity);
    if (size_ != 0) std::memcpy(block->entries(), data_, size_ * sizeof(RingIndex));
    const size_t size = size_;
    take(block, capacity);
    size_ = size;
  }
  void let_go() noexcept {
    if (block_ == nullptr) return;
    if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      const size_t bytes = block_->bytes;
      block_->~Block();
      ::operator delete(static_cast<void*>(block_), bytes);
    }
    block_ = nullptr;
    data_ = nullptr;
    capacity_ = 0;
  }

  Block* block_ = nullptr;
  RingIndex* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

inline void TableStore::share_one_block(std::span<TableStore* const> stores, std::span<const size_t> sizes) {
  size_t total = 0;
  size_t holders = 0;
  for (size_t k = 0; k < stores.size(); ++k) {
    total += sizes[k];
    holders += sizes[k] != 0;
  }
  Block* const block = holders == 0 ? nullptr : allocate(total, holders);
  size_t at = 0;
  for (size_t k = 0; k < stores.size(); ++k) {
    TableStore& store = *stores[k];
    store.let_go();
    store.size_ = sizes[k];
    if (sizes[k] == 0) continue;
    store.block_ = block;
    store.data_ = block->entries() + at;
    store.capacity_ = sizes[k];
    at += sizes[k];
  }
}

}  // namespace brevantis::rings
