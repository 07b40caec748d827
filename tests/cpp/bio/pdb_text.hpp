#pragma once

// Small PDB texts for the tests, written line by line in the fixed columns
// of the format.

#include <cstdio>
#include <string>

namespace brevantis::bio::test {

// One ATOM or HETATM line of 80 columns plus its line feed.
inline std::string atom_line(const char* record, int serial, const char* name, char altloc,
                             const char* residue, char chain, int seq, double x, double y, double z,
                             const char* element, const char* charge = "  ", double occupancy = 1.0,
                             double b = 10.0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer,
                "%-6s%5d %-4s%c%3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s%2s\n", record, serial,
                name, altloc, residue, chain, seq, x, y, z, occupancy, b, element, charge);
  return buffer;
}

// Alanyl-glycine, chain A, heavy atoms in a real backbone geometry.
inline std::string dipeptide() {
  return atom_line("ATOM", 1, " N", ' ', "ALA", 'A', 1, 0.000, 0.000, 0.000, "N") +
         atom_line("ATOM", 2, " CA", ' ', "ALA", 'A', 1, 1.458, 0.000, 0.000, "C") +
         atom_line("ATOM", 3, " C", ' ', "ALA", 'A', 1, 2.005, 0.712, -1.233, "C") +
         atom_line("ATOM", 4, " O", ' ', "ALA", 'A', 1, 1.528, 0.488, -2.346, "O") +
         atom_line("ATOM", 5, " CB", ' ', "ALA", 'A', 1, 1.994, -1.432, 0.063, "C") +
         atom_line("ATOM", 6, " N", ' ', "GLY", 'A', 2, 3.002, 1.565, -1.024, "N") +
         atom_line("ATOM", 7, " CA", ' ', "GLY", 'A', 2, 3.614, 2.310, -2.117, "C") +
         atom_line("ATOM", 8, " C", ' ', "GLY", 'A', 2, 4.214, 1.366, -3.154, "C") +
         atom_line("ATOM", 9, " O", ' ', "GLY", 'A', 2, 4.888, 0.398, -2.801, "O") +
         atom_line("ATOM", 10, " OXT", ' ', "GLY", 'A', 2, 3.988, 1.625, -4.356, "O", "1-");
}

// An acetaldehyde ligand whose carbonyl is listed twice in CONECT, a water
// and a zinc ion, all far from each other and from the dipeptide.
inline std::string ligand_and_waters() {
  return atom_line("HETATM", 20, " C1", ' ', "LIG", 'A', 101, 20.000, 0.000, 0.000, "C") +
         atom_line("HETATM", 21, " O1", ' ', "LIG", 'A', 101, 21.210, 0.000, 0.000, "O") +
         atom_line("HETATM", 22, " C2", ' ', "LIG", 'A', 101, 19.250, 1.300, 0.000, "C") +
         atom_line("HETATM", 30, " O", ' ', "HOH", 'A', 201, 30.000, 0.000, 0.000, "O") +
         atom_line("HETATM", 31, "ZN", ' ', " ZN", 'A', 301, 40.000, 0.000, 0.000, "ZN", "2+") +
         "CONECT   20   21   21   22\n"
         "CONECT   21   20   20\n"
         "CONECT   22   20\n";
}

}  // namespace brevantis::bio::test

namespace brevantis::bio::test {

struct Field {
  size_t column;  // 1-based
  const char* text;
};

// A record line with each text placed at its column, blanks between.
inline std::string record(std::initializer_list<Field> fields) {
  std::string line;
  for (const Field& f : fields) {
    const std::string text(f.text);
    if (line.size() < f.column - 1 + text.size()) line.resize(f.column - 1 + text.size(), ' ');
    line.replace(f.column - 1, text.size(), text);
  }
  return line + "\n";
}

}  // namespace brevantis::bio::test
