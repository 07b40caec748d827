// The atom-pair and topological-torsion option classes and the Molecule
// methods that compute those fingerprints with one option object or with
// the defaults, including the older torsion forms.

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "elements/element.hpp"
#include "fingerprints/atom_pair_codes.hpp"
#include "fingerprints/atom_pairs/atom_pair.hpp"
#include "fingerprints/json/json_metadata.hpp"
#include "fingerprints/torsions/torsion.hpp"
#include "fingerprints/torsions/torsion_legacy.hpp"
#include "operations/fingerprints/ops_atom_code.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/fingerprints/pair_classes.hpp"

namespace brevantis::py::fingerprints {
namespace {

namespace fp = ::brevantis::fingerprints;
using fp::AtomPairAtomInvGenerator;
using fp::atom_pairs::AtomPairFingerprintParams;
using fp::atom_pairs::AtomPairParams;
using fp::torsions::LegacyTopologicalTorsionParams;
using fp::torsions::TopologicalTorsionFingerprintParams;
using fp::torsions::TopologicalTorsionParams;
using operations::Molecule;

// Used by the count_bounds entry of both the atom-pair and the torsion option tables below, so the
// two properties show the same text in Python. The legacy torsion table has no such entry.
constexpr const char* kCountBoundsDoc = "Occurrence-count thresholds used by count simulation.";

// Each entry ties a native member to its Python name, its default and its help text. The default
// is written out as Python text, not read from the struct, so a change to the member's initial
// value has to be repeated here.
constexpr OptionField<AtomPairAtomInvGenerator> kAtomInvFields[] = {
    field<&AtomPairAtomInvGenerator::includeChirality>(
        "include_chirality", "False",
        "Whether stereochemical information contributes to fingerprint features."),
    field<&AtomPairAtomInvGenerator::topologicalTorsionCorrection>(
        "topological_torsion_correction", "False",
        "Whether atom-pair atom codes include the topological-torsion branch correction."),
};

// count_bounds goes through nested_field, which takes no default text, while the plain values go
// through field with one. option_class receives this table as a template argument further down, so
// it has to stay a constant with static storage.
constexpr OptionField<AtomPairParams> kAtomPairParamsFields[] = {
    field<&AtomPairParams::min_distance>("min_distance", "1",
                                         "Minimum atom-pair separation included in fingerprinting."),
    field<&AtomPairParams::max_distance>(
        "max_distance", "30", "Maximum separation for atom-pair fingerprints or MCS coordinate matching."),
    field<&AtomPairParams::include_chirality>(
        "include_chirality", "False",
        "Whether stereochemical information contributes to fingerprint features."),
    field<&AtomPairParams::use_2d>(
        "use_2d", "True",
        "Whether atom-pair distances are graph distances rather than 3D geometric distances."),
    field<&AtomPairParams::count_simulation>(
        "count_simulation", "True", "Whether occurrence counts are represented using threshold bits."),
    field<&AtomPairParams::fp_size>("fp_size", "2048", "Number of bins/bits in the folded fingerprint."),
    field<&AtomPairParams::bits_per_feature>("bits_per_feature", "1",
                                             "Number of hashed bit positions generated per feature."),
    nested_field<&AtomPairParams::count_bounds>("count_bounds", kCountBoundsDoc),
};

// Eight entries come out of the shared template: the generator, the five call selection fields,
// the atom-invariant generator and the legacy stereo flag. The type is left to auto because the
// length follows from the joined pieces, so a field added to the template in the header also turns
// up in the torsion record.
constexpr auto kAtomPairFingerprintParamsFields =
    atom_code_params_fields<AtomPairFingerprintParams, kCallFieldDocs>();

// Seven entries against the atom-pair table's eight: the distance limits and the 2D switch give
// way to the path length and the shortest-path filter. The texts of the default values are kept by
// hand here as well.
constexpr OptionField<TopologicalTorsionParams> kTorsionParamsFields[] = {
    field<&TopologicalTorsionParams::torsion_atom_count>("torsion_atom_count", "4",
                                                         "Number of atoms in each topological torsion path."),
    field<&TopologicalTorsionParams::only_shortest_paths>(
        "only_shortest_paths", "False",
        "Whether only torsion paths that are shortest between their endpoints are retained."),
    field<&TopologicalTorsionParams::include_chirality>(
        "include_chirality", "False",
        "Whether stereochemical information contributes to fingerprint features."),
    field<&TopologicalTorsionParams::count_simulation>(
        "count_simulation", "True", "Whether occurrence counts are represented using threshold bits."),
    field<&TopologicalTorsionParams::fp_size>("fp_size", "2048",
                                              "Number of bins/bits in the folded fingerprint."),
    field<&TopologicalTorsionParams::bits_per_feature>(
        "bits_per_feature", "1", "Number of hashed bit positions generated per feature."),
    nested_field<&TopologicalTorsionParams::count_bounds>("count_bounds", kCountBoundsDoc),
};

// Same template and same documentation set as the atom-pair record, so the two classes offer the
// same field names and differ in the native type and its generator.
constexpr auto kTorsionFingerprintParamsFields =
    atom_code_params_fields<TopologicalTorsionFingerprintParams, kCallFieldDocs>();

// The order matters beyond display: the documentation of the static constructor below picks texts
// from this table by position, 0 to 3 for the numeric settings and 6 for the custom invariants. A
// field inserted in the middle shifts those positions and attaches the wrong text without a
// compile error.
constexpr OptionField<LegacyTopologicalTorsionParams> kLegacyTorsionParamsFields[] = {
    field<&LegacyTopologicalTorsionParams::torsion_atom_count>(
        "torsion_atom_count", "4", "Number of atoms in each topological torsion path."),
    field<&LegacyTopologicalTorsionParams::include_chirality>(
        "include_chirality", "False",
        "Whether stereochemical information contributes to fingerprint features."),
    field<&LegacyTopologicalTorsionParams::fp_size>("fp_size", "2048",
                                                    "Number of bins/bits in the folded fingerprint."),
    field<&LegacyTopologicalTorsionParams::bits_per_entry>(
        "bits_per_entry", "4", "Number of hashed bits generated per torsion entry."),
    field<&LegacyTopologicalTorsionParams::from_atoms>("from_atoms", "None", kCallFieldDocs.from_atoms),
    field<&LegacyTopologicalTorsionParams::ignore_atoms>("ignore_atoms", "None", kCallFieldDocs.ignore_atoms),
    field<&LegacyTopologicalTorsionParams::custom_atom_invariants>(
        "custom_atom_invariants", "None", "Caller-supplied atom invariants in atom-index order."),
};

using IndexList = std::optional<std::vector<uint32_t>>;
// One constant instance supplies the defaults of the constructor's arguments, so they follow the
// struct's own initial values. It must be constexpr because its members are used as template
// arguments of Default, and a constexpr object cannot keep heap memory, so the struct must not
// start out with filled lists.
constexpr LegacyTopologicalTorsionParams kLegacyDefaults{};
// Always the class itself, whatever class it is called through.
LegacyTopologicalTorsionParams new_legacy_torsion_params(
    Default<uint32_t, kLegacyDefaults.torsion_atom_count> torsion_atom_count,
    Default<bool, kLegacyDefaults.include_chirality> include_chirality,
    Default<uint32_t, kLegacyDefaults.fp_size> fp_size,
    Default<uint32_t, kLegacyDefaults.bits_per_entry> bits_per_entry, IndexList from_atoms,
    IndexList ignore_atoms, IndexList custom_atom_invariants) {
  // Starts from the struct's initial values, so a member that is not among the seven arguments
  // keeps its own default.
  LegacyTopologicalTorsionParams p;
  p.torsion_atom_count = torsion_atom_count;
  p.include_chirality = include_chirality;
  p.fp_size = fp_size;
  p.bits_per_entry = bits_per_entry;
  // The three lists arrive by value and are moved in, so the record owns them without another
  // copy. An absent list stays nullopt and is thus kept apart from a list that is present but
  // empty.
  p.from_atoms = std::move(from_atoms);
  p.ignore_atoms = std::move(ignore_atoms);
  p.custom_atom_invariants = std::move(custom_atom_invariants);
  return p;
}
// The values used for omitted arguments come from the Default types of the function, while the
// texts "4", "False", "2048" and "4" are what the signature shows. The two sets are separate and
// have to be changed together. The ParamInfo entries follow the order of the function's
// parameters.
constexpr auto kNewLegacy = def_static<new_legacy_torsion_params>(
    "new",
    "Configure topological-torsion vector entry points; omitted fields use the defaults shown in the "
    "signature.",
    ParamInfo{"torsion_atom_count", kLegacyTorsionParamsFields[0].doc, "4", true},
    ParamInfo{"include_chirality", kLegacyTorsionParamsFields[1].doc, "False", true},
    ParamInfo{"fp_size", kLegacyTorsionParamsFields[2].doc, "2048", true},
    ParamInfo{"bits_per_entry", kLegacyTorsionParamsFields[3].doc, "4", true},
    ParamInfo{"from_atoms", kCallFieldDocs.from_atoms, "None", true},
    ParamInfo{"ignore_atoms", kCallFieldDocs.ignore_atoms, "None", true},
    ParamInfo{"custom_atom_invariants", kLegacyTorsionParamsFields[6].doc, "None", true});
// This list is later assigned over the methods that option_class put in the spec, so the replace
// entry is taken from ConfigurationReplace and named again here. Leaving it out would drop it from
// the class; the static constructor is the one addition.
const MethodEntry kLegacyTorsionParamsMethods[] = {
    ConfigurationReplace<LegacyTopologicalTorsionParams, kLegacyTorsionParamsFields>::kMethods[0],
    method<kNewLegacy>()};

// The three texts here are shared by the setting classes below, so that the same method reads the
// same on each. The atom-invariant generator uses the first two, as it has no with_json.
constexpr const char* kInfoStringDoc = "Return a readable description of the generator settings.";
constexpr const char* kToJsonDoc = "Return a JSON string containing this configuration.";
constexpr const char* kWithJsonDoc =
    "Return an independent configuration updated from the supplied JSON text; invalid JSON/options raise an "
    "error.";

std::string atom_inv_info(const AtomPairAtomInvGenerator& self) { return fp::info_string(self); }
std::string atom_inv_to_json(const AtomPairAtomInvGenerator& self) {
  return fp::json::atom_code_generator_json(self);
}
constexpr auto kAtomInvInfo = def<atom_inv_info>("info_string", kInfoStringDoc);
constexpr auto kAtomInvToJson = def<atom_inv_to_json>("to_json", kToJsonDoc);
const MethodEntry kAtomInvMethods[] = {
    ConfigurationReplace<AtomPairAtomInvGenerator, kAtomInvFields>::kMethods[0], method<kAtomInvInfo>(),
    method<kAtomInvToJson>()};
// This is a raw type slot and not a method made with def, so it receives the bare Python object
// and must find the native value and take the borrow itself. The result is the class name with the
// info string in parentheses.
PyObject* atom_inv_repr(PyObject* self) {
  auto* native = as_native<AtomPairAtomInvGenerator>(self);
  BorrowGuard guard;
  // The shared borrow is held until the guard goes out of scope, which is after the text has been
  // built from the native value. Returning nullptr is how a slot reports to Python that the call
  // failed.
  if (!guard.acquire_shared(native->borrow)) return nullptr;
  return to_py("AtomPairAtomInvariantsGenerator(" + fp::info_string(native->value) + ")");
}
// PyType_Slot stores functions as void*, so the compiler no longer checks the signature after the
// cast. The function has to keep the form that Py_tp_repr expects: one PyObject* in, a new
// reference or nullptr out.
const PyType_Slot kAtomInvSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(atom_inv_repr)}};

