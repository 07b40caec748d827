#include "canon/symmetry/canon_orbits.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "canon/canon.hpp"
#include "canon/refine/canon_refine.hpp"
#include "canon/symmetry/canon_symmetry.hpp"
#include "canon_test_molecules.hpp"
#include "valence/valence.hpp"

namespace brevantis::canon {
namespace {

// A linear chain of `rings` fused benzene rings, ring bonds closed by rungs.
std::string acene(size_t rings) {
  std::string s = "c1ccc2c(c1)";
  int open = 2;
  for (size_t k = 1; k < rings; ++k) {
    const int other = 3 - open;
    s += "cc" + std::to_string(other) + "c(c" + std::to_string(open) + ")";
    open = other;
  }
  return s + "cccc" + std::to_string(open);
}

// The graph after refinement without tie breaking, with each atom flagged
// that shares its class.
struct Refined {
  CanonGraph graph;
  std::vector<uint8_t> tied;
};

Refined refined(const std::string& smiles) {
  const auto topo = testing::molecule(smiles);
  auto v = valence::update_property_cache_lenient(topo);
  EXPECT_TRUE(v.has_value()) << smiles;
  auto input = prepare_rank_input(topo, v->explicit_valence, v->implicit_hydrogens, nullptr, std::nullopt);
  EXPECT_TRUE(input.has_value()) << smiles;
  auto graph = init_canon_atoms(*input, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
  EXPECT_TRUE(graph.has_value()) << smiles;
  std::vector<uint32_t> order;
  EXPECT_TRUE(rank_with_comparator(*graph, false, false, AtomComparisonSettings{}, order).has_value());
  std::map<int32_t, size_t> sizes;
  for (const CanonAtom& a : graph->atoms) ++sizes[a.index];
  Refined r{std::move(*graph), {}};
  for (const CanonAtom& a : r.graph.atoms) r.tied.push_back(sizes[a.index] > 1 ? 1 : 0);
  return r;
}

// Where the proof holds, the lists it spares are alike within every class;
// tied classes whose ring systems differ are never claimed as orbits.
TEST(CanonicalOrbits, ProofAgreesWithTheSymmetryLists) {
  const struct {
    std::string smiles;
    bool orbits;
  } cases[] = {
      {acene(12), true},
      {acene(520), true},                    // past the size at which the refiner tracks its classes
      {"c1cc2ccc3cccc4c3c2c(c1)cc4", true},  // pyrene
      {"C1C2CC3CC1CC(C2)C3", true},          // adamantane
      {"C12C3C4C1C5C2C3C45", true},          // cubane
      {"C1CC12CC2", true},                   // spiro rings
      {"C1CC1.C1CCCCC1", false},             // rings of two sizes, alike atom by atom
  };
  for (const auto& c : cases) {
    Refined r = refined(c.smiles);
    std::vector<int32_t> classes;
    for (const CanonAtom& a : r.graph.atoms) classes.push_back(a.index);
    const bool proved = tied_classes_are_orbits(r.graph, classes, r.tied);
    EXPECT_EQ(proved, c.orbits) << c.smiles;
    build_symmetry_lists(r.graph, r.tied);
    std::map<int32_t, size_t> first;
    bool lists_alike = true;
    for (size_t a = 0; a < r.graph.atoms.size(); ++a) {
      if (!r.tied[a]) continue;
      const auto [it, fresh] = first.emplace(r.graph.atoms[a].index, a);
      if (fresh) continue;
      lists_alike &= r.graph.neighbor_numbers[a] == r.graph.neighbor_numbers[it->second] &&
                     r.graph.revisited_neighbors[a] == r.graph.revisited_neighbors[it->second];
    }
    if (proved) {
      EXPECT_TRUE(lists_alike) << c.smiles;
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
