// MMFF from Python: the MmffVariant enumeration, the MmffProperties result
// with its MmffAtomProperties rows, the option classes, and the Molecule
// methods that type a molecule, evaluate its energy and gradient and
// minimise its conformers.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/debug.hpp"
#include "mmff/mmff_errors.hpp"
#include "mmff/mol_properties.hpp"
#include "operations/forcefield/ops_forcefield.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/coordinates/conformer_classes.hpp"
#include "python/errors/errors.hpp"
#include "python/forcefield/forcefield_py.hpp"

namespace brevantis::py {
namespace mmff {

// What a typing keeps for Python: the rows, the validity flag and the
// variant; the working topology and rings are dropped.
struct MmffPropertiesValue {
  // Row i describes atom i of the typed molecule. The lookups below index this vector directly, so
  // the order must be kept and no row may be left out.
  std::vector<::brevantis::mmff::MmffAtomProperties> atoms;
  // Starts as false, so a value built without a typing does not claim to be usable.
  bool valid = false;
  ::brevantis::mmff::MmffVariant variant = ::brevantis::mmff::MmffVariant::Mmff94;
};

// The minimisation options as Python writes them: iteration limits are
// signed 32-bit values, stored as given and read back unchanged. The
// minimiser counts in unsigned values, so a negative limit runs no
// iteration instead of wrapping to some four billion.
struct MmffOptimizationOptions {
  // The variant is held as text, not as MmffVariant, and is passed on as written; nothing in this
  // struct checks the spelling.
  std::string mmff_variant = "MMFF94";
  int32_t max_iterations = 200;
  // Ten times the cutoff of the conformer options below, so the two calls can give different
  // energies for the same coordinates when both use their defaults.
  double non_bonded_threshold = 100.0;
  // Empty means that no conformer was named. It is a separate state, so 0 remains usable as an
  // ordinary identifier.
  std::optional<uint64_t> conformer_id;
  bool ignore_interfragment_interactions = true;
};
struct MmffConformerOptimizationOptions {
  // Signed, and handed to the minimiser unchanged; iteration_limit clamps the iteration count but
  // not this value.
  int32_t num_threads = 1;
  int32_t max_iterations = 1000;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

}  // namespace mmff

template <>
struct EnumInfo<::brevantis::mmff::MmffVariant> {
  static constexpr const char* doc = "MMFF force-field parameterization variant: MMFF94 or MMFF94s.";
  // These spellings name the enumeration members. The options take different text: "MMFF94s" is an
  // option value, while Mmff94s and mmff_94s are member names.
  static constexpr EnumMember members[] = {{"Mmff94", "mmff_94", 0}, {"Mmff94s", "mmff_94s", 1}};
};
BV_PY_CLASS(::brevantis::mmff::MmffVariant, "MmffVariant", Plain);
BV_PY_CLASS(mmff::MmffPropertiesValue, "MmffProperties", Plain);
BV_PY_CLASS(::brevantis::mmff::MmffAtomProperties, "MmffAtomProperties", Plain);
BV_PY_CLASS(::brevantis::mmff::MmffPropertiesParams, "MmffPropertiesParams", WithDict);
BV_PY_CLASS(::brevantis::operations::MmffEvaluationParams, "MmffEvaluationParams", WithDict);
// The Python name differs from the C++ one. MmffOptimizationParams in Python is the signed options
// struct above, while the C++ type of that name is the minimiser's own struct, which
// minimiser_params fills.
BV_PY_CLASS(mmff::MmffOptimizationOptions, "MmffOptimizationParams", WithDict);
BV_PY_CLASS(mmff::MmffConformerOptimizationOptions, "MmffConformerOptimizationParams", WithDict);
BV_PY_CLASS(::brevantis::operations::MmffEnergyGradient, "MmffEnergyGradient", Plain);
BV_PY_CLASS(::brevantis::operations::MmffOptimizeMoleculeResult, "MmffOptimizeMoleculeResult", Plain);
BV_PY_CLASS(::brevantis::operations::MmffOptimizeMoleculeConfsResult, "MmffOptimizeMoleculeConfsResult",
            Plain);
// Python sees this type as MmffOptimizeMoleculeConfResult, one letter away from
// MmffOptimizeMoleculeConfsResult. The first is one conformer's row, the second the whole result
// that holds the rows.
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

// The index is narrowed to size_t for the error report alone. The callers compare the full 64-bit
// value first, so the narrowing cannot let a large index through.
MmffMolPropertiesError out_of_range(uint64_t index, size_t atoms) {
  return MmffMolPropertiesError::AtomIndexOutOfRange{static_cast<size_t>(index), atoms};
}

// The typing input of a molecule: its topology, whether an earlier MMFF run
// marked it sanitized, and its perceived rings when it keeps them.
std::expected<MmffMolProperties, MmffMolPropertiesError> type_molecule(const Molecule& m,
                                                                       std::string_view variant) {
  // Only the presence of the property counts. A molecule that carries it with a false or empty
  // value is still treated as sanitized.
  const bool sanitized = m.properties().props.contains("_MMFFSanitized");
  return MmffMolProperties::new_(m.topology(), sanitized, variant, m.derived_cache().valid_ring_info_a());
}

// Both mmff_properties methods come through here. The complete typing lives only until the return,
// and the three parts Python can ask for are copied out of it.
std::expected<MmffPropertiesValue, MmffMolPropertiesError> properties_value(const Molecule& m,
                                                                            std::string_view variant) {
  auto typed = type_molecule(m, variant);
  // Moves the error out, since typed is local and about to be destroyed. This test must come
  // before any use of typed->, which is undefined on an expected that holds an error.
  if (!typed) return std::unexpected(std::move(typed).error());
  // The braces fill the members in declaration order: atoms, valid, variant. Reordering the struct
  // means reordering this line.
  return MmffPropertiesValue{typed->atoms(), typed->is_valid(), typed->variant()};
}

// ---- MmffProperties ----

bool props_is_valid(const MmffPropertiesValue& self) { return self.valid; }
MmffVariant props_variant(const MmffPropertiesValue& self) { return self.variant; }
// Returns a copy of all the rows on each call. In a loop over atoms, keep the returned list or use
// the indexed methods, which read a single row.
std::vector<MmffAtomProperties> props_atoms(const MmffPropertiesValue& self) { return self.atoms; }
std::expected<uint64_t, MmffMolPropertiesError> props_atom_type(const MmffPropertiesValue& self,
                                                                uint64_t atom_index) {
  // The valid range is 0 to size minus 1: with three atoms, index 2 is accepted and index 3 fails
  // because 3 >= 3. With no rows, each index fails. The test must precede the subscript, which
  // does no checking of its own.
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].atom_type;
}
std::expected<double, MmffMolPropertiesError> props_formal_charge(const MmffPropertiesValue& self,
                                                                  uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  // A double, because MMFF shares a formal charge among equivalent atoms: each oxygen of a
  // carboxylate group carries -0.5.
  return self.atoms[atom_index].formal_charge;
}
std::expected<double, MmffMolPropertiesError> props_partial_charge(const MmffPropertiesValue& self,
                                                                   uint64_t atom_index) {
  // The same bound as in the two lookups above, so the three methods accept and refuse the same
  // indices.
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].partial_charge;
}

