// SDF files from Python: the indexed dataset with its record iterator,
// batch iterator and metadata rows; the forward record stream and the
// streaming reader with their batch iterator.

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "batch/error_mode.hpp"
#include "batch/shared_error.hpp"
#include "formats/files/files.hpp"
#include "operations/batch/sdf_batch_iterator.hpp"
#include "operations/formats/sdf_dataset.hpp"
#include "python/batch/batch_classes.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/reading_args.hpp"

namespace brevantis::py {

namespace formats {
// An iterator over a dataset's records; it shares the dataset's index.
struct SdfDatasetIterator {
  // Held by value, so the iterator does not depend on the Python dataset object it came from
  // staying alive.
  operations::SdfDataset dataset;
  // The index of the next record to read. Iteration is over once it equals the dataset's size.
  uint64_t position = 0;
};
// The stream as Python holds it; empty once handed to a batch iterator.
struct SdfStreamHandle {
  // Code that reads the stream goes through live_stream first, because dereferencing an empty
  // optional is undefined behaviour.
  std::optional<::brevantis::formats::sdf::SdfRecordStream> stream;
};
// A path and reading options; each batch iterator opens the file afresh.
struct SdfReader {
  // Stored after home expansion, so it can differ from the text the caller passed.
  std::string path;
  ::brevantis::formats::mol_read::SdfReadParams params;
};
// A filesystem path: a `str`, or an object whose `__fspath__` gives one.
struct FsPath {
  // A type of its own lets the Arg specialisation below apply to chosen parameters only. Functions
  // that take std::string_view, such as stream_open, keep the ordinary string conversion.
  std::string text;
};
}  // namespace formats

// The static slot and spec members of these classes are defined at the end of the file, because
// the specs refer to the method and slot tables built in between.
BV_PY_CLASS(operations::SdfDataset, "SdfDataset", Plain);
BV_PY_CLASS(formats::SdfDatasetIterator, "SdfDatasetIterator", Plain);
BV_PY_CLASS(operations::SdfRecordMetadata, "SdfRecordMetadata", Plain);
BV_PY_CLASS(formats::SdfStreamHandle, "SdfRecordStream", Plain);
BV_PY_CLASS(operations::SdfBatchIterator, "SdfBatchIterator", Plain);
BV_PY_CLASS(formats::SdfReader, "SdfReader", Plain);
BV_PY_CLASS(operations::SdfReaderBatchIterator, "SdfReaderBatchIterator", Plain);
// Bound with the MOL and SDF reading methods.
BV_PY_CLASS(::brevantis::formats::mol_read::SdfReadParams, "SdfReadParams", WithDict);
BV_PY_CLASS(operations::SdfRecord, "SdfRecord", Plain);

// Conversion runs in two steps: convert checks the Python object and fills the holder, then get
// turns the holder into the FsPath the bound function receives.
template <>
struct Arg<formats::FsPath> {
  using holder = std::string;
  static constexpr const char* type_text = "typing.Union[builtins.str, os.PathLike[builtins.str]]";
  // False means that a Python exception is pending, whichever step refused the object.
  static bool convert(PyObject* o, holder& out) {
    // PyOS_FSPath hands bytes back unchanged and without error, so a bytes argument is turned away
    // before that call.
    if (PyBytes_Check(o)) return not_instance(o, "str");
    Ref path(PyOS_FSPath(o));
    if (!path) return false;
    // Catches the other way to bytes: an object whose __fspath__ returns them. The error is given
    // the returned value, not the object passed in.
    if (!PyUnicode_Check(path.get())) return not_instance(path.get(), "str");
    return Arg<std::string>::convert(path.get(), out);
  }
  // Moves the text out of the holder, so it is good for one call per converted argument.
  static formats::FsPath get(holder& h) { return {std::move(h)}; }
};

namespace formats {
namespace {

using operations::SdfDataset;
using operations::SdfRecordMetadata;
using ReadParams = ::brevantis::formats::mol_read::SdfReadParams;
using ::brevantis::batch::BatchErrorMode;
using ::brevantis::batch::BatchValidationError;
using ::brevantis::formats::sdf::SdfRecordStream;
using operations::MoleculeBatch;
using operations::SdfBatchIterator;
using operations::SdfReaderBatchIterator;

// Returns a null pointer so that a function returning PyObject* can set the error and leave in one
// statement.
PyObject* raise(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  return nullptr;
}

// ---- SdfDataset ----

std::expected<SdfDataset, operations::MolecularIoError> dataset_open_with_params(FsPath path,
                                                                                 const ReadParams& params) {
  // A failure travels back as the error value of std::expected; no Python exception is set at this
  // level.
  return SdfDataset::open_with_params(path.text, params);
}

// `index` and `build` name how an index would be kept; every accepted value
// builds the same in-memory index.
PyObject* dataset_open(FsPath path, PyObject* index, PyObject* build) {
  // Both keyword checks run before the file is touched, so a bad keyword is reported even when the
  // path does not exist. With both wrong, build is the one reported.
  if (build != Py_None) {
    if (!PyUnicode_Check(build)) {
      not_instance(build, "str");
      return nullptr;
    }
    // The characters belong to the str object, so the view made from them must not outlive the
    // argument. The pointer is null, with an exception set, for text that has no UTF-8 form, such
    // as a lone surrogate.
    const char* b = PyUnicode_AsUTF8(build);
    if (b == nullptr) return nullptr;
    const std::string_view mode(b);
    if (mode != "auto" && mode != "never" && mode != "always") {
      return raise(PyExc_ValueError, "unsupported build mode, expected one of: auto, always, never");
    }
  }
  if (index != Py_None && PyUnicode_Check(index)) {
    const char* i = PyUnicode_AsUTF8(index);
    if (i == nullptr) return nullptr;
    const std::string_view mode(i);
    // Any other string counts as a request for an index kept on disk, hence NotImplementedError
    // here where an unknown build mode gives ValueError.
    if (mode != "auto" && mode != "memory") {
      return raise(
          PyExc_NotImplementedError,
          "persistent SDF sidecar indexes are not implemented yet; use index='auto', index='memory', "
          "or None");
    }
  }
  // Uses the same call as open_with_params with default reading options, so the two differ only in
  // the keyword checks above.
  return to_py(SdfDataset::open_with_params(path.text, ReadParams{}));
}

uint64_t dataset_len(const SdfDataset& self) { return self.size(); }
bool dataset_is_empty(const SdfDataset& self) { return self.size() == 0; }
// The index is unsigned and goes straight to the dataset. Counting from the end with negative
// numbers is offered by subscripting and metadata(), which go through resolve_index.
auto dataset_record(const SdfDataset& self, uint64_t index) { return self.record(index); }
auto dataset_record_with_params(const SdfDataset& self, uint64_t index, const ReadParams& params) {
  return self.record_with_params(index, params);
}
auto dataset_record_text(const SdfDataset& self, uint64_t index) { return self.record_text(index); }
// Each call copies the dataset handle and starts at 0, so two iterators over one dataset advance
// independently.
SdfDatasetIterator dataset_iter(const SdfDataset& self) { return {self, 0}; }
PyObject* dataset_path(const SdfDataset& self) {
  // With "replace", bytes that are not valid UTF-8 become U+FFFD instead of raising. For such a
  // path the returned text no longer names the file exactly.
  return PyUnicode_DecodeUTF8(self.path().data(), static_cast<Py_ssize_t>(self.path().size()), "replace");
}

// A negative index counts from the end; none when out of range.
std::optional<uint64_t> resolve_index(int64_t index, uint64_t count) {
  // With 5 records, -2 becomes 3 and is accepted, -6 becomes -1 and is refused, and 5 is refused
  // unchanged. With no records every index is refused.
  if (index < 0) index += static_cast<int64_t>(count);
  if (index < 0 || static_cast<uint64_t>(index) >= count) return std::nullopt;
  return static_cast<uint64_t>(index);
}

PyObject* dataset_metadata(const SdfDataset& self, int64_t index) {
  const std::optional<uint64_t> row = resolve_index(index, self.size());
  if (!row) return raise(PyExc_IndexError, "SdfDataset index out of range");
  // Answers from the row table alone; the record is not requested through record() as it is for a
  // subscript.
  return to_py(self.rows()[*row]);
}

// The records at `indices` as one batch; any failed record fails it.
PyObject* batch_of(const SdfDataset& self, const std::vector<uint64_t>& indices) {
  // The indices must already be resolved to positions below size(). They are handed on in the
  // given order, with any repeats and even when the list is empty.
  return to_py(MoleculeBatch::from_dataset_indices(self, indices, BatchErrorMode::Strict));
}

// The error mode of an `errors`-like argument: None is raise.
std::optional<BatchErrorMode> error_mode_arg(PyObject* value, const char* name) {
  // Handled before the parser so that leaving the argument out and passing None mean the same
  // thing.
  if (value == Py_None) return BatchErrorMode::Strict;
  auto mode = batch_py::parse_batch_error_mode(value);
  // An empty result tells the caller that a Python exception is pending and that it must return
  // nullptr at once. The note adds which argument was at fault, since the parser sees only the
  // value.
  if (!mode) add_processing_note(name);
  return mode;
}

PyObject* dataset_batches(const SdfDataset& self, Default<uint64_t, 1024> size, PyObject* indices,
                          PyObject* errors, std::optional<uint64_t> n_jobs,
                          Default<bool, false> progress_bar) {
  // The arguments are checked one by one and the first bad one is reported, before any iterator is
  // built.
  if (size.value == 0) return raise(PyExc_ValueError, "size must be >= 1");
  if (indices != Py_None) {
    return raise(PyExc_NotImplementedError, "indices=... for SdfDataset.batches() is not implemented yet");
  }
  const std::optional<BatchErrorMode> mode = error_mode_arg(errors, "errors");
  if (!mode) return nullptr;
  // An empty optional never equals a contained value, so None passes this test and only an
  // explicit 0 is refused.
  if (n_jobs == uint64_t{0}) return raise(PyExc_ValueError, "n_jobs must be >= 1");
  return to_py(SdfBatchIterator(self, size.value, *mode, n_jobs, progress_bar.value));
}

#define BV_DOC_OPEN \
  "Open and index an SDF file for random record access; individual records are parsed when requested."
#define BV_DOC_RECORD "Parse and return the SDF record at the specified zero-based index."
// The leading space matters: adjacent string literals are joined as they stand, and this sentence
// follows another one.
#define BV_DOC_PARAMS " Uses the supplied configuration object."
constexpr ParamInfo kIndex{"index", "The record's zero-based position in the file."};

constexpr auto kOpenWithParams = def_static<dataset_open_with_params>(
    "open_with_params", BV_DOC_OPEN BV_DOC_PARAMS, kPathArg, kReadParamsArg);
constexpr auto kLen = def<dataset_len>("len", "Return the number of stored entries.");
constexpr auto kIsEmpty = def<dataset_is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr auto kRecord = def<dataset_record>("record", BV_DOC_RECORD, kIndex);
constexpr auto kRecordWithParams = def<dataset_record_with_params>(
    "record_with_params", BV_DOC_RECORD BV_DOC_PARAMS, kIndex, kReadParamsArg);
constexpr auto kRecordText =
    def<dataset_record_text>("record_text", "Return the unparsed text of the specified SDF record.", kIndex);
constexpr auto kIter = def<dataset_iter>("iter", "Return an iterator over entries in stored order.");
// dataset_open returns a bare PyObject*, so its signature does not show the error type that
// dataset_open_with_params carries in std::expected. It is named here through reports instead.
constexpr auto kOpen =
    def_classmethod<dataset_open>(
        "open", BV_DOC_OPEN, kPathArg,
        ParamInfo{"index", "How the index is kept: None, \"auto\" or \"memory\".", "None"},
        ParamInfo{"build", "When the index is built: None, \"auto\", \"never\" or \"always\".", "None"})
        .reports<operations::MolecularIoError>();
constexpr auto kPathMethod = def<dataset_path>("path", "Return the source filesystem path.");
constexpr auto kMetadata =
    def<dataset_metadata>("metadata", "Experimental, crystallographic and bibliographic metadata.",
                          ParamInfo{"index", "The record's position; negative values count from the end."});

// The default texts repeat values fixed in the signature of dataset_batches, such as 1024 in
// Default<uint64_t, 1024>. A change to one has to be made in the other.
constexpr auto kBatches = def<dataset_batches>(
    "batches", "Return an iterator that reads records in bounded batches.",
    ParamInfo{"size", "Records per batch, at least 1.", "1024"},
    ParamInfo{"indices", "Must be None: chosen records are not read in batches yet.", "None"},
    ParamInfo{"errors", "The error mode: \"raise\" (None) or \"keep\".", "None"},
    ParamInfo{"n_jobs", "The worker count each batch carries; None is the batch default.", "None"},
    ParamInfo{"progress_bar", "Show progress over the dataset's records.", "False"});

constexpr MethodEntry kDatasetMethods[] = {
    method<kOpenWithParams>(),   method<kLen>(),        method<kIsEmpty>(), method<kRecord>(),
    method<kRecordWithParams>(), method<kRecordText>(), method<kIter>(),    method<kOpen>(),
    method<kPathMethod>(),       method<kMetadata>(),   method<kBatches>(),
};

// Type slots receive the raw Python object, so the slot functions unwrap it themselves instead of
// getting a typed reference as the bound methods do.
Py_ssize_t dataset_length(PyObject* self) {
  auto* obj = as_native<SdfDataset>(self);
  return static_cast<Py_ssize_t>(obj->value.size());
}

// The key is tried as a bool, an integer, a slice and then a sequence, in that order. An integer
// gives a single record; the other accepted forms give a batch, even when they select one row.
PyObject* dataset_subscript(PyObject* self, PyObject* key) {
  auto* obj = as_native<SdfDataset>(self);
  // bool is a subclass of int in Python, so without this test ds[True] would go on to the integer
  // branch and return record 1.
  if (PyBool_Check(key)) {
    return raise(PyExc_TypeError,
                 "SdfDataset scalar boolean indices are not supported; use an integer index, slice, integer "
                 "list, or boolean mask sequence");
  }
  if (PyIndex_Check(key)) {
    const long long value = PyLong_AsLongLong(key);
    // -1 is both a valid key and the failure value of PyLong_AsLongLong, so only a pending
    // exception tells them apart. For 5 records, ds[-1] passes here and resolves to 4.
    if (!(value == -1 && PyErr_Occurred())) {
      const std::optional<uint64_t> row = resolve_index(value, obj->value.size());
      if (!row) return raise(PyExc_IndexError, "SdfDataset index out of range");
      return to_py(obj->value.record(*row));
    }
    // Some sequence types, NumPy arrays among them, fill the index slot and still refuse the
    // conversion. The error is dropped so that such a key can be tried as a sequence, and because
    // further API calls should not run with an exception pending.
    PyErr_Clear();
  }
  const uint64_t count = obj->value.size();
  std::vector<uint64_t> indices;
  if (PySlice_Check(key)) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    // Fails with ValueError for a step of zero, so the step is nonzero from here on.
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    // Clips the bounds to the dataset and counts the rows. For 10 records, [8:2:-2] gives start 8
    // and n = 3, and so rows 8, 6 and 4; [7:100] gives rows 7, 8 and 9.
    const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(count), &start, &stop, step);
    indices.reserve(static_cast<size_t>(n));
    // The sum is done in signed arithmetic, which a negative step needs. The clipped bounds keep
    // each result within the dataset, so the cast to unsigned loses nothing.
    for (Py_ssize_t k = 0; k < n; ++k) indices.push_back(static_cast<uint64_t>(start + k * step));
    return batch_of(obj->value, indices);
  }
  // str and bytes pass PySequence_Check, so they are named explicitly; otherwise a text key would
  // be taken apart into its characters.
  if (PyUnicode_Check(key) || PyBytes_Check(key) || !PySequence_Check(key)) {
    not_instance(key, "int");
    return nullptr;
  }
  // Gives the list or tuple itself, or a new list made from another sequence. The items read below
  // are borrowed from it, so this reference has to live as long as the loops.
  Ref items(PySequence_Fast(key, "SdfDataset indices must be a sequence"));
  if (!items) return nullptr;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  // A mask is a non-empty sequence made up of bools only. An empty list is therefore an empty
  // choice of indices, and is not measured against the dataset's length.
  bool mask = n > 0;
  for (Py_ssize_t k = 0; k < n && mask; ++k) mask = PyBool_Check(PySequence_Fast_GET_ITEM(items.get(), k));
  if (mask) {
    // The mask needs one flag per record: 3 flags for 5 records is an error, with no padding or
    // cutting.
    if (static_cast<uint64_t>(n) != count) {
      PyErr_Format(PyExc_IndexError, "boolean mask length %zd does not match SdfDataset length %llu", n,
                   static_cast<unsigned long long>(count));
      return nullptr;
    }
    for (Py_ssize_t k = 0; k < n; ++k) {
      // Comparing with the singleton is enough, as the scan above found every item to be a bool.
      // [True, False, True] selects rows 0 and 2.
      if (PySequence_Fast_GET_ITEM(items.get(), k) == Py_True) indices.push_back(static_cast<uint64_t>(k));
    }
    return batch_of(obj->value, indices);
  }
  indices.reserve(static_cast<size_t>(n));
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), k);
    // A list of bools alone was handled as a mask, so a bool found here stands beside some other
    // value. Without the test, True in [True, 4] would be read as index 1.
    if (PyBool_Check(item))
      return raise(PyExc_TypeError, "SdfDataset index lists must not mix bool and int values");
    // Accepts anything with __index__, such as NumPy integers, and raises TypeError for floats, so
    // 1.0 is not quietly rounded to a row.
    Ref number(PyNumber_Index(item));
    if (!number) return nullptr;
    const long long value = PyLong_AsLongLong(number.get());
    // Unlike the scalar case, the error is kept: an integer too large for long long leaves here as
    // OverflowError.
    if (value == -1 && PyErr_Occurred()) return nullptr;
    const std::optional<uint64_t> row = resolve_index(value, count);
    if (!row) return raise(PyExc_IndexError, "SdfDataset index out of range");
    // Order and repeats are kept: for 5 records, [3, -5, 3] becomes 3, 0, 3. The whole list is
    // resolved before the batch is built, so a bad index fails before any record is asked for.
    indices.push_back(*row);
  }
  return batch_of(obj->value, indices);
}

