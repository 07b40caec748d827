/*
 * Connects a molecule to the Morgan fingerprint generators. Each fingerprint function builds a
 * FingerprintSource and passes it on with the parameters and the optional extra output untouched;
 * the generator's result or MorganRunError is returned as it comes.
 */
#include "operations/fingerprints/ops_fingerprints.hpp"

namespace brevantis::operations {

// Copies no block: the source is filled with addresses inside the molecule and its cache. It must
// not be used after the molecule is gone or its blocks are replaced.
fingerprints::FingerprintSource fingerprint_source(const Molecule& molecule) {
  const DerivedCache& cache = molecule.derived_cache();
  // The last two entries are null when the cache holds no valid valences or rings, so a generator
  // has to be ready for their absence.
  return {&molecule.topology(), &molecule.coordinates(), &molecule.properties(), cache.valid_valence_cache(),
          cache.valid_ring_info_a()};
}

std::expected<fingerprints::Fingerprint, fingerprints::MorganRunError> fingerprint_morgan_with_params(
    const Molecule& molecule, const fingerprints::morgan::MorganFingerprintParams& params,
    fingerprints::FingerprintAdditionalOutput* out) {
  // The source is a temporary that lives until the generator returns, which is long enough because
  // the fingerprint is handed back by value.
  return fingerprints::morgan::fingerprint_morgan(fingerprint_source(molecule), params, out);
}

std::expected<fingerprints::SparseCountFingerprint32, fingerprints::MorganRunError>
fingerprint_morgan_count_with_params(const Molecule& molecule, const fingerprints::morgan::MorganFingerprintParams& params,
                                     fingerprints::FingerprintAdditionalOutput* out) {
  return fingerprints::morgan::fingerprint_morgan_count(fingerprint_source(molecule), params, out);
}

std::expected<fingerprints::SparseBitFingerprint, fingerprints::MorganRunError> fingerprint_morgan_sparse_with_params(
    const Molecule& molecule, const fingerprints::morgan::MorganFingerprintParams& params,
    fingerprints::FingerprintAdditionalOutput* out) {
  return fingerprints::morgan::fingerprint_morgan_sparse(fingerprint_source(molecule), params, out);
}

std::expected<fingerprints::SparseCountFingerprint, fingerprints::MorganRunError>
fingerprint_morgan_sparse_count_with_params(const Molecule& molecule,
                                            const fingerprints::morgan::MorganFingerprintParams& params,
                                            fingerprints::FingerprintAdditionalOutput* out) {
  return fingerprints::morgan::fingerprint_morgan_sparse_count(fingerprint_source(molecule), params, out);
}

}  // namespace brevantis::operations
