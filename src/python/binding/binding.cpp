/*
 * Moves values between Python and C++ and builds the module's functions and classes. Constructors
 * called with a tuple and dict are flattened to the fastcall layout; match_args then sorts a flat
 * call into one borrowed slot per parameter, and the converters turn objects into C++ values or
 * leave a Python exception set. Borrow guards count the users of a native object in one atomic
 * flag. Types are built on first use, and their class attributes are filled in a second step
 * because computing them may need the type itself. Class and function registries grow as things
 * are added and are never destroyed.
 */
#include "python/binding/binding.hpp"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace brevantis::py {

// ---- borrowing ----

bool BorrowGuard::acquire_shared(BorrowFlag& flag) {
  // A failed exchange reloads n, so the -1 test runs again on the fresh value before each retry.
  // With two readers n is 2 and becomes 3; if a writer got in between, n is read as -1 and the
  // borrow is refused.
  intptr_t n = flag.load(std::memory_order_relaxed);
  do {
    if (n == -1) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return false;
    }
  } while (!flag.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed));
  flag_ = &flag;
  exclusive_ = false;
  return true;
}

bool BorrowGuard::acquire_exclusive(BorrowFlag& flag) {
  // An exclusive borrow needs the count to be exactly 0. One shared borrow (1) and another
  // exclusive one (-1) both fail here and give the same message. The strong exchange is used
  // because there is no loop to absorb a spurious failure.
  intptr_t expected = 0;
  if (!flag.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed)) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    return false;
  }
  flag_ = &flag;
  exclusive_ = true;
  return true;
}

void BorrowGuard::release() {
  // An empty guard does nothing, and the pointer is cleared below, so a second release cannot
  // lower the count twice.
  if (flag_ == nullptr) return;
  if (exclusive_) {
    // The release order pairs with the acquire order of the next borrower, which therefore sees
    // what was written under this borrow.
    flag_->store(0, std::memory_order_release);
  } else {
    flag_->fetch_sub(1, std::memory_order_release);
  }
  flag_ = nullptr;
}

// ---- argument conversion ----

bool not_instance(PyObject* o, const char* expected) {
  // None gets a text of its own, without the word "object": 'None' is not an instance of 'str',
  // against 'int' object is not an instance of 'str'.
  if (o == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
  } else {
    PyErr_Format(PyExc_TypeError, "'%.200s' object is not an instance of '%s'", _PyType_Name(Py_TYPE(o)),
                 expected);
  }
  return false;
}

void add_processing_note(const char* name) {
  // Fetching takes the error out of the interpreter, so add_note is not called with an exception
  // pending. Normalizing is needed because the value may not be an exception instance yet, and
  // add_note is a method of the instance. The restore at the end takes over all three references.
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value != nullptr) {
    if (tb != nullptr) PyException_SetTraceback(value, tb);
    PyObject* r =
        PyObject_CallMethod(value, "add_note", "s", (std::string("while processing '") + name + "'").c_str());
    if (r == nullptr) {
      PyErr_Clear();  // raise the conversion's error without the note
    }
    Py_XDECREF(r);
  }
  PyErr_Restore(type, value, tb);
}

// Returns false like the other error helpers, so a converter can set the error and leave in one
// return statement.
bool range_error(bool too_small) {
  PyErr_SetString(PyExc_OverflowError, too_small ? "number too small to fit in target type"
                                                 : "number too large to fit in target type");
  return false;
}

