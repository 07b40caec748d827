// MoleculeBatch, BatchError and BatchExportReport from Python: construction
// from SMILES, records and SDF, element access and copies with other
// settings, the transforms, the per-record outputs, the fingerprint lists and
// the file exports.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "depict/coordinate_2d_params.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/values.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_read/read_params.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "kekulize/kekulize.hpp"
#include "operations/formats/sdf_dataset.hpp"
#include "operations/perception/ops_perception.hpp"
#include "python/batch/batch_classes.hpp"
#include "python/batch/batch_query.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::py {
// The six option types among these are default-constructed by the plain batch methods below and
// taken by const reference by the matching _with_params methods. SdfDataset is the source argument
// of from_dataset_indices, and Fingerprint is the element type of the Morgan lists.
BV_PY_CLASS(hydrogens::AddHsParams, "AddHsParams", WithDict);
BV_PY_CLASS(hydrogens::RemoveHsParams, "RemoveHsParams", WithDict);
BV_PY_CLASS(kekulize::KekulizeParams, "KekulizeParams", WithDict);
BV_PY_CLASS(::brevantis::depict::Coordinate2DParams, "Coordinate2DParams", WithDict);
BV_PY_CLASS(::brevantis::formats::mol_read::SdfReadParams, "SdfReadParams", WithDict);
BV_PY_CLASS(operations::SdfDataset, "SdfDataset", Plain);
BV_PY_CLASS(::brevantis::fingerprints::Fingerprint, "Fingerprint", Plain);
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganFingerprintParams, "MorganFingerprintParams", WithDict);
}  // namespace brevantis::py

namespace brevantis::py::batch_py {
namespace {

using ::brevantis::batch::BatchErrorMode;
using ::brevantis::batch::BatchExportReport;
using ::brevantis::batch::BatchRecordError;
using ::brevantis::batch::BatchValidationError;
using operations::BatchParams;
using operations::BatchQueryParams;
using operations::BatchRecord;
using operations::Molecule;
using operations::MoleculeBatch;
// Holds either the value or an error and is tested like a bool. Functions that return it leave the
// error to the binding layer. Functions that return PyObject* and open it themselves have to pass
// error() to raise_error before they return null.
template <class T>
using BatchResult = operations::BatchResult<T>;

// A record holds either a molecule or an error, so once the Molecule test fails std::get can take
// the other alternative. The molecule is cloned, so the Python object gets its own value and not a
// pointer into the batch.
PyObject* record_to_py(const BatchRecord& record) {
  if (const auto* m = std::get_if<Molecule>(&record)) return to_py(m->clone());
  return to_py(std::get<BatchRecordError>(record));
}

// Sets the exception and returns null, so a function returning PyObject* can refuse an argument in
// one statement. Functions with another return type cannot use it that way.
PyObject* value_error(const char* text) {
  PyErr_SetString(PyExc_ValueError, text);
  return nullptr;
}

// ---- construction ----

smiles::SmilesParseParams default_parse() { return smiles::SmilesParseParams{}; }

// The texts are views into the caller's strings, which the argument keeps
// alive for the call: nothing is copied before the workers start.
BatchResult<MoleculeBatch> from_smiles_list(std::vector<std::string_view> smiles) {
  // The span points into the by-value parameter, which lives until this function returns. The
  // batch call runs to its result within that time, so the span must not be stored anywhere that
  // outlives the call.
  const std::span<const std::string_view> texts(smiles);
  return MoleculeBatch::from_smiles_list_with_params(texts, default_parse(), BatchParams{});
}
// Same path as the plain form, except that the caller chooses the parse settings and the execution
// settings. The plain form supplies a default-constructed object for both.
BatchResult<MoleculeBatch> from_smiles_list_with_params(std::vector<std::string_view> smiles,
                                                        const smiles::SmilesParseParams& parse,
                                                        const BatchParams& params) {
  const std::span<const std::string_view> texts(smiles);
  return MoleculeBatch::from_smiles_list_with_params(texts, parse, params);
}

// Builds the record vector item by item and hands it over only when the whole input has been
// accepted. A wrong item or a bad mode leaves through null with the exception set, and the records
// gathered so far are dropped with the vector.
PyObject* from_records(PyObject* records, LateErrorModeArg mode) {
  // A str passes PySequence_Check, so it needs its own test. Without it, the text would be taken
  // apart into characters and fail later with a message about its items. A generator has no
  // sequence protocol and is refused here too.
  if (PyUnicode_Check(records) || !PySequence_Check(records)) {
    not_instance(records, "Sequence");
    add_processing_note("records");
    return nullptr;
  }
  // For a list or tuple this is the same object with one more reference; any other sequence is
  // copied into a new list. The items read from it below are borrowed references, valid while
  // `items` holds the container.
  Ref items(PySequence_Fast(records, "records must be a sequence"));
  if (!items) return nullptr;
  std::vector<BatchRecord> out;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (is_instance<Molecule>(item)) {
      // The holder lives for this one loop step, so the molecule is cloned out of it before the
      // step ends. The caller's Molecule object stays independent of the new batch.
      typename Arg<const Molecule&>::holder h;
      if (!Arg<const Molecule&>::convert(item, h)) return nullptr;
      out.emplace_back(h.value->clone());
    } else if (is_instance<BatchRecordError>(item)) {
      // The error is copied with the index it already carries. It is not renumbered to its
      // position in this list, so an error with index 7 placed first still reports 7.
      out.emplace_back(as_native<BatchRecordError>(item)->value);
    } else {
      // The type tests may themselves have left an exception pending. That one is passed on, and
      // the TypeError is raised only when the item is simply of another type.
      if (PyErr_Occurred()) return nullptr;
      PyErr_SetString(PyExc_TypeError, "records must contain Molecule or BatchError values");
      return nullptr;
    }
  }
  // The mode is read once every record has been taken.
  auto parsed = parse_batch_error_mode(mode.object);
  if (!parsed) {
    add_processing_note("mode");
    return nullptr;
  }
  // The vector is moved, so `out` must not be read after this line. Order and length match the
  // input sequence, failed records included.
  return to_py(MoleculeBatch::from_records(std::move(out), *parsed));
}

// ---- access ----

PyObject* get(const MoleculeBatch& self, uint64_t index) {
  // Past the end the answer is None, not an exception, while a failed record gives its BatchError,
  // so the two cases can be told apart. With 3 records, get(2) is the last one and get(3) is None.
  // The index is unsigned, so there is no counting from the end; the subscript operator does that.
  if (index >= self.records.size()) Py_RETURN_NONE;
  return record_to_py(self.records[index]);
}
PyObject* records(const MoleculeBatch& self) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& r : self.records) {
    // PyList_Append takes a reference of its own, so `item` still owns and releases the one
    // created here. A failure part way returns null, and `list` releases the partial result.
    Ref item(record_to_py(r));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}
// Has one entry per record, as records() does, but a failed record becomes an empty optional and
// its error details are lost. Iteration over the batch uses this form, so a loop sees None where
// records() would show a BatchError.
std::vector<std::optional<Molecule>> to_list(const MoleculeBatch& self) {
  std::vector<std::optional<Molecule>> out;
  out.reserve(self.records.size());
  for (const auto& r : self.records) {
    if (const auto* m = std::get_if<Molecule>(&r)) {
      out.emplace_back(m->clone());
    } else {
      out.emplace_back();
    }
  }
  return out;
}
std::vector<BatchRecordError> errors(const MoleculeBatch& self) { return self.errors(); }
// One flag per record, in record order, so the length always equals len(). That is also the length
// batch_subscript demands of a boolean mask.
std::vector<bool> valid_mask(const MoleculeBatch& self) {
  std::vector<bool> out;
  for (const auto& r : self.records) out.push_back(std::holds_alternative<Molecule>(r));
  return out;
}
std::vector<bool> invalid_mask(const MoleculeBatch& self) {
  std::vector<bool> out;
  for (const auto& r : self.records) out.push_back(!std::holds_alternative<Molecule>(r));
  return out;
}
uint64_t valid_count(const MoleculeBatch& self) { return self.valid_count(); }
// Derived by subtraction, so valid and invalid counts add up to the number of records: 5 records
// with 3 valid give 2.
uint64_t invalid_count(const MoleculeBatch& self) { return self.records.size() - self.valid_count(); }
uint64_t len(const MoleculeBatch& self) { return self.records.size(); }
bool is_empty(const MoleculeBatch& self) { return self.records.empty(); }
std::optional<uint64_t> parallel_jobs(const MoleculeBatch& self) { return self.parallel_jobs; }
std::optional<bool> progress_bar(const MoleculeBatch& self) { return self.progress_bar; }
PyObject* error_mode(const MoleculeBatch& self) { return batch_error_mode_to_py(self.error_mode); }