// These texts serve both the indexed methods of MmffProperties and the methods of a single row, so
// they must not mention an index.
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
// These are methods and need parentheses in Python: props.is_valid() gives the flag, while
// props.is_valid without them is a bound method and counts as true in a condition.
constexpr MethodEntry kPropertiesMethods[] = {method<kIsValid>(),      method<kVariant>(),
                                              method<kAtoms>(),        method<kAtomType>(),
                                              method<kFormalCharge>(), method<kPartialCharge>()};

// ---- MmffAtomProperties ----

uint64_t atom_atom_type(const MmffAtomProperties& self) { return self.atom_type; }
double atom_formal_charge(const MmffAtomProperties& self) { return self.formal_charge; }
double atom_partial_charge(const MmffAtomProperties& self) { return self.partial_charge; }

// A row repeats the names used on MmffProperties but takes no index, since it already stands for
// one atom: props.atoms()[2].atom_type() and props.atom_type(2) read the same value.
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
  // The variant is a literal here and is not read from a default-built MmffPropertiesParams.
  // Changing the default of that struct would leave this call on MMFF94.
  return properties_value(self, "MMFF94");
}
std::expected<MmffPropertiesValue, MmffMolPropertiesError> mmff_properties_with_params(
    const Molecule& self, const MmffPropertiesParams& params) {
  return properties_value(self, params.mmff_variant);
}
// Runs the complete typing and keeps just the flag, so a caller who also needs the types saves a
// second run by asking mmff_properties for is_valid().
std::expected<bool, MmffMolPropertiesError> mmff_has_all_molecule_params(const Molecule& self) {
  // This method takes no options and types with MMFF94. For MMFF94s, the flag comes from
  // mmff_properties_with_params instead.
  auto typed = type_molecule(self, "MMFF94");
  if (!typed) return std::unexpected(std::move(typed).error());
  // False is an ordinary answer for a typing that ran but is not valid. A typing that could not be
  // carried out has already left through the error branch.
  return typed->is_valid();
}

