// The persistent force-field evaluator from Python: MolecularForceField with
// its option, outcome and error-kind classes, and the Molecule factories
// that build a UFF or MMFF evaluator from a stored 3D conformer.

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "forcefield/persistent.hpp"
#include "forcefield/uff/evaluation.hpp"
#include "mmff/mmff_errors.hpp"
#include "mmff/persistent.hpp"
#include "operations/forcefield/ops_forcefield.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/forcefield/forcefield_py.hpp"

// This must be defined before arrayobject.h is included, because the header reads it to decide
// what to expose. With the deprecated API switched off, the fields of PyArrayObject are hidden, so
// read_rows uses accessors such as PyArray_DIM and PyArray_STRIDE.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

namespace brevantis::py {
namespace persistent_ff {

namespace ff = ::brevantis::forcefield;

// The option records of the persistent evaluators. Their defaults are the
// default texts their field tables declare to the contract registry, read
// once per process, so the constructors, the keyword methods and the
// registry cannot disagree.
struct MinimizeParams : ff::ForceFieldMinimizeParams {
  // Defined after the field tables, because the constructor copies values parsed from them. A
  // default-constructed object therefore starts at 200, 1e-4 and 1e-6, whatever initialisers the
  // base struct has. The two structs below work the same way with their own tables.
  MinimizeParams();
};
struct UffFieldParams : ff::uff::UffForceFieldParams {
  UffFieldParams();
};
struct MmffFieldParams : ::brevantis::mmff::persistent::MmffForceFieldParams {
  MmffFieldParams();
};

// What `energy_gradient` returns: the energy and one gradient row per atom.
struct EnergyGradient {
  // The energy and the rows describe the same positions, since energy_gradient computes both from
  // one evaluator within one call.
  double energy = 0.0;
  std::vector<model::Point3D> gradient;
};

}  // namespace persistent_ff

// The rows pair a Python member name with its text form and its number, 0 to 13 without a gap. A
// new kind needs a row here too. The specialisation must come before the first use of EnumInfo for
// this type, because C++ does not allow specialising a template that has already been
// instantiated.
template <>
struct EnumInfo<forcefield::MolecularForceFieldErrorKind> {
  static constexpr const char* doc = "Stable categories shared by persistent evaluators and their factories.";
  static constexpr EnumMember members[] = {
      {"MissingConformer", "missing_conformer", 0},
      {"Parameterization", "parameterization", 1},
      {"InvalidParameterization", "invalid_parameterization", 2},
      {"InvalidAtomIndex", "invalid_atom_index", 3},
      {"InvalidFixedAtom", "invalid_fixed_atom", 4},
      {"CoordinateCount", "coordinate_count", 5},
      {"CoordinateShape", "coordinate_shape", 6},
      {"NonFiniteCoordinate", "non_finite_coordinate", 7},
      {"InvalidTolerance", "invalid_tolerance", 8},
      {"Preparation", "preparation", 9},
      {"Construction", "construction", 10},
      {"Initialization", "initialization", 11},
      {"Rings", "rings", 12},
      {"Kernel", "kernel", 13},
  };
};
// The numbers match the enumerators in forcefield_py.hpp, where Preparation is 0 and the other two
// follow as 1 and 2. Inserting an enumerator there shifts the later values and needs the same
// change here.
template <>
struct EnumInfo<persistent_ff::UffParameterErrorKind> {
  static constexpr const char* doc =
      "Category of UFF parameterization failure: preparation, parameter-table lookup or atom typing.";
  static constexpr EnumMember members[] = {
      {"Preparation", "preparation", 0}, {"ParameterTable", "parameter_table", 1}, {"Typing", "typing", 2}};
};

// These macros declare the Class specialisations for the types bound here. For the option, result
// and evaluator classes, the matching slot and spec definitions stand near the end of the file, so
// a new class needs an entry in both places as well as in register_persistent_force_fields.
BV_PY_CLASS(forcefield::MolecularForceFieldErrorKind, "MolecularForceFieldErrorKind", Plain);
BV_PY_CLASS(persistent_ff::MinimizeParams, "ForceFieldMinimizeParams", WithDict);
BV_PY_CLASS(persistent_ff::UffFieldParams, "UffForceFieldParams", WithDict);
BV_PY_CLASS(persistent_ff::MmffFieldParams, "MmffForceFieldParams", WithDict);
BV_PY_CLASS(persistent_ff::EnergyGradient, "ForceFieldEnergyGradient", Plain);
BV_PY_CLASS(forcefield::ForceFieldMinimizeOutcome, "ForceFieldMinimizeOutcome", Plain);
BV_PY_CLASS(forcefield::MolecularForceField, "MolecularForceField", Plain);

// A keyword argument whose absence the implementation tells apart from any
// value given (None included, which goes to T's converter).
template <class T>
struct Keyword {
  // Empty means the argument was omitted. With T = std::optional<uint64_t> there are two levels:
  // an empty outer value is an omitted conformer_id, while a filled outer value holding an empty
  // inner one is an explicit None.
  std::optional<T> value;
  // A given value wins even when it is itself an empty optional, so an explicit conformer_id=None
  // selects no conformer whatever the registered default says.
  T or_else(T fallback) const { return value ? *value : std::move(fallback); }
};
// Wraps Arg<T> for keyword arguments: the holder adds a flag to T's own holder, convert raises the
// flag before converting, and get turns it into a filled or empty Keyword. The type text is T's
// own, so the wrapper does not show in it.
template <class T>
struct Arg<Keyword<T>> {
  struct holder {
    bool present = false;
    typename Arg<T>::holder inner{};
  };
  static constexpr const char* type_text = Arg<T>::type_text;
  static bool convert(PyObject* o, holder& out) {
    out.present = true;
    return Arg<T>::convert(o, out.inner);
  }
  // Returning true accepts the omission. The flag keeps its initial false, and get then yields an
  // empty Keyword without reading inner.
  static bool absent(holder&) { return true; }
  static Keyword<T> get(holder& h) {
    if (!h.present) return {};
    return {Arg<T>::get(h.inner)};
  }
};

namespace persistent_ff {
namespace {

using Kind = ff::MolecularForceFieldErrorKind;
using ff::ForceFieldError;
using ff::MolecularForceField;
using operations::Molecule;

// ---- option classes ----

#define BV_CONFORMER_ID_DOC \
  "Stored 3D conformer identifier used by this operation; not its position in the conformer list."
#define BV_FRAGMENTS_DOC "Whether force-field interactions between disconnected fragments are omitted."

// The default texts in these tables are parsed into the numbers the code uses, so each must have a
// form its parser accepts. The second template argument names the Python-side struct, because the
// member pointers belong to its base.
constexpr OptionField<MinimizeParams> kMinimizeFields[] = {
    field<&ff::ForceFieldMinimizeParams::max_iterations, MinimizeParams>(
        "max_iterations", "200", "Maximum iterations allowed by the optimizer or embedding algorithm."),
    field<&ff::ForceFieldMinimizeParams::force_tolerance, MinimizeParams>(
        "force_tolerance", "1e-4", "Force/gradient convergence tolerance for minimization."),
    field<&ff::ForceFieldMinimizeParams::energy_tolerance, MinimizeParams>(
        "energy_tolerance", "1e-6", "Energy-change convergence tolerance for minimization."),
};

// The selector default has to be the word none and the flag true or false in lower case;
// parse_selector and parse_flag call fatal on other spellings.
constexpr OptionField<UffFieldParams> kUffFields[] = {
    field<&ff::uff::UffForceFieldParams::conformer_id, UffFieldParams>("conformer_id", "none",
                                                                       BV_CONFORMER_ID_DOC),
    field<&ff::uff::UffForceFieldParams::vdw_threshold, UffFieldParams>(
        "vdw_threshold", "10.0",
        "UFF van der Waals interaction threshold used during force-field construction."),
    field<&ff::uff::UffForceFieldParams::ignore_interfragment_interactions, UffFieldParams>(
        "ignore_interfragment_interactions", "true", BV_FRAGMENTS_DOC),
};

using MmffBase = ::brevantis::mmff::persistent::MmffForceFieldParams;
// The quotes are part of the variant's default text. mmff_force_field_defaults strips them with
// unquoted, so the stored option is MMFF94 without quotes.
constexpr OptionField<MmffFieldParams> kMmffFields[] = {
    field<&MmffBase::conformer_id, MmffFieldParams>("conformer_id", "none", BV_CONFORMER_ID_DOC),
    field<&MmffBase::mmff_variant, MmffFieldParams>(
        "mmff_variant", "\"MMFF94\"", "MMFF parameterization variant, normally \"MMFF94\" or \"MMFF94s\"."),
    field<&MmffBase::non_bonded_threshold, MmffFieldParams>(
        "non_bonded_threshold", "100.0", "MMFF nonbonded interaction distance threshold in angstroms."),
    field<&MmffBase::ignore_interfragment_interactions, MmffFieldParams>("ignore_interfragment_interactions",
                                                                         "true", BV_FRAGMENTS_DOC),
};

// ---- registered defaults ----

template <class T, size_t N>
std::string_view registered_default(const OptionField<T> (&fields)[N], std::string_view name) {
  // A linear search by name. The returned view points at the table's string literal and so stays
  // valid for the whole run. A missing name or a null default is a mismatch between this code and
  // its tables, not user input, which is why it ends in fatal rather than in a Python exception.
  for (const auto& f : fields) {
    if (name != f.name) continue;
    if (f.default_text == nullptr) fatal("persistent parameter must declare its default");
    return f.default_text;
  }
  fatal("registered parameter");
}

template <class V>
V parse_default(std::string_view text, const char* what) {
  V value{};
  // std::from_chars does not accept a leading plus sign, so one is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed. The error code covers text without a number and numbers outside V's
  // range, while the end test catches leftovers: read as uint32_t, the text 1e-4 would parse as 1
  // and stop at the e.
  if (ec != std::errc() || end != text.data() + text.size()) fatal(what);
  return value;
}

bool parse_flag(std::string_view text) {
  if (text == "true") return true;
  if (text != "false") fatal("registered boolean default");
  return false;
}

std::optional<uint64_t> parse_selector(std::string_view text) {
  // The word none is the one spelling accepted, so a table default that names a conformer number
  // is refused along with a misspelling.
  if (text != "none") fatal("registered selector default");
  return std::nullopt;
}

// Quotes are removed from both ends as long as there are some, so the text with and without them
// gives the same six characters for MMFF94. An empty or all-quote text gives an empty string.
std::string unquoted(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

// The lambda runs on the first call and the local static keeps its result; C++ guarantees a single
// initialisation even with concurrent callers. The field tables are constexpr, so a call made
// during static initialisation of other objects finds them ready.
const ff::ForceFieldMinimizeParams& minimize_defaults() {
  static const ff::ForceFieldMinimizeParams cached = [] {
    ff::ForceFieldMinimizeParams p;
    // The names are matched against the table at run time. Renaming a field in one place alone
    // still compiles and then ends in fatal on first use. The type given to parse_default must
    // suit the text as well as the member, here uint32_t for 200.
    p.max_iterations = parse_default<uint32_t>(registered_default(kMinimizeFields, "max_iterations"),
                                               "registered count default");
    p.force_tolerance = parse_default<double>(registered_default(kMinimizeFields, "force_tolerance"),
                                              "registered tolerance default");
    p.energy_tolerance = parse_default<double>(registered_default(kMinimizeFields, "energy_tolerance"),
                                               "registered energy tolerance default");
    return p;
  }();
  return cached;
}

const ff::uff::UffForceFieldParams& uff_force_field_defaults() {
  static const ff::uff::UffForceFieldParams cached = [] {
    ff::uff::UffForceFieldParams p;
    p.conformer_id = parse_selector(registered_default(kUffFields, "conformer_id"));
    p.vdw_threshold =
        parse_default<double>(registered_default(kUffFields, "vdw_threshold"), "registered numeric default");
    p.ignore_interfragment_interactions =
        parse_flag(registered_default(kUffFields, "ignore_interfragment_interactions"));
    return p;
  }();
  return cached;
}

// The record has the base type for a reason: MmffFieldParams's constructor calls this function, so
// creating one inside the lambda would re-enter the initialisation of the same static, which is
// undefined behaviour. The two functions above depend on the same rule.
const MmffBase& mmff_force_field_defaults() {
  static const MmffBase cached = [] {
    MmffBase p;
    p.conformer_id = parse_selector(registered_default(kMmffFields, "conformer_id"));
    p.mmff_variant = unquoted(registered_default(kMmffFields, "mmff_variant"));
    p.non_bonded_threshold = parse_default<double>(registered_default(kMmffFields, "non_bonded_threshold"),
                                                   "registered numeric default");
    p.ignore_interfragment_interactions =
        parse_flag(registered_default(kMmffFields, "ignore_interfragment_interactions"));
    return p;
  }();
  return cached;
}

}  // namespace

// The base is copied from the cached record, so editing an option object changes that object and
// leaves the shared defaults as they were.
MinimizeParams::MinimizeParams() : ff::ForceFieldMinimizeParams(minimize_defaults()) {}
UffFieldParams::UffFieldParams() : ff::uff::UffForceFieldParams(uff_force_field_defaults()) {}
MmffFieldParams::MmffFieldParams() : MmffBase(mmff_force_field_defaults()) {}

namespace {

// ---- exceptions ----

// What a persistent force-field exception reports: the kind, the context
// values that apply and the error beneath, if any.
struct Failure {
  Kind kind;
  // Empty values appear as None on the Python exception. For a shape failure, actual and expected
  // are counts: a position with two coordinates gives 2 and 3.
  std::optional<size_t> atom_index, component, actual, expected;
  // Not owned. It points into the error the record was made from, so that error must outlive the
  // record; the factories and result_or_raise keep their std::expected alive until the exception
  // is built.
  const Error* inner = nullptr;

