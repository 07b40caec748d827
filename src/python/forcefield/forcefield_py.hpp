#pragma once

// What the force-field area of the interface shares with the rest of the
// binding: the persistent evaluator's registration, its Molecule factories
// and the conversion of its error record.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "forcefield/forcefield_errors.hpp"
#include "python/binding/binding.hpp"
#include "python/binding/options.hpp"

namespace brevantis::py::persistent_ff {

// The stage at which assigning UFF parameters failed.
enum class UffParameterErrorKind : uint8_t { Preparation = 0, ParameterTable, Typing };

}  // namespace brevantis::py::persistent_ff

namespace brevantis::py {
BV_PY_CLASS(persistent_ff::UffParameterErrorKind, "UffParameterErrorKind", Plain);
}  // namespace brevantis::py

namespace brevantis::py::persistent_ff {

// uff_force_field, mmff_force_field and their _with_params forms.
extern const MethodEntry kMoleculePersistentForceFieldMethods[];
extern const size_t kMoleculePersistentForceFieldMethodCount;

// brevantis.ForceFieldError for an evaluator failure (a new reference).
PyObject* force_field_error_to_pyerr(const forcefield::ForceFieldError& e);

// A conformer selector written as a signed 32-bit integer: None and every
// negative value select none (the operation then takes the first stored 3D
// conformer); integers beyond 32 bits are refused.
inline bool selector_from_signed(PyObject* value, std::optional<uint64_t>& out) {
  if (value == Py_None) {
    out.reset();
    return true;
  }
  int32_t id = 0;
  if (!Arg<int32_t>::convert(value, id)) return false;
  out = id < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(id));
  return true;
}

// An option field holding such a selector.
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr OptionField<Owner> signed_selector_field(const char* name, const char* default_text,
                                                   const char* doc) {
  return OptionField<Owner>{
      name,
      default_text,
      doc,
      Arg<std::optional<uint64_t>>::type_text,
      [](PyObject* value, Owner& payload) { return selector_from_signed(value, payload.*Member); },
      [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

}  // namespace brevantis::py::persistent_ff
