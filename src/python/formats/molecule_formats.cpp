// The Molecule methods that read MOL blocks and SDF records from text and
// files with the default reading options.

#include <iterator>
#include <string_view>

#include "formats/mol_read/read_params.hpp"
#include "operations/molecule.hpp"
#include "operations/sdf_errors.hpp"
#include "python/classes.hpp"
#include "python/module.hpp"

namespace brevantis::py {
namespace formats {
namespace {

using operations::Molecule;
using ReadParams = brevantis::formats::mol_read::SdfReadParams;

std::expected<Molecule, operations::SdfError> from_mol(std::string_view text) {
  return Molecule::from_mol_with_params(text, ReadParams{});
}

std::expected<Molecule, operations::SdfError> from_sdf(std::string_view text) {
  return Molecule::from_sdf_with_params(text, ReadParams{});
}

std::expected<Molecule, operations::MolecularIoError> read_mol(std::string_view path) {
  return Molecule::read_mol_with_params(path, ReadParams{});
}

std::expected<Molecule, operations::MolecularIoError> read_sdf(std::string_view path) {
  return Molecule::read_sdf_with_params(path, ReadParams{});
}

constexpr auto kFromMol = def_static<from_mol>(
    "from_mol", "Parse a MOL text block into a Molecule with the selected coordinate policy.",
    ParamInfo{"text", "The MOL block."});
constexpr auto kFromSdf = def_static<from_sdf>(
    "from_sdf",
    "Parse an SDF text record into a Molecule with the selected coordinate policy; use SdfRecord when the record "
    "may contain a query graph.",
    ParamInfo{"text", "The SDF record."});
constexpr auto kReadMol = def_static<read_mol>(
    "read_mol", "Read a MOL file from a filesystem path and return a new Molecule; use from_* for in-memory text.",
    ParamInfo{"path", "The file's path; a leading ~ is the home directory."});
constexpr auto kReadSdf = def_static<read_sdf>(
    "read_sdf", "Read a SDF file from a filesystem path and return a new Molecule; use from_* for in-memory text.",
    ParamInfo{"path", "The file's path; a leading ~ is the home directory."});

}  // namespace
}  // namespace formats

const MethodEntry kMoleculeFormatMethods[] = {
    method<formats::kFromMol>(),
    method<formats::kFromSdf>(),
    method<formats::kReadMol>(),
    method<formats::kReadSdf>(),
};
const size_t kMoleculeFormatMethodCount = std::size(kMoleculeFormatMethods);

}  // namespace brevantis::py
