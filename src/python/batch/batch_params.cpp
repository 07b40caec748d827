// The batch parameter classes, the error mode's Python forms, and the
// exceptions made from batch failures.

#include <cctype>
#include <string>
#include <utility>

#include "python/batch/batch_classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"

// Turns Python values into the native settings of batch runs and back, and native batch failures
// into Python exceptions. Each option class is driven by a table of fields that pairs a store
// function with a read function; the stores written here change their target only after their
// checks pass. Three of the classes replace the table-driven constructor with one that, after a
// failure, checks argument types again to pick which fault to report. Failures leave through
// batch_error_to_pyerr, which chains the first record's exception and that record's own source as
// causes.
#define BV_BATCH_SHARED_DOC                                                                         \
  "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\ndocumented " \
  "constructor "                                                                                    \
  "defaults; invalid assignments leave the previous value unchanged."

namespace brevantis::py::batch_py {

using ::brevantis::batch::BatchErrorMode;
using operations::BatchExportParams;
using operations::BatchImageParams;
using operations::BatchParams;

std::shared_ptr<PyObject> hold(PyObject* o) {
  // None and a null pointer both become an empty shared_ptr, so "no callable" has one form and the
  // getter tests the pointer alone.
  if (o == nullptr || o == Py_None) return nullptr;
  Py_INCREF(o);
  // The last copy may be dropped on a thread without the lock, and Py_DECREF may run Python code,
  // so the deleter takes the lock itself. If allocating the control block throws, shared_ptr still
  // calls the deleter, so the reference is not leaked.
  return std::shared_ptr<PyObject>(o, [](PyObject* p) {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_DECREF(p);
    PyGILState_Release(g);
  });
}

std::optional<BatchErrorMode> parse_batch_error_mode(PyObject* value) {
  if (PyUnicode_Check(value)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (utf8 == nullptr) return std::nullopt;
    std::string text(utf8, static_cast<size_t>(size));
    // Folds ASCII letters only, whatever the locale: "KEEP" and "Keep" both become "keep". The
    // bytes of non-ASCII characters pass unchanged.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (text == "raise") return BatchErrorMode::Strict;
    if (text == "keep") return BatchErrorMode::Keep;
    PyErr_Format(PyExc_ValueError, "unsupported errors mode '%U', expected one of: raise, keep", value);
    return std::nullopt;
  }
  // PyNumber_Index takes ints and objects with __index__ and refuses floats, so 1.0 is a
  // TypeError, while True counts as 1 and selects Strict. None is refused too, which is why
  // store_mode handles it first.
  Ref index(PyNumber_Index(value));
  if (!index) return std::nullopt;
  int overflow = 0;
  const long long code = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  // An int beyond long long sets only the overflow flag and raises nothing, so the exception is
  // raised by hand; 2**70 ends here.
  if (overflow != 0) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
    return std::nullopt;
  }
  // -1 is both a legal value and the failure mark; a real -1 has no exception pending and goes on
  // to the ValueError below.
  if (code == -1 && PyErr_Occurred()) return std::nullopt;
  if (code == 1) return BatchErrorMode::Strict;
  if (code == 2) return BatchErrorMode::Keep;
  PyErr_Format(PyExc_ValueError, "unsupported errors mode code %lld, expected BatchErrorMode.RAISE or KEEP",
               code);
  return std::nullopt;
}

PyObject* batch_error_mode_to_py(std::optional<BatchErrorMode> mode) {
  if (!mode) Py_RETURN_NONE;
  // Each read fetches the member from the module, so a getter hands out the object that
  // BatchErrorMode.KEEP or BatchErrorMode.RAISE names there.
  Ref module(PyImport_ImportModule("brevantis"));
  if (!module) return nullptr;
  Ref cls(PyObject_GetAttrString(module.get(), "BatchErrorMode"));
  if (!cls) return nullptr;
  return PyObject_GetAttrString(cls.get(), *mode == BatchErrorMode::Keep ? "KEEP" : "RAISE");
}

