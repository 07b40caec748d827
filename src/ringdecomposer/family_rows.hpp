#pragma once

// The unique ring families of a decomposition, all of them in one table:
// row 2f holds the nodes of family f and row 2f + 1 its edges, back to back
// in one buffer of 32-bit ids. A molecule keeps its decomposition for as
// long as it lives, and a list pair per family would be two allocations and
// two list headers for what is mostly a dozen ids.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "containers/flat_rows.hpp"

namespace brevantis::ringdecomposer {

// The node and edge sets of one unique ring family, in the input graph's
// numbering; edges ascending, nodes in their component's local order. The
// input graph's nodes and edges are a molecule's atoms and bonds, whose
// indices fit 32 bits.
struct RingFamily {
  std::vector<uint32_t> nodes;
  std::vector<uint32_t> edges;
  bool operator==(const RingFamily&) const = default;
};

// One family of a table, read in place.
struct RingFamilyView {
  std::span<const uint32_t> nodes;
  std::span<const uint32_t> edges;

  friend bool operator==(const RingFamilyView& a, const RingFamilyView& b) {
    return std::ranges::equal(a.nodes, b.nodes) && std::ranges::equal(a.edges, b.edges);
  }
  friend bool operator==(const RingFamilyView& a, const RingFamily& b) {
    return std::ranges::equal(a.nodes, b.nodes) && std::ranges::equal(a.edges, b.edges);
  }
};

class FamilyRows {
 public:
  using iterator = containers::RowIterator<FamilyRows, RingFamilyView>;
  using const_iterator = iterator;

  FamilyRows() = default;
  // The table of the given families, in order.
  FamilyRows(const std::vector<RingFamily>& families);  // NOLINT(google-explicit-constructor)

  size_t size() const { return rows_.size() / 2; }
  bool empty() const { return rows_.empty(); }
  RingFamilyView operator[](size_t f) const { return {rows_[2 * f], rows_[2 * f + 1]}; }
  RingFamilyView front() const { return (*this)[0]; }
  RingFamilyView back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // Appends a family.
  void push_back(std::span<const uint32_t> nodes, std::span<const uint32_t> edges) {
    rows_.push_back(nodes);
    rows_.push_back(edges);
  }
  void push_back(const RingFamily& family) { push_back(family.nodes, family.edges); }
  // Appends a family of the given sizes, for the caller to write in place
  // through `nodes_mut` and `edges_mut`.
  void append(size_t node_count, size_t edge_count) {
    rows_.append_row(node_count);
    rows_.append_row(edge_count);
  }
  std::span<uint32_t> nodes_mut(size_t f) { return rows_.row_mut(2 * f); }
  std::span<uint32_t> edges_mut(size_t f) { return rows_.row_mut(2 * f + 1); }
  void pop_back() {
    rows_.pop_back();
    rows_.pop_back();
  }
  // No families; the storage stays for a refill.
  void clear() { rows_.clear(); }
  // Room for `families` families of `ids` node and edge ids in all.
  void reserve(size_t families, size_t ids = 0) {
    rows_.reserve(2 * families);
    rows_.reserve_values(ids);
  }

  // Keeps only the storage the families use, for a table that is done
  // growing and kept for long.
  void fit_storage();

  // The ids and offsets held, for callers that give back a table grown
  // unusually large.
  size_t held_entries() const { return rows_.values().size() + rows_.offsets().size(); }

  std::vector<RingFamily> to_families() const;

  friend bool operator==(const FamilyRows& a, const FamilyRows& b) { return a.rows_ == b.rows_; }
  friend bool operator==(const FamilyRows& a, const std::vector<RingFamily>& b) {
    return std::ranges::equal(a, b, [](const RingFamilyView& x, const RingFamily& y) { return x == y; });
  }

 private:
  containers::FlatRows<uint32_t> rows_;
};

}  // namespace brevantis::ringdecomposer
