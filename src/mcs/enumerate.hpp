#pragma once

// The first seeds of a query iteration: every query bond in turn, or the
// matches of an initial SMARTS seed, each kept when enough targets hold it;
// and the single atom a search falls back to.

#include <expected>
#include <optional>

#include "mcs/growth.hpp"

namespace brevantis::mcs {

struct McsSeedSet {
  std::optional<size_t> single_atom;
  SeedList seeds;
  // The bond count at which the seed loop may stop.
  size_t bond_bound = 0;
  size_t threshold_atom_count = 0;
};

// Pass 0 accepts every complete mapping; pass 1 (the fallback) runs the
// final mapping check with the search parameters.
std::expected<McsSeedSet, McsError> enumerate_seeds(const SearchContext& ctx, int pass);

// Whether atom `x` of `query` is preferred over `y` as the single-atom result.
bool prefer_single_atom(const McsInputView& query, size_t x, size_t y);

}  // namespace brevantis::mcs
