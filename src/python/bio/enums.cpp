// The enumeration classes of biomolecular values: the native-backed classes
// (software classification, assembly kind, PDB reading stage, connection
// kind, helix class, unit-cell relation) and the bridges from native kinds
// to the module's text-valued enumerations.

#include "python/bio/bio_enums.hpp"

#include "python/binding/py_enums.hpp"

namespace brevantis::py {

using ::brevantis::bio::BioAssemblySpecialKind;
using ::brevantis::bio::BioAsu;
using ::brevantis::bio::BioConnectionKind;
using ::brevantis::bio::BioHelixClass;
using ::brevantis::bio::BioSoftwareClassification;
using ::brevantis::bio::PdbReaderStage;

BV_PY_ENUM_CLASS(BioSoftwareClassification, Value, "cap-bio");
BV_PY_ENUM_CLASS(BioAssemblySpecialKind, Value, "cap-bio");
BV_PY_ENUM_CLASS(PdbReaderStage, Value, "cap-bio");
BV_PY_ENUM_CLASS(BioConnectionKind, Value, "cap-bio");
BV_PY_ENUM_CLASS(BioHelixClass, Value, "cap-bio");
BV_PY_ENUM_CLASS(BioAsu, Value, "cap-bio");

namespace bio_binding {
namespace {

// The member at position `code` of the module's enumeration class: the
// text-valued classes list their members in the native code order.
PyObject* member_at(const char* class_name, size_t code) {
  Ref module(PyImport_ImportModule("brevantis"));
  if (!module) return nullptr;
  Ref cls(PyObject_GetAttrString(module.get(), class_name));
  if (!cls) return nullptr;
  Ref members(PySequence_List(cls.get()));
  if (!members) return nullptr;
  if (code >= static_cast<size_t>(PyList_GET_SIZE(members.get()))) {
    PyErr_Format(PyExc_ValueError, "%zu is not a valid %s", code, class_name);
    return nullptr;
  }
  Ref member = Ref::borrow(PyList_GET_ITEM(members.get(), static_cast<Py_ssize_t>(code)));
  // Looked up by its value, as the class itself resolves it.
  Ref value(PyObject_GetAttrString(member.get(), "value"));
  if (!value) return nullptr;
  return PyObject_CallOneArg(cls.get(), value.get());
}

}  // namespace

PyObject* entity_kind_to_py(::brevantis::bio::EntityKind kind) {
  return member_at("EntityKind", static_cast<size_t>(kind));
}
PyObject* residue_kind_to_py(::brevantis::bio::ResidueKind kind) {
  return member_at("ResidueKind", static_cast<size_t>(kind));
}
PyObject* chain_kind_to_py(::brevantis::bio::ChainKind kind) {
  return member_at("ChainKind", static_cast<size_t>(kind));
}
PyObject* polymer_kind_to_py(::brevantis::bio::PolymerKind kind) {
  return member_at("PolymerKind", static_cast<size_t>(kind));
}
PyObject* calc_flag_to_py(::brevantis::bio::BioCalcFlag flag) {
  return member_at("BioCalcFlag", static_cast<size_t>(flag));
}
PyObject* residue_code_to_py(uint16_t index) { return module_enum_from_int("ResidueCode", int64_t{index}); }

PyObject* byte_char(uint8_t byte) { return PyUnicode_FromOrdinal(byte); }

}  // namespace bio_binding

}  // namespace brevantis::py
