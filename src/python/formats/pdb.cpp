// The PDB block of a molecule from Python: the write options and the
// Molecule methods that write and read it.

#include <iterator>

#include "operations/formats/molecule_files.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/coordinate_selection.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_classes.hpp"

namespace brevantis::py {

// Bound with the MOL writer options.

namespace formats {
namespace {

using ::brevantis::formats::pdb::PdbWriteParams;
using operations::Molecule;

// The last member is a set of bits that combine by addition: 48 is 16 + 32 and asks for both
// MASTER and TER, while 0 asks for none of the listed changes. The first row has no default text
// because it is a nested options object with fields of its own.
constexpr OptionField<PdbWriteParams> kPdbFields[] = {
    nested_field<&PdbWriteParams::coordinate_selection>(
        "coordinate_selection", "Automatic unique-or-error resolution, or an explicit dimension and stored ID."),
    field<&PdbWriteParams::all_conformers>(
        "all_conformers", "False",
        "Write every stored set (2D then 3D, each in storage order) as PDB models.\nCannot be combined with an "
        "explicit single-coordinate selection."),
    field<&PdbWriteParams::flavor>("flavor", "0",
                                   "PDB writer bit mask: 2 suppresses single-bond CONECT, 4 writes both\ndirections, "
                                   "8 suppresses bond multiplicity, 16 adds MASTER, 32 adds TER."),
};

// Passes the result through untouched, whatever its type; turning it into a Python value or
// exception is left to the binding layer.
auto pdb_text_with_params(const Molecule& self, const PdbWriteParams& params) {
  return operations::to_pdb_with_params(self, params);
}
// The empty braces build a default PdbWriteParams, so to_pdb() and to_pdb_with_params() with fresh
// options share one code path and cannot drift apart.
auto pdb_text(const Molecule& self) { return pdb_text_with_params(self, {}); }
// Takes no Molecule, since it makes one; that is why it is bound with def_static below, while the
// two writers are bound with def.
auto pdb_read_with_params(std::string_view text, const ::brevantis::bio::BioMoleculeParams& params) {
  return operations::molecule_from_pdb_with_params(text, params);
}
// Same pattern as pdb_text: the defaults are those of a value-initialised BioMoleculeParams.
auto pdb_read(std::string_view text) { return pdb_read_with_params(text, {}); }

constexpr auto kToPdb = def<pdb_text>(
    "to_pdb",
    "Return PDB text without changing the molecule. Multiple stored coordinate\nsets require an explicit "
    "dimension/ID or all_conformers=True; no layout is generated.");
constexpr auto kToPdbWithParams = def<pdb_text_with_params>(
    "to_pdb_with_params",
    "Return PDB text using the supplied writer options. All-conformer output\nwrites 2D then 3D storage order; "
    "PDB cannot preserve BV IDs or dimension metadata.",
    ParamInfo{"params", "The writer options."});
constexpr auto kFromPdb = def_static<pdb_read>("from_pdb",
                                               "Parse PDB text through BIO conversion, preserving residue metadata.",
                                               ParamInfo{"text", "The PDB text."});
constexpr auto kFromPdbWithParams = def_static<pdb_read_with_params>(
    "from_pdb_with_params", "Parse PDB text with explicit sanitization, hydrogen and bonding options.",
    ParamInfo{"text", "The PDB text."}, ParamInfo{"params", "The conversion options."});

}  // namespace

// Gathers the four constants from the unnamed namespace into a table outside it. A new wrapper
// needs a row here as well as its def constant.
const MethodEntry kMoleculePdbMethods[] = {method<kToPdb>(), method<kToPdbWithParams>(), method<kFromPdb>(),
                                          method<kFromPdbWithParams>()};
// Computed from the array while its full type is visible, so adding a row needs no second edit.
const size_t kMoleculePdbMethodCount = std::size(kMoleculePdbMethods);

}  // namespace formats

ClassSlot Class<::brevantis::formats::pdb::PdbWriteParams>::slot;
// The field table is a template argument, which is why kPdbFields has to be a constexpr array
// defined earlier in this file.
const ClassSpec Class<::brevantis::formats::pdb::PdbWriteParams>::spec =
    option_class<::brevantis::formats::pdb::PdbWriteParams, formats::kPdbFields>(
        "Writable PDB output options. Select a dimension and stored ID when several\ncoordinate sets exist, or "
        "request all sets explicitly. No coordinates are generated.",
        "cap-io");

}  // namespace brevantis::py
