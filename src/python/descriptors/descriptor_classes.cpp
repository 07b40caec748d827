// The descriptor vocabulary of the Python face: the rotatable-bond
// definition selector and the two result records of the Crippen and Labute
// surface-area descriptors. They stand without the computations, which fill
// the records once they exist.

#include <vector>

#include "python/binding/enums.hpp"
#include "python/binding/module.hpp"

namespace brevantis::py::descriptors {

enum class RotatableBondsOptions : uint8_t { Default = 0, NonStrict, Strict, StrictLinkages };

struct CrippenTotals {
  double logp = 0.0;
  double molar_refractivity = 0.0;
};

struct LabuteAsaContributions {
  double asa = 0.0;
  std::vector<double> atom_contributions;
  double hydrogen_contribution = 0.0;
};

}  // namespace brevantis::py::descriptors

namespace brevantis::py {

template <>
struct EnumInfo<descriptors::RotatableBondsOptions> {
  static constexpr const char* doc =
      "Selects which rotatable-bond definition the count functions use.\n\n"
      "Default follows the definition the descriptor settings name; NonStrict counts every single bond\n"
      "between two non-terminal heavy atoms outside rings.\n\n"
      "Strict leaves out bonds to groups that cannot turn distinguishably (such as amide C-N bonds and\n"
      "triple-bond neighbours); StrictLinkages additionally counts the linkages between ring systems.";
  static constexpr EnumMember members[] = {
      {"Default", "default", 0}, {"NonStrict", "non_strict", 1}, {"Strict", "strict", 2},
      {"StrictLinkages", "strict_linkages", 3}};
  // A member equals only another member, never its integer.
  static constexpr bool compares_only_members = true;
};

BV_PY_CLASS(descriptors::RotatableBondsOptions, "RotatableBondsOptions", Plain);
BV_PY_CLASS(descriptors::CrippenTotals, "CrippenTotals", Plain);
BV_PY_CLASS(descriptors::LabuteAsaContributions, "LabuteAsaContributions", Plain);

namespace descriptors {
namespace {

double logp(const CrippenTotals& t) { return t.logp; }
double molar_refractivity(const CrippenTotals& t) { return t.molar_refractivity; }
double asa(const LabuteAsaContributions& c) { return c.asa; }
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

ClassSpec descriptor_result(ClassSpec spec) {
  spec.role = ClassRole::Result;
  spec.feature = "cap-descriptors";
  return spec;
}

}  // namespace
}  // namespace descriptors

BV_PY_ENUM_CLASS(descriptors::RotatableBondsOptions, ParameterSelector, "cap-descriptors");

ClassSlot Class<descriptors::CrippenTotals>::slot;
const ClassSpec Class<descriptors::CrippenTotals>::spec = descriptors::descriptor_result(
    class_spec<descriptors::CrippenTotals>("Wildman-Crippen logP and molar-refractivity scalar results.", {},
                                           descriptors::kCrippenGetSet));

ClassSlot Class<descriptors::LabuteAsaContributions>::slot;
const ClassSpec Class<descriptors::LabuteAsaContributions>::spec = descriptors::descriptor_result(
    class_spec<descriptors::LabuteAsaContributions>(
        "Total Labute accessible surface area plus atom-indexed and hydrogen contributions.", {},
        descriptors::kLabuteGetSet));

namespace descriptors {

int register_descriptors(PyObject* module) {
  if (add_class<RotatableBondsOptions>(module) < 0 || add_class<CrippenTotals>(module) < 0 ||
      add_class<LabuteAsaContributions>(module) < 0) {
    return -1;
  }
  return 0;
}

}  // namespace descriptors
}  // namespace brevantis::py
