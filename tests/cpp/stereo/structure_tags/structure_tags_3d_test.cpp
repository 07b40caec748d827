/*
 * Derives chiral tags from 3D coordinates for small molecules and checks the tag and permutation
 * number that end up on the centre atom. Tetrahedral cases take their topology from SMILES and
 * compare the result with the tag the parser wrote. Square planar, trigonal bipyramidal and
 * octahedral cases start from ideal direction tables, relabel the ligands and compare the stored
 * number with one worked out separately by exchanging positions. Coordinate rows are matched to
 * atoms by index, so the order in which atoms are written or created fixes the order of the rows.
 */
#include "stereo/structure_tags/structure_tags_3d.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stereo/parser_stereo_order/parser_stereo_order.hpp"
#include "stereo/structure_tags/structure_tags.hpp"
#include "valence/valence.hpp"
#include "smiles/read/parse.hpp"
#include "../stereo_fixtures.hpp"

namespace brevantis::stereo::structure_tags {
namespace {

using model::ChiralTag;
using model::Conformer3D;
using model::Point3D;
using testing::Mol;

// The first vector holds the explicit valence of each atom and the second its implicit hydrogen
// count. Tests use this table when they must control the counts themselves instead of taking
// computed ones.
valence::ValenceCache zero_valences(size_t n) { return {std::vector<int32_t>(n, 0), std::vector<int32_t>(n, 0)}; }

Conformer3D conformer(uint64_t id, std::vector<Point3D> rows, bool is_3d = true) {
  return Conformer3D{id, is_3d, std::move(rows), {}};
}

// Runs the tagger with valences computed from the topology itself and with conformer id -1, by
// which a lone conformer is picked whatever its own id is. If tagging fails, EXPECT records it and
// an empty result is returned, so the calling test carries on.
StructureTagResult assigned(const model::TopologyBlock& t, const Conformer3D& c, bool replace = true) {
  const std::vector<Conformer3D> conformers{c};
  auto valences = valence::update_property_cache_lenient(t);
  EXPECT_TRUE(valences.has_value());
  auto r = assign_chiral_tags_from_structure(t, conformers, *valences, -1, replace);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r ? std::move(*r) : StructureTagResult{};
}

model::TopologyBlock parsed(std::string_view smiles) {
  smiles::SmilesParseParams params;
  auto parts = smiles::parse_smiles(smiles, params, false);
  EXPECT_TRUE(parts.has_value()) << smiles;
  return std::move(parts->topology);
}

// CHFClBr as F0 C1 Cl2 Br3: the carbon at the origin, its hydrogen along +z,
// and Br, Cl, F running anticlockwise seen from the hydrogen's side, which is
// clockwise with the hydrogen pointing away: the R configuration. Negating x
// mirrors it.
std::vector<Point3D> chfclbr(bool r_configuration) {
  const double s = r_configuration ? 1.0 : -1.0;
  const double h = -0.36;
  const double c = std::cos(2.0 * std::numbers::pi / 3.0);
  const double n = std::sin(2.0 * std::numbers::pi / 3.0);
  // The rows are F, C, Cl, Br. For R they come to (-0.5, -0.866, -0.36), the origin, (-0.5, 0.866,
  // -0.36) and (1, 0, -0.36). The hydrogen has no row because it is not an atom of the topology.
  return {{s * c, -n, h}, {0, 0, 0}, {s * c, n, h}, {s * 1.0, 0, h}};
}

TEST(ChiralTagsFromStructure, TetrahedralTagsMatchTheHandednessTheSmilesMarkStates) {
  // F[C@H](Cl)Br is the R enantiomer.
  const model::TopologyBlock r_smiles = parsed("F[C@H](Cl)Br");
  const model::TopologyBlock s_smiles = parsed("F[C@@H](Cl)Br");
  const model::TopologyBlock untagged = parsed("FC(Cl)Br");
  // The three topologies differ only in the mark on atom 1. Since assigned replaces existing tags
  // by default, the coordinates alone decide: the R rows must give the tag of r_smiles even on
  // s_smiles, and the S rows the tag of s_smiles even on r_smiles.
  for (const model::TopologyBlock* t : {&r_smiles, &s_smiles, &untagged}) {
    const StructureTagResult r = assigned(*t, conformer(7, chfclbr(true)));
    EXPECT_EQ(r.outcome, StructureTagOutcome::TagsAssigned);
    EXPECT_EQ(r.conformer_id, 7u);
    EXPECT_EQ(r.topology.atom(AtomId(1)).properties.chiral_tag,
              r_smiles.atom(AtomId(1)).properties.chiral_tag);
    const StructureTagResult s = assigned(*t, conformer(0, chfclbr(false)));
    EXPECT_EQ(s.topology.atom(AtomId(1)).properties.chiral_tag,
              s_smiles.atom(AtomId(1)).properties.chiral_tag);
  }
  // Without this check the loop would also pass if the parser gave both spellings the same tag.
  EXPECT_NE(r_smiles.atom(AtomId(1)).properties.chiral_tag, s_smiles.atom(AtomId(1)).properties.chiral_tag);

  // Only the atom that carried no mark is flagged as tagged from coordinates.
  const auto flagged = [](const StructureTagResult& r) {
    return r.topology.atom(AtomId(1)).properties.props.contains(kNonExplicit3DChiralityKey);
  };
  // The S rows overturn the written R mark here, yet the atom stays unflagged. What counts is that
  // it had a tag beforehand, not that the tag changed.
  EXPECT_FALSE(flagged(assigned(r_smiles, conformer(0, chfclbr(false)))));
  EXPECT_TRUE(flagged(assigned(untagged, conformer(0, chfclbr(false)))));
}

TEST(ChiralTagsFromStructure, ReplaceFlagKeepsOrRederivesExistingTags) {
  const model::TopologyBlock r_smiles = parsed("F[C@H](Cl)Br");
  const ChiralTag written = r_smiles.atom(AtomId(1)).properties.chiral_tag;
  // The S coordinates disagree with the written tag.
  EXPECT_EQ(
      assigned(r_smiles, conformer(0, chfclbr(false)), false).topology.atom(AtomId(1)).properties.chiral_tag,
      written);
  EXPECT_NE(
      assigned(r_smiles, conformer(0, chfclbr(false)), true).topology.atom(AtomId(1)).properties.chiral_tag,
      written);
}

TEST(ChiralTagsFromStructure, CentresThatCannotBeTaggedStayUnspecified) {
  // The rows follow the atom order of smiles, and centre is the index of the atom whose tag is
  // read. A case with tagged set to false must end up Unspecified even if its SMILES carries a
  // mark, as the flat centre does.
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<Point3D> rows;
    size_t centre;
    bool tagged;
  };
  const double h = -0.36;
  // The sulfoxide is expected to be tagged although its two methyl groups are alike, so this step
  // does not ask whether the ligands differ.
  const std::vector<Case> cases = {
      // Three substituents nearly in the carbon's plane.
      {"flat centre",
       "F[C@H](Cl)Br",
       {{-0.5, -0.866, 0.01}, {0, 0, 0}, {-0.5, 0.866, 0.01}, {1, 0, 0.01}},
       1,
       false},
      // Sulfur with three neighbours and no hydrogen is a centre.
      {"sulfoxide", "CS(=O)C", {{-0.5, -0.866, h}, {0, 0, 0}, {-0.5, 0.866, h}, {1, 0, h}}, 1, true},
      // A carbon with three neighbours and no hydrogen is not.
      {"carbocation-like carbon",
       "C[C+](F)Cl",
       {{-0.5, -0.866, h}, {0, 0, 0}, {-0.5, 0.866, h}, {1, 0, h}},
       1,
       false},
      // Two heavy neighbours are too few.
      {"two neighbours", "F[CH2]Cl", {{-1, 0, 0}, {0, 0, 0}, {0.3, 0.9, 0.2}}, 1, false},
      // An unknown (wavy) mark on a single bond keeps the centre open.
      {"wavy bond", "FC(Cl)Br", {{-0.5, -0.866, h}, {0, 0, 0}, {-0.5, 0.866, h}, {1, 0, h}}, 1, false},
  };
  for (const Case& c : cases) {
    model::TopologyBlock t = parsed(c.smiles);
    if (std::string(c.name) == "wavy bond") {
      auto parts = std::move(t).into_parts();
      for (model::Bond& b : parts.bonds) {
        if (b.begin.value == 1 || b.end.value == 1) {
          // Makes the carbon the begin atom of the marked bond. The loop then stops, so one
          // unknown bond out of three has to be enough to keep the centre open.
          if (b.end.value == 1) std::swap(b.begin, b.end);
          b.direction = model::BondDirection::Unknown;
          break;
        }
      }
      t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
    }
    // One implicit hydrogen where the carbon has three heavy neighbours and no
    // bracket hydrogen; the sulfoxide and the cation have none.
    valence::ValenceCache v = zero_valences(t.atom_count());
    // With a count of 0 the carbon would be turned down for the same reason as the cation. A count
    // of 1 gives 3 + 1 = 4 ligands, which leaves the wavy bond as the reason for the missing tag.
    if (std::string(c.name) == "wavy bond") v.implicit_hydrogens[1] = 1;
    const std::vector<Conformer3D> conformers{conformer(0, c.rows)};
    // The tagger is called directly because assigned would compute its own valences and ignore the
    // table set up above.
    auto r = assign_chiral_tags_from_structure(t, conformers, v, -1, true);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->topology.atom(AtomId(c.centre)).properties.chiral_tag != ChiralTag::Unspecified, c.tagged)
        << c.name;
  }
}