PyObject* with_parallel_jobs(const MoleculeBatch& self, std::optional<uint64_t> n_jobs) {
  // An empty optional never compares equal to 0, so None passes this test and clears the setting,
  // while an explicit 0 is refused before the batch is cloned.
  if (n_jobs == uint64_t{0}) return value_error("n_jobs must be >= 1");
  MoleculeBatch out = self.clone();
  out.parallel_jobs = n_jobs;
  return to_py(std::move(out));
}
// The change is made on a clone, so the source keeps its own setting. An empty optional is stored
// like any other value and replaces an earlier choice with "not set".
MoleculeBatch with_progress_bar(const MoleculeBatch& self, std::optional<bool> progress_bar) {
  MoleculeBatch out = self.clone();
  out.progress_bar = progress_bar;
  return out;
}
// Collects the positions of the molecules and lets select_records build the new batch. For records
// molecule, error, molecule the positions are 0 and 2, so the last molecule moves from position 2
// to position 1. Code that relies on the original positions has to use the uncompacted batch.
MoleculeBatch with_valid_records(const MoleculeBatch& self) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < self.records.size(); ++i) {
    if (std::holds_alternative<Molecule>(self.records[i])) positions.push_back(i);
  }
  return self.select_records(positions);
}

// ---- transforms ----

BatchResult<MoleculeBatch> with_hydrogens(const MoleculeBatch& self) {
  // Each plain transform calls the same native method as its _with_params twin, with
  // default-constructed options and BatchParams. A change to the native method therefore reaches
  // both forms, while a change to a default reaches only the plain one.
  return self.with_hydrogens_with_params(hydrogens::AddHsParams{}, BatchParams{});
}
BatchResult<MoleculeBatch> with_hydrogens_with_params(const MoleculeBatch& self,
                                                      const hydrogens::AddHsParams& options,
                                                      const BatchParams& params) {
  // The result is returned unopened, so a failure of the batch travels in the BatchResult and not
  // as a Python exception set here.
  return self.with_hydrogens_with_params(options, params);
}
BatchResult<MoleculeBatch> without_hydrogens(const MoleculeBatch& self) {
  return self.without_hydrogens_with_params(hydrogens::RemoveHsParams{}, BatchParams{});
}
BatchResult<MoleculeBatch> without_hydrogens_with_params(const MoleculeBatch& self,
                                                         const hydrogens::RemoveHsParams& options,
                                                         const BatchParams& params) {
  return self.without_hydrogens_with_params(options, params);
}
BatchResult<MoleculeBatch> with_2d_coordinates(const MoleculeBatch& self) {
  return self.with_2d_coordinates_with_params(::brevantis::depict::Coordinate2DParams{}, BatchParams{});
}
BatchResult<MoleculeBatch> with_2d_coordinates_with_params(
    const MoleculeBatch& self, const ::brevantis::depict::Coordinate2DParams& options,
    const BatchParams& params) {
  return self.with_2d_coordinates_with_params(options, params);
}
BatchResult<MoleculeBatch> sanitize(const MoleculeBatch& self) {
  // The native method takes the stage selection alone, so the default is read from the
  // `operations` member of a temporary SanitizeParams. This keeps the default in one place, shared
  // with Python callers who construct the class.
  return self.sanitize_with_params(operations::SanitizeParams{}.operations, BatchParams{});
}
BatchResult<MoleculeBatch> sanitize_with_params(const MoleculeBatch& self,
                                                const operations::SanitizeParams& options,
                                                const BatchParams& params) {
  // Only `operations` is forwarded. A field added to SanitizeParams would have no effect on
  // batches until it is passed on here as well.
  return self.sanitize_with_params(options.operations, params);
}
BatchResult<MoleculeBatch> with_kekulized_bonds(const MoleculeBatch& self) {
  return self.with_kekulized_bonds_with_params(kekulize::KekulizeParams{}, BatchParams{});
}
BatchResult<MoleculeBatch> with_kekulized_bonds_with_params(const MoleculeBatch& self,
                                                            const kekulize::KekulizeParams& options,
                                                            const BatchParams& params) {
  return self.with_kekulized_bonds_with_params(options, params);
}

// ---- per-record outputs ----

PyObject* text_rows(operations::QueryRows<std::string> rows) { return to_py(std::move(rows)); }

