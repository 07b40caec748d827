#pragma once

// The thin layer every area of the Python interface is written with.
//
// A class is a C++ value type T bound through `Class<T>` (declared with
// BV_PY_CLASS in a header, defined with a `ClassSpec` in the area's source):
// its instances are `Native<T>` objects carrying the value and a borrow flag.
// A callable is one constexpr declaration (`def`, `def_static`,
// `def_function`) naming the C++ implementation, the Python name, the
// docstring and each parameter (name, doc, default); the C++ parameter types
// of the implementation choose the converters (`Arg<T>`), a `const T&`
// receiver is borrowed shared and a `T&` receiver exclusively. From that one
// declaration come the method-table entry (vectorcall/fastcall), the
// argument extraction with its TypeErrors and notes, the text signature and
// the contract-registry entry (`CallableInfo`).
//
// Below the callables stand, each on the one before: the native objects and
// the class descriptions (native_objects.hpp), the argument converters
// (arguments.hpp) and the result converters (results.hpp).

#include "python/binding/results.hpp"

namespace brevantis::py {

// ---- callables ----

// Argument matching: fills `out[i]` with the borrowed object given for
// parameter i, or nullptr when it was not given. TypeErrors name the
// callable as `display` ("Molecule.from_smiles()").
bool match_args(const char* display, std::span<const ParamInfo> params, PyObject* const* args,
                Py_ssize_t nargs, PyObject* kwnames, PyObject** out);
// Sets TypeError "{} missing 1 required positional argument: '{}'".
bool missing_arg(const char* display, const ParamInfo& p);
// Runs the wrapper body so that memory exhaustion and any other escaping
// C++ exception become Python exceptions instead of ending the process.
PyObject* internal_failure(const char* what);
// MemoryError naming the callable whose work ran out of memory.
PyObject* out_of_memory(const char* callable);

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using result = R;
  using args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};

template <class T>
struct SelfTraits {
  static constexpr bool bound = false;
};
template <Bound T>
struct SelfTraits<const T&> {
  static constexpr bool bound = true;
  static constexpr bool exclusive = false;
  using type = T;
};
template <Bound T>
struct SelfTraits<T&> {
  static constexpr bool bound = true;
  static constexpr bool exclusive = true;
  using type = T;
};

template <auto Fn, size_t N>
struct Decl {
  static constexpr auto fn = Fn;
  const char* name;
  const char* doc;
  CallKind kind;
  std::array<ParamInfo, N> params;
  std::array<const char*, N> param_types;
  const char* operation = nullptr;
  const char* error_type = nullptr;
  DefaultRecord default_record = {};
  const operations::FunctionStatus* status = nullptr;

  // A short form whose configuration parameter, left out or None, means the
  // record `Make` gives rather than the class's constructor defaults; its
  // configuration keywords change that record.
  template <auto Make>
  constexpr Decl starts_from(const char* parameter) const {
    Decl d = *this;
    d.default_record = {parameter, [] { return to_py(Make()); }};
    return d;
  }
  // A short or in-place form of the molecule operation that `op`, the form
  // named after the operation, declares; it reports what `op` declares it
  // reports.
  template <class D>
  constexpr Decl runs(const D& op) const {
    Decl d = *this;
    d.operation = op.operation != nullptr ? op.operation : op.name;
    if (d.error_type == nullptr) d.error_type = op.error_type;
    return d;
  }
  // The form named after a molecule operation that is not a Molecule method
  // (a reaction's run): it runs the declaration of its own name.
  constexpr Decl is_operation() const {
    Decl d = *this;
    d.operation = name;
    return d;
  }
  // The error type of a callable whose result type cannot tell it (one that
  // builds its Python result itself).
  template <class E>
  constexpr Decl reports() const {
    Decl d = *this;
    d.error_type = E::name.data();
    return d;
  }
  // A behaviour commitment of its own (a static `FunctionStatus`).
  constexpr Decl committed_to(const operations::FunctionStatus& s) const {
    Decl d = *this;
    d.status = &s;
    return d;
  }
};

