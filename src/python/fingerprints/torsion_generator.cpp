// The reusable topological-torsion generator of the Python interface, its
// live settings view, and the Molecule methods that compute one molecule's
// torsion fingerprint with a generator.

#include <iterator>
#include <string>
#include <vector>

#include "fingerprints/json/json_metadata.hpp"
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
using fp::torsions::TopologicalTorsionCallParams;
using fp::torsions::TopologicalTorsionFingerprintGenerator;
using fp::torsions::TopologicalTorsionSettings;
using operations::Molecule;

// Binds the torsion generator, its settings view and its per-call options to Python. Plain
// functions call the native objects and return either a value or a run error; def and def_static
// turn them into constants, tables collect those, and the class specs at the end take the tables.
// Settings travel through the view: a read fetches the current record and picks one value, and a
// write goes through the view's setter, so a later generator call sees it. The Molecule methods
// run the other way, taking a generator as an argument and handing it a source built from the
// molecule.
constexpr auto kCallParamsFields =
    joined_fields(call_selection_fields<TopologicalTorsionCallParams, kCallFieldDocs>(),
                  std::array{legacy_stereo_field<TopologicalTorsionCallParams>()});

// Serves both as the static method new and as the class constructor, so a change to its parameters
// changes both. With params left as None, a default-constructed TopologicalTorsionParams goes
// through torsion_arguments like one the caller supplied.
std::expected<TopologicalTorsionFingerprintGenerator, fp::TopologicalTorsionRunError> new_generator(
    OrNone<fp::torsions::TopologicalTorsionParams> params,
    OrNone<fp::AtomPairAtomInvGenerator> atom_invariants_generator) {
  const fp::torsions::TopologicalTorsionArguments args = fp::torsions::torsion_arguments(
      params.value ? *params.value : fp::torsions::TopologicalTorsionParams{});
  // Stays empty when no invariants generator was given, so new_ can tell that case from one with
  // explicitly supplied settings.
  std::optional<fp::AtomPairAtomInvGenerator> codes;
  if (atom_invariants_generator.value) codes = *atom_invariants_generator.value;
  auto g = TopologicalTorsionFingerprintGenerator::new_(args, codes);
  if (!g) {
    return std::unexpected<fp::TopologicalTorsionRunError>(
        fp::TopologicalTorsionRunError::Generator{std::move(g.error())});
  }
  return std::move(*g);
}

// Returns a view rather than a copy of the values: g.settings().fp_size = 1024 changes what g
// produces in later calls.
TopologicalTorsionSettings settings(const TopologicalTorsionFingerprintGenerator& self) {
  return self.settings();
}
using RunError = fp::TopologicalTorsionRunError;
std::expected<std::string, RunError> info_string(const TopologicalTorsionFingerprintGenerator& self) {
  return as_run<RunError>(self.info_string());
}

using G = TopologicalTorsionFingerprintGenerator;

constexpr auto kTorsionGeneratorNew = def_static<new_generator>(
    "new", "Construct a TopologicalTorsionFingerprintGenerator value from the supplied inputs.",
    ParamInfo{"params", "The generator options (a TopologicalTorsionParams).", "None", true},
    ParamInfo{"atom_invariants_generator", "Settings of the atom codes (an AtomPairAtomInvariantsGenerator).",
              "None", true});
constexpr auto kSettings = def<settings>(
    "settings", "Return a live settings view; edits affect subsequent calls on this generator.");
// Writes the run arguments together with the atom invariants they carry, the two parts from_json
// needs to rebuild the generator.
std::expected<std::string, RunError> to_json(const TopologicalTorsionFingerprintGenerator& self) {
  auto args = as_run<RunError>(self.run_arguments());
  // The error is already a RunError after as_run, so it is passed on without another wrapping.
  if (!args) return std::unexpected(std::move(args.error()));
  return fp::json::torsion_generator_json({*args, args->atomInvariants});
}
// A document that does not read is the generator's error, as every other
// failure of the generator is.
std::expected<TopologicalTorsionFingerprintGenerator, RunError> from_json(std::string_view json) {
  // This local hides the settings function above for the rest of the body.
  auto settings = fp::json::read_torsion_generator(json);
  // The reading error is wrapped twice, first as the generator error's Json form and then as the
  // run error's Generator form, so callers meet the same outer form as for a failed info_string.
  if (!settings)
    return std::unexpected(
        RunError::Generator{fp::TopologicalTorsionGeneratorError::Json{std::move(settings.error())}});
  // Goes through restore with both stored parts, not through new_, which starts from the
  // user-facing options.
  return TopologicalTorsionFingerprintGenerator::restore(settings->args, settings->atom_invariants);
}
constexpr auto kToJson = def<to_json>("to_json", "Return a JSON string containing this configuration.");
constexpr auto kFromJson = def_static<from_json>(
    "from_json", "Construct a generator from serialized JSON settings; invalid JSON/options raise an error.",
    ParamInfo{"json", "The JSON document written by to_json."});
