#pragma once

// The module's exception classes and the conversion frame that turns error
// values into them.

#include <string_view>

#include "diagnostics/error.hpp"
#include "python/binding/binding.hpp"
#include "python/errors/exceptions_gen.hpp"

namespace brevantis::py {

// The class of `e`, created on first use and kept for the process (a
// borrowed reference), or nullptr with an exception set.
PyObject* exception_class(Exc e);

// Gives an exception class the module's pickling: its attributes and cause
// travel with it (python/errors/snippets.cpp).
int install_exception_pickling(PyObject* cls);

// A file path's bytes as the file system names them: valid UTF-8 reads as
// itself, other bytes as surrogate escapes, so `os.fsencode` gives back the
// bytes the system was given.
PyObject* file_path_to_py(std::string_view bytes);

// Adds a class to the module under its short name.
int add_exception(PyObject* module, Exc e);

// The exception for an error value, built by its type's conversion (or a
// plain ValueError for a type no conversion knows), with its cause chain.
// A new reference; on a failure while building it, the error of that
// failure (as an exception object) stands in its place.
PyObject* error_to_pyerr(const Error& e);

// Sets the `__cause__` of an exception built by hand for `e` as the mapping
// sets it: from the error's source, None when it has none.
void set_error_cause(PyObject* exc, const Error& e);

// The exception of the conversion the table declares for `e`, without the
// additions some types make to it below.
PyObject* table_error_to_pyerr(const Error& e);

// The pending exception as an object (a SystemError when none is set); the
// exception is cleared.
PyObject* take_pending();

// The reaction initialization failures' exceptions (python/reactions/): the
// table's, with the validation report of templates found invalid.
PyObject* reaction_initialization_error_to_pyerr(const Error& e);

// The batch failures' exceptions (python/batch/): the module's Python-defined
// BatchValidationError and the record errors it lists.
PyObject* batch_error_to_pyerr(const Error& e);

// A drawing file's failure (python/draw/): a drawing failure as the drawing
// error itself, a file failure as the OSError-style DrawingWriteError.
PyObject* drawing_write_error_to_pyerr(const Error& e);

// Asked by interruptible runs when they have taken the interrupt handler: lets
// an interrupt that reached the interpreter's handler just before through (the
// handler raised KeyboardInterrupt, which the run then reports in its place).
bool interrupt_was_pending();

}  // namespace brevantis::py
