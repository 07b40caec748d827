// The fingerprint generators, their option and result classes, the SMILES
// option classes and the fingerprint values, added to the module in the
// order the interface lists them.

#include "python/batch/batch_classes.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/fingerprints/pair_classes.hpp"

namespace brevantis::py {

// Adds classes, exceptions and the version functions to the module one call at a time, in listing
// order, and returns 0 once the last has been added. A negative result from a step ends the run
// with -1, and what was added before it is not taken back here. Two inner blocks hold a
// FeatureScope around the classes that belong to a feature, so a new entry's position decides both
// its place in the order and the scope it is added under.
int register_fingerprints_and_smiles(PyObject* module) {
  namespace fp = ::brevantis::fingerprints;
  // The || chain evaluates left to right and stops at the first negative result, so the written
  // order is the order of registration.
  if (add_class<fp::torsions::TopologicalTorsionFingerprintGenerator>(module) < 0 ||
      add_class<fp::torsions::TopologicalTorsionSettings>(module) < 0 ||
      add_class<fp::torsions::TopologicalTorsionCallParams>(module) < 0 ||
      add_class<fp::torsions::TopologicalTorsionParams>(module) < 0 ||
      add_class<fingerprints::AtomCodeExplanation>(module) < 0 ||
      add_class<fingerprints::AtomPairsParameters>(module) < 0 ||
      add_class<operations::AtomPairAtomCodeResult>(module) < 0 ||
      add_exception(module, Exc::AtomCodeExplanationError) < 0 ||
      add_class<fp::torsions::LegacyTopologicalTorsionParams>(module) < 0 ||
      add_class<fp::torsions::TopologicalTorsionFingerprintParams>(module) < 0 ||
      add_class<fp::atom_pairs::AtomPairParams>(module) < 0 ||
      add_class<fp::atom_pairs::AtomPairFingerprintParams>(module) < 0 ||
      add_class<fp::AtomPairAtomInvGenerator>(module) < 0) {
    return -1;
  }
  if (add_class<fp::morgan::MorganParams>(module) < 0 ||
      add_class<fp::morgan::AtomInvariantsSelection>(module) < 0 ||
      add_class<fp::morgan::MorganBondInvariantsGenerator>(module) < 0 ||
      add_class<fp::morgan::MorganFingerprintGenerator>(module) < 0 ||
      add_class<fp::morgan::MorganSettings>(module) < 0 ||
      add_class<fp::morgan::MorganCallParams>(module) < 0 ||
      add_class<fp::morgan::MorganInvariants>(module) < 0 ||
      add_class<fp::morgan::MorganFingerprintParams>(module) < 0 ||
      add_class<fp::FingerprintAdditionalOutput>(module) < 0) {
    return -1;
  }
  if (add_functions(module, kVersionFunction) < 0) return -1;
  {
    // The scope object lives until the closing brace, or until the early return, so it covers the
    // two SMILES option classes and has ended before Fingerprint is added.
    const FeatureScope smiles("cap-smiles");
    if (add_class<smiles::SmilesParseParams>(module) < 0 || add_class<smiles::SmilesWriteParams>(module) < 0)
      return -1;
  }
  if (add_class<fp::Fingerprint>(module) < 0) return -1;
  {
    // The batch value stands between the dense and the sparse fingerprint classes, which are added
    // outside this scope.
    const FeatureScope batch("cap-batch");
    if (add_class<batch_py::FingerprintBatchValue>(module) < 0) return -1;
  }
  if (add_class<fp::SparseBitFingerprint>(module) < 0 || add_class<fp::SparseCountFingerprint>(module) < 0 ||
      add_class<fp::SparseCountFingerprint32>(module) < 0) {
    return -1;
  }
  // AtomCodeExplanationError is not in this list because it is added above, among the atom code
  // classes.
  for (Exc e : {Exc::SmilesError, Exc::SmilesWriteError, Exc::AtomPairReadError,
                Exc::TopologicalTorsionReadError, Exc::FingerprintJsonError, Exc::MorganReadError,
                Exc::FingerprintPreparationError, Exc::FingerprintError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  return 0;
}

}  // namespace brevantis::py
