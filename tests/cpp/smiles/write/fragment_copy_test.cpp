/*
 * Parses small molecules, edits their atoms, bonds and groups as WriterRows, and checks what
 * fragments copied out of those rows hold or which error they give. A selection goes in as source
 * atom numbers together with a mask as long as the source's atom count, and the copy numbers its
 * atoms and bonds from 0 in source order. The earlier tests compare with expected values written
 * out by hand, while the last two compare one way of copying with another on the same rows. Tests
 * that work on components wrap the rows in IndexedRows, which has to happen after the edits
 * because the index is built from the rows as they then stand.
 */
#include "model/properties/property_errors.hpp"
#include "smiles/write/fragment_copy.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "writer_fixtures.hpp"

namespace brevantis::smiles::writer {
namespace {

using model::BondStereo;
using model::ChiralTag;
using model::StereoGroup;
using model::StereoGroupKind;
using model::SubstanceGroup;
using stereo::potential_stereo::kRingStereoAtomsKey;

// The result is indexed by source atom number, so mask_of(4, {3}) gives 0, 0, 0, 1. The order of
// the list and repeats in it make no difference, but each atom must be below atom_count because
// the write is not range checked.
std::vector<uint8_t> mask_of(size_t atom_count, const std::vector<size_t>& atoms) {
  std::vector<uint8_t> mask(atom_count, 0);
  for (size_t a : atoms) mask[a] = 1;
  return mask;
}

// Unwraps the result of new_ without a check, so the members passed must be ones new_ accepts. The
// fixed id 3 and write_id 7 differ from the default positions a copy would count out, which lets
// the tests see that both numbers are carried over.
StereoGroup group(StereoGroupKind kind, std::vector<AtomId> atoms, std::vector<BondId> bonds) {
  StereoGroup g = *StereoGroup::new_(kind, std::move(atoms), std::move(bonds));
  g.id = 3;
  g.write_id = 7;
  return g;
}

// Tests that fill a list give each group the id of its position in that list, and parent names
// another group by that same id. Bonds, parent atoms and attachment points stay as new_ leaves
// them, so a case that needs them sets them itself.
SubstanceGroup sgroup(size_t id, std::vector<AtomId> atoms, std::optional<size_t> parent = std::nullopt) {
  SubstanceGroup g = SubstanceGroup::new_(SubstanceGroupId(id), {});
  g.atoms = std::move(atoms);
  if (parent) g.parent = SubstanceGroupId(*parent);
  return g;
}

// Success becomes a word too, so a copy that was expected to fail shows up as a readable mismatch
// instead of an access to an error that is not there.
std::string error_text(const std::expected<FragmentCopy, SmilesError>& copy) {
  return copy ? std::string("copied") : copy.error().message();
}

// The rows' components, indexed.
struct IndexedRows {
  // The three members describe the same rows: components and index hold numbers that refer to this
  // rows object, so calls pass indexed.rows along with indexed.index. Changing the rows afterwards
  // would leave the other two out of step.
  WriterRows rows;
  Components components;
  ComponentIndex index;

