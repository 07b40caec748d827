// Stored conformers from Python: the Conformer2D and Conformer3D value
// classes and the Molecule methods that read the coordinates a molecule
// stores. Every result is a copy; nothing is generated or converted between
// the 2D and 3D collections.

#include <array>
#include <string>
#include <vector>

#include "model/coordinate_errors.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/coordinates/conformer_classes.hpp"
#include "python/binding/module.hpp"

namespace brevantis::py {

// A new NumPy array, declared as such in the registry.
struct NdArray {
  // May hold null: the producers below wrap the result of coordinates_to_numpy without testing it,
  // and to_py then hands that null on as the method's return value.
  Ref array;
};
// Gives the one owned reference to the caller. Returning the bare pointer without release would
// let the by-value parameter drop the array as the function ends.
inline PyObject* to_py(NdArray a) { return a.array.release(); }
template <>
struct ResultType<NdArray> {
  // This text is the reason for the wrapper: a plain PyObject* result, such as that of
  // coordinates_2d, says nothing in its C++ type about what Python receives.
  static constexpr const char* text = "numpy.ndarray";
};

namespace coordinates {
namespace {

using model::Conformer2D;
using model::Conformer3D;
using operations::Molecule;

uint64_t conformer_2d_id(const Conformer2D& c) { return c.id; }
// Returned by value, so the rows Python sees are detached from the stored conformer.
std::vector<model::Point2D> conformer_2d_coordinates(const Conformer2D& c) { return c.coords; }
model::ConformerProps conformer_2d_props(const Conformer2D& c) { return c.props; }

uint64_t conformer_3d_id(const Conformer3D& c) { return c.id; }
bool conformer_3d_is_3d(const Conformer3D& c) { return c.is_3d; }
// Builds a new array on every call, so writing into one result changes neither the conformer nor
// an array returned earlier.
NdArray conformer_3d_coordinates(const Conformer3D& c) { return {Ref(coordinates_to_numpy(c.coordinates))}; }
model::ConformerProps conformer_3d_props(const Conformer3D& c) { return c.props; }

constexpr const char* kPropsDoc =
    "Stored typed properties; returned values do not provide mutable access to the owning molecule.";

constexpr auto k2DId = def<conformer_2d_id>(
    "id", "Zero-based identifier in the owning object; not a PDB serial or residue number.");
constexpr auto k2DCoordinates = def<conformer_2d_coordinates>(
    "coordinates", "Return atom-ordered XY coordinate rows from this stored 2D conformer.");
constexpr auto k2DProps = def<conformer_2d_props>("props", kPropsDoc);
constexpr MethodEntry k2DMethods[] = {method<k2DId>(), method<k2DCoordinates>(), method<k2DProps>()};

constexpr auto k3DId = def<conformer_3d_id>(
    "id", "Return the stored conformer identifier, which need not equal its list position.");
constexpr auto k3DIs3D =
    def<conformer_3d_is_3d>("is_3d", "Whether the conformer/input is designated three-dimensional.");
constexpr auto k3DCoordinates =
    def<conformer_3d_coordinates>("coordinates",
                                  "Return an independent float64 NumPy array of shape (num_atoms, 3), in "
                                  "angstroms and molecule atom order.");
constexpr auto k3DProps = def<conformer_3d_props>("props", kPropsDoc);
constexpr MethodEntry k3DMethods[] = {method<k3DId>(), method<k3DIs3D>(), method<k3DCoordinates>(),
                                      method<k3DProps>()};

// Selects by stored id, not by list position. With stored ids 3 and 7, the default 0 matches
// neither, and the lookup error is returned instead of the first conformer.
std::expected<NdArray, model::ConformerLookupError> coordinates_3d(const Molecule& self,
                                                                   Default<uint64_t, 0> conformer_id) {
  auto conformer = self.coordinates().conformer_3d(conformer_id);
  // Has to come before the dereference below, since a failed lookup holds an error and no
  // conformer.
  if (!conformer) return std::unexpected(std::move(conformer).error());
  // Two steps of indirection: the first star opens the expected value, the arrow then follows what
  // it holds to the conformer, so only the coordinates are converted.
  return NdArray{Ref(coordinates_to_numpy((*conformer)->coordinates))};
}

// The first stored 2D conformer's rows, or None.
PyObject* coordinates_2d(const Molecule& self) {
  // Bound by reference, so testing for a conformer and reading the first one copies no
  // coordinates.
  const auto& two_d = self.coordinates().conformers_2d;
  // front() on an empty vector is undefined behaviour, so the None case must leave first.
  if (two_d.empty()) Py_RETURN_NONE;
  return coordinates_to_numpy(two_d.front().coords);
}

bool has_2d_coordinates(const Molecule& self) { return !self.coordinates().conformers_2d.empty(); }
// Copies the whole collection with all its coordinates. Callers that need just the number should
// use num_3d_conformers, which reads the size alone.
std::vector<Conformer3D> conformers_3d(const Molecule& self) { return self.coordinates().conformers_3d; }
size_t num_3d_conformers(const Molecule& self) { return self.coordinates().conformers_3d.size(); }

// The "0" here is display text, while the value actually used comes from Default<uint64_t, 0> in
// the signature of coordinates_3d. Change both together.
constexpr auto kCoordinates3D =
    def<coordinates_3d>("coordinates_3d",
                        "Return an independent float64 NumPy array of shape (num_atoms, 3) for the exact "
                        "stored conformer ID. Missing "
                        "or ambiguous selection raises Coordinate3DReadError.",
                        ParamInfo{"conformer_id", "Stored id of the 3D conformer to read.", "0"});
constexpr auto kCoordinates2D = def<coordinates_2d>("coordinates_2d",
                                                    "Return an independent float64 NumPy array of shape "
                                                    "(num_atoms, 2), or None when no 2D conformer is stored. "
                                                    "Never generates coordinates or falls back to 3D.");
constexpr auto kHas2DCoordinates = def<has_2d_coordinates>(
    "has_2d_coordinates",
    "Return whether a 2D conformer is stored; do not generate coordinates or use a 3D fallback.");
constexpr auto kConformers3D = def<conformers_3d>(
    "conformers_3d", "Return stored 3D conformer values in storage order, preserving each conformer ID.");
constexpr auto kNum3DConformers = def<num_3d_conformers>(
    "num_3d_conformers", "Return the number of stored 3D conformers; 2D conformers are not included.");

}  // namespace

const MethodEntry kMoleculeConformerMethods[] = {
    method<kCoordinates3D>(), method<kCoordinates2D>(),   method<kHas2DCoordinates>(),
    method<kConformers3D>(),  method<kNum3DConformers>(),
};
// Computed beside the array because its bound is known here; a declaration with an open bound
// would give std::size nothing to measure.
const size_t kMoleculeConformerMethodCount = std::size(kMoleculeConformerMethods);

}  // namespace coordinates

// Static members of the specialization need one definition in the program, and it must stand in a
// namespace enclosing Class, hence outside coordinates.
ClassSlot Class<model::Conformer2D>::slot;
// The lambda is called at once, so feature can be set on a local copy while the finished spec
// stays const.
const ClassSpec Class<model::Conformer2D>::spec = [] {
  ClassSpec spec = class_spec<model::Conformer2D>(
      "Stored 2D conformer with atom-ordered XY coordinates, distinct from 3D conformers.",
      coordinates::k2DMethods);
  spec.feature = "cap-conformer";
  return spec;
}();

ClassSlot Class<model::Conformer3D>::slot;
const ClassSpec Class<model::Conformer3D>::spec = [] {
  ClassSpec spec = class_spec<model::Conformer3D>(
      "Read-only stored 3D conformer with an explicit ID and atom-ordered positions. coordinates() returns "
      "an "
      "independent float64 NumPy array of shape (N, 3).",
      coordinates::k3DMethods);
  spec.feature = "cap-conformer";
  return spec;
}();

}  // namespace brevantis::py
