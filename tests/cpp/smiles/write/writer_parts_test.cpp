#include <gtest/gtest.h>

#include <algorithm>

#include "model/properties/property_errors.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/write/canon_writer.hpp"
#include "smiles/write/smiles_text.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_kekule.hpp"
#include "valence/valence.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles::writer {
namespace {

using model::BondOrder;
using testing::parse_topology;

model::TopologyBlock graph(size_t atom_count, std::vector<std::tuple<uint32_t, uint32_t, BondOrder>> edges) {
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < atom_count; ++i)
    atoms.push_back(model::Atom::new_(AtomId(static_cast<uint32_t>(i)), 6));
  std::vector<model::Bond> bonds;
  for (auto [a, b, order] : edges) {
    bonds.push_back(
        model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())), AtomId(a), AtomId(b), order));
  }
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

TEST(WriterHelpers, ComponentsInOrderOfTheirLowestAtom) {
  using Lists = std::vector<std::vector<size_t>>;
  auto lists = [](const Components& c) {
    Lists out;
    for (std::span<const size_t> atoms : c) out.emplace_back(atoms.begin(), atoms.end());
    return out;
  };
  const auto t = graph(5, {{0, 3, BondOrder::Single}, {3, 4, BondOrder::Single}, {1, 2, BondOrder::Zero}});
  EXPECT_EQ(lists(connected_components(t.adjacency(), 5)), (Lists{{0, 3, 4}, {1, 2}}));
  EXPECT_EQ(lists(connected_components(graph(1, {}).adjacency(), 1)), (Lists{{0}}));
  // A value reused for a smaller molecule keeps nothing of the larger one.
  Components reused;
  reused.compute(t.adjacency(), 5);
  reused.compute(graph(2, {}).adjacency(), 2);
  EXPECT_EQ(lists(reused), (Lists{{0}, {1}}));
  // One component lists every atom, also between molecules of other shapes.
  const auto chain = graph(3, {{0, 1, BondOrder::Single}, {1, 2, BondOrder::Single}});
  reused.compute(chain.adjacency(), 3);
  EXPECT_EQ(lists(reused), (Lists{{0, 1, 2}}));
  reused.compute(t.adjacency(), 5);
  EXPECT_EQ(lists(reused), (Lists{{0, 3, 4}, {1, 2}}));
  reused.compute(graph(2, {{1, 0, BondOrder::Single}}).adjacency(), 2);
  EXPECT_EQ(lists(reused), (Lists{{0, 1}}));
}

