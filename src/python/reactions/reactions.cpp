// Reactions from Python: the role and validation enumerations, the
// Reaction class with its construction, template access, value-returning
// edits, text output and template filters, the read and write options, and
// the two module-level readers.

#include <iterator>
#include <string>
#include <vector>

#include "model/query/query_graph.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/coordinate_selection.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/reactions/reaction_class.hpp"
#include "python/search/match_params_class.hpp"
#include "python/smarts/query_graph_class.hpp"
#include "reactions/parse/smirks.hpp"
#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/validation_codes.hpp"

namespace brevantis::py {

// The templates of one role given to `from_templates`: a sequence of query
// graphs, never a text.
struct TemplateList {
  // Borrowed pointers into the query graphs held by the Python list. from_templates clones what
  // they point to before the call ends, so the reaction never refers back to the caller's objects.
  std::vector<const model::query::QueryGraph*> graphs;
};
template <>
struct Arg<TemplateList> {
  using Items = Arg<std::vector<const model::query::QueryGraph*>>;
  using holder = Items::holder;
  static constexpr const char* type_text = Items::type_text;
  static bool convert(PyObject* o, holder& out) {
    // Text is turned away before the sequence test, which it would pass. A caller who gives
    // "[C:1]" where a list belongs gets a message about the list and not about the character "[".
    if (PyUnicode_Check(o)) return text_is_not_a_list();
    if (!PySequence_Check(o)) return not_instance(o, "Sequence");
    return Items::convert(o, out);
  }
  // Wraps the pointer vector without cloning any graph; the holder must stay alive until the
  // clones have been made.
  static TemplateList get(holder& h) { return {Items::get(h)}; }
};

namespace reactions {
namespace {

namespace rx = ::brevantis::reactions;
using model::query::QueryGraph;
using rx::Reaction;

// ---- options ----

using PP = rx::ReactionParseParams;
// The defaults are given as text, but the plain readers rely on the native from_smirks and never
// build these options. Callers see the same behaviour from both forms only while the native
// defaults and this text agree.
constexpr OptionField<PP> kParseFields[] = {
    field<&PP::use_smiles>("use_smiles", "False",
                           "Whether reaction components are parsed as SMILES rather than SMARTS."),
    field<&PP::sanitize>("sanitize", "False", "Whether SMILES components are sanitized after parsing."),
    field<&PP::replacements>("replacements", "None", "Text substitutions applied before parsing."),
    field<&PP::allow_cxsmiles>("allow_cxsmiles", "True",
                               "Whether a CX extension following the graph notation is parsed."),
    field<&PP::strict_cxsmiles>("strict_cxsmiles", "True",
                                "Whether malformed CX extension data is rejected."),
};

using WP = rx::ReactionWriteParams;
// The nested fields have no default text, in contrast to the plain ones. Those plain defaults are
// written for the reader and have to match the initializers in the native struct.
constexpr OptionField<WP> kWriteFields[] = {
    field<&WP::canonical>("canonical", "False", "Whether canonical atom traversal is used for output."),
    field<&WP::isomeric_smiles>(
        "isomeric_smiles", "True",
        "Whether isotope and stereochemical information is included in the output notation."),
    field<&WP::rooted_at_atom>(
        "rooted_at_atom", "None",
        "Atom index at which output traversal starts, or None for the default traversal."),
    field<&WP::include_dative_bonds>(
        "include_dative_bonds", "True",
        "Whether dative bonds are included in the requested graph operation/output."),
    field<&WP::include_cx>("include_cx", "False",
                           "Whether reaction output includes supported CX annotations."),
    nested_field<&WP::cx_fields>("cx_fields", "Bit mask selecting CX annotation fields."),
    nested_field<&WP::coordinate_selections>(
        "coordinate_selections", "Per template in original reactant, agent, product insertion order."),
};

using RP = rx::ReactionTemplateRemovalParams;
// The plain filter methods below construct RP{}, so the struct's initializers decide what they do.
// The "0.2" and "True" given here must be kept equal to them.
constexpr OptionField<RP> kRemovalFields[] = {
    field<&RP::threshold_unmapped_atoms>(
        "threshold_unmapped_atoms", "0.2",
        "Unmapped-atom fraction above which a reaction template is removed."),
    field<&RP::move_to_agent_templates>(
        "move_to_agent_templates", "True",
        "Whether removed reactant/product templates are retained as agent templates."),
};

// ---- construction ----

PyObject* reaction_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // kwargs is null when no keyword was given, so it is tested before PyDict_GET_SIZE, which does
  // not check its argument. An empty dict is accepted, so Reaction(**{}) works just like
  // Reaction().
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "Reaction() takes no arguments");
    return nullptr;
  }
  // Starts with a default Reaction that has had no templates put into it. Content comes from the
  // static builders or from the with_ methods, each of which returns another object.
  return wrap<Reaction>(Reaction{});
}

