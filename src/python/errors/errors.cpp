/*
 * Turns the library's Error values into Python exceptions and creates the module's exception
 * classes on first use. raise_error builds the exception through error_to_pyerr, which sends a few
 * error types to their own converters and the rest to convert; convert looks the type up in
 * kConversions to choose class, cause and attributes. Conversion recurses: causes and errors held
 * in fields become exceptions by the same route. The builders return a new reference to an
 * exception object rather than raising it, and a Python failure on the way is usually fetched with
 * take_pending and returned in its place. The class slots and the list of added exceptions live
 * for the whole process.
 */
#include "python/errors/errors.hpp"
#include "model/coordinates.hpp"
#include "python/binding/enums.hpp"
#include "python/errors/exception_registry.hpp"
#include "python/forcefield/forcefield_py.hpp"
#include "python/forcefield/uff_py.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace brevantis::py {
namespace {

// One slot per Exc value, null until exception_class first builds that class. A filled slot owns
// its reference and is never cleared, so callers get borrowed pointers that stay valid.
std::array<std::atomic<PyObject*>, kExceptionCount> exception_slots{};

// ExcBase::Module also lands in the default branch; exception_class then replaces the ValueError
// with the module class named by the spec.
PyObject* builtin_base(ExcBase b) {
  switch (b) {
    case ExcBase::KeyError:
      return PyExc_KeyError;
    case ExcBase::OSError:
      return PyExc_OSError;
    default:
      return PyExc_ValueError;
  }
}

}  // namespace

// Takes the raised exception out of the interpreter and returns it as an object the caller owns,
// leaving no error set. With nothing raised it still returns an exception, a SystemError, so a
// caller that saw a failure has something to hand on.
PyObject* take_pending() {
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  PyErr_Fetch(&t, &v, &tb);
  if (t == nullptr) {
    return PyObject_CallFunction(PyExc_SystemError, "s", "attempted to fetch exception but none was set");
  }
  // The fetched value may be null, a string or a tuple instead of an instance; normalizing makes
  // it an instance, which setting the traceback needs.
  PyErr_NormalizeException(&t, &v, &tb);
  if (tb != nullptr) PyException_SetTraceback(v, tb);
  Py_XDECREF(t);
  Py_XDECREF(tb);
  return v;
}

// Decodes with the filesystem encoding and its error handler, not as UTF-8 with replacement as
// messages are, so that the name Python shows can be turned back into the same file name.
PyObject* file_path_to_py(std::string_view bytes) {
  return PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
}

