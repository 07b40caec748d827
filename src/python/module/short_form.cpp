// The callable the configuration projection installs for a short form that
// has a configured twin. Most calls pass neither a configuration keyword nor
// a configuration object, and those go straight to the native short form
// without entering the interpreter; the others, and working out which names
// and classes send a call the configured way, stay in the projection.
//
// For its users it behaves as a Python function: it binds as a method when
// set on a class, works under classmethod and staticmethod, carries its name,
// qualified name, documentation and module as a function does (outside its
// attribute dictionary), and keeps any other attribute in that dictionary.

#include "python/binding/module.hpp"

#include <structmember.h>

namespace brevantis::py {
namespace {

struct ShortForm {
  PyObject_HEAD vectorcallfunc vectorcall;
  PyObject* dict;
  PyObject* weakrefs;
  PyObject* name;
  PyObject* qualname;
  PyObject* doc;
  PyObject* module;
  // The native short form, called with the arguments unchanged.
  PyObject* direct;
  // Leading arguments the configured way does not take (the class a class
  // method receives).
  Py_ssize_t receivers;
  // Called once, on the first call: returns (triggers, configuration
  // classes, configured call, positional capacity). Dropped once the plan
  // is kept.
  PyObject* plan;
  // The keyword names that send a call the configured way (a set).
  PyObject* triggers;
  // The classes whose instances, given by position, do the same (a tuple).
  PyObject* classes;
  // Takes (positional arguments after the receivers, keyword dict).
  PyObject* configured_call;
  // The most positional arguments after the receivers that the native short
  // form takes; -1 when it takes any number. A call with more can only mean
  // the configured form's arguments.
  Py_ssize_t positional;
};

ShortForm* as_short_form(PyObject* self) { return reinterpret_cast<ShortForm*>(self); }

// Keeps the plan the projection makes; -1 with an exception set when making
// it fails, so that the next call tries again.
int keep_short_form_plan(ShortForm* w) {
  if (w->plan == nullptr) {
    // Only a short form cleared by the collector has neither plan nor call.
    PyErr_SetString(PyExc_ReferenceError, "short form no longer exists");
    return -1;
  }
  Ref planned(PyObject_CallNoArgs(w->plan));
  if (!planned) return -1;
  PyObject* const* parts = PyTuple_Check(planned.get()) && PyTuple_GET_SIZE(planned.get()) == 4
                               ? &PyTuple_GET_ITEM(planned.get(), 0)
                               : nullptr;
  if (parts == nullptr || !PyAnySet_Check(parts[0]) || !PyTuple_Check(parts[1]) ||
      !PyCallable_Check(parts[2]) || !PyLong_Check(parts[3])) {
    PyErr_SetString(
        PyExc_TypeError,
        "a short-form plan is a (trigger set, class tuple, configured call, positional capacity) tuple");
    return -1;
  }
  PyObject* triggers = parts[0];
  PyObject* classes = parts[1];
  PyObject* configured_call = parts[2];
  const Py_ssize_t positional = PyLong_AsSsize_t(parts[3]);
  if (positional == -1 && PyErr_Occurred()) return -1;
  // The plan call ran interpreter code, which may have planned this object
  // already; the first plan kept stands.
  if (w->configured_call != nullptr) return 0;
  w->triggers = Py_NewRef(triggers);
  w->classes = Py_NewRef(classes);
  w->configured_call = Py_NewRef(configured_call);
  w->positional = positional;
  Py_CLEAR(w->plan);
  return 0;
}

// Whether isinstance(arg, classes) can be read from the argument's type
// alone: the classes are ordinary types, which decide by subclassing, and
// the argument's `__class__` is its type, as it is unless a class or an
// attribute hook says otherwise. isinstance would otherwise look that
// attribute up on every argument that is not an instance, which is most of
// a short call's cost.
bool instance_decided_by_type(PyObject* arg, PyObject* classes) {
  static PyObject* const class_name = PyUnicode_InternFromString("__class__");
  static PyObject* const object_class =
      class_name == nullptr ? nullptr : _PyType_Lookup(&PyBaseObject_Type, class_name);
  if (object_class == nullptr) {
    PyErr_Clear();
    return false;
  }
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(classes); ++i)
    if (!Py_IS_TYPE(PyTuple_GET_ITEM(classes, i), &PyType_Type)) return false;
  PyTypeObject* type = Py_TYPE(arg);
  return type->tp_getattro == PyObject_GenericGetAttr && _PyType_Lookup(type, class_name) == object_class;
}

int is_configuration_instance(PyObject* arg, PyObject* classes) {
  if (!instance_decided_by_type(arg, classes)) return PyObject_IsInstance(arg, classes);
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(classes); ++i) {
    auto* cls = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(classes, i));
    if (PyType_IsSubtype(Py_TYPE(arg), cls)) return 1;
  }
  return 0;
}

