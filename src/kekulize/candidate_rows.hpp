#pragma once

// What the candidate marking reads of the rows and tables.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
  // `padded_slots` holds the cache slots where they end before the atoms.
  CandidateRows(const KekuleSearch& s, std::vector<int32_t>& padded_slots);

  // As `Adjacency::neighbors`.
  std::span<const model::AdjacencyEntry> neighbors(size_t atom) const {
    if (atom + 1 >= offset_count) return {};
    return row_of(atom);
  }
  // The same for an atom known to have a row.
  std::span<const model::AdjacencyEntry> row_of(size_t atom) const {
    return std::span<const model::AdjacencyEntry>(entries + offsets[atom], offsets[atom + 1] - offsets[atom]);
  }
  // A cache slot read as a signed 8-bit number; -1 (unfilled) for an atom
  // past the cache's own slots.
  int32_t explicit_slot(size_t atom) const { return static_cast<int8_t>(explicit_valence[atom]); }
  int32_t implicit_slot(size_t atom) const { return static_cast<int8_t>(implicit_hydrogens[atom]); }

  const model::Atom* atoms;
  // One slot per atom.
  const int32_t* explicit_valence;
  const int32_t* implicit_hydrogens;
  const model::AdjacencyOffset* offsets;
  size_t offset_count;
  const model::AdjacencyEntry* entries;
  const valence::ValenceLists* lists;
  // Every row is shorter than `kShortRowBound`: no row is longer than all
  // the entries together.
  bool short_rows;
};

}  // namespace brevantis::kekulize::detail