constexpr auto kInfoString =
    def<info_string>("info_string", "Return a readable description of the generator settings.");
// Folded rows are repackaged as one fingerprint batch object, which is why this kind has its own
// function while the other three bind bulk_method directly. Since it returns a finished Python
// object, it has no error value to return and must raise the error itself. num_threads is 1 when
// omitted.
PyObject* folded_fingerprints(const G& self, BulkMolecules molecules, Default<int32_t, 1> num_threads) {
  auto rows = bulk_method<&G::fingerprints, G>(self, std::move(molecules), num_threads);
  if (!rows) return raise_error(rows.error());
  return batch_py::fingerprint_batch_of(std::move(*rows));
}
constexpr auto kFingerprints = def<folded_fingerprints>("fingerprints", kBulkFingerprintsDoc, BV_BULK_PARAMS);
// Here the bulk_method instantiation is itself the bound function, so the rows or the error go
// back through def without the batch step.
constexpr auto kCounts = def<bulk_method<&G::counts, G>>("counts", kBulkCountsDoc, BV_BULK_PARAMS);
constexpr auto kSparseFingerprints = def<bulk_method<&G::sparse_fingerprints, G>>(
    "sparse_fingerprints", kBulkSparseFingerprintsDoc, BV_BULK_PARAMS);
constexpr auto kSparseCounts =
    def<bulk_method<&G::sparse_counts, G>>("sparse_counts", kBulkSparseCountsDoc, BV_BULK_PARAMS);
// Being defined as a constant above does not put a method on the class; it has to be listed here
// as well.
constexpr MethodEntry kGeneratorMethods[] = {
    method<kTorsionGeneratorNew>(), method<kSettings>(), method<kInfoString>(),
    method<kFingerprints>(),        method<kCounts>(),   method<kSparseFingerprints>(),
    method<kSparseCounts>(),        method<kToJson>(),   method<kFromJson>()};

// A type slot has a fixed C signature and cannot return an expected, so a failure is raised as a
// Python exception and signalled by the null result. The text is info_string's, wrapped in the
// class name.
PyObject* generator_repr(PyObject* self) {
  auto text = as_native<TopologicalTorsionFingerprintGenerator>(self)->value.info_string();
  if (!text) return raise_run_error<RunError>(std::move(text.error()));
  return to_py("TopologicalTorsionFingerprintGenerator(" + *text + ")");
}
// PyType_Slot stores its function as void*, hence the cast; the compiler therefore no longer
// checks that the function fits the slot's signature.
const PyType_Slot kGeneratorSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(generator_repr)}};

// Turns the nested arguments record, where the shared values sit under common, back into the flat
// options type that new accepts. The result is a snapshot: changing it does not touch the
// generator.
std::expected<fp::torsions::TopologicalTorsionParams, RunError> params(
    const TopologicalTorsionSettings& self) {
  auto read = as_run<RunError>(self.params());
  if (!read) return std::unexpected(std::move(read.error()));
  const fp::torsions::TopologicalTorsionArguments& a = *read;
  // The values are matched by position, and neighbours such as includeChirality and
  // countSimulation are both flags, so swapping two of them would compile and silently exchange
  // the settings.
  return fp::torsions::TopologicalTorsionParams{
      a.torsionAtomCount, a.onlyShortestPaths,        a.common.includeChirality, a.common.countSimulation,
      a.common.fpSize,    a.common.numBitsPerFeature, a.common.countBounds};
}

