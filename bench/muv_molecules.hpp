#pragma once

// Molecules of the first lines of the MUV set, parsed and sanitized once per
// line count, for benchmarks that time only what is done with them.

#include <cstddef>
#include <string>
#include <vector>

#include "data_lines.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::bench {

// The molecules of the first `Lines` lines that parse, read on the first
// call (before a benchmark's clock starts).
template <size_t Lines>
const std::vector<operations::Molecule>& muv_molecules() {
  static const auto out = prepared_muv(
      [](const std::string& line) { return operations::Molecule::from_smiles_with_params(line, {}); }, Lines);
  return out;
}

}  // namespace brevantis::bench
