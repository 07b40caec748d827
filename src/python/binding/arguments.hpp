#pragma once

// The converters of arguments: one `Arg<T>` per C++ parameter type.

#include "python/binding/native_objects.hpp"

namespace brevantis::py {

// ---- argument conversion ----

// Sets TypeError "'{}' object is not an instance of '{}'"; returns false.
bool not_instance(PyObject* o, const char* expected);
// A str given where a list is expected: a text is never taken as a list of
// its characters.
bool text_is_not_a_list();
// Adds the note "while processing '{}'" to the current exception.
void add_processing_note(const char* name);

// One converter per C++ parameter type. Each has a `holder` filled by
// `convert` (false with an exception set, the note is added by the caller),
// `get` giving what the implementation receives, `type_text` for the
// registry, and, where an absent optional argument is meaningful, `absent`.
template <class T>
struct Arg;

template <>
struct Arg<bool> {
  using holder = bool;
  static constexpr const char* type_text = "builtins.bool";
  static bool convert(PyObject* o, holder& out);
  static bool get(holder& h) { return h; }
};

bool index_to_i64(PyObject* o, int64_t& out);
bool index_to_u64(PyObject* o, uint64_t& out);
bool range_error(bool too_small);

// An integer of 64 bits is the interpreter's conversion to that type. A
// narrower one, signed or unsigned, is read as a signed 64-bit integer (the
// interpreter's error beyond that) and refused outside its own range with
// "number too small/large to fit in target type".
template <std::integral T>
requires(!std::same_as<T, bool>) struct Arg<T> {
  using holder = T;
  static constexpr const char* type_text = "builtins.int";
  static bool convert(PyObject* o, holder& out) {
    if constexpr (sizeof(T) < sizeof(int64_t)) {
      int64_t v = 0;
      if (!index_to_i64(o, v)) return false;
      if (v < static_cast<int64_t>(std::numeric_limits<T>::min())) return range_error(true);
      if (v > static_cast<int64_t>(std::numeric_limits<T>::max())) return range_error(false);
      out = static_cast<T>(v);
    } else if constexpr (std::is_signed_v<T>) {
      int64_t v = 0;
      if (!index_to_i64(o, v)) return false;
      out = static_cast<T>(v);
    } else {
      uint64_t v = 0;
      if (!index_to_u64(o, v)) return false;
      out = static_cast<T>(v);
    }
    return true;
  }
  static T get(holder& h) { return h; }
};

template <>
struct Arg<double> {
  using holder = double;
  static constexpr const char* type_text = "builtins.float";
  static bool convert(PyObject* o, holder& out);
  static double get(holder& h) { return h; }
};

// A number read with the interpreter's float conversion (anything with
// `__float__` or `__index__`, NumPy scalars included), for coordinates.
struct Real {
  double value;
  operator double() const { return value; }
};
template <>
struct Arg<Real> {
  using holder = double;
  static constexpr const char* type_text = "builtins.float";
  static bool convert(PyObject* o, holder& out) {
    out = PyFloat_AsDouble(o);
    return !(out == -1.0 && PyErr_Occurred());
  }
  static Real get(holder& h) { return {h}; }
};

// A `str`, read in place as UTF-8 (valid while the argument lives).
template <>
struct Arg<std::string_view> {
  using holder = std::string_view;
  static constexpr const char* type_text = "builtins.str";
  static bool convert(PyObject* o, holder& out);
  static std::string_view get(holder& h) { return h; }
};

template <>
struct Arg<std::string> {
  using holder = std::string;
  static constexpr const char* type_text = "builtins.str";
  static bool convert(PyObject* o, holder& out);
  static std::string get(holder& h) { return std::move(h); }
};

// Any object, borrowed for the call.
template <>
struct Arg<PyObject*> {
  using holder = PyObject*;
  static constexpr const char* type_text = "object";
  static bool convert(PyObject* o, holder& out) {
    out = o;
    return true;
  }
  // An optional object argument left out is None.
  static bool absent(holder& h) {
    h = Py_None;
    return true;
  }
  static PyObject* get(holder& h) { return h; }
};

// SMILES and InChI text: a `str`, or `bytes` decoded as strict UTF-8. A
// `str` without a UTF-8 form (a lone surrogate) is the interpreter's
// UnicodeEncodeError, raised as it is: the argument was taken, its text is
// what fails.
struct TextOrUtf8 {
  std::string_view text;
};
template <>
struct Arg<TextOrUtf8> {
  struct holder {
    Ref decoded;
    std::string_view text;
    bool unencodable = false;
  };
  static constexpr const char* type_text = "typing.Union[builtins.str, builtins.bytes]";
  static bool convert(PyObject* o, holder& out);
  static TextOrUtf8 get(holder& h) { return {h.text}; }
  static bool raised_unchanged(const holder& h) { return h.unencodable; }
};

template <class T>
struct Arg<std::optional<T>> {
  struct holder {
    bool present = false;
    typename Arg<T>::holder inner{};
  };
  static constexpr const char* type_text = JoinedText<kOptionalOpen, Arg<T>::type_text, kTextClose>::text;
  static bool convert(PyObject* o, holder& out) {
    if (o == Py_None) return true;
    out.present = true;
    return Arg<T>::convert(o, out.inner);
  }
  static bool absent(holder&) { return true; }
  static std::optional<T> get(holder& h) {
    if (!h.present) return std::nullopt;
    return Arg<T>::get(h.inner);
  }
};

// A sequence (not a str) of items.
template <class T>
struct Arg<std::vector<T>> {
  using holder = std::vector<T>;
  static constexpr const char* type_text = JoinedText<kSequenceOpen, Arg<T>::type_text, kTextClose>::text;
  static bool convert(PyObject* o, holder& out) {
    if (PyUnicode_Check(o)) return text_is_not_a_list();
    if (PyBytes_Check(o) || !PySequence_Check(o)) return not_instance(o, "Sequence");
    Ref seq(PySequence_Fast(o, "expected a sequence"));
    if (!seq) return false;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    PyObject** items = PySequence_Fast_ITEMS(seq.get());
    out.clear();
    out.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      typename Arg<T>::holder h{};
      if (!Arg<T>::convert(items[i], h)) return false;
      out.push_back(Arg<T>::get(h));
    }
    return true;
  }
  static std::vector<T> get(holder& h) { return std::move(h); }
};

