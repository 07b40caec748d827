// What is simpler said in Python than natively: the batch validation
// exception, accessor methods and properties of exception classes, and the
// constructor of the residue-code parse error. Each text runs once while the
// module body runs.

#include <string>

#include "python/binding/module.hpp"
#include "python/binding/registry_properties.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {
namespace {

// Runs short Python texts in the interpreter and attaches what they define to the module's
// exception classes. Most texts go through snippet_function, which runs one as a module and
// fetches a single function from it; the batch exception's text is instead run by builtins.exec in
// a dict, from which the class is taken. The installers return 0, or -1 as soon as a step fails,
// and what was attached before the failure stays attached.
constexpr const char* kBatchValidationErrorText = R"(
class BatchValidationError(ValueError):
    """Batch execution failed; errors() returns structured failures with original input indices."""

    __module__ = "brevantis"

    def __init__(self, message, error_count=0, reason=None, record_errors=None):
        super().__init__(message)
        self.error_count = int(error_count)
        self.reason = reason
        self._errors = list(record_errors) if record_errors else []

    def errors(self):
        """Return a copy of the structured per-record BatchError values."""
        return list(self._errors)
)";

// The reader is a plain method, so Python code calls `error.kind()`. `field` is bound by the
// closure, one for each call of accessor: ("line_number", "_line_number") gives a reader of
// `_line_number` documented as "Return the line number context recorded by this error."
constexpr const char* kAccessorText = R"(
def accessor(name, field):
    def read(self):
        return getattr(self, field)

    read.__doc__ = "Return the {} context recorded by this error.".format(name.replace("_", " "))
    read.__name__ = name
    read.__module__ = "brevantis"
    return read
)";

// Installed as `__init__`. Only the finished message reaches ValueError, so `args` holds that
// message and not the input; this is why unpickling must not call the constructor with `args`.
constexpr const char* kResidueErrorText = R"(
def initialize(self, input):
    if not isinstance(input, str):
        raise TypeError("input must be str")
    self._input = input
    ValueError.__init__(self, "unknown residue code name '{}'".format(input))
)";

// Yields a property, not a method, so the value is read without a call. The instance must carry
// the value under the field's name with an underscore in front.
constexpr const char* kForceFieldPropertyText = R"(
def getter(field):
    def read(self):
        return getattr(self, "_" + field)

    return property(read, doc="The {} context recorded by this force-field error, or None when not applicable.".format(field.replace("_", " ")))
)";

// Exceptions travel to other processes (pools, executors, schedulers) by
// pickle. The default reduction calls the class with `args` (which a class
// with its own constructor reads differently), drops the cause and fails on
// any attribute that does not pickle; this one makes the object again from
// its arguments without running a constructor, keeps every attribute, and
// sends a cause or attribute that does not pickle as its text (the items of
// a list or mapping each on their own).
constexpr const char* kPicklingText = R"(
import pickle


def _pickles(value):
    try:
        pickle.dumps(value, pickle.HIGHEST_PROTOCOL)
    except Exception:
        return False
    return True


def _text(value):
    kind = type(value)
    return "{}.{}: {}".format(kind.__module__, kind.__qualname__, value)


def _builtin_reduce(self):
    for base in type(self).__mro__:
        if base.__module__ == "builtins":
            return base.__reduce__(self)
    return BaseException.__reduce__(self)


def _rebuilt(exc, state, cause):
    cause = _portable_cause(cause)
    if cause is not None:
        state["__cause__"] = cause
    # Made again by __new__ alone: a constructor of the class's own would
    # read the message as its argument.
    kind = type(exc)
    return (kind.__new__, (kind,) + tuple(_builtin_reduce(exc)[1]), state or None)


class _Chained:
    """Stands in for a cause of another library: that cause as its own
    class pickles it (or its text where it does not pickle), with its cause."""

    def __init__(self, exc, cause):
        self.exc = exc
        self.cause = cause

    def __reduce__(self):
        return _rebuilt(self.exc, dict(vars(self.exc)), self.cause)


