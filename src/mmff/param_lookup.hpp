#pragma once

// The one lookup every columnar parameter table shares. A table names its key
// columns in search order (`key_columns()`, pointers to its members) and the
// column of values (`value_column()`); its rows ascend by those keys, so a key
// is found by a chain of binary searches, each inside the range the previous
// one left. Which keys a term asks for, in which order and with which
// step-down, stays with the term's own lookup.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "mmff/params.hpp"

namespace brevantis::mmff::params {

// Rows [lo, hi) of a table whose leading key columns hold the keys asked for.
struct RowRange {
  size_t lo = 0;
  size_t hi = 0;
  bool empty() const { return lo == hi; }
};

// The rows matching the first keys of a table's key columns.
template <class Table, class... Key>
RowRange key_range(const Table& table, Key... keys) {
  constexpr auto columns = Table::key_columns();
  static_assert(sizeof...(Key) <= std::tuple_size_v<decltype(columns)>, "more keys than key columns");
  RowRange r{0, (table.*Table::value_column()).size()};
  [&]<size_t... N>(std::index_sequence<N...>) {
    ((r =
          [&](const auto& column, uint8_t key) {
            const auto [lo, hi] = equal_range(column, r.lo, r.hi, key);
            return RowRange{lo, hi};
          }(table.*std::get<N>(columns), static_cast<uint8_t>(keys))),
     ...);
  }
  (std::index_sequence_for<Key...>{});
  return r;
}

// The value of the first row holding the whole key, or null.
template <class Table, class... Key>
auto find_row(const Table& table, Key... keys) -> decltype(&(table.*Table::value_column())[0]) {
  static_assert(sizeof...(Key) == std::tuple_size_v<decltype(Table::key_columns())>,
                "a row is found by its whole key");
  const RowRange r = key_range(table, keys...);
  return r.empty() ? nullptr : &(table.*Table::value_column())[r.lo];
}

}  // namespace brevantis::mmff::params
