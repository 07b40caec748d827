// XYZ text from Python: the write options and the Molecule methods.

#include <iterator>

#include "formats/xyz/xyz.hpp"
#include "python/classes.hpp"
#include "python/module.hpp"
#include "python/options.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::formats::xyz::XyzWriteParams, "XyzWriteParams", WithDict);

namespace formats {
namespace {

using ::brevantis::formats::xyz::XyzWriteParams;
using operations::Molecule;

constexpr OptionField<XyzWriteParams> kXyzFields[] = {
    field<&XyzWriteParams::conformer_id>(
        "conformer_id", "None",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
    field<&XyzWriteParams::precision>("precision", "6",
                                      "Number of decimal places used for coordinate output."),
};

auto to_xyz_with_params(const Molecule& self, const XyzWriteParams& params) {
  return ::brevantis::formats::xyz::write_xyz_block(self.topology().atoms(), self.coordinates(),
                                                    self.properties(), params);
}
auto to_xyz(const Molecule& self) { return to_xyz_with_params(self, {}); }

constexpr auto kToXyz = def<to_xyz>(
    "to_xyz",
    "Return XYZ text for the selected stored 3D conformer; missing or ambiguous coordinates raise an error.");
constexpr auto kToXyzWithParams = def<to_xyz_with_params>(
    "to_xyz_with_params",
    "Return XYZ text for the selected stored 3D conformer; missing or ambiguous coordinates "
    "raise an error. Uses the supplied configuration object.",
    ParamInfo{"params", "The writer options."});

}  // namespace

const MethodEntry kMoleculeXyzMethods[] = {method<kToXyz>(), method<kToXyzWithParams>()};
const size_t kMoleculeXyzMethodCount = std::size(kMoleculeXyzMethods);

int register_xyz(PyObject* module) { return add_class<XyzWriteParams>(module); }

}  // namespace formats

ClassSlot Class<::brevantis::formats::xyz::XyzWriteParams>::slot;
const ClassSpec Class<::brevantis::formats::xyz::XyzWriteParams>::spec = option_class<
    ::brevantis::formats::xyz::XyzWriteParams, formats::kXyzFields>(
    "Writable configuration for XYZ text output.\n\nSet fields in the constructor or assign them afterward. "
    "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
    "unchanged.",
    "cap-io");

}  // namespace brevantis::py