TEST(ChiralTagsFromStructure, ConformerSelectionAndInputChecks) {
  const model::TopologyBlock t = parsed("F[C@H](Cl)Br");
  const valence::ValenceCache v = zero_valences(4);
  const auto run = [&](std::vector<Conformer3D> cs, int32_t id, const valence::ValenceCache& valences) {
    return assign_chiral_tags_from_structure(t, cs, valences, id, true);
  };
  // Reduces a result to text. An unexpected success becomes "ok", which fails the comparison
  // legibly instead of reading an error that is not there.
  const auto message = [&](std::vector<Conformer3D> cs, int32_t id, const valence::ValenceCache& valences) {
    auto r = run(std::move(cs), id, valences);
    return r ? std::string("ok") : r.error().message();
  };

  // An empty conformer list is not an error. The topology comes back with its written tag,
  // although replacing is switched on.
  auto none = run({}, -1, v);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->outcome, StructureTagOutcome::NoConformer);
  EXPECT_EQ(none->topology, t);

  // Both conformers hold the S rows, which would overturn the written R tag. An unchanged topology
  // therefore shows that conformer 3 was not used for tagging and that conformer 0 was not taken
  // in its place.
  auto flat = run({conformer(0, chfclbr(false)), conformer(3, chfclbr(false), false)}, 3, v);
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->outcome, StructureTagOutcome::ConformerNotThreeD);
  EXPECT_EQ(flat->conformer_id, 3u);
  EXPECT_EQ(flat->topology, t);

  EXPECT_EQ(message({conformer(0, chfclbr(true)), conformer(1, chfclbr(true))}, 5, v),
            "cannot find conformer with id 5");
  // Ids must be unique even when -1 asks for no particular conformer.
  EXPECT_EQ(message({conformer(0, chfclbr(true)), conformer(0, chfclbr(true))}, -1, v),
            "duplicate 3D conformer id 0");
  EXPECT_EQ(message({conformer(2, {{0, 0, 0}})}, -1, v), "3D conformer 2 has 1 coordinate rows, expected 4");
  EXPECT_EQ(message({conformer(0, chfclbr(true))}, -1, valence::ValenceCache{{0, 0}, {0, 0, 0, 0}}),
            "valence field explicit_valence has 2 rows, expected 4");
  EXPECT_EQ(message({conformer(0, chfclbr(true))}, -1, valence::ValenceCache{{0, 0, 0, 0}, {0, 0, -1, 0}}),
            "valence field implicit_hydrogens has invalid value -1 for atom 2");
}

