/*
 * Tests how CX extension data moves between a whole reaction's numbering and the numbering of
 * single query templates. Lowering goes inward: records indexed over the concatenated templates
 * are applied to one template at a time with running atom and bond offsets. Composition goes
 * outward, shifting per-template indices back into one CX block, and agent splitting renumbers
 * each connected component from zero. Small helpers wrap each library call, report a failure
 * without ending the test, and return a harmless fallback, so the expectations work on plain
 * values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"
#include "smarts/cx_offsets.hpp"
#include "smarts/parse.hpp"
#include "smarts/query_cx_composition.hpp"
#include "smarts/query_fragments.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::smarts {
namespace {

using model::query::QueryGraph;
namespace cx = smiles::cx;

// The expectation is non-fatal, so after a parse error the test carries on with an empty graph.
// Size assertions must therefore come before any indexing into the result.
QueryGraph parse(std::string_view text) {
  auto q = from_smarts(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().message());
  return q ? std::move(*q) : QueryGraph{};
}

std::vector<cx::CxRecord> records(std::string_view block) {
  auto parsed = cx::finish_cx_parse(cx::parse_cx_extensions(block));
  EXPECT_TRUE(parsed.has_value()) << block;
  return parsed ? parsed->records : std::vector<cx::CxRecord>{};
}

std::string text_property(const model::properties::PropertyStore& props, std::string_view key) {
  const model::properties::PropertyValue* v = props.get(key);
  return v == nullptr ? "<none>" : model::properties::property_string::property_value_text(*v);
}

// Lowers `block` onto the templates with running offsets, as a reaction
// reader does; returns the first failure's message.
std::string lower_all(std::vector<QueryGraph>& templates, std::string_view block) {
  // The block is parsed once and the same records go to each template; only the offsets change
  // between calls.
  const auto recs = records(block);
  uint64_t atoms = 0, bonds = 0;
  for (auto& t : templates) {
    // Stops at the first failure, so templates before it have already been lowered and later ones
    // are untouched.
    if (auto r = lower_template_cx_records(t, recs, atoms, bonds); !r) return r.error().message();
    // Offsets advance only after the current template is lowered, because they count the atoms and
    // bonds that precede it. For CC, CCC, CCCCC the atom offsets are 0, 2, 5 and the bond offsets
    // 0, 1, 3.
    atoms += t.atoms.size();
    bonds += t.bonds.size();
  }
  return "";
}

std::vector<std::string> labels(const QueryGraph& g) {
  std::vector<std::string> out;
  for (const auto& a : g.atoms) out.push_back(text_property(a.properties.props, "atomLabel"));
  return out;
}

TEST(TemplateCxLowering, EntriesLandOnTheTemplateThatOwnsThem) {
  std::vector<QueryGraph> ts{parse("CC"), parse("CCC"), parse("CCCCC")};
  // Nine semicolons make ten label slots, one for each of the 2 + 3 + 5 atoms. R1 sits in slot 3,
  // and 3 - 2 gives local atom 1 of the second template.
  ASSERT_EQ(lower_all(ts, "|$;;;R1;;;;;;$|"), "");
  EXPECT_EQ(labels(ts[0]), (std::vector<std::string>{"<none>", "<none>"}));
  EXPECT_EQ(labels(ts[1]), (std::vector<std::string>{"<none>", "R1", "<none>"}));
  EXPECT_EQ(labels(ts[2]), std::vector<std::string>(5, "<none>"));

  // A stereo group over two templates becomes one group in each.
  std::vector<QueryGraph> grouped{parse("CC"), parse("CCC")};
  // Atom 1 belongs to the first template, and atom 3 becomes 3 - 2 = 1 in the second, so both
  // groups end up holding local atom 1.
  ASSERT_EQ(lower_all(grouped, "|&1:1,3|"), "");
  ASSERT_EQ(grouped[0].stereo_groups.size(), 1u);
  ASSERT_EQ(grouped[1].stereo_groups.size(), 1u);
  EXPECT_EQ(grouped[0].stereo_groups[0].atoms, std::vector<AtomId>{AtomId(1)});
  EXPECT_EQ(grouped[1].stereo_groups[0].atoms, std::vector<AtomId>{AtomId(1)});
}

TEST(TemplateCxLowering, AtomBondPairsMustLieInOneTemplate) {
  // Atom 1 and bond 1 lie in different templates: dropped everywhere; atom 3
  // and bond 1 are local atom 1 and bond 0 of the second template.
  std::vector<QueryGraph> split{parse("CC"), parse("CCC")};
  ASSERT_EQ(lower_all(split, "|C:1.1|"), "");
  EXPECT_EQ(split[0].bonds[0].bond.order, model::BondOrder::Single);
  EXPECT_EQ(split[1].bonds[0].bond.order, model::BondOrder::Single);
  std::vector<QueryGraph> joined{parse("CC"), parse("CCC")};
  ASSERT_EQ(lower_all(joined, "|C:3.1|"), "");
  EXPECT_EQ(joined[0].bonds[0].bond.order, model::BondOrder::Single);
  EXPECT_NE(joined[1].bonds[0].bond.order, model::BondOrder::Single);
}

TEST(TemplateCxLowering, PositionVariationKeepsTheMembersOfItsTemplate) {
  std::vector<QueryGraph> ts{parse("CC"), parse("*CC")};
  // Atom 2 is the star, local atom 0 of the second template. Of the members 0, 3 and 4, the first
  // lies in the other template and is dropped; 3 and 4 become local 1 and 2. The property text
  // holds a count followed by one-based indices, hence "(2 2 3)".
  ASSERT_EQ(lower_all(ts, "|m:2:0.3.4|"), "");
  EXPECT_EQ(text_property(ts[1].bonds[0].bond.properties, "_MolFileBondEndPts"), "(2 2 3)");
  EXPECT_EQ(text_property(ts[0].bonds[0].bond.properties, "_MolFileBondEndPts"), "<none>");
}

TEST(TemplateCxLowering, LinkNodesTakeOuterAtomsFromTheirTemplate) {
  std::vector<QueryGraph> ts{parse("CC"), parse("CCC")};
  // No outer atoms are given, so they come from the two neighbours of atom 3, which is local atom
  // 1. The expected text reads as repeat range 1 to 3, two bonds, then the one-based pairs 2-1 and
  // 2-3.
  ASSERT_EQ(lower_all(ts, "|LN:3:1.3|"), "");
  EXPECT_EQ(text_property(ts[1].props, "_molLinkNodes"), "1 3 2 2 1 2 3");
  EXPECT_EQ(text_property(ts[0].props, "_molLinkNodes"), "<none>");

  std::vector<QueryGraph> bad{parse("CC"), parse("CC")};
  // Global atom 2 is an end atom of the second CC with a single neighbour, so no outer pair can be
  // derived. The message names the local index 0, not the global 2.
  EXPECT_EQ(lower_all(bad, "|LN:2:1.3|"),
            "query graph is invalid after CX lowering: CX link-node atom 0 does not have degree two");
}

TEST(TemplateCxLowering, CallerRecordsStayUnchanged) {
  const auto recs = records("|$;;;R1;;;;;;$|");
  const auto before = recs;
  QueryGraph t = parse("CCC");
  // Offsets 2 and 1 stand for a preceding CC, so the label does fall inside this template and the
  // call has real work to do on the shared records.
  ASSERT_TRUE(lower_template_cx_records(t, recs, 2, 1).has_value());
  EXPECT_EQ(recs, before);
}

// Takes the graph by value, leaving the caller's copy alone. "source" goes in before "note", and
// the path test relies on that order when it looks at the first entry.
QueryGraph with_property(QueryGraph g) {
  EXPECT_TRUE(g.props.insert("source", model::properties::PropertyValue::from_str("agents")).has_value());
  EXPECT_TRUE(g.props.insert("note", model::properties::PropertyValue::from_int(3)).has_value());
  return g;
}

std::vector<QueryGraph> split(const QueryGraph& g) {
  auto out = split_agent_fragments(g);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
  return out ? std::move(*out) : std::vector<QueryGraph>{};
}

TEST(AgentFragments, OneTemplatePerComponentInTextOrder) {
  // Three components, yet the properties are expected to be gone: single-atom fragments don't
  // carry them even below the limit of four components.
  const auto salts = split(with_property(parse("C.O.[Na+]")));
  ASSERT_EQ(salts.size(), 3u);
  const uint8_t elements[] = {6, 8, 11};
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(salts[k].atoms.size(), 1u);
    EXPECT_EQ(salts[k].atoms[0].id, AtomId(0));
    EXPECT_EQ(salts[k].atoms[0].identity.atomic_number(), elements[k]);
    EXPECT_TRUE(salts[k].bonds.empty());
    EXPECT_TRUE(salts[k].props.empty());
  }

  const QueryGraph ethanol = with_property(parse("CCO"));
  const auto whole = split(ethanol);
  ASSERT_EQ(whole.size(), 1u);
  // A connected graph must come back equal to its input, molecule properties included.
  EXPECT_EQ(whole[0], ethanol);

  // An empty graph yields no fragments at all, not one empty fragment.
  EXPECT_TRUE(split(QueryGraph{}).empty());
}

TEST(AgentFragments, MoleculePropertiesFollowThePath) {
  // Fewer than four components, or any stereo, take the full path, which
  // keeps the molecule properties in order; otherwise they are dropped.
  struct Case {
    std::string_view smarts;
    std::vector<bool> carries_properties;  // per fragment
  };
  // The last two rows show that stereo counts per component, not for the whole input: with four or
  // more components, only the fragment that has the stereo keeps the properties. The single atoms
  // in the last row lose them as well.
  const Case cases[] = {{"CC.OO", {true, true}},
                        {"CC.OO.NN.SS", {false, false, false, false}},
                        {"C[C@H](F)Cl.OO.NN.SS", {true, false, false, false}},
                        {"C.O.N/C=C/N.S", {false, false, true, false}}};
  for (const auto& c : cases) {
    const auto fragments = split(with_property(parse(c.smarts)));
    ASSERT_EQ(fragments.size(), c.carries_properties.size()) << c.smarts;
    for (size_t k = 0; k < fragments.size(); ++k) {
      const auto& props = fragments[k].props;
      EXPECT_EQ(!props.empty(), c.carries_properties[k]) << c.smarts << " fragment " << k;
      if (c.carries_properties[k]) {
        EXPECT_EQ(props.entries()[0].key.view(), "source") << c.smarts;
      }
    }
  }
}

TEST(AgentFragments, RowsBondsAndCoordinatesAreRenumbered) {
  // The oxygen takes source atom 0 and has no bonds, so alkene atoms shift down by one while bond
  // indices stay the same. The double bond joins source atoms 2 and 3, which become 1 and 2, and
  // its stereo atoms 1 and 4 become 0 and 3.
  const auto fragments = split(parse("O.F/C=C/F |(9,9,;1,0,;2,0,;3,0,;4,0,)|"));
  ASSERT_EQ(fragments.size(), 2u);
  const QueryGraph& alkene = fragments[1];
  ASSERT_EQ(alkene.atoms.size(), 4u);
  ASSERT_EQ(alkene.bonds.size(), 3u);
  const auto& db = alkene.bonds[1].bond;
  EXPECT_EQ(db.id, BondId(1));
  EXPECT_EQ(db.begin, AtomId(1));
  EXPECT_EQ(db.end, AtomId(2));
  EXPECT_EQ(db.stereo, model::BondStereo::Trans);
  EXPECT_EQ(db.stereo_atoms, (std::vector<AtomId>{AtomId(0), AtomId(3)}));
  ASSERT_EQ(alkene.conformers_3d.size(), 1u);
  const auto& rows = alkene.conformers_3d[0].coordinates;
  ASSERT_EQ(rows.size(), 4u);
  // The x values differ for each atom, so a row attached to the wrong atom would show up here.
  EXPECT_EQ(rows[0][0], 1.0);
  EXPECT_EQ(rows[3][0], 4.0);
  EXPECT_EQ(fragments[0].conformers_3d[0].coordinates[0][0], 9.0);
}

TEST(AgentFragments, StereoGroupsOfSingleAtomFragments) {
  QueryGraph g = parse("CC.O");
  g.stereo_groups.push_back(*model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(2)}, {}));
  // This group straddles the fragments: atom 2 is the water, bond 0 is in the ethane.
  g.stereo_groups.push_back(*model::StereoGroup::new_(model::StereoGroupKind::And, {AtomId(2)}, {BondId(0)}));
  const auto fragments = split(g);
  ASSERT_EQ(fragments.size(), 2u);
  // The water keeps only the group without bonds, on its atom 0.
  ASSERT_EQ(fragments[1].stereo_groups.size(), 1u);
  EXPECT_EQ(fragments[1].stereo_groups[0].kind, model::StereoGroupKind::Or);
  EXPECT_EQ(fragments[1].stereo_groups[0].atoms, std::vector<AtomId>{AtomId(0)});
  // The ethane keeps the bond of the second group.
  ASSERT_EQ(fragments[0].stereo_groups.size(), 1u);
  EXPECT_EQ(fragments[0].stereo_groups[0].bonds, std::vector<BondId>{BondId(0)});
}

// Keeps a graph together with the output of writing it, since composition needs both for each
// template.
struct Written {
  QueryGraph graph;
  TemplateSmartsOutput output;
};

Written written(std::string_view smarts) {
  Written w{parse(smarts), {}};
  auto out = write_template_smarts(w.graph, {});
  EXPECT_TRUE(out.has_value()) << smarts;
  if (out) w.output = std::move(*out);
  return w;
}

std::expected<ReactionCxComposition, SmartsWriteError> compose(const std::vector<Written>& ts) {
  std::vector<CxTemplate> refs;
  // Stores pointers into `ts`, which must stay alive and unmoved until the composition call
  // returns.
  for (const auto& t : ts) refs.push_back({&t.graph, &t.output});
  return compose_reaction_cx(refs, kAllCxFields);
}

// Returns "<error>" on failure because an empty string is a valid result, meaning that no template
// has anything to write.
std::string block(const std::vector<Written>& ts) {
  auto c = compose(ts);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message());
  return c ? c->cx_text : "<error>";
}

TEST(ReactionCxComposition, IndicesRunOverAllTemplates) {
  EXPECT_EQ(block({written("[#6][#6] |$A;$|"), written("[#6][#6] |$B;$|")}), "|$A;;B;$|");
  // The middle template has no labels but still takes up three empty slots, which puts B at index
  // 2 + 3 = 5.
  EXPECT_EQ(block({written("[#6][#6] |$A;$|"), written("CCC"), written("[#6][#6] |$B;$|")}), "|$A;;;;;B;$|");
  EXPECT_EQ(block({written("CC"), written("CC")}), "");

  // Four atoms per template give offsets 0, 4, 8 and 12, so local atom 1 becomes 1, 5, 9 and 13.
  // The two Or groups stay apart although both are written o1, while the absolute ones merge into
  // a single group placed after them.
  const auto grouped = compose({written("C[C@H](O)N |o1:1|"), written("C[C@H](O)N |a:1|"),
                                written("C[C@H](O)N |o1:1|"), written("C[C@H](O)N |a:1|")});
  ASSERT_TRUE(grouped.has_value());
  const auto& groups = grouped->graph.stereo_groups;
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].kind, model::StereoGroupKind::Or);
  EXPECT_EQ(groups[0].atoms, std::vector<AtomId>{AtomId(1)});
  EXPECT_EQ(groups[1].atoms, std::vector<AtomId>{AtomId(9)});
  EXPECT_EQ(groups[2].kind, model::StereoGroupKind::Absolute);
  EXPECT_EQ(groups[2].atoms, (std::vector<AtomId>{AtomId(5), AtomId(13)}));
}

TEST(ReactionCxComposition, RingStereoReferencesAndCoordinatesAreShifted) {
  std::vector<Written> ts{written("CCCCC"), written("CC |(1,2,;3,4,)|")};
  ASSERT_TRUE(ts[1]
                  .graph.atoms[0]
                  .properties.props.insert("_ringStereoAtoms", model::properties::PropertyValue::from_int_vector({-3, 4}))
                  .has_value());
  auto c = compose(ts);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  const auto* shifted = c->graph.atoms[5].properties.props.get("_ringStereoAtoms");
  ASSERT_NE(shifted, nullptr);
  // The five atoms of the first template are added to the magnitude and the sign is kept: -3
  // becomes -8 and 4 becomes 9.
  EXPECT_EQ(**shifted->as_int_vector(), (std::vector<int32_t>{-8, 9}));
  // The first template with coordinates sets the conformer count; earlier
  // templates get zero rows.
  ASSERT_EQ(c->graph.conformers_3d.size(), 1u);
  const auto& rows = c->graph.conformers_3d[0].coordinates;
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], (model::Point3D{0, 0, 0}));
  EXPECT_EQ(rows[6], (model::Point3D{3, 4, 0}));
}

TEST(ReactionCxComposition, TemplatesWithoutRecordedOrders) {
  Written t = written("CC");
  // With the flag cleared, composition looks for the output orders in the graph's properties
  // instead, which are absent at first.
  t.output.order_recorded = false;
  auto missing = compose({t});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "template 0 does not have the source SMARTS output-order properties");
  // The orders are stored as text here, so the lookup finds them but fails on their type. Putting
  // another template in front makes the reported index 1.
  ASSERT_TRUE(
      t.graph.props.insert("_smilesAtomOutputOrder", model::properties::PropertyValue::from_str("[0,1]")).has_value());
  ASSERT_TRUE(
      t.graph.props.insert("_smilesBondOutputOrder", model::properties::PropertyValue::from_str("[0]")).has_value());
  auto typed = compose({written("C"), t});
  ASSERT_FALSE(typed.has_value());
  EXPECT_EQ(typed.error().message(),
            "template 1 property _smilesAtomOutputOrder: bad_any_cast reading string as source unsigned "
            "output-order vector");
}

TEST(ReactionCxComposition, LinkNodesAreNotWrittenButWarned) {
  Written t = written("CCC |LN:1:1.3|");
  // Without this property there would be nothing to warn about, so its presence is checked first.
  ASSERT_TRUE(t.graph.props.contains("_molLinkNodes"));
  ::testing::internal::CaptureStderr();
  const std::string text = block({t});
  // Capture covers just the composition call, and comparing the whole text also proves that the
  // warning appears exactly once.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(text.find("LN"), std::string::npos);
  EXPECT_EQ(err, "CX Extensions: mol has link nodes which are not currently supported\n");
}

}  // namespace
}  // namespace brevantis::smarts
