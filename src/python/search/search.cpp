// Substructure search from Python: the match options, compiled queries,
// match results and the Molecule search methods.

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/query/query_graph.hpp"
#include "operations/search/ops_search.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/search/match_params_class.hpp"
#include "python/smarts/query_graph_class.hpp"
#include "python/values/value_classes.hpp"
#include "search/compiled_query.hpp"
#include "search/match_types.hpp"
#include "search/search_errors.hpp"

namespace brevantis::py {

// The slot and spec that go with these two declarations are defined at the end of the file, after
// the method tables that the specs point to.
BV_PY_CLASS(::brevantis::search::CompiledQuery, "CompiledQuery", Plain);
BV_PY_CLASS(::brevantis::search::MatchResult, "MatchResult", Plain);

namespace {

// A query argument: the object's graph, borrowed for the call, and the
// compiled form the object keeps.
struct KeptQueryArg {
  // Both pointers are borrowed from the Python argument and its holder, so a KeptQueryArg must not
  // be stored beyond the call it was made for.
  const model::query::QueryGraph* graph = nullptr;
  const ::brevantis::search::KeptQuery* kept = nullptr;
};

}  // namespace

// Accepts what a plain QueryGraph parameter accepts, by handing the conversion and the type text
// to that Arg, and then adds the kept form taken from the same Python object. Search methods can
// thus pass graph and kept form together without a second lookup.
template <>
struct Arg<KeptQueryArg> {
  struct holder {
    Arg<const model::query::QueryGraph&>::holder graph;
    const ::brevantis::search::KeptQuery* kept = nullptr;
  };
  static constexpr const char* type_text = Arg<const model::query::QueryGraph&>::type_text;
  static bool convert(PyObject* o, holder& out) {
    if (!Arg<const model::query::QueryGraph&>::convert(o, out.graph)) return false;
    // This comes after the graph conversion because the object is read as a query graph here; an
    // argument that was refused has already returned false above. The address stays inside the
    // Python object, so nothing is owned by the holder.
    out.kept = &kept_query_of(o);
    return true;
  }
  // The holder has to outlive the returned pair, since the graph pointer comes from the conversion
  // state it keeps.
  static KeptQueryArg get(holder& h) { return {h.graph.value, h.kept}; }
};

namespace search {
namespace {

using ::brevantis::search::CompiledQuery;
using ::brevantis::search::MatchResult;
using ::brevantis::search::SubstructMatchError;
using ::brevantis::search::SubstructMatchParams;
using model::query::QueryGraph;
using operations::Molecule;

// None (or absence) clears the filter; anything else must be callable. The
// native record keeps the filter under the alias's name.
template <Ref MatchParams::*Member>
constexpr OptionField<MatchParams> callable_field(const char* name, const char* alias, const char* doc) {
  // The member is a template argument so that the two lambdas need no captures and can serve as
  // plain functions, one pair for each filter. They convert in both directions: the first writes
  // the Python value into the record, the second reads it back.
  OptionField<MatchParams> f{
      name,
      "None",
      doc,
      "typing.Optional[typing.Callable[..., builtins.bool]]",
      [](PyObject* value, MatchParams& payload) -> bool {
        // An empty Ref is the single mark for "no filter": MatchCallbacks::any, native_params and
        // the getter below test for it. Storing None itself would make the search try to call
        // None.
        if (value == Py_None) {
          payload.*Member = Ref();
          return true;
        }
        if (PyCallable_Check(value) == 0) {
          // The field name is worked out from Member because a lambda without captures cannot see
          // the name parameter. The error is raised before the assignment, so a refused value
          // leaves the earlier filter in place.
          PyErr_Format(PyExc_TypeError, "%s must be callable or None",
                       Member == &MatchParams::final_match  ? "final_match"
                       : Member == &MatchParams::atom_match ? "atom_match"
                                                            : "bond_match");
          return false;
        }
        payload.*Member = Ref::borrow(value);
        return true;
      },
      [](const MatchParams& payload) -> PyObject* {
        // The getter hands out a new reference, and turns an empty filter back into None, so what
        // was assigned is what is read.
        PyObject* o = (payload.*Member).get();
        return Py_NewRef(o != nullptr ? o : Py_None);
      },
      alias,
      alias,
      name};
  f.refusal_names_field = true;
  return f;
}

using P = MatchParams;
// Each row ties a record member to its Python name, the text of its default and its documentation.
// The last three rows go through callable_field because their members hold Python objects; their
// second name is also the native member that native_params fills, so atom_match ends up in
// extra_atom_check and is governed by extra_atom_check_overrides_default_check.
constexpr OptionField<P> kParamFields[] = {
    field<&P::max_matches, P>("max_matches", "1000", "Maximum number of substructure matches to return."),
    field<&P::uniquify, P>("uniquify", "True", "Whether matches using the same target atom set are deduplicated."),
    field<&P::use_chirality, P>("use_chirality", "False",
                             "Whether stereochemistry participates in substructure matching."),
    field<&P::use_enhanced_stereo, P>("use_enhanced_stereo", "False",
                                   "Whether enhanced stereo groups participate in matching."),
    field<&P::specified_stereo_query_matches_unspecified, P>(
        "specified_stereo_query_matches_unspecified", "False",
        "Whether a stereospecified query may match an unspecified target stereocenter."),
    field<&P::use_query_query_matches, P>("use_query_query_matches", "False",
                                       "Whether query predicates may be matched against target query predicates."),
    field<&P::recursion_possible, P>("recursion_possible", "True", "Whether recursive SMARTS predicates are evaluated."),
    field<&P::max_recursive_matches, P>("max_recursive_matches", "1000",
                                     "Maximum matches retained while evaluating recursive SMARTS predicates."),
    field<&P::num_threads, P>("num_threads", "1",
                           "Requested worker count; interpretation of zero follows the corresponding operation."),
    field<&P::aromatic_matches_conjugated, P>("aromatic_matches_conjugated", "False",
                                           "Whether aromatic query bonds may match conjugated target bonds."),
    field<&P::aromatic_matches_single_or_double, P>("aromatic_matches_single_or_double", "False",
                                                 "Whether aromatic bonds may match single or double bonds."),
    field<&P::atom_properties, P>("atom_properties", "None",
                               "Atom property names whose values must agree during matching."),
    field<&P::bond_properties, P>("bond_properties", "None",
                               "Bond property names whose values must agree during matching."),
    field<&P::extra_atom_check_overrides_default_check, P>(
        "extra_atom_check_overrides_default_check", "False",
        "Whether the atom callback replaces, rather than supplements, the default atom test."),
    field<&P::extra_bond_check_overrides_default_check, P>(
        "extra_bond_check_overrides_default_check", "False",
        "Whether the bond callback replaces, rather than supplements, the default bond test."),
    field<&P::use_generic_matchers, P>("use_generic_matchers", "False",
                                       "Whether generic query-group matching is enabled."),
    callable_field<&P::final_match>(
        "final_match", "extra_final_check",
        "Callable(target, atom_indices) -> bool that accepts or rejects each complete match."),
    callable_field<&P::atom_match>(
        "atom_match", "extra_atom_check",
        "Callable(query_atom, target_atom) -> bool that accepts or rejects an atom pair."),
    callable_field<&P::bond_match>(
        "bond_match", "extra_bond_check",
        "Callable(query_bond, target_bond) -> bool that accepts or rejects a bond pair."),
};

// An entry without a counterpart is -1 natively and all bits set in Python.
std::vector<uint64_t> unsigned_indices(const std::vector<int64_t>& v) {
  // The range constructor converts element by element, modulo 2 to the 64th: {4, -1} becomes {4,
  // 18446744073709551615}. Python callers must compare with that large value, not with -1.
  return std::vector<uint64_t>(v.begin(), v.end());
}

std::vector<uint64_t> atom_mapping(const MatchResult& self) { return unsigned_indices(self.atom_mapping); }
std::vector<uint64_t> bond_mapping(const MatchResult& self) { return unsigned_indices(self.bond_mapping); }
PyObject* atom_pairs(const MatchResult& self) {
  // The new list has the final length but empty slots, which the loop fills in index order. On an
  // early return the Ref drops the partly filled list. A mapping of {5, 2} gives [(0, 5), (1, 2)],
  // and an empty mapping gives an empty list.
  Ref list(PyList_New(static_cast<Py_ssize_t>(self.atom_mapping.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < self.atom_mapping.size(); ++i) {
    // The N format takes over both new references, so they are not released here, and it also
    // fails when one of the conversions returned null. The target index goes through the same
    // unsigned cast as in atom_mapping, so both methods show the same number.
    PyObject* pair = Py_BuildValue("(NN)", to_py(i), to_py(static_cast<uint64_t>(self.atom_mapping[i])));
    if (pair == nullptr) return nullptr;
    // The macro takes over the pair and does not release what the slot held before, which is right
    // only because the list is new and each slot is written once.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
  }
  return list.release();
}

// Formats through the unsigned cast so that the repr agrees with the mapping methods: {3, -1}
// reads "[3, 18446744073709551615]" and an empty vector reads "[]".
std::string joined(const std::vector<int64_t>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(static_cast<uint64_t>(v[i]));
  }
  return out + "]";
}

// The interpreter calls this slot with the bare object, so the function takes the shared borrow
// itself. The guard lives until the return, which keeps the value readable while both mappings are
// formatted; if the borrow is refused, null is returned before the value is touched.
PyObject* match_repr(PyObject* self) {
  auto* obj = as_native<MatchResult>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  std::string text = "MatchResult(atom_mapping=" + joined(obj->value.atom_mapping) +
                     ", bond_mapping=" + joined(obj->value.bond_mapping) + ")";
  return to_py(text);
}

CompiledQuery compile_query(PyObject*, const QueryGraph& query) {
  // The matching order is computed on a clone, so the caller's graph is left as it was and stays
  // usable on its own.
  return ::brevantis::search::matcher::compute_matching_order(QueryGraph::clone_graph(query, false));
}

size_t compiled_atoms(const CompiledQuery& self) { return self.query.atoms.size(); }
size_t compiled_bonds(const CompiledQuery& self) { return self.query.bonds.size(); }
std::vector<uint64_t> atom_order(const CompiledQuery& self) { return self.matching_order; }
// Hands out a clone because the stored graph and matching_order belong together: an edit made in
// Python to the stored graph itself would leave the order describing a different query.
QueryGraph compiled_graph(const CompiledQuery& self) { return QueryGraph::clone_graph(self.query, false); }

PyObject* compiled_repr(PyObject* self) {
  auto* obj = as_native<CompiledQuery>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return PyUnicode_FromFormat("CompiledQuery(atoms=%zu, bonds=%zu)", obj->value.query.atoms.size(),
                              obj->value.query.bonds.size());
}

// The Python filters of one search. Every check made for them shares this
// state; the first exception a filter raises is parked here, after which no
// filter reaches Python again and every later candidate is rejected.
class MatchCallbacks {
 public:
  // Takes its own hold on the filters, so reassigning a field of the options object while a search
  // runs does not change that search. The target is held by reference and must outlive the checks,
  // which read it for atom metadata and for clones.
  MatchCallbacks(const MatchParams& params, const Molecule& target)
      : final_match_(Ref::borrow(params.final_match.get())),
        atom_match_(Ref::borrow(params.atom_match.get())),
        bond_match_(Ref::borrow(params.bond_match.get())),
        target_(target) {}
  // The native checks share ownership of this object, so the last owner may let go on a thread
  // that does not hold the GIL, while dropping a Python reference requires it. The references are
  // emptied by hand here because the members' own destructors run after the body, when the GIL has
  // been given back; by then they have nothing left to drop.
  ~MatchCallbacks() {
    PyGILState_STATE g = PyGILState_Ensure();
    final_match_ = Ref();
    atom_match_ = Ref();
    bond_match_ = Ref();
    parked_type_ = Ref();
    parked_value_ = Ref();
    parked_traceback_ = Ref();
    PyGILState_Release(g);
  }

  bool any() const { return final_match_ || atom_match_ || bond_match_; }

  // The native record of the search, with a check for each filter given.
  static SubstructMatchParams native_params(const std::shared_ptr<MatchCallbacks>& self, const MatchParams& params) {
    // The assignment copies the native part and leaves the three Python members behind. A check is
    // then set only for a filter that is present, so native checks already in the record stay for
    // the others. Each closure captures the shared pointer, which keeps the filters and the parked
    // exception alive as long as a copy of the record can still call them; this object holds no
    // record, so no ownership cycle arises.
    SubstructMatchParams out = params;
    if (self->atom_match_) {
      out.extra_atom_check = std::make_shared<const ::brevantis::search::AtomCheck>(
          [self](const QueryGraph&, const model::query::QueryAtom& qa, const ::brevantis::search::MatchTarget& t,
                 const model::Atom& ta) { return self->ask_atom(qa, t, ta); });
    }
    if (self->bond_match_) {
      out.extra_bond_check = std::make_shared<const ::brevantis::search::BondCheck>(
          [self](const model::query::QueryBond& q, const model::Bond& tb) { return self->ask_bond(q, tb); });
    }
    if (self->final_match_) {
      // The native target is ignored here, because ask_final gives Python a clone of the molecule
      // instead.
      out.extra_final_check = std::make_shared<const ::brevantis::search::FinalCheck>(
          [self](const ::brevantis::search::MatchTarget&, std::span<const uint32_t> atoms) {
            return self->ask_final(atoms);
          });
    }
    return out;
  }

  // Raises the parked exception, if any; true when it did.
  bool raise_parked() {
    // Call this with the GIL held and after the search has ended. PyErr_Restore takes over the
    // three references and leaves the members empty, so a second call returns false, and a check
    // that ran afterwards would reach Python again.
    std::lock_guard lock(mutex_);
    if (!parked_type_) return false;
    PyErr_Restore(parked_type_.release(), parked_value_.release(), parked_traceback_.release());
    return true;
  }

 private:
  // Takes the lock because checks may run on several worker threads. It needs no GIL, which lets
  // ask turn candidates away after a failure without waiting for the interpreter.
  bool parked() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(parked_type_);
  }

  // Takes the current Python exception; the first one parked stays.
  void park() {
    // Must run with the GIL held and an exception set. Fetching clears the thread's error
    // indicator, so the search can go on natively; normalizing makes a real exception object, to
    // which the traceback is attached so that Python later shows where the filter failed.
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    Ref t(type), v(value), tb(traceback);
    std::lock_guard lock(mutex_);
    // Another thread's filter may already have been past the parked() test when the first one
    // failed, so a second exception can arrive here and is dropped. The lock is declared after the
    // three local references and is therefore released before they are: destroying an exception
    // can run Python code, which must not happen while the mutex is held.
    if (parked_type_) return;
    parked_type_ = std::move(t);
    parked_value_ = std::move(v);
    parked_traceback_ = std::move(tb);
  }

  // Calls `fn` with the arguments `make` builds; a failure anywhere, or a
  // result that is not a boolean, parks the exception and answers no.
  template <class Make>
  bool ask(PyObject* fn, Make&& make) {
    // This test comes before taking the GIL so that, once a filter has failed, the remaining
    // candidates are rejected cheaply. The search is not stopped from here; it runs out because
    // every filter now answers no.
    if (parked()) return false;
    PyGILState_STATE g = PyGILState_Ensure();
    bool answer = false;
    // The arguments are built after the GIL is taken because building them creates Python objects.
    // Either one may be null on failure, and then the filter is not called.
    auto [a, b] = make();
    if (a && b) {
      Ref result(PyObject_CallFunctionObjArgs(fn, a.get(), b.get(), nullptr));
      // The conversion sets an exception for a result that is not a boolean, so returning None
      // from a filter, as a function without a return statement does, surfaces as an error instead
      // of counting as a rejection.
      if (result && Arg<bool>::convert(result.get(), answer)) {
        PyGILState_Release(g);
        return answer;
      }
    }
    // Three paths lead here: an argument could not be built, the filter raised, or its result was
    // refused.
    park();
    PyGILState_Release(g);
    return false;
  }

  bool ask_atom(const model::query::QueryAtom& qa, const ::brevantis::search::MatchTarget& t, const model::Atom& ta) {
    return ask(atom_match_.get(), [&] {
      // Metadata is computed for the whole target at the first atom pair and reused for later
      // ones, so a search without an atom filter does not pay for it. This runs inside ask with
      // the GIL held, which keeps two worker threads from filling it together. A failed
      // computation is stored too and is not tried again.
      if (!metadata_) metadata_ = target_.atom_metadata(true);
      AtomView view{ta, t.topology->adjacency().degree(ta.id), valence::AtomMetadata{}};
      // The outer optional is known to be filled here; this tests whether the computation inside
      // it succeeded. The vector is indexed by the target atom's id.
      if (*metadata_) {
        view.metadata = (**metadata_)[ta.id.value];
      } else {
        // A valence error is passed along in the view instead of being raised, so a filter that
        // looks at the other atom data can still decide.
        view.metadata = metadata_->error();
      }
      return std::pair(Ref(to_py(QueryAtomView{qa.id.value, qa.identity.atomic_number()})), Ref(to_py(view)));
    });
  }

  bool ask_bond(const model::query::QueryBond& q, const model::Bond& tb) {
    return ask(bond_match_.get(), [&] { return std::pair(Ref(to_py(q.bond)), Ref(to_py(tb))); });
  }

  bool ask_final(std::span<const uint32_t> atoms) {
    return ask(final_match_.get(), [&] {
      // The span is only lent for the check, so the indices are copied, widened to 64 bits, before
      // Python may keep them. Each candidate match gets its own clone of the target, a cost that
      // grows with the number of candidates the filter sees.
      std::vector<uint64_t> indices(atoms.begin(), atoms.end());
      return std::pair(Ref(to_py(target_.clone())), Ref(to_py(std::move(indices))));
    });
  }

  Ref final_match_, atom_match_, bond_match_;
  const Molecule& target_;
  // Three states: empty until an atom filter is first asked, then either one entry per target atom
  // or the error that prevented it.
  std::optional<std::expected<std::vector<valence::AtomMetadata>, valence::ValenceError>> metadata_;
  // Guards the parked exception below, and nothing else.
  std::mutex mutex_;
  Ref parked_type_, parked_value_, parked_traceback_;
};

// A search's result and the filters it ran with: an exception a filter
// raised is raised in place of the result.
template <class T>
struct Filtered {
  // Only meaningful once the callbacks have been asked for a parked exception, since a failed
  // filter rejects candidates and so makes the result look like an ordinary short or empty one.
  T result;
  std::shared_ptr<MatchCallbacks> callbacks;
};
template <class T>
PyObject* to_py(Filtered<T> f) {
  // The exception is checked before the result is converted: a filter that raised on the first
  // candidate would otherwise be reported as no match. A null pointer means the search ran without
  // Python filters.
  if (f.callbacks && f.callbacks->raise_parked()) return nullptr;
  // The qualified name is needed because the overload being defined hides the outer to_py inside
  // this namespace.
  return ::brevantis::py::to_py(std::move(f.result));
}

}  // namespace
}  // namespace search

// Gives the wrapper the result type of what it wraps, so filters do not change the declared return
// type. It has to stand in the enclosing namespace, which is why the search namespace is closed
// above and opened again below.
template <class T>
struct ResultType<search::Filtered<T>> : ResultType<T> {};

namespace search {
namespace {

using Found = std::expected<std::vector<MatchResult>, SubstructMatchError>;
using First = std::expected<std::optional<MatchResult>, SubstructMatchError>;

// Keeps three outcomes apart: an error stays an error, an empty list becomes an empty optional,
// and otherwise the front match is moved out and the rest is dropped.
First first_of(Found found) {
  if (!found) return std::unexpected(std::move(found).error());
  if (found->empty()) return std::optional<MatchResult>();
  return std::optional<MatchResult>(std::move(found->front()));
}

std::expected<bool, SubstructMatchError> any_of(Found found) {
  if (!found) return std::unexpected(std::move(found).error());
  return !found->empty();
}

// The record the first-match forms without parameters search with: the
// defaults, stopping at the first match. Their configuration keywords change
// this record.
MatchParams first_match_record() {
  // Returns the Python-side record, not the native one, because the same function also gives the
  // starting options for the keyword forms declared below with starts_from.
  MatchParams p;
  p.max_matches = 1;
  return p;
}

// Made once: the options carry lists and callback handles that a call
// would otherwise build and drop each time.
const SubstructMatchParams& first_match_params() {
  // The copy keeps just the native part, so this static holds no Python reference that would have
  // to be dropped at exit. Its initialization is thread-safe by the language rules, and the record
  // is const afterwards.
  static const SubstructMatchParams params = first_match_record();
  return params;
}

// Runs the search with the object's options and its filters, if any. The
// first accepted match is the same whatever the limit, and a search that
// wants no other stops there: a symmetric target would otherwise be walked
// through every automorphism in search of further distinct atom sets.
Filtered<Found> search_with(const Molecule& self, KeptQueryArg query, const MatchParams& params,
                            bool first_only) {
  auto callbacks = std::make_shared<MatchCallbacks>(params, self);
  // The shared pointer is created in both cases, but a search without filters gets a plain copy of
  // the native part, and the matcher then never has to enter Python.
  SubstructMatchParams native = callbacks->any() ? MatchCallbacks::native_params(callbacks, params)
                                                 : SubstructMatchParams(params);
  // Replaces the caller's limit in the local copy: options with max_matches 1000 search with 1
  // here, while the Python object keeps its 1000.
  if (first_only) native.max_matches = 1;
  Found found = operations::substruct_matches_with_params(self, *query.graph, native, query.kept);
  // Without filters there can be no parked exception, so null is returned to tell to_py to skip
  // the check.
  if (!callbacks->any()) callbacks.reset();
  return {std::move(found), std::move(callbacks)};
}

First substruct_match(const Molecule& self, KeptQueryArg query) {
  return first_of(
      operations::substruct_matches_with_params(self, *query.graph, first_match_params(), query.kept));
}
// Whether there is a match needs no match list: the count of a search that
// stops at its first match answers it.
std::expected<bool, SubstructMatchError> occurs(const Molecule& self, KeptQueryArg query,
                                                const SubstructMatchParams& params) {
  // The limit is not set here: params must already carry max_matches 1, as both callers arrange,
  // or the count walks on through further matches whose number is then thrown away.
  auto count = operations::substruct_match_count_with_params(self, *query.graph, params, query.kept);
  if (!count) return std::unexpected(std::move(count).error());
  return *count > 0;
}

std::expected<bool, SubstructMatchError> has_substruct_match(const Molecule& self, KeptQueryArg query) {
  return occurs(self, query, first_match_params());
}
Found substruct_matches(const Molecule& self, KeptQueryArg query) {
  // Uses a fresh default record, as first_match_params would cut the list to one match.
  return operations::substruct_matches_with_params(self, *query.graph, SubstructMatchParams{}, query.kept);
}
Filtered<First> substruct_match_with_params(const Molecule& self, KeptQueryArg query,
                                            const MatchParams& params) {
  auto f = search_with(self, query, params, true);
  return {first_of(std::move(f.result)), std::move(f.callbacks)};
}
Filtered<std::expected<bool, SubstructMatchError>> has_substruct_match_with_params(const Molecule& self,
                                                                                    KeptQueryArg query,
                                                                                    const MatchParams& params) {
  // Without filters the cheaper counting search is enough. With filters the search must go through
  // search_with, because that path carries the callbacks back to to_py, where an exception they
  // parked is raised.
  if (!params.final_match && !params.atom_match && !params.bond_match) {
    SubstructMatchParams native = params;
    native.max_matches = 1;
    return {occurs(self, query, native), nullptr};
  }
  auto f = search_with(self, query, params, true);
  return {any_of(std::move(f.result)), std::move(f.callbacks)};
}
Filtered<Found> substruct_matches_with_params(const Molecule& self, KeptQueryArg query,
                                              const MatchParams& params) {
  return search_with(self, query, params, false);
}
std::expected<std::vector<MatchResult>, ::brevantis::search::MatchError> substruct_matches_compiled(
    const Molecule& self, const CompiledQuery& query) {
  // Runs with the default options and no Python filters, so the result needs no Filtered wrapper;
  // its error type is MatchError, unlike the graph-based searches.
  return operations::substruct_matches_compiled(self, query, SubstructMatchParams{});
}

constexpr ParamInfo kQuery{"query", "The query graph."};
constexpr ParamInfo kCompiled{"query", "The compiled query."};
constexpr ParamInfo kSearchParams{"params", "The match options."};

constexpr auto kAtomMapping = def<atom_mapping>("atom_mapping", "Return target atom indices in query-atom order.");
constexpr auto kBondMapping = def<bond_mapping>("bond_mapping", "Return target bond indices in query-bond order.");
constexpr auto kAtomPairs =
    def<atom_pairs>("atom_pairs", "Return (query atom index, target atom index) pairs for this match.");
constexpr MethodEntry kMatchMethods[] = {method<kAtomMapping>(), method<kBondMapping>(), method<kAtomPairs>()};
const PyType_Slot kMatchSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(match_repr)}};

constexpr auto kCompiledAtoms = def<compiled_atoms>("num_atoms", "Number of atoms in the graph or selected structure.");
constexpr auto kCompiledBonds = def<compiled_bonds>("num_bonds", "Number of bonds in the graph.");
constexpr auto kAtomOrder =
    def<atom_order>("atom_order", "Return the query atom visitation order chosen by the matcher compiler.");
constexpr auto kCompiledGraph = def<compiled_graph>("query", "Return the QueryGraph represented by this compiled query.");
constexpr MethodEntry kCompiledMethods[] = {method<kCompiledAtoms>(), method<kCompiledBonds>(), method<kAtomOrder>(),
                                            method<kCompiledGraph>()};
const PyType_Slot kCompiledSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(compiled_repr)}};