  // The inner error's text, else the record's own.
  std::string message() const {
    // Without an inner error, an evaluator record is rebuilt from the fields with an empty cause,
    // so the text comes from the same formatter that native force-field errors use.
    if (inner != nullptr) return inner->message();
    std::string out;
    force_field_error_message(out,
                              ForceFieldError::Evaluator{kind, atom_index, component, actual, expected, {}});
    return out;
  }
  // The requested conformer of a missing conformer travels in `actual`.
  std::optional<uint64_t> requested() const {
    if (kind != Kind::MissingConformer || !actual) return std::nullopt;
    return *actual;
  }
};

// The error must hold the Evaluator alternative, as std::get throws std::bad_variant_access for
// another one. The plain values are copied, while the cause stays a pointer obtained from e.
Failure failure_of(const ForceFieldError& e) {
  const auto& r = std::get<ForceFieldError::Evaluator>(e.var);
  return Failure{r.kind, r.atom_index, r.component, r.actual, r.expected, e.cause()};
}

// Gives a new reference in both cases. Null means that creating the integer failed, with the
// exception set; set_attr accepts that null.
PyObject* optional_int(std::optional<uint64_t> v) {
  if (!v) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*v);
}

// Sets `name` to `value` (stolen); false with the failure set.
bool set_attr(PyObject* exc, const char* name, PyObject* value) {
  // Ownership is taken first, so the value is released on success and on failure alike. A null
  // value means that creating it failed, and the exception already pending is left as the result.
  Ref owned(value);
  return owned && PyObject_SetAttrString(exc, name, owned.get()) == 0;
}

// The && chain stops at the first failure and does not evaluate the operands to its right, so no
// further Python object is created while an exception is pending. set_context depends on the same
// behaviour.
bool set_kind(PyObject* exc, Kind kind) {
  return set_attr(exc, "domain", PyUnicode_FromString("persistent_forcefield")) &&
         set_attr(exc, "_kind", to_py(kind));
}

// The attributes of ForceFieldError and MmffForceFieldError.
bool set_context(PyObject* exc, const Failure& f) {
  // Absent values are written as None rather than skipped, so the attributes exist whichever kind
  // is reported. For a missing conformer the requested number appears twice, as _requested and as
  // _actual.
  return set_kind(exc, f.kind) && set_attr(exc, "_requested", optional_int(f.requested())) &&
         set_attr(exc, "_atom_index", optional_int(f.atom_index)) &&
         set_attr(exc, "_component", optional_int(f.component)) &&
         set_attr(exc, "_actual", optional_int(f.actual)) &&
         set_attr(exc, "_expected", optional_int(f.expected));
}

// A new exception of class `cls`; an empty reference with the failure set.
Ref new_exception(Exc cls, std::string_view message) {
  // The class is not released here, so it is treated as a borrowed reference. Decoding with
  // "replace" substitutes U+FFFD for invalid UTF-8; strict decoding would raise UnicodeDecodeError
  // and hide the failure being reported.
  PyObject* type = exception_class(cls);
  if (type == nullptr) return {};
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return {};
  return Ref(PyObject_CallOneArg(type, text.get()));
}

// Chains `cause` (may be empty) under `exc`.
Ref with_cause(Ref exc, Ref cause) {
  // An empty exc means a Python failure is already pending, and the cause is then dropped by its
  // own Ref. An empty cause leaves exc unchained.
  if (exc && cause) PyException_SetCause(exc.get(), cause.release());  // steals
  return exc;
}

// If creating the exception or setting an attribute fails, the result is empty and the Python
// error from that step stays pending. The cause is held by value, so it is released on that path
// as well.
Ref persistent_exception(Exc cls, const Failure& f, Ref cause) {
  Ref exc = new_exception(cls, f.message());
  if (!exc || !set_context(exc.get(), f)) return {};
  return with_cause(std::move(exc), std::move(cause));
}

// Declared ahead because the two functions call each other: failure_exception converts an inner
// error through persistent_cause, which hands a nested ForceFieldError back to failure_exception.
Ref persistent_cause(const Error& e);

// The exception of a failure, its inner error chained.
Ref failure_exception(Exc cls, const Failure& f) {
  Ref cause;
  if (f.inner != nullptr) {
    cause = persistent_cause(*f.inner);
    // An empty cause after this call means the conversion failed. Without the check it would look
    // like a failure that has no cause, and a new exception would be built on top of the pending
    // one.
    if (!cause) return {};
  }
  return persistent_exception(cls, f, std::move(cause));
}

// The cause of a persistent force-field exception. Force-field, operation
// and MMFF typing errors become their own exceptions; any other error of
// the chain becomes a plain ValueError with its text, above the conversion
// of its own source.
Ref persistent_cause(const Error& e) {
  // The chain grows from the outside in. For an unrecognised error A caused by B caused by an
  // OperationError, head is ValueError(A), its cause is ValueError(B), and the cause of that is
  // the converted OperationError, where the loop ends.
  Ref head;
  PyObject* last = nullptr;  // the innermost link so far, owned by the chain
  for (const Error* x = &e; x != nullptr;) {
    // Errors are told apart by their type name, and the static_cast below rests on that name
    // alone, so ForceFieldError must stay the type name of that one class.
    const std::string_view type = x->type_name();
    const bool recognised =
        type == "ForceFieldError" || type == "OperationError" || type == "MmffMolPropertiesError";
    Ref link;
    if (type == "ForceFieldError") {
      link = failure_exception(Exc::ForceFieldError, failure_of(static_cast<const ForceFieldError&>(*x)));
    } else if (recognised) {
      link = Ref(error_to_pyerr(*x));
    } else {
      const std::string text = x->message();
      Ref message(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
      if (message) link = Ref(PyObject_CallOneArg(PyExc_ValueError, message.get()));
    }
    // Returning here releases head and the links already attached to it; the exception raised by
    // the failed conversion stays pending.
    if (!link) return {};
    // The raw pointer is taken before link is moved or released, because both leave link empty. It
    // stays valid since the chain below head holds the reference.
    PyObject* added = link.get();
    if (last == nullptr) {
      head = std::move(link);
    } else {
      PyException_SetCause(last, link.release());  // steals
    }
    last = added;
    // A recognised error ends the walk, because its converter is in charge of what lies beneath
    // it, as failure_exception shows by chaining its inner error. Following the native cause as
    // well would attach that part a second time.
    x = recognised ? nullptr : x->cause();
  }
  return head;
}

// Raises `exc` (an empty reference: the failure is already set); returns
// nullptr.
PyObject* raise(Ref exc) {
  // PyErr_SetObject takes its own references to the type and the instance, so the Ref can drop its
  // reference on return.
  if (exc) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  return nullptr;
}

// The pending exception, taken out (a new reference, or null).
PyObject* take_exception() {
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  // Fetching clears the error indicator, which lets the caller create objects and call Python
  // before raising something else. Normalising makes sure v is an exception instance, and the
  // traceback is attached by hand because it is fetched as a separate object. The reference to v
  // passes to the caller.
  PyErr_Fetch(&t, &v, &tb);
  if (t == nullptr) return nullptr;
  PyErr_NormalizeException(&t, &v, &tb);
  if (tb != nullptr) PyException_SetTraceback(v, tb);
  Py_XDECREF(t);
  Py_XDECREF(tb);
  return v;
}

// Message form 1: an argument refused before the evaluator is touched, the
// conversion's exception (stolen, may be null) as cause; `given` is the
// refused atom index when it was a Python integer.
PyObject* invalid_input(Kind kind, PyObject* cause, std::optional<size_t> actual = std::nullopt,
                        std::optional<size_t> expected = std::nullopt, PyObject* given = nullptr) {
  // Taking ownership first releases the cause on the early returns too. The record's inner pointer
  // stays null, because the refusal beneath is a Python exception and not a native Error; it is
  // chained as an object at the end.
  Ref owned_cause(cause);
  const Failure f{kind, std::nullopt, std::nullopt, actual, expected, nullptr};
  Ref exc = new_exception(Exc::ForceFieldError,
                          std::string(enum_name(kind)) + ": invalid persistent force field input");
  if (!exc || !set_context(exc.get(), f)) return nullptr;
  // This must follow set_context, which has just written None to _atom_index. The Python integer
  // itself is stored because it need not fit a size_t: for -1 or 2**70 the exception shows exactly
  // what was passed.
  if (given != nullptr && PyObject_SetAttrString(exc.get(), "_atom_index", given) < 0) return nullptr;
  return raise(with_cause(std::move(exc), std::move(owned_cause)));
}

// An atom index argument: a Python integer or an object with index
// conversion that fits 64 unsigned bits; otherwise form 1 with `kind`.
bool atom_index(PyObject* o, Kind kind, uint64_t& out) {
  if (index_to_u64(o, out)) return true;
  // take_exception empties the error indicator before invalid_input starts creating objects. A
  // Python int is passed on as the refused index; for other objects, such as a string, _atom_index
  // stays None.
  invalid_input(kind, take_exception(), std::nullopt, std::nullopt, PyLong_Check(o) ? o : nullptr);
  return false;
}

// The common exit of evaluator calls: an error is raised as ForceFieldError, a void success
// becomes None, and a value is moved into its Python form. The if constexpr keeps the conversion
// from being compiled for void. The parameter is held by value, so the error that the Failure
// points into lives until the exception exists.
template <class T>
PyObject* result_or_raise(std::expected<T, ForceFieldError> r) {
  if (!r) return raise(failure_exception(Exc::ForceFieldError, failure_of(r.error())));
  if constexpr (std::is_void_v<T>) {
    Py_RETURN_NONE;
  } else {
    return to_py(std::move(*r));
  }
}

// ---- MolecularForceField ----

PyObject* rows_array(const std::vector<model::Point3D>& rows) { return coordinates_to_numpy(rows); }

// atom_index checks the form of the argument, an integer of 64 unsigned bits; whether such an atom
// exists is decided by the evaluator. Its refusal goes through result_or_raise for the error
// branch alone, as a successful row is turned into a tuple here.
PyObject* position(const MolecularForceField& self, PyObject* atom_id) {
  uint64_t atom = 0;
  if (!atom_index(atom_id, Kind::InvalidAtomIndex, atom)) return nullptr;
  auto row = self.position(atom);
  if (!row) return result_or_raise(std::move(row));
  return Py_BuildValue("(ddd)", (*row)[0], (*row)[1], (*row)[2]);
}

PyObject* set_position_(MolecularForceField& self, PyObject* atom_id, PyObject* position) {
  uint64_t atom = 0;
  if (!atom_index(atom_id, Kind::InvalidAtomIndex, atom)) return nullptr;
  // str and bytes pass PySequence_Check, so they are excluded by type. Otherwise b"abc" would be
  // read as the coordinates 97, 98 and 99. The exception left by not_instance is taken out and
  // becomes the cause.
  if (PyUnicode_Check(position) || PyBytes_Check(position) || !PySequence_Check(position)) {
    not_instance(position, "Sequence");
    return invalid_input(Kind::CoordinateShape, take_exception(), std::nullopt, 3);
  }
  Ref seq(PySequence_Fast(position, "expected a sequence"));
  if (!seq) return invalid_input(Kind::CoordinateShape, take_exception(), std::nullopt, 3);
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
  std::vector<double> values;
  for (Py_ssize_t i = 0; i < n; ++i) {
    const double v = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(seq.get(), i));
    // -1.0 is a valid coordinate as well as the error return of PyFloat_AsDouble, so
    // PyErr_Occurred has to decide between them.
    if (v == -1.0 && PyErr_Occurred())
      return invalid_input(Kind::CoordinateShape, take_exception(), std::nullopt, 3);
    values.push_back(v);
  }
  // The length is checked after the conversion, so (1, "x") is reported with the conversion error
  // as its cause, while (1, 2) reports actual 2 and expected 3 without one. The evaluator is first
  // called on the next line, so these refusals leave it unchanged.
  if (values.size() != 3) return invalid_input(Kind::CoordinateShape, nullptr, values.size(), 3);
  return result_or_raise(self.set_position(atom, {values[0], values[1], values[2]}));
}

PyObject* positions(const MolecularForceField& self) { return rows_array(self.positions()); }

// Reads an (N, 3) float64 array from NumPy arrays of any layout, sequences
// of numbers or anything NumPy casts; the shape failures are form 1.
bool read_rows(PyObject* o, std::vector<model::Point3D>& rows) {
  // NumPy's C API is reached through a table of function pointers that each translation unit has
  // to load by default. The calls below go through that table, so the import must come first.
  if (PyArray_ImportNumPyAPI() < 0) return false;
  Ref array;
  // An array that already has type float64 is read in place, without a copy. Everything else goes
  // through PyArray_FromAny, which steals the descriptor reference; FORCECAST permits casts that
  // lose information. The two zeros leave the number of dimensions open, so that the checks below
  // can report it.
  if (PyArray_Check(o) &&
      PyArray_EquivTypenums(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(o)), NPY_FLOAT64)) {
    array = Ref::borrow(o);
  } else {
    array = Ref(PyArray_FromAny(o, PyArray_DescrFromType(NPY_FLOAT64), 0, 0, NPY_ARRAY_FORCECAST, nullptr));
    if (!array) {
      invalid_input(Kind::CoordinateShape, take_exception(), std::nullopt, 3);
      return false;
    }
  }
  auto* a = reinterpret_cast<PyArrayObject*>(array.get());
  const int ndim = PyArray_NDIM(a);
  // A flat list of six numbers has one dimension and reports actual 1, expected 2. This check must
  // come before the column check, since a one-dimensional array has no dimension 1 to read.
  if (ndim != 2) {
    invalid_input(Kind::CoordinateShape, nullptr, static_cast<size_t>(ndim), 2);
    return false;
  }
  // Here actual and expected are column counts: shape (4, 2) gives 2 and 3. The number of rows is
  // not compared with the number of atoms in this function.
  if (PyArray_DIM(a, 1) != 3) {
    invalid_input(Kind::CoordinateShape, nullptr, static_cast<size_t>(PyArray_DIM(a, 1)), 3);
    return false;
  }
  const auto count = static_cast<size_t>(PyArray_DIM(a, 0));
  const char* base = static_cast<const char*>(PyArray_DATA(a));
  // Strides are distances in bytes and can be negative, as in a reversed view, so the offsets use
  // signed arithmetic. A contiguous (N, 3) array has s0 = 24 and s1 = 8, which puts row 2, column
  // 1 at 2 * 24 + 8 = 56. Copying with memcpy also works for elements that are not aligned for
  // double.
  const npy_intp s0 = PyArray_STRIDE(a, 0), s1 = PyArray_STRIDE(a, 1);
  rows.resize(count);
  for (size_t r = 0; r < count; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      std::memcpy(&rows[r][c], base + static_cast<npy_intp>(r) * s0 + static_cast<npy_intp>(c) * s1,
                  sizeof(double));
    }
  }
  return true;
}

// The rows are read in full into a local vector before the evaluator is called, so a shape or
// conversion failure leaves the evaluator untouched.
PyObject* set_positions_(MolecularForceField& self, PyObject* positions) {
  std::vector<model::Point3D> rows;
  if (!read_rows(positions, rows)) return nullptr;
  return result_or_raise(self.set_positions(rows));
}

PyObject* fixed_atoms(const MolecularForceField& self) {
  const auto fixed = self.fixed_atoms();
  Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(fixed.size())));
  if (!tuple) return nullptr;
  // PyTuple_SET_ITEM steals the item. If creating one fails, the Ref frees the partly filled
  // tuple, whose unset slots are still null and are allowed to be at deallocation.
  for (size_t i = 0; i < fixed.size(); ++i) {
    PyObject* item = PyLong_FromUnsignedLong(fixed[i]);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
  }
  return tuple.release();
}