// 1 when a keyword name, the class of a positional argument or more
// positional arguments than the native short form takes ask for the
// configured way, 0 when not, -1 on error.
int short_form_goes_configured(const ShortForm* w, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  if (w->positional >= 0 && nargs - w->receivers > w->positional) return 1;
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t i = 0; i < nkw; ++i) {
    const int found = PySet_Contains(w->triggers, PyTuple_GET_ITEM(kwnames, i));
    if (found != 0) return found;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) {
    const int instance = is_configuration_instance(args[i], w->classes);
    if (instance != 0) return instance;
  }
  return 0;
}

PyObject* call_short_form_configured(const ShortForm* w, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  const Py_ssize_t skipped = nargs < w->receivers ? nargs : w->receivers;
  Ref positional(PyTuple_New(nargs - skipped));
  Ref keywords(PyDict_New());
  if (!positional || !keywords) return nullptr;
  for (Py_ssize_t i = skipped; i < nargs; ++i)
    PyTuple_SET_ITEM(positional.get(), i - skipped, Py_NewRef(args[i]));
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t i = 0; i < nkw; ++i) {
    if (PyDict_SetItem(keywords.get(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) < 0) return nullptr;
  }
  return PyObject_CallFunctionObjArgs(w->configured_call, positional.get(), keywords.get(), nullptr);
}

PyObject* call_short_form(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  ShortForm* w = as_short_form(self);
  if (w->configured_call == nullptr && keep_short_form_plan(w) < 0) return nullptr;
  const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  const int configured = short_form_goes_configured(w, args, nargs, kwnames);
  if (configured < 0) return nullptr;
  if (configured) return call_short_form_configured(w, args, nargs, kwnames);
  return PyObject_Vectorcall(w->direct, args, nargsf, kwnames);
}

// As a function does: the class's attribute is the callable itself, an
// instance's is a bound method.
PyObject* bind_short_form(PyObject* self, PyObject* instance, PyObject*) {
  if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, instance);
}

PyObject* make_short_form(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* names[] = {"direct", "receivers", "plan", nullptr};
  PyObject* direct = nullptr;
  Py_ssize_t receivers = 0;
  PyObject* plan = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OnO:_ShortForm", const_cast<char**>(names), &direct,
                                   &receivers, &plan)) {
    return nullptr;
  }
  if (!PyCallable_Check(direct) || !PyCallable_Check(plan) || receivers < 0) {
    PyErr_SetString(PyExc_TypeError, "_ShortForm takes a callable, a receiver count and a plan callable");
    return nullptr;
  }
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return nullptr;
  ShortForm* w = as_short_form(self);
  w->vectorcall = call_short_form;
  w->direct = Py_NewRef(direct);
  w->receivers = receivers;
  w->positional = -1;
  w->plan = Py_NewRef(plan);
  return self;
}

int traverse_short_form(PyObject* self, visitproc visit, void* arg) {
  ShortForm* w = as_short_form(self);
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(w->dict);
  Py_VISIT(w->name);
  Py_VISIT(w->qualname);
  Py_VISIT(w->doc);
  Py_VISIT(w->module);
  Py_VISIT(w->direct);
  Py_VISIT(w->plan);
  Py_VISIT(w->triggers);
  Py_VISIT(w->classes);
  Py_VISIT(w->configured_call);
  return 0;
}

