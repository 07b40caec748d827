/*
 * Turns a constexpr table of OptionField entries into a Python class around a settings record.
 * Values enter the record through a field's store function and leave through its read function.
 * The constructor fills a fresh record in table order; assigning an attribute collects all fields
 * as keywords, calls the class again and swaps the new record in. For that round trip to work,
 * whatever read returns must be accepted by the same field's store. Reads take a shared borrow of
 * the object and swaps take exclusive borrows.
 */
#pragma once

// Option classes: a plain C++ record of settings whose default
// construction gives the documented defaults, bound as a class whose
// keyword-only constructor, typed attributes (rebuild-and-swap assignment),
// `_configuration_replace` and text signature all come from one field table:
//
//   constexpr OptionField<SmilesParseParams> kFields[] = {
//       field<&SmilesParseParams::sanitize>("sanitize", "True", "Apply ..."), ...};
//   const ClassSpec Class<SmilesParseParams>::spec = option_class<SmilesParseParams, kFields>("doc");

#include <string>

#include "python/binding.hpp"

namespace brevantis::py {

// When store returns false it must leave a Python exception set, since the callers add a note and
// return failure without raising one themselves. The strings are kept as bare pointers and must
// outlive the class.
template <class T>
struct OptionField {
  const char* name;
  const char* default_text;
  const char* doc;
  const char* type_text;
  // Converts a Python value into the field of a payload (no note added).
  bool (*store)(PyObject* value, T& payload);
  // The field's Python form (a new reference).
  PyObject* (*read)(const T& payload);
};

// Splits a pointer to member into its class and its value type: &SmilesParseParams::sanitize gives
// owner SmilesParseParams and the declared type of sanitize. The primary template has no body, so
// any other argument fails to compile.
template <auto Member>
struct MemberTraits;
template <class T, class M, M T::*Member>
struct MemberTraits<Member> {
  using owner = T;
  using type = M;
};

template <auto Member>
constexpr auto field(const char* name, const char* default_text, const char* doc) {
  using Owner = typename MemberTraits<Member>::owner;
  using M = typename MemberTraits<Member>::type;
  // Member is a template argument, so the lambdas capture nothing and can convert to the plain
  // function pointers OptionField stores.
  return OptionField<Owner>{
      name, default_text, doc, Arg<M>::type_text,
      [](PyObject* value, Owner& payload) -> bool {
        // The conversion goes into a holder first, so the payload member is assigned only once it
        // has succeeded.
        typename Arg<M>::holder h{};
        if (!Arg<M>::convert(value, h)) return false;
        payload.*Member = Arg<M>::get(h);
        return true;
      },
      [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

// The two spans run in parallel: entry i of each describes the same field.
std::string option_signature(const char* class_name, std::span<const char* const> names,
                             std::span<const char* const> defaults);

template <Bound T, const auto& Fields>
struct OptionClass {
  using Obj = typename Class<T>::object;

  // Compares by content, and returns null for an unknown name, which ctor uses to reject keywords.
  static const OptionField<T>* find(std::string_view name) {
    for (const auto& f : Fields) {
      if (name == f.name) return &f;
    }
    return nullptr;
  }

  // T(*, field=default, ...): converts the given keywords in declaration order.
  static PyObject* ctor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    // Python calls this through a C function pointer and it is noexcept, so an exception that
    // escaped would end the process. Allocation failure becomes MemoryError; store functions must
    // report through their return value.
    try {
      const std::string display = std::string(Class<T>::name) + ".__new__()";
      if (PyTuple_GET_SIZE(args) != 0) {
        Py_ssize_t n = PyTuple_GET_SIZE(args);
        PyErr_Format(PyExc_TypeError, "%s takes 0 positional arguments but %zd %s given", display.c_str(), n,
                     n == 1 ? "was" : "were");
        return nullptr;
      }
      T payload{};
      // kwargs is null when the call has no keywords, and the payload then keeps the defaults of
      // T{}.
      if (kwargs != nullptr) {
        Py_ssize_t pos = 0;
        PyObject *key = nullptr, *value = nullptr;
        // First pass checks names only, so an unknown keyword is reported before any value is
        // converted.
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
          const char* name = PyUnicode_AsUTF8(key);
          if (name == nullptr) return nullptr;
          if (find(name) == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%s'", display.c_str(), name);
            return nullptr;
          }
        }
        // Walks the table, not the call's keywords: with fields a then b, a call giving bad values
        // as (b=..., a=...) reports a.
        for (const auto& f : Fields) {
          PyObject* value = PyDict_GetItemString(kwargs, f.name);  // borrowed
          if (value == nullptr) continue;
          if (!f.store(value, payload)) {
            add_processing_note(f.name);
            return nullptr;
          }
        }
      }
      // Allocated only after all conversions succeeded, so no half-built object has to be torn
      // down when one is refused.
      PyObject* o = type->tp_alloc(type, 0);
      if (o == nullptr) return nullptr;
      auto* obj = reinterpret_cast<Obj*>(o);
      // tp_alloc runs no C++ constructors, so the borrow flag and the value are built in place
      // with placement new.
      new (&obj->borrow) BorrowFlag(0);
      obj->dict = nullptr;
      obj->weaklist = nullptr;
      new (&obj->value) T(std::move(payload));
      return o;
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    }
  }

  static PyObject* get(PyObject* self, void* closure) noexcept {
    try {
      auto* f = static_cast<const OptionField<T>*>(closure);
      auto* obj = reinterpret_cast<Obj*>(self);
      // The shared borrow lasts until the guard leaves scope, which covers the whole read call.
      BorrowGuard guard;
      if (!guard.acquire_shared(obj->borrow)) return nullptr;
      return f->read(obj->value);
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    }
  }

  // Swaps the payloads of two objects under exclusive borrows of both.
  static int swap_payloads(PyObject* a, PyObject* b) {
    auto* oa = reinterpret_cast<Obj*>(a);
    auto* ob = reinterpret_cast<Obj*>(b);
    BorrowGuard ga, gb;
    // Both borrows are taken before anything moves; if the second is refused, the function returns
    // with both payloads as they were.
    if (!ga.acquire_exclusive(oa->borrow)) return -1;
    if (!gb.acquire_exclusive(ob->borrow)) return -1;
    std::swap(oa->value, ob->value);
    return 0;
  }

  // Rebuild-and-swap assignment: the new configuration passes the
  // constructor whole, so a refused value changes nothing.
  static int set(PyObject* self, PyObject* value, void* closure) noexcept {
    try {
      auto* f = static_cast<const OptionField<T>*>(closure);
      // Python signals `del obj.field` by calling the setter with a null value.
      if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "property has no deleter");
        return -1;
      }
      // A scratch record tests the new value alone, leaving self untouched.
      T converted{};
      if (!f->store(value, converted)) {
        add_processing_note("value");
        return -1;
      }
      Ref kwargs(PyDict_New());
      if (!kwargs) return -1;
      // The other fields are read through normal attribute access, which takes a shared borrow
      // inside get for each one. No exclusive borrow of self may be held during this loop.
      for (const auto& other : Fields) {
        if (&other == f) continue;
        Ref v(PyObject_GetAttrString(self, other.name));
        if (!v || PyDict_SetItemString(kwargs.get(), other.name, v.get()) < 0) return -1;
      }
      // Passes on the converted form, not the caller's object: None given for
      // SanitizeParams.operations arrives at the constructor as the full mask.
      Ref normalized(f->read(converted));
      if (!normalized || PyDict_SetItemString(kwargs.get(), f->name, normalized.get()) < 0) return -1;
      Ref empty(PyTuple_New(0));
      if (!empty) return -1;
      // Calls the object's actual type, so a subclass constructor also gets to refuse the new
      // configuration.
      Ref fresh(PyObject_Call(reinterpret_cast<PyObject*>(Py_TYPE(self)), empty.get(), kwargs.get()));
      if (!fresh) return -1;
      // A subclass can return an unrelated object from its constructor; swap_payloads casts
      // without checking, so the type is tested first.
      if (!is_instance<T>(fresh.get())) {
        not_instance(fresh.get(), Class<T>::name);
        return -1;
      }
      // The first step that changes self. The old payload moves into fresh and is destroyed with
      // it.
      return swap_payloads(fresh.get(), self);
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
      return -1;
    }
  }

