// AtomSpec, BondSpec and MoleculeBuilder: building a molecule atom by atom
// and bond by bond, validated at every edit.

#include <array>
#include <string>

#include "operations/coordinates/ops_coordinates.hpp"
#include "operations/molecule_draft.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"
#include "python/values/group_classes.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {

// Lets Python build a molecule step by step: small atom and bond specifications are made first,
// handed to a MoleculeDraft that holds the topology, coordinates and properties, and turned into a
// Molecule by build(). Methods named with_* work on a copy and return it, while the add, set and
// remove methods edit the draft in place. Bonds, groups and coordinates refer to atoms by
// zero-based index, so the atoms have to be added first. Most edits pass straight to the draft and
// return its OperationError on failure; set_2d_coordinates also checks row shapes before it
// touches the draft.
struct AtomSpec {
  elements::Element element;
  model::AtomProperties properties;
};

// Plain data: begin and end are atom indices that mean nothing until add_bond passes them to a
// draft, so one spec can be used with several builders.
struct BondSpec {
  uint64_t begin;
  uint64_t end;
  model::BondOrder order;
};

// These declarations come before the code that calls as_native on the types and before the
// Class<...> members defined at the end of the file. The quoted name is the one Python sees, so
// MoleculeDraft appears there as MoleculeBuilder.
BV_PY_CLASS(AtomSpec, "AtomSpec", Plain);
BV_PY_CLASS(BondSpec, "BondSpec", Plain);
BV_PY_CLASS(operations::MoleculeDraft, "MoleculeBuilder", Plain);

// A bond order given as its code, its member name (any ASCII case) or a
// member of the BondOrder enumeration.
struct BondOrderArg {
  // A type of its own, so that a function which declares this parameter gets the lenient
  // conversion below.
  model::BondOrder order;
};

// Conversion has two routes: a str is looked up by name, and anything else, a BondOrder member
// included, must offer __index__ and is read as a code. On failure a Python exception is set,
// false is returned and out is left unwritten.
template <>
struct Arg<BondOrderArg> {
  using holder = model::BondOrder;
  static constexpr const char* type_text = "typing.Union[brevantis.BondOrder, builtins.str, builtins.int]";
  static bool convert(PyObject* o, holder& out) {
    int64_t code = 0;
    if (PyUnicode_Check(o)) {
      std::string_view text;
      if (!Arg<std::string_view>::convert(o, text)) return false;
      // The position in the symbol table is itself the enum value, so the table must keep the
      // order of BondOrder; moving an entry would silently map names to other orders.
      for (size_t i = 0; i < model::kBondOrderSymbols.size(); ++i) {
        const std::string_view name = model::kBondOrderSymbols[i];
        // Comparing lengths first also keeps text[c] in bounds, because the inner loop is skipped
        // when they differ. Nothing is trimmed, so a name with a leading space does not match.
        bool same = name.size() == text.size();
        for (size_t c = 0; same && c < name.size(); ++c) {
          const char t = text[c];
          // Only the input is raised to upper case, and only for a to z. The input "ab" would
          // match a table name "AB", while a table name with a lower-case letter could never
          // match, so names in the table must be upper case.
          same = name[c] == (t >= 'a' && t <= 'z' ? static_cast<char>(t - 'a' + 'A') : t);
        }
        if (same) {
          out = static_cast<model::BondOrder>(i);
          return true;
        }
      }
      // The view need not end in a zero byte, which %s relies on, so the text is copied into a
      // string first.
      const std::string shown(text);
      PyErr_Format(PyExc_ValueError, "invalid BondOrder string: %s", shown.c_str());
      return false;
    }
    // bool is a subclass of int in Python and would pass the index test, so without this check
    // True would be read as code 1.
    if (PyBool_Check(o) || !PyIndex_Check(o)) {
      PyErr_SetString(PyExc_TypeError, "expected BondOrder, str or integer code");
      return false;
    }
    int overflow = 0;
    Ref index(PyNumber_Index(o));
    if (!index) return false;
    // A value too large for 64 bits does not raise here: the call returns -1 and sets overflow.
    // That is why -1 counts as a failure only when an exception is pending; a genuine -1 goes on
    // to the range test.
    code = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (code == -1 && PyErr_Occurred()) return false;
    // The range is tested before the cast because uint8_t wraps: 257 would become 1 and could pass
    // for a valid code. Codes within 0 to 255 can still be refused by bond_order_from_code.
    auto order = overflow == 0 && code >= 0 && code <= 255 ? model::bond_order_from_code(static_cast<uint8_t>(code))
                                                           : std::nullopt;
    if (!order) {
      // The message is made from the Python integer and not from code, so a number that overflowed
      // is still shown in full.
      Ref shown(PyObject_Str(index.get()));
      if (!shown) return false;
      PyErr_Format(PyExc_ValueError, "invalid BondOrder code: %U", shown.get());
      return false;
    }
    out = *order;
    return true;
  }
  static BondOrderArg get(holder& h) { return {h}; }
};