TEST(WriterHelpers, RingBondFlagsSkipNonEdges) {
  auto flags = [](BondOrder closing) {
    const auto t = graph(
        4,
        {{0, 1, BondOrder::Single}, {1, 2, BondOrder::Single}, {2, 0, closing}, {2, 3, BondOrder::Single}});
    return cycle_bond_flags(t.bonds(), t.adjacency(), 4);
  };
  EXPECT_EQ(flags(BondOrder::Single), (std::vector<uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(flags(BondOrder::Ionic), (std::vector<uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(flags(BondOrder::Dative), (std::vector<uint8_t>{0, 0, 0, 0}));
  // A long ring is found without recursion.
  const auto ring = parse_topology("C1" + std::string(50000, 'C') + "C1");
  const auto ring_flags = cycle_bond_flags(ring.bonds(), ring.adjacency(), ring.atom_count());
  EXPECT_EQ(std::count(ring_flags.begin(), ring_flags.end(), 1), static_cast<ptrdiff_t>(ring.bond_count()));
}

TEST(WriterHelpers, OneSearchGivesComponentsAndCycleFlags) {
  using Lists = std::vector<std::vector<size_t>>;
  auto lists = [](const Components& c) {
    Lists out;
    for (std::span<const size_t> atoms : c) out.emplace_back(atoms.begin(), atoms.end());
    return out;
  };
  for (const char* smiles :
       {"C1CC1CC.C2CCC2", "CC(C1CC1)C1CC2CCC1C2", "C.C.O1CCOCC1.[Na+]", "c1ccccc1-c1ccccc1"}) {
    const auto t = parse_topology(smiles);
    Components combined;
    BridgeScratch scratch;
    std::vector<uint8_t> flags;
    ASSERT_TRUE(combined.compute_with_cycle_flags(t.bonds(), t.adjacency(), t.atom_count(), scratch, flags));
    EXPECT_EQ(lists(combined), lists(connected_components(t.adjacency(), t.atom_count()))) << smiles;
    EXPECT_EQ(flags, cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count())) << smiles;
  }
  // A bond that is no edge joins a fragment but not a ring: one search cannot
  // give both, and says so.
  const auto t = graph(3, {{0, 1, BondOrder::Single}, {1, 2, BondOrder::Zero}, {2, 0, BondOrder::Single}});
  Components combined;
  BridgeScratch scratch;
  std::vector<uint8_t> flags;
  EXPECT_FALSE(combined.compute_with_cycle_flags(t.bonds(), t.adjacency(), 3, scratch, flags));
}

// The molecule's smallest rings mark the bonds the bridge search finds on a
// cycle: fused, bridged, cage and spiro systems, rings joined by chains, and
// more than one fragment. A record of another kind, of another atom or bond
// count, or one not perceived, is not read, and the writer is told so
// beforehand.
TEST(WriterHelpers, RingRecordGivesTheBridgeSearchFlags) {
  for (const char* smiles : {"CCO", "C1CC1CC.C2CCC2", "CC(C1CC1)C1CC2CCC1C2", "C12C3C4C1C5C2C3C45",
                             "c1ccc2c(c1)[nH]c1ccccc12", "CC1CCC2(CC1)OCC1(CCOC1)O2", "c1ccccc1CCc1ccccc1"}) {
    const auto t = parse_topology(smiles);
    const std::vector<uint8_t> bridges = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
    rings::RingInfo families =
        rings::RingInfo::new_(rings::RingFindType::Other, t.atom_count(), t.bond_count());
    ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(t), families, false, false));
    rings::RingInfo smallest;
    ASSERT_TRUE(rings::assign_sssr_from_families(rings::RingGraphView::of_topology(t), families, smallest));
    const size_t n = t.atom_count();
    const size_t m = t.bond_count();
    std::vector<uint8_t> flags{9};
    ASSERT_TRUE(ring_record_gives_cycle_flags(&smallest, n, m)) << smiles;
    ASSERT_TRUE(cycle_flags_from_ring_record(&smallest, n, m, flags)) << smiles;
    EXPECT_EQ(flags, bridges) << smiles;
    const rings::RingInfo unperceived;
    const struct {
      const rings::RingInfo* record;
      size_t atoms;
      size_t bonds;
    } unread[] = {{&families, n, m}, {&smallest, n, m + 1}, {&smallest, n + 1, m}, {nullptr, n, m},
                  {&unperceived, n, m}};
    for (const auto& c : unread) {
      std::vector<uint8_t> untouched{9};
      EXPECT_FALSE(ring_record_gives_cycle_flags(c.record, c.atoms, c.bonds)) << smiles;
      EXPECT_FALSE(cycle_flags_from_ring_record(c.record, c.atoms, c.bonds, untouched)) << smiles;
      EXPECT_EQ(untouched, std::vector<uint8_t>{9});
    }
  }
}

// The one-word test of a bond's stereo marks agrees with the three fields
// read one by one, whatever the fields around them hold.
TEST(WriterHelpers, BondStereoMarksWordMatchesTheFields) {
  using model::BondDirection;
  using model::BondStereo;
  for (uint8_t d = 0; d <= static_cast<uint8_t>(BondDirection::Unknown); ++d) {
    for (uint8_t st = 0; st <= static_cast<uint8_t>(BondStereo::AtropCcw); ++st) {
      for (bool unknown : {false, true}) {
        for (bool neighbours_set : {false, true}) {
          model::Bond bond = model::Bond::new_(BondId(0), AtomId(0), AtomId(1),
                                               neighbours_set ? BondOrder::Aromatic : BondOrder::Single);
          bond.is_aromatic = bond.is_conjugated = neighbours_set;
          bond.rare_for_edit().temporary_flags = neighbours_set ? ~uint64_t{0} : 0;
          bond.direction = static_cast<BondDirection>(d);
          bond.stereo = static_cast<BondStereo>(st);
          bond.unknown_stereo = unknown;
          const bool marked = bond.direction != BondDirection::None || bond.stereo != BondStereo::None ||
                              bond.unknown_stereo;
          EXPECT_EQ(bond_stereo_marks(bond) != 0, marked) << int(d) << " " << int(st) << " " << unknown;
        }
      }
    }
  }
}

TEST(WriterRows, EditsStayInTheirOwnCopy) {
  const auto t = parse_topology("CC=O");
  WriterRows rows = WriterRows::from_block(t);
  EXPECT_EQ(rows.atoms.data(), t.atoms().data());
  rows.edit_atoms()[0].properties.rare_for_edit().atom_map = 7;
  rows.edit_bonds()[1].order = BondOrder::Single;
  EXPECT_EQ(rows.atoms[0].properties.rare().atom_map, 7u);
  EXPECT_EQ(rows.bonds[1].order, BondOrder::Single);
  EXPECT_FALSE(t.atoms()[0].properties.rare().atom_map.has_value());
  EXPECT_EQ(t.bonds()[1].order, BondOrder::Double);
  // A copy reads its own rows, never those of the value it was copied from.
  WriterRows copy = rows;
  copy.edit_atoms()[0].properties.rare_for_edit().atom_map = 8;
  EXPECT_EQ(rows.atoms[0].properties.rare().atom_map, 7u);
  EXPECT_EQ(copy.atoms[0].properties.rare().atom_map, 8u);
  EXPECT_EQ(copy.bonds[1].order, BondOrder::Single);
  EXPECT_NE(copy.bonds.data(), rows.bonds.data());
  // Rows kept for the next write read that molecule until it is edited.
  rows.assign_from(t);
  EXPECT_EQ(rows.atoms.data(), t.atoms().data());
  EXPECT_EQ(rows.bonds[1].order, BondOrder::Double);
}

TEST(WriterHelpers, ChiralPermutationAndBondTexts) {
  model::Atom atom = model::Atom::new_(AtomId(0), 6);
  EXPECT_EQ(*atom_chiral_permutation(atom), 0);
  atom.properties.rare_for_edit().chiral_permutation = 7;
  EXPECT_EQ(*atom_chiral_permutation(atom), 7);
  (void)atom.properties.props.insert("_chiralPermutation", model::properties::PropertyValue::from_str("12"));
  EXPECT_EQ(*atom_chiral_permutation(atom), 12);
  (void)atom.properties.props.insert("_chiralPermutation", model::properties::PropertyValue::from_str("x"));
  EXPECT_EQ(atom_chiral_permutation(atom).error().kind(), "WriterInt");
  const std::vector<std::string> texts{"-", "=", "#"};
  EXPECT_EQ(*bond_symbol_at(texts, 1).value(), "=");
  EXPECT_EQ(bond_symbol_at(texts, 3).error().message(),
            "source traversal bondSymbols index 3 is outside 3 entries");
}

std::vector<TraversalStackItem> stack_of(const model::TopologyBlock& t, size_t start,
                                         std::optional<std::span<const std::string>> symbols = std::nullopt) {
  const auto rows = WriterRows::from_block(t);
  TraversalState s;
  s.reset(t.atom_count(), t.bond_count());
  s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
  s.bond_symbols = symbols;
  EXPECT_TRUE(find_ring_closures(rows, start, s));
  std::fill(s.colors.begin(), s.colors.end(), 0);
  std::vector<TraversalStackItem> stack;
  EXPECT_TRUE(build_traversal_stack(rows, start, s, stack));
  return stack;
}

std::string kinds(const std::vector<TraversalStackItem>& stack) {
  std::string out;
  for (const auto& item : stack) out.push_back("AbR()"[item.kind]);
  return out;
}

// A kekulized copy's valences land on its source atoms, or nothing is
// written at all.
TEST(WriterKekule, CopyBackOfFragmentValences) {
  const valence::ValenceCache before{{1, 2, 3, 4}, {0, 1, 0, 1}};
  struct Case {
    const char* what;
    std::optional<valence::ValenceCache> copied;
    std::vector<size_t> sources;
    std::optional<valence::ValenceCache> after;  // none: fails
    const char* message;
  };
  const Case cases[] = {
      {"copied to its sources",
       valence::ValenceCache{{7, 8}, {2, 3}},
       {3, 1},
       valence::ValenceCache{{1, 8, 3, 7}, {0, 3, 0, 2}},
       ""},
      {"no valences",
       std::nullopt,
       {0},
       std::nullopt,
       "SMILES writer valence preparation failed: nonempty kekulized writer fragment returned no valence "
       "cache"},
      {"a list too short",
       valence::ValenceCache{{7, 8}, {2}},
       {0, 1},
       std::nullopt,
       "SMILES writer valence preparation failed: kekulized writer fragment valence dimensions or source "
       "mapping are invalid"},
      {"a source past the end, after a good one",
       valence::ValenceCache{{7, 8}, {2, 3}},
       {0, 4},
       std::nullopt,
       "SMILES writer valence preparation failed: kekulized writer fragment valence dimensions or source "
       "mapping are invalid"},
  };
  for (const Case& c : cases) {
    valence::ValenceCache working = before;
    auto r = writer::copy_back_fragment_valences(working, c.copied, c.sources);
    if (c.after) {
      EXPECT_TRUE(r) << c.what;
      EXPECT_EQ(working.explicit_valence, c.after->explicit_valence) << c.what;
      EXPECT_EQ(working.implicit_hydrogens, c.after->implicit_hydrogens) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message(), c.message) << c.what;
      EXPECT_EQ(working.explicit_valence, before.explicit_valence) << c.what;
    }
  }
}

