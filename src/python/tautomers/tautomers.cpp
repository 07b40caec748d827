// Tautomers from Python: the parameter class and its transform lists, the
// enumeration result, the score, and the Molecule methods.

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "operations/tautomers/ops_tautomers.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "tautomers/catalog.hpp"

namespace brevantis::py::tautomers {

namespace tt = ::brevantis::tautomers;

struct TautomerParamsPayload {
  uint32_t max_tautomers = 1000;
  uint32_t max_transforms = 1000;
  bool remove_sp3_stereo = true;
  bool remove_bond_stereo = true;
  bool remove_isotopic_hydrogens = true;
  bool reassign_stereo = true;
  // Shared by every copy; never recompiled.
  tt::TransformList transforms = tt::builtin_transform_catalog();
  // The progress callable, called with (view, progress), and the scorer,
  // called with a view; either may be None.
  std::shared_ptr<PyObject> callback;
  std::shared_ptr<PyObject> scorer;
};

// A snapshot of one molecule handed to a callback or a scorer.
struct TautomerMoleculeViewValue {
  std::shared_ptr<const tt::TautomerCandidate> molecule;
};

// A snapshot of the enumeration's progress handed to a callback.
struct TautomerProgressValue {
  tt::TautomerProgress progress;
};

struct TautomerScoreValue {
  tt::score::TautomerScore score;
};

struct TautomerEnumerationValue {
  operations::TautomerMolecules result;
};

}  // namespace brevantis::py::tautomers

namespace brevantis::py {
BV_PY_CLASS(tautomers::TautomerParamsPayload, "TautomerParams", WithDict);
BV_PY_CLASS(tautomers::TautomerScoreValue, "TautomerScore", Plain);
BV_PY_CLASS(tautomers::TautomerEnumerationValue, "TautomerEnumeration", Plain);
BV_PY_CLASS(tautomers::TautomerMoleculeViewValue, "TautomerMoleculeView", Plain);
BV_PY_CLASS(tautomers::TautomerProgressValue, "TautomerProgress", Plain);
}  // namespace brevantis::py

namespace brevantis::py::tautomers {
namespace {

using operations::Molecule;
using operations::OperationError;

std::shared_ptr<PyObject> hold(PyObject* o) {
  if (o == nullptr || o == Py_None) return nullptr;
  Py_INCREF(o);
  return std::shared_ptr<PyObject>(o, [](PyObject* p) {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_DECREF(p);
    PyGILState_Release(g);
  });
}

// The exception a callable raised during one call, waiting to be raised by
// the method in place of the run error it caused. Only touched with the
// interpreter lock held.
struct CallbackErrorSlot {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;