// The 64-bit conversions are the interpreter's own, with its own texts for a
// value out of range.
bool index_to_i64(PyObject* o, int64_t& out) {
  // Only objects with an exact integer form pass: 3 and a NumPy integer are taken, while 3.0 is a
  // TypeError instead of being cut to 3.
  Ref i(PyNumber_Index(o));
  if (!i) return false;
  long long v = PyLong_AsLongLong(i.get());
  // -1 is both a valid result and the error mark, so only the pending exception tells them apart.
  if (v == -1 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool index_to_u64(PyObject* o, uint64_t& out) {
  Ref i(PyNumber_Index(o));
  if (!i) return false;
  // A negative number is refused here with OverflowError and does not wrap round. The largest
  // 64-bit value doubles as the error mark, hence the second test below.
  unsigned long long v = PyLong_AsUnsignedLongLong(i.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = v;
  return true;
}

namespace {

// NumPy's boolean scalar, recognised by name so NumPy is never imported.
bool is_numpy_bool(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  const char* name = t->tp_name;
  // Both spellings of the type name are accepted. The match is on the whole name, so a subclass
  // with another name is not taken.
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace

// Truthiness is not enough: 1, "yes" and None are refused, so an integer passed in the wrong
// position does not turn into a flag unnoticed.
bool Arg<bool>::convert(PyObject* o, holder& out) {
  if (PyBool_Check(o)) {
    out = o == Py_True;
    return true;
  }
  if (is_numpy_bool(o)) {
    int t = PyObject_IsTrue(o);
    if (t < 0) return false;
    out = t != 0;
    return true;
  }
  return not_instance(o, "bool");
}

// A real takes whatever the interpreter turns into a double (`__float__`,
// `__index__`), so NumPy integers and fractions pass; the interpreter's own
// TypeError names anything else.
bool Arg<double>::convert(PyObject* o, holder& out) {
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool Arg<std::string_view>::convert(PyObject* o, holder& out) {
  if (!PyUnicode_Check(o)) return not_instance(o, "str");
  Py_ssize_t len = 0;
  // The UTF-8 form is cached inside the str object, so the view needs no copy but must not outlive
  // that object. The explicit length keeps embedded null characters. A lone surrogate gives null
  // with UnicodeEncodeError set.
  const char* s = PyUnicode_AsUTF8AndSize(o, &len);
  if (s == nullptr) return false;
  out = std::string_view(s, static_cast<size_t>(len));
  return true;
}

bool Arg<std::string>::convert(PyObject* o, holder& out) {
  // Goes through the view converter for the type check and the encoding, then copies, so the
  // result no longer depends on the Python object.
  std::string_view v;
  if (!Arg<std::string_view>::convert(o, v)) return false;
  out.assign(v);
  return true;
}

bool text_is_not_a_list() {
  PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
  return false;
}

bool Arg<std::vector<std::string_view>>::convert(PyObject* o, holder& out) {
  if (PyUnicode_Check(o)) return text_is_not_a_list();
  if (PyBytes_Check(o) || !PySequence_Check(o)) return not_instance(o, "Sequence");
  // The views below point into the items, so the tuple is stored in the holder before the first
  // view is made.
  out.items = Ref(PySequence_Tuple(o));
  if (!out.items) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(out.items.get());
  out.views.clear();
  out.views.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    std::string_view view;
    if (!Arg<std::string_view>::convert(PyTuple_GET_ITEM(out.items.get(), i), view)) return false;
    out.views.push_back(view);
  }
  return true;
}

bool Arg<TextOrUtf8>::convert(PyObject* o, holder& out) {
  PyObject* text = o;
  if (PyBytes_Check(o)) {
    // The decoded str is kept in the holder because the view handed out points into it; as a local
    // it would leave the view dangling. Bytes that are not UTF-8 fail here with `unencodable`
    // still false, unlike a str that cannot be encoded.
    out.decoded = Ref(PyObject_CallMethod(o, "decode", "ss", "utf-8", "strict"));
    if (!out.decoded) return false;
    text = out.decoded.get();
  } else if (!PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, "expected str or UTF-8 bytes");
    return false;
  }
  Py_ssize_t len = 0;
  const char* s = PyUnicode_AsUTF8AndSize(text, &len);
  if (s == nullptr) {
    out.unencodable = true;
    return false;
  }
  out.text = std::string_view(s, static_cast<size_t>(len));
  return true;
}

bool Arg<std::map<std::string, std::string>>::convert(PyObject* o, holder& out) {
  out.clear();
  if (o == Py_None) return true;
  if (!PyDict_Check(o)) return not_instance(o, "dict");
  Py_ssize_t pos = 0;
  PyObject *key = nullptr, *value = nullptr;
  // Key and value are borrowed from the dict and copied into strings before the next step. The
  // first key or value that is not a str ends the conversion, with the entries read so far left in
  // `out`.
  while (PyDict_Next(o, &pos, &key, &value)) {
    std::string k, v;
    if (!Arg<std::string>::convert(key, k) || !Arg<std::string>::convert(value, v)) return false;
    out.insert_or_assign(std::move(k), std::move(v));
  }
  return true;
}

// ---- results ----

PyObject* to_py(bool v) { return PyBool_FromLong(v); }
PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
PyObject* to_py(std::string_view s) {
  // Strict decoding means text that is not valid UTF-8 gives nullptr with UnicodeDecodeError set,
  // not replacement characters.
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict");
}
PyObject* to_py(const std::map<std::string, std::string>& m) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [k, v] : m) {
    Ref key(to_py(k));
    Ref value(to_py(v));
    // The dict takes references of its own, so both Refs may drop theirs at the end of each round.
    // On failure the half-filled dict is freed by its Ref.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

// ---- callables ----

namespace {

void append_param(std::string& out, const ParamInfo& p) {
  out += p.name;
  // A null default text marks a required parameter; match_args and its error texts rely on the
  // same mark.
  if (p.default_text != nullptr) {
    out += '=';
    out += p.default_text;
  }
}

// The docstring with its text-signature block.
std::string signature_doc(const CallableInfo& c) {
  // For a method `f` with a parameter `a` and a keyword-only `b` defaulting to None, the result
  // starts with "f($self, a, *, b=None)", followed by the separator and the description.
  std::string out = c.name;
  out += '(';
  bool first = true;
  // A module-level function's signature names only its own parameters: the
  // documented form, and what inspect reports either way.
  if (c.kind == CallKind::Method || c.kind == CallKind::ClassMethod) {
    out += c.kind == CallKind::Method ? "$self" : "$cls";
    first = false;
  }
  bool star = false;
  for (const ParamInfo& p : c.params) {
    if (!first) out += ", ";
    first = false;
    // The bare star is written once, before the first keyword-only parameter; the ones after it
    // follow without another.
    if (p.keyword_only && !star) {
      out += "*, ";
      star = true;
    }
    append_param(out, p);
  }
  // The interpreter looks for exactly this separator to split the docstring into
  // __text_signature__ and __doc__. With another spacing the signature would show up as part of
  // the help text.
  out += ")\n--\n\n";
  out += c.doc;
  return out;
}

// Equal strings are not merged: each call makes a copy of its own, which is never freed.
const char* intern(std::string s) {
  // Docstrings live as long as the types and functions made from them.
  auto* kept = new std::string(std::move(s));
  return kept->c_str();
}

// "takes N positional arguments", or "takes from M to N" where some of
// them have defaults.
bool too_many_positional(const char* display, std::span<const ParamInfo> params, size_t max_pos,
                         Py_ssize_t nargs) {
  // Counts the leading parameters without a default. For f(a, b=1) called with three values,
  // required is 1 and max_pos is 2: "f() takes from 1 to 2 positional arguments but 3 were given".
  size_t required = 0;
  while (required < max_pos && params[required].default_text == nullptr) ++required;
  const char* verb = nargs == 1 ? "was" : "were";
  if (required < max_pos) {
    PyErr_Format(PyExc_TypeError, "%s() takes from %zu to %zu positional arguments but %zd %s given", display,
                 required, max_pos, nargs, verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu positional argument%s but %zd %s given", display, max_pos,
                 max_pos == 1 ? "" : "s", nargs, verb);
  }
  return false;
}

// The names quoted and joined as 'a', 'a' and 'b', or 'a', 'b', and 'c'.
bool missing_args(const char* display, bool keyword_only, const std::vector<const char*>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    joined += "'";
    joined += names[i];
    joined += "'";
  }
  PyErr_Format(PyExc_TypeError, "%s() missing %zu required %s argument%s: %s", display, names.size(),
               keyword_only ? "keyword-only" : "positional", names.size() == 1 ? "" : "s", joined.c_str());
  return false;
}

}  // namespace

// `out` must have room for one pointer per parameter. The pointers are borrowed from the caller,
// and on success a null slot means an optional parameter that was left out. Keyword values follow
// the positional ones in `args`: for f(a, b=0, *, c) called as f(1, c=3), args is [1, 3], nargs is
// 1, kwnames is ("c",), and out becomes {1, null, 3}.
bool match_args(const char* display, std::span<const ParamInfo> params, PyObject* const* args,
                Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  const size_t n = params.size();
  // Counting stops at the first keyword-only parameter, so the positional ones must come first in
  // `params`.
  size_t max_pos = 0;
  while (max_pos < n && !params[max_pos].keyword_only) ++max_pos;
  for (size_t i = 0; i < n; ++i) out[i] = nullptr;
  // This test must come before the copy below, which would otherwise write past the end of `out`.
  if (static_cast<size_t>(nargs) > max_pos) return too_many_positional(display, params, max_pos, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      Py_ssize_t len = 0;
      const char* name = PyUnicode_AsUTF8AndSize(key, &len);
      if (name == nullptr) return false;
      size_t i = 0;
      while (i < n && std::strcmp(params[i].name, name) != 0) ++i;
      if (i == n) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", display, name);
        return false;
      }
      // A slot already filled means the parameter was given twice, as in f(1, a=2) where `a` is
      // the first parameter.
      if (out[i] != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", display, name);
        return false;
      }
      out[i] = args[nargs + k];
    }
  }
  // Every missing positional argument is named at once, then every missing
  // keyword-only one, as the interpreter does.
  for (bool keyword_only : {false, true}) {
    // The positional group is checked first and returns at once, so a call lacking both kinds is
    // told only about the positional ones.
    std::vector<const char*> missing;
    for (size_t i = 0; i < n; ++i) {
      if (out[i] == nullptr && params[i].default_text == nullptr && params[i].keyword_only == keyword_only)
        missing.push_back(params[i].name);
    }
    if (!missing.empty()) return missing_args(display, keyword_only, missing);
  }
  return true;
}

// The wording is the one missing_args gives for a single name, for callers that check one
// parameter at a time.
bool missing_arg(const char* display, const ParamInfo& p) {
  PyErr_Format(PyExc_TypeError, "%s() missing 1 required %s argument: '%s'", display,
               p.keyword_only ? "keyword-only" : "positional", p.name);
  return false;
}

namespace {

PyObject* internal_failure_class() {
  // The class is created on the first call and kept. A failed creation is kept too, as null, and
  // internal_failure then falls back to SystemError.
  static PyObject* cls = [] {
    return PyErr_NewExceptionWithDoc("brevantis.InternalFailure",
                                     "A broken internal invariant ended the call.", PyExc_BaseException,
                                     nullptr);
  }();
  return cls;
}

}  // namespace

PyObject* internal_failure(const char* what) {
  PyObject* cls = internal_failure_class();
  PyErr_SetString(cls != nullptr ? cls : PyExc_SystemError, what);
  return nullptr;
}

PyObject* out_of_memory(const char* callable) {
  // Formatting needs a little memory of its own; without it the interpreter
  // still raises its bare MemoryError.
  PyErr_Format(PyExc_MemoryError, "out of memory in %s", callable);
  return nullptr;
}

// ---- objects and types ----

void dealloc_head_without_dict(PyObject* o) {
  // An instance of a heap type owns a reference to its type. The type is read before the memory is
  // freed and released last, since its tp_free is still needed in between.
  PyTypeObject* type = Py_TYPE(o);
  type->tp_free(o);
  Py_DECREF(type);
}

void dealloc_dict_head(PyObject* o) {
  PyTypeObject* type = Py_TYPE(o);
  // Untracking comes first so that the garbage collector cannot visit the object while it is being
  // taken apart.
  PyObject_GC_UnTrack(o);
  auto* head = reinterpret_cast<char*>(o);
  auto** dict = reinterpret_cast<PyObject**>(head + type->tp_dictoffset);
  Py_CLEAR(*dict);
  // The offset is 0 for a type without weak references, and the slot itself stays null until the
  // first one is made.
  if (type->tp_weaklistoffset != 0) {
    auto** weak = reinterpret_cast<PyObject**>(head + type->tp_weaklistoffset);
    if (*weak != nullptr) PyObject_ClearWeakRefs(o);
  }
  type->tp_free(o);
  Py_DECREF(type);
}

int traverse_dict(PyObject* o, visitproc visit, void* arg) {
  // Each instance holds a reference to its heap type, so the type is reported too; otherwise the
  // collector could not free a cycle that runs through the class.
  Py_VISIT(Py_TYPE(o));
  PyObject** dict = _PyObject_GetDictPtr(o);
  if (dict != nullptr) Py_VISIT(*dict);
  return 0;
}

int clear_dict(PyObject* o) {
  PyObject** dict = _PyObject_GetDictPtr(o);
  // Dropping the dict breaks cycles through instance attributes. The reference to the type stays,
  // for the deallocator to release.
  if (dict != nullptr) Py_CLEAR(*dict);
  return 0;
}

namespace {

std::vector<const ClassSpec*>& class_registry() {
  static auto* specs = new std::vector<const ClassSpec*>();
  return *specs;
}

// Sets RuntimeError `text` with the current exception as its cause.
void chain_runtime_error(const std::string& text) {
  // The pending error is taken out first, since creating the new exception must not run with one
  // set. Calls can be stacked: a failing class attribute ends up as "initializing class X", caused
  // by "initializing `X.a`", caused by the original error.
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  PyErr_Fetch(&t, &v, &tb);
  PyErr_NormalizeException(&t, &v, &tb);
  // Only the exception value is kept as the cause, so the traceback is attached to it before the
  // separate reference is dropped.
  if (v != nullptr && tb != nullptr) PyException_SetTraceback(v, tb);
  Py_XDECREF(t);
  Py_XDECREF(tb);
  PyObject* outer = PyObject_CallFunction(PyExc_RuntimeError, "s", text.c_str());
  if (outer == nullptr) {
    Py_XDECREF(v);
    return;
  }
  if (v != nullptr) PyException_SetCause(outer, v);  // steals v
  PyErr_SetObject(PyExc_RuntimeError, outer);
  Py_DECREF(outer);
}

PyTypeObject* build_type(const ClassSpec& spec) {
  std::vector<PyType_Slot> slots;
  std::string doc;
  if (spec.ctor_signature != nullptr) {
    doc = std::string(spec.ctor_signature) + "\n--\n\n" + spec.doc;
  } else {
    doc = spec.doc;
  }
  slots.push_back({Py_tp_doc, const_cast<char*>(intern(std::move(doc)))});

  // The extra entry is zeroed by the parentheses and ends the table. The finished type points into
  // this array, so it must stay allocated.
  auto* methods = new PyMethodDef[spec.methods.size() + 1]();
  for (size_t i = 0; i < spec.methods.size(); ++i) {
    const CallableInfo& c = *spec.methods[i].info;
    int flags = METH_FASTCALL | METH_KEYWORDS;
    if (c.kind == CallKind::Static) flags |= METH_STATIC;
    if (c.kind == CallKind::ClassMethod) flags |= METH_CLASS;
    // The casts hide the real signature from the compiler; METH_FASTCALL and METH_KEYWORDS tell
    // the interpreter how to call the function. Flags and signature must change together.
    methods[i] =
        PyMethodDef{c.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(spec.methods[i].fn)),
                    flags, intern(signature_doc(c))};
  }
  slots.push_back({Py_tp_methods, methods});

  const bool with_dict = spec.layout == Layout::WithDict;
  // Two entries more than the class lists: one for `__dict__` and one zeroed terminator. Without a
  // dict both stay zero.
  auto* getset = new PyGetSetDef[spec.getset.size() + 2]();
  size_t g = 0;
  for (const GetSetEntry& e : spec.getset) {
    getset[g++] = PyGetSetDef{e.name, e.get, e.set, e.doc, e.closure};
  }
  if (with_dict) {
    getset[g++] = PyGetSetDef{"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr};
  }
  slots.push_back({Py_tp_getset, getset});

  if (with_dict) {
    auto* members = new PyMemberDef[3]();
    // These specially named members are how a type spec sets tp_dictoffset and tp_weaklistoffset,
    // which dealloc_dict_head reads back to find the two slots.
    members[0] = PyMemberDef{"__dictoffset__", T_PYSSIZET, spec.dict_offset, READONLY, nullptr};
    members[1] = PyMemberDef{"__weaklistoffset__", T_PYSSIZET, spec.weaklist_offset, READONLY, nullptr};
    slots.push_back({Py_tp_members, members});
    slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(traverse_dict)});
    slots.push_back({Py_tp_clear, reinterpret_cast<void*>(clear_dict)});
  }
  for (const PyType_Slot& s : spec.slots) slots.push_back(s);
  if (spec.ctor != nullptr) slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.ctor)});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)});
  slots.push_back({0, nullptr});

  unsigned flags = Py_TPFLAGS_DEFAULT;
  // A type with an instance dict can be part of a cycle, so it joins garbage collection; the flag
  // requires the traverse slot added above.
  if (with_dict) flags |= Py_TPFLAGS_HAVE_GC;
  // Without a constructor, calling the class from Python is a TypeError instead of falling back to
  // the inherited object constructor.
  if (spec.ctor == nullptr) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  if (spec.subclassable) flags |= Py_TPFLAGS_BASETYPE;
  auto* kept_slots = new PyType_Slot[slots.size()];
  std::copy(slots.begin(), slots.end(), kept_slots);
  // The interpreter takes the text before the last dot as `__module__` and the rest as the class
  // name.
  auto* type_spec = new PyType_Spec{intern(std::string("brevantis.") + spec.name),
                                    static_cast<int>(spec.basicsize), 0, flags, kept_slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(type_spec));
}

