#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "double_stereo_fixtures.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::stereo::double_stereo {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using testing::configuration;
using testing::detect;
using testing::Mol;
using testing::rings_of;

// F0-C1=C2-F3 with the double bond as bond 1.
Mol difluoroethene(BondStereo stereo = BondStereo::None, std::vector<size_t> refs = {}) {
  Mol m;
  const size_t f0 = m.atom(9), c1 = m.atom(), c2 = m.atom(), f3 = m.atom(9);
  m.bond(f0, c1);
  m.double_bond(c1, c2, stereo, refs);
  m.bond(c2, f3);
  return m;
}

model::Conformer3D conformer_of(std::vector<model::Point3D> rows, uint64_t id = 0) {
  model::Conformer3D c;
  c.id = id;
  c.is_3d = true;
  c.coordinates = std::move(rows);
  return c;
}

TEST(ClearSingleBondDirFlags, ResetsSingleBondsAndKeepsWavyMeaning) {
  Mol m;
  for (int i = 0; i < 8; ++i) m.atom();
  const BondDirection all[] = {BondDirection::BeginWedge,   BondDirection::BeginDash,
                               BondDirection::EndDownRight, BondDirection::EndUpRight,
                               BondDirection::EitherDouble, BondDirection::Unknown};
  for (size_t i = 0; i < 6; ++i) m.bond(i, i + 1, BondOrder::Single, all[i]);
  const size_t aromatic = m.bond(6, 7, BondOrder::Aromatic, BondDirection::EndUpRight);
  for (bool only_wedge : {false, true}) {
    SCOPED_TRACE(only_wedge);
    auto out = clear_single_bond_dir_flags(m.build(), only_wedge);
    ASSERT_TRUE(out.has_value());
    const auto& bonds = out->bonds();
    for (size_t i = 0; i < 6; ++i) {
      const bool kept =
          only_wedge && (all[i] == BondDirection::EndDownRight || all[i] == BondDirection::EndUpRight);
      EXPECT_EQ(bonds[i].direction, kept ? all[i] : BondDirection::None) << i;
      EXPECT_EQ(bonds[i].properties.contains(kUnknownStereoKey), all[i] == BondDirection::Unknown) << i;
    }
    EXPECT_EQ(*bonds[5].properties.get(kUnknownStereoKey), model::properties::PropertyValue::from_int(1));
    EXPECT_EQ(bonds[aromatic].direction, BondDirection::EndUpRight);
  }
}

// The clearing made in place leaves untouched a topology in which it finds
// no direction to clear: every topology must come out of it as out of the
// general clearing, which opens the rows whatever they hold.
TEST(ClearSingleBondDirFlags, InPlaceClearingMatchesTheGeneralClearing) {
  struct Case {
    const char* what;
    BondOrder order;
    BondDirection direction;
    // Whether the clearing changes the topology, with `only_wedge_flags`
    // off and on.
    bool changes;
    bool changes_only_wedge;
  };
  const Case cases[] = {
      {"plain bonds", BondOrder::Single, BondDirection::None, false, false},
      {"wedge", BondOrder::Single, BondDirection::BeginWedge, true, true},
      {"hash", BondOrder::Single, BondDirection::BeginDash, true, true},
      {"wavy single bond", BondOrder::Single, BondDirection::Unknown, true, true},
      {"either-double mark on a single bond", BondOrder::Single, BondDirection::EitherDouble, true, true},
      {"slash", BondOrder::Single, BondDirection::EndUpRight, true, false},
      {"backslash", BondOrder::Single, BondDirection::EndDownRight, true, false},
      {"aromatic bond with a wedge", BondOrder::Aromatic, BondDirection::BeginWedge, false, false},
      {"double bond with a slash", BondOrder::Double, BondDirection::EndUpRight, false, false},
  };
  for (const Case& c : cases) {
    // F0-C1=C2-F3 with the case's bond from F3 to a fifth carbon.
    Mol m = difluoroethene();
    m.atom();
    m.bond(3, 4, c.order, c.direction);
    const model::TopologyBlock input = m.build();
    for (const bool only_wedge : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (only_wedge ? ", only wedge flags" : ""));
      model::TopologyBlock in_place = input.clone();
      ASSERT_TRUE(clear_single_bond_dir_flags_in_place(in_place, only_wedge).has_value());
      auto general = clear_single_bond_dir_flags(input.clone(), only_wedge);
      ASSERT_TRUE(general.has_value());
      EXPECT_EQ(in_place, *general);
      EXPECT_EQ(in_place != input, only_wedge ? c.changes_only_wedge : c.changes);
    }
  }
}

