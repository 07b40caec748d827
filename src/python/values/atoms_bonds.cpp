// Atom, Bond and AtomMetadata views: read-only snapshots of one atom or
// bond record and of the valence metadata, handed out by
// Molecule.atom/atoms/bond/bonds/atom_metadata.

#include <string>
#include <string_view>

#include "model/properties/cip_stored.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"
#include "python/cip/cip_label_options.hpp"
#include "python/errors/errors.hpp"
#include "python/values/group_classes.hpp"
#include "python/values/value_classes.hpp"
#include "valence/valence.hpp"

namespace brevantis::py {

namespace {

using operations::Molecule;

// The Python vocabulary of the stored codes (the names of the module's
// enumerations).
constexpr std::string_view kChiralTagNames[] = {
    "CHI_UNSPECIFIED", "CHI_TETRAHEDRAL_CW",      "CHI_TETRAHEDRAL_CCW", "CHI_OTHER",     "CHI_TETRAHEDRAL",
    "CHI_ALLENE",      "CHI_SQUAREPLANAR", "CHI_TRIGONALBIPYRAMIDAL", "CHI_OCTAHEDRAL"};
// The position in the table is the integer code of the enumeration value, so the order must follow
// the enumeration: code 1 reads SINGLE, 12 reads AROMATIC and 21, the last, reads ZERO. Inserting
// a name in the middle shifts every later name without a compile error.
constexpr std::string_view kBondOrderNames[] = {
    "UNSPECIFIED", "SINGLE",       "DOUBLE",        "TRIPLE",       "QUADRUPLE", "QUINTUPLE",
    "HEXTUPLE",    "ONEANDAHALF",  "TWOANDAHALF",   "THREEANDAHALF", "FOURANDAHALF", "FIVEANDAHALF",
    "AROMATIC",    "IONIC",        "HYDROGEN",      "THREECENTER",  "DATIVEONE", "DATIVE",
    "DATIVEL",     "DATIVER",      "OTHER",         "ZERO"};
// Code 6 is itself named UNKNOWN, the same word code_name gives for a code beyond the table.
// direction_name therefore cannot tell the two apart; direction_code can.
constexpr std::string_view kBondDirectionNames[] = {"NONE",         "BEGINWEDGE",   "BEGINDASH", "ENDDOWNRIGHT",
                                                    "ENDUPRIGHT",   "EITHERDOUBLE", "UNKNOWN"};
// Eight names for codes 0 to 7, for example 4 for STEREOCIS and 7 for STEREOATROPCCW.
constexpr std::string_view kBondStereoNames[] = {"STEREONONE", "STEREOANY",   "STEREOZ",       "STEREOE",
                                                 "STEREOCIS",  "STEREOTRANS", "STEREOATROPCW", "STEREOATROPCCW"};

// N is deduced from the array, so the range check follows a table when names are added. The result
// points at string literals, which live as long as the program, so callers may keep the view.
template <class E, size_t N>
std::string_view code_name(const std::string_view (&names)[N], E e) {
  // Going through size_t folds both ends of the check into one comparison: a negative code would
  // wrap to a huge value and also come out as UNKNOWN.
  const auto code = static_cast<size_t>(e);
  return code < N ? names[code] : std::string_view("UNKNOWN");
}

using Metadata = std::expected<std::vector<valence::AtomMetadata>, valence::ValenceError>;

// Joins one atom with its neighbor count and its valence row. The index picks both the atom and
// the metadata row, so metadata must hold one row per atom in graph order. There is no bounds
// check here; atom() tests the id first and atoms() loops within the size.
AtomView atom_view(const model::TopologyBlock& t, size_t index, const Metadata& metadata) {
  const model::Atom& a = t.atoms()[index];
  AtomView view{a, t.adjacency().degree(a.id), valence::AtomMetadata{}};
  if (metadata) {
    view.metadata = (*metadata)[index];
  } else {
    // A failed valence calculation does not fail the view. The error is kept in place of the row
    // and comes out only when a valence field is read, so charge, isotope or degree stay readable
    // on a molecule whose valences cannot be computed.
    view.metadata = metadata.error();
  }
  return view;
}

// The valence calculation is asked for the whole molecule even though one row is used. A loop that
// calls this for each index repeats that work every time, while atoms() does it once.
std::optional<AtomView> atom(const Molecule& self, uint64_t atom_id) {
  const auto& t = self.topology();
  // Tested before the metadata call, so an index out of range costs no calculation. With 5 atoms,
  // ids 0 to 4 pass and 5 gives None.
  if (atom_id >= t.atoms().size()) return std::nullopt;
  return atom_view(t, atom_id, self.atom_metadata(true));
}

std::vector<AtomView> atoms(const Molecule& self) {
  const auto& t = self.topology();
  // Calculated once and shared by all views. If it fails, every view receives the same error,
  // whichever atom caused it.
  const Metadata metadata = self.atom_metadata(true);
  std::vector<AtomView> out;
  out.reserve(t.atoms().size());
  for (size_t i = 0; i < t.atoms().size(); ++i) out.push_back(atom_view(t, i, metadata));
  return out;
}

// Unlike atom() and atoms(), this hands the error straight to the caller, so a failed calculation
// is reported by this call and not by a later field read.
Metadata atom_metadata(const Molecule& self, Default<bool, true> recalculate) {
  return self.atom_metadata(recalculate);
}

// The bond is returned by value, so the result stays valid after the molecule is gone. An id equal
// to the bond count is already out of range and gives None.
std::optional<model::Bond> bond(const Molecule& self, uint64_t bond_id) {
  if (bond_id >= self.topology().bonds().size()) return std::nullopt;
  return self.topology().bonds()[bond_id];
}

// Copies the whole bond list on each call; changing the returned list leaves the molecule as it
// was.
std::vector<model::Bond> bonds(const Molecule& self) {
  return std::vector<model::Bond>(self.topology().bonds().begin(), self.topology().bonds().end());
}

constexpr auto kAtom = def<atom>(
    "atom", "Return the read-only Atom at the zero-based graph index, or None if the index is out of range.",
    ParamInfo{"atom_id", "Zero-based atom index."});
constexpr auto kAtoms = def<atoms>(
    "atoms",
    "Return read-only atom values in graph order with recalculated valence metadata. Use "
    "atom_metadata(recalculate=False) to inspect an existing valid cache without recalculation.");
constexpr auto kBond = def<bond>(
    "bond", "Return the read-only Bond at the zero-based graph index, or None if the index is out of range.",
    ParamInfo{"bond_id", "Zero-based bond index."});
constexpr auto kBonds = def<bonds>("bonds", "Return bond rows in graph order.");
// The default is written twice: Default<bool, true> in the function's signature sets the value
// used, and the "True" text here documents it. Change both together.
constexpr auto kAtomMetadata = def<atom_metadata>(
    "atom_metadata",
    "Return atom-indexed metadata. recalculate=True requests a fresh calculation; False requires an existing valid "
    "cache and raises ValenceError if it is absent or invalid. Does not modify graph topology.",
    ParamInfo{"recalculate", "Compute the valence metadata afresh.", "True"});

// ---- Atom ----

constexpr const char* kIdDoc = "Zero-based identifier in the owning object; not a PDB serial or residue number.";
// Shared by Atom.is_aromatic and Bond.is_aromatic, hence the wording that covers both.
constexpr const char* kAromaticDoc = "Whether the stored atom or bond has the aromatic flag.";

uint64_t atom_id(const AtomView& a) { return a.atom.id.value; }
unsigned atomic_number(const AtomView& a) { return a.atom.element; }
int formal_charge(const AtomView& a) { return a.atom.properties.formal_charge; }
unsigned explicit_hydrogens(const AtomView& a) { return a.atom.properties.explicit_hydrogens; }
int radical_electrons(const AtomView& a) { return a.atom.properties.radical_electrons; }
// Isotope and atom map are read through rare(), apart from the directly stored properties. An
// empty optional becomes None, which keeps "not specified" distinct from a stored number such as
// 0.
std::optional<uint16_t> isotope(const AtomView& a) { return a.atom.properties.rare().isotope; }
std::optional<uint32_t> atom_map(const AtomView& a) { return a.atom.properties.rare().atom_map; }
bool atom_is_aromatic(const AtomView& a) { return a.atom.properties.is_aromatic; }
bool no_implicit(const AtomView& a) { return a.atom.properties.no_implicit; }
// The tag is offered in three forms: this raw number, the name from kChiralTagNames and the
// enumeration member from chiral_tag(). For code 1 the first two give 1 and CHI_TETRAHEDRAL_CW.
// For a code outside the table the number still shows the stored value, while the name is just
// UNKNOWN.
unsigned chiral_tag_code(const AtomView& a) { return static_cast<unsigned>(a.atom.properties.chiral_tag); }
std::string_view chiral_tag_name(const AtomView& a) { return code_name(kChiralTagNames, a.atom.properties.chiral_tag); }
// Taken from the count stored when the view was built, not from the metadata variant, so it is
// available even when the valence calculation failed.
uint64_t degree(const AtomView& a) { return a.degree; }
// The enumeration is named by a string, so renaming it on the Python side is not caught by the
// compiler. The same holds for the other module_enum_from_int calls for atoms and bonds.
PyObject* chiral_tag(const AtomView& a) {
  return module_enum_from_int("ChiralTag", model::code(a.atom.properties.chiral_tag));
}
PyObject* hybridization(const AtomView& a) {
  return module_enum_from_int("Hybridization", model::code(a.atom.properties.hybridization));
}

// The stored one-letter label as the member of the CIP descriptor enumeration.
std::expected<PyObject*, model::properties::CipDescriptorError> cip_descriptor(const model::properties::PropertyStore& props) {
  // There are three outcomes to keep apart: an unreadable stored label is an error, no label at
  // all is None, and a label becomes an enumeration member.
  auto d = model::properties::stored_cip_descriptor(props);
  if (!d) return std::unexpected(std::move(d).error());
  // The caller receives an owned reference, so None needs its own count; returning the bare
  // Py_None would unbalance its reference count.
  if (!*d) return Py_NewRef(Py_None);
  Ref label(to_py(model::properties::enum_name(**d)));
  // A failure on the Python side travels as a null pointer inside a successful expected.
  // CipDescriptorError is kept for bad stored data, so code that handles the result must check for
  // null as well.
  if (!label) return nullptr;
  return module_enum_member("CipDescriptor", label.get());
}
// Atoms keep their property store under properties.props, bonds directly under properties. These
// thin wrappers differ only in that, and cip_descriptor does the work for both.
std::expected<PyObject*, model::properties::CipDescriptorError> atom_cip_descriptor(const AtomView& a) {
  return cip_descriptor(a.atom.properties.props);
}

// Stored atomic numbers are always 0-118.
elements::Element element(const AtomView& a) { return *elements::Element::from_atomic_number(a.atom.element); }

// A metadata field, or the kept error of the calculation, on every call.
template <int32_t valence::AtomMetadata::*Field>
std::expected<int32_t, valence::ValenceError> metadata_field(const AtomView& a) {
  // atom_view and atom_views_without_valence store either a row or a ValenceError in the variant.
  // When get_if finds no row, the error is therefore the one held, and std::get below does not
  // throw.
  if (const auto* row = std::get_if<valence::AtomMetadata>(&a.metadata)) return row->*Field;
  return std::unexpected(std::get<valence::ValenceError>(a.metadata));
}

std::expected<std::optional<std::vector<uint32_t>>, model::properties::CipDescriptorError> atom_cip_neighbor_order(
    const AtomView& a) {
  return model::properties::stored_cip_neighbor_order(a.atom.properties.props);
}
// An atom without a recorded order gives None. Otherwise the order is copied out, so the result
// does not refer back into the atom.
std::optional<model::TemplateAttachmentOrder> template_attachment_order(const AtomView& a) {
  const auto& order = a.atom.properties.rare().template_attachment_order;
  if (!order) return std::nullopt;
  return *order;
}
std::expected<std::optional<uint32_t>, model::properties::PropertyValueError> cip_rank(const AtomView& a) {
  // The rank lives in the general property store under this text key, so the spelling must match
  // the code that writes it.
  const model::properties::PropertyValue* v = a.atom.properties.props.get("_CIPRank");
  // An absent key is a normal state and gives None. A key that is present but cannot be read as an
  // unsigned number is an error instead, so damaged data is not mistaken for an atom without a
  // rank.
  if (v == nullptr) return std::nullopt;
  auto rank = v->as_uint();
  if (!rank) return std::unexpected(std::move(rank).error());
  return *rank;
}

constexpr auto kAtomId = def<atom_id>("id", kIdDoc);
constexpr auto kAtomicNumber = def<atomic_number>("atomic_number", "Atomic number (proton count); zero denotes a dummy atom.");
constexpr auto kFormalCharge = def<formal_charge>("formal_charge", "Formal charge in units of the elementary charge.");
constexpr auto kExplicitHydrogens = def<explicit_hydrogens>(
    "explicit_hydrogens", "Hydrogen count stored on the atom, excluding separate hydrogen graph vertices.");
constexpr auto kRadicalElectrons =
    def<radical_electrons>("radical_electrons", "Number of unpaired radical electrons assigned to the atom.");
constexpr auto kIsotope = def<isotope>("isotope", "Explicit isotope mass number, or None when unspecified.");
constexpr auto kAtomMap = def<atom_map>("atom_map", "Reaction atom-map number, or None when no map is assigned.");
constexpr auto kAtomIsAromatic = def<atom_is_aromatic>("is_aromatic", kAromaticDoc);
constexpr auto kNoImplicit = def<no_implicit>("no_implicit", "Whether implicit hydrogen addition is disabled for this atom.");
constexpr auto kChiralTagCode =
    def<chiral_tag_code>("chiral_tag_code", "Return the integer representation of the stored chiral tag.");
constexpr auto kChiralTagName =
    def<chiral_tag_name>("chiral_tag_name", "Return the symbolic name of the stored chiral tag.");
// This text and the valence texts below are shared with the AtomMetadata methods, which keeps the
// two classes' documentation alike. An edit here changes both.
constexpr const char* kDegreeDoc = "Number of graph neighbors, including explicit hydrogen vertices.";
constexpr const char* kExplicitValenceDoc =
    "Valence contribution from explicit bonds and atom-stored explicit hydrogens.";
constexpr const char* kImplicitHydrogensDoc = "Calculated implicit hydrogen count for this atom.";
constexpr const char* kTotalHydrogensDoc = "Total attached hydrogen count under this metadata calculation.";
constexpr const char* kTotalValenceDoc = "Sum of explicit and implicit valence.";
constexpr const char* kNeighborOrderDoc = "Neighbor ordering retained for interpreting the assigned CIP descriptor.";
constexpr auto kDegree = def<degree>("degree", kDegreeDoc);
constexpr auto kElement = def<element>("element", "Chemical element as an Element value.");
// The four valence methods are instances of metadata_field, so each of them can raise
// ValenceError. The other numeric atom methods read plain fields and have no such path.
constexpr auto kExplicitValence =
    def<metadata_field<&valence::AtomMetadata::explicit_valence>>("explicit_valence", kExplicitValenceDoc);
constexpr auto kImplicitHydrogens =
    def<metadata_field<&valence::AtomMetadata::implicit_hydrogens>>("implicit_hydrogens", kImplicitHydrogensDoc);
constexpr auto kTotalHydrogens =
    def<metadata_field<&valence::AtomMetadata::total_hydrogens>>("total_hydrogens", kTotalHydrogensDoc);
constexpr auto kTotalValence =
    def<metadata_field<&valence::AtomMetadata::total_valence>>("total_valence", kTotalValenceDoc);
constexpr auto kAtomCipNeighborOrder = def<atom_cip_neighbor_order>("cip_neighbor_order", kNeighborOrderDoc);
constexpr auto kChiralTag =
    def<chiral_tag>("chiral_tag", "Stored local tetrahedral or non-tetrahedral chirality tag, not a CIP label.");
constexpr auto kHybridization =
    def<hybridization>("hybridization", "Assigned atomic hybridization as a Hybridization value.");
// Used for both the atom and the bond method, so it must not mention either one.
constexpr const char* kCipDescriptorDoc = "Assigned CIP stereochemical descriptor, when present.";
constexpr auto kAtomCipDescriptor = def<atom_cip_descriptor>("cip_descriptor", kCipDescriptorDoc);
constexpr auto kTemplateAttachmentOrder =
    def<template_attachment_order>("template_attachment_order", "Reaction-template attachment ordering, when recorded.");
constexpr auto kCipRank = def<cip_rank>("cip_rank", "Assigned CIP ranking value, when present.");

// A def constant becomes part of the Python class only when it is listed here; defining it above
// is not enough. The entries are methods, so Python code writes atom.degree(), whereas the block
// classes expose properties.
constexpr MethodEntry kAtomMethods[] = {
    method<kAtomId>(),        method<kAtomicNumber>(),   method<kFormalCharge>(),  method<kExplicitHydrogens>(),
    method<kRadicalElectrons>(), method<kIsotope>(),     method<kAtomMap>(),       method<kAtomIsAromatic>(),
    method<kNoImplicit>(),    method<kChiralTagCode>(),  method<kChiralTagName>(), method<kDegree>(),
    method<kElement>(),       method<kExplicitValence>(), method<kImplicitHydrogens>(), method<kTotalHydrogens>(),
    method<kTotalValence>(),  method<kAtomCipNeighborOrder>(), method<kCipRank>(),
    method<kTemplateAttachmentOrder>(), method<kChiralTag>(), method<kHybridization>(), method<kAtomCipDescriptor>(),
};

// Prints stored data and the degree, and leaves out the calculated valence fields, so an atom
// whose metadata holds an error can still be printed. A neutral carbon with four neighbors might
// read Atom(id=0, atomic_number=6, formal_charge=0, chiral_tag='CHI_UNSPECIFIED', isotope=None,
// is_aromatic=false, degree=4).
PyObject* atom_repr(PyObject* self) {
  const AtomView& v = as_native<AtomView>(self)->value;
  const model::Atom& a = v.atom;
  const auto& p = a.properties;
  std::string text = "Atom(id=" + std::to_string(a.id.value) + ", atomic_number=" +
                     std::to_string(static_cast<unsigned>(a.element)) +
                     ", formal_charge=" + std::to_string(static_cast<int>(p.formal_charge)) + ", chiral_tag='";
  // Appended with += because operator+ on std::string does not accept a std::string_view in C++23.
  text += code_name(kChiralTagNames, p.chiral_tag);
  text += "', isotope=" + (p.rare().isotope ? std::to_string(*p.rare().isotope) : std::string("None"));
  // Writes lower-case true and false, not Python's True and False, so the text cannot be evaluated
  // as a Python expression.
  text += std::string(", is_aromatic=") + (p.is_aromatic ? "true" : "false");
  text += ", degree=" + std::to_string(v.degree) + ")";
  return to_py(text);
}

// str() and repr() share one function, so print(atom) and the interactive prompt show the same
// text.
const PyType_Slot kAtomSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(atom_repr)},
                                  {Py_tp_str, reinterpret_cast<void*>(atom_repr)}};

