/*
 * Molecules and hand-built coordinate blocks are turned into PDB text, whose fixed columns, record
 * counts and refusals are compared literally. Most tests start from SMILES, write through the
 * operations layer or straight through the pdb writer, and pick out records by their prefix. The
 * last test closes the loop by reading written text back and writing it again.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "formats/pdb/pdb_errors.hpp"
#include "formats/pdb/pdb_write.hpp"
#include "model/errors.hpp"
#include "operations/formats/molecule_files.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::formats {
namespace {

operations::Molecule from_smiles(const char* smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

// Serves as a key for comparing molecules. The streamed error is evaluated only when the
// expectation fails, so it is not touched on success.
std::string canonical(const operations::Molecule& m) {
  auto s = m.to_smiles_with_params(smiles::SmilesWriteParams{});
  EXPECT_TRUE(s.has_value()) << s.error().message();
  return s.value_or("");
}

// Newlines are dropped from the lines returned but trailing blanks are kept, which the exact
// column comparisons rely on.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const std::string line = text.substr(start, lf - start);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    start = lf + 1;
  }
  return out;
}

TEST(PdbWrite, BenzeneLinesAndConectFlavors) {
  const operations::Molecule benzene = from_smiles("c1ccccc1");
  auto text = operations::to_pdb_with_params(benzene, {});
  ASSERT_TRUE(text.has_value()) << text.error().message();
  const std::vector<std::string> atoms = lines_starting(*text, "HETATM");
  ASSERT_EQ(atoms.size(), 6u);
  EXPECT_EQ(atoms[0], "HETATM    1  C1  UNL     1       0.000   0.000   0.000  1.00  0.00           C  ");
  EXPECT_EQ(atoms[5].substr(12, 4), " C6 ");
  EXPECT_EQ(text->substr(text->size() - 4), "END\n");

  // Partner entries over all CONECT lines; the Kekule form has three double
  // bonds among the six ring bonds.
  const struct {
    // Six ring bonds with three double ones counted twice make 6 + 3 = 9 entries, and 18 when
    // written from both ends. Leaving out single bonds keeps 3 * 2 = 6; joined with the flag that
    // lists a partner once, nothing is left.
    uint32_t flavor;
    size_t partners;
  } cases[] = {
      {0, 9},   // each bond under its lower serial, double bonds twice
      {2, 6},   // only the double bonds, twice each
      {4, 18},  // both directions with multiplicity
      {8, 6},   // each partner once
      {2 | 8, 0},
  };
  for (const auto& c : cases) {
    pdb::PdbWriteParams params;
    params.flavor = c.flavor;
    size_t partners = 0;
    for (const std::string& line :
         lines_starting(operations::to_pdb_with_params(benzene, params).value(), "CONECT")) {
      // The record name takes six columns and the atom's own serial five, then each partner takes
      // five: a line of 21 characters holds (21 - 11) / 5 = 2.
      partners += (line.size() - 11) / 5;
    }
    EXPECT_EQ(partners, c.partners) << c.flavor;
  }

  // TER takes the serial after the six atoms, 7. MASTER counts 6 atoms, 1 TER and 5 CONECT lines:
  // each bond is listed under its lower serial, and atom 6 is never the lower one.
  pdb::PdbWriteParams framed;
  framed.flavor = 16 | 32;
  auto records = operations::to_pdb_with_params(benzene, framed);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(lines_starting(*records, "TER"), std::vector<std::string>{"TER       7      UNL     1 "});
  EXPECT_EQ(
      lines_starting(*records, "MASTER"),
      std::vector<std::string>{"MASTER        0    0    0    0    0    0    0    0    6    1    5    0"});
}

TEST(PdbWrite, NamesChargesAndConformers) {
  // Two characters hold 99 plain numbers, then 260 names from A0 at 100 to Z9 at 359, then 676
  // from AA at 360 to ZZ at 1035. Past that the name is blank.
  const struct {
    uint32_t count;
    const char* name;
  } names[] = {{1, "1 "},   {9, "9 "},   {10, "10"},   {99, "99"},  {100, "A0"},
               {359, "Z9"}, {360, "AA"}, {1035, "ZZ"}, {1036, "  "}};
  for (const auto& n : names) EXPECT_EQ(pdb::default_atom_name(n.count), n.name) << n.count;

  // Offset 76 starts the right-aligned element symbol, followed by the charge as digit and sign. A
  // charge of 12 does not fit one digit, so its columns stay blank.
  auto charged = operations::to_pdb_with_params(from_smiles("[O-2].[Cl-].[NH4+].[Fe+12]"), {});
  ASSERT_TRUE(charged.has_value());
  const std::vector<std::string> atoms = lines_starting(*charged, "HETATM");
  EXPECT_EQ(atoms[0].substr(76), " O2-");
  EXPECT_EQ(atoms[1].substr(12, 4), "CL1 ");
  EXPECT_EQ(atoms[1].substr(76), "CL1-");
  EXPECT_EQ(atoms[2].substr(76), " N1+");
  EXPECT_EQ(atoms[3].substr(76), "FE  ");

  const operations::Molecule water = from_smiles("O");
  model::CoordinateBlock two_sets;
  two_sets.conformers_2d.push_back({4, {{1, 2}}, {}});
  two_sets.conformers_3d.push_back({7, true, {{1, 2, 3}}, {}});
  pdb::PdbWriteParams params;
  // params is captured by reference, so each change below takes effect at the next call.
  auto write = [&] {
    return pdb::molecule_to_pdb_block(water.topology(), two_sets, water.properties(), params);
  };
  EXPECT_EQ(
      write().error().message(),
      "PDB output has 1 2D and 1 3D coordinate sets; select dimension and id or request all_conformers");
  // The only 3D set has id 7. This selection stays in place for the next check, where it clashes
  // with all_conformers, and has to be cleared before the models can be written.
  params.coordinate_selection = mol_write::MolCoordinateSelection::three_d(8);
  EXPECT_EQ(write().error().message(), "PDB output has no ThreeD coordinate set with id 8");
  params.all_conformers = true;
  EXPECT_EQ(write().error().message(),
            "all_conformers cannot be combined with an explicit coordinate_selection");
  params.coordinate_selection = {};
  const std::string models = write().value();
  // Models are numbered from 1 in writing order, the 2D set before the 3D one, and do not carry
  // the ids 4 and 7.
  EXPECT_EQ(lines_starting(models, "MODEL"), (std::vector<std::string>{"MODEL        1", "MODEL        2"}));
  EXPECT_EQ(lines_starting(models, "HETATM")[1].substr(30, 24), "   1.000   2.000   3.000");
  EXPECT_EQ(lines_starting(models, "ENDMDL").size(), 2u);
}

// A coordinate that no column can hold, a NaN among them, is refused rather
// than written as text a reader would take for another number.
TEST(PdbWrite, RefusesCoordinatesItCannotWrite) {
  const operations::Molecule water = from_smiles("O");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With three decimals 12345.5 becomes 12345.500, nine characters for a column of eight.
  const struct {
    model::Point3D row;
    const char* message;
  } cases[] = {
      {{nan, 0, 0}, "PDB coordinate of atom 0 is not finite"},
      {{0, std::numeric_limits<double>::infinity(), 0}, "PDB coordinate of atom 0 is not finite"},
      {{0, 12345.5, 0}, "PDB y coordinate 12345.500 does not fit its columns"},
  };
  for (const auto& c : cases) {
    model::CoordinateBlock block;
    block.conformers_3d.push_back({0, true, {c.row}, {}});
    auto written = pdb::molecule_to_pdb_block(water.topology(), block, water.properties(), {});
    ASSERT_FALSE(written.has_value()) << c.message;
    EXPECT_EQ(written.error().message(), c.message);
  }
}

// PDB columns are bytes of ASCII text: residue fields of other characters are
// refused, and ASCII ones are placed and cut as their columns say.
TEST(PdbWrite, ResidueFieldsAreAsciiText) {
  auto write = [](const char* atom_name, const char* residue_name, const char* chain) {
    model::Atom atom = model::Atom::new_(AtomId(0), 6);
    model::AtomPdbResidueInfo& info = atom.properties.rare_for_edit().pdb_residue_info.emplace();
    info.atom_name = model::properties::PropertyText{atom_name};
    info.residue_name = model::properties::PropertyText{residue_name};
    info.chain_id = model::properties::PropertyText{chain};
    info.residue_number = 7;
    auto topology = model::TopologyBlock::from_parts({atom}, {}, {}, {});
    EXPECT_TRUE(topology.has_value());
    return pdb::molecule_to_pdb_block(*topology, {}, {}, {});
  };
  // The four-character atom name fills its columns exactly, while LIGAND is cut to three
  // characters and AB to one. An atom with this residue information is written as ATOM, not
  // HETATM.
  const std::string written = write("CA1X", "LIGAND", "AB").value();
  EXPECT_EQ(written.substr(0, 27), "ATOM      1 CA1X LIG A   7 ");
  // The name is three bytes long and would fit its four columns, so it is the characters that are
  // refused, not the length.
  EXPECT_EQ(write("C\xc3\xa9", "LIG", "A").error().message(),
            "PDB atom name \"C\xc3\xa9\" is not ASCII text");
  EXPECT_EQ(write("CA", "H\xc3\xa9", "A").error().message(),
            "PDB residue name \"H\xc3\xa9\" is not ASCII text");
  EXPECT_EQ(write("CA", "LIG", "\xc3\xa9").error().message(),
            "PDB chain identifier \"\xc3\xa9\" is not ASCII text");
}

// The variants of detached PDB writers, which this writer never raises.
TEST(PdbWrite, DetachedWriterFailuresReadAsTheirTables) {
  const struct {
    pdb::PdbWriteError error;
    const char* message;
    const char* debug;
  } cases[] = {
      {pdb::PdbWriteError::ConformerNotFound{3}, "PDB conformer id 3 was not found",
       "ConformerNotFound { id: 3 }"},
      {pdb::PdbWriteError::Unsupported{"query atoms"}, "detached PDB writer does not support query atoms",
       "Unsupported { feature: \"query atoms\" }"},
      {pdb::PdbWriteError::Topology{model::TopologyError::AdjacencyMismatch{}},
       "detached PDB topology is invalid: adjacency does not match topology", "Topology(AdjacencyMismatch)"},
      {pdb::PdbWriteError::MissingCoordinate{model::CoordinateDimension::TwoD, 0},
       "PDB output has no TwoD coordinate set with id 0", "MissingCoordinate { dimension: TwoD, id: 0 }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
  // Only the topology variant wraps another error. The lookups go by position, so they depend on
  // the order of the cases above.
  ASSERT_NE(cases[2].error.cause(), nullptr);
  EXPECT_EQ(cases[2].error.cause()->type_name(), "TopologyError");
  EXPECT_EQ(cases[0].error.cause(), nullptr);
}

TEST(PdbRead, BlocksReadBackToTheSameMolecule) {
  for (const char* smiles : {"c1ccccc1", "CC(=O)[O-]", "C#N", "C[NH3+]", "O=C1NC(=O)c2ccccc21"}) {
    const operations::Molecule m = from_smiles(smiles);
    const std::string text = operations::to_pdb_with_params(m, {}).value();
    auto back = operations::molecule_from_pdb_with_params(text, {});
    ASSERT_TRUE(back.has_value()) << smiles << ": " << back.error().message();
    EXPECT_EQ(canonical(*back), canonical(m)) << smiles;
    // Identical text is a stricter test than equal canonical SMILES, as it also covers atom order,
    // names and coordinates.
    EXPECT_EQ(operations::to_pdb_with_params(*back, {}).value(), text) << smiles;
  }
  // The first line ends after y: 46 characters and the newline give the reported 47. In the
  // second, x.000 lies in the x field, which starts at offset 30 counted from zero.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"HETATM    1  C1  UNL     1       0.000   0.000\n",
       "PDB input failed at line 1 during Record([72, 69, 84, 65]): AtomFields(TooShort { len: 47 })"},
      {"HETATM    1  C1  UNL     1       x.000   0.000   0.000  1.00  0.00           C\n",
       "PDB input failed at line 1 during Record([72, 69, 84, 65]): AtomFields(CoordinateNotNumeric { "
       "field_offset: 30 })"},
  };
  for (const auto& b : bad) {
    auto m = operations::molecule_from_pdb_with_params(b.text, {});
    ASSERT_FALSE(m.has_value()) << b.text;
    EXPECT_EQ(m.error().message(), b.message);
  }
}

}  // namespace
}  // namespace brevantis::formats