namespace {

// Returns a new reference, or null with a Python error set. Lists and held errors recurse, so a
// nested value converts just as a top-level one does.
PyObject* field_to_py(const FieldValue& f) {
  struct Visitor {
    PyObject* operator()(std::monostate) const { Py_RETURN_NONE; }
    PyObject* operator()(int64_t v) const { return PyLong_FromLongLong(v); }
    PyObject* operator()(uint64_t v) const { return PyLong_FromUnsignedLongLong(v); }
    PyObject* operator()(double v) const { return PyFloat_FromDouble(v); }
    PyObject* operator()(bool v) const { return PyBool_FromLong(v); }
    PyObject* operator()(const std::string& s) const {
      return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
    }
    PyObject* operator()(const FieldValue::Bytes& b) const {
      return PyBytes_FromStringAndSize(b.bytes.data(), static_cast<Py_ssize_t>(b.bytes.size()));
    }
    // The enumeration's member where the module has a class for it; a
    // coordinate dimension reads as "2d" or "3d" in every error.
    PyObject* operator()(const FieldValue::Name& n) const {
      if (n.type == typeid(model::CoordinateDimension)) {
        return PyUnicode_FromString(n.code == static_cast<int64_t>(model::CoordinateDimension::TwoD) ? "2d"
                                                                                                     : "3d");
      }
      // Null has two meanings here: with an error set the lookup failed and the failure is passed
      // on; without one there is no member to use, and the variant's name is given as text.
      if (PyObject* member = enum_member_of(n.type, n.code)) return member;
      if (PyErr_Occurred()) return nullptr;
      return PyUnicode_FromStringAndSize(n.name.data(), static_cast<Py_ssize_t>(n.name.size()));
    }
    PyObject* operator()(const Error* e) const { return error_to_pyerr(*e); }
    PyObject* operator()(const std::vector<FieldValue>& items) const {
      Ref list(PyList_New(static_cast<Py_ssize_t>(items.size())));
      if (!list) return nullptr;
      for (size_t i = 0; i < items.size(); ++i) {
        PyObject* item = field_to_py(items[i]);
        if (item == nullptr) return nullptr;
        // The list takes over the item's reference, so it isn't released here. Leaving the loop
        // early is fine: slots not yet filled are null, which list deallocation accepts.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
      }
      return list.release();
    }
  };
  return std::visit(Visitor{}, f.value);
}

// Returns 0, or -1 with a Python error set, like the attribute setters of the C API. Invalid UTF-8
// is replaced rather than refused.
int set_text(PyObject* exc, const char* name, std::string_view value) {
  Ref s(PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace"));
  if (!s) return -1;
  return PyObject_SetAttrString(exc, name, s.get());
}

// Binary search, so kConversions must stay sorted by native in string_view order; an entry out of
// place can be missed, and its error type would then convert as a plain ValueError. Returns null
// when there is no entry.
const ConversionSpec* find_conversion(std::string_view native) {
  auto it = std::lower_bound(kConversions.begin(), kConversions.end(), native,
                             [](const ConversionSpec& c, std::string_view n) { return c.native < n; });
  if (it == kConversions.end() || it->native != native) return nullptr;
  return &*it;
}

PyObject* new_exception(PyObject* cls, const Error& e) {
  std::string text = e.message();
  Ref msg(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!msg) return nullptr;
  return PyObject_CallOneArg(cls, msg.get());
}

// Returns the first field of that name, or null. The pointer goes into the caller's list, so the
// list must outlive it.
const FieldValue* field_named(const FieldList& fields, std::string_view name) {
  auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& p) { return p.first == name; });
  return f != fields.end() ? &f->second : nullptr;
}

// The value of an attribute's field: "name" is a field of the error itself,
// "name.inner" a field of the error held in its field "name".
FieldValue attribute_value(const Error& e, std::string_view path) {
  // For "source.code" the dot is at 6: field "source" is looked up, and if it holds an error the
  // rest, "code", is read from that one. Without a dot, substr(0, npos) is the whole path. A
  // missing field, or one that holds no error where a dot follows, gives a default value instead
  // of a failure.
  const size_t dot = path.find('.');
  FieldList fields;
  e.fields(fields);
  const FieldValue* f = field_named(fields, path.substr(0, dot));
  if (f == nullptr) return {};
  if (dot == std::string_view::npos) return *f;
  const auto* held = std::get_if<const Error*>(&f->value);
  if (held == nullptr || *held == nullptr) return {};
  return attribute_value(**held, path.substr(dot + 1));
}

// A string is taken as raw file name bytes, a missing field becomes None, and a field of another
// kind is converted as usual.
PyObject* path_to_py(const FieldValue* path) {
  const auto* bytes = path != nullptr ? std::get_if<std::string>(&path->value) : nullptr;
  if (bytes == nullptr) return path != nullptr ? field_to_py(*path) : Py_NewRef(Py_None);
  return file_path_to_py(*bytes);
}

// OSError(errno, message, path), errno that of the system error the variant
// holds: the interpreter picks the errno's subclass
// and sets errno, strerror and filename.
PyObject* new_os_error(const Error& e) {
  FieldList fields;
  e.fields(fields);
  const FieldValue* path = field_named(fields, "path");
  // The code sits one level down, in the error held by the field "source", hence the dotted path.
  Ref errno_value(field_to_py(attribute_value(e, "source.code")));
  Ref filename(path_to_py(path));
  if (!errno_value || !filename) return nullptr;
  std::string text = e.message();
  Ref msg(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!msg) return nullptr;
  return PyObject_CallFunctionObjArgs(PyExc_OSError, errno_value.get(), msg.get(), filename.get(), nullptr);
}