// A macro and not a constexpr pointer, because the text is joined to BV_DOC_WITH_PARAMS below, and
// the compiler joins adjacent string literals only.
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
using persistent_ff::signed_selector_field;

// The clamp has to come before the cast: -5 becomes 0 and 200 stays 200. Cast first, -5 would be
// 4294967291 and the comparison with zero would have no effect.
uint32_t iteration_limit(int32_t max_iterations) {
  return static_cast<uint32_t>(std::max(max_iterations, 0));
}

// Copies option by option, by name. A new option needs a member in the struct, a row in its field
// table and a line here; without the last, Python would accept it and the minimiser would not
// receive it. Designated initialisers must follow the declaration order of the target struct,
// which is why the order differs from the options struct.
MmffOptimizationParams minimiser_params(const MmffOptimizationOptions& o) {
  return MmffOptimizationParams{.conformer_id = o.conformer_id,
                                .mmff_variant = o.mmff_variant,
                                .non_bonded_threshold = o.non_bonded_threshold,
                                .max_iterations = iteration_limit(o.max_iterations),
                                .ignore_interfragment_interactions = o.ignore_interfragment_interactions};
}
// Chosen over the function above by the type of the options, so both families of methods write the
// same call. The thread count goes through unchanged.
MmffConformerOptimizationParams minimiser_params(const MmffConformerOptimizationOptions& o) {
  return MmffConformerOptimizationParams{
      .num_threads = o.num_threads,
      .max_iterations = iteration_limit(o.max_iterations),
      .mmff_variant = o.mmff_variant,
      .non_bonded_threshold = o.non_bonded_threshold,
      .ignore_interfragment_interactions = o.ignore_interfragment_interactions};
}

// The option tables below share these texts, so a change of wording reaches each table that uses
// the macro. kFields above holds its own copy of the variant text.
#define BV_VARIANT_DOC "MMFF parameterization variant, normally \"MMFF94\" or \"MMFF94s\"."
#define BV_THRESHOLD_DOC "MMFF nonbonded interaction distance threshold in angstroms."
// For example, if the stored conformers have the identifiers 0 and 5, the second one is selected
// with 5, not with 1.
#define BV_CONFORMER_DOC \
  "Stored 3D conformer identifier used by this operation; not its position in the conformer list."
#define BV_FRAGMENTS_DOC "Whether force-field interactions between disconnected fragments are omitted."
#define BV_ITERATIONS_DOC "Maximum iterations allowed by the optimizer or embedding algorithm."

// These rows bind to the operation's own struct, with no Python-side twin, because there is no
// iteration limit to translate.
constexpr OptionField<MmffEvaluationParams> kEvaluationFields[] = {
    field<&MmffEvaluationParams::mmff_variant>("mmff_variant", "\"MMFF94\"", BV_VARIANT_DOC),
    field<&MmffEvaluationParams::non_bonded_threshold>("non_bonded_threshold", "100.0", BV_THRESHOLD_DOC),
    signed_selector_field<&MmffEvaluationParams::conformer_id>("conformer_id", "None", BV_CONFORMER_DOC),
    field<&MmffEvaluationParams::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                    "True", BV_FRAGMENTS_DOC),
};

