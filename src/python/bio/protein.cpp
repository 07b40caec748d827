// The Protein class from Python: the projection read from PDB text, chain
// access, conversion to molecules, and the chain, residue and atom views
// through which its hierarchy is walked.

#include <memory>
#include <string>
#include <vector>

#include "bio/protein.hpp"
#include "bio/read/read_structure.hpp"
#include "bio/residue.hpp"
#include "elements/element.hpp"
#include "operations/bio/bio_molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/py_enums.hpp"
#include "python/bio/bio_classes.hpp"
#include "python/bio/protein.hpp"
#include "python/bio/read_args.hpp"
#include "python/errors/errors.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {
namespace bio_binding {

using ::brevantis::bio::BioStructure;

}  // namespace bio_binding

namespace bio_binding {
namespace {

using ::brevantis::bio::BioMoleculeParams;
using ::brevantis::bio::Protein;
using ::brevantis::bio::ResidueInfo;
using ::brevantis::bio::pdb::BioPdbReadParams;

// Creates a new BioStructure holding the protein's tables, owned by a shared_ptr. Views therefore
// stay valid after the Protein is gone and do not see later changes to it. The price is a full
// copy per call, so call this once for a whole batch of views, not once per view.
std::shared_ptr<const BioStructure> share_tables(const Protein& p) {
  return std::make_shared<const BioStructure>(p.structure());
}

// Makes one view for each id in the half-open range from start to end: 3 and 6 give ids 3, 4 and
// 5, and equal bounds give an empty vector. `start` must not exceed `end`, since the unsigned
// difference passed to reserve would wrap to a huge number. Each view holds its own shared_ptr to
// the same tables.
template <class View>
std::vector<View> views(std::shared_ptr<const BioStructure> tables, uint64_t start, uint64_t end) {
  std::vector<View> out;
  out.reserve(end - start);
  for (uint64_t i = start; i < end; ++i) out.push_back(View{tables, static_cast<uint32_t>(i)});
  return out;
}

auto from_pdb_with_params(std::string_view text, const BioPdbReadParams& params) {
  return Protein::from_pdb_with_params(text, params);
}
// The empty braces give default reader options, so both PDB entry points run through the same call
// and differ in the options alone.
auto from_pdb(std::string_view text) { return from_pdb_with_params(text, {}); }

using ::brevantis::bio::project_read;
using ::brevantis::bio::ProteinReadError;
using ::brevantis::bio::read::BioReadParams;
namespace read = ::brevantis::bio::read;

// The text is first read into a structure result, which project_read then turns into the protein
// result. The template argument names the ProteinReadError case: Mmcif here, Structure for the
// text and file readers below. The PDB functions above do not use project_read and call Protein
// directly.
auto from_mmcif(std::string_view text) {
  return project_read<ProteinReadError::Mmcif>(read::read_mmcif_str(text));
}
auto from_text_with_params(std::string_view text, const BioReadParams& params) {
  return project_read<ProteinReadError::Structure>(read::read_structure_text(text, params));
}
auto from_text(std::string_view text) { return from_text_with_params(text, BioReadParams{}); }
auto read_with_format(StructurePath path, FormatArgument format) {
  return project_read<ProteinReadError::Structure>(read::read_structure_file(path.text, format.format));
}
// Unknown stands for "no format declared by the caller"; otherwise this is the same path as
// read_with_format.
auto read_path(StructurePath path) {
  return read_with_format(std::move(path), {::brevantis::bio::BioCoordinateFormat::Unknown});
}

auto to_molecule_with_params(const Protein& self, const BioMoleculeParams& params) {
  return operations::structure_to_molecule_with_params(self.structure(), params);
}
// The Default arguments are the values used when Python leaves a parameter out. They have to agree
// with the default texts in kToMolecule below, which are written by hand.
auto to_molecule(const Protein& self, Default<bool, true> sanitize, Default<bool, true> remove_hs,
                 Default<uint32_t, 0> flavor, Default<bool, true> proximity_bonding) {
  // The order changes here: Python takes sanitize, remove_hs, flavor, while BioMoleculeParams
  // starts with flavor. A call to_molecule(False) thus yields {0, false, true, true}. Since bool
  // and integer convert to each other, a wrong order could go unnoticed.
  return to_molecule_with_params(self, BioMoleculeParams{flavor, sanitize, remove_hs, proximity_bonding});
}

// An index past the end gives an empty optional, not an error: with 3 chains, 2 is the last one
// and 3 yields nothing. Negative indices are not supported here, unlike in protein_subscript. The
// test comes before share_tables, so a bad index costs no copy, and before the cast to uint32_t,
// so a large index cannot be cut down to a valid one.
std::optional<ProteinChainRef> chain(const Protein& self, uint64_t index) {
  if (index >= self.structure().num_chains()) return std::nullopt;
  return ProteinChainRef{share_tables(self), static_cast<uint32_t>(index)};
}

size_t num_models(const Protein& self) { return self.structure().num_models(); }
size_t num_chains(const Protein& self) { return self.structure().num_chains(); }
size_t num_residues(const Protein& self) { return self.structure().num_residues(); }
size_t protein_num_atoms(const Protein& self) { return self.structure().num_atoms(); }
// EnumCode pairs the number with the enum it belongs to through its template argument, so the
// function itself creates no Python object.
EnumCode<kBioCoordinateFormat> input_format(const Protein& self) {
  return {static_cast<int64_t>(self.structure().input_format())};
}
// Returns by value, so the caller gets a structure separate from the one inside the protein.
BioStructure as_bio_structure(const Protein& self) { return self.structure(); }
// The counts are taken at the time of the call; a summary kept by the caller does not follow later
// changes to the protein.
ProteinSelectionSummary selection_summary(const Protein& self) {
  const BioStructure& s = self.structure();
  return {s.num_chains(), s.num_residues(), s.num_atoms()};
}
// One call makes one copy of the tables, shared by the whole list. Two calls make two copies, so
// views from different calls do not share tables even when their ids agree. The residue and atom
// lists below work the same way.
auto protein_chains(const Protein& self) {
  return views<ProteinChainRef>(share_tables(self), 0, self.structure().num_chains());
}
auto protein_residues(const Protein& self) {
  return views<ProteinResidueRef>(share_tables(self), 0, self.structure().num_residues());
}
auto protein_atoms(const Protein& self) {
  return views<ProteinAtomRef>(share_tables(self), 0, self.structure().num_atoms());
}

// The row_of overloads return references into the shared tables, valid as long as some view keeps
// those tables alive. They do no range check of their own: the id must have been checked or taken
// from a table when the view was made.
const ::brevantis::bio::BioChainRow& row_of(const ProteinChainRef& v) { return v.tables->chains()[v.id]; }
const ::brevantis::bio::BioResidueRow& row_of(const ProteinResidueRef& v) {
  return v.tables->residues()[v.id];
}
const ::brevantis::bio::BioAtomRow& row_of(const ProteinAtomRef& v) { return v.tables->atoms()[v.id]; }
// Looks up the residue dictionary by the stored name on each call; nothing is cached in the view.
// The code, letter, parent and classification functions below all start from this entry, so they
// agree with one another for a given name.
const ResidueInfo& info_of(const ProteinResidueRef& v) {
  return ::brevantis::bio::find_residue_info(row_of(v).name.raw());
}

// The id is the row's position in the table of the whole structure, not within its parent. If
// chain 0 holds 40 residues, ids 0 to 39, the first residue of chain 1 has id 40.
template <class View>
uint32_t view_id(const View& self) {
  return self.id;
}

PyObject* chain_kind(const ProteinChainRef& self) { return chain_kind_to_py(row_of(self).kind); }
// Passes on the chain's own tables pointer, so going down from a chain copies no tables, in
// contrast to the calls on Protein.
auto chain_residues(const ProteinChainRef& self) {
  const auto span = row_of(self).residue_span;
  return views<ProteinResidueRef>(self.tables, span.start, span.end());
}
// The atoms of consecutive residues are stored contiguously, so a chain's
// atoms run from its first residue's first atom to its last residue's end.
auto chain_atoms(const ProteinChainRef& self) {
  const auto span = row_of(self).residue_span;
  // Without this test, an empty chain would read residues[span.end() - 1], which is a residue of
  // another chain or, for a span at 0, an index out of range.
  if (span.is_empty()) return std::vector<ProteinAtomRef>{};
  const auto& residues = self.tables->residues();
  // For a residue span from 4 up to 7, this reads residue 4 for the first atom and residue 6 for
  // the end. If those are 30 and 52, the result is the 22 atoms with ids 30 to 51.
  return views<ProteinAtomRef>(self.tables, residues[span.start].atom_span.start,
                               residues[span.end() - 1].atom_span.end());
}

// A row view holds the same tables pointer and id as the reference it came from, so it too keeps
// the tables alive on its own.
ChainRowView chain_row(const ProteinChainRef& self) { return {self.tables, self.id}; }
::brevantis::bio::ChainSourceIds chain_source(const ProteinChainRef& self) { return row_of(self).source; }
ResidueRowView residue_row(const ProteinResidueRef& self) { return {self.tables, self.id}; }
ResidueInfo residue_info(const ProteinResidueRef& self) { return info_of(self); }
AtomRowView atom_row(const ProteinAtomRef& self) { return {self.tables, self.id}; }

// Going up uses the chain_id stored in the residue row, so no search is needed, and the parent
// shares this view's tables. atom_residue does the same with residue_id.
ProteinChainRef residue_chain(const ProteinResidueRef& self) { return {self.tables, row_of(self).chain_id}; }
// Returns the name exactly as stored, and it is also the key that info_of looks up. The atom name,
// in contrast, passes through trim_field_bytes first.
std::string residue_name(const ProteinResidueRef& self) { return std::string(row_of(self).name.raw()); }
PyObject* residue_kind(const ProteinResidueRef& self) { return residue_kind_to_py(row_of(self).kind); }
// The code is the index of the dictionary entry, not a value kept in the residue row.
PyObject* residue_code(const ProteinResidueRef& self) { return residue_code_to_py(info_of(self).index); }
// Plain char may be signed, so the cast to uint8_t keeps the value in 0 to 255 before it becomes a
// one-character result. The other letter functions cast for the same reason.
PyObject* residue_one_letter(const ProteinResidueRef& self) {
  return byte_char(static_cast<uint8_t>(info_of(self).one_letter_code));
}
PyObject* residue_fasta(const ProteinResidueRef& self) {
  return byte_char(static_cast<uint8_t>(info_of(self).fasta_code()));
}
// Gives None when the dictionary entry has no canonical letter, so callers must be ready for it;
// the one-letter and FASTA functions above have no such case.
PyObject* residue_canonical(const ProteinResidueRef& self) {
  const auto c = ::brevantis::bio::canonical_one_letter_code(info_of(self));
  if (!c) Py_RETURN_NONE;
  return byte_char(static_cast<uint8_t>(*c));
}
PyObject* residue_parent(const ProteinResidueRef& self) {
  const auto code = ::brevantis::bio::parent_standard_code(info_of(self));
  if (!code) Py_RETURN_NONE;
  return residue_code_to_py(*code);
}
bool residue_is_modified(const ProteinResidueRef& self) { return info_of(self).is_modified_amino_acid(); }
bool residue_is_standard(const ProteinResidueRef& self) { return info_of(self).is_standard(); }
auto residue_atoms(const ProteinResidueRef& self) {
  const auto span = row_of(self).atom_span;
  return views<ProteinAtomRef>(self.tables, span.start, span.end());
}

ProteinResidueRef atom_residue(const ProteinAtomRef& self) { return {self.tables, row_of(self).residue_id}; }
std::string atom_name(const ProteinAtomRef& self) {
  return std::string(::brevantis::bio::trim_field_bytes(row_of(self).name.raw()));
}
// The result is optional, so a number without an Element can come back empty. atom_element_symbol
// covers the same case with a string instead.
std::optional<elements::Element> atom_element(const ProteinAtomRef& self) {
  return elements::Element::from_atomic_number(row_of(self).element);
}
std::string atom_element_symbol(const ProteinAtomRef& self) {
  const uint8_t z = row_of(self).element;
  // The size test guards the table lookup, because the number comes from the atom row unchecked.
  // Element 6 gives "C", and a number past the end of the table gives "*".
  return z < elements::kElementSymbols.size() ? std::string(elements::kElementSymbols[z]) : std::string("*");
}
uint32_t atom_atomic_number(const ProteinAtomRef& self) { return row_of(self).element; }
PyObject* atom_position(const ProteinAtomRef& self) {
  // Coordinates sit in a table of their own, parallel to the atom rows, so the atom id indexes
  // both. Any reordering of one must be applied to the other.
  const auto& p = self.tables->coordinates()[self.id];
  return Py_BuildValue("(ddd)", p[0], p[1], p[2]);
}
PyObject* atom_altloc(const ProteinAtomRef& self) {
  // The label is tested for presence, not for being nonzero, so a missing label and a stored byte
  // stay distinct.
  const auto altloc = row_of(self).altloc;
  if (!altloc) Py_RETURN_NONE;
  return byte_char(*altloc);
}

uint64_t summary_chains(const ProteinSelectionSummary& s) { return s.chains; }
uint64_t summary_residues(const ProteinSelectionSummary& s) { return s.residues; }
uint64_t summary_atoms(const ProteinSelectionSummary& s) { return s.atoms; }

// These texts are macros and not constants because some entries below append a sentence by placing
// a second string literal next to them, which the preprocessor's output must show as two literals.
// They are undefined again after the last table that uses them.
#define BV_DOC_FROM_PDB                                                                              \
  "Parse PDB text into a structural object, preserving hierarchy, coordinates and supported source " \
  "metadata; this argument is text, not a file path."
#define BV_DOC_TO_MOLECULE \
  "Convert the selected BIO atoms and positions into a new Molecule using the conversion options."
#define BV_DOC_RESIDUES "Return residue rows/references in stored hierarchy order."
#define BV_DOC_ATOMS "Return atom rows in stored graph/hierarchy order."
#define BV_DOC_KIND "Classification/discriminant of this value as defined by its owning type."
constexpr auto kFromPdb =
    def_static<from_pdb>("from_pdb", BV_DOC_FROM_PDB, ParamInfo{"text", "The PDB text."});
constexpr auto kFromPdbWithParams = def_static<from_pdb_with_params>(
    "from_pdb_with_params", BV_DOC_FROM_PDB " Uses the supplied configuration object.",
    ParamInfo{"text", "The PDB text."}, ParamInfo{"params", "The reader options."});
constexpr auto kFromMmcif =
    def_static<from_mmcif>("from_mmcif", kDocFromMmcif, ParamInfo{"text", "The mmCIF text."});
constexpr auto kFromText = def_static<from_text>("from_text", kDocFromText, ParamInfo{"text", "The text."});
constexpr auto kFromTextWithParams = def_static<from_text_with_params>(
    "from_text_with_params", kDocFromTextWithParams, ParamInfo{"text", "The text."},
    ParamInfo{"params", "The reading options."});
constexpr auto kRead = def_static<read_path>("read", kDocRead, ParamInfo{"path", "The file path."});
constexpr auto kReadWithFormat =
    def_static<read_with_format>("read_with_format", kDocReadWithFormat, ParamInfo{"path", "The file path."},
                                 ParamInfo{"format", "The input format."});
// The ParamInfo entries follow the order of to_molecule's parameters after self, and each needs
// its matching position: swapping two would give Python the wrong names for the values.
constexpr auto kToMolecule = def<to_molecule>(
    "to_molecule", BV_DOC_TO_MOLECULE, ParamInfo{"sanitize", "Sanitize the new molecule.", "True", true},
    ParamInfo{"remove_hs", "Remove hydrogens while sanitizing.", "True", true},
    ParamInfo{"flavor", "Conversion bit mask.", "0", true},
    ParamInfo{"proximity_bonding", "Bond atoms by their distances.", "True", true});
constexpr auto kToMoleculeWithParams = def<to_molecule_with_params>(
    "to_molecule_with_params", BV_DOC_TO_MOLECULE " Uses the supplied configuration object.",
    ParamInfo{"params", "The conversion options."});
constexpr auto kChain = def<chain>("chain", "Return the chain reference for a local chain identifier.",
                                   ParamInfo{"index", "The local chain identifier."});
constexpr auto kNumModels = def<num_models>("num_models", "Number of structural models.");
constexpr auto kNumChains = def<num_chains>("num_chains", "Number of chains.");
constexpr auto kNumResidues = def<num_residues>("num_residues", "Number of residues.");
constexpr auto kNumAtoms =
    def<protein_num_atoms>("num_atoms", "Number of atoms in the graph or selected structure.");
constexpr auto kInputFormat =
    def<input_format>("input_format", "Return the format the structure was read from.");
constexpr auto kAsBioStructure = def<as_bio_structure>(
    "as_bio_structure",
    "Return the underlying structural representation without parsing or generating coordinates.");
// Bound to the same function as as_bio_structure. Despite "into" in the name, the protein is not
// consumed and can still be used afterwards.
constexpr auto kIntoBioStructure = def<as_bio_structure>(
    "into_bio_structure", "Return the structural representation as a BioStructure value.");
constexpr auto kSelectionSummary = def<selection_summary>(
    "selection_summary", "Return the numbers of chains, residues and atoms in the protein selection.");
constexpr auto kChains =
    def<protein_chains>("chains", "Return chain rows/references in stored hierarchy order.");
constexpr auto kResidues = def<protein_residues>("residues", BV_DOC_RESIDUES);
constexpr auto kAtoms = def<protein_atoms>("atoms", BV_DOC_ATOMS);

// A def constant does nothing by itself; a new method has to be listed here as well to become part
// of the class.
constexpr MethodEntry kProteinOwnMethods[] = {
    method<kFromPdb>(),        method<kFromPdbWithParams>(),  method<kFromMmcif>(),
    method<kFromText>(),       method<kFromTextWithParams>(), method<kRead>(),
    method<kReadWithFormat>(), method<kToMolecule>(),         method<kToMoleculeWithParams>(),
    method<kChain>(),          method<kNumModels>(),          method<kNumChains>(),
    method<kNumResidues>(),    method<kNumAtoms>(),           method<kInputFormat>(),
    method<kAsBioStructure>(), method<kIntoBioStructure>(),   method<kSelectionSummary>(),
    method<kChains>(),         method<kResidues>(),           method<kAtoms>(),
};

// Joins the methods of this file with the selection methods into one contiguous list, since the
// class spec takes a single span. The lambda runs during static initialization, so
// kProteinSelectionMethods has to be ready by then.
const std::vector<MethodEntry> kProteinMethods = [] {
  std::vector<MethodEntry> all(std::begin(kProteinOwnMethods), std::end(kProteinOwnMethods));
  all.insert(all.end(), std::begin(kProteinSelectionMethods), std::end(kProteinSelectionMethods));
  return all;
}();

// view_id is a template, so each view class names its own instance here; the residue and atom
// tables do likewise.
constexpr auto kChainId = def<view_id<ProteinChainRef>>("id", kDocId);
constexpr auto kChainKind = def<chain_kind>("kind", BV_DOC_KIND);
constexpr auto kChainResidues = def<chain_residues>("residues", BV_DOC_RESIDUES);
constexpr auto kChainAtoms = def<chain_atoms>("atoms", BV_DOC_ATOMS);
#define BV_DOC_ROW "Return the detached row represented by this hierarchy reference."
constexpr auto kChainRow = def<chain_row>("row", BV_DOC_ROW);
constexpr auto kChainSource = def<chain_source>("source", kDocSource);
constexpr MethodEntry kChainMethods[] = {method<kChainId>(),    method<kChainRow>(),
                                         method<kChainKind>(),  method<kChainResidues>(),
                                         method<kChainAtoms>(), method<kChainSource>()};

constexpr auto kResidueId = def<view_id<ProteinResidueRef>>("id", kDocId);
constexpr auto kResidueRow = def<residue_row>("row", BV_DOC_ROW);
constexpr auto kResidueInfo = def<residue_info>("info", kDocInfo);
constexpr auto kResidueChain =
    def<residue_chain>("chain", "Return the chain reference for a local chain identifier.");
constexpr auto kResidueName = def<residue_name>("name", "Stored name of this value.");
constexpr auto kResidueKind = def<residue_kind>("kind", BV_DOC_KIND);
constexpr auto kResidueCode = def<residue_code>(
    "code", "Stored residue/atom code; its interpretation is defined by the owning value type.");
constexpr auto kResidueOneLetter =
    def<residue_one_letter>("one_letter_code", "One-letter residue code recorded by the residue dictionary.");
constexpr auto kResidueFasta =
    def<residue_fasta>("fasta_code", "Residue code suitable for FASTA sequence output.");
constexpr auto kResidueCanonical = def<residue_canonical>(
    "canonical_one_letter_code", "One-letter code of the corresponding standard parent residue.");
constexpr auto kResidueParent = def<residue_parent>(
    "parent_standard_code", "Standard parent residue code for a modified residue, when known.");
constexpr auto kResidueModified = def<residue_is_modified>(
    "is_modified_amino_acid", "Whether the residue dictionary identifies a modified amino acid.");
constexpr auto kResidueStandard =
    def<residue_is_standard>("is_standard", "Whether the residue belongs to the standard residue set.");
constexpr auto kResidueAtoms = def<residue_atoms>("atoms", BV_DOC_ATOMS);
constexpr MethodEntry kResidueMethods[] = {
    method<kResidueId>(),        method<kResidueRow>(),       method<kResidueChain>(),
    method<kResidueName>(),      method<kResidueKind>(),      method<kResidueInfo>(),
    method<kResidueCode>(),      method<kResidueOneLetter>(), method<kResidueFasta>(),
    method<kResidueCanonical>(), method<kResidueParent>(),    method<kResidueModified>(),
    method<kResidueStandard>(),  method<kResidueAtoms>(),
};

constexpr auto kAtomId = def<view_id<ProteinAtomRef>>("id", kDocId);
constexpr auto kAtomRow = def<atom_row>("row", BV_DOC_ROW);
constexpr auto kAtomResidue = def<atom_residue>("residue", "Return the parent residue reference.");
constexpr auto kAtomName = def<atom_name>("name", "Stored name of this value.");
constexpr auto kAtomElement = def<atom_element>("element", "Chemical element as an Element value.");
constexpr auto kAtomElementSymbol =
    def<atom_element_symbol>("element_symbol", "Chemical element symbol, such as \"C\" or \"Cl\".");
constexpr auto kAtomAtomicNumber =
    def<atom_atomic_number>("atomic_number", "Atomic number (proton count); zero denotes a dummy atom.");
constexpr auto kAtomPosition =
    def<atom_position>("position", "Cartesian position as an (x, y, z) tuple in angstroms.");
constexpr auto kAtomAltloc =
    def<atom_altloc>("altloc", "Alternate-location label, or None when the site is not alternate.");
constexpr MethodEntry kAtomMethods[] = {
    method<kAtomId>(),           method<kAtomRow>(),      method<kAtomResidue>(),
    method<kAtomName>(),         method<kAtomElement>(),  method<kAtomElementSymbol>(),
    method<kAtomAtomicNumber>(), method<kAtomPosition>(), method<kAtomAltloc>()};
#undef BV_DOC_FROM_PDB
#undef BV_DOC_TO_MOLECULE
#undef BV_DOC_RESIDUES
#undef BV_DOC_ATOMS
#undef BV_DOC_KIND
#undef BV_DOC_ROW

constexpr GetSetEntry kSummaryGetters[] = {
    getter<summary_chains>("chains", "Return chain rows/references in stored hierarchy order."),
    getter<summary_residues>("residues", "Return residue rows/references in stored hierarchy order."),
    getter<summary_atoms>("atoms", "Return the number of atoms in the structural selection."),
};

// The slots read the protein under a shared borrow, as its methods do.
Py_ssize_t protein_length(PyObject* self) {
  auto* obj = as_native<Protein>(self);
  BorrowGuard guard;
  // -1 is how a length slot reports failure, where the object-returning slots below use nullptr.
  // The length is the number of chains, so a protein without chains is also false in a Python
  // truth test.
  if (!guard.acquire_shared(obj->borrow)) return -1;
  return static_cast<Py_ssize_t>(obj->value.structure().num_chains());
}
PyObject* protein_repr(PyObject* self) {
  auto* obj = as_native<Protein>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const BioStructure& s = obj->value.structure();
  // `s` refers into the protein, so the guard has to live until the text is complete. %zu reads a
  // size_t from the variable arguments, so the counts must keep that type.
  return PyUnicode_FromFormat("Protein(chains=%zu, residues=%zu, atoms=%zu)", s.num_chains(),
                              s.num_residues(), s.num_atoms());
}
PyObject* protein_subscript(PyObject* self, PyObject* key) {
  auto* obj = as_native<Protein>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  // Accepts integers and objects with __index__; slices and other keys get a TypeError. The %.200s
  // limits how much of a long type name goes into the message.
  if (PySlice_Check(key) || !PyIndex_Check(key)) {
    PyErr_Format(PyExc_TypeError, "Protein indices must be integers, not %.200s", Py_TYPE(key)->tp_name);
    return nullptr;
  }
  int64_t i = 0;
  if (!index_to_i64(key, i)) return nullptr;
  const auto n = static_cast<int64_t>(obj->value.structure().num_chains());
  // Negative indices count from the end. With 3 chains, -1 becomes 2 and -3 becomes 0, while -4
  // becomes -1 and fails the range test that follows.
  if (i < 0) i += n;
  if (i < 0 || i >= n) {
    PyErr_SetString(PyExc_IndexError, "Protein chain index out of range");
    return nullptr;
  }
  // Each subscript copies the tables anew. Visiting n chains by index makes n copies, whereas one
  // call to chains() makes a single copy for all of them.
  return to_py(ProteinChainRef{share_tables(obj->value), static_cast<uint32_t>(i)});
}
// Indexing uses the mapping slot, so Python passes the key through untouched. A sequence item slot
// would get an index already adjusted by the length, and the handling of negative values above
// would then be wrong.
const PyType_Slot kProteinSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&protein_repr)},
                                     {Py_mp_length, reinterpret_cast<void*>(&protein_length)},
                                     {Py_mp_subscript, reinterpret_cast<void*>(&protein_subscript)}};

