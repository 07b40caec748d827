#pragma once

// Tables of index rows that keep all their rows in one buffer: the ring
// memberships of atoms and bonds (`MemberRows`, rows grow in place) and the
// rings themselves (`RingLists`, rows appended back to back). A molecule's
// ring record then costs a few buffers rather than one list per atom, bond
// and ring, and those buffers go round through a per-thread shelf. Rows read
// as spans.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/pod_buffer.hpp"

namespace brevantis::rings {

using IndexList = std::vector<size_t>;
using IndexTable = std::vector<IndexList>;

// A row as a span that also compares by value with a list.
class MemberRow : public std::span<const size_t> {
 public:
  using std::span<const size_t>::span;
  friend bool operator==(const MemberRow& a, const MemberRow& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const MemberRow& a, const IndexList& b) { return std::ranges::equal(a, b); }
};

}  // namespace brevantis::rings

// A row points into its table's buffer, so iterators taken from a temporary
// row stay valid as a span's do.
template <>
inline constexpr bool std::ranges::enable_borrowed_range<brevantis::rings::MemberRow> = true;

namespace brevantis::rings {

namespace detail {

// Walks the rows of a table by index.
template <class Table>
class RowIterator {
 public:
  using value_type = MemberRow;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;
  using reference = MemberRow;

  RowIterator() = default;
  RowIterator(const Table* table, size_t index) : table_(table), index_(index) {}
  MemberRow operator*() const { return (*table_)[index_]; }
  RowIterator& operator++() {
    ++index_;
    return *this;
  }
  RowIterator operator++(int) {
    RowIterator before = *this;
    ++index_;
    return before;
  }
  bool operator==(const RowIterator& other) const { return index_ == other.index_; }

 private:
  const Table* table_ = nullptr;
  size_t index_ = 0;
};

// A membership row's entries are pool[begin, begin + size); the row owns
// pool[begin, begin + capacity). Plain fields, so that new rows are zeroed in
// one sweep.
struct MemberSlot {
  uint32_t begin;
  uint32_t size;
  uint32_t capacity;
};

}  // namespace detail

class RingLists;

class MemberRows {
 public:
  using Row = MemberRow;
  using iterator = rings::detail::RowIterator<MemberRows>;
  using const_iterator = iterator;

  // The buffers of a table, kept for a later table while no table uses them.
  struct Storage {
    support::detail::PodBuffer<rings::detail::MemberSlot>::Raw slots;
    support::detail::PodBuffer<size_t>::Raw pool;
    void free() {
      support::detail::PodBuffer<rings::detail::MemberSlot>::free_raw(slots);
      support::detail::PodBuffer<size_t>::free_raw(pool);
    }
  };

  MemberRows() = default;
  MemberRows(const MemberRows&) = default;
  MemberRows& operator=(const MemberRows&) = default;
  // A moved-from table is empty and reusable: its pool use restarts at zero.
  MemberRows(MemberRows&& other) noexcept
      : slots_(std::move(other.slots_)),
        pool_(std::move(other.pool_)),
        used_(std::exchange(other.used_, 0)) {}
  MemberRows& operator=(MemberRows&& other) noexcept {
    slots_ = std::move(other.slots_);
    pool_ = std::move(other.pool_);
    used_ = std::exchange(other.used_, 0);
    return *this;
  }
  // Stored tables (query graphs, persisted states) convert on assignment.
  MemberRows(const IndexTable& table);  // NOLINT(google-explicit-constructor)

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  Row operator[](size_t row) const {
    const Slot& s = slots_[row];
    return Row(pool_.data() + s.begin, s.size);
  }
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[slots_.size() - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, slots_.size()); }

  // Row count changes; rows that come in are empty.
  void resize(size_t count) { slots_.resize(count); }
  void emplace_back() { slots_.push_back(Slot{}); }
  void pop_back() { slots_.pop_back(); }
  // `count` copies of `row`.
  void assign(size_t count, std::span<const size_t> row);
  // No rows; the buffers keep their capacity for a rebuild.
  void clear() {
    slots_.clear();
    used_ = 0;
  }

