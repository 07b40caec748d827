// The CXSMILES, fragment and random SMILES writer methods of Molecule.
// Reading goes through `from_smiles_with_params`, whose options say how a
// trailing block is taken.

#include <iterator>
#include <cstdint>
#include <string>
#include <vector>

#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "smiles/write/fragment_writer.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::py::smiles {
namespace {

using operations::Molecule;

// The bound functions are free functions with the molecule as first argument. This one fixes the
// options to their defaults and then makes the same member call as the version with options.
std::expected<std::string, brevantis::smiles::SmilesWriteError> to_cx_smiles(const Molecule& self) {
  return self.to_cx_smiles_with_params(brevantis::smiles::CxSmilesWriteParams{});
}

std::expected<std::string, brevantis::smiles::SmilesWriteError> to_cx_smiles_with_params(
    const Molecule& self, const brevantis::smiles::CxSmilesWriteParams& params) {
  return self.to_cx_smiles_with_params(params);
}

// The fragment writer returns a record, of which only the SMILES text is handed to Python;
// anything else in it is dropped here. A failed write must be returned first, because reading
// `written->smiles` without a value is undefined.
std::expected<std::string, brevantis::smiles::SmilesWriteError> to_fragment_smiles_with_params(
    const Molecule& self, const brevantis::smiles::FragmentSmilesWriteParams& params) {
  auto written = self.to_fragment_smiles_with_params(params);
  if (!written) return std::unexpected(std::move(written).error());
  return std::move(written->smiles);
}

// Takes the atom list by value so that it can be moved into the options without a second copy. All
// other options keep their defaults, and the call then shares the unpacking in
// to_fragment_smiles_with_params.
std::expected<std::string, brevantis::smiles::SmilesWriteError> to_fragment_smiles(const Molecule& self,
                                                                                  std::vector<size_t> atoms) {
  brevantis::smiles::FragmentSmilesWriteParams params;
  params.atoms = std::move(atoms);
  return to_fragment_smiles_with_params(self, params);
}

// Unlike the plain fragment writer, the CX one gives a result that converts directly to the return
// type, so nothing is unpacked.
std::expected<std::string, brevantis::smiles::SmilesWriteError> to_fragment_cx_smiles_with_params(
    const Molecule& self, const brevantis::smiles::FragmentCxSmilesWriteParams& params) {
  return self.to_fragment_cx_smiles_with_params(params);
}

// Sets only the atoms, as to_fragment_smiles does; the nested CXSMILES writer options and the bond
// choice stay at their defaults.
std::expected<std::string, brevantis::smiles::SmilesWriteError> to_fragment_cx_smiles(const Molecule& self,
                                                                                     std::vector<size_t> atoms) {
  brevantis::smiles::FragmentCxSmilesWriteParams params;
  params.atoms = std::move(atoms);
  return self.to_fragment_cx_smiles_with_params(params);
}

// Count and seed are arguments of their own and not options, so the default options can be used
// with any seed.
std::expected<std::vector<std::string>, brevantis::smiles::SmilesWriteError> to_random_smiles(
    const Molecule& self, uint32_t count, uint32_t seed) {
  return self.to_random_smiles_with_params(count, seed, brevantis::smiles::RandomSmilesWriteParams{});
}

std::expected<std::vector<std::string>, brevantis::smiles::SmilesWriteError> to_random_smiles_with_params(
    const Molecule& self, uint32_t count, uint32_t seed, const brevantis::smiles::RandomSmilesWriteParams& params) {
  return self.to_random_smiles_with_params(count, seed, params);
}

constexpr auto kToCxSmiles = def<to_cx_smiles>(
    "to_cx_smiles",
    "Return SMILES with the selected CXSMILES annotations; leave the molecule unchanged.");
constexpr auto kToCxSmilesWithParams = def<to_cx_smiles_with_params>(
    "to_cx_smiles_with_params",
    "Return SMILES with the selected CXSMILES annotations; leave the molecule unchanged. Uses the supplied "
    "configuration object.",
    ParamInfo{"params", "The CXSMILES writer options."});

// Shared by the two short fragment methods. The versions with options have no such parameter,
// because there the atoms are a field of the options object.
constexpr ParamInfo kAtomsParam{"atoms", "Zero-based atom indices of this molecule to write."};
constexpr auto kToFragmentSmiles = def<to_fragment_smiles>(
    "to_fragment_smiles",
    "Return SMILES for the explicitly selected atom/bond fragment; indices refer to this molecule.", kAtomsParam);
constexpr auto kToFragmentSmilesWithParams = def<to_fragment_smiles_with_params>(
    "to_fragment_smiles_with_params",
    "Return SMILES for the explicitly selected atom/bond fragment; indices refer to this molecule. Uses the "
    "supplied configuration object.",
    ParamInfo{"params", "The fragment selection and writer options."});
constexpr auto kToFragmentCxSmiles = def<to_fragment_cx_smiles>(
    "to_fragment_cx_smiles",
    "Return fragment SMILES with the selected CX annotations; indices refer to this molecule.", kAtomsParam);
constexpr auto kToFragmentCxSmilesWithParams = def<to_fragment_cx_smiles_with_params>(
    "to_fragment_cx_smiles_with_params",
    "Return fragment SMILES with the selected CX annotations; indices refer to this molecule. Uses the supplied "
    "configuration object.",
    ParamInfo{"params", "The fragment selection and CXSMILES writer options."});
// The upper limit is 2^32 - 1, the largest value of the uint32_t that the C++ function takes.
constexpr ParamInfo kCountParam{"count", "How many texts to write (0 to 4294967295)."};
// The seed arrives as uint32_t but counts by its signed value. Thus 5 restarts the generator,
// while 3000000000 reads as -1294967296 and lets it run on. As the generator is shared by the
// whole process, two calls with seed 0 can give different texts, and other users of the generator
// shift the sequence.
constexpr ParamInfo kSeedParam{
    "seed",
    "Restarts the process-wide generator when positive as a signed 32-bit number (2147483647 as 1); 0 or "
    "2147483648 and above continue from where the generator was left."};
constexpr auto kToRandomSmiles = def<to_random_smiles>(
    "to_random_smiles", "Return randomized SMILES strings using the supplied seed and output options; leave the graph unchanged.",
    kCountParam, kSeedParam);
// The ParamInfo entries must stay in the order of the C++ parameters after `self`: count, seed,
// params.
constexpr auto kToRandomSmilesWithParams = def<to_random_smiles_with_params>(
    "to_random_smiles_with_params",
    "Return randomized SMILES strings using the supplied seed and output options; leave the graph unchanged. "
    "Uses the supplied configuration object.",
    kCountParam, kSeedParam, ParamInfo{"params", "The random SMILES writer options."});

}  // namespace
}  // namespace brevantis::py::smiles

namespace brevantis::py {

// Collects the eight writers for Molecule's method table. A new method needs its `def` constant
// above and an entry here; without the entry it compiles but is not in the table.
const MethodEntry kMoleculeCxSmilesMethods[] = {
    method<smiles::kToCxSmiles>(),
    method<smiles::kToCxSmilesWithParams>(),
    method<smiles::kToFragmentSmiles>(),
    method<smiles::kToFragmentSmilesWithParams>(),
    method<smiles::kToFragmentCxSmiles>(),
    method<smiles::kToFragmentCxSmilesWithParams>(),
    method<smiles::kToRandomSmiles>(),
    method<smiles::kToRandomSmilesWithParams>(),
};
// Taken from the table itself, so code that sees only an unsized declaration of the array still
// gets the right length.
const size_t kMoleculeCxSmilesMethodCount = std::size(kMoleculeCxSmilesMethods);

}  // namespace brevantis::py
