#include <gtest/gtest.h>

#include <span>

#include "canon/canon_errors.hpp"
#include "rings/rings_sssr.hpp"
#include "sanitize/cleanup.hpp"
#include "valence/valence.hpp"
#include "valence/valence_table.hpp"
#include "../valence/valence_fixtures.hpp"

namespace brevantis::sanitize::cleanup {
namespace {

using model::BondOrder;
using testing::A;
using testing::mol;

constexpr BondOrder kSingle = BondOrder::Single, kDouble = BondOrder::Double, kTriple = BondOrder::Triple;

std::vector<int> charges(const model::TopologyBlock& t) {
  std::vector<int> out;
  for (const auto& a : t.atoms()) out.push_back(a.properties.formal_charge);
  return out;
}

std::vector<BondOrder> orders(const model::TopologyBlock& t) {
  std::vector<BondOrder> out;
  for (const auto& b : t.bonds()) out.push_back(b.order);
  return out;
}

TEST(Cleanup, StandardRewritesGiveChargeSeparatedForms) {
  struct Case {
    const char* what;
    model::TopologyBlock topology;
    std::vector<int> charges;
    std::vector<BondOrder> orders;
  };
  const Case cases[] = {
      {"nitro group: only the first oxygen",
       mol({{6}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}}),
       {0, 1, -1, 0},
       {kSingle, kSingle, kDouble}},
      {"N-oxide with a ring double bond",
       mol({{7}, {6}, {6}, {8}}, {{0, 1, kDouble}, {0, 2}, {0, 3, kDouble}}),
       {1, 0, 0, -1},
       {kDouble, kSingle, kSingle}},
      {"azide",
       mol({{6}, {7}, {7}, {7}}, {{0, 1}, {1, 2, kDouble}, {2, 3, kTriple}}),
       {0, 0, 1, -1},
       {kSingle, kDouble, kDouble}},
      {"charged nitrogen is left alone",
       mol({{7, 1}, {8}, {6}, {6}, {6}}, {{0, 1, kDouble}, {0, 2}, {0, 3}, {0, 4}}),
       {1, 0, 0, 0, 0},
       {kDouble, kSingle, kSingle, kSingle}},
      {"perchloric acid",
       mol({{17}, {8}, {8}, {8}, {8}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}, {0, 4}}),
       {3, -1, -1, -1, 0},
       {kSingle, kSingle, kSingle, kSingle}},
      {"perchlorate keeps its charged oxygen",
       mol({{17}, {8}, {8}, {8}, {8, -1}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}, {0, 4}}),
       {3, -1, -1, -1, -1},
       {kSingle, kSingle, kSingle, kSingle}},
      {"iodate",
       mol({{53}, {8}, {8}, {8, -1}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3}}),
       {2, -1, -1, -1},
       {kSingle, kSingle, kSingle}},
      {"chlorine with a carbon neighbour",
       mol({{17}, {8}, {8}, {8}, {6}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}, {0, 4}}),
       {0, 0, 0, 0, 0},
       {kDouble, kDouble, kDouble, kSingle}},
      {"phosphorus ylide oxide",
       mol({{15}, {8}, {6}, {6}, {6}}, {{0, 1, kDouble}, {0, 2, kDouble}, {2, 3}, {0, 4}}),
       {1, -1, 0, 0, 0},
       {kSingle, kDouble, kSingle, kSingle}},
      {"phosphorus with four neighbours",
       mol({{15}, {8}, {6}, {6}, {6}}, {{0, 1, kDouble}, {0, 2}, {0, 3}, {0, 4}}),
       {0, 0, 0, 0, 0},
       {kDouble, kSingle, kSingle, kSingle}},
      {"phosphorus without a double bond to carbon",
       mol({{15}, {8}, {8}, {6}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3}}),
       {0, 0, 0, 0},
       {kDouble, kDouble, kSingle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::TopologyBlock t = c.topology.clone();
    auto result = cleanup_mol(t, true, false);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(charges(t), c.charges);
    EXPECT_EQ(orders(t), c.orders);
    // A rewritten form passes the strict valence check.
    if (t != c.topology) {
      EXPECT_TRUE(valence::update_property_cache_strict(t).has_value());
    }
  }
}

