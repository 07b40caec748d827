#include "model/properties/property_errors.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../stereo_molecules.hpp"
#include "stereo/cip_ranks/deferred_cip_ranks.hpp"
#include "model/properties/property_value.hpp"
#include "scratch/run_room.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::stereo::cip_ranks {
namespace {

using testing::prepare;
using testing::prepare_unsanitized;
using testing::Prepared;
using testing::with_atom;
using testing::with_bond;

std::vector<uint32_t> ranks_of(const Prepared& m, std::optional<CipQueryAtoms> query = std::nullopt) {
  auto ranks = rank_atoms_by_cip_invariants(m.topology, m.valences, query);
  EXPECT_TRUE(ranks.has_value()) << ranks.error().message();
  return ranks ? *ranks : std::vector<uint32_t>{};
}

std::string rank_error(const Prepared& m) {
  auto ranks = rank_atoms_by_cip_invariants(m.topology, m.valences);
  return ranks ? "ok" : ranks.error().message();
}

TEST(CipRanks, RanksFollowNeighboursBondOrdersAndHydrogens) {
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<uint32_t> ranks;
  };
  const Case cases[] = {
      // O above both carbons; the CH2 sees the oxygen, the CH3 does not.
      {"ethanol", "CCO", {0, 1, 2}},
      // Ethyl CH2 above the methyl on the centre, whose carbon sees the
      // centre; the ethyl's CH3 lowest.
      {"2-butanol", "CC(O)CC", {1, 3, 4, 2, 0}},
      // Equivalent ring atoms share a rank; ranking stops when no tie splits.
      {"benzene", "c1ccccc1", {0, 0, 0, 0, 0, 0}},
      // Toluene: both ortho and both meta carbons tie; nearer the ipso carbon
      // ranks higher.
      {"toluene", "Cc1ccccc1", {0, 4, 3, 2, 1, 2, 3}},
      // The double bond weighs twice a single one: the vinyl CH outranks the
      // ethyl CH2 although both carry one heavy neighbour besides the centre.
      {"double bond weight", "C=CC(O)CC", {1, 3, 4, 5, 2, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranks_of(prepare(c.smiles)), c.ranks) << c.name;
  }
}

TEST(CipRanks, IsotopesAndAtomMapsSeparateOtherwiseEqualAtoms) {
  // Unlabelled carbon between the lighter and the most common isotope; the
  // most common one just below a heavier one.
  EXPECT_EQ(ranks_of(prepare("[13CH4].C.[11CH4].[12CH4]")), (std::vector<uint32_t>{3, 1, 0, 2}));
  // Map number 0 differs from no map number, and both from map number 1.
  Prepared m = prepare("C.C.C");
  m.topology =
      with_atom(std::move(m.topology), 0, [](model::Atom& a) { a.properties.rare_for_edit().atom_map = 1; });
  m.topology =
      with_atom(std::move(m.topology), 2, [](model::Atom& a) { a.properties.rare_for_edit().atom_map = 0; });
  EXPECT_EQ(ranks_of(m), (std::vector<uint32_t>{2, 0, 1}));
}

// Its element alone decides the invariant of an atom without isotope or
// atom map, whatever its other fields.
TEST(CipRanks, InvariantWithoutIsotopeOrMapIsTheGeneralRules) {
  for (unsigned code = 0; code <= 255; ++code) {
    model::Atom atom;
    atom.element = static_cast<uint8_t>(code);
    atom.properties.formal_charge = -1;
    atom.properties.explicit_hydrogens = 2;
    EXPECT_EQ(legacy_cip_invariant_without_isotope_or_map(atom.element), legacy_cip_invariant(atom)) << code;
  }
}

TEST(CipRanks, PhosphorylOxygenWeighsItsDoubleBondOnce) {
  // Seen from the oxygen, P=O counts 1: the phosphoryl O ends below the
  // P-OH oxygen, which lists its phosphorus twice and then a hydrogen.
  const std::vector<uint32_t> r = ranks_of(prepare("CP(C)(C)=O.CP(C)(C)O"));
  EXPECT_LT(r[4], r[9]);
  // A two-coordinate phosphorus keeps the full weight: the P=O oxygen then
  // lists its phosphorus four times and ends above the P-OH oxygen.
  const std::vector<uint32_t> s = ranks_of(prepare("CP=O.CPO"));
  EXPECT_GT(s[2], s[5]);
}

TEST(CipRanks, QueryRowsStatedByTheSourceContributeNoHydrogens) {
  const Prepared m = prepare("CC");
  EXPECT_EQ(ranks_of(m), (std::vector<uint32_t>{0, 0}));
  const bool derived[] = {true, false};
  EXPECT_EQ(ranks_of(m, CipQueryAtoms{derived}), (std::vector<uint32_t>{1, 0}));
}

TEST(CipRanks, SeededRankingStartsFromTheGivenInvariants) {
  const Prepared m = prepare("CCC");
  const uint64_t same[] = {5, 1, 5};
  const uint64_t split[] = {5, 1, 6};
  const uint64_t low_middle[] = {1, 0, 1};
  auto a = iterate_cip_ranks(m.topology, m.valences.implicit_hydrogens, same, true);
  auto b = iterate_cip_ranks(m.topology, m.valences.implicit_hydrogens, split, true);
  auto c = iterate_cip_ranks(m.topology, m.valences.implicit_hydrogens, low_middle, true);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, (std::vector<uint32_t>{1, 0, 1}));
  EXPECT_EQ(*b, (std::vector<uint32_t>{1, 0, 2}));
  EXPECT_EQ(*c, (std::vector<uint32_t>{1, 0, 1}));