std::string ap_params_info(const AtomPairParams& self) { return fp::atom_pairs::info_string(self); }
std::string ap_params_to_json(const AtomPairParams& self) { return fp::json::atom_pair_params_json(self); }
// The receiver is const and is not changed; the updated settings come back as a new record. A
// rejected text comes back as a MetadataError inside the expected value, so this wrapper has no
// failure path of its own.
std::expected<AtomPairParams, fp::json::MetadataError> ap_params_with_json(const AtomPairParams& self,
                                                                           std::string_view json) {
  return fp::json::atom_pair_params_with_json(self, json);
}
constexpr auto kApParamsInfo = def<ap_params_info>("info_string", kInfoStringDoc);
constexpr auto kApParamsToJson = def<ap_params_to_json>("to_json", kToJsonDoc);
constexpr auto kApParamsWithJson =
    def<ap_params_with_json>("with_json", kWithJsonDoc, ParamInfo{"json", "The JSON arguments object."});
// As with the other method lists here, the replace entry leads because the list takes the place of
// the one from option_class. A new method needs both its def constant and an entry here before
// Python can call it.
const MethodEntry kAtomPairParamsMethods[] = {
    ConfigurationReplace<AtomPairParams, kAtomPairParamsFields>::kMethods[0], method<kApParamsInfo>(),
    method<kApParamsToJson>(), method<kApParamsWithJson>()};