std::mutex& filling_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

// The classes whose attributes this thread is computing, innermost last. It is kept per thread so
// that another thread computes the values itself instead of being handed the incomplete type.
thread_local std::vector<const ClassSlot*> filling_here;

}  // namespace

PyTypeObject* type_object_built_on_first_use(const ClassSpec& spec, ClassSlot& slot) {
  PyTypeObject* type = slot.type.load(std::memory_order_acquire);
  if (type == nullptr) {
    PyTypeObject* built = build_type(spec);
    if (built == nullptr) {
      chain_runtime_error(std::string("An error occurred while initializing class ") + spec.name);
      return nullptr;
    }
    PyTypeObject* expected = nullptr;
    // Two threads may both have built the type. The one whose exchange succeeds publishes and
    // registers its own; the other drops its copy and uses the published one, so a class is
    // registered once.
    if (slot.type.compare_exchange_strong(expected, built)) {
      type = built;
      register_class_spec(&spec);
    } else {
      Py_DECREF(built);
      type = expected;
    }
  }
  // An enumeration member asks for its class while the class attributes
  // are being computed on this thread: hand out the incomplete type.
  for (const ClassSlot* s : filling_here) {
    if (s == &slot) return type;
  }
  if (slot.attrs_done.load(std::memory_order_acquire)) return type;
  filling_here.push_back(&slot);
  std::vector<std::pair<const char*, Ref>> values;
  for (const ClassAttrEntry& a : spec.class_attrs) {
    // Making a value can come back into this function for the same class, which is why the slot is
    // marked above and the mutex is not yet held.
    Ref v(a.make());
    if (!v) {
      filling_here.pop_back();
      // attrs_done stays false after a failure, so the next request reuses the published type and
      // tries the attributes again.
      chain_runtime_error(std::string("An error occurred while initializing `") + spec.name + "." + a.name +
                          "`");
      chain_runtime_error(std::string("An error occurred while initializing class ") + spec.name);
      return nullptr;
    }
    values.emplace_back(a.name, std::move(v));
  }
  filling_here.pop_back();
  std::lock_guard lock(filling_mutex());
  // Another thread may have stored its attributes while this one was computing; the values made
  // here are then simply dropped.
  if (!slot.attrs_done.load(std::memory_order_relaxed)) {
    for (auto& [name, v] : values) {
      if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, v.get()) < 0) {
        chain_runtime_error(std::string("An error occurred while initializing `") + spec.name + ".__dict__`");
        chain_runtime_error(std::string("An error occurred while initializing class ") + spec.name);
        return nullptr;
      }
    }
    // Set only after the last attribute is stored, so a thread that reads true on the fast path
    // also sees the complete class.
    slot.attrs_done.store(true, std::memory_order_release);
  }
  return type;
}

