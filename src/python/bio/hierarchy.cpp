// Walking a structure's hierarchy from Python: counts, row listings, model
// indexing, coordinates, atom and entity lookups and validation.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "python/binding/convert.hpp"
#include "python/bio/bio_classes.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

namespace bio = ::brevantis::bio;
using bio::BioStructure;

// Indexed by the number of the native format, so the names must stand in the order of that
// enumeration, and a new format needs its name here. Number 2 gives "Pdb".
constexpr std::string_view kFormatNames[] = {"Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};

// Copies the whole structure into shared ownership. Views made from the copy stay valid when the
// Python structure is changed or freed, and do not show later changes. Since the cost grows with
// the structure, callers share once per result.
SharedStructure share(const BioStructure& s) { return std::make_shared<const BioStructure>(s); }

// The count is not checked against the table, so a caller must pass the size of the table that Row
// belongs to.
template <class Row>
std::vector<RowView<Row>> all_rows(const BioStructure& s, size_t count) {
  // One copy serves the whole list: 5000 atom rows hold 5000 pointers to the same structure.
  SharedStructure shared = share(s);
  std::vector<RowView<Row>> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(RowView<Row>{shared, i});
  return out;
}

// (index, row view)
template <class Row>
PyObject* match(const BioStructure& s, size_t index) {
  // "N" hands the new reference from wrap to the tuple, so it must not be released here; if wrap
  // gave null, Py_BuildValue fails too. The cast matters because "n" reads a Py_ssize_t from the
  // variable arguments.
  return Py_BuildValue("(nN)", static_cast<Py_ssize_t>(index), wrap(RowView<Row>{share(s), index}));
}

// The atom rows of a residue's span; none when the span leaves the table.
std::optional<bio::BioRowSpan> atom_span(const BioStructure& s, uint32_t residue) {
  if (residue >= s.num_residues()) return std::nullopt;
  const bio::BioRowSpan span = s.residues()[residue].atom_span;
  // The end is exclusive and may equal the atom count. In a table of 12 atoms, a span from 10 with
  // length 5 ends at 15 and gives nothing, while one with length 2 ends at 12 and is accepted.
  if (span.end() > UINT32_MAX || span.end() > s.num_atoms()) return std::nullopt;
  return span;
}

std::string_view name(const BioStructure& s) { return s.name(); }
std::string_view input_format(const BioStructure& s) {
  return kFormatNames[static_cast<size_t>(s.input_format())];
}
size_t num_entities(const BioStructure& s) { return s.num_entities(); }

std::vector<ModelRowView> models(const BioStructure& s) {
  return all_rows<bio::BioModelRow>(s, s.num_models());
}
std::vector<ChainRowView> chains(const BioStructure& s) {
  return all_rows<bio::BioChainRow>(s, s.num_chains());
}
std::vector<ResidueRowView> residues(const BioStructure& s) {
  return all_rows<bio::BioResidueRow>(s, s.num_residues());
}
std::vector<AtomRowView> atoms(const BioStructure& s) { return all_rows<bio::BioAtomRow>(s, s.num_atoms()); }
std::vector<EntityRowView> entities(const BioStructure& s) {
  return all_rows<bio::BioEntityRow>(s, s.num_entities());
}

// Takes a snapshot of the whole structure; the positions are not turned into Python values until
// the block is asked for them.
CoordinateBlock coordinates(const BioStructure& s) { return CoordinateBlock{share(s)}; }

// An unknown atom id gives None rather than an exception.
std::optional<bio::BioPosition> atom_position(const BioStructure& s, uint32_t atom) {
  if (atom >= s.coordinates().size()) return std::nullopt;
  return s.coordinates()[atom];
}

// None means that the residue id or its span is out of range; a residue without atoms gives an
// empty list instead.
std::optional<std::vector<AtomRowView>> residue_atoms(const BioStructure& s, uint32_t residue) {
  const auto span = atom_span(s, residue);
  if (!span) return std::nullopt;
  // Shared only after the span has passed, so a bad id costs no copy of the structure.
  SharedStructure shared = share(s);
  std::vector<AtomRowView> out;
  for (uint64_t i = span->start; i < span->end(); ++i) out.push_back(AtomRowView{shared, i});
  return out;
}

// Searches from the first row and returns the first match as (index, row). The structure is copied
// only on a match, since match does the sharing.
PyObject* find_entity(const BioStructure& s, std::string_view source_id) {
  for (size_t i = 0; i < s.num_entities(); ++i) {
    if (s.entities()[i].source_entity_id == source_id) return match<bio::BioEntityRow>(s, i);
  }
  Py_RETURN_NONE;
}

PyObject* find_entity_of_subchain(const BioStructure& s, std::string_view subchain) {
  // An empty name is answered at once, so it cannot match an entity that lists an empty subchain.
  if (subchain.empty()) Py_RETURN_NONE;
  for (size_t i = 0; i < s.num_entities(); ++i) {
    for (const std::string& sc : s.entities()[i].subchains) {
      if (sc == subchain) return match<bio::BioEntityRow>(s, i);
    }
  }
  Py_RETURN_NONE;
}

// Any request takes every atom; an atom without an alternate location
// suits every request; a labelled atom suits only the exact request for
// its label.
bool suits(const AltLocRequest& request, const std::optional<uint8_t>& altloc) {
  if (request.tag == AltLocRequest::Tag::Any || !altloc) return true;
  // The Exact tag fails here, so such a request takes only atoms without a label. ExactLabel with
  // label 65 accepts an atom labelled 65 and refuses one labelled 66.
  return request.tag == AltLocRequest::Tag::ExactLabel && request.label == *altloc;
}

// The first suitable atom in row order wins. As unlabelled atoms suit every request, one that
// stands before the requested label is returned in its place; atom_by_altloc is the strict lookup.
PyObject* find_atom(const BioStructure& s, uint32_t residue_id, const bio::AtomName& name,
                    const AltLocRequest& request, OrNone<elements::Element> element) {
  const auto span = atom_span(s, residue_id);
  if (!span) Py_RETURN_NONE;
  for (uint64_t i = span->start; i < span->end(); ++i) {
    const bio::BioAtomRow& atom = s.atoms()[i];
    if (!(atom.name == name) || !suits(request, atom.altloc)) continue;
    // A null element means that none was given, and then the name and label decide alone.
    // Otherwise the atomic numbers must agree, which tells apart atoms of equal name.
    if (element.value != nullptr && atom.element != element.value->atomic_number()) continue;
    return match<bio::BioAtomRow>(s, i);
  }
  Py_RETURN_NONE;
}

// Unlike find_atom, this lookup reports failure as an error value and not as None. It makes the
// checks of atom_span itself because each failure has its own error with its own details.
std::expected<Ref, bio::BioStructureError> atom_by_altloc(const BioStructure& s, uint32_t residue_id,
                                                          const bio::AtomName& name,
                                                          OrNone<AltLocLabel> altloc) {
  if (residue_id >= s.num_residues()) {
    return std::unexpected(
        bio::BioStructureError::RowReferenceOutOfBounds{"residues", residue_id, s.num_residues()});
  }
  const bio::BioRowSpan span = s.residues()[residue_id].atom_span;
  // Checked before the loop, which indexes the atom table without further tests.
  if (span.end() > UINT32_MAX || span.end() > s.num_atoms()) {
    return std::unexpected(bio::BioStructureError::RowSpanOutOfBounds{span.start, span.len, s.num_atoms()});
  }
  // No label asks for an atom without one.
  const bool labelled = altloc.value != nullptr;
  // The zero only fills the variable: without a label, the comparison below does not reach it.
  const uint8_t label = labelled ? altloc.value->value : 0;
  for (uint64_t i = span.start; i < span.end(); ++i) {
    const bio::BioAtomRow& atom = s.atoms()[i];
    // Both sides must have a label or both must lack one. A request for None skips an atom
    // labelled 65, and a request for 65 skips an unlabelled atom, which find_atom would accept.
    const bool same_altloc = atom.altloc.has_value() == labelled && (!labelled || *atom.altloc == label);
    if (atom.name == name && same_altloc) return Ref(match<bio::BioAtomRow>(s, i));
  }
  return std::unexpected(bio::BioStructureError::AtomNotFound{});
}

std::expected<void, bio::BioStructureError> validate(const BioStructure& s) { return s.validate(); }

constexpr auto kName = def<name>("name", "Stored name of this value.");
constexpr auto kInputFormat = def<input_format>("input_format", "Detected/declared structural input format.");
constexpr auto kNumEntities = def<num_entities>("num_entities", "Number of molecular entities.");
constexpr auto kModels = def<models>("models", "Return structural model rows in stored order.");
constexpr auto kChains = def<chains>("chains", "Return chain rows/references in stored hierarchy order.");
constexpr auto kResidues =
    def<residues>("residues", "Return residue rows/references in stored hierarchy order.");
constexpr auto kAtoms = def<atoms>("atoms", "Return atom rows in stored graph/hierarchy order.");
constexpr auto kEntities = def<entities>("entities", "Return molecular entity rows in stored order.");
constexpr auto kCoordinates =
    def<coordinates>("coordinates", "Return the BIO coordinate block in structural atom-row order.");
constexpr auto kAtomPosition =
    def<atom_position>("atom_position", "Return the (x, y, z) position in angstroms for a local atom ID.",
                       ParamInfo{"atom", "A local atom row id."});
constexpr auto kResidueAtoms =
    def<residue_atoms>("residue_atoms", "Return the atom rows belonging to the specified residue.",
                       ParamInfo{"residue", "A local residue row id."});
constexpr auto kFindEntity = def<find_entity>(
    "find_entity", "Find the entity with the requested source entity identifier, or None if absent.",
    ParamInfo{"source_id", "The source entity identifier."});
constexpr auto kFindEntityOfSubchain = def<find_entity_of_subchain>(
    "find_entity_of_subchain", "Find the entity associated with the requested subchain, or None if absent.",
    ParamInfo{"subchain", "A source subchain identifier."});
constexpr auto kFindAtom =
    def<find_atom>("find_atom", "Find an atom by its structural address and alternate-location request.",
                   ParamInfo{"residue_id", "A local residue row id."}, ParamInfo{"name", "The AtomName."},
                   ParamInfo{"request", "The AltLocRequest."}, ParamInfo{"element", "An Element, or None."});
// The altloc argument takes an AltLocLabel or None, whereas find_atom takes an AltLocRequest; the
// two are different classes.
constexpr auto kAtomByAltloc = def<atom_by_altloc>(
    "atom_by_altloc", "Find a residue atom using its name and alternate-location request.",
    ParamInfo{"residue_id", "A local residue row id."}, ParamInfo{"name", "The AtomName."},
    ParamInfo{"altloc", "An AltLocLabel, or None for a site without one."});
constexpr auto kValidate =
    def<validate>("validate",
                  "Validate the stored structure/template and return its validation result; "
                  "invalid data is not silently repaired.");

constexpr MethodEntry kHierarchyMethods[] = {
    method<kName>(),
    method<kInputFormat>(),
    method<kNumEntities>(),
    method<kModels>(),
    method<kChains>(),
    method<kResidues>(),
    method<kAtoms>(),
    method<kEntities>(),
    method<kCoordinates>(),
    method<kAtomPosition>(),
    method<kResidueAtoms>(),
    method<kFindEntity>(),
    method<kFindEntityOfSubchain>(),
    method<kFindAtom>(),
    method<kAtomByAltloc>(),
    method<kValidate>(),
};

// ---- special methods ----

Py_ssize_t structure_len(PyObject* self) {
  // A special method gets the raw object, so it takes the shared borrow itself before reading the
  // value. The guard is a local variable and has to stay in scope until the last read. On failure
  // the result is -1, the error value of a length slot.
  auto* obj = as_native<BioStructure>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return -1;
  return static_cast<Py_ssize_t>(obj->value.num_models());
}

// Negative keys count from the end.
PyObject* model_at(PyObject* self, int64_t i) {
  auto* obj = as_native<BioStructure>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const auto n = static_cast<int64_t>(obj->value.num_models());
  // With three models, -1 becomes 2 and is valid, while -4 becomes -1 and is refused by the next
  // test.
  if (i < 0) i += n;
  if (i < 0 || i >= n) {
    // The exception type matters: Python's iteration by position ends when it meets IndexError, so
    // another type would make a for loop over the models fail at its end.
    PyErr_SetString(PyExc_IndexError, "BioStructure model index out of range");
    return nullptr;
  }
  // Each call shares anew, so a loop over the structure copies it once per model; models() makes
  // one copy for all of them.
  return wrap(ModelRowView{share(obj->value), static_cast<size_t>(i)});
}

// Serves s[key]. The key is turned into a 64-bit integer first, and the range test is left to
// model_at.
PyObject* structure_subscript(PyObject* self, PyObject* key) {
  int64_t i = 0;
  if (!index_to_i64(key, i)) {
    add_processing_note("value");
    return nullptr;
  }
  return model_at(self, i);
}

// Iteration walks the models by position.
PyObject* structure_item(PyObject* self, Py_ssize_t i) { return model_at(self, i); }

PyObject* structure_repr(PyObject* self) {
  auto* obj = as_native<BioStructure>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const BioStructure& s = obj->value;
  return PyUnicode_FromFormat("BioStructure(models=%zu, chains=%zu, residues=%zu, atoms=%zu, entities=%zu)",
                              s.num_models(), s.num_chains(), s.num_residues(), s.num_atoms(),
                              s.num_entities());
}

// For s[key] Python tries the mapping slot before the sequence slot. Py_sq_item is still needed,
// because the table has no iterator slot and iteration falls back on it.
const PyType_Slot kSlots[] = {
    {Py_sq_length, reinterpret_cast<void*>(&structure_len)},
    {Py_mp_length, reinterpret_cast<void*>(&structure_len)},
    {Py_mp_subscript, reinterpret_cast<void*>(&structure_subscript)},
    {Py_sq_item, reinterpret_cast<void*>(&structure_item)},
    {Py_tp_repr, reinterpret_cast<void*>(&structure_repr)},
};

// ---- the coordinate block ----

std::vector<bio::BioPosition> block_positions(const CoordinateBlock& b) { return b.structure->coordinates(); }
// The positions are copied on each access, so read the attribute once and keep the list rather
// than reading it inside a loop.
constexpr GetSetEntry kBlockGetters[] = {
    getter<block_positions>("positions",
                            "Return Cartesian (x, y, z) positions in structural atom-row order."),
};
Py_ssize_t block_len(PyObject* self) {
  // Takes no borrow: the block holds a const structure of its own, apart from the Python object it
  // came from.
  return static_cast<Py_ssize_t>(as_native<CoordinateBlock>(self)->value.structure->coordinates().size());
}
const PyType_Slot kBlockSlots[] = {{Py_sq_length, reinterpret_cast<void*>(&block_len)}};

}  // namespace

// Set by a constant expression, so the method list in bio.cpp can be built from it during run-time
// initialization.
const std::span<const MethodEntry> kStructureHierarchyMethods = kHierarchyMethods;
// Holds only the address and length of kSlots, which must therefore keep static storage.
const std::span<const PyType_Slot> kStructureSlots = kSlots;

}  // namespace bio_binding

ClassSlot Class<bio_binding::CoordinateBlock>::slot;
// The block has no methods: its length comes from the slot table and its data from the one
// attribute.
const ClassSpec Class<bio_binding::CoordinateBlock>::spec = in_bio(class_spec<bio_binding::CoordinateBlock>(
    "Detached atom-ordered Cartesian coordinates for a BIO hierarchy.", {}, bio_binding::kBlockGetters, {},
    bio_binding::kBlockSlots));

}  // namespace brevantis::py
