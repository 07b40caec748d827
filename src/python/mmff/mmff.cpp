// MMFF from Python: the MmffVariant enumeration, the MmffProperties result
// with its MmffAtomProperties rows, the option classes, and the Molecule
// methods that type a molecule, evaluate its energy and gradient and
// minimise its conformers.

#include <string>
#include <string_view>
#include <vector>

#include "mmff/mmff_errors.hpp"
#include "mmff/mol_properties.hpp"
#include "operations/forcefield/ops_forcefield.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {
namespace mmff {

// What a typing keeps for Python: the rows, the validity flag and the
// variant; the working topology and rings are dropped.
struct MmffPropertiesValue {
  std::vector<::brevantis::mmff::MmffAtomProperties> atoms;
  bool valid = false;
  ::brevantis::mmff::MmffVariant variant = ::brevantis::mmff::MmffVariant::Mmff94;
};

}  // namespace mmff

template <>
struct EnumInfo<::brevantis::mmff::MmffVariant> {
  static constexpr const char* doc = "MMFF force-field parameterization variant: MMFF94 or MMFF94s.";
  static constexpr EnumMember members[] = {{"Mmff94", "mmff_94", 0}, {"Mmff94s", "mmff_94s", 1}};
  // Members are singletons and equal only themselves, never their integers.
  static constexpr bool compares_only_members = true;
};
BV_PY_CLASS(::brevantis::mmff::MmffVariant, "MmffVariant", Plain);
BV_PY_CLASS(mmff::MmffPropertiesValue, "MmffProperties", Plain);
BV_PY_CLASS(::brevantis::mmff::MmffAtomProperties, "MmffAtomProperties", Plain);
BV_PY_CLASS(::brevantis::mmff::MmffPropertiesParams, "MmffPropertiesParams", WithDict);
BV_PY_CLASS(::brevantis::operations::MmffEvaluationParams, "MmffEvaluationParams", WithDict);
BV_PY_CLASS(::brevantis::mmff::optimization::MmffOptimizationParams, "MmffOptimizationParams", WithDict);
BV_PY_CLASS(::brevantis::mmff::optimization::MmffConformerOptimizationParams,
            "MmffConformerOptimizationParams", WithDict);
BV_PY_CLASS(::brevantis::operations::MmffEnergyGradient, "MmffEnergyGradient", Plain);
BV_PY_CLASS(::brevantis::operations::MmffOptimizeMoleculeResult, "MmffOptimizeMoleculeResult", Plain);
BV_PY_CLASS(::brevantis::operations::MmffOptimizeMoleculeConfsResult, "MmffOptimizeMoleculeConfsResult",
            Plain);
BV_PY_CLASS(::brevantis::mmff::optimization::MmffConformerOutcome, "MmffOptimizeMoleculeConfResult", Plain);
}  // namespace brevantis::py

namespace brevantis::py::mmff {
namespace {

using ::brevantis::mmff::MmffAtomProperties;
using ::brevantis::mmff::MmffMolProperties;
using ::brevantis::mmff::MmffMolPropertiesError;
using ::brevantis::mmff::MmffPropertiesParams;
using ::brevantis::mmff::MmffVariant;
using operations::Molecule;

MmffMolPropertiesError out_of_range(uint64_t index, size_t atoms) {
  return MmffMolPropertiesError::AtomIndexOutOfRange{static_cast<size_t>(index), atoms};
}

// The typing input of a molecule: its topology, whether an earlier MMFF run
// marked it sanitized, and its perceived rings when it keeps them.
std::expected<MmffMolProperties, MmffMolPropertiesError> type_molecule(const Molecule& m,
                                                                       std::string_view variant) {
  const bool sanitized = m.properties().props.contains("_MMFFSanitized");
  return MmffMolProperties::new_(m.topology(), sanitized, variant, m.derived_cache().valid_ring_info_a());
}

std::expected<MmffPropertiesValue, MmffMolPropertiesError> properties_value(const Molecule& m,
                                                                            std::string_view variant) {
  auto typed = type_molecule(m, variant);
  if (!typed) return std::unexpected(std::move(typed).error());
  return MmffPropertiesValue{typed->atoms(), typed->is_valid(), typed->variant()};
}

// ---- MmffProperties ----

bool props_is_valid(const MmffPropertiesValue& self) { return self.valid; }
MmffVariant props_variant(const MmffPropertiesValue& self) { return self.variant; }
std::vector<MmffAtomProperties> props_atoms(const MmffPropertiesValue& self) { return self.atoms; }
std::expected<uint64_t, MmffMolPropertiesError> props_atom_type(const MmffPropertiesValue& self,
                                                                uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].atom_type;
}
std::expected<double, MmffMolPropertiesError> props_formal_charge(const MmffPropertiesValue& self,
                                                                  uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].formal_charge;
}
std::expected<double, MmffMolPropertiesError> props_partial_charge(const MmffPropertiesValue& self,
                                                                   uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].partial_charge;
}

