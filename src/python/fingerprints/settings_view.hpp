#pragma once

// The live settings views of the reusable generators. An attribute reads
// the generator's current record and writes through the view's setter; the
// value is converted before anything is stored, so a failed assignment
// changes nothing. A generator's own errors reach Python as failed
// generation (the run error's `Generator` form).

#include <expected>
#include <new>
#include <type_traits>
#include <utility>

#include "python/binding/binding.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py::fingerprints {

template <class RunError, class T, class E>
std::expected<T, RunError> as_run(std::expected<T, E> r) {
  if (!r) return std::unexpected<RunError>(typename RunError::Generator{std::move(r.error())});
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// For the type slots and attribute setters, which cannot return an error
// value: raises the exception the error converts to.
template <class RunError, class E>
PyObject* raise_run_error(E e) {
  Ref error(error_to_pyerr(RunError(typename RunError::Generator{std::move(e)})));
  if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  return nullptr;
}

// `Fetch` is the view's reader of the whole record, `Read` picks one value
// of it, `Setter` is the view's setter of that value.
template <class View, class RunError, auto Fetch, auto Read>
auto read_setting(const View& self)
    -> std::expected<std::remove_cvref_t<decltype(Read(*(std::declval<const View&>().*Fetch)()))>, RunError> {
  auto record = as_run<RunError>((self.*Fetch)());
  if (!record) return std::unexpected(std::move(record.error()));
  return Read(*record);
}

template <class View, class RunError, auto Setter, class T>
int write_setting(PyObject* self, PyObject* value, void*) noexcept {
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "property has no deleter");
    return -1;
  }
  typename Arg<T>::holder h{};
  if (!Arg<T>::convert(value, h)) {
    add_processing_note("value");
    return -1;
  }
  try {
    BorrowGuard guard;
    if (!guard.acquire_exclusive(as_native<View>(self)->borrow)) return -1;
    auto stored = (as_native<View>(self)->value.*Setter)(Arg<T>::get(h));
    if (!stored) {
      raise_run_error<RunError>(std::move(stored.error()));
      return -1;
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return -1;
  }
  return 0;
}

template <class View, class RunError, auto Fetch, auto Read, auto Setter, class T>
constexpr GetSetEntry setting_attribute(const char* name, const char* doc) {
  GetSetEntry e = getter<read_setting<View, RunError, Fetch, Read>>(name, doc);
  e.set = &write_setting<View, RunError, Setter, T>;
  return e;
}

// The `set_*` method of a view: the same setter as the attribute's, under
// the view's exclusive borrow like an assignment.
template <class RunError, auto Setter, class View, class T>
std::expected<void, RunError> set_setting(View& self, T value) {
  return as_run<RunError>((self.*Setter)(std::move(value)));
}

}  // namespace brevantis::py::fingerprints
