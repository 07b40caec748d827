// SMILES parse and write options.

#include "python/classes.hpp"
#include "python/options.hpp"

namespace brevantis::py {
namespace {

using smiles::SmilesParseParams;
using smiles::SmilesWriteParams;

// Ties the parse and write settings for SMILES text to two writable Python classes. Two constexpr
// tables pair a member of the native struct with its Python name, the text of its default and its
// doc string. Each table is then a template argument of option_class, which returns the ClassSpec
// for that struct. The default is plain text next to a member pointer, so it must be kept in step
// with the initializer in the struct by hand.
constexpr OptionField<SmilesParseParams> kParseFields[] = {
    field<&SmilesParseParams::sanitize>(
        "sanitize", "True",
        "Apply to a new molecule and return the result: perform the selected chemical sanitization stages. The "
        "source molecule is unchanged."),
    field<&SmilesParseParams::allow_cxsmiles>("allow_cxsmiles", "True",
                                              "Whether a CX extension following the graph notation is parsed."),
    field<&SmilesParseParams::strict_cxsmiles>("strict_cxsmiles", "True",
                                               "Whether malformed CX extension data is rejected."),
    field<&SmilesParseParams::parse_name>("parse_name", "True",
                                          "Whether trailing text is interpreted as the molecule/query name."),
    field<&SmilesParseParams::remove_hs>("remove_hs", "True",
                                         "Whether removable explicit hydrogens are removed during input conversion."),
    field<&SmilesParseParams::skip_cleanup>("skip_cleanup", "False", "Whether parser post-processing is skipped."),
    field<&SmilesParseParams::debug_parse>("debug_parse", "False", "Parser debug-output level."),
    field<&SmilesParseParams::replacements>("replacements", "None", "Text substitutions applied before parsing."),
};

// None for rooted_at_atom is a state of its own, so the number 0 cannot stand for an unset root.
// The row order here does not affect which member a row reaches, as the member pointer decides
// that.
constexpr OptionField<SmilesWriteParams> kWriteFields[] = {
    field<&SmilesWriteParams::isomeric_smiles>(
        "isomeric_smiles", "True", "Whether isotope and stereochemical information is included in the output notation."),
    field<&SmilesWriteParams::kekule>("kekule", "False",
                                      "Whether aromatic systems are written with explicit single/double bonds."),
    field<&SmilesWriteParams::canonical>("canonical", "True", "Whether canonical atom traversal is used for output."),
    field<&SmilesWriteParams::clean_stereo>(
        "clean_stereo", "True", "Whether invalid stereochemical annotations are cleaned before SMILES output."),
    field<&SmilesWriteParams::rooted_at_atom>(
        "rooted_at_atom", "None", "Atom index at which output traversal starts, or None for the default traversal."),
    field<&SmilesWriteParams::all_bonds_explicit>(
        "all_bonds_explicit", "False", "Whether all bonds, including single bonds, have explicit output symbols."),
    field<&SmilesWriteParams::all_hydrogens_explicit>("all_hydrogens_explicit", "False",
                                                      "Whether hydrogen counts are written explicitly on every atom."),
    field<&SmilesWriteParams::include_dative_bonds>(
        "include_dative_bonds", "True", "Whether dative bonds are included in the requested graph operation/output."),
    field<&SmilesWriteParams::ignore_atom_map_numbers>("ignore_atom_map_numbers", "False",
                                                       "Whether atom-map numbers are excluded from canonical ranking."),
};

}  // namespace

ClassSlot Class<SmilesParseParams>::slot;
// kParseFields can be a template argument because it is a constexpr array with static storage; a
// local table could not be used in this way. A field that is added to the struct but not to the
// table does not become part of this spec.
const ClassSpec Class<SmilesParseParams>::spec = option_class<SmilesParseParams, kParseFields>(
    "Writable configuration for SMILES parsing.\n\nSet fields in the constructor or assign them afterward. Omitted "
    "values use the\ndocumented constructor defaults; invalid assignments leave the previous value unchanged.");

ClassSlot Class<SmilesWriteParams>::slot;
// The struct and the table must belong together: kWriteFields has rows typed for
// SmilesWriteParams, so passing the parse table here would not compile.
const ClassSpec Class<SmilesWriteParams>::spec = option_class<SmilesWriteParams, kWriteFields>(
    "Writable configuration for SMILES serialization.\n\nSet fields in the constructor or assign them afterward. "
    "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the previous value "
    "unchanged.");

}  // namespace brevantis::py
