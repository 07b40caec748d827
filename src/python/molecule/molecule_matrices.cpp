// Atom-by-atom distance matrices of a molecule (graph distances and the
// Euclidean distances of one 3D conformer), the DenseMatrix value they come
// back as, and their option classes.

#include <iterator>
#include <optional>
#include <vector>

#include "matrices/distance_matrix.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/molecule/molecule_classes.hpp"

namespace brevantis::py {

namespace {

using matrices::DistanceMatrix;
using matrices::DistanceMatrix3dOptions;
using operations::Molecule;

// Computes atom-by-atom distance matrices for Python and exposes the result as a small read-only
// class. The default methods call their counterparts with options, which pull what they need out
// of the molecule: the topology for graph distances, or the atoms and 3D conformers for Euclidean
// ones. Both paths hand over to the matrices layer. The resulting DistanceMatrix stores its values
// in one flat row-major vector, which the accessor functions read.
constexpr const char* kAtomWeightsDoc = "Whether atomic weights contribute to the distance-matrix diagonal.";

constexpr OptionField<DistanceMatrixParams> kDistanceMatrixFields[] = {
    field<&DistanceMatrixParams::use_bond_order>(
        "use_bond_order", "False", "Whether bond-order weights are included in the calculation."),
    field<&DistanceMatrixParams::use_atom_weights>("use_atom_weights", "False", kAtomWeightsDoc),
};
constexpr OptionField<DistanceMatrix3dOptions> kDistanceMatrix3dFields[] = {
    field<&DistanceMatrix3dOptions::conformer_id>(
        "conformer_id", "None",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
    field<&DistanceMatrix3dOptions::use_atom_weights>("use_atom_weights", "False", kAtomWeightsDoc),
};

uint64_t dimension(const DistanceMatrix& m) { return m.dimension; }
// Returns by value, so a call copies the whole vector, dimension squared numbers for a full
// matrix; get is the cheaper way to read a single cell.
std::vector<double> values(const DistanceMatrix& m) { return m.values; }
std::optional<double> get(const DistanceMatrix& m, uint64_t row, uint64_t column) {
  // Both indices need their own check. With dimension 3, row 0 and column 3 would give offset 3,
  // which lies inside the vector but is the cell at row 1, column 0.
  if (row >= m.dimension || column >= m.dimension) return std::nullopt;
  // Row-major offset: with dimension 3, row 1 and column 2 give 1 * 3 + 2 = 5, the sixth value.
  const uint64_t at = row * m.dimension + column;
  // Guards the read below if the vector holds fewer than dimension squared values; such a cell
  // counts as absent, just like an index out of range.
  if (at >= m.values.size()) return std::nullopt;
  return m.values[at];
}

auto distance_matrix_with_params(const Molecule& self, const DistanceMatrixParams& params) {
  // The Python options carry just the two weight flags. The atom and bond selections are left
  // empty here, so a caller cannot set them through this method.
  return matrices::distance_matrix(self.topology(), {.active_atoms = std::nullopt,
                                                     .active_bonds = std::nullopt,
                                                     .use_bond_order = params.use_bond_order,
                                                     .use_atom_weights = params.use_atom_weights});
}
// Goes through the function above, so the translation of options is written once.
auto distance_matrix(const Molecule& self) { return distance_matrix_with_params(self, {}); }

auto distance_matrix_3d_with_params(const Molecule& self, const DistanceMatrix3dOptions& params) {
  // Hands over the whole list of 3D conformers along with the options; picking one by conformer_id
  // is left to the matrices layer. Bonds are not passed, since straight-line distances do not
  // depend on them.
  return matrices::distance_matrix_3d(self.topology().atoms(), self.coordinates().conformers_3d, params);
}
auto distance_matrix_3d(const Molecule& self) { return distance_matrix_3d_with_params(self, {}); }

// A macro so that the text can stand alone for the default method and be joined with
// BV_DOC_WITH_PARAMS for the other.
#define BV_GRAPH_DISTANCE_DOC \
  "Return the atom-ordered graph-distance matrix using the selected bond/atom weight options."
#define BV_EUCLIDEAN_DISTANCE_DOC \
  "Return the atom-ordered Euclidean distance matrix for the selected stored 3D conformer, in angstroms."

constexpr auto kDimension = def<dimension>("dimension", "Return the number of rows and columns in this square matrix.");
constexpr auto kValues = def<values>("values", "Return flattened matrix values in row-major order.");
// The two ParamInfo entries follow the order of the C++ parameters after the matrix: row, then
// column.
constexpr auto kGet =
    def<get>("get", "Return the value at the supplied row and column indices.",
             ParamInfo{"row", "Zero-based row index."}, ParamInfo{"column", "Zero-based column index."});
// Methods of the result class, kept apart from the Molecule table below; the array is passed whole
// to class_spec, so it needs no separate count.
constexpr MethodEntry kDenseMatrixMethods[] = {method<kDimension>(), method<kValues>(), method<kGet>()};

constexpr auto kDistanceMatrix = def<distance_matrix>("distance_matrix", BV_GRAPH_DISTANCE_DOC);
constexpr auto kDistanceMatrixWithParams =
    def<distance_matrix_with_params>("distance_matrix_with_params", BV_GRAPH_DISTANCE_DOC BV_DOC_WITH_PARAMS,
                                     ParamInfo{"params", "The graph-distance options."});
constexpr auto kDistanceMatrix3d = def<distance_matrix_3d>("distance_matrix_3d", BV_EUCLIDEAN_DISTANCE_DOC);
constexpr auto kDistanceMatrix3dWithParams = def<distance_matrix_3d_with_params>(
    "distance_matrix_3d_with_params", BV_EUCLIDEAN_DISTANCE_DOC BV_DOC_WITH_PARAMS,
    ParamInfo{"params", "The conformer-distance options."});

}  // namespace

const MethodEntry kMoleculeMatrixMethods[] = {
    method<kDistanceMatrix>(),
    method<kDistanceMatrixWithParams>(),
    method<kDistanceMatrix3d>(),
    method<kDistanceMatrix3dWithParams>(),
};
const size_t kMoleculeMatrixMethodCount = std::size(kMoleculeMatrixMethods);

ClassSlot Class<DistanceMatrix>::slot;
// A result type is described by its methods through class_spec, whereas the two option types below
// are described by their fields through option_class.
const ClassSpec Class<DistanceMatrix>::spec = class_spec<DistanceMatrix>(
    "Square dense numeric matrix with atom-indexed rows and columns; values retain the algorithm-defined order.",
    kDenseMatrixMethods);

ClassSlot Class<DistanceMatrixParams>::slot;
const ClassSpec Class<DistanceMatrixParams>::spec =
    option_class<DistanceMatrixParams, kDistanceMatrixFields>(BV_DOC_OPTIONS("graph distance-matrix weights"));

ClassSlot Class<DistanceMatrix3dOptions>::slot;
const ClassSpec Class<DistanceMatrix3dOptions>::spec =
    option_class<DistanceMatrix3dOptions, kDistanceMatrix3dFields>(
        BV_DOC_OPTIONS("3D distance-matrix conformer selection"));

}  // namespace brevantis::py
