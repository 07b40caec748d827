#pragma once

// Named properties kept in insertion order, with the keys of computed
// properties listed under the reserved key "__computedProps".
//
// Every atom and bond record holds a store and most stores stay empty, while
// records are copied and dropped wholesale by each perception step; so the
// entries live behind one pointer that an empty store leaves null, which
// makes an empty store free to create, copy and destroy. The entries sit in
// one row in insertion order, one allocation per store. A written store holds
// a handful of keys, found by a walk; past a few keys, hashed indexes kept
// beside the row (allocated with it) find keys and computed names instead.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "model/properties/errors_fwd.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::model::properties {

inline constexpr std::string_view kComputedPropsKey = "__computedProps";

class KeyIndex;

// The values of one computed key for every row of a block, worked out
// together on first read: perception that stores a value on every atom
// leaves them here when nothing it does reads them.
class DeferredValues {
 public:
  virtual ~DeferredValues() = default;
  virtual std::string_view key() const = 0;
  // Safe to call from several threads at once.
  virtual PropertyValue value(size_t row) const = 0;
};

// A key's bit in a store's mask of the keys it has held, from the key's
// length and two of its bytes; a constant for a constant key. The
// multiplier gives the keys nearly every perceived atom or bond holds (its
// CIP rank and code, the stereo candidate mark, the computed list) bits of
// their own, shared with no key this code base looks up, and keeps the keys
// a file record puts on its molecule and its bonds apart, so that a test of
// the mask passes by such stores without reading a key.
constexpr uint64_t property_key_bit(std::string_view key) {
  const size_t n = key.size();
  const uint32_t last = n == 0 ? 0 : static_cast<unsigned char>(key[n - 1]);
  const uint32_t middle = n == 0 ? 0 : static_cast<unsigned char>(key[n / 2]);
  const uint32_t mixed = (static_cast<uint32_t>(n) | last << 8 | middle << 16) * 0x9E634D37u;
  return uint64_t{1} << (mixed >> 26);
}

// The bits of several keys, so that one test of a store's mask answers for
// all of them; a constant for constant keys.
class PropertyKeySet {
 public:
  constexpr PropertyKeySet(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) bits_ |= property_key_bit(key);
  }
  constexpr uint64_t bits() const { return bits_; }

 private:
  uint64_t bits_ = 0;
};

// A key with its bit, worked out where the key is named: a constant for a
// constant key, so that a write of one tests the mask without hashing it.
struct PropertyKeyBit {
  std::string_view key;
  uint64_t bit;
  constexpr PropertyKeyBit(std::string_view k) : key(k), bit(property_key_bit(k)) {}  // NOLINT(google-explicit-constructor)
};

class PropertyStore {
 public:
  struct Entry {
    PropertyText key;
    PropertyValue value;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  PropertyStore() = default;
  PropertyStore(const PropertyStore& other) : rows_(share_of(other)) {}
  PropertyStore(PropertyStore&&) noexcept = default;
  PropertyStore& operator=(const PropertyStore& other) {
    if (this != &other) rows_ = Held(share_of(other));
    return *this;
  }
  PropertyStore& operator=(PropertyStore&&) noexcept = default;

  // One store per row 0..count-1, each holding what
  // `set_computed(values.key(), values.value(row))` leaves on an empty store,
  // the value computed when first read. The rows share one allocation.
  static std::vector<PropertyStore> deferred_rows(std::shared_ptr<const DeferredValues> values, size_t count);
  // The same rows put straight into `count` stores where they stand,
  // `store(i)` for row i (each empty; whatever one held is dropped): the
  // stores answer from one column of the block until written, so nothing
  // per row is made but a one-word slot, and no list of stores is built.
  template <class StoreAt>
  static void defer_into(std::shared_ptr<const DeferredValues> values, size_t count, StoreAt&& store) {
    if (count == 0) return;
    ColumnHead* const* slots = make_column(std::move(values), count);
    for (size_t i = 0; i < count; ++i) store(i).rows_.reset_slot(slots + i);
  }