PyObject* set_fixed_atoms_(MolecularForceField& self, PyObject* atom_ids) {
  // Iterables such as lists, sets and generators are accepted, and an object that cannot be
  // iterated is reported as InvalidFixedAtom. An empty iterable reaches the evaluator as an empty
  // list.
  Ref it(PyObject_GetIter(atom_ids));
  if (!it) return invalid_input(Kind::InvalidFixedAtom, take_exception());
  std::vector<uint64_t> atoms;
  // The indices are gathered first and handed over in one call, so a bad item halfway leaves the
  // fixed set as it was. PyIter_Next returns null both at the end and on an error, and the check
  // after the loop tells the two apart; without it, a generator that raised halfway would pass on
  // a shortened list.
  while (Ref item{PyIter_Next(it.get())}) {
    uint64_t atom = 0;
    if (!atom_index(item.get(), Kind::InvalidFixedAtom, atom)) return nullptr;
    atoms.push_back(atom);
  }
  if (PyErr_Occurred()) return invalid_input(Kind::InvalidFixedAtom, take_exception());
  return result_or_raise(self.set_fixed_atoms(atoms));
}

PyObject* energy(const MolecularForceField& self) { return result_or_raise(self.energy()); }

// Shared by the two gradient methods, which differ in the flag alone. The error branch goes
// through result_or_raise, while success is turned into an array here.
PyObject* gradient_rows(const MolecularForceField& self, bool constrained) {
  auto rows = self.gradient(constrained);
  if (!rows) return result_or_raise(std::move(rows));
  return rows_array(*rows);
}
PyObject* gradient(const MolecularForceField& self) { return gradient_rows(self, true); }
PyObject* gradient_unconstrained(const MolecularForceField& self) { return gradient_rows(self, false); }

