/*
 * Ties C++ option, result and enumeration types to the Python class names they are bound under, so
 * that source files which accept or return them agree on one binding. Two small structs are
 * defined here for Python's use, and the remaining types come from the operation headers. Each
 * declaration is completed elsewhere by a slot and a spec, as molecule_coordinates.cpp does for
 * the coordinate options, and a class must also be registered with the module.
 */
#pragma once

// The bound option, problem and matrix classes of the molecule interface,
// named by the file that defines each and by the area registrations.

#include <vector>

#include "matrices/distance_matrix.hpp"
#include "operations/coordinates/ops_coordinates.hpp"
#include "operations/hydrogens/ops_hydrogens.hpp"
#include "operations/perception/ops_perception.hpp"
#include "operations/perception/ops_valence.hpp"
#include "python/binding/binding.hpp"
#include "sanitize/chemistry_problems.hpp"
#include "sanitize/sanitize_operations.hpp"

namespace brevantis::py {

// Gives the list a type of its own, since a class binding is tied to one C++ type and a bare
// vector could not carry this name.
struct ChemistryProblemReport {
  std::vector<sanitize::ChemistryProblem> problems;
};

// The graph-distance settings a caller chooses; the matrix always covers
// every atom and bond.
struct DistanceMatrixParams {
  // Both switches start as false, so a default object asks for neither kind of weighting.
  bool use_bond_order = false;
  bool use_atom_weights = false;
};

// In this list the parameter classes are declared WithDict, and enumerations, reports and other
// results Plain. The Python name need not match the C++ one: DistanceMatrix is bound as
// "DenseMatrix" and DistanceMatrix3dOptions as "DistanceMatrix3dParams".
BV_PY_CLASS(operations::ValenceModel, "ValenceModel", Plain);
BV_PY_CLASS(aromaticity::AromaticityModel, "AromaticityModel", Plain);
BV_PY_CLASS(kekulize::KekulizeParams, "KekulizeParams", WithDict);
BV_PY_CLASS(operations::ValenceParams, "ValenceParams", WithDict);
BV_PY_CLASS(aromaticity::AromaticityParams, "AromaticityParams", WithDict);
BV_PY_CLASS(operations::RingSearchParams, "RingSearchParams", WithDict);
BV_PY_CLASS(stereo::structure_tags::StructureTagParams, "StructureTagParams", WithDict);
BV_PY_CLASS(sanitize::SanitizeStage, "SanitizeStage", Plain);
BV_PY_CLASS(sanitize::ChemistryProblem, "ChemistryProblem", Plain);
BV_PY_CLASS(ChemistryProblemReport, "ChemistryProblemReport", Plain);
BV_PY_CLASS(sanitize::SanitizeOperations, "SanitizeOperations", Plain);
BV_PY_CLASS(matrices::DistanceMatrix, "DenseMatrix", Plain);
BV_PY_CLASS(DistanceMatrixParams, "DistanceMatrixParams", WithDict);
BV_PY_CLASS(matrices::DistanceMatrix3dOptions, "DistanceMatrix3dParams", WithDict);
BV_PY_CLASS(operations::CoordinateZPolicy, "CoordinateZPolicy", Plain);
BV_PY_CLASS(operations::AtomPositionParams, "AtomPositionParams", WithDict);
BV_PY_CLASS(operations::Coordinate2DInputParams, "Coordinate2DInputParams", WithDict);
BV_PY_CLASS(operations::Replace3DCoordinatesParams, "Replace3DCoordinatesParams", WithDict);
BV_PY_CLASS(operations::Coordinate3DInputParams, "Coordinate3DInputParams", WithDict);
BV_PY_CLASS(hydrogens::AddHsParams, "AddHsParams", WithDict);
BV_PY_CLASS(hydrogens::RemoveHsParams, "RemoveHsParams", WithDict);

}  // namespace brevantis::py
