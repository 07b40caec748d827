#include "model/properties/property_store.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/key_index.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::model::properties {

namespace {

// Past this many keys a row is found by its index rather than by a walk. Most
// written stores hold a key or two; an SDF record may hold thousands.
constexpr size_t kIndexPast = 16;

// The store's row with hashed indexes beside it, over the entries and over the
// computed list's names; each is null while a walk is cheaper. The store
// allocates, copies and frees every row it writes as one of these, and a
// column lays its filled rows out as these too, so it may view any row this
// way.
//
// Copying a store shares its row: records are copied wholesale by every
// step that rewrites a block, and most written stores are never written
// again. `sharers` counts the stores beside the first that hold the row; a
// store writing to a shared row takes its own copy first. Stores of one
// molecule may be copied on several threads at once, hence the atomic.
//
// `key_bits` has the bit of every key the row has held and of every name its
// computed list has held (a key that left may keep its bit; a deferred row
// has those of the keys it will hold), so that a lookup or a removal of a
// key the row lacks, nearly every one perception makes on every atom, is
// answered without reading a key. A computed list of the wrong kind sets
// every bit: every removal then takes the general path, which reports it.
template <class R>
struct IndexedRows : R {
  std::unique_ptr<KeyIndex> keys;
  std::unique_ptr<KeyIndex> computed;
  mutable std::atomic<uint32_t> sharers{0};
  // Made to be shared by the thread (never set on a copy): a store on such
  // a row may take the thread's shared rows for computed integers.
  bool shared_by_thread = false;
};

template <class R>
IndexedRows<R>& indexed(R& rows) {
  return static_cast<IndexedRows<R>&>(rows);
}
template <class R>
const IndexedRows<R>& indexed(const R& rows) {
  return static_cast<const IndexedRows<R>&>(rows);
}

// A row's indexes.
template <class R>
const KeyIndex* key_index(const R& rows) {
  return indexed(rows).keys.get();
}
template <class R>
const KeyIndex* computed_index(const R& rows) {
  return indexed(rows).computed.get();
}

template <class R>
void reindex_keys(IndexedRows<R>& r) {
  const auto& entries = r.entries;
  r.keys = entries.size() > kIndexPast ? std::make_unique<KeyIndex>(KeyIndex::over(
                                             entries.size(), [&](size_t i) { return entries[i].key.view(); }))
                                       : nullptr;
}

// After the computed list was replaced whole (or dropped: `value` null).
template <class R>
void reindex_computed(IndexedRows<R>& r, const PropertyValue* value) {
  const std::vector<PropertyText>* list =
      value == nullptr ? nullptr : value->as_string_vector().value_or(nullptr);
  if (list != nullptr) {
    for (const PropertyText& name : *list) r.key_bits |= property_key_bit(name.view());
  } else if (value != nullptr) {
    r.key_bits = ~uint64_t{0};
  }
  r.computed = list != nullptr && list->size() > kIndexPast
                   ? std::make_unique<KeyIndex>(
                         KeyIndex::over(list->size(), [&](size_t i) { return (*list)[i].view(); }))
                   : nullptr;
}

// The first position of `key` in the computed list, through its index when
// there is one.
std::optional<size_t> computed_position(const KeyIndex* index, const std::vector<PropertyText>& list,
                                        std::string_view key) {
  if (index != nullptr) return index->find(key, [&](size_t i) { return list[i].view(); });
  auto pos = std::find(list.begin(), list.end(), key);
  if (pos == list.end()) return std::nullopt;
  return static_cast<size_t>(pos - list.begin());
}

// The value reads only through const accessors; the store owns the list, so
// editing it in place is sound.
std::vector<PropertyText>* for_edit(const std::vector<PropertyText>* list) {
  return const_cast<std::vector<PropertyText>*>(list);
}

// The list's own key, made once: a row's first computed key copies it.
const PropertyText& computed_list_key() {
  static const PropertyText key(kComputedPropsKey);
  return key;
}

// Computed lists name a key or two.
constexpr size_t kNameRoom = 2;

// A list naming `key` alone (its bytes, or a text of them to copy), with
// room for a second name.
template <class Key>
std::vector<PropertyText> names_of(const Key& key) {
  std::vector<PropertyText> names;
  names.reserve(kNameRoom);
  names.emplace_back(key);
  return names;
}

// An empty row of no sharers.
template <class R>
IndexedRows<R>* new_rows() {
  return new IndexedRows<R>();
}

// A row of this store's own with what a shared row holds (its entries,
// their mask and indexes).
template <class R>
IndexedRows<R>* copy_of(const IndexedRows<R>& from) {
  std::unique_ptr<IndexedRows<R>> fresh(new_rows<R>());
  fresh->entries.assign(from.entries.begin(), from.entries.end());
  fresh->key_bits = from.key_bits;
  if (from.keys) fresh->keys = std::make_unique<KeyIndex>(*from.keys);
  if (from.computed) fresh->computed = std::make_unique<KeyIndex>(*from.computed);
  return fresh.release();
}

// Where the deferred value sits in a row laid out from a slot.
constexpr size_t kDeferredEntry = 1;

// The two entries `set_computed` leaves on an empty store, the value not
// yet worked out (a placeholder stands in its place).
void lay_out_deferred(std::vector<PropertyStore::Entry>& entries, std::string_view key) {
  entries.reserve(3);
  entries.emplace_back(computed_list_key(), PropertyValue::from_texts(names_of(key)));
  entries.emplace_back(PropertyText(key), PropertyValue::from_bool(false));
}

}  // namespace