// The energy is evaluated first, and its failure returns before the gradient is tried. The
// gradient is requested as constrained, so its rows correspond to gradient() and not to
// gradient_unconstrained().
PyObject* energy_gradient(const MolecularForceField& self) {
  auto e = self.energy();
  if (!e) return result_or_raise(std::move(e));
  auto rows = self.gradient(true);
  if (!rows) return result_or_raise(std::move(rows));
  return to_py(EnergyGradient{*e, std::move(*rows)});
}

PyObject* minimize_with_params_(MolecularForceField& self, const MinimizeParams& params) {
  return result_or_raise(self.minimize_with_params_(params));
}

PyObject* minimize_(MolecularForceField& self, Keyword<uint32_t> max_iterations,
                    Keyword<double> force_tolerance, Keyword<double> energy_tolerance) {
  const auto& d = minimize_defaults();
  // The braces fill the struct by position, so the order must follow its declaration. Both
  // tolerances are doubles, and swapping them would still compile. Calling
  // minimize_(max_iterations=50) runs with 50, 1e-4 and 1e-6.
  const ff::ForceFieldMinimizeParams params{max_iterations.or_else(d.max_iterations),
                                            force_tolerance.or_else(d.force_tolerance),
                                            energy_tolerance.or_else(d.energy_tolerance)};
  return result_or_raise(self.minimize_with_params_(params));
}

