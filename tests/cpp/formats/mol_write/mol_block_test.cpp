/*
 * Checks the text written for MOL blocks and SDF records, mostly against exact strings. Many tests
 * parse a SMILES into a fixture, change its topology, coordinates or properties, and only then ask
 * for the block, since the writer is lent pointers to the fixture's current parts. Another group
 * prepares the molecule itself and compares each shortcut of the writer, for wedge states, atom
 * tails, bond lines and type codes, with the general function it stands in for. Those loops over
 * bonds count the cases they met and require a minimum, so a shortcut that is never taken cannot
 * pass unnoticed.
 */
#include "formats/mol_write/mol_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/v2000.hpp"
#include "formats/mol_write/v3000.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::formats::mol_write {
namespace {

// A molecule from SMILES with the parts a writer reads, which a test may
// change before writing.
struct Fixture {
  // Starts as a valid empty topology, which is also what remains when the SMILES does not parse.
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;

  // A constructor cannot use the fatal ASSERT macros, which return a value-less result from the
  // function, so a parse error is recorded as a non-fatal failure and the test goes on with an
  // empty molecule. The parts are cloned or copied because the parsed molecule ends with this
  // scope.
  explicit Fixture(const char* smiles) {
    auto mol = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
    if (!mol) {
      ADD_FAILURE() << smiles << ": " << mol.error().message();
      return;
    }
    topology = mol->topology().clone();
    coordinates = mol->coordinates();
    properties = mol->properties().clone();
  }

  // Points are taken in atom order, one for each atom, and nothing here checks their number. The
  // call appends, so a second one leaves the molecule with two layouts.
  void layout(std::vector<model::Point2D> points, uint64_t id = 0) {
    coordinates.conformers_2d.push_back({id, std::move(points), {}});
  }

  // As the molecule entry points do, the writer may lay out a molecule
  // without coordinates.
  bool allow_2d_generation = true;

  // The pointers lead into this fixture, so the source is good only while the fixture lives and
  // stays where it is. It is built anew on each call, and so follows later changes to the members.
  MolWriteSource source() const {
    return {&topology, &coordinates, &properties, nullptr, nullptr, allow_2d_generation};
  }

  // Hands back the writer's error instead of asserting, so that the same helper serves the tests
  // that expect a failure.
  std::expected<std::string, MolWriteError> block(const MolBlockWriteParams& params = {}) const {
    return write_mol_block(source(), params);
  }

  // Atom 0 becomes a dummy atom with the label.
  void dummy_label(const std::string& label) {
    // The topology is moved into editable rows and is usable again only after close_flags gives it
    // back. A failed ASSERT leaves just this helper, not the test that called it.
    model::TopologyFieldRows rows(std::move(topology));
    rows.atoms()[0].element = 0;
    ASSERT_TRUE(rows.atoms()[0].properties.props.insert("dummyLabel",
                                                        model::properties::PropertyValue::from_str(label)));
    topology = std::move(rows).close_flags();
  }

  // Both group lists of the topology are replaced, not extended: leaving out the stereo argument
  // drops any stereo groups it had. Atoms and bonds are moved through unchanged, and from_parts
  // may refuse the combination, for which the ASSERT is there.
  void with_groups(std::vector<model::SubstanceGroup> sgroups, std::vector<model::StereoGroup> stereo = {}) {
    auto parts = std::move(topology).into_parts();
    auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(sgroups), std::move(stereo));
    ASSERT_TRUE(rebuilt) << rebuilt.error().message();
    topology = std::move(*rebuilt);
  }
};

// Three header lines: an empty molecule name, the program line and an empty comment. The blanks at
// the end of the program line are part of the expected text, as the dimension code would follow
// them.
const std::string kHeader = "\n  Brevantis          \n\n";
const std::string kHeader2D = "\n  Brevantis          2D\n\n";
// Three coordinate fields of ten columns and the blank before the atom symbol. A test appends the
// symbol, padded to three columns, and the two-column mass difference, as in "N   0".
const std::string kZeros = "    0.0000    0.0000    0.0000 ";
// The eleven three-column fields after the mass difference, all zero. The second is the parity and
// the fifth the valence, so a line with valence 3 has to be spelled out in full instead of using
// this.
const std::string kTail = "  0  0  0  0  0  0  0  0  0  0  0\n";

// The group count is the fourth three-column field. With counts of at most 999 the line is 39
// characters and a line feed, well inside the buffer.
std::string v2000_counts(int atoms, int bonds, int sgroups = 0) {
  char line[64];
  std::snprintf(line, sizeof line, "%3d%3d  0%3d  0  0  0  0  0  0999 V2000\n", atoms, bonds, sgroups);
  return line;
}

// The expected text is the entire block, so an extra or missing property line fails a case as
// surely as a wrong atom line.
struct BlockCase {
  const char* name;
  const char* smiles;
  std::string expected;
};

// In the radical case the CH2 carbon has one bond and two hydrogens, hence valence 3 in its atom
// line, and its RAD entry reads one entry, atom 2, code 2. Valence 15 is the format's code for no
// valence at all, which a bare carbon needs because 0 means unspecified. In the last case only the
// middle bond ends in 3, the crossed mark.
TEST(MolBlock, V2000WithoutCoordinates) {
  const BlockCase cases[] = {
      {"charge goes to a property line, not the atom line", "[NH4+]",
       kHeader + v2000_counts(1, 0) + kZeros + "N   0" + kTail + "M  CHG  1   1   1\nM  END\n"},
      {"isotope and radical with its valence field", "[13CH3][CH2]",
       kHeader + v2000_counts(2, 1) + kZeros + "C   0" + kTail + kZeros +
           "C   0  0  0  0  0  3  0  0  0  0  0  0\n" + "  1  2  1  0\n" + "M  RAD  1   2   2\n" +
           "M  ISO  1   1  13\nM  END\n"},
      {"an isolated radical atom gets valence 15 and no RAD entry", "[C]",
       kHeader + v2000_counts(1, 0) + kZeros + "C   0  0  0  0  0 15  0  0  0  0  0  0\nM  END\n"},
      {"unspecified double bond that could be stereo is crossed", "CC=CC",
       kHeader + v2000_counts(4, 3) + kZeros + "C   0" + kTail + kZeros + "C   0" + kTail + kZeros + "C   0" +
           kTail + kZeros + "C   0" + kTail + "  1  2  1  0\n  2  3  2  3\n  3  4  1  0\nM  END\n"},
  };
  // Stereo output stays on here and the fixture allows a layout, yet the header has no 2D code and
  // the atoms are at zero: leaving out coordinates is enough to stop one being drawn.
  MolBlockWriteParams no_coordinates;
  no_coordinates.include_coordinates = false;
  for (const auto& c : cases) {
    Fixture mol(c.smiles);
    auto block = mol.block(no_coordinates);
    ASSERT_TRUE(block) << c.name << ": " << block.error().message();
    EXPECT_EQ(*block, c.expected) << c.name;
  }
}