// Takes no borrow guard, unlike the protein slots: a view reads const tables of its own, which no
// method on the Protein can change. The length counts residues, not atoms.
Py_ssize_t chain_length(PyObject* self) {
  return static_cast<Py_ssize_t>(row_of(as_native<ProteinChainRef>(self)->value).residue_span.len);
}
// Supplies len() but no item access, so elements are reached through residues() or atoms().
const PyType_Slot kChainSlots[] = {{Py_sq_length, reinterpret_cast<void*>(&chain_length)}};
// Here the length counts atoms, read straight from the span without building any atom views.
Py_ssize_t residue_length(PyObject* self) {
  return static_cast<Py_ssize_t>(row_of(as_native<ProteinResidueRef>(self)->value).atom_span.len);
}
const PyType_Slot kResidueSlots[] = {{Py_sq_length, reinterpret_cast<void*>(&residue_length)}};

}  // namespace

}  // namespace bio_binding

// Wraps class_spec so that the classes below all get the same feature name. The methods, getters
// and slots arrive as spans, so the tables behind them must have static storage.
template <class T>
ClassSpec bio_view_spec(const char* doc, std::span<const MethodEntry> methods,
                        std::span<const GetSetEntry> getset = {}, std::span<const PyType_Slot> slots = {}) {
  ClassSpec spec = class_spec<T>(doc, methods, getset, {}, slots);
  spec.feature = "cap-bio";
  return spec;
}

