/*
 * Gathers atoms, bonds and stereo groups in plain vectors and hands them to the topology block in
 * one step. Adding an atom, bond or ring gives back positions, and later calls name their members
 * by those positions. Building leaves the vectors as they were, so a molecule can be extended and
 * built again.
 */
#pragma once

// Molecules for the stereo clean-up tests, written atom by atom with the
// stereo fields the clean-ups read.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::core::testing {

using model::ChiralTag;
using model::Hybridization;

struct Mol {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<model::StereoGroup> groups;

  size_t atom(uint8_t z, Hybridization h = Hybridization::Sp3, ChiralTag tag = ChiralTag::Unspecified,
              std::optional<uint32_t> permutation = std::nullopt) {
    // The id is the size before the push, so an atom's id and its place in `atoms` are the same
    // number.
    model::Atom a = model::Atom::new_(AtomId(atoms.size()), z);
    a.properties.hybridization = h;
    a.properties.chiral_tag = tag;
    a.properties.chiral_permutation = permutation;
    atoms.push_back(std::move(a));
    return atoms.size() - 1;
  }
  size_t bond(size_t a, size_t b, model::BondStereo stereo = model::BondStereo::None) {
    model::Bond bond =
        model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), model::BondOrder::Single);
    bond.stereo = stereo;
    bonds.push_back(std::move(bond));
    return bonds.size() - 1;
  }
  // `n` carbons around `center`.
  void ligands(size_t center, size_t n) {
    // The new carbon is added while the argument is evaluated, so it exists before the bond that
    // names it.
    for (size_t i = 0; i < n; ++i) bond(center, atom(6));
  }
  // A ring of `size` carbons; returns its atoms in ring order.
  std::vector<size_t> ring(size_t size, Hybridization h = Hybridization::Sp2) {
    std::vector<size_t> members;
    for (size_t i = 0; i < size; ++i) members.push_back(atom(6, h));
    // The remainder closes the ring: size 5 bonds 0-1, 1-2, 2-3, 3-4 and 4-0. Sizes below 3 give
    // no ring, as 2 joins one pair twice and 1 joins an atom to itself.
    for (size_t i = 0; i < size; ++i) bond(members[i], members[(i + 1) % size]);
    return members;
  }
  std::vector<Hybridization> hybridizations() const {
    std::vector<Hybridization> out;
    for (const model::Atom& a : atoms) out.push_back(a.properties.hybridization);
    return out;
  }
  void group(std::vector<size_t> a, std::vector<size_t> b = {}, std::optional<uint32_t> id = std::nullopt,
             uint32_t write_id = 0) {
    model::StereoGroup g;
    g.kind = model::StereoGroupKind::And;
    for (size_t x : a) g.atoms.push_back(AtomId(x));
    for (size_t x : b) g.bonds.push_back(BondId(x));
    g.id = id;
    g.write_id = write_id;
    groups.push_back(std::move(g));
  }
  model::TopologyBlock build() const {
    auto t = model::TopologyBlock::from_parts(atoms, bonds, {}, groups);
    EXPECT_TRUE(t.has_value()) << t.error().message();
    return std::move(*t);
  }
};

}  // namespace brevantis::core::testing
