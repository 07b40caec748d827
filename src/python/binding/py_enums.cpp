/*
 * Builds the Python enumerations and lookup maps for chemistry and structure codes from constant
 * tables, and converts between native codes and their members. One routine turns a table into an
 * enum class, and the add functions place the classes in the module being set up. The conversions
 * go the other way: they import the module by name and fetch the class on each call, so they work
 * once the class has been added. Failures follow the Python C API: a null pointer, -1 or false,
 * with the Python error left set by the failing call.
 */
#include "python/binding/py_enums.hpp"
#include "model/codes.hpp"
#include "python/binding/enums.hpp"
#include "python/errors/errors.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace brevantis::py {
namespace {

// Selects the class that is called to make the enumeration. IntEnum uses the standard
// enum.IntEnum. StrEnum uses plain enum.Enum with type=str, so members are str instances that
// compare equal to their text.
enum class Base : uint8_t { IntEnum, StrEnum };
// Where `__module__` comes from: the `module` keyword at creation, or set
// right after it.
enum class ModuleBy : uint8_t { Keyword, After };
// Which of `str`'s methods replace the enum module's.
enum class StrForm : uint8_t { Enum, Str, StrAndFormat };

// One table row. The spec's base decides which of value and text is read: a str-valued row carries
// 0 as an unread value, and an integer row carries a null text.
struct Member {
  const char* name;
  int64_t value;     // IntEnum
  const char* text;  // str-valued
};

// Describes one class for build_enum. The members span owns nothing, so the rows and the strings
// they point to must stay alive until build_enum returns; the constant tables do this by
// themselves, and add_residue_codes keeps local vectors for it.
struct PyEnumSpec {
  const char* name;
  Base base;
  ModuleBy module_by;
  StrForm str_form;
  std::span<const Member> members;
  const char* doc;
  // Members given as (name, value) pairs rather than a mapping.
  bool as_pairs = false;
};

// Values are written out because the class is later called with a native code to find the member,
// so each number has to equal the model's code. With this table code 4 becomes SP3, while SP2D
// comes after it as 5.
constexpr Member kHybridizationMembers[] = {
    {"UNSPECIFIED", 0, nullptr}, {"S", 1, nullptr},     {"SP", 2, nullptr},
    {"SP2", 3, nullptr},         {"SP3", 4, nullptr},   {"SP2D", 5, nullptr},
    {"SP3D", 6, nullptr},        {"SP3D2", 7, nullptr}, {"OTHER", 8, nullptr}};
// AROMATIC is 12 and ZERO is 21, so the numbers are codes and not bond multiplicities: ONEANDAHALF
// is 7, after HEXTUPLE at 6. Renumbering a row changes which member a native code turns into.
constexpr Member kBondOrderMembers[] = {
    {"UNSPECIFIED", 0, nullptr},   {"SINGLE", 1, nullptr},        {"DOUBLE", 2, nullptr},
    {"TRIPLE", 3, nullptr},        {"QUADRUPLE", 4, nullptr},     {"QUINTUPLE", 5, nullptr},
    {"HEXTUPLE", 6, nullptr},      {"ONEANDAHALF", 7, nullptr},   {"TWOANDAHALF", 8, nullptr},
    {"THREEANDAHALF", 9, nullptr}, {"FOURANDAHALF", 10, nullptr}, {"FIVEANDAHALF", 11, nullptr},
    {"AROMATIC", 12, nullptr},     {"IONIC", 13, nullptr},        {"HYDROGEN", 14, nullptr},
    {"THREECENTER", 15, nullptr},  {"DATIVEONE", 16, nullptr},    {"DATIVE", 17, nullptr},
    {"DATIVEL", 18, nullptr},      {"DATIVER", 19, nullptr},      {"OTHER", 20, nullptr},
    {"ZERO", 21, nullptr}};
// Names keep their CHI_ prefix, and text lookup needs it too: extract_enum_argument accepts
// "chi_other" for 3, not "other".
constexpr Member kChiralTagMembers[] = {
    {"CHI_UNSPECIFIED", 0, nullptr},     {"CHI_TETRAHEDRAL_CW", 1, nullptr},
    {"CHI_TETRAHEDRAL_CCW", 2, nullptr}, {"CHI_OTHER", 3, nullptr},
    {"CHI_TETRAHEDRAL", 4, nullptr},     {"CHI_ALLENE", 5, nullptr},
    {"CHI_SQUAREPLANAR", 6, nullptr},    {"CHI_TRIGONALBIPYRAMIDAL", 7, nullptr},
    {"CHI_OCTAHEDRAL", 8, nullptr}};
constexpr Member kBondDirectionMembers[] = {{"NONE", 0, nullptr},       {"BEGINWEDGE", 1, nullptr},
                                            {"BEGINDASH", 2, nullptr},  {"ENDDOWNRIGHT", 3, nullptr},
                                            {"ENDUPRIGHT", 4, nullptr}, {"EITHERDOUBLE", 5, nullptr},
                                            {"UNKNOWN", 6, nullptr}};
// Z/E and cis/trans are separate members with separate codes: STEREOZ is 2 and STEREOCIS is 4, so
// comparing one with the other is false.
constexpr Member kBondStereoMembers[] = {{"STEREONONE", 0, nullptr},    {"STEREOANY", 1, nullptr},
                                         {"STEREOZ", 2, nullptr},       {"STEREOE", 3, nullptr},
                                         {"STEREOCIS", 4, nullptr},     {"STEREOTRANS", 5, nullptr},
                                         {"STEREOATROPCW", 6, nullptr}, {"STEREOATROPCCW", 7, nullptr}};
// In the order of the native CIP label codes 0-11.
constexpr Member kCipMembers[] = {{"R", 0, "R"}, {"S", 0, "S"}, {"r", 0, "r"}, {"s", 0, "s"},
                                  {"E", 0, "E"}, {"Z", 0, "Z"}, {"e", 0, "e"}, {"z", 0, "z"},
                                  {"M", 0, "M"}, {"P", 0, "P"}, {"m", 0, "m"}, {"p", 0, "p"}};

// The class names here are also lookup keys. cip_descriptor_to_enum, for one, asks the module for
// "CipDescriptor", so a rename has to be made in both places. CipDescriptor keeps the enum
// module's str(), which gives "CipDescriptor.R", although the member itself equals "R".
constexpr PyEnumSpec kAtomBondEnums[] = {
    {"Hybridization", Base::IntEnum, ModuleBy::Keyword, StrForm::Enum, kHybridizationMembers,
     "Assigned atomic orbital hybridization, including unspecified and other states."},
    {"BondOrder", Base::IntEnum, ModuleBy::Keyword, StrForm::Enum, kBondOrderMembers,
     "Chemical bond order, including aromatic, dative and zero-order bonds."},
    {"ChiralTag", Base::IntEnum, ModuleBy::Keyword, StrForm::Enum, kChiralTagMembers,
     "Local atom chirality annotation; this is not an assigned CIP descriptor."},
    {"BondDirection", Base::IntEnum, ModuleBy::Keyword, StrForm::Enum, kBondDirectionMembers,
     "Directional bond annotation used by wedge, dash and double-bond notation."},
    {"BondStereo", Base::IntEnum, ModuleBy::Keyword, StrForm::Enum, kBondStereoMembers,
     "Stored bond stereochemistry, including cis/trans, E/Z and atropisomeric states."},
    {"CipDescriptor", Base::StrEnum, ModuleBy::Keyword, StrForm::Enum, kCipMembers,
     "CIP stereochemical descriptor; values preserve upper/lower-case distinctions such as R versus r."},
};

// Potential-stereo members are named by their value in upper case.
constexpr Member kPotentialTypeMembers[] = {{"ATOM_TETRAHEDRAL", 0, "atom_tetrahedral"},
                                            {"ATOM_SQUAREPLANAR", 0, "atom_squareplanar"},
                                            {"ATOM_TRIGONALBIPYRAMIDAL", 0, "atom_trigonalbipyramidal"},
                                            {"ATOM_OCTAHEDRAL", 0, "atom_octahedral"},
                                            {"BOND_DOUBLE", 0, "bond_double"},
                                            {"BOND_CUMULENE_EVEN", 0, "bond_cumulene_even"},
                                            {"BOND_ATROPISOMER", 0, "bond_atropisomer"}};
// UNSPECIFIED and UNKNOWN are distinct states with distinct texts, so neither can stand in for the
// other in a lookup by value.
constexpr Member kPotentialSpecifiedMembers[] = {
    {"UNSPECIFIED", 0, "unspecified"}, {"SPECIFIED", 0, "specified"}, {"UNKNOWN", 0, "unknown"}};
// The lower-case text is the value, so calling the class with "bond_cis" finds BOND_CIS, while
// calling it with "BOND_CIS" raises ValueError.
constexpr Member kPotentialDescriptorMembers[] = {
    {"NONE", 0, "none"},
    {"TETRAHEDRAL_CLOCKWISE", 0, "tetrahedral_clockwise"},
    {"TETRAHEDRAL_COUNTERCLOCKWISE", 0, "tetrahedral_counterclockwise"},
    {"BOND_CIS", 0, "bond_cis"},
    {"BOND_TRANS", 0, "bond_trans"},
    {"BOND_ATROP_CW", 0, "bond_atrop_cw"},
    {"BOND_ATROP_CCW", 0, "bond_atrop_ccw"}};

// StrAndFormat makes both str() and format() of a member give the bare text, so an f-string shows
// "bond_cis" and not the class and member name.
constexpr PyEnumSpec kPotentialStereoEnums[] = {
    {"PotentialStereoType", Base::StrEnum, ModuleBy::Keyword, StrForm::StrAndFormat, kPotentialTypeMembers,
     "Type of a potential stereocenter, distinguishing atom geometries from double, cumulene and "
     "atropisomeric "
     "bonds."},
    {"PotentialStereoSpecified", Base::StrEnum, ModuleBy::Keyword, StrForm::StrAndFormat,
     kPotentialSpecifiedMembers,
     "Whether potential stereochemistry is unspecified, specified or explicitly unknown."},
    {"PotentialStereoDescriptor", Base::StrEnum, ModuleBy::Keyword, StrForm::StrAndFormat,
     kPotentialDescriptorMembers,
     "Perceived local stereo orientation, including tetrahedral handedness, cis/trans and atropisomeric "
     "directions."},
};

// The structure enumerations' members are their variant names.
constexpr Member kBioCalcFlagMembers[] = {{"NotSet", 0, "NotSet"},
                                          {"NoHydrogen", 0, "NoHydrogen"},
                                          {"Determined", 0, "Determined"},
                                          {"Calculated", 0, "Calculated"},
                                          {"Dummy", 0, "Dummy"}};
// Name and value are the same text in these structure tables, so lookup by attribute and lookup by
// value take the same spelling, including its case.
constexpr Member kEntityKindMembers[] = {{"Unknown", 0, "Unknown"},
                                         {"Polymer", 0, "Polymer"},
                                         {"NonPolymer", 0, "NonPolymer"},
                                         {"Branched", 0, "Branched"},
                                         {"Water", 0, "Water"}};
constexpr Member kPolymerKindMembers[] = {{"Unknown", 0, "Unknown"},
                                          {"PeptideL", 0, "PeptideL"},
                                          {"PeptideD", 0, "PeptideD"},
                                          {"Dna", 0, "Dna"},
                                          {"Rna", 0, "Rna"},
                                          {"DnaRnaHybrid", 0, "DnaRnaHybrid"},
                                          {"SaccharideD", 0, "SaccharideD"},
                                          {"SaccharideL", 0, "SaccharideL"},
                                          {"Pna", 0, "Pna"},
                                          {"CyclicPseudoPeptide", 0, "CyclicPseudoPeptide"},
                                          {"Other", 0, "Other"}};
constexpr Member kResidueKindMembers[] = {
    {"AminoAcid", 0, "AminoAcid"},   {"Dna", 0, "Dna"},        {"Rna", 0, "Rna"},
    {"Saccharide", 0, "Saccharide"}, {"Water", 0, "Water"},    {"Buffer", 0, "Buffer"},
    {"Ligand", 0, "Ligand"},         {"Unknown", 0, "Unknown"}};
constexpr Member kChainKindMembers[] = {{"Protein", 0, "Protein"},
                                        {"Dna", 0, "Dna"},
                                        {"Rna", 0, "Rna"},
                                        {"ProteinDnaComplex", 0, "ProteinDnaComplex"},
                                        {"ProteinRnaComplex", 0, "ProteinRnaComplex"},
                                        {"LigandOnly", 0, "LigandOnly"},
                                        {"WaterOnly", 0, "WaterOnly"},
                                        {"Mixed", 0, "Mixed"},
                                        {"Unknown", 0, "Unknown"}};
// These members are integers, unlike the other structure enumerations. Unknown is 0 and Detect is
// 1, so a zero code means Unknown and does not ask for recognition.
constexpr Member kBioCoordinateFormatMembers[] = {{"Unknown", 0, nullptr}, {"Detect", 1, nullptr},
                                                  {"Pdb", 2, nullptr},     {"Mmcif", 3, nullptr},
                                                  {"Mmjson", 4, nullptr},  {"ChemComp", 5, nullptr}};

// The members are real strings, so members of different classes with the same text compare equal:
// PolymerKind.Dna == ResidueKind.Dna is true. Code that must tell the classes apart has to check
// the type as well.
constexpr PyEnumSpec kBioEnums[] = {
    {"BioCalcFlag", Base::StrEnum, ModuleBy::Keyword, StrForm::Str, kBioCalcFlagMembers,
     "Origin/classification of a structural atom site, including determined, calculated and dummy "
     "positions."},
    {"EntityKind", Base::StrEnum, ModuleBy::Keyword, StrForm::Str, kEntityKindMembers,
     "Biological entity classification: polymer, non-polymer, branched, water or unknown."},
    {"PolymerKind", Base::StrEnum, ModuleBy::Keyword, StrForm::Str, kPolymerKindMembers,
     "Polymer chemistry classification, distinguishing peptide handedness, DNA, RNA, saccharides and other "
     "polymer "
     "types."},
    {"ResidueKind", Base::StrEnum, ModuleBy::Keyword, StrForm::Str, kResidueKindMembers,
     "Structural residue classification, including amino acids, nucleotides, saccharides, water, buffers and "
     "ligands."},
    {"ChainKind", Base::StrEnum, ModuleBy::Keyword, StrForm::Str, kChainKindMembers,
     "Structural chain classification based on its residue composition, including protein, nucleic acids, "
     "ligands, "
     "water and mixed chains."},
};

// A table of one entry, so that this class goes through add_enums like the others while being
// added by a function of its own.
constexpr PyEnumSpec kBioCoordinateFormatEnum[] = {
    {"BioCoordinateFormat", Base::IntEnum, ModuleBy::After, StrForm::Enum, kBioCoordinateFormatMembers,
     "Biological coordinate input format. Detect selects format recognition; explicit values select PDB, "
     "mmCIF, "
     "mmJSON or chemical-component input."},
};

// The residue names of the built-in residue dictionary, in dictionary order
// (the last entry, with the empty name, is the unknown residue).
constexpr const char* kResidueNames[] = {
    "ALA", "ARG", "ASN", "ABA", "ASP", "ASX", "CYS", "CSH", "GLN", "GLU", "GLX", "GLY", "HIS", "ILE", "LEU",
    "LYS", "MET", "MSE", "ORN", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "UNK", "VAL", "SEC", "PYL", "SEP",
    "TPO", "PCA", "CSO", "PTR", "KCX", "CSD", "LLP", "CME", "MLY", "DAL", "TYS", "OCS", "M3L", "FME", "ALY",
    "HYP", "CAS", "CRO", "CSX", "DPR", "DGL", "DVA", "CSS", "DPN", "DSN", "DLE", "HIC", "NLE", "MVA", "MLZ",
    "CR2", "SAR", "DAR", "DLY", "YCM", "NRQ", "CGU", "0TD", "MLE", "DAS", "DTR", "CXM", "TPQ", "DCY", "DSG",
    "DTY", "DHI", "MEN", "DTH", "SAC", "DGN", "AIB", "SMC", "IAS", "CIR", "BMT", "DIL", "FGA", "PHI", "CRQ",
    "SME", "GHP", "MHO", "NEP", "TRQ", "TOX", "ALC", "3FG", "SCH", "MDO", "MAA", "GYS", "MK8", "CR8", "KPI",
    "SCY", "DHA", "OMY", "CAF", "0AF", "SNN", "MHS", "MLU", "SNC", "PHD", "B3E", "MEA", "MED", "OAS", "GL3",
    "FVA", "PHL", "CRF", "OMZ", "BFD", "MEQ", "DAB", "AGM", "PSU", "5MU", "7MG", "OMG", "UR3", "OMC", "2MG",
    "H2U", "4SU", "OMU", "4OC", "MA6", "M2G", "1MA", "6MZ", "CCC", "2MA", "1MG", "5BU", "MIA", "DOC", "8OG",
    "5CM", "3DR", "BRU", "CBR", "HOH", "DOD", "HEM", "SO4", "GOL", "EDO", "NAG", "PO4", "ACT", "PEG", "MAN",
    "FAD", "BMA", "ADP", "DMS", "ACE", "NH2", "MPD", "MES", "NAD", "NAP", "TRS", "ATP", "PG4", "GDP", "FUC",
    "FMT", "GAL", "PGE", "FMN", "PLP", "EPE", "SF4", "BME", "CIT", "BE7", "MRD", "MHA", "BU3", "PGO", "BU2",
    "PDO", "BU1", "PG6", "1BO", "PE7", "PG5", "TFP", "DHD", "PEU", "TAU", "SBT", "SAL", "IOH", "IPA", "PIG",
    "B3P", "BTB", "NHE", "C8E", "OTE", "PE4", "XPE", "PE8", "P33", "N8E", "2OS", "1PS", "CPS", "DMX", "MPO",
    "GCD", "DXG", "CM5", "ACA", "ACN", "CCN", "GLC", "DR6", "NH4", "AZI", "BNG", "BOG", "BGC", "BCN", "BRO",
    "CAC", "CBX", "ACY", "CBM", "CLO", "3CO", "NCO", "CU1", "CYN", "MA4", "TAR", "GLO", "MTL", "SOR", "DMU",
    "DDQ", "DMF", "DIO", "DOX", "12P", "SDS", "LMT", "EOH", "EEE", "EGL", "FLO", "TRT", "FCY", "FRU", "GBL",
    "GPX", "HTO", "HTG", "B7G", "C10", "16D", "HEZ", "IOD", "IDO", "ICI", "ICT", "TLA", "LAT", "LBT", "LDA",
    "MN3", "MRY", "MOH", "BEQ", "C15", "MG8", "POL", "NO3", "JEF", "P4C", "CE1", "DIA", "CXE", "IPH", "PIN",
    "15P", "CRY", "PGR", "PGQ", "SPD", "SPK", "SPM", "SUC", "TBU", "TMA", "TEP", "SCN", "TRE", "ETF", "144",
    "UMQ", "URE", "YT3", "ZN2", "FE2", "3NI", "SIA", "XYP", "A2G", "GLA", "NDG", "NGA", "A",   "C",   "G",
    "I",   "U",   "N",   "F",   "K",   "DA",  "DC",  "DG",  "DI",  "DT",  "DU",  "DN",  "AG",  "AL",  "BA",
    "BR",  "CA",  "CD",  "CL",  "CM",  "CN",  "CO",  "CS",  "CU",  "FE",  "HG",  "LI",  "MG",  "MN",  "NA",
    "NI",  "NO",  "PB",  "RB",  "SR",  "Y1",  "ZN",  "",
};

// Further names that resolve to a dictionary residue.
constexpr std::pair<const char*, const char*> kResidueAliases[] = {
    {"TRY", "TRP"}, {"WAT", "HOH"}, {"H2O", "HOH"}, {"+A", "DA"}, {"+C", "DC"},
    {"+G", "DG"},   {"+I", "DI"},   {"+T", "DT"},   {"+U", "DU"}, {"+N", "DN"}};

// The member name of a residue code: its residue name, with "R" in front of
// a leading digit; UNKNOWN for the empty name.
std::string residue_member_name(std::string_view residue) {
  // The residue "UNK" is an entry of its own and keeps the member name UNK; UNKNOWN belongs to the
  // empty name alone.
  if (residue.empty()) return "UNKNOWN";
  // A Python attribute name can't start with a digit, so "5MU" becomes R5MU and can be written as
  // ResidueCode.R5MU. The map built in add_residue_codes still uses "5MU" as its key.
  if (residue.front() >= '0' && residue.front() <= '9') return "R" + std::string(residue);
  return std::string(residue);
}

// The codes run from 0 to 11 without a gap, and residue_info_kind_from_code tests exactly that
// range. A new row needs the limit there raised with it.
constexpr Member kResidueInfoKindMembers[] = {
    {"UNKNOWN", 0, nullptr}, {"AA", 1, nullptr},  {"AAD", 2, nullptr},  {"PAA", 3, nullptr},
    {"MAA", 4, nullptr},     {"RNA", 5, nullptr}, {"DNA", 6, nullptr},  {"BUF", 7, nullptr},
    {"HOH", 8, nullptr},     {"PYR", 9, nullptr}, {"KET", 10, nullptr}, {"ELS", 11, nullptr}};
constexpr PyEnumSpec kResidueInfoKindSpec = {
    "ResidueInfoKind",
    Base::IntEnum,
    ModuleBy::After,
    StrForm::Enum,
    kResidueInfoKindMembers,
    "Chemical classification of a residue dictionary entry, including peptide, nucleic-acid and non-polymer "
    "classes."};

// Values start at 1, so zero names no member and calling the class with 0 raises ValueError.
constexpr Member kBatchErrorModeMembers[] = {{"RAISE", 1, nullptr}, {"KEEP", 2, nullptr}};
constexpr PyEnumSpec kBatchErrorMode = {"BatchErrorMode",
                                        Base::IntEnum,
                                        ModuleBy::After,
                                        StrForm::Enum,
                                        kBatchErrorModeMembers,
                                        "Batch failure policy: RAISE stops with BatchValidationError; KEEP "
                                        "retains failures at their original input "
                                        "positions.",
                                        true};

// Returns a new reference, or null with a Python error set. A str-valued spec must have a text in
// each row, since PyUnicode_FromString reads the pointer without a null test.
PyObject* member_value(const PyEnumSpec& spec, const Member& m) {
  return spec.base == Base::IntEnum ? PyLong_FromLongLong(m.value) : PyUnicode_FromString(m.text);
}

// Builds the class (the procedure every enumeration here shares); a new
// reference.
PyObject* build_enum(const PyEnumSpec& spec) {
  Ref enum_module(PyImport_ImportModule("enum"));
  if (!enum_module) return nullptr;
  // Both string and plain enumerations would start from Enum; the str part is added further down
  // through the type keyword.
  Ref base(PyObject_GetAttrString(enum_module.get(), spec.base == Base::IntEnum ? "IntEnum" : "Enum"));
  if (!base) return nullptr;
  // The enum call accepts either container. Both keep the table's order, which becomes the
  // iteration order of the class. In the dict form a repeated name would silently keep the later
  // value, so names within a table must be unique.
  Ref members(spec.as_pairs ? PyList_New(0) : PyDict_New());
  if (!members) return nullptr;
  for (const Member& m : spec.members) {
    Ref value(member_value(spec, m));
    if (!value) return nullptr;
    if (spec.as_pairs) {
      // The O format takes a reference of its own, so value still releases the one it holds when
      // the loop body ends.
      Ref pair(Py_BuildValue("(sO)", m.name, value.get()));
      if (!pair || PyList_Append(members.get(), pair.get()) < 0) return nullptr;
    } else if (PyDict_SetItemString(members.get(), m.name, value.get()) < 0) {
      return nullptr;
    }
  }
  Ref kwargs(PyDict_New());
  if (!kwargs) return nullptr;
  // Without this keyword the enum module guesses the module from the calling frame. Pickle finds a
  // class by its module and name, so the name set here or after creation has to be the one the
  // class can be imported from.
  if (spec.module_by == ModuleBy::Keyword) {
    Ref name(PyUnicode_FromString("brevantis"));
    if (!name || PyDict_SetItemString(kwargs.get(), "module", name.get()) < 0) return nullptr;
  }
  // Mixes str into the class, as in Enum("EntityKind", {...}, module="brevantis", type=str).
  // Leaving it out would give members that hold a string but are not strings themselves.
  if (spec.base == Base::StrEnum &&
      PyDict_SetItemString(kwargs.get(), "type", reinterpret_cast<PyObject*>(&PyUnicode_Type)) < 0) {
    return nullptr;
  }
  Ref args(Py_BuildValue("(sO)", spec.name, members.get()));
  if (!args) return nullptr;
  Ref cls(PyObject_Call(base.get(), args.get(), kwargs.get()));
  if (!cls) return nullptr;
  if (spec.module_by == ModuleBy::After) {
    Ref name(PyUnicode_FromString("brevantis"));
    if (!name || PyObject_SetAttrString(cls.get(), "__module__", name.get()) < 0) return nullptr;
  }
  Ref doc(PyUnicode_FromString(spec.doc));
  if (!doc || PyObject_SetAttrString(cls.get(), "__doc__", doc.get()) < 0) return nullptr;
  // Putting str's own methods on the finished class hides those inherited from Enum:
  // str(EntityKind.Water) then gives "Water" instead of "EntityKind.Water". Str replaces __str__
  // alone; StrAndFormat goes on to replace __format__.
  if (spec.str_form != StrForm::Enum) {
    auto* str_type = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    Ref str_fn(PyObject_GetAttrString(str_type, "__str__"));
    if (!str_fn || PyObject_SetAttrString(cls.get(), "__str__", str_fn.get()) < 0) return nullptr;
    if (spec.str_form == StrForm::StrAndFormat) {
      Ref format_fn(PyObject_GetAttrString(str_type, "__format__"));
      if (!format_fn || PyObject_SetAttrString(cls.get(), "__format__", format_fn.get()) < 0) return nullptr;
    }
  }
  // Gives the caller the only reference this function holds. On the earlier error returns the Ref
  // objects drop what was built so far.
  return cls.release();
}

// Stops at the first failure and returns -1. Classes added before that stay in the module, so the
// caller has to treat the whole setup as failed.
int add_enums(PyObject* module, std::span<const PyEnumSpec> specs) {
  for (const PyEnumSpec& spec : specs) {
    if (add_to_module(module, spec.name, build_enum(spec)) < 0) return -1;
  }
  return 0;
}

// A read-only view of `dict` (types.MappingProxyType).
PyObject* read_only(PyObject* dict) {
  // The proxy is a view and not a copy, but it keeps the dict alive. The callers here drop their
  // own reference after building it, which leaves Python code with the read-only side.
  Ref types(PyImport_ImportModule("types"));
  if (!types) return nullptr;
  Ref proxy(PyObject_GetAttrString(types.get(), "MappingProxyType"));
  if (!proxy) return nullptr;
  return PyObject_CallOneArg(proxy.get(), dict);
}

// Name to member for each (key, member name) pair, as a read-only map.
PyObject* member_map(PyObject* cls, std::span<const std::pair<const char*, const char*>> keys) {
  // The second string of each pair is an attribute name on cls, so it must be spelled exactly like
  // a member; a wrong one raises AttributeError and the whole map is dropped.
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [key, member] : keys) {
    Ref m(PyObject_GetAttrString(cls, member));
    if (!m || PyDict_SetItemString(dict.get(), key, m.get()) < 0) return nullptr;
  }
  return read_only(dict.get());
}