// ---- AtomMetadata ----

template <auto Field>
auto row_field(const valence::AtomMetadata& m) {
  return m.*Field;
}

// This degree comes from the metadata row, while Atom.degree comes from the topology's adjacency.
constexpr auto kRowDegree = def<row_field<&valence::AtomMetadata::degree>>("degree", kDegreeDoc);
constexpr auto kRowExplicitValence =
    def<row_field<&valence::AtomMetadata::explicit_valence>>("explicit_valence", kExplicitValenceDoc);
constexpr auto kRowImplicitHydrogens =
    def<row_field<&valence::AtomMetadata::implicit_hydrogens>>("implicit_hydrogens", kImplicitHydrogensDoc);
constexpr auto kRowTotalHydrogens =
    def<row_field<&valence::AtomMetadata::total_hydrogens>>("total_hydrogens", kTotalHydrogensDoc);
constexpr auto kRowTotalValence =
    def<row_field<&valence::AtomMetadata::total_valence>>("total_valence", kTotalValenceDoc);

// No method gives an atom id, so a row is tied to its atom only by its position in the list from
// Molecule.atom_metadata. Sorting or filtering that list loses the link.
constexpr MethodEntry kMetadataMethods[] = {method<kRowDegree>(), method<kRowExplicitValence>(),
                                            method<kRowImplicitHydrogens>(), method<kRowTotalHydrogens>(),
                                            method<kRowTotalValence>()};

