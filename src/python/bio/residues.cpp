// The residue dictionary from Python: dictionary entries, residue
// identities, name lookups and the expansion of one-letter codes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"
#include "python/bio/bio_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

using ::brevantis::bio::RESIDUE_TABLE;
using ::brevantis::bio::ResidueInfo;
using ::brevantis::bio::ResidueInfoKind;
namespace bio = ::brevantis::bio;

// Gives Python the residue dictionary in three forms: ResidueInfo, a copy of one dictionary row;
// ResidueIdentity, a name kept as given together with the row index found for it; and module
// functions that look up names and expand one-letter codes. The index links them, with
// kResidueNotFound marking a name that has no row. A question without an answer mostly yields None
// or a not-found value, while malformed input raises a Python exception. register_residues
// installs the vocabulary, then the classes, then the functions.
bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }

// The upper-cased one-letter code of an amino acid when it names a
// standard parent (A-Z other than J).
std::optional<char> parent_letter(const ResidueInfo& info) {
  // Letters are shared between polymers, so without this test a nucleotide with the letter A would
  // be taken for alanine.
  if (!info.is_amino_acid()) return std::nullopt;
  char c = info.one_letter_code;
  // Folding goes before the range test so that lower-case codes pass it: 's' is 115, and 115 - 97
  // + 65 gives 83, 'S'. It also means that 'j' is refused just as 'J' is.
  if (is_lower_ascii(c)) c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z' || c == 'J') return std::nullopt;
  return c;
}

std::string_view info_name(const ResidueInfo& i) { return i.name; }
PyObject* info_code(const ResidueInfo& i) { return residue_code_to_py(i.index); }
PyObject* info_kind(const ResidueInfo& i) {
  return module_enum_from_int(kResidueInfoKind, int64_t{static_cast<uint8_t>(i.kind)});
}
std::string_view info_kind_name(const ResidueInfo& i) { return bio::kind_name(i.kind); }
uint8_t info_linking_type(const ResidueInfo& i) { return i.linking_type; }
// The code goes out as recorded, case included, so an entry with 'm' gives 'm' here and 'M' from
// info_canonical_one_letter_code. The cast to an unsigned byte keeps the value from turning
// negative where char is signed.
PyObject* info_one_letter_code(const ResidueInfo& i) {
  return byte_char(static_cast<uint8_t>(i.one_letter_code));
}
uint8_t info_hydrogen_count(const ResidueInfo& i) { return i.hydrogen_count; }
double info_weight(const ResidueInfo& i) { return static_cast<double>(i.weight); }
bool info_found(const ResidueInfo& i) { return i.found(); }
bool info_is_water(const ResidueInfo& i) { return i.is_water(); }
bool info_is_dna(const ResidueInfo& i) { return i.kind == ResidueInfoKind::DNA; }
bool info_is_rna(const ResidueInfo& i) { return i.kind == ResidueInfoKind::RNA; }
bool info_is_nucleic_acid(const ResidueInfo& i) { return i.is_nucleic_acid(); }
bool info_is_amino_acid(const ResidueInfo& i) { return i.is_amino_acid(); }
bool info_is_buffer_or_water(const ResidueInfo& i) { return i.is_buffer_or_water(); }
bool info_is_standard(const ResidueInfo& i) { return i.is_standard(); }
PyObject* info_fasta_code(const ResidueInfo& i) { return byte_char(static_cast<uint8_t>(i.fasta_code())); }
// None covers both an entry that is no amino acid and an amino acid whose code, such as a blank,
// names no standard parent.
PyObject* info_canonical_one_letter_code(const ResidueInfo& i) {
  const auto c = parent_letter(i);
  if (!c) Py_RETURN_NONE;
  return byte_char(static_cast<uint8_t>(*c));
}
// The standard parent of a letter is the residue its peptide one-letter
// code expands to.
PyObject* info_parent_standard_code(const ResidueInfo& i) {
  // The way to the parent runs from letter to name to row: a code 'm' becomes 'M', the peptide
  // letter of MET, and the row of that name supplies the code. A miss at one of these steps ends
  // in None, not in an exception.
  const auto c = parent_letter(i);
  if (!c) Py_RETURN_NONE;
  // The peptide convention is fixed here because parent_letter has let only amino acids through.
  const auto parent = bio::expand_one_letter(*c, ResidueInfoKind::AA);
  if (!parent) Py_RETURN_NONE;
  const uint16_t index = bio::find_residue_info_index(*parent);
  // The miss is caught here so that the caller gets None; residue_code, by contrast, passes the
  // index on without a test.
  if (index == bio::kResidueNotFound) Py_RETURN_NONE;
  return residue_code_to_py(index);
}
bool info_is_modified_amino_acid(const ResidueInfo& i) { return i.is_modified_amino_acid(); }
bool info_is_peptide_linking(const ResidueInfo& i) { return i.is_peptide_linking(); }
bool info_is_na_linking(const ResidueInfo& i) { return i.is_na_linking(); }