// A molecule without coordinates is laid out for writing when stereo is
// written: the block has a 2D layout and wedges, the molecule stays without
// coordinates. Without stereo output it is written with zero coordinates.
TEST(MolBlock, MoleculeWithoutCoordinatesIsLaidOut) {
  Fixture mol("C[C@H](O)F");
  auto block = mol.block();
  ASSERT_TRUE(block) << block.error().message();
  // The 2D code in the program line shows that a layout was made, since the fixture itself has
  // none.
  EXPECT_EQ(block->substr(0, kHeader2D.size()), kHeader2D);
  // Looks for the oxygen only, because one atom of a real layout may well sit at the origin.
  EXPECT_EQ(block->find(kZeros + "O"), std::string::npos) << *block;
  // A single bond with a wedge or a hash.
  EXPECT_TRUE(block->find("  1  1\n") != std::string::npos || block->find("  1  6\n") != std::string::npos)
      << *block;
  // The layout belongs to the written text alone. If the writer stored it, writing a molecule
  // would change what a later write selects.
  EXPECT_TRUE(mol.coordinates.conformers_2d.empty());

  MolBlockWriteParams flat;
  flat.include_stereo = false;
  auto zeros = mol.block(flat);
  ASSERT_TRUE(zeros) << zeros.error().message();
  EXPECT_EQ(zeros->substr(0, kHeader.size()), kHeader);
  EXPECT_NE(zeros->find(kZeros + "O"), std::string::npos) << *zeros;

  // The 2D record draws a molecule that has only a 3D conformer, and the
  // stored conformer is not touched.
  Fixture only_3d("CO");
  // A 3D conformer alone would do for an ordinary block, but the 2D record needs a layout. It
  // therefore generates one, and with generation turned off it must fail rather than flatten the
  // conformer.
  only_3d.coordinates.conformers_3d.push_back({4, true, {{0, 0, 0}, {1.4, 0, 0}}, {}});
  auto record = write_sdf_2d_record(only_3d.source(), {});
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->substr(0, kHeader2D.size()), kHeader2D);
  EXPECT_EQ(only_3d.coordinates.conformers_2d.size(), 0u);
  only_3d.allow_2d_generation = false;
  auto refused = write_sdf_2d_record(only_3d.source(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "MOL/SDF writing requires the disabled depict capability");
}

// A CHG line holds at most eight entries, and each line begins with its own count. Nine sodium
// ions thus give a line counting 8 and a second counting 1 for atom 9.
TEST(MolBlock, NineChargesTakeTwoLines) {
  Fixture mol("[Na+].[Na+].[Na+].[Na+].[Na+].[Na+].[Na+].[Na+].[Na+]");
  auto block = mol.block();
  ASSERT_TRUE(block);
  EXPECT_NE(block->find("M  CHG  8   1   1   2   1   3   1   4   1   5   1   6   1   7   1   8   1\n"
                        "M  CHG  1   9   1\n"),
            std::string::npos);
}

TEST(MolBlock, BenzeneIsWrittenKekulized) {
  Fixture mol("c1ccccc1");
  auto block = mol.block();
  ASSERT_TRUE(block);
  int singles = 0;
  int doubles = 0;
  // The search starts at the line of the bond between atoms 1 and 2 and then steps from line feed
  // to line feed. A bond line here is four fields of three columns, so index 8 is the last digit
  // of the type and index 11 the stereo code. The size test passes over the shorter end line and
  // the empty rest after the last line feed, where indexing would run past the string.
  for (size_t at = block->find("\n  1  2"); at != std::string::npos; at = block->find('\n', at + 1)) {
    const std::string line = block->substr(at + 1, 12);
    if (line.size() == 12 && line[11] == '0' && line[8] == '1') ++singles;
    if (line.size() == 12 && line[11] == '0' && line[8] == '2') ++doubles;
  }
  EXPECT_EQ(singles, 3);
  EXPECT_EQ(doubles, 3);
  // Without kekulization an aromatic bond keeps type 4.
  MolBlockWriteParams aromatic;
  aromatic.kekulize = false;
  auto kept = mol.block(aromatic);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->find("  1  2  4  0\n"), std::string::npos);
}

