#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "model/properties/property_errors.hpp"
#include "sanitize/sanitize.hpp"
#include "valence/valence.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;
using testing::non_canonical;
using testing::parse_topology;
using testing::shuffled;
using testing::write;
using testing::write_perceived;

// Replaces one bond's stereo fields.
model::TopologyBlock with_bond_stereo(const model::TopologyBlock& t, size_t bond, BondStereo stereo,
                                      std::vector<AtomId> refs,
                                      BondDirection direction = BondDirection::None) {
  auto parts = model::TopologyBlock(t).into_parts();
  parts.bonds[bond].stereo = stereo;
  parts.bonds[bond].stereo_atoms = std::move(refs);
  parts.bonds[bond].direction = direction;
  return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
}

model::TopologyBlock with_atom_tag(const model::TopologyBlock& t, size_t atom, ChiralTag tag) {
  auto parts = model::TopologyBlock(t).into_parts();
  parts.atoms[atom].properties.chiral_tag = tag;
  return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
}

TEST(SmilesWriter, WritesWhatAChemistExpects) {
  struct Case {
    const char* input;
    const char* canonical;
    const char* in_input_order;
  };
  const Case cases[] = {
      {"CCO", "CCO", "CCO"},
      {"OCC", "CCO", "OCC"},
      {"c1ccccc1", "c1ccccc1", "c1ccccc1"},
      {"OC(C)=O", "CC(=O)O", "OC(C)=O"},
      {"[NH4+]", "[NH4+]", "[NH4+]"},
      {"[13CH4]", "[13CH4]", "[13CH4]"},
      {"N.C", "C.N", "N.C"},
      {"[Na+].[Cl-]", "[Cl-].[Na+]", "[Na+].[Cl-]"},
      {"c1ccccc1-c1ccccc1", "c1ccc(-c2ccccc2)cc1", "c1ccccc1-c1ccccc1"},
      {"c1cc[nH]c1", "c1cc[nH]c1", "c1cc[nH]c1"},
      {"C[Li]", "[Li][CH3]", "[CH3][Li]"},
      {"[O-][N+](=O)C", "C[N+](=O)[O-]", "[O-][N+](=O)C"},
      {"[CH3:7]C", "C[CH3:7]", "[CH3:7]C"},
      {"[Fe+2]", "[Fe+2]", "[Fe+2]"},
      {"[O-2]", "[O-2]", "[O-2]"},
      {"[CH3]", "[CH3]", "[CH3]"},
      {"C#N", "C#N", "C#N"},
      {"C1CCC12CC2", "C1CC2(C1)CC2", "C1CCC12CC2"},
      {"F[C@H](Cl)Br", "F[C@H](Cl)Br", "F[C@H](Cl)Br"},
      {"N[C@@H](C)C(=O)O", "C[C@H](N)C(=O)O", "N[C@@H](C)C(=O)O"},
  };
  for (const Case& c : cases) {
    const auto t = parse_topology(c.input);
    EXPECT_EQ(write(t), c.canonical) << c.input;
    EXPECT_EQ(write(t, non_canonical()), c.in_input_order) << c.input;
  }
}

TEST(SmilesWriter, CanonicalTextIgnoresAtomAndBondOrder) {
  std::vector<model::TopologyBlock> molecules;
  for (const char* s :
       {"CCO", "CC(=O)O", "c1ccccc1", "c1ccc2ccccc2c1", "c1ccccc1-c1ccccc1", "[Na+].[Cl-].O.O",
        "C1CC2CCC1CC2", "C[C@@H](N)C(=O)O", "F[C@H](Cl)Br", "O[C@H]1CC[C@@H](N)CC1", "C[C@H]1CCCC[C@@H]1C",
        "[13CH3]C(=O)[O-].[NH4+]", "CC(C)(C)c1ccc(O)cc1", "C1=CC=CC=C1"}) {
    molecules.push_back(parse_topology(s));
  }
  const auto butene = parse_topology("CC=CC");
  molecules.push_back(with_bond_stereo(butene, 1, BondStereo::Trans, {AtomId(0), AtomId(3)}));
  molecules.push_back(with_bond_stereo(butene, 1, BondStereo::Cis, {AtomId(0), AtomId(3)}));

  std::mt19937 rng(12345);
  for (const auto& m : molecules) {
    const std::string expected = write(m);
    for (int round = 0; round < 25; ++round) {
      EXPECT_EQ(write(shuffled(m, rng)), expected) << expected;
    }
  }
}

