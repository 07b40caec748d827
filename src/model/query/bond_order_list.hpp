#pragma once

// The orders a bond-order-list leaf accepts, in the order they were given,
// held in place: every bond a SMARTS text writes without a symbol tests two
// orders, and a list on the heap would cost each such bond an allocation of
// its own, kept as long as the query. The lists the code base makes hold
// two or three orders; room for seven keeps the leaf no wider than its
// other payloads.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "diagnostics/debug.hpp"
#include "diagnostics/fatal.hpp"
#include "model/codes.hpp"

namespace brevantis::model::query {

class BondOrderList {
 public:
  static constexpr size_t kCapacity = 7;

  BondOrderList() = default;
  BondOrderList(std::initializer_list<BondOrder> orders) {
    if (orders.size() > kCapacity) fatal("a bond order list holds at most seven orders");
    std::copy(orders.begin(), orders.end(), orders_.begin());
    size_ = static_cast<uint8_t>(orders.size());
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const BondOrder* begin() const { return orders_.data(); }
  const BondOrder* end() const { return orders_.data() + size_; }
  BondOrder operator[](size_t i) const { return orders_[i]; }

  friend bool operator==(const BondOrderList& a, const BondOrderList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<BondOrder, kCapacity> orders_{};
  uint8_t size_ = 0;
};

// Prints as a list: [Single, Aromatic].
inline void debug_fmt(DebugWriter& w, const BondOrderList& orders) { debug_list(w, orders); }

}  // namespace brevantis::model::query
