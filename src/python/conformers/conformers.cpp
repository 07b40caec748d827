// Distance-geometry embedding from Python: the EmbedParams option class
// with its presets and JSON form, and the bounds matrix of a molecule.

#include <array>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "conformers/bounds_entry.hpp"
#include "conformers/embed_params.hpp"
#include "diagnostics/debug.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/conformers/conformers_py.hpp"

namespace brevantis::py {

namespace conformers_py {
namespace {

namespace cf = ::brevantis::conformers;
using cf::EmbedParams;
using operations::Molecule;

// A new NumPy array of the bounds.
struct BoundsArray {
  // The Ref owns the one reference to the new array, so if the value is dropped before to_py runs,
  // the array goes with it.
  Ref array;
};
// Passes that reference on to the caller. Inside conformers_py this overload hides the ones of the
// enclosing namespace in unqualified lookup, which is why get_failures and repr spell out
// ::brevantis::py::to_py.
PyObject* to_py(BoundsArray a) { return a.array.release(); }

// None, or a dict of atom index to a sequence of three numbers; a later
// key that converts to the same index replaces the earlier point.
bool store_coord_map(PyObject* value, EmbedParams& payload) {
  // None and an empty dict are kept apart: None leaves the optional without a value, while {}
  // stores an empty map, which read_coord_map gives back as {} and not as None.
  if (value == Py_None) {
    payload.coord_map = std::nullopt;
    return true;
  }
  // PyDict_Next works on dicts alone, so the type has to be settled before the loop. A dict
  // subclass passes too.
  if (!PyDict_Check(value)) return not_instance(value, "dict");
  // The points gather in a local map and reach the payload only after the last one has converted.
  // With {0: (0, 0, 0), 1: (1, 2)} the second entry fails, and the payload keeps the coord_map it
  // had before, without the point for atom 0.
  std::map<int32_t, std::array<double, 3>> map;
  PyObject *key = nullptr, *point = nullptr;
  Py_ssize_t position = 0;
  // PyDict_Next lends key and point without adding a reference, so neither goes into a Ref. The
  // position has to start at zero and is its own to advance.
  while (PyDict_Next(value, &position, &key, &point)) {
    int32_t index = 0;
    if (!Arg<int32_t>::convert(key, index)) return false;
    // A list or a tuple passes here; a set does not, since it has no order to read x, y and z
    // from.
    if (!PySequence_Check(point)) return not_instance(point, "Sequence");
    const Py_ssize_t length = PySequence_Size(point);
    // A length of -1 means that the object's own __len__ raised. Leaving here keeps that
    // exception; the test below would replace it with a ValueError about a length of -1.
    if (length < 0) return false;
    if (length != 3) {
      PyErr_Format(PyExc_ValueError, "expected a sequence of length %d (got %zd)", 3, length);
      return false;
    }
    std::array<double, 3> xyz{};
    for (Py_ssize_t k = 0; k < 3; ++k) {
      // PySequence_GetItem returns a new reference, which the Ref gives up at the end of each
      // round. It can still be null although the length was three, because a sequence class may
      // raise while fetching an item.
      Ref item(PySequence_GetItem(point, k));
      if (!item || !Arg<Real>::convert(item.get(), xyz[k])) return false;
    }
    map[index] = xyz;
  }
  payload.coord_map = std::move(map);
  return true;
}

// Builds a new dict on each call, so editing the returned dict does not change the payload; a
// change has to come back through store_coord_map. Keys come out in ascending order, because the
// map is sorted, and a point stored from the tuple (1, 2, 3) reads back as the list [1.0, 2.0,
// 3.0].
PyObject* read_coord_map(const EmbedParams& payload) {
  if (!payload.coord_map) Py_RETURN_NONE;
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [index, xyz] : *payload.coord_map) {
    Ref key(PyLong_FromLong(index));
    Ref point(Py_BuildValue("[ddd]", xyz[0], xyz[1], xyz[2]));
    // PyDict_SetItem takes references of its own, so key and point are released here as usual. On
    // a failure the Ref around the dict also frees the part built so far.
    if (!key || !point || PyDict_SetItem(dict.get(), key.get(), point.get()) < 0) return nullptr;
  }
  return dict.release();
}

// None, or a dict of (first, second) atom-index pairs to a strength.
bool store_cpci(PyObject* value, EmbedParams& payload) {
  if (value == Py_None) {
    payload.cpci = std::nullopt;
    return true;
  }
  if (!PyDict_Check(value)) return not_instance(value, "dict");
  std::map<std::pair<uint32_t, uint32_t>, double> map;
  PyObject *key = nullptr, *strength = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(value, &position, &key, &strength)) {
    // The key must be a real tuple of two before PyTuple_GET_ITEM touches it, because that macro
    // checks neither the type nor the length. A key such as (1, 2, 3) ends in a ValueError that
    // reports length 3.
    if (!PyTuple_Check(key)) return not_instance(key, "tuple");
    const Py_ssize_t length = PyTuple_GET_SIZE(key);
    if (length != 2) {
      PyErr_Format(PyExc_ValueError, "expected tuple of length %d, but got tuple of length %zd", 2, length);
      return false;
    }
    std::pair<uint32_t, uint32_t> pair;
    if (!Arg<uint32_t>::convert(PyTuple_GET_ITEM(key, 0), pair.first) ||
        !Arg<uint32_t>::convert(PyTuple_GET_ITEM(key, 1), pair.second)) {
      return false;
    }
    double v = 0.0;
    if (!Arg<Real>::convert(strength, v)) return false;
    // Keys that convert to the same pair overwrite one another, and the last in dict order stays.
    // The pair is stored in the order given, so (1, 2) and (2, 1) are two separate entries with a
    // strength each.
    map[pair] = v;
  }
  payload.cpci = std::move(map);
  return true;
}

// The counterpart of store_cpci, again with a new dict per call. Entries come out sorted by first
// index and then by second, whatever order they were given in.
PyObject* read_cpci(const EmbedParams& payload) {
  if (!payload.cpci) Py_RETURN_NONE;
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [pair, v] : *payload.cpci) {
    // "(II)" makes a tuple of two Python ints from unsigned values, the key form that store_cpci
    // accepts, so a dict read from one record can be assigned to another.
    Ref key(Py_BuildValue("(II)", pair.first, pair.second));
    Ref strength(PyFloat_FromDouble(v));
    if (!key || !strength || PyDict_SetItem(dict.get(), key.get(), strength.get()) < 0) return nullptr;
  }
  return dict.release();
}