std::expected<Reaction, rx::ReactionParseError> from_smirks(std::string_view text) {
  // The view points into the caller's text and is valid for this call only, so the text must not
  // be kept by reference past the return.
  return Reaction::from_smirks(text);
}
std::expected<Reaction, rx::ReactionParseError> from_smirks_with_params(std::string_view text,
                                                                        const PP& params) {
  return Reaction::from_smirks_with_params(text, params);
}
std::expected<Reaction, rx::ReactionParseError> parse_smirks(PyObject*, std::string_view text) {
  // The unnamed first parameter fills the place where a method has self. Going through from_smirks
  // keeps the module-level reader and the static method on one path, so they accept the same text
  // and fail in the same way.
  return from_smirks(text);
}
std::expected<Reaction, rx::ReactionParseError> parse_smirks_with_params(PyObject*, std::string_view text,
                                                                         const PP& params) {
  return from_smirks_with_params(text, params);
}

// Clones the graphs in the order given. The pointers are dereferenced without a check and so must
// not be null, which the list converter has to guarantee.
std::vector<QueryGraph> copies(const std::vector<const QueryGraph*>& graphs) {
  std::vector<QueryGraph> out;
  out.reserve(graphs.size());
  // A graph that appears twice in the list is cloned twice, so the two templates are independent
  // values. The same false flag is passed at each of the places in this file that clone a graph.
  for (const QueryGraph* g : graphs) out.push_back(QueryGraph::clone_graph(*g, false));
  return out;
}

// The same value `Reaction::from_templates` builds, without copying twice.
Reaction from_templates(TemplateList reactants, TemplateList products, TemplateList agents) {
  // Begins with a default Reaction and fills only the three template lists. Implicit properties
  // and match options keep their defaults, and an empty list simply leaves that role without
  // templates.
  Reaction r;
  r.reactant_templates = copies(reactants.graphs);
  r.product_templates = copies(products.graphs);
  r.agent_templates = copies(agents.graphs);
  return r;
}

// ---- templates and settings ----

template <rx::ReactionRole R>
uint64_t num_templates(const Reaction& self) {
  // The role is a template argument and not a run-time one, so that each role gives a separate
  // function whose address the declarations below can bind without an extra parameter.
  return self.templates(R).size();
}
template <rx::ReactionRole R>
std::vector<QueryGraph> templates(const Reaction& self) {
  std::vector<QueryGraph> out;
  out.reserve(self.templates(R).size());
  // Python receives clones, so editing a returned graph does not change the reaction. To change a
  // template set, a caller has to go through the with_ methods. Each call clones the full list,
  // which makes template_at the cheaper way to one item.
  for (const QueryGraph& g : self.templates(R)) out.push_back(QueryGraph::clone_graph(g, false));
  return out;
}
template <rx::ReactionRole R>
std::expected<QueryGraph, rx::ReactionModelError> template_at(const Reaction& self, uint64_t index) {
  // The range check is left to the reaction, which reports a failure as a ReactionModelError. The
  // index is unsigned, so it cannot count back from the end in the way a Python list index does.
  return self.template_at(R, index);
}

bool is_initialized(const Reaction& self) { return self.is_initialized(); }
bool implicit_properties(const Reaction& self) { return self.implicit_properties; }

search::MatchParams match_params(const Reaction& self) {
  // The unqualified search here is the Python binding's own namespace. The native one needs its
  // full name, as in the next statement, or the two would be confused.
  search::MatchParams out;
  // Assigns only the native base part of the object. The Python callback members added by the
  // derived type keep their default state, which fits because with_match_params refuses to store
  // callbacks in a reaction.
  static_cast<::brevantis::search::SubstructMatchParams&>(out) = self.match_params;
  return out;
}