template <class Args, size_t First, size_t... I>
constexpr auto param_types_of(std::index_sequence<I...>) {
  return std::array<const char*, sizeof...(I)>{Arg<std::tuple_element_t<First + I, Args>>::type_text...};
}

template <auto Fn, CallKind K, class... P>
constexpr auto make_decl(const char* name, const char* doc, P... params) {
  using Traits = FnTraits<decltype(Fn)>;
  constexpr size_t first = takes_no_receiver(K) ? 0 : 1;
  static_assert(Traits::arity == first + sizeof...(P),
                "declare one parameter per argument of the implementation");
  if constexpr (K == CallKind::Method) {
    static_assert(SelfTraits<std::tuple_element_t<0, typename Traits::args>>::bound,
                  "a method's first argument is its receiver, `const T&` or `T&`");
  }
  return Decl<Fn, sizeof...(P)>{
      name,
      doc,
      K,
      {ParamInfo(params)...},
      param_types_of<typename Traits::args, first>(std::make_index_sequence<sizeof...(P)>{})};
}

// An instance method: the receiver is the implementation's first argument.
template <auto Fn, class... P>
constexpr auto def(const char* name, const char* doc, P... params) {
  return make_decl<Fn, CallKind::Method>(name, doc, params...);
}
template <auto Fn, class... P>
constexpr auto def_static(const char* name, const char* doc, P... params) {
  return make_decl<Fn, CallKind::Static>(name, doc, params...);
}
// A class method: shown with `$cls`, bound to the class it is called on.
template <auto Fn, class... P>
constexpr auto def_classmethod(const char* name, const char* doc, P... params) {
  return make_decl<Fn, CallKind::ClassMethod>(name, doc, params...);
}
// A module-level function: the implementation's first argument is the module.
template <auto Fn, class... P>
constexpr auto def_function(const char* name, const char* doc, P... params) {
  return make_decl<Fn, CallKind::Function>(name, doc, params...);
}

template <const auto& D>
struct Callable {
  using DeclT = std::remove_cvref_t<decltype(D)>;
  static constexpr auto fn = DeclT::fn;
  using Traits = FnTraits<std::remove_cv_t<decltype(fn)>>;
  using Args = typename Traits::args;
  static constexpr size_t first = takes_no_receiver(D.kind) ? 0 : 1;
  static constexpr size_t N = D.params.size();

  static constexpr bool exclusive() {
    if constexpr (D.kind == CallKind::Method) {
      return SelfTraits<std::tuple_element_t<0, Args>>::exclusive;
    } else {
      return false;
    }
  }

  using Facts = ResultFacts<typename Traits::result>;
  static constexpr Effect effect = exclusive()            ? Effect::ChangesReceiver
                                   : Facts::module_object ? Effect::Produces
                                                          : Effect::ReadsOnly;

  static constexpr CallableInfo info{D.name,
                                     D.doc,
                                     D.kind,
                                     std::span<const ParamInfo>(D.params),
                                     std::span<const char* const>(D.param_types),
                                     ResultType<typename Traits::result>::text,
                                     exclusive(),
                                     D.error_type != nullptr ? D.error_type : Facts::error_type,
                                     effect,
                                     D.operation,
                                     D.default_record,
                                     D.status};

  template <size_t I>
  using ArgT = std::tuple_element_t<first + I, Args>;

