/*
 * Offers one conversion from a molecule to the generators' input and four Morgan functions built
 * on it. The four take the same arguments and differ in the fingerprint type they return, so a
 * caller chooses by the result it needs.
 */
#pragma once

// Fingerprints of a molecule: its blocks and the valid parts of its derived
// cache handed to the fingerprint generators. None changes the molecule.

#include <expected>

#include "fingerprints/morgan/morgan_params.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

// The returned source refers to the molecule's own data; keep the molecule alive and unmodified
// while the source is in use.
fingerprints::FingerprintSource fingerprint_source(const Molecule& molecule);

// Leave out null when no additional output is wanted. Failures are returned as MorganRunError,
// here and in the three functions below.
std::expected<fingerprints::Fingerprint, fingerprints::MorganRunError> fingerprint_morgan_with_params(
    const Molecule& molecule, const fingerprints::morgan::MorganFingerprintParams& params,
    fingerprints::FingerprintAdditionalOutput* out = nullptr);
std::expected<fingerprints::SparseCountFingerprint32, fingerprints::MorganRunError>
fingerprint_morgan_count_with_params(const Molecule& molecule, const fingerprints::morgan::MorganFingerprintParams& params,
                                     fingerprints::FingerprintAdditionalOutput* out = nullptr);
std::expected<fingerprints::SparseBitFingerprint, fingerprints::MorganRunError> fingerprint_morgan_sparse_with_params(
    const Molecule& molecule, const fingerprints::morgan::MorganFingerprintParams& params,
    fingerprints::FingerprintAdditionalOutput* out = nullptr);
std::expected<fingerprints::SparseCountFingerprint, fingerprints::MorganRunError>
fingerprint_morgan_sparse_count_with_params(const Molecule& molecule,
                                            const fingerprints::morgan::MorganFingerprintParams& params,
                                            fingerprints::FingerprintAdditionalOutput* out = nullptr);

}  // namespace brevantis::operations
