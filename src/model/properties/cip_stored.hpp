#pragma once

// Stored CIP annotations read back: the descriptor under "_CIPCode" and the
// neighbour order under "_CIPNeighborOrder".

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "model/properties/property_read_errors.hpp"
#include "model/properties/property_store.hpp"

namespace brevantis::model::properties {

inline constexpr std::string_view kCipCodeKey = "_CIPCode";
inline constexpr std::string_view kCipNeighborOrderKey = "_CIPNeighborOrder";

// Codes 0 to 11; upper- and lower-case letters are distinct descriptors.
enum class CipDescriptor : uint8_t { R = 0, S, r, s, E, Z, e, z, M, P, m, p };
inline constexpr std::array<std::string_view, 12> kCipDescriptorNames{"R", "S", "r", "s", "E", "Z",
                                                                      "e", "z", "M", "P", "m", "p"};
constexpr std::string_view enum_name(CipDescriptor d) { return kCipDescriptorNames[static_cast<uint8_t>(d)]; }

namespace cip_descriptor {
// Exactly one of the twelve one-letter texts.
std::expected<CipDescriptor, CipDescriptorError> from_stored_text(const PropertyText& text);
}  // namespace cip_descriptor

// The descriptor of a store: none when absent; a String is required.
std::expected<std::optional<CipDescriptor>, CipDescriptorError> stored_cip_descriptor(
    const PropertyStore& props);

// A neighbour order value: a JSON array of unsigned 32-bit integers as text,
// or an integer list without negative entries.
std::expected<std::vector<uint32_t>, CipDescriptorError> cip_neighbor_order(const PropertyValue& value);
// The neighbour order of a store: none when absent.
std::expected<std::optional<std::vector<uint32_t>>, CipDescriptorError> stored_cip_neighbor_order(
    const PropertyStore& props);

}  // namespace brevantis::model::properties