std::string torsion_params_to_json(const TopologicalTorsionParams& self) {
  return fp::json::torsion_params_json(self);
}
// Torsion counterpart of the atom-pair with_json: self serves as the starting point and stays as
// it was, and the caller receives either a separate record or the error value.
std::expected<TopologicalTorsionParams, fp::json::MetadataError> torsion_params_with_json(
    const TopologicalTorsionParams& self, std::string_view json) {
  return fp::json::torsion_params_with_json(self, json);
}
std::string torsion_params_info(const TopologicalTorsionParams& self) {
  return fp::torsions::info_string(self);
}
constexpr auto kTorsionParamsInfo = def<torsion_params_info>("info_string", kInfoStringDoc);
constexpr auto kTorsionParamsToJson = def<torsion_params_to_json>("to_json", kToJsonDoc);
constexpr auto kTorsionParamsWithJson =
    def<torsion_params_with_json>("with_json", kWithJsonDoc, ParamInfo{"json", "The JSON arguments object."});
const MethodEntry kTorsionParamsMethods[] = {
    ConfigurationReplace<TopologicalTorsionParams, kTorsionParamsFields>::kMethods[0],
    method<kTorsionParamsInfo>(), method<kTorsionParamsToJson>(), method<kTorsionParamsWithJson>()};

// The native operation is a template argument, so each wrapper below names its function at compile
// time and auto passes on whatever result type that function has. For example,
// run<fingerprint_atom_pair>(self, params, out) becomes
// fingerprint_atom_pair(fingerprint_source(self), params, out.value).
template <auto Op, class Params>
auto run(const Molecule& self, const Params& params, CollectorArg out) {
  return Op(operations::fingerprint_source(self), params, out.value);
}

// The four atom-pair wrappers with options share one signature and differ in the operation handed
// to run: folded bits, folded counts, sparse bits and sparse counts. The collector argument is
// passed on so that the operation can fill it in place.
auto ap_with_params(const Molecule& self, const AtomPairFingerprintParams& params, CollectorArg out) {
  return run<fp::atom_pairs::fingerprint_atom_pair>(self, params, out);
}
auto ap_count_with_params(const Molecule& self, const AtomPairFingerprintParams& params, CollectorArg out) {
  return run<fp::atom_pairs::fingerprint_atom_pair_count>(self, params, out);
}
auto ap_sparse_with_params(const Molecule& self, const AtomPairFingerprintParams& params, CollectorArg out) {
  return run<fp::atom_pairs::fingerprint_atom_pair_sparse>(self, params, out);
}
auto ap_sparse_count_with_params(const Molecule& self, const AtomPairFingerprintParams& params,
                                 CollectorArg out) {
  return run<fp::atom_pairs::fingerprint_atom_pair_sparse_count>(self, params, out);
}
// The empty braces build an options record with its initial values, and no collector is passed.
// The default forms therefore have no way to return per-bit information; a caller who wants it has
// to use the matching form with params, if need be with an unchanged options object.
auto ap(const Molecule& self) {
  return fp::atom_pairs::fingerprint_atom_pair(operations::fingerprint_source(self), {});
}
auto ap_count(const Molecule& self) {
  return fp::atom_pairs::fingerprint_atom_pair_count(operations::fingerprint_source(self), {});
}
auto ap_sparse(const Molecule& self) {
  return fp::atom_pairs::fingerprint_atom_pair_sparse(operations::fingerprint_source(self), {});
}
auto ap_sparse_count(const Molecule& self) {
  return fp::atom_pairs::fingerprint_atom_pair_sparse_count(operations::fingerprint_source(self), {});
}