constexpr auto kInfoName = def<info_name>("name", kDocName);
constexpr auto kInfoCode = def<info_code>("code", kDocCode);
constexpr auto kInfoKind = def<info_kind>("kind", "Return the residue dictionary chemical classification.");
constexpr auto kInfoKindName =
    def<info_kind_name>("kind_name", "Return the text name of the residue dictionary classification.");
constexpr auto kInfoLinking =
    def<info_linking_type>("linking_type", "Residue polymer-linking classification.");
constexpr auto kInfoOneLetter = def<info_one_letter_code>(
    "one_letter_code", "One-letter residue code recorded by the residue dictionary.");
constexpr auto kInfoHydrogens =
    def<info_hydrogen_count>("hydrogen_count", "Hydrogen count recorded in the residue dictionary.");
constexpr auto kInfoWeight =
    def<info_weight>("weight", "Residue molecular weight from the residue dictionary.");
constexpr auto kInfoFound =
    def<info_found>("found", "Whether the residue name was found in the built-in dictionary.");
constexpr auto kInfoIsWater =
    def<info_is_water>("is_water", "Whether the residue dictionary identifies water.");
constexpr auto kInfoIsDna =
    def<info_is_dna>("is_dna", "Return whether the dictionary classifies this residue as DNA.");
constexpr auto kInfoIsRna =
    def<info_is_rna>("is_rna", "Return whether the dictionary classifies this residue as RNA.");
constexpr auto kInfoIsNa = def<info_is_nucleic_acid>(
    "is_nucleic_acid", "Whether the residue dictionary identifies a nucleic-acid residue.");
constexpr auto kInfoIsAa =
    def<info_is_amino_acid>("is_amino_acid", "Whether the residue dictionary identifies an amino acid.");
constexpr auto kInfoIsBufferOrWater = def<info_is_buffer_or_water>(
    "is_buffer_or_water", "Return whether the residue is classified as buffer or water.");
constexpr auto kInfoIsStandard =
    def<info_is_standard>("is_standard", "Whether the residue belongs to the standard residue set.");
constexpr auto kInfoFasta =
    def<info_fasta_code>("fasta_code", "Residue code suitable for FASTA sequence output.");
constexpr auto kInfoCanonical = def<info_canonical_one_letter_code>(
    "canonical_one_letter_code", "One-letter code of the corresponding standard parent residue.");
constexpr auto kInfoParent = def<info_parent_standard_code>(
    "parent_standard_code", "Standard parent residue code for a modified residue, when known.");
constexpr auto kInfoIsModified = def<info_is_modified_amino_acid>(
    "is_modified_amino_acid", "Whether the residue dictionary identifies a modified amino acid.");
constexpr auto kInfoPeptideLinking = def<info_is_peptide_linking>(
    "is_peptide_linking", "Return whether the residue participates in peptide polymer linkage.");
constexpr auto kInfoNaLinking = def<info_is_na_linking>(
    "is_na_linking", "Return whether the residue participates in nucleic-acid polymer linkage.");

