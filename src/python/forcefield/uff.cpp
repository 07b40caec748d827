// UFF from Python: the evaluation and optimisation option classes, their
// result classes and the Molecule methods that evaluate a stored conformer
// or minimise it into a new molecule.

#include <vector>

#include "forcefield/uff/evaluation.hpp"
#include "operations/forcefield/ops_forcefield.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/forcefield/forcefield_py.hpp"

namespace brevantis::py {
BV_PY_CLASS(::brevantis::forcefield::uff::UffForceFieldParams, "UffEvaluationParams", WithDict);
BV_PY_CLASS(::brevantis::operations::UffOptimizationParams, "UffOptimizationParams", WithDict);
BV_PY_CLASS(::brevantis::forcefield::uff::ForceFieldEnergyGradient, "UffEnergyGradient", Plain);
BV_PY_CLASS(::brevantis::operations::UffOptimizationResult, "UffOptimizationResult", Plain);
BV_PY_CLASS(::brevantis::operations::UffConformerOptimizationParams, "UffConformerOptimizationParams",
            WithDict);
BV_PY_CLASS(::brevantis::operations::UffConformerOptimizationResult, "UffConformerOptimizationResult", Plain);
BV_PY_CLASS(::brevantis::operations::UffConformerResult, "UffConformerResult", Plain);
}  // namespace brevantis::py

namespace brevantis::py::forcefield_py {
namespace {

using ::brevantis::forcefield::uff::ForceFieldEnergyGradient;
using ::brevantis::forcefield::uff::UffForceFieldParams;
using operations::Molecule;
using operations::OperationError;
using operations::UffConformerOptimizationParams;
using operations::UffConformerOptimizationResult;
using operations::UffConformerResult;
using operations::UffOptimizationParams;
using operations::UffOptimizationResult;

#define BV_UFF_CONFORMER_DOC "Stored id of the 3D conformer to use; None selects the first."
#define BV_UFF_VDW_DOC "Distance in angstroms beyond which atom pairs get no van der Waals term."
#define BV_UFF_FRAGMENTS_DOC "Leave out non-bonded terms between disconnected fragments."

constexpr OptionField<UffForceFieldParams> kEvaluationFields[] = {
    field<&UffForceFieldParams::vdw_threshold>("vdw_threshold", "10.0", BV_UFF_VDW_DOC),
    field<&UffForceFieldParams::conformer_id>("conformer_id", "None", BV_UFF_CONFORMER_DOC),
    field<&UffForceFieldParams::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                   "True", BV_UFF_FRAGMENTS_DOC),
};

constexpr OptionField<UffOptimizationParams> kOptimizationFields[] = {
    field<&UffOptimizationParams::max_iterations>("max_iterations", "1000",
                                                  "Iteration limit of the minimiser."),
    field<&UffOptimizationParams::vdw_threshold>("vdw_threshold", "10.0", BV_UFF_VDW_DOC),
    field<&UffOptimizationParams::conformer_id>("conformer_id", "None", BV_UFF_CONFORMER_DOC),
    field<&UffOptimizationParams::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                     "True", BV_UFF_FRAGMENTS_DOC),
};

constexpr OptionField<UffConformerOptimizationParams> kConformerFields[] = {
    field<&UffConformerOptimizationParams::num_threads>(
        "num_threads", "1", "Worker threads: a positive count, 0 for all CPUs, -n for all but n."),
    field<&UffConformerOptimizationParams::max_iterations>("max_iterations", "1000",
                                                           "Iteration limit of the minimiser."),
    field<&UffConformerOptimizationParams::vdw_threshold>("vdw_threshold", "10.0", BV_UFF_VDW_DOC),
    field<&UffConformerOptimizationParams::ignore_interfragment_interactions>(
        "ignore_interfragment_interactions", "True", BV_UFF_FRAGMENTS_DOC),
};

double eg_energy(const ForceFieldEnergyGradient& self) { return self.energy; }
std::vector<double> eg_gradient(const ForceFieldEnergyGradient& self) {
  std::vector<double> flat;
  flat.reserve(3 * self.gradient.size());
  for (const auto& row : self.gradient) flat.insert(flat.end(), row.begin(), row.end());
  return flat;
}
constexpr auto kEgEnergy = def<eg_energy>("energy", "Energy in kcal/mol.");
constexpr auto kEgGradient = def<eg_gradient>(
    "gradient", "Cartesian energy derivatives, x, y, z of each atom in atom order, kcal/(mol A).");