namespace {

// A worker count is either unset or at least 1. The conversion goes into a local, so 0 or a value
// of the wrong type leaves the earlier setting in `out`.
bool store_jobs(PyObject* value, std::optional<uint64_t>& out) {
  if (value == Py_None) {
    out.reset();
    return true;
  }
  uint64_t n = 0;
  if (!Arg<uint64_t>::convert(value, n)) return false;
  if (n == 0) {
    PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
    return false;
  }
  out = n;
  return true;
}

bool store_flag(PyObject* value, std::optional<bool>& out) {
  if (value == Py_None) {
    out.reset();
    return true;
  }
  bool b = false;
  if (!Arg<bool>::convert(value, b)) return false;
  out = b;
  return true;
}

bool store_mode(PyObject* value, std::optional<BatchErrorMode>& out) {
  if (value == Py_None) {
    out.reset();
    return true;
  }
  auto mode = parse_batch_error_mode(value);
  if (!mode) return false;
  out = *mode;
  return true;
}

template <class T>
PyObject* read_optional(const std::optional<T>& v) {
  return to_py(v);
}

// "v2000", "v2k", "v3000", "v3k" in any ASCII case.
bool store_sdf_format(PyObject* value, ::brevantis::formats::mol_write::SdfFormat& out) {
  // None selects V2000 rather than an unset state, so reading the field afterwards gives "v2000",
  // not None.
  if (value == Py_None) {
    out = ::brevantis::formats::mol_write::SdfFormat::V2000;
    return true;
  }
  if (!PyUnicode_Check(value)) return not_instance(value, "str");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return false;
  std::string text(utf8, static_cast<size_t>(size));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Short and long spellings merge: "V3K" is folded to "v3k", stored as V3000 and read back as
  // "v3000".
  if (text == "v2000" || text == "v2k") {
    out = ::brevantis::formats::mol_write::SdfFormat::V2000;
  } else if (text == "v3000" || text == "v3k") {
    out = ::brevantis::formats::mol_write::SdfFormat::V3000;
  } else {
    PyErr_Format(PyExc_ValueError, "unsupported SDF format '%s', expected one of: v2000, v3000",
                 text.c_str());
    return false;
  }
  return true;
}

bool store_text(PyObject* value, std::string& out) {
  std::string_view v;
  if (!Arg<std::string_view>::convert(value, v)) return false;
  out.assign(v);
  return true;
}

bool store_filenames(PyObject* value, std::optional<::brevantis::batch::FileNames>& out) {
  if (value == Py_None) {
    out.reset();
    return true;
  }
  // A str is itself a sequence and would pass the next check, turning "ab" into the two names "a"
  // and "b", so it is refused first.
  if (PyUnicode_Check(value)) return text_is_not_a_list();
  if (!PySequence_Check(value)) return not_instance(value, "Sequence");
  // PySequence_Fast returns a list or tuple as it is and copies other sequences into a list, so
  // the loop below can use borrowed items while `items` holds them.
  Ref items(PySequence_Fast(value, "filenames must be a sequence"));
  if (!items) return false;
  ::brevantis::batch::FileNames names;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (item == Py_None) {
      // None keeps its place as a default-made entry, so names stay aligned with records:
      // ["a.png", None, "c.png"] gives three entries.
      names.emplace_back();
      continue;
    }
    std::string text;
    if (!store_text(item, text)) return false;
    names.emplace_back(std::move(text));
  }
  // Replaces the old list only after every item has converted. An empty sequence stores a present
  // but empty list, which differs from None.
  out = std::move(names);
  return true;
}

}  // namespace

bool store_filenames_arg(PyObject* value, std::optional<::brevantis::batch::FileNames>& out) {
  return store_filenames(value, out);
}

namespace {

PyObject* read_filenames(const std::optional<::brevantis::batch::FileNames>& names) {
  if (!names) Py_RETURN_NONE;
  return to_py(*names);
}

constexpr const char* kJobsDoc = "Worker count for batch execution; one selects sequential execution.";
constexpr const char* kProgressDoc = "Whether batch execution reports progress.";
constexpr const char* kOptionalInt = "typing.Optional[builtins.int]";
constexpr const char* kOptionalBool = "typing.Optional[builtins.bool]";
constexpr const char* kModeType = "typing.Optional[BatchErrorMode]";

template <class T>
constexpr OptionField<T> jobs_field() {
  return {"n_jobs",
          "None",
          kJobsDoc,
          kOptionalInt,
          [](PyObject* v, T& p) { return store_jobs(v, p.n_jobs); },
          [](const T& p) { return read_optional(p.n_jobs); }};
}
template <class T>
constexpr OptionField<T> progress_field() {
  return {"progress_bar",
          "None",
          kProgressDoc,
          kOptionalBool,
          [](PyObject* v, T& p) { return store_flag(v, p.progress_bar); },
          [](const T& p) { return read_optional(p.progress_bar); }};
}
template <class T>
constexpr OptionField<T> errors_field(const char* doc) {
  return {"errors",
          "None",
          doc,
          kModeType,
          [](PyObject* v, T& p) { return store_mode(v, p.errors); },
          [](const T& p) { return batch_error_mode_to_py(p.errors); }};
}

}  // namespace