ClassSlot Class<::brevantis::bio::Protein>::slot;
// kProteinMethods is a vector filled at run time, and objects in one file are initialized from top
// to bottom. It must stay above this line, or the span would be taken from a vector not yet built.
const ClassSpec Class<::brevantis::bio::Protein>::spec = bio_view_spec<::brevantis::bio::Protein>(
    "Protein-oriented structural hierarchy with chain, residue and atom references. Parsing accepts text "
    "through from_* and files through read(); selection preserves the source unless the method ends in an "
    "underscore.",
    bio_binding::kProteinMethods, {}, bio_binding::kProteinSlots);

ClassSlot Class<bio_binding::ProteinChainRef>::slot;
// No getters are passed, so what a chain offers is called with parentheses, as in
// chain.residues().
const ClassSpec Class<bio_binding::ProteinChainRef>::spec = bio_view_spec<bio_binding::ProteinChainRef>(
    "Read-only reference to a protein chain and its residue/atom hierarchy.", bio_binding::kChainMethods, {},
    bio_binding::kChainSlots);

ClassSlot Class<bio_binding::ProteinResidueRef>::slot;
const ClassSpec Class<bio_binding::ProteinResidueRef>::spec = bio_view_spec<bio_binding::ProteinResidueRef>(
    "Read-only protein residue reference with dictionary classification, sequence codes and atom access.",
    bio_binding::kResidueMethods, {}, bio_binding::kResidueSlots);

ClassSlot Class<bio_binding::ProteinAtomRef>::slot;
// No slots are passed: an atom has no parts to count, so it gets no length like chains and
// residues.
const ClassSpec Class<bio_binding::ProteinAtomRef>::spec = bio_view_spec<bio_binding::ProteinAtomRef>(
    "Read-only protein atom reference with parent residue and Cartesian position.",
    bio_binding::kAtomMethods);

ClassSlot Class<bio_binding::ProteinSelectionSummary>::slot;
// The reverse of the view classes: getters and no methods. summary.chains is therefore a number
// read without parentheses, while protein.chains() is a call that returns a list of views.
const ClassSpec Class<bio_binding::ProteinSelectionSummary>::spec =
    bio_view_spec<bio_binding::ProteinSelectionSummary>(
        "Counts of chains, residues and atoms retained by a protein selection.", {},
        bio_binding::kSummaryGetters);

}  // namespace brevantis::py