constexpr const char* kAtomTypeDoc = "MMFF atom type identifier.";
constexpr const char* kFormalChargeDoc = "Formal charge in units of the elementary charge.";
constexpr const char* kPartialChargeDoc = "MMFF partial charge in units of the elementary charge.";
constexpr ParamInfo kAtomIndex{"atom_index", "Zero-based atom index."};

constexpr auto kIsValid =
    def<props_is_valid>("is_valid", "Whether this result satisfies its domain validity conditions.");
constexpr auto kVariant = def<props_variant>("variant", "Named variant/category of the result.");
constexpr auto kAtoms = def<props_atoms>(
    "atoms", "Return atom-indexed MMFF types and charge properties as MmffAtomProperties values.");
constexpr auto kAtomType = def<props_atom_type>("atom_type", kAtomTypeDoc, kAtomIndex);
constexpr auto kFormalCharge = def<props_formal_charge>("formal_charge", kFormalChargeDoc, kAtomIndex);
constexpr auto kPartialCharge = def<props_partial_charge>("partial_charge", kPartialChargeDoc, kAtomIndex);
constexpr MethodEntry kPropertiesMethods[] = {method<kIsValid>(),      method<kVariant>(),
                                              method<kAtoms>(),        method<kAtomType>(),
                                              method<kFormalCharge>(), method<kPartialCharge>()};

// ---- MmffAtomProperties ----

uint64_t atom_atom_type(const MmffAtomProperties& self) { return self.atom_type; }
double atom_formal_charge(const MmffAtomProperties& self) { return self.formal_charge; }
double atom_partial_charge(const MmffAtomProperties& self) { return self.partial_charge; }

constexpr auto kAtomAtomType = def<atom_atom_type>("atom_type", kAtomTypeDoc);
constexpr auto kAtomFormalCharge = def<atom_formal_charge>("formal_charge", kFormalChargeDoc);
constexpr auto kAtomPartialCharge = def<atom_partial_charge>("partial_charge", kPartialChargeDoc);
constexpr MethodEntry kAtomMethods[] = {method<kAtomAtomType>(), method<kAtomFormalCharge>(),
                                        method<kAtomPartialCharge>()};

// ---- MmffPropertiesParams ----

constexpr OptionField<MmffPropertiesParams> kFields[] = {
    field<&MmffPropertiesParams::mmff_variant>(
        "mmff_variant", "\"MMFF94\"", "MMFF parameterization variant, normally \"MMFF94\" or \"MMFF94s\"."),
};

// ---- Molecule methods ----

std::expected<MmffPropertiesValue, MmffMolPropertiesError> mmff_properties(const Molecule& self) {
  return properties_value(self, "MMFF94");
}
std::expected<MmffPropertiesValue, MmffMolPropertiesError> mmff_properties_with_params(
    const Molecule& self, const MmffPropertiesParams& params) {
  return properties_value(self, params.mmff_variant);
}
std::expected<bool, MmffMolPropertiesError> mmff_has_all_molecule_params(const Molecule& self) {
  auto typed = type_molecule(self, "MMFF94");
  if (!typed) return std::unexpected(std::move(typed).error());
  return typed->is_valid();
}

#define BV_MMFF_TYPING_DOC "Return MMFF atom types, formal charges and partial charges for this molecule."
constexpr auto kMmffProperties = def<mmff_properties>("mmff_properties", BV_MMFF_TYPING_DOC);
constexpr auto kMmffPropertiesWithParams =
    def<mmff_properties_with_params>("mmff_properties_with_params", BV_MMFF_TYPING_DOC BV_DOC_WITH_PARAMS,
                                     ParamInfo{"params", "The MMFF typing options."});
constexpr auto kHasAllParams = def<mmff_has_all_molecule_params>(
    "mmff_has_all_molecule_params",
    "Return whether every atom can be parameterized by the selected MMFF variant.");

// ---- energy, gradient and optimisation ----

using ::brevantis::mmff::optimization::MmffConformerOptimizationParams;
using ::brevantis::mmff::optimization::MmffConformerOutcome;
using ::brevantis::mmff::optimization::MmffOptimizationParams;
using operations::MmffEnergyGradient;
using operations::MmffEvaluationParams;
using operations::MmffOptimizeMoleculeConfsResult;
using operations::MmffOptimizeMoleculeResult;
using operations::OperationError;