TEST(Cleanup, MetalBondsOfHypervalentAtomsBecomeDative) {
  // A carbon with five bonds, one of them to magnesium.
  model::TopologyBlock carbon =
      mol({{6}, {6}, {6}, {6}, {6}, {12}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}});
  ASSERT_TRUE(cleanup_mol(carbon, false, true).has_value());
  const model::Bond& dative = carbon.bonds()[4];
  EXPECT_EQ(dative.order, BondOrder::Dative);
  EXPECT_EQ(dative.begin, AtomId(0));
  EXPECT_EQ(dative.end, AtomId(5));

  // The dative bond points from the non-metal even when written the other way.
  model::TopologyBlock reversed =
      mol({{12}, {6}, {6}, {6}, {6}, {6}}, {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}});
  ASSERT_TRUE(cleanup_mol(reversed, false, true).has_value());
  EXPECT_EQ(reversed.bonds()[0].order, BondOrder::Dative);
  EXPECT_EQ(reversed.bonds()[0].begin, AtomId(1));
  EXPECT_EQ(reversed.bonds()[0].end, AtomId(0));

  // Trivalent sulfur is within its valences.
  model::TopologyBlock sulfur = mol({{16}, {6}, {6}, {11}}, {{0, 1}, {0, 2}, {0, 3}});
  const model::TopologyBlock before = sulfur.clone();
  ASSERT_TRUE(cleanup_mol(sulfur, false, true).has_value());
  EXPECT_EQ(sulfur, before);

  // Of two metals, the one with fewer dative bonds receives the one conversion.
  model::TopologyBlock two =
      mol({{7}, {6}, {6}, {26}, {27}, {8}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {5, 3, BondOrder::Dative}});
  ASSERT_TRUE(cleanup_mol(two, false, true).has_value());
  EXPECT_EQ(orders(two),
            (std::vector<BondOrder>{kSingle, kSingle, kSingle, BondOrder::Dative, BondOrder::Dative}));
  EXPECT_EQ(two.bonds()[3].begin, AtomId(0));
  EXPECT_EQ(two.bonds()[3].end, AtomId(4));

  // A thiolate bridging two irons is two bonds over its valence: both become
  // dative, so that the result read back is not converted again.
  model::TopologyBlock bridge = mol({{6}, {16, -1, 0, true}, {26, 0, 0, true}, {26, 0, 0, true}},
                                    {{0, 1}, {1, 2}, {1, 3}});
  ASSERT_TRUE(cleanup_mol(bridge, false, true).has_value());
  EXPECT_EQ(orders(bridge), (std::vector<BondOrder>{kSingle, BondOrder::Dative, BondOrder::Dative}));
  model::TopologyBlock again = bridge.clone();
  ASSERT_TRUE(cleanup_mol(again, false, true).has_value());
  EXPECT_EQ(again, bridge);
}

TEST(Cleanup, TiesBetweenMetalsFollowTheCanonicalOrderNotTheInputOrder) {
  // Iron and cobalt on a tetravalent nitrogen, neither with a dative bond yet:
  // the same metal must be chosen however the atoms are numbered.
  model::TopologyBlock iron_first = mol({{7}, {6}, {6}, {26}, {27}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  model::TopologyBlock cobalt_first = mol({{27}, {26}, {6}, {6}, {7}}, {{4, 3}, {4, 2}, {4, 1}, {4, 0}});
  ASSERT_TRUE(cleanup_mol(iron_first, false, true).has_value());
  ASSERT_TRUE(cleanup_mol(cobalt_first, false, true).has_value());
  auto dative_metal = [](const model::TopologyBlock& t) {
    for (const model::Bond& b : t.bonds()) {
      if (b.order == BondOrder::Dative) return t.atoms()[b.end.index()].element;
    }
    return uint8_t{0};
  };
  EXPECT_NE(dative_metal(iron_first), 0);
  EXPECT_EQ(dative_metal(iron_first), dative_metal(cobalt_first));
}

TEST(Cleanup, FailureLeavesTheTopologyAsItWas) {
  // The nitro group is rewritten before the chlorine's bond fails.
  model::TopologyBlock t = mol({{6}, {7}, {8}, {8}, {17}, {6}},
                               {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}, {4, 5, BondOrder::ThreeCenter}});
  const model::TopologyBlock before = t.clone();
  auto result = cleanup_mol(t, true, true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), "Valence");
  EXPECT_EQ(result.error().message(), "Bad bond type");
  EXPECT_EQ(t, before);
}