  // Appends `value` to row `row`, which must exist.
  void push_to(size_t row, size_t value) {
    Slot& s = slots_[row];
    if (s.size < s.capacity) {
      pool_[s.begin + s.size++] = value;
    } else {
      grow_and_push(s, value);
    }
  }

  // Replaces every row by an empty one with room for exactly `counts[i]`
  // entries, laid out back to back; `push_to` then fills them.
  void layout(std::span<const uint32_t> counts);

  // Appends ring `first + k` to the row of every index in row `first + k` of
  // `rings`, for every row from `first` on, growing the row count to cover
  // every index. Rows without entries yet are laid out in one counting pass.
  void add_rings(const RingLists& rings, size_t first);

  // Hands the buffers over, leaving the table empty; `adopt` takes such
  // buffers into an empty table that has none of its own.
  Storage release() {
    const Storage storage = peek_storage();
    forget_storage();
    return storage;
  }
  // `release` in two halves: the buffers as it hands them over, then the
  // table emptied without them.
  Storage peek_storage() const {
    Storage storage{slots_.peek_raw(), pool_.peek_raw()};
    storage.slots.size = 0;
    return storage;
  }
  void forget_storage() {
    slots_.forget_raw();
    pool_.forget_raw();
    used_ = 0;
  }
  // As `adopt`, for a table known to hold no buffer.
  void adopt_into_bare(const Storage& storage) {
    slots_.adopt_raw(storage.slots);
    pool_.adopt_raw(storage.pool);
  }
  // The pool's entries past `used_` are room only; its length is kept.
  void adopt(Storage&& storage) {
    if (slots_.capacity() == 0) {
      storage.slots.size = 0;
      slots_.adopt_raw(std::exchange(storage.slots, {}));
    }
    if (pool_.capacity() == 0 && used_ == 0) pool_.adopt_raw(std::exchange(storage.pool, {}));
  }
  size_t capacity_bytes() const {
    return slots_.capacity() * sizeof(Slot) + pool_.capacity() * sizeof(size_t);
  }

  IndexTable to_table() const;

  friend bool operator==(const MemberRows& a, const MemberRows& b);
  friend bool operator==(const MemberRows& a, const IndexTable& b);

 private:
  // Rows own pool_[0, used_); the rest is room to grow into. A full row
  // ending the used part grows in place, any other full row moves to the end
  // of it. No row holds room while used_ is 0.
  using Slot = rings::detail::MemberSlot;

  void grow_and_push(Slot& s, size_t value);
  // Adds empty rows up to the largest of `indices`.
  void grow_rows_to_cover(std::span<const size_t> indices);
  // Makes pool_ hold at least `used` entries.
  void reserve_pool(size_t used);

  support::detail::PodBuffer<Slot> slots_;
  support::detail::PodBuffer<size_t> pool_;
  uint32_t used_ = 0;
};

// Rows of indices stored back to back in one buffer: row r is
// values_[offsets_[r], offsets_[r + 1]). Rows are appended at the end; a table
// without rows holds no offsets at all.
class RingLists {
 public:
  using Row = MemberRow;
  using iterator = rings::detail::RowIterator<RingLists>;
  using const_iterator = iterator;

  // The buffers of a table, kept for a later table while no table uses them.
  struct Storage {
    support::detail::PodBuffer<uint32_t>::Raw offsets;
    support::detail::PodBuffer<size_t>::Raw values;
    void free() {
      support::detail::PodBuffer<uint32_t>::free_raw(offsets);
      support::detail::PodBuffer<size_t>::free_raw(values);
    }
  };

  // A moved-from table is empty.
  RingLists() = default;
  // Stored tables (query graphs, persisted states, hand-made ring sets)
  // convert on assignment.
  RingLists(const IndexTable& table);  // NOLINT(google-explicit-constructor)
  RingLists(std::initializer_list<IndexList> rows);

