#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "../search/search_fixtures.hpp"
#include "mcs/find_mcs.hpp"
#include "mcs/fragment_memo.hpp"
#include "mcs/growth.hpp"
#include "mcs/label_bound.hpp"
#include "mcs/mapping.hpp"
#include "mcs/restorable_bonds.hpp"
#include "mcs/tables.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::mcs {
namespace {

using search::testing::Target;

struct Inputs {
  std::vector<std::unique_ptr<Target>> mols;
  std::vector<McsInputView> views;
};

Inputs inputs(std::initializer_list<const char*> smiles) {
  Inputs in;
  for (const char* s : smiles) {
    in.mols.push_back(search::testing::target(s));
    const Target& t = *in.mols.back();
    in.views.push_back(McsInputView{&t.topology, nullptr, &t.rings, &t.valences});
  }
  return in;
}

McsParameters with(auto&& edit) {
  McsParameters p;
  edit(p);
  return p;
}

TEST(Mcs, SizesAndSmartsOfHandDerivedSets) {
  struct Case {
    const char* name;
    std::vector<const char*> smiles;
    McsParameters params;
    uint64_t atoms, bonds;
    const char* smarts;
  };
  const std::vector<Case> cases = {
      {"benzene in toluene", {"c1ccccc1", "Cc1ccccc1"}, {}, 6, 6, "[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1"},
      {"ethanol and propanol share C-C-O", {"CCO", "CCCO"}, {}, 3, 2, "[#6]-[#6]-[#8]"},
      {"no common bond falls back to one atom", {"O=O", "CO"}, {}, 1, 0, "[#8]"},
      {"no common atom gives nothing", {"O=O", "C#C"}, {}, 0, 0, ""},
      {"any atom matches across elements",
       {"CCO", "CCN"},
       with([](McsParameters& p) { p.atom_comparator = McsAtomComparator::Any; }),
       3,
       2,
       "[#6]-[#6]-[#8,#7]"},
      {"elements stop at the heteroatom", {"CCO", "CCN"}, {}, 2, 1, "[#6]-[#6]"},
      {"order keeps double apart from single", {"C=CC", "CCC"}, {}, 2, 1, "[#6]-[#6]"},
      {"any bond joins double and single",
       {"C=CC", "CCC"},
       with([](McsParameters& p) { p.bond_comparator = McsBondComparator::Any; }),
       3,
       2,
       "[#6]=,-[#6]-[#6]"},
      {"ring atoms match chain atoms by default", {"CCCC1CCCCC1", "CCCCCCCCCCCC"}, {}, 9, 8, nullptr},
      {"ring matches ring only",
       {"CCCC1CCCCC1", "CCCCCCCCCCCC"},
       with([](McsParameters& p) {
         p.bond_compare_parameters.ring_matches_ring_only = true;
         p.atom_compare_parameters.ring_matches_ring_only = true;
       }),
       3,
       2,
       "[#6&!R]-&!@[#6&!R]-&!@[#6&!R]"},
      {"isotopes compare labels, not elements",
       {"[13CH3]CC", "CCC"},
       with([](McsParameters& p) { p.atom_comparator = McsAtomComparator::Isotopes; }),
       2,
       1,
       nullptr},
      {"any heavy atom keeps hydrogen apart",
       {"[2H]C(N)O", "[2H]C(C)C"},
       with([](McsParameters& p) { p.atom_comparator = McsAtomComparator::AnyHeavyAtom; }),
       4,
       3,
       "[#1]-[#6](-[#7,#6])-[#8,#6]"},
      {"an enantiomer keeps no centre with all its neighbours",
       {"C[C@H](N)O", "C[C@@H](N)O"},
       with([](McsParameters& p) { p.atom_compare_parameters.match_chiral_tag = true; }),
       3,
       2,
       nullptr},
      {"the same centre written in another order",
       {"C[C@H](N)O", "N[C@@H](C)O"},
       with([](McsParameters& p) { p.atom_compare_parameters.match_chiral_tag = true; }),
       4,
       3,
       nullptr},
      {"an initial seed leads to the same result",
       {"CCO", "CCCO"},
       with([](McsParameters& p) { p.initial_seed = "[#8]"; }),
       3,
       2,
       "[#8]-[#6]-[#6]"},
  };
  for (const Case& c : cases) {
    Inputs in;
    for (const char* s : c.smiles) {
      in.mols.push_back(search::testing::target(s));
      const Target& t = *in.mols.back();
      in.views.push_back(McsInputView{&t.topology, nullptr, &t.rings, &t.valences});
    }
    auto r = find_mcs(in.views, c.params);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->atom_count, c.atoms) << c.name;
    EXPECT_EQ(r->bond_count, c.bonds) << c.name;
    EXPECT_TRUE(r->completed) << c.name;
    if (c.smarts != nullptr) {
      EXPECT_EQ(r->smarts, c.smarts) << c.name;
    }
  }
}

