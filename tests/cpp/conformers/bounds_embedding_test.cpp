// The bounds of one fragment for conformer generation: smoothing with its
// retry without 1-5 bounds, the coordinate map, the note when nothing
// smooths, and the torsion and geometry lists of the details record.

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "bounds_fixtures.hpp"
#include "conformers/embedding_bounds.hpp"

namespace brevantis::conformers::testing {
namespace {

using CoordMap = std::map<int32_t, std::array<double, 3>>;

// What one call leaves behind. An error in result and a plain false are different outcomes, so a
// test has to check has_value() before it reads the flag. The matrix and the details are kept
// after a failure too.
struct EntryRun {
  std::expected<bool, ConformerGenerationError> result;
  BoundsMatrix matrix;
  EtkdgDetails details;
  std::vector<EmbedNote> notes;
};

// The matrix starts reset, so its bounds come from this call alone. The details record is taken by
// value: a test can pass one that is already filled and still hold its own copy to compare with.
EntryRun run_entry(const Prepared& p, const EmbedParams& params, const CoordMap* map = nullptr,
                   EtkdgDetails details = {}) {
  auto matrix = reset_matrix(p.topology.atom_count());
  std::vector<EmbedNote> notes;
  auto result = graph_bounds::embedding_bounds_matrix(matrix, p.topology, p.chemistry.rings, p.valences,
                                                      p.chemistry.hybridization, p.chemistry.conjugated, map,
                                                      params, details, notes);
  return {std::move(result), std::move(matrix), std::move(details), std::move(notes)};
}

// What the topology rules give, with the map's distances, smoothed or not.
BoundsMatrix expected_matrix(const Prepared& p, bool set15, const CoordMap* map, double tolerance,
                             bool smooth) {
  // Only set15 varies here; the other topology options keep their defaults, so the result is
  // comparable only with runs whose parameters ask for the same rules.
  auto t = topology_bounds(p, {.set15 = set15});
  if (map != nullptr) {
    bounds::CoordinateMap fixed;
    for (const auto& [k, xyz] : *map) fixed[static_cast<uint64_t>(k)] = xyz;
    // The map goes in after the topology rules and before smoothing, so that smoothing carries the
    // fixed distances on to the other pairs.
    EXPECT_TRUE(bounds::set_coordinate_map_distances(t.matrix, fixed));
  }
  if (smooth) bounds::triangle_smooth_bounds(t.matrix, tolerance);
  // A member of a local is not moved implicitly on return; without std::move the matrix would be
  // copied.
  return std::move(t.matrix);
}

TEST(EmbeddingBounds, SmoothedTopologyBoundsWithTheRunsOptions) {
  const auto butane = Prepared::read("CCCC");
  const auto run = run_entry(butane, EmbedParams{});
  ASSERT_TRUE(run.result.has_value());
  EXPECT_TRUE(*run.result);
  EXPECT_TRUE(run.notes.empty());
  // The cells are compared exactly, which pins the first attempt to 1-5 bounds and a tolerance of
  // 0.0 when no map is given.
  EXPECT_EQ(run.matrix.cells(), expected_matrix(butane, true, nullptr, 0.0, true).cells());

  // The amide rule follows the parameters: left free, the N-methyl of
  // N-methylacetamide may come as close to the acetyl methyl as cis allows.
  const auto amide = Prepared::read("CN([H])C(C)=O");
  EmbedParams free;
  free.force_trans_amides = false;
  // The atoms are C0 N1 H2 C3 C4 O5, so 0 and 4 are the two methyls. The margin of 0.5 asks for a
  // real change of torsion, not a rounding difference.
  EXPECT_LT(run_entry(amide, free).matrix.lower(0, 4),
            run_entry(amide, EmbedParams{}).matrix.lower(0, 4) - 0.5);
}

TEST(EmbeddingBounds, DetailsListsOnlyForKnowledgeTerms) {
  // N-ethylacetamide C0 C1 N2 H3 C4 C5 O6.
  const auto amide = Prepared::read("CCN([H])C(C)=O");
  // Atom 9 does not occur in this molecule of seven atoms, so an entry left over from the caller
  // can be told from a new one.
  EtkdgDetails stale;
  stale.forced_amide_ester_torsions.push_back({{9, 9, 9, 9}, true});
  stale.bonds.push_back({9, 9});
  stale.angles.push_back({9, 9, 9, 9});
  struct Case {
    const char* name;
    bool exp_torsions, basic_knowledge;
  };
  for (const Case c : {Case{"neither", false, false}, Case{"torsion preferences", true, false},
                       Case{"basic knowledge", false, true}}) {
    EmbedParams params;
    params.use_exp_torsion_angle_prefs = c.exp_torsions;
    params.use_basic_knowledge = c.basic_knowledge;
    const auto run = run_entry(amide, params, nullptr, stale);
    ASSERT_TRUE(run.result.has_value()) << c.name;
    // With both flags off the record is not touched at all: the lists are neither filled nor
    // cleared.
    if (!c.exp_torsions && !c.basic_knowledge) {
      EXPECT_EQ(run.details.forced_amide_ester_torsions.size(), 1u) << c.name;
      EXPECT_EQ(run.details.bonds, stale.bonds) << c.name;
      EXPECT_EQ(run.details.angles, stale.angles) << c.name;
      continue;
    }
    // Atoms must match in the order recorded; the reversed path is not looked for. The pointer
    // leads into run.details and is valid only within this pass of the loop.
    auto find = [&](std::array<uint64_t, 4> atoms) -> const ForcedAmideEsterTorsion* {
      for (const auto& t : run.details.forced_amide_ester_torsions) {
        if (t.atoms == atoms) return &t;
      }
      return nullptr;
    };
    // Three states: false is held cis, true is held trans, and an empty optional is a torsion that
    // is listed but not forced. H3 is cis to C5 across N2-C4, C1 is trans to it, and the turn
    // about C1-N2 is free.
    const std::optional<bool> cis = false, trans = true, free = std::nullopt;
    for (const auto& [atoms, expected] : {std::pair{std::array<uint64_t, 4>{3, 2, 4, 5}, cis},
                                          std::pair{std::array<uint64_t, 4>{1, 2, 4, 5}, trans},
                                          std::pair{std::array<uint64_t, 4>{0, 1, 2, 4}, free}}) {
      const auto* t = find(atoms);
      ASSERT_NE(t, nullptr) << c.name;
      EXPECT_EQ(t->trans, expected) << c.name << " " << atoms[0] << "-" << atoms[3];
    }
    // An exact count shows that the list was replaced: had the new bonds been appended to the
    // stale one, there would be one too many.
    EXPECT_EQ(run.details.bonds.size(), amide.topology.bond_count()) << c.name;
    EXPECT_FALSE(run.details.angles.empty()) << c.name;
    EXPECT_NE(run.details.angles.front(), stale.angles.front()) << c.name;
  }
}

TEST(EmbeddingBounds, DetailsBondsAndAngles) {
  using Angles = std::vector<DetailsAngle>;
  // An angle is end, centre, end and a flag. The flag is 1 at a centre with a triple bond, or with
  // two double bonds and just two neighbours; a third neighbour brings it back to 0. The order
  // counts as well: in CC(C)C bond 0-1 meets 1-2 and then 1-3, and 1-2 meets 1-3 last.
  struct Case {
    const char* name;
    const char* smiles;
    Angles angles;
  };
  const Case cases[] = {
      {"allene: two double bonds at a two-neighbour centre", "C=C=C", {{0, 1, 2, 1}}},
      {"single beside double", "C=CC", {{0, 1, 2, 0}}},
      {"beside a triple bond", "C#CC", {{0, 1, 2, 1}}},
      {"two double bonds at a three-neighbour centre",
       "C=[S](=C)C",
       {{0, 1, 2, 0}, {0, 1, 3, 0}, {2, 1, 3, 0}}},
      {"each bond with the later bonds it meets", "CC(C)C", {{0, 1, 2, 0}, {0, 1, 3, 0}, {2, 1, 3, 0}}},
  };
  for (const auto& c : cases) {
    const auto p = Prepared::read(c.smiles);
    // Both lists start with an entry naming atom 7, which none of these molecules has, so the
    // function must clear them before it fills them.
    std::vector<std::array<int32_t, 2>> bonds{{7, 7}};
    Angles angles{{7, 7, 7, 7}};
    graph_bounds::details_bonds_and_angles(p.topology, bonds, angles);
    EXPECT_EQ(angles, c.angles) << c.name;
    ASSERT_EQ(bonds.size(), p.topology.bond_count()) << c.name;
    for (size_t b = 0; b < bonds.size(); ++b) {
      // Each bond keeps the topology's own begin and end; the two are not sorted.
      EXPECT_EQ(bonds[b][0], static_cast<int32_t>(p.topology.bonds()[b].begin.value)) << c.name;
      EXPECT_EQ(bonds[b][1], static_cast<int32_t>(p.topology.bonds()[b].end.value)) << c.name;
    }
  }
}

TEST(EmbeddingBounds, CoordinateMapFixesDistancesAndLoosensSmoothing) {
  const auto butane = Prepared::read("CCCC");
  // Just beyond what the bounds through atom 2 allow: smoothing repairs a
  // small excess only when a map fixes distances.
  const auto plain = expected_matrix(butane, true, nullptr, 0.0, true);
  // In numbers: 2.52 for the 1-3 pair and 1.52 for the bond allow about 4.04, and the map asks for
  // 0.02 more.
  const double far = plain.upper(0, 2) + plain.upper(2, 3) + 0.02;
  const CoordMap map{{0, {0.0, 0.0, 0.0}}, {3, {0.0, far, 0.0}}};
  auto strict = expected_matrix(butane, true, &map, 0.0, false);
  EXPECT_FALSE(bounds::triangle_smooth_bounds(strict, 0.0));

  const auto run = run_entry(butane, EmbedParams{}, &map);
  ASSERT_TRUE(run.result.has_value());
  EXPECT_TRUE(*run.result);
  // A run with a map smooths with a tolerance of 0.05 in place of 0.0.
  EXPECT_EQ(run.matrix.cells(), expected_matrix(butane, true, &map, 0.05, true).cells());
  // The repair does not lower the mapped pair's own lower bound.
  EXPECT_DOUBLE_EQ(run.matrix.lower(0, 3), far);

  // Atom 9 is outside a molecule of four atoms. That is an error, not a smoothing failure, so no
  // flag is returned.
  const CoordMap outside{{0, {0.0, 0.0, 0.0}}, {9, {1.5, 0.0, 0.0}}};
  const auto bad = run_entry(butane, EmbedParams{}, &outside);
  ASSERT_FALSE(bad.result.has_value());
  EXPECT_EQ(bad.result.error().kind(), "Bounds");
  EXPECT_EQ(bad.result.error().message(), "IndexOutOfBounds { axis: Column, index: 9, dimension: 4 }");
}

TEST(EmbeddingBounds, SmoothingFailures) {
  // The 1-5 bounds of this selenazolium do not smooth; those without do.
  const auto selenazolium = Prepared::read("C[n+]1[se]c2ccccc2c1Cl");
  auto with15 = topology_bounds(selenazolium).matrix;
  // This confirms that the first attempt fails; without it the checks below would not show that a
  // retry took place.
  EXPECT_FALSE(bounds::triangle_smooth_bounds(with15, 0.0));
  const auto retried = run_entry(selenazolium, EmbedParams{});
  ASSERT_TRUE(retried.result.has_value());
  EXPECT_TRUE(*retried.result);
  EXPECT_TRUE(retried.notes.empty());
  // The second attempt starts from fresh bounds: nothing that the failed smoothing changed is left
  // in the cells. A successful retry is also silent, with no note.
  EXPECT_EQ(retried.matrix.cells(), expected_matrix(selenazolium, false, nullptr, 0.0, true).cells());

  // A bond fixed at 5 angstrom cannot be smoothed either way.
  const auto propane = Prepared::read("CCC");
  // Bond 1-2 reaches 1.52 and the 0-2 pair about 2.52, so atoms 0 and 1 can be at most about 4.04
  // apart. A distance of 5.0 is far past any small repair.
  const CoordMap stretched{{0, {0.0, 0.0, 0.0}}, {1, {5.0, 0.0, 0.0}}};
  const auto failed = run_entry(propane, EmbedParams{}, &stretched);
  ASSERT_TRUE(failed.result.has_value());
  // Giving up is an ordinary result of false with a note, not an error.
  EXPECT_FALSE(*failed.result);
  EXPECT_EQ(failed.notes, std::vector<EmbedNote>{EmbedNote::SmoothingFailed});

  // Told to go on, the run takes the last matrix unsmoothed.
  EmbedParams lenient;
  lenient.ignore_smoothing_failures = true;
  const auto accepted = run_entry(propane, lenient, &stretched);
  ASSERT_TRUE(accepted.result.has_value());
  EXPECT_TRUE(*accepted.result);
  EXPECT_TRUE(accepted.notes.empty());
  // The matrix handed back is the one without 1-5 bounds as it was before smoothing, map distances
  // included, and not one half changed by the failed attempt.
  EXPECT_EQ(accepted.matrix.cells(), expected_matrix(propane, false, &stretched, 0.0, false).cells());
  EXPECT_EQ(accepted.matrix.upper(0, 1), 5.0);
}

TEST(EmbeddingBounds, MoleculeWithoutAtoms) {
  // A matrix of dimension zero can be made, so the refusal comes from the entry itself, under
  // another kind than an index error.
  const auto run = run_entry(Prepared::read(""), EmbedParams{});
  ASSERT_FALSE(run.result.has_value());
  EXPECT_EQ(run.result.error().kind(), "GenerationFailed");
  EXPECT_EQ(run.result.error().message(), "molecule has no atoms");
}

}  // namespace
}  // namespace brevantis::conformers::testing