template <rx::ReactionRole R>
Reaction with_template(const Reaction& self, const QueryGraph& graph) {
  // Only the branch for R is compiled in, for example the product branch when R is Product. A role
  // beyond these three would compile to a function that ends without returning a value, so a new
  // role needs its own branch.
  if constexpr (R == rx::ReactionRole::Reactant) return self.with_reactant_template(graph);
  if constexpr (R == rx::ReactionRole::Product) return self.with_product_template(graph);
  if constexpr (R == rx::ReactionRole::Agent) return self.with_agent_template(graph);
}
Reaction with_implicit_properties(const Reaction& self, bool enabled) {
  return self.with_implicit_properties(enabled);
}
// A reaction keeps no Python objects: a filter would outlive the call that
// could run it under the interpreter.
PyObject* with_match_params(const Reaction& self, const search::MatchParams& params) {
  // Checked before anything is copied. Raising tells the caller that the filters cannot be kept,
  // where dropping them quietly would give a reaction that matches more than was asked for.
  if (params.final_match || params.atom_match || params.bond_match) {
    PyErr_SetString(
        PyExc_NotImplementedError,
        "Python match callbacks are supported by Molecule substructure matching; persistent Reaction "
        "callbacks are not yet projected");
    return nullptr;
  }
  ::brevantis::search::SubstructMatchParams native = params;
  // Copying into the native type drops the Python callback members, but these three hooks belong
  // to the native part and come along with the copy. They are cleared one by one so that the
  // stored options carry no filter of any kind.
  native.extra_atom_check.reset();
  native.extra_bond_check.reset();
  native.extra_final_check.reset();
  // Converted by hand because this function returns a Python object directly. That lets the
  // refusal above be a plain Python exception with a null return, without an error type of its
  // own.
  return to_py(self.with_match_params(native));
}

// ---- text ----

std::expected<std::string, rx::ReactionWriteError> to_smirks(const Reaction& self) {
  // The text functions come in two pairs, with and without CX data, and each pair has a form with
  // options. The plain forms call the native default versions and do not build a WriteParams here.
  return self.to_smirks();
}
std::expected<std::string, rx::ReactionWriteError> to_smirks_with_params(const Reaction& self,
                                                                         const WP& params) {
  return self.to_smirks_with_params(params);
}
std::expected<std::string, rx::ReactionWriteError> to_cx_smirks(const Reaction& self) {
  return self.to_cx_smirks();
}
std::expected<std::string, rx::ReactionWriteError> to_cx_smirks_with_params(const Reaction& self,
                                                                            const WP& params) {
  return self.to_cx_smirks_with_params(params);
}

// ---- template filters ----

rx::ReactionTemplateRemoval without_agents(const Reaction& self) { return self.without_agents(); }
rx::ReactionTemplateRemoval without_unmapped_reactants(const Reaction& self) {
  // Calls the native variant with options directly and gives it default ones, so the default
  // threshold is whatever RP{} holds.
  return self.without_unmapped_reactants_with_params(RP{});
}
rx::ReactionTemplateRemoval without_unmapped_reactants_with_params(const Reaction& self, const RP& params) {
  return self.without_unmapped_reactants_with_params(params);
}
rx::ReactionTemplateRemoval without_unmapped_products(const Reaction& self) {
  return self.without_unmapped_products_with_params(RP{});
}
rx::ReactionTemplateRemoval without_unmapped_products_with_params(const Reaction& self, const RP& params) {
  return self.without_unmapped_products_with_params(params);
}

// The clone keeps the removal result intact: the reaction from one read is separate from the one
// held here and from that of any later read.
Reaction removal_reaction(const rx::ReactionTemplateRemoval& self) { return self.reaction.clone(); }
std::vector<QueryGraph> removal_templates(const rx::ReactionTemplateRemoval& self) {
  std::vector<QueryGraph> out;
  out.reserve(self.removed_templates.size());
  // Clones again on each read, for the same reason as in templates. The order is that of
  // removed_templates, and an empty list means that no template was taken out.
  for (const QueryGraph& g : self.removed_templates) out.push_back(QueryGraph::clone_graph(g, false));
  return out;
}

// ---- declarations ----

constexpr ParamInfo kReactionsText{"text",
                                   "Reaction SMIRKS text, optionally followed by a title and a CX block."};
