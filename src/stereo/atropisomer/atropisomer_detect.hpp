#pragma once

// Atropisomer stereo read off wedge and hash marks next to a hindered single
// bond and, when a conformer is given, off its 2D or 3D coordinates. Nothing
// here changes the molecule: the decisions come back as state updates for
// `apply_state_updates`. The geometric helpers are shared with the choice of
// wedges that draw an axis.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "stereo/atropisomer/atropisomer_state.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "model/codes.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace brevantis::stereo::atropisomer {

using Vector3 = std::array<double, 3>;

// The coordinates perception reads: none, one 2D conformer or one 3D
// conformer. Rows are borrowed from the caller for the call.
struct ConformerChoice {
  enum class Kind : uint8_t { None = 0, TwoD, ThreeD };
  Kind kind = Kind::None;
  uint64_t id = 0;
  bool is_3d = false;
  std::span<const model::Point2D> rows_2d;
  std::span<const model::Point3D> rows_3d;

  static ConformerChoice none() { return {}; }
  static ConformerChoice of(const model::Conformer2D& c) { return {Kind::TwoD, c.id, false, c.coords, {}}; }
  static ConformerChoice of(const model::Conformer3D& c) {
    return {Kind::ThreeD, c.id, c.is_3d, {}, c.coordinates};
  }

  // A writer's chosen conformer, if any.
  using Selection = std::variant<std::monostate, const model::Conformer2D*, const model::Conformer3D*>;
  static ConformerChoice of(const Selection& selected) {
    if (const auto* c2 = std::get_if<const model::Conformer2D*>(&selected)) return of(**c2);
    if (const auto* c3 = std::get_if<const model::Conformer3D*>(&selected)) return of(**c3);
    return none();
  }

  bool has_rows() const { return kind != Kind::None; }
  // Real 3D geometry; a 3D conformer read from a flat source is drawn, not
  // built, and is read like a 2D one.
  bool is_spatial() const { return kind == Kind::ThreeD && is_3d; }
  size_t row_count() const { return kind == Kind::TwoD ? rows_2d.size() : rows_3d.size(); }
  // The atom's position, z = 0 for a 2D conformer; none past the rows.
  std::optional<Vector3> position(AtomId atom) const;
};

// One end of an axis: the axis atom and its other bonds. Two bonds are
// ordered so that the first leads to the smaller atom index; the stereo value
// is read relative to the first bond of each end.
struct AtropisomerAxisEnd {
  AtomId atom;
  std::vector<BondId> bonds;
  bool operator==(const AtropisomerAxisEnd&) const = default;
};
using AxisEnds = std::array<AtropisomerAxisEnd, 2>;

// x along the axis from its begin atom, y and z perpendicular to it.
struct BondFrame {
  Vector3 x{};
  Vector3 y{};
  Vector3 z{};
};

// An end's representative vector in a bond frame: a along y, b along z.
struct EndVector {
  double a = 0.0;
  double b = 0.0;
  bool operator==(const EndVector&) const = default;
};

// What the wedge and hash marks of one end say: which way its first bond
// leans out of the drawing plane, or that the marks contradict each other.
enum class EndWedgeState : uint8_t { Unmarked = 0, FirstUp = 1, FirstDown = 2, Conflicting };

// A wedge or hash, or atropisomer stereo: without one of them and without a
// conformer, perception finds nothing and nothing is left to clear.
bool has_atropisomer_marks(const model::TopologyBlock& topology);

// The failure `check_conformer_rows` reports for rows of another count.
AtropisomerError conformer_row_count_error(const ConformerChoice& conformer, size_t atom_count);

// The conformer's rows must number one per atom (none chosen passes); the
// first failure perception reports, before it looks at any bond. Inline:
// every stereo run on a drawn molecule asks, and the rows nearly always fit.
inline std::expected<void, AtropisomerError> check_conformer_rows(const ConformerChoice& conformer,
                                                                  size_t atom_count) {
  if (!conformer.has_rows() || conformer.row_count() == atom_count)
    return {};
  return std::unexpected(conformer_row_count_error(conformer, atom_count));
}

// Perceives atropisomer stereo. `replace_existing` clears the atropisomer
// stereo of every candidate before it is perceived again; with a real 3D
// conformer it also makes every existing atropisomer bond a candidate.
std::expected<AtropisomerStateUpdates, AtropisomerError> detect_atropisomer_stereo(
    const model::TopologyBlock& topology, const ConformerChoice& conformer, bool replace_existing);

// One flag per bond: the bonds next to the narrow end of a wedge or hash
// (and, with `include_existing_atropisomers`, every atropisomer bond).
// Without `replace_existing` a bond that already has atropisomer stereo is
// not flagged from a wedge.
std::vector<bool> candidate_bond_flags(const model::TopologyBlock& topology,
                                       bool include_existing_atropisomers, bool replace_existing);

// The two ends of an axis bond, none when an end has no other bond.
std::expected<std::optional<AxisEnds>, AtropisomerError> axis_ends(const model::TopologyBlock& topology,
                                                                   BondId axis);

// AtropCw or AtropCcw for one bond; none when nothing decides it.
std::expected<std::optional<model::BondStereo>, AtropisomerError> detect_one_bond(
    const model::TopologyBlock& topology, BondId bond, const ConformerChoice& conformer);

EndWedgeState end_wedge_state(const AtropisomerAxisEnd& end, std::span<const model::Bond> bonds);

// None when the axis has (almost) zero length.
std::expected<std::optional<BondFrame>, AtropisomerError> bond_frame(AtomId begin, AtomId end,
                                                                     const ConformerChoice& conformer);

// None when the end's neighbours do not give one side of the axis. In wedge
// mode the end must have one or two bonds and the vector has unit length.
std::expected<std::optional<EndVector>, AtropisomerError> end_vector(const model::TopologyBlock& topology,
                                                                     const AtropisomerAxisEnd& end,
                                                                     const BondFrame& frame,
                                                                     const ConformerChoice& conformer,
                                                                     bool wedge_mode);

// Position of the bond's far atom minus that of `end_atom`.
std::expected<Vector3, AtropisomerError> far_atom_offset(const model::TopologyBlock& topology,
                                                         const ConformerChoice& conformer, AtomId end_atom,
                                                         BondId bond);

// The hybridization perceived in this run when there is one, else the stored.
inline model::Hybridization hybridization_of(
    const model::Atom& atom, const std::optional<std::vector<model::Hybridization>>& perceived) {
  if (perceived && atom.id.value < perceived->size()) return (*perceived)[atom.id.value];
  return atom.properties.hybridization;
}

}  // namespace brevantis::stereo::atropisomer
