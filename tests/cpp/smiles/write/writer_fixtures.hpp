/*
 * Turns SMILES text into topologies, writes them back as plain strings, and stores a molecule's
 * atoms and bonds in another order, so that tests can compare texts across storage orders. Parse
 * and rebuild failures are recorded as test failures, while a writer error becomes part of the
 * returned string, where a test can compare it.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "smiles/read/parse.hpp"
#include "smiles/write/writer.hpp"

namespace brevantis::smiles::testing {

inline model::TopologyBlock parse_topology(std::string_view text) {
  auto parsed = parse_smiles(text, {}, false);
  if (!parsed) {
    ADD_FAILURE() << text << ": " << parsed.error().message();
    // ADD_FAILURE does not stop the test, so the caller carries on with an empty molecule.
    return model::TopologyBlock::empty();
  }
  return std::move(parsed->topology);
}

// The text, or the error message prefixed with "error: ".
inline std::string write(const model::TopologyBlock& topology, const SmilesWriteParams& params = {}) {
  auto out = writer::write_detached_smiles(DetachedMoleculeView{topology}, params, false);
  return out ? out->smiles : "error: " + out.error().message();
}

// The same for a molecule whose caller says its stereo is perceived already,
// so that the writer takes its tags and configurations as they stand.
inline std::string write_perceived(const model::TopologyBlock& topology, const SmilesWriteParams& params = {}) {
  // The view only points at these properties, so they have to live until the write returns.
  model::properties::MoleculeProperties properties;
  EXPECT_TRUE(properties.props.insert("_StereochemDone", model::properties::PropertyValue::from_int(1)));
  auto out = writer::write_detached_smiles(DetachedMoleculeView{topology, &properties}, params, false);
  return out ? out->smiles : "error: " + out.error().message();
}

inline SmilesWriteParams non_canonical() {
  SmilesWriteParams p;
  p.canonical = false;
  return p;
}

// The same molecule with its atoms and bonds stored in another order: atom i
// becomes atom_order[i], bond j becomes bond_order[j]. Tetrahedral tags are
// re-expressed for the new order of each centre's bonds.
inline model::TopologyBlock renumber(const model::TopologyBlock& t, const std::vector<uint32_t>& atom_order,
                                     const std::vector<uint32_t>& bond_order) {
  // Both orders must be permutations of 0 to count - 1: each row is moved into its new slot, and a
  // repeated number would overwrite one row and leave another default.
  std::vector<model::Atom> atoms(t.atom_count());
  std::vector<model::Bond> bonds(t.bond_count());
  for (size_t i = 0; i < t.atom_count(); ++i) {
    model::Atom a = t.atoms()[i];
    a.id = AtomId(atom_order[i]);
    const auto& tag = a.properties.chiral_tag;
    if (tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw) {
      std::vector<uint32_t> seq;
      for (const auto& e : t.adjacency().neighbors(i)) seq.push_back(bond_order[e.bond.value]);
      size_t swaps = 0;
      for (size_t x = 0; x < seq.size(); ++x) {
        // Counts the pairs out of order, which has the parity of sorting the bonds by their new
        // numbers. New numbers 2, 0, 1 give two such pairs and keep the tag; 1, 0, 2 give one and
        // flip it.
        for (size_t y = x + 1; y < seq.size(); ++y) swaps += seq[x] > seq[y] ? 1 : 0;
      }
      if (swaps % 2 == 1) {
        a.properties.chiral_tag = tag == model::ChiralTag::TetrahedralCw ? model::ChiralTag::TetrahedralCcw
                                                                         : model::ChiralTag::TetrahedralCw;
      }
    }
    atoms[atom_order[i]] = std::move(a);
  }
  for (size_t j = 0; j < t.bond_count(); ++j) {
    model::Bond b = t.bonds()[j];
    b.id = BondId(bond_order[j]);
    b.begin = AtomId(atom_order[b.begin.value]);
    b.end = AtomId(atom_order[b.end.value]);
    // Begin, end and stereo atoms are renamed but keep their roles, so the bond's stereo value
    // needs no change.
    for (AtomId& s : b.stereo_atoms) s = AtomId(atom_order[s.value]);
    bonds[bond_order[j]] = std::move(b);
  }
  std::vector<model::StereoGroup> groups = t.stereo_groups();
  for (auto& g : groups) {
    // Members are renamed in place and keep their listed order.
    for (AtomId& a : g.atoms) a = AtomId(atom_order[a.value]);
    for (BondId& b : g.bonds) b = BondId(bond_order[b.value]);
  }
  auto block = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, std::move(groups));
  if (!block) {
    ADD_FAILURE() << block.error().message();
    return model::TopologyBlock::empty();
  }
  return std::move(*block);
}

inline model::TopologyBlock shuffled(const model::TopologyBlock& t, std::mt19937& rng) {
  std::vector<uint32_t> atom_order(t.atom_count());
  std::vector<uint32_t> bond_order(t.bond_count());
  // Shuffling the identity keeps each order a permutation, as `renumber` needs. The generator is
  // the caller's, so repeated calls continue one sequence.
  std::iota(atom_order.begin(), atom_order.end(), 0u);
  std::iota(bond_order.begin(), bond_order.end(), 0u);
  std::shuffle(atom_order.begin(), atom_order.end(), rng);
  std::shuffle(bond_order.begin(), bond_order.end(), rng);
  return renumber(t, atom_order, bond_order);
}

}  // namespace brevantis::smiles::testing
