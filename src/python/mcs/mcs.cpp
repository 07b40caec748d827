// The maximum common substructure from Python: the comparator
// enumerations, the option classes, the result and the two module functions.

#include <iterator>
#include <string>
#include <vector>
#include <fmt/format.h>

#include "mcs/find_mcs.hpp"
#include "mcs/mcs_errors.hpp"
#include "mcs/params.hpp"
#include "model/query/query_graph.hpp"
#include "operations/search/ops_mcs.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/smarts/query_graph_class.hpp"

namespace brevantis::py {

// Each row gives two spellings of a member and its integer, as in AnyHeavyAtom, any_heavy_atom and
// 3. The integers run upward from 0 in row order, so a new rule belongs at the end if existing
// numbers are to stay as they are.
template <>
struct EnumInfo<::brevantis::mcs::McsAtomComparator> {
  static constexpr const char* doc =
      "MCS atom comparison rule: Any, element identity, isotope identity, or any non-hydrogen atom.";
  static constexpr EnumMember members[] = {{"Any", "any", 0},
                                           {"Elements", "elements", 1},
                                           {"Isotopes", "isotopes", 2},
                                           {"AnyHeavyAtom", "any_heavy_atom", 3}};
};
// The same layout for bonds, with its own numbering: 1 is Order here but Elements in the atom
// table, so an integer has meaning only together with its enumeration.
template <>
struct EnumInfo<::brevantis::mcs::McsBondComparator> {
  static constexpr const char* doc =
      "MCS bond comparison rule: Any, bond order, or exact bond-order matching.";
  static constexpr EnumMember members[] = {
      {"Any", "any", 0}, {"Order", "order", 1}, {"OrderExact", "order_exact", 2}};
};

// These declarations stand ahead of the tables and functions below because an explicit
// specialization has to be declared before its first use. Their slot and spec members are defined
// at the end, without template<>, since the specialization already exists by then.
BV_PY_CLASS(::brevantis::mcs::McsAtomComparator, "McsAtomComparator", Plain);
BV_PY_CLASS(::brevantis::mcs::McsBondComparator, "McsBondComparator", Plain);
BV_PY_CLASS(::brevantis::mcs::McsAtomCompareParameters, "McsAtomCompareParameters", WithDict);
BV_PY_CLASS(::brevantis::mcs::McsBondCompareParameters, "McsBondCompareParameters", WithDict);
BV_PY_CLASS(::brevantis::mcs::McsParameters, "McsParameters", WithDict);
BV_PY_CLASS(::brevantis::mcs::McsResult, "McsResult", Plain);

// The molecules of a search: a sequence, never a text or another iterable,
// each borrowed shared for the call.
struct McsInputs {
  // The vector owns the pointers but not the molecules they point to, so the struct must not be
  // kept beyond the call.
  std::vector<const operations::Molecule*> molecules;
};
template <>
struct Arg<McsInputs> {
  using Items = Arg<std::vector<const operations::Molecule*>>;
  using holder = Items::holder;
  static constexpr const char* type_text = Items::type_text;
  // The text test comes first because a Python str also passes PySequence_Check: "CCO" would
  // otherwise be taken as three one-letter items. A set or a generator fails the sequence test and
  // is refused whole, while a list or tuple goes on to the item conversion, which judges the
  // elements.
  static bool convert(PyObject* o, holder& out) {
    if (PyUnicode_Check(o) || !PySequence_Check(o)) return not_instance(o, "Sequence");
    return Items::convert(o, out);
  }
  // Wraps the pointer list in the one-member struct. The struct exists so that a parameter of type
  // McsInputs selects this converter, with its stricter test, instead of the plain vector one.
  static McsInputs get(holder& h) { return {Items::get(h)}; }
};

namespace mcs {
namespace {

using ::brevantis::mcs::McsAtomCompareParameters;
using ::brevantis::mcs::McsBondCompareParameters;
using ::brevantis::mcs::McsError;
using ::brevantis::mcs::McsParameters;
using ::brevantis::mcs::McsResult;
using model::query::QueryGraph;
using operations::Molecule;

// Both ring texts are used by the atom and the bond table, so the wording has to fit either kind.
constexpr const char* kRingOnlyDoc = "Whether ring atoms/bonds may match only other ring atoms/bonds.";
constexpr const char* kCompleteRingsDoc = "Whether incomplete ring fragments are excluded from the MCS.";

using A = McsAtomCompareParameters;
// Each row ties a struct member to its Python name, a default written as text, and a description.
// The default is a plain string, so changing the initial value in the C++ struct does not change
// what is shown here. Where it reads "...", the value is not spelled out.
constexpr OptionField<A> kAtomFields[] = {
    field<&A::match_valences>("match_valences", "False", "Whether MCS atom matching requires equal valence."),
    field<&A::match_chiral_tag>("match_chiral_tag", "False",
                                "Whether MCS atom matching considers chiral tags."),
    field<&A::match_formal_charge>("match_formal_charge", "False",
                                   "Whether MCS atom matching requires equal formal charge."),
    field<&A::ring_matches_ring_only>("ring_matches_ring_only", "False", kRingOnlyDoc),
    field<&A::complete_rings_only>("complete_rings_only", "False", kCompleteRingsDoc),
    field<&A::match_isotope>("match_isotope", "False",
                             "Whether MCS atom matching requires equal isotope labels."),
    field<&A::max_distance>("max_distance", "...",
                            "Maximum permitted distance between matched atoms in angstroms; a negative value "
                            "disables coordinate-distance matching."),
};

using B = McsBondCompareParameters;
// The two ring options repeat names from the atom table but belong to a different struct. Setting
// ring_matches_ring_only on the bond parameters therefore leaves the atom parameters as they were.
constexpr OptionField<B> kBondFields[] = {
    field<&B::ring_matches_ring_only>("ring_matches_ring_only", "False", kRingOnlyDoc),
    field<&B::complete_rings_only>("complete_rings_only", "False", kCompleteRingsDoc),
    field<&B::match_fused_rings>("match_fused_rings", "False",
                                 "Whether MCS matching considers ring-fusion relationships."),
    field<&B::match_fused_rings_strict>("match_fused_rings_strict", "False",
                                        "Whether MCS matching requires identical ring-fusion relationships."),
    field<&B::match_stereo>("match_stereo", "False",
                            "Whether MCS bond matching considers bond stereochemistry."),
};

using P = McsParameters;
// The comparison structs use nested_field because an edit such as
// params.atom_compare_parameters.match_isotope = True has to reach this parent object and not a
// detached copy. A threshold of 1.0 asks for a substructure found in all inputs; with four
// molecules, 0.5 asks for at least two.
constexpr OptionField<P> kParamFields[] = {
    field<&P::store_all>("store_all", "False",
                         "Whether all degenerate maximum common substructures are retained."),
    field<&P::maximize_bonds>("maximize_bonds", "True",
                              "Whether MCS search maximizes bond count rather than atom count."),
    field<&P::threshold>("threshold", "1.0",
                         "Minimum fraction of input molecules that must contain the common substructure."),
    field<&P::timeout>("timeout", "0",
                       "Time limit in seconds for the corresponding search or embedding operation."),
    field<&P::verbose>("verbose", "False", "Whether diagnostic output is enabled."),
    nested_field<&P::atom_compare_parameters>(
        "atom_compare_parameters",
        "Nested MCS atom-comparison configuration; edits update this parameter object."),
    nested_field<&P::bond_compare_parameters>(
        "bond_compare_parameters",
        "Nested MCS bond-comparison configuration; edits update this parameter object."),
    field<&P::atom_comparator>("atom_comparator", "...",
                               "Atom comparison rule used by maximum-common-substructure search."),
    field<&P::bond_comparator>("bond_comparator", "...",
                               "Bond comparison rule used by maximum-common-substructure search."),
    field<&P::initial_seed>("initial_seed", "...", "Optional SMARTS pattern used to seed MCS search."),
};

// The wording is taken from text_form in the mcs library, so a change there also changes the
// Python repr.
PyObject* result_repr(PyObject* self) {
  return to_py(::brevantis::mcs::text_form(as_native<McsResult>(self)->value));
}
const PyType_Slot kResultSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(result_repr)}};

// Every read hands out a copy, so a caller cannot change the result.
std::optional<QueryGraph> result_query(const McsResult& self) {
  // A result can be without a query, so this test has to come before the dereference below.
  if (!self.query) return std::nullopt;
  return QueryGraph::clone_graph(*self.query, false);
}
// Both counts leave as uint64_t, independent of the integer type the result stores.
uint64_t result_atoms(const McsResult& self) { return self.atom_count; }
uint64_t result_bonds(const McsResult& self) { return self.bond_count; }
bool result_completed(const McsResult& self) { return self.completed; }
std::string result_smarts(const McsResult& self) { return self.smarts; }
// Builds a new dict on each read, keyed by SMARTS text with a cloned graph as value, so adding or
// removing entries in Python leaves the result alone. A null return reports a failure, and the Ref
// then frees the partly filled dict.
PyObject* result_degenerate(const McsResult& self) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [smarts, graph] : self.degenerate) {
    Ref key(to_py(smarts));
    if (!key) return nullptr;
    // PyDict_SetItem takes its own references to key and value and does not steal them. The two
    // Ref objects can therefore drop theirs at the end of each pass without leaving the dict
    // short.
    Ref value(to_py(QueryGraph::clone_graph(graph, false)));
    if (!value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  // Hands the one owned reference to the caller; without release() the Ref would free the dict on
  // return.
  return dict.release();
}

// The rows are getters without setters, and they are read as attributes: result.smarts, without
// parentheses.
constexpr GetSetEntry kResultGetSet[] = {
    getter<result_query>("query", "Return the QueryGraph represented by this compiled query."),
    getter<result_atoms>("atom_count", "Number of atoms in the maximum common substructure."),
    getter<result_bonds>("bond_count", "Number of bonds in the maximum common substructure."),
    getter<result_completed>("completed", "Whether MCS search finished without reaching its timeout."),
    getter<result_smarts>("smarts", "SMARTS text defining the query or scoring pattern."),
    getter<result_degenerate>("degenerate", "All retained degenerate MCS queries when store_all is enabled."),
};

// The first parameter is the module object and is not used. Default-built McsParameters make this
// the same search as the variant below with untouched options. A failure travels back as the error
// side of std::expected, not as a C++ exception.
std::expected<McsResult, McsError> maximum_common_substructure(PyObject*, McsInputs inputs) {
  return operations::maximum_common_substructure(inputs.molecules, McsParameters{});
}
std::expected<McsResult, McsError> maximum_common_substructure_with_params(PyObject*, McsInputs inputs,
                                                                           const McsParameters& params) {
  return operations::maximum_common_substructure(inputs.molecules, params);
}

// One description serves both functions, whose first argument converts in the same way.
constexpr ParamInfo kInputs{"inputs", "The molecules, in order."};
constexpr auto kMcs = def_function<maximum_common_substructure>(
    "maximum_common_substructure", "Experimental maximum common query search; inputs are not modified.",
    kInputs);
constexpr auto kMcsWithParams = def_function<maximum_common_substructure_with_params>(
    "maximum_common_substructure_with_params",
    "Find an MCS with explicit options. The timeout is in seconds; an interrupted search returns its best "
    "partial "
    "result with completed false.\n\nOptions requiring ring or valence state use only valid existing "
    "assignments;\n"
    "absent state produces the owner's typed error, never an implicit write-back.",
    kInputs, ParamInfo{"params", "The search options."});
// A function defined above becomes visible to Python through its row here, since register_mcs
// passes this table on.
constexpr MethodEntry kMcsFunctions[] = {method<kMcs>(), method<kMcsWithParams>()};

}  // namespace

}  // namespace mcs