constexpr ParamInfo kParseParams{"params", "The reaction parse options."};
constexpr ParamInfo kWriteParams{"params", "The reaction write options."};
// Shared by the three with_ methods for reactant, product and agent, so its wording must stay true
// for all three roles.
constexpr ParamInfo kTemplate{"template", "The query template to append."};
constexpr ParamInfo kIndex{"index", "Zero-based template index."};
constexpr ParamInfo kRemovalParams{"params", "The template-removal options."};

constexpr const char* kFromSmirksDoc =
    "Parse reaction SMIRKS text into a Reaction; parsing failures raise ReactionParseError.";
// The first sentence is written out again because kFromSmirksDoc is a pointer, and a pointer
// cannot be joined with a literal at compile time by placing them side by side. A change to one
// text belongs in the other as well.
constexpr const char* kFromSmirksWithParamsDoc =
    "Parse reaction SMIRKS text into a Reaction; parsing failures raise ReactionParseError. Uses the "
    "supplied "
    "configuration object.";

// def_static is for functions without self, so the first parameter info already describes the
// first C++ parameter.
constexpr auto kFromSmirks = def_static<from_smirks>("from_smirks", kFromSmirksDoc, kReactionsText);
constexpr auto kFromSmirksWithParams = def_static<from_smirks_with_params>(
    "from_smirks_with_params", kFromSmirksWithParamsDoc, kReactionsText, kParseParams);
// The three lists have the same C++ type, so swapping two descriptions would still compile and
// mislabel the arguments. The order must follow from_templates: reactants, products, agents. It
// differs from SMIRKS text, where agents stand in the middle.
constexpr auto kFromTemplates = def_static<from_templates>(
    "from_templates", "Construct a Reaction from reactant, product and agent query templates.",
    ParamInfo{"reactants", "The reactant query templates, in order."},
    ParamInfo{"products", "The product query templates, in order."},
    ParamInfo{"agents", "The agent query templates, in order."});
// The C++ function has two parameters but only one is described, since the leading PyObject
// pointer is not an argument of the Python call.
constexpr auto kParseSmirks = def_function<parse_smirks>(
    "parse_smirks", "Parse reaction SMIRKS text into a Reaction using the canonical reaction parser.",
    kReactionsText);
constexpr auto kParseSmirksWithParams = def_function<parse_smirks_with_params>(
    "parse_smirks_with_params",
    "Parse reaction SMIRKS text into a Reaction using the canonical reaction parser. Uses the supplied "
    "configuration object.",
    kReactionsText, kParseParams);

using Role = rx::ReactionRole;
// Each role-specific name is bound to its own instantiation of one template, so the Python methods
// for reactants, products and agents share their code and differ only in the role.
constexpr auto kNumReactants = def<num_templates<Role::Reactant>>(
    "num_reactant_templates", "Return the number of reactant query templates.");
constexpr auto kNumProducts = def<num_templates<Role::Product>>(
    "num_product_templates", "Return the number of product query templates.");
constexpr auto kNumAgents =
    def<num_templates<Role::Agent>>("num_agent_templates", "Return the number of agent query templates.");
// One text serves both the list method and the single-item method of a role, hence the
// "template(s)" wording. The same holds for the product and agent texts.
constexpr const char* kReactantsDoc =
    "Return reactant QueryGraph template(s) in stored template order; indices are zero-based.";
constexpr const char* kProductsDoc =
    "Return product QueryGraph template(s) in stored template order; indices are zero-based.";
constexpr const char* kAgentsDoc =
    "Return agent QueryGraph template(s) in stored template order; indices are zero-based.";
constexpr auto kReactants = def<templates<Role::Reactant>>("reactant_templates", kReactantsDoc);
constexpr auto kProducts = def<templates<Role::Product>>("product_templates", kProductsDoc);
constexpr auto kAgents = def<templates<Role::Agent>>("agent_templates", kAgentsDoc);
// A ReactionModelError from an index out of range is part of the return type, in contrast to the
// list methods, which have no error case.
constexpr auto kReactant = def<template_at<Role::Reactant>>("reactant_template", kReactantsDoc, kIndex);
constexpr auto kProduct = def<template_at<Role::Product>>("product_template", kProductsDoc, kIndex);
constexpr auto kAgent = def<template_at<Role::Agent>>("agent_template", kAgentsDoc, kIndex);
constexpr auto kIsInitialized =
    def<is_initialized>("is_initialized", "Return whether reactant matchers have been initialized.");
