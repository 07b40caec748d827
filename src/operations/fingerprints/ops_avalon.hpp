#pragma once

// The Avalon fingerprint of a molecule: its MOL block is written, read into
// the engine's own record and fingerprinted in one pass for a query, two
// otherwise. The molecule is not changed.

#include <expected>

#include "avalon/fingerprint.hpp"
#include "fingerprints/values.hpp"
#include "operations/fingerprints/avalon_errors.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

std::expected<fingerprints::Fingerprint, AvalonFingerprintError> fingerprint_avalon_with_params(
    const Molecule& molecule, const avalon::AvalonFingerprintParams& params);

}  // namespace brevantis::operations
