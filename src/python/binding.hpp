#pragma once

// The thin layer every area of the Python interface is written with: static
// argument descriptions and their extraction, converters that name the
// argument in their errors, the borrow guard of native objects, and the
// conversion of error values to Python exceptions.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace brevantis::py {

// One parameter of a callable: its name, whether the caller must give it,
// whether it can only be given by keyword.
struct Arg {
  const char* name;
  bool required = true;
  bool keyword_only = false;
};

// The static description of a callable's parameters.
struct Signature {
  const char* function;  // the name used in TypeError texts
  std::span<const Arg> args;
};

// Fills `out[i]` with the borrowed object given for parameter i, or nullptr
// for an optional parameter not given. Returns false with a TypeError set.
bool parse_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                PyObject** out);

using FastcallFn = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Runs a fastcall implementation so that running out of memory anywhere in
// the core raises MemoryError instead of ending the interpreter.
template <FastcallFn F>
PyObject* guarded(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  try {
    return F(self, args, nargs, kwnames);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// A method table entry from a fastcall implementation and its description;
// list it as {name, guarded<impl>, &signature, doc}.
// The signature is kept beside the entry so the module can report it.
struct Method {
  const char* name;
  FastcallFn fn;
  const Signature* sig;
  const char* doc;

  PyMethodDef def() const {
    return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
                       METH_FASTCALL | METH_KEYWORDS, doc};
  }
};

// ---- converters: each returns false with a TypeError/OverflowError set ----

bool convert_int(PyObject* o, const char* arg, int64_t& out);
bool convert_uint(PyObject* o, const char* arg, uint64_t& out);
bool convert_bool(PyObject* o, const char* arg, bool& out);
bool convert_float(PyObject* o, const char* arg, double& out);
bool convert_str(PyObject* o, const char* arg, std::string& out);

// ---- borrowing of native objects ----

// The borrow state every native-backed Python object carries: 0 free,
// n > 0 shared borrows, -1 borrowed exclusively.
struct BorrowFlag {
  int64_t state = 0;
};

// Holds a borrow for its lifetime. `acquire_*` set RuntimeError ("Already
// mutably borrowed" / "Already borrowed") and return an empty guard when the
// borrow conflicts with one already held.
class BorrowGuard {
 public:
  static std::optional<BorrowGuard> acquire_shared(BorrowFlag& flag);
  static std::optional<BorrowGuard> acquire_exclusive(BorrowFlag& flag);
  BorrowGuard(BorrowGuard&& other) noexcept : flag_(other.flag_), exclusive_(other.exclusive_) {
    other.flag_ = nullptr;
  }
  BorrowGuard(const BorrowGuard&) = delete;
  BorrowGuard& operator=(const BorrowGuard&) = delete;
  BorrowGuard& operator=(BorrowGuard&&) = delete;
  ~BorrowGuard();

 private:
  BorrowGuard(BorrowFlag* flag, bool exclusive) : flag_(flag), exclusive_(exclusive) {}
  BorrowFlag* flag_;
  bool exclusive_;
};

// ---- errors ----

// The exception class of an error type; the error mapping registers the
// module's classes by error type name. Unregistered types raise ValueError.
void register_exception_class(std::string_view error_type, PyObject* cls);

// Builds the exception object for an error value: its class, message, `kind`,
// `domain`, one attribute per field and the chained cause.
PyObject* make_exception(const Error& e);
// Raises the exception of an error value; always returns nullptr.
PyObject* raise_error(const Error& e);

}  // namespace brevantis::py
