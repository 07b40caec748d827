// The coordinate-editing methods of Molecule: caller rows installed as the
// 2D layout or as 3D conformers, and the clearing of 3D conformers, with the
// option classes they take.

#include "operations/coordinates/ops_coordinates.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/molecule/molecule_classes.hpp"
#include "strings/ascii_case.hpp"

namespace brevantis::py {

// Each member row gives the Python name, the text form and the number. The number is cast straight
// to CoordinateZPolicy by the parser below, so it must equal the value of the C++ enumerator;
// reordering one side alone would swap policies without an error.
template <>
struct EnumInfo<operations::CoordinateZPolicy> {
  static constexpr const char* doc =
      "Policy for a third coordinate column supplied to a 2D API: Ignore drops it, RequireZero accepts only "
      "zero Z, "
      "and Error rejects a third column.";
  static constexpr EnumMember members[] = {
      {"Ignore", "ignore", 0}, {"RequireZero", "require_zero", 1}, {"Error", "error", 2}};
};

// A point given as a sequence of exactly three numbers.
struct Position {
  // A type of its own, so that the conversion below, with its length rule, applies to position
  // arguments only and not to other uses of Point3D.
  model::Point3D point;
};

template <>
struct Arg<Position> {
  using holder = Position;
  static constexpr const char* type_text = "typing.Tuple[builtins.float, builtins.float, builtins.float]";
  static bool convert(PyObject* o, holder& out) {
    std::vector<double> values;
    // The sequence is converted in full before its length is looked at, so an element that is not
    // a number is reported ahead of a wrong length.
    if (!Arg<std::vector<double>>::convert(o, values)) return false;
    // (1.0, 2.0) is refused with "expected a sequence of length 3 (got 2)". This check also guards
    // the three element reads below, which are not bounds-checked.
    if (values.size() != 3) {
      PyErr_Format(PyExc_ValueError, "expected a sequence of length 3 (got %zu)", values.size());
      return false;
    }
    out.point = {values[0], values[1], values[2]};
    return true;
  }
  static Position get(holder& h) { return h; }
};

namespace {

using operations::AtomPositionParams;
using operations::Coordinate2DInputParams;
using operations::Coordinate3DInputParams;
using operations::CoordinateRows;
using operations::Molecule;
using operations::Replace3DCoordinatesParams;

using operations::CoordinateZPolicy;

// Unlike an argument given as text, which must be a member's text exactly,
// the parser lets ASCII letters differ in case; the error keeps the text as
// it was given.
std::expected<CoordinateZPolicy, operations::CoordinateInputError> z_policy_from_name(
    std::string_view value) {
  // Compares against the text column, not the Python name. "Require_Zero" matches "require_zero"
  // and gives the member numbered 1, while "require zero" matches nothing and comes back in the
  // error unchanged.
  for (const EnumMember& m : EnumInfo<CoordinateZPolicy>::members) {
    if (strings::equals_ascii_lowercase(value, m.text)) return static_cast<CoordinateZPolicy>(m.value);
  }
  return std::unexpected(operations::CoordinateInputError::UnknownZPolicy{std::string(value)});
}

constexpr auto kZPolicyFromName = def_static<z_policy_from_name>(
    "from_name", "Parse a documented selector string; unknown strings raise an error.",
    ParamInfo{"value", "The policy's text name."});
constexpr MethodEntry kZPolicyMethods[] = {method<kZPolicyFromName>()};

// Coordinate2DInputParams has this one field. It matters when the rows have a third column; with
// two columns there is no Z to judge.
constexpr OptionField<Coordinate2DInputParams> k2DInputFields[] = {
    shown_as(field<&Coordinate2DInputParams::z_policy>(
                 "z_policy", "CoordinateZPolicy.Ignore",
                 "Policy for a Z column supplied to a 2D coordinate API: ignore, require_zero, or error."),
             "..."),
};
// The documented default is no id at all, unlike the replace options below, which name conformer
// 0. In both cases the value is a stored id, so after removals id 0 need not be the first
// conformer, or exist.
constexpr OptionField<AtomPositionParams> kAtomPositionFields[] = {
    field<&AtomPositionParams::conformer_id>(
        "conformer_id", "None",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
};
constexpr OptionField<Replace3DCoordinatesParams> kReplace3DFields[] = {
    field<&Replace3DCoordinatesParams::conformer_id>(
        "conformer_id", "0",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
};
constexpr OptionField<Coordinate3DInputParams> k3DInputFields[] = {
    field<&Coordinate3DInputParams::is_3d>("is_3d", "True",
                                           "Whether the conformer/input is designated three-dimensional."),
};

// Each phrase is a verb phrase without capital or full stop because it is fed to both BV_DOC_COPY
// and BV_DOC_IN_PLACE, which put it into the docstrings of the copying and the in-place form.
#define BV_2D_BLOCK_ACTION "store caller-supplied atom-ordered 2D coordinates"
#define BV_3D_ROWS_ACTION "replace coordinates of the selected stored 3D conformer"
#define BV_ONLY_3D_ACTION "replace the 3D conformer collection with one caller-supplied conformer"
#define BV_ADD_3D_ACTION "append a conformer using caller-supplied atom-ordered 3D coordinates"
#define BV_CLEAR_3D_ACTION "remove all stored 3D conformers while retaining the separate 2D state"

// What an in-place form answers: nothing, or the id of the 3D conformer it
// stored, the last of the collection.
std::expected<void, operations::OperationError> nothing(const Molecule&,
                                                        std::expected<void, operations::OperationError> r) {
  // Passes the result through untouched. It exists so that the method macro below can call its
  // Answer argument the same way for operations that have an id to report and for those that do
  // not.
  return r;
}
std::expected<uint64_t, operations::OperationError> stored_conformer_id(
    const Molecule& self, std::expected<void, operations::OperationError> r) {
  // The error has to be looked at first: after a failed call the collection may be empty, and
  // back() on an empty vector is undefined.
  if (!r) return std::unexpected(std::move(r).error());
  // self is a reference to the molecule the operation has just changed, so the last entry is the
  // conformer it stored: the only one after set_only_3d_conformer_, the appended one after
  // add_3d_conformer_.
  return self.coordinates().conformers_3d.back().id;
}

}  // namespace

// The result of a method given coordinate rows: rows that do not fit the
// receiver (a row count other than its atom count, a width the dimension
// does not take) are refused as the input error itself, before any
// operation runs; otherwise the operation's result.
template <class R>
struct FittedRows {
  // Exactly one of the two members is set by fitted: refused when the rows do not fit, result when
  // the operation ran, even if that result itself holds an error.
  std::optional<operations::CoordinateInputError> refused;
  std::optional<R> result;
};
// Tests refused first and then reads result without a check, so whoever builds a FittedRows must
// fill one of them. An error inside the result is left to the to_py of R.
template <class R>
PyObject* to_py(FittedRows<R> r) {
  if (r.refused) return raise_error(*r.refused);
  return to_py(std::move(*r.result));
}
// The wrapper must not show in Python: the declared return type is that of the operation's own
// result, and the same goes for the facts below.
template <class R>
struct ResultType<FittedRows<R>> : ResultType<R> {};
template <class R>
struct ResultFacts<FittedRows<R>> : ResultFacts<R> {};

namespace {

// Runs `op` on the rows as the operation takes them, unless they do not fit
// the molecule.
template <bool TwoD, class Op>
auto fitted(const Molecule& self, const CoordinateArray<TwoD>& given, Op op)
    -> FittedRows<decltype(op(CoordinateRows{}))> {
  if (auto misfit = check_coordinate_rows(given.rows, self.topology().atom_count(), TwoD))
    return {std::move(misfit), {}};
  const py::CoordinateRows& r = given.rows;
  CoordinateRows rows(r.rows);
  for (size_t i = 0; i < r.rows; ++i) {
    // The values lie row after row in one flat list, so row i covers i * columns up to, but not
    // including, (i + 1) * columns. With 3 columns, row 1 takes values 3, 4 and 5. The fit check
    // above has already run, so the operation gets one row per atom.
    rows[i].assign(r.values.begin() + static_cast<ptrdiff_t>(i * r.columns),
                   r.values.begin() + static_cast<ptrdiff_t>((i + 1) * r.columns));
  }
  return {std::nullopt, op(rows)};
}

// The four Python methods of one operation: copy and in-place forms, each
// with the default options and with a supplied options object.
#define BV_ROWS_METHODS(Copy, InPlace, Params, Answer, TwoD)                                            \
  auto Copy##_with_params(const Molecule& self, CoordinateArray<TwoD> given, const Params& params) {    \
    return fitted(self, given,                                                                          \
                  [&](const CoordinateRows& rows) { return self.Copy##_with_params(rows, params); });   \
  }                                                                                                     \
  auto InPlace##_with_params_(Molecule& self, CoordinateArray<TwoD> given, const Params& params) {      \
    return fitted(self, given, [&](const CoordinateRows& rows) {                                        \
      return Answer(self, self.InPlace##_with_params_(rows, params));                                   \
    });                                                                                                 \
  }                                                                                                     \
  auto Copy(const Molecule& self, CoordinateArray<TwoD> given) {                                        \
    return fitted(self, given,                                                                          \
                  [&](const CoordinateRows& rows) { return self.Copy##_with_params(rows, Params{}); }); \
  }                                                                                                     \
  auto InPlace##_(Molecule& self, CoordinateArray<TwoD> given) {                                        \
    return fitted(self, given, [&](const CoordinateRows& rows) {                                        \
      return Answer(self, self.InPlace##_with_params_(rows, Params{}));                                 \
    });                                                                                                 \
  }

// The first line defines with_2d_coordinate_block_with_params, set_2d_coordinates_with_params_,
// with_2d_coordinate_block and set_2d_coordinates_; the others follow the same pattern. The fourth
// argument decides what the in-place forms answer: nothing for the first two operations, the
// stored id for the last two. The flag at the end selects 2D rows and has to agree with the
// operation, because the fit check uses it for the accepted width.
BV_ROWS_METHODS(with_2d_coordinate_block, set_2d_coordinates, Coordinate2DInputParams, nothing, true)
BV_ROWS_METHODS(with_3d_coordinates, set_3d_coordinates, Replace3DCoordinatesParams, nothing, false)
BV_ROWS_METHODS(with_only_3d_conformer, set_only_3d_conformer, Coordinate3DInputParams, stored_conformer_id,
                false)
BV_ROWS_METHODS(with_added_3d_conformer, add_3d_conformer, Coordinate3DInputParams, stored_conformer_id,
                false)
#undef BV_ROWS_METHODS

auto with_atom_position_with_params(const Molecule& self, uint64_t atom, Position position,
                                    const AtomPositionParams& params) {
  // Only the position's length has been checked by now. The atom index and the chosen conformer
  // are passed on as given, and the operation's result carries the error if they are refused.
  return self.with_atom_position_with_params(atom, position.point, params);
}
// Takes the molecule by non-const reference and changes it, where the form above leaves it alone
// and returns a new one. The trailing underscore marks that difference throughout these names.
auto set_atom_position_with_params_(Molecule& self, uint64_t atom, Position position,
                                    const AtomPositionParams& params) {
  return self.set_atom_position_with_params_(atom, position.point, params);
}
auto with_atom_position(const Molecule& self, uint64_t atom, Position position) {
  // The empty braces make a default AtomPositionParams, so this gives the same result as passing a
  // fresh options object from Python.
  return self.with_atom_position_with_params(atom, position.point, {});
}
auto set_atom_position_(Molecule& self, uint64_t atom, Position position) {
  return self.set_atom_position_with_params_(atom, position.point, {});
}

// Takes no rows and no options, so neither the fit check nor a second pair of methods is needed.
// The qualified call goes to the member function of the same name and does not recurse.
auto with_cleared_3d_conformers(const Molecule& self) { return self.with_cleared_3d_conformers(); }
auto clear_3d_conformers_(Molecule& self) { return self.clear_3d_conformers_(); }

// Shared by all methods that take rows, so a change of wording or name here shows in sixteen
// signatures.
constexpr ParamInfo kRows{"coordinates", "One row of coordinates per atom (a sequence or float64 array)."};
constexpr ParamInfo kMoleculeCoordinatesParams{"params", "The coordinate input options."};

// The copying form with options is declared first because the other three name it in runs(), which
// marks all four as one operation. The # and ## operators build both the Python name and the
// constant from the same words, so renaming a C++ function renames the Python method as well.
#define BV_DECLS(Copy, InPlace, Action)                                                                      \
  constexpr auto k_##Copy##_with_params =                                                                    \
      def<Copy##_with_params>(#Copy "_with_params", BV_DOC_COPY(Action), kRows, kMoleculeCoordinatesParams); \
  constexpr auto k_##InPlace##_with_params_ =                                                                \
      def<InPlace##_with_params_>(#InPlace "_with_params_", BV_DOC_IN_PLACE(Action), kRows,                  \
                                  kMoleculeCoordinatesParams)                                                \
          .runs(k_##Copy##_with_params);                                                                     \
  constexpr auto k_##Copy = def<Copy>(#Copy, BV_DOC_COPY(Action), kRows).runs(k_##Copy##_with_params);       \
  constexpr auto k_##InPlace##_ =                                                                            \
      def<InPlace##_>(#InPlace "_", BV_DOC_IN_PLACE(Action), kRows).runs(k_##Copy##_with_params);

// For this line the constants are k_with_2d_coordinate_block_with_params,
// k_set_2d_coordinates_with_params_, k_with_2d_coordinate_block and k_set_2d_coordinates_. The
// name pairs must repeat those given to BV_ROWS_METHODS, since def<> refers to the functions made
// there.
BV_DECLS(with_2d_coordinate_block, set_2d_coordinates, BV_2D_BLOCK_ACTION)
BV_DECLS(with_3d_coordinates, set_3d_coordinates, BV_3D_ROWS_ACTION)
BV_DECLS(with_only_3d_conformer, set_only_3d_conformer, BV_ONLY_3D_ACTION)
BV_DECLS(with_added_3d_conformer, add_3d_conformer, BV_ADD_3D_ACTION)
#undef BV_DECLS

#define BV_POSITION_ACTION "replace the position of one atom in the selected stored conformer"
#define BV_POSITION_IN_PLACE_DOC                                                               \
  "Replace the requested atom position in place using the selected stored conformer; invalid " \
  "input raises an error before commit."
constexpr ParamInfo kAtom{"atom", "Zero-based atom index."};
constexpr ParamInfo kPosition{"position", "The new (x, y, z) position."};
constexpr ParamInfo kPositionParams{"params", "The atom position options."};
// Written out by hand and not through BV_DECLS, because these methods take an atom and a position
// in place of rows, and their in-place docstring has its own wording. The runs() links follow the
// same scheme, with this entry as the operation.
constexpr auto kWithAtomPositionWithParams = def<with_atom_position_with_params>(
    "with_atom_position_with_params", BV_DOC_COPY(BV_POSITION_ACTION), kAtom, kPosition, kPositionParams);
constexpr auto kSetAtomPositionWithParams_ =
    def<set_atom_position_with_params_>("set_atom_position_with_params_", BV_POSITION_IN_PLACE_DOC, kAtom,
                                        kPosition, kPositionParams)
        .runs(kWithAtomPositionWithParams);
constexpr auto kWithAtomPosition =
    def<with_atom_position>("with_atom_position", BV_DOC_COPY(BV_POSITION_ACTION), kAtom, kPosition)
        .runs(kWithAtomPositionWithParams);
constexpr auto kSetAtomPosition_ =
    def<set_atom_position_>("set_atom_position_", BV_POSITION_IN_PLACE_DOC, kAtom, kPosition)
        .runs(kWithAtomPositionWithParams);

// With no options to pass there is no form ending in _with_params, so the plain copying form
// stands for the operation and the in-place one refers to it.
constexpr auto kWithCleared3DConformers =
    def<with_cleared_3d_conformers>("with_cleared_3d_conformers", BV_DOC_COPY(BV_CLEAR_3D_ACTION));
constexpr auto kClear3DConformers_ =
    def<clear_3d_conformers_>("clear_3d_conformers_", BV_DOC_IN_PLACE(BV_CLEAR_3D_ACTION))
        .runs(kWithCleared3DConformers);

}  // namespace

// Spells the four constants made by BV_DECLS for one operation, so the same pair of names has to
// be used here. It expands to a comma-separated list and fits only inside an initializer.
#define BV_ENTRIES(Copy, InPlace)                                                             \
  method<k_##Copy##_with_params>(), method<k_##InPlace##_with_params_>(), method<k_##Copy>(), \
      method<k_##InPlace##_>()

// Declaring a method above does not publish it; it has to be listed here as well. Four operations
// with four forms each and six single entries make 22 methods.
const MethodEntry kMoleculeCoordinateMethods[] = {
    BV_ENTRIES(with_2d_coordinate_block, set_2d_coordinates),
    BV_ENTRIES(with_3d_coordinates, set_3d_coordinates),
    BV_ENTRIES(with_only_3d_conformer, set_only_3d_conformer),
    BV_ENTRIES(with_added_3d_conformer, add_3d_conformer),
    method<kWithAtomPositionWithParams>(),
    method<kSetAtomPositionWithParams_>(),
    method<kWithAtomPosition>(),
    method<kSetAtomPosition_>(),
    method<kWithCleared3DConformers>(),
    method<kClear3DConformers_>(),
};
#undef BV_ENTRIES
// Computed here, where the length of the array is known, and used by molecule.cpp together with
// the pointer. It follows the table by itself when entries are added.
const size_t kMoleculeCoordinateMethodCount = std::size(kMoleculeCoordinateMethods);

// Binds the enumeration with its members from EnumInfo and adds from_name through kZPolicyMethods,
// so the parser becomes a static method of the Python class.
BV_PY_ENUM_CLASS(CoordinateZPolicy, ParameterSelector, "cap-transforms", kZPolicyMethods);
// The spec is built from the field table above, so an option added to the struct reaches Python
// only once it has a row there. This class leaves out OptionArgs::Positional, which the three
// input classes below ask for, and so keeps the default way of passing arguments.
ClassSlot Class<AtomPositionParams>::slot;
const ClassSpec Class<AtomPositionParams>::spec = option_class<AtomPositionParams, kAtomPositionFields>(
    BV_DOC_OPTIONS("single-atom position replacement and conformer selection"));
ClassSlot Class<Coordinate2DInputParams>::slot;
const ClassSpec Class<Coordinate2DInputParams>::spec =
    option_class<Coordinate2DInputParams, k2DInputFields, OptionArgs::Positional>(
        BV_DOC_OPTIONS("caller-supplied 2D coordinates and optional Z-column policy"));
ClassSlot Class<Replace3DCoordinatesParams>::slot;
const ClassSpec Class<Replace3DCoordinatesParams>::spec =
    option_class<Replace3DCoordinatesParams, kReplace3DFields, OptionArgs::Positional>(
        BV_DOC_OPTIONS("replacement of a stored 3D conformer by ID"));
ClassSlot Class<Coordinate3DInputParams>::slot;
const ClassSpec Class<Coordinate3DInputParams>::spec =
    option_class<Coordinate3DInputParams, k3DInputFields, OptionArgs::Positional>(
        BV_DOC_OPTIONS("caller-supplied 3D conformers"));

// Registration stops at the first failure, since || does not evaluate the rest, and -1 tells the
// caller that a step failed. The policy class is added before Coordinate2DInputParams, which has a
// field of that type.
int register_coordinate_input(PyObject* module) {
  if (add_exception(module, Exc::Coordinate3DReadError) < 0 || add_class<CoordinateZPolicy>(module) < 0 ||
      add_class<Coordinate2DInputParams>(module) < 0 || add_class<Coordinate3DInputParams>(module) < 0 ||
      add_class<Replace3DCoordinatesParams>(module) < 0) {
    return -1;
  }
  // The last step's own result is the function's result, so a failure here is passed on as a
  // negative value too.
  return add_exception(module, Exc::CoordinateInputError);
}

}  // namespace brevantis::py