// Serves iter(ds) and for loops, and makes the same fresh iterator as the iter() method.
PyObject* dataset_tp_iter(PyObject* self) {
  return wrap(SdfDatasetIterator{as_native<SdfDataset>(self)->value, 0});
}

// The length function fills both the mapping and the sequence slot, while subscripting goes
// through the mapping slot, which is the one that can receive slices and lists.
const PyType_Slot kDatasetSlots[] = {
    {Py_mp_length, reinterpret_cast<void*>(&dataset_length)},
    {Py_sq_length, reinterpret_cast<void*>(&dataset_length)},
    {Py_mp_subscript, reinterpret_cast<void*>(&dataset_subscript)},
    {Py_tp_iter, reinterpret_cast<void*>(&dataset_tp_iter)},
};

// ---- SdfDatasetIterator ----

uint64_t iterator_length_hint(const SdfDatasetIterator& self) {
  const uint64_t count = self.dataset.size();
  // The comparison keeps the unsigned subtraction from wrapping round. With 10 records and
  // position 4 the hint is 6; at the end it is 0.
  return self.position < count ? count - self.position : 0;
}
// Python looks this method up by name, for example when list() reserves space, so the spelling
// must stay as it is.
constexpr auto kLengthHint = def<iterator_length_hint>("__length_hint__", "");
constexpr MethodEntry kIteratorMethods[] = {method<kLengthHint>()};

