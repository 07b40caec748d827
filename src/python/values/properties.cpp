// Typed property values and the Molecule methods that read and write
// molecule, atom and bond properties.

#include <string>

#include "model/properties/property_string.hpp"
#include "operations/operation_errors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_enums.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {

// Moves property values between Python objects and the native PropertyValue, and binds the reads
// and writes built on that. A write first passes through Arg<AtomPropertyInput>::convert, which
// picks the kind from the Python type before the molecule operation runs. Atom reads return plain
// Python objects through property_value_to_py(), while molecule-level reads hand out wrapped
// PropertyValue objects with as_* accessors. Text forms share property_value_text(). Native
// failures travel as std::unexpected, whereas failures in Python calls return false or null with
// the exception set. register_properties() adds the exception, the module function and the
// classes.
template <>
struct EnumInfo<model::PropertyValueKind> {
  static constexpr const char* doc = "The modeled source value kinds supported by atom and bond properties.";
  static constexpr EnumMember members[] = {
      {"String", "string", 0}, {"Int", "int", 1},       {"UInt", "u_int", 2}, {"IntVector", "int_vector", 3},
      {"StringVector", "string_vector", 4}, {"Double", "double", 5}, {"Bool", "bool", 6},
  };
};

BV_PY_CLASS(model::PropertyValueKind, "PropertyValueKind", Plain);
BV_PY_CLASS(model::properties::SdfPropertyList, "SdfPropertyList", Plain);

// The `value` of an atom-property write, converted before the operation runs.
struct AtomPropertyInput {
  // Wrapping the value in its own type lets the Arg specialization below accept plain Python
  // objects. A parameter of type PropertyValue, as in property_value_to_text(), does not go
  // through that conversion.
  model::properties::PropertyValue value;
};

// Two-step argument conversion: convert() fills the holder, then get() takes the value out. The
// optional lets the holder exist empty until convert() has chosen a kind.
template <>
struct Arg<AtomPropertyInput> {
  using holder = std::optional<model::properties::PropertyValue>;
  // This text has to stay in step with the branches of convert(), which decide what is really
  // accepted.
  static constexpr const char* type_text =
      "typing.Union[builtins.bool, builtins.int, builtins.float, builtins.str, typing.List[builtins.int], "
      "typing.List[builtins.str]]";
  static bool convert(PyObject* o, holder& out);
  // Dereferences the optional unchecked and moves from it, so it may run once, and only after
  // convert() has returned true.
  static AtomPropertyInput get(holder& h) { return {std::move(*h)}; }
};

