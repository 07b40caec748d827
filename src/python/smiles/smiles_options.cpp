// SMILES parse and write options, and the options of the random, CXSMILES
// and fragment writers.

#include "python/binding/classes.hpp"
#include "python/binding/coordinate_selection.hpp"
#include "python/binding/flags.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"

namespace brevantis::py {
namespace {

using smiles::CxCoordinateSelection;
using smiles::CxSmilesFields;
using smiles::CxSmilesWriteParams;
using smiles::FragmentCxSmilesWriteParams;
using smiles::FragmentSmilesWriteParams;
using smiles::RandomSmilesWriteParams;
using smiles::SmilesParseParams;
using smiles::SmilesWriteParams;

// Besides the options that SMARTS parsing also has, this table has `sanitize` and `remove_hs`,
// which act on the molecule built from the text. The second string of each entry only documents
// the default, so it must be kept equal to the initialiser in SmilesParseParams.
constexpr OptionField<SmilesParseParams> kParseFields[] = {
    field<&SmilesParseParams::sanitize>("sanitize", "True",
                                        "Apply to a new molecule and return the result: perform the selected "
                                        "chemical sanitization stages. The "
                                        "source molecule is unchanged."),
    field<&SmilesParseParams::allow_cxsmiles>(
        "allow_cxsmiles", "True", "Whether a CX extension following the graph notation is parsed."),
    field<&SmilesParseParams::strict_cxsmiles>("strict_cxsmiles", "True",
                                               "Whether malformed CX extension data is rejected."),
    field<&SmilesParseParams::parse_name>("parse_name", "True",
                                          "Whether trailing text is interpreted as the molecule/query name."),
    field<&SmilesParseParams::remove_hs>(
        "remove_hs", "True", "Whether removable explicit hydrogens are removed during input conversion."),
    field<&SmilesParseParams::skip_cleanup>("skip_cleanup", "False",
                                            "Whether parser post-processing is skipped."),
    field<&SmilesParseParams::debug_parse>("debug_parse", "False", "Parser debug-output level."),
    field<&SmilesParseParams::replacements>("replacements", "None",
                                            "Text substitutions applied before parsing."),
};

// The order of these entries matters: kRandomFields takes its docs from here by position, using 0,
// 1, 5 and 6. An entry inserted before one of those still compiles but gives the random options
// the wrong help text, so add new entries at the end or adjust the indices.
constexpr OptionField<SmilesWriteParams> kWriteFields[] = {
    field<&SmilesWriteParams::isomeric_smiles>(
        "isomeric_smiles", "True",
        "Whether isotope and stereochemical information is included in the output notation."),
    field<&SmilesWriteParams::kekule>(
        "kekule", "False", "Whether aromatic systems are written with explicit single/double bonds."),
    field<&SmilesWriteParams::canonical>("canonical", "True",
                                         "Whether canonical atom traversal is used for output."),
    field<&SmilesWriteParams::clean_stereo>(
        "clean_stereo", "True",
        "Whether invalid stereochemical annotations are cleaned before SMILES output."),
    field<&SmilesWriteParams::rooted_at_atom>(
        "rooted_at_atom", "None",
        "Atom index at which output traversal starts, or None for the default traversal."),
    field<&SmilesWriteParams::all_bonds_explicit>(
        "all_bonds_explicit", "False",
        "Whether all bonds, including single bonds, have explicit output symbols."),
    field<&SmilesWriteParams::all_hydrogens_explicit>(
        "all_hydrogens_explicit", "False", "Whether hydrogen counts are written explicitly on every atom."),
    field<&SmilesWriteParams::include_dative_bonds>(
        "include_dative_bonds", "True",
        "Whether dative bonds are included in the requested graph operation/output."),
    field<&SmilesWriteParams::ignore_atom_map_numbers>(
        "ignore_atom_map_numbers", "False", "Whether atom-map numbers are excluded from canonical ranking."),
};

// The random writer offers only four of the nine SMILES options; canonical order and a root atom
// are not among them. Their docs are borrowed from kWriteFields: 0 is isomeric_smiles, 1 kekule, 5
// all_bonds_explicit and 6 all_hydrogens_explicit.
constexpr OptionField<RandomSmilesWriteParams> kRandomFields[] = {
    field<&RandomSmilesWriteParams::isomeric_smiles>("isomeric_smiles", "True", kWriteFields[0].doc),
    field<&RandomSmilesWriteParams::kekule>("kekule", "False", kWriteFields[1].doc),
    field<&RandomSmilesWriteParams::all_bonds_explicit>("all_bonds_explicit", "False", kWriteFields[5].doc),
    field<&RandomSmilesWriteParams::all_hydrogens_explicit>("all_hydrogens_explicit", "False",
                                                            kWriteFields[6].doc),
};

// ---- CX annotation fields ----

uint64_t cx_bits(const CxSmilesFields& self) { return self.bits; }
// The test is for all bits of `other`, not for an overlap. By the documented rule a mask of 0x9
// contains 0x8 but not 0xA, because bit 0x2 is missing.
bool cx_contains(const CxSmilesFields& self, const CxSmilesFields& other) { return self.contains(other); }

constexpr auto kBits = def<cx_bits>("bits", "Return the underlying unsigned integer bit mask.");
constexpr auto kContains = def<cx_contains>(
    "contains", "Return whether every bit in the supplied flag value is included in this mask.",
    ParamInfo{"other", "Flag value whose bits must all be included."});
// Combining and comparing masks are not methods here; they are operators and come from
// kFieldsSlots.
constexpr MethodEntry kFieldsMethods[] = {method<kBits>(), method<kContains>()};

// Each class attribute points to a function instantiated for its mask, so the value is fixed at
// compile time. The literal masks are distinct single bits, so they combine without loss:
// ATOM_LABELS | RADICALS is 0x1 | 0x8 = 0x9. A new flag needs an unused bit, and the combined
// constants of CxSmilesFields are defined with the struct, not here.
constexpr ClassAttrEntry kFieldsMembers[] = {
    {"NONE", &flag_member<CxSmilesFields, CxSmilesFields::kNone>},
    {"ATOM_LABELS", &flag_member<CxSmilesFields, 0x1>},
    {"MOLFILE_VALUES", &flag_member<CxSmilesFields, 0x2>},
    {"COORDS", &flag_member<CxSmilesFields, CxSmilesFields::kCoords>},
    {"RADICALS", &flag_member<CxSmilesFields, 0x8>},
    {"ATOM_PROPS", &flag_member<CxSmilesFields, 0x10>},
    {"LINKNODES", &flag_member<CxSmilesFields, 0x20>},
    {"ENHANCED_STEREO", &flag_member<CxSmilesFields, 0x40>},
    {"SGROUPS", &flag_member<CxSmilesFields, 0x80>},
    {"POLYMER", &flag_member<CxSmilesFields, 0x100>},
    {"BOND_CFG", &flag_member<CxSmilesFields, 0x200>},
    {"BOND_ATROPISOMER", &flag_member<CxSmilesFields, 0x400>},
    {"COORDINATE_BONDS", &flag_member<CxSmilesFields, 0x800>},
    {"HYDROGEN_BONDS", &flag_member<CxSmilesFields, 0x1000>},
    {"ZERO_BONDS", &flag_member<CxSmilesFields, 0x2000>},
    {"ALL", &flag_member<CxSmilesFields, CxSmilesFields::kAll>},
    {"ALL_BUT_COORDS", &flag_member<CxSmilesFields, CxSmilesFields::kAllButCoords>},
};

// Of the bitwise operators only `|` is listed in this table. Testing a mask goes through
// contains(), or through bits() and ordinary integers.
const PyType_Slot kFieldsSlots[] = {
    {Py_nb_or, reinterpret_cast<void*>(&flag_or<CxSmilesFields>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<CxSmilesFields>)},
};

// ---- CX coordinate selection ----

constexpr OptionField<CxSmilesWriteParams> kCxFields[] = {
    nested_field<&CxSmilesWriteParams::smiles>("smiles", "Nested SMILES writer configuration."),
    nested_field<&CxSmilesWriteParams::fields>("fields", "CX annotation field-selection bit mask."),
    nested_field<&CxSmilesWriteParams::coordinate_selection>(
        "coordinate_selection",
        "Explicit selection of stored 2D coordinates, a 3D conformer, or automatic resolution."),
};

// ---- fragments ----

constexpr const char* kBondsDoc =
    "Zero-based bond indices to include, or None to include the bonds between selected atoms.";
// This and the bond text below are shared by both fragment tables. The arrays are indexed by the
// whole molecule: with atoms 4 and 5 selected, the override for atom 4 is entry 4 of the array,
// not entry 0.
constexpr const char* kAtomSymbolsDoc =
    "Optional atom-indexed output symbol overrides for fragment serialization.";
constexpr const char* kBondSymbolsDoc =
    "Optional bond-indexed output symbol overrides for fragment serialization.";

// `atoms` has a null where the other plain fields have a default text, so no default is documented
// for it. The nested writer is called `smiles` in Python although the C++ member is `writer`;
// renaming the member does not affect Python code, but renaming the string does.
constexpr OptionField<FragmentSmilesWriteParams> kFragmentFields[] = {
    field<&FragmentSmilesWriteParams::atoms>("atoms", nullptr,
                                             "Zero-based atom indices to include in fragment SMILES output."),
    nested_field<&FragmentSmilesWriteParams::writer>("smiles", "Nested SMILES writer configuration."),
    field<&FragmentSmilesWriteParams::bonds>("bonds", "None", kBondsDoc),
    field<&FragmentSmilesWriteParams::atom_symbols>("atom_symbols", "None", kAtomSymbolsDoc),
    field<&FragmentSmilesWriteParams::bond_symbols>("bond_symbols", "None", kBondSymbolsDoc),
};

// Mirrors kFragmentFields, except that `writer` holds CXSMILES options and is called `cx`. Those
// options nest the SMILES ones in turn, so from Python the kekule setting is reached as
// params.cx.smiles.kekule.
constexpr OptionField<FragmentCxSmilesWriteParams> kFragmentCxFields[] = {
    field<&FragmentCxSmilesWriteParams::atoms>(
        "atoms", nullptr, "Zero-based atom indices to include in fragment CXSMILES output."),
    nested_field<&FragmentCxSmilesWriteParams::writer>("cx", "Nested CXSMILES writer configuration."),
    field<&FragmentCxSmilesWriteParams::bonds>("bonds", "None", kBondsDoc),
    field<&FragmentCxSmilesWriteParams::atom_symbols>("atom_symbols", "None", kAtomSymbolsDoc),
    field<&FragmentCxSmilesWriteParams::bond_symbols>("bond_symbols", "None", kBondSymbolsDoc),
};

// Adds the role and feature that the two selector classes share. It takes the spec by value and
// returns it, so that a const spec can be completed within its own initialiser.
ClassSpec selector_spec(ClassSpec spec) {
  spec.role = ClassRole::ParameterSelector;
  spec.feature = "cap-smiles";
  return spec;
}

}  // namespace

// option_class receives the field table as a template argument, which is possible because the
// table is constexpr. The feature name given last is the same for all classes defined below.
ClassSlot Class<SmilesParseParams>::slot;
const ClassSpec Class<SmilesParseParams>::spec = option_class<SmilesParseParams, kParseFields>(
    "Writable configuration for SMILES parsing.\n\nSet fields in the constructor or assign them afterward. "
    "Omitted "
    "values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
    "unchanged.",
    "cap-smiles");

// The same struct is also nested in the CXSMILES and fragment options, so an option added to
// kWriteFields becomes reachable through those as well.
ClassSlot Class<SmilesWriteParams>::slot;
const ClassSpec Class<SmilesWriteParams>::spec = option_class<SmilesWriteParams, kWriteFields>(
    "Writable configuration for SMILES serialization.\n\nSet fields in the constructor or assign them "
    "afterward. "
    "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
    "unchanged.",
    "cap-smiles");

// A type of its own and not SmilesWriteParams, so an option that is missing from kRandomFields is
// not offered for random output at all.
ClassSlot Class<RandomSmilesWriteParams>::slot;
const ClassSpec Class<RandomSmilesWriteParams>::spec = option_class<RandomSmilesWriteParams, kRandomFields>(
    "Source options accepted by the random-SMILES vector writer.", "cap-smiles");

// The mask is a value with methods, constants and operators and not a set of options, so it is
// built with class_spec. The empty argument stands between the methods and the class attributes;
// mixing up the positions would put a table in the wrong role.
ClassSlot Class<CxSmilesFields>::slot;
const ClassSpec Class<CxSmilesFields>::spec =
    selector_spec(class_spec<CxSmilesFields>("Bit mask selecting CXSMILES/CXSMARTS annotation fields. "
                                             "Combine flags with bitwise OR; coordinate fields use "
                                             "explicit coordinate selection.",
                                             kFieldsMethods, {}, kFieldsMembers, kFieldsSlots));

// Methods and slots come from the CoordinateSelectionClass template, instantiated for this type,
// so a change to them is made in that template and not here.
ClassSlot Class<CxCoordinateSelection>::slot;
const ClassSpec Class<CxCoordinateSelection>::spec = selector_spec(
    class_spec<CxCoordinateSelection>("Selects which stored coordinate set a CXSMILES export uses.",
                                      CoordinateSelectionClass<CxCoordinateSelection>::kMethods, {}, {},
                                      CoordinateSelectionClass<CxCoordinateSelection>::kSlots));

// Its three fields are all nested objects: the SMILES options, the annotation mask and the
// coordinate choice. The last two have classes of their own, defined above, which Python code
// needs in order to build values for them.
ClassSlot Class<CxSmilesWriteParams>::slot;
const ClassSpec Class<CxSmilesWriteParams>::spec = option_class<CxSmilesWriteParams, kCxFields>(
    "Writable configuration for CXSMILES serialization.\n\nSet fields in the constructor or assign them "
    "afterward. "
    "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
    "unchanged.",
    "cap-smiles");

// Holds the atom selection together with the writer options, which is why the method that takes it
// has no separate atoms argument.
ClassSlot Class<FragmentSmilesWriteParams>::slot;
const ClassSpec Class<FragmentSmilesWriteParams>::spec =
    option_class<FragmentSmilesWriteParams, kFragmentFields>(
        "Original-index fragment selection; symbol arrays are indexed by the full molecule.", "cap-smiles");

// Kept apart from the plain fragment options because its nested writer has another type; the
// remaining fields have the same names and, but for `atoms`, the same docs.
ClassSlot Class<FragmentCxSmilesWriteParams>::slot;
const ClassSpec Class<FragmentCxSmilesWriteParams>::spec =
    option_class<FragmentCxSmilesWriteParams, kFragmentCxFields>(
        "Fragment selection with explicit CX fields and dimension-scoped coordinates.", "cap-smiles");

// Adds the six classes in turn and stops at the first that fails, since `||` skips the rest. It
// then returns -1, the usual sign that an exception stopped the set-up; classes added before the
// failure are not taken back here. The field types come before the options that nest them.
// SmilesParseParams and SmilesWriteParams are not added by this function, though their specs are
// defined above.
int register_cxsmiles_writing(PyObject* module) {
  if (add_class<smiles::CxSmilesFields>(module) < 0 || add_class<smiles::CxCoordinateSelection>(module) < 0 ||
      add_class<smiles::CxSmilesWriteParams>(module) < 0 ||
      add_class<smiles::RandomSmilesWriteParams>(module) < 0 ||
      add_class<smiles::FragmentSmilesWriteParams>(module) < 0 ||
      add_class<smiles::FragmentCxSmilesWriteParams>(module) < 0) {
    return -1;
  }
  return 0;
}

}  // namespace brevantis::py
