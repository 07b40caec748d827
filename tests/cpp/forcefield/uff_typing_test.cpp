/*
 * Checks how atoms are given their UFF labels, the parameter rows found under those labels and the
 * diagnostics raised on the way. Single unbonded atoms with hand-set facts cover the element
 * rules, while molecules read from SMILES cover the path through real valence, hybridization and
 * conjugation. All of it goes through uff_atom_label, which takes its valences from one of two
 * sources and optionally an override, and appends diagnostics to a vector owned by the caller.
 * Input lists that are too short must give an error before any diagnostic is written.
 */
#include <gtest/gtest.h>

#include "forcefield/uff/atom_typer.hpp"
#include "model/properties/property_errors.hpp"
#include "uff_fixtures.hpp"

namespace brevantis::forcefield::uff {
namespace {

using model::Hybridization;

// Holds an atom together with the lists that describe it. The valence source built in the test
// keeps a pointer to the conjugated list, so this object has to outlive the call. Both lists have
// one entry per atom.
struct Lone {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<int32_t> total;
  std::vector<bool> conjugated;
};

// One unbonded atom with the given facts.
Lone lone(uint8_t z, Hybridization hyb, int32_t tv, bool aromatic = false, bool conjugated = false,
          const char* dummy_label = nullptr) {
  model::Atom atom = model::Atom::new_(AtomId(0), z);
  atom.properties.hybridization = hyb;
  atom.properties.is_aromatic = aromatic;
  // Without a label the property is left unset, which is a different case from a label that is
  // present: the table below expects "*_" for the first and the label's own text for the second.
  if (dummy_label) {
    EXPECT_TRUE(
        atom.properties.props.insert("dummyLabel", model::properties::PropertyValue::from_str(dummy_label)));
  }
  Lone out;
  out.topology = model::TopologyBlock::from_parts({atom}, {}, {}, {}).value();
  // The total valence is stated by hand and does not follow from the topology, which has no bonds.
  // That makes unusual states such as five-valent sulfur possible without drawing a molecule for
  // them.
  out.total = {tv};
  out.conjugated = {conjugated};
  return out;
}

// A label is the element symbol padded to two characters with an underscore, then where it applies
// a geometry character and a charge state: "S_3+2" is sulfur, tetrahedral, +2, while "Cl" and "H_"
// stop after the symbol.
TEST(UffAtomTyping, LabelsAndDiagnosticsByElementRule) {
  const std::string hyb_sp3(kWarnSp3), hyb_sp(kWarnSp), hyb_unknown(kUnknownHybridization),
      charge(kUnknownChargeState), missing(kUnknownAtomType);
  struct Case {
    const char* name;
    Lone atom;
    const char* label;
    // Compared as a whole list, so order counts: a charge or hybridization diagnostic comes before
    // the one for a missing row.
    std::vector<std::string> diagnostics;
  };
  // Some neighbouring rows differ in one fact to show where a rule switches. Sulfur with valence 2
  // gives "S_3+2" and with 6 "S_3+6"; with 5 it also gets "S_3+6", but with a charge diagnostic.
  // Conjugation turns sp2 carbon into "C_R" yet leaves boron at "B_2". A diagnostic does not mean
  // that the lookup failed: "Hg1+2" is reported for its hybridization and has no missing-row
  // entry.
  const Case cases[] = {
      {"methane carbon", lone(6, Hybridization::Sp3, 4), "C_3", {}},
      {"hydrogen takes no geometry", lone(1, Hybridization::S, 1), "H_", {}},
      {"aromatic carbon", lone(6, Hybridization::Sp2, 4, true), "C_R", {}},
      {"conjugated sp2 carbon", lone(6, Hybridization::Sp2, 4, false, true), "C_R", {}},
      {"isolated sp2 carbon", lone(6, Hybridization::Sp2, 4), "C_2", {}},
      {"conjugated boron stays 2", lone(5, Hybridization::Sp2, 3, false, true), "B_2", {}},
      {"chlorine", lone(17, Hybridization::Sp3, 1), "Cl", {}},
      {"fluorine", lone(9, Hybridization::Sp3, 1), "F_", {}},
      {"divalent sulfur", lone(16, Hybridization::Sp3, 2), "S_3+2", {}},
      {"hexavalent sulfur", lone(16, Hybridization::Sp3, 6), "S_3+6", {}},
      {"pentavalent sulfur", lone(16, Hybridization::Sp3, 5), "S_3+6", {charge}},
      {"sp2 sulfur", lone(16, Hybridization::Sp2, 2), "S_2", {}},
      {"aromatic sulfur", lone(16, Hybridization::Sp2, 2, true), "S_R", {}},
      {"trivalent phosphorus", lone(15, Hybridization::Sp3, 3), "P_3+3", {}},
      {"pentavalent phosphorus", lone(15, Hybridization::Sp3, 5), "P_3+5", {}},
      {"tetravalent phosphorus", lone(15, Hybridization::Sp3, 4), "P_3+5", {charge}},
      {"sp3d phosphorus", lone(15, Hybridization::Sp3d, 5), "P_3+5", {hyb_sp3}},
      {"sp3d arsenic", lone(33, Hybridization::Sp3d, 5), "As5+3", {charge, missing}},
      {"octahedral iron", lone(26, Hybridization::Sp3d2, 2), "Fe6+2", {}},
      {"tetrahedral iron", lone(26, Hybridization::Sp3, 2), "Fe3+2", {}},
      {"trigonal iron", lone(26, Hybridization::Sp2, 2), "Fe2+2", {missing}},
      {"lead with four bonds", lone(82, Hybridization::Sp3, 4), "Pb3", {charge}},
      {"lead with three bonds", lone(82, Hybridization::Sp3, 3), "Pb3", {}},
      {"octahedral rhenium", lone(75, Hybridization::Sp3d2, 5), "Re6+5", {}},
      {"tetrahedral rhenium", lone(75, Hybridization::Sp3, 7), "Re3+7", {}},
      {"trigonal rhenium", lone(75, Hybridization::Sp2, 7), "Re2", {charge, missing}},
      {"lanthanum with six", lone(57, Hybridization::Sp3, 6), "La3+3", {}},
      {"lanthanum with three", lone(57, Hybridization::Sp3, 3), "La3+3", {charge}},
      {"mercury is forced linear", lone(80, Hybridization::Sp3, 2), "Hg1+2", {hyb_sp}},
      {"lawrencium takes the table's older symbol", lone(103, Hybridization::Sp3d2, 3), "Lw6+3", {}},
      {"dummy without label", lone(0, Hybridization::Sp3, 0), "*_", {missing}},
      {"dummy with a label", lone(0, Hybridization::Sp3, 0, false, false, "C_3"), "C_3", {}},
      {"unspecified carbon", lone(6, Hybridization::Unspecified, 4), "C_", {hyb_unknown, missing}},
  };
  const auto table = testing::table();
  for (const Case& c : cases) {
    // A new list per case, because the typer appends to it and earlier texts would spoil the
    // comparison.
    std::vector<UffDiagnostic> diagnostics;
    const UffValenceSource source = UffPreparedValence{c.atom.total, &c.atom.conjugated};
    auto typed = atom_typer::uff_atom_label(c.atom.topology, source, nullptr, *table, diagnostics);
    // Stops the test on failure, since the lines after it read through the result.
    ASSERT_TRUE(typed) << c.name;
    EXPECT_EQ(typed->labels[0], c.label) << c.name;
    std::vector<std::string> texts;
    for (const auto& d : diagnostics) {
      texts.push_back(d.text);
      EXPECT_EQ(d.atom, AtomId(0)) << c.name;
    }
    EXPECT_EQ(texts, c.diagnostics) << c.name;
    // The expectation comes from the table itself and not from the case, so the flag and the row
    // pointer must agree with the lookup for labels with and without a row.
    const bool found = table->contains(c.label);
    EXPECT_EQ(typed->all_found, found) << c.name;
    EXPECT_EQ(typed->params[0] != nullptr, found) << c.name;
  }
}

TEST(UffAtomTyping, LabelsOfMoleculesFromTheirPreparedState) {
  const auto table = testing::table();
  const testing::Molecule methane("[H]C([H])([H])[H]");
  std::vector<UffDiagnostic> diagnostics;
  auto typed =
      atom_typer::uff_atom_label(methane.topology(), methane.valence(), nullptr, *table, diagnostics);
  ASSERT_TRUE(typed);
  // The hydrogens are written as atoms in the SMILES, so they are typed too, and labels follow
  // atom order: the carbon is second.
  EXPECT_EQ(typed->labels, (std::vector<std::string>{"H_", "C_3", "H_", "H_", "H_"}));
  EXPECT_TRUE(typed->all_found);
  EXPECT_TRUE(diagnostics.empty());

  const testing::Molecule benzene("c1ccccc1");
  typed = atom_typer::uff_atom_label(benzene.topology(), benzene.valence(), nullptr, *table, diagnostics);
  ASSERT_TRUE(typed);
  // Six labels and no hydrogens: here they are implicit and count through the valence without
  // being atoms of the topology.
  EXPECT_EQ(typed->labels, std::vector<std::string>(6, "C_R"));
}

// Without the override both carbons of ethene are "C_2". With it the first is read as sp3 and
// stays "C_3" although its bond is marked conjugated, and the second, still sp2, becomes "C_R".
TEST(UffAtomTyping, OverrideReplacesStoredHybridizationAndConjugation) {
  const auto table = testing::table();
  const testing::Molecule ethene("C=C");
  const std::vector<Hybridization> hyb{Hybridization::Sp3, Hybridization::Sp2};
  // One flag per bond here, unlike the prepared valence source, whose flags go by atom. Ethene has
  // a single bond.
  const std::vector<bool> conjugated{true};
  const UffHybridizationOverride override_{hyb, &conjugated};
  std::vector<UffDiagnostic> diagnostics;
  auto typed =
      atom_typer::uff_atom_label(ethene.topology(), ethene.valence(), &override_, *table, diagnostics);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->labels, (std::vector<std::string>{"C_3", "C_R"}));
}

}  // namespace
}  // namespace brevantis::forcefield::uff

