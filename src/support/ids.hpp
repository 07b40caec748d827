/*
 * Gives atoms, bonds and substance groups separate index types over one template, so that passing
 * one where another is expected does not compile. The tag adds a type identity and a name but no
 * storage.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brevantis {

class DebugWriter;

// A strong index type. Displays as the bare number, debugs as `Name(n)`.
template <class Tag>
struct Id {
  // A default id is 0, which is also the first index, so it cannot mark "none".
  size_t value = 0;

  constexpr Id() = default;
  constexpr explicit Id(size_t v) : value(v) {}
  constexpr size_t index() const { return value; }
  friend constexpr auto operator<=>(Id, Id) = default;
};

struct AtomIdTag {
  static constexpr std::string_view name = "AtomId";
};
struct BondIdTag {
  static constexpr std::string_view name = "BondId";
};
struct SubstanceGroupIdTag {
  static constexpr std::string_view name = "SubstanceGroupId";
};

using AtomId = Id<AtomIdTag>;
using BondId = Id<BondIdTag>;
using SubstanceGroupId = Id<SubstanceGroupIdTag>;

}  // namespace brevantis

// Hashes the bare index, which agrees with the defaulted equality.
template <class Tag>
struct std::hash<brevantis::Id<Tag>> {
  size_t operator()(brevantis::Id<Tag> id) const noexcept { return std::hash<size_t>{}(id.value); }
};
