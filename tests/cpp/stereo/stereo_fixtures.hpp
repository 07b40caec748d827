/*
 * Builds topologies by hand, without SMILES or sanitization, so that a test can set
 * hybridizations, tags, permutations, bond stereo and groups freely. Mol collects atoms, bonds and
 * groups in plain vectors, and its methods return indices that later calls take as handles. build
 * turns the collected parts into a TopologyBlock, and random_stereo_molecule fills a Mol from a
 * caller's generator for randomized tests.
 */
#pragma once

// Molecules for the stereo clean-up tests, written atom by atom with the
// stereo fields the clean-ups read.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::testing {

using model::ChiralTag;
using model::Hybridization;

// An index is the position in its vector and also becomes the AtomId or BondId. Removing or
// reordering entries by hand would break that match; append through the methods instead.
struct Mol {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<model::StereoGroup> groups;

  size_t atom(uint8_t z, Hybridization h = Hybridization::Sp3, ChiralTag tag = ChiralTag::Unspecified,
              std::optional<uint32_t> permutation = std::nullopt) {
    model::Atom a = model::Atom::new_(AtomId(atoms.size()), z);
    a.properties.hybridization = h;
    a.properties.chiral_tag = tag;
    a.properties.rare_for_edit().chiral_permutation = permutation;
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
    // The new atom is created while the bond's arguments are evaluated, so it already exists when
    // the bond is added.
    for (size_t i = 0; i < n; ++i) bond(center, atom(6));
  }
  // A ring of `size` carbons; returns its atoms in ring order.
  std::vector<size_t> ring(size_t size, Hybridization h = Hybridization::Sp2) {
    std::vector<size_t> members;
    for (size_t i = 0; i < size; ++i) members.push_back(atom(6, h));
    // The modulo closes the ring: with size 6 the last bond joins member 5 to member 0. Sizes
    // below 3 would give a self-bond or the same bond twice.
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
    // Passes the vectors as copies, so the Mol can be changed and built again.
    auto t = model::TopologyBlock::from_parts(atoms, bonds, {}, groups);
    EXPECT_TRUE(t.has_value()) << t.error().message();
    return std::move(*t);
  }
};

// A random molecule-like graph with random stereo marks: a spanning tree
// plus a few ring-closing bonds, random tags, permutations, hybridizations,
// atropisomer marks and stereo groups.
inline Mol random_stereo_molecule(std::mt19937& rng, size_t atom_count) {
  // Draws from 0 to n - 1, so n must be at least 1. All randomness comes from the caller's rng,
  // and adding or moving a draw changes the molecules that a given seed produces.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  Mol mol;
  const uint8_t elements[] = {6, 6, 6, 7, 8, 16, 78};
  for (size_t i = 0; i < atom_count; ++i) {
    // Half the atoms sp2, so that some atropisomer marks survive.
    const auto h = pick(2) == 0 ? Hybridization::Sp2 : static_cast<Hybridization>(pick(9));
    const size_t a = mol.atom(elements[pick(7)], h, static_cast<ChiralTag>(pick(9)));
    if (pick(2) == 0)
      mol.atoms[a].properties.rare_for_edit().chiral_permutation = static_cast<uint32_t>(pick(40));
    mol.atoms[a].properties.explicit_hydrogens = static_cast<uint8_t>(pick(3));
    mol.atoms[a].properties.no_implicit = pick(4) == 0;
  }
  auto bonded = [&](size_t a, size_t b) {
    for (const model::Bond& bond : mol.bonds) {
      // Checks both directions, because a bond may have been added with its ends either way round.
      if ((bond.begin.value == a && bond.end.value == b) || (bond.begin.value == b && bond.end.value == a))
        return true;
    }
    return false;
  };
  auto random_stereo = [&] { return pick(3) == 0 ? model::BondStereo::AtropCw : model::BondStereo::None; };
  // Bonding each atom to an earlier one keeps the graph connected, with no duplicate bonds.
  for (size_t i = 1; i < atom_count; ++i) mol.bond(pick(i), i, random_stereo());
  for (size_t k = 0; k < atom_count / 4; ++k) {
    const size_t a = pick(atom_count);
    const size_t b = pick(atom_count);
    // Unusable pairs are skipped, not redrawn, so the ring bonds may be fewer: 8 atoms give 7 tree
    // bonds and at most 2 more.
    if (a != b && !bonded(a, b)) mol.bond(a, b, random_stereo());
  }
  for (size_t g = 0; g < 3; ++g) {
    std::vector<size_t> atoms;
    std::vector<size_t> bonds;
    for (size_t a = 0; a < atom_count; ++a) {
      if (pick(4) == 0) atoms.push_back(a);
    }
    for (size_t b = 0; b < mol.bonds.size(); ++b) {
      if (pick(6) == 0) bonds.push_back(b);
    }
    // Groups are drawn independently, so they may overlap or be empty. Groups 0 and 2 carry an id
    // and group 1 has none, which covers both forms.
    mol.group(atoms, bonds, g % 2 == 0 ? std::optional<uint32_t>(g) : std::nullopt, static_cast<uint32_t>(g));
  }
  return mol;
}

}  // namespace brevantis::testing
