/*
 * Supplies the wording of the unsupported-feature error and the cause behind other operation
 * errors. Topology failures pass on a cause in one case only, while the variants listed for the
 * macro do so without a test.
 */
#include "operations/operation_errors.hpp"

#include "model/errors.hpp"
#include "model/topology/edit_errors.hpp"

namespace brevantis::operations {

// Appends to the text already in `out`, and needs an operation whose declaration pointer is set.
void unsupported_feature_message(std::string& out, const OperationError::UnsupportedFeature& v) {
  out += "operation `";
  out += v.operation.spec->method;
  out += "` cannot run because feature `";
  out += v.source.feature;
  out += "` is unsupported: ";
  out += v.source.reason;
}

// Only a stereo-group failure is chained: the other topology failures are
// fully told by the message.
const Error* topology_error_cause(const OperationError::InvalidTopology& v) {
  // The pointer is borrowed from the error that `v` holds; the caller must not free it.
  return v._0->is<model::TopologyError::StereoGroup>() ? &*v._0 : nullptr;
}

const Error* topology_edit_error_cause(const OperationError::InvalidTopologyEdit& v) {
  return v._0->is<model::topology::TopologyEditError::StereoGroup>() ? &*v._0 : nullptr;
}

// Each use defines one overload, so a further variant needs its own line below to hand on its
// cause this way.
#define BV_ANY_ERROR_CAUSE(Variant) \
  const Error* any_error_cause(const OperationError::Variant& v) { return &v._0.get(); }
BV_ANY_ERROR_CAUSE(Fragments)
BV_ANY_ERROR_CAUSE(Scaffold)
BV_ANY_ERROR_CAUSE(ReactionRun)
BV_ANY_ERROR_CAUSE(ReactionApply)
BV_ANY_ERROR_CAUSE(Enumeration)
BV_ANY_ERROR_CAUSE(Alignment)
BV_ANY_ERROR_CAUSE(Conformer)
BV_ANY_ERROR_CAUSE(Tautomer)
BV_ANY_ERROR_CAUSE(AtomCode)
BV_ANY_ERROR_CAUSE(PotentialStereo)
BV_ANY_ERROR_CAUSE(CipLabeler)
BV_ANY_ERROR_CAUSE(Transform)
BV_ANY_ERROR_CAUSE(Coordinate2D)
BV_ANY_ERROR_CAUSE(UffOptimization)
BV_ANY_ERROR_CAUSE(MmffOptimization)
#undef BV_ANY_ERROR_CAUSE

}  // namespace brevantis::operations