namespace {

using operations::Molecule;
using operations::MoleculeDraft;
using operations::OperationError;

// ---- AtomSpec ----

AtomSpec new_atom_spec(const elements::Element& element) { return AtomSpec{element, {}}; }

// A copy with one field replaced; an atom map of every number, zero
// included, is an assigned map (`with_atom_map`).
template <auto Field, class V>
AtomSpec with_field(const AtomSpec& s, V v) {
  // The edit is made on a copy, so a spec already held elsewhere keeps its values and with_* calls
  // can be chained from a common base.
  AtomSpec copy = s;
  copy.properties.*Field = v;
  return copy;
}

AtomSpec with_atom_map(const AtomSpec& s, uint32_t v) {
  AtomSpec copy = s;
  // The map number sits among the rare fields, reached through an accessor for editing. Zero is
  // stored like any other number, unlike in with_isotope.
  copy.properties.rare_for_edit().atom_map = v;
  return copy;
}

// Zero leaves the isotope unspecified.
AtomSpec with_isotope(const AtomSpec& s, uint16_t v) {
  AtomSpec copy = s;
  // Passing 13 stores 13, and passing 0 afterwards stores nullopt, so zero also serves to clear an
  // isotope set earlier.
  copy.properties.set_rare(&model::AtomRareFields::isotope,
                           v == 0 ? std::nullopt : std::optional<uint16_t>(v));
  return copy;
}
constexpr const char* kElementParam = "The element of the atom.";
constexpr auto kNewAtomSpec = def_static<new_atom_spec>("new", "Construct a AtomSpec value from the supplied inputs.",
                                                        ParamInfo{"element", kElementParam});
// The second template argument fixes the type of the Python argument as well as the member that is
// set: int8_t limits a charge to -128 through 127, and uint8_t below limits the hydrogen count to
// 0 through 255.
constexpr auto kWithFormalCharge = def<with_field<&model::AtomProperties::formal_charge, int8_t>>(
    "with_formal_charge", "Return a new AtomSpec with the requested formal charge.", ParamInfo{"value", "Charge."});
constexpr auto kWithExplicitHydrogens = def<with_field<&model::AtomProperties::explicit_hydrogens, uint8_t>>(
    "with_explicit_hydrogens", "Return a new AtomSpec with the requested atom-stored explicit hydrogen count.",
    ParamInfo{"value", "Hydrogen count."});
constexpr auto kWithAtomMap =
    def<with_atom_map>("with_atom_map", "Return a new AtomSpec with the requested reaction atom-map number.",
                       ParamInfo{"value", "Atom-map number."});
constexpr auto kWithIsotope = def<with_isotope>(
    "with_isotope", "Return a new AtomSpec with the requested isotope mass number.",
    ParamInfo{"value", "Mass number; 0 leaves the isotope unspecified."});
constexpr auto kWithNoImplicit = def<with_field<&model::AtomProperties::no_implicit, bool>>(
    "with_no_implicit", "Return a new AtomSpec controlling whether implicit hydrogens are allowed.",
    ParamInfo{"value", "True forbids implicit hydrogens."});

constexpr MethodEntry kAtomSpecMethods[] = {method<kNewAtomSpec>(),       method<kWithFormalCharge>(),
                                            method<kWithExplicitHydrogens>(), method<kWithAtomMap>(),
                                            method<kWithIsotope>(),       method<kWithNoImplicit>()};

// No borrow is taken here, unlike in builder_repr: the methods in kAtomSpecMethods take the spec
// as const and return new ones. Only the element is printed, so specs that differ just in charge
// or isotope look alike.
PyObject* atom_spec_repr(PyObject* self) {
  const std::string symbol(as_native<AtomSpec>(self)->value.element.symbol());
  return PyUnicode_FromFormat("AtomSpec(element='%s')", symbol.c_str());
}

const PyType_Slot kAtomSpecSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(atom_spec_repr)}};