// A sequence (not a str) of str, read in place: each view is the item's own
// UTF-8 text, which stays put while the item lives, and the holder keeps
// every item alive for the call (in a tuple of its own, so a list changed
// meanwhile cannot drop one). No text is copied, which matters for the long
// lists the batch calls take.
template <>
struct Arg<std::vector<std::string_view>> {
  struct holder {
    Ref items;
    std::vector<std::string_view> views;
  };
  static constexpr const char* type_text =
      JoinedText<kSequenceOpen, Arg<std::string_view>::type_text, kTextClose>::text;
  static bool convert(PyObject* o, holder& out);
  static std::vector<std::string_view> get(holder& h) { return std::move(h.views); }
};

// A sequence (not a str) of exactly N items.
bool wrong_length(size_t expected, Py_ssize_t actual);
template <class T, size_t N>
struct Arg<std::array<T, N>> {
  using holder = std::array<T, N>;
  static constexpr const char* type_text = "typing.Sequence";
  static bool convert(PyObject* o, holder& out) {
    if (PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) return not_instance(o, "Sequence");
    const Py_ssize_t n = PySequence_Size(o);
    if (n < 0) return false;
    if (n != static_cast<Py_ssize_t>(N)) return wrong_length(N, n);
    for (size_t i = 0; i < N; ++i) {
      Ref item(PySequence_GetItem(o, static_cast<Py_ssize_t>(i)));
      if (!item) return false;
      typename Arg<T>::holder h{};
      if (!Arg<T>::convert(item.get(), h)) return false;
      out[i] = Arg<T>::get(h);
    }
    return true;
  }
  static std::array<T, N> get(holder& h) { return h; }
};

// The objects of an iterable of class T (subclasses included), each
// borrowed shared for the call, with what keeps them alive.
template <Bound T>
struct BorrowedObjects {
  std::vector<Ref> items;
  std::vector<BorrowGuard> guards;
  std::vector<const T*> values;
};

