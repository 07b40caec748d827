// Batches written as SDF (one file holding every record in input order, or
// one file per record in a directory) or drawn as one image file per record;
// each export returns its counts and failures and can write them to a report
// file.

#include <utility>

#include "formats/files/files.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "operations/batch/batch_front.hpp"
#include "operations/draw/draw_output_errors.hpp"
#include "operations/batch/molecule_batch.hpp"
#include "operations/draw/ops_draw.hpp"
#include "operations/sdf_errors.hpp"

namespace brevantis::operations {
namespace {

namespace front = batch_front;
namespace mw = formats::mol_write;
using RenderOutcome = std::variant<std::string, BatchError>;

// The call's parameters merged with the batch's defaults, settled once before the records are
// processed.
struct Settings {
  std::optional<uint64_t> n_jobs;
  mw::SdfFormat format;
  BatchErrorMode errors;
  bool progress_bar;
};

// A job count given with the call wins over the batch's own: 4 on a batch set to 8 gives 4, and an
// unset one gives 8. The format comes from the call alone, as the batch supplies no default here.
Settings resolve(const MoleculeBatch& batch, const BatchExportParams& params) {
  return {params.n_jobs ? params.n_jobs : batch.parallel_jobs, params.format,
          batch::resolve_mode(params.errors, batch.error_mode),
          batch::resolve_progress(params.progress_bar, batch.progress_bar)};
}

// One record as SDF text, from the molecule in place.
RenderOutcome render_sdf_record(const BatchRecord& record, mw::SdfFormat format, size_t index,
                                std::string_view operation) {
  // A slot that failed earlier passes its own error on, so the report shows that failure and not
  // one from this export.
  if (const auto* failed = std::get_if<BatchError>(&record)) return *failed;
  const Molecule& m = std::get<Molecule>(record);
  mw::MolBlockWriteParams params;
  params.format = format;
  // One 2D conformer is enough to set this, even when the molecule holds 3D conformers as well.
  params.force_2d = !m.coordinates().conformers_2d.empty();
  params.include_stereo = true;
  params.kekulize = true;
  params.include_coordinates = true;
  params.precision = 6;
  // The source borrows the record's blocks by address, so the record must stay unchanged until the
  // writer returns.
  const mw::MolWriteSource source{&m.topology(),
                                  &m.coordinates(),
                                  &m.properties(),
                                  m.derived_cache().valid_valence_cache(),
                                  m.derived_cache().valid_ring_info_a(),
                                  /*allow_2d_generation=*/true,
                                  /*rings_current=*/true};
  auto text = mw::write_sdf_record(source, params);
  // The failure is tied to this record's index and returned as a value, so the other records can
  // still be rendered.
  if (!text) return front::record_error(index, operation, std::move(text).error());
  return std::move(*text);
}

BatchValidationError path_failure(std::string_view operation, formats::files::FileError error) {
  // The message is taken out before `error` is moved. Inside one call the order of the arguments
  // is unspecified, and the move could come first.
  std::string message = error.message();
  return batch::single_error(operation, std::move(message), batch::SharedError::of(std::move(error)));
}

// `message` is used twice, as the text of the error and inside its source, so it is not moved.
BatchValidationError io_failure(std::string_view operation, std::string_view path, std::string message) {
  return batch::single_error(operation, message,
                             batch::SharedError::of(batch::BatchIoError(std::string(path), message)));
}

// The exports call this last, after their output is on disk and the Strict check has passed. A
// failure here therefore returns an error although the records were written, and the counts are
// lost to the caller.
BatchResult<BatchExportReport> write_report_if_requested(BatchExportReport report,
                                                         const std::optional<std::string>& report_path) {
  if (!report_path) return report;
  auto expanded = formats::files::expand_home_path(*report_path);
  if (!expanded) return std::unexpected(path_failure("write error report", std::move(expanded).error()));
  auto written = report.write_report(*expanded);
  if (!written) return std::unexpected(std::move(written).error());
  return report;
}

// One record drawn into its file. A failed slot keeps its own failure; the
// drawing functions write beside the target and rename into place.
std::optional<BatchError> write_record_image(const BatchRecord& record, const BatchImageParams& params,
                                             const std::string& path, size_t index) {
  constexpr std::string_view kOperation = "batch.write_images";
  if (const auto* failed = std::get_if<BatchError>(&record)) return *failed;
  const Molecule& m = std::get<Molecule>(record);
  // Starts out as success, so each branch that goes on to the check below has to assign it.
  std::expected<void, ::brevantis::draw::DrawingWriteError> written;
  // The comparison is exact: "PNG" matches neither branch and ends as an invalid format.
  if (params.format == "png") {
    written = drawing::write_png(m, batch::literal_path(path), params.width, params.height);
  } else if (params.format == "svg") {
    written = drawing::write_svg(m, batch::literal_path(path), params.width, params.height);
  } else {
    // An unknown format becomes this record's error, not one for the whole call; the caller's
    // error mode decides what follows.
    return front::record_error(index, kOperation,
                               DrawingOutputError{DrawingOutputError::InvalidFormat{params.format}});
  }
  if (!written) {
    return front::record_error(index, kOperation,
                               DrawingOutputError{DrawingOutputError::Write{std::move(written).error()}});
  }
  return std::nullopt;
}

}  // namespace

// Works in two phases: the records are rendered to text in jobs, then joined in order and written
// once. The whole output is in memory before the file is touched.
BatchResult<BatchExportReport> MoleculeBatch::write_sdf_with_params(
    std::string_view path, const BatchExportParams& params,
    const std::optional<std::string>& report_path) const {
  constexpr std::string_view kOperation = "batch.write_sdf";
  auto expanded = formats::files::expand_home_path(path);
  if (!expanded) return std::unexpected(path_failure(kOperation, std::move(expanded).error()));
  const Settings settings = resolve(*this, params);
  auto rendered = front::run<RenderOutcome>(
      records.size(), settings.progress_bar, "Writing SDF records", settings.n_jobs, std::nullopt,
      [&](size_t i) { return render_sdf_record(records[i], settings.format, i, kOperation); });
  // This is a failure of the run as a whole. A record that fails to render arrives as a BatchError
  // inside its own outcome.
  if (!rendered) return std::unexpected(std::move(rendered).error());
  BatchExportReport report;
  std::string text;
  for (auto& r : *rendered) {
    // A failed record leaves no gap in the text, so positions in the file can differ from those in
    // the batch: if the second of three records fails, the file's second record is the batch's
    // third, with `written` 2 and `failed` 1.
    if (auto* s = std::get_if<std::string>(&r)) {
      text += *s;
      ++report.written;
    } else {
      report.errors.push_back(std::move(std::get<BatchError>(r)));
    }
  }
  report.failed = report.errors.size();
  // Strict gives up before any directory or file is made, so one failed record leaves the disk as
  // it was.
  if (settings.errors == BatchErrorMode::Strict && !report.errors.empty()) {
    return std::unexpected(batch::validation_error_from_errors(std::move(report.errors)));
  }
  if (auto made = batch::create_directories(batch::parent_directory(*expanded)); !made) {
    return std::unexpected(io_failure(kOperation, *expanded, made.error()));
  }
  // Written beside the target and renamed into place: a failed write keeps
  // the file that was there.
  if (auto written = formats::files::write_text_file(batch::literal_path(*expanded), text); !written) {
    return std::unexpected(path_failure(kOperation, std::move(written).error()));
  }
  return write_report_if_requested(std::move(report), report_path);
}

// Each job renders one record and writes it at once, so the texts are not gathered as in the
// single-file export. The price is that files exist before the error mode is applied.
BatchResult<BatchExportReport> MoleculeBatch::write_sdf_files_with_params(
    std::string_view directory, const BatchExportParams& params,
    const std::optional<batch::FileNames>& filenames, const std::optional<std::string>& report_path) const {
  constexpr std::string_view kOperation = "batch.write_sdf_files";
  auto expanded = formats::files::expand_home_path(directory);
  if (!expanded) return std::unexpected(path_failure(kOperation, std::move(expanded).error()));
  const Settings settings = resolve(*this, params);
  // Checked before the directory is created, so a list of the wrong length leaves nothing behind.
  // Names pair with records by position.
  if (filenames && filenames->size() != records.size()) {
    return std::unexpected(batch::single_error(
        "filenames", "filenames length must match batch length: expected " + std::to_string(records.size()) +
                         ", got " + std::to_string(filenames->size())));
  }
  if (auto made = batch::create_directories(*expanded); !made) {
    return std::unexpected(io_failure(kOperation, *expanded, made.error()));
  }
  // The paths are settled for the whole batch before any job starts, so a rejected name fails the
  // call before the first file is written. Jobs then only read `paths`, each at its own index.
  auto paths = batch::sdf_export::output_paths(*expanded, records.size(), "sdf", filenames);
  if (!paths) return std::unexpected(std::move(paths).error());
  auto outcomes = front::run<std::optional<BatchError>>(
      records.size(), settings.progress_bar, "Writing SDF files", settings.n_jobs, std::nullopt,
      [&](size_t i) -> std::optional<BatchError> {
        RenderOutcome r = render_sdf_record(records[i], settings.format, i, kOperation);
        if (auto* failed = std::get_if<BatchError>(&r)) return std::move(*failed);
        auto written =
            formats::files::write_text_file(batch::literal_path((*paths)[i]), std::get<std::string>(r));
        if (!written) return front::record_error(i, kOperation, std::move(written).error());
        return std::nullopt;
      });
  if (!outcomes) return std::unexpected(std::move(outcomes).error());
  BatchExportReport report;
  for (auto& o : *outcomes) {
    // An outcome that holds a value is a failure: empty, error, empty gives `written` 2 and
    // `failed` 1.
    if (o) {
      report.errors.push_back(std::move(*o));
    } else {
      ++report.written;
    }
  }
  report.failed = report.errors.size();
  // Strict changes what is returned, not what was written: the files of the records that succeeded
  // stay in the directory.
  if (settings.errors == BatchErrorMode::Strict && !report.errors.empty()) {
    return std::unexpected(batch::validation_error_from_errors(std::move(report.errors)));
  }
  return write_report_if_requested(std::move(report), report_path);
}

BatchResult<BatchExportReport> MoleculeBatch::write_images_with_params(std::string_view directory,
                                                                       const BatchImageParams& params) const {
  constexpr std::string_view kOperation = "batch.write_images";
  // An unset job count does not compare equal to zero, so it passes here and the batch's own count
  // remains available to the run.
  if (params.execution.n_jobs == uint64_t{0}) {
    return std::unexpected(batch::single_error("n_jobs", std::string(batch::kZeroJobs)));
  }
  if (params.filenames && params.filenames->size() != records.size()) {
    return std::unexpected(batch::single_error("filenames", "filenames length must match batch length"));
  }
  if (auto made = batch::create_directories(directory); !made) {
    return std::unexpected(io_failure(kOperation, directory, made.error()));
  }
  // The format is also passed as the file extension.
  auto paths = batch::sdf_export::output_paths(directory, records.size(), params.format, params.filenames);
  if (!paths) {
    // Callers see one short reason; the rule's own message stays reachable
    // through the source.
    BatchValidationError rule = std::move(paths).error();
    std::string reason = "invalid filename";
    // The match is on the exact text of the first record error. If that message is reworded where
    // the paths are built, duplicates are reported as "invalid filename".
    if (!rule.record_errors.empty() && rule.record_errors.front()->text == "duplicate output filename") {
      reason = "duplicate output filename";
    }
    return std::unexpected(batch::single_error("batch.output_paths", std::move(reason),
                                               batch::SharedError::of(std::move(rule))));
  }
  // The call's job count and the batch's go in as separate arguments here, whereas the SDF exports
  // merge them in `resolve` and pass nullopt for the second.
  auto outcomes = front::run<std::optional<BatchError>>(
      records.size(), batch::resolve_progress(params.execution.progress_bar, progress_bar),
      "Writing molecule images", params.execution.n_jobs, parallel_jobs,
      [&](size_t i) { return write_record_image(records[i], params, (*paths)[i], i); });
  if (!outcomes) return std::unexpected(std::move(outcomes).error());
  BatchExportReport report;
  for (auto& o : *outcomes) {
    if (o) {
      report.errors.push_back(std::move(*o));
    } else {
      ++report.written;
    }
  }
  report.failed = report.errors.size();
  // As with the separate SDF files, Strict is applied after the jobs have finished, so images
  // already drawn remain, and the report file is not written.
  if (batch::resolve_mode(params.execution.errors, error_mode) == BatchErrorMode::Strict &&
      !report.errors.empty()) {
    return std::unexpected(batch::validation_error_from_errors(std::move(report.errors)));
  }
  return write_report_if_requested(std::move(report), params.report_path);
}

}  // namespace brevantis::operations