// The order of rows matters, because these options may be given by position:
// MmffOptimizationParams("MMFF94s", 500) sets the variant and the iteration limit. In the
// evaluation options the second position is the cutoff instead. Inserting a row in the middle
// would shift the meaning of existing calls.
constexpr OptionField<MmffOptimizationOptions> kOptimizationFields[] = {
    field<&MmffOptimizationOptions::mmff_variant>("mmff_variant", "\"MMFF94\"", BV_VARIANT_DOC),
    field<&MmffOptimizationOptions::max_iterations>("max_iterations", "200", BV_ITERATIONS_DOC),
    field<&MmffOptimizationOptions::non_bonded_threshold>("non_bonded_threshold", "100.0", BV_THRESHOLD_DOC),
    signed_selector_field<&MmffOptimizationOptions::conformer_id>("conformer_id", "None", BV_CONFORMER_DOC),
    field<&MmffOptimizationOptions::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                       "True", BV_FRAGMENTS_DOC),
};

// Here the thread count comes first and the variant third, so positional arguments written for the
// single-conformer options do not carry over. The default texts repeat the struct initialisers and
// have to be changed along with them.
constexpr OptionField<MmffConformerOptimizationOptions> kConformerFields[] = {
    field<&MmffConformerOptimizationOptions::num_threads>(
        "num_threads", "1",
        "Requested worker count; interpretation of zero follows the corresponding operation."),
    field<&MmffConformerOptimizationOptions::max_iterations>("max_iterations", "1000", BV_ITERATIONS_DOC),
    field<&MmffConformerOptimizationOptions::mmff_variant>("mmff_variant", "\"MMFF94\"", BV_VARIANT_DOC),
    field<&MmffConformerOptimizationOptions::non_bonded_threshold>("non_bonded_threshold", "10.0",
                                                                   BV_THRESHOLD_DOC),
    field<&MmffConformerOptimizationOptions::ignore_interfragment_interactions>(
        "ignore_interfragment_interactions", "True", BV_FRAGMENTS_DOC),
};

constexpr const char* kEnergyDoc = "Force-field potential energy in kcal/mol.";
constexpr const char* kMoleculeDoc =
    "Return the molecule produced by this operation; the input molecule remains independently owned.";
// Zero is the one value that means converged. Positive codes make needs_more true, and -1 is
// explained by setup_error.
constexpr const char* kStatusDoc = "Optimizer status code; zero indicates convergence.";
constexpr const char* kNeedsMoreDoc =
    "Whether optimization stopped before convergence and may need additional iterations.";

double eg_energy(const MmffEnergyGradient& self) { return self.energy; }
// Copies the whole vector on each call, so a caller who reads many components should keep the
// returned list.
std::vector<double> eg_gradient(const MmffEnergyGradient& self) { return self.gradient; }
constexpr auto kEgEnergy = def<eg_energy>("energy", kEnergyDoc);
constexpr auto kEgGradient = def<eg_gradient>("gradient",
                                              "Return atom-ordered Cartesian energy derivatives in kcal/(mol "
                                              "angstrom); physical force is the negative gradient.");
constexpr MethodEntry kEnergyGradientMethods[] = {method<kEgEnergy>(), method<kEgGradient>()};

constexpr const char* kSetupErrorDoc =
    "Why nothing was minimized where the status code is -1 (the atom MMFF typing left untyped), else None.";

// The text of the typing failure a status of -1 stands for.
std::optional<std::string> setup_text(const std::optional<::brevantis::mmff::MmffMolPropertiesError>& e) {
  // Without this test the arrow below would read an empty optional. Passing the absence on lets a
  // caller tell "no setup failure" from a failure with a message.
  if (!e) return std::nullopt;
  return e->message();
}

