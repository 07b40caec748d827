#pragma once

// Tables of index rows that keep all their rows in one buffer: the ring
// memberships of atoms and bonds (`MemberRows`, rows grow in place) and the
// rings themselves (`RingLists`, rows appended back to back). A molecule's
// ring record then costs a few buffers rather than one list per atom, bond
// and ring. Rows read as spans of `RingIndex`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/flat_rows.hpp"
#include "containers/pod_buffer.hpp"

namespace brevantis::rings {

// An entry of a ring row: an atom, bond or ring index. 32 bits, as atom and
// bond ids are: a held molecule keeps these rows for every atom, bond and
// ring, and no molecule nears four billion of them.
using RingIndex = uint32_t;
// A row as read: the rings of an atom or bond, the atoms or bonds of a ring.
using RingRow = std::span<const RingIndex>;

// Lists as the stored and interface forms hand them over.
using IndexList = std::vector<size_t>;
using IndexTable = std::vector<IndexList>;

// An index from a list as a ring entry. An index past the largest becomes
// the largest, which no molecule holds, so that it stays out of range
// rather than wrapping onto an atom.
constexpr RingIndex to_ring_index(size_t index) {
  return index < UINT32_MAX ? static_cast<RingIndex>(index) : UINT32_MAX;
}

// A row as a span that also compares by value with a list.
class MemberRow : public RingRow {
 public:
  using RingRow::span;
  friend bool operator==(const MemberRow& a, const MemberRow& b) { return std::ranges::equal(a, b); }
  friend bool operator==(const MemberRow& a, const IndexList& b) { return std::ranges::equal(a, b); }
};

}  // namespace brevantis::rings

// A row points into its table's buffer, so iterators taken from a temporary
// row stay valid as a span's do.
template <>
inline constexpr bool std::ranges::enable_borrowed_range<brevantis::rings::MemberRow> = true;

namespace brevantis::rings {

class RingLists;

class MemberRows {
 public:
  using Row = MemberRow;
  using iterator = containers::RowIterator<MemberRows, MemberRow>;
  using const_iterator = iterator;

  MemberRows() = default;
  // A copy holds the rows as they stand; it stands fitted when its storage
  // came out of the copy exactly as large as the rows.
  MemberRows(const MemberRows& other)
      : store_(other.store_),
        rows_(other.rows_),
        row_room_(other.row_room_),
        used_(other.used_),
        layout_(other.layout_),
        known_fitted_(other.known_fitted_ && store_.capacity() == store_.size()) {}
  MemberRows& operator=(const MemberRows& other) {
    store_ = other.store_;
    rows_ = other.rows_;
    row_room_ = other.row_room_;
    used_ = other.used_;
    layout_ = other.layout_;
    known_fitted_ = other.known_fitted_ && store_.capacity() == store_.size();
    return *this;
  }
  // A moved-from table is empty and reusable: its pool use restarts at zero.
  MemberRows(MemberRows&& other) noexcept
      : store_(std::move(other.store_)),
        rows_(std::exchange(other.rows_, 0)),
        row_room_(std::exchange(other.row_room_, 0)),
        used_(std::exchange(other.used_, 0)),
        layout_(std::exchange(other.layout_, Layout::slots)),
        known_fitted_(std::exchange(other.known_fitted_, false)) {}
  MemberRows& operator=(MemberRows&& other) noexcept {
    store_ = std::move(other.store_);
    rows_ = std::exchange(other.rows_, 0);
    row_room_ = std::exchange(other.row_room_, 0);
    used_ = std::exchange(other.used_, 0);
    layout_ = std::exchange(other.layout_, Layout::slots);
    known_fitted_ = std::exchange(other.known_fitted_, false);
    return *this;
  }
  // Stored tables (query graphs, persisted states) convert on assignment.
  MemberRows(const IndexTable& table);  // NOLINT(google-explicit-constructor)
  // Exchanges the tables whole, storage and rows: no storage is let go.
  friend void swap(MemberRows& a, MemberRows& b) noexcept {
    swap(a.store_, b.store_);
    std::swap(a.rows_, b.rows_);
    std::swap(a.row_room_, b.row_room_);
    std::swap(a.used_, b.used_);
    std::swap(a.layout_, b.layout_);
    std::swap(a.known_fitted_, b.known_fitted_);
  }

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  Row operator[](size_t row) const {
    const uint64_t slot = slot_of(row);
    return Row(pool() + begin_of(slot), entries_of(slot));
  }
  // The entry count of a row; 0 for a row past the table.
  size_t row_size(size_t row) const { return row < rows_ ? entries_of(slot_of(row)) : 0; }
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[rows_ - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, rows_); }

