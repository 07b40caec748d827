#pragma once

// The fixed choices of the text and file formats, as native enumeration
// classes: the format option classes store them and accept a member or its
// text name.

#include <cstdint>

#include "formats/mol2/mol2_read.hpp"
#include "formats/mol_read/read_params.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "inchi/error_kind.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "python/binding/enums.hpp"

namespace brevantis::py {

// The MOL writer's own choice of form.
using SdfFormat = ::brevantis::formats::mol_write::SdfFormat;
// The MOL/SDF reader's own coordinate policy.
using SdfCoordinateMode = ::brevantis::formats::mol_read::SdfCoordinateMode;
// The model's own dimension and property-list target, so that stored values
// and error fields reach Python as members.
using CoordinateDimension = ::brevantis::model::CoordinateDimension;
// The Mol2 reader's own dialect choice.
using Mol2Type = ::brevantis::formats::mol2::Mol2Type;
// The InChI conversions' own failure categories, so that error fields reach
// Python as members.
using InchiErrorKind = ::brevantis::inchi::InchiErrorKind;
using SdfPropertyListTarget = ::brevantis::model::properties::SdfPropertyListTarget;

template <>
struct EnumInfo<SdfFormat> {
  static constexpr const char* doc = "Molecular connection-table output format: automatic, V2000 or V3000.";
  static constexpr EnumMember members[] = {{"V2000", "v2000", 0}, {"V3000", "v3000", 1}};
};
template <>
struct EnumInfo<SdfCoordinateMode> {
  static constexpr const char* doc =
      "Explicit interpretation requested for the one conformer read from a\nMolBlock/SDF record.";
  static constexpr EnumMember members[] = {
      {"Preserve", "preserve", 0}, {"Require2D", "require_2d", 1}, {"Require3D", "require_3d", 2}};
};
template <>
struct EnumInfo<CoordinateDimension> {
  static constexpr const char* doc =
      "Coordinate dimensionality: TwoD denotes XY rows and ThreeD denotes XYZ rows.";
  static constexpr EnumMember members[] = {{"TwoD", "two_d", 0}, {"ThreeD", "three_d", 1}};
};
template <>
struct EnumInfo<Mol2Type> {
  static constexpr const char* doc = "Tripos MOL2 atom-typing convention selected by the reader.";
  static constexpr EnumMember members[] = {{"Corina", "corina", 0}};
};
template <>
struct EnumInfo<InchiErrorKind> {
  static constexpr const char* doc = "Stable category for failures at the toolkit-neutral InChI boundary.";
  static constexpr EnumMember members[] = {{"AllocationFailed", "allocation_failed", 0},
                                           {"UnsupportedState", "unsupported_state", 1},
                                           {"InvalidInput", "invalid_input", 2},
                                           {"InvalidSourceOutput", "invalid_source_output", 3},
                                           {"SanitizeFailed", "sanitize_failed", 4},
                                           {"Toolkit", "toolkit", 5},
                                           {"SourcePort", "source_port", 6}};
};
template <>
struct EnumInfo<SdfPropertyListTarget> {
  static constexpr const char* doc =
      "Graph entity to which an interpreted SDF property list applies: Atom or Bond.";
  static constexpr EnumMember members[] = {{"Atom", "atom", 0}, {"Bond", "bond", 1}};
};

BV_PY_CLASS(SdfFormat, "SdfFormat", Plain);
BV_PY_CLASS(SdfCoordinateMode, "SdfCoordinateMode", Plain);
BV_PY_CLASS(CoordinateDimension, "CoordinateDimension", Plain);
BV_PY_CLASS(Mol2Type, "Mol2Type", Plain);
BV_PY_CLASS(InchiErrorKind, "InchiErrorKind", Plain);
BV_PY_CLASS(SdfPropertyListTarget, "SdfPropertyListTarget", Plain);

}  // namespace brevantis::py