// One float64 array per record, shaped (rows, length of the first row), the
// rows copied in order; None for a record without a matrix.
PyObject* bounds_matrix_to_py(const std::vector<std::vector<double>>& matrix) {
  // The first row sets the column count and an empty matrix gives shape (0, 0). The rows are laid
  // end to end: {0, 1.5} and {1.2, 0} become the cells 0, 1.5, 1.2, 0 with shape (2, 2). The shape
  // fits the cells only when every row is as long as the first.
  const size_t columns = matrix.empty() ? 0 : matrix.front().size();
  std::vector<double> cells;
  cells.reserve(matrix.size() * columns);
  for (const auto& row : matrix) cells.insert(cells.end(), row.begin(), row.end());
  return matrix_to_numpy(cells, matrix.size(), columns);
}
PyObject* matrix_rows(operations::QueryRows<std::vector<std::vector<double>>> rows) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& row : rows) {
    // Both branches must yield a reference that `item` can own. None is borrowed as a constant, so
    // it needs Py_NewRef here; otherwise the release at the end of the step would drop a reference
    // that was never taken.
    Ref item(row ? bounds_matrix_to_py(*row) : Py_NewRef(Py_None));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

// Returns the rows in their native form and leaves the conversion to the binding layer. The
// _with_params form below builds Python strings itself, since it goes through the query runner
// with the caller's execution settings.
BatchResult<operations::QueryRows<std::string>> to_smiles_list(const MoleculeBatch& self) {
  return self.to_smiles_list_with_params(smiles::SmilesWriteParams{}, BatchQueryParams{});
}
PyObject* to_smiles_list_with_params(const MoleculeBatch& self, const smiles::SmilesWriteParams& options,
                                     const BatchQueryParamsPayload& params) {
  // The first callback runs the native query with the settings made from the payload and passes on
  // the taker for the rows; the second turns one text into a Python object. The callbacks capture
  // `self` and `options` by reference, so they may be used only until this function returns.
  auto objects = run_query_building<std::string>(
      params,
      [&](const BatchQueryParams& p, const operations::RowsTaker<std::string>& take) {
        return self.to_smiles_list_with_params(options, p, take);
      },
      [](const std::string& text) { return to_py(text); });
  // The error side is itself this function's return value, so it goes straight back and is not put
  // through raise_error a second time.
  if (!objects) return objects.error();
  // `objects` already holds Python objects, one per row, and is moved into the list. It must not
  // be used after this line.
  return list_of(std::move(*objects));
}
BatchResult<operations::QueryRows<std::string>> to_svg_list(const MoleculeBatch& self, uint32_t width,
                                                            uint32_t height) {
  return self.to_svg_list_with_params(width, height, BatchQueryParams{});
}
PyObject* to_svg_list_with_params(const MoleculeBatch& self, uint32_t width, uint32_t height,
                                  const BatchQueryParamsPayload& params) {
  // Here the native call returns all rows at once and text_rows converts them afterwards, unlike
  // the SMILES and Morgan queries, which hand a taker to the native method. The template argument
  // must name the row type that both the callback and text_rows use.
  return run_query<operations::QueryRows<std::string>>(
      params, [&](const BatchQueryParams& p) { return self.to_svg_list_with_params(width, height, p); },
      text_rows);
}
PyObject* dg_bounds_matrix_list(const MoleculeBatch& self) {
  auto rows = self.dg_bounds_matrix_list_with_params(BatchQueryParams{});
  // This function returns a Python object, so the error cannot travel in a BatchResult and has to
  // be raised here, before the rows are opened.
  if (!rows) return raise_error(rows.error());
  return matrix_rows(std::move(*rows));
}
PyObject* dg_bounds_matrix_list_with_params(const MoleculeBatch& self,
                                            const BatchQueryParamsPayload& params) {
  // Uses matrix_rows, the same converter as the plain form, so both return a list of arrays with
  // None for a record without a matrix.
  return run_query<operations::QueryRows<std::vector<std::vector<double>>>>(
      params, [&](const BatchQueryParams& p) { return self.dg_bounds_matrix_list_with_params(p); },
      matrix_rows);
}

// ---- fingerprints ----

PyObject* fingerprint_rows(operations::QueryRows<::brevantis::fingerprints::Fingerprint> rows) {
  // Takes the rows in native form, including the entries without a fingerprint. Only the plain
  // Morgan method comes this way; the one with settings arrives at its batch through
  // fingerprint_batch_of_objects.
  return fingerprint_batch_of(std::move(rows));
}
PyObject* fingerprint_morgan_list(const MoleculeBatch& self) {
  auto rows = self.fingerprint_morgan_list_with_params(
      ::brevantis::fingerprints::morgan::MorganFingerprintParams{}, BatchQueryParams{});
  // The rows may be opened only after this test. The native error is turned into an exception here
  // because the return type is a bare Python object.
  if (!rows) return raise_error(rows.error());
  return fingerprint_rows(std::move(*rows));
}
PyObject* fingerprint_morgan_list_with_params(
    const MoleculeBatch& self, const ::brevantis::fingerprints::morgan::MorganFingerprintParams& options,
    const BatchQueryParamsPayload& params) {
  using ::brevantis::fingerprints::Fingerprint;
  // Each fingerprint is taken by value and moved into its Python object as the rows are built, so
  // no second pass over native rows is needed. The finished objects then go to
  // fingerprint_batch_of_objects and not to fingerprint_rows, which expects native rows.
  auto objects = run_query_building<Fingerprint>(
      params,
      [&](const BatchQueryParams& p, const operations::RowsTaker<Fingerprint>& take) {
        return self.fingerprint_morgan_list_with_params(options, p, take);
      },
      [](Fingerprint fingerprint) { return fingerprint_object(std::move(fingerprint)); });
  if (!objects) return objects.error();
  return fingerprint_batch_of_objects(std::move(*objects));
}

// ---- SDF input ----

// The error mode of a reading call, parsed after the call's other
// arguments; None is RAISE. False with the exception set (and the argument
// named).
bool read_mode(const std::optional<LateErrorModeArg>& errors, BatchErrorMode& out) {
  // Set before anything can return, so `out` has a defined value on every path and a missing
  // argument ends as Strict.
  out = BatchErrorMode::Strict;
  if (!errors) return true;
  auto mode = parse_batch_error_mode(errors->object);
  if (!mode) {
    // The note is added while the exception from the parse is still pending, so it must come after
    // the failed parse and before the return.
    add_processing_note("errors");
    return false;
  }
  out = *mode;
  return true;
}

// The arguments are checked before the file is read: first the error mode, then the worker count.
// If both are wrong, the caller sees the complaint about `errors`.
PyObject* read_sdf(PathText path, std::optional<LateErrorModeArg> errors, std::optional<uint64_t> n_jobs,
                   Default<bool, false> progress_bar) {
  BatchErrorMode mode{};
  if (!read_mode(errors, mode)) return nullptr;
  // None compares unequal to 0 and passes through as an empty optional; only an explicit 0 is
  // refused.
  if (n_jobs == uint64_t{0}) return value_error("n_jobs must be >= 1");
  return to_py(MoleculeBatch::read_sdf_with_params(path.text, ::brevantis::formats::mol_read::SdfReadParams{},
                                                   mode, n_jobs, progress_bar.value));
}
// The result is wrapped in MadeBatch. On a bad error mode the wrapper is returned empty with the
// Python exception already set; otherwise it holds the object made by to_py.
MadeBatch read_sdf_with_params(PathText path, const ::brevantis::formats::mol_read::SdfReadParams& read,
                               std::optional<LateErrorModeArg> errors, std::optional<uint64_t> n_jobs,
                               Default<bool, false> progress_bar) {
  BatchErrorMode mode{};
  if (!read_mode(errors, mode)) return {};
  return {to_py(MoleculeBatch::read_sdf_with_params(path.text, read, mode, n_jobs, progress_bar.value))};
}
// Follows the same order of checks as read_sdf, but takes the SDF text itself in place of a path,
// and has no progress setting to pass on.
PyObject* from_sdf_records(std::string text, std::optional<LateErrorModeArg> errors,
                           std::optional<uint64_t> n_jobs) {
  BatchErrorMode mode{};
  if (!read_mode(errors, mode)) return nullptr;
  if (n_jobs == uint64_t{0}) return value_error("n_jobs must be >= 1");
  return to_py(MoleculeBatch::from_sdf_records_with_params(
      text, ::brevantis::formats::mol_read::SdfReadParams{}, mode, n_jobs));
}
// Shares read_mode with the other SDF readers, so an omitted `errors` means Strict here too. The
// empty wrapper stands for "exception already set".
MadeBatch from_sdf_records_with_params(std::string text,
                                       const ::brevantis::formats::mol_read::SdfReadParams& read,
                                       std::optional<LateErrorModeArg> errors,
                                       std::optional<uint64_t> n_jobs) {
  BatchErrorMode mode{};
  if (!read_mode(errors, mode)) return {};
  return {to_py(MoleculeBatch::from_sdf_records_with_params(text, read, mode, n_jobs))};
}
// The mode arrives as ErrorModeArg, already parsed, so there is no read_mode step here and no
// default to fill in. Indices are passed on in the caller's order.
BatchResult<MoleculeBatch> from_dataset_indices(const operations::SdfDataset& dataset,
                                                std::vector<uint64_t> indices, ErrorModeArg mode) {
  return MoleculeBatch::from_dataset_indices(dataset, indices, mode.mode);
}

// ---- exports ----

std::optional<std::string> text_of(const std::optional<PathText>& p) {
  // Keeps "no report wanted" apart from an actual path: an absent argument stays an empty optional
  // and does not become an empty string.
  if (!p) return std::nullopt;
  return p->text;
}

// The settings of a plain export, read after its other arguments: the
// error mode, then the format, then the worker count; their errors name no
// argument.
PyObject* export_settings(std::optional<std::string> format, std::optional<LateErrorModeArg> errors,
                          std::optional<uint64_t> n_jobs, std::optional<bool> progress_bar,
                          operations::BatchExportParams& out) {
  // Left alone when the argument is missing, so `out.errors` keeps the value it had when the
  // settings were constructed. On a parse failure the exception is already set.
  if (errors) {
    out.errors = parse_batch_error_mode(errors->object);
    if (!out.errors) return nullptr;
  }
  if (format) {
    // Lowercases ASCII letters only, so the result does not depend on the locale. "V3K" becomes
    // "v3k" and selects V3000. An unknown name is echoed in its lowercased form: "MOL" is reported
    // as 'mol'.
    std::string lower = *format;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "v2000" || lower == "v2k") {
      out.format = ::brevantis::formats::mol_write::SdfFormat::V2000;
    } else if (lower == "v3000" || lower == "v3k") {
      out.format = ::brevantis::formats::mol_write::SdfFormat::V3000;
    } else {
      PyErr_Format(PyExc_ValueError, "unsupported SDF format '%s', expected one of: v2000, v3000",
                   lower.c_str());
      return nullptr;
    }
  }
  // The last check of the three, so a bad mode or format is reported first. On this failure `out`
  // may already hold the new mode and format, and callers must drop it.
  if (n_jobs == uint64_t{0}) return value_error("n_jobs must be >= 1");
  out.n_jobs = n_jobs;
  out.progress_bar = progress_bar;
  // None serves as the success mark, because null already means that an exception is set. The
  // settings themselves travel through `out`; the returned object carries no data.
  Py_RETURN_NONE;
}

