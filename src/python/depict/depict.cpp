// 2D layout from Python: the Coordinate2DParams option class and the
// Molecule methods that store a generated 2D conformer.

#include <map>
#include <optional>

#include "depict/coordinate_2d_params.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"

namespace brevantis::py {
// Stands in brevantis::py, where the class template lives, and ahead of the code below that relies
// on the Class specialization for this type.
BV_PY_CLASS(::brevantis::depict::Coordinate2DParams, "Coordinate2DParams", WithDict);
}  // namespace brevantis::py

namespace brevantis::py::depict {
namespace {

using ::brevantis::depict::Coordinate2DParams;
using ::brevantis::depict::Point2D;
using operations::Molecule;
using FixedPositions = std::map<size_t, Point2D>;

// One [x, y] position: any sequence of exactly two real numbers.
bool position_from_py(PyObject* value, Point2D& out) {
  // None is tested first to get its own wording; the next check would also refuse it, but would
  // name it as a 'NoneType' object.
  if (value == Py_None) {
    PyErr_SetString(PyExc_TypeError, "'None' is not an instance of 'Sequence'");
    return false;
  }
  // A str passes this check because it is a sequence. "12" has length two and is refused later,
  // when its first character fails to convert to a float.
  if (!PySequence_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'Sequence'", Py_TYPE(value)->tp_name);
    return false;
  }
  const Py_ssize_t n = PySequence_Size(value);
  // A negative size means that the object's own length call raised. Testing it before the length
  // check keeps that exception from being replaced by a ValueError about length -1.
  if (n < 0) return false;
  if (n != 2) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length 2 (got %zd)", n);
    return false;
  }
  // Both numbers are gathered here first, so out stays untouched when the second one fails to
  // convert.
  double xy[2];
  for (Py_ssize_t i = 0; i < 2; ++i) {
    // PySequence_GetItem returns a new reference, which the Ref drops at the end of each pass.
    Ref item(PySequence_GetItem(value, i));
    if (!item) return false;
    xy[i] = PyFloat_AsDouble(item.get());
    // -1.0 is both the error signal of PyFloat_AsDouble and a legal coordinate, so the pending
    // exception decides: [-1.0, 2.0] is accepted.
    if (xy[i] == -1.0 && PyErr_Occurred()) return false;
  }
  out = {xy[0], xy[1]};
  return true;
}

// None or a dict from atom index to [x, y]; read through the items view so
// that a dict changed by a key's own conversion is reported, not walked.
bool store_coordinate_map(PyObject* value, Coordinate2DParams& params) {
  // Filled as a local and stored at the end, so a bad entry halfway through leaves the map already
  // in params as it was.
  FixedPositions positions;
  if (value != Py_None) {
    if (!PyDict_Check(value)) return not_instance(value, "dict");
    Ref items(PyObject_CallMethod(value, "items", nullptr));
    // If items() failed, the iterator is null as well, so the single test below covers both calls
    // and the exception already set is kept.
    Ref iterator(items ? PyObject_GetIter(items.get()) : nullptr);
    if (!iterator) return false;
    // PyIter_Next returns null both at the end and on an error, so leaving the loop does not yet
    // mean success; the PyErr_Occurred test after it tells the two apart.
    while (Ref pair{PyIter_Next(iterator.get())}) {
      uint64_t atom = 0;
      Point2D at;
      // Borrowed reference: pair owns the tuple and must outlive both conversions in this pass.
      if (!index_to_u64(PyTuple_GET_ITEM(pair.get(), 0), atom)) return false;
      if (!position_from_py(PyTuple_GET_ITEM(pair.get(), 1), at)) return false;
      // Distinct dict keys can convert to the same atom index; the one met later then replaces the
      // earlier position.
      positions.insert_or_assign(static_cast<size_t>(atom), at);
    }
    if (PyErr_Occurred()) return false;
  }
  // An empty map fixes nothing, the same as no map.
  params.coordinate_map = positions.empty() ? std::nullopt : std::optional<FixedPositions>(std::move(positions));
  return true;
}

// Reads a missing map back as a new empty dict, not as None. Storing that dict again gives no map,
// so the round trip keeps the meaning.
PyObject* read_coordinate_map(const Coordinate2DParams& params) {
  Ref out(PyDict_New());
  // Also covers a failed PyDict_New: releasing the empty Ref returns null with the exception set.
  if (!out || !params.coordinate_map) return out.release();
  for (const auto& [atom, at] : *params.coordinate_map) {
    Ref key(PyLong_FromSize_t(atom));
    // Each position becomes a new list, so editing the returned dict or its lists does not change
    // the parameters.
    Ref xy(Py_BuildValue("[dd]", at.x, at.y));
    // PyDict_SetItem takes its own references, so key and xy still release theirs. On failure the
    // Ref in out frees the partly filled dict.
    if (!key || !xy || PyDict_SetItem(out.get(), key.get(), xy.get()) < 0) return nullptr;
  }
  return out.release();
}

// The map has a handwritten entry because it needs its own reader and writer; the others are
// derived from a member pointer. The default texts are plain strings and must be kept equal to the
// member defaults by hand.
constexpr OptionField<Coordinate2DParams> kFields[] = {
    OptionField<Coordinate2DParams>{
        "coordinate_map", "None", "Fixed coordinates indexed by atom index for coordinate generation.",
        "typing.Optional[typing.Mapping[builtins.int, typing.Sequence[builtins.float]]]", store_coordinate_map,
        read_coordinate_map},
    field<&Coordinate2DParams::canonical_orientation>("canonical_orientation", "False",
                                                      "Whether generated 2D coordinates are canonically oriented."),
    field<&Coordinate2DParams::clear_existing_2d>(
        "clear_existing_2d", "True",
        "Whether existing 2D conformers are cleared before storing generated coordinates."),
    field<&Coordinate2DParams::flips_per_sample>("flips_per_sample", "0",
                                                 "Number of rotatable-bond flips attempted per 2D layout sample."),
    field<&Coordinate2DParams::samples>("samples", "0", "Number of randomized 2D layout samples."),
    field<&Coordinate2DParams::sample_seed>("sample_seed", "0", "Random seed for sampled 2D coordinate generation."),
    field<&Coordinate2DParams::permute_degree_four>(
        "permute_degree_four", "False", "Whether degree-four atom arrangements are permuted during 2D sampling."),
    field<&Coordinate2DParams::force_builtin>("force_builtin", "False",
                                              "Whether the layout's own depiction route is forced."),
    field<&Coordinate2DParams::use_ring_templates>("use_ring_templates", "False",
                                                   "Whether ring templates are used for 2D layouts."),
    field<&Coordinate2DParams::use_path_angle_expansion>(
        "use_path_angle_expansion", "True", "Whether remaining nonbonded collisions use path-angle expansion."),
};

auto with_2d_coordinates_with_params(const Molecule& self, const Coordinate2DParams& params) {
  return self.with_2d_coordinates_with_params(params);
}
// Takes the molecule by non-const reference and changes it, unlike the forms starting with with_,
// which take it const and return the operation's result.
auto add_2d_coordinates_with_params_(Molecule& self, const Coordinate2DParams& params) {
  return self.set_2d_coordinates_generated_with_params_(params);
}
// The braces pass a value-initialized parameter object, so changing a default in
// Coordinate2DParams also changes this short form.
auto with_2d_coordinates(const Molecule& self) { return self.with_2d_coordinates_with_params({}); }
auto add_2d_coordinates_(Molecule& self) { return self.set_2d_coordinates_generated_with_params_({}); }

// A macro, so that the documentation macros receive a string literal and not the name of a
// constant.
#define BV_LAYOUT_ACTION "generate and store 2D drawing coordinates"
constexpr ParamInfo kDepictParams{"params", "The 2D layout parameters."};

// Declared before the other three forms because they name it in runs(), and a constant initializer
// cannot use a variable declared later.
constexpr auto kWithParams = def<with_2d_coordinates_with_params>(
    "with_2d_coordinates_with_params", BV_DOC_COPY(BV_LAYOUT_ACTION), kDepictParams);
constexpr auto kAddWithParams_ =
    def<add_2d_coordinates_with_params_>("add_2d_coordinates_with_params_", BV_DOC_IN_PLACE(BV_LAYOUT_ACTION),
                                         kDepictParams)
        .runs(kWithParams);
constexpr auto kWith = def<with_2d_coordinates>("with_2d_coordinates", BV_DOC_COPY(BV_LAYOUT_ACTION)).runs(kWithParams);
constexpr auto kAdd_ =
    def<add_2d_coordinates_>("add_2d_coordinates_", BV_DOC_IN_PLACE(BV_LAYOUT_ACTION)).runs(kWithParams);

}  // namespace

// Holds all four forms; a new def also needs an entry here to be part of the table.
const MethodEntry kMoleculeLayoutMethods[] = {method<kWith>(), method<kWithParams>(), method<kAdd_>(),
                                              method<kAddWithParams_>()};
const size_t kMoleculeLayoutMethodCount = std::size(kMoleculeLayoutMethods);

int register_depict(PyObject* module) { return add_class<Coordinate2DParams>(module); }

}  // namespace brevantis::py::depict

namespace brevantis::py {

ClassSlot Class<::brevantis::depict::Coordinate2DParams>::slot;
const ClassSpec Class<::brevantis::depict::Coordinate2DParams>::spec = [] {
  // The leading :: on the core type matters: within brevantis::py, a plain depict:: finds the
  // binding namespace, which is where kFields lives.
  ClassSpec spec = option_class<::brevantis::depict::Coordinate2DParams, depict::kFields, OptionArgs::FirstPositional>(
      BV_DOC_OPTIONS("2D coordinate generation"));
  spec.feature = "cap-depict";
  return spec;
}();

}  // namespace brevantis::py
