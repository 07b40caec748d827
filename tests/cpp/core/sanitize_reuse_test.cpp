#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/hcount.hpp"
#include "core/sanitize.hpp"
#include "core/sanitize_valence_reuse.hpp"
#include "core/valence.hpp"
#include "smiles/parse.hpp"

namespace brevantis::core {
namespace {

using Ops = SanitizeOperations;

// Molecules whose valence inputs change between the steps in different
// ways: ring bonds kekulized and put back, Kekulé input turned aromatic,
// charges and bonds rewritten by the clean-up, dative bonds to a metal,
// atoms without implicit hydrogens, rings that lose their aromatic flags.
const char* const kMolecules[] = {
    "c1ccccc1",
    "C1=CC=CC=C1",
    "c1ccc2ccccc2c1",
    "c1cc[nH]c1",
    "O=c1cc[nH]cc1",
    "C[n+]1ccccc1",
    "[O-][n+]1ccccc1",
    "c1cc2ccc3cccc4ccc(c1)c2c34",
    "O=C1C=CC(=O)C=C1",
    "CN(=O)=O",
    "N(=O)(=O)c1ccc(cc1)N=[N+]=[N-]",
    "O=Cl(=O)(=O)[O-]",
    "CN(C)(C)[Pt]",
    "[CH2]C",
    "c1ccc1",
    "C1=CC=CC=CC=C1",
    "c1cc[se]c1",
    "[nH]1cccc1-c1ccccn1",
};

model::TopologyBlock parse(const std::string& text) {
  smiles::SmilesParser parser;
  auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(parsed->topology);
}

TEST(SanitizeValenceReuse, FinalStrictTableIsTheOneComputedAfresh) {
  for (const char* text : kMolecules) {
    auto out = sanitize::sanitize_mol(parse(text), Ops::ALL.bits);
    ASSERT_TRUE(out.has_value()) << text << ": " << out.error().message();
    ASSERT_TRUE(out->strict_valences.has_value()) << text;
    auto fresh = sanitize::refresh_property_cache(out->topology);
    ASSERT_TRUE(fresh.has_value()) << text;
    EXPECT_EQ(*out->strict_valences, *fresh) << text;
  }
}

// The hydrogen adjustment inside the pipeline, which takes the valences it
// can from the start of the run, against the adjustment run on its own over
// the state the earlier steps leave.
TEST(SanitizeValenceReuse, HydrogenAdjustmentMatchesTheStandaloneStep) {
  const uint32_t lenient = Ops::ALL.bits & ~Ops::PROPERTIES.bits;
  for (const char* text : kMolecules) {
    const model::TopologyBlock input = parse(text);
    auto whole = sanitize::sanitize_mol(input.clone(), lenient);
    auto before = sanitize::sanitize_mol(input.clone(), lenient & ~Ops::ADJUST_HS.bits);
    ASSERT_TRUE(whole.has_value() && before.has_value()) << text;
    AromaticAtomMask mask = AromaticAtomMask::new_(input.atom_count());
    sanitize::mark_aromatic_atoms(input, mask);
    sanitize::mark_aromatic_atoms(before->topology, mask);
    auto alone = hcount::adjust_hs(before->topology.clone(), *before->lenient_valences,
                                   std::span<const uint64_t>(mask.words));
    ASSERT_TRUE(alone.has_value()) << text;
    EXPECT_EQ(whole->topology, alone->topology) << text;
    EXPECT_EQ(*whole->lenient_valences, alone->valences) << text;
  }
}

// Whether the ring graph kept its bonds is read from the recorded bond
// orders: an order may change within its class but not across it, and a
// bond more or less is a different graph.
TEST(SanitizeValenceReuse, BondClassesCompareWithTheRecordedOrders) {
  using model::BondOrder;
  std::array<uint8_t, 256> in_ring_graph{};
  in_ring_graph[static_cast<uint8_t>(BondOrder::Single)] = 1;
  in_ring_graph[static_cast<uint8_t>(BondOrder::Double)] = 1;
  in_ring_graph[static_cast<uint8_t>(BondOrder::Aromatic)] = 1;
  const model::TopologyBlock input = parse("c1ccccc1CN");
  const auto valences = valence::update_property_cache(input, false);
  ASSERT_TRUE(valences.has_value());
  sanitize::ValenceInputs inputs;
  inputs.record(input, *valences);

  struct Case {
    const char* name;
    size_t bond;
    BondOrder order;
    bool drop_last;
    bool same;
  };
  const Case cases[] = {
      {"unchanged", 0, BondOrder::Aromatic, false, true},
      {"aromatic bond made double", 0, BondOrder::Double, false, true},
      {"a bond made dative", 6, BondOrder::Dative, false, false},
      {"a bond made a hydrogen bond", 2, BondOrder::Hydrogen, false, false},
      {"last bond removed", 0, BondOrder::Aromatic, true, false},
  };
  for (const Case& c : cases) {
    std::vector<model::Bond> bonds = input.bonds();
    bonds[c.bond].order = c.order;
    if (c.drop_last) bonds.pop_back();
    auto changed = model::TopologyBlock::from_parts(input.atoms(), std::move(bonds), {}, {});
    ASSERT_TRUE(changed.has_value()) << c.name;
    EXPECT_EQ(inputs.same_bond_classes(*changed, in_ring_graph), c.same) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::core
