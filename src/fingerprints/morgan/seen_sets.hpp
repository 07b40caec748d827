#pragma once

// The bond sets of the Morgan environments emitted so far, found by content:
// a repeat of one prunes the environment that repeats it. Also the sets of
// the molecules past the dense width, held as lists of bond ids.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace brevantis::fingerprints::morgan {

// The widest bond sets held as one bit per bond: 16 words, 1,024 bonds. Up to
// it a layer's dense sets take at most 128 bytes per atom, a constant, so
// memory stays linear in the atoms; past it sets are `BondLists`.
inline constexpr size_t kMaxDenseWords = 16;

// The bond sets of one layer for molecules past `kMaxDenseWords` words of
// bonds: each atom's set as the list of its bond ids, highest first, the
// lists of all atoms end to end in one pool. A set holds the bonds within its atom's radius, so the
// pool grows with the atoms and the radius, not with the atoms times the
// bonds as sets of one bit per bond would.
class BondLists {
 public:
  // No sets yet, for a molecule of `bonds` bonds.
  void clear(size_t bonds) {
    ids_.clear();
    starts_.assign(1, 0);
    marks_.assign(bonds, 0);
    stamp_ = 1;
  }
  size_t size() const { return starts_.size() - 1; }
  std::span<const uint32_t> of(size_t atom) const {
    return {ids_.data() + starts_[atom], starts_[atom + 1] - starts_[atom]};
  }
  // The next atom's set: the given list as it stands.
  void append(std::span<const uint32_t> list) {
    ids_.insert(ids_.end(), list.begin(), list.end());
    starts_.push_back(static_cast<uint32_t>(ids_.size()));
  }
  // The next atom's set: the union of the bond ids added with `add` since
  // the last set ended, in any order and with repeats, which a mark per bond
  // drops as they come, so that only the set itself is sorted.
  void add(uint32_t bond) {
    if (marks_[bond] == stamp_) return;
    marks_[bond] = stamp_;
    ids_.push_back(bond);
  }
  void add(std::span<const uint32_t> list) {
    for (const uint32_t bond : list) add(bond);
  }
  void end_union() {
    sort_descending(ids_.data() + starts_.back(), ids_.data() + ids_.size());
    starts_.push_back(static_cast<uint32_t>(ids_.size()));
    if (++stamp_ == 0) {
      std::fill(marks_.begin(), marks_.end(), 0);
      stamp_ = 1;
    }
  }
  size_t held_bytes() const {
    return (ids_.capacity() + starts_.capacity() + marks_.capacity()) * sizeof(uint32_t);
  }

 private:
  // Sets are short (the bonds within a small radius), where insertion sort
  // is quickest.
  static void sort_descending(uint32_t* first, uint32_t* last) {
    if (last - first > 32) {
      std::sort(first, last, std::greater<>());
      return;
    }
    for (uint32_t* i = first; i != last; ++i) {
      const uint32_t v = *i;
      uint32_t* k = i;
      for (; k != first && *(k - 1) < v; --k) *k = *(k - 1);
      *k = v;
    }
  }
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> starts_{0};
  // Per bond, the stamp of the set that last took it.
  std::vector<uint32_t> marks_;
  uint32_t stamp_ = 1;
};