TEST(SmilesWriter, WrittenStereoReadsBackToTheSameText) {
  for (const char* s : {"F[C@H](Cl)Br", "F[C@@H](Cl)Br", "Cl[C@](F)(Br)I", "N[C@@H](C)C(=O)O",
                        "O[C@H]1CC[C@@H](N)CC1", "C[C@]12CCCC[C@H]1CCC2", "[C@H]1(F)CCCC1Cl"}) {
    const std::string once = write(parse_topology(s));
    EXPECT_EQ(write(parse_topology(once)), once) << s;
  }
  // The two enantiomers stay apart.
  EXPECT_NE(write(parse_topology("F[C@H](Cl)Br")), write(parse_topology("F[C@@H](Cl)Br")));
}

// Bond ids of a centre's ligands are ids among all the molecule's bonds, not
// places in its own row: a centre reached after other bonds (ids beyond its
// degree) is written as one first in the text is.
TEST(SmilesWriter, NonTetrahedralCentresAfterOtherBonds) {
  std::vector<std::string> written;
  for (const char* s : {"CCC[Pt@SP1](F)(Cl)Br", "CCC[Pt@SP2](F)(Cl)Br", "CCC[Pt@SP3](F)(Cl)Br",
                        "F[Pt@SP1](Cl)(Br)CCC", "OCCC[As@TB1](F)(Cl)(Br)I", "OCCC[Co@OH1](F)(Cl)(Br)(I)N"}) {
    const std::string once = write(parse_topology(s));
    EXPECT_NE(once.find('@'), std::string::npos) << s;
    EXPECT_EQ(write(parse_topology(once)), once) << s;
    written.push_back(once);
  }
  // The three square-planar shapes of one set of ligands stay apart; the
  // U shape read from either end of the square is one molecule.
  EXPECT_NE(written[0], written[1]);
  EXPECT_NE(written[1], written[2]);
  EXPECT_NE(written[0], written[2]);
  EXPECT_EQ(written[0], written[3]);
}

TEST(SmilesWriter, DoubleBondStereoMarks) {
  const auto t = parse_topology("FC=CF");
  const auto trans = with_bond_stereo(t, 1, BondStereo::Trans, {AtomId(0), AtomId(3)});
  const auto cis = with_bond_stereo(t, 1, BondStereo::Cis, {AtomId(0), AtomId(3)});
  EXPECT_EQ(write_perceived(trans, non_canonical()), "F/C=C/F");
  EXPECT_EQ(write_perceived(cis, non_canonical()), "F/C=C\\F");
  EXPECT_EQ(write_perceived(trans), "F/C=C/F");
  EXPECT_EQ(write_perceived(cis), "F/C=C\\F");
  // References stored end first read the same.
  EXPECT_EQ(
      write_perceived(with_bond_stereo(t, 1, BondStereo::Trans, {AtomId(3), AtomId(0)}), non_canonical()),
      "F/C=C/F");
  // Stored marks on single bonds are not stereo by themselves; without
  // isomeric output no mark is written.
  EXPECT_EQ(write_perceived(with_bond_stereo(t, 0, BondStereo::None, {}, BondDirection::EndUpRight),
                            non_canonical()),
            "FC=CF");
  SmilesWriteParams plain = non_canonical();
  plain.isomeric_smiles = false;
  EXPECT_EQ(write_perceived(trans, plain), "FC=CF");
  // A branch at the first end: the reference is written after its atom.
  const auto branched =
      with_bond_stereo(parse_topology("C(F)=CF"), 1, BondStereo::Trans, {AtomId(1), AtomId(3)});
  EXPECT_EQ(write_perceived(branched, non_canonical()), "C(/F)=C\\F");
  // Never perceived, the marks of the input are perceived first; a mark the
  // other marks make redundant is left out.
  EXPECT_EQ(write(parse_topology("F/C=C/C(/F)=C/F"), non_canonical()), "F/C=C/C(F)=C/F");
  EXPECT_EQ(write(parse_topology("C/C=C/C"), non_canonical()), "C/C=C/C");
  // Conjugated stereo double bonds in several fragments: each fragment is
  // marked as it is when written alone, whatever the one before it left in
  // the work tables.
  const std::string chains[] = {"F/C=C/C=C/C=C\\F", "Cl/C=C(/C=C/Br)\\C=C\\I", "C/C=C/C(/C=C/C)=C/C"};
  std::vector<std::string> alone;
  std::string joined;
  for (const std::string& c : chains) {
    alone.push_back(write(parse_topology(c)));
    joined += joined.empty() ? c : "." + c;
  }
  std::sort(alone.begin(), alone.end());
  std::string expected;
  for (const std::string& a : alone) expected += expected.empty() ? a : "." + a;
  EXPECT_EQ(write(parse_topology(joined)), expected);
}