// A new accessor needs three parts: the function, its def constant and an entry here. These are
// methods and not properties, so Python writes info.name() with parentheses.
constexpr MethodEntry kResidueInfoMethods[] = {
    method<kInfoName>(),       method<kInfoCode>(),       method<kInfoKind>(),
    method<kInfoKindName>(),   method<kInfoLinking>(),    method<kInfoOneLetter>(),
    method<kInfoHydrogens>(),  method<kInfoWeight>(),     method<kInfoFound>(),
    method<kInfoIsWater>(),    method<kInfoIsDna>(),      method<kInfoIsRna>(),
    method<kInfoIsNa>(),       method<kInfoIsAa>(),       method<kInfoIsBufferOrWater>(),
    method<kInfoIsStandard>(), method<kInfoFasta>(),      method<kInfoCanonical>(),
    method<kInfoParent>(),     method<kInfoIsModified>(), method<kInfoPeptideLinking>(),
    method<kInfoNaLinking>(),
};

PyObject* residue_info_repr(PyObject* self) {
  const ResidueInfo& i = as_native<ResidueInfo>(self)->value;
  // The Ref owns the new object, so the early returns below release it. A null result means that
  // an exception is already set, and it is passed on as it is.
  Ref code(info_code(i));
  if (!code) return nullptr;
  Ref code_name(PyObject_GetAttrString(code.get(), "name"));
  if (!code_name) return nullptr;
  // The %s conversion needs text that ends in a null character, which a string_view does not
  // promise, so both views are copied into strings first.
  const std::string name(i.name);
  const std::string kind(bio::kind_name(i.kind));
  // Here %U takes a Python str object and not a C string, which is why code_name goes in directly
  // and has to stay alive until the call is done.
  return PyUnicode_FromFormat("ResidueInfo(name='%s', code='%U', kind='%s')", name.c_str(), code_name.get(),
                              kind.c_str());
}
// The slot field is a void pointer, hence the cast of the function pointer.
const PyType_Slot kResidueInfoSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&residue_info_repr)}};

ResidueIdentity identity_new(std::string name) {
  // The lookup comes before the move below; searching after it would use a string whose content is
  // gone. A name without a row is no error: the identity keeps the spelling and records
  // kResidueNotFound.
  const uint16_t index = bio::find_residue_info_index(name);
  return ResidueIdentity{std::move(name), index};
}
std::string_view identity_name(const ResidueIdentity& r) { return r.name; }
PyObject* identity_code(const ResidueIdentity& r) { return residue_code_to_py(r.index); }
ResidueInfo identity_info(const ResidueIdentity& r) { return RESIDUE_TABLE[r.index]; }
bool identity_is_tabulated(const ResidueIdentity& r) { return r.index != bio::kResidueNotFound; }

constexpr auto kIdentityNew =
    def_static<identity_new>("new", "Construct a ResidueIdentity value from the supplied inputs.",
                             ParamInfo{"name", "A residue name."});
constexpr auto kIdentityName = def<identity_name>("name", kDocName);
constexpr auto kIdentityCode = def<identity_code>("code", kDocCode);
constexpr auto kIdentityInfo = def<identity_info>("info", kDocInfo);
constexpr auto kIdentityTabulated = def<identity_is_tabulated>(
    "is_tabulated", "Return whether the residue name appears in the built-in residue dictionary.");
constexpr MethodEntry kResidueIdentityMethods[] = {method<kIdentityNew>(), method<kIdentityName>(),
                                                   method<kIdentityCode>(), method<kIdentityInfo>(),
                                                   method<kIdentityTabulated>()};

// ---- module functions ----

ResidueInfo find_residue_info(PyObject*, std::string_view name) { return bio::find_residue_info(name); }
// A miss comes back as the number kResidueNotFound and raises nothing, so a caller compares the
// result before using it as a row.
uint16_t find_residue_info_index(PyObject*, std::string_view name) {
  return bio::find_residue_info_index(name);
}