#define BV_VARIANT_DOC "MMFF parameterization variant: exactly \"MMFF94\" or \"MMFF94s\"."
#define BV_THRESHOLD_DOC "Distance in angstroms beyond which atom pairs get no non-bonded terms."
#define BV_CONFORMER_DOC "Stored id of the 3D conformer to use; None selects the first."
#define BV_FRAGMENTS_DOC "Leave out non-bonded terms between disconnected fragments."
#define BV_ITERATIONS_DOC "Iteration limit of the minimiser."

constexpr OptionField<MmffEvaluationParams> kEvaluationFields[] = {
    field<&MmffEvaluationParams::mmff_variant>("mmff_variant", "\"MMFF94\"", BV_VARIANT_DOC),
    field<&MmffEvaluationParams::non_bonded_threshold>("non_bonded_threshold", "100.0", BV_THRESHOLD_DOC),
    field<&MmffEvaluationParams::conformer_id>("conformer_id", "None", BV_CONFORMER_DOC),
    field<&MmffEvaluationParams::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                    "True", BV_FRAGMENTS_DOC),
};

constexpr OptionField<MmffOptimizationParams> kOptimizationFields[] = {
    field<&MmffOptimizationParams::mmff_variant>("mmff_variant", "\"MMFF94\"", BV_VARIANT_DOC),
    field<&MmffOptimizationParams::max_iterations>("max_iterations", "200", BV_ITERATIONS_DOC),
    field<&MmffOptimizationParams::non_bonded_threshold>("non_bonded_threshold", "100.0", BV_THRESHOLD_DOC),
    field<&MmffOptimizationParams::conformer_id>("conformer_id", "None", BV_CONFORMER_DOC),
    field<&MmffOptimizationParams::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                      "True", BV_FRAGMENTS_DOC),
};

constexpr OptionField<MmffConformerOptimizationParams> kConformerFields[] = {
    field<&MmffConformerOptimizationParams::num_threads>(
        "num_threads", "1", "Worker threads: a positive count, 0 for all CPUs, -n for all but n."),
    field<&MmffConformerOptimizationParams::max_iterations>("max_iterations", "1000", BV_ITERATIONS_DOC),
    field<&MmffConformerOptimizationParams::mmff_variant>("mmff_variant", "\"MMFF94\"", BV_VARIANT_DOC),
    field<&MmffConformerOptimizationParams::non_bonded_threshold>("non_bonded_threshold", "10.0",
                                                                  BV_THRESHOLD_DOC),
    field<&MmffConformerOptimizationParams::ignore_interfragment_interactions>(
        "ignore_interfragment_interactions", "True", BV_FRAGMENTS_DOC),
};

double eg_energy(const MmffEnergyGradient& self) { return self.energy; }
std::vector<double> eg_gradient(const MmffEnergyGradient& self) { return self.gradient; }
constexpr auto kEgEnergy = def<eg_energy>("energy", "Energy in kcal/mol.");
constexpr auto kEgGradient = def<eg_gradient>(
    "gradient", "Cartesian energy derivatives, x, y, z of each atom in atom order, kcal/(mol A).");
constexpr MethodEntry kEnergyGradientMethods[] = {method<kEgEnergy>(), method<kEgGradient>()};

constexpr const char* kMoleculeDoc = "The new molecule with the minimised coordinates.";
constexpr const char* kStatusDoc =
    "Minimiser status: 0 converged, 1 iteration limit reached, -1 not parameterized.";
constexpr const char* kNeedsMoreDoc = "Whether the minimiser stopped before converging.";

Molecule single_molecule(const MmffOptimizeMoleculeResult& self) { return self.molecule.clone(); }
int64_t single_status(const MmffOptimizeMoleculeResult& self) { return self.status_code; }
bool single_needs_more(const MmffOptimizeMoleculeResult& self) { return self.status_code > 0; }
constexpr auto kSingleMolecule = def<single_molecule>("molecule", kMoleculeDoc);
constexpr auto kSingleStatus = def<single_status>("status_code", kStatusDoc);
constexpr auto kSingleNeedsMore = def<single_needs_more>("needs_more", kNeedsMoreDoc);
constexpr MethodEntry kSingleMethods[] = {method<kSingleMolecule>(), method<kSingleStatus>(),
                                          method<kSingleNeedsMore>()};

Molecule confs_molecule(const MmffOptimizeMoleculeConfsResult& self) { return self.molecule.clone(); }
std::vector<MmffConformerOutcome> confs_results(const MmffOptimizeMoleculeConfsResult& self) {
  return self.conformer_results;
}
constexpr auto kConfsMolecule = def<confs_molecule>("molecule", kMoleculeDoc);
constexpr auto kConfsResults =
    def<confs_results>("conformer_results", "Per-conformer outcomes in the order of the stored conformers.");
