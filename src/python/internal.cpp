// Internal functions of the module, used to check the binding layer itself.

#include <array>

#include "model/errors.hpp"
#include "python/module.hpp"

namespace brevantis::py {
namespace {

constexpr Arg kSelftestArgs[] = {{"count"}, {"label", false}, {"fail", false, true}};
constexpr Signature kSelftestSig{"_binding_selftest", kSelftestArgs};

// Echoes its converted arguments, or raises a nested error value built from
// them when `fail` is true.
PyObject* binding_selftest(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[3];
  if (!parse_args(kSelftestSig, args, nargs, kwnames, a)) return nullptr;
  uint64_t count = 0;
  std::string label;
  bool fail = false;
  if (!convert_uint(a[0], "count", count)) return nullptr;
  if (a[1] != nullptr && !convert_str(a[1], "label", label)) return nullptr;
  if (a[2] != nullptr && !convert_bool(a[2], "fail", fail)) return nullptr;
  if (fail) {
    using model::TemplateAttachmentOrderError;
    using model::TopologyError;
    TopologyError err = TopologyError::TemplateAttachmentOrder{
        AtomId(count), TemplateAttachmentOrderError::DuplicateLabel{0, 1, label}};
    return raise_error(err);
  }
  return Py_BuildValue("(Ks#)", static_cast<unsigned long long>(count), label.data(),
                       static_cast<Py_ssize_t>(label.size()));
}

constexpr Method kMethods[] = {
    {"_binding_selftest", guarded<binding_selftest>, &kSelftestSig, "Checks argument extraction and error mapping."},
};

}  // namespace

int add_functions(PyObject* module, std::span<const Method> methods) {
  // Method definitions must outlive the functions made from them.
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return -1;
  for (const Method& m : methods) {
    auto* def = new PyMethodDef(m.def());
    PyObject* fn = PyCFunction_NewEx(def, nullptr, module_name);
    if (fn == nullptr) {
      Py_DECREF(module_name);
      return -1;
    }
    if (PyModule_AddObject(module, m.name, fn) < 0) {
      Py_DECREF(fn);
      Py_DECREF(module_name);
      return -1;
    }
  }
  Py_DECREF(module_name);
  return 0;
}

int init_internal(PyObject* module) { return add_functions(module, kMethods); }

}  // namespace brevantis::py