  // Row count changes; rows that come in are empty, and take no storage
  // until an entry comes to a row.
  void resize(size_t count);
  void emplace_back() { resize(rows_ + 1); }
  void pop_back() {
    --rows_;
    known_fitted_ = false;
  }
  // `count` copies of `row`.
  void assign(size_t count, RingRow row);
  // No rows; the buffer keeps its capacity for a rebuild.
  void clear() {
    store_.clear();
    rows_ = 0;
    row_room_ = 0;
    used_ = 0;
    set_offset_bytes(0);
    known_fitted_ = false;
  }

  // Appends `value` to row `row`, which must exist.
  void push_to(size_t row, RingIndex value) {
    known_fitted_ = false;
    if (is_packed() || row >= row_room_) lay_out_slots();
    const uint64_t slot = wide_slot(store_.data(), row);
    const size_t entries = entries_of(slot);
    if (!is_full(entries)) {
      pool()[begin_of(slot) + entries] = value;
      set_wide_slot(store_.data(), row, slot + kOneEntry);
    } else {
      grow_and_push(row, value);
    }
  }

  // Appends ring `first + k` to the row of every index in row `first + k` of
  // `rings`, for every row from `first` on, growing the row count to cover
  // every index. A table without entries yet is laid out as `fit_storage`
  // leaves it, in one counting pass: a ring record is mostly indexed once
  // and then kept.
  void add_rings(const RingLists& rings, size_t first);

  // Makes this table a copy of `from` with every entry e replaced by
  // new_index[e] (every entry must be below its size) and each row sorted
  // again, so that the rows of rings reordered by a permutation stay
  // ascending. One pass over another table: the entries are renumbered as
  // they are copied.
  void assign_renumbered(const MemberRows& from, std::span<const size_t> new_index);
  // Makes this table a copy of `from` laid out as `fit_storage` leaves a
  // table, so that fitting it later keeps its storage.
  void assign_fitted(const MemberRows& from);

  // The bytes of storage the table holds, rows or not.
  size_t storage_bytes() const { return store_.capacity() * sizeof(RingIndex); }
  // Keeps only the storage the rows use, for a table that is kept for long;
  // the rest is freed: the rows are kept back to back without room under
  // one offset each, 16 bits wide where every offset fits them, else 32. A
  // table known to stand so (`known_fitted`) keeps its storage.
  void fit_storage();
  // Whether the table stands as `fit_storage` lays it out: rows packed in
  // row order right after their offsets, of the width their entries need,
  // in storage of exactly that size. Read from the rows, one pass over
  // them.
  bool is_fitted() const;
  // Whether the table is known to stand so without reading its rows: it was
  // laid out fitted (by `fit_storage`, `assign_fitted`, `assign_renumbered`
  // or `add_rings` into a table without entries), or copied from such a
  // table into storage of its size, and has not changed since.
  // `fit_storage` takes this for `is_fitted`: a table fitted by any other
  // way is laid out again, into the same rows and storage size.
  bool known_fitted() const { return known_fitted_; }

  IndexTable to_table() const;

  friend bool operator==(const MemberRows& a, const MemberRows& b);
  friend bool operator==(const MemberRows& a, const IndexTable& b);

