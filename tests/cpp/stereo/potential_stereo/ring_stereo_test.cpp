/*
 * Checks how tagged ring centres are related to each other, through ring_stereo_relations and
 * through legacy_ring_stereo, which reports retained atoms and property assignments instead.
 * Molecules are prepared from SMILES first and then given tags or stored properties, so those
 * edits do not pass through sanitization. CIP ranks are computed afterwards from the edited
 * topology and handed in with the hydrogen counts and rings. Apart from one deliberately short
 * list, the ranks therefore cover the whole molecule.
 */
#include "model/properties/property_errors.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stereo_molecules.hpp"
#include "model/properties/cip_stored.hpp"
#include "model/properties/property_value.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::stereo::potential_stereo {
namespace {

using model::ChiralTag;
using testing::prepare;
using testing::Prepared;
using testing::with_atom;

// The molecule with the given chiral tags set (atom, tag).
Prepared tagged(const char* smiles, std::initializer_list<std::pair<size_t, ChiralTag>> tags) {
  Prepared m = prepare(smiles);
  // Each pass moves the topology into with_atom and takes the rebuilt one back. Valences and rings
  // from prepare are kept, since a tag changes neither atoms nor bonds.
  for (const auto& [atom, tag] : tags) {
    m.topology =
        with_atom(std::move(m.topology), atom, [tag](model::Atom& a) { a.properties.chiral_tag = tag; });
  }
  return m;
}

std::vector<uint32_t> cip_ranks_of(const Prepared& m) {
  auto ranks = cip_ranks::rank_atoms_by_cip_invariants(m.topology, m.valences);
  // The message is streamed only when the expectation fails, so error() is not read on a success.
  // After a failure the empty list lets the calling test run on.
  EXPECT_TRUE(ranks.has_value()) << ranks.error().message();
  return ranks ? *ranks : std::vector<uint32_t>{};
}

std::vector<RingStereoRelation> relations_of(const Prepared& m) {
  auto relations = ring_stereo_relations(m.topology, m.valences.implicit_hydrogens, m.rings, cip_ranks_of(m));
  // An error also yields an empty list, which would equal the cases that expect no relations; this
  // expectation is what still fails the test then.
  EXPECT_TRUE(relations.has_value()) << relations.error().message();
  return relations ? *relations : std::vector<RingStereoRelation>{};
}

// A relation has a direction, so a mutual pair is written twice, as rel(1, 4, ...) and rel(4, 1,
// ...).
RingStereoRelation rel(size_t a, size_t b, bool same) {
  return RingStereoRelation{AtomId(a), AtomId(b), same};
}

constexpr const char* kDimethylCyclohexane = "CC1CCC(C)CC1";  // ring carbons 1 and 4 carry the methyls

TEST(RingStereo, RelatesTaggedRingCentresByOrientation) {
  struct Case {
    const char* name;
    Prepared molecule;
    std::vector<RingStereoRelation> relations;
  };
  // Rows are expected by first atom, then by partner. With Cw on atoms 1 and 3 and Ccw on 6, the
  // pair 1 and 3 is the same and both pairs with 6 are opposite, which gives six rows for three
  // centres.
  const Case cases[] = {
      {"1,4-dimethylcyclohexane, same tags",
       tagged(kDimethylCyclohexane, {{1, ChiralTag::TetrahedralCw}, {4, ChiralTag::TetrahedralCw}}),
       {rel(1, 4, true), rel(4, 1, true)}},
      {"1,4-dimethylcyclohexane, opposite tags",
       tagged(kDimethylCyclohexane, {{1, ChiralTag::TetrahedralCw}, {4, ChiralTag::TetrahedralCcw}}),
       {rel(1, 4, false), rel(4, 1, false)}},
      // Every centre of a ring system is related to every other one.
      {"1,3,5-trimethylcyclohexane",
       tagged("CC1CC(C)CC(C)C1",
              {{1, ChiralTag::TetrahedralCw}, {3, ChiralTag::TetrahedralCw}, {6, ChiralTag::TetrahedralCcw}}),
       {rel(1, 3, true), rel(1, 6, false), rel(3, 1, true), rel(3, 6, false), rel(6, 1, false),
        rel(6, 3, false)}},
      // A tertiary amine nitrogen outside a three-membered ring is no partner.
      {"N-methylpiperidine",
       tagged("CN1CCC(C)CC1", {{1, ChiralTag::TetrahedralCw}, {4, ChiralTag::TetrahedralCw}}),
       {}},
      // Two ring centres in separate rings are not related.
      {"two rings",
       tagged("CC1CCCCC1.CC1CCCCC1", {{1, ChiralTag::TetrahedralCw}, {8, ChiralTag::TetrahedralCw}}),
       {}},
      // A centre whose own ring neighbours differ (C1 of 1,2-dimethylcyclohexane
      // is a centre on its own) is not ring stereo.
      {"1,2-dimethylcyclohexane",
       tagged("CC1CCCCC1C", {{1, ChiralTag::TetrahedralCw}, {6, ChiralTag::TetrahedralCw}}),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(relations_of(c.molecule), c.relations) << c.name;
}

TEST(RingStereo, CleaningModeReportsRetentionAndAssignments) {
  Prepared m = tagged(kDimethylCyclohexane, {{1, ChiralTag::TetrahedralCw}, {4, ChiralTag::TetrahedralCcw}});
  // Ring information without families is replaced by the families.
  auto result =
      legacy_ring_stereo(m.topology, m.valences.implicit_hydrogens, rings::RingInfo{}, cip_ranks_of(m), false);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // One flag for each of the eight atoms, set at the two methyl-bearing ring carbons 1 and 4.
  EXPECT_EQ(result->retain, (std::vector<bool>{false, true, false, false, true, false, false, false}));
  // Stored references count atoms from 1 and carry the orientation in their sign, which leaves no
  // use for 0. The tags here are opposite, so atom 4 stores -2 for atom 1 and atom 1 stores -5 for
  // atom 4. The comparison is by position: both Candidate entries come first, then the lists.
  const std::vector<RingStereoAssignment> expected{
      {AtomId(1), RingStereoKey::Candidate, true, true},
      {AtomId(4), RingStereoKey::Candidate, true, true},
      {AtomId(4), RingStereoKey::Atoms, std::vector<int32_t>{-2}, true},
      {AtomId(1), RingStereoKey::Atoms, std::vector<int32_t>{-5}, true},
  };
  EXPECT_EQ(result->assignments, expected);
  // In this mode the pair is reported through the assignments alone.
  EXPECT_TRUE(result->relations.empty());
}

TEST(RingStereo, StoredPropertiesSteerTheAnalysis) {
  // Kept const and copied for each scenario, so that one stored property cannot leak into the
  // next.
  const Prepared both =
      tagged(kDimethylCyclohexane, {{1, ChiralTag::TetrahedralCw}, {4, ChiralTag::TetrahedralCw}});
  // A stored "not a candidate" wins over the neighbours.
  Prepared refused = both;
  refused.topology = with_atom(std::move(refused.topology), 4, [](model::Atom& a) {
    (void)a.properties.props.insert("_ringStereochemCand", model::properties::PropertyValue::from_bool(false));
  });
  // Refusing atom 4 also leaves atom 1 without a partner, so both directions disappear.
  EXPECT_TRUE(relations_of(refused).empty());
  // An atom with a CIP label is neither examined nor a partner.
  Prepared labelled = both;
  labelled.topology = with_atom(std::move(labelled.topology), 1, [](model::Atom& a) {
    (void)a.properties.props.insert(model::properties::kCipCodeKey, model::properties::PropertyValue::from_str("R"));
  });
  EXPECT_TRUE(relations_of(labelled).empty());
  // A stored list is extended, not replaced.
  Prepared stored = both;
  stored.topology = with_atom(std::move(stored.topology), 4, [](model::Atom& a) {
    (void)a.properties.props.insert("_ringStereoAtoms", model::properties::PropertyValue::from_int_vector({-3}));
  });
  // The stored -3 means atom 2 with opposite orientation. It adds a row from atom 4 only, with no
  // row back from atom 2, and the computed pair with atom 1 stays.
  EXPECT_EQ(relations_of(stored),
            (std::vector<RingStereoRelation>{rel(1, 4, true), rel(4, 1, true), rel(4, 2, false)}));
}

TEST(RingStereo, MalformedStoredValuesAreErrors) {
  const Prepared both =
      tagged(kDimethylCyclohexane, {{1, ChiralTag::TetrahedralCw}, {4, ChiralTag::TetrahedralCw}});
  // Calls ring_stereo_relations directly because relations_of would record the expected error as a
  // test failure. An unexpected success returns "ok", which then shows up as a mismatch with the
  // message.
  auto with_prop = [&](size_t atom, const char* key, model::properties::PropertyValue value) {
    Prepared m = both;
    m.topology = with_atom(std::move(m.topology), atom,
                           [&](model::Atom& a) { (void)a.properties.props.insert(key, value); });
    auto result = ring_stereo_relations(m.topology, m.valences.implicit_hydrogens, m.rings, cip_ranks_of(m));
    return result ? std::string("ok") : result.error().message();
  };
  // Text is refused by its kind even though it reads as a number.
  EXPECT_EQ(with_prop(4, "_ringStereoAtoms", model::properties::PropertyValue::from_str("5")),
            "atom 4 property _ringStereoAtoms has invalid kind String");
  EXPECT_EQ(with_prop(1, "_ringStereochemCand", model::properties::PropertyValue::from_int(1)),
            "atom 1 property _ringStereochemCand has invalid kind Int");
  EXPECT_EQ(with_prop(4, "_ringStereoAtoms", model::properties::PropertyValue::from_int_vector({0})),
            "atom 4 has invalid ring stereo reference 0");
  // The molecule has eight atoms, so valid references run from 1 to 8 in size; 9 would be index 8,
  // one past the end.
  EXPECT_EQ(with_prop(1, "_ringStereoAtoms", model::properties::PropertyValue::from_int_vector({9})),
            "atom 1 has invalid ring stereo reference 9");
  // A listed partner that knows no partner of its own.
  EXPECT_EQ(with_prop(1, "_ringStereoAtoms", model::properties::PropertyValue::from_int_vector({3})),
            "atom 2 has no other ring atoms");
  // Ranks that do not cover the neighbours are refused, not read past.
  auto short_ranks = ring_stereo_relations(both.topology, both.valences.implicit_hydrogens, both.rings,
                                           std::vector<uint32_t>{0, 1});
  ASSERT_FALSE(short_ranks.has_value());
  // Two ranks cover atoms 0 and 1. Atom 2, a ring neighbour of the tagged atom 1, is the one
  // reported as lacking a rank.
  EXPECT_EQ(short_ranks.error().message(), "atom 2 is out of range for 2 atoms");
}

}  // namespace
}  // namespace brevantis::stereo::potential_stereo