// ---- BondSpec ----

BondSpec new_bond_spec(uint64_t begin, uint64_t end, BondOrderArg order) { return BondSpec{begin, end, order.order}; }

// The same description serves the static method new and, through the class spec below, the call
// BondSpec(begin, end, order).
constexpr auto kNewBondSpec = def_static<new_bond_spec>(
    "new", "Construct a BondSpec value from the supplied inputs.", ParamInfo{"begin", "Begin atom index."},
    ParamInfo{"end", "End atom index."}, ParamInfo{"order", "BondOrder member, its name or its integer code."});

constexpr MethodEntry kBondSpecMethods[] = {method<kNewBondSpec>()};

PyObject* bond_spec_repr(PyObject* self) {
  const BondSpec& b = as_native<BondSpec>(self)->value;
  const std::string name(model::symbolic_name(b.order));
  // The casts make the arguments match %llu exactly, since uint64_t is unsigned long on some
  // platforms and variadic arguments are not converted.
  return PyUnicode_FromFormat("BondSpec(begin=%llu, end=%llu, order='%s')", static_cast<unsigned long long>(b.begin),
                              static_cast<unsigned long long>(b.end), name.c_str());
}

const PyType_Slot kBondSpecSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(bond_spec_repr)}};

// ---- MoleculeBuilder ----

MoleculeDraft new_builder() { return MoleculeDraft{}; }

std::expected<uint64_t, OperationError> add_atom(MoleculeDraft& self, const AtomSpec& spec) {
  // The id given here is 0 for every atom; the index the caller must use later is the one returned
  // by the draft. Of the element only its atomic number is passed on, next to a copy of the spec's
  // properties.
  return self.add_atom(model::Atom(spec.properties, AtomId(0), spec.element.atomic_number()));
}

// The endpoints are indices into this draft, as returned by add_atom, and an error from the draft
// is handed on unchanged.
std::expected<uint64_t, OperationError> add_bond(MoleculeDraft& self, const BondSpec& spec) {
  return self.add_bond(spec.begin, spec.end, spec.order);
}

std::expected<void, OperationError> set_atom_formal_charge(MoleculeDraft& self, uint64_t atom, int8_t charge) {
  return self.set_atom_formal_charge(atom, charge);
}

// The argument has already been reduced to a BondOrder by Arg<BondOrderArg>, so a name, a code and
// an enumeration member are the same by this point.
std::expected<void, OperationError> set_bond_order(MoleculeDraft& self, uint64_t bond, BondOrderArg order) {
  return self.set_bond_order(bond, order.order);
}

std::expected<bool, OperationError> remove_bond_between_atoms(MoleculeDraft& self, uint64_t begin_atom,
                                                              uint64_t end_atom) {
  return self.remove_bond_between_atoms(begin_atom, end_atom);
}

// Brings 2D and 3D rows to one point type, so both conformer methods can call the same
// add_conformer. A 2D row such as (1.5, 2.0) becomes (1.5, 2.0, 0.0), and the dimension passed
// beside the points tells the two kinds apart.
template <size_t N>
std::vector<model::Point3D> points(const std::vector<std::array<Real, N>>& coordinates) {
  std::vector<model::Point3D> rows;
  rows.reserve(coordinates.size());
  for (const auto& r : coordinates) rows.push_back({r[0], r[1], N == 3 ? r[2] : 0.0});
  return rows;
}

