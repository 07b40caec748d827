/*
 * Answers element questions by atomic number, taking valences and outer electrons from the
 * periodic table, where a number without a row gives nullopt, and the symbol from the shared
 * vocabulary.
 */
#include "core/valence_elements.hpp"

#include "core/periodic_table.hpp"
#include "types/element.hpp"

namespace brevantis::core::valence {

std::optional<std::span<const int32_t>> element_valences(uint32_t atomic_number) {
  const PeriodicTableRow* row = periodic_table::ensure_loaded().find(atomic_number);
  if (row == nullptr) return std::nullopt;
  // A view into the table's own row, not a copy.
  return std::span<const int32_t>(row->valences);
}

std::optional<int32_t> element_outer_electrons(uint32_t atomic_number) {
  const PeriodicTableRow* row = periodic_table::ensure_loaded().find(atomic_number);
  if (row == nullptr) return std::nullopt;
  return row->outer_electrons;
}

std::optional<std::string_view> element_symbol(uint32_t atomic_number) {
  return types::vocabulary::element_symbol(atomic_number);
}

}  // namespace brevantis::core::valence
