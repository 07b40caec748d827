/*
 * Checks how stereo records read from an InChI become marks on an adapter graph. The lowest steps
 * come first: counting the swaps between two bond orderings, and spreading up/down directions over
 * linked bonds. The record tests then exercise both through `apply_stereo_0d`, which writes bond
 * stereo, stereo atoms, directions and chiral tags into the graph it is given. Valences are filled
 * before each of those calls. A record that can't be used ends either as an entry in the
 * diagnostics with the call still succeeding, or as a failure, and the last test maps failures to
 * the reported error kind and text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_fixture.hpp"
#include "inchi/adapter_bond_order.hpp"
#include "inchi/bond_directions.hpp"
#include "inchi/read_failure.hpp"
#include "inchi/stereo_0d.hpp"
#include "inchi/toolkit.hpp"
#include "model/codes.hpp"

namespace brevantis::inchi {
namespace {

using testing::graph_of;

// Adapter bonds hold their direction as a plain byte, so the enum values are cast once here for
// comparison.
constexpr auto kUp = static_cast<uint8_t>(model::BondDirection::EndUpRight);
constexpr auto kDown = static_cast<uint8_t>(model::BondDirection::EndDownRight);

TEST(SwapCount, CountsTranspositionsToTheAdjacencyOrder) {
  // A centre with bonds 0..3 in adjacency order.
  auto g = graph_of({6, 9, 17, 35, 53}, {{0, 1, kSingle}, {0, 2, kSingle}, {0, 3, kSingle}, {0, 4, kSingle}});
  struct Case {
    std::vector<uint32_t> reference;
    uint32_t swaps;
  };
  // The swap count is the number of exchanges that turn the reference into 0, 1, 2, 3. {1, 2, 0,
  // 3} needs two: exchanging 1 and 0 gives {0, 2, 1, 3}, then exchanging 2 and 1 finishes.
  for (const Case& c : {Case{{0, 1, 2, 3}, 0}, Case{{1, 0, 2, 3}, 1}, Case{{1, 2, 0, 3}, 2}}) {
    EXPECT_EQ(bond_order_swap_count(g.adjacency, 0, c.reference), c.swaps);
  }
  EXPECT_EQ(bond_order_swap_count(g.adjacency, 0, {}).error(), "tetrahedral bond ordering size mismatch");
  // The length is right here, but the repeated 2 leaves bond 3 unmatched, so a size check alone
  // would not catch it.
  EXPECT_EQ(bond_order_swap_count(g.adjacency, 0, {0, 1, 2, 2}).error(),
            "tetrahedral bond ordering does not contain source bond");
  EXPECT_EQ(bond_order_swap_count(g.adjacency, 9, {}).error(),
            "tetrahedral central atom index is outside molecule");
  // An empty reference is an error only when the atom has bonds; with none, the sizes agree and
  // the count is zero.
  auto lone = graph_of({6}, {});
  EXPECT_EQ(bond_order_swap_count(lone.adjacency, 0, {}), 0u);
}

// Results come in bond index order, so position k of an expected vector is bond k.
std::vector<uint8_t> directions(const std::vector<AdapterBond>& bonds) {
  std::vector<uint8_t> out;
  for (const AdapterBond& b : bonds) out.push_back(b.direction);
  return out;
}

TEST(BondDirections, SatisfiesPairsComponentByComponent) {
  auto g =
      graph_of({6, 6, 6, 6, 6, 6, 6}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 6, 1}});
  EXPECT_EQ(assign_bond_directions(g.bonds, {}, {}), true);
  EXPECT_EQ(directions(g.bonds), std::vector<uint8_t>(6, 0));

  // Two components {1, 2} and {4, 5}; each is seeded "up" at its smallest bond.
  EXPECT_EQ(assign_bond_directions(g.bonds, {{5, 4}, {-1, 2}}, {{1, 2}}), true);
  // The first pair list asks for equal directions and the second for opposite ones. Bond 1 is
  // seeded up, so 2 goes down; bond 4 is seeded up and 5 follows it. The -1 entry names no bond
  // and constrains nothing, and bonds 0 and 3 are in no pair, so they stay 0.
  EXPECT_EQ(directions(g.bonds), (std::vector<uint8_t>{0, kUp, kDown, 0, kUp, kUp}));

  // Bond 1 cannot point both ways; what was set before the conflict stays.
  auto h = graph_of({6, 6, 6, 6}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}});
  // Bond 0 is seeded up and the equal pairs carry that to 1 and 2, which the opposite pair {2, 1}
  // then contradicts. A conflict is an ordinary false result; the error channel is kept for bad
  // indices, as with index 7 below.
  EXPECT_EQ(assign_bond_directions(h.bonds, {{0, 1}, {0, 2}}, {{2, 1}}), false);
  EXPECT_EQ(directions(h.bonds), (std::vector<uint8_t>{kUp, kUp, kUp}));

  auto range = assign_bond_directions(h.bonds, {{0, 7}}, {});
  ASSERT_FALSE(range.has_value());
  EXPECT_EQ(range.error().debug_text(),
            "BondIndexRangeError { kind: \"Range Error\", expression: \"idx\", index: 7, upper_bound: 3 }");
  EXPECT_EQ(InchiReadFailure{range.error()}.into_inchi_error().message(),
            "mol_from_inchi failed (InvalidSourceOutput): " + range.error().debug_text());
}

// F0-C1=C2-F3 with hydrogens H4 on C1 and H5 on C2, valences filled.
AdapterGraph difluoroethene() {
  // The expected direction vectors rely on this bond order and on which atom begins each bond: 0
  // is F0-C1, 1 the double bond, 2 C2-F3, 3 C1-H4 and 4 C2-H5.
  auto g = graph_of({9, 6, 6, 9, 1, 1},
                    {{0, 1, kSingle}, {1, 2, kDouble}, {2, 3, kSingle}, {1, 4, kSingle}, {2, 5, kSingle}});
  // A fatal gtest assertion can't be used in a function that returns a value, hence EXPECT.
  EXPECT_TRUE(toolkit::update_valences(g).has_value());
  return g;
}

// `x` and `y` are the double bond's own atoms, `a` and `d` the neighbours the parity refers to.
// The 1 is the record type that selects double-bond handling.
Stereo0D double_bond(uint16_t a, uint16_t x, uint16_t y, uint16_t d, int8_t parity) {
  return Stereo0D{{a, x, y, d}, 0, 1, parity};
}

TEST(Stereo0D, DoubleBondTakesTheHighestRankedNeighboursAndTheirDirections) {
  struct Case {
    const char* name;
    Stereo0D record;
    model::BondStereo stereo;
  };
  // The third case names H4 in place of F0. Even parity puts H4 across from F3, which leaves F0 on
  // the same side as F3, so the bond is Z although the parity is that of the E case. The stereo
  // atoms are still the fluorines.
  const Case cases[] = {
      {"even parity on the fluorines is E", double_bond(0, 1, 2, 3, 2), model::BondStereo::E},
      {"odd parity on the fluorines is Z", double_bond(0, 1, 2, 3, 1), model::BondStereo::Z},
      {"even parity on a hydrogen and a fluorine is Z", double_bond(4, 1, 2, 3, 2), model::BondStereo::Z},
      {"unknown parity is any", double_bond(0, 1, 2, 3, 3), model::BondStereo::Any},
  };
  for (const Case& c : cases) {
    // Each case needs a new graph, since directions left by an earlier record can conflict with
    // the next one.
    AdapterGraph g = difluoroethene();
    ReadDiagnostics d;
    ASSERT_TRUE(apply_stereo_0d(g, std::vector{c.record}, 6, d).has_value()) << c.name;
    EXPECT_EQ(g.bonds[1].stereo, static_cast<uint8_t>(c.stereo)) << c.name;
    EXPECT_EQ(g.bonds[1].stereo_atoms, (std::vector<uint32_t>{0, 3})) << c.name;
    EXPECT_TRUE(d.entries.empty()) << c.name;
    EXPECT_EQ(g.atoms[0].cip_rank.has_value(), true);
    // Each end's two bonds point opposite ways; F0->C1 and C2->F3 the same
    // way for E (F/C=C/F) and opposite ways for Z. Unknown parity relates
    // the ends to nothing, so each end is seeded on its own.
    const uint8_t across = c.stereo == model::BondStereo::Z ? kDown : kUp;
    const uint8_t other = across == kUp ? kDown : kUp;
    // A direction is read from a bond's begin atom to its end. F0-C1 ends at C1 while C1-H4 starts
    // there, so equal codes put F and H on opposite sides. Bonds 2 and 4 both start at C2 and need
    // different codes. Z therefore gives up, 0, down, up, up.
    EXPECT_EQ(directions(g.bonds), (std::vector<uint8_t>{kUp, 0, across, kUp, other})) << c.name;
  }
}

TEST(Stereo0D, RecordsItCannotUseAreWarningsOrInvariants) {
  struct Case {
    const char* name;
    Stereo0D record;
    std::string warning;
  };
  // An empty warning means the record is passed over silently. Type 9 with parity 0 shows that the
  // parity is tested before the type, since an unknown type would otherwise be reported.
  const Case cases[] = {
      {"parity 0 is skipped whatever the type", Stereo0D{{0, 1, 2, 3}, 0, 9, 0}, ""},
      {"allene", Stereo0D{{0, 1, 2, 3}, 0, 3, 1},
       "Allene-style stereochemistry is not supported yet and will be ignored."},
      {"unknown type", Stereo0D{{0, 1, 2, 3}, 0, 7, 1}, "Unrecognized stereo0D type (7) is ignored!"},
      {"middle atoms not bonded (a cumulene)", double_bond(4, 1, 3, 2, 1),
       "Extended double-bond stereochemistry (e.g. C=C=C=C) ignored"},
  };
  for (const Case& c : cases) {
    AdapterGraph g = difluoroethene();
    ReadDiagnostics d;
    ASSERT_TRUE(apply_stereo_0d(g, std::vector{c.record}, 6, d).has_value()) << c.name;
    EXPECT_EQ(g.bonds[1].stereo, 0) << c.name;
    if (c.warning.empty()) {
      EXPECT_TRUE(d.entries.empty()) << c.name;
    } else {
      ASSERT_EQ(d.entries.size(), 1u) << c.name;
      EXPECT_EQ(d.entries[0].first, c.warning) << c.name;
    }
  }
  AdapterGraph g = difluoroethene();
  ReadDiagnostics d;
  // A mapping of size 3 covers atoms 0 to 2, so atom 3 fails the whole call instead of adding a
  // warning.
  auto outside = apply_stereo_0d(g, std::vector{double_bond(0, 1, 2, 3, 1)}, 3, d);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(
      outside.error().into_inchi_error().message(),
      "mol_from_inchi failed (InvalidSourceOutput): double-bond stereo atom index is outside atom mapping");

  // A direction already on a constrained bond that disagrees with the seed.
  g = difluoroethene();
  // Bond 0 would be seeded up, so a preset down can't be satisfied. The call still succeeds and
  // reports one warning; `d` is carried over from the failed call, which must have added none.
  g.bonds[0].direction = kDown;
  ASSERT_TRUE(apply_stereo_0d(g, std::vector{double_bond(0, 1, 2, 3, 2)}, 6, d).has_value());
  ASSERT_EQ(d.entries.size(), 1u);
  EXPECT_EQ(d.entries[0].first, "Cannot assign bond directions!");
}

TEST(Stereo0D, TetrahedralParityBecomesATagOnTheAdjacencyOrder) {
  // C0 bonded to F1, Cl2, Br3 and, for four neighbours, I4.
  auto four =
      graph_of({6, 9, 17, 35, 53}, {{0, 1, kSingle}, {0, 2, kSingle}, {0, 3, kSingle}, {0, 4, kSingle}});
  auto three = graph_of({6, 9, 17, 35}, {{0, 1, kSingle}, {0, 2, kSingle}, {0, 3, kSingle}});
  // The hydrogen is a count on the atom, with no bond of its own, so a record can only refer to it
  // by repeating the centre's index.
  three.atoms[0].explicit_hydrogens = 1;
  struct Case {
    const char* name;
    AdapterGraph graph;
    Stereo0D record;
    model::ChiralTag tag;
  };
  // With no swaps, even parity (2) is clockwise and odd (1) counterclockwise, and each swap flips
  // the tag. {0, 1, 2, 3} around atom 0 has its bonds in order, but the leading hydrogen counts as
  // one swap, turning odd into clockwise.
  const Case cases[] = {
      {"even in adjacency order", four, Stereo0D{{1, 2, 3, 4}, 0, 2, 2}, model::ChiralTag::TetrahedralCw},
      {"odd in adjacency order", four, Stereo0D{{1, 2, 3, 4}, 0, 2, 1}, model::ChiralTag::TetrahedralCcw},
      {"one transposition", four, Stereo0D{{2, 1, 3, 4}, 0, 2, 2}, model::ChiralTag::TetrahedralCcw},
      {"hydrogen in front counts one swap", three, Stereo0D{{0, 1, 2, 3}, 0, 2, 1},
       model::ChiralTag::TetrahedralCw},
      {"unknown parity sets no tag", four, Stereo0D{{1, 2, 3, 4}, 0, 2, 3}, model::ChiralTag::Unspecified},
  };
  for (const Case& c : cases) {
    AdapterGraph g = c.graph;
    ASSERT_TRUE(toolkit::update_valences(g).has_value());
    ReadDiagnostics d;
    ASSERT_TRUE(apply_stereo_0d(g, std::vector{c.record}, g.atoms.size(), d).has_value()) << c.name;
    EXPECT_EQ(g.atoms[0].chiral_tag, static_cast<uint8_t>(c.tag)) << c.name;
  }
  AdapterGraph g = four;
  ASSERT_TRUE(toolkit::update_valences(g).has_value());
  ReadDiagnostics d;
  // The centre is atom 1, whose only bond goes to atom 0, so neighbours 2 and 3 can't be matched
  // to a bond.
  auto unbonded = apply_stereo_0d(g, std::vector{Stereo0D{{1, 2, 3, 3}, 1, 2, 1}}, 5, d);
  ASSERT_FALSE(unbonded.has_value());
  EXPECT_EQ(unbonded.error().into_inchi_error().detail, "tetrahedral neighbor has no central bond");
}

TEST(InchiReadFailure, MapsEveryFailureToItsKindAndDetail) {
  struct Case {
    InchiReadFailure failure;
    InchiErrorKind kind;
    std::string detail;
  };
  // The library's error name selects the kind and is kept as the detail. A toolkit failure given
  // without an exception name is reported as "ToolkitError".
  const Case cases[] = {
      {{InchiReadFailure::LibraryLayer{"AllocationFailed"}},
       InchiErrorKind::AllocationFailed,
       "AllocationFailed"},
      {{InchiReadFailure::LibraryLayer{"UnsupportedSourceBehavior"}},
       InchiErrorKind::UnsupportedState,
       "UnsupportedSourceBehavior"},
      {{InchiReadFailure::LibraryLayer{"InvalidHandle"}}, InchiErrorKind::SourcePort, "InvalidHandle"},
      {{ToolkitFailure{"bad", "MolSanitizeException"}},
       InchiErrorKind::SanitizeFailed,
       "MolSanitizeException: bad"},
      {{ToolkitFailure{"bad"}}, InchiErrorKind::Toolkit, "ToolkitError: bad"},
      {{InchiReadFailure::Invariant{"selected stereo neighbor has no bond"}},
       InchiErrorKind::InvalidSourceOutput,
       "selected stereo neighbor has no bond"},
  };
  for (const Case& c : cases) {
    const InchiError e = c.failure.into_inchi_error();
    EXPECT_EQ(e.error_kind, c.kind) << c.detail;
    EXPECT_EQ(e.operation, "mol_from_inchi");
    EXPECT_EQ(e.detail, c.detail);
  }
}

}  // namespace
}  // namespace brevantis::inchi
