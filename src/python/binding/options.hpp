#pragma once

// Option classes: a plain C++ record of settings whose default
// construction gives the documented defaults, bound as a class whose
// keyword-only constructor, typed attributes (rebuild-and-swap assignment),
// `_configuration_replace` and text signature all come from one field table:
//
//   constexpr OptionField<SmilesParseParams> kFields[] = {
//       field<&SmilesParseParams::sanitize>("sanitize", "True", "Apply ..."), ...};
//   const ClassSpec Class<SmilesParseParams>::spec = option_class<SmilesParseParams, kFields>("doc");

#include <algorithm>
#include <array>
#include <ranges>
#include <string>
#include <vector>
#include <fmt/format.h>

#include "diagnostics/debug.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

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
  // A second attribute name and keyword of the methods taking the class.
  const char* alias = nullptr;
  // For the registry: the native field behind it where its name differs,
  // and the callback a field holding a Python callable is called as.
  const char* native_field = nullptr;
  const char* callback = nullptr;
  // What the text signature shows for the default where it is not
  // `default_text` itself ("..." for a default too plain to spell out).
  const char* shown_default = nullptr;
  // Moves this field alone between two records: the assignment style that
  // keeps every other value of the receiver, state no keyword covers too.
  void (*exchange)(T& a, T& b) = nullptr;
  // The refusal's own message names the field, so it carries no note.
  bool refusal_names_field = false;
};

template <class T>
constexpr OptionField<T> shown_as(OptionField<T> f, const char* shown_default) {
  f.shown_default = shown_default;
  return f;
}

template <auto Member>
struct MemberTraits;
template <class T, class M, M T::*Member>
struct MemberTraits<Member> {
  using owner = T;
  using type = M;
};

template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr OptionField<Owner> exchanged(OptionField<Owner> f) {
  f.exchange = [](Owner& a, Owner& b) { std::swap(a.*Member, b.*Member); };
  return f;
}

// A field whose None (and absence) means the record's own default: nested
// option records and value objects.
template <class M>
struct OrDefault {
  static constexpr const char* type_text = JoinedText<kOptionalOpen, Arg<M>::type_text, kTextClose>::text;
};

// `Owner` names the record when the member is inherited from a base record.
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr auto field(const char* name, const char* default_text, const char* doc) {
  using M = typename MemberTraits<Member>::type;
  return exchanged<Member, Owner>(
      OptionField<Owner>{name, default_text, doc, Arg<M>::type_text,
                         [](PyObject* value, Owner& payload) -> bool {
                           typename Arg<M>::holder h{};
                           if (!Arg<M>::convert(value, h)) return false;
                           payload.*Member = Arg<M>::get(h);
                           return true;
                         },
                         [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }});
}

// An enumeration field read and written as its member's text, `Names` in
// code order; an integer code is accepted too. An unknown text raises
// ValueError from the format `Unknown` (%U is the value).
template <auto Member, const auto& Names, const auto& Unknown>
constexpr auto named_field(const char* name, const char* default_text, const char* doc) {
  using Owner = typename MemberTraits<Member>::owner;
  using E = typename MemberTraits<Member>::type;
  return OptionField<Owner>{
      name,
      default_text,
      doc,
      "builtins.str",
      [](PyObject* value, Owner& payload) -> bool {
        if (PyLong_Check(value) && !PyBool_Check(value)) {
          uint64_t code = 0;
          if (!index_to_u64(value, code)) return false;
          if (code >= std::size(Names)) {
            PyErr_Format(PyExc_ValueError, "unknown code %llu", static_cast<unsigned long long>(code));
            return false;
          }
          payload.*Member = static_cast<E>(code);
          return true;
        }
        std::string_view text;
        if (!Arg<std::string_view>::convert(value, text)) return false;
        for (size_t i = 0; i < std::size(Names); ++i) {
          if (Names[i] == text) {
            payload.*Member = static_cast<E>(i);
            return true;
          }
        }
        PyErr_Format(PyExc_ValueError, Unknown, value);
        return false;
      },
      [](const Owner& payload) -> PyObject* { return to_py(Names[static_cast<size_t>(payload.*Member)]); }};
}