// An iterator is its own iterator. tp_iter must return an owned reference, hence Py_NewRef; the
// function never looks at the value, so all the iterator types here share it.
PyObject* iter_self(PyObject* self) { return Py_NewRef(self); }

PyObject* iterator_next(PyObject* self) {
  auto* obj = as_native<SdfDatasetIterator>(self);
  BorrowGuard guard;
  // The position is about to change, so exclusive access is taken first and given up when guard
  // leaves scope. If it is refused, the call ends before the position is touched.
  if (!guard.acquire_exclusive(obj->borrow)) return nullptr;
  SdfDatasetIterator& it = obj->value;
  // A null return with no exception set is how tp_iternext signals the end. The position stays
  // where it is, so further calls keep ending in the same way.
  if (it.position >= it.dataset.size()) return nullptr;
  // A failed record is passed all the same: the next call reads the one after.
  const uint64_t index = it.position++;
  return to_py(it.dataset.record(index));
}

const PyType_Slot kIteratorSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&iter_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(&iterator_next)},
};

// ---- SdfRecordMetadata ----

uint64_t meta_index(const SdfRecordMetadata& self) { return self.index; }
uint64_t meta_byte_offset(const SdfRecordMetadata& self) { return self.byte_offset; }
uint64_t meta_byte_len(const SdfRecordMetadata& self) { return self.byte_len; }
// Builds a half-open pair from a start and a length: 120 and 80 give (120, 200). The casts are
// needed because "K" reads exactly an unsigned long long from the variable arguments.
PyObject* range(uint64_t start, uint64_t length) {
  return Py_BuildValue("(KK)", static_cast<unsigned long long>(start),
                       static_cast<unsigned long long>(start + length));
}
PyObject* meta_byte_range(const SdfRecordMetadata& self) { return range(self.byte_offset, self.byte_len); }
// Lines are stored as a first line and a count, just as bytes are an offset and a length, so the
// same helper fits both.
PyObject* meta_line_range(const SdfRecordMetadata& self) { return range(self.line_offset, self.line_count); }
// An empty optional stands for a record without a stored title, which is kept distinct from an
// empty string.
std::optional<std::string> meta_title(const SdfRecordMetadata& self) { return self.title; }

