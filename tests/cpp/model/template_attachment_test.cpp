/*
 * Checks the ordered list of template attachments an atom can carry, its renumbering when atoms
 * move, and the debug text and equality of the atom's nested records. A list is valid when it is
 * not empty and repeats neither a target nor a label. Remapping works in place on the atom's
 * properties and applies the duplicate-target rule again, since two old atoms may map to one new
 * atom. A failed remap leaves the old list as it was.
 */
#include <gtest/gtest.h>

#include "model/atom.hpp"

namespace brevantis::model {
namespace {

// Builds raw entries without any validation, so the tests can also form lists that new_ must
// refuse.
std::vector<TemplateAttachment> entries(std::initializer_list<std::pair<size_t, const char*>> items) {
  std::vector<TemplateAttachment> out;
  for (auto [target, label] : items) out.push_back({AtomId(target), label});
  return out;
}

TEST(TemplateAttachmentOrder, Construction) {
  struct Case {
    const char* name;
    std::vector<TemplateAttachment> entries;
    const char* message;  // nullptr: well formed
  };
  // Entries are scanned one at a time. In the "first offending entry wins" list, entry 1 repeats
  // label "a" and entry 2 repeats target 1; entry 1 is reported, so targets are not all checked
  // ahead of labels. Within one entry the target does come first.
  const Case cases[] = {
      {"one entry", entries({{1, "a"}}), nullptr},
      {"empty", {}, "template attachment order must contain at least one entry"},
      {"repeated target", entries({{1, "a"}, {2, "b"}, {1, "c"}}),
       "template attachment entry 2 repeats target 1 from entry 0"},
      {"repeated label", entries({{1, "a"}, {2, "a"}}),
       "template attachment entry 1 repeats label \"a\" from entry 0"},
      {"first offending entry wins", entries({{1, "a"}, {2, "a"}, {1, "b"}}),
       "template attachment entry 1 repeats label \"a\" from entry 0"},
      {"target checked before label", entries({{1, "a"}, {1, "a"}}),
       "template attachment entry 1 repeats target 1 from entry 0"},
  };
  for (const Case& c : cases) {
    auto order = TemplateAttachmentOrder::new_(c.entries);
    if (c.message == nullptr) {
      EXPECT_TRUE(order.has_value()) << c.name;
    } else {
      ASSERT_FALSE(order.has_value()) << c.name;
      EXPECT_EQ(order.error().message(), c.message) << c.name;
    }
  }
}

TEST(TemplateAttachmentOrder, Remap) {
  AtomProperties p;
  p.rare_for_edit().template_attachment_order =
      TemplateAttachmentOrder::new_(entries({{0, "x"}, {2, "y"}})).value();
  // This is a copy, so it keeps its value when the remap below rewrites the list in place.
  const auto original = p.rare().template_attachment_order;
  // The index is the old atom and the value the new one, or nothing if the atom was removed. Here
  // 0 becomes 5 and 2 becomes 1; atom 1 is removed, which does no harm because no entry refers to
  // it.
  const std::vector<std::optional<AtomId>> shift{AtomId(5), std::nullopt, AtomId(1)};

  ASSERT_TRUE(p.remap_template_attachment_order(shift).has_value());
  EXPECT_EQ(p.rare().template_attachment_order->entries, entries({{5, "x"}, {1, "y"}}));

  // The successful remap changed the targets to 5 and 1, so the list must be put back before the
  // failing cases.
  p.rare_for_edit().template_attachment_order = original;
  // Atom 2 is gone but entry 1 needs it. The call fails instead of dropping the entry.
  const std::vector<std::optional<AtomId>> drops_two{AtomId(0), AtomId(1), std::nullopt};
  auto removed = p.remap_template_attachment_order(drops_two);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message(), "template attachment entry 1 loses referenced atom 2");
  EXPECT_EQ(p.rare().template_attachment_order, original);

  // Entry 0 maps, but entry 1 looks up index 2 in a map of length 1. This is reported as out of
  // range, not as a removed atom.
  const std::vector<std::optional<AtomId>> short_map{AtomId(0)};
  EXPECT_EQ(p.remap_template_attachment_order(short_map).error().message(),
            "template attachment entry 1 references atom 2, outside a mapping of length 1");

