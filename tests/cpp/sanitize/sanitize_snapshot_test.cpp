#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sanitize_snapshot.hpp"

namespace brevantis::testing {
namespace {

// Full sanitization of the first lines of two real collections gives exactly
// what it gave when the fingerprints were recorded: work on the speed of the
// pipeline must not change a single flag, count, ring or error.
void expect_recorded(const std::string& molecules, const std::string& fingerprints) {
  std::ifstream smiles(std::string(BREVANTIS_TEST_DATA) + "/" + molecules);
  std::ifstream recorded(std::string(BREVANTIS_TEST_DATA) + "/" + fingerprints);
  ASSERT_TRUE(smiles && recorded);
  std::string line;
  std::string expected;
  size_t compared = 0;
  while (std::getline(recorded, expected) && std::getline(smiles, line)) {
    const std::string text = sanitize_snapshot_text(line);
    char actual[17];
    std::snprintf(actual, sizeof actual, "%016llx", static_cast<unsigned long long>(snapshot_hash(text)));
    EXPECT_EQ(expected, actual) << "line " << compared + 1 << ": " << line << "\n" << text;
    ++compared;
  }
  EXPECT_EQ(compared, 3000u);
}

TEST(SanitizeSnapshot, DrugLikeScreeningSet) { expect_recorded("muv.smi", "sanitize_snapshot_muv.txt"); }
TEST(SanitizeSnapshot, InorganicAndOrganometallicSet) {
  expect_recorded("hiv.smi", "sanitize_snapshot_hiv.txt");
}

}  // namespace
}  // namespace brevantis::testing
