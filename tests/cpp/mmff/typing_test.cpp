/*
 * Takes small molecules from SMILES through hydrogen addition and MMFF typing, then compares atom
 * types, symbols and charges with expected values. Atoms are addressed by their place in the
 * SMILES, which works because hydrogens are appended behind them. The remaining tests cover
 * variant names, untyped atoms, ring data supplied by the caller and index checks, where errors
 * come back as results to be examined by kind or message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "mmff/typing.hpp"
#include "mmff_fixtures.hpp"
#include "rings/ring_families.hpp"

namespace brevantis::mmff {
namespace {

// The two maps are sparse: only the atoms listed are checked, and an empty map checks nothing.
struct TypingCase {
  const char* name;
  const char* smiles;
  std::vector<uint8_t> heavy_types;       // in SMILES order
  std::map<size_t, uint8_t> hydrogen_types;  // heavy atom -> type of its hydrogens
  std::map<size_t, double> formal_charges;   // MMFF formal charges checked
};

// The charges expected are those MMFF assigns, not those drawn. The N-oxide's +1 and -1 both
// become 0, acetate's -1 is split into -0.5 on each oxygen, and imidazolium's +1 into 0.5 on each
// nitrogen. Ring size and position matter as well: ring carbons are 22 in cyclopropane but 20 in
// cyclobutane, and furan has 63 beside the oxygen and 64 further away.
const TypingCase kCases[] = {
    {"ethane", "CC", {1, 1}, {{0, 5}}, {}},
    {"ethene", "C=C", {2, 2}, {{0, 5}}, {}},
    {"acetonitrile", "CC#N", {1, 4, 42}, {}, {}},
    {"cyclopropane", "C1CC1", {22, 22, 22}, {}, {}},
    {"cyclobutane", "C1CCC1", {20, 20, 20, 20}, {}, {}},
    {"cyclobutene double-bond carbons", "C1=CCC1", {30, 30, 20, 20}, {}, {}},
    {"benzene", "c1ccccc1", {37, 37, 37, 37, 37, 37}, {{0, 5}}, {}},
    {"pyridine", "c1ccncc1", {37, 37, 37, 38, 37, 37}, {}, {}},
    {"pyridinium", "c1cc[nH+]cc1", {37, 37, 37, 58, 37, 37}, {{3, 36}}, {{3, 1.0}}},
    {"pyridine N-oxide", "[O-][n+]1ccccc1", {32, 69, 37, 37, 37, 37, 37}, {}, {{0, 0.0}, {1, 0.0}}},
    {"pyrrole", "c1cc[nH]c1", {64, 64, 63, 39, 63}, {{3, 23}}, {}},
    {"furan", "c1ccoc1", {64, 64, 63, 59, 63}, {}, {}},
    {"thiophene", "c1ccsc1", {64, 64, 63, 44, 63}, {}, {}},
    {"imidazole", "c1c[nH]cn1", {64, 63, 39, 63, 66}, {{2, 23}}, {}},
    {"imidazolium", "c1c[nH]c[nH+]1", {78, 78, 81, 80, 81}, {{2, 36}}, {{2, 0.5}, {4, 0.5}}},
    {"aniline", "Nc1ccccc1", {40, 37, 37, 37, 37, 37, 37}, {{0, 28}}, {}},
    {"acetone", "CC(C)=O", {1, 3, 1, 7}, {}, {}},
    {"acetamide", "CC(=O)N", {1, 3, 7, 10}, {{3, 28}}, {}},
    {"acetic acid", "CC(=O)O", {1, 3, 7, 6}, {{3, 24}}, {}},
    {"acetate", "CC(=O)[O-]", {1, 41, 32, 32}, {}, {{2, -0.5}, {3, -0.5}}},
    {"methylammonium", "C[NH3+]", {1, 34}, {{1, 36}}, {{1, 1.0}}},
    {"methylamine", "CN", {1, 8}, {{1, 23}}, {}},
    {"nitromethane", "C[N+](=O)[O-]", {1, 45, 32, 32}, {}, {{1, 0.0}, {2, 0.0}, {3, 0.0}}},
    {"methanesulfonamide", "CS(=O)(=O)N", {1, 18, 32, 32, 43}, {{4, 28}}, {{2, 0.0}, {3, 0.0}}},
    {"methanesulfonate", "CS(=O)(=O)[O-]", {1, 18, 32, 32, 32}, {},
     {{2, -1.0 / 3.0}, {3, -1.0 / 3.0}, {4, -1.0 / 3.0}}},
    {"dimethyl sulfoxide", "CS(=O)C", {1, 17, 7, 1}, {}, {}},
    {"dimethyl sulfide", "CSC", {1, 15, 1}, {}, {}},
    {"methanethiolate", "C[S-]", {1, 72}, {}, {{1, -1.0}}},
    {"ethanol", "CCO", {1, 1, 6}, {{2, 21}}, {}},
    {"dimethyl ether", "COC", {1, 6, 1}, {}, {}},
    {"water", "O", {70}, {{0, 31}}, {}},
    {"hydroxide", "[OH-]", {35}, {}, {{0, -1.0}}},
    {"methoxide", "C[O-]", {1, 35}, {}, {{1, -1.0}}},
    {"guanidinium", "NC(=[NH2+])N", {56, 57, 56, 56}, {{0, 36}},
     {{0, 1.0 / 3.0}, {2, 1.0 / 3.0}, {3, 1.0 / 3.0}}},
    {"chloride", "[Cl-]", {90}, {}, {{0, -1.0}}},
    {"sodium", "[Na+]", {93}, {}, {{0, 1.0}}},
    {"chloromethane", "CCl", {1, 12}, {}, {}},
};

TEST(MmffTyping, TypesAndFormalChargesOfSmallMolecules) {
  for (const TypingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const MmffMolProperties p = testing::typed(c.smiles);
    const model::TopologyBlock& t = p.topology();
    EXPECT_TRUE(p.is_valid());
    for (size_t a = 0; a < c.heavy_types.size(); ++a) {
      // The casts make a failure print numbers; a uint8_t would be streamed as a character.
      EXPECT_EQ(static_cast<int>(p.atoms()[a].atom_type), static_cast<int>(c.heavy_types[a])) << "atom " << a;
    }
    for (const auto& [heavy, type] : c.hydrogen_types) {
      for (const AdjacencyEntry& e : t.adjacency().neighbors(heavy)) {
        // The neighbours include heavy atoms, which have their own expected types above.
        if (t.atoms()[e.neighbor.value].element != 1) continue;
        EXPECT_EQ(static_cast<int>(p.atoms()[e.neighbor.value].atom_type), static_cast<int>(type))
            << "hydrogen on atom " << heavy;
      }
    }
    for (const auto& [atom, q] : c.formal_charges) {
      EXPECT_NEAR(p.atoms()[atom].formal_charge, q, 1e-12) << "atom " << atom;
    }
    // Bond charge increments and charge sharing move charge between atoms:
    // the partial charges add up to the MMFF net charge, which for these
    // molecules is the drawn one.
    double net = 0.0;
    double formal = 0.0;
    double partial = 0.0;
    // The sum has to run over the hydrogens too, since they take up charge: in water -0.86 on
    // oxygen is balanced by 0.43 on each hydrogen.
    for (size_t a = 0; a < t.atom_count(); ++a) {
      net += t.atoms()[a].properties.formal_charge;
      formal += p.atoms()[a].formal_charge;
      partial += p.atoms()[a].partial_charge;
    }
    EXPECT_NEAR(formal, net, 1e-12);
    EXPECT_NEAR(partial, net, 1e-9);
  }
}

TEST(MmffTyping, PartialChargesOfKnownGroups) {
  // Alkane carbons and hydrogens carry no charge.
  const MmffMolProperties ethane = testing::typed("CC");
  // Exact equality is intended: nothing may be added to these charges, not even a rounding error.
  for (const MmffAtomProperties& a : ethane.atoms()) EXPECT_EQ(a.partial_charge, 0.0);
  const MmffMolProperties water = testing::typed("O");
  EXPECT_NEAR(water.atoms()[1].partial_charge, 0.43, 1e-12);
  EXPECT_NEAR(water.atoms()[0].partial_charge, -0.86, 1e-12);
  // Symmetric atoms get equal charges.
  const MmffMolProperties acetate = testing::typed("CC(=O)[O-]");
  // The two oxygens are drawn differently, as =O and [O-], but both become type 32 and must not
  // keep a trace of the drawing.
  EXPECT_NEAR(acetate.atoms()[2].partial_charge, acetate.atoms()[3].partial_charge, 1e-12);
  // Each oxygen starts from its -0.5 share of the formal charge, and the bond to carbon moves it
  // further down.
  EXPECT_LT(acetate.atoms()[2].partial_charge, -0.5);
}

TEST(MmffTyping, HydrogensLeftAsCountsCount) {
  for (const char* water : {"O", "[OH2]"}) {
    SCOPED_TRACE(water);
    auto m = operations::Molecule::from_smiles_with_params(water, smiles::SmilesParseParams{});
    ASSERT_TRUE(m.has_value());
    // The topology goes in without the hydrogen step, so water is a single atom with a hydrogen
    // count, implied in "O" and written out in "[OH2]". Typing must use that count to reach 70.
    auto p = MmffMolProperties::new_(m->topology(), false, "MMFF94");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->atoms()[0].atom_type, 70);
  }
}

TEST(MmffTyping, SymbolicTypes) {
  const MmffMolProperties ethanol = testing::typed("CCO");
  std::vector<std::string> symbols;
  for (size_t a = 0; a < ethanol.atom_count(); ++a) symbols.push_back(*ethanol.atom_symbol(a));
  // The added hydrogens follow the order of their heavy atoms: three on the first carbon, two on
  // the second, then the one on oxygen.
  EXPECT_EQ(symbols, (std::vector<std::string>{"CR", "CR", "OR", "HC", "HC", "HC", "HC", "HC", "HOR"}));
  const MmffMolProperties pyrrole = testing::typed("c1cc[nH]c1");
  EXPECT_EQ(*pyrrole.atom_symbol(3), "NPYL");
  // An untyped atom has an empty symbol, which is not an error; only an index past the end is.
  // Ethanol has nine atoms, so 9 is the first bad index.
  EXPECT_EQ(*testing::typed("[H].C").atom_symbol(0), "");
  EXPECT_EQ(ethanol.atom_symbol(9).error().kind(), "AtomIndexOutOfRange");
}

TEST(MmffTyping, VariantNamesAreExact) {
  const operations::Molecule m = testing::with_hydrogens("CC");
  auto s = MmffMolProperties::new_(m.topology(), false, "MMFF94s");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->variant(), MmffVariant::Mmff94s);
  EXPECT_EQ(testing::typed("CC").variant(), MmffVariant::Mmff94);
  // Matching is by exact spelling, so a change of case or an empty name is refused and never
  // replaced by a default variant.
  for (const char* bad : {"mmff94s", "MMFF94S", "", "UFF"}) {
    SCOPED_TRACE(bad);
    auto r = MmffMolProperties::new_(m.topology(), false, bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), "UnknownVariant");
  }
  EXPECT_EQ(MmffMolProperties::new_(m.topology(), false, "mmff94").error().message(),
            "unknown MMFF variant \"mmff94\": expected \"MMFF94\" or \"MMFF94s\"");
}

TEST(MmffTyping, UntypedAtomsMakeTheResultInvalid) {
  // An isolated hydrogen atom has no neighbour to take its type from.
  const MmffMolProperties h = testing::typed("[H].C");
  EXPECT_FALSE(h.is_valid());
  EXPECT_EQ(h.atoms()[0].atom_type, 0);
  // One untyped atom leaves the charges of the whole molecule at zero, including those of the
  // methane beside it.
  for (const MmffAtomProperties& a : h.atoms()) {
    EXPECT_EQ(a.formal_charge, 0.0);
    EXPECT_EQ(a.partial_charge, 0.0);
  }
  // Iron +1 and a bonded lithium have no type either.
  EXPECT_FALSE(testing::typed("[Fe+]").is_valid());
  EXPECT_FALSE(testing::typed("C[Li]").is_valid());
  // The charge decides for a lone iron atom: +2 has a type, +1 has none.
  EXPECT_TRUE(testing::typed("[Fe+2]").is_valid());
}

TEST(MmffTyping, RingsPerceivedBeforeHydrogensAreExtended) {
  const operations::Molecule heavy = [] {
    auto m = operations::Molecule::from_smiles_with_params("C1CC1", smiles::SmilesParseParams{});
    return std::move(*m);
  }();
  // The rings are found on the three carbons alone, while the molecule typed below has nine atoms.
  auto rings = rings::ring_info_with_families(heavy.topology(), false);
  ASSERT_TRUE(rings.has_value());
  const operations::Molecule m = testing::with_hydrogens("C1CC1");
  auto p = MmffMolProperties::new_(m.topology(), false, "MMFF94", &*rings);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(p->atoms()[0].atom_type, 22);
  // The supplied ring data must grow from three entries to nine, or looking up a hydrogen would
  // run past its end. Atom 3 is the first hydrogen and belongs to no ring.
  EXPECT_EQ(p->ring_info().atom_members.size(), m.topology().atom_count());
  EXPECT_EQ(p->ring_info().num_atom_rings(3), 0u);
}

TEST(MmffTyping, IndexChecks) {
  const MmffMolProperties p = testing::typed("CO");
  // The atom count itself is the smallest invalid index, so this checks the boundary.
  const size_t n = p.atom_count();
  auto r = p.atom_type(n);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "MMFF atom property index " + std::to_string(n) + " is out of range for " +
                                     std::to_string(n) + " atoms");
  // Valence lists that do not cover the atoms are refused, not read past.
  const std::vector<int32_t> short_list{4};
  // One entry is given for the six atoms of methanol, so the length has to be checked before any
  // atom is typed from the lists.
  auto typed = mol_properties::assign_mmff_atom_types(p.topology(), p.ring_info(), short_list, short_list, 0);
  ASSERT_FALSE(typed.has_value());
  EXPECT_EQ(typed.error().kind(), "AtomIndexOutOfRange");
}

}  // namespace
}  // namespace brevantis::mmff