  // Into a list holding other ranks, longer or shorter: the same ranks; a
  // refused ranking leaves the list as it was.
  for (std::vector<uint32_t> used : {std::vector<uint32_t>{7, 7, 7, 7, 7}, std::vector<uint32_t>{3}}) {
    ASSERT_TRUE(iterate_cip_ranks_into(m.topology, m.valences.implicit_hydrogens, split, true, std::nullopt, used));
    EXPECT_EQ(used, *b);
    const uint64_t two[] = {1, 2};
    EXPECT_FALSE(iterate_cip_ranks_into(m.topology, m.valences.implicit_hydrogens, two, true, std::nullopt, used));
    EXPECT_EQ(used, *b);
  }
}

// Atoms without properties take shared stores; they must hold what the
// general path (`set_computed` on each store) leaves, and an atom written
// afterwards must not change the others of its rank.
TEST(CipRanks, AssignStoresComputedRankProperties) {
  Prepared m = prepare("CC(C)(C)O");
  m.topology = with_atom(std::move(m.topology), 4, [](model::Atom& a) {
    (void)a.properties.props.insert("user", model::properties::PropertyValue::from_int(7));
  });
  auto ranks = assign_cip_rank_properties(m.topology, m.valences);
  ASSERT_TRUE(ranks.has_value()) << ranks.error().message();
  for (size_t i = 0; i < 5; ++i) {
    model::properties::PropertyStore general;
    if (i == 4) (void)general.insert("user", model::properties::PropertyValue::from_int(7));
    ASSERT_TRUE(general.set_computed("_CIPRank", model::properties::PropertyValue::from_uint((*ranks)[i])).has_value());
    EXPECT_EQ(m.topology.atoms()[i].properties.props, general) << i;
  }
  EXPECT_EQ((*ranks)[0], (*ranks)[2]);
  m.topology = with_atom(std::move(m.topology), 0, [](model::Atom& a) {
    (void)a.properties.props.insert("_CIPRank", model::properties::PropertyValue::from_uint(99));
  });
  EXPECT_EQ(*m.topology.atoms()[2].properties.props.get("_CIPRank"),
            model::properties::PropertyValue::from_uint((*ranks)[2]));
  // A store whose computed list has the wrong kind refuses the key.
  m.topology = with_atom(std::move(m.topology), 1, [](model::Atom& a) {
    (void)a.properties.props.insert("__computedProps", model::properties::PropertyValue::from_int(3));
  });
  auto failed = assign_cip_rank_properties(m.topology, m.valences);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(
      failed.error().message(),
      "computed property list has the wrong value kind: property value has kind Int, expected StringVector");
}

