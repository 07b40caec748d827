#pragma once

// The converters of results: `to_py` per C++ result type.

#include "python/binding/arguments.hpp"

namespace brevantis::py {

// ---- result conversion ----

// Each returns a new reference, or nullptr with an exception set.
PyObject* to_py(bool v);
PyObject* to_py(double v);
PyObject* to_py(std::string_view s);  // strict UTF-8
inline PyObject* to_py(const std::string& s) { return to_py(std::string_view(s)); }
inline PyObject* to_py(const char* s) { return to_py(std::string_view(s)); }
template <std::integral T>
requires(!std::same_as<T, bool>) PyObject* to_py(T v) {
  if constexpr (std::is_signed_v<T>) {
    return PyLong_FromLongLong(static_cast<long long>(v));
  } else {
    return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v));
  }
}
// A native enumeration: a bound C++ enum with a member table (enums.hpp).
template <class E>
struct EnumInfo;
template <class E>
concept NativeEnum = Bound<E> && std::is_enum_v<E> && requires {
  EnumInfo<E>::members;
  EnumInfo<E>::doc;
};
// Declared before the containers so that their elements find every overload
// (a model enumeration's own namespace does not lead to these). A native
// enumeration hands out its cached members (defined in enums.hpp).
template <NativeEnum T>
PyObject* to_py(T v);
template <Bound T>
requires(!NativeEnum<T>) PyObject* to_py(T v);
template <class T>
PyObject* to_py(std::optional<T> v);
template <class T>
PyObject* to_py(std::vector<T> items);
template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& items);
inline PyObject* to_py(PyObject* o) { return o; }  // already a new reference
inline PyObject* to_py(Ref r) { return r.release(); }
template <class T>
PyObject* to_py(std::optional<T> v) {
  if (!v) Py_RETURN_NONE;
  return to_py(std::move(*v));
}
PyObject* to_py(const std::map<std::string, std::string>& m);
template <class T>
PyObject* to_py(std::vector<T> items) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject* item = to_py(std::move(items[i]));
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}
template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& items) {
  return to_py(std::vector<T>(items.begin(), items.end()));
}
template <Bound T>
requires(!NativeEnum<T>) PyObject* to_py(T v) { return wrap<T>(std::move(v)); }
// The conversion frame (errors.cpp): raises the module exception of an error
// value and returns nullptr.
PyObject* raise_error(const Error& e);
template <class T, class E>
PyObject* to_py(std::expected<T, E> r) {
  if (!r) return raise_error(r.error());
  if constexpr (std::is_void_v<T>) {
    Py_RETURN_NONE;
  } else {
    return to_py(std::move(*r));
  }
}

template <class T>
struct ResultType {
  static constexpr const char* text = "object";
};
template <>
struct ResultType<bool> {
  static constexpr const char* text = "builtins.bool";
};
template <>
struct ResultType<std::string> {
  static constexpr const char* text = "builtins.str";
};
template <std::integral T>
requires(!std::same_as<T, bool>) struct ResultType<T> {
  static constexpr const char* text = "builtins.int";
};
template <std::floating_point T>
struct ResultType<T> {
  static constexpr const char* text = "builtins.float";
};
template <Bound T>
struct ResultType<T> {
  static constexpr const char* text = Class<T>::name;
};
template <class T, class E>
struct ResultType<std::expected<T, E>> : ResultType<T> {};

// The registry facts a result type gives: the error type a failure reports
// and whether the value is an object of one of the module's classes.
template <class R>
struct ResultFacts {
  static constexpr const char* error_type = nullptr;
  static constexpr bool module_object = Bound<R>;
};
template <class T, class E>
struct ResultFacts<std::expected<T, E>> {
  static constexpr const char* error_type = [] {
    if constexpr (requires { E::name.data(); }) {
      return E::name.data();
    } else {
      return static_cast<const char*>(nullptr);
    }
  }();
  static constexpr bool module_object = ResultFacts<T>::module_object;
};

// A member of the module's enumeration `enum_name` for a stored value: the
// module is imported, the class fetched and called with the value; any
// failure propagates as the exception it raised.
PyObject* module_enum_member(const char* enum_name, PyObject* value);
template <std::integral T>
PyObject* module_enum_from_int(const char* enum_name, T code) {
  Ref value(to_py(code));
  if (!value) return nullptr;
  return module_enum_member(enum_name, value.get());
}

}  // namespace brevantis::py
