#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "mmff_fixtures.hpp"

namespace brevantis::mmff {
namespace {

// Real molecules: every one is typed or reported untyped, never fails or
// crashes, and typed ones keep their MMFF net charge in the partial charges.
// MMFF_MUV_LINES sets how many lines are read (default 1000), MMFF_SMILES_FILE
// another file to read them from.
TEST(MmffTypingRobustness, DrugLikeMolecules) {
  size_t lines = 1000;
  if (const char* env = std::getenv("MMFF_MUV_LINES")) lines = std::strtoul(env, nullptr, 10);
  const char* path = std::getenv("MMFF_SMILES_FILE");
  std::ifstream in(path != nullptr ? path : BREVANTIS_TEST_DATA "/muv.smi");
  ASSERT_TRUE(in.good());
  size_t read = 0, valid = 0, invalid = 0, regrouped = 0, unbalanced = 0;
  std::map<std::string, size_t> errors;
  std::map<int, size_t> untyped_elements;
  std::string line;
  while (read < lines && std::getline(in, line)) {
    ++read;
    auto m = operations::Molecule::from_smiles_with_params(line, smiles::SmilesParseParams{});
    if (!m) continue;
    auto h = operations::with_hydrogens_with_params(*m, hydrogens::AddHsParams{});
    ASSERT_TRUE(h.has_value()) << line;
    auto p = MmffMolProperties::new_(h->topology(), false, "MMFF94");
    if (!p) {
      ++errors[std::string(p.error().kind()) + ": " + p.error().message()];
      continue;
    }
    if (!p->is_valid()) {
      ++invalid;
      for (size_t a = 0; a < p->atom_count(); ++a) {
        if (p->atoms()[a].atom_type == 0) ++untyped_elements[p->topology().atoms()[a].element];
      }
      if (invalid <= 5) std::cout << "untyped: " << line << "\n";
      continue;
    }
    ++valid;
    double net = 0.0, formal = 0.0, partial = 0.0;
    for (size_t a = 0; a < p->atom_count(); ++a) {
      net += p->topology().atoms()[a].properties.formal_charge;
      formal += p->atoms()[a].formal_charge;
      partial += p->atoms()[a].partial_charge;
    }
    if (path == nullptr) {
      EXPECT_NEAR(partial, formal, 1e-6) << line;
    } else if (std::abs(partial - formal) > 1e-6 && ++unbalanced <= 5) {
      std::cout << "partial charges off the MMFF net charge: " << line << "\n";
    }
    // Groups MMFF counts neutral (N-oxides drawn as N+ beside a charged O,
    // for instance) can leave the MMFF total apart from the drawn one.
    if (std::abs(formal - net) > 1e-6 && ++regrouped <= 5) std::cout << "MMFF net charge differs: " << line << "\n";
  }
  std::cout << read << " lines: " << valid << " typed, " << invalid << " with untyped atoms, " << regrouped
            << " with another MMFF net charge, " << unbalanced << " with unbalanced partial charges\n";
  for (const auto& [element, count] : untyped_elements) std::cout << "  untyped element " << element << ": " << count << "\n";
  for (const auto& [error, count] : errors) std::cout << "  error " << error << ": " << count << "\n";
  if (path != nullptr) return;
  EXPECT_TRUE(errors.empty());
  EXPECT_GT(valid, read / 2);
}

}  // namespace
}  // namespace brevantis::mmff