TEST(DetectBondStereo, DirectionsFromLabelsDescribeTheLabel) {
  // F/C=C/F is E: the bond F0->C1 and the bond C2->F3 both read "/".
  auto e = detect(difluoroethene(BondStereo::E, {0, 3}).build());
  EXPECT_EQ(e.topology.bond(BondId(0)).direction, BondDirection::EndUpRight);
  EXPECT_EQ(e.topology.bond(BondId(2)).direction, BondDirection::EndUpRight);
  EXPECT_FALSE(e.stereo_any_set);

  struct Case {
    const char* name;
    BondStereo stereo;
    const char* between_fluorines;
  };
  const Case cases[] = {{"E", BondStereo::E, "trans"},
                        {"Z", BondStereo::Z, "cis"},
                        {"Trans", BondStereo::Trans, "trans"},
                        {"Cis", BondStereo::Cis, "cis"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = detect(difluoroethene(c.stereo, {0, 3}).build());
    EXPECT_EQ(configuration(out.topology, 1, 0, 3), c.between_fluorines);
  }
}

TEST(DetectBondStereo, LabelReferencesThatAreNotTheCarriersFlipTheConfiguration) {
  // Cl4 and F0 on C1; the label is Z between Cl4 and F3, so F0 and F3 are
  // trans. The first carrier at C1 is F0's bond; Cl4's bond gets the
  // opposite direction.
  Mol m = difluoroethene(BondStereo::Z, {4, 3});
  m.bond(1, m.atom(17));
  auto out = detect(m.build());
  EXPECT_EQ(configuration(out.topology, 1, 0, 3), "trans");
  EXPECT_EQ(configuration(out.topology, 1, 4, 3), "cis");
}

TEST(DetectBondStereo, DirectionsFromCoordinates) {
  struct Case {
    const char* name;
    std::vector<model::Point3D> rows;
    const char* expected;
  };
  const Case cases[] = {
      {"planar trans", {{-1, 1, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, -1, 0}}, "trans"},
      {"planar cis", {{-1, 1, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, 1, 0}}, "cis"},
      {"twisted towards trans", {{-1, 1, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, -0.3, -1}}, "trans"},
      {"twisted towards cis", {{-1, 1, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, 0.3, 1}}, "cis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The label disagrees on purpose: geometry wins when a conformer is given.
    const model::Conformer3D conformer = conformer_of(c.rows);
    auto out = detect(difluoroethene(BondStereo::Z, {0, 3}).build(), &conformer);
    EXPECT_EQ(configuration(out.topology, 1, 0, 3), c.expected);
  }
}

TEST(DetectBondStereo, LinearNeighbourFallsBackToSecondCarrierOrMarksAny) {
  // A neighbour in line with the double bond says nothing about the
  // configuration.
  {
    const model::Conformer3D conformer = conformer_of({{-1, 0, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, -1, 0}});
    auto out = detect(difluoroethene().build(), &conformer);
    const model::Bond& db = out.topology.bond(BondId(1));
    EXPECT_TRUE(out.stereo_any_set);
    EXPECT_EQ(db.stereo, BondStereo::Any);
    EXPECT_EQ(db.stereo_atoms, (std::vector<AtomId>{AtomId(0), AtomId(3)}));
    EXPECT_EQ(out.topology.bond(BondId(0)).direction, BondDirection::None);
  }
  {
    Mol m = difluoroethene();
    m.bond(1, m.atom(17));  // Cl4 on C1, bent away from the axis
    const model::Conformer3D conformer =
        conformer_of({{-1, 0, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, -1, 0}, {-1, -1, 0}});
    auto out = detect(m.build(), &conformer);
    EXPECT_FALSE(out.stereo_any_set);
    EXPECT_EQ(configuration(out.topology, 1, 4, 3), "cis");
  }
}

TEST(DetectBondStereo, ConjugatedDieneSharesTheMiddleBondConsistently) {
  // C0-C1=C2-C3=C4-C5; the second double bond is handled first (larger
  // key) and the first follows through the shared bond C2-C3, which it
  // must respect. Written reversed (C2=C1), the shared bond sits at the
  // first double bond's begin atom instead of its end atom.
  struct Case {
    BondStereo first;
    BondStereo second;
    bool reversed;
  };
  const BondStereo labels[] = {BondStereo::E, BondStereo::Z};
  std::vector<Case> cases;
  for (BondStereo a : labels)
    for (BondStereo b : labels)
      for (bool r : {false, true}) cases.push_back({a, b, r});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(model::enum_name(c.first)) + " " + std::string(model::enum_name(c.second)) +
                 (c.reversed ? " reversed" : ""));
    Mol m;
    for (int i = 0; i < 6; ++i) m.atom();
    m.bond(0, 1);
    if (c.reversed) {
      m.double_bond(2, 1, c.first, {3, 0});
    } else {
      m.double_bond(1, 2, c.first, {0, 3});
    }
    m.bond(2, 3);
    m.double_bond(3, 4, c.second, {2, 5});
    m.bond(4, 5);
    auto out = detect(m.build());
    const char* first = c.first == BondStereo::E ? "trans" : "cis";
    const char* second = c.second == BondStereo::E ? "trans" : "cis";
    EXPECT_EQ(configuration(out.topology, 1, 0, 3), first);
    EXPECT_EQ(configuration(out.topology, 3, 2, 5), second);
  }
}

