// Module initialisation: one exec slot runs the module body once.

#include "python/binding/module.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/py_enums.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_enums.hpp"
#include "support/interrupt.hpp"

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
  return install_configuration_projection(module);
}

// The body makes many objects and no garbage, so collections while it runs
// would only walk them again and again.
int exec_module(PyObject* module) {
  support::interrupt::set_pending_interrupt_probe(&interrupt_was_pending);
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

int register_fingerprints_and_smiles(PyObject* module) {
  if (add_exception(module, Exc::SmilesError) < 0 || add_exception(module, Exc::SmilesWriteError) < 0)
    return -1;
  if (add_class<smiles::SmilesParseParams>(module) < 0) return -1;
  if (add_class<smiles::SmilesWriteParams>(module) < 0) return -1;
  if (add_class<smiles::RandomSmilesWriteParams>(module) < 0) return -1;
  if (add_class<smiles::CxSmilesFields>(module) < 0) return -1;
  if (add_class<smiles::CxCoordinateSelection>(module) < 0) return -1;
  if (add_class<smiles::CxSmilesWriteParams>(module) < 0) return -1;
  if (add_class<smiles::FragmentSmilesWriteParams>(module) < 0) return -1;
  if (add_class<smiles::FragmentCxSmilesWriteParams>(module) < 0) return -1;
  return add_format_enums(module);
}

// The enumerations, maps and named tuple defined in Python terms, until the
// areas they belong to register them themselves.
int register_vocabulary(PyObject* module) {
  if (install_error_helpers() < 0) return -1;
  for (AreaInit init : {add_atom_bond_vocabulary, add_potential_stereo_vocabulary,
                        add_biomolecular_vocabulary, add_residue_vocabulary, define_batch_validation_error,
                        add_batch_vocabulary, add_stereo_reading_vocabulary}) {
    if (init(module) < 0) return -1;
  }
  return 0;
}

int register_valence(PyObject* module) { return add_exception(module, Exc::ValenceError); }

int register_sanitization(PyObject* module) {
  for (Exc e : {Exc::ChemistryProblemError, Exc::KekulizeError, Exc::MatrixError, Exc::SanitizeError,
                Exc::SdfError, Exc::MolecularIoError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  return 0;
}

}  // namespace brevantis::py

PyMODINIT_FUNC PyInit_brevantis(void) { return PyModuleDef_Init(&brevantis::py::module_def); }
