#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/pod_buffer.hpp"
#include "support/spare_storage.hpp"

namespace brevantis::support {
namespace {

// Element types of their own, so that no other list of the test run shares
// their spare storages.
struct Row {
  uint64_t a = 0;
  uint64_t b = 0;
};
struct Word {
  uint32_t value = 0;
};

// Takes everything the spare storage keeps, so that a case starts from an empty one.
void empty_spares() {
  while (SpareBackedVector<Row>::spare(0).capacity() != 0) {
  }
}

TEST(SpareBackedVector, DroppedStorageGoesToTheNextListEmpty) {
  empty_spares();
  const Row* storage = nullptr;
  {
    SpareBackedVector<Row> dropped(std::vector<Row>(10, Row{1, 2}));
    storage = dropped.data();
  }
  std::vector<Row> next = SpareBackedVector<Row>::spare(4);
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(next.data(), storage);
  EXPECT_GE(next.capacity(), 10u);
  // Assigning over a list leaves its old storage too.
  SpareBackedVector<Row> assigned(std::move(next));
  assigned = std::vector<Row>(3);
  EXPECT_EQ(SpareBackedVector<Row>::spare(0).data(), storage);
  // A list with more room than asked for keeps it; the rest is fresh.
  EXPECT_EQ(SpareBackedVector<Row>::spare(0).capacity(), 0u);
}

// A copy is made in storage a dropped list left, and reads as its source;
// with nothing kept it takes fresh storage.
TEST(SpareBackedVector, CopyTakesDroppedStorage) {
  empty_spares();
  const SpareBackedVector<Row> source(std::vector<Row>{{1, 2}, {3, 4}, {5, 6}});
  const Row* storage = nullptr;
  {
    SpareBackedVector<Row> dropped(std::vector<Row>(8));
    storage = dropped.data();
  }
  const SpareBackedVector<Row> copy(source);
  EXPECT_EQ(copy.data(), storage);
  const SpareBackedVector<Row> fresh(source);
  EXPECT_NE(fresh.data(), storage);
  for (const SpareBackedVector<Row>* made : {&copy, &fresh}) {
    ASSERT_EQ(made->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((*made)[i].a, source[i].a);
      EXPECT_EQ((*made)[i].b, source[i].b);
    }
  }
}

// The spares keeps a few lists of moderate size: memory stays flat however
// many or however large the lists dropped.
TEST(SpareBackedVector, SpareStorageKeepsAFewModerateLists) {
  empty_spares();
  {
    std::vector<SpareBackedVector<Row>> many;
    for (size_t k = 0; k < SpareStorage<std::vector<Row>>::kSlots + 3; ++k) many.emplace_back(std::vector<Row>(2));
    SpareBackedVector<Row> large(std::vector<Row>(SpareStorage<std::vector<Row>>::kKeptBytes / sizeof(Row) + 1));
  }
  size_t kept = 0;
  while (SpareBackedVector<Row>::spare(0).capacity() != 0) ++kept;
  EXPECT_EQ(kept, SpareStorage<std::vector<Row>>::kSlots);
}

// An item of several lists moves in and out of the spare storage whole, last given
// first taken, within the spare storage's bounds, and a slot it left holds nothing.
TEST(SpareStorage, ItemsOfSeveralListsMoveInAndOutWhole) {
  struct Pair {
    std::vector<Word> first;
    std::vector<Word> second;
  };
  using Spares = SpareStorage<Pair>;
  const auto give = [](size_t first_size, size_t bytes) {
    Pair pair{std::vector<Word>(first_size), std::vector<Word>(3)};
    return Spares::give_by(bytes, [&](Pair& slot) {
      EXPECT_EQ(slot.first.capacity() + slot.second.capacity(), 0u);
      slot.first = std::move(pair.first);
      slot.second = std::move(pair.second);
    });
  };
  const auto take = [](Pair& into) {
    return Spares::take_by([&](Pair& slot) { into = std::move(slot); });
  };
  EXPECT_FALSE(give(1, Spares::kKeptBytes + 1));
  for (size_t k = 0; k < Spares::kSlots; ++k) EXPECT_TRUE(give(k + 1, 64));
  EXPECT_FALSE(give(99, 64));
  for (size_t k = Spares::kSlots; k-- > 0;) {
    Pair taken;
    ASSERT_TRUE(take(taken));
    EXPECT_EQ(taken.first.size(), k + 1);
    EXPECT_EQ(taken.second.size(), 3u);
  }
  Pair none;
  EXPECT_FALSE(take(none));
  // The slots emptied take items again.
  EXPECT_TRUE(give(5, 64));
  ASSERT_TRUE(take(none));
  EXPECT_EQ(none.first.size(), 5u);
}

// Storage freed through the allocator is what it hands out next; an object
// made in it reads as one made in fresh storage.
TEST(SpareBackedAllocator, FreedStorageIsHandedOutNext) {
  struct Record {
    uint64_t words[40];
    std::vector<Row> rows;
  };
  SpareBackedAllocator<Record> alloc;
  Record* first = alloc.allocate(1);
  alloc.deallocate(first, 1);
  auto made = std::allocate_shared<Record>(SpareBackedAllocator<Record>(), Record{{7}, {{1, 2}}});
  auto fresh = std::make_shared<Record>(Record{{7}, {{1, 2}}});
  EXPECT_EQ(made->words[0], fresh->words[0]);
  EXPECT_EQ(made->words[39], fresh->words[39]);
  ASSERT_EQ(made->rows.size(), 1u);
  EXPECT_EQ(made->rows[0].b, 2u);
  // The control block and the record share one allocation of another size,
  // which is kept apart from the record's own.
  Record* again = alloc.allocate(1);
  EXPECT_EQ(again, first);
  alloc.deallocate(again, 1);
}

// An object made in storage a dropped one left is destroyed with it and
// reads as one made by the plain allocator; a throwing constructor leaves
// the storage for the next object.
TEST(SpareBackedUnique, DroppedStorageHoldsTheNextObject) {
  struct Cell {
    std::vector<Row> rows;
    uint64_t word = 0;
    explicit Cell(size_t n) : rows(n), word(n) {
      if (n == 0) throw std::invalid_argument("empty");
    }
  };
  const Cell* kept = nullptr;
  {
    SpareBackedUnique<Cell> dropped = make_spare_backed<Cell>(3);
    kept = dropped.get();
  }
  EXPECT_THROW(make_spare_backed<Cell>(0), std::invalid_argument);
  SpareBackedUnique<Cell> made = make_spare_backed<Cell>(2);
  const auto fresh = std::make_unique<Cell>(2);
  EXPECT_EQ(made.get(), kept);
  EXPECT_EQ(made->rows.size(), fresh->rows.size());
  EXPECT_EQ(made->word, fresh->word);
}

// An object made on first use: none before, the same one after, carried by
// moves, and in storage a dropped one left. Threads asking at once all get
// the one object that won.
TEST(SpareBackedOnFirstUse, MakesOneObjectOnFirstUse) {
  struct Cell {
    std::vector<Row> rows;
    uint64_t word = 7;
  };
  const Cell* kept = nullptr;
  {
    SpareBackedOnFirstUse<Cell> dropped;
    kept = &dropped.get();
  }
  SpareBackedOnFirstUse<Cell> lazy;
  EXPECT_EQ(lazy.made(), nullptr);
  Cell& cell = lazy.get();
  EXPECT_EQ(&cell, kept);
  EXPECT_EQ(cell.word, 7u);
  EXPECT_EQ(lazy.made(), &cell);
  EXPECT_EQ(&lazy.get(), &cell);
  SpareBackedOnFirstUse<Cell> moved(std::move(lazy));
  EXPECT_EQ(lazy.made(), nullptr);
  EXPECT_EQ(moved.made(), &cell);
  SpareBackedOnFirstUse<Cell> assigned;
  assigned.get().word = 1;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.made(), &cell);
  EXPECT_EQ(moved.made(), nullptr);

  const SpareBackedOnFirstUse<Cell> shared;
  std::vector<const Cell*> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = &shared.get(); });
  for (std::thread& t : threads) t.join();
  for (const Cell* c : seen) EXPECT_EQ(c, shared.made());
}

// A buffer that takes dropped storage reads exactly as a fresh one.
TEST(PodBuffer, StorageTakenFromADroppedBufferMatchesFreshStorage) {
  const auto fill = [](detail::PodBuffer<Word>& buffer) {
    for (uint32_t v = 0; v < 5; ++v) buffer.push_back(Word{v});
    buffer.resize(8);
  };
  const Word* storage = nullptr;
  {
    detail::PodBuffer<Word> dropped;
    for (uint32_t v = 0; v < 20; ++v) dropped.push_back(Word{100 + v});
    storage = dropped.data();
  }
  detail::PodBuffer<Word> reused;
  fill(reused);
  EXPECT_EQ(reused.data(), storage);
  std::vector<uint32_t> values;
  for (const Word& w : reused) values.push_back(w.value);
  EXPECT_EQ(values, (std::vector<uint32_t>{0, 1, 2, 3, 4, 0, 0, 0}));
}

}  // namespace
}  // namespace brevantis::support
