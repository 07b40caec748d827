#include "cip/stereoisomers/stereoisomers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brevantis::cip::stereoisomers {
namespace {

std::vector<Bits> drain(ConfigurationSource& source, size_t limit = 100) {
  std::vector<Bits> out;
  for (size_t i = 0; i < limit; ++i) {
    auto next = source.next();
    EXPECT_TRUE(next.has_value());
    if (!next || !*next) break;
    out.push_back(**next);
  }
  return out;
}

// Values Python gives: random.Random(5).getrandbits(32) twice, and the
// first distinct getrandbits(3) values of random.Random(0).
TEST(StereoisomerSources, SeededGeneratorMatchesPythonsStream) {
  Mt19937 five(Bits{5});
  EXPECT_EQ(five.next(), 2675342405u);
  EXPECT_EQ(five.next(), 1097127993u);
  // The sign of a seed is ignored; 0 is the key [0].
  EXPECT_EQ(Mt19937(Bits{}).next(), Mt19937(Bits{0}).next());
  // 33 bits take two outputs, the low word first: random.Random(7).getrandbits(33).
  EXPECT_EQ(Mt19937(Bits{7}).draw_bits(33), (Bits{1390851128u, 1u}));

  auto seeded = ConfigurationSource::seeded(3, Bits{});
  const std::vector<Bits> patterns = drain(seeded);
  ASSERT_EQ(patterns.size(), 8u);
  const std::vector<Bits> python_first{Bits{6}, Bits{3}, Bits{7}};
  EXPECT_EQ(std::vector<Bits>(patterns.begin(), patterns.begin() + 3), python_first);
}

TEST(StereoisomerSources, SequentialCountsUpToTheBound) {
  auto s = ConfigurationSource::sequential(2);
  EXPECT_EQ(drain(s), (std::vector<Bits>{Bits{}, Bits{1}, Bits{2}, Bits{3}}));
  auto after = s.next();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
}

class FixedBits final : public RandomBitsProvider {
 public:
  explicit FixedBits(std::vector<std::expected<Bits, std::string>> answers) : answers_(std::move(answers)) {}
  std::expected<Bits, std::string> draw(uint64_t) override {
    ++calls;
    return answers_.empty() ? Bits{} : answers_[(calls - 1) % answers_.size()];
  }
  size_t calls = 0;

 private:
  std::vector<std::expected<Bits, std::string>> answers_;
};

TEST(StereoisomerSources, UserSourcesAreReducedAndBounded) {
  // A value wider than asked for chooses by its low bits; a source that only
  // repeats itself ends the enumeration after a bounded number of draws.
  auto provider = std::make_unique<FixedBits>(std::vector<std::expected<Bits, std::string>>{Bits{0, 1}, Bits{5}});
  FixedBits* raw = provider.get();
  auto s = ConfigurationSource::owned(2, std::move(provider));
  EXPECT_EQ(drain(s), (std::vector<Bits>{Bits{}, Bits{1}}));
  EXPECT_LE(raw->calls, 2u + 200u);

  auto failing = ConfigurationSource::owned(
      12, std::make_unique<FixedBits>(std::vector<std::expected<Bits, std::string>>{
              std::unexpected(std::string("exhausted entropy"))}));
  auto r = failing.next();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "random bit source failed for 12 centers: exhausted entropy");
}

TEST(StereoisomerSources, DefaultSeedIsPythonsTupleHash) {
  // hash(()) in CPython 3.8 and later.
  EXPECT_EQ(default_sampling_seed(model::TopologyBlock::empty()), static_cast<int64_t>(5740354900026072187ull));
}

}  // namespace
}  // namespace brevantis::cip::stereoisomers