// The torsion wrappers mirror the atom-pair ones, again through run. The options type is
// different, so an atom-pair record cannot be handed to a torsion operation by mistake.
auto tt_with_params(const Molecule& self, const TopologicalTorsionFingerprintParams& params,
                    CollectorArg out) {
  return run<fp::torsions::fingerprint_topological_torsion>(self, params, out);
}
auto tt_count_with_params(const Molecule& self, const TopologicalTorsionFingerprintParams& params,
                          CollectorArg out) {
  return run<fp::torsions::fingerprint_topological_torsion_count>(self, params, out);
}
auto tt_sparse_with_params(const Molecule& self, const TopologicalTorsionFingerprintParams& params,
                           CollectorArg out) {
  return run<fp::torsions::fingerprint_topological_torsion_sparse>(self, params, out);
}
auto tt_sparse_count_with_params(const Molecule& self, const TopologicalTorsionFingerprintParams& params,
                                 CollectorArg out) {
  return run<fp::torsions::fingerprint_topological_torsion_sparse_count>(self, params, out);
}
// Default form of the torsion fingerprint, built like the atom-pair one: a freshly initialised
// options record and no collector.
auto tt(const Molecule& self) {
  return fp::torsions::fingerprint_topological_torsion(operations::fingerprint_source(self), {});
}
auto tt_count(const Molecule& self) {
  return fp::torsions::fingerprint_topological_torsion_count(operations::fingerprint_source(self), {});
}
auto tt_sparse(const Molecule& self) {
  return fp::torsions::fingerprint_topological_torsion_sparse(operations::fingerprint_source(self), {});
}
auto tt_sparse_count(const Molecule& self) {
  return fp::torsions::fingerprint_topological_torsion_sparse_count(operations::fingerprint_source(self), {});
}

// The older torsion operations take no collector, so they are called directly and not through run.
// The family has three forms, bits, counts and sparse counts, with no sparse bit form.
auto legacy_with_params(const Molecule& self, const LegacyTopologicalTorsionParams& params) {
  return fp::torsions::fingerprint_topological_torsion_legacy(operations::fingerprint_source(self), params);
}
auto legacy_count_with_params(const Molecule& self, const LegacyTopologicalTorsionParams& params) {
  return fp::torsions::fingerprint_topological_torsion_count_legacy(operations::fingerprint_source(self),
                                                                    params);
}
auto legacy_sparse_count_with_params(const Molecule& self, const LegacyTopologicalTorsionParams& params) {
  return fp::torsions::fingerprint_topological_torsion_sparse_count_legacy(
      operations::fingerprint_source(self), params);
}
// The braces become a LegacyTopologicalTorsionParams with its initial values, and the work is left
// to the form with options. These three must stay below the functions they call, since a function
// with an auto return type cannot be used before its body has been seen.
auto legacy(const Molecule& self) { return legacy_with_params(self, {}); }
auto legacy_count(const Molecule& self) { return legacy_count_with_params(self, {}); }
auto legacy_sparse_count(const Molecule& self) { return legacy_sparse_count_with_params(self, {}); }
// Takes the bare atom count instead of an options object, because that number is the one setting
// this call passes on.
auto ids_with_params(const Molecule& self, uint32_t torsion_atom_count) {
  return fp::torsions::topological_torsion_ids(operations::fingerprint_source(self), torsion_atom_count);
}
// The 4 is the same path length that the torsion option tables give as their default. It is a
// literal here, not read from those records, so a change of default has to be made in this place
// too.
auto ids(const Molecule& self) {
  return fp::torsions::topological_torsion_ids(operations::fingerprint_source(self), 4);
}
// None and an empty list of atom codes end up the same: value_or turns a missing list into an
// empty vector, which is documented as the request to compute the codes. The path and the codes
// are the wrapper's own vectors.
auto path_score(const Molecule& self, std::vector<uint64_t> path, uint64_t size,
                std::optional<std::vector<uint32_t>> atom_codes) {
  return fp::torsions::topological_torsion::path_score(operations::fingerprint_source(self), path, size,
                                                       atom_codes.value_or(std::vector<uint32_t>{}));
}

// The Default types carry the values 0, false and true used when an argument is omitted. The same
// values appear as text in the method's ParamInfo list below, and the two places must agree.
auto with_atom_code(const Molecule& self, uint64_t atom_id, Default<uint32_t, 0> branch_subtract,
                    Default<bool, false> include_chirality,
                    Default<bool, true> use_legacy_stereo_perception) {
  // The options are filled by position, so the order must match the members of the native struct.
  // The last two are both bool, and swapping them would still compile while changing the meaning
  // of the call.
  return operations::with_atom_pair_atom_code(
      self, atom_id, {branch_subtract.value, include_chirality.value, use_legacy_stereo_perception.value});
}
uint32_t result_code(const operations::AtomPairAtomCodeResult& self) { return self.code; }
// Reading the attribute makes a new clone and leaves the result's own molecule in place, so the
// attribute can be read repeatedly. Code that reads it often does better to keep the first value
// than to pay for a clone each time.
Molecule result_molecule(const operations::AtomPairAtomCodeResult& self) { return self.molecule.clone(); }
// Both values are exposed as attributes, and the class is given an empty method list further down.
// This differs from AtomCodeExplanation, whose values are read by calling methods, so the two
// result styles are not interchangeable for Python callers.
constexpr GetSetEntry kResultGetSet[] = {
    getter<result_code>("code",
                        "Stored residue/atom code; its interpretation is defined by the owning value type."),
    getter<result_molecule>(
        "molecule",
        "Return the molecule produced by this operation; the input molecule remains independently owned."),
};
// atom_id has no default text and has to be supplied. The other three show the defaults that the
// wrapper's Default types hold.
constexpr auto kWithAtomCode = def<with_atom_code>(
    "with_atom_pair_atom_code",
    "Return the atom-pair atom code and associated molecule result for the requested atom.",
    ParamInfo{"atom_id", "Zero-based index of the atom."},
    ParamInfo{"branch_subtract", "Subtracted from the atom's degree before the branch field is formed.", "0"},
    ParamInfo{"include_chirality", "Whether the code carries the atom's CIP label.", "False"},
    ParamInfo{"use_legacy_stereo_perception", "Whether stored CIP labels are trusted as they are.", "True"});