constexpr ParamInfo kAtomId{"atom_id", "Zero-based atom index."};

constexpr auto kPosition =
    def<position>(
        "position",
        "Return one atom position as an (x, y, z) tuple in angstroms; invalid indices raise ForceFieldError.",
        kAtomId)
        .reports<ForceFieldError>();
constexpr auto kSetPosition =
    def<set_position_>(
        "set_position_",
        "Replace one evaluator atom position with three finite coordinates in angstroms; invalid input "
        "leaves evaluator positions unchanged.",
        kAtomId, ParamInfo{"position", "Three coordinates in angstroms."})
        .reports<ForceFieldError>();
// positions and fixed_atoms carry no reports<ForceFieldError>(), unlike the other methods of this
// table, because neither has an evaluator failure to pass on.
constexpr auto kPositions = def<positions>("positions",
                                           "Return an independent float64 NumPy array of shape (num_atoms, "
                                           "3), in angstroms and atom-index order. Editing "
                                           "the array does not change the evaluator.");
constexpr auto kSetPositions =
    def<set_positions_>(
        "set_positions_",
        "Replace evaluator coordinates from an array-like of shape (num_atoms, 3). Validate shape, "
        "count and finite values before changing state; the source Molecule is unaffected.",
        ParamInfo{"positions", "Coordinates in angstroms, one row per atom."})
        .reports<ForceFieldError>();