// The writer skips the state of a double bond that was aromatic: whatever
// the general rule gives for it (a crossed bond in the large ring) writes as
// no mark.
TEST(MolBlock, UndrawnWedgeStatesWriteAsNone) {
  for (const char* smiles : {"c1ccccccccccccccccc1", "Cc1ccc2[nH]ccc2c1", "C/C=C/c1ccncc1"}) {
    Fixture mol(smiles);
    auto prepared = prepare_molecule(mol.source(), true, true, CoordinateRequest{});
    ASSERT_TRUE(prepared) << smiles;
    // The context is built from the prepared molecule's own topology, valences and rings, so it
    // must not be used after that molecule is gone. The general rule then sees the same state as
    // the writer's shortcut.
    const stereo::wedges::WedgeContext context{prepared->topology.block(), prepared->valences(),
                                               prepared->rings.get(), true};
    // Counts the bonds the writer passes over. Without the check at the end the test would pass if
    // every bond were drawn.
    int skipped = 0;
    for (const model::Bond& bond : prepared->topology.bonds()) {
      if (state_is_drawn(*prepared, bond)) continue;
      ++skipped;
      auto state = stereo::wedges::determine_bond_wedge_state(context, &prepared->wedges.wedges,
                                                              bond.id.value, prepared->conformer());
      ASSERT_TRUE(state) << smiles;
      EXPECT_FALSE(state->reversed) << smiles;
      // A crossed bond is accepted as the general rule's answer, since the writer never asks for
      // it on these bonds. A wedge or hash would be a real mark lost.
      EXPECT_TRUE(state->direction == model::BondDirection::None ||
                  state->direction == model::BondDirection::EitherDouble)
          << smiles;
    }
    EXPECT_GT(skipped, 0) << smiles;
  }
}

// A single bond without a direction that the wedging did not choose takes
// the default state without the general rule; the rule agrees, wedged
// centres and cis/trans bonds around it.
TEST(MolBlock, SingleBondsWithoutDirectionOrWedgeTakeTheDefaultState) {
  for (const char* smiles : {"C[C@H](O)F", "C/C=C/c1ccncc1", "N[C@@H](Cc1ccccc1)C(=O)O", "CC(C)(C)Br"}) {
    Fixture mol(smiles);
    auto prepared = prepare_molecule(mol.source(), true, true, CoordinateRequest{});
    ASSERT_TRUE(prepared) << smiles;
    const stereo::wedges::WedgeContext context{prepared->topology.block(), prepared->valences(),
                                               prepared->rings.get(), true};
    int plain = 0;
    // The predicate sorts out the bonds for which the writer takes the shortcut, and only those
    // are put to the general rule. A wedged bond is left to it, so the chiral molecules in the
    // list exercise the plain bonds beside a wedge.
    for (const model::Bond& bond : prepared->topology.bonds()) {
      if (!single_bond_without_direction_or_wedge(*prepared, bond)) continue;
      ++plain;
      auto state = stereo::wedges::determine_bond_wedge_state(context, &prepared->wedges.wedges,
                                                              bond.id.value, prepared->conformer());
      ASSERT_TRUE(state) << smiles;
      // A value-initialised state is the default one, and the whole state is compared, not just
      // its direction.
      EXPECT_EQ(*state, stereo::wedges::BondWedgeState{}) << smiles << " bond " << bond.id.value;
    }
    EXPECT_GT(plain, 0) << smiles;
  }
}

// A double bond with a bare end takes the default state without the general
// rule; the rule agrees on every such bond of the test collections and of
// molecules with centres, ring stereo, cis/trans bonds, crossed bonds,
// imines, allenes and an axis.
TEST(MolBlock, TerminalDoubleBondsTakeTheDefaultState) {
  std::vector<std::string> texts = {
      "C[C@H](O)C=O",     "C/C=C/C(=O)O",   "CC=CC=O",        "C[C@H]1CC[C@@H](C)CC1=O",
      "CC(C)=N",          "C=C=C",          "C=CC=C",         "O=S(=O)(C)c1ccccc1",
      "N=C1C=CC(=N)C=C1", "C\\C=C/C=C/C=O", "[CH2]=[CH][O-]", "Cc1cccc(Cl)c1-c1c(C)cccc1O"};
  // A data file that cannot be opened ends the test, as the few molecules above could not reach
  // the required count alone.
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    // At most 1500 lines are taken from each file. The count is tested before the read, so no
    // further line is consumed. The SMILES is the text up to the first blank or tab; a line with
    // neither is taken whole, because the search then returns npos.
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  size_t terminal = 0;
  for (const std::string& text : texts) {
    auto mol = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
    // A line that does not parse, or a molecule that cannot be prepared further down, is passed
    // over: this test is about the bonds of those that can. The minimum at the end keeps the
    // skipping from emptying the test.
    if (!mol) continue;
    const MolWriteSource source{
        &mol->topology(), &mol->coordinates(), &mol->properties(), nullptr, nullptr, true};
    auto prepared = prepare_molecule(source, true, true, CoordinateRequest{});
    if (!prepared) continue;
    const stereo::wedges::WedgeContext context{prepared->topology.block(), prepared->valences(),
                                               prepared->rings.get(), true};
    for (const model::Bond& bond : prepared->topology.bonds()) {
      // Asks the same context that the general rule gets, so a wrong answer of the predicate shows
      // as a state other than the default one.
      if (!stereo::wedges::terminal_double_bond(context, bond)) continue;
      ++terminal;
      auto state = stereo::wedges::determine_bond_wedge_state(context, &prepared->wedges.wedges,
                                                              bond.id.value, prepared->conformer());
      ASSERT_TRUE(state) << text;
      ASSERT_EQ(*state, stereo::wedges::BondWedgeState{}) << text << " bond " << bond.id.value;
    }
  }
  // At most 3012 texts are read, 1500 from each file and the 12 listed, so this bound asks for a
  // good share of them to contribute.
  EXPECT_GT(terminal, 1000u);
}