std::string version() { return std::string(fp::atom_pair_layout::kVersion); }
// The constant is bound by reference, so one template yields a separate function for each named
// constant, which def_static can then take as its argument. The referenced object must be a
// uint32_t with static storage; a constant of another integer type would need a temporary and
// would not compile.
template <const uint32_t& Value>
uint32_t constant() {
  return Value;
}
// Builds a fresh vector on each call, so nothing a caller does with the list reaches the layout's
// own table. Braces around two iterators select the vector's range constructor, since iterators do
// not convert to uint32_t elements.
std::vector<uint32_t> atom_types() {
  return {fp::atom_pair_layout::kAtomTypes.begin(), fp::atom_pair_layout::kAtomTypes.end()};
}
// These entries are static methods, so the constants are reached through the class itself, as
// AtomPairsParameters.version(). They are calls in Python, not attributes.
constexpr auto kVersion = def_static<version>("version", "Return the version of the atom-pair code format.");
constexpr auto kNumTypeBits = def_static<constant<fp::atom_pair_layout::kNumTypeBits>>(
    "num_type_bits", "Return the number of bits of the element type field.");
constexpr auto kNumPiBits = def_static<constant<fp::atom_pair_layout::kNumPiBits>>(
    "num_pi_bits", "Return the number of bits of the pi field.");
constexpr auto kNumBranchBits = def_static<constant<fp::atom_pair_layout::kNumBranchBits>>(
    "num_branch_bits", "Return the number of bits of the branch field.");
constexpr auto kNumChiralBits = def_static<constant<fp::atom_pair_layout::kNumChiralBits>>(
    "num_chiral_bits", "Return the number of bits of the chirality field.");
constexpr auto kCodeSize = def_static<constant<fp::atom_pair_layout::kCodeSize>>(
    "code_size", "Return the number of bits of an atom code without chirality.");
constexpr auto kNumPathBits = def_static<constant<fp::atom_pair_layout::kNumPathBits>>(
    "num_path_bits", "Return the number of bits of the distance field of an unfolded atom-pair id.");
constexpr auto kMaxPathLength = def_static<constant<fp::atom_pair_layout::kMaxPathLength>>(
    "max_path_length", "Return the largest value the distance field holds.");
constexpr auto kNumFingerprintBits = def_static<constant<fp::atom_pair_layout::kNumAtomPairFingerprintBits>>(
    "num_atom_pair_fingerprint_bits", "Return the number of bits of an unfolded atom-pair id.");
// The position in the returned list is the type number, so its order is part of the code format
// and must be passed on unsorted. The last position is the catch-all for elements without a type
// of their own.
constexpr auto kAtomTypes = def_static<atom_types>(
    "atom_types",
    "Return the atomic numbers with a type of their own, by type; the last stands for all others.");
// A constant defined above becomes visible in Python by being listed here. The entries are all
// static, which lets the class work without ever being instantiated.
constexpr MethodEntry kParametersMethods[] = {
    method<kVersion>(),       method<kNumTypeBits>(),   method<kNumPiBits>(),
    method<kNumBranchBits>(), method<kNumChiralBits>(), method<kCodeSize>(),
    method<kNumPathBits>(),   method<kMaxPathLength>(), method<kNumFingerprintBits>(),
    method<kAtomTypes>(),
};

// A chirality field of 3 is never written, so such a code is not one of
// ours; the error names the field, not the whole code.
PyObject* raise_unknown_chirality(uint32_t field) {
  // The class is used as a plain pointer, while the objects created below are held in Ref, so an
  // early return releases whatever has been made so far.
  PyObject* cls = exception_class(Exc::AtomCodeExplanationError);
  if (cls == nullptr) return nullptr;
  Ref value(PyLong_FromUnsignedLong(field));
  if (!value) return nullptr;
  // The exception is created as an instance first, with the field value as its single argument,
  // because attributes still have to be set on it before it is raised.
  Ref exc(PyObject_CallOneArg(cls, value.get()));
  if (!exc) return nullptr;
  Ref domain(PyUnicode_FromString("Fingerprint")), kind(PyUnicode_FromString("UnknownChirality"));
  // The null tests come first, so no attribute is set from a string that could not be created. A
  // negative result from PyObject_SetAttrString leaves Python's own error pending, and that error
  // then reaches the caller in place of the decoding error.
  if (!domain || !kind || PyObject_SetAttrString(exc.get(), "domain", domain.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "kind", kind.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "code", value.get()) < 0) {
    return nullptr;
  }
  // PyErr_SetObject takes its own references to the class and the instance, so the Ref holders can
  // let go on return. The nullptr that follows tells the interpreter that an exception is pending.
  PyErr_SetObject(cls, exc.get());
  return nullptr;
}