// Chooses the property kind from the Python type alone. Returns true with out filled, or false
// with a Python exception set and out left untouched. The order of the tests matters, as the bool
// case shows.
bool Arg<AtomPropertyInput>::convert(PyObject* o, holder& out) {
  // Must come before the integer test: bool is a subclass of int in Python, so True would
  // otherwise be stored as the integer 1.
  if (PyBool_Check(o)) {
    out = model::properties::PropertyValue::from_bool(o == Py_True);
    return true;
  }
  if (PyLong_Check(o)) {
    int overflow = 0;
    // Reports a number beyond long long through the overflow flag instead of raising, which leaves
    // the choice of error message to the code below.
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    // The call returns -1 for a real -1, for an overflow and for a failure, so just the pending
    // exception identifies the failure.
    if (v == -1 && PyErr_Occurred()) return false;
    // Signed 32-bit is preferred and unsigned is used for what lies above it: 5 becomes an int,
    // 3000000000 becomes a uint, and 5000000000 or -3000000000 raises OverflowError. The overflow
    // test is essential, because an overflowed v holds -1 and would otherwise pass as a valid int.
    if (overflow == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      out = model::properties::PropertyValue::from_int(static_cast<int32_t>(v));
    } else if (overflow == 0 && v > INT32_MAX && v <= static_cast<long long>(UINT32_MAX)) {
      out = model::properties::PropertyValue::from_uint(static_cast<uint32_t>(v));
    } else {
      PyErr_SetString(PyExc_OverflowError, "atom property integer must fit i32 or u32");
      return false;
    }
    return true;
  }
  // An integral float such as 2.0 stays a double, since the kind follows the Python type and not
  // the numeric value.
  if (PyFloat_Check(o)) {
    out = model::properties::PropertyValue::from_double(PyFloat_AS_DOUBLE(o));
    return true;
  }
  if (PyUnicode_Check(o)) {
    std::string_view text;
    if (!Arg<std::string_view>::convert(o, text)) return false;
    out = model::properties::PropertyValue::from_str(text);
    return true;
  }
  // Accepts lists and their subclasses; a tuple or another sequence falls through to the TypeError
  // at the end.
  if (PyList_Check(o)) {
    const Py_ssize_t n = PyList_GET_SIZE(o);
    // Both flags start true and are cleared by the first item that does not fit. An empty list
    // leaves both set, and because text is tested first below, it is stored as an empty string
    // vector.
    bool all_text = true, all_int = true;
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PyList_GET_ITEM(o, i);
      all_text = all_text && PyUnicode_Check(item);
      // Bools are excluded explicitly because they pass the integer check. A list such as [True,
      // 2] therefore clears both flags and ends in the TypeError.
      all_int = all_int && PyLong_Check(item) && !PyBool_Check(item);
    }
    if (all_text) {
      // Items are gathered in a local vector, so a failure halfway through discards the partial
      // result and leaves out unset.
      std::vector<model::properties::PropertyText> texts;
      for (Py_ssize_t i = 0; i < n; ++i) {
        std::string_view text;
        if (!Arg<std::string_view>::convert(PyList_GET_ITEM(o, i), text)) return false;
        texts.emplace_back(text);
      }
      out = model::properties::PropertyValue::from_texts(std::move(texts));
      return true;
    }
    if (all_int) {
      std::vector<int32_t> items;
      for (Py_ssize_t i = 0; i < n; ++i) {
        int32_t v = 0;
        // List items must fit int32_t. There is no unsigned fallback as there is for a single
        // integer, so one item above INT32_MAX fails the whole list.
        if (!Arg<int32_t>::convert(PyList_GET_ITEM(o, i), v)) return false;
        items.push_back(v);
      }
      out = model::properties::PropertyValue::from_int_vector(std::move(items));
      return true;
    }
    PyErr_SetString(PyExc_TypeError, "atom property lists must contain only strings or only i32 integers");
    return false;
  }
  PyErr_SetString(PyExc_TypeError, "atom property value must be bool, int, float, str, list[int] or list[str]");
  return false;
}

// Turns a stored value into the matching plain Python object: a str, an int, a float, a bool or a
// list. Returns a new reference, or null with an exception set. The kind is lost on the way, as
// int32_t and uint32_t both become int.
PyObject* property_value_to_py(const model::properties::PropertyValue& value) {
  // std::visit needs a viable overload for each alternative of the payload. Separate overloads for
  // the numeric types give exact matches, so a bool is not turned into an integer on the way.
  struct Visitor {
    PyObject* operator()(const model::properties::PropertyText& t) const { return to_py(t.view()); }
    PyObject* operator()(int32_t v) const { return to_py(v); }
    PyObject* operator()(uint32_t v) const { return to_py(v); }
    PyObject* operator()(const std::vector<int32_t>& v) const { return to_py(v); }
    PyObject* operator()(const std::vector<model::properties::PropertyText>& v) const {
      // The views point into the strings held by v, which outlives this call, so the text is not
      // copied before Python objects are made from it.
      std::vector<std::string_view> texts;
      for (const auto& t : v) texts.push_back(t.view());
      return to_py(std::move(texts));
    }
    PyObject* operator()(double v) const { return to_py(v); }
    PyObject* operator()(bool v) const { return to_py(v); }
  };
  return std::visit(Visitor{}, value.payload());
}

