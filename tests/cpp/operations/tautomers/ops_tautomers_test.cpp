#include "operations/tautomers/ops_tautomers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "operations/op_spec.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::operations {
namespace {

namespace tt = tautomers;

Molecule molecule(std::string_view smiles) {
  auto m = Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

// Read from SMILES, a molecule holds the ring families; its rings replaced
// by the fast ones, it holds none.
Molecule molecule_without_families(std::string_view smiles) {
  Molecule m = molecule(smiles);
  auto assigned = m.assign_rings_();
  EXPECT_TRUE(assigned.has_value()) << smiles;
  return m;
}

bool holds_families(const Molecule& m) {
  const rings::RingInfo* info = m.derived_cache().valid_ring_info_a();
  return info != nullptr && tt::holds_ring_families(*info);
}

tt::TautomerParams with_scorer(tt::TautomerScorer scorer) {
  tt::TautomerParams params;
  params.scorer = std::make_shared<const tt::TautomerScorer>(std::move(scorer));
  return params;
}

// A scorer that perceives ring families on its view leaves them in the
// entry; one that does not leaves the entry as it was. Scoring without a
// scorer gives the entry its ring families first. The score is the same
// whichever way the rings came.
TEST(TautomerScoreCache, RingFamiliesPerceivedWhileScoringStayWithTheEntry) {
  const auto perceiving =
      with_scorer([](const tt::TautomerMoleculeView& view) -> std::expected<int32_t, tt::TautomerRunError> {
        auto s = tt::score::tautomer_score(view, tt::score::default_score_terms());
        if (!s) return std::unexpected(std::move(s).error());
        return s->total();
      });
  const auto blind = with_scorer(
      [](const tt::TautomerMoleculeView&) -> std::expected<int32_t, tt::TautomerRunError> { return 7; });
  const Molecule source = molecule_without_families("O=c1cccc[nH]1");
  ASSERT_FALSE(holds_families(source));

  Molecule lent = source.clone();
  auto by_scorer = with_installed_tautomer_score_cache(lent, perceiving);
  ASSERT_TRUE(by_scorer.has_value()) << by_scorer.error().message();
  EXPECT_TRUE(holds_families(lent));
  EXPECT_FALSE(holds_families(source));
  EXPECT_EQ(lent.topology(), source.topology());

  Molecule untouched = source.clone();
  auto fixed = with_installed_tautomer_score_cache(untouched, blind);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(*fixed, 7);
  EXPECT_FALSE(holds_families(untouched));

  Molecule plain = source.clone();
  auto by_terms = with_installed_tautomer_score_cache(plain, tt::TautomerParams{});
  ASSERT_TRUE(by_terms.has_value()) << by_terms.error().message();
  EXPECT_TRUE(holds_families(plain));
  EXPECT_EQ(*by_terms, *by_scorer);

  // A second scoring finds the cache in place and agrees.
  auto again = with_installed_tautomer_score_cache(lent, tt::TautomerParams{});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *by_scorer);
}

TEST(TautomerScoreCache, ScorerErrorsEndTheScoring) {
  const auto failing =
      with_scorer([](const tt::TautomerMoleculeView&) -> std::expected<int32_t, tt::TautomerRunError> {
        return std::unexpected(tt::TautomerRunError::NoCanonicalTautomer{});
      });
  Molecule m = molecule_without_families("CC(C)=O");
  auto score = with_installed_tautomer_score_cache(m, failing);
  ASSERT_FALSE(score.has_value());
  EXPECT_EQ(score.error().kind(), "Tautomer");
  EXPECT_FALSE(holds_families(m));
}

// Ring information installed from scoring must be initialised symmetrized
// rings with as many bonds as atoms in each ring; the entry is unchanged
// when it is not.
TEST(TautomerScoreCache, InstalledRingsAreChecked) {
  const auto families = [] {
    rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::SymmetrizedSssr, 6, 6);
    info.atom_rings = {{0, 1, 2, 3, 4, 5}};
    info.bond_rings = {{0, 1, 2, 3, 4, 5}};
    return info;
  };
  struct Case {
    const char* name;
    std::function<void(rings::RingInfo&)> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"not initialised", [](rings::RingInfo& i) { i.initialized = false; },
       "operation `with_installed_tautomer_score_cache` returned 0 initialized-ring-info rows, expected 1"},
      {"smallest rings only", [](rings::RingInfo& i) { i.find_type = rings::RingFindType::Sssr; },
       "operation `with_installed_tautomer_score_cache` returned 2 symm-sssr-ring-info rows, expected 3"},
      {"a ring short of a bond",
       [](rings::RingInfo& i) {
         i.bond_rings = {{0, 1, 2, 3, 4}};
       },
       "operation `with_installed_tautomer_score_cache` returned 5 ring-bond rows, expected 6"},
  };
  for (const Case& c : cases) {
    Molecule m = molecule("c1ccccc1");
    const rings::RingInfo* before = m.derived_cache().valid_ring_info_a();
    const std::optional<rings::RingFindType> kept =
        before != nullptr ? std::optional(before->find_type) : std::nullopt;
    rings::RingInfo info = families();
    c.spoil(info);
    auto installed = run_in_place_operation(
        m, operation_spec("with_installed_tautomer_score_cache"), [&](OperationContext& context) {
          return ops::tautomer::install_tautomer_score_cache_impl(context, std::move(info));
        });
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_EQ(installed.error().message(), c.message) << c.name;
    const rings::RingInfo* after = m.derived_cache().valid_ring_info_a();
    EXPECT_EQ(after != nullptr ? std::optional(after->find_type) : std::nullopt, kept) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::operations