// Written with "_StereochemDone" set by perception (`computed`) or by a
// caller.
std::string write_marked(const model::TopologyBlock& topology, bool computed) {
  model::properties::MoleculeProperties properties;
  if (computed) {
    EXPECT_TRUE(
        properties.props.set_computed("_StereochemDone", model::properties::PropertyValue::from_int(1)));
  } else {
    EXPECT_TRUE(properties.props.insert("_StereochemDone", model::properties::PropertyValue::from_int(1)));
  }
  auto out = writer::write_detached_smiles(DetachedMoleculeView{topology, &properties}, {}, false);
  return out ? out->smiles : "error: " + out.error().message();
}

TEST(SmilesWriter, StereoIsPerceivedComponentByComponent) {
  // A tag on a centre with two equal branches describes nothing. Once
  // perceived, a lone component keeps its tags as they stand; the
  // components of a molecule of several are perceived each by itself, except
  // that a caller's own mark spares those of more than one atom.
  struct Case {
    const char* name;
    const char* smiles;
    bool computed;
    const char* expected;
  };
  const Case cases[] = {
      {"lone component, computed mark", "C[C@H](C)CC", true, "CC[C@H](C)C"},
      {"lone component, caller's mark", "C[C@H](C)CC", false, "CC[C@H](C)C"},
      {"two components, computed mark", "C[C@H](C)CC.[Na+]", true, "CCC(C)C.[Na+]"},
      {"two components, caller's mark", "C[C@H](C)CC.[Na+]", false, "CC[C@H](C)C.[Na+]"},
      {"one-atom component, caller's mark", "[C@H4].C[C@H](C)CC", false, "C.CC[C@H](C)C"},
      {"real centre kept", "F[C@H](Cl)Br.[Na+]", true, "F[C@H](Cl)Br.[Na+]"},
      {"double bond without stereo", "C/C(C)=C/C.[Cl-]", true, "CC=C(C)C.[Cl-]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(write_marked(parse_topology(c.smiles), c.computed), c.expected) << c.name;

  // Ring stereo perceived on a component of its own is renumbered into the
  // molecule: wherever the component stands, the text is the same and reads
  // back to itself.
  const std::string first = write_marked(parse_topology("C[C@H]1CC[C@@H](C)CC1.[Na+].O"), true);
  EXPECT_EQ(write_marked(parse_topology("[Na+].O.C[C@H]1CC[C@@H](C)CC1"), true), first);
  EXPECT_EQ(write(parse_topology(first)), first);
}

TEST(SmilesWriter, OptionsChangeTheText) {
  const auto benzene = parse_topology("c1ccccc1");
  SmilesWriteParams kekule;
  kekule.kekule = true;
  EXPECT_EQ(write(benzene, kekule), "C1=CC=CC=C1");
  EXPECT_EQ(write(parse_topology("c1ccccc1.c1ccccc1"), kekule), "C1=CC=CC=C1.C1=CC=CC=C1");
  SmilesWriteParams explicit_bonds;
  explicit_bonds.all_bonds_explicit = true;
  EXPECT_EQ(write(benzene, explicit_bonds), "c1:c:c:c:c:c:1");
  EXPECT_EQ(write(parse_topology("CCO"), explicit_bonds), "C-C-O");
  SmilesWriteParams all_h;
  all_h.all_hydrogens_explicit = true;
  EXPECT_EQ(write(parse_topology("C"), all_h), "[CH4]");
  EXPECT_EQ(write(parse_topology("CC"), all_h), "[CH3][CH3]");
  SmilesWriteParams flat;
  flat.isomeric_smiles = false;
  EXPECT_EQ(write(parse_topology("[13CH4]"), flat), "C");
  EXPECT_EQ(write(parse_topology("F[C@H](Cl)Br"), flat), "FC(Cl)Br");
  EXPECT_EQ(write(parse_topology("[CH3:3]C"), flat), "C[CH3:3]");
  SmilesWriteParams rooted;
  rooted.rooted_at_atom = 2;
  EXPECT_EQ(write(parse_topology("CCO"), rooted), "OCC");
  EXPECT_EQ(write(parse_topology("CC.NO"), rooted), "CC.NO");
  rooted.rooted_at_atom = 3;
  EXPECT_EQ(write(parse_topology("CC.NO"), rooted), "CC.ON");
  SmilesWriteParams hidden_maps;
  hidden_maps.ignore_atom_map_numbers = true;
  EXPECT_EQ(write(parse_topology("[CH3:2]C"), hidden_maps), "[CH3:2]C");
  EXPECT_EQ(write(parse_topology("[CH3:0]C"), hidden_maps), "CC");
}

TEST(SmilesWriter, CallerSymbolsAreBracketedAtoms) {
  auto with_symbol = [](const char* smiles, const char* symbol, std::optional<uint16_t> isotope) {
    auto parts = parse_topology(smiles).into_parts();
    (void)parts.atoms[0].properties.props.insert("smilesSymbol",
                                                 model::properties::PropertyValue::from_str(symbol));
    parts.atoms[0].properties.rare_for_edit().isotope = isotope;
    return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  };
  struct Case {
    const char* smiles;
    const char* symbol;
    std::optional<uint16_t> isotope;
    const char* written;
  };
  const Case cases[] = {
      {"CCO", "R", std::nullopt, "[RH3]CO"},
      {"CCO", "R", 13, "[13RH3]CO"},
      // An aromatic atom's symbol is lower-cased only where its element has
      // a lower-case form.
      {"c1ccccc1", "Qx", std::nullopt, "[qxH]1ccccc1"},
      {"[se]1cccc1", "Se", 77, "[77se]1cccc1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(with_symbol(c.smiles, c.symbol, c.isotope), non_canonical()), c.written) << c.smiles;
  }
}

// Keys no token reads (such as the ranks perception leaves on every atom)
// take the short path for plain atoms; the text must be what the same atoms
// without any key give.
TEST(SmilesWriter, OtherAtomKeysLeaveTheTextAsItIs) {
  const auto with_note = [](const char* smiles) {
    auto parts = parse_topology(smiles).into_parts();
    for (model::Atom& atom : parts.atoms)
      (void)atom.properties.props.insert("note", model::properties::PropertyValue::from_int(1));
    return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  };
  SmilesWriteParams kekule;
  kekule.kekule = true;
  SmilesWriteParams all_hydrogens;
  all_hydrogens.all_hydrogens_explicit = true;
  for (const char* smiles : {"OCC", "c1cc[nH]c1", "[O-][N+](=O)C", "[CH3:7]C", "C[Li]", "[13CH4]", "[CH3]"}) {
    const model::TopologyBlock plain = parse_topology(smiles);
    const model::TopologyBlock noted = with_note(smiles);
    for (const SmilesWriteParams& params : {SmilesWriteParams{}, non_canonical(), kekule, all_hydrogens}) {
      EXPECT_EQ(write(noted, params), write(plain, params)) << smiles;
    }
  }
}

// Atom 0 joined to every atom of the path 1-2-...-k: walking from atom 0,
// every path atom after the first closes a ring that atom 0 opened, so k - 1
// rings are open at once.
model::TopologyBlock fan(size_t k) {
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i <= k; ++i)
    atoms.push_back(model::Atom::new_(AtomId(static_cast<uint32_t>(i)), i == 0 ? 0 : 6));
  std::vector<model::Bond> bonds;
  auto add = [&](size_t a, size_t b) {
    bonds.push_back(model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())),
                                      AtomId(static_cast<uint32_t>(a)), AtomId(static_cast<uint32_t>(b)),
                                      model::BondOrder::Single));
  };
  for (size_t i = 1; i <= k; ++i) add(0, i);
  for (size_t i = 1; i < k; ++i) add(i, i + 1);
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

