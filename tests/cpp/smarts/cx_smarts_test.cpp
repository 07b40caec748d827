/*
 * Feeds SMARTS texts with a trailing |...| block to the reader, checks what the block's records
 * become on the query graph, and checks what the writer makes of a graph. Text goes through
 * parse() into a QueryGraph, which is then examined directly, matched against a target by
 * matches(), or turned back into a block by block_of(). The failure tests parse a good text first,
 * then spoil one property, conformer or ring record and compare the error text. The last tests
 * write whole SMARTS, read them again and compare configurations or search a molecule with its own
 * text; one of them reads muv.smi from the test data directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../search/search_fixtures.hpp"
#include "model/coordinates.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"
#include "smarts/cx_field_errors.hpp"
#include "smarts/parse.hpp"
#include "smarts/write.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::smarts {
namespace {

using model::query::AtomQuery;
using model::query::QueryGraph;

// ASSERT macros need a function returning void, so a failed parse is recorded with EXPECT and the
// caller goes on with a graph that has no atoms.
QueryGraph parse(std::string_view text, const SmartsParseParams& params = {}) {
  auto q = from_smarts_with_params(text, params);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().message());
  return q ? std::move(*q) : QueryGraph{};
}

std::string text_property(const model::properties::PropertyStore& props, std::string_view key) {
  const model::properties::PropertyValue* v = props.get(key);
  if (v == nullptr) return "<none>";
  return model::properties::property_string::property_value_text(*v);
}

// The atoms of `target` each query atom can stand on, as a list of match
// lists, with chirality taken into account.
std::vector<std::vector<uint32_t>> matches(std::string_view target_smiles, const QueryGraph& query,
                                           bool use_chirality = false) {
  auto target = search::testing::target(target_smiles);
  search::SubstructMatchParams params;
  params.use_chirality = use_chirality;
  auto found = search::matcher::substruct_matches(target->view(), query, params);
  EXPECT_TRUE(found.has_value()) << target_smiles << ": " << (found ? "" : found.error().message());
  std::vector<std::vector<uint32_t>> out;
  // A failed search returns the same empty list as a search without matches; the EXPECT above is
  // what tells the two apart.
  if (!found) return out;
  for (const auto& m : *found) {
    std::vector<uint32_t> atoms;
    // The mapping holds signed 64-bit numbers. They are narrowed so the expected tables can be
    // written as plain unsigned places, which presumes that no entry is negative.
    for (const int64_t t : m.atom_mapping) atoms.push_back(static_cast<uint32_t>(t));
    out.push_back(std::move(atoms));
  }
  return out;
}

TEST(CxSmarts, TextsReadAndWriteBackUnchanged) {
  // The result is compared with the input as a whole, so each row must already be in the writer's
  // own form: [C&@&H1] rather than [C@H], and group records with their trailing colons, although
  // the reader also takes shorter spellings.
  const std::string_view cases[] = {
      "[#6][#8] |$R1;$|",
      "[#6][#8] |^1:1|",
      "CC |(0,0,;1.5,0,)|",
      "CC |(0,0,0.5;1.5,0,-1)|",
      "CC |$_AV:x;y$|",
      "CCO |atomProp:0.p.v:2.q.w|",
      "C* |$;_AP1$|",
      "*C* |$Pol_p;;Mod_p$|",
      "CC-N |C:2.1|",
      "CCO |Z:1|",
      "C[C&@&H1](O)N |o1:1|",
      "C[C&@&H1](O)[C&@&H1](C)N |&1:1,3|",
      "CCC |LN:1:1.3|",
      "CCOC |SgD:1,2:PROP:val::::|",
      "*CC* |Sg:n:1,2:n:ht:::|",
  };
  for (const std::string_view text : cases) {
    const QueryGraph q = parse(text);
    const auto written = write_query_cx_smarts(q, {});
    ASSERT_TRUE(written.has_value()) << text << ": " << written.error().message();
    EXPECT_EQ(*written, text);
  }
}

TEST(CxSmarts, RecordsBecomeQueryFeatures) {
  // Labels are separated by semicolons, one place for each atom. The empty second place leaves
  // atom 1 without the property instead of giving it an empty text.
  const QueryGraph labelled = parse("[#6][#8] |$R1;$|");
  EXPECT_EQ(text_property(labelled.atoms[0].properties.props, "atomLabel"), "R1");
  EXPECT_EQ(text_property(labelled.atoms[1].properties.props, "atomLabel"), "<none>");
  EXPECT_EQ(text_property(labelled.props, "_CXSMILES_Data"), "|$R1;$|");

  // Atom 0 has a z of 3 and atom 1 leaves its z blank, and the set still counts as 3D. The word
  // after the closing bar becomes the name.
  const QueryGraph coords = parse("CC |(1,2,3;4,5,)| name");
  ASSERT_EQ(coords.conformers_3d.size(), 1u);
  EXPECT_TRUE(coords.conformers_3d[0].is_3d);
  EXPECT_EQ(coords.conformers_3d[0].coordinates[1][0], 4.0);
  EXPECT_EQ(text_property(coords.props, "_Name"), "name");

  // C:2.1 reads as atom 2, bond 1. That bond was written from atom 1 to atom 2, so besides
  // becoming dative it is turned round to begin at atom 2.
  const QueryGraph dative = parse("CC-N |C:2.1|");
  EXPECT_EQ(dative.bonds[1].bond.order, model::BondOrder::Dative);
  EXPECT_EQ(dative.bonds[1].bond.begin.value, 2u);

  // Both atoms land in a single group because they share the record's number; the two centres do
  // not make a group each.
  const QueryGraph groups = parse("C[C@H](O)[C@H](C)N |&1:1,3|");
  ASSERT_EQ(groups.stereo_groups.size(), 1u);
  EXPECT_EQ(groups.stereo_groups[0].atoms.size(), 2u);

  // The block counts atoms from 0 and the property from 1. The repeat range 1 to 3 comes first,
  // then the number of bonds, 2, then the pairs 2-1 and 2-3: atom 1 with its neighbours 0 and 2,
  // which the record left out.
  const QueryGraph link = parse("CCC |LN:1:1.3|");
  EXPECT_EQ(text_property(link.props, "_molLinkNodes"), "1 3 2 2 1 2 3");

  // Atom 0 may attach to atoms 2 or 3. The stored list starts with its length and counts from 1,
  // hence "(2 3 4)". The properties sit on bond 0, the one bond atom 0 has.
  const QueryGraph attach = parse("*C1CCCCC1 |m:0:2.3|");
  EXPECT_EQ(text_property(attach.bonds[0].bond.properties, "_MolFileBondEndPts"), "(2 3 4)");
  EXPECT_EQ(text_property(attach.bonds[0].bond.properties, "_MolFileBondAttach"), "ANY");

  // Two group records follow each other after a comma, and the first does without its trailing
  // colons. Its type n is stored as SRU and its ht in capitals.
  const QueryGraph sgroups = parse("*CC* |Sg:n:1,2:n:ht,SgD:1:PROP:7::::|");
  ASSERT_EQ(sgroups.substance_groups.size(), 2u);
  EXPECT_EQ(text_property(sgroups.substance_groups[0].props, "TYPE"), "SRU");
  EXPECT_EQ(text_property(sgroups.substance_groups[0].props, "CONNECT"), "HT");
  EXPECT_EQ(text_property(sgroups.substance_groups[1].props, "FIELDNAME"), "PROP");
}

// Labels and count records are conditions: each row lists a query and the
// atoms it finds in a target, by their place in the target.
TEST(CxSmarts, QueryRecordsChangeWhatMatches) {
  struct Case {
    std::string_view query;
    std::string_view target;
    std::vector<std::vector<uint32_t>> found;
  };
  // A record narrows what the atom text already asks. "C |s:0:1|" on CC(C)C finds atoms 0, 2 and
  // 3, which have one neighbour each, and leaves out atom 1 with three. "C |rb:0:2|" on C1CC1CC
  // keeps the three ring atoms and drops the chain.
  const Case cases[] = {
      {"* |$Q_e$|", "CCO.N", {{2}, {3}}},         {"* |$QH_p$|", "CCO", {{2}}},
      {"* |$X_p$|", "BrCCl", {{0}, {2}}},         {"* |$M_p$|", "C[Na].[Cu]", {{1}, {2}}},
      {"* |$AH_p$|", "CO", {{0}, {1}}},           {"C |u:0|", "CC=CC", {{1}, {2}}},
      {"C |rb:0:2|", "C1CC1CC", {{0}, {1}, {2}}}, {"C |s:0:1|", "CC(C)C", {{0}, {2}, {3}}},
  };
  for (const Case& c : cases) {
    // The lists are compared whole, so the order in which the matches come back is checked along
    // with their atoms.
    EXPECT_EQ(matches(c.target, parse(c.query)), c.found) << c.query << " in " << c.target;
  }
  // A count "as drawn" is left for the query's finishing to fill in, and the
  // query says so.
  const QueryGraph drawn = parse("CC |s:1:*,rb:0:*|");
  EXPECT_TRUE(drawn.props.contains("_NeedsQueryScan"));
  // The record's condition is the second child of atom 1's predicate, after the test for the atom
  // itself. Both sides are printed, so the leaf's kind and its placeholder count are compared
  // together.
  EXPECT_EQ(debug_string(drawn.atoms[1].predicate.children()[1]),
            debug_string(AtomQuery::leaf(model::query::AtomPredicate::NonHydrogenDegree{0xDEADBEEF})));
}

TEST(CxSmarts, MalformedBlocksFailWithTheirPlace) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Byte places count from the block's opening bar, not from the start of the text: in "|w:9|" the
  // dot is missed at byte 4, the closing bar. Rows that fail in lowering were read without trouble
  // but do not fit the graph, so they name atoms and bonds instead. In CCC, bond 0 joins atoms 0
  // and 1, and C:2.0 is refused because atom 2 is not on it.
  const Case cases[] = {
      {"CC |$R1|", "CXSMARTS parse error: unterminated CX atom record at byte 5"},
      {"CC |(0,0|", "CXSMARTS parse error: unterminated CX coordinate record at byte 1"},
      {"CC |w:9|", "CXSMARTS parse error: expected '.', found CX syntax mismatch at byte 4"},
      {"CC |&1:0,&x|", "CXSMARTS parse error: expected ':', found CX syntax mismatch at byte 7"},
      {"CC |c:0", "CXSMARTS parse error: failure parsing CXSMILES extensions at byte 4"},
      {"CC |SgD:0|", "CXSMARTS parse error: parse_data_sgroup_attr: first >= last at byte 7"},
      {"CC |Sg:zz:0::|", "CXSMARTS parse error: unknown CX polymer SGroup type at byte 7"},
      {"CCC |m:1:0.2|",
       "CX query lowering failed: query graph is invalid after CX lowering: position variation bond to atom "
       "with "
       "more than one bond"},
      {"CC |w:0.0,w:0.0|",
       "CX query lowering failed: query graph is invalid after CX lowering: w block attempts to set wedging "
       "on bond "
       "0 more than once."},
      {"CCC |C:2.0|", "CX query lowering failed: CX coordinate bond atom 2 is not an endpoint of bond 0"},
      {"CCC |w:2.0|", "CX query lowering failed: CX wedge atom 2 is not an endpoint of bond 0"},
      {"CC.C |LN:2:1.3|",
       "CX query lowering failed: query graph is invalid after CX lowering: CX link-node atom 2 has degree "
       "0, "
       "expected two when outer atoms are omitted"},
  };
  for (const Case& c : cases) {
    auto q = from_smarts(c.text);
    ASSERT_FALSE(q.has_value()) << c.text;
    EXPECT_EQ(q.error().message(), c.message) << c.text;
  }
  // Read leniently, a bad block is dropped and so is the name after it.
  SmartsParseParams lenient;
  lenient.strict_cxsmiles = false;
  const QueryGraph q = parse("CC |$R1| name", lenient);
  EXPECT_FALSE(q.props.contains("_Name"));
  EXPECT_EQ(q.atoms.size(), 2u);
  // What the reader went through is kept all the same.
  EXPECT_EQ(text_property(q.props, "_CXSMILES_Data"), "|$R1| name");
}

// The block of a query written in row order, or the failure's variant and text.
std::string block_of(const QueryGraph& graph, std::vector<size_t> atom_order = {},
                     std::vector<size_t> bond_order = {}, uint32_t fields = kAllCxFields) {
  // An empty order stands for row order, so a graph of two atoms gets {0, 1}. A test that needs an
  // unfitting order must pass one with entries, such as {0, 2}.
  if (atom_order.empty()) {
    for (size_t a = 0; a < graph.atoms.size(); ++a) atom_order.push_back(a);
  }
  if (bond_order.empty()) {
    for (size_t b = 0; b < graph.bonds.size(); ++b) bond_order.push_back(b);
  }
  auto block = append_cx_smarts_extensions(graph, atom_order, bond_order, fields);
  if (block) return *block;
  // The block or the failure comes back as one string, so both outcomes can be compared with a
  // single EXPECT_EQ; the kind in front tells apart failures whose messages are alike.
  return std::string(block.error().kind()) + ": " + block.error().message();
}

void set(model::properties::PropertyStore& props, std::string_view key,
         model::properties::PropertyValue value) {
  // ASSERT_TRUE leaves this helper, not the test that called it. The helper returns nothing
  // because the macro requires that.
  ASSERT_TRUE(props.insert(key, std::move(value)).has_value());
}

// Failures of the shared field writers come out as the block's own, naming
// the row whose property could not be read.
TEST(CxSmarts, BlockFailuresNameTheirRow) {
  using model::properties::PropertyValue;
  // The message prints the stored text as bytes: "x" is ASCII 120. Three of the cases below read
  // an unsigned number and share this ending; the attachment point is read as signed and spells
  // out its own.
  const std::string unreadable =
      "bad_any_cast reading string PropertyText([120]) as unsigned int: invalid decimal character 120 at "
      "byte 0";

  QueryGraph attachment = parse("C*");
  set(attachment.atoms[1].properties.props, "_fromAttchpt", PropertyValue::from_str("x"));
  EXPECT_EQ(
      block_of(attachment),
      "CxAtomPropertyInt: atom 1 property _fromAttchpt: bad_any_cast reading string PropertyText([120]) as "
      "signed int: invalid decimal character 120 at byte 0");

  QueryGraph bond_cfg = parse("CCC");
  set(bond_cfg.bonds[1].bond.properties, "_MolFileBondCfg", PropertyValue::from_str("x"));
  EXPECT_EQ(block_of(bond_cfg), "CxBondPropertyUInt: bond 1 property _MolFileBondCfg: " + unreadable);

  QueryGraph group_index = parse("CC |SgD:0:pKa:4.2::::|");
  set(group_index.substance_groups[0].props, "index", PropertyValue::from_str("x"));
  EXPECT_EQ(block_of(group_index),
            "CxSgroupPropertyUInt: SGroup SubstanceGroupId(0) property index: " + unreadable);

  // A text where a list of texts is expected fails on the kind of the value before any parsing, so
  // this message speaks of kinds and names no group.
  QueryGraph data_fields = parse("CC |SgD:0:pKa:4.2::::|");
  set(data_fields.substance_groups[0].props, "DATAFIELDS", PropertyValue::from_str("x"));
  EXPECT_EQ(
      block_of(data_fields),
      "PropertyValue: CX property value has the wrong source type: property value has kind String, expected "
      "StringVector");

  // This property belongs to the query as a whole, so the failure gives the property's name but no
  // row.
  QueryGraph output_index = parse("CC |SgD:0:pKa:4.2::::|");
  set(output_index.props, "_cxsmilesOutputIndex", PropertyValue::from_str("x"));
  EXPECT_EQ(block_of(output_index),
            "CxMoleculePropertyUInt: CX molecule property _cxsmilesOutputIndex: " + unreadable);

  QueryGraph crossing = parse("*CC* |Sg:n:1,2:n:ht:::|");
  set(crossing.substance_groups[0].props, "XBHEAD", PropertyValue::from_int(3));
  EXPECT_EQ(block_of(crossing),
            "CxSgroupVectorCast: SGroup SubstanceGroupId(0) property XBHEAD: bad_any_cast from Int to "
            "vector<unsigned int>");

  QueryGraph computed = parse("CC");
  set(computed.atoms[1].properties.props, "__computedProps", PropertyValue::from_str("x"));
  // The comparison stops after the atom number; the reason that follows is left open.
  EXPECT_TRUE(block_of(computed).starts_with("CxPropertyList: property listing failed on atom 1: "))
      << block_of(computed);

  // The query has two atoms and the conformer one coordinate row, so atom 0 finds its row and atom
  // 1 is the first without one.
  QueryGraph short_rows = parse("CC");
  short_rows.conformers_2d.push_back(model::Conformer2D{0, {{0.0, 0.0}}, {}});
  EXPECT_EQ(
      block_of(short_rows),
      "CxCoordinateOutput: query CX coordinate output: CX conformer atom 1 is outside 1 coordinate rows");

  // Orders are checked against their own length. Bond 3 does not fit an order with one entry, and
  // atom 2 does not fit the reversed table built from the two entries {0, 2}.
  EXPECT_EQ(block_of(parse("CC"), {}, {3}),
            "CxSourceBondOutOfRange: CX source bond 3 is outside order of length 1");
  EXPECT_EQ(block_of(parse("CC"), {0, 2}),
            "CxSourceAtomOutOfRange: CX source atom 2 is outside reverse order of length 2");
}

// With only the axes' marks asked for, a drawn centre gets none; an axis is
// marked with or without a drawing.
TEST(CxSmarts, AxesOnlyLeaveCentresUnmarked) {
  constexpr uint32_t kCoordsAndAxes = 0x4 | 0x400;
  const std::string drawn = "(0,0,;1,0,;1.5,0.866,;1.5,-0.866,)";
  // The centre at (1,0) has its three neighbours spread around it, so its tag can be drawn as a
  // mark: wD:1.0, at atom 1 on bond 0. Leaving out the field for centres removes the mark and
  // keeps the coordinates.
  const QueryGraph centre = parse("F[C@H](Cl)Br |" + drawn + "|");
  EXPECT_EQ(block_of(centre), "|" + drawn + ",wD:1.0|");
  EXPECT_EQ(block_of(centre, {}, {}, kCoordsAndAxes), "|" + drawn + "|");

  // This molecule comes without coordinates, so none are written although the mask asks for them.
  // Its axis is read from wD:6.6 and written as wU:6.5, so the check is on the mark worked out for
  // the query, not on the one that was read.
  auto biaryl = search::testing::target("Cc1ccccc1-c1ccccc1C |wD:6.6|");
  const auto axis = molecule_to_query_graph(biaryl->topology, nullptr, {});
  ASSERT_TRUE(axis.has_value()) << axis.error().message();
  EXPECT_EQ(block_of(*axis, {}, {}, kCoordsAndAxes), "|wU:6.5|");
}

// Ring information the wedging cannot read, or that does not fit the query,
// fails the block; with only the axes marked the failure is the stereo
// groups' one.
TEST(CxSmarts, WedgingFailuresKeepTheirCause) {
  QueryGraph unknown = parse("F[C@H](Cl)Br");
  unknown.source_ring_info.edit().find_type = 7;
  EXPECT_EQ(block_of(unknown),
            "CxRingInfo: CX source RingInfo: source FIND_RING_TYPE value 7 is outside the modeled enum");

  // The ring record claims to be initialized yet holds no membership rows, while the query has
  // four atoms; the hydrogen in [C@H] is a count and needs no row.
  QueryGraph short_rows = parse("F[C@H](Cl)Br");
  short_rows.source_ring_info.edit().initialized = true;
  short_rows.source_ring_info.edit().find_type = 1;
  const std::string reason = "ring atom membership has 0 rows; expected 4";
  EXPECT_EQ(block_of(short_rows), "CxWedge: CX bond wedge: " + reason);
  // The reason is the same text, but with this mask the stereo groups' step is the one that
  // reports it.
  EXPECT_EQ(block_of(short_rows, {}, {}, 0x400),
            "CxStereoGroup: CX source stereo-group collection: " + reason);
  // block_of() flattens a failure into text, so the writer is called directly here to reach the
  // error object and its cause.
  auto failed = append_cx_smarts_extensions(short_rows, std::vector<size_t>{0, 1, 2, 3},
                                            std::vector<size_t>{0, 1, 2}, kAllCxFields);
  ASSERT_FALSE(failed.has_value());
  ASSERT_NE(failed.error().cause(), nullptr);
  EXPECT_EQ(failed.error().cause()->message(), reason);

  // A mark the wedge field cannot read from the drawing is found again by
  // its bond and reported with the wedge error.
  auto ketone = search::testing::target("C=O");
  // The map is built by hand: one mark on bond 0, set from atom 0. With no conformer chosen and a
  // double bond under the mark, the report has to be the wedge error passed in.
  const stereo::atropisomer::WedgeMap marks{{BondId(0), {stereo::atropisomer::WedgeInfo::Chiral{AtomId(0)}}}};
  const std::vector<size_t> bonds{0};
  const SmartsWriteError drawn = wedge_field_error(
      ketone->topology, bonds, marks, stereo::atropisomer::ConformerChoice::none(),
      smiles::SmilesError::WriterStereo{"bond 0 is not single and cannot be wedged"});
  EXPECT_EQ(std::string(drawn.kind()) + ": " + drawn.message(),
            "CxWedge: CX bond wedge: bond 0 is not single and cannot be wedged");
}

// Configured double bonds of rings of eight or more need their reference
// atoms, and every neighbour compared needs an output position.
TEST(CxSmarts, RingBondConfigurationNeedsItsReferences) {
  // Nine atoms: a ring of eight and the methyl, atom 1. The methyl's bond is row 0, so the double
  // bond from atom 0 to atom 2 is row 1.
  QueryGraph ring = parse("C1(C)=CCCCCCC1");
  const size_t double_bond = 1;
  ASSERT_EQ(ring.bonds[double_bond].bond.order, model::BondOrder::Double);
  ring.bonds[double_bond].bond.stereo = model::BondStereo::Cis;
  EXPECT_EQ(block_of(ring),
            "CxRingStereoReferenceMissing: CX ring bond 1 has no source stereo atoms for side 0");

  // One reference for each end of the double bond: atom 1 hangs on atom 0 and atom 3 on atom 2.
  ring.bonds[double_bond].bond.stereo_atoms = {AtomId(1), AtomId(3)};
  EXPECT_EQ(block_of(ring), "|c:1|");
  // The order stops at atom 7. Atom 8, the ring neighbour of atom 0, has no output place, so the
  // comparison of neighbours fails on it.
  EXPECT_EQ(block_of(ring, {0, 1, 2, 3, 4, 5, 6, 7}),
            "CxRingAtomOrderIndex: CX ring atomOrder index 8 is outside 8 items");
}

// Whether atom `a` of `first` and its image in `second` (written in
// `order`, so that atom k of `second` is atom order[k] of `first`) have the
// same configuration: equal tags over an even reordering of the neighbours.
bool same_configuration(const QueryGraph& first, const QueryGraph& second, const std::vector<size_t>& order,
                        size_t a) {
  // Inverts the order so atoms of `first` can be looked up in `second`. With order {2, 0, 1}, atom
  // 2 was written first and image becomes {1, 2, 0}.
  std::vector<size_t> image(order.size());
  for (size_t k = 0; k < order.size(); ++k) image[order[k]] = k;
  std::vector<size_t> here;
  for (const auto& [n, b] : first.adjacency[a]) here.push_back(n);
  std::vector<size_t> there;
  // Neighbours in `second` are translated back to the numbers of `first`; without that the two
  // lists could not be compared.
  for (const auto& [n, b] : second.adjacency[image[a]]) there.push_back(order[n]);
  size_t swaps = 0;
  // Sorts `here` into the order of `there` and counts the swaps. From {0, 2, 3} to {2, 0, 3} takes
  // one swap, so the count is odd and the tags must differ. The search starts at i because earlier
  // places are settled, and both atoms need the same number of neighbours for there[i] to exist.
  for (size_t i = 0; i < here.size(); ++i) {
    const auto it = std::find(here.begin() + static_cast<std::ptrdiff_t>(i), here.end(), there[i]);
    if (it == here.end()) return false;
    if (it != here.begin() + static_cast<std::ptrdiff_t>(i)) {
      std::iter_swap(it, here.begin() + static_cast<std::ptrdiff_t>(i));
      ++swaps;
    }
  }
  const bool equal_tags =
      first.atoms[a].properties.chiral_tag == second.atoms[image[a]].properties.chiral_tag;
  return equal_tags == (swaps % 2 == 0);
}

// Chirality is written for the order the neighbours are written in, from
// whichever atom the text starts.
TEST(SmartsWrite, ChiralityFollowsTheWrittenOrder) {
  const std::string_view cases[] = {
      "[C@@H](F)(Cl)Br",   "F[C@H](Cl)Br",     "[C@](F)(Cl)(Br)I", "C1CC[C@H](F)[C@@H](Cl)C1",
      "Cl[C@]1(F)CCCC1Br", "N[C@@H](C)C(=O)O", "[C@H]1(F)CC1Cl",
  };
  for (const std::string_view text : cases) {
    const QueryGraph source = parse(text);
    // Each atom takes a turn as the first one written, so a centre is entered from different
    // neighbours and also stands at the start of the text. F[C@H](Cl)Br is written four times.
    for (size_t root = 0; root < source.atoms.size(); ++root) {
      SmartsWriteParams params;
      params.rooted_at_atom = root;
      const auto written = write_query_smarts(source, params);
      ASSERT_TRUE(written.has_value()) << text;
      const QueryGraph again = parse(written->text);
      for (size_t a = 0; a < source.atoms.size(); ++a) {
        // Atoms without a tag have no configuration to keep.
        if (source.atoms[a].properties.chiral_tag == model::ChiralTag::Unspecified) continue;
        EXPECT_TRUE(same_configuration(source, again, written->atom_output_order, a))
            << text << " written " << written->text << " atom " << a;
      }
    }
  }
}

// A molecule written as SMARTS is a query that finds the molecule.
TEST(SmartsWrite, MoleculesMatchTheirOwnSmarts) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/muv.smi");
  std::string line;
  size_t checked = 0;
  // The count is tested before the read, so the loop stops after 3000 molecules without taking
  // another line.
  while (checked < 3000 && std::getline(in, line)) {
    // The SMILES ends at the first blank or tab. A line with neither is taken whole, since npos as
    // a length reaches to its end.
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    if (smiles.empty()) continue;
    auto target = search::testing::target(smiles);
    const model::properties::MoleculeProperties props;
    const auto text = molecule_to_smarts(target->topology, {}, props, {}, false);
    ASSERT_TRUE(text.has_value()) << smiles << ": " << text.error().message();
    const QueryGraph query = parse(*text);
    search::SubstructMatchParams params;
    // One match proves the point, and stopping there spares listing the many equivalent placements
    // of symmetric molecules.
    params.max_matches = 1;
    auto found = search::matcher::substruct_matches(target->view(), query, params);
    ASSERT_TRUE(found.has_value()) << smiles;
    EXPECT_FALSE(found->empty()) << smiles << " as " << *text;
    ++checked;
  }
  // Guards against passing on too little data: a file that did not open, or holds fewer molecules,
  // leaves the count short.
  EXPECT_EQ(checked, 3000u);
}

}  // namespace
}  // namespace brevantis::smarts
