/*
 * Tests conformer embedding as molecule operations, from the query graph and warning text up to
 * how a run numbers, keeps, prunes and stores conformers. Fixtures give a molecule chosen
 * conformer ids and `ids` reads them back, which tells replaced conformers from appended ones. The
 * copy forms leave their source alone, while the forms whose names end in an underscore write to
 * the receiver once they succeed. The last tests call the pruning step directly: `matches_of` gets
 * the lists of atom indices over which `prune_candidate` compares coordinates.
 */
#include "model/properties/property_errors.hpp"
#include "operations/conformers/embedding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../forcefield/uff_fixtures.hpp"
#include "operations/conformers/ops_conformers.hpp"
#include "operations/coordinates/ops_coordinates.hpp"
#include "operations/operation_errors.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::operations {
namespace {

using conformers::EmbedWarning;
using conformers::EmbedWarningKind;
using model::CoordinateDimension;
namespace uff_testing = forcefield::uff::testing;

// The hydrogens are written out as atoms, unlike the plain `CCO` used below to bring up the
// missing-hydrogen warning.
constexpr const char* kEthanol = "[H]C([H])([H])C([H])([H])O[H]";

// The other parameters keep their defaults, under which a run replaces the conformers already
// there.
EmbedParams seeded(int32_t seed) {
  EmbedParams p;
  p.random_seed = seed;
  return p;
}

std::vector<uint64_t> ids(const Molecule& m) {
  std::vector<uint64_t> out;
  for (const auto& c : m.coordinates().conformers_3d) out.push_back(c.id);
  return out;
}

// A molecule with 3D conformers of the given ids (rows on a helix).
Molecule with_conformers(std::string_view smiles, std::vector<uint64_t> conformer_ids) {
  uff_testing::Molecule base(smiles);
  model::CoordinateBlock block;
  // Every conformer gets the same rows, so only the ids differ. An empty id list gives a molecule
  // without conformers.
  for (uint64_t id : conformer_ids) block.conformers_3d.push_back({id, true, base.rows, {}});
  // Copying the block set copies pointers; only the coordinates pointer is swapped, and the other
  // blocks stay those of `base`.
  MoleculeBlocks blocks = base.mol.blocks();
  blocks.coordinates = std::make_shared<const model::CoordinateBlock>(std::move(block));
  return Molecule::from_block_set(std::move(blocks));
}

TEST(QueryGraphFromParts, NameConformersAndOrder) {
  uff_testing::Molecule m("CCO");
  model::properties::MoleculeProperties props;
  props.name = model::properties::PropertyText("ethanol");
  // Both the name field and a `_Name` property are set, with different values, to show that the
  // graph takes the field: `ethanol` replaces `old`.
  ASSERT_TRUE(props.props.insert("_Name", model::properties::PropertyValue::from_str("old")));
  model::CoordinateBlock coordinates;
  coordinates.conformers_2d.push_back({0, std::vector<model::Point2D>(3), {}});
  coordinates.conformers_3d.push_back({0, true, std::vector<model::Point3D>(3), {}});
  coordinates.source_conformer_order =
      std::vector<CoordinateDimension>{CoordinateDimension::TwoD, CoordinateDimension::ThreeD};
  auto graph = ops::conformer::query_graph_from_parts(m.topology(), coordinates, props);
  ASSERT_TRUE(graph) << graph.error().message();
  EXPECT_EQ(graph->atoms.size(), 3u);
  EXPECT_EQ(graph->bonds.size(), 2u);
  EXPECT_EQ(*graph->props.get("_Name"), model::properties::PropertyValue::from_str("ethanol"));
  // Atom 1 is the middle carbon, bonded to atoms 0 and 2.
  EXPECT_EQ(graph->adjacency[1].size(), 2u);

  // The order now lists two 2D conformers while the block holds one 2D and one 3D, so the graph
  // can't be built.
  coordinates.source_conformer_order =
      std::vector<CoordinateDimension>{CoordinateDimension::TwoD, CoordinateDimension::TwoD};
  EXPECT_FALSE(ops::conformer::query_graph_from_parts(m.topology(), coordinates, props));
}

TEST(EmbeddingWarnings, OneLineEach) {
  EXPECT_EQ(ops::conformer::embedding_warning_lines({}), "");
  // The text depends on the kind, on the note, or is the removal message passed through unchanged.
  // Each warning ends in a newline, the last one too.
  const std::vector<EmbedWarning> warnings{
      EmbedWarning::of(EmbedWarningKind::MissingExplicitHydrogens),
      EmbedWarning::of_note(conformers::EmbedNote::SmoothingFailed),
      EmbedWarning::hydrogen_removal("IsolatedHydrogen { hydrogen: AtomId(3) }"),
      EmbedWarning::of(EmbedWarningKind::Interrupted),
  };
  EXPECT_EQ(ops::conformer::embedding_warning_lines(warnings),
            "Molecule does not have explicit Hs. Consider calling AddHs()\n"
            "Could not triangle bounds smooth molecule.\n"
            "IsolatedHydrogen { hydrogen: AtomId(3) }\n"
            "Interrupted, cancelling conformer generation\n");
}

TEST(EmbeddingOperations, ClearingReplacesAndKeepingAppends) {
  const Molecule source = with_conformers(kEthanol, {0, 5});
  auto cleared = with_3d_conformers_result_with_params(source, 2, seeded(3));
  ASSERT_TRUE(cleared) << cleared.error().message();
  // After clearing, numbering starts again at 0, so the old id 5 has no effect.
  EXPECT_EQ(cleared->conf_ids, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(ids(cleared->molecule), (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(ids(source), (std::vector<uint64_t>{0, 5}));

  EmbedParams keep = seeded(3);
  keep.clear_conformers = false;
  auto kept = with_3d_conformers_result_with_params(source, 3, keep);
  ASSERT_TRUE(kept) << kept.error().message();
  // When conformers are kept, new ids start one past the highest: 5 + 1 = 6. The gap from 1 to 4
  // is not filled.
  EXPECT_EQ(kept->conf_ids, (std::vector<int32_t>{6, 7, 8}));
  EXPECT_EQ(ids(kept->molecule), (std::vector<uint64_t>{0, 5, 6, 7, 8}));
  EXPECT_EQ(kept->requested_num_confs, 3u);
  // The fixture sets no order, yet the result has an entry for each of the two old and three new
  // conformers.
  const auto& order = kept->molecule.coordinates().source_conformer_order;
  ASSERT_TRUE(order);
  EXPECT_EQ(order->size(), 5u);
  // The topology and properties stay shared with the source.
  EXPECT_EQ(&kept->molecule.topology(), &source.topology());
  EXPECT_EQ(&kept->molecule.properties(), &source.properties());
}

TEST(EmbeddingOperations, SingleFormsReportTheirIdAndWarnings) {
  const Molecule heavy = uff_testing::Molecule::read("CCO");
  ::testing::internal::CaptureStderr();
  auto one = with_3d_conformer_result_with_params(heavy, seeded(1));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(printed, "Molecule does not have explicit Hs. Consider calling AddHs()\n");
  EXPECT_TRUE(one->ok());
  EXPECT_EQ(one->conf_id, 0);
  EXPECT_EQ(one->molecule.coordinates().conformers_3d.size(), 1u);
  EXPECT_TRUE(one->molecule.coordinates().conformers_3d[0].is_3d);

  // The receiver starts without conformers, so the single one stored gets id 0.
  Molecule receiver = with_conformers(kEthanol, {});
  EmbedParams tracked = seeded(4);
  tracked.track_failures = true;
  auto in_place = embed_3d_conformer_result_with_params_(receiver, tracked);
  ASSERT_TRUE(in_place) << in_place.error().message();
  // The failure counters come back in the result's own parameters, one slot per cause; the
  // caller's `tracked` is not written to.
  EXPECT_EQ(in_place->params.failures.size(), conformers::kFailureCauseCount);
  EXPECT_TRUE(tracked.failures.empty());
  EXPECT_EQ(ids(receiver), std::vector<uint64_t>{0});
  EXPECT_EQ(ids(in_place->molecule), std::vector<uint64_t>{0});
}

TEST(EmbeddingOperations, FailuresLeaveTheReceiver) {
  Molecule receiver = with_conformers(kEthanol, {2});
  // -1 is the lowest seed accepted, so -5 is refused, and the receiver keeps its conformer
  // although the defaults would clear it.
  auto failed = embed_3d_conformers_with_params_(receiver, 2, seeded(-5));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "Conformer");
  EXPECT_EQ(failed.error().message(),
            "conformer operation failed: random seed must either be positive, zero, or negative one");
  EXPECT_EQ(ids(receiver), std::vector<uint64_t>{2});

  const Molecule empty = uff_testing::Molecule::read("");
  auto none = with_3d_conformer_with_params(empty, seeded(1));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "conformer operation failed: molecule has no atoms");
}

TEST(EmbeddingOperations, AnInterruptFailsTheRunAndTheNextOneEmbeds) {
  Molecule receiver = with_conformers(kEthanol, {3});
  // The request is raised before the run starts, so the outcome does not depend on timing.
  threads::interrupt::raise_for_testing();
  auto interrupted = embed_3d_conformers_with_params_(receiver, 2, seeded(1));
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error().message(),
            "conformer operation failed: Interrupted, cancelling conformer generation");
  // The failed run used up the request. Were it still pending, the second run below would be
  // interrupted as well.
  EXPECT_FALSE(threads::interrupt::requested());
  EXPECT_EQ(ids(receiver), std::vector<uint64_t>{3});
  ASSERT_TRUE(embed_3d_conformers_with_params_(receiver, 2, seeded(1)));
  // The second run clears as usual: id 3 is gone and numbering starts at 0.
  EXPECT_EQ(ids(receiver), (std::vector<uint64_t>{0, 1}));
}

TEST(EmbeddingOperations, ATimedOutRunStoresNothing) {
  EmbedParams p = seeded(2);
  p.timeout = 1;
  p.track_failures = true;
  // Far more conformers than one second embeds (20,000 took 0.8 s on a
  // fast machine).
  auto late = with_3d_conformers_result_with_params(with_conformers(kEthanol, {}), 500000, p);
  ASSERT_TRUE(late) << late.error().message();
  // A timeout is no error: the call succeeds with the single id -1 in place of a list of new ids,
  // and no conformer is stored.
  EXPECT_EQ(late->conf_ids, std::vector<int32_t>{-1});
  EXPECT_TRUE(late->molecule.coordinates().conformers_3d.empty());
  // The count is read from the result and needs `track_failures`.
  EXPECT_GE(late->params.failures[static_cast<size_t>(conformers::EmbeddingFailureCause::Timeout)], 1u);
}

TEST(EmbeddingOperations, PruningDropsRepeatsAndSkipsTheirIds) {
  EmbedParams p = seeded(7);
  p.prune_rms_thresh = 100.0;  // everything lies within this of the first
  auto pruned = with_3d_conformers_result_with_params(with_conformers(kEthanol, {}), 3, p);
  ASSERT_TRUE(pruned) << pruned.error().message();
  // Three were requested; the first is kept and the other two fall within the threshold of it.
  EXPECT_EQ(pruned->conf_ids, std::vector<int32_t>{0});

  // With the old conformer kept, new candidates are compared with it too. Both are dropped, so the
  // id list is empty, unlike the single -1 that a timeout gives.
  p.clear_conformers = false;
  auto against_existing = with_3d_conformers_result_with_params(pruned->molecule, 2, p);
  ASSERT_TRUE(against_existing) << against_existing.error().message();
  EXPECT_TRUE(against_existing->conf_ids.empty());
  EXPECT_EQ(ids(against_existing->molecule), std::vector<uint64_t>{0});
}

}  // namespace
}  // namespace brevantis::operations