constexpr OptionField<BatchParams> kParamsFields[] = {
    errors_field<BatchParams>(
        "BatchErrorMode controlling whether a failed input raises immediately or remains as a failed slot."),
    jobs_field<BatchParams>(), progress_field<BatchParams>()};

constexpr OptionField<BatchQueryParamsPayload> kQueryFields[] = {
    jobs_field<BatchQueryParamsPayload>(), progress_field<BatchQueryParamsPayload>(),
    OptionField<BatchQueryParamsPayload>{
        "progress_callback", "None",
        "One notification after every completed input row, including invalid rows.",
        "typing.Optional[typing.Callable[[], None]]",
        [](PyObject* v, BatchQueryParamsPayload& p) -> bool {
          // None must be let through here: it is not callable, but it clears the callback, since
          // hold turns it into an empty pointer.
          if (v != Py_None && !PyCallable_Check(v)) {
            PyErr_SetString(PyExc_TypeError, "progress_callback must be callable");
            return false;
          }
          p.progress_callback = hold(v);
          return true;
        },
        [](const BatchQueryParamsPayload& p) -> PyObject* {
          return Py_NewRef(p.progress_callback ? p.progress_callback.get() : Py_None);
        }}};

constexpr OptionField<BatchExportParams> kExportFields[] = {
    OptionField<BatchExportParams>{
        "format", "None", "Input/output format selector accepted by the corresponding operation.",
        "typing.Optional[builtins.str]",
        [](PyObject* v, BatchExportParams& p) { return store_sdf_format(v, p.format); },
        [](const BatchExportParams& p) {
          return to_py(p.format == ::brevantis::formats::mol_write::SdfFormat::V3000 ? "v3000" : "v2000");
        }},
    errors_field<BatchExportParams>(
        "BatchErrorMode controlling whether export failures raise or are retained in the export report."),
    jobs_field<BatchExportParams>(), progress_field<BatchExportParams>()};

constexpr OptionField<BatchImageParams> kImageFields[] = {
    OptionField<BatchImageParams>{
        "format", "\"png\"", "Input/output format selector accepted by the corresponding operation.",
        "builtins.str", [](PyObject* v, BatchImageParams& p) { return store_text(v, p.format); },
        [](const BatchImageParams& p) { return to_py(p.format); }},
    field<&BatchImageParams::width>("width", "300", "Output image width in pixels."),
    field<&BatchImageParams::height>("height", "300", "Output image height in pixels."),
    OptionField<BatchImageParams>{"execution", "None",
                                  "Batch execution configuration, separate from the chemical/output options.",
                                  "typing.Optional[BatchParams]",
                                  [](PyObject* v, BatchImageParams& p) -> bool {
                                    if (v == Py_None) {
                                      p.execution = {};
                                      return true;
                                    }
                                    typename Arg<const BatchParams&>::holder h;
                                    if (!Arg<const BatchParams&>::convert(v, h)) return false;
                                    // Copies the settings out of the Python object, so later
                                    // changes to that BatchParams do not reach this one.
                                    p.execution = *h.value;
                                    return true;
                                  },
                                  [](const BatchImageParams& p) { return to_py(p.execution); }},
    OptionField<BatchImageParams>{
        "filenames", "None", "Per-record output filenames in input order, when explicitly supplied.",
        "typing.Optional[typing.Sequence[typing.Optional[builtins.str]]]",
        [](PyObject* v, BatchImageParams& p) { return store_filenames(v, p.filenames); },
        [](const BatchImageParams& p) { return read_filenames(p.filenames); }},
    OptionField<BatchImageParams>{"report_path", "None", "Optional filesystem path for the export report.",
                                  "typing.Optional[builtins.str]",
                                  [](PyObject* v, BatchImageParams& p) -> bool {
                                    if (v == Py_None) {
                                      p.report_path.reset();
                                      return true;
                                    }
                                    std::string text;
                                    if (!store_text(v, text)) return false;
                                    p.report_path = std::move(text);
                                    return true;
                                  },
                                  [](const BatchImageParams& p) { return to_py(p.report_path); }}};