// Each call makes another clone, so two calls give two independent molecules, and editing one
// changes neither the other nor the stored result.
Molecule single_molecule(const MmffOptimizeMoleculeResult& self) { return self.molecule.clone(); }
int64_t single_status(const MmffOptimizeMoleculeResult& self) { return self.status_code; }
// Strictly greater than zero: status 1 gives true, while 0 and -1 both give false. A false answer
// is therefore no proof of convergence; status_code tells the two cases apart.
bool single_needs_more(const MmffOptimizeMoleculeResult& self) { return self.status_code > 0; }
constexpr auto kSingleMolecule = def<single_molecule>("molecule", kMoleculeDoc);
constexpr auto kSingleStatus = def<single_status>("status_code", kStatusDoc);
constexpr auto kSingleNeedsMore = def<single_needs_more>("needs_more", kNeedsMoreDoc);
// Goes together with status_code: the code says that nothing was minimized, and this text says
// why.
std::optional<std::string> single_setup_error(const MmffOptimizeMoleculeResult& self) {
  return setup_text(self.setup_error);
}
constexpr auto kSingleSetupError = def<single_setup_error>("setup_error", kSetupErrorDoc);
constexpr MethodEntry kSingleMethods[] = {method<kSingleMolecule>(), method<kSingleStatus>(),
                                          method<kSingleNeedsMore>(), method<kSingleSetupError>()};

// As with the single result, a fresh clone per call; keep the returned molecule if it is needed
// more than once.
Molecule confs_molecule(const MmffOptimizeMoleculeConfsResult& self) { return self.molecule.clone(); }
// Returns a copy of the rows. They hold status and energy but no coordinates, which are read from
// the molecule instead.
std::vector<MmffConformerOutcome> confs_results(const MmffOptimizeMoleculeConfsResult& self) {
  return self.conformer_results;
}
constexpr auto kConfsMolecule = def<confs_molecule>("molecule", kMoleculeDoc);
constexpr auto kConfsResults =
    def<confs_results>("conformer_results", "Per-conformer optimization reports in input conformer order.");
// The setup failure belongs to the whole call and is read here; the per-conformer rows offer no
// such method.
std::optional<std::string> confs_setup_error(const MmffOptimizeMoleculeConfsResult& self) {
  return setup_text(self.setup_error);
}
constexpr auto kConfsSetupError = def<confs_setup_error>("setup_error", kSetupErrorDoc);
constexpr MethodEntry kConfsMethods[] = {method<kConfsMolecule>(), method<kConfsResults>(),
                                         method<kConfsSetupError>()};

// The same rule as for a single molecule: a row with status -1 answers false, just as a converged
// one does.
bool conf_needs_more(const MmffConformerOutcome& self) { return self.status > 0; }
double conf_energy(const MmffConformerOutcome& self) { return self.energy; }
int64_t conf_status(const MmffConformerOutcome& self) { return self.status; }
constexpr auto kConfNeedsMore = def<conf_needs_more>("needs_more", kNeedsMoreDoc);
constexpr auto kConfEnergy = def<conf_energy>("energy", kEnergyDoc);
constexpr auto kConfStatus = def<conf_status>("status_code", kStatusDoc);
constexpr MethodEntry kConfMethods[] = {method<kConfNeedsMore>(), method<kConfEnergy>(),
                                        method<kConfStatus>()};

