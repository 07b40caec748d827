#pragma once

#include <new>
#include <string>

#include "python/binding/binding.hpp"

namespace brevantis::py {

// A `tp_repr` slot that writes a value's text form, built under a shared
// borrow of the value.
template <Bound T, std::string (*Text)(const T&)>
PyObject* text_repr(PyObject* self) {
  auto* obj = as_native<T>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  try {
    return to_py(Text(obj->value));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

}  // namespace brevantis::py
