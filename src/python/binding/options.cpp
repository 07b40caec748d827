/*
 * Builds the text signature of an option class and checks the argument before two configurations
 * trade places.
 */
#include "python/binding/options.hpp"

namespace brevantis::py {

std::string option_signature(const char* class_name, std::span<const char* const> names,
                             std::span<const char* const> defaults, size_t leading) {
  std::string out = class_name;
  out += '(';
  bool star = false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    if (defaults[i] == nullptr) {
      out += names[i];
      continue;
    }
    // `leading` counts required fields too; names a, b with defaults null, "1" and `leading` 0
    // give "N(a, *, b=1)".
    if (!star && i >= leading) {
      out += "*, ";
      star = true;
    }
    out += names[i];
    out += '=';
    out += defaults[i];
  }
  out += ')';
  return out;
}

PyObject* configuration_replace_impl(PyObject* self, PyObject* value, PyTypeObject* type,
                                     const char* class_name, int (*swap)(PyObject*, PyObject*)) {
  // `swap_payloads` casts both objects unchecked, so this test must come first.
  if (!PyObject_TypeCheck(value, type)) {
    not_instance(value, class_name);
    add_processing_note("value");
    return nullptr;
  }
  // Swapping borrows both objects exclusively, so an object given itself would fail with "Already
  // borrowed".
  if (value == self) Py_RETURN_NONE;
  if (swap(self, value) < 0) return nullptr;
  Py_RETURN_NONE;
}

}  // namespace brevantis::py
