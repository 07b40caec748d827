// Running reactions from Python: the run, single-run, apply and validation
// options, the apply result and the validation report, the Molecule methods
// that run a reaction, and the Reaction methods that run and validate it.

#include <string>
#include <utility>
#include <vector>

#include "operations/reactions/ops_reactions.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/reactions/reaction_class.hpp"
#include "reactions/run/validation.hpp"

namespace brevantis::py {

namespace rx = ::brevantis::reactions;
namespace rr = ::brevantis::reactions::run;

// A reaction argument, borrowed exclusively for the call: running it may
// mark it initialized.
struct ReactionForRun {
  // Stays null until the converter has succeeded. The methods below dereference it without a
  // check, so a ReactionForRun must come only from Arg::get after convert returned true.
  rx::Reaction* value = nullptr;
};
template <>
struct Arg<ReactionForRun> {
  // Keeps the borrow guard next to the pointer, so the exclusive borrow lasts as long as the
  // holder does. The pointer handed out by get is good only while this holder is alive.
  struct holder {
    rx::Reaction* value = nullptr;
    BorrowGuard guard;
  };
  static constexpr const char* type_text = Class<rx::Reaction>::name;
  // The order is type check, then borrow, then pointer. as_native is a cast that means nothing for
  // an object of another type, and the pointer is published only once the borrow is held. A false
  // return leaves out.value null.
  static bool convert(PyObject* o, holder& out) {
    if (!is_instance<rx::Reaction>(o)) {
      // is_instance can also answer false because the check itself raised. That error is kept as
      // it is, and the "not an instance" message is made only when nothing is pending.
      if (PyErr_Occurred()) return false;
      return not_instance(o, Class<rx::Reaction>::name);
    }
    auto* obj = as_native<rx::Reaction>(o);
    // Fails when the reaction is already borrowed elsewhere, for instance by a call still running
    // on the same object, and the caller then gets an error instead of waiting.
    if (!out.guard.acquire_exclusive(obj->borrow)) return false;
    out.value = &obj->value;
    return true;
  }
  // Only the bare pointer is passed on. The guard remains in the holder and is not moved into the
  // value the method receives.
  static ReactionForRun get(holder& h) { return {h.value}; }
};

// Reactant molecules: a sequence, never a text, of molecules each borrowed
// shared for the call.
struct ReactantList {
  // The pointers do not own the molecules. The holder of the inner vector converter has to outlive
  // this list, so no method may store it for later.
  std::vector<const operations::Molecule*> molecules;
};
template <>
struct Arg<ReactantList> {
  using Items = Arg<std::vector<const operations::Molecule*>>;
  using holder = Items::holder;
  static constexpr const char* type_text = Items::type_text;
  static bool convert(PyObject* o, holder& out) {
    // This test has to come first because a Python str is itself a sequence. Without it "CCO"
    // would pass the next check and be taken as three one-character items, giving a confusing
    // error about the first item.
    if (PyUnicode_Check(o)) return text_is_not_a_list();
    // Refuses objects that lack the sequence protocol, such as a set or a generator, before the
    // item converter sees them. An empty list passes, so an empty reactant list reaches the native
    // call, which has to judge it.
    if (!PySequence_Check(o)) return not_instance(o, "Sequence");
    return Items::convert(o, out);
  }
  static ReactantList get(holder& h) { return {Items::get(h)}; }
};

namespace reactions {
namespace {

using operations::Molecule;
using operations::OperationError;
using operations::ReactionApplyResult;
using operations::ReactionProductSets;
using rr::ReactionValidationIssue;
using rr::ReactionValidationReport;

// ---- options ----

using RunP = rx::ReactionRunParams;
// Each entry ties a C++ member to its Python name, default text and help. The default is only text
// here, while run takes its real defaults from RunP{}, so a changed member initializer in the
// struct needs the same change in this table.
constexpr OptionField<RunP> kRunFields[] = {
    field<&RunP::max_products>("max_products", "1000",
                               "default 1000; zero leaves matching and combinations unlimited."),
    nested_field<&RunP::coordinate_selections>("coordinate_selections",
                                               "Empty selects Auto for each input; otherwise input arity must match."),
    field<&RunP::copy_atom_properties>(
        "copy_atom_properties", "False",
        "BV extension: fill missing product user properties from atom origins.\nFalse preserves native behavior; it "
        "never clears existing properties."),
};

using SingleP = rx::ReactionSingleRunParams;
// reaction_products uses SingleP{} when the caller gives no options, so the default state of this
// one field decides how the plain method picks coordinates.
constexpr OptionField<SingleP> kSingleFields[] = {
    nested_field<&SingleP::coordinate_selection>(
        "coordinate_selection",
        "Explicit selection of stored 2D coordinates, a 3D conformer, or automatic resolution."),
};

using ApplyP = rx::ReactionApplyParams;
// apply_reaction and apply_reaction_ both build ApplyP{}, so the "True" shown here describes them
// as well, provided that it agrees with the struct's own initializer.
constexpr OptionField<ApplyP> kApplyFields[] = {
    field<&ApplyP::remove_unmatched_atoms>(
        "remove_unmatched_atoms", "True",
        "Whether atoms not matched by the reaction template are removed during application."),
};

using ValidationP = rx::ReactionValidationParams;
// validate and with_initialized pass a literal false instead of reading ValidationP{}. A new
// default for this field therefore has to be made in the struct, in this text and in those two
// calls.
constexpr OptionField<ValidationP> kValidationFields[] = {
    field<&ValidationP::silent>("silent", "False", "Whether reaction validation suppresses diagnostic output."),
};

// ---- Molecule methods ----

std::expected<ReactionProductSets, OperationError> reaction_products_with_params(const Molecule& self,
                                                                                ReactionForRun reaction,
                                                                                size_t reactant_template,
                                                                                const SingleP& params) {
  // Only the coordinate selection is taken out of params and passed on. A further field added to
  // the single-run options would have no effect until it is forwarded here too.
  return operations::reaction_products_with_params(self, *reaction.value, reactant_template,
                                                   params.coordinate_selection);
}
std::expected<ReactionProductSets, OperationError> reaction_products(const Molecule& self, ReactionForRun reaction,
                                                                    size_t reactant_template) {
  // Goes through the variant with parameters, so the two methods cannot drift apart: the short
  // form is exactly the long form with default options.
  return reaction_products_with_params(self, reaction, reactant_template, SingleP{});
}
std::expected<ReactionProductSets, OperationError> reaction_products_from_inputs(const Molecule& self,
                                                                                ReactionForRun reaction,
                                                                                ReactantList reactants,
                                                                                const RunP& params) {
  // Unlike the single-reactant form, this one passes the whole options object. self is handed over
  // beside the list and is not added to it here, so the list has to hold the reactants by itself.
  return operations::reaction_products_from_inputs(self, *reaction.value, reactants.molecules, params);
}
std::expected<ReactionApplyResult, OperationError> apply_reaction_with_params(const Molecule& self,
                                                                              ReactionForRun reaction,
                                                                              const ApplyP& params) {
  // self is const, so the outcome travels in the returned ReactionApplyResult, which holds both
  // the molecule and the changed flag.
  return operations::apply_reaction_with_params(self, *reaction.value, params);
}
std::expected<ReactionApplyResult, OperationError> apply_reaction(const Molecule& self, ReactionForRun reaction) {
  return apply_reaction_with_params(self, reaction, ApplyP{});
}
std::expected<bool, OperationError> apply_reaction_with_params_(Molecule& self, ReactionForRun reaction,
                                                                const ApplyP& params) {
  // The trailing underscore marks the in-place form: self is a mutable reference, and only the
  // changed flag comes back because the caller already holds the molecule.
  return operations::apply_reaction_with_params_(self, *reaction.value, params);
}
std::expected<bool, OperationError> apply_reaction_(Molecule& self, ReactionForRun reaction) {
  return apply_reaction_with_params_(self, reaction, ApplyP{});
}

// These descriptions are shared by several declarations below. Each declaration lists them in the
// order of the C++ parameters that follow self, for example reaction, reactant_template, params.
constexpr ParamInfo kReaction{"reaction", "The reaction to run."};
constexpr ParamInfo kReactantTemplate{"reactant_template",
                                      "Zero-based index of the reactant template this molecule stands in for."};
constexpr ParamInfo kReactants{"reactants", "The reactant molecules, one per reactant template, in order."};
constexpr ParamInfo kRunParams{"params", "The reaction run options."};
constexpr ParamInfo kSingleParams{"params", "The single-reactant run options."};
constexpr ParamInfo kApplyParams{"params", "The reaction application options."};

// The shared texts are macros because the declarations join them with a second literal by placing
// the two side by side, which works for string literals but not for a constexpr pointer.
#define BV_PRODUCTS_DOC \
  "Run this molecule against the selected reactant template and return reaction product sets; the source molecule " \
  "is unchanged."
#define BV_APPLY_DOC \
  "Return the product and changed flag from single-reactant in-place-compatible reaction application, without " \
  "changing this source molecule."
#define BV_APPLY_IN_PLACE_DOC "Apply the supported single-reactant reaction in place and return whether the molecule changed."
// The leading space is needed: the text is glued directly behind another sentence, and nothing
// else would separate the two.
#define BV_WITH_PARAMS_DOC " Uses the supplied configuration object."

// Declared ahead of kProducts, which names it in runs and so needs it to exist already.
constexpr auto kProductsWithParams = def<reaction_products_with_params>(
    "reaction_products_with_params", BV_PRODUCTS_DOC BV_WITH_PARAMS_DOC, kReaction, kReactantTemplate,
    kSingleParams);
constexpr auto kProducts = def<reaction_products>("reaction_products", BV_PRODUCTS_DOC, kReaction,
                                                  kReactantTemplate)
                               .runs(kProductsWithParams);
constexpr auto kProductsFromInputs = def<reaction_products_from_inputs>(
    "reaction_products_from_inputs",
    "Run the reaction on the explicit reactant list and return product sets in enumeration order.", kReaction,
    kReactants, kRunParams);
// kApply, kApplyWithParams_ and kApply_ all name this declaration in runs, so it has to stay above
// the three of them.
constexpr auto kApplyWithParams = def<apply_reaction_with_params>(
    "apply_reaction_with_params", BV_APPLY_DOC BV_WITH_PARAMS_DOC, kReaction, kApplyParams);
constexpr auto kApply = def<apply_reaction>("apply_reaction", BV_APPLY_DOC, kReaction).runs(kApplyWithParams);
constexpr auto kApplyWithParams_ = def<apply_reaction_with_params_>(
    "apply_reaction_with_params_", BV_APPLY_IN_PLACE_DOC BV_WITH_PARAMS_DOC, kReaction, kApplyParams)
                                       .runs(kApplyWithParams);
constexpr auto kApply_ = def<apply_reaction_>("apply_reaction_", BV_APPLY_IN_PLACE_DOC, kReaction)
                             .runs(kApplyWithParams);

// ---- results ----

Molecule result_molecule(const ReactionApplyResult& self) { return self.molecule.clone(); }
bool result_changed(const ReactionApplyResult& self) { return self.changed; }

constexpr GetSetEntry kApplyResultGetSet[] = {
    getter<result_molecule>("molecule",
                            "Return the molecule produced by this operation; the input molecule remains "
                            "independently owned."),
    getter<result_changed>("changed", "Whether reaction application changed the molecule."),
};

// Returned by value, so each read copies the whole vector. Python code that walks the issues by
// index should fetch the list once, and editing that list leaves the report as it was.
std::vector<ReactionValidationIssue> report_warnings(const ReactionValidationReport& self) { return self.warnings; }
std::vector<ReactionValidationIssue> report_errors(const ReactionValidationReport& self) { return self.errors; }
// Validity and the two counts are asked of the report itself and not worked out from the copied
// lists, so the rule for what counts as valid stays in one place.
bool report_is_valid(const ReactionValidationReport& self) { return self.is_valid(); }
uint64_t report_num_errors(const ReactionValidationReport& self) { return self.num_errors(); }
uint64_t report_num_warnings(const ReactionValidationReport& self) { return self.num_warnings(); }

constexpr GetSetEntry kReportGetSet[] = {
    getter<report_warnings>("warnings", "Reaction validation warning issues in report order."),
    getter<report_errors>("errors", "Return the reaction-template validation issues classified as errors."),
    getter<report_is_valid>("is_valid", "Whether this result satisfies its domain validity conditions."),
    getter<report_num_errors>("num_errors", "Number of reaction validation errors."),
    getter<report_num_warnings>("num_warnings", "Number of reaction validation warnings."),
};

rx::ReactionValidationIssueKind issue_kind(const ReactionValidationIssue& self) { return self.kind; }
rx::ReactionValidationSeverity issue_severity(const ReactionValidationIssue& self) { return self.severity; }
std::optional<rx::ReactionRole> issue_role(const ReactionValidationIssue& self) { return self.role; }
std::optional<uint64_t> issue_template(const ReactionValidationIssue& self) { return self.template_index; }
std::optional<uint64_t> issue_atom(const ReactionValidationIssue& self) {
  // Tests whether an atom is present, not whether its index is zero. An issue about atom 0
  // therefore yields 0, while an issue without an atom yields None.
  if (!self.atom) return std::nullopt;
  return self.atom->value;
}
// map holds at most one number and maps holds a list. They are separate members of the issue and
// neither getter fills in for the other, so a caller may find one of them empty while the other is
// set.
std::optional<int32_t> issue_map(const ReactionValidationIssue& self) { return self.map; }
std::vector<int32_t> issue_maps(const ReactionValidationIssue& self) { return self.maps; }
std::string issue_detail(const ReactionValidationIssue& self) { return self.detail; }

// The C++ getter for "template" is named issue_template because template is a reserved word in
// C++. In Python it is an ordinary attribute name.
constexpr GetSetEntry kIssueGetSet[] = {
    getter<issue_kind>("kind", "Classification/discriminant of this value as defined by its owning type."),
    getter<issue_severity>("severity", "Validation issue severity."),
    getter<issue_role>("role", "Reactant, product or agent template role associated with this issue."),
    getter<issue_template>("template",
                           "Zero-based template index associated with this issue, when available."),
    getter<issue_atom>("atom", "Atom index associated with the validation issue, when available."),
    getter<issue_map>("map", "Atom-map number associated with this issue, when available."),
    getter<issue_maps>("maps", "Atom-map numbers associated with this issue."),
    getter<issue_detail>("detail", "Human-readable context for this issue."),
};

// ---- Reaction methods ----

std::expected<ReactionProductSets, OperationError> run(rx::Reaction& self, ReactantList reactants,
                                                       OrNone<RunP> params) {
  // A null pointer stands for None or an omitted argument and selects RunP{}. The conditional
  // yields a temporary options object that lives until the end of this statement, long enough for
  // the call. self is not const here because a run may mark the reaction initialized.
  return operations::run_reaction(self, reactants.molecules, params.value != nullptr ? *params.value : RunP{});
}
std::expected<ReactionValidationReport, rx::TemplatePropertyError> validate_with_params(const rx::Reaction& self,
                                                                                       const ValidationP& params) {
  // Takes the reaction as const and yields only a report. Problems found in the templates are
  // listed inside that report, while the error side is kept for a TemplatePropertyError.
  return rr::validate(self, params.silent);
}
std::expected<ReactionValidationReport, rx::TemplatePropertyError> validate(const rx::Reaction& self) {
  return rr::validate(self, false);
}
std::expected<rx::Reaction, rr::ReactionInitializationError> with_initialized_with_params(
    const rx::Reaction& self, const ValidationP& params) {
  // Here an invalid reaction is a failure and not a report: the Invalid case of
  // ReactionInitializationError carries the report, which reaction_initialization_error_to_pyerr
  // later attaches to the exception.
  return rr::with_initialized(self, params.silent);
}
std::expected<rx::Reaction, rr::ReactionInitializationError> with_initialized(const rx::Reaction& self) {
  return rr::with_initialized(self, false);
}

constexpr ParamInfo kValidationParams{"params", "The reaction validation options."};
#define BV_VALIDATE_DOC \
  "Return a ReactionValidationReport with warnings and errors for template and atom-map consistency; do not " \
  "silently repair the reaction."
#define BV_INITIALIZED_DOC \
  "Return an initialized Reaction with compiled reactant matchers; leave the source Reaction unchanged."

// The third string of the params entry, "None", is the default shown to Python. It goes with
// OrNone<RunP> in run, where the missing value turns into default options.
constexpr auto kRun =
    def<run>("run",
             "Run this reaction on the ordered reactant Molecule list. Return a list of product sets, each a "
             "list of "
             "Molecule values in product-template order. Reactants are unchanged; params and keyword options "
             "are mutually "
             "exclusive.",
             kReactants, ParamInfo{"params", "The reaction run options, or None for the defaults.", "None"})
        .is_operation();
constexpr auto kValidateWithParams =
    def<validate_with_params>("validate_with_params", BV_VALIDATE_DOC BV_WITH_PARAMS_DOC, kValidationParams);
constexpr auto kValidate = def<validate>("validate", BV_VALIDATE_DOC).runs(kValidateWithParams);
constexpr auto kWithInitializedWithParams = def<with_initialized_with_params>(
    "with_initialized_with_params", BV_INITIALIZED_DOC BV_WITH_PARAMS_DOC, kValidationParams);
constexpr auto kWithInitialized =
    def<with_initialized>("with_initialized", BV_INITIALIZED_DOC).runs(kWithInitializedWithParams);

// ---- coordinate selections ----

std::optional<uint64_t> selection_id(const rx::ReactionCoordinateSelection& self) { return self.selected_id(); }
bool selection_is_auto(const rx::ReactionCoordinateSelection& self) { return self.is_auto(); }
bool selection_is_2d(const rx::ReactionCoordinateSelection& self) { return self.is_2d(); }
bool selection_is_3d(const rx::ReactionCoordinateSelection& self) { return self.is_3d(); }

}  // namespace

// Defined outside the unnamed namespace because the class spec in reactions.cpp uses it. A const
// array has internal linkage by default, so an extern declaration must be visible here for the
// other file to link to it.
const GetSetEntry kSelectionGetSet[] = {
    getter<selection_id>("id", "Requested stored 2D or 3D conformer ID, or None for automatic selection."),
    getter<selection_is_auto>("is_auto", "Return whether this selection uses automatic coordinate resolution."),
    getter<selection_is_2d>("is_2d", "Return whether this selection uses stored 2D coordinates."),
    getter<selection_is_3d>("is_3d", "Whether the conformer/input is designated three-dimensional."),
};
// The other file cannot take std::size of an array whose bound it does not see, so the count, 4
// here, travels beside the array. It is computed and follows when an entry is added.
const size_t kSelectionGetSetCount = std::size(kSelectionGetSet);

// A declaration above reaches Python only if it is listed here. The order within a declaration's
// runs link does not matter at this point, since the constants are all complete.
const MethodEntry kMoleculeReactionMethods[] = {
    method<kProducts>(), method<kProductsWithParams>(), method<kProductsFromInputs>(), method<kApply>(),
    method<kApplyWithParams>(), method<kApply_>(), method<kApplyWithParams_>(),
};
const size_t kMoleculeReactionMethodCount = std::size(kMoleculeReactionMethods);

// The entries are constant expressions, so the table is filled before any dynamic initialization
// starts. kAllReactionMethods in reactions.cpp copies it while static objects are being set up,
// and an entry needing run-time setup would make that copy depend on link order.
const MethodEntry kReactionRunMethods[] = {
    method<kRun>(), method<kValidate>(), method<kValidateWithParams>(), method<kWithInitialized>(),
    method<kWithInitializedWithParams>(),
};
const size_t kReactionRunMethodCount = std::size(kReactionRunMethods);

}  // namespace reactions

// Builds the usual exception for the error and, when the error is the Invalid case, adds the
// validation report as an attribute. The result is a new reference that the caller owns. The
// static_cast below is unchecked, so e must really be a ReactionInitializationError.
PyObject* reaction_initialization_error_to_pyerr(const Error& e) {
  Ref exc(table_error_to_pyerr(e));
  const auto* invalid =
      static_cast<const rr::ReactionInitializationError&>(e).get<rr::ReactionInitializationError::Invalid>();
  // Two cases leave early: no exception could be built, which passes null on, or the error is of
  // another kind and has no report to attach.
  if (!exc || invalid == nullptr) return exc.release();
  // A failure while building the exception stands in its place as it is.
  PyObject* cls = exception_class(Exc::ReactionInitializationError);
  // The exception built so far is dropped by its Ref, and the error raised by the class lookup is
  // returned in its place.
  if (cls == nullptr) return take_pending();
  // The object is not of the expected class when something else was produced while building it.
  // Such an object is handed back untouched, without a report attribute.
  if (!PyObject_TypeCheck(exc.get(), reinterpret_cast<PyTypeObject*>(cls))) return exc.release();
  // The report is copied because e is const and may be gone before Python lets go of the
  // exception. The wrapped copy belongs to the Python object.
  Ref report(to_py(rr::ReactionValidationReport(invalid->report)));
  // The null test has to come first, since PyObject_SetAttrString with a null value means deleting
  // the attribute. On success the exception holds its own reference and the local Ref gives up the
  // other.
  if (!report || PyObject_SetAttrString(exc.get(), "report", report.get()) < 0) return take_pending();
  return exc.release();
}

// Starts with two newlines so that it forms a paragraph of its own when pasted behind the one-line
// summary of each options class.
#define BV_OPTIONS_PARAGRAPH \
  "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\ndocumented constructor " \
  "defaults; invalid assignments leave the previous value unchanged."

ClassSlot Class<rx::ReactionRunParams>::slot;
// The field table is a template argument, so it has to be an array with static storage whose
// address is known at compile time. A table built at run time could not be used here.
const ClassSpec Class<rx::ReactionRunParams>::spec = option_class<rx::ReactionRunParams, reactions::kRunFields>(
    "Writable configuration for multi-reactant reaction execution." BV_OPTIONS_PARAGRAPH, "cap-reaction");

ClassSlot Class<rx::ReactionSingleRunParams>::slot;
const ClassSpec Class<rx::ReactionSingleRunParams>::spec =
    option_class<rx::ReactionSingleRunParams, reactions::kSingleFields>(
        "Writable configuration for single-reactant reaction coordinate selection." BV_OPTIONS_PARAGRAPH,
        "cap-reaction");

ClassSlot Class<rx::ReactionApplyParams>::slot;
const ClassSpec Class<rx::ReactionApplyParams>::spec = option_class<rx::ReactionApplyParams, reactions::kApplyFields>(
    "Writable configuration for single-reactant reaction application." BV_OPTIONS_PARAGRAPH, "cap-reaction");

ClassSlot Class<rx::ReactionValidationParams>::slot;
const ClassSpec Class<rx::ReactionValidationParams>::spec =
    option_class<rx::ReactionValidationParams, reactions::kValidationFields>(
        "Writable configuration for reaction validation diagnostics." BV_OPTIONS_PARAGRAPH, "cap-reaction");

namespace {
// Gives the three result classes below the same role and feature tag. They expose getters only:
// the empty braces stand for the method list.
template <class T>
ClassSpec result_class(const char* doc, std::span<const GetSetEntry> getset) {
  // The span does not own its entries. The tables passed in are namespace-scope arrays that live
  // for the whole program, and a temporary list would leave the span dangling.
  ClassSpec spec = class_spec<T>(doc, {}, getset);
  spec.role = ClassRole::Result;
  spec.feature = "cap-reaction";
  return spec;
}
}  // namespace

ClassSlot Class<operations::ReactionApplyResult>::slot;
const ClassSpec Class<operations::ReactionApplyResult>::spec = result_class<operations::ReactionApplyResult>(
    "Result of single-reactant reaction application: the resulting molecule and whether it changed.",
    reactions::kApplyResultGetSet);

ClassSlot Class<rr::ReactionValidationReport>::slot;
const ClassSpec Class<rr::ReactionValidationReport>::spec = result_class<rr::ReactionValidationReport>(
    "Reaction-template validation warnings and errors; is_valid reports whether errors are absent.",
    reactions::kReportGetSet);

ClassSlot Class<rr::ReactionValidationIssue>::slot;
// The warnings and errors getters of the report hand out values of this class, so it has to be
// registered together with the report for those lists to be usable.
const ClassSpec Class<rr::ReactionValidationIssue>::spec = result_class<rr::ReactionValidationIssue>(
    "Structured reaction validation issue, with severity, template role/index, atom/map context and detail.",
    reactions::kIssueGetSet);

}  // namespace brevantis::py
