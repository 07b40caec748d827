// Element and ElementInfo: chemical-element identity and its element-table
// row.

#include <cstring>
#include <string>

#include "python/binding/module.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {
namespace {

using elements::Element;

// SipHash-1-3 with both keys zero over one byte: a hash that is the same in
// every process, unlike the interpreter's seeded one.
int64_t siphash13_byte(uint8_t byte) {
  // The starting state of SipHash. Changing any constant, rotation or step below changes the hash
  // of the elements, and with it any result that relies on the values staying the same between
  // processes.
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  // Valid for counts from 1 to 63, as used below. A count of 0 would shift right by 64, which is
  // undefined for a 64-bit value.
  auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  // Works on v0 to v3 by reference, so each call advances the shared state. The additions wrap
  // modulo 2 to the 64th, as the algorithm expects, and the steps depend on each other, so they
  // cannot be reordered.
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  // The only block is the last one: the byte, then the length in the top byte.
  const uint64_t m = (uint64_t{1} << 56) | byte;
  // The block goes into v3 before the single compression round and into v0 after it. For carbon,
  // byte 6, m is 0x0100000000000006.
  v3 ^= m;
  round();
  v0 ^= m;
  // Marks the end of the input before the three final rounds. One round above and three here make
  // up the 1-3 in the name.
  v2 ^= 0xff;
  round();
  round();
  round();
  const uint64_t h = v0 ^ v1 ^ v2 ^ v3;
  int64_t out;
  // Copies the bits unchanged into the signed type, so hashes with the top bit set come out
  // negative.
  std::memcpy(&out, &h, sizeof out);
  return out;
}

// The result is optional because a uint8_t reaches 255 while elements end at 118: 6 gives carbon,
// 119 gives None and not an exception.
std::optional<Element> from_atomic_number(uint8_t atomic_number) { return Element::from_atomic_number(atomic_number); }
std::optional<Element> from_symbol(std::string_view symbol) { return Element::from_symbol(symbol); }
unsigned atomic_number(const Element& e) { return e.atomic_number(); }
std::string_view symbol(const Element& e) { return e.symbol(); }

constexpr const char* kAtomicNumberDoc = "Atomic number (proton count); zero denotes a dummy atom.";
constexpr const char* kSymbolDoc = "Chemical element symbol represented by this value.";

constexpr auto kFromAtomicNumber = def_static<from_atomic_number>(
    "from_atomic_number", "Construct an element from a checked atomic number.",
    ParamInfo{"atomic_number", "Atomic number from 0 (dummy) to 118."});
constexpr auto kFromSymbol = def_static<from_symbol>(
    "from_symbol", "Construct an element from a source-recognized symbol.",
    ParamInfo{"symbol", "Case-sensitive element symbol, \"*\" for the dummy atom."});
constexpr auto kAtomicNumber = def<atomic_number>("atomic_number", kAtomicNumberDoc);
constexpr auto kSymbol = def<symbol>("symbol", kSymbolDoc);

constexpr MethodEntry kElementMethods[] = {method<kFromAtomicNumber>(), method<kFromSymbol>(),
                                           method<kAtomicNumber>(), method<kSymbol>()};

// str() gives the bare symbol, such as C, which suits text output; repr() below adds the atomic
// number.
PyObject* element_str(PyObject* self) { return to_py(as_native<Element>(self)->value.symbol()); }

PyObject* element_repr(PyObject* self) {
  const Element e = as_native<Element>(self)->value;
  // The %s format reads up to a terminating zero, which a std::string_view does not promise, so
  // the symbol is first copied into a std::string.
  const std::string symbol(e.symbol());
  return PyUnicode_FromFormat("Element(symbol='%s', atomic_number=%u)", symbol.c_str(),
                              static_cast<unsigned>(e.atomic_number()));
}

// Supports == and != only. For < and the like, or for another type, NotImplemented lets Python try
// the other operand: Element == 6 then ends as False, and an ordering comparison as TypeError.
PyObject* element_richcompare(PyObject* self, PyObject* other, int op) {
  if ((op != Py_EQ && op != Py_NE) || !is_instance<Element>(other)) {
    // The type check can also come back false because it failed with an exception set. That
    // exception must be passed on, since returning NotImplemented with an error pending breaks the
    // interpreter's rules.
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NOTIMPLEMENTED;
  }
  const bool equal = as_native<Element>(self)->value == as_native<Element>(other)->value;
  return to_py(op == Py_EQ ? equal : !equal);
}

// Hashes only the atomic number, so equal elements get equal hashes and can serve as dictionary
// keys.
Py_hash_t element_hash(PyObject* self) {
  const int64_t h = siphash13_byte(as_native<Element>(self)->value.atomic_number());
  // CPython reserves -1 as the error return of a hash function, so a real hash of -1 is moved to
  // -2, as the built-in types do.
  return h == -1 ? -2 : static_cast<Py_hash_t>(h);
}

// The comparison and hash slots belong together: a type that defines rich comparison without a
// hash becomes unhashable in Python.
const PyType_Slot kElementSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(element_str)},
    {Py_tp_repr, reinterpret_cast<void*>(element_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(element_richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(element_hash)},
};

// ---- ElementInfo ----

ElementInfo element_info(PyObject*, const Element& element) {
  // The row is kept as a pointer into the shared periodic table, not copied. The table must
  // therefore outlive every ElementInfo and its rows must not move. ensure_loaded() runs first, so
  // the lookup has a table to read.
  return ElementInfo{element, &elements::periodic_table::ensure_loaded().row(element)};
}

// Symbol and atomic number come from the element itself; period, valences, radius and weight come
// from the table row.
Element info_element(const ElementInfo& i) { return i.element; }
std::string_view info_symbol(const ElementInfo& i) { return i.element.symbol(); }
unsigned info_atomic_number(const ElementInfo& i) { return i.element.atomic_number(); }
unsigned period(const ElementInfo& i) { return i.row->period; }
int32_t outer_electrons(const ElementInfo& i) { return i.row->outer_electrons; }
// Python gets a copy of the list, so changing it leaves the shared table intact. A -1 entry,
// meaning unrestricted valence, is passed through and must not be treated as a count.
std::vector<int32_t> valences(const ElementInfo& i) { return i.row->valences; }
double rb0(const ElementInfo& i) { return i.row->rb0; }
double atomic_weight(const ElementInfo& i) { return i.row->atomic_weight; }

constexpr auto kElementInfo = def_function<element_info>(
    "element_info",
    "Returns periodic-table metadata for an element, including the dummy (``*``).\n\nAll elements with atomic numbers "
    "``0..=118`` are supported. The record contains\nthe canonical symbol, period, outer electron count, complete "
    "ordered valence\nlist, ``Rb0`` bond radius in angstroms, and atomic weight. Source-defined zeros\nand the "
    "unrestricted-valence sentinel ``-1`` are preserved.\n\nThe returned symbol and valence slice borrow immutable "
    "shared table data.\nThis query has no options or errors and does not change any molecule.",
    ParamInfo{"element", "The element to describe."});
constexpr auto kInfoElement = def<info_element>("element", "Chemical element as an Element value.");
constexpr auto kInfoSymbol = def<info_symbol>("symbol", kSymbolDoc);
constexpr auto kInfoAtomicNumber = def<info_atomic_number>("atomic_number", kAtomicNumberDoc);
constexpr auto kPeriod = def<period>("period", "Periodic-table period of the element.");
constexpr auto kOuterElectrons =
    def<outer_electrons>("outer_electrons", "Number of outer-shell electrons from the element table.");
constexpr auto kValences = def<valences>("valences", "Allowed valence values from the element table.");
constexpr auto kRb0 = def<rb0>("rb0", "Source-defined ``Rb0`` bond radius in angstroms.");
constexpr auto kAtomicWeight = def<atomic_weight>("atomic_weight", "Average atomic weight from the element table.");

constexpr MethodEntry kInfoMethods[] = {
    method<kInfoElement>(), method<kInfoSymbol>(), method<kInfoAtomicNumber>(), method<kPeriod>(),
    method<kOuterElectrons>(), method<kValences>(), method<kRb0>(), method<kAtomicWeight>(),
};

// For carbon this reads ElementInfo(symbol='C', atomic_number=6, period=2). The casts matter
// because %u takes its argument through varargs, where the type must be exactly unsigned int.
PyObject* info_repr(PyObject* self) {
  const ElementInfo& i = as_native<ElementInfo>(self)->value;
  const std::string symbol(i.element.symbol());
  return PyUnicode_FromFormat("ElementInfo(symbol='%s', atomic_number=%u, period=%u)", symbol.c_str(),
                              static_cast<unsigned>(i.element.atomic_number()), static_cast<unsigned>(i.row->period));
}

const PyType_Slot kInfoSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(info_repr)}};

