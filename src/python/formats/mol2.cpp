// Mol2 text from Python: the read options and the Molecule methods.

#include <iterator>

#include "operations/formats/molecule_files.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/formats/format_classes.hpp"
#include "python/formats/format_enums.hpp"
#include "python/formats/reading_args.hpp"

namespace brevantis::py {

namespace formats {
namespace {

using ::brevantis::formats::mol2::Mol2ReadParams;
using operations::Molecule;

// Each row ties a member of Mol2ReadParams to its Python keyword, the text shown as its default
// and its doc. The short forms below pass `{}`, so the struct's own initialisers decide what they
// do; a changed initialiser needs its text here changed with it.
constexpr OptionField<Mol2ReadParams> kMol2Fields[] = {
    field<&Mol2ReadParams::sanitize>("sanitize", "True",
                                     "Return a new result that will perform the selected chemical sanitization "
                                     "stages. The source molecule is unchanged."),
    field<&Mol2ReadParams::remove_hs>("remove_hs", "True",
                                      "Whether removable explicit hydrogens are removed during input conversion."),
    field<&Mol2ReadParams::variant>("variant", "...", "Named variant/category of the result."),
    field<&Mol2ReadParams::cleanup_substructures>(
        "cleanup_substructures", "True", "Whether MOL2-specific substructure cleanup is performed after parsing."),
};

auto mol2_from_text_with_params(std::string_view text, const Mol2ReadParams& params) {
  return operations::molecule_from_mol2_with_params(text, params);
}
// `{}` makes a default Mol2ReadParams that lives until the call returns, so both forms take one
// path. The deduced return type means the form with params has to be defined first.
auto mol2_from_text(std::string_view text) { return mol2_from_text_with_params(text, {}); }
auto mol2_read_with_params(std::string_view path, const Mol2ReadParams& params) {
  return operations::read_mol2_with_params(path, params);
}
// Follows the same pattern as mol2_from_text, but hands on a path, so the file is opened and read
// below this layer.
auto mol2_read(std::string_view path) { return mol2_read_with_params(path, {}); }

#define BV_DOC_FROM_MOL2 \
  "Parse a Tripos MOL2 text block into a new Molecule using the read options."
#define BV_DOC_READ_MOL2 \
  "Read a MOL2 file from a filesystem path and return a new Molecule; use from_* for in-memory text."
#define BV_DOC_PARAMS " Uses the supplied configuration object."
// Shared by both text bindings, so that their signatures name and describe the argument alike.
constexpr ParamInfo kMol2Text{"text", "The MOL2 text."};
constexpr auto kFromMol2 = def_static<mol2_from_text>("from_mol2", BV_DOC_FROM_MOL2, kMol2Text);
// Adjacent string literals join at compile time, which is how the common doc text gains its
// closing sentence here without a second copy.
constexpr auto kFromMol2WithParams = def_static<mol2_from_text_with_params>(
    "from_mol2_with_params", BV_DOC_FROM_MOL2 BV_DOC_PARAMS, kMol2Text, kReadParamsArg);
constexpr auto kReadMol2 = def_static<mol2_read>("read_mol2", BV_DOC_READ_MOL2, kPathArg);
constexpr auto kReadMol2WithParams =
    def_static<mol2_read_with_params>("read_mol2_with_params", BV_DOC_READ_MOL2, kPathArg, kReadParamsArg);
#undef BV_DOC_FROM_MOL2
#undef BV_DOC_READ_MOL2
#undef BV_DOC_PARAMS

}  // namespace

const MethodEntry kMoleculeMol2Methods[] = {method<kFromMol2>(), method<kFromMol2WithParams>(), method<kReadMol2>(),
                                            method<kReadMol2WithParams>()};
// Counted here, where the array's bound is known: std::size cannot work on a declaration that
// leaves the bound out. A row added above is counted without further change.
const size_t kMoleculeMol2MethodCount = std::size(kMoleculeMol2Methods);

}  // namespace formats

ClassSlot Class<::brevantis::formats::mol2::Mol2ReadParams>::slot;
// The field table goes in as a template argument, which needs the constant address that a
// namespace-scope constexpr array has.
const ClassSpec Class<::brevantis::formats::mol2::Mol2ReadParams>::spec =
    option_class<::brevantis::formats::mol2::Mol2ReadParams, formats::kMol2Fields>(
        "Writable configuration for Tripos MOL2 parsing.\n\nSet fields in the constructor or assign them afterward. "
        "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
        "unchanged.",
        "cap-io");

}  // namespace brevantis::py