// The one list of options: the attributes, the replace method and the class itself are all built
// from it, so a new option is added here once. An entry holds the member, its Python name, its
// default as text and its doc. The two dict-valued options go through exchanged, which also takes
// their type text and their own store and read functions. The failures member is left out on
// purpose of being no keyword; embed_params_getset adds it.
constexpr OptionField<EmbedParams> kFields[] = {
    field<&EmbedParams::max_iterations>(
        "max_iterations", "0", "Maximum iterations allowed by the optimizer or embedding algorithm."),
    field<&EmbedParams::num_threads>(
        "num_threads", "1",
        "Requested worker count; interpretation of zero follows the corresponding "
        "operation."),
    field<&EmbedParams::random_seed>(
        "random_seed", "-1", "Embedding random seed; a negative value requests nondeterministic seeding."),
    field<&EmbedParams::clear_conformers>("clear_conformers", "True",
                                          "Whether existing 3D conformers are cleared before embedding."),
    field<&EmbedParams::use_random_coords>("use_random_coords", "False",
                                           "Whether embedding starts from random Cartesian coordinates "
                                           "instead of distance-matrix eigenvectors."),
    field<&EmbedParams::box_size_mult>("box_size_mult", "2.0",
                                       "Scale controlling the initial random-coordinate box."),
    field<&EmbedParams::rand_neg_eig>(
        "rand_neg_eig", "True",
        "Whether negative eigenvalues are handled by randomizing the corresponding coordinates."),
    field<&EmbedParams::num_zero_fail>("num_zero_fail", "1",
                                       "Number of zero eigenvalues that causes embedding to fail."),
    exchanged<&EmbedParams::coord_map>(OptionField<EmbedParams>{
        "coord_map", "None", "Fixed 3D coordinates indexed by atom index for embedding.",
        "typing.Optional[typing.Dict[builtins.int, typing.Sequence[builtins.float]]]", store_coord_map,
        read_coord_map}),
    field<&EmbedParams::optimizer_force_tol>("optimizer_force_tol", "1e-3",
                                             "Force tolerance for the distance-geometry optimizer."),
    field<&EmbedParams::ignore_smoothing_failures>(
        "ignore_smoothing_failures", "False",
        "Whether embedding may proceed after bounds-smoothing failure."),
    field<&EmbedParams::enforce_chirality>("enforce_chirality", "True",
                                           "Whether embedding enforces specified stereochemistry."),
    field<&EmbedParams::use_exp_torsion_angle_prefs>(
        "use_exp_torsion_angle_prefs", "False", "Whether experimental torsion-angle preferences are used."),
    field<&EmbedParams::use_basic_knowledge>(
        "use_basic_knowledge", "False",
        "Whether basic chemical geometry constraints are used during embedding."),
    field<&EmbedParams::verbose>("verbose", "False", "Whether diagnostic output is enabled."),
    field<&EmbedParams::basin_thresh>("basin_thresh", "5.0",
                                      "Energy threshold used when considering distinct embedding basins."),
    field<&EmbedParams::prune_rms_thresh>(
        "prune_rms_thresh", "-1.0",
        "RMSD threshold in angstroms for pruning similar conformers; a negative value disables pruning."),
    field<&EmbedParams::only_heavy_atoms_for_rms>("only_heavy_atoms_for_rms", "True",
                                                  "Whether conformer RMSD pruning excludes hydrogen atoms."),
    field<&EmbedParams::et_version>("et_version", "2",
                                    "Version of the experimental torsion-angle preference parameter set."),
    field<&EmbedParams::embed_fragments_separately>(
        "embed_fragments_separately", "True", "Whether disconnected fragments are embedded independently."),
    field<&EmbedParams::use_small_ring_torsions>("use_small_ring_torsions", "False",
                                                 "Whether small-ring torsion preferences are included."),
    field<&EmbedParams::use_macrocycle_torsions>("use_macrocycle_torsions", "False",
                                                 "Whether macrocycle torsion preferences are included."),
    field<&EmbedParams::use_macrocycle14config>("use_macrocycle14config", "False",
                                                "Whether macrocycle-specific 1-4 distance bounds are used."),
    field<&EmbedParams::timeout>(
        "timeout", "0", "Time limit in seconds for the corresponding search or embedding operation."),
    exchanged<&EmbedParams::cpci>(OptionField<EmbedParams>{
        "cpci", "None", "Custom pairwise Coulomb-like interaction strengths keyed by atom-index pairs.",
        "typing.Optional[typing.Dict[typing.Tuple[builtins.int, builtins.int], builtins.float]]", store_cpci,
        read_cpci}),
    field<&EmbedParams::force_trans_amides>(
        "force_trans_amides", "True",
        "Whether amide bonds are constrained toward trans geometry during "
        "embedding."),
    field<&EmbedParams::use_symmetry_for_pruning>(
        "use_symmetry_for_pruning", "True",
        "Whether symmetry-equivalent atom mappings are considered during RMSD pruning."),
    field<&EmbedParams::bounds_mat_force_scaling>("bounds_mat_force_scaling", "1.0",
                                                  "Scale applied to distance-bound constraint forces."),
    field<&EmbedParams::track_failures>("track_failures", "False",
                                        "Whether counts of embedding failure causes are recorded."),
    field<&EmbedParams::enable_sequential_random_seeds>(
        "enable_sequential_random_seeds", "False",
        "Whether successive embeddings derive seeds sequentially from the configured seed."),
    field<&EmbedParams::symmetrize_conjugated_terminal_groups_for_pruning>(
        "symmetrize_conjugated_terminal_groups_for_pruning", "True",
        "Whether conjugated terminal groups are treated as symmetry-equivalent when pruning conformers."),
};

