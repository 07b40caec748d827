#include "rings/ring_member_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "containers/small_key_sort.hpp"
#include "diagnostics/fatal.hpp"

namespace brevantis::rings {

namespace {

// The pool room a row of `entries` owns: the power of two at or above its
// count, and none for an empty row, which moves on its first entry anyway.
size_t row_room(size_t entries) { return entries == 0 ? 0 : std::bit_ceil(entries); }

uint32_t checked_offset(size_t offset) {
  if (offset > std::numeric_limits<uint32_t>::max()) fatal("ring membership rows: too many entries");
  return static_cast<uint32_t>(offset);
}

}  // namespace

MemberRows::MemberRows(const IndexTable& table) {
  fill(table.size(), [&](size_t r) { return std::span<const size_t>(table[r]); });
}

void MemberRows::assign(size_t count, RingRow row) {
  fill(count, [&](size_t) { return row; });
}

template <class RowAt>
void MemberRows::fill(size_t count, RowAt row_at) {
  clear();
  size_t total = 0;
  for (size_t r = 0; r < count; ++r) total += row_room(row_at(r).size());
  if (total == 0) {
    rows_ = count;
    return;
  }
  reserve_rows(count);
  rows_ = count;
  reserve_pool(total);
  RingIndex* const slots = store_.data();
  RingIndex* const pool = this->pool();
  size_t offset = 0;
  for (size_t r = 0; r < count; ++r) {
    const auto row = row_at(r);
    set_wide_slot(slots, r, slot_word(offset, checked_offset(row.size())));
    std::ranges::transform(row, pool + offset, [](size_t index) { return to_ring_index(index); });
    offset += row_room(row.size());
  }
  used_ = checked_offset(offset);
}

void MemberRows::resize(size_t count) {
  known_fitted_ = false;
  if (is_packed()) widen();
  // Slots left past the rows by a shrink are cleared; rows past the slots
  // are empty as they stand.
  const size_t laid = std::min<size_t>(count, row_room_);
  if (laid > rows_) {
    std::fill(store_.data() + kSlotEntries * rows_, store_.data() + kSlotEntries * laid, RingIndex{0});
  }
  rows_ = count;
}

void MemberRows::lay_out_slots() {
  known_fitted_ = false;
  if (is_packed()) widen();
  if (row_room_ >= rows_) return;
  const size_t laid = row_room_;
  reserve_rows(rows_);
  std::fill(store_.data() + kSlotEntries * laid, store_.data() + kSlotEntries * rows_, RingIndex{0});
}

void MemberRows::reserve_rows(size_t rows) {
  if (rows <= row_room_) return;
  known_fitted_ = false;
  // A table is mostly sized once for its molecule: exact room then, doubling
  // for tables that grow row by row.
  const size_t room = row_room_ == 0 ? rows : std::max(rows, 2 * size_t{row_room_});
  const size_t pool = pool_size();
  // The first sizing also makes room for a pool of an entry or two a row,
  // so that the rings come in without another allocation.
  if (row_room_ == 0) store_.reserve(kSlotEntries * room + std::max(pool, 2 * room + 8));
  store_.resize_for_overwrite(kSlotEntries * room + pool);
  if (used_ != 0) {
    RingIndex* const data = store_.data();
    std::memmove(data + kSlotEntries * room, data + kSlotEntries * row_room_, size_t{used_} * sizeof(RingIndex));
  }
  row_room_ = room;
}

void MemberRows::fit_storage() {
  // Without entries every row is empty with no slot.
  if (used_ == 0) {
    row_room_ = 0;
    used_ = 0;
    set_offset_bytes(0);
    known_fitted_ = false;
    store_.fit(0);
    return;
  }
  if (known_fitted_) return;
  // The rows are packed again in row order right after their offsets, so
  // that neither spare room nor the room rows left behind when they moved
  // is kept.
  lay_out_fitted(
      rows_, [this](size_t r) { return entries_of(slot_of(r)); },
      [this](size_t r, RingIndex* to) {
        const uint64_t slot = slot_of(r);
        std::copy_n(pool() + begin_of(slot), entries_of(slot), to);
      });
}

bool MemberRows::is_fitted() const {
  size_t entries = 0;
  for (size_t r = 0; r < rows_; ++r) entries += entries_of(slot_of(r));
  // Packed rows are back to back by their offsets.
  const size_t width = packed_offset_bytes(entries);
  return offset_bytes() == width && row_room_ == rows_ && used_ == entries &&
         store_.size() == packed_slot_entries(rows_, width) + entries && store_.capacity() == store_.size();
}

namespace {

template <class Offset>
void set_packed_offset(unsigned char* offsets, size_t at, size_t value) {
  const auto offset = static_cast<Offset>(value);
  std::memcpy(offsets + at * sizeof(Offset), &offset, sizeof(offset));
}

template <class Offset>
Offset packed_offset_at(const unsigned char* offsets, size_t at) {
  Offset offset = 0;
  std::memcpy(&offset, offsets + at * sizeof(Offset), sizeof(offset));
  return offset;
}

}  // namespace

template <class CountOf, class WriteRow>
void MemberRows::lay_out_fitted(size_t count, CountOf count_of, WriteRow write_row) {
  size_t entries = 0;
  for (size_t r = 0; r < count; ++r) entries += count_of(r);
  const size_t offset_bytes = packed_offset_bytes(checked_offset(entries));
  const size_t slots = packed_slot_entries(count, offset_bytes);
  containers::detail::PodBuffer<RingIndex> fitted;
  fitted.resize(slots + entries);
  RingIndex* const to = fitted.data() + slots;
  auto* const offsets = reinterpret_cast<unsigned char*>(fitted.data());
  const bool narrow = offset_bytes == sizeof(uint16_t);
  size_t offset = 0;
  for (size_t r = 0; r < count; ++r) {
    const size_t n = count_of(r);
    if (n != 0) write_row(r, to + offset);
    if (narrow) {
      set_packed_offset<uint16_t>(offsets, r, offset);
    } else {
      set_packed_offset<uint32_t>(offsets, r, offset);
    }
    offset += n;
  }
  if (narrow) {
    set_packed_offset<uint16_t>(offsets, count, offset);
  } else {
    set_packed_offset<uint32_t>(offsets, count, offset);
  }
  store_ = std::move(fitted);
  store_.fit(slots + entries);
  rows_ = static_cast<uint32_t>(count);
  row_room_ = static_cast<uint32_t>(count);
  used_ = checked_offset(offset);
  set_offset_bytes(offset_bytes);
  known_fitted_ = true;
}

void MemberRows::widen() {
  // Rows without room get the room their counts imply, as rows that grew
  // to them hold.
  size_t room = 0;
  for (size_t r = 0; r < rows_; ++r) room += row_room(entries_of(slot_of(r)));
  containers::detail::PodBuffer<RingIndex> wide;
  wide.resize_for_overwrite(kSlotEntries * rows_ + room);
  RingIndex* const to = wide.data() + kSlotEntries * rows_;
  size_t offset = 0;
  for (size_t r = 0; r < rows_; ++r) {
    const uint64_t slot = slot_of(r);
    const size_t n = entries_of(slot);
    std::copy_n(pool() + begin_of(slot), n, to + offset);
    set_wide_slot(wide.data(), r, slot_word(offset, n));
    offset += row_room(n);
  }
  store_ = std::move(wide);
  row_room_ = rows_;
  used_ = checked_offset(offset);
  set_offset_bytes(0);
  known_fitted_ = false;
}

void MemberRows::reserve_pool(size_t used) {
  checked_offset(used);
  if (used <= pool_size()) return;
  known_fitted_ = false;
  // Whole rows' worth of room at once: most molecules then never grow it
  // again while their rings are added.
  const size_t slots = kSlotEntries * row_room_;
  const size_t words = slots + std::max({used, 2 * pool_size(), 2 * size_t{rows_} + 8});
  if (words <= store_.capacity()) {
    store_.resize_for_overwrite(words);
    return;
  }
  // Only the slots and the used part of the pool move. Rows added past the
  // slots (by `resize`) have none yet, so the slots, not the rows, are
  // copied.
  containers::detail::PodBuffer<RingIndex> grown;
  grown.resize_for_overwrite(words);
  if (slots != 0) std::memcpy(grown.data(), store_.data(), slots * sizeof(RingIndex));
  if (used_ != 0) std::memcpy(grown.data() + slots, pool(), size_t{used_} * sizeof(RingIndex));
  store_ = std::move(grown);
}

void MemberRows::grow_and_push(size_t row, RingIndex value) {
  known_fitted_ = false;
  const uint64_t slot = wide_slot(store_.data(), row);
  const size_t entries = entries_of(slot);
  const size_t begin = begin_of(slot);
  if (entries != 0 && begin + entries == used_) {
    // The row ends the used part: it doubles where it is.
    reserve_pool(size_t{used_} + entries);
    pool()[used_] = value;
    used_ += static_cast<uint32_t>(entries);
    set_wide_slot(store_.data(), row, slot + kOneEntry);
    return;
  }
  // Moved to the end with room for as many entries again; a new row gets
  // room for its one entry.
  const size_t room = entries == 0 ? 1 : 2 * entries;
  reserve_pool(size_t{used_} + room);
  RingIndex* const pool = this->pool();
  const size_t moved = used_;
  std::copy_n(pool + begin, entries, pool + moved);
  pool[moved + entries] = value;
  set_wide_slot(store_.data(), row, slot_word(moved, entries + 1));
  used_ = checked_offset(moved + room);
}

void MemberRows::add_rings(const RingLists& rings, size_t first) {
  const RingRow values = rings.values_from(first);
  if (values.empty()) return;
  if (used_ == 0) {
    if (packed_offset_bytes(values.size()) == sizeof(uint16_t)) {
      lay_out_first_rings_packed<uint16_t>(rings, first);
    } else {
      lay_out_first_rings_packed<uint32_t>(rings, first);
    }
    return;
  }
  known_fitted_ = false;
  lay_out_slots();
  if (used_ != 0) {
    grow_rows_to_cover(values);
    // Rows that hold entries already take the new ones as single appends.
    for (size_t ring = first; ring < rings.size(); ++ring) {
      for (size_t index : rings[ring]) push_to(index, static_cast<RingIndex>(ring));
    }
    return;
  }
  // No row holds room: the entries are placed in one pass as they come. A
  // row's first entry goes to the end of the used part with room for itself
  // alone, which is all most atoms and bonds ever need; a row that gets a
  // second entry grows as `push_to` grows it (in place while it ends the
  // used part, else into its spare room or moved to the end with room to
  // spare). Rings come in ascending order, so every row comes out
  // ascending. The pool keeps room past the used part for every entry to
  // come.
  size_t row_count = rows_;
  reserve_pool(values.size());
  RingIndex* slots = store_.data();
  RingIndex* pool = this->pool();
  size_t used = 0;
  const RingIndex* entry = values.data();
  const RingIndex* const last = entry + values.size();
  for (size_t ring_number = first; ring_number < rings.size(); ++ring_number) {
    const auto ring = static_cast<RingIndex>(ring_number);
    for (const RingIndex* const end = entry + rings[ring].size(); entry != end; ++entry) {
      const size_t index = *entry;
      if (index >= row_count) {
        // The pool moves up with the slots; what it holds so far goes along.
        used_ = checked_offset(used);
        grow_rows_to_cover(values);
        lay_out_slots();
        slots = store_.data();
        pool = this->pool();
        row_count = rows_;
      }
      const uint64_t slot = wide_slot(slots, index);
      const size_t entries = entries_of(slot);
      if (entries == 0) {
        set_wide_slot(slots, index, slot_word(used, 1));
        pool[used++] = ring;
        continue;
      }
      if (!is_full(entries)) {
        pool[begin_of(slot) + entries] = ring;
        set_wide_slot(slots, index, slot + kOneEntry);
        continue;
      }
      const size_t begin = begin_of(slot);
      const bool in_place = begin + entries == used;
      const size_t grown = in_place ? entries : 2 * entries;
      const size_t still_to_come = static_cast<size_t>(last - entry) - 1;
      if (used + grown + still_to_come > pool_size()) {
        used_ = checked_offset(used);
        reserve_pool(used + grown + still_to_come);
        slots = store_.data();
        pool = this->pool();
      }
      if (in_place) {
        // The row ends the used part: it doubles where it is.
        pool[used] = ring;
        set_wide_slot(slots, index, slot + kOneEntry);
      } else {
        // Moved to the end with room for as many entries again, as
        // `grow_and_push` moves a full row.
        for (size_t k = 0; k < entries; ++k) pool[used + k] = pool[begin + k];
        pool[used + entries] = ring;
        set_wide_slot(slots, index, slot_word(used, entries + 1));
      }
      used += grown;
    }
  }
  used_ = checked_offset(used);
}

template <class Offset>
void MemberRows::lay_out_first_rings_packed(const RingLists& rings, size_t first) {
  const RingRow values = rings.values_from(first);
  const size_t entries = values.size();
  const size_t offset_bytes = sizeof(Offset);
  size_t count = rows_;
  containers::detail::PodBuffer<RingIndex> fitted;
  fitted.resize(packed_slot_entries(count, offset_bytes) + entries);
  unsigned char* offsets = reinterpret_cast<unsigned char*>(fitted.data());
  const auto offset = [&offsets](size_t at) { return packed_offset_at<Offset>(offsets, at); };
  const auto set_offset = [&offsets](size_t at, Offset value) { set_packed_offset<Offset>(offsets, at, value); };
  // Each row's count, then the end of each row, then the entries placed
  // from the last ring back, each row's end moving down to its begin: every
  // row comes out ascending, right after the rows before it. The rows are
  // mostly there for every atom or bond before their rings come in; an
  // entry past them first widens the table to the largest entry still to
  // come, the counts so far kept.
  for (size_t k = 0; k < entries; ++k) {
    const size_t index = values[k];
    if (index >= count) {
      size_t wider = count;
      for (size_t j = k; j < entries; ++j) wider = std::max<size_t>(wider, size_t{values[j]} + 1);
      containers::detail::PodBuffer<RingIndex> wide;
      wide.resize(packed_slot_entries(wider, offset_bytes) + entries);
      std::memcpy(wide.data(), fitted.data(), count * offset_bytes);
      fitted = std::move(wide);
      offsets = reinterpret_cast<unsigned char*>(fitted.data());
      count = wider;
    }
    set_offset(index, static_cast<Offset>(offset(index) + 1));
  }
  const size_t slots = packed_slot_entries(count, offset_bytes);
  Offset end = 0;
  for (size_t r = 0; r < count; ++r) {
    end = static_cast<Offset>(end + offset(r));
    set_offset(r, end);
  }
  set_offset(count, end);
  RingIndex* const pool = fitted.data() + slots;
  for (size_t ring = rings.size(); ring-- > first;) {
    for (const RingIndex index : rings[ring]) {
      const auto at = static_cast<Offset>(offset(index) - 1);
      set_offset(index, at);
      pool[at] = static_cast<RingIndex>(ring);
    }
  }
  store_ = std::move(fitted);
  store_.fit(slots + entries);
  rows_ = static_cast<uint32_t>(count);
  row_room_ = static_cast<uint32_t>(count);
  used_ = static_cast<uint32_t>(entries);
  set_offset_bytes(offset_bytes);
  known_fitted_ = true;
}

void MemberRows::copy_fitted_storage(const MemberRows& from) {
  const size_t size = from.store_.size();
  containers::detail::PodBuffer<RingIndex> copy;
  copy.resize_for_overwrite(size);
  std::memcpy(copy.data(), from.store_.data(), size * sizeof(RingIndex));
  rows_ = from.rows_;
  row_room_ = from.row_room_;
  used_ = from.used_;
  layout_ = from.layout_;
  store_ = std::move(copy);
  store_.fit(size);
  known_fitted_ = true;
}

void MemberRows::grow_rows_to_cover(RingRow indices) {
  size_t last = 0;
  for (const RingIndex index : indices) last = std::max<size_t>(last, index);
  if (last >= rows_) resize(last + 1);
}

void MemberRows::assign_renumbered(const MemberRows& from, std::span<const size_t> new_index) {
  if (from.used_ == 0) {
    const size_t rows = from.rows_;
    clear();
    rows_ = rows;
    return;
  }
  const size_t* const map = new_index.data();
  if (from.known_fitted_) {
    // Renumbering keeps every row's count, and the fitted layout follows
    // from the counts alone: the copy takes the offsets as they stand, and
    // its entries, back to back, are renumbered in one pass and each row
    // sorted again.
    copy_fitted_storage(from);
    RingIndex* const pool = this->pool();
    for (size_t k = 0; k < used_; ++k) pool[k] = static_cast<RingIndex>(map[pool[k]]);
    if (layout_ == Layout::narrow) {
      sort_packed_rows<uint16_t>();
    } else {
      sort_packed_rows<uint32_t>();
    }
    return;
  }
  // Laid out as a kept table is: the copy is mostly the ring record a
  // molecule keeps, which then keeps this storage when it is fitted.
  lay_out_fitted(
      from.rows_, [&from](size_t r) { return from.row_size(r); },
      [&from, map](size_t r, RingIndex* to) {
        const Row row = from[r];
        const size_t size = row.size();
        for (size_t k = 0; k < size; ++k) to[k] = static_cast<RingIndex>(map[row[k]]);
        // Rows of a few entries are sorted by insertion; a hub atom's long
        // row in n log n.
        if (size > 1) containers::sort_small_keys(to, size);
      });
}

template <class Offset>
void MemberRows::sort_packed_rows() {
  RingIndex* const pool = this->pool();
  for (size_t r = 0; r < rows_; ++r) {
    const size_t begin = packed_offset<Offset>(r);
    const size_t size = packed_offset<Offset>(r + 1) - begin;
    if (size > 1) containers::sort_small_keys(pool + begin, size);
  }
}

void MemberRows::assign_fitted(const MemberRows& from) {
  if (from.used_ == 0) {
    const size_t rows = from.rows_;
    clear();
    rows_ = rows;
    return;
  }
  if (from.known_fitted_) {
    copy_fitted_storage(from);
    return;
  }
  lay_out_fitted(
      from.rows_, [&from](size_t r) { return from.row_size(r); },
      [&from](size_t r, RingIndex* to) {
        const Row row = from[r];
        std::copy(row.begin(), row.end(), to);
      });
}

IndexTable MemberRows::to_table() const {
  IndexTable table;
  table.reserve(size());
  for (Row row : *this) table.emplace_back(row.begin(), row.end());
  return table;
}

bool operator==(const MemberRows& a, const MemberRows& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (!std::ranges::equal(a[r], b[r])) return false;
  }
  return true;
}

