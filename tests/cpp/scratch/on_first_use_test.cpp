#include "scratch/on_first_use.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace brevantis::scratch {
namespace {

// An object made on first use: none before, the same one after, carried by
// moves and dropped by an assignment over it. Threads asking at once all get
// the one object that won.
TEST(OnFirstUse, MakesOneObjectOnFirstUse) {
  struct Cell {
    std::vector<uint64_t> rows;
    uint64_t word = 7;
  };
  OnFirstUse<Cell> lazy;
  EXPECT_EQ(lazy.made(), nullptr);
  Cell& cell = lazy.get();
  EXPECT_EQ(cell.word, 7u);
  EXPECT_EQ(lazy.made(), &cell);
  EXPECT_EQ(&lazy.get(), &cell);
  OnFirstUse<Cell> moved(std::move(lazy));
  EXPECT_EQ(lazy.made(), nullptr);
  EXPECT_EQ(moved.made(), &cell);
  OnFirstUse<Cell> assigned;
  assigned.get().word = 1;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.made(), &cell);
  EXPECT_EQ(moved.made(), nullptr);

  const OnFirstUse<Cell> shared;
  std::vector<const Cell*> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = &shared.get(); });
  for (std::thread& t : threads) t.join();
  for (const Cell* c : seen) EXPECT_EQ(c, shared.made());
}

}  // namespace
}  // namespace brevantis::scratch
