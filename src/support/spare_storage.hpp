#pragma once

// Storage that dropped lists leave for the next lists built on the same
// thread. Molecules are read and dropped one after another, and the lists of
// one molecule (atoms, bonds, adjacency, ring tables) are too large for the
// allocator's cheap paths: a list that is dropped leaves its storage on a
// per-thread spare storage of its type, and the next list of that type takes it. A
// spares keeps a few buffers of moderate size, so memory stays flat.

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevantis::support {

namespace detail {

// Set once the thread's spare storage of `Item` is gone. Trivially destructible, so
// it outlives every destructor of the thread: lists dropped by later
// thread-local destructors free their storage as usual.
template <class Item>
inline thread_local bool spares_gone = false;

}  // namespace detail

// Last given, first taken. `Item` is a list type whose swap hands its
// storage over; slots from `count` on hold no storage.
template <class Item>
class SpareStorage {
 public:
  // A molecule's ring tables alone drop ten lists of one type.
  static constexpr size_t kSlots = 16;
  static constexpr size_t kKeptBytes = size_t{1} << 16;

  // Keeps the storage of `item`, which holds no elements and `bytes` of
  // storage, when there is room: `item` is then left without storage.
  static bool give(Item& item, size_t bytes) noexcept {
    SpareStorage* spares = thread_spare_storage();
    if (spares == nullptr || spares->count_ == kSlots || bytes > kKeptBytes) return false;
    using std::swap;
    swap(spares->kept_[spares->count_++], item);
    return true;
  }
  // Moves the storage last kept into `item`, which holds none; false when
  // nothing is kept.
  static bool take(Item& item) noexcept {
    SpareStorage* spares = thread_spare_storage();
    if (spares == nullptr || spares->count_ == 0) return false;
    using std::swap;
    swap(item, spares->kept_[--spares->count_]);
    return true;
  }
  // One-way forms for an item whose storage lies in several lists that its
  // owner holds apart (the tables of a record), where a swap would move each
  // list three times: `fill` moves the storage into the free slot it is
  // handed, `drain` moves the storage last kept out of its slot, leaving the
  // slot without storage.
  template <class Fill>
  static bool give_by(size_t bytes, Fill&& fill) noexcept {
    SpareStorage* spares = thread_spare_storage();
    if (spares == nullptr || spares->count_ == kSlots || bytes > kKeptBytes) return false;
    fill(spares->kept_[spares->count_++]);
    return true;
  }
  template <class Drain>
  static bool take_by(Drain&& drain) noexcept {
    SpareStorage* spares = thread_spare_storage();
    if (spares == nullptr || spares->count_ == 0) return false;
    drain(spares->kept_[--spares->count_]);
    return true;
  }

  SpareStorage(const SpareStorage&) = delete;
  SpareStorage& operator=(const SpareStorage&) = delete;
  // The kept items free their storage as they are destroyed after this.
  ~SpareStorage() { detail::spares_gone<Item> = true; }

 private:
  SpareStorage() = default;
  static SpareStorage* thread_spare_storage() noexcept {
    if (detail::spares_gone<Item>) return nullptr;
    thread_local SpareStorage spares;
    return &spares;
  }

  Item kept_[kSlots];
  size_t count_ = 0;
};

// What the rows of a dropped list do together before each is destroyed: a
// record type whose rows mostly share one thing (an atom's store on its
// block's column) lets go of it once for all of them. Nothing by default;
// a record type specializes it beside its definition.
template <class T>
struct DroppedRows {
  static void release(T*, size_t) noexcept {}
};

// A list whose storage goes to the thread's spare storage when it is dropped or
// assigned over; it reads and writes as the standard list it is. Records
// hold it as a plain member and keep their copies, moves and destruction
// defaulted.
template <class T>
class SpareBackedVector : public std::vector<T> {
  using Base = std::vector<T>;

 public:
  SpareBackedVector() = default;
  SpareBackedVector(Base&& rows) noexcept : Base(std::move(rows)) {}  // NOLINT(google-explicit-constructor)
  SpareBackedVector(const Base& rows) : Base(rows) {}                 // NOLINT(google-explicit-constructor)
  SpareBackedVector(std::initializer_list<T> rows) : Base(rows) {}
  // A copy (every block clone makes one per list) is made in storage a
  // dropped list left when there is some; a copy of an empty list takes none.
  SpareBackedVector(const SpareBackedVector& other) : Base(other.empty() ? Base() : spare(other.size())) {
    this->insert(this->end(), other.begin(), other.end());
  }
  SpareBackedVector(SpareBackedVector&&) noexcept = default;
  SpareBackedVector& operator=(const SpareBackedVector&) = default;
  // A list without storage takes the other's by a swap, which is cheaper
  // than the standard move (records holding lists are moved over often).
  SpareBackedVector& operator=(SpareBackedVector&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  SpareBackedVector& operator=(Base&& rows) noexcept {
    take(rows);
    return *this;
  }
  SpareBackedVector& operator=(std::initializer_list<T> rows) {
    Base::operator=(rows);
    return *this;
  }
  // A list without storage, the most common one to drop (moved from), is
  // dropped after one test inline. Whichever way it went, the list now holds
  // no storage and no rows, which the standard list's own destructor would
  // otherwise test again for every list a block drops.
  ~SpareBackedVector() {
    if (this->data() != nullptr) drop();
    if (this->data() != nullptr || this->begin() != this->end()) __builtin_unreachable();
  }

  // An empty list with room for `capacity` rows, in storage a dropped list
  // left when there is some.
  static Base spare(size_t capacity) {
    Base rows;
    SpareStorage<Base>::take(rows);
    rows.reserve(capacity);
    return rows;
  }

 private:
  void take(Base& rows) noexcept {
    if (this->data() != nullptr) drop();
    this->Base::swap(rows);
  }
  // Leaves the list without storage: on the spare storage when there is room.
  [[gnu::noinline]] void drop() noexcept {
    DroppedRows<T>::release(this->data(), this->size());
    this->clear();
    if (!SpareStorage<Base>::give(*this, this->capacity() * sizeof(T))) Base().swap(*this);
  }
};

// Storage for one object at a time that goes to the thread's spare storage when it
// is freed, for the next object of its type: for a record made and dropped
// once per molecule that is too large for the allocator's cheap paths (the
// blocks a molecule starts with, made by `std::allocate_shared`).
template <class T>
class SpareBackedAllocator {
  struct alignas(T) Storage {
    std::byte bytes[sizeof(T)];
  };
  using Kept = std::unique_ptr<Storage>;

 public:
  using value_type = T;

  SpareBackedAllocator() = default;
  template <class U>
  SpareBackedAllocator(const SpareBackedAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(size_t n) {
    if (n != 1) return std::allocator<T>().allocate(n);
    Kept kept;
    if (!SpareStorage<Kept>::take(kept)) kept.reset(new Storage);
    return reinterpret_cast<T*>(kept.release());
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n != 1) return std::allocator<T>().deallocate(p, n);
    Kept kept(reinterpret_cast<Storage*>(p));
    SpareStorage<Kept>::give(kept, sizeof(Storage));
  }

  friend bool operator==(const SpareBackedAllocator&, const SpareBackedAllocator&) { return true; }
};

// Drops an object made by `make_spare_backed`: its storage goes to the spare storage.
template <class T>
struct SpareBackedDelete {
  void operator()(T* p) const noexcept {
    p->~T();
    SpareBackedAllocator<T>().deallocate(p, 1);
  }
};

// A uniquely owned object in storage of the thread's spare storage, for a record
// that every value of a type owns alone and that is made and dropped with
// it (a molecule's cache cell), where the allocator's own calls would cost
// more than the record's making.
template <class T>
using SpareBackedUnique = std::unique_ptr<T, SpareBackedDelete<T>>;

template <class T, class... Args>
SpareBackedUnique<T> make_spare_backed(Args&&... args) {
  SpareBackedAllocator<T> storage;
  T* p = storage.allocate(1);
  if constexpr (std::is_nothrow_constructible_v<T, Args...>) {
    ::new (static_cast<void*>(p)) T(std::forward<Args>(args)...);
  } else {
    try {
      ::new (static_cast<void*>(p)) T(std::forward<Args>(args)...);
    } catch (...) {
      storage.deallocate(p, 1);
      throw;
    }
  }
  return SpareBackedUnique<T>(p);
}

// An object that a value owns alone but that most values never use (a
// molecule's cache cell): made, in storage of the thread's spare storage, by the
// first `get`, so the values that never ask make and drop none. Values
// shared between threads may ask at once; one object wins and the others
// made meanwhile are dropped.
template <class T>
class SpareBackedOnFirstUse {
 public:
  SpareBackedOnFirstUse() noexcept = default;
  SpareBackedOnFirstUse(SpareBackedOnFirstUse&& other) noexcept
      : object_(other.object_.exchange(nullptr, std::memory_order_relaxed)) {}
  SpareBackedOnFirstUse& operator=(SpareBackedOnFirstUse&& other) noexcept {
    if (this != &other) drop(object_.exchange(other.object_.exchange(nullptr, std::memory_order_relaxed),
                                              std::memory_order_relaxed));
    return *this;
  }
  SpareBackedOnFirstUse(const SpareBackedOnFirstUse&) = delete;
  SpareBackedOnFirstUse& operator=(const SpareBackedOnFirstUse&) = delete;
  ~SpareBackedOnFirstUse() { drop(object_.load(std::memory_order_relaxed)); }

  // The object, made now when none was.
  T& get() const {
    T* object = object_.load(std::memory_order_acquire);
    return object != nullptr ? *object : make();
  }
  // The object when one was made, else null; makes none.
  T* made() const { return object_.load(std::memory_order_acquire); }

 private:
  static void drop(T* object) noexcept {
    if (object != nullptr) SpareBackedDelete<T>()(object);
  }
  [[gnu::noinline]] T& make() const {
    SpareBackedUnique<T> fresh = make_spare_backed<T>();
    T* current = nullptr;
    if (object_.compare_exchange_strong(current, fresh.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
      return *fresh.release();
    return *current;
  }

  mutable std::atomic<T*> object_{nullptr};
};

}  // namespace brevantis::support