// Non-tetrahedral centres: every relabelling of the ligands of an ideal
// shape must give the permutation number that the exchange tables give for
// that relabelling. Ligand i of a relabelling sits at position order[i] of
// the first arrangement; positions from `present` on are left empty.
struct Shape {
  ChiralTag tag;
  size_t positions;
  // Unit directions from the centre to each position, in the arrangement that has number 1.
  // trans_pairs relies on the unit length.
  std::vector<Point3D> first;
  // Takes a permutation number and two positions, and returns the number that holds once the
  // ligands at those positions have changed places.
  uint32_t (*swap)(uint32_t, size_t, size_t);
};

// Starts from the identity arrangement, numbered 1, and puts the positions right from left to
// right, passing each exchange through the shape's table. For order {1, 2, 0, 3} it exchanges 0
// with 1, giving {1, 0, 2, 3}, then 1 with 2, giving {1, 2, 0, 3}. The last position needs no step
// because it falls into place. The order must be a permutation of all positions, or the search
// finds nothing.
uint32_t number_of(const Shape& shape, const std::vector<size_t>& order) {
  std::vector<size_t> w(shape.positions);
  std::iota(w.begin(), w.end(), 0);
  uint32_t number = 1;
  for (size_t p = 0; p + 1 < shape.positions; ++p) {
    if (w[p] == order[p]) continue;
    const size_t q = static_cast<size_t>(std::find(w.begin() + p + 1, w.end(), order[p]) - w.begin());
    number = shape.swap(number, p, q);
    std::swap(w[p], w[q]);
  }
  return number;
}

