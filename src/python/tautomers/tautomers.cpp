// Tautomers from Python: the parameter class and its transform lists, the
// enumeration result, the score, and the Molecule methods.

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/tautomers/ops_tautomers.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/values/value_classes.hpp"
#include "tautomers/catalog.hpp"
#include "valence/valence_metadata.hpp"

namespace brevantis::py::tautomers {

namespace tt = ::brevantis::tautomers;

// Exposes native tautomer enumeration, canonical choice and scoring to Python. native_params turns
// a settings payload into native params and wraps the Python callables in lambdas that build owned
// snapshots and call out. An exception from a callable is parked in a CallbackErrorSlot shared by
// both wrappers, the wrapper returns a run error, and finish raises the parked exception in its
// place. Rings that a scorer finds on its view go back to the run through a LentRingSlot. The def
// constants and tables lower down give these functions their Python names, and register_tautomers
// adds the classes and functions to the module.
struct TautomerParamsPayload {
  // The defaults are written a second time as text in kParamFields ("1000", "True"), so a change
  // here needs the same change there. The params made by v1, from_transform_file and
  // from_transform_data start from these values too, since with_transforms replaces just the
  // transform list.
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
  // Absent: the built-in terms.
  std::optional<std::vector<tt::TautomerScoreTerm>> score_terms;
};

// One named pattern with its weight; compiled once, when made.
struct TautomerScoreTermValue {
  tt::TautomerScoreTerm term;
  // Patterns and the further fields follow from these three.
  bool operator==(const TautomerScoreTermValue& o) const {
    return term.name == o.term.name && term.smarts == o.term.smarts && term.score == o.term.score;
  }
};

struct TautomerScoreParamsPayload {
  // Absent: the built-in terms; present and empty: no terms at all.
  std::optional<std::vector<tt::TautomerScoreTerm>> terms;
};

// Ring families perceived on a view while a scorer held it, for the run
// that lent the view to take back; shared by the view's copies.
struct LentRingSlot {
  // Empty until view_score has found ring families on the view. The scorer wrapper looks here
  // after the Python call and passes what it finds to lend_ring_cache.
  std::optional<::brevantis::rings::RingInfo> perceived;
};

// An owned copy of one molecule handed to a callback or a scorer; it stays
// usable after the run that made it has ended.
struct TautomerMoleculeViewValue {
  std::shared_ptr<const tt::OwnedTautomerMolecule> molecule;
  // Null for views given to a progress callback and for those in a progress snapshot; set for the
  // view passed to a scorer. Code that uses it must test the pointer first, as view_score does.
  std::shared_ptr<LentRingSlot> lent;
};

// A snapshot of the enumeration's progress handed to a callback.
struct TautomerProgressValue {
  // entries and views run in parallel: views[i] is the Python object for entries[i].
  // progress_entries indexes both with one counter, so nothing may add to, drop from or reorder
  // one of them alone.
  tt::TautomerProgress progress;
  // One view object per entry, made with the snapshot: `entries` hands out
  // these very objects, and a new snapshot makes new ones.
  std::vector<std::shared_ptr<PyObject>> views;
};

struct TautomerScoreValue {
  tt::score::TautomerScore score;
};

struct TautomerEnumerationValue {
  operations::TautomerMolecules result;
};

}  // namespace brevantis::py::tautomers

namespace brevantis::py {
// This specialization and the class bindings below it must come before the code that uses to_py,
// is_instance or Class with these types, because a template may not be specialized after a use
// that has already instantiated it.
template <>
struct EnumInfo<::brevantis::tautomers::TautomerEnumerationStatus> {
  static constexpr const char* doc = "Completion state of a tautomer-enumeration run.";
  static constexpr EnumMember members[] = {{"Completed", "completed", 0},
                                           {"MaxTautomersReached", "max_tautomers_reached", 1},
                                           {"MaxTransformsReached", "max_transforms_reached", 2},
                                           {"Canceled", "canceled", 3}};
};
BV_PY_CLASS(::brevantis::tautomers::TautomerEnumerationStatus, "TautomerEnumerationStatus", Plain);
BV_PY_CLASS(tautomers::TautomerParamsPayload, "TautomerParams", WithDict);
BV_PY_CLASS(tautomers::TautomerScoreValue, "TautomerScore", Plain);
BV_PY_CLASS(tautomers::TautomerScoreTermValue, "TautomerScoreTerm", Plain);
BV_PY_CLASS(tautomers::TautomerScoreParamsPayload, "TautomerScoreParams", WithDict);
BV_PY_CLASS(tautomers::TautomerEnumerationValue, "TautomerEnumeration", Plain);
BV_PY_CLASS(tautomers::TautomerMoleculeViewValue, "TautomerMoleculeView", Plain);
BV_PY_CLASS(tautomers::TautomerProgressValue, "TautomerProgress", Plain);
}  // namespace brevantis::py

namespace brevantis::py::tautomers {
namespace {

using operations::Molecule;
using operations::OperationError;

// Takes a borrowed reference and returns a shared owner with a reference of its own, or null for
// null and None. The last copy can be dropped wherever a payload or a wrapper lambda is destroyed,
// so the deleter takes the interpreter lock itself before the decref. PyGILState_Ensure can be
// nested, so a thread that already holds the lock may drop it as well.
std::shared_ptr<PyObject> hold(PyObject* o) {
  if (o == nullptr || o == Py_None) return nullptr;
  Py_INCREF(o);
  return std::shared_ptr<PyObject>(o, [](PyObject* p) {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_DECREF(p);
    PyGILState_Release(g);
  });
}

// The progress with a new view object for each of its entries; empty with
// the Python error set when an object cannot be made.
std::optional<TautomerProgressValue> progress_value(tt::TautomerProgress progress) {
  TautomerProgressValue out{std::move(progress), {}};
  out.views.reserve(out.progress.entries.size());
  for (const auto& [key, c] : out.progress.entries) {
    // No ring slot goes with these views. A score asked of them still works, but the rings found
    // on the way are not kept for a later call.
    Ref view(to_py(TautomerMoleculeViewValue{tt::owned_candidate(*c, nullptr), nullptr}));
    // Returning here destroys out, whose vector releases the view objects made so far. With three
    // entries and a failure on the third, the first two are released and no partial snapshot
    // reaches Python.
    if (!view) return std::nullopt;
    out.views.push_back(hold(view.get()));
  }
  return out;
}

// The exception a callable raised during one call, waiting to be raised by
// the method in place of the run error it caused. Only touched with the
// interpreter lock held.
struct CallbackErrorSlot {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;

