// Module initialisation: one exec slot runs the module body once.

#include "python/binding.hpp"
#include "python/module.hpp"

namespace brevantis::py {
namespace {

int exec_module(PyObject* module) {
  if (PyModule_AddStringConstant(module, "__version__", BREVANTIS_VERSION) < 0) return -1;
  if (PyModule_AddStringConstant(module, "_binding_profile", "canonical-bootstrap") < 0) return -1;
  for (AreaInit init : kAreas) {
    if (init(module) < 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "brevantis",
    "Cheminformatics toolkit: molecules, their perception, properties, search and output.",
    0,
    nullptr,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace brevantis::py

PyMODINIT_FUNC PyInit_brevantis(void) { return PyModuleDef_Init(&brevantis::py::module_def); }
