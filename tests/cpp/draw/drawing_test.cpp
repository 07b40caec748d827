/*
 * Draws whole molecules to SVG text and checks the result by counting or finding fragments of it.
 * A case parses a SMILES string into open rows, edits atoms, bonds, groups or coordinates, and
 * calls svg(), which rebuilds the topology and runs the full drawing. Because of that rebuild, one
 * molecule can be edited and drawn again within a test. Failures come back as DrawingError values,
 * whose messages and causes are compared as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/prepare.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::draw {
namespace {

using model::properties::PropertyValue;

// A molecule as the drawing reads it, with its rows open for the cases.
struct Mol {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<model::SubstanceGroup> groups;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;

  // Groups and coordinates are left empty. A test that needs fixed positions fills conformers_2d
  // itself; without them the drawing still succeeds, on positions it works out.
  explicit Mol(const std::string& smiles, bool sanitize = true) {
    auto parsed = smiles::parse_smiles(smiles, {}, sanitize);
    EXPECT_TRUE(parsed.has_value()) << smiles;
    atoms = parsed->topology.atoms();
    bonds = parsed->topology.bonds();
    properties = parsed->properties;
  }

  // The topology is built from the current rows on each call, so edits made since the last drawing
  // take effect. from_parts can refuse rows, hence the check before the result is used.
  std::expected<std::string, DrawingError> svg(uint32_t width = 300, uint32_t height = 300,
                                               bool product = true) const {
    auto topology = model::TopologyBlock::from_parts(atoms, bonds, groups, {});
    EXPECT_TRUE(topology.has_value()) << (topology ? "" : topology.error().message());
    return prepare_mol_for_drawing({*topology, coordinates, properties}, width, height, product);
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The tests find position variation marks by this stroke colour; an ordinary bond in these
// molecules does not use it.
constexpr const char* kGrey = "stroke:#7F7F7F";
constexpr const char* kWarnFirst = "WARNING: first character of V3000 array is not '('\n";
constexpr const char* kWarnFinal = "WARNING: final character of V3000 array is not ')'\n";

TEST(Drawing, PositionVariationEndPointsAreReadAsAStream) {
  struct Case {
    const char* end_points;
    size_t circles;
    size_t lines;
    std::string warnings;
    const char* error;
  };
  // The text is read as a count followed by that many one-based atom numbers, and the first
  // character is dropped whatever it is. In "(3 1 2)" the third read meets ')' and yields 0, which
  // is no valid atom. In "(3 1 2" the input has simply ended, so the last value stays. In "(1"
  // there is no earlier value to keep, so reading fails. Lines join listed atoms that are bonded:
  // 1, 2, 3 give two lines, while 1, 2, 2 give one.
  const Case cases[] = {
      {"(3 1 2 3)", 3, 2, "", nullptr},
      {"(2 1 2 )", 2, 1, kWarnFinal, nullptr},
      {"2 1 2)", 1, 0, kWarnFirst, nullptr},  // read from the second character: count 1, atom 2
      {"(0)", 0, 0, "", nullptr},
      {"()", 0, 0, kWarnFinal, nullptr},
      {"(3 1 2", 3, 1, kWarnFinal, nullptr},  // the last value repeats: 1, 2, 2
      {"(3 1 2)", 0, 0, "", "Bad variation point index 0 for 4 atoms"},
      {"(2 0 1)", 0, 0, "", "Bad variation point index 0 for 4 atoms"},
      {"(2 1 9)", 0, 0, "", "Bad variation point index 9 for 4 atoms"},
      {"(1", 0, 0, "", "drawing variation point array: unsigned stream array first value is unavailable"},
      {"(99999999999 1)", 0, 0, "",
       "drawing variation point array: unsigned stream array allocation failed: memory allocation failed because the "
       "computed capacity exceeded the collection's maximum"},
  };
  for (const Case& c : cases) {
    Mol m("CCCC");
    // Bond 2 joins the last two carbons. The end points take effect only together with the
    // attachment property set next, as the last check of this test shows.
    ASSERT_TRUE(m.bonds[2].properties.insert("_MolFileBondEndPts", PropertyValue::from_str(c.end_points)));
    ASSERT_TRUE(m.bonds[2].properties.insert("_MolFileBondAttach", PropertyValue::from_str("ALL")));
    // The capture has to be closed again before the next case starts one, since gtest allows one
    // stderr capture at a time. It therefore ends right after the drawing, ahead of any check that
    // could leave the loop.
    testing::internal::CaptureStderr();
    auto svg = m.svg();
    const std::string warnings = testing::internal::GetCapturedStderr();
    if (c.error != nullptr) {
      ASSERT_FALSE(svg.has_value()) << c.end_points;
      EXPECT_EQ(svg.error().message(), c.error) << c.end_points;
      // A refused reservation is the stream error's cause, in its own words.
      const auto* refusal = svg.error().cause() ? svg.error().cause()->cause() : nullptr;
      if (std::string_view(c.error).find("allocation failed") != std::string_view::npos) {
        ASSERT_NE(refusal, nullptr) << c.end_points;
        EXPECT_EQ(refusal->debug_text(), "TryReserveError { kind: CapacityOverflow }");
      }
      // A failed drawing has no SVG to count in.
      continue;
    }
    ASSERT_TRUE(svg.has_value()) << c.end_points << ": " << svg.error().message();
    size_t circles = 0, lines = 0;
    // For each grey stroke, go back to the start of its path element. The compared prefix is 17
    // characters long; a path with a bond class is a line, any other is a circle.
    for (size_t at = svg->find(kGrey); at != std::string::npos; at = svg->find(kGrey, at + 1)) {
      const size_t start = svg->rfind("<path", at);
      (svg->compare(start, 17, "<path class='bond") == 0 ? lines : circles) += 1;
    }
    EXPECT_EQ(circles, c.circles) << c.end_points;
    EXPECT_EQ(lines, c.lines) << c.end_points;
    // Each run of the drawing pass reads the array once more.
    EXPECT_TRUE(warnings == c.warnings || warnings == c.warnings + c.warnings) << c.end_points << warnings;
  }
  // Without the attachment property the bond is an ordinary one.
  Mol plain("CCCC");
  ASSERT_TRUE(plain.bonds[2].properties.insert("_MolFileBondEndPts", PropertyValue::from_str("(1 1)")));
  EXPECT_EQ(count(*plain.svg(), kGrey), 0u);
}

TEST(Drawing, HighlightedBondsGetAWideOrangeStroke) {
  struct Case {
    PropertyValue value;
    size_t strokes;
  };
  // The text is matched exactly, so "True" with a capital does not highlight.
  for (const Case& c : {Case{PropertyValue::from_str("true"), 1}, Case{PropertyValue::from_str("1"), 1},
                        Case{PropertyValue::from_str("True"), 0}}) {
    Mol m("CCO");
    ASSERT_TRUE(m.bonds[0].properties.insert("_highlight", c.value));
    const auto svg = m.svg();
    ASSERT_TRUE(svg.has_value());
    EXPECT_EQ(count(*svg, "stroke:#FFCC33;stroke-width:6.0px"), c.strokes);
  }
  Mol m("CCO");
  // A real boolean is an error and not another way to say "true": the property has to be a string.
  ASSERT_TRUE(m.bonds[0].properties.insert("_highlight", PropertyValue::from_bool(true)));
  const auto svg = m.svg();
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error().message(), "drawing property: property value has kind Bool, expected String");
}

TEST(Drawing, NotesAndRadicalsAreDrawn) {
  Mol m("CC=CC");
  ASSERT_TRUE(m.bonds[1].properties.insert("bondNote", PropertyValue::from_str("db")));
  ASSERT_TRUE(m.properties.props.insert("molNote", PropertyValue::from_str("mol")));
  m.atoms[0].properties.radical_electrons = 2;
  m.atoms[0].properties.no_implicit = true;
  const auto svg = m.svg();
  ASSERT_TRUE(svg.has_value()) << svg.error().message();
  // Each character of a note is its own text element, so the count is the number of letters, 2 +
  // 3.
  EXPECT_EQ(count(*svg, "class='note'"), 5u);  // "db" and "mol"
  EXPECT_NE(svg->find("fill:#7F7FFF' >d</text>"), std::string::npos);
  // Two radical electrons, two filled spots with no stroke width.
  EXPECT_EQ(count(*svg, "stroke-width:0.0px"), 2u);
}

TEST(Drawing, SubstanceGroupBracketsCarryTheirTexts) {
  Mol m("CCCC");
  auto group = model::SubstanceGroup::new_(SubstanceGroupId{0},
                                           model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::StructuralRepeatUnit));
  // The group covers the two middle atoms, at x = 1.5 and x = 3 in the conformer below, and the
  // brackets stand outside them at 0.5 and 3.5. The first two points of a bracket are the ends of
  // its line.
  group.atoms = {AtomId{1}, AtomId{2}};
  ASSERT_TRUE(group.props.insert("TYPE", PropertyValue::from_str("SRU")));
  ASSERT_TRUE(group.props.insert("CONNECT", PropertyValue::from_str("ht")));
  model::SGroupDisplay display;
  display.brackets = {model::SGroupBracket{{{0.5, 1, 0}, {0.5, -1, 0}, {0, 0, 0}}},
                      model::SGroupBracket{{{3.5, -1, 0}, {3.5, 1, 0}, {0, 0, 0}}}};
  group.display = display;
  m.groups.push_back(group);
  m.coordinates.conformers_2d = {model::Conformer2D{0, {{0, 0}, {1.5, 0}, {3, 0}, {4.5, 0}}, {}}};
  auto svg = m.svg();
  ASSERT_TRUE(svg.has_value()) << svg.error().message();
  // The letters are counted one by one, 2 + 3, and the type label is written in lower case.
  EXPECT_EQ(count(*svg, "class='connect'"), 5u);  // "ht" then "sru"
  EXPECT_LT(svg->find("class='connect' style='font-size:"), svg->find(">s</text>"));
  EXPECT_NE(svg->find(">h</text>"), std::string::npos);
  EXPECT_EQ(count(*svg, "stroke-width:2.0px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10"), 2u);

  // Inserting under an existing key replaces its value. The type GEN adds no label of its own, so
  // the connection text is all that remains.
  ASSERT_TRUE(m.groups[0].props.insert("TYPE", PropertyValue::from_str("GEN")));
  svg = m.svg();
  EXPECT_EQ(count(*svg, "class='connect'"), 2u);  // "ht" only
}

TEST(Drawing, DataGroupsShowTheirFieldsAndRefuseBadPositions) {
  Mol m("CC");
  auto group = model::SubstanceGroup::new_(SubstanceGroupId{0}, model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::Data));
  ASSERT_TRUE(group.props.insert("TYPE", PropertyValue::from_str("DAT")));
  // The first two ten-character columns hold x and y, and the letter after them tells whether the
  // position is absolute (A) or relative (R).
  ASSERT_TRUE(group.props.insert("FIELDDISP", PropertyValue::from_str("    1.0000    2.0000     A")));
  group.data_fields = {model::properties::PropertyText("a"), model::properties::PropertyText("b")};
  m.groups.push_back(group);
  auto svg = m.svg();
  ASSERT_TRUE(svg.has_value()) << svg.error().message();
  // The two fields are joined by a bar, which is drawn as a character too, hence 3.
  EXPECT_EQ(count(*svg, "class='note'"), 3u);  // "a|b"
  ASSERT_TRUE(m.groups[0].props.insert("FIELDDISP", PropertyValue::from_str("    x.0000    2.0000     A")));
  svg = m.svg();
  ASSERT_FALSE(svg.has_value());
  EXPECT_TRUE(svg.error().message().starts_with("drawing SGroup 0 x numeric value: bad lexical cast")) << svg.error().message();
  // Relative to no atom: skipped without a word.
  ASSERT_TRUE(m.groups[0].props.insert("FIELDDISP", PropertyValue::from_str("    1.0000    2.0000     R")));
  testing::internal::CaptureStderr();
  svg = m.svg();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(count(*svg, "class='note'"), 0u);
}

TEST(Drawing, AnAromaticRingThatCannotBeKekulizedKeepsItsAromaticBonds) {
  // Sanitizing is off because this ring, with no hydrogen on its nitrogen, has no Kekulé form and
  // would be refused while parsing.
  Mol m("c1ccnc1", false);
  const auto svg = m.svg();
  ASSERT_TRUE(svg.has_value()) << svg.error().message();
  // Five dashed inner lines; the two at the nitrogen are split in colour.
  EXPECT_EQ(count(*svg, "stroke-dasharray:6,4"), 7u);
}

TEST(Drawing, EmptyMoleculeIsHeaderAndBackgroundOnly) {
  Mol m("");
  const auto svg = m.svg(200, 100);
  ASSERT_TRUE(svg.has_value());
  const std::string tail = "width='200px' height='100px' viewBox='0 0 200 100'>\n<!-- END OF HEADER -->\n"
                           "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' width='200.0' height='100.0' "
                           "x='0.0' y='0.0'> </rect>\n</svg>\n";
  ASSERT_GE(svg->size(), tail.size());
  // Only the end of the text is compared, which leaves the opening header lines free to differ.
  EXPECT_EQ(svg->substr(svg->size() - tail.size()), tail);
}

TEST(Drawing, LabelFontSizeIsClampedAndTheMetadataNamespaceFollowsTheFlag) {
  Mol m("CCO");
  // The font follows the size of the picture but stays between 6 and 40 pixels; these two sizes
  // lie beyond either limit.
  EXPECT_NE(m.svg(40, 40)->find("font-size:6px"), std::string::npos);
  EXPECT_NE(m.svg(3000, 3000)->find("font-size:40px"), std::string::npos);
  const std::string product = *m.svg(300, 300, true), other = *m.svg(300, 300, false);
  EXPECT_NE(product.find("xmlns:bv='"), std::string::npos);
  EXPECT_NE(other.find("xmlns:ext='"), std::string::npos);
  const size_t line = product.find("xmlns:bv"), end = product.find('\n', line);
  const size_t other_end = other.find('\n', other.find("xmlns:ext"));
  // From the end of the namespace line on, both drawings must be identical, so the flag may change
  // nothing else.
  EXPECT_EQ(product.substr(end), other.substr(other_end));
}

TEST(Drawing, AtomsOnTopOfEachOtherGetOneRedBox) {
  Mol m("C.C.O");
  // The first two atoms share one position and the third is far from both. The pair gets a single
  // box, written under the class of atom 0.
  m.coordinates.conformers_2d = {model::Conformer2D{0, {{0, 0}, {0, 0}, {3, 0}}, {}}};
  const auto svg = m.svg();
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(count(*svg, "stroke:#FF0000;stroke-width:2.0px"), 1u);
  EXPECT_NE(svg->find("<path class='atom-0' d="), std::string::npos);
}

TEST(Drawing, StoredTablesMustMatchTheMolecule) {
  Mol m("CCO");
  auto topology = *model::TopologyBlock::from_parts(m.atoms, m.bonds, {}, {});
  // Two explicit rows for three atoms; the implicit rows have the right length, so the message
  // must name the explicit ones.
  valence::ValenceCache short_cache{{4, 4}, {3, 2, 1}};
  auto svg = prepare_mol_for_drawing({topology, m.coordinates, m.properties, &short_cache}, 100, 100, true);
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error().message(), "drawing explicit valence has 2 rows, expected 3");

  // Ring data for more atoms than the molecule has is refused, while the smaller table further
  // down is accepted.
  auto rings = rings::RingInfo::new_(rings::RingFindType::Fast, 4, 2);
  svg = prepare_mol_for_drawing({topology, m.coordinates, m.properties, nullptr, &rings}, 100, 100, true);
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error().message(), "drawing ring atom memberships has 4 rows, expected 3");
  auto fewer = rings::RingInfo::new_(rings::RingFindType::Fast, 1, 1);
  EXPECT_TRUE(prepare_mol_for_drawing({topology, m.coordinates, m.properties, nullptr, &fewer}, 100, 100, true));

  model::properties::SdfPropertyList list;
  list.name = model::properties::PropertyText("charges");
  // Two values for three atoms. The drawing adds hydrogens along the way, and this mismatch
  // surfaces there as an error of kind Hydrogen.
  list.values.resize(2);
  m.properties.sdf_property_lists.push_back(list);
  // The size is checked first: with both faults present, the dimensions are what gets reported.
  svg = m.svg(0, 100);
  EXPECT_EQ(svg.error().message(), "invalid drawing dimensions 0x100");
  svg = m.svg();
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error().kind(), "Hydrogen");
}

}  // namespace
}  // namespace brevantis::draw