// A ladder of k rungs numbered along its top edge and back along its bottom
// edge: walking from atom 0, every rung but the last is a ring opened on the
// way out and closed on the way back, so k - 1 rings are open at once.
model::TopologyBlock ladder(size_t k) {
  std::vector<model::Atom> atoms;
  for (size_t i = 0; i < 2 * k; ++i) atoms.push_back(model::Atom::new_(AtomId(static_cast<uint32_t>(i)), 6));
  std::vector<model::Bond> bonds;
  auto add = [&](size_t a, size_t b) {
    bonds.push_back(model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())),
                                      AtomId(static_cast<uint32_t>(a)), AtomId(static_cast<uint32_t>(b)),
                                      model::BondOrder::Single));
  };
  const auto bottom = [&](size_t i) { return 2 * k - 1 - i; };
  for (size_t i = 0; i + 1 < k; ++i) {
    add(i, i + 1);
    add(bottom(i), bottom(i + 1));
  }
  for (size_t i = 0; i < k; ++i) add(i, bottom(i));
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

TEST(SmilesWriter, RingClosureDigits) {
  EXPECT_EQ(write(fan(3), non_canonical()), "*12CC1C2");
  const std::string ten = write(fan(11), non_canonical());
  EXPECT_EQ(ten.substr(0, 14), "*123456789%10C");
  const std::string hundred = write(fan(101), non_canonical());
  EXPECT_NE(hundred.find("%99%(100)C"), std::string::npos);
  const std::string most = write(fan(1025), non_canonical());
  EXPECT_NE(most.find("%(1024)C"), std::string::npos);
  EXPECT_EQ(write(fan(1026), non_canonical()),
            "error: Too many rings open at once. SMILES cannot be generated.");
  EXPECT_EQ(write(fan(1026)), "error: Too many rings open at once. SMILES cannot be generated.");
  // A ladder holds one ring open per rung but the last.
  EXPECT_NE(write(ladder(1025), non_canonical()).find("%(1024)"), std::string::npos);
  EXPECT_EQ(write(ladder(1026), non_canonical()),
            "error: Too many rings open at once. SMILES cannot be generated.");
}

