#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "model/properties/property_errors.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles {
namespace {

// Every molecule of a real collection is written or fails with an error
// value, and its canonical text does not depend on the order its atoms and
// bonds are stored in; written text parses again.
void write_every_molecule(const std::string& file, size_t stride) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  SmilesParser parser;
  SmilesParseParams params;
  params.allow_cxsmiles = false;
  params.parse_name = false;
  std::mt19937 rng(7);
  std::string line;
  size_t index = 0;
  size_t written = 0;
  while (std::getline(in, line)) {
    if (index++ % stride != 0) continue;
    auto parsed = parser.parse(line.substr(0, line.find_first_of(" \t")), params, false);
    if (!parsed) continue;
    const model::TopologyBlock& t = parsed->topology;
    auto out = writer::write_detached_smiles(DetachedMoleculeView{t}, {}, false);
    if (!out) {
      EXPECT_FALSE(out.error().message().empty()) << line;
      continue;
    }
    ++written;
    EXPECT_EQ(testing::write(testing::shuffled(t, rng)), out->smiles) << line;
    EXPECT_TRUE(parser.parse(out->smiles, params, false)) << line << " -> " << out->smiles;
  }
  EXPECT_GT(written, 500u) << file;
}

TEST(SmilesWriterCollections, DrugLikeScreeningSet) { write_every_molecule("muv.smi", 29); }
TEST(SmilesWriterCollections, InorganicAndOrganometallicSet) { write_every_molecule("hiv.smi", 13); }

}  // namespace
}  // namespace brevantis::smiles