TEST(DetectBondStereo, DoubleBondWithLargerKeyIsHandledFirst) {
  // C0-C1=C2-C3=C4-C5, both Z. Bond 3 (neighbours 2 and 4) outranks bond 1
  // (neighbours 0 and 2), so it directs the shared bond C2->C3 first, from
  // C3's side: "/". Handled in bond order, bond 1 would have made it "\".
  Mol m;
  for (int i = 0; i < 6; ++i) m.atom();
  m.bond(0, 1);
  m.double_bond(1, 2, BondStereo::Z, {0, 3});
  m.bond(2, 3);
  m.double_bond(3, 4, BondStereo::Z, {2, 5});
  m.bond(4, 5);
  auto out = detect(m.build());
  EXPECT_EQ(out.topology.bond(BondId(2)).direction, BondDirection::EndUpRight);
  EXPECT_EQ(configuration(out.topology, 1, 0, 3), "cis");
}

TEST(DetectBondStereo, LongPolyeneIsFollowedToTheEnd) {
  // Directions spread from one double bond along the whole chain; labels
  // alternate so that every bond is checked on its own.
  const size_t k = 5000;
  Mol m;
  for (size_t i = 0; i < 2 * k + 2; ++i) m.atom();
  for (size_t i = 0; i + 1 < 2 * k + 2; ++i) {
    if (i % 2 == 1) {
      m.double_bond(i, i + 1, (i / 2) % 3 == 0 ? BondStereo::Z : BondStereo::E, {i - 1, i + 2});
    } else {
      m.bond(i, i + 1);
    }
  }
  auto out = detect(m.build());
  for (size_t i = 1; i < 2 * k + 1; i += 2) {
    ASSERT_EQ(configuration(out.topology, i, i - 1, i + 2), (i / 2) % 3 == 0 ? "cis" : "trans") << i;
  }
}