PyObject* write_sdf(const MoleculeBatch& self, PathText path, std::optional<std::string> format,
                    std::optional<LateErrorModeArg> errors, std::optional<uint64_t> n_jobs,
                    std::optional<PathText> report_path, std::optional<bool> progress_bar) {
  operations::BatchExportParams settings;
  // `ok` owns the marker returned by export_settings and exists only to be tested. `settings` may
  // be used after this test alone, since a failure can leave it half filled.
  Ref ok(export_settings(std::move(format), errors, n_jobs, progress_bar, settings));
  if (!ok) return nullptr;
  return to_py(self.write_sdf_with_params(path.text, settings, text_of(report_path)));
}
BatchResult<BatchExportReport> write_sdf_with_params(const MoleculeBatch& self, PathText path,
                                                     const operations::BatchExportParams& params,
                                                     std::optional<PathText> report_path) {
  // The settings come as one ready object, so export_settings and its checks of mode, format and
  // worker count play no part in this form.
  return self.write_sdf_with_params(path.text, params, text_of(report_path));
}
PyObject* write_sdf_files(const MoleculeBatch& self, PathText out_dir, std::optional<std::string> format,
                          std::optional<LateErrorModeArg> errors, std::optional<uint64_t> n_jobs,
                          std::optional<PathText> report_path, PyObject* filenames,
                          std::optional<bool> progress_bar) {
  // Parsed before the other settings, so a bad `filenames` value is reported ahead of a bad error
  // mode, format or worker count. The note names the argument; the errors from export_settings
  // carry no such note.
  std::optional<::brevantis::batch::FileNames> names;
  if (!store_filenames_arg(filenames, names)) {
    add_processing_note("filenames");
    return nullptr;
  }
  operations::BatchExportParams settings;
  Ref ok(export_settings(std::move(format), errors, n_jobs, progress_bar, settings));
  if (!ok) return nullptr;
  return to_py(self.write_sdf_files_with_params(out_dir.text, settings, names, text_of(report_path)));
}
PyObject* write_sdf_files_with_params(const MoleculeBatch& self, PathText directory,
                                      const operations::BatchExportParams& params, PyObject* filenames,
                                      std::optional<PathText> report_path) {
  // Both directory exports read the names through store_filenames_arg and add the same note, so
  // the same input is accepted or refused alike. `names` starts as an empty optional.
  std::optional<::brevantis::batch::FileNames> names;
  if (!store_filenames_arg(filenames, names)) {
    add_processing_note("filenames");
    return nullptr;
  }
  return to_py(self.write_sdf_files_with_params(directory.text, params, names, text_of(report_path)));
}

// "~" and "~/rest" with HOME; HOME unset refuses the path.
std::optional<std::string> expand_directory(const std::string& path) {
  // Called for the output directory and for the report path of an image export. Null or an
  // exception is not returned directly: an empty optional tells the caller that the exception is
  // set and that it must return null.
  auto expanded = ::brevantis::formats::files::expand_home_path(path);
  if (!expanded) {
    PyErr_SetString(PyExc_ValueError, "cannot expand '~': HOME is not set");
    return std::nullopt;
  }
  return std::move(*expanded);
}

// Runs in two stages: the images are written without a report, then the report is written here
// from the result. This lets the report path get the same "~" handling as the directory, and lets
// a failed report raise its own kind of exception.
PyObject* write_images_with_params(const MoleculeBatch& self, std::string directory,
                                   const operations::BatchImageParams& options) {
  // Done before any image is written, so an unusable directory path ends the call with nothing
  // exported.
  auto dir = expand_directory(directory);
  if (!dir) return nullptr;
  // `options` is the caller's object and const, so the report path is removed from a copy. If it
  // stayed set, the native call would be given the unexpanded path and asked for the report as
  // well. The original is still needed below.
  operations::BatchImageParams native = options;
  native.report_path.reset();
  auto report = self.write_images_with_params(*dir, native);
  if (!report) return raise_error(report.error());
  // By now the image export has run. A failure from here on raises in place of returning the
  // report object, but does not undo the images.
  if (options.report_path) {
    auto path = expand_directory(*options.report_path);
    if (!path) return nullptr;
    // `written` is scoped to this if statement, and `first` below refers into its error, so both
    // are valid only inside this block.
    if (auto written = report->write_report(*path); !written) {
      // Relies on the validation error carrying at least one record error. Its text goes into the
      // message and its source becomes the exception's cause.
      const auto& first = *written.error().record_errors[0];
      // The exception is created as an object and not with PyErr_SetString, because the attributes
      // and the cause have to be attached before it is raised.
      Ref exc(
          PyObject_CallFunction(PyExc_ValueError, "s", ("write error report failed: " + first.text).c_str()));
      if (!exc) return nullptr;
      // `domain` and `kind` let Python code recognise this failure without parsing the message. If
      // either cannot be made or attached, the exception from that step is left pending and
      // reported instead.
      Ref domain(to_py("batch")), kind(to_py("ReportWrite"));
      if (!domain || !kind || PyObject_SetAttrString(exc.get(), "domain", domain.get()) < 0 ||
          PyObject_SetAttrString(exc.get(), "kind", kind.get()) < 0) {
        return nullptr;
      }
      // PyException_SetCause steals the reference it is given, so the new cause must not be
      // released here. It also accepts null, which means that there is no cause.
      PyException_SetCause(exc.get(), first.source ? error_to_pyerr(first.source->get()) : nullptr);
      PyErr_SetObject(PyExc_ValueError, exc.get());
      return nullptr;
    }
  }
  return to_py(std::move(*report));
}
// Goes through the full form above with default settings, so the "~" expansion of the directory
// applies here too.
PyObject* write_images(const MoleculeBatch& self, std::string directory) {
  return write_images_with_params(self, std::move(directory), operations::BatchImageParams{});
}

// ---- BatchError ----

uint64_t error_index(const BatchRecordError& self) { return self.index; }
std::string error_operation(const BatchRecordError& self) { return self.operation; }
std::string error_message(const BatchRecordError& self) { return self.text; }
// Builds a new dictionary on each call, so a caller may change it without touching the error.
// PyDict_SetItemString takes its own references; the local ones are released on return, whether
// the call succeeds or fails.
PyObject* error_as_dict(const BatchRecordError& self) {
  Ref d(PyDict_New());
  Ref index(to_py(self.index)), op(to_py(self.operation)), msg(to_py(self.text));
  if (!d || !index || !op || !msg) return nullptr;
  if (PyDict_SetItemString(d.get(), "index", index.get()) < 0 ||
      PyDict_SetItemString(d.get(), "operation", op.get()) < 0 ||
      PyDict_SetItemString(d.get(), "message", msg.get()) < 0) {
    return nullptr;
  }
  return d.release();
}
// A repr slot receives the raw Python object, so the native value is fetched by hand. Index 2 with
// operation "parse" and message "bad ring" would print as BatchError(index=2, operation='parse',
// message='bad ring').
PyObject* error_repr(PyObject* self) {
  const auto& e = as_native<BatchRecordError>(self)->value;
  return to_py("BatchError(index=" + std::to_string(e.index) + ", operation='" + e.operation +
               "', message='" + e.text + "')");
}

// ---- BatchExportReport ----

uint64_t report_total(const BatchExportReport& self) { return self.written + self.failed; }
uint64_t report_success(const BatchExportReport& self) { return self.written; }
uint64_t report_failed(const BatchExportReport& self) { return self.failed; }
// Returns a copy of the list, so changes made by the caller do not reach the report.
std::vector<BatchRecordError> report_errors(const BatchExportReport& self) { return self.errors; }
// The path goes to the native writer without a call to expand_directory, unlike the report path of
// an image export. The outcome is returned as a value for the binding layer to turn into an
// exception.
std::expected<void, BatchValidationError> report_write(const BatchExportReport& self, PathText path) {
  return self.write_report(path.text);
}
// Shows the two stored counts only, for example BatchExportReport(written=8, failed=2). The errors
// are left to errors().
PyObject* report_repr(PyObject* self) {
  const auto& r = as_native<BatchExportReport>(self)->value;
  return to_py("BatchExportReport(written=" + std::to_string(r.written) +
               ", failed=" + std::to_string(r.failed) + ")");
}