constexpr auto kCompileQuery = def_function<compile_query>(
    "compile_query", "Compile a QueryGraph for reuse by substructure matching without changing its predicates.",
    ParamInfo{"query", "The query graph to compile."});

// Keywords given to this method change a record whose limit is already 1, not the 1000 an options
// object starts with.
constexpr auto kSubstructMatch =
    def<substruct_match>("substruct_match", "Return the first substructure match of the query, or None.",
                         kQuery)
        .starts_from<first_match_record>("params");
constexpr auto kHasSubstructMatch =
    def<has_substruct_match>("has_substruct_match",
                             "Return whether the query matches a substructure of this molecule.", kQuery)
        .starts_from<first_match_record>("params");
constexpr auto kSubstructMatches = def<substruct_matches>(
    "substruct_matches", "Return the substructure matches of the query as MatchResult values.", kQuery);
constexpr auto kSubstructMatchWithParams = def<substruct_match_with_params>(
    "substruct_match_with_params", "Return the first substructure match under the given options, or None.",
    kQuery, kSearchParams);
constexpr auto kHasSubstructMatchWithParams = def<has_substruct_match_with_params>(
    "has_substruct_match_with_params", "Return whether the query matches under the given options.", kQuery,
    kSearchParams);
constexpr auto kSubstructMatchesWithParams = def<substruct_matches_with_params>(
    "substruct_matches_with_params", "Return the substructure matches under the given options.", kQuery,
    kSearchParams);
