#include "rings/ring_member_rows.hpp"

#include <algorithm>
#include <limits>

#include "support/fatal.hpp"

namespace brevantis::rings {

namespace {

uint32_t checked_offset(size_t offset) {
  if (offset > std::numeric_limits<uint32_t>::max()) fatal("ring membership rows: too many entries");
  return static_cast<uint32_t>(offset);
}

}  // namespace

MemberRows::MemberRows(const IndexTable& table) {
  std::vector<uint32_t> counts;
  counts.reserve(table.size());
  for (const IndexList& row : table) counts.push_back(checked_offset(row.size()));
  layout(counts);
  for (size_t r = 0; r < table.size(); ++r) {
    for (size_t value : table[r]) push_to(r, value);
  }
}

void MemberRows::assign(size_t count, std::span<const size_t> row) {
  clear();
  if (row.empty()) {
    slots_.resize(count);
    return;
  }
  const std::vector<uint32_t> counts(count, checked_offset(row.size()));
  layout(counts);
  for (size_t r = 0; r < count; ++r) {
    for (size_t value : row) push_to(r, value);
  }
}

void MemberRows::layout(std::span<const uint32_t> counts) {
  slots_.resize(counts.size());
  size_t offset = 0;
  for (size_t r = 0; r < counts.size(); ++r) {
    slots_[r] = Slot{checked_offset(offset), 0, counts[r]};
    offset += counts[r];
  }
  reserve_pool(offset);
  used_ = checked_offset(offset);
}

void MemberRows::reserve_pool(size_t used) {
  checked_offset(used);
  if (used <= pool_.size()) return;
  // Whole rows' worth of room at once: most molecules then never grow it
  // again while their rings are added.
  pool_.resize_for_overwrite(std::max({used, 2 * pool_.size(), 2 * slots_.size() + 8}));
}

void MemberRows::grow_and_push(Slot& s, size_t value) {
  if (s.begin + s.capacity == used_) {
    // The row ends the used part: extend it where it is.
    if (used_ == pool_.size()) reserve_pool(size_t{used_} + 1);
    pool_[used_++] = value;
    ++s.size;
    ++s.capacity;
    return;
  }
  // Most atoms and bonds lie in one or two rings: a moved row gets room for
  // the next entry at least.
  const uint32_t capacity = s.size == 0 ? 2 : 2 * s.size;
  if (size_t{used_} + capacity > pool_.size()) reserve_pool(size_t{used_} + capacity);
  size_t* pool = pool_.data();
  const uint32_t begin = used_;
  std::copy_n(pool + s.begin, s.size, pool + begin);
  pool[begin + s.size] = value;
  s.begin = begin;
  s.size += 1;
  s.capacity = capacity;
  used_ = begin + capacity;
}

void MemberRows::add_rings(const RingLists& rings, size_t first) {
  const std::span<const size_t> values = rings.values_from(first);
  if (values.empty()) return;
  if (used_ != 0) {
    grow_rows_to_cover(values);
    // Rows that hold entries already take the new ones as single appends.
    for (size_t ring = first; ring < rings.size(); ++ring) {
      for (size_t index : rings[ring]) push_to(index, ring);
    }
    return;
  }
  // No row holds room: the entries are placed in one pass as they come. A
  // row's first entry goes to the end of the used part with room for itself
  // alone, which is all most atoms and bonds ever need; a row that gets a
  // second entry grows as `push_to` grows it (in place while it ends the
  // used part, else into its spare room or moved to the end with room to
  // spare). Rings come in
  // ascending order, so every row comes out ascending.
  size_t row_count = slots_.size();
  reserve_pool(values.size());
  Slot* slots = slots_.data();
  size_t* pool = pool_.data();
  uint32_t used = 0;
  const size_t* entry = values.data();
  const size_t* const last = entry + values.size();
  for (size_t ring = first; ring < rings.size(); ++ring) {
    for (const size_t* const end = entry + rings[ring].size(); entry != end; ++entry) {
      const size_t index = *entry;
      if (index >= row_count) [[unlikely]] {
        grow_rows_to_cover(values);
        slots = slots_.data();
        row_count = slots_.size();
      }
      Slot& s = slots[index];
      if (s.size == 0) [[likely]] {
        s = Slot{used, 1, 1};
        pool[used++] = ring;
      } else if (s.begin + s.size == used) {
        // The row ends the used part: it grows where it is.
        pool[used++] = ring;
        ++s.size;
        ++s.capacity;
      } else if (s.size < s.capacity) {
        pool[s.begin + s.size++] = ring;
      } else {
        // Moved to the end with room for as many entries again, as
        // `grow_and_push` moves a full row.
        const uint32_t size = s.size;
        const uint32_t capacity = 2 * size;
        const size_t still_to_come = static_cast<size_t>(last - entry) - 1;
        // The pool keeps room past the used part for every entry to come.
        if (size_t{used} + capacity + still_to_come > pool_.size()) {
          reserve_pool(size_t{used} + capacity + still_to_come);
          pool = pool_.data();
        }
        for (uint32_t k = 0; k < size; ++k) pool[used + k] = pool[s.begin + k];
        pool[used + size] = ring;
        s = Slot{used, size + 1, capacity};
        used += capacity;
      }
    }
  }
  used_ = used;
}

void MemberRows::grow_rows_to_cover(std::span<const size_t> indices) {
  size_t last = 0;
  for (size_t index : indices) last = std::max(last, index);
  if (last >= slots_.size()) slots_.resize(last + 1);
}

void MemberRows::renumber(std::span<const size_t> new_index) {
  size_t* const pool = pool_.data();
  const size_t* const map = new_index.data();
  for (const Slot& s : slots_) {
    const uint32_t size = s.size;
    // Most atoms and bonds lie in no ring or in one.
    if (size <= 1) {
      if (size == 1) pool[s.begin] = map[pool[s.begin]];
      continue;
    }
    size_t* const row = pool + s.begin;
    for (uint32_t k = 0; k < size; ++k) row[k] = map[row[k]];
    // Rows of a few entries are sorted by insertion; a hub atom's long row
    // in n log n.
    if (size > 16) {
      std::sort(row, row + size);
      continue;
    }
    for (uint32_t k = 1; k < size; ++k) {
      const size_t value = row[k];
      uint32_t j = k;
      for (; j > 0 && row[j - 1] > value; --j) row[j] = row[j - 1];
      row[j] = value;
    }
  }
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
  reserve(table.size());
  reserve_values(total);
  for (const IndexList& row : table) push_back(row);
}

RingLists::RingLists(std::initializer_list<IndexList> rows) {
  for (const IndexList& row : rows) push_back(row);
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