// ---- slots of MoleculeBatch ----

const MoleculeBatch* borrowed(PyObject* self, BorrowGuard& guard) {
  // The slots receive an untyped object. The cast relies on the interpreter calling them with an
  // instance of this class.
  auto* obj = as_native<MoleculeBatch>(self);
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return &obj->value;
}

Py_ssize_t batch_length(PyObject* self) {
  BorrowGuard guard;
  const MoleculeBatch* b = borrowed(self, guard);
  // A length slot reports failure with -1, so a refused borrow must not be turned into 0, which
  // would read as an empty batch.
  return b == nullptr ? -1 : static_cast<Py_ssize_t>(b->records.size());
}

PyObject* batch_iter(PyObject* self) {
  BorrowGuard guard;
  const MoleculeBatch* b = borrowed(self, guard);
  if (b == nullptr) return nullptr;
  // Iteration runs over a list built up front, with None for failed records. The iterator keeps
  // that list alive by its own reference, so the borrow can end when this function returns and a
  // long loop does not hold the batch. The price is one clone per molecule, even if the loop stops
  // early.
  Ref list(to_py(to_list(*b)));
  return list ? PyObject_GetIter(list.get()) : nullptr;
}

PyObject* batch_repr(PyObject* self) {
  BorrowGuard guard;
  const MoleculeBatch* b = borrowed(self, guard);
  if (b == nullptr) return nullptr;
  // Counted once and reused, so the two printed numbers add up to n.
  const size_t valid = b->valid_count();
  // Prints an optional setting as Some(...) or None, with `show` formatting the value inside.
  // Three records with one failed, 4 workers and no progress setting print as MoleculeBatch(n=3,
  // valid=2, invalid=1, parallel_jobs=Some(4), progress_bar=None).
  auto some = [](const auto& v, auto show) { return v ? "Some(" + show(*v) + ")" : std::string("None"); };
  return to_py("MoleculeBatch(n=" + std::to_string(b->records.size()) + ", valid=" + std::to_string(valid) +
               ", invalid=" + std::to_string(b->records.size() - valid) + ", parallel_jobs=" +
               some(b->parallel_jobs, [](uint64_t n) { return std::to_string(n); }) + ", progress_bar=" +
               some(b->progress_bar, [](bool f) { return std::string(f ? "true" : "false"); }) + ")");
}

// A 64-bit index with the count added once to a negative one; false (with
// IndexError) outside the records.
bool adjust_index(long long& i, size_t count) {
  // The count is made signed before the comparisons, since a negative index compared with an
  // unsigned count would be converted to a huge number. With 3 records, -1 becomes 2, while -4
  // becomes -1 and is refused, as is 3.
  const auto n = static_cast<long long>(count);
  if (i < 0) i += n;
  if (i < 0 || i >= n) {
    PyErr_SetString(PyExc_IndexError, "MoleculeBatch index out of range");
    return false;
  }
  return true;
}

// Tries the kinds of key in a fixed order: slice, single integer, then a sequence read as a mask
// or as a list of indices. A single integer gives a molecule or None; the other kinds give a new
// batch through select_records. The shared borrow is held throughout, so `count` and `b` stay
// valid.
PyObject* batch_subscript(PyObject* self, PyObject* key) {
  BorrowGuard guard;
  const MoleculeBatch* b = borrowed(self, guard);
  if (b == nullptr) return nullptr;
  const size_t count = b->records.size();
  if (PySlice_Check(key)) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    // Unpack rejects a step of 0, and AdjustIndices then clips the bounds to the batch and returns
    // how many items are chosen. For 5 records and [::-2], start is 4, step is -2 and n is 3.
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(count), &start, &stop, step);
    std::vector<size_t> positions;
    // Counting k up to n avoids comparing with `stop`, which would need a different test for
    // negative steps. In the example above it yields the positions 4, 2 and 0. An empty slice
    // leaves the vector empty and is not an error.
    for (Py_ssize_t k = 0; k < n; ++k) positions.push_back(static_cast<size_t>(start + k * step));
    return to_py(b->select_records(positions));
  }
  // In Python a bool is an int, so batch[True] would otherwise mean record 1. Skipping this block
  // sends it to the TypeError below.
  if (!PyBool_Check(key)) {
    if (Ref index{PyNumber_Index(key)}) {
      int overflow = 0;
      long long i = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
      // On overflow the conversion returns -1 with the flag set and no exception. Without
      // overflow, -1 is either the real index -1 or a failure, and only PyErr_Occurred tells them
      // apart.
      if (overflow == 0 && !(i == -1 && PyErr_Occurred())) {
        if (!adjust_index(i, count)) return nullptr;
        const BatchRecord& r = b->records[static_cast<size_t>(i)];
        // A failed record gives None here, in line with iteration; get() is the access that
        // returns its BatchError. An index outside the batch has already raised IndexError, so
        // None always means a failed slot.
        if (const auto* m = std::get_if<Molecule>(&r)) return to_py(m->clone());
        Py_RETURN_NONE;
      }
    }
    // A list has no integer form, so PyNumber_Index has left an exception that must go before the
    // key is tried as a sequence. An integer beyond 64 bits also comes this way and, not being a
    // sequence, ends in the TypeError below.
    PyErr_Clear();
  }
  // A str is a sequence and has to be excluded by name, or its characters would be tried as
  // indices. A bool arrives here because the integer branch skipped it.
  if (PyUnicode_Check(key) || PyBool_Check(key) || !PySequence_Check(key)) {
    PyErr_SetString(PyExc_TypeError,
                    "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks");
    return nullptr;
  }
  Ref items(PySequence_Fast(key, "indices must be a sequence"));
  if (!items) return nullptr;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  std::vector<size_t> positions;
  // An empty sequence must not count as a mask, since its length 0 would then fail against a
  // non-empty batch. It falls through to the index loop, which adds nothing, and selects an empty
  // batch.
  bool all_bool = n > 0;
  for (Py_ssize_t k = 0; k < n; ++k)
    all_bool = all_bool && PyBool_Check(PySequence_Fast_GET_ITEM(items.get(), k));
  if (all_bool) {
    // A mask needs exactly one flag per record and is neither padded nor cut. Two flags for three
    // records raise IndexError.
    if (static_cast<size_t>(n) != count) {
      PyErr_Format(PyExc_IndexError, "boolean mask length %zd does not match MoleculeBatch length %zu", n,
                   count);
      return nullptr;
    }
    for (Py_ssize_t k = 0; k < n; ++k) {
      // Python has a single True object, so comparing pointers is enough once all items are known
      // to be bools. For [True, False, True] the positions are 0 and 2.
      if (PySequence_Fast_GET_ITEM(items.get(), k) == Py_True) positions.push_back(static_cast<size_t>(k));
    }
    return to_py(b->select_records(positions));
  }
  // Reads the items as indices in the given order, keeping repeats: with 4 records, [1, -1, 1]
  // gives the positions 1, 3, 1. The first bad item ends the whole selection, so no partial batch
  // is returned.
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), k);
    // A list of bools alone has already been handled, so a bool found here stands among other
    // values. Taking True as 1 would silently select the wrong record. Items are checked in order,
    // so an earlier index out of range is reported first.
    if (PyBool_Check(item)) {
      PyErr_SetString(PyExc_TypeError, "MoleculeBatch index lists must not mix bool and int values");
      return nullptr;
    }
    Ref index(PyNumber_Index(item));
    if (!index) return nullptr;
    // Unlike the single index above, a value beyond 64 bits keeps the OverflowError set by the
    // conversion. Here too -1 alone is no proof of failure.
    long long i = PyLong_AsLongLong(index.get());
    if (i == -1 && PyErr_Occurred()) return nullptr;
    if (!adjust_index(i, count)) return nullptr;
    positions.push_back(static_cast<size_t>(i));
  }
  return to_py(b->select_records(positions));
}

