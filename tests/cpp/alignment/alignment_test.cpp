/*
 * Exercises the molecule-level alignment calls on small molecules whose coordinates are made here.
 * A probe is usually a moved, relabelled or slightly bent copy of its reference, so the expected
 * RMSD is known beforehand. The tests go from a weighted fit over an explicit atom map, through
 * conformer choice and substructure matching, to the search over many candidate maps and over all
 * conformer pairs. Error cases pin which check answers first. The thread tests demand results
 * exactly equal to those of a single thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../search/search_fixtures.hpp"
#include "alignment/alignment.hpp"
#include "alignment/best_alignment.hpp"
#include "alignment/symmetrize.hpp"
#include "alignment/workers.hpp"

namespace brevantis::alignment {
namespace {

using model::Point3D;

// A molecule read from SMILES with 3D conformers given row by row.
struct Mol {
  std::unique_ptr<search::testing::Target> target;
  model::CoordinateBlock coordinates;

  // The view points at this object's own coordinates member, so it must not be used after the Mol
  // is moved or destroyed.
  MoleculeView view() const { return {&target->topology, &coordinates, &target->rings, &target->valences}; }
  size_t atoms() const { return target->topology.atom_count(); }
};

// Gives the conformers consecutive ids from first_id in list order: first_id 4 with two lists
// yields ids 4 and 5. Row counts are not compared with the atom count, which lets a test build a
// conformer that is too short.
Mol mol(const char* smiles, std::vector<std::vector<Point3D>> conformers, bool keep_hs = false,
        uint64_t first_id = 0) {
  Mol m{search::testing::target(smiles, keep_hs), {}};
  for (auto& rows : conformers) {
    model::Conformer3D c;
    c.id = first_id++;
    c.is_3d = true;
    c.coordinates = std::move(rows);
    m.coordinates.conformers_3d.push_back(std::move(c));
  }
  return m;
}

// Distinct, non-planar positions for n atoms.
std::vector<Point3D> spread(size_t n, double scale = 1.0) {
  std::vector<Point3D> out;
  for (size_t i = 0; i < n; ++i) {
    const double a = 1.1 * static_cast<double>(i);
    // Successive atoms turn by 1.1 radians on a circle that drifts along x. The quadratic term
    // bends the heights, which for scale 1 run 0, 0.25, 0.4, 0.45, 0.4, so the points leave any
    // common plane.
    out.push_back({scale * (std::cos(a) + 0.1 * i), scale * std::sin(a), scale * (0.3 * i - 0.05 * i * i)});
  }
  return out;
}

std::vector<Point3D> rigidly_moved(std::vector<Point3D> rows) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  // A turn about z by 0.7 radians followed by a shift of (2, -1, 0.5). The braces build the whole
  // new point before it is assigned, so the second component still reads the old p[0].
  for (Point3D& p : rows) p = {c * p[0] - s * p[1] + 2.0, s * p[0] + c * p[1] - 1.0, p[2] + 0.5};
  return rows;
}

// Rows with atom i placed where `order[i]` was.
std::vector<Point3D> permuted(const std::vector<Point3D>& rows, std::vector<size_t> order) {
  std::vector<Point3D> out(rows.size());
  // The map that undoes this pairs probe atom i with reference atom order[i]. With {0, 1, 3, 2}
  // the last two atoms change places and the pairs are {2, 3} and {3, 2}.
  for (size_t i = 0; i < rows.size(); ++i) out[i] = rows[order[i]];
  return out;
}

// A ring of six, irregular enough that no rotation maps it onto itself: a
// relabelling of its atoms can then only be undone by the atom map.
std::vector<Point3D> hexagon() {
  const double radius[] = {1.39, 1.5, 1.3, 1.45, 1.35, 1.42};
  const double lift[] = {0.0, 0.1, -0.05, 0.0, 0.08, -0.1};
  std::vector<Point3D> out;
  for (int i = 0; i < 6; ++i) {
    out.push_back({radius[i] * std::cos(i * M_PI / 3), radius[i] * std::sin(i * M_PI / 3), lift[i]});
  }
  return out;
}

TEST(AlignmentErrors, MessagesFillTheirFieldsInOrder) {
  EXPECT_EQ(AlignmentError(AlignmentError::ProbeAtomOutOfRange{7, 5}).message(),
            "probe atom index 7 is out of range for 5 atoms");
  EXPECT_EQ(AlignmentError(AlignmentError::WeightCountMismatch{3, 2}).message(),
            "alignment has 3 mapped atoms but 2 weights");
  EXPECT_EQ(AlignmentError(AlignmentError::NumericalPrecondition{"Mismatch in number of points"}).message(),
            "alignment numerical precondition failed: Mismatch in number of points");
  EXPECT_EQ(AlignmentError(AlignmentError::ConformerNotFound{-1}).message(), "conformer id -1 was not found");
  EXPECT_EQ(AlignmentError(AlignmentError::NoConformers{}).kind(), "NoConformers");
  EXPECT_EQ(AlignmentError(AlignmentError::NoConformers{}).cause(), nullptr);
}

TEST(WeightedSuperposition, ChecksTheMapBeforeFitting) {
  const auto rows = spread(5);
  // The weights are named vectors because the cases hold spans, which do not own their elements.
  const std::vector<double> two = {1, 1};
  const std::vector<double> with_zero = {1, 0};
  struct Case {
    const char* name;
    AtomMap map;
    std::optional<std::span<const double>> weights;
    AlignmentError expected;
  };
  // A map entry is {probe, reference}, and both sides have 5 rows here, so 5 is the first index
  // out of range. A refused weight is reported by its position in the list: {1, 0} gives 1.
  const Case cases[] = {
      {"empty map", {}, std::nullopt, AlignmentError::EmptyAtomMap{}},
      {"probe index first, even when the reference index is bad too",
       {{7, 9}},
       std::nullopt,
       AlignmentError::ProbeAtomOutOfRange{7, 5}},
      {"reference index", {{0, 0}, {1, 5}}, std::nullopt, AlignmentError::ReferenceAtomOutOfRange{5, 5}},
      {"weight count", {{0, 0}, {1, 1}, {2, 2}}, two, AlignmentError::WeightCountMismatch{3, 2}},
      {"zero weight", {{0, 0}, {1, 1}}, with_zero, AlignmentError::NonPositiveWeight{1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fit = weighted_superposition(rows, rows, c.map, c.weights, false, 50);
    ASSERT_FALSE(fit.has_value());
    EXPECT_EQ(fit.error(), c.expected);
  }
}

TEST(WeightedSuperposition, RmsdDividesByThePairCount) {
  auto probe = spread(4);
  auto reference = rigidly_moved(probe);
  reference[3][2] += 1.0;  // one atom off by a known amount
  const AtomMap map = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  auto plain = weighted_superposition(probe, reference, map, std::nullopt, false, 50);
  const std::vector<double> fours(4, 4.0);
  auto weighted = weighted_superposition(probe, reference, map, fours, false, 50);
  ASSERT_TRUE(plain && weighted);
  EXPECT_GT(plain->rmsd, 0.1);
  // The weighted squared distances are divided by the number of pairs, not by the sum of the
  // weights. Weights of 4 therefore raise the mean fourfold and the RMSD by sqrt(4) = 2; dividing
  // by the weight sum would cancel them.
  EXPECT_NEAR(weighted->rmsd, 2 * plain->rmsd, 1e-9);
  EXPECT_NEAR(plain->mean_squared_deviation, plain->rmsd * plain->rmsd, 1e-12);
}

TEST(ConformerSelection, FollowsTheRequestedId) {
  const auto rows = spread(3);
  Mol m = mol("CCO", {rows, rigidly_moved(rows)}, false, 4);
  // The number is an id and not a position: the two conformers have ids 4 and 5, and -1 picks the
  // first one.
  EXPECT_EQ((*select_conformer(m.view(), -1))->id, 4u);
  EXPECT_EQ((*select_conformer(m.view(), 5))->id, 5u);
  EXPECT_EQ(select_conformer(m.view(), 6).error(), AlignmentError(AlignmentError::ConformerNotFound{6}));
  Mol bare = mol("CCO", {});
  // Without conformers the error is NoConformers even though a definite id was asked for.
  EXPECT_EQ(select_conformer(bare.view(), 3).error(), AlignmentError(AlignmentError::NoConformers{}));
  Mol short_rows = mol("CCO", {spread(2)});
  // The chosen conformer must have one row per atom. Here it has 2 rows for 3 atoms, and selection
  // itself reports that.
  auto bad = select_conformer(short_rows.view(), -1);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), "InvalidCoordinates");
  EXPECT_EQ(bad.error().message(), "3D conformer 0 has 2 coordinate rows, expected 3");
}

TEST(AlignmentTransform, FirstMatchOrExplicitMap) {
  const auto rows = spread(4);
  Mol probe = mol("CC(=O)N", {rows});
  Mol reference = mol("CC(=O)N", {rigidly_moved(rows)});
  auto found = alignment_transform(probe.view(), reference.view(), {});
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_NEAR(found->rmsd, 0, 1e-7);
  EXPECT_EQ(found->atom_map, (AtomMap{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  for (size_t i = 0; i < 4; ++i) {
    const Point3D p = apply_transform(found->transform, rows[i]);
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(p[k], reference.coordinates.conformers_3d[0].coordinates[i][k], 1e-7);
  }

  AlignmentParameters params;
  // An explicit map is taken as given, without matching elements: probe atom 3, the nitrogen, is
  // laid on reference atom 2, the oxygen. It may also leave atoms out, here probe atom 2.
  params.atom_map = AtomMap{{0, 0}, {1, 1}, {3, 2}};
  auto swapped = alignment_transform(probe.view(), reference.view(), params);
  ASSERT_TRUE(swapped.has_value());
  EXPECT_GT(swapped->rmsd, 0.01);
  EXPECT_EQ(swapped->atom_map, *params.atom_map);

  // Butane has neither oxygen nor nitrogen, so no match can exist.
  Mol other = mol("CCCC", {rows});
  auto none = alignment_transform(probe.view(), other.view(), {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "no substructure match found between the reference and probe molecules");
}

TEST(AlignConformers, MovesTheOthersOntoTheFirst) {
  const auto rows = spread(5);
  auto third = rigidly_moved(rows);
  third[4][0] += 0.3;
  Mol m = mol("CC(C)CO", {rows, rigidly_moved(rows), third}, false, 1);
  auto report = align_conformers(m.target->topology, m.coordinates, {});
  ASSERT_TRUE(report.has_value());
  // One RMSD per moved conformer: the reference gets no entry, so three conformers give two
  // values.
  ASSERT_EQ(report->rmsds.size(), 2u);
  EXPECT_NEAR(report->rmsds[0], 0, 1e-7);
  EXPECT_GT(report->rmsds[1], 0.01);
  // The comparison is exact, since the reference conformer must not be rewritten, not even by a
  // near-identity transform.
  EXPECT_EQ(m.coordinates.conformers_3d[0].coordinates, rows);
  for (size_t i = 0; i < 5; ++i) {
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(m.coordinates.conformers_3d[1].coordinates[i][k], rows[i][k], 1e-7);
  }

  // The listed order decides the reference: conformer 2 is laid onto 3.
  Mol again = mol("CC(C)CO", {rows, rigidly_moved(rows), third}, false, 1);
  ConformerAlignmentParameters params;
  params.conformer_ids = std::vector<uint64_t>{3, 2};
  ASSERT_TRUE(align_conformers(again.target->topology, again.coordinates, params).has_value());
  // Position 0 holds id 1, which is not listed, and position 2 holds id 3, the reference. Both
  // must stay exactly as they were, so just id 2 moves.
  EXPECT_EQ(again.coordinates.conformers_3d[0].coordinates, rows);
  EXPECT_EQ(again.coordinates.conformers_3d[2].coordinates, third);

  struct Case {
    const char* name;
    ConformerAlignmentParameters params;
    AlignmentError expected;
  };
  // Weights are counted against the selected atoms: three chosen atoms with two weights fail.
  // Without a selection all five atoms take part, and the weight at index 2 is the one refused.
  const Case failures[] = {
      {"missing conformer",
       {std::nullopt, std::vector<uint64_t>{1, 9}, std::nullopt, false, 50},
       AlignmentError::ConformerNotFound{9}},
      {"atom out of range",
       {std::vector<uint64_t>{0, 5}, std::nullopt, std::nullopt, false, 50},
       AlignmentError::ProbeAtomOutOfRange{5, 5}},
      {"weights per selected atom",
       {std::vector<uint64_t>{0, 1, 2}, std::nullopt, std::vector<double>{1, 1}, false, 50},
       AlignmentError::WeightCountMismatch{3, 2}},
      {"positive weights",
       {std::nullopt, std::nullopt, std::vector<double>{1, 1, -1, 1, 1}, false, 50},
       AlignmentError::NonPositiveWeight{2}},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    // A fresh molecule for each case, because align_conformers writes into the coordinates it is
    // given.
    Mol fresh = mol("CC(C)CO", {rows, rigidly_moved(rows), third}, false, 1);
    auto r = align_conformers(fresh.target->topology, fresh.coordinates, c.params);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST(TerminalGroups, SymmetrizationRelaxesEquivalentTerminalAtoms) {
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<size_t> relaxed_atoms;
  };
  // Atoms are numbered as written, so in the acetate 2 and 3 are the two oxygens. In the last case
  // the hydrogen is kept as an atom, which gives the hydroxyl oxygen two neighbours, and nothing
  // is relaxed.
  const Case cases[] = {
      {"acetate", "CC(=O)[O-]", {2, 3}},
      {"nitro group: the nitrogen keeps its charge", "C[N+](=O)[O-]", {2, 3}},
      {"ketone", "CC(=O)C", {}},
      {"alcohol", "CCO", {}},
      {"acid with explicit hydrogen", "[H]OC(C)=O", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mol m = mol(c.smiles, {}, true);
    auto query = query_from_topology(m.target->topology);
    ASSERT_TRUE(query.has_value());
    // Copied before the query is moved from, so that molecules without such a group can be shown
    // to come back unchanged.
    const auto before = *query;
    auto changed = symmetrize_terminal_groups(std::move(*query), m.view());
    ASSERT_TRUE(changed.has_value()) << changed.error().message();
    std::vector<size_t> relaxed;
    for (size_t b = 0; b < changed->bonds.size(); ++b) {
      // A rewritten bond is recognised by its Explicit predicate origin; the other bonds are
      // passed over.
      if (changed->bonds[b].predicate_origin != model::query::PredicateOrigin::Explicit) continue;
      const auto& bond = changed->bonds[b].bond;
      const auto& topology = m.target->topology;
      // Either end of the bond may be the terminal atom. The end with a single neighbour is taken;
      // if bond.end has more, bond.begin is.
      const size_t terminal = topology.adjacency().degree(bond.end) == 1 ? bond.end.value : bond.begin.value;
      relaxed.push_back(terminal);
      EXPECT_EQ(changed->atoms[terminal].properties.formal_charge, 0);
      // Both bonds now accept single or double, so the bond order no longer tells the two terminal
      // atoms apart.
      EXPECT_EQ(changed->bonds[b].predicate,
                model::query::BondQuery::leaf(model::query::BondPredicate::OrderIn{
                    {model::BondOrder::Single, model::BondOrder::Double}}));
    }
    // The atoms were collected in bond order, while the expected lists are ascending.
    std::sort(relaxed.begin(), relaxed.end());
    EXPECT_EQ(relaxed, c.relaxed_atoms);
    if (c.relaxed_atoms.empty()) {
      EXPECT_EQ(*changed, before);
    }
  }
  // The nitrogen of the nitro group is the central atom and keeps +1.
  Mol nitro = mol("C[N+](=O)[O-]", {}, true);
  auto q = symmetrize_terminal_groups(*query_from_topology(nitro.target->topology), nitro.view());
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->atoms[1].properties.formal_charge, 1);
}

TEST(BestRmsd, SymmetricMoleculesOverCandidateMaps) {
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<Point3D> rows;
    std::vector<size_t> automorphism;  // probe atom i sits where reference atom order[i] is
    bool needs_symmetrization;
  };
  auto acetate_rows = spread(4);
  // Each permutation is a symmetry of the molecule. For t-butanol, atoms 0, 2 and 3 are the
  // methyls and go round in a cycle, while the central carbon 1 and the oxygen 4 stay.
  const Case cases[] = {
      {"benzene turned by one position", "c1ccccc1", hexagon(), {1, 2, 3, 4, 5, 0}, false},
      {"t-butanol with its methyls exchanged", "CC(C)(C)O", spread(5), {2, 1, 3, 0, 4}, false},
      {"acetate with its oxygens exchanged", "CC(=O)[O-]", acetate_rows, {0, 1, 3, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mol reference = mol(c.smiles, {c.rows});
    // The atoms are relabelled first and the rows moved afterwards. The fit can undo the motion,
    // but just the right atom map can undo the relabelling.
    Mol probe = mol(c.smiles, {rigidly_moved(permuted(c.rows, c.automorphism))});
    auto best = best_rmsd_to(probe.view(), reference.view(), {});
    ASSERT_TRUE(best.has_value()) << best.error().message();
    EXPECT_NEAR(best->rmsd, 0, 1e-6);

    // The identity map alone cannot see the symmetry.
    BestAlignmentParameters identity;
    identity.atom_maps = {AtomMap{}};
    for (size_t i = 0; i < probe.atoms(); ++i) identity.atom_maps[0].push_back({i, i});
    auto fixed = best_rmsd_to(probe.view(), reference.view(), identity);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_GT(fixed->rmsd, 0.05);

    BestAlignmentParameters plain;
    plain.symmetrize_conjugated_terminal_groups = false;
    auto unsymmetrized = best_rmsd_to(probe.view(), reference.view(), plain);
    ASSERT_TRUE(unsymmetrized.has_value());
    // Without symmetrization the two acetate oxygens differ in charge and bond order, so the map
    // that exchanges them is not found and a residual stays. The symmetry of the other two
    // molecules needs no such help.
    if (c.needs_symmetrization) {
      EXPECT_GT(unsymmetrized->rmsd, 0.05);
    } else {
      EXPECT_NEAR(unsymmetrized->rmsd, 0, 1e-6);
    }

    // The coordinate RMSD does not fit: a moved copy is far away.
    auto unfitted = coordinate_rmsd_to(probe.view(), reference.view(), {});
    ASSERT_TRUE(unfitted.has_value());
    EXPECT_GT(*unfitted, 0.5);
    auto self = coordinate_rmsd_to(reference.view(), reference.view(), {});
    ASSERT_TRUE(self.has_value());
    // Exactly 0 is possible because the identity is among the maps: subtracting a row from itself
    // leaves no rounding, and the other maps must not displace that result.
    EXPECT_EQ(*self, 0);
  }
}

TEST(BestRmsd, HydrogensAndMapChecks) {
  // Benzene with its hydrogens: maps differing only in hydrogens tie, and
  // the earliest in match order wins.
  Mol full = mol("[H]c1c([H])c([H])c([H])c([H])c1[H]", {}, true);
  ASSERT_EQ(full.atoms(), 12u);
  // The carbons, in the order written, go round the ring; each hydrogen
  // sits further out along its carbon's direction.
  const auto ring = hexagon();
  std::vector<Point3D> rows(12);
  size_t carbon = 0;
  for (size_t i = 0; i < 12; ++i) {
    if (full.target->topology.atoms()[i].element == 6) rows[i] = ring[carbon++];
  }
  // This needs a second pass: atom 0 is a hydrogen whose carbon is atom 1, so in a single pass its
  // carbon's row would still be unset. A hydrogen has one neighbour, which is why entry 0 is
  // enough.
  for (size_t i = 0; i < 12; ++i) {
    if (full.target->topology.atoms()[i].element != 1) continue;
    const size_t c = full.target->topology.adjacency().neighbors(i)[0].neighbor.value;
    rows[i] = {rows[c][0] * 1.78, rows[c][1] * 1.78, 0};
  }
  full.coordinates.conformers_3d.push_back({0, true, rows, {}});
  // An empty list of maps is an error and not an empty result.
  auto best = best_alignment_over_maps(rows, rows, std::vector<AtomMap>{}, std::nullopt, false, 50, 1);
  ASSERT_FALSE(best.has_value());
  EXPECT_EQ(best.error(), AlignmentError(AlignmentError::NoSubstructureMatch{}));

  auto candidates = candidate_atom_maps(full.view(), full.view(), {}, 1000000, true, true);
  ASSERT_TRUE(candidates.has_value());
  // The ring has 12 symmetries, six turns in each of two directions. With the last flag true the
  // hydrogens are left out and a map has 6 pairs; with false it covers all 12 atoms.
  EXPECT_EQ(candidates->maps.size(), 12u);
  for (const AtomMap& map : candidates->maps) EXPECT_EQ(map.size(), 6u);
  auto all = candidate_atom_maps(full.view(), full.view(), {}, 1000000, true, false);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->maps[0].size(), 12u);
  auto result = best_rmsd_to(full.view(), full.view(), {});
  ASSERT_TRUE(result.has_value());
  EXPECT_NEAR(result->rmsd, 0, 1e-6);

  // One weight list serves every map: a map of another length fails
  // before anything is fitted.
  const std::vector<AtomMap> maps = {{{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
  const std::vector<double> three = {1, 1, 1};
  auto mismatch = best_alignment_over_maps(rows, rows, maps, three, false, 50, 1);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error(), AlignmentError(AlignmentError::WeightCountMismatch{4, 3}));

  // Coordinates at the edge of the range give no finite deviation: the
  // first map comes back with the sentinel RMSD and the identity.
  std::vector<Point3D> huge(12, Point3D{1e300, -1e300, 1e300});
  // Squares of such values would be near 1e600, far above the largest double of about 1.8e308, so
  // the sums overflow.
  huge[1] = {-1e300, 1e300, 0};
  auto sentinel = best_alignment_over_maps(huge, huge, maps, std::nullopt, false, 50, 1);
  ASSERT_TRUE(sentinel.has_value());
  EXPECT_EQ(sentinel->rmsd, std::sqrt(std::numeric_limits<double>::max()));
  EXPECT_EQ(sentinel->transform, kIdentityTransform);
  EXPECT_EQ(sentinel->atom_map, maps[0]);
}

TEST(CoordinateRmsd, WeightsScaleWithoutSignTest) {
  std::vector<Point3D> probe = {{0, 0, 0}, {1, 0, 0}};
  std::vector<Point3D> reference = {{1, 0, 0}, {1, 2, 0}};  // squared distances 1 and 4
  Mol p = mol("CO", {probe});
  Mol r = mol("CO", {reference});
  CoordinateRmsdParameters params;
  params.atom_maps = {AtomMap{{0, 0}, {1, 1}}};
  // The squared distances 1 and 4 add to 5, and over 2 pairs the mean is 2.5. Weights of 2 make it
  // 10 / 2 = 5, since the divisor stays the pair count.
  EXPECT_DOUBLE_EQ(*coordinate_rmsd_to(p.view(), r.view(), params), std::sqrt(2.5));
  params.weights = std::vector<double>{2, 2};
  EXPECT_DOUBLE_EQ(*coordinate_rmsd_to(p.view(), r.view(), params), std::sqrt(5.0));
  // Zero and negative weights are accepted here, unlike in the fitting calls. The weighted mean is
  // (0 * 1 - 1 * 4) / 2 = -2, which has no real square root, so the test looks at success and not
  // at a value.
  params.weights = std::vector<double>{0, -1};
  EXPECT_TRUE(coordinate_rmsd_to(p.view(), r.view(), params).has_value());
  params.weights.reset();
  // One empty map fails the whole call, although the first map is usable.
  params.atom_maps.push_back(AtomMap{});
  EXPECT_EQ(coordinate_rmsd_to(p.view(), r.view(), params).error(),
            AlignmentError(AlignmentError::EmptyAtomMap{}));
}

TEST(AllConformerRmsd, PairsInOrderWhateverTheThreadCount) {
  const auto rows = spread(5);
  auto bent = rows;
  bent[4][1] += 0.8;
  auto other = rows;
  other[0][2] -= 0.5;
  Mol m = mol("CC(C)(C)O", {rows, rigidly_moved(rows), bent, rigidly_moved(other)}, false, 10);
  AllConformerRmsdParameters params;
  auto one = all_conformer_best_rmsds(m.view(), params);
  ASSERT_TRUE(one.has_value()) << one.error().message();
  ASSERT_EQ(one->size(), 6u);
  // The probe runs upwards and is paired with each earlier conformer, so four conformers give 4 *
  // 3 / 2 = 6 pairs.
  const std::vector<std::pair<uint64_t, uint64_t>> order = {{11, 10}, {12, 10}, {12, 11},
                                                            {13, 10}, {13, 11}, {13, 12}};
  for (size_t p = 0; p < order.size(); ++p) {
    EXPECT_EQ((*one)[p].probe_conformer_id, order[p].first);
    EXPECT_EQ((*one)[p].reference_conformer_id, order[p].second);
  }
  EXPECT_NEAR((*one)[0].rmsd, 0, 1e-6);
  // The counts include more threads than pairs, as well as 0 and a negative number. Results are
  // compared exactly, in order and value.
  for (int32_t threads : {2, 3, 4, 64, 0, -1}) {
    SCOPED_TRACE(threads);
    params.num_threads = threads;
    auto many = all_conformer_best_rmsds(m.view(), params);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(*many, *one);
  }
  // The smallest int32 is -2147483648, but the largest is 2147483647, so this count cannot be
  // negated and is refused.
  params.num_threads = std::numeric_limits<int32_t>::min();
  auto refused = all_conformer_best_rmsds(m.view(), params);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), "ThreadSelection");

  // Explicit maps of lengths 3 and 4 with three weights: the first map
  // passes the up-front test, the second fails in every pair, and pair
  // (1, 0) is the one reported.
  AllConformerRmsdParameters maps;
  maps.atom_maps = {{{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}};
  maps.weights = std::vector<double>{1, 1, 1};
  for (int32_t threads : {1, 4}) {
    maps.num_threads = threads;
    auto r = all_conformer_best_rmsds(m.view(), maps);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), AlignmentError(AlignmentError::WeightCountMismatch{4, 3}));
  }
  // Two weights do not even fit the first map of three pairs, so the error now names 3 and 2 in
  // place of 4 and 3.
  maps.weights = std::vector<double>{1, 1};
  EXPECT_EQ(all_conformer_best_rmsds(m.view(), maps).error(),
            AlignmentError(AlignmentError::WeightCountMismatch{3, 2}));

  // One conformer: no pairs, but the maps are still looked for.
  Mol single = mol("CCO", {spread(3)});
  auto none = all_conformer_best_rmsds(single.view(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(BestAlignment, ThreadCountDoesNotChangeTheWinner) {
  Mol reference = mol("c1ccccc1", {hexagon()});
  Mol probe = mol("c1ccccc1", {rigidly_moved(permuted(hexagon(), {3, 4, 5, 0, 1, 2}))});
  BestAlignmentParameters params;
  auto one = best_rmsd_to(probe.view(), reference.view(), params);
  ASSERT_TRUE(one.has_value());
  for (int32_t threads : {2, 5, 12, 100}) {
    // The whole result is compared, map and transform included. A count of 5 cannot share the
    // ring's 12 maps evenly, and 100 exceeds them.
    params.num_threads = threads;
    auto many = best_rmsd_to(probe.view(), reference.view(), params);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(*many, *one);
  }
}

}  // namespace
}  // namespace brevantis::alignment

namespace brevantis::alignment {
namespace {

// The first argument is the requested count and the second the number of work items. Two items
// need no more than 2 workers, and no items still give 1. A request of 0 depends on the machine,
// so just the lower bound is tested.
TEST(AlignmentWorkers, CountsAreCappedAndFaultsReported) {
  EXPECT_EQ(*resolve_workers(8, 2), 2u);
  EXPECT_EQ(*resolve_workers(8, 0), 1u);
  EXPECT_EQ(*resolve_workers(3, 100), 3u);
  EXPECT_GE(*resolve_workers(0, 1000), 1u);
  const AlignmentError selection = resolve_workers(std::numeric_limits<int32_t>::min(), 10).error();
  EXPECT_EQ(selection.kind(), "ThreadSelection");
  EXPECT_EQ(selection.message(), "a worker count of -2147483648 has no negation");
  EXPECT_EQ(selection.debug_text(), "ThreadSelection(ThreadSelectionError(UndefinedSignedNegation))");
  ASSERT_NE(selection.cause(), nullptr);
  EXPECT_EQ(selection.cause()->type_name(), "ThreadCountError");

  // Every worker runs its whole stride even when another one fails.
  std::vector<int> seen(10, 0);
  auto faulty = run_workers(3, [&](size_t k, size_t stride) {
    // Worker k takes k, k + stride and so on: of three workers, number 1 sets 1, 4 and 7 before it
    // throws. The workers write different elements of a vector<int>, so they need no lock.
    for (size_t i = k; i < seen.size(); i += stride) seen[i] = 1;
    if (k == 1) throw std::runtime_error("fault");
  });
  ASSERT_FALSE(faulty.has_value());
  EXPECT_EQ(faulty.error(), AlignmentError(AlignmentError::WorkerTerminated{}));
  EXPECT_EQ(seen, std::vector<int>(10, 1));
  // Running out of memory is the exception to the rule above: bad_alloc reaches the caller as an
  // exception and is not turned into WorkerTerminated.
  EXPECT_THROW((void)run_workers(2,
                                 [](size_t k, size_t) {
                                   if (k == 0) throw std::bad_alloc();
                                 }),
               std::bad_alloc);
}

}  // namespace
}  // namespace brevantis::alignment

namespace brevantis::alignment {
namespace {

TEST(BestAlignment, TiesGoToTheEarliestMapForAnyWorkerCount) {
  // Integer coordinates keep every sum exact, so the two orders of the same
  // pairs tie to the last bit.
  const std::vector<Point3D> probe = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 1, 4}};
  std::vector<Point3D> reference = probe;
  reference[3] = {2, 1, 4};
  // The last two maps hold the same pairs in another order and fit exactly. The first crosses two
  // arms of lengths 2 and 3, so it fits worse. Atom 3 is in none of them, so its shifted reference
  // row has no effect. The winner must be the tied map with the lower index, whichever worker
  // finishes first.
  const std::vector<AtomMap> maps = {
      {{0, 0}, {1, 2}, {2, 1}},
      {{0, 0}, {1, 1}, {2, 2}},
      {{1, 1}, {0, 0}, {2, 2}},
  };
  for (int32_t threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    auto best = best_alignment_over_maps(probe, reference, maps, std::nullopt, false, 50, threads);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->atom_map, maps[1]);
  }
}

}  // namespace
}  // namespace brevantis::alignment