// `branch_subtract` is accepted for the callers' symmetry with the code
// writer but does not change the decoded branch field.
PyObject* from_code(uint64_t code, Default<int64_t, 0> branch_subtract,
                    Default<bool, false> include_chirality) {
  (void)branch_subtract;
  // The fields are decoded in one step, whether or not chirality was asked for. The chirality
  // field is looked at further down only on request, so a code with an unknown value there still
  // decodes when include_chirality is false.
  const auto fields = fp::atom_pair_layout::decode_atom_code(code);
  // Stays empty, and reaches Python as None, when chirality was not requested. That is different
  // from the empty string, which means the field was decoded and holds 0.
  std::optional<std::string_view> chirality;
  if (include_chirality.value) {
    // The field value is the index: 0 gives the empty label, 1 gives R and 2 gives S.
    constexpr std::string_view kLabels[] = {"", "R", "S"};
    // The bound is tested before the table is indexed. With three labels, a field of 2 passes and
    // yields S, while 3 is not below the size and raises the error.
    if (fields.chirality >= std::size(kLabels)) return raise_unknown_chirality(fields.chirality);
    // The stored view points at a string literal, not at the local array, so it stays valid after
    // this function returns.
    chirality = kLabels[fields.chirality];
  }
  // The symbol is kept as a view into the element table, which the explanation does not own, so
  // that table must outlive it. The values are given by position in the order of the struct;
  // branch count and pi electrons have the same type, so swapping them would go unnoticed by the
  // compiler.
  return wrap(AtomCodeExplanation{::brevantis::elements::kElementSymbols[fields.atomic_number], chirality,
                                  fields.branch_count, fields.pi_electrons});
}
std::string_view explanation_symbol(const AtomCodeExplanation& self) { return self.symbol; }
std::optional<std::string_view> explanation_chirality(const AtomCodeExplanation& self) {
  return self.chirality;
}
uint32_t explanation_branch_count(const AtomCodeExplanation& self) { return self.branch_count; }
uint32_t explanation_pi_electrons(const AtomCodeExplanation& self) { return self.pi_electrons; }
// The factory through which Python obtains an explanation. The static form fits because no
// instance exists yet; the other methods of the class read back what this one stored.
constexpr auto kFromCode = def_static<from_code>(
    "from_code",
    "Decode an atom-pair atom code into its element symbol, branch count, pi electrons and chirality.",
    ParamInfo{"code", "The atom code."},
    ParamInfo{"branch_subtract",
              "Accepted for symmetry with the code writer; the branch field is returned as stored.", "0"},
    ParamInfo{"include_chirality", "Whether the code carries a chirality field to decode.", "False"});
constexpr auto kSymbol = def<explanation_symbol>("symbol", "Return the element symbol of the atom type.");
constexpr auto kChirality =
    def<explanation_chirality>("chirality", "Return '', 'R' or 'S', or None when chirality was not decoded.");
constexpr auto kBranchCount = def<explanation_branch_count>("branch_count", "Return the branch field.");
constexpr auto kPiElectrons = def<explanation_pi_electrons>("pi_electrons", "Return the pi-electron field.");
// from_code is the one static entry; the remaining four need an instance.
constexpr MethodEntry kExplanationMethods[] = {method<kFromCode>(), method<kSymbol>(), method<kBranchCount>(),
                                               method<kPiElectrons>(), method<kChirality>()};

// Expands to a complete ParamInfo value, so it can be dropped into the argument list of def. It
// describes the last parameter of the wrappers that go through run.
#define BV_COLLECTOR_ARG \
  ParamInfo { "additional_output", "Collector of per-bit information filled in place, or None." }
// Expands to two arguments, the options and then the collector, in the order of the wrapper's
// parameters after self. Swapping them would attach the texts to the wrong arguments.
#define BV_AP_PARAMS ParamInfo{"params", "The atom-pair fingerprint options."}, BV_COLLECTOR_ARG
#define BV_TT_PARAMS ParamInfo{"params", "The topological-torsion fingerprint options."}, BV_COLLECTOR_ARG
// A single argument, as the legacy wrappers have no collector parameter.
#define BV_LEGACY_PARAMS \
  ParamInfo { "params", "The legacy topological-torsion options." }
#define BV_AP_DOC(output) BV_DOC_FINGERPRINT("atom pair", output, ".")
#define BV_TT_DOC(output) BV_DOC_FINGERPRINT("topological torsion", output, ".")
// Uses the same subject as the torsion text and differs in the closing words, which tell the
// reader of the Python help that this is the older entry point.
#define BV_LEGACY_DOC(output) \
  BV_DOC_FINGERPRINT("topological torsion", output, " using the torsion-vector entry point.")

// The default forms take nothing but the molecule, so no ParamInfo is given. The suffix of the
// Python name and the output word in the text both have to match the wrapper used as the template
// argument; the compiler checks neither.
constexpr auto kAp = def<ap>("fingerprint_atom_pair", BV_AP_DOC(BV_FP_BITS));
constexpr auto kApCount = def<ap_count>("fingerprint_atom_pair_count", BV_AP_DOC(BV_FP_COUNTS));
constexpr auto kApSparse = def<ap_sparse>("fingerprint_atom_pair_sparse", BV_AP_DOC(BV_FP_SPARSE));
constexpr auto kApSparseCount =
    def<ap_sparse_count>("fingerprint_atom_pair_sparse_count", BV_AP_DOC(BV_FP_SPARSE_COUNTS));
// The names with _with_params are separate Python methods, not overloads of the short ones, so
// calling the short name with an options object does not reach this wrapper.
constexpr auto kApWithParams =
    def<ap_with_params>("fingerprint_atom_pair_with_params", BV_AP_DOC(BV_FP_BITS), BV_AP_PARAMS);
constexpr auto kApCountWithParams = def<ap_count_with_params>("fingerprint_atom_pair_count_with_params",
                                                              BV_AP_DOC(BV_FP_COUNTS), BV_AP_PARAMS);
constexpr auto kApSparseWithParams = def<ap_sparse_with_params>("fingerprint_atom_pair_sparse_with_params",
                                                                BV_AP_DOC(BV_FP_SPARSE), BV_AP_PARAMS);
constexpr auto kApSparseCountWithParams = def<ap_sparse_count_with_params>(
    "fingerprint_atom_pair_sparse_count_with_params", BV_AP_DOC(BV_FP_SPARSE_COUNTS), BV_AP_PARAMS);