// The span points into the growing vector, so it should not be kept across a later registration.
std::span<const ClassSpec* const> registered_classes() { return class_registry(); }

namespace {
const char* registering_feature = nullptr;
// Beside class_registry(), one capability per class.
std::vector<const char*>& class_features() {
  static auto* features = new std::vector<const char*>();
  return *features;
}
}  // namespace

void set_registering_feature(const char* feature) { registering_feature = feature; }

// Remembers the feature in force and puts it back on destruction, so scopes can be nested. Classes
// registered in between are recorded under the inner one.
FeatureScope::FeatureScope(const char* feature) : outer_(registering_feature) {
  registering_feature = feature;
}
FeatureScope::~FeatureScope() { registering_feature = outer_; }

const char* registered_class_feature(size_t index) {
  // The class's own feature wins, then the one in force when it was registered, then "runtime".
  // The index is that of registered_classes() and is not checked.
  const char* own = class_registry()[index]->feature;
  if (own != nullptr) return own;
  const char* area = class_features()[index];
  return area != nullptr ? area : "runtime";
}

namespace {
std::vector<FunctionEntry>& function_registry() {
  static auto* functions = new std::vector<FunctionEntry>();
  return *functions;
}
}  // namespace

std::span<const FunctionEntry> registered_functions() { return function_registry(); }
void register_class_spec(const ClassSpec* spec) {
  // Both lists grow together, since registered_class_feature reads them with the same index.
  class_registry().push_back(spec);
  class_features().push_back(registering_feature);
}

