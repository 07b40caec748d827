/*
 * Builds an OSError from an optional code, a message and a path, attaches it to the given
 * exception as its cause and raises that exception. If a Python object cannot be made on the way,
 * the call returns early and the error from that step is what propagates.
 */
#include "python/bio/os_cause.hpp"

#include "python/binding/binding.hpp"

namespace brevantis::py::bio_binding {

PyObject* raise_with_os_cause(PyObject* exc_in, std::optional<int32_t> os_code, std::string_view message,
                              std::string_view path) {
  Ref exc(exc_in);
  if (!exc) return nullptr;
  Ref code(os_code ? PyLong_FromLong(*os_code) : Py_NewRef(Py_None));
  // "replace" turns bytes that are not valid UTF-8 into U+FFFD, so an odd path or message does not
  // become a UnicodeDecodeError that hides the file failure.
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  Ref name(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
  if (!code || !text || !name) return nullptr;
  Ref cause(PyObject_CallFunctionObjArgs(PyExc_OSError, code.get(), text.get(), name.get(), nullptr));
  if (!cause) return nullptr;
  // PyException_SetCause steals its reference, hence release(). PyErr_SetObject below takes its
  // own, so `exc` still drops the one this call was given.
  PyException_SetCause(exc.get(), cause.release());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  return nullptr;
}

}  // namespace brevantis::py::bio_binding
