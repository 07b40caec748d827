// The rows of a structure's tables from Python: model, chain, residue, atom
// and entity views that read the shared structure on every call, and the
// row-span value.

#include <optional>
#include <string>
#include <vector>

#include "elements/element.hpp"
#include "python/binding/module.hpp"
#include "python/bio/bio_classes.hpp"
#include "python/bio/metadata_classes.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

namespace bio = ::brevantis::bio;
using bio::BioRowSpan;

// The overloads let one name, row(v), fetch the record for whichever view type is passed. The
// table is indexed again on every call and the record comes back by reference, so a view holds
// only the structure handle and an index, with no field values of its own. The index must lie
// inside the matching table.
const bio::BioModelRow& row(const ModelRowView& v) { return v.structure->models()[v.index]; }
const bio::BioChainRow& row(const ChainRowView& v) { return v.structure->chains()[v.index]; }
const bio::BioResidueRow& row(const ResidueRowView& v) { return v.structure->residues()[v.index]; }
const bio::BioAtomRow& row(const AtomRowView& v) { return v.structure->atoms()[v.index]; }
const bio::BioEntityRow& row(const EntityRowView& v) { return v.structure->entities()[v.index]; }

// The views of the rows a span covers; spans lie inside their tables.
template <class Row>
std::vector<RowView<Row>> span_views(const SharedStructure& s, BioRowSpan span) {
  // The length is known from the span, so the vector allocates once. An empty span returns an
  // empty vector.
  std::vector<RowView<Row>> out;
  out.reserve(span.len);
  // The counter is 64 bits wide because a 32-bit start plus a 32-bit length can pass the 32-bit
  // range. A span with start 5 and len 3 yields views with indexes 5, 6 and 7. Each view copies
  // the structure handle, not the row.
  for (uint64_t i = span.start; i < span.end(); ++i) out.push_back(RowView<Row>{s, static_cast<size_t>(i)});
  return out;
}

template <class View>
size_t row_id(const View& v) {
  // The id is the row's position in its table, counted from zero. It is not an identifier from the
  // source file; those come from the source accessors.
  return v.index;
}

// The primary template is declared without a body on purpose of use: a view type gets a length
// only through a specialization below. Asking for the slot of a view without one, such as
// AtomRowView, does not build.
template <class View>
Py_ssize_t span_len(PyObject* self);
template <>
Py_ssize_t span_len<ModelRowView>(PyObject* self) {
  // The count is read straight from the child span, so len() builds no chain views. The chain and
  // residue versions do the same with their own spans.
  return row(as_native<ModelRowView>(self)->value).chain_span.len;
}
template <>
Py_ssize_t span_len<ChainRowView>(PyObject* self) {
  return row(as_native<ChainRowView>(self)->value).residue_span.len;
}
template <>
Py_ssize_t span_len<ResidueRowView>(PyObject* self) {
  return row(as_native<ResidueRowView>(self)->value).atom_span.len;
}
template <>
Py_ssize_t span_len<EntityRowView>(PyObject* self) {
  // An entity has no child span, so its length is the number of entries in its full sequence. That
  // can differ from the number of residues that have coordinates.
  return static_cast<Py_ssize_t>(row(as_native<EntityRowView>(self)->value).full_sequence.size());
}
// Each view type gets its own one-entry slot array. Python also uses sq_length for truth tests
// when a type has no nb_bool, so under that rule a model without chains counts as false.
template <class View>
const PyType_Slot kLenSlots[] = {{Py_sq_length, reinterpret_cast<void*>(&span_len<View>)}};

// ---- models ----

std::optional<int32_t> model_source_number(const ModelRowView& v) { return row(v).source_model_number; }
// The views come back in table order and point into the same structure as the model view. A new
// vector is built on each call.
std::vector<ChainRowView> model_chains(const ModelRowView& v) {
  return span_views<bio::BioChainRow>(v.structure, row(v).chain_span);
}

// Each constant ties an accessor to its Python name and doc text. It has to be constexpr because
// it is then passed as a template argument to method<>. An accessor reaches the class only if its
// constant is also listed in the method table below it.
constexpr auto kModelId = def<row_id<ModelRowView>>("id", kDocId);
constexpr auto kModelSourceNumber =
    def<model_source_number>("source_model_number", "Model number recorded in the source structure.");
constexpr auto kModelChains =
    def<model_chains>("chains", "Return chain rows/references in stored hierarchy order.");
