// The Avalon fingerprint from Python: its option and flag classes and the
// Molecule methods.

#include <iterator>
#include <string>

#include <fmt/format.h>

#include "avalon/fingerprint.hpp"
#include "operations/fingerprints/ops_avalon.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"

namespace brevantis::py {
// Makes the Avalon fingerprint available to Python through an options class, a bit-mask class and
// two Molecule methods, both of which end in avalon_with_params. The tables of fields, methods and
// slots come first, and the class specs at the end are built from them. register_avalon adds the
// classes and then the exceptions to the module. The specs sit in the outer namespace because
// members of a Class specialization must be defined in a namespace that encloses it.
BV_PY_CLASS(::brevantis::avalon::AvalonFingerprintParams, "AvalonFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::avalon::AvalonFingerprintFlags, "AvalonFingerprintFlags", Plain);
}  // namespace brevantis::py

namespace brevantis::py::fingerprints {
namespace {

using ::brevantis::avalon::AvalonFingerprintFlags;
using ::brevantis::avalon::AvalonFingerprintParams;
using operations::Molecule;

// The defaults are given as text in Python's spelling. avalon_plain takes its defaults from the
// C++ struct instead, so a changed default has to agree in both places.
constexpr OptionField<AvalonFingerprintParams> kAvalonFields[] = {
    field<&AvalonFingerprintParams::n_bits>("n_bits", "512", "Logical width of the fingerprint in bits."),
    field<&AvalonFingerprintParams::is_query>("is_query", "False",
                                              "Whether Avalon interprets the input as a query structure."),
    field<&AvalonFingerprintParams::bit_flags>("bit_flags", "15761407", "Avalon feature-selection mask."),
};

// The native value is read only while the shared borrow is held; when it cannot be had, the repr
// fails with nullptr. `text` returns its string by value, so nothing refers to the native object
// after the guard is gone.
template <class T>
PyObject* repr_under_borrow(PyObject* self, std::string (*text)(const T&)) {
  auto* native = as_native<T>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(native->borrow)) return nullptr;
  return to_py(text(native->value));
}

// The mask is printed in hexadecimal and the bool in lower case. With the defaults listed above,
// the text is "AvalonFingerprintParams(n_bits=512, is_query=false, bit_flags=0xf07fff)", as
// 15761407 is 0xf07fff.
std::string params_text(const AvalonFingerprintParams& p) {
  return fmt::format("AvalonFingerprintParams(n_bits={}, is_query={}, bit_flags={:#x})", p.n_bits,
                     p.is_query ? "true" : "false", p.bit_flags);
}
// A mask of 5 reads "AvalonFingerprintFlags(0x5)", an empty one "AvalonFingerprintFlags(0x0)".
std::string flags_text(const AvalonFingerprintFlags& f) {
  return fmt::format("AvalonFingerprintFlags({:#x})", f.mask);
}

PyObject* params_repr(PyObject* self) {
  return repr_under_borrow<AvalonFingerprintParams>(self, params_text);
}
PyObject* flags_repr(PyObject* self) { return repr_under_borrow<AvalonFingerprintFlags>(self, flags_text); }
const PyType_Slot kParamsSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(params_repr)}};
const PyType_Slot kFlagsSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(flags_repr)}};

// No bit is rejected or dropped, so `bits()` gives back the number that was supplied.
AvalonFingerprintFlags flags_from_bits(uint32_t bits) {
  return AvalonFingerprintFlags::from_bits_retain(bits);
}
uint32_t flags_bits(const AvalonFingerprintFlags& self) { return self.bits(); }
constexpr auto kFlagsFromBits = def_static<flags_from_bits>(
    "from_bits_retain", "Construct a flag value preserving all supplied integer bits.",
    ParamInfo{"bits", "The mask."});
constexpr auto kFlagsBits = def<flags_bits>("bits", "Return the underlying unsigned integer bit mask.");
constexpr MethodEntry kFlagsMethods[] = {method<kFlagsFromBits>(), method<kFlagsBits>()};

// The return type is deduced, so the operation's result reaches the binding unchanged. For the
// same reason this must be defined before avalon_plain, which calls it.
auto avalon_with_params(const Molecule& self, const AvalonFingerprintParams& params) {
  return operations::fingerprint_avalon_with_params(self, params);
}
// The empty braces make a parameter object with the struct's own defaults.
auto avalon_plain(const Molecule& self) { return avalon_with_params(self, {}); }

// A macro, so that both methods carry the same documentation.
#define BV_AVALON_DOC BV_DOC_FINGERPRINT("avalon", BV_FP_BITS, ".")

constexpr auto kAvalon = def<avalon_plain>("fingerprint_avalon", BV_AVALON_DOC);
constexpr auto kAvalonWithParams = def<avalon_with_params>("fingerprint_avalon_with_params", BV_AVALON_DOC,
                                                           ParamInfo{"params", "The fingerprint options."});

}  // namespace

// The count below is taken from the array, so a method added here is counted without further
// change.
const MethodEntry kMoleculeAvalonFingerprintMethods[] = {method<kAvalon>(), method<kAvalonWithParams>()};
const size_t kMoleculeAvalonFingerprintMethodCount = std::size(kMoleculeAvalonFingerprintMethods);

}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

int register_avalon(PyObject* module) {
  if (add_class<::brevantis::avalon::AvalonFingerprintFlags>(module) < 0 ||
      add_class<::brevantis::avalon::AvalonFingerprintParams>(module) < 0) {
    return -1;
  }
  // Each exception is recorded with the number of classes registered before it, so moving this
  // loop above the add_class calls would change its recorded place.
  for (Exc e : {Exc::AvalonFingerprintError, Exc::AvalonEngineError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  return 0;
}

ClassSlot Class<::brevantis::avalon::AvalonFingerprintParams>::slot;
// Built in a lambda because the spec is const: option_class supplies the whole of it, and the repr
// slot is put in before it is frozen.
const ClassSpec Class<::brevantis::avalon::AvalonFingerprintParams>::spec = [] {
  ClassSpec spec = option_class<::brevantis::avalon::AvalonFingerprintParams, fingerprints::kAvalonFields>(
      BV_DOC_OPTIONS("Avalon fingerprint generation"), "cap-fingerprints");
  spec.slots = fingerprints::kParamsSlots;
  return spec;
}();

ClassSlot Class<::brevantis::avalon::AvalonFingerprintFlags>::slot;
// The two empty braces hold the places of the arguments between the methods and the slots.
const ClassSpec Class<::brevantis::avalon::AvalonFingerprintFlags>::spec =
    class_spec<::brevantis::avalon::AvalonFingerprintFlags>(
        "Avalon feature-family bit mask. from_bits_retain() preserves the supplied mask without silently "
        "selecting "
        "additional features.",
        fingerprints::kFlagsMethods, {}, {}, fingerprints::kFlagsSlots);

}  // namespace brevantis::py
