#include <gtest/gtest.h>

#include <cmath>

#include "../stereo_molecules.hpp"
#include "model/topology_field_rows.hpp"
#include "stereo/wedges/wedge_select.hpp"
#include "stereo/wedges/wedge_state.hpp"

namespace brevantis::stereo::wedges {
namespace {

using model::BondDirection;

std::optional<BondId> chosen_for(const WedgeResult& result, size_t centre) {
  for (const auto& [bond, info] : result.wedges) {
    if (const auto* c = std::get_if<WedgeInfo::Chiral>(&info.var);
        c != nullptr && c->centre.value == centre) {
      return bond;
    }
  }
  return std::nullopt;
}

struct SelectionCase {
  const char* name;
  const char* smiles;
  size_t centre;
  size_t expected_neighbour;
};

// Lowest score wins: an explicit hydrogen always; a small chain neighbour
// over a ring neighbour; the lower bond id on equal scores.
TEST(WedgeSelection, ChoosesTheLowestScoringBond) {
  const SelectionCase cases[] = {
      {"methyl beats hydroxyl and ring", "C[C@H](O)C1CCCCC1", 1, 0},
      {"ring neighbour last", "C1CCCCC1[C@H](O)C", 6, 8},
      {"explicit hydrogen wins", "[H][C@](C)(O)F", 1, 0},
      {"equal scores take the lower bond id", "C[C@](C)(O)F", 1, 0},
      {"double-bonded neighbour avoided", "C=C[C@H](C)O", 2, 3},
  };
  for (const auto& c : cases) {
    auto mol = testing::prepare(c.smiles);
    auto result = wedge_bonds(mol.topology, ConformerChoice::none(), std::nullopt);
    ASSERT_TRUE(result) << c.name << ": " << result.error().message();
    const auto bond = chosen_for(result->first, c.centre);
    ASSERT_TRUE(bond) << c.name;
    EXPECT_EQ(mol.topology.bond(*bond).other_atom(AtomId(c.centre)), AtomId(c.expected_neighbour)) << c.name;
  }
}

TEST(WedgeSelection, AlreadyWedgedCentreKeepsItsWedge) {
  auto mol = testing::prepare("C[C@H](F)Cl");
  model::TopologyFieldRows rows(std::move(mol.topology));
  rows.bonds()[0].direction = BondDirection::BeginWedge;
  std::swap(rows.bonds()[0].begin, rows.bonds()[0].end);
  auto block = std::move(rows).close();
  ASSERT_TRUE(block);
  auto result = wedge_bonds(*block, ConformerChoice::none(), std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->first.wedges.empty());
}

// A molecule without a tetrahedral atom has no centre to wedge, but its
// atropisomer axis is still marked: axis 0-1 between a six-membered ring
// (atoms 0, 2-6) and two chain atoms, drawn flat.
TEST(WedgeSelection, AxisWithoutCentresIsMarked) {
  std::vector<model::Atom> atoms;
  for (size_t a = 0; a < 9; ++a) {
    model::Atom atom = model::Atom::new_(AtomId(a), 6);
    atom.properties.no_implicit = true;
    atoms.push_back(std::move(atom));
  }
  const std::pair<size_t, size_t> ends[] = {{0, 1}, {0, 2}, {2, 3}, {3, 4}, {4, 5},
                                            {5, 6}, {6, 0}, {1, 7}, {1, 8}};
  std::vector<model::Bond> bonds;
  for (auto [b, e] : ends) {
    bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(b), AtomId(e), model::BondOrder::Single));
  }
  bonds[0].stereo = model::BondStereo::AtropCw;
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  ASSERT_TRUE(topology);
  const model::Conformer2D drawing{
      0,
      {{0, 0}, {1.5, 0}, {-0.75, 1.3}, {-2.25, 1.3}, {-3, 0}, {-2.25, -1.3}, {-0.75, -1.3}, {2.25, 1.3},
       {2.25, -1.3}},
      {}};
  auto result = wedge_bonds(*topology, ConformerChoice::of(drawing), std::nullopt);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(result->first.wedges.size(), 1u);
  const auto& [bond, info] = *result->first.wedges.begin();
  const auto* mark = std::get_if<WedgeInfo::Atropisomer>(&info.var);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->axis, BondId(0));
  EXPECT_EQ(topology->bond(bond).direction, mark->direction);
  EXPECT_TRUE(result->first.atropisomers.empty());
}