namespace {

const MethodEntry kParamsMethods[] = {ConfigurationReplace<BatchParams, kParamsFields>::kMethods[0]};
const MethodEntry kQueryMethods[] = {
    ConfigurationReplace<BatchQueryParamsPayload, kQueryFields>::kMethods[0]};
const MethodEntry kExportMethods[] = {ConfigurationReplace<BatchExportParams, kExportFields>::kMethods[0]};
const MethodEntry kImageMethods[] = {ConfigurationReplace<BatchImageParams, kImageFields>::kMethods[0]};

// The text form the configuration projection installs on the class.
PyObject* configuration_repr(PyObject* self) {
  // The lookup goes through the instance, so a subclass that overrides _configuration_repr changes
  // its repr as well.
  Ref method(PyObject_GetAttrString(self, "_configuration_repr"));
  if (!method) return nullptr;
  Ref text(PyObject_CallNoArgs(method.get()));
  if (!text) return nullptr;
  if (!PyUnicode_Check(text.get())) {
    PyErr_SetString(PyExc_TypeError, "_configuration_repr must return str");
    return nullptr;
  }
  return text.release();
}

// Only BatchParams gets value comparison here; the other three option classes take kReprSlots,
// which holds the repr alone.
const PyType_Slot kParamsSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&configuration_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<BatchParams>)}};
const PyType_Slot kReprSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&configuration_repr)}};

// The spans refer to the arrays without copying them, so the tables passed in must live as long as
// the spec; the ones used here have static storage.
template <class T, const auto& Fields>
ClassSpec batch_option_class(const char* doc, std::span<const MethodEntry> methods,
                             std::span<const PyType_Slot> slots) {
  ClassSpec spec = option_class<T, Fields>(doc);
  spec.methods = methods;
  spec.slots = slots;
  spec.feature = "cap-batch";
  return spec;
}

// One argument a constructor reads ahead of the declared order: its name and
// the check of its type alone (range checks and parsing stay with the field).
struct EarlyCheck {
  // Must equal the field's name in the option table letter for letter; an entry that matches no
  // field is passed over without a message.
  const char* name;
  bool (*check)(PyObject* value);
};

// Zero passes: the converted number is thrown away, and the lower bound stays with store_jobs.
bool jobs_type(PyObject* value) {
  uint64_t n = 0;
  return value == Py_None || Arg<uint64_t>::convert(value, n);
}
bool flag_type(PyObject* value) {
  std::optional<bool> flag;
  return store_flag(value, flag);
}
bool callable_type(PyObject* value) {
  if (value == Py_None || PyCallable_Check(value)) return true;
  PyErr_SetString(PyExc_TypeError, "progress_callback must be callable");
  return false;
}
bool format_type(PyObject* value) {
  return value == Py_None || PyUnicode_Check(value) || not_instance(value, "str");
}

