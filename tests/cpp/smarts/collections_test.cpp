#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "smarts/parse.hpp"
#include "smarts/write.hpp"

namespace brevantis::smarts {
namespace {

// Every SMILES of a real collection is also SMARTS: it parses, writes, and
// the written text parses to a graph of the same size that writes the same
// text again.
void round_trip_every_line(const std::string& file) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  std::string line;
  size_t lines = 0;
  while (std::getline(in, line)) {
    const std::string text = line.substr(0, line.find_first_of(" \t"));
    if (text.empty()) continue;
    ++lines;
    const auto parsed = from_smarts(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error().message();
    const auto written = write_query_smarts(*parsed, {});
    ASSERT_TRUE(written.has_value()) << text << ": " << written.error().message();
    const auto again = from_smarts(written->text);
    ASSERT_TRUE(again.has_value()) << written->text << ": " << again.error().message();
    EXPECT_EQ(again->atoms.size(), parsed->atoms.size()) << text;
    EXPECT_EQ(again->bonds.size(), parsed->bonds.size()) << text;
    EXPECT_EQ(write_query_smarts(*again, {})->text, written->text) << text;
  }
  EXPECT_GT(lines, 1000u) << file;
}

TEST(SmartsCollections, DrugLikeScreeningSet) { round_trip_every_line("muv.smi"); }
TEST(SmartsCollections, InorganicAndOrganometallicSet) { round_trip_every_line("hiv.smi"); }

}  // namespace
}  // namespace brevantis::smarts