namespace brevantis::forcefield::uff {
namespace {

// Ethene has two atoms and one bond; each of the three calls gets one list that is an entry short.
// The error depends on the source: a molecule's valence rows name the first missing atom, a
// prepared list reports expected and actual length, and an override's flags name the missing bond.
TEST(UffAtomTyping, ShortListsAreRefusedBeforeAnyAtomIsRead) {
  const auto table = testing::table();
  const testing::Molecule ethene("C=C");
  std::vector<UffDiagnostic> diagnostics;
  const std::vector<int32_t> one{4};
  const UffValenceSource short_rows = UffMoleculeValence{one, ethene.valence().implicit_hydrogens};
  EXPECT_EQ(atom_typer::uff_atom_label(ethene.topology(), short_rows, nullptr, *table, diagnostics)
                .error()
                .message(),
            "AtomIndexOutOfBounds { index: 1, atom_count: 2 }");
  const UffValenceSource prepared = UffPreparedValence{one, nullptr};
  EXPECT_EQ(
      atom_typer::uff_atom_label(ethene.topology(), prepared, nullptr, *table, diagnostics).error().message(),
      "PreparedStateLength { input: TotalValence, expected: 2, actual: 1 }");
  // The hybridizations are complete, so the failure can come only from the empty bond list.
  const std::vector<model::Hybridization> hyb(2, model::Hybridization::Sp2);
  const std::vector<bool> no_bonds;
  const UffHybridizationOverride override_{hyb, &no_bonds};
  EXPECT_EQ(atom_typer::uff_atom_label(ethene.topology(), ethene.valence(), &override_, *table, diagnostics)
                .error()
                .message(),
            "BondIdOutOfBounds { bond_id: BondId(0), bond_count: 1 }");
  // All three calls share this vector; it is still empty, so none of them diagnosed an atom before
  // refusing its input.
  EXPECT_TRUE(diagnostics.empty());
}

}  // namespace
}  // namespace brevantis::forcefield::uff

