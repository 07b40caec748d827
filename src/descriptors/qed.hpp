#pragma once

// The quantitative estimate of drug-likeness: eight properties of the
// hydrogen-removed molecule, each mapped to a desirability by an asymmetric
// double sigmoid, combined into a weighted geometric mean.

#include <array>
#include <cstdint>
#include <expected>

#include "descriptors/descriptor_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "search/target.hpp"

namespace brevantis::descriptors {

// Rings left once the aliphatic ring atoms with a non-aromatic neighbour
// are removed.
std::expected<uint32_t, DescriptorError> qed_properties(const model::TopologyBlock& topology,
                                                        const search::PreparedTarget& target);

namespace qed {

// MW, ALOGP, HBA, HBD, PSA, ROTB, AROM, ALERTS.
struct QedProperties {
  std::array<double, 8> values{};
};

// The desirability of value `x` of property `index` (table order).
double desirability(size_t index, double x);
// Combines the eight values into QED.
double qed_from_properties(const QedProperties& p);

// The whole computation on copies of the given blocks.
std::expected<QedProperties, DescriptorError> qed_properties_of(const model::TopologyBlock& topology,
                                                                const model::CoordinateBlock& coordinates,
                                                                const model::properties::MoleculeProperties& properties);
std::expected<double, DescriptorError> qed(const model::TopologyBlock& topology,
                                           const model::CoordinateBlock& coordinates,
                                           const model::properties::MoleculeProperties& properties);

}  // namespace qed
}  // namespace brevantis::descriptors