// Returns a new reference, or null with the import or attribute error set. Looking the class up
// each time avoids keeping a Python object in static storage.
PyObject* find_class(const char* class_name) {
  Ref module(PyImport_ImportModule("brevantis"));
  if (!module) return nullptr;
  return PyObject_GetAttrString(module.get(), class_name);
}

// The position is the native CIP code and the text is the value passed to CipDescriptor, so the
// order must stay the same as in kCipMembers. Upper and lower case differ: index 0 is "R" and
// index 2 is "r".
constexpr const char* kCipTexts[] = {"R", "S", "r", "s", "E", "Z", "e", "z", "M", "P", "m", "p"};

// Binds a class name into a plain function that takes just a code, the shape needed for
// registration. The parameter is a reference to the name constant because a string literal can't
// be a template argument; the name is read when the function is called.
template <const char* const& ClassName>
PyObject* module_member_of_code(int64_t code) {
  return module_enum_from_int(ClassName, code);
}

// Error fields that hold one of the model's codes reach Python as members of
// the module's class for it.
const bool kCodeMembersRegistered = [] {
  // Runs during static initialisation; the variable exists to trigger it. Only type information
  // and function addresses are passed here, with no Python call, because the class is looked up
  // later, when a code is converted.
  register_enum_members(typeid(model::BondOrder), &module_member_of_code<kBondOrder>);
  register_enum_members(typeid(model::ChiralTag), &module_member_of_code<kChiralTag>);
  register_enum_members(typeid(model::Hybridization), &module_member_of_code<kHybridization>);
  register_enum_members(typeid(model::BondDirection), &module_member_of_code<kBondDirection>);
  register_enum_members(typeid(model::BondStereo), &module_member_of_code<kBondStereo>);
  return true;
}();

}  // namespace

