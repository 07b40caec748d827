// The geometry of an axis: its ends, its frame, the side of the axis each end
// points to, and what the wedge marks of an end say.

#include <cmath>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/vector3.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::atropisomer {

namespace {

// Below this, lengths, dot products and the final sign count as zero.
constexpr double kTolerance = 1e-7;
// Below this a vector cannot be normalised.
constexpr double kNormTolerance = 1e-16;

AtropisomerError bad_index() { return AtropisomerError::SourcePrecondition{std::string("bad index")}; }

AtropisomerError zero_length(AtomId from, AtomId to) {
  return AtropisomerError::Normalization{
      StereoNormalizationError{StereoNormalizationError::ZeroLengthVector{from, to}}};
}

using model::vec::cross;
using model::vec::dot;
using model::vec::length;
using model::vec::scaled;

// A wavy or plain bond gives 0, the same as no mark. detect_one_bond turns wavy bonds away before
// it asks for the marks.
uint8_t mark_of(model::BondDirection d) {
  if (d == model::BondDirection::BeginWedge) return 1;
  if (d == model::BondDirection::BeginDash) return 2;
  return 0;
}

std::expected<AtropisomerAxisEnd, AtropisomerError> collect_end(const model::TopologyBlock& topology,
                                                                AtomId atom, BondId axis) {
  AtropisomerAxisEnd end{atom, {}};
  for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
    if (e.bond != axis) end.bonds.push_back(e.bond);
  }
  // Only a pair is put in order; with three or more bonds the adjacency order stands. If the far
  // atoms come as 9 and 4, the bonds are swapped so that the one to atom 4 is first.
  if (end.bonds.size() == 2) {
    const model::Bond& first = topology.bond(end.bonds[0]);
    const model::Bond& second = topology.bond(end.bonds[1]);
    const auto touches = [&](const model::Bond& b) { return b.begin == atom || b.end == atom; };
    // other_atom below is meaningful only for a bond that has this atom at one end, so an
    // adjacency entry that disagrees with its bond is reported first.
    if (!touches(first) || !touches(second)) return std::unexpected(bad_index());
    if (second.other_atom(atom).value < first.other_atom(atom).value) std::swap(end.bonds[0], end.bonds[1]);
  }
  return end;
}

}  // namespace

std::optional<Vector3> ConformerChoice::position(AtomId atom) const {
  const size_t i = atom.value;
  if (kind == Kind::TwoD && i < rows_2d.size()) return Vector3{rows_2d[i][0], rows_2d[i][1], 0.0};
  if (kind == Kind::ThreeD && i < rows_3d.size()) return rows_3d[i];
  return std::nullopt;
}

std::expected<std::optional<AxisEnds>, AtropisomerError> axis_ends(const model::TopologyBlock& topology,
                                                                   BondId axis) {
  if (axis.value >= topology.bond_count()) return std::unexpected(bad_index());
  const model::Bond& bond = topology.bond(axis);
  // Index 0 is the end at the bond's begin atom and index 1 the end at its end atom. The sign of
  // the result depends on this order, and detect_one_bond builds the frame in the same direction.
  AxisEnds ends{BV_TRY(collect_end(topology, bond.begin, axis)),
                BV_TRY(collect_end(topology, bond.end, axis))};
  if (ends[0].bonds.empty() || ends[1].bonds.empty()) return std::nullopt;
  return ends;
}

EndWedgeState end_wedge_state(const AtropisomerAxisEnd& end, std::span<const model::Bond> bonds) {
  const auto mark = [&](size_t k) -> uint8_t {
    if (k >= end.bonds.size() || end.bonds[k].value >= bonds.size()) return 0;
    return mark_of(bonds[end.bonds[k].value].direction);
  };
  const uint8_t d0 = mark(0);
  const uint8_t d1 = mark(1);
  // Two equal marks would put both neighbours on the same face, so they contradict each other.
  if (d0 != 0 && d0 == d1) return EndWedgeState::Conflicting;
  // A mark on the second bond counts as the opposite mark on the first. A lone hash on the second
  // bond (d0 = 0, d1 = 2) therefore gives FirstUp, the same as a wedge on the first, and a wedge
  // and a hash together agree.
  if (d0 == 1 || d1 == 2) return EndWedgeState::FirstUp;
  if (d0 == 2 || d1 == 1) return EndWedgeState::FirstDown;
  return EndWedgeState::Unmarked;
}

std::expected<Vector3, AtropisomerError> far_atom_offset(const model::TopologyBlock& topology,
                                                         const ConformerChoice& conformer, AtomId end_atom,
                                                         BondId bond) {
  if (bond.value >= topology.bond_count()) return std::unexpected(bad_index());
  const model::Bond& b = topology.bond(bond);
  // Without this check, other_atom could be asked about an atom the bond does not touch.
  if (b.begin != end_atom && b.end != end_atom) return std::unexpected(bad_index());
  const auto from = conformer.position(end_atom);
  const auto to = conformer.position(b.other_atom(end_atom));
  if (!from || !to) return std::unexpected(bad_index());
  return Vector3{(*to)[0] - (*from)[0], (*to)[1] - (*from)[1], (*to)[2] - (*from)[2]};
}

