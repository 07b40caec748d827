// XYZ text from Python: the write options and the Molecule methods.

#include <iterator>

#include "formats/xyz/xyz.hpp"
#include "operations/formats/molecule_files.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/formats/format_classes.hpp"
#include "python/formats/reading_args.hpp"

namespace brevantis::py {

namespace formats {
namespace {

using ::brevantis::formats::xyz::XyzWriteParams;
using operations::Molecule;

// Exposes XYZ reading and writing to Python as Molecule methods, along with the options class that
// the writers take. Free functions wrap the calls into the formats and operations layers; def and
// def_static turn each into a compile-time constant holding its Python name and doc, and a table
// gathers those constants. The forms without options hand a default XyzWriteParams to the forms
// that take one, so both run the same code. The field table below is also what the options class
// at the end is built from.
constexpr OptionField<XyzWriteParams> kXyzFields[] = {
    field<&XyzWriteParams::conformer_id>(
        "conformer_id", "None",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
    field<&XyzWriteParams::precision>("precision", "6",
                                      "Number of decimal places used for coordinate output."),
};

// The writer's failure reaches Python as the file entry points report it: a
// MolecularIoError of kind XyzWrite whose cause is the writer's error.
std::expected<std::string, operations::MolecularIoError> to_xyz_with_params(const Molecule& self,
                                                                          const XyzWriteParams& params) {
  auto text = ::brevantis::formats::xyz::write_xyz_block(self.topology().atoms(), self.coordinates(),
                                                         self.properties(), params);
  if (!text) return std::unexpected(operations::MolecularIoError::XyzWrite{std::move(text).error()});
  // The writer's result carries its own error type, so it cannot be returned as it stands; the
  // string is moved into a new expected, which avoids copying the whole block.
  return std::move(*text);
}
// The empty braces build an XyzWriteParams from its own initializers, not from the "None" and "6"
// texts of kXyzFields. A changed default has to be changed in both places or the documentation
// stops matching.
auto to_xyz(const Molecule& self) { return to_xyz_with_params(self, {}); }
auto xyz_from_block(std::string_view text) { return operations::molecule_from_xyz_block(text); }
auto xyz_read(std::string_view path) { return operations::read_xyz(path); }
// File output goes through its own operation rather than through to_xyz_with_params, so a change
// made to the text path above does not by itself reach written files.
auto xyz_write_with_params(const Molecule& self, std::string_view path, const XyzWriteParams& params) {
  return operations::write_xyz_with_params(self, path, params);
}
auto xyz_write(const Molecule& self, std::string_view path) { return xyz_write_with_params(self, path, {}); }

constexpr auto kToXyz = def<to_xyz>(
    "to_xyz",
    "Return XYZ text for the selected stored 3D conformer; missing or ambiguous coordinates raise an error.");
constexpr auto kToXyzWithParams = def<to_xyz_with_params>(
    "to_xyz_with_params",
    "Return XYZ text for the selected stored 3D conformer; missing or ambiguous coordinates "
    "raise an error. Uses the supplied configuration object.",
    ParamInfo{"params", "The writer options."});

// Bound as static because the wrapped function takes no Molecule: it creates one. The ParamInfo
// entries therefore start at the first C++ parameter, whereas in the def bindings self comes first
// and gets no entry.
constexpr auto kFromXyzBlock = def_static<xyz_from_block>(
    "from_xyz_block",
    "Parse XYZ without inferring bonds; preserve raw source coordinate values.",
    ParamInfo{"text", "The XYZ text: an atom count, a comment line and one line per atom."});
// A macro because both write bindings need the same text as a string literal; it is undefined
// again right after the second use.
#define BV_DOC_WRITE_XYZ                                                                                   \
  "Write XYZ output to the supplied filesystem path/directory using the selected options. This writes files " \
  "rather than returning serialized text."
constexpr auto kReadXyz = def_static<xyz_read>(
    "read_xyz", "Read a XYZ file from a filesystem path and return a new Molecule; use from_* for in-memory text.",
    kPathArg);
constexpr auto kWriteXyz = def<xyz_write>(
    "write_xyz", BV_DOC_WRITE_XYZ,
    kPathArg);
constexpr auto kWriteXyzWithParams = def<xyz_write_with_params>(
    "write_xyz_with_params",
    BV_DOC_WRITE_XYZ,
    kPathArg, ParamInfo{"params", "The writer options."});

#undef BV_DOC_WRITE_XYZ

}  // namespace

// Stands outside the unnamed namespace so that other sources can refer to it. A const object at
// namespace scope has internal linkage unless an earlier declaration says extern.
const MethodEntry kMoleculeXyzMethods[] = {method<kToXyz>(),     method<kToXyzWithParams>(),
                                           method<kFromXyzBlock>(), method<kReadXyz>(),
                                           method<kWriteXyz>(),  method<kWriteXyzWithParams>()};
// Taken from the array, now 6, so adding a method needs no second edit.
const size_t kMoleculeXyzMethodCount = std::size(kMoleculeXyzMethods);

}  // namespace formats

ClassSlot Class<::brevantis::formats::xyz::XyzWriteParams>::slot;
const ClassSpec Class<::brevantis::formats::xyz::XyzWriteParams>::spec = option_class<
    ::brevantis::formats::xyz::XyzWriteParams, formats::kXyzFields, OptionArgs::Positional>(
    "Writable configuration for XYZ text output.\n\nSet fields in the constructor or assign them afterward. "
    "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
    "unchanged.",
    "cap-io");

}  // namespace brevantis::py