PyObject* module_enum_member(const char* enum_name, PyObject* value) {
  Ref module(PyImport_ImportModule("brevantis"));
  if (!module) return nullptr;
  Ref cls(PyObject_GetAttrString(module.get(), enum_name));
  if (!cls) return nullptr;
  // Calling an enum class with a value returns the existing member, and raises ValueError for an
  // unknown value.
  return PyObject_CallOneArg(cls.get(), value);
}

bool wrong_length(size_t expected, Py_ssize_t actual) {
  PyErr_Format(PyExc_ValueError, "expected a sequence of length %zu (got %zd)", expected, actual);
  return false;
}

// Turns the tuple and dict of a constructor call into the layout match_args expects. (x,) with
// {"k": v} becomes stack [x, v], nargs 1 and kwnames ("k",). The stack only borrows, so `args` and
// `kwargs` must outlive it; without keywords kwnames stays null.
bool flatten_args(PyObject* args, PyObject* kwargs, FlatArgs& out) {
  out.nargs = PyTuple_GET_SIZE(args);
  const Py_ssize_t nkw = kwargs != nullptr ? PyDict_GET_SIZE(kwargs) : 0;
  out.stack.assign(static_cast<size_t>(out.nargs + nkw), nullptr);
  for (Py_ssize_t i = 0; i < out.nargs; ++i) out.stack[static_cast<size_t>(i)] = PyTuple_GET_ITEM(args, i);
  if (nkw == 0) return true;
  out.kwnames = Ref(PyTuple_New(nkw));
  if (!out.kwnames) return false;
  Py_ssize_t pos = 0, k = 0;
  PyObject *key = nullptr, *value = nullptr;
  while (PyDict_Next(kwargs, &pos, &key, &value)) {
    // The tuple takes over the reference it is given, while the key is only borrowed from the
    // dict, hence the new reference.
    PyTuple_SET_ITEM(out.kwnames.get(), k, Py_NewRef(key));
    out.stack[static_cast<size_t>(out.nargs + k++)] = value;
  }
  return true;
}