// The torsion methods repeat the atom-pair naming: no suffix for bits, then count, sparse and
// sparse_count, with _with_params last.
constexpr auto kTt = def<tt>("fingerprint_topological_torsion", BV_TT_DOC(BV_FP_BITS));
constexpr auto kTtCount = def<tt_count>("fingerprint_topological_torsion_count", BV_TT_DOC(BV_FP_COUNTS));
constexpr auto kTtSparse = def<tt_sparse>("fingerprint_topological_torsion_sparse", BV_TT_DOC(BV_FP_SPARSE));
constexpr auto kTtSparseCount =
    def<tt_sparse_count>("fingerprint_topological_torsion_sparse_count", BV_TT_DOC(BV_FP_SPARSE_COUNTS));
constexpr auto kTtWithParams =
    def<tt_with_params>("fingerprint_topological_torsion_with_params", BV_TT_DOC(BV_FP_BITS), BV_TT_PARAMS);
constexpr auto kTtCountWithParams = def<tt_count_with_params>(
    "fingerprint_topological_torsion_count_with_params", BV_TT_DOC(BV_FP_COUNTS), BV_TT_PARAMS);
constexpr auto kTtSparseWithParams = def<tt_sparse_with_params>(
    "fingerprint_topological_torsion_sparse_with_params", BV_TT_DOC(BV_FP_SPARSE), BV_TT_PARAMS);
constexpr auto kTtSparseCountWithParams = def<tt_sparse_count_with_params>(
    "fingerprint_topological_torsion_sparse_count_with_params", BV_TT_DOC(BV_FP_SPARSE_COUNTS), BV_TT_PARAMS);

// In these names the word legacy comes after the output kind and before _with_params, as in
// fingerprint_topological_torsion_count_legacy_with_params. Callers depend on the exact spelling.
constexpr auto kLegacy = def<legacy>("fingerprint_topological_torsion_legacy", BV_LEGACY_DOC(BV_FP_BITS));
constexpr auto kLegacyCount =
    def<legacy_count>("fingerprint_topological_torsion_count_legacy", BV_LEGACY_DOC(BV_FP_COUNTS));
constexpr auto kLegacySparseCount = def<legacy_sparse_count>(
    "fingerprint_topological_torsion_sparse_count_legacy", BV_LEGACY_DOC(BV_FP_SPARSE_COUNTS));
constexpr auto kLegacyWithParams = def<legacy_with_params>(
    "fingerprint_topological_torsion_legacy_with_params", BV_LEGACY_DOC(BV_FP_BITS), BV_LEGACY_PARAMS);
constexpr auto kLegacyCountWithParams =
    def<legacy_count_with_params>("fingerprint_topological_torsion_count_legacy_with_params",
                                  BV_LEGACY_DOC(BV_FP_COUNTS), BV_LEGACY_PARAMS);
constexpr auto kLegacySparseCountWithParams =
    def<legacy_sparse_count_with_params>("fingerprint_topological_torsion_sparse_count_legacy_with_params",
                                         BV_LEGACY_DOC(BV_FP_SPARSE_COUNTS), BV_LEGACY_PARAMS);
// path and size have no default and must be given, while atom_codes may be left out. The codes are
// looked up by atom index, not by position in the path.
constexpr auto kPathScore = def<path_score>(
    "topological_torsion_path_score",
    "Return the packed topological-torsion identifier for the supplied path and atom codes.",
    ParamInfo{"path", "Atom indices of the path."},
    ParamInfo{"size", "Number of leading path atoms encoded."},
    ParamInfo{"atom_codes", "Optional atom codes by atom index; None or empty computes them.", "None"});
// A macro instead of a constant, because the form with params appends BV_DOC_WITH_PARAMS to it.
// The compiler joins neighbouring string literals, which it could not do with a const char*
// variable.
#define BV_IDS_DOC                                                                              \
  "Return feature identifiers for the enumerated topological torsion paths using the supplied " \
  "atom-count/options."
constexpr auto kIds = def<ids>("topological_torsion_ids", BV_IDS_DOC);
constexpr auto kIdsWithParams = def<ids_with_params>(
    "topological_torsion_ids_with_params", BV_IDS_DOC BV_DOC_WITH_PARAMS,
    ParamInfo{"torsion_atom_count", "Number of atoms in each topological torsion path."});

// Takes the spec by value and returns it with the feature set, so a const spec can be built in one
// expression. It is applied to the code result, the constants class and the decoded explanation;
// the option classes below are built without it.
ClassSpec with_feature(ClassSpec spec) {
  spec.feature = "cap-fingerprints";
  return spec;
}

}  // namespace

// Stands outside the unnamed namespace because the list is meant for the Molecule class, which is
// not defined here. A const at namespace scope is still private to its file unless an extern
// declaration has been seen before it. A wrapper with a def constant but no entry here does not
// become a Molecule method.
const MethodEntry kMoleculePairFingerprintMethods[] = {
    method<kAp>(),
    method<kApCount>(),
    method<kApSparse>(),
    method<kApSparseCount>(),
    method<kApWithParams>(),
    method<kApCountWithParams>(),
    method<kApSparseWithParams>(),
    method<kApSparseCountWithParams>(),
    method<kTt>(),
    method<kTtCount>(),
    method<kTtSparse>(),
    method<kTtSparseCount>(),
    method<kTtWithParams>(),
    method<kTtCountWithParams>(),
    method<kTtSparseWithParams>(),
    method<kTtSparseCountWithParams>(),
    method<kLegacy>(),
    method<kLegacyCount>(),
    method<kLegacySparseCount>(),
    method<kLegacyWithParams>(),
    method<kLegacyCountWithParams>(),
    method<kLegacySparseCountWithParams>(),
    method<kIds>(),
    method<kIdsWithParams>(),
    method<kPathScore>(),
    method<kWithAtomCode>(),
};
// The length is exported beside the list, since a file that sees an array declared without its
// size cannot work it out. Computing it with std::size keeps it in step when entries are added or
// removed.
const size_t kMoleculePairFingerprintMethodCount = std::size(kMoleculePairFingerprintMethods);

}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

