// Structures read from Python: BioStructure from mmCIF text, from text of
// any format and from files, and Molecule from mmCIF text.

#include <iterator>
#include <span>
#include <string>
#include <variant>

#include "bio/read/read_structure.hpp"
#include "bio/to_molecule.hpp"
#include "operations/formats/molecule_files.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"
#include "python/bio/read_args.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

using ::brevantis::bio::BioMoleculeParams;
using ::brevantis::bio::read::BioReadParams;
namespace read = ::brevantis::bio::read;

// Binds the static reading methods of two Python classes to the C++ readers. The text readers hand
// back what the library returns and leave its conversion to the binding layer, while the file
// readers and the molecule readers convert the result to a Python object themselves. In each group
// the shorter form calls the fuller one, or the same library function, with a default filled in.
// The finished methods are gathered in two tables, which the code that builds the classes picks up
// through names with external use.
auto from_mmcif(std::string_view text) { return read::read_mmcif_str(text); }
auto from_text_with_params(std::string_view text, const BioReadParams& params) {
  return read::read_structure_text(text, params);
}
// Text read without options gets a default-constructed BioReadParams, so it follows whatever
// initial values that struct has, and a change there changes this method too.
auto from_text(std::string_view text) { return from_text_with_params(text, BioReadParams{}); }
// A file that cannot be read raises the OSError of its kind (errno and path
// set), with the system's own error as its cause.
PyObject* read_result(std::expected<::brevantis::bio::BioStructure, read::StructureReadError> result) {
  return to_py(std::move(result));
}
PyObject* read_with_format(StructurePath path, FormatArgument format) {
  return read_result(read::read_structure_file(path.text, format.format));
}
// The caller names no format here, so Unknown is passed on. Apart from that the call is the same
// as in read_with_format, and both send their result through read_result so that failures are
// reported alike.
PyObject* read_path(StructurePath path) {
  return read_result(read::read_structure_file(path.text, ::brevantis::bio::BioCoordinateFormat::Unknown));
}

// A failed read or conversion raises MolecularIoError, as from_pdb does, with
// the structure error as its cause.
Ref molecule_from_mmcif_with_params(std::string_view text, const BioMoleculeParams& params) {
  return Ref(to_py(operations::molecule_from_mmcif_with_params(text, params)));
}
// The empty braces build a default BioMoleculeParams. The Ref takes over the new object in the
// function called here, so this one has no reference of its own to release.
Ref molecule_from_mmcif(std::string_view text) { return molecule_from_mmcif_with_params(text, {}); }

constexpr auto kFromMmcif =
    def_static<from_mmcif>("from_mmcif", kDocFromMmcif, ParamInfo{"text", "The mmCIF text."});
constexpr auto kFromText = def_static<from_text>("from_text", kDocFromText, ParamInfo{"text", "The text."});
constexpr auto kFromTextWithParams = def_static<from_text_with_params>(
    "from_text_with_params", kDocFromTextWithParams, ParamInfo{"text", "The text."},
    ParamInfo{"params", "The reading options."});
constexpr auto kRead = def_static<read_path>("read", kDocRead, ParamInfo{"path", "The file path."});
constexpr auto kReadWithFormat =
    def_static<read_with_format>("read_with_format", kDocReadWithFormat, ParamInfo{"path", "The file path."},
                                 ParamInfo{"format", "The input format."});

// A def_static constant exposes nothing by itself; it reaches Python through its entry in this
// table.
constexpr MethodEntry kReadMethods[] = {
    method<kFromMmcif>(), method<kFromText>(),       method<kFromTextWithParams>(),
    method<kRead>(),      method<kReadWithFormat>(),
};

constexpr auto kMoleculeFromMmcif = def_static<molecule_from_mmcif>(
    "from_mmcif", "Parse mmCIF text through BIO conversion, preserving residue metadata.",
    ParamInfo{"text", "The mmCIF text."});
constexpr auto kMoleculeFromMmcifWithParams = def_static<molecule_from_mmcif_with_params>(
    "from_mmcif_with_params", "Parse mmCIF text with explicit sanitization, hydrogen and bonding options.",
    ParamInfo{"text", "The mmCIF text."}, ParamInfo{"params", "The conversion options."});

}  // namespace

// The span only points at kReadMethods, which has static storage and so stays valid for the whole
// run.
const std::span<const MethodEntry> kStructureReadMethods = kReadMethods;

const MethodEntry kMoleculeMmcifMethods[] = {method<kMoleculeFromMmcif>(),
                                             method<kMoleculeFromMmcifWithParams>()};
// An array declared elsewhere without its bound does not tell its length, so the count, 2 here,
// travels beside it and follows the table when an entry is added.
const size_t kMoleculeMmcifMethodCount = std::size(kMoleculeMmcifMethods);

}  // namespace bio_binding
}  // namespace brevantis::py
