/*
 * Compares holds_every_cell with a plain double loop on a list of small valence tables, so the
 * loop defines the right answer and the cases carry no expected value.
 */
#include <gtest/gtest.h>

#include "valence/cache_reuse.hpp"

namespace brevantis::valence {
namespace {

// The one-sweep answer against reading each cell on its own.
TEST(CacheReuse, HoldsEveryCellOnlyForFullTablesWithinTheCells) {
  const auto each_cell = [](const ValenceCache& c, size_t n) {
    // Both sizes are checked first because the loop below indexes both tables up to n.
    if (c.explicit_valence.size() != n || c.implicit_hydrogens.size() != n) return false;
    for (size_t a = 0; a < n; ++a) {
      for (int32_t v : {c.explicit_valence[a], c.implicit_hydrogens[a]}) {
        if (v < 0 || v > 127) return false;
      }
    }
    return true;
  };
  // The values sit on both sides of the accepted range: 127 passes and 128 fails, 0 passes and -1
  // fails. Three-row tables asked about 2 atoms fail too, since the sizes must be equal.
  const struct {
    ValenceCache cache;
    size_t atoms;
  } cases[] = {
      {{{4, 3, 0}, {0, 1, 2}}, 3},   {{{4, 3, 127}, {0, 127, 2}}, 3},
      {{{4, 3, 128}, {0, 1, 2}}, 3}, {{{4, 3, 0}, {0, -1, 2}}, 3},
      {{{-1, 3, 0}, {0, 1, 2}}, 3},  {{{4, 3}, {0, 1, 2}}, 3},
      {{{4, 3, 0}, {0, 1, 2}}, 2},   {{{}, {}}, 0},
      {{{4, 3, 0}, {0, 1, 255}}, 3}, {{{INT32_MIN, 0}, {0, INT32_MAX}}, 2},
  };
  for (const auto& c : cases) {
    // The failure message calls back() only for a nonzero atom count, as the empty case has no
    // last element.
    EXPECT_EQ(holds_every_cell(c.cache, c.atoms), each_cell(c.cache, c.atoms))
        << c.cache.explicit_valence.size() << " atoms, last "
        << (c.atoms ? c.cache.implicit_hydrogens.back() : 0);
  }
}

}  // namespace
}  // namespace brevantis::valence
