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

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevantis {
class Error;
}
namespace brevantis::operations {
struct FunctionStatus;
}

namespace brevantis::py {

// ---- references ----

// An owned reference; releases it when dropped.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* o) : o_(o) {}  // steals
  static Ref borrow(PyObject* o) {
    Py_XINCREF(o);
    return Ref(o);
  }
  Ref(Ref&& r) noexcept : o_(std::exchange(r.o_, nullptr)) {}
  Ref& operator=(Ref&& r) noexcept {
    Py_XDECREF(std::exchange(o_, std::exchange(r.o_, nullptr)));
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(o_); }
  PyObject* get() const { return o_; }
  PyObject* release() { return std::exchange(o_, nullptr); }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  PyObject* o_ = nullptr;
};

// ---- borrowing ----

// 0 free, n > 0 shared borrows, -1 one exclusive borrow.
using BorrowFlag = std::atomic<intptr_t>;

// Holds a borrow for its lifetime.
class BorrowGuard {
 public:
  BorrowGuard() = default;
  // Set RuntimeError "Already mutably borrowed" / "Already borrowed" and
  // return false when the borrow conflicts with one already held.
  bool acquire_shared(BorrowFlag& flag);
  bool acquire_exclusive(BorrowFlag& flag);
  BorrowGuard(BorrowGuard&& o) noexcept : flag_(std::exchange(o.flag_, nullptr)), exclusive_(o.exclusive_) {}
  BorrowGuard& operator=(BorrowGuard&&) = delete;
  BorrowGuard(const BorrowGuard&) = delete;
  ~BorrowGuard() { release(); }
  void release();

 private:
  BorrowFlag* flag_ = nullptr;
  bool exclusive_ = false;
};

// ---- native objects ----

struct ObjectHead {
  PyObject_HEAD BorrowFlag borrow;
};

// Option and parameter classes carry an instance dictionary and a
// weak-reference list; every other class has neither.
enum class Layout : uint8_t { Plain, WithDict };

template <class T, Layout L>
struct NativeObject;

template <class T>
struct NativeObject<T, Layout::Plain> : ObjectHead {
  T value;
};

// The head of an object with a dictionary: ObjectHead's members, then the
// dictionary and the weak-reference list (standard layout, so their offsets
// are well defined).
struct DictObjectHead {
  PyObject_HEAD BorrowFlag borrow;
  PyObject* dict;
  PyObject* weaklist;
};

template <class T>
struct NativeObject<T, Layout::WithDict> : DictObjectHead {
  T value;
};

// ---- type texts ----