namespace {

// The lock of a column: one word, where the standard mutex takes five, and
// every perceived molecule holds a column. Taken once per value worked out
// and per first mark or list, so it is nearly never contended; a waiter
// sleeps on the word until it is released.
class ColumnLock {
 public:
  void lock() noexcept {
    while (state_.exchange(1, std::memory_order_acquire) != 0) state_.wait(1, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    state_.store(0, std::memory_order_release);
    state_.notify_one();
  }

 private:
  std::atomic<uint32_t> state_{0};
};

}  // namespace

// Deferred rows are made for every atom of a block at once and mostly
// dropped unread together, so a block has one column: its source and a slot
// per row, which the stores point at, in one allocation. A slot is a word
// naming the column. A slot's row is laid out, with the two entries that
// `set_computed` leaves on an empty store, when its value is first read;
// the first read of any slot makes room for every row of the column.
// Perception writes further keys onto stores that hold a deferred value and
// mostly never reads that value, so a write to a store on a slot gives the
// store its own row with the two entries laid out, the value still missing,
// and a share of the column for its first reader.
//
// The one mark perception writes on some atoms beside their deferred value
// (the stereo candidate mark) is the same key and value on each: the column
// keeps it once, and a store on a slot that takes it stays on the slot,
// marked in its own word, as long as nothing else is written to it. A
// marked slot reads as the row the general write would leave, the deferred
// entries and then the mark; such rows are laid out apart from the
// unmarked ones, each row's value worked out once for both.
//
// `holders` counts the stores on slots and the laid-out rows waiting for
// their value; the column goes with the last of them, whatever the order,
// and its slots with it. Fills take the column's lock: the stores on one
// slot, and the rows laid out from it, may be read on several threads.
struct PropertyStore::Column : ColumnHead {
  std::shared_ptr<const DeferredValues> values;
  std::atomic<size_t> holders;
  ColumnLock fill;
  uint32_t count = 0;
  // A row per slot, each `pending` until laid out with its value; made on
  // the first read of a slot, null until then.
  std::atomic<IndexedRows<Rows>*> filled{nullptr};
  // The same for the marked slots, made on the first read of one.
  std::atomic<IndexedRows<Rows>*> filled_marked{nullptr};
  // The mark, once a slot took it: set once under the lock, never changed.
  std::atomic<const Entry*> mark{nullptr};
  // The entries behind `mark` and the computed list every slot is laid out
  // with (it names the deferred key alone), made under the lock when first
  // asked for, so that asking for the list leaves the deferred value
  // unworked. Boxed: most columns are dropped without either, and every
  // perceived molecule holds a column.
  std::unique_ptr<Entry> mark_entry;
  std::unique_ptr<Entry> computed_list;

