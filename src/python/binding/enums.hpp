#pragma once

// Native enumeration classes: a C++ enum bound as a class whose members
// are process-wide singletons kept as class attributes, with a text
// representation ("SdfFormat.V2000"), conversion to int, equality with
// members and integers, and `_enum_string_values` (text name, member) in
// value order. One table per enumeration is the single source:
//
//   template <> struct EnumInfo<SdfFormat> {
//     static constexpr const char* doc = "...";
//     static constexpr EnumMember members[] = {{"V2000", "v2000", 0}, {"V3000", "v3000", 1}};
//   };
//   BV_PY_CLASS(SdfFormat, "SdfFormat", Plain);
//   BV_PY_ENUM_CLASS(SdfFormat, ParameterSelector, "cap-io");  // in the area's source
//
// Where an enumeration is an argument it is accepted as a member or as its
// text name (`Arg<E>`); results return the cached member (`to_py(E)`).

#include <array>
#include <string>
#include <typeindex>

#include "python/binding/binding.hpp"

namespace brevantis::py {

struct EnumMember {
  const char* name;
  const char* text;  // the accepted lower-case text name
  int64_t value;
};


// The member of `value`, a new reference (nullptr with ValueError when the
// value is no member's).
PyObject* enum_member_made_on_first_use(const char* class_name, std::span<const EnumMember> members,
                                        PyObject** cells, int64_t value, PyObject* (*make)(int64_t));

// A member travels through pickle as its class and name, and comes back as
// the same singleton.
PyObject* enum_reduce(PyObject* self, std::span<const EnumMember> members, int64_t value);

template <NativeEnum E>
struct EnumClass {
  static constexpr std::span<const EnumMember> members{EnumInfo<E>::members};
  static constexpr size_t N = std::size(EnumInfo<E>::members);
  // Members are created once and never released.
  static inline PyObject* cells[N] = {};

  static PyObject* make(int64_t value) { return wrap<E>(static_cast<E>(value)); }
  static PyObject* member_of_code(int64_t value) { return member(static_cast<E>(value)); }

  static PyObject* member(E value) {
    const auto v = static_cast<int64_t>(value);
    for (size_t i = 0; i < N; ++i) {
      if (members[i].value == v && cells[i] != nullptr) return Py_NewRef(cells[i]);
    }
    return enum_member_made_on_first_use(Class<E>::name, members, cells, v, &make);
  }

  template <size_t I>
  static PyObject* member_attr() {
    return member(static_cast<E>(members[I].value));
  }

  static PyObject* string_values() {
    Ref list(PyList_New(static_cast<Py_ssize_t>(N)));
    if (!list) return nullptr;
    for (size_t i = 0; i < N; ++i) {
      Ref m(member(static_cast<E>(members[i].value)));
      if (!m) return nullptr;
      PyObject* pair = Py_BuildValue("(sO)", members[i].text, m.get());
      if (pair == nullptr) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
    }
    return list.release();
  }

  static int64_t value_of(PyObject* self) { return static_cast<int64_t>(as_native<E>(self)->value); }

  static PyObject* repr(PyObject* self);
  static PyObject* to_int(PyObject* self);
  static PyObject* reduce(PyObject* self, PyObject*) { return enum_reduce(self, members, value_of(self)); }
  static inline PyMethodDef reduce_def{"__reduce__", &reduce, METH_NOARGS, "Members pickle by name."};
  static PyObject* reduce_descriptor() { return PyDescr_NewMethod(type_object<E>(), &reduce_def); }
  static PyObject* richcompare(PyObject* self, PyObject* other, int op);

