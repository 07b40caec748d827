// SDF files from Python: the indexed dataset with its record iterator and
// metadata rows, and the forward record stream.

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "operations/formats/sdf_dataset.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/formats/reading_args.hpp"

namespace brevantis::py {

namespace formats {
// An iterator over a dataset's records; it shares the dataset's index.
struct SdfDatasetIterator {
  operations::SdfDataset dataset;
  uint64_t position = 0;
};
// The stream as Python holds it.
struct SdfStreamHandle {
  ::brevantis::formats::sdf::SdfRecordStream stream;
};
// A filesystem path: a `str`, or an object whose `__fspath__` gives one.
struct FsPath {
  std::string text;
};
}  // namespace formats

BV_PY_CLASS(operations::SdfDataset, "SdfDataset", Plain);
BV_PY_CLASS(formats::SdfDatasetIterator, "SdfDatasetIterator", Plain);
BV_PY_CLASS(operations::SdfRecordMetadata, "SdfRecordMetadata", Plain);
BV_PY_CLASS(formats::SdfStreamHandle, "SdfRecordStream", Plain);
// Bound with the MOL and SDF reading methods.
BV_PY_CLASS(::brevantis::formats::mol_read::SdfReadParams, "SdfReadParams", WithDict);
BV_PY_CLASS(operations::SdfRecord, "SdfRecord", Plain);

template <>
struct Arg<formats::FsPath> {
  using holder = std::string;
  static constexpr const char* type_text = "typing.Union[builtins.str, os.PathLike[builtins.str]]";
  static bool convert(PyObject* o, holder& out) {
    if (PyBytes_Check(o)) return not_instance(o, "str");
    Ref path(PyOS_FSPath(o));
    if (!path) return false;
    if (!PyUnicode_Check(path.get())) return not_instance(path.get(), "str");
    return Arg<std::string>::convert(path.get(), out);
  }
  static formats::FsPath get(holder& h) { return {std::move(h)}; }
};

namespace formats {
namespace {

using operations::SdfDataset;
using operations::SdfRecordMetadata;
using ReadParams = ::brevantis::formats::mol_read::SdfReadParams;
using ::brevantis::formats::sdf::SdfRecordStream;

PyObject* raise(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  return nullptr;
}

// ---- SdfDataset ----

std::expected<SdfDataset, operations::MolecularIoError> dataset_open_with_params(FsPath path,
                                                                                 const ReadParams& params) {
  return SdfDataset::open_with_params(path.text, params);
}

// `index` and `build` name how an index would be kept; every accepted value
// builds the same in-memory index.
PyObject* dataset_open(FsPath path, PyObject* index, PyObject* build) {
  if (build != Py_None) {
    if (!PyUnicode_Check(build)) {
      not_instance(build, "str");
      return nullptr;
    }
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
    if (mode != "auto" && mode != "memory") {
      return raise(PyExc_NotImplementedError,
                   "persistent SDF sidecar indexes are not implemented yet; use index='auto', index='memory', "
                   "or None");
    }
  }
  return to_py(SdfDataset::open_with_params(path.text, ReadParams{}));
}

uint64_t dataset_len(const SdfDataset& self) { return self.size(); }
bool dataset_is_empty(const SdfDataset& self) { return self.size() == 0; }
auto dataset_record(const SdfDataset& self, uint64_t index) { return self.record(index); }
auto dataset_record_with_params(const SdfDataset& self, uint64_t index, const ReadParams& params) {
  return self.record_with_params(index, params);
}
auto dataset_record_text(const SdfDataset& self, uint64_t index) { return self.record_text(index); }
SdfDatasetIterator dataset_iter(const SdfDataset& self) { return {self, 0}; }
PyObject* dataset_path(const SdfDataset& self) {
  return PyUnicode_DecodeUTF8(self.path().data(), static_cast<Py_ssize_t>(self.path().size()), "replace");
}

// A negative index counts from the end; none when out of range.
std::optional<uint64_t> resolve_index(int64_t index, uint64_t count) {
  if (index < 0) index += static_cast<int64_t>(count);
  if (index < 0 || static_cast<uint64_t>(index) >= count) return std::nullopt;
  return static_cast<uint64_t>(index);
}

PyObject* dataset_metadata(const SdfDataset& self, int64_t index) {
  const std::optional<uint64_t> row = resolve_index(index, self.size());
  if (!row) return raise(PyExc_IndexError, "SdfDataset index out of range");
  return to_py(self.rows()[*row]);
}

#define BV_DOC_OPEN \
  "Open and index an SDF file for random record access; individual records are parsed when requested."
#define BV_DOC_RECORD "Parse and return the SDF record at the specified zero-based index."
#define BV_DOC_PARAMS " Uses the supplied configuration object."
constexpr ParamInfo kIndex{"index", "The record's zero-based position in the file."};

constexpr auto kOpenWithParams = def_static<dataset_open_with_params>("open_with_params", BV_DOC_OPEN BV_DOC_PARAMS,
                                                                      kPathArg, kReadParamsArg);
constexpr auto kLen = def<dataset_len>("len", "Return the number of stored entries.");
constexpr auto kIsEmpty = def<dataset_is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr auto kRecord = def<dataset_record>("record", BV_DOC_RECORD, kIndex);
constexpr auto kRecordWithParams =
    def<dataset_record_with_params>("record_with_params", BV_DOC_RECORD BV_DOC_PARAMS, kIndex, kReadParamsArg);
constexpr auto kRecordText =
    def<dataset_record_text>("record_text", "Return the unparsed text of the specified SDF record.", kIndex);
constexpr auto kIter = def<dataset_iter>("iter", "Return an iterator over entries in stored order.");
constexpr auto kOpen =
    def_static<dataset_open>(
        "open", BV_DOC_OPEN, kPathArg,
        ParamInfo{"index", "How the index is kept: None, \"auto\" or \"memory\".", "None"},
        ParamInfo{"build", "When the index is built: None, \"auto\", \"never\" or \"always\".", "None"})
        .reports<operations::MolecularIoError>();
constexpr auto kPathMethod = def<dataset_path>("path", "Return the source filesystem path.");
constexpr auto kMetadata = def<dataset_metadata>(
    "metadata", "Experimental, crystallographic and bibliographic metadata.",
    ParamInfo{"index", "The record's position; negative values count from the end."});

constexpr MethodEntry kDatasetMethods[] = {
    method<kOpenWithParams>(), method<kLen>(),  method<kIsEmpty>(), method<kRecord>(),
    method<kRecordWithParams>(), method<kRecordText>(), method<kIter>(), method<kOpen>(),
    method<kPathMethod>(), method<kMetadata>(),
};

Py_ssize_t dataset_length(PyObject* self) {
  auto* obj = as_native<SdfDataset>(self);
  return static_cast<Py_ssize_t>(obj->value.size());
}

PyObject* dataset_subscript(PyObject* self, PyObject* key) {
  auto* obj = as_native<SdfDataset>(self);
  if (PyBool_Check(key)) {
    return raise(PyExc_TypeError,
                 "SdfDataset scalar boolean indices are not supported; use an integer index, slice, integer "
                 "list, or boolean mask sequence");
  }
  if (PyIndex_Check(key)) {
    const long long value = PyLong_AsLongLong(key);
    if (!(value == -1 && PyErr_Occurred())) {
      const std::optional<uint64_t> row = resolve_index(value, obj->value.size());
      if (!row) return raise(PyExc_IndexError, "SdfDataset index out of range");
      return to_py(obj->value.record(*row));
    }
    PyErr_Clear();
  }
  if (PySlice_Check(key) || (PySequence_Check(key) && !PyUnicode_Check(key) && !PyBytes_Check(key))) {
    // Several records at once make a molecule batch.
    return raise(PyExc_NotImplementedError, "SdfDataset slices and index lists need molecule batches, which are not available yet");
  }
  not_instance(key, "int");
  return nullptr;
}

PyObject* dataset_tp_iter(PyObject* self) {
  return wrap(SdfDatasetIterator{as_native<SdfDataset>(self)->value, 0});
}

const PyType_Slot kDatasetSlots[] = {
    {Py_mp_length, reinterpret_cast<void*>(&dataset_length)},
    {Py_sq_length, reinterpret_cast<void*>(&dataset_length)},
    {Py_mp_subscript, reinterpret_cast<void*>(&dataset_subscript)},
    {Py_tp_iter, reinterpret_cast<void*>(&dataset_tp_iter)},
};

// ---- SdfDatasetIterator ----

uint64_t iterator_length_hint(const SdfDatasetIterator& self) {
  const uint64_t count = self.dataset.size();
  return self.position < count ? count - self.position : 0;
}
constexpr auto kLengthHint = def<iterator_length_hint>("__length_hint__", "");
constexpr MethodEntry kIteratorMethods[] = {method<kLengthHint>()};

PyObject* iter_self(PyObject* self) { return Py_NewRef(self); }

PyObject* iterator_next(PyObject* self) {
  auto* obj = as_native<SdfDatasetIterator>(self);
  BorrowGuard guard;
  if (!guard.acquire_exclusive(obj->borrow)) return nullptr;
  SdfDatasetIterator& it = obj->value;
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
PyObject* range(uint64_t start, uint64_t length) {
  return Py_BuildValue("(KK)", static_cast<unsigned long long>(start),
                       static_cast<unsigned long long>(start + length));
}
PyObject* meta_byte_range(const SdfRecordMetadata& self) { return range(self.byte_offset, self.byte_len); }
PyObject* meta_line_range(const SdfRecordMetadata& self) { return range(self.line_offset, self.line_count); }
std::optional<std::string> meta_title(const SdfRecordMetadata& self) { return self.title; }

constexpr auto kMetaIndex =
    def<meta_index>("index", "Original zero-based input record index; failed records retain their index.");
constexpr auto kMetaByteOffset = def<meta_byte_offset>("byte_offset", "Byte offset of the record in its source file.");
constexpr auto kMetaByteLen = def<meta_byte_len>("byte_len", "Length of the source record in bytes.");
constexpr auto kMetaByteRange = def<meta_byte_range>("byte_range", "Byte range occupied by the source record.");
constexpr auto kMetaLineRange = def<meta_line_range>("line_range", "Line range occupied by the source record.");
constexpr auto kMetaTitle = def<meta_title>("title", "Title recorded in the source header.");
constexpr MethodEntry kMetadataMethods[] = {method<kMetaIndex>(),     method<kMetaByteOffset>(),
                                            method<kMetaByteLen>(),   method<kMetaByteRange>(),
                                            method<kMetaLineRange>(), method<kMetaTitle>()};

// ---- SdfRecordStream ----

std::expected<SdfStreamHandle, operations::MolecularIoError> stream_open_with_params(std::string_view path,
                                                                                    const ReadParams& params) {
  auto stream = SdfRecordStream::open_with_params(path, params);
  if (!stream) return std::unexpected(operations::io_error_from_file_error(std::move(stream).error()));
  return SdfStreamHandle{std::move(*stream)};
}
auto stream_open(std::string_view path) { return stream_open_with_params(path, {}); }
auto stream_next_record(SdfStreamHandle& self) { return operations::next_stream_record(self.stream); }
bool stream_is_end(const SdfStreamHandle& self) { return self.stream.is_end(); }
uint64_t stream_records(const SdfStreamHandle& self) { return self.stream.records_consumed(); }
uint64_t stream_bytes(const SdfStreamHandle& self) { return self.stream.bytes_consumed(); }
uint64_t stream_lines(const SdfStreamHandle& self) { return self.stream.lines_consumed(); }

#define BV_DOC_STREAM_OPEN \
  "Open the input SDF path for indexed or streaming access; does not interpret a text block as a path."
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
constexpr auto kStreamBytes = def<stream_bytes>("bytes_consumed", "Number of source bytes consumed from this stream.");
constexpr auto kStreamLines = def<stream_lines>("lines_consumed", "Number of source lines consumed from this stream.");
constexpr MethodEntry kStreamMethods[] = {method<kStreamOpen>(),    method<kStreamOpenWithParams>(),
                                          method<kStreamNext>(),    method<kStreamIsEnd>(),
                                          method<kStreamRecords>(), method<kStreamBytes>(),
                                          method<kStreamLines>()};

PyObject* stream_tp_next(PyObject* self) {
  auto* obj = as_native<SdfStreamHandle>(self);
  BorrowGuard guard;
  if (!guard.acquire_exclusive(obj->borrow)) return nullptr;
  auto next = operations::next_stream_record(obj->value.stream);
  if (next && !*next) return nullptr;
  return to_py(std::move(next));
}

const PyType_Slot kStreamSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&iter_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(&stream_tp_next)},
};

#undef BV_DOC_OPEN
#undef BV_DOC_RECORD
#undef BV_DOC_PARAMS
#undef BV_DOC_STREAM_OPEN

ClassSpec io_result(ClassSpec spec) {
  spec.role = ClassRole::Result;
  spec.feature = "cap-io";
  return spec;
}

}  // namespace

int register_sdf_dataset(PyObject* module) {
  if (add_class<SdfDataset>(module) < 0 || add_class<SdfDatasetIterator>(module) < 0 ||
      add_class<SdfRecordMetadata>(module) < 0 || add_class<SdfStreamHandle>(module) < 0) {
    return -1;
  }
  return 0;
}

}  // namespace formats