int add_atom_bond_vocabulary(PyObject* module) { return add_enums(module, kAtomBondEnums); }
int add_potential_stereo_vocabulary(PyObject* module) { return add_enums(module, kPotentialStereoEnums); }
int add_biomolecular_vocabulary(PyObject* module) { return add_enums(module, kBioEnums); }
int add_bio_coordinate_format(PyObject* module) { return add_enums(module, kBioCoordinateFormatEnum); }

// ResidueCode and RESIDUE_CODE_MAP (residue name, then each alias, to its
// member).
int add_residue_codes(PyObject* module) {
  // member_names owns the characters that the members rows point to. All names are added before
  // the first c_str() is taken, because a vector that grows moves its strings and can leave such
  // pointers dangling. Both vectors must outlive build_enum.
  std::vector<std::string> member_names;
  std::vector<Member> members;
  member_names.reserve(std::size(kResidueNames));
  for (const char* name : kResidueNames) member_names.push_back(residue_member_name(name));
  // The code of a residue is its index in kResidueNames: ALA is 0, ARG is 1 and LYS is 15.
  // Inserting or reordering names there renumbers the members that follow.
  for (size_t i = 0; i < member_names.size(); ++i) {
    members.push_back({member_names[i].c_str(), static_cast<int64_t>(i), nullptr});
  }
  const PyEnumSpec spec = {"ResidueCode",
                           Base::IntEnum,
                           ModuleBy::After,
                           StrForm::Enum,
                           members,
                           "Residue identities from the built-in chemical dictionary, including amino acids, "
                           "nucleotides, water and non-polymer entries."};
  Ref cls(build_enum(spec));
  if (!cls) return -1;
  Ref dict(PyDict_New());
  if (!dict) return -1;
  // The key is the dictionary's own name and the attribute is the member name, so "5MU" leads to
  // ResidueCode.R5MU.
  for (size_t i = 0; i < member_names.size(); ++i) {
    Ref m(PyObject_GetAttrString(cls.get(), member_names[i].c_str()));
    if (!m || PyDict_SetItemString(dict.get(), kResidueNames[i], m.get()) < 0) return -1;
  }
  // Aliases are extra keys for existing members and create none: "TRY" gives the same member as
  // "TRP", code 23. They are written last, so an alias equal to a residue name would replace that
  // entry.
  for (const auto& [alias, target] : kResidueAliases) {
    Ref m(PyObject_GetAttrString(cls.get(), residue_member_name(target).c_str()));
    if (!m || PyDict_SetItemString(dict.get(), alias, m.get()) < 0) return -1;
  }
  // The class and the map are both complete before either is added, so a failure while building
  // them leaves the module without a half-made pair.
  Ref map(read_only(dict.get()));
  if (!map) return -1;
  if (add_to_module(module, "ResidueCode", cls.release()) < 0) return -1;
  return add_to_module(module, "RESIDUE_CODE_MAP", map.release());
}

