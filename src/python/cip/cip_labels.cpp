// The CIP-label methods of Molecule and their option class.

#include <algorithm>
#include <string_view>

#include "cip/labels.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/cip/cip_label_options.hpp"

namespace brevantis::py {

namespace {

using ::brevantis::cip::CipLabelOptions;
using operations::Molecule;

// The default texts are documentation kept by hand next to the members. The forms without options
// use a default CipLabelOptions, so the texts must agree with the defaults of that struct.
constexpr OptionField<CipLabelOptions> kCipLabelFields[] = {
    field<&CipLabelOptions::atoms>("atoms", "None", "Atom indices to label, or None to consider all atoms."),
    field<&CipLabelOptions::bonds>("bonds", "None", "Bond indices to label, or None to consider all bonds."),
    field<&CipLabelOptions::max_recursive_iterations>(
        "max_recursive_iterations", "0",
        "Maximum recursive CIP ranking iterations; zero removes the user-specified iteration limit."),
};

auto with_cip_labels_with_options(const Molecule& self, const CipLabelOptions& options) {
  return self.with_cip_labels_with_options(options);
}
// Takes the molecule by non-const reference and labels it in place; the form without the trailing
// underscore takes it as const.
auto assign_cip_labels_with_options_(Molecule& self, const CipLabelOptions& options) {
  return self.assign_cip_labels_with_options_(options);
}
// The empty braces make a default CipLabelOptions, so the short forms go through the same code as
// the forms with options.
auto with_cip_labels(const Molecule& self) { return self.with_cip_labels_with_options({}); }
auto assign_cip_labels_(Molecule& self) { return self.assign_cip_labels_with_options_({}); }

// True only when the labeller's mark is set and recorded as computed.
std::expected<bool, model::properties::PropertyValueError> cip_computed(const Molecule& self) {
  const auto& props = self.properties().props;
  // This property lists the names of computed properties. Without it nothing is recorded as
  // computed, and the answer is false and not an error.
  const model::properties::PropertyValue* listed = props.get("__computedProps");
  if (listed == nullptr) return false;
  auto names = listed->as_string_vector();
  // A list property of another type is reported as an error, so that unreadable data is not
  // mistaken for an unlabelled molecule.
  if (!names) return std::unexpected(std::move(names).error());
  // The first star opens the expected, the second follows the pointer inside it; the reference
  // avoids copying the list.
  const auto& list = **names;
  // A mark that is set but missing from the list does not count: with _CIPComputed true and a list
  // without that name, the result is false.
  if (std::none_of(list.begin(), list.end(), [](const auto& n) { return n.view() == "_CIPComputed"; })) {
    return false;
  }
  // The name can be listed while the property itself is absent, which also gives false.
  const model::properties::PropertyValue* mark = props.get("_CIPComputed");
  if (mark == nullptr) return false;
  // The stored value decides, so a listed mark set to false gives false; a value that is not a
  // boolean can come back as an error.
  return mark->as_bool();
}

constexpr ParamInfo kOptionsParam{"options", "The CIP labelling options."};

// A macro and not a constant, because the doc macros join it with neighbouring string literals at
// compile time.
#define BV_CIP_ACTION "assign CIP stereo descriptors to atoms and bonds"

// Defined before the other three labelling methods, since each of them names it in runs.
constexpr auto kWithCipLabelsWithOptions = def<with_cip_labels_with_options>(
    "with_cip_labels_with_options", BV_DOC_COPY(BV_CIP_ACTION) BV_DOC_WITH_PARAMS, kOptionsParam);
constexpr auto kAssignCipLabelsWithOptions_ =
    def<assign_cip_labels_with_options_>("assign_cip_labels_with_options_",
                                         BV_DOC_IN_PLACE(BV_CIP_ACTION) BV_DOC_WITH_PARAMS, kOptionsParam)
        .runs(kWithCipLabelsWithOptions);
constexpr auto kWithCipLabels =
    def<with_cip_labels>("with_cip_labels", BV_DOC_COPY(BV_CIP_ACTION)).runs(kWithCipLabelsWithOptions);
constexpr auto kAssignCipLabels_ =
    def<assign_cip_labels_>("assign_cip_labels_", BV_DOC_IN_PLACE(BV_CIP_ACTION))
        .runs(kWithCipLabelsWithOptions);
constexpr auto kCipComputed = def<cip_computed>(
    "cip_computed", "Return whether CIP labelling has marked the molecule as completely labelled.");

}  // namespace

namespace cip {

const MethodEntry kMoleculeCipMethods[] = {
    method<kWithCipLabelsWithOptions>(), method<kAssignCipLabelsWithOptions_>(), method<kWithCipLabels>(),
    method<kAssignCipLabels_>(),         method<kCipComputed>(),
};
// Taken from the array itself, so adding a method to the table updates the count.
const size_t kMoleculeCipMethodCount = std::size(kMoleculeCipMethods);

}  // namespace cip

ClassSlot Class<CipLabelOptions>::slot;
const ClassSpec Class<CipLabelOptions>::spec = option_class<CipLabelOptions, kCipLabelFields>(
    BV_DOC_OPTIONS("CIP stereochemical label assignment"));

}  // namespace brevantis::py