  // The slot goes when the last of its sharers does, so the lock is taken here rather than
  // expected from the caller. After raise has run the three pointers are null and the decrefs do
  // nothing.
  ~CallbackErrorSlot() {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyGILState_Release(g);
  }
  // Takes the current exception; the run error names its text.
  tt::TautomerRunError park() {
    // PyErr_Fetch overwrites the three pointers, so an exception parked earlier must be released
    // first or it would leak. The latest one is what remains.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // Fetching also clears the interpreter's error state. An exception left pending would disturb
    // the PyObject_Str call below and whatever Python code runs next.
    PyErr_Fetch(&type, &value, &traceback);
    // The fetched value may be null or not yet an exception instance. Normalizing makes it one, so
    // that PyObject_Str gives the message.
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = "Python callable raised";
    if (value != nullptr) {
      if (Ref str{PyObject_Str(value)}) {
        // For ValueError("bad") the text becomes "bad". If str() of the exception fails or its
        // text has no UTF-8 form, the general text set above stays.
        if (const char* u = PyUnicode_AsUTF8(str.get())) text = u;
      }
      // Clears an error from the str() or UTF-8 step itself; the exception that matters is already
      // held in the three fields.
      PyErr_Clear();
    }
    return tt::TautomerRunError::Callback{std::move(text)};
  }
  // Raises the parked exception; false when there is none.
  bool raise() {
    if (type == nullptr) return false;
    // PyErr_Restore takes over the references. std::exchange empties the fields at the same time,
    // so the destructor does not release them again and a second call returns false.
    PyErr_Restore(std::exchange(type, nullptr), std::exchange(value, nullptr), std::exchange(traceback, nullptr));
    return true;
  }
};

struct NativeParams {
  tt::TautomerParams params;
  // Copied into the wrapper lambdas, so it exists as long as the call in progress or a wrapper
  // does. Each native_params call makes a new one, which keeps an exception from one run out of
  // another.
  std::shared_ptr<CallbackErrorSlot> slot = std::make_shared<CallbackErrorSlot>();
};

// Copies the settings and wraps each callable that is set; a null hook gets no wrapper. Callers
// keep the returned object until finish has looked at slot, because a parked exception waits
// there.
NativeParams native_params(const TautomerParamsPayload& p) {
  NativeParams out;
  tt::TautomerParams& n = out.params;
  n.transforms = p.transforms;
  n.limits.max_tautomers = p.max_tautomers;
  n.limits.max_transforms = p.max_transforms;
  n.score_terms = p.score_terms;
  // The four flags are matched by position and are all bool, so a swapped pair would compile and
  // quietly change the behaviour. Keep this order in step with that of stereo.
  n.limits.stereo = {p.remove_sp3_stereo, p.remove_bond_stereo, p.remove_isotopic_hydrogens, p.reassign_stereo};
  if (p.callback) {
    n.callback = std::make_shared<const tt::TautomerCallback>(
        [callable = p.callback, slot = out.slot](const tt::TautomerMoleculeView& source,
                                                 const tt::TautomerProgressView& progress)
            -> std::expected<bool, tt::TautomerRunError> {
          PyGILState_STATE g = PyGILState_Ensure();
          Ref view(to_py(TautomerMoleculeViewValue{source.to_owned(), nullptr}));
          std::optional<TautomerProgressValue> snapshot;
          // Each step from here on runs only if the one before it worked. Going on with a Python
          // error pending could lose it; this way the first error is still set when park collects
          // it.
          if (view) snapshot = progress_value(progress.to_owned());
          Ref state(snapshot ? to_py(std::move(*snapshot)) : nullptr);
          Ref result(state ? PyObject_CallFunctionObjArgs(callable.get(), view.get(), state.get(), nullptr) : nullptr);
          // The truth value decides, not identity with False. None, 0 and an empty list all give
          // false, which the callback's doc describes as the signal to stop, so a callable that
          // ends without a return statement gives false as well. A failed call, or an exception
          // from __bool__, gives -1.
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
          auto lent = std::make_shared<LentRingSlot>();
          auto owned = view.to_owned();
          Ref argument(to_py(TautomerMoleculeViewValue{owned, lent}));
          Ref result(argument ? PyObject_CallOneArg(callable.get(), argument.get()) : nullptr);
          // Ring families the scorer had perceived on its copy go back to
          // the molecule it was lent from, which then need not find them.
          if (result && view.ring_info != nullptr && lent->perceived) {
            // Both topologies are passed, since the rings were found on the copy and are wanted on
            // the original. A failure here is a native error with no Python exception behind it,
            // so it is returned as it is and not parked.
            if (auto r =
                    tt::lend_ring_cache(*view.topology, *view.ring_info, owned->topology, &*lent->perceived);
                !r) {
              PyGILState_Release(g);
              return std::unexpected(std::move(r).error());
            }
          }
          std::expected<int32_t, tt::TautomerRunError> out = std::unexpected(tt::TautomerRunError::Callback{""});
          if (result) {
            // Accepts int, bool and objects with __index__: True scores 1, while 1.5 raises
            // TypeError instead of being cut to 1.
            Ref index(PyNumber_Index(result.get()));
            int overflow = 0;
            // When the number does not fit a long long, overflow becomes -1 or 1 and no exception
            // is set, so the range test below has to look at both overflow and value.
            const long long value = index ? PyLong_AsLongLongAndOverflow(index.get(), &overflow) : -1;
            if (index && (overflow != 0 || value < INT32_MIN || value > INT32_MAX)) {
              // The message follows the sign. 2**40 fits a long long but exceeds INT32_MAX, so
              // overflow is 0 and the number is too large. -(2**40) also has overflow 0 and is
              // caught by value < INT32_MIN as too small, and -(2**70) sets overflow to -1 and is
              // too small as well.
              PyErr_SetString(PyExc_OverflowError, overflow < 0 || (overflow == 0 && value < INT32_MIN)
                                                       ? "number too small to fit in target type"
                                                       : "number too large to fit in target type");
            } else if (index && !(value == -1 && PyErr_Occurred())) {
              // Reached for -1 too: that value means failure just when an exception is pending, so
              // a scorer can return -1 as a real score.
              out = static_cast<int32_t>(value);
            }
          }
          // Each path that leaves out without a value has a Python exception pending: a failed
          // argument, a failed call, a result that is not an integer or a number out of range.
          // park depends on that.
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
  // The parked exception goes first, so Python sees the callable's own exception with its type and
  // traceback, not the run error made from its text. A failure with nothing parked falls through
  // to to_py.
  if (!result && slot.raise()) return nullptr;
  return to_py(std::move(result));
}

PyObject* canonical_tautomer_with_params(const Molecule& self, const TautomerParamsPayload& params) {
  NativeParams native = native_params(params);
  return finish(operations::canonical_tautomer_with_params(self, native.params), *native.slot);
}
// The native default params carry no Python callables, so nothing can be parked. That is why this
// returns the plain expected and needs neither a slot nor finish.
std::expected<Molecule, OperationError> canonical_tautomer(const Molecule& self) {
  return operations::canonical_tautomer_with_params(self, tt::TautomerParams{});
}
PyObject* enumerate_tautomers_with_params(const Molecule& self, const TautomerParamsPayload& params) {
  NativeParams native = native_params(params);
  auto result = operations::enumerate_tautomers_with_params(self, native.params);
  // On failure just the error matters, so it is moved into an expected of Molecule to reuse
  // finish; no molecule is made. Success takes another path because the native result must first
  // be wrapped in TautomerEnumerationValue.
  if (!result) return finish(std::expected<Molecule, OperationError>(std::unexpected(std::move(result).error())), *native.slot);
  return to_py(TautomerEnumerationValue{std::move(*result)});
}
// The default payload has the built-in transforms, limits of 1000 and no callables, so this
// follows the same path as a call with an untouched TautomerParams().
PyObject* enumerate_tautomers(const Molecule& self) { return enumerate_tautomers_with_params(self, TautomerParamsPayload{}); }
std::expected<TautomerScoreValue, OperationError> tautomer_score_with_params(const Molecule& self,
                                                                             const TautomerScoreParamsPayload& params) {
  auto s = operations::tautomer_score_with_params(self, params.terms);
  if (!s) return std::unexpected(std::move(s).error());
  return TautomerScoreValue{*s};
}
std::expected<TautomerScoreValue, OperationError> tautomer_score(const Molecule& self) {
  return tautomer_score_with_params(self, TautomerScoreParamsPayload{});
}

PyObject* canonical_tautomer_from_molecules_with_params(std::vector<const Molecule*> molecules,
                                                       const TautomerParamsPayload& params) {
  NativeParams native = native_params(params);
  return finish(operations::canonical_tautomer_from_molecules(molecules, native.params), *native.slot);
}
PyObject* canonical_tautomer_from_molecules(std::vector<const Molecule*> molecules) {
  return canonical_tautomer_from_molecules_with_params(std::move(molecules), TautomerParamsPayload{});
}

// ---- score terms ----

TautomerScoreTermValue new_score_term(std::string name, std::string smarts, int32_t score) {
  // Also serves as the Python constructor through the class spec, so TautomerScoreTerm(...) and
  // TautomerScoreTerm.new(...) build their values in the same way.
  return {tt::score_term_from_smarts(std::move(name), std::move(smarts), score)};
}
std::string term_name(const TautomerScoreTermValue& self) { return self.term.name; }
std::string term_smarts(const TautomerScoreTermValue& self) { return self.term.smarts; }
int32_t term_score(const TautomerScoreTermValue& self) { return self.term.score; }

// Builds new values on every call, so Python code can shorten or extend the returned list and use
// it as terms without touching the built-in ones.
std::vector<TautomerScoreTermValue> default_tautomer_score_terms() {
  std::vector<TautomerScoreTermValue> out;
  for (const auto& t : tt::score::default_score_terms()) out.push_back({t});
  return out;
}

// None, or a sequence (not a text) of score terms, copied in.
bool store_terms(PyObject* value, std::optional<std::vector<tt::TautomerScoreTerm>>& out) {
  // None resets to absent, which means the built-in terms. An empty sequence goes through the loop
  // below zero times and stores an empty vector, which means no terms.
  if (value == Py_None) {
    out.reset();
    return true;
  }
  // A str passes PySequence_Check, so it has to be refused before that test. Otherwise "abc" would
  // be read as three items, and the error would be about an item and not about the argument.
  if (PyUnicode_Check(value)) return text_is_not_a_list();
  if (!PySequence_Check(value)) {
    not_instance(value, "Sequence");
    return false;
  }
  Ref items(PySequence_Fast(value, "terms must be a sequence"));
  if (!items) return false;
  // Collected apart from out, so a bad item leaves the old setting whole: with [term, 5] the loop
  // fails at 5 and out still has what it had before.
  std::vector<tt::TautomerScoreTerm> terms;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!is_instance<TautomerScoreTermValue>(item)) {
      not_instance(item, Class<TautomerScoreTermValue>::name);
      return false;
    }
    terms.push_back(as_native<TautomerScoreTermValue>(item)->value.term);
  }
  out = std::move(terms);
  return true;
}
// The counterpart of store_terms: absent becomes None and empty becomes []. The list is new on
// each read, so appending to it changes nothing in the params; a changed list has to be assigned
// back.
PyObject* read_terms(const std::optional<std::vector<tt::TautomerScoreTerm>>& terms) {
  if (!terms) Py_RETURN_NONE;
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& t : *terms) {
    Ref item(to_py(TautomerScoreTermValue{t}));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

// ---- views and progress handed to callables ----

std::expected<std::string, tt::TautomerRunError> view_to_smiles(const TautomerMoleculeViewValue& self) {
  return tt::tautomer_key(self.molecule->topology, self.molecule->properties);
}
// Scores with the built-in terms whatever terms the running params carry, as the view has no link
// to those params. A scorer can call this to get the default score and adjust it.
std::expected<TautomerScoreValue, tt::TautomerRunError> view_score(const TautomerMoleculeViewValue& self) {
  const tt::OwnedTautomerMolecule& owned = *self.molecule;
  auto valences = tt::valence_snapshot(owned.topology, owned.valences ? &*owned.valences : nullptr);
  if (!valences) return std::unexpected(std::move(valences).error());
  ::brevantis::rings::RingInfo slot;
  // Rings found by an earlier call on this view come first, then those copied with the molecule.
  // With neither, slot starts out empty.
  if (self.lent && self.lent->perceived) {
    slot = *self.lent->perceived;
  } else if (owned.ring_info) {
    slot = *owned.ring_info;
  }
  // This view points at locals and at the shared snapshot, so it must not outlive the function.
  // The rings are a local copy because the snapshot is const and scoring can leave new ring
  // families in slot.
  const tt::TautomerMoleculeView view{&owned.topology, &owned.coordinates, &owned.properties, &slot,
                                      &*valences};
  auto s = tt::score::tautomer_score(view, tt::score::default_score_terms());
  if (!s) return std::unexpected(std::move(s).error());
  // Kept for the run and for later calls on this view or its copies, which share lent. self is
  // const, but the slot behind the pointer is not. Views without a slot skip this and the rings
  // are dropped.
  if (self.lent && tt::holds_ring_families(slot)) self.lent->perceived = std::move(slot);
  return TautomerScoreValue{*s};
}
uint64_t view_num_atoms(const TautomerMoleculeViewValue& self) { return self.molecule->topology.atom_count(); }
uint64_t view_num_bonds(const TautomerMoleculeViewValue& self) { return self.molecule->topology.bonds().size(); }

using ViewMetadata = std::expected<std::vector<valence::AtomMetadata>, valence::ValenceError>;

ViewMetadata view_metadata_rows(const tt::OwnedTautomerMolecule& owned) {
  return valence::AtomMetadata::rows(owned.topology, owned.valences ? &*owned.valences : nullptr);
}

// The atom row, its degree and its metadata row or the failure of building
// the rows, which the Atom raises when asked for a metadata value.
AtomView view_atom_at(const model::TopologyBlock& t, size_t index, const ViewMetadata& rows) {
  // There is no bounds check here: index must be below atoms().size(), which view_atom and
  // view_atoms see to. The rows must come from the same topology, since one index is used for
  // both.
  const model::Atom& a = t.atoms()[index];
  AtomView atom{a, t.adjacency().degree(a.id), valence::AtomMetadata{}};
  if (rows) {
    atom.metadata = (*rows)[index];
  } else {
    atom.metadata = rows.error();
  }
  return atom;
}

std::optional<AtomView> view_atom(const TautomerMoleculeViewValue& self, uint64_t index) {
  const auto& t = self.molecule->topology;
  if (index >= t.atoms().size()) return std::nullopt;
  // Builds the rows for the whole molecule to answer for one atom. A loop over all atoms is better
  // served by view_atoms, which builds them once and shares them.
  return view_atom_at(t, index, view_metadata_rows(*self.molecule));
}

std::vector<AtomView> view_atoms(const TautomerMoleculeViewValue& self) {
  const auto& t = self.molecule->topology;
  const ViewMetadata rows = view_metadata_rows(*self.molecule);
  std::vector<AtomView> out;
  out.reserve(t.atoms().size());
  for (size_t i = 0; i < t.atoms().size(); ++i) out.push_back(view_atom_at(t, i, rows));
  return out;
}

std::optional<model::Bond> view_bond(const TautomerMoleculeViewValue& self, uint64_t index) {
  const auto& bonds = self.molecule->topology.bonds();
  if (index >= bonds.size()) return std::nullopt;
  return bonds[index];
}

std::vector<model::Bond> view_bonds(const TautomerMoleculeViewValue& self) {
  const auto& bonds = self.molecule->topology.bonds();
  return std::vector<model::Bond>(bonds.begin(), bonds.end());
}

// Reads just the adjacency and builds no metadata rows, so it does not depend on whether those
// rows can be built for the molecule.
std::optional<uint64_t> view_atom_degree(const TautomerMoleculeViewValue& self, uint64_t index) {
  const auto& t = self.molecule->topology;
  if (index >= t.atoms().size()) return std::nullopt;
  return t.adjacency().degree(t.atoms()[index].id);
}

// view_atom puts a failure into the atom it returns; here the failure is the result itself, so the
// call as a whole fails.
ViewMetadata view_atom_metadata(const TautomerMoleculeViewValue& self) { return view_metadata_rows(*self.molecule); }

model::properties::MoleculeProperties view_properties(const TautomerMoleculeViewValue& self) {
  return self.molecule->properties;
}

// Views only ever hold an owned snapshot, so the copy shares it.
TautomerMoleculeViewValue view_to_owned(const TautomerMoleculeViewValue& self) { return self; }

tt::TautomerEnumerationStatus progress_status(const TautomerProgressValue& self) { return self.progress.status; }
uint64_t progress_len(const TautomerProgressValue& self) { return self.progress.entries.size(); }
bool progress_is_empty(const TautomerProgressValue& self) { return self.progress.entries.empty(); }
PyObject* progress_entries(const TautomerProgressValue& self) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (size_t i = 0; i < self.progress.entries.size(); ++i) {
    const std::string& key = self.progress.entries[i].first;
    // The O format adds a reference to the stored view object, so repeated calls return the same
    // view objects in new tuples. The key is passed with its length and becomes a str.
    Ref item(Py_BuildValue("(s#O)", key.data(), static_cast<Py_ssize_t>(key.size()), self.views[i].get()));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
uint64_t progress_num_transforms(const TautomerProgressValue& self) { return self.progress.num_transforms; }
// The record is copied and the molecule snapshots it holds are shared; the
// view objects are new.
PyObject* progress_to_owned(const TautomerProgressValue& self) {
  std::optional<TautomerProgressValue> copy = progress_value(self.progress);
  return copy ? to_py(std::move(*copy)) : nullptr;
}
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
PyObject* enumeration_molecules(const TautomerEnumerationValue& self) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [key, m] : self.result.entries) {
    Ref item(to_py(m.clone()));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
PyObject* enumeration_entries(const TautomerEnumerationValue& self) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [key, m] : self.result.entries) {
    // The N format hands the new molecule's reference to the tuple, where O would leave one too
    // many. If to_py fails it passes null, and Py_BuildValue then fails with the error already
    // set.
    Ref item(Py_BuildValue("(s#N)", key.data(), static_cast<Py_ssize_t>(key.size()), to_py(m.clone())));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
// Copies are cheap (shared blocks), so the iterator walks a list of them.
PyObject* enumeration_iter(const TautomerEnumerationValue& self) {
  Ref list(enumeration_molecules(self));
  return list ? PyObject_GetIter(list.get()) : nullptr;
}
PyObject* enumeration_get(const TautomerEnumerationValue& self, uint64_t index) {
  // Out of range is None here, whereas subscripting raises IndexError and also takes negative
  // positions. With three entries, get(3) is None and result[3] raises.
  if (index >= self.result.entries.size()) Py_RETURN_NONE;
  return to_py(self.result.entries[index].second.clone());
}
uint64_t enumeration_len(const TautomerEnumerationValue& self) { return self.result.entries.size(); }
bool enumeration_is_empty(const TautomerEnumerationValue& self) { return self.result.entries.empty(); }
tt::TautomerEnumerationStatus enumeration_status(const TautomerEnumerationValue& self) { return self.result.status; }
std::vector<uint64_t> enumeration_modified_atoms(const TautomerEnumerationValue& self) {
  return self.result.modified_atoms;
}
std::vector<uint64_t> enumeration_modified_bonds(const TautomerEnumerationValue& self) {
  return self.result.modified_bonds;
}
// Starts from the stored entries with default native params. The settings of the run that made the
// entries play no part, so a custom scorer has to be given again through the variant with params.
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

// ---- transform lists ----

std::expected<TautomerParamsPayload, tt::TautomerCatalogError> with_transforms(
    std::expected<tt::TransformList, tt::TautomerCatalogError> list) {
  if (!list) return std::unexpected(std::move(list).error());
  // Starts from the defaults and swaps in just the list, so v1() has limits of 1000, all four
  // flags true and no callables.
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
// The rows of a sequence (not a text) of tuples of exactly four texts, all
// read before any is compiled; false with the error set, noted against the
// argument, at the first that is not one.
bool transform_rows(PyObject* data, std::vector<tt::TautomerTransformRow>& rows) {
  if (PyUnicode_Check(data)) return text_is_not_a_list();
  if (!PySequence_Check(data)) return not_instance(data, "Sequence");
  Ref items(PySequence_Fast(data, "transform data must be a sequence"));
  if (!items) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* row = PySequence_Fast_GET_ITEM(items.get(), i);
    // A row must be a tuple; a list of four texts is refused. The length is tested next, which
    // keeps the reads at positions 0 to 3 in bounds: a tuple of three fails with "expected tuple
    // of length 4, but got tuple of length 3".
    if (!PyTuple_Check(row)) return not_instance(row, "tuple");
    if (PyTuple_GET_SIZE(row) != 4) {
      PyErr_Format(PyExc_ValueError, "expected tuple of length 4, but got tuple of length %zd", PyTuple_GET_SIZE(row));
      return false;
    }
    std::string texts[4];
    for (Py_ssize_t k = 0; k < 4; ++k) {
      PyObject* text = PyTuple_GET_ITEM(row, k);
      if (!PyUnicode_Check(text)) return not_instance(text, "str");
      Py_ssize_t size = 0;
      // The length comes back separately, so a text with a NUL inside is kept whole. The bytes
      // belong to the str object and are copied at once. A str with a lone surrogate has no UTF-8
      // form and gives null with the error set.
      const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
      if (utf8 == nullptr) return false;
      texts[k].assign(utf8, static_cast<size_t>(size));
    }
    // The texts go in by position, in the order of the tuple, so the field order of the row type
    // is part of the Python interface.
    rows.push_back({std::move(texts[0]), std::move(texts[1]), std::move(texts[2]), std::move(texts[3])});
  }
  return true;
}

PyObject* params_from_data(PyObject* data) {
  std::vector<tt::TautomerTransformRow> rows;
  // A bad shape is a Python error and gets a note that names the data argument. Rows that were
  // read well but are refused by transforms_from_rows come back as a catalog error through to_py,
  // without the note.
  if (!transform_rows(data, rows)) {
    add_processing_note("data");
    return nullptr;
  }
  return to_py(with_transforms(tt::transforms_from_rows(rows)));
}
uint64_t transform_count(const TautomerParamsPayload& self) { return self.transforms->size(); }

// A callable or None into a hook slot; anything else is refused.
bool store_callable(PyObject* value, std::shared_ptr<PyObject>& slot) {
  if (value != Py_None && PyCallable_Check(value) == 0) {
    PyErr_SetString(PyExc_TypeError, "expected a callable or None");
    return false;
  }
  // Assigned after the check, so a refused value such as 3 leaves the old hook in place. None
  // arrives here too and clears the hook, as hold returns null for it.
  slot = hold(value);
  return true;
}
PyObject* read_callable(const std::shared_ptr<PyObject>& slot) { return Py_NewRef(slot ? slot.get() : Py_None); }
PyObject* set_callback(TautomerParamsPayload& self, PyObject* value) {
  return store_callable(value, self.callback) ? Py_NewRef(Py_None) : nullptr;
}
PyObject* set_scorer(TautomerParamsPayload& self, PyObject* value) {
  return store_callable(value, self.scorer) ? Py_NewRef(Py_None) : nullptr;
}

// Each plain setting's name and doc text, shared by its property, its
// in-place setter and its copy method.
constexpr const char* kMaxTautomers = "max_tautomers";
constexpr const char* kMaxTautomersDoc = "Maximum number of distinct tautomers retained during enumeration.";
constexpr const char* kMaxTransforms = "max_transforms";
constexpr const char* kMaxTransformsDoc = "Maximum number of tautomer transformations attempted.";
constexpr const char* kRemoveSp3 = "remove_sp3_stereo";
constexpr const char* kRemoveSp3Doc = "Whether stereo labels at potentially modified tetrahedral centers are removed.";
constexpr const char* kRemoveBond = "remove_bond_stereo";
constexpr const char* kRemoveBondDoc = "Whether stereo labels on potentially modified bonds are removed.";
constexpr const char* kRemoveIsotopic = "remove_isotopic_hydrogens";
constexpr const char* kRemoveIsotopicDoc =
    "Whether isotope labels on hydrogens involved in tautomer transforms are removed.";
constexpr const char* kReassign = "reassign_stereo";
constexpr const char* kReassignDoc = "Whether stereochemistry is reassigned after tautomer transformations.";

// These are named objects because a string literal cannot be a template argument, and JoinedText
// takes them as such. For max_tautomers the joined names are set_max_tautomers and
// with_max_tautomers.
constexpr const char* kSetPrefix = "set_";
constexpr const char* kWithPrefix = "with_";
constexpr const char* kSetLead = "Update this configuration setting. ";
constexpr const char* kWithLead = "Return a new configuration with this setting. ";
constexpr ParamInfo kValueParam{"value", "The new setting."};

// `set_<name>(value)` changes the receiver; `with_<name>(value)` returns a
// copy (catalogue and callables shared) with only that setting changed.
template <auto Member, const char* const& Name, const char* const& Doc>
struct SettingMethods {
  using M = typename MemberTraits<Member>::type;
  static void set(TautomerParamsPayload& self, M value) { self.*Member = value; }
  static TautomerParamsPayload with(const TautomerParamsPayload& self, M value) {
    // Since just the copy is changed, calls can be chained:
    // p.with_max_tautomers(50).with_reassign_stereo(False) leaves p as it was.
    TautomerParamsPayload copy = self;
    copy.*Member = value;
    return copy;
  }
  static constexpr auto kSet =
      def<&set>(JoinedText<kSetPrefix, Name>::text, JoinedText<kSetLead, Doc>::text, kValueParam);
  static constexpr auto kWith =
      def<&with>(JoinedText<kWithPrefix, Name>::text, JoinedText<kWithLead, Doc>::text, kValueParam);
};

using MaxTautomers = SettingMethods<&TautomerParamsPayload::max_tautomers, kMaxTautomers, kMaxTautomersDoc>;
using MaxTransforms = SettingMethods<&TautomerParamsPayload::max_transforms, kMaxTransforms, kMaxTransformsDoc>;
using RemoveSp3 = SettingMethods<&TautomerParamsPayload::remove_sp3_stereo, kRemoveSp3, kRemoveSp3Doc>;
using RemoveBond = SettingMethods<&TautomerParamsPayload::remove_bond_stereo, kRemoveBond, kRemoveBondDoc>;
using RemoveIsotopic =
    SettingMethods<&TautomerParamsPayload::remove_isotopic_hydrogens, kRemoveIsotopic, kRemoveIsotopicDoc>;
using Reassign = SettingMethods<&TautomerParamsPayload::reassign_stereo, kReassign, kReassignDoc>;

// The first six rows go through field, which works from a member pointer. The last three have
// their own store and read functions, since their Python form differs from the stored one. A store
// function that returns false must leave the payload untouched, because set_setting lets it write
// straight into the live object.
constexpr OptionField<TautomerParamsPayload> kParamFields[] = {
    field<&TautomerParamsPayload::max_tautomers>(kMaxTautomers, "1000", kMaxTautomersDoc),
    field<&TautomerParamsPayload::max_transforms>(kMaxTransforms, "1000", kMaxTransformsDoc),
    field<&TautomerParamsPayload::remove_sp3_stereo>(kRemoveSp3, "True", kRemoveSp3Doc),
    field<&TautomerParamsPayload::remove_bond_stereo>(kRemoveBond, "True", kRemoveBondDoc),
    field<&TautomerParamsPayload::remove_isotopic_hydrogens>(kRemoveIsotopic, "True", kRemoveIsotopicDoc),
    field<&TautomerParamsPayload::reassign_stereo>(kReassign, "True", kReassignDoc),
    OptionField<TautomerParamsPayload>{
        "callback", "None",
        "Optional tautomer progress callback; return False to stop enumeration and retain the corresponding status.",
        "object", [](PyObject* value, TautomerParamsPayload& p) -> bool { return store_callable(value, p.callback); },
        [](const TautomerParamsPayload& p) -> PyObject* { return read_callable(p.callback); }},
    OptionField<TautomerParamsPayload>{
        "scorer", "None", "Optional callback computing a tautomer ranking score from a read-only molecule view.",
        "object", [](PyObject* value, TautomerParamsPayload& p) -> bool { return store_callable(value, p.scorer); },
        [](const TautomerParamsPayload& p) -> PyObject* { return read_callable(p.scorer); }},
    OptionField<TautomerParamsPayload>{
        "score_params", "None", "The SMARTS score terms; None means the built-in terms.", "Optional[TautomerScoreParams]",
        [](PyObject* value, TautomerParamsPayload& p) -> bool {
          if (value == Py_None) {
            p.score_terms.reset();
            return true;
          }
          if (!is_instance<TautomerScoreParamsPayload>(value)) {
            not_instance(value, Class<TautomerScoreParamsPayload>::name);
            return false;
          }
          auto* obj = as_native<TautomerScoreParamsPayload>(value);
          BorrowGuard guard;
          if (!guard.acquire_shared(obj->borrow)) return false;
          // This is a copy, so later changes to the assigned object do not reach these params.
          // Reading score_params likewise wraps a copy in a new object, even when no terms were
          // set, so params.score_params.terms = [...] changes that temporary object and not
          // params.
          p.score_terms = obj->value.terms;
          return true;
        },
        [](const TautomerParamsPayload& p) -> PyObject* { return to_py(TautomerScoreParamsPayload{p.score_terms}); }},
};

// Assignment checks the value and stores it in place, so settings the
// constructor does not take (the transform catalogue) survive it.
int set_setting(PyObject* self, PyObject* value, void* closure) noexcept {
  // An exception that leaves a noexcept function ends the process, so running out of memory is
  // caught and turned into a Python MemoryError.
  try {
    // Python calls the same setter with a null value for del params.name, so that case must be
    // refused before value is used.
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "property has no deleter");
      return -1;
    }
    auto* obj = as_native<TautomerParamsPayload>(self);
    BorrowGuard guard;
    if (!guard.acquire_exclusive(obj->borrow)) return -1;
    // closure points at the OptionField of the property, which is how one setter serves all the
    // fields. stored_in_place keeps the closures of the generated table for this reason.
    if (!static_cast<const OptionField<TautomerParamsPayload>*>(closure)->store(value, obj->value)) {
      add_processing_note("value");
      return -1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return -1;
  }
}
constexpr auto stored_in_place() {
  auto out = OptionClass<TautomerParamsPayload, kParamFields>::kGetSet;
  // Only the setter is replaced. The names, getters and closures stay as option_class would have
  // them.
  for (auto& entry : out) entry.set = &set_setting;
  return out;
}
constexpr auto kParamGetSet = stored_in_place();

constexpr ParamInfo kParamsParam{"params", "The tautomer parameters."};

constexpr auto kCanonicalWithParams =
    def<canonical_tautomer_with_params>("canonical_tautomer_with_params",
                                        "Return the highest-ranked canonical tautomer using the configured scoring "
                                        "rules; leave the source unchanged. Uses the supplied configuration object.",
                                        kParamsParam)
        .reports<OperationError>();
constexpr auto kCanonical =
    def<canonical_tautomer>("canonical_tautomer",
                            "Return the highest-ranked canonical tautomer using the configured scoring rules; leave "
                            "the source unchanged.")
        .runs(kCanonicalWithParams);
constexpr auto kEnumerateWithParams =
    def<enumerate_tautomers_with_params>("enumerate_tautomers_with_params",
                                         "Enumerate tautomers and return a TautomerEnumeration containing "
                                         "molecules, status and modified atom/bond indices. Uses the supplied "
                                         "configuration object.",
                                         kParamsParam)
        .reports<OperationError>();
constexpr auto kEnumerate =
    def<enumerate_tautomers>("enumerate_tautomers",
                             "Enumerate tautomers and return a TautomerEnumeration containing molecules, status and "
                             "modified atom/bond indices.")
        .runs(kEnumerateWithParams);
constexpr auto kScore = def<tautomer_score>(
    "tautomer_score", "Return ring, SMARTS-pattern and heteroatom-hydrogen score contributions for this tautomer.")
                            .reports<OperationError>();

constexpr auto kEnumerationCanonical =
    def<enumeration_canonical>("canonical_tautomer",
                               "Return the highest-ranked canonical tautomer using the configured scoring rules; "
                               "leave the source unchanged.")
        .reports<OperationError>();
constexpr auto kEnumerationCanonicalWithParams =
    def<enumeration_canonical_with_params>(
        "canonical_tautomer_with_params",
        "Return the highest-ranked canonical tautomer using the configured scoring rules; leave the source "
        "unchanged. Uses the supplied configuration object.",
        kParamsParam)
        .reports<OperationError>();
constexpr auto kEnumerationLen = def<enumeration_len>("len", "Return the number of stored entries.");
constexpr auto kEnumerationIsEmpty =
    def<enumeration_is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr auto kEnumerationStatus = def<enumeration_status>(
    "status", "Return why enumeration finished, including completion, limits or callback cancellation.");
constexpr auto kEnumerationAtoms = def<enumeration_modified_atoms>(
    "modified_atoms", "Indices of atoms participating in enumerated tautomer transformations.");
constexpr auto kEnumerationBonds = def<enumeration_modified_bonds>(
    "modified_bonds", "Indices of bonds participating in enumerated tautomer transformations.");
constexpr auto kEnumerationSmiles = def<enumeration_smiles>(
    "canonical_smiles", "Canonical SMILES strings for retained tautomers in enumeration order.");
constexpr auto kEnumerationGet =
    def<enumeration_get>("get", "Return the retained tautomer at the supplied zero-based index.",
                         ParamInfo{"index", "The zero-based position."});
// Each item is a tuple of the key and a new clone of the molecule, while get and the iterator give
// molecules alone.
constexpr auto kEnumerationEntries =
    def<enumeration_entries>("entries", "Return retained tautomer molecules in enumeration order.");
constexpr auto kEnumerationIter = def<enumeration_iter>("iter", "Return an iterator over entries in stored order.");
// A def constant does nothing for Python until it is listed in a table, so a new method needs both
// the constant and a row here.
constexpr MethodEntry kEnumerationMethods[] = {
    method<kEnumerationCanonical>(), method<kEnumerationCanonicalWithParams>(),
    method<kEnumerationLen>(),       method<kEnumerationIsEmpty>(),
    method<kEnumerationStatus>(),    method<kEnumerationAtoms>(),
    method<kEnumerationBonds>(),     method<kEnumerationSmiles>(),
    method<kEnumerationGet>(),       method<kEnumerationEntries>(),
    method<kEnumerationIter>()};

// The built-in length, so that a progress without entries is false.
Py_ssize_t progress_length(PyObject* self) {
  return static_cast<Py_ssize_t>(as_native<TautomerProgressValue>(self)->value.progress.entries.size());
}
// With this slot len(progress) works and an empty progress tests false, where an object without a
// length would test true.
const PyType_Slot kProgressSlots[] = {{Py_mp_length, reinterpret_cast<void*>(&progress_length)}};

Py_ssize_t enumeration_length(PyObject* self) {
  return static_cast<Py_ssize_t>(as_native<TautomerEnumerationValue>(self)->value.result.entries.size());
}
PyObject* enumeration_subscript(PyObject* self, PyObject* key) {
  const auto& entries = as_native<TautomerEnumerationValue>(self)->value.result.entries;
  // Turns int-like keys into an int. A slice has no __index__, so result[0:2] ends here with
  // TypeError and the index note.
  Ref index(PyNumber_Index(key));
  if (!index) {
    add_processing_note("index");
    return nullptr;
  }
  long long i = PyLong_AsLongLong(index.get());
  // -1 is both the failure value and a legal position, so the error state has to tell them apart.
  // A number beyond 64 bits leaves here with OverflowError, not IndexError.
  if (i == -1 && PyErr_Occurred()) return nullptr;
  const auto n = static_cast<long long>(entries.size());
  // Counts from the end: with three entries -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and
  // fails the test below.
  if (i < 0) i += n;
  if (i < 0 || i >= n) {
    PyErr_SetString(PyExc_IndexError, "index out of bounds");
    return nullptr;
  }
  return to_py(entries[static_cast<size_t>(i)].second.clone());
}
PyObject* enumeration_tp_iter(PyObject* self) {
  return enumeration_iter(as_native<TautomerEnumerationValue>(self)->value);
}
// Python's own syntax goes through these slots: repr(), len(), [] and for loops. The len method
// and the length slot are separate functions that must agree; iter and the iteration slot share
// enumeration_iter.
const PyType_Slot kEnumerationSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(enumeration_repr)},
                                         {Py_mp_length, reinterpret_cast<void*>(&enumeration_length)},
                                         {Py_mp_subscript, reinterpret_cast<void*>(&enumeration_subscript)},
                                         {Py_tp_iter, reinterpret_cast<void*>(&enumeration_tp_iter)}};

constexpr auto kScoreRing = def<score_ring>("ring", "Ring-pattern contribution to the tautomer score.");
constexpr auto kScoreSubstructure =
    def<score_substructure>("substructure", "SMARTS substructure contribution to the tautomer score.");
constexpr auto kScoreHeteroHydrogen =
    def<score_hetero_hydrogen>("hetero_hydrogen", "Heteroatom hydrogen contribution to the tautomer score.");
constexpr auto kScoreTotal = def<score_total>(
    "total", "Sum of the ring, SMARTS substructure and heteroatom hydrogen contributions, in 32-bit arithmetic.");
constexpr MethodEntry kScoreMethods[] = {method<kScoreRing>(), method<kScoreSubstructure>(),
                                         method<kScoreHeteroHydrogen>(), method<kScoreTotal>()};

// The ParamInfo entries follow the order of the C++ parameters. The class spec builds the
// constructor from this def, so a change here changes the constructor as well.
constexpr auto kNewScoreTerm =
    def_static<new_score_term>("new", "Construct a TautomerScoreTerm value from the supplied inputs.",
                               ParamInfo{"name", "The term's name."}, ParamInfo{"smarts", "The term's pattern."},
                               ParamInfo{"score", "The weight added per match."});
constexpr auto kTermName = def<term_name>("name", "Stored name of this value.");
constexpr auto kTermSmarts = def<term_smarts>("smarts", "SMARTS text defining the query or scoring pattern.");
constexpr auto kTermScore = def<term_score>("score", "Integer weight contributed by a matching tautomer scoring term.");
constexpr MethodEntry kTermMethods[] = {method<kNewScoreTerm>(), method<kTermName>(), method<kTermSmarts>(),
                                        method<kTermScore>()};
const PyType_Slot kTermSlots[] = {
    {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<TautomerScoreTermValue>)}};

// None and [] differ: TautomerScoreParams() ranks with the built-in terms, while
// TautomerScoreParams(terms=[]) leaves out the pattern terms altogether.
constexpr OptionField<TautomerScoreParamsPayload> kScoreParamFields[] = {
    OptionField<TautomerScoreParamsPayload>{
        "terms", "None", "Named SMARTS scoring terms used to rank tautomers.", "Optional[list[TautomerScoreTerm]]",
        [](PyObject* value, TautomerScoreParamsPayload& p) -> bool { return store_terms(value, p.terms); },
        [](const TautomerScoreParamsPayload& p) -> PyObject* { return read_terms(p.terms); }},
};

constexpr auto kScoreWithParams =
    def<tautomer_score_with_params>(
        "tautomer_score_with_params",
        "Return ring, SMARTS-pattern and heteroatom-hydrogen score contributions for this tautomer. Uses the supplied "
        "configuration object.",
        ParamInfo{"params", "The score terms."})
        .reports<OperationError>();
constexpr auto kDefaultTerms = def_static<default_tautomer_score_terms>(
    "default_tautomer_score_terms", "Return the built-in named SMARTS tautomer scoring terms.");
constexpr ParamInfo kMoleculesParam{"molecules", "The candidate molecules."};
constexpr auto kFromMoleculesWithParams =
    def_static<canonical_tautomer_from_molecules_with_params>(
        "canonical_tautomer_from_molecules_with_params",
        "Choose the canonical tautomer from the supplied molecules using the configured score terms. Uses the "
        "supplied configuration object.",
        kMoleculesParam, kParamsParam)
        .reports<OperationError>();
constexpr auto kFromMolecules =
    def_static<canonical_tautomer_from_molecules>(
        "canonical_tautomer_from_molecules",
        "Choose the canonical tautomer from the supplied molecules using the configured score terms.", kMoleculesParam)
        .runs(kFromMoleculesWithParams);
constexpr MethodEntry kTautomersFunctions[] = {method<kDefaultTerms>(), method<kFromMolecules>(),
                                               method<kFromMoleculesWithParams>()};

constexpr ParamInfo kViewIndexParam{"index", "Zero-based index."};
constexpr auto kViewToSmiles =
    def<view_to_smiles>("to_smiles",
                        "Return a SMILES string using the selected writer settings; this does not modify the molecule.")
        .reports<tt::TautomerRunError>();
constexpr auto kViewScore =
    def<view_score>("tautomer_score",
                    "Return ring, SMARTS-pattern and heteroatom-hydrogen score contributions for this tautomer.")
        .reports<tt::TautomerRunError>();
constexpr auto kViewNumAtoms = def<view_num_atoms>("num_atoms", "Number of atoms in the graph or selected structure.");
constexpr auto kViewNumBonds = def<view_num_bonds>("num_bonds", "Number of bonds in the graph.");
constexpr auto kViewAtom = def<view_atom>(
    "atom", "Return the read-only atom at the zero-based graph index, or None if the index is out of range.",
    kViewIndexParam);
constexpr auto kViewAtoms = def<view_atoms>("atoms", "Return atom rows in stored graph/hierarchy order.");
constexpr auto kViewBond = def<view_bond>(
    "bond", "Return the read-only bond at the zero-based graph index, or None if the index is out of range.",
    kViewIndexParam);
constexpr auto kViewBonds = def<view_bonds>("bonds", "Return bond rows in graph order.");
constexpr auto kViewAtomDegree = def<view_atom_degree>(
    "atom_degree", "Degree from the validated detached adjacency, independent of valence errors.", kViewIndexParam);
constexpr auto kViewAtomMetadata =
    def<view_atom_metadata>("atom_metadata", "Canonical metadata query through its unique foundational owner.");
constexpr auto kViewProperties = def<view_properties>("properties", "Return a detached snapshot of the stored properties.");
constexpr auto kViewToOwned = def<view_to_owned>(
    "to_owned", "Return an owned snapshot that remains usable independently of this borrowed callback view.");
constexpr MethodEntry kViewMethods[] = {method<kViewNumAtoms>(),     method<kViewNumBonds>(),  method<kViewAtom>(),
                                        method<kViewAtoms>(),        method<kViewBond>(),      method<kViewBonds>(),
                                        method<kViewAtomDegree>(),   method<kViewAtomMetadata>(),
                                        method<kViewProperties>(),   method<kViewToSmiles>(),  method<kViewScore>(),
                                        method<kViewToOwned>()};

constexpr auto kProgressStatus = def<progress_status>("status", "Return the current enumeration termination/progress status.");
constexpr auto kProgressTransforms =
    def<progress_num_transforms>("num_transforms", "Number of tautomer transformations attempted so far.");
constexpr auto kProgressAtoms = def<progress_modified_atoms>(
    "modified_atoms", "Indices of atoms participating in enumerated tautomer transformations.");
constexpr auto kProgressBonds = def<progress_modified_bonds>(
    "modified_bonds", "Indices of bonds participating in enumerated tautomer transformations.");
constexpr auto kProgressToOwned = def<progress_to_owned>(
    "to_owned", "Return an owned snapshot that remains usable independently of this borrowed callback view.");
constexpr auto kProgressLen = def<progress_len>("len", "Return the number of stored entries.");
constexpr auto kProgressIsEmpty = def<progress_is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr auto kProgressEntries = def<progress_entries>("entries", "Return retained entries in their stored order.");
constexpr MethodEntry kProgressMethods[] = {method<kProgressToOwned>(),
                                            method<kProgressStatus>(),     method<kProgressTransforms>(),
                                            method<kProgressAtoms>(),      method<kProgressBonds>(),
                                            method<kProgressLen>(),        method<kProgressIsEmpty>(),
                                            method<kProgressEntries>()};

// No row of kParamFields sets the transform list, so a different list comes from this builder,
// from_transform_file or from_transform_data. Each of them returns new params, on which the limits
// and hooks can then be set.
constexpr auto kV1 = def_static<params_v1>("v1", "Return tautomer enumeration parameters using the v1 transform rule set.")
                         .reports<tt::TautomerCatalogError>();
constexpr auto kFromFile =
    def_static<params_from_file>("from_transform_file",
                                 "Load tautomer transformation rules from the supplied filesystem path.",
                                 ParamInfo{"path", "The transform file."})
        .reports<tt::TautomerCatalogError>();
constexpr auto kFromData = def_static<params_from_data>(
    "from_transform_data", "Construct tautomer enumeration parameters from explicitly supplied transformation rule text.",
    ParamInfo{"data", "A sequence of tuples of four texts."});
constexpr auto kTransformCount =
    def<transform_count>("transform_count", "Number of transformation rules loaded in the enumerator.");
constexpr auto kSetCallback = def<set_callback>(
    "set_callback", "Replace the tautomer progress callback; callback failures propagate rather than being ignored.",
    kValueParam);
constexpr auto kSetScorer = def<set_scorer>("set_scorer", "Replace the tautomer ranking callback.", kValueParam);

}  // namespace