// Every number that describes the present ligands: empty positions may hold
// any of the left-over directions.
std::set<uint32_t> expected_numbers(const Shape& shape, std::vector<size_t> order, size_t present) {
  std::set<uint32_t> out;
  // next_permutation stops after the largest order, so the tail has to start sorted for all its
  // arrangements to be visited. With 4 of 6 positions present the tail has 2 arrangements; with
  // all present it is empty and the loop body runs once.
  std::sort(order.begin() + static_cast<std::ptrdiff_t>(present), order.end());
  do {
    out.insert(number_of(shape, order));
  } while (std::next_permutation(order.begin() + static_cast<std::ptrdiff_t>(present), order.end()));
  return out;
}

// Counts the pairs of present ligands that lie opposite each other. For unit vectors the dot
// product is the cosine of the angle: opposite positions give -1, while the other pairs in these
// shapes give 0 or about -0.5, well clear of the -0.9 limit.
size_t trans_pairs(const Shape& shape, const std::vector<size_t>& order, size_t present) {
  size_t pairs = 0;
  for (size_t i = 0; i < present; ++i) {
    for (size_t j = i + 1; j < present; ++j) {
      const Point3D& a = shape.first[order[i]];
      const Point3D& b = shape.first[order[j]];
      if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < -0.9) ++pairs;
    }
  }
  return pairs;
}

// Builds one molecule per ordering of the positions and checks its tag and number. An ASSERT
// failure leaves only this function, so the calls that follow for other shapes still run.
void check_relabellings(const Shape& shape, size_t present, size_t wanted_pairs, uint8_t element) {
  std::vector<size_t> order(shape.positions);
  std::iota(order.begin(), order.end(), 0);
  size_t checked = 0;
  do {
    // In a do-while loop, continue goes to the condition, so next_permutation still advances. The
    // filter matters when positions are empty: four octahedral ligands form two opposite pairs
    // when they lie in one plane, and such orderings are skipped when one pair is wanted.
    if (trans_pairs(shape, order, present) != wanted_pairs) continue;
    Mol mol;
    const size_t centre = mol.atom(element);
    std::vector<Point3D> rows{{0, 0, 0}};
    for (size_t i = 0; i < present; ++i) {
      mol.bond(centre, mol.atom(9));
      const Point3D& d = shape.first[order[i]];
      // Bond lengths differ, so only directions can matter.
      const double length = 1.8 + 0.1 * static_cast<double>(i);
      rows.push_back({d[0] * length, d[1] * length, d[2] * length});
    }
    const StructureTagResult r = assigned(mol.build(), conformer(0, rows));
    const model::AtomProperties& p = r.topology.atom(AtomId(centre)).properties;
    ASSERT_EQ(p.chiral_tag, shape.tag)
        << "present " << present << " order " << ::testing::PrintToString(order);
    ASSERT_TRUE(p.rare().chiral_permutation.has_value());
    ASSERT_TRUE(expected_numbers(shape, order, present).contains(*p.rare().chiral_permutation))
        << "number " << *p.rare().chiral_permutation << "present " << present << " order "
        << ::testing::PrintToString(order);
    ++checked;
  } while (std::next_permutation(order.begin(), order.end()));
  // Guards against a wanted pair count that no ordering has, which would let the check pass
  // without testing anything.
  EXPECT_GT(checked, 0u);
}