bool operator==(const MemberRows& a, const IndexTable& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (!std::ranges::equal(a[r], b[r])) return false;
  }
  return true;
}

RingLists::RingLists(const IndexTable& table) {
  if (table.empty()) return;
  size_t total = 0;
  for (const IndexList& row : table) total += row.size();
  reserve(table.size(), total);
  for (const IndexList& row : table) push_back(row);
}

RingLists::RingLists(std::initializer_list<IndexList> rows) {
  for (const IndexList& row : rows) push_back(row);
}

void RingLists::grow(size_t need) {
  if (need > std::numeric_limits<RingIndex>::max()) fatal("ring lists: too many entries");
  const size_t room = std::min<size_t>(std::max({need, 2 * store_.size(), size_t{16}}),
                                       std::numeric_limits<RingIndex>::max());
  if (store_.capacity() == 0) {
    // A table's first storage, which every record of a molecule takes: no
    // rows to carry over, so it is taken in place.
    store_.resize_for_overwrite(room);
    store_.resize_for_overwrite(store_.capacity());
    return;
  }
  containers::detail::PodBuffer<RingIndex> grown;
  grown.resize_for_overwrite(room);
  // The buffer may have grown past what was asked: all of it is room.
  grown.resize_for_overwrite(grown.capacity());
  if (rows_ != 0) {
    std::memcpy(grown.data(), store_.data(), used_ * sizeof(RingIndex));
    const size_t ends = rows_ + 1;
    std::memcpy(grown.data() + grown.size() - ends, store_.data() + store_.size() - ends,
                ends * sizeof(RingIndex));
  }
  store_ = std::move(grown);
}