constexpr auto kSubstructMatchesCompiled = def<substruct_matches_compiled>(
    "substruct_matches_compiled", "Match a reusable CompiledQuery against this molecule and return MatchResult values.",
    kCompiled);

}  // namespace

const MethodEntry kMoleculeSearchMethods[] = {
    method<kSubstructMatch>(),           method<kHasSubstructMatch>(),
    method<kSubstructMatches>(),         method<kSubstructMatchWithParams>(),
    method<kHasSubstructMatchWithParams>(), method<kSubstructMatchesWithParams>(),
    method<kSubstructMatchesCompiled>(),
};
// Counted from the table, so adding a row above keeps the number right without a second edit.
const size_t kMoleculeSearchMethodCount = std::size(kMoleculeSearchMethods);

const MethodEntry kQueryCompileFunctions[] = {method<kCompileQuery>()};

}  // namespace search

int register_search(PyObject* module) {
  // Classes are added first, then exceptions, then functions. The first failure ends the
  // registration with -1 and leaves what was added before in the module. QueryAtomView is in the
  // list because atom filters receive one as their first argument.
  if (add_classes<QueryAtomView, model::query::QueryGraph, ::brevantis::search::CompiledQuery,
                  ::brevantis::search::MatchResult, ::brevantis::smarts::SmartsParseParams,
                  ::brevantis::smarts::SmartsWriteParams, search::MatchParams>(module) < 0) {
    return -1;
  }
  for (Exc e : {Exc::SmartsParseError, Exc::SmartsWriteError, Exc::SubstructMatchError,
                Exc::QueryCompileError, Exc::MatchError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  if (add_functions(module, smarts::kSmartsParseFunctions, "cap-search", "search.") < 0 ||
      add_functions(module, search::kQueryCompileFunctions, "cap-search", "search.") < 0) {
    return -1;
  }
  return add_functions(module, smarts::kSmartsWriteFunctions, "cap-search", "search.");
}

ClassSlot Class<search::MatchParams>::slot;
const ClassSpec Class<search::MatchParams>::spec = option_class<search::MatchParams, search::kParamFields,
                                                                OptionArgs::KeywordOnly, OptionText::Debug>(
    "Writable substructure matching configuration.\n\nAccept constructor fields or assign them afterward. "
    "final_match/atom_match/\nbond_match callbacks filter matches and propagate their original Python "
    "exceptions.\n"
    "Unknown attributes/options are rejected rather than ignored.",
    "cap-search");

ClassSlot Class<::brevantis::search::CompiledQuery>::slot;
// Built by a lambda called on the spot, because the feature is set after class_spec has filled the
// rest, while the finished spec is const.
const ClassSpec Class<::brevantis::search::CompiledQuery>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::search::CompiledQuery>(
      "Reusable query with a precomputed matching order; retains the canonical QueryGraph predicates.",
      search::kCompiledMethods, {}, {}, search::kCompiledSlots);
  spec.feature = "cap-search";
  return spec;
}();

ClassSlot Class<::brevantis::search::MatchResult>::slot;
// The repr slot is passed in beside the method table, as match_repr works on the bare Python
// object and does not go through a method entry.
const ClassSpec Class<::brevantis::search::MatchResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::search::MatchResult>(
      "Substructure match mapping query atoms and bonds to target graph indices. Atom order is query order, not "
      "target traversal order.",
      search::kMatchMethods, {}, {}, search::kMatchSlots);
  spec.feature = "cap-search";
  return spec;
}();

}  // namespace brevantis::py