TEST(DetectBondStereo, CandidateSelection) {
  // A ring double bond labelled Z between its ring neighbours.
  auto ring = [](size_t size) {
    Mol m;
    for (size_t i = 0; i < size; ++i) m.atom();
    m.double_bond(0, 1, BondStereo::Z, {size - 1, 2});
    for (size_t i = 1; i < size; ++i) m.bond(i, (i + 1) % size);
    return m;
  };
  EXPECT_EQ(configuration(detect(ring(7).build()).topology, 0, 6, 2), "none");
  EXPECT_EQ(configuration(detect(ring(8).build()).topology, 0, 7, 2), "cis");

  Mol any = difluoroethene(BondStereo::Any, {0, 3});
  Mol either = difluoroethene(BondStereo::E, {0, 3});
  either.bonds[1].direction = BondDirection::EitherDouble;
  Mol terminal;  // C0=C1-F2: one end has no other neighbour
  terminal.atom();
  terminal.atom();
  terminal.atom(9);
  terminal.double_bond(0, 1);
  terminal.bond(1, 2);
  for (const Mol* m : {&any, &either, &terminal}) {
    const model::TopologyBlock t = m->build();
    auto out = detect(t);
    EXPECT_EQ(out.topology, t);
    EXPECT_FALSE(out.stereo_any_set);
  }
}