  ~CallbackErrorSlot() {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyGILState_Release(g);
  }
  // Takes the current exception; the run error names its text.
  tt::TautomerRunError park() {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = "Python callable raised";
    if (value != nullptr) {
      if (Ref str{PyObject_Str(value)}) {
        if (const char* u = PyUnicode_AsUTF8(str.get())) text = u;
      }
      PyErr_Clear();
    }
    return tt::TautomerRunError::Callback{std::move(text)};
  }
  // Raises the parked exception; false when there is none.
  bool raise() {
    if (type == nullptr) return false;
    PyErr_Restore(std::exchange(type, nullptr), std::exchange(value, nullptr), std::exchange(traceback, nullptr));
    return true;
  }
};

std::shared_ptr<const tt::TautomerCandidate> snapshot(const tt::TautomerMoleculeView& view) {
  auto c = std::make_shared<tt::TautomerCandidate>();
  c->topology = view.topology->clone();
  c->properties = view.properties->clone();
  if (view.coordinates != nullptr) c->coordinates = *view.coordinates;
  if (view.ring_info != nullptr) c->ring_info = *view.ring_info;
  if (view.valences != nullptr) c->valences = *view.valences;
  return c;
}

struct NativeParams {
  tt::TautomerParams params;
  std::shared_ptr<CallbackErrorSlot> slot = std::make_shared<CallbackErrorSlot>();
};

NativeParams native_params(const TautomerParamsPayload& p) {
  NativeParams out;
  tt::TautomerParams& n = out.params;
  n.transforms = p.transforms;
  n.limits.max_tautomers = p.max_tautomers;
  n.limits.max_transforms = p.max_transforms;
  n.limits.stereo = {p.remove_sp3_stereo, p.remove_bond_stereo, p.remove_isotopic_hydrogens, p.reassign_stereo};
  if (p.callback) {
    n.callback = std::make_shared<const tt::TautomerCallback>(
        [callable = p.callback, slot = out.slot](const tt::TautomerMoleculeView& source,
                                                 const tt::TautomerProgressView& progress)
            -> std::expected<bool, tt::TautomerRunError> {
          PyGILState_STATE g = PyGILState_Ensure();
          Ref view(to_py(TautomerMoleculeViewValue{snapshot(source)}));
          Ref state(view ? to_py(TautomerProgressValue{progress.to_owned()}) : nullptr);
          Ref result(state ? PyObject_CallFunctionObjArgs(callable.get(), view.get(), state.get(), nullptr) : nullptr);
          const int truth = result ? PyObject_IsTrue(result.get()) : -1;
          std::expected<bool, tt::TautomerRunError> out =
              truth < 0 ? std::expected<bool, tt::TautomerRunError>(std::unexpected(slot->park())) : truth == 1;
          PyGILState_Release(g);
          return out;
        });
  }
  if (p.scorer) {
    n.scorer = std::make_shared<const tt::TautomerScorer>(
        [callable = p.scorer, slot = out.slot](const tt::TautomerMoleculeView& view)
            -> std::expected<int32_t, tt::TautomerRunError> {
          PyGILState_STATE g = PyGILState_Ensure();
          Ref argument(to_py(TautomerMoleculeViewValue{snapshot(view)}));
          Ref result(argument ? PyObject_CallOneArg(callable.get(), argument.get()) : nullptr);
          std::expected<int32_t, tt::TautomerRunError> out = std::unexpected(tt::TautomerRunError::Callback{""});
          if (result) {
            Ref index(PyNumber_Index(result.get()));
            int overflow = 0;
            const long long value = index ? PyLong_AsLongLongAndOverflow(index.get(), &overflow) : -1;
            if (index && (overflow != 0 || value < INT32_MIN || value > INT32_MAX)) {
              PyErr_SetString(PyExc_OverflowError, "number too large to fit in target type");
            } else if (index && !(value == -1 && PyErr_Occurred())) {
              out = static_cast<int32_t>(value);
            }
          }
          if (!out) out = std::unexpected(slot->park());
          PyGILState_Release(g);
          return out;
        });
  }
  return out;
}

// The result, or the exception a callable raised when that ended the run.
template <class T>
PyObject* finish(std::expected<T, OperationError> result, CallbackErrorSlot& slot) {
  if (!result && slot.raise()) return nullptr;
  return to_py(std::move(result));
}

PyObject* canonical_tautomer_with_params(const Molecule& self, const TautomerParamsPayload& params) {
  NativeParams native = native_params(params);
  return finish(operations::canonical_tautomer_with_params(self, native.params), *native.slot);
}
std::expected<Molecule, OperationError> canonical_tautomer(const Molecule& self) {
  return operations::canonical_tautomer_with_params(self, tt::TautomerParams{});
}
PyObject* enumerate_tautomers_with_params(const Molecule& self, const TautomerParamsPayload& params) {
  NativeParams native = native_params(params);
  auto result = operations::enumerate_tautomers_with_params(self, native.params);
  if (!result) return finish(std::expected<Molecule, OperationError>(std::unexpected(std::move(result).error())), *native.slot);
  return to_py(TautomerEnumerationValue{std::move(*result)});
}
PyObject* enumerate_tautomers(const Molecule& self) { return enumerate_tautomers_with_params(self, TautomerParamsPayload{}); }
std::expected<TautomerScoreValue, OperationError> tautomer_score(const Molecule& self) {
  auto s = operations::tautomer_score_with_params(self, std::nullopt);
  if (!s) return std::unexpected(std::move(s).error());
  return TautomerScoreValue{*s};
}

// ---- views and progress handed to callables ----

std::expected<std::string, tt::TautomerRunError> view_to_smiles(const TautomerMoleculeViewValue& self) {
  return tt::tautomer_key(self.molecule->topology, self.molecule->properties);
}
std::expected<TautomerScoreValue, tt::TautomerRunError> view_score(const TautomerMoleculeViewValue& self) {
  tt::TautomerCandidate copy = self.molecule->clone();
  auto valences = tt::valence_snapshot(copy.topology, &copy.valences);
  if (!valences) return std::unexpected(std::move(valences).error());
  copy.valences = std::move(*valences);
  auto s = tt::score::tautomer_score(tt::TautomerMoleculeView::of(copy, nullptr), tt::score::default_score_terms());
  if (!s) return std::unexpected(std::move(s).error());
  return TautomerScoreValue{*s};
}
uint64_t view_num_atoms(const TautomerMoleculeViewValue& self) { return self.molecule->topology.atom_count(); }

std::vector<std::string> progress_smiles(const TautomerProgressValue& self) {
  std::vector<std::string> out;
  for (const auto& [key, c] : self.progress.entries) out.push_back(key);
  return out;
}
PyObject* progress_tautomers(const TautomerProgressValue& self) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [key, c] : self.progress.entries) {
    Ref item(to_py(TautomerMoleculeViewValue{c}));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
std::string progress_status(const TautomerProgressValue& self) { return std::string(tt::enum_name(self.progress.status)); }
uint64_t progress_num_transforms(const TautomerProgressValue& self) { return self.progress.num_transforms; }
std::vector<uint64_t> progress_modified_atoms(const TautomerProgressValue& self) {
  return {self.progress.modified_atoms.begin(), self.progress.modified_atoms.end()};
}
std::vector<uint64_t> progress_modified_bonds(const TautomerProgressValue& self) {
  return {self.progress.modified_bonds.begin(), self.progress.modified_bonds.end()};
}

// ---- the enumeration result ----

std::vector<std::string> enumeration_smiles(const TautomerEnumerationValue& self) {
  std::vector<std::string> out;
  for (const auto& [key, m] : self.result.entries) out.push_back(key);
  return out;
}
PyObject* enumeration_tautomers(const TautomerEnumerationValue& self) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [key, m] : self.result.entries) {
    Ref item(to_py(m.clone()));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
std::string enumeration_status(const TautomerEnumerationValue& self) {
  return std::string(tt::enum_name(self.result.status));
}
std::vector<uint64_t> enumeration_modified_atoms(const TautomerEnumerationValue& self) {
  return self.result.modified_atoms;
}
std::vector<uint64_t> enumeration_modified_bonds(const TautomerEnumerationValue& self) {
  return self.result.modified_bonds;
}
std::expected<Molecule, OperationError> enumeration_canonical(const TautomerEnumerationValue& self) {
  return operations::canonical_tautomer_of_entries(self.result.entries, tt::TautomerParams{});
}
PyObject* enumeration_canonical_with_params(const TautomerEnumerationValue& self,
                                            const TautomerParamsPayload& params) {
  NativeParams native = native_params(params);
  return finish(operations::canonical_tautomer_of_entries(self.result.entries, native.params), *native.slot);
}
PyObject* enumeration_repr(PyObject* self) {
  const auto& value = as_native<TautomerEnumerationValue>(self)->value;
  return to_py("TautomerEnumeration(count=" + std::to_string(value.result.entries.size()) +
               ", status=" + std::string(tt::enum_name(value.result.status)) + ")");
}

// ---- the score ----

int32_t score_ring(const TautomerScoreValue& self) { return self.score.ring; }
int32_t score_substructure(const TautomerScoreValue& self) { return self.score.substructure; }
int32_t score_hetero_hydrogen(const TautomerScoreValue& self) { return self.score.hetero_hydrogen; }
int32_t score_total(const TautomerScoreValue& self) { return self.score.total(); }
PyObject* score_repr(PyObject* self) {
  const auto& s = as_native<TautomerScoreValue>(self)->value.score;
  return to_py("TautomerScore(ring=" + std::to_string(s.ring) + ", substructure=" + std::to_string(s.substructure) +
               ", hetero_hydrogen=" + std::to_string(s.hetero_hydrogen) + ", total=" + std::to_string(s.total()) +
               ")");
}

// ---- transform lists ----

std::expected<TautomerParamsPayload, tt::TautomerCatalogError> with_transforms(
    std::expected<tt::TransformList, tt::TautomerCatalogError> list) {
  if (!list) return std::unexpected(std::move(list).error());
  TautomerParamsPayload p;
  p.transforms = std::move(*list);
  return p;
}
std::expected<TautomerParamsPayload, tt::TautomerCatalogError> params_v1() {
  return with_transforms(tt::v1_transform_catalog());
}
std::expected<TautomerParamsPayload, tt::TautomerCatalogError> params_from_file(std::string path) {
  return with_transforms(tt::read_transform_file(path));
}
// A sequence (not a text) of tuples of exactly four texts.
PyObject* params_from_data(PyObject* data) {
  if (PyUnicode_Check(data) || !PySequence_Check(data)) {
    PyErr_SetString(PyExc_TypeError, "transform data must be a sequence of (name, SMARTS, bonds, charges) tuples");
    return nullptr;
  }
  Ref items(PySequence_Fast(data, "transform data must be a sequence"));
  if (!items) return nullptr;
  std::vector<tt::TautomerTransformRow> rows;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* row = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!PyTuple_Check(row) || PyTuple_GET_SIZE(row) != 4) {
      PyErr_Format(PyExc_TypeError, "transform row %zd must be a tuple of four texts", i);
      return nullptr;
    }
    std::string texts[4];
    for (Py_ssize_t k = 0; k < 4; ++k) {
      PyObject* text = PyTuple_GET_ITEM(row, k);
      if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "transform row %zd must be a tuple of four texts", i);
        return nullptr;
      }
      Py_ssize_t size = 0;
      const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
      if (utf8 == nullptr) return nullptr;
      texts[k].assign(utf8, static_cast<size_t>(size));
    }
    rows.push_back({std::move(texts[0]), std::move(texts[1]), std::move(texts[2]), std::move(texts[3])});
  }
  return to_py(with_transforms(tt::transforms_from_rows(rows)));
}
uint64_t transform_count(const TautomerParamsPayload& self) { return self.transforms->size(); }