constexpr MethodEntry kEnergyGradientMethods[] = {method<kEgEnergy>(), method<kEgGradient>()};

double result_energy(const UffOptimizationResult& self) { return self.energy; }
Molecule result_molecule(const UffOptimizationResult& self) { return self.molecule.clone(); }
int64_t result_status(const UffOptimizationResult& self) { return self.status_code; }
bool result_needs_more(const UffOptimizationResult& self) { return self.status_code > 0; }
constexpr auto kResultEnergy = def<result_energy>("energy", "Final energy in kcal/mol.");
constexpr auto kResultMolecule =
    def<result_molecule>("molecule", "The new molecule with the minimised coordinates.");
constexpr auto kResultStatus =
    def<result_status>("status_code", "Minimiser status: 0 converged, 1 iteration limit.");
constexpr auto kResultNeedsMore =
    def<result_needs_more>("needs_more", "Whether the minimiser stopped before converging.");
constexpr MethodEntry kResultMethods[] = {method<kResultEnergy>(), method<kResultMolecule>(),
                                          method<kResultStatus>(), method<kResultNeedsMore>()};

Molecule confs_molecule(const UffConformerOptimizationResult& self) { return self.molecule.clone(); }
std::vector<UffConformerResult> confs_results(const UffConformerOptimizationResult& self) {
  return self.conformer_results;
}
constexpr auto kConfsMolecule =
    def<confs_molecule>("molecule", "The new molecule with the minimised coordinates.");
constexpr auto kConfsResults =
    def<confs_results>("conformer_results", "Per-conformer outcomes in the order of the stored conformers.");
constexpr MethodEntry kConfsMethods[] = {method<kConfsMolecule>(), method<kConfsResults>()};

uint64_t conf_id(const UffConformerResult& self) { return self.conformer_id; }
bool conf_needs_more(const UffConformerResult& self) { return self.status_code > 0; }
int64_t conf_status(const UffConformerResult& self) { return self.status_code; }
double conf_energy(const UffConformerResult& self) { return self.energy; }
constexpr auto kConfId = def<conf_id>("conformer_id", "Stored id of the conformer.");
constexpr auto kConfNeedsMore =
    def<conf_needs_more>("needs_more", "Whether the minimiser stopped before converging.");
constexpr auto kConfStatus =
    def<conf_status>("status_code", "Minimiser status: 0 converged, 1 iteration limit.");
constexpr auto kConfEnergy = def<conf_energy>("energy", "Final energy in kcal/mol.");
constexpr MethodEntry kConfMethods[] = {method<kConfId>(), method<kConfNeedsMore>(), method<kConfStatus>(),
                                        method<kConfEnergy>()};

std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers(
    const Molecule& self) {
  return operations::with_uff_optimized_conformers_with_params(self, UffConformerOptimizationParams{});
}
std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers_with_params(
    const Molecule& self, const UffConformerOptimizationParams& params) {
  return operations::with_uff_optimized_conformers_with_params(self, params);
}

std::expected<ForceFieldEnergyGradient, OperationError> uff_energy_gradient(const Molecule& self) {
  return operations::uff_energy_gradient_with_params(self, UffForceFieldParams{});
}
std::expected<ForceFieldEnergyGradient, OperationError> uff_energy_gradient_with_params(
    const Molecule& self, const UffForceFieldParams& params) {
  return operations::uff_energy_gradient_with_params(self, params);
}
std::expected<UffOptimizationResult, OperationError> with_uff_optimized(const Molecule& self) {
  return operations::with_uff_optimized_with_params(self, UffOptimizationParams{});
}
std::expected<UffOptimizationResult, OperationError> with_uff_optimized_with_params(
    const Molecule& self, const UffOptimizationParams& params) {
  return operations::with_uff_optimized_with_params(self, params);
}

#define BV_UFF_EG_DOC                                                                                     \
  "Evaluate UFF energy in kcal/mol and atom-ordered Cartesian energy derivatives at the selected stored " \
  "coordinates."
#define BV_UFF_OPT_DOC                                                                               \
  "Optimize the selected 3D conformer with UFF and return UffOptimizationResult containing the new " \
  "molecule, "                                                                                       \
  "convergence status and final energy. The source molecule is unchanged."
#define BV_UFF_CONFS_DOC                                                                             \
  "Optimize stored 3D conformers with UFF and return a new molecule with per-conformer convergence " \
  "statuses "                                                                                        \
  "and energies. The source molecule is unchanged."
