#pragma once

// The plain embedding methods return only a molecule (or None), so a run
// that stored fewer conformers than asked says why in one RuntimeWarning,
// raised as the value is returned: the cause that ended the last failed
// attempt, which the result forms report through their counters.

#include <optional>
#include <string>
#include <utility>

#include "conformers/embed_shortfall.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

namespace conformers_py {

// What an in-place plain form returns: None.
struct NoValue {};

template <class T>
struct Warned {
  T value;
  std::optional<::brevantis::conformers::EmbedShortfall> shortfall;
};

// The warning first; a filter that turns it into an error raises that
// instead of the value.
template <class T>
PyObject* to_py(Warned<T> warned) {
  if (warned.shortfall) {
    const std::string text = ::brevantis::conformers::shortfall_text(*warned.shortfall);
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) < 0) return nullptr;
  }
  if constexpr (std::is_same_v<T, NoValue>) {
    Py_RETURN_NONE;
  } else {
    using ::brevantis::py::to_py;
    return to_py(std::move(warned.value));
  }
}

}  // namespace conformers_py

// Declared as the value they carry.
template <class T>
struct ResultType<conformers_py::Warned<T>> : ResultType<T> {};
template <>
struct ResultType<conformers_py::Warned<conformers_py::NoValue>> : ResultType<void> {};
template <class T>
struct ResultFacts<conformers_py::Warned<T>> : ResultFacts<T> {};
template <>
struct ResultFacts<conformers_py::Warned<conformers_py::NoValue>> : ResultFacts<void> {};

}  // namespace brevantis::py
