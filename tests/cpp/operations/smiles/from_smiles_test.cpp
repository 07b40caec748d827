/*
 * Checks reading a molecule from SMILES under two switches, sanitization and hydrogen removal.
 * Sanitization fills the derived cache and stores computed properties; with both switches off the
 * molecule is only what the text says. An error carries the kind and message prefix of the stage
 * that failed. The last test sends the same texts through the parser's own pipeline and requires
 * equal molecules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/read/parse_params.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::operations {
namespace {

smiles::SmilesParseParams options(bool sanitize, bool remove_hs) {
  smiles::SmilesParseParams p;
  p.sanitize = sanitize;
  p.remove_hs = remove_hs;
  return p;
}

// A lookup that returns an error gives false, the same as a property that is present but not
// computed.
bool computed(const model::properties::PropertyStore& store, std::string_view key) {
  auto r = store.is_computed(key);
  return r.has_value() && *r;
}

TEST(FromSmiles, WithoutSanitizationNothingIsPerceived) {
  auto m = Molecule::from_smiles_with_params("[H]c1ccccc1[H]", options(false, false));
  ASSERT_TRUE(m.has_value()) << m.error().message();
  // Six carbons and the two written hydrogens, which stay as atoms of their own.
  EXPECT_EQ(m->topology().atom_count(), 8u);
  EXPECT_EQ(m->derived_cache().validity, kNoDerivedStates);
  EXPECT_FALSE(m->derived_cache().ring_info_a.has_value());
  EXPECT_FALSE(m->derived_cache().valence_cache.has_value());
  EXPECT_FALSE(m->properties().props.contains("numArom"));
  EXPECT_FALSE(m->properties().props.contains("_StereochemDone"));
}

TEST(FromSmiles, SanitizationSeedsTheDerivedCacheAndStoresTheAromaticCount) {
  auto m = Molecule::from_smiles_with_params("c1ccccc1-c1ccncc1", options(true, false));
  ASSERT_TRUE(m.has_value()) << m.error().message();
  const auto& props = m->properties().props;
  ASSERT_NE(props.get("numArom"), nullptr);
  // Two aromatic rings, the benzene and the pyridine; the bond between them belongs to neither.
  EXPECT_EQ(props.get("numArom")->as_int(), 2);
  EXPECT_TRUE(computed(props, "numArom"));
  EXPECT_TRUE(computed(props, "_StereochemDone"));
  const DerivedCache& derived = m->derived_cache();
  // Compared for equality, not tested bit by bit, so any further state marked valid would fail
  // here too.
  EXPECT_EQ(derived.validity, kRingInfo | kValenceCache);
  ASSERT_NE(derived.valid_ring_info_a(), nullptr);
  EXPECT_EQ(derived.valid_ring_info_a()->num_rings(), 2u);
  ASSERT_NE(derived.valid_valence_cache(), nullptr);
  // One entry per heavy atom: 6 + 6 = 12.
  EXPECT_EQ(derived.valid_valence_cache()->explicit_valence.size(), 12u);
  EXPECT_TRUE(m->descriptor_query_cache().empty());
}

TEST(FromSmiles, HydrogenRemovalKeepsOnlyTheHydrogensThatCarrySomething) {
  struct Case {
    const char* smiles;
    size_t atoms;
  };
  const Case cases[] = {
      {"[H]C([H])([H])O", 2},  // plain hydrogens go
      {"[H:1]C", 1},           // so does a mapped one
      {"[H].C", 2},            // an isolated hydrogen stays
      {"[2H]C", 2},            // an isotope stays
      {"[H-].[Na+]", 2},       // a hydride stays
      {"[H]/C=C/F", 4},        // a hydrogen defining double-bond stereo stays
  };
  for (const Case& c : cases) {
    // The atom counts must not depend on sanitization, since removal follows its own rules;
    // numArom, in contrast, appears only when sanitizing.
    for (bool sanitize : {true, false}) {
      auto m = Molecule::from_smiles_with_params(c.smiles, options(sanitize, true));
      ASSERT_TRUE(m.has_value()) << c.smiles << ": " << m.error().message();
      EXPECT_EQ(m->topology().atom_count(), c.atoms) << c.smiles;
      EXPECT_EQ(m->properties().props.contains("numArom"), sanitize) << c.smiles;
    }
  }
}

TEST(FromSmiles, EachStageReportsItsFailureUnderItsPrefix) {
  struct Case {
    const char* smiles;
    bool remove_hs;
    const char* kind;
    const char* prefix;
  };
  // The carbon with six bonds appears twice because the reporting stage depends on the options:
  // with hydrogen removal on, that stage meets the bad valence and reports it; otherwise
  // sanitization does. In c1cccc1 five aromatic CH atoms each need one double bond, and an odd
  // number cannot be paired, so no alternating bond pattern exists.
  const Case cases[] = {
      {"C1CC(", false, "Parse", "SMILES parsing failed: "},
      {"C1CC(", true, "Parse", "SMILES parsing failed: "},
      {"CC(C)(C)(C)(C)C", false, "Sanitize", "SMILES sanitization failed: "},
      {"CC(C)(C)(C)(C)C", true, "Hydrogen", "SMILES hydrogen removal failed: "},
      {"c1cccc1", false, "Sanitize", "SMILES sanitization failed: "},
  };
  for (const Case& c : cases) {
    auto m = Molecule::from_smiles_with_params(c.smiles, options(true, c.remove_hs));
    ASSERT_FALSE(m.has_value()) << c.smiles;
    const SmilesMoleculeError& e = m.error();
    EXPECT_EQ(e.kind(), c.kind) << c.smiles;
    EXPECT_TRUE(e.message().starts_with(c.prefix)) << e.message();
    ASSERT_NE(e.cause(), nullptr);
    // The prefix is put in front of the cause's message unchanged, so no detail is lost between
    // the layers.
    EXPECT_EQ(e.message(), c.prefix + e.cause()->message());
  }
  // Without sanitization a valence the element cannot have is kept as written.
  EXPECT_TRUE(Molecule::from_smiles_with_params("CC(C)(C)(C)(C)C", options(false, false)).has_value());
}

// The two roads from SMILES text to a molecule, the operations layer's and
// the parser's own pipeline (the one reaction templates take), run one
// chemistry with the same options: the same text gives the same molecule
// through both, whatever the parse options. The pipeline keeps each atom's
// valences in its own cells (a template has no derived cache), the molecule
// in its derived cache; those are compared with each other.
TEST(FromSmiles, TheOperationsLayerAndTheParsePipelineGiveOneMolecule) {
  // Between them the texts use tetrahedral and double-bond stereo, written hydrogens, charges, 2D
  // and 3D coordinates, a stereo group and a bridged ring, so that more than plain graphs is
  // compared.
  const char* texts[] = {
      "F[C@H](Cl)Br",
      "[H][C@@]12CCCC[C@@]1([H])CCCC2",
      "C[C@H]1CC[C@@H](O)CC1",
      "F/C=C/C(/F)=C\\F",
      "C/C=C(/[H])C",
      "OC(=O)[C@@H](N)Cc1ccc(O)cc1",
      "[NH4+].[O-]C(=O)c1ccccc1",
      "[H]OC([H])([H])c1ccccc1",
      "CC=CC |(0,0,;1,0.5,;2,0,;3,0.5,)|",
      "FC=CF |(0,0,0;1,0.5,0.2;2,0,0.1;3,0.5,0)|",
      "C[C@H](O)CC |&1:1|",
      "C1CC2CCC1C2",
  };
  for (const char* text : texts) {
    for (const auto& [sanitize, remove_hs] :
         {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
      const smiles::SmilesParseParams params = options(sanitize, remove_hs);
      const std::string label =
          std::string(text) + (sanitize ? " sanitized" : "") + (remove_hs ? " without Hs" : "");
      auto molecule = Molecule::from_smiles_with_params(text, params);
      auto piped = smiles::parse_smiles(text, params, /*run_pipeline=*/true);
      // Both roads must also agree on refusing a text; when both refuse there is nothing more to
      // compare.
      ASSERT_EQ(molecule.has_value(), piped.has_value()) << label;
      if (!molecule) continue;
      // Copied because the valence cells are overwritten below before the atoms are compared.
      std::vector<model::Atom> atoms(piped->topology.atoms().begin(), piped->topology.atoms().end());
      const valence::ValenceCache* valences = molecule->derived_cache().valid_valence_cache();
      for (size_t i = 0; i < atoms.size(); ++i) {
        if (valences != nullptr) {
          EXPECT_EQ(atoms[i].properties.source_valence_facts.explicit_valence,
                    static_cast<int8_t>(valences->explicit_valence[i]))
              << label << " atom " << i;
        }
        // The two roads keep valences in different places, so once checked above these cells are
        // made equal, and the atom comparison below covers the remaining fields only.
        atoms[i].properties.source_valence_facts =
            molecule->topology().atoms()[i].properties.source_valence_facts;
      }
      EXPECT_TRUE(std::equal(atoms.begin(), atoms.end(), molecule->topology().atoms().begin(),
                             molecule->topology().atoms().end()))
          << label;
      // The form of std::equal with both ends given also fails when the numbers of bonds differ.
      EXPECT_TRUE(std::equal(piped->topology.bonds().begin(), piped->topology.bonds().end(),
                             molecule->topology().bonds().begin(), molecule->topology().bonds().end()))
          << label;
      EXPECT_EQ(piped->topology.stereo_groups(), molecule->topology().stereo_groups()) << label;
      EXPECT_EQ(piped->coordinates, molecule->coordinates()) << label;
      EXPECT_EQ(piped->properties, molecule->properties()) << label;
    }
  }
}

}  // namespace
}  // namespace brevantis::operations
