// The Morgan option classes and the Molecule methods that compute a Morgan
// fingerprint with one option object or with the defaults.

#include <iterator>
#include <string>

#include "fingerprints/features.hpp"
#include "fingerprints/json/json_metadata.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/fingerprints/pair_classes.hpp"
#include "python/smarts/query_graph_class.hpp"

namespace brevantis::py::fingerprints {

// The patterns of a feature selection: None, or a sequence of query graphs
// held as references until the selection copies them.
struct FeaturePatternRefs {
  // No value means that None was passed or the argument was left out. An empty sequence is a value
  // with zero entries, and atom_features treats the two differently.
  std::optional<std::vector<Ref>> items;
};

}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

// A new feature selection, or nullptr with the exception set; in this
// namespace so that the binding's result conversion finds its `to_py`.
struct MorganFeatureSelection {
  // A reference that the holder of this struct must pass on, or null when an exception is already
  // set.
  PyObject* object;
};
// Hands the pointer over as it is, without a new reference, so a null reaches Python as the
// pending exception.
inline PyObject* to_py(MorganFeatureSelection s) { return s.object; }

// Converts in two steps: convert checks the items and collects references to them, and get then
// moves the collection into the call. The graphs themselves are not read until atom_features
// copies them.
template <>
struct Arg<fingerprints::FeaturePatternRefs> {
  using holder = fingerprints::FeaturePatternRefs;
  static constexpr const char* type_text = "typing.Optional[typing.Sequence[QueryGraph]]";
  static bool convert(PyObject* o, holder& out) {
    if (o == Py_None) return true;
    // str and bytes pass PySequence_Check, so they are refused by name. Sets and generators fail
    // that check and get the same message.
    if (PyUnicode_Check(o) || PyBytes_Check(o) || !PySequence_Check(o)) return not_instance(o, "Sequence");
    // A list or tuple comes back as itself with a new reference; another sequence is first copied
    // into a list. On null the exception has already been set by Python.
    Ref seq(PySequence_Fast(o, "expected a sequence"));
    if (!seq) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    // This array belongs to seq, so seq has to stay alive until the loop has ended.
    PyObject** items = PySequence_Fast_ITEMS(seq.get());
    std::vector<Ref> refs;
    refs.reserve(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      // A false answer can mean that the check itself failed. The pending exception is then kept,
      // and the message about the wrong type is used only when there is none.
      if (!is_instance<model::query::QueryGraph>(items[i])) {
        if (PyErr_Occurred()) return false;
        return not_instance(items[i], Class<model::query::QueryGraph>::name);
      }
      // The item needs a Ref of its own, because seq is dropped when this function returns while
      // the graphs are used later.
      refs.push_back(Ref::borrow(items[i]));
    }
    // Stored only after each item has passed, so a refused sequence leaves the holder as it was.
    out.items = std::move(refs);
    return true;
  }
  // The argument may be left out. The holder then has no items, which is the same state that None
  // leaves.
  static bool absent(holder&) { return true; }
  // The references are moved out, so the holder is spent after one call.
  static fingerprints::FeaturePatternRefs get(holder& h) { return std::move(h); }
};
// To the binding, a MorganFeatureSelection looks like an AtomInvariantsSelection, because that is
// the class of the object it carries. This specialization and the next keep the wrapper struct out
// of what Python users see.
template <>
struct ResultType<MorganFeatureSelection> : ResultType<::brevantis::fingerprints::morgan::AtomInvariantsSelection> {
};
template <>
struct ResultFacts<MorganFeatureSelection> : ResultFacts<::brevantis::fingerprints::morgan::AtomInvariantsSelection> {
};

}  // namespace brevantis::py