// The block's wedge states, which hold only those other than the default,
// give every drawn bond the general rule's state: wedged centres, crossed
// and cis/trans bonds, an axis and the test collections.
TEST(MolBlock, WedgeStatesAreTheGeneralRule) {
  std::vector<std::string> texts = {"C[C@H](O)F",
                                    "N[C@@H](Cc1ccccc1)C(=O)O",
                                    "C[C@H]1CC[C@@H](C)CC1=O",
                                    "C/C=C/C(=O)O",
                                    "CC=CC",
                                    "C\\C=C/C=C/C=O",
                                    "Cc1cccc(Cl)c1-c1c(C)cccc1O",
                                    "F[C@](Cl)(Br)[C@@H](C)/C=C/[C@H](O)C"};
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  size_t marked = 0;
  for (const std::string& text : texts) {
    auto mol = operations::Molecule::from_smiles_with_params(text, smiles::SmilesParseParams{});
    if (!mol) continue;
    const MolWriteSource source{
        &mol->topology(), &mol->coordinates(), &mol->properties(), nullptr, nullptr, true};
    auto prepared = prepare_molecule(source, true, true, CoordinateRequest{});
    if (!prepared) continue;
    auto states = bond_wedge_states(*prepared);
    ASSERT_TRUE(states) << text;
    const stereo::wedges::WedgeContext context{prepared->topology.block(), prepared->valences(),
                                               prepared->rings.get(), true};
    // One cursor is carried along the bond list and asked for each bond in turn, including bonds
    // that are not drawn and bonds for which no state is held.
    WedgeStates::Cursor cursor = states->cursor();
    for (const model::Bond& bond : prepared->topology.bonds()) {
      const stereo::wedges::BondWedgeState held = cursor.of(bond.id.value);
      // For a bond that is not drawn the held state must be the default. The general rule is not
      // consulted, because it may give a crossed bond there.
      if (!state_is_drawn(*prepared, bond)) {
        EXPECT_EQ(held, stereo::wedges::BondWedgeState{}) << text << " bond " << bond.id.value;
        continue;
      }
      auto general = stereo::wedges::determine_bond_wedge_state(context, &prepared->wedges.wedges,
                                                                bond.id.value, prepared->conformer());
      ASSERT_TRUE(general) << text;
      ASSERT_EQ(held, *general) << text << " bond " << bond.id.value;
      // Counts only states other than the default. Agreement on default states alone would say
      // nothing about whether marks are stored under the right bond.
      if (held != stereo::wedges::BondWedgeState{}) ++marked;
    }
  }
  EXPECT_GT(marked, 100u);
}

// The atom line's tail where every field is one digit is the general tail.
TEST(MolBlock, DefaultAtomTailIsTheGeneralOne) {
  // All 100 pairs of one-digit values are compared. Neither function's result is read as a
  // terminated string: the returned end pointer sets the length, so a tail that is too short or
  // too long differs as well.
  for (int32_t parity = 0; parity <= 9; ++parity) {
    for (int32_t valence = 0; valence <= 9; ++valence) {
      char general[128];
      char plain[128];
      auto end = put_atom_tail(general, AtomTailFields{parity, valence, 0, 0, 0});
      ASSERT_TRUE(end);
      char* const plain_end = put_default_atom_tail(plain, parity, valence);
      EXPECT_EQ(std::string(plain, plain_end), std::string(general, *end)) << parity << " " << valence;
    }
  }
  // The last field is the atom map number. 999 is the widest value three columns hold, so 1000
  // must give an error instead of shifting the fields after it.
  char line[128];
  auto wide = put_atom_tail(line, AtomTailFields{0, 0, 0, 0, 1000});
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().message(),
            "MolBlock writing failed: atom map number 1000 does not fit in 3 columns");
}

// The bond line of small numbers is the general one.
TEST(MolBlock, SmallBondLineIsTheGeneralOne) {
  // The values sit on both sides of the change from one digit to two, 9 and 10, and at 99, the
  // last number the short form accepts.
  for (int64_t first : {0, 1, 9, 10, 42, 99}) {
    for (int64_t second : {1, 7, 10, 99}) {
      for (int type = 0; type <= 9; ++type) {
        for (int stereo = 0; stereo <= 9; ++stereo) {
          const BondLineFields fields{first, second, type, stereo};
          // The short form may be used only where this predicate holds, so the test first makes
          // sure that each combination qualifies.
          ASSERT_TRUE(small_bond_fields(fields));
          char general[64];
          char small[64];
          const std::string expected(general, put_bond_fields(general, fields));
          EXPECT_EQ(std::string(small, put_small_bond_fields(small, fields)), expected)
              << first << " " << second << " " << type << " " << stereo;
        }
      }
    }
  }
  // Each of these has exactly one field one step past its limit, 100 for an atom number and 10 for
  // the type or stereo code, so a check forgotten for one field is found.
  for (const BondLineFields wide : {BondLineFields{100, 1, 1, 0}, BondLineFields{1, 100, 1, 0},
                                    BondLineFields{1, 2, 10, 0}, BondLineFields{1, 2, 1, 10}}) {
    EXPECT_FALSE(small_bond_fields(wide)) << wide.first << " " << wide.second;
  }
}

// The V2000 type codes read from a table are the type rule's codes, for
// every order byte, flagged aromatic or not.
TEST(MolBlock, V2000BondTypeTableIsTheTypeRule) {
  // Covers byte values that name no bond order too, so each index of the table has to be filled as
  // the rule would answer.
  for (int order = 0; order < 256; ++order) {
    for (const bool aromatic : {false, true}) {
      model::Bond bond;
      bond.order = static_cast<model::BondOrder>(order);
      bond.is_aromatic = aromatic;
      EXPECT_EQ(v2000_bond_type(bond), bond_type(bond, false)) << order << " " << aromatic;
    }
  }
}

// The wedge starts at the centre, so the bond is written from atom 2 to its
// methyl; flipping the tag turns the wedge into a hash.
TEST(MolBlock, WedgeOfAChiralCentre) {
  // The atom lines are the same for both tags and their parity field stays 0: only the bond's
  // stereo code tells the two molecules apart.
  const std::string atoms =
      "    1.0000    0.0000    0.0000 C   0" + kTail + "    0.0000    0.0000    0.0000 C   0" + kTail +
      "   -0.5000    0.8660    0.0000 O   0" + kTail + "   -0.5000   -0.8660    0.0000 F   0" + kTail;
  // Seen from the side away from the hydrogen, "@" puts methyl, oxygen and fluorine
  // counterclockwise. The layout has them at 0, 120 and 240 degrees, also counterclockwise, so the
  // hydrogen lies behind the page and the methyl bond is a wedge, code 1. "@@" reverses this and
  // gives the hash, code 6.
  for (const auto& [smiles, code] : {std::pair{"C[C@H](O)F", "1"}, std::pair{"C[C@@H](O)F", "6"}}) {
    Fixture mol(smiles);
    mol.layout({{1.0, 0.0}, {0.0, 0.0}, {-0.5, 0.866}, {-0.5, -0.866}});
    auto block = mol.block();
    ASSERT_TRUE(block) << block.error().message();
    EXPECT_EQ(*block, kHeader2D + v2000_counts(4, 3) + atoms + "  2  1  1  " + code +
                          "\n  2  3  1  0\n  2  4  1  0\nM  END\n")
        << smiles;
  }
}

