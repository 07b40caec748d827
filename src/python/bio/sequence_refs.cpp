// Source residue numbering and database references from Python: sequence
// numbers with insertion codes, an entity's database references and a
// residue's SIFTS mapping.

#include <optional>
#include <string>

#include "python/binding/convert.hpp"
#include "python/bio/bio_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

// A text argument that, left out, is the empty text.
struct TextOrEmpty {
  // The wrapper makes this a type distinct from std::string, so the Arg specialization below can
  // let the argument be missing while plain std::string parameters keep their own rules.
  std::string text;
};

}  // namespace
}  // namespace bio_binding

// Handles TextOrEmpty arguments with a std::string as the holder. A given argument is converted
// exactly as a std::string would be; a missing one is accepted by absent, which leaves the holder
// untouched, so the result is empty text as long as the holder starts out empty.
template <>
struct Arg<bio_binding::TextOrEmpty> {
  using holder = std::string;
  static constexpr const char* type_text = "builtins.str";
  static bool convert(PyObject* o, holder& out) { return Arg<std::string>::convert(o, out); }
  static bool absent(holder&) { return true; }
  // Moves the text out of the holder, so it can be fetched once per call; a second get would find
  // a moved-from string.
  static bio_binding::TextOrEmpty get(holder& h) { return {std::move(h)}; }
};