constexpr OptionField<TautomerParamsPayload> kParamFields[] = {
    field<&TautomerParamsPayload::max_tautomers>("max_tautomers", "1000",
                                                 "The most tautomers the enumeration keeps."),
    field<&TautomerParamsPayload::max_transforms>("max_transforms", "1000",
                                                  "The most transform applications the enumeration makes."),
    field<&TautomerParamsPayload::remove_sp3_stereo>(
        "remove_sp3_stereo", "True", "Whether tetrahedral stereo is removed from atoms a transform touched."),
    field<&TautomerParamsPayload::remove_bond_stereo>(
        "remove_bond_stereo", "True", "Whether double-bond stereo is removed from bonds a transform touched."),
    field<&TautomerParamsPayload::remove_isotopic_hydrogens>(
        "remove_isotopic_hydrogens", "True", "Whether tracked isotopic hydrogens are dropped from touched atoms."),
    field<&TautomerParamsPayload::reassign_stereo>("reassign_stereo", "True",
                                                   "Whether stereochemistry is perceived again on every tautomer."),
    OptionField<TautomerParamsPayload>{
        "callback", "None", "Called with (TautomerMoleculeView, TautomerProgress) before each step; a false result "
        "cancels the run.", "object",
        [](PyObject* value, TautomerParamsPayload& p) -> bool {
          p.callback = hold(value);
          return true;
        },
        [](const TautomerParamsPayload& p) -> PyObject* { return Py_NewRef(p.callback ? p.callback.get() : Py_None); }},
    OptionField<TautomerParamsPayload>{
        "scorer", "None", "Called with a TautomerMoleculeView; returns the integer score that ranks the tautomer.",
        "object",
        [](PyObject* value, TautomerParamsPayload& p) -> bool {
          p.scorer = hold(value);
          return true;
        },
        [](const TautomerParamsPayload& p) -> PyObject* { return Py_NewRef(p.scorer ? p.scorer.get() : Py_None); }},
};

