#pragma once

// 2,2'-dimethylbiphenyl, Cc1ccccc1-c1ccccc1C, read without sanitization, with
// the wedge marks, stereo values and coordinates atropisomer perception reads
// set by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::biaryl {

// Atom numbers in the order the SMILES writes them: the axis joins kA and kB;
// kA1/kB1 are the ortho carbons of smaller index (the methylated one on ring
// A), kA2/kB2 the other ortho carbons.
constexpr size_t kA = 6, kB = 7, kA1 = 1, kA2 = 5, kB1 = 8, kB2 = 12;
constexpr size_t kAtomCount = 14;

inline model::TopologyBlock topology() {
  smiles::SmilesParseParams params;
  params.sanitize = false;
  params.remove_hs = false;
  auto parsed = smiles::parse_smiles("Cc1ccccc1-c1ccccc1C", params, false);
  EXPECT_TRUE(parsed.has_value());
  model::TopologyBlock t = std::move(parsed->topology);
  EXPECT_EQ(t.atom_count(), kAtomCount);
  return t;
}

inline BondId bond(const model::TopologyBlock& t, size_t a, size_t b) {
  const auto found = t.bond_between(AtomId(a), AtomId(b));
  EXPECT_TRUE(found.has_value()) << a << "-" << b;
  return found.value_or(BondId(0));
}

inline BondId axis(const model::TopologyBlock& t) { return bond(t, kA, kB); }

// Changes bond rows; the adjacency is rebuilt.
template <class F>
model::TopologyBlock edited(const model::TopologyBlock& t, F&& change) {
  model::TopologyBlock::Parts parts = t.clone().into_parts();
  change(parts);
  auto rebuilt =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                       std::move(parts.substance_groups), std::move(parts.stereo_groups));
  EXPECT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
  return std::move(*rebuilt);
}

// The bond from `from` to `to` drawn with its narrow end at `from`.
inline model::TopologyBlock marked(const model::TopologyBlock& t, size_t from, size_t to,
                                   model::BondDirection direction) {
  const BondId b = bond(t, from, to);
  return edited(t, [&](model::TopologyBlock::Parts& p) {
    model::Bond& row = p.bonds[b.value];
    row.begin = AtomId(from);
    row.end = AtomId(to);
    row.direction = direction;
  });
}

inline model::TopologyBlock with_axis_stereo(const model::TopologyBlock& t, model::BondStereo stereo) {
  const BondId b = axis(t);
  return edited(t, [&](model::TopologyBlock::Parts& p) { p.bonds[b.value].stereo = stereo; });
}

// Both rings flat, the axis along x from kA at the origin; ring A in the xy
// plane with kA1 on the +y side, ring B turned about the axis by `twist`
// degrees (at 0 kB1 is on the +y side too).
inline std::vector<model::Point3D> rows(double twist) {
  const std::vector<model::Point3D> flat{
      {0.0, 2.6, 0.0},    {-0.75, 1.3, 0.0}, {-2.25, 1.3, 0.0}, {-3.0, 0.0, 0.0}, {-2.25, -1.3, 0.0},
      {-0.75, -1.3, 0.0}, {0.0, 0.0, 0.0},   {1.5, 0.0, 0.0},   {2.25, 1.3, 0.0}, {3.75, 1.3, 0.0},
      {4.5, 0.0, 0.0},    {3.75, -1.3, 0.0}, {2.25, -1.3, 0.0}, {1.5, -2.6, 0.0},
  };
  const double angle = twist * std::numbers::pi / 180.0;
  std::vector<model::Point3D> out = flat;
  for (size_t i = kB; i < kAtomCount; ++i) {
    out[i] = {flat[i][0], flat[i][1] * std::cos(angle), flat[i][1] * std::sin(angle)};
  }
  return out;
}

inline model::Conformer3D conformer_3d(double twist, bool is_3d = true) {
  return model::Conformer3D{0, is_3d, rows(twist), {}};
}

// The drawing: ring B on the same side as ring A, or mirrored across the axis.
inline model::Conformer2D conformer_2d(bool ring_b_mirrored = false) {
  model::Conformer2D c;
  for (const model::Point3D& r : rows(ring_b_mirrored ? 180.0 : 0.0)) c.coords.push_back({r[0], r[1]});
  return c;
}

}  // namespace brevantis::biaryl
