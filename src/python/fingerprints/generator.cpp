// The reusable Morgan generator of the Python interface, built once from a
// MorganParams and two optional invariant providers, then used for whole
// lists of molecules on worker threads; its live settings view; and the
// bond-invariant provider's flags.

#include <iterator>
#include <string>
#include <vector>

#include "fingerprints/json/json_metadata.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "python/batch/batch_classes.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/bulk_run_docs.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/fingerprints/pair_classes.hpp"
#include "python/fingerprints/settings_view.hpp"

namespace brevantis::py::fingerprints {
namespace {

namespace fp = ::brevantis::fingerprints;
using fp::MorganRunError;
using fp::morgan::MorganArguments;
using fp::morgan::MorganBondInvariantsGenerator;
using fp::morgan::MorganFingerprintGenerator;
using fp::morgan::MorganSettings;
using operations::Molecule;

// Without params a default MorganParams is used. The two invariant providers are passed on as they
// came, present or not, so what their absence means is settled in new_. as_run turns the outcome
// into one whose error is a MorganRunError, the error type that the functions of this class share.
std::expected<MorganFingerprintGenerator, MorganRunError> new_generator(
    OrNone<fp::morgan::MorganParams> params, OrNone<fp::morgan::AtomInvariantsSelection> atom_invariants,
    OrNone<MorganBondInvariantsGenerator> bond_invariants) {
  return as_run<MorganRunError>(
      MorganFingerprintGenerator::new_(params.value ? *params.value : fp::morgan::MorganParams{},
                                       atom_invariants.value, bond_invariants.value));
}

using G = MorganFingerprintGenerator;

// The settings are read first and the JSON is written from that one reading. If they cannot be
// read, the error is returned and no text is produced.
std::expected<std::string, MorganRunError> to_json(const MorganFingerprintGenerator& self) {
  auto settings = as_run<MorganRunError>(self.arguments());
  if (!settings) return std::unexpected(std::move(settings.error()));
  return as_run<MorganRunError>(fp::json::morgan_generator_json(*settings));
}
// Two things can fail in turn: reading the text into arguments, and building a generator from
// them. The arguments are moved into the second step, so args must not be read after it.
std::expected<MorganFingerprintGenerator, MorganRunError> from_json(std::string_view json) {
  auto args = as_run<MorganRunError>(fp::json::read_morgan_generator(json));
  if (!args) return std::unexpected(std::move(args.error()));
  return MorganFingerprintGenerator::from_settings(std::move(*args));
}
std::expected<std::string, MorganRunError> info_string(const MorganFingerprintGenerator& self) {
  return as_run<MorganRunError>(self.info_string());
}
MorganSettings settings(const MorganFingerprintGenerator& self) { return self.settings(); }

// The true at the end of each ParamInfo makes the parameter keyword-only. This entry is used
// twice: as the static method new and as the constructor in the class spec further down, so a
// change here changes both.
constexpr auto kGeneratorNew = def_static<new_generator>(
    "new", "Construct a MorganFingerprintGenerator value from the supplied inputs.",
    ParamInfo{"params", "The generator options (a MorganParams).", "None", true},
    ParamInfo{"atom_invariants",
              "The atom invariants (a MorganAtomInvariantsGenerator); None means connectivity invariants.",
              "None", true},
    ParamInfo{"bond_invariants",
              "The bond invariants (a MorganBondInvariantsGenerator); None takes the flags of the options.",
              "None", true});
// The folded fingerprints of a list: each one's object is built on the
// calling thread, with the interpreter lock, while the workers compute the
// molecules after it.
PyObject* folded_fingerprints(const G& self, BulkMolecules molecules, Default<int32_t, 1> num_threads) {
  // The object list and the run's outcome are declared outside the inner block because they are
  // read after it, when the interpreter lock is held again.
  ObjectsInOrder objects;
  // The outer optional is empty until the run has returned. The expected inside it tells a failed
  // run from a finished one, and the innermost optional lets a single position go without a
  // fingerprint, as for a None among the molecules.
  std::optional<std::expected<std::vector<std::optional<fp::Fingerprint>>, MorganRunError>> result;
  {
    // The lock is given up until the closing brace of this block. sources and entries are declared
    // after the guard, so they are destroyed before the lock is taken back and other Python
    // threads need not wait for that.
    WithoutInterpreterLock unlocked;
    // entries holds pointers into sources, so both have to live until fingerprints_handed_over has
    // returned.
    std::vector<fp::FingerprintSource> sources;
    const auto entries = bulk_sources(molecules.values, num_threads.value, sources);
    // The run calls this with finished fingerprints from first to last while later molecules are
    // still being computed. It captures by reference, which is sound because the run ends before
    // this block does.
    const fp::fingerprint_bulk::EntriesTaker<fp::Fingerprint> take =
        [&](size_t first, size_t last, std::vector<std::optional<fp::Fingerprint>>& out) {
          // The guard is handed to take because wrap makes a Python object and so needs the
          // interpreter lock that this block has given up. The fingerprint is moved into its
          // object, not copied.
          objects.take(unlocked, first, last, out, [](fp::Fingerprint fingerprint) {
            return wrap<fp::Fingerprint>(std::move(fingerprint));
          });
        };
    result.emplace(self.fingerprints_handed_over(entries, num_threads.value, take));
  }
  // A failed run is reported first, even if some objects had already been built; those are dropped
  // with the list. Both error paths set a Python exception, so they must stay below the block that
  // runs without the lock.
  if (!*result) return raise_error(result->error());
  if (objects.failed()) return objects.raise();
  // release gives the finished objects up to the batch, so the list must not be used after this
  // line.
  return batch_py::fingerprint_batch_of_objects(objects.release());
}

// This run has a function of its own because it builds its Python objects while the workers are
// busy. The other three go through bulk_method, which returns the whole result and leaves its
// conversion until after the run. All four take the same parameters.
constexpr auto kFingerprints = def<folded_fingerprints>("fingerprints", kBulkFingerprintsDoc, BV_BULK_PARAMS);
constexpr auto kCounts = def<bulk_method<&G::counts, G>>("counts", kBulkCountsDoc, BV_BULK_PARAMS);
constexpr auto kSparseFingerprints = def<bulk_method<&G::sparse_fingerprints, G>>(
    "sparse_fingerprints", kBulkSparseFingerprintsDoc, BV_BULK_PARAMS);
constexpr auto kSparseCounts =
    def<bulk_method<&G::sparse_counts, G>>("sparse_counts", kBulkSparseCountsDoc, BV_BULK_PARAMS);
constexpr auto kToJson = def<to_json>("to_json", "Return a JSON string containing this configuration.");
constexpr auto kFromJson = def_static<from_json>(
    "from_json", "Construct a generator from serialized JSON settings; invalid JSON/options raise an error.",
    ParamInfo{"json", "The JSON form of a whole generator."});
constexpr auto kInfoString =
    def<info_string>("info_string", "Return a readable description of the generator settings.");
constexpr auto kSettings = def<settings>(
    "settings", "Return a live settings view; edits affect subsequent calls on this generator.");
constexpr MethodEntry kGeneratorMethods[] = {
    method<kGeneratorNew>(), method<kSettings>(), method<kInfoString>(),
    method<kFingerprints>(), method<kCounts>(),   method<kSparseFingerprints>(),
    method<kSparseCounts>(), method<kToJson>(),   method<kFromJson>()};

// Python calls this through the type slot with a bare object, so the native value is unwrapped
// here and not by def. An info string X gives the text MorganFingerprintGenerator(X). If the
// string cannot be made, the error is raised as a Python exception.
PyObject* generator_repr(PyObject* self) {
  auto text = as_native<MorganFingerprintGenerator>(self)->value.info_string();
  if (!text) return raise_run_error<MorganRunError>(std::move(text.error()));
  return to_py("MorganFingerprintGenerator(" + *text + ")");
}
const PyType_Slot kGeneratorSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(generator_repr)}};