namespace brevantis::operations::ops::conformers {
namespace {

namespace uff_testing = forcefield::uff::testing;

// The graph builder is passed in as a function pointer. If the search fails, the error is reported
// and an empty result returned, so callers must check the size before they index into the lists.
PruningMatches matches_of(const uff_testing::Molecule& m, const EmbedParams& params) {
  auto found = symmetry_matches(m.topology(), m.mol.coordinates(), m.mol.properties(), params,
                                &ops::conformer::query_graph_from_parts);
  EXPECT_TRUE(found) << found.error().message();
  return found ? std::move(*found) : PruningMatches{};
}

TEST(PruningMatches, SymmetryMapsEquivalentAtomsOntoEachOther) {
  EmbedParams params;
  uff_testing::Molecule isopropanol("[H]OC(C([H])([H])[H])C([H])([H])[H]");
  auto symmetric = matches_of(isopropanol, params);
  // Two lists, because the methyl carbons, atoms 3 and 7, can trade places: the atoms as they
  // stand, and the swap.
  ASSERT_EQ(symmetric.lists.size(), 2u);
  // Sorting a copy frees the comparison from the order in which the matches are found.
  std::vector<std::vector<uint64_t>> lists = symmetric.lists;
  std::ranges::sort(lists);
  EXPECT_EQ(lists, (std::vector<std::vector<uint64_t>>{{1, 2, 3, 7}, {1, 2, 7, 3}}));
  EXPECT_TRUE(symmetric.warnings.empty());

  // The two methyl carbons exchanged: a duplicate only under symmetry.
  std::vector<model::Point3D> a(isopropanol.topology().atom_count());
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) {
      const auto x = static_cast<double>(3 * i + k);
      // The remainder term keeps the atoms off a straight line. For atom 3 and k = 0 the index is
      // 9, giving 0.37 * 2 + 0.11 * 9 = 1.73; for atom 7 it is 21, giving 0 + 2.31, so the swap
      // below moves real distances.
      a[i][k] = 0.37 * static_cast<double>((3 * i + k) % 7) + 0.11 * x;
    }
  }
  std::vector<model::Point3D> b = a;
  std::swap(b[3], b[7]);
  const std::vector<const std::vector<model::Point3D>*> kept{&a};
  // Under the list {1, 2, 7, 3}, row 7 of `b` meets row 3 of `a`, which holds the same point, so
  // the two conformers coincide.
  EXPECT_TRUE(prune_candidate(kept, b, symmetric.lists, 0.01).value());
  params.use_symmetry_for_pruning = false;
  const auto heavy = matches_of(isopropanol, params);
  EXPECT_EQ(heavy.lists, (std::vector<std::vector<uint64_t>>{{1, 2, 3, 7}}));
  // With only {1, 2, 3, 7} each carbon is compared with the other one's position, and the
  // difference exceeds 0.01.
  EXPECT_FALSE(prune_candidate(kept, b, heavy.lists, 0.01).value());
  params.only_heavy_atoms_for_rms = false;
  // Hydrogens now count too, so a list covers every atom.
  EXPECT_EQ(matches_of(isopropanol, params).lists[0].size(), isopropanol.topology().atom_count());
}

TEST(PruningMatches, KeptHydrogensAreReported) {
  // A hydrogen with no neighbour is not removed for pruning. The search still succeeds and names
  // atom 0 in a warning.
  const auto found = matches_of(uff_testing::Molecule("[H].CO"), EmbedParams{});
  ASSERT_EQ(found.warnings.size(), 1u);
  EXPECT_EQ(found.warnings[0].kind, brevantis::conformers::EmbedWarningKind::HydrogenRemoval);
  EXPECT_EQ(brevantis::conformers::warning_text(found.warnings[0]),
            "IsolatedHydrogen { hydrogen: AtomId(0) }");
}

}  // namespace
}  // namespace brevantis::operations::ops::conformers
