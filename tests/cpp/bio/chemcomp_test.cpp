/*
 * Checks how read_chem_comp turns a CIF block for one chemical component into a BioStructure. A
 * coordinate set that holds values becomes a model with one chain and one residue, and the atoms
 * are repeated for it. Texts go through read_text(), which parses them and passes on the first
 * block; component() builds the small ones from a column list and rows. The error tests check the
 * kind of ChemCompError along with its message or cause.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "bio/chemcomp/read_chem_comp.hpp"

namespace brevantis::bio::chemcomp {
namespace {

// Alanine with model and ideal coordinates; the hydrogens have no model
// coordinates. The bond loop is not read.
constexpr std::string_view kAlanine = R"(data_ALA
#
_chem_comp.id                 ALA
_chem_comp.name               ALANINE
_chem_comp.type               "L-PEPTIDE LINKING"
_chem_comp.formula            "C3 H7 N O2"
#
loop_
_chem_comp_atom.comp_id
_chem_comp_atom.atom_id
_chem_comp_atom.type_symbol
_chem_comp_atom.charge
_chem_comp_atom.model_Cartn_x
_chem_comp_atom.model_Cartn_y
_chem_comp_atom.model_Cartn_z
_chem_comp_atom.pdbx_model_Cartn_x_ideal
_chem_comp_atom.pdbx_model_Cartn_y_ideal
_chem_comp_atom.pdbx_model_Cartn_z_ideal
ALA N   N 0 2.281 26.213 12.804 -0.966 0.493 1.500
ALA CA  C 0 1.169 26.942 13.411 0.257 0.418 0.692
ALA C   C 0 1.539 28.344 13.874 -0.094 0.017 -0.716
ALA O   O 0 2.709 28.647 14.114 -1.056 -0.682 -0.923
ALA CB  C 0 0.601 26.143 14.574 1.204 -0.620 1.296
ALA OXT O 0 0.523 29.194 14.001 0.661 0.439 -1.742
ALA H   H 0 ? ? ? -1.383 -0.425 1.482
ALA HXT H 0 ? ? ? 0.435 0.182 -2.647
#
loop_
_chem_comp_bond.comp_id
_chem_comp_bond.atom_id_1
_chem_comp_bond.atom_id_2
_chem_comp_bond.value_order
ALA N   CA  SING
ALA CA  C   SING
ALA C   O   DOUB
ALA CA  CB  SING
ALA C   OXT SING
ALA N   H   SING
ALA OXT HXT SING
)";

// A text that is not valid CIF is reported here and comes back as NotChemComp, a kind that none of
// the tests expects, so it cannot pass for the error under test.
std::expected<BioStructure, ChemCompError> read_text(std::string_view text) {
  auto doc = cif::parse_document(text, "c.cif");
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  if (!doc) return std::unexpected(ChemCompError::NotChemComp{});
  return read_chem_comp(doc->blocks.at(0));
}

// One block of `name` whose atom loop has `columns` (item names) and `rows`.
std::string component(std::string_view name, std::string_view columns, std::string_view rows) {
  // No _chem_comp.id is written, so the reader has to take the residue name from comp_id or from
  // the block name.
  std::string text = "data_" + std::string(name) + "\nloop_\n";
  size_t start = 0;
  while (start < columns.size()) {
    // For the last name find() gives npos, and min() cuts it to the length; start then passes the
    // end and the loop stops. With "x y z" the ends are 1, 3 and 5. Names must be parted by one
    // blank, or an empty item name results.
    const size_t end = std::min(columns.find(' ', start), columns.size());
    text += "_chem_comp_atom." + std::string(columns.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return text + std::string(rows) + "\n";
}

TEST(ChemComp, ModelAndIdealCoordinatesGiveTwoModelsOfOneResidue) {
  auto s = read_text(kAlanine);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(s->input_format(), BioCoordinateFormat::ChemComp);
  EXPECT_EQ(s->name(), "ALA");
  ASSERT_EQ(s->num_models(), 2u);
  ASSERT_EQ(s->num_chains(), 2u);
  ASSERT_EQ(s->num_residues(), 2u);
  ASSERT_EQ(s->num_atoms(), 16u);
  for (uint32_t m = 0; m < 2; ++m) {
    EXPECT_EQ(s->models()[m].source_model_number, static_cast<int32_t>(m + 1));
    EXPECT_EQ(s->models()[m].chain_span, (BioRowSpan{m, 1}));
    const BioChainRow& chain = s->chains()[m];
    EXPECT_EQ(chain.model_id, m);
    EXPECT_EQ(chain.kind, ChainKind::Unknown);
    EXPECT_FALSE(chain.entity_id);
    EXPECT_FALSE(chain.source.auth_chain_id);
    const BioResidueRow& residue = s->residues()[m];
    EXPECT_EQ(residue.name.raw(), "ALA");
    // A span is first row and count: atoms 0 to 7 belong to model 0, atoms 8 to 15 to model 1.
    EXPECT_EQ(residue.atom_span, (BioRowSpan{8 * m, 8}));
    EXPECT_EQ(residue.residue_info_kind, ResidueInfoKind::AA);
    EXPECT_EQ(residue.kind, ResidueKind::AminoAcid);
    EXPECT_EQ(residue.entity_kind, EntityKind::Unknown);
    EXPECT_EQ(residue.het_flag, uint8_t{0});
    EXPECT_EQ(residue.source.seq_id, (PdbSeqId{1, std::nullopt}));
    EXPECT_FALSE(residue.source.subchain_id);
  }
  const BioAtomRow& n = s->atoms()[0];
  EXPECT_EQ(n.name.raw(), "N");
  EXPECT_EQ(n.element, 7);
  // The text has no occupancy or B column; 1.0 and 20.0 are what the reader fills in.
  EXPECT_EQ(n.occupancy, 1.0);
  EXPECT_EQ(n.b_iso, 20.0);
  EXPECT_EQ(n.calc_flag, BioCalcFlag::NotSet);
  EXPECT_FALSE(n.altloc);
  EXPECT_FALSE(n.source.serial);
  EXPECT_FALSE(n.isotope_mass_number);
  EXPECT_EQ(s->atoms()[5].name.raw(), "OXT");
  // Atom 13 is 8 + 5, the OXT of the second model.
  EXPECT_EQ(s->atoms()[13].residue_id, 1u);
  EXPECT_EQ(s->coordinates()[0], (BioPosition{2.281, 26.213, 12.804}));
  EXPECT_EQ(s->coordinates()[8], (BioPosition{-0.966, 0.493, 1.500}));
  // Coordinates run parallel to the atom rows. Row 6 is H, whose model values are ?, so they
  // become NaN; row 14 is the same atom with its ideal values.
  EXPECT_TRUE(std::isnan(s->coordinates()[6][0]));
  EXPECT_EQ(s->coordinates()[14], (BioPosition{-1.383, -0.425, 1.482}));
}

TEST(ChemComp, CoordinateSetsWithoutValuesAreSkipped) {
  struct Case {
    const char* name;
    std::string text;
    size_t models;
    double first_x;
  };
  // Both ? and . count as no value. A set without one value is skipped and the next takes its
  // place, and plain x y z come before the model set. With nothing left the read still succeeds,
  // with no models.
  const Case cases[] = {
      {"ideal only",
       component("X",
                 "atom_id type_symbol pdbx_model_Cartn_x_ideal pdbx_model_Cartn_y_ideal "
                 "pdbx_model_Cartn_z_ideal",
                 "C1 C 1.5 2 3"),
       1, 1.5},
      {"model column all null",
       component("X",
                 "atom_id type_symbol model_Cartn_x model_Cartn_y model_Cartn_z pdbx_model_Cartn_x_ideal "
                 "pdbx_model_Cartn_y_ideal pdbx_model_Cartn_z_ideal",
                 "C1 C ? ? ? 4 5 6\nC2 C . ? ? 7 8 9"),
       1, 4.0},
      {"plain x y z first",
       component("X", "atom_id type_symbol x y z model_Cartn_x model_Cartn_y model_Cartn_z",
                 "C1 C 1 2 3 -1 -2 -3"),
       2, 1.0},
      {"no set with values", component("X", "atom_id type_symbol model_Cartn_x", "C1 C ?"), 0, 0.0},
  };
  for (const auto& c : cases) {
    auto s = read_text(c.text);
    ASSERT_TRUE(s.has_value()) << c.name << ": " << s.error().message();
    ASSERT_EQ(s->num_models(), c.models) << c.name;
    if (c.models == 0) {
      EXPECT_EQ(s->num_atoms(), 0u) << c.name;
      continue;
    }
    // Models are numbered after the skipping, so the first one kept is 1 even if it holds the
    // ideal coordinates.
    EXPECT_EQ(s->models()[0].source_model_number, 1) << c.name;
    EXPECT_EQ(s->coordinates()[0][0], c.first_x) << c.name;
  }
}

TEST(ChemComp, ResidueNameComesFromCompIdOrTheBlockName) {
  const std::string_view columns = "atom_id type_symbol x y z";
  struct Case {
    const char* name;
    std::string text;
    const char* residue;
  };
  // A null residue marks a name that must be refused. In the last case the block name X would do,
  // but a bad comp_id is an error and not a reason to fall back on it.
  const Case cases[] = {
      {"comp_ prefix dropped", component("comp_ATP", columns, "C1 C 0 0 0"), "ATP"},
      {"plain block name", component("ATP", columns, "C1 C 0 0 0"), "ATP"},
      {"comp_id wins", component("comp_XYZ", "comp_id atom_id type_symbol x y z", "HEM C1 C 0 0 0"), "HEM"},
      {"block name of five bytes", component("ABCDE", columns, "C1 C 0 0 0"), nullptr},
      {"non-ASCII comp_id", component("X", "comp_id atom_id type_symbol x y z", "'\xC3\xA9' C1 C 0 0 0"),
       nullptr},
  };
  for (const auto& c : cases) {
    auto s = read_text(c.text);
    if (c.residue) {
      ASSERT_TRUE(s.has_value()) << c.name << ": " << s.error().message();
      EXPECT_EQ(s->residues().at(0).name.raw(), c.residue) << c.name;
    } else {
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_TRUE(s.error().is<ChemCompError::ResidueName>()) << c.name;
    }
  }
  EXPECT_EQ(read_text(component("ABCDE", columns, "C1 C 0 0 0")).error().message(),
            "chemcomp residue name is not representable: ABCDE");
  // Without "_chem_comp.id" the structure has no name.
  EXPECT_EQ(read_text(component("ATP", columns, "C1 C 0 0 0"))->name(), "");
}

TEST(ChemComp, ChargesRoundHalfAwayFromZeroWithinASignedByte) {
  const std::string_view columns = "atom_id type_symbol charge x y z";
  struct Case {
    const char* charge;
    int8_t expected;
    const char* error;
  };
  // The range is checked after rounding: 127.4 becomes 127 and fits, 127.5 becomes 128 and does
  // not. A null charge counts as 0. The 1:1 in the last message is not a place in the file.
  const Case cases[] = {
      {"0.5", 1, nullptr},
      {"-0.5", -1, nullptr},
      {"?", 0, nullptr},
      {".", 0, nullptr},
      {"-128", -128, nullptr},
      {"127.4", 127, nullptr},
      {"200", 0, "chemcomp row 0 charge is not representable: 200"},
      {"127.5", 0, "chemcomp row 0 charge is not representable: 127.5"},
      {"abc", 0, "cif-value:1:1: not a number: abc"},
  };
  for (const auto& c : cases) {
    auto s = read_text(component("X", columns, std::string("N1 N ") + c.charge + " 0 0 0"));
    if (!c.error) {
      ASSERT_TRUE(s.has_value()) << c.charge << ": " << s.error().message();
      EXPECT_EQ(s->atoms()[0].formal_charge, c.expected) << c.charge;
    } else {
      ASSERT_FALSE(s.has_value()) << c.charge;
      EXPECT_TRUE(s.error().is<ChemCompError::Atom>()) << c.charge;
      EXPECT_EQ(s.error().message(), c.error) << c.charge;
    }
  }
}

TEST(ChemComp, RowsThatCannotBecomeAtomsNameTheirRow) {
  const std::string_view columns = "atom_id type_symbol x y z";
  struct Case {
    const char* name;
    std::string text;
    const char* kind;
    const char* message;
  };
  // Rows count from 0, so ABCDE in the second row is reported as row 1; the message for a bad
  // number quotes the value without a row.
  const Case cases[] = {
      {"five-letter atom name", component("X", columns, "C1 C 0 0 0\nABCDE C 0 0 0"),
       "NameOutsideCanonicalBoundary", "chemcomp row 1 atom name is not representable: ABCDE"},
      {"coordinate not a number", component("X", columns, "C1 C 0 abc 0"), "Number",
       "cif-value:1:1: not a number: abc"},
  };
  for (const auto& c : cases) {
    auto s = read_text(c.text);
    ASSERT_FALSE(s.has_value()) << c.name;
    ASSERT_TRUE(s.error().is<ChemCompError::Atom>()) << c.name;
    EXPECT_EQ(s.error().message(), c.message) << c.name;
    ASSERT_NE(s.error().cause(), nullptr) << c.name;
    EXPECT_EQ(s.error().cause()->kind(), c.kind) << c.name;
  }
}

TEST(ChemComp, ElementsComeFromTheTypeSymbol) {
  // D is read as hydrogen with mass number 2, and an empty symbol gives element 0 instead of an
  // error.
  auto s = read_text(component("X", "atom_id type_symbol x y z",
                               "FE1 FE 0 0 0\nD1 D 0 0 0\nCL1 Cl 0 0 0\nQ1 '' 0 0 0\nC2 C ? 1 2"));
  ASSERT_TRUE(s.has_value()) << s.error().message();
  const auto& atoms = s->atoms();
  EXPECT_EQ(atoms[0].element, 26);
  EXPECT_EQ(atoms[1].element, 1);
  EXPECT_EQ(atoms[1].isotope_mass_number, uint16_t{2});
  EXPECT_EQ(atoms[2].element, 17);
  EXPECT_EQ(atoms[3].element, 0);
  // The unknown x becomes NaN by itself; the z of the same atom is still read.
  EXPECT_TRUE(std::isnan(s->coordinates()[4][0]));
  EXPECT_EQ(s->coordinates()[4][2], 2.0);
}

TEST(ChemComp, AnAtomTableWithoutARequiredColumnIsRefused) {
  // The type_symbol column is left out. The message lists the columns looked for, not just the
  // absent one.
  auto s = read_text(component("X", "atom_id x y z", "C1 0 0 0"));
  ASSERT_FALSE(s.has_value());
  ASSERT_TRUE(s.error().is<ChemCompError::Table>());
  EXPECT_EQ(s.error().cause()->type_name(), "CifReadError");
  EXPECT_EQ(s.error().message(), "cif:1:1: _chem_comp_atom lacks one of atom_id, type_symbol, x, y, z");
}

}  // namespace
}  // namespace brevantis::bio::chemcomp