void RingLists::reserve_exactly(size_t need) {
  if (need <= store_.size()) return;
  if (store_.capacity() != 0) {
    grow(need);
    return;
  }
  if (need > std::numeric_limits<RingIndex>::max()) fatal("ring lists: too many entries");
  store_.resize_for_overwrite(need);
  // The buffer may have come out larger than asked: all of it is room.
  store_.resize_for_overwrite(store_.capacity());
}

void RingLists::fit_storage() {
  if (rows_ == 0) {
    used_ = 0;
    store_.fit(0);
    return;
  }
  // The row ends move down to follow the entries.
  const size_t ends = rows_ + 1;
  if (store_.size() != used_ + ends) {
    RingIndex* const data = store_.data();
    std::memmove(data + used_, data + store_.size() - ends, ends * sizeof(RingIndex));
  }
  store_.fit(used_ + ends);
}

void RingLists::copy_from(const RingLists& other) {
  clear();
  if (other.rows_ == 0) return;
  const size_t ends = other.rows_ + 1;
  reserve_exactly(other.used_ + ends);
  std::memcpy(store_.data(), other.store_.data(), other.used_ * sizeof(RingIndex));
  std::memcpy(store_.data() + store_.size() - ends, other.store_.data() + other.store_.size() - ends,
              ends * sizeof(RingIndex));
  rows_ = other.rows_;
  used_ = other.used_;
}