// The slot and spec definitions of the bound classes belong in one source file, as a second
// definition elsewhere would break the link. They stand in brevantis::py, the namespace of the
// Class template, which is why the inner namespace was closed first.
ClassSlot Class<operations::AtomPairAtomCodeResult>::slot;
const ClassSpec Class<operations::AtomPairAtomCodeResult>::spec =
    fingerprints::with_feature(class_spec<operations::AtomPairAtomCodeResult>(
        "Atom-pair code calculation result containing the code and the associated molecule value.", {},
        fingerprints::kResultGetSet));
ClassSlot Class<fingerprints::AtomPairsParameters>::slot;
// The method table alone is passed, without getters, because the class holds no data.
const ClassSpec Class<fingerprints::AtomPairsParameters>::spec = fingerprints::with_feature(
    class_spec<fingerprints::AtomPairsParameters>("Read-only constants defining atom-pair code bit widths, "
                                                  "supported atom types and fingerprint index space.",
                                                  fingerprints::kParametersMethods));
ClassSlot Class<fingerprints::AtomCodeExplanation>::slot;
// The spec refers to a table from the unnamed namespace above; the later definitions here do the
// same, so they have to remain in this file, below the tables.
const ClassSpec Class<fingerprints::AtomCodeExplanation>::spec =
    fingerprints::with_feature(class_spec<fingerprints::AtomCodeExplanation>(
        "Decoded atom-pair atom-code fields: element symbol, branch count, pi-electron count and chirality.",
        fingerprints::kExplanationMethods));

using namespace fingerprints;

// The leading :: is needed here. Inside brevantis::py, the plain name fingerprints means the
// binding namespace nested in it, not the native library's namespace of the same name.
ClassSlot Class<::brevantis::fingerprints::AtomPairAtomInvGenerator>::slot;
// The lambda is called on the spot, so the spec can be adjusted step by step and still end up
// const. The same form is used below wherever option_class does not supply the whole method list.
const ClassSpec Class<::brevantis::fingerprints::AtomPairAtomInvGenerator>::spec = [] {
  ClassSpec spec = option_class<::brevantis::fingerprints::AtomPairAtomInvGenerator, kAtomInvFields>(
      "Atom-pair atom-code generator with chirality and torsion-correction configuration.");
  // Replaces the method list that option_class set and does not add to it, which is why
  // kAtomInvMethods starts with the replace entry.
  spec.methods = fingerprints::kAtomInvMethods;
  // Installs the custom repr. This is the one class here that sets slots of its own.
  spec.slots = fingerprints::kAtomInvSlots;
  return spec;
}();

ClassSlot Class<::brevantis::fingerprints::atom_pairs::AtomPairParams>::slot;
const ClassSpec Class<::brevantis::fingerprints::atom_pairs::AtomPairParams>::spec = [] {
  ClassSpec spec = option_class<::brevantis::fingerprints::atom_pairs::AtomPairParams, kAtomPairParamsFields>(
      BV_DOC_OPTIONS("atom-pair fingerprint generation"));
  spec.methods = fingerprints::kAtomPairParamsMethods;
  return spec;
}();

ClassSlot Class<::brevantis::fingerprints::atom_pairs::AtomPairFingerprintParams>::slot;
// No lambda is needed, since nothing is changed after option_class returns: the class keeps the
// methods that option_class gives it and has no JSON or info methods from this file.
const ClassSpec Class<::brevantis::fingerprints::atom_pairs::AtomPairFingerprintParams>::spec =
    option_class<::brevantis::fingerprints::atom_pairs::AtomPairFingerprintParams,
                 kAtomPairFingerprintParamsFields>(
        BV_DOC_OPTIONS("atom-pair generator selection and per-call invariants"));

ClassSlot Class<::brevantis::fingerprints::torsions::TopologicalTorsionParams>::slot;
const ClassSpec Class<::brevantis::fingerprints::torsions::TopologicalTorsionParams>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::fingerprints::torsions::TopologicalTorsionParams, kTorsionParamsFields>(
          BV_DOC_OPTIONS("topological-torsion fingerprint generation"));
  // Without this assignment the info and JSON methods defined above would not appear on the class.
  spec.methods = fingerprints::kTorsionParamsMethods;
  return spec;
}();

ClassSlot Class<::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintParams>::slot;
// Taken unchanged from option_class, like the atom-pair counterpart. The JSON methods belong to
// the generator's settings class, not to this per-call record.
const ClassSpec Class<::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintParams>::spec =
    option_class<::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintParams,
                 kTorsionFingerprintParamsFields>(
        BV_DOC_OPTIONS("topological-torsion generator selection and per-call invariants"));

ClassSlot Class<::brevantis::fingerprints::torsions::LegacyTopologicalTorsionParams>::slot;
const ClassSpec Class<::brevantis::fingerprints::torsions::LegacyTopologicalTorsionParams>::spec = [] {
  ClassSpec spec = option_class<::brevantis::fingerprints::torsions::LegacyTopologicalTorsionParams,
                                kLegacyTorsionParamsFields>(
      "Owned, immutable legacy torsion settings and call selections.");
  // Adds the static constructor new next to replace. Unlike the other torsion settings class, this
  // one gets no info or JSON methods.
  spec.methods = fingerprints::kLegacyTorsionParamsMethods;
  return spec;
}();

}  // namespace brevantis::py