TEST(Mcs, RefusedInputsAndOptionsFailWithTheirMessages) {
  struct Case {
    const char* name;
    std::vector<const char*> smiles;
    McsParameters params;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"one input", {"CCO"}, {}, "MCS requires at least two inputs, received 1"},
      {"threshold above one",
       {"CCO", "CC"},
       with([](McsParameters& p) { p.threshold = 1.5; }),
       "MCS threshold must be at most 1.0"},
      {"initial seed that does not parse",
       {"CCO", "CC"},
       with([](McsParameters& p) { p.initial_seed = "[C"; }),
       nullptr},
      {"valences asked of a view without them",
       {"CCO", "CC"},
       with([](McsParameters& p) { p.atom_compare_parameters.match_valences = true; }),
       "left MCS target has no valence assignment"},
      {"distance asked of a view without conformers",
       {"CCO", "CC"},
       with([](McsParameters& p) { p.atom_compare_parameters.max_distance = 1.0; }),
       "left MCS target has no 3D conformer"},
  };
  for (const Case& c : cases) {
    Inputs in;
    for (const char* s : c.smiles) {
      in.mols.push_back(search::testing::target(s));
      const Target& t = *in.mols.back();
      in.views.push_back(McsInputView{&t.topology, nullptr, &t.rings, nullptr});
    }
    auto r = find_mcs(in.views, c.params);
    ASSERT_FALSE(r.has_value()) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(r.error().message(), c.message) << c.name;
    } else {
      EXPECT_EQ(r.error().kind(), "InitialSeedParse") << c.name;
      EXPECT_TRUE(r.error().message().starts_with("invalid MCS initial SMARTS: ")) << r.error().message();
    }
  }
}

TEST(Mcs, StateAndProgressFailuresReportNoSourceAndStereoOrderPassesItOn) {
  // Each held error here has no cause of its own, so a wrapper that passes
  // the question on reports none, as does one that reports nothing.
  const McsError cases[] = {
      McsError::State{McsStateError::TooFewInputs{1}},
      McsError::Progress{McsProgressError::Callback{"stopped"}},
      McsError::StereoOrder{stereo::StereoOrderError::PermutationLength{2, 3}},
  };
  for (const McsError& e : cases) EXPECT_EQ(e.cause(), nullptr) << e.kind();
  EXPECT_EQ(McsError(McsError::Progress{McsProgressError::Callback{"stopped"}}).message(),
            "MCS progress callback failed: stopped");
}

TEST(Mcs, ChargeAndValenceOptionsKeepTheAlkoxideOxygenApart) {
  Inputs in = inputs({"CCO", "CC[O-]"});
  const std::pair<McsParameters, uint64_t> cases[] = {
      {{}, 2},
      {with([](McsParameters& p) { p.atom_compare_parameters.match_valences = true; }), 1},
      {with([](McsParameters& p) { p.atom_compare_parameters.match_formal_charge = true; }), 1},
  };
  for (const auto& [params, bonds] : cases) {
    auto r = find_mcs(in.views, params);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->bond_count, bonds) << debug_string(params);
  }
}

