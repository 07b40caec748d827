#pragma once

// Fingerprints of every record of a batch on the pool, one row per record in
// record order: none for a record that had failed before, and any new
// failure fails the call with all of them.

#include <optional>
#include <string_view>

#include "fingerprints/additional_output.hpp"
#include "fingerprints/atom_pairs/atom_pair.hpp"
#include "fingerprints/morgan/morgan.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/pattern/pattern_fingerprint.hpp"
#include "fingerprints/topological/layered_fingerprint.hpp"
#include "fingerprints/torsions/torsion.hpp"
#include "fingerprints/values.hpp"
#include "operations/batch/molecule_batch.hpp"

namespace brevantis::operations {

BatchResult<QueryRows<fingerprints::Fingerprint>> fingerprint_topological_torsion_list_with_params(
    const MoleculeBatch& batch, const fingerprints::torsions::TopologicalTorsionFingerprintParams& options,
    const BatchQueryParams& params);
BatchResult<QueryRows<fingerprints::Fingerprint>> fingerprint_layered_list_with_params(
    const MoleculeBatch& batch, const fingerprints::topological::LayeredFingerprintParams& options,
    const BatchQueryParams& params);
// With the per-atom counts the layered fingerprint also gives.
BatchResult<QueryRows<fingerprints::topological::LayeredFingerprintResult>>
fingerprint_layered_with_output_list_with_params(
    const MoleculeBatch& batch, const fingerprints::topological::LayeredFingerprintParams& options,
    const BatchQueryParams& params);
BatchResult<QueryRows<fingerprints::Fingerprint>> fingerprint_pattern_list_with_params(
    const MoleculeBatch& batch, const fingerprints::pattern::PatternFingerprintParams& options,
    const BatchQueryParams& params);

// The atom-pair forms check their arguments once, before anything else runs.
BatchResult<QueryRows<fingerprints::Fingerprint>> fingerprint_atom_pair_list_with_params(
    const MoleculeBatch& batch, const fingerprints::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params);
BatchResult<QueryRows<fingerprints::SparseCountFingerprint32>> fingerprint_atom_pair_count_list_with_params(
    const MoleculeBatch& batch, const fingerprints::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params);
BatchResult<QueryRows<fingerprints::SparseBitFingerprint>> fingerprint_atom_pair_sparse_bits_list_with_params(
    const MoleculeBatch& batch, const fingerprints::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params);
BatchResult<QueryRows<fingerprints::SparseCountFingerprint>>
fingerprint_atom_pair_sparse_count_list_with_params(
    const MoleculeBatch& batch, const fingerprints::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params);

// One row of a fingerprint list with bit information: the fingerprint, a
// copy of what the run collected (absent when the call did not ask), and
// the kind that names it in the message for a missing copy.
struct BatchFingerprintOutput {
  fingerprints::Fingerprint fingerprint;
  std::optional<fingerprints::FingerprintAdditionalOutput> additional_output;
  std::string_view label;

  static BatchFingerprintOutput capture(fingerprints::Fingerprint fingerprint,
                                        const fingerprints::FingerprintAdditionalOutput* output,
                                        std::string_view label);
};

// With `collect`, each row carries the bit-info map, atoms per bit, atom
// counts and atom-to-bits sinks of its run (bit paths are not collected).
BatchResult<QueryRows<BatchFingerprintOutput>> fingerprint_morgan_with_output_list_with_params(
    const MoleculeBatch& batch, const fingerprints::morgan::MorganFingerprintParams& options, bool collect,
    const BatchQueryParams& params);
BatchResult<QueryRows<BatchFingerprintOutput>> fingerprint_atom_pair_with_output_list_with_params(
    const MoleculeBatch& batch, const fingerprints::atom_pairs::AtomPairFingerprintParams& options,
    bool collect, const BatchQueryParams& params);

// Morgan rows from the generator's pieces: each record builds its own
// generator from the settings and the optional invariant providers.
BatchResult<QueryRows<fingerprints::Fingerprint>> fingerprint_morgan_list_with_generator_params(
    const MoleculeBatch& batch, const fingerprints::morgan::MorganParams& options,
    const fingerprints::morgan::AtomInvariantsSelection* atom_invariants,
    const fingerprints::morgan::MorganBondInvariantsGenerator* bond_invariants,
    const fingerprints::morgan::MorganCallParams& call, const BatchQueryParams& params);
BatchResult<QueryRows<BatchFingerprintOutput>> fingerprint_morgan_with_output_list_with_generator_params(
    const MoleculeBatch& batch, const fingerprints::morgan::MorganParams& options,
    const fingerprints::morgan::AtomInvariantsSelection* atom_invariants,
    const fingerprints::morgan::MorganBondInvariantsGenerator* bond_invariants,
    const fingerprints::morgan::MorganCallParams& call, bool collect, const BatchQueryParams& params);

// Whether an atom-pair output folds its features into fp_size bits; the
// unfolded outputs have a width of their own and never read fp_size.
enum class AtomPairWidth { Folded, Unfolded };

// Fails with the fingerprint error of the first bad argument: no bits for a
// folded output, bad generator settings, or no bits per feature.
std::expected<void, fingerprints::FingerprintError> check_atom_pair_batch_arguments(
    const fingerprints::atom_pairs::AtomPairParams& params, AtomPairWidth width);

}  // namespace brevantis::operations