// The ring rule read in place agrees with the smallest ring through each
// bond: a bond shared by a ring too small and one large enough is out,
// whichever of its rings is listed first.
TEST(MayCarryDoubleStereo, RingRuleFollowsTheSmallestRingThrough) {
  // An eight-membered ring over atoms 0..7 with the double bond 0=1, and
  // a second ring of `fused` atoms sharing that bond (none for 0).
  auto fused_ring = [](size_t fused) {
    Mol m;
    for (size_t i = 0; i < 8; ++i) m.atom();
    m.double_bond(0, 1);
    for (size_t i = 1; i < 8; ++i) m.bond(i, (i + 1) % 8);
    if (fused > 0) {
      size_t previous = 1;
      for (size_t i = 2; i < fused; ++i) {
        const size_t next = m.atom();
        m.bond(previous, next);
        previous = next;
      }
      m.bond(previous, 0);
    }
    return m;
  };
  const struct {
    const char* name;
    size_t fused;
    bool carries;
  } cases[] = {{"eight alone", 0, true}, {"fused to a five", 5, false}, {"fused to a nine", 9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock t = fused_ring(c.fused).build();
    const rings::RingInfo rings = rings_of(t);
    EXPECT_EQ(may_carry_double_stereo(t, t.bonds()[0], &rings), c.carries);
    for (const model::Bond& b : t.bonds()) {
      const bool open = may_carry_double_stereo(t, b, nullptr);
      const bool large = rings.num_bond_rings(b.id.value) == 0 || rings.min_bond_ring_size(b.id.value) >= 8;
      EXPECT_EQ(may_carry_double_stereo(t, b, &rings), open && large) << b.id.value;
    }
  }
}

// The scan for the next candidate stops where asking each bond in turn
// first says yes, from every start, with rings and without: over double
// bonds in a small ring and a large one, terminal, marked either way and
// plain in a chain. With the large ring left open every ring is small,
// which the scan tells apart from the rings' sizes. Bonds past the rings'
// rows lie in no ring.
TEST(MayCarryDoubleStereo, NextCandidateIsTheFirstBondAskingEachInTurnAccepts) {
  for (const bool large_ring : {true, false}) {
    Mol m;
    for (size_t i = 0; i < 5; ++i) m.atom();
    m.double_bond(0, 1);
    for (size_t i = 1; i < 5; ++i) m.bond(i, (i + 1) % 5);
    const size_t large = m.atom();
    for (size_t i = 1; i < 8; ++i) m.atom();
    for (size_t i = 0; i < 8; ++i) {
      if (i == 3) {
        m.double_bond(large + i, large + (i + 1) % 8);
      } else if (large_ring || i != 7) {
        m.bond(large + i, large + (i + 1) % 8);
      }
    }
    m.bond(2, large);
    size_t previous = large + 4;
    const auto chain_double = [&](BondStereo stereo, BondDirection direction) {
      const size_t a = m.atom(), b = m.atom();
      m.bond(previous, a);
      m.bonds[m.double_bond(a, b, stereo)].direction = direction;
      previous = b;
    };
    chain_double(BondStereo::Any, BondDirection::None);
    m.double_bond(previous, m.atom(8));
    chain_double(BondStereo::None, BondDirection::EitherDouble);
    chain_double(BondStereo::None, BondDirection::None);
    m.bond(previous, m.atom());
    // Rings perceived before the last bonds were added, as before explicit
    // hydrogens are: their rows end before the topology's.
    const rings::RingInfo earlier = rings_of(m.build());
    chain_double(BondStereo::None, BondDirection::None);
    const model::TopologyBlock t = m.build();
    const rings::RingInfo rings = rings_of(t);
    size_t accepted = 0;
    for (const rings::RingInfo* known : {static_cast<const rings::RingInfo*>(nullptr), &rings, &earlier}) {
      for (size_t from = 0; from <= t.bond_count(); ++from) {
        size_t expected = from;
        while (expected < t.bond_count() && !may_carry_double_stereo(t, t.bonds()[expected], known)) ++expected;
        EXPECT_EQ(next_double_stereo_candidate(t, known, from), expected)
            << from << (known ? " with rings" : "") << (large_ring ? ", large ring" : ", small rings");
        if (expected < t.bond_count()) ++accepted;
      }
    }
    EXPECT_GT(accepted, 0u);
  }
}

TEST(DetectBondStereo, WedgedNeighboursAreCountedButNeverDirected) {
  Mol m = difluoroethene(BondStereo::E, {0, 3});
  m.bonds[0].direction = BondDirection::BeginWedge;
  m.bond(1, m.atom(17));
  auto out = detect(m.build());
  EXPECT_EQ(out.topology.bond(BondId(0)).direction, BondDirection::BeginWedge);
  EXPECT_NE(out.topology.bond(BondId(3)).direction, BondDirection::None);
  EXPECT_EQ(configuration(out.topology, 1, 4, 3), "cis");
}

TEST(DetectBondStereo, WavyNeighbourBonds) {
  auto wavy = [](bool from_double_bond_atom, bool with_property) {
    Mol m = difluoroethene(BondStereo::E, {0, 3});
    model::Bond& b = m.bonds[0];
    if (from_double_bond_atom) std::swap(b.begin, b.end);
    b.direction = BondDirection::Unknown;
    if (with_property) {
      EXPECT_TRUE(b.properties.insert(kUnknownStereoKey, model::properties::PropertyValue::from_int(1)));
    }
    return m.build();
  };
  // Drawn from the double-bond atom with the mark: the bond is left alone.
  {
    const model::TopologyBlock t = wavy(true, true);
    auto out = detect(t);
    EXPECT_EQ(out.topology, t);
    EXPECT_FALSE(out.stereo_any_set);
  }
  // Otherwise the wavy bond is seen when directions are set: stereo Any.
  for (auto [from_atom, prop] : {std::pair{false, true}, std::pair{true, false}}) {
    auto out = detect(wavy(from_atom, prop));
    EXPECT_TRUE(out.stereo_any_set);
    EXPECT_EQ(out.topology.bond(BondId(1)).stereo, BondStereo::Any);
    EXPECT_EQ(out.topology.bond(BondId(2)).direction, BondDirection::None);
  }
  // As after reading input: clearing turns the wavy bond into a mark, and
  // detection then gives the double bond stereo Any.
  auto cleared = clear_single_bond_dir_flags(wavy(false, false), false);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->bond(BondId(0)).direction, BondDirection::None);
  auto out = detect(*cleared);
  EXPECT_TRUE(out.stereo_any_set);
  EXPECT_EQ(out.topology.bond(BondId(1)).stereo, BondStereo::Any);
}

