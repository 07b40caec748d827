#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "smiles/read/parse.hpp"

namespace brevantis::smiles {
namespace {

// Every line of a real collection parses or fails with an error value; the
// parse never crashes. Each parsed molecule has at least one atom and its
// bonds join atoms of the molecule.
void parse_every_line(const std::string& file) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  SmilesParser parser;
  SmilesParseParams params;
  std::string line;
  size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const auto parsed = parser.parse(line, params, false);
    if (!parsed) {
      EXPECT_FALSE(parsed.error().message().empty()) << line;
      continue;
    }
    const model::TopologyBlock& t = parsed->topology;
    EXPECT_GT(t.atom_count(), 0u) << line;
    for (const model::Bond& b : t.bonds()) {
      ASSERT_LT(b.begin.value, t.atom_count()) << line;
      ASSERT_LT(b.end.value, t.atom_count()) << line;
    }
  }
  EXPECT_GT(lines, 1000u) << file;
}

TEST(SmilesCollections, DrugLikeScreeningSet) { parse_every_line("muv.smi"); }
TEST(SmilesCollections, InorganicAndOrganometallicSet) { parse_every_line("hiv.smi"); }

}  // namespace
}  // namespace brevantis::smiles