TEST(Mcs, BondOrderRules) {
  using O = model::BondOrder;
  struct Case {
    McsBondComparator rule;
    O a, b;
    bool expected;
  } cases[] = {
      {McsBondComparator::Order, O::Single, O::Aromatic, true},
      {McsBondComparator::Order, O::Aromatic, O::Single, true},
      {McsBondComparator::Order, O::Double, O::Aromatic, false},
      {McsBondComparator::Order, O::Double, O::TwoAndHalf, true},
      {McsBondComparator::Order, O::Hextuple, O::Single, false},
      {McsBondComparator::Order, O::Unspecified, O::Triple, true},
      {McsBondComparator::OrderExact, O::Single, O::Aromatic, false},
      {McsBondComparator::OrderExact, O::Unspecified, O::Double, true},
      {McsBondComparator::Any, O::Single, O::Triple, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bond_orders_compatible(c.rule, c.a, c.b), c.expected)
        << static_cast<int>(c.rule) << " " << enum_name(c.a) << " " << enum_name(c.b);
}

TEST(Mcs, TimeLimitReturnsTheBestSoFarAsNotCompleted) {
  Inputs in =
      // A pair whose search takes far longer than the second allowed (the
      // two-unit pair finished in under one on a fast machine).
      inputs({"C1CCC2CC3CCCCC3CC2C1CC1CCC2CC3CCCCC3CC2C1CC1CCC2CC3CCCCC3CC2C1",
              "C1CC2CCC3CCCC4CCCC(C1)C2C34CC1CCCC2CCCCC12CC1CC2CCC3CCCC4CCCC(C1)C2C34"});
  McsParameters p;
  p.atom_comparator = McsAtomComparator::Any;
  p.bond_comparator = McsBondComparator::Any;
  p.timeout = 1;
  auto r = find_mcs(in.views, p);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_FALSE(r->completed);
  EXPECT_GT(r->bond_count, 0u);
  EXPECT_FALSE(r->smarts.empty());
}

// The ten perimeter bonds of naphthalene leave both rings missing only their
// shared bond: the query side fails; a ten-membered ring holding the same
// bonds whole passes.
TEST(Mcs, FusedRingCheckOfANaphthalenePerimeter) {
  Inputs in = inputs({"c1ccc2ccccc2c1", "c1ccc2ccccc2c1", "C1CCCCCCCCC1"});
  const McsInputView& query = in.views[0];
  McsSeed seed = McsSeed::empty(10, std::vector<uint8_t>(query.bond_count(), 0), false);
  for (size_t a = 0; a < 10; ++a) seed.add_atom(a);
  for (size_t b = 0; b < query.bond_count(); ++b) {
    const model::Bond& bond = query.topology->bonds()[b];
    const auto& adj = query.topology->adjacency();
    if (adj.degree(bond.begin) == 3 && adj.degree(bond.end) == 3) continue;
    ASSERT_TRUE(seed.add_bond(query, b).has_value());
  }
  McsParameters any;
  any.atom_comparator = McsAtomComparator::Any;
  any.bond_comparator = McsBondComparator::Any;
  struct Case {
    size_t target;
    bool strict;
    bool accepted;
  } cases[] = {{1, false, false}, {1, true, false}, {2, false, true}, {2, true, false}};
  for (const Case& c : cases) {
    const McsInputView& target = in.views[c.target];
    auto tables = build_match_tables(any, query, target);
    ASSERT_TRUE(tables.has_value());
    const SeedAdjacency adjacency(seed);
    auto pairs = search_seed_mapping(seed, query, target, *tables, adjacency, nullptr);
    ASSERT_TRUE(pairs.has_value() && pairs->has_value());
    McsParameters p = any;
    p.bond_compare_parameters.match_fused_rings = true;
    p.bond_compare_parameters.match_fused_rings_strict = c.strict;
    auto verdict = final_mapping_check(seed, query, target, p, **pairs);
    ASSERT_TRUE(verdict.has_value()) << verdict.error().message();
    EXPECT_EQ(*verdict, c.accepted) << c.target << " " << c.strict;
  }
}

// The whole query as one seed, atoms in index order (each bonded to an
// earlier one, as SMILES writes them).
McsSeed whole_seed(const McsInputView& query) {
  McsSeed seed = McsSeed::empty(query.atom_count(), std::vector<uint8_t>(query.bond_count(), 0), false);
  for (size_t a = 0; a < query.atom_count(); ++a) seed.add_atom(a);
  for (size_t b = 0; b < query.bond_count(); ++b) EXPECT_TRUE(seed.add_bond(query, b).has_value());
  return seed;
}

SeedAdjacency seed_adjacency(const McsSeed& seed) { return SeedAdjacency(seed); }

// Plain backtracking: every free target atom at every depth, ascending,
// back one depth at a time.
std::optional<MappingPairs> first_mapping_by_unseeded_backtracking(const McsSeed& seed,
                                                                   const McsInputView& query,
                                                                   const McsInputView& target,
                                                                   const McsMatchTables& tables,
                                                                   const McsParameters* check) {
  const SeedAdjacency adjacency = seed_adjacency(seed);
  const size_t n = seed.atoms.size();
  std::vector<size_t> assigned(n, kUnmapped);
  std::vector<uint8_t> used(target.atom_count(), 0);
  auto fits = [&](size_t d, size_t t) {
    if (used[t] || !tables.atoms.at(seed.atoms[d], t)) return false;
    for (const auto& [o, b] : adjacency[d]) {
      if (assigned[o] == kUnmapped) continue;
      auto tb = target.topology->bond_between(AtomId(static_cast<uint32_t>(t)),
                                              AtomId(static_cast<uint32_t>(assigned[o])));
      if (!tb || !tables.bonds.at(b, tb->value)) return false;
    }
    return true;
  };
  std::optional<MappingPairs> found;
  auto search = [&](auto& self, size_t d) -> bool {
    if (d == n) {
      MappingPairs pairs;
      for (size_t p = 0; p < n; ++p) pairs.emplace_back(p, assigned[p]);
      if (check != nullptr && !final_mapping_check(seed, query, target, *check, pairs).value()) return false;
      found = std::move(pairs);
      return true;
    }
    for (size_t t = 0; t < target.atom_count(); ++t) {
      if (!fits(d, t)) continue;
      assigned[d] = t;
      used[t] = 1;
      if (self(self, d + 1)) return true;
      used[t] = 0;
      assigned[d] = kUnmapped;
    }
    return false;
  };
  search(search, 0);
  return found;
}

// Whether `pairs` maps every seed node onto its own target atom, atoms and
// bonds as the tables allow, and passes the final check.
bool is_accepted_mapping(const McsSeed& seed, const McsInputView& query, const McsInputView& target,
                         const McsMatchTables& tables, const McsParameters* check,
                         const MappingPairs& pairs) {
  std::vector<size_t> image(seed.atoms.size(), kUnmapped);
  std::vector<uint8_t> used(target.atom_count(), 0);
  for (const auto& [p, t] : pairs) {
    if (p >= image.size() || t >= target.atom_count() || used[t] || !tables.atoms.at(seed.atoms[p], t))
      return false;
    image[p] = t;
    used[t] = 1;
  }
  if (std::ranges::count(image, kUnmapped) != 0) return false;
  for (const SeedEdge& e : seed.edges) {
    auto tb = target.topology->bond_between(AtomId(static_cast<uint32_t>(image[e.a])),
                                            AtomId(static_cast<uint32_t>(image[e.b])));
    if (!tb || !tables.bonds.at(e.bond, tb->value)) return false;
  }
  return check == nullptr || final_mapping_check(seed, query, target, *check, pairs).value();
}

// The search goes back past the depths that took no part in a failure; the
// mapping it reports (or its finding none) is the plain search's, also when
// the final check turns complete assignments down. Placing the most
// constrained nodes first finds a mapping exactly when the plain search
// does, and an accepted one.
TEST(Mcs, SeedMappingAgreesWithUnseededBacktracking) {
  const McsParameters plain;
  const McsParameters chiral =
      with([](McsParameters& p) { p.atom_compare_parameters.match_chiral_tag = true; });
  const McsParameters any = with([](McsParameters& p) {
    p.atom_comparator = McsAtomComparator::Any;
    p.bond_comparator = McsBondComparator::Any;
  });
  struct Case {
    const char* query;
    const char* target;
    const McsParameters* params;
  } cases[] = {
      // The amide nitrogen fails after two free tert-butyl and ring choices.
      {"CC(C)(C)c1ccc(cc1)C(C)(C)C(=O)N", "CC(C)(C)c1ccc(cc1)C(C)(C)C(=O)O", &plain},
      {"CC(C)(C)c1ccc(cc1)C(C)(C)C(=O)O", "OC(=O)C(C)(C)c1ccc(cc1)C(C)(C)C", &plain},
      {"c1ccccc1Cc1ccccc1C", "Cc1ccccc1Cc1ccccc1C", &plain},
      {"C1CCC2CCCCC2C1", "C1CCC2CC3CCCCC3CC2C1", &any},
      {"C1CCCCCCCCC1", "c1ccc2ccccc2c1", &any},
      {"CCCCCCC", "C1CCCCC1", &any},
      // Complete assignments turned down by the centre test until one keeps it.
      {"C[C@H](N)C(=O)O", "N[C@H](C)C(=O)O.C[C@@H](N)C(=O)O", &chiral},
      {"C[C@H](N)C(=O)O", "C[C@H](N)C(=O)O.C[C@@H](N)C(=O)O", &chiral},
      {"C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", &chiral},
  };
  for (const Case& c : cases) {
    Inputs in = inputs({c.query, c.target});
    const McsInputView& query = in.views[0];
    const McsInputView& target = in.views[1];
    const McsSeed seed = whole_seed(query);
    auto tables = build_match_tables(*c.params, query, target);
    ASSERT_TRUE(tables.has_value());
    for (const McsParameters* check : {static_cast<const McsParameters*>(nullptr), c.params}) {
      auto got = search_seed_mapping(seed, query, target, *tables, seed_adjacency(seed), check);
      ASSERT_TRUE(got.has_value()) << got.error().message();
      const auto plain_first = first_mapping_by_unseeded_backtracking(seed, query, target, *tables, check);
      EXPECT_EQ(*got, plain_first) << c.query << " in " << c.target << (check ? " checked" : "");
      auto constrained = search_seed_mapping(seed, query, target, *tables, seed_adjacency(seed), check,
                                             PlacementOrder::kMostConstrained);
      ASSERT_TRUE(constrained.has_value()) << constrained.error().message();
      EXPECT_EQ(constrained->has_value(), plain_first.has_value()) << c.query << " in " << c.target;
      if (*constrained) {
        EXPECT_TRUE(is_accepted_mapping(seed, query, target, *tables, check, **constrained))
            << c.query << " in " << c.target << (check ? " checked" : "");
      }
    }
  }
}

// Around a carbon bearing O, N and two carbons, in a target whose carbon
// has one carbon neighbour: the two carbons fail together, so the triples
// holding both are skipped unseen; the children kept, and their order, are
// those of trying every combination.
TEST(Mcs, SkippedCombinationsAndRememberedFailuresLeaveTheSameChildren) {
  Inputs in = inputs({"OC(N)(C)C", "OC(N)C"});
  const McsInputView& query = in.views[0];
  McsParameters params;
  auto tables = build_match_tables(params, query, in.views[1]);
  ASSERT_TRUE(tables.has_value());
  SearchContext ctx{&query, std::span(in.views).subspan(1), std::span(&*tables, 1), 1, &params};
  auto grown = [&](CombinationRule rule) {
    McsSeed seed = McsSeed::empty(query.atom_count(), std::vector<uint8_t>(query.bond_count(), 0), false);
    seed.target_matches.resize(1);
    seed.add_atom(1);
    EXPECT_TRUE(seed.compute_remaining_size(query).has_value());
    SeedList list;
    while (seed.stage != McsSeed::kFinished) EXPECT_TRUE(grow_seed(seed, list, 0, 0, ctx, rule).has_value());
    std::vector<std::vector<size_t>> bonds;
    for (const McsSeed& s : list) bonds.push_back(s.bonds);
    return bonds;
  };
  const auto every = grown(CombinationRule::kEveryCombination);
  EXPECT_EQ(grown(CombinationRule::kSkipSupersetsOfFailedPairs), every);
  // Four singles, five pairs and the two triples without both carbons.
  EXPECT_EQ(every.size(), 11u);
  // Remembered failures (the whole frontier, the two carbons, the triples
  // holding both) give the verdicts a search gives, when met again.
  FragmentMemo memo(query, std::span(&*tables, 1));
  ctx.memo = &memo;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(grown(CombinationRule::kEveryCombination), every) << round;
    EXPECT_EQ(memo.missing_count(), 4u) << round;
  }
}