namespace {

using model::properties::PropertyValue;
using operations::Molecule;

// ---- PropertyValue ----

// The member by name: the kind's namespace is not this one, so the generic
// conversion would not find its class.
PyObject* kind(const PropertyValue& v) { return EnumClass<model::PropertyValueKind>::member(v.kind()); }

std::expected<std::string, model::properties::PropertyValueError> as_string(const PropertyValue& v) {
  auto r = v.as_string();
  // A kind mismatch is passed on as the error arm, which keeps the native error object intact for
  // the binding to report.
  if (!r) return std::unexpected(std::move(r).error());
  // Here r holds a pointer to the stored text: the star unwraps the expected, the arrow follows
  // the pointer, and the bytes are copied into the result.
  return (*r)->bytes;
}
std::expected<int32_t, model::properties::PropertyValueError> as_int(const PropertyValue& v) { return v.as_int(); }
std::expected<uint32_t, model::properties::PropertyValueError> as_uint(const PropertyValue& v) { return v.as_uint(); }
std::expected<std::vector<int32_t>, model::properties::PropertyValueError> as_int_vector(const PropertyValue& v) {
  auto r = v.as_int_vector();
  if (!r) return std::unexpected(std::move(r).error());
  // The first star unwraps the expected and the second follows the pointer, so the caller receives
  // its own copy of the vector.
  return **r;
}
std::expected<double, model::properties::PropertyValueError> as_double(const PropertyValue& v) { return v.as_double(); }
std::expected<bool, model::properties::PropertyValueError> as_bool(const PropertyValue& v) { return v.as_bool(); }

constexpr auto kKind =
    def<kind>("kind", "Return the PropertyValueKind discriminant; it determines the valid as_* accessor.");
constexpr auto kAsString =
    def<as_string>("as_string", "Return the string value; a different PropertyValueKind raises PropertyValueError.");
constexpr auto kAsInt = def<as_int>(
    "as_int", "Return the signed integer value; a different PropertyValueKind raises PropertyValueError.");
constexpr auto kAsUint = def<as_uint>(
    "as_uint", "Return the unsigned integer value; a different PropertyValueKind raises PropertyValueError.");
constexpr auto kAsIntVector = def<as_int_vector>(
    "as_int_vector", "Return a list of signed integer values; a different PropertyValueKind raises PropertyValueError.");
constexpr auto kAsDouble = def<as_double>(
    "as_double", "Return the floating-point value; a different PropertyValueKind raises PropertyValueError.");
constexpr auto kAsBool =
    def<as_bool>("as_bool", "Return the boolean value; a different PropertyValueKind raises PropertyValueError.");

constexpr MethodEntry kValueMethods[] = {method<kKind>(),     method<kAsString>(), method<kAsInt>(),
                                         method<kAsUint>(),   method<kAsIntVector>(), method<kAsDouble>(),
                                         method<kAsBool>()};

// The unnamed first parameter is the module object that a module-level function receives; the
// result depends on the value alone.
std::string property_value_to_text(PyObject*, const PropertyValue& value) {
  return model::properties::property_string::property_value_text(value);
}

constexpr auto kToText = def_function<property_value_to_text>(
    "property_value_to_text",
    "Return the property's lexical text as a Python string without changing its stored value or type.",
    ParamInfo{"value", "The property value."});

constexpr MethodEntry kPropertiesFunctions[] = {method<kToText>()};

// ---- MoleculeProperties and SdfPropertyList ----

using model::properties::MoleculeProperties;
using model::properties::SdfPropertyList;

// An absent name gives None, while a name that is present but empty gives an empty string. The
// view borrows from p and is valid just as long as p keeps its name.
std::optional<std::string_view> name(const MoleculeProperties& p) {
  if (!p.name) return std::nullopt;
  return p.name->view();
}

// Keys in byte order, the computed list included.
PyObject* props(const MoleculeProperties& p) {
  // Ref owns the new dict, so the early returns below release it together with the entries added
  // so far.
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  // A Python dict keeps insertion order, so the sorted order of the entries is also the order seen
  // when iterating in Python.
  for (const model::properties::PropertyStore::Entry* entry : p.props.sorted_entries()) {
    Ref k(to_py(entry->key.view()));
    // Values go in as wrapped PropertyValue objects and not as plain Python ones, so the caller
    // can still ask for their kind.
    Ref v(wrap(entry->value));
    // PyDict_SetItem takes its own references, so k and v can drop theirs at the end of the pass.
    // Both are checked first because the call needs non-null arguments.
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return nullptr;
  }
  return dict.release();
}

// Copies the value out of the store, so the result stays valid after the store changes or goes
// away.
std::optional<PropertyValue> prop(const MoleculeProperties& p, std::string_view key) {
  const PropertyValue* v = p.props.get(key);
  if (v == nullptr) return std::nullopt;
  return *v;
}

// The outcome has three cases: true, false, or an error that surfaces in Python as an exception. A
// failed lookup of the computed state is thus not mistaken for false.
std::expected<bool, model::properties::PropertyValueError> is_prop_computed(const MoleculeProperties& p, std::string_view key) {
  return p.props.is_computed(key);
}

// The list of computed names is read as a whole, so an error there fails the call instead of
// giving a shortened list.
std::expected<std::vector<std::string>, model::properties::PropertyValueError> computed_prop_names(const MoleculeProperties& p) {
  auto names = p.props.computed_names();
  if (!names) return std::unexpected(std::move(names).error());
  std::vector<std::string> out;
  for (const auto& n : *names) out.push_back(n.bytes);
  return out;
}

// Builds a list of pairs rather than a dict, because a field name may occur more than once and a
// dict would keep just the last value.
PyObject* sdf_data_fields(const MoleculeProperties& p) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [key, value] : p.sdf_data_fields) {
    Ref k(to_py(key.view()));
    Ref v(to_py(value.view()));
    if (!k || !v) return nullptr;
    // PyTuple_Pack adds its own references to both strings, and PyList_Append does the same for
    // the pair, so the three Ref objects release theirs normally.
    Ref pair(PyTuple_Pack(2, k.get(), v.get()));
    if (!pair || PyList_Append(list.get(), pair.get()) < 0) return nullptr;
  }
  // Gives up ownership without dropping the reference, so the caller receives the finished list as
  // a new reference.
  return list.release();
}

