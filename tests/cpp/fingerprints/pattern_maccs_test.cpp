/*
 * Checks the pattern fingerprint, the MACCS keys and the molecule hash, partly against fixed
 * values and partly against laws that must hold over whole sets of molecules. Text goes through
 * molecule() or query() into a graph, then through a small helper into a fingerprint or a rank
 * vector, whose bits or values are compared. The helpers record a failed expectation and hand back
 * an empty result, so the calling test goes on after an error. The screening tests let the
 * substructure matcher decide which pairs match and then demand that those pairs pass the cheaper
 * bit or cycle test. Ring and valence facts are passed as pointers, null in some calls and taken
 * from the molecule's cache in others.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fingerprints/hash/hash_molecule.hpp"
#include "fingerprints/maccs/maccs_keys.hpp"
#include "fingerprints/pattern/pattern_fingerprint.hpp"
#include "paths/cycle_bounds.hpp"
#include "topological/path_test_support.hpp"
#include "search/compiled_query.hpp"
#include "search/matcher.hpp"
#include "smiles/write/writer_params.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::fingerprints {
namespace {

using testing::bits_within;
using testing::molecule;
using testing::query;
using topological::GraphView;

// The width is fixed at 2048 so that any two results can be compared bit by bit. Both bit numbers
// such as 1061 and the subset checks depend on it.
Fingerprint pattern_of(topological::GraphView g, bool tautomeric = false, const rings::RingInfo* rings = nullptr) {
  auto r = pattern::pattern_fingerprint(g, rings, 2048, tautomeric);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? std::move(*r) : Fingerprint();
}

TEST(PatternFingerprint, WorkedValuesAndWidths) {
  auto carbon = molecule("C");
  // Only the single-atom pattern matches: its counter bit and its hash bit.
  EXPECT_EQ(pattern_of(topological::GraphView::of(carbon.topology())).get_on_bits(), (std::vector<uint32_t>{1061, 1295}));
  EXPECT_EQ(pattern_of(topological::GraphView::of(carbon.topology()), true).get_on_bits(),
            (std::vector<uint32_t>{1061, 1295}));
  // The temporary molecule lives until the end of the full expression, so the view into it stays
  // usable for the whole call.
  EXPECT_EQ(pattern_of(topological::GraphView::of(molecule("").topology())).on_bit_count(), 0u);

  auto zero = pattern::pattern_fingerprint(topological::GraphView::of(carbon.topology()), nullptr, 0, false);
  EXPECT_EQ(zero.error().message(), "fingerprint requires n_bits > 0");
  // 2^32 is one more than the largest 32-bit unsigned value, 4294967295. The shift has to start
  // from a 64-bit one, because shifting a 32-bit value by 32 places is undefined.
  auto wide =
      pattern::pattern_fingerprint(topological::GraphView::of(carbon.topology()), nullptr, uint64_t{1} << 32, false);
  EXPECT_EQ(wide.error().message(),
            "invalid fingerprint arguments: Pattern n_bits exceeds source unsigned int width");
}

TEST(PatternFingerprint, TautomericBitsAddToThePlainOnes) {
  // Two tautomers: hydroxypyridine and pyridone.
  auto a = molecule("Oc1ccccn1");
  auto b = molecule("O=C1C=CC=CN1");
  // For either form the tautomeric fingerprint must contain the plain one: the option may add bits
  // but never move or drop them.
  for (auto* m : {&a, &b}) {
    EXPECT_TRUE(bits_within(pattern_of(topological::GraphView::of(m->topology())),
                            pattern_of(topological::GraphView::of(m->topology()), true)));
  }
  // Without the option the two forms must stay distinguishable.
  EXPECT_NE(pattern_of(topological::GraphView::of(a.topology())), pattern_of(topological::GraphView::of(b.topology())));
}

TEST(PatternFingerprint, QueryAtomsAndBondsBeyondElementsSetOnlyCounterBits) {
  auto fp = [](const char* smarts, bool tautomeric = false) {
    return pattern_of(topological::GraphView::of(query(smarts)), tautomeric);
  };
  // One atom, one match: its counter bit alone.
  EXPECT_EQ(fp("[C,N]").on_bit_count(), 1u);
  // A plain element adds a hash bit to the counter bit, giving two. The list [C,N] above fixes no
  // single element and stops at one.
  EXPECT_EQ(fp("C").on_bit_count(), 2u);
  // A bond written without a symbol (single or aromatic) leaves the
  // matches through it their counter bits only; with tautomer hashing they
  // set their tautomer bit as well.
  EXPECT_TRUE(bits_within(fp("CC"), fp("CC", true)));
  // The subset check alone would also pass if the option did nothing, so the strict comparison
  // shows that at least one bit was added.
  EXPECT_GT(fp("CC", true).on_bit_count(), fp("CC").on_bit_count());
  EXPECT_LT(fp("CC").on_bit_count(), fp("C-C").on_bit_count());
  // A bond given only as "not in a ring" gets no tautomer bit, so here the option must leave the
  // fingerprint unchanged.
  EXPECT_EQ(fp("C!@C", true), fp("C!@C"));
}

// The screening law: whenever a query matches a molecule, every bit of the
// query's pattern fingerprint is set in the molecule's.
TEST(PatternFingerprint, QueryBitsAreSetInEveryMatchingMolecule) {
  const char* queries[] = {
      "c1ccccc1",    "C(=O)N",
      "[#7]~[#6]",   "c1ccc2ccccc2c1",
      "C1CCNCC1",    "[O;H1]",
      "S(=O)(=O)N",  "[R]@[R]!@[R]",
      "[#6]-,:[#7]", "C=O",
      "c:n",         "[C,N]~[O,S]",
      "*~*(~*)~*",   "[F,Cl,Br,I]",
      "C1CC1",       "n1ccnc1",
      "O=C-N-c",     "[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1-[#8]",
  };
  const auto lines = testing::muv_lines(150);
  std::vector<operations::Molecule> molecules;
  std::vector<Fingerprint> molecule_fps;
  // Both vectors grow together, so index i means the same molecule in each. The view and the ring
  // pointer are used before the next push_back, which may move the molecules.
  for (const auto& line : lines) {
    molecules.push_back(molecule(line));
    molecule_fps.push_back(pattern_of(topological::GraphView::of(molecules.back().topology()), false,
                                      molecules.back().derived_cache().valid_ring_info_a()));
  }
  size_t matching_pairs = 0;
  for (const char* text : queries) {
    auto q = query(text);
    const Fingerprint qfp = pattern_of(topological::GraphView::of(q));
    const Fingerprint qtaut = pattern_of(topological::GraphView::of(q), true);
    // The matcher is given a clone, and both query fingerprints are taken from q itself
    // beforehand.
    auto compiled = search::matcher::compute_matching_order(model::query::QueryGraph::clone_graph(q, false));
    for (size_t i = 0; i < molecules.size(); ++i) {
      search::SubstructMatchParams params;
      // Whether there is a match is all that counts, so the search may stop at the first one.
      params.max_matches = 1;
      auto n = search::matcher::substruct_matches_computing_facts(
          search::MatchTarget::of(molecules[i].topology()), compiled, params);
      ASSERT_TRUE(n.has_value());
      // The law runs one way. A pair without a match proves nothing, since a molecule may hold all
      // the query's bits and still not contain it.
      if (*n == 0) continue;
      ++matching_pairs;
      EXPECT_TRUE(bits_within(qfp, molecule_fps[i])) << text << " in " << lines[i];
      // This fingerprint is built only for matching pairs and without ring info, while the stored
      // plain ones were given the cached rings.
      EXPECT_TRUE(bits_within(qtaut, pattern_of(topological::GraphView::of(molecules[i].topology()), true))) << text;
    }
  }
  // Guards against an empty pass: if the matcher found nothing, the loop above would check no bits
  // at all.
  EXPECT_GT(matching_pairs, 300u);
  // A molecule as a query of a larger one.
  for (const auto& pair : testing::kSubstructurePairs) {
    EXPECT_TRUE(bits_within(pattern_of(topological::GraphView::of(molecule(pair.sub).topology())),
                            pattern_of(topological::GraphView::of(molecule(pair.super).topology()))))
        << pair.sub;
  }
}

// Passes null for both the ring and the valence facts, so the keys must come out right from the
// topology alone. Raw numbering puts key k at bit k, which lets the tests use key numbers
// directly.
Fingerprint raw_keys(const char* smiles) {
  auto m = molecule(smiles);
  auto r = maccs::maccs_keys(m.topology(), nullptr, nullptr);
  EXPECT_TRUE(r.has_value()) << smiles;
  return r ? *r : Fingerprint();
}

bool has(const std::vector<uint32_t>& keys, uint32_t k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

TEST(MaccsKeys, HandCheckedMolecules) {
  EXPECT_EQ(raw_keys("[Na+].[Cl-]").get_on_bits(), (std::vector<uint32_t>{35, 44, 49, 103, 134, 166}));
  // Ethanol: a methyl next to a methylene next to a hydroxyl.
  EXPECT_EQ(raw_keys("CCO").get_on_bits(),
            (std::vector<uint32_t>{82, 109, 114, 139, 153, 155, 157, 160, 164}));
  struct Case {
    const char* smiles;
    std::vector<uint32_t> set;
    std::vector<uint32_t> clear;
  };
  // Only the listed keys are checked, the rest are left open. Three oxygens in OCC(O)CO set key
  // 146 but not 140, and a fourth sets both. C1C2CC12 has two three-membered rings sharing a bond,
  // whose outer path is a four-membered cycle, so it sets 22 and 11. The ten-atom rim of the fused
  // pair sets 101, while a walk round both rings of C1CCC2(CC1)CCCCC2 would pass the shared atom
  // twice, so 101 stays clear.
  const Case cases[] = {
      {"Cc1ccccc1", {160, 162, 163, 165}, {125, 141, 149}},
      {"c1ccc2ccccc2c1", {125, 145, 162}, {166}},
      {"OCC(O)CO", {146, 159, 164}, {140}},
      {"OCC(O)C(O)CO", {140, 146, 159, 164}, {}},
      {"C1CCC1", {11, 165}, {22, 96}},
      {"[Sn](C)(C)(C)C", {3, 141, 149}, {2}},
      {"FC(F)(F)Cl", {42, 103, 107, 134}, {46}},
      {"C#N", {41}, {17}},
      // Ring keys: three to seven atoms, and eight to fourteen, where a
      // cycle may run round a fused pair or through a spiro atom only once.
      {"C1C2CC12", {11, 22}, {96, 101}},
      {"C1CC11CC1", {22}, {11, 101}},
      {"C1CCCCCC1", {19}, {96, 101, 145}},
      {"C1CCCCCCC1", {101}, {19, 145}},
      {"c1ccc2ccccc2c1", {101}, {19, 96}},
      {"C1CCC2(CC1)CCCCC2", {145}, {101}},
  };
  for (const Case& c : cases) {
    const auto on = raw_keys(c.smiles).get_on_bits();
    for (uint32_t k : c.set) EXPECT_TRUE(has(on, k)) << c.smiles << " key " << k;
    for (uint32_t k : c.clear) EXPECT_FALSE(has(on, k)) << c.smiles << " key " << k;
  }
}

// The cycle screen that answers ring keys without a search: wherever a
// pattern matches, the molecule's bounds hold the pattern's.
TEST(MaccsKeys, CycleScreenNeverRejectsAMatch) {
  const char* const patterns[] = {"*1~*~*~1",         "*1~*~*~*~1",          "*1~*~*~*~*~1",
                                  "*1~*~*~*~*~*~*~1", "[R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1",
                                  "*@*(@*)@*",        "[!#6!#1]1~*~*~*~*~1", "C1CC11CC1"};
  // The set mixes single, fused, spiro, bridged and cage rings with a plain chain. The chain has
  // no ring, so none of the patterns can match it.
  const char* const molecules[] = {"C1C2CC12",   "C1CC11CC1",  "C1CCCCCC1",        "C1CCCCCCC1",
                                   "c1ccc2ccccc2c1", "C1CCC2(CC1)CCCCC2", "c1ccccc1-c1ccccc1", "C1CC2CCC1CC2",
                                   "CCCCCC",     "C1CCCCCCCCCCC1", "C12C3C4C1C5C2C3C45"};
  size_t matched = 0, rejected = 0;
  for (const char* text : patterns) {
    auto q = query(text);
    // The pattern's needs do not depend on the molecule, so they are worked out once and reused
    // for the whole inner loop.
    const paths::CycleBounds need = paths::cycle_bounds(q);
    auto compiled = search::matcher::compute_matching_order(model::query::QueryGraph::clone_graph(q, false));
    for (const char* smiles : molecules) {
      auto m = molecule(smiles);
      search::SubstructMatchParams params;
      params.max_matches = 1;
      auto count = search::matcher::substruct_matches_compiled(
          search::MatchTarget::of(m.topology(), m.derived_cache().valid_ring_info_a(),
                                  m.derived_cache().valid_valence_cache()),
          compiled, params);
      ASSERT_TRUE(count.has_value()) << text << " " << smiles;
      // Evaluated for every pair, matching or not. Holding without a match is allowed, as it only
      // costs a search; rejecting a match would give a wrong key.
      const bool holds = paths::cycle_bounds(m.topology()).could_hold(need);
      if (!count->empty()) {
        ++matched;
        EXPECT_TRUE(holds) << text << " in " << smiles;
      }
      rejected += holds ? 0 : 1;
    }
  }
  // Both sides of the screen are reached.
  EXPECT_GT(matched, 10u);
  EXPECT_GT(rejected, 10u);
}

TEST(MaccsKeys, PublicFingerprintShiftsRawKeys) {
  // The raw keys use cached facts and the public ones get null, so their agreement also shows that
  // supplying the facts does not alter the result.
  auto m = molecule("CC(=O)Oc1ccccc1C(=O)O");
  auto raw = maccs::maccs_keys(m.topology(), m.derived_cache().valid_ring_info_a(),
                               m.derived_cache().valid_valence_cache());
  auto pub = maccs::maccs_fingerprint(m.topology(), nullptr, nullptr, 166);
  ASSERT_TRUE(raw && pub);
  EXPECT_EQ(raw->n_bits(), 167u);
  EXPECT_EQ(pub->n_bits(), 166u);
  EXPECT_FALSE(raw->get_bit(0));
  auto shifted = raw->get_on_bits();
  // Raw key 164 becomes public bit 163. Bit 0 must be clear in the raw keys, as checked above,
  // because decrementing an unsigned zero would wrap round to 4294967295.
  for (auto& b : shifted) --b;
  EXPECT_EQ(pub->get_on_bits(), shifted);

  auto empty = molecule("");
  EXPECT_EQ(maccs::maccs_fingerprint(empty.topology(), nullptr, nullptr, 166)->on_bit_count(), 0u);
  EXPECT_EQ(maccs::maccs_keys(empty.topology(), nullptr, nullptr)->n_bits(), 167u);
  // The raw width is refused here: the public form accepts 166 and reports 167 as an unsupported
  // option.
  auto wrong = maccs::maccs_fingerprint(m.topology(), nullptr, nullptr, 167);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), "UnsupportedOption");
  // rfind with start position 0 can only match at the very beginning, so this tests the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(
      wrong.error().message().rfind("unsupported fingerprint option MaccsFingerprintParams.n_bits: ", 0), 0u);
}

// Needs a molecule whose valence cache is filled, since the pointer is dereferenced directly. The
// result serves as the rank row for molecular_hash, which wants one entry per atom.
std::vector<uint32_t> cip_ranks(const operations::Molecule& m) {
  auto r =
      stereo::cip_ranks::rank_atoms_by_cip_invariants(m.topology(), *m.derived_cache().valid_valence_cache());
  EXPECT_TRUE(r.has_value());
  return r ? *r : std::vector<uint32_t>{};
}

TEST(MoleculeHash, WorkedValuesAndErrors) {
  auto carbon = molecule("C");
  // With a single atom the rank's value must not matter: 0 and 7 give the same hash.
  for (uint32_t rank : {0u, 7u}) {
    EXPECT_EQ(hash::molecular_hash(carbon.topology(), nullptr, std::vector<uint32_t>{rank}).value(),
              8533227747970767565ull);
  }
  // An empty rank row does fit zero atoms, yet the empty molecule is still an error and not a hash
  // of nothing.
  EXPECT_EQ(hash::molecular_hash(molecule("").topology(), nullptr, {}).error().message(),
            "cannot hash an empty molecule");
  auto four = molecule("CCCC");
  EXPECT_EQ(hash::molecular_hash(four.topology(), nullptr, std::vector<uint32_t>{0, 1, 2})
                .error()
                .message(),
            "molecular hash rank row has length 3, expected 4");

  auto ring = molecule("C1CCCCC1");
  // Both calls share these ranks, so the ring info is the only thing that can make the hashes
  // differ.
  const auto ranks = cip_ranks(ring);
  EXPECT_NE(
      hash::molecular_hash(ring.topology(), ring.derived_cache().valid_ring_info_a(), ranks).value(),
      hash::molecular_hash(ring.topology(), nullptr, ranks).value());
  // The two strings differ only in the chirality mark, and the hash has to tell them apart.
  auto r = molecule("N[C@@H](C)O");
  auto s = molecule("N[C@H](C)O");
  EXPECT_NE(hash::molecular_hash(r.topology(), nullptr, cip_ranks(r)).value(),
            hash::molecular_hash(s.topology(), nullptr, cip_ranks(s)).value());
}

// The same molecule written from another root atom and read back has its
// atoms in another order; the pattern fingerprint, the MACCS keys and the
// hash must not change.
TEST(PatternMaccsAndHash, IndependentOfAtomOrder) {
  const auto lines = testing::muv_lines(150);
  for (size_t k = 0; k < lines.size(); ++k) {
    auto m = molecule(lines[k]);
    smiles::SmilesWriteParams w;
    w.canonical = false;
    // The factor spreads the root over the molecules and the remainder keeps it a valid atom
    // index: for k = 3 and 20 atoms, 23757 % 20 gives atom 17. Every molecule must have at least
    // one atom.
    w.rooted_at_atom = (k * 7919) % m.topology().atom_count();
    auto shuffled = molecule(*m.to_smiles_with_params(w));
    // Ranks are listed by atom index, so each ordering needs its own row; reusing the first for
    // the shuffled molecule would pair ranks with the wrong atoms.
    auto a = hash::molecular_hash(m.topology(), m.derived_cache().valid_ring_info_a(), cip_ranks(m));
    auto b = hash::molecular_hash(shuffled.topology(), shuffled.derived_cache().valid_ring_info_a(),
                                           cip_ranks(shuffled));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b) << lines[k];
    EXPECT_EQ(pattern_of(topological::GraphView::of(m.topology())), pattern_of(topological::GraphView::of(shuffled.topology())))
        << lines[k];
    auto ka = maccs::maccs_keys(m.topology(), nullptr, nullptr);
    auto kb = maccs::maccs_keys(shuffled.topology(), nullptr, nullptr);
    ASSERT_TRUE(ka && kb);
    EXPECT_EQ(*ka, *kb) << lines[k];
  }
}

}  // namespace
}  // namespace brevantis::fingerprints