// Every connected fragment of the query with at most `max_bonds` bonds,
// each as a seed whose atoms and bonds come in growth order.
std::vector<McsSeed> connected_fragments(const McsInputView& query, size_t max_bonds) {
  std::set<std::vector<size_t>> seen;
  std::vector<McsSeed> out;
  std::vector<std::vector<size_t>> layer;
  for (size_t b = 0; b < query.bond_count(); ++b) layer.push_back({b});
  while (!layer.empty()) {
    std::vector<std::vector<size_t>> next;
    for (const std::vector<size_t>& bonds : layer) {
      std::vector<size_t> key = bonds;
      std::ranges::sort(key);
      if (!seen.insert(key).second) continue;
      McsSeed seed = McsSeed::empty(query.atom_count(), std::vector<uint8_t>(query.bond_count(), 0), false);
      for (size_t b : bonds) {
        const model::Bond& bond = query.topology->bonds()[b];
        for (size_t a : {size_t{bond.begin.value}, size_t{bond.end.value}})
          if (seed.atom_position[a] == kUnmapped) seed.add_atom(a);
        EXPECT_TRUE(seed.add_bond(query, b).has_value());
      }
      if (bonds.size() < max_bonds) {
        for (size_t a : seed.atoms)
          for (const AdjacencyEntry& e : query.topology->adjacency().neighbors(a))
            if (!seed.excluded[e.bond.value]) {
              std::vector<size_t> grown = bonds;
              grown.push_back(e.bond.value);
              next.push_back(std::move(grown));
            }
      }
      out.push_back(std::move(seed));
    }
    layer = std::move(next);
  }
  return out;
}