TEST(Cleanup, OrganometallicPassReportsValenceFailuresAwayFromMetals) {
  // The donor search reads the valence of every atom in order, so a bond
  // without a valence contribution fails the pass even on an atom with no
  // metal neighbour, and before a later donor is found.
  // An effective atomic number beyond the element table fails the same way,
  // with or without a metal in the molecule.
  const std::pair<model::TopologyBlock, std::string_view> cases[] = {
      {mol({{6}, {6}}, {{0, 1, BondOrder::ThreeCenter}}), "Bad bond type"},
      {mol({{6}, {6}, {7}, {26}}, {{0, 1, BondOrder::ThreeCenter}, {2, 3}}), "Bad bond type"},
      {mol({{6}, {6, -113}}, {{0, 1}}), "valences"},
      {mol({{6}, {6, -113}, {26}}, {{0, 1}}), "valences"},
  };
  for (const auto& [c, message] : cases) {
    model::TopologyBlock t = c.clone();
    auto result = cleanup_mol(t, false, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message().find(message), std::string::npos) << result.error().message();
    EXPECT_EQ(t, c);
  }
}

// Both clean-ups in one call against two calls of their own: the same
// block, the same error, and the failing one named.
TEST(Cleanup, StepsActAsTwoCalls) {
  const model::TopologyBlock cases[] = {
      // Nitro rewritten; a carbon with five bonds to magnesium made dative.
      mol({{6}, {7}, {8}, {8}, {6}, {6}, {6}, {6}, {6}, {12}},
          {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}}),
      // The nitro nitrogen bonded to iron is no longer hypervalent once the
      // standard rules have separated its charges.
      mol({{26}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}}),
      // The standard rules fail on the chlorine's bond.
      mol({{6}, {7}, {8}, {8}, {17}, {6}},
          {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}, {4, 5, BondOrder::ThreeCenter}}),
      // The standard rules rewrite the nitro group, the organometallic pass
      // fails on an atom beyond the element table.
      mol({{6}, {7}, {8}, {8}, {6}, {6, -113}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}, {4, 5}}),
      // Nothing to do.
      mol({{6}, {8}}, {{0, 1, kDouble}}),
  };
  for (const model::TopologyBlock& c : cases) {
    for (const auto& [standard, organometallics] :
         {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
      model::TopologyBlock apart = c.clone();
      std::expected<void, CleanupRankError> expected;
      bool second_failed = false;
      if (standard) expected = cleanup_mol(apart, true, false);
      if (expected && organometallics) {
        expected = cleanup_mol(apart, false, true);
        second_failed = !expected;
      }
      model::TopologyBlock together = c.clone();
      bool organometallic_failed = true;
      auto result = cleanup_mol_steps(together, {standard, organometallics}, organometallic_failed);
      EXPECT_EQ(together, apart);
      ASSERT_EQ(result.has_value(), expected.has_value());
      if (!result) {
        EXPECT_EQ(result.error().message(), expected.error().message());
        EXPECT_EQ(organometallic_failed, second_failed);
      }
    }
  }
}

// The report's word on the ring graph is what comparing every bond's
// membership before and after the clean-ups gives: the charge-separated
// forms keep their bonds in the graph, a bond made dative leaves it.
TEST(Cleanup, ReportTellsWhetherTheRingGraphKeptItsBonds) {
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    bool kept;
  };
  const Case cases[] = {
      {"nitro rewritten", mol({{6}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}}), true},
      {"bond to magnesium made dative",
       mol({{6}, {6}, {6}, {6}, {6}, {12}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}), false},
      {"nitro rewritten beside a bond made dative",
       mol({{6}, {7}, {8}, {8}, {6}, {6}, {6}, {6}, {6}, {12}},
           {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}}),
       false},
      {"nothing to do", mol({{6}, {8}}, {{0, 1, kDouble}}), true},
  };
  const auto in_graph = [](const model::TopologyBlock& t) {
    std::vector<bool> out;
    for (const auto& b : t.bonds()) out.push_back(rings::bond_takes_part(b.order, false, false));
    return out;
  };
  for (const Case& c : cases) {
    model::TopologyBlock t = c.topology.clone();
    bool organometallic_failed = false;
    CleanupReport report;
    ASSERT_TRUE(cleanup_mol_steps(t, {true, true}, organometallic_failed, report)) << c.name;
    EXPECT_EQ(report.ring_graph_kept, in_graph(t) == in_graph(c.topology)) << c.name;
    EXPECT_EQ(report.ring_graph_kept, c.kept) << c.name;
  }
}