// These take a Molecule as self, so no class registered here lists them. The table and its count
// stand outside the unnamed namespace for that reason.
const MethodEntry kMoleculeTautomerMethods[] = {
    method<kCanonicalWithParams>(), method<kCanonical>(), method<kEnumerateWithParams>(), method<kEnumerate>(),
    method<kScoreWithParams>(),     method<kScore>(),
};
const size_t kMoleculeTautomerMethodCount = std::size(kMoleculeTautomerMethods);

// Takes the place of the generated method table in the class spec, so the generated method has to
// be listed again: the first row fetches it from ConfigurationReplace. Each of the six plain
// settings has a set_ and a with_ form; the two hooks have set_ alone.
const MethodEntry kParamMethods[] = {
    ConfigurationReplace<TautomerParamsPayload, kParamFields>::kMethods[0], method<kV1>(), method<kFromFile>(),
    method<kFromData>(),
    method<kTransformCount>(),
    method<MaxTautomers::kSet>(),
    method<MaxTransforms::kSet>(),
    method<RemoveSp3::kSet>(),
    method<RemoveBond::kSet>(),
    method<RemoveIsotopic::kSet>(),
    method<Reassign::kSet>(),
    method<MaxTautomers::kWith>(),
    method<MaxTransforms::kWith>(),
    method<RemoveSp3::kWith>(),
    method<RemoveBond::kWith>(),
    method<RemoveIsotopic::kWith>(),
    method<Reassign::kWith>(),
    method<kSetCallback>(),
    method<kSetScorer>()};

}  // namespace brevantis::py::tautomers