// These two must stay above the shapes. Objects in one source file are initialized in order of
// definition, and the trigonal bipyramid reads both values, about -0.5 and 0.866.
const double kC = std::cos(2.0 * std::numbers::pi / 3.0);
const double kS = std::sin(2.0 * std::numbers::pi / 3.0);
const Shape kSquarePlanar{ChiralTag::SquarePlanar,
                          4,
                          {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                          stereo::parser_stereo_order::swap_square_planar};
const Shape kTrigonalBipyramidal{ChiralTag::TrigonalBipyramidal,
                                 5,
                                 {{0, 0, 1}, {1, 0, 0}, {kC, kS, 0}, {kC, -kS, 0}, {0, 0, -1}},
                                 stereo::parser_stereo_order::swap_trigonal_bipyramidal};
const Shape kOctahedral{ChiralTag::Octahedral,
                        6,
                        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
                        stereo::parser_stereo_order::swap_octahedral};

// The third argument is the number of opposite pairs. A full square has 2, a trigonal bipyramid 1
// and an octahedron 3. Taking one ligand away breaks one pair of the square or the octahedron; for
// the bipyramid with 4 ligands, a count of 1 selects the orderings whose empty position is
// equatorial.
TEST(ChiralTagsFromStructure, NonTetrahedralNumbersFollowTheExchangeTables) {
  check_relabellings(kSquarePlanar, 4, 2, 78);
  check_relabellings(kSquarePlanar, 3, 1, 78);
  check_relabellings(kTrigonalBipyramidal, 5, 1, 15);
  check_relabellings(kTrigonalBipyramidal, 4, 1, 15);
  check_relabellings(kOctahedral, 6, 3, 26);
  check_relabellings(kOctahedral, 5, 2, 26);
  check_relabellings(kOctahedral, 4, 1, 26);
}

TEST(ChiralTagsFromStructure, FirstArrangementsTurnAnticlockwiseSeenFromTheFirstLigand) {
  // With the ligands in their first arrangement the numbers are 1.
  for (const Shape* shape : {&kSquarePlanar, &kTrigonalBipyramidal, &kOctahedral}) {
    Mol mol;
    const size_t centre = mol.atom(26);
    std::vector<Point3D> rows{{0, 0, 0}};
    for (const Point3D& d : shape->first) {
      mol.bond(centre, mol.atom(9));
      rows.push_back({2 * d[0], 2 * d[1], 2 * d[2]});
    }
    const StructureTagResult r = assigned(mol.build(), conformer(0, rows));
    const model::AtomProperties& p = r.topology.atom(AtomId(0)).properties;
    EXPECT_EQ(p.chiral_tag, shape->tag);
    EXPECT_EQ(p.rare().chiral_permutation, 1u);
    // The number is kept twice, in the rare atom data and as an unsigned property, and both must
    // agree.
    const model::properties::PropertyValue* stored = p.props.get(kChiralPermutationKey);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, model::properties::PropertyValue::from_uint(1));
  }
}

TEST(ChiralTagsFromStructure, EnvironmentSwitchLimitsPlatinumToTheTetrahedralTest) {
  Mol mol;
  const size_t pt = mol.atom(78);
  std::vector<Point3D> rows{{0, 0, 0}};
  for (const Point3D& d : kSquarePlanar.first) {
    mol.bond(pt, mol.atom(17));
    rows.push_back({2.3 * d[0], 2.3 * d[1], 2.3 * d[2]});
  }
  const model::TopologyBlock t = mol.build();
  const char* saved = std::getenv(kNonTetrahedralStereoEnv.data());
  // The value is copied into a string because the pointer from getenv may stop being valid once
  // setenv changes the variable.
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;

  setenv(kNonTetrahedralStereoEnv.data(), "0", 1);
  EXPECT_EQ(assigned(t, conformer(0, rows)).topology.atom(AtomId(pt)).properties.chiral_tag,
            ChiralTag::Unspecified);
  // Only the exact text "0" switches the shapes off: "00" leaves them on, just as an unset
  // variable does. The results differ between calls within one process, so the variable is not
  // read once and remembered.
  setenv(kNonTetrahedralStereoEnv.data(), "00", 1);
  EXPECT_EQ(assigned(t, conformer(0, rows)).topology.atom(AtomId(pt)).properties.chiral_tag,
            ChiralTag::SquarePlanar);
  unsetenv(kNonTetrahedralStereoEnv.data());
  EXPECT_EQ(assigned(t, conformer(0, rows)).topology.atom(AtomId(pt)).properties.chiral_tag,
            ChiralTag::SquarePlanar);
  // If the variable was unset at the start, the unsetenv above has already put things back.
  if (restore) setenv(kNonTetrahedralStereoEnv.data(), restore->c_str(), 1);
}

// The inputs need not be unit vectors: (1, 0, 0) and (-2, 0, 0) give -2 / (1 * 2) = -1 and so an
// angle of pi. At these two ends a rounding error could push the ratio past 1 or -1, where acos
// returns NaN.
TEST(ChiralTagsFromStructure, VectorAngleClampsTheCosine) {
  EXPECT_DOUBLE_EQ(vector_angle({1, 0, 0}, {-2, 0, 0}), std::numbers::pi);
  EXPECT_DOUBLE_EQ(vector_angle({1, 0, 0}, {3, 0, 0}), 0.0);
  EXPECT_NEAR(vector_angle({1, 0, 0}, {0, 5, 0}), std::numbers::pi / 2, 1e-12);
}

}  // namespace
}  // namespace brevantis::stereo::structure_tags