// ---- Bond ----

uint64_t bond_id(const model::Bond& b) { return b.id.value; }
uint64_t begin(const model::Bond& b) { return b.begin.value; }
uint64_t end(const model::Bond& b) { return b.end.value; }
unsigned order_code(const model::Bond& b) { return static_cast<unsigned>(b.order); }
// The three name methods on bonds go through code_name, so an unlisted code gives UNKNOWN and not
// an exception.
std::string_view order_name(const model::Bond& b) { return code_name(kBondOrderNames, b.order); }
unsigned direction_code(const model::Bond& b) { return static_cast<unsigned>(b.direction); }
std::string_view direction_name(const model::Bond& b) { return code_name(kBondDirectionNames, b.direction); }
unsigned stereo_code(const model::Bond& b) { return static_cast<unsigned>(b.stereo); }
std::string_view stereo_name(const model::Bond& b) { return code_name(kBondStereoNames, b.stereo); }
bool bond_is_aromatic(const model::Bond& b) { return b.is_aromatic; }
bool is_conjugated(const model::Bond& b) { return b.is_conjugated; }
// Returns the pair in stored order, so atoms 1 and 4 come back as [1, 4]. The order of the pair is
// kept because each entry may belong to a particular end of the bond.
std::optional<std::vector<uint64_t>> stereo_atoms(const model::Bond& b) {
  // Only a complete pair is reported. An empty list, and equally a list of one or three atoms,
  // gives None, which also keeps the two index reads below within bounds.
  if (b.stereo_atoms.size() != 2) return std::nullopt;
  return std::vector<uint64_t>{b.stereo_atoms[0].value, b.stereo_atoms[1].value};
}
PyObject* order(const model::Bond& b) { return module_enum_from_int("BondOrder", model::code(b.order)); }
PyObject* direction(const model::Bond& b) { return module_enum_from_int("BondDirection", model::code(b.direction)); }
PyObject* stereo(const model::Bond& b) { return module_enum_from_int("BondStereo", model::code(b.stereo)); }
// Follows the same error, None and member rules as the atom version, through the shared
// cip_descriptor.
std::expected<PyObject*, model::properties::CipDescriptorError> bond_cip_descriptor(const model::Bond& b) {
  return cip_descriptor(b.properties);
}
std::expected<std::optional<std::vector<uint32_t>>, model::properties::CipDescriptorError> bond_cip_neighbor_order(
    const model::Bond& b) {
  return model::properties::stored_cip_neighbor_order(b.properties);
}