constexpr ParamInfo kParamsParam{"params", "The tautomer parameters."};

constexpr auto kCanonicalWithParams =
    def<canonical_tautomer_with_params>("canonical_tautomer_with_params",
                                        "Return the canonical tautomer as a new molecule. Uses the supplied "
                                        "configuration object.",
                                        kParamsParam)
        .reports<OperationError>();
constexpr auto kCanonical =
    def<canonical_tautomer>("canonical_tautomer", "Return the canonical tautomer as a new molecule.")
        .runs(kCanonicalWithParams);
constexpr auto kEnumerateWithParams =
    def<enumerate_tautomers_with_params>("enumerate_tautomers_with_params",
                                         "Enumerate the tautomers of the molecule. Uses the supplied configuration "
                                         "object.",
                                         kParamsParam)
        .reports<OperationError>();
constexpr auto kEnumerate =
    def<enumerate_tautomers>("enumerate_tautomers", "Enumerate the tautomers of the molecule.")
        .runs(kEnumerateWithParams);
constexpr auto kScore = def<tautomer_score>("tautomer_score", "Return the tautomer score of the molecule.")
                            .reports<OperationError>();

constexpr auto kEnumerationCanonical =
    def<enumeration_canonical>("canonical_tautomer", "Return the canonical tautomer among the enumerated ones.")
        .reports<OperationError>();