PyObject* construct_with(FastcallFn fn, PyObject* args, PyObject* kwargs) {
  FlatArgs flat;
  if (!flatten_args(args, kwargs, flat)) return nullptr;
  // The function gets a null self. `flat` is a local that lives until the call has returned, which
  // keeps the stack and the names valid for its duration.
  return fn(nullptr, flat.stack.data(), flat.nargs, flat.kwnames.get());
}

// ---- module ----

int add_to_module(PyObject* module, const char* name, PyObject* value) {
  // Takes over the caller's reference on every path, failures included. A null value counts as an
  // error already set, so the result of a creating call can be passed in directly.
  Ref v(value);
  if (!v) return -1;
  PyObject* dict = PyModule_GetDict(module);  // borrowed
  if (dict == nullptr) return -1;
  PyObject* all = PyDict_GetItemString(dict, "__all__");  // borrowed
  if (all == nullptr) {
    Ref fresh(PyList_New(0));
    if (!fresh || PyDict_SetItemString(dict, "__all__", fresh.get()) < 0) return -1;
    // `fresh` gives up its reference at the end of this block; the pointer stays valid because the
    // module dict now holds the list.
    all = fresh.get();
  } else if (!PyList_Check(all)) {
    PyErr_SetString(PyExc_TypeError, "__all__ must be a list");
    return -1;
  }
  Ref n(PyUnicode_FromString(name));
  if (!n || PyList_Append(all, n.get()) < 0) return -1;
  return PyObject_SetAttr(module, n.get(), v.get());
}