// The text forms show the status code itself under the name needs_more.
template <class T, class Text>
PyObject* repr_of(PyObject* self, Text text) {
  // obj is the Python wrapper, which holds the value and its borrow state side by side. Taking the
  // pointer does not yet permit reading obj->value; the guard below does.
  auto* obj = as_native<T>(self);
  BorrowGuard guard;
  // A shared borrow lets other readers continue but fails while the object is borrowed
  // exclusively. The null return then tells Python that repr raised an exception.
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  // The text is built while the guard is still held; it is released on leaving the function, when
  // the new string no longer depends on the value.
  return to_py(text(obj->value));
}
// A status of -1 prints as needs_more=-1, while the method needs_more() gives False for the same
// object. Code that parses this text must expect a number, not a Boolean.
PyObject* single_repr(PyObject* self) {
  return repr_of<MmffOptimizeMoleculeResult>(self, [](const MmffOptimizeMoleculeResult& r) {
    return "MmffOptimizeMoleculeResult(needs_more=" + std::to_string(r.status_code) + ")";
  });
}
// The energy uses format_float_display, since std::to_string would print a fixed six decimals and
// lose digits of small values.
PyObject* conf_repr(PyObject* self) {
  return repr_of<MmffConformerOutcome>(self, [](const MmffConformerOutcome& r) {
    return "MmffOptimizeMoleculeConfResult(needs_more=" + std::to_string(r.status) +
           ", energy=" + format_float_display(r.energy) + ")";
  });
}
// Shows how many reports there are, not what they say: three conformers print as conformers=3,
// whether or not they converged, and an empty list prints as conformers=0.
PyObject* confs_repr(PyObject* self) {
  return repr_of<MmffOptimizeMoleculeConfsResult>(self, [](const MmffOptimizeMoleculeConfsResult& r) {
    return "MmffOptimizeMoleculeConfsResult(conformers=" + std::to_string(r.conformer_results.size()) + ")";
  });
}
// The three optimisation results get a repr of their own; MmffEnergyGradient has no such table.
const PyType_Slot kSingleSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&single_repr)}};
const PyType_Slot kConfSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&conf_repr)}};
const PyType_Slot kConfsSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&confs_repr)}};

std::expected<MmffEnergyGradient, OperationError> mmff_energy_gradient(const Molecule& self) {
  // The defaults come from the struct itself, so this call equals the one below with a fresh
  // MmffEvaluationParams.
  return operations::mmff_energy_gradient_with_params(self, MmffEvaluationParams{});
}
std::expected<MmffEnergyGradient, OperationError> mmff_energy_gradient_with_params(
    const Molecule& self, const MmffEvaluationParams& params) {
  return operations::mmff_energy_gradient_with_params(self, params);
}
std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized(const Molecule& self) {
  // Starts from the Python options struct, not from the minimiser's default-built parameters, so
  // that this call equals passing an untouched MmffOptimizationParams() from Python: MMFF94, 200
  // iterations, cutoff 100.0.
  return operations::with_mmff_optimized_with_params(self, minimiser_params(MmffOptimizationOptions{}));
}
std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized_with_params(
    const Molecule& self, const MmffOptimizationOptions& params) {
  // The translation happens at the time of the call, so the object Python holds keeps its original
  // limit: -5 still reads back as -5 after the minimiser was given 0.
  return operations::with_mmff_optimized_with_params(self, minimiser_params(params));
}
std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers(
    const Molecule& self) {
  // One thread, 1000 iterations and a cutoff of 10.0, taken from the conformer options. Changing
  // those initialisers changes this call, but not the numbers written in the documentation text
  // below.
  return operations::with_mmff_optimized_conformers_with_params(
      self, minimiser_params(MmffConformerOptimizationOptions{}));
}
std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers_with_params(
    const Molecule& self, const MmffConformerOptimizationOptions& params) {
  // The options type selects the second minimiser_params, the one that also carries num_threads.
  return operations::with_mmff_optimized_conformers_with_params(self, minimiser_params(params));
}

// Kept as a macro so that the variant with parameters can append BV_DOC_WITH_PARAMS to the same
// literal.
#define BV_MMFF_EG_DOC                                                                                     \
  "Evaluate MMFF energy in kcal/mol and atom-ordered Cartesian energy derivatives at the selected stored " \
  "coordinates."
#define BV_MMFF_OPT_DOC \
  BV_DOC_COPY("optimize the selected stored 3D conformer with the selected MMFF variant")
// The all-conformer defaults differ from the single-conformer ones, and the
// cutoff decides which pairs every conformer's energy includes.
#define BV_MMFF_CONFS_DOC                                                                                  \
  BV_DOC_COPY("optimize stored 3D conformers with MMFF and return per-conformer outcomes")                 \
  "\n\nBy default the non-bonded cutoff is 10.0 angstroms (the single-conformer call uses 100.0) and the " \
  "iteration limit 1000; the non-bonded pairs are those within the cutoff in the first stored conformer, " \
  "and they serve every conformer."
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

