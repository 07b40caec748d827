/*
 * Checks packed atom codes of small molecules, then the fingerprints built on them, mostly against
 * values worked out by hand from the bit layout. SMILES is parsed into a molecule, and the
 * fingerprint source taken from it feeds the code, invariant and fingerprint functions. The layers
 * share their numbers, such as 33, 34 and 97 for ethanol, so a change to the code layout also
 * shows in the Morgan and pair expectations. Error checks compare message texts, which fixes their
 * wording. The last test has no fixed values and compares molecules with reordered copies of
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "fingerprints/atom_pairs/atom_pair.hpp"
#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/features.hpp"
#include "fingerprints/invariants.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "../fingerprint_fixtures.hpp"
#include "operations/molecule.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "search/matcher.hpp"
#include "smarts/parse.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::fingerprints::atom_pairs {
namespace {

using operations::Molecule;

using testing::molecule;

// A failure is reported without ending the test, and whatever is in out is still returned, so
// callers check the size before indexing. The stereo perception has to be chosen on the source
// before the codes are computed.
std::vector<uint32_t> codes(const Molecule& m, AtomPairAtomInvGenerator settings = {}, bool legacy = true) {
  auto ctx = operations::fingerprint_source(m);
  ctx.use_legacy_stereo_perception = legacy;
  std::vector<uint32_t> out;
  auto ok = atom_pair::atom_pair_codes(settings.includeChirality, settings.topologicalTorsionCorrection, ctx, out);
  EXPECT_TRUE(ok.has_value()) << ok.error().message();
  return out;
}

// The expected values spell out the layout: branch count from bit 0, pi electrons from bit 3,
// element type from bit 5 and, on request, chirality from bit 9. Acetone's carbonyl carbon is 3 |
// 8 | 32 = 43. Types are table positions, not atomic numbers: carbon is 1, iodine 14.
TEST(AtomPairCodes, HandDerivedCodes) {
  struct Case {
    const char* smiles;
    size_t atom;
    uint32_t code;
    AtomPairAtomInvGenerator settings = {};
    // The methane cases need their written hydrogens kept: these give the carbon its degree of 4,
    // and the first one takes index 0.
    bool remove_hs = true;
  };
  // The torsion correction takes 2 from the finished code: methane's carbon drops from 36 to 34,
  // and the lone boron goes from 0 to 2^32 - 2.
  const Case cases[] = {
      {"[H]C([H])([H])[H]", 1, 4 | (1 << 5), {}, false},  // sp3 carbon of degree 4
      {"[H]C([H])([H])[H]", 0, 1 | (15 << 5), {}, false},  // hydrogen shares the last type
      {"c1ccccc1", 0, 2 | (1 << 3) | (1 << 5)},
      {"CC(=O)C", 1, 3 | (1 << 3) | (1 << 5)},
      {"CC#N", 1, 2 | (2 << 3) | (1 << 5)},
      {"CI", 1, 1 | (14 << 5)},
      {"C[Sn](C)(C)C", 1, 4 | (15 << 5)},
      {"[B]", 0, 4294967294u, {false, true}},  // the correction wraps below zero
      {"[H]C([H])([H])[H]", 1, 34, {false, true}, false},
      {"F[C@](Cl)(Br)I", 1, 4 | (1 << 5) | (2 << 9), {true, false}},
      {"F[C@@](Cl)(Br)I", 1, 4 | (1 << 5) | (1 << 9), {true, false}},
      {"F[C@@](Cl)(Br)I", 1, 4 | (1 << 5), {false, false}},
  };
  for (const Case& c : cases) {
    auto m = molecule(c.smiles, c.remove_hs);
    // Labels come from the labeller when stored ones are not to be trusted.
    auto got = codes(m, c.settings, !c.settings.includeChirality);
    ASSERT_GT(got.size(), c.atom);
    EXPECT_EQ(got[c.atom], c.code) << c.smiles;
  }
}

// Decoding turns the type position back into an atomic number. The shared last type cannot be
// undone, so tin reads back as 0.
TEST(AtomPairCodes, DecodeReadsBackWhatTheWriterWrote) {
  struct Case {
    const char* smiles;
    size_t atom;
    atom_pair_layout::AtomCodeFields fields;
    bool chirality = false;
  };
  const Case cases[] = {
      {"CC(=O)C", 1, {3, 1, 6, 0}},
      {"CC#N", 2, {1, 2, 7, 0}},
      {"c1ccsc1", 3, {2, 1, 16, 0}},
      {"C[Sn](C)(C)C", 1, {4, 0, 0, 0}},  // an element without a type of its own
      {"F[C@](Cl)(Br)I", 1, {4, 0, 6, 2}, true},
      {"F[C@@](Cl)(Br)I", 1, {4, 0, 6, 1}, true},
  };
  for (const Case& c : cases) {
    // The torsion correction stays off because it would alter the branch field read back here: 43
    // - 2 = 41 would decode as one branch instead of three.
    auto got = codes(molecule(c.smiles), {c.chirality, false}, !c.chirality);
    ASSERT_GT(got.size(), c.atom);
    const auto fields = atom_pair_layout::decode_atom_code(got[c.atom]);
    EXPECT_EQ(fields.branch_count, c.fields.branch_count) << c.smiles;
    EXPECT_EQ(fields.pi_electrons, c.fields.pi_electrons) << c.smiles;
    EXPECT_EQ(fields.atomic_number, c.fields.atomic_number) << c.smiles;
    EXPECT_EQ(fields.chirality, c.fields.chirality) << c.smiles;
  }
  // Bits past the chirality field are never read.
  EXPECT_EQ(atom_pair_layout::decode_atom_code((uint64_t{1} << 40) | 42).atomic_number, 6u);
}

TEST(AtomPairCodes, BranchAndPiWrapAndCheckedInput) {
  auto m = molecule("CC(=O)C");
  auto ctx = operations::fingerprint_source(m);
  // The prepared molecule is assembled by hand to call atom_code directly, where the explicit
  // valence is an argument of its own and can be withheld.
  PreparedFingerprintMolecule prepared{std::nullopt, std::nullopt, ctx.topology, ctx.properties};
  atom_code::AtomCodeOptions options;
  // The methyl has degree 1, and 1 - 5 in unsigned arithmetic is 4294967292. Its low three bits
  // are 100, yet the expected branch field is 0, so plain masking would fail here. The value is a
  // multiple of 7, the largest three-bit number.
  options.branch_subtract = 5;
  EXPECT_EQ(*atom_code::atom_code(prepared, 0, atom_pair::cached_explicit_valence(ctx.valences, 0), options),
            1u << 5);
  // The carbonyl carbon needs its explicit valence; the methyl, being sp3, does not.
  auto missing = atom_code::atom_code(prepared, 1, std::nullopt, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "getValence(ValenceType::EXPLICIT) called without call to calcExplicitValence()");
  EXPECT_TRUE(atom_code::atom_code(prepared, 0, std::nullopt, {}).has_value());
  // Acetone has atoms 0 to 3, so 4 is the first index past the end. A valence is passed so that
  // its absence cannot be the cause.
  auto out = atom_code::atom_code(prepared, 4, 0, {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "atom 4 is out of range for 4 atoms");
}

// An invariant is a bit mask with one bit per matching feature pattern. Phenol's oxygen matches
// patterns 0 and 1, giving 3, and its ring carbons pattern 2, giving 4. The methyl of acetic acid
// matches none and gets 0.
TEST(FeatureInvariants, PhenolAndMorganOnFeatures) {
  auto phenol = molecule("Oc1ccccc1");
  auto ctx = operations::fingerprint_source(phenol);
  std::vector<uint32_t> out;
  ASSERT_TRUE(invariants::feature_invariants(*ctx.topology, ctx.rings, ctx.valences, out));
  EXPECT_EQ(out, (std::vector<uint32_t>{3, 4, 4, 4, 4, 4, 4}));
  auto acid = molecule("CC(=O)O");
  // The same output vector is passed again, so the call must replace its contents: phenol left
  // seven values and the acid has four.
  ctx = operations::fingerprint_source(acid);
  ASSERT_TRUE(invariants::feature_invariants(*ctx.topology, ctx.rings, ctx.valences, out));
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 32, 2, 1}));

  // Radius 0 environments are the invariants themselves.
  morgan::MorganFingerprintParams p;
  p.generator.radius = 0;
  p.invariants = morgan::MorganInvariants::Features;
  auto counts = operations::fingerprint_morgan_sparse_count_with_params(phenol, p);
  ASSERT_TRUE(counts.has_value()) << counts.error().message();
  // The id is the invariant and the count is the number of atoms carrying it: one oxygen with 3,
  // six ring carbons with 4.
  EXPECT_EQ(counts->entries(), (std::map<uint64_t, int32_t>{{3, 1}, {4, 6}}));

  // The caller's patterns replace the built-in ones, bit by bit in list order.
  p.feature_patterns = std::vector{*smarts::from_smarts("[#8]"), *smarts::from_smarts("c")};
  counts = operations::fingerprint_morgan_sparse_count_with_params(phenol, p);
  ASSERT_TRUE(counts.has_value()) << counts.error().message();
  EXPECT_EQ(counts->entries(), (std::map<uint64_t, int32_t>{{1, 1}, {2, 6}}));
  // A 33rd pattern would need bit 32 of a 32-bit mask, so the run is refused with an error.
  p.feature_patterns = std::vector<model::query::QueryGraph>(33, *smarts::from_smarts("c"));
  EXPECT_EQ(operations::fingerprint_morgan_sparse_count_with_params(phenol, p).error().message(),
            "Morgan generation failed: Morgan fingerprint error: undefined signed arithmetic at "
            "FingerprintUtil::getFeatureInvariants (1 << i) (Brevantis safety boundary on a C++-undefined operation)");
}

// Radius 0 environments are the invariants themselves.
TEST(MorganOnAtomPairCodes, RadiusZeroGivesTheCodes) {
  auto ethanol = molecule("CCO");
  morgan::MorganArguments args;
  args.radius = 0;
  args.atomInvariants.kind = morgan::AtomInvariantsKind::AtomPair;
  // The correction turns ethanol's codes 33, 34 and 97 into 31, 32 and 95.
  args.atomInvariants.topologicalTorsionCorrection = true;
  auto counts = morgan::MorganGenerator::getSparseCountFingerprint(args, operations::fingerprint_source(ethanol), {}, nullptr);
  ASSERT_TRUE(counts.has_value()) << counts.error().message();
  EXPECT_EQ(counts->entries(), (std::map<uint64_t, int32_t>{{31, 1}, {32, 1}, {95, 1}}));
}

TEST(FeatureInvariants, AtMostThirtyTwoPatterns) {
  auto m = molecule("CO");
  auto ctx = operations::fingerprint_source(m);
  std::vector<search::CompiledQuery> patterns;
  for (int i = 0; i < 33; ++i) patterns.push_back(search::matcher::compute_matching_order(*smarts::from_smarts("[#6]")));
  std::vector<uint32_t> out;
  // Thirty-two patterns are the longest list accepted: the carbon matches each one and fills bits
  // 0 to 31, while the oxygen stays at 0. The span only views the vector, which must stay alive
  // and unchanged during the call.
  ASSERT_TRUE(invariants::feature_invariants_with_patterns(std::span(patterns).first(32), *ctx.topology, ctx.rings,
                                                           ctx.valences, out));
  EXPECT_EQ(out, (std::vector<uint32_t>{0xffffffffu, 0}));
  auto r = invariants::feature_invariants_with_patterns(patterns, *ctx.topology, ctx.rings, ctx.valences, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "Morgan fingerprint error: undefined signed arithmetic at FingerprintUtil::getFeatureInvariants (1 << i) "
            "(Brevantis safety boundary on a C++-undefined operation)");
}

// Ethanol's codes are 33, 34 and 97 (two carbons of degree 1 and 2, an
// oxygen of degree 1): three pairs, packed distance | lo << 5 | hi << 14.
TEST(AtomPairFingerprint, UnfoldedIdsOfEthanol) {
  auto ethanol = molecule("CCO");
  AtomPairFingerprintParams p;
  auto counts = fingerprint_atom_pair_sparse_count(operations::fingerprint_source(ethanol), p);
  ASSERT_TRUE(counts.has_value()) << counts.error().message();
  // The lower code goes to bit 5 and the higher to bit 14, so a pair has one id whichever end
  // comes first. c01 is 1 + 1056 + 557056 = 558113.
  const uint64_t c01 = 1 | (33 << 5) | (34 << 14), c12 = 1 | (34 << 5) | (97 << 14), c02 = 2 | (33 << 5) | (97 << 14);
  // Five bits of distance and nine for each code make 23 bits, and 2^23 = 8388608.
  EXPECT_EQ(counts->length(), 8388608u);
  EXPECT_EQ(counts->entries(), (std::map<uint64_t, int32_t>{{c01, 1}, {c12, 1}, {c02, 1}}));

  // One listed end is enough to keep a pair: atom 0 keeps c01 and c02, and c12 drops out.
  p.from_atoms = std::vector<uint32_t>{0};
  EXPECT_EQ(fingerprint_atom_pair_sparse_count(operations::fingerprint_source(ethanol), p)->entries(),
            (std::map<uint64_t, int32_t>{{c01, 1}, {c02, 1}}));
  p.from_atoms.reset();
  // Both bounds are inclusive, so equal bounds of 2 keep the pair at exactly that distance.
  p.generator.min_distance = 2;
  p.generator.max_distance = 2;
  EXPECT_EQ(fingerprint_atom_pair_sparse_count(operations::fingerprint_source(ethanol), p)->entries(),
            (std::map<uint64_t, int32_t>{{c02, 1}}));
  p = {};
  // Ignoring every atom is a valid request that yields an empty fingerprint, not an error.
  p.ignore_atoms = std::vector<uint32_t>{0, 1, 2};
  EXPECT_EQ(fingerprint_atom_pair(operations::fingerprint_source(ethanol), p)->on_bit_count(), 0u);
  p = {};
  // Chirality adds two bits to each code: 5 + 11 + 11 = 27, and 2^27 = 134217728.
  p.generator.include_chirality = true;
  EXPECT_EQ(fingerprint_atom_pair_sparse_count(operations::fingerprint_source(ethanol), p)->length(), 134217728u);
}

TEST(AtomPairFingerprint, FoldedPairsAndBitInformation) {
  auto ethanol = molecule("CCO");
  AtomPairFingerprintParams p;
  p.generator.count_simulation = false;
  FingerprintAdditionalOutput out;
  out.allocate_bit_info_map();
  out.allocate_atom_counts();
  auto fp = fingerprint_atom_pair(operations::fingerprint_source(ethanol), p, &out);
  ASSERT_TRUE(fp.has_value());
  // Folded ids are hashed, not packed: lower code, distance and higher code are combined in that
  // order from seed 0, then reduced modulo the 2048 bits.
  const uint32_t h01 = hash_combine(hash_combine(hash_combine(0, 33), 1), 34);
  EXPECT_TRUE(fp->get_bit(h01 % 2048));
  EXPECT_EQ(fp->on_bit_count(), 3u);
  EXPECT_EQ((*out.bitInfoMap)[h01 % 2048], (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  // Each atom is an end of two of the three pairs.
  EXPECT_EQ(*out.atomCounts, (std::vector<uint32_t>{2, 2, 2}));
  // Count simulation sets one bit per reached bound: a feature seen once sets the first.
  p.generator.count_simulation = true;
  EXPECT_EQ(fingerprint_atom_pair(operations::fingerprint_source(ethanol), p)->on_bit_count(), 3u);
  p.generator.bits_per_feature = 3;
  auto counts = fingerprint_atom_pair_count(operations::fingerprint_source(ethanol), p);
  int32_t total = 0;
  // Three pairs with three ids each give 9. Adding up the counts keeps that total even if two ids
  // coincide.
  for (const auto& [id, count] : counts->entries()) total += count;
  EXPECT_EQ(total, 9);
}

TEST(AtomPairFingerprint, Errors) {
  struct Case {
    const char* smiles;
    AtomPairFingerprintParams params;
    int output;  // 0 bits, 1 unfolded counts
    const char* message;
  };
  auto with = [](auto edit) {
    AtomPairFingerprintParams p;
    edit(p);
    return p;
  };
  // The second row breaks two settings at once and expects the message about bounds, which fixes
  // the order of those two checks.
  const Case cases[] = {
      {"CCO", with([](auto& p) { p.generator.min_distance = 5, p.generator.max_distance = 4; }), 0,
       "AtomPair generation failed: pre-condition violation: bad distances provided"},
      {"CCO", with([](auto& p) { p.generator.count_bounds = std::vector<uint32_t>{}, p.generator.bits_per_feature = 0; }),
       0, "AtomPair generation failed: pre-condition violation: bad count bounds provided"},
      {"CCO", with([](auto& p) { p.generator.bits_per_feature = 0; }), 0,
       "AtomPair generation failed: pre-condition violation: numBitsPerFeature must be >0"},
      {"C.C", with([](auto& p) { p.generator.max_distance = 100000000; }), 1,
       "AtomPair generation failed: pre-condition violation: dist too long"},
      {"CCO", with([](auto& p) { p.custom_atom_invariants = std::vector<uint32_t>{1, 2}; }), 0,
       "AtomPair generation failed: bad atom invariants size"},
      {"CCO", with([](auto& p) { p.from_atoms = std::vector<uint32_t>{3}; }), 0,
       "AtomPair generation failed: invalid fingerprint arguments: atom selection contains an atom index outside the "
       "molecule"},
      {"CCO", with([](auto& p) { p.generator.use_2d = false; }), 0, nullptr},
  };
  for (const Case& c : cases) {
    auto m = molecule(c.smiles);
    const auto source = operations::fingerprint_source(m);
    // Stays empty on success, which matches neither an expected text nor the prefix, so a run that
    // wrongly succeeds fails the test.
    std::string message;
    if (c.output == 0) {
      auto r = fingerprint_atom_pair(source, c.params);
      if (!r) message = r.error().message();
    } else {
      auto r = fingerprint_atom_pair_sparse_count(source, c.params);
      if (!r) message = r.error().message();
    }
    // A null message means that only the prefix is checked and the rest of the text is left open.
    if (c.message == nullptr) {
      EXPECT_TRUE(message.starts_with("AtomPair generation failed: ")) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
  // Pairs across fragments are hashed at their sentinel distance.
  auto two = molecule("C.C");
  AtomPairFingerprintParams far;
  // The limit must reach the sentinel for the pair to be counted. Unfolded output rejects the same
  // input above, since a packed id has five bits for the distance, at most 31, while a hash takes
  // any value.
  far.generator.max_distance = 100000000;
  EXPECT_EQ(fingerprint_atom_pair_count(operations::fingerprint_source(two), far)->entries().size(), 1u);
  auto ethanol = molecule("CCO");
  // Built from a topology alone, the molecule has no valences and fails in preparation, before
  // generation starts.
  auto unprepared = fingerprint_atom_pair(
      operations::fingerprint_source(Molecule::from_owned_parts(ethanol.topology().clone(), {}, {})), {});
  ASSERT_FALSE(unprepared.has_value());
  EXPECT_EQ(unprepared.error().message(),
            "AtomPair preparation failed: Fingerprint preparation requires a valid prepared valence assignment");
}

// The same molecule written from another root atom and read back has its
// atoms in another order; its fingerprints must not change.
TEST(AtomPairFingerprint, IndependentOfAtomOrder) {
  const auto lines = testing::muv_lines(300);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    auto m = molecule(line);
    smiles::SmilesWriteParams w;
    w.canonical = false;
    // Varies the root from line to line: for k = 1 and 20 atoms it is 7919 % 20 = 19. The modulo
    // needs a molecule with at least one atom.
    w.rooted_at_atom = (k * 7919) % m.topology().atom_count();
    auto shuffled = molecule(*m.to_smiles_with_params(w));
    const AtomPairFingerprintParams p;
    // Unfolded counts are compared because folding could put different pairs on one bit and hide a
    // difference.
    auto a = fingerprint_atom_pair_sparse_count(operations::fingerprint_source(m), p);
    auto b = fingerprint_atom_pair_sparse_count(operations::fingerprint_source(shuffled), p);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(*a, *b) << line;
  }
}

}  // namespace
}  // namespace brevantis::fingerprints::atom_pairs
