#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "pdb_remark_text.hpp"

namespace brevantis::bio::pdb {
namespace {

using test::remark;

std::string r350(const std::string& text) { return remark(350, text, true); }

// A BIOMT row in its standard columns: 68 bytes.
std::string biomt(int row, int serial, double a, double b, double c, double t) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "REMARK 350   BIOMT%d %3d%10.6f%10.6f%10.6f     %10.5f\n", row, serial,
                a, b, c, t);
  return buffer;
}

std::vector<BioAssembly> assemblies_of(const std::string& text) {
  auto s = test::read_remark_text(text);
  EXPECT_TRUE(s) << s.error().message();
  return s ? s->assemblies() : std::vector<BioAssembly>{};
}

TEST(PdbRemark350, AssemblyWithItsPropertiesChainsAndOperators) {
  const auto assemblies = assemblies_of(
      r350("BIOMOLECULE: 1") + r350("AUTHOR DETERMINED BIOLOGICAL UNIT: DIMERIC") +
      r350("SOFTWARE DETERMINED QUATERNARY STRUCTURE: TETRAMERIC") + r350("SOFTWARE USED: PISA") +
      r350("TOTAL BURIED SURFACE AREA: 3340 ANGSTROM**2") +
      r350("SURFACE AREA OF THE COMPLEX: 25190 ANGSTROM**2") +
      r350("CHANGE IN SOLVENT FREE ENERGY: -25.0 KCAL/MOL") + r350("APPLY THE FOLLOWING TO CHAINS: A, B") +
      r350("                   AND CHAINS: C") + biomt(1, 1, 1, 0, 0, 0) + biomt(2, 1, 0, 1, 0, 0) +
      biomt(3, 1, 0, 0, 1, 0) + biomt(1, 2, -1, 0, 0, 10) + biomt(2, 2, 0, -1, 0, 20) +
      biomt(3, 2, 0, 0, 1, 0) + r350("BIOMOLECULE: 2"));
  ASSERT_EQ(assemblies.size(), 2u);
  const BioAssembly& a = assemblies[0];
  EXPECT_EQ(a.name, "1");
  EXPECT_TRUE(a.author_determined);
  EXPECT_TRUE(a.software_determined);
  EXPECT_EQ(a.oligomeric_details, "TETRAMERIC");
  EXPECT_EQ(a.software_name, "PISA");
  EXPECT_EQ(a.buried_surface_area, 3340.0);
  EXPECT_EQ(a.surface_area, 25190.0);
  EXPECT_EQ(a.solvent_free_energy_change, -25.0);
  EXPECT_EQ(a.special_kind, BioAssemblySpecialKind::NotApplicable);
  EXPECT_EQ(a.oligomeric_count, 0);
  ASSERT_EQ(a.generators.size(), 1u);
  EXPECT_EQ(a.generators[0].chains, (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(a.generators[0].operators.size(), 2u);
  EXPECT_EQ(a.generators[0].operators[0].name, "1");
  EXPECT_EQ(a.generators[0].operators[0].transform, BioTransform::identity());
  const BioTransform& t = a.generators[0].operators[1].transform;
  EXPECT_EQ(a.generators[0].operators[1].name, "2");
  EXPECT_EQ(t.matrix[0], (std::array<double, 3>{-1, 0, 0}));
  EXPECT_EQ(t.matrix[1], (std::array<double, 3>{0, -1, 0}));
  EXPECT_EQ(t.translation, (std::array<double, 3>{10, 20, 0}));
  const BioAssembly& b = assemblies[1];
  EXPECT_EQ(b.name, "2");
  EXPECT_FALSE(b.author_determined);
  EXPECT_TRUE(std::isnan(b.buried_surface_area));
  EXPECT_TRUE(b.generators.empty());
}

TEST(PdbRemark350, RowsBeforeAGeneratorWaitForIt) {
  // Rows read before the first chain list make no operator but stay in the
  // accumulator until a third row completes one.
  const auto assemblies = assemblies_of(
      biomt(1, 9, 0, 0, 0, 0) + r350("BIOMOLECULE: 1") + r350("                   AND CHAINS: X") +
      biomt(1, 1, 0, 1, 0, 5) + biomt(2, 1, 1, 0, 0, 6) + biomt(3, 1, 0, 0, 1, 7) +
      r350("APPLY THE FOLLOWING TO CHAINS: A") + biomt(3, 4, 0, 0, -1, 8));
  ASSERT_EQ(assemblies.size(), 1u);
  ASSERT_EQ(assemblies[0].generators.size(), 1u);
  const BioAssemblyGenerator& g = assemblies[0].generators[0];
  EXPECT_EQ(g.chains, (std::vector<std::string>{"A"}));
  ASSERT_EQ(g.operators.size(), 1u);
  EXPECT_EQ(g.operators[0].name, "4");
  EXPECT_EQ(g.operators[0].transform.matrix[0], (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ(g.operators[0].transform.matrix[2], (std::array<double, 3>{0, 0, -1}));
  EXPECT_EQ(g.operators[0].transform.translation, (std::array<double, 3>{5, 6, 8}));
}

TEST(PdbRemark350, LinesTooShortForTheirFields) {
  const std::string one = remark(350, "BIOMOLECULE: 1");
  std::string row2 = biomt(2, 1, 0, 1, 0, 0);
  row2.replace(62, std::string::npos, "\n");
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: read without error
  } cases[] = {
      {"short line before any assembly", remark(350, "X"),
       "SourceUndefinedAccess { offset: 22, width: 0, record_length: 12 }"},
      {"unpadded key line", one + remark(350, "SOFTWARE USED: PISA"),
       "SourceUndefinedAccess { offset: 44, width: 0, record_length: 30 }"},
      {"the colon of the longest key lies past the line",
       one + remark(350, "APPLY THE FOLLOWING TO CHAINS: A"),
       "SourceUndefinedAccess { offset: 51, width: 0, record_length: 43 }"},
      {"area field past the line", one + remark(350, "SURFACE AREA OF THE COMPLEX: 25190 ANGS"),
       "SourceUndefinedAccess { offset: 39, width: 12, record_length: 50 }"},
      {"cut translation", one + row2, "SourceUndefinedAccess { offset: 58, width: 10, record_length: 62 }"},
      {"row without translation", one + row2.substr(0, 50) + "\n",
       "SourceUndefinedAccess { offset: 58, width: 10, record_length: 50 }"},
      {"short line of no row", one + remark(350, "  BIOMT4   1  0.0"), nullptr},
      {"unpadded short line without an assembly", remark(350, "SOFTWARE USED: PISA"), nullptr},
  };
  for (const Case& c : cases) {
    const std::string expected = c.error ? std::string("Remark350(") + c.error + ")" : "ok";
    EXPECT_EQ(test::remark_failure(c.text), expected) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::bio::pdb