// Making a new Molecule method visible takes a def constant above and a row here. The table stands
// outside the unnamed namespace, unlike the functions it lists, and register_mmff does not use it.
const MethodEntry kMoleculeMmffMethods[] = {method<kMmffProperties>(),
                                            method<kMmffPropertiesWithParams>(),
                                            method<kHasAllParams>(),
                                            method<kEnergyGradient>(),
                                            method<kEnergyGradientWithParams>(),
                                            method<kOptimized>(),
                                            method<kOptimizedWithParams>(),
                                            method<kOptimizedConformers>(),
                                            method<kOptimizedConformersWithParams>()};
// Computed from the table, so adding a row cannot leave the count behind. It is stored separately
// because an array declared without its bound, or reached through a pointer, does not tell its
// length.
const size_t kMoleculeMmffMethodCount = std::size(kMoleculeMmffMethods);

}  // namespace brevantis::py::mmff

namespace brevantis::py {

// Two namespaces meet here. The using directive brings in the library types of ::brevantis::mmff,
// while the prefix mmff:: finds the nearer brevantis::py::mmff, which holds the options structs
// and MmffPropertiesValue.
int register_mmff(PyObject* module) {
  using namespace ::brevantis::mmff;
  using ::brevantis::operations::MmffEnergyGradient;
  using ::brevantis::operations::MmffEvaluationParams;
  using ::brevantis::operations::MmffOptimizeMoleculeConfsResult;
  using ::brevantis::operations::MmffOptimizeMoleculeResult;
  // The conditions run left to right and stop at the first failure, which is reported as -1. What
  // was added to the module before that point is not removed here.
  if (add_classes<MmffVariant, MmffAtomProperties, MmffEvaluationParams, MmffEnergyGradient>(module) < 0 ||
      add_exception(module, Exc::MmffMolPropertiesError) < 0 ||
      add_exception(module, Exc::MmffOptimizationError) < 0) {
    return -1;
  }
  // Adds the remaining option and result classes. A type that has a spec below but is missing from
  // both lists would not be added to the module by this function.
  if (add_classes<mmff::MmffOptimizationOptions, mmff::MmffConformerOptimizationOptions, MmffPropertiesParams,
                  MmffOptimizeMoleculeResult, optimization::MmffConformerOutcome,
                  MmffOptimizeMoleculeConfsResult, mmff::MmffPropertiesValue>(module) < 0) {
    return -1;
  }
  // The last step concerns Conformer3D and carries the tag cap-conformer, not the cap-forcefields
  // of the classes in this section. Its return value becomes the result of the registration.
  return add_classes_under<model::Conformer3D>(module, "cap-conformer");
}

// Members are singletons, so the class keeps the interpreter's identity
// comparison and hash: a member equals only itself, never its integer.
namespace mmff {
namespace {
using VariantClass = EnumClass<::brevantis::mmff::MmffVariant>;
// Supplies the text form and int(), which gives the number from the EnumInfo row, such as 1 for
// the second member. Adding a comparison or hash slot here would replace the identity behaviour
// described above.
const PyType_Slot kVariantSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&VariantClass::repr)},
                                     {Py_nb_int, reinterpret_cast<void*>(&VariantClass::to_int)}};
}  // namespace
}  // namespace mmff
ClassSlot Class<::brevantis::mmff::MmffVariant>::slot;
// enum_class_spec is called first and the slots are assigned afterwards. The assignment replaces
// whatever slots the returned spec had, so kVariantSlots has to list all that this class needs.
const ClassSpec Class<::brevantis::mmff::MmffVariant>::spec = [] {
  ClassSpec spec = enum_class_spec<::brevantis::mmff::MmffVariant>(ClassRole::Value, "cap-forcefields");
  spec.slots = mmff::kVariantSlots;
  return spec;
}();