std::expected<uint64_t, OperationError> add_2d_conformer(MoleculeDraft& self,
                                                         std::vector<std::array<Real, 2>> coordinates) {
  return self.add_conformer(model::CoordinateDimension::TwoD, points(coordinates));
}

// A row has exactly three values by its type, so a row of another length has to be refused while
// the argument is converted, before this function runs.
std::expected<uint64_t, OperationError> add_3d_conformer(MoleculeDraft& self,
                                                         std::vector<std::array<Real, 3>> coordinates) {
  return self.add_conformer(model::CoordinateDimension::ThreeD, points(coordinates));
}

// The rows pass the shape checks of every 2D input; the builder then takes
// two values per row only (a third column is refused, not read under a z
// policy), and the draft checks the values.
PyObject* set_2d_coordinates(MoleculeDraft& self, std::vector<std::vector<Real>> given) {
  // Rows arrive as vectors of free length, not as fixed arrays, so that a wrong width is reported
  // here as a coordinate error naming the row.
  operations::CoordinateRows rows;
  rows.reserve(given.size());
  for (const auto& row : given) rows.emplace_back(row.begin(), row.end());
  // The shape is checked against the current atom count, so atoms should be added before their
  // positions are set. The draft is not written until the last call below, so a refused shape
  // leaves it as it was.
  if (auto shaped = operations::coordinate_input::check_2d_shape(rows, self.topology.atom_count()); !shaped) {
    return raise_error(shaped.error());
  }
  std::vector<model::Point2D> planar;
  planar.reserve(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // With rows (0, 0) and (1, 0, 5), the second stops here and the error carries row 1, a width
    // of 3 and an expected width of 2. The test also guarantees that both elements read below
    // exist.
    if (rows[r].size() != 2) {
      using Input = operations::CoordinateInputError;
      return raise_error(Input(Input::Shape{"2D", r, rows[r].size(), "2"}));
    }
    planar.push_back({rows[r][0], rows[r][1]});
  }
  // This call fails with an OperationError and the checks above with a CoordinateInputError. One
  // std::expected of the kind used by the other methods could not carry both, so the function
  // raises by itself and returns a PyObject pointer.
  if (auto done = self.set_2d_coordinates(planar); !done) return raise_error(done.error());
  Py_RETURN_NONE;
}

std::expected<uint64_t, OperationError> add_stereo_group(MoleculeDraft& self, const model::StereoGroup& group) {
  return self.add_stereo_group(group);
}

std::expected<SubstanceGroupId, OperationError> add_substance_group(MoleculeDraft& self,
                                                                    const model::SubstanceGroup& group) {
  auto index = self.add_substance_group(group);
  // The error must be passed on before the index is read, because dereferencing an expected that
  // holds an error is undefined. On success the plain index is wrapped in the id type for
  // substance groups.
  if (!index) return std::unexpected(std::move(index).error());
  return SubstanceGroupId(*index);
}

// Returned by value, so the list is a snapshot: later edits to the builder do not show in it, and
// changing it does not change the builder.
std::vector<model::StereoGroup> stereo_groups(const MoleculeDraft& self) { return self.topology.stereo_groups(); }
std::vector<model::SubstanceGroup> substance_groups(const MoleculeDraft& self) {
  return self.topology.substance_groups();
}

std::expected<uint64_t, OperationError> degree(const MoleculeDraft& self, uint64_t atom_id) {
  return self.degree(atom_id);
}

std::expected<std::vector<uint64_t>, OperationError> neighbor_bonds(const MoleculeDraft& self, uint64_t atom_id) {
  return self.neighbor_bonds(atom_id);
}

// Two layers of result: the outer one reports an error, and the inner optional can be empty
// without being an error.
std::expected<std::optional<uint64_t>, OperationError> bond_between_atoms(const MoleculeDraft& self,
                                                                          uint64_t begin_atom, uint64_t end_atom) {
  return self.bond_between_atoms(begin_atom, end_atom);
}