// The name argument is used twice, as the member of the view that is called and, through #name, as
// the Python method name, so the two cannot drift apart. The sentence must be a string literal,
// because it is joined to the literal before it at compile time.
#define BV_SETTER(name, type, sentence)                                                            \
  def<set_setting<RunError, &TopologicalTorsionSettings::name, TopologicalTorsionSettings, type>>( \
      #name, "Update the owning generator setting. " sentence, ParamInfo{"value", "The new value."})
constexpr auto kSetTorsionAtomCount =
    BV_SETTER(set_torsion_atom_count, uint32_t, "Number of atoms in each topological torsion path.");
constexpr auto kSetOnlyShortestPaths =
    BV_SETTER(set_only_shortest_paths, bool,
              "Whether only torsion paths that are shortest between their endpoints are retained.");
constexpr auto kSetIncludeChirality = BV_SETTER(
    set_include_chirality, bool, "Whether stereochemical information contributes to fingerprint features.");
constexpr auto kSetCountSimulation =
    BV_SETTER(set_count_simulation, bool, "Whether occurrence counts are represented using threshold bits.");
// As an example of the macro, this binds TopologicalTorsionSettings::set_fp_size as the Python
// method set_fp_size taking a uint32_t, with the doc text "Update the owning generator setting.
// Number of bins/bits in the folded fingerprint."
constexpr auto kSetFpSize =
    BV_SETTER(set_fp_size, uint32_t, "Number of bins/bits in the folded fingerprint.");
constexpr auto kSetBitsPerFeature =
    BV_SETTER(set_bits_per_feature, uint32_t, "Number of hashed bit positions generated per feature.");
// Replaces the whole list of thresholds; set_setting takes the vector by value and moves it into
// the view's setter.
constexpr auto kSetCountBounds = BV_SETTER(set_count_bounds, std::vector<uint32_t>,
                                           "Occurrence-count thresholds used by count simulation.");
// Despite its name, this is a method of the settings view, not of the generator: it binds the
// params function above.
constexpr auto kTorsionGeneratorParams =
    def<params>("params", "Return the parameter values associated with this result or settings view.");
// The seven setters here have a matching attribute in kSettingsGetSet that calls the same native
// setter. A new setting needs an entry in both tables to be reachable both ways.
constexpr MethodEntry kSettingsMethods[] = {
    method<kSetTorsionAtomCount>(), method<kSetOnlyShortestPaths>(),
    method<kSetIncludeChirality>(), method<kSetCountSimulation>(),
    method<kSetFpSize>(),           method<kSetBitsPerFeature>(),
    method<kSetCountBounds>(),      method<kTorsionGeneratorParams>()};

// Fixes the view, the error type and the record reader, leaving the value's reader, setter and
// type to the caller. Reading fp_size calls params() and then fp_size_of on the record; assigning
// 1024 converts it to uint32_t first and then calls set_fp_size(1024).
template <auto Read, auto Setter, class T>
constexpr GetSetEntry attribute(const char* name, const char* doc) {
  return setting_attribute<TopologicalTorsionSettings, RunError, &TopologicalTorsionSettings::params, Read,
                           Setter, T>(name, doc);
}
// These readers capture nothing, which lets them be passed as template arguments to attribute. A
// capture would make that impossible.
constexpr auto fp_size_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.common.fpSize;
};
// Returns a copy of the thresholds, so altering the value read in Python leaves the generator as
// it was; assign a new list to change it.
constexpr auto count_bounds_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.common.countBounds;
};
constexpr auto bits_per_feature_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.common.numBitsPerFeature;
};
constexpr auto count_simulation_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.common.countSimulation;
};
constexpr auto include_chirality_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.common.includeChirality;
};
constexpr auto torsion_atom_count_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.torsionAtomCount;
};
constexpr auto only_shortest_paths_of = [](const fp::torsions::TopologicalTorsionArguments& a) {
  return a.onlyShortestPaths;
};
// Each entry names a reader and a setter that must concern the same value. The compiler does not
// check this: fp_size_of paired with set_bits_per_feature would build, since both use uint32_t,
// and the attribute would then read one setting and write another.
constexpr GetSetEntry kSettingsGetSet[] = {
    attribute<fp_size_of, &TopologicalTorsionSettings::set_fp_size, uint32_t>(
        "fp_size", "Number of bins/bits in the folded fingerprint."),
    attribute<count_bounds_of, &TopologicalTorsionSettings::set_count_bounds, std::vector<uint32_t>>(
        "count_bounds", "Occurrence-count thresholds used by count simulation."),
    attribute<bits_per_feature_of, &TopologicalTorsionSettings::set_bits_per_feature, uint32_t>(
        "bits_per_feature", "Number of hashed bit positions generated per feature."),
    attribute<count_simulation_of, &TopologicalTorsionSettings::set_count_simulation, bool>(
        "count_simulation", "Whether occurrence counts are represented using threshold bits."),
    attribute<include_chirality_of, &TopologicalTorsionSettings::set_include_chirality, bool>(
        "include_chirality", "Whether stereochemical information contributes to fingerprint features."),
    attribute<torsion_atom_count_of, &TopologicalTorsionSettings::set_torsion_atom_count, uint32_t>(
        "torsion_atom_count", "Number of atoms in each topological torsion path."),
    attribute<only_shortest_paths_of, &TopologicalTorsionSettings::set_only_shortest_paths, bool>(
        "only_shortest_paths",
        "Whether only torsion paths that are shortest between their endpoints are retained."),
};