  size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  bool empty() const { return offsets_.empty(); }
  Row operator[](size_t row) const {
    const uint32_t begin = offsets_[row];
    return Row(values_.data() + begin, offsets_[row + 1] - begin);
  }
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  // The entries of rows `first` to the last, back to back.
  std::span<const size_t> values_from(size_t first) const {
    if (first >= size()) return {};
    return std::span<const size_t>(values_.data() + offsets_[first], values_.size() - offsets_[first]);
  }
  // Row `row` for writing in place; its length stays.
  std::span<size_t> row_mut(size_t row) {
    return std::span<size_t>(values_.data() + offsets_[row], offsets_[row + 1] - offsets_[row]);
  }

  // Room for the offsets of `rows` rows in all.
  void reserve(size_t rows) { offsets_.reserve(rows + 1); }
  void push_back(std::span<const size_t> row) { append(row.data(), row.size()); }
  void push_back(const IndexList& row) { append(row.data(), row.size()); }
  template <class It>
  void emplace_back(It first, It last) {
    if constexpr (std::contiguous_iterator<It> && std::is_same_v<std::iter_value_t<It>, size_t>) {
      append(std::to_address(first), static_cast<size_t>(last - first));
    } else {
      if (offsets_.empty()) offsets_.push_back(0);
      for (; first != last; ++first) values_.push_back(static_cast<size_t>(*first));
      offsets_.push_back(end_offset());
    }
  }
  // Appends a row of `count` entries and returns it for the caller to
  // write in place; the entries hold no values until written.
  std::span<size_t> append_row(size_t count) {
    if (offsets_.empty()) offsets_.push_back(0);
    const size_t begin = values_.size();
    values_.resize_for_overwrite(begin + count);
    offsets_.push_back(end_offset());
    return std::span<size_t>(values_.data() + begin, count);
  }
  // Appends an empty row.
  void emplace_back() {
    if (offsets_.empty()) offsets_.push_back(0);
    offsets_.push_back(end_offset());
  }
  void pop_back();
  // No rows; the buffers keep their capacity.
  void clear() {
    offsets_.clear();
    values_.clear();
  }

  IndexTable to_table() const;

  // Hands the buffers over, leaving the table empty; `adopt` takes such
  // buffers into an empty table that has none of its own.
  Storage release() {
    const Storage storage = peek_storage();
    forget_storage();
    return storage;
  }
  // `release` in two halves, as for membership rows.
  Storage peek_storage() const {
    Storage storage{offsets_.peek_raw(), values_.peek_raw()};
    storage.offsets.size = 0;
    storage.values.size = 0;
    return storage;
  }
  void forget_storage() {
    offsets_.forget_raw();
    values_.forget_raw();
  }
  // As `adopt`, for a table known to hold no buffer.
  void adopt_into_bare(const Storage& storage) {
    offsets_.adopt_raw(storage.offsets);
    values_.adopt_raw(storage.values);
  }
  void adopt(Storage&& storage) {
    if (offsets_.capacity() == 0) {
      storage.offsets.size = 0;
      offsets_.adopt_raw(std::exchange(storage.offsets, {}));
    }
    if (values_.capacity() == 0) {
      storage.values.size = 0;
      values_.adopt_raw(std::exchange(storage.values, {}));
    }
  }
  size_t capacity_bytes() const {
    return offsets_.capacity() * sizeof(uint32_t) + values_.capacity() * sizeof(size_t);
  }

  friend bool operator==(const RingLists& a, const RingLists& b) {
    return a.offsets_ == b.offsets_ && a.values_ == b.values_;
  }
  friend bool operator==(const RingLists& a, const IndexTable& b);

 private:
  void append(const size_t* values, size_t count) {
    if (offsets_.empty()) offsets_.push_back(0);
    values_.append(values, count);
    offsets_.push_back(end_offset());
  }
  // The offset after the last entry; fails hard past 32 bits.
  uint32_t end_offset() const {
    const size_t end = values_.size();
    if (end > UINT32_MAX) [[unlikely]]
      too_many_entries();
    return static_cast<uint32_t>(end);
  }
  [[noreturn]] static void too_many_entries();

  support::detail::PodBuffer<uint32_t> offsets_;
  support::detail::PodBuffer<size_t> values_;
};

}  // namespace brevantis::rings