constexpr auto kMetaIndex =
    def<meta_index>("index", "Original zero-based input record index; failed records retain their index.");
constexpr auto kMetaByteOffset =
    def<meta_byte_offset>("byte_offset", "Byte offset of the record in its source file.");
constexpr auto kMetaByteLen = def<meta_byte_len>("byte_len", "Length of the source record in bytes.");
constexpr auto kMetaByteRange =
    def<meta_byte_range>("byte_range", "Byte range occupied by the source record.");
constexpr auto kMetaLineRange =
    def<meta_line_range>("line_range", "Line range occupied by the source record.");
constexpr auto kMetaTitle = def<meta_title>("title", "Title recorded in the source header.");
constexpr MethodEntry kMetadataMethods[] = {method<kMetaIndex>(),     method<kMetaByteOffset>(),
                                            method<kMetaByteLen>(),   method<kMetaByteRange>(),
                                            method<kMetaLineRange>(), method<kMetaTitle>()};

// ---- SdfRecordStream ----

std::expected<SdfStreamHandle, operations::MolecularIoError> stream_open_with_params(
    std::string_view path, const ReadParams& params) {
  auto stream = SdfRecordStream::open_with_params(path, params);
  // File errors are turned into MolecularIoError, the type the dataset functions also return, so
  // both ways of opening a file report failure alike.
  if (!stream) return std::unexpected(operations::io_error_from_file_error(std::move(stream).error()));
  return SdfStreamHandle{std::move(*stream)};
}
// The empty braces give default reading options, which keeps the opening and error handling in one
// place.
auto stream_open(std::string_view path) { return stream_open_with_params(path, {}); }