ClassSlot Class<mmff::MmffPropertiesValue>::slot;
// Role and feature are set after class_spec returns, and the lambda lets the finished spec be
// const. The class has methods only, and the call passes no slots.
const ClassSpec Class<mmff::MmffPropertiesValue>::spec = [] {
  ClassSpec spec = class_spec<mmff::MmffPropertiesValue>(
      "MMFF parameterization result containing atom types, formal charges and partial charges in atom order.",
      mmff::kPropertiesMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::mmff::MmffAtomProperties>::slot;
// Built in the same way as the spec above, with the method table of a single row, so both result
// classes carry the same role and feature tag.
const ClassSpec Class<::brevantis::mmff::MmffAtomProperties>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::mmff::MmffAtomProperties>(
      "MMFF type and formal/partial charge for one atom.", mmff::kAtomMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::mmff::MmffPropertiesParams>::slot;
// With a single option, the first-positional form is enough: MmffPropertiesParams("MMFF94s") sets
// the variant. The other three MMFF option classes below accept their arguments by position
// throughout.
const ClassSpec Class<::brevantis::mmff::MmffPropertiesParams>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::mmff::MmffPropertiesParams, mmff::kFields, OptionArgs::FirstPositional>(
          BV_DOC_OPTIONS("MMFF atom typing and charge assignment"));
  spec.feature = "cap-forcefields";
  return spec;
}();

}  // namespace brevantis::py

namespace brevantis::py {

// Each use defines both static members of one Class specialization, so it must stand in this
// namespace and appear once per type. The expansion already ends in a semicolon, which is why the
// uses have none. The macro is removed again after its last use.
#define BV_MMFF_OPTION_CLASS(Type, Fields, what)                                               \
  ClassSlot Class<Type>::slot;                                                                 \
  const ClassSpec Class<Type>::spec = [] {                                                     \
    ClassSpec spec = option_class<Type, Fields, OptionArgs::Positional>(BV_DOC_OPTIONS(what)); \
    spec.feature = "cap-forcefields";                                                          \
    return spec;                                                                               \
  }();
// The table must be the one written for the type named beside it, because its rows hold pointers
// to members of that struct; a table for another type does not compile.
BV_MMFF_OPTION_CLASS(::brevantis::operations::MmffEvaluationParams, mmff::kEvaluationFields,
                     "MMFF energy and gradient evaluation")
BV_MMFF_OPTION_CLASS(mmff::MmffOptimizationOptions, mmff::kOptimizationFields,
                     "single-conformer MMFF minimization")
BV_MMFF_OPTION_CLASS(mmff::MmffConformerOptimizationOptions, mmff::kConformerFields,
                     "multi-conformer MMFF minimization")
#undef BV_MMFF_OPTION_CLASS

#define BV_MMFF_RESULT_CLASS(Type, Methods, doc, ...) \
  ClassSlot Class<Type>::slot;                        \
  const ClassSpec Class<Type>::spec = [] {            \
    ClassSpec spec = class_spec<Type>(doc, Methods);  \
    spec.role = ClassRole::Result;                    \
    spec.feature = "cap-forcefields";                 \
    __VA_OPT__(spec.slots = __VA_ARGS__;)             \
    return spec;                                      \
  }();
BV_MMFF_RESULT_CLASS(::brevantis::operations::MmffEnergyGradient, mmff::kEnergyGradientMethods,
                     "MMFF energy in kcal/mol and atom-ordered Cartesian energy derivatives.")
BV_MMFF_RESULT_CLASS(
    ::brevantis::operations::MmffOptimizeMoleculeResult, mmff::kSingleMethods,
    "Molecule produced by single-conformer MMFF optimization with convergence/status information.",
    mmff::kSingleSlots)
BV_MMFF_RESULT_CLASS(::brevantis::operations::MmffOptimizeMoleculeConfsResult, mmff::kConfsMethods,
                     "Molecule with optimized MMFF conformers plus their ordered optimization reports.",
                     mmff::kConfsSlots)
BV_MMFF_RESULT_CLASS(::brevantis::mmff::optimization::MmffConformerOutcome, mmff::kConfMethods,
                     "MMFF result for one conformer: convergence/status and final energy in kcal/mol.",
                     mmff::kConfSlots)
#undef BV_MMFF_RESULT_CLASS

}  // namespace brevantis::py