// Whether `pairs` maps the whole seed into the target as the tables allow.
bool is_mapping(const McsSeed& seed, const McsInputView& target, const McsMatchTables& tables,
                const MappingPairs& pairs) {
  if (pairs.size() != seed.atoms.size()) return false;
  std::vector<size_t> image(seed.atoms.size(), kUnmapped);
  std::set<size_t> used;
  for (const auto& [p, t] : pairs) {
    if (p >= image.size() || t >= target.atom_count() || !used.insert(t).second) return false;
    if (!tables.atoms.at(seed.atoms[p], t)) return false;
    image[p] = t;
  }
  for (const SeedEdge& e : seed.edges) {
    const auto tb = target.topology->bond_between(AtomId(static_cast<uint32_t>(image[e.a])),
                                                  AtomId(static_cast<uint32_t>(image[e.b])));
    if (!tb || !tables.bonds.at(e.bond, tb->value)) return false;
  }
  return true;
}

// A query with repeated parts (two chlorophenyls, a symmetric ring) in a
// target holding some of them: the memo's answer for each fragment is the
// search's, and the mapping it carries over from a fragment of the same
// shape is a mapping of this one. Some answers come from a shape alone.
TEST(Mcs, FragmentMemoAnswersAsTheSearchDoes) {
  Inputs in = inputs({"Clc1ccc(cc1)C1CC(CC(C1)c1ccc(Cl)cc1)N", "Clc1ccc(cc1)CCC(N)C"});
  const McsInputView& query = in.views[0];
  const McsInputView& target = in.views[1];
  auto tables = build_match_tables(McsParameters{}, query, target);
  ASSERT_TRUE(tables.has_value());
  FragmentMemo memo(query, std::span(&*tables, 1));
  memo.remember_shapes();
  size_t by_shape = 0, held = 0, missing = 0;
  for (const McsSeed& f : connected_fragments(query, 6)) {
    auto searched = match_seed_topology(f, query, target, *tables, nullptr);
    ASSERT_TRUE(searched.has_value());
    FragmentMemo::Probe probe(f);
    const FragmentMemo::Lookup known = memo.lookup(0, probe);
    if (known.known == FragmentMemo::Known::Nothing) {
      if (*searched)
        memo.remember_held(0, probe, **searched);
      else
        memo.remember_missing(0, probe);
      continue;
    }
    ++by_shape;
    if (known.known == FragmentMemo::Known::Missing) {
      ++missing;
      EXPECT_FALSE(searched->has_value());
    } else {
      ++held;
      EXPECT_TRUE(searched->has_value());
      EXPECT_TRUE(is_mapping(f, target, *tables, known.pairs));
    }
  }
  EXPECT_GT(held, 0u);
  EXPECT_GT(missing, 0u);
  EXPECT_GT(by_shape, held + missing - 1);
}