  explicit IndexedRows(WriterRows r) : rows(std::move(r)) {
    // The components come first because the index is built from them as well as from the rows.
    components = connected_components(rows.adjacency(), rows.atoms.size());
    index.build(rows, components);
  }
};

// Bonds of "CC(F)C.CN": 0 C0-C1, 1 C1-F2, 2 C1-C3, 3 C4-N5. Asked of the
// first component.
TEST(FragmentCopy, ComponentTouchesStereo) {
  // Atoms are C0 C1 F2 C3 in the first component and C4 N5 in the second, so bonds 0 to 2 are
  // inside the component asked about and bond 3 is outside.
  const model::TopologyBlock topology = testing::parse_topology("CC(F)C.CN");
  struct Case {
    const char* name;
    std::function<void(WriterRows&)> edit;
    bool touches;
  };
  // A label counts only if it states a configuration: the tag Other and the bond stereo Any leave
  // the answer false. Groups count by their members, even when other members lie elsewhere, as
  // with the substance group on atoms 4 and 2.
  const std::vector<Case> cases{
      {"plain atoms and bonds", [](WriterRows&) {}, false},
      {"chiral tag", [](WriterRows& r) { r.edit_atoms()[1].properties.chiral_tag = ChiralTag::TetrahedralCw; },
       true},
      {"chiral tag Other", [](WriterRows& r) { r.edit_atoms()[1].properties.chiral_tag = ChiralTag::Other; },
       false},
      {"bond stereo inside", [](WriterRows& r) { r.edit_bonds()[2].stereo = BondStereo::Trans; }, true},
      {"bond stereo Any", [](WriterRows& r) { r.edit_bonds()[2].stereo = BondStereo::Any; }, false},
      {"bond stereo in the other component", [](WriterRows& r) { r.edit_bonds()[3].stereo = BondStereo::Trans; },
       false},
      {"substance group atom", [](WriterRows& r) { r.substance_groups = {sgroup(0, {AtomId(4), AtomId(2)})}; },
       true},
      {"substance group parent atom",
       [](WriterRows& r) {
         // The group's own atom 4 is in the other component, so parent atom 3 alone makes the
         // answer true.
         SubstanceGroup g = sgroup(0, {AtomId(4)});
         g.parent_atoms = {AtomId(3)};
         r.substance_groups = {g};
       },
       true},
      {"substance group reaching in by a bond and an attachment point",
       [](WriterRows& r) {
         // Bond 0 and the attachment point on atom 0 are both inside, yet they do not count for a
         // substance group; its atoms and parent atoms do. A stereo group differs, since its bond
         // 2 alone is enough in a case below.
         SubstanceGroup g = sgroup(0, {AtomId(4)});
         g.bonds = {BondId(0)};
         g.attach_points = {model::SGroupAttachPoint{AtomId(0), std::nullopt, {}, {}}};
         r.substance_groups = {g};
       },
       false},
      {"stereo group atom", [](WriterRows& r) { r.stereo_groups = {group(StereoGroupKind::Or, {AtomId(1)}, {})}; },
       true},
      {"stereo group bond", [](WriterRows& r) { r.stereo_groups = {group(StereoGroupKind::Or, {}, {BondId(2)})}; },
       true},
      {"stereo group in the other component",
       [](WriterRows& r) { r.stereo_groups = {group(StereoGroupKind::Or, {AtomId(4)}, {BondId(3)})}; }, false},
  };
  for (const Case& c : cases) {
    WriterRows rows = WriterRows::from_block(topology);
    // The edit has to come before IndexedRows, which takes its own copy of the rows and indexes
    // the groups found in it.
    c.edit(rows);
    const IndexedRows indexed(rows);
    EXPECT_EQ(component_touches_stereo(indexed.rows, indexed.index, 0), c.touches) << c.name;
  }
}

// "CCO.[Na+]" with groups around the sodium, atom 3.
TEST(FragmentCopy, OneAtomKeepsItsGroupsAndDropsComputedProperties) {
  const model::TopologyBlock topology = testing::parse_topology("CCO.[Na+]");
  WriterRows rows = WriterRows::from_block(topology);
  model::properties::PropertyStore& props = rows.edit_atoms()[3].properties.props;
  // One plain and one computed property on the same atom, so the copy has to tell them apart by
  // how they were set and not by the atom they are on.
  ASSERT_TRUE(props.insert("note", model::properties::PropertyValue::from_int(1)));
  ASSERT_TRUE(props.set_computed("_CIPCode", model::properties::PropertyValue::from_int(2)));
  // The sodium copy keeps two of these four. The first loses atom 1 and keeps atom 3 as copy atom
  // 0; the second is dropped because its only bond is left out, although its atom stays; the third
  // had no members to lose and is kept; the fourth loses its only atom and is dropped.
  rows.stereo_groups = {group(StereoGroupKind::Or, {AtomId(1), AtomId(3)}, {}),
                        group(StereoGroupKind::And, {AtomId(3)}, {BondId(0)}),
                        *StereoGroup::new_(StereoGroupKind::And, {}, {}),
                        group(StereoGroupKind::Absolute, {AtomId(1)}, {})};
  // Only group 0 survives. Group 1 also holds atom 2, which is not selected, and a substance group
  // is dropped whole instead of being trimmed as a stereo group is; group 2 lies inside but goes
  // with its parent 1.
  rows.substance_groups = {sgroup(0, {AtomId(3)}), sgroup(1, {AtomId(2), AtomId(3)}), sgroup(2, {AtomId(3)}, 1)};
  const std::vector<size_t> sodium{3};
  auto copy = copy_selected_submolecule(rows, sodium, mask_of(4, sodium));
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(copy->source_atoms, std::vector<size_t>{3});
  EXPECT_TRUE(copy->source_bonds.empty());
  const model::TopologyBlock& t = copy->topology;
  ASSERT_EQ(t.atom_count(), 1u);
  EXPECT_EQ(t.atoms()[0].element, 11);
  EXPECT_TRUE(t.atoms()[0].properties.props.contains("note"));
  EXPECT_FALSE(t.atoms()[0].properties.props.contains("_CIPCode"));
  // The list of computed names must be emptied along with the values, or it would name a property
  // the atom no longer has.
  EXPECT_TRUE(t.atoms()[0].properties.props.computed_names()->empty());

  ASSERT_EQ(t.stereo_groups().size(), 2u);
  EXPECT_EQ(t.stereo_groups()[0].kind, StereoGroupKind::Or);
  EXPECT_EQ(t.stereo_groups()[0].atoms, std::vector<AtomId>{AtomId(0)});
  EXPECT_EQ(t.stereo_groups()[0].id, 3u);
  EXPECT_EQ(t.stereo_groups()[0].write_id, 7u);
  EXPECT_TRUE(t.stereo_groups()[1].atoms.empty());
  ASSERT_EQ(t.substance_groups().size(), 1u);
  EXPECT_EQ(t.substance_groups()[0].atoms, std::vector<AtomId>{AtomId(0)});
}

// "CC(C)=CCl": atoms C0 C1 C2 C3 Cl4; bonds 0 C0-C1, 1 C1-C2, 2 C1=C3,
// 3 C3-Cl4. The double bond refers to C0 and Cl4.
TEST(FragmentCopy, DoubleBondReferencesLostOrReplaced) {
  const model::TopologyBlock topology = testing::parse_topology("CC(C)=CCl");
  struct Case {
    const char* name;
    BondStereo stereo;
    std::vector<size_t> selection;
    BondStereo copied;
    // These are atom numbers in the copy, while selection uses source numbers.
    std::vector<AtomId> references;
  };
  // Without C0, the other neighbour of C1 takes its place. C2 is on the opposite side of the
  // double bond, so Cis to C0 means Trans to C2 and the label flips. In that copy C1 C2 C3 Cl4
  // become 0 1 2 3, which gives the references 1 and 3. C3 has no second neighbour to replace Cl4,
  // so there the label and the references are both cleared.
  const std::vector<Case> cases{
      {"both kept, Z read as Cis", BondStereo::Z, {0, 1, 2, 3, 4}, BondStereo::Cis, {AtomId(0), AtomId(4)}},
      {"both kept, E read as Trans", BondStereo::E, {0, 1, 2, 3, 4}, BondStereo::Trans, {AtomId(0), AtomId(4)}},
      {"C0 replaced by C2 flips Cis", BondStereo::Cis, {1, 2, 3, 4}, BondStereo::Trans, {AtomId(1), AtomId(3)}},
      {"C0 replaced by C2 flips Z", BondStereo::Z, {1, 2, 3, 4}, BondStereo::Trans, {AtomId(1), AtomId(3)}},
      {"C0 replaced by C2 flips Trans", BondStereo::Trans, {1, 2, 3, 4}, BondStereo::Cis, {AtomId(1), AtomId(3)}},
      {"Cl4 has no stand-in", BondStereo::Cis, {0, 1, 2, 3}, BondStereo::None, {}},
  };
  for (const Case& c : cases) {
    WriterRows rows = WriterRows::from_block(topology);
    model::Bond& bond = rows.edit_bonds()[2];
    bond.stereo = c.stereo;
    bond.stereo_atoms = {AtomId(0), AtomId(4)};
    auto copy = copy_selected_submolecule(rows, c.selection, mask_of(5, c.selection));
    ASSERT_TRUE(copy) << c.name << ": " << copy.error().message();
    // Selections are listed in ascending order, so a front other than 0 means C0 is left out. Bond
    // 0 (C0-C1) then goes with it and the double bond moves from 2 to 1.
    const size_t double_bond = c.selection.front() == 0 ? 2 : 1;
    EXPECT_EQ(copy->topology.bonds()[double_bond].stereo, c.copied) << c.name;
    EXPECT_EQ(copy->topology.bonds()[double_bond].stereo_atoms, c.references) << c.name;
  }
}

// "OCC(C)CO.N": atoms O0 C1 C2 C3 C4 O5 N6; bonds 0 O0-C1, 1 C1-C2,
// 2 C2-C3, 3 C2-C4, 4 C4-O5. Copy ids follow source order, whatever the
// order of the selection, and only atoms with a bond inside it are copied.
TEST(FragmentCopy, SeveralAtomsCopyTheBondsInsideTheSelection) {
  const model::TopologyBlock topology = testing::parse_topology("OCC(C)CO.N");
  WriterRows rows = WriterRows::from_block(topology);
  // Source bond 2 gets a computed property and source bond 3 a plain one; in the copy they are
  // bonds 1 and 2, where the first property must be gone and the second present.
  ASSERT_TRUE(rows.edit_bonds()[2].properties.set_computed("seen", model::properties::PropertyValue::from_int(1)));
  ASSERT_TRUE(rows.edit_bonds()[3].properties.insert("kept", model::properties::PropertyValue::from_int(1)));
  // Three of the five are kept. The first is trimmed to atom 2, the third to bond 3, and the
  // memberless fourth stays. The second loses its only bond 4 and goes even though atom 2 is
  // copied, and the fifth loses its only atom 6.
  rows.stereo_groups = {group(StereoGroupKind::Or, {AtomId(2), AtomId(6)}, {}),
                        group(StereoGroupKind::And, {AtomId(2)}, {BondId(4)}),
                        group(StereoGroupKind::And, {}, {BondId(4), BondId(3)}),
                        *StereoGroup::new_(StereoGroupKind::Absolute, {}, {}),
                        group(StereoGroupKind::Absolute, {AtomId(6)}, {})};
  // Group 1 reaches past the selection; 2 and 3 hang below it; 4 is whole
  // and its parent 0 too.
  rows.substance_groups = {sgroup(0, {AtomId(2), AtomId(3)}), sgroup(1, {AtomId(3), AtomId(6)}),
                           sgroup(2, {AtomId(3)}, 1), sgroup(3, {AtomId(2)}, 2), sgroup(4, {AtomId(4)}, 0)};
  // Atom 6 is selected and set in the mask but has no bond to another selected atom, so it is left
  // out. Atoms 1 2 3 4 become 0 1 2 3, and bonds 1 2 3, whose ends are both selected, become 0 1
  // 2.
  const std::vector<size_t> selection{4, 2, 3, 6, 1};
  auto copy = copy_selected_submolecule(rows, selection, mask_of(7, selection));
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(copy->source_atoms, (std::vector<size_t>{1, 2, 3, 4}));
  EXPECT_EQ(copy->source_bonds, (std::vector<size_t>{1, 2, 3}));
  const model::TopologyBlock& t = copy->topology;
  EXPECT_EQ(t.bonds()[0].begin, AtomId(0));
  EXPECT_EQ(t.bonds()[2].end, AtomId(3));
  EXPECT_FALSE(t.bonds()[1].properties.contains("seen"));
  EXPECT_TRUE(t.bonds()[2].properties.contains("kept"));

  ASSERT_EQ(t.stereo_groups().size(), 3u);
  EXPECT_EQ(t.stereo_groups()[0].atoms, std::vector<AtomId>{AtomId(1)});
  EXPECT_EQ(t.stereo_groups()[1].bonds, std::vector<BondId>{BondId(2)});
  EXPECT_EQ(t.stereo_groups()[1].id, 3u);
  EXPECT_TRUE(t.stereo_groups()[2].atoms.empty());

  // Dropping passes down the parent chain: group 1 holds atom 6, group 2 has parent 1 and group 3
  // has parent 2, so all three go. Groups 0 and 4 are left, and 4 is renumbered to 1 while its
  // parent link still leads to 0.
  ASSERT_EQ(t.substance_groups().size(), 2u);
  EXPECT_EQ(t.substance_groups()[0].atoms, (std::vector<AtomId>{AtomId(1), AtomId(2)}));
  EXPECT_EQ(t.substance_groups()[1].id, SubstanceGroupId(1));
  EXPECT_EQ(t.substance_groups()[1].parent, SubstanceGroupId(0));
  EXPECT_EQ(t.substance_groups()[1].atoms, std::vector<AtomId>{AtomId(3)});

  // Atoms 0 and 6 have no bond between them: nothing is copied.
  const std::vector<size_t> apart{0, 6};
  // This is a success with an empty topology, not an error. A selection of one atom is treated
  // differently: the lone sodium above is copied although it has no bonds.
  auto empty = copy_selected_submolecule(rows, apart, mask_of(7, apart));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->topology.atom_count(), 0u);
  EXPECT_TRUE(empty->source_atoms.empty());
}

// Builds an order with a single entry, whose target is the only thing the tests vary. Used both to
// set the source order and, with the renumbered target, as the value expected in the copy.
model::TemplateAttachmentOrder attachment_to(size_t target) {
  return *model::TemplateAttachmentOrder::new_({model::TemplateAttachment{AtomId(target), "1"}});
}

// An atom's attachment order names other atoms by number, so the copy has to rewrite those
// numbers. For the first selection atoms 0 to 2 keep their numbers and the target stays 1.
TEST(FragmentCopy, TemplateAttachmentOrdersFollowTheCopy) {
  const model::TopologyBlock topology = testing::parse_topology("CCO.[Na+]");
  const std::vector<size_t> ethanol{0, 1, 2};
  WriterRows rows = WriterRows::from_block(topology);
  rows.edit_atoms()[2].properties.rare_for_edit().template_attachment_order = attachment_to(1);
  rows.edit_atoms()[3].properties.rare_for_edit().template_attachment_order = attachment_to(3);
  auto copy = copy_selected_submolecule(rows, ethanol, mask_of(4, ethanol));
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(copy->topology.atoms()[2].properties.rare().template_attachment_order, attachment_to(1));
  // The sodium's order points at the sodium itself, so its target must change from 3 to 0 together
  // with the atom.
  const std::vector<size_t> sodium{3};
  auto alone = copy_selected_submolecule(rows, sodium, mask_of(4, sodium));
  ASSERT_TRUE(alone) << alone.error().message();
  EXPECT_EQ(alone->topology.atoms()[0].properties.rare().template_attachment_order, attachment_to(0));
}

// The texts a user sees when a copy cannot be made.
TEST(FragmentCopy, FailuresOfTheRowByRowCopy) {
  const model::TopologyBlock topology = testing::parse_topology("CC=CC.[Na+]");
  const std::vector<size_t> butene{0, 1, 2, 3};
  const std::vector<size_t> sodium{4};
  struct Case {
    const char* name;
    std::function<void(WriterRows&)> edit;
    // Points at one of the two lists above, which must outlive the cases.
    const std::vector<size_t>* selection;
    std::string message;
  };
  // The messages are compared whole, so a change of wording in any layer that adds to the text
  // shows here.
  const std::vector<Case> cases{
      {"Cis without reference atoms", [](WriterRows& r) { r.edit_bonds()[1].stereo = BondStereo::Cis; },
       &butene,
       "SMILES writer stereochemistry preparation failed: bond property operation failed: CIS/TRANS bond "
       "stereo "
       "requires two reference atoms"},
      {"attachment to an atom left out",
       [](WriterRows& r) {
         r.edit_atoms()[3].properties.rare_for_edit().template_attachment_order = attachment_to(4);
       },
       &butene,
       "SMILES writer stereochemistry preparation failed: atom 3 template attachment remap failed: template "
       "attachment entry 0 loses referenced atom 4"},
      {"lone atom's attachment to an atom left out",
       [](WriterRows& r) {
         // The text for a lone atom goes straight to the attachment entry, without the "atom 3
         // template attachment remap failed" step that the case with several atoms has.
         r.edit_atoms()[4].properties.rare_for_edit().template_attachment_order = attachment_to(0);
       },
       &sodium,
       "SMILES writer stereochemistry preparation failed: template attachment entry 0 loses referenced atom "
       "0"},
  };
  for (const Case& c : cases) {
    WriterRows rows = WriterRows::from_block(topology);
    c.edit(rows);
    EXPECT_EQ(error_text(copy_selected_submolecule(rows, *c.selection, mask_of(5, *c.selection))), c.message)
        << c.name;
  }
  // A stereo group that cannot be rebuilt keeps its own error kind.
  WriterRows rows = WriterRows::from_block(topology);
  // The second atom 1 is pushed after group() has built a valid group and unwrapped it. Passing
  // the duplicate to group() would put the failure in the helper instead of in the copy.
  StereoGroup twice = group(StereoGroupKind::Or, {AtomId(1)}, {});
  twice.atoms.push_back(AtomId(1));
  rows.stereo_groups = {twice};
  auto copy = copy_selected_submolecule(rows, butene, mask_of(5, butene));
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().kind(), "StereoGroup");
}

