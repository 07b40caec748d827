// UFF from Python: the evaluation and optimisation option classes, their
// result classes, the kind of a failed UFF optimisation, the Molecule
// methods that evaluate a stored conformer or minimise it into a new
// molecule, and the query whether every atom has UFF parameters.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/debug.hpp"
#include "forcefield/uff/api.hpp"
#include "forcefield/uff/evaluation.hpp"
#include "forcefield/uff/uff_errors.hpp"
#include "operations/derived_cache.hpp"
#include "operations/forcefield/ops_forcefield.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/binding/text_repr.hpp"
#include "python/errors/errors.hpp"
#include "python/forcefield/forcefield_py.hpp"
#include "python/forcefield/uff_py.hpp"

namespace brevantis::py::forcefield_py {

// The Python faces of the optimisation records. Counts are signed 32-bit
// values stored as given; what zero and negative counts mean is decided
// when the operation's record is made from them.
struct UffOptimizationOptions {
  // The initialisers here are the real defaults. The same values appear again as text ("1000",
  // "10.0", "None", "True") in kOptimizationFields, so a change to one has to be made in both
  // places or the Python signature will state a different default.
  int32_t max_iterations = 1000;
  double vdw_threshold = 10.0;
  // Wider than the 32-bit integer the Python setter accepts, to match the operation's identifier
  // type. Empty means that no particular conformer was asked for.
  std::optional<uint64_t> conformer_id;
  bool ignore_interfragment_interactions = true;
};

// Has no conformer_id, unlike the single-conformer options, because this operation works through
// the stored conformers and reports on them one by one. Its defaults are repeated as text in
// kConformerFields.
struct UffConformerOptimizationOptions {
  int32_t num_threads = 1;
  int32_t max_iterations = 1000;
  double vdw_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

// The category of a failed UFF optimisation: the variant of its cause and,
// for a missing conformer, the identifier asked for.
struct UffOptimizationKind {
  // Index into the cause's variant_names. It is used there without a bounds check, so it should
  // come from variant_index(), as it does in uff_optimization_error_to_pyerr.
  size_t variant = 0;
  // Filled only when the cause is a missing conformer, and even then it may be empty if no
  // identifier was asked for.
  std::optional<uint64_t> requested;
};

}  // namespace brevantis::py::forcefield_py

namespace brevantis::py {
// These Class specialisations have to be declared before the binding code below first uses them.
// Their slot and spec members are defined at the end of the file. The quoted text is the Python
// name, which differs from the C++ one for the option structs: UffOptimizationOptions appears as
// UffOptimizationParams. Option classes are declared WithDict, results and the error kind Plain.
BV_PY_CLASS(::brevantis::forcefield::uff::UffForceFieldParams, "UffEvaluationParams", WithDict);
BV_PY_CLASS(forcefield_py::UffOptimizationOptions, "UffOptimizationParams", WithDict);
BV_PY_CLASS(forcefield_py::UffConformerOptimizationOptions, "UffConformerOptimizationParams", WithDict);
BV_PY_CLASS(::brevantis::forcefield::uff::ForceFieldEnergyGradient, "UffEnergyGradient", Plain);
BV_PY_CLASS(::brevantis::operations::UffOptimizationResult, "UffOptimizationResult", Plain);
BV_PY_CLASS(::brevantis::operations::UffConformerOptimizationResult, "UffConformerOptimizationResult", Plain);
BV_PY_CLASS(::brevantis::operations::UffConformerResult, "UffConformerResult", Plain);
BV_PY_CLASS(forcefield_py::UffOptimizationKind, "UffOptimizationErrorKind", Plain);
}  // namespace brevantis::py

namespace brevantis::py::forcefield_py {
namespace {

namespace uff = ::brevantis::forcefield::uff;
using operations::Molecule;
using operations::OperationError;
using operations::UffConformerOptimizationResult;
using operations::UffConformerResult;
using operations::UffOptimizationResult;
using uff::ForceFieldEnergyGradient;
using uff::UffForceFieldParams;

// ---- option classes ----

#define BV_UFF_CONFORMER_DOC \
  "Stored 3D conformer identifier used by this operation; not its position in the conformer list."
#define BV_UFF_VDW_DOC "UFF van der Waals interaction threshold used during force-field construction."
#define BV_UFF_FRAGMENTS_DOC "Whether force-field interactions between disconnected fragments are omitted."
#define BV_UFF_ITERATIONS_DOC "Maximum iterations allowed by the optimizer or embedding algorithm."
#define BV_UFF_THREADS_DOC \
  "Requested worker count; interpretation of zero follows the corresponding operation."

// A threshold read with the interpreter's float conversion, so that ints
// and objects with __float__ or __index__ are taken too.
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr OptionField<Owner> threshold_field() {
  // Member is a template argument, so the two lambdas need no capture, and one definition serves
  // the three option classes that have a threshold.
  return {"vdw_threshold",
          "10.0",
          BV_UFF_VDW_DOC,
          Arg<Real>::type_text,
          [](PyObject* value, Owner& payload) -> bool {
            // Converting into a local first means that a rejected value leaves the payload's old
            // threshold in place.
            double v = 0.0;
            if (!Arg<Real>::convert(value, v)) return false;
            payload.*Member = v;
            return true;
          },
          [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

// A conformer identifier taken as a signed 32-bit integer; None and
// negative values leave it absent.
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr OptionField<Owner> conformer_field() {
  // Shared by the evaluation and single-conformer options. The advertised type is that of an
  // optional unsigned integer, while the setter itself reads a signed one so that negative numbers
  // can stand for "none".
  return {"conformer_id",
          "None",
          BV_UFF_CONFORMER_DOC,
          Arg<std::optional<uint64_t>>::type_text,
          [](PyObject* value, Owner& payload) -> bool {
            // None is handled before the integer conversion, since Arg<int32_t> is asked only for
            // actual numbers.
            if (value == Py_None) {
              payload.*Member = std::nullopt;
              return true;
            }
            int32_t id = 0;
            if (!Arg<int32_t>::convert(value, id)) return false;
            // The sign is tested before the cast: 7 is stored as 7, while -1 becomes an empty
            // optional and reads back as None. Casting -1 directly would give the identifier
            // 18446744073709551615. Identifiers above 2147483647 cannot be stored through this
            // field.
            payload.*Member = id < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(id));
            return true;
          },
          [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

// This table edits the force field's own parameter record directly, so no operation_params step is
// needed for it. The default texts have to agree with that record's initialisers.
constexpr OptionField<UffForceFieldParams> kEvaluationFields[] = {
    threshold_field<&UffForceFieldParams::vdw_threshold>(),
    conformer_field<&UffForceFieldParams::conformer_id>(),
    field<&UffForceFieldParams::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                   "True", BV_UFF_FRAGMENTS_DOC),
};

// The class is built with OptionArgs::Positional, so treat the order of these entries as part of
// the Python interface and do not reshuffle them.
constexpr OptionField<UffOptimizationOptions> kOptimizationFields[] = {
    field<&UffOptimizationOptions::max_iterations>("max_iterations", "1000", BV_UFF_ITERATIONS_DOC),
    threshold_field<&UffOptimizationOptions::vdw_threshold>(),
    conformer_field<&UffOptimizationOptions::conformer_id>(),
    field<&UffOptimizationOptions::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                                      "True", BV_UFF_FRAGMENTS_DOC),
};

// Thread count comes first here, followed by the iteration limit and the threshold. This differs
// from the order in which operation_params hands the values on.
constexpr OptionField<UffConformerOptimizationOptions> kConformerFields[] = {
    field<&UffConformerOptimizationOptions::num_threads>("num_threads", "1", BV_UFF_THREADS_DOC),
    field<&UffConformerOptimizationOptions::max_iterations>("max_iterations", "1000", BV_UFF_ITERATIONS_DOC),
    threshold_field<&UffConformerOptimizationOptions::vdw_threshold>(),
    field<&UffConformerOptimizationOptions::ignore_interfragment_interactions>(
        "ignore_interfragment_interactions", "True", BV_UFF_FRAGMENTS_DOC),
};

// A negative iteration limit allows no iteration: the minimiser then
// reports the energy where it started, not yet converged.
uint32_t iteration_limit(int32_t requested) { return requested < 0 ? 0u : static_cast<uint32_t>(requested); }

// Values are listed in the order of the operation's record, not of the option struct: identifier
// and threshold come before the iteration limit. The limit goes through iteration_limit because a
// plain cast would turn -1 into 4294967295 iterations instead of 0.
operations::UffOptimizationParams operation_params(const UffOptimizationOptions& o) {
  return {o.conformer_id, o.vdw_threshold, iteration_limit(o.max_iterations),
          o.ignore_interfragment_interactions};
}

// Only the iteration limit is adjusted. The thread count is passed on unchanged, zero and negative
// values included, so their meaning is left to the operation.
operations::UffConformerOptimizationParams operation_params(const UffConformerOptimizationOptions& o) {
  return {o.vdw_threshold, o.num_threads, iteration_limit(o.max_iterations),
          o.ignore_interfragment_interactions};
}

// ---- result classes ----

#define BV_UFF_ENERGY_DOC "Force-field potential energy in kcal/mol."
#define BV_UFF_STATUS_DOC "Optimizer status code; zero indicates convergence."
#define BV_UFF_NEEDS_MORE_DOC \
  "Whether optimization stopped before convergence and may need additional iterations."
#define BV_UFF_MOLECULE_DOC \
  "Return the molecule produced by this operation; the input molecule remains independently owned."

// The accessors in this section are free functions taking the result by const reference. def<>
// binds each to a Python name and doc text, and the resulting constant is then used as a template
// argument of method<>, which is why it must be a named constexpr.
double eg_energy(const ForceFieldEnergyGradient& self) { return self.energy; }
std::vector<double> eg_gradient(const ForceFieldEnergyGradient& self) {
  std::vector<double> flat;
  // Room for three components per atom, so that the appends below do not reallocate.
  flat.reserve(3 * self.gradient.size());
  // Rows are laid end to end in atom order, so atom i occupies positions 3i to 3i+2. Two atoms
  // with rows (1, 2, 3) and (4, 5, 6) give [1, 2, 3, 4, 5, 6], where the y component of the second
  // atom is at index 4.
  for (const auto& row : self.gradient) flat.insert(flat.end(), row.begin(), row.end());
  return flat;
}
constexpr auto kEgEnergy = def<eg_energy>("energy", BV_UFF_ENERGY_DOC);
constexpr auto kEgGradient = def<eg_gradient>(
    "gradient",
    "Return atom-ordered Cartesian energy derivatives in kcal/(mol angstrom); physical force is the negative "
    "gradient.");
constexpr MethodEntry kEnergyGradientMethods[] = {method<kEgEnergy>(), method<kEgGradient>()};

// Each call makes a fresh clone, so Python code may change the returned molecule without altering
// the one held by the result. Two calls return two separate molecules; callers that need it
// repeatedly should keep the first.
Molecule result_molecule(const UffOptimizationResult& self) { return self.molecule.clone(); }
int64_t result_status(const UffOptimizationResult& self) { return self.status_code; }
double result_energy(const UffOptimizationResult& self) { return self.energy; }
// True for positive codes only: 1 gives True, 0 gives False, and a negative code would give False
// too. To test for convergence, compare status_code with zero rather than negating this value.
bool result_needs_more(const UffOptimizationResult& self) { return self.status_code > 0; }
constexpr auto kResultMolecule = def<result_molecule>("molecule", BV_UFF_MOLECULE_DOC);
constexpr auto kResultStatus = def<result_status>("status_code", BV_UFF_STATUS_DOC);
constexpr auto kResultEnergy = def<result_energy>("energy", BV_UFF_ENERGY_DOC);
constexpr auto kResultNeedsMore = def<result_needs_more>("needs_more", BV_UFF_NEEDS_MORE_DOC);
constexpr MethodEntry kResultMethods[] = {method<kResultMolecule>(), method<kResultStatus>(),
                                          method<kResultEnergy>(), method<kResultNeedsMore>()};

// Clones for the same reason as result_molecule: the result keeps its own molecule whatever the
// caller does with the returned one.
Molecule confs_molecule(const UffConformerOptimizationResult& self) { return self.molecule.clone(); }
std::vector<UffConformerResult> confs_results(const UffConformerOptimizationResult& self) {
  // Returned by value, so the caller receives a copy of the reports and the vector inside the
  // result stays as it was.
  return self.conformer_results;
}
constexpr auto kConfsMolecule = def<confs_molecule>("molecule", BV_UFF_MOLECULE_DOC);
constexpr auto kConfsResults =
    def<confs_results>("conformer_results", "Per-conformer optimization reports in input conformer order.");
constexpr MethodEntry kConfsMethods[] = {method<kConfsMolecule>(), method<kConfsResults>()};

// The stored identifier, not an index into conformer_results. The two can differ, for example when
// the first report belongs to a conformer whose identifier is 5.
uint64_t conf_id(const UffConformerResult& self) { return self.conformer_id; }
double conf_energy(const UffConformerResult& self) { return self.energy; }
int64_t conf_status(const UffConformerResult& self) { return self.status_code; }
// Same rule as result_needs_more, applied to one conformer. The two have to stay in step because
// they share one doc text.
bool conf_needs_more(const UffConformerResult& self) { return self.status_code > 0; }
constexpr auto kConfId = def<conf_id>("conformer_id", BV_UFF_CONFORMER_DOC);
constexpr auto kConfEnergy = def<conf_energy>("energy", BV_UFF_ENERGY_DOC);
constexpr auto kConfStatus = def<conf_status>("status_code", BV_UFF_STATUS_DOC);
constexpr auto kConfNeedsMore = def<conf_needs_more>("needs_more", BV_UFF_NEEDS_MORE_DOC);
constexpr MethodEntry kConfMethods[] = {method<kConfId>(), method<kConfEnergy>(), method<kConfStatus>(),
                                        method<kConfNeedsMore>()};

// The text after needs_more= is the status code itself.
std::string optimization_text(const UffOptimizationResult& r) {
  // With status code 1 the text begins "UffOptimizationResult(needs_more=1", whereas the
  // needs_more() method returns True for the same object. Code that parses the repr would break if
  // this became a bool.
  return "UffOptimizationResult(needs_more=" + std::to_string(r.status_code) +
         ", energy=" + format_float_display(r.energy) + ")";
}
std::string conformer_text(const UffConformerResult& r) {
  return "UffConformerResult(needs_more=" + std::to_string(r.status_code) +
         ", energy=" + format_float_display(r.energy) + ")";
}
std::string conformers_text(const UffConformerOptimizationResult& r) {
  // Prints only the number of reports, which keeps the repr short for molecules with many
  // conformers.
  return "UffConformerOptimizationResult(conformers=" + std::to_string(r.conformer_results.size()) + ")";
}

// The text function is a template argument of text_repr, which gives each class its own function
// with the signature Py_tp_repr expects. The array holds just the extra slots and has no zero
// terminator, so it is not in the form PyType_FromSpec takes directly.
const PyType_Slot kResultSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<UffOptimizationResult, optimization_text>)}};
const PyType_Slot kConfSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<UffConformerResult, conformer_text>)}};
const PyType_Slot kConfsSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<UffConformerOptimizationResult, conformers_text>)}};

