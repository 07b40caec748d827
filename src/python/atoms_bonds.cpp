// Atom and Bond views: read-only snapshots of one atom or bond
// record, handed out by Molecule.atom/atoms/bond/bonds.

#include <string>
#include <string_view>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "python/classes.hpp"
#include "python/module.hpp"

namespace brevantis::py {

// The snapshot of an atom: its record and its degree when the view was made.
struct AtomView {
  // Held by value, so a view stays readable and unchanged after the Molecule it came from is
  // altered or released.
  model::Atom atom;
  // Not part of the atom record: it is counted from the molecule's adjacency in atom_view, because
  // a view has no way back to the molecule.
  size_t degree;
};

BV_PY_CLASS(AtomView, "Atom", Plain);
// A bond needs no wrapper struct like AtomView: every getter below reads a field of the record
// itself.
BV_PY_CLASS(model::Bond, "Bond", Plain);

namespace {

using operations::Molecule;

// The Python vocabulary of the stored codes (the names of the module's
// enumerations).
constexpr std::string_view kChiralTagNames[] = {
    "CHI_UNSPECIFIED", "CHI_TETRAHEDRAL_CW",      "CHI_TETRAHEDRAL_CCW", "CHI_OTHER",     "CHI_TETRAHEDRAL",
    "CHI_ALLENE",      "CHI_SQUAREPLANAR", "CHI_TRIGONALBIPYRAMIDAL", "CHI_OCTAHEDRAL"};
// Position is meaning here: the index of a name is the numeric value of the stored order, so 1
// reads "SINGLE" and 12 reads "AROMATIC". Inserting or reordering a name shifts every later code;
// a new enumerator needs its name at its own index.
constexpr std::string_view kBondOrderNames[] = {
    "UNSPECIFIED", "SINGLE",       "DOUBLE",        "TRIPLE",       "QUADRUPLE", "QUINTUPLE",
    "HEXTUPLE",    "ONEANDAHALF",  "TWOANDAHALF",   "THREEANDAHALF", "FOURANDAHALF", "FIVEANDAHALF",
    "AROMATIC",    "IONIC",        "HYDROGEN",      "THREECENTER",  "DATIVEONE", "DATIVE",
    "DATIVEL",     "DATIVER",      "OTHER",         "ZERO"};
// Index 6 is itself "UNKNOWN", the same text code_name gives for codes past the table, so only
// direction_code tells a stored 6 from a 7.
constexpr std::string_view kBondDirectionNames[] = {"NONE",         "BEGINWEDGE",   "BEGINDASH", "ENDDOWNRIGHT",
                                                    "ENDUPRIGHT",   "EITHERDOUBLE", "UNKNOWN"};
constexpr std::string_view kBondStereoNames[] = {"STEREONONE", "STEREOANY",   "STEREOZ",       "STEREOE",
                                                 "STEREOCIS",  "STEREOTRANS", "STEREOATROPCW", "STEREOATROPCCW"};

// N is deduced from the array, so the bound follows the table when names are added. The returned
// view points at static string literals and stays valid after the atom or bond is gone.
template <class E, size_t N>
std::string_view code_name(const std::string_view (&names)[N], E e) {
  // The cast to an unsigned type turns a negative enumerator value into a very large index, so the
  // single upper-bound test below covers both ends.
  const auto code = static_cast<size_t>(e);
  // With the 22 order names, code 21 gives "ZERO" and code 22 gives "UNKNOWN" instead of reading
  // past the array.
  return code < N ? names[code] : std::string_view("UNKNOWN");
}

// Does no range check: callers must pass an index below atoms().size(). atom tests it first and
// atoms loops within it.
AtomView atom_view(const Molecule& m, size_t index) {
  const auto& t = m.topology();
  const model::Atom& a = t.atoms()[index];
  // The record is copied into the view, then the neighbour count is added. The adjacency is asked
  // by the atom's own id, while the record was found by position.
  return AtomView{a, t.adjacency().degree(a.id)};
}

// An out-of-range index is an ordinary result, not an error. For a molecule of three atoms, 2
// yields a view and 3 yields nullopt, as does any index on an empty molecule.
std::optional<AtomView> atom(const Molecule& self, uint64_t atom_id) {
  if (atom_id >= self.topology().atoms().size()) return std::nullopt;
  return atom_view(self, atom_id);
}

// Builds a separate snapshot for each atom through atom_view, so later changes to the molecule do
// not show in a list already returned. A molecule without atoms gives an empty vector.
std::vector<AtomView> atoms(const Molecule& self) {
  std::vector<AtomView> out;
  out.reserve(self.topology().atoms().size());
  for (size_t i = 0; i < self.topology().atoms().size(); ++i) out.push_back(atom_view(self, i));
  return out;
}

std::optional<model::Bond> bond(const Molecule& self, uint64_t bond_id) {
  if (bond_id >= self.topology().bonds().size()) return std::nullopt;
  return self.topology().bonds()[bond_id];
}

std::vector<model::Bond> bonds(const Molecule& self) {
  return std::vector<model::Bond>(self.topology().bonds().begin(), self.topology().bonds().end());
}

// The four constants here bind free functions whose first parameter is the Molecule; they are
// gathered in kMoleculeAtomBondMethods, not in the Atom or Bond tables.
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

// ---- Atom ----

constexpr const char* kIdDoc = "Zero-based identifier in the owning object; not a PDB serial or residue number.";
constexpr const char* kAromaticDoc = "Whether the stored atom or bond has the aromatic flag.";

// Getter names carry an atom_ or bond_ prefix where both classes expose the same Python name: def
// takes the function as a template argument, and an overloaded name would be ambiguous there.
uint64_t atom_id(const AtomView& a) { return a.atom.id.value; }
unsigned atomic_number(const AtomView& a) { return a.atom.element; }
int formal_charge(const AtomView& a) { return a.atom.properties.formal_charge; }
unsigned explicit_hydrogens(const AtomView& a) { return a.atom.properties.explicit_hydrogens; }
int radical_electrons(const AtomView& a) { return a.atom.properties.radical_electrons; }
std::optional<uint16_t> isotope(const AtomView& a) { return a.atom.properties.isotope; }
std::optional<uint32_t> atom_map(const AtomView& a) { return a.atom.properties.atom_map; }
bool atom_is_aromatic(const AtomView& a) { return a.atom.properties.is_aromatic; }
bool no_implicit(const AtomView& a) { return a.atom.properties.no_implicit; }
// Gives the raw number even when it lies outside kChiralTagNames, where chiral_tag_name can say
// only "UNKNOWN".
unsigned chiral_tag_code(const AtomView& a) { return static_cast<unsigned>(a.atom.properties.chiral_tag); }
std::string_view chiral_tag_name(const AtomView& a) { return code_name(kChiralTagNames, a.atom.properties.chiral_tag); }
uint64_t degree(const AtomView& a) { return a.degree; }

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
constexpr auto kDegree = def<degree>("degree", "Number of graph neighbors, including explicit hydrogen vertices.");

// Only what is listed here becomes part of Atom: a new getter needs its function, its def constant
// and an entry in this table.
constexpr MethodEntry kAtomMethods[] = {
    method<kAtomId>(),        method<kAtomicNumber>(),   method<kFormalCharge>(),  method<kExplicitHydrogens>(),
    method<kRadicalElectrons>(), method<kIsotope>(),     method<kAtomMap>(),       method<kAtomIsAromatic>(),
    method<kNoImplicit>(),    method<kChiralTagCode>(),  method<kChiralTagName>(), method<kDegree>(),
};

PyObject* atom_repr(PyObject* self) {
  const model::Atom& a = as_native<AtomView>(self)->value.atom;
  // PyUnicode_FromFormat is variadic and converts nothing, so each argument is cast to exactly the
  // type its format code names: %llu, %u and %d.
  return PyUnicode_FromFormat("Atom(id=%llu, atomic_number=%u, formal_charge=%d)",
                              static_cast<unsigned long long>(a.id.value), static_cast<unsigned>(a.element),
                              static_cast<int>(a.properties.formal_charge));
}

const PyType_Slot kAtomSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(atom_repr)}};