// Where the selection carries nothing the two methods treat apart (E and Z
// labels, groups reaching out of it), both give the same rows.
TEST(FragmentCopy, RemovalCopyMatchesTheRowByRowCopy) {
  struct Case {
    const char* smiles;
    std::vector<size_t> selection;
    std::function<void(WriterRows&)> edit;
  };
  // Each selection is one whole component, placed before, after or between others. When something
  // precedes it all numbers shift, as in the last case, where atoms 1 to 6 become 0 to 5.
  const std::vector<Case> cases{
      {"CC(N)C(=O)O.Cl", {0, 1, 2, 3, 4, 5}, [](WriterRows&) {}},
      {"Cl.N[C@@H](C)C(=O)O", {1, 2, 3, 4, 5, 6}, [](WriterRows&) {}},
      {"F/C=C/C.C/C=C\\C", {0, 1, 2, 3},
       [](WriterRows& r) {
         // Trans is used here because the row by row copy rewrites E and Z as Trans and Cis, which
         // would make the two results differ.
         model::Bond& b = r.edit_bonds()[1];
         b.stereo = BondStereo::Trans;
         b.stereo_atoms = {AtomId(0), AtomId(3)};
       }},
      {"O.C[C@H](O)[C@@H](C)N.C", {1, 2, 3, 4, 5, 6},
       [](WriterRows& r) {
         // Every reference stays inside atoms 1 to 6: the stereo group on 2 and 4, the nested
         // substance groups on 5 and 6, and the attachment from 6 to 4. A group reaching atom 0 or
         // 7 would fall under the differences this test keeps out.
         r.stereo_groups = {group(StereoGroupKind::Or, {AtomId(2), AtomId(4)}, {})};
         r.substance_groups = {sgroup(0, {AtomId(5), AtomId(6)}), sgroup(1, {AtomId(6)}, 0)};
         ASSERT_TRUE(r.edit_atoms()[2].properties.props.set_computed("_CIPCode", model::properties::PropertyValue::from_int(1)));
         ASSERT_TRUE(r.edit_atoms()[4].properties.props.insert("note", model::properties::PropertyValue::from_int(2)));
         r.edit_atoms()[6].properties.rare_for_edit().template_attachment_order = attachment_to(4);
       }},
  };
  for (const Case& c : cases) {
    const model::TopologyBlock topology = testing::parse_topology(c.smiles);
    WriterRows rows = WriterRows::from_block(topology);
    c.edit(rows);
    const std::vector<uint8_t> mask = mask_of(topology.atom_count(), c.selection);
    // Both copies start from the same edited rows; the removal copy is told the selection by the
    // mask alone, so the mask and the list must name the same atoms.
    auto fast = copy_selected_submolecule(rows, c.selection, mask);
    auto removal = copy_selection_by_removal(rows, mask);
    ASSERT_TRUE(fast) << c.smiles << ": " << fast.error().message();
    ASSERT_TRUE(removal) << c.smiles << ": " << removal.error().message();
    EXPECT_EQ(fast->source_atoms, removal->source_atoms) << c.smiles;
    EXPECT_EQ(fast->source_bonds, removal->source_bonds) << c.smiles;
    EXPECT_TRUE(fast->topology == removal->topology) << c.smiles;
  }
}