constexpr auto kImplicitProperties = def<implicit_properties>(
    "implicit_properties",
    "Return whether unspecified product atom properties may be inherited from reactants.");
constexpr auto kMatchParams = def<match_params>(
    "match_params", "Return the substructure-matching configuration used to find reactant template matches.");
// As with the readers, the three append methods are instantiations of with_template. The source
// reaction is taken as const, so chained edits build a new reaction at each step.
constexpr auto kWithReactant =
    def<with_template<Role::Reactant>>("with_reactant_template",
                                       "Return a new Reaction with the supplied reactant QueryGraph "
                                       "template; leave the source reaction unchanged.",
                                       kTemplate);
constexpr auto kWithProduct =
    def<with_template<Role::Product>>("with_product_template",
                                      "Return a new Reaction with the supplied product QueryGraph template; "
                                      "leave the source reaction unchanged.",
                                      kTemplate);
constexpr auto kWithAgent = def<with_template<Role::Agent>>(
    "with_agent_template",
    "Return a new Reaction with the supplied agent QueryGraph template; leave the source reaction unchanged.",
    kTemplate);
constexpr auto kWithImplicit = def<with_implicit_properties>(
    "with_implicit_properties",
    "Return a new Reaction with the requested product-property inheritance policy.",
    ParamInfo{"enabled", "Whether product atoms may inherit unspecified properties."});
// The only declaration among the edits whose function may fail with a Python exception, when
// callbacks are set. The others return a Reaction by value.
constexpr auto kWithMatchParams = def<with_match_params>(
    "with_match_params",
    "Return a new Reaction using the supplied SubstructMatchParams for reactant template matching.",
    ParamInfo{"params", "The substructure-matching options."});
constexpr auto kToSmirks = def<to_smirks>(
    "to_smirks",
    "Return reaction SMIRKS text with reactants, agents and products; leave the Reaction unchanged.");
constexpr auto kToSmirksWithParams = def<to_smirks_with_params>(
    "to_smirks_with_params",
    "Return reaction SMIRKS text with reactants, agents and products; leave the Reaction unchanged. Uses the "
    "supplied configuration object.",
    kWriteParams);
constexpr auto kToCxSmirks =
    def<to_cx_smirks>("to_cx_smirks", "Return reaction SMIRKS text with supported CX annotations.");
constexpr auto kToCxSmirksWithParams = def<to_cx_smirks_with_params>(
    "to_cx_smirks_with_params",
    "Return reaction SMIRKS text with supported CX annotations. Uses the supplied configuration object.",
    kWriteParams);
constexpr auto kWithoutAgents =
    def<without_agents>("without_agents", "Return a new Reaction with all agent templates removed.");
constexpr auto kWithoutReactants =
    def<without_unmapped_reactants>("without_unmapped_reactants",
                                    "Return a ReactionTemplateRemoval containing the new reaction and "
                                    "removed reactant templates, according to "
                                    "the unmapped-atom threshold.");
constexpr auto kWithoutReactantsWithParams = def<without_unmapped_reactants_with_params>(
    "without_unmapped_reactants_with_params",
    "Return a ReactionTemplateRemoval containing the new reaction and removed reactant templates, according "
    "to "
    "the unmapped-atom threshold. Uses the supplied configuration object.",
    kRemovalParams);
constexpr auto kWithoutProducts =
    def<without_unmapped_products>("without_unmapped_products",
                                   "Return a ReactionTemplateRemoval containing the new reaction and removed "
                                   "product templates, according to "
                                   "the unmapped-atom threshold.");
constexpr auto kWithoutProductsWithParams = def<without_unmapped_products_with_params>(
    "without_unmapped_products_with_params",
    "Return a ReactionTemplateRemoval containing the new reaction and removed product templates, according "
    "to "
    "the unmapped-atom threshold. Uses the supplied configuration object.",
    kRemovalParams);

