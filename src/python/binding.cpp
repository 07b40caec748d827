/*
 * Turns the arguments of a Python call into C++ values, and C++ errors into Python exceptions. A
 * call's arguments are first sorted into one slot per parameter, then each slot is checked and
 * converted by type. Functions here that can fail signal it by false, nullptr or an empty
 * optional, with a Python exception set, so a caller only has to pass the failure on. Error
 * conversion is recursive: fields and causes may hold further errors, and classes registered
 * beforehand decide which Python type is built. Python objects are touched throughout, so the
 * interpreter lock must be held.
 */
#include "python/binding.hpp"

#include <cstring>
#include <string>
#include <unordered_map>

namespace brevantis::py {

namespace {

size_t positional_limit(const Signature& sig) {
  size_t n = 0;
  for (const Arg& a : sig.args)
    if (!a.keyword_only) ++n;
  return n;
}

}  // namespace

// Fills `out`, which needs room for one pointer per parameter, with borrowed references. On
// success an optional parameter that was not given is left as nullptr, so callers must test for
// it.
bool parse_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                PyObject** out) {
  const size_t nparams = sig.args.size();
  const size_t max_pos = positional_limit(sig);
  // A null slot means "not given yet"; the checks for doubled and missing arguments below both
  // rely on it.
  for (size_t i = 0; i < nparams; ++i) out[i] = nullptr;
  // With three parameters of which the last is keyword-only, the limit is 2, so a third positional
  // value is refused here. This also keeps the copy below within `out`.
  if (static_cast<size_t>(nargs) > max_pos) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zu positional argument%s (%zd given)", sig.function,
                 max_pos, max_pos == 1 ? "" : "s", nargs);
    return false;
  }
  // Slots are filled by position, which relies on keyword-only parameters standing after the
  // others in the signature.
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  if (kwnames != nullptr) {
    Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      const char* name = PyUnicode_AsUTF8(key);
      if (name == nullptr) return false;
      size_t i = 0;
      while (i < nparams && std::strcmp(sig.args[i].name, name) != 0) ++i;
      if (i == nparams) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", sig.function, name);
        return false;
      }
      if (out[i] != nullptr) {
        PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)", sig.function,
                     name, i + 1);
        return false;
      }
      // Keyword values follow the positional ones in `args`: with nargs 2, the first name in
      // `kwnames` has its value at args[2].
      out[i] = args[nargs + k];
    }
  }
  for (size_t i = 0; i < nparams; ++i) {
    if (out[i] == nullptr && sig.args[i].required) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", sig.function,
                   sig.args[i].name, i + 1);
      return false;
    }
  }
  return true;
}

namespace {

bool type_error(const char* arg, const char* expected, PyObject* o) {
  PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, not %.200s", arg, expected, Py_TYPE(o)->tp_name);
  return false;
}

}  // namespace

// Python's bool is a subclass of int, so True passes and gives 1. `out` is written only on
// success.
bool convert_int(PyObject* o, const char* arg, int64_t& out) {
  if (!PyLong_Check(o)) return type_error(arg, "int", o);
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
  // On overflow the call returns -1 without setting an exception, so one is raised here.
  if (overflow != 0) {
    PyErr_Format(PyExc_OverflowError, "argument '%s' is out of range for a 64-bit integer", arg);
    return false;
  }
  // -1 is also a valid value; only a pending exception tells a failure from it.
  if (v == -1 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool convert_uint(PyObject* o, const char* arg, uint64_t& out) {
  if (!PyLong_Check(o)) return type_error(arg, "int", o);
  unsigned long long v = PyLong_AsUnsignedLongLong(o);
  // The error marker equals 2^64 - 1, itself a valid value, hence the second test. Negative
  // numbers fail here too, and the message naming the argument replaces Python's own.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    PyErr_Format(PyExc_OverflowError, "argument '%s' is out of range for an unsigned 64-bit integer", arg);
    return false;
  }
  out = v;
  return true;
}

bool convert_bool(PyObject* o, const char* arg, bool& out) {
  if (!PyBool_Check(o)) return type_error(arg, "bool", o);
  out = o == Py_True;
  return true;
}

// Ints are accepted as well; one too large for a double fails with the exception Python set.
bool convert_float(PyObject* o, const char* arg, double& out) {
  if (!PyFloat_Check(o) && !PyLong_Check(o)) return type_error(arg, "float", o);
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) return false;
  out = v;
  return true;
}

bool convert_str(PyObject* o, const char* arg, std::string& out) {
  if (!PyUnicode_Check(o)) return type_error(arg, "str", o);
  Py_ssize_t len = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &len);
  if (s == nullptr) return false;
  // The explicit length keeps any NUL characters inside the string.
  out.assign(s, static_cast<size_t>(len));
  return true;
}

// The flag's state is 0 when free, the number of holders when shared, and -1 when held
// exclusively. Two shared guards make it 2, and an exclusive borrow is refused until both are
// gone.
std::optional<BorrowGuard> BorrowGuard::acquire_shared(BorrowFlag& flag) {
  if (flag.state < 0) {
    PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    return std::nullopt;
  }
  ++flag.state;
  return BorrowGuard(&flag, false);
}