// A component copied from its own rows, by either rule, is the copy made
// over the whole rows, whatever references leave the component: every
// component of each molecule, failures included.
TEST(FragmentCopy, ComponentCopiesMatchTheCopiesOverTheWholeRows) {
  using model::properties::PropertyValue;
  struct Case {
    const char* name;
    const char* smiles;
    std::function<void(WriterRows&)> edit;
  };
  const std::vector<Case> cases{
      {"chiral centres and bond directions", "C[C@H](F)Cl.C[C@@H](F)Cl.F/C=C/C.C\\C=C/Cl", [](WriterRows&) {}},
      {"ring stereo and explicit hydrogens", "C[C@H]1CC[C@@H](C)CC1.[2H]C([2H])=O.[NH4+].[CH2]", [](WriterRows&) {}},
      // Atoms 0-3 and 4-7: "CC=CC.CC=CC", double bonds 1 and 4.
      {"cis/trans inside and across components", "CC=CC.CC=CC",
       [](WriterRows& r) {
         std::vector<model::Bond>& bonds = r.edit_bonds();
         // Bond 1 has both references in its own component. Bond 4 joins atoms 5 and 6 but refers
         // to atom 0 in the first component, and bond 0 refers to atom 4 in the second, so each
         // component has a label with a reference that leaves it.
         bonds[1].stereo = BondStereo::Trans;
         bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
         bonds[4].stereo = BondStereo::Cis;
         bonds[4].stereo_atoms = {AtomId(0), AtomId(7)};
         bonds[0].stereo = BondStereo::Z;
         bonds[0].stereo_atoms = {AtomId(4), AtomId(2)};
       }},
      // Atoms 0-3, 4-7 and 8-11 of three "C[C@H](F)Cl"; bonds 0-2, 3-5, 6-8.
      {"stereo groups spanning several components", "C[C@H](F)Cl.C[C@@H](F)Cl.C[C@H](F)Cl",
       [](WriterRows& r) {
         // The first group has one atom in each component, listed out of order; 9, 1 and 5 each
         // are atom 1 within their own component. The second has its atom in the middle component
         // and its bonds in the outer two, so no component holds both kinds. The last lists its
         // bonds in descending order.
         r.stereo_groups = {group(StereoGroupKind::And, {AtomId(9), AtomId(1), AtomId(5)}, {}),
                            group(StereoGroupKind::Or, {AtomId(5)}, {BondId(1), BondId(7)}),
                            *StereoGroup::new_(StereoGroupKind::Or, {}, {}),
                            group(StereoGroupKind::Absolute, {AtomId(9)}, {}),
                            group(StereoGroupKind::Or, {}, {BondId(4), BondId(3)})};
       }},
      {"atoms and bonds with properties", "OCC(=O)O.[Na+].CC[C@H](N)O",
       [](WriterRows& r) {
         // Atoms are 0 to 4, the sodium 5, and 6 to 10, with bonds 0 to 3 and 4 to 7. Both larger
         // components get a computed property, and the sodium gets a plain one so that the copy of
         // a single atom is covered too.
         std::vector<model::Atom>& atoms = r.edit_atoms();
         ASSERT_TRUE(atoms[1].properties.props.set_computed("_CIPRank", PropertyValue::from_int(3)));
         ASSERT_TRUE(atoms[5].properties.props.insert("note", PropertyValue::from_int(1)));
         ASSERT_TRUE(atoms[8].properties.props.set_computed(kRingStereoAtomsKey, PropertyValue::from_int_vector({2})));
         atoms[4].properties.rare_for_edit().template_attachment_order = attachment_to(1);
         atoms[9].properties.rare_for_edit().atom_map = 4;
         std::vector<model::Bond>& bonds = r.edit_bonds();
         ASSERT_TRUE(bonds[2].properties.set_computed("seen", PropertyValue::from_int(1)));
         ASSERT_TRUE(bonds[6].properties.insert("kept", PropertyValue::from_int(2)));
       }},
      // Atoms 0-2 "CCO", 3-5 "CCN", 6 "[Cl-]"; bonds 0-1 and 2-3.
      {"substance groups whole, spanning and without rows", "CCO.CCN.[Cl-]",
       [](WriterRows& r) {
         // Group 4 has a bond as well as an atom, both in the second component: bond 2 joins atoms
         // 3 and 4.
         SubstanceGroup bonded = sgroup(4, {AtomId(3)});
         bonded.bonds = {BondId(2)};
         SubstanceGroup bare = SubstanceGroup::new_(SubstanceGroupId(6), {});
         // Group 1 spans the first two components, and group 3 inside the second hangs below it.
         // Group 5 on the chloride has its parent, group 2, in another component. Group 6 has no
         // members to place it anywhere, and group 7 sits with its parent 4 in the second.
         r.substance_groups = {sgroup(0, {AtomId(0), AtomId(1)}), sgroup(1, {AtomId(2), AtomId(3)}),
                               sgroup(2, {AtomId(1)}, 0),         sgroup(3, {AtomId(4)}, 1),
                               bonded,                            sgroup(5, {AtomId(6)}, 2),
                               bare,                              sgroup(7, {AtomId(5)}, 4)};
       }},
      {"attachment order reaching another component", "CCO.[Na+]",
       [](WriterRows& r) { r.edit_atoms()[2].properties.rare_for_edit().template_attachment_order = attachment_to(3); }},
  };
  for (const Case& c : cases) {
    const model::TopologyBlock topology = testing::parse_topology(c.smiles);
    WriterRows rows = WriterRows::from_block(topology);
    c.edit(rows);
    const IndexedRows indexed(rows);
    for (size_t k = 0; k < indexed.components.size(); ++k) {
      const std::vector<size_t> component(indexed.components[k].begin(), indexed.components[k].end());
      const std::vector<uint8_t> mask = mask_of(topology.atom_count(), component);
      // Here alone is the copy made through the index for component k, and whole is the copy made
      // from a mask over all the rows.
      struct Pair {
        const char* rule;
        std::expected<FragmentCopy, SmilesError> alone, whole;
      };
      // Results are compared within one rule and not across the two, because the rules themselves
      // may differ on E and Z labels and on groups that reach out of the component.
      const Pair pairs[] = {
          {"removal", copy_component_without_endpoint_lists(indexed.rows, indexed.index, k),
           copy_selection_by_removal(indexed.rows, mask)},
          {"row by row", copy_component(indexed.rows, indexed.index, k, true),
           copy_selected_submolecule(indexed.rows, component, mask)},
      };
      for (const Pair& p : pairs) {
        const std::string where = std::string(c.name) + ", component " + std::to_string(k) + ", " + p.rule;
        // Both must succeed or both must fail. In the last molecule atom 2 is attached to atom 3
        // in the other component, so the row by row copies of the first component both fail, and
        // their kind and message are compared instead.
        ASSERT_EQ(p.alone.has_value(), p.whole.has_value()) << where;
        if (!p.alone) {
          EXPECT_EQ(p.alone.error().kind(), p.whole.error().kind()) << where;
          EXPECT_EQ(p.alone.error().message(), p.whole.error().message()) << where;
          // A failed copy has no fragment to read, so the comparisons below must be skipped.
          continue;
        }
        EXPECT_EQ(p.alone->source_atoms, p.whole->source_atoms) << where;
        EXPECT_EQ(p.alone->source_bonds, p.whole->source_bonds) << where;
        EXPECT_TRUE(p.alone->topology == p.whole->topology) << where;
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::smiles::writer
