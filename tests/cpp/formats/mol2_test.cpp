/*
 * Checks the reading of Tripos Mol2 text into molecules. Small helpers write complete Mol2 texts
 * from lists of atoms and bonds, the reader turns them into molecules, and the results are
 * compared as canonical SMILES, which makes bond orders, aromaticity and formal charges visible in
 * one string. Stored properties, coordinates and the effect of the read options are checked
 * directly on the molecule. A second test feeds broken texts, mostly written out by hand, and
 * looks for the expected fragment in the error message.
 */
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "operations/formats/molecule_files.hpp"
#include "operations/sdf_errors.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::formats {
namespace {

// A null charge leaves the last column out of the atom line altogether, which differs from writing
// a zero.
struct Mol2Atom {
  const char* type;
  double x, y, z;
  const char* charge = nullptr;
};
// Atom numbers count from 1, as in the text, while the lists that hold the atoms count from 0.
struct Mol2Bond {
  int begin, end;
  const char* type;
};

// A Mol2 text of one molecule; `extra` comes after the BOND section.
std::string mol2(const std::vector<Mol2Atom>& atoms, const std::vector<Mol2Bond>& bonds, std::string extra = "") {
  // The second number on the counts line must match the bond list, as the reader relies on both
  // counts to know how many lines to take.
  std::string text = fmt::format("@<TRIPOS>MOLECULE\ntest\n {} {} 1 0 0\nSMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n",
                                 atoms.size(), bonds.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    const Mol2Atom& a = atoms[i];
    // Names are "A" and the atom's number, which is why the second atom is later looked up as
    // "A2". Coordinates are rounded to four decimals.
    text += fmt::format("{:>7} A{:<4} {:>9.4f} {:>9.4f} {:>9.4f} {:<6} 1 UNL1", i + 1, i + 1, a.x, a.y, a.z, a.type);
    if (a.charge) text += fmt::format(" {}", a.charge);
    text += "\n";
  }
  // The header is written for an empty bond list too, so the one-atom ions below have a bond
  // section without lines.
  text += "@<TRIPOS>BOND\n";
  for (size_t i = 0; i < bonds.size(); ++i) {
    text += fmt::format("{:>6} {:>4} {:>4} {}\n", i + 1, bonds[i].begin, bonds[i].end, bonds[i].type);
  }
  return text + extra;
}

// Carbons are atoms 1 to 6 and hydrogens 7 to 12, placed at the same six angles on a wider circle,
// so carbon n carries hydrogen n + 6. benzene_bonds depends on this order.
std::vector<Mol2Atom> benzene_atoms() {
  std::vector<Mol2Atom> atoms;
  for (int i = 0; i < 6; ++i) atoms.push_back({"C.ar", 1.39 * std::cos(i * M_PI / 3), 1.39 * std::sin(i * M_PI / 3), 0});
  for (int i = 0; i < 6; ++i) atoms.push_back({"H", 2.47 * std::cos(i * M_PI / 3), 2.47 * std::sin(i * M_PI / 3), 0});
  return atoms;
}
std::vector<Mol2Bond> benzene_bonds() {
  std::vector<Mol2Bond> bonds;
  // The remainder closes the ring: i = 4 gives the bond 5-6, and i = 5 gives 6-1.
  for (int i = 0; i < 6; ++i) bonds.push_back({i + 1, (i + 1) % 6 + 1, "ar"});
  for (int i = 0; i < 6; ++i) bonds.push_back({i + 1, i + 7, "1"});
  return bonds;
}

// Acetate: a methyl on a C.2 carbon carrying two O.co2 oxygens.
std::string acetate(const char* oxygen_bonds = "2") {
  // Both carbon-oxygen bonds get the same type, so the text alone does not say which oxygen is
  // charged; the reader has to settle on one double bond and one single bond with the charge.
  return mol2({{"C.3", 0, 0, 0}, {"C.2", 1.5, 0, 0}, {"O.co2", 2.1, 1.1, 0}, {"O.co2", 2.1, -1.1, 0},
               {"H", -0.4, 1, 0}, {"H", -0.4, -0.5, 0.9}, {"H", -0.4, -0.5, -0.9}},
              {{1, 2, "1"}, {2, 3, oxygen_bonds}, {2, 4, oxygen_bonds}, {1, 5, "1"}, {1, 6, "1"}, {1, 7, "1"}});
}

// The heavy atoms come first, so their indices stay the same once the hydrogens are removed. Those
// four carry partial charges, one of them with trailing zeros to show that the text is kept as
// written.
std::string acetamide() {
  return mol2({{"C.3", 0, 0, 0, "-0.1"}, {"C.2", 1.5, 0, 0, "0.5000"}, {"O.2", 2.1, 1.1, 0, "-0.5"},
               {"N.am", 2.2, -1.2, 0, "-0.6"}, {"H", -0.4, 1, 0}, {"H", -0.4, -0.5, 0.9}, {"H", -0.4, -0.5, -0.9},
               {"H", 3.2, -1.2, 0}, {"H", 1.7, -2.1, 0}},
              {{1, 2, "1"}, {2, 3, "2"}, {2, 4, "am"}, {1, 5, "1"}, {1, 6, "1"}, {1, 7, "1"}, {4, 8, "1"},
               {4, 9, "1"}});
}

// On failure the test goes on with an empty string, so the comparison in the caller fails as well.
// The error is read only when the check has failed, because the streamed part of the macro is not
// evaluated otherwise.
std::string canonical(const operations::Molecule& m) {
  auto s = m.to_smiles_with_params(smiles::SmilesWriteParams{});
  EXPECT_TRUE(s.has_value()) << s.error().message();
  return s.value_or("");
}

TEST(Mol2Read, TriposTypesGiveTheMolecule) {
  struct Case {
    const char* name;
    std::string text;
    const char* smiles;
  };
  // Formal charges reach the molecule in two ways. Without a UNITY section they are worked out
  // from the atom and its bonds: an O.3 with a single hydrogen becomes "[OH-]". With one, a record
  // gives an atom number and a count of the attribute lines that follow. The first such case has
  // two records for atom 1, each with -1, and the result is -1, not -2. The iron case shows that
  // an explicit plus sign is accepted.
  const Case cases[] = {
      {"benzene", mol2(benzene_atoms(), benzene_bonds()), "c1ccccc1"},
      {"carboxylate", acetate(), "CC(=O)[O-]"},
      {"carboxylate drawn with aromatic bonds", acetate("ar"), "CC(=O)[O-]"},
      {"amide", acetamide(), "CC(N)=O"},
      {"ammonium", mol2({{"N.4", 0, 0, 0}, {"H", 1, 0, 0}, {"H", -1, 0, 0}, {"H", 0, 1, 0}, {"H", 0, 0, 1}},
                        {{1, 2, "1"}, {1, 3, "1"}, {1, 4, "1"}, {1, 5, "1"}}),
       "[NH4+]"},
      {"charges from the unity section",
       mol2({{"O.3", 0, 0, 0}, {"H", 1, 0, 0}}, {{1, 2, "1"}},
            "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\ncharge -1\n1 1\nAtomExpr -1\n"),
       "[OH-]"},
      {"guessed charge", mol2({{"O.3", 0, 0, 0}, {"H", 1, 0, 0}}, {{1, 2, "1"}}), "[OH-]"},
      {"capital element types",
       mol2({{"CL", 0, 0, 0}, {"C.3", 1.8, 0, 0}, {"BR", 3.6, 0, 0}, {"H", 1.8, 1, 0}, {"H", 1.8, -1, 0}},
            {{1, 2, "1"}, {2, 3, "1"}, {2, 4, "1"}, {2, 5, "1"}}),
       "ClCBr"},
      {"capital element types with a subtype",
       mol2({{"SI.3", 0, 0, 0}, {"CL", 2, 0, 0}, {"CL", -2, 0, 0}, {"CL", 0, 2, 0}, {"CL", 0, -2, 0}},
            {{1, 2, "1"}, {1, 3, "1"}, {1, 4, "1"}, {1, 5, "1"}}),
       "Cl[Si](Cl)(Cl)Cl"},
      {"a lower-case element type", mol2({{"br", 0, 0, 0}}, {}), "[Br-]"},
      {"a capital metal ion", mol2({{"FE", 0, 0, 0}}, {}, "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\nAtomExpr +3\n"),
       "[Fe+3]"},
  };
  for (const Case& c : cases) {
    // Default options clean up and drop the hydrogens, so the expected strings show a hydrogen
    // only where a bracket atom has to state it.
    auto m = operations::molecule_from_mol2_with_params(c.text, {});
    ASSERT_TRUE(m.has_value()) << c.name << ": " << m.error().message();
    EXPECT_EQ(canonical(*m), c.smiles) << c.name;
  }

  auto amide = operations::molecule_from_mol2_with_params(acetamide(), {});
  // Index 1 is the second atom line, the C.2 carbon named "A2".
  const model::Atom& carbonyl = amide->topology().atoms()[1];
  EXPECT_EQ(carbonyl.properties.props.get("_TriposAtomType")->as_string().value()->view(), "C.2");
  EXPECT_EQ(carbonyl.properties.props.get("_TriposAtomName")->as_string().value()->view(), "A2");
  EXPECT_EQ(carbonyl.properties.props.get("_TriposPartialCharge")->as_string().value()->view(), "0.5000");
  EXPECT_EQ(amide->properties().name->view(), "test");
  EXPECT_EQ(amide->properties().props.get("_TriposChargeType")->as_string().value()->view(), "USER_CHARGES");
  ASSERT_EQ(amide->coordinates().conformers_3d.size(), 1u);
  // The nitrogen is the fourth atom in the text and is still at index 3, so positions have stayed
  // in step with the atoms after hydrogen removal.
  EXPECT_EQ(amide->coordinates().conformers_3d[0].coordinates[3], (model::Point3D{2.2, -1.2, 0}));

  formats::mol2::Mol2ReadParams keep_hs;
  keep_hs.remove_hs = false;
  // Four heavy atoms and five hydrogens.
  EXPECT_EQ(operations::molecule_from_mol2_with_params(acetamide(), keep_hs)->topology().atoms().size(), 9u);
  formats::mol2::Mol2ReadParams raw;
  raw.sanitize = false;
  raw.cleanup_substructures = false;
  auto unclean = operations::molecule_from_mol2_with_params(acetate(), raw);
  ASSERT_TRUE(unclean.has_value()) << unclean.error().message();
  // With clean-up switched off the carboxylate is left as drawn, so this oxygen carries no charge.
  // The remove_hs option is untouched, yet the next check still finds all seven atoms, the three
  // hydrogens included.
  EXPECT_EQ(unclean->topology().atoms()[2].properties.formal_charge, 0);
  EXPECT_EQ(unclean->topology().atoms().size(), 7u);
}

TEST(Mol2Read, MalformedTextFailsWithItsMessage) {
  const std::string atom = "      1 C1      0.0000    0.0000    0.0000 C.3    1 UNL1\n";
  // Declares one atom and no bonds and ends right after the ATOM header, so a case can add its own
  // atom line as the last piece of text.
  const std::string head = "@<TRIPOS>MOLECULE\nm\n 1 0\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Most cases break one thing in an otherwise readable text, so that the message can be tied to
  // it. The count 4000000000 still fits an unsigned 32-bit integer: it parses, and the failure
  // comes when the lines run out after the first atom. The last two texts are well formed and read
  // through, but their atom types do not fit their bonding, so no molecule results.
  const Case cases[] = {
      {"empty text", "", "MOL2 read: MOL2 parse failed: No MOLECULE block found in Mol2 data"},
      {"no atoms section", "@<TRIPOS>MOLECULE\nm\n 1 0\n", "No ATOM block found in Mol2 data"},
      {"empty counts", "@<TRIPOS>MOLECULE\nm\n\nSMALL\n\n@<TRIPOS>ATOM\n" + atom, "Empty counts line"},
      {"a count that is no number", "@<TRIPOS>MOLECULE\nm\n x 0\nSMALL\n\n@<TRIPOS>ATOM\n" + atom,
       "Cannot convert x to unsigned int"},
      {"a negative count", "@<TRIPOS>MOLECULE\nm\n -1 0\nSMALL\n\n@<TRIPOS>ATOM\n" + atom,
       "Cannot convert -1 to unsigned int"},
      {"no atoms", "@<TRIPOS>MOLECULE\nm\n 0 0\nSMALL\n\n@<TRIPOS>ATOM\n", "molecule has no atoms"},
      {"too few atom lines", "@<TRIPOS>MOLECULE\nm\n 4000000000 0\nSMALL\n\n@<TRIPOS>ATOM\n" + atom,
       "MOL2 parse failed: premature EOF"},
      {"a short atom line", head + "1 C1 0 0 0\n", "premature end of mol2 atom line"},
      {"a word for x", head + "1 C1 x\n", "Cannot process mol2 coordinates."},
      {"an unknown element", head + "1 C1 0 0 0 QX.3\n", "Element 'QX' not found"},
      {"a dummy atom", head + "1 C1 0 0 0 Du\n",
       "MOL2 read: detached MOL2 reader does not support MOL2 query atom types ANY/Du/HEV/HET/HAL in concrete "
       "TopologyBlock"},
      {"bonds without section", "@<TRIPOS>MOLECULE\nm\n 1 1\nSMALL\n\n@<TRIPOS>ATOM\n" + atom, "No BOND block found"},
      {"a short bond line", "@<TRIPOS>MOLECULE\nm\n 1 1\nSMALL\n\n@<TRIPOS>ATOM\n" + atom + "@<TRIPOS>BOND\n1 1 1\n",
       "no info in mol2 bond line"},
      {"a bond to atom 0", "@<TRIPOS>MOLECULE\nm\n 1 1\nSMALL\n\n@<TRIPOS>ATOM\n" + atom + "@<TRIPOS>BOND\n1 0 1 1\n",
       "Mol2 bond index starts at 1, not 0."},
      {"a bond to itself", "@<TRIPOS>MOLECULE\nm\n 1 1\nSMALL\n\n@<TRIPOS>ATOM\n" + atom + "@<TRIPOS>BOND\n1 1 1 1\n",
       "index mismatch"},
      {"a charge out of range", mol2({{"O.3", 0, 0, 0}}, {}, "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\nAtomExpr 200\n"),
       "Cannot process mol2 formal charge."},
      {"an unfinished unity record", mol2({{"O.3", 0, 0, 0}}, {}, "@<TRIPOS>UNITY_ATOM_ATTR\n1 2\nAtomExpr -1\n"),
       "premature EOF in readFormalCharges"},
      {"an oxygen group on an amine", mol2({{"N.3", 0, 0, 0}, {"O.co2", 1, 0, 0}}, {{1, 2, "1"}}),
       "MOL2 found no molecule record"},
      {"a lone carbon cation", mol2({{"C.cat", 0, 0, 0}, {"N.pl3", 1, 0, 0}}, {{1, 2, "1"}}),
       "MOL2 found no molecule record"},
  };
  for (const Case& c : cases) {
    auto m = operations::molecule_from_mol2_with_params(c.text, {});
    ASSERT_FALSE(m.has_value()) << c.name;
    // A fragment is enough, since a message may carry a prefix naming the stage that failed, as
    // the empty-text case shows in full.
    EXPECT_NE(m.error().message().find(c.message), std::string::npos) << c.name << ": " << m.error().message();
  }
  // A last line without a line feed is a line all the same.
  const std::string unterminated = head + atom.substr(0, atom.size() - 1);
  EXPECT_TRUE(operations::molecule_from_mol2_with_params(unterminated, {}).has_value());
}

}  // namespace
}  // namespace brevantis::formats