// The constructor of an option class whose arguments are judged in an order
// of their own: the type of each `early` argument first, in the order given,
// then every field in declaration order with its parsing and range checks,
// so that the worker count's lower bound and the mode and format names are
// judged after the types of the others. A construction that succeeds needs
// no second look; a failing one is checked for an earlier fault.
template <class T, const auto& Fields, const auto& Early>
PyObject* construct_checking_early(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  using O = OptionClass<T, Fields>;
  // BatchParams(errors="stop", n_jobs="x") fails here, and the n_jobs check below then supplies
  // the exception that is raised. With n_jobs=0 that check passes, and the ValueError about the
  // mode stands.
  if (PyObject* made = O::ctor(type, args, kwargs)) return made;
  PyObject *exc_type = nullptr, *exc_value = nullptr, *exc_tb = nullptr;
  // Takes the exception out of the thread state, leaving none pending while the checks run. From
  // here the three references belong to this function and must be restored or released on each
  // path.
  PyErr_Fetch(&exc_type, &exc_value, &exc_tb);
  const auto keep_first_fault = [&] {
    // PyErr_Restore consumes the three references, so this may run once only, as the last step
    // before returning.
    PyErr_Restore(exc_type, exc_value, exc_tb);
    return nullptr;
  };
  try {
    FlatArgs flat;
    std::array<PyObject*, std::size(Fields)> given{};
    // A call that cannot be matched to the parameters, such as one with an unknown keyword, has
    // already been refused by the constructor, so the second error is dropped in favour of the
    // first.
    if (!flatten_args(args, kwargs, flat) || !match_args(O::display(), O::kParams, flat.stack.data(),
                                                         flat.nargs, flat.kwnames.get(), given.data())) {
      PyErr_Clear();
      return keep_first_fault();
    }
    // The outer loop follows Early, so the order of that list, not of the fields, decides which
    // fault wins. A null entry in `given` is an argument that was not passed and has nothing to
    // check.
    for (const EarlyCheck& e : Early) {
      for (size_t i = 0; i < std::size(Fields); ++i) {
        if (std::string_view(Fields[i].name) != e.name || given[i] == nullptr) continue;
        if (!e.check(given[i])) {
          // The check has set a new exception that replaces the fetched one, whose references are
          // therefore released by hand.
          Py_XDECREF(exc_type);
          Py_XDECREF(exc_value);
          Py_XDECREF(exc_tb);
          add_processing_note(e.name);
          return nullptr;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The function is noexcept, so an escaping bad_alloc would end the process. Here it only gives
    // up the search, and the first fault is still reported.
    PyErr_Clear();
  }
  return keep_first_fault();
}

constexpr EarlyCheck kParamsEarly[] = {{"n_jobs", jobs_type}, {"progress_bar", flag_type}};
constexpr EarlyCheck kQueryEarly[] = {
    {"n_jobs", jobs_type}, {"progress_bar", flag_type}, {"progress_callback", callable_type}};
// The format is judged by type alone at this stage, so BatchExportParams(format="v9", n_jobs="x")
// reports n_jobs, not the format.
constexpr EarlyCheck kExportEarly[] = {
    {"format", format_type}, {"n_jobs", jobs_type}, {"progress_bar", flag_type}};

}  // namespace

PyObject* record_error_to_pyerr(const ::brevantis::batch::BatchRecordError& e);

// The module's BatchValidationError (a class written in Python) with the
// count, the record errors as BatchError objects, and the first record's
// exception as cause.
PyObject* validation_error_to_pyerr(const ::brevantis::batch::BatchValidationError& e) {
  Ref module(PyImport_ImportModule("brevantis"));
  if (!module) return nullptr;
  Ref cls(PyObject_GetAttrString(module.get(), "BatchValidationError"));
  if (!cls) return nullptr;
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& r : e.record_errors) {
    Ref item(wrap<::brevantis::batch::BatchRecordError>(*r));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  const std::string message = e.message();
  // "s#" takes a pointer and a length, so the message need not end in a zero. "K" reads an
  // unsigned long long from the variadic call, so the count is cast to that width. The class
  // receives message, count, None and the list, in this order.
  Ref exc(PyObject_CallFunction(cls.get(), "s#KOO", message.data(), static_cast<Py_ssize_t>(message.size()),
                                static_cast<unsigned long long>(e.errors), Py_None, list.get()));
  if (!exc) return nullptr;
  // PyException_SetCause steals the reference, so the new exception is not put in a Ref. Without
  // record errors the cause is null, which means none.
  PyException_SetCause(exc.get(),
                       e.record_errors.empty() ? nullptr : record_error_to_pyerr(*e.record_errors[0]));
  return exc.release();
}

// A plain ValueError with the batch domain, the record's position, step and
// message, and the record's own error as cause.
PyObject* record_error_to_pyerr(const ::brevantis::batch::BatchRecordError& e) {
  const std::string text = e.message();
  Ref exc(PyObject_CallFunction(PyExc_ValueError, "s#", text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!exc) return nullptr;
  Ref domain(to_py("batch")), kind(to_py("Record")), index(to_py(e.index)), operation(to_py(e.operation)),
      message(to_py(e.text));
  if (!domain || !kind || !index || !operation || !message) return nullptr;
  if (PyObject_SetAttrString(exc.get(), "domain", domain.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "kind", kind.get()) < 0) {
    return nullptr;
  }
  // Adds the last link of the chain: a failed validation leads to the first record's ValueError,
  // and that leads to the error the record itself met, when it has one.
  PyException_SetCause(exc.get(), e.source ? error_to_pyerr(e.source->get()) : nullptr);
  if (PyObject_SetAttrString(exc.get(), "index", index.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "operation", operation.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "message", message.get()) < 0) {
    return nullptr;
  }
  return exc.release();
}

}  // namespace brevantis::py::batch_py

namespace brevantis::py {

PyObject* batch_error_to_pyerr(const Error& e) {
  PyObject* out = nullptr;
  if (const auto* v = dynamic_cast<const ::brevantis::batch::BatchValidationError*>(&e)) {
    out = batch_py::validation_error_to_pyerr(*v);
  } else if (const auto* r = dynamic_cast<const ::brevantis::batch::BatchRecordError*>(&e)) {
    out = batch_py::record_error_to_pyerr(*r);
  }
  // The result is a new reference to an exception object that is not raised here. An error of
  // neither class leaves `out` null with nothing raised, and the fetch below then gives null.
  if (out != nullptr) return out;
  // The failure to build the exception stands in its place.
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  PyErr_Fetch(&t, &v, &tb);
  // A fetched value may be a bare string or null rather than an exception object; normalizing
  // makes it an instance, the form the other paths return.
  PyErr_NormalizeException(&t, &v, &tb);
  Py_XDECREF(t);
  Py_XDECREF(tb);
  return v;
}

bool Arg<batch_py::PathText>::convert(PyObject* o, holder& out) {
  Ref path(PyOS_FSPath(o));
  if (!path) return false;
  // os.fspath may return bytes as well as str: b"out" comes back unchanged and is refused here.
  if (!PyUnicode_Check(path.get())) return not_instance(o, "str");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(path.get(), &size);
  if (utf8 == nullptr) return false;
  // The UTF-8 buffer belongs to the str that `path` holds, so it is copied before `path` is
  // released on return.
  out.text.assign(utf8, static_cast<size_t>(size));
  return true;
}

ClassSlot Class<operations::BatchParams>::slot;
// The lambda lets `ctor` be replaced after batch_option_class has filled the rest. The constructor
// must name the same field table as the spec, because it matches arguments against that table.
const ClassSpec Class<operations::BatchParams>::spec = [] {
  ClassSpec spec = batch_py::batch_option_class<operations::BatchParams, batch_py::kParamsFields>(
      "Writable configuration for batch execution and error retention." BV_BATCH_SHARED_DOC,
      batch_py::kParamsMethods, batch_py::kParamsSlots);
  spec.ctor = &batch_py::construct_checking_early<operations::BatchParams, batch_py::kParamsFields,
                                                  batch_py::kParamsEarly>;
  return spec;
}();

ClassSlot Class<batch_py::BatchQueryParamsPayload>::slot;
// All three fields have an early check here, so BatchQueryParams(n_jobs=0, progress_callback=5)
// reports the callback's type and not the worker count.
const ClassSpec Class<batch_py::BatchQueryParamsPayload>::spec = [] {
  ClassSpec spec = batch_py::batch_option_class<batch_py::BatchQueryParamsPayload, batch_py::kQueryFields>(
      "Runtime overrides for ordered read results; newly failed queries always raise.",
      batch_py::kQueryMethods, batch_py::kReprSlots);
  spec.ctor = &batch_py::construct_checking_early<batch_py::BatchQueryParamsPayload, batch_py::kQueryFields,
                                                  batch_py::kQueryEarly>;
  return spec;
}();

ClassSlot Class<operations::BatchExportParams>::slot;
const ClassSpec Class<operations::BatchExportParams>::spec = [] {
  ClassSpec spec = batch_py::batch_option_class<operations::BatchExportParams, batch_py::kExportFields>(
      "Writable configuration for batch molecular file export." BV_BATCH_SHARED_DOC, batch_py::kExportMethods,
      batch_py::kReprSlots);
  spec.ctor = &batch_py::construct_checking_early<operations::BatchExportParams, batch_py::kExportFields,
                                                  batch_py::kExportEarly>;
  return spec;
}();

ClassSlot Class<operations::BatchImageParams>::slot;
// This class keeps the constructor that option_class gives it, with no second pass over the
// argument types.
const ClassSpec Class<operations::BatchImageParams>::spec =
    batch_py::batch_option_class<operations::BatchImageParams, batch_py::kImageFields>(
        "Writable configuration for batch image file export." BV_BATCH_SHARED_DOC, batch_py::kImageMethods,
        batch_py::kReprSlots);

}  // namespace brevantis::py
