/*
 * Runs tautomer enumeration, the choice of a canonical form and the scoring behind that choice on
 * small molecules read from SMILES. Enumeration takes a molecule view, the built-in transform
 * catalog, limits and an optional callback, and yields pairs of key and candidate; canonical_entry
 * then picks an index among such pairs. Expected forms are turned into keys by key_of before they
 * are compared, so the tests do not depend on how a SMILES text is written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "tautomer_fixtures.hpp"
#include "model/topology_field_rows.hpp"
#include "tautomers/canonical.hpp"
#include "tautomers/enumerate.hpp"
#include "tautomers/score.hpp"

namespace brevantis::tautomers {
namespace {

using testing::key_of;
using testing::read;

// A null callback runs without progress reports. A failed run comes back as the error, while a
// limit or a cancel is a normal result told apart by its status.
std::expected<TautomerEnumeration, TautomerRunError> enumerate(const testing::Molecule& m,
                                                                const TautomerLimits& limits = {},
                                                                const TautomerCallback* callback = nullptr) {
  return enumerate_tautomers(m.view(), *builtin_transform_catalog(), limits, callback);
}

// Keeps the order of the entries, which the sortedness check below depends on.
std::vector<std::string> keys(const TautomerEnumeration& e) {
  std::vector<std::string> out;
  for (const auto& [key, candidate] : e.entries) out.push_back(key);
  return out;
}

std::string canonical_key(std::string_view smiles, const TautomerParams& params = {}) {
  const auto m = read(smiles);
  auto winner = canonical_tautomer(m.view(), params);
  if (!winner) {
    // ASSERT macros need a function that returns void, so the failure is recorded this way and an
    // empty key returned.
    ADD_FAILURE() << smiles << ": " << winner.error().message();
    return {};
  }
  auto key = tautomer_key(winner->topology, winner->properties);
  return key ? *key : std::string();
}

TEST(TautomerEnumeration, FindsEveryFormOnce) {
  struct Case {
    std::string_view input;
    // Forms that must be among those found. More may turn up, except where a single form is
    // listed.
    std::vector<std::string_view> forms;
  };
  const Case cases[] = {
      {"CC(C)=O", {"CC(C)=O", "C=C(C)O"}},
      {"O=c1cccc[nH]1", {"O=c1cccc[nH]1", "Oc1ccccn1"}},
      {"Cc1cnc[nH]1", {"Cc1cnc[nH]1", "Cc1c[nH]cn1"}},
      {"CC(C)N=O", {"CC(C)N=O", "CC(C)=NO"}},
      {"CCO", {"CCO"}},
  };
  for (const auto& c : cases) {
    const auto m = read(c.input);
    auto e = enumerate(m);
    ASSERT_TRUE(e.has_value()) << c.input << ": " << e.error().message();
    const auto found = keys(*e);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << c.input;
    for (const auto form : c.forms) {
      EXPECT_NE(std::find(found.begin(), found.end(), key_of(form)), found.end()) << c.input << " lacks " << form;
    }
    EXPECT_EQ(e->status, TautomerEnumerationStatus::Completed) << c.input;
    // One listed form means that no transform changes the molecule: its sole entry is the input
    // and no atom counts as modified.
    if (c.forms.size() == 1) {
      EXPECT_EQ(found.size(), 1u);
      EXPECT_TRUE(e->modified_atoms.empty());
    }
  }
  // Acetylacetone: diketo, two enols (one per carbonyl, the same by
  // symmetry), the ene-diol and more; every form is distinct.
  const auto acac = read("CC(=O)CC(C)=O");
  auto e = enumerate(acac);
  ASSERT_TRUE(e.has_value());
  const auto found = keys(*e);
  // The set drops repeats, so equal sizes show that no key occurs twice.
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size());
  for (const auto form : {"CC(=O)CC(C)=O", "CC(=O)C=C(C)O"}) {
    EXPECT_NE(std::find(found.begin(), found.end(), key_of(form)), found.end()) << form;
  }
}

TEST(TautomerEnumeration, TetrazoleProtonVisitsEveryRingNitrogen) {
  // The molecule is a temporary that is gone after this statement, so the keys read below must
  // belong to the result itself.
  const auto e = enumerate(read("Cc1nnn[nH]1"));
  ASSERT_TRUE(e.has_value()) << e.error().message();
  const auto found = keys(*e);
  // Four nitrogens give two distinct forms, since the ring is symmetric about its carbon: the
  // proton sits either next to that carbon or one atom further on.
  for (const auto form : {"Cc1nnn[nH]1", "Cc1nn[nH]n1"}) {
    EXPECT_NE(std::find(found.begin(), found.end(), key_of(form)), found.end()) << form;
  }
}

TEST(TautomerEnumeration, LimitsStopTheRunWithTheirStatus) {
  const auto acetone = read("CC(C)=O");
  TautomerLimits limits;
  // The run ends before the enol is stored, so the source is the sole entry.
  limits.max_transforms = 1;
  auto by_transforms = enumerate(acetone, limits);
  ASSERT_TRUE(by_transforms.has_value());
  EXPECT_EQ(by_transforms->status, TautomerEnumerationStatus::MaxTransformsReached);
  EXPECT_EQ(keys(*by_transforms), std::vector<std::string>{key_of("CC(C)=O")});

  // Clears the transform limit, which would otherwise end the next run first.
  limits = {};
  // The source counts towards this limit, so 1 leaves no room for the enol.
  limits.max_tautomers = 1;
  auto by_tautomers = enumerate(acetone, limits);
  ASSERT_TRUE(by_tautomers.has_value());
  EXPECT_EQ(by_tautomers->status, TautomerEnumerationStatus::MaxTautomersReached);
  EXPECT_EQ(by_tautomers->entries.size(), 1u);

  // The map may grow to exactly the limit; a run that then finds nothing
  // new ends completed.
  limits.max_tautomers = 2;
  auto exact = enumerate(acetone, limits);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->entries.size(), 2u);

  const auto acac = read("CC(=O)CC(C)=O");
  limits.max_tautomers = 3;
  auto capped = enumerate(acac, limits);
  ASSERT_TRUE(capped.has_value());
  EXPECT_LE(capped->entries.size(), 3u);
  EXPECT_EQ(capped->status, TautomerEnumerationStatus::MaxTautomersReached);
}

TEST(TautomerEnumeration, CallbackSeesProgressAndCanCancelOrFail) {
  const auto acetone = read("CC(C)=O");
  std::vector<TautomerProgress> seen;
  TautomerCallback watch = [&](const TautomerMoleculeView&, const TautomerProgressView& p)
      -> std::expected<bool, TautomerRunError> {
    seen.push_back(p.to_owned());
    return true;
  };
  auto e = enumerate(acetone, {}, &watch);
  ASSERT_TRUE(e.has_value());
  ASSERT_FALSE(seen.empty());
  // Completed does not mean here that the run is over: the first report already carries it, with
  // the source as its one entry.
  EXPECT_EQ(seen.front().status, TautomerEnumerationStatus::Completed);
  EXPECT_EQ(seen.front().entries.size(), 1u);
  // An owned snapshot keeps its molecules after the run.
  EXPECT_EQ(seen.front().entries.front().second->topology.atom_count(), 4u);

  // Returning false ends the run with a result that keeps the entries found so far; an error from
  // the callback, as in the next case, fails the whole run and gives no entries.
  TautomerCallback cancel = [](const TautomerMoleculeView&, const TautomerProgressView&)
      -> std::expected<bool, TautomerRunError> { return false; };
  auto canceled = enumerate(acetone, {}, &cancel);
  ASSERT_TRUE(canceled.has_value());
  EXPECT_EQ(canceled->status, TautomerEnumerationStatus::Canceled);
  EXPECT_EQ(canceled->entries.size(), 1u);

  TautomerCallback fail = [](const TautomerMoleculeView&, const TautomerProgressView&)
      -> std::expected<bool, TautomerRunError> { return std::unexpected(TautomerRunError::Callback{"stop here"}); };
  auto failed = enumerate(acetone, {}, &fail);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "tautomer callback/scorer failed: stop here");

  // No match: the callback is never called.
  int calls = 0;
  TautomerCallback count = [&](const TautomerMoleculeView&, const TautomerProgressView&)
      -> std::expected<bool, TautomerRunError> {
    ++calls;
    return true;
  };
  ASSERT_TRUE(enumerate(read("CCO"), {}, &count).has_value());
  EXPECT_EQ(calls, 0);
}

TEST(TautomerEnumeration, ProtectedAtomsBlockEveryMatchThroughThem) {
  auto acetone = read("CC(C)=O");
  {
    // The topology is moved out into editable rows, so it has to be put back from them before the
    // molecule is read again.
    auto rows = model::TopologyFieldRows(std::move(acetone.parts.topology));
    // Atom 3 is the oxygen, counting from 0 along CC(C)=O. The property is set to 0 and still
    // blocks the match, so its presence matters and not its value.
    ASSERT_TRUE(rows.atoms()[3].properties.props.insert("_protected", model::properties::PropertyValue::from_int(0)).has_value());
    acetone.parts.topology = std::move(rows).close_flags();
  }
  auto e = enumerate(acetone);
  ASSERT_TRUE(e.has_value());
  // Unprotected acetone gives two entries; the enol is the one missing here.
  EXPECT_EQ(e->entries.size(), 1u);
  EXPECT_TRUE(e->modified_atoms.empty());
  EXPECT_EQ(e->status, TautomerEnumerationStatus::Completed);
}

TEST(CanonicalTautomer, PicksTheBestScoredForm) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // The last two rows start from a keto form and from phenol itself and must meet at phenol, so
  // neither the input form nor a fixed liking for ketones decides.
  const Case cases[] = {
      {"C=C(C)O", "CC(C)=O"},
      {"CC(=O)C=C(C)O", "CC(=O)CC(C)=O"},
      {"Oc1ccccn1", "O=c1cccc[nH]1"},
      {"CC(C)N=O", "CC(C)=NO"},
      // The aromatic ring outweighs the ketone of its keto forms.
      {"O=C1C=CCC=C1", "Oc1ccccc1"},
      {"Oc1ccccc1", "Oc1ccccc1"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_key(c.input), key_of(c.expected)) << c.input;
}

TEST(CanonicalTautomer, DoesNotDependOnInputForm) {
  // Members of a group differ in atom order, in form or in both: CC(=O)CC(C)=O and O=C(C)CC(C)=O
  // are the same diketone, and CC(O)=CC(C)=O is its enol.
  const std::vector<std::vector<std::string_view>> groups = {
      {"CC(=O)CC(C)=O", "O=C(C)CC(C)=O", "CC(O)=CC(C)=O", "OC(C)=CC(=O)C"},
      {"O=c1cccc[nH]1", "Oc1ccccn1", "c1cc(O)ncc1", "[nH]1ccccc1=O"},
      {"Cc1cnc[nH]1", "Cc1c[nH]cn1", "c1nc(C)c[nH]1", "[nH]1cncc1C"},
      {"Cc1nnn[nH]1", "Cc1nn[nH]n1", "n1nc(C)[nH]n1"},
      {"Nc1nc2[nH]cnc2c(=O)[nH]1", "Nc1nc(O)c2[nH]cnc2n1", "O=c1[nH]c(N)nc2nc[nH]c12", "N=c1[nH]c(=O)c2[nH]cnc2[nH]1"},
  };
  for (const auto& group : groups) {
    // No particular winner is named: the first member sets the key that the others must reach.
    const std::string first = canonical_key(group.front());
    for (const auto smiles : group) EXPECT_EQ(canonical_key(smiles), first) << smiles;
  }
}

TEST(CanonicalTautomer, StereoLostWhereTheHydrogenMovesKeptElsewhere) {
  // The centre next to the ketone is enolized away; the one two bonds on is
  // never touched.
  EXPECT_EQ(canonical_key("C[C@@H](CC)C(C)=O"), key_of("CCC(C)C(C)=O"));
  EXPECT_EQ(canonical_key("C[C@@H](O)CCC(C)=O"), key_of("C[C@@H](O)CCC(C)=O"));
  // With sp3 stereo kept, a centre whose geometry survives gets its tag back.
  TautomerParams keep;
  keep.limits.stereo.remove_sp3_stereo = false;
  // The same input lost its tag above under the default limits; this flag alone makes the
  // difference.
  EXPECT_EQ(canonical_key("C[C@@H](CC)C(C)=O", keep), key_of("C[C@@H](CC)C(C)=O"));
}

TEST(CanonicalTautomer, TiesGoToStereoThenToTheSmallerKey) {
  // A scorer that likes everything equally: the smaller key wins.
  TautomerParams flat;
  flat.scorer = std::make_shared<const TautomerScorer>(
      [](const TautomerMoleculeView&) -> std::expected<int32_t, TautomerRunError> { return 7; });
  const auto acetone = read("CC(C)=O");
  auto e = enumerate(acetone);
  ASSERT_TRUE(e.has_value());
  ASSERT_EQ(e->entries.size(), 2u);
  auto chosen = canonical_entry(e->entries, flat);
  ASSERT_TRUE(chosen.has_value());
  // Entries stand in key order, so the smaller key is the one at index 0.
  EXPECT_EQ(*chosen, 0u);

  // The lowest score still chooses: the first candidate is the best until
  // another beats it.
  TautomerParams lowest;
  // No score can be lower than INT32_MIN, so a search that began at that value and took just
  // higher scores would choose nothing.
  lowest.scorer = std::make_shared<const TautomerScorer>(
      [](const TautomerMoleculeView&) -> std::expected<int32_t, TautomerRunError> { return INT32_MIN; });
  auto lowest_chosen = canonical_entry(e->entries, lowest);
  ASSERT_TRUE(lowest_chosen.has_value());
  EXPECT_EQ(*lowest_chosen, 0u);

  // One entry is chosen without scoring; none is an error.
  TautomerParams failing;
  // Fails whenever it is called, so getting an index for a single entry proves that the scorer was
  // not run.
  failing.scorer = std::make_shared<const TautomerScorer>(
      [](const TautomerMoleculeView&) -> std::expected<int32_t, TautomerRunError> {
        return std::unexpected(TautomerRunError::Callback{"no"});
      });
  EXPECT_EQ(canonical_entry(std::span(e->entries).first(1), failing).value(), 0u);
  EXPECT_FALSE(canonical_entry({}, failing).has_value());

  // More stereo wins at equal score.
  std::vector<std::pair<std::string, TautomerCandidate>> pair;
  // One molecule without and with its tetrahedral tag; the flat scorer rates both 7, which leaves
  // the stereo count to decide before the keys.
  for (const auto smiles : {"CC(O)CC", "C[C@H](O)CC"}) {
    const auto m = read(smiles);
    auto c = prepare_source_candidate(m.view());
    ASSERT_TRUE(c.has_value());
    pair.emplace_back(key_of(smiles), std::move(*c));
  }
  // Puts the hand-made entries in the key order that enumeration gives. This has to come before
  // the choice, because the index returned refers to the list as it stands then.
  std::sort(pair.begin(), pair.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto stereo = canonical_entry(pair, flat);
  ASSERT_TRUE(stereo.has_value());
  EXPECT_EQ(stereo_element_count(pair[*stereo].second.topology), 1u);
}

TEST(TautomerScore, PartsOfKnownMolecules) {
  struct Case {
    std::string_view smiles;
    score::TautomerScore expected;
  };
  // The second figure is 2 for both CC and CCCC, so a methyl adds 1 and an inner chain carbon
  // nothing; acetone's 5 is thus two methyls and 3 for its carbonyl. The third falls by 1 for each
  // hydrogen on sulfur: one in CS, two in S.
  const Case cases[] = {
      {"c1ccccc1", {250, 0, 0}},   {"c1ccncc1", {100, 0, 0}}, {"CC", {0, 2, 0}},
      {"CS", {0, 1, -1}},          {"S", {0, 0, -2}},         {"CC(C)=O", {0, 5, 0}},
      {"CCCC", {0, 2, 0}},
  };
  for (const auto& c : cases) {
    const auto m = read(c.smiles);
    // Starts empty and is filled during scoring through the view's pointer.
    rings::RingInfo slot;
    TautomerMoleculeView view = m.view();
    auto valences = valence_snapshot(m.parts.topology, nullptr);
    ASSERT_TRUE(valences.has_value());
    // The view keeps plain pointers to the valences and the ring slot, so both must live as long
    // as it is used.
    view.valences = &*valences;
    view.ring_info = &slot;
    auto s = score::tautomer_score(view, score::default_score_terms());
    ASSERT_TRUE(s.has_value()) << c.smiles << ": " << s.error().message();
    EXPECT_EQ(*s, c.expected) << c.smiles;
    // The ring families stay in the view's slot for the holder.
    EXPECT_TRUE(holds_ring_families(slot)) << c.smiles;
    // The shortcut counts agree with the patterns.
    auto defaults = DefaultTermScorer::for_source(m.parts.topology);
    ASSERT_TRUE(defaults.has_value());
    auto candidate = prepare_source_candidate(m.view());
    ASSERT_TRUE(candidate.has_value());
    // This scorer gives one number, so it is held against the total of the three parts.
    EXPECT_EQ(defaults->score(*candidate).value(), c.expected.total()) << c.smiles;
  }
  const auto m = read("CC(C)=O");
  auto valences = valence_snapshot(m.parts.topology, nullptr);
  rings::RingInfo slot;
  TautomerMoleculeView view = m.view();
  view.valences = &*valences;
  view.ring_info = &slot;
  const std::vector<TautomerScoreTerm> none;
  EXPECT_EQ(score::tautomer_score(view, none)->substructure, 0);
  // The pattern lacks its closing bracket and cannot be parsed. Such a term adds nothing, so its 5
  // points do not count, and the call still succeeds.
  const std::vector<TautomerScoreTerm> broken{score_term_from_smarts("bad", "[C", 5)};
  EXPECT_EQ(score::tautomer_score(view, broken)->substructure, 0);
  // Given no ring record, ring_score returns an error instead of finding the rings itself.
  auto plain = score::ring_score(m.parts.topology, nullptr);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().message(), "tautomer score requires retained SymmSSSR cache");
}

}  // namespace
}  // namespace brevantis::tautomers