TEST(Traversal, StackShapes) {
  EXPECT_EQ(kinds(stack_of(graph(1, {}), 0)), "A");
  EXPECT_EQ(kinds(stack_of(parse_topology("CCC"), 0)), "AbAbA");
  // The lower-ranked child is the branch; the last child continues the chain.
  const auto branched = stack_of(parse_topology("CC(N)O"), 1);
  EXPECT_EQ(kinds(branched), "A(bA)(bA)bA");
  EXPECT_EQ(branched[5].number, 1u);
  EXPECT_EQ(branched[1].number, 0u);
  // The ring is opened at the start atom (no bond item) and closed at the
  // sixth atom, its bond item first.
  const auto benzene = stack_of(parse_topology("C1CCCCC1"), 0);
  EXPECT_EQ(kinds(benzene), "ARbAbAbAbAbAbR");
  EXPECT_EQ(benzene[1].number, 1u);
  EXPECT_EQ(benzene[12].item, 5u);
  EXPECT_EQ(benzene[12].from_atom, 5u);
  // Non-ring neighbours come before ring neighbours whatever their ranks.
  const auto substituted = stack_of(parse_topology("C1CCCCC1C"), 5);
  EXPECT_EQ(kinds(substituted), "AR(bA)bAbAbAbAbAbR");
  EXPECT_EQ(substituted[4].item, 6u);
}

// The second pass follows the tree the first pass left; keying and sorting
// every list afresh must give the same items and the same bond orders.
TEST(Traversal, FollowedTreeMatchesTheKeyedSecondPass) {
  struct Walked {
    std::vector<TraversalStackItem> stack;
    std::vector<std::vector<uint32_t>> orders;
  };
  auto walk = [](const model::TopologyBlock& t, size_t start, bool follow) {
    const auto rows = WriterRows::from_block(t);
    TraversalState s;
    s.reset(t.atom_count(), t.bond_count());
    s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
    for (size_t a = 0; a < t.atom_count(); ++a) s.ranks[a] = static_cast<int32_t>((a * 7) % 11);
    EXPECT_TRUE(find_ring_closures(rows, start, s));
    if (!follow) s.replay_ready = false;
    std::fill(s.colors.begin(), s.colors.end(), 0);
    Walked w;
    EXPECT_TRUE(build_traversal_stack(rows, start, s, w.stack));
    w.orders.resize(t.atom_count());
    for (size_t a = 0; a < t.atom_count(); ++a)
      s.atom_traversal_bond_order.for_each(a, [&](uint32_t b) { w.orders[a].push_back(b); });
    return w;
  };
  for (const char* smiles : {"CC(N)(O)C(=O)Cl", "c1ccc2ccccc2c1", "C12C3C4C1C5C2C3C45", "C1CC2(CC1)CCC2",
                             "C1CC2CC1CC2", "C1CCC2C(C1)C1CCC3CCCCC3C21", "OC1C(O)C(O)C(O)C(O)C1O",
                             "C1=CC=CC=C1C1=CC=CC=C1", "C1CC23CCC45CCC16CCC27CCC38CCC4CC5CCC6CC78"}) {
    const auto t = parse_topology(smiles);
    for (size_t start = 0; start < t.atom_count(); ++start) {
      const Walked followed = walk(t, start, true);
      const Walked keyed = walk(t, start, false);
      EXPECT_EQ(followed.stack, keyed.stack) << smiles << " from " << start;
      EXPECT_EQ(followed.orders, keyed.orders) << smiles << " from " << start;
    }
  }
}