  // Old atoms 0 and 2 both become 4, which would leave two entries with the same target.
  const std::vector<std::optional<AtomId>> merge{AtomId(4), std::nullopt, AtomId(4)};
  EXPECT_EQ(p.remap_template_attachment_order(merge).error().kind(), "DuplicateTarget");
  EXPECT_EQ(p.rare().template_attachment_order, original);

  // Without a list there is nothing to look up, so even the short map succeeds.
  AtomProperties none;
  EXPECT_TRUE(none.remap_template_attachment_order(short_map).has_value());
}

TEST(AtomDebugText, NewAtomPrintsEveryField) {
  Atom atom = Atom::new_(AtomId(2), 6);
  // The rare fields print in line with the others, at their blank values, so the text does not
  // reveal that they are stored in a separate box.
  EXPECT_EQ(
      debug_string(atom),
      "Atom { properties: AtomProperties { formal_charge: 0, explicit_hydrogens: 0, chiral_tag: Unspecified, "
      "chiral_permutation: None, unknown_stereo: false, mol_parity: None, mol_inversion_flag: None, "
      "implicit_hydrogen: false, tracked_isotopic_hydrogens: [], is_aromatic: false, isotope: None, "
      "atom_map: None, no_implicit: false, radical_electrons: 0, hybridization: Unspecified, "
      "source_valence_facts: SourceAtomValenceFacts { explicit_valence: -1, implicit_valence: -1 }, "
      "temporary_flags: 0, props: PropertyStore { values: {}, order: [] }, pdb_residue_info: None, "
      "template_attachment_order: None }, id: AtomId(2), element: 6 }");
}

TEST(AtomDebugText, NestedRecords) {
  AtomPdbResidueInfo info;
  info.atom_name = properties::PropertyText("CA");
  info.occupancy = 1.0;
  info.temp_factor = 0.25;
  EXPECT_EQ(
      debug_string(info),
      "AtomPdbResidueInfo { atom_name: PropertyText([67, 65]), serial_number: 0, alt_loc: PropertyText([]), "
      "residue_name: PropertyText([]), residue_number: 0, chain_id: PropertyText([]), insertion_code: "
      "PropertyText([]), occupancy: 1.0, temp_factor: 0.25, is_hetero_atom: false, secondary_structure: 0, "
      "segment_number: 0, monomer_class: PropertyText([]) }");

  TemplateAttachment entry{AtomId(4), "R1"};
  // A label prints as quoted text, while PropertyText above prints as bytes.
  EXPECT_EQ(debug_string(TemplateAttachmentOrder{{entry}}),
            "TemplateAttachmentOrder { entries: [TemplateAttachment { target: AtomId(4), label: \"R1\" }] }");
  // The second argument selects the spread-out form: four spaces per level, one item per line and
  // a trailing comma after each.
  EXPECT_EQ(debug_string(entry, true),
            "TemplateAttachment {\n"
            "    target: AtomId(\n"
            "        4,\n"
            "    ),\n"
            "    label: \"R1\",\n"
            "}");
}

TEST(AtomPdbResidueInfo, EqualityComparesFloatsByValue) {
  AtomPdbResidueInfo a;
  AtomPdbResidueInfo b;
  // 0.0 and -0.0 differ in their bits but are equal as numbers, so comparing the record's bytes
  // would fail this check.
  a.occupancy = 0.0;
  b.occupancy = -0.0;
  EXPECT_EQ(a, b);
  b.chain_id = properties::PropertyText("B");
  EXPECT_NE(a, b);

  // Held out of line by the atom; copies do not share it.
  Atom atom = Atom::new_(AtomId(0), 6);
  atom.properties.rare_for_edit().pdb_residue_info = a;
  Atom copy = atom;
  copy.properties.rare_for_edit().pdb_residue_info->chain_id = properties::PropertyText("C");
  EXPECT_EQ(atom.properties.rare().pdb_residue_info->chain_id, properties::PropertyText());
  EXPECT_NE(atom, copy);
  // Resetting the copy's residue info must leave the original's in place, so one prints None and
  // the other Some.
  copy.properties.rare_for_edit().pdb_residue_info.reset();
  EXPECT_EQ(debug_string(copy.properties.rare().pdb_residue_info), "None");
  EXPECT_TRUE(debug_string(atom.properties.rare().pdb_residue_info)
                  .starts_with("Some(AtomPdbResidueInfo { atom_name"));
}

}  // namespace
}  // namespace brevantis::model
