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
// Stored in 32 bits: ids fill the atom and bond records, their adjacency
// rows and most per-atom lists, and no molecule nears four billion atoms
// (a block whose ids do not match their positions is refused).
template <class Tag>
struct Id {
  uint32_t value = 0;

  // The largest index an id holds.
  static constexpr size_t kMaxIndex = UINT32_MAX;

  constexpr Id() = default;
  // An index past the largest becomes the largest, which no molecule holds,
  // so that an index from outside stays out of range rather than wrapping
  // onto an atom.
  constexpr explicit Id(size_t v) : value(v < kMaxIndex ? static_cast<uint32_t>(v) : UINT32_MAX) {}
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

// An index a caller gave where an id was wanted, kept whole for the error
// that refuses it: a caller may pass 2**40, which no 32-bit id holds, and
// the error reports the index given rather than the id it would clamp to.
// Prints as the id does.
template <class Tag>
struct GivenId {
  uint64_t value = 0;

  constexpr GivenId() = default;
  constexpr explicit GivenId(uint64_t v) : value(v) {}
  constexpr GivenId(Id<Tag> id) : value(id.value) {}
  friend constexpr auto operator<=>(GivenId, GivenId) = default;
};

using GivenAtomId = GivenId<AtomIdTag>;
using GivenBondId = GivenId<BondIdTag>;

}  // namespace brevantis

template <class Tag>
struct std::hash<brevantis::Id<Tag>> {
  size_t operator()(brevantis::Id<Tag> id) const noexcept { return std::hash<size_t>{}(id.index()); }
};
