// The first sort of a run, all atoms in one class, by their invariants.

#include <algorithm>
#include <functional>

#include "canon/compare/canon_bond_holder.hpp"
#include "canon/refine/canon_words.hpp"
#include "canon/refine/grow_only.hpp"
#include "canon/refine/refiner.hpp"

namespace brevantis::canon {

void sort_words_by_top_field(const uint64_t* words, uint32_t n, uint64_t* out) {
  sort_by_top_field(words, n, out);
}

}  // namespace brevantis::canon

namespace brevantis::canon::refining {

bool Refiner::pack_first_words() {
  const AtomComparisonSettings& s = settings_;
  const bool built = graph_.first_words_ready;
  graph_.first_words_ready = false;  // used up by this run
  if (n_ == 0 || n_ >= kWordRecordAtoms || !first_words_allowed(s) || graph_.holder_symbols ||
      !graph_.left_out.empty()) {
    return false;
  }
  if (built && graph_.first_words_flags == first_word_flags(s) && graph_.first_words.size() >= n_) {
    // Built with the records. The invariants are left unpacked: every
    // later sort of this run by invariants goes by record words, so
    // nothing would read them.
    words_ = graph_.first_words.data();
    words_ready_ = true;
    return true;
  }
  arrays_.word_keys.resize(n_);
  words_ = arrays_.word_keys.data();
  CanonAtom* const atoms = atoms_;
  const uint8_t* const codes = graph_.slot_codes.data();
  uint64_t* const words = arrays_.word_keys.data();
  // The settings as locals: the stores below could alias them otherwise.
  const bool chirality = s.chirality;
  const bool atom_maps = s.atom_maps;
  const bool maps_on_dummies = s.atom_maps_on_dummies;
  const bool isotopes = s.isotopes;
  const bool chiral_presence = s.chiral_presence;
  for (uint32_t x = 0; x < n_; ++x) {
    CanonAtom& a = atoms[x];
    const bool tagged = a.chiral_tag != model::ChiralTag::Unspecified;
    if (!a.in_play || graph_.symbol(x) != nullptr || a.stereo_holders || a.degree > 4 ||
        (chirality && (tagged || graph_.stereo_group(x) != 0))) {
      return false;
    }
    const bool mapped = atom_maps || (maps_on_dummies && a.atomic_number == 0);
    const uint64_t isotope = isotopes ? a.isotope : 0;
    if ((mapped && graph_.atom_map(x) != 0) || a.atomic_number >= 128 || isotope >= 512 ||
        a.total_hydrogens >= 16) {
      return false;
    }
    const uint64_t element = a.atomic_number;
    const uint64_t hydrogens = a.total_hydrogens;
    const uint64_t charge = static_cast<uint8_t>(a.formal_charge);
    const uint64_t chiral = chiral_presence && tagged ? 1 : 0;
    a.invariant_key = (element << 56) | (isotope << 40) | (hydrogens << 16) | (charge << 8) | chiral;
    // The records' bond types (their order as sorted with every neighbour
    // in class 0).
    const uint8_t* const own = codes + a.run_start;
    uint64_t records = 0;
    for (uint32_t k = 0; k < a.degree; ++k) records += first_word_record(own[k]);
    if (!first_word_records_fit(records)) return false;
    words[x] = first_word_counts(a.degree, hydrogens, records) |
               first_word_labels(element, isotope, charge, chiral) | x;
  }
  graph_.packed_maps.clear();
  graph_.packed_invariants = true;
  graph_.packed_keys_only = true;
  graph_.packed_codes_only = true;
  words_ready_ = true;
  return true;
}

void Refiner::mark_after_first_sort() {
  if (compares_keys_only_ && !tracking_allowed_) {
    if (first_classes_pushed_) {
      std::fill(changed_, changed_ + n_, 1);
    } else {
      mark_all_after_first_sort();
    }
    return;
  }
  const uint32_t first_len = count_[order_[0]];
  arrays_.first_class_neighbors.assign(n_, 0);
  uint32_t* const in_first = arrays_.first_class_neighbors.data();
  for (uint32_t pos = 0; pos < first_len; ++pos) {
    for (uint32_t nb : graph_.neighbors(order_[pos])) ++in_first[nb];
  }
  // Plain pointers: the byte stores would have the vectors reloaded.
  const CanonAtom* const atoms = atoms_;
  const uint32_t* const order = order_.data();
  const uint32_t* const count = count_;
  uint8_t* const changed = changed_;
  std::fill(changed, changed + n_, 1);
  for (uint32_t pos = 0; pos < first_len; ++pos) {
    for (uint32_t nb : graph_.neighbors(order[pos])) {
      if (atoms[nb].degree == in_first[nb]) changed[nb] = 0;
    }
  }
  for (uint32_t pos = 0; pos < n_;) {
    const uint32_t q = order[pos];
    const uint32_t len = count[q];
    if (atoms[q].degree == 0) {
      for (uint32_t k = pos; k < pos + len; ++k) changed[order[k]] = 0;
    } else if (len > 1 && next_[q] == kNotOnStack) {
      uint32_t k = pos;
      while (k < pos + len && changed[order[k]] == 0) ++k;
      if (k < pos + len) push(q);
    }
    pos += std::max(len, 1u);
  }
}

void Refiner::mark_all_after_first_sort() {
  const CanonAtom* const atoms = atoms_;
  const uint32_t* const order = order_.data();
  const uint32_t* const count = count_;
  std::fill(changed_, changed_ + n_, 1);
  for (uint32_t pos = 0; pos < n_;) {
    const uint32_t q = order[pos];
    const uint32_t len = count[q];
    if (len > 1 && atoms[q].degree != 0 && next_[q] == kNotOnStack) push(q);
    pos += std::max(len, 1u);
  }
}

std::strong_ordering Refiner::key_order(uint32_t x, uint32_t y) const {
  const CanonAtom& a = atoms_[x];
  const CanonAtom& b = atoms_[y];
  if (auto c = graph_.packed_head(x) <=> graph_.packed_head(y); c != 0) return c;
  if (auto c = a.invariant_key <=> b.invariant_key; c != 0) return c;
  const BondHolder* hx = graph_.holder_buffer.data() + a.run_start;
  const BondHolder* hy = graph_.holder_buffer.data() + b.run_start;
  for (uint32_t k = 0; k < a.degree; ++k) {  // equal degrees: part of the key
    if (auto c = hx[k].order_key <=> hy[k].order_key; c != 0) return c;
  }
  return std::strong_ordering::equal;
}

// Atoms up to which the first sort's keys are kept for the next ranking.
constexpr uint32_t kKeptFirstKeys = 4096;

bool Refiner::sort_all_by_keys(uint32_t* members) {
  if (words_ready_) {
    sort_by_words(members);
    return true;
  }
  // One word holds the records' bond types only.
  if (graph_.packed_keys_only && sort_all_by_one_word(members)) return true;
  if (n_ > kKeptFirstKeys && sort_by_distinct_keys(members)) return false;
  // Up to four records fit one word, their (type, stereo) codes (class 0)
  // in order: equal degrees make the word order the record order.
  bool fits = true;
  arrays_.first_keys.resize(n_);
  for (uint32_t k = 0; k < n_ && fits; ++k) {
    const uint32_t x = members[k];
    const CanonAtom& a = atoms_[x];
    fits = a.degree <= 4;
    if (fits) arrays_.first_keys[k] = {graph_.packed_head(x), a.invariant_key, first_sort_records(x), x};
  }
  if (fits) {
    if (sort_by_key_pairs(members)) return true;
    std::sort(arrays_.first_keys.begin(), arrays_.first_keys.end());
    count_keyed_classes(members);
    // Nothing reads the keys after this sort. A large molecule's go now
    // rather than stay beside the records refinement builds next; a small
    // one's are kept for the next molecule.
    if (n_ > kKeptFirstKeys) std::vector<FirstSortKey>().swap(arrays_.first_keys);
    return false;
  }
  ensure_bond_holders(graph_);
  std::sort(members, members + n_, [&](uint32_t x, uint32_t y) {
    const std::strong_ordering c = key_order(x, y);
    return c != 0 ? c < 0 : x < y;
  });
  uint32_t head = members[0];
  count_[head] = 1;
  for (uint32_t k = 1; k < n_; ++k) {
    const uint32_t a = members[k];
    if (key_order(head, a) != 0) {
      head = a;
      count_[a] = 1;
    } else {
      count_[a] = 0;
      ++count_[head];
    }
  }
  return false;
}

uint64_t Refiner::first_sort_records(uint32_t atom) const {
  const CanonAtom& a = atoms_[atom];
  uint64_t records = 0;
  if (graph_.holders_ready) {
    const BondHolder* h = graph_.holder_buffer.data() + a.run_start;
    for (uint32_t r = 0; r < a.degree; ++r) records |= (h[r].order_key >> 32) << (48 - 16 * r);
    return records;
  }
  // The records `ensure_bond_holders` would build: the slots' type codes,
  // greatest first, with no stereo code.
  uint32_t codes[4] = {0, 0, 0, 0};
  for (uint32_t r = 0; r < a.degree; ++r) codes[r] = slot_codes_[a.run_start + r];
  std::sort(codes, codes + a.degree, std::greater<>());
  for (uint32_t r = 0; r < a.degree; ++r) records |= (uint64_t{codes[r]} << 8) << (48 - 16 * r);
  return records;
}

bool Refiner::sort_by_distinct_keys(uint32_t* members) {
  struct Key {
    uint64_t head;
    uint64_t invariants;
    uint64_t records;
    auto operator<=>(const Key&) const = default;
  };
  constexpr uint32_t kSlots = 2 * kMostDistinctFirstKeys;  // a power of two
  constexpr uint32_t kFree = UINT32_MAX;
  std::vector<Key> keys;  // distinct, as first met
  std::vector<uint32_t> slots(kSlots, kFree);
  // The atoms' key ids, until the class counts take their place.
  uint32_t* const ids = count_;
  for (uint32_t x = 0; x < n_; ++x) {
    const CanonAtom& a = atoms_[x];
    if (a.degree > 4) return false;
    const Key key{graph_.packed_head(x), a.invariant_key, first_sort_records(x)};
    uint64_t h = (key.head * 0x9e3779b97f4a7c15ULL) ^ (key.invariants * 0xbf58476d1ce4e5b9ULL) ^
                 (key.records * 0x94d049bb133111ebULL);
    h ^= h >> 29;
    uint32_t slot = static_cast<uint32_t>(h) & (kSlots - 1);
    while (slots[slot] != kFree && keys[slots[slot]] != key) slot = (slot + 1) & (kSlots - 1);
    if (slots[slot] == kFree) {
      if (keys.size() == kMostDistinctFirstKeys) return false;
      slots[slot] = static_cast<uint32_t>(keys.size());
      keys.push_back(key);
    }
    ids[x] = slots[slot];
  }
  const auto d = static_cast<uint32_t>(keys.size());
  std::vector<uint32_t> by_key(d);
  for (uint32_t i = 0; i < d; ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(), [&](uint32_t i, uint32_t j) { return keys[i] < keys[j]; });
  // By key id its class's place, then by place the class's start.
  std::vector<uint32_t> place(d);
  for (uint32_t r = 0; r < d; ++r) place[by_key[r]] = r;
  std::vector<uint32_t> start(d + 1, 0);
  for (uint32_t x = 0; x < n_; ++x) ++start[place[ids[x]] + 1];
  for (uint32_t r = 0; r < d; ++r) start[r + 1] += start[r];
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (uint32_t x = 0; x < n_; ++x) members[next[place[ids[x]]]++] = x;
  for (uint32_t r = 0; r < d; ++r) {
    for (uint32_t k = start[r]; k < start[r + 1]; ++k) count_[members[k]] = 0;
    count_[members[start[r]]] = start[r + 1] - start[r];
  }
  return true;
}

void Refiner::count_keyed_classes(uint32_t* members) {
  const FirstSortKey* const keys = arrays_.first_keys.data();
  const auto same_class = [](const FirstSortKey& x, const FirstSortKey& y) {
    return x.invariants0 == y.invariants0 && x.invariants1 == y.invariants1 && x.records == y.records;
  };
  uint32_t head = 0;
  for (uint32_t k = 0; k < n_; ++k) {
    const uint32_t a = keys[k].atom;
    members[k] = a;
    if (k != 0 && same_class(keys[head], keys[k])) {
      count_[a] = 0;
      ++count_[keys[head].atom];
    } else {
      head = k;
      count_[a] = 1;
    }
  }
}

bool Refiner::sort_all_by_one_word(uint32_t* members) {
  if (n_ > 4096) return false;
  arrays_.word_keys.resize(n_);
  for (uint32_t k = 0; k < n_; ++k) {
    const uint32_t x = members[k];
    const CanonAtom& a = atoms_[x];
    const uint64_t inv0 = graph_.packed_head(x);
    const uint64_t inv1 = a.invariant_key;
    const uint64_t degree = inv0;  // with no atom map above it
    // Bits of an element from 128, an isotope from 512, 16 hydrogens or
    // more, and chiral presence codes other than 0 and 1.
    constexpr uint64_t kTooLarge =
        (uint64_t{1} << 63) | (uint64_t{0x7F} << 49) | (uint64_t{0xFFFFF} << 20) | (uint64_t{0x7F} << 1);
    if (degree > 4 || (inv1 & kTooLarge) != 0) return false;
    const uint64_t element = inv1 >> 56;
    const uint64_t isotope = (inv1 >> 40) & 0x1FF;
    const uint64_t hydrogens = (inv1 >> 16) & 0xF;
    const uint64_t charge = (inv1 >> 8) & 0xFF;
    const uint64_t chiral = inv1 & 1;
    // Records without stereo codes (no atom has any in a keys-only run): the
    // bond types alone, class 0 in all.
    uint64_t records = 0;
    // The slots hold the records' type codes (a sum reads them in any order).
    for (uint32_t r = 0; r < degree; ++r) records += first_word_record(slot_codes_[a.run_start + r]);
    if (!first_word_records_fit(records)) return false;
    arrays_.word_keys[k] = first_word_counts(degree, hydrogens, records) |
                    first_word_labels(element, isotope, charge, chiral) | x;
  }
  words_ = arrays_.word_keys.data();
  sort_by_words(members);
  return true;
}

bool Refiner::sort_by_key_pairs(uint32_t* members) {
  if (n_ > 4096) return false;
  const uint32_t n = n_;
  grow_to(arrays_.key_pairs, n);
  grow_to(arrays_.sorted_pairs, n + 1);
  const FirstSortKey* const keys = arrays_.first_keys.data();
  WordPair* const pairs = arrays_.key_pairs.data();
  // Bits of an element from 128, an isotope from 512 and 16 hydrogens or
  // more; the degree (at most 4, with no atom map above it) is checked whole.
  constexpr uint64_t kTooLarge = (uint64_t{1} << 63) | (uint64_t{0x7F} << 49) | (uint64_t{0xFFFFF} << 20);
  constexpr uint64_t kLowRecords = (uint64_t{1} << 39) - 1;
  for (uint32_t k = 0; k < n; ++k) {
    const FirstSortKey& key = keys[k];
    const uint64_t inv1 = key.invariants1;
    if (key.invariants0 > 4 || (inv1 & kTooLarge) != 0) return false;
    // 39 bits: degree, element, isotope, hydrogens, charge and what follows.
    const uint64_t invariants = (key.invariants0 << 36) | ((inv1 >> 56) << 29) |
                                (((inv1 >> 40) & 0x1FF) << 20) | (((inv1 >> 16) & 0xF) << 16) |
                                (inv1 & 0xFFFF);
    pairs[k] = {(invariants << 25) | (key.records >> 39), ((key.records & kLowRecords) << 12) | key.atom};
  }
  sort_by_top_field(pairs, n, arrays_.sorted_pairs.data());
  const WordPair* const sorted = arrays_.sorted_pairs.data() + 1;
  uint32_t* const count = count_;
  CanonAtom* const atoms = atoms_;
  // Every member's count is cleared and the class's head's set as the
  // class closes; the class's key (the pair above the atom) is kept.
  uint32_t head = 0;
  auto head_atom = static_cast<uint32_t>(sorted[0].low & 0xFFF);
  WordPair head_key{sorted[0].high, sorted[0].low >> 12};
  for (uint32_t k = 0; k < n; ++k) {
    const auto m = static_cast<uint32_t>(sorted[k].low & 0xFFF);
    members[k] = m;
    if (sorted[k].high != head_key.high || (sorted[k].low >> 12) != head_key.low) {
      count[head_atom] = k - head;
      head = k;
      head_atom = m;
      head_key = {sorted[k].high, sorted[k].low >> 12};
    }
    count[m] = 0;
    atoms[m].index = static_cast<int32_t>(head);
  }
  count[head_atom] = n - head;
  return true;
}

void Refiner::sort_by_words(uint32_t* members) {
  const uint32_t n = n_;
  grow_to(arrays_.sorted_words, n + 1);
  sort_words_by_top_field(words_, n, arrays_.sorted_words.data());
  const uint64_t* const words = arrays_.sorted_words.data() + 1;
  // The classes `mark_all_after_first_sort` would push, pushed as each one
  // closes (in ascending position, as it pushes them): the degree is the
  // word's top field.
  const bool push_now = compares_keys_only_ && !tracking_allowed_;
  first_classes_pushed_ = push_now;
  // Plain pointers: the stores would have them reloaded. The changed flags
  // are left: marking after the first sort sets them all.
  uint32_t* const count = count_;
  CanonAtom* const atoms = atoms_;
  // Every member's count is cleared and the class's head's set as the
  // class closes; the class's key (the word above the atom) is kept.
  uint32_t head = 0;
  auto head_atom = static_cast<uint32_t>(words[0] & 0xFFF);
  uint64_t head_key = words[0] >> 12;
  const auto close = [&](uint32_t end) {
    const uint32_t q = head_atom;
    count[q] = end - head;
    if (push_now && end - head > 1 && (head_key >> 49) != 0 && next_[q] == kNotOnStack) push(q);
  };
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t word = words[k];
    const auto m = static_cast<uint32_t>(word & 0xFFF);
    members[k] = m;
    if ((word >> 12) != head_key) {
      close(k);
      head = k;
      head_atom = m;
      head_key = word >> 12;
    }
    count[m] = 0;
    atoms[m].index = static_cast<int32_t>(head);
  }
  close(n);
}

}  // namespace brevantis::canon::refining
