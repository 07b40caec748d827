// Fingerprints of every record of a batch, on the pool, in record order.

#include "operations/batch/batch_fingerprints.hpp"

#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "operations/batch/batch_front.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"

namespace brevantis::operations {
namespace {

namespace fp = fingerprints;
using fp::topological::GraphView;

// Both layered forms and the pattern form take their rings through this one accessor, so they
// agree on the ring info of a molecule. The pointer is borrowed, and nothing here frees it.
const rings::RingInfo* cached_rings(const Molecule& m) { return m.derived_cache().valid_ring_info_a(); }

// The atom-pair arguments checked once for the call; a failure ends it
// before the bar, the worker count or any record.
template <class T, class Run>
BatchResult<QueryRows<T>> atom_pair_query(const MoleculeBatch& batch,
                                          const fp::atom_pairs::AtomPairFingerprintParams& options,
                                          const BatchQueryParams& params, std::string_view operation,
                                          AtomPairWidth width, Run&& run) {
  // Needs no molecule, so a bad setting fails even an empty batch or one whose slots had all
  // failed before. The Morgan forms check inside the per-record step, which such a batch never
  // reaches.
  if (auto checked = check_atom_pair_batch_arguments(options.generator, width); !checked) {
    // The text is built before the error is moved into the shared source below; taken afterwards,
    // it would be read from a moved-from error.
    std::string message = "invalid configuration: " + checked.error().message();
    return std::unexpected(batch::single_error(operation, std::move(message),
                                               batch::SharedError::of(std::move(checked).error())));
  }
  // The workers share one `run` and may call it at the same time, so it must keep no state between
  // records. The source argument lasts only for this call, so the value returned must not point
  // into it.
  return batch_front::query<T>(batch, params, operation, "Computing AtomPair fingerprints",
                               [&](const Molecule& m) { return run(fingerprint_source(m), options); });
}

// A fresh collector with the four sinks a row with output carries.
std::optional<fp::FingerprintAdditionalOutput> collector(bool collect) {
  // An empty optional becomes a null sink pointer in `with_output`, which is how a run is told to
  // collect nothing.
  if (!collect) return std::nullopt;
  fp::FingerprintAdditionalOutput out;
  // The sinks are set up before the run gets its pointer. Bit paths have no such call here, so a
  // row's copy does not carry them.
  out.allocate_bit_info_map();
  out.allocate_atoms_per_bit();
  out.allocate_atom_counts();
  out.allocate_atom_to_bits();
  return out;
}

// A Morgan run without bits fails as building its generator would, the
// same for every record.
std::expected<void, fp::MorganRunError> check_morgan(const fp::morgan::MorganParams& generator) {
  // The width error is wrapped twice, first as a generator error and then as a run error, so
  // callers handle it through the same type as a failed `new_` in `morgan_with_generator`.
  if (auto ok = fp::generator::check_folded_width(generator.fp_size); !ok) {
    return std::unexpected(fp::MorganRunError::Generator{
        fp::MorganGeneratorError(fp::MorganGeneratorError::Fingerprint{std::move(ok).error()})});
  }
  return {};
}

// One record's run with a generator of its own, built from the pieces.
std::expected<fp::Fingerprint, fp::MorganRunError> morgan_with_generator(
    const Molecule& m, const fp::morgan::MorganParams& options,
    const fp::morgan::AtomInvariantsSelection* atom, const fp::morgan::MorganBondInvariantsGenerator* bond,
    const fp::morgan::MorganCallParams& call, fp::FingerprintAdditionalOutput* out) {
  // Runs ahead of `new_`, so a refused width is reported before the invariant providers are
  // touched.
  if (auto checked = check_morgan(options); !checked) return std::unexpected(std::move(checked).error());
  // The generator is local to this call, so concurrent records never share one. The `atom` and
  // `bond` providers are shared by them all, through const pointers the caller must keep alive
  // until the batch call returns.
  auto generator = fp::morgan::MorganFingerprintGenerator::new_(options, atom, bond);
  if (!generator) return std::unexpected(fp::MorganRunError::Generator{std::move(generator).error()});
  return generator->fingerprint(fingerprint_source(m), call, out);
}

// The error type is read from `run(nullptr)` without calling it, so a `run` must accept a null
// sink pointer and return an expected. This lets Morgan and atom-pair runs, whose error types
// differ, share the helper.
template <class Run>
auto with_output(bool collect, std::string_view label, Run&& run)
    -> std::expected<BatchFingerprintOutput, typename decltype(run(nullptr))::error_type> {
  // Each record gets its own collector on the worker's stack, so sinks need no lock and nothing
  // carries over from one record to the next.
  auto out = collector(collect);
  auto fingerprint = run(out ? &*out : nullptr);
  // A failed run drops whatever its sinks had gathered; the record gives an error and no partial
  // row.
  if (!fingerprint) return std::unexpected(std::move(fingerprint).error());
  // The copy has to be made here, since `out` ends with this call and a row holding its address
  // would dangle.
  return BatchFingerprintOutput::capture(std::move(*fingerprint), out ? &*out : nullptr, label);
}

}  // namespace

BatchFingerprintOutput BatchFingerprintOutput::capture(fp::Fingerprint fingerprint,
                                                       const fp::FingerprintAdditionalOutput* output,
                                                       std::string_view label) {
  // The label is a view, not a copy. The callers here pass the literals "Morgan" and "AtomPair",
  // which outlive any row; text from a temporary string would not.
  BatchFingerprintOutput row{std::move(fingerprint), std::nullopt, label};
  // Copied, since the pointer is to const. With a null `output` the field stays empty, which keeps
  // "not asked for" apart from "asked for, nothing found".
  if (output != nullptr) row.additional_output = *output;
  return row;
}

BatchResult<QueryRows<BatchFingerprintOutput>> fingerprint_morgan_with_output_list_with_params(
    const MoleculeBatch& batch, const fp::morgan::MorganFingerprintParams& options, bool collect,
    const BatchQueryParams& params) {
  return batch_front::query<BatchFingerprintOutput>(
      batch, params, "batch.fingerprint_morgan_with_output", "Computing Morgan fingerprints",
      [&](const Molecule& m) {
        return with_output(
            collect, "Morgan",
            [&](fp::FingerprintAdditionalOutput* out) -> std::expected<fp::Fingerprint, fp::MorganRunError> {
              // Checked per molecule, so a refused width is reported once for each. With five
              // slots of which slot 1 had failed before, the step fails for 0, 2, 3 and 4 and the
              // call returns four errors in that order; the atom-pair forms would return a single
              // one.
              if (auto checked = check_morgan(options.generator); !checked) {
                return std::unexpected(std::move(checked).error());
              }
              return fingerprint_morgan_with_params(m, options, out);
            });
      });
}

BatchResult<QueryRows<BatchFingerprintOutput>> fingerprint_atom_pair_with_output_list_with_params(
    const MoleculeBatch& batch, const fp::atom_pairs::AtomPairFingerprintParams& options, bool collect,
    const BatchQueryParams& params) {
  // `Folded` brings `fp_size` into the check made up front, so the per-record step here only runs
  // with a width that has passed.
  return atom_pair_query<BatchFingerprintOutput>(
      batch, options, params, "batch.fingerprint_atom_pair_with_output", AtomPairWidth::Folded,
      [&](const auto& source, const auto& o) {
        return with_output(collect, "AtomPair", [&](fp::FingerprintAdditionalOutput* out) {
          return fp::atom_pairs::fingerprint_atom_pair(source, o, out);
        });
      });
}

BatchResult<QueryRows<fp::Fingerprint>> fingerprint_morgan_list_with_generator_params(
    const MoleculeBatch& batch, const fp::morgan::MorganParams& options,
    const fp::morgan::AtomInvariantsSelection* atom_invariants,
    const fp::morgan::MorganBondInvariantsGenerator* bond_invariants,
    const fp::morgan::MorganCallParams& call, const BatchQueryParams& params) {
  return batch_front::query<fp::Fingerprint>(
      batch, params, "batch.fingerprint_morgan", "Computing Morgan fingerprints", [&](const Molecule& m) {
        // The null sink pointer is the only difference from the run of the form with output, so
        // for the same pieces both fail in the same way.
        return morgan_with_generator(m, options, atom_invariants, bond_invariants, call, nullptr);
      });
}

BatchResult<QueryRows<BatchFingerprintOutput>> fingerprint_morgan_with_output_list_with_generator_params(
    const MoleculeBatch& batch, const fp::morgan::MorganParams& options,
    const fp::morgan::AtomInvariantsSelection* atom_invariants,
    const fp::morgan::MorganBondInvariantsGenerator* bond_invariants,
    const fp::morgan::MorganCallParams& call, bool collect, const BatchQueryParams& params) {
  // Shares its operation name with the form that takes `MorganFingerprintParams`, so a record
  // error does not tell which of the two was called.
  return batch_front::query<BatchFingerprintOutput>(
      batch, params, "batch.fingerprint_morgan_with_output", "Computing Morgan fingerprints",
      [&](const Molecule& m) {
        return with_output(collect, "Morgan", [&](fp::FingerprintAdditionalOutput* out) {
          return morgan_with_generator(m, options, atom_invariants, bond_invariants, call, out);
        });
      });
}

BatchResult<QueryRows<fp::Fingerprint>> MoleculeBatch::fingerprint_morgan_list_with_params(
    const fp::morgan::MorganFingerprintParams& options, const BatchQueryParams& params,
    const RowsTaker<fp::Fingerprint>& take) const {
  // `take` can receive early rows before a later record fails, because failures are only looked at
  // once the map has ended. A taker must therefore allow for a call that hands over rows and still
  // returns an error.
  return batch_front::query<fp::Fingerprint>(
      *this, params, "batch.fingerprint_morgan", "Computing Morgan fingerprints",
      [&](const Molecule& m) -> std::expected<fp::Fingerprint, fp::MorganRunError> {
        if (auto checked = check_morgan(options.generator); !checked)
          return std::unexpected(std::move(checked).error());
        return fingerprint_morgan_with_params(m, options);
      },
      take);
}

BatchResult<QueryRows<fp::Fingerprint>> fingerprint_topological_torsion_list_with_params(
    const MoleculeBatch& batch, const fp::torsions::TopologicalTorsionFingerprintParams& options,
    const BatchQueryParams& params) {
  return batch_front::query<fp::Fingerprint>(
      batch, params, "batch.fingerprint_topological_torsion", "Computing Topological Torsion fingerprints",
      [&](const Molecule& m) {
        // Torsion settings have no check up front, so one that the run refuses comes back as a
        // failure for each molecule.
        return fp::torsions::fingerprint_topological_torsion(fingerprint_source(m), options);
      });
}

BatchResult<QueryRows<fp::topological::LayeredFingerprintResult>>
fingerprint_layered_with_output_list_with_params(const MoleculeBatch& batch,
                                                 const fp::topological::LayeredFingerprintParams& options,
                                                 const BatchQueryParams& params) {
  return batch_front::query<fp::topological::LayeredFingerprintResult>(
      batch, params, "batch.fingerprint_layered_with_output", "Computing Layered fingerprints",
      [&](const Molecule& m) {
        // The result is passed on whole, so the row keeps the per-atom counts that the plain
        // layered form drops.
        return fp::topological::layered::layered_fingerprint(GraphView::of(m.topology()), cached_rings(m),
                                                             options);
      });
}

BatchResult<QueryRows<fp::Fingerprint>> fingerprint_layered_list_with_params(
    const MoleculeBatch& batch, const fp::topological::LayeredFingerprintParams& options,
    const BatchQueryParams& params) {
  return batch_front::query<fp::Fingerprint>(
      batch, params, "batch.fingerprint_layered", "Computing Layered fingerprints",
      [&](const Molecule& m) -> std::expected<fp::Fingerprint, fp::topological::FingerprintEngineError> {
        // Does the same work as the form with output and then keeps one member, so it saves memory
        // in the rows but no computing time.
        auto r = fp::topological::layered::layered_fingerprint(GraphView::of(m.topology()), cached_rings(m),
                                                               options);
        if (!r) return std::unexpected(std::move(r).error());
        // The explicit move is needed: a member of a local is not moved implicitly on return, so
        // the fingerprint would be copied.
        return std::move(r->fingerprint);
      });
}

BatchResult<QueryRows<fp::Fingerprint>> fingerprint_pattern_list_with_params(
    const MoleculeBatch& batch, const fp::pattern::PatternFingerprintParams& options,
    const BatchQueryParams& params) {
  return batch_front::query<fp::Fingerprint>(
      batch, params, "batch.fingerprint_pattern", "Computing Pattern fingerprints", [&](const Molecule& m) {
        return fp::pattern::pattern_fingerprint(GraphView::of(m.topology()), cached_rings(m), options.n_bits,
                                                options.tautomeric);
      });
}

std::expected<void, fp::FingerprintError> check_atom_pair_batch_arguments(
    const fp::atom_pairs::AtomPairParams& params, AtomPairWidth width) {
  // The order decides which error is seen. With `fp_size` 0 and `bits_per_feature` 0, a folded
  // output reports the width, while an unfolded one skips that test and, if the generator settings
  // pass, reports the bits per feature.
  if (width == AtomPairWidth::Folded) {
    if (auto ok = fp::generator::check_folded_width(params.fp_size); !ok) return ok;
  }
  if (auto checked = fp::atom_pairs::check_atom_pair_arguments(params, 1); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  if (params.bits_per_feature == 0) {
    return std::unexpected(
        fp::FingerprintError::InvalidArguments{"num_bits_per_feature must be greater than zero"});
  }
  // Only this empty success lets `atom_pair_query` go on to the batch front.
  return {};
}

BatchResult<QueryRows<fp::Fingerprint>> fingerprint_atom_pair_list_with_params(
    const MoleculeBatch& batch, const fp::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params) {
  return atom_pair_query<fp::Fingerprint>(
      batch, options, params, "batch.fingerprint_atom_pair", AtomPairWidth::Folded,
      [](const auto& s, const auto& o) { return fp::atom_pairs::fingerprint_atom_pair(s, o); });
}

BatchResult<QueryRows<fp::SparseCountFingerprint32>> fingerprint_atom_pair_count_list_with_params(
    const MoleculeBatch& batch, const fp::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params) {
  // Counts are folded too, so `fp_size` is checked here although the rows are sparse.
  return atom_pair_query<fp::SparseCountFingerprint32>(
      batch, options, params, "batch.fingerprint_atom_pair_count", AtomPairWidth::Folded,
      [](const auto& s, const auto& o) { return fp::atom_pairs::fingerprint_atom_pair_count(s, o); });
}

BatchResult<QueryRows<fp::SparseBitFingerprint>> fingerprint_atom_pair_sparse_bits_list_with_params(
    const MoleculeBatch& batch, const fp::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params) {
  // This operation's name does not follow its siblings'.
  return atom_pair_query<fp::SparseBitFingerprint>(
      batch, options, params, "batch.atom_pair_sparse_bit_fingerprint", AtomPairWidth::Unfolded,
      [](const auto& s, const auto& o) { return fp::atom_pairs::fingerprint_atom_pair_sparse(s, o); });
}

BatchResult<QueryRows<fp::SparseCountFingerprint>> fingerprint_atom_pair_sparse_count_list_with_params(
    const MoleculeBatch& batch, const fp::atom_pairs::AtomPairFingerprintParams& options,
    const BatchQueryParams& params) {
  // `Unfolded` keeps an `fp_size` of zero from failing the call, as this output does not use it.
  return atom_pair_query<fp::SparseCountFingerprint>(
      batch, options, params, "batch.fingerprint_atom_pair_sparse_count", AtomPairWidth::Unfolded,
      [](const auto& s, const auto& o) { return fp::atom_pairs::fingerprint_atom_pair_sparse_count(s, o); });
}

}  // namespace brevantis::operations