// The system's I/O error as Python's own OSError(errno, message, path): the
// interpreter picks the errno's subclass. The path is that of the error that
// holds it, where that error has one.
PyObject* io_error_to_pyerr(const Error& io, const Error* holder) {
  FieldList fields;
  io.fields(fields);
  const FieldValue* code = field_named(fields, "code");
  Ref errno_value(code != nullptr ? field_to_py(*code) : Py_NewRef(Py_None));
  if (!errno_value) return nullptr;
  FieldList holder_fields;
  // Without a holder the list stays empty, the path lookup finds nothing and the filename becomes
  // None.
  if (holder != nullptr) holder->fields(holder_fields);
  const FieldValue* path = field_named(holder_fields, "path");
  Ref filename(path_to_py(path));
  if (!filename) return nullptr;
  std::string text = io.message();
  Ref msg(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!msg) return nullptr;
  // With no system code only the message is passed, so errno and filename stay None and str()
  // gives the bare message. With a code of 2, the three-argument call below yields a
  // FileNotFoundError.
  if (errno_value.get() == Py_None) return PyObject_CallOneArg(PyExc_OSError, msg.get());
  return PyObject_CallFunctionObjArgs(PyExc_OSError, errno_value.get(), msg.get(), filename.get(), nullptr);
}

bool is_io_error(const Error& e) { return e.type_name() == "IoError"; }

// Sets the cause from the error's source (None when it has none).
void set_cause(PyObject* exc, const Error& e, bool with_cause) {
  // A null cause clears __cause__. Passing e as holder lets an I/O cause show the path that e
  // knows and the I/O error itself does not.
  const Error* source = with_cause ? e.cause() : nullptr;
  PyObject* cause = nullptr;
  if (source != nullptr)
    cause = is_io_error(*source) ? io_error_to_pyerr(*source, &e) : error_to_pyerr(*source);
  PyException_SetCause(exc, cause);  // steals
}

// Applies the display form an attribute asks for, and falls back to the ordinary conversion when
// the value doesn't have the type that form needs.
PyObject* attribute_to_py(const FieldValue& value, AttrShown shown) {
  if (shown == AttrShown::Character) {
    // The byte is used as a code point: 65 reads as "A", and 233 as the character U+00E9.
    if (const auto* byte = std::get_if<uint64_t>(&value.value)) return PyUnicode_FromOrdinal(*byte & 0xFF);
  }
  if (shown == AttrShown::Bytes) {
    if (const auto* items = std::get_if<std::vector<FieldValue>>(&value.value)) {
      // An empty list reads as None, not as b"".
      if (items->empty()) Py_RETURN_NONE;
      std::string bytes;
      for (const FieldValue& item : *items) {
        const auto* byte = std::get_if<uint64_t>(&item.value);
        // One element that isn't an unsigned integer drops the bytes form, and the whole value is
        // converted as a list.
        if (byte == nullptr) return field_to_py(value);
        bytes.push_back(static_cast<char>(*byte & 0xFF));
      }
      return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    }
  }
  return field_to_py(value);
}

// Builds the exception from the table entry and, within it, the row for the error's variant.
// Without an entry it is a ValueError with message and cause; with an entry but no row, the
// entry's class without extra attributes.
PyObject* convert(const ConversionSpec* conv, const Error& e) {
  // A kind given by the entry overrides the error's own, both for choosing the row below and for
  // the kind attribute.
  const std::string_view kind = conv != nullptr && conv->kind != nullptr ? conv->kind : e.kind();
  const VariantAttrs* row = nullptr;
  if (conv != nullptr) {
    auto found = std::find_if(conv->variants.begin(), conv->variants.end(),
                              [&](const VariantAttrs& v) { return v.variant == kind; });
    if (found != conv->variants.end()) row = &*found;
  }
  // The row can override the entry's class. For VariantClass::OSError the class picked here is
  // only checked for null: new_os_error calls OSError itself, so that the interpreter can choose
  // the subclass from errno.
  PyObject* cls = conv == nullptr                                          ? PyExc_ValueError
                  : row != nullptr && row->cls == VariantClass::IndexError ? PyExc_IndexError
                                                                           : exception_class(conv->cls);
  if (cls == nullptr) return take_pending();
  Ref exc(row != nullptr && row->cls == VariantClass::OSError ? new_os_error(e) : new_exception(cls, e));
  if (!exc) return take_pending();
  if (conv != nullptr && conv->family) {
    if (set_text(exc.get(), "domain", conv->domain) < 0 ||
        set_text(exc.get(), conv->kind_attribute, kind) < 0) {
      return take_pending();
    }
  }
  // Errors without an entry always show their cause; an entry can switch it off with with_cause.
  set_cause(exc.get(), e, conv == nullptr || conv->with_cause);
  if (row == nullptr) return exc.release();
  for (const AttrSpec& a : row->attrs) {
    Ref v(attribute_to_py(attribute_value(e, a.field), a.shown));
    if (!v) return take_pending();
    // The C API needs a terminated string, which a string_view doesn't promise, so the name is
    // copied.
    std::string name(a.attr);
    if (PyObject_SetAttrString(exc.get(), name.c_str(), v.get()) < 0) return take_pending();
  }
  return exc.release();
}

