// The CXSMILES writer methods of Molecule. Reading goes through
// `from_smiles_with_params`, whose options say how a trailing block is taken.

#include <iterator>
#include <string>

#include "operations/molecule.hpp"
#include "python/classes.hpp"
#include "python/module.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::py::smiles {
namespace {

using operations::Molecule;

std::expected<std::string, brevantis::smiles::SmilesWriteError> to_cx_smiles(const Molecule& self) {
  return self.to_cx_smiles_with_params(brevantis::smiles::CxSmilesWriteParams{});
}

std::expected<std::string, brevantis::smiles::SmilesWriteError> to_cx_smiles_with_params(
    const Molecule& self, const brevantis::smiles::CxSmilesWriteParams& params) {
  return self.to_cx_smiles_with_params(params);
}

constexpr auto kToCxSmiles = def<to_cx_smiles>(
    "to_cx_smiles",
    "Return CXSMILES: the SMILES string and an extension block with coordinates, labels, special bonds, "
    "stereo groups and substance groups; this does not modify the molecule.");
constexpr auto kToCxSmilesWithParams = def<to_cx_smiles_with_params>(
    "to_cx_smiles_with_params",
    "Return CXSMILES: the SMILES string and an extension block with coordinates, labels, special bonds, "
    "stereo groups and substance groups; this does not modify the molecule. Uses the supplied configuration "
    "object.",
    ParamInfo{"params", "The CXSMILES writer options."});

}  // namespace
}  // namespace brevantis::py::smiles

namespace brevantis::py {

const MethodEntry kMoleculeCxSmilesMethods[] = {
    method<smiles::kToCxSmiles>(),
    method<smiles::kToCxSmilesWithParams>(),
};
const size_t kMoleculeCxSmilesMethodCount = std::size(kMoleculeCxSmilesMethods);

}  // namespace brevantis::py