def _portable_cause(cause):
    if cause is None or type(cause).__reduce__ is reduce:
        return cause
    return _Chained(cause if _pickles(cause) else Exception(_text(cause)), cause.__cause__)


def _portable(value):
    if _pickles(value):
        return value
    if type(value) in (list, tuple):
        return type(value)(_portable(item) for item in value)
    if type(value) is dict:
        return {key: _portable(item) for key, item in value.items()}
    return _text(value)


def reduce(self):
    state = {name: _portable(value) for name, value in vars(self).items()}
    return _rebuilt(self, state, self.__cause__)
)";

// Runs `text` as the module `name` (registered among the loaded modules) and
// returns its attribute `function`.
PyObject* snippet_function(const char* text, const char* name, const char* function) {
  // `name` serves twice: as the file name shown in tracebacks and as the key in sys.modules.
  Ref code(Py_CompileString(text, name, Py_file_input));
  if (!code) return nullptr;
  Ref module(PyImport_ExecCodeModule(name, code.get()));
  if (!module) return nullptr;
  // The import returns whatever sys.modules holds under the name after the text has run, and
  // running code may replace that entry.
  if (!PyModule_Check(module.get())) {
    PyErr_Format(PyExc_TypeError, "%s did not produce a module", name);
    return nullptr;
  }
  // A new reference. The function keeps its module's globals alive, so it outlives the local
  // `module`.
  return PyObject_GetAttrString(module.get(), function);
}

// One accessor: the public method name and the instance attribute it reads. The two must differ,
// since an instance attribute of the same name would hide the method.
struct AccessorRow {
  const char* method;
  const char* attribute;
};

int install_error_accessors(Exc e, std::span<const AccessorRow> rows) {
  PyObject* cls = exception_class(e);  // borrowed
  if (cls == nullptr) return -1;
  // Runs the text again for each class, under the same module name. Readers made earlier are
  // unaffected, as they depend only on their own closure.
  Ref accessor(snippet_function(kAccessorText, "_brevantis_error_accessors", "accessor"));
  if (!accessor) return -1;
  for (const AccessorRow& row : rows) {
    Ref method(PyObject_CallFunction(accessor.get(), "ss", row.method, row.attribute));
    // The class takes its own reference to the method, so the local one can go at the end of each
    // round.
    if (!method || PyObject_SetAttrString(cls, row.method, method.get()) < 0) return -1;
  }
  return 0;
}

int install_residue_error_init() {
  PyObject* cls = exception_class(Exc::ResidueCodeParseError);
  if (cls == nullptr) return -1;
  Ref init(snippet_function(kResidueErrorText, "_brevantis_residue_error", "initialize"));
  // Setting `__init__` on the class also redirects its construction: ResidueCodeParseError("XYZ")
  // now runs initialize and reads "unknown residue code name 'XYZ'".
  if (!init || PyObject_SetAttrString(cls, "__init__", init.get()) < 0) return -1;
  constexpr AccessorRow rows[] = {{"input", "_input"}};
  return install_error_accessors(Exc::ResidueCodeParseError, rows);
}

// One property per field row the registry records for the class.
int install_force_field_properties(Exc e) {
  PyObject* cls = exception_class(e);
  if (cls == nullptr) return -1;
  Ref getter(snippet_function(kForceFieldPropertyText, "_persistent_error_properties", "getter"));
  if (!getter) return -1;
  // Skips the ten characters of "brevantis." (sizeof counts the closing zero, hence the -1), so
  // "brevantis.ForceFieldError" is looked up as "types.ForceFieldError". The qualified name must
  // begin with that prefix, and kExceptionSpecs must be in the order of the Exc values.
  const char* name = kExceptionSpecs[static_cast<size_t>(e)].qualified_name + sizeof("brevantis.") - 1;
  int result = 0;
  for_each_property_of(std::string("types.") + name, [&](const char* field) {
    // The callback returns nothing that could end the walk, so after a failure the remaining
    // fields are passed over; no Python call is then made with an exception pending.
    if (result < 0) return;
    Ref property(PyObject_CallFunction(getter.get(), "s", field));
    if (!property || PyObject_SetAttrString(cls, field, property.get()) < 0) result = -1;
  });
  return result;
}

}  // namespace