// The label ceiling of a fragment never lies below the size of the
// fragment when the target holds it; it cuts a region holding more
// nitrogens and C-N bonds than the target has.
TEST(Mcs, LabelCeilingNeverCutsAHeldFragment) {
  Inputs in = inputs({"NCC(N)C(CN)c1ccncc1", "NCCC(C)c1ccccc1"});
  const McsInputView& query = in.views[0];
  const McsInputView& target = in.views[1];
  auto tables = build_match_tables(McsParameters{}, query, target);
  ASSERT_TRUE(tables.has_value());
  const LabelBound bound(query, std::span(&target, 1), std::span(&*tables, 1), 1);
  for (const McsSeed& f : connected_fragments(query, 8)) {
    auto searched = match_seed_topology(f, query, target, *tables, nullptr);
    ASSERT_TRUE(searched.has_value());
    if (!*searched) continue;
    const SizeCeiling c = bound.ceiling(f.atoms, f.bonds);
    EXPECT_GE(c.atoms, f.atoms.size());
    EXPECT_GE(c.bonds, f.bonds.size());
  }
  const McsSeed whole = whole_seed(query);
  const SizeCeiling c = bound.ceiling(whole.atoms, whole.bonds);
  // Four nitrogens against one; of five C-N bonds, one.
  EXPECT_EQ(c.atoms, query.atom_count() - 3);
  EXPECT_EQ(c.bonds, query.bond_count() - 4);
}

// The bounds of a child found from its parent and a mask of frontier
// entries are those the child made in full finds for itself: over the
// fragments of a query with fused and bridged rings, each taken as grown
// from its first atoms, with ring closures and two entries to one atom in
// the frontier, with and without the label ceiling.
TEST(Mcs, ChildBoundsFromTheParentAreThoseOfTheChildMade) {
  Inputs in = inputs({"OC1C2CC3CC1CC(C2)C3c1ccc2ccccc2c1", "Oc1ccc(CC2CCCC2)cc1"});
  const McsInputView& query = in.views[0];
  auto tables = build_match_tables(McsParameters{}, query, in.views[1]);
  ASSERT_TRUE(tables.has_value());
  const LabelBound label(query, std::span(&in.views[1], 1), std::span(&*tables, 1), 1);
  WalkBuffers buffers;
  size_t closures = 0, shared = 0;
  for (McsSeed parent : connected_fragments(query, 5)) {
    parent.last_added_start = parent.atoms.size() / 2;
    std::vector<NewBond> entries;
    std::vector<uint8_t> taken = parent.excluded;
    for (size_t p = parent.last_added_start; p < parent.atoms.size(); ++p) {
      for (const AdjacencyEntry& e : query.topology->adjacency().neighbors(parent.atoms[p])) {
        if (taken[e.bond.value]) continue;
        taken[e.bond.value] = 1;
        const size_t far = e.neighbor.value;
        const size_t at = parent.atom_position[far];
        entries.push_back(at == kUnmapped ? NewBond{std::nullopt, far, e.bond.value, far}
                                          : NewBond{at, std::nullopt, e.bond.value, far});
      }
    }
    if (entries.size() > 6) continue;
    for (const NewBond& e : entries) closures += e.end_position ? 1 : 0;
    for (const LabelBound* bound : {static_cast<const LabelBound*>(nullptr), &label}) {
      for (uint64_t mask = 1; mask < (uint64_t{1} << entries.size()); ++mask) {
        McsSeed child = McsSeed::create_from_parent(parent);
        std::set<size_t> far_added;
        for (size_t k = 0; k < entries.size(); ++k) {
          if (!(mask >> k & 1)) continue;
          if (!entries[k].end_position && far_added.insert(entries[k].far_atom).second)
            child.add_atom(entries[k].far_atom);
          else if (!entries[k].end_position)
            ++shared;
          ASSERT_TRUE(child.add_bond(query, entries[k].bond).has_value());
        }
        ASSERT_TRUE(child.compute_remaining_size(query, bound).has_value());
        auto b = child_bounds(parent, entries, mask, query, bound, &buffers);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->bonds, child.bonds.size());
        EXPECT_EQ(b->atoms, child.atoms.size());
        EXPECT_EQ(b->remaining_bonds, child.remaining_bonds);
        EXPECT_EQ(b->remaining_atoms, child.remaining_atoms);
        EXPECT_EQ(b->ceiling.bonds, child.ceiling.bonds);
        EXPECT_EQ(b->ceiling.atoms, child.ceiling.atoms);
      }
    }
  }
  EXPECT_GT(closures, 0u);
  EXPECT_GT(shared, 0u);
}