TEST(MolBlock, V3000Form) {
  // Charge and isotope are keywords on the atom's own line here, not property lines after the
  // bonds. The first counts line keeps zeros, and the real numbers, 3 atoms and 2 bonds, stand in
  // the COUNTS line.
  Fixture mol("[13CH3]C[O-]");
  MolBlockWriteParams params;
  params.format = SdfFormat::V3000;
  params.include_coordinates = false;
  auto block = mol.block(params);
  ASSERT_TRUE(block) << block.error().message();
  EXPECT_EQ(*block, kHeader +
                        "  0  0  0  0  0  0  0  0  0  0999 V3000\n"
                        "M  V30 BEGIN CTAB\n"
                        "M  V30 COUNTS 3 2 0 0 0\n"
                        "M  V30 BEGIN ATOM\n"
                        "M  V30 1 C 0.000000 0.000000 0.000000 0 MASS=13\n"
                        "M  V30 2 C 0.000000 0.000000 0.000000 0\n"
                        "M  V30 3 O 0.000000 0.000000 0.000000 0 CHG=-1\n"
                        "M  V30 END ATOM\n"
                        "M  V30 BEGIN BOND\n"
                        "M  V30 1 1 1 2\n"
                        "M  V30 2 1 2 3\n"
                        "M  V30 END BOND\n"
                        "M  V30 END CTAB\n"
                        "M  END\n");
  // The precision is the number of decimals: the default gives 0.000000 above, while 0 drops the
  // point too and writes 1.25 as 1.
  params.precision = 0;
  params.include_coordinates = true;
  mol.layout({{1.25, 0.0}, {0.0, 0.0}, {-1.0, 2.0}});
  block = mol.block(params);
  ASSERT_TRUE(block);
  EXPECT_NE(block->find("M  V30 1 C 1 0 0 0 MASS=13\n"), std::string::npos) << *block;
}

// Keywords read from atom and bond properties follow the fixed fields in
// their set order; an atom with an inversion flag and no properties writes
// it too, and a bond keyword whose text is 0 is left out.
TEST(MolBlock, V3000PropertyKeywords) {
  using model::properties::PropertyValue;
  Fixture mol("CCO");
  // The property references are taken from these rows, so all edits have to be finished before
  // close_flags turns the rows back into a topology.
  model::TopologyFieldRows rows(std::move(mol.topology));
  auto& first = rows.atoms()[0].properties;
  // The keywords are inserted in another order than they are written, with the attachment point
  // last here but first in the line. The blank in the class value makes the writer put it in
  // quotes.
  ASSERT_TRUE(first.props.insert("molRingBondCount", PropertyValue::from_int(2)));
  ASSERT_TRUE(first.props.insert("molAtomClass", PropertyValue::from_str("A b")));
  ASSERT_TRUE(first.props.insert("molAttachPoint", PropertyValue::from_int(1)));
  first.rare_for_edit().mol_inversion_flag = 1;
  rows.atoms()[1].properties.rare_for_edit().mol_inversion_flag = 2;
  // Zero is the value whose keyword is dropped; the other property of the same bond shows that the
  // bond's remaining keywords are still written.
  ASSERT_TRUE(rows.bonds()[0].properties.insert("molReactStatus", PropertyValue::from_int(0)));
  ASSERT_TRUE(rows.bonds()[0].properties.insert("molStereoCare", PropertyValue::from_int(1)));
  mol.topology = std::move(rows).close_flags();
  MolBlockWriteParams params;
  params.format = SdfFormat::V3000;
  params.include_coordinates = false;
  auto block = mol.block(params);
  ASSERT_TRUE(block) << block.error().message();
  EXPECT_NE(block->find("M  V30 1 C 0.000000 0.000000 0.000000 0 ATTCHPT=1 INVRET=1 RBCNT=2 "
                        "CLASS=\"A b\"\n"
                        "M  V30 2 C 0.000000 0.000000 0.000000 0 INVRET=2\n"
                        "M  V30 3 O 0.000000 0.000000 0.000000 0\n"),
            std::string::npos)
      << *block;
  EXPECT_NE(block->find("M  V30 1 1 1 2 STBOX=1\nM  V30 2 1 2 3\n"), std::string::npos) << *block;
}

// Atom numbers past three digits widen their bond-line fields; the block
// form itself is chosen by the caller of this writer.
TEST(MolBlock, V2000BondLinesWidenPastThreeDigits) {
  const std::string chain(1001, 'C');
  Fixture mol(chain.c_str());
  // No coordinates are requested, so the long chain is not laid out and the lines depend on the
  // atom numbers alone.
  auto prepared = prepare_molecule(mol.source(), false, true, {CoordinateRequest::Mode::None, std::nullopt});
  ASSERT_TRUE(prepared) << prepared.error().message();
  std::string out = "x";
  ASSERT_TRUE(write_v2000_block(out, *prepared));
  EXPECT_NE(out.find("\n  1  2  1  0\n"), std::string::npos);
  // A three-digit number leaves no blank before it, so atoms 99 and 100 read " 99100". Past 999
  // the field grows: 999 and 1000 become "9991000", and the type and stereo columns move right.
  EXPECT_NE(out.find("\n 98 99  1  0\n 99100  1  0\n100101  1  0\n"), std::string::npos);
  EXPECT_NE(out.find("\n998999  1  0\n9991000  1  0\n10001001  1  0\nM  END\n"), std::string::npos)
      << out.substr(out.size() - 60);
  // Three header lines and the counts line, one line for each of the 1001 atoms and 1000 bonds,
  // and the end line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4 + 1001 + 1000 + 1);
}