// ---- the kind of a failed optimisation ----

constexpr auto& kCauseNames = uff::UffOptimizationCause::variant_names;
// Has to equal the position of MissingConformer among the cause's variants. kind_text and
// kind_richcompare use this number to decide whether the identifier matters, while the error
// converter asks for the alternative by type, so a reordering of the variants would affect only
// the first two.
constexpr size_t kMissingConformer = 0;

PyObject* kind_variant(PyObject* self, void*) {
  auto* obj = as_native<UffOptimizationKind>(self);
  BorrowGuard guard;
  // The shared borrow is held until the function returns, so the value is not read while it is
  // exclusively borrowed. When the borrow is refused, null tells the interpreter that an exception
  // is set.
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return to_py(kCauseNames[obj->value.variant]);
}

PyObject* kind_requested(PyObject* self, void*) {
  auto* obj = as_native<UffOptimizationKind>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  // Gives None both for other kinds of failure and for a missing conformer with no identifier; the
  // variant attribute tells the two apart.
  return to_py(obj->value.requested);
}

std::string kind_text(const UffOptimizationKind& k) {
  std::string inner(kCauseNames[k.variant]);
  // Only this variant carries data, so other kinds print their bare name. For a requested
  // identifier of 7 the name is followed by " { requested: Some(7) }", and for an absent one by "
  // { requested: None }".
  if (k.variant == kMissingConformer) {
    inner += " { requested: ";
    inner += k.requested ? "Some(" + std::to_string(*k.requested) + ")" : std::string("None");
    inner += " }";
  }
  return "UffOptimizationErrorKind(" + inner + ")";
}

