// Substructure search from Python: the match options, compiled queries,
// match results and the Molecule search methods.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/query/query_graph.hpp"
#include "operations/ops_search.hpp"
#include "python/classes.hpp"
#include "python/errors.hpp"
#include "python/module.hpp"
#include "python/options.hpp"
#include "python/smarts/query_graph_class.hpp"
#include "search/compiled_query.hpp"
#include "search/match_types.hpp"
#include "search/search_errors.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::search::SubstructMatchParams, "SubstructMatchParams", WithDict);
BV_PY_CLASS(::brevantis::search::CompiledQuery, "CompiledQuery", Plain);
BV_PY_CLASS(::brevantis::search::MatchResult, "MatchResult", Plain);

namespace search {
namespace {

using ::brevantis::search::CompiledQuery;
using ::brevantis::search::MatchResult;
using ::brevantis::search::SubstructMatchError;
using ::brevantis::search::SubstructMatchParams;
using model::query::QueryGraph;
using operations::Molecule;

using P = SubstructMatchParams;
constexpr OptionField<P> kParamFields[] = {
    field<&P::max_matches>("max_matches", "1000", "Maximum number of substructure matches to return."),
    field<&P::uniquify>("uniquify", "True", "Whether matches using the same target atom set are deduplicated."),
    field<&P::use_chirality>("use_chirality", "False",
                             "Whether stereochemistry participates in substructure matching."),
    field<&P::use_enhanced_stereo>("use_enhanced_stereo", "False",
                                   "Whether enhanced stereo groups participate in matching."),
    field<&P::specified_stereo_query_matches_unspecified>(
        "specified_stereo_query_matches_unspecified", "False",
        "Whether a stereospecified query may match an unspecified target stereocenter."),
    field<&P::use_query_query_matches>("use_query_query_matches", "False",
                                       "Whether query predicates may be matched against target query predicates."),
    field<&P::recursion_possible>("recursion_possible", "True", "Whether recursive SMARTS predicates are evaluated."),
    field<&P::max_recursive_matches>("max_recursive_matches", "1000",
                                     "Maximum matches retained while evaluating recursive SMARTS predicates."),
    field<&P::num_threads>("num_threads", "1",
                           "Requested worker count; interpretation of zero follows the corresponding operation."),
    field<&P::aromatic_matches_conjugated>("aromatic_matches_conjugated", "False",
                                           "Whether aromatic query bonds may match conjugated target bonds."),
    field<&P::aromatic_matches_single_or_double>("aromatic_matches_single_or_double", "False",
                                                 "Whether aromatic bonds may match single or double bonds."),
    field<&P::atom_properties>("atom_properties", "None",
                               "Atom property names whose values must agree during matching."),
    field<&P::bond_properties>("bond_properties", "None",
                               "Bond property names whose values must agree during matching."),
    field<&P::extra_atom_check_overrides_default_check>(
        "extra_atom_check_overrides_default_check", "False",
        "Whether the atom callback replaces, rather than supplements, the default atom test."),
    field<&P::extra_bond_check_overrides_default_check>(
        "extra_bond_check_overrides_default_check", "False",
        "Whether the bond callback replaces, rather than supplements, the default bond test."),
    field<&P::use_generic_matchers>("use_generic_matchers", "False", "Whether generic query-group matching is enabled."),
};

// An entry without a counterpart is -1 natively and all bits set in Python.
std::vector<uint64_t> unsigned_indices(const std::vector<int64_t>& v) {
  return std::vector<uint64_t>(v.begin(), v.end());
}

std::vector<uint64_t> atom_mapping(const MatchResult& self) { return unsigned_indices(self.atom_mapping); }
std::vector<uint64_t> bond_mapping(const MatchResult& self) { return unsigned_indices(self.bond_mapping); }
PyObject* atom_pairs(const MatchResult& self) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(self.atom_mapping.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < self.atom_mapping.size(); ++i) {
    PyObject* pair = Py_BuildValue("(NN)", to_py(i), to_py(static_cast<uint64_t>(self.atom_mapping[i])));
    if (pair == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
  }
  return list.release();
}

std::string joined(const std::vector<int64_t>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(static_cast<uint64_t>(v[i]));
  }
  return out + "]";
}

PyObject* match_repr(PyObject* self) {
  auto* obj = as_native<MatchResult>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  std::string text = "MatchResult(atom_mapping=" + joined(obj->value.atom_mapping) +
                     ", bond_mapping=" + joined(obj->value.bond_mapping) + ")";
  return to_py(text);
}

CompiledQuery compile_query(PyObject*, const QueryGraph& query) {
  return ::brevantis::search::matcher::compute_matching_order(QueryGraph::clone_graph(query, false));
}

size_t compiled_atoms(const CompiledQuery& self) { return self.query.atoms.size(); }
size_t compiled_bonds(const CompiledQuery& self) { return self.query.bonds.size(); }
std::vector<uint64_t> atom_order(const CompiledQuery& self) { return self.matching_order; }
QueryGraph compiled_graph(const CompiledQuery& self) { return QueryGraph::clone_graph(self.query, false); }

PyObject* compiled_repr(PyObject* self) {
  auto* obj = as_native<CompiledQuery>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return PyUnicode_FromFormat("CompiledQuery(atoms=%zu, bonds=%zu)", obj->value.query.atoms.size(),
                              obj->value.query.bonds.size());
}

SubstructMatchParams first_match_params() {
  SubstructMatchParams params;
  params.max_matches = 1;
  return params;
}

using Found = std::expected<std::vector<MatchResult>, SubstructMatchError>;
using First = std::expected<std::optional<MatchResult>, SubstructMatchError>;

First first_of(Found found) {
  if (!found) return std::unexpected(std::move(found).error());
  if (found->empty()) return std::optional<MatchResult>();
  return std::optional<MatchResult>(std::move(found->front()));
}

std::expected<bool, SubstructMatchError> any_of(Found found) {
  if (!found) return std::unexpected(std::move(found).error());
  return !found->empty();
}

First substruct_match(const Molecule& self, const QueryGraph& query) {
  return first_of(operations::substruct_matches_with_params(self, query, first_match_params()));
}
std::expected<bool, SubstructMatchError> has_substruct_match(const Molecule& self, const QueryGraph& query) {
  return any_of(operations::substruct_matches_with_params(self, query, first_match_params()));
}
Found substruct_matches(const Molecule& self, const QueryGraph& query) {
  return operations::substruct_matches_with_params(self, query, SubstructMatchParams{});
}
First substruct_match_with_params(const Molecule& self, const QueryGraph& query, const SubstructMatchParams& params) {
  return first_of(operations::substruct_matches_with_params(self, query, params));
}
std::expected<bool, SubstructMatchError> has_substruct_match_with_params(const Molecule& self, const QueryGraph& query,
                                                                         const SubstructMatchParams& params) {
  return any_of(operations::substruct_matches_with_params(self, query, params));
}
Found substruct_matches_with_params(const Molecule& self, const QueryGraph& query,
                                    const SubstructMatchParams& params) {
  return operations::substruct_matches_with_params(self, query, params);
}
std::expected<std::vector<MatchResult>, ::brevantis::search::MatchError> substruct_matches_compiled(
    const Molecule& self, const CompiledQuery& query) {
  return operations::substruct_matches_compiled(self, query, SubstructMatchParams{});
}

constexpr ParamInfo kQuery{"query", "The query graph."};
constexpr ParamInfo kCompiled{"query", "The compiled query."};
constexpr ParamInfo kParams{"params", "The match options."};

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
constexpr MethodEntry kFunctions[] = {method<kCompileQuery>()};

constexpr auto kSubstructMatch = def<substruct_match>(
    "substruct_match", "Return the first substructure match of the query, or None.", kQuery);
constexpr auto kHasSubstructMatch = def<has_substruct_match>(
    "has_substruct_match", "Return whether the query matches a substructure of this molecule.", kQuery);
constexpr auto kSubstructMatches = def<substruct_matches>(
    "substruct_matches", "Return the substructure matches of the query as MatchResult values.", kQuery);
constexpr auto kSubstructMatchWithParams = def<substruct_match_with_params>(
    "substruct_match_with_params", "Return the first substructure match under the given options, or None.", kQuery,
    kParams);
constexpr auto kHasSubstructMatchWithParams = def<has_substruct_match_with_params>(
    "has_substruct_match_with_params", "Return whether the query matches under the given options.", kQuery, kParams);
constexpr auto kSubstructMatchesWithParams = def<substruct_matches_with_params>(
    "substruct_matches_with_params", "Return the substructure matches under the given options.", kQuery, kParams);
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
const size_t kMoleculeSearchMethodCount = std::size(kMoleculeSearchMethods);

int register_search(PyObject* module) {
  if (add_exception(module, Exc::SubstructMatchError) < 0) return -1;
  if (add_exception(module, Exc::MatchError) < 0) return -1;
  if (add_exception(module, Exc::QueryCompileError) < 0) return -1;
  if (add_class<::brevantis::search::SubstructMatchParams>(module) < 0) return -1;
  if (add_class<::brevantis::search::CompiledQuery>(module) < 0) return -1;
  if (add_class<::brevantis::search::MatchResult>(module) < 0) return -1;
  return add_functions(module, kFunctions);
}

}  // namespace search

ClassSlot Class<::brevantis::search::SubstructMatchParams>::slot;
const ClassSpec Class<::brevantis::search::SubstructMatchParams>::spec =
    option_class<::brevantis::search::SubstructMatchParams, search::kParamFields>(
        "Writable substructure matching configuration.\n\nAccept constructor fields or assign them afterward. "
        "Unknown attributes/options are rejected rather than ignored.",
        "cap-search");

ClassSlot Class<::brevantis::search::CompiledQuery>::slot;
const ClassSpec Class<::brevantis::search::CompiledQuery>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::search::CompiledQuery>(
      "Reusable query with a precomputed matching order; retains the canonical QueryGraph predicates.",
      search::kCompiledMethods, {}, {}, search::kCompiledSlots);
  spec.feature = "cap-search";
  return spec;
}();

ClassSlot Class<::brevantis::search::MatchResult>::slot;
const ClassSpec Class<::brevantis::search::MatchResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::search::MatchResult>(
      "Substructure match mapping query atoms and bonds to target graph indices. Atom order is query order, not "
      "target traversal order.",
      search::kMatchMethods, {}, {}, search::kMatchSlots);
  spec.feature = "cap-search";
  return spec;
}();

}  // namespace brevantis::py
