/*
 * Tests Avalon fingerprints at several levels: a single engine pass writing into a caller's byte
 * buffer, the record function that checks parameters first, and the entry points taking a MolBlock
 * or a molecule. Records are built by hand or by writing a SMILES molecule as a MolBlock and
 * reading it back. Flag bits select feature families, so a test can switch on one family and look
 * at its effect. Results are judged by size, bit count, inclusion or equality between two runs,
 * not against stored fingerprints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <random>

#include "avalon_fixtures.hpp"
#include "operations/fingerprints/ops_avalon.hpp"

namespace brevantis::avalon {
namespace {

using testing::bit_count;
using testing::fingerprint;
using testing::record;
using testing::record_of;

// Puts the flags first because they vary most between calls; the parameter struct itself is
// ordered width, query, flags.
AvalonFingerprintParams with(uint32_t flags, bool query = false, uint32_t n_bits = 1024) {
  return {n_bits, query, flags};
}

TEST(AvalonFingerprint, ParametersAreCheckedFirst) {
  AvalonMolecule m = record({"C"}, {});
  // Seven is the largest width that must be refused. The error is marked as an argument error,
  // which sets it apart from a failure to read or process a molecule.
  auto narrow = fingerprint_record(m, {7, false, kDefinedFamilies});
  ASSERT_FALSE(narrow);
  EXPECT_TRUE(narrow.error().invalid_arguments);
  EXPECT_EQ(narrow.error().text, "Avalon n_bits must be at least 8");
  auto undefined = fingerprint_record(m, {512, false, kDefinedFamilies | 0x8000u});
  ASSERT_FALSE(undefined);
  EXPECT_EQ(undefined.error().text, "Avalon bit_flags contains undefined source bits");
  // Selecting no family is valid input and gives an empty fingerprint, not an error.
  EXPECT_TRUE(fingerprint_record(m, {512, false, 0}));
}

// The byte count is the width divided by eight, rounded down: 12 bits give 1 byte, and 520 bits
// give 65.
TEST(AvalonFingerprint, WidthsGiveWholeBytes) {
  const AvalonMolecule m = record_of("CC(=O)Nc1ccc(O)cc1");
  EXPECT_EQ(fingerprint(m, {8, false, kDefinedFamilies}).size(), 1u);
  EXPECT_EQ(fingerprint(m, {12, false, kDefinedFamilies}).size(), 1u);
  EXPECT_EQ(fingerprint(m, {520, false, kDefinedFamilies}).size(), 65u);
  // A wider fingerprint with the same counter array reads more counters.
  EXPECT_GT(bit_count(fingerprint(m, {2048, false, kDefinedFamilies})),
            bit_count(fingerprint(m, {256, false, kDefinedFamilies})));
}

TEST(AvalonFingerprint, NothingSetsNoBit) {
  EXPECT_EQ(bit_count(fingerprint(AvalonMolecule{})), 0u);
  EXPECT_EQ(bit_count(fingerprint(record_of("c1ccccc1O"), with(0))), 0u);
}

TEST(AvalonFingerprint, PlainFingerprintHoldsItsFirstPass) {
  for (const char* smiles : {"c1ccc2[nH]ccc2c1", "O=C1NC=CC=C1", "CN1CCC[C@H]1c1cccnc1"}) {
    AvalonMolecule m = record_of(smiles);
    // The engine pass takes a record it may modify, so it gets a copy and the original stays
    // available for the comparison of bond types.
    AvalonMolecule first = m;
    // 128 bytes are 1024 bits. The buffer must have the width used for the plain fingerprint,
    // because the two are compared byte by byte.
    std::vector<uint8_t> pass1(128, 0);
    ASSERT_TRUE(avalon_fingerprint(first, pass1, kDefinedFamilies, false, false));
    const auto plain = fingerprint(m, {1024, false, kDefinedFamilies});
    // Tests inclusion, not equality: each bit of the first pass must be present, while the plain
    // fingerprint may hold more.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i] & pass1[i], pass1[i]) << smiles;
    // Bond types are restored after every pass.
    for (size_t b = 0; b < m.bonds.size(); ++b) EXPECT_EQ(first.bonds[b].bond_type, m.bonds[b].bond_type);
  }
}

TEST(AvalonFingerprint, QueryIsTheFirstPassInQueryMode) {
  const AvalonMolecule m = record_of("c1ccc2[nH]ccc2c1CCN");
  AvalonMolecule once = m;
  // 64 bytes match the 512 bits requested below, and the query flag is on in both calls.
  std::vector<uint8_t> pass(64, 0);
  ASSERT_TRUE(avalon_fingerprint(once, pass, kDefinedFamilies, true, false));
  EXPECT_EQ(fingerprint(m, {512, true, kDefinedFamilies}), pass);
  EXPECT_NE(fingerprint(m, {512, true, kDefinedFamilies}), fingerprint(m));
  // Whole-molecule families never run for a query.
  EXPECT_EQ(bit_count(fingerprint(m, with(kSimilarityFamilies, true))), 0u);
  // The same molecule and families do set bits without the query flag, so the zero above is due to
  // query mode and not to a molecule lacking these features.
  EXPECT_GT(bit_count(fingerprint(m, with(kSimilarityFamilies, false))), 0u);
}

// Feature groups whose presence can be reasoned out for small molecules.
TEST(AvalonFingerprint, FeatureGroupsOfSmallMolecules) {
  // Each row enables one flag and states whether it sets a bit at all, which avoids depending on
  // bit positions. Rows often come in contrasting pairs: cyclohexane atoms have two ring bonds
  // each, while the fusion atoms of the bicycle have three; in CCl no atom lies two bonds from the
  // chlorine, while in CCCl one does.
  struct Case {
    const char* what;
    const char* smiles;
    uint32_t flags;
    bool sets_bits;
  } const cases[] = {
      {"ring closures need an atom with three ring bonds", "C1CCCCC1", 0x2, false},
      {"ring closures through fusion atoms", "C1CCC2CCCCC2C1", 0x2, true},
      {"one benzene ring has no ring-size count", "c1ccccc1", 0x800, false},
      {"naphthalene's eleven 6-ring bonds count", "c1ccc2ccccc2c1", 0x800, true},
      {"cyclopropane counts its 3-ring bonds", "C1CC1", 0x800, true},
      {"no hydrogen pair across a C-C single bond", "CC", 0x100, false},
      {"methanol's CH/OH pair", "CO", 0x100, true},
      {"no ring-system invariant without a ring", "CCO", 0x100000, false},
      {"no ring-system pair without a ring", "CCO", 0x400000, false},
      {"ring-system invariants of a ring", "C1CCOC1", 0x100000, true},
      {"a heavy atom without a two-bond path", "CCl", 0x1000, false},
      {"a heavy atom two bonds from carbon", "CCCl", 0x1000, true},
      {"branched-carbon distances need a heteroatom", "CC(C)(C)C", 0x2000, false},
      {"branched-carbon distances need a second branched carbon or three heteroatoms", "OCC(C)(CN)C", 0x2000,
       false},
      {"branched-carbon distances to three heteroatoms", "OCC(C)(CN)CO", 0x2000, true},
      {"hetero ring bonds", "C1CCOC1", 0x8, true},
      {"no hetero ring bond in carbocycles", "C1CCCCC1", 0x8, false},
  };
  for (const auto& c : cases) {
    // The count is kept for the failure message; the check itself asks just whether it is above
    // zero.
    const size_t bits = bit_count(fingerprint(record_of(c.smiles), with(c.flags)));
    EXPECT_EQ(bits > 0, c.sets_bits) << c.what << ": " << bits << " bits";
  }
}

TEST(AvalonFingerprint, AcyclicMoleculeSetsOneWholeMoleculeFeature) {
  // The count must be exactly one, so a second bit from this family would fail the test too.
  EXPECT_EQ(bit_count(fingerprint(record_of("CCOC(C)=O"), with(0x200000, false, 4096))), 1u);
}

// The same molecule with its atoms and bonds in another order.
AvalonMolecule shuffled(const AvalonMolecule& m, std::mt19937& rng) {
  // order[k] is the old index of the atom placed at k, and new_number is the inverse map with
  // 1-based values, as bonds use. With order {2, 0, 1}, new_number becomes {2, 3, 1}, and a bond
  // between atoms 1 and 3 is rewritten to {2, 1}.
  std::vector<size_t> order(m.atoms.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<int32_t> new_number(m.atoms.size());
  AvalonMolecule out = m;
  for (size_t k = 0; k < order.size(); ++k) {
    out.atoms[k] = m.atoms[order[k]];
    new_number[order[k]] = static_cast<int32_t>(k + 1);
  }
  // Bonds still carry the old atom numbers at this point. Each holds its own pair, so shuffling
  // before renumbering does no harm.
  std::shuffle(out.bonds.begin(), out.bonds.end(), rng);
  for (AvalonBond& b : out.bonds) {
    b.atoms = {new_number[static_cast<size_t>(b.atoms[0] - 1)],
               new_number[static_cast<size_t>(b.atoms[1] - 1)]};
    // Reverses some bonds at random, so the result must not depend on which end is listed first.
    if (rng() % 2) std::swap(b.atoms[0], b.atoms[1]);
  }
  return out;
}

TEST(AvalonFingerprint, AtomOrderDoesNotChangeTheFingerprint) {
  // The seed is fixed, and the generator is passed by reference, so successive calls continue one
  // random sequence instead of repeating the same order.
  std::mt19937 rng(7);
  for (const char* smiles :
       {"CC(=O)Oc1ccccc1C(=O)O", "c1ccc2c(c1)[nH]c1ccccc12", "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
        "O=C(Nc1ccc(Cl)cc1)N1CCN(c2ncccn2)CC1", "C[C@H](N)C(=O)O"}) {
    const AvalonMolecule m = record_of(smiles);
    const auto expected = fingerprint(m, {1024, false, kDefinedFamilies});
    const auto expected_query = fingerprint(m, {1024, true, kDefinedFamilies});
    for (int k = 0; k < 5; ++k) {
      const AvalonMolecule other = shuffled(m, rng);
      EXPECT_EQ(fingerprint(other, {1024, false, kDefinedFamilies}), expected) << smiles << " order " << k;
      EXPECT_EQ(fingerprint(other, {1024, true, kDefinedFamilies}), expected_query)
          << smiles << " order " << k;
    }
  }
}

TEST(AvalonFingerprint, BothConnectionTableVersionsGiveOneFingerprint) {
  for (const char* smiles : {"c1ccc2[nH]ccc2c1CC(=O)[O-]", "O=C1NC(=O)C(=C1)Cl"}) {
    auto m = operations::Molecule::from_smiles_with_params(smiles, {});
    ASSERT_TRUE(m);
    // These molecules have not been laid out, so the writer is allowed to generate the 2D
    // coordinates itself.
    formats::mol_write::MolWriteSource source{&m->topology(), &m->coordinates(), &m->properties(), nullptr,
                                              nullptr, /*allow_2d_generation=*/true};
    formats::mol_write::MolBlockWriteParams v3000;
    v3000.format = formats::mol_write::SdfFormat::V3000;
    auto v2 = formats::mol_write::write_mol_block(source, {});
    auto v3 = formats::mol_write::write_mol_block(source, v3000);
    ASSERT_TRUE(v2 && v3);
    // Confirms that the second text really is the other format; otherwise the comparison could
    // pass on two identical tables.
    ASSERT_NE(v3->find("V3000"), std::string::npos);
    auto a = fingerprint_bytes_from_mol_block(*v2, {});
    auto b = fingerprint_bytes_from_mol_block(*v3, {});
    ASSERT_TRUE(a && b) << (b ? "" : b.error().text);
    EXPECT_EQ(*a, *b) << smiles;
  }
}