// What a seed's growth can reach is never below a fragment the target
// holds that holds the seed: over the small fragments of a query with
// fused and bridged rings, each taken as a seed with all its atoms last
// added, and the larger held fragments holding it, also with the bonds
// bounded by the fragment's own count. Against a chain, whose
// labels allow fewer bonds than atoms, a seed with a ring is held to no
// more atoms than bonds.
TEST(Mcs, ReachableSizesNeverCutAHeldFragmentOfTheSeed) {
  size_t tighter = 0;
  for (const char* target : {"Oc1ccc(CC2CCCC2)cc1", "OCCCCCCCCCCCCCCCCCCCC"}) {
    Inputs in = inputs({"OC1C2CC3CC1CC(C2)C3c1ccc2ccccc2c1", target});
    const McsInputView& query = in.views[0];
    auto tables = build_match_tables(McsParameters{}, query, in.views[1]);
    ASSERT_TRUE(tables.has_value());
    const LabelBound label(query, std::span(&in.views[1], 1), std::span(&*tables, 1), 1);
    const std::vector<McsSeed> fragments = connected_fragments(query, 7);
    std::vector<uint8_t> held;
    for (const McsSeed& f : fragments) {
      auto r = match_seed_topology(f, query, in.views[1], *tables, nullptr);
      ASSERT_TRUE(r.has_value());
      held.push_back(r->has_value() ? 1 : 0);
    }
    for (McsSeed seed : fragments) {
      if (seed.bonds.size() > 6) continue;
      seed.last_added_start = 0;
      ASSERT_TRUE(seed.compute_remaining_size(query, &label).has_value());
      const SeedBounds bounds{seed.bonds.size(), seed.atoms.size(), seed.remaining_bonds,
                              seed.remaining_atoms, seed.ceiling};
      const SizeCeiling r = reachable(bounds);
      tighter += r.atoms < std::min(seed.atoms.size() + seed.remaining_atoms, seed.ceiling.atoms) ? 1 : 0;
      for (size_t k = 0; k < fragments.size(); ++k) {
        const McsSeed& f = fragments[k];
        if (!held[k] || !std::ranges::all_of(seed.bonds, [&](size_t b) { return f.excluded[b]; })) continue;
        EXPECT_GE(r.bonds, f.bonds.size()) << target;
        EXPECT_GE(r.atoms, f.atoms.size()) << target;
        // At the fragment's own bond count, with atoms to spare.
        const SeedBounds at_size{seed.bonds.size(), seed.atoms.size(), f.bonds.size() - seed.bonds.size(),
                                 f.atoms.size() - seed.atoms.size() + 5, SizeCeiling{}};
        EXPECT_GE(reachable(at_size).atoms, f.atoms.size()) << target;
      }
    }
  }
  EXPECT_GT(tighter, 0u);
}

// A seed grown from bond m keeps every lower bond out. When a lower bond
// is found restorable, every held fragment grown from the seed takes back
// some lower bond and is still held: over the small fragments of a query
// with methoxy groups and an amide, and over the seed of the first ring
// with its oxygen, against targets whose oxygen hangs from single bonds,
// sits in a ring, or is missing. A ring oxygen's neighbours may be taken
// by the fragment, so there the methyl of the seed O1-c2-c3 is not taken
// back; the seed holding the whole ring can still map its oxygen into the
// benzodioxane's ring, but not into the tetrahydropyran, so there it is.
TEST(Mcs, RestorableLowerBondsAreTakenBackByEveryHeldFragment) {
  const struct {
    const char* target;
    bool methyl_restorable, ring_restorable;
  } cases[] = {{"COc1ccc(CCN)cc1", true, true},
               {"c1ccc2OCCOc2c1CC(N)=O", false, false},
               {"Cc1ccc(CC(=O)N)cc1C", true, true},
               {"COc1ccc(CCN)cc1C1CCOCC1", false, true}};
  for (const auto& c : cases) {
    Inputs in = inputs({"COc1ccc(CC(=O)N)cc1OC", c.target});
    const McsInputView& query = in.views[0];
    const McsInputView& target = in.views[1];
    auto tables = build_match_tables(McsParameters{}, query, target);
    ASSERT_TRUE(tables.has_value());
    const RestorableBonds restorable(query, std::span(&target, 1), std::span(&*tables, 1));
    auto held = [&](const McsSeed& f) {
      auto r = match_seed_topology(f, query, target, *tables, nullptr);
      EXPECT_TRUE(r.has_value());
      return r.has_value() && r->has_value();
    };
    auto with_bond = [&](const McsSeed& f, size_t b) {
      McsSeed g = f;
      const model::Bond& bond = query.topology->bonds()[b];
      for (size_t a : {size_t{bond.begin.value}, size_t{bond.end.value}})
        if (g.atom_position[a] == kUnmapped) g.add_atom(a);
      EXPECT_TRUE(g.add_bond(query, b).has_value());
      return g;
    };
    const std::vector<McsSeed> fragments = connected_fragments(query, 8);
    // The oxygen O1 with the ring c2..c7 (atoms 2-5, 10, 11) it hangs from.
    auto first_ring = [](const McsSeed& f) {
      std::vector<size_t> atoms = f.atoms;
      std::ranges::sort(atoms);
      return f.bonds.size() == 7 && f.bonds[0] == 1 && atoms == std::vector<size_t>{1, 2, 3, 4, 5, 10, 11};
    };
    size_t fired = 0;
    bool methyl_seen = false, ring_seen = false;
    for (McsSeed seed : fragments) {
      if (seed.bonds.size() > 3 && !first_ring(seed)) continue;
      const size_t first = seed.bonds[0];
      for (size_t b = 0; b < first; ++b) seed.excluded[b] = 1;
      const bool restores = restorable.some_restorable(seed);
      if (seed.bonds == std::vector<size_t>{1, 2}) {
        methyl_seen = true;
        EXPECT_EQ(restores, c.methyl_restorable) << c.target;
      }
      if (first_ring(seed)) {
        ring_seen = true;
        EXPECT_EQ(restores, c.ring_restorable) << c.target;
      }
      if (!restores) continue;
      ++fired;
      for (const McsSeed& f : fragments) {
        const bool grown = std::ranges::all_of(seed.bonds, [&](size_t b) { return f.excluded[b]; }) &&
                           std::ranges::none_of(f.bonds, [&](size_t b) { return b < first; });
        if (!grown || !held(f)) continue;
        bool taken_back = false;
        for (size_t a : f.atoms)
          for (const AdjacencyEntry& e : query.topology->adjacency().neighbors(a))
            taken_back = taken_back || (e.bond.value < first && held(with_bond(f, e.bond.value)));
        EXPECT_TRUE(taken_back) << c.target << " seed from bond " << first;
      }
    }
    EXPECT_TRUE(methyl_seen && ring_seen);
    EXPECT_GT(fired, 0u) << c.target;
  }
}