  // One get and set pair serves every field; the closure pointer to the table entry tells them
  // which. The const_cast is there because the closure is a plain void*, and both functions cast
  // it back to const.
  static constexpr auto getset() {
    std::array<GetSetEntry, std::size(Fields)> out{};
    for (size_t i = 0; i < std::size(Fields); ++i) {
      out[i] = GetSetEntry{Fields[i].name, &get, &set, Fields[i].doc, Fields[i].type_text,
                           const_cast<void*>(static_cast<const void*>(&Fields[i]))};
    }
    return out;
  }
  static constexpr std::array<GetSetEntry, std::size(Fields)> kGetSet = getset();

  // The string is a function-local static, built on the first call, so the returned pointer stays
  // valid afterwards.
  static const char* signature() {
    static const std::string text = [] {
      std::vector<const char*> names, defaults;
      for (const auto& f : Fields) {
        names.push_back(f.name);
        defaults.push_back(f.default_text);
      }
      return option_signature(Class<T>::name, names, defaults);
    }();
    return text.c_str();
  }
};

// `_configuration_replace(value)`: exchanges the whole configuration with
// another object of the same class.
PyObject* configuration_replace_impl(PyObject* self, PyObject* value, PyTypeObject* type, const char* class_name,
                                     int (*swap)(PyObject*, PyObject*));

template <Bound T, const auto& Fields>
struct ConfigurationReplace {
  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    static constexpr ParamInfo params[] = {{"value"}};
    PyObject* given[1];
    if (!match_args("_configuration_replace", params, args, nargs, kwnames, given)) return nullptr;
    PyTypeObject* type = type_object<T>();
    if (type == nullptr) return nullptr;
    // The type, name and swap function are passed as arguments, so the implementation itself need
    // not be a template.
    return configuration_replace_impl(self, given[0], type, Class<T>::name,
                                      &OptionClass<T, Fields>::swap_payloads);
  }
  static constexpr ParamInfo kParams[] = {{"value", "An object of the same class."}};
  static constexpr const char* kTypes[] = {Class<T>::name};
  static constexpr CallableInfo info{"_configuration_replace",
                                     "Exchange the whole configuration with another object of the same class.",
                                     CallKind::Method,
                                     kParams,
                                     kTypes,
                                     "None",
                                     true};
  static constexpr MethodEntry kMethods[] = {
      {&info, &fastcall}};
};

template <Bound T, const auto& Fields>
ClassSpec option_class(const char* doc) {
  using O = OptionClass<T, Fields>;
  // The two empty arguments are the class attributes and type slots, which SanitizeOperations
  // fills and option classes leave out.
  ClassSpec spec = class_spec<T>(doc, ConfigurationReplace<T, Fields>::kMethods, O::kGetSet, {}, {},
                                 O::signature(), &O::ctor);
  return spec;
}

}  // namespace brevantis::py
