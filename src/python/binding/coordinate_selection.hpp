#pragma once

// The factories and comparison of a coordinate selection class (automatic,
// a stored 2D conformer by id, a stored 3D conformer by id). Writers of
// different formats each have their own selection record of this shape;
// their Python classes share these declarations.

#include <cstdint>

#include "python/binding/binding.hpp"

namespace brevantis::py {

template <class S>
S selection_auto() {
  return {};
}
template <class S>
S selection_two_d(uint64_t id) {
  return {S::Kind::TwoD, id};
}
template <class S>
S selection_three_d(uint64_t id) {
  return {S::Kind::ThreeD, id};
}

template <class S>
constexpr auto kSelectionAuto = def_static<selection_auto<S>>(
    "auto", "Construct a coordinate selection for automatic coordinate resolution, rejecting an ambiguous "
            "selection.");
template <class S>
constexpr auto kSelectionTwoD =
    def_static<selection_two_d<S>>("two_d", "Construct a coordinate selection for the separate stored 2D conformer.",
                                   ParamInfo{"id", "Identifier of the stored 2D coordinate set."});
template <class S>
constexpr auto kSelectionThreeD = def_static<selection_three_d<S>>(
    "three_d", "Construct a coordinate selection for the stored 3D conformer with the supplied ID.",
    ParamInfo{"id", "Identifier of the stored 3D conformer."});

template <Bound S>
struct CoordinateSelectionClass {
  static constexpr MethodEntry kMethods[] = {method<kSelectionAuto<S>>(), method<kSelectionTwoD<S>>(),
                                             method<kSelectionThreeD<S>>()};
  static inline const PyType_Slot kSlots[] = {
      {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<S>)},
  };
};

}  // namespace brevantis::py
