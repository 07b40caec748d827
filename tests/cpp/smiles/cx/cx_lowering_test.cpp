/*
 * Parses SMILES text with a CX block behind it and checks what the block's records become in the
 * finished molecule: properties, a conformer, stereo groups, substance groups and link nodes. The
 * tests go through parse_smiles, so reading and lowering run together, and small helpers read
 * properties back as text. The later tests pin the refusals with their exact messages, and what a
 * lenient parse keeps of a bad block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/properties/property_string.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::smiles {
namespace {

// A failed parse is recorded as a test failure but does not stop the test, because ASSERT macros
// cannot be used in a function that returns a value; the caller goes on with an empty molecule.
MoleculeParts parse(std::string_view text, bool strict = true) {
  SmilesParseParams params;
  params.strict_cxsmiles = strict;
  auto parsed = parse_smiles(text, params, false);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message());
  return parsed ? std::move(*parsed) : MoleculeParts{};
}

std::string text_prop(const model::properties::PropertyStore& props, std::string_view key) {
  const auto* v = props.get(key);
  return v ? model::properties::property_string::property_value_text(*v) : "<none>";
}

std::string atom_prop(const MoleculeParts& p, size_t atom, std::string_view key) {
  return text_prop(p.topology.atoms()[atom].properties.props, key);
}

TEST(CxLowering, BlockNameAndKeptText) {
  const auto p = parse("CC |$A;B$| ethane");
  EXPECT_EQ(atom_prop(p, 0, "atomLabel"), "A");
  EXPECT_EQ(text_prop(p.properties.props, "_CXSMILES_Data"), "|$A;B$|");
  EXPECT_EQ(p.properties.name->view(), "ethane");
  // A lenient parse drops a block it cannot read, and takes no name.
  const auto lenient = parse("CC |$A;B$ ethane", false);
  EXPECT_EQ(atom_prop(lenient, 0, "atomLabel"), "<none>");
  EXPECT_EQ(text_prop(lenient.properties.props, "_CXSMILES_Data"), "");
  EXPECT_FALSE(lenient.properties.name);
}

TEST(CxLowering, AtomLevelRecords) {
  const auto p = parse("C[CH]C* |(1,2,;3,4,;;),$_AP1;;;Pol_p$,$_AV:;v$,^1:1,atomProp:0.p.x y|");
  ASSERT_EQ(p.coordinates.conformers_3d.size(), 1u);
  const auto& c = p.coordinates.conformers_3d[0];
  // The empty third numbers read as height 0, so the conformer is flat although it sits in
  // conformers_3d. The flag tells the two apart, not the list.
  EXPECT_FALSE(c.is_3d);
  EXPECT_EQ(c.coordinates[1], (model::Point3D{3, 4, 0}));
  EXPECT_EQ(p.coordinates.source_coordinate_dim, model::CoordinateDimension::ThreeD);
  EXPECT_EQ(atom_prop(p, 0, "atomLabel"), "_AP1");
  // The "_p" ending is cut off and the rest goes to dummyLabel instead of atomLabel.
  EXPECT_EQ(atom_prop(p, 3, "dummyLabel"), "Pol");
  EXPECT_EQ(atom_prop(p, 3, "atomLabel"), "<none>");
  EXPECT_EQ(atom_prop(p, 1, "molFileValue"), "v");
  EXPECT_EQ(p.topology.atoms()[1].properties.radical_electrons, 1);
  EXPECT_EQ(atom_prop(p, 0, "p"), "x y");
  // The mark of a polymer or modification end replaces a label given before.
  const auto relabelled = parse("*CC* |$R;;;X$,$;;;Mod_p$|");
  EXPECT_EQ(atom_prop(relabelled, 0, "atomLabel"), "R");
  EXPECT_EQ(atom_prop(relabelled, 3, "atomLabel"), "<none>");
  EXPECT_EQ(atom_prop(relabelled, 3, "dummyLabel"), "Mod");
}

TEST(CxLowering, BondRecordsFollowTextOrderWithRingClosures) {
  // Text bond order: C0-C1 (0), C1-C2 (1), ring bond C2-C0 (2), C2-N3 (3).
  const auto p = parse("C1CC1N[Fe] |C:3.4,wU:1.1|");
  const auto& bonds = p.topology.bonds();
  // C:3.4 means atom 3 and bond 4, which is N3-Fe4 because the ring closure has already taken
  // number 2. The atom named in the record becomes the begin of the dative bond. Searching by
  // order avoids relying on the bond's place in the topology.
  const auto dative = std::find_if(bonds.begin(), bonds.end(),
                                   [](const model::Bond& b) { return b.order == model::BondOrder::Dative; });
  ASSERT_NE(dative, bonds.end());
  EXPECT_EQ(dative->begin.value, 3u);
  EXPECT_EQ(dative->end.value, 4u);
  // The drawn mark stays as the bond's configuration; once the centre has
  // its tag the bond no longer carries the wedge direction.
  const auto wedged = std::find_if(bonds.begin(), bonds.end(), [](const model::Bond& b) {
    return b.properties.get("_MolFileBondCfg") != nullptr;
  });
  ASSERT_NE(wedged, bonds.end());
  EXPECT_EQ(wedged->begin.value, 1u);
  EXPECT_EQ(text_prop(wedged->properties, "_MolFileBondCfg"), "1");
  EXPECT_EQ(wedged->direction, model::BondDirection::None);
}

TEST(CxLowering, StereoGroupsMergeByKindAndNumber) {
  const auto p = parse("C[C@H](F)[C@H](Cl)[C@@H](O)Br |o1:1,o1:3,&1:5|");
  const auto& groups = p.topology.stereo_groups();
  // The two o1 records join into one group with atoms 1 and 3. The &1 record has the same number
  // but another kind, so it stays separate.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].kind, model::StereoGroupKind::Or);
  EXPECT_EQ(groups[0].atoms, (std::vector<AtomId>{AtomId(1), AtomId(3)}));
  EXPECT_EQ(groups[0].id, 1u);
  EXPECT_EQ(groups[1].kind, model::StereoGroupKind::And);
}

TEST(CxLowering, SubstanceGroupsAndHierarchy) {
  const auto p = parse("CCCC |SgD:0,5:name:42::::,Sg:n:1,2:n:ht:::,SgH:0:1|");
  const auto& groups = p.topology.substance_groups();
  ASSERT_EQ(groups.size(), 2u);
  // CCCC has atoms 0 to 3, so the listed atom 5 is dropped without failing the parse.
  EXPECT_EQ(groups[0].atoms, (std::vector<AtomId>{AtomId(0)}));
  EXPECT_EQ(text_prop(groups[0].props, "FIELDNAME"), "name");
  EXPECT_EQ(text_prop(groups[0].props, "QUERYOP"), "<none>");
  const auto& sru = groups[1];
  EXPECT_EQ(sru.kind.code, model::SubstanceGroupKindCode::StructuralRepeatUnit);
  EXPECT_EQ(text_prop(sru.props, "CONNECT"), "HT");
  // The block leaves the crossing bonds empty, so they come from the atoms: bonds 0 and 2 join
  // atoms 1 and 2 to the rest of the chain.
  EXPECT_EQ(sru.head_crossing_bonds, (std::vector<BondId>{BondId(0)}));
  EXPECT_EQ(sru.crossing_bond_correspondence, (std::vector<BondId>{BondId(0), BondId(2)}));
  EXPECT_EQ(sru.parent, SubstanceGroupId(0));
  EXPECT_EQ(text_prop(sru.props, "PARENT"), "1");
}

TEST(CxLowering, LinkNodesAndVariableAttachments) {
  const auto p = parse("*CC(C)O |LN:1:1.3,m:0:2.3|");
  // The stored texts count atoms from one. Atom 1 repeats 1 to 3 times and has neighbours 0 and 2,
  // giving the two pairs "2 1" and "2 3"; below, attachment atoms 2 and 3 become "(2 3 4)", a
  // count and then the atoms.
  EXPECT_EQ(text_prop(p.properties.props, "_molLinkNodes"), "1 3 2 2 1 2 3");
  EXPECT_EQ(text_prop(p.topology.bonds()[0].properties, "_MolFileBondEndPts"), "(2 3 4)");
}

struct Refused {
  std::string_view text;
  std::string_view message;
};

TEST(CxLowering, RefusalsAndInconsistenciesFailTheParse) {
  // Several rows are well-formed text that does not fit the molecule: atom 2 is no end of bond 0,
  // bond 0 gets both an up and a down wedge, and a link node without named outer atoms sits on an
  // atom with three neighbours. The byte offset counts from the opening bar, not from the start of
  // the SMILES.
  const Refused cases[] = {
      {"CC |$M_p;$|",
       "unsupported CX record: CX special query-atom labels require a QueryGraph and are not representable "
       "in a "
       "concrete Molecule"},
      {"CC |$A$,u:0|",
       "unsupported CX record: CX atom-query records require a QueryGraph and are not representable in a "
       "concrete Molecule"},
      {"CCC |C:2.0|", "invalid CX extension: failure parsing CXSMILES extensions"},
      {"CCC |wU:0.0,wD:1.0|", "invalid CX extension: failure parsing CXSMILES extensions"},
      {"CC(C)C |LN:1:1.3|", "invalid CX extension: failure parsing CXSMILES extensions"},
      {"CC |o1:0,o1:0|", "Duplicate atom in StereoGroup"},
      {"CC |SgD:0:a:b::::,SgD:1:c:d::::,SgH:0:5|",
       "invalid CX extension: child id references non-existent SGroup"},
      {"CC |$A;B$", "invalid CX extension: failure parsing CXSMILES extensions at byte 6"},
      {"CCO ethanol", "<named>"},
  };
  for (const auto& c : cases) {
    SmilesParseParams params;
    // "<named>" is a marker, not an expected message: it selects the run in which a trailing name
    // may not be read.
    if (c.message == "<named>") {
      params.parse_name = false;
      auto parsed = parse_smiles(c.text, params, false);
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().message(),
                "invalid CX extension: CXSMILES extension does not start with | and parseName=false");
      continue;
    }
    auto parsed = parse_smiles(c.text, params, false);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message(), c.message) << c.text;
  }
}

TEST(CxLowering, RepeatedStereoAtomAppliesTheClosedRecordsAndTakesNoName) {
  SmilesParseParams lenient;
  lenient.strict_cxsmiles = false;
  // Labels read before the repeated atom survive a lenient parse, while the name behind the block
  // is lost. The same text with default parameters is refused outright.
  auto parsed = parse_smiles("CCC |$A;;$,&1:0,&1:0| name", lenient, false);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(atom_prop(*parsed, 0, "atomLabel"), "A");
  EXPECT_FALSE(parsed->properties.name);
  EXPECT_FALSE(parse_smiles("CCC |$A;;$,&1:0,&1:0| name", {}, false));
}

}  // namespace
}  // namespace brevantis::smiles
