#pragma once

// Small molecules for the double-bond stereo tests, written bond by bond
// with the direction and stereo fields those routines read, and a reader
// that turns the slash directions back into cis or trans.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "rings/ring_families.hpp"
#include "model/topology.hpp"
#include "stereo/double_stereo/double_stereo.hpp"

namespace brevantis::stereo::double_stereo::testing {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;

struct Mol {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;

  size_t atom(uint8_t z = 6) {
    atoms.push_back(model::Atom::new_(AtomId(atoms.size()), z));
    return atoms.size() - 1;
  }
  size_t bond(size_t a, size_t b, BondOrder order = BondOrder::Single,
              BondDirection dir = BondDirection::None) {
    model::Bond bond = model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), order);
    bond.direction = dir;
    bonds.push_back(std::move(bond));
    return bonds.size() - 1;
  }
  size_t double_bond(size_t a, size_t b, BondStereo stereo = BondStereo::None,
                     std::vector<size_t> refs = {}) {
    const size_t id = bond(a, b, BondOrder::Double);
    bonds[id].stereo = stereo;
    for (size_t r : refs) bonds[id].stereo_atoms.push_back(AtomId(r));
    return id;
  }
  model::TopologyBlock build() const {
    auto t = model::TopologyBlock::from_parts(atoms, bonds, {}, {});
    EXPECT_TRUE(t.has_value()) << t.error().message();
    return std::move(*t);
  }
};

inline rings::RingInfo rings_of(const model::TopologyBlock& t) {
  auto info = rings::ring_info_with_families(t, false);
  EXPECT_TRUE(info.has_value());
  return std::move(*info);
}

inline BondStereoDetection detect(const model::TopologyBlock& t,
                                  const model::Conformer3D* conformer = nullptr) {
  auto out = detect_bond_stereochemistry(t, rings_of(t), conformer);
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return std::move(*out);
}

// How the directions place `a` (at one end of `bond`) and `d` (at the
// other): "cis", "trans", or "none" when an end carries no direction.
inline std::string configuration(const model::TopologyBlock& t, size_t bond, size_t a, size_t d) {
  std::vector<uint32_t> ranks(t.atom_count());
  std::iota(ranks.begin(), ranks.end(), 1u);
  const model::Bond& b = t.bond(BondId(bond));
  auto direction_of = [&](size_t neighbor) {
    const AtomId centre =
        t.adjacency().degree(b.begin) > 0 && t.bond_between(b.begin, AtomId(neighbor)) ? b.begin : b.end;
    bool unknown = false;
    auto listed = directional_neighbors(t, centre, BondId(bond), ranks, unknown);
    EXPECT_TRUE(listed.has_value());
    for (const DirectionalNeighbor& n : *listed) {
      if (n.neighbor == AtomId(neighbor)) return n.direction;
    }
    return BondDirection::None;
  };
  const BondDirection da = direction_of(a);
  const BondDirection dd = direction_of(d);
  auto slash = [](BondDirection x) {
    return x == BondDirection::EndUpRight || x == BondDirection::EndDownRight;
  };
  if (!slash(da) || !slash(dd)) return "none";
  return da == dd ? "cis" : "trans";
}

}  // namespace brevantis::stereo::double_stereo::testing
