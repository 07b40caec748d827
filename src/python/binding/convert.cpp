/*
 * Moves values between Python objects and the plain C++ records the wrappers work on. Coordinates
 * come in through extract_coordinate_rows, which first reads nested lists and tuples directly and
 * turns to NumPy for the rest; both routes end in one row-major vector of doubles. On the way out
 * a fresh array is allocated and filled by a single block copy. A failed conversion leaves a
 * Python exception set, except in read_plain_rows, where false only means that the input has
 * another form. NumPy's functions may be called only after numpy_ready has succeeded, because
 * their table is not loaded before that.
 */
#include "python/binding/convert.hpp"

#include "formats/files/files.hpp"
#include "operations/coordinates/ops_coordinates.hpp"

#include <cstdlib>
#include <cstring>

// Has to stand before the NumPy header, which reads it to hide the API deprecated since 1.7; array
// fields are therefore reached through the PyArray_* accessors.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

namespace brevantis::py {

std::string quote_text(std::string_view text) { return debug_string(text); }

PyObject* decode_utf8_strict(std::string_view bytes) {
  // The length is passed explicitly, so zero bytes inside the text are kept.
  Ref b(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  if (!b) return nullptr;
  return PyObject_CallMethod(b.get(), "decode", "ss", "utf-8", "strict");
}

bool expand_home_path(std::string_view path, std::string& out) {
  // The qualification is needed: inside this namespace the bare name finds the two-argument
  // function being defined here.
  auto expanded = ::brevantis::formats::files::expand_home_path(path);
  if (!expanded) {
    // A Parameter error supplies its bare detail as the message, any other error its full text;
    // both become ValueError.
    const auto* refused = std::get_if<::brevantis::formats::files::FileError::Parameter>(&expanded.error().var);
    PyErr_SetString(PyExc_ValueError, refused != nullptr ? refused->detail.c_str() : expanded.error().message().c_str());
    return false;
  }
  out = std::move(*expanded);
  return true;
}

bool expand_user_path(std::string_view path, std::string& out) {
  // The class is kept once found; the expansion is looked up on every call.
  static PyObject* path_class = nullptr;
  // The reference is held for the life of the process. A failed lookup leaves the pointer null, so
  // the next call tries again.
  if (path_class == nullptr) {
    Ref pathlib(PyImport_ImportModule("pathlib"));
    if (!pathlib) return false;
    path_class = PyObject_GetAttrString(pathlib.get(), "Path");
    if (path_class == nullptr) return false;
  }
  Ref os_path(PyImport_ImportModule("os.path"));
  if (!os_path) return false;
  Ref expanduser(PyObject_GetAttrString(os_path.get(), "expanduser"));
  if (!expanduser) return false;
  // Decodes with the filesystem encoding, the inverse of PyUnicode_FSConverter below, so the path
  // returns to bytes by the same rules.
  Ref text(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
  if (!text) return false;
  // Path normalises before the expansion: "a//b/./c" becomes "a/b/c".
  Ref p(PyObject_CallOneArg(path_class, text.get()));
  if (!p) return false;
  Ref expanded(PyObject_CallOneArg(expanduser.get(), p.get()));
  if (!expanded) return false;
  PyObject* encoded = nullptr;
  // On success the converter hands over a new bytes object, which the Ref below releases after the
  // copy; it refuses text with an embedded null character.
  if (PyUnicode_FSConverter(expanded.get(), &encoded) == 0) return false;
  Ref bytes(encoded);
  out.assign(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
  return true;
}

namespace {

// NumPy is imported by the first conversion that needs it, never at import.
bool numpy_ready() { return PyArray_ImportNumPyAPI() == 0; }

const char* dimension_label(bool two_d) { return two_d ? "2D" : "3D"; }

// Returns false so that a bool conversion can raise and leave in one statement.
bool raise_coordinate_error(const operations::CoordinateInputError& e) {
  raise_error(e);
  return false;
}

// TypeError "{} coordinates must be a 2D numeric array: {}" with the
// underlying failure as "Type: message".
bool not_numeric_array(bool two_d, const std::string& failure) {
  PyErr_Format(PyExc_TypeError, "%s coordinates must be a 2D numeric array: %s", dimension_label(two_d),
               failure.c_str());
  return false;
}

// Takes the pending exception away and returns it as text, so the caller can raise its own in its
// place: a ValueError with the message "bad" gives "ValueError: bad".
std::string current_error_text() {
  PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
  PyErr_Fetch(&t, &v, &tb);
  // Normalising may replace these pointers, so the Refs take ownership only afterwards.
  PyErr_NormalizeException(&t, &v, &tb);
  Ref type(t), value(v), trace(tb);
  std::string out = t != nullptr ? _PyType_Name(reinterpret_cast<PyTypeObject*>(t)) : "Error";
  if (v != nullptr) {
    Ref s(PyObject_Str(v));
    const char* text = s ? PyUnicode_AsUTF8(s.get()) : nullptr;
    if (text != nullptr) {
      out += ": ";
      out += text;
    }
    // A failing __str__ or UTF-8 encoding would leave a second exception pending; it is dropped
    // and the type name alone remains.
    PyErr_Clear();
  }
  return out;
}

// Rows given as a list or tuple of equally long lists or tuples of Python
// floats and ints, the common input besides arrays, read as NumPy would read
// them but without building an array; false (and nothing raised) for
// anything else, which NumPy then reads with its own errors.
bool read_plain_rows(PyObject* o, CoordinateRows& out) {
  // Only the exact types qualify, since the item macros below read their storage directly;
  // subclasses go to NumPy.
  if (!PyList_CheckExact(o) && !PyTuple_CheckExact(o)) return false;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
  PyObject** rows = PySequence_Fast_ITEMS(o);
  // NumPy reads an empty list as one-dimensional, so the caller ends up reporting "expected 2
  // dimensions, got 1".
  if (n == 0) return false;
  Py_ssize_t columns = -1;
  out.values.clear();
  for (Py_ssize_t r = 0; r < n; ++r) {
    PyObject* row = rows[r];
    if (!PyList_CheckExact(row) && !PyTuple_CheckExact(row)) return false;
    const Py_ssize_t width = PySequence_Fast_GET_SIZE(row);
    if (columns < 0) {
      if (width == 0) return false;
      columns = width;
      out.values.reserve(static_cast<size_t>(n * columns));
    } else if (width != columns) {
      return false;
    }
    PyObject** items = PySequence_Fast_ITEMS(row);
    for (Py_ssize_t c = 0; c < width; ++c) {
      double v = 0;
      // The exact checks also turn away bool and NumPy scalars; a single such item sends the whole
      // input to NumPy.
      if (PyFloat_CheckExact(items[c])) {
        v = PyFloat_AS_DOUBLE(items[c]);
      } else if (PyLong_CheckExact(items[c])) {
        v = PyLong_AsDouble(items[c]);
        // -1.0 is also a legal coordinate, so only a pending exception marks a failure, such as
        // the overflow of 10**400.
        if (v == -1.0 && PyErr_Occurred()) {
          PyErr_Clear();
          return false;
        }
      } else {
        return false;
      }
      out.values.push_back(v);
    }
  }
  // The shape is set only on success. After a false return `values` may hold part of the rows,
  // which the NumPy route resizes and overwrites.
  out.rows = static_cast<size_t>(n);
  out.columns = static_cast<size_t>(columns);
  return true;
}

}  // namespace

bool extract_coordinate_rows(PyObject* o, std::optional<size_t> expected_rows, bool two_d,
                             CoordinateRows& out) {
  if (read_plain_rows(o, out)) {
    if (expected_rows) {
      if (auto e = check_coordinate_rows(out, *expected_rows, two_d)) return raise_coordinate_error(*e);
    }
    return true;
  }
  if (!numpy_ready()) return false;
  // An array already knows its row count, so a wrong one is reported before any cast is attempted.
  if (expected_rows && PyArray_Check(o)) {
    auto* given = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_NDIM(given) == 2) {
      auto counted = operations::coordinate_input::check_row_count(static_cast<size_t>(PyArray_DIM(given, 0)),
                                                                   *expected_rows, two_d);
      if (!counted) return raise_coordinate_error(counted.error());
    }
  }
  Ref array;
  if (PyArray_Check(o) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(o)) == 2 &&
      PyArray_EquivTypenums(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(o)), NPY_FLOAT64)) {
    array = Ref::borrow(o);
  } else {
    // PyArray_FromAny takes over the descriptor reference. The zeros set no dimension limits,
    // leaving that check to the code below, and FORCECAST admits casts that lose information.
    array = Ref(PyArray_FromAny(o, PyArray_DescrFromType(NPY_FLOAT64), 0, 0, NPY_ARRAY_FORCECAST, nullptr));
    if (!array) return not_numeric_array(two_d, current_error_text());
    const int ndim = PyArray_NDIM(reinterpret_cast<PyArrayObject*>(array.get()));
    if (ndim != 2) {
      return not_numeric_array(two_d, "ValueError: expected 2 dimensions, got " + std::to_string(ndim));
    }
  }
  auto* a = reinterpret_cast<PyArrayObject*>(array.get());
  out.rows = static_cast<size_t>(PyArray_DIM(a, 0));
  out.columns = static_cast<size_t>(PyArray_DIM(a, 1));
  if (expected_rows) {
    // Checked before the vector is sized, so refused input costs no copy.
    if (auto e = check_coordinate_rows(out, *expected_rows, two_d)) return raise_coordinate_error(*e);
  }
  out.values.resize(out.rows * out.columns);
  const char* base = static_cast<const char*>(PyArray_DATA(a));
  // Strides count bytes and may be negative or wider than an element, as in sliced or transposed
  // views. For a contiguous 4 by 3 array they are 24 and 8: element (2, 1) lies at byte 56 and
  // goes to index 7. The memcpy also copes with unaligned elements.
  const npy_intp s0 = PyArray_STRIDE(a, 0), s1 = PyArray_STRIDE(a, 1);
  for (size_t r = 0; r < out.rows; ++r) {
    for (size_t c = 0; c < out.columns; ++c) {
      double v = 0;
      std::memcpy(&v, base + static_cast<npy_intp>(r) * s0 + static_cast<npy_intp>(c) * s1, sizeof v);
      out.values[r * out.columns + c] = v;
    }
  }
  return true;
}

std::optional<operations::CoordinateInputError> check_coordinate_rows(const CoordinateRows& rows,
                                                                      size_t expected_rows, bool two_d) {
  // The count is judged before the width, so input wrong in both is reported for its row count.
  auto counted = operations::coordinate_input::check_row_count(rows.rows, expected_rows, two_d);
  if (!counted) return std::move(counted).error();
  // Every row of an array has the same width: row 0 stands for all.
  auto wide = operations::coordinate_input::check_row_width(0, rows.columns, two_d);
  if (!wide) return std::move(wide).error();
  return std::nullopt;
}

namespace {

// The rows lie back to back, as does a new NumPy array, so one copy serves: 10 rows of 3 are 240
// bytes. No rows give shape (0, Width).
template <size_t Width>
PyObject* rows_to_numpy(std::span<const std::array<double, Width>> rows) {
  if (!numpy_ready()) return nullptr;
  npy_intp dims[2] = {static_cast<npy_intp>(rows.size()), static_cast<npy_intp>(Width)};
  PyObject* array = PyArray_SimpleNew(2, dims, NPY_FLOAT64);
  if (array == nullptr) return nullptr;
  if (!rows.empty()) {
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), rows.data(),
                rows.size() * sizeof(rows[0]));
  }
  return array;
}

}  // namespace

PyObject* coordinates_to_numpy(std::span<const std::array<double, 3>> rows) { return rows_to_numpy(rows); }
PyObject* coordinates_to_numpy(std::span<const std::array<double, 2>> rows) { return rows_to_numpy(rows); }

// `values` must hold exactly rows * columns elements: the array is sized from the dimensions but
// the copy from the span, and PyArray_SimpleNew does not clear its memory.
PyObject* matrix_to_numpy(std::span<const double> values, size_t rows, size_t columns) {
  if (!numpy_ready()) return nullptr;
  npy_intp dims[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
  PyObject* array = PyArray_SimpleNew(2, dims, NPY_FLOAT64);
  if (array == nullptr) return nullptr;
  if (!values.empty()) {
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), values.data(),
                values.size() * sizeof(double));
  }
  return array;
}

PyObject* u8_vector_to_numpy(std::span<const uint8_t> values) {
  if (!numpy_ready()) return nullptr;
  npy_intp dims[1] = {static_cast<npy_intp>(values.size())};
  PyObject* array = PyArray_SimpleNew(1, dims, NPY_UINT8);
  if (array == nullptr) return nullptr;
  if (!values.empty()) std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), values.data(), values.size());
  return array;
}

}  // namespace brevantis::py