// Tables that cover every atom let the first pass enter atoms unchecked,
// and walk chains in a loop of their own; a walk within a fragment that
// shorter tables still cover is checked at every atom, and both must leave
// the same walk: chains into and out of rings, a ring of chain atoms, and a
// chain that ends on a ring closure.
TEST(Traversal, UncheckedFirstPassMatchesTheCheckedOne) {
  struct Walk {
    std::vector<std::array<uint32_t, 4>> entered;
    std::vector<std::vector<uint32_t>> closures;
    uint32_t ring_closures = 0;
    bool followable = false;
    bool operator==(const Walk&) const = default;
  };
  for (const char* smiles : {"CC(N)(O)C(=O)Cl.O", "C1CC2(CC1)CCC2.N", "C12C3C4C1C5C2C3C45.[Na]",
                             "CCCC1CCC(CC=CC#N)CC1CCOCC.O", "C1CCCCCCCCCC1.N", "C1CCC(CCCC1)CCCCCCC.O"}) {
    const auto t = parse_topology(smiles);
    const auto rows = WriterRows::from_block(t);
    const size_t n = t.atom_count();
    auto walk = [&](size_t colors, size_t start) {
      TraversalState s;
      s.reset(n, t.bond_count(), false);
      s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), n);
      for (size_t a = 0; a < n; ++a) s.ranks[a] = static_cast<int32_t>((a * 7) % 11);
      s.colors.resize(colors);
      EXPECT_TRUE(find_ring_closures(rows, start, s));
      Walk w;
      for (uint32_t i = 0; i < s.replay_atoms; ++i) {
        const auto& e = s.entered[i];
        w.entered.push_back({e.atom, e.bond, e.parent, e.child});
      }
      w.closures.resize(n);
      for (size_t a = 0; a < n; ++a)
        s.atom_ring_closures.for_each(a, [&](uint32_t b) { w.closures[a].push_back(b); });
      w.ring_closures = s.replay_closures;
      w.followable = tree_followable(s, start);
      return w;
    };
    // The lone last atom is a fragment of its own, outside the shorter tables.
    for (size_t start = 0; start + 1 < n; ++start) {
      const Walk unchecked = walk(n, start);
      EXPECT_EQ(unchecked.entered.size(), n - 1) << smiles << " from " << start;
      EXPECT_TRUE(unchecked == walk(n - 1, start)) << smiles << " from " << start;
    }
  }
}

TEST(Traversal, CandidateSortIsStableUpToItsLimit) {
  using Candidate = TraversalState::Candidate;
  // Keys drawn from a few values, so that most lists hold ties; the
  // neighbour field records the adjacency position.
  uint32_t state = 12345;
  for (uint32_t length = 0; length <= kInsertionSortLimit; ++length) {
    for (int round = 0; round < 50; ++round) {
      std::vector<Candidate> list(length + 2);
      for (uint32_t i = 0; i < list.size(); ++i) {
        list[i] = {static_cast<int64_t>(next_random(state) % 4) - 1, i, 100 + i};
      }
      std::vector<Candidate> expected = list;
      std::stable_sort(expected.begin() + 1, expected.end() - 1,
                       [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
      EXPECT_FALSE(sort_candidates(list.data(), 1, length + 1));
      for (uint32_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].key, expected[i].key) << length << " at " << i;
        EXPECT_EQ(list[i].neighbor, expected[i].neighbor) << length << " at " << i;
        EXPECT_EQ(list[i].bond, expected[i].bond) << length << " at " << i;
      }
    }
  }
  std::vector<Candidate> longer(kInsertionSortLimit + 1, Candidate{0, 0, 0});
  EXPECT_TRUE(sort_candidates(longer.data(), 0, kInsertionSortLimit + 1));
}

// A rank-keyed first pass enters the only candidate of an atom at once, without
// a frame, and a framed atom's first candidate without reading its frame
// back, and tells entered atoms by their entry marks; the keyed pass
// (every bond in play, the same keys through the general key) gives every
// atom a frame and colours it. Both must enter the same atoms from the same
// parents and note the same ring closures; the keyed pass blackens every
// atom it entered, the rank-keyed one leaves the colours white. A state kept from
// earlier walks, whose marks are not cleared, and one whose marks run past
// the largest value must walk as a fresh one does.
TEST(Traversal, RankKeyedFirstPassMatchesTheKeyedOne) {
  struct Walk {
    std::vector<std::array<uint32_t, 4>> entered;
    std::vector<std::vector<uint32_t>> closures;
    std::vector<uint8_t> colors;
    uint32_t ring_closures = 0;
    bool operator==(const Walk&) const = default;
  };
  TraversalState kept;
  for (const char* smiles :
       {"CCCCC(CCC)CC1CCCC1CCO", "C1CCCCCCCC1", "CC1CC(C)CC(C)C1N", "C1CC2CC1CC2", "C12C3C4C1C5C2C3C45",
        "C1CCC2C(C1)C1CCC3CCCCC3C21", "CC(C)(C)CCC1CCCCC1CCCC1CC1", "C1CC23CCC45CCC16CCC27CCC38CCC4CC5CCC6CC78",
        "OCC.N1CC1CCCC#N"}) {
    const auto t = parse_topology(smiles);
    const auto rows = WriterRows::from_block(t);
    const size_t n = t.atom_count();
    const std::vector<uint8_t> all_in_play(t.bond_count(), 1);
    auto walk_with = [&](TraversalState& s, bool plain, size_t start, int ranks) {
      s.reset(n, t.bond_count(), false);
      s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), n);
      for (size_t a = 0; a < n; ++a) s.ranks[a] = static_cast<int32_t>((a * ranks) % 11);
      s.bonds_in_play = std::nullopt;
      if (!plain) s.bonds_in_play = std::span<const uint8_t>(all_in_play);
      EXPECT_TRUE(find_ring_closures(rows, start, s));
      Walk w;
      // Only the rank-keyed walk tells the children of an atom apart; the parents
      // in entry order tell them all the same.
      for (uint32_t i = 0; i < s.replay_atoms; ++i) {
        const auto& e = s.entered[i];
        w.entered.push_back({e.atom, e.bond, e.parent, 0});
      }
      w.closures.resize(n);
      size_t closure_ends = 0;
      for (size_t a = 0; a < n; ++a)
        s.atom_ring_closures.for_each(a, [&](uint32_t b) {
          w.closures[a].push_back(b);
          ++closure_ends;
        });
      w.colors = s.colors;
      w.ring_closures = s.replay_closures;
      EXPECT_EQ(closure_ends, 2 * w.ring_closures) << smiles << " from " << start;
      return w;
    };
    auto walk = [&](bool plain, size_t start, int ranks) {
      TraversalState s;
      return walk_with(s, plain, start, ranks);
    };
    for (size_t start = 0; start < n; ++start) {
      for (int ranks : {1, 7}) {
        Walk plain = walk(true, start, ranks);
        Walk keyed = walk(false, start, ranks);
        EXPECT_EQ(plain.colors, std::vector<uint8_t>(n, 0)) << smiles << " from " << start;
        std::vector<uint8_t> black(n, 0);
        for (const auto& e : keyed.entered) black[e[0]] = 2;
        EXPECT_EQ(keyed.colors, black) << smiles << " from " << start;
        keyed.colors = plain.colors;
        EXPECT_TRUE(plain == keyed) << smiles << " from " << start;
        EXPECT_TRUE(walk_with(kept, true, start, ranks) == plain) << smiles << " from " << start;
        // The last marks fit exactly, then the next walk starts them afresh.
        for (const size_t room : {n, n - 1}) {
          kept.entered_base = UINT32_MAX - static_cast<uint32_t>(room);
          EXPECT_TRUE(walk_with(kept, true, start, ranks) == plain) << smiles << " from " << start;
        }
      }
    }
  }
  // Fragments walked one after another keep their closures in the same
  // lists; each walk counts its own.
  const auto t = parse_topology("C1CC1.C1CCC2CC12");
  const auto rows = WriterRows::from_block(t);
  TraversalState s;
  s.reset(t.atom_count(), t.bond_count(), false);
  s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
  EXPECT_TRUE(find_ring_closures(rows, 0, s));
  EXPECT_EQ(s.replay_closures, 1u);
  EXPECT_TRUE(find_ring_closures(rows, 3, s));
  EXPECT_EQ(s.replay_atoms, 6u);
  EXPECT_EQ(s.replay_closures, 2u);
}