// Ranks past the shared stores go into one column of the block when every
// store is empty; each atom's store must hold what the general path leaves,
// as it does when one store's entry keeps the ranks on the atoms' own rows.
TEST(CipRanks, RanksPastTheSharedStoresMatchTheGeneralPath) {
  const std::string chain = "O" + std::string(1100, 'C');
  for (const bool marked : {false, true}) {
    Prepared m = prepare(chain);
    if (marked) {
      m.topology = with_atom(std::move(m.topology), 0, [](model::Atom& a) {
        (void)a.properties.props.insert("user", model::properties::PropertyValue::from_int(7));
      });
    }
    auto ranks = assign_cip_rank_properties(m.topology, m.valences);
    ASSERT_TRUE(ranks.has_value()) << ranks.error().message();
    ASSERT_GT(*std::ranges::max_element(*ranks), 1024U);
    for (size_t i = 0; i < m.topology.atom_count(); ++i) {
      model::properties::PropertyStore general;
      if (marked && i == 0) (void)general.insert("user", model::properties::PropertyValue::from_int(7));
      const auto value = model::properties::PropertyValue::from_uint((*ranks)[i]);
      ASSERT_TRUE(general.set_computed("_CIPRank", value).has_value());
      ASSERT_EQ(m.topology.atoms()[i].properties.props, general) << marked << " " << i;
    }
  }
}

// Deferred ranks read back as the stored ones; a topology they cannot take
// stays as it was.
TEST(CipRanks, DeferredRankPropertiesMatchTheStoredOnes) {
  Prepared m = prepare("CC(C)(C)O");
  model::TopologyBlock stored = m.topology.clone();
  ASSERT_TRUE(assign_cip_rank_properties(stored, m.valences).has_value());
  auto deferred = defer_cip_rank_properties(m.topology, m.valences);
  ASSERT_TRUE(deferred.has_value() && *deferred != nullptr);
  EXPECT_EQ((*deferred)->ranks(), ranks_of(prepare("CC(C)(C)O")));
  EXPECT_EQ(m.topology, stored);

  Prepared marked = prepare("CCO");
  marked.topology = with_atom(std::move(marked.topology), 1, [](model::Atom& a) {
    (void)a.properties.props.insert("user", model::properties::PropertyValue::from_int(7));
  });
  const model::TopologyBlock before = marked.topology.clone();
  auto refused = defer_cip_rank_properties(marked.topology, marked.valences);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, nullptr);
  EXPECT_EQ(marked.topology, before);

  Prepared crowded = prepare_unsanitized("C(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)F");
  const model::TopologyBlock unchanged = crowded.topology.clone();
  auto failed = defer_cip_rank_properties(crowded.topology, crowded.valences);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), rank_error(crowded));
  EXPECT_EQ(crowded.topology, unchanged);
}

// A block's atoms let go of their deferred ranks together when the block
// goes: a clone made before still reads them, and each block deferred next,
// larger or smaller, reads its own.
TEST(CipRanks, DeferredRanksOutliveTheBlockThatMadeThem) {
  auto stored_ranks = [](const model::TopologyBlock& topology) {
    std::vector<uint32_t> out;
    for (const model::Atom& atom : topology.atoms()) out.push_back(*atom.properties.props.get("_CIPRank")->as_uint());
    return out;
  };
  Prepared m = prepare("CC(C)(C)O");
  std::optional<model::TopologyBlock> block(m.topology.clone());
  ASSERT_TRUE(defer_cip_rank_properties(*block, m.valences).has_value());
  const model::TopologyBlock copy = block->clone();
  block.reset();
  EXPECT_EQ(stored_ranks(copy), ranks_of(m));
  for (const char* smiles : {"OCC", "CC(C)(C)OCCN", "CO", "OC(C(C)C)C(C)(C)C"}) {
    Prepared other = prepare(smiles);
    model::TopologyBlock next = other.topology.clone();
    ASSERT_TRUE(defer_cip_rank_properties(next, other.valences).has_value());
    EXPECT_EQ(stored_ranks(next), ranks_of(other)) << smiles;
  }
}

// Inputs holding the legacy invariants, for the neighbour reader to fill.
CipRankInputs with_legacy_invariants(const Prepared& m) {
  CipRankInputs inputs;
  inputs.lay_out(m.topology.atom_count(), m.topology.adjacency().entries().size());
  std::ranges::transform(m.topology.atoms(), inputs.invariants().begin(), legacy_cip_invariant);
  return inputs;
}