PyObject* residue_info(PyObject*, uint64_t index) {
  // The index is unsigned, so one comparison covers the range, and the last valid index is
  // kResidueTableSize - 1. PyErr_Format returns null itself, so the error is set and signalled in
  // one statement.
  if (index >= bio::kResidueTableSize) {
    return PyErr_Format(PyExc_IndexError, "residue info index %llu out of range",
                        static_cast<unsigned long long>(index));
  }
  return wrap(RESIDUE_TABLE[index]);
}
// Unlike residue_info, this sets no exception of its own: the library decides whether the index is
// valid, and an empty optional reports that it is not.
std::optional<ResidueInfo> residue_info_checked(PyObject*, uint64_t index) {
  return bio::residue_info_checked(index);
}
PyObject* residue_code(PyObject*, std::string_view name) {
  return residue_code_to_py(bio::find_residue_info_index(name));
}

using KindCode = EnumCode<kResidueInfoKind>;

// The number of Unicode scalar values of UTF-8 text.
size_t scalar_count(std::string_view text) {
  size_t n = 0;
  // In UTF-8 the bytes that continue a character have the top bits 10, so only the others are
  // counted. For "é", bytes C3 A9, the masked values are C0 and 80, which gives 1.
  for (char c : text) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

PyObject* expand_one_letter(PyObject*, std::string_view code, KindCode kind) {
  // Characters are counted, not bytes: "" and "AB" are errors, but "é" passes as one character and
  // gets None further down, because it takes two bytes.
  if (scalar_count(code) != 1) {
    PyErr_SetString(PyExc_ValueError, "code must contain exactly one character");
    return nullptr;
  }
  // The code is checked before the cast to ResidueInfoKind below, so that an arbitrary integer
  // from Python does not reach the library as a kind.
  if (!residue_info_kind_from_code(kind.code)) return nullptr;
  // A character beyond ASCII is no letter of any convention.
  if (code.size() != 1) Py_RETURN_NONE;
  const auto name = bio::expand_one_letter(code[0], static_cast<ResidueInfoKind>(kind.code));
  if (!name) Py_RETURN_NONE;
  return to_py(*name);
}

// The label serves only the error text of expand_one_letter_sequence; kinds without a convention
// of their own share the default.
const char* convention_label(ResidueInfoKind kind) {
  switch (kind) {
    case ResidueInfoKind::AA:
      return "peptide";
    case ResidueInfoKind::RNA:
      return "RNA";
    case ResidueInfoKind::DNA:
      return "DNA";
    default:
      return "unknown";
  }
}

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so a sequence
// wrapped over lines can be passed as it is. Unlike isspace, the test does not depend on the
// locale.
bool is_sequence_blank(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// Walks the text once and collects names in order. With the peptide convention "A(MSE) G" gives
// ALA, MSE and GLY: the bracketed name is copied, the blank is skipped, and the letters are
// expanded. Empty or blank text gives an empty list, and an error drops the names collected so
// far.
PyObject* expand_one_letter_sequence(PyObject*, std::string_view seq, KindCode kind_code) {
  if (!residue_info_kind_from_code(kind_code.code)) return nullptr;
  const auto kind = static_cast<ResidueInfoKind>(kind_code.code);
  std::vector<std::string> names;
  for (size_t i = 0; i < seq.size(); ++i) {
    const auto c = static_cast<uint8_t>(seq[i]);
    if (is_sequence_blank(c)) continue;
    if (c == '(') {
      // The nearest closing parenthesis ends the name, so parentheses do not nest: "(A(B)" yields
      // the name "A(B". The name is neither looked up nor trimmed, and "()" adds an empty one.
      const size_t close = seq.find(')', i + 1);
      if (close == std::string_view::npos) {
        PyErr_SetString(PyExc_ValueError, "unmatched '(' in sequence");
        return nullptr;
      }
      names.emplace_back(seq.substr(i + 1, close - i - 1));
      // This stops on the closing parenthesis and the loop's increment steps past it. For "A(MSE)
      // G", i goes from 1 to 5 and the next pass starts at 6.
      i = close;
      continue;
    }
    const auto name = bio::expand_one_letter(static_cast<char>(c), kind);
    if (!name) {
      // The byte is shown as a character and as a number, so byte 74 prints as J (74), which helps
      // when the character itself is not printable.
      return PyErr_Format(PyExc_ValueError, "unexpected letter in %s sequence: %c (%d)",
                          convention_label(kind), static_cast<int>(c),
                          static_cast<int>(static_cast<int8_t>(c)));
    }
    names.emplace_back(*name);
  }
  return to_py(std::move(names));
}

constexpr auto kFindResidueInfo = def_function<find_residue_info>(
    "find_residue_info",
    "Look up a residue code and return its dictionary information, preserving the not-found state.",
    ParamInfo{"name", "A residue name."});
constexpr auto kFindResidueInfoIndex = def_function<find_residue_info_index>(
    "find_residue_info_index", "Return the built-in dictionary index for a residue code when found.",
    ParamInfo{"name", "A residue name."});
constexpr auto kResidueInfo =
    def_function<residue_info>("residue_info", "Return the residue dictionary entry at the supplied index.",
                               ParamInfo{"index", "A dictionary row index."});
constexpr auto kResidueInfoChecked = def_function<residue_info_checked>(
    "residue_info_checked",
    "Return the residue dictionary entry at the supplied index; reject an invalid index.",
    ParamInfo{"index", "A dictionary row index."});
constexpr auto kResidueCode =
    def_function<residue_code>("residue_code", "Return the canonical residue code from a residue identity.",
                               ParamInfo{"name", "A residue name."});
constexpr auto kExpandOneLetter = def_function<expand_one_letter>(
    "expand_one_letter",
    "Expand a one-letter residue code to a three-letter residue code using the chosen polymer convention.",
    ParamInfo{"code", "One character."}, ParamInfo{"kind", "The polymer convention (ResidueInfoKind)."});
constexpr auto kExpandOneLetterSequence = def_function<expand_one_letter_sequence>(
    "expand_one_letter_sequence",
    "Expand a sequence of one-letter residue codes to residue names in sequence order.",
    ParamInfo{"seq", "One-letter codes; a name in parentheses stands as written."},
    ParamInfo{"kind", "The polymer convention (ResidueInfoKind)."});

// The leading PyObject* parameter of these functions is the module object, which none of them
// uses.
constexpr MethodEntry kResidueFunctions[] = {
    method<kFindResidueInfo>(),         method<kFindResidueInfoIndex>(), method<kResidueInfo>(),
    method<kResidueInfoChecked>(),      method<kResidueCode>(),          method<kExpandOneLetter>(),
    method<kExpandOneLetterSequence>(),
};

}  // namespace

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::ResidueInfo>::slot;
// The empty argument after the methods is the property table: this class has none, and only the
// repr slot is added beyond its methods.
const ClassSpec Class<::brevantis::bio::ResidueInfo>::spec = in_bio(class_spec<::brevantis::bio::ResidueInfo>(
    "Read-only residue dictionary entry containing identity, class, sequence codes, composition and "
    "standard/modified status.",
    bio_binding::kResidueInfoMethods, {}, {}, bio_binding::kResidueInfoSlots));

ClassSlot Class<bio_binding::ResidueIdentity>::slot;
const ClassSpec Class<bio_binding::ResidueIdentity>::spec = in_bio(class_spec<bio_binding::ResidueIdentity>(
    "Residue name and its dictionary classification, preserving unrecognized names.",
    bio_binding::kResidueIdentityMethods));

int register_residues(PyObject* module) {
  // The steps run in order and stop at the first negative result, so a failed install leaves the
  // vocabulary untouched and the exception in place for the import to report.
  if (install_residue_code_error_init() < 0 || add_residue_vocabulary(module) < 0) return -1;
  if (add_classes<::brevantis::bio::ResidueInfo, bio_binding::ResidueIdentity>(module) < 0) return -1;
  return add_functions(module, bio_binding::kResidueFunctions, "cap-bio");
}

}  // namespace brevantis::py