int add_residue_vocabulary(PyObject* module) {
  if (add_residue_codes(module) < 0 || add_exception(module, Exc::ResidueCodeParseError) < 0) return -1;
  Ref cls(build_enum(kResidueInfoKindSpec));
  if (!cls) return -1;
  // Pairs each name with itself, so RESIDUE_INFO_KIND_MAP["AA"] is ResidueInfoKind.AA, whose value
  // is 1. The array is sized from the member table and grows with it.
  std::pair<const char*, const char*> keys[std::size(kResidueInfoKindMembers)];
  for (size_t i = 0; i < std::size(keys); ++i)
    keys[i] = {kResidueInfoKindMembers[i].name, kResidueInfoKindMembers[i].name};
  // The map has to be built while cls still holds the class; release() further down empties it.
  Ref map(member_map(cls.get(), keys));
  if (!map) return -1;
  if (add_to_module(module, kResidueInfoKindSpec.name, cls.release()) < 0) return -1;
  return add_to_module(module, "RESIDUE_INFO_KIND_MAP", map.release());
}

int add_batch_vocabulary(PyObject* module) {
  Ref cls(build_enum(kBatchErrorMode));
  if (!cls) return -1;
  // The keys are lower case while the members are upper case, so "raise" finds RAISE and "RAISE"
  // is not a key of this map.
  constexpr std::pair<const char*, const char*> keys[] = {{"raise", "RAISE"}, {"keep", "KEEP"}};
  // The map goes in before the class because member_map reads members through cls, and the
  // release() in the next step gives that reference away.
  if (add_to_module(module, "BATCH_ERROR_MODE_MAP", member_map(cls.get(), keys)) < 0) return -1;
  return add_to_module(module, kBatchErrorMode.name, cls.release());
}