// The one-walk reader fills the inputs exactly as the separate checks and
// readers do, and leaves every topology it does not take to them.
TEST(CipRanks, EmptyStoreInputReaderMatchesTheSeparateSteps) {
  auto separate = [](const Prepared& m, const std::optional<CipQueryAtoms>& query) {
    CipRankInputs inputs = with_legacy_invariants(m);
    EXPECT_TRUE(validate_cip_inputs(m.topology, m.valences).has_value());
    EXPECT_TRUE(read_cip_neighbour_inputs(inputs, m.topology, m.valences.implicit_hydrogens, query).has_value());
    return inputs;
  };
  auto same = [](const CipRankInputs& a, const CipRankInputs& b) {
    if (!std::ranges::equal(a.invariants(), b.invariants()) || a.atom_count() != b.atom_count() ||
        a.symmetry_work_left != b.symmetry_work_left || a.slots().size() != b.slots().size())
      return false;
    for (size_t i = 0; i < a.atom_count(); ++i) {
      if (a.hydrogens()[i] != b.hydrogens()[i] || a.first_slot()[i + 1] != b.first_slot()[i + 1]) return false;
      const auto x = a.slots_of(i);
      const auto y = b.slots_of(i);
      for (size_t k = 0; k < x.size(); ++k) {
        if (x[k].weight != y[k].weight || x[k].neighbor != y[k].neighbor) return false;
      }
    }
    return true;
  };
  const bool derived[] = {true, false, true, true};
  struct Case {
    const char* name;
    const char* smiles;
    std::optional<CipQueryAtoms> query;
  };
  const Case cases[] = {
      {"isotopes, maps and charges", "[13CH3:4][C@H](N)C(=O)[O-]", std::nullopt},
      {"phosphorus double bonds", "CP(=O)(O)OC=P(C)(C)C", std::nullopt},
      {"double bonds to a crowded atom without phosphorus", "CS(=O)(=O)N=C(C)C", std::nullopt},
      {"bracket and explicit hydrogens", "[CH2]=[NH2+].[2H]C([2H])Cl", std::nullopt},
      {"aromatic rings", "c1ccc2[nH]ccc2c1", std::nullopt},
      {"dative bond", "[NH3]->[Cu+2]", std::nullopt},
      {"atoms without bonds between rows", "[Na+].CC(=O)[O-].[Cl-].[He]", std::nullopt},
      {"stated query rows", "CC(C)O", CipQueryAtoms{derived}},
  };
  for (const Case& c : cases) {
    const Prepared m = prepare_unsanitized(c.smiles);
    CipRankInputs plain;
    ASSERT_TRUE(read_cip_inputs_with_empty_stores(plain, m.topology, m.valences, c.query)) << c.name;
    EXPECT_TRUE(same(plain, separate(m, c.query))) << c.name;
  }

  Prepared marked = prepare("CCO");
  marked.topology = with_atom(std::move(marked.topology), 2, [](model::Atom& a) {
    (void)a.properties.props.insert("user", model::properties::PropertyValue::from_int(7));
  });
  Prepared negative = prepare("CCO");
  negative.valences.implicit_hydrogens[2] = -1;
  // The same entry refused on an atom whose rare fields take the long way.
  Prepared labelled_negative = prepare("CCO");
  labelled_negative.topology = with_atom(std::move(labelled_negative.topology), 2,
                                         [](model::Atom& a) { a.properties.rare_for_edit().isotope = 18; });
  labelled_negative.valences.implicit_hydrogens[2] = -1;
  Prepared mapped = prepare("CCO");
  mapped.topology = with_atom(std::move(mapped.topology), 2,
                              [](model::Atom& a) { a.properties.rare_for_edit().atom_map = 1u << 31; });
  Prepared three_center = prepare("CCO");
  three_center.topology = with_bond(std::move(three_center.topology), 1,
                                    [](model::Bond& b) { b.order = model::BondOrder::ThreeCenter; });
  Prepared short_rows = prepare("CCO");
  short_rows.valences.explicit_valence.pop_back();
  const Prepared* refused[] = {&marked, &negative, &labelled_negative, &mapped, &three_center, &short_rows};
  for (const Prepared* m : refused) {
    CipRankInputs plain;
    EXPECT_FALSE(read_cip_inputs_with_empty_stores(plain, m->topology, m->valences, std::nullopt));
  }
  // Every bond order, on the first bond and on the last: the reader weighs
  // the slots as the neighbour reader does and refuses the orders it
  // refuses.
  for (size_t code = 0; code <= static_cast<size_t>(model::BondOrder::Zero); ++code) {
    for (const size_t b : {size_t{0}, size_t{2}}) {
      Prepared m = prepare_unsanitized("CC(C)O");
      m.topology = with_bond(std::move(m.topology), b,
                             [&](model::Bond& bond) { bond.order = static_cast<model::BondOrder>(code); });
      CipRankInputs general = with_legacy_invariants(m);
      const bool weighable =
          read_cip_neighbour_inputs(general, m.topology, m.valences.implicit_hydrogens, std::nullopt).has_value();
      CipRankInputs plain;
      ASSERT_EQ(read_cip_inputs_with_empty_stores(plain, m.topology, m.valences, std::nullopt), weighable)
          << code;
      if (weighable) {
        EXPECT_TRUE(same(plain, general)) << code;
      }
    }
  }
  CipRankInputs plain;
  EXPECT_FALSE(
      read_cip_inputs_with_empty_stores(plain, prepare("").topology, prepare("").valences, std::nullopt));
  const Prepared crowded = prepare_unsanitized("C(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)F");
  EXPECT_FALSE(read_cip_inputs_with_empty_stores(plain, crowded.topology, crowded.valences, std::nullopt));
}