TEST(Cleanup, HypervalenceAndMetals) {
  struct Case {
    const char* what;
    model::TopologyBlock topology;
    bool hypervalent;
  };
  const Case cases[] = {
      {"pentavalent carbon", testing::star({6}, 5), true},
      {"methane carbon", testing::star({6}, 4), false},
      {"sulfone sulfur", testing::star({16}, 2, 8, kDouble), false},
      {"a metal is never hypervalent", testing::star({26}, 8), false},
      {"aromatic carbon with four connections at its maximum",
       mol({{6, 0, 1, false, true}, {6}, {6}, {6}},
           {{0, 1, BondOrder::Aromatic}, {0, 2, BondOrder::Aromatic}, {0, 3}}),
       true},
      {"tetravalent boron anion", testing::star({5, -1}, 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_hypervalent_nonmetal(c.topology, 0), c.hypervalent);
  }
  for (uint32_t z : {0u, 1u, 6u, 14u, 34u, 53u, 85u, 86u}) EXPECT_FALSE(elements::is_metal(z)) << z;
  for (uint32_t z : {3u, 11u, 13u, 26u, 32u, 51u, 84u, 87u, 118u, 200u})
    EXPECT_TRUE(elements::is_metal(z)) << z;
}

// The explicit valences the table of plain atoms gives every atom of `t`;
// nothing when it leaves an atom to the fuller computations.
std::optional<std::vector<int32_t>> neutral_explicit_valences(const model::TopologyBlock& t, bool strict) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < t.atom_count(); ++i) {
    int32_t ev = 0, h = 0;
    if (!valence::neutral_atom_valences(t, i, strict, ev, h)) return std::nullopt;
    out.push_back(ev);
  }
  return out;
}

struct Neighbour {
  uint8_t z;
  BondOrder order;
};

// Calls `visit` on every molecule of a centre of an element of `centres`
// with one to three neighbours, each of one of `kinds`, and a carbon on the
// first neighbour, which the phosphorus rule asks for.
template <class Visit>
void for_each_centred_molecule(std::span<const uint8_t> centres, const std::vector<Neighbour>& kinds, Visit visit) {
  for (uint8_t centre : centres) {
    for (size_t k = 1; k <= 3; ++k) {
      std::vector<size_t> pick(k, 0);
      while (true) {
        std::vector<testing::A> atoms{{centre}};
        std::vector<testing::B> bonds;
        for (size_t j = 0; j < k; ++j) {
          atoms.push_back({kinds[pick[j]].z});
          bonds.push_back({0, j + 1, kinds[pick[j]].order});
        }
        atoms.push_back({6});
        bonds.push_back({1, k + 1});
        visit(mol(atoms, bonds));
        size_t j = 0;
        while (j < k && ++pick[j] == kinds.size()) pick[j++] = 0;
        if (j == k) break;
      }
    }
  }
}