// ---- declarations ----

constexpr ParamInfo kSmilesParam{"smiles", "The SMILES texts, one per record."};
// The ParamInfo values are shared between declarations, so a change of text here shows up in every
// method that lists them.
constexpr ParamInfo kBatchParamsParam{"params", "Execution settings: errors, n_jobs, progress_bar."};
constexpr ParamInfo kQueryParam{"params", "Execution settings: n_jobs, progress_bar, progress_callback."};
constexpr ParamInfo kOptionsParam{"options", "The operation's options."};

// Declared ahead of the plain form, because runs() names this constant and C++ needs it to exist
// by then. The same order holds for every such pair below. Parameter entries follow the order of
// the C++ function's parameters, leaving out `self` for methods.
constexpr auto kFromSmilesWithParams = def_static<from_smiles_list_with_params>(
    "from_smiles_list_with_params",
    "Parse SMILES using explicit parse and execution params, preserving input order.\nBatchParams.errors "
    "controls "
    "whether failures raise BatchValidationError\nor remain as failed records accessible through errors().",
    kSmilesParam, ParamInfo{"parse", "SMILES parse options."}, kBatchParamsParam);
constexpr auto kFromSmiles =
    def_static<from_smiles_list>(
        "from_smiles_list",
        "Parse SMILES strings into a MoleculeBatch, preserving input order.\n\nDefaults are sanitize=True, "
        "errors=\"raise\" and one worker: invalid SMILES raise\nBatchValidationError, while errors=\"keep\" "
        "retains "
        "failed slots and errors().\nSmilesParseParams is accepted as parse and BatchParams as params, or "
        "their\n"
        "fields as keywords, e.g. bv.MoleculeBatch.from_smiles_list([\"CCO\", \"C1CC\"], errors=\"keep\", "
        "n_jobs=1).",
        kSmilesParam)
        .runs(kFromSmilesWithParams);
// Neither parameter has a third string, the place where other entries give a default such as
// "None". The mode is therefore declared without a default here.
constexpr auto kFromRecords = def_static<from_records>(
    "from_records",
    "Construct a batch from explicit records, preserving their input order and failure information.",
    ParamInfo{"records", "Molecule and BatchError values."}, ParamInfo{"mode", "The error mode."});
constexpr auto kGet =
    def<get>("get", "Return the record at the index: a Molecule, a BatchError, or None past the end.",
             ParamInfo{"index", "The zero-based position."});
constexpr auto kRecords = def<records>(
    "records", "Return batch records in original input order, preserving failed entries and their errors.");
constexpr auto kToList = def<to_list>(
    "to_list", "Return molecule-or-None entries in original input order; failed slots are retained.");
constexpr auto kLen = def<len>("len", "Return the number of stored entries.");
constexpr auto kIsEmpty = def<is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr auto kValidMask =
    def<valid_mask>("valid_mask", "Boolean flags in original input order; True marks a valid record.");
constexpr auto kInvalidMask =
    def<invalid_mask>("invalid_mask", "Boolean flags in original input order; True marks a failed record.");
constexpr auto kValidCount = def<valid_count>("valid_count", "Number of valid records in the batch.");
constexpr auto kInvalidCount = def<invalid_count>("invalid_count", "Number of failed records in the batch.");
constexpr auto kErrors = def<errors>(
    "errors", "Errors retained by this result, including original input positions when applicable.");
constexpr auto kParallelJobs =
    def<parallel_jobs>("parallel_jobs", "Configured batch worker count; the default is one worker.");
constexpr auto kProgressBar = def<progress_bar>("progress_bar", "Whether batch execution reports progress.");
constexpr auto kErrorMode =
    def<error_mode>("error_mode", "Return the error policy inherited by transforms and exports.");
constexpr auto kWithParallelJobs = def<with_parallel_jobs>(
    "with_parallel_jobs",
    "Return a batch with the requested worker count; leave the original batch unchanged.",
    ParamInfo{"n_jobs", "The worker count, or None."});
constexpr auto kWithProgressBar = def<with_progress_bar>(
    "with_progress_bar",
    "Return a batch with progress reporting enabled or disabled; leave the original batch unchanged.",
    ParamInfo{"progress_bar", "The progress setting, or None."});
constexpr auto kWithValidRecords = def<with_valid_records>(
    "with_valid_records", "Return a new batch containing only valid records; this is explicit compaction.");

// Generates the pair of declarations for one transform and takes the Python names from the C++
// names. BV_TRANSFORM(sanitize, ...) defines k_sanitize_with_params and k_sanitize, bound to the
// functions sanitize_with_params and sanitize. Renaming a function therefore renames the Python
// method too. The constants still have to be entered in kOwnBatchMethods by hand.
#define BV_TRANSFORM(NAME, PLAIN_DOC, PARAMS_DOC)                                                  \
  constexpr auto k_##NAME##_with_params =                                                          \
      def<NAME##_with_params>(#NAME "_with_params", PARAMS_DOC, kOptionsParam, kBatchParamsParam); \
  constexpr auto k_##NAME = def<NAME>(#NAME, PLAIN_DOC).runs(k_##NAME##_with_params);

BV_TRANSFORM(
    with_hydrogens,
    "Return a new batch with explicit hydrogens; leave the source batch unchanged.\n\nInput order and the "
    "batch error policy are preserved; errors=\"raise\" or errors=\"keep\"\noverride the policy. AddHsParams "
    "is accepted as options and BatchParams as params,\nor their fields as keywords, e.g. "
    "batch.with_hydrogens(errors=\"keep\", n_jobs=1).\nOmitted n_jobs uses the batch setting, or one worker "
    "if unset.",
    "Return a new hydrogen-added batch using explicit options and execution params.\nInput order is "
    "preserved; the source batch is unchanged. BatchParams.errors\ncontrols whether existing and new "
    "failures raise or remain as failed records.")
BV_TRANSFORM(
    without_hydrogens,
    "Apply to a new batch: remove eligible explicit hydrogen atoms using the selected removal policy. "
    "Preserve record order and retained errors; the source batch is unchanged.",
    "Apply to a new batch: remove eligible explicit hydrogen atoms using the selected removal policy. "
    "Preserve record order and retained errors; the source batch is unchanged.")
BV_TRANSFORM(
    with_2d_coordinates,
    "Apply to a new batch: generate and store 2D drawing coordinates. Preserve record order and retained "
    "errors; the source batch is unchanged.",
    "Apply to a new batch: generate and store 2D drawing coordinates. Preserve record order and retained "
    "errors; the source batch is unchanged.")
BV_TRANSFORM(
    sanitize,
    "Apply to a new batch: perform the selected chemical sanitization stages. Preserve record order and "
    "retained errors; the source batch is unchanged.",
    "Apply to a new batch: perform the selected chemical sanitization stages. Preserve record order and "
    "retained errors; the source batch is unchanged.")
BV_TRANSFORM(
    with_kekulized_bonds,
    "Apply to a new batch: assign explicit single/double bonds to aromatic systems. Preserve record order "
    "and retained errors; the source batch is unchanged.",
    "Apply to a new batch: assign explicit single/double bonds to aromatic systems. Preserve record order "
    "and retained errors; the source batch is unchanged.")
#undef BV_TRANSFORM

constexpr auto kToSmilesWithParams =
    def<to_smiles_list_with_params>(
        "to_smiles_list_with_params",
        "Return ordered SMILES strings using explicit options and execution params.\nExisting failed records "
        "produce None; new writing errors raise\nBatchValidationError. Does not modify the source batch.",
        kOptionsParam, kQueryParam)
        .reports<BatchValidationError>();
constexpr auto kToSmiles =
    def<to_smiles_list>(
        "to_smiles_list",
        "Return SMILES strings in input order; defaults to canonical, isomeric SMILES.\n\nExisting failed "
        "records "
        "produce None; new writing errors raise\nBatchValidationError. The source batch is unchanged. "
        "SmilesWriteParams is accepted as\noptions and BatchQueryParams as params, or their fields as "
        "keywords, "
        "e.g.\nbatch.to_smiles_list(canonical=False, n_jobs=1). Omitted n_jobs uses the batch setting, or "
        "one "
        "worker if unset.")
        .runs(kToSmilesWithParams);
