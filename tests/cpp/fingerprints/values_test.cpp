/*
 * Checks the dense and sparse fingerprint values, the tally and folder that work on bit ids, and
 * the random draws behind extra bits. The tests share no state: they build their own objects, some
 * through with_bits, and compare results with plain arithmetic, a standard container or literals.
 * Error texts are compared word for word, so rewording a message breaks a test here.
 */
#include <gtest/gtest.h>

#include <map>

#include "fingerprints/additional_output.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/rng.hpp"
#include "fingerprints/values.hpp"

namespace brevantis::fingerprints {
namespace {

// Nothing here holds b against n, so a list must stay below n. Repeats are fine and count once, as
// OnBitsAndWidth shows with its second 64.
Fingerprint with_bits(uint32_t n, std::initializer_list<uint32_t> bits) {
  Fingerprint fp(n);
  for (uint32_t b : bits) fp.set_bit_unchecked(b);
  return fp;
}

// Counts merged batch by batch are those of one sort over every id: ids
// that recur across batches, ids of one batch only, and a tally used again.
TEST(BitTally, CountsAcrossBatchesAsOneSort) {
  generator::BitTally tally;
  tally.push_back(7);
  std::vector<std::pair<uint64_t, int32_t>> counts;
  ASSERT_TRUE(tally.counts(counts));
  // The 7 counted above must be gone after this, and the next counts call must replace the pair
  // already in the vector, or the comparison with one_sort fails.
  tally.clear();
  // An ordered map lists ids in ascending order, so the final comparison pins the order of the
  // pairs as well as the counts.
  std::map<uint64_t, int32_t> expected;
  rng::MtEngine engine(5);
  // The second half yields 0 to 96 plus 0, 50000 or 100000. Ids from 100000 to 100096 therefore
  // cannot come from the first half, while the lower ones can recur from it.
  for (size_t i = 0; i < 3'000'000; ++i) {
    // Early ids spread wide, later ones fall among few values.
    const uint64_t id =
        i < 1'500'000 ? engine.next_u32() % 100'000 : engine.next_u32() % 97 + (i % 3) * 50'000;
    tally.push_back(id);
    ++expected[id];
  }
  ASSERT_TRUE(tally.counts(counts));
  const std::vector<std::pair<uint64_t, int32_t>> one_sort(expected.begin(), expected.end());
  EXPECT_EQ(counts, one_sort);
}

TEST(FingerprintValues, OnBitsAndWidth) {
  EXPECT_TRUE(Fingerprint(64).get_on_bits().empty());
  Fingerprint fp = with_bits(130, {0, 64, 129, 64});
  EXPECT_EQ(fp.get_on_bits(), (std::vector<uint32_t>{0, 64, 129}));
  EXPECT_EQ(fp.on_bit_count(), 3u);
  EXPECT_EQ(Fingerprint(2048).words().size(), 32u);
  EXPECT_EQ(Fingerprint(65).words().size(), 2u);
  // The bound is the width, not the room in the words: two words could hold index 65, yet it is
  // refused.
  EXPECT_FALSE(Fingerprint(65).set_bit(65).has_value());
}

// Bits set in one sweep count as the same bits set one at a time.
TEST(FingerprintValues, SweepSetsAndCountsLikeSingleBits) {
  Fingerprint swept(130);
  swept.fill_unchecked([](auto set) {
    for (uint32_t b : {0u, 64u, 129u, 64u}) set(b);
  });
  EXPECT_EQ(swept, with_bits(130, {0, 64, 129}));
  EXPECT_EQ(swept.on_bit_count(), 3u);
}

// Ids folded by mask or by division, and a width of 0 that keeps them.
TEST(FingerprintValues, IdFolderMatchesTheRemainder) {
  const uint64_t ids[] = {0, 5, 2053, 4294967295u, 4294967296u, UINT64_MAX};
  for (uint64_t width : {uint64_t{2048}, uint64_t{1}, uint64_t{1000}, uint64_t{4294967295u}}) {
    const IdFolder fold(width);
    for (uint64_t id : ids) EXPECT_EQ(fold(id), id % width) << width << " " << id;
  }
  for (uint64_t id : ids) EXPECT_EQ(IdFolder(0)(id), id);
}

TEST(FingerprintValues, FoldInHalf) {
  // Width 5 halves to 2, rounding down. Only bit 0 is left on, so the count has to be 1 and not
  // the 2 of the source.
  auto folded = with_bits(5, {0, 4}).fold_in_half();
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(folded->n_bits(), 2u);
  EXPECT_EQ(folded->get_on_bits(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(folded->on_bit_count(), 1u);
  EXPECT_EQ(with_bits(3, {2}).fold_in_half()->n_bits(), 1u);
  auto bad = Fingerprint(2).fold_in_half();
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "invalid fold factor 2 for fingerprint of 2 bits");
}

TEST(FingerprintValues, SparseIndexRule) {
  // The largest length accepts an index equal to itself, while a length of 10 refuses index 10.
  // Storing 0 removes an entry rather than keeping a zero.
  SparseCountFingerprint32 full(4294967295u);
  EXPECT_TRUE(full.set_value(4294967295u, 2).has_value());
  SparseCountFingerprint32 ten(10);
  auto bad = ten.set_value(10, 1);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "fingerprint index 10 is outside vector length 10");
  EXPECT_TRUE(ten.set_value(3, 2).has_value());
  EXPECT_TRUE(ten.set_value(3, 0).has_value());
  EXPECT_TRUE(ten.entries().empty());
  SparseBitFingerprint sparse;
  // Indices are held signed: 4294967290 wraps to 4294967290 - 4294967296 = -6 and so sorts before
  // 5.
  sparse.bits = {5, static_cast<int32_t>(4294967290u)};
  EXPECT_EQ(*sparse.bits.begin(), -6);
}

TEST(FingerprintValues, CollectorResizeAndMerge) {
  FingerprintAdditionalOutput out;
  out.allocate_atom_to_bits();
  out.atomToBits->resize(10, {7});
  out.allocate_atom_counts();
  out.allocate_atoms_per_bit();
  (*out.atomsPerBit)[1].push_back({0});
  // The ten lists holding 7 must become four empty ones, not a shortened copy, while the per-bit
  // map keeps its entry.
  out.resize_for_atoms(4);
  EXPECT_EQ(*out.atomToBits, std::vector<std::vector<uint64_t>>(4));
  EXPECT_EQ(*out.atomCounts, std::vector<uint32_t>(4, 0));
  EXPECT_EQ(out.atomsPerBit->size(), 1u);

  FingerprintAdditionalOutput temporary;
  temporary.allocate_bit_paths();
  FingerprintAdditionalOutput plain;
  auto bad = FingerprintAdditionalOutput::merge_simulated(temporary, plain, 1, 2);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "pre-condition violation: bitPaths not allocated");