constexpr auto kBondId = def<bond_id>("id", kIdDoc);
constexpr auto kBegin = def<begin>("begin", "Zero-based index of the bond begin atom.");
constexpr auto kEnd = def<end>("end", "Zero-based index of the bond end atom.");
constexpr auto kOrderCode = def<order_code>("order_code", "Integer code identifying the stored bond order.");
constexpr auto kOrderName = def<order_name>("order_name", "Return the symbolic name of the stored order.");
constexpr auto kDirectionCode =
    def<direction_code>("direction_code", "Return the integer representation of the stored direction.");
constexpr auto kDirectionName =
    def<direction_name>("direction_name", "Return the symbolic name of the stored direction.");
constexpr auto kStereoCode = def<stereo_code>("stereo_code", "Return the integer representation of the stored stereo.");
constexpr auto kStereoName = def<stereo_name>("stereo_name", "Return the symbolic name of the stored stereo.");
constexpr auto kBondIsAromatic = def<bond_is_aromatic>("is_aromatic", kAromaticDoc);
constexpr auto kIsConjugated = def<is_conjugated>("is_conjugated", "Whether the bond is marked conjugated.");
constexpr auto kStereoAtoms = def<stereo_atoms>("stereo_atoms", "Atom indices used to define the bond stereochemistry.");
constexpr auto kOrder = def<order>("order", "Bond order as a BondOrder value, including aromatic and dative orders.");
constexpr auto kDirection = def<direction>("direction", "Stored directional/wedge bond annotation.");
constexpr auto kStereo = def<stereo>("stereo", "Stored double-bond or other bond stereochemistry annotation.");
constexpr auto kBondCipDescriptor = def<bond_cip_descriptor>("cip_descriptor", kCipDescriptorDoc);
constexpr auto kBondCipNeighborOrder = def<bond_cip_neighbor_order>("cip_neighbor_order", kNeighborOrderDoc);