constexpr MethodEntry kModelMethods[] = {method<kModelId>(), method<kModelSourceNumber>(),
                                         method<kModelChains>()};

// ---- chains ----

uint32_t chain_model_id(const ChainRowView& v) { return row(v).model_id; }
// An absent entity stays an empty optional here, so no id number has to be set aside to mean
// "none".
std::optional<uint32_t> chain_entity_id(const ChainRowView& v) { return row(v).entity_id; }
PyObject* chain_kind(const ChainRowView& v) { return chain_kind_to_py(row(v).kind); }
// The ids are returned by value, so the result is a copy and does not refer back into the chain
// table.
bio::ChainSourceIds chain_source(const ChainRowView& v) { return row(v).source; }
std::vector<ResidueRowView> chain_residues(const ChainRowView& v) {
  return span_views<bio::BioResidueRow>(v.structure, row(v).residue_span);
}
// A chain row stores only a residue span, so its atoms are reached through each residue's own atom
// span. If the residues are rows 2 and 3, with atom spans (10, 3) and (13, 2) as start and length,
// the result is atoms 10 to 14. A residue with an empty span adds nothing, and the spans of
// neighbouring residues need not adjoin.
std::vector<AtomRowView> chain_atoms(const ChainRowView& v) {
  std::vector<AtomRowView> out;
  const BioRowSpan residues = row(v).residue_span;
  for (uint64_t r = residues.start; r < residues.end(); ++r) {
    // The residue table is read directly by index here, which avoids building a residue view for
    // each step.
    const BioRowSpan atoms = v.structure->residues()[r].atom_span;
    for (uint64_t a = atoms.start; a < atoms.end(); ++a) out.push_back(AtomRowView{v.structure, a});
  }
  return out;
}

constexpr auto kChainId = def<row_id<ChainRowView>>("id", kDocId);
constexpr auto kChainModelId = def<chain_model_id>("model_id", "Local identifier of the parent model.");
constexpr auto kChainEntityId =
    def<chain_entity_id>("entity_id", "Local identifier of the associated molecular entity, when present.");
constexpr auto kChainKind = def<chain_kind>("kind", kDocKind);
constexpr auto kChainSource = def<chain_source>("source", kDocSource);
constexpr auto kChainResidues =
    def<chain_residues>("residues", "Return residue rows/references in stored hierarchy order.");
constexpr auto kChainAtoms = def<chain_atoms>("atoms", kDocAtoms);
constexpr MethodEntry kChainMethods[] = {
    method<kChainId>(),     method<kChainModelId>(),  method<kChainEntityId>(), method<kChainKind>(),
    method<kChainSource>(), method<kChainResidues>(), method<kChainAtoms>()};

// ---- residues ----

uint16_t residue_dictionary_row(const ResidueRowView& v) {
  // The row is looked up from the stored name on each call, with no cached result. residue_info
  // uses the number directly as an index into RESIDUE_TABLE, so the lookup has to give an index
  // inside that table for every name it is handed.
  return bio::find_residue_info_index(row(v).name.raw());
}

uint32_t residue_chain_id(const ResidueRowView& v) { return row(v).chain_id; }
// The name is passed on as stored, without the trimming that atom_name does. A string_view owns no
// characters, so the text must be turned into a Python string while the structure's row still
// exists.
std::string_view residue_name(const ResidueRowView& v) { return row(v).name.raw(); }
PyObject* residue_kind(const ResidueRowView& v) { return residue_kind_to_py(row(v).kind); }
PyObject* residue_entity_kind(const ResidueRowView& v) { return entity_kind_to_py(row(v).entity_kind); }
// A residue without a mapping gives a default-built BioSiftsUnpResidue, so the return type is the
// same in both cases. This differs from chain_entity_id, which passes the empty optional on.
bio::BioSiftsUnpResidue residue_sifts(const ResidueRowView& v) {
  return row(v).sifts_unp.value_or(bio::BioSiftsUnpResidue{});
}
// The table entry is copied out. Because info and code both start from residue_dictionary_row,
// they describe the same dictionary entry.
bio::ResidueInfo residue_info(const ResidueRowView& v) {
  return bio::RESIDUE_TABLE[residue_dictionary_row(v)];
}
PyObject* residue_code(const ResidueRowView& v) { return residue_code_to_py(residue_dictionary_row(v)); }
bio::ResidueSourceIds residue_source(const ResidueRowView& v) { return row(v).source; }
std::vector<AtomRowView> residue_atoms(const ResidueRowView& v) {
  return span_views<bio::BioAtomRow>(v.structure, row(v).atom_span);
}