int add_stereo_reading_vocabulary(PyObject* module) {
  Ref collections(PyImport_ImportModule("collections"));
  if (!collections) return -1;
  Ref namedtuple(PyObject_GetAttrString(collections.get(), "namedtuple"));
  if (!namedtuple) return -1;
  // Amounts to namedtuple("TetrahedralStereo", ["center", "ligands"], module="brevantis"). The
  // brackets in the format build the field list inside the argument tuple, and the module keyword
  // replaces namedtuple's guess from the calling frame.
  Ref args(Py_BuildValue("(s[ss])", "TetrahedralStereo", "center", "ligands"));
  Ref kwargs(Py_BuildValue("{ss}", "module", "brevantis"));
  if (!args || !kwargs) return -1;
  return add_to_module(module, "TetrahedralStereo",
                       PyObject_Call(namedtuple.get(), args.get(), kwargs.get()));
}

// Calls the class with the code, which is lookup by value: BondOrder with 12 returns the existing
// AROMATIC member as a new reference. A code without a member gives null with ValueError set.
PyObject* module_enum_from_int(const char* class_name, int64_t code) {
  Ref cls(find_class(class_name));
  if (!cls) return nullptr;
  Ref value(PyLong_FromLongLong(code));
  if (!value) return nullptr;
  return PyObject_CallOneArg(cls.get(), value.get());
}