constexpr const char* kTransferred = "SDF stream has been transferred to a batch iterator";

// The stream a handle still holds; nullptr with RuntimeError once it was
// handed over.
template <class Handle>
auto* live_stream(Handle& self) {
  // Handle is deduced with its constness, so a const handle yields a pointer to a const stream and
  // a mutable one a stream that can be read forward.
  if (!self.stream) {
    PyErr_SetString(PyExc_RuntimeError, kTransferred);
    // Both returns must deduce to the same pointer type, which a bare nullptr would not do. The
    // decltype names that type without evaluating the empty optional.
    return decltype(&*self.stream){nullptr};
  }
  return &*self.stream;
}

// A reading of the stream, or the transfer's RuntimeError.
template <class F>
PyObject* with_stream(const SdfStreamHandle& self, F read) {
  // The handle is const here, so the callback can only look at the stream and cannot move it on.
  const SdfRecordStream* stream = live_stream(self);
  if (stream == nullptr) return nullptr;
  return to_py(read(*stream));
}

PyObject* stream_next_record(SdfStreamHandle& self) {
  SdfRecordStream* stream = live_stream(self);
  if (stream == nullptr) return nullptr;
  // The end of input comes back as an empty optional inside a successful result, and so reaches
  // Python as None. stream_tp_next turns the same result into the end of iteration.
  return to_py(operations::next_stream_record(*stream));
}
PyObject* stream_is_end(const SdfStreamHandle& self) {
  return with_stream(self, [](const SdfRecordStream& s) { return s.is_end(); });
}
PyObject* stream_records(const SdfStreamHandle& self) {
  return with_stream(self, [](const SdfRecordStream& s) { return s.records_consumed(); });
}
PyObject* stream_bytes(const SdfStreamHandle& self) {
  return with_stream(self, [](const SdfRecordStream& s) { return s.bytes_consumed(); });
}
PyObject* stream_lines(const SdfStreamHandle& self) {
  return with_stream(self, [](const SdfRecordStream& s) { return s.lines_consumed(); });
}

PyObject* raise_batch(BatchValidationError error) { return raise_error(error); }