TEST(SmilesWriter, Failures) {
  const auto ethanol = parse_topology("CCO");
  SmilesWriteParams rooted;
  rooted.rooted_at_atom = 3;
  const auto out = to_smiles_with_params(DetachedMoleculeView{ethanol}, rooted);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "SMILES serialization failed: root atom index 3 is out of range for 3 atoms");
  EXPECT_EQ(out.error().kind(), "Write");

  EXPECT_EQ(
      write(with_atom_tag(ethanol, 1, ChiralTag::Allene)),
      "error: unsupported SMILES writer branch: allene, generic, or unknown atom stereochemistry is not "
      "modeled by the detached writer");
  const auto wedged = with_bond_stereo(ethanol, 0, BondStereo::None, {}, BondDirection::BeginWedge);
  EXPECT_EQ(write(wedged),
            "error: unsupported SMILES writer branch: unknown, atropisomeric, or non-directional bond "
            "stereochemistry is not modeled by the detached writer");
  // Each refused value alone refuses the molecule; the directions the
  // writer expresses do not, nor do the marks of an unknown configuration,
  // which the text states by writing no mark.
  auto refused = [&](const model::TopologyBlock& t) {
    return write(t).starts_with("error: unsupported SMILES writer branch:");
  };
  for (ChiralTag tag : {ChiralTag::Other, ChiralTag::Tetrahedral, ChiralTag::Allene})
    EXPECT_TRUE(refused(with_atom_tag(ethanol, 1, tag))) << enum_name(tag);
  for (BondDirection d : {BondDirection::BeginWedge, BondDirection::BeginDash})
    EXPECT_TRUE(refused(with_bond_stereo(ethanol, 1, BondStereo::None, {}, d))) << enum_name(d);
  for (BondDirection d : {BondDirection::EndUpRight, BondDirection::EndDownRight})
    EXPECT_FALSE(refused(with_bond_stereo(ethanol, 1, BondStereo::None, {}, d))) << enum_name(d);
  for (BondDirection d : {BondDirection::EitherDouble, BondDirection::Unknown})
    EXPECT_EQ(write(with_bond_stereo(ethanol, 1, BondStereo::None, {}, d)), "CCO") << enum_name(d);
  for (BondStereo s : {BondStereo::AtropCw, BondStereo::AtropCcw})
    EXPECT_TRUE(refused(with_bond_stereo(ethanol, 1, s, {}))) << enum_name(s);
  auto unknown = model::TopologyBlock(ethanol).into_parts();
  unknown.atoms[2].properties.unknown_stereo = true;
  EXPECT_EQ(write(*model::TopologyBlock::from_parts(unknown.atoms, unknown.bonds, {}, {})), "CCO");
  unknown.atoms[2].properties.unknown_stereo = false;
  unknown.bonds[1].unknown_stereo = true;
  EXPECT_EQ(write(*model::TopologyBlock::from_parts(unknown.atoms, unknown.bonds, {}, {})), "CCO");

  auto extension = writer::write_detached_smiles(DetachedMoleculeView{wedged}, {}, true);
  ASSERT_TRUE(extension);
  EXPECT_EQ(extension->smiles, "CCO");

  EXPECT_EQ(write(model::TopologyBlock::empty(), rooted), "");
  SmilesWriteParams kekule;
  kekule.kekule = true;
  EXPECT_EQ(write(parse_topology("c1cccc1"), kekule).substr(0, 41),
            "error: SMILES writer kekulization failed:");
}

