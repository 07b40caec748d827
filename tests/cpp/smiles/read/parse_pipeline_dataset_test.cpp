#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "smiles/read/finalize_stereo.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::smiles {
namespace {

// In pipeline mode every line of a real collection is sanitized and
// finalised or fails with an error value; nothing crashes, and every
// finished molecule carries the stereo-done mark.
void pipeline_every_line(const std::string& file) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  SmilesParser parser;
  const SmilesParseParams params;
  std::string line;
  size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const auto parsed = parser.parse(line, params, true);
    if (!parsed) {
      EXPECT_FALSE(parsed.error().message().empty()) << line;
      continue;
    }
    EXPECT_TRUE(parsed->properties.props.contains(kStereochemDoneKey)) << line;
    EXPECT_FALSE(parsed->properties.props.contains(kNeedsDetectBondStereoKey)) << line;
  }
  EXPECT_GT(lines, 1000u) << file;
}

TEST(SmilesPipelineCollections, DrugLikeScreeningSet) { pipeline_every_line("muv.smi"); }
TEST(SmilesPipelineCollections, InorganicAndOrganometallicSet) { pipeline_every_line("hiv.smi"); }

}  // namespace
}  // namespace brevantis::smiles