TEST(Traversal, BondTextsReplaceOrdersInTheKey) {
  EXPECT_EQ(bond_symbol_hash(""), 0u);
  EXPECT_EQ(bond_symbol_hash("-"), static_cast<uint32_t>('-') + 0x9e3779b9u);
  const auto t = parse_topology("CC(N)O");
  const std::vector<std::string> texts{"-", "-", "-"};
  EXPECT_EQ(kinds(stack_of(t, 1, texts)), "A(bA)(bA)bA");
}

// Writing the text as the followed walk goes must give the text and output
// order that writing the walk's stack gives: ring digits freed and reused,
// branches, bracket atoms, metals and every start atom.
TEST(SmilesText, FollowedWriteMatchesTheStackWrite) {
  SmilesWriteParams explicit_params;
  explicit_params.all_bonds_explicit = true;
  explicit_params.all_hydrogens_explicit = true;
  SmilesWriteParams kekule_params;
  kekule_params.kekule = true;
  SmilesTextWriter writer;
  for (const char* smiles :
       {"CC(N)(O)C(=O)Cl", "c1ccc2ccccc2c1", "C12C3C4C1C5C2C3C45", "C1CC2(CC1)CCC2", "[Fe]C(=O)c1cc[se]c1",
        "C1CCC2C(C1)C1CCC3CCCCC3C21", "OC1C(O)C(O)C(O)C(O)C1O", "[13CH3]C#N", "C$C*S(=O)(=O)[O-]",
        "C1CC23CCC45CCC16CCC27CCC38CCC4CC5CCC6CC78", "c1cc[nH]c1-c1ccncc1"}) {
    const auto t = parse_topology(smiles);
    const auto rows = WriterRows::from_block(t);
    const auto valences = *valence::update_property_cache_lenient(t);
    for (size_t start = 0; start < t.atom_count(); ++start) {
      TraversalState s;
      s.reset(t.atom_count(), t.bond_count(), false);
      s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
      for (size_t a = 0; a < t.atom_count(); ++a) s.ranks[a] = static_cast<int32_t>((a * 7) % 11);
      ASSERT_TRUE(find_ring_closures(rows, start, s));
      ASSERT_TRUE(tree_followable(s, start)) << smiles;
      // The rank-keyed first pass leaves the colours white, for the keyed walk.
      EXPECT_EQ(s.colors, std::vector<uint8_t>(t.atom_count(), 0)) << smiles << " from " << start;
      TraversalState keyed = s;
      keyed.replay_ready = false;
      std::vector<TraversalStackItem> stack;
      ASSERT_TRUE(build_traversal_stack(rows, start, keyed, stack));
      for (const SmilesWriteParams& params : {SmilesWriteParams{}, explicit_params, kekule_params}) {
        TraversalState followed = s;
        std::string from_stack = "x";
        std::string from_walk = "x";
        std::vector<size_t> stack_atoms, stack_bonds, walk_atoms, walk_bonds;
        ASSERT_TRUE(writer.write(rows, valences, stack, {}, params, std::nullopt, std::nullopt, from_stack,
                                 std::nullopt, OutputOrder{&stack_atoms, &stack_bonds}));
        ASSERT_TRUE(writer.write_followed(rows, valences, followed, params, from_walk, std::nullopt,
                                          OutputOrder{&walk_atoms, &walk_bonds}));
        EXPECT_EQ(from_walk, from_stack) << smiles << " from " << start;
        EXPECT_EQ(walk_atoms, stack_atoms) << smiles << " from " << start;
        EXPECT_EQ(walk_bonds, stack_bonds) << smiles << " from " << start;
        // Without an output order asked for, none is written: the text stays.
        TraversalState unordered = s;
        std::string without_order = "x";
        ASSERT_TRUE(writer.write_followed(rows, valences, unordered, params, without_order));
        EXPECT_EQ(without_order, from_stack) << smiles << " from " << start;
        // No bond of these rows has a direction: a write told so reads none,
        // with or without an output order, and gives the same text.
        for (const bool ordered : {true, false}) {
          TraversalState directionless = s;
          std::string without_directions = "x";
          std::vector<size_t> atoms, bonds;
          const OutputOrder order = ordered ? OutputOrder{&atoms, &bonds} : OutputOrder{};
          ASSERT_TRUE(writer.write_followed(rows, valences, directionless, params, without_directions,
                                            std::nullopt, order, false, true, false));
          EXPECT_EQ(without_directions, from_stack) << smiles << " from " << start;
          if (ordered) {
            EXPECT_EQ(bonds, stack_bonds) << smiles << " from " << start;
          }
        }
      }
    }
  }
}

