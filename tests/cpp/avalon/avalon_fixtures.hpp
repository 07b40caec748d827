#pragma once

// Records built by hand and from SMILES for the Avalon tests.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include "avalon/fingerprint.hpp"
#include "avalon/mol_reader.hpp"
#include "depict/coordinate_2d_params.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::avalon::testing {

// Atoms by symbol; bonds as (first, second, type) with 1-based atoms.
inline AvalonMolecule record(const std::vector<std::string>& symbols,
                             const std::vector<std::tuple<int, int, int>>& bonds) {
  AvalonMolecule m;
  for (const auto& s : symbols) {
    AvalonAtom a;
    a.atom_symbol = s;
    m.atoms.push_back(a);
  }
  for (const auto& [x, y, t] : bonds) {
    AvalonBond b;
    b.atoms = {x, y};
    b.bond_type = t;
    m.bonds.push_back(b);
  }
  return m;
}

// A ring of `n` carbons, bond k joining atoms k + 1 and k + 2 (the last
// closing back to 1), with the given bond types.
inline AvalonMolecule carbon_ring(const std::vector<int>& types) {
  std::vector<std::tuple<int, int, int>> bonds;
  const int n = static_cast<int>(types.size());
  for (int k = 0; k < n; ++k) bonds.emplace_back(k + 1, (k + 1) % n + 1, types[static_cast<size_t>(k)]);
  return record(std::vector<std::string>(types.size(), "C"), bonds);
}

inline std::string mol_block_of(std::string_view smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, {});
  EXPECT_TRUE(m.has_value()) << smiles;
  if (!m) return {};
  // Stereo is written with coordinates: a molecule read from SMILES is laid
  // out first.
  auto laid_out = m->with_2d_coordinates_with_params({});
  EXPECT_TRUE(laid_out.has_value()) << smiles;
  if (!laid_out) return {};
  formats::mol_write::MolWriteSource source{&laid_out->topology(), &laid_out->coordinates(),
                                            &laid_out->properties(), nullptr, nullptr};
  auto text = formats::mol_write::write_mol_block(source, {});
  EXPECT_TRUE(text.has_value()) << smiles;
  return text ? *text : std::string{};
}

inline AvalonMolecule record_of(std::string_view smiles) {
  auto m = read_mol_block(mol_block_of(smiles));
  EXPECT_TRUE(m.has_value()) << smiles;
  return m ? std::move(*m) : AvalonMolecule{};
}

inline std::vector<uint8_t> fingerprint(AvalonMolecule m, AvalonFingerprintParams params = {}) {
  auto fp = fingerprint_record(m, params);
  EXPECT_TRUE(fp.has_value()) << (fp ? "" : fp.error().text);
  return fp ? *fp : std::vector<uint8_t>{};
}

inline size_t bit_count(const std::vector<uint8_t>& bytes) {
  size_t n = 0;
  for (uint8_t b : bytes) n += static_cast<size_t>(std::popcount(b));
  return n;
}

}  // namespace brevantis::avalon::testing
