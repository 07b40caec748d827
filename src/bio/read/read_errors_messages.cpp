/*
 * Exposes the error held inside each ChemComp and Mmjson variant as a base Error pointer that the
 * caller does not own.
 */
#include "bio/read/read_errors.hpp"

namespace brevantis::bio::read {

const Error* dispatch_any_cause(const StructureDispatchError::ChemComp& v) { return &v._0.get(); }
const Error* dispatch_any_cause(const StructureDispatchError::Mmjson& v) { return &v._0.get(); }
const Error* read_any_cause(const StructureReadError::Mmjson& v) { return &v._0.get(); }
const Error* read_any_cause(const StructureReadError::ChemComp& v) { return &v._0.get(); }

}  // namespace brevantis::bio::read
