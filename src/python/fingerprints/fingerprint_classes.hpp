#pragma once

// The bound fingerprint values, their collector and the Morgan option
// classes, named by more than one file of the fingerprint interface.

#include <span>
#include <vector>

#include "fingerprints/additional_output.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/values.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "python/batch/objects_in_order.hpp"
#include "python/binding/binding.hpp"
#include "python/binding/classes.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::fingerprints::Fingerprint, "Fingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::SparseBitFingerprint, "SparseBitFingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::SparseCountFingerprint32, "SparseCountFingerprint32", Plain);
BV_PY_CLASS(::brevantis::fingerprints::SparseCountFingerprint, "SparseCountFingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::FingerprintAdditionalOutput, "FingerprintAdditionalOutput", Plain);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganInvariants, "MorganInvariants", Plain);
BV_PY_CLASS(::brevantis::fingerprints::morgan::AtomInvariantsSelection, "MorganAtomInvariantsGenerator",
            Plain);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganParams, "MorganParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganFingerprintParams, "MorganFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganFingerprintGenerator, "MorganFingerprintGenerator",
            Plain);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganSettings, "MorganSettings", Plain);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganBondInvariantsGenerator, "MorganBondInvariantsGenerator",
            WithDict);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganCallParams, "MorganCallParams", WithDict);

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

// The molecules of a bulk run: each a Molecule, borrowed shared for the
// call, or None, which the run answers with None at that position.
struct BulkMolecules {
  std::vector<const operations::Molecule*> values;
};

template <>
struct Arg<BulkMolecules> {
  using holder = BorrowedObjects<operations::Molecule>;
  static constexpr const char* type_text = "typing.Sequence[typing.Optional[Molecule]]";
  // A text or a one-pass iterable is refused before any item is read: the
  // slots must keep their positions, which only a sequence has.
  static bool convert(PyObject* o, holder& out) {
    if (PyUnicode_Check(o)) return text_is_not_a_list();
    if (!PySequence_Check(o)) return not_instance(o, "Sequence");
    return borrow_objects(o, out, true);
  }
  static BulkMolecules get(holder& h) { return {h.values}; }
};

// The fingerprint sources of `molecules`, read on as many workers as the
// run will use: each source reads its molecule's blocks, which lie apart in
// memory, so that one thread reading them all in turn would be a serial
// stretch in front of every run. A request the pool refuses reads them on
// the calling thread; the run itself then reports the refusal. A null
// molecule gives a null source.
std::vector<const ::brevantis::fingerprints::FingerprintSource*> bulk_sources(
    std::span<const operations::Molecule* const> molecules, int32_t num_threads,
    std::vector<::brevantis::fingerprints::FingerprintSource>& sources);

// A generator's bulk method over a list of molecules, which stay borrowed
// while other Python threads run.
template <auto Method, class Generator>
auto bulk_method(const Generator& generator, BulkMolecules molecules, Default<int32_t, 1> num_threads) {
  const WithoutInterpreterLock unlocked;
  std::vector<::brevantis::fingerprints::FingerprintSource> sources;
  const auto entries = bulk_sources(molecules.values, num_threads.value, sources);
  return (generator.*Method)(entries, num_threads.value);
}

namespace fingerprints {
// The Molecule methods of the fingerprint area.
extern const MethodEntry kMoleculeFingerprintMethods[];
extern const size_t kMoleculeFingerprintMethodCount;
extern const MethodEntry kMoleculePairFingerprintMethods[];
extern const size_t kMoleculePairFingerprintMethodCount;
extern const MethodEntry kMoleculeMorganGeneratorMethods[];
extern const size_t kMoleculeMorganGeneratorMethodCount;
extern const MethodEntry kMoleculeTorsionGeneratorMethods[];
extern const size_t kMoleculeTorsionGeneratorMethodCount;
}  // namespace fingerprints

}  // namespace brevantis::py
