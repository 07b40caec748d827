#pragma once

// Rows of plain values stored back to back in one buffer: row r is
// values[offsets[r], offsets[r + 1]). Rows are appended at the end, whole or
// a value at a time; a table without rows holds no offsets at all, so an
// empty table owns no storage. Rows read as `Row`, a span by default.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "containers/pod_buffer.hpp"

namespace brevantis::containers {

// Walks the rows of a table by index.
template <class Table, class Row>
class RowIterator {
 public:
  using value_type = Row;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;
  using reference = Row;

  RowIterator() = default;
  RowIterator(const Table* table, size_t index) : table_(table), index_(index) {}
  Row operator*() const { return (*table_)[index_]; }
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

template <class T, std::unsigned_integral Offset = uint32_t, class Row = std::span<const T>>
class FlatRows {
 public:
  using iterator = RowIterator<FlatRows, Row>;
  using const_iterator = iterator;

  FlatRows() = default;
  // The rows of complete flat lists: `offsets` ascending from 0, one more
  // than there are rows.
  FlatRows(std::span<const Offset> offsets, std::span<const T> values) {
    if (offsets.size() < 2) return;
    offsets_.append(offsets.data(), offsets.size());
    values_.append(values.data(), values.size());
  }

  size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  bool empty() const { return offsets_.empty(); }
  Row operator[](size_t row) const {
    const Offset begin = offsets_[row];
    return Row(values_.data() + begin, offsets_[row + 1] - begin);
  }
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  // The entries of rows `first` to the last, back to back.
  std::span<const T> values_from(size_t first) const {
    if (first >= size()) return {};
    return std::span<const T>(values_.data() + offsets_[first], values_.size() - offsets_[first]);
  }
  // Row `row` for writing in place; its length stays.
  std::span<T> row_mut(size_t row) {
    return std::span<T>(values_.data() + offsets_[row], offsets_[row + 1] - offsets_[row]);
  }
  // The flat form, for loops that walk it through plain pointers.
  std::span<const Offset> offsets() const { return {offsets_.data(), offsets_.size()}; }
  std::span<const T> values() const { return {values_.data(), values_.size()}; }

  // Room for the offsets of `rows` rows in all.
  void reserve(size_t rows) { offsets_.reserve(rows + 1); }
  void reserve_values(size_t count) { values_.reserve(count); }
  void push_back(std::span<const T> row) { append(row.data(), row.size()); }
  template <class It>
  void emplace_back(It first, It last) {
    if constexpr (std::contiguous_iterator<It> && std::is_same_v<std::iter_value_t<It>, T>) {
      append(std::to_address(first), static_cast<size_t>(last - first));
    } else {
      for (; first != last; ++first) values_.push_back(static_cast<T>(*first));
      close_row();
    }
  }
  // Appends a row of `count` entries and returns it for the caller to
  // write in place; the entries hold no values until written.
  std::span<T> append_row(size_t count) {
    const size_t begin = values_.size();
    values_.resize_for_overwrite(begin + count);
    close_row();
    return std::span<T>(values_.data() + begin, count);
  }
  // Appends an empty row.
  void emplace_back() { close_row(); }
  // A row a value at a time: values pushed since the last row ended make
  // the next row when `close_row` ends it.
  void push_value(const T& value) { values_.push_back(value); }
  void close_row() {
    if (offsets_.empty()) offsets_.push_back(0);
    offsets_.push_back(end_offset());
  }
  void pop_back() {
    offsets_.pop_back();
    values_.resize(offsets_.back());
    // No rows: no offsets either, as in a new table.
    if (offsets_.size() == 1) offsets_.clear();
  }
  // No rows; the buffers keep their capacity.
  void clear() {
    offsets_.clear();
    values_.clear();
  }

  friend bool operator==(const FlatRows& a, const FlatRows& b) {
    return a.offsets_ == b.offsets_ && a.values_ == b.values_;
  }

 private:
  void append(const T* values, size_t count) {
    values_.append(values, count);
    close_row();
  }
  // The offset after the last entry. Past the offset type the rows could
  // not be read back: as much memory as that is not to be had.
  Offset end_offset() const {
    const size_t end = values_.size();
    if (end > std::numeric_limits<Offset>::max())
      throw std::bad_alloc();
    return static_cast<Offset>(end);
  }

  detail::PodBuffer<Offset> offsets_;
  detail::PodBuffer<T> values_;
};

}  // namespace brevantis::containers