// The entry points write each block into lists an earlier block of the
// same thread left; a block written after another, larger or smaller, with
// groups or without, is the one written from a fresh preparation.
TEST(MolBlock, BlockAfterAnotherIsTheFreshlyPreparedOne) {
  std::vector<Fixture> mols;
  for (const char* smiles :
       {"c1ccc2ccccc2c1CC(=O)N[C@@H](C)c1ccncc1", "C1=CC=CC=C1", "c1ccc2[nH]ccc2c1", "CCO", "C[C@H](O)F"})
    mols.emplace_back(smiles);
  // The group sits on atom index 1, the stereo centre of the last molecule, which makes that one
  // the only molecule whose default block is V3000.
  auto group = model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(1)}, {});
  ASSERT_TRUE(group);
  mols.back().with_groups({}, {*group});
  MolBlockWriteParams v3000;
  v3000.format = SdfFormat::V3000;
  for (int round = 0; round < 2; ++round) {
    for (const Fixture& mol : mols) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " atoms " << mol.topology.atom_count());
      auto prepared = prepare_molecule(mol.source(), true, true, CoordinateRequest{});
      ASSERT_TRUE(prepared) << prepared.error().message();
      std::string fresh;
      std::string fresh_v3000;
      // Follows the format choice of the entry point: stereo groups need the V3000 form. The
      // precision of 6 given to the direct call has to match the default in the write parameters,
      // or the texts would differ.
      ASSERT_TRUE(mol.topology.stereo_groups().empty() ? write_v2000_block(fresh, *prepared)
                                                       : write_v3000_block(fresh, *prepared, 6));
      ASSERT_TRUE(write_v3000_block(fresh_v3000, *prepared, 6));
      // An error from the entry point compares unequal to the text, so no separate check for
      // success is needed.
      EXPECT_EQ(mol.block(), fresh);
      EXPECT_EQ(mol.block(v3000), fresh_v3000);
    }
    // The second round runs in the opposite order, so each neighbouring pair of molecules is
    // written both ways round, a larger block before a smaller one and after it.
    std::reverse(mols.begin(), mols.end());
  }
}

TEST(MolBlock, FormatChoice) {
  struct Case {
    const char* name;
    double x;
    bool v3000;
  };
  // A V2000 coordinate has ten columns with four decimals. 99999.0000 just fills them, while
  // 100000.0000 and -10000.0000 need eleven, so those molecules switch to V3000.
  for (const Case c : {Case{"inside", 99999.0, false}, Case{"upper bound", 100000.0, true},
                       Case{"lower bound", -10000.0, true}}) {
    Fixture mol("CO");
    mol.layout({{c.x, 0.0}, {0.0, 0.0}});
    auto block = mol.block();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->find("V3000") != std::string::npos, c.v3000) << c.name;
  }
  // These coordinates fit V2000 easily, so the stereo group alone brings about the V3000 form.
  // Atom index 1 is written as number 2, and the list starts with its length, hence "(1 2)".
  Fixture grouped("C[C@H](O)F");
  grouped.layout({{1.0, 0.0}, {0.0, 0.0}, {-0.5, 0.866}, {-0.5, -0.866}});
  auto group = model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(1)}, {});
  ASSERT_TRUE(group);
  grouped.with_groups({}, {*group});
  auto block = grouped.block();
  ASSERT_TRUE(block) << block.error().message();
  EXPECT_NE(block->find("M  V30 BEGIN COLLECTION\n"
                        "M  V30 MDLV30/STEREL1 ATOMS=(1 2)\n"
                        "M  V30 END COLLECTION\n"
                        "M  V30 END CTAB\n"),
            std::string::npos)
      << *block;
  EXPECT_NE(block->find("M  V30 1 1 2 1 CFG=1\n"), std::string::npos) << *block;
}

TEST(MolBlock, StereoGroupNumbers) {
  Fixture mol("C[C@H](O)[C@H](F)[C@H](Cl)[C@H](Br)C");
  std::vector<model::Point2D> points;
  // A zigzag gives all ten atoms distinct places, so every centre has bonds of non-zero length to
  // wedge.
  for (int i = 0; i < 10; ++i) points.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
  mol.layout(points);
  auto group = [](model::StereoGroupKind kind, size_t atom, uint32_t write_id) {
    auto g = model::StereoGroup::new_(kind, {AtomId(atom)}, {});
    g->write_id = write_id;
    return *g;
  };
  // The first group keeps its wanted number 2. The second has 0, no wish, and gets the lowest free
  // number, 1. The third wants 2 again, which is taken, and gets 3. The absolute group is written
  // without a number, so its 9 appears nowhere.
  mol.with_groups({},
                  {group(model::StereoGroupKind::Or, 1, 2), group(model::StereoGroupKind::Or, 3, 0),
                   group(model::StereoGroupKind::Or, 5, 2), group(model::StereoGroupKind::Absolute, 7, 9)});
  auto block = mol.block();
  ASSERT_TRUE(block) << block.error().message();
  EXPECT_NE(block->find("MDLV30/STEREL2 ATOMS=(1 2)\nM  V30 MDLV30/STEREL1 ATOMS=(1 4)\n"
                        "M  V30 MDLV30/STEREL3 ATOMS=(1 6)\nM  V30 MDLV30/STEABS ATOMS=(1 8)\n"),
            std::string::npos)
      << *block;
}

// The group lies on atom index 1, so the molecule it is added to needs at least two atoms.
model::SubstanceGroup data_group(std::string name, std::vector<std::string> values) {
  model::SubstanceGroup g;
  g.kind = model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::Data);
  g.atoms = {AtomId(1)};
  model::SGroupData data;
  data.field_name = model::properties::PropertyText{name};
  for (auto& v : values) data.values.push_back(model::properties::PropertyText{v});
  g.data = std::move(data);
  return g;
}