constexpr ParamInfo kWidth{"width", "Image width in pixels."};
constexpr ParamInfo kHeight{"height", "Image height in pixels."};
// One text for both SVG methods, so their documentation cannot drift apart.
constexpr const char* kSvgDoc =
    "Return SVG results in original input order; retained failed records produce None rather than shifting "
    "subsequent indices.";
constexpr auto kToSvgWithParams =
    def<to_svg_list_with_params>("to_svg_list_with_params", kSvgDoc, kWidth, kHeight, kQueryParam)
        .reports<BatchValidationError>();
constexpr auto kToSvg = def<to_svg_list>("to_svg_list", kSvgDoc, kWidth, kHeight).runs(kToSvgWithParams);
constexpr auto kBoundsWithParams =
    def<dg_bounds_matrix_list_with_params>("dg_bounds_matrix_list_with_params",
                                           "Return per-record distance-geometry bounds matrices in input "
                                           "order, preserving None slots for failed "
                                           "records. Uses the supplied configuration object.",
                                           kQueryParam)
        .reports<BatchValidationError>();
// Names the error type through reports(), because the function returns a bare PyObject* and its
// signature does not show what it can raise. to_svg_list above returns a BatchResult and is
// declared without it.
constexpr auto kBounds =
    def<dg_bounds_matrix_list>("dg_bounds_matrix_list",
                               "Return per-record distance-geometry bounds matrices in input "
                               "order, preserving None slots for failed records.")
        .runs(kBoundsWithParams)
        .reports<BatchValidationError>();

constexpr auto kMorganWithParams =
    def<fingerprint_morgan_list_with_params>(
        "fingerprint_morgan_list_with_params",
        "Return ordered Morgan fingerprints using explicit options and execution params.\nExisting failed "
        "records "
        "produce None; new calculation errors raise\nBatchValidationError. Does not modify the source batch.",
        kOptionsParam, kQueryParam)
        .reports<BatchValidationError>();
constexpr auto kMorgan =
    def<fingerprint_morgan_list>("fingerprint_morgan_list",
                                 "Return Morgan fingerprints in input order (default radius 3, 2048 "
                                 "bits).\nExisting failed records produce "
                                 "None; new calculation errors raise\nBatchValidationError. The source batch "
                                 "is unchanged. Omitted n_jobs "
                                 "uses the batch setting, or one worker if unset.")
        .runs(kMorganWithParams)
        .reports<BatchValidationError>();

constexpr ParamInfo kPath{"path", "The SDF file."};
// The third string is the default given for the argument. It has to agree with the C++ parameter:
// "None" goes with std::optional here, and "False" with Default<bool, false> in the progress
// setting of the SDF readers.
constexpr ParamInfo kErrorsOpt{"errors", "The error mode; None raises.", "None"};
constexpr ParamInfo kJobsOpt{"n_jobs", "The worker count; None is one worker.", "None"};
constexpr ParamInfo kReadParam{"read", "SDF read options."};
constexpr auto kReadSdfWithParams =
    def_static<read_sdf_with_params>(
        "read_sdf_with_params", "Read an SDF file into an ordered batch using the supplied read options.",
        kPath, kReadParam, kErrorsOpt, kJobsOpt, ParamInfo{"progress_bar", "Show a progress bar.", "False"})
        .reports<BatchValidationError>();
// Declared as a class method, although read_sdf has no parameter for the class. The entries start
// directly with the path, and the function builds a MoleculeBatch by name.
constexpr auto kReadSdf =
    def_classmethod<read_sdf>(
        "read_sdf", "Read an SDF file into an ordered batch using the selected error policy.", kPath,
        kErrorsOpt, kJobsOpt, ParamInfo{"progress_bar", "Show a progress bar.", "False"})
        .runs(kReadSdfWithParams)
        .reports<BatchValidationError>();
constexpr const char* kRecordsDoc =
    "Parse SDF record texts into an ordered batch using the selected error policy; retained parse failures "
    "keep "
    "their input slots.";
constexpr ParamInfo kMoleculeBatchText{"text", "SDF text holding one or more records."};
constexpr auto kFromSdfWithParams =
    def_static<from_sdf_records_with_params>("from_sdf_records_with_params",
                                             "Parse SDF record texts into an ordered batch using the "
                                             "selected error policy; retained parse failures keep "
                                             "their input slots. Uses the supplied configuration object.",
                                             kMoleculeBatchText, kReadParam, kErrorsOpt, kJobsOpt)
        .reports<BatchValidationError>();
constexpr auto kFromSdf = def_classmethod<from_sdf_records>("from_sdf_records", kRecordsDoc,
                                                            kMoleculeBatchText, kErrorsOpt, kJobsOpt)
                              .runs(kFromSdfWithParams)
                              .reports<BatchValidationError>();
// `mode` is listed without a default, in keeping with the plain ErrorModeArg of the function,
// which is not optional.
constexpr auto kFromDataset = def_static<from_dataset_indices>(
    "from_dataset_indices",
    "Read the specified indexed SDF records into a batch in the requested index order.",
    ParamInfo{"dataset", "An opened SdfDataset."}, ParamInfo{"indices", "Record indices, repeats allowed."},
    ParamInfo{"mode", "The error mode."});

constexpr const char* kSdfDoc =
    "Write SDF output to the supplied filesystem path/directory using the selected options. This writes "
    "files "
    "rather than returning serialized text. Return a report with success/failure counts and original input "
    "errors.";
constexpr const char* kSdfFilesDoc =
    "Write SDF FILES output to the supplied filesystem path/directory using the selected options. This "
    "writes files "
    "rather than returning serialized text. Return a report with success/failure counts and original input "
    "errors.";
constexpr const char* kImagesDoc =
    "Write IMAGES output to the supplied filesystem path/directory using the selected options. This writes "
    "files "
    "rather than returning serialized text. Return a report with success/failure counts and original input "
    "errors.";
constexpr ParamInfo kExportParams{"params", "Export settings."};
// Used by the _with_params exports and carries no default. The plain exports spell out their own
// report_path entry with "None" as default.
constexpr ParamInfo kReportPath{"report_path", "Where the count report goes, or None."};
constexpr auto kWriteSdfWithParams = def<write_sdf_with_params>(
    "write_sdf_with_params", kSdfDoc, ParamInfo{"path", "The SDF file."}, kExportParams, kReportPath);
constexpr auto kWriteSdf =
    def<write_sdf>("write_sdf", kSdfDoc, ParamInfo{"path", "The SDF file."},
                   ParamInfo{"format", "\"v2000\" or \"v3000\".", "None"}, kErrorsOpt, kJobsOpt,
                   ParamInfo{"report_path", "Where the count report goes.", "None"},
                   ParamInfo{"progress_bar", "Show a progress bar.", "None"})
        .runs(kWriteSdfWithParams)
        .reports<BatchValidationError>();
constexpr ParamInfo kFilenames{"filenames", "One optional name per record, or None."};
constexpr auto kWriteFilesWithParams =
    def<write_sdf_files_with_params>("write_sdf_files_with_params", kSdfFilesDoc,
                                     ParamInfo{"directory", "The output directory."}, kExportParams,
                                     kFilenames, kReportPath)
        .reports<BatchValidationError>();
// Here report_path comes before filenames, while write_sdf_files_with_params has filenames first.
// Each list matches its own C++ function, so reordering one without the other would attach names
// and defaults to the wrong parameters.
constexpr auto kWriteFiles =
    def<write_sdf_files>("write_sdf_files", kSdfFilesDoc, ParamInfo{"out_dir", "The output directory."},
                         ParamInfo{"format", "\"v2000\" or \"v3000\".", "None"}, kErrorsOpt, kJobsOpt,
                         ParamInfo{"report_path", "Where the count report goes.", "None"},
                         ParamInfo{"filenames", "One optional name per record.", "None"},
                         ParamInfo{"progress_bar", "Show a progress bar.", "None"})
        .runs(kWriteFilesWithParams)
        .reports<BatchValidationError>();
