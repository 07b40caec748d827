/*
 * Turns short brace lists into topology blocks for the valence tests. The two mol overloads build
 * any small molecule from atom and bond rows, and star builds a centre with equal neighbours. Ids
 * are given out by position, so a test can use the place of an atom or bond in its list as its
 * index.
 */
#pragma once

// Molecules for valence tests, written atom by atom: element, charge,
// explicit hydrogens and flags, then bonds by atom index.

#include <initializer_list>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::testing {

// Tests fill this by position, as in {7, 1, 0, true}, so reordering the fields or inserting one
// would silently change their molecules.
struct A {
  uint8_t z;
  int8_t charge = 0;
  uint8_t hs = 0;
  bool no_implicit = false;  // a bracket atom: hydrogens as written
  bool aromatic = false;
  int8_t radicals = 0;
};

// begin and end are positions in the atom list passed along with the bonds.
struct B {
  size_t begin, end;
  model::BondOrder order = model::BondOrder::Single;
};

inline model::TopologyBlock mol(const std::vector<A>& atoms, const std::vector<B>& bonds = {}) {
  std::vector<model::Atom> rows;
  for (const A& a : atoms) {
    // The id is the row count before the push, which keeps id and position equal.
    model::Atom atom = model::Atom::new_(AtomId(rows.size()), a.z);
    atom.properties.formal_charge = a.charge;
    atom.properties.explicit_hydrogens = a.hs;
    atom.properties.no_implicit = a.no_implicit;
    atom.properties.is_aromatic = a.aromatic;
    atom.properties.radical_electrons = a.radicals;
    rows.push_back(std::move(atom));
  }
  std::vector<model::Bond> bond_rows;
  for (const B& b : bonds) {
    model::Bond bond = model::Bond::new_(BondId(bond_rows.size()), AtomId(b.begin), AtomId(b.end), b.order);
    // The flag follows the order, so a bond written as aromatic has both.
    bond.is_aromatic = b.order == model::BondOrder::Aromatic;
    bond_rows.push_back(std::move(bond));
  }
  // The result is dereferenced without a check, so the rows must form a valid topology.
  return *model::TopologyBlock::from_parts(std::move(rows), std::move(bond_rows), {}, {});
}

inline model::TopologyBlock mol(std::initializer_list<A> atoms, std::initializer_list<B> bonds = {}) {
  // The vectors are built explicitly because passing the lists on as they are would pick this
  // overload again and recurse without end.
  return mol(std::vector<A>(atoms), std::vector<B>(bonds));
}

// Atom 0 bonded to `n` further atoms of element `z` by `order`.
inline model::TopologyBlock star(A center, size_t n, uint8_t z = 6,
                                 model::BondOrder order = model::BondOrder::Single) {
  std::vector<model::Atom> rows;
  std::vector<model::Bond> bonds;
  model::Atom c = model::Atom::new_(AtomId(0), center.z);
  c.properties.formal_charge = center.charge;
  c.properties.explicit_hydrogens = center.hs;
  c.properties.no_implicit = center.no_implicit;
  c.properties.is_aromatic = center.aromatic;
  rows.push_back(std::move(c));
  for (size_t i = 1; i <= n; ++i) {
    rows.push_back(model::Atom::new_(AtomId(i), z));
    // Neighbours start at atom 1 and bonds at 0, hence i - 1: n = 4 gives atoms 0 to 4 and bonds 0
    // to 3.
    bonds.push_back(model::Bond::new_(BondId(i - 1), AtomId(0), AtomId(i), order));
  }
  return *model::TopologyBlock::from_parts(std::move(rows), std::move(bonds), {}, {});
}

}  // namespace brevantis::testing