constexpr auto kResidueId = def<row_id<ResidueRowView>>("id", kDocId);
constexpr auto kResidueChainId = def<residue_chain_id>("chain_id", "Local identifier of the parent chain.");
constexpr auto kResidueName = def<residue_name>("name", kDocName);
constexpr auto kResidueKind = def<residue_kind>("kind", kDocKind);
constexpr auto kResidueEntityKind =
    def<residue_entity_kind>("entity_kind", "Structural entity category of the residue.");
constexpr auto kResidueSifts =
    def<residue_sifts>("sifts_unp", "SIFTS/UniProt residue mapping metadata, when present.");
constexpr auto kResidueInfo = def<residue_info>("info", kDocInfo);
constexpr auto kResidueCode = def<residue_code>("code", kDocCode);
constexpr auto kResidueSource = def<residue_source>("source", kDocSource);
constexpr auto kResidueAtoms = def<residue_atoms>("atoms", kDocAtoms);
constexpr MethodEntry kResidueMethods[] = {
    method<kResidueId>(),         method<kResidueChainId>(), method<kResidueName>(), method<kResidueKind>(),
    method<kResidueEntityKind>(), method<kResidueSifts>(),   method<kResidueInfo>(), method<kResidueCode>(),
    method<kResidueSource>(),     method<kResidueAtoms>()};

// ---- atoms ----

uint32_t atom_residue_id(const AtomRowView& v) { return row(v).residue_id; }
// Names keep their column padding; the row shows them trimmed as Python
// trims white space.
PyObject* atom_name(const AtomRowView& v) {
  // Ref holds the untrimmed string until strip() has returned its own result, then releases it. A
  // null from either step is returned as null, which tells Python that an exception is set. A
  // stored name of " CA " is shown as "CA".
  Ref raw(to_py(row(v).name.raw()));
  if (!raw) return nullptr;
  return PyObject_CallMethod(raw.get(), "strip", nullptr);
}
// A number for which Element has no value gives an empty optional, whereas atom_element_symbol
// yields text for any number.
std::optional<elements::Element> atom_element(const AtomRowView& v) {
  return elements::Element::from_atomic_number(row(v).element);
}
// Number 119 stands for deuterium in structure files.
std::string_view atom_element_symbol(const AtomRowView& v) {
  return elements::vocabulary::element_symbol(row(v).element).value_or("D");
}
PyObject* atom_position(const AtomRowView& v) {
  const auto& coordinates = v.structure->coordinates();
  // Positions live in an array apart from the atom table and are matched by index, so the array
  // can be shorter than the table. With 10 positions, index 9 is the last that has one and index
  // 10 gives None. The test must come before the element is read.
  if (v.index >= coordinates.size()) Py_RETURN_NONE;
  const auto& p = coordinates[v.index];
  // Each "d" makes Py_BuildValue read a C double, and the parentheses make the result a tuple of
  // three floats. It is a snapshot: moving the structure later does not change a tuple already
  // returned.
  return Py_BuildValue("(ddd)", p[0], p[1], p[2]);
}
PyObject* atom_altloc(const AtomRowView& v) {
  const auto& altloc = row(v).altloc;
  // The label is read only after this test, since an atom without one has nothing to dereference.
  if (!altloc) Py_RETURN_NONE;
  return byte_char(*altloc);
}
double atom_occupancy(const AtomRowView& v) { return row(v).occupancy; }
double atom_b_iso(const AtomRowView& v) { return row(v).b_iso; }
int8_t atom_formal_charge(const AtomRowView& v) { return row(v).formal_charge; }
PyObject* atom_calc_flag(const AtomRowView& v) { return calc_flag_to_py(row(v).calc_flag); }
bio::AtomSourceIds atom_source(const AtomRowView& v) { return row(v).source; }

constexpr auto kAtomId = def<row_id<AtomRowView>>("id", kDocId);
constexpr auto kAtomResidueId = def<atom_residue_id>("residue_id", "Local identifier of the parent residue.");
constexpr auto kAtomName = def<atom_name>("name", kDocName);
constexpr auto kAtomElement = def<atom_element>("element", "Chemical element as an Element value.");
constexpr auto kAtomElementSymbol =
    def<atom_element_symbol>("element_symbol", "Chemical element symbol, such as \"C\" or \"Cl\".");