// The caller's rings are read where they lie while they hold the smallest
// rings; rings the step must perceive become its own, and the caller's
// record stays as it was. Either way the choice is the owning entry's.
TEST(WedgeSelection, ReadsTheCallersRingsUntilItNeedsMore) {
  auto mol = testing::prepare("C[C@H](O)C1CCCCC1");
  const rings::RingInfo fast = rings::RingInfo::new_(rings::RingFindType::Fast, mol.topology.atom_count(),
                                                     mol.topology.bond_count());
  struct Case {
    const char* name;
    const rings::RingInfo* given;
    bool stays_borrowed;
  };
  const Case cases[] = {
      {"smallest rings are borrowed", &mol.rings, true},
      {"fast rings are replaced", &fast, false},
      {"no rings: its own", nullptr, false},
  };
  for (const auto& c : cases) {
    const std::optional<rings::RingInfo> owned =
        c.given != nullptr ? std::optional<rings::RingInfo>(*c.given) : std::nullopt;
    auto expected = wedge_bonds(mol.topology, ConformerChoice::none(), owned);
    ASSERT_TRUE(expected) << c.name;
    WedgeRings rings;
    auto result = wedge_bonds_reading(mol.topology, ConformerChoice::none(), c.given, rings);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result, expected->first) << c.name;
    EXPECT_EQ(rings.borrowed(), c.stays_borrowed) << c.name;
    if (c.stays_borrowed) {
      EXPECT_EQ(&rings.get(), c.given) << c.name;
    }
    EXPECT_EQ(rings.get().find_type, expected->second.find_type) << c.name;
    EXPECT_EQ(rings.get().atom_rings, expected->second.atom_rings) << c.name;
  }
  EXPECT_EQ(fast.find_type, rings::RingFindType::Fast);
}

// Centre at the origin, chosen bond along +x, the other two neighbours at
// 120 and 240 degrees in adjacency order: no exchange, so the tag alone
// decides; the chosen bond begins at the methyl, so it is written reversed.
TEST(WedgeState, DirectionFollowsTagAndDrawing) {
  struct Case {
    const char* smiles;
    model::Point2D o;
    model::Point2D f;
    WedgeCode expected;
  };
  const Case cases[] = {
      {"C[C@H](O)F", {-0.5, 0.866}, {-0.5, -0.866}, WedgeCode::Wedge},
      {"C[C@@H](O)F", {-0.5, 0.866}, {-0.5, -0.866}, WedgeCode::Hash},
      {"C[C@H](O)F", {-0.5, -0.866}, {-0.5, 0.866}, WedgeCode::Hash},
      // O and F nearly opposite: the hidden hydrogen counts one exchange.
      {"C[C@H](O)F", {0.0, 1.0}, {0.0, -1.0}, WedgeCode::Hash},
  };
  for (const auto& c : cases) {
    auto mol = testing::prepare(c.smiles);
    model::Conformer2D layout{0, {{1.0, 0.0}, {0.0, 0.0}, c.o, c.f}, {}};
    const auto conformer = ConformerChoice::of(layout);
    auto result = wedge_bonds(mol.topology, conformer, mol.rings);
    ASSERT_TRUE(result);
    const WedgeContext context{mol.topology, mol.valences, result->second, false};
    auto state = determine_bond_wedge_state(context, &result->first.wedges, 0, conformer);
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(state->code, c.expected) << c.smiles;
    EXPECT_TRUE(state->reversed);
    auto other = determine_bond_wedge_state(context, &result->first.wedges, 1, conformer);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->code, WedgeCode::None);
  }
}

TEST(WedgeState, WithoutCoordinatesTheStoredDirectionStays) {
  auto mol = testing::prepare("C[C@H](O)F");
  auto result = wedge_bonds(mol.topology, ConformerChoice::none(), mol.rings);
  ASSERT_TRUE(result);
  const WedgeContext context{mol.topology, mol.valences, result->second, false};
  auto state = determine_bond_wedge_state(context, &result->first.wedges, 0, ConformerChoice::none());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->code, WedgeCode::None);
}

TEST(WedgeState, DoubleBonds) {
  struct Case {
    const char* smiles;
    size_t bond;
    WedgeCode expected;
  };
  const Case cases[] = {
      {"CC=CC", 1, WedgeCode::Either},   // could be E or Z, and is neither
      {"C/C=C/C", 1, WedgeCode::None},   // specified
      {"C1CC=CC1", 2, WedgeCode::None},  // small ring
  };
  for (const auto& c : cases) {
    auto mol = testing::prepare(c.smiles);
    const WedgeContext context{mol.topology, mol.valences, mol.rings, false};
    auto state = determine_bond_wedge_state(context, nullptr, c.bond, ConformerChoice::none());
    ASSERT_TRUE(state) << c.smiles << ": " << state.error().message();
    EXPECT_EQ(state->code, c.expected) << c.smiles;
  }
}