// After the stereo step the text follows the walk's tree a second time:
// rearmed, the followed write gives the stack write's text with the
// directions the rows keep apart from their bonds, and again the same text
// once rearmed after it.
TEST(SmilesText, RearmedFollowedWriteReadsTheKeptDirections) {
  using model::BondDirection;
  for (const char* smiles : {"F/C=C/C1CCC(/C=C\\Cl)CC1", "C/C=C/c1ccccc1", "Cl/C=C1\\CCC(=C/Br)CC1"}) {
    const auto t = parse_topology(smiles);
    WriterRows rows = WriterRows::from_block(t);
    // Directions that differ from the parsed ones, kept by the rows.
    const BondDirection kept[] = {BondDirection::None, BondDirection::EndUpRight,
                                  BondDirection::EndDownRight};
    for (size_t b = 0; b < t.bond_count(); ++b) {
      if (t.bonds()[b].order == BondOrder::Single) rows.set_direction(b, kept[b % 3]);
    }
    const auto valences = *valence::update_property_cache_lenient(t);
    SmilesTextWriter writer;
    for (size_t start = 0; start < t.atom_count(); ++start) {
      TraversalState s;
      s.reset(t.atom_count(), t.bond_count(), false);
      s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
      ASSERT_TRUE(find_ring_closures(rows, start, s));
      ASSERT_TRUE(tree_followable(s, start)) << smiles;
      auto items = build_traversal_items(rows, start, s);
      ASSERT_TRUE(items);
      const std::vector<TraversalStackItem> stack(items->begin(), items->end());
      std::string from_stack;
      ASSERT_TRUE(writer.write(rows, valences, stack, {}, SmilesWriteParams{}, std::nullopt, std::nullopt,
                               from_stack));
      for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(tree_followable(s, start));
        rearm_followed_walk(s, start);
        std::string followed;
        ASSERT_TRUE(writer.write_followed(rows, valences, s, SmilesWriteParams{}, followed));
        EXPECT_EQ(followed, from_stack) << smiles << " from " << start << " round " << round;
      }
    }
  }
}

// An atom whose token cannot be written stops the followed text where the
// stack write stops: the first error, the text before it and the order up to
// that atom, whatever the walk writes after it. A label fails once the
// atom's own token is written, which the text then drops too.
TEST(SmilesText, FollowedWriteStopsWhereTheStackWriteStops) {
  for (const char* key : {"smilesSymbol", "_supplementalSmilesLabel"}) {
    SCOPED_TRACE(key);
    auto parts = parse_topology("C1CC(C)CC1CN").into_parts();
    for (size_t a : {2, 7}) {
      (void)parts.atoms[a].properties.props.insert(key,
                                                   model::properties::PropertyValue::from_int_vector({1}));
    }
    const auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
    const auto rows = WriterRows::from_block(t);
    const auto valences = *valence::update_property_cache_lenient(t);
    SmilesTextWriter writer;
    for (size_t start = 0; start < t.atom_count(); ++start) {
      TraversalState s;
      s.reset(t.atom_count(), t.bond_count(), false);
      s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
      ASSERT_TRUE(find_ring_closures(rows, start, s));
      ASSERT_TRUE(tree_followable(s, start));
      std::fill(s.colors.begin(), s.colors.end(), 0);
      TraversalState keyed = s;
      keyed.replay_ready = false;
      std::vector<TraversalStackItem> stack;
      ASSERT_TRUE(build_traversal_stack(rows, start, keyed, stack));
      std::string from_stack = "x";
      std::string from_walk = "x";
      std::vector<size_t> stack_atoms, stack_bonds, walk_atoms, walk_bonds;
      TraversalState unordered = s;
      const auto stacked =
          writer.write(rows, valences, stack, {}, SmilesWriteParams{}, std::nullopt, std::nullopt, from_stack,
                       std::nullopt, OutputOrder{&stack_atoms, &stack_bonds});
      const auto walked = writer.write_followed(rows, valences, s, SmilesWriteParams{}, from_walk,
                                                std::nullopt, OutputOrder{&walk_atoms, &walk_bonds});
      std::string without_order = "x";
      const auto walked_without_order =
          writer.write_followed(rows, valences, unordered, SmilesWriteParams{}, without_order);
      ASSERT_FALSE(stacked);
      ASSERT_FALSE(walked);
      ASSERT_FALSE(walked_without_order);
      EXPECT_EQ(walked.error().message(), stacked.error().message()) << start;
      EXPECT_EQ(walked_without_order.error().message(), stacked.error().message()) << start;
      EXPECT_EQ(from_walk, from_stack) << start;
      EXPECT_EQ(without_order, from_stack) << start;
      EXPECT_EQ(walk_atoms, stack_atoms) << start;
      EXPECT_EQ(walk_bonds, stack_bonds) << start;
      if (start == 0) {
        EXPECT_EQ(from_stack, "xC1C");
      }
    }
  }
}

