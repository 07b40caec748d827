#pragma once

// What the candidate marking reads of the rows and tables.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kekulize/kekulize_search.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::kekulize::detail {

// What the candidate marking reads of the rows and tables, the same for
// every system of one search, so taken once when the search starts. A
// marking works on its own copy: it stores the candidate bonds it meets as
// pointers, and a pointer store may alias the vectors' own pointers, which
// the compiler would then load again for every atom.
struct CandidateRows {
  explicit CandidateRows(const KekuleSearch& s);

  // As `Adjacency::neighbors`.
  std::span<const model::AdjacencyEntry> neighbors(size_t atom) const {
    if (atom + 1 >= offset_count) return {};
    return row_of(atom);
  }
  // The same for an atom known to have a row.
  std::span<const model::AdjacencyEntry> row_of(size_t atom) const {
    return std::span<const model::AdjacencyEntry>(entries + offsets[atom], offsets[atom + 1] - offsets[atom]);
  }

  const model::AdjacencyOffset* offsets;
  size_t offset_count;
  const model::AdjacencyEntry* entries;
  const valence::ValenceLists* lists;
};

}  // namespace brevantis::kekulize::detail