// Stereoisomer keys: one text per stereoisomer whatever the stored order,
// another for its mirror image; the candidate is only read.
TEST(SmilesWriter, StereoisomerKeys) {
  const model::properties::MoleculeProperties candidate;
  auto key = [&](const model::TopologyBlock& t) {
    auto text = writer::write_detached_smiles_stereo(t, candidate);
    return text ? *text : "error: " + text.error().message();
  };
  std::mt19937 rng(7);
  for (const char* s :
       {"F[C@H](Cl)Br", "C[C@H]1CC[C@@H](C)CC1", "F/C=C/C(/F)=C\\F", "N[C@@H](C)C(=O)O.[Na+]"}) {
    const auto t = parse_topology(s);
    const auto before = t;
    const std::string first = key(t);
    EXPECT_EQ(first, write(t)) << s;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(key(shuffled(t, rng)), first) << s;
    EXPECT_EQ(t, before) << s;
  }
  EXPECT_NE(key(parse_topology("F[C@H](Cl)Br")), key(parse_topology("F[C@@H](Cl)Br")));
  EXPECT_EQ(key(model::TopologyBlock::empty()), "");
  EXPECT_TRUE(key(with_atom_tag(parse_topology("CCO"), 1, ChiralTag::Allene))
                  .starts_with("error: unsupported SMILES writer branch: allene"));

  model::properties::MoleculeProperties bad_list;
  ASSERT_TRUE(bad_list.props.insert("_StereochemDone", model::properties::PropertyValue::from_bool(true)));
  ASSERT_TRUE(bad_list.props.insert(model::properties::kComputedPropsKey,
                                    model::properties::PropertyValue::from_int(3)));
  auto failed = writer::write_detached_smiles_stereo(parse_topology("CCO"), bad_list);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "PropertyKind");
}

// The molecule with one atom property set.
model::TopologyBlock with_atom_property(const model::TopologyBlock& t, size_t atom, std::string_view key,
                                        model::properties::PropertyValue value) {
  auto parts = model::TopologyBlock(t).into_parts();
  EXPECT_TRUE(parts.atoms[atom].properties.props.insert(key, std::move(value)));
  return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
}

TEST(SmilesWriter, FailuresOfOtherStepsAreTheirCause) {
  // The writer's error names the step; the error of the step that failed is
  // its cause, kept whole.
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    SmilesWriteParams params;
    const char* message;
    const char* cause;
  };
  SmilesWriteParams kekule;
  kekule.kekule = true;
  const auto ethanol = parse_topology("CCO");
  const Case cases[] = {
      {"chiral permutation that is no number",
       with_atom_property(parse_topology("F[Pt@SP1](Cl)(Br)I"), 1, "_chiralPermutation",
                          model::properties::PropertyValue::from_str("x")),
       non_canonical(),
       "source signed property read failed: bad_any_cast reading string PropertyText([120]) as signed int: "
       "invalid decimal character 120 at byte 0",
       "IntegerPropertyError"},
      {"label without a text form",
       with_atom_property(ethanol, 0, "_supplementalSmilesLabel",
                          model::properties::PropertyValue::from_int_vector({1})),
       {},
       "SMILES writer property conversion failed: property value kind IntVector has no verified source "
       "string projection",
       "PropertyProjectionError"},
      {"ring that cannot be kekulized", parse_topology("c1cccc1"), kekule, nullptr, "KekulizeError"},
  };
  for (const Case& c : cases) {
    auto out = writer::write_detached_smiles(DetachedMoleculeView{c.topology}, c.params, false);
    ASSERT_FALSE(out) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(out.error().message(), c.message) << c.name;
    }
    const Error* cause = out.error().cause();
    ASSERT_NE(cause, nullptr) << c.name;
    EXPECT_EQ(cause->type_name(), c.cause) << c.name;
  }
}

TEST(SmilesWriter, NeverChangesTheMolecule) {
  for (const char* s : {"c1ccccc1C(=O)[O-].[Na+]", "F[C@H](Cl)Br", "C1CCC12CC2", "[CH3:5]CO"}) {
    const auto t = parse_topology(s);
    const auto before = t;
    for (bool kekule : {false, true}) {
      for (bool canonical : {false, true}) {
        SmilesWriteParams p;
        p.kekule = kekule;
        p.canonical = canonical;
        p.ignore_atom_map_numbers = true;
        const std::string first = write(t, p);
        EXPECT_EQ(write(t, p), first) << s;
      }
    }
    EXPECT_EQ(t, before) << s;
  }
}