  template <size_t... I>
  static constexpr std::array<ClassAttrEntry, N + 2> attrs(std::index_sequence<I...>) {
    return {ClassAttrEntry{members[I].name, &member_attr<I>}...,
            ClassAttrEntry{"_enum_string_values", &string_values},
            ClassAttrEntry{"__reduce__", &reduce_descriptor}};
  }
  static constexpr std::array<ClassAttrEntry, N + 2> kAttrs = attrs(std::make_index_sequence<N>{});
  static const PyType_Slot kSlots[3];
};

// Members by C++ enumeration type, for values that name a member without
// knowing its class (error fields): each enumeration class registers its
// cached members when it is declared.
using EnumMemberOfCode = PyObject* (*)(int64_t code);
void register_enum_members(std::type_index type, EnumMemberOfCode member_of_code);
// The cached member of `code` for an enumeration with a class (a new
// reference), or nullptr without an exception when `type` has none.
PyObject* enum_member_of(std::type_index type, int64_t code);

// The shared bodies of the generated items.
PyObject* enum_repr(const char* class_name, std::span<const EnumMember> members, int64_t value);
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op, int64_t value, PyTypeObject* type,
                           int64_t (*value_of)(PyObject*), bool only_members);
// The class doc: the first text, then the declared member names.
const char* enum_doc(const char* doc, std::span<const EnumMember> members);

template <NativeEnum E>
PyObject* EnumClass<E>::repr(PyObject* self) {
  return enum_repr(Class<E>::name, members, value_of(self));
}
template <NativeEnum E>
PyObject* EnumClass<E>::to_int(PyObject* self) {
  return PyLong_FromLongLong(value_of(self));
}
// Whether members equal only members of their class (not their integers).
template <class E>
constexpr bool compares_only_members() {
  if constexpr (requires { EnumInfo<E>::compares_only_members; }) {
    return EnumInfo<E>::compares_only_members;
  } else {
    return false;
  }
}

template <NativeEnum E>
PyObject* EnumClass<E>::richcompare(PyObject* self, PyObject* other, int op) {
  auto* obj = as_native<E>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return enum_richcompare(self, other, op, value_of(self), type_object<E>(), &value_of,
                          compares_only_members<E>());
}
template <NativeEnum E>
const PyType_Slot EnumClass<E>::kSlots[3] = {
    {Py_tp_repr, reinterpret_cast<void*>(&EnumClass<E>::repr)},
    {Py_nb_int, reinterpret_cast<void*>(&EnumClass<E>::to_int)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&EnumClass<E>::richcompare)},
};

template <NativeEnum E>
ClassSpec enum_class_spec(ClassRole role, const char* feature, std::span<const MethodEntry> methods = {}) {
  ClassSpec spec = class_spec<E>(enum_doc(EnumInfo<E>::doc, EnumClass<E>::members), methods, {},
                                 EnumClass<E>::kAttrs, EnumClass<E>::kSlots);
  spec.role = role;
  spec.feature = feature;
  register_enum_members(typeid(E), &EnumClass<E>::member_of_code);
  return spec;
}

// Defines the class of a native enumeration (in the source of its area);
// the optional last argument is a table of its (static) methods.
#define BV_PY_ENUM_CLASS(E, Role, Feature, ...) \
  ClassSlot Class<E>::slot;                     \
  const ClassSpec Class<E>::spec = enum_class_spec<E>(ClassRole::Role, Feature __VA_OPT__(, ) __VA_ARGS__)

template <NativeEnum E>
PyObject* to_py(E value) {
  return EnumClass<E>::member(value);
}

// Member or text name. ValueError "invalid {} string {}; expected one of:
// ..." for an unknown text (quoted), TypeError "expected {} or str"
// otherwise.
bool enum_from_text(PyObject* o, const char* class_name, std::span<const EnumMember> members, int64_t& out);

template <NativeEnum E>
struct Arg<E> {
  using holder = E;
  static constexpr const char* type_text = Class<E>::name;
  static bool convert(PyObject* o, holder& out) {
    if (is_instance<E>(o)) {
      auto* obj = as_native<E>(o);
      BorrowGuard guard;
      if (!guard.acquire_shared(obj->borrow)) return false;
      out = obj->value;
      return true;
    }
    if (PyErr_Occurred()) return false;
    int64_t v = 0;
    if (!enum_from_text(o, Class<E>::name, EnumClass<E>::members, v)) return false;
    out = static_cast<E>(v);
    return true;
  }
  static E get(holder& h) { return h; }
};

}  // namespace brevantis::py
