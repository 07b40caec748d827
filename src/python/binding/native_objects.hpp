#pragma once

// Native objects of bound classes and their descriptions: owned references,
// borrow flags, the object layouts, registry type texts and the class,
// callable and field records that the declarations fill.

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

}  // namespace brevantis::py
