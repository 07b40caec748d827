#pragma once

// What the candidate marking reads of the rows and tables.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kekulize/kekulize_search.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::kekulize::detail {

// Rows shorter than this have a bond-order sum (no bond adds more than 6)
// and a degree that, with an atom's byte-wide counts added, stay within the
// 32-bit range.
inline constexpr size_t kShortRowBound = size_t{1} << 28;

// What the candidate marking reads of the rows, the cache slots and the
// tables, the same for every system of one search, so taken once when the
// search starts. A marking works on its own copy: it stores the candidate
// bonds it meets as pointers, and a pointer store may alias the vectors' own
// pointers, which the compiler would then load again for every atom.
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
  // A cache slot read as a signed 8-bit number; -1 for an atom past the
  // slots, as for an unfilled one.
  int32_t explicit_slot(size_t atom) const {
    return atom < explicit_count ? static_cast<int8_t>(explicit_valence[atom]) : -1;
  }
  int32_t implicit_slot(size_t atom) const {
    return atom < implicit_count ? static_cast<int8_t>(implicit_hydrogens[atom]) : -1;
  }

  const model::Atom* atoms;
  const int32_t* explicit_valence;
  size_t explicit_count;
  const int32_t* implicit_hydrogens;
  size_t implicit_count;
  const model::AdjacencyOffset* offsets;
  size_t offset_count;
  const model::AdjacencyEntry* entries;
  const valence::ValenceLists* lists;
  // Every row is shorter than `kShortRowBound`: no row is longer than all
  // the entries together.
  bool short_rows;
};

}  // namespace brevantis::kekulize::detail
