// Affine transforms and the non-crystallographic symmetry operators that
// carry them, from Python.

#include "python/binding/binding.hpp"
#include "python/bio/bio_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

using ::brevantis::bio::BioNcsOperator;
using ::brevantis::bio::BioTransform;

// Returns the nine numbers by value, so changing the result does not change the transform. The
// outer index selects the row.
std::array<std::array<double, 3>, 3> transform_matrix(const BioTransform& t) { return t.matrix; }
std::array<double, 3> transform_translation(const BioTransform& t) { return t.translation; }
// The order of the operands is kept, because the comparison treats NaN asymmetrically: a.approx(b)
// and b.approx(a) can differ when a value is NaN.
bool transform_approx(const BioTransform& self, const BioTransform& other, Real epsilon) {
  return self.approx(other, epsilon);
}

constexpr GetSetEntry kTransformGetters[] = {
    getter<transform_matrix>("matrix", "Return the 3 by 3 linear transformation matrix in row order."),
    getter<transform_translation>("translation", "Return the three-component translation vector."),
};
// epsilon has no default text, so the caller has to choose a tolerance on every call.
constexpr auto kApprox = def<transform_approx>(
    "approx", "Source affine-transform approximate equality, including its asymmetric NaN treatment.",
    ParamInfo{"other", "The transform compared with."},
    ParamInfo{"epsilon", "The largest difference that counts as equal."});
constexpr MethodEntry kTransformMethods[] = {method<kApprox>()};

const std::string& ncs_id(const BioNcsOperator& o) { return o.id; }
bool ncs_given(const BioNcsOperator& o) { return o.given; }
// Hands out a copy of the transform, which stays usable after the operator is gone and is not
// affected by later changes to it.
BioTransform ncs_transform(const BioNcsOperator& o) { return o.transform; }

constexpr GetSetEntry kNcsGetters[] = {
    getter<ncs_id>("id",
                   "Identifier of this non-crystallographic symmetry operator in the structural metadata."),
    getter<ncs_given>("given", "Whether the NCS operator was explicitly supplied by the source structure."),
    getter<ncs_transform>(
        "transform", "Stored spatial transformation associated with this result or structural operator."),
};

}  // namespace

}  // namespace bio_binding

// standins.cpp defines this slot and spec too, so a program links one of the two files for
// BioTransform.
ClassSlot Class<::brevantis::bio::BioTransform>::slot;
// This class fills both tables: approx is called as a method, while matrix and translation are
// read as attributes.
const ClassSpec Class<::brevantis::bio::BioTransform>::spec =
    in_bio(class_spec<::brevantis::bio::BioTransform>(
        "Three-dimensional affine transformation used by structural symmetry and assembly metadata.",
        bio_binding::kTransformMethods, bio_binding::kTransformGetters));

ClassSlot Class<::brevantis::bio::BioNcsOperator>::slot;
// The operator has attributes only, so the method place before them is empty.
const ClassSpec Class<::brevantis::bio::BioNcsOperator>::spec =
    in_bio(class_spec<::brevantis::bio::BioNcsOperator>(
        "Noncrystallographic-symmetry operator with identity, supplied/generated flag and 3D transform.", {},
        bio_binding::kNcsGetters));

}  // namespace brevantis::py
