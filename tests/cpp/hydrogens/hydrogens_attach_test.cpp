/*
 * Checks how attachment marks on atoms become dummy atoms, and what happens to marks that cannot
 * be expanded. The chain helper builds a carbon chain and stores the marks as atom properties,
 * values turns the same marks into the per-atom rows that expand_attachment_points takes, and
 * tag_of reads back the ordinal written on a dummy. A test must give both helpers the same marks,
 * since the property and the row are separate inputs. The results are followed through topology,
 * mapping, coordinates, query rows and valence facts.
 */
#include "hydrogens/hydrogens_attach.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/periodic_table.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::hydrogens {
namespace {

// A chain of carbons, each bonded to the next, with the given marks.
model::TopologyBlock chain(size_t n, const std::vector<std::pair<size_t, int32_t>>& marks = {}) {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  for (size_t a = 0; a < n; ++a) {
    atoms.push_back(model::Atom::new_(AtomId(a), 6));
    // The first atom has no predecessor, so n atoms give n - 1 bonds, and bond a - 1 joins atoms a
    // - 1 and a.
    if (a > 0)
      bonds.push_back(model::Bond::new_(BondId(a - 1), AtomId(a - 1), AtomId(a), model::BondOrder::Single));
  }
  for (auto [a, v] : marks) {
    (void)atoms[a].properties.props.insert("molAttachPoint", model::properties::PropertyValue::from_int(v));
  }
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

// One row per atom, empty where there is no mark: values(3, {{1, -1}}) gives none, -1, none. The
// marked index must be below n.
std::vector<std::optional<int32_t>> values(size_t n, const std::vector<std::pair<size_t, int32_t>>& marks) {
  std::vector<std::optional<int32_t>> out(n);
  for (auto [a, v] : marks) out[a] = v;
  return out;
}

// A missing tag and one that is not text both read as an empty string, so a wrong dummy shows up
// as a failed comparison and not as a null access.
std::string tag_of(const model::Atom& a) {
  const model::properties::PropertyValue* v = a.properties.props.get("_fromAttchpt");
  if (v == nullptr) return "";
  auto text = v->as_string();
  return text ? std::string((*text)->view()) : "";
}

TEST(AttachmentExpansion, BothOrdinalsAddTwoDummiesInOrder) {
  // The value -1 asks for both ordinals, so atom 1 gets two dummies, tagged 1 and 2 in that order.
  const std::vector<std::pair<size_t, int32_t>> marks{{1, -1}};
  model::CoordinateBlock coords;
  coords.conformers_2d.push_back({0, {{0, 0}, {1, 0}, {2, 0}}, {}});
  auto r = expand_attachment_points(chain(3, marks), coords, std::nullopt, values(3, marks));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const auto& t = r->topology;
  ASSERT_EQ(t.atom_count(), 5u);
  EXPECT_EQ(t.atoms()[3].element, 0);
  EXPECT_EQ(tag_of(t.atoms()[3]), "1");
  EXPECT_EQ(tag_of(t.atoms()[4]), "2");
  // The chain already holds bonds 0 and 1, so the dummies arrive on bonds 2 and 3 as atoms 3 and
  // 4.
  EXPECT_EQ(t.bonds()[2].begin, AtomId(1));
  EXPECT_EQ(t.bonds()[3].end, AtomId(4));
  // An expanded mark is taken off its atom, as it would otherwise describe the same attachment a
  // second time.
  EXPECT_FALSE(t.atoms()[1].properties.props.contains("molAttachPoint"));
  EXPECT_EQ(r->mapping, model::topology::TopologyMapping::identity_with_appended(3, 2, 2, 2));
  // Rows for the additions are returned even though no query was passed in. The dummy atoms count
  // as explicitly stated, the bonds to them as derived from the molecule.
  ASSERT_EQ(r->query_atoms.size(), 2u);
  EXPECT_EQ(r->query_atoms[0].predicate_origin, model::query::PredicateOrigin::Explicit);
  EXPECT_EQ(r->query_bonds[1].predicate,
            model::query::BondQuery::leaf(model::query::BondPredicate::Order{model::BondOrder::Single}));
  EXPECT_EQ(r->query_bonds[1].predicate_origin, model::query::PredicateOrigin::CarrierDerived);
  ASSERT_EQ(r->valence_facts.size(), 2u);
  EXPECT_EQ(r->valence_facts[0].atom, AtomId(3));
  // The second dummy sees the first: three neighbours in a line and a
  // dummy, so the two dummies take different places.
  const auto& rows = r->coordinates.conformers_2d[0].coords;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_NE(rows[3], rows[4]);
}

TEST(AttachmentExpansion, UnsupportedValuesAreReportedAndKept) {
  // The value 3 is not one that can be expanded: the atom count stays at 5, the value is reported
  // with its atom, and the property remains where it was.
  const std::vector<std::pair<size_t, int32_t>> marks{{4, 3}};
  auto r = expand_attachment_points(chain(5, marks), {}, std::nullopt, values(5, marks));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->topology.atom_count(), 5u);
  EXPECT_EQ(r->unsupported_values, (std::vector<std::pair<AtomId, int32_t>>{{AtomId(4), 3}}));
  EXPECT_TRUE(r->topology.atoms()[4].properties.props.contains("molAttachPoint"));
}

TEST(AttachmentExpansion, LoneAtomDummyGoesAlongZAtAHydrogenBondLength) {
  // The value 2 asks for the second ordinal alone, so a single dummy appears and it carries the
  // tag 2.
  const std::vector<std::pair<size_t, int32_t>> marks{{0, 2}};
  model::CoordinateBlock coords;
  coords.conformers_3d.push_back({0, true, {{1, 1, 1}}, {}});
  auto r = expand_attachment_points(chain(1, marks), coords, std::nullopt, values(1, marks));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(tag_of(r->topology.atoms()[1]), "2");
  const auto& at = r->coordinates.conformers_3d[0].coordinates[1];
  // The dummy has element 0, yet its distance is computed with the radius of element 1, so it
  // stands where a hydrogen would, above the parent's z of 1.
  EXPECT_DOUBLE_EQ(at[2], 1 + *elements::periodic_table::rb0(1) + *elements::periodic_table::rb0(6));
}

TEST(AttachmentExpansion, UnmarkedMoleculeIsUnchanged) {
  const auto t = chain(3);
  // Rows without any mark must leave the topology equal to the input, with an identity mapping and
  // nothing to report.
  auto r = expand_attachment_points(t.clone(), {}, std::nullopt, values(3, {}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->topology, t);
  EXPECT_EQ(r->mapping, model::topology::TopologyMapping::identity(3, 2));
  EXPECT_TRUE(r->query_atoms.empty());
  EXPECT_TRUE(r->unsupported_values.empty());
}

TEST(AttachmentExpansion, ValueRowsMustMatchTheAtoms) {
  // Two rows cannot be matched to three atoms, so the call is refused and the message gives both
  // lengths.
  auto r = expand_attachment_points(chain(3), {}, std::nullopt, values(2, {}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "attachment value rows have length 2, expected 3");
}

TEST(AttachmentExpansion, QueryRowsFollowTheExpansion) {
  const std::vector<std::pair<size_t, int32_t>> marks{{0, 1}};
  const auto t = chain(2, marks);
  // The query is derived from the marked molecule, giving two atom rows and one bond row. After
  // the expansion it has three and two, and the row for the dummy matches any atom.
  auto graph =
      model::query::QueryGraph::from_molecule_parts(t.atoms(), t.bonds(), {}, {}, {}, std::nullopt, {}, {}, {});
  ASSERT_TRUE(graph.has_value());
  const model::query::QueryRows rows{graph->atoms, graph->bonds};
  auto r = expand_attachment_points(t.clone(), {}, rows.view(), values(2, marks));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_TRUE(r->query.has_value());
  ASSERT_EQ(r->query->atoms.size(), 3u);
  EXPECT_EQ(r->query->atoms[2].predicate, model::query::AtomQuery::leaf(model::query::AtomPredicate::Any{}));
  EXPECT_EQ(r->query->bonds.size(), 2u);
}

}  // namespace
}  // namespace brevantis::hydrogens