// These wrappers give def_static one plain function per preset. Each returns its record by value,
// so changing one preset's result in Python does not alter the next one handed out.
EmbedParams preset_new() { return EmbedParams::default_(); }
EmbedParams preset_dg() { return EmbedParams::dg(); }
EmbedParams preset_kdg() { return EmbedParams::kdg(); }
EmbedParams preset_etdg() { return EmbedParams::etdg(); }
EmbedParams preset_etdg_v2() { return EmbedParams::etdg_v2(); }
EmbedParams preset_etkdg() { return EmbedParams::etkdg(); }
EmbedParams preset_etkdg_v2() { return EmbedParams::etkdg_v2(); }
EmbedParams preset_etkdg_v3() { return EmbedParams::etkdg_v3(); }
EmbedParams preset_sr_etkdg_v3() { return EmbedParams::sr_etkdg_v3(); }

std::string to_json(const EmbedParams& self) { return cf::params::embed_params_to_json(self); }
// Takes self as const and returns a new record, so the configuration it is called on stays as it
// was even when the text is rejected. The error travels in the expected and not as a C++
// exception.
std::expected<EmbedParams, cf::EmbedNumericError> with_json(const EmbedParams& self, std::string json) {
  return cf::params::embed_params_with_json(self, json);
}
// `failures` is read-only: a run fills it in its own copy of the record.
PyObject* get_failures(PyObject* self, void*) noexcept {
  // The interpreter calls this through a C function pointer, and no C++ exception may pass through
  // that. Running out of memory while the result is built therefore becomes a Python MemoryError.
  try {
    auto* obj = as_native<EmbedParams>(self);
    // The guard is destroyed after the return value has been made, so the shared borrow covers the
    // whole conversion of the counts.
    BorrowGuard guard;
    if (!guard.acquire_shared(obj->borrow)) return nullptr;
    return ::brevantis::py::to_py(obj->value.failures);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// The keyword attributes, with `failures` after `track_failures`. An
// assignment moves only its own field, so the failure counts of a run's
// record survive it.
constexpr auto embed_params_getset() {
  using Options = OptionClass<EmbedParams, kFields>;
  // One slot more than there are keyword fields, for failures: the 31 fields in kFields give 32
  // entries.
  std::array<GetSetEntry, std::size(kFields) + 1> out{};
  size_t k = 0;
  // The entry is a copy, since kGetSet is constant; swapping its setter leaves the table of the
  // option class untouched.
  for (GetSetEntry entry : Options::kGetSet) {
    entry.set = &Options::set_one_field;
    out[k++] = entry;
    // The place is found by name. With track_failures at index 28, failures lands at 29 and the
    // later fields move up by one. If that option were renamed in kFields alone, failures would
    // never be added and the last slot would stay empty.
    if (std::string_view(entry.name) == "track_failures") {
      out[k++] = GetSetEntry{"failures", &get_failures, nullptr,
                             "Counts of recorded embedding failures by failure-cause category.",
                             "builtins.list[builtins.int]"};
    }
  }
  return out;
}

// The matrix's cells are its rows already, laid end to end. A failure is the
// conformer operation's, holding the preparation error.
std::expected<BoundsArray, cf::ConformerRunError> dg_bounds_matrix(const Molecule& self) {
  // The bounds depend on the topology alone; no EmbedParams record takes part in this call.
  auto matrix = cf::bounds::dg_bounds(self.topology());
  if (!matrix)
    return std::unexpected(cf::ConformerRunError{cf::ConformerRunCause::Bounds{std::move(matrix).error()}});
  // The matrix is square, so a dimension of 3 means 9 cells that become a 3 by 3 array, with cell
  // 5 at row 1, column 2.
  const size_t n = matrix->dimension();
  // A null from matrix_to_numpy is no ConformerRunError: it stays in the BoundsArray as an empty
  // Ref.
  return BoundsArray{Ref(matrix_to_numpy(matrix->cells(), n, n))};
}

// def_static is for functions that take no record, so the presets are called on the class, while
// def further down binds functions whose first parameter is the object. The declarations are
// constexpr because method<> takes them as template arguments.
constexpr auto kConformersNew = def_static<preset_new>(
    "new",
    "Configure distance-geometry 3D conformer embedding; omitted fields use the defaults shown in the "
    "signature.");
constexpr auto kDg = def_static<preset_dg>(
    "dg",
    "Return distance-geometry embedding parameters without experimental torsion or basic-knowledge "
    "constraints.");
constexpr auto kKdg = def_static<preset_kdg>(
    "kdg", "Return distance-geometry parameters with basic chemical knowledge constraints.");
constexpr auto kEtdg = def_static<preset_etdg>(
    "etdg", "Return distance-geometry parameters with experimental torsion preferences.");
constexpr auto kEtdgV2 = def_static<preset_etdg_v2>(
    "etdg_v2", "Return distance-geometry parameters using version 2 experimental torsion preferences.");
constexpr auto kEtkdg = def_static<preset_etkdg>(
    "etkdg", "Return embedding parameters combining experimental torsions and basic chemical knowledge.");
constexpr auto kEtkdgV2 = def_static<preset_etkdg_v2>(
    "etkdg_v2", "Return ETKDG embedding parameters using version 2 torsion preferences.");
constexpr auto kEtkdgV3 = def_static<preset_etkdg_v3>(
    "etkdg_v3", "Return ETKDGv3 embedding parameters, including its macrocycle geometry configuration.");
constexpr auto kSrEtkdgV3 = def_static<preset_sr_etkdg_v3>(
    "sr_etkdg_v3", "Return ETKDGv3 parameters with additional small-ring torsion preferences.");
constexpr auto kToJson = def<to_json>("to_json", "Return a JSON string containing this configuration.");
constexpr auto kWithJson = def<with_json>(
    "with_json",
    "Return an independent configuration updated from the supplied JSON text; invalid JSON/options raise an "
    "error.",
    ParamInfo{"json", "The JSON text."});
// Its self is a Molecule and not an EmbedParams, so this one goes into kMoleculeBoundsMethods
// below.
constexpr auto kDgBoundsMatrix = def<dg_bounds_matrix>(
    "dg_bounds_matrix",
    "Return the atom-pair lower/upper bounds matrix used by distance-geometry embedding.");

// "EmbedParams(random_seed=-1, num_threads=1, prune_rms_thresh=-1, clear_conformers=true)"
std::string params_text(const EmbedParams& p) {
  // Only four options are shown, so two records that differ in, say, et_version print the same
  // text. Booleans appear as true and false, not in Python's spelling.
  return "EmbedParams(random_seed=" + std::to_string(p.random_seed) +
         ", num_threads=" + std::to_string(p.num_threads) +
         ", prune_rms_thresh=" + format_float_display(p.prune_rms_thresh) +
         ", clear_conformers=" + (p.clear_conformers ? "true" : "false") + ")";
}

// Building the text allocates C++ strings, which can throw, hence the same turn to MemoryError as
// in get_failures.
PyObject* repr(PyObject* self) {
  auto* obj = as_native<EmbedParams>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  try {
    return ::brevantis::py::to_py(params_text(obj->value));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

}  // namespace

const PyType_Slot kEmbedParamsSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

// The first entry is generated from kFields; the others are declared by hand above. A declaration
// that is not listed here does not reach the class.
const MethodEntry kEmbedParamsMethods[] = {
    ConfigurationReplace<EmbedParams, kFields>::kMethods[0],
    method<kConformersNew>(),
    method<kDg>(),
    method<kKdg>(),
    method<kEtdg>(),
    method<kEtdgV2>(),
    method<kEtkdg>(),
    method<kEtkdgV2>(),
    method<kEtkdgV3>(),
    method<kSrEtkdgV3>(),
    method<kToJson>(),
    method<kWithJson>(),
};

// Stands above the class spec because objects at namespace scope are initialized from top to
// bottom within a source file, and the spec's lambda reads this table.
const auto kEmbedParamsGetSet = embed_params_getset();

const MethodEntry kMoleculeBoundsMethods[] = {method<kDgBoundsMatrix>()};
const size_t kMoleculeBoundsMethodCount = std::size(kMoleculeBoundsMethods);

}  // namespace conformers_py

ClassSlot Class<conformers::EmbedParams>::slot;
// The lambda runs at once, so the spec can be filled step by step and still be const afterwards.
const ClassSpec Class<conformers::EmbedParams>::spec = [] {
  ClassSpec spec = option_class<conformers::EmbedParams, conformers_py::kFields>(
      BV_DOC_OPTIONS("distance-geometry 3D conformer embedding"), "cap-conformer");
  spec.methods = conformers_py::kEmbedParamsMethods;
  // Replaces the attribute list with the one that has failures and the one-field setters. Without
  // this line both would be missing from the class.
  spec.getset = conformers_py::kEmbedParamsGetSet;
  spec.slots = conformers_py::kEmbedParamsSlots;
  return spec;
}();

// Registers the option class together with the two result classes, whose params methods return
// EmbedParams objects.
int register_embedding(PyObject* module) {
  return add_classes<::brevantis::conformers::EmbedParams, operations::EmbedMoleculeResult,
                     operations::EmbedMultipleConfsResult>(module);
}

}  // namespace brevantis::py