// Finds a member by its value and not its name, with case respected. The length is passed along,
// so text needs no terminating zero, but it must be valid UTF-8.
PyObject* module_enum_from_str(const char* class_name, std::string_view text) {
  Ref cls(find_class(class_name));
  if (!cls) return nullptr;
  Ref value(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!value) return nullptr;
  return PyObject_CallOneArg(cls.get(), value.get());
}

PyObject* cip_descriptor_to_enum(uint8_t code) {
  // 255 and any other code from 12 up become None instead of an error, which also keeps the index
  // inside kCipTexts. Code 2 gives CipDescriptor("r").
  if (code == 255 || code >= std::size(kCipTexts)) Py_RETURN_NONE;
  return module_enum_from_str("CipDescriptor", kCipTexts[code]);
}

// Accepts a member, its lower-case name or an integer, for classes whose members are integers. It
// writes out only when it returns true; on false a Python error is set.
bool extract_enum_argument(PyObject* o, const char* class_name, int64_t& out) {
  Ref cls(find_class(class_name));
  if (!cls) return false;
  if (PyUnicode_Check(o)) {
    Py_ssize_t len = 0;
    const char* s = PyUnicode_AsUTF8AndSize(o, &len);
    if (s == nullptr) return false;
    // The view points into UTF-8 data cached by the string object o, so it stays valid while o is
    // alive and must not be kept longer.
    const std::string_view text(s, static_cast<size_t>(len));
    Ref members(PyObject_GetAttrString(cls.get(), "__members__"));
    if (!members) return false;
    Ref items(PyObject_CallMethod(members.get(), "items", nullptr));
    if (!items) return false;
    Ref it(PyObject_GetIter(items.get()));
    if (!it) return false;
    // Each item is a new reference that lives for one pass, and the name and member taken from the
    // tuple are borrowed from it. Copying the name into lower leaves Python's buffer unchanged.
    while (Ref item{PyIter_Next(it.get())}) {
      if (!PyTuple_Check(item.get()) || PyTuple_GET_SIZE(item.get()) != 2 ||
          !PyUnicode_Check(PyTuple_GET_ITEM(item.get(), 0))) {
        PyErr_SetString(PyExc_TypeError, "expected (name, member) pairs from __members__");
        return false;
      }
      const char* name = PyUnicode_AsUTF8(PyTuple_GET_ITEM(item.get(), 0));
      if (name == nullptr) return false;
      std::string lower(name);
      // Only the member name is lowered, and only its ASCII letters; the argument is compared as
      // given. For BondOrder "aromatic" matches and yields 12, while "AROMATIC" matches nothing
      // and ends in ValueError.
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (lower == text) {
        const long long v = PyLong_AsLongLong(PyTuple_GET_ITEM(item.get(), 1));
        // -1 is also a valid integer, so only a set error marks a failed conversion.
        if (v == -1 && PyErr_Occurred()) return false;
        out = v;
        return true;
      }
    }
    // PyIter_Next returns null both at the end and on failure. This test keeps an iteration error
    // from being replaced by the message for an unknown string.
    if (PyErr_Occurred()) return false;
    const std::string msg = std::string("invalid ") + class_name + " string: " + std::string(text);
    PyErr_SetString(PyExc_ValueError, msg.c_str());
    return false;
  }
  const int member = PyObject_IsInstance(o, cls.get());
  if (member < 0) return false;
  // An integer is taken as it is, without checking that a member has that value: 999 for BondOrder
  // succeeds. Python's bool is an int, so True yields 1, and a member of another integer
  // enumeration passes too. Values beyond 64 bits fail with OverflowError.
  if (member == 1 || PyLong_Check(o)) {
    const long long v = PyLong_AsLongLong(o);
    if (v == -1 && PyErr_Occurred()) return false;
    out = v;
    return true;
  }
  PyErr_Format(PyExc_TypeError, "expected %s, str or integer code", class_name);
  return false;
}

bool residue_info_kind_from_code(int64_t code) {
  // Supplies the range check that extract_enum_argument does not make for plain integers. Codes 0
  // (UNKNOWN) to 11 (ELS) pass; -1 or 12 set ValueError and return false.
  if (code >= 0 && code <= 11) return true;
  PyErr_Format(PyExc_ValueError, "unsupported ResidueInfoKind code %lld", static_cast<long long>(code));
  return false;
}

}  // namespace brevantis::py