TEST(MolBlock, SubstanceGroups) {
  Fixture mol("CO");
  model::SubstanceGroup superatom;
  superatom.id = SubstanceGroupId(1);
  superatom.kind = model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::Superatom);
  superatom.atoms = {AtomId(1)};
  superatom.bonds = {BondId(0)};
  // The quotes and the blank test both forms: V2000 writes the label as it stands to the end of
  // the line, while V3000 encloses it in quotes and doubles those inside.
  superatom.label = model::properties::PropertyText{"OH \"x\""};
  mol.with_groups({data_group("pKa", {"4.5"}), superatom});
  auto block = mol.block();
  ASSERT_TRUE(block) << block.error().message();
  EXPECT_NE(block->find(v2000_counts(2, 1, 2)), std::string::npos);
  // Groups are numbered from 1 in list order, the data group before the superatom. The field name
  // is padded to 30 columns, so "pKa" is followed by 27 blanks. In "  1  1   2" the parts are the
  // group, the number of atoms and the atom.
  EXPECT_NE(block->find("M  STY  2   1 DAT   2 SUP\n"
                        "M  SAL   1  1   2\n"
                        "M  SDT   1 pKa" +
                        std::string(27, ' ') +
                        " T\n"
                        "M  SED   1 4.5\n"
                        "M  SAL   2  1   2\n"
                        "M  SBL   2  1   1\n"
                        "M  SMT   2 OH \"x\"\n"
                        "M  END\n"),
            std::string::npos)
      << *block;

  MolBlockWriteParams params;
  params.format = SdfFormat::V3000;
  block = mol.block(params);
  ASSERT_TRUE(block);
  EXPECT_NE(block->find("M  V30 BEGIN SGROUP\n"
                        "M  V30 1 DAT 0 ATOMS=(1 2) FIELDNAME=pKa FIELDDATA=\"4.5\"\n"
                        "M  V30 2 SUP 0 ATOMS=(1 2) XBONDS=(1 1) LABEL=\"OH \"\"x\"\"\"\n"
                        "M  V30 END SGROUP\n"),
            std::string::npos)
      << *block;
}

TEST(MolBlock, LongDataValues) {
  Fixture mol("CO");
  const std::string value(100, 'v');
  // A V2000 data line carries 69 bytes of a value. The 70-byte value is therefore split into a
  // continued SCD line of 69 and a closing SED line with the last byte.
  mol.with_groups({data_group("note", {std::string(70, 'a'), value})});
  auto block = mol.block();
  ASSERT_TRUE(block);
  EXPECT_NE(block->find("M  SCD   1 " + std::string(69, 'a') + "\nM  SED   1 a\n"), std::string::npos);

  MolBlockWriteParams params;
  params.format = SdfFormat::V3000;
  block = mol.block(params);
  ASSERT_TRUE(block);
  // The 113-byte token does not fit: the line is closed, the token's first
  // 72 bytes fill one line and the rest opens the next.
  const std::string token = " FIELDDATA=\"" + value + "\"";
  // The token brings its own leading blank, so the first line opens with "M  V30" and no blank
  // after it. Its 72 bytes and the hyphen make 79 columns. The remaining 41 bytes follow a fresh
  // "M  V30 ", where the blank belongs to the prefix.
  EXPECT_NE(block->find(" -\nM  V30" + token.substr(0, 72) + "-\nM  V30 " + token.substr(72) + "\n"),
            std::string::npos)
      << *block;

  Fixture too_long("CO");
  // One byte over the limit of 200. The writer refuses the value and names the group by its
  // written number instead of cutting the text.
  too_long.with_groups({data_group("note", {std::string(201, 'z')})});
  auto failed = too_long.block();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "unsupported detached substance-group state: data field in SGroup 1 is longer than 200 bytes");
}

TEST(SdfRecord, DataItemsFollowTheBlock) {
  Fixture mol("C");
  // The name takes the first header line, which is empty in the other expected blocks. Data items
  // come after the end line of the block, each closed by a blank line, and "$$$$" ends the record.
  mol.properties.name = model::properties::PropertyText{"methane"};
  mol.properties.sdf_data_fields = {
      {model::properties::PropertyText{"mw"}, model::properties::PropertyText{"16.04"}},
      {model::properties::PropertyText{"empty"}, model::properties::PropertyText{""}}};
  auto record = write_sdf_record(mol.source(), {});
  ASSERT_TRUE(record) << record.error().message();
  // The lone atom of its generated layout sits at the origin.
  EXPECT_EQ(*record, "methane\n  Brevantis          2D\n\n" + v2000_counts(1, 0) + kZeros + "C   0" + kTail +
                         "M  END\n>  <mw>  \n16.04\n\n>  <empty>  \n\n\n$$$$\n");
}

// A dummy atom's symbol comes from its label and widens the line it is on.
TEST(MolBlock, DummyLabelSymbols) {
  // A symbol is padded to three columns, as "R1 " and "R  " show. The five characters of "Lbl40"
  // are not cut, so everything after them on that line moves two columns to the right.
  for (const auto& [label, symbol] :
       {std::pair{"Xa", "R1 "}, std::pair{"*", "R  "}, std::pair{"Lbl40", "Lbl40"}}) {
    Fixture mol("CO");
    mol.dummy_label(label);
    MolBlockWriteParams params;
    params.include_stereo = false;
    params.include_coordinates = false;
    auto block = mol.block(params);
    ASSERT_TRUE(block) << label;
    EXPECT_EQ(*block, kHeader + v2000_counts(2, 1) + kZeros + symbol + " 0" + kTail + kZeros + "O   0" +
                          kTail + "  1  2  1  0\nM  END\n")
        << label;
  }
}

