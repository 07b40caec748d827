#pragma once

// The bound fingerprint values, their collector and the Morgan option
// classes, named by more than one file of the fingerprint interface.

#include "fingerprints/additional_output.hpp"
#include "fingerprints/morgan_params.hpp"
#include "fingerprints/values.hpp"
#include "python/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::fingerprints::Fingerprint, "Fingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::SparseBitFingerprint, "SparseBitFingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::SparseCountFingerprint32, "SparseCountFingerprint32", Plain);
BV_PY_CLASS(::brevantis::fingerprints::SparseCountFingerprint, "SparseCountFingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::FingerprintAdditionalOutput, "FingerprintAdditionalOutput", Plain);
BV_PY_CLASS(::brevantis::fingerprints::MorganInvariants, "MorganInvariants", Plain);
BV_PY_CLASS(::brevantis::fingerprints::MorganParams, "MorganParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::MorganFingerprintParams, "MorganFingerprintParams", WithDict);

// The collector argument of the fingerprint methods: None, or a collector
// borrowed exclusively for the call, since the run writes into it.
struct CollectorArg {
  ::brevantis::fingerprints::FingerprintAdditionalOutput* value = nullptr;
};

template <>
struct Arg<CollectorArg> {
  struct holder {
    ::brevantis::fingerprints::FingerprintAdditionalOutput* value = nullptr;
    BorrowGuard guard;
  };
  static constexpr const char* type_text = "typing.Optional[FingerprintAdditionalOutput]";
  static bool convert(PyObject* o, holder& out) {
    using T = ::brevantis::fingerprints::FingerprintAdditionalOutput;
    if (o == Py_None) return true;
    if (!is_instance<T>(o)) {
      if (PyErr_Occurred()) return false;
      return not_instance(o, Class<T>::name);
    }
    auto* obj = as_native<T>(o);
    if (!out.guard.acquire_exclusive(obj->borrow)) return false;
    out.value = &obj->value;
    return true;
  }
  static bool absent(holder&) { return true; }
  static CollectorArg get(holder& h) { return {h.value}; }
};

int register_morgan_generator(PyObject* module);

namespace fingerprints {
// The Molecule methods of the fingerprint area.
extern const MethodEntry kMoleculeFingerprintMethods[];
extern const size_t kMoleculeFingerprintMethodCount;
}  // namespace fingerprints

}  // namespace brevantis::py