// Bond sets as numbers in which bond i weighs 2^i: of two lists of ids,
// highest first, the first id that differs decides, and a list that runs
// out first is the smaller.
inline bool bond_list_less(std::span<const uint32_t> x, std::span<const uint32_t> y) {
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// Bond sets of every environment emitted so far, as lists of bond ids found
// by content, each with the position in the output of the environment that
// emitted it: the seen table of the molecules whose sets are `BondLists`.
class SeenLists {
 public:
  void reset(size_t /*words*/, size_t expected) {
    count_ = 0;
    ids_.clear();
    starts_.assign(1, 0);
    emitted_.clear();
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    clear_slots(cap);
  }
  // The slot that holds `set`, or the free slot where it would go; with
  // `insert_at` a set is looked up and added on one probe.
  template <size_t Words>
  size_t probe(std::span<const uint32_t> set, bool& found) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(set) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) {
        found = false;
        return i;
      }
      const std::span<const uint32_t> held = stored(slots_[i] - 1);
      if (std::ranges::equal(set, held)) {
        found = true;
        return i;
      }
    }
  }
  // Where the environment of the set `probe` found at `slot` stands in the
  // output.
  size_t emitted_at(size_t slot) const { return emitted_[slots_[slot] - 1]; }
  // `slot` is the free slot `probe` gave for `set`, with nothing inserted since.
  template <size_t Words>
  void insert_at(size_t slot, std::span<const uint32_t> set, size_t emitted) {
    ids_.insert(ids_.end(), set.begin(), set.end());
    starts_.push_back(ids_.size());
    emitted_.push_back(static_cast<uint32_t>(emitted));
    slots_[slot] = static_cast<uint32_t>(++count_);
    if (count_ * 2 > slots_.size()) grow();
  }

  size_t held_bytes() const {
    return ids_.capacity() * sizeof(uint32_t) + starts_.capacity() * sizeof(size_t) +
           emitted_.capacity() * sizeof(uint32_t) + slots_.capacity() * sizeof(uint32_t);
  }

  // The same steps as `SeenWords::Cursor` offers them, on the table itself.
  class Cursor {
   public:
    explicit Cursor(SeenLists& table) : table_(&table) {}
    template <size_t Words>
    size_t probe(std::span<const uint32_t> set, bool& found) const {
      return table_->probe<Words>(set, found);
    }
    size_t emitted_at(size_t slot) const { return table_->emitted_at(slot); }
    template <size_t Words>
    void insert_at(size_t slot, std::span<const uint32_t> set, size_t emitted) {
      table_->insert_at<Words>(slot, set, emitted);
    }
    void keep() const {}

   private:
    SeenLists* table_;
  };

 private:
  // A slot holds its set's index plus one, so that an empty table is all
  // zero bytes.
  static constexpr uint32_t kEmpty = 0;
  std::span<const uint32_t> stored(size_t k) const {
    return {ids_.data() + starts_[k], starts_[k + 1] - starts_[k]};
  }
  void clear_slots(size_t cap) {
    slots_.resize(cap);
    std::memset(slots_.data(), 0, cap * sizeof(uint32_t));
  }
  static size_t hash(std::span<const uint32_t> set) {
    uint64_t h = set.size();
    for (const uint32_t id : set) h = (h ^ id) * 0x9e3779b97f4a7c15ull, h ^= h >> 29;
    return static_cast<size_t>(h);
  }
  void grow() {
    clear_slots(slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < count_; ++k) {
      size_t i = hash(stored(k)) & mask;
      while (slots_[i] != kEmpty) i = (i + 1) & mask;
      slots_[i] = static_cast<uint32_t>(k + 1);
    }
  }
  size_t count_ = 0;
  std::vector<uint32_t> ids_;
  std::vector<size_t> starts_{0};
  std::vector<uint32_t> emitted_;
  std::vector<uint32_t> slots_;
};

