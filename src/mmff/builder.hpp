#pragma once

// Building the MMFF94 / MMFF94s force field of one conformer from a typed
// molecule: bond, angle, stretch-bend, out-of-plane, torsion and non-bonded
// terms, each kind batched into one term object.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "forcefield/force_field.hpp"
#include "mmff/mmff_errors.hpp"
#include "mmff/mol_properties.hpp"
#include "mmff/params.hpp"
#include "mmff/terms.hpp"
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

// Every term but the non-bonded pairs, whose choice depends on the
// coordinates: the part of a force field that several conformers share.
std::expected<forcefield::ForceField, MmffForceFieldError> construct_mmff_bonded_force_field(
    const model::TopologyBlock& topology, const MmffMolProperties& properties,
    std::vector<std::span<double>> positions);

// The non-bonded pairs of a typed molecule: what does not depend on the
// coordinates (separation, fragments, per-atom parameters) is prepared once,
// then `within` takes the pairs within a distance in one geometry. It only
// reads what it prepared, so several threads may choose at once.
class NonbondedPairs {
 public:
  static std::expected<NonbondedPairs, MmffForceFieldError> prepare(const model::TopologyBlock& topology,
                                                                    const MmffMolProperties& properties,
                                                                    bool ignore_interfragment_interactions);
  // Nothing when no pair qualifies or both non-bonded kinds are off.
  std::optional<MmffNonbondedContrib> within(std::span<const std::span<double>> positions,
                                             double threshold) const;

 private:
  size_t atoms_ = 0;
  std::vector<uint8_t> codes_;     // bonds between each pair, capped at 3
  std::vector<size_t> fragments_;  // empty when fragments interact
  const MmffVdwTable* vdw_table_ = nullptr;
  std::vector<const MmffVdwParams*> vdw_rows_;
  std::vector<double> charges_;  // 0 when electrostatics are off
  double dielectric_constant_ = 1.0;
  uint8_t dielectric_code_ = 0;
};

}  // namespace brevantis::mmff::builder
