/*
 * Holds the parts of the enumeration classes that do not depend on the C++ type, so the templates
 * pass in a member table and a plain integer value. Members are made on first use and kept in the
 * cells of their class, from where later requests are answered. A separate table maps a C++
 * enumeration type to the function that returns its members, and it must be filled by registration
 * before a lookup can succeed.
 */
#include "python/binding/enums.hpp"

#include <cstring>
#include <unordered_map>

#include "python/binding/convert.hpp"

namespace brevantis::py {

PyObject* enum_member_made_on_first_use(const char* class_name, std::span<const EnumMember> members,
                                        PyObject** cells, int64_t value, PyObject* (*make)(int64_t)) {
  for (size_t i = 0; i < members.size(); ++i) {
    // The first entry with the value decides; a later entry with the same value would never get
    // its cell filled.
    if (members[i].value != value) continue;
    if (cells[i] == nullptr) {
      PyObject* m = make(value);
      if (m == nullptr) return nullptr;
      // Creating the member may have built the class, whose attributes ask
      // for this very member: keep whichever was stored first.
      if (cells[i] == nullptr) {
        cells[i] = m;
      } else {
        Py_DECREF(m);
      }
    }
    // The cell keeps its own reference and the caller gets another, so releasing the result never
    // frees the member.
    return Py_NewRef(cells[i]);
  }
  PyErr_Format(PyExc_ValueError, "%lld is not a valid %s", static_cast<long long>(value), class_name);
  return nullptr;
}

PyObject* enum_reduce(PyObject* self, std::span<const EnumMember> members, int64_t value) {
  for (const EnumMember& m : members) {
    if (m.value != value) continue;
    PyObject* getattr = PyDict_GetItemString(PyEval_GetBuiltins(), "getattr");  // borrowed
    if (getattr == nullptr) {
      PyErr_SetString(PyExc_RuntimeError, "the builtin getattr is missing");
      return nullptr;
    }
    // Unpickling calls getattr(class, name), for example getattr(SdfFormat, "V2000"), which reads
    // the class attribute and so finds the existing member.
    return Py_BuildValue("(O(Os))", getattr, reinterpret_cast<PyObject*>(Py_TYPE(self)), m.name);
  }
  PyErr_Format(PyExc_TypeError, "cannot pickle %R: it is no member of its class", self);
  return nullptr;
}

PyObject* enum_repr(const char* class_name, std::span<const EnumMember> members, int64_t value) {
  for (const EnumMember& m : members) {
    if (m.value == value) return PyUnicode_FromFormat("%s.%s", class_name, m.name);
  }
  // A value outside the table still gets a text, such as "SdfFormat(7)".
  return PyUnicode_FromFormat("%s(%lld)", class_name, static_cast<long long>(value));
}

PyObject* enum_richcompare(PyObject* self, PyObject* other, int op, int64_t value, PyTypeObject* type,
                           int64_t (*value_of)(PyObject*), bool only_members) {
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  int64_t theirs = 0;
  // The caller passes the result of its class lookup unchecked, so a null type is treated as a
  // failure here.
  if (type == nullptr) return nullptr;
  if (PyObject_TypeCheck(other, type)) {
    BorrowGuard guard;
    // When both operands are the same object, the caller already holds its shared borrow.
    if (other != self && !guard.acquire_shared(reinterpret_cast<ObjectHead*>(other)->borrow)) return nullptr;
    theirs = value_of(other);
  } else if (only_members) {
    Py_RETURN_NOTIMPLEMENTED;
  } else {
    // Anything with an integer conversion compares by its value; a failed
    // conversion leaves the decision to the other operand.
    theirs = PyLong_AsLongLong(other);
    // -1 can be a real value, so the pending exception decides. Text or an integer beyond 64 bits
    // ends here.
    if (theirs == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      Py_RETURN_NOTIMPLEMENTED;
    }
  }
  const bool equal = theirs == value;
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

namespace {
// Filled while the module's class descriptions are initialised, read after.
std::unordered_map<std::type_index, EnumMemberOfCode>& enum_member_table() {
  // Created on the first call, so registrations made during static initialisation work in any
  // order of the source files.
  static std::unordered_map<std::type_index, EnumMemberOfCode> table;
  return table;
}
}  // namespace

void register_enum_members(std::type_index type, EnumMemberOfCode member_of_code) {
  // A second registration for the same type is ignored: emplace keeps the first.
  enum_member_table().emplace(type, member_of_code);
}

PyObject* enum_member_of(std::type_index type, int64_t code) {
  const auto& table = enum_member_table();
  auto found = table.find(type);
  return found == table.end() ? nullptr : found->second(code);
}

// For members V2000 and V3000 the added paragraph reads "Declared values: ``V2000``, ``V3000``."
const char* enum_doc(const char* doc, std::span<const EnumMember> members) {
  std::string text = doc;
  text += "\n\nDeclared values: ";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i != 0) text += ", ";
    text += "``";
    text += members[i].name;
    text += "``";
  }
  text += ".";
  return (new std::string(std::move(text)))->c_str();  // lives as long as the class
}

bool enum_from_text(PyObject* o, const char* class_name, std::span<const EnumMember> members, int64_t& out) {
  if (!PyUnicode_Check(o)) {
    PyErr_Format(PyExc_TypeError, "expected %s or str", class_name);
    return false;
  }
  Py_ssize_t len = 0;
  // The buffer belongs to `o` and is only viewed. Text with lone surrogates has no UTF-8 form and
  // fails here with the interpreter's exception.
  const char* s = PyUnicode_AsUTF8AndSize(o, &len);
  if (s == nullptr) return false;
  const std::string_view text(s, static_cast<size_t>(len));
  for (const EnumMember& m : members) {
    // The match is exact and against the text name: "v2000" is accepted, while the member name
    // "V2000" is refused.
    if (text == m.text) {
      out = m.value;
      return true;
    }
  }
  std::string expected;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i != 0) expected += ", ";
    expected += members[i].text;
  }
  const std::string msg =
      std::string("invalid ") + class_name + " string " + quote_text(text) + "; expected one of: " + expected;
  PyErr_SetString(PyExc_ValueError, msg.c_str());
  return false;
}

}  // namespace brevantis::py