// Bond sets of a few words each, one bit per bond, found by content with the
// position in the output of the environment that emitted each: the seen
// table of molecules of at most `kMaxDenseWords` words of bonds, where
// comparing and hashing whole words beats walking lists of ids. The width is
// the one given to `reset`.
class SeenSets {
 public:
  void reset(size_t words, size_t expected) {
    words_ = words;
    count_ = 0;
    size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    clear_slots(cap);
  }
  // The slot that holds `set`, or the free slot where it would go; with
  // `insert_at` a set is looked up and added on one probe.
  template <size_t Words>
  size_t probe(const uint64_t* set, bool& found) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(set) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) {
        found = false;
        return i;
      }
      if (std::equal(set, set + words_, storage_.data() + size_t{slots_[i] - 1} * words_)) {
        found = true;
        return i;
      }
    }
  }
  // Where the environment of the set `probe` found at `slot` stands in the
  // output.
  size_t emitted_at(size_t slot) const { return emitted_[slots_[slot] - 1]; }
  // `slot` is the free slot `probe` gave for `set`, with nothing inserted since.
  template <size_t Words>
  void insert_at(size_t slot, const uint64_t* set, size_t emitted) {
    std::copy_n(set, words_, storage_.data() + count_ * words_);
    emitted_[count_] = static_cast<uint32_t>(emitted);
    if ((count_ + 1) * 2 > slots_.size()) {
      ++count_;
      grow();
      return;
    }
    slots_[slot] = static_cast<uint32_t>(++count_);
  }

  size_t held_bytes() const {
    return storage_.capacity() * sizeof(uint64_t) +
           (emitted_.capacity() + slots_.capacity()) * sizeof(uint32_t);
  }

  // The same steps as `SeenWords::Cursor` offers them, on the table itself.
  class Cursor {
   public:
    explicit Cursor(SeenSets& table) : table_(&table) {}
    template <size_t Words>
    size_t probe(const uint64_t* set, bool& found) const {
      return table_->probe<Words>(set, found);
    }
    size_t emitted_at(size_t slot) const { return table_->emitted_at(slot); }
    template <size_t Words>
    void insert_at(size_t slot, const uint64_t* set, size_t emitted) {
      table_->insert_at<Words>(slot, set, emitted);
    }
    void keep() const {}

   private:
    SeenSets* table_;
  };

 private:
  // A slot holds its set's index plus one, so that an empty table is all
  // zero bytes and clears with one memset. The sets and their places in the
  // output have room for every set the slots may hold, and one more: the
  // one whose insertion grows the table.
  static constexpr uint32_t kEmpty = 0;
  void clear_slots(size_t cap) {
    slots_.resize(cap);
    std::memset(slots_.data(), 0, cap * sizeof(uint32_t));
    if (storage_.size() < (cap / 2 + 1) * words_) storage_.resize((cap / 2 + 1) * words_);
    if (emitted_.size() < cap / 2 + 1) emitted_.resize(cap / 2 + 1);
  }
  size_t hash(const uint64_t* set) const {
    uint64_t h = words_;
    for (size_t w = 0; w < words_; ++w) h = (h ^ set[w]) * 0x9e3779b97f4a7c15ull, h ^= h >> 29;
    return static_cast<size_t>(h);
  }
  void place(const uint64_t* set, uint32_t index) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash(set) & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = index;
  }
  void grow() {
    clear_slots(slots_.size() * 2);
    for (uint32_t k = 0; k < count_; ++k) place(storage_.data() + size_t{k} * words_, k + 1);
  }
  size_t words_ = 1;
  size_t count_ = 0;
  std::vector<uint64_t> storage_;
  std::vector<uint32_t> emitted_;
  std::vector<uint32_t> slots_;
};

// The same table for sets of one word, the form nearly every molecule
// takes: each set lives in its slot, and a slot is empty unless it carries
// the current molecule's stamp, so that starting a molecule clears nothing.
// A set of a record is never empty (its atom has a bond), so a slot of a
// stale stamp can only be free.
class SeenWords {
 private:
  struct Slot {
    uint64_t set = 0;
    uint32_t emitted = 0;
    uint32_t stamp = 0;
  };

 public:
  void reset(size_t /*words*/, size_t expected) {
    size_t bits = 4;
    while ((size_t{1} << bits) < expected * 2) ++bits;
    use(bits);
  }

  // The table's probing state by value, for a loop that stores through
  // plain integer pointers between probes: held in its own locals, the state
  // is not read again after every such store. Growing goes through the
  // table, which takes the state back first.
  class Cursor {
   public:
    explicit Cursor(SeenWords& table) : table_(&table) { load(); }
    template <size_t Words>
    size_t probe(const uint64_t* set, bool& found) const {
      static_assert(Words == 1);
      const uint64_t key = *set;
      for (size_t i = (key * 0x9e3779b97f4a7c15ull) >> shift_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (slot.stamp != stamp_) {
          found = false;
          return i;
        }
        if (slot.set == key) {
          found = true;
          return i;
        }
      }
    }
    size_t emitted_at(size_t slot) const { return slots_[slot].emitted; }
    // `slot` is the free slot `probe` gave for `set`, with nothing inserted since.
    template <size_t Words>
    void insert_at(size_t slot, const uint64_t* set, size_t emitted) {
      static_assert(Words == 1);
      slots_[slot] = {*set, static_cast<uint32_t>(emitted), stamp_};
      if (--room_ == 0) {
        table_->room_ = 0;
        table_->grow();
        load();
      }
    }
    // Hands the room left back to the table.
    void keep() const { table_->room_ = room_; }