constexpr auto kEnumerationCanonicalWithParams =
    def<enumeration_canonical_with_params>(
        "canonical_tautomer_with_params",
        "Return the canonical tautomer among the enumerated ones. Uses the supplied configuration object.",
        kParamsParam)
        .reports<OperationError>();
constexpr MethodEntry kEnumerationMethods[] = {method<kEnumerationCanonical>(),
                                               method<kEnumerationCanonicalWithParams>()};
constexpr GetSetEntry kEnumerationGetSet[] = {
    getter<enumeration_smiles>("smiles", "The canonical SMILES of each tautomer, in key order."),
    getter<enumeration_tautomers>("tautomers", "The tautomers as new molecules, in key order."),
    getter<enumeration_status>("status", "Why the enumeration stopped."),
    getter<enumeration_modified_atoms>("modified_atoms", "The atoms any applied transform touched."),
    getter<enumeration_modified_bonds>("modified_bonds", "The bonds any applied transform touched."),
};
const PyType_Slot kEnumerationSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(enumeration_repr)}};

constexpr GetSetEntry kScoreGetSet[] = {
    getter<score_ring>("ring", "The part of the score from aromatic rings."),
    getter<score_substructure>("substructure", "The part of the score from the score terms."),
    getter<score_hetero_hydrogen>("hetero_hydrogen", "The penalty for hydrogens on P, S, Se and Te."),
    getter<score_total>("total", "The sum of the three parts."),
};
const PyType_Slot kScoreSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(score_repr)}};

constexpr auto kViewToSmiles =
    def<view_to_smiles>("to_smiles", "Return the canonical SMILES of the molecule.").reports<tt::TautomerRunError>();
constexpr auto kViewScore = def<view_score>("tautomer_score", "Return the tautomer score of the molecule.")
                                .reports<tt::TautomerRunError>();
constexpr auto kViewNumAtoms = def<view_num_atoms>("num_atoms", "Return the number of atoms.");
constexpr MethodEntry kViewMethods[] = {method<kViewToSmiles>(), method<kViewScore>(), method<kViewNumAtoms>()};

constexpr auto kProgressSmiles = def<progress_smiles>("smiles", "Return the keys of the tautomers found so far.");
constexpr auto kProgressTautomers = def<progress_tautomers>("tautomers", "Return views of the tautomers found so far.");
constexpr auto kProgressStatus = def<progress_status>("status", "Return the status of the enumeration.");
constexpr auto kProgressTransforms =
    def<progress_num_transforms>("num_transforms", "Return the number of transform steps so far.");