// A bare end settles a double bond's state only with its stereo unset, no
// crossed direction, and valence slots from which the general rule reads
// without an error.
TEST(WedgeState, TerminalDoubleBonds) {
  struct Case {
    const char* smiles;
    size_t bond;
    bool terminal;
  };
  const Case cases[] = {
      {"CC=O", 1, true},       // carbonyl
      {"C=C", 0, true},        // methylene at both ends
      {"CC(C)=N", 2, true},    // imine with its hydrogen
      {"CC=CC", 1, false},     // substituted at both ends
      {"C/C=C/C", 1, false},   // stereo set
      {"CC", 0, false},        // single bond
  };
  for (const auto& c : cases) {
    auto mol = testing::prepare(c.smiles);
    const WedgeContext context{mol.topology, mol.valences, mol.rings, false};
    EXPECT_EQ(terminal_double_bond(context, mol.topology.bonds()[c.bond]), c.terminal) << c.smiles;
  }
  // Without valence slots the general rule fails, so the shortcut declines.
  auto mol = testing::prepare("CC=O");
  const valence::ValenceCache unset;
  const WedgeContext context{mol.topology, unset, mol.rings, false};
  EXPECT_FALSE(terminal_double_bond(context, mol.topology.bonds()[1]));
  EXPECT_FALSE(determine_bond_wedge_state(context, nullptr, 1, ConformerChoice::none()));
}

// A bond whose state reads nothing of the molecule gets from the bond alone
// the state the general rule gives, over directed, wavy, cis/trans,
// triple and aromatic bonds, marks chosen for centres and an axis mark.
TEST(WedgeState, BondOnlyStatesAreTheGeneralOnes) {
  const char* texts[] = {"C/C=C/C", "F/C=C\\Cl", "C[C@H](O)F", "C#CC=O", "c1ccccc1/C=N/O", "CC(C)=C(C)C",
                         "O[C@@H]1CC[C@H](N)CC1"};
  size_t bond_only = 0;
  for (const char* text : texts) {
    auto mol = testing::prepare(text);
    model::Conformer2D layout{0, std::vector<model::Point2D>(mol.topology.atom_count()), {}};
    for (size_t i = 0; i < layout.coords.size(); ++i) {
      layout.coords[i] = {std::cos(static_cast<double>(i) * 1.3), std::sin(static_cast<double>(i) * 0.7)};
    }
    const auto conformer = ConformerChoice::of(layout);
    auto result = wedge_bonds(mol.topology, conformer, mol.rings);
    ASSERT_TRUE(result);
    WedgeMap wedges = result->first.wedges;
    // An axis mark on the first single bond not wedged for a centre.
    for (const model::Bond& b : mol.topology.bonds()) {
      if (b.order != model::BondOrder::Single || wedges.contains(b.id)) continue;
      wedges[b.id] =
          WedgeInfo{WedgeInfo::Atropisomer{BondDirection::BeginDash, b.id, b.begin, b.end, BondId(0)}};
      break;
    }
    const WedgeContext context{mol.topology, mol.valences, result->second, false};
    const WedgeMap* const all_marks[] = {nullptr, &wedges};
    for (const WedgeMap* marks : all_marks) {
      for (const model::Bond& bond : mol.topology.bonds()) {
        if (state_reads_molecule(bond, marks)) continue;
        ++bond_only;
        auto general = determine_bond_wedge_state(context, marks, bond.id.value, conformer);
        ASSERT_TRUE(general) << text;
        EXPECT_EQ(bond_only_wedge_state(bond, marks), *general) << text << " bond " << bond.id.value;
      }
    }
  }
  EXPECT_GT(bond_only, 40u);
}

TEST(WedgeState, Errors) {
  auto mol = testing::prepare("CC=C");
  const WedgeContext context{mol.topology, mol.valences, mol.rings, false};
  auto state = determine_bond_wedge_state(context, nullptr, 5, ConformerChoice::none());
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message(), "bond 5 is out of range for 2 bonds");
  auto direction = wedge_direction_from_centre(mol.topology, 1, AtomId(1), ConformerChoice::none());
  ASSERT_FALSE(direction);
  EXPECT_EQ(direction.error().message(), "bond 1 is not single and cannot be wedged");
}

}  // namespace
}  // namespace brevantis::stereo::wedges
