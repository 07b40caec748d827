/*
 * Gives each enumerator's own spelling as a string view over static text, usable in constant
 * expressions. Two-valued enums pick between two literals, while the larger ones use the
 * underlying value as an index into a name array. Nothing checks the range, so a value cast from
 * an undeclared number must not reach the array lookups.
 */
#pragma once

// The small enumerations that kernel and UFF errors carry to say which
// argument or bound of a term was at fault.

#include <array>
#include <cstdint>
#include <string_view>

namespace brevantis::forcefield {

enum class DistanceIndexArgument : uint8_t { I, J };
enum class BondTermArgument : uint8_t { First, Second };
enum class AngleTermArgument : uint8_t { First, Second, Third };
enum class TorsionTermArgument : uint8_t { First, Second, Third, Fourth };
enum class AngleBound : uint8_t { Minimum, Maximum };
enum class UffPreparedStateInput : uint8_t { TotalValence, ConjugatedBondPresence };
enum class ValenceField : uint8_t { Explicit, ImplicitHydrogen };

namespace detail {
// Shared by the bond, angle and torsion arguments, whose enumerators must stay in this order from
// zero. Shorter enums use only the front: AngleTermArgument::Third is 2 and reads "Third".
inline constexpr std::array<std::string_view, 4> kOrdinalNames{"First", "Second", "Third", "Fourth"};
}

constexpr std::string_view enum_name(DistanceIndexArgument a) {
  return a == DistanceIndexArgument::I ? "I" : "J";
}
constexpr std::string_view enum_name(BondTermArgument a) {
  return detail::kOrdinalNames[static_cast<uint8_t>(a)];
}
constexpr std::string_view enum_name(AngleTermArgument a) {
  return detail::kOrdinalNames[static_cast<uint8_t>(a)];
}
constexpr std::string_view enum_name(TorsionTermArgument a) {
  return detail::kOrdinalNames[static_cast<uint8_t>(a)];
}
constexpr std::string_view enum_name(AngleBound b) {
  return b == AngleBound::Minimum ? "Minimum" : "Maximum";
}
constexpr std::string_view enum_name(UffPreparedStateInput i) {
  return i == UffPreparedStateInput::TotalValence ? "TotalValence" : "ConjugatedBondPresence";
}
constexpr std::string_view enum_name(ValenceField f) {
  return f == ValenceField::Explicit ? "Explicit" : "ImplicitHydrogen";
}

}  // namespace brevantis::forcefield

namespace brevantis::forcefield {

// What went wrong in a persistent force-field evaluator.
enum class MolecularForceFieldErrorKind : uint8_t {
  MissingConformer,
  Parameterization,
  InvalidParameterization,
  InvalidAtomIndex,
  InvalidFixedAtom,
  CoordinateCount,
  CoordinateShape,
  NonFiniteCoordinate,
  InvalidTolerance,
  Preparation,
  Construction,
  Initialization,
  Rings,
  Kernel,
};

// Follows the enumerator order exactly: InvalidAtomIndex has value 3 and entry 3 here. A kind
// inserted above needs its name at the same place. With the size fixed at 14, a dropped string
// would still compile and leave an empty name at the end.
inline constexpr std::array<std::string_view, 14> kMolecularForceFieldErrorKindNames{
    "MissingConformer",
    "Parameterization",
    "InvalidParameterization",
    "InvalidAtomIndex",
    "InvalidFixedAtom",
    "CoordinateCount",
    "CoordinateShape",
    "NonFiniteCoordinate",
    "InvalidTolerance",
    "Preparation",
    "Construction",
    "Initialization",
    "Rings",
    "Kernel"};

constexpr std::string_view enum_name(MolecularForceFieldErrorKind k) {
  return kMolecularForceFieldErrorKindNames[static_cast<uint8_t>(k)];
}

}  // namespace brevantis::forcefield
