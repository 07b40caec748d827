#pragma once

// The UFF parameter table: one row of atom constants per UFF atom label,
// read from tab-separated text once per process and shared read-only.

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "forcefield/uff/uff_errors.hpp"

namespace brevantis::forcefield::uff {

struct UffAtomParams {
  double r1 = 0.0;      // valence bond radius, angstroms
  double theta0 = 0.0;  // natural angle, radians (degrees in the text)
  double x1 = 0.0;      // van der Waals minimum-energy distance, angstroms
  double D1 = 0.0;      // van der Waals well depth, kcal/mol
  double zeta = 0.0;
  double Z1 = 0.0;      // effective charge
  double V1 = 0.0;      // sp3 torsion barrier, kcal/mol
  double U1 = 0.0;      // sp2 torsion barrier, kcal/mol
  double GMP_Xi = 0.0;  // electronegativity
  double GMP_Hardness = 0.0;
  double GMP_Radius = 0.0;
  bool operator==(const UffAtomParams&) const = default;
};

// Labels compare byte by byte.
using UffParamTable = std::map<std::string, UffAtomParams, std::less<>>;

// Lines of twelve tab-separated fields: the label, then r1, theta0, x1, D1,
// zeta, Z1, Vi, Uj, Xi, Hard and Radius. Lines starting with "#" are
// comments; an empty line is an error; a later row replaces an earlier one
// of the same label; fields past the twelfth are ignored.
std::expected<UffParamTable, UffParameterTableError> parse_parameter_table(std::string_view text);

// The embedded parameter text: a header comment line, then one line per
// UFF atom label.
std::string_view builtin_parameter_text();

// The built-in table, parsed on the first successful call and shared from
// then on; a failed parse is not kept, so a later call tries again.
std::expected<std::shared_ptr<const UffParamTable>, UffParameterTableError> load_parameter_table();

}  // namespace brevantis::forcefield::uff
