// The perception methods of Molecule (sanitization, valence, kekulization,
// aromaticity, radicals, rings and ring families, chiral tags from a
// conformer), with the option classes and model enumerations they take.

#include <array>
#include <string>
#include <string_view>

#include "elements/periodic_table.hpp"
#include "operations/perception/ops_perception.hpp"
#include "operations/perception/ops_valence.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/molecule/molecule_classes.hpp"
#include "valence/valence.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_metadata.hpp"

namespace brevantis::py {

// Exposes the perception steps of Molecule to Python, mostly as thin wrappers over its member
// functions. Steps with options come in four forms, copying or in place and with or without
// options; radicals and rings take none and have two. The def constants link the forms of a step
// through runs, which fixes their order of declaration, and the method table gathers them. The
// valence-violation check is the exception that does real work here, combining a periodic-table
// test with two valence calculations. The enumeration descriptions come first because the class
// definitions near the end rely on them.
template <>
struct EnumInfo<operations::ValenceModel> {
  static constexpr const char* doc = "Valence calculation model used when assigning atom valence.";
  // The list is written by hand, so an enumerator added to the C++ type does not show up here by
  // itself.
  static constexpr EnumMember members[] = {{"Conventional", "conventional", 0}};
};

// An explicit specialization has to be declared before the first use that would instantiate the
// template, so this must stay above the enumeration class definitions. It also stands outside the
// unnamed namespace, because it belongs to the namespace of its template.
template <>
struct EnumInfo<aromaticity::AromaticityModel> {
  static constexpr const char* doc = "Aromaticity assignment model selected for chemical perception.";
  // The lower-case text is spelled out and cannot be derived by lowering the first name: Mmff94
  // goes with mmff_94, underscore included.
  static constexpr EnumMember members[] = {
      {"Standard", "standard", 0}, {"Simple", "simple", 1}, {"Mdl", "mdl", 2},
      {"Mmff94", "mmff_94", 3},    {"Custom", "custom", 4},
  };
};

using stereo::structure_tags::StructureTagParams;

namespace {

using operations::Molecule;

// ---- option classes ----

constexpr OptionField<operations::ValenceParams> kValenceFields[] = {
    field<&operations::ValenceParams::model>("model", "...",
                                             "ValenceModel selecting the valence assignment rules."),
    field<&operations::ValenceParams::strict>(
        "strict", "True", "Whether invalid valence assignments are rejected rather than retained."),
};
// The default is given as an ellipsis, the usual Python stub notation for a default that exists
// but is not spelled out. The actual model comes from the AromaticityParams struct.
constexpr OptionField<aromaticity::AromaticityParams> kAromaticityFields[] = {
    field<&aromaticity::AromaticityParams::model>("model", "...",
                                                  "AromaticityModel selecting the aromaticity assignment rules."),
};
// max_backtracks is a limit and not a switch like the other two fields. Its default text, 100, is
// a separate literal, so keep it in step with the struct.
constexpr OptionField<kekulize::KekulizeParams> kKekulizeFields[] = {
    field<&kekulize::KekulizeParams::mark_atoms_bonds>(
        "mark_atoms_bonds", "True", "Whether aromatic atom/bond flags are cleared during kekulization."),
    field<&kekulize::KekulizeParams::canonical>("canonical", "True",
                                                "Whether canonical atom traversal is used for output."),
    field<&kekulize::KekulizeParams::max_backtracks>("max_backtracks", "100",
                                                     "Maximum backtracking attempts during kekulization."),
};
// Both fields decide which kinds of bond count as edges in the search, so turning one on can close
// rings that would otherwise not be found.
constexpr OptionField<operations::RingSearchParams> kRingSearchFields[] = {
    field<&operations::RingSearchParams::include_dative_bonds>(
        "include_dative_bonds", "False",
        "Whether dative bonds are included in the requested graph operation/output."),
    field<&operations::RingSearchParams::include_hydrogen_bonds>(
        "include_hydrogen_bonds", "False", "Whether hydrogen bonds participate in ring search."),
};
// The conformer field is wrapped in shown_as, which pairs the default text -1 with an ellipsis as
// the form to display. The other field needs no wrapper because its default can be shown as it is.
constexpr OptionField<stereo::structure_tags::StructureTagParams> kStructureTagFields[] = {
    shown_as(
        field<&stereo::structure_tags::StructureTagParams::conformer_id>(
            "conformer_id", "-1",
            "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
        "..."),
    field<&stereo::structure_tags::StructureTagParams::replace_existing_tags>(
        "replace_existing_tags", "True",
        "Whether existing chiral tags may be replaced by structure-derived tags."),
};

// ---- methods ----

auto sanitize_with_params(const Molecule& self, const operations::SanitizeParams& params) {
  // Unwraps the options: the member function takes the selection of stages itself, not the
  // SanitizeParams struct around it.
  return self.sanitize_with_params(params.operations);
}
// Same unwrapping as the copying form, but on a mutable molecule, so the caller's object is the
// one that changes.
auto sanitize_with_params_(Molecule& self, const operations::SanitizeParams& params) {
  return self.sanitize_with_params_(params.operations);
}
// The default here is a named constant, not empty braces as in the other steps, because the member
// function expects a stage selection and the wanted default is the full set.
auto sanitize_(Molecule& self) { return self.sanitize_with_params_(operations::kSanitizeAllOperations); }
auto sanitize(const Molecule& self) { return self.sanitize_with_params(operations::kSanitizeAllOperations); }

// The valence options are passed through whole, unlike the sanitization ones, since the member
// function accepts the struct directly.
auto with_assigned_valence_with_params(const Molecule& self, const operations::ValenceParams& params) {
  return self.with_assigned_valence_with_params(params);
}
auto assign_valence_with_params_(Molecule& self, const operations::ValenceParams& params) {
  return self.assign_valence_with_params_(params);
}
// Empty braces build ValenceParams in its default state, so the model and strictness used are
// those of the C++ struct.
auto with_assigned_valence(const Molecule& self) { return self.with_assigned_valence_with_params({}); }
auto assign_valence_(Molecule& self) { return self.assign_valence_with_params_({}); }

// Whether the atom breaks the valence rules of its element under its charge:
// a charge that moves it into another period of the table, or a valence the
// lenient computation marks as impossible.
std::expected<bool, valence::ValenceError> has_valence_violation(const Molecule& self, uint64_t atom_id) {
  // Held by reference, so nothing is copied; the check below and both valence calculations read
  // this same topology.
  const model::TopologyBlock& topology = self.topology();
  // Must come before the atom is looked up, since indexing past the end of the atom list would be
  // undefined behavior. Atom ids run from 0 to atom_count - 1, so in an empty molecule no id
  // passes.
  if (atom_id >= topology.atom_count()) {
    // A bad index is reported as an error and not as true or false, which keeps a failed question
    // apart from an answer. The error carries both the id given and the number of atoms.
    return std::unexpected(
        valence::ValenceError::AtomOutOfRange{GivenAtomId(atom_id), topology.atom_count()});
  }
  const model::Atom& atom = topology.atoms()[atom_id];
  // Copied into signed ints so that the subtraction below can go negative without wrapping around.
  const int z = atom.element;
  const int q = atom.properties.formal_charge;
  // Atomic number of the neutral element with as many electrons as this charged atom. Nitrogen
  // with charge +1 gives 7 - 1 = 6, the count of carbon; fluorine with charge -1 gives 9 + 1 = 10,
  // the count of neon.
  const int e = z - q;
  // Atomic number 0 marks an atom that is no real element, so no valence rule applies. The test
  // has to precede the range check, or such an atom with charge +1 would give e = -1 and count as
  // a violation.
  if (z == 0) return false;
  // A negative e means the charge removes more electrons than the atom has, as for hydrogen with
  // charge +2, where e = -1. The upper bound is the last element of the periodic table, so the
  // lookup further down stays within 0 to 118.
  if (e < 0 || e > 118) return true;
  // Hydrogen is judged by its charge and not by period, because a bare proton has e = 0, which is
  // not an element with a period to compare. Charges from -1 to +1 pass; -2 would give e = 3, the
  // count of lithium.
  if (z == 1) {
    if (q < -1 || q > 1) return true;
  } else {
    const auto period_z = elements::periodic_table::period(z);
    // An element without a known period counts as a violation, and so does a charge that crosses
    // into another one. Carbon with charge +4 gives e = 2, the count of helium in period 1, while
    // carbon is in period 2, so the answer is true. Nitrogen with charge +1 stays in period 2 and
    // goes on to the valence calculations.
    if (!period_z || period_z != elements::periodic_table::period(e)) return true;
  }
  // Reached when the charge itself is plausible; from here on the bonds and hydrogens around the
  // atom decide.
  auto explicit_valence = valence::calc_explicit_valence(topology, atom_id, false, true);
  // A failed calculation goes back to the caller as an error. That differs from the -1 tested
  // next, which is a successful result meaning an impossible valence. The error is moved out
  // because the local result is not used again.
  if (!explicit_valence) return std::unexpected(std::move(explicit_valence).error());
  // Has to be settled before the next call, which takes the explicit valence as input and should
  // not be given the -1 marker as if it were a count.
  if (*explicit_valence == -1) return true;
  // The second calculation builds on the first, so the order is fixed. It uses the same two flag
  // values as the call above.
  auto implicit = valence::calc_implicit_valence(topology, atom_id, *explicit_valence, false, true);
  if (!implicit) return std::unexpected(std::move(implicit).error());
  // An atom whose explicit valence is acceptable can still fail here; if neither calculation
  // yields -1, the answer is false.
  return *implicit == -1;
}

// Kekulization follows the valence pattern: the options go on unchanged, and const or mutable self
// decides between a new molecule and a change in place.
auto with_kekulized_bonds_with_params(const Molecule& self, const kekulize::KekulizeParams& params) {
  return self.with_kekulized_bonds_with_params(params);
}
auto kekulize_bonds_with_params_(Molecule& self, const kekulize::KekulizeParams& params) {
  return self.kekulize_bonds_with_params_(params);
}
// The backtracking limit and both flags come from a default-built KekulizeParams when the caller
// gives no options.
auto with_kekulized_bonds(const Molecule& self) { return self.with_kekulized_bonds_with_params({}); }
auto kekulize_bonds_(Molecule& self) { return self.kekulize_bonds_with_params_({}); }

// Radical assignment takes no options, so this step has just a copying and an in-place form; the
// same holds for rings below.
auto with_assigned_radicals(const Molecule& self) { return self.with_assigned_radicals(); }
auto assign_radicals_(Molecule& self) { return self.assign_radicals_(); }
auto with_assigned_rings(const Molecule& self) { return self.with_assigned_rings(); }
auto assign_rings_(Molecule& self) { return self.assign_rings_(); }

auto with_assigned_aromaticity_with_params(const Molecule& self,
                                           const aromaticity::AromaticityParams& params) {
  return self.with_assigned_aromaticity_with_params(params);
}
auto assign_aromaticity_with_params_(Molecule& self, const aromaticity::AromaticityParams& params) {
  return self.assign_aromaticity_with_params_(params);
}
// Uses the aromaticity model that AromaticityParams selects by default; choosing another one
// requires the form with options.
auto with_assigned_aromaticity(const Molecule& self) {
  return self.with_assigned_aromaticity_with_params({});
}
auto assign_aromaticity_(Molecule& self) { return self.assign_aromaticity_with_params_({}); }

// RingSearchParams is used for ring families here, while the plain ring assignment above takes no
// such options.
auto with_assigned_ring_families_with_params(const Molecule& self,
                                             const operations::RingSearchParams& params) {
  return self.with_assigned_ring_families_with_params(params);
}
auto assign_ring_families_with_params_(Molecule& self, const operations::RingSearchParams& params) {
  return self.assign_ring_families_with_params_(params);
}
auto with_assigned_ring_families(const Molecule& self) {
  return self.with_assigned_ring_families_with_params({});
}
auto assign_ring_families_(Molecule& self) { return self.assign_ring_families_with_params_({}); }

// The conformer is chosen inside the options, so the molecule passed in has to be the one that
// stores it.
auto with_chiral_tags_from_structure_with_params(const Molecule& self, const StructureTagParams& params) {
  return self.with_chiral_tags_from_structure_with_params(params);
}
auto assign_chiral_tags_from_structure_with_params_(Molecule& self, const StructureTagParams& params) {
  return self.assign_chiral_tags_from_structure_with_params_(params);
}
// Without options, both the choice of conformer and the handling of existing tags follow the
// defaults of StructureTagParams.
auto with_chiral_tags_from_structure(const Molecule& self) {
  return self.with_chiral_tags_from_structure_with_params({});
}
auto assign_chiral_tags_from_structure_(Molecule& self) {
  return self.assign_chiral_tags_from_structure_with_params_({});
}

// One ParamInfo per option type, used by the copying and the in-place method alike. The Python
// parameter is named params throughout, so keyword calls look the same for the different steps.
constexpr ParamInfo kSanitizeParam{"params", "The sanitization options."};
constexpr ParamInfo kValenceParam{"params", "The valence options."};
constexpr ParamInfo kKekulizeParam{"params", "The kekulization options."};
constexpr ParamInfo kAromaticityParam{"params", "The aromaticity options."};
constexpr ParamInfo kRingSearchParam{"params", "The ring-search options."};
constexpr ParamInfo kStructureTagParam{"params", "The structure-tag options."};

// Verb phrases for the help texts, starting in lower case because BV_DOC_COPY and BV_DOC_IN_PLACE
// take them as building blocks. They are macros so that they remain string literals, which can be
// joined with BV_DOC_WITH_PARAMS by placing them side by side.
#define BV_VALENCE_ACTION "calculate and install the atom valence assignment"
#define BV_KEKULIZE_ACTION "assign explicit single/double bonds to aromatic systems"
#define BV_RADICAL_ACTION "assign atomic radical electron counts"
#define BV_RING_ACTION "calculate and install ring membership and ring information"
#define BV_AROMATICITY_ACTION "assign aromatic atom and bond flags using the selected aromaticity model"
#define BV_RING_FAMILY_ACTION "calculate and install unique ring families"
#define BV_CHIRAL_TAG_ACTION "assign atom chiral tags from the selected stored conformer"
#define BV_SANITIZE_ACTION "perform the selected chemical sanitization stages"

// First of the sanitization group, since the three constants after it refer to it in runs and need
// it declared.
constexpr auto kSanitizeWithParams = def<sanitize_with_params>(
    "sanitize_with_params", BV_DOC_COPY(BV_SANITIZE_ACTION) BV_DOC_WITH_PARAMS, kSanitizeParam);
constexpr auto kSanitizeWithParams_ =
    def<sanitize_with_params_>("sanitize_with_params_",
                               BV_DOC_IN_PLACE(BV_SANITIZE_ACTION) BV_DOC_WITH_PARAMS, kSanitizeParam)
        .runs(kSanitizeWithParams);
constexpr auto kSanitize_ =
    def<sanitize_>("sanitize_", BV_DOC_IN_PLACE(BV_SANITIZE_ACTION)).runs(kSanitizeWithParams);
// Has its own help text in place of the shared phrase, so a change to BV_SANITIZE_ACTION does not
// reach this method.
constexpr auto kSanitize =
    def<sanitize>("sanitize",
                  "Return the new molecule value of the sanitization operation.\n"
                  "The operations layer owns the descriptor-cache clearing and the atomic commit.")
        .runs(kSanitizeWithParams);

// Declared ahead of the other valence forms, which name it in runs.
constexpr auto kWithAssignedValenceWithParams = def<with_assigned_valence_with_params>(
    "with_assigned_valence_with_params", BV_DOC_COPY(BV_VALENCE_ACTION) BV_DOC_WITH_PARAMS, kValenceParam);
constexpr auto kAssignValenceWithParams_ =
    def<assign_valence_with_params_>("assign_valence_with_params_",
                                     BV_DOC_IN_PLACE(BV_VALENCE_ACTION) BV_DOC_WITH_PARAMS, kValenceParam)
        .runs(kWithAssignedValenceWithParams);
constexpr auto kWithAssignedValence =
    def<with_assigned_valence>("with_assigned_valence", BV_DOC_COPY(BV_VALENCE_ACTION))
        .runs(kWithAssignedValenceWithParams);
constexpr auto kAssignValence_ = def<assign_valence_>("assign_valence_", BV_DOC_IN_PLACE(BV_VALENCE_ACTION))
                                     .runs(kWithAssignedValenceWithParams);
// Stands alone without a runs link, because it answers a question about one atom and has no
// copying or in-place counterpart.
constexpr auto kHasValenceViolation = def<has_valence_violation>(
    "has_valence_violation",
    "Return whether the atom has a valence violation under the current chemical state.",
    ParamInfo{"atom_id", "Zero-based atom index."});

// The reference point for the kekulization group; its companions with and without options link
// back to it.
constexpr auto kWithKekulizedBondsWithParams = def<with_kekulized_bonds_with_params>(
    "with_kekulized_bonds_with_params", BV_DOC_COPY(BV_KEKULIZE_ACTION) BV_DOC_WITH_PARAMS, kKekulizeParam);
constexpr auto kKekulizeBondsWithParams_ =
    def<kekulize_bonds_with_params_>("kekulize_bonds_with_params_",
                                     BV_DOC_IN_PLACE(BV_KEKULIZE_ACTION) BV_DOC_WITH_PARAMS, kKekulizeParam)
        .runs(kWithKekulizedBondsWithParams);
constexpr auto kWithKekulizedBonds =
    def<with_kekulized_bonds>("with_kekulized_bonds", BV_DOC_COPY(BV_KEKULIZE_ACTION))
        .runs(kWithKekulizedBondsWithParams);
constexpr auto kKekulizeBonds_ = def<kekulize_bonds_>("kekulize_bonds_", BV_DOC_IN_PLACE(BV_KEKULIZE_ACTION))
                                     .runs(kWithKekulizedBondsWithParams);
constexpr auto kWithAssignedRadicals =
    def<with_assigned_radicals>("with_assigned_radicals", BV_DOC_COPY(BV_RADICAL_ACTION));
// With no form that takes options, the in-place method refers to the plain copying one;
// assign_rings_ below does the same.
constexpr auto kAssignRadicals_ =
    def<assign_radicals_>("assign_radicals_", BV_DOC_IN_PLACE(BV_RADICAL_ACTION)).runs(kWithAssignedRadicals);
constexpr auto kWithAssignedRings = def<with_assigned_rings>("with_assigned_rings", BV_DOC_COPY(BV_RING_ACTION));
constexpr auto kAssignRings_ =
    def<assign_rings_>("assign_rings_", BV_DOC_IN_PLACE(BV_RING_ACTION)).runs(kWithAssignedRings);

// Later aromaticity constants depend on this one, so the group cannot be reordered freely.
constexpr auto kWithAssignedAromaticityWithParams = def<with_assigned_aromaticity_with_params>(
    "with_assigned_aromaticity_with_params", BV_DOC_COPY(BV_AROMATICITY_ACTION) BV_DOC_WITH_PARAMS,
    kAromaticityParam);
constexpr auto kAssignAromaticityWithParams_ =
    def<assign_aromaticity_with_params_>("assign_aromaticity_with_params_",
                                         BV_DOC_IN_PLACE(BV_AROMATICITY_ACTION) BV_DOC_WITH_PARAMS,
                                         kAromaticityParam)
        .runs(kWithAssignedAromaticityWithParams);
constexpr auto kWithAssignedAromaticity =
    def<with_assigned_aromaticity>("with_assigned_aromaticity", BV_DOC_COPY(BV_AROMATICITY_ACTION))
        .runs(kWithAssignedAromaticityWithParams);
constexpr auto kAssignAromaticity_ =
    def<assign_aromaticity_>("assign_aromaticity_", BV_DOC_IN_PLACE(BV_AROMATICITY_ACTION))
        .runs(kWithAssignedAromaticityWithParams);

// Bound with kRingSearchParam, matching the RingSearchParams argument of the wrapper; the
// constant, the wrapper and the ParamInfo must agree when the options change.
constexpr auto kWithAssignedRingFamiliesWithParams = def<with_assigned_ring_families_with_params>(
    "with_assigned_ring_families_with_params", BV_DOC_COPY(BV_RING_FAMILY_ACTION) BV_DOC_WITH_PARAMS,
    kRingSearchParam);
constexpr auto kAssignRingFamiliesWithParams_ =
    def<assign_ring_families_with_params_>("assign_ring_families_with_params_",
                                           BV_DOC_IN_PLACE(BV_RING_FAMILY_ACTION) BV_DOC_WITH_PARAMS,
                                           kRingSearchParam)
        .runs(kWithAssignedRingFamiliesWithParams);
constexpr auto kWithAssignedRingFamilies =
    def<with_assigned_ring_families>("with_assigned_ring_families", BV_DOC_COPY(BV_RING_FAMILY_ACTION))
        .runs(kWithAssignedRingFamiliesWithParams);
constexpr auto kAssignRingFamilies_ =
    def<assign_ring_families_>("assign_ring_families_", BV_DOC_IN_PLACE(BV_RING_FAMILY_ACTION))
        .runs(kWithAssignedRingFamiliesWithParams);

// Heads the chiral-tag group in the same way, with the structure-tag options as its parameter.
constexpr auto kWithChiralTagsFromStructureWithParams = def<with_chiral_tags_from_structure_with_params>(
    "with_chiral_tags_from_structure_with_params", BV_DOC_COPY(BV_CHIRAL_TAG_ACTION) BV_DOC_WITH_PARAMS,
    kStructureTagParam);
constexpr auto kAssignChiralTagsFromStructureWithParams_ =
    def<assign_chiral_tags_from_structure_with_params_>(
        "assign_chiral_tags_from_structure_with_params_",
        BV_DOC_IN_PLACE(BV_CHIRAL_TAG_ACTION) BV_DOC_WITH_PARAMS, kStructureTagParam)
        .runs(kWithChiralTagsFromStructureWithParams);
constexpr auto kWithChiralTagsFromStructure =
    def<with_chiral_tags_from_structure>("with_chiral_tags_from_structure", BV_DOC_COPY(BV_CHIRAL_TAG_ACTION))
        .runs(kWithChiralTagsFromStructureWithParams);
constexpr auto kAssignChiralTagsFromStructure_ =
    def<assign_chiral_tags_from_structure_>("assign_chiral_tags_from_structure_",
                                            BV_DOC_IN_PLACE(BV_CHIRAL_TAG_ACTION))
        .runs(kWithChiralTagsFromStructureWithParams);

}  // namespace

// Joins the constants of the steps into one table. A def constant left out of this list would
// still compile but would be missing from the table, so add new methods in both places.
const MethodEntry kMoleculePerceptionMethods[] = {
    method<kSanitizeWithParams>(),
    method<kSanitizeWithParams_>(),
    method<kSanitize_>(),
    method<kSanitize>(),
    method<kWithAssignedValenceWithParams>(),
    method<kAssignValenceWithParams_>(),
    method<kWithAssignedValence>(),
    method<kAssignValence_>(),
    method<kHasValenceViolation>(),
    method<kWithKekulizedBondsWithParams>(),
    method<kKekulizeBondsWithParams_>(),
    method<kWithKekulizedBonds>(),
    method<kKekulizeBonds_>(),
    method<kWithAssignedRadicals>(),
    method<kAssignRadicals_>(),
    method<kWithAssignedRings>(),
    method<kAssignRings_>(),
    method<kWithAssignedAromaticityWithParams>(),
    method<kAssignAromaticityWithParams_>(),
    method<kWithAssignedAromaticity>(),
    method<kAssignAromaticity_>(),
    method<kWithAssignedRingFamiliesWithParams>(),
    method<kAssignRingFamiliesWithParams_>(),
    method<kWithAssignedRingFamilies>(),
    method<kAssignRingFamilies_>(),
    method<kWithChiralTagsFromStructureWithParams>(),
    method<kAssignChiralTagsFromStructureWithParams_>(),
    method<kWithChiralTagsFromStructure>(),
    method<kAssignChiralTagsFromStructure_>(),
};
const size_t kMoleculePerceptionMethodCount = std::size(kMoleculePerceptionMethods);

// Uses the EnumInfo specializations from the top, which must therefore be visible by this point.
// The text cap-valence appears again in register_valence and should be kept the same in both
// places.
BV_PY_ENUM_CLASS(operations::ValenceModel, ParameterSelector, "cap-valence");
BV_PY_ENUM_CLASS(aromaticity::AromaticityModel, ParameterSelector, "cap-aromaticity");

// Class descriptions for the option types; a type needs both a slot and a spec, as these are
// separate static members.
ClassSlot Class<kekulize::KekulizeParams>::slot;
const ClassSpec Class<kekulize::KekulizeParams>::spec = option_class<kekulize::KekulizeParams, kKekulizeFields>(
    BV_DOC_OPTIONS("aromatic-system kekulization"));

ClassSlot Class<operations::ValenceParams>::slot;
// Valence options are declared with OptionArgs::Positional, as are the aromaticity options below;
// the other option classes here leave that template argument at its default.
const ClassSpec Class<operations::ValenceParams>::spec =
    option_class<operations::ValenceParams, kValenceFields, OptionArgs::Positional>(BV_DOC_OPTIONS("valence assignment"));

ClassSlot Class<aromaticity::AromaticityParams>::slot;
const ClassSpec Class<aromaticity::AromaticityParams>::spec =
    option_class<aromaticity::AromaticityParams, kAromaticityFields, OptionArgs::Positional>(
        BV_DOC_OPTIONS("aromaticity assignment"));

ClassSlot Class<operations::RingSearchParams>::slot;
const ClassSpec Class<operations::RingSearchParams>::spec =
    option_class<operations::RingSearchParams, kRingSearchFields>(BV_DOC_OPTIONS("ring perception"));

ClassSlot Class<StructureTagParams>::slot;
// Written with the short name StructureTagParams, brought in by the using declaration above the
// unnamed namespace, so it is the same type that the field table spells out in full.
const ClassSpec Class<StructureTagParams>::spec = option_class<StructureTagParams, kStructureTagFields>(
    BV_DOC_OPTIONS("chiral-tag assignment from stored coordinates"));

// Adds the valence model enumeration to the module first and the options class that has a field of
// that type second. It follows the CPython convention that a negative result means failure.
int register_valence(PyObject* module) {
  // Stops at the first failure, so the options class is not added without its enumeration; the
  // result of the second step is returned as it is.
  if (add_class<operations::ValenceModel>(module) < 0) return -1;
  return add_classes_under<operations::ValenceParams>(module, "cap-valence");
}

}  // namespace brevantis::py
