/*
 * Looks up single columns of the element table by atomic number and gives nullopt where there is
 * no row.
 */
#include "valence/valence_elements.hpp"

#include "elements/periodic_table.hpp"
#include "elements/element.hpp"

namespace brevantis::valence {

std::optional<std::span<const int32_t>> element_valences(uint32_t atomic_number) {
  const elements::PeriodicTableRow* row = elements::periodic_table::ensure_loaded().find(atomic_number);
  if (row == nullptr) return std::nullopt;
  // The span points into the row instead of copying it, so it depends on the loaded table staying
  // in place. A row without valences gives an empty span, not nullopt, and callers test for both.
  return std::span<const int32_t>(row->valences);
}

std::optional<int32_t> element_outer_electrons(uint32_t atomic_number) {
  const elements::PeriodicTableRow* row = elements::periodic_table::ensure_loaded().find(atomic_number);
  if (row == nullptr) return std::nullopt;
  return row->outer_electrons;
}

std::optional<std::string_view> element_symbol(uint32_t atomic_number) {
  return elements::vocabulary::element_symbol(atomic_number);
}

}  // namespace brevantis::valence
