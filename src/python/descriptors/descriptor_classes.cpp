// The descriptor vocabulary of the Python face: the rotatable-bond
// definition selector and the two result records of the Crippen and Labute
// surface-area descriptors.

#include <vector>

#include "python/descriptors/descriptor_classes.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py::descriptors {
using ::brevantis::descriptors::CrippenTotals;
using ::brevantis::descriptors::LabuteAsaContributions;
using ::brevantis::descriptors::RotatableBondsOptions;
}  // namespace brevantis::py::descriptors

namespace brevantis::py {
namespace descriptors {
namespace {

// These small readers exist because getter<> takes a function as its template argument; each fixes
// the record type and the attribute's result type.
double logp(const CrippenTotals& t) { return t.logp; }
double molar_refractivity(const CrippenTotals& t) { return t.molar_refractivity; }
double asa(const LabuteAsaContributions& c) { return c.asa; }
// Returns a copy, so a list built from it is independent of the record.
std::vector<double> atom_contributions(const LabuteAsaContributions& c) { return c.atom_contributions; }
double hydrogen_contribution(const LabuteAsaContributions& c) { return c.hydrogen_contribution; }

constexpr GetSetEntry kCrippenGetSet[] = {
    getter<logp>("logp", "Wildman-Crippen octanol/water log partition coefficient."),
    getter<molar_refractivity>("molar_refractivity", "Wildman-Crippen molar refractivity."),
};
constexpr GetSetEntry kLabuteGetSet[] = {
    getter<asa>("asa", "Total Labute approximate accessible surface area."),
    getter<atom_contributions>("atom_contributions", "Per-atom contributions in atom-index order."),
    getter<hydrogen_contribution>("hydrogen_contribution",
                                  "Hydrogen contribution to the total Labute accessible surface area."),
};

// Takes and returns the spec by value, so it can wrap class_spec inside the initializer of a const
// member. Both result records pass through it and so share one role and one feature name.
ClassSpec descriptor_result(ClassSpec spec) {
  spec.role = ClassRole::Result;
  spec.feature = "cap-descriptors";
  return spec;
}

}  // namespace
}  // namespace descriptors

BV_PY_ENUM_CLASS(descriptors::RotatableBondsOptions, ParameterSelector, "cap-descriptors");

ClassSlot Class<descriptors::CrippenTotals>::slot;
// The empty braces fill the method table's place: the record offers attributes and no methods of
// its own.
const ClassSpec Class<descriptors::CrippenTotals>::spec =
    descriptors::descriptor_result(class_spec<descriptors::CrippenTotals>(
        "Wildman-Crippen logP and molar-refractivity scalar results.", {}, descriptors::kCrippenGetSet));

ClassSlot Class<descriptors::LabuteAsaContributions>::slot;
// Built in the same way as the Crippen spec, differing in the type, text and attribute table.
const ClassSpec Class<descriptors::LabuteAsaContributions>::spec =
    descriptors::descriptor_result(class_spec<descriptors::LabuteAsaContributions>(
        "Total Labute accessible surface area plus atom-indexed and hydrogen contributions.", {},
        descriptors::kLabuteGetSet));

namespace descriptors {

int add_body_classes(PyObject* module) {
  // The || stops at the first failure, so the second class is not attempted after the first has
  // failed. Classes added earlier are not taken out again here.
  if (add_class<RotatableBondsOptions>(module) < 0 || add_class<CrippenTotals>(module) < 0) return -1;
  return add_class<LabuteAsaContributions>(module);
}

}  // namespace descriptors

// Passes on -1 as soon as the first exception type cannot be added; otherwise the outcome of the
// second call is the result.
int register_descriptor_errors(PyObject* module) {
  if (add_exception(module, Exc::DescriptorReadError) < 0) return -1;
  return add_exception(module, Exc::DescriptorError);
}

}  // namespace brevantis::py
