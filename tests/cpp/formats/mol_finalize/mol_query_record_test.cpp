/*
 * Reads small hand-written mol blocks through parsing and finalization and checks the record that
 * comes out, mostly where it is a query graph instead of a plain molecule. finish runs both steps
 * and query_of unwraps the graph. The graph is then checked either field by field or through
 * matches, which searches it in a SMILES target. The three flags of MolPostOptions switch
 * sanitization, hydrogen removal and attachment point expansion, in that order, and the tests vary
 * them to show which step causes an effect. The last test finalizes without options and runs the
 * chemistry afterwards as a separate call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../search/search_fixtures.hpp"
#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "model/properties/property_errors.hpp"
#include "model/query/atom_predicate.hpp"
#include "../mol_fixtures.hpp"

namespace brevantis::formats {
namespace {

using testing::AtomLine;
using testing::BondLine;
using testing::mol_block;

// Parses with the same settings for every test and hands the flag set by the parser on to
// finalization. A parse error is returned unchanged, so callers see one error type for both steps.
// Default options sanitize and remove hydrogens but leave attachment points unexpanded.
std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> finish(
    const std::string& text, mol_finalize::MolPostOptions options = {}) {
  bool saw = false;
  mol_read::MolLineCursor cursor;
  auto parsed = mol_read::parse_mol_block(text, true, saw, cursor);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return mol_finalize::finalize_mol_block(std::move(*parsed), saw, mol_read::SdfCoordinateMode::Preserve,
                                      options);
}

// ADD_FAILURE marks the test failed without ending it, so an empty graph is returned for both an
// error and a plain molecule record. The ASSERT_EQ on an atom count that follows in several tests
// then stops them before they index into it.
model::query::QueryGraph query_of(std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> r) {
  if (!r) {
    ADD_FAILURE() << r.error().message();
    return {};
  }
  if (!r->query_graph) {
    ADD_FAILURE() << "a molecule record";
    return {};
  }
  return std::move(*r->query_graph);
}

// The values of an atom's leaves of one kind, in tree order.
template <class Leaf>
std::vector<int64_t> leaf_values(const model::query::AtomQuery& tree) {
  std::vector<int64_t> out;
  // A leaf has no children to visit, so the walk ends here whether or not its kind is the one
  // asked for. Inner nodes add nothing themselves: an AND of some other leaf and a degree leaf of
  // 3 gives {3}.
  if (const model::query::AtomPredicate* leaf = tree.leaf_value()) {
    if (const auto* v = std::get_if<Leaf>(&leaf->leaf)) out.push_back(v->value);
    return out;
  }
  for (const model::query::AtomQuery& kid : tree.children()) {
    for (int64_t v : leaf_values<Leaf>(kid)) out.push_back(v);
  }
  return out;
}

// True when at least one mapping of the whole query into the target exists; the target may have
// further atoms.
bool matches(const model::query::QueryGraph& query, const char* smiles) {
  return !search::testing::mappings(*search::testing::target(smiles), query).empty();
}

// The two placeholder texts keep a missing property and one of another type apart in a failure
// message, and neither equals a value the tests expect.
std::string text_property(const model::AtomProperties& p, std::string_view key) {
  const model::properties::PropertyValue* v = p.props.get(key);
  if (v == nullptr) return "<absent>";
  auto text = v->as_string();
  return text ? std::string((*text)->view()) : "<not text>";
}

TEST(MolQueryRecord, ChemistryRunsOnTheCarrierAndKeepsTheFileQueries) {
  // A ring of aromatic bonds with an [O,N] list atom on it.
  const std::vector<AtomLine> ring = {{0, 1.4},     {1.2, 0.7},  {1.2, -0.7},     {0, -1.4},
                                      {-1.2, -0.7}, {-1.2, 0.7}, {0, 2.9, 0, "O"}};
  const std::vector<BondLine> ring_bonds = {{1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 5, 4},
                                            {5, 6, 4}, {6, 1, 4}, {1, 7, 1}};
  // The line gives atom 7 a list of two elements; F means the list is not negated, so O and N
  // match and S does not.
  const std::string phenol = mol_block(ring, ring_bonds, {"M  ALS   7  2 F O   N   "});
  const model::query::QueryGraph aromatic = query_of(finish(phenol));
  ASSERT_EQ(aromatic.atoms.size(), 7u);
  EXPECT_TRUE(matches(aromatic, "Oc1ccccc1"));
  EXPECT_TRUE(matches(aromatic, "Nc1ccccc1"));
  EXPECT_FALSE(matches(aromatic, "OC1CCCCC1"));
  EXPECT_FALSE(matches(aromatic, "Sc1ccccc1"));
  // Only the atom with a query in the file is Explicit. The ring carbons' predicates are derived
  // from the carrier atoms after the chemistry ran, which is why cyclohexanol does not match
  // above.
  EXPECT_EQ(aromatic.atoms[6].predicate_origin, model::query::PredicateOrigin::Explicit);
  EXPECT_EQ(aromatic.atoms[0].predicate_origin, model::query::PredicateOrigin::CarrierDerived);
  EXPECT_TRUE(aromatic.atoms[0].properties.is_aromatic);
  // Without sanitization nothing is perceived.
  EXPECT_FALSE(query_of(finish(phenol, {false, false, false})).atoms[0].properties.is_aromatic);

  // Plain hydrogens leave; one the file gave a query of its own stays.
  const std::vector<AtomLine> hydrogens = {
      {0, 0, 0, "C"}, {1, 0, 0, "H"}, {-1, 0, 0, "H"}, {0, 1, 0, "H"}, {0, -1, 0, "O"}};
  const std::vector<BondLine> bonds = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}};
  const std::string block = mol_block(hydrogens, bonds, {"M  ALS   4  1 F H   "});
  // Of five atoms the hydrogens 2 and 3 go, each with its bond. The listed hydrogen, atom 4 in the
  // file, moves up to index 1, between the carbon and the oxygen.
  const model::query::QueryGraph removed = query_of(finish(block));
  ASSERT_EQ(removed.atoms.size(), 3u);
  EXPECT_EQ(removed.atoms[1].identity.atomic_number(), 1);
  EXPECT_EQ(removed.atoms[1].predicate_origin, model::query::PredicateOrigin::Explicit);
  EXPECT_EQ(removed.bonds.size(), 2u);
  // Without hydrogen removal every atom stays.
  EXPECT_EQ(query_of(finish(block, {true, false, false})).atoms.size(), 5u);
}

TEST(MolQueryRecord, QueryAtomsGetTheirStereoFromTheDrawing) {
  // A centre drawn in 3D with a list atom among its neighbours.
  const std::vector<AtomLine> atoms = {{0, 0, 0, "C"},
                                       {1.0, 0, -0.36, "F"},
                                       {-0.5, 0.87, -0.36, "Cl"},
                                       {-0.5, -0.87, -0.36, "Br"},
                                       {0, 0, 1.0, "O"}};
  const std::vector<BondLine> bonds = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}};
  // The dimension code in the header line makes the z values count as a real 3D geometry. The four
  // neighbours sit at different corners around the carbon, so a chiral tag can be found from their
  // positions alone, without wedged bonds.
  const std::string block = mol_block(atoms, bonds, {"M  ALS   5  2 F O   S   "}, "  test      3D");
  const model::query::QueryGraph q = query_of(finish(block));
  ASSERT_EQ(q.atoms.size(), 5u);
  EXPECT_NE(q.atoms[0].properties.chiral_tag, model::ChiralTag::Unspecified);
}

TEST(MolQueryRecord, AttachmentPointsBecomeDummyAtoms) {
  const std::vector<AtomLine> two = {{0, 0}, {1.5, 0, 0, "O"}};
  const std::vector<BondLine> bond = {{1, 2, 1}};
  const mol_finalize::MolPostOptions expand{true, true, true};

  // Without expansion the value stays a property of the carbon and the record remains a plain
  // molecule. It takes the dummies to turn it into a query record.
  auto off = finish(mol_block(two, bond, {"M  APO  1   1   1"}));
  ASSERT_TRUE(off.has_value()) << off.error().message();
  EXPECT_FALSE(off->query_graph.has_value());
  EXPECT_EQ(text_property(off->block.topology.atoms()[0].properties, "molAttachPoint"), "1");

  struct Case {
    const char* name;
    const char* apo;
    std::vector<std::string> ordinals;
  };
  const Case cases[] = {
      {"first point", "M  APO  1   1   1", {"1"}},
      {"second point", "M  APO  1   1   2", {"2"}},
      {"both points", "M  APO  1   1   3", {"1", "2"}},
  };
  // Value 3 stands for both points and so yields two dummies, while 1 and 2 yield one each. New
  // atoms and bonds follow the drawn ones: with both points, the dummies are atoms 2 and 3, on
  // bonds 1 and 2.
  for (const Case& c : cases) {
    const model::query::QueryGraph q = query_of(finish(mol_block(two, bond, {c.apo}), expand));
    ASSERT_EQ(q.atoms.size(), 2 + c.ordinals.size()) << c.name;
    ASSERT_EQ(q.bonds.size(), 1 + c.ordinals.size()) << c.name;
    EXPECT_FALSE(q.atoms[0].properties.props.contains("molAttachPoint")) << c.name;
    for (size_t k = 0; k < c.ordinals.size(); ++k) {
      const model::query::QueryAtom& dummy = q.atoms[2 + k];
      EXPECT_EQ(dummy.identity.atomic_number(), 0) << c.name;
      EXPECT_EQ(text_property(dummy.properties, "_fromAttchpt"), c.ordinals[k]) << c.name;
      const model::Bond& b = q.bonds[1 + k].bond;
      EXPECT_EQ(b.begin, AtomId(0)) << c.name;
      EXPECT_EQ(b.end, AtomId(static_cast<uint32_t>(2 + k))) << c.name;
      EXPECT_EQ(b.order, model::BondOrder::Single) << c.name;
    }
    // The carbon has N and Cl beside its O, enough for one dummy or two. In methanol it has no
    // further neighbour atom for a dummy to map to.
    EXPECT_TRUE(matches(q, "NC(O)Cl")) << c.name;
    EXPECT_FALSE(matches(q, "CO")) << c.name;
  }

  // A query record keeps its own queries beside the new dummies.
  const model::query::QueryGraph listed =
      query_of(finish(mol_block(two, bond, {"M  ALS   1  2 F C   N   ", "M  APO  1   1   1"}), expand));
  ASSERT_EQ(listed.atoms.size(), 3u);
  // The nitrogen satisfies the C or N list, O the drawn oxygen and S the dummy. The second target
  // has neither carbon nor nitrogen, so the list still applies after the expansion.
  EXPECT_TRUE(matches(listed, "ONS"));
  EXPECT_FALSE(matches(listed, "OS"));
}

TEST(MolQueryRecord, AnAttachmentValueThatNamesNoPointIsReportedAndKept) {
  const std::string block =
      "title\n  test      2D\n\n  0  0  0     0  0            999 V3000\n"
      "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
      "M  V30 1 C 0 0 0 0 ATTCHPT=4\nM  V30 2 O 1.5 0 0 0\nM  V30 END ATOM\n"
      "M  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 END BOND\nM  V30 END CTAB\nM  END\n";
  ::testing::internal::CaptureStderr();
  // The warning is written during finalization, so the capture has to be open around this call. It
  // counts atoms from zero: atom 1 of the block is atom 0 in the text.
  auto record = finish(block, {true, true, true});
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(record.has_value()) << record.error().message();
  EXPECT_FALSE(record->query_graph.has_value());
  EXPECT_EQ(record->block.topology.atom_count(), 2u);
  EXPECT_EQ(text_property(record->block.topology.atoms()[0].properties, "molAttachPoint"), "4");
  EXPECT_EQ(warned, "Invalid value for molAttachPoint: 4 on atom 0. Not expanding this atttachment point.\n");
}

TEST(MolQueryRecord, ExplicitValencesAreKeptAsTheChemistryReceivesTheTopology) {
  // C(=O)[NH0+]: the nitrogen line can carry a total valence (columns 49-51).
  const auto amide = [](std::string n_valence, std::vector<std::string> lines) {
    std::string text = mol_block({{0, 0}, {1.5, 0, 0, "O"}, {-1.5, 0, 0, "N", 0, 3}}, {{1, 2, 2}, {1, 3, 1}},
                                 std::move(lines));
    // The element symbol starts at offset 31 of an atom line, so subtracting 31 gives the start of
    // the line and adding 48 the three-character valence field. The replacement must be three
    // characters wide to keep later columns in place.
    const size_t n_line = text.find("N   0  3");
    text.replace(n_line - 31 + 48, 3, n_valence);
    return text;
  };
  // With every step off, neither sanitization nor hydrogen removal can alter the drawn bonds
  // before the values are compared.
  const mol_finalize::MolPostOptions raw{false, false, false};
  struct Case {
    const char* name;
    std::string block;
    std::vector<int> explicit_valences;
  };
  // As drawn, the carbon counts 2 + 1 = 3, the oxygen 2 and the nitrogen 1. With three added
  // hydrogens the nitrogen has 1 + 3 = 4, and without the C-N bond the carbon drops to 2 and the
  // nitrogen to 0.
  const Case cases[] = {
      {"as drawn", amide("  0", {}), {3, 2, 1}},
      // The total valence adds three hydrogens to the nitrogen first.
      {"total valence", amide("  4", {}), {3, 2, 4}},
      // A zero-order bond (the second, C-N) counts for neither end.
      {"zero-order bond", amide("  0", {"M  ZBO  1   2   0"}), {2, 2, 0}},
      // A query record keeps them in its rows.
      {"query record", amide("  0", {"M  ALS   2  2 F O   S   "}), {3, 2, 1}},
  };
  for (const Case& c : cases) {
    auto record = finish(c.block, raw);
    ASSERT_TRUE(record.has_value()) << c.name << ": " << record.error().message();
    std::vector<int> found;
    if (record->query_graph) {
      for (const auto& row : record->query_graph->atoms)
        found.push_back(row.properties.source_valence_facts.explicit_valence);
    } else {
      for (const model::Atom& atom : record->block.topology.atoms())
        found.push_back(atom.properties.source_valence_facts.explicit_valence);
    }
    EXPECT_EQ(found, c.explicit_valences) << c.name;
  }
  // A bond whose order has no valence cannot be counted, even unsanitized.
  auto three_centre = finish(amide("  0", {"M  ZBO  1   2  15"}), raw);
  ASSERT_FALSE(three_centre.has_value());
  EXPECT_TRUE(three_centre.error().message().starts_with(
      "MolBlock finalization before SDF properties failed: Molfile postprocessing failed: "))
      << three_centre.error().message();
}

TEST(MolQueryRecord, CountsAsDrawnAreCompletedOnTheFinishedGraph) {
  using model::query::AtomPredicate;
  // A carbon with two carbons, a plain hydrogen and a deuterium around it;
  // the third atom's ring-bond count is asked for as drawn.
  const std::vector<AtomLine> atoms = {
      {0, 0}, {1.5, 0}, {-1.5, 0}, {0, 1.0, 0, "H"}, {0, -1.0, 0, "H", 1}};
  const std::vector<BondLine> bonds = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}};
  const std::string block = mol_block(atoms, bonds, {"M  RBC  1   3  -2"});
  // The record as read, with a heavy-degree count as drawn put on the
  // centre, as a SMARTS extension leaves one.
  const auto read = [&]() -> mol_read::ParsedSdfRecord {
    bool saw = false;
    mol_read::MolLineCursor cursor;
    auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
    // Passing no options leaves the chemistry undone, so the predicate can still be edited and the
    // scan is still pending.
    auto record = mol_finalize::finalize_mol_block(std::move(parsed).value(), saw,
                                               mol_read::SdfCoordinateMode::Preserve, std::nullopt);
    model::query::QueryAtom& centre = record.value().query_graph.value().atoms[0];
    model::query::AtomQuery::Children both;
    both.push_back(std::move(centre.predicate));
    both.push_back(model::query::AtomQuery::leaf(AtomPredicate::NonHydrogenDegree{0xDEADBEEF}));
    centre.predicate = model::query::AtomQuery::and_(std::move(both));
    centre.predicate_origin = model::query::PredicateOrigin::Explicit;
    return std::move(*record);
  };
  // Unfinished, the graph still says it needs the scan.
  EXPECT_TRUE(read().query_graph->props.contains("_NeedsQueryScan"));

  // Postprocessing takes the record over, so each option set starts from a fresh read. The counts
  // must agree whether the plain hydrogen is removed or stays in the graph.
  for (const mol_finalize::MolPostOptions options :
       {mol_finalize::MolPostOptions{}, mol_finalize::MolPostOptions{true, false, false}}) {
    auto finished = mol_finalize::postprocess_mol_block(read(), options);
    ASSERT_TRUE(finished.has_value()) << finished.error().message();
    const model::query::QueryGraph& q = *finished->query_graph;
    EXPECT_FALSE(q.props.contains("_NeedsQueryScan"));
    // Two carbons and the deuterium; the plain hydrogen does not count.
    EXPECT_EQ(leaf_values<AtomPredicate::NonHydrogenDegree>(q.atoms[0].predicate), std::vector<int64_t>{3});
    // The third atom lies on no ring, so its count as drawn becomes 0. Its index is 2 under both
    // option sets, because the hydrogen that may be removed comes after it.
    EXPECT_EQ(leaf_values<AtomPredicate::RingBondCount>(q.atoms[2].predicate), std::vector<int64_t>{0});
    for (const model::query::QueryAtom& atom : q.atoms)
      EXPECT_EQ(atom.predicate_origin, model::query::PredicateOrigin::Explicit);
    if (options.remove_hs) {
      EXPECT_TRUE(matches(q, "CC([2H])C"));
    }
  }
}

}  // namespace
}  // namespace brevantis::formats
