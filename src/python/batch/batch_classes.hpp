#pragma once

// The bound batch classes and the conversions the batch interface shares.

#include <memory>
#include <optional>

#include "batch/error_mode.hpp"
#include "batch/export_files.hpp"
#include "fingerprints/values.hpp"
#include "operations/batch/molecule_batch.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py::batch_py {

// The settings of the per-record queries as Python holds them: the progress
// callable stays a Python object until a call wraps it.
struct BatchQueryParamsPayload {
  std::optional<uint64_t> n_jobs;
  std::optional<bool> progress_bar;
  std::shared_ptr<PyObject> progress_callback;
};

// A counted reference released under the interpreter lock, from any thread.
std::shared_ptr<PyObject> hold(PyObject* o);

// The mode from a member, its integer code or its text in any letter case;
// nullopt with an exception set.
std::optional<::brevantis::batch::BatchErrorMode> parse_batch_error_mode(PyObject* value);
// The Python member of a mode (a new reference), None for unset.
PyObject* batch_error_mode_to_py(std::optional<::brevantis::batch::BatchErrorMode> mode);

// None, or a sequence (not a text) of texts and None; false with an
// exception set.
bool store_filenames_arg(PyObject* value, std::optional<::brevantis::batch::FileNames>& out);

// The fingerprint-list methods of MoleculeBatch beyond Morgan, and the
// FingerprintBatch of dense rows (fingerprint_batch.cpp).
extern const MethodEntry kBatchFingerprintMethods[];
extern const size_t kBatchFingerprintMethodCount;
PyObject* fingerprint_batch_of(operations::QueryRows<::brevantis::fingerprints::Fingerprint> rows);
// The Fingerprint object of one row, and the FingerprintBatch of row objects
// made so (no object for an empty row).
PyObject* fingerprint_object(::brevantis::fingerprints::Fingerprint fingerprint);
PyObject* fingerprint_batch_of_objects(std::vector<Ref> rows);
// The fingerprints of a batch, one optional fingerprint per record.
struct FingerprintBatchValue;

// A required error-mode argument.
struct ErrorModeArg {
  ::brevantis::batch::BatchErrorMode mode = ::brevantis::batch::BatchErrorMode::Strict;
};

// An error-mode argument read only after the method's other arguments: the
// object as given, borrowed for the call, for `parse_batch_error_mode`.
struct LateErrorModeArg {
  PyObject* object = nullptr;
};

// A `str`, or an object whose os.fspath is a `str`.
struct PathText {
  std::string text;
};

}  // namespace brevantis::py::batch_py

namespace brevantis::py {

BV_PY_CLASS(operations::MoleculeBatch, "MoleculeBatch", Plain);
BV_PY_CLASS(::brevantis::batch::BatchRecordError, "BatchError", Plain);
BV_PY_CLASS(::brevantis::batch::BatchExportReport, "BatchExportReport", Plain);
BV_PY_CLASS(operations::BatchParams, "BatchParams", WithDict);
BV_PY_CLASS(batch_py::BatchQueryParamsPayload, "BatchQueryParams", WithDict);
BV_PY_CLASS(operations::BatchExportParams, "BatchExportParams", WithDict);
BV_PY_CLASS(operations::BatchImageParams, "BatchImageParams", WithDict);
BV_PY_CLASS(batch_py::FingerprintBatchValue, "FingerprintBatch", Plain);

template <>
struct Arg<batch_py::ErrorModeArg> {
  using holder = batch_py::ErrorModeArg;
  static constexpr const char* type_text = "typing.Union[BatchErrorMode, builtins.int, builtins.str]";
  static bool convert(PyObject* o, holder& out) {
    auto mode = batch_py::parse_batch_error_mode(o);
    if (!mode) return false;
    out.mode = *mode;
    return true;
  }
  static batch_py::ErrorModeArg get(holder& h) { return h; }
};

// A MoleculeBatch object a method made itself (a new reference), or nullptr
// with the exception set: the result of a method that raises some errors of
// its own before it runs the batch operation.
struct MadeBatch {
  PyObject* object = nullptr;
};
inline PyObject* to_py(MadeBatch made) { return made.object; }

template <>
struct ResultType<MadeBatch> : ResultType<operations::MoleculeBatch> {};
template <>
struct ResultFacts<MadeBatch> {
  static constexpr const char* error_type = nullptr;
  static constexpr bool module_object = true;
};

template <>
struct Arg<batch_py::LateErrorModeArg> {
  using holder = batch_py::LateErrorModeArg;
  static constexpr const char* type_text = Arg<batch_py::ErrorModeArg>::type_text;
  static bool convert(PyObject* o, holder& out) {
    out.object = o;
    return true;
  }
  static batch_py::LateErrorModeArg get(holder& h) { return h; }
};

template <>
struct Arg<batch_py::PathText> {
  using holder = batch_py::PathText;
  static constexpr const char* type_text = "typing.Union[builtins.str, os.PathLike]";
  static bool convert(PyObject* o, holder& out);
  static batch_py::PathText get(holder& h) { return std::move(h); }
};

}  // namespace brevantis::py