  template <size_t... I>
  static PyObject* run(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       std::index_sequence<I...>) {
    PyObject* given[N == 0 ? 1 : N];
    if (!match_args(D.name, D.params, args, nargs, kwnames, given)) return nullptr;
    BorrowGuard self_guard;
    [[maybe_unused]] void* receiver = nullptr;
    if constexpr (D.kind == CallKind::Method) {
      using S = SelfTraits<std::tuple_element_t<0, Args>>;
      auto* obj = as_native<typename S::type>(self);
      bool ok =
          S::exclusive ? self_guard.acquire_exclusive(obj->borrow) : self_guard.acquire_shared(obj->borrow);
      if (!ok) return nullptr;
      receiver = &obj->value;
    }
    std::tuple<typename Arg<ArgT<I>>::holder...> holders{};
    bool ok = true;
    (void)((ok = convert_one<I>(given[I], std::get<I>(holders))) && ...);
    if (!ok) return nullptr;
    using R = typename Traits::result;
    auto call = [&]() -> R {
      if constexpr (D.kind == CallKind::Method) {
        using S = SelfTraits<std::tuple_element_t<0, Args>>;
        return fn(*static_cast<typename S::type*>(receiver), Arg<ArgT<I>>::get(std::get<I>(holders))...);
      } else if constexpr (D.kind == CallKind::Function) {
        return fn(self, Arg<ArgT<I>>::get(std::get<I>(holders))...);
      } else {
        return fn(Arg<ArgT<I>>::get(std::get<I>(holders))...);
      }
    };
    if constexpr (std::is_void_v<R>) {
      call();
      Py_RETURN_NONE;
    } else {
      return to_py(call());
    }
  }

  template <size_t I>
  static bool convert_one(PyObject* o, typename Arg<ArgT<I>>::holder& h) {
    using A = Arg<ArgT<I>>;
    if (o == nullptr) {
      if constexpr (requires { A::absent(h); }) {
        return A::absent(h);
      } else {
        return missing_arg(D.name, D.params[I]);
      }
    }
    if (!A::convert(o, h)) {
      if constexpr (requires { A::raised_unchanged(h); }) {
        if (A::raised_unchanged(h)) return false;
      }
      add_processing_note(D.params[I].name);
      return false;
    }
    return true;
  }

  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) noexcept {
    try {
      return run(self, args, nargs, kwnames, std::make_index_sequence<N>{});
    } catch (const std::bad_alloc&) {
      return out_of_memory(D.name);
    } catch (const std::exception& e) {
      return internal_failure(e.what());
    } catch (...) {
      return internal_failure("unknown C++ exception");
    }
  }

  static constexpr MethodEntry entry() { return MethodEntry{&info, &fastcall}; }
};

// The method-table entry of a declaration.
template <const auto& D>
constexpr MethodEntry method() {
  return Callable<D>::entry();
}

// The arguments of a `tp_new`/`tp_call` (a tuple and a keyword dict) laid
// out as a vectorcall stack with its keyword-name tuple, so that both kinds
// of entry share one argument matcher.
struct FlatArgs {
  std::vector<PyObject*> stack;
  Ref kwnames;
  Py_ssize_t nargs = 0;
};
// False with a Python error set when the keyword-name tuple cannot be made.
bool flatten_args(PyObject* args, PyObject* kwargs, FlatArgs& out);

// A `tp_new` from a static declaration: the class's constructor takes the
// same arguments as that static method and gives what it returns.
PyObject* construct_with(FastcallFn fn, PyObject* args, PyObject* kwargs);
template <class R>
struct Constructed {
  using type = R;
};
template <class T, class E>
struct Constructed<std::expected<T, E>> {
  using type = T;
};

template <const auto& D>
PyObject* constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static_assert(D.kind == CallKind::Static, "a constructor is declared as a static method");
  PyObject* made = construct_with(&Callable<D>::fastcall, args, kwargs);
  if (made == nullptr || Py_TYPE(made) == type) return made;
  // Called on a Python subclass: the value moves into an instance of it.
  using T = typename Constructed<typename Callable<D>::Traits::result>::type;
  if constexpr (Bound<T>) {
    if (Py_TYPE(made) != type_object<T>() || !PyType_IsSubtype(type, Py_TYPE(made))) return made;
    using Obj = typename Class<T>::object;
    Ref base(made);
    PyObject* o = type->tp_alloc(type, 0);
    if (o == nullptr) return nullptr;
    auto* obj = reinterpret_cast<Obj*>(o);
    new (&obj->borrow) BorrowFlag(0);
    new (&obj->value) T(std::move(as_native<T>(base.get())->value));
    return o;
  } else {
    return made;
  }
}

constexpr ClassSpec subclassable(ClassSpec spec) {
  spec.subclassable = true;
  return spec;
}

