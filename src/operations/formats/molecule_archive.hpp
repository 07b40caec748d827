#pragma once

// A molecule to archive bytes and back. The bytes carry the stored blocks
// and the perceived state whose validity bits are set, so a molecule read
// back needs no perception its source had already done.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "archive/archive_errors.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

std::expected<std::vector<uint8_t>, archive::ArchiveError> molecule_to_binary(const Molecule& molecule);
// Recognises the archive generation by its leading bytes.
std::expected<Molecule, archive::ArchiveError> molecule_from_binary(std::span<const uint8_t> bytes);

}  // namespace brevantis::operations
