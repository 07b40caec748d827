// The Molecule methods that add and remove explicit hydrogen atoms, with
// their option classes.

#include <iterator>

#include "operations/hydrogens/ops_hydrogens.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/molecule/molecule_classes.hpp"

namespace brevantis::py {

namespace {

using hydrogens::AddHsParams;
using hydrogens::RemoveHsParams;
using operations::Molecule;

// Binds hydrogen addition and removal to Python in four forms per direction: copying or in place,
// with caller-supplied options or with defaults. The copying functions take a const Molecule and
// the in-place ones, marked by a trailing underscore, take a mutable one. The four forms of a
// direction end in two operations, one for copies and one for in-place changes, so the default
// forms differ from the others just in passing empty options. The field tables describe the option
// structs and feed the class specs at the end; the def constants feed the method table.
constexpr OptionField<AddHsParams> kAddHsFields[] = {
    field<&AddHsParams::explicit_only>(
        "explicit_only", "False",
        "Whether only atom-stored explicit hydrogens are expanded into graph vertices."),
    field<&AddHsParams::add_coords>(
        "add_coords", "False",
        "Whether coordinates for newly added hydrogens are generated from stored conformers."),
    field<&AddHsParams::add_residue_info>("add_residue_info", "False",
                                          "Whether added hydrogens inherit suitable residue metadata."),
    field<&AddHsParams::skip_queries>("skip_queries", "False",
                                      "Whether query atoms are excluded from hydrogen addition."),
    field<&AddHsParams::only_on_atoms>("only_on_atoms", "None",
                                       "Optional atom indices restricting hydrogen addition."),
};

// The default is written as text beside the member pointer, so changing a default in
// RemoveHsParams does not change what stands here; edit the two together. Most flags widen or
// narrow which hydrogens may go, but show_warnings, update_explicit_count and sanitize govern what
// happens around the removal. By the defaults listed, an atom-mapped hydrogen may be removed while
// an isotope-labeled one or a hydride is kept.
constexpr OptionField<RemoveHsParams> kRemoveHsFields[] = {
    field<&RemoveHsParams::remove_degree_zero>("remove_degree_zero", "False",
                                               "Whether isolated hydrogen atoms are eligible for removal."),
    field<&RemoveHsParams::remove_higher_degrees>(
        "remove_higher_degrees", "False",
        "Whether hydrogen atoms bonded to more than one atom are eligible for removal."),
    field<&RemoveHsParams::remove_only_h_neighbors>(
        "remove_only_h_neighbors", "False",
        "Whether hydrogens attached only to other hydrogens are eligible for removal."),
    field<&RemoveHsParams::remove_isotopes>(
        "remove_isotopes", "False", "Whether isotope-labeled hydrogen atoms are eligible for removal."),
    field<&RemoveHsParams::remove_and_track_isotopes>(
        "remove_and_track_isotopes", "False",
        "Whether removed isotope-labeled hydrogens are tracked for later restoration."),
    field<&RemoveHsParams::remove_dummy_neighbors>(
        "remove_dummy_neighbors", "False",
        "Whether hydrogens attached to dummy atoms are eligible for removal."),
    field<&RemoveHsParams::remove_defining_bond_stereo>(
        "remove_defining_bond_stereo", "False",
        "Whether hydrogens needed to define bond stereochemistry may be removed."),
    field<&RemoveHsParams::remove_with_wedged_bond>(
        "remove_with_wedged_bond", "True",
        "Whether hydrogens attached by wedge-marked bonds may be removed."),
    field<&RemoveHsParams::remove_with_query>("remove_with_query", "False",
                                              "Whether query-bearing hydrogen atoms may be removed."),
    field<&RemoveHsParams::remove_mapped>("remove_mapped", "True",
                                          "Whether atom-mapped hydrogen atoms may be removed."),
    field<&RemoveHsParams::remove_in_sgroups>(
        "remove_in_sgroups", "True", "Whether hydrogen atoms referenced by substance groups may be removed."),
    field<&RemoveHsParams::show_warnings>("show_warnings", "True",
                                          "Whether hydrogen-removal warnings are emitted."),
    field<&RemoveHsParams::remove_nonimplicit>(
        "remove_nonimplicit", "True",
        "Whether hydrogens not originating from implicit hydrogen expansion may be removed."),
    field<&RemoveHsParams::update_explicit_count>(
        "update_explicit_count", "False",
        "Whether parent-atom explicit hydrogen counts are updated after removal."),
    field<&RemoveHsParams::remove_hydrides>("remove_hydrides", "False",
                                            "Whether negatively charged hydrogen atoms may be removed."),
    field<&RemoveHsParams::remove_nontetrahedral_neighbors>(
        "remove_nontetrahedral_neighbors", "False",
        "Whether hydrogens defining non-tetrahedral stereochemistry may be removed."),
    field<&RemoveHsParams::sanitize>("sanitize", "True",
                                     "Whether the molecule is sanitized after the hydrogens are removed."),
};

// The const reference is what makes this the copying form: self cannot be changed through it, and
// the result comes back as the return value.
auto with_hydrogens_with_params(const Molecule& self, const AddHsParams& params) {
  return operations::with_hydrogens_with_params(self, params);
}
// Takes self by mutable reference because the operation changes the caller's molecule; the options
// are still read through a const reference.
auto add_hydrogens_with_params_(Molecule& self, const AddHsParams& params) {
  return operations::add_hydrogens_with_params_(self, params);
}
// The empty braces build an AddHsParams in its default state, so the behavior without options
// comes from the C++ struct and not from the default texts in kAddHsFields.
auto with_hydrogens(const Molecule& self) { return operations::with_hydrogens_with_params(self, {}); }
auto add_hydrogens_(Molecule& self) { return operations::add_hydrogens_with_params_(self, {}); }

// Removal mirrors addition: the same four forms, with RemoveHsParams in place of AddHsParams.
auto without_hydrogens_with_params(const Molecule& self, const RemoveHsParams& params) {
  return operations::without_hydrogens_with_params(self, params);
}
auto remove_hydrogens_with_params_(Molecule& self, const RemoveHsParams& params) {
  return operations::remove_hydrogens_with_params_(self, params);
}
// Empty braces again select the struct's own defaults, here for the removal policy; passing a
// default-built RemoveHsParams to the form with options reaches the same operation with the same
// values.
auto without_hydrogens(const Molecule& self) { return operations::without_hydrogens_with_params(self, {}); }
auto remove_hydrogens_(Molecule& self) { return operations::remove_hydrogens_with_params_(self, {}); }

// Shared by the copying and the in-place method that take options, so the parameter is named and
// described alike in both.
constexpr ParamInfo kAddHsParam{"params", "The hydrogen addition options."};
constexpr ParamInfo kRemoveHsParam{"params", "The hydrogen removal options."};

// These are macros and not constants because the help texts are built by joining adjacent string
// literals, which the preprocessor and compiler can do with a literal but not with a named
// pointer.
#define BV_ADD_HS_ACTION "add explicit hydrogen atoms with the selected hydrogen/coordinate options"
#define BV_REMOVE_HS_ACTION "remove eligible explicit hydrogen atoms using the selected removal policy"

// This constant has to come first in its group, since the other three addition methods name it in
// their runs call.
constexpr auto kWithHydrogensWithParams = def<with_hydrogens_with_params>(
    "with_hydrogens_with_params", BV_DOC_COPY(BV_ADD_HS_ACTION) BV_DOC_WITH_PARAMS, kAddHsParam);
constexpr auto kAddHydrogensWithParams_ =
    def<add_hydrogens_with_params_>("add_hydrogens_with_params_",
                                    BV_DOC_IN_PLACE(BV_ADD_HS_ACTION) BV_DOC_WITH_PARAMS, kAddHsParam)
        .runs(kWithHydrogensWithParams);
// No ParamInfo is given because the bound function takes nothing besides the molecule.
constexpr auto kWithHydrogens =
    def<with_hydrogens>("with_hydrogens", BV_DOC_COPY(BV_ADD_HS_ACTION)).runs(kWithHydrogensWithParams);
constexpr auto kAddHydrogens_ =
    def<add_hydrogens_>("add_hydrogens_", BV_DOC_IN_PLACE(BV_ADD_HS_ACTION)).runs(kWithHydrogensWithParams);

// The removal group has the same shape: this constant is the one its three companions refer to, so
// it must stay above them.
constexpr auto kWithoutHydrogensWithParams = def<without_hydrogens_with_params>(
    "without_hydrogens_with_params", BV_DOC_COPY(BV_REMOVE_HS_ACTION) BV_DOC_WITH_PARAMS, kRemoveHsParam);
constexpr auto kRemoveHydrogensWithParams_ =
    def<remove_hydrogens_with_params_>("remove_hydrogens_with_params_",
                                       BV_DOC_IN_PLACE(BV_REMOVE_HS_ACTION) BV_DOC_WITH_PARAMS,
                                       kRemoveHsParam)
        .runs(kWithoutHydrogensWithParams);
constexpr auto kWithoutHydrogens =
    def<without_hydrogens>("without_hydrogens", BV_DOC_COPY(BV_REMOVE_HS_ACTION))
        .runs(kWithoutHydrogensWithParams);
// Even the in-place form without options refers to the copying form with options, so a group has
// one common reference and no chains.
constexpr auto kRemoveHydrogens_ =
    def<remove_hydrogens_>("remove_hydrogens_", BV_DOC_IN_PLACE(BV_REMOVE_HS_ACTION))
        .runs(kWithoutHydrogensWithParams);

}  // namespace

// Lists the eight methods by constant; the Python names come from the def calls, so the order here
// need not follow them.
const MethodEntry kMoleculeHydrogenMethods[] = {
    method<kWithHydrogensWithParams>(),
    method<kAddHydrogensWithParams_>(),
    method<kWithHydrogens>(),
    method<kAddHydrogens_>(),
    method<kWithoutHydrogensWithParams>(),
    method<kRemoveHydrogensWithParams_>(),
    method<kWithoutHydrogens>(),
    method<kRemoveHydrogens_>(),
};
const size_t kMoleculeHydrogenMethodCount = std::size(kMoleculeHydrogenMethods);

// slot is writable and starts out default-initialized, while spec is const and holds the
// description. Both are static members of a class specialization, so a type has one of each.
ClassSlot Class<AddHsParams>::slot;
// The field table is passed as a template argument, which works because it is a namespace-scope
// array with static storage.
const ClassSpec Class<AddHsParams>::spec =
    option_class<AddHsParams, kAddHsFields>(BV_DOC_OPTIONS("explicit hydrogen addition"));

ClassSlot Class<RemoveHsParams>::slot;
const ClassSpec Class<RemoveHsParams>::spec =
    option_class<RemoveHsParams, kRemoveHsFields>(BV_DOC_OPTIONS("explicit hydrogen removal"));

}  // namespace brevantis::py