namespace brevantis::py::fingerprints {
namespace {

namespace fp = ::brevantis::fingerprints;
using fp::morgan::MorganFingerprintParams;
using fp::morgan::MorganInvariants;
using fp::morgan::MorganParams;
using operations::Molecule;

constexpr const char* kIncludeChiralityDoc = "Whether stereochemical information contributes to fingerprint features.";

// The second text of a field is its default as shown to Python users. It is plain text, so it has
// to be kept in step with the default in MorganParams by hand. count_bounds is a nested field and
// gives no such text.
constexpr OptionField<MorganParams> kMorganParamsFields[] = {
    field<&MorganParams::radius>("radius", "3", "Morgan environment radius, measured in graph bonds."),
    field<&MorganParams::include_chirality>("include_chirality", "False", kIncludeChiralityDoc),
    field<&MorganParams::use_bond_types>("use_bond_types", "True",
                                         "Whether bond types contribute to fingerprint invariants."),
    field<&MorganParams::include_ring_membership>(
        "include_ring_membership", "True", "Whether ring membership contributes to Morgan connectivity invariants."),
    field<&MorganParams::only_nonzero_invariants>(
        "only_nonzero_invariants", "False", "Whether atoms with zero invariants are excluded as environment centers."),
    field<&MorganParams::include_redundant_environments>("include_redundant_environments", "False",
                                                         "Whether redundant Morgan environments are retained."),
    field<&MorganParams::fp_size>("fp_size", "2048", "Number of bins/bits in the folded fingerprint."),
    field<&MorganParams::count_simulation>("count_simulation", "False",
                                           "Whether occurrence counts are represented using threshold bits."),
    nested_field<&MorganParams::count_bounds>("count_bounds", "Occurrence-count thresholds used by count simulation."),
    field<&MorganParams::bits_per_feature>("bits_per_feature", "1",
                                           "Number of hashed bit positions generated per feature."),
};

// generator and invariants are nested fields: they hold values with a class of their own and are
// described without a default text. The four index and invariant lists default to None, which is
// not the same as an empty list.
constexpr OptionField<MorganFingerprintParams> kMorganFingerprintParamsFields[] = {
    nested_field<&MorganFingerprintParams::generator>(
        "generator", "Fingerprint generator configuration; nested edits update the parent parameter object."),
    field<&MorganFingerprintParams::from_atoms>(
        "from_atoms", "None", "Atom indices used as fingerprint starting centers; an omitted list uses all eligible atoms."),
    field<&MorganFingerprintParams::ignore_atoms>("ignore_atoms", "None",
                                                  "Atom indices excluded from fingerprint feature enumeration."),
    field<&MorganFingerprintParams::custom_atom_invariants>(
        "custom_atom_invariants", "None", "Caller-supplied atom invariants in atom-index order."),
    field<&MorganFingerprintParams::custom_bond_invariants>(
        "custom_bond_invariants", "None", "Caller-supplied bond invariants in bond-index order."),
    field<&MorganFingerprintParams::conformer_id>(
        "conformer_id", "...",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
    nested_field<&MorganFingerprintParams::invariants>(
        "invariants", "Morgan atom-invariant selection, such as connectivity or feature invariants."),
};

std::string params_to_json(const MorganParams& self) { return fp::json::morgan_params_json(self); }
// self is const, so the update goes into a new value and the original is unchanged even when the
// JSON is refused. The error is returned as a MetadataError, without the as_run step that the
// generator's functions use.
std::expected<MorganParams, fp::json::MetadataError> params_with_json(const MorganParams& self, std::string_view json) {
  return fp::json::morgan_params_with_json(self, json);
}
constexpr auto kParamsToJson = def<params_to_json>("to_json", "Return a JSON string containing this configuration.");
constexpr auto kParamsWithJson = def<params_with_json>(
    "with_json",
    "Return an independent configuration updated from the supplied JSON text; invalid JSON/options raise an error.",
    ParamInfo{"json", "The JSON arguments object."});
std::string params_info(const MorganParams& self) { return fp::morgan::info_string(self); }
constexpr auto kParamsInfo = def<params_info>("info_string", "Return a readable description of the generator settings.");
// Takes the place of the method table from option_class when the spec is built below, so the
// generated replace method is listed here together with the three written by hand.
const MethodEntry kMorganParamsMethods[] = {ConfigurationReplace<MorganParams, kMorganParamsFields>::kMethods[0],
                                            method<kParamsInfo>(), method<kParamsToJson>(), method<kParamsWithJson>()};

MorganInvariants connectivity() { return MorganInvariants::Connectivity; }
MorganInvariants features() { return MorganInvariants::Features; }
constexpr auto kConnectivity =
    def_static<connectivity>("connectivity", "Select atom invariants based on chemical graph connectivity.");
constexpr auto kFeatures = def_static<features>(
    "features", "Select pharmacophore/chemical-feature atom invariants for Morgan fingerprinting.");
constexpr MethodEntry kInvariantsMethods[] = {method<kConnectivity>(), method<kFeatures>()};
// Equal by form; unhashable, since equality is by value.
const PyType_Slot kInvariantsSlots[] = {
    {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<MorganInvariants>)}};

using fp::morgan::AtomInvariantsKind;
using fp::morgan::AtomInvariantsSelection;

// Like the two functions after it, this sets the kind and just the members that go with that kind;
// the others keep their defaults.
AtomInvariantsSelection atom_connectivity(Default<bool, true> include_ring_membership) {
  AtomInvariantsSelection s;
  s.kind = AtomInvariantsKind::Connectivity;
  s.includeRingMembership = include_ring_membership;
  return s;
}
// The given graphs are copied: later changes to them do not reach the
// selection. A graph held by a writer ends the call with the borrow's own
// error, which names no argument.
MorganFeatureSelection atom_features(FeaturePatternRefs patterns) {
  AtomInvariantsSelection s;
  s.kind = AtomInvariantsKind::Features;
  // With None, featurePatterns is left at its default, which stands for the built-in patterns. An
  // empty sequence does enter this branch and compiles zero patterns, so it does not select the
  // built-in ones.
  if (patterns.items) {
    std::vector<model::query::QueryGraph> copies;
    copies.reserve(patterns.items->size());
    for (const Ref& item : *patterns.items) {
      auto* graph = as_native<model::query::QueryGraph>(item.get());
      // The guard belongs to one turn of the loop, so a graph is borrowed just while it is copied.
      // If the same graph is listed twice, it is borrowed twice in turn and gives two patterns.
      BorrowGuard guard;
      // The failed borrow has set the exception, and the null object carries it through to_py.
      // This is why the function returns MorganFeatureSelection and not a plain selection.
      if (!guard.acquire_shared(graph->borrow)) return {nullptr};
      copies.push_back(graph->value);
    }
    // Compiling works on the copies, after the last borrow has ended. The order of the sequence is
    // kept: with three graphs, the second one is the second pattern.
    s.featurePatterns = fp::invariants::compile_patterns(copies);
  }
  // The selection is wrapped here and not by the binding, since the return type already carries a
  // finished Python object.
  return {wrap(std::move(s))};
}
// Copies the two flags out of the generator, so the selection keeps no link to it and later
// changes to the generator do not reach the selection.
AtomInvariantsSelection atom_pair(const fp::AtomPairAtomInvGenerator& generator) {
  AtomInvariantsSelection s;
  s.kind = AtomInvariantsKind::AtomPair;
  s.includeChirality = generator.includeChirality;
  s.topologicalTorsionCorrection = generator.topologicalTorsionCorrection;
  return s;
}
// The flag has no keyword-only mark here, so connectivity(False) works as well as naming it. The
// bond-invariant and generator constructors do require names.
constexpr auto kAtomConnectivity = def_static<atom_connectivity>(
    "connectivity", "Select atom invariants based on chemical graph connectivity.",
    ParamInfo{"include_ring_membership", "Whether ring membership contributes to the invariants.", "True"});
constexpr auto kAtomFeatures = def_static<atom_features>(
    "features", "Select pharmacophore/chemical-feature atom invariants for Morgan fingerprinting.",
    ParamInfo{"patterns", "Query graphs, one per feature bit; None means the built-in feature patterns.", "None"});
constexpr auto kAtomPair = def_static<atom_pair>(
    "atom_pair", "Select atom-pair atom-code invariants with the requested chirality setting.",
    ParamInfo{"generator", "The atom-code settings (an AtomPairAtomInvariantsGenerator)."});
constexpr MethodEntry kAtomInvariantsMethods[] = {method<kAtomConnectivity>(), method<kAtomFeatures>(),
                                                  method<kAtomPair>()};

// The run checks the caller's atom indices itself; the collector is the
// caller's own storage, written in place.
template <auto Op>
auto run(const Molecule& self, const MorganFingerprintParams& params, CollectorArg out) {
  // out.value is null when no collector was given. The return type is whatever Op returns, so the
  // four wrappers below each keep the result type of their own operation.
  return Op(self, params, out.value);
}

auto with_params(const Molecule& self, const MorganFingerprintParams& params, CollectorArg out) {
  return run<operations::fingerprint_morgan_with_params>(self, params, out);
}
auto count_with_params(const Molecule& self, const MorganFingerprintParams& params, CollectorArg out) {
  return run<operations::fingerprint_morgan_count_with_params>(self, params, out);
}
auto sparse_with_params(const Molecule& self, const MorganFingerprintParams& params, CollectorArg out) {
  return run<operations::fingerprint_morgan_sparse_with_params>(self, params, out);
}
auto sparse_count_with_params(const Molecule& self, const MorganFingerprintParams& params, CollectorArg out) {
  return run<operations::fingerprint_morgan_sparse_count_with_params>(self, params, out);
}
// The empty braces stand for default-constructed options, so these four short forms run the same
// operations as the four wrappers above, with no option set by the caller and no collector.
auto plain(const Molecule& self) { return operations::fingerprint_morgan_with_params(self, {}); }
auto count(const Molecule& self) { return operations::fingerprint_morgan_count_with_params(self, {}); }
auto sparse(const Molecule& self) { return operations::fingerprint_morgan_sparse_with_params(self, {}); }
auto sparse_count(const Molecule& self) { return operations::fingerprint_morgan_sparse_count_with_params(self, {}); }

// Names the two parameters after self in the order in which the four wrappers take them. Neither
// is keyword-only, so the order is part of the Python interface.
#define BV_MORGAN_PARAMS                                  \
  ParamInfo{"params", "The Morgan fingerprint options."}, \
      ParamInfo{"additional_output", "Collector of per-bit information filled in place, or None."}
// The last argument closes the sentence with a full stop; the generator methods put their own
// ending in that place.
#define BV_MORGAN_DOC(output) BV_DOC_FINGERPRINT("morgan", output, ".")

constexpr auto kPlain = def<plain>("fingerprint_morgan", BV_MORGAN_DOC(BV_FP_BITS));
constexpr auto kCount = def<count>("fingerprint_morgan_count", BV_MORGAN_DOC(BV_FP_COUNTS));
constexpr auto kSparse = def<sparse>("fingerprint_morgan_sparse", BV_MORGAN_DOC(BV_FP_SPARSE));
constexpr auto kSparseCount = def<sparse_count>("fingerprint_morgan_sparse_count", BV_MORGAN_DOC(BV_FP_SPARSE_COUNTS));
constexpr auto kWithParams =
    def<with_params>("fingerprint_morgan_with_params", BV_MORGAN_DOC(BV_FP_BITS), BV_MORGAN_PARAMS);
constexpr auto kCountWithParams =
    def<count_with_params>("fingerprint_morgan_count_with_params", BV_MORGAN_DOC(BV_FP_COUNTS), BV_MORGAN_PARAMS);
constexpr auto kSparseWithParams =
    def<sparse_with_params>("fingerprint_morgan_sparse_with_params", BV_MORGAN_DOC(BV_FP_SPARSE), BV_MORGAN_PARAMS);
constexpr auto kSparseCountWithParams = def<sparse_count_with_params>(
    "fingerprint_morgan_sparse_count_with_params", BV_MORGAN_DOC(BV_FP_SPARSE_COUNTS), BV_MORGAN_PARAMS);

}  // namespace

// The four forms without options come first, then the four that take them. A new entry above has
// no effect in Python until it is listed here. The table stands outside the unnamed namespace
// because the header declares it for other files.
const MethodEntry kMoleculeFingerprintMethods[] = {
    method<kPlain>(),       method<kCount>(),           method<kSparse>(),          method<kSparseCount>(),
    method<kWithParams>(),  method<kCountWithParams>(), method<kSparseWithParams>(), method<kSparseCountWithParams>(),
};
const size_t kMoleculeFingerprintMethodCount = std::size(kMoleculeFingerprintMethods);

}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