  // Empties each of `store(0..count-1)` that holds a slot of a column, as
  // dropping it would: a run of stores on one column leaves it in one
  // update. Stores on rows of their own are left to their destructors.
  template <class StoreAt>
  static void release_slots(size_t count, StoreAt&& store) noexcept {
    ColumnHead* column = nullptr;
    size_t held = 0;
    for (size_t i = 0; i < count; ++i) {
      Held& rows = store(i).rows_;
      if (!rows.on_slot()) continue;
      if (*rows.slot() != column) {
        if (held != 0) release_column(column, held);
        column = *rows.slot();
        held = 0;
      }
      ++held;
      (void)rows.release();
    }
    if (held != 0) release_column(column, held);
  }

  // Makes the store's row outlast every store, copies of it included: they
  // then share it without counting and leave it as they go, and a write to
  // any of them takes a row of its own first. For stores built once and kept
  // for the process, which readers copy onto a record at a time (the texts
  // of the usual bond type codes); the row is never freed. An empty store
  // stays as it is.
  void make_lasting();

  // The entries in insertion order.
  std::span<const Entry> entries() const {
    if (!rows_) return {};
    if (rows_.on_slot()) return slot_entries();
    if (rows_->pending.load(std::memory_order_acquire)) resolve();
    return rows_->entries;
  }
  // The entries in byte order of their keys.
  std::vector<const Entry*> sorted_entries() const;
  bool empty() const { return !rows_ || (!rows_.on_slot() && holds_nothing(*rows_)); }
  size_t size() const { return entries().size(); }
  // Zero exactly when the store holds no storage, for records that test the
  // words of all their owning fields at once.
  uintptr_t storage_word() const { return rows_.word(); }

  // False only when the store holds no `key`: one bit of the mask of every
  // key the store has held (a deferred value's key included), so it reads
  // no key and leaves a deferred value unworked. Writers look a few keys up
  // on every atom and nearly every store lacks them, so lookups test this
  // inline before the full lookup.
  bool may_hold(std::string_view key) const { return rows_ && (held_key_bits() & property_key_bit(key)) != 0; }

  // False only when the store holds none of `keys`: one test for them all,
  // for callers that look several keys up on every atom.
  bool may_hold_any(PropertyKeySet keys) const { return rows_ && (held_key_bits() & keys.bits()) != 0; }

  const PropertyValue* get(std::string_view key) const { return may_hold(key) ? lookup(key) : nullptr; }
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Replaces an existing key's value in place; appends a new key.
  std::expected<void, PropertyError> insert(std::string_view key, PropertyValue value);
  // What inserting each entry in order leaves, taking keys and values over,
  // with the row grown once: for a reader that puts several keys on a store
  // at once (a record's header lines). Stops at the first empty key, the
  // entries before it inserted.
  std::expected<void, PropertyError> insert_all(std::span<Entry> entries);
  std::expected<void, PropertyError> remove(std::string_view key);
  std::expected<void, PropertyError> mark_computed(std::string_view key);
  std::expected<void, PropertyError> set_computed(std::string_view key, PropertyValue value);
  std::expected<void, PropertyError> clear_computed();

  // `set_computed(key, PropertyValue::from_int(value))`, for the integers
  // perception stores once per molecule (its aromatic ring count, its stereo
  // mark) on a store that mostly holds a record's keys already: such a row
  // takes the name and the entry where they go.
  std::expected<void, PropertyError> set_computed_int(PropertyKeyBit key, int32_t value);
  // `insert(key, PropertyValue::from_int(value))`, for the mark perception
  // writes beside an atom's deferred value (the stereo candidate mark): a
  // store still on its slot stays there, marked, where its column takes
  // that mark (each column takes one key and value, from its first mark);
  // any other gets its row with the mark in one step.
  std::expected<void, PropertyError> insert_int(PropertyKeyBit key, int32_t value);