namespace bio_binding {
namespace {

using ::brevantis::bio::BioEntityDbRef;
using ::brevantis::bio::BioSiftsUnpResidue;
using ::brevantis::bio::PdbSeqId;

// Takes the insertion code as a number that fits in a uint8_t, not as a one-character text:
// PdbSeqId(52, 65) stores sequence number 52 with code 65, the ASCII letter A. Leaving it out
// stores an empty optional, which is not the same as code 0.
PdbSeqId new_seq_id(int32_t seq_num, std::optional<uint8_t> ins_code) { return PdbSeqId{seq_num, ins_code}; }
int32_t seq_id_seq_num(const PdbSeqId& s) { return s.seq_num; }
// Builds the Python object itself instead of returning a C++ value for conversion. The test has to
// come first, because dereferencing an empty optional is undefined. A stored code 0 counts as
// present and goes through byte_char.
PyObject* seq_id_ins_code(const PdbSeqId& s) {
  if (!s.ins_code) Py_RETURN_NONE;
  return byte_char(*s.ins_code);
}

// seq_num carries no default text and so is required, while ins_code may be left out. The entries
// follow the parameter order of new_seq_id.
constexpr auto kSeqIdNew =
    def_static<new_seq_id>("PdbSeqId", "", ParamInfo{"seq_num", "Residue sequence number."},
                           ParamInfo{"ins_code", "Insertion code as a character code.", "None"});
constexpr auto kSeqNum = def<seq_id_seq_num>("seq_num", "Residue sequence number, when present.");
constexpr auto kInsCode =
    def<seq_id_ins_code>("ins_code", "Residue insertion code retained with the sequence number.");
// These are methods, so Python calls seq_id.seq_num(); the database reference and SIFTS classes
// below expose their values as attributes instead.
constexpr MethodEntry kSeqIdMethods[] = {method<kSeqNum>(), method<kInsCode>()};

// An absent position is residue 0 without insertion code.
PdbSeqId position_or_zero(OrNone<PdbSeqId> p) { return p.value != nullptr ? *p.value : PdbSeqId{}; }

// Builds a reference from optional parts, with two different treatments of a missing one. The four
// author and database positions are filled with residue 0, while the two label positions stay
// empty. BioEntityDbRef(db_name="UNP", seq_begin=PdbSeqId(5)) therefore has seq_begin 5, seq_end 0
// and label_seq_begin None.
BioEntityDbRef new_dbref(TextOrEmpty db_name, TextOrEmpty accession_code, TextOrEmpty id_code,
                         TextOrEmpty isoform, OrNone<PdbSeqId> seq_begin, OrNone<PdbSeqId> seq_end,
                         OrNone<PdbSeqId> db_begin, OrNone<PdbSeqId> db_end,
                         std::optional<int32_t> label_seq_begin, std::optional<int32_t> label_seq_end) {
  BioEntityDbRef ref;
  // The text parameters are taken by value, so their contents can be moved into the record without
  // another copy.
  ref.db_name = std::move(db_name.text);
  ref.accession_code = std::move(accession_code.text);
  ref.id_code = std::move(id_code.text);
  ref.isoform = std::move(isoform.text);
  // The field is an optional, but this assignment fills it in either case; a reference made here
  // never has an empty seq_begin, seq_end, db_begin or db_end.
  ref.seq_begin = position_or_zero(seq_begin);
  ref.seq_end = position_or_zero(seq_end);
  ref.db_begin = position_or_zero(db_begin);
  ref.db_end = position_or_zero(db_end);
  // The label positions are passed on as optionals, which keeps a missing number distinct from a
  // given 0.
  ref.label_seq_begin = label_seq_begin;
  ref.label_seq_end = label_seq_end;
  return ref;
}

// The final true on each entry goes with the star in the class's signature text: the arguments are
// given by keyword. The entries must stay in the order of new_dbref's parameters. Neighbouring
// parameters share a type, so swapping, say, seq_begin and db_begin would still compile and put
// the ranges in the wrong fields.
constexpr auto kDbRefNew =
    def_static<new_dbref>("BioEntityDbRef", "", ParamInfo{"db_name", "Database name.", "\"\"", true},
                          ParamInfo{"accession_code", "Accession code.", "\"\"", true},
                          ParamInfo{"id_code", "Entry name.", "\"\"", true},
                          ParamInfo{"isoform", "Isoform identifier.", "\"\"", true},
                          ParamInfo{"seq_begin", "First residue (author numbering).", "None", true},
                          ParamInfo{"seq_end", "Last residue (author numbering).", "None", true},
                          ParamInfo{"db_begin", "First residue in the database sequence.", "None", true},
                          ParamInfo{"db_end", "Last residue in the database sequence.", "None", true},
                          ParamInfo{"label_seq_begin", "First residue (label numbering).", "None", true},
                          ParamInfo{"label_seq_end", "Last residue (label numbering).", "None", true});

// The text accessors return a reference into the record, so the result is valid only while that
// record lives and is unchanged.
const std::string& dbref_db_name(const BioEntityDbRef& r) { return r.db_name; }
const std::string& dbref_accession_code(const BioEntityDbRef& r) { return r.accession_code; }
const std::string& dbref_id_code(const BioEntityDbRef& r) { return r.id_code; }
const std::string& dbref_isoform(const BioEntityDbRef& r) { return r.isoform; }
// A record that did not come from new_dbref may have an empty position. It reads as a default
// PdbSeqId, the same value the constructor fills in, so Python cannot tell a missing position from
// residue 0 here.
PdbSeqId dbref_seq_begin(const BioEntityDbRef& r) { return r.seq_begin.value_or(PdbSeqId{}); }
PdbSeqId dbref_seq_end(const BioEntityDbRef& r) { return r.seq_end.value_or(PdbSeqId{}); }
PdbSeqId dbref_db_begin(const BioEntityDbRef& r) { return r.db_begin.value_or(PdbSeqId{}); }
PdbSeqId dbref_db_end(const BioEntityDbRef& r) { return r.db_end.value_or(PdbSeqId{}); }
// Unlike the four positions above, an empty label number is passed on as empty instead of being
// replaced by 0.
std::optional<int32_t> dbref_label_seq_begin(const BioEntityDbRef& r) { return r.label_seq_begin; }
std::optional<int32_t> dbref_label_seq_end(const BioEntityDbRef& r) { return r.label_seq_end; }

// The attribute names equal the constructor's keywords; renaming one means changing the ParamInfo
// list and the signature text as well.
constexpr GetSetEntry kDbRefGetters[] = {
    getter<dbref_db_name>("db_name", "Name of the external database."),
    getter<dbref_accession_code>("accession_code", "Accession code in the external database."),
    getter<dbref_id_code>("id_code", "Entry identifier in the external database."),
    getter<dbref_isoform>("isoform", "Sequence isoform identifier."),
    getter<dbref_seq_begin>("seq_begin", "First mapped residue in author numbering, with insertion code."),
    getter<dbref_seq_end>("seq_end", "Last mapped residue in author numbering, with insertion code."),
    getter<dbref_db_begin>("db_begin", "First mapped residue in the database sequence."),
    getter<dbref_db_end>("db_end", "Last mapped residue in the database sequence."),
    getter<dbref_label_seq_begin>("label_seq_begin",
                                  "First mapped residue in label numbering, when present."),
    getter<dbref_label_seq_end>("label_seq_end", "Last mapped residue in label numbering, when present."),
};

// The parameter types set the ranges: accession_index runs from 0 to 255 and number from 0 to
// 65535. An omitted index becomes 0, which is also the first position in a list, so the two cases
// look alike afterwards; an omitted residue stays empty. BioSiftsUnpResidue(77, 0, 120) records
// code 77, the letter M, at residue 120 of the first accession.
BioSiftsUnpResidue new_sifts(std::optional<uint8_t> residue, Default<uint8_t, 0> accession_index,
                             Default<uint16_t, 0> number) {
  return BioSiftsUnpResidue{residue, accession_index, number};
}
// The default texts repeat what new_sifts does through Default and optional. A changed default has
// to be changed there, here and in the signature text of the class.
constexpr auto kSiftsNew = def_static<new_sifts>(
    "BioSiftsUnpResidue", "", ParamInfo{"residue", "UniProt residue character code.", "None"},
    ParamInfo{"accession_index", "Position of the UniProt accession.", "0"},
    ParamInfo{"number", "UniProt residue number.", "0"});

// Hands the code on as a number, without the byte_char step that PdbSeqId uses for its insertion
// code.
std::optional<uint8_t> sifts_residue(const BioSiftsUnpResidue& s) { return s.residue; }
uint8_t sifts_accession_index(const BioSiftsUnpResidue& s) { return s.accession_index; }
uint16_t sifts_number(const BioSiftsUnpResidue& s) { return s.number; }

constexpr GetSetEntry kSiftsGetters[] = {
    getter<sifts_residue>("residue", "UniProt residue one-letter code as a character code, when recorded."),
    getter<sifts_accession_index>("accession_index",
                                  "Position of the UniProt accession in the entity's list."),
    getter<sifts_number>("number", "UniProt residue number."),
};

}  // namespace

}  // namespace bio_binding