using namespace fingerprints;

ClassSlot Class<::brevantis::fingerprints::morgan::MorganInvariants>::slot;
// A selection handed to a parameter class, not a value of its own.
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganInvariants>::spec = [] {
  // No constructor is given; a value comes from the static methods connectivity and features.
  ClassSpec spec = class_spec<::brevantis::fingerprints::morgan::MorganInvariants>(
      "A detached Morgan atom-invariant selection, interpreted by the native configuration that owns it.",
      kInvariantsMethods, {}, {}, kInvariantsSlots);
  // The role is not an argument of class_spec, so it is set on the local copy before the const
  // member is initialized from it.
  spec.role = ClassRole::ParameterSelector;
  return spec;
}();

ClassSlot Class<::brevantis::fingerprints::morgan::AtomInvariantsSelection>::slot;
// No constructor here either: a selection is made by connectivity, features or atom_pair, and each
// of them sets the kind that belongs to it.
const ClassSpec Class<::brevantis::fingerprints::morgan::AtomInvariantsSelection>::spec =
    class_spec<::brevantis::fingerprints::morgan::AtomInvariantsSelection>(
        "Immutable, independently captured atom-invariant provider configuration.", kAtomInvariantsMethods);

ClassSlot Class<::brevantis::fingerprints::morgan::MorganParams>::slot;
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganParams>::spec = [] {
  ClassSpec spec = option_class<::brevantis::fingerprints::morgan::MorganParams, kMorganParamsFields>(
      BV_DOC_OPTIONS("Morgan fingerprint generation"));
  // Replaces the table from option_class; without this line the two JSON methods and info_string
  // would be missing from the class.
  spec.methods = kMorganParamsMethods;
  return spec;
}();

ClassSlot Class<::brevantis::fingerprints::morgan::MorganFingerprintParams>::slot;
// This class adds no methods of its own, so the spec from option_class is used unchanged and no
// table has to be swapped in.
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganFingerprintParams>::spec =
    option_class<::brevantis::fingerprints::morgan::MorganFingerprintParams, kMorganFingerprintParamsFields>(
        "Owned call options; optional empty vectors retain their source meaning.");

}  // namespace brevantis::py