// Equal to a kind of the same variant (and, for a missing conformer, the
// same identifier); anything else is left to the other side.
PyObject* kind_richcompare(PyObject* self, PyObject* other, int op) {
  // Ordering operators and foreign types get NotImplemented rather than False, which lets Python
  // try the other operand and then fall back to its default, identity in the case of ==. The type
  // check must also come before the as_native call on other.
  if ((op != Py_EQ && op != Py_NE) || !is_instance<UffOptimizationKind>(other)) Py_RETURN_NOTIMPLEMENTED;
  auto* a = as_native<UffOptimizationKind>(self);
  auto* b = as_native<UffOptimizationKind>(other);
  // Both borrows are shared, so comparing an object with itself takes two shared borrows of the
  // same flag instead of conflicting.
  BorrowGuard ga, gb;
  if (!ga.acquire_shared(a->borrow) || !gb.acquire_shared(b->borrow)) return nullptr;
  // The identifiers are compared only for a missing conformer. Two such kinds with 3 and 4 are
  // unequal, as are 3 and an absent identifier, while two absent ones are equal.
  const bool equal = a->value.variant == b->value.variant &&
                     (a->value.variant != kMissingConformer || a->value.requested == b->value.requested);
  // One expression serves both operators. For unequal kinds, == computes false == true and gives
  // False, and != computes false == false and gives True.
  return PyBool_FromLong(equal == (op == Py_EQ));
}