std::vector<SdfPropertyList> sdf_property_lists(const MoleculeProperties& p) { return p.sdf_property_lists; }

std::string_view list_name(const SdfPropertyList& l) { return l.name.view(); }
model::properties::SdfPropertyListTarget list_target(const SdfPropertyList& l) { return l.target; }
// Missing values stay in the list as empty optionals, which become None. Dropping them would shift
// the later values away from their target atom or bond.
std::vector<std::optional<PropertyValue>> list_values(const SdfPropertyList& l) { return l.values; }

constexpr const char* kNameDoc = "Stored name of this value.";
constexpr const char* kKeyDoc = "Property name.";
constexpr auto kName = def<name>("name", kNameDoc);
constexpr auto kProps = def<props>(
    "props", "Stored typed properties; returned values do not provide mutable access to the owning molecule.");
constexpr auto kProp =
    def<prop>("prop", "Return the typed property for the requested key, or None if absent.", ParamInfo{"key", kKeyDoc});
constexpr auto kIsPropComputed = def<is_prop_computed>(
    "is_prop_computed", "Returns whether a property is registered as computed state.", ParamInfo{"key", kKeyDoc});
constexpr auto kComputedPropNames = def<computed_prop_names>("computed_prop_names", "Property names marked as computed.");
constexpr auto kSdfDataFields = def<sdf_data_fields>(
    "sdf_data_fields", "Return ordered SDF (name, value) string pairs, preserving duplicate names.");
constexpr auto kSdfPropertyLists =
    def<sdf_property_lists>("sdf_property_lists", "Interpreted atom/bond SDF property lists in stored order.");