// A read-only property from `Fn(const T&)`.
template <auto Fn>
struct Getter {
  using Traits = FnTraits<decltype(Fn)>;
  using S = SelfTraits<std::tuple_element_t<0, typename Traits::args>>;
  static PyObject* get(PyObject* self, void*) noexcept {
    try {
      auto* obj = as_native<typename S::type>(self);
      BorrowGuard guard;
      if (!guard.acquire_shared(obj->borrow)) return nullptr;
      return to_py(Fn(obj->value));
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    } catch (const std::exception& e) {
      return internal_failure(e.what());
    }
  }
};
template <auto Fn>
constexpr GetSetEntry getter(const char* name, const char* doc) {
  using R = typename FnTraits<decltype(Fn)>::result;
  return GetSetEntry{name, &Getter<Fn>::get, nullptr, doc, ResultType<R>::text, nullptr};
}

// Equality of two objects of class T by their values (`==` of T); any other
// operand or operator is left to the interpreter (ordering raises TypeError,
// and the class is unhashable).
template <Bound T>
PyObject* value_richcompare(PyObject* self, PyObject* other, int op) {
  if ((op != Py_EQ && op != Py_NE) || !is_instance<T>(other)) {
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NOTIMPLEMENTED;
  }
  BorrowGuard a, b;
  if (!a.acquire_shared(as_native<T>(self)->borrow)) return nullptr;
  if (other != self && !b.acquire_shared(as_native<T>(other)->borrow)) return nullptr;
  const bool equal = as_native<T>(self)->value == as_native<T>(other)->value;
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

// The description of every callable of a class or of the module, for the
// contract registry.
std::span<const ClassSpec* const> registered_classes();
// The capability of the registered class at `index` of registered_classes():
// its own, else that of the area that registered it, else "runtime".
const char* registered_class_feature(size_t index);
// The capability of the area now registering its classes (nullptr between
// areas). Under the interpreter lock.
void set_registering_feature(const char* feature);
// Files the classes registered while it lives under `feature`, for a run of
// an area's classes that belong to another capability than the area's.
class FeatureScope {
 public:
  explicit FeatureScope(const char* feature);
  ~FeatureScope();
  FeatureScope(const FeatureScope&) = delete;
  FeatureScope& operator=(const FeatureScope&) = delete;

 private:
  const char* outer_;
};
void register_class_spec(const ClassSpec* spec);
// A module-level function with its registry facts: its capability and the
// prefix of its semantic id ("search.", or empty).
struct FunctionEntry {
  MethodEntry method;
  const char* feature;
  const char* id_prefix;
};
// The module-level functions, in the order they were added.
std::span<const FunctionEntry> registered_functions();

// ---- module ----

// Appends `name` to the module's __all__, then sets the attribute. Steals
// `value` (also on failure).
int add_to_module(PyObject* module, const char* name, PyObject* value);
template <Bound T>
int add_class(PyObject* module) {
  PyObject* t = reinterpret_cast<PyObject*>(type_object<T>());
  if (t == nullptr) return -1;
  Py_INCREF(t);
  return add_to_module(module, Class<T>::name, t);
}
// Adds the classes in order; stops at the first that fails.
template <Bound... T>
int add_classes(PyObject* module) {
  return ((add_class<T>(module) < 0) || ...) ? -1 : 0;
}
// The same, filing the classes that name no capability themselves under
// `feature` rather than their area's.
template <Bound... T>
int add_classes_under(PyObject* module, const char* feature) {
  const FeatureScope scope(feature);
  return add_classes<T...>(module);
}
// Adds module-level functions (declared with def_function), registered under
// `feature` with semantic ids `id_prefix` + name.
int add_functions(PyObject* module, std::span<const MethodEntry> functions, const char* feature = "metadata",
                  const char* id_prefix = "");
// Adds the module's private probes, which tests reach by name: module
// attributes, but neither listed in __all__ nor entries of the registry.
int add_private_functions(PyObject* module, std::span<const MethodEntry> functions);

}  // namespace brevantis::py
