/*
 * Checks path and layered fingerprints against worked values, a second implementation written out
 * here, and properties such as substructure containment and independence of atom order. The path
 * tests turn a molecule or query into a GraphView, run it through path_fp or the library call, and
 * compare the on bits with those that reference_seed and reference_seed_bits derive from the same
 * bonds. Error cases call the library directly, since the path_fp and layered_fp helpers record a
 * failed call as a test failure. Tests share no mutable state, but several reuse one parameter
 * object from step to step, so their statements depend on order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "fingerprints/topological/layered_fingerprint.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/rng.hpp"
#include "fingerprints/topological/path_fingerprint.hpp"
#include "paths/enumeration.hpp"
#include "path_test_support.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::fingerprints::topological {
namespace {

using testing::bits_within;
using testing::molecule;
using testing::query;
using topological::GraphView;

// A failed call is recorded as a non-fatal failure and a default result is handed back, so the
// calling test runs on. Callers that dereference bit_info or atom_bits must have asked for them
// through the two flags.
TopologicalFingerprintResult path_fp(const model::TopologyBlock& t,
                                     const TopologicalFingerprintParams& p = {}, bool atom_bits = false,
                                     bool bit_info = false) {
  auto r = topological::topological_fingerprint(GraphView::of(t), p, atom_bits, bit_info);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? std::move(*r) : TopologicalFingerprintResult{};
}

TEST(FingerprintPathEnumeration, StartAtomsAndMasks) {
  auto m = molecule("CCO");
  const auto g = GraphView::of(m.topology());
  // The fields are shortest and longest length, hydrogens, branching, start atoms and ignored
  // atoms. This asks for unbranched paths of exactly one bond, so ethanol yields its two bonds.
  topological::PathRequest r{1, 1, false, false, std::nullopt, std::nullopt};
  auto whole = topological::enumerate_paths(g, r);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->at(1).count(), 2u);

  // Each start atom's block goes in front; a path seen from both ends is
  // listed twice.
  r.from_atoms = std::vector<uint32_t>{0, 2};
  // Atom 0 touches bond 0 and atom 2 touches bond 1. The block of atom 2, the later start, is put
  // before that of atom 0, giving 1, 0 in the flat bond list.
  auto rooted = topological::enumerate_paths(g, r);
  ASSERT_TRUE(rooted);
  EXPECT_EQ(rooted->at(1).bonds, (std::vector<uint32_t>{1, 0}));
  // Repeated start atoms are not merged: atom 1 touches both bonds, and naming it twice lists 2 *
  // 2 = 4 paths.
  r.from_atoms = std::vector<uint32_t>{1, 1};
  EXPECT_EQ(topological::enumerate_paths(g, r)->at(1).count(), 4u);
  // A present but empty list means no start atoms, which differs from an absent list, where the
  // whole molecule is searched.
  r.from_atoms = std::vector<uint32_t>{};
  EXPECT_TRUE(topological::enumerate_paths(g, r)->empty());

  r.from_atoms.reset();
  // Here the ignored atoms are a mask with one flag per atom, unlike the index list in the
  // fingerprint parameters. A mask of one flag for three atoms is refused instead of being padded.
  r.ignore_atoms = std::vector<bool>{true, true, true};
  EXPECT_TRUE(topological::enumerate_paths(g, r)->empty());
  r.ignore_atoms = std::vector<bool>{true};
  EXPECT_EQ(topological::enumerate_paths(g, r).error().message(), "bad ignoreAtoms size");
  r.ignore_atoms.reset();
  // The earlier selections are reset first, so the length check is the one that answers.
  r.min_path = 0;
  EXPECT_EQ(topological::enumerate_paths(g, r).error().message(), "invalid path lengths");
}

TEST(PathFingerprint, InvalidArguments) {
  auto m = molecule("CCO");
  struct Case {
    TopologicalFingerprintParams params;
    const char* reason;
  };
  // Applies an edit to fresh defaults, so a case differs from valid parameters just in the fields
  // it names and its message can be tied to them.
  auto with = [](auto edit) {
    TopologicalFingerprintParams p;
    edit(p);
    return p;
  };
  // Ethanol has atoms 0 to 2, so index 3 is the first one out of range, and two invariants are one
  // short.
  const Case cases[] = {
      {with([](auto& p) { p.min_path = 0; }), "minPath==0"},
      {with([](auto& p) { p.min_path = 3, p.max_path = 2; }), "maxPath<minPath"},
      {with([](auto& p) { p.fp_size = 0; }), "fpSize==0"},
      {with([](auto& p) { p.num_bits_per_feature = 0; }), "nBitsPerHash==0"},
      {with([](auto& p) { p.target_density = -0.5; }), "tgtDensity must be finite and non-negative"},
      {with([](auto& p) { p.target_density = std::numeric_limits<double>::infinity(); }),
       "tgtDensity must be finite and non-negative"},
      {with([](auto& p) {
         p.atom_invariants = std::vector<uint32_t>{1, 2};
       }),
       "bad atomInvariants size"},
      {with([](auto& p) { p.ignore_atoms = std::vector<uint32_t>{3}; }), "ignoreAtoms atom out of range"},
      {with([](auto& p) {
         p.from_atoms = std::vector<uint32_t>{0, 3};
       }),
       "fromAtoms contains atom index out of range"},
  };
  for (const Case& c : cases) {
    // Calls the library itself because path_fp would report the expected error as a failure.
    auto r = topological::topological_fingerprint(GraphView::of(m.topology()), c.params, false, false);
    ASSERT_FALSE(r.has_value()) << c.reason;
    EXPECT_EQ(r.error().message(), c.reason);
    EXPECT_EQ(r.error().kind(), "InvalidArguments");
  }
}

TEST(PathFingerprint, WorkedValues) {
  TopologicalFingerprintParams one_bit;
  // With one bit per path the result is the path's seed modulo the fingerprint size, with no
  // random draws, so the value can be worked out by hand.
  one_bit.num_bits_per_feature = 1;
  // Ethane's one path: neighbour count 0, single bond, both ends (12, 1).
  auto ethane = path_fp(molecule("CC").topology(), one_bit);
  EXPECT_EQ(ethane.fingerprint.get_on_bits(), std::vector<uint32_t>{1308});
  EXPECT_EQ(path_fp(molecule("CC").topology()).fingerprint.on_bit_count(), 2u);

  // Three ring bonds close over three atoms, a three-bond chain spans four.
  auto ring = path_fp(molecule("C1CC1").topology(), one_bit);
  auto chain = path_fp(molecule("CCCC").topology(), one_bit);
  EXPECT_NE(ring.fingerprint, chain.fingerprint);

  // Bond orders enter only when asked.
  TopologicalFingerprintParams no_order = one_bit;
  // With bond orders off, ethylene gets the bits that ethane got with them on, so the code used in
  // place of the order has to match that of a single bond.
  no_order.use_bond_order = false;
  EXPECT_NE(path_fp(molecule("C=C").topology(), one_bit).fingerprint, ethane.fingerprint);
  EXPECT_EQ(path_fp(molecule("C=C").topology(), no_order).fingerprint, ethane.fingerprint);

  TopologicalFingerprintParams none = one_bit;
  none.from_atoms = std::vector<uint32_t>{};
  EXPECT_EQ(path_fp(molecule("CCO").topology(), none).fingerprint.on_bit_count(), 0u);
}

// A path's seed straight from its rules: each bond's neighbours counted
// pair by pair and its hash formed on the spot.
template <class Path>
uint32_t reference_seed(const model::TopologyBlock& t, const Path& path) {
  // Twice the atomic number leaves the lowest bit free for the aromatic flag: an aliphatic carbon
  // gives 12, an aromatic one 13.
  const auto invariant = [&](size_t a) {
    return uint32_t{static_cast<uint8_t>(t.atoms()[a].element * 2)} |
           (t.atoms()[a].properties.is_aromatic ? 1u : 0u);
  };
  // Degrees count bonds of this path, not of the molecule, so a seed does not change when the path
  // sits inside a larger molecule. The map's size is also the number of distinct atoms, used in
  // the last step.
  std::map<size_t, uint32_t> degree;
  for (size_t b : path) ++degree[t.bonds()[b].begin.value], ++degree[t.bonds()[b].end.value];
  std::vector<uint32_t> hashes;
  for (size_t i = 0; i < path.size(); ++i) {
    const model::Bond& bond = t.bonds()[path[i]];
    // Another bond counts once if it shares an atom at either end. In a three-bond chain the
    // middle bond gets 2 and the outer ones get 1.
    uint32_t neighbours = 0;
    for (size_t j = 0; j < path.size(); ++j) {
      const model::Bond& other = t.bonds()[path[j]];
      if (j != i && (bond.begin == other.begin || bond.begin == other.end || bond.end == other.begin ||
                     bond.end == other.end))
        ++neighbours;
    }
    std::pair<uint32_t, uint32_t> a1{invariant(bond.begin.value), degree[bond.begin.value]};
    std::pair<uint32_t, uint32_t> a2{invariant(bond.end.value), degree[bond.end.value]};
    // The larger pair goes first, so the hash does not depend on which atom the bond calls its
    // begin. For a lone C-O bond (16, 1) is hashed before (12, 1). Equal invariants are ordered by
    // path degree.
    if (a2 > a1) std::swap(a1, a2);
    // An aromatic bond is hashed as 12 whatever order is stored for it, so alternating single and
    // double orders in a ring cannot change the result.
    uint32_t h = hash_combine(neighbours, bond.is_aromatic ? 12u : static_cast<uint32_t>(bond.order));
    h = hash_combine(hash_combine(hash_combine(hash_combine(h, a1.first), a1.second), a2.first), a2.second);
    hashes.push_back(h);
  }
  // A one-bond path keeps its bond hash as the seed. It skips the two combining steps below, and
  // sending it through them would give a different value.
  if (hashes.size() == 1) return hashes[0];
  // Combining hashes depends on their order, so they are sorted first. The same bonds listed in
  // another order then give the same seed.
  std::sort(hashes.begin(), hashes.end());
  uint32_t seed = 0;
  for (uint32_t v : hashes) seed = hash_combine(seed, v);
  return hash_combine(seed, static_cast<uint32_t>(degree.size()));
}

// The bits a seed sets, in the order they are set.
std::vector<uint32_t> reference_seed_bits(uint32_t seed, const TopologicalFingerprintParams& p) {
  // The seed itself gives the first bit, which is why the draws start at k = 1. With three bits
  // per path there are two draws, and each drops its lowest bit before the modulo. Repeated bits
  // are kept, since the bit info test counts them.
  std::vector<uint32_t> bits{seed % p.fp_size};
  rng::MtEngine engine(seed);
  for (uint32_t k = 1; k < p.num_bits_per_feature; ++k) bits.push_back((engine.next_u32() >> 1) % p.fp_size);
  return bits;
}

// The fingerprint straight from its rules, over every subgraph from the
// general enumeration.
std::vector<uint32_t> reference_bits(const model::TopologyBlock& t, const TopologicalFingerprintParams& p) {
  paths::SubgraphEnumerationOptions options;
  // Hydrogens and the length range are passed on, but start atoms, ignored atoms, bond-order and
  // folding settings are not consulted. The reference therefore holds for parameters that leave
  // those at their defaults.
  options.use_hs = p.use_hs;
  auto all = paths::find_subgraphs_of_length(t, p.min_path, p.max_path, options);
  EXPECT_TRUE(all.has_value());
  // The set merges bits that several paths share and yields them in ascending order, the form in
  // which get_on_bits is compared.
  std::set<uint32_t> bits;
  for (const auto& [size, list] : *all) {
    for (const auto& path : list) {
      for (uint32_t bit : reference_seed_bits(reference_seed(t, path), p)) bits.insert(bit);
    }
  }
  return std::vector<uint32_t>(bits.begin(), bits.end());
}

// Rings, branches, and atoms with five and six bonds on one path, where
// the bond hashes are not looked up but formed on the spot.
TEST(PathFingerprint, AgreesWithTheRulesHashedPathByPath) {
  // The hexafluorides put six bonds on one atom, fused and bridged rings give paths that close,
  // and the last entry has two separate ions.
  const char* const smiles[] = {"FS(F)(F)(F)(F)F", "CC(C)(C)C", "OC(=O)c1ccccc1", "C1CC2CCC1C2",
                                "NS(=O)(=O)c1ccc(Cl)cc1", "F[P-](F)(F)(F)(F)F.CC[N+](C)(C)CC"};
  TopologicalFingerprintParams one_bit;
  one_bit.num_bits_per_feature = 1;
  // These settings move the length range, the size and the number of draws away from the defaults
  // together, so that a constant built into either side would show up.
  TopologicalFingerprintParams short_paths;
  short_paths.min_path = 2;
  short_paths.max_path = 4;
  short_paths.fp_size = 1024;
  short_paths.num_bits_per_feature = 3;
  for (const char* s : smiles) {
    auto m = molecule(s);
    for (const TopologicalFingerprintParams& p : {TopologicalFingerprintParams{}, one_bit, short_paths})
      EXPECT_EQ(path_fp(m.topology(), p).fingerprint.get_on_bits(), reference_bits(m.topology(), p)) << s;
  }
}

TEST(PathFingerprint, OutputsAndFolding) {
  auto m = molecule("CC(=O)Nc1ccccc1");
  TopologicalFingerprintParams p;
  auto plain = path_fp(m.topology(), p);
  auto full = path_fp(m.topology(), p, true, true);
  // Asking for the extra outputs must leave the fingerprint unchanged, and outputs that were not
  // asked for stay absent instead of empty.
  EXPECT_EQ(full.fingerprint, plain.fingerprint);
  ASSERT_TRUE(full.bit_info && full.atom_bits);
  EXPECT_FALSE(plain.bit_info || plain.atom_bits);
  // The keys are collected in map order and compared directly with the on bits. Each set bit needs
  // an entry, each entry a set bit and at least one path.
  std::vector<uint32_t> keys;
  for (const auto& [bit, paths] : *full.bit_info) {
    keys.push_back(bit);
    EXPECT_FALSE(paths.empty());
  }
  EXPECT_EQ(keys, plain.fingerprint.get_on_bits());
  ASSERT_EQ(full.atom_bits->size(), m.topology().atom_count());
  for (const auto& bits : *full.atom_bits) {
    for (uint32_t b : bits) EXPECT_TRUE(plain.fingerprint.get_bit(b));
  }

  p.target_density = 0.3;
  // Folding shortens the fingerprint until the density is reached or the lower size bound stops
  // it, so the length must fall below 2048 without passing 128.
  auto folded = path_fp(m.topology(), p, false, true);
  EXPECT_LT(folded.fingerprint.n_bits(), 2048u);
  EXPECT_GE(folded.fingerprint.n_bits(), 128u);
  // Keys are reduced modulo the folded length before the lookup, so numbers from before the fold
  // are accepted: 1308 in a 256-bit result is looked up at 1308 - 5 * 256 = 28.
  for (const auto& [bit, paths] : *folded.bit_info)
    EXPECT_TRUE(folded.fingerprint.get_bit(bit % folded.fingerprint.n_bits()));
  // Full density would need all the bits set, so this asks for as much folding as the bound
  // allows.
  p.target_density = 1.0;
  EXPECT_EQ(path_fp(m.topology(), p).fingerprint.n_bits(), 128u);
  // An empty fingerprint never reaches the density: folding runs down to
  // the bound, and below three bits it cannot fold.
  p.from_atoms = std::vector<uint32_t>{};
  EXPECT_EQ(path_fp(m.topology(), p).fingerprint.n_bits(), 128u);
  // With the bound lowered to 1, the empty fingerprint is halved ten times from 2048 to 2 bits,
  // and the next fold is an error and not a short result.
  p.min_size = 1;
  auto fails = topological::topological_fingerprint(GraphView::of(m.topology()), p, false, false);
  ASSERT_FALSE(fails);
  EXPECT_EQ(fails.error().kind(), "Value");
}

// The bit info and per-atom bits list paths and bits in the order of the
// listed paths, by length and within a length as listed (the last start
// atom's first), however the paths are found.
TEST(PathFingerprint, OutputsFollowTheListedPaths) {
  const char* const smiles[] = {"CC(=O)Nc1ccccc1", "C1CC2CCC1C2", "OCC1CC1CCO"};
  // Entry 0 keeps the defaults. The later ones are copied from earlier ones and changed, so an
  // edit to entry 2 or 3 also reaches entry 5 or 4.
  std::vector<TopologicalFingerprintParams> settings(6);
  settings[1].branched_paths = false;
  settings[2].branched_paths = false;
  settings[2].min_path = 2;
  settings[2].max_path = 6;
  settings[2].num_bits_per_feature = 3;
  settings[2].fp_size = 64;  // bits shared by many paths
  // Atom 2 is named twice, so its paths are listed twice and the bit info must hold them twice as
  // well.
  settings[3].from_atoms = std::vector<uint32_t>{2, 0, 2};
  settings[4] = settings[3];
  settings[4].branched_paths = false;
  settings[5] = settings[2];
  settings[5].from_atoms = std::vector<uint32_t>{5, 1};
  for (const char* s : smiles) {
    auto m = molecule(s);
    const model::TopologyBlock& t = m.topology();
    for (const TopologicalFingerprintParams& p : settings) {
      topological::PathRequest request{p.min_path,       p.max_path,   p.use_hs,
                                       p.branched_paths, p.from_atoms, std::nullopt};
      // The listing from the enumerator fixes the expected order, and the loops below replay it
      // path by path without sorting.
      const auto listed = topological::enumerate_paths(GraphView::of(t), request).value();
      TopologicalFingerprintResult::BitInfo info;
      std::vector<std::vector<uint32_t>> atom_bits(t.atom_count());
      for (const auto& [length, list] : listed) {
        for (size_t i = 0; i < list.count(); ++i) {
          const std::span<const uint32_t> path = list[i];
          // Neighbouring bonds share atoms, so a set keeps an atom from being handled more than
          // once for the same path.
          std::set<uint32_t> atoms;
          for (uint32_t b : path) atoms.insert({t.bonds()[b].begin.value, t.bonds()[b].end.value});
          for (uint32_t bit : reference_seed_bits(reference_seed(t, path), p)) {
            // A path is added once for each bit it sets, including when two of its bits coincide,
            // which is likely in the 64-bit setting.
            info[bit].emplace_back(path.begin(), path.end());
            for (uint32_t a : atoms) {
              // Unlike the bit info, an atom lists a bit once, at the place where it first
              // appeared. A sorted set would lose that order, hence the linear search.
              if (std::ranges::find(atom_bits[a], bit) == atom_bits[a].end()) atom_bits[a].push_back(bit);
            }
          }
        }
      }
      const auto found = path_fp(t, p, true, true);
      EXPECT_EQ(*found.bit_info, info) << s;
      EXPECT_EQ(*found.atom_bits, atom_bits) << s;
      // Atom bits are requested alone as well, since leaving out the bit info must not change
      // their content or order.
      EXPECT_EQ(*path_fp(t, p, true, false).atom_bits, atom_bits) << s;
    }
  }
}

// A molecule's paths include those of each of its substructures, so the
// smaller one's bits lie within the larger one's, for both fingerprints.
TEST(PathFingerprint, SubstructureBitsAreContained) {
  for (const auto& pair : testing::kSubstructurePairs) {
    auto sub = molecule(pair.sub);
    auto super = molecule(pair.super);
    // Containment rests on seeds that use elements, aromaticity and degrees within the path. A
    // hash of whole-molecule degrees would break it, because added substituents change those.
    EXPECT_TRUE(bits_within(path_fp(sub.topology()).fingerprint, path_fp(super.topology()).fingerprint))
        << pair.sub;
    auto ls = layered::layered_fingerprint(GraphView::of(sub.topology()), nullptr, {});
    auto lp = layered::layered_fingerprint(GraphView::of(super.topology()), nullptr, {});
    ASSERT_TRUE(ls && lp);
    EXPECT_TRUE(bits_within(ls->fingerprint, lp->fingerprint)) << pair.sub;
  }
}

TEST(PathFingerprint, QueriesSkipPathsThroughComplexAtomsAndBonds) {
  TopologicalFingerprintParams p;
  auto fp = [&](const char* smarts) {
    auto q = query(smarts);
    auto r = topological::topological_fingerprint(GraphView::of(q), p, false, false);
    EXPECT_TRUE(r.has_value()) << smarts;
    return r->fingerprint;
  };
  // A single atom has no bond and so no path, which leaves an empty fingerprint of the default
  // size.
  EXPECT_EQ(fp("[C,N]"), Fingerprint(2048));
  EXPECT_EQ(fp("C-[C,N]").on_bit_count(), 0u);
  EXPECT_EQ(fp("C!@C").on_bit_count(), 0u);
  EXPECT_GT(fp("CC").on_bit_count(), 0u);
  // Of the three possible paths, the two that reach the atom list are dropped. The first bond
  // remains and hashes like ethane's, because degrees are counted within the path.
  EXPECT_EQ(fp("CC-[C,N]"), fp("CC"));
  // Elements with charges are still described by their element.
  EXPECT_GT(fp("[C;+0]-[N;H1]").on_bit_count(), 0u);
}

TEST(PathFingerprint, IndependentOfAtomOrder) {
  const auto lines = testing::muv_lines(100);
  for (size_t k = 0; k < lines.size(); ++k) {
    auto m = molecule(lines[k]);
    smiles::SmilesWriteParams w;
    // A non-canonical string written from a chosen atom is read back with its atoms in another
    // order. The start atom varies with k, and the modulo keeps it inside the molecule.
    w.canonical = false;
    w.rooted_at_atom = (k * 7919) % m.topology().atom_count();
    auto shuffled = molecule(*m.to_smiles_with_params(w));
    EXPECT_EQ(path_fp(m.topology()).fingerprint, path_fp(shuffled.topology()).fingerprint) << lines[k];
    auto a = layered::layered_fingerprint(GraphView::of(m.topology()), nullptr, {});
    auto b = layered::layered_fingerprint(GraphView::of(shuffled.topology()), nullptr, {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->fingerprint, b->fingerprint) << lines[k];
  }
}

// Like path_fp, it records a failure and returns a default result. Without ring information the
// library still has to give an answer, which the cached-ring test compares.
LayeredFingerprintResult layered_fp(const model::TopologyBlock& t, const LayeredFingerprintParams& p = {},
                                    const rings::RingInfo* rings = nullptr) {
  auto r = layered::layered_fingerprint(GraphView::of(t), rings, p);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? std::move(*r) : LayeredFingerprintResult{};
}

TEST(LayeredFingerprint, InvalidArguments) {
  auto m = molecule("CCO");
  auto with = [](auto edit) {
    LayeredFingerprintParams p;
    edit(p);
    return p;
  };
  // Ethanol has three atoms, so two counters are too few, while a longer counter list is accepted
  // in the next test. The bit mask must match the default 2048 bits.
  const std::pair<LayeredFingerprintParams, const char*> cases[] = {
      {with([](auto& p) { p.min_path = 0; }), "minPath==0"},
      {with([](auto& p) { p.max_path = 0; }), "maxPath<minPath"},
      {with([](auto& p) { p.fp_size = 0; }), "fpSize==0"},
      {with([](auto& p) { p.from_atoms = std::vector<uint32_t>{3}; }),
       "fromAtoms contains atom index out of range"},
      {with([](auto& p) {
         p.atom_counts = std::vector<uint32_t>{0, 0};
       }),
       "bad atomCounts size"},
      {with([](auto& p) { p.set_only_bits = Fingerprint(1024); }), "bad setOnlyBits size"},
  };
  for (const auto& [params, reason] : cases) {
    auto r = layered::layered_fingerprint(GraphView::of(m.topology()), nullptr, params);
    ASSERT_FALSE(r.has_value()) << reason;
    EXPECT_EQ(r.error().message(), reason);
  }
}

TEST(LayeredFingerprint, LayersMasksAndCounts) {
  auto m = molecule("Cc1ccccc1O");
  const auto all = layered_fp(m.topology());
  EXPECT_GT(all.fingerprint.on_bit_count(), 0u);
  EXPECT_FALSE(all.atom_counts);

  LayeredFingerprintParams p;
  // These layer bits set nothing by themselves. The counters start at 5 and have one entry too
  // many, which shows that they come back untouched when no path sets a bit.
  p.layers = 0x40 | 0x80 | 0xFFFF0000u;
  p.atom_counts = std::vector<uint32_t>(m.topology().atom_count() + 1, 5);
  auto none = layered_fp(m.topology(), p);
  EXPECT_EQ(none.fingerprint.on_bit_count(), 0u);
  EXPECT_EQ(none.atom_counts, p.atom_counts);

  // Each layer alone sets bits that the full set holds.
  for (uint32_t layer : {0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u}) {
    p.layers = layer;
    p.atom_counts.reset();
    auto one = layered_fp(m.topology(), p);
    EXPECT_GT(one.fingerprint.on_bit_count(), 0u) << layer;
    EXPECT_TRUE(bits_within(one.fingerprint, all.fingerprint)) << layer;
  }

  p = {};
  // An all-clear mask suppresses every bit, and a path whose bits are suppressed does not raise
  // its atoms' counters either.
  p.set_only_bits = Fingerprint(2048);
  p.atom_counts = std::vector<uint32_t>(m.topology().atom_count(), 0);
  auto masked = layered_fp(m.topology(), p);
  EXPECT_EQ(masked.fingerprint.on_bit_count(), 0u);
  EXPECT_EQ(masked.atom_counts, p.atom_counts);
  // Masking with the unmasked result lets through just the bits that would be set anyway, so the
  // fingerprint must come back identical.
  p.set_only_bits = all.fingerprint;
  auto same = layered_fp(m.topology(), p);
  EXPECT_EQ(same.fingerprint, all.fingerprint);
  // Every atom lies on some path that set a bit; the extra entry is kept.
  for (uint32_t c : *same.atom_counts) EXPECT_GT(c, 0u);

  // Single and aromatic bonds share the bond-order code; double differs.
  LayeredFingerprintParams orders;
  orders.layers = 0x02;
  // One-bond paths keep ring size and path shape out of the comparison, so what differs is the
  // bond code.
  orders.max_path = 1;
  const auto single = layered_fp(molecule("C1CCCCC1").topology(), orders).fingerprint;
  EXPECT_EQ(layered_fp(molecule("c1ccccc1").topology(), orders).fingerprint, single);
  EXPECT_NE(layered_fp(molecule("C1=CCCCC1").topology(), orders).fingerprint, single);
}

TEST(LayeredFingerprint, CachedRingsGiveTheSameBits) {
  auto m = molecule("C1CC2CCC1CC2c1ccccc1");
  const rings::RingInfo* cached = m.derived_cache().valid_ring_info_a();
  ASSERT_NE(cached, nullptr);
  // Passing the cached rings may save work but must not alter bits. The pointer belongs to the
  // molecule's cache, so m has to outlive the call.
  EXPECT_EQ(layered_fp(m.topology(), {}, cached).fingerprint, layered_fp(m.topology()).fingerprint);
  // Linear paths from the whole molecule, with or without start atoms.
  LayeredFingerprintParams linear;
  linear.branched_paths = false;
  auto ethanol = layered_fp(molecule("CCO").topology(), linear);
  EXPECT_GT(ethanol.fingerprint.on_bit_count(), 0u);
  // Naming all three atoms as starts must at least reach the paths found without a selection, so
  // containment is tested and not equality.
  linear.from_atoms = std::vector<uint32_t>{0, 1, 2};
  EXPECT_TRUE(bits_within(ethanol.fingerprint, layered_fp(molecule("CCO").topology(), linear).fingerprint));
}

TEST(LayeredFingerprint, QueriesBlockOnlyTheLayersTheyCannotDescribe) {
  LayeredFingerprintParams p;
  // The lambda holds p by reference, so the layer assigned before each group of checks applies to
  // the calls after it.
  auto fp = [&](const char* smarts) {
    auto q = query(smarts);
    auto r = layered::layered_fingerprint(GraphView::of(q), nullptr, p);
    EXPECT_TRUE(r.has_value()) << smarts;
    return r->fingerprint;
  };
  // This layer does not need to know the element, so an atom list gives the same bits as a plain
  // carbon. The 0x04 layer does need it and sets none.
  p.layers = 0x01;
  const auto topology_only = fp("CC");
  EXPECT_EQ(fp("C[C,N]"), topology_only);
  p.layers = 0x04;
  EXPECT_EQ(fp("C[C,N]").on_bit_count(), 0u);
  p.layers = 0x02;
  // Single-or-aromatic can be described because both orders share one code. The any-bond and the
  // non-ring bond have no such single code, so the layer stays empty.
  EXPECT_GT(fp("C-,:C").on_bit_count(), 0u);
  EXPECT_EQ(fp("C~C").on_bit_count(), 0u);
  EXPECT_EQ(fp("C!@C").on_bit_count(), 0u);
}

}  // namespace
}  // namespace brevantis::fingerprints::topological