// The null second function means there is no setter, so both attributes are read-only from Python.
constexpr GetSetEntry kKindGetSet[] = {
    {"variant", &kind_variant, nullptr, "Named variant/category of the result.", "builtins.str"},
    {"requested", &kind_requested, nullptr,
     "Requested conformer identifier in a missing-conformer error, when available.",
     "typing.Optional[builtins.int]"},
};
const PyType_Slot kKindSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<UffOptimizationKind, kind_text>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&kind_richcompare)},
};

// ---- error conversion ----

PyObject* exception_with_message(PyObject* cls, const std::string& text) {
  // The "replace" handler turns malformed UTF-8 into replacement characters, so a badly encoded
  // message does not itself raise a decoding error and hide the failure being reported.
  Ref msg(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!msg) return nullptr;
  return PyObject_CallOneArg(cls, msg.get());
}

int set_attribute(PyObject* exc, const char* name, PyObject* value) {
  // Takes ownership of value at once, so it is released on each path. A null value counts as
  // failure with the exception already set, which lets callers pass the result of to_py or wrap
  // directly without checking it.
  Ref owned(value);
  if (!owned) return -1;
  return PyObject_SetAttrString(exc, name, owned.get());
}

// The chain below a force-field failure: every link a plain ValueError with
// the link's message, except one of type `kept` (none when empty), which
// keeps its own conversion (and its own chain). Built from the bottom up.
PyObject* value_error_chain(const Error& top, std::string_view kept) {
  // The explicit test for an empty name makes an empty `kept` match no link at all, whatever
  // type_name() returns.
  const auto keeps = [&](const Error& link) { return !kept.empty() && link.type_name() == kept; };
  std::vector<const Error*> links;
  // Walks from the top error down through its causes and stops at the first kept link, which is
  // included. Links below it are left out because that link's own conversion accounts for them.
  for (const Error* link = &top; link != nullptr; link = link->cause()) {
    links.push_back(link);
    if (keeps(*link)) break;
  }
  Ref below;
  // Counts down so that the cause exists before the exception it is attached to. For A caused by B
  // caused by a kept K caused by C, links holds A, B, K: K is converted first, B gets K as its
  // cause, and A gets B. C can appear only through K's own conversion.
  for (size_t i = links.size(); i-- > 0;) {
    const Error& link = *links[i];
    if (keeps(link)) {
      // A kept link can only be the last one collected, so it is handled first here and `below` is
      // still empty; no part of the chain is overwritten.
      below = Ref(error_to_pyerr(link));
      continue;
    }
    Ref exc(exception_with_message(PyExc_ValueError, link.message()));
    if (!exc) return take_pending();
    // release() is needed because PyException_SetCause steals the reference; passing get() would
    // have the same reference dropped twice.
    if (below) PyException_SetCause(exc.get(), below.release());  // steals
    below = std::move(exc);
  }
  // Ownership passes to the caller, which in turn gives it up to PyException_SetCause.
  return below.release();
}

}  // namespace