namespace brevantis::py {

using tautomers::TautomerEnumerationValue;
using tautomers::TautomerParamsPayload;
using tautomers::TautomerScoreValue;
using tautomers::TautomerScoreTermValue;
using tautomers::TautomerScoreParamsPayload;
using tautomers::TautomerMoleculeViewValue;
using tautomers::TautomerProgressValue;

ClassSlot Class<TautomerMoleculeViewValue>::slot;
const ClassSpec Class<TautomerMoleculeViewValue>::spec = class_spec<TautomerMoleculeViewValue>(
    "Read-only molecule view valid during a tautomer callback. Use to_owned() for an independent Molecule that "
    "outlives the callback.", tautomers::kViewMethods, {}, {}, {});

ClassSlot Class<TautomerProgressValue>::slot;
const ClassSpec Class<TautomerProgressValue>::spec = class_spec<TautomerProgressValue>(
    "Read-only tautomer callback progress view. Use to_owned() to retain a snapshot after the callback.",
    tautomers::kProgressMethods, {}, {}, tautomers::kProgressSlots);

ClassSlot Class<TautomerParamsPayload>::slot;
// Built in a lambda because the spec is const but needs its methods and properties replaced after
// option_class has filled them in.
const ClassSpec Class<TautomerParamsPayload>::spec = [] {
  ClassSpec spec = option_class<TautomerParamsPayload, tautomers::kParamFields>(
      "Writable configuration for tautomer enumeration and canonical selection.\n\nSet fields in the constructor "
      "or assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments leave "
      "the previous value unchanged.");
  spec.methods = tautomers::kParamMethods;
  spec.getset = tautomers::kParamGetSet;
  return spec;
}();

ClassSlot Class<TautomerScoreValue>::slot;
const ClassSpec Class<TautomerScoreValue>::spec = class_spec<TautomerScoreValue>(
    "Tautomer ranking contributions for ring patterns, SMARTS terms and heteroatom hydrogens, plus their total.",
    tautomers::kScoreMethods);

ClassSlot Class<TautomerScoreTermValue>::slot;
const ClassSpec Class<TautomerScoreTermValue>::spec = class_spec<TautomerScoreTermValue>(
    "Named SMARTS pattern and integer score used by tautomer ranking.", tautomers::kTermMethods, {}, {},
    tautomers::kTermSlots, "TautomerScoreTerm(name, smarts, score)", constructor<tautomers::kNewScoreTerm>);

ClassSlot Class<TautomerScoreParamsPayload>::slot;
const ClassSpec Class<TautomerScoreParamsPayload>::spec =
    option_class<TautomerScoreParamsPayload, tautomers::kScoreParamFields, OptionArgs::Positional>(
        BV_DOC_OPTIONS("tautomer SMARTS scoring terms"));

ClassSlot Class<TautomerEnumerationValue>::slot;
const ClassSpec Class<TautomerEnumerationValue>::spec = class_spec<TautomerEnumerationValue>(
    "Ordered tautomer enumeration result with termination status, modified graph indices and canonical selection "
    "methods.",
    tautomers::kEnumerationMethods,
    {}, {}, tautomers::kEnumerationSlots);

}  // namespace brevantis::py

namespace brevantis::py {
BV_PY_ENUM_CLASS(::brevantis::tautomers::TautomerEnumerationStatus, Value, nullptr);
int register_tautomers(PyObject* module) {
  using namespace tautomers;
  for (Exc e : {Exc::TautomerRunError, Exc::TautomerCatalogError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  // Lists the same eight types as the bindings near the top; a new class needs an entry in both
  // places.
  if (add_classes<::brevantis::tautomers::TautomerEnumerationStatus, TautomerScoreTermValue,
                  TautomerScoreParamsPayload, TautomerScoreValue, TautomerParamsPayload,
                  TautomerEnumerationValue, TautomerMoleculeViewValue, TautomerProgressValue>(module) < 0) {
    return -1;
  }
  return add_functions(module, kTautomersFunctions, "cap-tautomer");
}

}  // namespace brevantis::py