// What a file entry point's error tells about the reader's or writer's
// error it holds: attributes read from the held error, by the kind of the
// file error and the variant of the held one. `fixed`, where given, is set
// as the attribute "coordinate_kind".
struct HeldAttrs {
  std::string_view kind;
  std::string_view held_kind;
  const char* fixed;
  AttrSpec attrs[2];  // unused places left empty
};

// Each pair of kind and held_kind occurs once, so at most one row applies to an error. In an
// attribute pair the Python name comes first and the held error's field second: {"conformer_id",
// "id"} sets conformer_id from the field id.
const HeldAttrs kMolecularIoHeld[] = {
    {"XyzRead", "AtomCount", nullptr, {{"value", "value"}}},
    {"XyzRead", "MissingCoordinates", nullptr, {{"line", "line"}}},
    {"XyzRead", "Coordinate", nullptr, {{"value", "value"}, {"line", "line"}}},
    {"XyzRead", "AtomSymbol", nullptr, {{"message", "message"}}},
    {"XyzWrite", "ConformerNotFound", nullptr, {{"conformer_id", "id"}}},
    {"Mol2Post", "Stage", nullptr, {{"stage", "stage"}}},
    {"MolWrite",
     "AmbiguousCoordinates",
     "AmbiguousCoordinates",
     {{"two_d", "two_d"}, {"three_d", "three_d"}}},
    {"MolWrite",
     "MissingCoordinate",
     "MissingCoordinate",
     {{"dimension", "dimension"}, {"coordinate_id", "id"}}},
    {"MolWrite", "CoordinateDimensionMismatch", "CoordinateDimensionMismatch", {}},
};

// Adds attributes to an exception already built from the outer error. It does nothing when there
// is no held error or no matching row. Returns -1 with a Python error set on failure.
int set_held_attributes(PyObject* exc, const Error& e) {
  const Error* held = e.cause();
  if (held == nullptr) return 0;
  for (const HeldAttrs& row : kMolecularIoHeld) {
    if (row.kind != e.kind() || row.held_kind != held->kind()) continue;
    if (row.fixed != nullptr && set_text(exc, "coordinate_kind", row.fixed) < 0) return -1;
    FieldList fields;
    held->fields(fields);
    for (const AttrSpec& a : row.attrs) {
      // Rows with fewer than two attributes leave the remaining entries with an empty name, which
      // must not be set.
      if (a.attr.empty()) continue;
      // Only plain field names work in this table: neither dotted paths nor the display form in
      // shown is looked at. A field the held error lacks is set as None.
      const FieldValue* f = field_named(fields, a.field);
      Ref v(f != nullptr ? field_to_py(*f) : Py_NewRef(Py_None));
      const std::string name(a.attr);
      if (!v || PyObject_SetAttrString(exc, name.c_str(), v.get()) < 0) return -1;
    }
  }
  return 0;
}

// A file that could not be opened, read or written is named by a
// pathlib.Path, under `path` and under `filename` as OSError names it.
int set_io_paths(PyObject* exc, const Error& e) {
  // Other kinds, and an Io error whose path is missing or not a string, keep the attributes they
  // already have.
  if (e.kind() != "Io") return 0;
  FieldList fields;
  e.fields(fields);
  const FieldValue* path = field_named(fields, "path");
  if (path == nullptr || !std::holds_alternative<std::string>(path->value)) return 0;
  Ref text(path_to_py(path));
  if (!text) return -1;
  Ref pathlib(PyImport_ImportModule("pathlib"));
  if (!pathlib) return -1;
  Ref path_class(PyObject_GetAttrString(pathlib.get(), "Path"));
  if (!path_class) return -1;
  Ref value(PyObject_CallOneArg(path_class.get(), text.get()));
  // Both attributes refer to the same Path object. This runs after the exception is built, so it
  // replaces a filename that the OSError constructor stored as text.
  if (!value || PyObject_SetAttrString(exc, "path", value.get()) < 0 ||
      PyObject_SetAttrString(exc, "filename", value.get()) < 0) {
    return -1;
  }
  return 0;
}

}  // namespace