// Builds and returns an exception object without raising it. The cast is unchecked, so this may be
// called only with an error whose type is UffOptimizationError, and its source must be set because
// it is dereferenced straight away.
PyObject* uff_optimization_error_to_pyerr(const Error& e) {
  const auto& error = static_cast<const uff::UffOptimizationError&>(e);
  const uff::UffOptimizationCause& cause = *error.source;
  // The identifier starts out empty and is copied only if the cause really is a missing conformer,
  // so the other kinds expose None.
  UffOptimizationKind kind{cause.variant_index(), std::nullopt};
  if (const auto* missing = cause.get<uff::UffOptimizationCause::MissingConformer>()) {
    kind.requested = missing->requested;
  }
  PyObject* cls = exception_class(Exc::UffOptimizationError);
  if (cls == nullptr) return take_pending();
  Ref exc(exception_with_message(cls, e.message()));
  if (!exc) return take_pending();
  // The || chain stops at the first failure, so later values are not created while an exception is
  // pending. The identifier is stored twice: inside the wrapped kind and as a plain attribute on
  // the exception.
  if (set_attribute(exc.get(), "domain", to_py("uff_optimization")) < 0 ||
      set_attribute(exc.get(), "_kind", wrap<UffOptimizationKind>(kind)) < 0 ||
      set_attribute(exc.get(), "requested", to_py(kind.requested)) < 0) {
    return take_pending();
  }
  // The chain starts at the cause, since the error itself is already represented by exc. Without a
  // cause, null is passed, which PyException_SetCause accepts as "no cause".
  PyException_SetCause(
      exc.get(), e.cause() != nullptr ? value_error_chain(*e.cause(), "OperationError") : nullptr);  // steals
  return exc.release();
}

