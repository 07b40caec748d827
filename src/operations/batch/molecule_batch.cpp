/*
 * Builds batches from SMILES text or existing records and applies single-molecule operations
 * across their slots. Each operation method hands a label, a progress title and a lambda for one
 * molecule to the shared front end: `front::transform` when the result is another batch,
 * `front::query` when it is one value per record. Parsing fills its slots through `front::run` and
 * then passes them to `from_records`, where the error mode decides whether a failed slot fails the
 * whole call. The methods on an existing batch are const, so the source batch stays as it was.
 */
#include "operations/batch/molecule_batch.hpp"

#include <utility>
#include <vector>

#include "conformers/bounds_entry.hpp"
#include "depict/coordinate_2d_params.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "kekulize/kekulize.hpp"
#include "operations/batch/batch_front.hpp"
#include "operations/draw/ops_draw.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::operations {

namespace front = batch_front;

// The pointer form of `get_if` gives null when the slot holds a failure, so the `std::get` below
// it is reached just for the other alternative.
BatchRecord clone_record(const BatchRecord& record) {
  if (const auto* m = std::get_if<Molecule>(&record)) return m->clone();
  return std::get<BatchError>(record);
}

// Copies slot by slot through `clone_record`, then carries over the three settings by hand; a
// setting added to the struct must also be added here and in `select_records`, or copies lose it.
MoleculeBatch MoleculeBatch::clone() const {
  MoleculeBatch out;
  out.records.reserve(records.size());
  for (const auto& r : records) out.records.push_back(clone_record(r));
  out.parallel_jobs = parallel_jobs;
  out.error_mode = error_mode;
  out.progress_bar = progress_bar;
  return out;
}

size_t MoleculeBatch::valid_count() const {
  size_t n = 0;
  // The bool adds 0 or 1, so a batch of molecule, failure, molecule counts 2; an empty batch
  // counts 0.
  for (const auto& r : records) n += std::holds_alternative<Molecule>(r);
  return n;
}

// Returns copies, so the list stays usable after the batch is gone. Its positions are not slot
// numbers: one failure in slot 4 is element 0 here.
std::vector<BatchError> MoleculeBatch::errors() const {
  std::vector<BatchError> out;
  for (const auto& r : records) {
    if (const auto* e = std::get_if<BatchError>(&r)) out.push_back(*e);
  }
  return out;
}

BatchResult<MoleculeBatch> MoleculeBatch::from_records(std::vector<BatchRecord> records,
                                                       BatchErrorMode mode) {
  // Other modes skip the scan and keep failed slots in the batch as they are.
  if (mode == BatchErrorMode::Strict) {
    std::vector<BatchError> failures;
    for (const auto& r : records) {
      // Failures are copied out because `records` is still needed whole if validation passes. The
      // loop does not stop at the first one, so the error can report them all.
      if (const auto* e = std::get_if<BatchError>(&r)) failures.push_back(*e);
    }
    if (auto failed = batch::validate(std::move(failures), mode)) return std::unexpected(std::move(*failed));
  }
  MoleculeBatch out;
  out.records = std::move(records);
  out.error_mode = mode;
  return out;
}

MoleculeBatch MoleculeBatch::select_records(std::span<const size_t> positions) const {
  MoleculeBatch out;
  out.records.reserve(positions.size());
  // Positions may repeat or change the order: {2, 0, 2} gives three slots, the first and last
  // cloned from the same record. The index is not checked, so a position equal to `records.size()`
  // is already undefined behaviour. A copied failure keeps the index it was recorded with, which
  // may differ from its new slot.
  for (size_t p : positions) out.records.push_back(clone_record(records[p]));
  out.parallel_jobs = parallel_jobs;
  out.error_mode = error_mode;
  out.progress_bar = progress_bar;
  return out;
}

BatchResult<MoleculeBatch> MoleculeBatch::from_smiles_list_with_params(std::span<const std::string> texts,
                                                                       const smiles::SmilesParseParams& parse,
                                                                       const BatchParams& params) {
  // Just the views are built here, not copies of the characters. They point into the caller's
  // strings and live in this frame until the inner call has returned.
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  return from_smiles_list_with_params(std::span<const std::string_view>(views), parse, params);
}