int register_mcs(PyObject* module) {
  namespace m = ::brevantis::mcs;
  // The steps run left to right and stop at the first negative return, so the exception is not
  // added once a class has failed. The comparators and the two nested option classes are listed
  // ahead of McsParameters, whose fields use them.
  if (add_classes<m::McsAtomComparator, m::McsBondComparator, m::McsAtomCompareParameters,
                  m::McsBondCompareParameters, m::McsParameters, m::McsResult>(module) < 0 ||
      add_exception(module, Exc::McsError) < 0) {
    return -1;
  }
  return add_functions(module, mcs::kMcsFunctions, "cap-search", "search.");
}

BV_PY_ENUM_CLASS(::brevantis::mcs::McsAtomComparator, ParameterSelector, "cap-search");
BV_PY_ENUM_CLASS(::brevantis::mcs::McsBondComparator, ParameterSelector, "cap-search");

// The field table is a template argument of option_class, which is why kAtomFields is a constexpr
// array at namespace scope; a local or runtime-filled table would not compile there.
ClassSlot Class<::brevantis::mcs::McsAtomCompareParameters>::slot;
const ClassSpec Class<::brevantis::mcs::McsAtomCompareParameters>::spec =
    option_class<::brevantis::mcs::McsAtomCompareParameters, mcs::kAtomFields, OptionArgs::KeywordOnly,
                 OptionText::Debug>(BV_DOC_OPTIONS("MCS atom comparison"), "cap-search");