// Unlike the UFF converter, this one starts the chain at the error itself, so its message appears
// on the MmffOptimizationError and again on the ValueError directly below it. The kind is a plain
// string here, not a wrapped object.
PyObject* mmff_optimization_error_to_pyerr(const Error& e) {
  PyObject* cls = exception_class(Exc::MmffOptimizationError);
  if (cls == nullptr) return take_pending();
  Ref exc(exception_with_message(cls, e.message()));
  if (!exc) return take_pending();
  if (set_attribute(exc.get(), "domain", to_py("mmff_optimization")) < 0 ||
      set_attribute(exc.get(), "kind", to_py("MmffOptimization")) < 0) {
    return take_pending();
  }
  // The error itself heads the chain as a ValueError; typing errors below it
  // keep their own class.
  PyObject* chain = value_error_chain(e, "MmffMolPropertiesError");
  if (chain == nullptr) return take_pending();
  PyException_SetCause(exc.get(), chain);  // steals
  return exc.release();
}

namespace {

// ---- the parameter-coverage query ----

// Raises brevantis.UffParameterQueryError of `kind` with `cause` (stolen)
// as its cause.
PyObject* raise_query_error(const std::string& message, const char* kind, PyObject* cause) {
  // Owning the cause from the first statement means that each early return releases it. A null
  // cause indicates that its construction failed, and that exception is left to propagate instead
  // of the query error.
  Ref inner(cause);
  if (!inner) return nullptr;
  PyObject* cls = exception_class(Exc::UffParameterQueryError);
  if (cls == nullptr) return nullptr;
  Ref exc(exception_with_message(cls, message));
  if (!exc || set_attribute(exc.get(), "domain", to_py("uff_parameters")) < 0 ||
      set_attribute(exc.get(), "kind", to_py(kind)) < 0) {
    return nullptr;
  }
  PyException_SetCause(exc.get(), inner.release());  // steals
  // PyErr_SetObject takes its own references, so exc can still release its one on return. The
  // function returns null on all paths, which lets callers write "return raise_query_error(...)".
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  return nullptr;
}

// The member of brevantis.UffParameterErrorKind named for the stage of a
// UffParameterError (its cause variants are in the members' value order).
PyObject* parameter_error_kind(const uff::UffParameterError& e) {
  constexpr const char* kNames[] = {"Preparation", "ParameterTable", "Typing"};
  // The enum class is looked up by name at call time, so the package must be importable and must
  // expose UffParameterErrorKind by then.
  Ref module(PyImport_ImportModule("brevantis"));
  if (!module) return nullptr;
  Ref cls(PyObject_GetAttrString(module.get(), "UffParameterErrorKind"));
  if (!cls) return nullptr;
  // Index 0 gives Preparation, 1 ParameterTable and 2 Typing. The index is not checked, so a new
  // cause variant needs its name added to kNames in the same position. Returns a new reference, or
  // null with an exception set.
  return PyObject_GetAttrString(cls.get(), kNames[e.source->variant_index()]);
}

// brevantis.UffParameterError for a failed check: its kind member and, as
// its cause, the held error's chain as plain ValueErrors.
PyObject* parameter_error_exception(const uff::UffParameterError& e) {
  PyObject* cls = exception_class(Exc::UffParameterError);
  // Failures here return null with the exception still pending, not through take_pending as in the
  // converters above, because raise_query_error checks its cause for null and lets that exception
  // through.
  if (cls == nullptr) return nullptr;
  Ref exc(exception_with_message(cls, e.message()));
  if (!exc || set_attribute(exc.get(), "_kind", parameter_error_kind(e)) < 0) return nullptr;
  if (const Error* held = e.cause()) {
    // The empty name keeps no link's own class, so the walk goes all the way down to the last
    // cause.
    PyObject* chain = value_error_chain(*held, {});
    if (chain == nullptr) return nullptr;
    PyException_SetCause(exc.get(), chain);  // steals
  }
  return exc.release();
}

// Returns a Python object directly instead of a std::expected because its failures become
// UffParameterQueryError, which raise_query_error sets itself. Null therefore means that an
// exception is already pending.
PyObject* uff_has_all_molecule_params(const Molecule& self) {
  const model::TopologyBlock& topology = self.topology();
  uff::UffMoleculeValence valence;
  // A molecule without atoms needs no prepared valence state.
  if (topology.atom_count() > 0) {
    // The valence state is only read here. If the molecule has no valid one, the query fails with
    // kind "Cache" instead of computing it, so it must have been prepared beforehand.
    const valence::ValenceCache* cache = self.derived_cache().valid_valence_cache();
    if (cache == nullptr) {
      // Built only to be reported: its message becomes that of the query error, and its own
      // converted exception becomes the cause.
      const OperationError missing = OperationError::InvalidDerivedCache{"valence", "assignment", 0, 1};
      return raise_query_error(missing.message(), "Cache", error_to_pyerr(missing));
    }
    valence = {cache->explicit_valence, cache->implicit_hydrogens};
  }
  // Two outcomes need to be kept apart: a completed check that finds an atom without parameters
  // yields False, while a check that could not be carried out is an error and raises with kind
  // "Parameters".
  auto found = uff::api::uff_has_all_molecule_params(topology, valence);
  if (!found)
    return raise_query_error(found.error().message(), "Parameters", parameter_error_exception(found.error()));
  return PyBool_FromLong(*found);
}

// ---- Molecule methods ----

std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers(
    const Molecule& self) {
  // Default-constructed options go through the same conversion as explicit ones, so calling
  // without arguments equals passing a fresh UffConformerOptimizationParams: one thread, 1000
  // iterations and a threshold of 10.0.
  return operations::with_uff_optimized_conformers_with_params(
      self, operation_params(UffConformerOptimizationOptions{}));
}
std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers_with_params(
    const Molecule& self, const UffConformerOptimizationOptions& params) {
  // A failure travels back as the OperationError inside the expected; nothing is raised at this
  // level.
  return operations::with_uff_optimized_conformers_with_params(self, operation_params(params));
}
std::expected<ForceFieldEnergyGradient, OperationError> uff_energy_gradient(const Molecule& self) {
  // No conversion is needed, since the Python class wraps the very record the operation takes.
  return operations::uff_energy_gradient_with_params(self, UffForceFieldParams{});
}
std::expected<ForceFieldEnergyGradient, OperationError> uff_energy_gradient_with_params(
    const Molecule& self, const UffForceFieldParams& params) {
  return operations::uff_energy_gradient_with_params(self, params);
}
std::expected<UffOptimizationResult, OperationError> with_uff_optimized(const Molecule& self) {
  // Uses the struct's defaults, so no conformer identifier is given and the choice of conformer is
  // left to the operation.
  return operations::with_uff_optimized_with_params(self, operation_params(UffOptimizationOptions{}));
}
std::expected<UffOptimizationResult, OperationError> with_uff_optimized_with_params(
    const Molecule& self, const UffOptimizationOptions& params) {
  return operations::with_uff_optimized_with_params(self, operation_params(params));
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
// Each operation is exposed as a pair, with and without params, sharing one doc text. The longer
// text is formed by joining adjacent string literals, so the doc macros must remain literals and
// cannot become variables.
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
constexpr auto kHasAllParams = def<uff_has_all_molecule_params>(
    "uff_has_all_molecule_params",
    "Return whether UFF parameters are available for all atoms in this molecule.");

}  // namespace

// Joins the Molecule methods of this file into one table. A new method needs both a def constant
// above and an entry here, or it will not be part of the table.
const MethodEntry kMoleculeUffMethods[] = {method<kEnergyGradient>(), method<kEnergyGradientWithParams>(),
                                           method<kOptimized>(),      method<kOptimizedWithParams>(),
                                           method<kConformers>(),     method<kConformersWithParams>(),
                                           method<kHasAllParams>()};
// Computed from the array, so it follows when entries are added or removed.
const size_t kMoleculeUffMethodCount = std::size(kMoleculeUffMethods);

}  // namespace brevantis::py::forcefield_py