constexpr auto kProgressAtoms = def<progress_modified_atoms>("modified_atoms", "Return the atoms touched so far.");
constexpr auto kProgressBonds = def<progress_modified_bonds>("modified_bonds", "Return the bonds touched so far.");
constexpr MethodEntry kProgressMethods[] = {method<kProgressSmiles>(),     method<kProgressTautomers>(),
                                            method<kProgressStatus>(),     method<kProgressTransforms>(),
                                            method<kProgressAtoms>(),      method<kProgressBonds>()};

constexpr auto kV1 = def_static<params_v1>("v1", "Return parameters with the v1 transform catalogue.")
                         .reports<tt::TautomerCatalogError>();
constexpr auto kFromFile =
    def_static<params_from_file>("from_transform_file",
                                 "Return parameters with the transforms of a transform file; an empty path gives "
                                 "the default catalogue.",
                                 ParamInfo{"path", "The transform file."})
        .reports<tt::TautomerCatalogError>();
constexpr auto kFromData = def_static<params_from_data>(
    "from_transform_data", "Return parameters with transforms given as (name, SMARTS, bonds, charges) tuples.",
    ParamInfo{"data", "A sequence of tuples of four texts."});
constexpr auto kTransformCount =
    def<transform_count>("transform_count", "Return the number of compiled transforms.");

}  // namespace

const MethodEntry kMoleculeTautomerMethods[] = {
    method<kCanonicalWithParams>(), method<kCanonical>(), method<kEnumerateWithParams>(), method<kEnumerate>(),
    method<kScore>(),
};
const size_t kMoleculeTautomerMethodCount = std::size(kMoleculeTautomerMethods);

const MethodEntry kParamMethods[] = {
    ConfigurationReplace<TautomerParamsPayload, kParamFields>::kMethods[0], method<kV1>(), method<kFromFile>(),
    method<kFromData>(), method<kTransformCount>()};

int register_tautomers(PyObject* module) {
  for (Exc e : {Exc::TautomerCatalogError, Exc::TautomerRunError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  if (add_class<TautomerParamsPayload>(module) < 0) return -1;
  if (add_class<TautomerScoreValue>(module) < 0) return -1;
  if (add_class<TautomerMoleculeViewValue>(module) < 0) return -1;
  if (add_class<TautomerProgressValue>(module) < 0) return -1;
  return add_class<TautomerEnumerationValue>(module);
}

}  // namespace brevantis::py::tautomers

namespace brevantis::py {

using tautomers::TautomerEnumerationValue;
using tautomers::TautomerParamsPayload;
using tautomers::TautomerScoreValue;
using tautomers::TautomerMoleculeViewValue;
using tautomers::TautomerProgressValue;

ClassSlot Class<TautomerMoleculeViewValue>::slot;
const ClassSpec Class<TautomerMoleculeViewValue>::spec = class_spec<TautomerMoleculeViewValue>(
    "A snapshot of one molecule handed to a tautomer callback or scorer.", tautomers::kViewMethods, {}, {}, {});

ClassSlot Class<TautomerProgressValue>::slot;
const ClassSpec Class<TautomerProgressValue>::spec = class_spec<TautomerProgressValue>(
    "A snapshot of a tautomer enumeration's progress handed to its callback.", tautomers::kProgressMethods, {}, {},
    {});

ClassSlot Class<TautomerParamsPayload>::slot;
const ClassSpec Class<TautomerParamsPayload>::spec = [] {
  ClassSpec spec = option_class<TautomerParamsPayload, tautomers::kParamFields>(
      "Options for tautomer enumeration and the canonical tautomer.");
  spec.methods = tautomers::kParamMethods;
  return spec;
}();

ClassSlot Class<TautomerScoreValue>::slot;
const ClassSpec Class<TautomerScoreValue>::spec = class_spec<TautomerScoreValue>(
    "The tautomer score of a molecule and its parts.", {}, tautomers::kScoreGetSet, {}, tautomers::kScoreSlots);

ClassSlot Class<TautomerEnumerationValue>::slot;
const ClassSpec Class<TautomerEnumerationValue>::spec = class_spec<TautomerEnumerationValue>(
    "The tautomers of a molecule, keyed by canonical SMILES.", tautomers::kEnumerationMethods,
    tautomers::kEnumerationGetSet, {}, tautomers::kEnumerationSlots);

}  // namespace brevantis::py