namespace {

// A built-in function bound to the module; its method description lives as
// long as the process, as the function object may.
PyObject* module_function(PyObject* module, PyObject* module_name, const MethodEntry& m) {
  const CallableInfo& c = *m.info;
  auto* def = new PyMethodDef{c.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(m.fn)),
                              METH_FASTCALL | METH_KEYWORDS, intern(signature_doc(c))};
  // The function object keeps the pointer to `def` and does not copy it, so the definition must
  // not be a local.
  return PyCFunction_NewEx(def, module, module_name);
}

}  // namespace

int add_functions(PyObject* module, std::span<const MethodEntry> functions, const char* feature,
                  const char* id_prefix) {
  Ref module_name(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  for (const MethodEntry& m : functions) {
    if (add_to_module(module, m.info->name, module_function(module, module_name.get(), m)) < 0) return -1;
    // Recorded only after the module has accepted the function, so the registry holds no entry
    // that failed to be added.
    function_registry().push_back(FunctionEntry{m, feature, id_prefix});
  }
  return 0;
}

int add_private_functions(PyObject* module, std::span<const MethodEntry> functions) {
  Ref module_name(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  for (const MethodEntry& m : functions) {
    Ref fn(module_function(module, module_name.get(), m));
    // Unlike add_to_module, this leaves the name out of `__all__`, and nothing is entered in the
    // function registry. The call takes a reference of its own, so the Ref still releases its one.
    if (!fn || PyModule_AddObjectRef(module, m.info->name, fn.get()) < 0) return -1;
  }
  return 0;
}

}  // namespace brevantis::py