// Fills `out` from the iterable `o`; the first item of another class ends
// it with TypeError "'{}' object is not an instance of '{}'". With
// `none_as_null`, a None item holds a null slot in its place.
template <Bound T>
bool borrow_objects(PyObject* o, BorrowedObjects<T>& out, bool none_as_null) {
  Ref it(PyObject_GetIter(o));
  if (!it) return false;
  // A list or tuple gives its length without running any code: the
  // records are sized once instead of growing item by item.
  if (PyList_Check(o) || PyTuple_Check(o)) {
    const auto n = static_cast<size_t>(Py_SIZE(o));
    out.items.reserve(n);
    out.guards.reserve(n);
    out.values.reserve(n);
  }
  while (Ref item{PyIter_Next(it.get())}) {
    if (none_as_null && item.get() == Py_None) {
      out.values.push_back(nullptr);
      continue;
    }
    if (!is_instance<T>(item.get())) {
      if (PyErr_Occurred()) return false;
      return not_instance(item.get(), Class<T>::name);
    }
    auto* obj = as_native<T>(item.get());
    BorrowGuard guard;
    if (!guard.acquire_shared(obj->borrow)) return false;
    out.guards.push_back(std::move(guard));
    out.values.push_back(&obj->value);
    out.items.push_back(std::move(item));
  }
  return !PyErr_Occurred();
}

// An iterable of objects of class T, each borrowed shared for the call.
template <Bound T>
struct Arg<std::vector<const T*>> {
  using holder = BorrowedObjects<T>;
  static constexpr const char* type_text = JoinedText<kSequenceOpen, Class<T>::name, kTextClose>::text;
  static bool convert(PyObject* o, holder& out) { return borrow_objects(o, out, false); }
  static std::vector<const T*> get(holder& h) { return h.values; }
};

// A `dict` of `str` to `str` (None gives the empty map).
template <>
struct Arg<std::map<std::string, std::string>> {
  using holder = std::map<std::string, std::string>;
  static constexpr const char* type_text = "typing.Optional[typing.Mapping[builtins.str, builtins.str]]";
  static bool convert(PyObject* o, holder& out);
  static bool absent(holder&) { return true; }
  static holder get(holder& h) { return std::move(h); }
};

// An object of a bound class, borrowed shared for the call.
template <Bound T>
struct Arg<const T&> {
  struct holder {
    const T* value = nullptr;
    BorrowGuard guard;
  };
  static constexpr const char* type_text = Class<T>::name;
  static bool convert(PyObject* o, holder& out) {
    if (!is_instance<T>(o)) {
      if (PyErr_Occurred()) return false;
      return not_instance(o, Class<T>::name);
    }
    auto* obj = as_native<T>(o);
    if (!out.guard.acquire_shared(obj->borrow)) return false;
    out.value = &obj->value;
    return true;
  }
  static const T& get(holder& h) { return *h.value; }
};

// A copy of an object of class T, taken under a shared borrow (option
// records embed the settings of another option or value object by value).
template <Bound T>
struct Arg<T> {
  using holder = T;
  static constexpr const char* type_text = Class<T>::name;
  static bool convert(PyObject* o, holder& out) {
    typename Arg<const T&>::holder borrowed;
    if (!Arg<const T&>::convert(o, borrowed)) return false;
    out = *borrowed.value;
    return true;
  }
  static T get(holder& h) { return std::move(h); }
};

// An optional parameter whose absent value is `V`.
template <class T, auto V>
struct Default {
  T value;
  operator T() const { return value; }
};
template <class T, auto V>
struct Arg<Default<T, V>> {
  using holder = typename Arg<T>::holder;
  static constexpr const char* type_text = Arg<T>::type_text;
  static bool convert(PyObject* o, holder& out) { return Arg<T>::convert(o, out); }
  static bool absent(holder& h) {
    h = V;
    return true;
  }
  static Default<T, V> get(holder& h) { return {Arg<T>::get(h)}; }
};

}  // namespace brevantis::py