// The builder holds no valence data.
std::vector<AtomView> builder_atoms(const MoleculeDraft& self) { return atom_views_without_valence(self.topology); }

// Copies the bond range into a new vector in its stored order, so the result stays valid after the
// builder is edited or destroyed.
std::vector<model::Bond> builder_bonds(const MoleculeDraft& self) {
  return {self.topology.bonds().begin(), self.topology.bonds().end()};
}

MoleculeDraft with_name(const MoleculeDraft& self, std::string_view name) {
  // As in the other with_* functions, the builder in hand is left alone; a caller who drops the
  // returned copy loses the change.
  MoleculeDraft copy = self;
  copy.properties.name = model::properties::PropertyText(name);
  return copy;
}

std::expected<MoleculeDraft, OperationError> with_property(const MoleculeDraft& self, std::string_view key,
                                                           std::string_view value) {
  MoleculeDraft copy = self;
  // set_property can refuse the pair, unlike the direct assignment in with_name. The edit was
  // tried on the copy, so after a failure the original builder is unchanged.
  if (auto done = copy.set_property(key, value); !done) return std::unexpected(std::move(done).error());
  return copy;
}

MoleculeDraft with_sdf_data_field(const MoleculeDraft& self, std::string_view key, std::string_view value) {
  MoleculeDraft copy = self;
  // Appends without looking for the key, so fields keep their order of insertion and a key given
  // twice gives two entries.
  copy.properties.sdf_data_fields.emplace_back(model::properties::PropertyText(key), model::properties::PropertyText(value));
  return copy;
}

MoleculeDraft builder_from_parts(const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
                                 const model::properties::MoleculeProperties& properties) {
  // The values are placed in the order topology, coordinates, properties. The arguments are const
  // and their contents are copied in, so the blocks held by the caller remain separate objects.
  return MoleculeDraft{model::TopologyBlock(topology), coordinates, properties};
}

model::CoordinateBlock builder_coordinates(const MoleculeDraft& self) { return self.coordinates; }

model::properties::MoleculeProperties builder_properties(const MoleculeDraft& self) { return self.properties; }

// Replaces the properties block as a whole: a name, property or data field set on the old builder
// is gone unless the new block has it too.
MoleculeDraft with_properties(const MoleculeDraft& self, const model::properties::MoleculeProperties& properties) {
  return MoleculeDraft{model::TopologyBlock(self.topology), self.coordinates, properties};
}

// The draft is const here, so the builder keeps its state and can be edited further and built
// again.
Molecule build(const MoleculeDraft& self) { return self.build(); }

// The reverse of build(). It is a method of Molecule and not of the builder, so it is published
// through kMoleculeBuilderMethods below.
MoleculeDraft to_builder(const Molecule& self) { return MoleculeDraft::from_molecule(self); }

constexpr const char* kAtomIdDoc = "Zero-based atom index.";
constexpr const char* kRowsDoc = "One row of coordinates per atom.";

constexpr auto kNewBuilder = def_static<new_builder>("new", "Construct a MoleculeBuilder value from the supplied inputs.");
constexpr auto kAddAtom = def<add_atom>("add_atom", "Append an atom using AtomSpec and return its zero-based atom index.",
                                        ParamInfo{"spec", "The atom specification."});
constexpr auto kAddBond = def<add_bond>("add_bond", "Append a bond using BondSpec; validate its endpoint atom indices.",
                                        ParamInfo{"spec", "The bond specification."});
constexpr auto kSetAtomFormalCharge = def<set_atom_formal_charge>(
    "set_atom_formal_charge", "Update the formal charge of the specified builder atom.",
    ParamInfo{"atom", kAtomIdDoc}, ParamInfo{"charge", "Formal charge."});
constexpr auto kSetBondOrder = def<set_bond_order>(
    "set_bond_order", "Update the bond order of the specified builder bond.", ParamInfo{"bond", "Zero-based bond index."},
    ParamInfo{"order", "BondOrder member, its name or its integer code."});