// Shows five of the seven settings, leaving out bits_per_feature and count_bounds. A failed read
// raises, as in generator_repr.
PyObject* settings_repr(PyObject* self) {
  const auto read = as_native<TopologicalTorsionSettings>(self)->value.params();
  if (!read) return raise_run_error<RunError>(read.error());
  const fp::torsions::TopologicalTorsionArguments& a = *read;
  // Spells flags as lower-case true and false, not as Python's True and False. Returning
  // std::string also lets the pieces be joined with +.
  const auto word = [](bool b) { return std::string(b ? "true" : "false"); };
  return to_py("TopologicalTorsionSettings(torsion_atom_count=" + std::to_string(a.torsionAtomCount) +
               ", fp_size=" + std::to_string(a.common.fpSize) + ", count_simulation=" +
               word(a.common.countSimulation) + ", include_chirality=" + word(a.common.includeChirality) +
               ", only_shortest_paths=" + word(a.onlyShortestPaths) + ")");
}
const PyType_Slot kSettingsSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(settings_repr)}};

// Common body of the four Molecule methods; Method selects the generator member to call, and the
// return type is deduced from it. All four members must therefore accept the same source, call
// parameters and collector.
template <auto Method>
auto with_generator(const Molecule& self, const TopologicalTorsionFingerprintGenerator& generator,
                    OrNone<TopologicalTorsionCallParams> params, CollectorArg output) {
  // None gives default call parameters, so the code below has no separate case for it.
  const TopologicalTorsionCallParams p = params.value ? *params.value : TopologicalTorsionCallParams{};
  fp::FingerprintSource source = operations::fingerprint_source(self);
  // The stereo choice comes from the call parameters but is read from the source, so it has to be
  // copied over before the generator runs. It is set on a local source, so the choice lasts for
  // this call alone.
  source.use_legacy_stereo_perception = p.use_legacy_stereo_perception;
  return (generator.*Method)(source, p, output.value);
}

// This wrapper and the three after it differ only in the generator member they name; argument
// handling belongs in with_generator, where it reaches all four kinds.
auto bits_with_generator(const Molecule& self, const TopologicalTorsionFingerprintGenerator& generator,
                         OrNone<TopologicalTorsionCallParams> params, CollectorArg output) {
  return with_generator<&TopologicalTorsionFingerprintGenerator::fingerprint>(self, generator, params,
                                                                              output);
}
auto sparse_with_generator(const Molecule& self, const TopologicalTorsionFingerprintGenerator& generator,
                           OrNone<TopologicalTorsionCallParams> params, CollectorArg output) {
  return with_generator<&TopologicalTorsionFingerprintGenerator::sparse_fingerprint>(self, generator, params,
                                                                                     output);
}
auto count_with_generator(const Molecule& self, const TopologicalTorsionFingerprintGenerator& generator,
                          OrNone<TopologicalTorsionCallParams> params, CollectorArg output) {
  return with_generator<&TopologicalTorsionFingerprintGenerator::count_fingerprint>(self, generator, params,
                                                                                    output);
}
auto sparse_count_with_generator(const Molecule& self,
                                 const TopologicalTorsionFingerprintGenerator& generator,
                                 OrNone<TopologicalTorsionCallParams> params, CollectorArg output) {
  return with_generator<&TopologicalTorsionFingerprintGenerator::sparse_count_fingerprint>(self, generator,
                                                                                           params, output);
}