ClassSlot Class<operations::SdfDataset>::slot;
const ClassSpec Class<operations::SdfDataset>::spec = formats::io_result(class_spec<operations::SdfDataset>(
    "Indexed SDF file for random access. Open once, then request record text, parsed records or batches.",
    formats::kDatasetMethods, {}, {}, formats::kDatasetSlots));

ClassSlot Class<formats::SdfDatasetIterator>::slot;
const ClassSpec Class<formats::SdfDatasetIterator>::spec = formats::io_result(
    class_spec<formats::SdfDatasetIterator>("Iterator over parsed records in SDF dataset order.",
                                            formats::kIteratorMethods, {}, {}, formats::kIteratorSlots));

ClassSlot Class<operations::SdfRecordMetadata>::slot;
const ClassSpec Class<operations::SdfRecordMetadata>::spec = formats::io_result(
    class_spec<operations::SdfRecordMetadata>("Source record position: original index, byte/line ranges and title.",
                                              formats::kMetadataMethods));

ClassSlot Class<formats::SdfStreamHandle>::slot;
const ClassSpec Class<formats::SdfStreamHandle>::spec = formats::io_result(class_spec<formats::SdfStreamHandle>(
    "Incremental SDF record stream with read position and record/byte/line counters.", formats::kStreamMethods,
    {}, {}, formats::kStreamSlots));

}  // namespace brevantis::py
