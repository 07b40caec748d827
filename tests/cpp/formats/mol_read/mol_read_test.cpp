/*
 * Checks the molfile reader from whole blocks down to single fields. Some tests read a block to a
 * molecule and compare canonical SMILES or the error message; others call parse_mol_block and look
 * at atoms, bonds, conformers, groups and the cursor. The rest hold shortcuts of the reader
 * against a slower general reading of the same text: a shortcut may refuse a text, but where it
 * gives a value, the value must be the same. Many coordinates are compared by their bits, so that
 * -0.0 and 0.0 count as different.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../mol_fixtures.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "formats/mol_read/written_columns.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "formats/sdf/sdf_record.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_checks.hpp"
#include "operations/molecule.hpp"
#include "operations/sdf_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats {
namespace {

using testing::AtomLine;
using testing::BondLine;
using testing::mol_block;

// Gives the text by which a read molecule is compared. A failed write is reported and gives an
// empty string, which no case here expects, so the comparison in the caller fails too.
std::string canonical(const operations::Molecule& m) {
  auto s = m.to_smiles_with_params(smiles::SmilesWriteParams{});
  EXPECT_TRUE(s.has_value()) << s.error().message();
  return s.value_or("");
}

// Goes the whole way from text to Molecule, so read errors carry the prefix of the SDF layer and
// query atoms are refused. parse() below stops earlier, at the parsed block.
std::expected<operations::Molecule, operations::SdfError> read(const std::string& text, bool strict = true) {
  mol_read::SdfReadParams params;
  params.strict_parsing = strict;
  return operations::Molecule::from_mol_with_params(text, params);
}

// A tetrahedral centre drawn in 3D: C bonded to F, Cl, Br and H; a mirror
// in the xz plane swaps the sides of Cl and Br.
std::vector<AtomLine> chiral_centre(double mirror) {
  // mirror is 1 or -1. With 1, Cl has y 0.87 and Br -0.87; with -1 they trade places while C, F
  // and H, whose y is 0, stay put. The hydrogen is a drawn atom here, and the SMILES expected for
  // the centre folds it into the bracket of the carbon.
  return {{0, 0, 0, "C"}, {1.0, 0, -0.36, "F"}, {-0.5, 0.87 * mirror, -0.36, "Cl"},
          {-0.5, -0.87 * mirror, -0.36, "Br"}, {0, 0, 1.0, "H"}};
}

TEST(MolRead, BlocksBecomeTheMoleculesTheyDraw) {
  struct Case {
    const char* name;
    std::string block;
    const char* smiles;
  };
  const std::vector<BondLine> ethanol_bonds = {{1, 2, 1}, {2, 3, 1}};
  // Charge code 3 on an atom line means +1, hence C[NH3+]. One CHG line is enough to void such
  // codes: it names atom 3 alone, and the nitrogen comes out neutral. A mass difference of -1 on
  // carbon gives 12 - 1 = 11, so [11CH3]. The two mirror images differ in their coordinates alone,
  // which shows that the configuration comes from the 3D points and no wedge is needed.
  const Case cases[] = {
      {"plain chain", mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {3, 0, 0, "O"}}, ethanol_bonds), "CCO"},
      {"charge code on the atom line", mol_block({{0, 0, 0, "N", 0, 3}, {1.5, 0, 0, "C"}}, {{1, 2, 1}}), "C[NH3+]"},
      {"charge lines replace atom-line charges",
       mol_block({{0, 0, 0, "N", 0, 3}, {1.5, 0, 0, "C"}, {3, 0, 0, "O"}}, {{1, 2, 1}, {2, 3, 1}},
                 {"M  CHG  1   3  -1"}),
       "NC[O-]"},
      {"isotope line", mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "O"}}, {{1, 2, 1}}, {"M  ISO  1   1  13"}), "[13CH3]O"},
      {"mass difference", mol_block({{0, 0, 0, "C", -1}, {1.5, 0, 0, "O"}}, {{1, 2, 1}}), "[11CH3]O"},
      {"deuterium symbol", mol_block({{0, 0, 0, "D"}, {1.5, 0, 0, "O"}}, {{1, 2, 1}}), "[2H]O"},
      {"radical line", mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}}, {{1, 2, 1}}, {"M  RAD  1   1   2"}), "[CH2]C"},
      {"aromatic bonds", mol_block({{0, 0, 0, "C"}, {1, 0, 0, "C"}, {2, 0, 0, "C"}, {3, 0, 0, "C"}, {4, 0, 0, "C"},
                                    {5, 0, 0, "C"}},
                                   {{1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 5, 4}, {5, 6, 4}, {6, 1, 4}}),
       "c1ccccc1"},
      {"upper-case second letter", mol_block({{0, 0, 0, "CL"}, {1.5, 0, 0, "C"}}, {{1, 2, 1}}), "CCl"},
      {"3D geometry gives the centre its configuration", mol_block(chiral_centre(1), {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}),
       "F[C@@H](Cl)Br"},
      {"the mirror image", mol_block(chiral_centre(-1), {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}),
       "F[C@H](Cl)Br"},
      {"double-bond geometry", mol_block({{0, 0, 0, "C"}, {1.3, 0, 0, "C"}, {-0.7, 1.2, 0, "F"}, {2.0, 1.2, 0, "F"}},
                                         {{1, 2, 2}, {1, 3, 1}, {2, 4, 1}}),
       "F/C=C\\F"},
  };
  for (const Case& c : cases) {
    auto m = read(c.block);
    ASSERT_TRUE(m.has_value()) << c.name << ": " << m.error().message();
    EXPECT_EQ(canonical(*m), c.smiles) << c.name;
  }
}

TEST(MolRead, AtomFieldsAreKeptAsTheFileGaveThem) {
  // Atom 1 has parity 2, atom 3 is the label R1, the APO line gives atom 2 the attachment value 3,
  // and the V line attaches a text to atom 1.
  const std::string block = mol_block({{0, 0, 0, "C", 0, 0, 2}, {1.5, 0, 0, "O"}, {3, 0, 0, "R1"}},
                                      {{1, 2, 1}, {2, 3, 1}}, {"M  APO  1   2   3", "V    1 note"});
  // parse_mol_block reports through these two as well as through its result: whether a bond with a
  // direction was seen, and the line it stopped at.
  bool saw = false;
  mol_read::MolLineCursor cursor;
  auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const model::TopologyBlock& t = parsed->topology;
  EXPECT_EQ(t.atom(AtomId(0)).properties.rare().mol_parity, 2);
  EXPECT_EQ(*t.atom(AtomId(0)).properties.props.get("molParity")->as_string().value(), "2");
  EXPECT_EQ(*t.atom(AtomId(0)).properties.props.get("molFileValue")->as_string().value(), "note");
  // The value 3 in the file is stored as -1; atom 2 of the file is id 1.
  EXPECT_EQ(*t.atom(AtomId(1)).properties.props.get("molAttachPoint")->as_string().value(), "-1");
  // A numbered R label is a dummy atom: element 0, with the 1 of R1 kept as isotope and the whole
  // label as text.
  EXPECT_EQ(t.atom(AtomId(2)).element, 0);
  EXPECT_EQ(t.atom(AtomId(2)).properties.rare().isotope, 1);
  EXPECT_EQ(*t.atom(AtomId(2)).properties.props.get("dummyLabel")->as_string().value(), "R1");
  EXPECT_EQ(*parsed->properties.props.get("_MolFileChiralFlag")->as_string().value(), "0");
  // All z are zero and the info line holds no dimension code at its columns, so the block has one
  // 2D conformer and no 3D one.
  ASSERT_EQ(parsed->coordinates.conformers_2d.size(), 1u);
  EXPECT_TRUE(parsed->coordinates.conformers_3d.empty());
}

// A plus sign before the digits of a count or code field is read, never
// taken for a zero.
TEST(MolRead, SignedCountsAndCodesReadAsTheirValue) {
  std::string block = mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "O"}}, {{1, 2, 2}});
  // The counts line opens with "  2  1", two atoms and one bond. Both replacements keep the
  // field's 3 bytes, so the columns after it stay where they are.
  const size_t counts = block.find("  2  1");
  ASSERT_NE(counts, std::string::npos);
  block.replace(counts, 3, " +2");
  // The type is the third field of the bond line, 6 bytes in, and " +2" there must still mean a
  // double bond.
  const size_t bond = block.find("  1  2  2");
  ASSERT_NE(bond, std::string::npos);
  block.replace(bond + 6, 3, " +2");
  bool saw = false;
  mol_read::MolLineCursor cursor;
  auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message() << "\n" << block;
  ASSERT_EQ(parsed->topology.atom_count(), 2u);
  ASSERT_EQ(parsed->topology.bond_count(), 1u);
  EXPECT_EQ(parsed->topology.bond(BondId(0)).order, model::BondOrder::Double);
}

TEST(MolRead, TheDimensionFollowsTheCoordinatesAndTheInfoLine) {
  // The dimension code sits at columns 21-22 of the info line.
  const std::string kInfo3D = "  test    01012500003D";
  const std::vector<BondLine> bond = {{1, 2, 1}};
  // Sorts a block into three outcomes: a 2D conformer, a 3D one, or flat 3D, a 3D conformer whose
  // is_3d flag is false. The 2D list is looked at first; if it is empty, front() needs a 3D
  // conformer to be there.
  auto conformer_of = [](const std::string& block) {
    bool saw = false;
    mol_read::MolLineCursor cursor;
    auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
    EXPECT_TRUE(parsed.has_value());
    const auto& c = parsed->coordinates;
    if (!c.conformers_2d.empty()) return std::string("2D");
    return c.conformers_3d.front().is_3d ? std::string("3D") : std::string("flat 3D");
  };
  // The default info line is 14 bytes long, too short for a code at columns 21-22, so the
  // coordinates decide alone.
  EXPECT_EQ(conformer_of(mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "O"}}, bond)), "2D");
  EXPECT_EQ(conformer_of(mol_block({{0, 0, 0.5, "C"}, {1.5, 0, 0, "O"}}, bond)), "3D");
  // 0.0005 survives the four printed places, so the z is kept in a 3D conformer, yet it is too
  // small to count as depth.
  EXPECT_EQ(conformer_of(mol_block({{0, 0, 0.0005, "C"}, {1.5, 0, 0, "O"}}, bond)), "flat 3D");
  EXPECT_EQ(conformer_of(mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "O"}}, bond, {}, kInfo3D)), "3D");
  // With all z zero, a wedge bond outweighs the 3D code of the info line; the check above shows
  // that the code wins when there is no wedge.
  EXPECT_EQ(conformer_of(mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "O"}}, {{1, 2, 1, 1}}, {}, kInfo3D)), "2D");
  // A z of -0.0 leaves the plane as written, though no point lies off it.
  EXPECT_EQ(conformer_of(mol_block({{0, 0, 0, "C"}, {1.5, 0, -0.0, "O"}}, bond)), "flat 3D");
}

// The first atom off the plane comes after atoms in it: the 3D conformer
// holds their z of zero, and every coordinate as read.
TEST(MolRead, ZOfAtomsBeforeTheFirstOffThePlaneIsZero) {
  // The third atom alone has a z off zero, 0.75. The two before it are read while the block still
  // looks flat, and the one after it has z 0 again; all four must line up in one conformer.
  const std::string block =
      mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {1.5, 1.5, 0.75, "O"}, {3, 0, 0, "N"}},
                {{1, 2, 1}, {2, 3, 1}, {2, 4, 1}});
  bool saw = false;
  mol_read::MolLineCursor cursor;
  auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  ASSERT_EQ(parsed->coordinates.conformers_3d.size(), 1u);
  const std::vector<model::Point3D>& points = parsed->coordinates.conformers_3d.front().coordinates;
  // These values have exact binary forms, so plain equality is enough after the trip through text.
  const std::vector<model::Point3D> expected = {{0, 0, 0}, {1.5, 0, 0}, {1.5, 1.5, 0.75}, {3, 0, 0}};
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(points[i], expected[i]) << i;
}

// A query atom and a query bond after plain ones: the query form holds a
// query for every atom, none for the plain atoms, and the query bond keeps
// its predicate.
TEST(MolRead, QueriesAfterNonQueryAtomsAndBondsCoverTheBlock) {
  // Atom 3 is the query symbol Q and bond 3 has type 5, single or double; all else is plain.
  const std::string block = mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {3, 0, 0, "Q"}, {4.5, 0, 0, "O"}},
                                      {{1, 2, 1}, {2, 3, 1}, {3, 4, 5}});
  bool saw = false;
  mol_read::MolLineCursor cursor;
  auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  ASSERT_TRUE(parsed->atom_queries.has_value());
  const auto& queries = *parsed->atom_queries;
  // One slot per atom, so that an atom id indexes the list directly; a plain atom's slot is empty.
  ASSERT_EQ(queries.size(), 4u);
  EXPECT_FALSE(queries[0].has_value());
  EXPECT_FALSE(queries[1].has_value());
  EXPECT_TRUE(queries[2].has_value());
  EXPECT_FALSE(queries[3].has_value());
  EXPECT_FALSE(parsed->topology.bond(BondId(0)).rare().query.has_value());
  EXPECT_TRUE(parsed->topology.bond(BondId(2)).rare().query.has_value());
}

TEST(MolRead, MalformedBlocksFailWithTheirLine) {
  struct Case {
    const char* name;
    std::string block;
    const char* message;
  };
  const std::string atom_c = testing::atom_line({0, 0, 0, "C"});
  // Three header lines put the counts line at 4 and the first atom line at 5.
  const std::string header = "t\n\n\n";
  // The line numbers follow from the layout: with one atom and no bonds the first property line is
  // 6, and the LIN case, with two atoms and one bond, has it at 4 + 2 + 1 + 1 = 8. The case with
  // an exponent replaces the first 10 bytes of an atom line, one coordinate field, so its other
  // columns stay in place. Missing atom lines and a missing end give messages without a line
  // number.
  const Case cases[] = {
      {"three lines", "a\nb\nc", "empty molfile block"},
      {"short counts line", header + "  1\n", "invalid V2000 counts line"},
      {"letter in the atom count", header + "  a  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n",
       "Cannot convert '  a' to unsigned int on line 4"},
      {"unknown version", header + "  0  0  0  0  0  0  0  0  0  0999 V2001\nM  END\n",
       "Unsupported CTAB version: 'V2001' at line 4"},
      {"bad version text", header + "  0  0  0  0  0  0  0  0  0  0999 X2000\nM  END\n",
       "CTAB version string invalid at line 4"},
      {"too few atom lines", header + "  2  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_c,
       "EOF hit while reading atoms"},
      {"exponent in a coordinate", header + "  1  0  0  0  0  0  0  0  0  0999 V2000\n    1.0E+0" + atom_c.substr(10) + "\nM  END\n",
       "Cannot process coordinates on line 5"},
      {"short atom line", header + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_c.substr(0, 33) + "\nM  END\n",
       "Atom line too short: '    0.0000    0.0000    0.0000 C ' on line 5"},
      {"unknown element", mol_block({{0, 0, 0, "Xx"}}, {}), "Element 'Xx' not found"},
      {"charge code out of range",
       header + "  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000    0.0000 C   0133  0\nM  END\n",
       "unsupported molfile format: V2000 charge code is outside the detached formal-charge model"},
      {"bond to a missing atom", mol_block({{0, 0, 0, "C"}}, {{1, 2, 1}}),
       "invalid bond endpoint field on line 6:   1  2  1  0"},
      {"bond topology 3", header + "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + atom_c + "\n" + atom_c +
                              "\n  1  2  1  0  0  3\nM  END\n",
       "Unrecognized bond topology specifier: 3 on line 7"},
      {"no M  END", header + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_c,
       "Problems encountered parsing Mol data, M  END missing"},
      {"charge outside a byte", mol_block({{0, 0, 0, "C"}}, {}, {"M  CHG  1   1 200"}),
       "unsupported molfile format: V2000 CHG charge outside the detached i8 charge model"},
      {"charge on a missing atom", mol_block({{0, 0, 0, "C"}}, {}, {"M  CHG  1   2   1"}),
       "Atom index 2 out of range on line 6"},
      {"radical value 4", mol_block({{0, 0, 0, "C"}}, {}, {"M  RAD  1   1   4"}),
       "Unrecognized radical value 4 for atom 0 on line 6"},
      {"isotope line without an atom", mol_block({{0, 0, 0, "C"}}, {}, {"M  ISO  1"}),
       "Cannot convert '' to unsigned int on line 6"},
      {"attachment value 4", mol_block({{0, 0, 0, "C"}}, {}, {"M  APO  1   1   4"}),
       "Value 4 from APO specification on line 6 is invalid"},
      {"link node repeat 1", mol_block({{0, 0, 0, "C"}, {0, 0, 0, "C"}}, {{1, 2, 1}}, {"M  LIN  1   1   1   2"}),
       "LIN specification: repeat count must be >=2 on line 8"},
      {"zero-order bond 0", mol_block({{0, 0, 0, "C"}}, {}, {"M  ZBO  1   0   0"}), "Bad ZBO specification on line 6"},
      {"blank first property line", header + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_c + "\n\nM  END\n",
       "Problems encountered parsing Mol data, unexpected blank line found at line 6"},
      {"query atom", mol_block({{0, 0, 0, "Q"}}, {}),
       "query-bearing SDF record cannot be represented as a concrete molecule"},
  };
  for (const Case& c : cases) {
    auto m = read(c.block);
    ASSERT_FALSE(m.has_value()) << c.name;
    // Read errors get the prefix of the SDF layer. A query atom is no read error: the block itself
    // parses and is then refused as a concrete molecule, so its message comes bare.
    const std::string expected =
        std::string(c.message).starts_with("query-bearing") ? c.message : std::string("SDF reading failed: ") + c.message;
    EXPECT_EQ(m.error().message(), expected) << c.name;
  }
}

// A block that fails in its atom or bond lines leaves the cursor on the
// line that failed, or past the last line, marked as at the end, when lines
// are missing; one read whole leaves it on its last bond line.
TEST(MolRead, AtomAndBondLinesLeaveTheCursorOnTheLineThatEnded) {
  struct Case {
    const char* name;
    std::string block;
    size_t line;
    // Tells missing lines from a line that is there but bad. A text ending in a line feed has an
    // empty last line, which counts as there.
    bool at_end;
  };
  const std::string c = testing::atom_line({0, 0, 0, "C"});
  const std::string header = "t\n\n\n";
  const std::string counts = "  2  1  0  0  0  0  0  0  0  0999 V2000\n";
  const Case cases[] = {
      {"second atom line fails", header + counts + c + "\n" + c.substr(0, 20) + "\n  1  2  1  0\nM  END\n", 6, false},
      {"atom lines missing", header + counts + c, 5, true},
      {"an empty line for an atom", header + counts, 5, false},
      {"bond line fails", header + counts + c + "\n" + c + "\n  1  3  1  0\nM  END\n", 7, false},
      {"odd bond line fails", header + counts + c + "\n" + c + "\n  1  3  1  0  0  0\nM  END\n", 7, false},
      {"an empty line for a bond", header + counts + c + "\n" + c + "\n", 7, false},
      {"bond lines missing at the text's end", header + counts + c + "\n" + c, 6, true},
  };
  for (const Case& k : cases) {
    bool saw_bond_direction = false;
    mol_read::MolLineCursor cursor;
    const auto parsed = mol_read::parse_mol_block(k.block, true, saw_bond_direction, cursor);
    EXPECT_FALSE(parsed.has_value()) << k.name;
    EXPECT_EQ(cursor.line, k.line) << k.name;
    EXPECT_EQ(cursor.at_end, k.at_end) << k.name;
  }
  bool saw_bond_direction = false;
  mol_read::MolLineCursor cursor;
  const std::string whole = header + counts + c + "\n" + c + "\n  1  2  1  0\n";
  mol_read::parse_mol_block(whole + "M  END\n", true, saw_bond_direction, cursor);
  EXPECT_GE(cursor.line, 7u);
  EXPECT_FALSE(cursor.at_end);
}

// Four atoms in a chain C-C-C-O and the substance-group lines after them.
std::string chain_with_group_lines(const std::vector<std::string>& lines) {
  return mol_block({{0, 0, 0, "C"}, {1, 0, 0, "C"}, {2, 0, 0, "C"}, {3, 0, 0, "O"}}, {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}},
                   lines);
}

// For cases that look at the block or its error; the direction flag and the cursor are thrown
// away.
std::expected<mol_read::ParsedMolBlock, mol_read::MolReadError> parse(const std::string& text, bool strict = true) {
  bool saw = false;
  mol_read::MolLineCursor cursor;
  return mol_read::parse_mol_block(text, strict, saw, cursor);
}

TEST(MolRead, SubstanceGroupLinesBuildGroups) {
  // Groups, atoms and bonds in these lines count from 1, and the ids checked below from 0. The
  // lines of the three groups are mixed, so each must find its group by the number it carries.
  auto parsed = parse(chain_with_group_lines({
      "M  STY  3   1 SUP   2 DAT   3 SRU",
      "M  STY  1   1 DAT",  // a number already used keeps its group
      "M  SLB  1   1   7",
      "M  SAL   1  2   3   4",
      "M  SBL   1  1   2",
      "M  SMT   1 OH",
      "M  SBV   1   2    1.5000   -0.5000",
      "M  SAP   1  1   3   2 Al",
      "M  SAL   2  2   1   1",
      "M  SDT   2 pKa                           N",
      "M  SCD   2 first part ",
      "M  SED   2 and the end   ",
      "M  SAL   3  2   1   2",
      "M  SPA   3  1   2",
      "M  SBL   3  1   3",
      "M  SDI   3  4    1.0000    2.0000    3.0000    4.0000",
      "M  SCN  1   3 HT ",
      "M  SST  1   3 ALT",
      "M  SBT  1   3   1",
      "M  SNC  1   3 256",
      "M  SPL  1   3   1",
      "M  SDS EXP  1   1",
      "M  SCL   1 AA",
  }));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const auto& groups = parsed->topology.substance_groups();
  // The second STY line gives group 1 again, as DAT. It adds no group and changes no type: there
  // are three, and the first is still a superatom.
  ASSERT_EQ(groups.size(), 3u);
  const model::SubstanceGroup& sup = groups[0];
  EXPECT_EQ(sup.kind.code, model::SubstanceGroupKindCode::Superatom);
  // From the SLB line; it is a label apart from the group's own number, 1.
  EXPECT_EQ(sup.external_id, 7u);
  EXPECT_EQ(sup.atoms, (std::vector<AtomId>{AtomId(2), AtomId(3)}));
  EXPECT_EQ(sup.label->bytes, "OH");
  // SBV carries x and y alone; z is filled with 0.
  EXPECT_EQ(sup.cstates[0].vector, (model::Point3{1.5, -0.5, 0}));
  // The SAP entry reads 3, 2, Al: attachment atom 3, leaving atom 2, which is id 1, and the label.
  EXPECT_EQ(sup.attach_points[0].leaving_atom, AtomId(1));
  EXPECT_EQ(sup.attach_points[0].label->bytes, "Al");
  EXPECT_EQ(sup.expansion_state->bytes, "E");
  EXPECT_EQ(sup.class_->bytes, "AA");
  const model::SubstanceGroup& dat = groups[1];
  // The SAL line names atom 1 twice and both are kept: repeats are not folded.
  EXPECT_EQ(dat.atoms, (std::vector<AtomId>{AtomId(0), AtomId(0)}));
  EXPECT_EQ(dat.data->field_name->bytes, "pKa");
  EXPECT_EQ(dat.data->field_type->bytes, "N");
  // SCD opens a value and SED closes it, so the two lines make one. The blank at the end of "first
  // part " stays between the pieces, while the blanks after the last piece are dropped.
  ASSERT_EQ(dat.data->values.size(), 1u);
  EXPECT_EQ(dat.data->values[0].bytes, "first part and the end");
  const model::SubstanceGroup& sru = groups[2];
  // SPA names atom 2, one of the group's atoms 1 and 2. SPL sets the parent to group 1, id 0.
  EXPECT_EQ(sru.parent_atoms, (std::vector<AtomId>{AtomId(1)}));
  EXPECT_EQ(sru.parent, SubstanceGroupId(0));
  EXPECT_EQ(sru.connection->code, model::SGroupConnectionCode::HeadToTail);
  EXPECT_EQ(sru.subtype->bytes, "ALT");
  EXPECT_EQ(sru.bracket_style->code, model::SGroupBracketStyleCode::Parenthesis);
  // The highest number taken; 257 is refused in the next test.
  EXPECT_EQ(sru.component_number, 256u);
  // Four numbers on the SDI line make two points, (1, 2) and (3, 4), with z 0.
  EXPECT_EQ(sru.display->brackets[0].points[1], (model::Point3{3, 4, 0}));
}

TEST(MolRead, MalformedSubstanceGroupLinesFail) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* message;
  };
  const Case cases[] = {
      {"unknown type", {"M  STY  1   1 XYZ"}, "Unsupported SGroup type 'XYZ' on line 12"},
      {"short type line", {"M  STY  2   1 SUP"}, "SGroup STY line too short: 'M  STY  2   1 SUP' on line 12"},
      {"letter in a count", {"M  STY  a   1 SUP"}, "Cannot convert ' a' to int on line 12"},
      {"atom index 0", {"M  STY  1   1 SUP", "M  SAL   1  1   0"}, "SGroup SAL index 0 out of range on line 13"},
      {"atom index past the atoms", {"M  STY  1   1 SUP", "M  SAL   1  1   5"},
       "SGroup SAL index 5 out of range on line 13"},
      {"parent atom outside the group", {"M  STY  1   1 SUP", "M  SAL   1  1   1", "M  SPA   1  1   2"},
       "Atom with bookmark 2 is not a member of current SubstanceGroup on line 14"},
      {"bracket of two numbers", {"M  STY  1   1 SRU", "M  SDI   1  2    1.0000    2.0000"},
       "Unexpected number of coordinates for SDI on line 13"},
      {"state of a bond inside",
       {"M  STY  1   1 SUP", "M  SAL   1  2   1   2", "M  SBL   1  1   1", "M  SBV   1   1    1.0000    1.0000"},
       "Bond with index 0 is not an XBOND for current SubstanceGroup"},
      {"too many continued data lines",
       {"M  STY  1   1 DAT", "M  SCD   1 a", "M  SCD   1 b", "M  SCD   1 c", "M  SCD   1 d"},
       "Found too many consecutive SCD lines, (#4 at line 16) for SGroup 1"},
      {"data of another group", {"M  STY  2   1 DAT   2 DAT", "M  SCD   1 a", "M  SED   2 b"},
       "Found a Data Field not matching the SGroup of the last Data Field at line 14"},
      {"component number 257", {"M  STY  1   1 COM", "M  SNC  1   1 257"}, "SGroup SNC value over 256: '257' on line 13"},
      {"attachment atom 0", {"M  STY  1   1 SUP", "M  SAP   1  1   0   0  1"},
       "SGroup attach atom index 0 out of range on line 13"},
      {"bracket style 2", {"M  STY  1   1 SRU", "M  SBT  1   1   2"}, "Invalid SBT value '2' on line 13"},
      {"no EXP", {"M  STY  1   1 SUP", "M  SDS  1   1"}, "bad SDS line on line 13"},
      {"parent that is no group", {"M  STY  1   1 SUP", "M  SPL  1   1   4"}, "SGroup 4 referenced as parent not found."},
      {"letter as parent", {"M  STY  1   1 SUP", "M  SPL  1   1   x"}, "Cannot convert '  x' to int on line 13"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(chain_with_group_lines(c.lines));
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().message(), c.message) << c.name;
  }
  // Lenient reading drops the group a line spoils, and keeps the others.
  auto lenient = parse(chain_with_group_lines({"M  STY  2   1 SUP   2 DAT", "M  SAL   1  1   9", "M  SAL   2  1   1"}),
                       false);
  // Atom 9 does not exist, so group 1 goes and group 2 remains. It keeps 2 as sequence_id though
  // it now stands first in the list.
  ASSERT_TRUE(lenient.has_value()) << lenient.error().message();
  ASSERT_EQ(lenient->topology.substance_groups().size(), 1u);
  EXPECT_EQ(lenient->topology.substance_groups()[0].sequence_id, 2u);
}

TEST(MolRead, LenientReadingPassesOverWhatStrictReadingRefuses) {
  const std::string header = "t\n\n\n";
  const std::string atom_c = testing::atom_line({0, 0, 0, "C"});
  // An unknown version, a blank line among the properties and a second attachment value for one
  // atom: each is an error in strict reading and passed over in lenient reading.
  const std::string blocks[] = {
      header + "  0  0  0  0  0  0  0  0  0  0999 V2001\nM  END\n",
      header + "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_c + "\n\nM  END\n",
      mol_block({{0, 0, 0, "C"}}, {}, {"M  APO  1   1   1", "M  APO  1   1   2"}),
  };
  for (const std::string& block : blocks) {
    EXPECT_FALSE(read(block, true).has_value()) << block;
    EXPECT_TRUE(read(block, false).has_value()) << block;
  }
  // In lenient reading an unknown symbol does not fail but gives element 0.
  auto unknown = read(mol_block({{0, 0, 0, "Xx"}}, {}), false);
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->topology().atom(AtomId(0)).element, 0);
}

// A text's lines are the pieces between line feeds, a trailing line feed
// giving a last empty line, each a view into the text.
TEST(MolRead, LinesAreThePiecesBetweenLineFeeds) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  // A carriage return stays on its line and a NUL byte is an ordinary byte. The last case states
  // its lengths, since a view made from a literal alone would end at the NUL. The empty text has
  // one empty line, not none.
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"\n", {"", ""}},
      {"a\n", {"a", ""}},
      {"ab\r\ncd", {"ab\r", "cd"}},
      {"a\n\nb\n", {"a", "", "b", ""}},
      {std::string_view("a\0b\nc", 5), {std::string_view("a\0b", 3), "c"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> lines = mol_read::collect_lines(c.text);
    EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.text);
    for (const std::string_view line : lines) {
      // Each line has to lie inside the text, so nothing is copied and the text must outlive the
      // lines.
      EXPECT_TRUE(line.data() >= c.text.data() && line.data() + line.size() <= c.text.data() + c.text.size());
    }
  }
}

TEST(MolRead, DeclaredCountsReserveNothingBeyondTheLinesThere) {
  // The counts line declares 999 atoms and 999 bonds and nothing follows it, not even a line feed.
  // The read has to end with the missing-line error.
  auto m = read("t\n\n\n999999  0  0  0  0  0  0  0  0999 V2000");
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().message(), "SDF reading failed: EOF hit while reading atoms");
}

TEST(MolRead, WrittenCoordinateFieldsReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(11);
  // Divided by 1e4 the range runs from -9999.9999 to 99999.9999, the widest values that fit 10
  // columns with four places. The fixed seed makes a failing run repeatable.
  std::uniform_int_distribution<int64_t> digits(-99999999, 999999999);
  for (int i = 0; i < 20000; ++i) {
    const std::string t = fmt::format("{:10.4f}", static_cast<double>(digits(random)) / 1e4);
    const std::optional<double> quick = mol_read::four_place_coordinate(t);
    ASSERT_TRUE(quick.has_value()) << "'" << t << "'";
    // Compared as bits, since == would let 0.0 pass for -0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(*quick), std::bit_cast<uint64_t>(mol_read::read_decimal_text(t))) << "'" << t << "'";
  }
  // Every width of the integer part, signs and leading zeros.
  for (std::string_view t : {"   -0.0000", "    0.0000", "99999.9999", "-9999.9999", " 9999.9999", " -999.9999",
                             "00001.2345", "-0001.0000", "-0000.0001", "    9.9999", "   -9.9999", "  -99.0001",
                             " 1234.5678"}) {
    const std::optional<double> quick = mol_read::four_place_coordinate(t);
    ASSERT_TRUE(quick.has_value()) << "'" << t << "'";
    EXPECT_EQ(std::bit_cast<uint64_t>(*quick), std::bit_cast<uint64_t>(mol_read::read_decimal_text(t))) << "'" << t << "'";
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(*mol_read::four_place_coordinate("   -0.0000")), std::bit_cast<uint64_t>(-0.0));
  // Near misses are left to the general reader, which still reads them.
  for (std::string_view t : {"   +1.2345", "    -.1234", "    1.234 ", "   1.23456", "  1 2.3456", "    1.2345 ",
                             "     .1234", "-    .1234", "    1,2345", "    1.23a5", "    1.2:45", "    1.234/",
                             "   --1.2345", "  -1-.2345", " 1 -1.2345", "   \t1.2345", "  1-1.2345", "    -.2345",
                             "0    .1234", "     -1234", "1 2345.678", " -12 .3456"}) {
    EXPECT_FALSE(mol_read::four_place_coordinate(t).has_value()) << "'" << t << "'";
  }
  // The literal is in two pieces because \0 followed by 1 would be read as one octal escape; the
  // length 10 keeps the NUL in the view.
  EXPECT_FALSE(mol_read::four_place_coordinate(std::string_view("   \0" "1.2345", 10)).has_value());
  // Two of the near misses above: refused by the shortcut, they still read to their values through
  // parse_coordinate_field.
  EXPECT_EQ(mol_read::parse_coordinate_field("   +1.2345", 1).value(), 1.2345);
  EXPECT_EQ(mol_read::parse_coordinate_field("    -.1234", 1).value(), -0.1234);
}

// Whether the three fields read together give what the general reader gives
// each field, where they give anything.
::testing::AssertionResult coordinates_read_as_the_general_reader_reads_them(const std::string& fields) {
  const std::string line = fields + "  ";  // the bytes up to the symbol
  // Takes a bare pointer to the run of three 10-byte fields. No length is passed, so the bytes
  // have to be there.
  const std::optional<std::array<double, 3>> quick = mol_read::written_coordinates(line.data());
  // A refusal is no failure, as the general reader can take over. The message tells the caller
  // which of the two happened.
  if (!quick) return ::testing::AssertionSuccess() << "refused";
  for (size_t f = 0; f < 3; ++f) {
    const double general = mol_read::read_decimal_text(std::string_view(line).substr(10 * f, 10));
    if (std::bit_cast<uint64_t>(general) != std::bit_cast<uint64_t>((*quick)[f]))
      return ::testing::AssertionFailure() << "field " << f << " differs";
  }
  return ::testing::AssertionSuccess() << "read";
}

// The written form is read whole; a field changed in any byte, to any byte a
// field may or may not hold, is either read to the same values or refused.
TEST(MolRead, WrittenCoordinateColumnsReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(17);
  std::uniform_int_distribution<int64_t> digits(-99999999, 99999999);
  // 13 bytes with the NUL counted, hence the given length. The last letter stands in a literal of
  // its own, since an a right after \x80 would be taken as another hex digit.
  const std::string_view bytes("0159 -+.,\t\0\x80" "a", 13);
  size_t read = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string fields;
    for (int f = 0; f < 3; ++f) {
      // Every seventh round gives values below 0.1 in size; the others are shifted right by 0, 4,
      // 8, 12 or 16 bits, so the integer part comes out with various widths.
      const int64_t v = i % 7 == 0 ? digits(random) % 1000 : digits(random) >> (i % 5 * 4);
      fields += fmt::format("{:10.4f}", static_cast<double>(v) / 1e4);
    }
    const ::testing::AssertionResult whole = coordinates_read_as_the_general_reader_reads_them(fields);
    ASSERT_TRUE(whole) << "'" << fields << "'";
    // An unchanged text must be read, not refused. The check before this one would also hold for a
    // shortcut that refuses everything.
    EXPECT_STREQ(whole.message(), "read") << "'" << fields << "'";
    std::string changed = fields;
    changed[random() % 30] = bytes[random() % bytes.size()];
    const ::testing::AssertionResult near = coordinates_read_as_the_general_reader_reads_them(changed);
    ASSERT_TRUE(near) << "'" << changed << "'";
    read += std::string_view(near.message()) == "read";
  }
  // Counts changed texts that were still read, which shows that the comparison after a change was
  // put to use and did not end in refusals alone.
  EXPECT_GT(read, 1000u);
  for (const std::string& fields : {std::string("   -0.0000    0.0000-9999.9999"), std::string("    .1234    1.0000    1.0000"),
                                    std::string("12345.6789    1.0000    1.0000"), std::string("  - 1.2345    1.0000    1.0000"),
                                    std::string("   +1.2345    1.0000    1.0000"), std::string("   --.2345    1.0000    1.0000"),
                                    std::string("  1 1.2345    1.0000    1.0000"), std::string("   1-.2345    1.0000    1.0000"),
                                    std::string("    1.234     1.0000    1.0000"), std::string("    1,2345    1.0000    1.0000")}) {
    EXPECT_TRUE(coordinates_read_as_the_general_reader_reads_them(fields)) << "'" << fields << "'";
  }
  // The literal holds three fields and the same two blanks that the helper adds. The third field
  // fills its 10 columns, so it follows the second without a blank between them.
  EXPECT_EQ(std::bit_cast<uint64_t>((*mol_read::written_coordinates("   -0.0000    0.0000-9999.9999  "))[0]),
            std::bit_cast<uint64_t>(-0.0));
  EXPECT_EQ((*mol_read::written_coordinates("   -0.0000    0.0000-9999.9999  "))[2], -9999.9999);
}

// The default fields after an atom's symbol are found as a plain compare
// finds them: on lines cut short, at the written length and longer, with
// any one byte of them changed.
TEST(MolRead, DefaultAtomFieldsAreFoundAsACompareFindsThem) {
  // The fields start at byte 34: three coordinates of 10, a blank and a symbol of 3. The 12
  // numbers take 2 + 11 * 3 = 35 bytes, 69 in all.
  const std::string written = "    1.0000    2.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
  ASSERT_EQ(written.size(), 34 + mol_read::kDefaultAtomFields.size());
  // The plain statement of the rule: the line is long enough and bytes 34 to 68 equal the default
  // text. Bytes after them do not matter.
  const auto general = [](std::string_view line) {
    return line.size() >= 34 + mol_read::kDefaultAtomFields.size() &&
           line.substr(34, mol_read::kDefaultAtomFields.size()) == mol_read::kDefaultAtomFields;
  };
  std::vector<std::string> lines;
  for (size_t n = 60; n <= written.size(); ++n) lines.push_back(written.substr(0, n));
  lines.push_back(written + "  0");
  for (size_t at = 0; at < written.size(); ++at) {
    for (const char c : {'1', 'x', '\0', '\t'}) {
      if (written[at] == c) continue;
      std::string changed = written;
      changed[at] = c;
      lines.push_back(changed);
    }
  }
  size_t found = 0;
  for (const std::string& line : lines) {
    EXPECT_EQ(mol_read::default_atom_fields(line), general(line)) << "'" << line << "'";
    found += general(line);
  }
  // The whole line, the longer one and those changed before byte 34 hold
  // them; the rest do not.
  EXPECT_GT(found, 100u);
  // By count there are 286 lines. 137 hold the fields: the whole line, the longer one and 135
  // changed before byte 34. The other 149 are 9 cut lines and 35 * 4 = 140 changed from byte 34
  // on. The two bounds make sure that both answers are tested often.
  EXPECT_LT(found, lines.size() - 100);
}

TEST(MolRead, WrittenCoordinateTokensReadAsTheGeneralReaderReadsThem) {
  std::mt19937_64 random(13);
  // Divided by 1e7 these have up to 7 digits before the point, and the loop prints them with 1 to
  // 8 after it.
  std::uniform_int_distribution<int64_t> digits(-99999999999999, 99999999999999);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = 1 + i % 8;
    const std::string t = fmt::format("{:.{}f}", static_cast<double>(digits(random)) / 1e7, decimals);
    const std::optional<double> quick = mol_read::written_decimal_token(t);
    // Rounding to few places can carry a value up to 10000000.0, which has 8 integer digits. The
    // point then stands past byte 7, or past 8 with a sign, and the shortcut must refuse.
    if (t.find('.') > (t[0] == '-' ? 8u : 7u)) {
      EXPECT_FALSE(quick.has_value()) << "'" << t << "'";
      continue;
    }
    ASSERT_TRUE(quick.has_value()) << "'" << t << "'";
    EXPECT_EQ(std::bit_cast<uint64_t>(*quick), std::bit_cast<uint64_t>(mol_read::read_decimal_text(t))) << "'" << t << "'";
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(*mol_read::written_decimal_token("-0.000000")), std::bit_cast<uint64_t>(-0.0));
  // 7 digits before the point and 8 after it, the longest form taken; one more on either side is
  // refused below.
  EXPECT_EQ(*mol_read::written_decimal_token("1234567.12345678"), 1234567.12345678);
  // Near misses are left to the general reader, which still reads them.
  for (std::string_view t : {"", "-", ".5", "5.", "-.5", "+1.5", " 1.5", "1.5 ", "1", "12345678.5", "1.123456789",
                             "1.5e3", "1,5", "--1.5", "1.-5", "1..5", "0x1.8p0", "1.x2345678", "1.1234567/",
                             "1.123:", "1.12 4", "1.1234x", "1.12345 ", "1.:"}) {
    EXPECT_FALSE(mol_read::written_decimal_token(t).has_value()) << "'" << t << "'";
  }
  // Refused above for its 8 integer digits, and read in full by the general reader.
  EXPECT_EQ(mol_read::read_decimal_text("12345678.5"), 12345678.5);
  EXPECT_EQ(mol_read::read_decimal_text("+1.5"), 1.5);
}

// A coordinate field is read by the general reader after its byte check, up
// to a NUL byte.
TEST(MolRead, CoordinateFieldsAreCheckedThenReadByTheGeneralReader) {
  // Reading ends at the NUL, so the letters after it do no harm, while those in the next field
  // make it fail.
  EXPECT_EQ(mol_read::parse_coordinate_field(std::string_view("  1.5\0xyz", 10), 5).value(), 1.5);
  EXPECT_EQ(mol_read::parse_coordinate_field("   1.5abc", 5).error().message(), "Cannot process coordinates on line 5");
  // The comma passes the byte check, but the number ends at it, so 1,5 reads as 1.
  EXPECT_EQ(mol_read::parse_coordinate_field("    1,5   ", 5).value(), 1.0);
  // The general reader knows exponents, while a coordinate field with one is refused, as the
  // malformed blocks above show.
  EXPECT_EQ(mol_read::read_decimal_text("2.5e1"), 25.0);
}

// An atom line whose fields after the symbol all hold their written default
// is read in one step; cut by one byte, the same line is read field by field
// and gives the same atom.
TEST(MolRead, DefaultAtomFieldsReadAsTheFieldByFieldReadingReadsThem) {
  // One mass field of 2 bytes and 11 fields of 3, each zero: 35 bytes.
  const std::string_view tail = " 0  0  0  0  0  0  0  0  0  0  0  0";
  for (const bool strict : {true, false}) {
    for (const std::string_view symbol : {"C  ", "Cl ", "CL ", "*  ", "R  ", "R2 ", "D  ", "A  ", "ALK", "Xy "}) {
      const std::string whole = fmt::format("    1.2345   -0.5000    0.0000 {}{}", symbol, tail);
      // The missing byte is the last 0. The line is then too short for the shortcut, and its last
      // field is blank, which has to read as the same atom.
      const std::string cut = whole.substr(0, whole.size() - 1);
      mol_read::ParsedMolAtoms quick;
      mol_read::ParsedMolAtoms general;
      const auto q = mol_read::read_v2000_atom_line(whole, 5, strict, quick);
      const auto g = mol_read::read_v2000_atom_line(cut, 5, strict, general);
      ASSERT_EQ(q.has_value(), g.has_value()) << symbol;
      if (!q) {
        EXPECT_EQ(q.error().message(), g.error().message()) << symbol;
        // A symbol both readings refuse leaves no atom to compare, and the index 0 below needs
        // one.
        continue;
      }
      const mol_read::ParsedMolAtomRef a = quick[0];
      const mol_read::ParsedMolAtomRef b = general[0];
      EXPECT_TRUE(quick.rows[0] == general.rows[0]) << symbol;
      EXPECT_EQ(a.query, b.query) << symbol;
      // Compared by presence alone; the contents of the predicates are not looked at.
      EXPECT_EQ(a.predicate.has_value(), b.predicate.has_value()) << symbol;
      EXPECT_EQ(quick.xy[0], general.xy[0]) << symbol;
      EXPECT_EQ(quick.z_of(0), general.z_of(0)) << symbol;
    }
  }
}

// Whether the atom line reads to the same atom, or fails with the same
// message, whole and field by field.
::testing::AssertionResult atom_line_reads_as_its_fields(std::string_view line, bool strict) {
  mol_read::ParsedMolAtoms quick;
  mol_read::ParsedMolAtoms general;
  const auto q = mol_read::read_v2000_atom_line(line, 5, strict, quick);
  const auto g = mol_read::read_v2000_atom_fields(line, 5, strict, general);
  if (q.has_value() != g.has_value()) return ::testing::AssertionFailure() << "only one fails";
  if (!q) {
    // Failing alike counts as agreement, which lets the callers pass malformed lines too.
    if (q.error().message() == g.error().message()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << q.error().message() << " / " << g.error().message();
  }
  if (quick.size() != 1 || general.size() != 1) return ::testing::AssertionFailure() << "atom counts differ";
  const mol_read::ParsedMolAtomRef a = quick[0];
  const mol_read::ParsedMolAtomRef b = general[0];
  if (!(quick.rows[0] == general.rows[0]) || a.query != b.query ||
      a.predicate.has_value() != b.predicate.has_value() ||
      std::bit_cast<std::array<uint64_t, 2>>(quick.xy[0]) !=
          std::bit_cast<std::array<uint64_t, 2>>(general.xy[0]) ||
      std::bit_cast<uint64_t>(quick.z_of(0)) != std::bit_cast<uint64_t>(general.z_of(0)))
    return ::testing::AssertionFailure() << "atoms differ";
  return ::testing::AssertionSuccess();
}

// Atom lines as writers put them and their near misses read as the
// field-by-field reading reads them.
TEST(MolRead, AtomLinesReadAsTheirFieldsRead) {
  const std::string_view tail = " 0  0  0  0  0  0  0  0  0  0  0  0";
  // The lines vary the sign of zero, the case and column of the symbol, tabs and carriage returns,
  // numbers that are not right-aligned, single fields set to other values, and the length, down to
  // an empty line.
  const std::string_view lines[] = {
      "   -1.2345  -10.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
      "-9999.9999 9999.9999   -0.0000 Cl  0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 CL  0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 Uut 0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 Xyz 0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000  C  0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C\t  0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C \r 0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\r",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0  extra",
      "    0.0000    0.0000    0.0000 *   0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 R   0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 R#  0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 D   0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 Q   0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 ALK 0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000     0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 c   0  0  0  0  0  0  0  0  0  0  0  0",
      "    1.5       0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
      "   +1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
      "          -1.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
      "    1.0000    1.0000    1.00x0 C   0  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C  -1  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   2  0  0  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  1  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  2  0  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  3  0  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  1  0  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  4  0  0  0  0  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  7  0  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  1  0",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  1",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0 ",
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  x",
      "    0.0000    0.0000    0.0000 C   0  0",
      "    0.0000    0.0000    0.0000 C   0",
      "    0.0000    0.0000    0.0000 C",
      "    0.0000    0.0000    0.0000 C ",
      "    0.0000    0.0000    0.0000",
      "    0.0000",
      "",
  };
  for (const bool strict : {true, false}) {
    for (const std::string_view line : lines) EXPECT_TRUE(atom_line_reads_as_its_fields(line, strict)) << line;
    // Every one-letter symbol, element or not.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      // A to Z takes in elements such as C, query symbols such as A and Q, the label R, the
      // deuterium symbol D, and letters that name no element.
      const std::string line = fmt::format("    0.5000   -0.5000    0.0000 {}  {}", letter, tail);
      EXPECT_TRUE(atom_line_reads_as_its_fields(line, strict)) << line;
    }
    for (int code = 0; code <= 7; ++code) {
      for (const std::string_view symbol : {"C  ", "Fe ", "Na "}) {
        // tail.substr(5) drops the mass and charge fields, 2 and 3 bytes, whose places the format
        // fills: code 3 gives " 0  3" and then the rest. The lines after it do the same for
        // parity, dropping 8 bytes, and for mass, dropping 2, with differences from -3 to 4.
        const std::string charged = fmt::format("    0.5000   -0.5000    0.0000 {} 0{:3}{}", symbol, code, tail.substr(5));
        EXPECT_TRUE(atom_line_reads_as_its_fields(charged, strict)) << charged;
        const std::string parity = fmt::format("    0.5000   -0.5000    0.0000 {} 0  0{:3}{}", symbol, code % 4, tail.substr(8));
        EXPECT_TRUE(atom_line_reads_as_its_fields(parity, strict)) << parity;
        const std::string mass = fmt::format("    0.5000   -0.5000    0.0000 {}{:2}{}", symbol, code - 3, tail.substr(2));
        EXPECT_TRUE(atom_line_reads_as_its_fields(mass, strict)) << mass;
      }
    }
  }
}

// A block's atom lines read together give what reading each line field by
// field gives: the rows, queries, positions, whether any line was read by
// its fields, the error and the line it names. Runs of lines in the written
// form are broken by charges, query symbols, labels, a z off the plane, cut
// and malformed lines, at every place in the block, strict and lenient.
TEST(MolRead, AtomLineBlocksReadAsTheirLinesRead) {
  const std::string_view tail = " 0  0  0  0  0  0  0  0  0  0  0  0";
  const std::string plain[] = {fmt::format("    1.0000    2.0000    0.0000 C  {}", tail),
                               fmt::format("   -1.5000    0.2500    0.0000 N  {}", tail),
                               fmt::format("    0.0000  -12.0000    0.0000 Cl {}", tail)};
  const std::string odd[] = {
      fmt::format("    1.0000    2.0000    0.0000 C   0  3{}", tail.substr(6)),
      fmt::format("    1.0000    2.0000    0.0000 A  {}", tail),
      fmt::format("    1.0000    2.0000    0.0000 R# {}", tail),
      fmt::format("    1.0000    2.0000    0.0000 Xx {}", tail),
      fmt::format("    1.0000    2.0000    1.5000 C  {}", tail),
      fmt::format("    1.0000    2.0000   -0.0000 C  {}", tail),
      fmt::format("    1.000     2.0000    0.0000 C  {}", tail),
      fmt::format("    1.0000    2.0x00    0.0000 C  {}", tail),
      fmt::format("    1.0000    2.0000    0.0000 C  {}\r", tail),
      "    1.0000    2.0000    0.0000 C",
      "    1.0000    2.0000",
      "",
  };
  // First the blocks without an odd line: none, one and three atom lines.
  std::vector<std::vector<std::string_view>> blocks{{}, {plain[0]}, {plain[0], plain[1], plain[2]}};
  for (const std::string& line : odd) {
    // The odd line goes before, between and after two plain ones, so the reader has to leave its
    // run of plain lines and take it up again.
    for (size_t at = 0; at <= 2; ++at) {
      std::vector<std::string_view> block{plain[0], plain[2]};
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), line);
      blocks.push_back(block);
    }
  }
  for (const bool strict : {true, false}) {
    for (const std::vector<std::string_view>& block : blocks) {
      // With missing 1 the count asks for one line more than the block has.
      for (const size_t missing : {0, 1}) {
        // Two filler lines stand for what comes before the atoms, so atom i is at index 2 + i and
        // has line number 3 + i.
        std::vector<std::string_view> lines{"head", "head"};
        lines.insert(lines.end(), block.begin(), block.end());
        mol_read::ParsedMolAtoms general;
        std::string general_error;
        // The cursor stays at 0 when no line is asked for. Otherwise it is on the last line there:
        // three atoms give 2 + 3 = 5, with or without a missing one. A failing line below
        // overrides this.
        size_t general_line = block.empty() && missing == 0 ? 0 : 2 + block.size();
        for (size_t i = 0; i < block.size() && general_error.empty(); ++i) {
          auto r = mol_read::read_v2000_atom_fields(block[i], 3 + i, strict, general);
          if (!r) {
            general_error = r.error().message();
            general_line = 3 + i;
          }
        }
        // The missing line matters if the lines present were all read; an earlier failure ends the
        // reading first.
        if (general_error.empty() && missing != 0) general_error = "EOF hit while reading atoms";
        mol_read::ParsedMolAtoms quick;
        mol_read::MolLineCursor cursor;
        bool by_fields = false;
        auto r = mol_read::read_v2000_atom_lines(lines, 2, block.size() + missing, strict, quick, cursor, by_fields);
        const std::string what = ::testing::PrintToString(block) + (strict ? " strict" : "") + (missing ? " short" : "");
        EXPECT_EQ(r.has_value() ? std::string() : r.error().message(), general_error) << what;
        EXPECT_EQ(cursor.line, general_line) << what;
        // A failure on a present line does not set at_end, even if the block is also one line
        // short.
        EXPECT_EQ(cursor.at_end, missing != 0 && general_error == "EOF hit while reading atoms") << what;
        if (!r) continue;
        ASSERT_EQ(quick.size(), general.size()) << what;
        // A line read by its fields may give its atom properties; one in the
        // written form gives none.
        bool any_properties = false;
        for (size_t i = 0; i < quick.size(); ++i) {
          EXPECT_TRUE(quick.rows[i] == general.rows[i]) << what << " atom " << i;
          EXPECT_EQ(quick[i].query, general[i].query) << what << " atom " << i;
          EXPECT_EQ(quick[i].predicate.has_value(), general[i].predicate.has_value()) << what << " atom " << i;
          using Bits = std::array<uint64_t, 2>;
          EXPECT_EQ(std::bit_cast<Bits>(quick.xy[i]), std::bit_cast<Bits>(general.xy[i])) << what << " atom " << i;
          EXPECT_EQ(std::bit_cast<uint64_t>(quick.z_of(i)), std::bit_cast<uint64_t>(general.z_of(i))) << what;
          any_properties = any_properties || general.rows[i].properties.props.storage_word() != 0;
        }
        // Holds one way: by_fields may be true with no properties, but properties without it are
        // an error.
        if (any_properties) {
          EXPECT_TRUE(by_fields) << what;
        }
      }
    }
  }
}

// Whether the bond line reads to the same bond, or fails with the same
// message, whole and field by field, between the atoms given.
::testing::AssertionResult bond_line_reads_as_its_fields(std::string_view line, const mol_read::ParsedMolAtoms& atoms) {
  mol_read::ParsedMolBonds quick;
  mol_read::ParsedMolBonds general;
  bool quick_direction = false;
  bool general_direction = false;
  // 9 is the line number for messages and 3 the bond's index; both readings get the same, so their
  // messages and rows can be equal. Each sets a direction flag of its own, compared at the end.
  const auto q = mol_read::read_v2000_bond_line(line, 9, 3, atoms, quick, quick_direction);
  const auto g = mol_read::read_v2000_bond_fields(line, 9, 3, atoms, general, general_direction);
  if (q.has_value() != g.has_value()) return ::testing::AssertionFailure() << "only one fails";
  if (!q) {
    if (q.error().message() == g.error().message()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << q.error().message() << " / " << g.error().message();
  }
  if (quick.size() != 1 || general.size() != 1) return ::testing::AssertionFailure() << "bond counts differ";
  if (!(quick.rows[0] == general.rows[0]) || quick[0].query != general[0].query ||
      quick_direction != general_direction)
    return ::testing::AssertionFailure() << "bonds differ";
  return ::testing::AssertionSuccess();
}

// Bond lines as writers put them and their near misses read as the
// field-by-field reading reads them, between plain atoms and between atoms
// that ask for stereo care.
TEST(MolRead, BondLinesReadAsTheirFieldsRead) {
  // With three atoms, ends 0 and 4 are out of range and 1-1 is a self bond. The types go up to
  // 999, which fills its 3 bytes and touches the field before it. Other lines shift digits within
  // a field, pad with zeros, carry signs, or stop too early or run on too far.
  const std::string_view lines[] = {
      "  1  2  1  0", "  2  1  2  0", "  1  3  3  0", "  3  1  4  0", "  1  2  0  0", "  1  2  5  0",
      "  1  2  8  0", "  1  2  9  0", "  1  2 10  0", "  1  2 11  0", "  1  2999  0", "  1  4  1  0",
      "  0  1  1  0", "  1  0  1  0", "  1  1  1  0", "  1  2  1  1", "  1  2  1  3", "  1  2  1  4",
      "  1  2  1  6", "  1  2  2  3", "  1  2  1  0\r", "  1  2  1  0  0", "  1  2  1  0  0  1",
      "  1  2  1 0 ", "  1  2  1   ", "  1  2  1 00", " 1   2  1  0", "1    2  1  0", " +1  2  1  0",
      "  1 -2  1  0", "  1  2  x  0", "001002001  0", "  1  2  1", "  1  2  1  0  0  0  0", "  1  2",
      "",
  };
  for (const bool care : {false, true}) {
    mol_read::ParsedMolAtoms atoms;
    for (int i = 0; i < 3; ++i) {
      // The number put in is the stereo care field, the fifth after the symbol. With care set,
      // atoms 1 and 2 ask for it and atom 3 does not, so bonds 1-2 and 1-3 are different cases.
      const std::string atom_line = fmt::format("    0.0000    0.0000    0.0000 C   0  0  0  0{:3}  0  0  0  0  0  0  0",
                                                care && i < 2 ? 1 : 0);
      ASSERT_TRUE(mol_read::read_v2000_atom_line(atom_line, 5 + static_cast<size_t>(i), true, atoms).has_value());
    }
    for (const std::string_view line : lines) EXPECT_TRUE(bond_line_reads_as_its_fields(line, atoms)) << line;
  }
}

// A block's bond lines read together give what reading each line field by
// field gives: the rows, their query marks, the direction flag, the counted
// ends, the error and the line it names; a block said to hold plain bonds
// alone (as the four plain lines do) holds no bond with a direction, stereo
// or query. Runs of lines in the written form are broken by other type
// codes, stereo and topology fields, atoms past the count, longer, shorter
// and malformed lines, at every place in the block, and read with and
// without atoms that may ask for stereo care.
TEST(MolRead, BondLineBlocksReadAsTheirLinesRead) {
  const std::string_view plain[] = {"  1  2  1  0", "  2  3  2  0", "  3  4  4  0", "  4  1  3  0"};
  // Atom 5 is past the four atoms; 3-3 is a self bond; 1-2 and 2-1 repeat the pair of the first
  // plain line, once either way round.
  const std::string_view odd[] = {
      "  2  3  5  0", "  2  3  0  0", "  2  3  9  0",  "  2  3  1  1",        "  2  3  2  3",
      "  2  5  1  0", "  0  3  1  0", "  3  3  1  0",  "  1  2  1  0",        "  2  1  1  0",
      "  2  3  x  0", " +2  3  1  0", "  2 -3  1  0",  "  2  3  1  0\r",      "  2  3  1  0  0  1",
      "  2  3  1",    "  2  3",       "",             "  2  3  1  0  0  0  0", "002003001  0",
  };
  std::vector<std::vector<std::string_view>> blocks{{}, {plain[0]}, {plain[0], plain[1], plain[2], plain[3]}};
  for (const std::string_view line : odd) {
    for (size_t at = 0; at <= 2; ++at) {
      std::vector<std::string_view> block{plain[0], plain[2]};
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), line);
      blocks.push_back(block);
    }
  }
  mol_read::ParsedMolAtoms atoms;
  for (size_t i = 0; i < 4; ++i) {
    const std::string atom_line = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
    ASSERT_TRUE(mol_read::read_v2000_atom_line(atom_line, 2 + i, true, atoms).has_value());
  }
  for (const std::vector<std::string_view>& block : blocks) {
    for (const size_t missing : {0, 1}) {
      std::vector<std::string_view> lines{"head", "head"};
      lines.insert(lines.end(), block.begin(), block.end());
      const size_t count = block.size() + missing;
      mol_read::ParsedMolBonds general;
      bool general_direction = false;
      std::string general_error;
      // The lines read, or the one that failed; none when there are none,
      // and past the end when some are missing.
      size_t general_line = block.empty() && missing == 0 ? 0 : 2 + block.size();
      for (size_t j = 0; j < block.size() && general_error.empty(); ++j) {
        auto r = mol_read::read_v2000_bond_fields(block[j], 3 + j, j, atoms, general, general_direction);
        if (!r) {
          general_error = r.error().message();
          general_line = 3 + j;
        }
      }
      if (general_error.empty() && missing != 0) general_error = "EOF hit while reading bonds";
      // These atoms ask for no stereo care, so telling the reader that some may must change
      // nothing in the rows.
      for (const bool care : {false, true}) {
        mol_read::ParsedMolBonds quick;
        mol_read::BondEndCounts ends;
        mol_read::MolLineCursor cursor;
        bool quick_direction = false;
        // Left false by the reader when the block holds plain bonds alone. False is a promise,
        // checked bond by bond below; true promises nothing.
        bool other = false;
        auto r = mol_read::read_v2000_bond_lines(lines, 2, count, atoms, quick, ends, quick_direction, cursor,
                                                 care, other);
        const std::string what = ::testing::PrintToString(block) + (care ? " care" : "") + (missing ? " short" : "");
        EXPECT_EQ(r.has_value() ? std::string() : r.error().message(), general_error) << what;
        EXPECT_EQ(cursor.line, general_line) << what;
        EXPECT_EQ(cursor.at_end, missing != 0 && general_error == "EOF hit while reading bonds") << what;
        if (!r) continue;
        ASSERT_EQ(quick.size(), general.size()) << what;
        EXPECT_EQ(quick_direction, general_direction) << what;
        std::vector<uint32_t> degrees(atoms.size(), 0);
        std::set<std::pair<uint32_t, uint32_t>> pairs;
        bool counted_plain = true;
        // Of the blocks here the plain one alone has four lines; those with an odd line have
        // three. For it the flag has to stay false, or a reader could meet the check below by
        // setting it for every block.
        if (block.size() == std::size(plain)) {
          EXPECT_FALSE(other) << what;
        }
        for (size_t j = 0; j < quick.size(); ++j) {
          EXPECT_TRUE(quick.rows[j] == general.rows[j]) << what << " bond " << j;
          EXPECT_EQ(quick[j].query, general[j].query) << what << " bond " << j;
          if (!other) {
            const model::Bond& bond = general.rows[j];
            EXPECT_TRUE(bond.direction == model::BondDirection::None &&
                        bond.stereo == model::BondStereo::None && !bond.rare().query && !general[j].query)
                << what << " bond " << j;
          }
          const uint32_t a = general.rows[j].begin.value;
          const uint32_t b = general.rows[j].end.value;
          ++degrees[a];
          ++degrees[b];
          // Turns false for good at a self bond or at a pair seen before. The smaller end goes
          // first, so 1-2 and 2-1 are one pair.
          counted_plain = counted_plain && a != b && pairs.insert({std::min(a, b), std::max(a, b)}).second;
        }
        // The counts must be handed out if no bond is a self bond or a repeat, and withheld
        // otherwise. When given, they are the number of bond ends at each atom: 2 for each in the
        // plain ring.
        const auto trusted = ends.trusted(atoms.size(), quick.size());
        ASSERT_EQ(trusted.has_value(), counted_plain) << what;
        if (trusted) {
          EXPECT_EQ(std::vector<uint32_t>(trusted->begin(), trusted->end()), degrees) << what;
        }
      }
    }
  }
}

// A bond is marked for stereo care when both its atoms ask for it, in a
// block whose other atoms are written plain, and in none where no atom asks.
TEST(MolRead, BondsBetweenAtomsAskingForStereoCareAreMarkedInBlocks) {
  const std::string plain = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
  const std::string care = "    0.0000    0.0000    0.0000 C   0  0  0  0  1  0  0  0  0  0  0  0";
  struct Case {
    std::vector<std::string> atoms;
    std::vector<std::string> marks;  // per bond 1-2, 2-3
  };
  // Bond 1-2 is marked if atoms 1 and 2 both ask, bond 2-3 if 2 and 3 do. In the third case both
  // bonds have the plain atom 2 at one end, so neither is marked although two atoms ask.
  const Case cases[] = {
      {{care, care, plain}, {"1", "<absent>"}},
      {{plain, care, care}, {"<absent>", "1"}},
      {{care, plain, care}, {"<absent>", "<absent>"}},
      {{plain, plain, plain}, {"<absent>", "<absent>"}},
  };
  for (const Case& c : cases) {
    std::string text = "title\n  test      2D\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n";
    for (const std::string& a : c.atoms) text += a + "\n";
    text += "  1  2  1  0\n  2  3  1  0\nM  END\n";
    bool direction = false;
    mol_read::MolLineCursor cursor;
    auto block = mol_read::parse_mol_block(text, true, direction, cursor);
    ASSERT_TRUE(block.has_value()) << block.error().message();
    for (size_t j = 0; j < 2; ++j) {
      const model::properties::PropertyValue* v = block->topology.bonds()[j].properties.get("molStereoCare");
      const std::string mark = v == nullptr ? "<absent>" : std::string((*v->as_string().value()).view());
      EXPECT_EQ(mark, c.marks[j]) << text;
    }
  }
}

// The ends the V2000 bond lines count as they are read give the topology
// the general checks give the same rows, and the same error when a bond
// fails them: lines in the written form and field by field, a repeated pair
// either way round, a self bond, and neighbours that share a filter bit.
TEST(MolRead, CountedBondEndsGiveTheGeneralTopology) {
  struct Case {
    const char* name;
    size_t atoms;
    std::vector<BondLine> bonds;
  };
  // In the last case atom 1 has neighbours 2 and 66, ids 1 and 65, which agree modulo 64. They are
  // different atoms, so a shared filter bit must not make them a repeated pair.
  const std::vector<Case> cases = {
      {"ring", 3, {{1, 2, 1}, {2, 3, 2}, {3, 1, 1}}},
      {"wedge read field by field", 3, {{1, 2, 1, 1}, {2, 3, 1}}},
      {"no bonds", 2, {}},
      {"repeated pair", 3, {{1, 2, 1}, {1, 2, 1}}},
      {"reversed pair", 3, {{1, 2, 1}, {2, 1, 2}}},
      {"repeated wedge", 3, {{1, 2, 1}, {2, 1, 1, 6}}},
      {"self bond", 3, {{1, 2, 1}, {2, 2, 1}}},
      {"neighbours 64 apart", 70, {{1, 2, 1}, {1, 66, 1}, {66, 67, 1}}},
  };
  for (const Case& c : cases) {
    const std::string text = mol_block(std::vector<AtomLine>(c.atoms), c.bonds);
    std::vector<model::Atom> atoms(c.atoms);
    for (size_t i = 0; i < c.atoms; ++i) atoms[i].id = AtomId(static_cast<uint32_t>(i));
    std::vector<model::Bond> bonds;
    for (const BondLine& b : c.bonds) {
      // Every order is Single, whatever the case says: these rows serve to learn whether the
      // checks pass and with which error.
      bonds.push_back(model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())),
                                        AtomId(static_cast<uint32_t>(b.begin - 1)),
                                        AtomId(static_cast<uint32_t>(b.end - 1)), model::BondOrder::Single));
    }
    auto general = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    bool direction = false;
    mol_read::MolLineCursor cursor;
    auto block = mol_read::parse_mol_block(text, false, direction, cursor);
    ASSERT_EQ(block.has_value(), general.has_value()) << c.name;
    if (!general) {
      // The reader wraps the topology error in its own type, so the expected one is wrapped in the
      // same way before the messages are compared.
      const mol_read::MolReadError expected{mol_read::MolReadError::Topology{general.error()}};
      EXPECT_EQ(block.error().message(), expected.message()) << c.name;
      continue;
    }
    const model::TopologyBlock& read = block->topology;
    // Built again from the rows as read, which have their real orders and directions, so the whole
    // topology can be compared and not just pass or fail.
    auto rebuilt = model::TopologyBlock::from_parts(read.atoms(), read.bonds(), {}, {});
    ASSERT_TRUE(rebuilt.has_value()) << c.name;
    EXPECT_TRUE(read == *rebuilt) << c.name;
  }
}

// Rows a reader guarantees take the topology `from_parts` gives them, or
// fail as it fails: bonds that pass, bonds it refuses for each of its bond
// checks, and groups, which are left to it.
TEST(MolRead, ReadRowsTakeTheTopologyFromPartsGives) {
  auto atoms = [](size_t n) {
    std::vector<model::Atom> rows(n);
    for (size_t i = 0; i < n; ++i) {
      rows[i].id = AtomId(static_cast<uint32_t>(i));
      rows[i].element = 6;
    }
    return rows;
  };
  auto bond = [](uint32_t id, uint32_t begin, uint32_t end) {
    return model::Bond::new_(BondId(id), AtomId(begin), AtomId(end), model::BondOrder::Single);
  };
  model::Bond cis = bond(1, 1, 2);
  cis.stereo = model::BondStereo::Cis;
  // In order: no bonds; a chain; a pair repeated in reverse; a self bond; an end, 3, past the
  // three atoms; an id, 1, that is not the bond's position; and a Cis mark on a single bond of
  // which nothing else is set.
  const std::vector<std::vector<model::Bond>> bond_lists = {
      {}, {bond(0, 0, 1), bond(1, 1, 2)}, {bond(0, 0, 1), bond(1, 1, 0)}, {bond(0, 1, 1)},
      {bond(0, 0, 3)},  {bond(1, 0, 1)},  {bond(0, 0, 1), cis},
  };
  // With a group the rows are left to from_parts, so each bond list is tried with and without one.
  model::StereoGroup group;
  group.atoms = {AtomId(0)};
  const std::vector<std::vector<model::StereoGroup>> group_lists = {{}, {group}};
  for (const std::vector<model::Bond>& bonds : bond_lists) {
    for (const std::vector<model::StereoGroup>& groups : group_lists) {
      auto general = model::TopologyBlock::from_parts(atoms(3), bonds, {}, groups);
      auto read = mol_read::topology_of_read_rows(atoms(3), bonds, {}, groups, true);
      ASSERT_EQ(read.has_value(), general.has_value()) << bonds.size();
      if (general) {
        EXPECT_TRUE(*read == *general);
      } else {
        EXPECT_EQ(read.error().message(), general.error().message());
      }
    }
  }
  // Ends counted as the bond lines count them take the same topology, or
  // leave the rows to the general path: a self bond, a repeated pair, and
  // neighbours 64 apart, which share a filter bit.
  const std::vector<std::pair<size_t, std::vector<std::pair<uint32_t, uint32_t>>>> counted_cases = {
      {3, {}},
      {3, {{0, 1}, {1, 2}}},
      {3, {{0, 1}, {1, 0}}},
      {3, {{0, 1}, {0, 1}}},
      {3, {{1, 1}}},
      {3, {{2, 0}, {0, 1}, {1, 2}}},
      {70, {{0, 1}, {0, 65}, {65, 66}}},
      {70, {{3, 69}, {69, 5}, {5, 3}}},
  };
  for (const auto& [atom_count, pairs] : counted_cases) {
    std::vector<model::Bond> bonds;
    mol_read::BondEndCounts counted;
    // The counts need the number of atoms before the first bond is counted.
    counted.start(atom_count);
    for (const auto& [begin, end] : pairs) {
      bonds.push_back(bond(static_cast<uint32_t>(bonds.size()), begin, end));
      counted.count(begin, end);
    }
    auto general = model::TopologyBlock::from_parts(atoms(atom_count), bonds, {}, {});
    // The same call as above with the counts passed in. A self bond or a repeated pair must still
    // give the error of from_parts, while 0-1 and 0-65 must pass, though 1 and 65 both leave 1
    // modulo 64.
    auto read = mol_read::topology_of_read_rows(atoms(atom_count), bonds, {}, {}, true, &counted);
    ASSERT_EQ(read.has_value(), general.has_value()) << pairs.size();
    if (general) {
      EXPECT_TRUE(*read == *general);
    } else {
      EXPECT_EQ(read.error().message(), general.error().message());
    }
  }
  // What the reader guarantees holds for the V2000 rows it builds,
  // whichever lines set the atoms.
  const std::vector<std::vector<std::string>> property_blocks = {
      {}, {"M  CHG  1   1   1"}, {"M  ISO  1   2  13"}, {"M  RAD  1   1   2"}, {"M  ALS   1  2 F C   N   "},
      {"M  RGP  1   2   1"}, {"M  STY  1   1 SUP", "M  SAL   1  1   2", "M  SMT   1 Me"},
  };
  for (const std::vector<std::string>& properties : property_blocks) {
    // Three atoms: C, O and an R# label. Each set of property lines then changes an atom or adds a
    // group.
    const std::string text = mol_block({{}, {.symbol = "O"}, {.symbol = "R#"}}, {{1, 2, 1}, {2, 3, 1}}, properties);
    bool direction = false;
    mol_read::MolLineCursor cursor;
    auto block = mol_read::parse_mol_block(text, false, direction, cursor);
    ASSERT_TRUE(block.has_value()) << block.error().message() << "\n" << text;
    // Runs the model's own atom checks over the finished rows, so a property line that left an
    // atom in a state they refuse would show.
    EXPECT_TRUE(model::detail::check_atoms(block->topology.atoms()).has_value()) << text;
  }
}

// A property block that ends at once reads as the line-by-line reading
// reads it: the same result and the same cursor, for the end line and its
// near misses, after an atom list or a blank line, and past the last line.
TEST(MolRead, PropertyBlocksEndingAtOnceReadAsTheirLinesRead) {
  // The near misses put a carriage return, other text or a run-on CHG entry after M  END, cut it
  // by one byte, or put another line before it. The last block is empty, so reading starts past
  // the last line.
  const std::vector<std::vector<std::string_view>> blocks = {
      {"M  END"},
      {"M  END\r"},
      {"M  END  trailing", "ignored"},
      {"M  EN"},
      {"M  ENDM  CHG  1   1   1"},
      {"M  CHG  1   1  -1", "M  END"},
      {"", "M  END"},
      {"  1 F    2   6   7", "M  END"},
      {"$$$$"},
      {},
  };
  for (const bool strict : {true, false}) {
    for (const std::vector<std::string_view>& tail : blocks) {
      std::vector<std::string_view> lines{"head", "  1  0"};
      lines.insert(lines.end(), tail.begin(), tail.end());
      const std::string atom_line = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
      // quick picks the entry point: parse_property_block, which has the shortcut, or
      // read_property_lines, which goes line by line. Each run builds a new atom, as property
      // lines may change it.
      const auto read = [&](bool quick, mol_read::MolLineCursor& cursor) {
        mol_read::ParsedMolAtoms atoms;
        mol_read::ParsedMolBonds bonds;
        EXPECT_TRUE(mol_read::read_v2000_atom_line(atom_line, 2, true, atoms).has_value());
        auto r = quick ? mol_read::parse_property_block(lines, 2, atoms, bonds, strict, cursor)
                       : mol_read::read_property_lines(lines, 2, atoms, bonds, strict, cursor);
        // Folds the outcome into one value that can be compared: the error text, the scan flag,
        // the text properties, the number of groups, the atom and its query mark. A failed read
        // puts empty values in the places that need a result.
        return std::make_tuple(r.has_value() ? std::string() : r.error().message(),
                               r.has_value() && r->needs_query_scan,
                               r.has_value() ? r->text_properties : std::map<std::string, std::string>{},
                               r.has_value() ? r->substance_groups.size() : size_t{0}, atoms.rows[0],
                               !atoms.queries.empty() && atoms.queries[0].query);
      };
      mol_read::MolLineCursor quick_cursor{2, false};
      mol_read::MolLineCursor general_cursor{2, false};
      const auto line_of = [&](size_t i) { return i < tail.size() ? tail[i] : std::string_view("<none>"); };
      EXPECT_EQ(read(true, quick_cursor), read(false, general_cursor)) << line_of(0);
      EXPECT_EQ(quick_cursor.line, general_cursor.line) << line_of(0);
      EXPECT_EQ(quick_cursor.at_end, general_cursor.at_end) << line_of(0);
    }
  }
}

// Every atom and bond line of the collections written as V2000 blocks reads
// as the field-by-field reading reads it. The atoms are drawn on a circle,
// so that the records carry coordinates and wedges as files do.
TEST(MolRead, WrittenCollectionsReadAsTheGeneralReadersReadThem) {
  size_t atom_lines = 0;
  size_t bond_lines = 0;
  for (const char* file : {"/muv.smi", "/hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) {
      const std::string text = line.substr(0, line.find_first_of(" \t"));
      auto mol = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
      if (!mol) continue;
      const size_t n = mol->topology().atom_count();
      model::CoordinateBlock circle;
      circle.conformers_2d.emplace_back();
      for (size_t i = 0; i < n; ++i) {
        // Puts atom i at the angle 2 pi i / n on a circle of radius 5, so no two atoms share a
        // point.
        const double angle = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        circle.conformers_2d.back().coords.push_back({5.0 * std::cos(angle), 5.0 * std::sin(angle)});
      }
      const mol_write::MolWriteSource source{&mol->topology(), &circle, &mol->properties(), nullptr, nullptr, false};
      auto block = mol_write::write_mol_block(source, mol_write::MolBlockWriteParams{});
      if (!block) continue;
      const std::vector<std::string_view> lines = mol_read::collect_lines(*block);
      // The bonds are read between the atoms, where all of them read.
      mol_read::ParsedMolAtoms atoms;
      bool atoms_read = true;
      // Atom i is at index 4 + i, after three header lines and the counts line; its line number is
      // 5 + i.
      for (size_t i = 0; i < n && 4 + i < lines.size(); ++i, ++atom_lines) {
        for (const bool strict : {true, false})
          ASSERT_TRUE(atom_line_reads_as_its_fields(lines[4 + i], strict)) << text << "\n" << lines[4 + i];
        // Read leniently, so a line that strict reading alone refuses does not cost the molecule
        // its bond lines.
        atoms_read = atoms_read && mol_read::read_v2000_atom_line(lines[4 + i], 5 + i, false, atoms).has_value();
      }
      // Bond lines refer to the atoms by number, so they are tried if each atom is there.
      if (!atoms_read) continue;
      const size_t m = mol->topology().bond_count();
      for (size_t j = 0; j < m && 4 + n + j < lines.size(); ++j, ++bond_lines) {
        ASSERT_TRUE(bond_line_reads_as_its_fields(lines[4 + n + j], atoms)) << text << "\n" << lines[4 + n + j];
      }
    }
  }
  // Without these bounds the test would pass even if each SMILES or block were skipped by the
  // continue lines above.
  EXPECT_GT(atom_lines, 2000000u);
  EXPECT_GT(bond_lines, 2000000u);
}

TEST(MolRead, RightAlignedCountsReadAsTheGeneralReaderReadsThem) {
  // Every 3-byte field over the bytes a count field may hold, and some it
  // may not: where the quick reading gives a value, the general one agrees.
  const std::string_view bytes(" 09+-x\0", 7);
  // Seven bytes give 7 * 7 * 7 = 343 fields. The length is stated because the last of them is a
  // NUL.
  size_t quick_count = 0;
  for (const char a : bytes) {
    for (const char b : bytes) {
      for (const char c : bytes) {
        const std::string field{a, b, c};
        const auto general = mol_read::read_counts_field(field, 0, 1);
        // The check goes one way: the shortcut may refuse a field the general reader takes, but a
        // value it gives must be the general one.
        if (const auto quick = mol_read::right_aligned_count(field)) {
          ++quick_count;
          ASSERT_TRUE(general.has_value()) << "'" << field << "'";
          EXPECT_EQ(*quick, *general) << "'" << field << "'";
          // The counts line's chiral flag field takes the same shortcut.
          EXPECT_EQ(mol_read::parse_unsigned_field(field), quick) << "'" << field << "'";
        }
        // parse_counts_field must agree with the general reader for all 343 fields, in failing as
        // well as in value.
        const auto both = mol_read::parse_counts_field(field, 0, 1);
        ASSERT_EQ(both.has_value(), general.has_value()) << "'" << field << "'";
        if (both) {
          EXPECT_EQ(*both, *general) << "'" << field << "'";
        }
      }
    }
  }
  EXPECT_GT(quick_count, 0u);
  // The counts of a written bond line read together give what the general
  // reader gives each field, with every field over the same bytes and the
  // stereo field's bytes changed.
  size_t lines_read = 0;
  for (size_t at = 0; at < 4; ++at) {
    for (const char a : bytes) {
      for (const char b : bytes) {
        for (const char c : bytes) {
          std::string line = "  1 12123  0";
          line.replace(3 * at, 3, std::string{a, b, c});
          const std::optional<mol_read::WrittenBondCounts> quick = mol_read::written_bond_counts(line);
          if (!quick) continue;
          ++lines_read;
          // Reached if the line was taken, and then the stereo field must be a right-aligned 0: a
          // line with anything else there has to be refused.
          ASSERT_EQ(line.substr(9), "  0") << "'" << line << "'";
          const uint32_t fields[] = {quick->first, quick->second, quick->type};
          for (size_t f = 0; f < 3; ++f) {
            const auto general = mol_read::read_counts_field(line, 3 * f, 1);
            ASSERT_TRUE(general.has_value()) << "'" << line << "'";
            EXPECT_EQ(fields[f], *general) << "'" << line << "'";
          }
        }
      }
    }
  }
  EXPECT_GT(lines_read, 3u);
  // A thirteenth byte is enough for a refusal, even a blank, and so is a stereo field of 1.
  EXPECT_FALSE(mol_read::written_bond_counts("  1  2  1  0 ").has_value());
  EXPECT_FALSE(mol_read::written_bond_counts("  1  2  1  1").has_value());
  // A field cut short by the line's end is read by the general path.
  EXPECT_EQ(mol_read::parse_counts_field("  12", 2, 1).value(), 12u);
}

}  // namespace
}  // namespace brevantis::formats
