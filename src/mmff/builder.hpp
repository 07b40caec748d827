#pragma once

// Building the MMFF94 / MMFF94s force field of one conformer from a typed
// molecule: bond, angle, stretch-bend, out-of-plane, torsion and non-bonded
// terms, each kind batched into one term object.

#include <expected>
#include <span>

#include "forcefield/force_field.hpp"
#include "mmff/mmff_errors.hpp"
#include "mmff/mol_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::mmff::builder {

// The 16-bit index columns hold atoms 0 ... 32767.
inline constexpr size_t kMaxAtoms = 32768;

// `positions` (one view of three coordinates per atom) are taken over; the
// result is initialised and moves the caller's coordinates when minimised.
// Invalid properties are the caller's to report: the callers check
// `is_valid` first.
std::expected<forcefield::ForceField, MmffForceFieldError> construct_mmff_force_field(
    const model::TopologyBlock& topology, const MmffMolProperties& properties,
    std::vector<std::span<double>> positions, bool ignore_interfragment_interactions,
    double non_bonded_threshold);

}  // namespace brevantis::mmff::builder
