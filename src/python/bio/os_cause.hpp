#pragma once

// File failures of the structure readers and writers raise the module's
// exception with the system's error as its `__cause__`: an OSError built
// from (errno, the system's text, the path), so that the interpreter picks
// the errno's subclass (FileNotFoundError, PermissionError, ...).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevantis::py::bio_binding {

// Raises `exc` (a new reference, which this call takes over) with that
// cause; always returns nullptr.
PyObject* raise_with_os_cause(PyObject* exc, std::optional<int32_t> os_code, std::string_view message,
                              std::string_view path);

}  // namespace brevantis::py::bio_binding