constexpr auto kAtomPosition =
    def<atom_position>("position", "Cartesian position as an (x, y, z) tuple in angstroms.");
constexpr auto kAtomAltloc =
    def<atom_altloc>("altloc", "Alternate-location label, or None when the site is not alternate.");
constexpr auto kAtomOccupancy = def<atom_occupancy>("occupancy", "Crystallographic atom-site occupancy.");
constexpr auto kAtomBIso =
    def<atom_b_iso>("b_iso", "Isotropic atomic displacement B factor in square angstroms.");
constexpr auto kAtomCharge =
    def<atom_formal_charge>("formal_charge", "Formal charge in units of the elementary charge.");
constexpr auto kAtomCalcFlag = def<atom_calc_flag>("calc_flag", "Atom-site calculation/refinement flag.");
constexpr auto kAtomSource = def<atom_source>("source", kDocSource);
constexpr MethodEntry kAtomMethods[] = {
    method<kAtomId>(),      method<kAtomResidueId>(),     method<kAtomName>(),
    method<kAtomElement>(), method<kAtomElementSymbol>(), method<kAtomPosition>(),
    method<kAtomAltloc>(),  method<kAtomOccupancy>(),     method<kAtomBIso>(),
    method<kAtomCharge>(),  method<kAtomCalcFlag>(),      method<kAtomSource>()};

// ---- entities ----

PyObject* entity_kind(const EntityRowView& v) { return entity_kind_to_py(row(v).kind); }
PyObject* entity_polymer_kind(const EntityRowView& v) { return polymer_kind_to_py(row(v).polymer_kind); }
// This and the two list accessors after it return by value, so every call copies the whole list.
// Code that needs many entries should keep the result rather than call again for each one.
std::vector<bio::BioEntityDbRef> entity_dbrefs(const EntityRowView& v) { return row(v).dbrefs; }
std::vector<std::string> entity_full_sequence(const EntityRowView& v) { return row(v).full_sequence; }
std::vector<std::string> entity_subchains(const EntityRowView& v) { return row(v).subchains; }
// The single source id is wrapped in a struct so that an entity's source is an object with fields,
// as it is for chains, residues and atoms.
EntitySourceIds entity_source(const EntityRowView& v) { return EntitySourceIds{row(v).source_entity_id}; }

constexpr auto kEntityId = def<row_id<EntityRowView>>("id", kDocId);
constexpr auto kEntityKind = def<entity_kind>("kind", kDocKind);
constexpr auto kEntityPolymerKind =
    def<entity_polymer_kind>("polymer_kind", "Polymer category, such as peptide or nucleic acid.");
constexpr auto kEntityDbRefs =
    def<entity_dbrefs>("dbrefs", "External database references for the entity in stored order.");
constexpr auto kEntityFullSequence = def<entity_full_sequence>(
    "full_sequence", "Complete entity sequence, including residues not resolved in coordinates.");
constexpr auto kEntitySubchains =
    def<entity_subchains>("subchains", "Source subchain identifiers associated with the entity.");
constexpr auto kEntitySource = def<entity_source>("source", kDocSource);
constexpr MethodEntry kEntityMethods[] = {method<kEntityId>(),           method<kEntityKind>(),
                                          method<kEntityPolymerKind>(),  method<kEntityDbRefs>(),
                                          method<kEntityFullSequence>(), method<kEntitySubchains>(),
                                          method<kEntitySource>()};

// ---- spans ----

std::expected<BioRowSpan, bio::BioStructureError> new_span(uint32_t start, uint32_t len) {
  // One operand is widened first so that the sum cannot wrap. Start 4294967295 with len 1 gives
  // 4294967296 and is refused, while a 32-bit sum would wrap to 0 and pass. Start 4294967290 with
  // len 5 gives exactly 4294967295 and is accepted.
  if (uint64_t{start} + len > UINT32_MAX)
    return std::unexpected(bio::BioStructureError::RowSpanOverflow{start, len});
  return BioRowSpan{start, len};
}
uint32_t span_start(const BioRowSpan& s) { return s.start; }
uint32_t span_length(const BioRowSpan& s) { return s.len; }
// The end is exclusive: start 5 and len 3 give 8, one past the last row, 7. An empty span has its
// end equal to its start.
uint64_t span_end(const BioRowSpan& s) { return s.end(); }
bool span_is_empty(const BioRowSpan& s) { return s.is_empty(); }

