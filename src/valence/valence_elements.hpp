#pragma once

// The element-table columns valence perception reads, by raw atomic number;
// none beyond the table. Each call makes sure the table is loaded.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brevantis::valence {

std::optional<std::span<const int32_t>> element_valences(uint32_t atomic_number);
std::optional<int32_t> element_outer_electrons(uint32_t atomic_number);
std::optional<std::string_view> element_symbol(uint32_t atomic_number);

}  // namespace brevantis::valence