template <auto Member>
constexpr auto nested_field(const char* name, const char* doc) {
  using Owner = typename MemberTraits<Member>::owner;
  using M = typename MemberTraits<Member>::type;
  return OptionField<Owner>{name,
                            "None",
                            doc,
                            OrDefault<M>::type_text,
                            [](PyObject* value, Owner& payload) -> bool {
                              if (value == Py_None) {
                                payload.*Member = Owner{}.*Member;
                                return true;
                              }
                              typename Arg<M>::holder h{};
                              if (!Arg<M>::convert(value, h)) return false;
                              payload.*Member = Arg<M>::get(h);
                              return true;
                            },
                            [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

// One field table from parts, in order (records sharing a base record share
// the part that binds its fields).
template <class T, size_t... N>
constexpr auto joined_fields(const std::array<OptionField<T>, N>&... parts) {
  std::array<OptionField<T>, (N + ...)> out{};
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// "Name(required, *, field=default, ...)": fields without a default lead and
// are positional-or-keyword, and so are the first `leading` fields with one;
// the rest are keyword-only.
std::string option_signature(const char* class_name, std::span<const char* const> names,
                             std::span<const char* const> defaults, size_t leading);

// How an option class's constructor takes its fields with defaults
// (`FirstPositional`: the first field by position or keyword, the rest
// keyword-only).
enum class OptionArgs : uint8_t { KeywordOnly, Positional, FirstPositional };

template <Bound T, const auto& Fields, OptionArgs Args = OptionArgs::KeywordOnly>
struct OptionClass {
  using Obj = typename Class<T>::object;

  static const OptionField<T>* find(std::string_view name) {
    for (const auto& f : Fields) {
      if (name == f.name) return &f;
    }
    return nullptr;
  }

  static constexpr std::array<ParamInfo, std::size(Fields)> params() {
    std::array<ParamInfo, std::size(Fields)> out{};
    for (size_t i = 0; i < std::size(Fields); ++i) {
      out[i] = ParamInfo{Fields[i].name, Fields[i].doc, Fields[i].default_text,
                         Fields[i].default_text != nullptr &&
                             (Args == OptionArgs::KeywordOnly || (Args == OptionArgs::FirstPositional && i > 0))};
    }
    return out;
  }
  static constexpr std::array<ParamInfo, std::size(Fields)> kParams = params();

  static const char* display() {
    static const std::string text = fmt::format("{}.__new__", Class<T>::name);
    return text.c_str();
  }

  // T(required, *, field=default, ...): converts the given arguments in
  // declaration order; an absent one keeps the record's default.
  static PyObject* ctor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    try {
      constexpr size_t n = std::size(Fields);
      FlatArgs flat;
      if (!flatten_args(args, kwargs, flat)) return nullptr;
      std::array<PyObject*, n> given{};
      if (!match_args(display(), kParams, flat.stack.data(), flat.nargs, flat.kwnames.get(), given.data()))
        return nullptr;
      T payload{};
      for (size_t i = 0; i < n; ++i) {
        if (given[i] == nullptr) continue;
        if (!Fields[i].store(given[i], payload)) {
          if (!Fields[i].refusal_names_field) add_processing_note(Fields[i].name);
          return nullptr;
        }
      }
      PyObject* o = type->tp_alloc(type, 0);
      if (o == nullptr) return nullptr;
      auto* obj = reinterpret_cast<Obj*>(o);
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
    if (!ga.acquire_exclusive(oa->borrow)) return -1;
    if (!gb.acquire_exclusive(ob->borrow)) return -1;
    std::swap(oa->value, ob->value);
    return 0;
  }

  // The receiver's configuration with `value` assigned to field `f`, built
  // by the class call from every current value, so the constructor sees the
  // whole configuration; null with the error set when anything refuses.
  static Ref rebuilt(PyObject* self, PyObject* value, const OptionField<T>* f) {
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "property has no deleter");
      return Ref();
    }
    T converted{};
    if (!f->store(value, converted)) {
      if (!f->refusal_names_field) add_processing_note("value");
      return Ref();
    }
    Ref kwargs(PyDict_New());
    if (!kwargs) return Ref();
    for (const auto& other : Fields) {
      if (&other == f) continue;
      Ref v(PyObject_GetAttrString(self, other.name));
      if (!v || PyDict_SetItemString(kwargs.get(), other.name, v.get()) < 0) return Ref();
    }
    Ref normalized(f->read(converted));
    if (!normalized || PyDict_SetItemString(kwargs.get(), f->name, normalized.get()) < 0) return Ref();
    Ref empty(PyTuple_New(0));
    if (!empty) return Ref();
    Ref fresh(PyObject_Call(reinterpret_cast<PyObject*>(Py_TYPE(self)), empty.get(), kwargs.get()));
    if (!fresh) return Ref();
    if (!is_instance<T>(fresh.get())) {
      not_instance(fresh.get(), Class<T>::name);
      return Ref();
    }
    return fresh;
  }

  // Rebuild assignment: the whole rebuilt configuration replaces the
  // receiver's, so a refused value changes nothing.
  static int set(PyObject* self, PyObject* value, void* closure) noexcept {
    try {
      Ref fresh = rebuilt(self, value, static_cast<const OptionField<T>*>(closure));
      if (!fresh) return -1;
      return swap_payloads(fresh.get(), self);
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
      return -1;
    }
  }

  // Rebuild assignment that moves only the assigned field: the constructor
  // still vets the whole configuration, and every other value of the
  // receiver keeps its exact state.
  static int set_one_field(PyObject* self, PyObject* value, void* closure) noexcept {
    try {
      auto* f = static_cast<const OptionField<T>*>(closure);
      Ref fresh = rebuilt(self, value, f);
      if (!fresh) return -1;
      auto* fresh_obj = reinterpret_cast<Obj*>(fresh.get());
      auto* obj = reinterpret_cast<Obj*>(self);
      BorrowGuard fresh_guard, guard;
      if (!fresh_guard.acquire_exclusive(fresh_obj->borrow)) return -1;
      if (!guard.acquire_exclusive(obj->borrow)) return -1;
      f->exchange(fresh_obj->value, obj->value);
      return 0;
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
      return -1;
    }
  }

  static constexpr auto getset() {
    std::array<GetSetEntry, std::size(Fields)> out{};
    for (size_t i = 0; i < std::size(Fields); ++i) {
      out[i] = GetSetEntry{Fields[i].name,
                           &get,
                           &set,
                           Fields[i].doc,
                           Fields[i].type_text,
                           const_cast<void*>(static_cast<const void*>(&Fields[i]))};
    }
    return out;
  }
  static constexpr std::array<GetSetEntry, std::size(Fields)> kGetSet = getset();

  static constexpr std::array<FieldInfo, std::size(Fields)> field_infos() {
    std::array<FieldInfo, std::size(Fields)> out{};
    for (size_t i = 0; i < std::size(Fields); ++i) {
      out[i] = FieldInfo{Fields[i].name,  Fields[i].type_text,    Fields[i].default_text, Fields[i].doc,
                         Fields[i].alias, Fields[i].native_field, Fields[i].callback};
    }
    return out;
  }
  static constexpr std::array<FieldInfo, std::size(Fields)> kFieldInfos = field_infos();

  static const char* signature() {
    static const std::string text = [] {
      std::vector<const char*> names, defaults;
      for (const auto& f : Fields) {
        names.push_back(f.name);
        defaults.push_back(f.shown_default != nullptr ? f.shown_default : f.default_text);
      }
      const size_t leading = Args == OptionArgs::Positional        ? names.size()
                             : Args == OptionArgs::FirstPositional ? 1
                                                                   : 0;
      return option_signature(Class<T>::name, names, defaults, leading);
    }();
    return text.c_str();
  }
};

// `_configuration_replace(value)`: exchanges the whole configuration with
// another object of the same class.
PyObject* configuration_replace_impl(PyObject* self, PyObject* value, PyTypeObject* type,
                                     const char* class_name, int (*swap)(PyObject*, PyObject*));

template <Bound T, const auto& Fields>
struct ConfigurationReplace {
  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) noexcept {
    static constexpr ParamInfo params[] = {{"value"}};
    PyObject* given[1];
    if (!match_args("_configuration_replace", params, args, nargs, kwnames, given)) return nullptr;
    PyTypeObject* type = type_object<T>();
    if (type == nullptr) return nullptr;
    return configuration_replace_impl(self, given[0], type, Class<T>::name,
                                      &OptionClass<T, Fields>::swap_payloads);
  }
  static constexpr ParamInfo kParams[] = {{"value", "An object of the same class."}};
  static constexpr const char* kTypes[] = {Class<T>::name};
  static constexpr CallableInfo info{
      "_configuration_replace",
      // Documented by its signature alone.
      "",
      CallKind::Method,
      kParams,
      kTypes,
      "None",
      true,
      nullptr,
      Effect::ChangesReceiver};
  static constexpr MethodEntry kMethods[] = {{&info, &fastcall}};
};

// A record that holds Python objects names its `Ref` members in
// `python_refs()`. Its class reports them to the cyclic garbage collector
// (not while the record is exclusively borrowed, since it may be moving) and
// drops them, in that order, when the collector clears the object.
template <class T>
concept HoldsPythonRefs = requires(T& t) {
  { t.python_refs() } -> std::ranges::range;
};

template <Bound T>
struct PythonRefSupport {
  static_assert(Class<T>::layout == Layout::WithDict, "only classes with the collector's support hold objects");
  static int traverse(PyObject* o, visitproc visit, void* arg) {
    if (int r = traverse_dict(o, visit, arg); r != 0) return r;
    auto* obj = as_native<T>(o);
    if (obj->borrow.load(std::memory_order_acquire) == -1) return 0;
    for (Ref* ref : obj->value.python_refs()) Py_VISIT(ref->get());
    return 0;
  }
  static int clear(PyObject* o) {
    clear_dict(o);
    BorrowGuard guard;
    if (!guard.acquire_exclusive(as_native<T>(o)->borrow)) {
      PyErr_WriteUnraisable(o);
      return 0;
    }
    for (Ref* ref : as_native<T>(o)->value.python_refs()) Ref dropped = std::move(*ref);
    return 0;
  }
  // Untracked before the references go, so that a collection their release
  // sets off never visits a half-destroyed record.
  static void dealloc(PyObject* o) {
    PyObject_GC_UnTrack(o);
    for (Ref* ref : as_native<T>(o)->value.python_refs()) Ref dropped = std::move(*ref);
    dealloc_native<T>(o);
  }
  static inline const PyType_Slot kSlots[] = {{Py_tp_traverse, reinterpret_cast<void*>(&traverse)},
                                              {Py_tp_clear, reinterpret_cast<void*>(&clear)}};
};

// How an option object shows itself: CPython's default object form, or
// `Debug`: the class name around the plain Debug text of the record it holds,
// "SmartsWriteParams(SmartsWriteParams { include_atom_maps: true, ... })".
enum class OptionText : uint8_t { Default, Debug };

template <Bound T>
PyObject* debug_repr(PyObject* self) noexcept {
  auto* obj = as_native<T>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  try {
    return to_py(fmt::format("{}({})", Class<T>::name, debug_string(obj->value)));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

template <Bound T, OptionText Text>
struct OptionSlots {
  static constexpr bool kRefs = HoldsPythonRefs<T>;
  static constexpr bool kDebug = Text == OptionText::Debug;
  static constexpr size_t kCount = (kRefs ? 2 : 0) + (kDebug ? 1 : 0);
  static inline const std::array<PyType_Slot, kCount> kSlots = [] {
    std::array<PyType_Slot, kCount> out{};
    size_t at = 0;
    if constexpr (kRefs) {
      for (const PyType_Slot& s : PythonRefSupport<T>::kSlots) out[at++] = s;
    }
    if constexpr (kDebug) out[at++] = PyType_Slot{Py_tp_repr, reinterpret_cast<void*>(&debug_repr<T>)};
    return out;
  }();
};

// An option class of the registry's "parameter" role, belonging to
// `feature` ("cap-smiles").
template <Bound T, const auto& Fields, OptionArgs Args = OptionArgs::KeywordOnly,
          OptionText Text = OptionText::Default>
ClassSpec option_class(const char* doc, const char* feature = nullptr) {
  using O = OptionClass<T, Fields, Args>;
  ClassSpec spec = class_spec<T>(doc, ConfigurationReplace<T, Fields>::kMethods, O::kGetSet, {}, {},
                                 O::signature(), &O::ctor);
  spec.role = ClassRole::Parameter;
  spec.feature = feature;
  spec.fields = O::kFieldInfos;
  spec.slots = OptionSlots<T, Text>::kSlots;
  if constexpr (HoldsPythonRefs<T>) spec.dealloc = &PythonRefSupport<T>::dealloc;
  return spec;
}

}  // namespace brevantis::py