  FingerprintAdditionalOutput from, to;
  from.allocate_bit_info_map();
  to.allocate_bit_info_map();
  (*from.bitInfoMap)[3] = {{1, 2}};
  // Bit 4 has no entry in the source. The merge still succeeds and must not leave an empty entry
  // under 9.
  ASSERT_TRUE(FingerprintAdditionalOutput::merge_simulated(from, to, 4, 9).has_value());
  EXPECT_TRUE(to.bitInfoMap->empty());
  ASSERT_TRUE(FingerprintAdditionalOutput::merge_simulated(from, to, 3, 9).has_value());
  EXPECT_EQ(to.bitInfoMap->at(9), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}}));
}

TEST(FingerprintRng, DrawsFollowTheSeed) {
  rng::MtEngine one(1);
  for (uint32_t expected : {191032060u, 844785646u, 3562262554u, 4166002814u, 2951259976u}) {
    EXPECT_EQ(one.next_u32(), expected);
  }
  rng::MtEngine zero(0);
  for (uint32_t expected : {2992353865u, 4210445735u, 1321217834u}) EXPECT_EQ(zero.next_u32(), expected);

  std::vector<uint64_t> bits;
  // A count of 4 gives three extra bits. They match the seed 1 draws above, halved and taken
  // modulo 2048: 191032060 / 2 = 95516030, and 95516030 % 2048 = 1406.
  generator::extra_bits(1, 4, 2048, [&](uint64_t b) { bits.push_back(b); });
  EXPECT_EQ(bits, (std::vector<uint64_t>{1406, 1015, 13}));
  std::vector<uint64_t> same;
  // This seed differs from 1 only in bit 32, so equal output shows that the bit has no effect on
  // the draws.
  generator::extra_bits(uint64_t{1} << 32 | 1, 4, 2048, [&](uint64_t b) { same.push_back(b); });
  EXPECT_EQ(same, bits);
}

// The mask taken for power-of-two widths folds exactly as the remainder does.
TEST(FingerprintFolding, MaskAgreesWithRemainder) {
  const uint64_t ids[] = {
      0, 1, 2047, 2048, 2049, 4294967295u, uint64_t{1} << 32, 0x9e3779b97f4a7c15ull, UINT64_MAX};
  for (uint64_t width : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{64}, uint64_t{1000}, uint64_t{1024},
                         uint64_t{2048}, uint64_t{4294967295u}, uint64_t{1} << 32, uint64_t{1} << 63}) {
    const IdFolder fold(width);
    for (uint64_t id : ids) EXPECT_EQ(fold(id), id % width) << "id " << id << " width " << width;
  }
  const IdFolder keep(0);
  for (uint64_t id : ids) EXPECT_EQ(keep(id), id);
}

}  // namespace
}  // namespace brevantis::fingerprints