// ---- Bond ----

uint64_t bond_id(const model::Bond& b) { return b.id.value; }
uint64_t begin(const model::Bond& b) { return b.begin.value; }
uint64_t end(const model::Bond& b) { return b.end.value; }
unsigned order_code(const model::Bond& b) { return static_cast<unsigned>(b.order); }
std::string_view order_name(const model::Bond& b) { return code_name(kBondOrderNames, b.order); }
unsigned direction_code(const model::Bond& b) { return static_cast<unsigned>(b.direction); }
std::string_view direction_name(const model::Bond& b) { return code_name(kBondDirectionNames, b.direction); }
unsigned stereo_code(const model::Bond& b) { return static_cast<unsigned>(b.stereo); }
std::string_view stereo_name(const model::Bond& b) { return code_name(kBondStereoNames, b.stereo); }
bool bond_is_aromatic(const model::Bond& b) { return b.is_aromatic; }
bool is_conjugated(const model::Bond& b) { return b.is_conjugated; }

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

constexpr MethodEntry kBondMethods[] = {
    method<kBondId>(),        method<kBegin>(),       method<kEnd>(),         method<kOrderCode>(),
    method<kOrderName>(),     method<kDirectionCode>(), method<kDirectionName>(), method<kStereoCode>(),
    method<kStereoName>(),    method<kBondIsAromatic>(), method<kIsConjugated>(),
};

// Yields text such as "Bond(id=0, begin=0, end=1, order=SINGLE)"; an order code outside the table
// prints as UNKNOWN.
PyObject* bond_repr(PyObject* self) {
  const model::Bond& b = as_native<model::Bond>(self)->value;
  std::string text = "Bond(id=" + std::to_string(b.id.value) + ", begin=" + std::to_string(b.begin.value) +
                     ", end=" + std::to_string(b.end.value) + ", order=";
  // code_name returns a string_view, which promises no terminating zero, so it is appended by
  // length instead of passing through a %s format.
  text += code_name(kBondOrderNames, b.order);
  text += ')';
  return to_py(text);
}

const PyType_Slot kBondSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(bond_repr)}};

}  // namespace

const MethodEntry kMoleculeAtomBondMethods[] = {method<kAtom>(), method<kAtoms>(), method<kBond>(), method<kBonds>()};

ClassSlot Class<AtomView>::slot;
const ClassSpec Class<AtomView>::spec = class_spec<AtomView>(
    "Read-only atom value identified by its graph index. Includes stored chemical flags and, when requested by the "
    "molecule accessor, calculated valence metadata.",
    kAtomMethods, {}, {}, kAtomSlots);

ClassSlot Class<model::Bond>::slot;
const ClassSpec Class<model::Bond>::spec = class_spec<model::Bond>(
    "Read-only bond value containing endpoint atom indices, order and stereochemical annotations.", kBondMethods,
    {}, {}, kBondSlots);

// Follows the C API convention of a negative result for failure: if Atom cannot be added, Bond is
// not attempted, and the result of the second call is passed on.
int register_atoms_and_bonds(PyObject* module) {
  if (add_class<AtomView>(module) < 0) return -1;
  return add_class<model::Bond>(module);
}

}  // namespace brevantis::py