constexpr MethodEntry kConfsMethods[] = {method<kConfsMolecule>(), method<kConfsResults>()};

bool conf_needs_more(const MmffConformerOutcome& self) { return self.status > 0; }
int64_t conf_status(const MmffConformerOutcome& self) { return self.status; }
double conf_energy(const MmffConformerOutcome& self) { return self.energy; }
constexpr auto kConfNeedsMore = def<conf_needs_more>("needs_more", kNeedsMoreDoc);
constexpr auto kConfStatus = def<conf_status>("status_code", kStatusDoc);
constexpr auto kConfEnergy =
    def<conf_energy>("energy", "Final energy in kcal/mol; -1.0 when not parameterized.");
constexpr MethodEntry kConfMethods[] = {method<kConfNeedsMore>(), method<kConfStatus>(),
                                        method<kConfEnergy>()};

std::expected<MmffEnergyGradient, OperationError> mmff_energy_gradient(const Molecule& self) {
  return operations::mmff_energy_gradient_with_params(self, MmffEvaluationParams{});
}
std::expected<MmffEnergyGradient, OperationError> mmff_energy_gradient_with_params(
    const Molecule& self, const MmffEvaluationParams& params) {
  return operations::mmff_energy_gradient_with_params(self, params);
}
std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized(const Molecule& self) {
  return operations::with_mmff_optimized_with_params(self, MmffOptimizationParams{});
}
std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized_with_params(
    const Molecule& self, const MmffOptimizationParams& params) {
  return operations::with_mmff_optimized_with_params(self, params);
}
std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers(
    const Molecule& self) {
  return operations::with_mmff_optimized_conformers_with_params(self, MmffConformerOptimizationParams{});
}
std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers_with_params(
    const Molecule& self, const MmffConformerOptimizationParams& params) {
  return operations::with_mmff_optimized_conformers_with_params(self, params);
}

#define BV_MMFF_EG_DOC                                                                                     \
  "Evaluate MMFF energy in kcal/mol and atom-ordered Cartesian energy derivatives at the selected stored " \
  "coordinates."
#define BV_MMFF_OPT_DOC                                                                                \
  "Apply to a new molecule and return the result: optimize the selected stored 3D conformer with the " \
  "selected "                                                                                          \
  "MMFF variant. The source molecule is unchanged."
#define BV_MMFF_CONFS_DOC                                                                              \
  "Apply to a new molecule and return the result: optimize stored 3D conformers with MMFF and return " \
  "per-conformer outcomes. The source molecule is unchanged."
constexpr auto kEnergyGradient = def<mmff_energy_gradient>("mmff_energy_gradient", BV_MMFF_EG_DOC);
constexpr auto kEnergyGradientWithParams = def<mmff_energy_gradient_with_params>(
    "mmff_energy_gradient_with_params", BV_MMFF_EG_DOC BV_DOC_WITH_PARAMS,
    ParamInfo{"params", "The MMFF evaluation options."});
constexpr auto kOptimized = def<with_mmff_optimized>("with_mmff_optimized", BV_MMFF_OPT_DOC);
constexpr auto kOptimizedWithParams =
    def<with_mmff_optimized_with_params>("with_mmff_optimized_with_params", BV_MMFF_OPT_DOC,
                                         ParamInfo{"params", "The MMFF optimization options."});
constexpr auto kOptimizedConformers =
    def<with_mmff_optimized_conformers>("with_mmff_optimized_conformers", BV_MMFF_CONFS_DOC);
constexpr auto kOptimizedConformersWithParams = def<with_mmff_optimized_conformers_with_params>(
    "with_mmff_optimized_conformers_with_params", BV_MMFF_CONFS_DOC,
    ParamInfo{"params", "The MMFF conformer optimization options."});

}  // namespace

const MethodEntry kMoleculeMmffMethods[] = {method<kMmffProperties>(),
                                            method<kMmffPropertiesWithParams>(),
                                            method<kHasAllParams>(),
                                            method<kEnergyGradient>(),
                                            method<kEnergyGradientWithParams>(),
                                            method<kOptimized>(),
                                            method<kOptimizedWithParams>(),
                                            method<kOptimizedConformers>(),
                                            method<kOptimizedConformersWithParams>()};
const size_t kMoleculeMmffMethodCount = std::size(kMoleculeMmffMethods);