// The list of what Python sees on a Bond; as with kAtomMethods, a new def must be added here to
// take effect.
constexpr MethodEntry kBondMethods[] = {
    method<kBondId>(),        method<kBegin>(),       method<kEnd>(),         method<kOrderCode>(),
    method<kOrderName>(),     method<kDirectionCode>(), method<kDirectionName>(), method<kStereoCode>(),
    method<kStereoName>(),    method<kBondIsAromatic>(), method<kIsConjugated>(), method<kStereoAtoms>(),
    method<kBondCipNeighborOrder>(), method<kOrder>(), method<kDirection>(), method<kStereo>(),
    method<kBondCipDescriptor>(),
};

// Uses the symbolic names, so a plain single bond reads Bond(id=0, begin=0, end=1, order='SINGLE',
// direction='NONE', stereo='STEREONONE'). The aromatic and conjugated flags are not shown, so two
// bonds with equal text may still differ.
PyObject* bond_repr(PyObject* self) {
  const model::Bond& b = as_native<model::Bond>(self)->value;
  std::string text = "Bond(id=" + std::to_string(b.id.value) + ", begin=" + std::to_string(b.begin.value) +
                     ", end=" + std::to_string(b.end.value) + ", order='";
  text += code_name(kBondOrderNames, b.order);
  text += "', direction='";
  text += code_name(kBondDirectionNames, b.direction);
  text += "', stereo='";
  text += code_name(kBondStereoNames, b.stereo);
  text += "')";
  return to_py(text);
}