int clear_short_form(PyObject* self) {
  ShortForm* w = as_short_form(self);
  Py_CLEAR(w->dict);
  Py_CLEAR(w->name);
  Py_CLEAR(w->qualname);
  Py_CLEAR(w->doc);
  Py_CLEAR(w->module);
  Py_CLEAR(w->direct);
  Py_CLEAR(w->plan);
  Py_CLEAR(w->triggers);
  Py_CLEAR(w->classes);
  Py_CLEAR(w->configured_call);
  return 0;
}

void dealloc_short_form(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  if (as_short_form(self)->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
  clear_short_form(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// A function's text, so that a short form reads as before.
PyObject* short_form_repr(PyObject* self) {
  Ref name(PyObject_GetAttrString(self, "__qualname__"));
  if (!name) {
    PyErr_Clear();
    return PyUnicode_FromFormat("<function at %p>", self);
  }
  return PyUnicode_FromFormat("<function %S at %p>", name.get(), self);
}

// Pickled by reference, as a function is: by its module and qualified name.
PyObject* reduce_short_form(PyObject* self, PyObject*) {
  return PyObject_GetAttrString(self, "__qualname__");
}

PyMethodDef short_form_methods[] = {
    {"__reduce__", reduce_short_form, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef short_form_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(ShortForm, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(ShortForm, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(ShortForm, weakrefs), READONLY, nullptr},
    {"__doc__", T_OBJECT, offsetof(ShortForm, doc), 0, nullptr},
    {"__module__", T_OBJECT, offsetof(ShortForm, module), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// `__name__` and `__qualname__` hold texts, as a function's do.
PyObject* short_form_text(PyObject* text) {
  if (text == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "short form not yet named");
    return nullptr;
  }
  return Py_NewRef(text);
}

int set_short_form_text(PyObject*& slot, PyObject* value, const char* attribute) {
  if (value == nullptr || !PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be set to a string object", attribute);
    return -1;
  }
  Py_XSETREF(slot, Py_NewRef(value));
  return 0;
}

PyObject* get_short_form_name(PyObject* self, void*) { return short_form_text(as_short_form(self)->name); }
int set_short_form_name(PyObject* self, PyObject* value, void*) {
  return set_short_form_text(as_short_form(self)->name, value, "__name__");
}
PyObject* get_short_form_qualname(PyObject* self, void*) {
  return short_form_text(as_short_form(self)->qualname);
}
int set_short_form_qualname(PyObject* self, PyObject* value, void*) {
  return set_short_form_text(as_short_form(self)->qualname, value, "__qualname__");
}

PyGetSetDef short_form_getset[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {"__name__", get_short_form_name, set_short_form_name, nullptr, nullptr},
    {"__qualname__", get_short_form_qualname, set_short_form_qualname, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot short_form_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(make_short_form)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(bind_short_form)},
    {Py_tp_repr, reinterpret_cast<void*>(short_form_repr)},
    {Py_tp_traverse, reinterpret_cast<void*>(traverse_short_form)},
    {Py_tp_clear, reinterpret_cast<void*>(clear_short_form)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_short_form)},
    {Py_tp_methods, short_form_methods},
    {Py_tp_members, short_form_members},
    {Py_tp_getset, short_form_getset},
    {0, nullptr},
};

PyType_Spec short_form_spec = {
    "brevantis._ShortForm",
    sizeof(ShortForm),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_IMMUTABLETYPE,
    short_form_slots,
};

}  // namespace

int add_short_form_type(PyObject* module) {
  PyObject* type = PyType_FromSpec(&short_form_spec);
  if (type == nullptr) return -1;
  const int result = PyModule_AddObjectRef(module, "_ShortForm", type);
  Py_DECREF(type);
  return result;
}

}  // namespace brevantis::py
