/*
 * Checks the SMILES reader in two layers. Whole parses go through parse_ok and parse_message and
 * are judged by the finished molecule or the exact error text; graph() flattens a molecule into
 * one string so that a table row can state it. The scan layer is called directly through
 * scan_smiles or a kept Scanner, and resolve_ring_closures has to run on a scan result before its
 * bonds are compared as a complete list. Together the tables fix the accepted grammar, its numeric
 * limits, the byte offsets in errors and the reuse of working memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse_fixtures.hpp"
#include "smiles/read/ring_closures.hpp"
#include "smiles/read/scanner.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using testing::atom;
using testing::parse_message;
using testing::parse_ok;

// "element[a]" per atom, then "begin-end:order" per bond, in storage order.
std::string graph(std::string_view text) {
  const MoleculeParts m = parse_ok(text);
  std::string out;
  for (const auto& a : m.topology.atoms()) {
    out += std::to_string(a.element);
    if (a.properties.is_aromatic) out += 'a';
    out += ' ';
  }
  out += '|';
  for (const auto& b : m.topology.bonds()) {
    // Begin and end stay in stored order, which is what tells [Fe]<-N, written as 1-0, from
    // N->[Fe], written as 0-1.
    out += ' ' + std::to_string(b.begin.value) + '-' + std::to_string(b.end.value) + ':' +
           std::string(model::enum_name(b.order));
  }
  return out;
}

// An unwritten bond is aromatic between two aromatic atoms and single otherwise, so the link in
// biphenyl needs its written dash to come out as 5-6:Single. Ring numbers are compared by value,
// not by spelling: %(05) is closed by 5 and %(10) by %10. The row with four backslashes is two in
// the SMILES itself, and the pair counts as one bond mark.
TEST(SmilesGrammar, GraphsOfWellFormedTexts) {
  struct Case {
    const char* smiles;
    const char* graph;
  };
  const Case cases[] = {
      {"", "|"},
      {"C", "6 |"},
      {"CCO", "6 6 8 | 0-1:Single 1-2:Single"},
      {"ClCBr", "17 6 35 | 0-1:Single 1-2:Single"},
      {"*C", "0 6 | 0-1:Single"},
      {"C=C#N", "6 6 7 | 0-1:Double 1-2:Triple"},
      {"C$C", "6 6 | 0-1:Quadruple"},
      {"c1ccccc1",
       "6a 6a 6a 6a 6a 6a | 0-1:Aromatic 1-2:Aromatic 2-3:Aromatic 3-4:Aromatic 4-5:Aromatic 5-0:Aromatic"},
      {"c1ccccc1-c2ccccc2",
       "6a 6a 6a 6a 6a 6a 6a 6a 6a 6a 6a 6a | 0-1:Aromatic 1-2:Aromatic 2-3:Aromatic 3-4:Aromatic "
       "4-5:Aromatic "
       "5-6:Single 6-7:Aromatic 7-8:Aromatic 8-9:Aromatic 9-10:Aromatic 10-11:Aromatic 5-0:Aromatic "
       "11-6:Aromatic"},
      {"cC", "6a 6 | 0-1:Single"},
      {"c:c", "6a 6a | 0-1:Aromatic"},
      {"C:C", "6 6 | 0-1:Aromatic"},
      {"C(=C)C", "6 6 6 | 0-1:Double 0-2:Single"},
      {"CC(C)(C)C", "6 6 6 6 6 | 0-1:Single 1-2:Single 1-3:Single 1-4:Single"},
      {"C.C", "6 6 |"},
      {"C1CC1", "6 6 6 | 0-1:Single 1-2:Single 2-0:Single"},
      {"C%10CC%10", "6 6 6 | 0-1:Single 1-2:Single 2-0:Single"},
      {"C%(10)CC%(10)", "6 6 6 | 0-1:Single 1-2:Single 2-0:Single"},
      {"C%(10)CC%10", "6 6 6 | 0-1:Single 1-2:Single 2-0:Single"},
      {"C%(05)CC5", "6 6 6 | 0-1:Single 1-2:Single 2-0:Single"},
      {"C%(99999)CC%(99999)", "6 6 6 | 0-1:Single 1-2:Single 2-0:Single"},
      {"C1CC1C1CC1",
       "6 6 6 6 6 6 | 0-1:Single 1-2:Single 2-3:Single 3-4:Single 4-5:Single 2-0:Single 5-3:Single"},
      {"N->[Fe]", "7 26 | 0-1:Dative"},
      {"[Fe]<-N", "26 7 | 1-0:Dative"},
      {"C~C", "6 6 | 0-1:Unspecified"},
      {"C\\\\C", "6 6 | 0-1:Single"},
      {"[se]1cc[as]c1",
       "34a 6a 6a 33a 6a | 0-1:Aromatic 1-2:Aromatic 2-3:Aromatic 3-4:Aromatic 4-0:Aromatic"},
      {"[Uup][Uut]", "115 113 | 0-1:Single"},
      {"[Ho][Cn][Sc]", "67 112 21 | 0-1:Single 1-2:Single"},
      {"[#0][#118]",
       "0 118 |"
       " 0-1:Single"},
  };
  for (const Case& c : cases) EXPECT_EQ(graph(c.smiles), c.graph) << c.smiles;
}

// Organic-subset atoms take a shortcut; the same graph written so that each
// atom, bond or closure takes the general path instead must come out alike.
TEST(SmilesGrammar, ShortcutAndGeneralPathGiveTheSameGraph) {
  struct Case {
    const char* organic;
    const char* general;
  };
  // Ring numbers may change between the two spellings but must keep their relative order, here 1
  // and 2 against 10 and 11, since ring bonds are stored by number.
  const Case cases[] = {
      {"c1ccncc1", "[c]1[c][c][n][c][c]1"},
      {"ClC(Br)CBr", "[Cl][C]([Br])[C][Br]"},
      {"C1CC2CCC1C2", "C%10CC%(11)CCC%10C%11"},
      {"CC(=O)O.N", "[CH3]C(=O)[OH].[NH3]"},
      {"cc", "[cH][cH]"},
      {"OC(N)S", "O[C@H](N)S"},
      {"CN=C", "[13CH3]N=[C+]"},
      {"c1cc[nH]c1", "c1cc[n]c1"},
      {"*C*", "[*]C[#0]"},
      {"FC(F)(F)F", "F[C](F)(F)F"},
  };
  for (const Case& c : cases) {
    // The string holds elements, aromatic flags, bond ends and orders. Hydrogen counts, charges,
    // isotopes and tags are outside it, which is why CN=C can be paired with [13CH3]N=[C+].
    EXPECT_EQ(graph(c.organic), graph(c.general)) << c.organic << " / " << c.general;
    const MoleculeParts a = parse_ok(c.organic);
    const MoleculeParts b = parse_ok(c.general);
    EXPECT_EQ(a.topology.adjacency(), b.topology.adjacency()) << c.organic << " / " << c.general;
  }
}

// The scan keeps its working rows between texts and clears them only in
// part; a reused scanner must give what a fresh one gives, after longer
// texts, texts with open rings and faulty texts alike.
TEST(SmilesGrammar, ReusedScannerMatchesFreshOne) {
  // The order of the texts matters. The longest comes first, so the single C after it meets rows
  // that are already filled; the two faulty texts each precede a good one, so an open ring or
  // branch left behind by a failure would disturb the next scan.
  const char* texts[] = {"CC(C)(C)c1ccc2c(c1)C1CC1C2=O.[Na+].Cl",
                         "C",
                         "C1CC(",
                         "C1CC1.C2CC2",
                         "C%12CC%12",
                         "[C@@H](F)(Cl)Br",
                         "C1CCC",
                         "N#N",
                         "c1cc[nH]c1",
                         ""};
  Scanner scanner;
  ScanResult reused;
  RingClosureWork work;
  for (const char* text : texts) {
    auto fresh = scan_smiles(text);
    auto again = scanner.scan(text, reused);
    ASSERT_EQ(fresh.has_value(), again.has_value()) << text;
    if (!fresh) {
      // Both scans must fail alike, message included. Nothing else is compared after a failure,
      // and the reused result goes into the next text as it is.
      EXPECT_EQ(fresh.error().message(), again.error().message()) << text;
      continue;
    }
    // The bond lists compared below are the ones left after this step, so both results must go
    // through it.
    ASSERT_TRUE(resolve_ring_closures(*fresh, work)) << text;
    ASSERT_TRUE(resolve_ring_closures(reused, work)) << text;
    EXPECT_EQ(reused.atoms, fresh->atoms) << text;
    EXPECT_EQ(reused.bonds, fresh->bonds) << text;
    EXPECT_TRUE(std::ranges::equal(reused.atom_degrees(), fresh->atom_degrees())) << text;
    for (uint32_t i = 0; i < fresh->atoms.size(); ++i) {
      EXPECT_EQ(reused.links[i].parent, fresh->links[i].parent) << text;
    }
    EXPECT_EQ(reused.chain_bond_count, fresh->chain_bond_count) << text;
    EXPECT_EQ(reused.bond_index_counter, fresh->bond_index_counter) << text;
    EXPECT_EQ(reused.ring_bond_index, fresh->ring_bond_index) << text;
  }
}

TEST(SmilesGrammar, BracketAtomFields) {
  struct Case {
    const char* smiles;
    uint8_t element;
    // An isotope written as 0 counts as none: [0C] gives an empty value. 65535 is the highest
    // accepted, and 65536 is refused in the table of malformed texts.
    std::optional<uint16_t> isotope;
    ChiralTag tag;
    // Empty for the tetrahedral tags, where the written number picks the tag itself: TH1 gives the
    // counter-clockwise tag and TH2 the clockwise one. Other classes keep their number, with 0
    // when none is written, as in [Fe@SP].
    std::optional<uint32_t> permutation;
    // An H that comes first is the element, so [2H] has no hydrogen count, while an H after the
    // element adds 1 or the written number.
    uint8_t hydrogens;
    // Repeated signs and a written number are two spellings, ++ for 2 and +3 for 3. The rows run
    // to both ends of the signed eight-bit range, -128 and 127.
    int8_t charge;
    std::optional<uint32_t> map;
  };
  const Case cases[] = {
      {"[CH4]", 6, {}, ChiralTag::Unspecified, {}, 4, 0, {}},
      {"[13CH3-:7]", 6, 13, ChiralTag::Unspecified, {}, 3, -1, 7},
      {"[0C]", 6, {}, ChiralTag::Unspecified, {}, 0, 0, {}},
      {"[65535U]", 92, 65535, ChiralTag::Unspecified, {}, 0, 0, {}},
      {"[2H]", 1, 2, ChiralTag::Unspecified, {}, 0, 0, {}},
      {"[H+]", 1, {}, ChiralTag::Unspecified, {}, 0, 1, {}},
      {"[NH4+]", 7, {}, ChiralTag::Unspecified, {}, 4, 1, {}},
      {"[Fe++]", 26, {}, ChiralTag::Unspecified, {}, 0, 2, {}},
      {"[O--]", 8, {}, ChiralTag::Unspecified, {}, 0, -2, {}},
      {"[Fe+3]", 26, {}, ChiralTag::Unspecified, {}, 0, 3, {}},
      {"[C+127]", 6, {}, ChiralTag::Unspecified, {}, 0, 127, {}},
      {"[C-128]", 6, {}, ChiralTag::Unspecified, {}, 0, -128, {}},
      {"[C+0]", 6, {}, ChiralTag::Unspecified, {}, 0, 0, {}},
      {"[CH255]", 6, {}, ChiralTag::Unspecified, {}, 255, 0, {}},
      {"[*:2147483639]", 0, {}, ChiralTag::Unspecified, {}, 0, 0, 2147483639u},
      {"[C:0]", 6, {}, ChiralTag::Unspecified, {}, 0, 0, 0u},
      {"[C@]", 6, {}, ChiralTag::TetrahedralCcw, {}, 0, 0, {}},
      {"[C@@]", 6, {}, ChiralTag::TetrahedralCw, {}, 0, 0, {}},
      {"[C@TH1]", 6, {}, ChiralTag::TetrahedralCcw, {}, 0, 0, {}},
      {"[C@TH2]", 6, {}, ChiralTag::TetrahedralCw, {}, 0, 0, {}},
      {"[C@TH]", 6, {}, ChiralTag::TetrahedralCcw, {}, 0, 0, {}},
      {"[C@AL2]", 6, {}, ChiralTag::Allene, 2u, 0, 0, {}},
      {"[Fe@SP]", 26, {}, ChiralTag::SquarePlanar, 0u, 0, 0, {}},
      {"[Fe@TB20]", 26, {}, ChiralTag::TrigonalBipyramidal, 20u, 0, 0, {}},
      {"[C@OH]", 6, {}, ChiralTag::Octahedral, 0u, 0, 0, {}},
      {"[Co@OH30H2+3:1]", 27, {}, ChiralTag::Octahedral, 30u, 2, 3, 1u},
      {"[13C@@H]", 6, 13, ChiralTag::TetrahedralCw, {}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    const MoleculeParts m = parse_ok(c.smiles);
    ASSERT_EQ(m.topology.atom_count(), 1u) << c.smiles;
    const auto& a = m.topology.atoms()[0];
    EXPECT_EQ(a.element, c.element) << c.smiles;
    EXPECT_EQ(a.properties.rare().isotope, c.isotope) << c.smiles;
    EXPECT_EQ(a.properties.chiral_tag, c.tag) << c.smiles;
    EXPECT_EQ(a.properties.rare().chiral_permutation, c.permutation) << c.smiles;
    EXPECT_EQ(a.properties.explicit_hydrogens, c.hydrogens) << c.smiles;
    EXPECT_EQ(a.properties.formal_charge, c.charge) << c.smiles;
    EXPECT_EQ(a.properties.rare().atom_map, c.map) << c.smiles;
    // Brackets switch off implicit hydrogens even where no H is written, as in [O--].
    EXPECT_TRUE(a.properties.no_implicit) << c.smiles;
    EXPECT_FALSE(a.properties.is_aromatic) << c.smiles;
  }
}

TEST(SmilesGrammar, OrganicSubsetAtomsKeepBracketFieldsAtDefaults) {
  const MoleculeParts m = parse_ok("Cc");
  EXPECT_EQ(atom(m, 0), model::AtomProperties{});
  model::AtomProperties aromatic;
  aromatic.is_aromatic = true;
  EXPECT_EQ(atom(m, 1), aromatic);
  EXPECT_EQ(parse_ok("[c]").topology.atoms()[0].properties.is_aromatic, true);
}

TEST(SmilesGrammar, BondDirectionsAndQueries) {
  const MoleculeParts m = parse_ok("F/C=C\\F");
  const auto& bonds = m.topology.bonds();
  EXPECT_EQ(bonds[0].direction, BondDirection::EndUpRight);
  EXPECT_EQ(bonds[1].direction, BondDirection::None);
  EXPECT_EQ(bonds[2].direction, BondDirection::EndDownRight);
  EXPECT_EQ(bonds[1].order, BondOrder::Double);

  // A written ~ stores a query that matches any bond, while a written dash stores a plain bond
  // without one.
  const MoleculeParts any = parse_ok("C~C-C");
  ASSERT_TRUE(any.topology.bonds()[0].rare().query.has_value());
  EXPECT_EQ(*any.topology.bonds()[0].rare().query,
            model::query::BondQuery::leaf(model::query::BondPredicate::Any{}));
  EXPECT_FALSE(any.topology.bonds()[1].rare().query.has_value());
}

// Offsets count bytes. Grammar errors point at the character that could not be accepted, or at the
// text length when it ends too early, as C= gives 2. Errors inside brackets point at the opening
// bracket, and those in a % number at the percent sign. A clash between ring bonds points at the
// closing number: in C12CC12 ring 1 closes first and ring 2 at byte 6 repeats its bond. An
// unclosed ring has no offset and is reported ahead of an unclosed branch, as C1C(C2 shows.
TEST(SmilesGrammar, MalformedTextsAndTheirErrors) {
  struct Case {
    const char* smiles;
    const char* message;
  };
  // Several numeric rows sit one step past an accepted limit, such as hydrogen count 256 against
  // 255 and charge 128 against 127. Atomic number 256 is tried besides 119 because it would wrap
  // to 0 in eight bits, and 0 is a valid element here.
  const Case cases[] = {
      {"1CC1", "invalid SMILES syntax at byte 0: expected atom or ring operand"},
      {".C", "invalid SMILES syntax at byte 0: expected atom or ring operand"},
      {"C(1)C", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C=(C)", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C()C", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C((C))", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C==C", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C/=C", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C\\\\\\C", "invalid SMILES syntax at byte 3: expected atom or ring operand"},
      {"C.)", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C->)", "invalid SMILES syntax at byte 3: expected atom or ring operand"},
      // A bond at a branch's start must lead to an atom; a ring operand may
      // follow a bond only once the branch has an atom.
      {"C(=1CC1)", "invalid SMILES syntax at byte 3: expected atom or ring operand"},
      {"C(/1C)C", "invalid SMILES syntax at byte 3: expected atom or ring operand"},
      {"C(<-1C)C", "invalid SMILES syntax at byte 4: expected atom or ring operand"},
      {"C(.C)", "invalid SMILES syntax at byte 2: expected atom or ring operand"},
      {"C(C=1)(=%12)CC1", "invalid SMILES syntax at byte 8: expected atom or ring operand"},
      {"C=", "invalid SMILES syntax at byte 2: missing final atom or ring operand"},
      {"C.", "invalid SMILES syntax at byte 2: missing final atom or ring operand"},
      {"C/", "invalid SMILES syntax at byte 2: missing final atom or ring operand"},
      {"C->", "invalid SMILES syntax at byte 3: missing final atom or ring operand"},
      {"C(C", "invalid SMILES syntax at byte 3: unclosed branch"},
      {"C)C", "invalid SMILES syntax at byte 1: unmatched branch close"},
      {"C[C", "invalid SMILES syntax at byte 1: unclosed bracket atom"},
      {"C%05", "invalid SMILES syntax at byte 1: two-digit ring index after `%` must start with 1-9"},
      {"C%", "invalid SMILES syntax at byte 1: two-digit ring index after `%` must start with 1-9"},
      {"C%1", "invalid SMILES syntax at byte 1: ring index requires two digits after `%`"},
      {"C%1C", "invalid SMILES syntax at byte 1: ring index requires two digits after `%`"},
      {"C%(123456)C", "invalid SMILES syntax at byte 1: ring index in `%(...)` requires one to five digits"},
      {"C%()", "invalid SMILES syntax at byte 1: ring index in `%(...)` requires one to five digits"},
      {"C%(12", "invalid SMILES syntax at byte 1: ring index in `%(...)` requires one to five digits"},
      {"C1CC", "unclosed ring index 1"},
      {"C%(70000)CC", "unclosed ring index 70000"},
      {"C1C(C2", "unclosed ring index 1"},
      {"C11", "invalid SMILES syntax at byte 2: duplicated ring closure 1 bonds atom 0 to itself"},
      {"C1C1", "invalid SMILES syntax at byte 3: ring closure 1 duplicates bond between atom 0 and atom 1"},
      {"C12CC12",
       "invalid SMILES syntax at byte 6: ring closure 2 duplicates bond between atom 0 and atom 2"},
      {"CL", "invalid atom at byte 1: L"},
      {"Xe", "invalid atom at byte 0: Xe"},
      {"CCHC", "invalid atom at byte 2: HC"},
      {"[]", "invalid atom at byte 0: "},
      {"C[CH@]", "invalid atom at byte 1: CH@"},
      {"[65536C]", "invalid atom at byte 0: 65536C"},
      {"[#119]", "invalid atom at byte 0: #119"},
      {"[#256]", "invalid atom at byte 0: #256"},
      {"[#]", "invalid atom at byte 0: #"},
      {"[CH256]", "invalid atom at byte 0: CH256"},
      {"[C+128]", "invalid atom at byte 0: C+128"},
      {"[C-129]", "invalid atom at byte 0: C-129"},
      {"[C+++]", "invalid atom at byte 0: C+++"},
      {"[C:007]", "invalid atom at byte 0: C:007"},
      {"[C:]", "invalid atom at byte 0: C:"},
      {"[C:2147483640]", "invalid atom at byte 0: C:2147483640"},
      {"[si]", "invalid atom at byte 0: si"},
      {"[Xx]", "invalid atom at byte 0: Xx"},
      {"[C@TH0]", "invalid atom at byte 0: C@TH0"},
      {"[C@TH3]", "invalid atom at byte 0: C@TH3"},
      {"[C@SP4]", "invalid atom at byte 0: C@SP4"},
      {"[C@TB21]", "invalid atom at byte 0: C@TB21"},
      {"[C@OH31]", "invalid atom at byte 0: C@OH31"},
      {"[C@@@]", "invalid atom at byte 0: C@@@"},
      {"CCé", "unsupported SMILES token 'é' at byte 2"},
      {"C>C", "unsupported SMILES token '>' at byte 1"},
      {"C<C", "unsupported SMILES token '<' at byte 1"},
      {"C!", "unsupported SMILES token '!' at byte 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_message(c.smiles), c.message) << c.smiles;
}

TEST(SmilesGrammar, ErrorValuesCarryTheirFields) {
  // The bytes c3 a9 form one character. The token holds both, and the offset is that of the first.
  auto unsupported = scan_smiles("CC\xc3\xa9");
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().debug_text(), "Unsupported { token: '\xc3\xa9', offset: 2 }");
  EXPECT_EQ(unsupported.error().kind(), "Unsupported");

  // A byte that starts no UTF-8 character is named as the replacement character.
  auto invalid = scan_smiles("C\xff");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "unsupported SMILES token '\xef\xbf\xbd' at byte 1");

  auto ring = scan_smiles("C1CC");
  ASSERT_FALSE(ring);
  EXPECT_EQ(ring.error().debug_text(), "UnclosedRing { index: 1 }");
}

// A space inside a bracket atom reaches the scanner only when the text is
// not split at it.
TEST(SmilesGrammar, SpacesBeforeAChiralityClass) {
  SmilesParseParams whole;
  whole.allow_cxsmiles = false;
  whole.parse_name = false;
  const MoleculeParts m = parse_ok("[Fe@  SP3]", whole);
  EXPECT_EQ(atom(m, 0).chiral_tag, ChiralTag::SquarePlanar);
  EXPECT_EQ(atom(m, 0).rare().chiral_permutation, 3u);
  // Blanks are passed over when a class name follows. With nothing or a bare H after them the atom
  // is refused, and the blank stays in the reported text.
  EXPECT_EQ(parse_message("[C@ ]", whole), "invalid atom at byte 0: C@ ");
  EXPECT_EQ(parse_message("[C@ H]", whole), "invalid atom at byte 0: C@ H");
}

TEST(SmilesGrammar, BracketNumbers) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
    size_t consumed;
  };
  // A leading zero is a complete number: 007 gives 0 and consumes one character. This fits the
  // refusal of [C:007] above, where 07 would be left over.
  const Case cases[] = {
      {"0", 0u, 1},          {"007", 0u, 1}, {"12x", 12u, 2}, {"2147483639", 2147483639u, 10},
      {"2147483640", {}, 0}, {"x", {}, 0},   {"", {}, 0},
  };
  for (const Case& c : cases) {
    size_t cursor = 0;
    const auto value = read_bracket_number(c.text, cursor);
    EXPECT_EQ(value, c.value) << c.text;
    if (value) {
      EXPECT_EQ(cursor, c.consumed) << c.text;
    }
  }
}

TEST(SmilesGrammar, ScanBookkeeping) {
  auto scan = scan_smiles("C2CC1CC1C2.C");
  ASSERT_TRUE(scan);
  std::vector<uint32_t> parents;
  std::vector<bool> starts;
  for (uint32_t i = 0; i < scan->atoms.size(); ++i) {
    parents.push_back(scan->links[i].parent);
    starts.push_back(scan->starts_fragment(i));
  }
  // The first atom of a fragment is its own parent, so atoms 0 and 6 point to themselves.
  EXPECT_EQ(parents, (std::vector<uint32_t>{0, 0, 1, 2, 3, 4, 6}));
  // Degrees include ring closures already: atom 2 has two chain bonds and opens ring 1, which
  // makes 3.
  EXPECT_TRUE(std::ranges::equal(scan->atom_degrees(), std::vector<uint32_t>{2, 2, 3, 2, 3, 2, 0}));
  EXPECT_EQ(starts, (std::vector<bool>{true, false, false, false, false, false, true}));
  ASSERT_EQ(scan->ring_closures.size(), 2u);
  EXPECT_EQ(scan->ring_closures[0].ring, 1u);
  // Chain and ring bonds share one counter. Ring 1 closes after four chain bonds and takes 4, one
  // more chain bond takes 5, ring 2 takes 6, and the counter ends at 7.
  EXPECT_EQ(scan->ring_closures[0].bond_index, 4u);
  EXPECT_EQ(scan->ring_closures[1].ring, 2u);
  EXPECT_EQ(scan->ring_closures[1].bond_index, 6u);
  EXPECT_EQ(scan->bond_index_counter, 7u);
}

TEST(SmilesGrammar, DeepNestingAndLongChainsAreNotRecursive) {
  std::string deep = "C";
  for (int i = 0; i < 10000; ++i) deep += "(C";
  for (int i = 0; i < 10000; ++i) deep += ')';
  EXPECT_EQ(parse_ok(deep).topology.atom_count(), 10001u);
  // One branch more is refused where it opens.
  const std::string deeper = deep.substr(0, 1 + 2 * 10000) + "(C" + deep.substr(1 + 2 * 10000) + ")";
  // The text up to the deepest atom is 1 + 2 * 10000 bytes long, so the extra branch opens at byte
  // 20001.
  EXPECT_EQ(parse_message(deeper),
            "invalid SMILES syntax at byte 20001: nesting is deeper than 10000 levels");
  std::string chain = "C";
  // These branches close at once, so depth stays at one while the atom count grows to 1 + 2 *
  // 100000.
  for (int i = 0; i < 100000; ++i) chain += "(C)C";
  EXPECT_EQ(parse_ok(chain).topology.atom_count(), 200001u);
  std::string rings;
  // All 2000 rings are open together before the first closes. The 4000 atoms form one chain with
  // 3999 bonds, and ring i joins atom i to atom 2000 + i.
  for (int i = 0; i < 2000; ++i) rings += "C%(" + std::to_string(i) + ")";
  for (int i = 0; i < 2000; ++i) rings += "C%(" + std::to_string(i) + ")";
  EXPECT_EQ(parse_ok(rings).topology.bond_count(), 3999u + 2000u);
}

}  // namespace
}  // namespace brevantis::smiles
