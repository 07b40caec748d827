/*
 * Writes small query molfiles as V2000 and V3000 text, reads them with read_mol_query and checks
 * the query graph that results. The two text builders take the same bond list, so a case can state
 * one query in both versions, and read_query turns a read error into a test failure. One test
 * judges a graph by what it matches: each case lists SMILES that must and must not hold the query.
 * The others compare error messages word for word, or look at the marks, elements and substance
 * groups left on the graph.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "../../search/search_fixtures.hpp"
#include "formats/mol_finalize/query_form.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::formats {
namespace {

// Ends are the 1-based atom numbers of a molfile, and type is the file's bond type code, such as 8
// for any bond. Both builders print these values unchecked.
struct QueryBond {
  int begin, end, type;
  // Reaches the text through v2000() alone. v3000() drops it, so a V3000 twin has to carry the
  // same demand as a bond keyword, " TOPO=1" for topology 1.
  int topology = 0;
};

// A V2000 block of atoms on a line; `symbols` as the atom lines give them.
std::string v2000(const std::vector<std::string>& symbols, const std::vector<QueryBond>& bonds,
                  const std::vector<std::string>& property_lines = {}) {
  std::string text = fmt::format("query\n  test      2D\n\n{:3d}{:3d}  0  0  0  0  0  0  0  0999 V2000\n",
                                 symbols.size(), bonds.size());
  for (size_t i = 0; i < symbols.size(); ++i) {
    // Columns are fixed: x takes 10 bytes and the symbol is padded to 3, because V2000 fields are
    // found by position. A symbol longer than 3 bytes would push the later fields out of place.
    text += fmt::format("{:10.4f}    0.0000    0.0000 {:<3} 0  0  0  0  0  0  0  0  0  0  0  0\n", 1.5 * i,
                        symbols[i]);
  }
  for (const QueryBond& b : bonds)
    text += fmt::format("{:3d}{:3d}{:3d}  0  0{:3d}\n", b.begin, b.end, b.type, b.topology);
  for (const std::string& line : property_lines) text += line + "\n";
  return text + "M  END\n";
}

// The same in V3000: an atom is its type token (quoted when it holds a
// space) and keywords, a bond its type, endpoints and keywords.
// `groups` are substance-group lines without their "M  V30 " prefix.
std::string v3000(const std::vector<std::string>& atoms, const std::vector<QueryBond>& bonds,
                  const std::vector<std::string>& bond_keywords = {},
                  const std::vector<std::string>& groups = {}) {
  std::string text = "query\n  test      2D\n\n  0  0  0     0  0            999 V3000\n";
  text += "M  V30 BEGIN CTAB\n";
  text += fmt::format("M  V30 COUNTS {} {} {} 0 0\nM  V30 BEGIN ATOM\n", atoms.size(), bonds.size(),
                      groups.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    // A quoted type may hold blanks, so the search for the blank before the keywords starts at its
    // closing quote. For "NOT [C,N]" with its quotes that is byte 10, past the blank after NOT,
    // and nothing is found; for C RBCNT=3 the blank is at byte 1, which gives type C and keywords
    // " RBCNT=3".
    const size_t space = atoms[i].find(' ', atoms[i].starts_with('"') ? atoms[i].find('"', 1) : 0);
    const std::string type = atoms[i].substr(0, space);
    const std::string keywords = space == std::string::npos ? "" : atoms[i].substr(space);
    text += fmt::format("M  V30 {} {} {} 0 0 0{}\n", i + 1, type, 1.5 * static_cast<double>(i), keywords);
  }
  text += "M  V30 END ATOM\nM  V30 BEGIN BOND\n";
  for (size_t k = 0; k < bonds.size(); ++k) {
    // bond_keywords runs parallel to bonds but may be shorter; bonds past its end get none. Each
    // entry brings its own leading blank, since the format string puts none before it.
    const std::string keywords = k < bond_keywords.size() ? bond_keywords[k] : "";
    text +=
        fmt::format("M  V30 {} {} {} {}{}\n", k + 1, bonds[k].type, bonds[k].begin, bonds[k].end, keywords);
  }
  text += "M  V30 END BOND\n";
  if (!groups.empty()) {
    text += "M  V30 BEGIN SGROUP\n";
    for (const std::string& g : groups) text += "M  V30 " + g + "\n";
    text += "M  V30 END SGROUP\n";
  }
  return text + "M  V30 END CTAB\nM  END\n";
}

// A failed read is recorded with its message and text but does not stop the test: the caller goes
// on with an empty graph, so a table of cases still runs through its later entries.
model::query::QueryGraph read_query(const std::string& text) {
  auto q = mol_finalize::read_mol_query(text, true);
  if (!q) {
    ADD_FAILURE() << q.error().message() << "\n" << text;
    return {};
  }
  return std::move(*q);
}

// True when the query maps at least once onto the molecule. The query may cover just a part of it,
// so CC1CC1 is a hit for a two-atom chain bond.
bool matches(const model::query::QueryGraph& query, const char* smiles) {
  return !search::testing::mappings(*search::testing::target(smiles), query).empty();
}

TEST(MolQuery, QueryBlocksMatchWhatTheyDescribeInBothVersions) {
  struct Case {
    const char* name;
    std::string v2000;
    std::string v3000;  // empty: no twin
    std::vector<const char*> hits;
    std::vector<const char*> misses;
  };
  const std::vector<QueryBond> xo = {{1, 2, 1}};
  const std::vector<QueryBond> cc_any = {{1, 2, 8}};
  // Atoms 1, 2 and 3 close a ring and atom 4 hangs on atom 1, so as drawn atom 2 has two ring
  // bonds and atom 4 has none. The as-drawn ring count (-2) takes its numbers from that:
  // spiropentane, C1CC12CC2, is a miss because it has no atom without ring bonds for atom 4.
  const std::vector<QueryBond> triangle_tail = {{1, 2, 1}, {2, 3, 1}, {3, 1, 1}, {1, 4, 1}};
  // Some entries turn on small differences. A substitution count of 2 on C takes CCO, where that C
  // has two neighbours, but neither CO with one nor CC(C)O with three. A SMARTS line joined to a
  // list must hold together with it, so [R] beside C,N refuses OCC. A SMARTS data group whose
  // operator is "<", or whose pattern does not parse, leaves the atom as drawn: CO still matches
  // and NO does not, though the data names nitrogen.
  const Case cases[] = {
      {"atom list",
       v2000({"C", "O"}, xo, {"M  ALS   1  2 F C   N   "}),
       v3000({"[C,N]", "O"}, xo),
       {"CO", "NO"},
       {"OO", "SO"}},
      {"negated atom list",
       v2000({"C", "O"}, xo, {"M  ALS   1  2 T C   N   "}),
       v3000({"\"NOT [C,N]\"", "O"}, xo),
       {"OO", "SO"},
       {"CO", "NO"}},
      {"old-style atom list", v2000({"L", "O"}, xo, {"  1 F    2   6   7"}), "", {"CO", "NO"}, {"OO"}},
      {"upper-case symbol in a list",
       v2000({"C", "C"}, xo, {"M  ALS   1  2 F CL  BR  "}),
       v3000({"[Cl,Br]", "C"}, xo),
       {"ClC", "BrC"},
       {"FC", "CC"}},
      {"any bond", v2000({"C", "C"}, cc_any), v3000({"C", "C"}, cc_any), {"CC", "C=C", "C#C"}, {"CO"}},
      {"single or double",
       v2000({"C", "C"}, {{1, 2, 5}}),
       v3000({"C", "C"}, {{1, 2, 5}}),
       {"CC", "C=C"},
       {"C#C"}},
      {"single or aromatic",
       v2000({"C", "C"}, {{1, 2, 6}}),
       v3000({"C", "C"}, {{1, 2, 6}}),
       {"CC", "c1ccccc1"},
       {"C=C"}},
      {"double or aromatic",
       v2000({"C", "C"}, {{1, 2, 7}}),
       v3000({"C", "C"}, {{1, 2, 7}}),
       {"C=C", "c1ccccc1"},
       {"CC"}},
      {"ring bond", v2000({"C", "C"}, {{1, 2, 1, 1}}), v3000({"C", "C"}, xo, {" TOPO=1"}), {"C1CC1"}, {"CC"}},
      {"chain bond",
       v2000({"C", "C"}, {{1, 2, 1, 2}}),
       v3000({"C", "C"}, xo, {" TOPO=2"}),
       {"CC", "CC1CC1"},
       {"C1CCC1"}},
      {"topology on an any bond",
       v2000({"C", "C"}, {{1, 2, 8, 1}}),
       v3000({"C", "C"}, cc_any, {" TOPO=1"}),
       {"C1=CC1"},
       {"C=C"}},
      {"ring-bond count",
       v2000({"C"}, {}, {"M  RBC  1   1   3"}),
       v3000({"C RBCNT=3"}, {}),
       {"C1CCC2CCCCC2C1"},
       {"C1CC1", "CC"}},
      {"no ring bonds",
       v2000({"C"}, {}, {"M  RBC  1   1  -1"}),
       v3000({"C RBCNT=-1"}, {}),
       {"CC1CC1"},
       {"C1CC1"}},
      {"ring-bond count as drawn",
       v2000({"C", "C", "C", "C"}, triangle_tail, {"M  RBC  2   1  -2   4  -2"}),
       v3000({"C RBCNT=-2", "C", "C", "C RBCNT=-2"}, triangle_tail),
       {"CC1CC1", "OCC1CC1"},
       {"C1CC12CC2"}},
      {"substitution count",
       v2000({"C", "O"}, xo, {"M  SUB  1   1   2"}),
       v3000({"C SUBST=2", "O"}, xo),
       {"CCO"},
       {"CO", "CC(C)O"}},
      {"substitution as drawn",
       v2000({"C", "O"}, xo, {"M  SUB  1   1  -2"}),
       v3000({"C SUBST=-2", "O"}, xo),
       {"CO"},
       {"CCO"}},
      {"unsaturation",
       v2000({"C"}, {}, {"M  UNS  1   1   1"}),
       v3000({"C UNSAT=1"}, {}),
       {"C=C", "C#N"},
       {"CC"}},
      {"query symbol", v2000({"Q", "C"}, xo), v3000({"Q", "C"}, xo), {"OC", "NC"}, {"CC"}},
      {"charge kept beside a list",
       v2000({"N", "C"}, xo, {"M  CHG  1   1   1", "M  ALS   1  2 F N   P   "}),
       "",
       {"C[NH3+]", "C[PH3+]"},
       {"CN"}},
      {"SMARTS line", v2000({"C", "O"}, xo, {"M  MRV SMA   1 [#6;R]"}), "", {"OC1CC1"}, {"OCC"}},
      {"SMARTS line joined to a list",
       v2000({"C", "O"}, xo, {"M  ALS   1  2 F C   N   ", "M  MRV SMA   1 [R]"}),
       "",
       {"OC1CC1", "ON1CC1"},
       {"OCC", "NO"}},
      {"SMARTS line of a whole group", v2000({"C", "O"}, xo, {"M  MRV SMA   1 C=O"}), "", {"OC=O"}, {"OCCO"}},
      {"SMARTS group of one atom",
       "",
       v3000({"C", "O", "C"}, {{1, 2, 1}, {2, 3, 1}}, {},
             {"1 DAT 0 ATOMS=(2 1 3) FIELDNAME=q QUERYTYPE=SMARTSQ QUERYOP=\"=\" FIELDDATA=\"[#6,#7]\""}),
       {"COC", "NON", "CON"},
       {"COO", "SOC"}},
      {"SMARTS group of several atoms",
       "",
       v3000({"C", "O"}, xo, {}, {"1 DAT 0 ATOMS=(1 1) FIELDNAME=q QUERYTYPE=SQ FIELDDATA=CC"}),
       {"CCO"},
       {"CO", "NCO"}},
      {"SMARTS group with another operator",
       "",
       v3000({"C", "O"}, xo, {},
             {"1 DAT 0 ATOMS=(1 1) FIELDNAME=q QUERYTYPE=SQ QUERYOP=\"<\" FIELDDATA=\"[#7]\""}),
       {"CO"},
       {"NO"}},
      {"SMARTS group that does not parse",
       "",
       v3000({"C", "O"}, xo, {}, {"1 DAT 0 ATOMS=(1 1) FIELDNAME=q QUERYTYPE=SQ FIELDDATA=\"[#7\""}),
       {"CO"},
       {"NO"}},
      {"plain atoms keep their charge",
       v2000({"N", "C"}, cc_any, {"M  CHG  1   1   1"}),
       v3000({"N CHG=1", "C"}, cc_any),
       {"C[NH3+]"},
       {"CN"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    if (!c.v2000.empty()) texts.push_back(c.v2000);
    if (!c.v3000.empty()) texts.push_back(c.v3000);
    for (const std::string& text : texts) {
      const model::query::QueryGraph query = read_query(text);
      const char* version = text.find("V2000") != std::string::npos ? "V2000" : "V3000";
      for (const char* smiles : c.hits)
        EXPECT_TRUE(matches(query, smiles)) << c.name << " " << version << " " << smiles;
      for (const char* smiles : c.misses)
        EXPECT_FALSE(matches(query, smiles)) << c.name << " " << version << " " << smiles;
    }
  }
}

TEST(MolQuery, MalformedQueryLinesFailWithTheirMessages) {
  struct Case {
    const char* name;
    std::string block;
    const char* message;
  };
  const std::vector<std::string> c = {"C"};
  const Case cases[] = {
      {"short atom list", v2000(c, {}, {"M  ALS   1  1"}), "Atom list line too short: 'M  ALS   1  1'"},
      {"atom list shorter than its count", v2000(c, {}, {"M  ALS   1  2 F C   "}),
       "Atom list line too short: 'M  ALS   1  2 F C   ' on line 6"},
      {"negative list length", v2000(c, {}, {"M  ALS   1 -1 F C   "}),
       "negative length atom list: 'M  ALS   1 -1 F C   ' on line 6."},
      {"unknown element in a list", v2000(c, {}, {"M  ALS   1  1 F Xx  "}),
       "Element 'Xx' not found in atom list on line 6"},
      {"list modifier", v2000(c, {}, {"M  ALS   1  1 X C   "}),
       "Unrecognized atom-list query modifier: 'X' on line 6"},
      {"list on a missing atom", v2000(c, {}, {"M  ALS   2  1 F C   "}),
       "Atom index 2 out of range on line 6"},
      {"old-style count", v2000(c, {}, {"  1 F    6   6"}), "atom-list query count 6 out of range on line 6"},
      {"old-style modifier", v2000(c, {}, {"  1 X    1   6"}),
       "Unrecognized atom-list query modifier: 'X' on line 6"},
      {"old-style atomic number", v2000(c, {}, {"  1 F    1 201"}),
       "atom-list atomic number 201 out of range on line 6"},
      {"ring-bond count 5", v2000(c, {}, {"M  RBC  1   1   5"}),
       "Value 5 is not supported as a ring-bond count query. line: 6"},
      {"substitution count 7", v2000(c, {}, {"M  SUB  1   1   7"}),
       "Value 7 is not supported as a degree query. line: 6"},
      {"unsaturation 2", v2000(c, {}, {"M  UNS  1   1   2"}),
       "Value 2 is not supported as an unsaturation query (only 0 and 1 are allowed). line: 6"},
      {"count beyond the entries", v2000(c, {}, {"M  RBC  2   1   2"}),
       "Cannot convert '' to unsigned int on line 6"},
      {"negative count", v2000(c, {}, {"M  UNS -1   1   1"}), "Cannot convert '' to unsigned int on line 6"},
      {"SMARTS line that does not parse", v2000(c, {}, {"M  MRV SMA   1 [#6"}),
       "Cannot parse smarts: '[#6' on line 6"},
      {"empty SMARTS line", v2000(c, {}, {"M  MRV SMA   1 "}), "Cannot parse smarts: '' on line 6"},
      {"SMARTS line on a missing atom", v2000(c, {}, {"M  MRV SMA   2 C"}),
       "Atom index 2 out of range on line 6"},
      {"V3000 substitution above a byte", v3000({"C SUBST=300"}, {}),
       "MolBlock finalization before SDF properties failed: Molfile postprocessing property is outside the "
       "detached model: molSubstCount range target outside u8"},
  };
  for (const Case& k : cases) {
    auto q = mol_finalize::read_mol_query(k.block, true);
    ASSERT_FALSE(q.has_value()) << k.name;
    EXPECT_EQ(q.error().message(), k.message) << k.name;
  }
}

// Group 2 is a SMARTS query and is consumed: its pattern lands on atoms 1 and 3, ids 0 and 2.
// Groups 1 and 3 stay in the graph as data.
TEST(MolQuery, SmartsGroupsMarkTheirAtomsAndLeaveTheGraph) {
  const std::vector<QueryBond> chain = {{1, 2, 1}, {2, 3, 1}};
  const model::query::QueryGraph q = read_query(
      v3000({"C", "O", "C"}, chain, {},
            {"1 DAT 0 ATOMS=(1 2) FIELDNAME=note FIELDDATA=kept",
             "2 DAT 0 ATOMS=(2 1 3) FIELDNAME=q QUERYTYPE=SMARTSQ QUERYOP=\"=\" FIELDDATA=\"[#6,#7]\"",
             "3 DAT 0 ATOMS=(1 2) FIELDNAME=q QUERYTYPE=sq FIELDDATA=\"[#7]\" PARENT=1"}));
  for (size_t atom : {0u, 2u}) {
    const model::properties::PropertyValue* smarts = q.atoms[atom].properties.props.get("MRV SMA");
    ASSERT_NE(smarts, nullptr) << atom;
    EXPECT_EQ((*smarts->as_string())->view(), "[#6,#7]");
    EXPECT_EQ(q.atoms[atom].predicate_origin, model::query::PredicateOrigin::Explicit);
  }
  EXPECT_FALSE(q.atoms[1].properties.props.contains("MRV SMA"));
  // The lower-case query type is no SMARTS group: it stays, renumbered
  // after the consumed one, with its parent.
  ASSERT_EQ(q.substance_groups.size(), 2u);
  EXPECT_EQ(q.substance_groups[1].id, SubstanceGroupId(1));
  // PARENT=1 names the first group, id 0. It stands before the consumed one, so its id does not
  // move.
  EXPECT_EQ(q.substance_groups[1].parent, SubstanceGroupId(0));
}

TEST(MolQuery, ListsSetTheDrawnElementAndMarkTheAtom) {
  struct Case {
    const char* name;
    std::string block;
    uint8_t element;
  };
  // One entry settles the element, so O gives 8, while O and S together give 0. The old-style list
  // behaves otherwise: 7 and 8 give 7, the first entry, even with T, which negates the list.
  const Case cases[] = {
      {"one-element list", v2000({"C"}, {}, {"M  ALS   1  1 F O   "}), 8},
      {"two-element list", v2000({"C"}, {}, {"M  ALS   1  2 F O   S   "}), 0},
      {"old-style list takes its first entry", v2000({"L"}, {}, {"  1 T    2   7   8"}), 7},
  };
  for (const Case& c : cases) {
    const model::query::QueryGraph q = read_query(c.block);
    ASSERT_EQ(q.atoms.size(), 1u) << c.name;
    EXPECT_EQ(q.atoms[0].identity.atomic_number(), c.element) << c.name;
    EXPECT_EQ(q.atoms[0].predicate_origin, model::query::PredicateOrigin::Explicit) << c.name;
    EXPECT_TRUE(q.atoms[0].properties.props.contains("_MolFileAtomQuery")) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::formats
