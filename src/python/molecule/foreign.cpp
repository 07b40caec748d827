// Molecule.from_foreign: copies another toolkit's molecule object, read only
// through its methods (duck typing), into a new molecule.

#include <cmath>
#include <string>

#include "elements/element.hpp"
#include "operations/molecule_builder.hpp"
#include "operations/perception/ops_valence.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"

namespace brevantis::py {
namespace {

using operations::Molecule;

// "Type: text" of the pending exception, which is cleared.
std::string take_exception_text() {
  // The fetch hands over ownership of three references and clears the error indicator; the Refs
  // release them on return. Normalizing comes before the value is read, because a fetched value
  // may be null or a bare argument instead of an exception instance.
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  Ref t(type), v(value), trace(tb);
  std::string text = "<unknown>";
  if (t) {
    Ref name(PyType_GetQualName(reinterpret_cast<PyTypeObject*>(t.get())));
    const char* s = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
    text = s != nullptr ? s : "<unknown>";
  }
  // str() on an exception can run Python code and raise in turn, and text with lone surrogates has
  // no UTF-8 form. In both cases s stays null, the fallback text is used, and the clear below
  // drops the second error.
  Ref str(v ? PyObject_Str(v.get()) : nullptr);
  const char* s = str ? PyUnicode_AsUTF8(str.get()) : nullptr;
  PyErr_Clear();
  text += ": ";
  text += s != nullptr ? s : "<exception str() failed>";
  return text;
}

// Replaces the pending exception by a ValueError "{prefix} {name}: {exception}".
std::nullptr_t fail(const char* prefix, std::string_view name) {
  // The pending exception has to become text before PyErr_SetString replaces it. A foreign object
  // lacking a method gives, for instance, "from_foreign failed calling GetNumAtoms:
  // AttributeError: ...". An exception must be pending on entry, or the text ends in the two
  // placeholders.
  const std::string caught = take_exception_text();
  const std::string text = std::string(prefix) + " " + std::string(name) + ": " + caught;
  PyErr_SetString(PyExc_ValueError, text.c_str());
  return nullptr;
}

// Serves the checks made here on values already converted, where no exception is pending and there
// is nothing to wrap.
std::nullptr_t value_error(const std::string& text) {
  PyErr_SetString(PyExc_ValueError, text.c_str());
  return nullptr;
}

// The two prefixes tell a foreign method that raised from one that returned a value of the wrong
// type or range.
constexpr const char* kCalling = "from_foreign failed calling";
constexpr const char* kExtracting = "from_foreign failed extracting result from";

// An empty Ref means the ValueError is already set, so callers only test it and return.
Ref call(PyObject* o, const char* name) {
  Ref r(PyObject_CallMethod(o, name, nullptr));
  if (!r) fail(kCalling, name);
  return r;
}

// The "K" format reads an unsigned long long from the variable arguments, hence the cast: uint64_t
// may be a different type of the same width.
Ref call_with_index(PyObject* o, const char* name, uint64_t index) {
  Ref r(PyObject_CallMethod(o, name, "K", static_cast<unsigned long long>(index)));
  if (!r) fail(kCalling, name);
  return r;
}

// The result of `name` as an integer within [lo, hi].
std::optional<int64_t> integer_result(PyObject* result, const char* name, int64_t lo, uint64_t hi) {
  // bool is a subclass of int and would pass PyIndex_Check, so it is refused by name. The
  // TypeError set here exists only to be quoted by fail, and the caller sees a ValueError.
  if (PyBool_Check(result) || !PyIndex_Check(result)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be interpreted as an integer", Py_TYPE(result)->tp_name);
    fail(kExtracting, name);
    return std::nullopt;
  }
  // Integer-like objects that offer __index__, such as NumPy integers, become a real int here,
  // which the PyLong calls below need.
  Ref index(PyNumber_Index(result));
  if (!index) {
    fail(kExtracting, name);
    return std::nullopt;
  }
  int overflow = 0;
  // A value beyond 64 signed bits gives -1 with overflow set and no exception, so -1 counts as an
  // error only when an exception is pending too.
  const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (v == -1 && PyErr_Occurred()) {
    fail(kExtracting, name);
    return std::nullopt;
  }
  unsigned long long u = 0;
  // A value above INT64_MAX gets a second try as unsigned. One that does not fit there either
  // leaves all bits set in u, which the range test below rejects; the exception is cleared so that
  // one message covers both cases.
  if (overflow > 0) {
    u = PyLong_AsUnsignedLongLong(index.get());
    if (PyErr_Occurred()) PyErr_Clear();
  }
  // Signed and unsigned bounds are compared without mixing signs: a negative v is tested against
  // lo alone and skips the cast. With lo -128 and hi 127, -128 passes, while 200 fails on hi. A
  // value below INT64_MIN has a negative overflow and fails both branches.
  const bool in_range = overflow == 0 ? v >= lo && (v < 0 || static_cast<uint64_t>(v) <= hi)
                                      : overflow > 0 && u != static_cast<unsigned long long>(-1) && u <= hi;
  if (!in_range) {
    PyErr_Format(PyExc_OverflowError, "value %R is out of range", index.get());
    fail(kExtracting, name);
    return std::nullopt;
  }
  return overflow == 0 ? static_cast<int64_t>(v) : static_cast<int64_t>(u);
}

std::optional<int64_t> call_integer(PyObject* o, const char* name, int64_t lo, uint64_t hi) {
  Ref r = call(o, name);
  if (!r) return std::nullopt;
  return integer_result(r.get(), name, lo, hi);
}

// Takes the whole unsigned 64-bit range and leaves upper limits to the caller, as read_bond does
// with the atom count. A negative result makes the unsigned conversion raise and is reported
// through fail.
std::optional<uint64_t> call_index(PyObject* o, const char* name) {
  Ref r = call(o, name);
  if (!r) return std::nullopt;
  if (PyBool_Check(r.get()) || !PyIndex_Check(r.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be interpreted as an integer", Py_TYPE(r.get())->tp_name);
    fail(kExtracting, name);
    return std::nullopt;
  }
  Ref index(PyNumber_Index(r.get()));
  const unsigned long long v = index ? PyLong_AsUnsignedLongLong(index.get()) : 0;
  // The exception is tested and not the value, because the error return has all bits set and is
  // also a legal 64-bit number.
  if (!index || PyErr_Occurred()) {
    fail(kExtracting, name);
    return std::nullopt;
  }
  return v;
}

std::optional<bool> call_flag(PyObject* o, const char* name) {
  Ref r = call(o, name);
  if (!r) return std::nullopt;
  bool flag = false;
  if (!Arg<bool>::convert(r.get(), flag)) {
    fail(kExtracting, name);
    return std::nullopt;
  }
  return flag;
}

// An enumeration read by its integer, never by name; out of [0, count) fails.
std::optional<uint8_t> call_code(PyObject* o, const char* name, int64_t count) {
  Ref r = call(o, name);
  if (!r) return std::nullopt;
  // The full signed range is accepted at first, so that a code such as -1 or 200 reaches the check
  // below and gets the message that names the code, not a range error.
  auto code = integer_result(r.get(), name, INT64_MIN, INT64_MAX);
  if (!code) return std::nullopt;
  // Callers pass the size of the matching name table as count, so a code that gets through has an
  // entry there and can be cast to the enumeration.
  if (*code < 0 || *code >= count) {
    value_error("from_foreign unsupported " + std::string(name) + " code " + std::to_string(*code));
    return std::nullopt;
  }
  return static_cast<uint8_t>(*code);
}

std::optional<double> read_coordinate(PyObject* point, const char* axis) {
  Ref v(PyObject_GetAttrString(point, axis));
  // -1.0 is both a legal coordinate and the error return of PyFloat_AsDouble, so it is a failure
  // only with an exception pending. A missing attribute is caught by the null test before that.
  double d = v ? PyFloat_AsDouble(v.get()) : -1.0;
  if (!v || (d == -1.0 && PyErr_Occurred())) {
    fail("from_foreign failed reading coordinate", axis);
    return std::nullopt;
  }
  return d;
}

// Properties are read one at a time and the first failure ends the read, with its exception
// pending. The property row is filled only after every call has succeeded.
std::optional<model::Atom> read_atom(PyObject* mol, uint64_t i) {
  Ref atom = call_with_index(mol, "GetAtomWithIdx", i);
  if (!atom) return std::nullopt;
  PyObject* a = atom.get();
  auto number = call_integer(a, "GetAtomicNum", 0, 255);
  if (!number) return std::nullopt;
  // The byte range above only keeps the later cast exact; this narrower limit is the element
  // table's, and its message names the atom.
  if (*number > elements::kMaxAtomicNumber) {
    value_error("from_foreign atom " + std::to_string(i) + " unsupported atomic number " + std::to_string(*number));
    return std::nullopt;
  }
  model::AtomProperties p;
  auto charge = call_integer(a, "GetFormalCharge", -128, 127);
  if (!charge) return std::nullopt;
  auto hydrogens = call_integer(a, "GetNumExplicitHs", 0, 255);
  if (!hydrogens) return std::nullopt;
  auto no_implicit = call_flag(a, "GetNoImplicit");
  if (!no_implicit) return std::nullopt;
  auto chiral = call_code(a, "GetChiralTag", model::kChiralTagNames.size());
  if (!chiral) return std::nullopt;
  auto aromatic = call_flag(a, "GetIsAromatic");
  if (!aromatic) return std::nullopt;
  auto radicals = call_integer(a, "GetNumRadicalElectrons", 0, 255);
  if (!radicals) return std::nullopt;
  auto hybridization = call_code(a, "GetHybridization", model::kHybridizationNames.size());
  if (!hybridization) return std::nullopt;
  auto isotope = call_integer(a, "GetIsotope", 0, UINT16_MAX);
  if (!isotope) return std::nullopt;
  auto map = call_integer(a, "GetAtomMapNum", 0, UINT32_MAX);
  if (!map) return std::nullopt;
  // None of these casts can lose bits, because each range given above is that of the field's type,
  // for example -128 to 127 for the int8_t charge. A wider field needs its range changed as well.
  p.formal_charge = static_cast<int8_t>(*charge);
  p.explicit_hydrogens = static_cast<uint8_t>(*hydrogens);
  p.no_implicit = *no_implicit;
  p.chiral_tag = static_cast<model::ChiralTag>(*chiral);
  p.is_aromatic = *aromatic;
  p.radical_electrons = static_cast<uint8_t>(*radicals);
  p.hybridization = static_cast<model::Hybridization>(*hybridization);
  // The rare part is touched only for a value other than zero, so an atom with isotope 0 and map
  // number 0 keeps it as constructed.
  if (*isotope != 0) p.rare_for_edit().isotope = static_cast<uint16_t>(*isotope);
  if (*map != 0) p.rare_for_edit().atom_map = static_cast<uint32_t>(*map);
  return model::Atom(std::move(p), AtomId(i), static_cast<uint8_t>(*number));
}

std::optional<std::vector<AtomId>> call_stereo_atoms(PyObject* b, uint64_t j) {
  constexpr const char* name = "GetStereoAtoms";
  Ref r = call(b, name);
  if (!r) return std::nullopt;
  std::vector<uint64_t> indices;
  if (!Arg<std::vector<uint64_t>>::convert(r.get(), indices)) {
    fail(kExtracting, name);
    return std::nullopt;
  }
  // Stereo atoms come as a pair or not at all; a single index or three of them are refused with
  // the bond's number in the message.
  if (indices.size() != 0 && indices.size() != 2) {
    value_error("from_foreign bond " + std::to_string(j) + " requires zero or two stereo atoms");
    return std::nullopt;
  }
  std::vector<AtomId> atoms;
  for (uint64_t x : indices) atoms.push_back(AtomId(x));
  return atoms;
}

std::optional<model::Bond> read_bond(PyObject* mol, uint64_t j, uint64_t atom_count) {
  Ref bond = call_with_index(mol, "GetBondWithIdx", j);
  if (!bond) return std::nullopt;
  PyObject* b = bond.get();
  auto begin = call_index(b, "GetBeginAtomIdx");
  if (!begin) return std::nullopt;
  auto end = call_index(b, "GetEndAtomIdx");
  if (!end) return std::nullopt;
  // Both ends are checked before any other bond field is read. With 3 atoms, a bond 1 that joins 0
  // and 3 gives "from_foreign bond 1 atom index out of range: 0-3".
  if (*begin >= atom_count || *end >= atom_count) {
    value_error("from_foreign bond " + std::to_string(j) + " atom index out of range: " + std::to_string(*begin) +
                "-" + std::to_string(*end));
    return std::nullopt;
  }
  auto order = call_code(b, "GetBondType", model::kBondOrderNames.size());
  if (!order) return std::nullopt;
  auto aromatic = call_flag(b, "GetIsAromatic");
  if (!aromatic) return std::nullopt;
  auto direction = call_code(b, "GetBondDir", model::kBondDirectionNames.size());
  if (!direction) return std::nullopt;
  auto stereo = call_code(b, "GetStereo", model::kBondStereoNames.size());
  if (!stereo) return std::nullopt;
  auto stereo_atoms = call_stereo_atoms(b, j);
  if (!stereo_atoms) return std::nullopt;
  model::Bond row = model::Bond::new_(BondId(j), AtomId(*begin), AtomId(*end), static_cast<model::BondOrder>(*order));
  row.is_aromatic = *aromatic;
  row.direction = static_cast<model::BondDirection>(*direction);
  row.stereo = static_cast<model::BondStereo>(*stereo);
  row.stereo_atoms = std::move(*stereo_atoms);
  return row;
}

// Every 3D conformer, numbered in arrival order; others are skipped.
std::optional<model::CoordinateBlock> read_conformers(PyObject* mol, size_t atom_count) {
  Ref conformers = call(mol, "GetConformers");
  if (!conformers) return std::nullopt;
  // An object that cannot be iterated leaves Python's own exception pending, without the
  // from_foreign prefix.
  Ref it(PyObject_GetIter(conformers.get()));
  if (!it) return std::nullopt;
  operations::MoleculeBuilder builder(atom_count);
  // PyIter_Next returns null both at the end and on an error, so the loop stops the same way for
  // each and the check after it tells them apart.
  while (Ref conformer{PyIter_Next(it.get())}) {
    auto is_3d = call_flag(conformer.get(), "Is3D");
    if (!is_3d) return std::nullopt;
    // Skipped before any position is asked for, so a conformer that is not 3D need not answer
    // GetAtomPosition.
    if (!*is_3d) continue;
    std::vector<model::Point3D> rows;
    // Reserving is bounded by work already done: atom_count here is the number of atoms held by
    // the topology, not the count the foreign object claimed.
    rows.reserve(atom_count);
    for (size_t k = 0; k < atom_count; ++k) {
      Ref point = call_with_index(conformer.get(), "GetAtomPosition", k);
      if (!point) return std::nullopt;
      model::Point3D row{};
      for (size_t axis = 0; axis < 3; ++axis) {
        auto v = read_coordinate(point.get(), axis == 0 ? "x" : axis == 1 ? "y" : "z");
        if (!v) return std::nullopt;
        row[axis] = *v;
      }
      rows.push_back(row);
    }
    if (auto id = builder.add_conformer(model::CoordinateDimension::ThreeD, rows); !id) {
      raise_error(id.error());
      return std::nullopt;
    }
  }
  // Without this check an iterator that raised midway would pass for a shorter list of conformers.
  if (PyErr_Occurred()) return std::nullopt;
  return std::move(builder).take_coordinates();
}

PyObject* from_foreign(PyObject* foreign_mol, std::optional<bool> sanitize) {
  auto atom_count = call_index(foreign_mol, "GetNumAtoms");
  if (!atom_count) return nullptr;
  auto bond_count = call_index(foreign_mol, "GetNumBonds");
  if (!bond_count) return nullptr;
  // The counts come from outside: rows grow as they are read.
  std::vector<model::Atom> atoms;
  // Indices are asked for in ascending order and become the ids, so atom i of the foreign molecule
  // is atom i of the copy. Bonds follow the same rule.
  for (uint64_t i = 0; i < *atom_count; ++i) {
    auto atom = read_atom(foreign_mol, i);
    if (!atom) return nullptr;
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  for (uint64_t j = 0; j < *bond_count; ++j) {
    auto bond = read_bond(foreign_mol, j, *atom_count);
    if (!bond) return nullptr;
    bonds.push_back(std::move(*bond));
  }
  // The rows are checked as a whole here, since read_atom and read_bond see one row at a time.
  // Conformers are read afterwards, so a graph that is refused costs no coordinate calls.
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) {
    return raise_error(operations::OperationError(operations::OperationError::InvalidTopology{std::move(topology).error()}));
  }
  auto coordinates = read_conformers(foreign_mol, topology->atom_count());
  if (!coordinates) return nullptr;
  // An unset option is a third choice, not a synonym of False: the molecule is built first and
  // valences are then assigned, a step whose error to_py also has to carry.
  if (!sanitize.has_value()) {
    Molecule m = Molecule::from_owned_parts(std::move(*topology), std::move(*coordinates), {});
    return to_py(m.with_assigned_valence_with_params(operations::ValenceParams{}));
  }
  if (!*sanitize) return wrap(Molecule::from_owned_parts(std::move(*topology), std::move(*coordinates), {}));
  // Sanitizing takes over the topology, while the coordinates read earlier are attached unchanged
  // below. This relies on the atoms keeping their number and order.
  auto outcome = sanitize::sanitize_mol(std::move(*topology), sanitize::SanitizeOperations::kAllBits);
  if (!outcome) return raise_error(outcome.error());
  // Fetched in a statement of its own because the members of outcome are moved from in the call
  // below, where the order of evaluating arguments is not fixed.
  valence::ValenceCache valences = outcome->valences();
  return wrap(Molecule::from_blocks(std::move(outcome->topology), std::move(*coordinates), {},
                                    std::move(outcome->ring_info), std::move(valences)));
}

constexpr auto kFromForeign =
    def_classmethod<from_foreign>(
        "from_foreign",
        "Copy foreign graph fields and 3D conformers, as in Brevantis 0.3.0.\nNone prepares valence only; "
        "True sanitizes; "
        "False leaves caches unset.",
        ParamInfo{"foreign_mol", "The foreign molecule, read through its methods."},
        ParamInfo{"sanitize", "None: valence only; True: sanitize; False: nothing.", "None"})
        .reports<operations::OperationError>();

}  // namespace

// The bound is written out because molecule.cpp passes this array to the group overload that
// deduces its length. Adding a method means raising the bound too.
const MethodEntry kMoleculeForeignMethods[1] = {method<kFromForeign>()};

}  // namespace brevantis::py