  std::expected<bool, PropertyValueError> is_computed(std::string_view key) const;
  std::expected<std::vector<PropertyText>, PropertyValueError> computed_names() const;

  // (key, value) pairs in insertion order.
  std::vector<std::pair<const PropertyText*, const PropertyValue*>> iter() const;
  // As `iter`, without the computed entries and the computed list itself.
  std::expected<std::vector<std::pair<const PropertyText*, const PropertyValue*>>, PropertyValueError>
  user_entries() const;

  // By contents: a store emptied by removals equals a fresh one.
  friend bool operator==(const PropertyStore& a, const PropertyStore& b) {
    const std::span<const Entry> x = a.entries();
    const std::span<const Entry> y = b.entries();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }

 private:
  // The shared part of deferred rows: their source, their values once
  // worked out, and the slots stores point at until written. Its head,
  // what a lookup tests without a call, is known here.
  struct ColumnHead {
    // The bits of the deferred key and the computed list, which every slot
    // will hold.
    uint64_t key_bits = 0;
    // The bit of the column's mark, which marked slots hold beside them;
    // set with the mark, before any slot is marked.
    uint64_t mark_bit = 0;
  };
  struct Column;
  // A store's entries, and those of the stores copied from it until one is
  // written.
  struct Rows {
    std::vector<Entry> entries;
    // Set for a row laid out from a slot of `column` (it then holds a share
    // of the column, and waits for its value until `pending` clears).
    Column* column = nullptr;
    // Every key's bit the row has held or, deferred, will hold.
    uint64_t key_bits = 0;
    // A deferred value not yet filled in: the laid-out row's deferred entry
    // holds a placeholder.
    std::atomic<bool> pending{false};
    // Made by `make_lasting`: never counted, written or freed.
    bool lasting = false;
    uint32_t row = 0;

    Rows() = default;
    Rows(const Rows& other) : entries(other.entries), key_bits(other.key_bits) {}
  };
  // What a store points at, in one word: nothing, a row (its own or shared),
  // or a slot of a column, marked by the low bit. A slot is one word of the
  // column, naming it; its row is its place among the column's slots. Each
  // atom of a perceived molecule holds one, so it stays that small. The
  // next bit tells a slot that also holds its column's mark: the mark
  // perception puts on some atoms beside the deferred value takes no row.
  class Held {
   public:
    Held() = default;
    explicit Held(uintptr_t word) : word_(word) {}
    Held(Held&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
    Held& operator=(Held&& other) noexcept {
      if (this != &other) {
        drop();
        word_ = std::exchange(other.word_, 0);
      }
      return *this;
    }
    ~Held() { drop(); }

    explicit operator bool() const { return word_ != 0; }
    uintptr_t word() const { return word_; }
    bool on_slot() const { return (word_ & kSlotBit) != 0; }
    // For a store on a slot: whether it holds the column's mark too.
    bool slot_marked() const { return (word_ & kMarkBit) != 0; }
    // The row, for a store that holds one.
    Rows* get() const { return on_slot() ? nullptr : reinterpret_cast<Rows*>(word_); }
    Rows* operator->() const { return get(); }
    Rows& operator*() const { return *get(); }
    // The slot, for a store on one.
    ColumnHead* const* slot() const { return slot_of(word_); }
    static ColumnHead* const* slot_of(uintptr_t word) {
      return reinterpret_cast<ColumnHead* const*>(word & ~(kSlotBit | kMarkBit));
    }
    void reset(Rows* rows = nullptr) {
      drop();
      word_ = reinterpret_cast<uintptr_t>(rows);
    }
    void reset_slot(ColumnHead* const* slot) {
      drop();
      word_ = reinterpret_cast<uintptr_t>(slot) | kSlotBit;
    }
    // The same slot, with the column's mark or without it.
    void set_slot_mark(bool marked) { word_ = marked ? word_ | kMarkBit : word_ & ~kMarkBit; }
    uintptr_t release() { return std::exchange(word_, 0); }

    static constexpr uintptr_t kSlotBit = 1;
    static constexpr uintptr_t kMarkBit = 2;

   private:
    // Dropping an empty store (the usual one, once per atom and bond of
    // every dropped block) is a single test where it is dropped, and
    // dropping one on a lasting row (nearly every bond read from a file)
    // one more; the rest is out of line.
    void drop() noexcept {
      if (word_ != 0 && (on_slot() || !get()->lasting)) drop_held(word_);
    }
    uintptr_t word_ = 0;
  };
  static void drop_held(uintptr_t word) noexcept;