// Hands the stream over to a batch iterator. The handle is emptied before
// the size and job count are checked, so a refused call still closes the
// file and leaves the handle transferred.
PyObject* stream_batches(SdfStreamHandle& self, uint64_t size, PyObject* mode,
                         std::optional<uint64_t> n_jobs) {
  // Parsed while the handle is still untouched, so a bad mode leaves the stream usable, unlike a
  // bad size or job count. The mode is required here: None is not mapped to raise as
  // error_mode_arg does.
  const std::optional<BatchErrorMode> errors = batch_py::parse_batch_error_mode(mode);
  if (!errors) {
    add_processing_note("mode");
    return nullptr;
  }
  // A second call to batches() ends here, with the same message the reading methods give.
  if (!self.stream) return raise(PyExc_RuntimeError, kTransferred);
  SdfRecordStream stream = std::move(*self.stream);
  // Moving from an optional's value leaves the optional engaged, so without the reset live_stream
  // would hand out a moved-from stream instead of raising.
  self.stream.reset();
  // On this return and the next, the local stream is destroyed, and with it the last hold on the
  // reading position.
  if (size == 0) return raise_batch(::brevantis::batch::single_error("size", "size must be >= 1"));
  if (n_jobs == uint64_t{0}) {
    return raise_batch(
        ::brevantis::batch::single_error("n_jobs", std::string(::brevantis::batch::kZeroJobs)));
  }
  return to_py(SdfReaderBatchIterator(std::move(stream), size, *errors, n_jobs));
}

#define BV_DOC_STREAM_OPEN \
  "Open the input SDF path for indexed or streaming access; does not interpret a text block as a path."
// Separate from kPathArg because the stream functions take std::string_view rather than FsPath, so
// a pathlib.Path is not converted for them.
constexpr ParamInfo kStreamPath{"path", "The file's path (a str); a leading ~ is the home directory."};
constexpr auto kStreamOpen = def_static<stream_open>("open", BV_DOC_STREAM_OPEN, kStreamPath);
constexpr auto kStreamOpenWithParams = def_static<stream_open_with_params>(
    "open_with_params", BV_DOC_STREAM_OPEN BV_DOC_PARAMS, kStreamPath, kReadParamsArg);
constexpr auto kStreamNext = def<stream_next_record>(
    "next_record", "Read the next SDF record, or None at end of input; malformed input remains an error.");
constexpr auto kStreamIsEnd =
    def<stream_is_end>("is_end", "Return whether the SDF stream has reached end of input.");
constexpr auto kStreamRecords =
    def<stream_records>("records_consumed", "Number of records consumed from this stream.");
constexpr auto kStreamBytes =
    def<stream_bytes>("bytes_consumed", "Number of source bytes consumed from this stream.");
constexpr auto kStreamLines =
    def<stream_lines>("lines_consumed", "Number of source lines consumed from this stream.");
// No parameter here has a default, in contrast to batches() on the dataset and the reader, so a
// caller has to pass size, mode and n_jobs.
constexpr auto kStreamBatches =
    def<stream_batches>("batches", "Return an iterator that reads records in bounded batches.",
                        ParamInfo{"size", "Records per batch, at least 1."},
                        ParamInfo{"mode", "The error mode: \"raise\" or \"keep\"."},
                        ParamInfo{"n_jobs", "The worker count each batch carries, or None."})
        .reports<BatchValidationError>();
constexpr MethodEntry kStreamMethods[] = {method<kStreamOpen>(),    method<kStreamOpenWithParams>(),
                                          method<kStreamNext>(),    method<kStreamIsEnd>(),
                                          method<kStreamRecords>(), method<kStreamBytes>(),
                                          method<kStreamLines>(),   method<kStreamBatches>()};

PyObject* stream_tp_next(PyObject* self) {
  auto* obj = as_native<SdfStreamHandle>(self);
  BorrowGuard guard;
  // Reading moves the stream on, so the slot takes exclusive access itself before it looks at the
  // handle.
  if (!guard.acquire_exclusive(obj->borrow)) return nullptr;
  SdfRecordStream* stream = live_stream(obj->value);
  if (stream == nullptr) return nullptr;
  auto next = operations::next_stream_record(*stream);
  // There are three outcomes: an error, a success holding nothing, and a record. The first test
  // must come first, since an error has no value to look into. Only the empty success ends
  // iteration; an error goes on to to_py.
  if (next && !*next) return nullptr;
  return to_py(std::move(next));
}

const PyType_Slot kStreamSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&iter_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(&stream_tp_next)},
};

// ---- batch iterators ----

// `__next__` of a batch iterator: its next batch, StopIteration at the end.
template <class Iterator, auto Next>
PyObject* batch_tp_next(PyObject* self) {
  // The method to call is a template argument, so each instantiation is a plain function with the
  // signature the type slot needs.
  auto* obj = as_native<Iterator>(self);
  BorrowGuard guard;
  if (!guard.acquire_exclusive(obj->borrow)) return nullptr;
  auto next = (obj->value.*Next)();
  // As in stream_tp_next, only a successful but empty result is the end. An error falls through to
  // to_py and is not mistaken for exhaustion.
  if (next && !*next) return nullptr;
  return to_py(std::move(next));
}

// These two wrappers let both iterators offer next_batch in Python although the C++ methods have
// different names. Called this way the end is None, while __next__ stops the iteration.
auto dataset_next_batch(SdfBatchIterator& self) { return self.next_batch(); }
auto reader_next_batch(SdfReaderBatchIterator& self) { return self.read_next_batch(); }