namespace brevantis::forcefield::uff {
namespace {

TEST(UffAtomTyping, HeavyAtomLabelsOfSmallMolecules) {
  struct Case {
    const char* smiles;
    std::vector<std::string> labels;  // heavy atoms in atom order; every one has a row
  };
  // Conjugation explains many of the pairs: acetone keeps "C_2" and "O_2", while in acetamide the
  // nitrogen next to the carbonyl makes carbon, oxygen and nitrogen all "_R". For sulfur the
  // suffix follows total valence: two single bonds give +2, one added double bond to oxygen gives
  // +4 and two give +6.
  const Case cases[] = {
      {"CC", {"C_3", "C_3"}},
      {"C=C", {"C_2", "C_2"}},
      {"C=CC=C", {"C_R", "C_R", "C_R", "C_R"}},
      {"c1ccccc1", {"C_R", "C_R", "C_R", "C_R", "C_R", "C_R"}},
      {"CC(C)=O", {"C_3", "C_2", "C_3", "O_2"}},
      {"CC(N)=O", {"C_3", "C_R", "N_R", "O_R"}},
      {"CC(=O)O", {"C_3", "C_R", "O_R", "O_R"}},
      {"CN", {"C_3", "N_3"}},
      {"O", {"O_3"}},
      {"CC#N", {"C_3", "C_1", "N_1"}},
      {"c1ccncc1", {"C_R", "C_R", "C_R", "N_R", "C_R", "C_R"}},
      {"c1ccoc1", {"C_R", "C_R", "C_R", "O_R", "C_R"}},
      {"c1ccsc1", {"C_R", "C_R", "C_R", "S_R", "C_R"}},
      {"CSC", {"C_3", "S_3+2", "C_3"}},
      {"CS(C)=O", {"C_3", "S_3+4", "C_3", "O_2"}},
      {"CS(C)(=O)=O", {"C_3", "S_3+6", "C_3", "O_2", "O_2"}},
      {"CP(C)C", {"C_3", "P_3+3", "C_3", "C_3"}},
      {"OP(O)(O)=O", {"O_3", "P_3+5", "O_3", "O_3", "O_2"}},
      {"FC(F)(F)Cl", {"F_", "C_3", "F_", "F_", "Cl"}},
      {"C[Si](C)(C)C", {"C_3", "Si3", "C_3", "C_3", "C_3"}},
      {"CB(C)C", {"C_3", "B_2", "C_3", "C_3"}},
      {"[Na+].[Cl-]", {"Na", "Cl"}},
      {"C[Hg]C", {"C_3", "Hg1+2", "C_3"}},
      {"Cl[Fe](Cl)(Cl)Cl", {"Cl", "Fe6+2", "Cl", "Cl", "Cl"}},
  };
  const auto table = testing::table();
  for (const Case& c : cases) {
    const testing::Molecule m(c.smiles);
    std::vector<UffDiagnostic> diagnostics;
    auto typed = atom_typer::uff_atom_label(m.topology(), m.valence(), nullptr, *table, diagnostics);
    ASSERT_TRUE(typed) << c.smiles;
    std::vector<std::string> heavy;
    for (size_t a = 0; a < m.topology().atom_count(); ++a) {
      // Atoms of element 1 are skipped, so a case lists the rest in their order in the topology.
      if (m.topology().atoms()[a].element != 1) heavy.push_back(typed->labels[a]);
    }
    EXPECT_EQ(heavy, c.labels) << c.smiles;
    // Diagnostics do not fail a case by themselves; they are joined to explain a missing row.
    std::string texts;
    for (const auto& d : diagnostics) texts += d.text + "; ";
    EXPECT_TRUE(typed->all_found) << c.smiles << ": " << texts;
  }
}

}  // namespace
}  // namespace brevantis::forcefield::uff