 private:
  // One buffer of ring entries holds both parts: first a 64-bit slot (two
  // entries wide) for each of row_room_ rows, then the pool of entries. Rows at or past row_room_ are empty and
  // have no slot: a table without entries (a molecule without rings) holds
  // no storage for its rows however many it has. A slot holds the offset of
  // the row's first entry in the pool (low half) and its entry count (high
  // half). A row of n entries owns room for bit_ceil(n) of them, so the room
  // needs no field of its own: a row is full when it holds none or a power of two.
  // Rows own pool[0, used_); the rest is room to grow into. A full row
  // ending the used part doubles in place, any other full row moves to the
  // end of it. No row holds room while used_ is 0. New slots are zero: empty
  // rows.
  static_assert(sizeof(uint64_t) == 2 * sizeof(RingIndex), "a slot takes two entries' room");
  static constexpr size_t kSlotEntries = 2;
  static constexpr uint64_t kOneEntry = uint64_t{1} << 32;
  static size_t begin_of(uint64_t slot) { return static_cast<uint32_t>(slot); }
  static size_t entries_of(uint64_t slot) { return static_cast<size_t>(slot >> 32); }
  static uint64_t slot_word(size_t begin, size_t entries) { return uint64_t{entries} << 32 | begin; }
  static bool is_full(size_t entries) { return (entries & (entries - 1)) == 0; }
  // The slot of row `row` among full slots starting at `slots`; copied as
  // bytes, since the buffer is typed as entries.
  static uint64_t wide_slot(const RingIndex* slots, size_t row) {
    uint64_t slot = 0;
    std::memcpy(&slot, slots + kSlotEntries * row, sizeof(slot));
    return slot;
  }
  static void set_wide_slot(RingIndex* slots, size_t row, uint64_t slot) {
    std::memcpy(slots + kSlotEntries * row, &slot, sizeof(slot));
  }

  // A fitted (packed) table keeps its rows back to back, each without
  // spare room, after rows + 1 ascending offsets: row r is pool[offset r,
  // offset r + 1). The offsets take 16 bits (two to an entry's room) in a
  // table of fewer than 2^16 entries, the molecules of everyday size, and
  // 32 in a larger one, where full slots with room would take twice the
  // entries' own bytes. It reads as before; a change first widens it again.
  static constexpr size_t kNarrowPool = size_t{1} << 16;
  static size_t packed_offset_bytes(size_t entries) {
    return entries < kNarrowPool ? sizeof(uint16_t) : sizeof(uint32_t);
  }
  static size_t packed_slot_entries(size_t rows, size_t offset_bytes) {
    return offset_bytes == sizeof(uint16_t) ? (rows + 2) / 2 : rows + 1;
  }
  template <class Offset>
  size_t packed_offset(size_t at) const {
    Offset offset = 0;
    std::memcpy(&offset, reinterpret_cast<const unsigned char*>(store_.data()) + at * sizeof(Offset),
                sizeof(offset));
    return offset;
  }
  template <class Offset>
  uint64_t packed_slot(size_t row) const {
    const size_t begin = packed_offset<Offset>(row);
    return slot_word(begin, packed_offset<Offset>(row + 1) - begin);
  }
  // Row `row`'s slot as a full word, whichever way it is kept. The 16-bit
  // offsets, which every kept table of an everyday molecule has, and the
  // rows of a table without entries (a molecule without rings) take one
  // test each.
  uint64_t slot_of(size_t row) const {
    if (layout_ != Layout::narrow) {
      if (row >= row_room_) return 0;
      return layout_ == Layout::wide_offsets ? packed_slot<uint32_t>(row) : wide_slot(store_.data(), row);
    }
    return packed_slot<uint16_t>(row);
  }
  bool is_packed() const { return layout_ != Layout::slots; }
  size_t offset_bytes() const {
    return layout_ == Layout::narrow ? sizeof(uint16_t) : layout_ == Layout::wide_offsets ? sizeof(uint32_t) : 0;
  }
  void set_offset_bytes(size_t bytes) {
    layout_ = bytes == sizeof(uint16_t)   ? Layout::narrow
              : bytes == sizeof(uint32_t) ? Layout::wide_offsets
                                          : Layout::slots;
  }
  // Back to full slots, each row given the room its count implies.
  void widen();
  // Gives every row a full slot word (empty rows past the slots get zero
  // ones), for a change to the rows.
  void lay_out_slots();

  // The entries the slots take: row_room_ slots, full or packed offsets.
  size_t slot_entries() const {
    return is_packed() ? packed_slot_entries(row_room_, offset_bytes()) : kSlotEntries * row_room_;
  }
  const RingIndex* pool() const { return store_.data() + slot_entries(); }
  RingIndex* pool() { return store_.data() + slot_entries(); }
  size_t pool_size() const { return store_.size() - slot_entries(); }

