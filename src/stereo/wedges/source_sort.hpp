#pragma once
// An introsort whose every step is fixed, so that elements with equal keys
// always come out in the same order: wedge selection lets the first centre in
// this order choose first, and another sort, even a correct one, would give
// other wedges.

#include <cstddef>
#include <cstdint>
#include <span>

namespace brevantis::stereo::wedges::source_sort {

// Indices into `keys`, ascending by key.
void sort_indices_by_key(std::span<size_t> indices, std::span<const int32_t> keys);

struct KeyedRecord {
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t key = 0;
  bool operator==(const KeyedRecord&) const = default;
};

// Descending by key.
void sort_records_by_key_desc(std::span<KeyedRecord> records);

}  // namespace brevantis::stereo::wedges::source_sort
