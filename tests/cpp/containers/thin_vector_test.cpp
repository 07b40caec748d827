#include "containers/thin_vector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace brevantis::containers {
namespace {

// Random edits applied to a thin list and to a standard one side by side:
// after each, the two must hold the same values, and copies, moves and
// conversions of the thin one must too.
TEST(ThinVector, AgreesWithTheStandardListUnderRandomEdits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    ThinVector<uint16_t> thin;
    std::vector<uint16_t> plain;
    for (int step = 0; step < 40; ++step) {
      const auto value = static_cast<uint16_t>(rng() % 1000);
      switch (rng() % 9) {
        case 0:
        case 1:
        case 2:
          thin.push_back(value);
          plain.push_back(value);
          break;
        case 3:
          if (!plain.empty()) {
            thin.push_back(thin[rng() % thin.size()]);  // a value of its own storage
            plain.push_back(thin.back());
          }
          break;
        case 4:
          thin.clear();
          plain.clear();
          break;
        case 5: {
          const size_t n = rng() % 6;
          thin.resize(n);
          plain.resize(n);
          break;
        }
        case 6:
          thin.reserve(rng() % 10);
          break;
        case 7: {
          ThinVector<uint16_t> copy = thin;
          thin = std::move(copy);
          break;
        }
        default:
          plain = {value, static_cast<uint16_t>(value + 1)};
          thin = plain;
          break;
      }
      ASSERT_EQ(thin, plain) << round << " " << step;
      ASSERT_EQ(thin.size(), plain.size());
      ASSERT_EQ(thin.empty(), plain.empty());
      ASSERT_GE(thin.capacity(), thin.size());
      ASSERT_EQ(std::vector<uint16_t>(thin), plain);
      const ThinVector<uint16_t> copied(thin);
      ASSERT_EQ(copied, thin);
    }
  }
}

// An empty list holds no storage unless room was asked for, and keeps room
// through a clear, as the standard list does; a copy takes only values.
TEST(ThinVector, StorageOnlyWhenAskedFor) {
  ThinVector<uint32_t> empty;
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(ThinVector<uint32_t>(std::vector<uint32_t>{}).data(), nullptr);
  ThinVector<uint32_t> room;
  room.reserve(4);
  EXPECT_NE(room.data(), nullptr);
  EXPECT_EQ(room, empty);
  EXPECT_EQ(ThinVector<uint32_t>(room).data(), nullptr);
  room = {1, 2, 3};
  room.clear();
  EXPECT_EQ(room.capacity(), 4u);
  ThinVector<uint32_t> moved(std::move(room));
  EXPECT_EQ(room.data(), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.capacity(), 4u);
  moved = {};
  EXPECT_TRUE(moved.empty());
}

// Growing fills each new place with the type's default value, which need
// not be zero bytes; shrinking and growing again refills what was dropped.
TEST(ThinVector, ResizeFillsWithTheDefaultValue) {
  struct Marked {
    int16_t value = -1;
    uint16_t tag = 7;
    bool operator==(const Marked&) const = default;
  };
  ThinVector<Marked> thin;
  thin.resize(3);
  EXPECT_EQ(thin, (std::vector<Marked>(3)));
  thin[1] = {4, 5};
  thin.resize(1);
  thin.resize(4);
  EXPECT_EQ(thin, (std::vector<Marked>(4)));
  thin.resize(0);
  EXPECT_TRUE(thin.empty());
}

}  // namespace
}  // namespace brevantis::containers
