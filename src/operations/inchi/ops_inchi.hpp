#pragma once

// InChI identifiers of a molecule and molecules from InChI text. The
// molecule is never changed.

#include <expected>
#include <string>
#include <string_view>

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_errors.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

// With empty option text the engine's defaults give a standard InChI.
std::expected<std::string, inchi::InchiError> to_inchi_with_params(const Molecule& molecule,
                                                                   std::string_view options);
std::expected<std::string, inchi::InchiError> to_inchi_key_with_params(const Molecule& molecule,
                                                                       std::string_view options);
// The InChIKey of InChI text, without a molecule.
std::expected<std::string, inchi::InchiError> inchi_to_key(std::string_view inchi);

std::expected<Molecule, inchi::InchiError> from_inchi_with_params(std::string_view text,
                                                                  const inchi::InchiReadParams& params);

}  // namespace brevantis::operations