TEST(AvalonFingerprint, EngineFailuresEndThePass) {
  // The record helper does not check atom numbers, so a bond to atom 5 of a two-atom molecule
  // reaches the engine, which must report it.
  AvalonMolecule m = record({"C", "C"}, {{1, 5, 1}});
  std::vector<uint8_t> bytes(64, 0);
  auto pass = avalon_fingerprint(m, bytes, kDefinedFamilies, false, false);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error(), "Avalon bond 1 references invalid atom 5");
  auto read = fingerprint_bytes_from_mol_block("x\n", {});
  ASSERT_FALSE(read);
  // The parameters are the defaults and the text is at fault, so the error must not be marked as
  // an argument error.
  EXPECT_FALSE(read.error().invalid_arguments);
  EXPECT_EQ(read.error().text, "unexpected end of MolBlock");
}

// Every line either fingerprints or fails with a message; nothing crashes.
void fingerprint_lines(const char* file, size_t count) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in.good());
  std::string line;
  size_t read = 0, done = 0;
  // The limit is tested before reading, so no line is consumed beyond the count.
  while (read < count && std::getline(in, line)) {
    ++read;
    auto m = operations::Molecule::from_smiles_with_params(line, {});
    // An unreadable SMILES still counts as read, which lowers the success rate checked at the end.
    if (!m) continue;
    for (bool query : {false, true}) {
      auto fp = operations::fingerprint_avalon_with_params(*m, {512, query, kDefinedFamilies});
      if (fp) {
        // Counts the non-query run alone, so a line adds at most one even though it is
        // fingerprinted twice.
        done += !query;
      } else {
        EXPECT_FALSE(fp.error().message().empty()) << line;
      }
    }
  }
  // More than half of the lines must succeed. The strict comparison also fails for an empty file,
  // where both sides are 0.
  EXPECT_GT(done, read / 2) << file;
}

TEST(AvalonFingerprint, RobustOverScreeningLines) {
  fingerprint_lines("muv.smi", 5000);
  fingerprint_lines("hiv.smi", 2000);
}

}  // namespace
}  // namespace brevantis::avalon