std::expected<std::optional<BondFrame>, AtropisomerError> bond_frame(AtomId begin, AtomId end,
                                                                     const ConformerChoice& conformer) {
  const auto from = conformer.position(begin);
  const auto to = conformer.position(end);
  // A missing position means no frame here, whereas far_atom_offset reports it as an error.
  if (!from || !to) return std::nullopt;
  BondFrame f;
  f.x = {(*to)[0] - (*from)[0], (*to)[1] - (*from)[1], (*to)[2] - (*from)[2]};
  const double axis_length = length(f.x);
  // Tested before the division below, which two atoms at the same place would turn into a division
  // by zero.
  if (axis_length < kTolerance) return std::nullopt;
  f.x = scaled(f.x, 1.0 / axis_length);

  if (conformer.is_spatial()) {
    // Any direction off the axis will do; z unless the axis runs along it.
    const Vector3 t = (std::abs(f.x[0]) > kTolerance || std::abs(f.x[1]) > kTolerance)
                          ? Vector3{0.0, 0.0, 1.0}
                          : Vector3{1.0, 0.0, 0.0};
    // For an axis along (1, 0, 0) this gives y = (0, 1, 0) and z = (0, 0, 1). The choice of t only
    // turns y and z together about the axis, which leaves the value detect_one_bond computes
    // unchanged. The order of both cross products matters, because a mirrored frame would swap
    // AtropCw and AtropCcw.
    f.y = cross(t, f.x);
    f.z = cross(f.x, f.y);
    const double ly = length(f.y);
    const double lz = length(f.z);
    if (ly < kNormTolerance || lz < kNormTolerance) return std::unexpected(zero_length(begin, end));
    f.y = scaled(f.y, 1.0 / ly);
    f.z = scaled(f.z, 1.0 / lz);
    return f;
  }
  // In a drawing z points out of the plane, towards the viewer of a wedge.
  const double in_plane = std::hypot(f.x[0], f.x[1]);
  // Reached when a 3D conformer read as a drawing has its axis straight along z. A 2D axis that
  // passed the length test above has an in-plane part.
  if (in_plane < kNormTolerance) return std::unexpected(zero_length(begin, end));
  // The in-plane axis direction turned a quarter counterclockwise: (1, 0) gives (0, 1), and (0, 1)
  // gives (-1, 0).
  f.y = {-f.x[1] / in_plane, f.x[0] / in_plane, 0.0};
  f.z = {0.0, 0.0, 1.0};
  return f;
}

std::expected<std::optional<EndVector>, AtropisomerError> end_vector(const model::TopologyBlock& topology,
                                                                     const AtropisomerAxisEnd& end,
                                                                     const BondFrame& frame,
                                                                     const ConformerChoice& conformer,
                                                                     bool wedge_mode) {
  const size_t n = end.bonds.size();
  // Outside wedge mode three or more bonds are accepted, and then only the first one is measured.
  if (n == 0 || (wedge_mode && n > 2)) return std::unexpected(AtropisomerError::CarrierCount{end.atom, n});
  const Vector3 v = BV_TRY(far_atom_offset(topology, conformer, end.atom, end.bonds[0]));
  // Projecting on y and z drops the part along the axis. With y = (0, 1, 0) and z = (0, 0, 1), an
  // offset of (-0.7, 1.2, 0) becomes {1.2, 0}.
  EndVector out{dot(v, frame.y), dot(v, frame.z)};
  if (n == 2) {
    const Vector3 w = BV_TRY(far_atom_offset(topology, conformer, end.atom, end.bonds[1]));
    // The second neighbour is expected across the axis from the first. Against {1.2, 0}, a second
    // at {-1.2, 0} gives a dot product of -1.44 and passes, while one at {1.1, 0} gives 1.32 and
    // the end is rejected.
    const double aw = dot(w, frame.y);
    const double bw = dot(w, frame.z);
    if (std::hypot(out.a, out.b) < kTolerance) {
      // The first neighbour lies on the axis line; the second one's
      // opposite stands for it.
      out = {-aw, -bw};
    } else if (out.a * aw + out.b * bw > kTolerance) {
      // Both neighbours on one side of the axis: no sense can be read.
      return std::nullopt;
    }
  }
  // Catches a single neighbour on the axis line, and a pair that both lie on it. It also keeps the
  // division below away from zero.
  const double len = std::hypot(out.a, out.b);
  if (len < kTolerance) return std::nullopt;
  // Unit length keeps the drawn bond length out of the tilt and the final sign test. Real 3D
  // vectors keep their length.
  if (wedge_mode) out = {out.a / len, out.b / len};
  return out;
}

}  // namespace brevantis::stereo::atropisomer
