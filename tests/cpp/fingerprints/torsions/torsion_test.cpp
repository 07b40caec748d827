/*
 * Checks topological torsion fingerprints from the packing of atom codes up to the generator and
 * the legacy functions. Expected values are built by hand with packed from the atom codes of small
 * alkanes and rings, then compared with sparse counts, folded bits and ids. The generator tests
 * also cover what its settings views share with it: a change through one view shows in the others,
 * and an exception thrown during an edit makes later use fail. Bulk calls are compared with single
 * calls, and random molecules are rewritten to show that atom order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "fingerprints/torsions/torsion.hpp"
#include "fingerprints/torsions/torsion_generator.hpp"
#include "fingerprints/torsions/torsion_legacy.hpp"
#include "../fingerprint_fixtures.hpp"
#include "operations/molecule.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::fingerprints::torsions {
namespace {

using operations::Molecule;
using Counts = std::map<uint64_t, int32_t>;

using testing::molecule;

// Builds the expected code of a four-atom path: 9 bits per atom with the first atom lowest, 36
// bits in total. Codes must stay below 512, since nothing is masked: packed(1, 2, 0, 0) is 1 + 2 *
// 512 = 1025.
uint64_t packed(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a | (b << 9) | (c << 18) | (d << 27); }

TEST(TorsionCodes, OrientationPackingAndHash) {
  using V = std::vector<uint32_t>;
  // A path reads the same from both ends, so the smaller direction is packed. Here 5 is above 3 at
  // the ends, and the path is reversed.
  EXPECT_EQ(*packed_codes::pack_torsion_code(V{5, 1, 1, 3}, false), packed(3, 1, 1, 5));
  EXPECT_EQ(*packed_codes::pack_torsion_code(V{2, 7, 7, 2}, false), packed(2, 7, 7, 2));
  // The ends are equal, so the next pair inward decides: 9 is above 4 and the path is reversed.
  EXPECT_EQ(*packed_codes::pack_torsion_code(V{1, 9, 4, 1}, false), packed(1, 4, 9, 1));
  // The flag widens an atom's field from 9 to 11 bits, which puts the second code at bit 11.
  EXPECT_EQ(*packed_codes::pack_torsion_code(V{1, 2}, true), 1u | (2u << 11));
  EXPECT_EQ(packed_codes::pack_torsion_code(V{}, false).error().message(),
            "invalid fingerprint arguments: empty topological torsion code path is undefined in pinned source");
  // The shift of the last atom sets the limit. Eight codes of 9 bits end with a shift of 63, which
  // is allowed, while seven codes of 11 bits would need 66.
  EXPECT_TRUE(packed_codes::pack_torsion_code(V(8, 1), false).has_value());
  EXPECT_EQ(packed_codes::pack_torsion_code(V(7, 1), true).error().message(),
            "invalid fingerprint arguments: topological torsion code executes a shift outside source uint64 width");
  EXPECT_EQ(packed_codes::canonical_torsion_code(V{0}), 2654435769u);
  // The hashed form picks a direction too, so a path and its reverse agree, while a change in one
  // inner code alters the hash.
  EXPECT_EQ(packed_codes::canonical_torsion_code(V{9, 4}), packed_codes::canonical_torsion_code(V{4, 9}));
  EXPECT_NE(packed_codes::canonical_torsion_code(V{1, 9, 4, 1}), packed_codes::canonical_torsion_code(V{1, 9, 5, 1}));
}

// Corrected codes: a methyl carbon 31, a chain or ring CH2 32; end atoms
// count one more.
TEST(TorsionFingerprint, HandDerivedPaths) {
  struct Case {
    const char* smiles;
    Counts counts;
    uint32_t atoms = 4;
  };
  // In butane the methyl ends give 31 + 1 = 32 and the inner CH2 are 32, so the four codes are
  // equal. In pentane one end of each torsion is a CH2, giving 33, and the two torsions share one
  // code.
  const Case cases[] = {
      {"CCCC", {{packed(32, 32, 32, 32), 1}}},
      {"CCC", {}},
      {"C1CC1", {{packed(33, 32, 32, 33), 1}}},  // a path may close onto its first atom
      {"CCCCC", {{packed(32, 32, 32, 33), 2}}},  // read from the methyl end both times
      {"C1CCC1", {}, 5},  // (a, b, c, d, a) is kept; every 4-ring path is that
  };
  for (const Case& c : cases) {
    TopologicalTorsionFingerprintParams p;
    p.generator.torsion_atom_count = c.atoms;
    auto counts = fingerprint_topological_torsion_sparse_count(operations::fingerprint_source(molecule(c.smiles)), p);
    ASSERT_TRUE(counts.has_value()) << counts.error().message();
    // The packed helper handles four atoms, so the five-atom ring is checked through its number of
    // entries and its count instead of its code.
    if (c.atoms == 4) {
      EXPECT_EQ(counts->entries(), c.counts) << c.smiles;
      // The length is the size of the code space, four atoms times 9 bits, and does not depend on
      // the molecule.
      EXPECT_EQ(counts->length(), uint64_t{1} << 36);
    } else {
      ASSERT_EQ(counts->entries().size(), 1u) << c.smiles;
      EXPECT_EQ(counts->entries().begin()->second, 1);
    }
  }
}

TEST(TorsionFingerprint, SelectionsBitInformationAndFolding) {
  auto pentane = molecule("CCCCC");
  const auto source = operations::fingerprint_source(pentane);
  TopologicalTorsionFingerprintParams p;
  // Atom 0 is the end of one torsion. An empty selection, tested next, means no start atoms and
  // gives nothing, unlike an absent one.
  p.from_atoms = std::vector<uint32_t>{0};
  EXPECT_EQ(fingerprint_topological_torsion_sparse_count(source, p)->entries().size(), 1u);
  p.from_atoms = std::vector<uint32_t>{};
  EXPECT_TRUE(fingerprint_topological_torsion_sparse_count(source, p)->entries().empty());
  p.from_atoms.reset();
  // For ignored atoms an empty list excludes nothing, so both torsions remain. Ignoring atom 4
  // then removes the torsion 1-2-3-4 and leaves a count of one.
  p.ignore_atoms = std::vector<uint32_t>{};
  EXPECT_EQ(fingerprint_topological_torsion_sparse_count(source, p)->entries().begin()->second, 2);
  p.ignore_atoms = std::vector<uint32_t>{4};
  EXPECT_EQ(fingerprint_topological_torsion_sparse_count(source, p)->entries().begin()->second, 1);
  p.ignore_atoms.reset();

  FingerprintAdditionalOutput out;
  // The outputs wanted are allocated before the call that fills them.
  out.allocate_bit_paths();
  out.allocate_atom_counts();
  // Without count simulation a torsion sets the bit of its hash modulo 2048, so both torsions fall
  // on one bit and the repeat shows in the bit paths.
  p.generator.count_simulation = false;
  auto fp = fingerprint_topological_torsion(source, p, &out);
  ASSERT_TRUE(fp.has_value());
  const uint32_t bit = packed_codes::canonical_torsion_code(std::vector<uint32_t>{32, 32, 32, 33}) % 2048;
  EXPECT_EQ(fp->get_on_bits(), std::vector<uint32_t>{bit});
  EXPECT_EQ((*out.bitPaths)[bit].size(), 2u);
  // The torsions are 0-1-2-3 and 1-2-3-4, so the three middle atoms are counted twice and the end
  // atoms once.
  EXPECT_EQ(*out.atomCounts, (std::vector<uint32_t>{1, 2, 2, 2, 1}));
  // Two occurrences reach the second count bound.
  p.generator.count_simulation = true;
  fp = fingerprint_topological_torsion(source, p);
  // Count simulation gives a code a block of four bits, so the hash picks one of 2048 / 4 = 512
  // blocks. For a bit of 700 the block is 188, and a count of two sets bits 752 and 753.
  EXPECT_EQ(fp->get_on_bits(), (std::vector<uint32_t>{(bit % 512) * 4, (bit % 512) * 4 + 1}));
}

TEST(TorsionFingerprint, Errors) {
  auto butane = molecule("CCCC");
  const auto source = operations::fingerprint_source(butane);
  const std::string prefix = "Topological Torsion generation failed: ";
  TopologicalTorsionFingerprintParams p;
  // Butane has atoms 0 to 3, so 4 is the first index outside it.
  p.from_atoms = std::vector<uint32_t>{4};
  EXPECT_EQ(fingerprint_topological_torsion(source, p).error().message(),
            prefix + "invalid fingerprint arguments: atom selection contains an atom index outside the molecule");
  p = {};
  p.custom_atom_invariants = std::vector<uint32_t>{1, 2, 3};
  EXPECT_EQ(fingerprint_topological_torsion(source, p).error().message(),
            prefix + "invalid fingerprint arguments: bad atom invariants size");
  p = {};
  // Eight atoms of 9 bits would need a result size of 2 to the power 72. The folded call below
  // accepts the same setting because its size is given by fp_size.
  p.generator.torsion_atom_count = 8;
  EXPECT_EQ(fingerprint_topological_torsion_sparse(source, p).error().message(),
            prefix + "invalid fingerprint arguments: topological torsion result-size shift must be less than 64 bits");
  EXPECT_TRUE(fingerprint_topological_torsion(source, p).has_value());
  p = {};
  // Both settings are wrong at once to pin the order of the checks: the bounds are reported first.
  // With count simulation off the bounds no longer matter, and the zero bits per feature is
  // reported.
  p.generator.count_bounds = std::vector<uint32_t>{};
  p.generator.bits_per_feature = 0;
  EXPECT_EQ(fingerprint_topological_torsion(source, p).error().message(),
            prefix + "pre-condition violation: bad count bounds provided");
  p.generator.count_simulation = false;
  EXPECT_EQ(fingerprint_topological_torsion(source, p).error().message(),
            prefix + "pre-condition violation: numBitsPerFeature must be >0");
  p = {};
  // The default has four count bounds, and the fingerprint must be larger than that, so 4 is
  // refused and 5 is the smallest size accepted.
  p.generator.fp_size = 4;
  EXPECT_EQ(fingerprint_topological_torsion(source, p).error().message(),
            prefix + "invalid fingerprint arguments: Count bounds size is >= fingerprint size");
  p.generator.fp_size = 5;
  EXPECT_TRUE(fingerprint_topological_torsion(source, p).has_value());
}

TEST(TorsionGenerator, DescriptionAndLiveSettings) {
  auto generator = TopologicalTorsionFingerprintGenerator::new_();
  ASSERT_TRUE(generator.has_value());
  EXPECT_EQ(generator->info_string(),
            "Common arguments : countSimulation=1 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
            "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0 --- TopologicalTorsionEnvGenerator "
            "--- AtomPairInvariantGenerator topologicalTorsionCorrection=1 --- No bond invariants generator");
  // Both views refer to the generator's own settings and are not copies. Values set through one
  // show up in the other and in the generator's description.
  auto view = generator->settings();
  auto other = generator->settings();
  view.set_torsion_atom_count(5);
  view.set_fp_size(1024);
  EXPECT_EQ(other.params()->torsionAtomCount, 5u);
  EXPECT_EQ(other.params()->common.fpSize, 1024u);
  EXPECT_NE(generator->info_string()->find("fpSize=1024"), std::string::npos);
  // A zero set through a view does not make the next fingerprint fail, whereas constructing a
  // generator with the same zero, at the end of this test, is refused.
  view.set_bits_per_feature(0);
  auto butane = molecule("CCCC");
  EXPECT_TRUE(generator->fingerprint(operations::fingerprint_source(butane)).has_value());
  // Empty bounds stop the bit fingerprint, which needs them to turn counts into bits. The count
  // fingerprint does not use them and still succeeds.
  view.set_count_bounds({});
  EXPECT_EQ(generator->fingerprint(operations::fingerprint_source(butane)).error().message(),
            "Topological Torsion generation failed: invalid fingerprint arguments: Count bounds are empty");
  EXPECT_TRUE(generator->count_fingerprint(operations::fingerprint_source(butane)).has_value());

  auto uncorrected = TopologicalTorsionFingerprintGenerator::new_({}, AtomPairAtomInvGenerator{false, false});
  EXPECT_NE(uncorrected->info_string()->find("topologicalTorsionCorrection=0"), std::string::npos);
  TopologicalTorsionArguments bad;
  bad.common.numBitsPerFeature = 0;
  EXPECT_EQ(TopologicalTorsionFingerprintGenerator::new_(bad).error().message(),
            "pre-condition violation: numBitsPerFeature must be >0");
}

// An exception escaping while the shared settings are locked poisons them
// for the generator and every view; the molecule's own faults come first.
TEST(TorsionGenerator, AnEscapingExceptionPoisonsTheSettings) {
  auto generator = TopologicalTorsionFingerprintGenerator::new_();
  ASSERT_TRUE(generator);
  auto view = generator->settings();
  const auto butane = molecule("CCCC");
  const FingerprintSource source = operations::fingerprint_source(butane);
  // The callback runs while the settings are locked. The exception passes through edit to the
  // caller, and the lock stays marked as poisoned afterwards.
  EXPECT_THROW((void)view.edit([](TorsionRunArguments&) { throw std::runtime_error("fault"); }), std::runtime_error);

  const std::string poisoned = "Topological Torsion generator state lock was poisoned";
  // Reads, writes, the description and fingerprint calls all report the poisoned state as an error
  // value, and none of them throws.
  EXPECT_EQ(view.params().error().message(), poisoned);
  EXPECT_EQ(view.set_fp_size(64).error().message(), poisoned);
  EXPECT_EQ(generator->info_string().error().message(), poisoned);
  EXPECT_EQ(generator->fingerprint(source).error().message(), "Topological Torsion generation failed: " + poisoned);
  const FingerprintSource* entries[] = {&source};
  EXPECT_EQ(generator->sparse_counts(entries, 1).error().message(),
            "Topological Torsion generation failed: " + poisoned);
  // A molecule put together from a bare topology has no valence assignment, so it cannot be
  // prepared for fingerprinting.
  auto unprepared = Molecule::from_owned_parts(butane.topology().clone(), {}, {});
  const std::string unprepared_message =
      "Topological Torsion preparation failed: Fingerprint preparation requires a valid prepared valence "
      "assignment";
  const FingerprintSource unprepared_source = operations::fingerprint_source(unprepared);
  EXPECT_EQ(generator->fingerprint(unprepared_source).error().message(), unprepared_message);
  // The poisoned lock would fail any of these entries, yet the answer is the preparation error of
  // the last one. Preparation therefore covers the batch before the settings are locked, and the
  // null entry raises no error of its own.
  const FingerprintSource* mixed[] = {&source, nullptr, &unprepared_source};
  // The same error must come back from the serial and the threaded run.
  for (int32_t threads : {1, 2}) {
    EXPECT_EQ(generator->fingerprints(mixed, threads).error().message(), unprepared_message) << threads;
    EXPECT_EQ(generator->sparse_counts(mixed, threads).error().message(), unprepared_message) << threads;
  }
}

TEST(TorsionGenerator, BulkEqualsSingleInInputOrder) {
  std::vector<Molecule> molecules;
  for (const std::string& line : testing::muv_lines(150)) molecules.push_back(molecule(line));
  std::vector<FingerprintSource> sources;
  for (const auto& m : molecules) sources.push_back(operations::fingerprint_source(m));
  std::vector<const FingerprintSource*> entries;
  // Pointers are taken after the sources vector is complete, because further growth could move its
  // elements and leave the pointers dangling.
  for (const auto& s : sources) entries.push_back(&s);
  auto generator = TopologicalTorsionFingerprintGenerator::new_();
  for (int32_t threads : {1, 3, 0}) {
    auto bits = generator->fingerprints(entries, threads);
    auto counts = generator->sparse_counts(entries, threads);
    ASSERT_TRUE(bits.has_value() && counts.has_value());
    for (size_t i = 0; i < entries.size(); ++i) {
      // Result i must belong to entry i whatever thread computed it. The outer dereference opens
      // the batch result, the inner one its single entry.
      EXPECT_EQ(*(*bits)[i], *fingerprint_topological_torsion(sources[i], {})) << i;
      EXPECT_EQ(*(*counts)[i], *fingerprint_topological_torsion_sparse_count(sources[i], {})) << i;
    }
  }
}

// The path round a three-membered ring is enumerated once, from an atom
// the atom order picks, and its codes depend on that atom; such molecules
// are left out.
TEST(TorsionFingerprint, IndependentOfAtomOrder) {
  const auto lines = testing::muv_lines(300);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    auto m = molecule(line);
    const auto* rings = operations::fingerprint_source(m).rings;
    bool three_ring = false;
    // Closing a three-membered ring uses one atom as both ends, and an end atom's code is one
    // higher. With unlike atoms in the ring, the choice of that atom therefore changes the code.
    for (size_t a = 0; a < m.topology().atom_count(); ++a) three_ring = three_ring || rings->is_atom_in_ring_of_size(a, 3);
    if (three_ring) continue;
    smiles::SmilesWriteParams w;
    w.canonical = false;
    // The start atom changes from molecule to molecule, and the modulo keeps it in range. Reading
    // the string back gives the same molecule with its atoms renumbered.
    w.rooted_at_atom = (k * 7919) % m.topology().atom_count();
    auto shuffled = molecule(*m.to_smiles_with_params(w));
    auto a = fingerprint_topological_torsion_sparse_count(operations::fingerprint_source(m), {});
    auto b = fingerprint_topological_torsion_sparse_count(operations::fingerprint_source(shuffled), {});
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(*a, *b) << line;
  }
}

TEST(LegacyTorsion, BlocksCountsAndIds) {
  // Hexane: two torsions end at a methyl, the middle one at two CH2.
  auto hexane = molecule("CCCCCC");
  const auto source = operations::fingerprint_source(hexane);
  // The outer torsions have a methyl at one end, 31 + 1 = 32, and a CH2 at the other, 32 + 1 = 33.
  // The inner one has a CH2 at both ends.
  const uint64_t outer = packed(32, 32, 32, 33), inner = packed(33, 32, 32, 33);
  LegacyTopologicalTorsionParams p;
  auto unhashed = fingerprint_topological_torsion_sparse_count_legacy(source, p);
  ASSERT_TRUE(unhashed.has_value());
  // The legacy length is one less than the 2^36 that the sparse count above reports for the same
  // codes.
  EXPECT_EQ(unhashed->length(), (uint64_t{1} << 36) - 1);
  EXPECT_EQ(unhashed->entries(), (Counts{{outer, 2}, {inner, 1}}));
  // Ids are listed once per torsion, repeats included, in ascending order. The outer code is
  // smaller because the two differ just in the lowest field, 32 against 33.
  EXPECT_EQ(*topological_torsion_ids(source, 4), (std::vector<uint64_t>{outer, outer, inner}));

  // Four bits per block fill at counts 1, 2, 4, 8; three bits at counts above 0, 1, 2.
  p.fp_size = 512;
  auto blocks = fingerprint_topological_torsion_count_legacy(source, p);
  ASSERT_EQ(blocks->entries().size(), 2u);
  p.fp_size = 2048;
  for (uint32_t width : {4u, 3u}) {
    p.bits_per_entry = width;
    LegacyTopologicalTorsionParams hashed = p;
    // The bit vector is split into whole blocks, so the matching count fingerprint has as many
    // entries as there are blocks: 512 for width 4 and 682 for width 3, where two bits are left
    // over.
    hashed.fp_size = 2048 / width;
    const auto blocks_of_width = *fingerprint_topological_torsion_count_legacy(source, hashed);
    std::vector<uint32_t> expected;
    for (const auto& [block, count] : blocks_of_width.entries()) {
      // Filling one bit per occurrence matches both rules just because the counts here are 1 and
      // 2. At width 4 a count of three would still fill two bits. A count of 2 in block 10 gives
      // bits 40 and 41 at width 4, and 30 and 31 at width 3.
      for (int32_t j = 0; j < count; ++j) expected.push_back(static_cast<uint32_t>(block * width + j));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fingerprint_topological_torsion_legacy(source, p)->get_on_bits(), expected) << width;
  }

  const std::string prefix = "Topological Torsion generation failed: ";
  struct Case {
    uint32_t fp_size, bits_per_entry;
    const char* message;
  };
  // Three bits cannot hold one block of four, and a width of zero leaves the number of blocks
  // undefined, so both are refused before any hashing result is returned.
  for (const Case& c : {Case{3, 4, "invalid fingerprint arguments: legacy topological torsion bit vector requires at "
                                   "least one complete entry block"},
                        Case{2048, 0, "invalid fingerprint arguments: legacy topological torsion nBitsPerEntry must be "
                                      "greater than zero"}}) {
    LegacyTopologicalTorsionParams q;
    q.fp_size = c.fp_size;
    q.bits_per_entry = c.bits_per_entry;
    EXPECT_EQ(fingerprint_topological_torsion_legacy(source, q).error().message(), prefix + c.message);
  }
  LegacyTopologicalTorsionParams q;
  q.fp_size = 0;
  EXPECT_EQ(fingerprint_topological_torsion_count_legacy(source, q).error().message(),
            prefix + "invalid fingerprint arguments: legacy hashed topological torsion nBits must be greater than zero");
  q = {};
  // Hexane has six atoms, so five invariants are one short.
  q.custom_atom_invariants = std::vector<uint32_t>(5, 1);
  EXPECT_EQ(fingerprint_topological_torsion_count_legacy(source, q).error().message(),
            prefix + "pre-condition violation: bad atomInvariants size");
}

}  // namespace
}  // namespace brevantis::fingerprints::torsions
