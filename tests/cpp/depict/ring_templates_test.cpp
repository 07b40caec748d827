/*
 * Checks the ring drawings used as layout templates: how the table loads, that each drawing
 * matches its own ring system and is copied unchanged, and that layouts built with them have no
 * crossing bonds. The tests share one library, loaded on first use. Helpers turn a template back
 * into a topology and a list of points in the same atom order, so that matching and the crossing
 * test can run on it as on a molecule.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "depict/compute_2d.hpp"
#include "depict/layout_steps.hpp"
#include "depict/ring_templates.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "search/matcher.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::depict {
namespace {

using TE = Coordinate2DTemplateError;

const RingTemplateLibrary& library() {
  // A local static, so the table is parsed once per process. If loading fails, the failure is
  // recorded in whichever test asks first, and the later ones get an empty library.
  static const RingTemplateLibrary loaded = [] {
    auto l = load_ring_templates();
    EXPECT_TRUE(l.has_value()) << (l ? "" : l.error().message());
    return l ? std::move(*l) : RingTemplateLibrary{};
  }();
  return loaded;
}

smiles::MoleculeParts parse(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, {}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(*parsed);
}

// The molecule a template draws: its atoms and bonds as a topology.
model::TopologyBlock template_topology(const RingTemplate& t) {
  std::vector<model::Atom> atoms;
  // Atoms keep the query's order, so atom i of the topology is the one at drawing(t)[i].
  for (const auto& q : t.query.atoms) atoms.push_back(*q.to_carrier_atom());
  std::vector<model::Bond> bonds;
  for (const auto& b : t.query.bonds) bonds.push_back(b.bond);
  return *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
}

// The template's drawing: its first 2D conformer, else x and y of its first
// 3D conformer (where a CX coordinate block puts it).
std::vector<model::Point2D> drawing(const RingTemplate& t) {
  if (!t.query.conformers_2d.empty()) {
    const auto& rows = t.query.conformers_2d[0].coords;
    return {rows.begin(), rows.end()};
  }
  std::vector<model::Point2D> out;
  // With neither kind of conformer the result is empty, which the callers catch by comparing its
  // size with the atom count.
  if (!t.query.conformers_3d.empty()) {
    for (const auto& p : t.query.conformers_3d[0].coordinates) out.push_back({p[0], p[1]});
  }
  return out;
}

bool segments_cross(const model::Point2D& p, const model::Point2D& q, const model::Point2D& r,
                    const model::Point2D& s) {
  auto orient = [](const model::Point2D& a, const model::Point2D& b, const model::Point2D& c) {
    // Twice the signed area of triangle a, b, c: positive with c to the left of a->b, zero when
    // the three are in line.
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  };
  // Each segment must have its ends strictly on opposite sides of the other. For (-1,0)-(1,0) and
  // (0,-1)-(0,1) both products are -4, a crossing; segments that only touch or lie in line give a
  // zero and do not count.
  return orient(r, s, p) * orient(r, s, q) < 0 && orient(p, q, r) * orient(p, q, s) < 0;
}

// Bond pairs without a shared atom that cross, as "a-b/c-d".
std::vector<std::string> crossing_bonds(const model::TopologyBlock& t, std::span<const model::Point2D> at) {
  std::vector<std::string> out;
  const auto& bonds = t.bonds();
  for (size_t i = 0; i < bonds.size(); ++i) {
    for (size_t j = i + 1; j < bonds.size(); ++j) {
      const size_t a = bonds[i].begin.value, b = bonds[i].end.value;
      const size_t c = bonds[j].begin.value, d = bonds[j].end.value;
      // Fewer than four distinct atoms means the bonds share one and meet there by design.
      if (std::set<size_t>{a, b, c, d}.size() < 4) continue;
      if (segments_cross(at[a], at[b], at[c], at[d])) {
        out.push_back(std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(c) + "-" + std::to_string(d));
      }
    }
  }
  return out;
}

TEST(RingTemplates, EmbeddedTableLoadsByAtomCount) {
  const RingTemplateLibrary& lib = library();
  size_t lines = 0;
  // Counts newlines as rows, which is right only if the last row ends in one too, hence the check
  // on the final character.
  for (const char ch : ring_template_table()) lines += ch == '\n' ? 1 : 0;
  ASSERT_GT(lines, 0u);
  EXPECT_EQ(ring_template_table().back(), '\n');
  EXPECT_EQ(lib.size(), lines);
  for (const auto& [count, list] : lib.by_atom_count) {
    for (const RingTemplate& t : list) {
      EXPECT_EQ(t.query.atoms.size(), count);
      EXPECT_EQ(drawing(t).size(), count);
      EXPECT_TRUE(t.ring_info.initialized);
      EXPECT_GE(t.ring_info.num_rings(), 2u);
    }
  }
  // A size without templates gives a null pointer, not an empty list.
  EXPECT_EQ(lib.with_atom_count(5), nullptr);
  EXPECT_EQ(lib.with_atom_count(51), nullptr);
}

TEST(RingTemplates, FirstFailingRowEndsLoadingWithItsIndex) {
  // Six atoms of any element but number 200, joined by any bonds into one ring, with one point
  // each. The loader takes a single ring; having two or more is a property of the embedded table.
  const std::string good = "[!#200]1~[!#200]~[!#200]~[!#200]~[!#200]~[!#200]~1 |(0,1,;1,1,;1,0,;0,0,;0,-1,;-1,0,)|\n";
  // The broken row is third, so its zero-based index is 2. The good row after it does not rescue
  // the load: the caller gets an error and no partial library.
  auto loaded = load_ring_templates_from(good + good + "[!#200]1~[!#200 |(0,0,)|\n" + good);
  ASSERT_FALSE(loaded.has_value());
  ASSERT_TRUE(loaded.error().is<TE::InvalidDefaultRow>());
  EXPECT_EQ(loaded.error().get<TE::InvalidDefaultRow>()->index, 2u);
  EXPECT_TRUE(loaded.error().message().starts_with("invalid default template row 2: "));

  // Swaps the line end for a carriage return and newline, which must not become part of the row.
  auto crlf = load_ring_templates_from(good.substr(0, good.size() - 1) + "\r\n");
  ASSERT_TRUE(crlf.has_value());
  EXPECT_EQ(crlf->size(), 1u);
  // Empty text is a successful load with no templates.
  EXPECT_TRUE(load_ring_templates_from("")->by_atom_count.empty());
}

TEST(RingTemplates, EveryTemplateMatchesItsOwnRingSystemAndIsDrawnWithoutCrossings) {
  for (const auto& [count, list] : library().by_atom_count) {
    for (size_t i = 0; i < list.size(); ++i) {
      const RingTemplate& t = list[i];
      const model::TopologyBlock topology = template_topology(t);
      search::SubstructMatchParams params;
      // One match is enough, since only its existence matters.
      params.max_matches = 1;
      auto found = search::matcher::substruct_matches(search::MatchTarget::of(topology), t.query, params);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->size(), 1u) << "template " << i << " of " << count << " atoms";

      auto mol = std::make_shared<LayoutMolecule>();
      mol->topology = topology.clone();
      // The ring record is created for the right atom and bond counts before the search fills it
      // in.
      mol->rings = rings::RingInfo::new_(rings::RingFindType::Other, count, topology.bond_count());
      ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(mol->topology), mol->rings, true, true));
      EmbeddedFragment fragment(mol);
      std::vector<size_t> atoms(count);
      // The whole molecule is one ring system, so every atom is passed.
      for (size_t a = 0; a < count; ++a) atoms[a] = a;
      auto matched = match_ring_template(fragment, atoms, library());
      ASSERT_TRUE(matched.has_value());
      EXPECT_TRUE(*matched);
      EXPECT_EQ(fragment.atoms.size(), count);
      // The drawing is taken over as it stands, point for point.
      std::multiset<std::pair<double, double>> placed, drawn;
      // Points are collected without their atoms, because a symmetric system can be matched in
      // several ways that put different atoms on the same points. A multiset also keeps repeated
      // points.
      for (const auto& [atom, record] : fragment.atoms) {
        EXPECT_TRUE(record.fixed);
        placed.insert({record.loc.x, record.loc.y});
      }
      // An earlier drawing of the same system is taken first.
      size_t used = 0;
      // Equal bond counts are required because a template with fewer bonds could still match as a
      // substructure. The search stops at i at the latest, where the template is its own match.
      while (used < i && (list[used].query.bonds.size() != t.query.bonds.size() ||
                          search::matcher::substruct_matches(search::MatchTarget::of(topology), list[used].query,
                                                             params)
                              ->empty())) {
        ++used;
      }
      for (const auto& p : drawing(list[used])) drawn.insert({p[0], p[1]});
      EXPECT_EQ(placed, drawn);

      const std::vector<model::Point2D> at = drawing(t);
      ASSERT_EQ(at.size(), count);
      EXPECT_EQ(crossing_bonds(topology, at), std::vector<std::string>{})
          << "template " << i << " of " << count << " atoms";
    }
  }
}

TEST(RingTemplates, MatchingNeedsTheAtomCountAndValidAtoms) {
  const auto m = parse("C1CC2CCC1C2");
  auto mol = std::make_shared<LayoutMolecule>();
  mol->topology = m.topology.clone();
  EmbeddedFragment fragment(mol);
  const std::vector<size_t> five{0, 1, 2, 3, 4};
  // No template has five atoms, so the answer is a plain false; an error would not compare equal
  // to it.
  EXPECT_EQ(match_ring_template(fragment, five, library()), false);
  // Seven entries, the molecule's own atom count, but atom 9 does not exist. The call must fail
  // and, as checked below, place nothing.
  const std::vector<size_t> bad{0, 1, 2, 3, 4, 5, 9};
  auto out_of_range = match_ring_template(fragment, bad, library());
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message(), "atom 9 is out of range for 7 atoms");
  EXPECT_TRUE(fragment.atoms.empty());
}

// Bridged and caged systems with their usual substituents: with templates
// no two bonds cross; the bridge atom of a tropane stays out of its rings.
struct Drawn {
  const char* name;
  const char* smiles;
};
const Drawn kSystems[] = {
    {"adamantane", "C1C2CC3CC1CC(C2)C3"},
    {"amantadine", "NC12CC3CC(CC(C3)C1)C2"},
    {"diamantane", "C1C2CC3C4C1C5CC(C4)CC3C5C2"},
    {"norbornane", "C1CC2CCC1C2"},
    {"bicyclo[2.2.2]octane", "C1CC2CCC1CC2"},
    {"cubane", "C12C3C4C1C5C2C3C45"},
    {"twistane", "C12CC3CCC1CC3CC2"},
    {"quinuclidine", "C1CN2CCC1CC2"},
    {"tropane", "CN1C2CCCC1CC2"},
    {"cocaine", "CN1C2CCC1C(C(C2)OC(=O)c3ccccc3)C(=O)OC"},
    {"morphinan", "c1ccc2c(c1)CC3NCCC24CCCCC34"},
    {"N-methylmorphinan", "CN1CCC23CCCCC2C1Cc1ccccc13"},
    {"camphor", "CC1(C)C2CCC1(C)C(=O)C2"},
    {"taxane", "C12CC3C(C)CCCC3(C)CCC(C1(C)C)C(C)CC2"},
};

TEST(RingTemplates, LayoutsWithTemplatesHaveNoCrossingBonds) {
  Coordinate2DParams params;
  // Without this, bridged systems are flattened from polygons and may overlap themselves.
  params.use_ring_templates = true;
  for (const Drawn& d : kSystems) {
    const auto m = parse(d.smiles);
    auto c = compute_2d_coords(m.topology, m.properties, params);
    ASSERT_TRUE(c.has_value()) << d.name << ": " << c.error().message();
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // crossing pairs.
    EXPECT_EQ(crossing_bonds(m.topology, c->coords), std::vector<std::string>{}) << d.name;
  }
}

}  // namespace
}  // namespace brevantis::depict
