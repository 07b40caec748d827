/*
 * Supplies the inputs that the UFF tests share: table rows as text, the loaded parameter table,
 * build options, and a molecule that carries its own coordinates. The molecule reads a SMILES
 * string, places its atoms by index, and hands out topology, rings and valences from its caches in
 * the form the builder takes.
 */
#pragma once

// The built-in UFF table, the ten rows it prints in text form, and small
// molecules with explicit hydrogens.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "forcefield/uff/builder.hpp"
#include "forcefield/uff/params.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::forcefield::uff::testing {

// Tab-separated, with theta0 in degrees as in the built-in text. Tests expect ten rows and compare
// the parsed values exactly with the built-in table, so a digit changed here makes them fail.
inline constexpr std::string_view kPrintedRows =
    "#Atom\tr1\ttheta0\tx1\tD1\tzeta\tZ1\tVi\tUj\tXi\tHard\tRadius\n"
    "H_\t0.354\t180\t2.886\t0.044\t12\t0.712\t0\t0\t4.528\t6.9452\t0.371\n"
    "C_3\t0.757\t109.47\t3.851\t0.105\t12.73\t1.912\t2.119\t2\t5.343\t5.063\t0.759\n"
    "C_R\t0.729\t120\t3.851\t0.105\t12.73\t1.912\t0\t2\t5.343\t5.063\t0.759\n"
    "N_R\t0.699\t120\t3.66\t0.069\t13.407\t2.544\t0\t2\t6.899\t5.88\t0.715\n"
    "O_3\t0.658\t104.51\t3.5\t0.06\t14.085\t2.3\t0.018\t2\t8.741\t6.682\t0.669\n"
    "S_R\t1.077\t92.2\t4.035\t0.274\t13.969\t2.703\t0\t1.25\t6.928\t4.486\t1.047\n"
    "P_3+q\t1.056\t109.47\t4.147\t0.305\t13.072\t2.863\t2.4\t1.25\t5.463\t4\t1.102\n"
    "Fe6+2\t1.335\t90\t2.912\t0.013\t12\t2.43\t0\t0.7\t3.76\t4.14\t1.393\n"
    "Pb3\t1.459\t109.47\t4.297\t0.663\t12\t2.846\t0.1\t0.1\t3.9\t3.53\t1.444\n"
    "Lw6+3\t1.698\t90\t3.236\t0.011\t12\t3.9\t0\t0\t3.5\t3.2\t1.9\n";

inline std::shared_ptr<const UffParamTable> table() {
  auto shared = load_parameter_table();
  EXPECT_TRUE(shared) << shared.error().message();
  return *shared;
}

// A molecule read with its hydrogens as atoms, and its rows laid out on a
// helix (distinct positions, every pair at least about 1 angstrom apart).
struct Molecule {
  operations::Molecule mol;
  std::vector<model::Point3D> rows;

  // mol is declared before rows and is thus ready when the body asks for the atom count.
  // Neighbouring indices are the closest pairs: 1.1 along x and a chord of about 1.44 give about
  // 1.81.
  explicit Molecule(std::string_view smiles) : mol(read(smiles)) {
    for (size_t i = 0; i < topology().atom_count(); ++i) {
      const double t = static_cast<double>(i);
      rows.push_back({1.1 * t, 1.5 * std::cos(t), 1.5 * std::sin(t)});
    }
  }

  static operations::Molecule read(std::string_view smiles) {
    smiles::SmilesParseParams p;
    // Hydrogens written in the SMILES must stay atoms, because tests address them by index.
    p.remove_hs = false;
    auto m = operations::Molecule::from_smiles_with_params(smiles, p);
    EXPECT_TRUE(m.has_value()) << smiles;
    return std::move(*m);
  }

  const model::TopologyBlock& topology() const { return mol.topology(); }
  const rings::RingInfo& rings() const { return *mol.derived_cache().valid_ring_info_a(); }
  UffMoleculeValence valence() const {
    const auto* v = mol.derived_cache().valid_valence_cache();
    return {v->explicit_valence, v->implicit_hydrogens};
  }
};

// Holds a shared pointer to the table, so the options keep the table alive.
inline UffBuildOptions options(double vdw_threshold = 10.0, bool ignore_interfragment = true) {
  return {vdw_threshold, ignore_interfragment, table()};
}

}  // namespace brevantis::forcefield::uff::testing