  ~Column() {
    delete[] filled.load(std::memory_order_acquire);
    delete[] filled_marked.load(std::memory_order_acquire);
  }
  // The slots follow the column in its allocation.
  ColumnHead** slots() {
    return reinterpret_cast<ColumnHead**>(reinterpret_cast<std::byte*>(this) + sizeof(Column));
  }
};

PropertyStore::ColumnHead* const* PropertyStore::make_column(std::shared_ptr<const DeferredValues> values,
                                                             size_t count) {
  if (count > UINT32_MAX) fatal("deferred property column too long");
  static_assert(sizeof(Column) % alignof(ColumnHead*) == 0);
  void* storage = ::operator new(sizeof(Column) + count * sizeof(ColumnHead*));
  auto* column = new (storage) Column();
  column->key_bits = property_key_bit(kComputedPropsKey) | property_key_bit(values->key());
  column->values = std::move(values);
  column->holders.store(count, std::memory_order_relaxed);
  column->count = static_cast<uint32_t>(count);
  ColumnHead** slots = column->slots();
  std::uninitialized_fill_n(slots, count, static_cast<ColumnHead*>(column));
  return slots;
}

PropertyStore::Column& PropertyStore::slot_column() const { return *static_cast<Column*>(*rows_.slot()); }

uint32_t PropertyStore::slot_row() const {
  return static_cast<uint32_t>(rows_.slot() - slot_column().slots());
}

namespace {

// Frees a written row unless another store still shares it; true when it
// went. A sole holder frees without the atomic update: no other store can
// take a share of a row it does not hold.
template <class R>
bool drop_written_rows(IndexedRows<R>& r) noexcept {
  if (r.sharers.load(std::memory_order_acquire) != 0 &&
      r.sharers.fetch_sub(1, std::memory_order_acq_rel) != 0)
    return false;
  delete &r;
  return true;
}

}  // namespace

// Called once per dropped atom: all but the last holder leave after one
// update; the last frees the column.
void PropertyStore::release_column(ColumnHead* column) noexcept {
  auto* const own = static_cast<Column*>(column);
  if (own->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  keep_column(own);
}

void PropertyStore::release_column(ColumnHead* column, size_t held) noexcept {
  auto* const own = static_cast<Column*>(column);
  if (own->holders.fetch_sub(held, std::memory_order_acq_rel) != held) return;
  keep_column(own);
}

void PropertyStore::keep_column(Column* last) noexcept {
  last->~Column();
  ::operator delete(last);
}

// The slot of an unread deferred value, the store nearly every dropped atom
// holds, goes with one update; a written row that still waits for its value
// holds a share of its column too.
void PropertyStore::drop_held(uintptr_t word) noexcept {
  if ((word & Held::kSlotBit) != 0) {
    release_column(*Held::slot_of(word));
    return;
  }
  Rows* const rows = reinterpret_cast<Rows*>(word);
  Column* const column = rows->column;
  if (!drop_written_rows(indexed(*rows))) return;
  if (column != nullptr) release_column(column);
}

uintptr_t PropertyStore::copy_held(uintptr_t word) {
  if ((word & Held::kSlotBit) != 0) {
    static_cast<Column*>(*Held::slot_of(word))->holders.fetch_add(1, std::memory_order_relaxed);
    return word;
  }
  const Rows& rows = *reinterpret_cast<const Rows*>(word);
  if (holds_nothing(rows)) return 0;
  indexed(rows).sharers.fetch_add(1, std::memory_order_relaxed);
  return word;
}

// The row is this store's alone when it is marked, and `sharers` is left
// above zero for good: every write to a store on it copies it first.
void PropertyStore::make_lasting() {
  if (empty()) return;
  auto& r = indexed(rows());
  if (r.pending.load(std::memory_order_acquire)) resolve();
  r.lasting = true;
  r.sharers.store(1, std::memory_order_relaxed);
}

std::vector<PropertyStore> PropertyStore::deferred_rows(std::shared_ptr<const DeferredValues> values,
                                                        size_t count) {
  std::vector<PropertyStore> stores(count);
  defer_into(std::move(values), count, [&](size_t i) -> PropertyStore& { return stores[i]; });
  return stores;
}

namespace {

// The column's laid-out rows for its marked slots or its unmarked ones.
template <class C>
auto& laid_out_rows(C& column, bool marked) {
  return marked ? column.filled_marked : column.filled;
}

// The column's row `row` laid out with its value; null while it waits.
template <class C>
const auto* filled_row(C& column, uint32_t row, bool marked) {
  const auto* filled = laid_out_rows(column, marked).load(std::memory_order_acquire);
  return filled == nullptr || filled[row].pending.load(std::memory_order_acquire) ? nullptr : &filled[row];
}

// Lays the row out with its value, once for all the stores on its slot and
// under the column's lock: another of them may be filling it. A row whose
// other form is laid out takes the value from there.
template <class C>
const auto& fill_row(C& column, uint32_t row, bool marked) {
  if (const auto* done = filled_row(column, row, marked)) return *done;
  std::lock_guard lock(column.fill);
  auto& rows = laid_out_rows(column, marked);
  auto* filled = rows.load(std::memory_order_relaxed);
  if (filled == nullptr) {
    filled = new std::remove_pointer_t<decltype(filled)>[column.count];
    for (size_t i = 0; i < column.count; ++i) filled[i].pending.store(true, std::memory_order_relaxed);
    rows.store(filled, std::memory_order_release);
  }
  auto& r = filled[row];
  if (r.pending.load(std::memory_order_relaxed)) {
    lay_out_deferred(r.entries, column.values->key());
    const auto* other = filled_row(column, row, !marked);
    r.entries[kDeferredEntry].value =
        other != nullptr ? other->entries[kDeferredEntry].value : column.values->value(row);
    r.key_bits = column.key_bits;
    if (marked) {
      r.entries.push_back(*column.mark.load(std::memory_order_acquire));
      r.key_bits |= column.mark_bit;
    }
    r.pending.store(false, std::memory_order_release);
  }
  return r;
}

}  // namespace

std::span<const PropertyStore::Entry> PropertyStore::slot_entries() const {
  return fill_row(slot_column(), slot_row(), rows_.slot_marked()).entries;
}

// A laid-out row has its value put in, under the column's lock, once:
// another store on the same row may have filled it meanwhile.
void PropertyStore::resolve() const {
  Rows& r = *rows_;
  Column& column = *r.column;
  const std::string_view key = column.values->key();
  std::lock_guard lock(column.fill);
  if (!r.pending.load(std::memory_order_relaxed)) return;
  for (Entry& entry : r.entries) {
    if (entry.key.view() == key) {
      entry.value = column.values->value(r.row);
      break;
    }
  }
  r.pending.store(false, std::memory_order_release);
}

PropertyStore::Rows& PropertyStore::detach_slot() {
  Column& column = slot_column();
  const uint32_t row = slot_row();
  const bool marked = rows_.slot_marked();
  std::unique_ptr<IndexedRows<Rows>> fresh(new_rows<Rows>());
  fresh->key_bits = held_key_bits();
  if (const IndexedRows<Rows>* filled = filled_row(column, row, marked)) {
    fresh->entries = filled->entries;
  } else {
    lay_out_deferred(fresh->entries, column.values->key());
    if (marked) fresh->entries.push_back(*column.mark.load(std::memory_order_acquire));
    fresh->column = &column;
    fresh->row = row;
    fresh->pending.store(true, std::memory_order_relaxed);
    column.holders.fetch_add(1, std::memory_order_relaxed);
  }
  rows_.reset(fresh.release());
  return *rows_;
}

bool PropertyStore::mark_slot(std::string_view key, uint64_t bit, int32_t value) {
  Column& column = slot_column();
  const Entry* mark = column.mark.load(std::memory_order_acquire);
  if (mark == nullptr) {
    std::lock_guard lock(column.fill);
    mark = column.mark.load(std::memory_order_relaxed);
    if (mark == nullptr) {
      column.mark_entry = std::make_unique<Entry>(Entry{PropertyText(key), PropertyValue::from_int(value)});
      mark = column.mark_entry.get();
      column.mark_bit = bit;
      column.mark.store(mark, std::memory_order_release);
    }
  }
  const int32_t* held = std::get_if<int32_t>(&mark->value.payload());
  if (mark->key.view() != key || held == nullptr || *held != value) return false;
  rows_.set_slot_mark(true);
  return true;
}

// Every write goes through here first: the row it returns is this store's
// alone.
PropertyStore::Rows& PropertyStore::rows() {
  if (!rows_) {
    rows_.reset(new_rows<Rows>());
    return *rows_;
  }
  if (rows_.on_slot()) return detach_slot();
  auto& r = indexed(*rows_);
  if (r.sharers.load(std::memory_order_acquire) != 0) {
    // A copy takes the entries only, so a shared row is filled in first.
    if (rows_->pending.load(std::memory_order_acquire)) resolve();
    rows_.reset(copy_of(r));
  }
  return *rows_;
}

// A slot will hold its key and the computed list, nothing else; the list is
// known before the value is worked out.
PropertyStore::Entry* PropertyStore::find_on_slot(std::string_view key) const {
  Column& column = slot_column();
  const uint32_t row = slot_row();
  const bool marked = rows_.slot_marked();
  const IndexedRows<Rows>* filled = filled_row(column, row, marked);
  if (filled == nullptr) {
    if (key == kComputedPropsKey) {
      std::lock_guard lock(column.fill);
      if (!column.computed_list) {
        std::vector<Entry> laid_out;
        lay_out_deferred(laid_out, column.values->key());
        column.computed_list = std::make_unique<Entry>(std::move(laid_out.front()));
      }
      return column.computed_list.get();
    }
    if (marked) {
      const Entry* mark = column.mark.load(std::memory_order_acquire);
      if (key == mark->key.view()) return const_cast<Entry*>(mark);
    }
    if (key != column.values->key()) return nullptr;
    filled = &fill_row(column, row, marked);
  }
  // Never written: a write to the store takes a row of its own first.
  for (const Entry& entry : filled->entries) {
    if (entry.key.view() == key) return const_cast<Entry*>(&entry);
  }
  return nullptr;
}

PropertyStore::Entry* PropertyStore::find(std::string_view key) const {
  if (!rows_) return nullptr;
  if (rows_.on_slot()) return find_on_slot(key);
  Rows& r = *rows_;
  if (r.pending.load(std::memory_order_acquire) && key == r.column->values->key()) resolve();
  std::vector<Entry>& entries = r.entries;
  if (const KeyIndex* keys = key_index(r)) {
    auto pos = keys->find(key, [&](size_t i) { return entries[i].key.view(); });
    return pos ? &entries[*pos] : nullptr;
  }
  for (Entry& entry : entries) {
    if (entry.key.view() == key) return &entry;
  }
  return nullptr;
}

const KeyIndex* PropertyStore::held_computed_index() const {
  return rows_.on_slot() ? nullptr : computed_index(*rows_);
}

std::vector<const PropertyStore::Entry*> PropertyStore::sorted_entries() const {
  std::vector<const Entry*> out;
  for (const Entry& entry : entries()) out.push_back(&entry);
  std::ranges::sort(out, {}, [](const Entry* e) { return e->key.view(); });
  return out;
}

const PropertyValue* PropertyStore::lookup(std::string_view key) const {
  const Entry* entry = find(key);
  return entry == nullptr ? nullptr : &entry->value;
}

// A key whose bit the row's mask lacks is not held: it is appended without
// a search.
template <class MakeKey>
PropertyStore::Entry& PropertyStore::put(std::string_view key, PropertyValue&& value, MakeKey&& make_key) {
  auto& r = indexed(*rows_);
  const uint64_t bit = property_key_bit(key);
  if ((r.key_bits & bit) != 0) {
    if (Entry* entry = find(key)) {
      entry->value = std::move(value);
      return *entry;
    }
  }
  // Stores that are written usually get a key and its computed mark. One
  // that takes a third is mostly a molecule's or a record's, which then
  // takes several more (header lines, data items, computed marks): room
  // for them at once spares two regrowths. An atom's that takes a third
  // (stereo labels) only gets a larger buffer at its one regrowth.
  if (r.entries.empty()) {
    r.entries.reserve(2);
  } else if (r.entries.size() == 2 && r.entries.capacity() == 2) {
    r.entries.reserve(8);
  }
  // Built where it goes: a key and a value moved once each, no record
  // moved and dropped after them.
  r.entries.emplace_back(make_key(), std::move(value));
  r.key_bits |= bit;
  Entry& entry = r.entries.back();
  if (r.keys) {
    r.keys->add(entry.key.view(), r.entries.size() - 1);
  } else if (r.entries.size() > kIndexPast) {
    reindex_keys(r);
  }
  return r.entries.back();
}

std::expected<void, PropertyError> PropertyStore::insert(std::string_view key, PropertyValue value) {
  if (key.empty()) return std::unexpected(PropertyError::EmptyKey{});
  rows();
  Entry& entry = put(key, std::move(value), [&] { return PropertyText(key); });
  if (key == kComputedPropsKey) reindex_computed(indexed(*rows_), &entry.value);
  return {};
}

namespace {

// The mask of the keys of `entries` when inserting them one by one into a
// store without rows would append each in turn and nothing else: no key
// empty or the computed list, no key twice (keys sharing a bit are taken
// for a repeat), and too few of them to be indexed. Nothing otherwise.
std::optional<uint64_t> appended_key_bits(std::span<const PropertyStore::Entry> entries) {
  if (entries.size() > kIndexPast) return std::nullopt;
  uint64_t bits = 0;
  for (const PropertyStore::Entry& entry : entries) {
    const std::string_view key = entry.key.view();
    const uint64_t bit = property_key_bit(key);
    if (key.empty() || (bits & bit) != 0 || key == kComputedPropsKey) return std::nullopt;
    bits |= bit;
  }
  return bits;
}

}  // namespace

std::expected<void, PropertyError> PropertyStore::insert_all(std::span<Entry> entries) {
  if (entries.empty()) return {};
  // A store without rows (a record's molecule store, taking its header
  // lines) gets the entries moved over in one step.
  if (!rows_) {
    if (const std::optional<uint64_t> bits = appended_key_bits(entries)) {
      std::unique_ptr<IndexedRows<Rows>> fresh(new_rows<Rows>());
      fresh->entries.reserve(std::max<size_t>(entries.size(), 8));
      fresh->entries.insert(fresh->entries.end(), std::make_move_iterator(entries.begin()),
                            std::make_move_iterator(entries.end()));
      fresh->key_bits = *bits;
      rows_.reset(fresh.release());
      return {};
    }
  }
  auto& r = indexed(rows());
  const size_t wanted = r.entries.size() + entries.size();
  if (r.entries.capacity() < wanted) r.entries.reserve(std::max<size_t>(wanted, 8));
  for (Entry& given : entries) {
    if (given.key.empty()) return std::unexpected(PropertyError::EmptyKey{});
    const bool is_list = given.key.view() == kComputedPropsKey;
    Entry& entry = put(given.key.view(), std::move(given.value), [&] { return std::move(given.key); });
    if (is_list) reindex_computed(indexed(*rows_), &entry.value);
  }
  return {};
}

std::expected<const std::vector<PropertyText>*, PropertyValueError> PropertyStore::computed_list() const {
  const PropertyValue* v = get(kComputedPropsKey);
  if (v == nullptr) return nullptr;
  return v->as_string_vector();
}

void PropertyStore::erase_entry(std::string_view key) {
  Entry* entry = find(key);
  if (entry == nullptr) return;
  auto& r = indexed(*rows_);
  const size_t pos = static_cast<size_t>(entry - r.entries.data());
  const bool is_list = entry->key.view() == kComputedPropsKey;
  // The index first: `key` may view the bytes of the entry being dropped.
  if (r.keys) r.keys->erase(key, pos);
  r.entries.erase(r.entries.begin() + static_cast<std::ptrdiff_t>(pos));
  if (is_list) r.computed.reset();
}

std::expected<void, PropertyError> PropertyStore::remove(std::string_view key) {
  // A key outside the mask is neither held nor named by a list of the right
  // kind, and a list of the wrong kind fills the mask.
  if (!may_hold(key) || empty()) return {};
  // The mark leaves a marked slot as the slot alone: it is no computed key.
  if (rows_.on_slot() && rows_.slot_marked() &&
      key == slot_column().mark.load(std::memory_order_acquire)->key.view()) {
    rows_.set_slot_mark(false);
    return {};
  }
  // A key the store does not hold leaves a shared row shared.
  if (!contains(key)) {
    const std::vector<PropertyText>* held = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
    if (held == nullptr || !computed_position(held_computed_index(), *held, key)) return {};
  }
  rows();
  auto list = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
  if (list != nullptr) {
    auto& r = indexed(*rows_);
    if (auto pos = computed_position(r.computed.get(), *list, key)) {
      if (r.computed) r.computed->erase(key, *pos);
      for_edit(list)->erase(list->begin() + static_cast<std::ptrdiff_t>(*pos));
    }
  }
  erase_entry(key);
  // A store left empty keeps no row: readers mark records for their own
  // bookkeeping and take the marks off again, and every record they marked
  // would otherwise keep an empty row for as long as its molecule is held.
  if (holds_nothing(*rows_)) rows_.reset();
  return {};
}

std::expected<void, PropertyError> PropertyStore::mark_computed(std::string_view key) {
  if (key.empty()) return std::unexpected(PropertyError::EmptyKey{});
  if (rows_) rows();
  auto list = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
  if (list == nullptr) return insert(kComputedPropsKey, PropertyValue::from_texts({PropertyText(key)}));
  auto& r = indexed(*rows_);
  if (computed_position(r.computed.get(), *list, key)) return {};
  std::vector<PropertyText>& names = *for_edit(list);
  names.emplace_back(key);
  r.key_bits |= property_key_bit(key);
  if (r.computed) {
    r.computed->add(key, names.size() - 1);
  } else if (names.size() > kIndexPast) {
    reindex_computed(r, get(kComputedPropsKey));
  }
  return {};
}

namespace {

// What marking and then inserting leave for a computed key the row lacks:
// the name appended to the computed list and the entry to the row. Taken
// only where their searches are linear walks and both would append: the row
// is this store's alone and in use, neither list is indexed nor about to
// be, the list is well formed, and neither it nor the row holds the key. A
// row whose mask shows no list (a record's header lines, then its first
// computed key) gets the list naming the key and then the key, with room
// for a second computed key, name and entry, as on an empty store. False, with nothing changed,
// anywhere else.
//
// The mask holds the bit of every name a list of the right kind has held
// (one of the wrong kind fills it), so a key outside it is named by no list.
template <class R>
bool append_computed(IndexedRows<R>& r, std::string_view key, uint64_t bit, PropertyValue& value) {
  if (r.sharers.load(std::memory_order_acquire) != 0 || r.pending.load(std::memory_order_acquire) || r.keys ||
      r.computed || r.entries.size() >= kIndexPast)
    return false;
  if ((r.key_bits & bit) != 0) return false;
  const uint64_t list_bit = property_key_bit(kComputedPropsKey);
  if ((r.key_bits & list_bit) == 0) {
    if (r.entries.size() + 2 > kIndexPast) return false;
    if (r.entries.capacity() < r.entries.size() + 2) r.entries.reserve(r.entries.size() + 3);
    // The key's bytes are laid out once: the name is a copy of them.
    PropertyText name(key);
    r.entries.emplace_back(computed_list_key(), PropertyValue::from_texts(names_of(name)));
    r.entries.emplace_back(std::move(name), std::move(value));
    r.key_bits |= bit | list_bit;
    return true;
  }
  auto held = std::find_if(r.entries.begin(), r.entries.end(),
                           [](const auto& e) { return e.key.view() == kComputedPropsKey; });
  if (held == r.entries.end()) return false;
  // A list of the wrong kind is left to the general path.
  const auto* list = std::get_if<std::vector<PropertyText>>(&held->value.payload());
  if (list == nullptr || list->size() >= kIndexPast) return false;
  PropertyText name(key);
  // The name first: appending the entry may move the list's value.
  for_edit(list)->push_back(name);
  r.entries.emplace_back(std::move(name), std::move(value));
  r.key_bits |= bit;
  return true;
}

}  // namespace

// Perception stores one computed value on every atom of a molecule. A store
// without rows gets the two entries marking and inserting would leave, the
// computed list naming the key and then the key, without their searches.
// Both lists have room for one more computed key from the start: the
// molecule's own store gets a second one on every molecule read (its
// aromatic ring count, then the stereo mark), and growing both lists then
// cost two allocations and moves of the entries.
std::expected<void, PropertyError> PropertyStore::set_computed_here(std::string_view key,
                                                                    PropertyValue value) {
  if (!rows_ && !key.empty() && key != kComputedPropsKey) {
    std::unique_ptr<IndexedRows<Rows>> fresh(new_rows<Rows>());
    fresh->entries.reserve(3);
    fresh->entries.emplace_back(computed_list_key(), PropertyValue::from_texts(names_of(key)));
    fresh->entries.emplace_back(PropertyText(key), std::move(value));
    fresh->key_bits = property_key_bit(kComputedPropsKey) | property_key_bit(key);
    rows_.reset(fresh.release());
    return {};
  }
  if (rows_ && !rows_.on_slot() && !key.empty() && key != kComputedPropsKey &&
      append_computed(indexed(*rows_), key, property_key_bit(key), value))
    return {};
  BV_TRY(mark_computed(key));
  return insert(key, std::move(value));
}

namespace {

// The rows `set_computed` leaves for a computed integer, shared per thread:
// the molecule's own store takes one or two on every molecule read (its
// aromatic ring count, then the stereo mark), with values that repeat from
// molecule to molecule. Each row is named by the row it was made from (null
// for an empty store), the key and the value; an entry holds a share of the
// row it was made from, so that no other row takes its address while the
// entry lasts. The oldest entry makes way for a new one.
template <class Store, class R>
struct SharedComputedRows {
  static constexpr size_t kEntries = 16;
  struct Entry {
    const R* from = nullptr;
    Store from_share;
    std::string key;
    int32_t value = 0;
    Store made;
  };
  std::array<Entry, kEntries> entries;
  size_t next = 0;

  const Store* find(const R* from, std::string_view key, int32_t value) const {
    for (const Entry& e : entries) {
      if (e.from == from && e.value == value && e.made.storage_word() != 0 && e.key == key) return &e.made;
    }
    return nullptr;
  }
  void keep(const Store& from, std::string_view key, int32_t value, const Store& made) {
    Entry& e = entries[next];
    next = (next + 1) % kEntries;
    e.from = reinterpret_cast<const R*>(from.storage_word());
    e.from_share = from;
    e.key.assign(key);
    e.value = value;
    e.made = made;
  }
};

}  // namespace

// Rows shared between molecules are never written: a store writing to one
// takes its own copy first. Only a store that is empty or holds a row made
// to be shared (the emptied row or one made here) takes a shared row; a row
// of the store's own is changed where it stands. A row made here that the
// table has let go of and a store then wrote alone keeps its mark: it then
// only makes an entry of its own, from what it holds.
bool PropertyStore::take_shared_computed(std::string_view key, int32_t number) {
  const Rows* from = rows_.get();
  if (from != nullptr && !indexed(*from).shared_by_thread) return false;
  thread_local SharedComputedRows<PropertyStore, Rows> shared;
  if (const PropertyStore* made = shared.find(from, key, number)) {
    *this = *made;
    return true;
  }
  PropertyStore made = *this;
  if (!made.set_computed_here(key, PropertyValue::from_int(number))) return false;
  // Written from a shared row or an empty store: the row is `made`'s alone.
  indexed(*made.rows_).shared_by_thread = true;
  shared.keep(*this, key, number, made);
  *this = std::move(made);
  return true;
}

std::expected<void, PropertyError> PropertyStore::set_computed(std::string_view key, PropertyValue value) {
  const int32_t* number = std::get_if<int32_t>(&value.payload());
  if (number != nullptr && !key.empty() && key != kComputedPropsKey && !rows_.on_slot() &&
      take_shared_computed(key, *number))
    return {};
  return set_computed_here(key, std::move(value));
}

// A row of the store's own that `set_computed` would append to takes the
// integer here, without the walk through the shared rows (which such a row
// never takes) and the moves of the value between the steps. A row made to
// be shared by the thread, and every other store, takes the general path,
// an empty store going straight to the thread's shared rows.
std::expected<void, PropertyError> PropertyStore::set_computed_int(PropertyKeyBit named, int32_t value) {
  const auto [key, bit] = named;
  // The list's own key shares its bit, so the mask's test of it goes
  // without comparing the key's bytes.
  constexpr uint64_t list_bit = property_key_bit(kComputedPropsKey);
  if (key.empty() || bit == list_bit) return set_computed(key, PropertyValue::from_int(value));
  if (rows_ && !rows_.on_slot() && !indexed(*rows_).shared_by_thread) {
    PropertyValue number = PropertyValue::from_int(value);
    if (append_computed(indexed(*rows_), key, bit, number)) return {};
    return set_computed_here(key, std::move(number));
  }
  // What `set_computed` does with an integer under a key other than the list's.
  if (!rows_.on_slot() && take_shared_computed(key, value)) return {};
  return set_computed_here(key, PropertyValue::from_int(value));
}

// A store on a slot lacking the key (its mask holds the bits of the
// deferred key, the list and any mark it holds) takes the key as its
// column's mark where it can. Otherwise one still waiting for its value
// gets the laid-out row with the key appended: what writing to the store's
// own row and then appending an absent key leave.
std::expected<void, PropertyError> PropertyStore::insert_int(PropertyKeyBit named, int32_t value) {
  const auto [key, bit] = named;
  if (rows_.on_slot() && (held_key_bits() & bit) == 0 && !key.empty()) {
    if (!rows_.slot_marked() && mark_slot(key, bit, value)) return {};
  }
  if (rows_.on_slot() && filled_row(slot_column(), slot_row(), rows_.slot_marked()) == nullptr &&
      (held_key_bits() & bit) == 0 && !key.empty()) {
    Rows& r = detach_slot();
    r.entries.emplace_back(PropertyText(key), PropertyValue::from_int(value));
    r.key_bits |= bit;
    return {};
  }
  return insert(key, PropertyValue::from_int(value));
}

namespace {

// Whether clearing leaves nothing but the computed list: every entry is the
// list itself or named by it. Reads keys only, so a deferred value that is
// laid out stays unworked.
template <class R>
bool clears_to_list_only(const R& r, const std::vector<PropertyText>& names) {
  // Keys are unique: more entries than the names and the list itself means
  // some entry is neither, and the general pass runs without a first walk.
  if (r.entries.size() > names.size() + 1) return false;
  return std::all_of(r.entries.begin(), r.entries.end(), [&](const auto& e) {
    return e.key.view() == kComputedPropsKey ||
           computed_position(computed_index(r), names, e.key.view()).has_value();
  });
}

}  // namespace

// Clearing runs on every atom and bond of each edited block, and what it
// leaves is nearly always the emptied list alone: such stores all share one
// row of the thread until one of them writes, and a store already holding
// an empty list is left as it is, shared or not. Otherwise one pass over the
// entries; the list is left empty where it stands, or appended anew if it
// named itself.
const PropertyStore& PropertyStore::emptied() {
  thread_local const PropertyStore emptied = [] {
    PropertyStore store;
    auto fresh = std::make_unique<IndexedRows<Rows>>();
    fresh->entries.push_back(Entry{PropertyText(kComputedPropsKey), PropertyValue::from_texts({})});
    fresh->key_bits = property_key_bit(kComputedPropsKey);
    fresh->shared_by_thread = true;
    store.rows_.reset(fresh.release());
    return store;
  }();
  return emptied;
}

std::expected<void, PropertyError> PropertyStore::clear_computed() {
  if (rows_.on_slot()) {
    // An unmarked slot holds the deferred value and its computed name
    // alone, so nothing but the emptied list is left; an unread value would
    // go at once. A marked one keeps its mark, on a row of its own.
    if (!rows_.slot_marked()) {
      *this = emptied();
      return {};
    }
    rows();
  }
  const std::vector<PropertyText>* held = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
  if (held == nullptr || held->empty()) return {};
  if (clears_to_list_only(*rows_, *held)) {
    *this = emptied();
    return {};
  }
  auto& r = indexed(rows());
  const std::vector<PropertyText>* list = *computed_list();
  // Dropping entries moves the list; keep the names and their index apart.
  const std::vector<PropertyText> names = std::move(*for_edit(list));
  for_edit(list)->clear();
  const std::unique_ptr<KeyIndex> names_index = std::move(r.computed);
  auto named = [&](std::string_view key) {
    if (names_index) return names_index->find(key, [&](size_t i) { return names[i].view(); }).has_value();
    return std::find(names.begin(), names.end(), key) != names.end();
  };
  const size_t dropped = std::erase_if(r.entries, [&](const Entry& e) { return named(e.key.view()); });
  if (dropped != 0) reindex_keys(r);
  if (find(kComputedPropsKey) == nullptr) return insert(kComputedPropsKey, PropertyValue::from_texts({}));
  return {};
}

std::expected<bool, PropertyValueError> PropertyStore::is_computed(std::string_view key) const {
  auto list = BV_TRY(computed_list());
  if (list == nullptr) return false;
  return computed_position(held_computed_index(), *list, key).has_value();
}

std::expected<std::vector<PropertyText>, PropertyValueError> PropertyStore::computed_names() const {
  auto list = BV_TRY(computed_list());
  if (list == nullptr) return std::vector<PropertyText>{};
  return *list;
}

std::vector<std::pair<const PropertyText*, const PropertyValue*>> PropertyStore::iter() const {
  std::vector<std::pair<const PropertyText*, const PropertyValue*>> out;
  out.reserve(size());
  for (const Entry& entry : entries()) out.emplace_back(&entry.key, &entry.value);
  return out;
}

std::expected<std::vector<std::pair<const PropertyText*, const PropertyValue*>>, PropertyValueError>
PropertyStore::user_entries() const {
  auto list = BV_TRY(computed_list());
  auto all = iter();
  std::erase_if(all, [&](const auto& entry) {
    std::string_view key = entry.first->view();
    if (key == kComputedPropsKey) return true;
    return list != nullptr && computed_position(held_computed_index(), *list, key).has_value();
  });
  return all;
}

// Values by key, then the keys in insertion order, whatever the storage.
void debug_fmt(DebugWriter& w, const PropertyStore& s) {
  std::map<PropertyText, PropertyValue> values;
  std::vector<PropertyText> order;
  for (const PropertyStore::Entry& entry : s.entries()) {
    values.emplace(entry.key, entry.value);
    order.push_back(entry.key);
  }
  debug_record(w, "PropertyStore", "values", values, "order", order);
}

AtomPropertyError to_atom_property_error(const PropertyError& e) {
  if (const auto* kind = e.get<PropertyError::ComputedListKind>()) {
    return AtomPropertyError::ComputedListKind{kind->_0};
  }
  return AtomPropertyError::EmptyKey{};
}

BondPropertyError to_bond_property_error(const PropertyError& e) {
  if (const auto* kind = e.get<PropertyError::ComputedListKind>()) {
    return BondPropertyError::ComputedListKind{kind->_0};
  }
  return BondPropertyError::EmptyPropertyKey{};
}

}  // namespace brevantis::model::properties