const PyType_Slot kBondSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(bond_repr)},
                                  {Py_tp_str, reinterpret_cast<void*>(bond_repr)}};

}  // namespace

// Builds views straight from a topology, with no molecule and no valence calculation;
// TopologyBlock.atoms uses it. The stored fields and the degree work as usual, while
// explicit_valence() and the three other calculated fields raise ValenceError.
std::vector<AtomView> atom_views_without_valence(const model::TopologyBlock& t) {
  std::vector<AtomView> out;
  out.reserve(t.atom_count());
  for (const model::Atom& a : t.atoms()) {
    // The error is made per atom and carries that atom's id, unlike atom_view, where all atoms
    // share the molecule's error.
    out.push_back(AtomView{a, t.adjacency().degree(a.id),
                           valence::ValenceError::ExplicitValenceCacheNotInitialized{a.id}});
  }
  return out;
}

// These belong to the Molecule class, which is why each function takes a Molecule as self and why
// the table sits outside the unnamed namespace.
const MethodEntry kMoleculeAtomBondMethods[] = {method<kAtom>(), method<kAtoms>(), method<kBond>(), method<kBonds>(),
                                                method<kAtomMetadata>()};

ClassSlot Class<AtomView>::slot;
// The argument after the text is the method table and the next one the property table. The latter
// is empty here because atoms expose methods only.
const ClassSpec Class<AtomView>::spec = class_spec<AtomView>(
    "Read-only atom value identified by its graph index. Includes stored chemical flags and, when requested by the "
    "molecule accessor, calculated valence metadata.",
    kAtomMethods, {}, {}, kAtomSlots);