constexpr MethodEntry kPropertiesMethods[] = {method<kName>(),           method<kProps>(),
                                              method<kProp>(),           method<kIsPropComputed>(),
                                              method<kComputedPropNames>(), method<kSdfDataFields>(),
                                              method<kSdfPropertyLists>()};

constexpr auto kListName = def<list_name>("name", kNameDoc);
constexpr auto kListTarget =
    def<list_target>("target", "Target identifier of this template attachment or SDF property list.");
constexpr auto kListValues = def<list_values>(
    "values", "Return typed values in target atom/bond order; None denotes an explicit missing value.");
constexpr MethodEntry kListMethods[] = {method<kListName>(), method<kListTarget>(), method<kListValues>()};

// ---- Molecule ----

MoleculeProperties molecule_properties(const Molecule& self) { return self.properties(); }

// Gives a typed PropertyValue, unlike atom_property(), which unpacks the value into a plain Python
// object.
std::optional<PropertyValue> property(const Molecule& self, std::string_view key) {
  const PropertyValue* v = self.properties().props.get(key);
  if (v == nullptr) return std::nullopt;
  return *v;
}

std::expected<PyObject*, operations::OperationError> atom_property(const Molecule& self, uint64_t atom,
                                                                   std::string_view key) {
  const auto& atoms = self.topology().atoms();
  // Has to run before the indexing below, which is unchecked. With 3 atoms, index 2 is the last
  // one accepted and 3 gives the error, which carries both the index and the atom count.
  if (atom >= atoms.size())
    return std::unexpected(operations::OperationError::AtomPropertyIndex{GivenAtomId(atom), atoms.size()});
  const PropertyValue* v = atoms[atom].properties.props.get(key);
  // Returns a new reference to None, matching the new reference from property_value_to_py(), so
  // the caller can treat both results alike.
  if (v == nullptr) return Py_NewRef(Py_None);
  // The conversion can itself return null with a Python exception set. That null travels in the
  // value arm of the expected, not as an OperationError.
  return property_value_to_py(*v);
}

// Leaves self untouched and returns a new Molecule or an error. The Python value has already been
// converted here, so a wrong type is reported before the operation starts.
std::expected<Molecule, operations::OperationError> with_atom_property(const Molecule& self, uint64_t atom,
                                                                       std::string_view key, AtomPropertyInput value) {
  return self.with_atom_property(atom, key, value.value);
}

// The in-place counterpart: it takes self by mutable reference and returns nothing on success.
std::expected<void, operations::OperationError> set_atom_property_(Molecule& self, uint64_t atom,
                                                                   std::string_view key, AtomPropertyInput value) {
  return self.set_atom_property_(atom, key, value.value);
}

// Shared lookup for atoms and bonds. The store callback is needed because the two row types keep
// their property stores in different places.
template <class Row>
std::optional<std::string> store_text(const std::vector<Row>& rows, uint64_t id, std::string_view key,
                                      const model::properties::PropertyStore& (*store)(const Row&)) {
  // An id equal to the row count is already out of range. Here that gives None, whereas
  // atom_property() returns an error for the same index.
  if (id >= rows.size()) return std::nullopt;
  const PropertyValue* v = store(rows[id]).get(key);
  if (v == nullptr) return std::nullopt;
  return model::properties::property_string::property_value_text(*v);
}

// Returns a reference into the row, so the lookup in store_text() works on the stored properties
// without copying them.
const model::properties::PropertyStore& atom_store(const model::Atom& a) { return a.properties.props; }
const model::properties::PropertyStore& bond_store(const model::Bond& b) { return b.properties; }

std::optional<std::string> atom_property_string(const Molecule& self, uint64_t id, std::string_view key) {
  return store_text(self.topology().atoms(), id, key, atom_store);
}
std::optional<std::string> bond_property_string(const Molecule& self, uint64_t id, std::string_view key) {
  return store_text(self.topology().bonds(), id, key, bond_store);
}

