// A class of a plain run sorted by its members' records as keys.

#include "canon/keyed_sort.hpp"
#include "canon/refiner.hpp"

namespace brevantis::canon::refining {

template <auto MakeKey, class Entry>
inline bool Refiner::sort_class_by_key(uint32_t* members, uint32_t len, std::vector<Entry>& entry_buffer,
                                       std::vector<Entry>& spare) {
  uint32_t changed = 0;
  for (uint32_t k = 0; k < len; ++k) changed += changed_[members[k]];
  if (changed == 0) {
    // One class as it stands (what the merge sort makes of it too).
    count_[members[0]] = len;
    for (uint32_t k = 1; k < len; ++k) count_[members[k]] = 0;
    return true;
  }
  if (len == 2) {
    const auto k0 = (this->*MakeKey)(members[0]);
    const auto k1 = (this->*MakeKey)(members[1]);
    if (k0 == k1) {
      count_[members[0]] = 2;
      count_[members[1]] = 0;
      return true;
    }
    if (k1 < k0) std::swap(members[0], members[1]);
    count_[members[0]] = 1;
    count_[members[1]] = 1;
    return true;
  }
  // The unchanged members share one key: work it out once.
  Entry* entries = entry_buffer.data();
  decltype((this->*MakeKey)(0)) unchanged_key{};
  bool unchanged_seen = false;
  for (uint32_t k = 0; k < len; ++k) {
    const uint32_t m = members[k];
    if (changed_[m]) {
      entries[k] = {(this->*MakeKey)(m), k, m};
    } else {
      if (!unchanged_seen) unchanged_key = (this->*MakeKey)(m);
      unchanged_seen = true;
      entries[k] = {unchanged_key, k, m};
    }
  }
  stable_sort_entries(entries, len, spare);
  uint32_t head = 0;
  for (uint32_t k = 0; k < len; ++k) {
    members[k] = entries[k].atom;
    if (k > 0 && entries[k].key == entries[head].key) {
      count_[members[k]] = 0;
    } else {
      if (k > 0) count_[members[head]] = k - head;
      head = k;
    }
  }
  count_[members[head]] = len - head;
  return true;
}

bool Refiner::sort_plain_class(uint32_t* members, uint32_t len) {
  if (atoms_[members[0]].degree > 4) return false;
  if (n_ < 2048) {
    return sort_class_by_key<&Refiner::plain_records_key>(members, len, plain_entries_, plain_spare_);
  }
  return sort_wide_plain_class(members, len);
}

bool Refiner::sort_wide_plain_class(uint32_t* members, uint32_t len) {
  if (n_ >= (uint32_t{1} << kWideClassBits)) return false;
  if (wide_entries_.size() < n_) wide_entries_.resize(n_);
  return sort_class_by_key<&Refiner::wide_records_key>(members, len, wide_entries_, wide_spare_);
}

}  // namespace brevantis::canon::refining