// Module-level functions are kept apart from the class tables because they are added to the module
// itself by register_elements.
constexpr MethodEntry kElementsFunctions[] = {method<kElementInfo>()};

}  // namespace

ClassSlot Class<Element>::slot;
const ClassSpec Class<Element>::spec = class_spec<Element>(
    "Stable chemical-element identity.\n\nThe private atomic number is always in the inclusive range ``0..=118``.\n"
    "Zero is the source-compatible dummy atom (``*``); ``1..=118`` are H through\nOg.",
    kElementMethods, {}, {}, kElementSlots);

ClassSlot Class<ElementInfo>::slot;
const ClassSpec Class<ElementInfo>::spec = class_spec<ElementInfo>(
    "Periodic-table metadata for one element, including its symbol, atomic number, atomic weights and allowed "
    "valences.",
    kInfoMethods, {}, {}, kInfoSlots);

namespace {

// One class attribute per element, DUMMY for atomic number 0 and the symbol
// in upper case otherwise; plain attributes of the class, so not in __all__.
int add_element_constants() {
  // Needs the Element type to exist already, so this may run only after add_class<Element>.
  auto* cls = reinterpret_cast<PyObject*>(type_object<Element>());
  if (!cls) return -1;
  // The upper bound is included, giving 119 attributes. Each number in this range is a valid
  // element, which is what allows the unchecked dereference below.
  for (unsigned n = 0; n <= 118; ++n) {
    const Element e = *Element::from_atomic_number(static_cast<uint8_t>(n));
    // The dummy atom's symbol is *, which cannot be written as a Python attribute, so it gets a
    // word instead. Number 17 turns from Cl into CL, reached as Element.CL.
    std::string name = n == 0 ? std::string("DUMMY") : std::string(e.symbol());
    for (char& c : name) {
      // Plain ASCII arithmetic, so the names do not depend on the process locale. No two element
      // symbols differ only in case, so no attribute overwrites another.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    Ref value(to_py(e));
    // Setting the attribute takes its own reference, and value releases this one at the end of the
    // pass. The type must still accept new attributes; an immutable type would make the call fail.
    if (!value || PyObject_SetAttrString(cls, name.c_str(), value.get()) < 0) return -1;
  }
  return 0;
}

}  // namespace

// The order matters: the constants are instances of Element stored on the Element class, so both
// steps depend on the class being added first. As in the other register functions, any failure
// returns -1.
int register_elements(PyObject* module) {
  if (add_class<Element>(module) < 0 || add_class<ElementInfo>(module) < 0) return -1;
  if (add_element_constants() < 0) return -1;
  return add_functions(module, kElementsFunctions, "runtime");
}

}  // namespace brevantis::py