  // Lays out `count` rows as `fit_storage` leaves them, in one new buffer:
  // row r holds `count_of(r)` entries, which `write_row(r, to)` writes. The
  // table it replaces may be the source of the rows.
  template <class CountOf, class WriteRow>
  void lay_out_fitted(size_t count, CountOf count_of, WriteRow write_row);
  // `add_rings` into a table that holds no entry yet: the rows laid out as
  // `lay_out_fitted` lays them out, with offsets of type `Offset`, from
  // their counts, without rows laid out first to be fitted afterwards.
  template <class Offset>
  void lay_out_first_rings_packed(const RingLists& rings, size_t first);
  // Makes this table a copy of `from`, which is known fitted, in storage of
  // its size: a fitted table's layout follows from its rows' counts alone,
  // so copies that keep every count (`assign_fitted`, `assign_renumbered`)
  // take its storage as it stands.
  void copy_fitted_storage(const MemberRows& from);
  // Sorts every row of a packed table with offsets of type `Offset` again.
  template <class Offset>
  void sort_packed_rows();
  // Fills every row at once: `count` rows, row r holding `row_at(r)`.
  template <class RowAt>
  void fill(size_t count, RowAt row_at);
  void grow_and_push(size_t row, RingIndex value);
  // Adds empty rows up to the largest of `indices`.
  void grow_rows_to_cover(RingRow indices);
  // Makes the pool hold at least `used` entries.
  void reserve_pool(size_t used);
  // Makes the slot part hold at least `rows` rows, moving the pool up.
  void reserve_rows(size_t rows);

  // Counts in 32 bits, as the entries are: a molecule holds a ring record
  // for long, and the record holds two of these tables and four ring lists.
  containers::detail::PodBuffer<RingIndex> store_;
  uint32_t rows_ = 0;
  uint32_t row_room_ = 0;
  uint32_t used_ = 0;
  // Full slots, or packed under 16-bit offsets (narrow) or 32-bit ones.
  enum class Layout : uint8_t { slots, narrow, wide_offsets };
  Layout layout_ = Layout::slots;
  // See `known_fitted`: set by `lay_out_fitted` and
  // `lay_out_first_rings_packed` alone, cleared by every other change.
  bool known_fitted_ = false;
};

// Rows of indices stored back to back, read as rows that compare with
// lists. One buffer holds both the entries, from its front, and the row
// ends, from its back: ends[0] = 0 is the last word and row r is
// entries[ends[r], ends[r + 1]) with ends[k] k words before the last. A
// table is one allocation however it grows, and a table without rows owns
// no storage.
class RingLists {
 public:
  using Row = MemberRow;
  using iterator = containers::RowIterator<RingLists, MemberRow>;
  using const_iterator = iterator;

  RingLists() = default;
  // Copies hold their rows without spare room.
  RingLists(const RingLists& other) { copy_from(other); }
  RingLists& operator=(const RingLists& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  // A moved-from table is empty.
  RingLists(RingLists&& other) noexcept
      : store_(std::move(other.store_)),
        rows_(std::exchange(other.rows_, 0)),
        used_(std::exchange(other.used_, 0)) {}
  RingLists& operator=(RingLists&& other) noexcept {
    store_ = std::move(other.store_);
    rows_ = std::exchange(other.rows_, 0);
    used_ = std::exchange(other.used_, 0);
    return *this;
  }
  // Stored tables (query graphs, persisted states, hand-made ring sets)
  // convert on assignment.
  RingLists(const IndexTable& table);  // NOLINT(google-explicit-constructor)
  RingLists(std::initializer_list<IndexList> rows);
  // Exchanges the tables whole, storage and rows: no storage is let go.
  friend void swap(RingLists& a, RingLists& b) noexcept {
    swap(a.store_, b.store_);
    std::swap(a.rows_, b.rows_);
    std::swap(a.used_, b.used_);
  }

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  Row operator[](size_t row) const {
    const RingIndex* const ends = last_word();
    const size_t begin = *(ends - row);
    return Row(store_.data() + begin, *(ends - row - 1) - begin);
  }
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[rows_ - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, rows_); }
  // The entries of rows `first` to the last, back to back.
  RingRow values_from(size_t first) const {
    if (first >= rows_) return {};
    const size_t begin = *(last_word() - first);
    return RingRow(store_.data() + begin, used_ - begin);
  }
  // Row `row` for writing in place; its length stays.
  std::span<RingIndex> row_mut(size_t row) {
    const RingIndex* const ends = last_word();
    const size_t begin = *(ends - row);
    return std::span<RingIndex>(store_.data() + begin, *(ends - row - 1) - begin);
  }