// The memos and bounds of long searches, engaged from the first step,
// leave every result as the search without them gives it, over options
// that turn them off in part or change what counts as better.
TEST(Mcs, AidsOfLongSearchesLeaveTheResultsOfThePlainSearch) {
  const std::vector<std::vector<const char*>> sets = {
      {"O=C(C12CC3CC(CC(C3)C1)C2)N1CCN(c2ccccc2C)CC1", "O=C(c1ccccc1C(=O)N1CCN(c2ccccc2F)CC1)N1CCCC1"},
      {"COc1ccc(CC(=O)N2CCN(c3ccccn3)CC2)cc1", "COc1ccc(CC(=O)Nc2ccccn2)cc1OC"},
      {"c1ccc2cc3ccccc3cc2c1", "c1ccc2c(c1)ccc1ccccc12"},
      {"CC(C)(C)c1ccc(cc1)C(=O)NC1CCCCC1", "CC(C)c1ccc(cc1)C(=O)NC1CCCC1C", "CC(C)(C)c1ccccc1C(=O)N"},
  };
  const std::vector<std::pair<const char*, McsParameters>> options = {
      {"defaults", {}},
      {"atoms first", with([](McsParameters& p) { p.maximize_bonds = false; })},
      {"store all", with([](McsParameters& p) { p.store_all = true; })},
      {"two of three", with([](McsParameters& p) { p.threshold = 0.6; })},
      {"complete rings",
       with([](McsParameters& p) { p.bond_compare_parameters.complete_rings_only = true; })},
      {"chirality", with([](McsParameters& p) { p.atom_compare_parameters.match_chiral_tag = true; })},
  };
  for (const auto& smiles : sets) {
    Inputs in;
    for (const char* s : smiles) {
      in.mols.push_back(search::testing::target(s));
      const Target& t = *in.mols.back();
      in.views.push_back(McsInputView{&t.topology, nullptr, &t.rings, &t.valences});
    }
    for (const auto& [name, params] : options) {
      auto plain = find_mcs_with_aids_after(in.views, params, SIZE_MAX);
      auto aided = find_mcs_with_aids_after(in.views, params, 0);
      ASSERT_TRUE(plain.has_value() && aided.has_value()) << name;
      EXPECT_EQ(aided->atom_count, plain->atom_count) << smiles[0] << " " << name;
      EXPECT_EQ(aided->bond_count, plain->bond_count) << smiles[0] << " " << name;
      EXPECT_EQ(aided->smarts, plain->smarts) << smiles[0] << " " << name;
      EXPECT_EQ(aided->completed, plain->completed) << smiles[0] << " " << name;
      std::vector<std::string> plain_keys, aided_keys;
      for (const auto& [k, q] : plain->degenerate) plain_keys.push_back(k);
      for (const auto& [k, q] : aided->degenerate) aided_keys.push_back(k);
      EXPECT_EQ(aided_keys, plain_keys) << smiles[0] << " " << name;
    }
  }
}

}  // namespace
}  // namespace brevantis::mcs