constexpr auto kFixedAtoms = def<fixed_atoms>("fixed_atoms",
                                              "Return the tuple of fixed atom indices. Fixed atoms remain in "
                                              "their current positions during minimization.");
constexpr auto kSetFixedAtoms =
    def<set_fixed_atoms_>(
        "set_fixed_atoms_",
        "Replace the set of fixed atom indices used by subsequent minimization. Invalid indices "
        "raise ForceFieldError without changing the fixed set.",
        ParamInfo{"atom_ids", "Atom indices to hold still."})
        .reports<ForceFieldError>();
constexpr auto kEnergy =
    def<energy>("energy",
                "Evaluate potential energy in kcal/mol at the current evaluator positions; does "
                "not minimize or modify coordinates.")
        .reports<ForceFieldError>();
constexpr auto kGradient =
    def<gradient>(
        "gradient",
        "Return an independent float64 (num_atoms, 3) array of energy derivatives in kcal/(mol angstrom). "
        "Fixed-atom rows are zero; physical force is the negative gradient.")
        .reports<ForceFieldError>();
constexpr auto kGradientUnconstrained =
    def<gradient_unconstrained>(
        "gradient_unconstrained",
        "Full energy derivative as an independent float64 (N, 3) array.\nFixed-atom rows are "
        "not zeroed; the fixed set and positions are unchanged.\nPhysical force is the "
        "negative of this gradient.")
        .reports<ForceFieldError>();
constexpr auto kEnergyGradient =
    def<energy_gradient>(
        "energy_gradient",
        "Return energy and the constrained atom-ordered gradient evaluated at the current positions.")
        .reports<ForceFieldError>();
// The signature shows "..." in place of numbers. An omitted argument arrives as an empty Keyword,
// and minimize_ then takes the value parsed from the field table.
constexpr auto kMinimize =
    def<minimize_>(
        "minimize_",
        "Minimize evaluator positions in place while holding fixed atoms still. Return "
        "ForceFieldMinimizeOutcome with energy and convergence status; the source Molecule is unchanged. "
        "Uses max_iterations, force_tolerance and energy_tolerance.",
        ParamInfo{"max_iterations", "Iteration limit of the minimiser.", "...", true},
        ParamInfo{"force_tolerance", "Gradient convergence tolerance.", "...", true},
        ParamInfo{"energy_tolerance", "Carried with the options; not consulted.", "...", true})
        .reports<ForceFieldError>();
constexpr auto kMinimizeWithParams =
    def<minimize_with_params_>(
        "minimize_with_params_",
        "Minimize evaluator positions in place using ForceFieldMinimizeParams and the current "
        "fixed atom set; return energy and convergence status without changing the source "
        "Molecule." BV_DOC_WITH_PARAMS,
        ParamInfo{"params", "The minimization options."})
        .reports<ForceFieldError>();

// This table is the method list of the MolecularForceField spec below; a def constant missing from
// it is not exposed on the class.
constexpr MethodEntry kEvaluatorMethods[] = {
    method<kPosition>(),       method<kSetPosition>(), method<kPositions>(),
    method<kSetPositions>(),   method<kFixedAtoms>(),  method<kSetFixedAtoms>(),
    method<kEnergy>(),         method<kGradient>(),    method<kGradientUnconstrained>(),
    method<kEnergyGradient>(), method<kMinimize>(),    method<kMinimizeWithParams>(),
};

// ---- result classes ----

double eg_energy(const EnergyGradient& self) { return self.energy; }
Ref eg_gradient(const EnergyGradient& self) { return Ref(rows_array(self.gradient)); }
constexpr GetSetEntry kEnergyGradientGetSet[] = {
    getter<eg_energy>("energy", "Force-field potential energy in kcal/mol."),
    getter<eg_gradient>("gradient",
                        "Independent float64 NumPy array of shape (num_atoms, 3) containing Cartesian energy "
                        "derivatives."),
};

bool outcome_converged(const ff::ForceFieldMinimizeOutcome& self) { return self.converged; }
uint32_t outcome_iterations(const ff::ForceFieldMinimizeOutcome& self) { return self.iterations; }
double outcome_energy(const ff::ForceFieldMinimizeOutcome& self) { return self.energy; }
constexpr GetSetEntry kOutcomeGetSet[] = {
    getter<outcome_converged>("converged", "Whether minimization met its convergence criteria."),
    getter<outcome_iterations>("iterations", "Number of minimization iterations performed."),
    getter<outcome_energy>("energy", "Force-field potential energy in kcal/mol."),
};

// ---- Molecule factories ----

// An MMFF factory failure as an evaluator failure: typing errors are
// Parameterization, builder errors Construction, each with that error
// beneath; a typing that leaves an atom untyped is InvalidParameterization
// naming that atom, with the typing's account beneath; a missing conformer
// reports the requested one in `actual`.
Failure mmff_failure(const ::brevantis::mmff::MmffEvaluatorError& e) {
  using ::brevantis::mmff::MmffEvaluatorError;
  using ::brevantis::mmff::MmffForceFieldError;
  // An evaluator failure already has the common form, so it goes through failure_of with its
  // context values and its cause kept.
  if (const auto* v = std::get_if<MmffEvaluatorError::Evaluator>(&e.var)) return failure_of(*v->_0);
  Failure f{Kind::InvalidParameterization, {}, {}, {}, {}, nullptr};
  if (const auto* invalid = std::get_if<MmffEvaluatorError::InvalidParameterization>(&e.var)) {
    using Untyped = ::brevantis::mmff::MmffMolPropertiesError::UntypedAtom;
    // An atom index is set when the typing error is the untyped-atom case; for other typing errors
    // it stays None. From here on f points into e, so e must stay alive while f is in use, as it
    // does in build_mmff.
    if (const auto* atom = std::get_if<Untyped>(&invalid->_0->var)) f.atom_index = atom->atom_index;
    f.inner = &*invalid->_0;
    return f;
  }
  // With the two alternatives above ruled out, the error is expected to be Setup; std::get throws
  // if it is not. The reference and the pointers taken from it below also refer to storage held by
  // e.
  const MmffForceFieldError& setup = *std::get<MmffEvaluatorError::Setup>(e.var)._0;
  if (const auto* m = std::get_if<MmffForceFieldError::Missing3dConformer>(&setup.var)) {
    // The construction error names the conformer asked for.
    f.kind = Kind::MissingConformer;
    // conf_id is signed, and a negative value names no particular conformer; cast to size_t it
    // would become a huge number. It is left out, so _requested is None, while conf_id 7 is
    // reported as 7.
    if (m->conf_id >= 0) f.actual = static_cast<size_t>(m->conf_id);
    f.inner = &setup;
  } else if (const auto* typing = std::get_if<MmffForceFieldError::MolProperties>(&setup.var)) {
    f.kind = Kind::Parameterization;
    // This points at the typing error itself and not at the setup error around it, so the wrapper
    // does not appear as a link of its own in the Python cause chain.
    f.inner = &*typing->_0;
  } else {
    f.kind = Kind::Construction;
    f.inner = &setup;
  }
  return f;
}

