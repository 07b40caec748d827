#pragma once

// Conversions every area's wrappers share: writer text, paths, coordinate
// arrays in and out, and arguments that must be objects of one class.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operations/operation_errors.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

// `text` in double quotes, escaped as Debug text escapes it (the form
// messages quote user text in).
std::string quote_text(std::string_view text);

// A writer's bytes as a new str through the interpreter's strict UTF-8
// decoder; its UnicodeDecodeError is left as it is.
PyObject* decode_utf8_strict(std::string_view bytes);

// "~" and "~/..." expand to HOME; every other path is returned unchanged.
// False with ValueError "cannot expand '~': HOME is not set".
bool expand_home_path(std::string_view path, std::string& out);

// "~" expansion through the interpreter (pathlib normalisation, then
// os.path.expanduser); false with the interpreter's exception.
bool expand_user_path(std::string_view path, std::string& out);

// Caller-supplied coordinates: `rows` rows of `columns` values, row after
// row, in atom order.
struct CoordinateRows {
  size_t rows = 0;
  size_t columns = 0;
  std::vector<double> values;
};

// Reads a 2D numeric array (or anything NumPy casts to float64). With
// `expected_rows` the row count and the column count (3, or 2 also for 2D
// input) are checked too: the module's CoordinateInputError (RowCount,
// Shape). False with the exception set.
bool extract_coordinate_rows(PyObject* o, std::optional<size_t> expected_rows, bool two_d,
                             CoordinateRows& out);

// The row and column check of rows read without a known count, for the
// implementations that learn the atom count from their receiver.
std::optional<operations::CoordinateInputError> check_coordinate_rows(const CoordinateRows& rows,
                                                                      size_t expected_rows, bool two_d);

// A new writable float64 array of shape (n, 3) owning a copy of the rows.
PyObject* coordinates_to_numpy(std::span<const std::array<double, 3>> rows);
// The same for 2D rows: shape (n, 2).
PyObject* coordinates_to_numpy(std::span<const std::array<double, 2>> rows);
// A new writable float64 array of shape (rows, columns) owning a copy of the
// row-major values.
PyObject* matrix_to_numpy(std::span<const double> values, size_t rows, size_t columns);
// A new writable uint8 array of shape (n,) owning a copy of the values.
PyObject* u8_vector_to_numpy(std::span<const uint8_t> values);

// A coordinate argument (2D input when `TwoD`), read for shape only: the
// implementation checks the rows against its molecule with
// `check_coordinate_rows`.
template <bool TwoD>
struct CoordinateArray {
  CoordinateRows rows;
};
template <bool TwoD>
struct Arg<CoordinateArray<TwoD>> {
  using holder = CoordinateRows;
  static constexpr const char* type_text = "numpy.typing.ArrayLike";
  static bool convert(PyObject* o, holder& out) {
    return extract_coordinate_rows(o, std::nullopt, TwoD, out);
  }
  static CoordinateArray<TwoD> get(holder& h) { return {std::move(h)}; }
};

// An object of class T or None (nullptr): the shared borrow is held for the
// call.
template <Bound T>
struct OrNone {
  const T* value = nullptr;
};
template <Bound T>
struct Arg<OrNone<T>> {
  using holder = typename Arg<const T&>::holder;
  static constexpr const char* type_text = JoinedText<kOptionalOpen, Class<T>::name, kTextClose>::text;
  static bool convert(PyObject* o, holder& out) {
    if (o == Py_None) return true;
    return Arg<const T&>::convert(o, out);
  }
  static bool absent(holder&) { return true; }
  static OrNone<T> get(holder& h) { return {h.value}; }
};

}  // namespace brevantis::py