std::optional<BorrowGuard> BorrowGuard::acquire_exclusive(BorrowFlag& flag) {
  if (flag.state != 0) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    return std::nullopt;
  }
  flag.state = -1;
  return BorrowGuard(&flag, true);
}

BorrowGuard::~BorrowGuard() {
  // A guard with a null flag holds no borrow and has nothing to give back.
  if (flag_ == nullptr) return;
  if (exclusive_) {
    flag_->state = 0;
  } else {
    --flag_->state;
  }
}

namespace {

std::unordered_map<std::string, PyObject*>& exception_classes() {
  // Allocated once and never deleted, so no destructor touches the map at process exit.
  static auto* classes = new std::unordered_map<std::string, PyObject*>();
  return *classes;
}

// Gives a new reference, or nullptr with an exception set. Lists and nested errors recurse.
PyObject* field_to_python(const FieldValue& f) {
  struct Visitor {
    PyObject* operator()(std::monostate) const { Py_RETURN_NONE; }
    PyObject* operator()(int64_t v) const { return PyLong_FromLongLong(v); }
    PyObject* operator()(uint64_t v) const { return PyLong_FromUnsignedLongLong(v); }
    PyObject* operator()(double v) const { return PyFloat_FromDouble(v); }
    PyObject* operator()(bool v) const { return PyBool_FromLong(v); }
    PyObject* operator()(const std::string& s) const {
      // Invalid UTF-8 becomes replacement characters instead of failing, so bad text does not hide
      // the error being reported.
      return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
    }
    PyObject* operator()(const FieldValue::Bytes& b) const {
      return PyBytes_FromStringAndSize(b.bytes.data(), static_cast<Py_ssize_t>(b.bytes.size()));
    }
    PyObject* operator()(const FieldValue::Name& n) const {
      return PyUnicode_FromStringAndSize(n.name.data(), static_cast<Py_ssize_t>(n.name.size()));
    }
    PyObject* operator()(const Error* e) const { return make_exception(*e); }
    PyObject* operator()(const std::vector<FieldValue>& items) const {
      PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
      if (list == nullptr) return nullptr;
      for (size_t i = 0; i < items.size(); ++i) {
        PyObject* item = field_to_python(items[i]);
        if (item == nullptr) {
          // Dropping the list also releases the items already placed in it; the slots still empty
          // are null, which is allowed.
          Py_DECREF(list);
          return nullptr;
        }
        // The list takes over the reference to `item`, so it is not released here.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
      }
      return list;
    }
  };
  return std::visit(Visitor{}, f.value);
}

bool set_str_attr(PyObject* obj, const char* name, std::string_view value) {
  PyObject* s = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace");
  if (s == nullptr) return false;
  int rc = PyObject_SetAttrString(obj, name, s);
  Py_DECREF(s);
  return rc == 0;
}

}  // namespace

void register_exception_class(std::string_view error_type, PyObject* cls) {
  // The map keeps its own reference, so the class outlives the caller's.
  Py_INCREF(cls);
  exception_classes()[std::string(error_type)] = cls;
}

// Builds the exception without raising it and returns a new reference. A type with no registered
// class becomes a ValueError.
PyObject* make_exception(const Error& e) {
  PyObject* cls = PyExc_ValueError;
  auto& classes = exception_classes();
  if (auto it = classes.find(std::string(e.type_name())); it != classes.end()) cls = it->second;
  std::string text = e.message();
  PyObject* exc = PyObject_CallFunction(cls, "s#", text.data(), static_cast<Py_ssize_t>(text.size()));
  if (exc == nullptr) return nullptr;
  // Set before the fields, so a field called "kind" or "domain" would replace the value given
  // here.
  if (!set_str_attr(exc, "kind", e.kind()) || !set_str_attr(exc, "domain", e.type_name())) {
    Py_DECREF(exc);
    return nullptr;
  }
  FieldList fields;
  e.fields(fields);
  for (const auto& [name, value] : fields) {
    // Tuple items have numeric names; their value is reachable as the cause.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) continue;
    PyObject* v = field_to_python(value);
    if (v == nullptr) {
      Py_DECREF(exc);
      return nullptr;
    }
    std::string attr(name);
    int rc = PyObject_SetAttrString(exc, attr.c_str(), v);
    Py_DECREF(v);
    if (rc != 0) {
      Py_DECREF(exc);
      return nullptr;
    }
  }
  // The whole chain of causes is converted by recursion, each becoming the `__cause__` of the one
  // above it.
  if (const Error* cause = e.cause()) {
    PyObject* c = make_exception(*cause);
    if (c == nullptr) {
      Py_DECREF(exc);
      return nullptr;
    }
    PyException_SetCause(exc, c);  // steals c
  }
  return exc;
}

// Returns nullptr in every case, so a caller can return its result directly. If building the
// exception fails, the exception from that failure is the one left set.
PyObject* raise_error(const Error& e) {
  PyObject* exc = make_exception(e);
  if (exc != nullptr) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
    // The error indicator holds its own reference, so this one is dropped.
    Py_DECREF(exc);
  }
  return nullptr;
}

}  // namespace brevantis::py