PyObject* new_evaluator(MolecularForceField evaluator) {
  return wrap<MolecularForceField>(std::move(evaluator));
}

// A UFF factory failure carries only its kind and the requested conformer;
// without an error beneath, a missing conformer names its selector.
PyObject* build_uff(const Molecule& self, const ff::uff::UffForceFieldParams& params) {
  auto built = operations::uff_force_field_with_params(self, params);
  if (built) return new_evaluator(std::move(*built));
  // The pointer in f refers to the error inside built, which stays in scope until the exception
  // has been raised.
  const Failure f = failure_of(built.error());
  const bool missing = f.kind == Kind::MissingConformer;
  std::string message = f.message();
  // For conformer_id 7 the text ends in "selector Some(7)", and without a selector in "selector
  // None". When there is an error beneath, its own message is kept.
  if (missing && f.inner == nullptr) {
    message = "no stored 3D conformer for selector ";
    message += params.conformer_id ? "Some(" + std::to_string(*params.conformer_id) + ")" : "None";
  }
  Ref cause;
  // The condition assigns and tests in one step. An empty cause for an existing inner error means
  // the conversion failed, and that Python exception is the one to propagate.
  if (f.inner != nullptr && !(cause = persistent_cause(*f.inner))) return nullptr;
  Ref exc = new_exception(Exc::UffForceFieldError, message);
  // The requested conformer comes from the caller's options and not from the failure record, and
  // it is None for kinds other than MissingConformer. The further context attributes of
  // set_context are not set on this exception.
  if (!exc || !set_kind(exc.get(), f.kind) ||
      !set_attr(exc.get(), "_requested", optional_int(missing ? params.conformer_id : std::nullopt))) {
    return nullptr;
  }
  return raise(with_cause(std::move(exc), std::move(cause)));
}

// An MMFF factory failure is raised as MmffForceFieldError above the same
// failure as a ForceFieldError, which chains the error beneath.
PyObject* build_mmff(const Molecule& self, const MmffBase& params) {
  auto built = operations::mmff_force_field_with_params(self, params);
  if (built) return new_evaluator(std::move(*built));
  const Failure f = mmff_failure(built.error());
  // The same record is used for two exceptions. Python sees MmffForceFieldError, caused by a
  // ForceFieldError with the same message and attributes, caused in turn by the inner error if
  // there is one. The record becomes the cause of the outer exception, so it has to be built
  // first.
  Ref record = failure_exception(Exc::ForceFieldError, f);
  if (!record) return nullptr;
  return raise(persistent_exception(Exc::MmffForceFieldError, f, std::move(record)));
}

PyObject* uff_force_field(const Molecule& self, Keyword<std::optional<uint64_t>> conformer_id,
                          Keyword<double> vdw_threshold, Keyword<bool> ignore_interfragment_interactions) {
  // Omitted keywords are filled from the same defaults that a new UffForceFieldParams starts with,
  // so a call without arguments behaves like uff_force_field_with_params with an unmodified option
  // object.
  const auto& d = uff_force_field_defaults();
  ff::uff::UffForceFieldParams params;
  params.conformer_id = conformer_id.or_else(d.conformer_id);
  params.vdw_threshold = vdw_threshold.or_else(d.vdw_threshold);
  params.ignore_interfragment_interactions =
      ignore_interfragment_interactions.or_else(d.ignore_interfragment_interactions);
  return build_uff(self, params);
}
// The option object is passed as its base type, so both UFF entry points meet in build_uff and
// share its error handling.
PyObject* uff_force_field_with_params(const Molecule& self, const UffFieldParams& params) {
  return build_uff(self, params);
}

PyObject* mmff_force_field(const Molecule& self, Keyword<std::optional<uint64_t>> conformer_id,
                           Keyword<std::string> mmff_variant, Keyword<double> non_bonded_threshold,
                           Keyword<bool> ignore_interfragment_interactions) {
  // The variant string is passed on as given, without a check against the known names here; an
  // unsuitable one has to be refused by the factory that build_mmff calls.
  const auto& d = mmff_force_field_defaults();
  MmffBase params;
  params.conformer_id = conformer_id.or_else(d.conformer_id);
  params.mmff_variant = mmff_variant.or_else(d.mmff_variant);
  params.non_bonded_threshold = non_bonded_threshold.or_else(d.non_bonded_threshold);
  params.ignore_interfragment_interactions =
      ignore_interfragment_interactions.or_else(d.ignore_interfragment_interactions);
  return build_mmff(self, params);
}
PyObject* mmff_force_field_with_params(const Molecule& self, const MmffFieldParams& params) {
  return build_mmff(self, params);
}

#define BV_UFF_FACTORY_DOC                                                                                 \
  "Create an owned persistent UFF evaluator from the selected stored conformer. Later evaluator edits do " \
  "not change "                                                                                            \
  "this molecule."
#define BV_MMFF_FACTORY_DOC                                                                                 \
  "Create an owned persistent MMFF evaluator from the selected stored conformer. Later evaluator edits do " \
  "not "                                                                                                    \
  "change this molecule."

// Shared by the UFF and the MMFF factory, so an edit to this text shows in both signatures.
constexpr ParamInfo kConformerIdKw{"conformer_id", "Stored 3D conformer identifier, or None for the first.",
                                   "...", true};
constexpr ParamInfo kFragmentsKw{"ignore_interfragment_interactions", BV_FRAGMENTS_DOC, "...", true};

constexpr auto kUffForceField =
    def<uff_force_field>("uff_force_field", BV_UFF_FACTORY_DOC, kConformerIdKw,
                         ParamInfo{"vdw_threshold", "UFF van der Waals interaction threshold.", "...", true},
                         kFragmentsKw)
        .reports<ForceFieldError>();
constexpr auto kUffForceFieldWithParams =
    def<uff_force_field_with_params>("uff_force_field_with_params", BV_UFF_FACTORY_DOC BV_DOC_WITH_PARAMS,
                                     ParamInfo{"params", "The persistent UFF evaluator options."})
        .reports<ForceFieldError>();