// Rows whose atoms need no closer look are written from valences alone, in
// the default form of the text; each mark that makes an atom need one, and
// each other form, must send the followed write back to the full decision
// and still give the stack write's text, with or without an output order.
// Sulfur with three bonds is organic and unmarked, yet needs brackets for
// its hydrogen.
TEST(SmilesText, FollowedWriteOfUnmarkedOrganicAtomsMatchesTheStackWrite) {
  SmilesWriteParams kekule_params;
  kekule_params.kekule = true;
  SmilesWriteParams explicit_params;
  explicit_params.all_bonds_explicit = true;
  using Edit = void (*)(model::Atom&);
  const std::vector<std::pair<const char*, Edit>> edits{
      {"none", [](model::Atom&) {}},
      {"charge", [](model::Atom& a) { a.properties.formal_charge = 1; }},
      {"map", [](model::Atom& a) { a.properties.rare_for_edit().atom_map = 4; }},
      {"isotope", [](model::Atom& a) { a.properties.rare_for_edit().isotope = 13; }},
      {"radical", [](model::Atom& a) { a.properties.radical_electrons = 1; }},
      {"hydrogen", [](model::Atom& a) { a.properties.explicit_hydrogens = 1; }},
      {"chiral", [](model::Atom& a) { a.properties.chiral_tag = model::ChiralTag::TetrahedralCw; }},
      {"symbol key",
       [](model::Atom& a) {
         (void)a.properties.props.insert("smilesSymbol", model::properties::PropertyValue::from_str("Q"));
       }},
      {"broken chirality key",
       [](model::Atom& a) {
         (void)a.properties.props.insert("_brokenChirality", model::properties::PropertyValue::from_int(1));
       }},
      {"label key",
       [](model::Atom& a) {
         (void)a.properties.props.insert("_supplementalSmilesLabel",
                                         model::properties::PropertyValue::from_str("Q"));
       }},
      // A key no token reads is no mark.
      {"other key",
       [](model::Atom& a) {
         (void)a.properties.props.insert("x", model::properties::PropertyValue::from_int(1));
       }},
      {"silicon", [](model::Atom& a) { a.element = 14; }},
      {"metal", [](model::Atom& a) { a.element = 26; }},
  };
  SmilesTextWriter writer;
  for (const char* smiles : {"CS(C)C1CC=CC1O", "c1ccncc1S(C)C", "Nc1ccc(cc1)C#N"}) {
    for (const auto& [name, edit] : edits) {
      for (size_t edited : {size_t{1}, size_t{4}}) {
        auto parts = parse_topology(smiles).into_parts();
        edit(parts.atoms[edited]);
        const auto t =
            *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
        const auto rows = WriterRows::from_block(t);
        const auto valences = *valence::update_property_cache_lenient(t);
        bool unmarked = true;
        for (const model::Atom& atom : t.atoms()) unmarked &= !atom_needs_closer_look(atom);
        EXPECT_EQ(unmarked, std::string_view(name) == "none" || std::string_view(name) == "other key")
            << smiles << " " << name;
        TraversalState s;
        s.reset(t.atom_count(), t.bond_count(), false);
        s.ring_bonds = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
        ASSERT_TRUE(find_ring_closures(rows, 0, s));
        ASSERT_TRUE(tree_followable(s, 0));
        std::fill(s.colors.begin(), s.colors.end(), 0);
        TraversalState keyed = s;
        keyed.replay_ready = false;
        std::vector<TraversalStackItem> stack;
        ASSERT_TRUE(build_traversal_stack(rows, 0, keyed, stack));
        for (const SmilesWriteParams& params : {SmilesWriteParams{}, kekule_params, explicit_params}) {
          std::string from_stack;
          std::vector<size_t> stack_atoms, stack_bonds;
          ASSERT_TRUE(writer.write(rows, valences, stack, {}, params, std::nullopt, std::nullopt, from_stack,
                                   std::nullopt, OutputOrder{&stack_atoms, &stack_bonds}));
          for (const bool ordered : {true, false}) {
            TraversalState followed = s;
            std::string from_walk;
            std::vector<size_t> walk_atoms, walk_bonds;
            const OutputOrder order = ordered ? OutputOrder{&walk_atoms, &walk_bonds} : OutputOrder{};
            ASSERT_TRUE(writer.write_followed(rows, valences, followed, params, from_walk, std::nullopt,
                                              order, unmarked));
            EXPECT_EQ(from_walk, from_stack) << smiles << " " << name << " at " << edited;
            if (ordered) {
              EXPECT_EQ(walk_atoms, stack_atoms) << smiles << " " << name;
            }
          }
        }
      }
    }
  }
}

// Ring numbers past nine take their long forms, and a long caller text
// between them leaves room for every token after it, also when the writer
// is used again.
TEST(SmilesText, LongRingDigitsAndCallerTexts) {
  const auto t = parse_topology("CC");
  const auto rows = WriterRows::from_block(t);
  const auto valences = *valence::update_property_cache_lenient(t);
  std::vector<TraversalStackItem> stack{{TraversalStackItem::Atom, 0, 0, 0}};
  std::string digits = "123456789";
  for (uint32_t r = 1; r <= 101; ++r) {
    stack.push_back({TraversalStackItem::RingClosure, r, 0, 0});
    if (r >= 10) digits += r < 100 ? "%" + std::to_string(r) : "%(" + std::to_string(r) + ")";
  }
  stack.push_back({TraversalStackItem::Bond, 0, 0, 0});
  stack.push_back({TraversalStackItem::Atom, 0, 1, 0});
  const SmilesWriteParams params;
  const std::vector<std::string> texts{"[" + std::string(3000, 'X') + "]", "Y"};
  SmilesTextWriter writer;
  for (int round = 0; round < 2; ++round) {
    std::string plain = "~";
    ASSERT_TRUE(writer.write(rows, valences, stack, {}, params, std::nullopt, std::nullopt, plain));
    EXPECT_EQ(plain, "~C" + digits + "C");
    std::string named;
    ASSERT_TRUE(writer.write(rows, valences, stack, {}, params, texts, std::nullopt, named));
    EXPECT_EQ(named, texts[0] + digits + "Y");
  }
}