void RingLists::assign_pairs_in_order(RingLists& atoms, RingLists& bonds, const RingLists& from_atoms,
                                      const RingLists& from_bonds, std::span<const size_t> order) {
  atoms.clear();
  bonds.clear();
  const size_t rows = order.size();
  if (rows == 0) return;
  // Paired rows of equal lengths have the same ends in both tables.
  const RingIndex* const from_ends = from_atoms.last_word();
  size_t values = 0;
  for (const size_t r : order) values += *(from_ends - r - 1) - *(from_ends - r);
  const size_t need = values + rows + 1;
  atoms.reserve_exactly(need);
  bonds.reserve_exactly(need);
  const RingIndex* __restrict const from_a = from_atoms.store_.data();
  const RingIndex* __restrict const from_b = from_bonds.store_.data();
  RingIndex* __restrict const to_a = atoms.store_.data();
  RingIndex* __restrict const to_b = bonds.store_.data();
  RingIndex* __restrict const ends_a = atoms.last_word();
  RingIndex* __restrict const ends_b = bonds.last_word();
  *ends_a = 0;
  *ends_b = 0;
  size_t at = 0;
  for (size_t k = 0; k < rows; ++k) {
    const size_t r = order[k];
    const size_t begin = *(from_ends - r);
    const size_t end = *(from_ends - r - 1);
    // Rings are short: entries are copied one by one rather than by a call.
    for (size_t i = begin; i < end; ++i, ++at) {
      to_a[at] = from_a[i];
      to_b[at] = from_b[i];
    }
    *(ends_a - k - 1) = static_cast<RingIndex>(at);
    *(ends_b - k - 1) = static_cast<RingIndex>(at);
  }
  atoms.rows_ = bonds.rows_ = rows;
  atoms.used_ = bonds.used_ = at;
}

bool operator==(const RingLists& a, const RingLists& b) {
  if (a.rows_ != b.rows_ || a.used_ != b.used_) return false;
  if (a.rows_ == 0) return true;
  const size_t ends = a.rows_ + 1;
  return std::equal(a.store_.data(), a.store_.data() + a.used_, b.store_.data()) &&
         std::equal(a.last_word() + 1 - ends, a.last_word() + 1, b.last_word() + 1 - ends);
}

IndexTable RingLists::to_table() const {
  IndexTable table;
  table.reserve(size());
  for (Row row : *this) table.emplace_back(row.begin(), row.end());
  return table;
}

bool operator==(const RingLists& a, const IndexTable& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (!std::ranges::equal(a[r], b[r])) return false;
  }
  return true;
}

}  // namespace brevantis::rings
