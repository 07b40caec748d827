/*
 * Defines the Python enumeration classes for the format choices: the two SDF ones as parameter
 * selectors, the other four as plain values.
 */
#include "python/formats/format_enums.hpp"

namespace brevantis::py {

BV_PY_ENUM_CLASS(SdfFormat, ParameterSelector, "cap-io");
BV_PY_ENUM_CLASS(SdfCoordinateMode, ParameterSelector, "cap-io");
BV_PY_ENUM_CLASS(CoordinateDimension, Value, "cap-io");
BV_PY_ENUM_CLASS(Mol2Type, Value, "cap-io");
BV_PY_ENUM_CLASS(InchiErrorKind, Value, "cap-inchi");
BV_PY_ENUM_CLASS(SdfPropertyListTarget, Value, "cap-io");

}  // namespace brevantis::py