// The shortcut that leaves the clean-ups out: on every molecule of neutral
// atoms it finds unchanged, both steps, alone or together, change nothing and
// report nothing. The molecules are a centre with up to three neighbours,
// every element and bond order the rules look at, the forms they rewrite
// among them.
TEST(Cleanup, UnchangedByCleanupOnNeutralAtomsLeavesNothingForTheSteps) {
  std::vector<Neighbour> kinds;
  for (uint8_t z : {6, 7, 8})
    for (BondOrder order : {kSingle, kDouble, kTriple}) kinds.push_back({z, order});
  const uint8_t centres[] = {0, 2, 5, 6, 7, 8, 10, 12, 15, 16, 17, 26, 35, 53, 86, 118};
  int unchanged = 0, changed = 0;
  for_each_centred_molecule(centres, kinds, [&](const model::TopologyBlock& t) {
    for (bool strict : {false, true}) {
      const auto valences = neutral_explicit_valences(t, strict);
      if (!valences) continue;
      for (const auto& [standard, organometallics] :
           {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
        const CleanupSelection selection{standard, organometallics};
        if (!unchanged_by_cleanup_on_neutral_atoms(t, *valences, selection)) {
          ++changed;
          continue;
        }
        ++unchanged;
        model::TopologyBlock cleaned = t.clone();
        bool organometallic_failed = false;
        CleanupReport report;
        ASSERT_TRUE(cleanup_mol_steps(cleaned, selection, organometallic_failed, report).has_value());
        EXPECT_FALSE(report.changed);
        EXPECT_EQ(cleaned, t);
      }
    }
  });
  EXPECT_GT(unchanged, 1000);
  EXPECT_GT(changed, 100);

  // Forms the steps rewrite are never found unchanged.
  struct Rewritten {
    const char* what;
    model::TopologyBlock topology;
    CleanupSelection selection;
  };
  const Rewritten rewritten[] = {
      {"nitro", mol({{6}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}}), {true, false}},
      {"perchloric acid",
       mol({{17}, {8}, {8}, {8}, {8}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3, kDouble}, {0, 4}}),
       {true, false}},
      {"phosphorus ylide oxide",
       mol({{15}, {8}, {6}, {6}, {6}}, {{0, 1, kDouble}, {0, 2, kDouble}, {2, 3}, {0, 4}}), {true, false}},
      {"carbon with five bonds, one to magnesium",
       mol({{6}, {6}, {6}, {6}, {6}, {12}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}), {false, true}},
  };
  for (const Rewritten& c : rewritten) {
    SCOPED_TRACE(c.what);
    model::TopologyBlock cleaned = c.topology.clone();
    bool organometallic_failed = false;
    CleanupReport report;
    ASSERT_TRUE(cleanup_mol_steps(cleaned, c.selection, organometallic_failed, report).has_value());
    ASSERT_TRUE(report.changed);
    const auto valences = neutral_explicit_valences(c.topology, false);
    ASSERT_TRUE(valences.has_value());
    EXPECT_FALSE(unchanged_by_cleanup_on_neutral_atoms(c.topology, *valences, c.selection));
  }
}

// Forms the clean-ups rewrite or look into, each neutral with a lenient
// table that succeeds: nitro written with two double bonds, an azide with
// a triple bond, an oxo acid of chlorine, a phosphorus ylide oxide and an amine
// on a metal.
std::vector<std::pair<const char*, model::TopologyBlock>> neutral_forms_the_rules_touch() {
  std::vector<std::pair<const char*, model::TopologyBlock>> out;
  out.emplace_back("nitro", mol({{6}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}}));
  out.emplace_back("azide", mol({{6}, {7}, {7}, {7}}, {{0, 1}, {1, 2, kDouble}, {2, 3, kTriple}}));
  out.emplace_back("chloric acid", mol({{17}, {8}, {8}, {8}}, {{0, 1, kDouble}, {0, 2, kDouble}, {0, 3}}));
  out.emplace_back("phosphorus ylide oxide",
                   mol({{15}, {8}, {6}, {6}, {6}}, {{0, 1, kDouble}, {0, 2, kDouble}, {2, 3}, {0, 4}}));
  out.emplace_back("amine on platinum", mol({{7}, {6}, {6}, {6}, {78}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}));
  return out;
}

// The look at neutral atoms that leaves the clean-ups out: on every neutral
// molecule whose lenient table succeeds and which it finds unchanged, both
// steps change nothing, report nothing and find no organometallic candidate, as
// when it is not asked; over a centre with up to three neighbours of every
// bond order with a contribution, and the forms the rules touch, which it
// never finds unchanged.
TEST(Cleanup, NeutralAtomsSeenUnchangedAreTheStepsOwnAnswer) {
  const std::array<uint8_t, 256> kNoMarks{};
  std::vector<Neighbour> kinds;
  for (uint8_t z : {6, 7, 8})
    for (BondOrder order : {kSingle, kDouble, kTriple, BondOrder::Aromatic, BondOrder::Dative})
      kinds.push_back({z, order});
  const uint8_t centres[] = {0, 5, 6, 7, 8, 12, 15, 16, 17, 26, 35, 53};
  int unchanged = 0, changed = 0;
  for_each_centred_molecule(centres, kinds, [&](const model::TopologyBlock& t) {
    if (!valence::update_property_cache_lenient(t).has_value()) return;
    if (!cleanup_no_change_and_marks(t, kNoMarks).cleanup_changes_nothing) {
      ++changed;
      return;
    }
    ++unchanged;
    model::TopologyBlock cleaned = t.clone();
    bool organometallic_failed = false;
    CleanupReport report;
    report.bonds_known_valid = true;
    ASSERT_TRUE(cleanup_mol_steps(cleaned, {true, true}, organometallic_failed, report).has_value());
    EXPECT_FALSE(report.changed);
    EXPECT_TRUE(report.no_organometallic_candidates);
    EXPECT_EQ(cleaned, t);
  });
  EXPECT_GT(unchanged, 1000);
  EXPECT_GT(changed, 1000);
  for (const auto& [what, t] : neutral_forms_the_rules_touch()) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(valence::update_property_cache_lenient(t).has_value());
    model::TopologyBlock cleaned = t.clone();
    bool organometallic_failed = false;
    CleanupReport report;
    ASSERT_TRUE(cleanup_mol_steps(cleaned, {true, true}, organometallic_failed, report).has_value());
    EXPECT_TRUE(report.changed);
    EXPECT_FALSE(cleanup_no_change_and_marks(t, kNoMarks).cleanup_changes_nothing);
  }
  // A charged atom's valence list is its effective atomic number's, which
  // the look does not read: it leaves any charged topology to the rules.
  for (const int8_t charge : {int8_t{-1}, int8_t{1}}) {
    EXPECT_TRUE(cleanup_no_change_and_marks(mol({{6}, {6}, {8}}, {{0, 1}, {1, 2}}), kNoMarks).cleanup_changes_nothing);
    const model::TopologyBlock charged = mol({{6}, {6, charge}, {8}}, {{0, 1}, {1, 2}});
    EXPECT_FALSE(cleanup_no_change_and_marks(charged, kNoMarks).cleanup_changes_nothing) << int{charge};
  }
}