constexpr auto kConformers =
    def<with_uff_optimized_conformers>("with_uff_optimized_conformers", BV_UFF_CONFS_DOC);
constexpr auto kConformersWithParams = def<with_uff_optimized_conformers_with_params>(
    "with_uff_optimized_conformers_with_params", BV_UFF_CONFS_DOC BV_DOC_WITH_PARAMS,
    ParamInfo{"params", "The UFF conformer optimization options."});
constexpr auto kEnergyGradient = def<uff_energy_gradient>("uff_energy_gradient", BV_UFF_EG_DOC);
constexpr auto kEnergyGradientWithParams =
    def<uff_energy_gradient_with_params>("uff_energy_gradient_with_params", BV_UFF_EG_DOC BV_DOC_WITH_PARAMS,
                                         ParamInfo{"params", "The UFF evaluation options."});
constexpr auto kOptimized = def<with_uff_optimized>("with_uff_optimized", BV_UFF_OPT_DOC);
constexpr auto kOptimizedWithParams =
    def<with_uff_optimized_with_params>("with_uff_optimized_with_params", BV_UFF_OPT_DOC BV_DOC_WITH_PARAMS,
                                        ParamInfo{"params", "The UFF optimization options."});

}  // namespace

const MethodEntry kMoleculeUffMethods[] = {method<kEnergyGradient>(), method<kEnergyGradientWithParams>(),
                                           method<kOptimized>(),      method<kOptimizedWithParams>(),
                                           method<kConformers>(),     method<kConformersWithParams>()};
const size_t kMoleculeUffMethodCount = std::size(kMoleculeUffMethods);

int register_uff(PyObject* module) {
  if (add_class<UffForceFieldParams>(module) < 0) return -1;
  if (add_class<UffOptimizationParams>(module) < 0) return -1;
  if (add_class<ForceFieldEnergyGradient>(module) < 0) return -1;
  if (add_class<UffOptimizationResult>(module) < 0) return -1;
  if (add_class<UffConformerOptimizationParams>(module) < 0) return -1;
  if (add_class<UffConformerOptimizationResult>(module) < 0) return -1;
  if (add_class<UffConformerResult>(module) < 0) return -1;
  return persistent_ff::register_persistent_forcefields(module);
}

}  // namespace brevantis::py::forcefield_py

namespace brevantis::py {

ClassSlot Class<::brevantis::forcefield::uff::UffForceFieldParams>::slot;
const ClassSpec Class<::brevantis::forcefield::uff::UffForceFieldParams>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::forcefield::uff::UffForceFieldParams, forcefield_py::kEvaluationFields,
                   OptionArgs::KeywordOnly>(BV_DOC_OPTIONS("UFF energy and gradient evaluation"));
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffOptimizationParams>::slot;
const ClassSpec Class<::brevantis::operations::UffOptimizationParams>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::operations::UffOptimizationParams, forcefield_py::kOptimizationFields,
                   OptionArgs::KeywordOnly>(BV_DOC_OPTIONS("UFF optimization of one conformer"));
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::forcefield::uff::ForceFieldEnergyGradient>::slot;
const ClassSpec Class<::brevantis::forcefield::uff::ForceFieldEnergyGradient>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::forcefield::uff::ForceFieldEnergyGradient>(
      "UFF energy and Cartesian gradient of one stored conformer.", forcefield_py::kEnergyGradientMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffOptimizationResult>::slot;
const ClassSpec Class<::brevantis::operations::UffOptimizationResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::operations::UffOptimizationResult>(
      "The molecule with one UFF-minimised conformer, its final energy and the minimiser status.",
      forcefield_py::kResultMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffConformerOptimizationParams>::slot;
const ClassSpec Class<::brevantis::operations::UffConformerOptimizationParams>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::operations::UffConformerOptimizationParams, forcefield_py::kConformerFields,
                   OptionArgs::KeywordOnly>(BV_DOC_OPTIONS("UFF optimization of every stored conformer"));
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffConformerOptimizationResult>::slot;
const ClassSpec Class<::brevantis::operations::UffConformerOptimizationResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::operations::UffConformerOptimizationResult>(
      "The molecule with every conformer UFF-minimised and the per-conformer outcomes.",
      forcefield_py::kConfsMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffConformerResult>::slot;
const ClassSpec Class<::brevantis::operations::UffConformerResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::operations::UffConformerResult>(
      "The UFF minimisation outcome of one conformer.", forcefield_py::kConfMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

}  // namespace brevantis::py