constexpr auto kRemoveBond = def<remove_bond_between_atoms>(
    "remove_bond_between_atoms", "Remove the bond joining the two specified atom indices, if one is present.",
    ParamInfo{"begin_atom", kAtomIdDoc}, ParamInfo{"end_atom", kAtomIdDoc});
// The function returns a PyObject pointer, so its signature shows no error type; reports names the
// coordinate error explicitly.
constexpr auto kSet2d =
    def<set_2d_coordinates>(
        "set_2d_coordinates",
        "Set atom-ordered 2D positions on the builder; the row count must equal the atom count.",
        ParamInfo{"coordinates", kRowsDoc})
        .reports<operations::CoordinateInputError>();
constexpr auto kAdd2d = def<add_2d_conformer>(
    "add_2d_conformer", "Adds one checked 2D conformer and returns its dimension-local id.",
    ParamInfo{"coordinates", kRowsDoc});
constexpr auto kAdd3d = def<add_3d_conformer>(
    "add_3d_conformer", "Validates one 3D conformer, appends it to the builder and returns its dimension-local id.",
    ParamInfo{"coordinates", kRowsDoc});
constexpr auto kAddStereoGroup = def<add_stereo_group>(
    "add_stereo_group", "Append an enhanced-stereochemistry group referencing local atoms.",
    ParamInfo{"group", "The stereo group."});
constexpr auto kAddSubstanceGroup = def<add_substance_group>(
    "add_substance_group", "Append a substance-group annotation using local atom/bond identifiers.",
    ParamInfo{"group", "The substance group."});
constexpr auto kStereoGroups =
    def<stereo_groups>("stereo_groups", "Enhanced stereochemistry groups referencing graph atoms.");
constexpr auto kSubstanceGroups =
    def<substance_groups>("substance_groups", "Substance-group annotations referencing graph atoms and bonds.");
constexpr auto kDegree =
    def<degree>("degree", "Number of graph neighbors, including explicit hydrogen vertices.", ParamInfo{"atom_id", kAtomIdDoc});
constexpr auto kNeighborBonds = def<neighbor_bonds>(
    "neighbor_bonds", "Return the bond indices incident to the specified builder atom.", ParamInfo{"atom_id", kAtomIdDoc});
constexpr auto kBondBetween = def<bond_between_atoms>(
    "bond_between_atoms", "Return the bond joining the two specified builder atoms, when present.",
    ParamInfo{"begin_atom", kAtomIdDoc}, ParamInfo{"end_atom", kAtomIdDoc});
constexpr auto kAtoms = def<builder_atoms>("atoms", "Return atom rows in stored graph/hierarchy order.");
constexpr auto kBonds = def<builder_bonds>("bonds", "Return bond rows in graph order.");
constexpr auto kWithName =
    def<with_name>("with_name", "Return a builder with the requested molecule name.", ParamInfo{"name", "Molecule name."});
constexpr auto kWithProperty = def<with_property>(
    "with_property", "Return a builder with the supplied molecule property key/value.",
    ParamInfo{"key", "Property name."}, ParamInfo{"value", "Property text."});
constexpr auto kWithSdfDataField = def<with_sdf_data_field>(
    "with_sdf_data_field", "Return a builder with an appended ordered SDF data field.",
    ParamInfo{"key", "Data field name."}, ParamInfo{"value", "Data field text."});
constexpr auto kBuilderFromParts = def_static<builder_from_parts>(
    "from_parts",
    "Construct a value from explicit detached parts; required structural consistency is checked at the public "
    "boundary.",
    ParamInfo{"topology", "The graph."}, ParamInfo{"coordinates", "The conformers."},
    ParamInfo{"properties", "The properties block."});
constexpr auto kBuilderCoordinates = def<builder_coordinates>(
    "coordinates", "Return the builder coordinate block, keeping 2D and 3D storage separate.");
constexpr auto kBuilderProperties =
    def<builder_properties>("properties", "Return a detached snapshot of the stored properties.");
constexpr auto kWithProperties = def<with_properties>(
    "with_properties", "Return a builder with the supplied detached molecule properties.",
    ParamInfo{"properties", "The properties block to copy."});