#define BV_DOC_NEXT_BATCH "Return the next batch of records, or None when the input is exhausted."
constexpr auto kDatasetNextBatch =
    def<dataset_next_batch>("next_batch", BV_DOC_NEXT_BATCH).reports<BatchValidationError>();
constexpr auto kReaderNextBatch =
    def<reader_next_batch>("next_batch", BV_DOC_NEXT_BATCH).reports<BatchValidationError>();
#undef BV_DOC_NEXT_BATCH
constexpr MethodEntry kDatasetBatchMethods[] = {method<kDatasetNextBatch>()};
constexpr MethodEntry kReaderBatchMethods[] = {method<kReaderNextBatch>()};

const PyType_Slot kDatasetBatchSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&iter_self)},
    {Py_tp_iternext,
     reinterpret_cast<void*>(&batch_tp_next<SdfBatchIterator, &SdfBatchIterator::next_batch>)},
};
const PyType_Slot kReaderBatchSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&iter_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(
                         &batch_tp_next<SdfReaderBatchIterator, &SdfReaderBatchIterator::read_next_batch>)},
};

// ---- SdfReader ----

std::expected<SdfReader, operations::MolecularIoError> reader_open_with_params(FsPath path,
                                                                               const ReadParams& params) {
  // Expands the home directory and nothing more. The file is not opened here, so a wrong path is
  // accepted now and shows up only when batches() is called.
  auto expanded = ::brevantis::formats::files::expand_home_path(path.text);
  if (!expanded) return std::unexpected(operations::io_error_from_file_error(std::move(expanded).error()));
  // Keeps a copy of the options, so later changes to the caller's object do not affect the reader.
  return SdfReader{std::move(*expanded), params};
}
auto reader_open(FsPath path) { return reader_open_with_params(std::move(path), ReadParams{}); }

PyObject* reader_path(const SdfReader& self) {
  // Undecodable bytes are replaced in the shown path only; reader_batches opens the file with the
  // stored bytes.
  Ref text(PyUnicode_DecodeUTF8(self.path.data(), static_cast<Py_ssize_t>(self.path.size()), "replace"));
  if (!text) return nullptr;
  Ref pathlib(PyImport_ImportModule("pathlib"));
  if (!pathlib) return nullptr;
  // Gives a pathlib.Path, whereas path() on the dataset gives a str. The Ref holders release the
  // text and the module on every way out.
  return PyObject_CallMethod(pathlib.get(), "Path", "O", text.get());
}
// Returns a copy, so editing the result in Python leaves the reader's own options as they were.
ReadParams reader_params(const SdfReader& self) { return self.params; }

// Each call reads the file from its start; the file is opened here, so a
// missing file fails the call as a batch whose one entry names the open.
PyObject* reader_batches(const SdfReader& self, Default<uint64_t, 1024> size, PyObject* errors,
                         std::optional<uint64_t> n_jobs, Default<bool, false> progress_bar) {
  // All the argument checks come before the file is opened, so a refused call has no open file to
  // give up.
  if (size.value == 0) return raise(PyExc_ValueError, "size must be >= 1");
  if (progress_bar.value) {
    return raise(
        PyExc_NotImplementedError,
        "SdfReader.batches(progress_bar=True) cannot show an accurate total for forward-only streams; "
        "use SdfDataset.batches() for indexed progress");
  }
  const std::optional<BatchErrorMode> mode = error_mode_arg(errors, "errors");
  if (!mode) return nullptr;
  if (n_jobs == uint64_t{0}) return raise(PyExc_ValueError, "n_jobs must be >= 1");
  // Every call has a stream of its own, so several batch iterators from one reader can run side by
  // side without sharing a position.
  auto stream = SdfRecordStream::open_with_params(self.path, self.params);
  if (!stream) {
    operations::MolecularIoError io = operations::io_error_from_file_error(std::move(stream).error());
    // The message has to be taken before io is moved into the shared error on the way to
    // raise_batch. The entry then carries both the text and the original error as its cause.
    std::string text = io.message();
    return raise_batch(::brevantis::batch::single_error("SdfReader.open", std::move(text),
                                                        ::brevantis::batch::SharedError::of(std::move(io))));
  }
  return to_py(SdfReaderBatchIterator(std::move(*stream), size.value, *mode, n_jobs));
}

#define BV_DOC_READER_OPEN "Open an SDF file for streaming reads using the selected BatchReadParams."
constexpr auto kReaderOpenWithParams = def_static<reader_open_with_params>(
    "open_with_params", BV_DOC_READER_OPEN BV_DOC_PARAMS, kPathArg, kReadParamsArg);
constexpr auto kReaderPath = def<reader_path>("path", "Return the source filesystem path.");
constexpr auto kReaderParams =
    def<reader_params>("params", "Return the parameter values associated with this result or settings view.");