ClassSlot Class<::brevantis::mcs::McsBondCompareParameters>::slot;
const ClassSpec Class<::brevantis::mcs::McsBondCompareParameters>::spec =
    option_class<::brevantis::mcs::McsBondCompareParameters, mcs::kBondFields, OptionArgs::KeywordOnly,
                 OptionText::Debug>(BV_DOC_OPTIONS("MCS bond comparison"), "cap-search");

// These options are declared keyword-only, so a call is written McsParameters(store_all=True). The
// order of rows in kParamFields is then no part of how callers pass values.
ClassSlot Class<::brevantis::mcs::McsParameters>::slot;
const ClassSpec Class<::brevantis::mcs::McsParameters>::spec =
    option_class<::brevantis::mcs::McsParameters, mcs::kParamFields, OptionArgs::KeywordOnly,
                 OptionText::Debug>(BV_DOC_OPTIONS("maximum-common-substructure search"), "cap-search");

ClassSlot Class<::brevantis::mcs::McsResult>::slot;
// The feature tag is not an argument of class_spec, so the lambda fills it in before the result
// becomes const. The method argument is left empty because the values are exposed through the
// getter table.
const ClassSpec Class<::brevantis::mcs::McsResult>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::mcs::McsResult>(
      "Maximum-common-substructure result with its query and retained alternative queries as independent "
      "snapshots.",
      {}, mcs::kResultGetSet, {}, mcs::kResultSlots);
  spec.feature = "cap-search";
  return spec;
}();

}  // namespace brevantis::py
