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

#include "support/flat_rows.hpp"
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
  using iterator = support::RowIterator<MemberRows, MemberRow>;
  using const_iterator = iterator;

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
  // The entry count of a row; 0 for a row past the table.
  size_t row_size(size_t row) const { return row < slots_.size() ? slots_[row].size : 0; }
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

  // Replaces every entry e by new_index[e] (every entry must be below its
  // size) and sorts each row again, so that the rows of rings reordered by a
  // permutation stay ascending.
  void renumber(std::span<const size_t> new_index);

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

// Rows of indices stored back to back in one buffer (row r is
// values[offsets[r], offsets[r + 1])), read as rows that compare with lists.
class RingLists : public support::FlatRows<size_t, uint32_t, MemberRow> {
 public:
  using Row = MemberRow;

  // A moved-from table is empty.
  RingLists() = default;
  // Stored tables (query graphs, persisted states, hand-made ring sets)
  // convert on assignment.
  RingLists(const IndexTable& table);  // NOLINT(google-explicit-constructor)
  RingLists(std::initializer_list<IndexList> rows);

  IndexTable to_table() const;

  friend bool operator==(const RingLists& a, const RingLists& b) {
    return static_cast<const FlatRows&>(a) == static_cast<const FlatRows&>(b);
  }
  friend bool operator==(const RingLists& a, const IndexTable& b);
};

}  // namespace brevantis::rings
