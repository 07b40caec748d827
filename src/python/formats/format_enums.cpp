#include "python/formats/format_enums.hpp"

namespace brevantis::py {

BV_PY_ENUM_CLASS(SdfFormat, ParameterSelector, "cap-io");
BV_PY_ENUM_CLASS(SdfCoordinateMode, ParameterSelector, "cap-io");
BV_PY_ENUM_CLASS(CoordinateDimension, Value, "cap-io");
BV_PY_ENUM_CLASS(Mol2Type, Value, "cap-io");
BV_PY_ENUM_CLASS(InchiErrorKind, Value, "cap-inchi");
BV_PY_ENUM_CLASS(SdfPropertyListTarget, Value, "cap-io");

int add_format_enums(PyObject* module) {
  if (add_class<SdfFormat>(module) < 0 || add_class<SdfCoordinateMode>(module) < 0 ||
      add_class<CoordinateDimension>(module) < 0 || add_class<Mol2Type>(module) < 0 ||
      add_class<InchiErrorKind>(module) < 0 || add_class<SdfPropertyListTarget>(module) < 0) {
    return -1;
  }
  return 0;
}

}  // namespace brevantis::py