  // Room for `rows` rows holding `values` entries in all; a table without
  // storage takes exactly that room.
  void reserve(size_t rows, size_t values = 0) {
    const size_t need = std::max<size_t>(values, used_) + std::max<size_t>(rows, rows_) + 1;
    reserve_exactly(need);
  }
  void push_back(RingRow row) {
    const std::span<RingIndex> to = append_row(row.size());
    if (!row.empty()) std::memcpy(to.data(), row.data(), row.size() * sizeof(RingIndex));
  }
  // A row of indices as the interfaces hand them over.
  void push_back(std::span<const size_t> row) { emplace_back(row.begin(), row.end()); }
  template <class It>
  void emplace_back(It first, It last) {
    const std::span<RingIndex> to = append_row(static_cast<size_t>(std::distance(first, last)));
    for (size_t k = 0; first != last; ++first, ++k) to[k] = to_ring_index(static_cast<size_t>(*first));
  }
  // Appends a row of `count` entries and returns it for the caller to
  // write in place; the entries hold no values until written.
  std::span<RingIndex> append_row(size_t count) {
    // The new entries, the new row's end, and the leading zero end when
    // this is the first row.
    if (used_ + count + rows_ + 2 > store_.size()) grow(used_ + count + rows_ + 2);
    RingIndex* const ends = last_word();
    if (rows_ == 0) *ends = 0;
    const size_t begin = used_;
    used_ += static_cast<uint32_t>(count);
    ++rows_;
    *(ends - rows_) = used_;
    return std::span<RingIndex>(store_.data() + begin, count);
  }
  // Appends an empty row.
  void emplace_back() { append_row(0); }
  // Makes `atoms` and `bonds` hold rows order[0], order[1], ... of
  // `from_atoms` and `from_bonds`, two other tables whose rows pair up with
  // equal lengths (a ring's atoms and its bonds): both are laid out in one
  // pass, into storage sized once.
  static void assign_pairs_in_order(RingLists& atoms, RingLists& bonds, const RingLists& from_atoms,
                                    const RingLists& from_bonds, std::span<const size_t> order);
  void pop_back() {
    --rows_;
    used_ = rows_ == 0 ? 0 : *(last_word() - rows_);
  }
  // No rows; the buffer keeps its capacity.
  void clear() {
    rows_ = 0;
    used_ = 0;
  }

  // The bytes of storage the table holds, rows or not.
  size_t storage_bytes() const { return store_.capacity() * sizeof(RingIndex); }
  // Keeps only the storage the rows use, for a table that is kept for long;
  // the rest is freed.
  void fit_storage();

  IndexTable to_table() const;

  friend bool operator==(const RingLists& a, const RingLists& b);
  friend bool operator==(const RingLists& a, const IndexTable& b);

 private:
  const RingIndex* last_word() const { return store_.data() + store_.size() - 1; }
  RingIndex* last_word() { return store_.data() + store_.size() - 1; }
  // Makes the buffer hold at least `need` words, the entries staying at the
  // front and the ends moving to the new back. The ends are entries too, so
  // a table holds fewer than 2^32 words.
  void grow(size_t need);
  // Makes the buffer hold at least `need` words; a table without storage
  // takes that many and no more, for a table laid out once whole (a copy),
  // which then keeps its storage when it is fitted.
  void reserve_exactly(size_t need);
  void copy_from(const RingLists& other);

  // Every word of it is room: entries in [0, used_), and when there are
  // rows, rows_ + 1 ends at the back. Counts in 32 bits, as the entries are.
  containers::detail::PodBuffer<RingIndex> store_;
  uint32_t rows_ = 0;
  uint32_t used_ = 0;
};

}  // namespace brevantis::rings