constexpr auto kReaderOpen = def_classmethod<reader_open>("open", BV_DOC_READER_OPEN, kPathArg);
// reader_batches raises its batch error by hand and returns a bare PyObject*, so reports names an
// error type that the signature cannot show.
constexpr auto kReaderBatches =
    def<reader_batches>(
        "batches", "Return an iterator that reads records in bounded batches.",
        ParamInfo{"size", "Records per batch, at least 1.", "1024"},
        ParamInfo{"errors", "The error mode: \"raise\" (None) or \"keep\".", "None"},
        ParamInfo{"n_jobs", "The worker count each batch carries; None is the batch default.", "None"},
        ParamInfo{"progress_bar", "Must be False: a forward stream has no known total.", "False"})
        .reports<BatchValidationError>();
#undef BV_DOC_READER_OPEN
constexpr MethodEntry kReaderMethods[] = {method<kReaderOpenWithParams>(), method<kReaderPath>(),
                                          method<kReaderParams>(), method<kReaderOpen>(),
                                          method<kReaderBatches>()};

#undef BV_DOC_OPEN
#undef BV_DOC_RECORD
#undef BV_DOC_PARAMS
#undef BV_DOC_STREAM_OPEN

// Takes the spec by value, sets the two fields and returns it, so it can wrap class_spec inside
// the initialiser of a const member.
ClassSpec io_result(ClassSpec spec) {
  spec.role = ClassRole::Result;
  spec.feature = "cap-io";
  return spec;
}

}  // namespace

}  // namespace formats

// Follows the CPython convention: 0 for success, -1 with an exception set. The steps stop at the
// first failure, and what was added before it is not taken back.
int register_batch(PyObject* module) {
  if (add_exception(module, Exc::BatchImageError) < 0) return -1;
  {
    // The inner braces end the feature scope right after SdfRecordMetadata is added, so the batch
    // classes that follow are registered outside it.
    const FeatureScope io("cap-io");
    if (add_class<operations::SdfRecordMetadata>(module) < 0) return -1;
  }
  // The || operator runs its left side first and skips the right side on failure, so the SDF
  // classes are added only after the batch classes succeeded.
  if (add_classes<operations::MoleculeBatch, ::brevantis::batch::BatchRecordError,
                  ::brevantis::batch::BatchExportReport>(module) < 0 ||
      add_classes_under<operations::SdfDataset, formats::SdfDatasetIterator, operations::SdfBatchIterator,
                        formats::SdfReader, operations::SdfReaderBatchIterator>(module, "cap-io") < 0) {
    return -1;
  }
  if (define_batch_validation_error(module) < 0) return -1;
  return add_batch_vocabulary(module);
}

// The stream class has an entry point of its own and is not added by register_batch, so the module
// setup has to call both.
int register_sdf_record_stream(PyObject* module) { return add_class<formats::SdfStreamHandle>(module); }

// From here on, each class gets its slot and its spec. The specs name tables from the unnamed
// namespace above, so they have to stay in this file and after those tables.
ClassSlot Class<operations::SdfDataset>::slot;
const ClassSpec Class<operations::SdfDataset>::spec = formats::io_result(class_spec<operations::SdfDataset>(
    "Indexed SDF file for random access. Open once, then request record text, parsed records or batches.",
    formats::kDatasetMethods, {}, {}, formats::kDatasetSlots));

ClassSlot Class<formats::SdfDatasetIterator>::slot;
const ClassSpec Class<formats::SdfDatasetIterator>::spec = formats::io_result(
    class_spec<formats::SdfDatasetIterator>("Iterator over parsed records in SDF dataset order.",
                                            formats::kIteratorMethods, {}, {}, formats::kIteratorSlots));

// Metadata rows have methods only. No slot table is passed, so they get no length, subscript or
// iteration from this file.
ClassSlot Class<operations::SdfRecordMetadata>::slot;
const ClassSpec Class<operations::SdfRecordMetadata>::spec =
    formats::io_result(class_spec<operations::SdfRecordMetadata>(
        "Source record position: original index, byte/line ranges and title.", formats::kMetadataMethods));

ClassSlot Class<formats::SdfStreamHandle>::slot;
const ClassSpec Class<formats::SdfStreamHandle>::spec =
    formats::io_result(class_spec<formats::SdfStreamHandle>(
        "Incremental SDF record stream with read position and record/byte/line counters.",
        formats::kStreamMethods, {}, {}, formats::kStreamSlots));

ClassSlot Class<operations::SdfBatchIterator>::slot;
const ClassSpec Class<operations::SdfBatchIterator>::spec =
    formats::io_result(class_spec<operations::SdfBatchIterator>(
        "Iterator over bounded batches from an indexed SDF dataset.", formats::kDatasetBatchMethods, {}, {},
        formats::kDatasetBatchSlots));

// The reader has no iteration slots either: a Python loop has to go through batches(), which
// returns the iterator.
ClassSlot Class<formats::SdfReader>::slot;
const ClassSpec Class<formats::SdfReader>::spec = formats::io_result(class_spec<formats::SdfReader>(
    "Streaming SDF reader configured at open time; batches retain per-record outcomes.",
    formats::kReaderMethods));

ClassSlot Class<operations::SdfReaderBatchIterator>::slot;
const ClassSpec Class<operations::SdfReaderBatchIterator>::spec =
    formats::io_result(class_spec<operations::SdfReaderBatchIterator>(
        "Iterator over bounded batches from a streaming SDF reader.", formats::kReaderBatchMethods, {}, {},
        formats::kReaderBatchSlots));

}  // namespace brevantis::py