// The walk's ring flags come from the scan's edge marks, from the fragment
// search marking them itself, or from the general bridge search (the
// Kekulé form's path). With nothing aromatic the Kekulé form must give the
// same text, for molecules where each of the first two declines: a ring or
// a branch through a dative bond, which is no edge, and a bond the writer
// edits. Dative bonds written as single keep their donor's hydrogens in
// both forms.
TEST(SmilesWriter, RingFlagsAgreeWhicheverSearchSetsThem) {
  const auto butene = parse_topology("CC=CCC1CCN1");
  const model::TopologyBlock cases[] = {
      parse_topology("CC1CCC(CC)C(C)C1N"),
      parse_topology("N1CC->[Fe]<-NCC1CCO"),
      parse_topology("C1CN->[Cu]2(<-N1)OCC2C"),
      parse_topology("CC(C)N->[Zn]CC1CCC1"),
      with_bond_stereo(butene, 1, BondStereo::Any, {}),
  };
  for (const model::TopologyBlock& t : cases) {
    for (auto [canonical, datives] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
      SmilesWriteParams plain;
      plain.canonical = canonical;
      plain.include_dative_bonds = datives;
      SmilesWriteParams kekule = plain;
      kekule.kekule = true;
      const std::string text = write(t, plain);
      EXPECT_NE(text.substr(0, 6), "error:") << text;
      EXPECT_EQ(write(t, kekule), text) << canonical << datives;
    }
  }
}

TEST(SmilesWriter, OutputOrders) {
  const auto t = parse_topology("OCC.N");
  auto out = writer::write_detached_smiles(DetachedMoleculeView{t}, {}, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->smiles, "CCO.N");
  EXPECT_EQ(out->atom_output_order, (std::vector<size_t>{2, 1, 0, 3}));
  EXPECT_EQ(out->bond_output_order, (std::vector<size_t>{1, 0}));
}

// Parsed and sanitized with the tags kept as written; the nitrogen rules need
// the hybridization that sanitization assigns.
model::TopologyBlock sanitized(std::string_view text) {
  auto done = sanitize::sanitize_mol(parse_topology(text), sanitize::SanitizeOperations::ALL.bits);
  if (!done) {
    ADD_FAILURE() << text << ": " << done.error().message();
    return model::TopologyBlock::empty();
  }
  return std::move(done->topology);
}

TEST(SmilesWriter, OnlyPossibleCentresAreReexpressedForTheWrittenOrder) {
  struct Case {
    const char* smiles;
    bool sanitize;
    size_t root;
    const char* expected;
  };
  // Each root makes the written neighbour order of the tagged atom an odd
  // permutation of the stored one: a re-expressed tag flips, a tag on an atom
  // that cannot be a centre is written as stored.
  const Case cases[] = {
      {"Cl[C@H2]F", false, 2, "F[C@H2]Cl"},              // two hydrogens
      {"Cl[C@](Br)(I)F", false, 4, "F[C@@](Cl)(Br)I"},   // four neighbours
      {"C[N@](CC)CCC", true, 3, "CC[N@](C)CCC"},         // amine outside rings
      {"C[N@](CC)CCC", false, 3, "CC[N@](C)CCC"},        // no hybridization known
      {"CC[N@]1CC1", true, 3, "C1[N@@](CC)C1"},          // three-membered ring
      {"C1C[N@]2CCC1CC2", true, 4, "C1C[N@@]2CCC1CC2"},  // bridgehead
  };
  for (const Case& c : cases) {
    SmilesWriteParams params = non_canonical();
    params.rooted_at_atom = c.root;
    const auto t = c.sanitize ? sanitized(c.smiles) : parse_topology(c.smiles);
    EXPECT_EQ(write_perceived(t, params), c.expected) << c.smiles;
  }
}

// Unsanitized, an atom short of its valence has no radical recorded; the
// text must still say it has no hydrogens, or reading it back adds them.
TEST(SmilesWriter, UnsanitizedAtomsKeepTheirHydrogenCounts) {
  struct Case {
    const char* smiles;
    const char* expected;
  };
  const Case cases[] = {
      {"C[O]", "C[O]"},              // below the default valence
      {"[C]", "[C]"},                // no bonds at all
      {"C[S](C)C", "C[S](C)C"},      // between two listed valences
      {"c1cc[c]cc1", "c1cc[c]cc1"},  // aromatic, below its default
      {"O=[S]=O", "O=S=O"},          // at a listed valence: bare
      {"C[N](C)(C)C", "CN(C)(C)C"},  // past the highest: the reader adds none
      {"[CH2]C", "[CH2]C"},
  };
  for (const Case& c : cases) {
    const auto t = parse_topology(c.smiles);
    EXPECT_EQ(write(t, non_canonical()), c.expected) << c.smiles;
    const std::string canonical = write(t);
    EXPECT_EQ(write(parse_topology(canonical)), canonical) << c.smiles;
  }
}

