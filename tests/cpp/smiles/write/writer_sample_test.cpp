#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles {
namespace {

// Texts recorded for a sample of real molecules (every 93rd drug-like line,
// every 41st line of the inorganic-rich set): the canonical, Kekulé,
// non-isomeric and input-order forms. Faster ranking or writing must leave
// every one of them as it is.
TEST(SmilesWriterRecordedSample, EveryFormIsUnchanged) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/writer_sample.tsv");
  ASSERT_TRUE(in);
  SmilesParser parser;
  SmilesParseParams parse_params;
  parse_params.allow_cxsmiles = false;
  parse_params.parse_name = false;
  SmilesWriteParams kekule;
  kekule.kekule = true;
  SmilesWriteParams non_isomeric;
  non_isomeric.isomeric_smiles = false;
  const SmilesWriteParams forms[] = {{}, kekule, non_isomeric, testing::non_canonical()};
  std::string line;
  size_t checked = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    ASSERT_EQ(fields.size(), 5u) << line;
    auto parsed = parser.parse(fields[0], parse_params, false);
    ASSERT_TRUE(parsed) << fields[0];
    for (size_t f = 0; f < 4; ++f) {
      EXPECT_EQ(testing::write(parsed->topology, forms[f]), fields[f + 1]) << fields[0] << " form " << f;
    }
    ++checked;
  }
  EXPECT_GT(checked, 1000u);
}

std::string repeated(const std::string& unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Large molecules whose atoms are alike all along, where tie breaking runs
// through thousands of atoms: the canonical text does not depend on the
// order the atoms are stored in.
TEST(SmilesWriterLargeSymmetricMolecules, TextIsIndependentOfAtomOrder) {
  const std::string cases[] = {
      "N1" + repeated("C", 3000) + "1",
      "C1" + repeated("CN", 800) + "C1",
      repeated("c1ccc(cc1)", 200) + "C",
      "C1CC2" + repeated("CC(C)", 300) + "CC2C1",
  };
  std::mt19937 rng(11);
  for (const std::string& text : cases) {
    const model::TopologyBlock t = testing::parse_topology(text);
    const std::string written = testing::write(t);
    EXPECT_EQ(written.rfind("error", 0), std::string::npos) << written;
    EXPECT_EQ(testing::write(testing::shuffled(t, rng)), written) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace brevantis::smiles