  // What a copy of `other` holds: no storage for a store without rows, a
  // lasting row as it is, whatever `copy_held` gives for any other.
  static uintptr_t share_of(const PropertyStore& other) {
    const Held& held = other.rows_;
    if (!held || (!held.on_slot() && held->lasting)) return held.word();
    return copy_held(held.word());
  }
  // A row with no entries and none waiting to be filled.
  static bool holds_nothing(const Rows& rows) {
    return !rows.pending.load(std::memory_order_acquire) && rows.entries.empty();
  }
  // No storage for an empty row, a share of any other row or slot.
  static uintptr_t copy_held(uintptr_t word);
  uint64_t held_key_bits() const {
    if (!rows_.on_slot()) return rows_->key_bits;
    const ColumnHead& head = **rows_.slot();
    return rows_.slot_marked() ? head.key_bits | head.mark_bit : head.key_bits;
  }
  // A column of `count` slots for the rows of `values`, each slot held once.
  static ColumnHead* const* make_column(std::shared_ptr<const DeferredValues> values, size_t count);
  static void release_column(ColumnHead* column) noexcept;
  // For `held` stores of the column at once.
  static void release_column(ColumnHead* column, size_t held) noexcept;
  // Frees the column after its last holder went.
  static void keep_column(Column* last) noexcept;
  // The column and row of the store's slot.
  Column& slot_column() const;
  uint32_t slot_row() const;
  // The entries of the store's slot, its value worked out.
  std::span<const Entry> slot_entries() const;
  // `find` on a slot.
  Entry* find_on_slot(std::string_view key) const;
  Rows& rows();
  // A row of this store's own for a store on a slot.
  Rows& detach_slot();
  // Marks the store's slot with `key` set to `value`, where its column's
  // mark is that or the column has none yet; false, with the store
  // unchanged, otherwise.
  bool mark_slot(std::string_view key, uint64_t bit, int32_t value);
  // Fills in a laid-out row's deferred value, once for all stores sharing
  // the row.
  void resolve() const;
  // Sets `key` to `value` on this store's own row: replaces a held key's
  // value, or appends an entry keyed by `make_key()`.
  template <class MakeKey>
  Entry& put(std::string_view key, PropertyValue&& value, MakeKey&& make_key);
  // `set_computed` past the rows shared for computed integers.
  std::expected<void, PropertyError> set_computed_here(std::string_view key, PropertyValue value);
  // Takes the thread's shared row for `key` set to `number` on what this
  // store holds, making it first where it may be shared; false, with the
  // store unchanged, where the store holds a row of its own.
  bool take_shared_computed(std::string_view key, int32_t number);
  // The thread's shared row holding an empty computed list alone.
  static const PropertyStore& emptied();

  // The computed list, or nullptr when absent; a wrong kind is an error.
  std::expected<const std::vector<PropertyText>*, PropertyValueError> computed_list() const;
  void erase_entry(std::string_view key);
  Entry* find(std::string_view key) const;
  // `get` past its mask test.
  const PropertyValue* lookup(std::string_view key) const;
  // The index of the computed list's names, where the store holds one.
  const KeyIndex* held_computed_index() const;

  Held rows_;
};

void debug_fmt(DebugWriter& w, const PropertyStore& s);

// The atom and bond stores report the same failures in their own words.
AtomPropertyError to_atom_property_error(const PropertyError& e);
BondPropertyError to_bond_property_error(const PropertyError& e);

}  // namespace brevantis::model::properties
