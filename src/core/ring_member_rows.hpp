#pragma once

// One row of ring indices per atom (or bond), all rows sharing one buffer, so
// that a molecule's ring memberships cost two allocations rather than one per
// atom and bond. Rows read as spans.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace brevantis::core {

using IndexList = std::vector<size_t>;
using IndexTable = std::vector<IndexList>;

// A row as a span that also compares by value with a list.
class MemberRow : public std::span<const size_t> {
 public:
  using std::span<const size_t>::span;
  friend bool operator==(const MemberRow& a, const MemberRow& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const MemberRow& a, const IndexList& b) { return std::ranges::equal(a, b); }
};

class MemberRows {
 public:
  using Row = MemberRow;

  class iterator {
   public:
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    using reference = Row;

    iterator() = default;
    iterator(const MemberRows* rows, size_t index) : rows_(rows), index_(index) {}
    Row operator*() const { return (*rows_)[index_]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    const MemberRows* rows_ = nullptr;
    size_t index_ = 0;
  };
  using const_iterator = iterator;

  MemberRows() = default;
  MemberRows(const MemberRows&) = default;
  MemberRows& operator=(const MemberRows&) = default;
  // A moved-from table is empty and reusable: its pool use restarts at zero.
  MemberRows(MemberRows&& other) noexcept
      : slots_(std::move(other.slots_)), pool_(std::move(other.pool_)), used_(std::exchange(other.used_, 0)) {
    other.slots_.clear();
    other.pool_.clear();
  }
  MemberRows& operator=(MemberRows&& other) noexcept {
    slots_ = std::move(other.slots_);
    pool_ = std::move(other.pool_);
    used_ = std::exchange(other.used_, 0);
    other.slots_.clear();
    other.pool_.clear();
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
  void emplace_back() { slots_.emplace_back(); }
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

  IndexTable to_table() const;

  friend bool operator==(const MemberRows& a, const MemberRows& b);
  friend bool operator==(const MemberRows& a, const IndexTable& b);

 private:
  // A row's entries are pool_[begin, begin + size); the row owns
  // pool_[begin, begin + capacity). Rows own pool_[0, used_); the rest is
  // room to grow into. A full row ending the used part grows in place, any
  // other full row moves to the end of it.
  struct Slot {
    uint32_t begin = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;
  };

  void grow_and_push(Slot& s, size_t value);
  // Makes pool_ hold at least `used` entries.
  void reserve_pool(size_t used);

  std::vector<Slot> slots_;
  std::vector<size_t> pool_;
  uint32_t used_ = 0;
};

}  // namespace brevantis::core