// A declaration above becomes a method of the class only when it is listed here. The table has 29
// entries and is constexpr, so it is complete before the vector below is built from it.
constexpr MethodEntry kReactionMethods[] = {
    method<kFromSmirks>(),
    method<kFromSmirksWithParams>(),
    method<kFromTemplates>(),
    method<kNumReactants>(),
    method<kReactants>(),
    method<kReactant>(),
    method<kNumProducts>(),
    method<kProducts>(),
    method<kProduct>(),
    method<kNumAgents>(),
    method<kAgents>(),
    method<kAgent>(),
    method<kIsInitialized>(),
    method<kImplicitProperties>(),
    method<kMatchParams>(),
    method<kWithReactant>(),
    method<kWithProduct>(),
    method<kWithAgent>(),
    method<kWithImplicit>(),
    method<kWithMatchParams>(),
    method<kToSmirks>(),
    method<kToSmirksWithParams>(),
    method<kToCxSmirks>(),
    method<kToCxSmirksWithParams>(),
    method<kWithoutAgents>(),
    method<kWithoutReactants>(),
    method<kWithoutReactantsWithParams>(),
    method<kWithoutProducts>(),
    method<kWithoutProductsWithParams>(),
};

// The class's own methods, then its runs and validation.
const std::vector<MethodEntry> kAllReactionMethods = [] {
  // Built when static objects are initialized. It must stay above the spec of Class<Reaction> in
  // this file, which reads it: objects in one file are initialized from top to bottom, and in the
  // other order the spec would see a vector not yet constructed.
  std::vector<MethodEntry> all(std::begin(kReactionMethods), std::end(kReactionMethods));
  // The run table lives in the other file, so its end is found from the pointer plus the exported
  // count. With 29 own methods and 5 run methods the vector ends up with 34 entries.
  all.insert(all.end(), kReactionRunMethods, kReactionRunMethods + kReactionRunMethodCount);
  return all;
}();

// Functions of the module itself, not of the class. They are handed to add_functions at the end of
// register_reactions.
constexpr MethodEntry kReactionsFunctions[] = {method<kParseSmirks>(), method<kParseSmirksWithParams>()};

// Both getters return clones, so the removal result acts as a fixed record of one filter step.
constexpr GetSetEntry kRemovalGetSet[] = {
    getter<removal_reaction>("reaction", "Reaction value produced by this result."),
    getter<removal_templates>("removed_templates",
                              "QueryGraph templates removed by the filtering operation."),
};

}  // namespace

}  // namespace reactions