// Inputs read into a run's room and copied keep their rows, and lay out
// more, on the heap: the copy outlives the room.
TEST(CipRanks, InputsCopiedFromARoomOutliveIt) {
  const Prepared m = prepare("OC(C(C)C)C(C)(C)C");
  std::optional<CipRankInputs> copy;
  std::vector<uint32_t> expected;
  {
    scratch::RunRoom<4096> room;
    CipRankInputs read(room.resource());
    ASSERT_TRUE(read_cip_inputs_with_empty_stores(read, m.topology, m.valences, std::nullopt));
    expected = rank_cip_inputs(read);
    copy.emplace(read);
  }
  EXPECT_EQ(rank_cip_inputs(*copy), expected);
  copy->lay_out(copy->atom_count() * 4, copy->slots().size() * 4);
  EXPECT_EQ(copy->atom_count(), m.topology.atom_count() * 4);
}

TEST(CipRanks, EmptyTopologyHasNoRanks) {
  const Prepared m = prepare("");
  EXPECT_TRUE(ranks_of(m).empty());
}

TEST(CipRanks, InvalidInputsAreRefused) {
  const Prepared ethanol = prepare("CCO");
  Prepared short_explicit = ethanol;
  short_explicit.valences.explicit_valence.pop_back();
  Prepared short_implicit = ethanol;
  short_implicit.valences.implicit_hydrogens.pop_back();
  Prepared negative = ethanol;
  negative.valences.implicit_hydrogens[1] = -1;
  Prepared bracket = ethanol;  // an atom that takes no implicit hydrogens is not read
  bracket.valences.implicit_hydrogens[1] = -1;
  bracket.topology =
      with_atom(std::move(bracket.topology), 1, [](model::Atom& a) { a.properties.no_implicit = true; });
  Prepared mapped = ethanol;
  mapped.topology = with_atom(std::move(mapped.topology), 2,
                              [](model::Atom& a) { a.properties.rare_for_edit().atom_map = 1u << 31; });
  Prepared three_center = ethanol;
  three_center.topology = with_bond(std::move(three_center.topology), 1,
                                    [](model::Bond& b) { b.order = model::BondOrder::ThreeCenter; });
  Prepared dative_left = ethanol;
  dative_left.topology = with_bond(std::move(dative_left.topology), 0,
                                   [](model::Bond& b) { b.order = model::BondOrder::DativeLeft; });
  const Prepared crowded = testing::prepare_unsanitized("C(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)F");
  const Prepared fifteen = testing::prepare_unsanitized("C(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)F");
  // Several faults at once: a negative hydrogen count on a later atom comes
  // before an atom map, and an atom map before a bond order.
  Prepared mapped_then_negative = mapped;
  mapped_then_negative.topology = with_atom(std::move(mapped_then_negative.topology), 0, [](model::Atom& a) {
    a.properties.rare_for_edit().atom_map = 1u << 31;
  });
  mapped_then_negative.valences.implicit_hydrogens[2] = -1;
  Prepared bond_then_mapped = mapped;
  bond_then_mapped.topology = with_bond(std::move(bond_then_mapped.topology), 0,
                                        [](model::Bond& b) { b.order = model::BondOrder::ThreeCenter; });

  struct Case {
    const char* name;
    const Prepared& molecule;
    const char* message;
  };
  const Case cases[] = {
      {"explicit valence rows", short_explicit, "valence row explicit_valence has length 2, expected 3"},
      {"implicit hydrogen rows", short_implicit, "valence row implicit_hydrogens has length 2, expected 3"},
      {"negative implicit count", negative, "implicit hydrogen value for atom 1 must be nonnegative, got -1"},
      {"bracket atom", bracket, "ok"},
      {"atom map", mapped, "atom map number 2147483648 on atom 2 exceeds the source signed-int range"},
      {"three-centre bond", three_center, "bond 1 has unsupported CIP-ranking order ThreeCenter"},
      {"dative-left bond", dative_left, "bond 0 has unsupported CIP-ranking order DativeLeft"},
      {"sixteen neighbours", crowded,
       "atom 0 has 16 neighbors, but the source CIP feature stride supports at most 15"},
      {"fifteen neighbours", fifteen, "ok"},
      {"atom map and a later negative count", mapped_then_negative,
       "implicit hydrogen value for atom 2 must be nonnegative, got -1"},
      {"bond order and a later atom map", bond_then_mapped,
       "atom map number 2147483648 on atom 2 exceeds the source signed-int range"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rank_error(c.molecule), c.message) << c.name;
    // Deferred ranks read and check their inputs in one walk: the same
    // failures, in the same order.
    model::TopologyBlock topology = c.molecule.topology.clone();
    auto deferred = defer_cip_rank_properties(topology, c.molecule.valences);
    EXPECT_EQ(deferred ? "ok" : deferred.error().message(), c.message) << c.name;
    if (deferred && *deferred) {
      EXPECT_EQ((*deferred)->ranks(), ranks_of(c.molecule)) << c.name;
    }
  }

  const uint64_t two[] = {1, 2};
  const uint64_t too_big[] = {1, uint64_t{1} << 31, 2};
  const uint64_t negative_as_unsigned[] = {1, 2, static_cast<uint64_t>(-5)};
  auto count = iterate_cip_ranks(ethanol.topology, ethanol.valences.implicit_hydrogens, two, true);
  auto big = iterate_cip_ranks(ethanol.topology, ethanol.valences.implicit_hydrogens, too_big, true);
  auto minus =
      iterate_cip_ranks(ethanol.topology, ethanol.valences.implicit_hydrogens, negative_as_unsigned, true);
  ASSERT_FALSE(count || big || minus);
  EXPECT_EQ(count.error().message(), "CIP invariant row has length 2, expected 3");
  EXPECT_EQ(big.error().message(), "CIP invariant 2147483648 for atom 1 exceeds the source signed-int range");
  EXPECT_EQ(minus.error().message(), "CIP invariant -5 for atom 2 exceeds the source signed-int range");
}