int register_mmff(PyObject* module) {
  if (add_exception(module, Exc::MmffMolPropertiesError) < 0) return -1;
  if (add_exception(module, Exc::MmffOptimizationError) < 0) return -1;
  if (add_class<MmffVariant>(module) < 0) return -1;
  if (add_class<MmffPropertiesValue>(module) < 0) return -1;
  if (add_class<MmffAtomProperties>(module) < 0) return -1;
  if (add_class<MmffPropertiesParams>(module) < 0) return -1;
  if (add_class<MmffEvaluationParams>(module) < 0) return -1;
  if (add_class<MmffOptimizationParams>(module) < 0) return -1;
  if (add_class<MmffConformerOptimizationParams>(module) < 0) return -1;
  if (add_class<MmffEnergyGradient>(module) < 0) return -1;
  if (add_class<MmffOptimizeMoleculeResult>(module) < 0) return -1;
  if (add_class<MmffOptimizeMoleculeConfsResult>(module) < 0) return -1;
  return add_class<MmffConformerOutcome>(module);
}

}  // namespace brevantis::py::mmff

namespace brevantis::py {

BV_PY_ENUM_CLASS(::brevantis::mmff::MmffVariant, Value, "cap-forcefields");

ClassSlot Class<mmff::MmffPropertiesValue>::slot;
const ClassSpec Class<mmff::MmffPropertiesValue>::spec = [] {
  ClassSpec spec = class_spec<mmff::MmffPropertiesValue>(
      "MMFF parameterization result containing atom types, formal charges and partial charges in atom order.",
      mmff::kPropertiesMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::mmff::MmffAtomProperties>::slot;
const ClassSpec Class<::brevantis::mmff::MmffAtomProperties>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::mmff::MmffAtomProperties>(
      "MMFF type and formal/partial charge for one atom.", mmff::kAtomMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::mmff::MmffPropertiesParams>::slot;
const ClassSpec Class<::brevantis::mmff::MmffPropertiesParams>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::mmff::MmffPropertiesParams, mmff::kFields, OptionArgs::FirstPositional>(
          BV_DOC_OPTIONS("MMFF atom typing and charge assignment"));
  spec.feature = "cap-forcefields";
  return spec;
}();

}  // namespace brevantis::py

namespace brevantis::py {

#define BV_MMFF_OPTION_CLASS(Type, Fields, what)                                                \
  ClassSlot Class<Type>::slot;                                                                  \
  const ClassSpec Class<Type>::spec = [] {                                                      \
    ClassSpec spec = option_class<Type, Fields, OptionArgs::KeywordOnly>(BV_DOC_OPTIONS(what)); \
    spec.feature = "cap-forcefields";                                                           \
    return spec;                                                                                \
  }();
BV_MMFF_OPTION_CLASS(::brevantis::operations::MmffEvaluationParams, mmff::kEvaluationFields,
                     "MMFF energy and gradient evaluation")
BV_MMFF_OPTION_CLASS(::brevantis::mmff::optimization::MmffOptimizationParams, mmff::kOptimizationFields,
                     "MMFF optimization of one conformer")
BV_MMFF_OPTION_CLASS(::brevantis::mmff::optimization::MmffConformerOptimizationParams, mmff::kConformerFields,
                     "MMFF optimization of every stored conformer")
#undef BV_MMFF_OPTION_CLASS

#define BV_MMFF_RESULT_CLASS(Type, Methods, doc)     \
  ClassSlot Class<Type>::slot;                       \
  const ClassSpec Class<Type>::spec = [] {           \
    ClassSpec spec = class_spec<Type>(doc, Methods); \
    spec.role = ClassRole::Result;                   \
    spec.feature = "cap-forcefields";                \
    return spec;                                     \
  }();
BV_MMFF_RESULT_CLASS(::brevantis::operations::MmffEnergyGradient, mmff::kEnergyGradientMethods,
                     "MMFF energy and Cartesian gradient of one stored conformer.")
BV_MMFF_RESULT_CLASS(::brevantis::operations::MmffOptimizeMoleculeResult, mmff::kSingleMethods,
                     "The molecule with one MMFF-minimised conformer and the minimiser status.")
BV_MMFF_RESULT_CLASS(::brevantis::operations::MmffOptimizeMoleculeConfsResult, mmff::kConfsMethods,
                     "The molecule with every conformer MMFF-minimised and the per-conformer outcomes.")
BV_MMFF_RESULT_CLASS(::brevantis::mmff::optimization::MmffConformerOutcome, mmff::kConfMethods,
                     "The MMFF minimisation outcome of one conformer.")
#undef BV_MMFF_RESULT_CLASS

}  // namespace brevantis::py