TEST(MolBlock, Failures) {
  struct Case {
    const char* name;
    std::function<void(Fixture&, MolBlockWriteParams&)> setup;
    std::string message;
  };
  // Each setup changes a fresh copy of the same four-atom molecule and fresh default parameters,
  // and the message is compared in full. Atom numbers in the messages count from 1.
  const Case cases[] = {
      {"layout needed but not allowed",
       [](Fixture& m, MolBlockWriteParams&) { m.allow_2d_generation = false; },
       "MOL/SDF writing requires the disabled depict capability"},
      {"one layout and one conformer",
       [](Fixture& m, MolBlockWriteParams&) {
         // Neither kind of coordinates is preferred by default: with one of each and no selection
         // given, the writer reports both counts instead of choosing.
         m.layout({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
         m.coordinates.conformers_3d.push_back({0, true, std::vector<model::Point3D>(4), {}});
       },
       "MOL/SDF coordinate selection is ambiguous: 1 2D layouts and 1 3D conformers"},
      {"missing 3D conformer",
       [](Fixture&, MolBlockWriteParams& p) { p.coordinate_selection = MolCoordinateSelection::three_d(7); },
       "MOL/SDF selected ThreeD coordinate ID 7 is missing"},
      {"line feed in the name",
       [](Fixture& m, MolBlockWriteParams& p) {
         // Turning stereo off spares these cases the generated layout, so the block would be
         // written with zero coordinates if the name were not refused. The name has a single
         // header line, and a line feed would shift all lines after it.
         p.include_stereo = false;
         m.properties.name = model::properties::PropertyText{"a\nb"};
       },
       "MolBlock writing failed: molecule name contains a line break"},
      {"not a number",
       [](Fixture& m, MolBlockWriteParams&) {
         m.layout({{0, 0}, {std::nan(""), 0}, {2, 0}, {3, 0}});
       },
       "MolBlock writing failed: coordinate of atom 2 is not finite"},
      {"infinite, past finite atoms and beyond the V2000 columns",
       [](Fixture& m, MolBlockWriteParams&) {
         // An infinite value is outside the V2000 range as well, so it must be reported as not
         // finite and not merely move the block to V3000.
         m.layout({{0, 0}, {1, 0}, {2, -std::numeric_limits<double>::infinity()}, {3, 0}});
       },
       "MolBlock writing failed: coordinate of atom 3 is not finite"},
      {"not a number in a 3D conformer",
       [](Fixture& m, MolBlockWriteParams&) {
         std::vector<model::Point3D> points(4);
         // Only the z value of the last atom is bad, so a check that stops at x and y, or before
         // the last atom, would miss it.
         points[3][2] = std::nan("");
         m.coordinates.conformers_3d.push_back({0, true, std::move(points), {}});
       },
       "MolBlock writing failed: coordinate of atom 4 is not finite"},
      {"atom map number too wide for V2000",
       [](Fixture& m, MolBlockWriteParams& p) {
         p.include_stereo = false;
         model::TopologyFieldRows rows(std::move(m.topology));
         // A wide map number does not move the block to V3000 as wide coordinates do; the V2000
         // writer gives an error.
         rows.atoms()[0].properties.rare_for_edit().atom_map = 1000;
         m.topology = std::move(rows).close_flags();
       },
       "MolBlock writing failed: atom map number 1000 does not fit in 3 columns"},
      {"chiral flag too wide for the counts line",
       [](Fixture& m, MolBlockWriteParams& p) {
         p.include_stereo = false;
         ASSERT_TRUE(m.properties.props.insert("_MolFileChiralFlag",
                                               model::properties::PropertyValue::from_uint(1000)));
       },
       "MolBlock writing failed: chiral flag 1000 does not fit in 3 columns"},
      {"dummy label wider than the line",
       [](Fixture& m, MolBlockWriteParams& p) {
         // The line would have 31 columns up to the symbol, 70 for the label, 2 for the mass
         // difference and 33 for the tail, 136 in all.
         p.include_stereo = false;
         m.dummy_label(std::string(70, 'Q'));
       },
       "MolBlock writing failed: atom line 1 is wider than 127 columns"},
  };
  for (const auto& c : cases) {
    Fixture mol("C[C@H](O)F");
    MolBlockWriteParams params;
    c.setup(mol, params);
    auto block = mol.block(params);
    ASSERT_FALSE(block) << c.name;
    EXPECT_EQ(block.error().message(), c.message) << c.name;
  }
  Fixture mol("C");
  // A blank line ends a data item, so a value with one inside would be read back cut short.
  mol.properties.sdf_data_fields = {
      {model::properties::PropertyText{"x"}, model::properties::PropertyText{"a\n\nb"}}};
  auto record = write_sdf_record(mol.source(), {});
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message(), "MolBlock writing failed: value of data item \"x\" cannot be written");

  // A kept property list the stored text no longer spells, which no text
  // can spell either: a blank inside an entry, or a row count that is not
  // the molecule's.
  using model::properties::PropertyText;
  using model::properties::PropertyValue;
  // Entries of a list are separated by blanks, so "a b" as one entry would read as two. The second
  // case has two rows for a molecule of one atom.
  const std::vector<std::pair<std::string, std::vector<std::optional<PropertyValue>>>> unspelled = {
      {"a blank inside an entry", {PropertyValue::from_str("a b")}},
      {"rows of another molecule", {std::nullopt, std::nullopt}},
  };
  for (const auto& [name, values] : unspelled) {
    Fixture listed("C");
    // The text holds two entries for one atom and matches neither list, so it cannot be written as
    // it stands. The writer must then spell the list itself, and that is the step that fails.
    listed.properties.sdf_data_fields = {{PropertyText{"atom.prop.p"}, PropertyText{"q r"}}};
    listed.properties.sdf_property_lists = {
        {model::properties::SdfPropertyListTarget::Atom, PropertyText{"p"}, values}};
    auto written = write_sdf_record(listed.source(), {});
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error().message(),
              "MolBlock writing failed: property list of data item \"atom.prop.p\" cannot be written")
        << name;
  }
}

}  // namespace
}  // namespace brevantis::formats::mol_write
