/*
 * Checks the V3000 mol block reader at three depths: parse gives the raw parsed block or the exact
 * error, finalize adds the step where data groups act on atoms and bonds, and read goes all the
 * way to a Molecule, which canonical turns into SMILES for comparison. Test texts come mostly from
 * v3000 and chain_with_groups, which wrap short atom, bond and group lines in a fixed frame.
 * Expected error messages quote the line of the mol text, so adding or removing a line in that
 * frame shifts the numbers in many cases. Other tests call the tokenizer, prefix matcher, symbol
 * lookup and digit reader directly, and two write blocks and read them back.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/mol_read/read_params.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "model/properties/property_errors.hpp"
#include "../mol_fixtures.hpp"
#include "operations/molecule.hpp"
#include "operations/sdf_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::formats {
namespace {

using testing::AtomLine;
using testing::BondLine;
using testing::mol_block;

// Comparing SMILES instead of atom rows lets molecules with a different atom order count as equal.
// A failed write is reported here and an empty string returned, so the calling test goes on to its
// own comparison. The error is touched only on failure, because gtest evaluates the streamed
// message only when the expectation does not hold.
std::string canonical(const operations::Molecule& m) {
  auto s = m.to_smiles_with_params(smiles::SmilesWriteParams{});
  EXPECT_TRUE(s.has_value()) << s.error().message();
  return s.value_or("");
}

// Runs the whole path with default parameters apart from strictness. Use it where the outcome
// depends on hydrogens, stereo or the refusal of query records; a failure can come from a stage
// after parsing, and the error type differs from the one parse returns.
std::expected<operations::Molecule, operations::SdfError> read(const std::string& text, bool strict = true) {
  mol_read::SdfReadParams params;
  params.strict_parsing = strict;
  return operations::Molecule::from_mol_with_params(text, params);
}

// Stops before finalization, so tests see the properties and groups as the block gave them,
// including data groups that finalization would consume. The flag and the cursor are fresh locals
// on each call, so no line position carries over from one text to the next.
std::expected<mol_read::ParsedMolBlock, mol_read::MolReadError> parse(const std::string& text, bool strict = true) {
  bool saw = false;
  mol_read::MolLineCursor cursor;
  return mol_read::parse_mol_block(text, strict, saw, cursor);
}

const std::string kHeader = "title\n  test      2D\n\n  0  0  0     0  0            999 V3000\n";

// A V3000 block from its atom and bond lines (without the "M  V30 " prefix)
// and any lines between the bond block and END CTAB (with their prefix).
std::string v3000(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds,
                  const std::string& tail = "", const std::string& counts_rest = "0 0 0") {
  // The three values in counts_rest are the number of substance groups, the number of 3D
  // constraints and the chiral flag. A tail with an SGROUP block thus needs something like "1 0
  // 0", or strict reading refuses the block as not expected.
  std::string text = kHeader + "M  V30 BEGIN CTAB\n";
  // The first two counts are taken from the vectors and so agree with the lines written. A test
  // that needs a wrong count has to spell out its block by hand.
  text += "M  V30 COUNTS " + std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) + " " + counts_rest +
          "\n";
  if (!atoms.empty()) {
    text += "M  V30 BEGIN ATOM\n";
    for (const std::string& a : atoms) text += "M  V30 " + a + "\n";
    text += "M  V30 END ATOM\n";
  }
  if (!bonds.empty()) {
    text += "M  V30 BEGIN BOND\n";
    for (const std::string& b : bonds) text += "M  V30 " + b + "\n";
    text += "M  V30 END BOND\n";
  }
  // The tail goes in just before END CTAB, after the atoms and bonds, because groups and
  // collections refer to them by number. It is inserted as it stands, so it must bring its own
  // prefixes and line ends.
  return text + tail + "M  V30 END CTAB\nM  END\n";
}

// A tetrahedral centre drawn in 3D (C with F, Cl, Br, H), as in the V2000 tests.
const std::vector<std::string> kCentre3D = {"1 C 0 0 0 0", "2 F 1.0 0 -0.36 0", "3 Cl -0.5 0.87 -0.36 0",
                                            "4 Br -0.5 -0.87 -0.36 0", "5 H 0 0 1.0 0"};
// A bond line reads number, type, first atom, second atom. These four single bonds run from atom 1
// and carry no CFG, so the chirality has to come from the z coordinates.
const std::vector<std::string> kCentreBonds = {"1 1 1 2", "2 1 1 3", "3 1 1 4", "4 1 1 5"};

// Both texts of a case are compared with a fixed SMILES, not merely with each other, so a mistake
// shared by the two readers would still show.
TEST(MolReadV3000, BlocksReadLikeTheirV2000Twins) {
  struct Case {
    const char* name;
    std::string v3000;
    std::string v2000;
    const char* smiles;
  };
  // Bond marks have different codes in the two formats: CFG=1 is V2000 stereo 1 (wedge), CFG=3 is
  // 6 (hash), and CFG=2 on a double bond is 3 (either), which drops the cis/trans marks from the
  // SMILES. In the sparse case atoms 10, 20, 30 and 40 become rows 0 to 3, so "7 2 10 20" is a
  // double bond between the first two. In the continuation case a final dash is removed and the
  // next line joined on, so "CHG=-" followed by "1" gives a charge of +1, not -1.
  const Case cases[] = {
      {"plain chain", v3000({"1 C 0 0 0 0", "2 C 1.5 0 0 0", "3 O 3 0 0 0"}, {"1 1 1 2", "2 1 2 3"}),
       mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {3, 0, 0, "O"}}, {{1, 2, 1}, {2, 3, 1}}), "CCO"},
      {"charge, isotope and radical",
       v3000({"1 N 0 0 0 0 CHG=1", "2 C 1.5 0 0 0 MASS=13", "3 C 3 0 0 0 RAD=2"}, {"1 1 1 2", "2 1 2 3"}),
       mol_block({{0, 0, 0, "N"}, {1.5, 0, 0, "C"}, {3, 0, 0, "C"}}, {{1, 2, 1}, {2, 3, 1}},
                 {"M  CHG  1   1   1", "M  ISO  1   2  13", "M  RAD  1   3   2"}),
       "[CH2][13CH2][NH3+]"},
      {"aromatic bonds and lower-case keys",
       v3000({"1 C 0 0 0 0", "2 C 1 0 0 0", "3 N 2 0 0 0 chg=0", "4 C 3 0 0 0", "5 C 4 0 0 0", "6 C 5 0 0 0"},
             {"1 4 1 2", "2 4 2 3", "3 4 3 4", "4 4 4 5", "5 4 5 6", "6 4 6 1"}),
       mol_block({{0, 0, 0, "C"}, {1, 0, 0, "C"}, {2, 0, 0, "N"}, {3, 0, 0, "C"}, {4, 0, 0, "C"}, {5, 0, 0, "C"}},
                 {{1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 5, 4}, {5, 6, 4}, {6, 1, 4}}),
       "c1ccncc1"},
      {"3D geometry", v3000(kCentre3D, kCentreBonds),
       mol_block({{0, 0, 0, "C"}, {1.0, 0, -0.36, "F"}, {-0.5, 0.87, -0.36, "Cl"}, {-0.5, -0.87, -0.36, "Br"},
                  {0, 0, 1.0, "H"}},
                 {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}),
       "F[C@@H](Cl)Br"},
      {"a wedge", v3000({"1 C 0 0 0 0", "2 F 0 1 0 0", "3 Cl 1 -0.5 0 0", "4 Br -1 -0.5 0 0"},
                        {"1 1 1 2 CFG=1", "2 1 1 3", "3 1 1 4"}),
       mol_block({{0, 0, 0, "C"}, {0, 1, 0, "F"}, {1, -0.5, 0, "Cl"}, {-1, -0.5, 0, "Br"}},
                 {{1, 2, 1, 1}, {1, 3, 1}, {1, 4, 1}}),
       "F[C@@H](Cl)Br"},
      {"a hash", v3000({"1 C 0 0 0 0", "2 F 0 1 0 0", "3 Cl 1 -0.5 0 0", "4 Br -1 -0.5 0 0"},
                       {"1 1 1 2 CFG=3", "2 1 1 3", "3 1 1 4"}),
       mol_block({{0, 0, 0, "C"}, {0, 1, 0, "F"}, {1, -0.5, 0, "Cl"}, {-1, -0.5, 0, "Br"}},
                 {{1, 2, 1, 6}, {1, 3, 1}, {1, 4, 1}}),
       "F[C@H](Cl)Br"},
      {"double-bond geometry and sparse atom numbers",
       v3000({"10 C 0 0 0 0", "20 C 1.3 0 0 0", "30 F -0.7 1.2 0 0", "40 F 2.0 1.2 0 0"},
             {"7 2 10 20", "3 1 10 30", "9 1 20 40"}),
       mol_block({{0, 0, 0, "C"}, {1.3, 0, 0, "C"}, {-0.7, 1.2, 0, "F"}, {2.0, 1.2, 0, "F"}},
                 {{1, 2, 2}, {1, 3, 1}, {2, 4, 1}}),
       "F/C=C\\F"},
      {"an either double bond", v3000({"1 C 0 0 0 0", "2 C 1.3 0 0 0", "3 F -0.7 1.2 0 0", "4 F 2.0 1.2 0 0"},
                                      {"1 2 1 2 CFG=2", "2 1 1 3", "3 1 2 4"}),
       mol_block({{0, 0, 0, "C"}, {1.3, 0, 0, "C"}, {-0.7, 1.2, 0, "F"}, {2.0, 1.2, 0, "F"}},
                 {{1, 2, 2, 3}, {1, 3, 1}, {2, 4, 1}}),
       "FC=CF"},
      {"continuation lines", kHeader + "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
                                       "M  V30 1 N 0 0 0 -\nM  V30 0 CHG=-\nM  V30 1\nM  V30 2 C 1.5 0 0 0\n"
                                       "M  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 -\nM  V30 1 2\n"
                                       "M  V30 END BOND\n"
                                       "M  V30 END CTAB\nM  END\n",
       mol_block({{0, 0, 0, "N"}, {1.5, 0, 0, "C"}}, {{1, 2, 1}}, {"M  CHG  1   1   1"}), "C[NH3+]"},
  };
  // The assertions stop the test at the first block that cannot be read, since the lines below
  // dereference the results; a wrong SMILES lets the remaining cases run.
  for (const Case& c : cases) {
    auto from_v3000 = read(c.v3000);
    ASSERT_TRUE(from_v3000.has_value()) << c.name << ": " << from_v3000.error().message();
    auto from_v2000 = read(c.v2000);
    ASSERT_TRUE(from_v2000.has_value()) << c.name << ": " << from_v2000.error().message();
    EXPECT_EQ(canonical(*from_v3000), c.smiles) << c.name;
    EXPECT_EQ(canonical(*from_v2000), c.smiles) << c.name;
  }
}

// Absent and non-text values come back as marker strings, so a test can compare in one expression
// and a failure shows which of the two happened. It also lets a test assert absence, as is done
// for molStereoCare on the first bond.
std::string text_property(const model::properties::PropertyStore& store, std::string_view key) {
  const model::properties::PropertyValue* v = store.get(key);
  if (v == nullptr) return "<absent>";
  auto text = v->as_string();
  return text ? std::string((*text)->view()) : "<not text>";
}

// Uses parse, so the properties are checked as the reader stored them, before finalization can use
// or drop any. The block also holds a HILITE collection and an RGROUP block, which must be passed
// over without an error or an extra stereo group.
TEST(MolReadV3000, FieldsCollectionsAndLinkNodesAreKept) {
  // On the first atom line the 3 after the coordinates is the atom map number. ATTCHORD=(4 2 Al 3
  // Br) starts with the number of items, not of pairs: four items make two entries, atom 2 with Al
  // and atom 3 with Br. The final "0 0 1" sets the chiral flag. An RGROUP block needs no count of
  // its own.
  const std::string block =
      v3000({"1 C 0 0 0 3 CFG=2 VAL=4 CLASS=\"a b\" ATTCHORD=(4 2 Al 3 Br)", "2 C 1 0 0 0 STBOX=1",
             "3 C 2 0 0 0 STBOX=1 ATTCHPT=2", "4 C 3 0 0 0 RGROUPS=(0)", "5 D 4 0 0 0", "6 R12 5 0 0 0"},
            {"1 1 1 2", "2 1 2 3 RXCTR=4 ENDPTS=(2 1 2) ATTACH=ALL", "3 1 3 4", "4 1 4 5", "5 1 4 6"},
            "M  V30 LINKNODE 1 4 2 1 2 1 5\nM  V30 LINKNODE 1 3 2 8 9 8 10\n"
            "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STERAC2 ATOMS=(2 1 3)\nM  V30 MDLV30/HILITE ATOMS=(1 1)\n"
            "M  V30 MDLV30/STEABS ATOMS=(1 4)\nM  V30 END COLLECTION\n"
            "M  V30 BEGIN RGROUP 1\nM  V30 RLOGIC 0 0 \"\"\nM  V30 END RGROUP\n",
            "0 0 1");
  auto parsed = parse(block);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const model::TopologyBlock& t = parsed->topology;
  const model::AtomProperties& first = t.atom(AtomId(0)).properties;
  EXPECT_EQ(first.rare().atom_map, 3u);
  EXPECT_EQ(first.rare().mol_parity, 2);
  EXPECT_EQ(text_property(first.props, "molParity"), "2");
  EXPECT_EQ(text_property(first.props, "molTotValence"), "4");
  EXPECT_EQ(text_property(first.props, "molAtomClass"), "a b");
  // Asserted before use, because the next line dereferences the optional; the size is asserted for
  // the same reason before entries are indexed.
  ASSERT_TRUE(first.rare().template_attachment_order.has_value());
  const auto& entries = first.rare().template_attachment_order->entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].target, AtomId(1));
  EXPECT_EQ(entries[0].label, "Al");
  EXPECT_EQ(entries[1].label, "Br");
  EXPECT_EQ(text_property(t.atom(AtomId(2)).properties.props, "molAttachPoint"), "2");
  // D has no element of its own: it is stored as hydrogen with isotope 2. R12 is likewise stored
  // as element 0 with isotope 12, and its spelling survives in dummyLabel.
  EXPECT_EQ(t.atom(AtomId(4)).element, 1);
  EXPECT_EQ(t.atom(AtomId(4)).properties.rare().isotope, 2);
  EXPECT_EQ(t.atom(AtomId(5)).element, 0);
  EXPECT_EQ(t.atom(AtomId(5)).properties.rare().isotope, 12);
  EXPECT_EQ(text_property(t.atom(AtomId(5)).properties.props, "dummyLabel"), "R12");

  // The bond list is in line order, so index 1 is the bond between atoms 2 and 3, the two that
  // have STBOX=1. The first bond joins atoms 1 and 2, of which only atom 2 has it, and so gets no
  // molStereoCare.
  const model::Bond& second = t.bonds()[1];
  EXPECT_EQ(text_property(second.properties, "molStereoCare"), "1");  // both ends carry it
  EXPECT_EQ(text_property(second.properties, "molReactStatus"), "4");
  EXPECT_EQ(text_property(second.properties, "_MolFileBondEndPts"), "(2 1 2)");
  EXPECT_EQ(text_property(second.properties, "_MolFileBondAttach"), "ALL");
  EXPECT_EQ(text_property(t.bonds()[0].properties, "molStereoCare"), "<absent>");

  // Three collection lines give two groups. STERAC2 becomes an And group whose id is the trailing
  // 2, and its atom list (2 1 3) is a count of two followed by atoms 1 and 3, stored as rows 0 and
  // 2.
  ASSERT_EQ(t.stereo_groups().size(), 2u);
  EXPECT_EQ(t.stereo_groups()[0].kind, model::StereoGroupKind::And);
  EXPECT_EQ(t.stereo_groups()[0].id, 2u);
  EXPECT_EQ(t.stereo_groups()[0].atoms, (std::vector<AtomId>{AtomId(0), AtomId(2)}));
  EXPECT_EQ(t.stereo_groups()[1].kind, model::StereoGroupKind::Absolute);
  EXPECT_EQ(t.stereo_groups()[1].atoms, (std::vector<AtomId>{AtomId(3)}));

  // Several LINKNODE lines are joined with a bar in file order. Their atom numbers are kept as
  // text and not looked up: 8, 9 and 10 appear here although the block has six atoms.
  EXPECT_EQ(text_property(parsed->properties.props, "_molLinkNodes"), "1 4 2 1 2 1 5|1 3 2 8 9 8 10");
  EXPECT_EQ(text_property(parsed->properties.props, "_MolFileChiralFlag"), "1");
  EXPECT_EQ(text_property(parsed->properties.props, "_MolFileInfo"), "  test      2D");
}

// Four carbons in a chain, numbered 1-4, bonds numbered 1-3.
std::string chain_with_groups(const std::string& sgroup_lines, int declared) {
  return v3000({"1 C 0 0 0 0", "2 C 1 0 0 0", "3 C 2 0 0 0", "4 O 3 0 0 0"}, {"1 1 1 2", "2 1 2 3", "3 1 3 4"},
               "M  V30 BEGIN SGROUP\n" + sgroup_lines + "M  V30 END SGROUP\n", std::to_string(declared) + " 0 0");
}

// The group lines are numbered 1, 3, 2 on purpose: the result is expected in number order, so
// groups[1] is the SRU although it is written last. Three are declared, because the DEFAULT line
// only supplies values for fields a group leaves out.
TEST(MolReadV3000, SubstanceGroupsKeepTheirFields) {
  const std::string block = chain_with_groups(
      "M  V30 DEFAULT CLASS=AA LABEL=x\n"
      "M  V30 1 SUP 7 ATOMS=(2 3 4) XBONDS=(1 2) LABEL=OH SAP=(3 3 2 Al) CSTATE=(4 2 1.5 -0.5 0) -\n"
      "M  V30 BRKXYZ=(9 1 2 0 3 4 0 0 0 0) ESTATE=E\n"
      "M  V30 3 DAT 0 ATOMS=(1 1) FIELDNAME=pKa FIELDDATA=\"4 \"\"a\"\"\" FIELDDATA=x QUERYOP=< NOTE=y CLASS=DNA\n"
      "M  V30 2 SRU 0 ATOMS=(2 1 2) XBONDS=(1 3) CBONDS=(1 1) XBHEAD=(1 3) CONNECT=HT SUBTYPE=ALT PARENT=1 -\n"
      "M  V30 COMPNO=256 BRKTYP=PAREN SAP=(3 1 aidx 2)\n",
      3);
  auto parsed = parse(block);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const auto& groups = parsed->topology.substance_groups();
  ASSERT_EQ(groups.size(), 3u);
  const model::SubstanceGroup& sup = groups[0];
  EXPECT_EQ(sup.kind.code, model::SubstanceGroupKindCode::Superatom);
  EXPECT_EQ(sup.sequence_id, 1u);
  EXPECT_EQ(sup.external_id, 7u);
  EXPECT_EQ(sup.atoms, (std::vector<AtomId>{AtomId(2), AtomId(3)}));
  EXPECT_EQ(sup.bonds, (std::vector<BondId>{BondId(1)}));
  EXPECT_EQ(sup.label->bytes, "OH");
  EXPECT_EQ(sup.class_->bytes, "AA");  // from the DEFAULT line; its LABEL is the group's own
  // SAP=(3 3 2 Al) is a count of three, then attachment atom 3, leaving atom 2 and the label,
  // giving rows 2 and 1. CSTATE=(4 2 1.5 -0.5 0) is built the same way: a count of four, bond 2,
  // then the three parts of its vector.
  ASSERT_EQ(sup.attach_points.size(), 1u);
  EXPECT_EQ(sup.attach_points[0].atom, AtomId(2));
  EXPECT_EQ(sup.attach_points[0].leaving_atom, AtomId(1));
  EXPECT_EQ(sup.attach_points[0].label->bytes, "Al");
  ASSERT_EQ(sup.cstates.size(), 1u);
  EXPECT_EQ(sup.cstates[0].vector, (model::Point3{1.5, -0.5, 0}));
  ASSERT_TRUE(sup.display.has_value());
  // BRKXYZ holds nine numbers, read as three points. The second is 3, 4, 0, which tells an error
  // in grouping from an error in order.
  EXPECT_EQ(sup.display->brackets[0].points[1], (model::Point3{3, 4, 0}));
  EXPECT_EQ(sup.expansion_state->bytes, "E");

  const model::SubstanceGroup& sru = groups[1];
  EXPECT_EQ(sru.sequence_id, 2u);
  // PARENT=1 gives the parent's number in the block, which is resolved to the index of that group,
  // here 0.
  EXPECT_EQ(sru.parent, SubstanceGroupId(0));
  // Crossing bonds come before contained ones in the shared list, so XBONDS=(1 3) and CBONDS=(1 1)
  // give rows 2 and 0. The role map is what tells them apart afterwards.
  EXPECT_EQ(sru.bonds, (std::vector<BondId>{BondId(2), BondId(0)}));
  EXPECT_EQ(sru.bond_roles.at(BondId(0)), model::SGroupBondRole::Contained);
  EXPECT_EQ(sru.head_crossing_bonds, (std::vector<BondId>{BondId(2)}));
  EXPECT_EQ(sru.connection->code, model::SGroupConnectionCode::HeadToTail);
  EXPECT_EQ(sru.subtype->bytes, "ALT");
  // 256 is the highest component number accepted; 257 is among the failing cases of
  // MalformedBlocksFailWithTheirLine.
  EXPECT_EQ(sru.component_number, 256u);
  EXPECT_EQ(sru.bracket_style->code, model::SGroupBracketStyleCode::Parenthesis);
  // The word aidx in SAP=(3 1 aidx 2) stands for the attachment atom itself, so the leaving atom
  // equals the atom instead of being empty.
  EXPECT_EQ(sru.attach_points[0].leaving_atom, sru.attach_points[0].atom);
  // This group has no LABEL and takes x from the DEFAULT line, the counterpart of the superatom,
  // whose own OH wins.
  EXPECT_EQ(sru.label->bytes, "x");

  const model::SubstanceGroup& dat = groups[2];
  EXPECT_EQ(dat.kind.code, model::SubstanceGroupKindCode::Data);
  EXPECT_EQ(dat.data->field_name->bytes, "pKa");
  EXPECT_EQ(dat.data->query_op->bytes, "<");
  // Repeated FIELDDATA entries add values instead of replacing the first. Within a quoted value a
  // doubled quote stands for one quote, so 4 ""a"" is read as 4 "a".
  ASSERT_EQ(dat.data->values.size(), 2u);
  EXPECT_EQ(dat.data->values[0].bytes, "4 \"a\"");
  EXPECT_EQ(text_property(dat.props, "NOTE"), "y");
  EXPECT_EQ(dat.class_->bytes, "DNA");
}

// The groups are built in memory, not parsed, so the writer's output is tested against known data.
// The label has a space and quotes and the field value a space, characters that a writer or reader
// which mishandles quoting would lose.
TEST(MolReadV3000, WrittenSubstanceGroupsReadBackFromBothVersions) {
  auto mol = operations::Molecule::from_smiles_with_params("CCCO", smiles::SmilesParseParams{});
  ASSERT_TRUE(mol.has_value());
  // The topology is cloned before being taken apart, because mol is still needed below for its
  // coordinates and properties.
  auto parts = mol->topology().clone().into_parts();
  model::SubstanceGroup sup = model::SubstanceGroup::new_(SubstanceGroupId(0), model::SubstanceGroupKind::of(
                                                                                  model::SubstanceGroupKindCode::Superatom));
  sup.atoms = {AtomId(2), AtomId(3)};
  sup.bonds = {BondId(1)};
  sup.label = model::properties::PropertyText("PrOH \"x\"");
  sup.attach_points.push_back({AtomId(2), AtomId(1), model::properties::PropertyText("1"), 0});
  model::SubstanceGroup dat = model::SubstanceGroup::new_(SubstanceGroupId(1), model::SubstanceGroupKind::of(
                                                                                  model::SubstanceGroupKindCode::Data));
  dat.atoms = {AtomId(0)};
  dat.data.emplace();
  dat.data->field_name = model::properties::PropertyText("note");
  dat.data->values = {model::properties::PropertyText("two words")};
  dat.parent = SubstanceGroupId(0);
  // Atoms and bonds are moved from the parts, while sup and dat are copied, since the loop
  // compares the blocks read back with them.
  auto topology = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {sup, dat}, {});
  ASSERT_TRUE(topology.has_value()) << topology.error().message();
  for (const mol_write::SdfFormat format : {mol_write::SdfFormat::V2000, mol_write::SdfFormat::V3000}) {
    mol_write::MolBlockWriteParams params;
    params.format = format;
    // The source is given addresses, so topology and mol must stay alive during the call.
    auto text = mol_write::write_mol_block(
        {&*topology, &mol->coordinates(), &mol->properties(), nullptr, nullptr, true}, params);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    auto back = parse(*text);
    ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << *text;
    const auto& groups = back->topology.substance_groups();
    ASSERT_EQ(groups.size(), 2u) << *text;
    EXPECT_EQ(groups[0].atoms, sup.atoms) << *text;
    EXPECT_EQ(groups[0].bonds, sup.bonds) << *text;
    EXPECT_EQ(groups[0].label, sup.label) << *text;
    EXPECT_EQ(groups[0].attach_points, sup.attach_points) << *text;
    ASSERT_TRUE(groups[1].data.has_value()) << *text;
    EXPECT_EQ(groups[1].data->field_name, dat.data->field_name) << *text;
    EXPECT_EQ(groups[1].data->values, dat.data->values) << *text;
    // Checks the link between the groups, which the text carries as a number: the data group must
    // find the superatom again at index 0.
    EXPECT_EQ(groups[1].parent, SubstanceGroupId(0)) << *text;
  }
}

// A block read without sanitization, so that what the data groups set shows as it is.
std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> finalize(const std::string& text) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return mol_finalize::finalize_mol_block(std::move(*parsed), false, mol_read::SdfReadParams{}.coordinate_mode,
                                      mol_finalize::MolPostOptions{false, false, false});
}

// Uses finalize because sanitization could alter the charges and hydrogen counts under test.
// Groups with a recognised field name are applied and then removed; the others stay and are
// renumbered.
TEST(MolReadV3000, SpecialDataGroupsSetAtomsAndBondsAndLeave) {
  const std::vector<std::string> atoms = {"1 Fe 0 0 0 0", "2 C 1 0 0 0", "3 N 2 0 0 0"};
  const std::vector<std::string> bonds = {"1 1 1 2", "2 0 2 3"};
  auto groups = [&](const std::string& lines, int n) {
    return v3000(atoms, bonds, "M  V30 BEGIN SGROUP\n" + lines + "M  V30 END SGROUP\n", std::to_string(n) + " 0 0");
  };
  // List values match the ATOMS entries by position: "2;-1" over atoms 1 and 2 gives charges 2 and
  // -1, and blanks around an entry, as in " 0; 3 ", do not matter. The coordinate-bond group turns
  // the second bond, written with type 0, into a dative one. Field names are matched by case, so
  // zbo is an ordinary note and not a command.
  auto record = finalize(groups(
      "M  V30 1 DAT 0 ATOMS=(1 1) FIELDNAME=NOTE FIELDDATA=kept\n"
      "M  V30 2 DAT 0 XBONDS=(1 1) FIELDNAME=ZBO\n"
      "M  V30 3 DAT 0 ATOMS=(2 1 2) FIELDNAME=ZCH FIELDDATA=\"2;-1\"\n"
      "M  V30 4 DAT 0 ATOMS=(2 1 2) FIELDNAME=HYD FIELDDATA=\" 0; 3 \"\n"
      "M  V30 5 DAT 0 ATOMS=(1 3) FIELDNAME=MRV_COORDINATE_BOND_TYPE FIELDDATA=2\n"
      "M  V30 6 DAT 0 ATOMS=(1 3) FIELDNAME=zbo PARENT=1\n",
      6));
  ASSERT_TRUE(record.has_value()) << record.error().message();
  const model::TopologyBlock& t = record->block.topology;
  EXPECT_EQ(t.bonds()[0].order, model::BondOrder::Zero);
  EXPECT_EQ(t.bonds()[1].order, model::BondOrder::Dative);
  EXPECT_EQ(t.atom(AtomId(0)).properties.formal_charge, 2);
  EXPECT_EQ(t.atom(AtomId(1)).properties.formal_charge, -1);
  EXPECT_EQ(t.atom(AtomId(0)).properties.explicit_hydrogens, 0);
  EXPECT_EQ(t.atom(AtomId(1)).properties.explicit_hydrogens, 2);  // 3, less one for the dative bond
  // Groups 2 to 5 are used up, leaving 1 and 6. The old group 6 moves to id 1, and its PARENT=1
  // must still point to the first group, now id 0.
  ASSERT_EQ(t.substance_groups().size(), 2u);
  EXPECT_EQ(t.substance_groups()[1].id, SubstanceGroupId(1));
  EXPECT_EQ(t.substance_groups()[1].parent, SubstanceGroupId(0));

  struct Case {
    const char* name;
    std::string lines;
    const char* message;
  };
  // The charge field is a signed byte, so 300 is out of range. In the last case group 1 is
  // consumed while group 2 stays and names it as parent; that is an error, since the reference
  // would have nothing to point to.
  const Case failures[] = {
      {"charge past a byte", "M  V30 1 DAT 0 ATOMS=(1 1) FIELDNAME=ZCH FIELDDATA=300\n",
       "MolBlock finalization before SDF properties failed: Molfile postprocessing property is outside the detached "
       "model: ZCH charge outside i8"},
      {"letter in a count", "M  V30 1 DAT 0 ATOMS=(1 1) FIELDNAME=HYD FIELDDATA=x\n",
       "MolBlock finalization before SDF properties failed: invalid numeric data PropertyText([120]) in DAT SGroup "
       "HYD"},
      {"consumed parent", "M  V30 1 DAT 0 XBONDS=(1 1) FIELDNAME=ZBO\nM  V30 2 DAT 0 FIELDNAME=NOTE PARENT=1\n",
       "MolBlock finalization before SDF properties failed: Molfile postprocessing property is outside the "
       "detached model: retained SGroup references a consumed parent"},
  };
  for (const Case& c : failures) {
    // Each group is one line, so counting line ends gives the number to declare. A wrong number
    // would fail while parsing, and the finalization message would not be reached.
    const int n = static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n'));
    auto failed = finalize(groups(c.lines, n));
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error().message(), c.message) << c.name;
  }
}

// The hydrogen count is VAL less the bonds already drawn, and never below zero. A carbon with
// VAL=4 and three single bonds gets 1; with VAL=2 and the same bonds it gets 0 and is written as
// [C]. Iodine with VAL=3 and one bond gets 2, beyond its usual valence. The values 15 and -1 both
// mean no hydrogens.
TEST(MolReadV3000, TotalValenceSetsTheHydrogenCount) {
  struct Case {
    const char* name;
    std::vector<std::string> atoms;
    std::vector<std::string> bonds;
    const char* smiles;
  };
  const std::vector<std::string> star = {"1 1 1 2", "2 1 1 3", "3 1 1 4"};
  const Case cases[] = {
      {"lone carbon of valence 2", {"1 C 0 0 0 0 VAL=2"}, {}, "[CH2]"},
      {"15 means no hydrogens", {"1 C 0 0 0 0 VAL=15", "2 C 1 0 0 0"}, {"1 1 1 2"}, "[C]C"},
      {"-1 means no hydrogens", {"1 N 0 0 0 0 VAL=-1", "2 C 1 0 0 0"}, {"1 1 1 2"}, "C[N]"},
      {"one more than drawn", {"1 C 0 0 0 0 VAL=4", "2 C 1 0 0 0", "3 C 0 1 0 0", "4 C -1 0 0 0"}, star, "CC(C)C"},
      {"less than drawn", {"1 C 0 0 0 0 VAL=2", "2 C 1 0 0 0", "3 C 0 1 0 0", "4 C -1 0 0 0"}, star, "C[C](C)C"},
      {"hypervalent iodine", {"1 I 0 0 0 0 VAL=3", "2 C 1 0 0 0"}, {"1 1 1 2"}, "C[IH2]"},
  };
  for (const Case& c : cases) {
    auto m = read(v3000(c.atoms, c.bonds));
    ASSERT_TRUE(m.has_value()) << c.name << ": " << m.error().message();
    EXPECT_EQ(canonical(*m), c.smiles) << c.name;
  }
  // A count the block gave with HYD stands over the total valence.
  auto hyd = finalize(v3000({"1 C 0 0 0 0 VAL=4"}, {},
                            "M  V30 BEGIN SGROUP\nM  V30 1 DAT 0 ATOMS=(1 1) FIELDNAME=HYD FIELDDATA=1\n"
                            "M  V30 END SGROUP\n",
                            "1 0 0"));
  ASSERT_TRUE(hyd.has_value()) << hyd.error().message();
  const model::AtomProperties& p = hyd->block.topology.atom(AtomId(0)).properties;
  EXPECT_EQ(p.explicit_hydrogens, 1);
  EXPECT_FALSE(p.props.contains("molTotValence"));
}

// The query type alone decides here: SMARTSQ and SQ turn a plain C-O block into a query, which a
// Molecule refuses, with or without QUERYOP. The lower-case sq and the name SMARTS are not
// recognised, and the atom stays a carbon even though the data says [#7].
TEST(MolReadV3000, SmartsDataGroupsMakeAQueryOfANonQueryBlock) {
  auto block = [](const std::string& group) {
    return v3000({"1 C 0 0 0 0", "2 O 1 0 0 0"}, {"1 1 1 2"},
                 "M  V30 BEGIN SGROUP\nM  V30 1 DAT 0 ATOMS=(1 1) FIELDNAME=q " + group + "\nM  V30 END SGROUP\n",
                 "1 0 0");
  };
  for (const char* group : {"QUERYTYPE=SMARTSQ QUERYOP=\"=\" FIELDDATA=\"[#7]\"", "QUERYTYPE=SQ FIELDDATA=\"[#7]\""}) {
    auto m = read(block(group));
    ASSERT_FALSE(m.has_value()) << group;
    EXPECT_TRUE(m.error().message().starts_with("query-bearing")) << group << ": " << m.error().message();
  }
  for (const char* group : {"QUERYTYPE=sq FIELDDATA=\"[#7]\"", "QUERYTYPE=SMARTS FIELDDATA=\"[#7]\""}) {
    auto m = read(block(group));
    ASSERT_TRUE(m.has_value()) << group << ": " << m.error().message();
    EXPECT_EQ(canonical(*m), "CO") << group;
  }
}

// Each block has one query feature and is otherwise plain, so the refusal can be traced to that
// feature. The message prefix is checked as well, because a parse error would also leave no value
// and hide a reader that does not know the syntax. The NOT list is quoted because it contains a
// blank and must remain one token.
TEST(MolReadV3000, QueryFeaturesMakeAQueryRecord) {
  const std::string atom_lines[] = {"1 [C,N] 0 0 0 0",         "1 \"NOT [C,N]\" 0 0 0 0",     "1 A 0 0 0 0",
                                    "1 * 0 0 0 0",             "1 C 0 0 0 0 HCOUNT=2",        "1 C 0 0 0 0 RBCNT=3",
                                    "1 C 0 0 0 0 UNSAT=1",     "1 R# 0 0 0 0 RGROUPS=(1 2)", "1 ALK 0 0 0 0"};
  for (const std::string& atom : atom_lines) {
    auto m = read(v3000({atom, "2 C 1 0 0 0"}, {"1 1 1 2"}));
    ASSERT_FALSE(m.has_value()) << atom;
    EXPECT_TRUE(m.error().message().starts_with("query-bearing")) << atom << ": " << m.error().message();
  }
  for (const char* bond : {"1 5 1 2", "1 8 1 2", "1 1 1 2 TOPO=1"}) {
    auto m = read(v3000({"1 C 0 0 0 0", "2 C 1 0 0 0"}, {bond}));
    ASSERT_FALSE(m.has_value()) << bond;
    EXPECT_TRUE(m.error().message().starts_with("query-bearing")) << bond;
  }
}

// Whole messages are compared, odd spacing and punctuation included, so a change of wording or of
// line counting in the reader shows up here. Parsing is strict; several of these blocks are
// accepted by lenient reading, as the next test shows.
TEST(MolReadV3000, MalformedBlocksFailWithTheirLine) {
  struct Case {
    const char* name;
    std::string block;
    const char* message;
  };
  const std::vector<std::string> two = {"1 C 0 0 0 0", "2 C 1 0 0 0"};
  // Atoms 2 and 66 share a bit of atom 1's filter of neighbours.
  std::vector<std::string> many;
  for (int i = 1; i <= 66; ++i) many.push_back(fmt::format("{} C {} 0 0 0", i, i));
  const std::string begin = kHeader + "M  V30 BEGIN CTAB\n";
  // Numbers fail in two ways: 99999999999 does not fit 32 bits and is an invalid field, while
  // CHG=200 or MASS=70000 reads well but exceeds the signed byte or the 16 bits of the model. The
  // stereo list (3 1 2) promises three atoms and gives two, and is reported as a repeat of atom 2.
  // Two groups numbered 1 are caught by the final count, one found for two expected. In the CSTATE
  // case with ATOMS=(2 1 2), bond 1 has both ends in the group, so it does not cross the bracket
  // and can have no state.
  const Case cases[] = {
      {"non-zero V2000 counts", "t\n\n\n  1  0  0     0  0            999 V3000\nM  END\n",
       "V3000 mol blocks should have 0s in the initial counts line. (line: 4)"},
      {"no BEGIN CTAB", kHeader + "M  V30 COUNTS 0 0 0 0 0\nM  END\n", "BEGIN CTAB line not found"},
      {"no V30 prefix", kHeader + "M  V3 BEGIN CTAB\nM  END\n", "Line 5 does not start with 'M  V30 '\n"},
      {"one count", begin + "M  V30 COUNTS 1\n", "invalid V2000 counts line"},
      {"letter in a count", begin + "M  V30 COUNTS 3 2 x\n", "invalid SGroup count field on line 6: X"},
      {"lower-case BEGIN ATOM", begin + "M  V30 COUNTS 1 0 0 0 0\nM  V30 begin atom\n", "BEGIN ATOM line not found"},
      {"text ends inside the atoms", begin + "M  V30 COUNTS 2 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0",
       "Line 9 does not start with 'M  V30 '\n"},
      {"continuation with nothing after it", begin + "M  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C -",
       "Line 9 does not start with 'M  V30 '\n"},
      {"short atom line", v3000({"1 C 0 0"}, {}), "Bad atom line : '1 C 0 0' on line 8"},
      {"atom list without its bracket", v3000({"1 [C,N 0 0 0 0"}, {}), "Bad atom token '[C,N' on line: 8"},
      {"lower-case list element", v3000({"1 \"NOT [c,n]\" 0 0 0 0"}, {}), "Element 'c' not found on line 8"},
      {"empty atom list", v3000({"1 [] 0 0 0 0"}, {}), "Empty atom list '[]' on line: 8"},
      {"NOT before an element", v3000({"1 NOTC 0 0 0 0"}, {}), "NOT tokens only supported for atom lists. line 8"},
      {"unknown element", v3000({"1 Xx 0 0 0 0"}, {}), "Element 'Xx' not found"},
      {"R-group number past 16 bits", v3000({"1 R70000 0 0 0 0"}, {}),
       "unsupported molfile format: V3000 R-group isotope is outside the detached isotope model"},
      {"keyword without a value", v3000({"1 C 0 0 0 0 CHG"}, {}), "Invalid atom property: 'CHG' for atom 1 on line 8"},
      {"letter in a charge", v3000({"1 C 0 0 0 0 CHG=1x"}, {}), "invalid V3000 atom charge field on line 8: 1x"},
      {"charge overflowing 32 bits", v3000({"1 C 0 0 0 0 CHG=99999999999"}, {}),
       "invalid V3000 atom charge field on line 8: 99999999999"},
      {"charge past a byte", v3000({"1 C 0 0 0 0 CHG=200"}, {}),
       "unsupported molfile format: V3000 atom charges outside the detached i8 charge model"},
      {"radical 4", v3000({"1 C 0 0 0 0 RAD=4"}, {}), "Unrecognized RAD value 4 for atom 1 on line 8"},
      {"atom CFG 5", v3000({"1 C 0 0 0 0 CFG=5"}, {}), "Unrecognized CFG value : 5 for atom 1 on line 8"},
      {"negative mass", v3000({"1 C 0 0 0 0 MASS=-1"}, {}), "Bad value for MASS :-1 for atom 1 on line 8"},
      {"mass past 16 bits", v3000({"1 C 0 0 0 0 MASS=70000"}, {}),
       "unsupported molfile format: V3000 isotope mass outside the detached u16 isotope model"},
      {"RGROUPS without parentheses", v3000({"1 R# 0 0 0 0 RGROUPS=1"}, {}),
       "Bad RGROUPS specification '1' on line 8. Missing parens."},
      {"RGROUPS count too large", v3000({"1 R# 0 0 0 0 RGROUPS=(3 1 2)"}, {}),
       "Bad RGROUPS specification '(3 1 2)' on line 8. Not enough values."},
      {"RGROUPS empty item", v3000({"1 R# 0 0 0 0 RGROUPS=(1  2)"}, {}), "Cannot convert '' to int on line8"},
      {"odd ATTCHORD list", v3000({"1 C 0 0 0 0 ATTCHORD=(3 2 Al 3)"}, {}),
       "Invalid ATTCHORD value: '(3 2 Al 3)' for atom 1 on line 8"},
      {"repeated ATTCHORD neighbour", v3000({"1 C 0 0 0 0 ATTCHORD=(4 2 Al 2 Br)"}, {}),
       "Invalid ATTCHORD value: '(4 2 Al 2 Br)' for atom 1 on line 8"},
      {"two attachment points", v3000({"1 C 0 0 0 0 ATTCHPT=1 ATTCHPT=2"}, {}),
       "Multiple ATTCHPT values for atom 1 on line 8"},
      {"repeated atom number", v3000({"5 C 0 0 0 0", "5 C 1 0 0 0"}, {}), "duplicate V3000 atom index 5 on line 9"},
      {"one atom line too many", begin + "M  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\n"
                                         "M  V30 2 C 0 0 0 0\nM  V30 END ATOM\n",
       "END ATOM line not found on line 9"},
      {"short bond line", v3000(two, {"1 1 1"}), "bond line 12 is too short"},
      {"bond to a missing atom", v3000(two, {"1 1 9 2"}), "invalid bond begin atom bookmark field on line 12: 9"},
      {"bond from a missing atom", v3000(two, {"1 1 1 9"}), "invalid bond end atom bookmark field on line 12: 9"},
      {"bond keyword without a value", v3000(two, {"1 1 1 2 CFG"}), "bad bond property 'CFG' on line 12"},
      {"bond keyword with two values", v3000(two, {"1 1 1 2 A=B=C"}), "bad bond property 'A=B=C' on line 12"},
      {"bond CFG 5", v3000(two, {"1 1 1 2 CFG=5"}), "bad bond CFG 5' on line 12"},
      {"bond TOPO 3", v3000(two, {"1 1 1 2 TOPO=3"}), "bad bond TOPO 3' on line 12"},
      {"letter in a reaction status", v3000(two, {"1 1 1 2 RXCTR=a"}),
       "invalid V3000 bond reaction status field on line 12: a"},
      {"self bond", v3000(two, {"1 1 2 2"}), "attempt to add self-bond on line 12"},
      {"second bond between two atoms", v3000(two, {"1 1 1 2", "2 2 2 1"}),
       "bond already exists between atom rows 0 and 1 (first bond 0, line 13)"},
      {"second bond after neighbours sharing a bit", v3000(many, {"1 1 1 2", "2 1 66 1", "3 1 3 4", "4 2 1 66"}),
       "bond already exists between atom rows 0 and 65 (first bond 1, line 79)"},
      {"second bond sharing a bit with the first", v3000(many, {"1 1 1 66", "2 1 3 4", "3 1 2 1", "4 2 2 1"}),
       "bond already exists between atom rows 0 and 1 (first bond 2, line 79)"},
      {"repeated bond number", v3000({"1 C 0 0 0 0", "2 C 1 0 0 0", "3 C 2 0 0 0"}, {"7 1 1 2", "7 1 2 3"}),
       "duplicate V3000 bond index 7 on line 14"},
      {"unknown stereo-group kind", v3000(two, {}, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEXYZ1 ATOMS=(1 1)\n"),
       "Unrecognized stereogroup type : 'MDLV30/STEXYZ1 ATOMS=(1 1)' on line12"},
      {"stereo-group atom out of range", v3000(two, {}, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(1 5)\n"),
       "Stereo group atom index 5 out of range on line 12"},
      {"stereo-group list shorter than its count",
       v3000(two, {}, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(3 1 2)\n"),
       "Atom 2 appears more than once in stereo group specification on line 12!"},
      {"stereo-group list without atoms",
       v3000(two, {}, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(4000000000  )\n"),
       "Stereo group has no initialized atom index on line 12"},
      {"second ABS group", v3000(two, {}, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(1 1)\n"
                                          "M  V30 MDLV30/STEABS ATOMS=(1 2)\n"),
       "Seen a second ABS stereo group on line 13\n"},
      {"unexpected OBJ3D block", v3000(two, {}, "M  V30 BEGIN OBJ3D\nM  V30 END OBJ3D\n"),
       "BEGIN OBJ3D found but 3n3DConstraints NOT expected on line 11"},
      {"missing OBJ3D block", v3000(two, {}, "", "0 1 0"), "BEGIN OBJ3D line not found on line 11"},
      {"no END CTAB", kHeader + "M  V30 BEGIN CTAB\nM  V30 COUNTS 0 0 0 0 0\nM  V30 THE END\nM  END\n",
       "END CTAB line not found on line 7"},
      {"no M  END", kHeader + "M  V30 BEGIN CTAB\nM  V30 COUNTS 0 0 0 0 0\nM  V30 END CTAB\n",
       "M  END line not found on line 8"},
      {"infinite coordinate", v3000({"1 C inf 0 0 0"}, {}), "Cannot process coordinates on line 8"},
      {"unknown group type", chain_with_groups("M  V30 1 XYZ 0\n", 1), "Unsupported SGroup type 'XYZ' on line 19"},
      {"two groups numbered 1", chain_with_groups("M  V30 1 DAT 0\nM  V30 1 DAT 0\n", 2),
       "Found 1 SGroups when 2 were expected."},
      {"no separator", chain_with_groups("M  V30 1 DAT 0 ATOMS=(1 1)X\n", 1),
       "Found character when expecting a separator (space) on line 19"},
      {"group atom not in the block", chain_with_groups("M  V30 1 DAT 0 ATOMS=(1 9)\n", 1),
       "SGroup atom index 9 out of range on line 19"},
      {"parent atom outside the group", chain_with_groups("M  V30 1 SUP 0 ATOMS=(1 1) PATOMS=(1 2)\n", 1),
       "Atom with bookmark 2 is not a member of current SubstanceGroup on line 19"},
      {"group bond not in the block", chain_with_groups("M  V30 1 SUP 0 XBONDS=(1 9)\n", 1),
       "SGroup bond index 9 out of range on line 19"},
      {"bond row 0", chain_with_groups("M  V30 1 SRU 0 XBHEAD=(1 0)\n", 1),
       "SGroup XBHEAD bond-row position 0 is invalid on line 19"},
      {"array longer than the atoms", chain_with_groups("M  V30 1 DAT 0 ATOMS=(5 1 2 3 4 4)\n", 1),
       "invalid count value"},
      {"array value missing", chain_with_groups("M  V30 1 DAT 0 ATOMS=(2 1)\n", 1), "invalid value in V3000 array"},
      {"short bracket", chain_with_groups("M  V30 1 SRU 0 BRKXYZ=(3 1 2 3)\n", 1),
       "Unexpected number of coordinates for BRKXYZ on line 19"},
      {"superatom state without its vector", chain_with_groups("M  V30 1 SUP 0 ATOMS=(1 1) XBONDS=(1 1) CSTATE=(1 1)\n", 1),
       "Unexpected number of fields for CSTATE field on line 19"},
      {"state of a bond inside", chain_with_groups("M  V30 1 DAT 0 ATOMS=(2 1 2) XBONDS=(1 1) CSTATE=(1 1)\n", 1),
       "Bond with index 0 is not an XBOND for current SubstanceGroup"},
      {"unclosed attachment point", chain_with_groups("M  V30 1 SUP 0 ATOMS=(1 1) SAP=(3 1 2 x\n", 1),
       "Invalid SAP field"},
      {"component number 257", chain_with_groups("M  V30 1 COM 0 COMPNO=257\n", 1),
       "SGroup SNC value over 256: '257' on line 19"},
      {"parent without its value", chain_with_groups("M  V30 1 DAT 0 PARENT=\n", 1), "PARENT label not found on line 19"},
      {"lower-case template class", chain_with_groups("M  V30 1 SUP 0 CLASS=aa\n", 1),
       "Unsupported SGroup template class 'aa' on line 19"},
      {"unknown connection", chain_with_groups("M  V30 1 SRU 0 CONNECT=XX\n", 1),
       "Unsupported SGroup connection type 'XX' on line 19"},
      {"DEFAULT value after a blank", chain_with_groups("M  V30 DEFAULT LABEL= x\nM  V30 1 SUP 0 LABEL=y\n", 1),
       "Found unexpected whitespace at DEFAULT label LABEL on line 19"},
      {"groups without a declared count", chain_with_groups("M  V30 1 DAT 0\n", 0),
       "BEGIN SGROUP found but Sgroups NOT expected on line 18"},
      {"no END SGROUP", v3000({"1 C 0 0 0 0"}, {}, "M  V30 BEGIN SGROUP\nM  V30 1 DAT 0\n", "1 0 0"),
       "END SGROUP line not found on line 12"},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.block);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().message(), c.message) << c.name;
  }
}

// Each block is first read strictly and must fail, which proves that it contains something to be
// lenient about; without that check a block that had become valid would pass unnoticed.
TEST(MolReadV3000, LenientReadingPassesOverWhatStrictReadingRefuses) {
  const std::vector<std::string> two = {"1 C 0 0 0 0", "2 C 1 0 0 0"};
  const std::string blocks[] = {
      "t\n\n\n  1  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 0 0 0 0 0\n"
      "M  V30 END CTAB\nM  END\n",
      v3000(two, {}, "M  V30 BEGIN OBJ3D\nM  V30 END OBJ3D\n"),
      v3000(two, {}, "", "0 1 0"),
      v3000(two, {}, "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(1 1)\nM  V30 MDLV30/STEABS ATOMS=(1 2)\n"
                     "M  V30 END COLLECTION\n"),
      v3000({"1 C 0 0 0 0 ATTCHPT=1 ATTCHPT=2", "2 C 1 0 0 0"}, {}),
      v3000({"5 C 0 0 0 0", "5 C 1 0 0 0"}, {}),
      chain_with_groups("M  V30 1 XYZ 0\n", 1),
      chain_with_groups("M  V30 1 DAT 0 ATOMS=(1 9)\nM  V30 2 DAT 0 ATOMS=(1 1)\n", 2),
  };
  for (const std::string& block : blocks) {
    EXPECT_FALSE(parse(block, true).has_value()) << block;
    auto lenient = parse(block, false);
    EXPECT_TRUE(lenient.has_value()) << block << lenient.error().message();
  }
  // Leniency must not lose the symbol: an unknown element becomes the dummy atom, element 0, with
  // its spelling in dummyLabel.
  auto unknown = parse(v3000({"1 Xx 0 0 0 0"}, {}), false);
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->topology.atom(AtomId(0)).element, 0);
  EXPECT_EQ(text_property(unknown->topology.atom(AtomId(0)).properties.props, "dummyLabel"), "Xx");
  // When ATTCHPT is repeated the first value stands, here 1, and the later 2 is ignored.
  auto repeated = parse(v3000({"1 C 0 0 0 0 ATTCHPT=1 ATTCHPT=2"}, {}), false);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(text_property(repeated->topology.atom(AtomId(0)).properties.props, "molAttachPoint"), "1");
}

// Doubled quotes do not end a quoted part, and parentheses nest. Inside parentheses a quote has no
// meaning, so P=(1 "a b) ends at the bracket and the quote after c opens a new part that swallows
// the rest. A closing bracket without an opening one is an ordinary character, and an unclosed
// quote or bracket runs to the end of the text instead of failing.
TEST(MolReadV3000, LinesSplitIntoTokensOutsideQuotesAndParentheses) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {"1 C  0\t0 ", {"1", "C", "0", "0"}},
      {"A=\"x y\" B=(2 1 2) C", {"A=\"x y\"", "B=(2 1 2)", "C"}},
      {"Q=\"a \"\" b\" R", {"Q=\"a \"\" b\"", "R"}},
      {"P=(1 \"a b) c\" d", {"P=(1 \"a b)", "c\" d"}},
      {"X=((1 2) 3) Y", {"X=((1 2) 3)", "Y"}},
      {"Z=) W", {"Z=)", "W"}},
      {"open=\"never closed", {"open=\"never closed"}},
      {"open=(never closed", {"open=(never closed"}},
      {"\"\"\" x", {"\"\"\" x"}},
  };
  // The same vector serves all cases and starts with a stale entry, so the tokenizer must clear
  // what it is given. The tokens are views into the text, which is safe here because the texts are
  // literals.
  std::vector<std::string_view> tokens{"left over"};
  for (const Case& c : cases) {
    mol_read::tokenize_v3000_line(c.text, tokens);
    EXPECT_EQ(tokens, c.tokens) << c.text;
  }
}

// Keyword lines are matched without regard to case and without an
// upper-cased copy; over hand-made and random texts the match is the one the
// copy gives.
TEST(MolReadV3000, CaseBlindPrefixesAgreeWithTheUpperCasedCopy) {
  // The bytes [, ` and { lie right next to the letter ranges. A fold that merely clears the case
  // bit would turn { into [ and ` into @, so these must be left alone. A tab must not match the
  // blank in END CTAB either.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"BEGIN CTAB", "BEGIN CTAB"}, {"begin ctab 1", "BEGIN CTAB"}, {"Begin Ctab", "BEGIN CTAB"},
      {"BEGIN CTA", "BEGIN CTAB"},  {"", "BEGIN"},                  {"anything", ""},
      {"END OBJ3D", "END OBJ3D"},   {"end obj3d", "END OBJ3D"},      {"END\tCTAB", "END CTAB"},
      {"[ND CTAB", "END CTAB"},     {"{ND CTAB", "END CTAB"},        {"`ND CTAB", "END CTAB"},
  };
  for (const auto& [text, prefix] : cases) {
    EXPECT_EQ(mol_read::starts_with_upper(text, prefix), mol_read::ascii_upper(text).starts_with(prefix)) << text;
  }
  // The length is given because the last byte is zero and would otherwise end the view early. The
  // prefixes Z@ and A Z are there for the folding traps: z` must not match the first, nor may a
  // zero byte pass for the blank in the second.
  const std::string_view bytes("aAzZ@[`{ \x80\xff\0", 12);
  const std::string_view prefixes[] = {"A", "AZ", "Z@", "A Z", "AA"};
  // A fixed seed and plain remainders give the same texts on each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 4 against prefixes of 1 to 3 bytes, so texts shorter than, equal to
    // and longer than the prefix all occur.
    std::string text(random() % 5, ' ');
    for (char& c : text) c = bytes[random() % bytes.size()];
    for (const std::string_view prefix : prefixes) {
      ASSERT_EQ(mol_read::starts_with_upper(text, prefix), mol_read::ascii_upper(text).starts_with(prefix)) << text;
    }
  }
}

// The readers look a symbol up as an element before they try the other
// symbols and the labels, so none of them may spell one ("*", which the
// lookup reads as the dummy, is passed over).
TEST(MolReadV3000, GenericGroupLabelsSpellNoElementAndReadAsGroups) {
  // If one of these were taken for an element, the reader would never reach the branch that gives
  // it its special meaning. That matters for new entries in the element table as much as for new
  // labels.
  for (const std::string_view symbol : {"A", "AH", "Q", "QH", "X", "XH", "M", "MH", "D", "T", "R", "R#", "R0",
                                        "R1", "R12", "R99", "Pol", "Mod"}) {
    EXPECT_FALSE(mol_read::element_of_symbol(symbol).has_value()) << symbol;
  }
  for (const std::string_view label : mol_read::generic_group_labels()) {
    EXPECT_FALSE(mol_read::element_of_symbol(label).has_value()) << label;
    // Each label is also read as an atom of a block, where it must leave an atom query and keep
    // its own spelling in atomLabel. This goes through parse, since read refuses query records.
    auto block = parse(v3000({"1 " + std::string(label) + " 0 0 0 0"}, {}));
    ASSERT_TRUE(block.has_value()) << label << ": " << block.error().message();
    EXPECT_TRUE(block->atom_queries.has_value()) << label;
    const auto* text = block->topology.atoms()[0].properties.props.get("atomLabel");
    ASSERT_NE(text, nullptr) << label;
    EXPECT_EQ((*text->as_string())->view(), label);
  }
}

// Atom and bond numbers: the digits up to the first other byte, and 0 for
// none or for a number past 32 bits, however many digits follow.
TEST(MolReadV3000, LeadingDigitsReadUpToThirtyTwoBits) {
  // 4294967295 is the largest 32-bit value, and one more gives 0 instead of wrapping round. A sign
  // is not a digit, so -1 and +1 give 0 too. The last literal is split so that the 3 does not
  // become part of the escape before it, and its length is given so that the zero byte is
  // included; reading must stop there with 12.
  const std::pair<std::string_view, uint32_t> cases[] = {
      {"", 0},
      {"7", 7},
      {"12a3", 12},
      {"-1", 0},
      {"+1", 0},
      {"0042", 42},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"99999999999999999999999", 0},
      {"4294967295x", 4294967295u},
      {std::string_view("12\0" "3", 4), 12},
  };
  for (const auto& [token, value] : cases) EXPECT_EQ(mol_read::leading_digits(token), value) << token;
}

TEST(MolReadV3000, DeclaredCountsReserveNothingBeyondTheLinesThere) {
  auto parsed = parse(kHeader + "M  V30 BEGIN CTAB\nM  V30 COUNTS 4000000000 4000000000 0 0 0\nM  V30 BEGIN ATOM\n");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), "Line 8 does not start with 'M  V30 '\n");
}

// Molecules written in both versions read back to the same canonical
// SMILES, stereo included: a molecule without coordinates is laid out for
// writing, so its stereo is drawn. The screening collection's stereo is all
// at double bonds; the list adds centres.
TEST(MolReadV3000, WrittenBlocksReadBackToTheSameMolecule) {
  // The file is asserted to be open, so that missing test data fails the test instead of quietly
  // reducing it to the list below.
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/muv.smi");
  ASSERT_TRUE(in);
  std::vector<std::string> texts = {"C[C@H](O)F",
                                    "C[C@@H]1CCC[C@H](C)O1",
                                    "N[C@@H](Cc1ccccc1)C(=O)O",
                                    "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
                                    "C/C=C/[C@H](Cl)F",
                                    "C[C@]12CC[C@H]3[C@@H](CC=C4C[C@@H](O)CC[C@@]43C)[C@@H]1CC[C@@H]2O",
                                    "[H][C@@]12CCCC[C@@]1([H])CCCC2",
                                    "C[C@H]1CC[C@@H](C)CC1",
                                    "C[S@](=O)c1ccccc1",
                                    "C[C@H](Cl)[C@@H](C)Cl"};
  std::string line;
  // At most 2000 lines are taken, to limit the running time. The SMILES is the part before the
  // first blank or tab; on a line with neither, the search finds nothing and the whole line is
  // used.
  for (size_t n = 0; n < 2000 && std::getline(in, line); ++n)
    texts.push_back(line.substr(0, line.find_first_of(" \t")));
  for (const std::string& text : texts) {
    auto mol = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
    ASSERT_TRUE(mol.has_value()) << text;
    // The reference is the canonical form of the parsed molecule, not the input text, which may
    // spell the same molecule differently.
    const std::string expected = canonical(*mol);
    // The source refers to mol by address and is shared by both formats, so mol has to outlive the
    // inner loop.
    const mol_write::MolWriteSource source{
        &mol->topology(), &mol->coordinates(), &mol->properties(), nullptr, nullptr, true};
    for (const mol_write::SdfFormat format : {mol_write::SdfFormat::V2000, mol_write::SdfFormat::V3000}) {
      mol_write::MolBlockWriteParams params;
      params.format = format;
      auto block = mol_write::write_mol_block(source, params);
      ASSERT_TRUE(block.has_value()) << text << ": " << block.error().message();
      // Reading is strict here, so the writer's output must satisfy the reader's full rules and
      // not just the lenient ones.
      auto back = read(*block);
      ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message() << "\n" << *block;
      EXPECT_EQ(canonical(*back), expected) << text << "\n" << *block;
    }
  }
}

}  // namespace
}  // namespace brevantis::formats
