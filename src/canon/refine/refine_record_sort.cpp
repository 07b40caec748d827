// A class of a keys-only run sorted by its members' records as keys.

#include "canon/refine/grow_only.hpp"
#include "canon/refine/keyed_sort.hpp"
#include "canon/refine/refiner.hpp"

namespace brevantis::canon::refining {

template <auto MakeKey, class Entry>
inline uint32_t Refiner::key_entries(const uint32_t* members, uint32_t len, Entry* entries) {
  // The unchanged members share one key: work it out once. The entries are
  // built while the changed members are counted.
  decltype((this->*MakeKey)(0)) unchanged_key{};
  bool unchanged_seen = false;
  uint32_t changed = 0;
  for (uint32_t k = 0; k < len; ++k) {
    const uint32_t m = members[k];
    if (changed_[m]) {
      ++changed;
      entries[k] = {(this->*MakeKey)(m), k, m};
    } else {
      if (!unchanged_seen) unchanged_key = (this->*MakeKey)(m);
      unchanged_seen = true;
      entries[k] = {unchanged_key, k, m};
    }
  }
  return changed;
}

template <class Entry>
inline bool Refiner::sort_keyed_entries(uint32_t* members, uint32_t len, Entry* entries, uint32_t changed,
                                        std::vector<Entry>& spare) {
  uint8_t* const changed_flags = changed_;
  if (changed == 0) {
    // One class as it stands (what the merge sort makes of it too).
    count_[members[0]] = len;
    changed_flags[members[0]] = 0;
    for (uint32_t k = 1; k < len; ++k) {
      count_[members[k]] = 0;
      changed_flags[members[k]] = 0;
    }
    return true;
  }
  const auto offset = static_cast<int32_t>(members - order_.data());
  stable_sort_entries(entries, len, spare);
  // Plain pointers: the byte stores would have them reloaded.
  uint32_t* const count = count_;
  CanonAtom* const atoms = atoms_;
  uint32_t head = 0;
  for (uint32_t k = 0; k < len; ++k) {
    const uint32_t m = entries[k].atom;
    members[k] = m;
    changed_flags[m] = 0;
    if (k > 0 && entries[k].key == entries[head].key) {
      count[m] = 0;
    } else {
      if (k > 0) count[members[head]] = k - head;
      head = k;
    }
    // The first part keeps the class's start.
    if (head > 0) atoms[m].index = offset + static_cast<int32_t>(head);
  }
  count[members[head]] = len - head;
  return true;
}

template <auto MakeKey, class Entry>
inline bool Refiner::sort_class_by_key(uint32_t* members, uint32_t len, std::vector<Entry>& entry_buffer,
                                       std::vector<Entry>& spare) {
  if (len == 2) {
    sort_pair_by_key<MakeKey>(members);
    return true;
  }
  Entry* const entries = entry_buffer.data();
  return sort_keyed_entries(members, len, entries, key_entries<MakeKey>(members, len, entries), spare);
}

bool Refiner::sort_class_by_records(uint32_t* members, uint32_t len) {
  if (atoms_[members[0]].degree > 4) return false;
  if (word_records_fit(members[0])) {
    if (len == 2) {
      sort_pair_by_key<&Refiner::word_records_key>(members);
      return true;
    }
    // The members share their degree (the first sort's key holds it): the
    // keys are built for it, the one sort after.
    auto* const entries = arrays_.word_entries.data();
    uint32_t changed = 0;
    switch (atoms_[members[0]].degree) {
      case 1:
        changed = key_entries<&Refiner::word_records_key_of<1>>(members, len, entries);
        break;
      case 2:
        changed = key_entries<&Refiner::word_records_key_of<2>>(members, len, entries);
        break;
      case 3:
        changed = key_entries<&Refiner::word_records_key_of<3>>(members, len, entries);
        break;
      default:
        changed = key_entries<&Refiner::word_records_key>(members, len, entries);
        break;
    }
    return sort_keyed_entries(members, len, entries, changed, arrays_.word_spare);
  }
  return sort_wide_class_by_records(members, len);
}

bool Refiner::sort_wide_class_by_records(uint32_t* members, uint32_t len) {
  if (n_ >= (uint32_t{1} << kWideClassBits)) return false;
  // The members share their degree: those of at most two records sort by
  // their keys' first words, in entries of a third less.
  if (atoms_[members[0]].degree <= 2) {
    grow_to(arrays_.word_entries, len);
    return sort_class_by_key<&Refiner::wide_records_first_word>(members, len, arrays_.word_entries,
                                                                arrays_.word_spare);
  }
  grow_to(arrays_.wide_entries, len);
  return sort_class_by_key<&Refiner::wide_records_key>(members, len, arrays_.wide_entries,
                                                       arrays_.wide_spare);
}

bool Refiner::sort_chiral_class_by_records(uint32_t* members, uint32_t len) {
  grow_to(arrays_.chiral_entries, len);
  return sort_class_by_key<&Refiner::chiral_records_key>(members, len, arrays_.chiral_entries,
                                                         arrays_.chiral_spare);
}

}  // namespace brevantis::canon::refining