// One text serves both string accessors, since both run through store_text() and treat a bad index
// and an absent key the same way.
constexpr const char* kProjectionDoc =
    "Return the stored property as its lexical text, or None when the index is out of range or the key is absent.";

constexpr auto kMoleculeProperties =
    def<molecule_properties>("properties", "Return a detached snapshot of the stored properties.");
constexpr auto kProperty = def<property>("property", "Return the stored value for the requested property key, or None if absent.",
                                         ParamInfo{"key", "Property name."});
constexpr auto kAtomProperty =
    def<atom_property>("atom_property", "Read typed user metadata; missing keys return None.",
                       ParamInfo{"atom", "Zero-based atom index."}, ParamInfo{"key", "Property name."});
constexpr auto kWithAtomProperty = def<with_atom_property>(
    "with_atom_property", "Return an independently editable molecule with one typed user property.",
    ParamInfo{"atom", "Zero-based atom index."}, ParamInfo{"key", "Property name."},
    ParamInfo{"value", "bool, int, float, str, list[int] or list[str]."});
constexpr auto kSetAtomProperty =
    def<set_atom_property_>("set_atom_property_",
                            "Set one typed user property in place; shared copies remain unchanged.",
                            ParamInfo{"atom", "Zero-based atom index."}, ParamInfo{"key", "Property name."},
                            ParamInfo{"value", "bool, int, float, str, list[int] or list[str]."})
        .runs(kWithAtomProperty);
constexpr auto kAtomPropertyString = def<atom_property_string>(
    "atom_property_string", kProjectionDoc, ParamInfo{"id", "Zero-based atom index."}, ParamInfo{"key", "Property name."});
constexpr auto kBondPropertyString = def<bond_property_string>(
    "bond_property_string", kProjectionDoc, ParamInfo{"id", "Zero-based bond index."}, ParamInfo{"key", "Property name."});

}  // namespace

// Stands outside the unnamed namespace, unlike the tables above, and holds methods for Molecule,
// whose class is not defined here. The explicit bound makes an eighth entry a compile error, so it
// has to grow with the list.
const MethodEntry kMoleculePropertyMethods[7] = {
    method<kMoleculeProperties>(),
    method<kProperty>(),         method<kAtomProperty>(),        method<kWithAtomProperty>(),
    method<kSetAtomProperty>(),  method<kAtomPropertyString>(),  method<kBondPropertyString>(),
};

BV_PY_ENUM_CLASS(model::PropertyValueKind, Value, nullptr);

// The Class members are defined after the unnamed namespace closes because they belong to
// brevantis::py. The method tables inside it stay reachable from here.
ClassSlot Class<PropertyValue>::slot;
const ClassSpec Class<PropertyValue>::spec = class_spec<PropertyValue>(
    "Typed property value; as_* accessors require the corresponding value kind and raise PropertyValueError on a "
    "mismatch.",
    kValueMethods);

ClassSlot Class<MoleculeProperties>::slot;
const ClassSpec Class<MoleculeProperties>::spec = class_spec<MoleculeProperties>(
    "Read-only molecule name, typed properties, computed-property markers and ordered SDF data fields.",
    kPropertiesMethods);

ClassSlot Class<SdfPropertyList>::slot;
const ClassSpec Class<SdfPropertyList>::spec = class_spec<SdfPropertyList>(
    "Interpreted SDF atom/bond property list. Entries follow target graph order; None marks an explicit missing "
    "value.",
    kListMethods);

// Runs the steps from left to right and stops at the first failure with -1, so the classes are not
// added unless the exception and the functions are in place.
int register_properties(PyObject* module) {
  if (install_property_string_error_accessors() < 0 || add_exception(module, Exc::PropertyStringError) < 0 ||
      add_functions(module, kPropertiesFunctions, "runtime") < 0) {
    return -1;
  }
  return add_classes<model::PropertyValueKind, PropertyValue, MoleculeProperties, SdfPropertyList,
                     SdfPropertyListTarget>(module);
}

}  // namespace brevantis::py