// Adds the classes, then the exceptions, then the functions, and stops with -1 at the first
// failure with the Python error left pending. Nothing is taken back on failure, so the module may
// be partly filled and the caller should give up on it.
int register_reactions(PyObject* module) {
  namespace rx = ::brevantis::reactions;
  // The list covers types whose specs are defined in both files of this binding. The enumerations
  // and the coordinate selection stand before the option and result classes that use them, and a
  // new class has to be added here as well as given a spec.
  if (add_classes<rx::ReactionRole, rx::ReactionValidationSeverity, rx::ReactionValidationIssueKind,
                  rx::ReactionCoordinateSelection, rx::ReactionParseParams, rx::ReactionValidationParams,
                  rx::ReactionSingleRunParams, rx::ReactionRunParams, rx::ReactionApplyParams,
                  rx::ReactionTemplateRemovalParams, rx::ReactionWriteParams, rx::Reaction,
                  rx::ReactionTemplateRemoval, operations::ReactionApplyResult,
                  rx::run::ReactionValidationReport, rx::run::ReactionValidationIssue>(module) < 0) {
    return -1;
  }
  // ReactionInitializationError is the one that reaction_initialization_error_to_pyerr looks up by
  // class in order to attach the validation report.
  for (const Exc e : {Exc::ReactionModelError, Exc::ReactionParseError, Exc::ReactionRunError,
                      Exc::ReactionApplyError, Exc::ReactionProductError, Exc::ReactionWriteError,
                      Exc::ReactionValidationError, Exc::ReactionInitializationError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  // The result is passed on unchanged, so a failure while adding the functions is reported to the
  // caller just like the earlier ones.
  return add_functions(module, reactions::kReactionsFunctions, "cap-reaction", "reaction.");
}

// The names are written in full because the short alias rx exists only inside the reactions
// namespace and inside register_reactions, not at this level.
BV_PY_ENUM_CLASS(::brevantis::reactions::ReactionRole, ParameterSelector, "cap-reaction");
BV_PY_ENUM_CLASS(::brevantis::reactions::ReactionValidationSeverity, ParameterSelector, "cap-reaction");
BV_PY_ENUM_CLASS(::brevantis::reactions::ReactionValidationIssueKind, ParameterSelector, "cap-reaction");

ClassSlot Class<::brevantis::reactions::ReactionParseParams>::slot;
// The field table sits in an unnamed namespace inside reactions, and its members can still be
// named through the enclosing namespace within this file.
const ClassSpec Class<::brevantis::reactions::ReactionParseParams>::spec =
    option_class<::brevantis::reactions::ReactionParseParams, reactions::kParseFields>(
        "Writable configuration for reaction SMIRKS parsing.\n\nSet fields in the constructor or assign them "
        "afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments leave the "
        "previous value unchanged.",
        "cap-reaction");

ClassSlot Class<::brevantis::reactions::ReactionWriteParams>::slot;
const ClassSpec Class<::brevantis::reactions::ReactionWriteParams>::spec = option_class<
    ::brevantis::reactions::ReactionWriteParams, reactions::kWriteFields>(
    "Writable configuration for reaction SMIRKS/CX output.\n\nSet fields in the constructor or assign them "
    "afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments leave the "
    "previous value unchanged.",
    "cap-reaction");

ClassSlot Class<::brevantis::reactions::ReactionTemplateRemovalParams>::slot;
const ClassSpec Class<::brevantis::reactions::ReactionTemplateRemovalParams>::spec = option_class<
    ::brevantis::reactions::ReactionTemplateRemovalParams, reactions::kRemovalFields>(
    "Writable configuration for filtering unmapped reaction templates.\n\nSet fields in the constructor or "
    "assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments "
    "leave the previous value unchanged.",
    "cap-reaction");

ClassSlot Class<::brevantis::reactions::ReactionCoordinateSelection>::slot;
// The spec is const, yet its role and feature are set after class_spec has returned. The lambda,
// called on the spot, gives a local object that can be changed before it becomes the constant.
const ClassSpec Class<::brevantis::reactions::ReactionCoordinateSelection>::spec = [] {
  using S = ::brevantis::reactions::ReactionCoordinateSelection;
  // Methods and slots come from a template written for coordinate selections in general, and only
  // the getters are specific to reactions. These are passed as pointer and count because the array
  // is defined in the other file and its bound is not known here.
  ClassSpec spec = class_spec<S>(
      "Explicit reaction coordinate selection: automatic, stored 2D, or a specified 3D conformer ID.",
      CoordinateSelectionClass<S>::kMethods, {reactions::kSelectionGetSet, reactions::kSelectionGetSetCount}, {},
      CoordinateSelectionClass<S>::kSlots);
  // Marks the class as something callers pass in to choose a behaviour, where the removal class
  // below is marked as a result that they read.
  spec.role = ClassRole::ParameterSelector;
  spec.feature = "cap-reaction";
  return spec;
}();

ClassSlot Class<::brevantis::reactions::ReactionTemplateRemoval>::slot;
const ClassSpec Class<::brevantis::reactions::ReactionTemplateRemoval>::spec = [] {
  // The empty braces are the method list: the class offers only its two getters.
  ClassSpec spec = class_spec<::brevantis::reactions::ReactionTemplateRemoval>(
      "New reaction plus the query templates removed by a template-filtering operation.", {},
      reactions::kRemovalGetSet);
  spec.role = ClassRole::Result;
  spec.feature = "cap-reaction";
  return spec;
}();

ClassSlot Class<::brevantis::reactions::Reaction>::slot;
const ClassSpec Class<::brevantis::reactions::Reaction>::spec = [] {
  // The last two arguments give the signature text and the function that creates objects. The text
  // "Reaction()" matches reaction_new, which refuses arguments, so both have to change together if
  // the constructor ever takes some.
  ClassSpec spec = class_spec<::brevantis::reactions::Reaction>(
      "Owned reaction template with reactant, agent and product QueryGraph values.\n\nConstruct from SMIRKS "
      "or "
      "explicit templates. run() accepts the ordered reactant\nlist and returns product sets without "
      "mutating "
      "those reactants. Template edits\nuse value-returning methods.",
      reactions::kAllReactionMethods, {}, {}, {}, "Reaction()", &reactions::reaction_new);
  // Only the feature tag is set. The role stays at what class_spec gives it, since a reaction is
  // neither a result nor a parameter selector.
  spec.feature = "cap-reaction";
  return spec;
}();

}  // namespace brevantis::py
