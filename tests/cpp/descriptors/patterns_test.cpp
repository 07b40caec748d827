/*
 * Checks compiling SMARTS texts and counting their matches. compiled_smarts hands out shared
 * compiled patterns, while the match helpers work on a PreparedTarget that prepare fills once from
 * a molecule's topology, rings and valences. Later calls in a test reuse those facts.
 */
#include <gtest/gtest.h>

#include <string>

#include "descriptor_fixtures.hpp"
#include "descriptors/patterns.hpp"

namespace brevantis::descriptors {
namespace {

// Fills the caller's facts and returns them for use inside an expression. The molecule needs valid
// ring information, because the pointer is dereferenced.
search::PreparedTarget& prepare(const operations::Molecule& m, search::PreparedTarget& facts) {
  const auto* rings = m.derived_cache().valid_ring_info_a();
  const auto* valences = m.derived_cache().valid_valence_cache();
  EXPECT_TRUE(search::target::prepare_target(search::MatchTarget::of(m.topology(), rings, valences), *rings,
                                             valences, facts));
  return facts;
}

TEST(DescriptorPatterns, ATextIsCompiledOnceAndShared) {
  auto first = compiled_smarts("test", "[#6]~[#8]");
  auto second = compiled_smarts("test", "[#6]~[#8]");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());
}

TEST(DescriptorPatterns, AFailedCompileNamesTheDescriptorAndIsNotKept) {
  auto bad = compiled_smarts("num_hba", "[C");
  ASSERT_FALSE(bad);
  const auto* search = bad.error().get<DescriptorError::Search>();
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->function, "num_hba");
  EXPECT_TRUE(search->source->is<DescriptorSearchError::Compile>());
  // Asking again fails again, so the first failure left no usable entry behind.
  EXPECT_FALSE(compiled_smarts("num_hba", "[C"));
}

TEST(DescriptorPatterns, CountsAreUniqueMatchesCappedAtOneThousand) {
  search::PreparedTarget hexane_facts;
  const auto hexane = testing::mol("CCCCCC");
  EXPECT_EQ(*count_smarts_matches(prepare(hexane, hexane_facts), "t", kHeteroatomSmarts), 0u);
  // Hexane has five C-C bonds. Each can be matched in both directions but counts once.
  EXPECT_EQ(*count_smarts_matches(hexane_facts, "t", "CC"), 5u);
  EXPECT_TRUE(*has_smarts_match(hexane_facts, "CCC"));
  EXPECT_FALSE(*has_smarts_match(hexane_facts, "O"));

  search::PreparedTarget chain_facts;
  const auto chain = testing::mol(std::string(1100, 'C'));
  // 1100 carbons would give 1100 matches; the count stops at 1000.
  EXPECT_EQ(*count_smarts_matches(prepare(chain, chain_facts), "t", "C"), 1000u);
}

}  // namespace
}  // namespace brevantis::descriptors