// This entry is not in kSpanMethods. It is handed to the class spec as the constructor, so Python
// reaches it by calling BioRowSpan(start, len).
constexpr auto kSpanNew = def_static<new_span>("BioRowSpan", "", ParamInfo{"start", "The first row id."},
                                               ParamInfo{"len", "The number of rows."});
constexpr auto kSpanStart = def<span_start>("start", "Return the first local row ID in the span.");
// The C++ function is span_length because span_len already names the length-slot template above.
// The span class passes no slots of its own, so its row count is offered through this entry.
constexpr auto kSpanLen = def<span_length>("len", "Return the number of rows in the span.");
constexpr auto kSpanEnd = def<span_end>("end", "Return the exclusive ending local row ID of the span.");
constexpr auto kSpanIsEmpty = def<span_is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr MethodEntry kSpanMethods[] = {method<kSpanStart>(), method<kSpanLen>(), method<kSpanEnd>(),
                                        method<kSpanIsEmpty>()};

}  // namespace

}  // namespace bio_binding

// Each class needs these two out-of-class definitions, a slot that can be written and a constant
// spec. The empty braces in the spec skip two arguments to reach the last one, the length slots.
ClassSlot Class<bio_binding::ModelRowView>::slot;
const ClassSpec Class<bio_binding::ModelRowView>::spec = in_bio(class_spec<bio_binding::ModelRowView>(
    "Read-only structural model row with a local model ID, source model number and child chain span.",
    bio_binding::kModelMethods, {}, {}, bio_binding::kLenSlots<bio_binding::ModelRowView>));

ClassSlot Class<bio_binding::ChainRowView>::slot;
const ClassSpec Class<bio_binding::ChainRowView>::spec = in_bio(class_spec<bio_binding::ChainRowView>(
    "Read-only chain row with local parent/entity identifiers, source identifiers and residue/atom spans.",
    bio_binding::kChainMethods, {}, {}, bio_binding::kLenSlots<bio_binding::ChainRowView>));

ClassSlot Class<bio_binding::ResidueRowView>::slot;
const ClassSpec Class<bio_binding::ResidueRowView>::spec = in_bio(class_spec<bio_binding::ResidueRowView>(
    "Read-only residue row with chain ownership, residue classification and retained source sequence "
    "identifiers.",
    bio_binding::kResidueMethods, {}, {}, bio_binding::kLenSlots<bio_binding::ResidueRowView>));

ClassSlot Class<bio_binding::AtomRowView>::slot;
// No slots are passed because an atom has no child rows to count.
const ClassSpec Class<bio_binding::AtomRowView>::spec = in_bio(class_spec<bio_binding::AtomRowView>(
    "Read-only structural atom row with residue ownership, chemical identity, Cartesian position, occupancy "
    "and displacement factor.",
    bio_binding::kAtomMethods));

ClassSlot Class<bio_binding::EntityRowView>::slot;
const ClassSpec Class<bio_binding::EntityRowView>::spec = in_bio(class_spec<bio_binding::EntityRowView>(
    "Read-only molecular entity metadata, including polymer kind, sequence, subchains and database "
    "references.",
    bio_binding::kEntityMethods, {}, {}, bio_binding::kLenSlots<bio_binding::EntityRowView>));

ClassSlot Class<::brevantis::bio::BioRowSpan>::slot;
// Unlike the row views, the span passes a signature text and a constructor, so it can be built
// from plain numbers. A view needs a structure handle, which such a constructor could not supply.
const ClassSpec Class<::brevantis::bio::BioRowSpan>::spec = in_bio(class_spec<::brevantis::bio::BioRowSpan>(
    "Contiguous half-open span of structural row IDs, represented by start and length.",
    bio_binding::kSpanMethods, {}, {}, {}, "BioRowSpan(start, len)", &constructor<bio_binding::kSpanNew>));

// The row view classes are not in this list; it names only value classes. The status from
// add_classes is returned unchanged, so the caller has to check it. The bio alias is declared
// again because the earlier one is local to bio_binding.
int register_bio_rows(PyObject* module) {
  namespace bio = ::brevantis::bio;
  return add_classes<bio::BioRowSpan, bio::BioCrystalCell, bio::BioSiftsUnpResidue, bio::BioEntityDbRef>(
      module);
}

}  // namespace brevantis::py