// Returns a borrowed reference, or null on failure. The class is built on the first request and
// kept in its slot; later calls only load it.
PyObject* exception_class(Exc e) {
  auto& slot = exception_slots[static_cast<size_t>(e)];
  if (PyObject* cls = slot.load(std::memory_order_acquire)) return cls;
  const ExceptionSpec& spec = kExceptionSpecs[static_cast<size_t>(e)];
  PyObject* base = builtin_base(spec.base);
  if (spec.base == ExcBase::Module) {
    // The base class is created first, by recursion, so the order in which exceptions are added to
    // the module doesn't matter. The specs must not form a cycle of bases.
    base = exception_class(spec.base_class);
    if (base == nullptr) return nullptr;
  }
  PyObject* cls = PyErr_NewExceptionWithDoc(spec.qualified_name, spec.doc, base, nullptr);
  if (cls == nullptr) {
    // The pending error is fetched before its text is read, since str() should not run with an
    // error set. If the text can't be had, the general sentence is reported alone.
    Ref pending(take_pending());
    Ref text(PyObject_Str(pending.get()));
    std::string what = "Failed to initialize new exception type.";
    if (text) {
      if (const char* s = PyUnicode_AsUTF8(text.get())) what += std::string(" ") + s;
    }
    PyErr_Clear();
    internal_failure(what.c_str());
    return nullptr;
  }
  // Done before the class goes into its slot, so no other caller can get a class that isn't set up
  // yet.
  if (install_exception_pickling(cls) < 0) {
    Py_DECREF(cls);
    return nullptr;
  }
  PyObject* expected = nullptr;
  // Building a class can run Python code, so another thread may have filled the slot meanwhile.
  // The loser drops its class and returns the stored one; two classes of the same name would make
  // except clauses miss.
  if (!slot.compare_exchange_strong(expected, cls)) {
    Py_DECREF(cls);
    return expected;
  }
  return cls;
}

namespace {
// Under the interpreter lock, as every module body runs.
std::vector<AddedException>& exception_registry() {
  // Allocated once and never freed, so no destructor runs on it at process exit.
  static auto* added = new std::vector<AddedException>();
  return *added;
}
}  // namespace

// The span views the vector's own storage, and a later add_exception may reallocate it, so take a
// new span after adding.
std::span<const AddedException> added_exceptions() { return exception_registry(); }

int add_exception(PyObject* module, Exc e) {
  PyObject* cls = exception_class(e);
  if (cls == nullptr) return -1;
  std::vector<AddedException>& added = exception_registry();
  // An exception added more than once is recorded only the first time, with the number of classes
  // registered by then, which fixes its place among them.
  if (std::none_of(added.begin(), added.end(), [e](const AddedException& a) { return a.cls == e; })) {
    added.push_back({e, registered_classes().size()});
  }
  const char* qualified = kExceptionSpecs[static_cast<size_t>(e)].qualified_name;
  // sizeof counts the terminating null, so the offset is 11 - 1 = 10 and "brevantis.Name" is added
  // as "Name". Each qualified name must start with that prefix. The slot keeps its own reference,
  // so a new one is passed.
  return add_to_module(module, qualified + sizeof("brevantis.") - 1, Py_NewRef(cls));
}

