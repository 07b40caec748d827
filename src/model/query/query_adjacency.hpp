#pragma once

// The neighbours of each query atom, in one flat table: row a lists, for
// every bond that touches atom a, the atom at its other end and the bond, in
// bond order. Ids are 32 bits wide, as atom and bond ids are, so a long query
// pays 4 bytes per atom and 16 per bond for it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "diagnostics/debug.hpp"

namespace brevantis::model::query {

struct QueryNeighbour {
  uint32_t atom;
  uint32_t bond;
  bool operator==(const QueryNeighbour&) const = default;
};

class QueryAdjacency {
 public:
  QueryAdjacency() = default;
  // Rows as listed, whatever bonds they name.
  QueryAdjacency(std::initializer_list<std::initializer_list<QueryNeighbour>> rows);

  // The rows of `atom_count` atoms joined by bonds whose endpoints
  // `endpoints_of(k)` gives as a pair for k < `bond_count`; a bond with an
  // endpoint outside the atoms is left out of every row.
  template <class EndpointsOf>
  static QueryAdjacency of_bonds(size_t atom_count, size_t bond_count, EndpointsOf&& endpoints_of);

  size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::span<const QueryNeighbour> operator[](size_t atom) const {
    return {entries_.data() + offsets_[atom], entries_.data() + offsets_[atom + 1]};
  }

  friend bool operator==(const QueryAdjacency& a, const QueryAdjacency& b) {
    return a.size() == b.size() && (a.empty() || (a.offsets_ == b.offsets_ && a.entries_ == b.entries_));
  }

 private:
  std::vector<uint32_t> offsets_;
  std::vector<QueryNeighbour> entries_;
};

inline QueryAdjacency::QueryAdjacency(std::initializer_list<std::initializer_list<QueryNeighbour>> rows) {
  if (rows.size() == 0) return;
  offsets_.push_back(0);
  for (const auto& row : rows) {
    entries_.insert(entries_.end(), row.begin(), row.end());
    offsets_.push_back(static_cast<uint32_t>(entries_.size()));
  }
}

template <class EndpointsOf>
QueryAdjacency QueryAdjacency::of_bonds(size_t atom_count, size_t bond_count, EndpointsOf&& endpoints_of) {
  QueryAdjacency out;
  if (atom_count == 0) return out;
  // Degrees first, so that the entries are made once at their final size;
  // offsets_[a + 1] then serves as row a's fill cursor.
  out.offsets_.assign(atom_count + 2, 0);
  for (size_t k = 0; k < bond_count; ++k) {
    const auto [begin, end] = endpoints_of(k);
    if (begin >= atom_count || end >= atom_count) continue;
    ++out.offsets_[begin + 2];
    ++out.offsets_[end + 2];
  }
  for (size_t a = 2; a < out.offsets_.size(); ++a) out.offsets_[a] += out.offsets_[a - 1];
  out.entries_.resize(out.offsets_.back());
  for (size_t k = 0; k < bond_count; ++k) {
    const auto [begin, end] = endpoints_of(k);
    if (begin >= atom_count || end >= atom_count) continue;
    const auto bond = static_cast<uint32_t>(k);
    out.entries_[out.offsets_[begin + 1]++] = {static_cast<uint32_t>(end), bond};
    out.entries_[out.offsets_[end + 1]++] = {static_cast<uint32_t>(begin), bond};
  }
  out.offsets_.pop_back();
  return out;
}

inline void debug_fmt(DebugWriter& w, const QueryNeighbour& e) { debug_tuple(w, "", e.atom, e.bond); }
inline void debug_fmt(DebugWriter& w, const QueryAdjacency& adjacency) {
  w.begin("", '[');
  for (size_t a = 0; a < adjacency.size(); ++a) {
    w.item_start();
    debug_fmt(w, adjacency[a]);
    w.item_end();
  }
  w.end(']');
}

}  // namespace brevantis::model::query
