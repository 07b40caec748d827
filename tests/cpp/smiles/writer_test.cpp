/*
 * Prints each SMILES next to the text written back for its parsed topology, first with the default
 * options and then with non_canonical(). No output is compared, so changed text does not fail the
 * test.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "writer_fixtures.hpp"

namespace brevantis::smiles {
namespace {

using testing::non_canonical;
using testing::parse_topology;
using testing::write;

TEST(SmilesWriter, Probe) {
  for (const char* s : {"CCO", "OCC", "c1ccccc1", "CC(=O)O", "OC(C)=O", "[NH4+]", "[13CH4]", "N.C", "[Cl-].[Na+]",
                        "c1ccccc1-c1ccccc1", "c1cc[nH]c1", "C[Li]", "F[C@H](Cl)Br", "C1CC2CCC1CC2", "O=C=O",
                        "[CH3:7]C", "C#N", "[O-][N+](=O)C", "C[C@@H](N)C(=O)O"}) {
    const auto t = parse_topology(s);
    std::cout << s << " -> " << write(t) << " | " << write(t, non_canonical()) << "\n";
  }
}

}  // namespace
}  // namespace brevantis::smiles