std::expected<fp::morgan::MorganParams, MorganRunError> params(const MorganSettings& self) {
  return as_run<MorganRunError>(self.params());
}

// One name serves as both the member function and the Python method, and the sentence is joined to
// the fixed opening by literal concatenation. For set_radius the docstring reads "Update the
// owning generator setting. Morgan environment radius, measured in graph bonds." The type must be
// what the setter accepts from Python.
#define BV_SETTER(name, type, sentence)                                          \
  def<set_setting<MorganRunError, &MorganSettings::name, MorganSettings, type>>( \
      #name, "Update the owning generator setting. " sentence, ParamInfo{"value", "The new value."})
constexpr auto kSetRadius =
    BV_SETTER(set_radius, uint32_t, "Morgan environment radius, measured in graph bonds.");
constexpr auto kSetFpSize =
    BV_SETTER(set_fp_size, uint32_t, "Number of bins/bits in the folded fingerprint.");
constexpr auto kSetBitsPerFeature =
    BV_SETTER(set_bits_per_feature, uint32_t, "Number of hashed bit positions generated per feature.");
// The vector type can be a macro argument because it has no comma outside parentheses. A type such
// as a map with two template arguments would be split in two by the preprocessor and would need an
// alias.
constexpr auto kSetCountBounds = BV_SETTER(set_count_bounds, std::vector<uint32_t>,
                                           "Occurrence-count thresholds used by count simulation.");
constexpr auto kSetCountSimulation =
    BV_SETTER(set_count_simulation, bool, "Whether occurrence counts are represented using threshold bits.");
constexpr auto kSetIncludeChirality = BV_SETTER(
    set_include_chirality, bool, "Whether stereochemical information contributes to fingerprint features.");
constexpr auto kSetOnlyNonzeroInvariants =
    BV_SETTER(set_only_nonzero_invariants, bool,
              "Whether atoms with zero invariants are excluded as environment centers.");
constexpr auto kSetIncludeRedundantEnvironments = BV_SETTER(
    set_include_redundant_environments, bool, "Whether redundant Morgan environments are retained.");
#undef BV_SETTER
// Despite its name, this entry belongs to the settings view and is listed in kSettingsMethods. It
// returns a MorganParams by value, or the error met while reading the settings.
constexpr auto kGeneratorParams =
    def<params>("params", "Return the parameter values associated with this result or settings view.");
constexpr MethodEntry kSettingsMethods[] = {method<kSetRadius>(),
                                            method<kSetFpSize>(),
                                            method<kSetBitsPerFeature>(),
                                            method<kSetCountBounds>(),
                                            method<kSetCountSimulation>(),
                                            method<kSetIncludeChirality>(),
                                            method<kSetOnlyNonzeroInvariants>(),
                                            method<kSetIncludeRedundantEnvironments>(),
                                            method<kGeneratorParams>()};

// Builds one property of the settings view. Reading fetches the full MorganArguments through
// MorganSettings::arguments and lets Read pick one value; assigning calls Setter, the same member
// function that the matching set_ method calls. T is the type an assigned value is converted to.
// Read can be a template argument because the lambdas below capture nothing.
template <auto Read, auto Setter, class T>
constexpr GetSetEntry attribute(const char* name, const char* doc) {
  return setting_attribute<MorganSettings, MorganRunError, &MorganSettings::arguments, Read, Setter, T>(name,
                                                                                                        doc);
}
// These readers join the Python names to the members of MorganArguments, which are spelled
// differently and partly sit in its common member: bits_per_feature, for one, reads
// common.numBitsPerFeature.
constexpr auto radius_of = [](const MorganArguments& a) { return a.radius; };
constexpr auto fp_size_of = [](const MorganArguments& a) { return a.common.fpSize; };
// The plain auto return type drops references, so the vector is returned as a copy and does not
// point into an arguments object that may be gone after the read.
constexpr auto count_bounds_of = [](const MorganArguments& a) { return a.common.countBounds; };
constexpr auto bits_per_feature_of = [](const MorganArguments& a) { return a.common.numBitsPerFeature; };
constexpr auto count_simulation_of = [](const MorganArguments& a) { return a.common.countSimulation; };
constexpr auto include_chirality_of = [](const MorganArguments& a) { return a.common.includeChirality; };
constexpr auto only_nonzero_of = [](const MorganArguments& a) { return a.onlyNonzeroInvariants; };
constexpr auto redundant_of = [](const MorganArguments& a) { return a.includeRedundantEnvironments; };
// Each row must pair the reader and the setter of the same setting. The compiler will not catch a
// mix-up between rows of one type: three of them use uint32_t and four use bool, so a swapped pair
// would build and then read one setting while writing another.
constexpr GetSetEntry kSettingsGetSet[] = {
    attribute<radius_of, &MorganSettings::set_radius, uint32_t>(
        "radius", "Morgan environment radius, measured in graph bonds."),
    attribute<fp_size_of, &MorganSettings::set_fp_size, uint32_t>(
        "fp_size", "Number of bins/bits in the folded fingerprint."),
    attribute<count_bounds_of, &MorganSettings::set_count_bounds, std::vector<uint32_t>>(
        "count_bounds", "Occurrence-count thresholds used by count simulation."),
    attribute<bits_per_feature_of, &MorganSettings::set_bits_per_feature, uint32_t>(
        "bits_per_feature", "Number of hashed bit positions generated per feature."),
    attribute<count_simulation_of, &MorganSettings::set_count_simulation, bool>(
        "count_simulation", "Whether occurrence counts are represented using threshold bits."),
    attribute<include_chirality_of, &MorganSettings::set_include_chirality, bool>(
        "include_chirality", "Whether stereochemical information contributes to fingerprint features."),
    attribute<only_nonzero_of, &MorganSettings::set_only_nonzero_invariants, bool>(
        "only_nonzero_invariants", "Whether atoms with zero invariants are excluded as environment centers."),
    attribute<redundant_of, &MorganSettings::set_include_redundant_environments, bool>(
        "include_redundant_environments", "Whether redundant Morgan environments are retained."),
};

// The defaults here are text for the Python side. The same two defaults stand as template
// arguments in new_bond_invariants and as text in kNewBond, so a change has to be made in all
// three places.
constexpr OptionField<MorganBondInvariantsGenerator> kBondFields[] = {
    field<&MorganBondInvariantsGenerator::use_bond_types>(
        "use_bond_types", "True", "Whether bond types contribute to fingerprint invariants."),
    field<&MorganBondInvariantsGenerator::include_chirality>(
        "include_chirality", "False",
        "Whether stereochemical information contributes to fingerprint features."),
};
MorganBondInvariantsGenerator new_bond_invariants(Default<bool, true> use_bond_types,
                                                  Default<bool, false> include_chirality) {
  // Both values are bools given by position, so exchanging them would still compile and would
  // silently swap the two flags.
  return {use_bond_types, include_chirality};
}
constexpr auto kNewBond = def_static<new_bond_invariants>(
    "new", "Construct a MorganBondInvariantsGenerator value from the supplied inputs.",
    ParamInfo{"use_bond_types", "Whether bond types contribute to fingerprint invariants.", "True", true},
    ParamInfo{"include_chirality", "Whether stereochemical information contributes to fingerprint features.",
              "False", true});
// The field texts come from kCallFieldDocs, which kNewCall also uses for most of its parameters,
// so the properties and the constructor arguments are described in the same words.
constexpr auto kCallFields = call_selection_fields<fp::morgan::MorganCallParams, kCallFieldDocs>();
using IndexList = std::optional<std::vector<uint32_t>>;
// An IndexList can tell a missing list from an empty one, and the difference is kept, since each
// is moved into the result as it came. No index is checked here, because there is no molecule yet
// to check it against.
fp::morgan::MorganCallParams new_call_params(
    IndexList from_atoms, IndexList ignore_atoms, IndexList custom_atom_invariants,
    IndexList custom_bond_invariants,
    Default<int32_t, fp::FingerprintCallArguments{}.conformer_id> conformer_id) {
  fp::morgan::MorganCallParams p;
  p.from_atoms = std::move(from_atoms);
  p.ignore_atoms = std::move(ignore_atoms);
  p.custom_atom_invariants = std::move(custom_atom_invariants);
  p.custom_bond_invariants = std::move(custom_bond_invariants);
  // The default of this argument is read at compile time from a default-constructed
  // FingerprintCallArguments, so leaving it out gives the same conformer as passing no call
  // parameters at all.
  p.conformer_id = conformer_id;
  return p;
}
constexpr auto kNewCall = def_static<new_call_params>(
    "new",
    "Configure per-call Morgan atom selection and invariants; omitted fields use the defaults shown in the "
    "signature.",
    ParamInfo{"from_atoms", kCallFieldDocs.from_atoms, "None", true},
    ParamInfo{"ignore_atoms", kCallFieldDocs.ignore_atoms, "None", true},
    ParamInfo{"custom_atom_invariants", "Caller-supplied atom invariants in atom-index order.", "None", true},
    ParamInfo{"custom_bond_invariants", kCallFieldDocs.custom_bond_invariants, "None", true},
    ParamInfo{"conformer_id", kCallFieldDocs.conformer_id, "...", true});
// The class spec below assigns this table to spec.methods, which replaces what option_class had
// put there. The generated replace method therefore has to be listed again here, or the class
// would lose it.
const MethodEntry kCallMethods[] = {
    ConfigurationReplace<fp::morgan::MorganCallParams, kCallFields>::kMethods[0], method<kNewCall>()};

// Put together like kCallMethods, and for the same reason.
const MethodEntry kBondMethods[] = {
    ConfigurationReplace<MorganBondInvariantsGenerator, kBondFields>::kMethods[0], method<kNewBond>()};

// The call selections are read where they are, not copied.
template <auto Method>
auto with_generator(const Molecule& self, const MorganFingerprintGenerator& generator,
                    OrNone<fp::morgan::MorganCallParams> params, CollectorArg output) {
  // The fallback is a static object so that both branches of the next line name something that
  // outlives the expression, and the reference can bind without a copy. It is const and shared by
  // the calls that pass no params.
  static const fp::FingerprintCallArguments kNoSelection;
  const fp::FingerprintCallArguments& call = params.value ? *params.value : kNoSelection;
  // The temporary source lives until the end of this full expression, and so for the whole run.
  // output.value is null when the caller gave no collector. The result type follows from Method,
  // so the one template serves all four output kinds.
  return (generator.*Method)(operations::fingerprint_source(self), call, output.value);
}

// These follow the order of the parameters of with_generator after self, and must be changed
// together with them. Only the generator is required and may be given by position.
#define BV_WITH_GENERATOR_PARAMS                                                                     \
  ParamInfo{"generator", "The MorganFingerprintGenerator to use."},                                  \
      ParamInfo{"params", "Optional per-call inputs (MorganCallParams).", "None", true}, ParamInfo { \
    "output", "Optional collector of per-bit information, filled in place.", "None", true            \
  }
#define BV_WITH_GENERATOR_DOC(shape) BV_DOC_FINGERPRINT("morgan", shape, BV_FP_WITH_GENERATOR)

// This entry and the next three differ in the generator method they name and in the words for the
// output. They are methods of Molecule that take the generator as an argument, unlike the bulk
// runs above, which are methods of the generator.
constexpr auto kBitsWithGenerator = def<with_generator<&G::fingerprint>>(
    "fingerprint_morgan_with_generator", BV_WITH_GENERATOR_DOC("fixed-width bit fingerprints"),
    BV_WITH_GENERATOR_PARAMS);
constexpr auto kCountWithGenerator = def<with_generator<&G::count_fingerprint>>(
    "fingerprint_morgan_count_with_generator", BV_WITH_GENERATOR_DOC("folded feature counts"),
    BV_WITH_GENERATOR_PARAMS);
constexpr auto kSparseWithGenerator = def<with_generator<&G::sparse_fingerprint>>(
    "fingerprint_morgan_sparse_with_generator", BV_WITH_GENERATOR_DOC("sparse feature bits"),
    BV_WITH_GENERATOR_PARAMS);
constexpr auto kSparseCountWithGenerator = def<with_generator<&G::sparse_count_fingerprint>>(
    "fingerprint_morgan_sparse_count_with_generator", BV_WITH_GENERATOR_DOC("sparse feature counts"),
    BV_WITH_GENERATOR_PARAMS);
#undef BV_WITH_GENERATOR_PARAMS
#undef BV_WITH_GENERATOR_DOC

}  // namespace