// A static member needs exactly one definition in the linked program. standins.cpp defines the
// slot and spec of PdbSeqId too, so only one of the two files can supply them.
ClassSlot Class<::brevantis::bio::PdbSeqId>::slot;
// The method table comes second and the attribute table third; this class has methods only, so the
// third place is empty. The signature text is written by hand and must follow kSeqIdNew.
const ClassSpec Class<::brevantis::bio::PdbSeqId>::spec = in_bio(class_spec<::brevantis::bio::PdbSeqId>(
    "Source residue sequence number plus insertion code; not a local residue row ID.",
    bio_binding::kSeqIdMethods, {}, {}, {}, "PdbSeqId(seq_num, ins_code=None)",
    &constructor<bio_binding::kSeqIdNew>));

ClassSlot Class<::brevantis::bio::BioEntityDbRef>::slot;
// Here the method place is empty and the attributes fill the third. The star in the signature text
// stands before every argument, matching the flags in kDbRefNew.
const ClassSpec Class<::brevantis::bio::BioEntityDbRef>::spec =
    in_bio(class_spec<::brevantis::bio::BioEntityDbRef>(
        "External sequence/database reference and its source/database residue ranges.", {},
        bio_binding::kDbRefGetters, {}, {},
        "BioEntityDbRef(*, db_name=\"\", accession_code=\"\", id_code=\"\", isoform=\"\", seq_begin=None, "
        "seq_end=None, db_begin=None, db_end=None, label_seq_begin=None, label_seq_end=None)",
        &constructor<bio_binding::kDbRefNew>));

ClassSlot Class<::brevantis::bio::BioSiftsUnpResidue>::slot;
const ClassSpec Class<::brevantis::bio::BioSiftsUnpResidue>::spec =
    in_bio(class_spec<::brevantis::bio::BioSiftsUnpResidue>(
        "SIFTS mapping from a structural residue to a UniProt accession index and residue number.", {},
        bio_binding::kSiftsGetters, {}, {}, "BioSiftsUnpResidue(residue=None, accession_index=0, number=0)",
        &constructor<bio_binding::kSiftsNew>));

}  // namespace brevantis::py