TEST(DetectBondStereo, UnreadableUnknownStereoMarkFails) {
  Mol m = difluoroethene(BondStereo::E, {0, 3});
  std::swap(m.bonds[0].begin, m.bonds[0].end);
  m.bonds[0].direction = BondDirection::Unknown;
  ASSERT_TRUE(m.bonds[0].properties.insert(kUnknownStereoKey, model::properties::PropertyValue::from_double(1.0)));
  const model::TopologyBlock t = m.build();
  auto out = detect_bond_stereochemistry(t, rings_of(t), nullptr);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), "InvalidPropertyKind");
  EXPECT_EQ(out.error().message(),
            "property _UnknownStereo has invalid kind Double at atom None bond Some(BondId(0))");
}

TEST(DetectBondStereo, RingInformationAndConformerChecks) {
  const model::TopologyBlock base = difluoroethene(BondStereo::E, {0, 3}).build();
  rings::RingInfo sssr = rings::RingInfo::new_(rings::RingFindType::Sssr, base.atom_count(), base.bond_count());

  auto run = [](const model::TopologyBlock& t, const rings::RingInfo& info,
                const model::Conformer3D* c = nullptr) { return detect_bond_stereochemistry(t, info, c); };
  EXPECT_EQ(run(base, rings::RingInfo{}).error().message(), "ring information is not initialized");

  // Not ring families: perceived afresh and handed back.
  auto fresh = run(base, sssr);
  ASSERT_TRUE(fresh.has_value());
  ASSERT_TRUE(fresh->ring_info.has_value());
  EXPECT_EQ(fresh->ring_info->find_type, rings::RingFindType::SymmetrizedSssr);
  EXPECT_FALSE(run(base, rings_of(base))->ring_info.has_value());

  // Hydrogens appended after the rings were perceived are accepted; a
  // carbon, or a hydrogen with two bonds, is not.
  Mol with_h = difluoroethene(BondStereo::E, {0, 3});
  with_h.bond(1, with_h.atom(1));
  EXPECT_TRUE(run(with_h.build(), sssr).has_value());
  Mol with_c = difluoroethene(BondStereo::E, {0, 3});
  with_c.bond(1, with_c.atom(6));
  EXPECT_EQ(run(with_c.build(), sssr).error().message(), "ring atom rows have length 4, expected 5");
  Mol bridged_h = difluoroethene(BondStereo::E, {0, 3});
  const size_t h = bridged_h.atom(1);
  bridged_h.bond(1, h);
  bridged_h.bond(2, h);
  EXPECT_EQ(run(bridged_h.build(), sssr).error().kind(), "RingRowCount");

  // Rows that name an appended atom no longer describe the ring-bearing
  // part of the molecule.
  Mol ring;
  for (size_t i = 0; i < 8; ++i) ring.atom();
  ring.double_bond(0, 1, BondStereo::Z, {7, 2});
  for (size_t i = 1; i < 8; ++i) ring.bond(i, (i + 1) % 8);
  auto listed = rings::RingInfo::from_ring_lists(8, 8, {{0, 1, 2, 3, 4, 5, 6, 7}}, {{0, 1, 2, 3, 4, 5, 6, 7}});
  ASSERT_TRUE(listed.has_value());
  ring.bond(3, ring.atom(1));
  const model::TopologyBlock ring_h = ring.build();
  EXPECT_TRUE(run(ring_h, *listed).has_value());
  listed->atom_rings.row_mut(0)[0] = 8;
  EXPECT_EQ(run(ring_h, *listed).error().message(), "ring atom rows have length 8, expected 9");

  const model::Conformer3D short_rows = conformer_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 7);
  auto bad = run(base, rings_of(base), &short_rows);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), "InvalidConformer");
  EXPECT_EQ(bad.error().message(), "invalid conformer: 3D conformer 7 has 3 coordinate rows, expected 4");
}

}  // namespace
}  // namespace brevantis::stereo::double_stereo