// A caller that knows the lenient table of its topology succeeds guarantees
// for its bonds: the report is then the one the steps' own test of the
// bonds gives, for a bond of every order between every pair of elements
// the rules tell apart, a metal among them.
TEST(Cleanup, TrustedBondsReportAsTheirOwnTest) {
  int trusted = 0, without_candidates = 0;
  for (size_t code = 0; code < model::kBondOrderNames.size(); ++code) {
    const auto order = static_cast<BondOrder>(code);
    for (uint8_t z : {6, 7, 12, 26}) {
      for (int8_t charge : {0, 1}) {
        const model::TopologyBlock t = mol({{6}, {z, charge}, {8}}, {{0, 1, order}, {1, 2}});
        if (!valence::update_property_cache_lenient(t).has_value()) continue;
        ++trusted;
        CleanupReport reports[2];
        for (bool trust : {false, true}) {
          model::TopologyBlock cleaned = t.clone();
          bool organometallic_failed = false;
          reports[trust].bonds_known_valid = trust;
          ASSERT_TRUE(
              cleanup_mol_steps(cleaned, {true, false}, organometallic_failed, reports[trust]).has_value());
        }
        EXPECT_EQ(reports[true].no_organometallic_candidates, reports[false].no_organometallic_candidates)
            << model::kBondOrderNames[code] << " to " << int{z} << " charged " << int{charge};
        EXPECT_EQ(reports[true].changed, reports[false].changed);
        without_candidates += reports[false].no_organometallic_candidates;
      }
    }
  }
  EXPECT_GT(trusted, 20);
  EXPECT_GT(without_candidates, 10);
}

TEST(Cleanup, CandidateOrder) {
  std::vector<MetalCandidate> candidates{{3, 1, 9}, {4, 0, 2}, {5, 0, 7}, {6, 0, 7}};
  sort_metal_candidates(candidates);
  EXPECT_EQ(candidates[0].atom, 5u);
  EXPECT_EQ(candidates[1].atom, 6u);
  EXPECT_EQ(candidates[2].atom, 4u);
  EXPECT_EQ(candidates[3].atom, 3u);

  const int64_t ranks[] = {2, 0, 2, 1};
  auto pairs = rank_pairs(ranks);
  sort_pairs_by_rank(pairs);
  EXPECT_EQ(pairs, (std::vector<std::pair<size_t, int64_t>>{{1, 0}, {3, 1}, {0, 2}, {2, 2}}));

  CleanupRankError topology = CleanupRankError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}};
  EXPECT_EQ(topology.message(), "invalid topology: adjacency does not match topology");
  EXPECT_EQ(topology.debug_text(), "InvalidTopology(AdjacencyMismatch)");
  ASSERT_NE(topology.cause(), nullptr);
  CleanupRankError rank = CleanupRankError::CanonicalRank{canon::CanonicalRankError::HanoiScratchTooSmall{}};
  EXPECT_EQ(rank.message(), "hanoi scratch is too small");
  EXPECT_EQ(rank.cause(), nullptr);
}

}  // namespace
}  // namespace brevantis::sanitize::cleanup