// The items are written with the stack's atoms and bonds as the output
// order, and a bond written after an atom it does not touch fails.
TEST(SmilesText, ItemsGiveTheStacksOrderAndRefuseABondAwayFromItsAtom) {
  const SmilesWriteParams default_params;
  SmilesWriteParams explicit_params;
  explicit_params.all_bonds_explicit = true;
  explicit_params.all_hydrogens_explicit = true;
  SmilesTextWriter writer;
  for (const char* smiles : {"c1ccccc1C(=O)[O-]", "[13CH3]C#N.[Na+]", "C1CC2CCC1CC2N/C=C/[nH]1cccc1",
                             "[Fe]C(=O)c1cc[se]c1", "C$C*S(=O)(=O)Cl"}) {
    const auto t = parse_topology(smiles);
    const auto rows = WriterRows::from_block(t);
    const auto valences = *valence::update_property_cache_lenient(t);
    const auto stack = stack_of(t, 0);
    std::vector<size_t> atoms_in_stack;
    std::vector<size_t> bonds_in_stack;
    for (const auto& item : stack) {
      if (item.kind == TraversalStackItem::Atom) atoms_in_stack.push_back(item.item);
      if (item.kind == TraversalStackItem::Bond) bonds_in_stack.push_back(item.item);
    }
    for (const SmilesWriteParams& params : {default_params, explicit_params}) {
      std::string text;
      std::vector<size_t> atoms;
      std::vector<size_t> bonds;
      ASSERT_TRUE(writer.write(rows, valences, stack, {}, params, std::nullopt, std::nullopt, text,
                               std::nullopt, OutputOrder{&atoms, &bonds}));
      EXPECT_EQ(atoms, atoms_in_stack) << smiles;
      EXPECT_EQ(bonds, bonds_in_stack) << smiles;
    }
  }
  const auto t = parse_topology("CCC");
  const auto rows = WriterRows::from_block(t);
  const auto valences = *valence::update_property_cache_lenient(t);
  const std::vector<TraversalStackItem> stack{{TraversalStackItem::Atom, 0, 0, 0},
                                              {TraversalStackItem::Bond, 0, 1, 0}};
  std::string out;
  const auto r = writer.write(rows, valences, stack, {}, default_params, std::nullopt, std::nullopt, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), SmilesError(SmilesError::Model{"bond 1 is not incident to atom 0"}).message());
}

// The start atom of a canonical text: the first rank 0 is the first of the
// lowest ranks, as a scan of every rank finds it, over written ranks (ties
// among them included) and over the canonical ranks of whole molecules;
// without a rank 0 the scan itself answers.
TEST(CanonicalRanks, LowestRankedAtomIsTheFirstOfTheSmallest) {
  auto scanned = [](std::span<const int32_t> ranks) {
    return static_cast<size_t>(std::min_element(ranks.begin(), ranks.end()) - ranks.begin());
  };
  const std::vector<std::vector<int32_t>> written = {
      {0}, {3, 1, 0, 2}, {2, 0, 1, 0}, {1, 1, 0, 0, 2}, {4, 2, 3, 2}, {7, 5, 5}, {9}};
  for (const auto& ranks : written) EXPECT_EQ(lowest_ranked_atom(ranks), scanned(ranks));
  EXPECT_EQ(lowest_ranked_atom({}), 0u);
  const auto options = canonical_rank::writer_rank_options(true);
  for (const char* smiles : {"CCO", "OCC", "c1ccccc1O", "C1CC1CC(N)C(=O)O", "CC(C)(C)C", "[Na+].[Cl-]"}) {
    const auto t = parse_topology(smiles);
    const auto v = *valence::update_property_cache_lenient(t);
    std::vector<size_t> all(t.atom_count());
    for (size_t a = 0; a < all.size(); ++a) all[a] = a;
    const auto ranks64 = *canonical_rank::canonical_atom_ranks(t, all, options, v, nullptr);
    std::vector<int32_t> ranks(ranks64.begin(), ranks64.end());
    EXPECT_EQ(lowest_ranked_atom(ranks), scanned(ranks)) << smiles;
  }
}

TEST(CanonicalRanks, ComponentsAreRankedOnTheirOwn) {
  const auto t = parse_topology("CCO.OCC");
  const auto v = *valence::update_property_cache_lenient(t);
  const auto options = canonical_rank::writer_rank_options(true);
  const std::vector<size_t> first{0, 1, 2};
  const std::vector<size_t> second{3, 4, 5};
  const std::vector<size_t> second_reversed{5, 4, 3};
  const auto a = *canonical_rank::canonical_atom_ranks(t, first, options, v, nullptr);
  const auto b = *canonical_rank::canonical_atom_ranks(t, second, options, v, nullptr);
  const auto c = *canonical_rank::canonical_atom_ranks(t, second_reversed, options, v, nullptr);
  // Local ranks: the same atom gets the same rank in either component.
  EXPECT_EQ(a, (std::vector<uint64_t>{0, 2, 1}));
  EXPECT_EQ(b, (std::vector<uint64_t>{1, 2, 0}));
  EXPECT_EQ(c, a);
  EXPECT_TRUE(canonical_rank::canonical_atom_ranks(t, std::vector<size_t>{}, options, v, nullptr)->empty());

  const std::vector<size_t> twice{3, 4, 3};
  EXPECT_EQ(canonical_rank::canonical_atom_ranks(t, twice, options, v, nullptr).error().message(),
            "component atom index 3 occurs more than once");
  const std::vector<size_t> outside{0, 6};
  EXPECT_EQ(canonical_rank::canonical_atom_ranks(t, outside, options, v, nullptr).error().message(),
            "component atom index 6 is outside topology atom count 6");
  valence::ValenceCache short_cache = v;
  short_cache.explicit_valence.pop_back();
  EXPECT_EQ(canonical_rank::canonical_atom_ranks(t, first, options, short_cache, nullptr).error().message(),
            "prepared valence dimensions explicit=5, implicit=6 do not match 6 atoms");
  // A ranking after failed ones starts from clean rows.
  EXPECT_EQ(*canonical_rank::canonical_atom_ranks(t, second, options, v, nullptr), b);
}

}  // namespace
}  // namespace brevantis::smiles::writer