ClassSlot Class<model::Bond>::slot;
const ClassSpec Class<model::Bond>::spec = class_spec<model::Bond>(
    "Read-only bond value containing endpoint atom indices, order and stereochemical annotations.", kBondMethods,
    {}, {}, kBondSlots);

ClassSlot Class<valence::AtomMetadata>::slot;
// No slot table is passed, so these rows get no text form of their own from this code, unlike Atom
// and Bond.
const ClassSpec Class<valence::AtomMetadata>::spec = class_spec<valence::AtomMetadata>(
    "Owned context-dependent atom read results. Canonical Atom vocabulary stays\nin the model; these rows hold only "
    "degree and calculated valence metadata.",
    kMetadataMethods);

// Follows the CPython convention of 0 for success and -1 for failure. The steps run in order and
// stop at the first failure; what was added to the module before that is not taken back.
int register_atoms_and_bonds(PyObject* module) {
  if (install_property_value_error_accessors() < 0 ||
      add_classes<AtomView, model::Bond, valence::AtomMetadata>(module) < 0 ||
      add_classes_under<::brevantis::cip::CipLabelOptions>(module, "cap-stereo") < 0) {
    return -1;
  }
  // Adds the exception types that the methods above report through std::unexpected: bad CIP
  // labels, an unreadable rank, and valence errors.
  for (Exc e : {Exc::CipDescriptorError, Exc::PropertyValueError, Exc::ValenceError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  // The last step's result is passed on unchanged, so its failure also fails the registration.
  return add_atom_bond_vocabulary(module);
}

}  // namespace brevantis::py