// The MMFF factories report MmffEvaluatorError, the type their operation returns and mmff_failure
// translates, whereas the UFF factories report ForceFieldError directly.
constexpr auto kMmffForceField =
    def<mmff_force_field>(
        "mmff_force_field", BV_MMFF_FACTORY_DOC, kConformerIdKw,
        ParamInfo{"mmff_variant", "MMFF parameterization variant.", "...", true},
        ParamInfo{"non_bonded_threshold", "MMFF nonbonded interaction threshold.", "...", true}, kFragmentsKw)
        .reports<::brevantis::mmff::MmffEvaluatorError>();
constexpr auto kMmffForceFieldWithParams =
    def<mmff_force_field_with_params>("mmff_force_field_with_params", BV_MMFF_FACTORY_DOC BV_DOC_WITH_PARAMS,
                                      ParamInfo{"params", "The persistent MMFF evaluator options."})
        .reports<::brevantis::mmff::MmffEvaluatorError>();

// These signatures are written out by hand. A new option field needs an entry here as well as in
// its field table, since nothing ties the two together at compile time.
constexpr const char* kMinimizeSignature =
    "ForceFieldMinimizeParams(*, max_iterations=..., force_tolerance=..., energy_tolerance=...)";
constexpr const char* kUffSignature =
    "UffForceFieldParams(*, conformer_id=..., vdw_threshold=..., ignore_interfragment_interactions=...)";
constexpr const char* kMmffSignature =
    "MmffForceFieldParams(*, conformer_id=..., mmff_variant=..., non_bonded_threshold=..., "
    "ignore_interfragment_interactions=...)";

// An option class whose text signature shows "..." for every default.
template <Bound T, const auto& Fields>
ClassSpec persistent_option_class(const char* doc, const char* signature) {
  // The spec is built in the ordinary way and then adjusted: the signature is replaced by the
  // handwritten one, and the flag marks the constructor as declaring its defaults.
  ClassSpec spec = option_class<T, Fields>(doc, "cap-forcefields");
  spec.ctor_signature = signature;
  spec.constructor_declares_defaults = true;
  return spec;
}

}  // namespace

// The extern declarations in forcefield_py.hpp give the array and its count external linkage,
// which const objects at namespace scope lack by default. The count is exported separately because
// an includer sees an array of unknown bound and cannot compute its size.
const MethodEntry kMoleculePersistentForceFieldMethods[] = {
    method<kUffForceField>(), method<kUffForceFieldWithParams>(), method<kMmffForceField>(),
    method<kMmffForceFieldWithParams>()};
const size_t kMoleculePersistentForceFieldMethodCount = std::size(kMoleculePersistentForceFieldMethods);

// release() passes the new reference to the caller. Null means that building the exception failed,
// with that failure pending. As in failure_of, the error must hold the Evaluator alternative.
PyObject* force_field_error_to_pyerr(const ForceFieldError& e) {
  return failure_exception(Exc::ForceFieldError, failure_of(e)).release();
}

}  // namespace persistent_ff

BV_PY_ENUM_CLASS(forcefield::MolecularForceFieldErrorKind, Value, "cap-forcefields");
BV_PY_ENUM_CLASS(persistent_ff::UffParameterErrorKind, Value, "cap-forcefields");

// Defines the two static members for one option class. The what argument must be a string literal,
// because it is joined to the text around it by literal concatenation.
#define BV_PERSISTENT_OPTIONS(Type, Fields, what, signature)                                             \
  ClassSlot Class<Type>::slot;                                                                           \
  const ClassSpec Class<Type>::spec = persistent_ff::persistent_option_class<Type, Fields>(              \
      "Writable configuration for " what                                                                 \
      ".\n\nSet fields in the constructor or assign them afterward. Omitted values use the\ndocumented " \
      "constructor defaults; invalid assignments leave the previous value unchanged.",                   \
      signature);
BV_PERSISTENT_OPTIONS(
    persistent_ff::MinimizeParams, persistent_ff::kMinimizeFields,
    "persistent force-field minimization with iteration, force and energy convergence limits",
    persistent_ff::kMinimizeSignature)
BV_PERSISTENT_OPTIONS(persistent_ff::UffFieldParams, persistent_ff::kUffFields,
                      "persistent UFF evaluator construction", persistent_ff::kUffSignature)
BV_PERSISTENT_OPTIONS(persistent_ff::MmffFieldParams, persistent_ff::kMmffFields,
                      "persistent MMFF evaluator construction", persistent_ff::kMmffSignature)
#undef BV_PERSISTENT_OPTIONS

ClassSlot Class<persistent_ff::EnergyGradient>::slot;
// The lambda lets role and feature be set after class_spec returns while the finished object stays
// const. The empty braces are the method table: this result class exposes properties alone.
const ClassSpec Class<persistent_ff::EnergyGradient>::spec = [] {
  ClassSpec spec = class_spec<persistent_ff::EnergyGradient>(
      "Energy in kcal/mol and an independent atom-ordered float64 gradient array of shape (N, 3).", {},
      persistent_ff::kEnergyGradientGetSet);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<forcefield::ForceFieldMinimizeOutcome>::slot;
const ClassSpec Class<forcefield::ForceFieldMinimizeOutcome>::spec = [] {
  ClassSpec spec = class_spec<forcefield::ForceFieldMinimizeOutcome>(
      "Persistent force-field minimization result containing final energy and convergence status.", {},
      persistent_ff::kOutcomeGetSet);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<forcefield::MolecularForceField>::slot;
const ClassSpec Class<forcefield::MolecularForceField>::spec = [] {
  // No constructor or call signature is passed here; evaluators reach Python through the UFF and
  // MMFF factories, which wrap them in new_evaluator.
  ClassSpec spec = class_spec<forcefield::MolecularForceField>(
      "Owned persistent MMFF/UFF evaluator for interactive coordinate editing.\n\nBuild through "
      "mol.mmff_force_field() or mol.uff_force_field(). Position updates\nand minimize_() change only "
      "evaluator "
      "state, not the source molecule. Gradients\nare energy derivatives; physical force is their negative.",
      persistent_ff::kEvaluatorMethods);
  spec.feature = "cap-forcefields";
  return spec;
}();

int register_persistent_force_fields(PyObject* module) {
  using namespace persistent_ff;
  // Returns -1 at the first step that fails, in line with CPython's status convention. Classes
  // added before a failure are not removed here, so the caller has to treat the module as
  // unusable.
  if (add_classes<MmffFieldParams, UffFieldParams, MinimizeParams, forcefield::MolecularForceFieldErrorKind,
                  EnergyGradient, forcefield::ForceFieldMinimizeOutcome, forcefield::MolecularForceField>(
          module) < 0) {
    return -1;
  }
  for (Exc e : {Exc::ForceFieldError, Exc::MmffForceFieldError, Exc::UffForceFieldError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  // This comes last, after the three exception classes have been added to the module, and its
  // status becomes the status of the whole registration.
  return install_force_field_error_properties();
}

}  // namespace brevantis::py