TEST(CipRanks, SortedOrderGivesDenseRanksAndTieRuns) {
  const std::vector<std::vector<int32_t>> entries{{5}, {1, 2}, {5}, {1}, {1, 2}, {5}};
  const std::vector<size_t> order{3, 1, 4, 0, 2, 5};
  std::vector<uint32_t> ranks(entries.size(), 99);
  const RankedOrder ranked = rank_from_sorted_order(entries, order, ranks);
  EXPECT_EQ(ranks, (std::vector<uint32_t>{2, 1, 2, 0, 1, 2}));
  EXPECT_EQ(ranked.ties, (std::vector<TieRun>{{1, 2}, {3, 5}}));
  EXPECT_EQ(ranked.distinct, 3u);
}

TEST(PermutationSwapCount, CountsExchangesAndRefusesUnequalOrders) {
  struct Case {
    std::vector<size_t> reference, probe;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 1, 2}, {0, 1, 2}, "0"},
      {{0, 1, 2}, {1, 0, 2}, "1"},
      {{0, 1, 2}, {1, 2, 0}, "2"},
      {{4, 7, 9, 11}, {11, 9, 7, 4}, "2"},
      {{}, {}, "0"},
      {{0, 1, 2}, {0, 1}, "reference order has 3 entries but probe order has 2"},
      {{0, 1, 2}, {0, 1, 5}, "probe order does not contain the value required at reference position 2"},
  };
  for (const Case& c : cases) {
    auto swaps = stereo_order::permutation_swap_count(c.reference, c.probe);
    EXPECT_EQ(swaps ? std::to_string(*swaps) : swaps.error().message(), c.expected);
  }
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