BatchResult<MoleculeBatch> MoleculeBatch::from_smiles_list_with_params(std::span<const std::string_view> texts,
                                                                       const smiles::SmilesParseParams& parse,
                                                                       const BatchParams& params) {
  // There is no source batch to inherit from, so an unset progress setting means no bar, and an
  // unset error mode means Strict further down.
  auto records = front::run<BatchRecord>(texts.size(), params.progress_bar.value_or(false), "Parsing SMILES",
                                         params.n_jobs, std::nullopt, [&](size_t i) -> BatchRecord {
                                           // A parse failure becomes the value of slot `i` instead
                                           // of ending the run, so slot `i` matches text `i`
                                           // whatever the outcome.
                                           auto m = Molecule::from_smiles_with_params(texts[i], parse);
                                           if (!m)
                                             return front::record_error(i, "batch.from_smiles_list",
                                                                        std::move(m).error());
                                           return std::move(*m);
                                         });
  // This is a failure of the run itself; texts that did not parse are still inside `records` at
  // this point.
  if (!records) return std::unexpected(std::move(records).error());
  // With one bad text out of three, Strict returns an error and no batch, while a mode that keeps
  // failures returns three slots, two of them molecules. The worker count and progress setting in
  // `params` apply to this parse and are not stored in the new batch.
  return from_records(std::move(*records), params.errors.value_or(BatchErrorMode::Strict));
}

BatchResult<MoleculeBatch> MoleculeBatch::with_hydrogens_with_params(const hydrogens::AddHsParams& options,
                                                                     const BatchParams& params) const {
  // The lambda holds `options` by reference and may run on several workers at once, so it must
  // only read it.
  return front::transform(*this, params, "batch.with_hydrogens", "Adding hydrogens", [&](const Molecule& m) {
    return operations::with_hydrogens_with_params(m, options);
  });
}

BatchResult<MoleculeBatch> MoleculeBatch::without_hydrogens_with_params(
    const hydrogens::RemoveHsParams& options, const BatchParams& params) const {
  return front::transform(
      *this, params, "batch.without_hydrogens", "Removing hydrogens",
      [&](const Molecule& m) { return operations::without_hydrogens_with_params(m, options); });
}

BatchResult<MoleculeBatch> MoleculeBatch::with_2d_coordinates_with_params(
    const depict::Coordinate2DParams& options, const BatchParams& params) const {
  return front::transform(*this, params, "batch.with_2d_coordinates", "Computing 2D coordinates",
                          [&](const Molecule& m) { return m.with_2d_coordinates_with_params(options); });
}

BatchResult<MoleculeBatch> MoleculeBatch::sanitize_with_params(uint32_t operations,
                                                               const BatchParams& params) const {
  // `operations` goes unchanged to each molecule's sanitize call; no value is checked or replaced
  // here.
  return front::transform(*this, params, "batch.sanitize", "Sanitizing molecules",
                          [&](const Molecule& m) { return m.sanitize_with_params(operations); });
}

BatchResult<MoleculeBatch> MoleculeBatch::with_kekulized_bonds_with_params(
    const kekulize::KekulizeParams& options, const BatchParams& params) const {
  return front::transform(*this, params, "batch.with_kekulized_bonds", "Kekulizing molecules",
                          [&](const Molecule& m) { return m.with_kekulized_bonds_with_params(options); });
}

BatchResult<QueryRows<std::string>> MoleculeBatch::to_smiles_list_with_params(
    const smiles::SmilesWriteParams& options, const BatchQueryParams& params,
    const RowsTaker<std::string>& take) const {
  // `take` may be an empty function, which is its default; a caller that sets it receives finished
  // rows while the workers are still computing the others.
  return front::query<std::string>(
      *this, params, "to_smiles", "Writing SMILES", [&](const Molecule& m) { return m.to_smiles_with_params(options); },
      take);
}

BatchResult<QueryRows<std::string>> MoleculeBatch::to_svg_list_with_params(
    uint32_t width, uint32_t height, const BatchQueryParams& params) const {
  // No `take` is passed, so callers get the drawings together when the call returns.
  return front::query<std::string>(*this, params, "batch.to_svg", "Drawing SVG molecules",
                                   [&](const Molecule& m) { return drawing::to_svg(m, width, height); });
}

BatchResult<QueryRows<std::vector<std::vector<double>>>> MoleculeBatch::dg_bounds_matrix_list_with_params(
    const BatchQueryParams& params) const {
  // The matrix is computed from the topology alone, so stored coordinates have no effect on it.
  // Each row of the result is a whole matrix, held as a vector of its rows.
  return front::query<std::vector<std::vector<double>>>(
      *this, params, "batch.dg_bounds_matrix", "Computing DG bounds matrices",
      [](const Molecule& m) { return conformers::bounds::dg_bounds_matrix(m.topology()); });
}

}  // namespace brevantis::operations