// Defined outside the unnamed namespace because other files refer to it. A const object at
// namespace scope is local to its file by default; the extern declaration in
// fingerprint_classes.hpp is what makes this one visible elsewhere.
const MethodEntry kMoleculeMorganGeneratorMethods[] = {
    method<kBitsWithGenerator>(), method<kCountWithGenerator>(), method<kSparseWithGenerator>(),
    method<kSparseCountWithGenerator>()};
// The header declares the array without a length, so other files cannot take its size themselves
// and need this count. It is computed from the table and follows when a method is added.
const size_t kMoleculeMorganGeneratorMethodCount = std::size(kMoleculeMorganGeneratorMethods);
}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

using namespace fingerprints;

ClassSlot Class<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>::slot;
// The signature text is written by hand and has to follow kGeneratorNew in names, order and
// defaults. Calling the class and calling new both end in new_generator.
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>::spec =
    class_spec<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>(
        "Reusable Morgan fingerprint generator. settings() is a live view; later edits affect subsequent "
        "calls, not "
        "previously returned fingerprints.",
        kGeneratorMethods, {}, {}, kGeneratorSlots,
        "MorganFingerprintGenerator(*, params=None, atom_invariants=None, bond_invariants=None)",
        constructor<kGeneratorNew>);

ClassSlot Class<::brevantis::fingerprints::morgan::MorganSettings>::slot;
// No constructor is passed here, unlike for the generator: a view is obtained from the settings
// method of the generator it edits.
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganSettings>::spec =
    class_spec<::brevantis::fingerprints::morgan::MorganSettings>(
        "Live Morgan generator settings. Property assignment and set_* methods update the owning generator.",
        kSettingsMethods, kSettingsGetSet);

ClassSlot Class<::brevantis::fingerprints::morgan::MorganBondInvariantsGenerator>::slot;
// The spec is const, so it is built as a local, given its method table and then returned.
// kBondMethods is defined higher up in this file, so it is initialized before this line runs.
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganBondInvariantsGenerator>::spec = [] {
  ClassSpec spec =
      option_class<::brevantis::fingerprints::morgan::MorganBondInvariantsGenerator, kBondFields>(
          "Immutable explicit bond-provider flags, captured independently of live settings.");
  spec.methods = kBondMethods;
  return spec;
}();

ClassSlot Class<::brevantis::fingerprints::morgan::MorganCallParams>::slot;
// Built in the same steps as the spec above, with the per-call table in place of the one from
// option_class.
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganCallParams>::spec = [] {
  ClassSpec spec = option_class<::brevantis::fingerprints::morgan::MorganCallParams, kCallFields>(
      BV_DOC_OPTIONS("per-call Morgan atom selection and invariants"));
  spec.methods = kCallMethods;
  return spec;
}();

}  // namespace brevantis::py