// Dispatch goes by type_name(), and the static_cast below relies on that name belonging to just
// one C++ type.
PyObject* error_to_pyerr(const Error& e) {
  if (is_io_error(e)) return io_error_to_pyerr(e, nullptr);
  if (e.type_name() == "BatchValidationError" || e.type_name() == "BatchRecordError")
    return batch_error_to_pyerr(e);
  if (e.type_name() == "ForceFieldError") {
    return persistent_ff::force_field_error_to_pyerr(static_cast<const forcefield::ForceFieldError&>(e));
  }
  if (e.type_name() == "UffOptimizationError") return forcefield_py::uff_optimization_error_to_pyerr(e);
  if (e.type_name() == "DrawingWriteError") return drawing_write_error_to_pyerr(e);
  if (e.type_name() == "MmffOptimizationError") return forcefield_py::mmff_optimization_error_to_pyerr(e);
  if (e.type_name() == "ReactionInitializationError") return reaction_initialization_error_to_pyerr(e);
  // A record that failed inside a file reads as the record's own error, as
  // it does when the text is read directly.
  if (e.type_name() == "MolecularIoError") {
    // The record's error replaces the file error completely, so the path and held attributes below
    // are not added to it.
    if (e.kind() == "Sdf" && e.cause() != nullptr) return error_to_pyerr(*e.cause());
    Ref exc(table_error_to_pyerr(e));
    if (exc && (set_io_paths(exc.get(), e) < 0 || set_held_attributes(exc.get(), e) < 0))
      return take_pending();
    return exc.release();
  }
  return table_error_to_pyerr(e);
}

void set_error_cause(PyObject* exc, const Error& e) { set_cause(exc, e, true); }

// Converts e itself by the table alone, without the special cases of error_to_pyerr; its cause and
// the errors in its fields still go through them.
PyObject* table_error_to_pyerr(const Error& e) { return convert(find_conversion(e.type_name()), e); }

namespace {

// The failures that mean the interrupt signal stopped a run, by error type
// and kind.
constexpr std::pair<std::string_view, std::string_view> kInterruptKinds[] = {
    {"MatchError", "Interrupted"},
    {"CipLabelerError", "ControlCCaught"},
    {"ConformerGenerationError", "Interrupted"},
};

// Every held error is looked at, not only the cause chain: a variant that
// shows its held error through reports that error's cause, not the error.
bool interrupted(const Error& e) {
  // A depth-first walk with its own stack. It keeps no record of errors already visited, so it
  // ends only because held errors form no cycle.
  std::vector<const Error*> pending{&e};
  FieldList fields;
  while (!pending.empty()) {
    const Error* x = pending.back();
    pending.pop_back();
    for (const auto& [type, kind] : kInterruptKinds) {
      if (x->type_name() == type && x->kind() == kind) return true;
    }
    if (const Error* c = x->cause()) pending.push_back(c);
    // The list is reused between errors and must be emptied, or fields of the previous error would
    // be walked again.
    fields.clear();
    x->fields(fields);
    for (const auto& field : fields) {
      const auto* held = std::get_if<const Error*>(&field.second.value);
      // The cause was pushed above, so a field that holds the same error is skipped.
      if (held != nullptr && *held != nullptr && *held != x->cause()) pending.push_back(*held);
    }
  }
  return false;
}

}  // namespace

// Must be asked before another Python error is raised: with one already set it answers false,
// which also keeps PyErr_Clear below from discarding that error.
bool interrupt_was_pending() {
  // Only the main thread runs signal handlers, and only with the lock held;
  // runs without the lock are not asked.
  if (PyGILState_Check() == 0 || PyErr_Occurred() != nullptr) return false;
  // Nonzero means a signal handler raised. Its exception is cleared and only the answer true is
  // passed on, so the caller has to end the run and report it.
  if (PyErr_CheckSignals() == 0) return false;
  PyErr_Clear();
  return true;
}

// Returns null in every case, so a binding can write "return raise_error(...)" and satisfy the C
// API's rule of null with an error set.
PyObject* raise_error(const Error& e) {
  Ref exc(error_to_pyerr(e));
  if (!exc) return nullptr;
  // An interrupted run ends as the interpreter's own interrupt would end it;
  // the module's error, as its cause, says which run stopped.
  if (interrupted(e)) {
    Ref stop(PyObject_CallNoArgs(PyExc_KeyboardInterrupt));
    if (!stop) return nullptr;
    PyException_SetCause(stop.get(), exc.release());  // steals
    PyErr_SetObject(PyExc_KeyboardInterrupt, stop.get());
    return nullptr;
  }
  // The exception's actual type is used, since it may be a subclass the interpreter chose, such as
  // FileNotFoundError for an OSError. PyErr_SetObject takes its own references, and exc releases
  // its own on return.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  return nullptr;
}

}  // namespace brevantis::py
