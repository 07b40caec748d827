#pragma once

// A small structure for the selection and protein tests: chain A with
// alanine 1, glycine 2, serine 10 (its side chain in two alternate
// locations), serine 10A, selenomethionine 11, a ligand and two waters (one
// with deuterium); chain B with glycine 1 and a water; chain C a single
// DNA nucleotide.

#include <string>

#include "pdb_text.hpp"

namespace brevantis::bio::test {

inline std::string selection_fixture_pdb() {
  std::string t;
  t += atom_line("ATOM", 1, " N", ' ', "ALA", 'A', 1, 0.0, 0.0, 0.0, "N");
  t += atom_line("ATOM", 2, " CA", ' ', "ALA", 'A', 1, 1.458, 0.0, 0.0, "C");
  t += atom_line("ATOM", 3, " C", ' ', "ALA", 'A', 1, 2.005, 0.712, -1.233, "C");
  t += atom_line("ATOM", 4, " O", ' ', "ALA", 'A', 1, 1.528, 0.488, -2.346, "O");
  t += atom_line("ATOM", 5, " CB", ' ', "ALA", 'A', 1, 1.994, -1.432, 0.063, "C", "  ", 1.0, 35.0);
  t += atom_line("ATOM", 6, " N", ' ', "GLY", 'A', 2, 3.002, 1.565, -1.024, "N");
  t += atom_line("ATOM", 7, " CA", ' ', "GLY", 'A', 2, 3.614, 2.310, -2.117, "C");
  t += atom_line("ATOM", 8, " N", ' ', "SER", 'A', 10, 5.0, 2.0, -3.0, "N");
  t += atom_line("ATOM", 9, " CA", ' ', "SER", 'A', 10, 6.0, 2.5, -3.5, "C");
  t += atom_line("ATOM", 10, " OG", 'A', "SER", 'A', 10, 6.5, 3.5, -3.0, "O", "  ", 0.6);
  t += atom_line("ATOM", 11, " OG", 'B', "SER", 'A', 10, 6.7, 1.5, -3.0, "O", "  ", 0.4);
  // An insertion code sits in column 27, just after the sequence number.
  std::string inserted = atom_line("ATOM", 12, " N", ' ', "SER", 'A', 10, 7.0, 3.0, -4.0, "N") +
                         atom_line("ATOM", 13, " CA", ' ', "SER", 'A', 10, 8.0, 3.0, -4.5, "C");
  inserted[26] = 'A';
  inserted[81 + 26] = 'A';
  t += inserted;
  t += atom_line("HETATM", 14, " N", ' ', "MSE", 'A', 11, 9.0, 3.5, -5.0, "N");
  t += atom_line("HETATM", 15, " CA", ' ', "MSE", 'A', 11, 10.0, 3.5, -5.5, "C");
  t += atom_line("HETATM", 16, "SE", ' ', "MSE", 'A', 11, 11.0, 4.5, -5.5, "SE");
  t += "TER\n";
  t += atom_line("HETATM", 20, " C1", ' ', "LIG", 'A', 101, 20.0, 0.0, 0.0, "C");
  t += atom_line("HETATM", 21, " O1", ' ', "LIG", 'A', 101, 21.21, 0.0, 0.0, "O");
  t += atom_line("HETATM", 22, " O", ' ', "HOH", 'A', 201, 30.0, 0.0, 0.0, "O");
  t += atom_line("HETATM", 23, " O", ' ', "HOH", 'A', 202, 33.0, 0.0, 0.0, "O");
  t += atom_line("HETATM", 24, " D1", ' ', "HOH", 'A', 202, 33.9, 0.0, 0.0, "D");
  t += atom_line("ATOM", 30, " N", ' ', "GLY", 'B', 1, 0.0, 10.0, 0.0, "N");
  t += atom_line("ATOM", 31, " CA", ' ', "GLY", 'B', 1, 1.4, 10.0, 0.0, "C");
  t += "TER\n";
  t += atom_line("HETATM", 32, " O", ' ', "HOH", 'B', 301, 0.0, 20.0, 0.0, "O");
  t += atom_line("ATOM", 40, " P", ' ', " DA", 'C', 1, 0.0, 30.0, 0.0, "P");
  t += atom_line("ATOM", 41, " C1'", ' ', " DA", 'C', 1, 1.0, 30.0, 0.0, "C");
  t += "END\n";
  return t;
}

}  // namespace brevantis::bio::test