namespace brevantis::py {

ClassSlot Class<::brevantis::forcefield::uff::UffForceFieldParams>::slot;
// Ties the field table to its class: the table is a template argument, and the Positional setting
// is the same for all three option classes.
const ClassSpec Class<::brevantis::forcefield::uff::UffForceFieldParams>::spec =
    option_class<::brevantis::forcefield::uff::UffForceFieldParams, forcefield_py::kEvaluationFields,
                 OptionArgs::Positional>(BV_DOC_OPTIONS("UFF energy and gradient evaluation"),
                                         "cap-forcefields");

ClassSlot Class<forcefield_py::UffOptimizationOptions>::slot;
const ClassSpec Class<forcefield_py::UffOptimizationOptions>::spec =
    option_class<forcefield_py::UffOptimizationOptions, forcefield_py::kOptimizationFields,
                 OptionArgs::Positional>(BV_DOC_OPTIONS("single-conformer UFF minimization"),
                                         "cap-forcefields");

ClassSlot Class<forcefield_py::UffConformerOptimizationOptions>::slot;
const ClassSpec Class<forcefield_py::UffConformerOptimizationOptions>::spec =
    option_class<forcefield_py::UffConformerOptimizationOptions, forcefield_py::kConformerFields,
                 OptionArgs::Positional>(BV_DOC_OPTIONS("multi-conformer UFF minimization"),
                                         "cap-forcefields");

ClassSlot Class<::brevantis::forcefield::uff::ForceFieldEnergyGradient>::slot;
// The lambda runs at once, so that role and feature can be filled in after class_spec has returned
// while the finished spec stays const. The other result classes follow the same pattern.
const ClassSpec Class<::brevantis::forcefield::uff::ForceFieldEnergyGradient>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::forcefield::uff::ForceFieldEnergyGradient>(
      "UFF energy in kcal/mol and atom-ordered Cartesian energy derivatives.",
      forcefield_py::kEnergyGradientMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffOptimizationResult>::slot;
const ClassSpec Class<::brevantis::operations::UffOptimizationResult>::spec = [] {
  // The two empty arguments stand in for parts this class does not use, so that the slot table
  // with the repr lands in the last position.
  ClassSpec spec = class_spec<::brevantis::operations::UffOptimizationResult>(
      "Optimized molecule with UFF convergence status and final energy in kcal/mol.",
      forcefield_py::kResultMethods, {}, {}, forcefield_py::kResultSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffConformerOptimizationResult>::slot;
const ClassSpec Class<::brevantis::operations::UffConformerOptimizationResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::operations::UffConformerOptimizationResult>(
      "Optimized molecule with per-conformer UFF statuses and final energies.", forcefield_py::kConfsMethods,
      {}, {}, forcefield_py::kConfsSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::operations::UffConformerResult>::slot;
const ClassSpec Class<::brevantis::operations::UffConformerResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::operations::UffConformerResult>(
      "One source-ordered conformer status and final UFF energy.", forcefield_py::kConfMethods, {}, {},
      forcefield_py::kConfSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<forcefield_py::UffOptimizationKind>::slot;
// Has attributes but no methods, so its getter table goes in the position after the empty method
// list. No role is set, unlike the result classes, which leaves the role as class_spec made it.
const ClassSpec Class<forcefield_py::UffOptimizationKind>::spec = [] {
  ClassSpec spec = class_spec<forcefield_py::UffOptimizationKind>(
      "Stable categories; unavailable geometry is not a guessed 2D fallback.", {}, forcefield_py::kKindGetSet,
      {}, forcefield_py::kKindSlots);
  spec.feature = "cap-forcefields";
  return spec;
}();

int register_uff(PyObject* module) {
  // The accessors are installed only after both kind classes have been added, since || evaluates
  // its right side only when the left side did not fail.
  if (add_classes<persistent_ff::UffParameterErrorKind, forcefield_py::UffOptimizationKind>(module) < 0 ||
      install_uff_error_accessors() < 0) {
    return -1;
  }
  if (add_classes<::brevantis::forcefield::uff::UffForceFieldParams,
                  ::brevantis::forcefield::uff::ForceFieldEnergyGradient,
                  forcefield_py::UffOptimizationOptions, forcefield_py::UffConformerOptimizationOptions,
                  operations::UffOptimizationResult, operations::UffConformerResult,
                  operations::UffConformerOptimizationResult>(module) < 0) {
    return -1;
  }
  // Adds the UFF exceptions and stops at the first failure; what was added to the module before
  // that is not removed here. MmffOptimizationError is not in the list although its converter is
  // defined above.
  for (Exc e : {Exc::UffOptimizationError, Exc::UffParameterQueryError, Exc::UffParameterError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  return 0;
}

}  // namespace brevantis::py