constexpr ParamInfo kDirectory{"directory", "The output directory."};
constexpr auto kWriteImagesWithParams =
    def<write_images_with_params>("write_images_with_params", kImagesDoc, kDirectory,
                                  ParamInfo{"options", "Image export settings."})
        .reports<BatchValidationError>();
constexpr auto kWriteImages =
    def<write_images>("write_images", kImagesDoc, kDirectory).runs(kWriteImagesWithParams);

// A declaration above becomes part of the class only through its entry in this table, so a new
// method needs both. The fingerprint list methods are not entered here; batch_methods() appends
// them.
constexpr MethodEntry kOwnBatchMethods[] = {method<kFromSmiles>(),
                                            method<kFromSmilesWithParams>(),
                                            method<kFromRecords>(),
                                            method<kGet>(),
                                            method<kRecords>(),
                                            method<kToList>(),
                                            method<kLen>(),
                                            method<kIsEmpty>(),
                                            method<kValidMask>(),
                                            method<kInvalidMask>(),
                                            method<kValidCount>(),
                                            method<kInvalidCount>(),
                                            method<kErrors>(),
                                            method<kParallelJobs>(),
                                            method<kProgressBar>(),
                                            method<kErrorMode>(),
                                            method<kWithParallelJobs>(),
                                            method<kWithProgressBar>(),
                                            method<kWithValidRecords>(),
                                            method<k_with_hydrogens>(),
                                            method<k_with_hydrogens_with_params>(),
                                            method<k_without_hydrogens>(),
                                            method<k_without_hydrogens_with_params>(),
                                            method<k_with_2d_coordinates>(),
                                            method<k_with_2d_coordinates_with_params>(),
                                            method<k_sanitize>(),
                                            method<k_sanitize_with_params>(),
                                            method<k_with_kekulized_bonds>(),
                                            method<k_with_kekulized_bonds_with_params>(),
                                            method<kToSmiles>(),
                                            method<kToSmilesWithParams>(),
                                            method<kToSvg>(),
                                            method<kToSvgWithParams>(),
                                            method<kBounds>(),
                                            method<kBoundsWithParams>(),
                                            method<kMorgan>(),
                                            method<kMorganWithParams>(),
                                            method<kReadSdf>(),
                                            method<kReadSdfWithParams>(),
                                            method<kFromSdf>(),
                                            method<kFromSdfWithParams>(),
                                            method<kFromDataset>(),
                                            method<kWriteSdf>(),
                                            method<kWriteSdfWithParams>(),
                                            method<kWriteFiles>(),
                                            method<kWriteFilesWithParams>(),
                                            method<kWriteImages>(),
                                            method<kWriteImagesWithParams>()};

// The same length function fills the mapping and the sequence slot, so both protocols report the
// same number. Subscripts go through the mapping slot, which receives the key as an object; that
// is how slices, masks and index lists reach batch_subscript. The array has no closing zero entry,
// which PyType_FromSpec expects, so it cannot be handed over as it stands.
const PyType_Slot kBatchSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&batch_repr)},
                                   {Py_mp_length, reinterpret_cast<void*>(&batch_length)},
                                   {Py_sq_length, reinterpret_cast<void*>(&batch_length)},
                                   {Py_mp_subscript, reinterpret_cast<void*>(&batch_subscript)},
                                   {Py_tp_iter, reinterpret_cast<void*>(&batch_iter)}};

constexpr auto kErrIndex =
    def<error_index>("index", "Original zero-based input record index; failed records retain their index.");
constexpr auto kErrOperation =
    def<error_operation>("operation", "Name of the operation that produced this error.");
constexpr auto kErrMessage = def<error_message>("message", "Human-readable failure description.");
constexpr auto kErrAsDict = def<error_as_dict>(
    "as_dict", "Return a fresh dictionary with an integer input index and string details.");
// The same rule as for the batch table: a declaration counts only once it is entered here. The
// repr is not a method entry and goes through the slots.
constexpr MethodEntry kErrorMethods[] = {method<kErrIndex>(), method<kErrOperation>(), method<kErrMessage>(),
                                         method<kErrAsDict>()};
const PyType_Slot kErrorSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&error_repr)}};

constexpr auto kReportTotal = def<report_total>("total", "Total number of processed items.");
constexpr auto kReportSuccess = def<report_success>("success", "Number of successfully processed items.");
constexpr auto kReportFailed = def<report_failed>("failed", "Number of failed items.");
constexpr auto kReportErrors = def<report_errors>(
    "errors", "Errors retained by this result, including original input positions when applicable.");
constexpr auto kReportWrite = def<report_write>(
    "write_report",
    "Write the source-defined count-only JSON/CSV report to a literal path.\nPath expansion is the "
    "caller's language-boundary responsibility.",
    ParamInfo{"path", "The report file."});
constexpr MethodEntry kReportMethods[] = {method<kReportTotal>(), method<kReportSuccess>(),
                                          method<kReportFailed>(), method<kReportErrors>(),
                                          method<kReportWrite>()};
const PyType_Slot kReportSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&report_repr)}};

// The class's methods: its own and the fingerprint lists'.
std::span<const MethodEntry> batch_methods() {
  // Built once, on the first call, and never changed afterwards. The returned span points into
  // this vector, so it has to be static: a local one would be gone when the function returns, and
  // later growth could move the entries. The first call comes from the initialiser of the class
  // spec below, so the fingerprint table must be filled by then.
  static const std::vector<MethodEntry> all = [] {
    std::vector<MethodEntry> v(std::begin(kOwnBatchMethods), std::end(kOwnBatchMethods));
    v.insert(v.end(), kBatchFingerprintMethods, kBatchFingerprintMethods + kBatchFingerprintMethodCount);
    return v;
  }();
  return all;
}

}  // namespace

}  // namespace brevantis::py::batch_py

namespace brevantis::py {

using batch_py::BatchQueryParamsPayload;

ClassSlot Class<operations::MoleculeBatch>::slot;
// The lambda is called on the spot, so `feature` can be set after class_spec has run while the
// finished object stays const.
const ClassSpec Class<operations::MoleculeBatch>::spec = [] {
  ClassSpec spec = class_spec<operations::MoleculeBatch>(
      "Ordered collection of molecule records and per-input errors.\n\nFailed input slots retain their "
      "indices. "
      "Chemical operations preserve input order;\nwith_valid_records() explicitly compacts valid entries. "
      "Execution "
      "defaults to one\nworker, and can be configured independently of chemical parameters.",
      batch_py::batch_methods(), {}, {}, batch_py::kBatchSlots);
  // All three classes described here carry the same feature name; a change to one belongs in the
  // other two as well.
  spec.feature = "cap-batch";
  return spec;
}();

ClassSlot Class<::brevantis::batch::BatchRecordError>::slot;
const ClassSpec Class<::brevantis::batch::BatchRecordError>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::batch::BatchRecordError>(
      "Failure for one batch input, identified by its original index and operation name.",
      batch_py::kErrorMethods, {}, {}, batch_py::kErrorSlots);
  // Set for the error and report classes but not for MoleculeBatch, which keeps the role that
  // class_spec gave it. Neither of the two has a constructor-like static method in its table;
  // their instances come from batch calls.
  spec.role = ClassRole::Result;
  spec.feature = "cap-batch";
  return spec;
}();

ClassSlot Class<::brevantis::batch::BatchExportReport>::slot;
const ClassSpec Class<::brevantis::batch::BatchExportReport>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::batch::BatchExportReport>(
      "Batch file-export counts and per-input errors. Failed writes remain visible in the report.",
      batch_py::kReportMethods, {}, {}, batch_py::kReportSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-batch";
  return spec;
}();

// Adds only the settings classes. MoleculeBatch, BatchError and the export report are described
// above but not added by this function. The result of add_classes is passed on unchanged, so the
// caller has to check it.
int register_batch_params(PyObject* module) {
  return add_classes<operations::BatchExportParams, operations::BatchParams,
                     batch_py::BatchQueryParamsPayload, operations::BatchImageParams>(module);
}

}  // namespace brevantis::py
