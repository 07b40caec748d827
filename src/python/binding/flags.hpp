#pragma once

// Flag classes: an immutable bit mask (`T::bits`) bound as a class whose
// members are class attributes, combined with `|` (and `&` where the class
// has it). An operand of any other class leaves the operator to the
// interpreter, so mixing flags with integers raises TypeError.

#include "python/binding/binding.hpp"

namespace brevantis::py {

template <Bound T, class Combine>
PyObject* flag_combine(PyObject* a, PyObject* b, Combine combine) {
  if (!is_instance<T>(a) || !is_instance<T>(b)) {
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NOTIMPLEMENTED;
  }
  T result{};
  result.bits = combine(as_native<T>(a)->value.bits, as_native<T>(b)->value.bits);
  return wrap(result);
}

template <Bound T>
PyObject* flag_or(PyObject* a, PyObject* b) {
  return flag_combine<T>(a, b, [](auto x, auto y) { return x | y; });
}

template <Bound T>
PyObject* flag_and(PyObject* a, PyObject* b) {
  return flag_combine<T>(a, b, [](auto x, auto y) { return x & y; });
}

// The class attribute of a member: a new object holding `Bits`.
template <Bound T, auto Bits>
PyObject* flag_member() {
  T value{};
  value.bits = Bits;
  return wrap(value);
}

}  // namespace brevantis::py