int install_exception_pickling(PyObject* cls) {
  // Made once and kept, as the classes it serves are.
  static PyObject* reduce = nullptr;
  // All classes must share one function object: _portable_cause recognizes the module's own
  // exceptions by `type(cause).__reduce__ is reduce`. A second run of the text would make a
  // different function, and causes of classes served earlier would be wrapped as foreign ones.
  // After a failure the pointer is still null, so the next call tries again.
  if (reduce == nullptr) {
    reduce = snippet_function(kPicklingText, "_brevantis_error_pickling", "reduce");
    if (reduce == nullptr) return -1;
  }
  return PyObject_SetAttrString(cls, "__reduce__", reduce);
}

int define_batch_validation_error(PyObject* module) {
  // exec adds `__builtins__` to this dict itself, which is where the text finds super, int and
  // list.
  Ref globals(Py_BuildValue("{s:O}", "ValueError", PyExc_ValueError));
  if (!globals) return -1;
  Ref builtins(PyImport_ImportModule("builtins"));
  if (!builtins) return -1;
  // The same dict is passed as globals and locals, so the class statement leaves its name where
  // the lookup below reads it.
  Ref result(PyObject_CallMethod(builtins.get(), "exec", "sOO", kBatchValidationErrorText, globals.get(),
                                 globals.get()));
  if (!result) return -1;
  PyObject* cls = PyDict_GetItemString(globals.get(), "BatchValidationError");  // borrowed
  // The lookup returns null for an absent key without setting an exception, so one is set here.
  if (cls == nullptr) {
    PyErr_SetString(PyExc_ValueError, "failed to create BatchValidationError class");
    return -1;
  }
  // Done before the class is published, so a failure leaves no class without the reducer in the
  // module. The reducer also relies on the text's `__module__` line: without it the class would
  // count as one of "builtins", and _builtin_reduce would call reduce again without end.
  if (install_exception_pickling(cls) < 0) return -1;
  // `cls` is borrowed from `globals`, which is released on return, hence the new reference. Pickle
  // finds the class by its module and name, so the name here must match the class statement.
  return add_to_module(module, "BatchValidationError", Py_NewRef(cls));
}

int install_uff_error_accessors() {
  constexpr AccessorRow kKind[] = {{"kind", "_kind"}};
  if (install_error_accessors(Exc::UffParameterError, kKind) < 0) return -1;
  return install_error_accessors(Exc::UffOptimizationError, kKind);
}

int install_force_field_error_properties() {
  // Each class gets the properties listed under its own name, not those of a base class.
  for (Exc e : {Exc::ForceFieldError, Exc::MmffForceFieldError, Exc::UffForceFieldError}) {
    if (install_force_field_properties(e) < 0) return -1;
  }
  return 0;
}

int install_property_value_error_accessors() {
  constexpr AccessorRow kPropertyValue[] = {{"expected", "_expected"}, {"actual", "_actual"}};
  return install_error_accessors(Exc::PropertyValueError, kPropertyValue);
}

int install_property_string_error_accessors() {
  // The attribute here is `value_kind`, without the underscore the other rows use; the method is
  // still called `kind`.
  constexpr AccessorRow kPropertyString[] = {{"kind", "value_kind"}};
  return install_error_accessors(Exc::PropertyStringError, kPropertyString);
}

int install_residue_code_error_init() { return install_residue_error_init(); }

int install_bio_read_error_accessors() {
  // A PDB read error also tells the line and record tag; the mmCIF one below gets the stage alone.
  constexpr AccessorRow kPdbRead[] = {
      {"stage", "_stage"}, {"line_number", "_line_number"}, {"record_tag", "_record_tag"}};
  constexpr AccessorRow kMmcifRead[] = {{"stage", "_stage"}};
  if (install_error_accessors(Exc::BioPdbReadError, kPdbRead) < 0) return -1;
  return install_error_accessors(Exc::BioMmcifReadError, kMmcifRead);
}

}  // namespace brevantis::py
