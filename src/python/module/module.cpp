// Module initialisation: one exec slot runs the module body once.

#include "python/binding/module.hpp"
#include "python/binding/classes.hpp"
#include "python/errors/errors.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::py {
namespace {

// The exception classes the module body adds itself, in its order.
constexpr Exc kBodyExceptions[] = {
    Exc::DrawingError,
    Exc::DrawingWriteError,
    Exc::OperationError,
    Exc::BioSelectionMatchError,
    Exc::BioSelectionCopyError,
    Exc::BioSelectionCopyCause,
    Exc::BioRowTraverseError,
    Exc::BioRowModelError,
    Exc::BioRowChainError,
    Exc::TemplateAttachmentOrderError,
    Exc::Coordinate2DError,
    Exc::Coordinate2DTemplateError,
    Exc::Coordinate2DLayoutError,
    Exc::TransformError,
    Exc::AromaticityError,
    Exc::StereoError,
    Exc::CipLabelerError,
    Exc::HydrogenError,
    Exc::ResidueSequenceError,
    Exc::ProteinProjectionError,
    Exc::SdfReadError,
    Exc::SmilesStereoError,
    Exc::Mol2ReadError,
    Exc::Mol2PostError,
    Exc::XyzReadError,
    Exc::XyzWriteError,
    Exc::MolWriteError,
};

int exec_body(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "the module body runs on a module object");
    return -1;
  }
  if (add_to_module(module, "__version__", PyUnicode_FromString(BREVANTIS_VERSION)) < 0) return -1;
  if (add_to_module(module, "_binding_profile", PyUnicode_FromString("canonical-bootstrap")) < 0) return -1;
  for (Exc e : kBodyExceptions) {
    if (add_exception(module, e) < 0) return -1;
  }
  // The classes that belong to no single area, after Molecule.
  if (add_class<operations::Molecule>(module) < 0 || descriptors::add_body_classes(module) < 0 ||
      depict::register_depict(module) < 0) {
    return -1;
  }
  for (const Area& area : kAreas) {
    set_registering_feature(area.feature);
    const int result = area.init(module);
    set_registering_feature(nullptr);
    if (result < 0) return -1;
  }
  if (add_internal_probes(module) < 0) return -1;
  return install_configuration_projection(module);
}

// The body makes many objects and no garbage, so collections while it runs
// would only walk them again and again.
int exec_module(PyObject* module) {
  threads::interrupt::set_pending_interrupt_probe(&interrupt_was_pending);
  const bool collecting = PyGC_Disable() != 0;
  const int result = exec_body(module);
  if (collecting) PyGC_Enable();
  return result;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "brevantis", "", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace brevantis::py

PyMODINIT_FUNC PyInit_brevantis(void) { return PyModuleDef_Init(&brevantis::py::module_def); }