   private:
    void load() {
      slots_ = table_->slots_.data();
      shift_ = table_->shift_;
      mask_ = table_->mask_;
      stamp_ = table_->stamp_;
      room_ = table_->room_;
    }
    SeenWords* table_;
    Slot* slots_ = nullptr;
    unsigned shift_ = 0;
    size_t mask_ = 0;
    uint32_t stamp_ = 0;
    size_t room_ = 0;
  };

 private:
  // The first 2^bits slots, under a stamp no slot carries yet.
  void use(size_t bits) {
    const size_t cap = size_t{1} << bits;
    if (slots_.size() < cap) slots_.assign(cap, Slot{});
    if (++stamp_ == 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
      stamp_ = 1;
    }
    shift_ = 64 - bits;
    mask_ = cap - 1;
    room_ = cap / 2;
  }
  void grow() {
    moved_.clear();
    for (size_t i = 0; i <= mask_; ++i) {
      if (slots_[i].stamp == stamp_) moved_.push_back(slots_[i]);
    }
    use(64 - shift_ + 1);
    Cursor cursor(*this);
    for (const Slot& m : moved_) {
      bool found = false;
      const size_t slot = cursor.probe<1>(&m.set, found);
      slots_[slot] = {m.set, m.emitted, stamp_};
      --room_;
    }
  }
  std::vector<Slot> slots_;
  std::vector<Slot> moved_;
  uint32_t stamp_ = 0;
  unsigned shift_ = 60;
  size_t mask_ = 15;
  // Sets that may still go in before the table is half full.
  size_t room_ = 8;
};

// The sets of one layer that no later layer looks up, the last: a set's bit
// in a small filter, off for nearly every set, shows it new without a
// probe; only a set whose bit is already on is looked for among the
// layer's sets, in the order they were added. Each set is kept at the
// position of its environment in the output, which the caller counts.
class LayerSets {
 public:
  static constexpr size_t kNew = ~size_t{0};
  // No sets, with room for positions below `capacity`.
  void reset(size_t capacity) {
    filter_.fill(0);
    if (sets_.size() < capacity) sets_.resize(capacity);
  }

  // The adding state in locals, which the layer loop keeps in registers;
  // the layer's sets take the positions from `first` on.
  class Cursor {
   public:
    Cursor(LayerSets& sets, size_t first)
        : filter_(sets.filter_.data()), sets_(sets.sets_.data()), first_(first) {}
    // The position of the set added before that equals `set`, or `kNew`
    // once `set` is added at `position`, the next one after the last added.
    size_t add_or_find(uint64_t set, size_t position) {
      const uint64_t h = (set * 0x9e3779b97f4a7c15ull) >> (64 - kFilterBits);
      uint64_t& word = filter_[h >> 6];
      const uint64_t bit = uint64_t{1} << (h & 63);
      if ((word & bit) != 0) {
        if (const size_t same = find(sets_, first_, position, set); same != kNew) return same;
      }
      word |= bit;
      sets_[position] = set;
      return kNew;
    }

   private:
    uint64_t* filter_;
    uint64_t* sets_;
    size_t first_;
  };

 private:
  static size_t find(const uint64_t* sets, size_t first, size_t end, uint64_t set) {
    for (size_t i = first; i < end; ++i) {
      if (sets[i] == set) return i;
    }
    return kNew;
  }
  static constexpr unsigned kFilterBits = 10;
  std::array<uint64_t, (size_t{1} << kFilterBits) / 64> filter_{};
  std::vector<uint64_t> sets_;
};

}  // namespace brevantis::fingerprints::morgan