// The entries follow the order of the wrappers' parameters after self. All four bindings share
// them, so a parameter added to one wrapper has to be added to the others too.
#define BV_WITH_GENERATOR_PARAMS                                                                     \
  ParamInfo{"generator", "The TopologicalTorsionFingerprintGenerator to use."},                      \
      ParamInfo{"params", "Optional per-call inputs (TopologicalTorsionCallParams).", "None", true}, \
      ParamInfo {                                                                                    \
    "output", "Optional collector of per-bit information, filled in place.", "None", true            \
  }

#define BV_TT_GENERATOR_DOC(output) BV_DOC_FINGERPRINT("topological torsion", output, BV_FP_WITH_GENERATOR)
// The Python name, the wrapper and the BV_FP_ text each state the output kind separately, here and
// in the next three bindings, and have to be kept in agreement by hand.
constexpr auto kBitsWithGenerator =
    def<bits_with_generator>("fingerprint_topological_torsion_with_generator",
                             BV_TT_GENERATOR_DOC(BV_FP_BITS), BV_WITH_GENERATOR_PARAMS);
constexpr auto kSparseWithGenerator =
    def<sparse_with_generator>("fingerprint_topological_torsion_sparse_with_generator",
                               BV_TT_GENERATOR_DOC(BV_FP_SPARSE), BV_WITH_GENERATOR_PARAMS);
constexpr auto kCountWithGenerator =
    def<count_with_generator>("fingerprint_topological_torsion_count_with_generator",
                              BV_TT_GENERATOR_DOC(BV_FP_COUNTS), BV_WITH_GENERATOR_PARAMS);
constexpr auto kSparseCountWithGenerator =
    def<sparse_count_with_generator>("fingerprint_topological_torsion_sparse_count_with_generator",
                                     BV_TT_GENERATOR_DOC(BV_FP_SPARSE_COUNTS), BV_WITH_GENERATOR_PARAMS);

}  // namespace

// Stands after the unnamed namespace closes, while the bindings it lists stay local to it. These
// are methods of Molecule, so they are kept out of kGeneratorMethods.
const MethodEntry kMoleculeTorsionGeneratorMethods[] = {
    method<kBitsWithGenerator>(), method<kSparseWithGenerator>(), method<kCountWithGenerator>(),
    method<kSparseCountWithGenerator>()};
// Code that sees the table only as a pointer or an array of unknown length cannot work out its
// size; taking it with std::size keeps the count right when a method is added.
const size_t kMoleculeTorsionGeneratorMethodCount = std::size(kMoleculeTorsionGeneratorMethods);

}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

using namespace fingerprints;

ClassSlot Class<::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintGenerator>::slot;
// The constructor reuses the binding of new, so calling the class and calling new run the same
// function. The signature text is written by hand and must follow new_generator's parameters. The
// empty list after the methods is where the settings class passes its attributes; the generator
// has none and exposes its options through settings().
const ClassSpec Class<::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintGenerator>::spec =
    class_spec<::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintGenerator>(
        "Reusable topological-torsion fingerprint generator with a live settings view and bit/count, "
        "dense/sparse "
        "output methods.",
        kGeneratorMethods, {}, {}, kGeneratorSlots,
        "TopologicalTorsionFingerprintGenerator(*, params=None, atom_invariants_generator=None)",
        constructor<kTorsionGeneratorNew>);

ClassSlot Class<::brevantis::fingerprints::torsions::TopologicalTorsionSettings>::slot;
// Passes no constructor, unlike the generator's spec: a view belongs to a generator and is
// obtained from its settings method.
const ClassSpec Class<::brevantis::fingerprints::torsions::TopologicalTorsionSettings>::spec =
    class_spec<::brevantis::fingerprints::torsions::TopologicalTorsionSettings>(
        "Live topological-torsion generator settings. Changes affect subsequent generator calls.",
        kSettingsMethods, kSettingsGetSet, {}, kSettingsSlots);

ClassSlot Class<::brevantis::fingerprints::torsions::TopologicalTorsionCallParams>::slot;
// Built from the field list kCallParamsFields, which joins the shared selection fields with the
// legacy stereo flag that with_generator copies to the source. A field added to that list becomes
// part of this class without a change here.
const ClassSpec Class<::brevantis::fingerprints::torsions::TopologicalTorsionCallParams>::spec =
    option_class<::brevantis::fingerprints::torsions::TopologicalTorsionCallParams, kCallParamsFields>(
        BV_DOC_OPTIONS("per-call topological-torsion atom selection and invariants"));

}  // namespace brevantis::py