// Registry type texts of composite parameters ("typing.Optional[builtins.int]")
// are joined at compile time from their parts, so each part is written once.
constexpr size_t text_length(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
template <size_t N>
struct TextBuf {
  char chars[N]{};
};
template <const char* const&... Parts>
struct JoinedText {
  static constexpr size_t size = (text_length(Parts) + ... + 0);
  static constexpr TextBuf<size + 1> buf = [] {
    TextBuf<size + 1> b{};
    size_t k = 0;
    for (const char* p : {Parts...}) {
      for (size_t i = 0; p[i] != 0; ++i) b.chars[k++] = p[i];
    }
    return b;
  }();
  static constexpr const char* text = buf.chars;
};
inline constexpr const char* kOptionalOpen = "typing.Optional[";
inline constexpr const char* kSequenceOpen = "typing.Sequence[";
inline constexpr const char* kTextClose = "]";

// ---- class descriptions ----

// A class method receives its class, which the implementation does not
// take: it is called like a static method.
enum class CallKind : uint8_t { Method, Static, Function, ClassMethod };

constexpr bool takes_no_receiver(CallKind k) { return k == CallKind::Static || k == CallKind::ClassMethod; }

// One parameter of a callable. A parameter with a default text is optional;
// its C++ type says what an absent value becomes.
struct ParamInfo {
  const char* name;
  const char* doc = "";
  const char* default_text = nullptr;
  bool keyword_only = false;
};

// The record a configured call starts from where a short form is called
// without its configuration object, when that is not the record the class's
// constructor builds: `make` gives a new object of the class holding it.
struct DefaultRecord {
  const char* parameter = nullptr;  // the configuration parameter it stands for
  PyObject* (*make)() = nullptr;
};

// What a callable does, for the contract registry: gives a new value (a
// constructor, a copy form, a conversion to a module object), changes its
// receiver in place, or only reads.
enum class Effect : uint8_t { Produces = 0, ChangesReceiver = 1, ReadsOnly = 2 };

// What the contract registry and the docstrings read of a callable.
struct CallableInfo {
  const char* name;
  const char* doc;
  CallKind kind;
  std::span<const ParamInfo> params;
  std::span<const char* const> param_types;  // Python type text per parameter
  const char* result_type;
  bool exclusive;  // borrows its receiver exclusively (an in-place method)
  // The native error type of its failures; nullptr for a callable that
  // reports none of its own.
  const char* error_type;
  Effect effect;
  // The declaration named after the molecule operation a short or in-place
  // form runs; nullptr where that is the callable's own name, if any.
  const char* operation = nullptr;
  DefaultRecord default_record = {};
  // The behaviour commitment of a callable that declares its own; the others
  // take their operation's, or are experimental.
  const operations::FunctionStatus* status = nullptr;
};

using FastcallFn = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

struct MethodEntry {
  const CallableInfo* info;
  FastcallFn fn;
  // The capability the contract registry files the method under, where it
  // is not its class's.
  const char* feature = nullptr;
};

struct GetSetEntry {
  const char* name;
  getter get;
  setter set;
  const char* doc;
  const char* type_text;
  void* closure = nullptr;
};

struct ClassAttrEntry {
  const char* name;
  PyObject* (*make)();  // a new reference, or nullptr with an exception set
};

// The part a class plays in the contract registry.
enum class ClassRole : uint8_t { Value = 0, Parameter, ParameterSelector, Result, Error };

// One keyword field of a parameter class's constructor, for the registry.
struct FieldInfo {
  const char* name;
  const char* type_text;
  const char* default_text;  // nullptr for a required field
  const char* doc;
  const char* alias = nullptr;         // a second attribute name, if any
  const char* native_field = nullptr;  // the native field's name where it differs
  const char* callback = nullptr;      // the callback a callable field is called as
};

struct ClassSpec {
  const char* name;  // short name; the type is "brevantis.<name>"
  const char* doc;
  // The constructor's text signature ("SmilesParseParams(*, sanitize=True, ...)"),
  // or nullptr for a class that Python cannot instantiate.
  const char* ctor_signature;
  newfunc ctor;
  Py_ssize_t basicsize;
  Layout layout;
  Py_ssize_t dict_offset;
  Py_ssize_t weaklist_offset;
  destructor dealloc;
  std::span<const MethodEntry> methods;
  std::span<const GetSetEntry> getset;
  std::span<const ClassAttrEntry> class_attrs;
  std::span<const PyType_Slot> slots;
  // Registry facts; option classes fill them from their field tables.
  ClassRole role = ClassRole::Value;
  const char* feature = nullptr;
  std::span<const FieldInfo> fields = {};
  // The constructor is a registry callable of its own ("<name>.new", Python
  // name "__new__"): its parameters declare the fields' defaults.
  bool constructor_declares_defaults = false;
  // Its attributes are registry callables of their own: a getter under the
  // attribute's name and, for a writable one, a setter.
  bool attributes_are_entries = false;
  // Python classes may derive from it; its constructor then makes an
  // instance of the class it is called on.
  bool subclassable = false;
};

// The process-wide state of one class: the type object, once built, and
// the once-mark of its class attributes.
struct ClassSlot {
  std::atomic<PyTypeObject*> type{nullptr};
  std::atomic<bool> attrs_done{false};
};

// Specialised per bound type by BV_PY_CLASS: `name`, `layout`, `spec` and
// `slot`.
template <class T>
struct Class;

#define BV_PY_CLASS(CppType, PyName, LayoutKind)              \
  template <>                                                 \
  struct Class<CppType> {                                     \
    static constexpr const char* name = PyName;               \
    static constexpr Layout layout = Layout::LayoutKind;      \
    using object = NativeObject<CppType, Layout::LayoutKind>; \
    static const ClassSpec spec;                              \
    static ClassSlot slot;                                    \
  }

template <class T>
concept Bound = requires {
  Class<T>::spec;
};

// Builds the type on first use and fills its class attributes once.
PyTypeObject* type_object_built_on_first_use(const ClassSpec& spec, ClassSlot& slot);

template <Bound T>
PyTypeObject* type_object() {
  auto& slot = Class<T>::slot;
  if (slot.attrs_done.load(std::memory_order_acquire)) return slot.type.load(std::memory_order_relaxed);
  return type_object_built_on_first_use(Class<T>::spec, slot);
}

template <Bound T>
typename Class<T>::object* as_native(PyObject* o) {
  return reinterpret_cast<typename Class<T>::object*>(o);
}

template <Bound T>
bool is_instance(PyObject* o) {
  PyTypeObject* t = type_object<T>();
  return t != nullptr && PyObject_TypeCheck(o, t);
}

// A new Python object of class T holding `value`; nullptr with an exception.
template <Bound T>
PyObject* wrap(T value) {
  using Obj = typename Class<T>::object;
  PyTypeObject* type = type_object<T>();
  if (type == nullptr) return nullptr;
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  auto* obj = reinterpret_cast<Obj*>(o);
  new (&obj->borrow) BorrowFlag(0);
  if constexpr (Class<T>::layout == Layout::WithDict) {
    obj->dict = nullptr;
    obj->weaklist = nullptr;
  }
  new (&obj->value) T(std::move(value));
  return o;
}

void dealloc_head_without_dict(PyObject* o);
void dealloc_dict_head(PyObject* o);
int traverse_dict(PyObject* o, visitproc visit, void* arg);
int clear_dict(PyObject* o);

template <Bound T>
void dealloc_native(PyObject* o) {
  as_native<T>(o)->value.~T();
  if constexpr (Class<T>::layout == Layout::WithDict) {
    dealloc_dict_head(o);
  } else {
    dealloc_head_without_dict(o);
  }
}

// The layout fields of a ClassSpec for T.
template <Bound T>
constexpr ClassSpec class_spec(const char* doc, std::span<const MethodEntry> methods,
                               std::span<const GetSetEntry> getset = {},
                               std::span<const ClassAttrEntry> class_attrs = {},
                               std::span<const PyType_Slot> slots = {}, const char* ctor_signature = nullptr,
                               newfunc ctor = nullptr) {
  using Obj = typename Class<T>::object;
  Py_ssize_t dict_offset = 0, weak_offset = 0;
  if constexpr (Class<T>::layout == Layout::WithDict) {
    dict_offset = offsetof(DictObjectHead, dict);
    weak_offset = offsetof(DictObjectHead, weaklist);
  }
  return ClassSpec{Class<T>::name, doc,         ctor_signature,    ctor,    sizeof(Obj), Class<T>::layout,
                   dict_offset,    weak_offset, dealloc_native<T>, methods, getset,      class_attrs,
                   slots};
}

// ---- argument conversion ----

// Sets TypeError "'{}' object is not an instance of '{}'"; returns false.
bool not_instance(PyObject* o, const char* expected);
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
    if (PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) return not_instance(o, "Sequence");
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

// An iterable of objects of class T (subclasses included), each borrowed
// shared for the call; the first item of another class ends the conversion
// with TypeError "'{}' object is not an instance of '{}'".
template <Bound T>
struct Arg<std::vector<const T*>> {
  struct holder {
    std::vector<Ref> items;  // kept alive for the call
    std::vector<BorrowGuard> guards;
    std::vector<const T*> values;
  };
  static constexpr const char* type_text = JoinedText<kSequenceOpen, Class<T>::name, kTextClose>::text;
  static bool convert(PyObject* o, holder& out) {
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
