// Secondary-structure and residue annotations from Python: helices, sheets
// with their strands, cis-peptides and modified residues, and the
// BioStructure members that hand them out.

#include "python/binding/enums.hpp"
#include "python/bio/metadata_classes.hpp"
#include "python/bio/record_fields.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {
namespace bio_binding {
namespace {

using ::brevantis::bio::BioCisPep;
using ::brevantis::bio::BioHelix;
using ::brevantis::bio::BioModRes;
using ::brevantis::bio::BioSheet;
using ::brevantis::bio::BioStrand;
using ::brevantis::bio::BioStructure;

// One docstring shared by the sheet and strand tables below. It has to be defined before the first
// table that uses it and is undefined after the last one, so the name is not left defined for the
// rest of the file.
#define BV_DOC_NAME "Stored name of this value."

// Each row ties a Python attribute name to a C++ member through a member pointer, so renaming a
// struct field breaks the build here, while the string is what Python code depends on.
constexpr GetSetEntry kHelixGetSet[] = {
    field_getter<&BioHelix::start>("start",
                                   "Return the structural atom address marking the helix beginning."),
    field_getter<&BioHelix::end>("end", "Return the structural atom address marking the helix end."),
    field_getter<&BioHelix::pdb_helix_class>("pdb_helix_class", "PDB helix-class designation."),
    field_getter<&BioHelix::length>("length", "Return the source-reported helix length."),
};

constexpr GetSetEntry kSheetGetSet[] = {
    field_getter<&BioSheet::name>("name", BV_DOC_NAME),
    field_getter<&BioSheet::strands>("strands", "Sheet strand annotations in source order."),
};

// The hbond_atom2 row stands before hbond_atom1. Attributes are found by name, so row order does
// not change what each one returns, but the name and the member pointer within a row must stay
// paired.
constexpr GetSetEntry kStrandGetSet[] = {
    field_getter<&BioStrand::start>("start",
                                    "Return the structural atom address marking the strand beginning."),
    field_getter<&BioStrand::end>("end", "Return the structural atom address marking the strand end."),
    field_getter<&BioStrand::hbond_atom2>("hbond_atom2",
                                          "Structural address of the second sheet hydrogen-bond atom."),
    field_getter<&BioStrand::hbond_atom1>("hbond_atom1",
                                          "Structural address of the first sheet hydrogen-bond atom."),
    field_getter<&BioStrand::sense>(
        "sense", "Strand orientation relative to the previous strand as encoded by the source."),
    field_getter<&BioStrand::name>("name", BV_DOC_NAME),
};

constexpr GetSetEntry kCisPepGetSet[] = {
    field_getter<&BioCisPep::partner_c>("partner_c",
                                        "Structural address of the peptide carbonyl-carbon partner."),
    field_getter<&BioCisPep::partner_n>("partner_n", "Structural address of the peptide nitrogen partner."),
    field_getter<&BioCisPep::model_num>("model_num", "Source model number associated with this annotation."),
    field_getter<&BioCisPep::only_altloc>(
        "only_altloc",
        "Alternate-location byte restricting this annotation, or the source unspecified sentinel."),
    field_getter<&BioCisPep::reported_angle>(
        "reported_angle", "Cis-peptide angle in degrees reported by the source structure."),
};

// The chain name is held in a type of its own, so a member pointer would not give a plain string.
// This adapter turns it into a std::string that the result owns.
std::string modres_chain(const BioModRes& self) { return self.chain_name.as_str(); }
constexpr GetSetEntry kModResGetSet[] = {
    getter<modres_chain>("chain_name", "Chain name recorded by the source structural address."),
    field_getter<&BioModRes::res_id>("res_id", "Structural residue address of the modified residue."),
    field_getter<&BioModRes::parent_comp_id>(
        "parent_comp_id", "Chemical component identifier of the unmodified parent residue."),
    field_getter<&BioModRes::mod_id>("mod_id", "Identifier of the residue modification."),
    field_getter<&BioModRes::details>("details", "Source-provided annotation detail text."),
};

#undef BV_DOC_NAME

// Returning by value gives the converter its own vector, from which it builds a new Python list.
// Appending to or clearing that list leaves the structure unchanged, and a structure with no
// helices gives an empty list, not None. The three functions after this one work the same way.
std::vector<BioHelix> helices(const BioStructure& self) { return self.helices(); }
std::vector<BioSheet> sheets(const BioStructure& self) { return self.sheets(); }
std::vector<BioCisPep> cispeps(const BioStructure& self) { return self.cispeps(); }
std::vector<BioModRes> mod_residues(const BioStructure& self) { return self.mod_residues(); }

// These descriptions are used as template arguments of method<> below, so they have to stay
// constexpr.
constexpr auto kHelices = def<helices>("helices", "Secondary-structure helix annotations.");
constexpr auto kSheets = def<sheets>("sheets", "Secondary-structure sheet annotations.");
constexpr auto kCisPeps = def<cispeps>("cispeps", "Stored cis-peptide annotations in source order.");
constexpr auto kModResidues =
    def<mod_residues>("mod_residues", "Modified-residue annotations in source order.");
constexpr MethodEntry kAnnotationMethods[] = {method<kHelices>(), method<kSheets>(), method<kCisPeps>(),
                                              method<kModResidues>()};

}  // namespace

// The span only views the array, which has static storage and so stays valid for the whole run. A
// const object at namespace scope is local to its file unless an earlier declaration says extern,
// so that declaration must be visible before this line for other files to link to it.
const std::span<const MethodEntry> kStructureAnnotationMethods = kAnnotationMethods;

}  // namespace bio_binding

// The type and table names are passed bare although they live in bio_binding and this line stands
// outside it, so the macro supplies the qualification. A table moved to another namespace would no
// longer be found.
BV_BIO_RECORD_CLASS(BioHelix, "Helix endpoints and reported classification from PDB/mmCIF metadata.",
                    kHelixGetSet);
BV_BIO_RECORD_CLASS(BioSheet, "A sheet containing strands in source order.", kSheetGetSet);
// Strands reach Python inside a sheet's strands, yet they need a class of their own because each
// list element is converted separately.
BV_BIO_RECORD_CLASS(BioStrand, "One ordered strand and its source endpoint/hydrogen-bond addresses.",
                    kStrandGetSet);
BV_BIO_RECORD_CLASS(BioCisPep, "Cis-peptide relationship retained from PDBx/mmCIF metadata.", kCisPepGetSet);
BV_BIO_RECORD_CLASS(BioModRes, "Modified-residue metadata retained from the ``ModRes`` value.",
                    kModResGetSet);

}  // namespace brevantis::py
