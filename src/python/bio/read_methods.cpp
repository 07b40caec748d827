// Structures read from Python: BioStructure from mmCIF text, from text of
// any format and from files, and Molecule from mmCIF text.

#include <iterator>
#include <span>
#include <string>

#include "bio/read/read_structure.hpp"
#include "bio/to_molecule.hpp"
#include "operations/bio/bio_molecule.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"

namespace brevantis::py {

namespace bio_binding {
// A filesystem path: `str`, `bytes` or `os.PathLike`, with "~" expanded.
struct StructurePath {
  std::string text;
};
// A BioCoordinateFormat given as a member, an integer code or a lower-case name.
struct FormatArgument {
  ::brevantis::bio::BioCoordinateFormat format;
};
}  // namespace bio_binding

template <>
struct Arg<bio_binding::StructurePath> {
  using holder = std::string;
  static constexpr const char* type_text = "typing.Union[builtins.str, builtins.bytes, os.PathLike]";
  static bool convert(PyObject* o, holder& out) {
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(o, &encoded) == 0) return false;
    Ref bytes(encoded);
    const std::string_view raw(PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get())));
    return expand_user_path(raw, out);
  }
  static bio_binding::StructurePath get(holder& h) { return {std::move(h)}; }
};

template <>
struct Arg<bio_binding::FormatArgument> {
  using holder = ::brevantis::bio::BioCoordinateFormat;
  static constexpr const char* type_text = kBioCoordinateFormat;
  static bool convert(PyObject* o, holder& out) { return bio_binding::coordinate_format_from(o, out); }
  static bio_binding::FormatArgument get(holder& h) { return {h}; }
};

namespace bio_binding {
namespace {

using ::brevantis::bio::BioMoleculeParams;
using ::brevantis::bio::read::BioReadParams;
namespace read = ::brevantis::bio::read;

auto from_mmcif(std::string_view text) { return read::read_mmcif_str(text); }
auto from_text_with_params(std::string_view text, const BioReadParams& params) {
  return read::read_structure_text(text, params);
}
auto from_text(std::string_view text) { return from_text_with_params(text, BioReadParams{}); }
auto read_with_format(StructurePath path, FormatArgument format) {
  return read::read_structure_file(path.text, format.format);
}
auto read_path(StructurePath path) {
  return read::read_structure_file(path.text, ::brevantis::bio::BioCoordinateFormat::Unknown);
}

// The read's failure or the conversion's, each raised as its own exception.
Ref molecule_from_mmcif_with_params(std::string_view text, const BioMoleculeParams& params) {
  auto structure = read::read_mmcif_str(text);
  if (!structure) return Ref(raise_error(structure.error()));
  return Ref(to_py(operations::structure_to_molecule_with_params(*structure, params)));
}
Ref molecule_from_mmcif(std::string_view text) { return molecule_from_mmcif_with_params(text, {}); }

#define BV_DOC_FROM_TEXT "Parse structural text using the requested BioReadParams input format."
constexpr auto kFromMmcif = def_static<from_mmcif>(
    "from_mmcif",
    "Parse mmCIF text into a structural object, preserving hierarchy, coordinates and supported metadata; this "
    "argument is text, not a file path.",
    ParamInfo{"text", "The mmCIF text."});
constexpr auto kFromText = def_static<from_text>("from_text", BV_DOC_FROM_TEXT, ParamInfo{"text", "The text."});
constexpr auto kFromTextWithParams = def_static<from_text_with_params>(
    "from_text_with_params", BV_DOC_FROM_TEXT " Uses the supplied configuration object.",
    ParamInfo{"text", "The text."}, ParamInfo{"params", "The reading options."});
#undef BV_DOC_FROM_TEXT
constexpr auto kRead = def_static<read_path>(
    "read", "Read a PDB/mmCIF file from a filesystem path, selecting its format through the read options.",
    ParamInfo{"path", "The file path."});
constexpr auto kReadWithFormat = def_static<read_with_format>(
    "read_with_format", "Read a structural file from a filesystem path using an explicit input format.",
    ParamInfo{"path", "The file path."}, ParamInfo{"format", "The input format."});

constexpr MethodEntry kReadMethods[] = {
    method<kFromMmcif>(), method<kFromText>(),        method<kFromTextWithParams>(),
    method<kRead>(),      method<kReadWithFormat>(),
};

constexpr auto kMoleculeFromMmcif =
    def_static<molecule_from_mmcif>("from_mmcif", "Parse mmCIF text through BIO conversion, preserving residue metadata.",
                                    ParamInfo{"text", "The mmCIF text."});
constexpr auto kMoleculeFromMmcifWithParams = def_static<molecule_from_mmcif_with_params>(
    "from_mmcif_with_params", "Parse mmCIF text with explicit sanitization, hydrogen and bonding options.",
    ParamInfo{"text", "The mmCIF text."}, ParamInfo{"params", "The conversion options."});

}  // namespace

const std::span<const MethodEntry> kStructureReadMethods = kReadMethods;

const MethodEntry kMoleculeMmcifMethods[] = {method<kMoleculeFromMmcif>(), method<kMoleculeFromMmcifWithParams>()};
const size_t kMoleculeMmcifMethodCount = std::size(kMoleculeMmcifMethods);

}  // namespace bio_binding
}  // namespace brevantis::py
