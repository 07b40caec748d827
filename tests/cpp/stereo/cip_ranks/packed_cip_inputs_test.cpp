#include "stereo/cip_ranks/packed_cip_inputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../stereo_molecules.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/cip_ranks/deferred_cip_ranks.hpp"
#include "stereo/cip_ranks/early_order.hpp"
#include "stereo/cip_ranks/rank_symmetry.hpp"

namespace brevantis::stereo::cip_ranks {
namespace {

using testing::prepare;
using testing::prepare_unsanitized;
using testing::Prepared;
using testing::with_bond;

// Every row ranking reads, and the proof budget that reading sets.
void expect_same_inputs(const CipRankInputs& a, const CipRankInputs& b, const char* name) {
  ASSERT_EQ(a.atom_count(), b.atom_count()) << name;
  ASSERT_EQ(a.slots().size(), b.slots().size()) << name;
  EXPECT_EQ(a.symmetry_work_left, b.symmetry_work_left) << name;
  for (size_t i = 0; i < a.atom_count(); ++i) {
    EXPECT_EQ(a.invariants()[i], b.invariants()[i]) << name << " atom " << i;
    EXPECT_EQ(a.hydrogens()[i], b.hydrogens()[i]) << name << " atom " << i;
    EXPECT_EQ(a.first_slot()[i + 1], b.first_slot()[i + 1]) << name << " atom " << i;
  }
  for (size_t k = 0; k < a.slots().size(); ++k) {
    EXPECT_EQ(a.slots()[k].word(), b.slots()[k].word()) << name << " slot " << k;
  }
}

CipRankInputs round_trip(const CipRankInputs& inputs) {
  std::optional<PackedCipInputs> packed = PackedCipInputs::pack(inputs);
  EXPECT_TRUE(packed.has_value());
  CipRankInputs out;
  if (packed) packed->unpack(out);
  return out;
}

TEST(PackedCipInputs, UnpackToTheInputsRead) {
  struct Case {
    const char* name;
    const char* smiles;
  };
  const Case cases[] = {
      {"charges", "[CH3][C@H](N)C(=O)[O-]"},
      {"phosphorus double bonds", "CP(=O)(O)OC=P(C)(C)C"},
      {"aromatic rings", "c1ccc2[nH]ccc2c1"},
      {"dative bond", "[NH3]->[Cu+2]"},
      {"bracket and explicit hydrogens", "[CH2]=[NH2+].[H]C([H])Cl"},
      {"atoms without bonds between rows", "[Na+].CC(=O)[O-].[Cl-].[He]"},
      {"ring closures to far atoms", "C1CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC1(C)N"},
  };
  for (const Case& c : cases) {
    const Prepared m = prepare_unsanitized(c.smiles);
    CipRankInputs read;
    std::optional<PackedCipInputs> kept;
    ASSERT_TRUE(read_cip_inputs_with_empty_stores(read, kept, m.topology, m.valences, std::nullopt))
        << c.name;
    const CipRankInputs unpacked = round_trip(read);
    expect_same_inputs(unpacked, read, c.name);
    EXPECT_EQ(rank_cip_inputs(unpacked), rank_cip_inputs(read)) << c.name;
    // The rows written while reading are those packed afterwards.
    ASSERT_TRUE(kept.has_value()) << c.name;
    CipRankInputs kept_unpacked;
    kept->unpack(kept_unpacked);
    expect_same_inputs(kept_unpacked, read, c.name);
  }
}

// An atom with 255 stated hydrogens and implicit ones besides: more than a
// narrow row holds.
Prepared with_crowded_hydrogens() {
  Prepared m = prepare("OC(C(C)C)C(C)(C)C");
  m.topology = testing::with_atom(std::move(m.topology), 0, [](model::Atom& atom) {
    atom.properties.explicit_hydrogens = 255;
    atom.properties.no_implicit = false;
  });
  return m;
}

// A chain past 65,536 atoms, whose neighbours need four bytes each.
TEST(PackedCipInputs, LongChainsKeepTheirFarNeighbours) {
  constexpr uint32_t n = 70'000;
  CipRankInputs chain;
  chain.lay_out(n, 2 * (n - 1));
  uint32_t filled = 0;
  for (uint32_t i = 0; i < n; ++i) {
    chain.invariants()[i] = static_cast<uint32_t>(legacy_cip_invariant_without_isotope_or_map(6));
    chain.hydrogens()[i] = i == 0 || i + 1 == n ? 3 : 2;
    chain.first_slot()[i] = filled;
    if (i > 0) chain.slots()[filled++] = CipRankInputs::Slot{2, i - 1};
    if (i + 1 < n) chain.slots()[filled++] = CipRankInputs::Slot{2, i + 1};
  }
  chain.first_slot()[n] = filled;
  chain.symmetry_work_left = kSymmetryWorkPerSlot * (n + filled);
  expect_same_inputs(round_trip(chain), chain, "chain");
  // Packed as the inputs are let go of, the rows keep the inputs' own
  // slots, and unpack to the inputs as read.
  CipRankInputs let_go = chain;
  std::optional<PackedCipInputs> packed = PackedCipInputs::pack_taking_slots(let_go);
  ASSERT_TRUE(packed.has_value());
  EXPECT_TRUE(let_go.slots().empty());
  let_go = CipRankInputs();
  CipRankInputs unpacked;
  packed->unpack(unpacked);
  expect_same_inputs(unpacked, chain, "chain with its slots taken");
}

// Values past the narrow rows are left to the rows they were read into.
TEST(PackedCipInputs, ValuesPastTheNarrowRowsAreNotPacked) {
  const Prepared m = prepare("CCO");
  CipRankInputs read;
  ASSERT_TRUE(read_cip_inputs_with_empty_stores(read, m.topology, m.valences, std::nullopt));
  ASSERT_TRUE(PackedCipInputs::pack(read).has_value());
  // Read so, they are not written narrow either.
  const Prepared crowded = with_crowded_hydrogens();
  CipRankInputs crowded_read;
  std::optional<PackedCipInputs> kept;
  ASSERT_TRUE(read_cip_inputs_with_empty_stores(crowded_read, kept, crowded.topology, crowded.valences,
                                                std::nullopt));
  EXPECT_FALSE(kept.has_value());
  EXPECT_FALSE(PackedCipInputs::pack(crowded_read).has_value());
  // An isotope or an atom map makes an invariant more than its element.
  for (const char* smiles : {"[13CH3]CO", "[CH3:4]CO", "[2H]OC"}) {
    const Prepared labelled = prepare_unsanitized(smiles);
    CipRankInputs labelled_read;
    ASSERT_TRUE(read_cip_inputs_with_empty_stores(labelled_read, kept, labelled.topology, labelled.valences,
                                                  std::nullopt))
        << smiles;
    EXPECT_FALSE(kept.has_value()) << smiles;
    EXPECT_FALSE(PackedCipInputs::pack(labelled_read).has_value()) << smiles;
  }
  CipRankInputs wide_invariant = read;
  wide_invariant.invariants()[1] = uint32_t{1} << 31;
  CipRankInputs many_hydrogens = read;
  many_hydrogens.hydrogens()[0] = 256;
  for (const CipRankInputs* inputs : {&wide_invariant, &many_hydrogens})
    EXPECT_FALSE(PackedCipInputs::pack(*inputs).has_value());
}

// Deferred ranks borrow the inputs they were read into until they are
// packed; inputs that do not pack are ranked then. Either way the ranks are
// those of the inputs as lent, whatever becomes of them afterwards.
TEST(PackedCipInputs, PackedRanksNoLongerReadTheLentInputs) {
  for (const bool narrow : {true, false}) {
    const Prepared m = narrow ? prepare("OC(C(C)C)C(C)(C)C") : with_crowded_hydrogens();
    CipRankInputs lent;
    auto deferred = deferrable_cip_ranks(lent, m.topology, m.valences);
    ASSERT_TRUE(deferred.has_value() && *deferred != nullptr);
    const std::vector<uint32_t> expected = rank_cip_inputs(lent);
    (*deferred)->hold_packed();
    std::ranges::fill(lent.invariants(), 0);
    std::ranges::fill(lent.hydrogens(), 0);
    lent = CipRankInputs();
    EXPECT_EQ((*deferred)->ranks(), expected) << narrow;
  }
}

// Packed ranks borrowed again order atoms as the inputs first lent did
// before ranking, undecided pairs included, and rank as they did.
TEST(PackedCipInputs, RanksBorrowedAgainOrderAsTheLentInputs) {
  const Prepared m = prepare("CC1CCC(C(F)(F)F)CC1OC(C(C)C)C(C)(C)C");
  CipRankInputs lent;
  auto deferred = deferrable_cip_ranks(lent, m.topology, m.valences);
  ASSERT_TRUE(deferred.has_value() && *deferred != nullptr);
  const CipRankInputs first = lent;
  (*deferred)->hold_packed();
  lent = CipRankInputs();
  CipRankInputs again;
  (*deferred)->borrow_again(again);
  size_t undecided = 0;
  for (size_t a = 0; a < first.atom_count(); ++a) {
    for (size_t b = 0; b < first.atom_count(); ++b) {
      const auto expected = order_before_ranking(first, a, b);
      if (!expected) ++undecided;
      EXPECT_EQ((*deferred)->order(a, b), expected) << a << " " << b;
    }
  }
  EXPECT_GT(undecided, 0u);
  (*deferred)->hold_packed();
  EXPECT_EQ((*deferred)->ranks(), rank_cip_inputs(first));
}

// Packed ranks read as the ranks of the topology they were read from, in
// copies of its block edited after the original went, and order atoms as
// those ranks do.
TEST(PackedCipInputs, PackedDeferredRanksReadAsTheRanksOfTheirTopology) {
  auto stored_ranks = [](const model::TopologyBlock& topology) {
    std::vector<uint32_t> out;
    for (const model::Atom& atom : topology.atoms())
      out.push_back(*atom.properties.props.get("_CIPRank")->as_uint());
    return out;
  };
  // The last is large enough that its packed rows are not allocated with
  // the ranks.
  std::string branched = "O";
  for (int i = 0; i < 70; ++i) branched += "CC(C)";
  const std::string molecules[] = {"CC(C)(C)O", "OC(C(C)C)C(C)(C)C", "CP(=O)(O)C[C@H](N)[13CH3:7]", branched};
  for (const std::string& smiles : molecules) {
    const Prepared m = prepare(smiles);
    auto expected = rank_atoms_by_cip_invariants(m.topology, m.valences);
    ASSERT_TRUE(expected.has_value()) << smiles;
    std::optional<model::TopologyBlock> block(m.topology.clone());
    auto deferred = defer_cip_rank_properties(*block, m.valences);
    ASSERT_TRUE(deferred.has_value() && *deferred != nullptr) << smiles;
    (*deferred)->hold_packed();
    model::TopologyBlock edited =
        with_bond(block->clone(), 0, [](model::Bond& bond) { bond.order = model::BondOrder::Double; });
    block.reset();
    EXPECT_EQ(stored_ranks(edited), *expected) << smiles;
    for (size_t a = 0; a < expected->size(); ++a) {
      for (size_t b = 0; b < expected->size(); ++b) {
        EXPECT_EQ((*deferred)->order(a, b), (*expected)[a] <=> (*expected)[b])
            << smiles << " " << a << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::stereo::cip_ranks