constexpr auto kBuild = def<build>(
    "build",
    "Construct and validate an owned Molecule from the builder state; invalid graph or coordinate parts raise "
    "OperationError.");
constexpr auto kToBuilder = def<to_builder>(
    "to_builder", "Return an editable builder initialized from this molecule; building changes does not modify the source.");

// A description defined above becomes a builder method by being listed here; to_builder is absent
// because it belongs to Molecule.
constexpr MethodEntry kBuilderMethods[] = {
    method<kNewBuilder>(),   method<kAddAtom>(),       method<kAddBond>(),      method<kSetAtomFormalCharge>(),
    method<kSetBondOrder>(), method<kRemoveBond>(),    method<kSet2d>(),        method<kAdd2d>(),
    method<kAdd3d>(),        method<kDegree>(),        method<kNeighborBonds>(), method<kBondBetween>(),
    method<kAtoms>(),        method<kBonds>(),         method<kWithName>(),     method<kWithProperty>(),
    method<kWithSdfDataField>(), method<kBuild>(),   method<kAddStereoGroup>(), method<kAddSubstanceGroup>(),
    method<kStereoGroups>(), method<kSubstanceGroups>(), method<kBuilderProperties>(), method<kWithProperties>(),
    method<kBuilderFromParts>(), method<kBuilderCoordinates>(),
};

// Takes a shared borrow because builder methods such as add_atom change the draft in place; the
// guard is held while both counts are read. A null return means that an exception is pending.
PyObject* builder_repr(PyObject* self) {
  auto* obj = as_native<MoleculeDraft>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const auto& t = obj->value.topology;
  return PyUnicode_FromFormat("MoleculeBuilder(num_atoms=%zu, num_bonds=%zu)", t.atom_count(), t.bond_count());
}

const PyType_Slot kBuilderSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(builder_repr)}};

}  // namespace

// Defined outside the unnamed namespace so that the Molecule class can append it to its own table.
// The bound is written out, so adding a method here means changing the 1 as well, and any
// declaration that repeats it.
const MethodEntry kMoleculeBuilderMethods[1] = {method<kToBuilder>()};

ClassSlot Class<AtomSpec>::slot;
// The last two arguments give the signature text and the constructor. Since kNewAtomSpec is used
// for both, AtomSpec(element) and AtomSpec.new(element) run the same function.
const ClassSpec Class<AtomSpec>::spec = class_spec<AtomSpec>(
    "Atom construction specification: element, charge, hydrogen count, isotope and map information. with_* methods "
    "return updated specifications.",
    kAtomSpecMethods, {}, {}, kAtomSpecSlots, "AtomSpec(element)", constructor<kNewAtomSpec>);

ClassSlot Class<BondSpec>::slot;
const ClassSpec Class<BondSpec>::spec = class_spec<BondSpec>(
    "Bond construction specification containing begin/end atom indices and bond order.", kBondSpecMethods, {}, {},
    kBondSpecSlots, "BondSpec(begin, end, order)", constructor<kNewBondSpec>);

ClassSlot Class<MoleculeDraft>::slot;
// No signature text or constructor is passed here, unlike for the two specs; a builder is obtained
// from new, from_parts or Molecule.to_builder.
const ClassSpec Class<MoleculeDraft>::spec = class_spec<MoleculeDraft>(
    "Editable molecular construction state.\n\nAdd atoms/bonds and set coordinates or properties, then call build() to "
    "validate\nand obtain a Molecule. Editing a builder created from a molecule does not change\nthe source molecule.",
    kBuilderMethods, {}, {}, kBuilderSlots);

// Stops at the first class that cannot be added and returns -1, leaving the later ones
// unregistered; classes added before the failure are not removed here. The result of the last
// add_class is returned as it is, so callers should test for a negative value.
int register_builder(PyObject* module) {
  if (add_class<AtomSpec>(module) < 0 || add_class<BondSpec>(module) < 0) return -1;
  return add_class<MoleculeDraft>(module);
}

}  // namespace brevantis::py