// A dative bond written as single still gives its donor's ring no
// electrons, so the Kekulé form is the one of the ring as it is.
TEST(SmilesWriter, KekuleFormOfRingsWithDativeBondsWrittenSingle) {
  struct Case {
    const char* smiles;
    const char* expected;
  };
  const Case cases[] = {
      {"c1ccn(->[Fe])cc1", "[Fe][N]1=CC=CC=C1"},
      {"[Fe]<-n1ccc2ccccc2c1.c1ccn(->[Cu])cc1", "[Cu][N]1=CC=CC=C1.[Fe][N]1=CC2=CC=CC=C2C=C1"},
  };
  SmilesWriteParams params;
  params.kekule = true;
  params.include_dative_bonds = false;
  for (const Case& c : cases) EXPECT_EQ(write(sanitized(c.smiles), params), c.expected) << c.smiles;
}

// Without bonds to turn single, the extension writer and the no-dative
// writer keep the valence table taken before the bond edits; with such bonds
// they compute it again. Either way the text is the one written from the
// molecule's own table.
TEST(SmilesWriter, ValencesTakenBeforeTheEditsServeWhereNoBondTurnsSingle) {
  SmilesWriteParams no_dative;
  no_dative.include_dative_bonds = false;
  for (const char* text : {"CC(=O)[O-].[NH4+]", "F/C=C/c1ccccc1", "C[S](=O)(=O)N", "c1ccn(->[Fe])cc1",
                           "[Cu]<-N(C)C", "C[CH2]C", "O=[Cl](=O)O"}) {
    const model::TopologyBlock t = sanitized(text);
    auto own = valence::update_property_cache_lenient(t);
    ASSERT_TRUE(own) << text;
    for (const bool extension : {true, false}) {
      const SmilesWriteParams& params = extension ? SmilesWriteParams{} : no_dative;
      auto computed = writer::write_detached_smiles(DetachedMoleculeView{t}, params, extension);
      auto given =
          writer::write_detached_smiles(DetachedMoleculeView{t, nullptr, nullptr, &*own}, params, extension);
      ASSERT_TRUE(computed && given) << text;
      EXPECT_EQ(computed->smiles, given->smiles) << text << (extension ? " (extension data)" : "");
    }
  }
}

// The Kekulé form of a component whose stereo the writer perceived starts
// from the perceived copy: it must still see the bonds as edited for the text
// and the atom maps hidden from the ranking.
TEST(SmilesWriter, KekuleFormsOfPerceivedComponents) {
  struct Case {
    const char* smiles;
    bool ignore_maps;
    bool datives;
    const char* expected;
  };
  const Case cases[] = {
      {"[CH3:3][C@H](O)c1ccccc1", true, true, "[CH3:3][C@H](O)C1=CC=CC=C1"},
      {"[CH3:3][C@H](O)c1ccccc1.[Na+]", true, true, "[CH3:3][C@H](O)C1=CC=CC=C1.[Na+]"},
      {"C[C@H](O)c1ccn(->[Fe])cc1", false, false, "C[C@H](O)C1=CC=[N]([Fe])C=C1"},
      {"C[C@H](O)c1ccn(->[Fe])cc1.[Na+].[Cl-]", false, false, "C[C@H](O)C1=CC=[N]([Fe])C=C1.[Cl-].[Na+]"},
  };
  for (const Case& c : cases) {
    SmilesWriteParams params;
    params.kekule = true;
    params.ignore_atom_map_numbers = c.ignore_maps;
    params.include_dative_bonds = c.datives;
    EXPECT_EQ(write(sanitized(c.smiles), params), c.expected) << c.smiles;
  }
}

TEST(SmilesWriter, LongChainsAndRingsNeedNoDeepCallStack) {
  const std::string chain(200000, 'C');
  EXPECT_EQ(write(parse_topology(chain), non_canonical()), chain);
  const std::string short_chain(2000, 'C');
  EXPECT_EQ(write(parse_topology(short_chain)), short_chain);
  const std::string ring = "C1" + std::string(99998, 'C') + "C1";
  EXPECT_EQ(write(parse_topology(ring), non_canonical()), ring);
  const std::string small_ring = "C1" + std::string(998, 'C') + "C1";
  EXPECT_EQ(write(parse_topology(small_ring)), small_ring);
}

}  // namespace
}  // namespace brevantis::smiles
